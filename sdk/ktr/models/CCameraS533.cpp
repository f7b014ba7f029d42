// The RUD533 models: their records and tables, and the sensor programming the three share.

#include "sdk/ktr/models/CCameraS533.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraS6200.h"

namespace Ktr {

namespace {

constexpr Model_Record rud533(const char* class_name, int product_id, const char* name, const char* key, bool colour,
                              bool cooled) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, cooled, colour);
  // Every one of the three has the DDR buffer, its memory test and the output share.
  s.bDDRBuffer = true;
  s.StartUp.bDDRTest = true;
  s.eDDRSwitch = Ddr_Switch::kFPGA;
  s.bFPGABandwidthLimiter = true;
  s.iMaxWidth = s.iMaxHeight = 3008;
  s.dPixelSizeUm = 3.76;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 3.18f;
  s.aiGainOffsetRef = {10, 20, 360, 70};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 100;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.usHMAX = 330;
  s.bHasHardwareBin = true;
  s.bHasHighSpeed = false;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2And3;
  s.iLinkRateUSB3 = 381000;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.StartUp.bFPGABinMode = true;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n";
  s.pLongExposure = &kSequenceF;
  return s;
}

constexpr std::array<uint16_t, 74> kModeRegisters = {
    0x001, 0x025, 0x052, 0x058, 0x059, 0x05A, 0x060, 0x061, 0x0AB, 0x0CC, 0x0D1, 0x0D5, 0x0D7, 0x112, 0x2F0,
    0x2F4, 0x2F6, 0x40E, 0x41F, 0x48F, 0x49A, 0x4C3, 0x4C7, 0x509, 0x50F, 0x512, 0x513, 0x514, 0x51F, 0x553,
    0x55C, 0x55D, 0x562, 0x563, 0x56B, 0x56C, 0x56E, 0x56F, 0x575, 0x581, 0x583, 0x596, 0x597, 0x598, 0x599,
    0x59A, 0x603, 0x62A, 0x630, 0x635, 0x636, 0x637, 0x638, 0x63A, 0x63B, 0x63C, 0x63D, 0x63F, 0x640, 0x641,
    0x642, 0x646, 0x64A, 0x66D, 0x66E, 0x673, 0x674, 0x676, 0x677, 0x679, 0x68A, 0xA2F, 0xA36, 0x0AE};

// The rows known of the three tables: (register, normal, hardware bin 2/4, hardware bin 3).
constexpr Known_Row<3> kKnownRows[] = {
    {0x001, {0x40, 0x84, 0x88}}, {0x025, {0x0A, 0x04, 0x04}}, {0x058, {0x8A, 0x20, 0x20}}, {0x059, {0x04, 0x00, 0x00}},
    {0x060, {0xE0, 0x76, 0x76}}, {0x061, {0x05, 0x00, 0x00}}, {0x512, {0x70, 0x9B, 0x80}}, {0x513, {0x70, 0x9B, 0x80}},
    {0x514, {0x70, 0x9B, 0x80}}, {0x66D, {0x77, 0x00, 0x00}}, {0x66E, {0x77, 0x00, 0x00}}, {0x673, {0x77, 0x00, 0x00}},
    {0x674, {0x77, 0x00, 0x00}}, {0x676, {0x77, 0x00, 0x00}}, {0x677, {0x77, 0x00, 0x00}}, {0xA2F, {0x73, 0xAF, 0xC8}},
    {0xA36, {0x73, 0xAF, 0xC8}}, {0x40E, {0x06, 0x06, 0x06}}, {0x41F, {0x66, 0x66, 0x66}}, {0x4C3, {0x00, 0x00, 0x00}},
    {0x4C7, {0x00, 0x00, 0x00}}, {0x575, {0x02, 0x02, 0x02}}, {0x0AE, {0x01, 0x01, 0x01}},
};

constexpr std::array<Register_Entry, 74> mode_table(size_t mode) {
  return Mode_Table_Of<74, 3>(kModeRegisters, kKnownRows, mode);
}

constexpr Large_Sensor_Variant rud533_variant() {
  Large_Sensor_Variant v;
  v.StartUp = {kRud533StartupList, kRud533AfterStartup, {}};
  v.ModeCommon = kRud533CommonTable;
  // No high-speed readout: its place is the normal table's.
  v.ModeTables = {kRud533ModeTables[0], kRud533ModeTables[0], kRud533ModeTables[1], kRud533ModeTables[2]};
  v.Timings = {{{330, 40, 33, 0}, {330, 40, 33, 0}, {220, 22, 19, 0}, {190, 22, 21, 0}}};
  v.Shutter = {4, 4, 4, 4, 4};
  v.eHighSpeed = High_Speed::kFlagOnly;
  v.bRowStepByBin = false;
  return v;
}

}  // namespace

const std::array<Model_Record, 3> kRud533Models = {
    rud533("CCameraS533MM", 0x533A, "KTR VOZ533OR", "VOZ533OR", false, false),
    rud533("CCameraS533MC", 0x533B, "KTR RIZ533UD", "RIZ533UD", true, false),
    rud533("CCameraS533MC_Pro", 0x533F, "KTR RIZ533UD Pro", "RIZ533UD Pro", true, true),
};

const std::array<Register_Entry, 16> kRud533StartupList = {{
    {0x19E, 0x01},
    {0x133, 0x8D},
    {0x368, 0xE1},
    {0x000, 0x04},
    {0x028, 0x04},
    {0x029, 0x00},
    {0x0C6, 0x08},
    {0x1C0, 0x0A},
    {0x1C5, 0x12},
    {0x1C6, 0x12},
    {0x1C9, 0xDF},
    {0x4AA, 0x03},
    {0x4AB, 0x28},
    {0x4CF, 0x02},
    {0x67A, 0x33},
    {0x0AE, 0x01},
}};
const std::array<Register_Entry, 7> kRud533AfterStartup = {
    {{0x001, 0x40}, {0x002, 0x10}, {0x005, 0x01}, {0x187, 0x02}, {0x0A5, 0x01}, {0x046, 0x07}, {0x0AE, 0x01}}};
