#pragma once
// Family base of the cooled CCD cameras that take single frames only: settings go into the
// CCD register block, which is uploaded at every exposure start. In this family `camtime`
// holds milliseconds. Its operations keep the HVXBASE bodies until they are written.

#include <cstdint>

#include "sdk/hvxccd/src/HVXBASE.h"

class HVXABASE : public HVXBASE {
 public:
  HVXABASE();
  ~HVXABASE() override;

  uint8_t bin22to33 = 0;  // 3 x 3 binning read out as 2 x 2 and scaled in software
  uint32_t wantedWidth = 0, wantedHeight = 0;
  uint32_t binsizex = 0, binsizey = 0;  // chip output size of the current bin mode
  // The camera's bad columns: column, first row, kind (1 one column, 2 two adjacent), row
  // after the last.
  uint8_t dfccount = 0;
  uint16_t dfcx[32] = {};
  uint16_t dfcstart[32] = {};
  uint8_t dfckind[32] = {};
  uint16_t dfcend[32] = {};
};
