#pragma once
// The RID492U camera (type 4079): 3016 x 3028 colour pixels of 3.76 um, cooled.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class RID492U : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  RID492U();
};
