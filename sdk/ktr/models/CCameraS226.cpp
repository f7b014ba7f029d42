// The ROZ226 model: its record, the sensor's start-up list and its programming over the older
// FPGA interface.

#include "sdk/ktr/models/CCameraS226.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

// For example, 0x0C0B written as two bytes from register 19 puts 0x0B in 19 and 0x0C in 20. The
// count must not pass 4, the width of the value, and a count of 0 writes nothing and returns true.
bool Write_FPGA_Bytes(CCameraFX3& camera, int first, uint32_t value, int bytes) {
  bool ok = true;
  for (int i = 0; i < bytes; ++i) ok = camera.WriteFPGAReg(first + i, static_cast<int>((value >> (8 * i)) & 0xFF));
  return ok;
}

const Model_Record kRoz226Model = [] {
  Model_Record s = Usb3_Model_Record("CCameraS226MC", 0x226A, "KTR ROZ226MC", "ROZ226MC", false, true);
  s.iMaxWidth = 4072;
  s.iMaxHeight = 3040;
  s.dPixelSizeUm = 1.85;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 7.92f;
  s.Ranges.iGainMax = 450;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 225;
  s.aiGainOffsetRef = {10, 27, 240, 90};
  s.usHMAX = 180;
  s.bHasTemperature = false;
  s.iLinkRateUSB3 = 380000;
  // These two minimums are the 180 and 150 that InitSensorMode stores in iMinHMAX for normal and
  // high-speed readout, and they must stay equal to them.
  s.Modes[0].iMinHMAX = 180;
  s.Modes[1].iMinHMAX = 150;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.eDDRSwitch = Ddr_Switch::kNone;
  s.Worker.uStartSettleMs = 20;
  s.Worker.bShortPollSlice = true;
  s.Worker.uLongExposurePollMs = 200;
  s.Worker.bDDRReload = false;
  s.Worker.bEmptyExemptInLongSnap = false;
  return s;
}();

const std::array<Register_Entry, 92> kRoz226StartupList = {{
    {0x000, 0x02}, {kSleepRegister, 2}, {0x000, 0x00}, {kSleepRegister, 10}, {0x001, 0x03}, {0x006, 0x00},
    {0x007, 0x00}, {0x008, 0x00}, {0x012, 0x00}, {0x01A, 0x00}, {0x026, 0x74}, {0x027, 0x74}, {0x028, 0x74},
    {0x045, 0x00}, {0x04D, 0x10}, {0x054, 0x04}, {0x057, 0x24}, {0x07E, 0x20}, {0x07F, 0x01}, {0x080, 0x00},
    {0x081, 0x00}, {0x082, 0x00}, {0x083, 0x00}, {0x084, 0x00}, {0x085, 0x00}, {0x086, 0x00}, {0x087, 0x00},
    {0x095, 0x00}, {0x096, 0x00}, {0x097, 0x00}, {0x098, 0x00}, {0x099, 0x00}, {0x09A, 0x00}, {0x09B, 0x00},
    {0x09C, 0x00}, {0x0B7, 0x00}, {0x0B8, 0x00}, {0x0B9, 0x00}, {0x0BA, 0x00}, {0x0BB, 0x00}, {0x0BC, 0x00},
    {0x0BD, 0x00}, {0x0BE, 0x00}, {0x0BF, 0x00}, {0x0C0, 0x00}, {0x0C1, 0x00}, {0x0C2, 0x00}, {0x0C3, 0x00},
    {0x0C4, 0x00}, {0x0C5, 0x00}, {0x0C6, 0x00}, {0x0C7, 0x00}, {0x0C8, 0x00}, {0x0C9, 0x00}, {0x0CA, 0x00},
    {0x0CB, 0x00}, {0x0CC, 0x00}, {0x0CE, 0x0E}, {0x210, 0x0A}, {0x211, 0x00}, {0x212, 0x31}, {0x213, 0x01},
    {0x21C, 0x64}, {0x21D, 0x00}, {0x21E, 0xEF}, {0x21F, 0x00}, {0x222, 0x30}, {0x223, 0x01}, {0x313, 0x10},
    {0x366, 0x01}, {0x371, 0x01}, {0x528, 0x0F}, {0x529, 0x0F}, {0x52C, 0x1F}, {0x52D, 0x01}, {0x52E, 0x04},
    {0x534, 0x10}, {0x57A, 0x0B}, {0x57B, 0x00}, {0x57D, 0x0A}, {0x57E, 0x00}, {0x582, 0x07}, {0x617, 0x10},
    {0x650, 0x00}, {0x65C, 0x07}, {0x700, 0x19}, {0x701, 0x19}, {kSleepRegister, 2}, {0x000, 0x00},
    {kSleepRegister, 10}, {0x001, 0x11}, {0x002, 0x01},
}};

