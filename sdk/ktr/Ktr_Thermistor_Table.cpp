/*
 * Looks a reading up in a table of points and turns it into degrees Celsius, and holds the
 * thermistor curve as plain data that no function here reads. The second conversion runs
 * InterpolateTemperature first and OffsetSecondConversion on its result; when the first gives
 * nothing, the offsets are skipped. The functions keep no state and take their table as an
 * argument, so a caller can pass one with real points.
 */
#include "sdk/ktr/Ktr_Thermistor_Table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ktr {

// The entry for t degrees stands at index t + 50: 25 degrees is entry 75, with 10 kilo-ohms.
const std::array<Thermistor_Point, 164> kThermistorTable = {{
    {-50, 505.7038}, {-49, 480.7070}, {-48, 455.3326}, {-47, 431.2112}, {-46, 408.2943}, {-45, 386.5337},
    {-44, 365.8816}, {-43, 346.2908}, {-42, 327.7149}, {-41, 310.1085}, {-40, 293.4273}, {-39, 277.6282},
    {-38, 262.6693}, {-37, 248.5100}, {-36, 235.1113}, {-35, 222.4352}, {-34, 210.4456}, {-33, 199.1075},
    {-32, 188.3873}, {-31, 178.2530}, {-30, 168.6740}, {-29, 159.6209}, {-28, 151.0656}, {-27, 142.9816},
    {-26, 135.3435}, {-25, 128.1269}, {-24, 121.3091}, {-23, 114.8680}, {-22, 108.7830}, {-21, 103.0345},
    {-20, 97.6037}, {-19, 92.2542}, {-18, 87.2116}, {-17, 82.4579}, {-16, 77.9763}, {-15, 73.7511},
    {-14, 69.7672}, {-13, 66.0106}, {-12, 62.4679}, {-11, 59.1266}, {-10, 55.9751}, {-9, 53.0020},
    {-8, 50.1971}, {-7, 47.5504}, {-6, 45.0528}, {-5, 42.6954}, {-4, 40.4701}, {-3, 38.3691},
    {-2, 36.3853}, {-1, 34.5118}, {0, 32.7421}, {1, 31.1354}, {2, 29.6143}, {3, 28.1740},
    {4, 26.8101}, {5, 25.5182}, {6, 24.2943}, {7, 23.1346}, {8, 22.0355}, {9, 20.9937},
    {10, 20.0060}, {11, 19.0694}, {12, 18.1810}, {13, 17.3383}, {14, 16.5387}, {15, 15.7798},
    {16, 15.0594}, {17, 14.3755}, {18, 13.7260}, {19, 13.1091}, {20, 12.5230}, {21, 11.9661},
    {22, 11.4368}, {23, 10.9336}, {24, 10.4551}, {25, 10.0000}, {26, 9.5697}, {27, 9.1602},
    {28, 8.7704}, {29, 8.3993}, {30, 8.0458}, {31, 7.7091}, {32, 7.3883}, {33, 7.0825},
    {34, 6.7911}, {35, 6.5133}, {36, 6.2483}, {37, 5.9956}, {38, 5.7545}, {39, 5.5244},
    {40, 5.3048}, {41, 5.0951}, {42, 4.8949}, {43, 4.7037}, {44, 4.5210}, {45, 4.3465},
    {46, 4.1796}, {47, 4.0201}, {48, 3.8676}, {49, 3.7218}, {50, 3.5823}, {51, 3.4488},
    {52, 3.3210}, {53, 3.1987}, {54, 3.0816}, {55, 2.9695}, {56, 2.8621}, {57, 2.7592},
    {58, 2.6606}, {59, 2.5661}, {60, 2.4755}, {61, 2.3866}, {62, 2.3014}, {63, 2.2198},
    {64, 2.1415}, {65, 2.0664}, {66, 1.9943}, {67, 1.9252}, {68, 1.8589}, {69, 1.7952},
    {70, 1.7341}, {71, 1.6755}, {72, 1.6191}, {73, 1.5650}, {74, 1.5129}, {75, 1.4630},
    {76, 1.4149}, {77, 1.3687}, {78, 1.3243}, {79, 1.2816}, {80, 1.2405}, {81, 1.2009},
    {82, 1.1629}, {83, 1.1262}, {84, 1.0910}, {85, 1.0570}, {86, 1.0243}, {87, 0.9928},
    {88, 0.9625}, {89, 0.9332}, {90, 0.9050}, {91, 0.8779}, {92, 0.8517}, {93, 0.8264},
    {94, 0.8020}, {95, 0.7785}, {96, 0.7558}, {97, 0.7339}, {98, 0.7128}, {99, 0.6924},
    {100, 0.6727}, {101, 0.6532}, {102, 0.6345}, {103, 0.6163}, {104, 0.5988}, {105, 0.5819},
    {106, 0.5655}, {107, 0.5497}, {108, 0.5345}, {109, 0.5197}, {110, 0.5054}, {111, 0.4916},
    {112, 0.4783}, {113, 0.4654},
}};

namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

template <size_t N>
constexpr std::array<Temperature_Point, N> unknown_points() {
  // These points start as 0 at 0 degrees, which would pass for real data, so the loop marks each
  // one unknown.
  std::array<Temperature_Point, N> points{};
  for (Temperature_Point& p : points) p = {kUnknown, kUnknown};
  return points;
}

}  // namespace

const std::array<Temperature_Point, kSecondConversionPoints> kSecondConversionTable =
    unknown_points<kSecondConversionPoints>();

std::optional<double> InterpolateTemperature(std::span<const Temperature_Point> table, double input) {
  // A NaN input makes both range comparisons below false, so it would count as enclosed by the
  // first pair and come back as NaN.
  if (table.size() < 2 || !std::isfinite(input)) return std::nullopt;
  const auto unknown = [](const Temperature_Point& p) {
    return !std::isfinite(p.input) || !std::isfinite(p.temperature_c);
  };
  // One unknown point refuses the whole table, even for an input that two known points enclose.
  if (std::any_of(table.begin(), table.end(), unknown)) return std::nullopt;
  for (size_t k = 1; k < table.size(); ++k) {
    const Temperature_Point& a = table[k - 1];
    const Temperature_Point& b = table[k];
    // Taking the smaller and larger end lets the same test serve rising and falling tables. An
    // input equal to a shared point is answered by the earlier pair.
    if (input < std::min(a.input, b.input) || input > std::max(a.input, b.input)) continue;
    // Equal inputs would divide by zero below.
    if (a.input == b.input) return a.temperature_c;
    // With points (10, 25) and (8, 31), an input of 9 gives 25 + 6 * (-1) / (-2) = 28.
    return a.temperature_c + (b.temperature_c - a.temperature_c) * (input - a.input) / (b.input - a.input);
  }
  return std::nullopt;
}

double OffsetSecondConversion(double temperature_c) {
  // Both limits themselves stay unchanged: 16.94 remains 16.94, while 17.00 becomes 13.16 and
  // -13.00 becomes -21.35.
  if (temperature_c > 16.94) return temperature_c - 3.84;
  if (temperature_c < -12.94) return temperature_c - 8.35;
  return temperature_c;
}

std::optional<double> SecondTemperatureConversion(double input, std::span<const Temperature_Point> table) {
  const std::optional<double> t = InterpolateTemperature(table, input);
  if (!t) return std::nullopt;
  return OffsetSecondConversion(*t);
}

}  // namespace Ktr
