#pragma once
// Family base of the cooled small cameras on the DAD5OZE sensor path: its own setting order,
// a cooler that either runs at a drive set by the program or regulates itself in the camera
// toward a target the program sends, and a filter-wheel port.

#include "sdk/hvxccd/src/DAD5OZEBASE.h"

class DEDAVUZ5BASE : public DAD5OZEBASE {
 public:
  DEDAVUZ5BASE();
  ~DEDAVUZ5BASE() override;

  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  double GetChipCoolPWM() override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max,
                                     double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
};
