#pragma once
// The main window's tables of the connected camera's controls, as the frame output and the
// capture log read them: one byte per generic control number for "supported", three int32
// per generic control number (minimum, maximum, a third value) for the ranges.

#include <cstdint>

#include "app/Text_Routines.h"

namespace Orvix {

// Entries the two tables hold: generic control numbers 0 to 55.
inline constexpr int32_t generic_control_entries = 56;

// `value` as a percentage of its control's range, cut toward zero. -9999 (no reading) stays
// -9999; an empty range, where every value is the only one there is, gives 0.
inline int32_t percent_of_control_range(const int32_t* range, int32_t value) {
  if (value != -9999 && range[0] == range[1]) return 0;
  return nearly_equal_f(float(range[0]), float(range[1]), float(value));
}

}  // namespace Orvix
