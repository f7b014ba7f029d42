// Sensor timing tables of models 1 to 7.

#include "libperiluxprocam/CCmos_Timing.h"

#include <algorithm>

namespace zel {
namespace {

// Picks the sensor's clock dividers and line length for a capture mode, and works out how long
// 65535 lines last at them. ChooseTiming handles long exposures first, then limits the speed,
// sorts the window width into one of five bands and reads the model group's table.
// LongestExposureUs takes such a timing and turns it into microseconds. Nothing is stored between
// calls.
constexpr uint32_t kLongLine = 0xFFFE;

// Band of the window width: <= 1024, 1100, 1150, 1200, above.
int width_band(uint32_t width) {
  if (width <= 1024) return 0;
  if (width <= 1100) return 1;
  if (width <= 1150) return 2;
  if (width <= 1200) return 3;
  return 4;
}

// Full-resolution line lengths of models 01, 02, 04 and 05 (and 03 without wide samples).
constexpr uint32_t kFull8[5][5] = {{1830, 2000, 2100, 2200, 2300},
                                   {1630, 1800, 1900, 2000, 2100},
                                   {1430, 1600, 1700, 1800, 1900},
                                   {2230, 2400, 2500, 2550, 2600},
                                   {1830, 2000, 2100, 2150, 2200}};
// Rows 3 and 4 equal those of kFull8; there only the pixel divider of 16 sets wide samples apart.
constexpr uint32_t kFullWide[5][5] = {{2230, 2400, 2500, 2600, 2700},
                                      {2030, 2200, 2300, 2400, 2500},
                                      {1830, 2000, 2100, 2200, 2300},
                                      {2230, 2400, 2500, 2550, 2600},
                                      {1830, 2000, 2100, 2150, 2200}};
// Full-resolution line lengths of models 06 and 07 (speed 4 depends on the sample width).
constexpr uint32_t kFull0607[4][5] = {{2000, 2050, 2100, 2150, 2200},
                                      {1800, 1850, 1900, 1950, 2000},
                                      {1600, 1650, 1700, 1750, 1800},
                                      {1400, 1450, 1500, 1550, 1600}};

}  // namespace

Cmos_Timing ChooseTiming(Timing_Variant variant, uint16_t speed, bool wide, bool full,
                         uint32_t window, bool long_mode) {
  // Long mode ignores model, speed and window. Its clock is 24 x 32 / (2 x 6 x 12) = 5.33 MHz,
  // which stretches 65535 lines to about 805 seconds.
  if (long_mode) return Cmos_Timing{32, 6, 12, kLongLine};
  // Speeds above 4 count as 4, which keeps the index inside the five-entry tables.
  speed = std::min<uint16_t>(speed, 4);
  const int band = width_band(window);
  switch (variant) {
    case Timing_Variant::Models_01_02_04_05: {
      Cmos_Timing t{40, 2, 0, 0};
      if (full) {
        t.pixel_divider = wide ? 16 : (speed <= 2 ? 8 : 6);
        t.line = (wide ? kFullWide : kFull8)[speed][band];
      } else {
        static constexpr uint32_t kWide[5] = {2700, 2600, 2500, 2400, 2300};
        // The length rises from 2300 to 2400 at speed 3, yet the line gets shorter in time: the
        // divider drops from 8 to 5, so 2300 clocks at 30 MHz (76.7 us) become 2400 at 48 MHz (50
        // us).
        static constexpr uint32_t kNarrow[5] = {2500, 2400, 2300, 2400, 2300};
        t.pixel_divider = wide ? 16 : (speed <= 2 ? 8 : 5);
        t.line = (wide ? kWide : kNarrow)[speed];
      }
      return t;
    }
    case Timing_Variant::Model_03: {
      Cmos_Timing t{40, 2, 0, 0};
      static constexpr uint32_t kOther[5] = {2500, 2400, 2300, 2400, 2300};
      if (full) {
        t.pixel_divider = speed <= 2 ? 8 : 6;
        t.line = kFull8[speed][band];
      } else {
        t.pixel_divider = speed <= 2 ? 8 : 5;
        t.line = kOther[speed];
      }
      return t;
    }
    case Timing_Variant::Models_06_07: {
      Cmos_Timing t{42, 2, wide ? 12u : 6u, 0};
      static constexpr uint32_t kOther[5] = {2200, 2000, 1800, 1600, 1450};
      if (!full)
        t.line = kOther[speed];
      else if (speed == 4)
        t.line = wide ? 1500 : 1450;
      else
        t.line = kFull0607[speed][band];
      return t;
    }
  }
  // Reached only by a variant value outside the three enumerators, since each case returns.
  return Cmos_Timing{40, 2, 8, 2500};
}

uint64_t LongestExposureUs(const Cmos_Timing& t) {
  // 65535 lines of `line` pixel clocks at 24 x P / (2 x S x V) MHz; the product needs 64 bits.
  const uint64_t p = t.multiplier;
  // Adding 12 x P, half the divisor, rounds to the nearest. With {40, 2, 8, 2500} the product is
  // 5242800000, already past 32 bits, and the result 5461250 us. The multiplier must not be zero.
  return (65535ull * 2 * t.system_divider * t.pixel_divider * t.line + 12 * p) / (24 * p);
}

}  // namespace zel
