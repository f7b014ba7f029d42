// Firmware for devices that come up without it: the first such device on the bus gets the
// file of its product id from the caller's folder, through the loader of its controller.
// Only devices that wait for firmware are served, never a running camera, and the camera
// slots are not touched.

#include <libusb.h>

#include <string>

#include "sdk/hvxccd/src/DOWNLOAD_FX2.h"
#include "sdk/hvxccd/src/DOWNLOAD_FX3.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/usb/Usb_Library.h"

namespace {

enum class Loader : uint8_t { fx2, fx3 };

struct Firmware_Row {
  uint16_t pid;  // the product id of the device without firmware
  const char* file;
  Loader loader;
};

constexpr Firmware_Row kFirmware[] = {
    {0x0174, "/VAD5IVA174.img", Loader::fx3},  {0x0178, "/VID5EVI178.img", Loader::fx3},
    {0x0185, "/ZOZ5AZE185.img", Loader::fx3},  {0x0204, "/RIV0204.img", Loader::fx3},
    {0x0224, "/DUZ5IVO224.img", Loader::fx3},  {0x0259, "/RIR6.HEX", Loader::fx2},
    {0x0290, "/DUZ5IDI290.img", Loader::fx3},  {0x0334, "/ZUD5UDE334.img", Loader::fx3},
    {0x0342, "/VOR342.img", Loader::fx3},      {0x0415, "/ROD5ORI415.img", Loader::fx3},
    {0x0432, "/DED432.img", Loader::fx3},      {0x0462, "/VOZ5IRE462.img", Loader::fx3},
    {0x0482, "/HVX5III482.img", Loader::fx3},  {0x0901, "/HVX5LOADER.HEX", Loader::fx2},
    {0x296C, "/HVX5LOADER.HEX", Loader::fx2},  {0x0920, "/HVX5II.HEX", Loader::fx2},
    {0x0930, "/dedaVuz5.HEX", Loader::fx2},    {0x0940, "/VUVUVOZURO.HEX", Loader::fx2},
    {0x1000, "/RIR10.HEX", Loader::fx2},       {0x1100, "/RUZ11.HEX", Loader::fx2},
    {0x1200, "/ZAZ12.HEX", Loader::fx2},       {0x1500, "/DED15.HEX", Loader::fx2},
    {0x1620, "/IC16200A.HEX", Loader::fx2},    {0x1622, "/ZAD16200O.HEX", Loader::fx2},
    {0x1630, "/ZAZ16803U.HEX", Loader::fx2},   {0x1632, "/ZAZ16803U.HEX", Loader::fx2},
    {0x1650, "/ROZ27.HEX", Loader::fx2},       {0x2020, "/ZIZ2020.img", Loader::fx3},
    {0x2850, "/ZAD2E.HEX", Loader::fx2},       {0x2970, "/VUV2UVO.HEX", Loader::fx2},
    {0x4022, "/RID7.HEX", Loader::fx2},        {0x4040, "/RIV4040.img", Loader::fx3},
    {0x4042, "/RIV4040EZE.img", Loader::fx3},  {0x4200, "/DOD42.img", Loader::fx3},
    {0x4202, "/ZAD42IRI.img", Loader::fx3},    {0x6000, "/DAV8.HEX", Loader::fx2},
    {0x6002, "/DAV8PRO.HEX", Loader::fx2},     {0x6004, "/DAV8L.HEX", Loader::fx2},
    {0x6060, "/DEV6060.img", Loader::fx3},     {0x6740, "/RIV21.HEX", Loader::fx2},
    {0x6940, "/ZUD22.HEX", Loader::fx2},       {0x6950, "/IC695A.HEX", Loader::fx2},
    {0x6952, "/DER695U.HEX", Loader::fx2},     {0x8140, "/DUR23.HEX", Loader::fx2},
    {0x8300, "/VOR9A.HEX", Loader::fx2},       {0x8310, "/DU8300.HEX", Loader::fx2},
    {0x8320, "/IC90A.HEX", Loader::fx2},       {0x8322, "/RIR90O.HEX", Loader::fx2},
    {0x8613, "/ZED160002UR.HEX", Loader::fx2}, {0x9000, "/DAZ09000I.HEX", Loader::fx2},
    {0xA814, "/DOR814A.HEX", Loader::fx2},     {0xC128, "/ZOD128.img", Loader::fx3},
    {0xC12A, "/ZOD128PRO.img", Loader::fx3},   {0xC163, "/DUD163.img", Loader::fx3},
    {0xC165, "/HVX165.img", Loader::fx3},      {0xC167, "/HVX168.img", Loader::fx3},
    {0xC174, "/DED174.img", Loader::fx3},      {0xC178, "/REV178.img", Loader::fx3},
    {0xC183, "/VEZ183.img", Loader::fx3},      {0xC224, "/RUD224.img", Loader::fx3},
    {0xC247, "/HVX247.img", Loader::fx3},      {0xC253, "/ZOZ1253.img", Loader::fx3},
    {0xC268, "/VIZ268.img", Loader::fx3},      {0xC290, "/RIZ290.img", Loader::fx3},
    {0xC294, "/RID294.img", Loader::fx3},      {0xC367, "/REV367.img", Loader::fx3},
    {0xC369, "/REV367PRO.img", Loader::fx3},   {0xC411, "/VOR411.img", Loader::fx3},
    {0xC413, "/VOR411ERIS.img", Loader::fx3},  {0xC550, "/DAZ550.img", Loader::fx3},
    {0xC600, "/DEZ600.img", Loader::fx3},      {0xC990, "/VUV990.img", Loader::fx3},
    {0xD183, "/VEZ183A.img", Loader::fx3},     {0xD991, "/VID991.img", Loader::fx3},
};

const Firmware_Row* firmware_for(uint16_t vid, uint16_t pid) {
  if (vid != 0x1618 && vid != 0x16C0) return nullptr;
  for (const Firmware_Row& r : kFirmware)
    if (r.pid == pid) return &r;
  return nullptr;
}

int run_loader(hvxccd_handle* handle, Loader loader, const std::string& path) {
  return loader == Loader::fx3 ? fx3_usbboot_download(handle, path.c_str())
                               : fx2_ram_download(handle, path.c_str(), 1);
}

}  // namespace

