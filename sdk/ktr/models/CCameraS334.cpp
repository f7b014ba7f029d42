// The DAR334 models: their records, the sensor's start-up list and the sensor programming
// both classes share.

#include "sdk/ktr/models/CCameraS334.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record dar334(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 3840;
  s.iMaxHeight = 2160;
  s.dPixelSizeUm = 2.0;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 3.18f;
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.aiGainOffsetRef = {10, 20, 360, 70};
  s.usHMAX = 213;
  s.bHasHardwareBin = true;
  s.iLinkRateUSB3 = 381000;
  // Normal, high-speed and 2 x 2 readout.
  s.Modes = {{{213, 56, 0, 0}, {213, 56, 0, 0}, {213, 42, 12, 0}}};
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2;  // the sensor's own 2 x 2 readout
  s.pszResolutionLog = "SetResolution: spx:%d, spy:%d, w:%d, h:%d, bin:%d\n";
  s.pszBandwidthLog = "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d\n";
  s.pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n";
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d\n";
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kDar334Models = {
    dar334("CCameraS334MC", 0x334B, "KTR DAR334MC", "DAR334MC", false),
    dar334("CCameraS334MC_Pro", 0x334F, "KTR DAR334MC Pro", "DAR334MC Pro", true),
};

const std::array<Register_Entry, 96> kDar334StartupList = {{
    {0x3000, 0x01}, {0x3002, 0x01}, {0x3004, 0x04}, {0x3004, 0x00}, {0x300C, 0x5B}, {0x300D, 0x40},
    {0x3058, 0x84}, {0x3059, 0x03}, {0x30E8, 0x14}, {0x314C, 0x80}, {0x315A, 0x06}, {0x3168, 0x68},
    {0x316A, 0x7E}, {0x319E, 0x02}, {0x31A1, 0x0F}, {0x3288, 0x21}, {0x328A, 0x02}, {0x3414, 0x05},
    {0x3416, 0x18}, {0x35AC, 0x0E}, {0x3648, 0x01}, {0x364A, 0x04}, {0x364C, 0x04}, {0x3678, 0x01},
    {0x367C, 0x31}, {0x367E, 0x31}, {0x3708, 0x02}, {0x3714, 0x01}, {0x3715, 0x02}, {0x3716, 0x02},
    {0x3717, 0x02}, {0x371C, 0x3D}, {0x371D, 0x3F}, {0x372C, 0x00}, {0x372D, 0x00}, {0x372E, 0x46},
    {0x372F, 0x00}, {0x3730, 0x89}, {0x3731, 0x00}, {0x3732, 0x08}, {0x3733, 0x01}, {0x3734, 0xFE},
    {0x3735, 0x05}, {0x375D, 0x00}, {0x375E, 0x00}, {0x375F, 0x61}, {0x3760, 0x06}, {0x3768, 0x1B},
    {0x3769, 0x1B}, {0x376A, 0x1A}, {0x376B, 0x19}, {0x376C, 0x18}, {0x376D, 0x14}, {0x376E, 0x0F},
    {0x3776, 0x00}, {0x3777, 0x00}, {0x3778, 0x46}, {0x3779, 0x00}, {0x377A, 0x08}, {0x377B, 0x01},
    {0x377C, 0x45}, {0x377D, 0x01}, {0x377E, 0x23}, {0x377F, 0x02}, {0x3780, 0xD9}, {0x3781, 0x03},
    {0x3782, 0xF5}, {0x3783, 0x06}, {0x3784, 0xA5}, {0x3788, 0x0F}, {0x378A, 0xD9}, {0x378B, 0x03},
    {0x378C, 0xEB}, {0x378D, 0x05}, {0x378E, 0x87}, {0x378F, 0x06}, {0x3790, 0xF5}, {0x3792, 0x43},
    {0x3794, 0x7A}, {0x3796, 0xA1}, {0x37B0, 0x37}, {0x3A01, 0x07}, {0x3A18, 0x7F}, {0x3A1A, 0x37},
    {0x3A1C, 0x37}, {0x3A1E, 0xF7}, {0x3A1F, 0x00}, {0x3A20, 0x3F}, {0x3A22, 0x6F}, {0x3A24, 0x3F},
    {0x3A26, 0x5F}, {0x3A28, 0x2F}, {0x3E04, 0x0E}, {kSleepRegister, 20}, {0x3000, 0x00}, {kSleepRegister, 20}
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
constexpr int64_t kMaxFrameLength = 0xFFFFFF;

}  // namespace

template <typename Base>
void CCameraS334<Base>::StartSensor() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_List(*this, Ktr::kDar334StartupList);
  this->WriteSensorReg8(0x3002, 0x01);
  this->WriteSensorReg8(0x3018, 0x04);
  this->WriteSensorReg8(0x3050, 0x01);
  this->WriteSensorReg8(0x341C, 0x47);
  this->WriteSensorReg8(0x341D, 0x00);
  this->WriteSensorReg8(0x319D, 0x01);
}

template <typename Base>
void CCameraS334<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Register_Hold hold(*this, kHold);
  if (mode == Ktr::Readout_Mode::kHardwareBin) {
    this->WriteSensorReg8(0x3018, 0x01);
    this->WriteSensorReg8(0x3199, 0x30);
    this->WriteSensorReg8(0x31DD, 0x04);
    this->WriteSensorReg8(0x3300, 0x01);
    this->SetFPGAPixelMode(1, output_16bit);
    return;
  }
  this->WriteSensorReg8(0x3018, 0x04);
  if (mode == Ktr::Readout_Mode::kHighSpeed) {
    this->SetFPGAPixelMode(0, output_16bit);
    return;
  }
  this->SetFPGAPixelMode(1, output_16bit);
  this->WriteSensorReg8(0x3199, 0x00);
  this->WriteSensorReg8(0x31DD, 0x03);
  this->WriteSensorReg8(0x3300, 0x00);
}

