// The RED2400IV Eve model: its record and tables, and its sensor programming.

#include "sdk/ktr/models/CCameraS2400.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Starts from the common USB 3 record and replaces what this model does differently. Being
// constexpr, it can be worked out at compile time.
constexpr Model_Record red2400() {
  Model_Record s = Usb3_Model_Record("CCameraS2400MC_Pro", 0x2405, "KTR RED2400IV Eve", "RED2400IV Eve", true, true);
  s.iMaxWidth = 6072;
  s.iMaxHeight = 4042;
  s.dPixelSizeUm = 5.94;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 6.2f;
  s.aiGainOffsetRef = {5, 5, 300, 30};
  s.Ranges.iGainMax = 620;
  s.Ranges.iOffsetMax = 120;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 310;
  s.usHMAX = 465;
  s.iHeaterLevels = 2;
  s.bHasHardwareBin = true;
  s.bHasAntiDewHeater = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2;
  s.iLinkRateUSB3 = 393000;
  s.bLogsDestructor = true;
  s.StartUp.bFPGABinMode = true;
  s.StartUp.iCoolerSupply = 40;
  s.Worker.bBuffStatusLine = true;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n";
  s.pLongExposure = &kSequenceH;
  return s;
}

// The addresses common to the three mode tables, kept once so that the tables have the same rows
// in the same order.
constexpr std::array<uint16_t, 63> kModeRegisters = {
    0x001, 0x005, 0x01C, 0x042, 0x07E, 0x07F, 0x081, 0x083, 0x084, 0x085, 0x086, 0x089, 0x08C, 0x403, 0x42A, 0x42D,
    0x430, 0x441, 0x453, 0x482, 0x484, 0x487, 0x489, 0x48B, 0x4DC, 0x4DF, 0x4E1, 0x4E4, 0x4F1, 0x511, 0x525, 0x571,
    0x575, 0x576, 0x577, 0x578, 0x57A, 0x585, 0x5D8, 0x6D9, 0x717, 0x71E, 0x720, 0x722, 0x723, 0x724, 0x725, 0x726,
    0x728, 0x72A, 0x72B, 0x72C, 0x734, 0x735, 0x737, 0x738, 0x739, 0x73A, 0x790, 0x792, 0x793, 0x794, 0x79C};

// (register, normal, high speed, hardware bin)
constexpr Known_Row<3> kKnownRows[] = {
    {0x001, {0x29, 0x2A, 0x39}}, {0x005, {0x02, 0x02, 0x03}}, {0x01C, {0x05, 0x05, 0x03}}, {0x042, {0x22, 0x88, 0x88}},
    {0x453, {0x30, 0x00, 0x00}}, {0x72A, {0xE5, 0xE5, 0xF0}}, {0x72B, {0x07, 0x07, 0x03}}, {0x792, {0x10, 0x10, 0x22}},
};

// The mode picks the column of the known rows, so mode 2, the hardware bin, gives register 0x001
// the value 0x39.
constexpr std::array<Register_Entry, 63> mode_table(size_t mode) {
  return Mode_Table_Of<63, 3>(kModeRegisters, kKnownRows, mode);
}

constexpr Large_Sensor_Variant red2400_variant() {
  Large_Sensor_Variant v;
  v.StartUp = {kRed2400StartupList, {}, {}};
  v.ModeCommon = kRed2400CommonTable;
  // No 3 x 3 readout: bin 3 reads normally.
  v.ModeTables = {kRed2400ModeTables[0], kRed2400ModeTables[1], kRed2400ModeTables[2], {}};
  // The first entry's 465 is also the record's starting usHMAX, and the fourth entry repeats the
  // first, in line with bin 3 reading normally.
  v.Timings = {{{465, 74, 61, 4}, {360, 74, 61, 4}, {240, 74, 43, 4}, {465, 74, 61, 4}}};
  v.Shutter = {6, 6, 6, 6, 6};
  v.iColumnGrid = 4;
  v.bRowStepByBin = false;
  return v;
}

}  // namespace

const Model_Record kRed2400Model = red2400();

const std::array<Register_Entry, 13> kRed2400StartupList = {{
    {0x0E9, 0x80},
    {0x0D9, 0x60},
    {0x4E6, 0x00},
    {kSleepRegister, 10},
    {0x0C5, 0x00},
    {0x0C6, 0x00},
    {0x000, 0x04},
    {0x0CA, 0x01},
    {kSleepRegister, 5},
    {0x002, 0x00},
    {0x003, 0x01},
    {0x058, 0x70},
    {0x043, 0x01},
}};
// Register 0x043 is here twice, first with 1 and then with 2 after 0x016, so the order of the rows
// decides the value it ends with.
const std::array<Register_Entry, 37> kRed2400CommonTable = {{
    {0x043, 0x01}, {0x016, 0x07}, {0x043, 0x02}, {0x058, 0x70}, {0x0C5, 0x00}, {0x0C6, 0x00}, {0x0CA, 0x01},
    {0x0E9, 0x80}, {0x41B, 0x03}, {0x44D, 0x00}, {0x4E6, 0x00}, {0x569, 0x09}, {0x590, 0x01}, {0x591, 0x03},
    {0x592, 0x01}, {0x593, 0x03}, {0x594, 0x01}, {0x595, 0x03}, {0x59A, 0x02}, {0x59B, 0x02}, {0x59C, 0x02},
    {0x59D, 0x02}, {0x6D0, 0x01}, {0x6D3, 0x01}, {0x6D6, 0x01}, {0x716, 0x01}, {0x727, 0x01}, {0x795, 0x01},
    {0x796, 0x19}, {0x797, 0x10}, {0x798, 0x2C}, {0x79A, 0x25}, {0x79E, 0x08}, {0x79F, 0x10}, {0x0CE, 0x00},
    {0x0DB, 0xBC}, {0x0DC, 0x01},
}};
const std::array<std::array<Register_Entry, 63>, 3> kRed2400ModeTables = {mode_table(0), mode_table(1), mode_table(2)};
// With constinit the build fails if this needs run-time initialisation, so the variant is ready
// before any camera object is constructed, even a global one.
constinit const Large_Sensor_Variant kRed2400Variant = red2400_variant();

}  // namespace Ktr

