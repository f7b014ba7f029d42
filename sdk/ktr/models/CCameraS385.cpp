// The KTC385 models: their records, the sensor's start-up list and the sensor programming,
// exposure and long exposure the three classes share.

#include "sdk/ktr/models/CCameraS385.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraLargeSensor.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record ktc385(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 1936;
  s.iMaxHeight = 1096;
  s.dPixelSizeUm = 3.75;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 4.56f;
  s.aiGainOffsetRef = {10, 20, 300, 140};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.usHMAX = 274;
  s.iLinkRateUSB3 = 371250;
  // 12-bit and 10-bit ADC: the shortest line; a frame is the rows and 18 lines.
  s.Modes[static_cast<size_t>(Readout_Mode::kNormal)] = {274, 18, 9, 4};
  s.Modes[static_cast<size_t>(Readout_Mode::kHighSpeed)] = {148, 18, 9, 4};
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  // Without the buffer the switch changes nothing, so no timing formula takes its DDR branch.
  s.eDDRSwitch = pro ? Ddr_Switch::kFPGA : Ddr_Switch::kNone;
  s.bLogsDestructor = true;
  s.StartUp.bEndsInStandby = false;  // the start-up list leaves the sensor streaming
  return s;
}

}  // namespace

const std::array<Model_Record, 3> kKtc385Models = {
    ktc385("CCameraS385MC", 0x385B, "KTR KTC385MC", "KTC385MC", false),
    ktc385("CCameraS385MC_Pro", 0x385F, "KTR KTC385MC-Pro", "KTC385MC-Pro", true),
    ktc385("CCameraS385MC_C", 0x385D, "KTR KTC385MC-Cool", "KTC385MC-C", false),
};

const std::array<Register_Entry, 25> kKtc385StartupList = {{
    {0x3003, 0x01}, {kSleepRegister, 32}, {0x3003, 0x00}, {kSleepRegister, 32}, {0x3005, 0x01},
    {0x3007, 0x40}, {0x3009, 0x01},       {0x300E, 0x00}, {0x3012, 0x2C},       {0x3013, 0x01},
    {0x3018, 0x65}, {0x3019, 0x04},       {0x301A, 0x00}, {0x301B, 0x98},       {0x301C, 0x08},
    {0x3044, 0xF1}, {0x3054, 0x67},       {0x305C, 0x18}, {0x305D, 0x00},       {0x305E, 0x20},
    {0x305F, 0x00}, {0x310B, 0x07},       {0x3110, 0x12}, {0x31ED, 0x38},       {0x3000, 0x00},
}};

const std::array<Register_Entry, 8> kKtc385AfterStartup = {{
    {0x305C, 0x18}, {0x305D, 0x00}, {0x305E, 0x20}, {0x305F, 0x00},
    {0x3044, 0xF1}, {0x3005, 0x01}, {0x3036, 0x08}, {0x3007, 0x40},
}};

Ktc385_Gain Ktc385_Gain_Of(int gain, int high_above) {
  const bool high = gain > high_above;
  return {high, high ? gain - high_above : gain};
}

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
constexpr int kHighGainAbove = 60;

}  // namespace

template <typename Base>
CCameraS385<Base>::CCameraS385(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

// ---- Start-up.

template <typename Base>
void CCameraS385<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kKtc385StartupList);
  Ktr::Write_Sensor_List(*this, Ktr::kKtc385AfterStartup);
}

template <typename Base>
bool CCameraS385<Base>::AfterFPGAStart() {
  this->WriteSensorReg8(0x3002, 0x01);
  this->WriteSensorReg8(0x3049, 0x00);
  return CCameraModelFrame<Base>::AfterFPGAStart();
}

// ---- ADC mode and window.

template <typename Base>
bool CCameraS385<Base>::InitSensorMode(bool /*hardware_bin*/, int /*bin*/, bool high_speed, int image_type) {
  const bool ten_bit = high_speed && image_type != 3 && image_type != 4;
  uint8_t readout = 0;
  this->ReadSensorReg8(0x3009, &readout);
  this->ApplyModeTiming(ten_bit ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal);
  this->WriteSensorReg8(0x3005, ten_bit ? 0x00 : 0x01);
  this->WriteSensorReg8(0x3009, ten_bit ? (readout & 0xFC) : (readout | 0x01));
  this->WriteSensorReg8(0x3044, ten_bit ? 0xF0 : 0xF1);
  this->WriteSensorReg8(0x305C, ten_bit ? 0x28 : 0x18);
  return true;
}

template <typename Base>
void CCameraS385<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  InitSensorMode(false, 1, mode == Ktr::Readout_Mode::kHighSpeed, output_16bit ? 4 : 0);
}

template <typename Base>
void CCameraS385<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  if (!this->bHighSpeed || on)
    this->SetFPGAPixelMode(1, on);
  else
    this->SetFPGAPixelMode(0, false);
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS385<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type) || !HeightAccepted(height)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    if (image_type != this->iOutputMode) InitSensorMode(false, bin, this->bHighSpeed, image_type);
    this->iBin = bin;
    this->iOutputMode = image_type;
    if (OutputWidthFirst()) SetOutput16Bits(wide);
    this->iStartX = CentredStart(this->iMaxWidth - width * bin);
    this->iStartY = CentredStart(this->iMaxHeight - height * bin);
    SetStartPos(this->iStartX, this->iStartY);
    if (!OutputWidthFirst()) SetOutput16Bits(wide);
    Cam_SetResolution();
    this->InitCMOSClk();
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
bool CCameraS385<Base>::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % StartGridX();
  y -= y % StartGridY();
  return CCameraModelFrame<Base>::SetStartPos(x, y);
}

