// The VOZ178 models: their records, the sensor's start-up list and the sensor programming the
// six classes share.

#include "sdk/ktr/models/CCameraS178.h"

#include <algorithm>
#include <cstdint>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Programs one sensor and the FPGA behind it for the cameras built from the record table.
// SetOutput16Bits picks the readout mode from the bin, high-speed and bit-depth flags. The mode
// bounds the line length; line length and clock give the frame time, and SetExp turns these into a
// frame length for the FPGA and a shutter value for the sensor. A mode change therefore runs in
// the order mode, clock, bandwidth, exposure. For long exposures LongExposure holds the FPGA
// trigger, taking the camera lock only around its register writes.
constexpr Model_Record voz178(const char* class_name, int product_id, const char* name, const char* key, bool cooled,
                              bool pro, bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, colour);
  (void)cooled;  // the base class tells
  s.iMaxWidth = 3096;
  s.iMaxHeight = 2080;
  s.dPixelSizeUm = 2.4;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 0.916f;
  s.bHasST4 = true;
  s.aiGainOffsetRef = {25, 25, 270, 340};
  s.Ranges.iGainMax = 510;
  // The range default and the starting value are separate fields holding the same number; change
  // them together, here as for the offset and the white balance below.
  s.Ranges.iGainDefault = 210;
  s.iGain = 210;
  s.Ranges.iOffsetMax = 600;
  s.Ranges.iOffsetDefault = 10;
  s.iOffset = 10;
  s.iBandwidthUSB3 = 60;
  s.StartUp.iAutoBandwidthUSB3 = 60;
  s.StartUp.bBandwidthLast = true;
  s.StartUp.bEndsInStandby = false;
  s.iAutoMaxGain = 255;
  // With the DDR buffer the clock stays at 20,000 kHz, so a line of 312 clocks takes 15.6 us. The
  // other models start at 6,750 kHz, also their lower bound in SetFPSPerc; InitCMOSClk raises them
  // to 27,000 kHz when no hardware bin is active.
  s.iCMOSClk = pro ? 20000 : 6750;
  s.iMinCMOSClk = s.iCMOSClk;
  s.usHMAX = pro ? 312 : 420;
  s.bHasHardwareBin = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2;  // the sensor's own 2 x 2 readout
  s.iLinkRateUSB3 = 385000;
  s.iLinkRateUSB2 = 43000;
  // Normal, high-speed and 2 x 2 readout: the shortest line; the frame takes 29 lines more than
  // the rows (28 in the frame time).
  s.Modes = {{{pro ? 312 : 419, 29, 15, 0}, {pro ? 156 : 210, 29, 15, 0}, {pro ? 216 : 73, 29, 11, 0}}};
  s.bMonoAsGrey = true;
  s.bFirstRowFromBelow = true;
  s.bTriggerWorker = true;
  s.pszResolutionLog = "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n";
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n";
  s.bMaxFPSLogsFrameTime = true;
  s.lMaxFPSUpToUs = 599999;
  s.pszShortestLineLog = "pkg:%d \n";
  s.StartUp.iPixelModeWrites = 2;
  if (colour) {
    s.Ranges.iWB_RDefault = 70;
    s.Ranges.iWB_BDefault = 90;
    s.iWB_R = 70;
    s.iWB_B = 90;
  }
  return s;
}

}  // namespace

// The constructors at the end of the file pick their record by position, so a new or moved row
// means changing those indices too.
const std::array<Model_Record, 6> kVoz178Models = {
    voz178("CCameraS178MC", 0x178A, "KTR VOZ178MC", "VOZ178MC", false, false, true),
    voz178("CCameraS178MC_C", 0x178B, "KTR VOZ178MC-Cool", "VOZ178MC-C", true, false, true),
    voz178("CCameraS178MC_Pro", 0x178F, "KTR VOZ178MC-Pro", "VOZ178MC-Pro", true, true, true),
    voz178("CCameraS178MM", 0x178C, "KTR VOZ178MM", "VOZ178MM", false, false, false),
    voz178("CCameraS178MM_C", 0x178D, "KTR VOZ178MM-Cool", "VOZ178MM-C", true, false, false),
    voz178("CCameraS178MM_Pro", 0x178E, "KTR VOZ178MM-Pro", "VOZ178MM-Pro", true, true, false),
};

