/*
 * Drives a 728 x 512 colour sensor through 16-bit register writes: start-up programme, readout
 * window, exposure, gain and white balance. A new window replays the whole start-up programme and
 * then sets size and line length, and the exposure is computed from the line length read back from
 * the sensor. For that reason traffic and speed changes also set the exposure again. Gain and
 * white balance share registers, so each setter writes the combined word. Single frames are taken
 * from a running video stream, which is started on the first exposure or after a window change.
 */
#include "sdk/hvxccd/src/DOV5AVA.h"

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>
#include <utility>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kWidth = 728, kHeight = 512;
constexpr double kSensorRows = 65000;  // the longest exposure the sensor times, in rows
// The same code that white_code gives for 10, since 10 / 10 * 16 = 16. Red and blue at 10
// therefore match green, and their default of 20 gives 32.
constexpr int32_t kGreenCode = 16;     // the white-balance bits of both greens

struct Write {
  uint16_t reg, value;
  uint32_t wait_ms = 0;  // after the write
};

// The start-up programme of the sensor and its controller, in order.
constexpr Write kProgram[] = {
    {0x001A, 0x0026, 20}, {0x0040, 0x8101}, {0xC972, 5},      {0x098E, 0x4802}, {0xC802, 0},
    {0xC800, 0},          {0xC806, 727},    {0xC804, 511},    {0xC80C, 164},    {0xC80E, 434},
    {0xC810, 853},        {0xC812, 530},    {0xC814, 49},     {0xC816, 514},    {0xC806, 727},
    {0xC86C, 0},          {0xC882, 0x3C00}, {0xC884, 0x3C00}, {0xC968, 728},    {0xC96A, 512},
    {0xC96C, 512},        {0x098E, 0x4960}, {0xC960, 0},      {0xC8FF, 0},      {0xA804, 0},
    {0xFC00, 0},          {0x0040, 0x8606}, {0xC864, 1},      {0xC858, 17},     {0xC972, 37},
    {0xC972, 37},         {0xC858, 17},     {0xC83D, 2},      {0xC83A, 32},     {0xC83C, 0},
    {0x9427, 0},          {0x9427, 0},      {0x9427, 0},      {0xC850, 0},      {0x001E, 0x0302},
    {0xFC00, 0x2800},     {0x0040, 0x8100}, {0x0040, 0x8101}, {0x3056, 0x101F}, {0x305C, 0x101F},
    {0x305A, 0x101F},     {0x3058, 0x103B, 20}, {0x305A, 0x101F}, {0x3058, 0x103B}, {0x301E, 32},
    {0x300C, 469},        {0x3012, 51},     {0x3040, 0x0041}, {0x3015, 0},
};
// Pins the length, so an entry lost or added by accident stops the build. A deliberate change to
// the programme has to update this number.
static_assert(std::size(kProgram) == 54);

// The live windows: size, largest first column and row, frame rows, line length and
// exposure rows of the commit.
struct Window {
  // The limits keep a window on the sensor: 728 - 320 = 408 columns and 512 - 240 = 272 rows for
  // the small one. The frame rows are the height plus 29, as in 240 + 29 = 269.
  uint32_t width, height, limit_x, limit_y;
  uint16_t rows, line, exposure;
  const char* text;
};
// Ordered from small to large, because SetChipResolution takes the first entry that fits.
constexpr Window kSmall[] = {
    {320, 240, 408, 272, 269, 265, 90, "real resolution is 320x240"},
    {640, 480, 88, 32, 509, 425, 56, "real resolution is 640x480"},
};

// Gain bits (bits 6-7, bits 12-14) by stage.
constexpr std::array<std::pair<int32_t, int32_t>, 10> kStages{{
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}}};