// Gain up to 270 is all analogue. Above that, digital steps of 60 units are taken off until the
// analogue part is 270 or less.
Roz226_Gain Roz226_Gain_Of(int gain, bool high_speed_8bit) {
  Roz226_Gain g;
  if (gain > 450) {
    gain = 450;
    // The rounding branch below is skipped for a clamped gain, so the steps for 450 are set by
    // hand.
    g.iSteps = 3;
  } else if (gain < 0) {
    gain = 0;
  } else if (gain > 270) {
    // Rounds up: 271 gives one step and leaves 211, 330 gives one step and leaves 270, and 331
    // gives two steps and leaves 211.
    g.iSteps = (gain - 270 + 59) / 60;
  }
  const int a = gain - 60 * g.iSteps;
  // The sensor's gain is 2048 / (2048 - code), and a is in tenths of a dB, hence the division by
  // 200. A gain of 0 gives code 0, 60 gives 1021 and 270 gives 1956.
  g.iAnalog = Trunc32(2048.0f - 2048.0f * std::pow(10.0f, -static_cast<float>(a) / 200.0f));
  if (high_speed_8bit) {
    // Closed ranges taken in order; the values between them fall to the last pair.
    struct Range {
      int low, high, d, e;
    };
    constexpr Range kPairs[] = {{INT32_MIN, 326, 29, 30}, {328, 1024, 31, 32}, {1026, 1324, 36, 37},
                                {1326, 1686, 38, 39},     {1688, 1867, 42, 43}};
    // The pair for a code that no range holds, such as 327 between the first two ranges or 1956
    // above the last.
    g.iD = 46;
    g.iE = 47;
    for (const Range& r : kPairs) {
      if (g.iAnalog >= r.low && g.iAnalog <= r.high) {
        g.iD = r.d;
        g.iE = r.e;
        break;
      }
    }
  }
  return g;
}

}  // namespace Ktr

namespace {

constexpr uint8_t kOutputStopped = 0x10;  // FPGA register 0 bit 4
constexpr uint8_t kLongExposureBits = 0xC0;
// The frame length goes to the FPGA as three bytes, so this is the largest that fits.
constexpr int64_t kMaxFrameLength = 0xFFFFFF;

}  // namespace

// ---- The older FPGA interface.

template <typename Base>
void CCameraLatchedFpga<Base>::CalcMaxFPS() {
  // On an early return the last rate and data rate stay as they were. The frame-time test also
  // guards the division below.
  if (this->lExpTimeUs.load() > MaxFPSExposureLimitUs() || this->iFrameTimeUs <= 0) return;
  this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
  this->fMaxDataRate =
      static_cast<float>(WindowColumns()) * static_cast<float>(WindowRows()) * this->fMaxFPS / 1000000.0f;
  DbgPrint("CalcMaxFPS", this->Record.pszMaxFPSLog, this->iFclk, static_cast<double>(this->fMaxDataRate),
           static_cast<double>(this->fMaxFPS), static_cast<int>(this->usHMAX));
}