// The entries go out in this order, with the pause right after the first write. The size is part
// of the type: too few entries would still compile and pad the list with default ones, which would
// be sent as well.
const std::array<Register_Entry, 89> kVoz178StartupList = {{
    {0x3009, 0x01}, {kSleepRegister, 20}, {0x310C, 0x01}, {0x33BE, 0x21}, {0x33BF, 0x21}, {0x33C0, 0x2C},
    {0x33C1, 0x2C}, {0x33C2, 0x21}, {0x33C3, 0x2C}, {0x33C4, 0x20}, {0x33C5, 0x00}, {0x311C, 0x1E},
    {0x311D, 0x15}, {0x311E, 0x72}, {0x311F, 0x00}, {0x3120, 0x5C}, {0x3121, 0x00}, {0x3122, 0x72},
    {0x3123, 0x00}, {0x3124, 0xC7}, {0x3125, 0x01}, {0x312D, 0x00}, {0x312E, 0x01}, {0x312F, 0x15},
    {0x3131, 0x10}, {0x3132, 0x00}, {0x3133, 0x72}, {0x3134, 0x00}, {0x3137, 0x38}, {0x3138, 0x00},
    {0x3139, 0x00}, {0x313A, 0x00}, {0x313D, 0x00}, {0x3140, 0x00}, {0x3220, 0x89}, {0x3221, 0x00},
    {0x3222, 0x54}, {0x3223, 0x00}, {0x3226, 0x8D}, {0x3227, 0x00}, {0x32A9, 0x14}, {0x32AA, 0x00},
    {0x32B3, 0x0A}, {0x32B4, 0x00}, {0x33D6, 0x10}, {0x33D7, 0x0F}, {0x33D8, 0x0E}, {0x33D9, 0x0C},
    {0x33DA, 0x06}, {0x3011, 0x00}, {0x301B, 0x00}, {0x3037, 0x08}, {0x3038, 0x00}, {0x3039, 0x00},
    {0x30AD, 0x49}, {0x30AF, 0x54}, {0x30B0, 0x33}, {0x30B3, 0x0A}, {0x30C4, 0x30}, {0x3103, 0x03},
    {0x3104, 0x08}, {0x3107, 0x10}, {0x310F, 0x01}, {0x32E5, 0x06}, {0x32E6, 0x00}, {0x32E7, 0x1F},
    {0x32E8, 0x00}, {0x32E9, 0x00}, {0x32EA, 0x00}, {0x32EB, 0x00}, {0x32EC, 0x00}, {0x32EE, 0x00},
    {0x32F2, 0x02}, {0x32F4, 0x00}, {0x32F5, 0x00}, {0x32F6, 0x00}, {0x32F7, 0x00}, {0x32F8, 0x00},
    {0x32FC, 0x02}, {0x3310, 0x11}, {0x3338, 0x81}, {0x333D, 0x00}, {0x3362, 0x00}, {0x336B, 0x02},
    {0x336E, 0x11}, {0x33B4, 0xFE}, {0x33B5, 0x06}, {0x33B9, 0x00}, {0x3018, 0x00},
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3007;
// The frame length is limited to 20 bits, 1,048,575 lines. With a line of 15.6 us that is about
// 16.4 s.
constexpr int64_t kMaxFrameLength = 0xFFFFF;

}  // namespace

template <typename Base>
CCameraS178<Base>::CCameraS178(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {
  // The shortest line before the first readout-mode change is the constructor's line length.
  this->iMinHMAX = record.usHMAX;
}

template <typename Base>
void CCameraS178<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kVoz178StartupList);
  // None of these five registers is in the list above. 0x3059 and 0x300D are only given a start
  // value here; ProgramReadoutMode rewrites both with each mode.
  this->WriteSensorReg8(0x3059, 0);
  this->WriteSensorReg8(0x300D, 0);
  this->WriteSensorReg8(0x3004, 0);
  this->WriteSensorReg8(0x31A4, 1);
  this->WriteSensorReg8(0x31A5, 1);
}

template <typename Base>
bool CCameraS178<Base>::AfterFPGAStart() {
  this->WriteSensorReg8(0x3008, 1);
  this->WriteSensorReg8(0x305E, 0);
  return CCameraModelFrame<Base>::AfterFPGAStart();
}

template <typename Base>
bool CCameraS178<Base>::IsHardwareBinActive() {
  return HardwareBinActive();
}

template <typename Base>
bool CCameraS178<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  // The readout mode is SetOutput16Bits's, which every caller runs next.
  this->iBin = bin;
  return true;
}

