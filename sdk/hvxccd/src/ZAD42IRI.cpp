/*
 * Drives a camera with two read modes of different output width, on top of a base that reads row
 * windows through the DDR. Choosing a read mode only stores it; InitChipRegs tells the camera,
 * derives sizes and depth from the read mode and stream mode, and then sends gain, offset and DDR
 * state again from the kept members. So it has to run after either mode changes. Once a frame is
 * read, PixelReAlignment puts its interleaved pixels in their places and carries the GPS record
 * across the move.
 */
#include "sdk/hvxccd/src/ZAD42IRI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_fpga_programs.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kRows = 2048;
constexpr const char* kUnit = "ZAD42IRI";
// One unit holds 16 stripes of 4096 / 16 = 256 pixels.
constexpr uint32_t kUnitPixels = 4096, kGroup = 16, kStripe = kUnitPixels / kGroup;

constexpr Window_Read_Mode kModes[] = {{"HDR MODE", 4096, kRows}, {"STD MODE", 2048, kRows}};

constexpr uint32_t kControls[] = {0,  1,  5,  6,  7,  8,  9,  10, 14, 15, 16, 18, 21,
                                  22, 34, 35, 36, 42, 48, 57, 58, 59, 60, 62, 68, 72};

constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1},       {CONTROL_CONTRAST, -1, 1, 0.1},
    {CONTROL_WBRED, 8, 255, 1},             {CONTROL_WBBLUE, 8, 255, 1},
    {CONTROL_WBGREEN, 8, 255, 1},           {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 255, 1},              {CONTROL_OFFSET, 0, 870, 1},
    {CONTROL_EXPOSETIME, 50, 300000000, 100}, {CONTROL_SPEED, 0, 1, 1},
    {CONTROL_BITSMODE, 8, 16, 8},           {CONTROL_USBTRAFFIC, 0, 60, 1},
    {CONTROL_COOLTEMP, -50, 50, 0.5},       {CONTROL_COOLPWM, 0, 255, 1},
    {CONTROL_SETCOOLPWM, 0, 255, 1},        {CONTROL_COOLTARGETTEMP, -50, 50, 0.5},
};

// Clamps before the cast, as a double outside the 16-bit range has no defined conversion.
uint16_t whole(double v) { return static_cast<uint16_t>(hvxccd_saturate(v, 0, 0xFFFF)); }

// Line units of 4096 pixels of `bytes` bytes, each through one scratch unit: stripe s of the
// placed unit gathers pixel (s + 8) mod 16 of every group.
template <size_t bytes>
void place_units(uint8_t* frame, uint64_t units) {
  constexpr size_t unit_bytes = size_t{kUnitPixels} * bytes;
  // The unit is rebuilt in place, so it is read from a copy; otherwise the first stripe would
  // overwrite pixels that later stripes still need.
  std::vector<uint8_t> scratch(unit_bytes);
  for (uint64_t u = 0; u < units; ++u) {
    uint8_t* unit = frame + u * unit_bytes;
    std::memcpy(scratch.data(), unit, unit_bytes);
    // Stripe 0 takes pixels 8, 24, 40 and so on up to 4088 and fills places 0 to 255; stripe 8
    // takes pixels 0, 16, 32 and so on and fills the places from 2048.
    for (uint32_t s = 0; s < kGroup; ++s) {
      const uint8_t* from = scratch.data() + ((s + 8) % kGroup) * bytes;
      uint8_t* to = unit + size_t{s} * kStripe * bytes;
      for (uint32_t k = 0; k < kStripe; ++k, to += bytes, from += kGroup * bytes) {
        if constexpr (bytes == 1)
          *to = *from;
        else
          std::memcpy(to, from, bytes);
      }
    }
  }
}

}  // namespace

