#pragma once
// The VOZ178 cameras: CCameraS178MC and CCameraS178MM (uncooled), CCameraS178MC_C and
// CCameraS178MM_C (cooled) and CCameraS178MC_Pro and CCameraS178MM_Pro (cooled, with the
// FPGA's DDR frame buffer, its exposure timer and its bandwidth limiter), over one sensor
// programming. The sensor has 16-bit register addresses and 8-bit values; gain, window start
// and exposure are written under its register hold 0x3007.
//
// The family captures in the trigger modes too, one frame per trigger, through the frame's
// trigger worker; the exposure cannot change while such a capture runs. The frame length
// lives only in the FPGA: the sensor gets the shutter value alone. With a hardware bin at bin
// 2 or 4 the sensor bins 2 x 2 itself (at bin 4 GetImage bins the rest by 2).

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of the six classes: MC, MC_C, MC_Pro, MM, MM_C, MM_Pro.
extern const std::array<Model_Record, 6> kVoz178Models;
// The sensor's start-up list, the same for all six: 89 entries, one of them a sleep.
extern const std::array<Register_Entry, 89> kVoz178StartupList;

}  // namespace Ktr

template <typename Base>
class CCameraS178 : public CCameraModelFrame<Base> {
 public:
  // Not the reconfigure pattern: the capture runs on; with a hardware bin in force or 16-bit
  // output the flag is only stored.
  bool SetHighSpeedMode(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  // False, changing nothing, while a capture runs in a trigger mode.
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool IsHardwareBinActive() override;

  // The readout mode follows the flags here: hardware bin, high speed (8-bit output only),
  // else normal.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  // The clock register follows the clock (the Pro: the hardware bin); the clock itself is
  // 6,750 kHz under a hardware bin and 27,000 kHz otherwise (the Pro: 20,000 kHz always).
  bool SetCMOSClk(int clock) override;
  bool InitCMOSClk() override;

 protected:
  explicit CCameraS178(const Ktr::Model_Record& record);

  void StartSensor() override;
  bool AfterFPGAStart() override;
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

 private:
  bool Pro() const { return this->Record.bDDRBuffer; }
  bool HardwareBinActive() const { return this->bHardwareBin && (this->iBin == 2 || this->iBin == 4); }
};

class CCameraS178MC final : public CCameraS178<CCameraBase> {
 public:
  CCameraS178MC();
};
class CCameraS178MC_C final : public CCameraS178<CCameraCool> {
 public:
  CCameraS178MC_C();
};
class CCameraS178MC_Pro final : public CCameraS178<CCameraCool> {
 public:
  CCameraS178MC_Pro();
};
class CCameraS178MM final : public CCameraS178<CCameraBase> {
 public:
  CCameraS178MM();
};
class CCameraS178MM_C final : public CCameraS178<CCameraCool> {
 public:
  CCameraS178MM_C();
};
class CCameraS178MM_Pro final : public CCameraS178<CCameraCool> {
 public:
  CCameraS178MM_Pro();
};

extern template class CCameraS178<CCameraBase>;
extern template class CCameraS178<CCameraCool>;