// The hardware bin wins over high speed, and high speed counts only for 8-bit output.
// HardwareBinActive reads iBin, so InitSensorMode must have stored the new bin before this runs.
template <typename Base>
void CCameraS178<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  Ktr::Readout_Mode mode = Ktr::Readout_Mode::kNormal;
  if (HardwareBinActive())
    mode = Ktr::Readout_Mode::kHardwareBin;
  else if (this->bHighSpeed && !on)
    mode = Ktr::Readout_Mode::kHighSpeed;
  this->ApplyModeTiming(mode);
  ProgramReadoutMode(mode, on);
  this->iLinkRate = this->LinkRate();
}

// Normal and hardware-bin readout differ only in 0x300D, 2 against 9, and share FPGA pixel mode 1.
// High speed is the one mode with 0 in both sensor registers and in the FPGA pixel mode, so a
// switch has to rewrite all three.
template <typename Base>
void CCameraS178<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  switch (mode) {
    case Ktr::Readout_Mode::kHardwareBin:
      this->WriteSensorReg8(0x300D, 9);
      this->WriteSensorReg8(0x3059, 2);
      this->SetFPGAPixelMode(1, output_16bit);
      return;
    case Ktr::Readout_Mode::kHighSpeed:
      this->WriteSensorReg8(0x300D, 0);
      this->SetFPGAPixelMode(0, output_16bit);
      this->WriteSensorReg8(0x3059, 0);
      return;
    case Ktr::Readout_Mode::kNormal:
      this->WriteSensorReg8(0x300D, 2);
      this->WriteSensorReg8(0x3059, 2);
      this->SetFPGAPixelMode(1, output_16bit);
      return;
  }
}

// On the Pro models 0x3101 follows the bin and the clock argument does not matter to it. On the
// others a clock that is neither 6,750 nor 27,000 leaves the register as it was, yet still goes on
// to the base class.
template <typename Base>
bool CCameraS178<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  if (Pro())
    this->WriteSensorReg8(0x3101, HardwareBinActive() ? 0x32 : 0x30);
  else if (clock == 6750 || clock == 27000)
    this->WriteSensorReg8(0x3101, clock == 6750 ? 0x32 : 0x30);
  return CCameraModelFrame<Base>::SetCMOSClk(clock);
}

template <typename Base>
bool CCameraS178<Base>::InitCMOSClk() {
  if (Pro()) return SetCMOSClk(20000);
  return SetCMOSClk(HardwareBinActive() ? 6750 : 27000);
}

template <typename Base>
bool CCameraS178<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  if (HardwareBinActive() || this->b16BitOutput) return true;
  // Each step uses the result of the one before: the mode sets the shortest line, the clock and
  // bandwidth settle the line time, and the exposure is counted in such lines.
  SetOutput16Bits(false);
  this->InitCMOSClk();
  SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  this->SetOffset(this->iOffset);
  return true;
}

// Rounds down to the grid, so (103, 51) becomes (100, 50). Steps of 4 and 2 are both even, which
// keeps the phase of a 2 x 2 colour pattern.
template <typename Base>
void CCameraS178<Base>::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 2;
}

template <typename Base>
void CCameraS178<Base>::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x319C, this->iStartX, 0x31A0, this->iStartY);
}

template <typename Base>
bool CCameraS178<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int rows = f * this->iRoiHeight, columns = f * this->iRoiWidth;
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", this->iStartX,
           this->iStartY, rows, columns);
  const bool binned = HardwareBinActive();
  this->WriteSensorReg8(0x300E, binned ? 0x23 : 0);
  this->WriteSensorReg8(0x3010, binned ? 1 : 0);
  this->SetFPGAHStart(0);
  // The first row, 11 or 15, is the same number that the mode rows in voz178 carry; keep the two
  // in step.
  this->SetFPGAVStart(binned ? 11 : 15);
  // The sensor is given the window in its own pixels, bin times the image size, while the FPGA
  // gets the rows and columns that arrive after the sensor's own binning. An image 1,040 rows high
  // at bin 2 is 2,080 sensor rows.
  Ktr::Write_Sensor_Bytes(*this, 0x31A2, static_cast<uint32_t>(this->iBin * this->iRoiHeight), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x319E, static_cast<uint32_t>(this->iBin * this->iRoiWidth), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

// The base class runs first for the transfer time, then the frame time is set here. With 2,080
// rows read out, 312 clocks a line and 20,000 kHz, it is 2,108 lines of 15.6 us, 32,884 us.
template <typename Base>
void CCameraS178<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(this->ReadoutFactor() * this->iRoiHeight + 28) * line_us);
}

