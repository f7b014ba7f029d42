#pragma once
// The onsemi AR0134 (1280 x 960, global shutter), sensor types 10 (monochrome) and 11
// (colour), on the FPGA boards 1 to 3, 100, 200, 201, 203, 300 to 302 and 305 and on plain
// boards. Registers have 16-bit addresses and values; gains are thousandths of the linear
// factor, quantised to a column gain times a digital gain.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CAR0134 : public COnsemiSensor {
 public:
  CAR0134(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x3000 reads the AR0134's identifier,
  // -56 for another one, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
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

  static constexpr uint16_t kChipId = 0x2406;

  // The sequencer program loaded at every mode. Only its first words and its last are known;
  // the words between are maker data this library does not have, so it is not sent.
  static std::span<const Reg_Row> SequencerList();

 protected:
  Window_Rule WindowRule() const override { return {0, 2, 1430, 12}; }

 private:
  uint32_t m_blueGainCode = 0, m_redGainCode = 0;
  uint16_t m_digitalTest = 0x0080;  // shadow of register 0x30B0
};

}  // namespace vnt
