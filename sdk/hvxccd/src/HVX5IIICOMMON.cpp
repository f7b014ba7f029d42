#include "sdk/hvxccd/src/HVX5IIICOMMON.h"

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

struct Range {
  double min, max, step;
};

}  // namespace

HVX5IIICOMMON::HVX5IIICOMMON() {
  usbep = 0x81;
  cambits = 16;
  camx = ccdimagew = 4144;
  camy = ccdimageh = 3064;
  camchannels = 1;
  usbtraffic = 50;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camoffset = 255;
  ccdpixelw = ccdpixelh = 3.8;
  ccdchipw = 4144 * 3.8 / 1000;
  ccdchiph = 3064 * 3.8 / 1000;
  streammode = 0;
  debayerformat = 4;
  updateskipframes = 1;
  flagquit = 1;
}

HVX5IIICOMMON::~HVX5IIICOMMON() = default;

uint32_t HVX5IIICOMMON::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|  InitChipRegs   START");
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|InitChipRegs");
  skipframecount = 0;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|  InitChipRegs   MID1");
  uint32_t r = 0;
  if (IsChipHasFunction(CONTROL_SPEED) == 0 && (r = SetChipSpeed(handle, usbspeed)) != 0) {
    hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|InitChipRegs SetChipSpeed error");
    return r;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|  InitChipRegs   MID2");
  // The window of the last run at the bins still set: after a run at 2 x 2 over the whole
  // sensor, `camx` x `camy` at those bins would not fit and the camera would never open again.
  if ((r = SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight())) != 0) {
    hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|InitChipRegs SetChipResolution error");
    return r;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|  InitChipRegs   MID3");
  if (IsChipHasFunction(CONTROL_BITSMODE) == 0 && (r = SetChipBitsMode(handle, cambits)) != 0) {
    hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|InitChipRegs SetChipBitsMode error");
    return r;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|InitChipRegs|  InitChipRegs   END");
  return 0;
}

uint32_t HVX5IIICOMMON::SetChipExposeTime(hvxccd_handle*, double microseconds) {
  camtime = microseconds;
  return 0;
}

uint32_t HVX5IIICOMMON::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetChipOffset|camoffset %f", offset);
  return SetChipExposeTime(handle, camtime);
}

uint32_t HVX5IIICOMMON::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetChipGain|camgain %f", gain);
  camred2green = camgreen = camblue2green = gain / 100 * 4000;
  return SetChipExposeTime(handle, camtime);
}

uint32_t HVX5IIICOMMON::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetChipWBRed|SetChipWBRed %f", red);
  return SetChipExposeTime(handle, camtime);
}

uint32_t HVX5IIICOMMON::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetChipWBGreen|SetChipWBGreen %f", green);
  return SetChipExposeTime(handle, camtime);
}

uint32_t HVX5IIICOMMON::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetChipWBBlue|SetChipWBBlue %f", blue);
  return SetChipExposeTime(handle, camtime);
}

uint32_t HVX5IIICOMMON::IsChipHasFunction(CONTROL_ID id) {
  switch (static_cast<int>(id)) {
    case 0: case 1: case 5: case 6: case 7: case 8: case 9: case 10: case 12:
    case 21: case 22: case 34: case 35: case 57: case 58:
      return 0;
    case 20:
      return debayerformat;
    default:
      hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|IsChipHasFunction|IsChipHasFunction");
      return kFail;
  }
}

uint32_t HVX5IIICOMMON::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  Range r{};
  switch (static_cast<int>(id)) {
    case 0: case 1: r = {-1.0, 1.0, 0.1}; break;
    case 2: case 3: case 4: r = {1.0, 4000.0, 1.0}; break;
    case 5: r = {0, 2.0, 0.1}; break;
    case 6: r = {0, 100.0, 1.0}; break;
    case 7: r = {0, 2047.0, 1.0}; break;
    case 8: r = {1.0, 3600000000.0, 1.0}; break;
    case 9: r = {0, 1.0, 1.0}; break;
    case 10: r = {8.0, 16.0, 8.0}; break;
    case 12: r = {0, 60.0, 1.0}; break;
    case 14: case 18: r = {-50.0, 50.0, 0.5}; break;
    case 15: case 16: r = {0, 255.0, 1.0}; break;
    default:
      hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
      return kFail;
  }
  *min = r.min;
  *max = r.max;
  *step = r.step;
  return 0;
}

uint32_t HVX5IIICOMMON::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                          uint32_t ysize) {
  return setResolution(handle, x, y, xsize, ysize, "HVX5IIICOMMON");
}

uint32_t HVX5IIICOMMON::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  if (bits == 8 || bits == 16) chipoutputbits = cambits = bits;
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

uint32_t HVX5IIICOMMON::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  return 0;
}

uint32_t HVX5IIICOMMON::BeginLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|BeginLiveExposure|  BeginLiveExposure   START   cambits = %d", cambits);
  flagquit = 0;
  hvxccd_clearFrameQueue(handle);
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|BeginLiveExposure|BeginLiveExposure");
  const uint32_t depth = (chipoutputbits + 7) / 8 * 8;
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, depth, chipoutputsizex * chipoutputsizey * depth / 8);
  BeginAsyQCamLive(handle);
  liverunning = 1;
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|BeginLiveExposure|  BeginLiveExposure  END");
  return 0;
}

uint32_t HVX5IIICOMMON::StopLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIICOMMON|StopLiveExposure|HVX5IIICOMMON StopLiveExposure");
  StopAsyncLive(handle);
  liverunning = 0;
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t HVX5IIICOMMON::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height, uint32_t* bpp,
                                     uint32_t* channels, uint8_t* frame) {
  return liveRoad(handle, width, height, bpp, channels, frame, true);
}

void HVX5IIICOMMON::PixelReAlignment(hvxccd_handle*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}
