#pragma once
// The RUR071 cooled colour cameras, CCameraS071MC ("RUR071MC-Cool") and CCameraS071MC_Pro (with
// the FPGA's DDR frame buffer switched on and its bandwidth limiter), and the register scheme
// they share with the DED128 (CCameraS128.h).
//
// The sensor has 8-bit registers at 16-bit addresses from 0x200 on. It always reads whole
// lines: the vertical window is the sensor's, the horizontal one the FPGA's. Gain is four
// 12-bit per-colour attenuator values in the sensor plus one FPGA digital gain, and the white
// balance has no gains of its own: it is folded into the red and blue attenuator values. The
// only hardware bin is the sensor's bin 3 readout; bins 2 and 4, and bin 3 without the flag,
// are GetImage's. A long exposure of a second or more is held by the FPGA trigger and bit 1 of
// sensor register 0x200 while the worker sleeps through it.

#include <array>
#include <span>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// What a camera on the RUR071 scheme writes where.
struct Rur071_Scheme {
  std::span<const Register_Entry> Startup;  // the sensor's start-up list
  // The attenuator values, each low byte first: blue, red, and green at two places.
  uint16_t usBlue = 0, usRed = 0, usGreen1 = 0, usGreen2 = 0;
  bool bRedNibble = false;  // red packed with its low four bits in the first byte's upper nibble
  uint16_t usOffsetHigh = 0, usOffsetLow = 0;  // written in this order
  int iAnalogLimitBin3 = 240;  // the gain's analog part at hardware bin 3 (else 240)
  // Rows the frame time counts beyond the readout's; the frame length is one more.
  int iBlankLines = 0;
  bool bBinnedRowsTimed = false;  // at hardware bin 3 the timing still counts bin x height rows
  // FPGA horizontal start: x / 3 + iHStartBin3 at hardware bin 3, else x + iHStart; the
  // sensor's vertical start: y + iVStartBin3 or y + iVStart.
  int iHStartBin3 = 0, iHStart = 0, iVStartBin3 = 0, iVStart = 0;
  int iHoldLineLength = 0;  // the FPGA line length while a long exposure is held (no DDR)
  int iHoldLeadMs = 0;      // the hold of an exposure above 1.001 s ends this much early
  bool bBit6First = false;  // entering long-exposure mode sets bit 6 before bit 7
  // Where a hot pixel of the bin 3 readout lands: (column, row) offsets for even and odd
  // positions.
  std::array<int8_t, 4> aiBin3Offsets{};
};

// The records of both classes: [0] CCameraS071MC, [1] CCameraS071MC_Pro.
extern const std::array<Model_Record, 2> kRur071Models;
extern const std::array<Register_Entry, 33> kRur071StartupList;
extern const Rur071_Scheme kRur071Scheme;

// The gain split for the scheme: the FPGA's digital gain and the 12-bit attenuator values.
struct Rur071_Gain {
  int iDigital = 4;
  int iGreen = 0, iRed = 0, iBlue = 0;
  float fRedDb = 0, fBlueDb = 0;  // the white balance in dB
};
// `gain` (0.1 dB) with the analog part up to `analog_limit`, white balance red and blue 1-99
// (50 is unity).
Rur071_Gain Rur071_Gain_Of(int gain, int analog_limit, int wb_red, int wb_blue);

}  // namespace Ktr

class CCameraS071Scheme : public CCameraModelFrame<CCameraCool> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // Stores the flag; at bin 3 it switches the sensor's bin 3 readout and restarts a running
  // capture (a window the readout cannot take refused, nothing stored).
  bool SetHardwareBin(bool on) override;
  bool IsHardwareBinActive() override { return bHardwareBin && iBin == 3; }
  // Stores the flag only.
  bool SetHighSpeedMode(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // Clamps and stores the white balance, which the gain carries.
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Stores the offset as given (the control has clamped it).
  bool SetOffset(int offset) override;
  // Only the bin: the readout registers are Cam_SetResolution's.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;

  const Ktr::Rur071_Scheme& Scheme;

 protected:
  CCameraS071Scheme(const Ktr::Model_Record& record, const Ktr::Rur071_Scheme& scheme);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
  // A Pro (its buffer switched in the FPGA) in long-exposure mode: the FPGA trigger holds the
  // exposure, and the sensor runs frames of the frame time.
  int64_t TimedExposureUs(int64_t exposure_us) override;

  // The readout rows and columns of the current window (binned by the sensor at hardware bin 3).
  int ReadoutRows() const { return IsBin3Readout() ? iRoiHeight : iBin * iRoiHeight; }
  int ReadoutColumns() const { return IsBin3Readout() ? iRoiWidth : iBin * iRoiWidth; }
  // The rows the timing counts.
  int TimedRows() const { return Scheme.bBinnedRowsTimed ? iBin * iRoiHeight : ReadoutRows(); }
  bool IsBin3Readout() const { return bHardwareBin && iBin == 3; }
  // The sensor's operating value of register 0x200 for the readout in force.
  virtual uint8_t OperatingMode() const { return IsBin3Readout() ? 0x74 : 0x04; }
  // The line time in us.
  float LineUs() const;
  // The USB rate in bytes per us at the bandwidth.
  float LinkBytesPerUs() const;
};

class CCameraS071MC final : public CCameraS071Scheme {
 public:
  CCameraS071MC();
};

class CCameraS071MC_Pro final : public CCameraS071Scheme {
 public:
  CCameraS071MC_Pro();
};
