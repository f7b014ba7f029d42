// The RUR071 models: their records, the sensor's start-up list, and the register scheme they
// share with the DED128.

#include "sdk/ktr/models/CCameraS071.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record rur071(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 4944;
  s.iMaxHeight = 3284;
  s.dPixelSizeUm = 4.78;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 2.82f;
  s.bHasST4 = false;
  s.Ranges.iGainMax = 600;
  s.Ranges.iGainDefault = 0;
  s.iGain = 0;
  s.Ranges.iWB_RDefault = 60;
  s.Ranges.iWB_BDefault = 99;
  s.iWB_R = 60;
  s.iWB_B = 99;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 300;
  s.aiGainOffsetRef = {8, 20, 240, 65};
  s.iCMOSClk = pro ? 20000 : 20250;
  s.iMinCMOSClk = s.iCMOSClk;
  s.usHMAX = 585;
  s.iTempSource = 1;
  s.bHasHighSpeed = false;
  s.bHasHardwareBin = s.bHasAntiDewHeater = true;
  s.iLinkRateUSB3 = 325643;
  s.Modes[0].iMinHMAX = 585;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware3;
  s.pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n";
  s.StartUp.byStartDoneCmd = 0;
  s.StartUp.bUnityWB = false;
  s.StartUp.iCoolerSupply = pro ? 40 : 60;
  s.StartUp.iAutoBandwidthUSB3 = 80;
  s.StartUp.bEndsInStandby = false;
  s.Worker.eStart = Worker_Rules::Start::kResetStopAtStream;
  s.Worker.uStartSettleMs = 20;
  s.Worker.bBackOff = false;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kRur071Models = {
    rur071("CCameraS071MC", 0x071A, "KTR RUR071MC-Cool", "RUR071MC", false),
    rur071("CCameraS071MC_Pro", 0x071B, "KTR RUR071MC Pro", "RUR071MC-Pro", true),
};

const std::array<Register_Entry, 33> kRur071StartupList = {{
    {0x201, 0x22}, {0x20E, 0x02}, {0x223, 0x07}, {0x23E, 0x33}, {0x244, 0x6E}, {0x245, 0x32}, {0x246, 0x3E},
    {0x24F, 0x28}, {0x251, 0x32}, {0x252, 0x00}, {0x253, 0x05}, {0x254, 0x30}, {0x26F, 0x48}, {0x270, 0x2A},
    {0x271, 0x99}, {0x27B, 0x30}, {0x298, 0x7E}, {0x2A5, 0xE1}, {0x2A6, 0x65}, {0x2A7, 0xA0}, {0x2A8, 0x81},
    {0x2AB, 0x40}, {0x2AC, 0x9C}, {0x2AE, 0x16}, {0x2AF, 0x42}, {0x2B0, 0x40}, {0x2B1, 0x9C}, {0x2B8, 0x70},
    {0x2B9, 0x70}, {0x2C0, 0x41}, {0x2C3, 0x55}, {0x2FA, 0x03}, {0x2FB, 0x01},
}};

const Rur071_Scheme kRur071Scheme = [] {
  Rur071_Scheme s;
  s.Startup = kRur071StartupList;
  s.usBlue = 0x230;
  s.usRed = 0x22C;
  s.usGreen1 = 0x232;
  s.usGreen2 = 0x22E;
  s.bRedNibble = true;
  s.usOffsetHigh = 0x220;
  s.usOffsetLow = 0x21F;
  s.iAnalogLimitBin3 = 180;
  s.iBlankLines = 17;
  s.bBinnedRowsTimed = true;
  s.iHStartBin3 = 4;
  s.iHStart = 8;
  s.iVStartBin3 = 52;
  s.iVStart = 58;
  s.iHoldLineLength = 292;
  s.iHoldLeadMs = 410;
  // Even columns two columns left, odd ones four; odd rows two rows up.
  s.aiBin3Offsets = {-2, 0, -4, -2};
  return s;
}();

