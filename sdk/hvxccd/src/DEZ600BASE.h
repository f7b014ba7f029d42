#pragma once
// Sensor base of the cameras with the 9600 x 6422 sensor (models VAD600O and REV600E): 24
// overscan columns at the left and 34 overscan rows at the top, five read modes, an external
// trigger that starts the exposure itself.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd_titan_sensor.h"

class DEZ600BASE : public Titan_Sensor {
 public:
  DEZ600BASE();

  // The chamber sensors, the mode's depth and LowLevelA0 (read mode 3 and, live, 4 in its
  // last byte), the controls again and FPGA 39 <- 5.
  uint32_t InitChipRegs(hvxccd_handle* handle) override;
  uint32_t GetControlMinMaxStepValue(CONTROL_ID id, double* min, double* max, double* step) override;
  // The exposure timing record of status block 14.
  uint32_t GetPreciseExposureInfo(hvxccd_handle* handle, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d,
                                  uint32_t* e, uint32_t* f, uint8_t* flag) override;
};
