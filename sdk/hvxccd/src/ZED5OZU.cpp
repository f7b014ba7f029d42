/*
 * Drives the colour and mono ZED5OZU and the colour DOR5AZE_C through numbered readout registers,
 * i2c gain words and small vendor commands. The setters keep the caller's values in the camera
 * object, and the free functions at the top do the shared work on an HVX5IIBASE reference.
 * Exposure is the hub: its row count comes from readout registers read back from the camera and
 * from usbspeed, so the speed and traffic setters finish by sending camtime again. A colour gain
 * change passes through the exposure setter before and after its words, and a red or blue balance
 * change goes through SetChipGain.
 */
#include "sdk/hvxccd/src/ZED5OZU.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "sdk/hvxccd/src/hvxccd_family.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_models.h"

namespace {

constexpr uint32_t kFail = 0xFFFFFFFF;
constexpr uint32_t kZedWidth = 2592, kZedHeight = 1944;
constexpr uint32_t kDorWidth = 2048, kDorHeight = 1536;
constexpr double kSensorRows = 15000;  // the longest exposure the sensor times, in rows

// Minimum horizontal blanking by row binning (rows) and column binning (columns).
constexpr uint32_t kMinimumBlanking[3][3] = {{450, 430, 420}, {796, 776, 766}, {1488, 1468, 1458}};

// The exposure of this sensor family: rows of the row time the readout registers give, or
// beyond the sensor's longest exposure the whole exposure timed by the firmware.
void expose(HVX5IIBASE& c, hvxccd_handle* handle, double microseconds) {
  // The clock period in microseconds, for 12, 24 or 48 MHz at usbspeed 0, 1 or 2; a higher speed
  // counts as 12. usbspeed must hold the new speed before this runs.
  const double p = 1.0 / (c.usbspeed == 2 ? 48 : c.usbspeed == 1 ? 24 : 12);
  const uint32_t columns = c.readRegister(handle, 0x04);
  const uint32_t blanking = c.readRegister(handle, 0x05);
  c.readRegister(handle, 0x08);
  c.readRegister(handle, 0x09);
  const uint32_t delay = c.readRegister(handle, 0x0C);
  const uint32_t row_mode = c.readRegister(handle, 0x22);
  const uint32_t column_mode = c.readRegister(handle, 0x23);
  const uint32_t skip = column_mode & 7;
  // A binning field of 3 has no blanking of its own: it counts as the largest.
  const uint32_t rb = std::min<uint32_t>((row_mode >> 4) & 3, 2);
  const uint32_t cb = std::min<uint32_t>((column_mode >> 4) & 3, 2);
  // The register holds one less than the blanking. Traffic 0 leaves 409 there, and 410 is below
  // the unbinned minimum, so 450 counts.
  const uint32_t hb = std::max(blanking + 1, kMinimumBlanking[rb][cb]);
  const uint32_t width = (columns + 1) / (skip + 1);
  // Unbinned, at 2592 columns and speed 0, a row takes 2 / 12 x (1296 + 450) = 291 microseconds.
  const double row = 2 * p * (width / 2 + hb);
  const double overhead = delay + 208.0 * rb + 212;
  // The row formula below solved for 15000 rows, so a time that passes the test cannot ask for
  // more. With rows of 291 microseconds the limit lies just under 4.365 seconds.
  const double longest = kSensorRows * row - 2 * overhead * p;
  const auto t = static_cast<uint64_t>(hvxccd_saturate(microseconds, 0, 0xFFFFFFFF));
  if (static_cast<double>(t) > longest) {
    // Past the limit the sensor gets its full 15000 rows and the timer the whole exposure in
    // milliseconds, the rest dropped: 5000900 microseconds go out as 5000.
    c.writeRegister16(handle, 0x09, static_cast<int64_t>(kSensorRows));
    c.sendExposureTimer(handle, t / 1000);
  } else {
    // The timer is set to 0 first, so that the value of an earlier long exposure does not stay in
    // force. The wait makes every exposure in this range cost at least 100 ms.
    c.sendExposureTimer(handle, 0);
    hvxccd_sleepMs(100);
    // Without the overhead, 20000 microseconds at 291 a row are about 68.7 rows. A count of 0 is
    // raised to 1, so the shortest exposure is one row.
    const int64_t rows = hvxccd_saturate((2 * overhead * p + static_cast<double>(t)) / row, 0, 0xFFFF);
    c.writeRegister16(handle, 0x09, rows == 0 ? 1 : rows);
  }
}

// Traffic lengthens each row through the blanking register. The exposure must be sent again last,
// because expose() reads that register back and the old row count would now give another time.
void traffic(HVX5IIBASE& c, hvxccd_handle* handle, uint32_t n) {
  c.cutExposureShort(handle, 1000);
  // A traffic of 10 writes 1109, which stretches the 291 microsecond row to 2 / 12 x (1296 + 1110)
  // = 401.
  c.writeRegister16(handle, 0x05, int64_t{n} * 70 + 409);
  c.writeRegister16(handle, 0x06, 25);
  c.SetChipExposeTime(handle, c.camtime);
}

// The colour gain: the words with the exposure cut short around them, so that a long
// exposure timed by the firmware does not run over the change.
void colour_gain(HVX5IIBASE& c, hvxccd_handle* handle, double gain, double red_ratio, double blue_ratio) {
  c.isgainupdate = 1;
  // SetChipExposeTime overwrites camtime, so the caller's exposure is put aside here and sent
  // again at the end; without that the camera would stay at 1 microsecond.
  const double kept = c.camtime;
  c.SetChipExposeTime(handle, 1);
  const Zed5ozu_Gain_Words w = zed5ozu_gain_words(gain, red_ratio, blue_ratio);
  c.camgain = gain;
  for (const auto& [reg, value] : {std::pair<uint16_t, uint16_t>{0x2B, w.green1}, {0x2E, w.green2},
                                   {0x2D, w.red}, {0x2C, w.blue}})
    c.i2cWrite16(handle, reg, value);
  c.SetChipExposeTime(handle, kept);
}

// The ZED5OZU window is the region itself, at the bins.
uint32_t zed_window(HVX5IIBASE& c, hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize, uint32_t ysize,
                    const char* unit) {
  hvxccd_log(4, "HVXCCD|%s|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", unit, x, y, xsize,
             ysize);
  // Tested before anything is stored or written, so a refused region leaves the previous window in
  // place.
  if (!c.windowFits(x, y, xsize, ysize, kZedWidth, kZedHeight)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|x + xsize > %s_MAX_WIDTH || y + ysize > %s_MAX_HEIGHT", unit, unit,
               unit);
    return kFail;
  }
  if (c.sameWindow(x, y, xsize, ysize)) {
    hvxccd_log(4, "HVXCCD|%s|SetChipResolution|the resolution seems like the last time", unit);
    return 0;
  }
  c.isresolutionupdate = 1;
  // Within the sensor, so every product below fits in 32 bits.
  c.chipoutputx = x * c.camxbin;
  c.chipoutputy = y * c.camybin;
  c.chipoutputsizex = xsize * c.camxbin;
  c.chipoutputsizey = ysize * c.camybin;
  // The registers take the origin plus a fixed margin and the size less one. At 2x2, x = 100 and
  // xsize = 600 become 200 and 1200, written as 216 and 1199.
  c.writeRegister16(handle, 0x01, c.chipoutputy + 54);
  c.writeRegister16(handle, 0x02, c.chipoutputx + 16);
  c.writeRegister16(handle, 0x03, int64_t{c.chipoutputsizey} - 1);
  c.writeRegister16(handle, 0x04, int64_t{c.chipoutputsizex} - 1);
  // With both mode registers cleared, expose() reads no binning and no skipping, and takes the
  // smallest row of the blanking table.
  c.writeRegister16(handle, 0x22, 0);
  c.writeRegister16(handle, 0x23, 0);
  // The sensor sends just the window, so the region of interest starts at 0 and covers the whole
  // frame.
  c.roixstart = c.roiystart = 0;
  c.roixsize = c.camx = c.chipoutputsizex;
  c.roiysize = c.camy = c.chipoutputsizey;
  // Recorded in the caller's binned pixels, the units in which zed_depth passes the region back to
  // SetChipResolution.
  c.recordWindow(x, y, xsize, ysize, unit);
  return 0;
}

