// The DAD485 models: their records, the sensor's start-up list and the sensor programming
// both classes share.

#include "sdk/ktr/models/CCameraS485.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record dad485(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 3840;
  s.iMaxHeight = 2160;
  s.dPixelSizeUm = 2.9;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 3.18f;
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 400;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.aiGainOffsetRef = {0, 0, 300, 0};
  s.usHMAX = 300;
  s.bHasHardwareBin = true;
  s.iLinkRateUSB3 = 381000;
  // Normal, high-speed and 2 x 2 readout (16-bit output lengthens the shortest line of the
  // first two to 444).
  s.Modes = {{{300, 56, 22, 0}, {224, 56, 22, 0}, {224, 58, 12, 0}}};
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2;  // the sensor's own 2 x 2 readout
  s.iHostTimedLeadMs = 225;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kDad485Models = {
    dad485("CCameraS485MC", 0x485B, "KTR DAD485MC", "DAD485MC", false),
    dad485("CCameraS485MC_Pro", 0x485F, "KTR DAD485MC Pro", "DAD485MC Pro", true),
};

const std::array<Register_Entry, 133> kDad485StartupList = {{
    {0x3008, 0x7F}, {0x3208, 0x00}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}, {0x301C, 0x00},
    {0x3022, 0x00}, {0x3024, 0xCA}, {0x3025, 0x08}, {0x3026, 0x00}, {0x3028, 0x4C}, {0x3029, 0x04},
    {0x3030, 0x00}, {0x3031, 0x01}, {0x3032, 0x01}, {0x3114, 0x02}, {0x3119, 0x01}, {0x311C, 0x80},
    {0x311D, 0x00}, {0x321C, 0x00}, {0x3258, 0x00}, {0x3260, 0x22}, {0x3262, 0x02}, {0x3278, 0xA2},
    {0x3324, 0x00}, {0x3366, 0x31}, {0x340C, 0x4D}, {0x3416, 0x10}, {0x3417, 0x13}, {0x3432, 0x93},
    {0x34CE, 0x1E}, {0x34CF, 0x1E}, {0x34DC, 0x80}, {0x351C, 0x03}, {0x35A2, 0x9C}, {0x35AC, 0x08},
    {0x35C0, 0xFA}, {0x35C2, 0x4E}, {0x3608, 0x41}, {0x360A, 0x47}, {0x361E, 0x4A}, {0x3630, 0x43},
    {0x3632, 0x47}, {0x363C, 0x41}, {0x363E, 0x4A}, {0x3648, 0x41}, {0x364A, 0x47}, {0x3660, 0x04},
    {0x3676, 0x3F}, {0x367A, 0x3F}, {0x36A4, 0x41}, {0x3888, 0xA8}, {0x388C, 0xA6}, {0x39A2, 0x0C},
    {0x39A4, 0x16}, {0x39A6, 0x2B}, {0x39A7, 0x01}, {0x39D2, 0x2D}, {0x39D3, 0x00}, {0x39D8, 0x37},
    {0x39D9, 0x00}, {0x39DA, 0x9B}, {0x39DB, 0x01}, {0x39E0, 0x28}, {0x39E1, 0x00}, {0x39E2, 0x2C},
    {0x39E3, 0x00}, {0x39E8, 0x96}, {0x39EA, 0x9A}, {0x39EB, 0x01}, {0x39F2, 0x27}, {0x39F3, 0x00},
    {0x3A00, 0x38}, {0x3A01, 0x00}, {0x3A02, 0x95}, {0x3A03, 0x01}, {0x3A18, 0x9B}, {0x3A2A, 0x0C},
    {0x3A30, 0x15}, {0x3A32, 0x31}, {0x3A33, 0x01}, {0x3A36, 0x4D}, {0x3A3E, 0x11}, {0x3A40, 0x31},
    {0x3A42, 0x4C}, {0x3A43, 0x01}, {0x3A44, 0x47}, {0x3A46, 0x4B}, {0x3A4E, 0x11}, {0x3A50, 0x32},
    {0x3A52, 0x46}, {0x3A53, 0x01}, {0x3804, 0x22}, {0x3807, 0x60}, {0x3D01, 0x07}, {0x3D04, 0x48},
    {0x3D05, 0x09}, {0x3D0C, 0x00}, {0x3D18, 0x6F}, {0x3D19, 0x00}, {0x3D1A, 0x2F}, {0x3D1B, 0x00},
    {0x3D1C, 0x2F}, {0x3D1D, 0x00}, {0x3D1E, 0xBF}, {0x3D1F, 0x00}, {0x3D20, 0x2F}, {0x3D21, 0x00},
    {0x3D22, 0x57}, {0x3D23, 0x00}, {0x3D24, 0x2F}, {0x3D25, 0x00}, {0x3D26, 0x4F}, {0x3D27, 0x00},
    {0x3D28, 0x27}, {0x3D29, 0x00}, {0x3798, 0x82}, {0x379A, 0x82}, {0x379C, 0x82}, {0x379E, 0x82},
    {0x3914, 0x15}, {0x3915, 0x15}, {0x3916, 0x15}, {0x3917, 0x14}, {0x3918, 0x14}, {0x3919, 0x14},
    {0x391A, 0x13}, {0x391B, 0x13}, {0x391C, 0x13}, {0x391E, 0x00}, {0x391F, 0xA5}, {0x3920, 0xED},
    {0x3921, 0x0E}
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
constexpr int64_t kMaxFrameLength = 0xFFFFFF;

}  // namespace

