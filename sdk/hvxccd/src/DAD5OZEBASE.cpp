/*
 * Turns exposure, gain, offset, region, speed and depth settings into sensor register values, and
 * turns the camera's stream into delivered frames. The setters work on the shadow fields and do
 * not write to the sensor themselves; `UpdateParameters` sends the values when an exposure begins
 * and again before a read while the stream runs. Frames take one path: `readFrame` checks the
 * region, applies pending settings and reads a raw frame, then `GetLiveFrame` or `GetSingleFrame`
 * converts and delivers it. The settings depend on one another: window and traffic fix the row
 * time, and the row time fixes the exposure's row count. `InitCameraConstructParam` has to run
 * before the first upload, because it gives the shadows their start values.
 */
#include "sdk/hvxccd/src/DAD5OZEBASE.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/DAD5OZE_Windows.h"
#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

// Same bits as -1 in an `int32_t`, so a reader result of -1 cast to unsigned is this value too.
constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kSensorWidth = 1280, kSensorHeight = 960;

// The first factor is widened, so the whole product is computed in 64 bits. A full frame at 16
// bits gives 1280 * 960 * 16 / 8 = 2457600 bytes.
uint64_t frame_bytes(uint32_t width, uint32_t height, uint32_t bits) {
  return uint64_t{width} * height * bits / 8;
}


}  // namespace

// Leaves the settings alone; `InitCameraConstructParam` fills them in later.
DAD5OZEBASE::DAD5OZEBASE() { hvxccd_log(4, "HVXCCD|DAD5OZEBASE|DAD5OZEBASE()"); }

DAD5OZEBASE::~DAD5OZEBASE() { hvxccd_log(4, "HVXCCD|DAD5OZEBASE|~DAD5OZEBASE|~DAD5OZEBASE"); }

void DAD5OZEBASE::InitCameraConstructParam() { InitCameraBeforeChipRegs(); }

void DAD5OZEBASE::InitCameraBeforeChipRegs() {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|InitCameraBeforeChipRegs");
  usbep = 0x82;
  intinlen = 64;
  cambits = 8;
  camx = kSensorWidth;
  camy = kSensorHeight;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camred2green = camgreen = camblue2green = 0;
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = kSensorWidth;
  ccdimageh = kSensorHeight;
  ccdpixelw = ccdpixelh = 3.75;
  // Must come after `usbtraffic` is set, since the start value of `reg300c` is computed from it.
  InitRegisterShadows();
  streammode = 1;
  chipoutputbits = 8;
  updateskipframes = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}

// Puts the shadows into the "nothing sent yet" state. `reg3012`, `reg301e` and `reg3ee4` get no
// start value here; they take theirs from the exposure, offset, PLL and gain setters.
void DAD5OZEBASE::InitRegisterShadows() {
  for (HVXRegisterShadow* r : {&reg3002, &reg3004, &reg3006, &reg3008, &reg300a, &reg300c, &reg3012,
                               &reg301a, &reg301e, &reg302a, &reg302c, &reg302e, &reg3030, &reg3056,
                               &reg3058, &reg305a, &reg305c, &reg305e, &reg3064, &reg3082, &reg30b0,
                               &reg3ee4})
    r->last = -1;
  longexposuretime = 0;
  // Differs from the 0 above, so the first upload sees the long part of the exposure as changed.
  lastlongexposuretime = 0xFFFFFFFF;
  // With the default traffic of 30 this is 30 * 50 + 1650 = 3150 clocks per row, the figure
  // `SetChipUSBTraffic` gives for a 1280-wide window.
  reg300c.value = static_cast<int32_t>(usbtraffic * 50 + 1650);
  lastusbspeed = -1;
  usbspeed = 0;
  reg30b0.value = 0x5330;
  reg3058.value = reg305a.value = reg305c.value = reg3056.value = 0;
  reg305e.value = 32;
  reg3064.value = 0x1802;
  reg302a.value = reg302c.value = reg302e.value = reg3030.value = reg3082.value = 0;
  reg3002.value = 4;
  reg3004.value = 4;
  // Last row and last column, inclusive, for a full window that starts at 4: 960 + 3 and 1280 + 3,
  // as `SetChipResolution` computes them.
  reg3006.value = 963;
  reg3008.value = 1283;
  reg300a.value = 990;
  reg301a.value = 0x10DC;
  islive = 0;
  // Makes the first `UpdateParameters` take its restart path, which runs `InitCmos` and sends the
  // full register table.
  prevlongexposure = 1;
  longexposure = 1;
  pllratio = 1.0;
}