// Selects the depth and, if asked, passes the last recorded region through the model's window
// setter. The two results are ORed, so a failure of either shows as a non-zero return.
uint32_t zed_depth(HVX5IIBASE& c, hvxccd_handle* handle, uint32_t bits, const char* unit, bool reprogram) {
  c.isdepthupdate = 1;
  const auto r = static_cast<uint32_t>(c.selectDepth(handle, bits, unit));
  if (!reprogram) return r;
  return r | c.SetChipResolution(handle, c.lastx, c.lasty, c.lastxsize, c.lastysize);
}

// Live mode ignores the request and still reports success. Otherwise only y places the strip; x is
// just logged.
uint32_t zed_focus(HVX5IIBASE& c, uint32_t x, uint32_t y, const char* unit) {
  if (c.streammode == 1) return 0;
  hvxccd_log(4, "HVXCCD|%s|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", unit, x, y);
  c.focusStrip(y);
  c.forceBinUpdate = 1;
  return 0;
}

// The mono gain register 0x35 by gain: fine steps, then the digital gain in steps of 1024.
constexpr std::array<uint16_t, 67> make_mono_gains() {
  // Gains 0 to 35 give 6 to 41, gain 36 gives 48, and 37 to 66 give 1072 to 30768. The low part
  // stays at 48 in the upper range, since 1072 is 1024 + 48.
  std::array<uint16_t, 67> t{};
  for (int i = 0; i <= 35; ++i) t[i] = static_cast<uint16_t>(i + 6);
  t[36] = 48;
  for (int i = 37; i <= 66; ++i) t[i] = static_cast<uint16_t>(1072 + (i - 37) * 1024);
  return t;
}
constexpr std::array<uint16_t, 67> kMonoGains = make_mono_gains();

}  // namespace

