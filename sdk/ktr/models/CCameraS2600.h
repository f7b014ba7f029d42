#pragma once
// The RUV2600 cameras: CCameraS2600MM_Pro and CCameraS2600MC_Pro, cooled, with the FPGA's DDR
// frame buffer and bandwidth limiter, over one 16-bit sensor with 8-bit registers at 16-bit
// addresses. Four readout modes, each a table of the same registers written after the
// start-up list: normal, high speed, the sensor's 2 x 2 bin (also the first half of bin 4)
// and its 3 x 3 bin. Under a hardware bin the FPGA cuts the columns out of the binned
// readout; otherwise the sensor cuts them. Gain goes in 0.1 dB steps: an analog attenuation,
// a conversion-gain switch from 100 on and 6 dB digital steps above 460.
//
// Before each long exposure the worker waits for the FPGA's sync status (register 35 bit 4),
// restarting the FPGA up to five times; without it the worker ends.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of both classes: [0] CCameraS2600MM_Pro, [1] CCameraS2600MC_Pro.
extern const std::array<Model_Record, 2> kRuv2600Models;
// The sensor's start-up list (one sleep among it), sent before every mode table.
extern const std::array<Register_Entry, 52> kRuv2600StartupList;
// The readout modes' tables of the same 51 registers: normal, high speed, hardware bin 2 (and
// 4), hardware bin 3.
extern const std::array<std::array<Register_Entry, 51>, 4> kRuv2600ModeTables;

// The sensor's analog gain value, conversion-gain switch and digital steps of a gain in 0.1 dB.
struct Ruv2600_Gain {
  int iAnalog = 0;   // 12 bits
  int iHighConversion = 0;
  int iDigitalSteps = 0;
};
Ruv2600_Gain Ruv2600_Gain_Of(int gain);

}  // namespace Ktr

class CCameraS2600 : public CCameraModelFrame<CCameraCool> {
 public:
  // A hardware bin at bin 2, 3 or 4 takes a window of an even height and a width on
  // multiples of 8 only.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The start is aligned first and then clamped into the sensor: a window pulled back to the
  // sensor's right or bottom edge ends there, on an aligned start or not.
  bool SetStartPos(int start_x, int start_y) override;
  bool SetHardwareBin(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;

 protected:
  explicit CCameraS2600(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  int64_t TimedExposureUs(int64_t exposure_us) override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;

 private:
  // Read-modify-write of one bit of sensor register 0x000.
  void SetSensorReg0Bit(int bit, bool on);
  // The sensor bins 2 x 2 (bins 2 and 4) or 3 x 3 (bin 3).
  bool SensorBinning() const { return this->bHardwareBin && this->iBin >= 2 && this->iBin <= 4; }
};

class CCameraS2600MM_Pro final : public CCameraS2600 {
 public:
  CCameraS2600MM_Pro();
  bool SetWB(int red, int blue, bool auto_wb) override;
};

class CCameraS2600MC_Pro final : public CCameraS2600 {
 public:
  CCameraS2600MC_Pro();
};