template <typename Base>
bool CCameraS485<Base>::BinnedWindowAccepted(int width, int height, int bin) const {
  if (height % 2 != 0 || width % 8 != 0) return false;
  // The sensor's window at bin 2: columns of 12 and even rows of the binned readout.
  const int w2 = bin == 2 ? width : 2 * width, h2 = bin == 2 ? height : 2 * height;
  if (w2 % 12 == 0 && h2 % 2 == 0) return true;
  DbgPrint("SetResolution",
           "Failed to set width: %d, height: %d. When hardware bin set, the width must be multiple of 24, height must "
           "be multiple of 4\n",
           w2, h2);
  return false;
}

template <typename Base>
bool CCameraS485<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  if (this->ReadoutFactorAt(bin) != bin && !BinnedWindowAccepted(width, height, bin)) return false;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, image_type == 3 || image_type == 4), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    if (image_type != this->iOutputMode || bin != this->iBin)
      this->InitSensorMode(this->bHardwareBin, bin, false, image_type);
    DbgPrint("SetResolution", "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n", this->iStartX, this->iStartY,
             this->iRoiWidth, this->iRoiHeight, bin);
    this->iOutputMode = image_type;
    this->iBin = bin;
    if (this->iStartX + width * bin > this->iMaxWidth || this->iStartY + height * bin > this->iMaxHeight) {
      this->iStartX = (this->iMaxWidth - width * bin) / 2;
      this->iStartY = (this->iMaxHeight - height * bin) / 2;
    }
    this->SetStartPos(this->iStartX, this->iStartY);
    this->SetOutput16Bits(image_type == 3 || image_type == 4);
    Cam_SetResolution();
    this->InitCMOSClk();
    SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
void CCameraS485<Base>::StartSensor() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_List(*this, Ktr::kDad485StartupList);
  this->WriteSensorReg8(0x3002, 0x01);
  this->WriteSensorReg8(0x301C, 0x04);
  this->WriteSensorReg8(0x3020, 0x00);
  this->WriteSensorReg8(0x3021, 0x00);
  this->WriteSensorReg8(0x3022, 0x00);
  this->WriteSensorReg8(0x3031, 0x01);
  this->WriteSensorReg8(0x3032, 0x01);
}

template <typename Base>
void CCameraS485<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x301C, 0x04);
  if (mode == Ktr::Readout_Mode::kHardwareBin) {
    for (const uint16_t reg : {0x3020, 0x3021, 0x3022}) this->WriteSensorReg8(reg, 0x01);
    this->WriteSensorReg8(0x3031, 0x00);
    this->WriteSensorReg8(0x3032, 0x01);
    this->WriteSensorReg8(0x30D5, 0x02);
    this->SetFPGAPixelMode(1, output_16bit);
    return;
  }
  for (const uint16_t reg : {0x3020, 0x3021, 0x3022}) this->WriteSensorReg8(reg, 0x00);
  this->WriteSensorReg8(0x30D5, 0x04);
  if (output_16bit) this->iMinHMAX = 444;
  const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
  this->SetFPGAPixelMode(fast ? 0 : 1, output_16bit);
  this->WriteSensorReg8(0x3031, fast ? 0x00 : 0x01);
  this->WriteSensorReg8(0x3032, fast ? 0x00 : 0x01);
}

template <typename Base>
void CCameraS485<Base>::AlignStart(int& x, int& y) {
  x -= x % 2;
  y -= y % (this->BinnedReadout() ? 4 : 2);
}

template <typename Base>
void CCameraS485<Base>::ProgramWindowStart() {
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(this->iFPGAVStart);
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x301C, 0x04);
  Ktr::Write_Sensor_Bytes(*this, 0x303C, static_cast<uint32_t>(this->iStartX), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3044, static_cast<uint32_t>(this->iStartY), 2);
}

template <typename Base>
bool CCameraS485<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int N = f * this->iRoiHeight, W = f * this->iRoiWidth;
  {
    Ktr::Register_Hold hold(*this, kHold);
    // The 2 x 2 readout counts the window in unbinned columns and rows.
    const bool binned = this->BinnedReadout();
    Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(binned ? 2 * W : W), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3046, static_cast<uint32_t>(binned ? 2 * N + 24 : N + 22), 2);
  }
  this->SetFPGAHeight(N);
  this->SetFPGAWidth(W);
  return true;
}

template <typename Base>
int CCameraS485<Base>::LinkCap(int percent) const {
  if (this->bDDRBuffer) return percent;
  if (!this->bUSB3Host) return std::min(percent, 52);
  if (this->b16BitOutput) return std::min(percent, 70);
  return this->bHighSpeed ? std::min(percent, 93) : percent;
}

