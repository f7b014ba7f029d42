#pragma once
// The thermistor table of the KTR cameras: a 10 kilo-ohm NTC curve, one entry per degree from
// -50 to 113 degrees Celsius, resistances in kilo-ohms falling strictly.

#include <array>

namespace Ktr {

struct Thermistor_Point {
  int temperature_c;
  double resistance_kohm;
};

extern const std::array<Thermistor_Point, 164> kThermistorTable;

}  // namespace Ktr
