#pragma once
// Family base of the cooled HVX5III cameras whose FPGA buffers frames in its own memory and
// paces the sensor: the sensor bases compute the line and frame lengths kept here, this class
// sends them when an exposure starts. Its operations keep the inherited bodies until they
// are written.

#include <cstdint>

#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

class VED5AZODAZIZIVOVAR : public VIR5AZIRADEZOZU {
 public:
  VED5AZODAZIZIVOVAR();
  ~VED5AZODAZIZIVOVAR() override;

  uint32_t vmaxMin = 0;  // smallest frame length
  uint32_t hmax = 0;     // line length of the sensor timing
  uint32_t vmax = 0;     // frame length of the sensor timing
  uint32_t reg43_44Value = 8000;
};
