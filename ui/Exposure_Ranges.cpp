/*
 * Turns a camera's exposure limits into range choices and slider bounds, and reads typed
 * exposures. exposure_range_list offers the items and exposure_range_bounds finds an item's bounds
 * by its exact text, so a label changed in one must be changed in the other. Limits and bounds are
 * in native units, thresholds and parsed values in milliseconds.
 */
#include "ui/Exposure_Ranges.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/Text_Routines.h"

namespace {

constexpr int64_t minute = 60000;

// What the standard string-to-int conversion reads at the start of `text`: leading blanks
// and a sign allowed, stops at the first non-digit; none without digits or beyond 32 bits.
std::optional<int64_t> leading_int(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  // Where long has 64 bits, strtol takes numbers beyond int without an error, hence the explicit
  // limits. end equals start when no digits were found.
  if (end == start || errno == ERANGE || value > INT_MAX || value < INT_MIN) return std::nullopt;
  return value;
}

}  // namespace

const char* const exposure_format_help =
    "Exposure values must be entered in the correct format; arbitrary values can be entered. The "
    "following samples show the correct format.\n\n>>> 15 millisecond exposure: Type: 15ms\n>>> 70 "
    "second exposure: Type: 70s\n>>> 1 minute and 30 seconds: Type: 1m30s\n\nEnter an exposure "
    "using the examples detailed above.";

Exposure_Range_List exposure_range_list(int64_t minimum, int64_t maximum, int32_t units,
                                        bool absolute) {
  Exposure_Range_List list;
  // Keeps the division by units below from dividing by zero.
  if (units <= 0) units = 1;
  if (!absolute) {
    list.items = {"Native"};
    list.slider_minimum = minimum;
    list.slider_maximum = maximum;
    return list;
  }
  const int64_t max_ms = maximum / units;
  // One millisecond equals `units`, so a smaller minimum means the camera goes below it: with
  // units 1000 and minimum 32 the item is offered, and the default slider still starts at 1000.
  const bool microseconds = units > minimum;
  if (microseconds) list.items.push_back("Microseconds");
  list.slider_minimum = microseconds ? units : minimum;
  if (max_ms <= 999) {
    list.items.push_back("Milliseconds");
    list.selected = static_cast<int>(list.items.size()) - 1;
    list.slider_maximum = maximum;
    return list;
  }
  for (const char* item : {"Range: 1 to 100 ms", "Range: 1 to 500 ms", "Range: 1 to 1000 ms"})
    list.items.push_back(item);
  // Selects the 1 to 1000 ms item, index 3 when "Microseconds" leads the list and 2 otherwise. The
  // slider bounds set here belong to that item, and the items added later do not move the
  // selection.
  list.selected = static_cast<int>(list.items.size()) - 1;
  list.slider_maximum = 1000LL * units;
  // At exactly one second, a range starting at 1 s would have no width.
  if (max_ms == 1000) return list;
  // Below three minutes a single item covers everything above one second.
  if (max_ms < 180000) {
    list.items.push_back("Range: 1s to Max");
    return list;
  }
  for (const char* item : {"Range: 1 to 30 sec", "Range: 30 to 60 sec", "Range: 1 to 2 Minutes",
                           "Range: 2 to 5 Minutes"})
    list.items.push_back(item);
  const struct {
    int64_t above;
    const char* item;
  } longer[] = {{5 * minute, "Range: 5 to 10 Minutes"},   {10 * minute, "Range: 10 to 20 Minutes"},
                {20 * minute, "Range: 20 to 30 Minutes"}, {30 * minute, "Range: 30 to 40 Minutes"},
                {40 * minute, "Range: 40 to 50 Minutes"}, {50 * minute, "Range: 50 to 60 Minutes"}};
  // An item appears once the maximum passes its lower end: 12 minutes is 720000 ms, which adds 5
  // to 10 and 10 to 20 but not 20 to 30.
  for (const auto& l : longer)
    if (max_ms > l.above) list.items.push_back(l.item);
  if (max_ms > 120 * minute) list.items.push_back("Range: 60 to 120 Minutes");
  if (max_ms > 60 * minute) list.items.push_back("Greater than 120 Minutes");
  return list;
}

