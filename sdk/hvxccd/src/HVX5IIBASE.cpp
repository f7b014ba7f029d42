/*
 * Runs the control and frame side that the small camera models share, leaving sensor programming
 * to their overrides. Settings are kept in members and sent again by SendChipSettings at
 * initialisation and by ReSetParams2cam after video starts. Both exposure kinds start the
 * asynchronous live engine; the frame readers then pull a raw readout, realign its samples
 * according to chipoutputbits and hand it to deliverFrame. flagquit is 0 while a stream is meant
 * to run, and islive tells DisConnectCamera to stop the engine. The window must be programmed
 * before an exposure begins, because the engine and the readers size their transfers from
 * chipoutputsizex, chipoutputsizey and cambits.
 */
#include "sdk/hvxccd/src/HVX5IIBASE.h"

#include <algorithm>
#include <cstring>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

bool one_of(uint32_t type, std::initializer_list<uint32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The colour models of the family.
bool colour_type(uint32_t type) { return one_of(type, {3008, 3011, 3012, 3015, 3003, 4095}); }

// The product is formed in 64 bits before the division, so large frames cannot wrap. For 1280 x
// 1024 this gives 1310720 bytes at 8 bits and 2621440 at 16.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  return uint64_t{width} * height * bits / 8;
}

}  // namespace

HVX5IIBASE::HVX5IIBASE() {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|HVX5IIBASE|HVX5IIBASE");
  badframenum = 0;
  flagquit = 1;
  tempcontrolbusy = 0;
  isReadoutData = 0;
  hvx5iiguideportonoff = 1;
}

HVX5IIBASE::~HVX5IIBASE() { hvxccd_log(4, "HVXCCD|HVX5IIBASE|~HVX5IIBASE|~HVX5IIBASE"); }

// With the sizes at zero, sameWindow cannot match any window of non-zero size, so the next one
// counts as new. The last bins can stay as they are for that reason.
void HVX5IIBASE::clearLastGeometry() { lastx = lasty = lastxsize = lastysize = lastcambits = 0; }

uint16_t HVX5IIBASE::readRegister(hvxccd_handle* handle, uint16_t reg) {
  const int v = i2cRead16(handle, reg);
  return v < 0 ? 0 : static_cast<uint16_t>(v);
}

// Clamping comes before the narrowing cast, which would otherwise wrap: 65536 is written as 65535
// rather than 0, and -5 as 0.
int HVX5IIBASE::writeRegister16(hvxccd_handle* handle, uint16_t reg, int64_t value) {
  return i2cWrite16(handle, reg, static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF)));
}

// The time goes out high byte first behind a zero byte: 70000 ms is 0x011170 and is sent as 0,
// 0x01, 0x11, 0x70. The cap of 0xFFFFFF ms is roughly 4.6 hours; without it the upper bits would
// be dropped and a long exposure would turn into a short one.
int HVX5IIBASE::sendExposureTimer(hvxccd_handle* handle, uint64_t ms) {
  const uint64_t t = std::min<uint64_t>(ms, 0xFFFFFF);
  const uint8_t payload[4] = {0, static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                              static_cast<uint8_t>(t)};
  return vendTXD(handle, 0xC1, payload, 4);
}

// The call goes to the model's own SetChipExposeTime, which may store the short time in camtime;
// putting the old value back keeps the user's exposure for the next resend.
void HVX5IIBASE::cutExposureShort(hvxccd_handle* handle, double microseconds) {
  const double kept = camtime;
  SetChipExposeTime(handle, microseconds);
  camtime = kept;
}