template <typename Base>
bool CCameraS178<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  // Refuses to work out a line length until a clock of at least the record's minimum has been set.
  if (this->iFclk < this->Record.iMinCMOSClk) return false;
  if (auto_bandwidth && !this->bAutoBandwidth) {
    // Turning automatic on starts from the link's own share.
    this->bAutoBandwidth = true;
    // The caller's percentage is replaced only at the switch to automatic; later calls with
    // automatic already on pass theirs through.
    percent = this->bUSB3Host ? 60 : 80;
  }
  return CCameraModelFrame<Base>::SetFPSPerc(percent, auto_bandwidth);
}

template <typename Base>
bool CCameraS178<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  if (this->IsCapturing() && this->iCameraMode != 0) return false;
  const bool pro = Pro();
  const int64_t rows = int64_t{this->iBin} * this->iRoiHeight + (this->bHardwareBin ? 16 : 0);
  // Taken before BeginExposure, which may change the flag, so that the bits below are written only
  // on entry into long-exposure mode.
  const bool was_long = this->bLongExpMode;
  const auto start = this->BeginExposure(exposure_us, auto_exp, false);
  if (!was_long && this->bLongExpMode) {
    this->SetFPGAReg0Bit6(pro || !this->bUSB3Host);
    this->SetFPGAReg0Bit7(true);
  }
  const int64_t t = start.exposure_us;
  const float lt = start.line_us;
  const float off = this->b16BitOutput ? 0.28f : 0.36f;
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(rows + 28) * lt + off);
  // The FPGA's exposure timer gets ten lines more than the exposure: 1,000,000 us with a 15.6 us
  // line becomes 1,000,156 us. The clamp keeps the value within the 32-bit argument.
  if (pro) this->SetFPGAExpTime(static_cast<uint32_t>(std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(t) + 10.0f * lt), 0, UINT32_MAX)));

  const int mode = this->iCameraMode;
  const bool beyond_frame = t > this->iFrameTimeUs;
  bool long_formula = false;
  if (mode == 0) {
    this->SetFPGAReg40Bit1(!this->bLongExpMode);
    // An exposure longer than the frame stretches the frame, except on a Pro in long-exposure
    // mode: there the FPGA times it and the sensor keeps its normal frame.
    long_formula = beyond_frame && !(pro && this->bLongExpMode);
  } else if (mode >= 1 && mode <= 3) {
    this->SetFPGAReg0Bit7(true);
    this->SetFPGAReg40Bit1(!beyond_frame);
  } else {
    DbgPrint("SetExp", "Do not have this mode!\n");
    long_formula = beyond_frame;
  }
  // Whole lines that fit the exposure, less a fixed offset: 1,000 us at 15.6 us a line gives 64.
  const int64_t lines = Ktr::Trunc64((static_cast<float>(t) - off) / lt);
  int64_t vmax = 0, shs = 0;
  float fps = 0;
  if (long_formula) {
    // The stretched frame keeps the shutter at 0: 100,000 us at 15.6 us gives 6,410 lines and a
    // frame length of 6,411.
    vmax = lines + 1;
    fps = 1000000.0f / static_cast<float>(t);
  } else {
    // The frame stays at its normal length and the shutter takes up the rest: 2,080 rows give
    // 2,109, and 64 lines of exposure a shutter of 2,045. An exposure under one line is raised to
    // one.
    vmax = rows + 29;
    // An exposure beyond the frame gives no shutter below 0: the exposure is the FPGA's.
    shs = std::max<int64_t>(lines == 0 ? rows + 28 : rows + 29 - lines, 0);
    fps = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
  }
  vmax = std::min(vmax, kMaxFrameLength);
  // One less than the lines exposed: 2,109 - 2,045 - 1 = 63.
  this->iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "Mode:%d VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d fps:%2.2fus mode:%d timeus:%d\n", mode,
           static_cast<unsigned>(vmax), static_cast<unsigned>(shs), static_cast<double>(lt), this->iFrameTimeUs,
           static_cast<double>(fps), this->bLongExpMode ? 1 : 0, static_cast<int>(t));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// The FPGA's frame length is set while the sensor's hold is on, so the sensor takes the new
