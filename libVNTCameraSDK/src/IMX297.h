#pragma once
// The Sony IMX297 (720 x 540), sensor types 42 (colour) and 43 (monochrome), on USB board 100
// and GigE board 201.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonyPulseWidthSensor.h"

namespace vnt {

class CIMX297 : public CSonyPulseWidthSensor {
 public:
  CIMX297(SensorTypeE type, imginf* device);

  int SetMode(CameraInitParam* param) override;
  // Scales the frame length the mode set; 12-bit output on board 100 doubles the line length.
  // The exposure-line maximum becomes one second of lines.
  int SetFrameSpeed(int level) override;
  int GetCapability(SensorCapability& out) override;

  // The start-up list; the rows its maker data leaves open are kept as placeholders and not
  // sent.
  static std::span<const Reg_Row> StartupList();

 protected:
  uint16_t ConversionBits() const override { return 1; }
};

}  // namespace vnt
