#pragma once
// The three cooled cameras on DEDAVUZ5BASE: the mono and colour guide-port models and the
// mono model with a filter wheel. The colour model starts with its own sequence and a gain
// fitted to the sensor's analog stages.

#include <cstdint>

#include "sdk/hvxccd/src/DEDAVUZ5BASE.h"

class DEDAVUZ5S_M : public DEDAVUZ5BASE {
 public:
  DEDAVUZ5S_M();
};

class DEDAVUZ5S_C : public DEDAVUZ5BASE {
 public:
  DEDAVUZ5S_C();
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
};

class DEDAVUZ5F_M : public DEDAVUZ5BASE {
 public:
  DEDAVUZ5F_M();
};