// Only prepares the shadows; the caller must store the returned ratio in `pllratio`, because
// `rowTime` divides by it. The ratios are the multipliers relative to mode 0: 65 / 42 = 1.5476 and
// 57 / 42 = 1.3571.
double DAD5OZEBASE::SetPll(uint32_t mode) {
  const uint8_t m = static_cast<uint8_t>(mode);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetPll|DAD5OZEBASE setpll %d", m);
  static constexpr int32_t kMultiplier[3] = {42, 65, 57};
  static constexpr double kRatio[3] = {1.0, 1.5476190476190477, 1.357142857142857};
  if (m > 2) return 0.0;
  reg302a.value = 14;
  reg302c.value = 1;
  reg302e.value = 3;
  reg3030.value = kMultiplier[m];
  reg3082.value = 41;
  reg3ee4.value = 0xD208;
  reg3064.value = 0x1802;
  return kRatio[m];
}

void DAD5OZEBASE::writeRegister(hvxccd_handle* handle, uint16_t reg, const HVXRegisterShadow& shadow) {
  i2cWrite16(handle, reg, static_cast<uint16_t>(shadow.value));
}

// Writes straight to the sensor, past the shadows. It also touches registers that have shadows
// (0x301A, 0x301E, 0x3082, 0x3EE4), so the full table has to be sent after it or the sensor would
// keep these start values instead of the user's settings.
void DAD5OZEBASE::InitCmos(hvxccd_handle* handle) {
  const auto w = [&](uint16_t reg, uint16_t value) { i2cWrite16(handle, reg, value); };
  w(0x30D4, 0xE00F);
  w(0x301A, 0x0001);
  w(0x301A, 0x10D8);
  hvxccd_sleepMs(100);
  // The program goes through a port that counts up with each word: a word left out would
  // move all that follow, so it is written whole or not at all.
  const std::span<const Maker_Row<uint16_t>> program(kDad5ozeSequencer);
  if (unknown_rows(program) == 0) w(0x3088, 0x8000);
  send_sequence(program, [&](uint16_t word) { return i2cWrite16(handle, 0x3086, word); }, "DAD5OZEBASE", "InitCmos",
                "sequencer");
  // The order matters: 0x3EE6 appears twice and ends at 0x8303, so the list must not be sorted or
  // have its duplicates merged.
  static constexpr uint16_t kTail[][2] = {
      {0x309E, 0x018A}, {0x301A, 0x10D8}, {0x3082, 0x0029}, {0x301E, 0x00C8}, {0x3EDA, 0x0F03},
      {0x3EDE, 0xC007}, {0x3ED8, 0x01EF}, {0x3EE2, 0xA46B}, {0x3EE0, 0x067D}, {0x3EDC, 0x0070},
      {0x3044, 0x0404}, {0x3EE6, 0x4303}, {0x3EE4, 0xD208}, {0x3ED6, 0x00BD}, {0x3EE6, 0x8303},
      {0x30E4, 0x6372}, {0x30E2, 0x7253}, {0x30E0, 0x5470}, {0x30E6, 0xC4CC}, {0x30E8, 0x8050}};
  for (const auto& [reg, value] : kTail) w(reg, value);
  hvxccd_sleepMs(200);
  w(0x30BA, 0x000A);
}

uint32_t DAD5OZEBASE::SetChipOffset(hvxccd_handle*, double offset) {
  // The user's value is kept as given; the sensor's black level sits 50 above it, so applying
  // the stored settings again never moves it.
  camoffset = offset;
  // Kept within 0 to 65535 by `of`: an offset of 30 gives 80, and one of -60 gives 0. It reaches
  // the sensor with the next upload.
  reg301e.value = HVXRegisterShadow::of(offset + 50);
  return 0;
}

// Row length in clocks divided by clocks per microsecond. With 3150 clocks, speed 0 and PLL ratio
// 1.0 a row lasts 3150 / 12 = 262.5 microseconds; with ratio 1.5476 it lasts about 169.6. Depths
// other than 8 bits have no 48 step, so any speed above 0 counts as 24 there.
double DAD5OZEBASE::rowTime() const {
  double clock;
  if (chipoutputbits == 8)
    clock = usbspeed == 0 ? 12 : usbspeed == 1 ? 24 : 48;
  else
    clock = usbspeed == 0 ? 12 : 24;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|cmosclk=%f", clock);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|pllratio=%f", pllratio);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|reg300c=%d", reg300c.value);
  return reg300c.value / (pllratio * clock);
}

