// The VIR174 models: their records, the sensor's start-up list and the sensor programming the
// five classes share on both firmware generations.

#include "sdk/ktr/models/CCameraS174.h"

#include <algorithm>
#include <cstdint>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Builds a record from the common USB 3 one and overrides what this family changes. The clock is
// in kHz, and clock and line go together: 1440 at 37125 and 780 at 20000 both give a line of about
// 39 us.
constexpr Model_Record vir174(const char* class_name, int product_id, const char* name, const char* key,
                              bool group_b, bool colour, bool usb3, int exposure_max, int clock, uint16_t line) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, group_b, colour);
  s.iMaxWidth = 1936;
  s.iMaxHeight = 1216;
  s.dPixelSizeUm = 5.86;
  s.iADCBitDepth = 12;
  s.iBayerPattern = colour ? KTC_BAYER_RG : KTC_BAYER_GR;
  s.abyFurtherBins = {2};
  s.bUSB3Camera = usb3;
  s.bHasST4 = !colour;
  s.fElecPerADU = 7.92f;
  s.aiGainOffsetRef = {10, 27, 240, 90};
  s.Ranges.iGainMax = 400;
  s.Ranges.iExpMax = exposure_max;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 200;
  s.iCMOSClk = clock;  // on new firmware
  s.usHMAX = line;
  // Product 0x1749, the Mini, is the one model without high speed; SetOutput16Bits accordingly
  // never writes the mode rows to it.
  s.bHasHighSpeed = product_id != 0x1749;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.iLinkRateUSB3 = 390000;
  s.iLinkRateUSB2 = 43272;
  // The 38 is the count of lines that Cam_SetResolution and SetExp add to the window's rows, and
  // the 11 is the vertical start that Cam_SetResolution gives the FPGA, so these numbers must
  // change together.
  s.Modes = {{{line, 38, 11, 0}, {line, 38, 11, 0}, {line, 38, 11, 0}}};
  s.Worker.bSecondGetLenLine = true;
  s.Worker.bEmptyExemptInLongSnap = false;
  s.Worker.bGetOneFrameLine = false;
  if (colour) {
    s.Ranges.iWB_RDefault = 60;
    s.Ranges.iWB_BDefault = 99;
    s.iWB_R = 60;
    s.iWB_B = 99;
  }
  return s;
}

// A colour class of group A: unlike the Pro, it has the guide port.
constexpr Model_Record vir174_colour(const char* class_name, int product_id, const char* name, const char* key,
                                     int exposure_max) {
  Model_Record s = vir174(class_name, product_id, name, key, false, true, true, exposure_max, 37125, 1440);
  s.bHasST4 = true;
  return s;
}

}  // namespace

// The constructors at the end of the file pick their record by index, so the order here must match
// theirs.
const std::array<Model_Record, 5> kVir174Models = {
    vir174("CCameraS174MM", 0x174B, "KTR VIR174MM", "VIR174MM", false, false, true, 300000000, 37125, 1440),
    vir174("CCameraS174MM_Mini", 0x1749, "KTR VIR174MM Mini", "VIR174MM Mini", false, false, false, 2000000000, 20000,
           780),
    vir174("CCameraS174MM_C", 0x174D, "KTR VIR174MM-Cool", "VIR174MM-C", false, false, true, 2000000000, 37125, 1440),
    vir174("CCameraS174MM_Pro", 0x174F, "KTR VIR174MM-Pro", "VIR174MM-Pro", true, false, true, 2000000000, 20000, 780),
    vir174("CCameraS174MC_Pro", 0x174E, "KTR VIR174MC-Pro", "VIR174MC-Pro", true, true, true, 2000000000, 20000, 780),
};

const std::array<Model_Record, 2> kVir174ColourModels = {
    vir174_colour("CCameraS174MC", 0x174A, "KTR VIR174MC", "VIR174MC", 300000000),
    vir174_colour("CCameraS174MC_C", 0x174C, "KTR VIR174MC-Cool", "VIR174MC-C", 2000000000),
};