// Splits one gain into digital, multiplier and analog fields, packed into a word for each colour.
// The scaled gain picks the range; up to 26.4375 the colour ratios act on the digital field, above
// that on the analog one.
Zed5ozu_Gain_Words zed5ozu_gain_words(double gain, double red_ratio, double blue_ratio) {
  const double a = 1.26 * gain;
  const auto word = [](double digital, int multiplier, double analog) {
    // Each field is held to its own width, so an extreme ratio cannot spill into the next field.
    // The largest word is 255 x 256 + 64 + 63 = 65407, which fits in 16 bits.
    const int64_t d = hvxccd_saturate(digital, 0, 0xFF), g = hvxccd_saturate(analog, 0, 0x3F);
    return static_cast<uint16_t>(d * 256 + multiplier * 64 + g);
  };
  if (a <= 26.4375) {
    // 17.71875 is where the analog field reaches its limit: 8 x 17.71875 / 2.25 = 63. Beyond it
    // the multiplier bit is set and the factor halves to 4, reaching 47 at 26.4375.
    const int multiplier = a <= 17.71875 ? 0 : 1;
    const double analog = (multiplier == 0 ? 8 : 4) * a / 2.25;
    // A ratio of 1 gives 8 x (2.25 - 1) = 10, the same digital value as green. At gain 12.5 the
    // green word is 10 x 256 + 56 = 2616.
    const double red = static_cast<double>(hvxccd_saturate(8 * (2.25 * red_ratio - 1), -1e9, 1e9));
    const double blue = static_cast<double>(hvxccd_saturate(8 * (2.25 * blue_ratio - 1), -1e9, 1e9));
    return {word(10, multiplier, analog), word(10, multiplier, analog), word(red, multiplier, analog),
            word(blue, multiplier, analog)};
  }
  // The analog field now stays at 31 for green and the digital one carries the gain. Gain 30 gives
  // a = 37.8 and d = 31, so the green word is 31 x 256 + 64 + 31 = 8031.
  const double d = static_cast<double>(hvxccd_saturate(8 * (4 * a / 31 - 1), -1e9, 1e9));
  return {word(d, 1, 31), word(d, 1, 31), word(d, 1, 31 * red_ratio), word(d, 1, 31 * blue_ratio)};
}

// The colour models' shared part.

uint32_t Zed5ozu_Colour::WriteGainRegisters(hvxccd_handle* handle, double gain, double red_ratio, double blue_ratio) {
  colour_gain(*this, handle, gain, red_ratio, blue_ratio);
  return 0;
}

