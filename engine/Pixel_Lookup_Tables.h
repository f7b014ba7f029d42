#pragma once
// Display-adjustment tables (gamma, contrast, brightness), built once per process by the main
// window and shared read-only by the engine, the preview and the V4L2 8-bit grab.
// Only the low byte of an entry is used.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Pixel_Lookup_Tables {
  static constexpr int gamma_rows = 71;
  static constexpr int gamma_row_size = 256;
  static constexpr int shift_rows = 512;      // contrast and brightness
  static constexpr int shift_row_size = 512;  // of which the first 256 entries are filled

  std::vector<int32_t> gamma;       // gamma_rows x gamma_row_size
  std::vector<int32_t> contrast;    // shift_rows x shift_row_size
  std::vector<int32_t> brightness;  // shift_rows x shift_row_size

  // Builds all three tables.
  static Pixel_Lookup_Tables build();

  uint8_t gamma_at(int setting, int value) const {
    return static_cast<uint8_t>(gamma[static_cast<size_t>(setting) * gamma_row_size + value]);
  }
  uint8_t contrast_at(int setting, int value) const {
    return static_cast<uint8_t>(contrast[static_cast<size_t>(setting) * shift_row_size + value]);
  }
  uint8_t brightness_at(int setting, int value) const {
    return static_cast<uint8_t>(brightness[static_cast<size_t>(setting) * shift_row_size + value]);
  }
};
