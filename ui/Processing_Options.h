#pragma once
// Pure rules of the main window's processing options: what each debayer mode sets, the codes
// the choices stand for, and how the software value boxes read what the user typed. No
// toolkit here, so that the rules are tested on tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What one entry of "Debayer Mode:" sets.
struct Debayer_Mode_Effect {
  uint16_t histogram_mode = 2;  // 2 colour, 3 not debayered
  int32_t output_mode = 1;      // 0 raw, 1 raw with colour display, 2 RGB
  bool debayer_full = false;
  bool algorithm_enabled = true;
  int algorithm_selection = -1;  // the algorithm chosen with the mode; -1 keeps the choice
};
// Entry 0 "Debayer: Full", 1 "Debayer: None", any other "Colour Display / RAW Out".
Debayer_Mode_Effect debayer_mode_effect(int entry);
// The "Output Info:" text of an output mode.
std::string output_mode_text(int32_t output_mode);
// The "Debayer Mode:" entry showing an output mode.
int debayer_mode_entry(int32_t output_mode);

// 1024 to 1026 for the entries 0 to 2, 1027 for any other.
int32_t debayer_algorithm_code(int selection);
// The pattern index of a "Bayer Pattern:" entry: 0 to 2 as they are, any other 3.
int32_t bayer_pattern_of_entry(int entry);
// The ADC depth in bits of an entry: 12, 14, else 16.
int32_t adc_bit_depth_of_entry(int entry);
// "Not Active" (or nothing) is 1; any other entry is its number.
int32_t transform_coefficient_of(std::string_view entry_text);

// A number in "%g" form: 1, 1.5, 0.1.
std::string g_text(double value);

// A typed software value. `slider` is the position to move the slider to (none: leave it);
// `out_of_range` asks for the "Value out of range" box.
struct Software_Entry {
  std::optional<int> slider;
  bool out_of_range = false;
};
// Gamma, typed as a real from 0.1 to 7: outside it is refused but still taken, held to the
// slider's 1 to 70. Text with no number is refused and the slider left.
Software_Entry gamma_entry(std::string_view text);
// Brightness or contrast, typed as an integer from -255 to 255; the slider is the value + 255.
Software_Entry level_entry(std::string_view text);
