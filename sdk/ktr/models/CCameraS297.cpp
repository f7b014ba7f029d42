// The RED297 model: its record, the sensor's start-up list and its programming on the common
// model frame, with the sensor programming it shares with the DIZ252.

#include "sdk/ktr/models/CCameraS297.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraLargeSensor.h"
#include "sdk/ktr/models/CCameraS252.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

// Built once at start-up by a lambda, so the base values of Usb3_Model_Record can be overridden
// field by field before the record becomes const. The constructor passes this record to the common
// model frame, and SetExp takes its exposure limits and long-exposure threshold from it.
const Model_Record kRed297Model = [] {
  Model_Record s = Usb3_Model_Record("CCameraS297MM_Mini", 0x2979, "KTR RED297MM Mini", "RED297MM Mini", false, false);
  s.bUSB3Camera = false;
  s.iMaxWidth = 704;
  s.iMaxHeight = 532;  // the sensor's 533rd row is not read
  s.dPixelSizeUm = 3.45;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 2.74f;
  s.Ranges.iGainMax = 480;
  s.Ranges.iOffsetMax = 120;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  s.aiGainOffsetRef = {10, 27, 240, 90};
  s.iCMOSClk = 20000;
  // Equal to the first value of Modes[0], so the camera starts out with the line length of normal
  // mode. At a clock of 20000, SetExp's formula makes 156 a line of 7.8 us, and the 80 of high
  // speed 4 us.
  s.usHMAX = 156;
  s.bHasHighSpeed = false;  // the slot works, the control is not offered
  s.iLinkRateUSB3 = 390000;
  s.Modes[0] = {156, 42, 11, 4};
  s.Modes[1] = {80, 42, 11, 4};
  s.iAutoBandwidthStartUSB3 = 80;
  s.bLogsDestructor = true;
  s.bMonoAsGrey = true;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  // One more than iMaxHeight: the record counts the row that is not read.
  s.iHPCRecordHeight = 533;
  return s;
}();

// Sent in order by StartSensor. The first entry is a 20 ms pause, not a register write.
const std::array<Register_Entry, 58> kRed297StartupList = {{
    {kSleepRegister, 20}, {0x3005, 0xF0}, {0x300D, 0x28}, {0x3010, 0x3E}, {0x3011, 0x02}, {0x3014, 0x2E}, {0x3015, 0x04}, {0x3036, 0xF0}, {0x3079, 0x08}, {0x3089, 0x80}, {0x308A, 0x0B}, {0x308B, 0x80}, {0x308C, 0x08}, {0x3090, 0x04}, {0x3094, 0x04}, {0x3098, 0x04}, {0x309E, 0x04}, {0x30A0, 0x04}, {0x30A1, 0x3C}, {0x30A4, 0x5F}, {0x30A8, 0x63}, {0x30AC, 0x28}, {0x30AF, 0x09}, {0x30DF, 0x00}, {0x3165, 0x00}, {0x3169, 0x10}, {0x316A, 0x02}, {0x31C8, 0xF3}, {0x31D0, 0xF4}, {0x321A, 0x00}, {0x3256, 0x01}, {0x350B, 0x7F}, {0x3516, 0x77}, {0x3541, 0x72}, {0x3758, 0xA3}, {0x3759, 0x00}, {0x375A, 0x85}, {0x375B, 0x00}, {0x3832, 0xF5}, {0x3833, 0x00}, {0x38A2, 0xF6}, {0x38A3, 0x00}, {0x3A00, 0x80}, {0x3D48, 0xA3}, {0x3D49, 0x00}, {0x3D4A, 0x85}, {0x3D4B, 0x00}, {0x400E, 0x58}, {0x4014, 0x1C}, {0x4041, 0x2A}, {0x40A2, 0x06}, {0x40C1, 0xF6}, {0x40C7, 0x0F}, {0x40C8, 0x00}, {0x4174, 0x00}, {0x4182, 0x20}, {0x4183, 0x02}, {0x418C, 0x74}
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = Ktr::kWindowSensorHold;
constexpr uint16_t kStandby = 0x3000;
constexpr int kBlankLines = 42;
constexpr int kMinShutter = 16;

}  // namespace

// A starting value for the link rate, which SetOutput16Bits replaces with LinkRate().
CCameraS297MM_Mini::CCameraS297MM_Mini() : CCameraModelFrame<CCameraBase>(Ktr::kRed297Model) { iLinkRate = 43272; }

// Returns false only for a camera that is not open. Mode and bandwidth are set before the
// exposure, because SetExp computes from the line length and frame time. The sensor is left in
// standby, and StartSensorStreaming wakes it.
bool CCameraS297MM_Mini::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(TriggerBody());
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  StartSensor();
  ResetFPGA();
  SleepMs(20);
  SetFPGAReg0Bit5(true);
  StopFPGA();
  EnableFPGADDR(false);
  SetFPGAPixelMode(1, false);
  SetFPGAWBGain(128, 128, 128, 128);
  SendVendorCmd(0xAF);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  SetOutput16Bits(b16BitOutput);
  if (bAutoBandwidth) iBandwidthPerc = 80;
  InitCMOSClk();
  InitSensorMode(bHardwareBin, iBin, bHighSpeed, iOutputMode);
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  WriteSensorReg8(kStandby, 1);
  return true;
}