// shutter only after the frame length has been sent.
template <typename Base>
bool CCameraS178<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  this->WriteSensorReg8(kHold, 1);
  this->SetFPGAVMAX(vmax);
  Ktr::Write_Sensor_Bytes(*this, 0x3034, shutter, 3);
  this->WriteSensorReg8(0x3041, 0);
  this->WriteSensorReg8(0x3042, 0);
  return this->WriteSensorReg8(kHold, 0);
}

// Up to 30 the gain goes into 0x301F alone. Above that 0x301B stays at 30 and 0x301F takes the
// rest, so 210 is split into 30 and 180. The largest rest, 480, needs both bytes. The hold object
// lives until the return, covering both registers.
template <typename Base>
bool CCameraS178<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x301B, gain <= 30 ? 0 : 30);
  return Ktr::Write_Sensor_Bytes(*this, 0x301F, static_cast<uint32_t>(gain <= 30 ? gain : gain - 30), 2);
}

// The largest offset, 600, is 0x258 and needs two registers: 0x02 goes out first, then 0x58.
template <typename Base>
bool CCameraS178<Base>::WriteOffset(int offset) {
  this->WriteSensorReg8(0x3016, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x3015, static_cast<uint16_t>(offset & 0xFF));
}

template <typename Base>
bool CCameraS178<Base>::SetWB(int red, int blue, bool auto_wb) {
  if (!this->bIsColor) return true;  // nothing to balance
  return CCameraModelFrame<Base>::SetWB(red, blue, auto_wb);
}

// The sensor is started and given time to settle before the FPGA runs.
template <typename Base>
void CCameraS178<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x3000, 6);
  SleepMs(2);
  this->WriteSensorReg8(0x3000, 0);
  SleepMs(10);
  this->RunFPGA();
}

template <typename Base>
void CCameraS178<Base>::StopSensorStreaming() {
  this->StopFPGA();  // the sensor runs on
}

// Runs one exposure: trigger on, wait, trigger off. The lock is not held during the wait, so
// another thread can change the exposure or stop the capture, and the loop below notices either.
template <typename Base>
void CCameraS178<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t t = pass.lExposureUs;
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(true);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  const bool hold_bit = this->bDDRBuffer || this->bUSB3Host;
  // Up to about a second the wait is one sleep that nothing cuts short; longer ones poll every 100
  // ms.
  if (t <= 1000999) {
    SleepMs(static_cast<unsigned int>(t / 1000));
  } else {
    unsigned int start = GetTickCount();
    for (int polls = 0;;) {
      if (!running.load() || this->lExpTimeUs.load() != t) break;
      const unsigned int now = GetTickCount();
      // The tick count wraps to 0; restarting from 0 then keeps the difference from going wrong.
      if (start > now) start = 0;
      SleepMs(100);
      if (int64_t{now - start} >= t / 1000) break;
      // Eight sleeps of 100 ms, so the bit goes on about 0.8 s into the exposure, once.
      if (++polls == 8 && hold_bit) {
        Ktr::Worker_Lock lock(camera_lock, running);
        this->SetFPGAReg11Bit4(true);
      }
    }
  }
  // Reached after a full wait and after an early exit alike, so the trigger does not stay on. The
  // hold bit is cleared even if the loop ended before setting it.
  Ktr::Worker_Lock lock(camera_lock, running);
  if (hold_bit) this->SetFPGAReg11Bit4(false);
  this->SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}

// The member definitions live in this file and the header declares these two instantiations
// extern, so another base class needs a line in both places.
template class CCameraS178<CCameraBase>;
template class CCameraS178<CCameraCool>;

CCameraS178MC::CCameraS178MC() : CCameraS178<CCameraBase>(Ktr::kVoz178Models[0]) {}
CCameraS178MC_C::CCameraS178MC_C() : CCameraS178<CCameraCool>(Ktr::kVoz178Models[1]) {}
CCameraS178MC_Pro::CCameraS178MC_Pro() : CCameraS178<CCameraCool>(Ktr::kVoz178Models[2]) {}
CCameraS178MM::CCameraS178MM() : CCameraS178<CCameraBase>(Ktr::kVoz178Models[3]) {}
CCameraS178MM_C::CCameraS178MM_C() : CCameraS178<CCameraCool>(Ktr::kVoz178Models[4]) {}
CCameraS178MM_Pro::CCameraS178MM_Pro() : CCameraS178<CCameraCool>(Ktr::kVoz178Models[5]) {}