Rur071_Gain Rur071_Gain_Of(int gain, int analog_limit, int wb_red, int wb_blue) {
  // 50 is unity; 1 gives 0.51, 99 gives 1.98.
  const auto decibels = [](int v) {
    const float f = v > 50 ? static_cast<float>(v) / 50.0f : static_cast<float>(v) / 100.0f + 0.5f;
    return 20.0f * std::log10(f);
  };
  const auto attenuator = [](float tenth_db) {
    return Trunc32(4095.0f - 4095.0f * std::pow(10.0f, -tenth_db / 200.0f));
  };
  Rur071_Gain g;
  g.fRedDb = decibels(wb_red);
  g.fBlueDb = decibels(wb_blue);
  const int analog = std::min(gain, analog_limit);
  g.iGreen = attenuator(static_cast<float>(analog));
  g.iRed = std::max(attenuator(static_cast<float>(analog) + 10.0f * g.fRedDb), 0);
  g.iBlue = std::max(attenuator(static_cast<float>(analog) + 10.0f * g.fBlueDb), 0);
  if (gain > analog_limit)
    g.iDigital = std::min(255, Trunc32(4.0f * std::pow(10.0f, static_cast<float>(gain - analog_limit) / 200.0f)));
  return g;
}

}  // namespace Ktr

namespace {

constexpr uint16_t kMode = 0x200;
constexpr uint8_t kStandby = 0x01;
constexpr uint8_t kLongExposureHold = 0x02;  // bit 1 of the mode register
constexpr uint16_t kModeReadBack = 0x8200;   // where the mode register reads back
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
constexpr int64_t kSlowFrameUs = 99999;

// The readout-mode registers: normal and hardware bin 3.
constexpr std::array<Ktr::Register_Entry, 9> kReadoutTables[2] = {
    {{{0x200, 0x04}, {0x201, 0x22}, {0x20F, 0x20}, {0x212, 0x02}, {0x225, 0x40}, {0x227, 0x1A}, {0x228, 0x03},
      {0x229, 0x54}, {0x28F, 0x05}}},
    {{{0x200, 0x74}, {0x201, 0x22}, {0x20F, 0x60}, {0x212, 0x06}, {0x225, 0x30}, {0x227, 0x18}, {0x228, 0x03},
      {0x229, 0x14}, {0x28F, 0x15}}},
};

}  // namespace

CCameraS071Scheme::CCameraS071Scheme(const Ktr::Model_Record& record, const Ktr::Rur071_Scheme& scheme)
    : CCameraModelFrame<CCameraCool>(record), Scheme(scheme) {
  // SetOutput16Bits sets the link's own figure; until then it is USB 2's.
  iLinkRate = record.iLinkRateUSB2;
  std::copy(scheme.aiBin3Offsets.begin(), scheme.aiBin3Offsets.end(), pBinOffsets.get() + 3 * 16);
}

void CCameraS071Scheme::StartSensor() {
  Ktr::Write_Sensor_List(*this, Scheme.Startup);
}

bool CCameraS071Scheme::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  iBin = bin;
  return true;
}

bool CCameraS071Scheme::SetResolution(int width, int height, int bin, int image_type) {
  if (bin == 3 && bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  if (!CCameraModelFrame::SetResolution(width, height, bin, image_type)) return false;
  // The analog limit follows the readout.
  SetGain(iGain, bAutoGain);
  return true;
}

bool CCameraS071Scheme::SetHardwareBin(bool on) {
  if (iBin != 3) {
    bHardwareBin = on;
    return true;
  }
  if (iRoiHeight % 2 != 0 || (3 * iRoiWidth) % 8 != 0) return false;
  if (on && iRoiWidth % 8 != 0) return false;
  bHardwareBin = on;
  Reconfigure([] {});
  return true;
}

bool CCameraS071Scheme::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  return true;
}

