// The DID273ED models: their records and start-up lists and the sensor programming both
// classes share.

#include "sdk/ktr/models/CCameraS273.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraLargeSensor.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Programs one sensor and its FPGA so that window, line timing and shutter stay in step. A change
// of size or output format first picks the ADC register set, then the window, then the line
// length, and ends in SetExp, which turns microseconds into lines. SetExp works from the shared
// fields usHMAX, iFclk, iFrameTimeUs, iBin, iRoiHeight and iBlankLines, so it has to run again
// after a change to these. The two classes differ by record and start-up list; the programming
// itself is common.
constexpr Model_Record did273(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = pro ? 728 : 1456;
  s.iMaxHeight = pro ? 544 : 1088;
  s.dPixelSizeUm = 3.45;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 2.74f;
  s.aiGainOffsetRef = {10, 27, 240, 90};
  s.Ranges.iGainMax = 480;
  s.Ranges.iOffsetMax = 120;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.Ranges.iWB_RDefault = s.iWB_R = pro ? 50 : 60;
  s.Ranges.iWB_BDefault = s.iWB_B = pro ? 50 : 99;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  // Equal to the shortest line of the normal mode below, so the camera starts on a line length
  // that mode allows.
  s.usHMAX = pro ? 104 : 156;
  s.iLinkRateUSB3 = 390000;
  // Normal and high-speed ADC mode: the shortest line, 42 lines beyond the rows, the FPGA
  // drops 11 rows.
  const int normal = pro ? 104 : 156;
  s.Modes = {{{normal, 42, 11, 0}, {80, 42, 11, 0}, {normal, 42, 11, 0}}};
  s.eBinRule = Bin_Rule::kHardwareEvery;  // the hardware-bin flag is never kept
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.iAutoBandwidthStartUSB3 = 80;
  s.StartUp.iAutoBandwidthUSB3 = 80;
  s.pszShortestLineLog = "pkg:%d \n";
  s.pLongExposure = &kSequenceK;
  return s;
}

// The start-up list: 20 ms, then the writes; `pro` leaves out 0x300D and has its own values
// of 0x3005 and 0x301C.
template <size_t N>
constexpr std::array<Register_Entry, N> did273_startup(bool pro) {
  // N must match the rows exactly: 8 + 41 = 49 without `pro`, 7 + 41 = 48 with it. A larger N
  // would leave default entries at the end that would be sent as writes.
  std::array<Register_Entry, N> list{};
  size_t n = 0;
  list[n++] = {kSleepRegister, 20};
  list[n++] = {0x3005, static_cast<uint16_t>(pro ? 0x21 : 0x00)};
  list[n++] = {0x300C, 0x01};
  if (!pro) list[n++] = {0x300D, 0x00};
  list[n++] = {0x3016, 0x01};
  list[n++] = {0x300A, 0x01};
  list[n++] = {0x301B, 0x00};
  list[n++] = {0x301C, static_cast<uint16_t>(pro ? 0x30 : 0x10)};
  // 0x3314 to 0x3317 open a 1456 x 1088 window (0x05B0, 0x0440, low byte first) in both lists;
  // Cam_SetResolution later replaces it.
  constexpr Register_Entry kRest[] = {
      {0x3022, 0xF0}, {0x3079, 0x08}, {0x3089, 0x80}, {0x308A, 0x0B}, {0x308B, 0x80}, {0x308C, 0x08}, {0x30B0, 0x00},
      {0x30AF, 0x0D}, {0x31C8, 0xF3}, {0x31D0, 0xF4}, {0x3212, 0x08}, {0x321A, 0x00}, {0x3226, 0x02}, {0x3254, 0x3C},
      {0x3255, 0x00}, {0x3300, 0x03}, {0x3310, 0x00}, {0x3311, 0x00}, {0x3312, 0x00}, {0x3313, 0x00}, {0x3314, 0xB0},
      {0x3315, 0x05}, {0x3316, 0x40}, {0x3317, 0x04}, {0x3758, 0xA3}, {0x3759, 0x00}, {0x375A, 0x85}, {0x375B, 0x00},
      {0x3832, 0xF5}, {0x3833, 0x00}, {0x38A2, 0xF6}, {0x38A3, 0x00}, {0x3A00, 0x80}, {0x3D48, 0xA3}, {0x3D49, 0x00},
      {0x3D4A, 0x85}, {0x3D4B, 0x00}, {0x4014, 0x1C}, {0x40C1, 0xF6}, {0x40C7, 0x0F}, {0x40C8, 0x00},
  };
  for (const Register_Entry& e : kRest) list[n++] = e;
  return list;
}

}  // namespace

