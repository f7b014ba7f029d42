#pragma once
// The VID991 camera (type 4111): a 768 x 540 monochrome read-out of 5 um pixels with a right overscan strip.

#include "sdk/hvxccd/src/hvxccd_daz550_pattern.h"

class VID991 : public Daz550_Pattern {
 public:
  VID991();
};
