// The ZUR335 models: their records, the sensor's start-up list and the sensor programming
// both classes share.

#include "sdk/ktr/models/CCameraS335.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// The uncooled class, or the cooled Pro with the FPGA's buffer switched on and its output
// share set by the bandwidth.
constexpr Model_Record zur335(const char* class_name, int product_id, const char* name, const char* key,
                            bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 2616;
  s.iMaxHeight = 1960;
  s.dPixelSizeUm = 2.0;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 3.18f;
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.aiGainOffsetRef = {10, 20, 360, 70};
  s.usHMAX = 155;
  s.bHasHardwareBin = true;
  s.iLinkRateUSB3 = 381000;
  // Normal, high-speed and hardware-bin-2 readout.
  s.Modes = {{{155, 2072, 4, 0}, {282, 2072, 4, 0}, {282, 42, 12, 0}}};
  s.iMinShutter = 9;
  s.iMinShutterHardwareBin = 17;
  s.bStoresHardwareBin = true;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kZur335Models = {
    zur335("CCameraS335MC", 0x335B, "KTR ZUR335MC", "ZUR335MC", false),
    zur335("CCameraS335MC_Pro", 0x335F, "KTR ZUR335MC Pro", "ZUR335MC Pro", true),
};

const std::array<Register_Entry, 102> kZur335StartupList = {{
    {0x3000, 0x01}, {0x3002, 0x01}, {0x3004, 0x04}, {0x3004, 0x00}, {0x300C, 0x5B}, {0x300D, 0x40},
    {0x304F, 0x00}, {0x3058, 0xAD}, {0x3059, 0x04}, {0x30E8, 0x14}, {0x314C, 0xC0}, {0x315A, 0x06},
    {0x3168, 0x68}, {0x316A, 0x7E}, {0x319E, 0x02}, {0x31A1, 0x0F}, {0x3280, 0x00}, {0x3288, 0x21},
    {0x328A, 0x02}, {0x3414, 0x05}, {0x3416, 0x18}, {0x35AC, 0x0E}, {0x3648, 0x01}, {0x364A, 0x04},
    {0x364C, 0x04}, {0x3678, 0x01}, {0x367C, 0x31}, {0x367E, 0x31}, {0x3706, 0x10}, {0x3708, 0x03},
    {0x3714, 0x02}, {0x3715, 0x02}, {0x3716, 0x01}, {0x3717, 0x03}, {0x371C, 0x3D}, {0x371D, 0x3F},
    {0x372C, 0x00}, {0x372D, 0x00}, {0x372E, 0x46}, {0x372F, 0x00}, {0x3730, 0x89}, {0x3731, 0x00},
    {0x3732, 0x08}, {0x3733, 0x01}, {0x3734, 0xFE}, {0x3735, 0x05}, {0x3740, 0x02}, {0x375D, 0x00},
    {0x375E, 0x00}, {0x375F, 0x11}, {0x3760, 0x01}, {0x3768, 0x1B}, {0x3769, 0x1B}, {0x376A, 0x1B},
    {0x376B, 0x1B}, {0x376C, 0x1A}, {0x376D, 0x17}, {0x376E, 0x0F}, {0x3776, 0x00}, {0x3777, 0x00},
    {0x3778, 0x46}, {0x3779, 0x00}, {0x377A, 0x89}, {0x377B, 0x00}, {0x377C, 0x08}, {0x377D, 0x01},
    {0x377E, 0x23}, {0x377F, 0x02}, {0x3780, 0xD9}, {0x3781, 0x03}, {0x3782, 0xF5}, {0x3783, 0x06},
    {0x3784, 0xA5}, {0x3788, 0x0F}, {0x378A, 0xD9}, {0x378B, 0x03}, {0x378C, 0xEB}, {0x378D, 0x05},
    {0x378E, 0x87}, {0x378F, 0x06}, {0x3790, 0xF5}, {0x3792, 0x43}, {0x3794, 0x7A}, {0x3796, 0xA1},
    {0x37B0, 0x37}, {0x3A01, 0x03}, {0x3A04, 0x00}, {0x3A05, 0x06}, {0x3A18, 0x7F}, {0x3A1A, 0x37},
    {0x3A1C, 0x37}, {0x3A1E, 0xF7}, {0x3A1F, 0x00}, {0x3A20, 0x3F}, {0x3A22, 0x6F}, {0x3A24, 0x3F},
    {0x3A26, 0x5F}, {0x3A28, 0x2F}, {0x3E04, 0x0E}, {kSleepRegister, 20}, {0x3000, 0x00}, {kSleepRegister, 20},
}};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;

// The sensor's readout-mode registers and the first argument of the FPGA pixel mode.
struct Mode_Registers {
  uint8_t r3050, r341C, r341D, r319D;
  int pixel_mode;
};
constexpr Mode_Registers kModeRegisters[3] = {
    {1, 0x47, 0, 1, 1},  // normal
    {0, 0xFF, 1, 0, 0},  // high speed
    {0, 0xFF, 1, 1, 1},  // hardware bin 2
};

void write_mode_registers(CCameraFX3& camera, const Mode_Registers& m) {
  camera.WriteSensorReg8(0x3050, m.r3050);
  camera.WriteSensorReg8(0x341C, m.r341C);
  camera.WriteSensorReg8(0x341D, m.r341D);
  camera.WriteSensorReg8(0x319D, m.r319D);
}

}  // namespace

