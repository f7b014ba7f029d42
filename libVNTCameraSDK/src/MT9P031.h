#pragma once
// The onsemi MT9P031 (2592 x 1944, rolling shutter), sensor types 3 (colour) and 4
// (monochrome). Registers have 8-bit addresses and 16-bit values. The sensor's own PLL is
// set per frame-speed level; the window's row and column modes follow the init parameters;
// the exposure reported subtracts the sensor's shutter overhead. Gains are thousandths of the
// linear factor: analog, analog with the x2 stage, then digital.

#include <cstdint>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CMT9P031 : public COnsemiSensor {
 public:
  CMT9P031(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device (whatever its power-up gave): 0 when register 0x00
  // reads the MT9P031's identifier, -56 for another one, the read's error.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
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

  static constexpr uint16_t kChipId = 0x1801;

 protected:
  Window_Rule WindowRule() const override { return {12, 52, 0, 0}; }
  // The shutter width spans two registers.
  uint32_t MaxExposureLines() const override { return 0xFFFFFFFF; }

 private:
  uint16_t m_shutterDelay = 0;
};

}  // namespace vnt
