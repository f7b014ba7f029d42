#include "sdk/hvxccd/src/DAV5IZO.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "sdk/hvxccd/src/DAD5OZE_Windows.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr double kSensorRows = 65000;  // the longest exposure the sensor times, in rows
constexpr uint16_t kControlWord = 0x10DC;
constexpr uint16_t kGainControl = 0x1330;  // 0x30B0 with the analog factor bits at 0

}  // namespace

Dad5oze_Gain_Stage dad5oze_best_gain_stage(double gain) {
  // The analog factor of each stage: 8x, 4x, 2x and 1x, each with and without the 1.25x step.
  static constexpr double kFactor[8] = {10, 8, 5, 4, 2.5, 2, 1.25, 1};
  const double target = 38.7652 * gain / 100 + 1.0348;
  Dad5oze_Gain_Stage best;
  double best_error = INFINITY;
  for (uint32_t i = 0; i < 8; ++i) {
    const double q = target / kFactor[i];
    auto whole = static_cast<uint32_t>(hvxccd_saturate(q, 0, 10000));
    const auto steps = static_cast<uint32_t>(hvxccd_saturate((q - whole) / 0.03125, 0, 31));
    // The digital gain takes a whole part of 1 to 3 only.
    if (whole > 3 || whole == 0) whole = 10000;
    const double error = std::fabs((whole + steps * 0.03125) * kFactor[i] - target);
    if (error < best_error) {
      best_error = error;
      best = {i, whole, steps};
    }
  }
  return best;
}

DAV5IZO::DAV5IZO() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 8;
  chipoutputbits = 8;
  camx = kDad5ozeWidth;
  camy = kDad5ozeHeight;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camred2green = 50;
  camblue2green = 50;
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = kDad5ozeWidth;
  ccdimageh = kDad5ozeHeight;
  ccdpixelw = ccdpixelh = 3.75;
  debayerformat = 2;
  streammode = 1;
  flagquit = 1;
  forceBinUpdate = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}

DAV5IZO::~DAV5IZO() = default;

void DAV5IZO::InitCmos(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|InitCmos|InitCmos");
  static constexpr uint16_t kProgram[][2] = {{0x302A, 14},  {0x302C, 1},      {0x302E, 3},
                                             {0x3030, 65},  {0x3082, 41},     {0x30B0, kGainControl},
                                             {0x305E, 255}, {0x3012, 32},     {0x3064, 0x1802}};
  for (const auto& [reg, value] : kProgram) i2cWrite16(handle, reg, value);
}

uint32_t DAV5IZO::SetPll(hvxccd_handle* handle, uint32_t kind) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetPll|setpll %d", kind);
  static constexpr uint16_t kMultiplier[3] = {42, 65, 57};
  if (kind > 2) return 0;
  const uint16_t program[][2] = {{0x302A, 14},     {0x302C, 1},           {0x302E, 3},
                                 {0x3030, kMultiplier[kind]}, {0x3082, 41}, {0x30B0, kGainControl},
                                 {0x305E, 32},     {0x3EE4, 0xD208},      {0x3064, 0x1802}};
  for (const auto& [reg, value] : program) i2cWrite16(handle, reg, value);
  return 1;
}

uint32_t DAV5IZO::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                    uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize,
             ysize);
  if (!regionWithin(x, y, xsize, ysize, camxbin, camybin, kDad5ozeWidth, kDad5ozeHeight)) {
    hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipResolution|x + xsize > DAV5IZO_MAX_WIDTH || y + ysize > DAV5IZO_MAX_HEIGHT");
    return kFail;
  }
  if (sameWindow(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipResolution|the resolution seems like the last time");
    return 0;
  }
  // Within the sensor, so every product below fits in 32 bits.
  const uint32_t W = xsize * camxbin, H = ysize * camybin;
  const uint32_t X = x * camxbin, Y = y * camybin;
  const Dad5oze_Window& window = dad5oze_window(streammode == 1, W, H);
  const bool full = &window == &kDad5ozeFullWindow;
  // The 1024 x 768 window again at the same depth keeps the sensor programme.
  const bool keep = window.mode == 2 && resolutionmode == 2 && cambits == lastcambits;
  if (!keep) InitCmos(handle);
  resolutionmode = window.mode;
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipResolution|%s", window.text);
  if (full) {
    chipoutputx = chipoutputy = 0;
    roixstart = X;
    roiystart = Y;
  } else {
    chipoutputx = std::min(X, window.limit_x);
    chipoutputy = std::min(Y, window.limit_y);
    roixstart = X - chipoutputx;
    roiystart = Y - chipoutputy;
  }
  pllRatio = SetPll(handle, window.pll);
  i2cWrite16(handle, 0x3002, static_cast<uint16_t>(chipoutputy + 4));
  i2cWrite16(handle, 0x3004, static_cast<uint16_t>(chipoutputx + 4));
  i2cWrite16(handle, 0x3006, static_cast<uint16_t>(chipoutputy + window.height + 3));
  i2cWrite16(handle, 0x3008, static_cast<uint16_t>(chipoutputx + window.width + 3));
  i2cWrite16(handle, 0x300A, static_cast<uint16_t>(window.rows));
  i2cWrite16(handle, 0x301A, kControlWord);
  i2cWrite16(handle, 0x300C, full ? 1650 : 1388);
  chipoutputsizex = window.width;
  chipoutputsizey = window.height;
  roixsize = camx = W;
  roiysize = camy = H;
  recordWindow(x, y, xsize, ysize, "DAV5IZO");
  return 0;
}