// Splits the time into sensor rows and, beyond 65000 rows, a remainder that `UpdateParameters`
// sends to the camera separately. With a row of 262.5 microseconds the limit is 17062500: 20000
// microseconds become 76 rows, while 20 seconds become 65000 rows plus 2937500 microseconds. It
// has to run again whenever the row time changes, which is why the traffic and speed setters call
// it.
uint32_t DAD5OZEBASE::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime| time = %lf", microseconds);
  // Keeps the requested time, not the rounded one, so that recomputing with another row time does
  // not add up rounding errors.
  camtime = microseconds;
  const double row = rowTime();
  const double longest = 65000 * row;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|RowTime=%f", row);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|MaxShortExpTime=%f", longest);
  // Negative times become 0, and times beyond 32 bits are held at the largest value before the
  // cast.
  const auto t = static_cast<uint32_t>(hvxccd_saturate(microseconds, 0, 0xFFFFFFFF));
  double effective;
  if (t > longest) {
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|ExpTime > MaxShortExpTime");
    reg3012.value = 65000;
    longexposuretime = static_cast<uint32_t>(hvxccd_saturate(t - longest, 0, 0xFFFFFFFF));
    longexposure = 1;
    effective = longexposuretime + longest;
  } else {
    longexposure = 0;
    longexposuretime = 0;
    // The test on `row` avoids 0 / 0 when `reg300c` is still 0. In this branch the quotient stays
    // at or below 65000, because `t` is not above `longest`.
    reg3012.value = static_cast<int32_t>(hvxccd_saturate(row > 0 ? t / row : 0, 0, 0xFFFF));
    // Times shorter than one row are exposed for one row.
    if (reg3012.value == 0) reg3012.value = 1;
    effective = reg3012.value * row;
  }
  // The call is virtual, so on the colour model it refreshes the four colour gains.
  SetChipGain(handle, camgain);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipExposeTime|ExpTime %d",
             static_cast<int>(hvxccd_saturate(effective, 0, 0x7FFFFFFF)));
  return 0;
}

uint32_t DAD5OZEBASE::SetChipGain(hvxccd_handle*, double gain) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipGain|SetChipGain %f", gain);
  double v = gain;
  // -1 means that the analog registers keep their present values.
  int32_t bits = -1;
  int32_t ee4 = -1;
  if (gain > 7) {
    bits = 0x30;
    ee4 = 0xD308;
    v = 32;
    // One step of 1.1 for every whole or started unit above 7, up to the register's top.
    for (int i = 0; gain - 7 > i && v < 255; ++i) v *= 1.1;
    v = std::min(v, 255.0);
  } else if (gain == 7 || gain == 6 || gain == 5 || gain == 4 || gain == 3 || gain == 2 || gain == 1) {
    const int g = static_cast<int>(gain);
    bits = ((g - 1) / 2) << 4;
    ee4 = g % 2 == 0 ? 0xD308 : 0xD208;
    v = 32;
  }
  if (bits >= 0) {
    // Replaces just the two gain bits; the rest of the start value 0x5330 stays, so gain 3 gives
    // 0x5310.
    reg30b0.value = (reg30b0.value & ~0x30) | bits;
    reg3ee4.value = ee4;
  }
  reg305e.value = HVXRegisterShadow::of(v);
  camgain = gain;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipGain|reg305e = %d", reg305e.value);
  return 0;
}

// Stores the offset and computes the gain registers again. The base `SetChipGain` does not use the
// white-balance offsets; the override in `DAD5OZE_C` adds them, and the virtual call gets there.
// Green and blue work the same way.
uint32_t DAD5OZEBASE::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipWBRed|SetChipWBRed %f", red);
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t DAD5OZEBASE::SetChipWBGreen(hvxccd_handle* handle, double green) {
  camgreen = green;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipWBGreen|SetChipWBGreen %f", green);
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t DAD5OZEBASE::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipWBBlue|SetChipWBBlue %f", blue);
  SetChipGain(handle, camgain);
  return 0;
}

// Gives the value last stored in the slot without asking the camera; a handle without a slot reads
// as 0.
double DAD5OZEBASE::GetChipCoolTemp(hvxccd_handle* handle) {
  const HVXCCDCameraSlot* s = hvxccd_slotOf(handle);
  const int t = s ? s->chipTempC.load() : 0;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|GetChipCoolTemp|GetChipCoolTemp %d", t);
  return t;
}

