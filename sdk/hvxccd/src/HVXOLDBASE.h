#pragma once
// Family base of the older CCD cameras, which the models program through the CCD register
// block of the transport. Its operations keep the HVXBASE bodies until they are written.

#include "sdk/hvxccd/src/HVXBASE.h"

class HVXOLDBASE : public HVXBASE {
 public:
  HVXOLDBASE();
  ~HVXOLDBASE() override;
};
