// The exposure panel's arithmetic: the ranges offered for a camera's limits, the bounds of
// each range and the reading of typed exposures, for cameras counting in microseconds (1000
// a millisecond), in 100-microsecond steps (10) and in milliseconds (1).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Text_Routines.h"
#include "ui/Exposure_Ranges.h"

namespace {

using Lines = std::vector<std::string>;
// Milliseconds in a minute, in 64 bits because the products need them: 90 minutes at 1000 units a
// millisecond is 5,400,000,000.
constexpr int64_t minute = 60000;

TEST(Exposure_Ranges, TheListFollowsTheMaximum) {
  const Lines ms3 = {"Range: 1 to 100 ms", "Range: 1 to 500 ms", "Range: 1 to 1000 ms"};
  // Takes `base` by value, so `ms3` and `four` stay unchanged and can be reused in several rows.
  auto with = [](Lines base, const Lines& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const Lines four = {"Range: 1 to 30 sec", "Range: 30 to 60 sec", "Range: 1 to 2 Minutes",
                      "Range: 2 to 5 Minutes"};
  struct Case {
    int32_t units;
    // Counted in the camera's own units, unlike `max_ms`, which the call below multiplies by
    // `units`. The row {1000, 10, 999} thus means 10 us up to 999,000 us.
    int64_t min_ms_native;  // native minimum
    int64_t max_ms;
    Lines items;
  };
  // The rows sit on both sides of the limits: 999 and 1000 ms, where the ranges replace the plain
  // "Milliseconds", and 179999 and 180000 ms, where "1s to Max" gives way to the longer ranges.
  const std::vector<Case> cases = {
      {1000, 1000, 999, {"Milliseconds"}},
      {1000, 10, 999, {"Microseconds", "Milliseconds"}},
      {10, 1, 1000, with({"Microseconds"}, ms3)},
      {1, 1, 1000, ms3},
      {1000, 1000, 179999, with(ms3, {"Range: 1s to Max"})},
      {1000, 1000, 180000, with(ms3, four)},
      {1, 1, 90 * minute,
       with(with(ms3, four), {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                              "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes",
                              "Greater than 120 Minutes"})},
      {10, 10, 121 * minute,
       with(with(ms3, four), {"Range: 5 to 10 Minutes", "Range: 10 to 20 Minutes", "Range: 20 to 30 Minutes",
                              "Range: 30 to 40 Minutes", "Range: 40 to 50 Minutes", "Range: 50 to 60 Minutes",
                              "Range: 60 to 120 Minutes", "Greater than 120 Minutes"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + " " + std::to_string(c.max_ms));
    const Exposure_Range_List list = exposure_range_list(c.min_ms_native, c.max_ms * c.units, c.units, true);
    EXPECT_EQ(list.items, c.items);
    ASSERT_GE(list.selected, 0);
    const std::string selected = list.items[static_cast<size_t>(list.selected)];
    EXPECT_EQ(selected, c.max_ms <= 999 ? "Milliseconds" : "Range: 1 to 1000 ms");
    // `units` is also one millisecond in native counts, so a smaller minimum means the camera goes
    // below 1 ms. The slider then starts at 1 ms: with 10 units and a minimum of 1 it starts at
    // 10.
    const bool micro = c.units > c.min_ms_native;
    EXPECT_EQ(list.slider_minimum, micro ? c.units : c.min_ms_native);
    EXPECT_EQ(list.slider_maximum, c.max_ms <= 999 ? c.max_ms * c.units : 1000LL * c.units);
  }
  // With the last argument false there is a single "Native" entry, and the limits reach the slider
  // unconverted.
  const Exposure_Range_List native = exposure_range_list(5, 900, 10, false);
  EXPECT_EQ(native.items, Lines{"Native"});
  EXPECT_EQ(native.slider_minimum, 5);
  EXPECT_EQ(native.slider_maximum, 900);
}

TEST(Exposure_Ranges, EachRangeHasItsBounds) {
  for (int32_t u : {1000, 10, 1}) {
    SCOPED_TRACE(u);
    // 90 minutes lies inside the 60 to 120 minute range, so that row shows its upper bound being
    // cut to the camera's maximum.
    const int64_t minimum = 3, maximum = 90 * minute * u;
    struct Case {
      const char* item;
      int64_t lo, hi;
      bool long_range;
    };
    const std::vector<Case> cases = {
        {"Microseconds", minimum, u, false},
        {"Milliseconds", u, maximum, false},
        {"Range: 1 to 100 ms", u, 100LL * u, false},
        {"Range: 1 to 500 ms", u, 500LL * u, false},
        {"Range: 1 to 1000 ms", u, 1000LL * u, false},
        {"Range: 1s to Max", 1000LL * u, maximum, false},
        {"Range: 1 to 30 sec", 1000LL * u, 30000LL * u, true},
        {"Range: 2 to 5 Minutes", 2 * minute * u, 5 * minute * u, true},
        {"Range: 50 to 60 Minutes", 50 * minute * u, 60 * minute * u, true},
        {"Range: 60 to 120 Minutes", 60 * minute * u, maximum, true},  // held to the maximum
        {"Greater than 120 Minutes", 60 * minute * u, maximum, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.item);
      const std::optional<Exposure_Range> r = exposure_range_bounds(c.item, minimum, maximum, u);
      // Fatal, because reading the bounds through an empty optional is undefined.
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->minimum, c.lo);
      EXPECT_EQ(r->maximum, c.hi);
      EXPECT_EQ(r->long_range, c.long_range);
    }
    // These two entries are not time ranges, so they give an empty result instead of bounds.
    EXPECT_FALSE(exposure_range_bounds("Native", minimum, maximum, u));
    EXPECT_FALSE(exposure_range_bounds("Text Entry Mode", minimum, maximum, u));
  }
}

TEST(Exposure_Ranges, TypedExposuresAreReadIn64Bits) {
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  };
  // A number counts only with its unit: "1m30" drops the bare 30 and gives 60000, while "12" gives
  // nothing. "0ms" is a valid 0, distinct from an unreadable text, and capital letters are
  // accepted.
  const std::vector<Case> cases = {
      {"1m30s", 90000},  {"1m", 60000},      {"1m30", 60000}, {"15MS", 15},   {"70s", 70000},
      {"0ms", 0},        {"ms", std::nullopt}, {"abc", std::nullopt},        {"12", std::nullopt},
      {" 5s", 5000},     {"m30s", std::nullopt},
      // 2147483647 minutes is far beyond 32 bits in milliseconds: it stays a huge value.
      {"2147483647m59s", (2147483647LL * 60 + 59) * 1000},
      {"99999999999ms", std::nullopt},  // beyond the 32-bit number a field may hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_exposure_text(c.text), c.ms);
  }
}

TEST(Exposure_Ranges, TheRangeTextNamesTheLimits) {
  // A minimum below one millisecond is named in microseconds: 10 counts at 1000 a millisecond are
  // 10 us. The maximum of 2,000,000 counts becomes 2000 ms before it is put into words.
  EXPECT_EQ(exposure_out_of_range_text(10, 2000 * 1000, 1000),
            "The exposure value entered is outside the range supported by the connected camera.\n\n"
            "Minimum Exposure: 10 us\nMaximum Exposure: " + duration_text(2000, true) +
                "\n\nPlease enter a valid exposure within the range specified above.");
  // At 10 counts a millisecond, 20 is 2 ms and 9000 is 900 ms, so both limits are named in
  // milliseconds.
  const std::string text = exposure_out_of_range_text(20, 900 * 10, 10);
  EXPECT_NE(text.find("Minimum Exposure: 2 ms\nMaximum Exposure: 900 ms\n"), std::string::npos);
}

}  // namespace