// Chooses a sensor window that serves the requested region and places the region inside it. `x`,
// `y` and the sizes count binned pixels, while the window and the roi fields count sensor pixels:
// at 2x2 binning, x = 100 means sensor column 200. A region outside the sensor is refused before
// any field changes.
uint32_t DAD5OZEBASE::SetChipResolution(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t xsize,
                                        uint32_t ysize) {
  hvxccd_log(4,
             "HVXCCD|DAD5OZEBASE|SetChipResolution| SetChipResolution x=%d y=%d xsize=%d ysize=%d "
             "camxbin=%d camybin=%d",
             x, y, xsize, ysize, camxbin, camybin);
  if (!regionWithin(x, y, xsize, ysize, camxbin, camybin, kSensorWidth, kSensorHeight)) {
    hvxccd_log(4,
               "HVXCCD|DAD5OZEBASE|SetChipResolution|(x %d + xsize %d) * camxbin %d > 1280 || (y %d + "
               "ysize %d) * camybin %d > 960",
               x, xsize, camxbin, y, ysize, camybin);
    return kFail;
  }
  // Within the sensor, so every product below fits in 32 bits.
  const uint32_t W = camxbin * xsize, H = camybin * ysize;
  const uint32_t X = x * camxbin, Y = y * camybin;
  const Dad5oze_Window* window = &dad5oze_window(streammode == 1, W, H);
  if (streammode != 1) resolutionmode = 1;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipResolution|%s", window->text);
  chipoutputsizex = window->width;
  chipoutputsizey = window->height;
  // The full window starts at the sensor's origin, so the region's offset in the frame is its
  // sensor position.
  if (window == &kDad5ozeFullWindow) {
    chipoutputx = chipoutputy = 0;
    roixstart = X;
    roiystart = Y;
  } else {
    // The window follows the region up to its limit, and the roi start takes up the rest. With a
    // limit of 640, a region at X = 700 gets a window at 640 and a roi start of 60.
    chipoutputx = std::min(X, window->limit_x);
    chipoutputy = std::min(Y, window->limit_y);
    roixstart = X - chipoutputx;
    roiystart = Y - chipoutputy;
  }
  pllratio = SetPll(window->pll);
  reg300a.value = static_cast<int32_t>(window->rows);
  // The sensor's addresses begin at 4 and its end addresses are inclusive, hence start + 4 and
  // start + size + 3. A height of 960 from row 0 gives 4 to 963.
  reg3002.value = static_cast<int32_t>(chipoutputy + 4);
  reg3004.value = static_cast<int32_t>(chipoutputx + 4);
  reg3006.value = static_cast<int32_t>(chipoutputy + window->height + 3);
  reg3008.value = static_cast<int32_t>(chipoutputx + window->width + 3);
  reg301a.value = 0x10DC;
  camx = W;
  camy = H;
  roixsize = W;
  roiysize = H;
  recordWindow(x, y, xsize, ysize, "DAD5OZEBASE");
  return 0;
}

uint32_t DAD5OZEBASE::BeginSingleExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|BeginSingleExposure|camtime = %lf", camtime);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|BeginSingleExposure|BeginSingleExposure");
  updateskipframes = 0;
  UpdateParameters(handle);
  // Comes after the upload, so frames queued before the new settings went out are not taken for
  // this exposure.
  hvxccd_clearFrameQueue(handle);
  flagquit = 0;
  return HVXCCD_READ_DIRECTLY;
}

uint32_t DAD5OZEBASE::BeginLiveExposure(hvxccd_handle* handle) {
  flagquit = 0;
  updateskipframes = 0;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|BeginLiveExposure|BeginLiveExposure");
  UpdateParameters(handle);
  // `UpdateParameters` returns before its own `beginVideo` when the stream runs with unchanged
  // geometry and depth; this call covers that case.
  return static_cast<uint32_t>(beginVideo(handle));
}

uint32_t DAD5OZEBASE::StopLiveExposure(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|StopLiveExposure|StopLiveExposure");
  // With `islive` at 0 the next `UpdateParameters` sends its register table again and sets the
  // engine up anew, even if no setting changed. It also keeps `readFrame` from uploading in the
  // meantime.
  islive = 0;
  StopAsyncLive(handle);
  flagquit = 1;
  clearLastGeometry();
  return 0;
}