// Two widths are tracked: cambits is the size of a sample in the transfer and sets the frame
// length, while chipoutputbits is the number of meaningful bits and picks the realignment in the
// frame readers. The members change before the request is sent, so they hold the new depth even if
// the request fails.
int HVX5IIBASE::selectDepth(hvxccd_handle* handle, uint32_t bits, const char* unit) {
  uint8_t byte = 0;
  // In this case the request byte stays 0, the same as for 8 bits: the camera sends 8-bit samples,
  // and GetSingleFrame widens them afterwards because emulate16bit is set.
  if (bits == 16 && hvx5iiguideportonoff == 1 && streammode == 0) {
    emulate16bit = 1;
    cambits = chipoutputbits = 8;
    hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|16bits mode, Guide On", unit);
  } else if (bits == 16) {
    emulate16bit = 0;
    cambits = 16;
    chipoutputbits = 12;
    byte = 1;
    hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|16bits mode", unit);
  } else {
    emulate16bit = 0;
    cambits = chipoutputbits = 8;
    if (bits == 8) hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|8bits mode", unit);
  }
  const int r = vendTXD(handle, 0xCD, &byte, 1);
  if (r != 0) hvxccd_log(4, "HVXCCD|%s|SetChipBitsMode|vendTXD", unit);
  return r;
}

// Depth and bins are compared along with the area, since the same area at another depth or bin
// needs a different readout.
bool HVX5IIBASE::sameWindow(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) const {
  return x == lastx && y == lasty && xsize == lastxsize && ysize == lastysize && cambits == lastcambits &&
         camxbin == lastcamxbin && camybin == lastcamybin;
}

// Set chipoutputsizex, chipoutputsizey and cambits before calling this, as psize is computed from
// them. Call it once the window has been programmed, because from here on sameWindow reports that
// window as current.
void HVX5IIBASE::recordWindow(uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize, const char* unit) {
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  onlyStartX = onlyStartY = 0;
  onlySizeX = xsize;
  onlySizeY = ysize;
  psize = static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits));
  totalp = 1;
  lastx = x;
  lasty = y;
  lastxsize = xsize;
  lastysize = ysize;
  lastcambits = cambits;
  lastcamxbin = camxbin;
  lastcamybin = camybin;
  clampRegionToReadout(unit);
}

// With 1944 rows, a centre of 50 starts at row 0, 1000 starts at 900, and 1900 would end at row
// 2000 and is moved back to start at 1744. The sums are made in 64 bits so that a huge `fy` cannot
// wrap past the bottom test.
void HVX5IIBASE::focusStrip(uint32_t fy) {
  uint64_t start = fy < 100 ? 0 : uint64_t{fy} - 100;
  if (uint64_t{fy} + 100 > ccdimageh) start = ccdimageh > 200 ? ccdimageh - 200 : 0;
  roiystart = static_cast<uint32_t>(start);
  roixstart = 0;
  roixsize = camx = ccdimagew;
  roiysize = 200;
  camy = ccdimageh;
  camxbin = camybin = 1;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
}

// The live engine is stopped while the handle is still open, and the frame buffers go last.
// Clearing the geometry makes a window set after reconnecting count as new.
uint32_t HVX5IIBASE::DisConnectCamera(hvxccd_handle* handle) {
  if (islive == 1) StopAsyncLive(handle);
  closeCamera(handle);
  clearLastGeometry();
  if (rawarray) {
    hvxccd_log(4, "free rawarray");
    rawarray.reset();
  }
  if (roiarray) {
    hvxccd_log(4, "free roiarray");
    roiarray.reset();
  }
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|DisConnectCamera|DisConnectCamera");
  return 0;
}

