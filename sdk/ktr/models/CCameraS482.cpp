// The DEV482AZ models: their records and start-up list, and what their sensor does otherwise
// than the VID585OV's.

#include "sdk/ktr/models/CCameraS482.h"

#include "sdk/ktr/DbgPrint.h"

namespace Ktr {

namespace {

constexpr Model_Record dev482(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 1920;
  s.iMaxHeight = 1080;
  s.dPixelSizeUm = 5.8;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 11.3f;
  s.aiGainOffsetRef = {0, 0, 300, 0};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.usHMAX = 155;
  s.iLinkRateUSB3 = 381000;
  // Normal and high-speed readout (no 2 x 2 one): the shortest line, the lines beyond the
  // rows, the rows the FPGA drops.
  s.Modes = {{{155, 42, 12, 0}, {98, 42, 12, 0}, {155, 42, 12, 0}}};
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.pLongExposure = &kSequenceC;
  return s;
}

constexpr std::array<Register_Entry, 142> dev482_startup() {
  std::array<Register_Entry, 142> list{};
  constexpr Register_Entry kKnown[] = {
      {0x3008, 0x7F}, {0x3208, 0x00}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}, {0x301C, 0x04},
      {0x301D, 0x05}, {0x3022, 0x00}, {0x3024, 0xCA}, {0x3025, 0x08}, {0x3026, 0x00}, {0x3028, 0x4C},
      {0x3029, 0x04}, {0x3030, 0x00}, {0x3031, 0x01}, {0x3032, 0x01},
  };
  size_t n = 0;
  for (const Register_Entry& e : kKnown) list[n++] = e;
  // The fixed analogue settings in 0x3114-0x3D29 and 0x3798-0x3921.
  while (n < list.size()) list[n++] = Unknown_Entry(0);
  return list;
}

}  // namespace

const std::array<Model_Record, 2> kDev482Models = {
    dev482("CCameraS482MC", 0x482B, "VIR OZO482ZU", "DEV482AZ", false),
    dev482("CCameraS482MC_Pro", 0x482F, "ZAR OVI482DI Dod", "DEV482AZ Pro", true),
};

const std::array<Register_Entry, 142> kDev482StartupList = dev482_startup();

const Vid585_Rules kDev482Rules = {2, "Enter long exp mode\n", "Exit long exp mode\n", 6, true, 0x3028, 0x3034, 0x3084};

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;

}  // namespace

template <typename Base>
void CCameraS482<Base>::StartSensor() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Register_List(Ktr::kDev482StartupList,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg8(reg, value & 0xFF); });
  this->WriteSensorReg8(0x3002, 1);
  this->WriteSensorReg8(0x301C, 0x04);
  this->WriteSensorReg8(0x3020, 0);
  this->WriteSensorReg8(0x3021, 0);
  this->WriteSensorReg8(0x3022, 0x02);
  this->WriteSensorReg8(0x3031, 0);
  this->WriteSensorReg8(0x3032, 1);
}

template <typename Base>
bool CCameraS482<Base>::InitSensorMode(bool hardware_bin, int bin, bool /*high_speed*/, int image_type) {
  this->iBin = bin;
  const bool wide = image_type == 3 || image_type == 4;
  DbgPrint("InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardware_bin ? 1 : 0, bin, wide ? 1 : 0);
  const Ktr::Readout_Mode mode = this->bHighSpeed ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal;
  this->ApplyModeTiming(mode);
  ProgramReadoutMode(mode, wide);
  return true;
}

template <typename Base>
void CCameraS482<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x301C, 0x04);
  this->WriteSensorReg8(0x3020, 1);
  this->WriteSensorReg8(0x3021, 1);
  this->WriteSensorReg8(0x3022, 0x02);
  const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
  this->SetFPGAPixelMode(fast ? 0 : 1, output_16bit);
  this->WriteSensorReg8(0x3031, 0);
  this->WriteSensorReg8(0x3032, fast ? 0 : 1);
}

template <typename Base>
bool CCameraS482<Base>::SetHighSpeedMode(bool on) {
  return CCameraModelFrame<Base>::SetHighSpeedMode(on);
}

template <typename Base>
bool CCameraS482<Base>::SetHardwareBin(bool /*on*/) {
  return true;
}

template <typename Base>
bool CCameraS482<Base>::Cam_SetResolution() {
  const int rows = this->Rows(), cols = this->Columns();
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(2 * cols), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3046, static_cast<uint32_t>(2 * (rows + 24)), 2);
  }
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(cols);
  return true;
}

template <typename Base>
bool CCameraS482<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3050, shutter, 3);
}

template <typename Base>
int CCameraS482<Base>::CapPercent(int percent) const {
  if (percent > 90 && !this->bDDRBuffer && this->bHighSpeed && this->b16BitOutput) return 90;
  return percent;
}

template class CCameraS482<CCameraBase>;
template class CCameraS482<CCameraCool>;

CCameraS482MC::CCameraS482MC() : CCameraS482<CCameraBase>(Ktr::kDev482Models[0]) {}

CCameraS482MC_Pro::CCameraS482MC_Pro() : CCameraS482<CCameraCool>(Ktr::kDev482Models[1]) {}