// The first entry writes 1 to 0x200, the value StopSensorStreaming leaves there;
// StartSensorStreaming later writes 0. Several rows, such as 0x292 and 0x412, are written again by
// SetCMOSClk or SetOutput16Bits, so changing them here alone does not last.
const std::array<Register_Entry, 31> kVir174StartupList = {{
    {0x200, 0x01}, {kSleepRegister, 20}, {0x228, 0x30}, {0x292, 0x20}, {0x293, 0x00}, {0x294, 0x20},
    {0x295, 0x00}, {0x2A0, 0xA4},        {0x2A5, 0x08}, {0x2BC, 0x10}, {0x2BE, 0x45}, {0x2BF, 0x20},
    {0x2C0, 0x02}, {0x2D7, 0x00},        {0x412, 0x20}, {0x413, 0x20}, {0x41A, 0x08}, {0x567, 0x04},
    {0x568, 0x11}, {0x56C, 0x05},        {0x573, 0x0C}, {0x575, 0x0F}, {0x58F, 0x7C}, {0x7B7, 0x04},
    {0x7C5, 0x85}, {0x7D5, 0x5A},        {0x825, 0x10}, {0x82B, 0xE0}, {0x82C, 0x0A}, {0x830, 0xAF},
    {0x831, 0x10},
}};

// Clocks in kHz for the old firmware: the first for normal exposures, the second for long ones,
// where a slower clock stretches the line.
constexpr int kOldClock = 74250;
constexpr int kLongClock = 13920;

// Picks the line length for a long exposure on the old firmware so that the line count fits the
// 16-bit frame length. At 13920 kHz a line of 0x0800 lasts about 147.1 us, so just under 9 s needs
// about 61170 lines, below 65535. Line length and time limit then double together up to the last
// step.
uint16_t Vir174_Long_Line(int64_t exposure_us) {
  if (exposure_us < 9000000) return 0x0800;
  if (exposure_us < 18000000) return 0x1000;
  if (exposure_us < 36000000) return 0x2000;
  if (exposure_us < 72000000) return 0x4000;
  if (exposure_us < 144000000) return 0x8000;
  return 0xFFFF;
}

// The 64-bit start value matters, as the product overflows 32 bits. The result is 308490005 us,
// about 308 s: models with a 2000 s range are cut to it, while those with 300 s keep their own
// limit.
int64_t Vir174_Old_Firmware_Exposure_Max() {
  // The frame length is capped at 0xFFFF lines, 10 of them beyond the exposure.
  return int64_t{0xFFFF - 10} * 0xFFFF * 1000 / kLongClock;
}

}  // namespace Ktr

namespace {

using Ktr::kLongClock;
using Ktr::kOldClock;
constexpr uint16_t kHold = 0x20C;
// Microseconds of exposure not covered by the line count: SetExp subtracts them before it converts
// a time to lines, and adds them to the frame time of the models outside group B.
constexpr float kShutterLeadUs = 13.73f;

struct Mode_Row {
  uint16_t reg;
  uint8_t normal, high_speed;
};
// Where a register is also in the start-up list, the normal column repeats the value from there,
// so leaving high speed restores the start-up state.
constexpr Mode_Row kModeRows[] = {
    {0x21C, 0x11, 0x10}, {0x214, 0x01, 0x00}, {0x2BC, 0x10, 0x30}, {0x2BF, 0x20, 0x40},
    {0x2C0, 0x02, 0x01}, {0x2C6, 0x03, 0x01}, {0x2D2, 0x0F, 0x05}, {0x412, 0x20, 0x40},
    {0x413, 0x20, 0x40}, {0x41A, 0x08, 0x0F}, {0x568, 0x11, 0x22}, {0x575, 0x0F, 0x0B},
};

}  // namespace