// The stored members are the source of each value, so they must be filled in before this runs. The
// window goes first, at the full binned size from the origin.
uint32_t HVX5IIBASE::SendChipSettings(hvxccd_handle* handle, const char* family) {
  const auto step = [family](uint32_t result, const char* text) {
    if (result != 0)
      hvxccd_log(4, "HVXCCD|%s|InitChipRegs|InitChipRegs %s error", family, text);
    return result;
  };
  uint32_t r = 0;
  r = step(SetChipResolution(handle, 0, 0, binnedWindowWidth(), binnedWindowHeight()), "SetChipResolution");
  if (r != 0) return r;
  if ((r = step(SetChipUSBTraffic(handle, usbtraffic), "SetChipUSBTraffic")) != 0) return r;
  if ((r = step(SetChipExposeTime(handle, camtime), "SetChipExposeTime")) != 0) return r;
  // IsChipHasFunction answers 0 for a supported control, so `== 0` means present. The short
  // circuit keeps the setter from being called on models without the control; the white balance
  // steps below work the same way.
  if (IsChipHasFunction(CONTROL_OFFSET) == 0 &&
      (r = step(SetChipOffset(handle, camoffset), "SetChipOffset")) != 0)
    return r;
  if ((r = step(SetChipBitsMode(handle, cambits), "SetChipBitsMode")) != 0) return r;
  if (IsChipHasFunction(CONTROL_WBRED) == 0 &&
      (r = step(SetChipWBRed(handle, camred2green), "SetChipWBRed")) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_WBGREEN) == 0 &&
      (r = step(SetChipWBGreen(handle, camgreen), "SetChipWBGreen")) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_WBBLUE) == 0 &&
      (r = step(SetChipWBBlue(handle, camblue2green), "SetChipWBBlue")) != 0)
    return r;
  if ((r = step(SetChipGain(handle, camgain), "SetChipGain")) != 0) return r;
  return 0;
}

// Speed is set before InitCmos, and the stored settings follow it. initdone is set only when all
// the checked steps succeed; the results of the timer request and of InitCmos are not examined.
uint32_t HVX5IIBASE::InitChipRegs(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|InitChipRegs|HVX5IIBASE InitChipRegs");
  // Four zero bytes on 0xC1 are what sendExposureTimer sends for 0 ms, so no firmware-timed
  // exposure is left over from earlier use.
  const uint8_t zeros[4] = {};
  vendTXD(handle, 0xC1, zeros, 4);
  uint32_t r = SetChipSpeed(handle, usbspeed);
  if (r != 0) return r;
  InitCmos(handle);
  if ((r = SendChipSettings(handle, "HVX5IIBASE")) != 0) return r;
  initdone = 1;
  return 0;
}

// Unlike SendChipSettings, this leaves window, depth and offset alone, so it can run on a started
// stream without changing the frame length. The first failure ends the sequence.
uint32_t HVX5IIBASE::ReSetParams2cam(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|ReSetParams2cam|ReSetParams2cam");
  uint32_t r = 0;
  if ((r = SetChipUSBTraffic(handle, usbtraffic)) != 0) return r;
  if ((r = SetChipSpeed(handle, usbspeed)) != 0) return r;
  if ((r = SetChipExposeTime(handle, camtime)) != 0) return r;
  if (IsChipHasFunction(CONTROL_WBRED) == 0 && (r = SetChipWBRed(handle, camred2green)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_WBGREEN) == 0 && (r = SetChipWBGreen(handle, camgreen)) != 0)
    return r;
  if (IsChipHasFunction(CONTROL_WBBLUE) == 0 && (r = SetChipWBBlue(handle, camblue2green)) != 0)
    return r;
  return SetChipGain(handle, camgain);
}

