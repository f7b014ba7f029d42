#pragma once
// The HVX5III482C camera (type 4101): 1932 x 1090 colour pixels of 2.9 um, uncooled, with a guide port.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_ded432_pattern.h"

class HVX5III482C : public Ded432_Pattern<HVX5IIIBASE> {
 public:
  HVX5III482C();
};
