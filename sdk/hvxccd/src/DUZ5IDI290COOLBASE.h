#pragma once
// Sensor base of the cooled cameras with the 290 sensor (models ROV290E, RIZ290C): the FPGA
// times the sensor, every setting is sent at once, exposures start and frames come through
// the family base's stream. Frame and line length go to the FPGA only; the amplifier stays on.

#include <cstdint>

#include "sdk/hvxccd/src/DUZ5IDI290BASE.h"
#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"

extern template class DUZ5IDI290_Sensor<Ddr_Sensor>;

class DUZ5IDI290COOLBASE : public DUZ5IDI290_Sensor<Ddr_Sensor> {
 public:
  DUZ5IDI290COOLBASE();
  ~DUZ5IDI290COOLBASE() override;

  uint32_t SetChipOffset(hvxccd_handle* handle, double offset) override;
  uint32_t SetChipGain(hvxccd_handle* handle, double gain) override;
  // The timing for the FPGA (in live mode sent at once) and the shutter line for the sensor.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The region (binned coordinates) and its window, sent on every call; -1 with nothing
  // changed when it leaves the sensor at the bins.
  uint32_t SetChipResolution(hvxccd_handle* handle, uint32_t x, uint32_t y, uint32_t xsize,
                             uint32_t ysize) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
  // 8 bits, or 16 (12 significant); any other depth delivers 8 bits. Re-applies the window.
  uint32_t SetChipBitsMode(hvxccd_handle* handle, uint32_t bits) override;

  uint32_t shs = 0;  // shutter line
};