const std::array<Register_Entry, 20> kRud533CommonTable = {{
    {0x053, 0x04}, {0x05B, 0x00}, {0x111, 0x02}, {0x113, 0x00}, {0x04E, 0x00}, {0x0A4, 0x00},        {0x0D4, 0x00},
    {0x501, 0x08}, {0x502, 0x05}, {0x503, 0x00}, {0x0A5, 0x00}, {0x0A6, 0x00}, {0x0A7, 0x00},        {0x187, 0x00},
    {0x18C, 0x00}, {0x18D, 0x00}, {0x120, 0xBC}, {0x121, 0x01}, {0x0AE, 0x01}, {kSleepRegister, 20},
}};
const std::array<std::array<Register_Entry, 74>, 3> kRud533ModeTables = {mode_table(0), mode_table(1), mode_table(2)};
constinit const Large_Sensor_Variant kRud533Variant = rud533_variant();

}  // namespace Ktr

template <typename Base>
CCameraS533<Base>::CCameraS533(const Ktr::Model_Record& record)
    : CCameraLargeSensor<Base>(record, Ktr::kRud533Variant) {
  // A hot pixel of the 3 x 3 readout: (column, row) offsets for even and odd positions.
  constexpr int8_t kBin3Offsets[4] = {1, -2, -2, -5};
  std::copy_n(kBin3Offsets, 4, this->pBinOffsets.get() + 3 * 16);
}

template <typename Base>
void CCameraS533<Base>::ProgramWindowStart() {
  const bool binning = this->SensorBinning();
  // Under a hardware bin the FPGA cuts the columns out of the binned lines.
  const int divisor = this->iBin == 4 ? 2 : this->iBin;
  this->SetFPGAHStart(binning ? this->iStartX / divisor : 0);
  this->SetFPGAVStart(this->iFPGAVStart);
  this->WriteSensorReg8(0x005, 0x01);
  this->WriteSensorReg8(0x0A5, 0x01);
  Ktr::Write_Sensor_Bytes(*this, 0x0A6, static_cast<uint32_t>(this->iStartX / 16), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x006, static_cast<uint32_t>(this->iStartY + (binning ? 11 : 15)), 2);
}

template <typename Base>
bool CCameraS533<Base>::Cam_SetResolution() {
  const int rows = this->Rows(), columns = this->Columns();
  const bool bin3 = this->SensorBinning() && this->iBin == 3;
  this->WriteSensorReg8(0x187, 0x02);
  Ktr::Write_Sensor_Bytes(*this, 0x18C, static_cast<uint32_t>(columns), 2);
  this->SetFPGAFrameSize(this->CalcFrameSize() / 4);
  Ktr::Write_Sensor_Bytes(*this, 0x008, static_cast<uint32_t>(rows + (bin3 ? 5 : 2)), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

template <typename Base>
bool CCameraS533<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The sensor counts the shutter in pairs of rows outside its 2 x 2 bin.
  const bool binned_2x2 = this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
  const uint32_t s = binned_2x2 ? shutter : shutter / 2;
  DbgPrint("SetExp", "SSH1:0X%x \n", s);
  this->WriteSensorReg8(0x016, static_cast<uint16_t>(s & 0xFF));
  return this->WriteSensorReg8(0x017, static_cast<uint16_t>((s >> 8) & 0xFF));
}

template <typename Base>
bool CCameraS533<Base>::WriteGain(int gain) {
  const Ktr::Ktc6200_Gain g = Ktr::Ktc6200_Gain_Of(gain);
  Ktr::Write_Sensor_Bytes(*this, 0x030, static_cast<uint32_t>(g.Split.iCode), 2);
  this->WriteSensorReg8(0x03E, static_cast<uint16_t>((g.Split.iDigitalSteps * 16) & 0xFF));
  this->WriteSensorReg8(0x02D, g.byMode);
  this->WriteSensorReg8(0x04D, g.byRange);
  const bool top = gain >= 280;
  for (const uint16_t reg : {0x1C3, 0x1C4}) this->WriteSensorReg8(reg, top ? 0x21 : 0x12);
  for (const uint16_t reg : {0x1C5, 0x1C6}) this->WriteSensorReg8(reg, top ? 0x2B : 0x12);
  return true;
}

template <typename Base>
bool CCameraS533<Base>::WriteOffset(int offset) {
  Ktr::Write_Sensor_Bytes(*this, 0x040, static_cast<uint32_t>(offset * 10), 2);
  return Ktr::Write_Sensor_Bytes(*this, 0x042, static_cast<uint32_t>(offset * 10), 2);
}

template <typename Base>
void CCameraS533<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x19E, 0x01);
  this->WriteSensorReg8(0x000, 0x00);
  this->RunFPGA();
}

template <typename Base>
void CCameraS533<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x000, 0x01);
}

template class CCameraS533<CCameraBase>;
template class CCameraS533<CCameraCool>;

CCameraS533MM::CCameraS533MM() : CCameraS533<CCameraBase>(Ktr::kRud533Models[0]) {}

bool CCameraS533MM::SetWB(int, int, bool) { return true; }  // nothing to balance

CCameraS533MC::CCameraS533MC() : CCameraS533<CCameraBase>(Ktr::kRud533Models[1]) {}

CCameraS533MC_Pro::CCameraS533MC_Pro() : CCameraS533<CCameraCool>(Ktr::kRud533Models[2]) {}