// Stores starting values only; nothing is sent to the camera until InitCamera.
template <typename Base>
CCameraS174<Base>::CCameraS174(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {
  // The firmware is read at open: until then the clock is the old firmware's.
  this->iFclk = kOldClock;
  this->iMinHMAX = record.usHMAX;
  this->iLinkRate = record.iLinkRateUSB2;
  usSavedHMAX = record.usHMAX;
}

// Writes the shared list first and then the model's own rows, which also end with 0x213 = 0. The
// zeros that the common rows put in 0x21C and 0x214 last only until SetOutput16Bits writes the
// mode rows.
template <typename Base>
void CCameraS174<Base>::StartSensor() {
  const auto write = [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg8(reg, value & 0xFF); };
  Ktr::Write_Register_List(Ktr::kVir174StartupList, write);
  static constexpr Ktr::Register_Entry kCommon[] = {{0x21C, 0x00}, {0x214, 0x00}, {0x300, 0x03}, {0x213, 0x00}};
  static constexpr Ktr::Register_Entry kMini[] = {
      {0x2A9, 0x30}, {0x2C2, 0xA0}, {0x205, 0x20}, {0x21C, 0x41}, {0x214, 0x01}, {0x300, 0x03},
      {0x56A, 0x21}, {0x586, 0x68}, {0x587, 0x10}, {0x5A8, 0x31}, {0x62A, 0x90}, {0x62B, 0x51},
      {0x62C, 0xC9}, {0x64C, 0xA0}, {0x652, 0x90}, {0x655, 0xB0}, {0x7B1, 0x26}, {0x213, 0x00}};
  if (Mini())
    Ktr::Write_Register_List(kMini, write);
  else
    Ktr::Write_Register_List(kCommon, write);
}

// The order matters from the exposure range on: SetExp clamps to that range, SetOutput16Bits sets
// the shortest line and link rate that SetFPSPerc works from, and SetFPSPerc refuses to run below
// the normal clock. The exposure comes last because its line count depends on the final line
// length.
template <typename Base>
bool CCameraS174<Base>::InitCamera() {
  if (!this->IsOpened()) return false;
  this->thrWorking.SetFunc(this->WorkerBody());
  this->thrTrigger.SetFunc(this->TriggerBody());
  this->InitBuffers();
  this->SetHPCStates(true);
  this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);
  StartSensor();
  this->ResetFPGA();
  SleepMs(20);
  const bool fresh = NewFirmware();
  if (fresh) {
    // With new firmware these two registers are set once and the stream is started and stopped
    // through the FPGA. The old firmware path instead switches 0x212 at each start and stop.
    this->WriteSensorReg8(0x212, 0x01);
    this->WriteSensorReg8(0x22E, 0x00);
    // A failed buffer test ends the start-up here, before the cooler and the controls are set.
    if (GroupB() && !this->FPGADDRTest()) return false;
    this->SetFPGAReg0Bit5(true);
    this->StopFPGA();
    this->EnableFPGADDR(GroupB() && this->bDDRBuffer);
    this->SetFPGAPixelMode(1, false);
    this->SetFPGAWBGain(128, 128, 128, 128);
  } else {
    // The old firmware takes the same settings as plain registers. Registers 12 to 15 hold the
    // four pixel gains; SetWB later replaces 12 and 15 on colour models.
    this->WriteFPGAReg(1, 0x01);
    this->WriteFPGAReg(10, 0x01);
    for (const int reg : {12, 13, 14, 15}) this->WriteFPGAReg(reg, 128);
  }
  this->SendVendorCmd(0xAE);
  this->StartCooler();
  // The old firmware's frame length holds no longer exposure: the range says so, and longer
  // requests are clamped rather than cut short.
  this->ControlRanges.iExpMax =
      fresh ? this->Record.Ranges.iExpMax
            : static_cast<int>(std::min<int64_t>(this->Record.Ranges.iExpMax, Ktr::Vir174_Old_Firmware_Exposure_Max()));
  this->SetGamma(this->iGamma);
  SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
  this->SetOffset(this->iOffset);
  SetOutput16Bits(this->b16BitOutput);
  InitCMOSClk();
  if (this->bAutoBandwidth) this->iBandwidthPerc = 80;
  SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  this->SetGain(this->iGain, this->bAutoGain);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  return true;
}

template <typename Base>
bool CCameraS174<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  // The readout mode is SetOutput16Bits's, which every caller runs next.
  this->iBin = bin;
  return true;
}

