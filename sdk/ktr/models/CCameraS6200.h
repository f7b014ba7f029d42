#pragma once
// The KTC6200 cameras, CCameraS6200MM_Pro and CCameraS6200MC_Pro, cooled, with the FPGA's DDR
// frame buffer and bandwidth limiter, over one large 16-bit sensor with 8-bit registers at
// 16-bit addresses; and the frame of the other large cooled models that run its methods with
// their own constants (CCameraS461.h). Four readout modes, each a table written after the
// sensor's start-up list: normal, high speed, the sensor's 2 x 2 bin (also the first half of
// bin 4) and its 3 x 3 bin. The sensor places its window in units of 16 columns; the FPGA
// cuts the rest. Gain goes in 0.1 dB: an analog attenuation, a conversion-gain switch at 100
// and 6 dB digital steps above 460. Line and frame length are the FPGA's; the sensor gets the
// shutter line only, counted in pairs of rows outside its 2 x 2 bin.

#include <array>
#include <span>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The readout modes of these sensors, in the order of their tables.
enum class Large_Mode { kNormal = 0, kHighSpeed = 1, kBin2 = 2, kBin3 = 3 };

// The records of both classes: [0] CCameraS6200MM_Pro, [1] CCameraS6200MC_Pro.
extern const std::array<Model_Record, 2> kKtc6200Models;
// The sensor's start-up list (one sleep among it), sent before every mode table.
extern const std::array<Register_Entry, 34> kKtc6200InitTable;
// The mode tables over one register list, by Large_Mode; the normal table leaves the list's
// last register out. The maker's values of 0x0CC through 0x68A are not known here: those rows
// keep their places, marked unknown, and are never sent.
extern const std::array<Register_Entry, 76> kKtc6200NormalTable;
extern const std::array<Register_Entry, 77> kKtc6200HighSpeedTable;
extern const std::array<Register_Entry, 77> kKtc6200Bin2Table;
extern const std::array<Register_Entry, 77> kKtc6200Bin3Table;

// The gain of these sensors in 0.1 dB: analog code (12 bits), the digital 6 dB steps, and the
// gain-range registers 0x02D, 0x04D, 0x3A4 and 0x3A5-0x3A6.
struct Ktc6200_Gain {
  int iAnalog = 0;
  int iDigitalSteps = 0;
  uint8_t byMode = 0, byRange = 0, byLevel = 0, byLevel2 = 0;
};
Ktc6200_Gain Ktc6200_Gain_Of(int gain);

// What a model of this frame states beyond its record: its start-up list and mode tables,
// the timing values of each readout mode, and its exposure rules.
struct Large_Sensor_Variant {
  std::span<const Register_Entry> InitTable;
  std::span<const Register_Entry> AfterInit;  // InitCamera's writes after the start-up list
  std::array<std::span<const Register_Entry>, 4> ModeTables;  // by Large_Mode
  std::array<Mode_Timing, 4> Timings;                          // by Large_Mode
  int iLongExtraLines = 20;   // lines beyond the exposure's on the long path
  int iShortMargin = 3;       // lines kept out of the shutter on the short path
  const char* pszEnterLong = "-----Enter long exp mode\n";
  const char* pszExitLong = "-----Exit long exp mode\n";
  // The sensor's high-speed readout is 8-bit only: 16-bit output reads normally whatever
  // the high-speed flag says.
  bool bHighSpeed8BitOnly = false;
};
extern const Large_Sensor_Variant kKtc6200Variant;

}  // namespace Ktr

class CCameraS6200 : public CCameraModelFrame<CCameraCool> {
 public:
  // A hardware bin at bin 2, 3 or 4 takes a window of an even height and a width on
  // multiples of 8 only.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // The start is aligned (x to 16 columns, y to the readout's rows) and clamped into the
  // sensor; a start pulled back to the edge goes onto the 16-column grid again, so that the
  // sensor's start register, the dark frame and the hot-pixel map agree.
  bool SetStartPos(int start_x, int start_y) override;
  bool SetHardwareBin(bool on) override;
  // With a high-speed readout of 8-bit output only, 16-bit output outside a hardware bin
  // only stores the flag.
  bool SetHighSpeedMode(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // An impossible hardware bin is refused (logged, false) with nothing written or changed.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  // The temperature ReadTemperature cached last; nothing is read from the camera.
  float GetSensorTempInside() override { return this->fTemperature.load(); }

  // Read-modify-write of register 0x000: bit 0 standby, bit 2 streaming.
  void SetSensorStandby(bool on) { SetSensorReg0Bit(0, on); }
  void SetSensorReg0Bit2(bool on) { SetSensorReg0Bit(2, on); }

  const Ktr::Large_Sensor_Variant& Variant;

 protected:
  CCameraS6200(const Ktr::Model_Record& record, const Ktr::Large_Sensor_Variant& variant);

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

  // The readout mode's registers after its table (and the FPGA pixel mode).
  virtual void ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit);

  // The readout mode of the flags; false for a hardware bin the sensor cannot take.
  bool LargeModeOf(bool hardware_bin, int bin, bool high_speed, bool output_16bit, Ktr::Large_Mode* mode) const;
  // The high-speed readout is in force at this output width.
  bool HighSpeedReadout(bool output_16bit) const {
    return this->bHighSpeed && !(Variant.bHighSpeed8BitOnly && output_16bit);
  }
  // The 2 x 2 (bins 2 and 4) or 3 x 3 (bin 3) readout of the sensor is in force.
  bool SensorBinning() const { return this->bHardwareBin && this->iBin >= 2 && this->iBin <= 4; }
  void SetSensorReg0Bit(int bit, bool on);
  // The readout's rows and columns (the output times the read factor).
  int Rows() const { return this->iRoiHeight * this->ReadoutFactor(); }
  int Columns() const { return this->iRoiWidth * this->ReadoutFactor(); }
};

class CCameraS6200MM_Pro final : public CCameraS6200 {
 public:
  CCameraS6200MM_Pro();
  bool SetWB(int red, int blue, bool auto_wb) override;
};

class CCameraS6200MC_Pro final : public CCameraS6200 {
 public:
  CCameraS6200MC_Pro();
};