// 0 means supported and 0xFFFFFFFF unsupported, the reverse of a boolean. The answer depends on
// camtype, which must be set before the first call.
uint32_t HVX5IIBASE::IsChipHasFunction(CONTROL_ID id) {
  const uint32_t t = camtype;
  switch (id) {
    case CONTROL_GAIN:
    case CONTROL_EXPOSETIME:
    case CONTROL_SPEED:
    case CONTROL_USBTRAFFIC:
    case CAM_GUIDERPORT:
    case CAM_BIN1X1MODE:
    case CAM_BIN2X2MODE:
    case CAM_FEATURE34:
    case CONTROL_VCAM:
    case CAM_FEATURE57:
    case CAM_LIVEMODE:
      return 0;
    case CONTROL_BRIGHTNESS:
      hvxccd_log(4, "HVXCCD | HVX5IIBASE | IsChipHasFunction | CONTROL_BRIGHTNESS camtype = %d", t);
      return t == 3016 ? kFail : 0;
    case CONTROL_CONTRAST:
      hvxccd_log(4, "HVXCCD | HVX5IIBASE | IsChipHasFunction | CONTROL_CONTRAST camtype = %d", t);
      return t == 3016 ? kFail : 0;
    case CONTROL_GAMMA:
      hvxccd_log(4, "HVXCCD | HVX5IIBASE | IsChipHasFunction | CONTROL_GAMMA camtype = %d", t);
      return t == 3016 ? kFail : 0;
    case CONTROL_WBRED:
    case CONTROL_WBBLUE:
    case CONTROL_WBGREEN:
    case CAM_FEATURE59:
      return colour_type(t) ? 0 : kFail;
    // This answer is the Bayer format rather than a plain yes, so callers must compare with
    // 0xFFFFFFFF instead of testing for 0.
    case CAM_COLOR:
      return colour_type(t) ? debayerformat : kFail;
    case CONTROL_OFFSET:
      return one_of(t, {3012, 3002, 4096, 3003, 4095}) ? 0 : kFail;
    case CONTROL_BITSMODE:
    case CAM_FEATURE35:
    case CONTROL_GUIDEMODE:
      return one_of(t, {3008, 3014, 3012, 3002, 4096, 3003, 4095, 3011}) ? 0 : kFail;
    case CONTROL_ROWNOISE:
      return t == 3001 ? 0 : kFail;
    case CAM_FEATURE31:
      return one_of(t, {3002, 4096}) ? 0 : kFail;
    case CAM_CHIPTEMPSENSOR:
      return one_of(t, {3002, 4096, 3003, 4095}) ? 0 : kFail;
    default:
      return kFail;
  }
}

// The three outputs are left untouched when the control is refused.
uint32_t HVX5IIBASE::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                               double* step) {
  const uint32_t t = camtype;
  const auto fill = [&](double lo, double hi, double st) {
    *min = lo;
    *max = hi;
    *step = st;
    // Returning 0 lets each case fill the outputs and report success in one statement.
    return 0u;
  };
  switch (id) {
    case CONTROL_BRIGHTNESS:
    case CONTROL_CONTRAST:
      if (t == 3016) return kFail;
      return fill(-1.0, 1.0, 0.1);
    case CONTROL_GAMMA:
      if (t == 3016) return kFail;
      return fill(0, 2.0, 0.1);
    case CONTROL_WBRED:
    case CONTROL_WBBLUE:
    case CONTROL_WBGREEN: {
      if (!colour_type(t)) return kFail;
      const double lo = t == 3015 ? 50 : 0;
      // The limits differ by model: type 3012 gets 0 to 40, 3015 gets 50 to 200, 3003 and 4095 get
      // 0 to 127, and the remaining colour types 0 to 150.
      const double hi = t == 3012 ? 40 : t == 3015 ? 200 : (t == 3003 || t == 4095) ? 127 : 150;
      return fill(lo, hi, 1);
    }
    case CONTROL_GAIN: {
      // Lower and upper limits are chosen independently: type 3014 gets 0 to 66, 3002 gets 1 to
      // 29, and 3001 gets 0 to 100.
      const double lo = one_of(t, {3001, 3011, 3014, 3015}) ? 0 : 1;
      const double hi = t == 3014                   ? 66
                        : (t == 3003 || t == 4095) ? 22
                        : (t == 3002 || t == 4096) ? 29
                                                   : 100;
      return fill(lo, hi, 1);
    }
    case CONTROL_OFFSET:
      if (!one_of(t, {3012, 3016, 3003, 4095, 3002, 4096})) return kFail;
      return t == 3012 ? fill(0, 255, 1) : fill(1, 512, 1);
    case CONTROL_EXPOSETIME:
      // The upper limit is in microseconds and equals one hour.
      return fill(1, 3600000000.0, 1);
    case CONTROL_SPEED:
      return fill(0, 2, 1);
    case CONTROL_BITSMODE:
      return one_of(t, {3008, 3012, 3016, 3003, 4095, 3002, 4096}) ? 0 : kFail;
    case CONTROL_USBTRAFFIC:
      return fill(0, (t == 3011 || t == 3015) ? 60 : 255, 1);
    default:
      hvxccd_log(4, "HVXCCD|CHATTY_HVX5IIBASE|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
      return kFail;
  }
}

// Six bytes are two per sample times three channels; 2592 x 1944 gives 30233088. The base class's
// figure wins when it is larger.
uint32_t HVX5IIBASE::GetChipMemoryLength() {
  const uint64_t widened = uint64_t{ccdimagew} * ccdimageh * 6;
  return static_cast<uint32_t>(std::max<uint64_t>(HVXBASE::GetChipMemoryLength(), widened));
}

// The engine is left running after the frame, so a series of single exposures reuses one stream. A
// new start happens once cancelling or stopping has put flagquit back to 1.
uint32_t HVX5IIBASE::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_clearFrameQueue(handle);
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|BeginSingleExposure|BeginSingleExposure");
  // A stream is already running, so there is nothing to start; the queue was emptied above, which
  // keeps frames queued earlier from being taken for this exposure.
  if (flagquit != 1) {
    hvxccd_log(4, "HVXCCD|HVX5IIBASE|BeginSingleExposure|HVXCCD_READ_DIRECTLY");
    return HVXCCD_READ_DIRECTLY;
  }
  flagquit = 0;
  const int started = beginVideo(handle);
  const uint32_t answer = started == 0 ? HVXCCD_READ_DIRECTLY : static_cast<uint32_t>(started);
  // Settings are sent again after the video start and before the engine begins to collect frames.
  ReSetParams2cam(handle);
  islive = 1;
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, cambits,
                  static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits)));
  BeginAsyQCamLive(handle);
  return answer;
}