// Chooses the readout mode and the shortest line, but does not write a line length: callers must
// run SetFPSPerc afterwards for the new limit to take effect.
template <typename Base>
void CCameraS174<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  const bool fresh = NewFirmware();
  if (Mini()) {
    this->SetFPGAPixelMode(1, on);
  } else {
    // High speed works with 8-bit output only. The stored flag is left alone, so going back to 8
    // bits brings high speed back.
    const bool high_speed = this->bHighSpeed && !on;
    for (const Mode_Row& row : kModeRows) this->WriteSensorReg8(row.reg, high_speed ? row.high_speed : row.normal);
    // The three pairs are nearly the same line time at different clocks: 125 at 20000, 230 at
    // 37125 and 462 at 74250 kHz are each about 6.2 us, and the high-speed values about 4.9 us.
    if (GroupB())
      this->iMinHMAX = high_speed ? 100 : 125;
    else if (fresh)
      this->iMinHMAX = high_speed ? 182 : 230;
    else
      this->iMinHMAX = high_speed ? 360 : 462;
    if (fresh) {
      if (high_speed)
        this->SetFPGAPixelMode(0, false);
      else
        this->SetFPGAPixelMode(1, on);
    } else {
      this->WriteFPGAReg(1, high_speed ? 0x00 : on ? 0x11 : 0x01);
      this->WriteFPGAReg(10, on ? 1 : 0);
    }
  }
  this->iLinkRate = this->LinkRate();
}

// A new mode changes the shortest line, which changes the line length and so the number of lines
// in an exposure; hence the whole chain is run again in this order.
template <typename Base>
bool CCameraS174<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  SetOutput16Bits(this->b16BitOutput);
  InitCMOSClk();
  SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  this->SetOffset(this->iOffset);
  return true;
}

// Other clock values write no sensor registers here but still go on to the base class. SetExp uses
// this to enter and leave the old firmware's long-exposure clock.
template <typename Base>
bool CCameraS174<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  if (clock == kLongClock) {
    this->WriteSensorReg8(0x292, 0x05);
    this->WriteSensorReg8(0x294, 0x05);
  } else if (clock == kOldClock || clock == this->Record.iCMOSClk) {
    this->WriteSensorReg8(0x221, 0x00);
    this->WriteSensorReg8(0x292, 0x20);
    this->WriteSensorReg8(0x294, 0x20);
  }
  return CCameraModelFrame<Base>::SetCMOSClk(clock);
}

template <typename Base>
bool CCameraS174<Base>::InitCMOSClk() {
  return SetCMOSClk(NormalClock());
}

// Rounds the start down, for example 1003, 7 to 1000, 6. Even steps on both axes keep the 2 x 2
// colour pattern in phase.
template <typename Base>
void CCameraS174<Base>::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 2;
}

// The hold keeps the sensor from using a start whose two coordinates are only partly written.
template <typename Base>
void CCameraS174<Base>::ProgramWindowStart() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x301, static_cast<uint32_t>(this->iStartX), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x303, static_cast<uint32_t>(this->iStartY), 2);
}

// Binning is done in software, so the sensor and FPGA get the unbinned window: 968 x 608 at bin 2
// is sent as 1936 x 1216, with a frame length of 1254 lines.
template <typename Base>
bool CCameraS174<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int rows = this->iBin * this->iRoiHeight, columns = this->iBin * this->iRoiWidth;
  Ktr::Write_Sensor_Bytes(*this, 0x217, static_cast<uint32_t>(rows + 38), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x307, static_cast<uint32_t>(rows), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x305, static_cast<uint32_t>(columns), 2);
  if (NewFirmware()) {
    this->SetFPGAHStart(0);
    this->SetFPGAVStart(11);
    this->SetFPGAHeight(rows);
    this->SetFPGAWidth(columns);
  } else {
    for (const auto& [reg, value] : {std::pair{2, 0}, {3, 0}, {6, 11}, {7, 0}, {8, rows & 0xFF}, {9, (rows >> 8) & 0xFF},
                                     {4, columns & 0xFF}, {5, (columns >> 8) & 0xFF}})
      this->WriteFPGAReg(reg, value);
  }
  return true;
}

