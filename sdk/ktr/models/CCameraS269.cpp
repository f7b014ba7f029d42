// The ZUZ269 models: their records, the sensor's start-up list and the sensor programming both
// classes share.

#include "sdk/ktr/models/CCameraS269.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Builds on the shared USB3 record and overrides what this sensor differs in. The default gain and
// offset each sit in two fields, the range's default and the starting value (120 and 120, 8 and
// 8), so a change to one has to be made in both.
constexpr Model_Record zuz269(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 5320;
  s.iMaxHeight = 3956;
  s.dPixelSizeUm = 3.3;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 2.68f;
  s.aiGainOffsetRef = {2, 5, 240, 10};
  s.Ranges.iGainMax = 240;
  s.Ranges.iGainDefault = 120;
  s.iGain = 120;
  s.Ranges.iOffsetMax = 80;
  s.Ranges.iOffsetDefault = 8;
  s.iOffset = 8;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 120;
  s.usHMAX = 288;
  s.bHasHighSpeed = false;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.iLinkRateUSB3 = 361454;
  s.iLinkRateUSB2 = 43272;
  // The three entries are alike because there is one readout mode. 288 and 100 appear again as
  // constants, in InitSensorMode's shortest line and in SetExp's rows + 100, and have to change
  // together with them.
  s.Modes = {{{288, 100, 24, 52}, {288, 100, 24, 52}, {288, 100, 24, 52}}};
  s.StartUp.iFPGAResetWaitMs = 0;  // AfterFPGAStart's, with its register 26
  s.StartUp.byStartDoneCmd = 0;
  s.StartUp.bFPGABinMode = true;
  s.StartUp.bEndsInStandby = false;  // InitCamera's own last step
  s.Worker.uStartSettleMs = 20;
  s.pszBandwidthLog = "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d\n";
  s.pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n";
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d\n";
  s.pszShortestLineLog = "pkg:%d\n";
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kZuz269Models = {
    zuz269("CCameraS269MC", 0x269B, "KTR ZUZ269MC", "ZUZ269MC", false),
    zuz269("CCameraS269MC_Pro", 0x269F, "KTR ZUZ269MC Pro", "ZUZ269MC-Pro", true),
};

// Two values here do not last: StartSensor replaces 0x25A's 0x42 with 0x07 right after the list,
// and InitCamera takes 0x200 from 0x04 to 0x03.
const std::array<Register_Entry, 74> kZuz269StartupList = {{
    {kSleepRegister, 20}, {0x200, 0x04}, {0x201, 0x01}, {0x216, 0x00}, {0x218, 0x00}, {0x219, 0x00},
    {0x21B, 0x00},        {0x21C, 0x00}, {0x21D, 0x00}, {0x21E, 0x00}, {0x220, 0x00}, {0x221, 0x00},
    {0x232, 0x00},        {0x234, 0xF9}, {0x236, 0x00}, {0x237, 0x00}, {0x239, 0x00}, {0x23A, 0x00},
    {0x23B, 0x10},        {0x23C, 0x03}, {0x24F, 0x02}, {0x251, 0xF2}, {0x252, 0x04}, {0x255, 0x00},
    {0x256, 0x00},        {0x257, 0x00}, {0x258, 0x00}, {0x25A, 0x42}, {0x260, 0x0A}, {0x262, 0x00},
    {0x263, 0x04},        {0x266, 0x02}, {0x28E, 0x12}, {0x293, 0x70}, {0x2A2, 0x02}, {0x2A4, 0x24},
    {0x2A6, 0x18},        {0x2AC, 0x0F}, {0x2B0, 0x40}, {0x2EC, 0x95}, {0x2EE, 0x0F}, {0x2EF, 0x72},
    {0x2F0, 0x0B},        {0x2F1, 0x0B}, {0x2F3, 0x44}, {0x33D, 0x74}, {0x3C2, 0x10}, {0x3C6, 0x10},
    {0x3C8, 0x3F},        {0x3CA, 0x3F}, {0x3CE, 0x0A}, {0x3D2, 0x59}, {0x3D6, 0x11}, {0x3DA, 0x35},
    {0x3DE, 0xDA},        {0x3DF, 0x00}, {0x3F4, 0x5C}, {0x3F8, 0xBB}, {0x435, 0x5D}, {0x439, 0xBC},
    {0x458, 0x12},        {0x470, 0x3F}, {0x4A0, 0x01}, {0x4A1, 0x0F}, {0x4A2, 0xFF}, {0x4A3, 0x07},
    {0x4A9, 0x05},        {0x4AB, 0x11}, {0x500, 0x4D}, {0x502, 0xAD}, {0x50A, 0x86}, {0x50B, 0x10},
    {0x50C, 0x0E},        {0x50D, 0x11},
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kState = 0x200;
// Taken off the requested time in SetExp before it is divided into lines.
constexpr float kShutterLeadUs = 15.4f;
constexpr int64_t kMaxFrameLength = 0xFFFFFF;

}  // namespace

template <typename Base>
bool CCameraS269<Base>::InitCamera() {
  if (!CCameraModelFrame<Base>::InitCamera()) return false;
  this->WriteSensorReg8(kState, 0x03);
  return true;
}

template <typename Base>
void CCameraS269<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kZuz269StartupList);
  this->WriteSensorReg8(0x25A, 0x07);
  this->WriteSensorReg8(0x202, 0x81);
}

