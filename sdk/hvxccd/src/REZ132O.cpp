/*
 * Turns each setting of a video camera into single-register writes, short interrupt packets and
 * one 64-byte window block, and keeps the values in inherited members. SetChipResolution chooses
 * the read-out window and records it in `resolutionmode`, from which SetChipExposeTime takes its
 * timing, so an exposure belongs to the window in force when it is set. The region change also
 * puts the camera's colour gains to neutral; the next white-balance setter sends the kept ones
 * again. Live streaming starts through beginVideo and ends by raising `flagquit`, while single
 * exposures are refused.
 */
#include "sdk/hvxccd/src/REZ132O.h"

#include <array>
#include <cmath>
#include <memory>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;

constexpr uint32_t kControls[] = {2, 3, 4, 6, 7, 8, 10, 21, 22, 34, 42, 57, 58, 59};

// These limits are only reported, through GetControlMinMaxStepValue; the setters don't check
// against them. SetChipOffset, for one, takes values up to 65535 although 255 is the reported
// maximum.
constexpr Control_Range kRanges[] = {
    {CONTROL_WBRED, 1, 100, 1},   {CONTROL_WBBLUE, 1, 100, 1},   {CONTROL_WBGREEN, 1, 100, 1},
    {CONTROL_GAIN, 1, 100, 1},    {CONTROL_OFFSET, 0, 255, 1},   {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 2, 1},     {CONTROL_BITSMODE, 8, 8, 8},   {CONTROL_USBTRAFFIC, 0, 255, 1},
};

// The top of the first and second gain stages.
constexpr int64_t kFirstStageTop = 3584, kSecondStageTop = 7169;

// One of the two read-out windows and its timing.
struct Window {
  uint32_t width, height;
  uint8_t mode;            // register 1
  uint16_t lines_time;     // T, registers 127/126
  uint16_t line_length;    // L, registers 125/124
  // The end edges are exclusive, so their differences must equal the size above: 841 - 201 = 640
  // and 506 - 26 = 480 for the small window, 1481 - 201 = 1280 and 1050 - 26 = 1024 for the whole
  // one.
  uint16_t column_start, column_end, row_start, row_end;
  uint32_t resolution_mode;
};
constexpr Window kSmall{640, 480, 2, 14400, 512, 201, 841, 26, 506, 1};
constexpr Window kWhole{1280, 1024, 0, 24000, 1064, 201, 1481, 26, 1050, 0};

uint8_t lo(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t hi(uint32_t v) { return static_cast<uint8_t>((v >> 8) & 0xFF); }

// A colour gain byte: 191 x value / 100 + 64, truncated, its low 8 bits.
uint8_t colour_byte(double value) {
  // The default 30 gives 121 and the range's top, 100, gives exactly 255. A value of 101 would
  // reach 256, whose low byte is 0, so callers have to stay within 100.
  return static_cast<uint8_t>(hvxccd_saturate(std::trunc(191 * value / 100 + 64), INT32_MIN, INT32_MAX) & 0xFF);
}

// Widened before the addition, so that a value near the 32-bit limit can't wrap to a small one and
// pass the region check. 637 becomes 640, and 640 stays.
uint64_t up_to_4(uint32_t v) { return (uint64_t{v} + 3) & ~uint64_t{3}; }

}  // namespace

REZ132O::REZ132O() {
  usbep = 0x86;
  cambits = 8;
  camx = 1280;
  camy = 1024;
  camchannels = 1;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camred2green = camblue2green = camgreen = 30;
  camoffset = 10;
  camxbin = camybin = 1;
  ccdchipw = 4.6;
  ccdchiph = 3.7;
  ccdimagew = 1280;
  ccdimageh = 1024;
  ccdpixelw = ccdpixelh = 3.63;
  onlyStartX = onlyStartY = 0;
  onlySizeX = 1280;
  onlySizeY = 1024;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  isReadoutData = 0;
  debayerformat = 3;
}