// More traffic means longer rows and so a slower stream. The base of 1650 or 1388 depends on the
// width of the current window, so the result reflects the last `SetChipResolution`.
uint32_t DAD5OZEBASE::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t traffic) {
  isusbtrafficupdate = 1;
  usbtraffic = traffic;
  // Computed in 64 bits so that a huge `traffic` cannot wrap around before it is held to the
  // register's 16 bits.
  const uint64_t clocks = uint64_t{traffic} * 50 + (chipoutputsizex == kSensorWidth ? 1650 : 1388);
  reg300c.value = static_cast<int32_t>(std::min<uint64_t>(clocks, 0xFFFF));
  // The same time needs a different row count once the row length changes: at speed 0 and PLL
  // ratio 1.0, 20000 microseconds are 76 rows with traffic 30 but 145 rows with traffic 0 at full
  // width.
  SetChipExposeTime(handle, camtime);
  return 0;
}

// At 16 bits only speeds 0 and 1 exist, and outside stream mode 1 the speed is 0. The reduced
// speed is what gets stored: going from 8 bits at speed 2 to 16 bits and back leaves speed 1.
uint32_t DAD5OZEBASE::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  isspeedupdate = 1;
  if (streammode != 1)
    usbspeed = 0;
  else
    usbspeed = cambits == 16 ? (speed != 0 ? 1 : 0) : static_cast<uint8_t>(speed);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipSpeed|hvxccdspeed=%d", usbspeed);
  return SetChipExposeTime(handle, camtime);
}

uint32_t DAD5OZEBASE::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBitsMode|DAD5OZEBASE SetChipBitsMode %d", bits);
  // Here the sensor keeps sending 8 bits; `readFrame` reports 16 for a single frame and
  // `GetSingleFrame` widens the pixels at the end.
  if (bits == 16 && hvx5iiguideportonoff == 1 && streammode == 0) {
    emulate16bit = 1;
    actualbits = 8.0;
    cambits = 8;
    chipoutputbits = 8;
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBitsMode|16bits mode, Guide On");
  } else if (bits == 16) {
    emulate16bit = 0;
    actualbits = 12.0;
    cambits = 16;
    chipoutputbits = 12;
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBitsMode|16bits mode");
  } else {
    emulate16bit = 0;
    cambits = 8;
    chipoutputbits = 8;
    actualbits = 8.0;
    if (bits == 8) hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBitsMode|8bits mode");
  }
  // The depth fields must be set before this call, since the permitted speeds and the row time
  // depend on them. The region is then applied again from its last values, and its result is the
  // answer.
  SetChipSpeed(handle, usbspeed);
  return SetChipResolution(handle, lastx, lasty, lastxsize, lastysize);
}

// Offers 2x2 and 1x1. Another request, such as 3x3 (code 33), falls back to 1x1 and still answers
// 0 if the camera has that mode, so a caller has to read the binning back to know what is in use.
// When the mode is not available the binning stays as it was.
uint32_t DAD5OZEBASE::SetChipBinMode(hvxccd_handle*, uint32_t xbin, uint32_t ybin) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBinMode|DAD5OZEBASE SetChipBinMode %d %d", xbin, ybin);
  const uint64_t code = uint64_t{xbin} * 10 + ybin;
  uint32_t r;
  if (code == 22) {
    r = IsChipHasFunction(CAM_BIN2X2MODE);
    if (r == 0)
      camxbin = camybin = 2;
    else
      hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN2X2MODE) ?");
    return r;
  }
  r = IsChipHasFunction(CAM_BIN1X1MODE);
  if (r == 0) {
    camxbin = camybin = 1;
  } else if (code == 11) {
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBinMode|IsChipHasFunction(CAM_BIN1X1MODE) ?");
  } else {
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetChipBinMode|the settings not support,using the defaut binmode %d%d",
               xbin, ybin);
  }
  return r;
}

// Picks a full-width strip of 200 rows around the given centre; `x` is only logged. y = 240 is
// sensor row 480, so the strip starts at 380; y = 470 would start at 840 and is moved up to 760 to
// end at the sensor's last row.
uint32_t DAD5OZEBASE::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetFocusSetting|DAD5OZEBASE  SetFocusSetting");
  if (streammode == 1) return 0;
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  // The centre is given on a half-scale image; a centre near the top starts at row 0.
  const uint64_t first = uint64_t{y} * 2;
  uint64_t start = first < 100 ? 0 : first - 100;
  if (start + 200 > kSensorHeight) start = kSensorHeight - 200;
  roiystart = static_cast<uint32_t>(start);
  roixstart = 0;
  roixsize = kSensorWidth;
  roiysize = 200;
  camxbin = camybin = 1;
  camx = kSensorWidth;
  camy = kSensorHeight;
  overScanStartX = overScanStartY = overScanSizeX = overScanSizeY = 0;
  return 0;
}