// The reset and the 20 ms wait stand here in place of the record's reset wait, which is 0. They
// come before the base's own steps, so those meet an FPGA that has settled.
template <typename Base>
bool CCameraS269<Base>::AfterFPGAStart() {
  this->ResetFPGA();
  this->WriteFPGAReg(26, 1);
  SleepMs(20);
  return CCameraModelFrame<Base>::AfterFPGAStart();
}

template <typename Base>
bool CCameraS269<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool /*high_speed*/, int /*image_type*/) {
  this->iBin = bin;
  this->iMinHMAX = 288;
  this->SetFPGALVDSChannel(4);
  return true;
}

// The link rate is fetched last, once the flag and the FPGA's pixel mode hold the new setting.
template <typename Base>
void CCameraS269<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  this->SetFPGAPixelMode(1, on);
  this->iLinkRate = this->LinkRate();
}

// Rounds down to a multiple of 4 columns and 2 rows: (1027, 31) becomes (1024, 30).
template <typename Base>
void CCameraS269<Base>::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 2;
}

template <typename Base>
void CCameraS269<Base>::ProgramWindowStart() {
  DbgPrint("SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", this->iStartX, this->iStartY, this->iStartX,
           this->iStartY);
  // Recomputes shutter and frame length from the stored exposure and the current window height.
  SetExp(this->lExpTimeUs, this->bAutoExp);
  this->SetFPGAHStart(this->iStartX + this->iFPGAHStart);
  this->SetFPGAVStart(this->iFPGAVStart);
  // The sensor's start row is odd; its change is not taken while the FPGA streams.
  const bool capturing = this->IsCapturing();
  if (capturing) this->StopFPGA();
  // An even start gives an odd sum at once, 100 + 51 = 151; an odd one takes the other offset, 101
  // + 52 = 153.
  const int odd = this->iStartY + 51;
  const int row = odd % 2 != 0 ? odd : this->iStartY + 52;
  Ktr::Write_Sensor_Bytes(*this, 0x20E, static_cast<uint32_t>(row), 2);
  if (capturing) this->RunFPGA();
}

// With software bins the sensor and FPGA always deliver unbinned pixels, so the window is scaled
// back up: 2660 x 1978 at bin 2 reads 5320 columns and 3956 rows.
template <typename Base>
bool CCameraS269<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int rows = this->iBin * this->iRoiHeight, columns = this->iBin * this->iRoiWidth;
  Ktr::Write_Sensor_Bytes(*this, 0x210, static_cast<uint32_t>(rows), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

// Up to one frame time the frame length stays at rows + 100 and the shutter line moves; beyond it
// the shutter line stays at 8 and the frame grows. With 3956 rows and, say, a 10 us line, 10000 us
// is 998 lines: vmax 4056, shs 3054, iExpReg 998.
template <typename Base>
bool CCameraS269<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  const auto start = this->BeginExposure(exposure_us, auto_exp, true);
  const int64_t t = start.exposure_us;
  const int64_t rows = int64_t{this->iBin} * this->iRoiHeight;
  const int64_t lines = Ktr::Trunc64((static_cast<float>(t) - kShutterLeadUs) / start.line_us);
  int64_t vmax = 0, shs = 8;
  if (t > start.frame_us) {
    // The cap keeps the frame length within 24 bits; 20000 lines give 20008.
    vmax = std::min<int64_t>(std::max<int64_t>(lines, 0) + 8, kMaxFrameLength);
  } else {
    vmax = rows + 100;
    // As a signed count: an exposure of more lines than the frame has gives the shortest shutter.
    shs = std::clamp<int64_t>(rows + 96 - lines, 4, rows + 96);
  }
  this->iExpReg = static_cast<int>(vmax - 4 - shs);
  return this->FinishExposure(start, vmax, shs, t, "SSH1:0X%x\n");
}

