#pragma once
// What the thermal panel shows for the camera's readings, and the values it accepts. Pure
// functions: no toolkit, no camera. -9999 is a reading the camera could not give.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int32_t no_reading = -9999;

// The state box text and the entry of the choice ("Off" 0, "Active" 1) for a cooler status;
// `enabled` false when the camera runs the cooler itself (status 4).
struct Cooler_View {
  std::string text;
  int selection = 0;
  bool enabled = true;
};
Cooler_View cooler_status_view(int32_t status);

// The state box text and the wanted choice entry for a fan or heater level (entry 0 is "Off",
// entry n the level n).
struct Level_View {
  std::string text;
  int selection = 0;
};
Level_View level_view(int32_t level);

// A temperature in degrees Celsius as the panel writes it.
std::string degrees_text(int32_t degrees);

// The state boxes of the mechanical shutter and of the fast preview for a worker's report.
std::string shutter_state_text(int32_t state);
std::string fast_preview_state_text(int32_t state);

// The refresh period of an entry of the "Cooler Update:" choice.
int32_t cooler_period_ms(int entry);

// A typed cooler power in percent: a number from 0 to 100, else none.
std::optional<int32_t> cooler_power_value(const std::string& text);

extern const char* const cooler_power_refusal;
