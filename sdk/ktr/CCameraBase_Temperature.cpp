// Sensor temperature: a digital sensor read as a 12-bit signed value, a thermistor read
// through an 8-bit or a 12-bit ADC and converted with the resistance table, a TMP451 chip, or
// the model's own reading. A failed or empty reading keeps the last value.

#include <cmath>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Thermistor_Table.h"

namespace {

constexpr uint8_t kDigitalTempRequest = 0xB3;
constexpr uint8_t kThermistorRequest = 0xC7;

}  // namespace

float CCameraBase::ReadTemperature() {
  float t = fTemperature;
  switch (iTempSource) {
    case 1:
      t = ThermistorTemp(256);
      break;
    case 2:
      t = ThermistorTemp(4096);
      break;
    case 3:
      t = GetTMP451Temp();
      break;
    case 4:
      t = GetSensorTempInside();
      break;
    default: {
      uint8_t b[2] = {};
      if (!VendorRequest(kDigitalTempRequest, 0, 0, true, b, 2)) return fTemperature;
      const int v = (b[0] >> 4) + (b[1] << 4);  // 12 bits, two's complement
      if (v == 0) return fTemperature;
      t = v > 0x7FF ? static_cast<float>(4096 - v) * -0.0625f : static_cast<float>(v) * 0.0625f;
      break;
    }
  }
  fTemperature = t;
  return t;
}

float CCameraBase::GetTMP451Temp() {
  uint8_t b[2] = {};
  if (!VendorRequest(kDigitalTempRequest, 0, 0, true, b, 2)) return fTemperature;
  const float t = static_cast<float>(b[1]) + static_cast<float>(b[0]) * 0.0625f;
  fTemperature = t;
  DbgPrint("GetTMP451Temp", "Temp:%2.2f.\n", static_cast<double>(t));
  return t;
}

float CCameraBase::ThermistorTemp(int full_scale) {
  // An unanswered request leaves the bytes at 0: a reading of 0, outside the table.
  uint8_t b[2] = {};
  VendorRequest(kThermistorRequest, 0, 0, true, b, 2);
  int a = (b[0] >> 4) | (b[1] << 4);
  if (full_scale == 256) a &= 0xFF;
  // The thermistor against a 10 kilo-ohm reference.
  const float r = static_cast<float>(a * 10.0 / (full_scale - a));

  // The interval whose two resistances enclose R, ends included: an R exactly on a row of
  // the table is inside, whatever the rounding of a midpoint would say.
  const auto& table = Ktr::kThermistorTable;
  size_t i = 0;
  for (size_t k = 1; k < table.size(); ++k) {
    if (r <= table[k - 1].resistance_kohm && r >= table[k].resistance_kohm) {
      i = k;
      break;
    }
  }
  if (i == 0) return fThermistorTemp;  // open or shorted thermistor

  const Ktr::Thermistor_Point& lo = table[i - 1];
  const Ktr::Thermistor_Point& hi = table[i];
  const double t = lo.temperature_c + (hi.temperature_c - lo.temperature_c) *
                                          (r - lo.resistance_kohm) /
                                          (hi.resistance_kohm - lo.resistance_kohm);
  if (t < iTempTableMin || t > iTempTableMax) return fThermistorTemp;
  fThermistorTemp = static_cast<float>(t);
  return fThermistorTemp;
}
