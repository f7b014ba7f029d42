#pragma once
// The ROD462OV colour cameras (CCameraS462MC, uncooled; CCameraS462MC_Pro, cooled with the
// FPGA's DDR frame buffer) and the programming they share with the VER290 classes
// (CCameraS290.h), whose sensor has the same register map.
//
// The sensor runs as a slave of the FPGA's timing: frame length and line length live in the
// FPGA only; the sensor holds the shutter, window, gain, black level and readout mode. Gain,
// shutter and window start are written under the register hold 0x3001.
//
// Two schemes: the clock-switching one (no DDR buffer; the clock follows the readout: normal,
// 8-bit high speed or 2 x 2 hardware bin, and the bandwidth stretches the line), and the
// fixed-clock DDR one (the Pro classes: 20 MHz, the line at its shortest, the FPGA throttles
// its output and times the exposure). Both capture in the trigger modes too, one frame per
// trigger; the exposure cannot change while such a capture runs.

#include <array>
#include <cstdint>
#include <span>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// What differs between the models on this sensor.
struct Rod462_Rules {
  int iGainSwitch = 80;  // high conversion gain above it; the gain code counts from it
  // The clock-switching scheme's shortest line at 18,562 kHz, 37,124 kHz and any other clock
  // outside the 2 x 2 readout (that one is 145 in every model).
  std::array<int, 3> aiMinLine{};
  std::span<const Register_Entry> StartupList;  // the sensor's first list
  uint8_t by305F = 0x01;                        // the clock setting's last byte
  bool bStandbyAroundStart = true;              // the window start written in standby
  bool bBit6InEveryExposure = false;            // FPGA register 0 bit 6 set at every exposure
};

// The records of both ROD462OV classes: [0] CCameraS462MC, [1] CCameraS462MC_Pro.
extern const std::array<Model_Record, 2> kRod462Models;
// The writes every model on this sensor starts with, in ascending register order: 45 rows.
inline constexpr std::array<Register_Entry, 45> kRod462SharedWrites = {{
    {0x300E, 0x00}, {0x300F, 0x00}, {0x3010, 0x21}, {0x3012, 0x64}, {0x3016, 0x09}, {0x305C, 0x18}, {0x305E, 0x20},
    {0x3070, 0x02}, {0x3071, 0x11}, {0x309B, 0x10}, {0x30A2, 0x02}, {0x30A6, 0x20}, {0x30A8, 0x20}, {0x30AA, 0x20},
    {0x30AC, 0x20}, {0x30B0, 0x43}, {0x3119, 0x9E}, {0x311C, 0x1E}, {0x311E, 0x08}, {0x3128, 0x05}, {0x313D, 0x83},
    {0x3150, 0x03}, {0x315E, 0x1A}, {0x3164, 0x1A}, {0x317E, 0x00}, {0x32B8, 0x50}, {0x32B9, 0x10}, {0x32BA, 0x00},
    {0x32BB, 0x04}, {0x32C8, 0x50}, {0x32C9, 0x10}, {0x32CA, 0x00}, {0x32CB, 0x04}, {0x332C, 0xD3}, {0x332D, 0x10},
    {0x332E, 0x0D}, {0x3358, 0x06}, {0x3359, 0xE1}, {0x335A, 0x11}, {0x3360, 0x1E}, {0x3361, 0x61}, {0x3362, 0x10},
    {0x33B0, 0x50}, {0x33B2, 0x1A}, {0x33B3, 0x04},
}};
// The ROD462OV's start-up list: 0x3003, a 20 ms sleep, the shared writes merged in ascending
// order with 25 of its own, standby last; 73 rows.
extern const std::array<Register_Entry, 73> kRod462StartupList;
extern const Rod462_Rules kRod462Rules;

// The record of a class on this sensor with the constants all share: `pro` the fixed-clock
// DDR scheme (a cooled base), else the clock-switching one; the ROD462OV's e-/ADU, gain-offset
// references and offset range, which the VER290 records change.
constexpr Model_Record Rod462_Family_Record(const char* class_name, int product_id, const char* name, const char* key,
                                            bool pro, bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, colour);
  s.iMaxWidth = 1936;
  s.iMaxHeight = 1096;
  s.dPixelSizeUm = 2.9;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.bHasST4 = true;
  s.fElecPerADU = 2.85f;
  s.aiGainOffsetRef = {15, 18, 380, 395};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 500;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.iCMOSClk = pro ? 20000 : 9281;
  s.iMinCMOSClk = s.iCMOSClk;
  s.usHMAX = pro ? 218 : 203;
  s.iLinkRateUSB3 = 360715;
  // Until the clock is first set: the shortest line 1100; the frame length is the rows and
  // 18 lines; the FPGA drops the sensor's first 9 rows.
  s.Modes = {{{1100, 18, 9, 0}, {1100, 18, 9, 0}, {1100, 18, 9, 0}}};
  s.bStoresHardwareBin = true;  // a loaded 2 x 2 readout is kept
  s.eBinRule = Bin_Rule::kHardwareEvery;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.bTriggerWorker = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.StartUp.iPixelModeWrites = 2;
  s.StartUp.bBandwidthLast = true;
  s.StartUp.bEndsInStandby = false;
  s.pLongExposure = &kSequenceA;
  return s;
}

}  // namespace Ktr

template <typename Base>
class CCameraS462 : public CCameraModelFrame<Base> {
 public:
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetGain(int gain, bool auto_gain) override;
  // Unclamped: the value's two bytes go to the black level.
  bool SetOffset(int offset) override;
  bool SetHighSpeedMode(bool on) override;
  // Accepted, changing nothing: the flag is only ever on from a loaded setting.
  bool SetHardwareBin(bool on) override;
  // False, changing nothing, while a capture runs in a trigger mode.
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetWB(int red, int blue, bool auto_wb) override;

  // The readout registers are SetOutput16Bits's and Cam_SetResolution's; this sets the bin.
  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  // The readout rate bits of 0x3009 (keeping the conversion-gain bit) and the shortest line
  // of the clock and readout.
  bool SetCMOSClk(int clock) override;
  bool InitCMOSClk() override;

  const Ktr::Rod462_Rules& Rules;

 protected:
  CCameraS462(const Ktr::Model_Record& record, const Ktr::Rod462_Rules& rules);

  void StartSensor() override;
  bool AfterFPGAStart() override;
  // FPGA register 26 = 4 first.
  void StartCooler() override;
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

  bool Pro() const { return this->Record.bDDRBuffer; }
  // The sensor's 2 x 2 readout.
  bool TwoByTwo() const { return this->bHardwareBin && this->iBin == 2; }

 private:
  // The long-exposure switch at 1 s: the FPGA's bits 6 and 7 on entry, off on leaving with
  // the clock set again.
  void SwitchLongExposure(int64_t exposure_us);
};

class CCameraS462MC final : public CCameraS462<CCameraBase> {
 public:
  CCameraS462MC();
};

class CCameraS462MC_Pro final : public CCameraS462<CCameraCool> {
 public:
  CCameraS462MC_Pro();
};

extern template class CCameraS462<CCameraBase>;
extern template class CCameraS462<CCameraCool>;
