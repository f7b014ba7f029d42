#pragma once
// The thermistor table of the KTR cameras: a 10 kilo-ohm NTC curve, one entry per degree from
// -50 to 113 degrees Celsius, resistances in kilo-ohms falling strictly.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace Ktr {

struct Thermistor_Point {
  int temperature_c;
  double resistance_kohm;
};

extern const std::array<Thermistor_Point, 164> kThermistorTable;

// The second temperature conversion of the client: a table of 73 points, each an input
// reading and its temperature, interpolated linearly between neighbouring points; the result
// is then offset by -3.84 degrees above 16.94 degrees and by -8.35 below -12.94 degrees.
// Nothing in the client uses it.
//
// The values of the 73 points are not known here. Every point of the constant table is
// marked unknown (not a number), and a table with an unknown point converts nothing: no
// temperature is ever made up from it.
struct Temperature_Point {
  double input;
  double temperature_c;
};

inline constexpr size_t kSecondConversionPoints = 73;
extern const std::array<Temperature_Point, kSecondConversionPoints> kSecondConversionTable;

// The temperature at `input` in a table whose inputs rise or fall throughout: linear between
// the two neighbouring points that enclose it, ends included. None outside the table, for a
// table of fewer than two points, and for a table with an unknown point.
std::optional<double> InterpolateTemperature(std::span<const Temperature_Point> table, double input);
// The offsets of the second conversion on an interpolated temperature.
double OffsetSecondConversion(double temperature_c);
// The second conversion: interpolation in `table`, then the offsets.
std::optional<double> SecondTemperatureConversion(
    double input, std::span<const Temperature_Point> table = kSecondConversionTable);

}  // namespace Ktr
