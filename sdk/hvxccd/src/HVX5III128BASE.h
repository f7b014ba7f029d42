#pragma once
// Sensor base of the cooled camera with the 6056 x 4084 sensor (6036 x 4036 effective pixels
// of 5.97 um; models ZIV128O and its successor).

#include "sdk/hvxccd/src/hvxccd_twin_sensor.h"

class HVX5III128BASE : public Twin_Ddr_Sensor {
 public:
  HVX5III128BASE();
  uint32_t IsChipHasFunction(CONTROL_ID id) override;
};
