#pragma once
// How the main window reads a DSLR's shutter-speed choices and the numbers typed into its
// boxes. Pure functions: no toolkit, no camera.

#include <cstdint>
#include <optional>
#include <string>

// What the standard string-to-int conversion reads at the start of `text`: leading blanks
// and a sign allowed, digits up to the first non-digit. None without digits or beyond 32 bits.
std::optional<int32_t> leading_number(const std::string& text);

// Whole seconds of a shutter-speed choice: "1/250" gives 1, "0.5" 0, "2" 2, "30" 30; a text
// without leading digits ("Bulb") gives 0.
int32_t shutter_choice_seconds(const std::string& text);

// The choice that opens the shutter for as long as asked: "Bulb" in any letter case, and
// nothing longer.
bool is_bulb_choice(const std::string& text);

// A bulb length typed in seconds: a number of at least 1, else none.
std::optional<int32_t> bulb_seconds_value(const std::string& text);

// What the bulb box says when it holds no usable length.
extern const char* const bulb_seconds_refusal;
