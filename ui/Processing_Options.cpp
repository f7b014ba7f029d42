/*
 * Translates between list entries, typed text and the numbers behind them. The functions hold no
 * state of their own: two parsers read a leading number, and the coefficient, gamma and level
 * functions apply their own limits to it. Entries outside the listed cases fall to a default,
 * while unusable text gives a coefficient of 1 or no slider position.
 */
#include "ui/Processing_Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The leading number of `text` (after blanks), or none when it starts with no number.
std::optional<double> leading_real(std::string_view text) {
  // A string_view need not end in a null character, which strtod requires.
  const std::string copy(text);
  const char* start = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(start, &end);
  // Text after the number is ignored, so "2.5x" gives 2.5, but "inf" and "nan" are refused.
  if (end == start || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Stops at the first character that is not a digit, so "12.7" gives 12.
std::optional<long long> leading_integer(std::string_view text) {
  const std::string copy(text);
  const char* start = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (end == start) return std::nullopt;
  return value;  // out of range saturates, which the range check refuses
}

}  // namespace

Debayer_Mode_Effect debayer_mode_effect(int entry) {
  switch (entry) {
    case 0: return {2, 2, true, true, 2};
    case 1: return {3, 0, false, false, -1};
    default: return {2, 1, false, true, 0};
  }
}

std::string output_mode_text(int32_t output_mode) {
  switch (output_mode) {
    case 2: return "RGB Output";
    case 0: return "RAW Output";
    default: return "RAW Output / Display RGB";
  }
}

int debayer_mode_entry(int32_t output_mode) {
  switch (output_mode) {
    case 2: return 0;
    case 0: return 1;
    default: return 2;
  }
}

int32_t debayer_algorithm_code(int selection) {
  // Selections 0 to 2 give 1024 to 1026; anything else, such as -1 for no selection, gives 1027.
  return selection >= 0 && selection <= 2 ? 1024 + selection : 1027;
}

int32_t bayer_pattern_of_entry(int entry) { return entry >= 0 && entry <= 2 ? entry : 3; }

int32_t adc_bit_depth_of_entry(int entry) {
  switch (entry) {
    case 0: return 12;
    case 1: return 14;
    default: return 16;
  }
}

int32_t transform_coefficient_of(std::string_view entry_text) {
  if (entry_text.empty() || entry_text == "Not Active") return 1;
  const auto value = leading_integer(entry_text);
  if (!value || *value < 1 || *value > std::numeric_limits<int32_t>::max()) return 1;
  return static_cast<int32_t>(*value);
}

std::string g_text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

Software_Entry gamma_entry(std::string_view text) {
  const auto typed = leading_real(text);
  if (!typed) return {std::nullopt, true};
  Software_Entry entry;
  entry.out_of_range = *typed < 0.1 || *typed > 7.0;
  const double position = std::trunc(*typed * 10.0);
  // 2.25 becomes 22, while 8.0 is flagged and held at 70. Clamping before the cast keeps huge
  // values within int.
  entry.slider = static_cast<int>(position < 1.0 ? 1.0 : position > 70.0 ? 70.0 : position);
  return entry;
}

Software_Entry level_entry(std::string_view text) {
  const auto typed = leading_integer(text);
  if (!typed || *typed < -255 || *typed > 255) return {std::nullopt, true};
  // Shifts -255 to 255 onto 0 to 510, so 0 lands on 255.
  return {static_cast<int>(*typed + 255), false};
}