template <typename Base>
bool CCameraS334<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  if (this->b16BitOutput) return true;
  this->Reconfigure([this, on] { this->InitSensorMode(this->bHardwareBin, this->iBin, on, this->iOutputMode); });
  return true;
}

template <typename Base>
void CCameraS334<Base>::AlignStart(int& x, int& y) {
  x -= x % 12;
  y -= y % 2;
}

template <typename Base>
int CCameraS334<Base>::WindowStartRow() const {
  return this->BinnedReadout() ? 176 : 176 + 2 * this->iStartY;
}

template <typename Base>
int CCameraS334<Base>::WindowEnd() const {
  return std::min(WindowStartRow() + 2 * this->iRoiHeight, 4432) + 208;
}

template <typename Base>
void CCameraS334<Base>::ProgramWindowStart() {
  int hs = 48;
  if (this->BinnedReadout()) {
    // The FPGA cuts the window out of the sensor's 2 x 2 readout, which has half the columns
    // and rows of the sensor.
    this->SetFPGAHStart(this->iStartX / 2 + 8);
    this->SetFPGAVStart(this->iStartY / 2 + this->iFPGAVStart);
  } else {
    this->SetFPGAHStart(8);
    this->SetFPGAVStart(this->iFPGAVStart);
    hs += this->iStartX;  // a multiple of 12
  }
  const int vs = WindowStartRow();
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x302C, static_cast<uint32_t>(hs), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3074, static_cast<uint32_t>(vs), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x308E, static_cast<uint32_t>(vs + 1), 2);  // vs is even
  this->WriteSensorReg8(0x30CE, vs > 275 ? 100 : 0);
  this->WriteSensorReg8(0x30CF, 0);
  this->WriteSensorReg8(0x30C6, vs > 275 ? 18 : 0);
  this->WriteSensorReg8(0x30C7, 0);
  Ktr::Write_Sensor_Bytes(*this, 0x30D8, static_cast<uint32_t>(WindowEnd()), 2);
}

template <typename Base>
bool CCameraS334<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int Hr = f * this->iRoiHeight, Wr = f * this->iRoiWidth;
  DbgPrint("Cam_SetResolution", "SetResolution: iWidth:%d, iHeight:%d\n", Wr, Hr);
  const int sensor_width = (Wr + 23) / 24 * 24;
  DbgPrint("Cam_SetResolution", "SetResolution: iSensorWidth:%d, iSensorHeight:%d\n", sensor_width, Hr);
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x302E, static_cast<uint32_t>(sensor_width + 24), 2);
    for (const uint16_t reg : {0x3076, 0x3090, 0x3308}) Ktr::Write_Sensor_Bytes(*this, reg, static_cast<uint32_t>(Hr), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x30D8, static_cast<uint32_t>(WindowEnd()), 2);
  }
  this->SetFPGAHeight(Hr);
  this->SetFPGAWidth(Wr);
  return true;
}

template <typename Base>
bool CCameraS334<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  // The sensor's part of a line the shutter does not count.
  const float D = this->bHighSpeed ? 1.468f : 2.303f;
  const auto start = this->BeginExposure(exposure_us, auto_exp, false);  // the worker sets the bits
  const int64_t E = this->TimedExposureUs(start.exposure_us);
  const int64_t frame = int64_t{this->ReadoutFactor()} * this->iRoiHeight + this->iBlankLines;
  const int64_t lines = Ktr::Trunc64((static_cast<float>(E) - D) / start.line_us);
  int64_t vmax = 0, shs = 5;
  if (E > start.frame_us) {
    vmax = std::min<int64_t>(std::clamp<int64_t>(lines, 0, kMaxFrameLength) + 5, kMaxFrameLength);
  } else {
    vmax = std::min(frame, kMaxFrameLength);
    // As a signed count: an exposure near the frame time gives the shortest shutter, the
    // longest exposure of the frame.
    shs = std::clamp<int64_t>(frame - 5 - lines, 5, std::max<int64_t>(frame - 5, 5));
    if (shs > 0x1FFFF) shs = 0x1FFFE;
  }
  this->iExpReg = static_cast<int>(vmax - 5 - shs);
  return this->FinishExposure(start, vmax, shs, start.exposure_us, "SSH1:0X%x\n");
}

template <typename Base>
void CCameraS334<Base>::WriteLineLength() {
  // trunc(usHMAX x 1.85625), exactly.
  const uint32_t value = static_cast<uint32_t>(this->usHMAX) * 297u / 160u;
  DbgPrint("SetFPSPerc", "Sensor HMAX:0X%x\n", value);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3034, value, 2);
}

template <typename Base>
bool CCameraS334<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3058, shutter, 3);
}

template <typename Base>
bool CCameraS334<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x30E8, static_cast<uint16_t>(gain / 3));
  return this->WriteSensorReg8(0x30E9, 0x00);
}

template <typename Base>
bool CCameraS334<Base>::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3302, static_cast<uint32_t>(offset), 2);
}

template <typename Base>
void CCameraS334<Base>::LongExposurePass() {
  this->SetFPGAReg0Bit6(true);
  this->SetFPGAReg0Bit7(true);
}

template class CCameraS334<CCameraBase>;
template class CCameraS334<CCameraCool>;

CCameraS334MC::CCameraS334MC() : CCameraS334<CCameraBase>(Ktr::kDar334Models[0]) {}

CCameraS334MC_Pro::CCameraS334MC_Pro() : CCameraS334<CCameraCool>(Ktr::kDar334Models[1]) {}

int64_t CCameraS334MC_Pro::TimedExposureUs(int64_t exposure_us) {
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}
