#include "sdk/ktr/models/CCameraUsb2.h"

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// The models that refresh their firmware, with the size of the maker's image. The images
// themselves are not part of the program: each entry stays empty until one is supplied.
struct Usb2_Image {
  int product_id;
  int maker_bytes;  // the size of the maker's image
  std::span<const uint8_t> image;
};
constexpr Usb2_Image kUsb2Images[] = {
    {0x120B, 4265, {}},  // RUR120MC
    {0x120A, 4238, {}},  // RUR120MM
    {0x034B, 4346, {}},  // KTC034MC
    {0x130A, 4299, {}},  // KTC130MM
};

}  // namespace

std::span<const uint8_t> Usb2FirmwareImage(int product_id) {
  for (const Usb2_Image& entry : kUsb2Images)
    if (entry.product_id == product_id) return entry.image;
  return {};
}

bool OpenUsb2Device(CCameraFX3& usb, int vendor_id, int product_id, int ordinal, const Usb2_Open_Rule& rule,
                    std::span<const uint8_t> image, uint8_t* version) {
  if (!usb.OpenDevice(vendor_id, product_id, ordinal)) {
    DbgPrint("OpenCamera", "open camera fail\n");
    return false;
  }
  DbgPrint("OpenCamera", "open camera success\n");
  if (!rule.version_at_open) return true;

  uint8_t found = 0;
  // Without its version the camera's state is unknown: neither opened nor refreshed.
  if (!usb.GetFirmwareVer(&found)) {
    usb.CloseDevice();
    DbgPrint("OpenCamera", "Failed to get firmware version, close camera\n");
    return false;
  }
  if (version) *version = found;
  if (found >= rule.refresh_below) return true;

  if (image.empty()) {
    DbgPrint("OpenCamera", "firmware 0x%02X is due for a refresh, no image: opened as it is\n", found);
    return true;
  }
  DbgPrint("OpenCamera", "firmware 0x%02X: refresh\n", found);
  if (!usb.WriteEEPROMImage(image.data(), static_cast<int>(image.size()))) {
    // A reset would boot what the EEPROM holds now, which did not read back as written.
    usb.CloseDevice();
    DbgPrint("OpenCamera", "firmware refresh failed, close camera\n");
    return false;
  }
  usb.ResetDevice();
  // The old handle is gone with the reset: the camera counts as closed until it is back.
  usb.CloseDevice();
  SleepMs(1000);
  if (!usb.OpenDevice(vendor_id, product_id, ordinal)) {
    DbgPrint("OpenCamera", "open camera fail\n");
    return false;
  }
  return true;
}

}  // namespace Ktr