// There is no check for a running stream here, unlike in BeginSingleExposure. The queue is emptied
// before the engine starts so that old frames are not delivered as live ones.
uint32_t HVX5IIBASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  const int started = beginVideo(handle);
  SetChipGain(handle, camgain);
  hvxccd_clearFrameQueue(handle);
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|BeginLiveExposure|BeginLiveExposure");
  ReSetParams2cam(handle);
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, cambits,
                  static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, cambits)));
  BeginAsyQCamLive(handle);
  islive = 1;
  return static_cast<uint32_t>(started);
}

// Setting flagquit back to 1 lets the next BeginSingleExposure start a stream, and the cleared
// geometry makes the next window count as new even if its numbers are the same.
uint32_t HVX5IIBASE::CancelExposing(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|CancelExposing|HVX5IIBASE CancelExposing");
  StopAsyncLive(handle);
  islive = 0;
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

uint32_t HVX5IIBASE::CancelExposingAndReadout(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|CancelExposingAndReadout|HVX5IIBASE CancelExposingAndReadout");
  return CancelExposing(handle);
}

uint32_t HVX5IIBASE::StopLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|StopLiveExposure|StopLiveExposure");
  islive = 0;
  StopAsyncLive(handle);
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

// Nothing is sent to the camera here. The bins take effect through the next window change, so set
// them before SetChipResolution: windowFits and sameWindow read them.
uint32_t HVX5IIBASE::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|SetChipBinMode|SetChipBinMode %d %d", xbin, ybin);
  uint32_t r;
  if (xbin == 1 && ybin == 1) {
    if ((r = IsChipHasFunction(CAM_BIN1X1MODE)) != 0) {
      hvxccd_log(4, "HVXCCD|HVX5IIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?");
      return r;
    }
    camxbin = camybin = 1;
  } else if (xbin == 2 && ybin == 2) {
    if ((r = IsChipHasFunction(CAM_BIN2X2MODE)) != 0) {
      hvxccd_log(4, "HVXCCD|HVX5IIBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?");
      return r;
    }
    camxbin = camybin = 2;
  } else {
    // Any other pair, such as 2 x 1 or 4 x 4, falls back to 1 x 1 and still reports success, so a
    // caller that needs the real bins must read them back.
    if ((r = IsChipHasFunction(CAM_BIN1X1MODE)) != 0) {
      hvxccd_log(4,
                 "HVXCCD|HVX5IIBASE|SetChipBinMode|the settings not support,using the defaut binmode %d%d",
                 xbin, ybin);
      return r;
    }
    camxbin = camybin = 1;
  }
  return 0;
}

