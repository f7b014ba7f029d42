/*
 * Fills one table row per setting, so that an adjustment later costs one lookup per sample;
 * contrast and brightness share a loop because the same signed offset drives both.
 */
#include "engine/Pixel_Lookup_Tables.h"

#include <algorithm>
#include <cmath>

Pixel_Lookup_Tables Pixel_Lookup_Tables::build() {
  Pixel_Lookup_Tables tables;
  tables.gamma.assign(static_cast<size_t>(gamma_rows) * gamma_row_size, 0);
  tables.contrast.assign(static_cast<size_t>(shift_rows) * shift_row_size, 0);
  tables.brightness.assign(static_cast<size_t>(shift_rows) * shift_row_size, 0);

  for (int r = 0; r < gamma_rows; ++r) {
    // Computed per row, not accumulated, so that row 9 is exactly gamma 1.0 (the identity).
    const double g = 0.1 * (r + 1);
    int32_t* row = tables.gamma.data() + static_cast<size_t>(r) * gamma_row_size;
    for (int v = 0; v < gamma_row_size; ++v)
      row[v] = static_cast<int32_t>(std::trunc(255.0 * std::pow(v / 255.0, 1.0 / g)));
  }

  for (int r = 0; r < shift_rows; ++r) {
    const int c = r - 256;  // contrast, and brightness offset, -256 .. 255
    // c = 0 gives exactly 1, c = -255 gives 0 (every entry 128) and c = 255 gives 129.5; the
    // divisor stays positive because c is below 259.
    const double factor = (c + 255.0) * 259.0 / ((259.0 - c) * 255.0);
    int32_t* contrast_row = tables.contrast.data() + static_cast<size_t>(r) * shift_row_size;
    int32_t* brightness_row = tables.brightness.data() + static_cast<size_t>(r) * shift_row_size;
    for (int v = 0; v < 256; ++v) {
      const double stretched = std::trunc((v - 128) * factor + 128.0);
      // Limited before the cast because readers keep the low byte: row 511 at v = 0 stretches to
      // -16448.
      contrast_row[v] = static_cast<int32_t>(std::clamp(stretched, 0.0, 255.0));
      brightness_row[v] = std::clamp(v + c, 0, 255);
    }
  }
  return tables;
}
