#pragma once
// The Sony IMX264 (2448 x 2048), sensor types 32 (colour) and 33 (monochrome), on USB board
// 100 and GigE boards 201 and 203. The IMX265 is the same design with other constants.

#include <array>
#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonyPulseWidthSensor.h"

namespace vnt {

class CIMX264 : public CSonyPulseWidthSensor {
 public:
  CIMX264(SensorTypeE type, imginf* device);

  int SetMode(CameraInitParam* param) override;
  // The line length of the board (doubled for 12-bit output) and the frame length the mode
  // set, scaled.
  int SetFrameSpeed(int level) override;
  int GetCapability(SensorCapability& out) override;

  // The start-up list; the rows its maker data leaves open are kept as placeholders and not
  // sent.
  static std::span<const Reg_Row> StartupList();

  // What a sensor of this design has of its own.
  struct Model {
    const Pulse_Model* pulse;
    SensorTypeE colour_type;  // the monochrome type follows it
    int number;
    uint64_t mask;
    std::array<int, 3> gains;
    int full_width, full_height, full_vmax;
    int usb_hmax, gige_hmax;  // 8-bit output
    std::span<const Reg_Row> startup;
  };

 protected:
  CIMX264(SensorTypeE type, imginf* device, const Model& model);

  uint16_t ConversionBits() const override { return 0; }

 private:
  const Model& m_modelValues;
};

}  // namespace vnt
