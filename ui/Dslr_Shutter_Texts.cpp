/*
 * Reads numbers and the bulb choice from shutter texts; both seconds functions build on
 * leading_number and differ in what they make of a missing number or one below 1.
 */
#include "ui/Dslr_Shutter_Texts.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

const char* const bulb_seconds_refusal =
    "The bulb exposure must be a whole number of seconds, 1 or more.\n\nEnter the number of "
    "seconds in the Bulb box and try again.";

std::optional<int32_t> leading_number(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a leftover ERANGE would
  // reject a good number.
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t shutter_choice_seconds(const std::string& text) { return leading_number(text).value_or(0); }

bool is_bulb_choice(const std::string& text) {
  if (text.size() != 4) return false;
  const char* bulb = "bulb";
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != bulb[i]) return false;
  return true;
}

std::optional<int32_t> bulb_seconds_value(const std::string& text) {
  const std::optional<int32_t> value = leading_number(text);
  if (!value || *value < 1) return std::nullopt;
  return value;
}
