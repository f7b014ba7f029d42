#pragma once
// The colour model of camera types 4043 and 4068 on the 7400 x 4956 sensor base: its own
// control list and DDR answers, everything else the base's.

#include "sdk/hvxccd/src/HVX5III367BASE.h"

class DOD367E : public HVX5III367BASE {
 public:
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t GetDDR(hvxccd_handle* handle) override;
  double GetDDRBufferValue(hvxccd_handle* handle) override;
};