template <typename Base>
bool CCameraS485<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (this->iFclk < this->Record.iMinCMOSClk) return false;
  const int capped = LinkCap(std::clamp(percent, this->Record.Ranges.iBandwidthMin, this->Record.Ranges.iBandwidthMax));
  // The link's cap holds for the share automatic bandwidth starts from as well.
  this->iBandwidthPerc = auto_bandwidth && !this->bAutoBandwidth ? LinkCap(this->bUSB3Host ? 100 : 80) : capped;
  this->bAutoBandwidth = auto_bandwidth;
  const int perc = this->iBandwidthPerc;
  const bool binned = this->BinnedReadout();
  const float B = static_cast<float>(this->CalcFrameSize());
  // The 2 x 2 readout reads each row pair's two rows in one line time.
  const float lines = static_cast<float>(this->ReadoutFactor() * this->iRoiHeight + this->iBlankLines) * (binned ? 2.0f : 1.0f);
  int64_t h = this->iMinHMAX;
  float share = 100.0f;
  if (this->bDDRBuffer) {
    share = static_cast<float>(perc) * static_cast<float>(this->LinkRate()) / 400000.0f;
  } else {
    const float P = static_cast<float>(this->iLinkRate) * 1000.0f / B;
    const float Lr = 1000000.0f / P / lines * 0.5f;
    h = std::max<int64_t>(Ktr::Trunc64(static_cast<float>(this->iFclk) * Lr / 1000.0f), this->iMinHMAX);
    h = std::min<int64_t>(std::min<int64_t>(h, 0xFFFF) * 100 / perc, 0xFFFF);
  }
  this->usHMAX = static_cast<uint16_t>(h);
  WriteLineLength();
  this->SetFPGAHMAX(this->usHMAX);
  if (this->Record.bFPGABandwidthLimiter) this->SetFPGABandwidth(share);

  const float fps = static_cast<float>(this->iFclk) * 1000.0f / (lines * static_cast<float>(this->usHMAX));
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iFclk, static_cast<double>(fps),
           static_cast<double>(fps * B / 1000000.0f), capped, static_cast<int>(h));
  if (this->bDDRBuffer)
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", static_cast<double>(share * 4.0f),
             static_cast<double>(share * 4.0f * 1000000.0f / B), static_cast<double>(share));
  this->CalcFrameTime();
  SetExp(this->lExpTimeUs, this->bAutoExp);
  this->CalcMaxFPS();
  return true;
}

template <typename Base>
bool CCameraS485<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  const auto start = this->BeginExposure(exposure_us, auto_exp, true);
  // The 2 x 2 readout counts the frame in unbinned lines.
  const int64_t scale = this->BinnedReadout() ? 2 : 1;
  const int64_t e = this->TimedExposureUs(start.exposure_us);
  const int64_t lines = std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(e) / start.line_us), 0, kMaxFrameLength);
  int64_t vmax = 0, shs = 6;
  if (e > start.frame_us) {
    vmax = std::min<int64_t>((lines + 6) * scale, kMaxFrameLength);
  } else {
    vmax = int64_t{this->ReadoutFactor()} * this->iRoiHeight * scale + this->iBlankLines;
    shs = std::max<int64_t>(vmax - lines - 6, 6);  // 6: the longest exposure of the frame
  }
  this->iExpReg = static_cast<int>(vmax - 6 - shs);
  return this->FinishExposure(start, vmax, shs, start.exposure_us, "SSH1:0X%x \n");
}

template <typename Base>
void CCameraS485<Base>::WriteLineLength() {
  // trunc(usHMAX x 1.85625), exactly.
  const uint32_t value = static_cast<uint32_t>(this->usHMAX) * 297u / 160u;
  DbgPrint("SetFPSPerc", "Sensor HMAX:0X%x \n", value);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3028, value, 2);
}

template <typename Base>
bool CCameraS485<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3050, shutter, 3);
}

template <typename Base>
bool CCameraS485<Base>::WriteGain(int gain) {
  // 0.3 dB steps, with the 8 dB switch from 80 on.
  const bool high = gain >= 80;
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3034, high ? 1 : 0);
  this->WriteSensorReg8(0x3084, static_cast<uint16_t>((high ? gain - 80 : gain) / 3));
  return this->WriteSensorReg8(0x3085, 0x00);
}

template <typename Base>
bool CCameraS485<Base>::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x30DC, static_cast<uint32_t>(offset), 2);
}

template class CCameraS485<CCameraBase>;
template class CCameraS485<CCameraCool>;

CCameraS485MC::CCameraS485MC() : CCameraS485<CCameraBase>(Ktr::kDad485Models[0]) {}

CCameraS485MC_Pro::CCameraS485MC_Pro() : CCameraS485<CCameraCool>(Ktr::kDad485Models[1]) {}

int64_t CCameraS485MC_Pro::TimedExposureUs(int64_t exposure_us) {
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}
