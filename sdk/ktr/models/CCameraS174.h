#pragma once
// The VIR174 cameras: CCameraS174MM, CCameraS174MM_Mini (USB 2), CCameraS174MM_C and the
// colour CCameraS174MC and CCameraS174MC_C, the exposure group A, and CCameraS174MM_Pro and
// CCameraS174MC_Pro with the DDR frame buffer, group B; over one sensor with 8-bit registers
// at 16-bit addresses and the group hold 0x20C.
//
// The classes serve two camera firmware generations, told by the firmware version read at
// open: from 18 on the line length and frame length go to the FPGA through its setters; up
// to 17 they go into the sensor and the FPGA is written register by register. A long
// exposure (from 400 ms on old firmware, from 4 s on new) stretches the sensor frame; on new
// firmware the worker also holds the FPGA's exposure trigger through it. Bin 2 is software.

#include <array>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// The records of the five classes: MM, MM_Mini, MM_C, MM_Pro, MC_Pro.
extern const std::array<Model_Record, 5> kVir174Models;
// The records of the colour classes of group A: MC, MC_C.
extern const std::array<Model_Record, 2> kVir174ColourModels;
// The sensor's start-up list, the same for all five: 31 entries, one of them a sleep.
extern const std::array<Register_Entry, 31> kVir174StartupList;
// The old firmware's line length of a long exposure.
uint16_t Vir174_Long_Line(int64_t exposure_us);
// The old firmware's longest exposure: a frame of 0xFFFF lines of 65,535 clocks at 13,920 kHz.
int64_t Vir174_Old_Firmware_Exposure_Max();

}  // namespace Ktr

template <typename Base>
class CCameraS174 : public CCameraModelFrame<Base> {
 public:
  bool InitCamera() override;
  bool SetHighSpeedMode(bool on) override;
  bool SetFPSPerc(int percent, bool auto_bandwidth) override;
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetWB(int red, int blue, bool auto_wb) override;
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  bool SetCMOSClk(int clock) override;
  bool InitCMOSClk() override;

  // The camera runs firmware 18 or later.
  bool NewFirmware() const { return this->byFirmwareVer >= 18; }
  // The line length before long-exposure mode, restored when it ends.
  uint16_t usSavedHMAX = 0;

 protected:
  explicit CCameraS174(const Ktr::Model_Record& record);

  void StartSensor() override;
  void ProgramReadoutMode(Ktr::Readout_Mode /*mode*/, bool /*output_16bit*/) override {}  // SetOutput16Bits's
  void AlignStart(int& x, int& y) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override;
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  bool DDRReloadActive() const override { return NewFirmware() && this->Record.Worker.bDDRReload; }
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;

 private:
  bool GroupB() const { return this->Record.bDDRBuffer; }
  bool Mini() const { return this->Record.iProductId == 0x1749; }
  // The shortest line SetFPSPerc may use.
  int LineFloor() const { return Mini() ? 780 : this->iMinHMAX; }
  int NormalClock() const { return NewFirmware() ? this->Record.iCMOSClk : 74250; }
  // Writes the line length where the firmware keeps it.
  void ProgramLineLength();
};

class CCameraS174MM final : public CCameraS174<CCameraBase> {
 public:
  CCameraS174MM();
};
class CCameraS174MM_Mini final : public CCameraS174<CCameraBase> {
 public:
  CCameraS174MM_Mini();
};
class CCameraS174MM_C final : public CCameraS174<CCameraCool> {
 public:
  CCameraS174MM_C();
};
class CCameraS174MM_Pro final : public CCameraS174<CCameraCool> {
 public:
  CCameraS174MM_Pro();
};
class CCameraS174MC_Pro final : public CCameraS174<CCameraCool> {
 public:
  CCameraS174MC_Pro();
};
class CCameraS174MC final : public CCameraS174<CCameraBase> {
 public:
  CCameraS174MC();
};
class CCameraS174MC_C final : public CCameraS174<CCameraCool> {
 public:
  CCameraS174MC_C();
};

extern template class CCameraS174<CCameraBase>;
extern template class CCameraS174<CCameraCool>;
