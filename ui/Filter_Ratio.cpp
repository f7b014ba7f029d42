/*
 * Scales a base exposure by a filter's ratio in three steps: hold the product within the camera
 * limits, move it to one second if it lies on the wrong side for the exposure mode, then log base,
 * result and ratio. The helpers only format the log line; ms_text divides by units, so the caller
 * must have replaced zero first.
 */
#include "ui/Filter_Ratio.h"

#include <cmath>
#include <cstdio>

namespace {

std::string ms_text(int64_t value, int32_t units) {
  const int64_t ms = value / units;
  return ms < 1 ? std::string(" < 1000 ns") : std::to_string(ms) + " ms";
}

std::string ratio_text(double ratio) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", ratio);
  return text;
}

}  // namespace

Filter_Ratio_Exposure filter_ratio_exposure(int64_t base, double ratio, int64_t minimum, int64_t maximum,
                                            int32_t units, bool long_exposure_mode) {
  if (units <= 0) units = 1;
  Filter_Ratio_Exposure result;
  // Scaled and rounded in floating point and compared before the conversion, so that a product beyond
  // the 64-bit range (or not a number) becomes a camera limit instead of undefined value.
  const double scaled = std::round(static_cast<double>(base) * ratio);
  int64_t value = 0;
  // Written as a negated comparison so that a NaN, which fails every comparison, ends at the
  // minimum. The 2^63 test in the next branch matters when maximum is near the 64-bit limit: it
  // rounds up to 2^63 as a double, and a product equal to that would pass the first test and
  // overflow the conversion.
  if (!(scaled >= static_cast<double>(minimum))) {
    result.log.push_back(
        "[MAIN] Filter wheel exposure ratio would drop the exposure to below the camera minimum, normalising...");
    value = minimum;
  } else if (scaled > static_cast<double>(maximum) || scaled >= 0x1p63) {
    result.log.push_back(
        "[MAIN] Filter wheel exposure ratio would increase the exposure to above the camera minimum, normalising...");
    value = maximum;
  } else {
    value = static_cast<int64_t>(scaled);
  }
  const int64_t one_second = 1000 * static_cast<int64_t>(units);
  // With units 1000, base 2000000 and ratio 0.25 give 500000, or 500 ms, which long exposure mode
  // raises to 1000000.
  if (long_exposure_mode && value / units <= 999) {
    value = one_second;
    result.log.push_back(
        "[MAIN] Filter Wheel: Operating in long exposure mode but ratio would take the exposure below 1000 ms. "
        "Setting to 1000 ms");
  } else if (!long_exposure_mode && value / units > 1000) {
    value = one_second;
    result.log.push_back(
        "[MAIN] Filter Wheel: Operating in short exposure mode but ratio would take the exposure above 1000 ms. "
        "Setting to 1000 ms");
  }
  result.log.push_back("[MAIN] Filter wheel: BASE = " + ms_text(base, units) + " / NEW = " + ms_text(value, units) +
                       " / OFFSET = " + ratio_text(ratio));
  result.exposure = value;
  return result;
}