template <typename Base>
bool CCameraLatchedFpga<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  const Ktr::Model_Record& record = this->Record;
  if (this->iFclk < record.iMinCMOSClk) return false;
  const int clamped = std::clamp(percent, record.Ranges.iBandwidthMin, record.Ranges.iBandwidthMax);
  // The automatic percentage is taken just when automatic mode is being switched on. If it was on
  // already, the caller's clamped percentage is used, so the old flag must be read before the next
  // line replaces it.
  this->iBandwidthPerc = auto_bandwidth && !this->bAutoBandwidth ? AutoBandwidthPercent() : clamped;
  this->bAutoBandwidth = auto_bandwidth;
  const int rows = WindowRows();
  const float B = static_cast<float>(WindowColumns()) * static_cast<float>(rows) * (this->b16BitOutput ? 2.0f : 1.0f);
  const float F = static_cast<float>(this->iLinkRate) * 1000.0f / B;
  // The time one line may take if the link is to keep up. A full 4072 x 3040 window in 8 bits is
  // 12,378,880 bytes, which a link rate of 380,000 carries in about 32,576 us. Spread over 3040 +
  // 43 lines, that is about 10.57 us a line.
  const float T = 1000000.0f / F / static_cast<float>(rows + EstimateBlankLines());
  const int64_t shortest = Ktr::Trunc64(static_cast<float>(this->iFclk) * T / 1000.0f);
  DbgPrint("SetFPSPerc", "pkg:%d \n", static_cast<int>(shortest));
  // The percentage is applied after the sensor's minimum, so a lower bandwidth lengthens even the
  // shortest line: 180 clocks at 40 percent become 450. The cap is what the two-byte register and
  // usHMAX can hold.
  const int64_t N =
      std::min<int64_t>(std::max<int64_t>(shortest, this->iMinHMAX) * 100 / this->iBandwidthPerc, 65535);
  this->usHMAX = static_cast<uint16_t>(N);
  {
    // The block closes the latch before SetExp is called, because SetExp can open one of its own
    // and the end of an inner latch would release the outer one too.
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 19, static_cast<uint32_t>(N), 2);
  }
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f 1H:%dp value:%d pkg:%d \n", this->iFclk,
           static_cast<double>(F), static_cast<double>(B * F / 1000000.0f), 0, clamped, static_cast<int>(N));
  // The exposure is worked out in lines, so a new line length means computing and writing it
  // again. The frame rate follows from the frame time that this call sets.
  this->SetExp(this->lExpTimeUs, this->bAutoExp);
  CalcMaxFPS();
  return true;
}

template <typename Base>
bool CCameraLatchedFpga<Base>::SetWB(int red, int blue, bool auto_wb) {
  const KTCControlRanges& ranges = this->Record.Ranges;
  this->iWB_R = std::clamp(red, ranges.iWBMin, ranges.iWBMax);
  this->iWB_B = std::clamp(blue, ranges.iWBMin, ranges.iWBMax);
  this->bAutoWB = auto_wb;
  Ktr::Fpga_Latch latch(*this);
  // Percent becomes 256ths, so a balance of 50 is written as 128.
  this->WriteFPGAReg(12, this->iWB_R * 256 / 100);
  return this->WriteFPGAReg(15, this->iWB_B * 256 / 100);
}

// The camera lock is held for the register writes and released during the sleeps, so that other
// threads can use the camera in the meantime. The exposure is read once from the pass, and a later
// change shows up as a difference from lExpTimeUs.
template <typename Base>
void CCameraLatchedFpga<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  const int64_t t = pass.lExposureUs;
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(this->csCamera, running);
    HoldSensorForExposure(true);
    this->WriteFPGAReg(11, 1);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  // A single sleep cannot be cut short, so a stop or a new exposure may have to wait about a
  // second here.
  if (t <= 1000999) {
    SleepMs(static_cast<unsigned int>(t / 1000));
  } else {
    // Checked before the first step and after each one, so a change is noticed within about 200
    // ms.
    const auto goes_on = [&] { return running.load() && this->lExpTimeUs.load() == t; };
    bool cut = !goes_on();
    for (int64_t step = 0; step < t / 200000 && !cut; ++step) {
      SleepMs(200);
      cut = !goes_on();
    }
    if (cut) {
      // This lock ends with its block, before the same lock is taken again below.
      Ktr::Worker_Lock lock(this->csCamera, running);
      LongExposureCut();
    }
  }
  Ktr::Worker_Lock lock(this->csCamera, running);
  // Reached after a cut as well as after a full exposure, so the trigger is closed on both paths.
  HoldSensorForExposure(false);
  this->WriteFPGAReg(11, 0);
  pass.uWaitMs = 1000;
}

// The cooled base is not used by the ROZ226; derived cameras such as the cooled VID224 need it.
template class CCameraLatchedFpga<CCameraBase>;
template class CCameraLatchedFpga<CCameraCool>;

// ---- The ROZ226.

CCameraS226MC::CCameraS226MC() : CCameraLatchedFpga<CCameraBase>(Ktr::kRoz226Model) { iLinkRate = 380000; }

// Register 0 is written whole and not read back, so the copy must carry the state of its other
// bits. A direct write that bypasses the copy would be undone by the next call.
void CCameraS226MC::WriteReg0Bits(uint8_t bits, bool on) {
  byFPGAReg0 = static_cast<uint8_t>(on ? byFPGAReg0 | bits : byFPGAReg0 & ~bits);
  WriteFPGAReg(0, byFPGAReg0);
}

