// The KTC6200 models: their records, the sensor's start-up list and mode tables, and the
// sensor programming the large cooled models share.

#include "sdk/ktr/models/CCameraS6200.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

constexpr Model_Record ktc6200(const char* class_name, int product_id, const char* name, const char* key, bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, true, colour);
  s.iMaxWidth = 9576;
  s.iMaxHeight = 6388;
  s.dPixelSizeUm = 3.76;
  s.iADCBitDepth = 16;
  s.fElecPerADU = 0.78f;
  s.aiGainOffsetRef = {10, 10, 100, 50};
  s.Ranges.iGainMax = 700;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 350;
  s.usHMAX = 1515;
  s.iHeaterLevels = 2;
  s.bHasHardwareBin = true;
  s.bHasAntiDewHeater = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2And3;
  s.iLinkRateUSB3 = 390000;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.bTriggerWorker = true;
  s.StartUp.bFPGABinMode = true;
  s.StartUp.iCoolerSupply = 40;
  s.Worker.bBuffStatusLine = true;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n";
  s.pLongExposure = &kSequenceE;
  return s;
}

// The mode tables' register list; the normal table stops before its last register.
constexpr std::array<uint16_t, 77> kModeRegisters = {
    0x001, 0x006, 0x016, 0x028, 0x067, 0x0A9, 0x0CC, 0x0CE, 0x0D1, 0x0D3, 0x0D4, 0x0D5, 0x0D7, 0x112, 0x48F, 0x498,
    0x509, 0x50F, 0x510, 0x512, 0x513, 0x514, 0x515, 0x517, 0x518, 0x51A, 0x51B, 0x51C, 0x51F, 0x553, 0x574, 0x575,
    0x576, 0x577, 0x581, 0x582, 0x583, 0x584, 0x585, 0x59A, 0x5A1, 0x5A2, 0x5A4, 0x5A5, 0x5A6, 0x5A8, 0x5A9, 0x5AB,
    0x5AC, 0x5AD, 0x5AF, 0x603, 0x605, 0x62A, 0x630, 0x646, 0x64A, 0x66D, 0x66E, 0x670, 0x671, 0x673, 0x674, 0x676,
    0x677, 0x679, 0x68A, 0xA80, 0xA81, 0xA82, 0xA83, 0xA84, 0xA85, 0xA86, 0xA87, 0xA88, 0xA96};
constexpr size_t kFirstUnknown = 6;  // 0x0CC
constexpr size_t kLastUnknown = 66;  // 0x68A

// The values a mode's table is known by: the six leading registers, the four 16-bit values
// of 0xA80-0xA87, and 0xA88.
struct Mode_Values {
  std::array<uint8_t, 6> lead;
  std::array<uint16_t, 4> words;
};

template <size_t N>
constexpr std::array<Register_Entry, N> mode_table(const Mode_Values& v) {
  std::array<Register_Entry, N> t{};
  for (size_t i = 0; i < N; ++i) {
    const uint16_t reg = kModeRegisters[i];
    if (i < kFirstUnknown) {
      t[i] = {reg, v.lead[i], true};
    } else if (i <= kLastUnknown) {
      t[i] = Unknown_Entry(reg);
    } else if (reg <= 0xA87) {
      const size_t k = reg - 0xA80;
      const uint16_t word = v.words[k / 2];
      t[i] = {reg, static_cast<uint16_t>(k % 2 == 0 ? word & 0xFF : word >> 8), true};
    } else {
      t[i] = {reg, static_cast<uint16_t>(reg == 0xA88 ? 0x03 : 0x01), true};
    }
  }
  return t;
}

constexpr std::array<uint16_t, 4> kFastWords = {0x0261, 0x02E5, 0x0477, 0x0539};

}  // namespace

constinit const std::array<Model_Record, 2> kKtc6200Models = {
    ktc6200("CCameraS6200MM_Pro", 0x620B, "VIV UVO6200VO Vor", "ROZ6200OD Oda", false),
    ktc6200("CCameraS6200MC_Pro", 0x620A, "RIZ UZA6200VE Vod", "ZID6200AV Izu", true),
};

