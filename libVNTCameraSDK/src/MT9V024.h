#pragma once
// The onsemi MT9V024 (752 x 480, global shutter), sensor types 5 (colour) and 6
// (monochrome). Registers have 8-bit addresses and 16-bit values. The sensor window and
// binning follow the init parameters; the pixel clock follows the board, without frame-speed
// levels. Gains are thousandths of the linear factor (register code 16 = x1).

#include <cstdint>
#include <span>

#include "libVNTCameraSDK/src/OnsemiSensor.h"

namespace vnt {

class CMT9V024 : public COnsemiSensor {
 public:
  CMT9V024(SensorTypeE type, imginf* device);

  // Runs the chip probe on the device: 0 when register 0x00 reads the MT9V024's identifier,
  // -56 for another one, the device's error when the probe cannot run.
  static int Probe(SensorTypeE type, imginf* device);

  int Init() override;
  int Standby() override;
  int SetMode(CameraInitParam* param) override;
  int SetExposureLines(unsigned lines) override;
  // The level is not used: the times follow the board's clock and the window.
  int SetFrameSpeed(int level) override;
  int SetAnalogGain(int gain) override;
  // Stores the low 8 bits and writes them to the sensor.
  int SetBlackLevel(int level) override { return StoreBlackLevel(level, 0x4B); }
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerSource(int mode) override;
  int SoftTrigger() override;
  // Moves the window start by its row and column start registers.
  int SetRoi(int x, int y) override { return MoveWindowStart(x, y, 0x02, 0x01); }
  int GetCapability(SensorCapability& out) override;

  static constexpr uint16_t kChipId = 0x1324;

  // The initial register list of a mode; its rows between the first ten and the last four
  // are maker data this library does not have, kept as placeholders and not sent.
  static std::span<const Reg_Row> InitialList();

 protected:
  Window_Rule WindowRule() const override { return {1, 5, 0, 0}; }

 private:
  bool FpgaBoard() const;
};

}  // namespace vnt
