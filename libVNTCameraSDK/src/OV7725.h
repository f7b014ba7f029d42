#pragma once
// The OmniVision OV7725 VGA colour sensor, sensor type 18: 8-bit register addresses and
// values, 8-bit Bayer output in a fixed timing of 784 clocks by 510 lines, three pixel-clock
// levels and a piecewise gain code. It runs free only. Built on the bookkeeping the onsemi
// drivers share.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class COV7725 : public COnsemiSensor {
 public:
  COV7725(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x0A reads 0x77, -56 for another
  // value, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  // Levels 0 to 2; any other runs as level 1 and is reported as given.
  int SetFrameSpeed(int level) override;
  // 1000 = unity, up to 32000; below unity a sub-unity factor.
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int) override { return 0; }
  int SoftTrigger() override { return 0; }
  // The frame carries two bytes per pixel.
  int GetImageFormat(stImageInfo* out) override;
  // Moves the window start; nothing is written before the next mode.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x77;

 protected:
  Window_Rule WindowRule() const override { return {136, 15, 0, 0}; }
};

}  // namespace vnt
