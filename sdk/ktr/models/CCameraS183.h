#pragma once
// The KTC183 cameras: CCameraS183MM and CCameraS183MC (uncooled, frames straight to USB) and
// CCameraS183GT and CCameraS183MM_Pro (cooled, with the FPGA's DDR frame buffer, its exposure
// timer and its output share), over one 5496 x 3672 sensor with 8-bit registers at 16-bit
// addresses. Four readout modes: normal 12-bit, high speed (8-bit output only), the sensor's
// 2 x 2 bin (also the first half of bin 4) and its 3 x 3 bin.
//
// The window is the FPGA's: it takes the columns and rows of the sensor's stream from its start
// registers, the sensor is told only the first row and the rows to skip. A long exposure is
// held by the FPGA's trigger while the host waits; the uncooled members let the sensor's frame
// run as long as the exposure, the cooled ones keep the sensor's frame and time the exposure
// in the FPGA.

#include <array>
#include <cstdint>

#include "sdk/ktr/models/CCameraModelFrame.h"

namespace Ktr {

// What every camera over the KTC183 sensor records alike: its size, pixel and depth, the
// electrons and the gain and offset references and ranges, the USB 3 bandwidth and link rate,
// the line length, the stored hardware bin, the destructor's log and the trigger worker, and
// the start-up's end (its end-of-start-up command after the FPGA's set-up in StartCooler, the
// sensor alone left in standby). The bin rule is each class's own.
constexpr Model_Record Ktc183_Sensor_Record(const char* class_name, int product_id, const char* name,
                                            const char* key, bool ddr, bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, ddr, colour);
  s.iMaxWidth = 5496;
  s.iMaxHeight = 3672;
  s.dPixelSizeUm = 2.4;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 3.62f;
  s.aiGainOffsetRef = {2, 5, 270, 10};
  s.Ranges.iGainMax = 450;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 225;
  s.usHMAX = 250;
  s.bHasHardwareBin = true;
  s.bStoresHardwareBin = true;
  s.iLinkRateUSB3 = 383445;
  s.pszShortestLineLog = "pkg:%d \n";
  s.bLogsDestructor = true;
  s.bTriggerWorker = true;
  s.StartUp.byStartDoneCmd = 0;
  s.StartUp.bEndsInStandby = false;
  s.Worker.uStartSettleMs = 20;
  return s;
}

// The records of the four classes: MM, MC, GT, MM_Pro.
extern const std::array<Model_Record, 4> kKtc183Models;
// The sensor's start-up list, the same for all four (four sleeps among it).
extern const std::array<Register_Entry, 54> kKtc183StartupList;

// The readout modes: sensor registers 0x03-0x07, the shortest line in sensor clocks, the lines
// a frame takes beyond the FPGA's rows at the bandwidth's pace, and the FPGA's LVDS channel mode.
struct Ktc183_Mode_Row {
  std::array<uint8_t, 5> abyRegs;
  int iMinHMAX;
  int iBlankLines;
  int iChannelMode;
};
enum Ktc183_Mode { kKtc183Bin2x2 = 0, kKtc183Bin3x3 = 1, kKtc183HighSpeed = 2, kKtc183Normal = 3 };
extern const std::array<Ktc183_Mode_Row, 4> kKtc183ModeRows;

// What the FPGA takes of the sensor's stream for a window, and the shortest frame in sensor
// lines: from the window's start column, output width and height, bin and hardware-bin flag.
struct Ktc183_Window {
  bool bValid = false;  // a hardware bin of a factor the sensor has no mode for
  uint16_t usFPGAHStart = 0, usFPGAVStart = 0;
  int iFPGAWidth = 0, iFPGAHeight = 0;
  int iFrameLines = 0;
};
Ktc183_Window Ktc183_Window_Of(int start_x, int width, int height, int bin, bool hardware_bin);

