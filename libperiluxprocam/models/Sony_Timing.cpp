/*
 * Turns speed levels, exposure times and gains into the numbers the sensor classes write to
 * registers. A caller first looks up a line length by speed, sample width, USB row and, where the
 * sensor has one, readout mode. That length then goes into the sensor's exposure function, which
 * counts the lines in the time and passes the count to shutter_and_frame. A new line length
 * changes the count for the same time, so the exposure has to be computed again after every speed
 * change. The functions keep no state between calls.
 */
#include "libperiluxprocam/models/Sony_Timing.h"

#include <algorithm>
#include <cmath>

namespace zel {
namespace {

// A bool makes the choice. LineLength1280 also uses the type with the binning variant in place of
// the sample width, so there the field names do not mean width.
struct Pair {
  uint32_t narrow, wide;
  uint32_t of(bool w) const { return w ? wide : narrow; }
};

// The lines of `n` in a frame of `frame` lines: a frame too short for them grows to n +
// `margin` lines (`saturated` beyond `longest`) and the exposure starts `margin` lines in;
// no line at all is one line.
Shutter_Frame shutter_and_frame(uint32_t n, uint32_t frame, uint32_t margin, uint32_t longest,
                                uint32_t saturated) {
  // Exposed lines are frame - shutter, so a shutter at frame - 1 still exposes one line. The frame
  // must be at least 1 or the subtraction wraps.
  if (n == 0) return {0, frame - 1, frame};
  if (frame > margin && n < frame - margin) return {n, frame - n, frame};
  // 1367 lines with margin 8 give a frame of 1375. `longest` keeps n + margin within 32 bits:
  // 0xFFFFFFF6 + 8 is 0xFFFFFFFE.
  return {n, margin, n > longest ? saturated : n + margin};
}

// (us x clock + line / 2) / line in 64 bits; 0 without a line or beyond 32 bits.
uint32_t rounded_lines(uint64_t ticks, uint32_t line) {
  if (line == 0) return 0;
  const uint64_t n = (ticks + line / 2) / line;
  return n > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(n);
}

// us x mhz / line, truncated; 0 without a line.
uint32_t truncated_lines(uint32_t us, double mhz, uint32_t line) {
  if (line == 0) return 0;
  const double n = std::floor(us * mhz / line);
  // The limit is tested before the cast, because converting a double beyond the range of uint32_t
  // is undefined.
  return n >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

}  // namespace

// ---------------------------------------------------------------- line lengths

uint32_t LineLength3040(uint16_t speed, uint8_t mode, bool wide, bool usb2) {
  // Rows are indexed by speed, so the check for speeds above 2 has to come before the lookups.
  // Speed 1 on USB 3 at full frame with wide samples gives 735.
  static constexpr Pair kUsb3Full[3] = {{490, 980}, {370, 735}, {214, 428}};
  static constexpr uint32_t kUsb3Binned[3] = {420, 280, 210};
  static constexpr Pair kUsb2Full[3] = {{5012, 10024}, {3500, 7000}, {2506, 5012}};
  static constexpr Pair kUsb2Binned[3] = {{1176, 2352}, {770, 1540}, {588, 1176}};
  if (speed > 2) return usb2 && wide ? 7500 : 3750;
  if (!usb2) return mode == 0 ? kUsb3Full[speed].of(wide) : kUsb3Binned[speed];
  return (mode == 0 ? kUsb2Full : kUsb2Binned)[speed].of(wide);
}

uint32_t LineLength1280(uint16_t speed, uint8_t mode, bool variant, bool wide, bool usb2) {
  static constexpr Pair kUsb3Full[3] = {{360, 860}, {240, 560}, {180, 430}};
  static constexpr Pair kUsb3Binned[3] = {{800, 400}, {540, 270}, {400, 200}};  // variant 0, 1
  static constexpr Pair kUsb2Full[3] = {{1960, 3920}, {1200, 2400}, {980, 1960}};
  static constexpr Pair kUsb2Binned[3] = {{1000, 2000}, {650, 1300}, {500, 1000}};
  if (speed > 2) return 220;
  // `variant` counts only here, in binned USB 3 readout, where the sample width does not: speed 1
  // with the variant set gives 270.
  if (!usb2) return mode == 0 ? kUsb3Full[speed].of(wide) : kUsb3Binned[speed].of(variant);
  return (mode == 0 ? kUsb2Full : kUsb2Binned)[speed].of(wide);
}

uint32_t LineLength1080(uint16_t speed, bool wide, bool usb2) {
  static constexpr Pair kLine[3] = {{520, 1080}, {360, 730}, {260, 540}};
  // A speed above 2 gets 1080, the wide line of speed 0, for either width. The longest USB 2 line
  // is 1080 x 8 = 8640, so the 16-bit mask changes none of them.
  const uint32_t line = speed > 2 ? 1080 : kLine[speed].of(wide);
  // The USB 2 rows run at an eighth of the pixel rate.
  return usb2 ? (line * 8) & 0xFFFF : line;
}

uint32_t LineLength720(uint16_t speed, bool wide, bool usb2) {
  static constexpr Pair kUsb3[3] = {{936, 1536}, {468, 768}, {234, 384}};
  static constexpr Pair kUsb2[3] = {{2944, 5888}, {1936, 3872}, {1472, 2944}};
  // Above the table the line is that of speed 2 on USB 3 with narrow samples, whatever the bus and
  // width.
  if (speed > 2) return 234;
  return (usb2 ? kUsb2 : kUsb3)[speed].of(wide);
}

uint32_t LineLength1600(uint16_t speed, bool wide, bool usb2) {
  static constexpr uint32_t kUsb3[3] = {360, 240, 180};
  static constexpr Pair kUsb2[3] = {{1800, 3600}, {1200, 2400}, {900, 1800}};
  if (speed > 2) return usb2 && wide ? 4000 : 2000;
  return usb2 ? kUsb2[speed].of(wide) : kUsb3[speed];
}

uint32_t LineLength4640(uint16_t speed, uint8_t mode, bool wide, bool usb2) {
  // By row, mode (0 full frame, 1 and 2 binned) and speed 0 to 3.
  static constexpr Pair kUsb3[3][4] = {{{1980, 3960}, {1320, 2640}, {900, 1980}, {660, 1320}},
                                       {{1800, 1800}, {1200, 1200}, {900, 900}, {600, 720}},
                                       {{1800, 1800}, {1200, 1200}, {960, 960}, {600, 600}}};
  static constexpr Pair kUsb2[3][4] = {
      {{11880, 19800}, {10560, 18480}, {9240, 17160}, {7920, 15840}},
      {{10800, 21600}, {7200, 14400}, {5400, 10800}, {3600, 7200}},
      {{5400, 10800}, {3600, 7200}, {2700, 5400}, {1800, 3600}}};
  const uint8_t m = std::min<uint8_t>(mode, 2);
  // The longer fallback needs USB 2, wide samples and a binned mode together; the full frame stays
  // at 6440.
  if (speed > 3) return usb2 && wide && m != 0 ? 12880 : 6440;
  return (usb2 ? kUsb2 : kUsb3)[m][speed].of(wide);
}

// These equal the USB 3 entries of LineLength4640 at speed 3, for each mode and width.
uint32_t ShortLine4640(uint8_t mode, bool wide) {
  if (mode == 0) return wide ? 1320 : 660;
  if (mode == 1) return wide ? 720 : 600;
  return 600;
}

// ---------------------------------------------------------------- exposures

Shutter_Frame Exposure27(uint32_t us, uint32_t line, uint32_t frame) {
  // The widening comes before the multiplication, since us x 27 passes 32 bits at about 159 s.
  const uint32_t n = rounded_lines(uint64_t{us} * 27, line);
  return shutter_and_frame(n, frame, 8, 0xFFFFFFF6u, 0xFFFFFFFFu);
}

Shutter_Frame Exposure1080(uint32_t us, uint32_t line, uint32_t height) {
  // No line at all is one line: the shutter one line before the frame's end either way.
  return shutter_and_frame(truncated_lines(us, 36.923, line), height + 40, 8, 0xFFFFFFF6u,
                           0xFFFFFFFFu);
}

Shutter_Frame Exposure720(uint32_t us, uint32_t line, uint32_t height) {
  uint32_t n = rounded_lines(uint64_t{us} * 72, line);
  if (n == 0) n = 1;
  return shutter_and_frame(n, height + 46, 15, 0xFFFFFFEFu, 0xFFFFFFFFu);
}

Shutter_Frame Exposure1600(uint32_t us, uint32_t line, uint32_t height) {
  const uint64_t ticks = us > 5 ? (uint64_t{us} - 5) * 20 : 0;
  uint32_t n = rounded_lines(ticks, line);
  if (n == 0) n = 1;
  return shutter_and_frame(n, height + 76, 12, 0xFFFFFFF2u, 0xFFFFFFF3u);
}

uint32_t ExposureTicks1600(uint32_t us) {
  // 100 ticks are 5 us at 20 MHz, the same offset Exposure1600 takes off. Signed 64-bit arithmetic
  // lets short times go negative before the clamp: 3 us give -40, returned as 0.
  const int64_t ticks = int64_t{us} * 20 - 100;
  return static_cast<uint32_t>(std::clamp<int64_t>(ticks, 0, 0xFFFFFFFF));
}

uint32_t Frame4640(uint8_t mode, bool wide, uint32_t height, bool revised) {
  if (mode == 1) return 2051;
  if (mode >= 2) return 1540;
  // Only a narrow full frame follows the window: height 3000 gives 3101 lines, or 3303 for the
  // revised pair.
  return wide ? 3710 : height + (revised ? 303 : 101);
}

Shutter_Frame Exposure4640(uint32_t us, uint32_t line, uint32_t frame, bool revised) {
  const uint32_t n =
      revised ? rounded_lines(uint64_t{us} * 54, line) : truncated_lines(us, 53.539, line);
  Shutter_Frame e = shutter_and_frame(n, frame, 10, 0xFFFFFFF4u, 0xFFFFFFFFu);
  // A frame of up to 8192 lines loses nothing here, its latest shutter being 8191. `lines` and
  // `frame` stay unmasked.
  e.shutter &= 0x1FFF;
  return e;
}

// ---------------------------------------------------------------- gains

uint16_t GainCode3040(uint16_t percent) {
  // 100 percent is 3.046 - 3 dB, which truncates to code 0; 200 percent gives 60. `percent` must
  // be above zero, as log10(0) is minus infinity.
  const double db = 20.0 * std::log10(percent * 1.42 / 100.0) - 3.0;
  return static_cast<uint16_t>(static_cast<int>(std::trunc(db * 10.0)));
}

uint16_t GainCodeTenthDb(uint16_t percent) {
  // 200 percent is 60.2 steps, cut to 60. The step through int wraps a negative code into 16 bits;
  // a direct cast from a negative double would be undefined.
  return static_cast<uint16_t>(static_cast<int>(std::trunc(std::log10(percent / 100.0) * 200.0)));
}

uint16_t GainCodeThreeTenthDb(uint16_t percent) {
  const double steps = std::log10(percent / 100.0) * 20.0 * 10.0 / 3.0;
  return static_cast<uint16_t>(static_cast<int>(std::trunc(steps)));
}

uint16_t GainCode4640(uint16_t percent, bool full_wide, bool revised) {
  double db = 20.0 * std::log10(percent / 100.0);
  // At 100 percent the full wide readout gives 3 / 0.09375 + 256 = 288 for the first pair and 256
  // for the revised one. The other readouts give 256 - 96 = 160, exactly the lower limit. The
  // upper limit of 576 lies 30 dB above 256.
  db += full_wide ? (revised ? 0.0 : 3.0) : -9.0;
  const int code = static_cast<int>(std::trunc(db / 0.09375 + 256.0));
  return static_cast<uint16_t>(std::clamp(code, 160, 576));
}

int16_t Temperature720(uint8_t high, uint8_t low) {
  // Bytes 2 and 218 make 730, which is 24.392 degrees and returns 243.
  const double celsius = 246.312 - (high * 256 + low) * 0.304;
  return static_cast<int16_t>(static_cast<int32_t>(std::trunc(celsius * 10.0)));
}

// ---------------------------------------------------------------- packets, dropped lines

Packet_Layout PacketLayout(uint32_t bytes) {
  const uint32_t whole = bytes / 512, rest = bytes % 512;
  // The low byte holds the whole packets and the high byte the remainder in units of 8 bytes: 1304
  // bytes are 2 packets and 280 bytes, so the word is 0x2302 and 3 packets are taken. The packet
  // count must stay below 256 to keep out of the high byte. A remainder under 8 bytes enters
  // neither field.
  return {static_cast<uint16_t>((rest / 8) << 8 | whole), whole + (rest >= 8 ? 1 : 0)};
}

uint32_t LinesToDrop4640(uint8_t mode, bool wide, uint32_t count, bool revised) {
  if (mode > 2) return 0;
  static constexpr uint32_t kFirst[2][3] = {{18, 18, 16}, {20, 18, 16}};
  static constexpr uint32_t kRevised[2][3] = {{15, 17, 15}, {17, 17, 15}};
  const uint32_t n = (revised ? kRevised : kFirst)[wide ? 1 : 0][mode];
  // Counts at or above the camera's threshold leave the frame as it is; so does one at or
  // above n, which would move the image backwards.
  const uint32_t threshold = revised ? 13 : 18;
  // The second test matters for mode 2 of the first pair, where n is 16 and the threshold 18:
  // counts 16 and 17 would otherwise wrap the subtraction. A wide full frame of the first pair
  // with count 5 drops 15 lines.
  return count < threshold && count < n ? n - count : 0;
}

}  // namespace zel
