#pragma once
// The Sony IMX287 (720 x 540, global shutter), sensor types 46 (colour) and 47 (monochrome),
// on USB board 100 and GigE board 201: the IMX296's driver with its own clock, register lists,
// frame geometry and conversion bits.

#include "libVNTCameraSDK/src/IMX296.h"

namespace vnt {

class CIMX287 : public CIMX296 {
 public:
  CIMX287(SensorTypeE type, imginf* device);

 protected:
  // 0 for 12-bit output, 2 for every other.
  uint16_t ConversionBits() const override { return m_dataWidth == 0x20 ? 0 : 2; }
  int WriteSetupLists() override;
};

}  // namespace vnt
