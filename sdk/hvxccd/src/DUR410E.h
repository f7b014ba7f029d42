#pragma once
// The DUR410E camera (type 4070): 6112 x 4120 colour pixels of 5.96 um, cooled.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class DUR410E : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  DUR410E();
};
