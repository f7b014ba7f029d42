#pragma once
// The Sony IMX533 (3008 x 3008), sensor type 38 (colour), on USB board 100 and GigE board 201.
// The FPGA makes the frame and line timing; a long exposure stretches the FPGA frame (with a
// scale code in the sensor) instead of a sensor register. Gains are thousandths of the linear
// factor.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX533 : public CSonySensor {
 public:
  CIMX533(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  // Stores the level; the timing of this sensor does not change with it.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  // The sensor left standby in the mode set-up.
  int StartCapture() override { return StartFpgaCapture(); }
  int StopCapture() override;
  // Moves the window start while streaming.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  // The mode list and the analog list; the rows their maker data leaves open are kept as
  // placeholders and not sent.
  static std::span<const Reg_Row> ModeList();
  static std::span<const Reg_Row> AnalogList();

  // The longest exposure: a quarter-rate FPGA frame of 16383 lines.
  static constexpr uint32_t kMaxExposureLines = 65528;

 protected:
  bool OnBoard() const override;
  uint32_t MaxExposureLines() const override { return kMaxExposureLines; }

 private:
  void ApplyWindow();
  // The window registers: its start, and its size with `with_size`.
  int WriteWindow(bool with_size);
};

}  // namespace vnt