bool CCameraS226MC::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(TriggerBody());
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  StartSensor();
  WriteFPGAReg(0, 0);
  SleepMs(20);
  // Includes the output-stopped bit 0x10, so no frames pass until StartSensorStreaming clears it.
  byFPGAReg0 = 0x30;
  WriteFPGAReg(0, byFPGAReg0);
  // Bit 0 reaches the FPGA with the next WriteReg0Bits, at the latest when InitSensorMode clears
  // its bits below.
  byFPGAReg0 |= 0x01;  // in the copy only
  WriteFPGAReg(10, 1);
  {
    Ktr::Fpga_Latch latch(*this);
    // Sets registers 12 to 15 to 0x80. SetWB below then replaces 12 and 15 with the stored
    // balance.
    Ktr::Write_FPGA_Bytes(*this, 12, 0x80808080u, 4);
  }
  SendVendorCmd(0xAF);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  if (bAutoBandwidth) iBandwidthPerc = bUSB3Host ? 100 : 80;
  InitCMOSClk();
  InitSensorMode(bHardwareBin, iBin, bHighSpeed, iOutputMode);
  SetGain(iGain, bAutoGain);
  // Comes last because it divides by the clock and uses the line length, which must be in place by
  // then.
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

void CCameraS226MC::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kRoz226StartupList);
}

bool CCameraS226MC::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int image_type) {
  iBin = bin;
  // The stored flag decides, not the argument, and output types 3 and 4 get normal readout even
  // when high speed is on.
  const bool high_speed = bHighSpeed && image_type != 3 && image_type != 4;
  Ktr::Fpga_Latch latch(*this);
  const Ktr::Register_Entry mode[] = {{0x03, 0}, {0x04, 0}, {0x05, static_cast<uint16_t>(high_speed ? 1 : 7)}, {0xB6, 71}};
  Ktr::Write_Sensor_List(*this, mode);
  // This moves just the lower limit; the line length itself changes at the next SetFPSPerc.
  iMinHMAX = high_speed ? 150 : 180;
  WriteReg0Bits(0x06, false);
  return true;
}

void CCameraS226MC::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  // High speed makes a difference in 8-bit output alone: 0 with it, 1 without, and 0x11 for 16
  // bits either way.
  WriteFPGAReg(10, on ? 0x11 : bHighSpeed ? 0 : 1);
  iLinkRate = LinkRate();
}

bool CCameraS226MC::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  // In 16-bit output the flag is stored for later and the sensor is left as it is.
  if (b16BitOutput) return true;
  Reconfigure([this] { InitSensorMode(bHardwareBin, iBin, bHighSpeed, iOutputMode); });
  return true;
}

bool CCameraS226MC::SetHardwareBin(bool /*on*/) { return true; }

void CCameraS226MC::CalcWindow() {
  iWinStartX = iStartX + 96;
  iWinStartY = iStartY + 22;
  // Binning is done in software, so the FPGA must pass unbinned pixels: 760 rows at bin 4 need
  // 3040.
  iWinHeight = iRoiHeight * iBin;
  iWinWidth = iRoiWidth * iBin;
  // The full 3040 rows plus the 43 of EstimateBlankLines, whatever the window, so a smaller window
  // does not shorten the frame.
  iFrameLines = 3083;
}

// Rounds down to the grid: a start of 1003, 7 becomes 1000, 6.
void CCameraS226MC::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 2;
}

void CCameraS226MC::ProgramWindowStart() {
  CalcWindow();
  DbgPrint("SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", iStartX, iStartY, iWinStartX, iWinStartY);
  {
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 2, static_cast<uint32_t>(iWinStartX), 2);
    Ktr::Write_FPGA_Bytes(*this, 6, static_cast<uint32_t>(iWinStartY), 2);
  }
  // The FPGA restarts its output with the new window.
  if (IsCapturing()) {
    WriteReg0Bits(kOutputStopped, true);
    // Capture is tested again so that a stop arriving in between does not have its output switched
    // back on.
    if (IsCapturing()) WriteReg0Bits(kOutputStopped, false);
  }
}

bool CCameraS226MC::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  CalcWindow();
  Ktr::Fpga_Latch latch(*this);
  // With the start, the window fills registers 2 to 9 in pairs: left, width, top, height.
  Ktr::Write_FPGA_Bytes(*this, 8, static_cast<uint32_t>(iWinHeight), 2);
  Ktr::Write_FPGA_Bytes(*this, 4, static_cast<uint32_t>(iWinWidth), 2);
  return true;
}