// The sensor's gain registers for a gain in 0.1 dB (0..450): the analog value and the 6 dB
// digital steps above 27 dB.
struct Ktc183_Gain {
  int iAnalog = 0;
  int iDigitalSteps = 0;
};
Ktc183_Gain Ktc183_Gain_Of(int gain);

}  // namespace Ktr

template <typename Base>
class CCameraS183 : public CCameraModelFrame<Base> {
 public:
  bool InitCamera() override;
  // A hardware bin at bin 2, 3 or 4 takes a window of an even height and a width on
  // multiples of 8 only.
  bool SetResolution(int width, int height, int bin, int image_type) override;
  bool SetStartPos(int start_x, int start_y) override;
  // With a hardware bin in force or 16-bit output the flag is only stored.
  bool SetHighSpeedMode(bool on) override;
  bool SetHardwareBin(bool on) override;
  // False, changing nothing, while a capture runs in a trigger mode.
  bool SetExp(int64_t exposure_us, bool auto_exp) override;
  bool SetWB(int red, int blue, bool auto_wb) override;

  bool InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) override;
  void SetOutput16Bits(bool on) override;
  void CalcFrameTime() override;
  void CalcMaxFPS() override;
  // The FPGA window and the shortest frame of the current window; unchanged (logged) for a
  // hardware bin of a factor the sensor has no mode for.
  void CalcParaVal();

  // The exposure from which long-exposure mode is used: per camera on the uncooled members
  // (2.5 s once initialised on a USB 2 link, else 1 s), 1 s on the cooled ones.
  int64_t LongExposureThresholdUs() const;

  // The window members of CalcParaVal.
  uint16_t usFPGAHStart = 0, usFPGAVStart = 0;
  int iFPGAWidth = 0, iFPGAHeight = 0;
  int iFrameLines = 0;
  int64_t lLongExpThresholdUs = 1000000;

 protected:
  explicit CCameraS183(const Ktr::Model_Record& record);

  void StartSensor() override;
  // The FPGA's end-of-start-up command comes after its white-balance gains, before the
  // cooler.
  void StartCooler() override;
  void ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) override;
  void ProgramWindowStart() override;
  bool Cam_SetResolution() override;
  void WriteLineLength() override {}  // the line length is the FPGA's alone
  bool WriteExposure(uint32_t vmax, uint32_t shutter) override;
  bool WriteGain(int gain) override;
  bool WriteOffset(int offset) override;
  void StartSensorStreaming() override;
  void StopSensorStreaming() override;
  void LongExposure(Ktr::Long_Exposure_Pass& pass) override;
  // Leaves long-exposure mode once the exposure is below the threshold again.
  void AfterLongExposureTransfer(const std::atomic<bool>& running) override;

 private:
  // The cooled members: the DDR buffer, the FPGA's exposure timer, the fixed threshold.
  bool DDRMember() const { return this->Record.bDDRBuffer; }
  bool SensorBinning() const { return this->bHardwareBin && this->iBin >= 2 && this->iBin <= 4; }
  // Writes one row of kKtc183ModeRows and takes its timing.
  void ProgramModeRow(int index);
  bool LongExposureWanted(int64_t exposure_us) const { return exposure_us >= LongExposureThresholdUs(); }
  // The rounded start SetStartPos was asked for, for its log line.
  int iAskedX = 0, iAskedY = 0;
};

class CCameraS183MM final : public CCameraS183<CCameraBase> {
 public:
  CCameraS183MM();
};
class CCameraS183MC final : public CCameraS183<CCameraBase> {
 public:
  CCameraS183MC();
};
class CCameraS183GT final : public CCameraS183<CCameraCool> {
 public:
  CCameraS183GT();
};
class CCameraS183MM_Pro final : public CCameraS183<CCameraCool> {
 public:
  CCameraS183MM_Pro();
};

extern template class CCameraS183<CCameraBase>;
extern template class CCameraS183<CCameraCool>;
