#pragma once
// Family base of the small USB 2 cameras on the 1280 x 960 sensor programmed through 16-bit
// registers: settings become register values in a shadow table, and only changed registers
// are sent. Its operations keep the HVX5IIBASE bodies until they are written.

#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIBASE.h"

// One sensor register: the value to send and the one sent last (-1: send it).
struct HVXRegisterShadow {
  int32_t value = 0;
  int32_t last = -1;
};

class DAD5OZEBASE : public HVX5IIBASE {
 public:
  DAD5OZEBASE();
  ~DAD5OZEBASE() override;

  double pllratio = 1.0;          // ratio of the PLL setting last chosen
  uint32_t longexposure = 0;      // the exposure is longer than the sensor can time itself
  uint32_t longexposuretime = 0;  // microseconds beyond the sensor's longest exposure
  uint32_t prevlongexposure = 1;
  int32_t lastusbspeed = -1;
  uint32_t oldchipoutputsizex = 0, oldchipoutputsizey = 0, oldchipoutputbits = 0;
  HVXRegisterShadow reg3002, reg3004, reg3006, reg3008, reg300a, reg300c, reg3012, reg301a, reg301e,
      reg302a, reg302c, reg302e, reg3030, reg3056, reg3058, reg305a, reg305c, reg305e, reg3064,
      reg3082, reg30b0, reg3ee4;
};

// The colour model of camera types 3003 and 4095.
class DAD5OZE_C : public DAD5OZEBASE {
 public:
  DAD5OZE_C();
};
