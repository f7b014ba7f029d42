#pragma once
// Family base of the cooled HVX5III cameras: a cooler regulated in the camera's firmware, a
// filter wheel addressed through the camera, chamber sensors and a sensor health monitor.
// Its operations keep the HVX5IIIBASE bodies until they are written.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

class VIR5AZIRADEZOZU : public HVX5IIIBASE {
 public:
  VIR5AZIRADEZOZU();
  ~VIR5AZIRADEZOZU() override;

  uint8_t hasCooler = 1;  // the sensor bases offer the cooler controls on it
};

// The model of camera type 4060 (14304 x 10748 sensor).
class VOR411 : public VIR5AZIRADEZOZU {
 public:
  VOR411();
  // Columns and rows outside the effective area, on each side.
  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
};

// The model of camera types 4088, 4089, 4091 and 4092 (4096 x 4118 sensor).
class RIV4040EZE : public VIR5AZIRADEZOZU {
 public:
  RIV4040EZE();
  uint32_t marginleft = 0, marginright = 0, margintop = 0, marginbottom = 0;
};
