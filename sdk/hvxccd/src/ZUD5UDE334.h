#pragma once
// The ZUD5UDE334 cameras (types 4109 and 4110): 3864 x 2180 colour pixels of 2.0 um, uncooled, with a guide port.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class ZUD5UDE334 : public Ded432_Pattern<HVX5IIIBASE> {
 public:
  // The factory's colour flag is taken and not used: the model reports colour either way.
  explicit ZUD5UDE334(uint8_t color);
};
