#pragma once
// Cameras on the OmniVision OV5640, sensor type 15, set their sensor up themselves: this
// driver touches no sensor or FPGA register. It keeps the model of the sensor the rest of the
// library reads: a fixed 1280 x 720 output, the timing of fixed line and frame lengths, the
// exposure in lines and the gain as the sensor's gain code quantises it, on the bookkeeping
// the onsemi drivers share.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class COV5640 : public COnsemiSensor {
 public:
  COV5640(SensorTypeE type, imginf* device);

  // The chip is always there.
  static int Probe(SensorTypeE, imginf*) { return 0; }

  int Init() override { return 0; }
  int SetMode(CameraInitParam* param) override;
  // Stores the lines only.
  int SetExposureLines(unsigned lines) override;
  int SetExposure(double us) override;
  // Takes any level; the timing does not change.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override { return 0; }
  int StopCapture() override { return 0; }
  int SetTriggerSource(int) override { return 0; }
  int SoftTrigger() override { return 0; }
  int GetResolution(ResolutionDesc* out) override;
  int SetRoi(int, int) override { return 0; }
  int GetCapability(SensorCapability& out) override;

 protected:
  Window_Rule WindowRule() const override { return {12, 52, 0, 0}; }
  uint32_t MaxExposureLines() const override { return 0xFFFFFFFF; }
};

}  // namespace vnt
