#pragma once
// The onsemi AR0130 colour sensor (1280 x 960, rolling shutter), sensor type 2. It shares
// the AR0134's register map for window, exposure and clocks; its FPGA boards add board 9,
// and board 303 has a path of its own (16-bit transfer, no trigger configuration). Gains are
// thousandths of the linear factor, quantised to a column gain times 1.0 or 1.25.

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CAR0130C : public COnsemiSensor {
 public:
  CAR0130C(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x3000 reads the AR0130's identifier,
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
  // Board 303 delivers 16-bit words: twice the output width.
  int GetImageFormat(stImageInfo* out) override;
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x2402;

  // The sequencer program of a mode; only its first words are known, so it is not sent.
  static std::span<const Reg_Row> SequencerList();

 protected:
  Window_Rule WindowRule() const override { return {0, 2, 1430, 12}; }

 private:
  bool FpgaBoard() const;
  uint32_t m_blueGainCode = 0, m_redGainCode = 0;
};

}  // namespace vnt
