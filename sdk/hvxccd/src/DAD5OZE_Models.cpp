#include "sdk/hvxccd/src/DAD5OZE_Models.h"

#include <algorithm>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint8_t kUsbLink = 3;

// The values both models set over the base's.
void shadow_model_defaults(DAD5OZEBASE& c) {
  c.usbep = 0x82;
  c.intinlen = 64;
  c.cambits = 8;
  c.camx = c.ccdimagew = 1280;
  c.camy = c.ccdimageh = 960;
  c.camchannels = 1;
  c.camtime = 20000;
  c.camgain = 1;
  c.ccdchipw = 4.8;
  c.ccdchiph = 3.6;
  c.ccdpixelw = c.ccdpixelh = 3.75;
}

}  // namespace

DAD5OZE_M::DAD5OZE_M() {
  shadow_model_defaults(*this);
  usbtraffic = 30;
  usbspeed = 0;
  streammode = 0;
  debayerformat = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
  forceBinUpdate = 0;
  longexposure = 0;
}

VUVUVOZURO::VUVUVOZURO() {
  shadow_model_defaults(*this);
  usbtraffic = 0;
  usbspeed = 1;
  streammode = 1;
}

uint32_t VUVUVOZURO::ConnectCamera(libusb_device* device, hvxccd_handle** handle) {
  if (!handle) return 0xFFFFFFFF;
  if (usbtype == kUsbLink && openCamera(device, handle) != 0) return 0xFFFFFFFF;
  std::array<uint8_t, 16> block{};
  const bool read = vendRXD_Ex(*handle, 0xCA, 0x10, 0, block.data(), static_cast<uint16_t>(block.size())) == 0;
  if (!read || !identity_matches(identity, block)) {
    hvxccd_log(4, "HVXCCD|VUVUVOZURO|ConnectCamera|not a VUVUVOZURO device");
    closeOpenedHandle(*handle);
    *handle = nullptr;
    return 0xFFFFFFFF;
  }
  cutExposureShort(*handle, 2000);
  hvxccd_log(4, "HVXCCD|VUVUVOZURO|ConnectCamera|ConnectCamera");
  connected = 1;
  return 0;
}

uint32_t VUVUVOZURO::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  hvxccd_log(4, "HVXCCD|VUVUVOZURO|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  if (streammode == 1) {
    cutExposureShort(handle, 1000);
    usbtraffic = 100;
    hvxccd_log(4, "HVXCCD|VUVUVOZURO|SetChipUSBTraffic|usbtraffic=%d", usbtraffic);
  } else {
    usbtraffic = 0;
  }
  // Written at once, past the shadow: the shadow's line length, which times the exposure,
  // stays as it was.
  const int r = writeRegister16(handle, 0x300C, int64_t{usbtraffic} * 50 + (chipoutputsizex == 1280 ? 1650 : 1388));
  SetChipExposeTime(handle, camtime);
  return static_cast<uint32_t>(r);
}

uint32_t VUVUVOZURO::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|VUVUVOZURO|SetChipSpeed|SetChipSpeed %d", speed);
  usbspeed = 0;
  const uint8_t byte = 0;
  vendTXD(handle, 0xC8, &byte, 1);
  return SetChipExposeTime(handle, camtime);
}

std::unique_ptr<HVXBASE> new_DAD5OZE_M() { return std::make_unique<DAD5OZE_M>(); }
std::unique_ptr<HVXBASE> new_VUVUVOZURO() { return std::make_unique<VUVUVOZURO>(); }
