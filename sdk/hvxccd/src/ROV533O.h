#pragma once
// The ROV533O camera (type 4078): 3016 x 3028 colour pixels of 3.76 um, cooled, with its overscan rows below the image.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class ROV533O : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  ROV533O();
};
