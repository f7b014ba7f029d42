#pragma once
// The exposure panel's arithmetic, free of widgets: the ranges offered for a camera's exposure
// limits, the slider bounds of each range, and the reading of a typed exposure. Exposures are
// in the camera's native units (`units` per millisecond) and stay 64-bit throughout.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Exposure_Range_List {
  std::vector<std::string> items;
  int selected = 0;
  int64_t slider_minimum = 0;  // bounds of the selected range
  int64_t slider_maximum = 0;
};

// The range choice for limits [minimum, maximum]: "Native" alone without absolute exposure,
// else "Microseconds" (when the camera goes below 1 ms), the millisecond ranges and, for
// longer maxima, second and minute ranges. "Text Entry Mode" is not part of the list.
Exposure_Range_List exposure_range_list(int64_t minimum, int64_t maximum, int32_t units,
                                        bool absolute);

struct Exposure_Range {
  int64_t minimum = 0;
  int64_t maximum = 0;
  bool long_range = false;  // exposures of a second and more, applied on release
};

// The slider bounds of a range item; none for "Native", "Text Entry Mode" or an unknown text.
std::optional<Exposure_Range> exposure_range_bounds(const std::string& item, int64_t minimum,
                                                    int64_t maximum, int32_t units);

// A typed exposure in milliseconds: "15ms", "70s", "1m30s", "1m" (any case). None when the text
// holds no readable number in that form. Minutes and seconds are combined in 64 bits.
std::optional<int64_t> parse_exposure_text(const std::string& text);

extern const char* const exposure_format_help;

// The text shown when a typed exposure is outside [minimum, maximum] (native units).
std::string exposure_out_of_range_text(int64_t minimum, int64_t maximum, int32_t units);