// For 1216 rows with a line of 1440 at 37125 kHz this gives 1253 lines of 38.79 us, or 48601 us.
// Outside group B, SetExp then replaces it with a slightly longer value; for group B this one
// stays in force.
template <typename Base>
void CCameraS174<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(this->iBin * this->iRoiHeight + 37) * line_us);
}

template <typename Base>
void CCameraS174<Base>::WriteLineLength() {
  if (NewFirmware()) {
    this->SetFPGAHMAX(this->usHMAX);
    return;
  }
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x21A, this->usHMAX, 2);
}

// Fits the data rate to the link: with the buffer the sensor keeps its shortest line and the FPGA
// limits the output, without it the line itself is stretched. The exposure is set again at the
// end, since its line count depends on the line length.
template <typename Base>
bool CCameraS174<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  // On the old firmware's long-exposure clock nothing is changed, not even the stored percentage,
  // so the long line is not overwritten.
  if (this->iFclk < NormalClock()) return false;
  const int clamped = std::clamp(percent, 40, 100);
  // Switching automatic mode on starts from 80; if it is already on, the caller's value is taken,
  // within 40 to 100.
  this->iBandwidthPerc = auto_bandwidth && !this->bAutoBandwidth ? 80 : clamped;
  this->bAutoBandwidth = auto_bandwidth;
  const int perc = this->iBandwidthPerc;
  const int rows = this->iBin * this->iRoiHeight;
  const float bytes = static_cast<float>(this->CalcFrameSize());
  float share = 100.0f, line_at_full = 0.0f;
  if (this->bDDRBuffer) {
    this->usHMAX = static_cast<uint16_t>(LineFloor());
    // The share is a percentage of 400000: 80 percent of a 390000 link gives 78.
    share = static_cast<float>(perc) * static_cast<float>(this->LinkRate()) / 400000.0f;
  } else {
    // Without the buffer, the line is the time the link needs for a frame, spread over its lines.
    // A frame of 2354176 bytes at 43272 takes 54404 us, or 43.38 us for each of 1254 lines; at
    // 37125 kHz that is 1610, and at 80 percent 2012. The floor is applied before the percentage,
    // and the cap keeps the value within 16 bits.
    const float fps_at_full = static_cast<float>(this->iLinkRate) * 1000.0f / bytes;
    line_at_full = 1000000.0f / fps_at_full / static_cast<float>(rows + 38);
    const int64_t h = std::max<int64_t>(Ktr::Trunc64(static_cast<float>(this->iFclk) * line_at_full / 1000.0f), LineFloor());
    this->usHMAX = static_cast<uint16_t>(std::min<int64_t>(h * 100 / perc, 0xFFFF));
  }
  WriteLineLength();
  if (NewFirmware() && GroupB()) this->SetFPGABandwidth(share);
  const float fps = static_cast<float>(this->iFclk) * 1000.0f / (static_cast<float>(rows + 38) * this->usHMAX);
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f f1h:%2.2f size:%2.2f value:%d pkg:%d \n", this->iFclk,
           static_cast<double>(fps), static_cast<double>(line_at_full), static_cast<double>(bytes * fps / 1000000.0f),
           clamped, static_cast<int>(this->usHMAX));
  if (this->bDDRBuffer) {
    const float out = share * 4.0f;
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", static_cast<double>(out),
             static_cast<double>(out * 1000000.0f / bytes), static_cast<double>(share));
  }
  CalcFrameTime();
  SetExp(this->lExpTimeUs, this->bAutoExp);
  this->CalcMaxFPS();
  return true;
}