// Bytes 0 and 3 to 18 stay zero. The transfer's result is not passed on, so a setter that returns
// 0 has issued its writes but doesn't know whether the camera took them.
void REZ132O::writeSensorRegister(hvxccd_handle* handle, uint8_t reg, uint8_t value) {
  std::array<uint8_t, 19> payload{};
  payload[1] = reg;
  payload[2] = value;
  vendTXD(handle, 0xB8, payload.data(), static_cast<uint16_t>(payload.size()));
}

uint32_t REZ132O::DisConnectCamera(hvxccd_handle* handle) {
  closeCamera(handle);
  return 0;
}

uint32_t REZ132O::InitChipRegs(hvxccd_handle* handle) {
  // The braced list runs all four calls, left to right, before the loop looks at any result. A
  // failure therefore doesn't stop the later settings from being sent; it only decides what is
  // returned.
  for (const uint32_t r : {SetChipSpeed(handle, usbspeed), SetChipExposeTime(handle, camtime),
                           SetChipGain(handle, camgain), SetChipResolution(handle, 0, 0, 1280, 1024)})
    if (r != 0) return r;
  return 0;
}

uint32_t REZ132O::SetChipOffset(hvxccd_handle* handle, double offset) {
  camoffset = offset;
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipOffset|offset %f", offset);
  // Held to 16 bits, since two registers carry it: 300 is 0x012C, so register 31 gets 44 and
  // register 32 gets 1.
  const auto v = static_cast<uint16_t>(hvxccd_saturate(offset, 0, 65535));
  writeSensorRegister(handle, 31, lo(v));
  writeSensorRegister(handle, 32, hi(v));
  return 0;
}

uint32_t REZ132O::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  camtime = microseconds;
  const double ms = microseconds / 1000;
  const bool whole = resolutionmode == 0;
  const double period = whole ? 40 : 11;
  const double lines = whole ? 1063 : 511;
  // Exposures beyond 65535 periods keep the longest the registers hold.
  const auto periods = static_cast<uint16_t>(hvxccd_saturate(std::trunc(ms / period), 0, 65535));
  // The remainder is counted down from the last line, so a longer remainder gives a smaller
  // number. In the whole window 100 ms is 2 periods of 40 ms with 20 ms left: 1063 - 531.5, cut to
  // 531, goes out as 19 and 2. An exact multiple of the period leaves 1063.
  const auto rest = static_cast<uint16_t>(hvxccd_saturate(std::trunc(lines - std::fmod(ms, period) * lines / period), 0, 65535));
  writeSensorRegister(handle, 6, lo(periods));
  writeSensorRegister(handle, 7, hi(periods));
  if (ms < period) {
    writeSensorRegister(handle, 5, 1);
    writeSensorRegister(handle, 5, 0);
  }
  writeSensorRegister(handle, 8, lo(rest));
  writeSensorRegister(handle, 9, hi(rest));
  return 0;
}

uint32_t REZ132O::SetChipGain(hvxccd_handle* handle, double gain) {
  camgain = gain;
  // The default gain 30 gives 2151, in the first stage, sent as 4096 - 2151 = 1945; gain 60 gives
  // 4302, in the second, sent as 7681 - 4302 = 3379 with register 30 at 63. In both stages the
  // register value falls to 512 as the gain rises. Gain 100 gives 7170, one past the top, hence
  // the hold below.
  int64_t a = hvxccd_saturate(std::trunc(3585 * gain * 2 / 100), 0, 65535);
  // The top of the range goes out as the top of the second stage.
  if (gain <= 100 && a > kSecondStageTop) a = kSecondStageTop;
  // Gains above 100 that pass the second stage send nothing and still return 0; `camgain` already
  // holds the new value while the camera keeps the old one.
  if (a > kSecondStageTop) return 0;
  const bool first = a <= kFirstStageTop;
  const auto v = static_cast<uint32_t>(first ? 4096 - a : 7681 - a);
  writeSensorRegister(handle, 28, lo(v));
  writeSensorRegister(handle, 29, hi(v));
  writeSensorRegister(handle, 30, first ? 0 : 63);
  return 0;
}

void REZ132O::sendWhiteBalance(hvxccd_handle* handle) {
  // The packet carries all three gains, so a setter must store its own value before calling this,
  // and the other two go out again as last kept.
  const uint8_t g = colour_byte(camgreen);
  const uint8_t packet[5] = {3, colour_byte(camred2green), g, g, colour_byte(camblue2green)};
  sendInterrupt(handle, sizeof packet, packet);
}