// The balance only takes effect through the gain words, so the current gain is sent again. The
// virtual SetChipGain turns the balance into a ratio, which each model does differently.
uint32_t Zed5ozu_Colour::SetChipWBRed(hvxccd_handle* handle, double red) {
  camred2green = red;
  SetChipGain(handle, camgain);
  return 0;
}

uint32_t Zed5ozu_Colour::SetChipWBBlue(hvxccd_handle* handle, double blue) {
  camblue2green = blue;
  SetChipGain(handle, camgain);
  return 0;
}

// ZED5OZU_C.

ZED5OZU_C::ZED5OZU_C() {
  // The balances of 50 give ratios of 1 in SetChipGain, and the chip size is pixels times pitch:
  // 2592 x 2.2 um is 5.7 mm.
  usbep = 0x82;
  cambits = chipoutputbits = 8;
  camx = ccdimagew = kZedWidth;
  camy = ccdimageh = kZedHeight;
  ccdchipw = 5.7;
  ccdchiph = 4.28;
  ccdpixelw = ccdpixelh = 2.2;
  camchannels = 1;
  usbtraffic = usbspeed = 0;
  camtime = 200000;
  camgain = 30;
  camred2green = camblue2green = camgreen = 50;
  debayerformat = 4;
  streammode = 1;
  flagquit = 1;
  updateskipframes = 2;
  forceBinUpdate = 0;
  hvx5iiguideportonoff = 1;
  emulate16bit = 1;
}

uint32_t ZED5OZU_C::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|ZED5OZU_C|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  // Stored before the registers are written, because the speed, traffic and gain paths send
  // camtime again.
  camtime = microseconds;
  isexposureupdate = 1;
  expose(*this, handle, microseconds);
  return 0;
}

uint32_t ZED5OZU_C::SetChipGain(hvxccd_handle* handle, double gain) {
  hvxccd_log(4, "HVXCCD|ZED5OZU_C|SetChipGain|SetChipGain %f", gain);
  // A balance of 0 to 100 becomes a ratio of 0.5 to 1.5, with 50 as neutral.
  return WriteGainRegisters(handle, gain, (50 + camred2green) / 100, (50 + camblue2green) / 100);
}

// Green is the reference for the other two ratios, so the value is only stored and no register
// changes.
uint32_t ZED5OZU_C::SetChipWBGreen(hvxccd_handle*, double green) {
  camgreen = green;
  return 0;
}

uint32_t ZED5OZU_C::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  return zed_window(*this, handle, x, y, xsize, ysize, "ZED5OZU_C");
}

uint32_t ZED5OZU_C::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t n) {
  usbtraffic = n;
  isusbtrafficupdate = 1;
  traffic(*this, handle, n);
  return 0;
}

uint32_t ZED5OZU_C::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|ZED5OZU_C|SetChipSpeed|SetChipSpeed %d", speed);
  isspeedupdate = 1;
  // At 16 bits the command carries only 0 or 1. At other depths the speed stops at 255, where a
  // plain cast would turn 256 into 0.
  const uint8_t byte = cambits == 16 ? (speed != 0 ? 1 : 0) : static_cast<uint8_t>(std::min<uint32_t>(speed, 255));
  usbspeed = speed;
  vendTXD(handle, 0xC8, &byte, 1);
  // The clock has changed, so the same camtime needs a new row count; usbspeed is set above for
  // expose() to use.
  return SetChipExposeTime(handle, camtime);
}

uint32_t ZED5OZU_C::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  return zed_depth(*this, handle, bits, "ZED5OZU_C", true);
}

uint32_t ZED5OZU_C::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  return zed_focus(*this, x, y, "ZED5OZU_C");
}

// ZED5OZU_M (constructed with the family base).

uint32_t ZED5OZU_M::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|ZED5OZU_M|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  camtime = microseconds;
  isexposureupdate = 1;
  expose(*this, handle, microseconds);
  return 0;
}