ZAD42IRI::ZAD42IRI() : Ddr_Window_Camera(kUnit, kRows, 1) {
  hvxccd_log(4, "HVXCCD | ZAD42IRI | ZAD42IRI() | ZAD42IRI CLASS is generated ");
  usbep = 0x81;
  cambits = 8;
  camx = ccdimagew = 4096;
  camy = ccdimageh = kRows;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camoffset = 22;
  ccdpixelw = ccdpixelh = 11.0;
  // Pixel pitch in micrometres gives the chip size in millimetres: 4096 x 11.0 / 1000 = 45.056
  // wide and 2048 x 11.0 / 1000 = 22.528 high.
  ccdchipw = camx * ccdpixelw / 1000;
  ccdchiph = camy * ccdpixelh / 1000;
  // Set before setEffectiveArea, which asks for the output width of the current read mode.
  readmode = 0;
  setEffectiveArea(1);
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
  imageOSD = 0;
  ddrRead = {-30, 0, false};
}

ZAD42IRI::~ZAD42IRI() { hvxccd_log(4, "HVXCCD | ZAD42IRI | ~ZAD42IRI() | ZAD42IRI CLASS QUIT"); }

// Margins are in unbinned pixels and are taken off before the division, so bin must not be 0. With
// zero margins the HDR width of 4096 and bin 2 give an area of 2048 x 1024.
void ZAD42IRI::setEffectiveArea(uint32_t bin) {
  onlyStartX = leftmargin / bin;
  onlyStartY = topmargin / bin;
  onlySizeX = (outputWidth() - leftmargin - rightmargin) / bin;
  onlySizeY = (kRows - topmargin - bottommargin) / bin;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
}

uint32_t ZAD42IRI::GetChipMemoryLength() {
  const uint32_t length = IsColor ? 27039024 : 18026016;
  hvxccd_log(4, "HVXCCD | ZAD42IRI | GetChipMemoryLength | retsize = %d", static_cast<int>(length));
  return length;
}

uint32_t ZAD42IRI::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|ZAD42IRI|InitChipRegs|START");
  skipframecount = 0;
  writeFPGARegister(handle, 39, 2);
  detectHumiditySensor(handle);
  // Single frames are 16-bit at speed 3 (sent as 0) over the whole sensor; live 8-bit at
  // speed 0 over the effective area. The mode byte tells the camera both choices.
  const bool hdr = readmode == 0;
  const uint32_t width = outputWidth();
  if (!live()) {
    cambits = chipoutputbits = 16;
    usbspeed = 3;
    ccdimagew = width;
    ccdimageh = kRows;
  } else {
    cambits = chipoutputbits = 8;
    usbspeed = 0;
    ccdimagew = width - leftmargin - rightmargin;
    ccdimageh = kRows - topmargin - bottommargin;
  }
  // Computed again because the image size just set differs between the modes.
  ccdchipw = ccdimagew * ccdpixelw / 1000;
  ccdchiph = ccdimageh * ccdpixelh / 1000;
  // HDR adds 2 and single frames add 1: HDR single is 3, HDR live 2, STD single 1 and STD live 0.
  const uint8_t mode = static_cast<uint8_t>((hdr ? 2 : 0) + (live() ? 0 : 1));
  LowLevelA0(handle, mode, 0, 0, 0);
  setEffectiveArea(1);
  // A failure of the speed or depth call ends the initialisation here, before gain, offset and DDR
  // are sent.
  if (IsChipHasFunction(CONTROL_SPEED) == 0) {
    const uint32_t r = SetChipSpeed(handle, usbspeed);
    if (r != 0) return r;
  }
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0) {
    const uint32_t r = SetChipBitsMode(handle, cambits);
    if (r != 0) return r;
  }
  ResetParameters(handle);
  hvxccd_log(4, "HVXCCD|ZAD42IRI|InitChipRegs|END");
  return 0;
}

void ZAD42IRI::ResetParameters(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD | ZAD42IRI | ResetParameters BEGIN ");
  SetChipGain(handle, camgain);
  SetChipOffset(handle, camoffset);
  SetChipUSBTraffic(handle, usbtraffic);
  // Single frames get the DDR switched on whatever ddronoff holds; live mode follows the stored
  // choice.
  SetDDR(handle, live() ? static_cast<double>(ddronoff) : 1.0);
  hvxccd_log(4, "HVXCCD | ZAD42IRI | ResetParameters END");
}