template <typename Base>
void CCameraS385<Base>::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x303C, this->iStartX, 0x3038, this->iStartY);
}

template <typename Base>
bool CCameraS385<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int W = this->iRoiWidth * this->ReadoutFactor(), H = ReadoutRows();
  this->SetFPGAHStart(4);
  this->SetFPGAVStart(9);
  // The sensor's window is always the unbinned one.
  Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(this->iRoiWidth * this->iBin), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x303A, static_cast<uint32_t>(this->iRoiHeight * this->iBin), 2);
  this->SetFPGAHeight(H);
  this->SetFPGAWidth(W);
  return true;
}

template <typename Base>
bool CCameraS385<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  if (this->b16BitOutput) return true;
  this->Reconfigure([this, on] { InitSensorMode(false, this->iBin, on, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraS385<Base>::SetHardwareBin(bool /*on*/) {
  return true;
}

// ---- Exposure, gain, offset.

template <typename Base>
bool CCameraS385<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t time = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = time;
  // The FPGA times a long exposure through its trigger; register 25 bit 0 keeps the sensor's
  // frame for it: set after the mode's bits on entry, cleared before them on leaving.
  const bool was_long = this->bLongExpMode;
  if (was_long && time < this->Record.lLongExpFromUs) this->SetFPGAReg25Bit0(false);
  Ktr::Switch_Long_Exposure(*this, time, this->Record.lLongExpFromUs, "-----Enter long exp mode\n",
                            "-----Exit long exp mode\n");
  if (!was_long && this->bLongExpMode) this->SetFPGAReg25Bit0(true);
  const float t = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int frame = this->iFrameTimeUs;
  this->CalcMaxFPS();

  const int64_t rows = ReadoutRows();
  const int64_t lines = std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(time) / t), 0, kMaxFrameLength);
  int64_t vmax = 0, shs = 0;
  if (time > frame) {
    vmax = std::min(lines + 1, kMaxFrameLength);
  } else {
    vmax = rows + 18;
    shs = std::clamp<int64_t>(rows + 17 - lines, 2, rows + 16);
  }
  this->iExpReg = static_cast<int>(vmax - shs - 2);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(t), frame, this->bLongExpMode ? 1 : 0,
           static_cast<int>(std::min<int64_t>(time, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

template <typename Base>
bool CCameraS385<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  this->WriteSensorReg8(kHold, 1);
  this->SetFPGAVMAX(vmax);
  Ktr::Write_Sensor_Bytes(*this, 0x3020, shutter, 3);
  return this->WriteSensorReg8(kHold, 0);
}

template <typename Base>
bool CCameraS385<Base>::WriteGain(int gain) {
  const Ktr::Ktc385_Gain g = Ktr::Ktc385_Gain_Of(gain, kHighGainAbove);
  Ktr::Register_Hold hold(*this, kHold);
  uint8_t readout = 0;
  this->ReadSensorReg8(0x3009, &readout);
  // Bit 4 is the high conversion gain; the low bits keep the ADC mode.
  this->WriteSensorReg8(0x3009, g.bHighGain ? (readout | 0x10) : (readout & 0x0F));
  Ktr::Write_Sensor_Bytes(*this, 0x3014, static_cast<uint32_t>(g.iCode), 2);
  return true;
}

template <typename Base>
bool CCameraS385<Base>::WriteOffset(int offset) {
  this->WriteSensorReg8(0x300B, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x300A, static_cast<uint16_t>(offset & 0xFF));
}

// ---- Stream and long exposure.

template <typename Base>
void CCameraS385<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x3000, 0x00);
  SleepMs(10);
  this->RunFPGA();
}

template <typename Base>
void CCameraS385<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x3000, 0x01);
}

template <typename Base>
void CCameraS385<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t t = pass.lExposureUs;
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(true);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  if (t <= 1000999) {
    // An exposure lowered since the pass began never makes the sleep negative.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - 200, 0)));
  } else {
    unsigned int start = GetTickCount();
    const auto span = static_cast<unsigned int>(std::min<int64_t>(t / 1000, UINT_MAX));
    for (int polls = 0;;) {
      const unsigned int now = GetTickCount();
      if (now < start) start = now;  // a clock that went back starts the count again
      SleepMs(100);
      if (now - start >= span || !running.load() || this->lExpTimeUs.load() != t) break;
      if (++polls == 6 && Pro()) {
        Ktr::Worker_Lock lock(camera_lock, running);
        this->WriteSensorReg8(0x305D, 0x33);
      }
    }
  }
  if (Pro()) {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->WriteSensorReg8(0x305D, 0x00);
  }
  SleepMs(200);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(false);
  }
  pass.uWaitMs = 1000;
}

template class CCameraS385<CCameraBase>;
template class CCameraS385<CCameraCool>;

CCameraS385MC::CCameraS385MC() : CCameraS385<CCameraBase>(Ktr::kKtc385Models[0]) {}

CCameraS385MC_Pro::CCameraS385MC_Pro() : CCameraS385<CCameraCool>(Ktr::kKtc385Models[1]) {}

CCameraS385MC_C::CCameraS385MC_C() : CCameraS385<CCameraCool>(Ktr::kKtc385Models[2]) {}