constexpr uint32_t kControls[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 19, 21, 22, 34, 35, 42, 50, 57, 58};
constexpr Control_Range kRanges[] = {
    {CONTROL_BRIGHTNESS, -1, 1, 0.1}, {CONTROL_CONTRAST, -1, 1, 0.1}, {CONTROL_WBRED, 0, 40, 1},
    {CONTROL_WBGREEN, 0, 40, 1},      {CONTROL_WBBLUE, 0, 40, 1},    {CONTROL_GAMMA, 0, 2, 0.1},
    {CONTROL_GAIN, 0, 100, 1},        {CONTROL_OFFSET, 0, 255, 1},   {CONTROL_EXPOSETIME, 1, 3600000000.0, 1},
    {CONTROL_SPEED, 0, 2, 1},         {CONTROL_USBTRAFFIC, 0, 255, 1},
};

// Result stays within six bits, so that it cannot spill into the gain bits from bit 6 up when the
// two are added. 20 gives 32 and 39 gives 62; above 39 the answer is 63, as 40 would already make
// 64.
int32_t white_code(double v) { return v <= 39 ? static_cast<int32_t>(hvxccd_saturate(v / 10 * 16, 0, 63)) : 63; }

}  // namespace

DOV5AVA_C::DOV5AVA_C() {
  usbep = 0x82;
  intinlen = 64;
  cambits = chipoutputbits = 8;
  camx = ccdimagew = kWidth;
  camy = ccdimageh = kHeight;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 50;
  camred2green = camgreen = camblue2green = 20;
  camoffset = 32;
  ccdchipw = 4.077;
  ccdchiph = 3.136;
  ccdpixelw = ccdpixelh = 5.6;
  // Marks the video as not running, so the first BeginSingleExposure takes the starting path.
  flagquit = 1;
  streammode = 1;
  debayerformat = 2;
  updateskipframes = 1;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}

DOV5AVA_C::~DOV5AVA_C() = default;

void DOV5AVA_C::InitCmos(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|InitCmos|InitCmos");
  cutExposureShort(handle, 20000);
  for (const Write& w : kProgram) {
    i2cWrite16(handle, w.reg, w.value);
    if (w.wait_ms) hvxccd_sleepMs(w.wait_ms);
  }
  // Has to follow the programme, which writes 469 to the line length register 0x300C and 51 to
  // 0x3012. The exposure is worked out from that line length, so an earlier calculation would be
  // stale.
  SetChipExposeTime(handle, camtime);
}

// Expects the caller to have written 0x10D0 to 0x301A and then the window registers. It sets the
// exposure rows and takes 0x301A from 0x10D0 to 0x10D4, so bit 2 goes off and on again around the
// change.
void DOV5AVA_C::commitWindow(hvxccd_handle* handle, uint16_t rows) {
  i2cWrite16(handle, 0x3012, rows);
  i2cWrite16(handle, 0x3012, rows);
  hvxccd_sleepMs(4);
  i2cWrite16(handle, 0x301A, 0x10D0);
  hvxccd_sleepMs(1);
  i2cWrite16(handle, 0x301A, 0x10D4);
}

uint32_t DOV5AVA_C::SetChipOffset(hvxccd_handle* handle, double offset) {
  isoffsetupdate = 1;
  return static_cast<uint32_t>(writeRegister16(handle, 0x301E, hvxccd_saturate(offset, 0, 0xFFFF)));
}