uint32_t ZED5OZU_M::SetChipGain(hvxccd_handle* handle, double gain) {
  // The clamp keeps the table index below within its 67 entries.
  const double g = std::clamp(gain, 0.0, 66.0);
  // A gain equal to the stored one sends nothing and returns success. The colour models have no
  // such shortcut, as their balance setters rely on sending an unchanged gain again.
  if (g == camgain) return 0;
  hvxccd_log(4, "HVXCCD|ZED5OZU_M|SetChipGain|SetChipGain %f", g);
  isgainupdate = 1;
  camgain = g;
  // The fraction is dropped for the table index, so 36.9 sends the entry for 36, while camgain
  // keeps 36.9.
  return static_cast<uint32_t>(i2cWrite16(handle, 0x35, kMonoGains[static_cast<size_t>(g)]));
}

uint32_t ZED5OZU_M::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  return zed_window(*this, handle, x, y, xsize, ysize, "ZED5OZU_M");
}

uint32_t ZED5OZU_M::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t n) {
  usbtraffic = n;
  isusbtrafficupdate = 1;
  traffic(*this, handle, n);
  return 0;
}

uint32_t ZED5OZU_M::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  isspeedupdate = 1;
  const auto byte = static_cast<uint8_t>(std::min<uint32_t>(speed, 255));
  usbspeed = speed;
  const int r = vendTXD(handle, 0xC8, &byte, 1);
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t ZED5OZU_M::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  // Unlike the colour model, the window is passed on again only in live mode.
  return zed_depth(*this, handle, bits, "ZED5OZU_M", streammode == 1);
}

uint32_t ZED5OZU_M::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  return zed_focus(*this, x, y, "ZED5OZU_M");
}

// DOR5AZE_C.

DOR5AZE_C::DOR5AZE_C() {
  usbep = 0x82;
  cambits = chipoutputbits = 8;
  camx = ccdimagew = kDorWidth;
  camy = ccdimageh = kDorHeight;
  ccdchipw = 6.55;
  ccdchiph = 4.92;
  ccdpixelw = ccdpixelh = 3.2;
  camchannels = 1;
  usbtraffic = usbspeed = 0;
  camtime = 20000;
  camgain = 30;
  camred2green = camblue2green = camgreen = 50;
  debayerformat = 4;
  streammode = 0;
  flagquit = 1;
  updateskipframes = 1;
}

uint32_t DOR5AZE_C::SetChipExposeTime(hvxccd_handle* handle, double microseconds) {
  hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipExposeTime|SetChipExposeTime %f", microseconds);
  camtime = microseconds;
  isexposureupdate = 1;
  // The timer is cleared for every exposure, long ones included; expose() then sets it again if
  // the time is beyond the sensor's rows.
  sendExposureTimer(handle, 0);
  expose(*this, handle, microseconds);
  return 0;
}

uint32_t DOR5AZE_C::SetChipGain(hvxccd_handle* handle, double gain) {
  hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipGain|SetChipGain %f", gain);
  // Here the ratio is the balance over 100, so 100 is neutral and the starting 50 gives 0.5.
  return WriteGainRegisters(handle, gain, camred2green / 100, camblue2green / 100);
}

// Accepted without effect; the value is not even stored.
uint32_t DOR5AZE_C::SetChipWBGreen(hvxccd_handle*, double) { return 0; }

