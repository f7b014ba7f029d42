#pragma once
// The VIZ5ODA464 camera (type 4102): 2712 x 1538 colour pixels of 2.9 um, uncooled, with a guide port.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class VIZ5ODA464 : public Ded432_Pattern<HVX5IIIBASE> {
 public:
  VIZ5ODA464();
};
