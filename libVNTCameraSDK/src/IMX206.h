#pragma once
// The Sony IMX206 (4608 x 3456), sensor type 16 (colour), on USB boards 6 and 103 and GigE
// boards 200, 201 and 203. The FPGA makes the frame and line timing; the frame-speed level
// chooses the sensor clock when the mode is set up, the resolution number one of three
// readout modes, and a long exposure spans whole frames. Gains are thousandths of the linear
// factor.

#include <cstdint>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX206 : public CSonySensor {
 public:
  CIMX206(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // At least 4 lines, in whole frames less a shutter start of at least 10 lines.
  int SetExposureLines(unsigned lines) override;
  // Stores the level, which chooses the clock at the next mode.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  // The sensor runs from the mode set-up on: these start and stop the FPGA path.
  int StartCapture() override { return StartFpgaCapture(); }
  int StopCapture() override { return StopFpgaCapture(false); }
  // Takes the new window start; it reaches the sensor with the next mode.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override;

 private:
  int WriteComputedWindow();

  uint32_t m_frameCount = 0;  // the whole frames last written to 0x000D and 0x000E
};

}  // namespace vnt