// The frame length is not written to the sensor here. Two bytes are enough for the shutter, which
// is at most rows + 96, or 4052 at full height.
template <typename Base>
bool CCameraS269<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  return Ktr::Write_Sensor_Bytes(*this, 0x207, shutter, 2);
}

// Gain is in 0.1 dB, and the code is the attenuation's complement on a 12-bit scale: gain 0 gives
// 0, 120 gives 3066 and 240 gives 3836. Both registers take the same code.
template <typename Base>
bool CCameraS269<Base>::WriteGain(int gain) {
  const auto code = static_cast<uint32_t>(4095.0 - 4095.0 * std::pow(10.0, -gain / 200.0));
  for (const uint16_t reg : {0x275, 0x277}) Ktr::Write_Sensor_Bytes(*this, reg, code, 2);
  return true;
}

// Ten sensor counts per offset step: the maximum of 80 writes 800, which needs the second byte.
template <typename Base>
bool CCameraS269<Base>::WriteOffset(int offset) {
  return Ktr::Write_Sensor_Bytes(*this, 0x24A, static_cast<uint32_t>(offset * 10), 2);
}

// The sensor gets 10 ms in its streaming state before the FPGA starts to take its data;
// StopSensorStreaming goes the other way, FPGA first.
template <typename Base>
void CCameraS269<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(kState, 0x04);
  SleepMs(10);
  this->RunFPGA();
}

template <typename Base>
void CCameraS269<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(kState, 0x03);
}

// The FPGA's trigger holds the exposure while this thread waits. The camera lock is taken around
// the register writes and released for the sleeps, so other calls can get in during a long wait.
template <typename Base>
void CCameraS269<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t e = pass.lExposureUs;
  this->LogLongExposureBegin(e);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(true);
  }
  SleepMs(50);
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  // Up to a second there is one sleep, 400 ms short of the exposure: 1000999 us sleeps 600 ms, and
  // 400 ms or less does not sleep.
  if (e <= 1000999) {
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(e / 1000 - 400, 0)));
  } else {
    unsigned int start = GetTickCount();
    // Polls in 100 ms steps, so a stop or a changed exposure time ends the wait early.
    for (int steps = 0; running.load() && this->lExpTimeUs.load() == e;) {
      const unsigned int now = GetTickCount();
      if (now < start) start = 0;
      SleepMs(100);
      if (int64_t{now - start} >= e / 1000) break;
      ++steps;
      // At roughly 400, 600 and 800 ms: first the sensor's state, then the two FPGA bits.
      if (steps == 4 || steps == 6 || steps == 8) {
        Ktr::Worker_Lock lock(camera_lock, running);
        if (steps == 4) this->WriteSensorReg8(kState, 0x06);
        if (steps == 6) this->SetFPGAReg25Bit0(true);
        if (steps == 8) this->SetFPGAReg11Bit4(true);
      }
    }
  }
  {
    // Reached after a full wait, an aborted one and the single sleep alike, so the sensor is put
    // back to 0x04 and the FPGA bits are cleared on each of these paths. The pauses separate the
    // steps.
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGAReg25Bit0(false);
  }
  SleepMs(100);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->WriteSensorReg8(kState, 0x04);
  }
  SleepMs(50);
  Ktr::Worker_Lock lock(camera_lock, running);
  this->SetFPGAReg11Bit4(false);
  this->SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}

// The exposure is tested before the lock is taken, the mode flag only under it, because another
// thread may have left the mode meanwhile.
template <typename Base>
void CCameraS269<Base>::AfterLongExposureTransfer(const std::atomic<bool>& running) {
  if (this->lExpTimeUs.load() >= this->Record.lLongExpFromUs) return;
  Ktr::Worker_Lock lock(this->csCamera, running);
  if (!this->bLongExpMode) return;
  DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
  this->SetFPGAReg0Bit7(false);
  this->SetFPGAReg0Bit6(false);
  this->bLongExpMode = false;
}

// The member bodies live in this source file, so a further Base would need its own instantiation
// here and its extern line in the header.
template class CCameraS269<CCameraBase>;
template class CCameraS269<CCameraCool>;

CCameraS269MC::CCameraS269MC() : CCameraS269<CCameraBase>(Ktr::kZuz269Models[0]) {}

CCameraS269MC_Pro::CCameraS269MC_Pro() : CCameraS269<CCameraCool>(Ktr::kZuz269Models[1]) {}
