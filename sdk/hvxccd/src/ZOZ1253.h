#pragma once
// The ZOZ1253 camera (type 4112): a 4144 x 3018 read-out of 5 um pixels, reported as colour, with a right overscan strip.

#include "sdk/hvxccd/src/hvxccd_daz550_pattern.h"

class ZOZ1253 : public Daz550_Pattern {
 public:
  ZOZ1253();
};