uint32_t ZAD42IRI::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  LowLevelA8(handle, whole(offset), 0, 0, 0, 0, 0);
  return 0;
}

uint32_t ZAD42IRI::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  LowLevelA3(handle, static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, std::numeric_limits<uint32_t>::max())));
  return 0;
}

uint32_t ZAD42IRI::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  const auto g = static_cast<uint16_t>(hvxccd_saturate(gain, 0, 0xFFFF));
  if (readmode == 1) {
    // In STD mode one word takes the gain up to 8 and stays there, while the others start at 8 and
    // follow the gain above it: gain 5 sends 5 and 8, gain 100 sends 8 and 100.
    const uint16_t first = gain <= 8 ? g : 8, rest = gain <= 8 ? 8 : g;
    LowLevelA4(handle, first, rest, 0, rest, 0, rest);
  } else if (readmode == 0) {
    // In HDR mode the third word rises first and the second afterwards. Gain 5 sends 2, 16, 6;
    // gain 7 sends 2, 17, 7; from gain 245 on the second word stays at 255. The sum g + 10 is
    // formed as an int, so it cannot wrap before std::min limits it.
    if (gain == 0)
      LowLevelA4(handle, 1, 16, 2, 0, 0, 0);
    else if (gain == 1)
      LowLevelA4(handle, 2, 16, 2, 0, 0, 0);
    else if (gain < 7)
      LowLevelA4(handle, 2, 16, static_cast<uint16_t>(g + 1), 0, 0, 0);
    else
      LowLevelA4(handle, 2, static_cast<uint16_t>(std::min(g + 10, 255)), 7, 0, 0, 0);
  }
  hvxccd_log(4, "HVXCCD|ZAD42IRI|SetChipGain|gain=%f read mode=%d", gain, readmode);
  return 0;
}

uint32_t ZAD42IRI::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  return rangeFromTable(kRanges, id, min, max, step);
}

uint32_t ZAD42IRI::IsChipHasFunction(CONTROL_ID id) { return listed(kControls, id) ? 0 : kFail; }

uint32_t ZAD42IRI::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  // Outside live mode the speed is forced to 0, which also replaces the 3 that InitChipRegs sets
  // for single frames.
  usbspeed = live() ? speed : 0;
  LowLevelA1(handle, static_cast<uint8_t>(usbspeed));
  return 0;
}

uint32_t ZAD42IRI::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  // Any depth other than 16 is taken as 8, so the two members and the flag sent to the camera
  // agree.
  cambits = chipoutputbits = bits == 16 ? 16 : 8;
  LowLevelA7(handle, bits == 16 ? 1 : 0);
  return 0;
}

uint32_t ZAD42IRI::SetChipUSBTraffic(hvxccd_handle*, uint32_t) { return kFail; }

uint32_t ZAD42IRI::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|ZAD42IRI|SetChipBinMode|SetChipBinMode BIN%d%d", xbin, ybin);
  // Nothing is sent to the camera. A request other than 2x2 is looked up and stored as 1x1, but
  // the effective area is computed again only for an exact 1x1 or 2x2.
  const bool two = xbin == 2 && ybin == 2;
  const uint32_t answer = IsChipHasFunction(two ? CAM_BIN2X2MODE : CAM_BIN1X1MODE);
  if (answer != 0) return answer;
  camxbin = camybin = two ? 2 : 1;
  if (two || (xbin == 1 && ybin == 1)) setEffectiveArea(camxbin);
  return 0;
}

uint32_t ZAD42IRI::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                     uint32_t ysize) {
  // A region set in the other stream mode, or for the other read mode's output width, is
  // another readout.
  if (streammode != regionStreamMode_ || chipoutputsizex != outputWidth()) lastcambits = 0;
  // Remembered for the next call. The lastcambits of 0 set above equals neither depth used here, 8
  // or 16, so the earlier region cannot pass for the same readout.
  regionStreamMode_ = streammode;
  return Row_Window_Camera::SetChipResolution(handle, x, y, xsize, ysize);
}