// Runs in two parts: first the registers, if any setting changed, then the engine, if geometry or
// depth changed or no stream runs. A new gain or exposure with the same geometry ends after the
// first part and leaves the stream going.
void DAD5OZEBASE::UpdateParameters(hvxccd_handle* handle) {
  if (lastusbspeed != static_cast<int32_t>(usbspeed)) {
    lastusbspeed = static_cast<int32_t>(usbspeed);
    const uint8_t speed = static_cast<uint8_t>(usbspeed);
    vendTXD(handle, 0xC8, &speed, 1);
  }
  HVXRegisterShadow* const compared[] = {&reg30b0, &reg3ee4, &reg3056, &reg3058, &reg305a, &reg305c,
                                         &reg300c, &reg3012, &reg305e, &reg3064, &reg302a, &reg302c,
                                         &reg302e, &reg3030, &reg3082, &reg3002, &reg3004, &reg3006,
                                         &reg3008, &reg300a, &reg301a, &reg301e};
  // The speed is not part of this test: it has its own check above, and its effect on the exposure
  // arrives through `reg3012`.
  bool changed = islive == 0 || longexposuretime != lastlongexposuretime;
  for (const HVXRegisterShadow* r : compared) changed = changed || r->changed();
  if (changed) {
    // After a sensor restart every register goes out; otherwise only those that changed.
    const bool restart = prevlongexposure == 1 || streammode == 0;
    if (restart) {
      const uint8_t zeros[4] = {};
      // Clears the long part of the exposure in the camera before the sensor is set up again.
      vendTXD(handle, 0xC1, zeros, 4);
      hvxccd_sleepMs(300);
      InitCmos(handle);
      writeRegister(handle, 0x30B0, reg30b0);
    }
    const std::pair<uint16_t, const HVXRegisterShadow*> writes[] = {
        {0x3002, &reg3002}, {0x3004, &reg3004}, {0x3006, &reg3006}, {0x3008, &reg3008},
        {0x300A, &reg300a}, {0x301A, &reg301a}, {0x300C, &reg300c}, {0x302A, &reg302a},
        {0x302C, &reg302c}, {0x302E, &reg302e}, {0x3030, &reg3030}, {0x3082, &reg3082},
        {0x30B0, &reg30b0}, {0x3EE4, &reg3ee4}, {0x3064, &reg3064}, {0x301E, &reg301e}};
    // On a restart the sensor holds the values from `InitCmos`, so comparing with `last` would
    // wrongly skip registers; hence the test on `restart` comes first.
    const auto send = [&](uint16_t reg, const HVXRegisterShadow& shadow) {
      if (restart || islive == 0 || shadow.changed()) writeRegister(handle, reg, shadow);
    };
    for (const auto& [reg, shadow] : writes) send(reg, *shadow);
    // A colour format uses four separate gains, a mono one the single gain in 0x305E.
    if (debayerformat != 0) {
      send(0x3058, reg3058);
      send(0x305A, reg305a);
      send(0x305C, reg305c);
      send(0x3056, reg3056);
    } else {
      send(0x305E, reg305e);
    }
    // The long part goes out in whole milliseconds, high byte first: 2937500 microseconds are 2937
    // = 0x0B79, sent as 0, 0, 0x0B, 0x79. The largest 32-bit time is 4294967 ms, which fits the
    // three bytes. A short exposure sends zeros and so removes an earlier long part.
    const uint32_t ms = longexposuretime / 1000;
    const uint8_t long_part[4] = {0, static_cast<uint8_t>(ms >> 16), static_cast<uint8_t>(ms >> 8),
                                  static_cast<uint8_t>(ms)};
    vendTXD(handle, 0xC1, long_part, 4);
    send(0x3012, reg3012);
    // Only after the last `send`, because `send` decides by comparing `value` with `last`.
    for (HVXRegisterShadow* r : compared) r->last = r->value;
    lastlongexposuretime = longexposuretime;
    prevlongexposure = longexposure;
  }
  if (oldchipoutputsizex == chipoutputsizex && oldchipoutputsizey == chipoutputsizey &&
      oldchipoutputbits == chipoutputbits && islive != 0)
    return;
  hvxccd_log(4,
             "HVXCCD|DAD5OZEBASE|UpdateParameters|oldchipoutputsizex != chipoutputsizex || "
             "oldchipoutputsizey != chipoutputsizey || oldchipoutputbits != chipoutputbits || islive == 0");
  oldchipoutputsizex = chipoutputsizex;
  oldchipoutputsizey = chipoutputsizey;
  oldchipoutputbits = chipoutputbits;
  const uint8_t depth = chipoutputbits == 8 ? 0 : 1;
  vendTXD(handle, 0xCD, &depth, 1);
  // Rounds up to whole bytes: 12-bit pixels travel as 16 bits, 8-bit pixels stay at 8.
  const uint32_t bits = (chipoutputbits + 7) / 8 * 8;
  // The geometry has to be in place before the engine starts, since the engine cuts the byte
  // stream by the frame length; `beginVideo` follows once the host side is running.
  InitAsyQCamLive(handle, chipoutputsizex, chipoutputsizey, bits,
                  static_cast<uint32_t>(frame_bytes(chipoutputsizex, chipoutputsizey, bits)));
  BeginAsyQCamLive(handle);
  beginVideo(handle);
  islive = 1;
}

