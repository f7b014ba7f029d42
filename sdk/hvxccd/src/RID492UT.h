#pragma once
// The RID492UT camera (type 4083): 8432 x 5648 monochrome pixels of 3.76 um, cooled; its traffic is kept, not sent.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class RID492UT : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  RID492UT();
};
