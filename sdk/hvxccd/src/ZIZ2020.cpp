/*
 * Sets up and controls the ZIZ2020 through the commands of Ddr_Window_Camera and puts its received
 * frames in order. One table of read modes supplies the names, image widths and channel counts.
 * Choosing a read mode only stores it; InitChipRegs later sends it and updates the image size, so
 * it must run after the choice. The setters turn the caller's values into command fields, and
 * PixelReAlignment gathers each row's channels while keeping the frame number at the start.
 */
#include "sdk/hvxccd/src/ZIZ2020.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kRows = 2048;
constexpr const char* kUnit = "ZIZ2020.CPP";
// The HDR frame, three 16-bit samples a pixel.
constexpr uint32_t kLargestFrame = 4096u * 2048 * 3 * 2;

struct Read_Mode {
  const char* name;
  uint32_t width;
  uint32_t channels;  // of each row as sent
};
constexpr Read_Mode kModes[] = {{"HDR MODE", 4096, 8}, {"STD MODE LGC", 2048, 4}, {"STD MODE HGC", 2048, 4}};
// Must equal the number of entries in kModes, because the read mode methods test against it before
// indexing the table.
constexpr uint32_t kModeCount = 3;

constexpr uint32_t kControls[] = {0, 1, 5, 6, 7, 8, 9, 10, 14, 15, 16, 18, 21, 22, 34, 35, 42, 48, 57, 58, 60, 62, 68, 72};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},         {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_GAMMA, 0, 2, 0.1},               {CONTROL_GAIN, 0, 263, 1},
    {CONTROL_OFFSET, 0, 31, 1},               {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 4, 1},                 {CONTROL_BITSMODE, 8, 16, 8},
    {CONTROL_USBTRAFFIC, 0, 255, 1},          {CONTROL_COOLTEMP, -50, 50, 0.5},
    {CONTROL_COOLPWM, 0, 255, 1},             {CONTROL_SETCOOLPWM, 0, 255, 1},
    {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// Modes other than 1 and 2 count as mode 0.
const Read_Mode& mode_of(uint32_t mode) { return mode == 1 || mode == 2 ? kModes[mode] : kModes[0]; }

}  // namespace

// readmode is set before the image width is looked up, which gives 4096. The chip side is 2048
// pixels of 6.5 um, or 13.3 mm, though an HDR row has 4096 samples.
ZIZ2020::ZIZ2020() : Ddr_Window_Camera(kUnit, kRows, 2) {
  usbep = 0x81;
  intinlen = 64;
  cambits = 8;
  camx = 4096;
  camy = kRows;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1.0;
  camoffset = 0;
  readmode = 0;
  ccdchipw = ccdchiph = 13.3;
  ccdimagew = mode_of(readmode).width;
  ccdimageh = kRows;
  ccdpixelw = ccdpixelh = 6.5;
  streammode = 1;
  resolutionmode = 0;
  flagquit = 1;
  chipoutputbits = 8;
  version = 0;
  imageOSD = 0;
}

uint32_t ZIZ2020::outputWidth() const { return mode_of(readmode).width; }

uint32_t ZIZ2020::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|InitChipRegs");
  skipframecount = 0;
  // The width follows the read mode chosen since the last call.
  ccdimagew = mode_of(readmode).width;
  ccdimageh = kRows;
  initStreamMode(handle);
  // An unknown mode is sent as 0, in step with mode_of, so the width kept here and the camera's
  // mode agree.
  writeFPGARegister(handle, 96, static_cast<uint8_t>(readmode < kModeCount ? readmode : 0));
  readVersion(handle);
  detectHumiditySensor(handle);
  return 0;
}

uint32_t ZIZ2020::IsChipHasFunction(CONTROL_ID id) {
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|IsChipHasFunction|IsChipHasFunction begin");
  return listed(kControls, id) ? 0 : kFail;
}

uint32_t ZIZ2020::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
  return r;
}

uint32_t ZIZ2020::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  // Both leading fields get the same offset, held to 16 bits, while camoffset keeps the value as
  // given.
  const auto v = static_cast<uint16_t>(hvxccd_saturate(offset, 0, 0xFFFF));
  LowLevelA8(handle, v, v, 0, 0, 0, 0);
  return 0;
}