uint32_t ZAD42IRI::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|ZAD42IRI|BeginSingleExposure|START");
  // Cleared first so that a stop request left from earlier does not end the new exposure.
  flagquit = 0;
  updateskipframes = 0;
  writeFPGARegister(handle, 142, 1);
  LowLevelA6(handle, 0);
  beep(1000, 100);
  singleframestate = 1;
  return 0;
}

uint32_t ZAD42IRI::BeginLiveExposure(hvxccd_handle* handle) {
  Ddr_Window_Camera::BeginLiveExposure(handle);
  // Register 142 is raised after the base has started live mode and lowered in StopLiveExposure
  // before the base stops it, so the two calls mirror each other.
  writeFPGARegister(handle, 142, 1);
  return 0;
}

uint32_t ZAD42IRI::StopLiveExposure(hvxccd_handle* handle) {
  writeFPGARegister(handle, 142, 0);
  return Ddr_Window_Camera::StopLiveExposure(handle);
}

uint32_t ZAD42IRI::SetGPSOn(hvxccd_handle* handle, uint8_t on) {
  hvxccd_log(4, "HVXCCD|ZAD42IRI|SetGPSOn|%d", on);
  hvxccd_setGps(*this, handle, on);
  return 0;
}

uint32_t ZAD42IRI::SetDDR(hvxccd_handle* handle, double value) {
  // Only exactly 1.0 switches the DDR on; other values, such as 2, send 0. ddronoff is not changed
  // here.
  LowLevelA9(handle, value == 1.0 ? 1 : 0, 0);
  return 0;
}

uint32_t ZAD42IRI::SetWriteCMOS(hvxccd_handle*, uint8_t, uint16_t, uint16_t) { return kFail; }

uint32_t ZAD42IRI::GetHVXCCDNumberOfReadModes(hvxccd_handle*, uint32_t* number) {
  return readModeCount(kModes, number);
}

uint32_t ZAD42IRI::GetHVXCCDReadModeResolution(hvxccd_handle*, uint32_t mode, uint32_t* width, uint32_t* height) {
  return readModeSize(kModes, mode, width, height);
}

uint32_t ZAD42IRI::GetHVXCCDReadModeName(hvxccd_handle*, uint32_t mode, char* name) {
  return readModeName(kModes, mode, name);
}

// Writes readmode only; without a following InitChipRegs the camera stays in its old mode while
// outputWidth and the gain steps already follow the new one.
uint32_t ZAD42IRI::SetHVXCCDReadMode(hvxccd_handle*, uint32_t mode) { return chooseReadMode(kModes, mode, readmode); }

uint32_t ZAD42IRI::GetHVXCCDReadMode(hvxccd_handle*, uint32_t* mode) {
  if (!mode) return kFail;
  *mode = readmode;
  return 0;
}

void ZAD42IRI::PixelReAlignment(hvxccd_handle*, uint8_t* frame, uint32_t width, uint32_t height, uint32_t bits,
                                uint32_t read_mode) {
  if (!frame) return;
  const uint32_t pixel = bits == 8 ? 1 : 2;
  const uint64_t length = uint64_t{width} * height * pixel;
  uint8_t kept[kGpsKept];
  // The record lies within the frame's own bytes and would be scattered with the pixels, so it is
  // saved before the move and put back after it.
  const bool gps = keepGpsRecord(frame, length, kept);
  // A unit is one HDR row or two STD rows; another shape is not this sensor's.
  uint64_t units = 0;
  // A 4096 x 2048 HDR frame has 2048 units, a 2048 x 2048 STD frame 1024. With an odd STD height
  // the last row is left as it came, and for any other width units stays 0 and no pixel moves.
  if (read_mode == 0 && width == kUnitPixels)
    units = height;
  else if (read_mode == 1 && width == kUnitPixels / 2)
    units = height / 2;
  // A depth other than 8 bits is handled as two bytes a pixel.
  if (pixel == 1)
    place_units<1>(frame, units);
  else
    place_units<2>(frame, units);
  if (gps) putGpsRecord(frame, kept);
}

std::unique_ptr<HVXBASE> new_ZAD42IRI() { return std::make_unique<ZAD42IRI>(); }
