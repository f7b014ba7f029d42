#pragma once
// Sensor base of the cooled cameras with the 224 sensor (model RUD224C): the FPGA times the
// sensor, exposures start and frames come through the family base's stream, and exposures of
// 1 s or more take a longer line and the amplifier's window.

#include <cstdint>

#include "sdk/hvxccd/src/DUZ5IVO224BASE.h"
#include "sdk/hvxccd/src/hvxccd_ddr_sensor.h"

extern template class DUZ5IVO224_Sensor<Ddr_Sensor>;

class DUZ5IVO224COOLBASE : public DUZ5IVO224_Sensor<Ddr_Sensor> {
 public:
  DUZ5IVO224COOLBASE();
  ~DUZ5IVO224COOLBASE() override;

  // The timing (40 us at least) for the FPGA and the sensor; in live mode the FPGA takes it at
  // once. A frame past the sensor's 20-bit counter is pinned there and the line stretched.
  uint32_t SetChipExposeTime(hvxccd_handle* handle, double microseconds) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  uint32_t IsChipHasFunction(CONTROL_ID id) override;

  uint32_t shs = 0;  // shutter line
};