// Converts microseconds to sensor rows. Times beyond 65000 rows use the sensor's longest exposure
// and leave the remainder to the camera's own timer. Depth, speed and line length all enter the
// row time, so a change to any of them calls for this method again.
uint32_t DOV5AVA_C::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  camtime = microseconds;
  isexposureupdate = 1;
  // Clears the timer first, so that the remainder of an earlier long exposure is not added to a
  // short one.
  sendExposureTimer(handle, 0);
  const double f = cambits == 8 ? (usbspeed == 1 ? 12 : 24) : (usbspeed == 0 ? 6 : 12);
  // Half a clock period in microseconds. At 8 bits and speed 0 it is 1 / 48, so a line length of
  // 469 lasts about 9.77 us and 65000 rows about 635 ms.
  const double h = 1.0 / f / 2;
  uint16_t length = 0;
  // The register is read three times and the last value is the one used.
  for (int i = 0; i < 3; ++i) length = readRegister(handle, 0x300C);
  const double row = length * h;
  const double longest = kSensorRows * row;
  const double t = std::max(microseconds, 0.0);
  if (t > longest) {
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipExposeTime|ExpTime > MaxShortExpTime=%f", longest);
    i2cWrite16(handle, 0xC840, static_cast<uint16_t>(kSensorRows));
    hvxccd_sleepMs(10);
    i2cWrite16(handle, 0xC842, 0xFFFF);
    // What the sensor's longest exposure and the strobe leave; never below 0.
    const double rest = std::max(t - longest - 65535 * h, 0.0);
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipExposeTime|ExpTime=%f", rest);
    // The timer counts milliseconds. With the 9.77 us row, an exposure of 2 s leaves 2000000 -
    // 635104 - 1365 = 1363531 us, sent as 1363.
    sendExposureTimer(handle, static_cast<uint64_t>(hvxccd_saturate(rest, 0, 0xFFFFFFFF)) / 1000);
  } else {
    // If the line length reads as 0, `longest` is 0 as well and a zero exposure still gets here;
    // the test keeps 0 / 0 out of the conversion.
    int64_t rows = row > 0 ? hvxccd_saturate(t / row, 0, 0xFFFF) : 0;
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipExposeTime|ExpTime < MaxShortExpTime   REG3012 = %d",
               static_cast<int>(rows));
    // The sensor is given at least one row, so times shorter than a row, and zero or negative
    // ones, become one row.
    if (rows == 0) rows = 1;
    writeRegister16(handle, 0xC840, rows);
    hvxccd_sleepMs(10);
    i2cWrite16(handle, 0xC842, 0xFFFF);
  }
  return 0;
}

uint32_t DOV5AVA_C::SetChipGain(hvxccd_handle* handle, double gain) {
  const double g = std::clamp(gain, 0.0, 100.0);
  isgainupdate = 1;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipGain|SetChipGain");
  camgain = g;
  // Maps 0-100 onto ten stages, each about 11 wide: 11 gives stage 0, 12 gives stage 1, 50 gives
  // stage 4 and 100 exactly gives stage 9.
  const auto stage = static_cast<size_t>(g / 100 * 9);
  std::tie(gainStageA, gainStageB) = kStages[std::min<size_t>(stage, 9)];
  const int64_t w = gainWord();
  // All four colour registers carry the gain bits together with their own balance code, so a gain
  // change has to rewrite every one of them with the code last chosen.
  writeRegister16(handle, 0x3058, w + blueCode);
  writeRegister16(handle, 0x305A, w + redCode);
  writeRegister16(handle, 0x3056, w + kGreenCode);
  writeRegister16(handle, 0x305C, w + kGreenCode);
  return 0;
}

uint32_t DOV5AVA_C::SetChipWBRed(hvxccd_handle* handle, double red) {
  iscolorgainupdate = 1;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipWBRed|SetChipWBRed");
  camred2green = red;
  redCode = white_code(red);
  // The register also holds the gain bits, so the current gain word is sent along; writing the
  // code alone would drop the gain of this colour.
  return static_cast<uint32_t>(writeRegister16(handle, 0x305A, gainWord() + redCode));
}

uint32_t DOV5AVA_C::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  iscolorgainupdate = 1;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipWBBlue|SetChipWBBlue");
  camblue2green = blue;
  blueCode = white_code(blue);
  return static_cast<uint32_t>(writeRegister16(handle, 0x3058, gainWord() + blueCode));
}

// The value is stored, but both greens are written with the fixed code 16. Green is the reference,
// and balance comes from moving red and blue against it.
uint32_t DOV5AVA_C::SetChipWBGreen(hvxccd_handle* handle, double green) {
  iscolorgainupdate = 1;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipWBGreen|SetChipWBGreen");
  camgreen = green;
  writeRegister16(handle, 0x3056, gainWord() + kGreenCode);
  return static_cast<uint32_t>(writeRegister16(handle, 0x305C, gainWord() + kGreenCode));
}

uint32_t DOV5AVA_C::IsChipHasFunction(CONTROL_ID id) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|IsChipHasFunction|IsChipHasFunction");
  if (id == CAM_COLOR) return debayerformat;
  if (listed(kControls, id)) return 0;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|IsChipHasFunction|IsChipHasFunction %d", id);
  return kFail;
}

