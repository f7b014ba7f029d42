#pragma once
// The KTC1600 cameras: seven classes over one 4656 x 3520 sensor with 16-bit registers, along
// three axes: with the FPGA's DDR frame buffer (CCameraS1600MM_Pro, CCameraS1600MC_Pro,
// CCameraS1600GT) or without (CCameraS1600MC, CCameraS1600MC_C, CCameraS1600MM_C,
// CCameraS1600MM), colour or mono, cooled (all but CCameraS1600MC and CCameraS1600MM) or not.
//
// With the buffer the sensor always runs at its mode's shortest line and the FPGA paces the
// link; without it the line is stretched so that a frame never outruns the link. A long
// exposure is held by the FPGA's trigger while the host waits in 100 ms steps; the buffered
// models keep the sensor's frame meanwhile. Four readout modes: the sensor's 2 x 2 bin (also
// the first half of bin 4), its 3 x 3 bin, 10-bit (8-bit output in high speed) and 12-bit.
//
// Maker data: the start-up list and the four mode tables are known only in part (their
// structure and the rows that select the modes); the other rows are marked unknown and never
// sent.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of the seven classes: MM_Pro, MC, MC_Pro, MC_C, MM_C, MM, GT.
extern const std::array<Model_Record, 7> kKtc1600Models;
// The sensor's start-up list (one sleep among it).
extern const std::array<Register_Entry, 478> kS1600InitRegs;
// The readout modes' tables of the same 75 rows: hardware bin 2 (and 4), hardware bin 3,
// 10-bit, 12-bit.
enum Ktc1600_Mode { kKtc1600Bin2 = 0, kKtc1600Bin3 = 1, kKtc1600Mode10Bit = 2, kKtc1600Mode12Bit = 3 };
extern const std::array<std::array<Register_Entry, 75>, 4> kS1600ModeTables;
// The short sensor sequences (SensorLongExpBegin's last row depends on the buffer).
extern const std::array<Register_Entry, 8> kS1600WakeUp;
extern const std::array<Register_Entry, 10> kS1600LongExpEnd;
extern const std::array<Register_Entry, 7> kS1600Standby;

// The two gain stages (sensor registers 82 and 84, 256 = x1) of a gain of 0..600.
struct Ktc1600_Gain {
  int iStage1 = 256, iStage2 = 256;
};
Ktc1600_Gain Ktc1600_Gain_Of(int gain);

}  // namespace Ktr

template <typename Base>
class CCameraS1600 : public CCameraModelFrame<Base> {
 public:
  bool InitCamera() override;
  // A hardware bin at bin 2, 3 or 4 takes a window of an even height and a width on
  // multiples of 8 only. The sensor is woken for the change and left in standby; a running
  // capture is stopped first and started again after, so that its stream wakes it.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  // With a hardware bin in force or 16-bit output the flag is only stored.
  bool SetHighSpeedMode(bool on) override;
  bool SetHardwareBin(bool on) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  // Colour models: the red and blue pixels' FPGA gains; mono models: nothing.
  bool SetWB(int red, int blue, bool auto_wb) override;
  // Mono models: the FPGA gains of the second and third pixel of each cell; colour: nothing.
  void SetPatternAdjust(int value) override;

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  // Picks and writes the readout mode of the flags at `bin`; stores the bin.
  void InitSensorBinning(int bin);
  void SensorWakeUp();
  void SensorStandby();
  void SensorLongExpBegin();
  void SensorLongExpEnd();

  // The exposure from which long-exposure mode is used: 2 s, or 5 s on a model without the
  // buffer on a USB 2 link (set by InitCamera).
  int64_t lLongExpThresholdUs = 5000000;

 protected:
  explicit CCameraS1600(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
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
  unsigned int ResendWaitMs(int64_t frame_us) const override;

 private:
  // The models with the DDR buffer: their clock, timing and exposure programming.
  bool DDRModel() const { return this->Record.bDDRBuffer; }
  bool SensorBinning() const { return this->bHardwareBin && this->iBin >= 2 && this->iBin <= 4; }
  // FPGA register 0 while the stream runs: the link's run value, or the long-exposure one;
  // bit 1 under the sensor's bin.
  int StreamingReg0() const;
  void WriteFPGAHeld(std::initializer_list<std::pair<int, int>> writes);
};

class CCameraS1600MM_Pro final : public CCameraS1600<CCameraCool> {
 public:
  CCameraS1600MM_Pro();
};
class CCameraS1600MC final : public CCameraS1600<CCameraBase> {
 public:
  CCameraS1600MC();
};
class CCameraS1600MC_Pro final : public CCameraS1600<CCameraCool> {
 public:
  CCameraS1600MC_Pro();
};
class CCameraS1600MC_C final : public CCameraS1600<CCameraCool> {
 public:
  CCameraS1600MC_C();
};
class CCameraS1600MM_C final : public CCameraS1600<CCameraCool> {
 public:
  CCameraS1600MM_C();
};
class CCameraS1600MM final : public CCameraS1600<CCameraBase> {
 public:
  CCameraS1600MM();
};
class CCameraS1600GT final : public CCameraS1600<CCameraCool> {
 public:
  CCameraS1600GT();
};

extern template class CCameraS1600<CCameraBase>;
extern template class CCameraS1600<CCameraCool>;