const std::array<Model_Record, 2> kDid273Models = {
    did273("CCameraS273MC", 0x273A, "KTR DID273ED", "DID273ED", false),
    did273("CCameraS273MC_Pro", 0x273E, "KTR DID273ED Pro", "DID273ED-Pro", true),
};

const std::array<Register_Entry, 49> kDid273StartupList = did273_startup<49>(false);
const std::array<Register_Entry, 48> kDid273ProStartupList = did273_startup<48>(true);

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3008;
constexpr int64_t kMaxFrameLength = 0xFFFFF;
// Exposures this far beyond the frame switch the sensor to its long-exposure block.
constexpr int64_t kLongBlockBeyondUs = 100000;

}  // namespace

template <typename Base>
void CCameraS273<Base>::InitReadout() {
  SetADCMode(this->iBin, this->bHighSpeed, this->iOutputMode);
}

template <typename Base>
void CCameraS273<Base>::StartSensor() {
  // The record's DDR flag selects the Pro list here, not the template's base class.
  if (this->Record.bDDRBuffer)
    Ktr::Write_Sensor_List(*this, Ktr::kDid273ProStartupList);
  else
    Ktr::Write_Sensor_List(*this, Ktr::kDid273StartupList);
}

template <typename Base>
bool CCameraS273<Base>::SetADCMode(int /*bin*/, bool high_speed, int image_type) {
  // Image types 3 and 4 are the 16-bit outputs and are read out in the normal mode whatever the
  // flag says.
  const bool fast = high_speed && image_type != 3 && image_type != 4;
  const Ktr::Readout_Mode mode = fast ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal;
  // Timing and register set change together; otherwise exposures would be computed for a line the
  // sensor is not running.
  this->ApplyModeTiming(mode);
  ProgramReadoutMode(mode, image_type == 3 || image_type == 4);
  return true;
}

template <typename Base>
bool CCameraS273<Base>::InitSensorMode(bool /*hardware_bin*/, int bin, bool high_speed, int image_type) {
  // Stored here because SetADCMode ignores its bin argument.
  this->iBin = bin;
  return SetADCMode(bin, high_speed, image_type);
}

template <typename Base>
void CCameraS273<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool /*output_16bit*/) {
  struct Set {
    uint16_t reg, fast, normal;
  };
  // Both columns cover the same registers, so a switch in either direction leaves nothing of the
  // other mode behind.
  static constexpr Set kSets[] = {
      {0x300C, 0x00, 0x01}, {0x3016, 0x00, 0x01}, {0x3165, 0x00, 0x60}, {0x3169, 0x10, 0xB0}, {0x316A, 0x02, 0x01},
      {0x3182, 0x04, 0x04}, {0x400E, 0x58, 0x48}, {0x4041, 0x2A, 0x28}, {0x40A2, 0x06, 0x0A},
  };
  const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
  SleepMs(20);
  for (const Set& s : kSets) this->WriteSensorReg8(s.reg, fast ? s.fast : s.normal);
}