uint32_t DOV5AVA_C::GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|GetControlMinMaxStepValue|GetControlMinMaxStepValue");
  // Accepted without writing the three outputs, so the caller's variables keep what they held.
  if (id == CONTROL_BITSMODE) return 0;
  if (rangeFromTable(kRanges, id, min, max, step) == 0) return 0;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|GetControlMinMaxStepValue|GetControlMinMaxStepValue %d", id);
  return kFail;
}

uint32_t DOV5AVA_C::GetChipMemoryLength() {
  // The frame path widens and debayers in place: the family's 6 bytes a pixel, more than the
  // three-channel frame with its margins.
  const uint32_t length =
      std::max((ccdimagew * 3 + 300) * (ccdimageh + 100), HVX5IIBASE::GetChipMemoryLength());
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|GetChipMemoryLength|GetChipMemoryLength %d", length);
  return length;
}

// Position and size come in binned pixels and are multiplied by the binning into sensor pixels. A
// window that does not fit returns 0xFFFFFFFF and a repeated one returns 0, both before any
// register is written.
uint32_t DOV5AVA_C::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize,
             ysize);
  if (!windowFits(x, y, xsize, ysize, kWidth, kHeight)) {
    hvxccd_log(4,
               "HVXCCD|DOV5AVA_C|SetChipResolution|(x %d + xsize %d) * camxbin %d > 728 || (y %d + ysize %d) * "
               "camybin %d > 512",
               x, xsize, camxbin, y, ysize, camybin);
    return kFail;
  }
  if (sameWindow(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipResolution|the resolution seems like the last time");
    return 0;
  }
  isresolutionupdate = 1;
  // Within the sensor, so every product below fits in 32 bits.
  const uint32_t W = xsize * camxbin, H = ysize * camybin;
  const uint32_t X = x * camxbin, Y = y * camybin;
  const Window* window = nullptr;
  // Live mode reads out the smallest area that holds the request: 300 x 200 uses 320 x 240, and
  // 321 x 100 already needs 640 x 480. Larger requests and single frames use the full sensor.
  if (streammode == 1)
    for (const Window& w : kSmall)
      if (W <= w.width && H <= w.height) {
        window = &w;
        break;
      }
  // Must come before the window registers, because the programme writes its own values to 0x300C
  // and 0x3012 and would undo them.
  InitCmos(handle);
  if (window) {
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipResolution|%s", window->text);
    // The readout origin stops at the limit and the rest becomes an offset inside the frame. For X
    // = 500 in the small window, the sensor starts at 408 and the region at 92; as X + W is at
    // most 728, the region still ends within the 320 columns.
    chipoutputx = std::min(X, window->limit_x);
    chipoutputy = std::min(Y, window->limit_y);
    roixstart = X - chipoutputx;
    roiystart = Y - chipoutputy;
    i2cWrite16(handle, 0x301A, 0x10D0);
    hvxccd_sleepMs(1);
    i2cWrite16(handle, 0x3002, static_cast<uint16_t>(chipoutputy));
    i2cWrite16(handle, 0x3004, static_cast<uint16_t>(chipoutputx));
    i2cWrite16(handle, 0x300A, window->rows);
    // The last row, inclusive: the frame rows are the height plus 29, so taking off 30 leaves y +
    // height - 1, or y + 239 for the small window.
    i2cWrite16(handle, 0x3006, static_cast<uint16_t>(chipoutputy + window->rows - 30));
    i2cWrite16(handle, 0x3008, static_cast<uint16_t>(chipoutputx + window->width - 1));
    i2cWrite16(handle, 0x300C, window->line);
    // SetChipUSBTraffic adds its delay to this base, so it is refreshed whenever a window has
    // changed the line length.
    lineLengthBase = readRegister(handle, 0x300C);
    commitWindow(handle, window->exposure);
    chipoutputsizex = window->width;
    chipoutputsizey = window->height;
  } else {
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipResolution|real resolution is 728x512");
    i2cWrite16(handle, 0x301A, 0x10D0);
    hvxccd_sleepMs(1);
    // The full frame follows the same rules as the small windows: 512 + 29 = 541 frame rows, with
    // last row 511 and last column 727.
    for (const auto& [reg, value] : {std::pair<uint16_t, uint16_t>{0x3002, 0}, {0x3004, 0}, {0x300A, 541},
                                     {0x3006, 511}, {0x3008, 727}, {0x300C, 469}})
      i2cWrite16(handle, reg, value);
    lineLengthBase = readRegister(handle, 0x300C);
    commitWindow(handle, 51);
    chipoutputx = chipoutputy = 0;
    roixstart = X;
    roiystart = Y;
    chipoutputsizex = kWidth;
    chipoutputsizey = kHeight;
  }
  roixsize = camx = W;
  roiysize = camy = H;
  recordWindow(x, y, xsize, ysize, "DOV5AVA_C");
  return 0;
}

