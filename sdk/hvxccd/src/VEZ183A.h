#pragma once
// The VEZ183A cameras (types 4106 and 4107): 5680 x 3710 colour pixels of 2.9 um, cooled, with a guide port and 106
// overscan columns at the left.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class VEZ183A : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  // The factory's colour flag is taken and not used: the model reports colour either way.
  explicit VEZ183A(uint8_t color);
};
