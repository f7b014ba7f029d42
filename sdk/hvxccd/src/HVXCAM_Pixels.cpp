// HVXCAM's pure routines: the temperature conversions of the older coolers and the in-place
// pixel conversions.

#include <cmath>
#include <cstddef>
#include <utility>

#include "sdk/hvxccd/src/HVXCAM.h"

namespace {

// Thermistor curve of the older coolers.
constexpr double k1 = 0.002679;
constexpr double k2 = 0.000291;
constexpr double k3 = 4.28e-7;

// Widened before multiplying, so where size_t has 64 bits a large frame does not wrap at 32.
size_t pixels(uint32_t width, uint32_t height) { return static_cast<size_t>(width) * height; }

}  // namespace

// Evaluates 1/T = k1 + k2 ln r + k3 (ln r)^3 in kelvin. The limits on r keep the logarithm defined
// and the result between about -51.6 and 100.1 degrees; r = 10 gives about 25.
double HVXCAM::thermistorToCelsius(double r) {
  if (r > 400) r = 400;
  if (r < 1) r = 1;
  const double l = std::log(r);
  return 1 / (k1 + k2 * l + k3 * l * l * l) - 273.15;
}

// Inverse of thermistorToCelsius: solves the cubic x^3 + (k2 / k3) x + y = 0 for x = ln r by
// Cardano's formula.
double HVXCAM::celsiusToThermistor(double celsius) {
  if (celsius < -50) celsius = -50;
  if (celsius > 50) celsius = 50;
  const double y = (k1 - 1 / (celsius + 273.15)) / k3;
  const double x = std::sqrt(std::pow(k2 / (3 * k3), 3) + y * y / 4);
  // Taking the root through a logarithm needs a positive argument. Both are positive, since k2 /
  // (3 * k3) is above 0 and the square root therefore exceeds half of |y|.
  const auto cube_root = [](double v) { return std::exp(std::log(v) / 3); };
  return std::exp(cube_root(x - y / 2) - cube_root(x + y / 2));
}

double HVXCAM::millivoltToCelsius(double millivolts) {
  // 25 millivolts give 33 / 1.65 - 10 = 10; celsiusToMillivolt runs the same relation backwards,
  // 33000 / 20 - 1625 = 25.
  const double r = 33 / (millivolts / 1000 + 1.625) - 10;
  return thermistorToCelsius(r);
}

double HVXCAM::celsiusToMillivolt(double celsius) {
  return 33000 / (10 + celsiusToThermistor(celsius)) - 1625;
}

void HVXCAM::swapBytes16(uint8_t* buffer, uint32_t width, uint32_t height) {
  const size_t n = pixels(width, height);
  for (size_t i = 0; i < n; ++i) std::swap(buffer[2 * i], buffer[2 * i + 1]);
}

void HVXCAM::swapPixelBytesA(uint8_t* buffer, uint32_t width, uint32_t height) {
  swapBytes16(buffer, width, height);
}

void HVXCAM::swapPixelBytesB(uint8_t* buffer, uint32_t width, uint32_t height) {
  swapBytes16(buffer, width, height);
}

void HVXCAM::swapShift12To16(uint8_t* buffer, uint32_t width, uint32_t height) {
  const size_t n = pixels(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t p0 = buffer[2 * i], p1 = buffer[2 * i + 1];
    // Byte 0 holds the top 8 bits and the low nibble of byte 1 the last 4: 0xAB, 0x0C become 0xC0,
    // 0xAB, which is 0xABC0 low byte first.
    buffer[2 * i] = static_cast<uint8_t>(p1 << 4);
    buffer[2 * i + 1] = p0;
  }
}

void HVXCAM::swapShift14To16(uint8_t* buffer, uint32_t width, uint32_t height) {
  const size_t n = pixels(width, height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t p0 = buffer[2 * i], p1 = buffer[2 * i + 1];
    // Six low bits here, so the shift is 2: 0xAB, 0x3F become 0xFC, 0xAB, or 0xABFC.
    buffer[2 * i] = static_cast<uint8_t>(p1 << 2);
    buffer[2 * i + 1] = p0;
  }
}

void HVXCAM::expand8To16(uint8_t* destination, const uint8_t* source, uint32_t width,
                         uint32_t height) {
  // From the last pixel back, so that the destination may be the source.
  for (size_t i = pixels(width, height); i-- > 0;) {
    // Read before writing: with a shared buffer, pixel 0 is overwritten by its own low byte.
    const uint8_t v = source[i];
    destination[2 * i] = 0;
    destination[2 * i + 1] = v;
  }
}

void HVXCAM::subtractRowOverscan1312(uint8_t* buffer, uint32_t width, uint32_t height,
                                     double gain) {
  constexpr uint32_t kWidth = 1312;
  if (width != kWidth) return;
  const int threshold = gain * 10 > 800 ? 200 : 245;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * kWidth;
    // 15 overscan pixels on the left, 8 on the right.
    uint16_t sum = 0;
    // 23 pixels of at most 255 add up to 5865, so 16 bits are enough.
    for (uint32_t x = 0; x < 15; ++x) sum = static_cast<uint16_t>(sum + row[x]);
    for (uint32_t x = 1304; x < kWidth; ++x) sum = static_cast<uint16_t>(sum + row[x]);
    const int mean = sum / 23;
    // The right overscan is corrected too, while the left 15 pixels stay as they were. With a mean
    // of 20, a pixel of 100 becomes 90 and one of 5 becomes 0; at threshold 200, one of 215 gives
    // 205 and so 255.
    for (uint32_t x = 15; x < kWidth; ++x) {
      const int16_t v = static_cast<int16_t>(row[x] - mean + 10);
      row[x] = v > threshold ? 255 : v < 0 ? 0 : static_cast<uint8_t>(v);
    }
  }
}
