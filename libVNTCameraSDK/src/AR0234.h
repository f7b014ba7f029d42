#pragma once
// The onsemi AR0234 (1920 x 1200, global shutter), sensor types 19 (monochrome) and 20
// (colour), on boards 100, 106, 201 and 305. Board 106 carries up to four sensors, chosen
// by the caller's sensor mask, whose images the FPGA places side by side. Gains are
// thousandths of the linear factor (register code 128 = x1).

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CAR0234 : public COnsemiSensor {
 public:
  CAR0234(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: board 106 reports the sensor present untouched;
  // elsewhere 0 when register 0x3000 reads the AR0234's identifier, -56 for another one,
  // the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  // Board 106 keeps the low four bits of the caller's sensor mask.
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  // Moves the window start: the row and column registers only.
  int SetRoi(int x, int y) override;
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x0A56;

  // The analog tuning pairs of a mode; the 26 between the first and last three quoted are
  // maker data this library does not have, kept as placeholders and not sent.
  static std::span<const Reg_Row> AnalogList();

 protected:
  Window_Rule WindowRule() const override { return {8, 8, 0, 0}; }
  int Heads() const override { return GetDeviceType() == 106 ? m_sensorCount : 1; }

 private:
  // Boards 100, 106 and 201 (the MIPI boards) or 305.
  bool MipiBoard() const;
  bool OnBoard() const { return MipiBoard() || GetDeviceType() == 305; }

  uint16_t m_fpgaBaseBits = 0;
  uint16_t m_fpgaExtraBits = 0;
  uint8_t m_sensorCount = 1;
};

}  // namespace vnt