CCameraS2400MC_Pro::CCameraS2400MC_Pro() : CCameraLargeSensor<CCameraCool>(Ktr::kRed2400Model, Ktr::kRed2400Variant) {
  this->iCoolerDACKind = 1;
}

void CCameraS2400MC_Pro::ProgramWindowStart() {
  // The sensor reads whole lines; the FPGA cuts the window's columns.
  const bool binning = SensorBinning();
  // In the sensor's bin the FPGA receives half as many columns, so a start of 200 becomes 100
  // before the FPGA's own offset is added.
  this->SetFPGAHStart((binning ? this->iStartX / 2 : this->iStartX) + this->iFPGAHStart);
  this->SetFPGAVStart(this->iFPGAVStart);
  this->WriteSensorReg8(0x003, 0x01);
  // The row start is in unbinned rows in both modes: a start of 100 is written as 159, or as 161
  // when binning.
  Ktr::Write_Sensor_Bytes(*this, 0x022, static_cast<uint32_t>(this->iStartY + (binning ? 61 : 59)), 2);
}

bool CCameraS2400MC_Pro::Cam_SetResolution() {
  const bool binning = SensorBinning();
  this->WriteSensorReg8(0x003, 0x01);
  this->SetFPGAFrameSize(this->CalcFrameSize() / 4);
  // The raised row count also goes to the FPGA below, so that sensor and FPGA agree on the height
  // of a very small window.
  const int rows = std::max(Rows(), binning ? 6 : 4);
  // The sensor counts the window's height in pairs of rows.
  Ktr::Write_Sensor_Bytes(*this, 0x024, static_cast<uint32_t>(binning ? rows / 2 + 7 : rows / 2), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(Columns());
  return true;
}

bool CCameraS2400MC_Pro::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The sensor counts the shutter in pairs of rows.
  const uint32_t s = shutter / 2;
  DbgPrint("SetExp", "SSH1:0X%x \n", s);
  // Register 0x005 is also a row of the mode tables, so the exposure has to be written again after
  // a mode table is sent.
  this->WriteSensorReg8(0x005, static_cast<uint16_t>(s & 0xFF));
  return this->WriteSensorReg8(0x006, static_cast<uint16_t>((s >> 8) & 0xFF));
}

bool CCameraS2400MC_Pro::WriteGain(int gain) {
  const Ktr::Db_Gain g = Ktr::Db_Gain_Of(gain, 140, 440);
  this->WriteSensorReg8(0x5E1, g.bHigh ? 1 : 0);
  // Both registers take the same two-byte code, and they must not be allowed to differ.
  for (const uint16_t reg : {0x03D, 0x03F}) Ktr::Write_Sensor_Bytes(*this, reg, static_cast<uint32_t>(g.iCode), 2);
  // The digital steps sit in the upper four bits, so 2 steps are written as 0x20.
  this->WriteSensorReg8(0x055, static_cast<uint16_t>((g.iDigitalSteps * 16) & 0xFF));
  return true;
}

bool CCameraS2400MC_Pro::WriteOffset(int offset) {
  // The top offset of 120 becomes 960, which is why two bytes are written.
  return Ktr::Write_Sensor_Bytes(*this, 0x05C, static_cast<uint32_t>(offset * 8), 2);
}

// The FPGA is held stopped while the sensor wakes and runs again after both waits, so it takes no
// data from a sensor still starting. The values are those the start-up list gives the same
// registers.
void CCameraS2400MC_Pro::StartSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x000, 0x04);
  SleepMs(15);
  this->WriteSensorReg8(0x0C5, 0x00);
  this->WriteSensorReg8(0x0C6, 0x00);
  this->WriteSensorReg8(0x0CA, 0x01);
  SleepMs(5);
  this->RunFPGA();
}

// Undoes the start: 0x0CA is cleared first and given 5 ms, then the other registers go to their
// stopped values, and the FPGA stops last.
void CCameraS2400MC_Pro::StopSensorStreaming() {
  this->WriteSensorReg8(0x0CA, 0x00);
  SleepMs(5);
  this->WriteSensorReg8(0x0C5, 0x03);
  this->WriteSensorReg8(0x0C6, 0x01);
  this->WriteSensorReg8(0x000, 0x05);
  this->StopFPGA();
}
