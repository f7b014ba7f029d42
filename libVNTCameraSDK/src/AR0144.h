#pragma once
// The camera with four onsemi AR0144 monochrome sensors (1280 x 800 each) whose images the
// FPGA places side by side in one frame: sensor type 52, on GigE board 201 only. One set of
// state serves all heads; every register is written once for all of them. Gains are
// thousandths of the linear factor, as a coarse power of two and a fine sixteenth.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CAR0144 : public COnsemiSensor {
 public:
  CAR0144(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x3000 reads the AR0144's identifier,
  // -56 for another one, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  // Sets the caller's sensor mask to all four heads.
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  int SetRoi(int x, int y) override { return MoveWindow(x, y); }
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x0356;

 protected:
  Window_Rule WindowRule() const override { return {4, 0, 1430, 0}; }
  int Heads() const override { return m_sensorCount; }

 private:
  bool OnBoard() const { return GetDeviceType() == 201; }
  uint16_t ControlBits() const {
    return static_cast<uint16_t>(m_dataWidth | m_fpgaExtraBits | m_fpgaSecondBits);
  }

  uint16_t m_fpgaExtraBits = 0;
  uint16_t m_fpgaSecondBits = 0;
  uint8_t m_sensorCount = 0;
};

}  // namespace vnt