uint32_t ZIZ2020::SetChipGain(hvxccd_handle* handle, double gain) {
  isgainupdate = 1;
  camgain = gain;
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|SetChipGain|SetChipGain %f", gain);
  const auto g = static_cast<uint16_t>(hvxccd_saturate(gain, 0, 263));
  // The analog part rises first, up to 63, with the digital part at 8; after that only the digital
  // part grows. Gain 100 gives 63 and 45, the top gain 263 gives 63 and 208. The same pair goes
  // out three times.
  const uint16_t analog = std::min<uint16_t>(g, 63);
  const uint16_t digital = g <= 63 ? 8 : static_cast<uint16_t>(g - 63 + 8);
  LowLevelA4(handle, analog, digital, analog, digital, analog, digital);
  isgainupdate = 1;
  return 0;
}

uint32_t ZIZ2020::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|SetChipExposeTime|SetChipExposeTime begin");
  sendExposure(handle, microseconds);
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|SetChipExposeTime|SetChipExposeTime %f", camtime);
  return 0;
}

uint32_t ZIZ2020::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  // Outside live mode the request is replaced by 1 and nothing is sent, yet the call succeeds.
  if (!live()) {
    usbspeed = 1;
    return 0;
  }
  usbspeed = speed;
  LowLevelA1(handle, static_cast<uint8_t>(speed));
  return 0;
}

uint32_t ZIZ2020::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|SetChipBitsMode|SetChipBitsMode");
  // Any depth other than 16 is taken as 8, and both depth fields change together with the command.
  const bool sixteen = bits == 16;
  cambits = chipoutputbits = sixteen ? 16 : 8;
  LowLevelA7(handle, sixteen ? 1 : 0);
  hvxccd_log(4, sixteen ? "HVXCCD|ZIZ2020.CPP|SetChipBitsMode|16bits mode" : "HVXCCD|ZIZ2020.CPP|SetChipBitsMode|8bits mode");
  return 0;
}

// The value is logged and neither stored nor sent.
uint32_t ZIZ2020::SetChipUSBTraffic(hvxccd_handle*, uint32_t traffic) {
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  return 0;
}

// Never less than the HDR frame of 50331648 bytes, so the length covers that frame whichever read
// mode is set.
uint32_t ZIZ2020::GetChipMemoryLength() { return std::max(HVXBASE::GetChipMemoryLength(), kLargestFrame); }

uint32_t ZIZ2020::GetPressure(hvxccd_handle*, double* pressure) {
  if (pressure) *pressure = 1000.5;
  return 0;
}

uint32_t ZIZ2020::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  if (!number) return kFail;
  *number = kModeCount;
  return 0;
}

uint32_t ZIZ2020::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width, uint32_t* height) {
  const bool known = mode < kModeCount;
  // An unknown mode reports 0 x 0 as well as failing, and either pointer may be null.
  if (width) *width = known ? kModes[mode].width : 0;
  if (height) *height = known ? kRows : 0;
  return known ? 0 : kFail;
}

uint32_t ZIZ2020::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  const bool known = mode < kModeCount;
  const char* text = known ? kModes[mode].name : "NON-EXIST";
  // The terminator is copied too. No buffer size is passed, so the caller must provide at least 13
  // bytes for the longest name. An unknown mode still fills in a text.
  if (name) std::memcpy(name, text, std::strlen(text) + 1);
  return known ? 0 : kFail;
}

uint32_t ZIZ2020::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) {
  // A refused mode leaves the stored one unchanged.
  if (mode >= kModeCount) return kFail;
  readmode = mode;
  return 0;
}

uint32_t ZIZ2020::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return kFail;
  *mode = readmode;
  return 0;
}

uint32_t ZIZ2020::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) { return kFail; }

void ZIZ2020::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                               uint32_t read_mode) {
  if (!frame) return;
  const uint32_t pixel = bits == 8 ? 1 : 2;
  // The product is taken in 64 bits so that it cannot wrap, and a frame too small to hold the
  // number is left alone.
  if (uint64_t{width} * height * pixel < 4) return;
  // The camera's frame number in the first four bytes.
  uint8_t number[4];
  std::memcpy(number, frame, 4);
  hvxccd_log(4, "HVXCCD|ZIZ2020.CPP|GetLiveFrame|Frame Number  %d %d %d %d", number[0], number[1], number[2],
             number[3]);
  // The parameter, not the readmode field, selects the channel count: 8 for a row of the HDR mode,
  // 4 for the other two. An unknown mode leaves the pixels as sent.
  if (read_mode < kModeCount) gatherChannels(frame, width, height, pixel, kModes[read_mode].channels);
  // Gathering can move or overwrite the first bytes, so the number saved above is put back. It
  // takes the place of the first four pixels at 8 bits, or two at 16.
  std::memcpy(frame, number, 4);
}

std::unique_ptr<HVXBASE> new_ZIZ2020() { return std::make_unique<ZIZ2020>(); }