const std::array<Register_Entry, 34> kKtc6200InitTable = {{
    {0x19E, 0x01}, {0x000, 0x04}, {kSleepRegister, 10}, {0x002, 0x10}, {0x025, 0x0A}, {0x046, 0x03}, {0x04F, 0x08},
    {0x0C6, 0x08}, {0x0DA, 0x31}, {0x1A0, 0x06},        {0x3A0, 0x0F}, {0x3A2, 0x07}, {0x3A3, 0x11}, {0x3A4, 0x11},
    {0x3A5, 0x11}, {0x3A6, 0x11}, {0x4BF, 0x01},        {0x4C3, 0x01}, {0x4CB, 0x02}, {0x573, 0x00}, {0x586, 0x10},
    {0x587, 0x10}, {0x588, 0x10}, {0x589, 0x10},        {0x67E, 0x06}, {0x6A2, 0x03}, {0x7D0, 0x06}, {0x7D1, 0x0B},
    {0x7D3, 0x06}, {0x7D4, 0x0B}, {0x7D6, 0x06},        {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01},
}};

const std::array<Register_Entry, 76> kKtc6200NormalTable =
    mode_table<76>({{0x00, 0x1D, 0x02, 0x0A, 0x30, 0x00}, {0x0281, 0x078D, 0x09D1, 0x115F}});
const std::array<Register_Entry, 77> kKtc6200HighSpeedTable =
    mode_table<77>({{0x80, 0x1D, 0x02, 0x0A, 0x00, 0x02}, kFastWords});
const std::array<Register_Entry, 77> kKtc6200Bin2Table =
    mode_table<77>({{0x85, 0x1D, 0x02, 0x04, 0x00, 0x02}, kFastWords});
const std::array<Register_Entry, 77> kKtc6200Bin3Table =
    mode_table<77>({{0x89, 0x27, 0x03, 0x04, 0x00, 0x02}, {0x0262, 0x02E6, 0x0478, 0x053A}});

namespace {

constexpr std::array<Register_Entry, 1> kSettle = {{{kSleepRegister, 10}}};
constexpr std::array<Register_Entry, 6> kKtc6200AfterInit = {
    {{0x002, 0x10}, {0x005, 0x01}, {0x0A5, 0x01}, {0x187, 0x04}, {0x046, 0x0F}, {0x04F, 0x08}}};

constexpr Large_Sensor_Variant ktc6200_variant() {
  Large_Sensor_Variant v;
  v.StartUp = {kSettle, kKtc6200InitTable, kKtc6200AfterInit};
  v.ModeCommon = kKtc6200InitTable;
  v.ModeTables = {kKtc6200NormalTable, kKtc6200HighSpeedTable, kKtc6200Bin2Table, kKtc6200Bin3Table};
  v.Timings = {{{1515, 52, 49, 24}, {630, 52, 49, 24}, {625, 32, 29, 16}, {330, 30, 27, 16}}};
  return v;
}

}  // namespace

constinit const Large_Sensor_Variant kKtc6200Variant = ktc6200_variant();

Ktc6200_Gain Ktc6200_Gain_Of(int gain) {
  Ktc6200_Gain g;
  g.Split = Db_Gain_Of(gain, 100, 460);
  g.byLevel = g.byLevel2 = 0x11;
  if (gain < 60) {
    g.byMode = 0;
    g.byRange = 8;
  } else if (gain < 100) {
    g.byMode = 4;
    g.byRange = 10;
  } else if (gain < 160) {
    g.byMode = 1;
    g.byRange = 8;
  } else if (gain < 280) {
    g.byMode = 5;
    g.byRange = 10;
  } else {
    g.byMode = 5;
    g.byRange = 12;
    g.byLevel = 0x23;
    g.byLevel2 = 0x2D;
  }
  return g;
}

}  // namespace Ktr

CCameraS6200::CCameraS6200(const Ktr::Model_Record& record, const Ktr::Large_Sensor_Variant& variant)
    : CCameraLargeSensor<CCameraCool>(record, variant) {
  this->iCoolerDACKind = 1;
  // A hot pixel of the 2 x 2 readout: (column, row) offsets for even and odd positions.
  constexpr int8_t kBin2Offsets[4] = {-8, 0, -8, 0};
  std::copy_n(kBin2Offsets, 4, this->pBinOffsets.get() + 2 * 16);
}

