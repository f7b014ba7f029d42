#pragma once
// The VOR342 camera (type 4072): 6512 x 4870 monochrome pixels of 3.45 um, cooled; speed is chosen in live operation.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class VOR342 : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  VOR342();
};