template <typename Base>
bool CCameraS273<Base>::SetHighSpeedMode(bool on) {
  // The flag is kept even under 16-bit output, so a later SetResolution to an 8-bit type picks up
  // high speed.
  this->bHighSpeed = on;
  if (this->b16BitOutput) return true;
  this->Reconfigure([this, on] { SetADCMode(this->iBin, on, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraS273<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    // Compared with the previous output type, so this has to come before iOutputMode is
    // overwritten below.
    if (image_type != this->iOutputMode) SetADCMode(bin, this->bHighSpeed, image_type);
    this->iBin = bin;
    this->iOutputMode = image_type;
    this->SetOutput16Bits(wide);
    // Centres the window in unbinned pixels: 640 x 480 at bin 2 on a 1456 x 1088 sensor covers
    // 1280 x 960 and starts at 88, 64.
    this->iStartX = (this->iMaxWidth - width * bin) / 2;
    this->iStartY = (this->iMaxHeight - height * bin) / 2;
    this->SetStartPos(this->iStartX, this->iStartY);
    Cam_SetResolution();
    this->InitCMOSClk();
    // The line length is settled before SetExp, which divides the exposure by it.
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
void CCameraS273<Base>::AlignStart(int& x, int& y) {
  // Rounds down in place to a multiple of 4, so 410 becomes 408.
  x -= x % 4;
  y -= y % 4;
}

template <typename Base>
void CCameraS273<Base>::ProgramWindowStart() {
  // Both words go out under one hold, so the sensor does not run a frame with the new x and the
  // old y.
  Ktr::Write_Held_Words(*this, kHold, 0x3310, this->iStartX, 0x3312, this->iStartY);
}

template <typename Base>
bool CCameraS273<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  // Sizes are in sensor pixels: 640 x 480 at bin 2 programs 1280 x 960. Neither the sensor nor the
  // FPGA is told of the bin here.
  const int cols = this->iBin * this->iRoiWidth, rows = this->iBin * this->iRoiHeight;
  Ktr::Write_Held_Words(*this, kHold, 0x3314, cols, 0x3316, rows);
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(this->iFPGAVStart);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(cols);
  return true;
}

template <typename Base>
bool CCameraS273<Base>::SetGain(int gain, bool auto_gain) {
  // The stored gain is the clamped one, so 600 is kept and written as 480.
  this->iGain = std::clamp(gain, this->Record.Ranges.iGainMin, this->Record.Ranges.iGainMax);
  this->bAutoGain = auto_gain;
  WriteGain(this->iGain);
  return true;
}

template <typename Base>
bool CCameraS273<Base>::WriteGain(int gain) {
  // The gain spans two bytes (480 is 0x1E0); the hold keeps the sensor from using one new byte
  // with one old.
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3204, static_cast<uint32_t>(gain), 2);
}

template <typename Base>
bool CCameraS273<Base>::SetOffset(int offset) {
  this->iOffset = offset;
  return WriteOffset(offset);
}

template <typename Base>
bool CCameraS273<Base>::WriteOffset(int offset) {
  // Replaces the 0x3C that the start-up list puts in this register pair.
  return Ktr::Write_Sensor_Bytes(*this, 0x3254, static_cast<uint32_t>(offset) & 0xFFFF, 2);
}

template <typename Base>
bool CCameraS273<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t e = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = e;
  Ktr::Switch_Long_Exposure(*this, e, this->Record.lLongExpFromUs, "-----Enter long exp mode\n",
                            "-----Exit long exp mode\n");
  // One line in microseconds: usHMAX counts clock ticks and iFclk is in kHz.
  const float t = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int64_t frame = this->iFrameTimeUs;
  this->CalcMaxFPS();
  // The sensor's shutter starts 13.73 us after the line.
  const int64_t lines = std::max<int64_t>(Ktr::Trunc64((static_cast<float>(e) - 13.73f) / t), 0);
  const int64_t total = int64_t{this->iBin} * this->iRoiHeight + this->iBlankLines;
  int64_t vmax = 0, shs = 16;
  if (e > frame) {
    vmax = lines + 16;
  } else {
    shs = total - lines;
    // At least one line is exposed, even when the line count came out as 0.
    if (shs >= total) shs = total - 1;
    vmax = total;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x 1HPeriod:%2.2fus mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(t), this->bLongExpMode ? 1 : 0,
           static_cast<int>(std::min<int64_t>(e, INT_MAX)));
  // Held until the function returns, so the long-exposure block and the shutter take effect
  // together. WriteExposure takes no hold of its own and relies on this one.
  Ktr::Register_Hold hold(*this, kHold);
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  // This test is separate from bLongExpMode: it looks at how far the exposure exceeds the current
  // frame, not at the record's threshold.
  if (e - frame > kLongBlockBeyondUs) {
    // 1088 rows give 1171; the value is capped at 12 bits.
    const uint32_t v = static_cast<uint32_t>(std::min(int64_t{this->iBin} * this->iRoiHeight + 83, int64_t{0xFFF}));
    Ktr::Write_Sensor_Bytes(*this, 0x40CC, v, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40D0, v, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40CE, 1, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x40D2, 1, 2);
    this->WriteSensorReg8(0x309C, 0x2C);
    this->WriteSensorReg8(0x40C9, 0xFF);
    // The switch comes after the values it brings into use. The other branch clears this switch
    // alone and leaves those values in place.
    this->WriteSensorReg8(0x3024, 1);
  } else {
    this->WriteSensorReg8(0x3024, 0);
  }
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

template <typename Base>
bool CCameraS273<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // Three bytes for the shutter line; vmax is unused because SetExp gives the frame length to the
  // FPGA.
  return Ktr::Write_Sensor_Bytes(*this, 0x308D, shutter, 3);
}

// The member bodies exist in this source file alone and the header declares these instantiations
// extern, so a further base class needs its own line here.
template class CCameraS273<CCameraBase>;
template class CCameraS273<CCameraCool>;

CCameraS273MC::CCameraS273MC() : CCameraS273<CCameraBase>(Ktr::kDid273Models[0]) {}

CCameraS273MC_Pro::CCameraS273MC_Pro() : CCameraS273<CCameraCool>(Ktr::kDid273Models[1]) {}
