#pragma once
// The onsemi MT9M001 family (1280 x 1024, rolling shutter): sensor type 7 (monochrome) and
// type 12 (the colour variant, told apart by its chip identifier). Registers have 8-bit
// addresses and 16-bit values. The frame-speed levels change the board clock (FPGA boards)
// or the blanking (board 0); the exposure reported subtracts the shutter overhead.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CMT9M001 : public COnsemiSensor {
 public:
  CMT9M001(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x00 reads the identifier of the
  // type's variant, -56 for another one or another type, the device's error when the probe
  // cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  // Whole lines with the shutter overhead added; -6 before a mode has set the line time.
  int SetExposure(double us) override;
  // Every level is taken: 0 and 1 are the slow ones, any other is the fastest.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override { return StoreBlackLevel(level, 0x4B); }
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  // Moves the window start by its row and column start registers.
  int SetRoi(int x, int y) override { return MoveWindowStart(x, y, 0x01, 0x02); }
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kMonoChipId = 0x8431, kColourChipId = 0x8421;

 protected:
  Window_Rule WindowRule() const override { return {24, 16, 0, 0, 225}; }

 private:
  bool FpgaBoard() const;
  // The shutter overhead of 180 pixel periods, in nanoseconds.
  double OverheadNs() const { return 180 * m_clockPeriodNs; }
};

}  // namespace vnt