void CCameraS071Scheme::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  SetFPGAPixelMode(IsBin3Readout() ? 0 : 1, on);
  iLinkRate = LinkRate();
}

bool CCameraS071Scheme::Cam_SetResolution() {
  const int R = ReadoutRows(), W = ReadoutColumns();
  DbgPrint("Cam_SetResolution", "SetResolution %d * %d!\n", W, R);
  const bool bin3 = IsBin3Readout();
  iMinHMAX = bin3 ? 310 : 585;
  SetFPGAVStart(1);
  Ktr::Write_Register_List(kReadoutTables[bin3 ? 1 : 0],
                           [this](uint16_t reg, uint16_t value) { return WriteSensorReg8(reg, value); });
  Ktr::Write_Sensor_Bytes(*this, 0x20A, static_cast<uint32_t>(R + 4), 2);
  SetFPGAWidth(W);
  SetFPGAHeight(R);
  return true;
}

void CCameraS071Scheme::AlignStart(int& x, int& y) {
  x -= x % (iBin == 3 ? 6 : 4);
  y -= y % 2;
  DbgPrint("SetStartPos", "SetStartPos: x:%d y:%d\n", x, y);
}

void CCameraS071Scheme::ProgramWindowStart() {
  const bool bin3 = IsBin3Readout();
  SetFPGAHStart(bin3 ? iStartX / 3 + Scheme.iHStartBin3 : iStartX + Scheme.iHStart);
  // The FPGA is held while the sensor's start moves under a running capture.
  const bool running = IsCapturing();
  if (running) StopFPGA();
  const int V = iStartY + (bin3 ? Scheme.iVStartBin3 : Scheme.iVStart);
  Ktr::Write_Sensor_Bytes(*this, 0x208, static_cast<uint32_t>(V), 2);
  if (running) RunFPGA();
}

void CCameraS071Scheme::StartSensorStreaming() {
  WriteSensorReg8(kMode, OperatingMode());
  SleepMs(10);
  RunFPGA();
}

void CCameraS071Scheme::StopSensorStreaming() {
  StopFPGA();
  WriteSensorReg8(kMode, kStandby);
}

// ---- Timing.

float CCameraS071Scheme::LineUs() const {
  return static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk);
}

float CCameraS071Scheme::LinkBytesPerUs() const {
  return static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
}

void CCameraS071Scheme::CalcFrameTime() {
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(TimedRows() + Scheme.iBlankLines) * LineUs());
  iXferTimeUs = bDDRBuffer ? Ktr::Trunc32(static_cast<float>(CalcFrameSize()) / LinkBytesPerUs()) : 0;
}

void CCameraS071Scheme::CalcMaxFPS() {
  if (lExpTimeUs.load() > kSlowFrameUs) return;
  const float B = static_cast<float>(CalcFrameSize());
  const float F = static_cast<float>(iFclk) * 1000.0f /
                  (static_cast<float>(TimedRows() + Scheme.iBlankLines + 1) * static_cast<float>(usHMAX));
  if (!bDDRBuffer) {
    fMaxFPS = F;
    fMaxDataRate = B * F / 1000000.0f;
  } else {
    const float U = LinkBytesPerUs();
    fMaxFPS = std::min(U * 1000000.0f / B, F);
    fMaxDataRate = std::min(U, B * F / 1000000.0f);
  }
  DbgPrint("CalcMaxFPS", Record.pszMaxFPSLog, iFclk, static_cast<double>(fMaxDataRate), static_cast<double>(fMaxFPS),
           static_cast<int>(usHMAX));
}

