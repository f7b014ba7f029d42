#pragma once
// Sensor base of the cameras with the 11760 x 8842 sensor (models DIR461M and DIR461C): the
// DEZ600's geometry and operations with two trigger inputs, its own chamber sensors and pump,
// four read modes, and the low-dark-current state held by the FPGA alone.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_titan_sensor.h"

class DIR461BASE : public Titan_Sensor {
 public:
  DIR461BASE();

  // With `anti_black_glow` set, status block 15 first; the mode's depth and LowLevelA0, the
  // chamber sensors, the controls again and FPGA 39 <- 5.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // Nothing is written.
  uint32_t SetWriteCMOS(hvxccd_handle* handle, uint8_t number, uint16_t reg, uint16_t value) override;
};