uint32_t DOV5AVA_C::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_clearFrameQueue(handle);
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|BeginSingleExposure|BeginSingleExposure");
  // With the video running and the window unchanged, the next frame can simply be read. Otherwise
  // the gain is restored and the stream started first.
  if (flagquit != 1 && isresolutionupdate == 0) {
    hvxccd_log(4, "HVXCCD|DOV5AVA_C|BeginSingleExposure|HVXCCD_READ_DIRECTLY");
    return HVXCCD_READ_DIRECTLY;
  }
  // The window's programme reset the colour gains: two gain writes bring them back, the
  // second one step up so that the sensor takes it, and the user's gain stays as set.
  const double gain = camgain;
  SetChipGain(handle, gain);
  SetChipGain(handle, gain + 1);
  camgain = gain;
  flagquit = 0;
  const int started = beginVideo(handle);
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|BeginSingleExposure|BeginSingleExposure");
  ReSetParams2cam(handle);
  // The transfer buffers are sized from the sensor's readout and not from the requested region:
  // the full frame at 8 bits is 728 x 512 = 372736 bytes.
  islive = 1;
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, cambits,
                  static_cast<uint32_t>(uint64_t{chipoutputsizex} * chipoutputsizey * cambits / 8));
  BeginAsyQCamLive(handle);
  return started != 0 ? static_cast<uint32_t>(started) : HVXCCD_READ_DIRECTLY;
}

uint32_t DOV5AVA_C::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  cutExposureShort(handle, 20000);
  isusbtrafficupdate = 1;
  usbtraffic = traffic;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipUSBTraffic|SetChipUSBTraffic %d", traffic);
  // Traffic lengthens each line by 50 per step from the window's own length: the full frame at 30
  // gives 469 + 1500 = 1969. Starting from the stored base keeps repeated calls from adding up.
  const int r = writeRegister16(handle, 0x300C, int64_t{lineLengthBase} + int64_t{traffic} * 50);
  // A longer line makes every row last longer, so the exposure must be turned into rows again.
  // Both results are combined, so 0 means that neither reported an error.
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t DOV5AVA_C::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipSpeed|SetChipSpeed %d", speed);
  // The code depends on the depth. At 8 bits speeds 0 and 1 send 1 and higher ones 2; at other
  // depths 0 sends 0 and the rest send 1.
  const uint8_t byte = cambits == 8 ? (speed <= 1 ? 1 : 2) : (speed != 0 ? 1 : 0);
  // Stored before SetChipExposeTime runs below, since that method takes its clock from `usbspeed`.
  usbspeed = speed;
  isspeedupdate = 1;
  const int r = vendTXD(handle, 0xC9, &byte, 1);
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t DOV5AVA_C::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetChipBitsMode|SetChipBitsMode");
  isdepthupdate = 1;
  selectDepth(handle, bits, "DOV5AVA_C");
  // The last window is passed in again so that it is set up under the new depth.
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

// Does nothing while live. For single frames just the row selects the strip; the column is logged
// and not used.
uint32_t DOV5AVA_C::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  if (streammode == 1) return 0;
  hvxccd_log(4, "HVXCCD|DOV5AVA_C|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  focusStrip(y);
  return 0;
}

std::unique_ptr<HVXBASE> new_DOV5AVA_C() { return std::make_unique<DOV5AVA_C>(); }