void CCameraS297MM_Mini::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kRed297StartupList);
}

// High speed applies to 8-bit output only: image types 3 and 4 get normal timing even when
// high_speed is true. Bin plays no part, since binning is done in software.
bool CCameraS297MM_Mini::InitSensorMode(bool /*hardware_bin*/, int /*bin*/, bool high_speed, int image_type) {
  SleepMs(20);
  const bool wide = image_type == 3 || image_type == 4;
  ApplyModeTiming(high_speed && !wide ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal);
  return true;
}

// Pixel mode 0 is used for high speed with 8-bit output, mode 1 for everything else. The offset is
// written again after the switch, and the link rate is worked out anew for the chosen mode.
void CCameraS297MM_Mini::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (bHighSpeed && !on)
    SetFPGAPixelMode(0, false);
  else
    SetFPGAPixelMode(1, on);
  SetOffset(iOffset);
  iLinkRate = LinkRate();
}

bool CCameraS297MM_Mini::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  // Width and height are binned sizes. ROI and bin must be stored before SetStartPos, which limits
  // the start by them, and SetExp comes last because it needs the final timing.
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    // Has to run before iOutputMode is overwritten, or the change of type would go unnoticed.
    if (image_type != iOutputMode) InitSensorMode(bHardwareBin, bin, bHighSpeed, image_type);
    iBin = bin;
    iOutputMode = image_type;
    SetOutput16Bits(wide);
    // Centres the unbinned window. For 320 x 240 at bin 1 this gives 192 and 146, and SetStartPos
    // then lowers 146 to 144.
    iStartX = (iMaxWidth - bin * width) / 2;
    iStartY = (iMaxHeight - bin * height) / 2;
    SetStartPos(iStartX, iStartY);
    SetOutput16Bits(wide);
    Cam_SetResolution();
    InitCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    SetExp(lExpTimeUs, bAutoExp);
  });
  return true;
}

bool CCameraS297MM_Mini::SetStartPos(int start_x, int start_y) {
  // Aligned first; a window that would pass the edge is put against it.
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % 4;
  y -= y % 4;
  // The limit is applied after the alignment so that the window always fits; a start put against
  // the edge may therefore not be a multiple of 4. The dark and HPC tables are adjusted after
  // this, once the new start is stored.
  iStartY = std::min(y, iMaxHeight - iRoiHeight * iBin);
  iStartX = std::min(x, iMaxWidth - iRoiWidth * iBin);
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

void CCameraS297MM_Mini::ProgramWindowStart() { Ktr::Write_Window_Sensor_Start(*this, iStartX, iStartY); }

// Sensor and FPGA both get the unbinned size, since binning happens later in software: 320 x 240
// at bin 2 is read as 640 x 480.
bool CCameraS297MM_Mini::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int columns = iBin * iRoiWidth, rows = iBin * iRoiHeight;
  Ktr::Write_Held_Words(*this, kHold, 0x3314, columns, 0x3316, rows);
  SetFPGAHStart(iFPGAHStart);
  SetFPGAVStart(iFPGAVStart);
  SetFPGAHeight(rows);
  SetFPGAWidth(columns);
  return true;
}

bool CCameraS297MM_Mini::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  // With 16-bit output only the wish is stored. SetResolution applies it when the image type
  // changes to an 8-bit one.
  if (b16BitOutput) return true;
  Reconfigure([this, on] { InitSensorMode(bHardwareBin, iBin, on, iOutputMode); });
  return true;
}

// Accepts any values and stores nothing.
bool CCameraS297MM_Mini::SetWB(int /*red*/, int /*blue*/, bool /*auto_wb*/) { return true; }

