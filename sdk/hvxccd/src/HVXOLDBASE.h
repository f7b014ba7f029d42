#pragma once
// Family base of the older CCD cameras, which the models program by filling the CCD register
// block of the transport and sending it: the gain, offset and speed fields of that block,
// the two cancel commands, the filter-wheel port, and the cooler, whose regulation the
// program runs one step per call.

#include "sdk/hvxccd/src/HVXBASE.h"

class HVXOLDBASE : public HVXBASE {
 public:
  HVXOLDBASE();
  ~HVXOLDBASE() override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  double GetChipCoolTemp(hvxccd_handle* handle) override;
  double GetChipCoolPWM() override;
  uint32_t CancelExposing(hvxccd_handle* handle) override;
  uint32_t CancelExposingAndReadout(hvxccd_handle* handle) override;
  uint32_t SetChipCoolPWM(hvxccd_handle* handle, double drive) override;
  uint32_t AutoTempControl(hvxccd_handle* handle, double target) override;
  // Speeds 0 and 1 only.
  uint32_t SetChipSpeed(hvxccd_handle* handle, uint32_t speed) override;
  uint32_t SendOrder2CFW(hvxccd_handle* handle, char* order, uint32_t length) override;
  uint32_t GetCFWStatus(hvxccd_handle* handle, char* buffer) override;
  uint32_t GetCFWSlotsNum(hvxccd_handle* handle) override;
  uint32_t IsCFWPlugged(hvxccd_handle* handle) override;
};
