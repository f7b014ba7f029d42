#pragma once
// The DOR268I cameras (types 4069 colour, 4090 and 1712898665 monochrome): 6280 x 4210 pixels of 3.76 um, cooled, with
// chamber sensors.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class DOR268I : public Ded432_Pattern<VIR5AZIRADEZOZU> {
 public:
  // The colour flag becomes `IsColor`.
  explicit DOR268I(uint8_t color);
};