// The call blocks for the whole pulse: one request starts it and a second with index 0 ends it.
// Directions 0 and 3 share value 1, and 1 and 2 share value 2, so the index tells them apart. The
// closing request is sent even if the first failed, and the result is non-zero if either did.
uint32_t HVX5IIBASE::Send2GuiderPort(hvxccd_handle* handle, uint32_t direction,
                                     uint16_t duration) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|Send2GuiderPort|Send2GuiderPort");
  static constexpr uint16_t kValue[4] = {1, 2, 2, 1};
  static constexpr uint16_t kIndex[4] = {0x80, 0x40, 0x20, 0x10};
  // No pulse for a direction the port does not have.
  if (direction > 3) return kFail;
  const uint8_t zeros[2] = {};
  const int start = vendTXD_Ex(handle, 0xC0, kValue[direction], kIndex[direction], zeros, 2);
  hvxccd_sleepMs(duration);
  const int end = vendTXD_Ex(handle, 0xC0, kValue[direction], 0, zeros, 2);
  return static_cast<uint32_t>(start | end);
}

// This version assumes a 728 x 512 frame and uses only the row: y = 300 starts at 200, while y =
// 450 would end at row 550 and is moved to start at 312.
uint32_t HVX5IIBASE::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  // A centre closer than half the band to the top starts the band at the first row.
  roiystart = y < 100 ? 0 : y - 100;
  if (uint64_t{roiystart} + 200 > 512) roiystart = 312;
  roixstart = 0;
  roixsize = 728;
  roiysize = 200;
  camxbin = camybin = 1;
  camx = 728;
  camy = 512;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  return 0;
}

// Values other than 1 count as single-frame mode. selectDepth reads the mode, so a change reaches
// the sample depth at the next SetChipBitsMode.
uint32_t HVX5IIBASE::SetStreamMode(hvxccd_handle*, uint8_t mode) {
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|SetStreamMode|SetStreamMode %d", mode);
  streammode = mode == 1 ? 1 : 0;
  return 0;
}

uint32_t HVX5IIBASE::SetGuideModeOnOff(hvxccd_handle* handle, double on) {
  // Guide mode affects the depth only outside live mode, so in live mode the request is ignored
  // and not remembered.
  if (streammode != 0) return 0;
  hvx5iiguideportonoff = on == 1.0 ? 1 : 0;
  SetChipBitsMode(handle, cambits);
  return 0;
}

