#pragma once
// The ROD5ORI415 camera (type 4113): 3864 x 2192 colour pixels of 2.9 um, uncooled, with a guide port.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class ROD5ORI415 : public Ded432_Pattern<HVX5IIIBASE> {
 public:
  ROD5ORI415();
};
