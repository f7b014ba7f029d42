#pragma once
// The DED432 camera (type 4071): 1624 x 1136 monochrome pixels of 9 um, cooled; speed is chosen in live operation.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class DED432 : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  DED432();
};
