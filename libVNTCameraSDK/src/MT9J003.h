#pragma once
// The onsemi MT9J003 (3664 x 2748, rolling shutter), sensor types 8 (colour) and 9
// (monochrome). Registers have 16-bit addresses and values. The sensor's PLL list follows the
// board; the window skips rows and columns by odd increments; board 7 carries up to two
// sensors side by side. Gains are thousandths of the linear factor, as a coarse stage and a
// digital code.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CMT9J003 : public COnsemiSensor {
 public:
  CMT9J003(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x0000 reads the MT9J003's
  // identifier, -56 for another one, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  // Board 7 keeps bits 0 and 1 of the caller's sensor mask.
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int StartCapture() override;
  int StopCapture() override;
  // Software and external trigger need an FPGA board (-4 elsewhere).
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  int SetRoi(int x, int y) override { return MoveWindow(x, y); }
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x2C01;

  // The gain a code of register 0x305E gives, in thousandths.
  static uint32_t GainOfCode(uint16_t code);

 protected:
  Window_Rule WindowRule() const override { return {112, 8, 0, 0, 100}; }
  int Heads() const override { return GetDeviceType() == 7 ? m_sensorCount : 1; }

 private:
  bool FpgaBoard() const;
  // Bin codes, odd increments and the window's last row and column.
  void ComputeSkipping();

  uint16_t m_rowEnd = 0, m_colEnd = 0;
  uint16_t m_xOddInc = 1, m_yOddInc = 1;
  uint8_t m_sensorCount = 1;
};

}  // namespace vnt
