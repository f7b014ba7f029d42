#pragma once
// The open of the USB2-generation KTR cameras (RUR120MC/MM, KTC034MC, KTC035MM/MC, KTC030MC,
// KTC130MM). They have no FPGA: their USB controller alone serves sensor registers and
// frames. Opening one may refresh the controller's firmware in its boot EEPROM: a camera
// answering a version below its model's limit gets the model's image written and verified,
// is reset, and opens again once it has enumerated anew.
//
// The program carries none of the maker's four images (RUR120MC, RUR120MM, KTC034MC,
// KTC130MM): a camera due for a refresh is logged and opened with the firmware it has, and
// nothing is written to its EEPROM. A camera object's open takes the model's image from
// Ktr::Usb2FirmwareImage unless its member was pointed at another image before.

#include <cstdint>
#include <span>
#include <utility>

#include "sdk/ktr/CCameraBase.h"

namespace Ktr {

// How a USB2-generation model opens.
struct Usb2_Open_Rule {
  // The firmware version is read in the open (else later, by InitCamera), and the firmware
  // is refreshed while it reads below `refresh_below` (0: never).
  bool version_at_open = true;
  int refresh_below = 0;
};
// The RUR120 pair refreshes below version 48, the KTC034MC and KTC130MM below 16; the
// KTC035 and KTC030 models read their version in InitCamera.
inline constexpr Usb2_Open_Rule kUsb2OpenRur120{true, 48};
inline constexpr Usb2_Open_Rule kUsb2OpenKtc034Ktc130{true, 16};
inline constexpr Usb2_Open_Rule kUsb2OpenVersionLater{false, 0};

// The EEPROM image of a model (by product ID); empty when the program has none.
std::span<const uint8_t> Usb2FirmwareImage(int product_id);

// Opens the `ordinal`-th device of the vendor and product ID on `usb` under `rule`, with the
// refresh from `image`. The version read (a byte below 16 times 16, any other answer 16) goes
// to `version`; a refreshed camera keeps the version it had. False, with nothing left open,
// when there is no device, the version cannot be read, an image fails its verification (no
// reset then) or the camera does not come back after its reset.
bool OpenUsb2Device(CCameraFX3& usb, int vendor_id, int product_id, int ordinal, const Usb2_Open_Rule& rule,
                    std::span<const uint8_t> image, uint8_t* version);

}  // namespace Ktr

// A USB2-generation model on `Base` (a class derived from CCameraBase): its own open.
template <class Base>
class CCameraUsb2 : public Base {
 public:
  // Every model of the generation sends its frames on this endpoint, headed by this word.
  static constexpr uint8_t kEndpoint = 0x82;
  static constexpr uint32_t kFrameHead = 0xBB00AA11;

  template <class... Args>
  explicit CCameraUsb2(const Ktr::Usb2_Open_Rule& rule, Args&&... args)
      : Base(std::forward<Args>(args)...), usb2Rule(rule) {}

  // True at once, sending nothing, while the camera is open.
  bool OpenCamera(int device_index) override {
    if (this->IsOpened()) return true;
    this->iDeviceIndex = device_index;
    if (usb2FirmwareImage.empty()) usb2FirmwareImage = Ktr::Usb2FirmwareImage(this->iPID);
    return Ktr::OpenUsb2Device(*this, this->iVID & 0xFFFF, this->iPID & 0xFFFF, device_index, usb2Rule,
                               usb2FirmwareImage, &this->byFirmwareVer);
  }

  // Windows are accepted when the bin is listed, the sizes fit the sensor, the type is up to
  // 4 and (where asked) the pixel count is a multiple of 1024.
  bool WindowAllowed(int width, int height, int bin, int image_type, bool multiple_of_1024) const {
    bool listed = false;
    for (const uint8_t b : this->abySupportedBins) {
      if (b == 0) break;
      if (b == bin) listed = true;
    }
    // In 64 bits: a window of a huge width or height must not wrap round to fit the sensor.
    const int64_t columns = int64_t{width} * bin, rows = int64_t{height} * bin;
    return listed && width > 0 && height > 0 && columns <= this->iMaxWidth && rows <= this->iMaxHeight &&
           image_type >= 0 && image_type <= 4 && (!multiple_of_1024 || (columns * rows) % 1024 == 0);
  }

  // The 32-bit little-endian head word of a frame.
  static uint32_t Head_Word(const uint8_t* frame) {
    return static_cast<uint32_t>(frame[0]) | static_cast<uint32_t>(frame[1]) << 8 |
           static_cast<uint32_t>(frame[2]) << 16 | static_cast<uint32_t>(frame[3]) << 24;
  }

  const Ktr::Usb2_Open_Rule usb2Rule;
  // The image a refresh writes; empty: the model's own (Ktr::Usb2FirmwareImage).
  std::span<const uint8_t> usb2FirmwareImage;
};
