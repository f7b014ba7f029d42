/*
 * Maps integer codes from the camera and the panel's choices to display text, a choice entry or a
 * period, and keeps no state. An unknown status or state code becomes an error text instead of a
 * failure.
 */
#include "ui/Thermal_Readings.h"

#include "ui/Dslr_Shutter_Texts.h"

const char* const cooler_power_refusal = "Invalid value.\n\n Please enter a value between 0 and 100";

Cooler_View cooler_status_view(int32_t status) {
  switch (status) {
    case 0: return {"Cooler OFF", 0, true};
    case 1: return {"Cooler ON", 1, true};
    case 2: return {"COOLING", 1, true};
    case 3: return {"WARMING", 0, true};
    case 4: return {"Cooler ON", 1, false};
    default: return {"< ERROR >", 0, true};
  }
}

Level_View level_view(int32_t level) {
  // Tested before the sign, or -9999 would fall through to "Inactive" and a failed reading would
  // look like a heater that is off.
  if (level == no_reading) return {"< ERROR >", 0};
  if (level > 0) return {"Active", level};
  return {"Inactive", 0};
}

std::string degrees_text(int32_t degrees) { return std::to_string(degrees) + " \u2103"; }

std::string shutter_state_text(int32_t state) {
  switch (state) {
    case 0: return "CLOSED";
    case 1: return "OPEN";
    case 2: return "<AUTO>";
    default: return "< ERROR >";
  }
}

std::string fast_preview_state_text(int32_t state) {
  switch (state) {
    case 0: return "INACTIVE";
    case 1: return "ACTIVE";
    default: return "< ERROR >";
  }
}

int32_t cooler_period_ms(int entry) {
  switch (entry) {
    case 0: return 1000;
    case 1: return 5000;
    case 2: return 10000;
    default: return 30000;
  }
}

std::optional<int32_t> cooler_power_value(const std::string& text) {
  const std::optional<int32_t> value = leading_number(text);
  // Both ends belong to the range: 0 and 100 pass, -1 and 101 give none.
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return value;
}