// The size, depth and channel count are reported before the read, so they are set even when no
// frame is ready. The raw readout is then realigned in place, delivered to `frame` and, in guide
// mode, widened there.
uint32_t HVX5IIBASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                    uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!regionFits()) {
    hvxccd_log(4,
               "HVXCCD|HVX5IIBASE|GetSingleFrame|((roixstart + roixsize) > chipoutputsizex) || "
               "((roiystart + roiysize) > chipoutputsizey) %d %d %d %d %d %d",
               roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return kFail;
  }
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|GetSingleFrame|GetSingleFrame begin");
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = emulate16bit == 1 ? 16 : cambits;
  *channels = camchannels;
  if (!rawarray || !roiarray || !frame) return kFail;
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, cambits);
  // A read either fills the whole frame or fails, so the raw buffer needs no clearing.
  const int32_t n = ReadAsyQCamLiveFrame(handle, rawarray.get(), &frameflag);
  hvxccd_log(4,
             "HVXCCD|HVX5IIBASE|GetSingleFrame|GetSingleFrame ret=%d chipoutputsizex * "
             "chipoutputsizey * cambits / 8=%d",
             n, static_cast<int>(length));
  // While an update is pending, the skip count is loaded again at each read, whether or not that
  // read succeeds.
  badframenum = updatePending() ? updateskipframes : 0;
  if (n < 0 || static_cast<uint64_t>(n) != length) {
    // At exposures of 10 ms or more a short sleep keeps a polling caller from spinning; shorter
    // exposures skip it so as not to lose frames to the wait.
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return static_cast<uint32_t>(n);
  }
  hvxccd_log(4, "HVXCCD|HVX5IIBASE|GetSingleFrame|GetSingleFrame ReadAsyQCamLiveFrame success");
  uint8_t* raw = rawarray.get();
  switch (chipoutputbits) {
    case 12: swapShift12To16(raw, chipoutputsizex, chipoutputsizey); break;
    case 16: swapBytes16(raw, chipoutputsizex, chipoutputsizey); break;
    case 14: swapShift14To16(raw, chipoutputsizex, chipoutputsizey); break;
    case 8:
      // Row correction needs the dark columns at both ends, so it must run on the raw readout
      // before deliverFrame cuts out the region.
      if (resolutionflag5ii) subtractRowOverscan1312(raw, chipoutputsizex, chipoutputsizey, camgain);
      break;
    default: break;
  }
  if (debayeronoff) {
    hvxccd_log(4, "HVXCCD|HVX5IIBASE|GetSingleFrame|debayer");
  } else {
    hvxccd_log(4, "HVXCCD|HVX5IIBASE|GetSingleFrame|no debayer");
    hvxccd_log(4, "HVXCCD|HVX5IIBASE|GetSingleFrame|roixsize %d roiysize %d camxbin %d camybin %d",
               roixsize, roiysize, camxbin, camybin);
  }
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  // Every delivered sample, all channels, becomes two bytes.
  if (emulate16bit == 1 && cambits == 8) expand8To16(frame, frame, *width * camchannels, *height);
  return 0;
}

uint32_t HVX5IIBASE::GetFrameSize(uint32_t* width, uint32_t* height) {
  if (!width || !height) return kFail;
  reportSize(width, height);
  return 0;
}

// This differs from GetSingleFrame in that 8-bit samples are reported as they are, with no
// widening or dark-column correction, and an incomplete read gives a plain failure.
uint32_t HVX5IIBASE::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                  uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!regionFits()) return kFail;
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = cambits;
  *channels = camchannels;
  if (!rawarray || !roiarray || !frame) return kFail;
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, cambits);
  const int32_t n = ReadAsyQCamLiveFrame(handle, rawarray.get(), &frameflag);
  if (n < 0 || static_cast<uint64_t>(n) != length) {
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return kFail;
  }
  uint8_t* raw = rawarray.get();
  // The block is 11 bytes for each column, capped at 440000: 14080 bytes at a width of 1280. It is
  // saved before the byte swaps and copied over the start of `frame` after delivery, so the GPS
  // data reaches the caller unaltered.
  const size_t gps_bytes = std::min<size_t>(size_t{11} * chipoutputsizex, 440000);
  if (isGPSOn) std::memcpy(gpsarray.get(), raw, std::min<size_t>(gps_bytes, length));
  switch (chipoutputbits) {
    case 12: swapShift12To16(raw, chipoutputsizex, chipoutputsizey); break;
    case 14: swapShift14To16(raw, chipoutputsizex, chipoutputsizey); break;
    case 16: swapBytes16(raw, chipoutputsizex, chipoutputsizey); break;
    default: break;
  }
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  if (isGPSOn) std::memcpy(frame, gpsarray.get(), std::min<size_t>(gps_bytes, length));
  return 0;
}

ZED5OZU_M::ZED5OZU_M() {
  usbep = 0x82;
  cambits = 8;
  camx = 2592;
  camy = 1944;
  camchannels = 1;
  usbtraffic = 0;
  usbspeed = 0;
  camtime = 20000;
  camgain = 0;
  ccdchipw = 5.7;
  ccdchiph = 4.28;
  ccdimagew = 2592;
  ccdimageh = 1944;
  ccdpixelw = ccdpixelh = 2.2;
  flagquit = 1;
  // Starting in live mode makes selectDepth choose true 12-bit samples for 16 bits, even with
  // guide mode on, until SetStreamMode selects single frames.
  streammode = 1;
  chipoutputbits = 8;
  updateskipframes = 2;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}