uint32_t DAV5IZO::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  camtime = microseconds;
  sendExposureTimer(handle, 0);
  hvxccd_sleepMs(10);
  const double clock = usbspeed == 0 ? 12 : usbspeed == 1 ? 24 : 48;
  const double k = 1.0 / (pllRatio * clock);
  // The line length can read 0 just after a window change: it is read twice more.
  uint16_t length = readRegister(handle, 0x300C);
  if (length == 0) {
    length = readRegister(handle, 0x300C);
    hvxccd_sleepMs(1);
    length = readRegister(handle, 0x300C);
    hvxccd_sleepMs(1);
    length = readRegister(handle, 0x300C);
  }
  const double row = length * k;
  const double longest = kSensorRows * row;
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipExposeTime|RowTime=%f", row);
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipExposeTime|MaxShortExpTime=%f", longest);
  const auto t = static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, 0xFFFFFFFF));
  if (longest < t) {
    hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipExposeTime|ExpTime > MaxShortExpTime");
    longExposureOn = 1;
    writeRegister16(handle, 0x3012, static_cast<int64_t>(kSensorRows));
    sendExposureTimer(handle, static_cast<uint64_t>(hvxccd_saturate(t - longest, 0, 0xFFFFFFFF)) / 1000);
  } else {
    longExposureOn = 0;
    sendExposureTimer(handle, 0);
    hvxccd_sleepMs(1);
    const int64_t rows = row > 0 ? hvxccd_saturate(t / row, 0, 0xFFFF) : 0;
    writeRegister16(handle, 0x3012, rows == 0 ? 1 : rows);
  }
  return 0;
}

uint32_t DAV5IZO::SetChipGain(hvxccd_handle* handle, double gain) {
  const double g = std::clamp(gain, 1.0, 100.0);
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipGain|SetChipGain %f", g);
  camgain = g;
  cutExposureShort(handle, 1000);
  camgain = g;
  const Dad5oze_Gain_Stage s = dad5oze_best_gain_stage(g);
  i2cWrite16(handle, 0x30B0, static_cast<uint16_t>((kGainControl & ~0x30) | s.analog_bits()));
  i2cWrite16(handle, 0x3EE4, s.step_register());
  const int64_t d = s.code();
  writeRegister16(handle, 0x3058, static_cast<int64_t>(d * (50 + camblue2green) / 100));
  writeRegister16(handle, 0x305A, static_cast<int64_t>(d * (50 + camred2green) / 100));
  writeRegister16(handle, 0x305C, d);
  writeRegister16(handle, 0x3056, d);
  hvxccd_sleepMs(10);
  SetChipExposeTime(handle, camtime);
  return 0;
}

uint32_t DAV5IZO::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  SetChipGain(handle, camgain);
  return 0;
}

// Green is the reference of the other two colours: nothing is written for it.
uint32_t DAV5IZO::SetChipWBGreen(hvxccd_handle*, double green) {
  camgreen = green;
  return 0;
}

uint32_t DAV5IZO::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t DAV5IZO::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  cutExposureShort(handle, 1000);
  usbtraffic = traffic;
  const int r = writeRegister16(handle, 0x300C,
                                int64_t{traffic} * 50 + (chipoutputsizex == kDad5ozeWidth ? 1650 : 1388));
  SetChipExposeTime(handle, camtime);
  return static_cast<uint32_t>(r);
}

uint32_t DAV5IZO::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|DAV5IZO|SetChipSpeed|SetChipSpeed %d", speed);
  const uint8_t byte = cambits == 16 ? (speed != 0 ? 1 : 0) : static_cast<uint8_t>(std::min<uint32_t>(speed, 255));
  usbspeed = speed;
  vendTXD(handle, 0xC8, &byte, 1);
  return SetChipExposeTime(handle, camtime);
}

uint32_t DAV5IZO::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  const int r = selectDepth(handle, bits, "DAV5IZO");
  return static_cast<uint32_t>(r) | SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

std::unique_ptr<HVXBASE> new_DAV5IZO() { return std::make_unique<DAV5IZO>(); }