bool CCameraS071Scheme::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (iFclk < Record.iMinCMOSClk) return false;
  const int clamped = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  iBandwidthPerc = auto_bandwidth && !bAutoBandwidth ? 80 : clamped;
  bAutoBandwidth = auto_bandwidth;
  const float B = static_cast<float>(CalcFrameSize());
  const float lines = static_cast<float>(TimedRows() + Scheme.iBlankLines + 1);
  float share = 100.0f;
  if (bDDRBuffer) {
    usHMAX = static_cast<uint16_t>(iMinHMAX);
    share = static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) / 400000.0f;
  } else {
    const float P = static_cast<float>(iLinkRate) * 1000.0f / B;  // frames per second at 100 %
    const float Lr = 1000000.0f / P / lines;
    const int64_t h = std::max<int64_t>(Ktr::Trunc64(static_cast<float>(iFclk) * Lr / 1000.0f), iMinHMAX);
    usHMAX = static_cast<uint16_t>(std::min<int64_t>(h * 100 / iBandwidthPerc, 0xFFFF));
  }
  SetFPGAHMAX(usHMAX);
  if (Record.bFPGABandwidthLimiter) SetFPGABandwidth(share);
  const float fps = static_cast<float>(iFclk) * 1000.0f /
                    (static_cast<float>(ReadoutRows() + Scheme.iBlankLines + 1) * static_cast<float>(usHMAX));
  DbgPrint("SetFPSPerc", Record.pszBandwidthLog, iFclk, static_cast<double>(fps),
           static_cast<double>(fps * B / 1000000.0f), clamped, static_cast<int>(usHMAX));
  if (bDDRBuffer)
    DbgPrint("SetFPSPerc", Record.pszOutputShareLog, static_cast<double>(share * 4.0f),
             static_cast<double>(share * 4.0f * 1000000.0f / B), static_cast<double>(share));
  CalcFrameTime();
  SetExp(lExpTimeUs, bAutoExp);
  CalcMaxFPS();
  return true;
}

// ---- Exposure, gain, offset, white balance.

bool CCameraS071Scheme::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = exposure;
  if (exposure >= Record.lLongExpFromUs) {
    if (!bLongExpMode) {
      if (Scheme.bBit6First) {
        SetFPGAReg0Bit6(true);
        SetFPGAReg0Bit7(true);
      } else {
        SetFPGAReg0Bit7(true);
        SetFPGAReg0Bit6(true);
      }
      bLongExpMode = true;
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    SetFPGAReg0Bit6(!bUSB3Host);
    SetFPGAReg0Bit7(false);
    bLongExpMode = false;
  }
  const float L = LineUs();
  const int frame_us = iFrameTimeUs;
  CalcMaxFPS();
  const int64_t timed = TimedExposureUs(exposure);
  const int64_t lines = Ktr::Trunc64(static_cast<float>(timed) / L);
  int64_t vmax = 0, ssh = 5;
  if (timed > frame_us) {
    vmax = lines;
  } else {
    vmax = TimedRows() + Scheme.iBlankLines + 1;
    ssh = lines == 0 ? vmax - 5 : vmax - lines;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - ssh);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(ssh), bLongExpMode ? 1 : 0, static_cast<int>(exposure));
  if (Scheme.bBit6First)  // the DED128 wording
    DbgPrint("SetExp", "1f:%ld xfer:%ld pkg:%d \n", static_cast<long>(frame_us), static_cast<long>(iXferTimeUs),
             static_cast<int>(usHMAX));
  SetFPGAVMAX(static_cast<unsigned>(vmax));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(ssh));
}

bool CCameraS071Scheme::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  return Ktr::Write_Sensor_Bytes(*this, 0x206, shutter, 2);
}

