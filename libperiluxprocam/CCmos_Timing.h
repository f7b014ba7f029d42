#pragma once
// The clock dividers and line lengths of the 1280 x 960 sensor of models 1 to 7: by speed
// level, resolution, window width and sample width, and the slow clock of long exposures.

#include <cstdint>

namespace zel {

// Which table a model reads.
enum class Timing_Variant { Models_01_02_04_05, Model_03, Models_06_07 };

struct Cmos_Timing {
  uint32_t multiplier, system_divider, pixel_divider;
  uint32_t line;  // pixel clocks per line
};

// `full`: the unbinned resolution; `window_width` in output pixels; `wide`: 12-bit output
// (model 03 has none).
Cmos_Timing ChooseTiming(Timing_Variant variant, uint16_t speed, bool wide, bool full,
                         uint32_t window_width, bool long_mode);

// Microseconds of 65535 lines at this timing, to the nearest (from a 24 MHz reference).
uint64_t LongestExposureUs(const Cmos_Timing& timing);

}  // namespace zel
