// The RID464OD models: their records and start-up list and the sensor programming both
// classes share.

#include "sdk/ktr/models/CCameraS464.h"

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/models/CCameraS585.h"

namespace Ktr {

namespace {

// Builds one model's record from the constants both share; `pro` is passed on to the common USB 3
// record and changes nothing else here.
constexpr Model_Record rid464(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 2712;
  s.iMaxHeight = 1536;
  s.dPixelSizeUm = 2.9;
  s.iADCBitDepth = 12;
  s.abyFurtherBins = {2};
  s.bHasST4 = true;
  s.fElecPerADU = 2.525f;
  s.aiGainOffsetRef = {5, 10, 380, 30};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.usHMAX = 404;
  s.iLinkRateUSB3 = 381000;
  // Normal and high-speed readout: the shortest line, 56 lines beyond the rows, no rows
  // dropped by the FPGA.
  s.Modes = {{{404, 56, 0, 0}, {202, 56, 0, 0}, {404, 56, 0, 0}}};
  s.iMinShutter = 6;
  s.uMaxShutter = 0x1FFFF;
  // Binning is left to software, which is why Cam_SetResolution programs the sensor and the FPGA
  // with unbinned sizes.
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n";
  s.pLongExposure = &kSequenceB;
  return s;
}

constexpr std::array<Register_Entry, 105> rid464_startup() {
  std::array<Register_Entry, 105> list{};
  constexpr Register_Entry kFirst[] = {
      {0x3000, 0x01}, {0x3001, 0x00}, {0x3002, 0x01}, {0x300C, 0x5B},
      {0x300D, 0x40}, {0x3058, 0x83}, {0x3059, 0x04}, {0x30E8, 0x14},
  };
  size_t n = 0;
  for (const Register_Entry& e : kFirst) list[n++] = e;
  // The analogue set-up between 0x30BE and 0x3A28.
  while (n + 1 < list.size()) list[n++] = Unknown_Entry(0);
  list[n] = {0x3000, 0x00};
  return list;
}

}  // namespace

// The constructors at the end of the file select these by index, so the order must stay.
const std::array<Model_Record, 2> kRid464Models = {
    rid464("CCameraS464MC", 0x464B, "VEZ ADO464DO", "RID464OD", false),
    rid464("CCameraS464MC_Pro", 0x464F, "RUD EDA464DA Rer", "RID464OD Pro", true),
};

const std::array<Register_Entry, 105> kRid464StartupList = rid464_startup();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;

}  // namespace

template <typename Base>
void CCameraS464<Base>::StartSensor() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Register_List(Ktr::kRid464StartupList,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg8(reg, value & 0xFF); });
  // These values equal the ones ProgramReadoutMode writes for normal readout, so the sensor starts
  // out in that mode.
  this->WriteSensorReg8(0x3002, 1);
  this->WriteSensorReg8(0x3018, 4);
  this->WriteSensorReg8(0x3050, 1);
  this->WriteSensorReg8(0x319D, 1);
}

template <typename Base>
void CCameraS464<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3018, 4);
  // Any mode other than high speed gets the normal settings. The FPGA's pixel mode and the
  // sensor's 0x3050 and 0x319D switch together, since both ends must agree on the pixel format.
  const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
  this->SetFPGAPixelMode(fast ? 0 : 1, output_16bit);
  this->WriteSensorReg8(0x3050, fast ? 0 : 1);
  this->WriteSensorReg8(0x319D, fast ? 0 : 1);
}

template <typename Base>
void CCameraS464<Base>::AlignStart(int& x, int& y) {
  // Rounds down: 101, 50 becomes 96, 48. The remainder is cut towards zero.
  x -= x % 12;
  y -= y % 4;
}

template <typename Base>
void CCameraS464<Base>::ProgramWindowStart() {
  // The sensor cuts the window itself, so the FPGA skips no columns, and just the rows its
  // vertical start asks for.
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(this->iFPGAVStart);
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3018, 4);
  // The sensor's first image column and row.
  Ktr::Write_Sensor_Bytes(*this, 0x302C, static_cast<uint32_t>(this->iStartX + 36), 2);
  // The offsets turn image coordinates into sensor ones: a start of 96, 48 is written as 132 and
  // 108.
  Ktr::Write_Sensor_Bytes(*this, 0x3074, static_cast<uint32_t>(this->iStartY + 60), 2);
}

template <typename Base>
bool CCameraS464<Base>::Cam_SetResolution() {
  // Sizes in sensor pixels: 1280 x 720 at bin 2 reads 2560 x 1440. The sensor's height register
  // gets 22 rows more, here 1462, while the FPGA gets 1440.
  const int rows = this->iBin * this->iRoiHeight, cols = this->iBin * this->iRoiWidth;
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x302E, static_cast<uint32_t>(cols), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3076, static_cast<uint32_t>(rows + 22), 2);
  }
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(cols);
  return true;
}

template <typename Base>
void CCameraS464<Base>::WriteLineLength() {
  // trunc(usHMAX x 1.85625), exactly.
  const uint32_t value = static_cast<uint32_t>(this->usHMAX) * 297u / 160u;
  DbgPrint("SetFPSPerc", "Sensor HMAX:0X%x \n", value);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3034, value, 2);
}

template <typename Base>
bool CCameraS464<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  // Frame length and shutter share one hold, so a frame does not pair a new length with an old
  // shutter. The result is that of the shutter write.
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3030, vmax, 3);
  return Ktr::Write_Sensor_Bytes(*this, 0x3058, shutter, 3);
}

template <typename Base>
bool CCameraS464<Base>::WriteGain(int gain) {
  return Ktr::Write_Switched_Gain(*this, kHold, 0x3019, 0x30E8, gain);
}

template <typename Base>
bool CCameraS464<Base>::WriteOffset(int offset) {
  // Held because the level spans two registers, and a frame between the two writes would get a
  // mixed value.
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x3302, static_cast<uint32_t>(offset), 2);
}

template <typename Base>
void CCameraS464<Base>::StopSensorStreaming() {
  // The FPGA stops before the sensor enters standby, so it is not left reading a sensor that has
  // gone quiet.
  this->StopFPGA();
  this->WriteSensorReg8(0x3000, 1);
  this->WriteSensorReg8(0x3004, 4);
}

// The template's members are defined in this file alone, so each base class in use must be
// instantiated here.
template class CCameraS464<CCameraBase>;
template class CCameraS464<CCameraCool>;

CCameraS464MC::CCameraS464MC() : CCameraS464<CCameraBase>(Ktr::kRid464Models[0]) {}

CCameraS464MC_Pro::CCameraS464MC_Pro() : CCameraS464<CCameraCool>(Ktr::kRid464Models[1]) {}

int64_t CCameraS464MC_Pro::TimedExposureUs(int64_t exposure_us) {
  // In long-exposure mode the requested time is replaced by the sensor's own frame time plus 10
  // ms: a frame of 33000 us gives 43000, however long the exposure. Shorter exposures pass through
  // unchanged. The frame time is widened to 64 bits before the addition.
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}
