// The second temperature conversion: linear interpolation in a table of 73 points whose inputs
// fall (as a thermistor's resistance does) or rise, at the ends, on and between points and
// beyond the table; the offsets above 16.94 and below -12.94 degrees; and the constant
// table, whose values are unknown, converting nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "sdk/ktr/Ktr_Thermistor_Table.h"

namespace {

using Ktr::Temperature_Point;

// 73 points, -40 to 104 degrees in steps of 2, inputs falling unevenly: 1000 / (i + 1).
std::vector<Temperature_Point> falling_table() {
  std::vector<Temperature_Point> table;
  for (int i = 0; i < 73; ++i) table.push_back({1000.0 / (i + 1), -40.0 + 2 * i});
  return table;
}

double input_of(int point) { return 1000.0 / (point + 1); }

TEST(Ktr_Second_Temperature_Conversion, InterpolatesBetweenTheEnclosingPoints) {
  const std::vector<Temperature_Point> falling = falling_table();
  const std::vector<Temperature_Point> rising = {{0, 0}, {10, 100}, {20, 150}};
  struct Case {
    const char* what;
    const std::vector<Temperature_Point>* table;
    double input;
    std::optional<double> temperature;
  };
  const Case cases[] = {
      {"the first point", &falling, input_of(0), -40.0},
      {"the last point", &falling, input_of(72), 104.0},
      {"a point inside", &falling, input_of(10), -20.0},
      {"half way after the first", &falling, (input_of(0) + input_of(1)) / 2, -39.0},
      {"a quarter on", &falling, input_of(20) + 0.25 * (input_of(21) - input_of(20)), 0.5},
      {"half way before the last", &falling, (input_of(71) + input_of(72)) / 2, 103.0},
      {"beyond the first", &falling, input_of(0) + 0.5, std::nullopt},
      {"beyond the last", &falling, input_of(72) - 0.01, std::nullopt},
      {"not a number", &falling, std::nan(""), std::nullopt},
      {"rising: the first point", &rising, 0, 0.0},
      {"rising: between", &rising, 15, 125.0},
      {"rising: the last point", &rising, 20, 150.0},
      {"rising: below", &rising, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> t = Ktr::InterpolateTemperature(*c.table, c.input);
    ASSERT_EQ(t.has_value(), c.temperature.has_value());
    if (t) {
      EXPECT_NEAR(*t, *c.temperature, 1e-9);
    }
  }
}

TEST(Ktr_Second_Temperature_Conversion, TablesItCannotUseConvertNothing) {
  std::vector<Temperature_Point> table = falling_table();
  table[40].temperature_c = std::nan("");  // one unknown point
  EXPECT_FALSE(Ktr::InterpolateTemperature(table, input_of(3)).has_value());
  EXPECT_FALSE(Ktr::InterpolateTemperature(std::vector<Temperature_Point>{{1, 20}}, 1).has_value());
  // The constant table's points are not known: it gives no temperature at all.
  EXPECT_EQ(Ktr::kSecondConversionTable.size(), 73u);
  for (const double input : {-1e6, 0.0, 10.0, 1e6})
    EXPECT_FALSE(Ktr::SecondTemperatureConversion(input).has_value()) << input;
}

TEST(Ktr_Second_Temperature_Conversion, TheOffsetsApplyBeyondTheirThresholds) {
  struct Case {
    double interpolated, converted;
  };
  const Case cases[] = {
      {40.0, 36.16}, {16.95, 13.11}, {16.94, 16.94}, {0.0, 0.0},
      {-12.94, -12.94}, {-12.95, -21.30}, {-30.0, -38.35},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Ktr::OffsetSecondConversion(c.interpolated), c.converted, 1e-9) << c.interpolated;
  // Interpolated, then offset.
  const std::vector<Temperature_Point> table = falling_table();
  EXPECT_NEAR(*Ktr::SecondTemperatureConversion(input_of(35), table), 30.0 - 3.84, 1e-9);
  EXPECT_NEAR(*Ktr::SecondTemperatureConversion(input_of(5), table), -30.0 - 8.35, 1e-9);
  EXPECT_NEAR(*Ktr::SecondTemperatureConversion(input_of(20), table), 0.0, 1e-9);
}

}  // namespace