template <typename Base>
int CCameraS335<Base>::WindowEnd() const {
  const int vs = 176 + 2 * this->iStartY;
  return std::min(vs + 2 * this->iRoiHeight, 3964) + 208;
}

template <typename Base>
void CCameraS335<Base>::StartSensor() {
  this->WriteSensorReg8(kHold, 1);
  Ktr::Write_Sensor_List(*this, Ktr::kZur335StartupList);
  this->WriteSensorReg8(0x3002, 1);
  this->WriteSensorReg8(0x3018, 4);
  write_mode_registers(*this, kModeRegisters[0]);
  this->WriteSensorReg8(kHold, 0);
}

template <typename Base>
void CCameraS335<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  const Mode_Registers& m = kModeRegisters[static_cast<int>(mode)];
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3018, 4);
  if (mode == Ktr::Readout_Mode::kHardwareBin) {
    write_mode_registers(*this, m);
    this->SetFPGAPixelMode(m.pixel_mode, output_16bit);
  } else {
    this->SetFPGAPixelMode(m.pixel_mode, output_16bit);
    write_mode_registers(*this, m);
  }
}

template <typename Base>
void CCameraS335<Base>::AlignStart(int& x, int& y) {
  x -= x % 12;
  y -= y % 2;
}

template <typename Base>
void CCameraS335<Base>::ProgramWindowStart() {
  this->SetFPGAHStart(8);
  this->SetFPGAVStart(this->iFPGAVStart);
  const int y = this->iStartY;
  const int hs = 48 + this->iStartX;  // the start is a multiple of 12
  const int vs = 176 + 2 * y;
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3018, 4);
  Ktr::Write_Sensor_Bytes(*this, 0x302C, static_cast<uint32_t>(hs), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3074, static_cast<uint32_t>(vs), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x308E, static_cast<uint32_t>(vs + 1), 2);
  this->WriteSensorReg8(0x30CE, y >= 176 ? 100 : 0);
  this->WriteSensorReg8(0x30C6, y >= 176 ? 18 : 0);
  this->WriteSensorReg8(0x30CF, 0);
  this->WriteSensorReg8(0x30C7, 0);
  Ktr::Write_Sensor_Bytes(*this, 0x30D8, static_cast<uint32_t>(WindowEnd()), 2);
}

template <typename Base>
bool CCameraS335<Base>::Cam_SetResolution() {
  const int W = this->iRoiWidth * this->iBin, H = this->iRoiHeight * this->iBin;
  DbgPrint("Cam_SetResolution", "SetResolution: iWidth:%d, iHeight:%d\n", W, H);
  const int sensor_width = (W + 23) / 24 * 24;
  DbgPrint("Cam_SetResolution", "SetResolution: iSensorWidth:%d, iSensorHeight:%d\n", sensor_width, H);
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x302E, static_cast<uint32_t>(sensor_width + 24), 2);
    const auto rows = static_cast<uint32_t>(2 * (H + 4));
    Ktr::Write_Sensor_Bytes(*this, 0x3076, rows, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3090, rows, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3308, rows, 2);
    Ktr::Write_Sensor_Bytes(*this, 0x30D8, static_cast<uint32_t>(WindowEnd()), 2);
  }
  this->SetFPGAHeight(H);
  this->SetFPGAWidth(W);
  return true;
}

template <typename Base>
void CCameraS335<Base>::WriteLineLength() {
  // trunc(usHMAX x 1.85625), exactly.
  const uint32_t value = static_cast<uint32_t>(this->usHMAX) * 297u / 160u;
  DbgPrint("SetFPSPerc", "Sensor HMAX:0X%x \n", value);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3034, value, 2);
}

template <typename Base>
bool CCameraS335<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3030, vmax, 3);
  return Ktr::Write_Sensor_Bytes(*this, 0x3058, shutter & 0x1FFFF, 3);
}

template <typename Base>
bool CCameraS335<Base>::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x30E8, static_cast<uint16_t>(gain / 3));
  return this->WriteSensorReg8(0x30E9, 0);
}

template <typename Base>
bool CCameraS335<Base>::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3302, static_cast<uint32_t>(offset), 2);
}

template class CCameraS335<CCameraBase>;
template class CCameraS335<CCameraCool>;

CCameraS335MC::CCameraS335MC() : CCameraS335<CCameraBase>(Ktr::kZur335Models[0]) {}

CCameraS335MC_Pro::CCameraS335MC_Pro() : CCameraS335<CCameraCool>(Ktr::kZur335Models[1]) {}

int64_t CCameraS335MC_Pro::TimedExposureUs(int64_t exposure_us) {
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}
