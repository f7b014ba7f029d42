#pragma once
// The values the factory of each model sets in its camera object: colour code, raw frame
// buffer, exposure and gain ranges with their defaults, and the speed at open.

#include <cstdint>

namespace zel {

struct Model_Values {
  int sensor_class;
  uint32_t mosaic;  // 0..3 Bayer phase of the first pixel, 4 monochrome
  uint32_t buffer_bytes;
  uint32_t expo_min, expo_max, expo_default;  // us
  uint16_t gain_min, gain_max, gain_default;  // percent
  uint16_t speed_at_open;
};

// The values of model 1 to 25 (others are clamped into that range).
const Model_Values& model_values(int sensor_class);

}  // namespace zel
