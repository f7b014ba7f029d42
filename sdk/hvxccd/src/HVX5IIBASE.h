#pragma once
// Family base of the small USB 2 guiding and imaging cameras (HVX5II, DAV5IZO, ZED5OZU,
// DOV5AVA, DOR5AZE) and, through DAD5OZEBASE, of the 1280 x 960 sensor cameras. Its
// operations keep the HVXBASE bodies until the family's own are written.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVX5IIBASE : public HVXBASE {
 public:
  HVX5IIBASE();
  ~HVX5IIBASE() override;

  uint8_t islive = 0;            // this object has the live engine running
  uint8_t updateskipframes = 0;  // copied into badframenum while an update is pending
  uint8_t emulate16bit = 1;      // single frames report 16 bits and widen 8-bit samples
};

// The model of camera type 3014.
class ZED5OZU_M : public HVX5IIBASE {
 public:
  ZED5OZU_M();
};