uint32_t DOR5AZE_C::SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                                      uint32_t ysize) {
  hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipResolution|SetChipResolution x=%d y=%d xsize=%d ysize=%d", x, y, xsize,
             ysize);
  // The window goes in steps of 4; the rounded window is the one that must fit.
  const uint64_t xs64 = (uint64_t{xsize} + 3) / 4 * 4, ys64 = (uint64_t{ysize} + 3) / 4 * 4;
  // The 64-bit sizes keep the rounding from wrapping near the top of 32 bits. They are compared
  // with the sensor first, so the casts to 32 bits lose nothing.
  if (xs64 > kDorWidth || ys64 > kDorHeight ||
      !regionWithin(x, y, static_cast<uint32_t>(xs64), static_cast<uint32_t>(ys64), camxbin, camybin, kDorWidth,
                    kDorHeight)) {
    hvxccd_log(4,
               "HVXCCD|DOR5AZEC|SetChipResolution|(x %d + xsize %d) * camxbin %d > DOR5AZE_C_MAX_WIDTH || (y %d + "
               "ysize %d) * camybin %d > DOR5AZE_C_MAX_HEIGHT",
               x, xsize, camxbin, y, ysize, camybin);
    return kFail;
  }
  const auto xs = static_cast<uint32_t>(xs64), ys = static_cast<uint32_t>(ys64);
  // The rounded size is compared and recorded: an xsize of 1001 counts as 1004, so asking for
  // either gives the same window.
  if (sameWindow(x, y, xs, ys)) {
    hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipResolution|the resolution seems like the last time setted");
    return 0;
  }
  if (streammode == 1) {
    // The region is in binned pixels and the sensor does not bin: the window spans the
    // region's sensor pixels, which the frame step then bins down to the region.
    writeRegister16(handle, 0x01, int64_t{y} * camybin + 20);
    writeRegister16(handle, 0x02, int64_t{x} * camxbin + 28);
    writeRegister16(handle, 0x03, int64_t{ys} * camybin - 1);
    writeRegister16(handle, 0x04, int64_t{xs} * camxbin - 1);
    chipoutputsizex = xs * camxbin;
    chipoutputsizey = ys * camybin;
    roixstart = roiystart = 0;
    roixsize = chipoutputsizex;
    roiysize = chipoutputsizey;
  } else {
    // Single frames read the whole sensor and the region is cut out by the roi fields. At 2x2, x =
    // 100 and xsize = 400 give a start of 200 and a size of 800; live mode would program those
    // into the sensor instead.
    writeRegister16(handle, 0x01, 20);
    writeRegister16(handle, 0x02, 28);
    writeRegister16(handle, 0x03, kDorHeight - 1);
    writeRegister16(handle, 0x04, kDorWidth - 1);
    chipoutputsizex = kDorWidth;
    chipoutputsizey = kDorHeight;
    roixstart = x * camxbin;
    roiystart = y * camybin;
    roixsize = xs * camxbin;
    roiysize = ys * camybin;
  }
  writeRegister16(handle, 0x22, 0);
  writeRegister16(handle, 0x23, 0);
  chipoutputx = chipoutputy = 0;
  isresolutionupdate = 1;
  // In sensor pixels, before any binning, and the same in both stream modes.
  camx = xs * camxbin;
  camy = ys * camybin;
  recordWindow(x, y, xs, ys, "DOR5AZEC");
  return 0;
}

uint32_t DOR5AZE_C::SetChipUSBTraffic(hvxccd_handle* handle, uint32_t n) {
  usbtraffic = n;
  traffic(*this, handle, n);
  return 0;
}

uint32_t DOR5AZE_C::SetChipSpeed(hvxccd_handle* handle, uint32_t speed) {
  hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipSpeed|SetChipSpeed %d", speed);
  // Outside live mode speed 0 is sent whatever was asked. usbspeed takes the byte as sent, so
  // expose() reckons with the clock the camera was given.
  const auto byte = static_cast<uint8_t>(streammode == 1 ? std::min<uint32_t>(speed, 255) : 0);
  usbspeed = byte;
  const int r = vendTXD(handle, 0xC8, &byte, 1);
  return static_cast<uint32_t>(r) | SetChipExposeTime(handle, camtime);
}

uint32_t DOR5AZE_C::SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) {
  // The sensor streams 8-bit samples only, and offers no 16-bit depth: single frames come at
  // those 8 bits too, not widened to the 16 bits of a depth never asked for.
  cambits = chipoutputbits = 8;
  emulate16bit = 0;
  if (bits == 8) hvxccd_log(4, "HVXCCD|DOR5AZEC|SetChipBitsMode|8bits mode");
  const uint8_t byte = 0;
  return static_cast<uint32_t>(vendTXD(handle, 0xCD, &byte, 1));
}

uint32_t DOR5AZE_C::SetFocusSetting(hvxccd_handle*, uint32_t x, uint32_t y) {
  hvxccd_log(4, "HVXCCD|DOR5AZEC|SetFocusSetting|SetFocusSetting focusCenterX=%d focusCenterY=%d", x, y);
  // Only y places the strip, and unlike the ZED5OZU models this is done in live mode too.
  focusStrip(y);
  return 0;
}

std::unique_ptr<HVXBASE> new_ZED5OZU_C() { return std::make_unique<ZED5OZU_C>(); }
std::unique_ptr<HVXBASE> new_DOR5AZE_C() { return std::make_unique<DOR5AZE_C>(); }