std::optional<Exposure_Range> exposure_range_bounds(const std::string& item, int64_t minimum,
                                                    int64_t maximum, int32_t units) {
  if (units <= 0) units = 1;
  const int64_t u = units;
  // An item is offered when the camera reaches only part of its range, so the upper end is cut to
  // the maximum. With a three-minute camera, "Range: 2 to 5 Minutes" runs from 120000 to 180000
  // ms, times units.
  const auto clamp = [&](int64_t ms) { return std::min(maximum, ms * u); };
  if (item == "Microseconds") return Exposure_Range{minimum, u, false};
  if (item == "Milliseconds") return Exposure_Range{u, maximum, false};
  if (item == "Range: 1 to 100 ms") return Exposure_Range{u, 100 * u, false};
  if (item == "Range: 1 to 500 ms") return Exposure_Range{u, 500 * u, false};
  if (item == "Range: 1 to 1000 ms") return Exposure_Range{u, 1000 * u, false};
  if (item == "Range: 1s to Max") return Exposure_Range{1000 * u, maximum, false};
  const struct {
    const char* item;
    int64_t from_ms, to_ms;
  } long_ranges[] = {{"Range: 1 to 30 sec", 1000, 30000},
                     {"Range: 30 to 60 sec", 30000, 60000},
                     {"Range: 1 to 2 Minutes", minute, 2 * minute},
                     {"Range: 2 to 5 Minutes", 2 * minute, 5 * minute},
                     {"Range: 5 to 10 Minutes", 5 * minute, 10 * minute},
                     {"Range: 10 to 20 Minutes", 10 * minute, 20 * minute},
                     {"Range: 20 to 30 Minutes", 20 * minute, 30 * minute},
                     {"Range: 30 to 40 Minutes", 30 * minute, 40 * minute},
                     {"Range: 40 to 50 Minutes", 40 * minute, 50 * minute},
                     {"Range: 50 to 60 Minutes", 50 * minute, 60 * minute},
                     {"Range: 60 to 120 Minutes", 60 * minute, 120 * minute}};
  for (const auto& r : long_ranges)
    if (item == r.item) return Exposure_Range{r.from_ms * u, clamp(r.to_ms), true};
  if (item == "Greater than 120 Minutes") return Exposure_Range{60 * minute * u, maximum, true};
  return std::nullopt;
}

std::optional<int64_t> parse_exposure_text(const std::string& typed) {
  std::string text = typed;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // "ms" has to be tested before "m", or "15ms" would be read as 15 minutes.
  if (const size_t at = text.find("ms"); at != std::string::npos) return leading_int(text.substr(0, at));
  if (const size_t at = text.find('m'); at != std::string::npos) {
    const std::optional<int64_t> minutes = leading_int(text.substr(0, at));
    if (!minutes) return std::nullopt;
    int64_t seconds = 0;
    // Digits after the "m" count only if an "s" is present: "1m" and "1m30" both give 60000.
    if (text.find('s') != std::string::npos) {
      const std::optional<int64_t> s = leading_int(text.substr(at + 1));
      if (!s) return std::nullopt;
      seconds = *s;
    }
    // "1m30s" gives (1 * 60 + 30) * 1000 = 90000. Both numbers fit in 32 bits, so the 64-bit
    // result cannot overflow.
    return (*minutes * 60 + seconds) * 1000;
  }
  if (const size_t at = text.find('s'); at != std::string::npos) {
    const std::optional<int64_t> s = leading_int(text.substr(0, at));
    if (!s) return std::nullopt;
    return *s * 1000;
  }
  // A bare number such as "15" has no unit and is refused.
  return std::nullopt;
}

std::string exposure_out_of_range_text(int64_t minimum, int64_t maximum, int32_t units) {
  if (units <= 0) units = 1;
  const int64_t max_ms = maximum / units;
  const int64_t min_ms = minimum / units;
  const std::string max_text = max_ms > 1000 ? duration_text(max_ms, true) : std::to_string(max_ms) + " ms";
  // A minimum below one millisecond divides to 0, so its native value is shown instead: 32 with
  // units 1000 reads "32 us".
  const std::string min_text = min_ms != 0 ? std::to_string(min_ms) + " ms" : std::to_string(minimum) + " us";
  return "The exposure value entered is outside the range supported by the connected camera.\n\n"
         "Minimum Exposure: " +
         min_text + "\nMaximum Exposure: " + max_text +
         "\n\nPlease enter a valid exposure within the range specified above.";
}