void CCameraS6200::ProgramWindowStart() {
  DbgPrint("SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
  const bool bin3 = SensorBinning() && this->iBin == 3;
  this->SetFPGAVStart(this->iFPGAVStart);
  if (bin3) {
    // The 3 x 3 readout starts at the sensor's first column; the FPGA cuts the window.
    this->SetFPGAHStart(this->iStartX / 3 + this->iFPGAHStart);
    this->WriteSensorReg8(0x0A5, 0x00);
  } else {
    this->SetFPGAHStart(this->iFPGAHStart);
    this->WriteSensorReg8(0x0A5, 0x01);
  }
  this->WriteSensorReg8(0x005, 0x01);
  this->WriteSensorReg8(0x0A6, static_cast<uint16_t>((this->iStartX >> 4) & 0xFF));
  this->WriteSensorReg8(0x0A7, static_cast<uint16_t>((this->iStartX >> 12) & 0xFF));
  Ktr::Write_Sensor_Bytes(*this, 0x006, static_cast<uint32_t>(this->iStartY + (bin3 ? 27 : 25)), 2);
}

bool CCameraS6200::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int rows = Rows(), columns = Columns();
  const bool bin3 = SensorBinning() && this->iBin == 3;
  this->WriteSensorReg8(0x005, 0x01);
  this->SetFPGAFrameSize(this->CalcFrameSize() / 4);
  this->WriteSensorReg8(0x187, bin3 ? 0x00 : 0x04);
  Ktr::Write_Sensor_Bytes(*this, 0x008, static_cast<uint32_t>(bin3 ? rows + 2 : rows), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x18C, static_cast<uint32_t>(columns + 24), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

bool CCameraS6200::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The sensor counts the shutter in pairs of rows outside its 2 x 2 bin.
  const bool binned_2x2 = this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
  const uint32_t s = binned_2x2 ? shutter : shutter <= 5 ? 3 : shutter >> 1;
  this->WriteSensorReg8(0x016, static_cast<uint16_t>(s & 0xFF));
  return this->WriteSensorReg8(0x017, static_cast<uint16_t>((s >> 8) & 0xFF));
}

bool CCameraS6200::WriteGain(int gain) {
  const Ktr::Ktc6200_Gain g = Ktr::Ktc6200_Gain_Of(gain);
  const uint32_t code = static_cast<uint32_t>(g.Split.iCode);
  this->WriteSensorReg8(0x02D, g.byMode);
  this->WriteSensorReg8(0x04D, g.byRange);
  this->WriteSensorReg8(0x3A2, 0x07);
  this->WriteSensorReg8(0x3A3, 0x11);
  this->WriteSensorReg8(0x3A4, g.byLevel);
  this->WriteSensorReg8(0x3A5, g.byLevel2);
  this->WriteSensorReg8(0x3A6, g.byLevel2);
  for (const uint16_t reg : {0x02E, 0x030}) Ktr::Write_Sensor_Bytes(*this, reg, code, 2);
  this->WriteSensorReg8(0x03E, static_cast<uint16_t>((g.Split.iDigitalSteps << 4) & 0xFF));
  return true;
}

bool CCameraS6200::WriteOffset(int offset) {
  // The binned readout sums the pixels: its black level is scaled down to match.
  const int level = SensorBinning() ? offset * 100 / 16 : offset * 10;
  Ktr::Write_Sensor_Bytes(*this, 0x040, static_cast<uint32_t>(level), 2);
  return Ktr::Write_Sensor_Bytes(*this, 0x042, static_cast<uint32_t>(level), 2);
}

void CCameraS6200::SetSensorReg0Bit(int bit, bool on) {
  uint8_t value = 0;
  if (!this->ReadSensorReg8(0x000, &value)) value = 0;
  const auto mask = static_cast<uint8_t>(1u << bit);
  this->WriteSensorReg8(0x000, static_cast<uint16_t>(on ? value | mask : value & ~mask));
}

void CCameraS6200::StartSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x19E, 0x01);
  SetSensorReg0Bit2(true);
  SleepMs(10);
  SetSensorStandby(false);
  this->RunFPGA();
}

void CCameraS6200::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x19E, 0x05);
  SetSensorStandby(true);
}

CCameraS6200MM_Pro::CCameraS6200MM_Pro() : CCameraS6200(Ktr::kKtc6200Models[0], Ktr::kKtc6200Variant) {}

bool CCameraS6200MM_Pro::SetWB(int, int, bool) { return true; }  // nothing to balance

CCameraS6200MC_Pro::CCameraS6200MC_Pro() : CCameraS6200(Ktr::kKtc6200Models[1], Ktr::kKtc6200Variant) {}
