#pragma once
// The VUV990 camera (type 4093): a 1408 x 1052 monochrome read-out of 5 um pixels with a right overscan strip.

#include "sdk/hvxccd/src/hvxccd_daz550_pattern.h"

class VUV990 : public Daz550_Pattern {
 public:
  VUV990();
};
