#pragma once
// The Sony IMX183 (5472 x 3648), sensor types 22 (colour) and 23 (monochrome), on USB board
// 100 and GigE boards 201 and 203. The sensor is a timing slave: the FPGA makes its line and
// frame timing, and a long exposure spans whole frames (SVR) less SHR lines. Registers have
// addresses below 0x0700 and 8-bit values; gains are thousandths of the linear factor.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/SonySensor.h"

namespace vnt {

class CIMX183 : public CSonySensor {
 public:
  CIMX183(SensorTypeE type, imginf* device);

  int Init() override;
  int SetMode(CameraInitParam* param) override;
  // At least 4 lines: SVR whole frames less SHR (at least 8) lines.
  int SetExposureLines(unsigned lines) override;
  // Scales the frame length the mode set; nothing is written before the next mode.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int StartCapture() override { return StartFpgaCapture(); }
  int StopCapture() override { return StopFpgaCapture(true); }
  // Takes the new window start; it reaches the FPGA with the next mode.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  // The analogue set-up; the rows its maker data leaves open are kept as placeholders and
  // not sent.
  static std::span<const Reg_Row> AnalogueList();

 protected:
  CIMX183(SensorTypeE type, imginf* device, int number);

  uint32_t MaxExposureLines() const override;
  bool OnBoard() const override;
  // The pending window in force, with the FPGA crop of the driver.
  virtual void ApplyWindow();
  // The start of the sensor's readout: standby off, the master start, the sensor's mode bits
  // in register 0x01.
  int StartSensor(uint16_t mode_bits);
  // The end of a mode: the frame speed, the FPGA's timing and frame, unity gain and 2 lines.
  int FinishMode(CameraInitParam* param);

  int m_readout = 0;  // the resolution number of the mode
  uint32_t m_svr = 0;  // the last whole-frame count written
};

}  // namespace vnt
