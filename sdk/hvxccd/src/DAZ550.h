#pragma once
// The DAZ550 cameras (types 4097-4100): a 2496 x 2080 read-out of 3.45 um pixels, reported as colour; the trigger input is switched in the camera.

#include "sdk/hvxccd/src/hvxccd_daz550_pattern.h"

class DAZ550 : public Daz550_Pattern {
 public:
  DAZ550();
};