bool CCameraS071Scheme::WriteGain(int gain) {
  const int limit = IsBin3Readout() ? Scheme.iAnalogLimitBin3 : 240;
  const Ktr::Rur071_Gain g = Ktr::Rur071_Gain_Of(gain, limit, iWB_R, iWB_B);
  SetFPGAWBGain(g.iDigital, 128, 128, 128);
  Ktr::Write_Sensor_Bytes(*this, Scheme.usBlue, static_cast<uint32_t>(g.iBlue), 2);
  if (Scheme.bRedNibble) {
    WriteSensorReg8(Scheme.usRed, static_cast<uint16_t>((g.iRed << 4) & 0xFF));
    WriteSensorReg8(static_cast<uint16_t>(Scheme.usRed + 1), static_cast<uint16_t>((g.iRed >> 4) & 0xFF));
  } else {
    Ktr::Write_Sensor_Bytes(*this, Scheme.usRed, static_cast<uint32_t>(g.iRed), 2);
  }
  Ktr::Write_Sensor_Bytes(*this, Scheme.usGreen1, static_cast<uint32_t>(g.iGreen), 2);
  Ktr::Write_Sensor_Bytes(*this, Scheme.usGreen2, static_cast<uint32_t>(g.iGreen), 2);
  DbgPrint("SetGain", "Gain digital:%d R:%3.2f B:%3.2f G:%d R:%d B:%d\n", g.iDigital, static_cast<double>(g.fRedDb),
           static_cast<double>(g.fBlueDb), g.iGreen, g.iRed, g.iBlue);
  return true;
}

bool CCameraS071Scheme::SetWB(int red, int blue, bool auto_wb) {
  bAutoWB = auto_wb;
  iWB_R = std::clamp(red, 1, 99);
  iWB_B = std::clamp(blue, 1, 99);
  SetGain(iGain, bAutoGain);
  return true;
}

bool CCameraS071Scheme::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS071Scheme::WriteOffset(int offset) {
  WriteSensorReg8(Scheme.usOffsetHigh, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return WriteSensorReg8(Scheme.usOffsetLow, static_cast<uint16_t>(offset & 0xFF));
}

// ---- The long exposure.

int64_t CCameraS071Scheme::TimedExposureUs(int64_t exposure_us) {
  return Record.eDDRSwitch == Ktr::Ddr_Switch::kFPGA && bLongExpMode ? int64_t{iFrameTimeUs} : exposure_us;
}

void CCameraS071Scheme::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  const int64_t E = pass.lExposureUs;
  LogLongExposureBegin(E);
  uint8_t mode = OperatingMode();
  {
    Ktr::Worker_Lock lock(csCamera, running);
    if (!bDDRBuffer) SetFPGAHMAX(Scheme.iHoldLineLength);
    SetFPGATrigger(true);
  }
  SleepMs(250);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    ReadSensorReg8(kModeReadBack, &mode);
    WriteSensorReg8(kMode, static_cast<uint16_t>(mode | kLongExposureHold));
  }
  SleepMs(50);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    SetFPGAReg25Bit0(true);
  }
  const int64_t T = pass.lFrameUs;
  pass.uWaitMs = T > 2000999 ? static_cast<unsigned int>(std::min<int64_t>(T / 1000, UINT32_MAX)) : 2000;
  DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(pass.uWaitMs));
  if (E <= 1000999) {
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(E / 1000 - 400, 0)));
  } else {
    const unsigned int start = GetTickCount();
    const int64_t span = E / 1000 - Scheme.iHoldLeadMs;
    // Elapsed time as an unsigned difference: a wrapping tick does not end the hold.
    while (running.load() && lExpTimeUs.load() == E && int64_t{GetTickCount() - start} < span) SleepMs(100);
  }
  {
    Ktr::Worker_Lock lock(csCamera, running);
    if (!bDDRBuffer) SetFPGAHMAX(usHMAX);
    SetFPGAReg25Bit0(false);
  }
  SleepMs(100);
  {
    Ktr::Worker_Lock lock(csCamera, running);
    WriteSensorReg8(kMode, mode);
  }
  SleepMs(10);
  Ktr::Worker_Lock lock(csCamera, running);
  SetFPGATrigger(false);
}

// ---- The classes.

CCameraS071MC::CCameraS071MC() : CCameraS071Scheme(Ktr::kRur071Models[0], Ktr::kRur071Scheme) {}

CCameraS071MC_Pro::CCameraS071MC_Pro() : CCameraS071Scheme(Ktr::kRur071Models[1], Ktr::kRur071Scheme) {}