// The region check comes before any transfer, so a bad region costs no frame. Width, height, depth
// and channels are already reported when no frame is ready, so a failed call may have changed the
// caller's values.
bool DAD5OZEBASE::readFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                            uint32_t* bpp, uint32_t* channels, bool single, int32_t* read) {
  *read = -1;
  if (!regionFits()) {
    if (single)
      hvxccd_log(4,
                 "HVXCCD|DAD5OZEBASE|GetSingleFrame|((roixstart + roixsize) > chipoutputsizex) || "
                 "((roiystart + roiysize) > chipoutputsizey) %d %d %d %d %d %d",
                 roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    else
      hvxccd_log(4,
                 "HVXCCD|DAD5OZEBASE|GetLiveFrame|(roixstart=%d + roixsize=%d > chipoutputsizex=%d) || "
                 "(roiystart=%d + roiysize=%d > chipoutputsizey=%d)",
                 roixstart, roixsize, chipoutputsizex, roiystart, roiysize, chipoutputsizey);
    return false;
  }
  camchannels = debayeronoff ? 3 : 1;
  reportSize(width, height);
  *bpp = single && emulate16bit == 1 ? 16 : cambits;
  *channels = camchannels;
  badframenum = updatePending() ? updateskipframes : 0;
  // Settings changed during streaming reach the camera here, on the thread that asks for frames.
  if (islive == 1) UpdateParameters(handle);
  if (!rawarray || !roiarray) return false;
  // Uses `cambits` (8 or 16), not the sensor's 12, because the stream carries whole bytes per
  // pixel.
  const uint64_t length = frame_bytes(chipoutputsizex, chipoutputsizey, cambits);
  // A read either fills the whole frame or fails, so the raw buffer needs no clearing.
  const int32_t n = ReadAsyQCamLiveFrame(handle, rawarray.get(), &frameflag);
  if (single)
    hvxccd_log(4,
               "HVXCCD|DAD5OZEBASE|GetSingleFrame|GetSingleFrame ret=%d chipoutputsizex * "
               "chipoutputsizey * cambits / 8=%d",
               n, static_cast<int>(length));
  *read = n;
  if (n < 0 || static_cast<uint64_t>(n) != length) {
    // With exposures of 10 ms or more, a caller polling in a loop would otherwise keep a processor
    // core busy between frames.
    if (camtime >= 10000) hvxccd_sleepMs(1);
    return false;
  }
  return true;
}

uint32_t DAD5OZEBASE::GetLiveFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                   uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!frame) return kFail;
  int32_t n = -1;
  if (!readFrame(handle, width, height, bpp, channels, false, &n)) return kFail;
  uint8_t* raw = rawarray.get();
  // 11 bytes per window column, 14080 at a width of 1280, but never more than the frame that was
  // read.
  const size_t gps_bytes = std::min<size_t>(size_t{11} * chipoutputsizex, static_cast<size_t>(n));
  // Saved before the conversion below, which rewrites the raw buffer in place; the copy after
  // `deliverFrame` puts the untouched bytes back at the start of the output.
  if (isGPSOn == 1) std::memcpy(gpsarray.get(), raw, std::min<size_t>(gps_bytes, 440000));
  switch (chipoutputbits) {
    case 12: swapShift12To16(raw, chipoutputsizex, chipoutputsizey); break;
    case 16: swapBytes16(raw, chipoutputsizex, chipoutputsizey); break;
    case 14: swapShift14To16(raw, chipoutputsizex, chipoutputsizey); break;
    default: break;
  }
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  if (isGPSOn == 1) std::memcpy(frame, gpsarray.get(), std::min<size_t>(gps_bytes, 440000));
  return 0;
}