uint32_t OSXInitHVXCCDFirmware(const char* folder) {
  hvxccd_entry("OSXInitHVXCCDFirmware");
  if (!folder) return 0xFFFFFFFF;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = libhvxccd_context.load();
  libusb_device** list = nullptr;
  const ssize_t count =
      context ? usb.get_device_list(context, &list) : ssize_t{LIBUSB_ERROR_NO_DEVICE};
  if (count < 0) return 0xFFFFFFFF;
  int result = -1;
  for (ssize_t n = 0; n < count; ++n) {
    libusb_device_descriptor descriptor{};
    if (usb.get_device_descriptor(list[n], &descriptor) != 0) continue;
    const Firmware_Row* row = firmware_for(descriptor.idVendor, descriptor.idProduct);
    if (!row) continue;
    hvxccd_handle* handle = nullptr;
    if (usb.open(list[n], &handle) != 0 || !handle) continue;
    usb.kernel_driver_active(handle, 0);
    usb.claim_interface(handle, 0);
    result = run_loader(handle, row->loader, folder + std::string(row->file));
    if (result == 0 && (row->pid == 0x0901 || row->pid == 0x296C)) {
      // The first file is a loader of its own; the camera's program follows once it runs.
      hvxccd_sleepMs(5000);
      result = run_loader(handle, row->loader, folder + std::string("/HVX5.HEX"));
    }
    usb.release_interface(handle, 0);
    usb.close(handle);
    break;
  }
  usb.free_device_list(list, 1);
  return static_cast<uint32_t>(result);
}

uint32_t OSXInitHVXCCDFirmwareArray() {
  hvxccd_entry("OSXInitHVXCCDFirmwareArray");
  return 0xFFFFFFFF;
}

uint32_t OSXInitHVXCCDAndroidFirmwareArray() {
  hvxccd_entry("OSXInitHVXCCDAndroidFirmwareArray");
  return 0xFFFFFFFF;
}
