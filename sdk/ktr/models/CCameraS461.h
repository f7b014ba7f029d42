#pragma once
// The VED461ID Ozi and VOR411OV Eda cameras, CCameraS461MM_Pro and CCameraS411MM_Pro: cooled
// monochrome models on the KTC6200 frame (CCameraS6200.h) with larger sensors. They differ
// from it in the sensor's start-up and readout-mode byte (register 0x001, changed bit field by
// bit field), a high-speed readout for 8-bit output only, a horizontal window start that the
// sensor takes up to a cap (the window is widened past it and the FPGA cuts the rest),
// bandwidth floors by link and output width, longer frames on the long path, and a sensor
// sleep for long exposures. The two differ in constants only.

#include <array>
#include <span>

#include "sdk/ktr/models/CCameraS6200.h"

namespace Ktr {

// What the two models state beyond the KTC6200 frame's variant.
struct Ved461_Variant {
  Large_Sensor_Variant Large;
  int iStartCap = 0;       // the sensor's largest horizontal start, in 16-column units
  int iVerticalAddOn = 0;  // the sensor's vertical start beyond StartY
  // The smallest bandwidth at [4 x USB 3 host + 2 x 16-bit output + high speed]; 0: none.
  std::array<int, 8> aiBandwidthFloor{};
  std::span<const Register_Entry> SleepOn, SleepOff;
};

// [0] CCameraS461MM_Pro, [1] CCameraS411MM_Pro.
extern const std::array<Model_Record, 2> kVed461Models;
extern const std::array<Ved461_Variant, 2> kVed461Variants;
// The start-up list both models send before every mode table.
extern const std::array<Register_Entry, 16> kVed461InitTable;

}  // namespace Ktr

class CCameraS461 : public CCameraS6200 {
 public:
  // The percentage raised to the model's floor for the link, output width and high speed
  // first (the automatic start still replaces it).
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // Puts the sensor's readout to sleep for a long exposure (on) and wakes it (off); true.
  bool SetLongExpSensorSleep(bool on) override;
  // FPGA register 69: 1 on a USB 3 host.
  bool SetFPGAReg69(bool on) { return this->WriteFPGAReg(69, on ? 1 : 0); }
  // Read-modify-write of register 0x001: the mode code in bits 0-3 (bits 4-6 kept), and
  // bits 5-7 (bits 0-4 kept).
  void SetSensorReadMode(int code);
  void SetSensorReg1Bits5to7(int value);

  const Ktr::Ved461_Variant& Model;

 protected:
  CCameraS461(const Ktr::Model_Record& record, const Ktr::Ved461_Variant& variant);

  void StartSensor() override;
  void ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
};

class CCameraS461MM_Pro final : public CCameraS461 {
 public:
  CCameraS461MM_Pro();
  bool SetWB(int red, int blue, bool auto_wb) override;
};

class CCameraS411MM_Pro final : public CCameraS461 {
 public:
  CCameraS411MM_Pro();
  bool SetWB(int red, int blue, bool auto_wb) override;
};