uint32_t REZ132O::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipWBRed|red %f", red);
  sendWhiteBalance(handle);
  return 0;
}

uint32_t REZ132O::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipWBGreen|green %f", green);
  sendWhiteBalance(handle);
  return 0;
}

uint32_t REZ132O::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipWBBlue|blue %f", blue);
  sendWhiteBalance(handle);
  return 0;
}

uint32_t REZ132O::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  const uint32_t r = rangeFromTable(kRanges, id, min, max, step);
  if (r != 0) hvxccd_log(4, "HVXCCD|REZ132O|GetControlMinMaxStepValue|no range for control %d", static_cast<int>(id));
  return r;
}

uint32_t REZ132O::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipResolution|x %d y %d xsize %d ysize %d", x, y, xsize, ysize);
  const uint64_t rx = up_to_4(x), ry = up_to_4(y), rw = up_to_4(xsize), rh = up_to_4(ysize);
  // Checked on the rounded values, before anything is sent or stored: x 2 with xsize 1278 ends at
  // 1280 as asked, but rounds to 4 + 1280 and is refused.
  if (rx + rw > REZ132O_MAX_WIDTH || ry + rh > REZ132O_MAX_HEIGHT) {
    hvxccd_log(4, "HVXCCD|REZ132O|SetChipResolution|x + xsize > REZ132O_MAX_WIDTH || y + ysize > REZ132O_MAX_HEIGHT");
    return kFail;
  }
  const bool small = rx + rw <= 640 && ry + rh <= 480;
  const Window& w = small ? kSmall : kWhole;
  if (!small) hvxccd_log(4, "HVXCCD|REZ132O|SetChipResolution|chipoutput resolution is 1280x1024");
  const uint8_t stop = 0;
  sendInterrupt(handle, 1, &stop);
  writeSensorRegister(handle, 1, w.mode);
  if (small) {
    constexpr uint32_t kW = 380, kH = 300;
    // The two numbers are packed into three registers: 380 is 0x17C and 300 is 0x12C, so register
    // 22 gets 0x7C, register 23 the low four bits of 300 above the top bits of 380 (0xC1), and
    // register 24 the rest of 300 (0x12). The whole window leaves these registers as they were.
    writeSensorRegister(handle, 22, lo(kW));
    writeSensorRegister(handle, 23, static_cast<uint8_t>((lo(kH) & 0x0F) * 16 + (hi(kW) & 7)));
    writeSensorRegister(handle, 24, static_cast<uint8_t>((kH >> 4) & 0xFF));
  }
  writeSensorRegister(handle, 127, hi(w.lines_time));
  writeSensorRegister(handle, 126, lo(w.lines_time));
  writeSensorRegister(handle, 125, hi(w.line_length));
  writeSensorRegister(handle, 124, lo(w.line_length));
  std::array<uint8_t, 64> block{};
  const uint16_t edges[] = {w.column_start, w.column_end, w.row_start, w.row_end};
  // Each edge goes high byte first from byte 1 on: 1481 is 0x05C9, so bytes 3 and 4 are 5 and 201.
  // Byte 0 and everything after byte 8 stay zero.
  for (int i = 0; i < 4; ++i) {
    block[1 + 2 * i] = hi(edges[i]);
    block[2 + 2 * i] = lo(edges[i]);
  }
  vendTXD(handle, 0xB5, block.data(), static_cast<uint16_t>(block.size()));
  resolutionmode = w.resolution_mode;
  const uint8_t window_packet[5] = {4, 10, block[2], block[3], block[4]};
  sendInterrupt(handle, sizeof window_packet, window_packet);
  // 64 is what colour_byte gives for 0. The kept colour gains are not changed by this packet.
  const uint8_t neutral[5] = {3, 64, 64, 64, 64};
  sendInterrupt(handle, sizeof neutral, neutral);
  if (small) hvxccd_log(4, "HVXCCD|REZ132O|SetChipResolution|chipoutput resolution is 640x480");
  chipoutputx = chipoutputy = 0;
  chipoutputsizex = w.width;
  chipoutputsizey = w.height;
  psize = w.width * w.height;

  const auto sx = static_cast<uint32_t>(rx), sy = static_cast<uint32_t>(ry);
  const auto sw = static_cast<uint32_t>(rw), sh = static_cast<uint32_t>(rh);
  onlyStartX = onlyStartY = 0;
  onlySizeX = sw;
  onlySizeY = sh;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  roixstart = sx;
  roiystart = sy;
  roixsize = sw;
  roiysize = sh;
  // The image size is the rounded region, so a caller who asked for 637 columns gets 640 and must
  // size the buffer for that.
  camx = sw;
  camy = sh;
  totalp = 1;
  readp = 1;
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipResolution|chipoutputsizex=%d chipoutputsizey=%d roixstart=%d roiystart=%d "
                "roixsize=%d roiysize=%d",
             chipoutputsizex, chipoutputsizey, roixstart, roiystart, roixsize, roiysize);
  lastx = sx;
  lasty = sy;
  lastxsize = sw;
  lastysize = sh;
  lastcambits = cambits;
  return 0;
}