// Turns a time into a frame length and a shutter line. It also switches long-exposure mode on and
// off, which may change the line and the clock, so the line time is worked out only after that.
template <typename Base>
bool CCameraS174<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, this->ControlRanges.iExpMin, this->ControlRanges.iExpMax);
  this->lExpTimeUs = t;
  const bool fresh = NewFirmware();
  const auto write_line = [this] {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x21A, this->usHMAX, 2);
  };
  if (t >= (fresh ? 4000000 : 400000)) {
    // The normal line is saved on entry only. Saving it again on a second long exposure would
    // store the stretched line and lose the normal one.
    if (!this->bLongExpMode) {
      usSavedHMAX = this->usHMAX;
      this->bLongExpMode = true;
      if (fresh) {
        this->SetFPGAReg0Bit6(true);
        this->SetFPGAReg0Bit7(true);
      } else {
        SetCMOSClk(kLongClock);
      }
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
    // The old firmware needs a new line for each long exposure, as its best length depends on the
    // time.
    if (!fresh) {
      this->usHMAX = Ktr::Vir174_Long_Line(t);
      write_line();
    } else if (!GroupB()) {
      // At 37125 kHz this line lasts about 144.8 us, so the 24-bit frame length reaches about 2429
      // s, beyond the 2000 s range. Group B keeps its line.
      this->usHMAX = 5376;
      this->SetFPGAHMAX(5376);
    }
  } else {
    if (this->bLongExpMode) {
      DbgPrint("SetExp", "-----Exit long exp mode\n");
      this->bLongExpMode = false;
      this->usHMAX = usSavedHMAX;
      if (!fresh) {
        write_line();
        SetCMOSClk(kOldClock);
      } else {
        this->SetFPGAReg0Bit7(false);
        this->SetFPGAReg0Bit6(false);
        if (!GroupB()) this->SetFPGAHMAX(this->usHMAX);
      }
    }
    // Leaving long-exposure mode clears bit 6, but the Mini needs it set for short exposures too.
    if (Mini()) this->SetFPGAReg0Bit6(true);
  }
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int64_t rows = int64_t{this->iBin} * this->iRoiHeight;
  if (!GroupB()) this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(rows + 38) * line_us + kShutterLeadUs);
  this->CalcMaxFPS();
  const int64_t lines = Ktr::Trunc64((static_cast<float>(t) - kShutterLeadUs) / line_us);
  // The sensor exposes from the shutter line to the end of the frame, so the exposure is vmax
  // minus shs. With 1216 rows and a 38.79 us line, 10 ms is 257 lines: vmax 1254, shs 997. 100 ms
  // is longer than the frame and takes 2577 lines, so the frame grows to 2587 and shs stays at its
  // minimum of 10.
  int64_t vmax = 0, shs = 10;
  if (t > this->iFrameTimeUs) {
    vmax = lines + 10;
  } else {
    vmax = rows + 38;
    shs = std::max<int64_t>(lines == 0 ? rows + 37 : rows + 38 - lines, 10);
  }
  vmax = std::min<int64_t>(vmax, fresh ? 0xFFFFFF : 0xFFFF);
  this->iExpReg = static_cast<int>(vmax - shs);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x mode:%d timeus:%d\n", static_cast<unsigned>(vmax), static_cast<unsigned>(shs),
           this->bLongExpMode ? 1 : 0, static_cast<int>(t));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// The hold is set first and released last so that frame length and shutter take effect together; a
// mix of old and new values would give one wrongly exposed frame. The result is that of the
// release write only.
template <typename Base>
bool CCameraS174<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  this->WriteSensorReg8(kHold, 1);
  if (NewFirmware())
    this->SetFPGAVMAX(vmax);
  else
    Ktr::Write_Sensor_Bytes(*this, 0x217, vmax, 2);
  if (this->lExpTimeUs.load() > int64_t{this->iFrameTimeUs} + 100000) {
    // A frame much longer than its readout: the sensor's own long-frame timing.
    const uint32_t pre_u = static_cast<uint32_t>(this->iBin * this->iRoiHeight + 38);
    // The first test stops the unsigned subtraction from wrapping, the second caps the value at 20
    // bits. A frame of 5165 lines gives 5147.
    const uint32_t pre_e = vmax < 18 || vmax - 18 > 0xFFFFF ? 0xFFFFF : vmax - 18;
    for (const uint16_t reg : {0x244, 0x24A}) Ktr::Write_Sensor_Bytes(*this, reg, pre_u, 3);
    for (const uint16_t reg : {0x247, 0x24D}) Ktr::Write_Sensor_Bytes(*this, reg, pre_e, 3);
    this->WriteSensorReg8(0x25C, 0xFF);
    this->WriteSensorReg8(0x22A, 0x01);
    DbgPrint("SetExp", "PreU:0x%x PreE:0x%x\n", pre_u, pre_e);
  } else {
    // Clears the switch that an earlier long frame may have left on.
    this->WriteSensorReg8(0x22A, 0x00);
  }
  Ktr::Write_Sensor_Bytes(*this, 0x29A, shutter, 2);
  return this->WriteSensorReg8(kHold, 0);
}