void CCameraS226MC::StartSensorStreaming() {
  WriteSensorReg8(0x00, 0);
  // The sensor gets 20 ms after leaving standby, and the FPGA output opens last.
  SleepMs(20);
  WriteSensorReg8(0x01, 0x11);
  WriteReg0Bits(kOutputStopped, false);
}

void CCameraS226MC::StopSensorStreaming() {
  // The reverse of the start: the output closes before the sensor goes to standby.
  WriteReg0Bits(kOutputStopped, true);
  WriteSensorReg8(0x00, 1);
}

// ---- Timing, exposure, gain.

bool CCameraS226MC::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = t;
  if (t >= Record.lLongExpFromUs) {
    // The bits are written on the change of mode alone, not on repeated long exposures.
    if (!bLongExpMode) {
      WriteReg0Bits(kLongExposureBits, true);
      bLongExpMode = true;
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    WriteReg0Bits(kLongExposureBits, false);
    InitCMOSClk();
    bLongExpMode = false;
  }
  const float o = HighSpeed8Bit() ? 149.0f : 201.0f;
  // Microseconds per line, with the clock in kHz. At a clock of, say, 72,000 kHz, 180 clocks are
  // 2.5 us and the frame time below is 3082 x 2.5 = 7705 us.
  const float D = static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk);
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(iFrameLines - 1) * D);
  CalcMaxFPS();
  int64_t vmax = 0, shr = 8;
  if (t > iFrameTimeUs) {
    // An exposure longer than the frame stretches the frame and keeps the shutter at its minimum
    // of 8. With 2.5 us lines, 10,000 us gives 4000 + 8 = 4008 lines.
    vmax = Ktr::Trunc64(static_cast<float>(t) / D) + 8;
  } else {
    vmax = iFrameLines;
    const float clocks = static_cast<float>(t) * static_cast<float>(iFclk) / 1000.0f - o;
    // The shutter value is the line at which exposure starts, so a shorter exposure gives a larger
    // one. In normal readout with 2.5 us lines, 1000 us is 71,799 clocks after the offset, or 398
    // whole lines, and the shutter becomes 3083 - 398 = 2685.
    shr = vmax - Ktr::Trunc64(clocks / static_cast<float>(usHMAX));
    // An exposure shorter than the offset makes the clocks negative; the clamp then leaves 4
    // lines, a shutter of 3079. The last limit is the sensor's two-byte register.
    shr = std::min<int64_t>(std::clamp<int64_t>(shr, 8, vmax - 4), 0xFFFF);
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shr - 2);
  DbgPrint("SetExp", "VMAX:0x%x SHR:0X%x SVR:0X%x SPL:0X%x\n", static_cast<unsigned>(vmax), static_cast<unsigned>(shr),
           0u, 0u);
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d time:%d(us) \n", static_cast<double>(D), iFrameTimeUs,
           bLongExpMode ? 1 : 0, static_cast<int>(t));
  {
    Ktr::Fpga_Latch latch(*this);
    Ktr::Write_FPGA_Bytes(*this, 16, static_cast<uint32_t>(vmax), 3);
  }
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shr));
}

// The frame length is left out because SetExp has already given it to the FPGA.
bool CCameraS226MC::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  Ktr::Write_Sensor_Bytes(*this, 0x0B, shutter, 2);
  return Ktr::Write_Sensor_Bytes(*this, 0x0D, 0, 4);
}

// The pair is written at every gain, so a gain set after leaving high-speed 8-bit output puts the
// default 59 and 60 back.
bool CCameraS226MC::WriteGain(int gain) {
  const Ktr::Roz226_Gain g = Ktr::Roz226_Gain_Of(gain, HighSpeed8Bit());
  Ktr::Write_Sensor_Bytes(*this, 0x09, static_cast<uint32_t>(g.iAnalog), 2);
  WriteSensorReg8(0x352, static_cast<uint16_t>(g.iE));
  WriteSensorReg8(0x353, 0);
  WriteSensorReg8(0x356, static_cast<uint16_t>(g.iD));
  WriteSensorReg8(0x357, 0);
  WriteSensorReg8(0x11, static_cast<uint16_t>(g.iSteps));
  return true;
}

bool CCameraS226MC::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS226MC::WriteOffset(int offset) {
  WriteSensorReg8(0x45, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return WriteSensorReg8(0x45, static_cast<uint16_t>(offset & 0xFF));
}
