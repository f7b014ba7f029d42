#pragma once
// The HVX5III485 camera (type 4084): 3864 x 2180 colour pixels of 2.9 um, uncooled, with a guide port.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class HVX5III485 : public Ded432_Pattern<HVX5IIIBASE> {
 public:
  HVX5III485();
};