// The hold covers both bytes, so the sensor does not use half of a new gain.
template <typename Base>
bool CCameraS174<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x404, static_cast<uint32_t>(gain), 2);
}

template <typename Base>
bool CCameraS174<Base>::WriteOffset(int offset) {
  this->WriteSensorReg8(0x459, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x458, static_cast<uint16_t>(offset & 0xFF));
}

// On the old firmware a setting of 1 to 99 is scaled by 256/100: the default red of 60 becomes
// 153, and 50 gives the 128 that InitCamera writes. Green keeps that 128.
template <typename Base>
bool CCameraS174<Base>::SetWB(int red, int blue, bool auto_wb) {
  if (!this->bIsColor) return true;  // nothing to balance
  if (NewFirmware()) return CCameraModelFrame<Base>::SetWB(red, blue, auto_wb);
  this->bAutoWB = auto_wb;
  this->iWB_R = std::clamp(red, 1, 99);
  this->iWB_B = std::clamp(blue, 1, 99);
  this->WriteFPGAReg(12, this->iWB_R * 256 / 100);
  return this->WriteFPGAReg(15, this->iWB_B * 256 / 100);
}

// The sensor leaves standby first and gets 10 ms before the frame timing is started, by the FPGA
// or by the sensor itself.
template <typename Base>
void CCameraS174<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x200, 0x00);
  SleepMs(10);
  if (NewFirmware()) {
    this->RunFPGA();
    return;
  }
  this->WriteSensorReg8(0x212, 0x00);
  SleepMs(50);
  this->WriteSensorReg8(0x22E, 0x0A);
}

// Stops the frame timing before the sensor goes to standby, the reverse of the start.
template <typename Base>
void CCameraS174<Base>::StopSensorStreaming() {
  if (NewFirmware())
    this->StopFPGA();
  else
    this->WriteSensorReg8(0x212, 0x01);
  this->WriteSensorReg8(0x200, 0x01);
}

template <typename Base>
void CCameraS174<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  this->LogLongExposureBegin(pass.lExposureUs);
  this->RunLongExposure(Ktr::kSequenceQ, pass);
}

// The member definitions are in this source file, so a class on another base needs its own line
// here to link.
template class CCameraS174<CCameraBase>;
template class CCameraS174<CCameraCool>;

CCameraS174MM::CCameraS174MM() : CCameraS174<CCameraBase>(Ktr::kVir174Models[0]) {}
CCameraS174MM_Mini::CCameraS174MM_Mini() : CCameraS174<CCameraBase>(Ktr::kVir174Models[1]) {}
CCameraS174MM_C::CCameraS174MM_C() : CCameraS174<CCameraCool>(Ktr::kVir174Models[2]) {}
CCameraS174MM_Pro::CCameraS174MM_Pro() : CCameraS174<CCameraCool>(Ktr::kVir174Models[3]) {}
CCameraS174MC_Pro::CCameraS174MC_Pro() : CCameraS174<CCameraCool>(Ktr::kVir174Models[4]) {}
// The two colour classes of group A have their own array, so their indexes start again at 0.
CCameraS174MC::CCameraS174MC() : CCameraS174<CCameraBase>(Ktr::kVir174ColourModels[0]) {}
CCameraS174MC_C::CCameraS174MC_C() : CCameraS174<CCameraCool>(Ktr::kVir174ColourModels[1]) {}