uint32_t DAD5OZEBASE::GetSingleFrame(hvxccd_handle* handle, uint32_t* width, uint32_t* height,
                                     uint32_t* bpp, uint32_t* channels, uint8_t* frame) {
  if (!frame) return kFail;
  int32_t n = -1;
  // A short read answers the reader's own result: its length, or -1 without a frame.
  if (!readFrame(handle, width, height, bpp, channels, true, &n)) return static_cast<uint32_t>(n);
  hvxccd_log(4, "HVXCCD|DAD5OZEBASE|GetSingleFrame|GetSingleFrame ReadAsyQCamLiveFrame success");
  if (chipoutputbits == 12) swapShift12To16(rawarray.get(), chipoutputsizex, chipoutputsizey);
  if (debayeronoff) {
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|GetSingleFrame|debayer");
  } else {
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|GetSingleFrame|no debayer");
    hvxccd_log(4, "HVXCCD|DAD5OZEBASE|GetSingleFrame|roixsize %d roiysize %d camxbin %d camybin %d",
               roixsize, roiysize, camxbin, camybin);
  }
  if (deliverFrame(chipFrameStep(), frame) != 0) return kFail;
  // Source and target are the same buffer, so the caller's `frame` must have room for two bytes
  // per sample: 2457600 for a full mono frame. It runs last because `deliverFrame` still produces
  // 8-bit pixels.
  if (emulate16bit == 1 && cambits == 8) expand8To16(frame, frame, *width * camchannels, *height);
  return 0;
}

// The base constructor sets none of these, so the defaults are given here. The register shadows
// still need `InitRegisterShadows`.
DAD5OZE_C::DAD5OZE_C() {
  usbep = 0x82;
  intinlen = 64;
  cambits = 8;
  camx = 1280;
  camy = 960;
  camchannels = 1;
  usbtraffic = 30;
  usbspeed = 0;
  camtime = 20000;
  camgain = 1;
  camred2green = camgreen = camblue2green = 0;
  ccdchipw = 4.8;
  ccdchiph = 3.6;
  ccdimagew = 1280;
  ccdimageh = 960;
  ccdpixelw = ccdpixelh = 3.75;
  streammode = 1;
  chipoutputbits = 8;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
  longexposure = 0;
  // Not zero, so `UpdateParameters` sends the four colour gains that `SetChipGain` below computes.
  debayerformat = 2;
}

// Gain 8.5 takes two steps, 32 * 1.21 = 38.72; with a blue offset of 10 the blue register gets 48.
// The limit of 128 applies before the offsets, so a channel can go above it. Both green registers
// get the same value.
uint32_t DAD5OZE_C::SetChipGain(hvxccd_handle*, double gain) {
  hvxccd_log(4, "HVXCCD|DAD5OZEC|SetChipGain|SetChipGain %f", gain);
  // Up to 7 the gain is a whole analog step (a gain below 1 counts as 1); above, the digital
  // gain grows by a tenth for every started unit, up to 4x.
  double g = std::max(gain, 1.0);
  if (g <= 7) g = std::floor(g);
  double w = 32;
  if (g > 7) {
    reg30b0.value = (reg30b0.value & ~0x30) | 0x30;
    reg3ee4.value = 0xD308;
    for (int i = 0; i < g - 7 && w < 128; ++i) w *= 1.1;
    w = std::min(w, 128.0);
  } else {
    const int whole = static_cast<int>(g);
    reg30b0.value = (reg30b0.value & ~0x30) | ((whole - 1) / 2) << 4;
    reg3ee4.value = whole % 2 == 0 ? 0xD308 : 0xD208;
  }
  reg3058.value = HVXRegisterShadow::of(w + camblue2green);
  reg305a.value = HVXRegisterShadow::of(w + camred2green);
  reg305c.value = HVXRegisterShadow::of(w + camgreen);
  reg3056.value = HVXRegisterShadow::of(w + camgreen);
  // Stores the adjusted gain: a request of 3.8 is kept as 3, and computing it again gives the same
  // registers.
  camgain = g;
  hvxccd_log(4, "HVXCCD|DAD5OZEC|SetChipGain|reg3056 = %d reg3058 = %d reg305a = %d reg305c = %d", reg3056.value,
             reg3058.value, reg305a.value, reg305c.value);
  return 0;
}