uint32_t REZ132O::BeginSingleExposure(hvxccd_handle*) { return kFail; }
uint32_t REZ132O::CancelExposing(hvxccd_handle*) { return kFail; }
uint32_t REZ132O::CancelExposingAndReadout(hvxccd_handle*) { return kFail; }

uint32_t REZ132O::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  return static_cast<uint32_t>(beginVideo(handle));
}

uint32_t REZ132O::StopLiveExposure(hvxccd_handle*) {
  flagquit = 1;
  return 0;
}

uint32_t REZ132O::IsChipHasFunction(CONTROL_ID id) {
  hvxccd_log(4, "HVXCCD|REZ132O|IsChipHasFunction|controlID %d", static_cast<int>(id));
  // The colour query answers with the pattern code 3, not with 0, so callers can't test it as they
  // test the other controls.
  if (id == CAM_COLOR) return debayerformat;
  return listed(kControls, id) ? 0 : kFail;
}

uint32_t REZ132O::SetChipSpeed(hvxccd_handle*, uint32_t speed) {
  usbspeed = speed;
  return 0;
}

uint32_t REZ132O::SetChipBitsMode(hvxccd_handle*, uint32_t) {
  cambits = 8;
  return 0;
}

uint32_t REZ132O::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|REZ132O|SetChipBinMode|bin %d %d", xbin, ybin);
  const uint64_t code = uint64_t{xbin} * 10 + ybin;
  uint32_t answer = 0;
  if (code == 22) {
    answer = IsChipHasFunction(CAM_BIN2X2MODE);
    if (answer == 0)
      camxbin = camybin = 2;
    else
      hvxccd_log(4, "HVXCCD|REZ132O|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?");
  } else {
    // Any pair other than 2 x 2 lands here and returns the answer for 1 x 1. A request for 3 x 3
    // can thus return 0 with the bins at 1.
    answer = IsChipHasFunction(CAM_BIN1X1MODE);
    if (answer == 0)
      camxbin = camybin = 1;
    else if (code == 11)
      hvxccd_log(4, "HVXCCD|REZ132O|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?");
    else
      hvxccd_log(4, "HVXCCD|REZ132O|SetChipBinMode|the settings not support,using the defaut binmode %d%d", xbin, ybin);
  }
  forceBinUpdate = 0;
  return answer;
}

uint32_t REZ132O::IsBlankFrame(uint32_t width, uint32_t height, uint32_t, uint32_t, uint8_t* frame) {
  const uint64_t n = uint64_t{width} * height;
  if (n == 0 || !frame) return 1;
  // Stops at the first non-zero byte, looking from the end. Only one byte a pixel is examined, as
  // the depth and channel arguments are ignored.
  for (uint64_t i = n; i-- > 0;)
    if (frame[i] != 0) return 0;
  return 1;
}

uint32_t REZ132O::GetSingleFrame(hvxccd_handle*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint8_t*) {
  return kFail;
}

std::unique_ptr<HVXBASE> new_REZ132O() { return std::make_unique<REZ132O>(); }