bool CCameraS297MM_Mini::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

// Splits the offset into low and high byte. Within the record's range, up to 120, the high byte is
// 0.
bool CCameraS297MM_Mini::WriteOffset(int offset) {
  WriteSensorReg8(0x3254, static_cast<uint16_t>(offset & 0xFF));
  return WriteSensorReg8(0x3255, static_cast<uint16_t>((offset >> 8) & 0xFF));
}

bool CCameraS297MM_Mini::WriteGain(int gain) { return Ktr::Write_Window_Sensor_Gain(*this, gain); }

// Clamps the exposure, switches long-exposure mode if needed, then converts the time into a frame
// length and a shutter value using the line time L in microseconds.
bool CCameraS297MM_Mini::SetExp(int64_t exposure_us, bool auto_exp) {
  const int64_t N = int64_t{iRoiHeight} * ReadoutFactor();
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = t;
  Ktr::Switch_Long_Exposure(*this, t, Record.lLongExpFromUs, "-----Enter long exp mode\n",
                            "-----Exit long exp mode\n");
  const float L = static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk);
  const int frame_us = iFrameTimeUs;
  CalcMaxFPS();
  const Ktr::Window_Sensor_Exposure e = Ktr::Window_Sensor_Exposure_Of(t, L, frame_us, N, kBlankLines, kMinShutter);
  const int64_t vmax = e.lVMAX, shs = e.lSHS;
  // The lines left after the shutter: a frame of 1024 with shutter 16 gives 1007.
  iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x 1HPeriod:%2.2fus mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(L), bLongExpMode ? 1 : 0, static_cast<int>(t));
  // The hold keeps the sensor from taking up a half-written shutter value; it is released once the
  // frame length and shutter are both out.
  WriteSensorReg8(kHold, 1);
  SetFPGAVMAX(static_cast<unsigned>(vmax));
  WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
  return WriteSensorReg8(kHold, 0);
}

// The frame length is unused here because SetExp gives it to the FPGA.
bool CCameraS297MM_Mini::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  return Ktr::Write_Window_Sensor_Shutter(*this, shutter);
}

void CCameraS297MM_Mini::StartSensorStreaming() {
  WriteSensorReg8(kStandby, 0);
  SleepMs(10);
  RunFPGA();
}

// Reverse of the start: the FPGA stops before the sensor goes into standby.
void CCameraS297MM_Mini::StopSensorStreaming() {
  StopFPGA();
  WriteSensorReg8(kStandby, 1);
}

// Times the exposure on the host between raising and lowering the FPGA trigger. The camera lock is
// held around the register writes but not during the sleeps, so other callers can get in while it
// waits.
void CCameraS297MM_Mini::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  const int64_t t = pass.lExposureUs;
  bool early_bit = false;  // FPGA register 11 bit 4 is raised during the exposure
  LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    // Decided once, so that the bit is cleared at the end under the same condition as it was
    // raised.
    early_bit = bDDRBuffer || bUSB3Host;
    SetFPGATrigger(true);
  }
  SleepMs(50);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    SetFPGAReg25Bit0(true);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  if (t <= 1000999) {
    // The 400 ms taken off are the fixed sleeps of 50, 150 and 200 ms around this wait. One second
    // gives 600 + 400 ms; the max stops a short exposure from going negative.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - 400, 0)));
  } else {
    // Longer waits are cut into 200 ms polls so that a stop or a new exposure time ends them
    // early. Two seconds give (2000 - 400) / 200 = 8 polls.
    const int64_t polls = (t / 1000 - 400) / 200;
    for (int64_t poll = 0; poll < polls; ++poll) {
      if (!running.load() || lExpTimeUs.load() != t) break;
      SleepMs(200);
      // Reached after the fourth sleep, 800 ms into the polling, so exposures under 1.2 s never
      // raise the bit.
      if (poll == 3 && early_bit) {
        Ktr::Worker_Lock lock(csCamera, running);
        SetFPGAReg11Bit4(true);
      }
    }
  }
  {
    Ktr::Worker_Lock lock(csCamera, running);
    SetFPGAReg25Bit0(false);
  }
  SleepMs(150);
  SleepMs(200);
  // This lock lasts to the end of the function. The clean-up also runs after an early break, so
  // the trigger does not stay raised.
  Ktr::Worker_Lock lock(csCamera, running);
  if (early_bit) SetFPGAReg11Bit4(false);
  SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}
