// The VED461ID Ozi and VOR411OV Eda models: their records and tables, and what they program
// differently from the KTC6200 frame.

#include "sdk/ktr/models/CCameraS461.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

constexpr Model_Record ved461(const char* class_name, int product_id, const char* name, const char* key, int width,
                              int height, const Long_Exposure_Sequence& long_exposure) {
  Model_Record s = kKtc6200Models[0];
  s.pszClassName = class_name;
  s.iProductId = product_id;
  s.pszModelName = name;
  s.pszShortName = key;
  s.iMaxWidth = width;
  s.iMaxHeight = height;
  s.fElecPerADU = 0.253f;
  s.aiGainOffsetRef = {10, 10, 100, 20};
  s.Ranges.iGainMax = 600;
  s.iAutoMaxGain = 300;
  s.usHMAX = 1715;
  s.StartUp.iCoolerSupply = 0;
  // The FPGA reset goes with the start-up list, as register 69 follows it.
  s.StartUp.iFPGAResetWaitMs = 0;
  s.Worker.bLengthLine = true;
  s.pLongExposure = &long_exposure;
  return s;
}

constexpr std::array<Mode_Timing, 4> kVed461Timings = {
    {{1715, 52, 49, 49}, {760, 52, 49, 49}, {980, 52, 28, 30}, {760, 52, 30, 22}}};
constexpr std::array<Mode_Timing, 4> kVor411Timings = {
    {{1715, 52, 49, 52}, {720, 52, 49, 52}, {1250, 32, 29, 24}, {660, 30, 27, 24}}};

constexpr std::array<Register_Entry, 11> kVed461Normal = {{{0x028, 0x0C},
                                                           {0x029, 0x00},
                                                           {0x058, 0xA0},
                                                           {0x059, 0x04},
                                                           {0x05A, 0x8F},
                                                           {0x05B, 0x05},
                                                           {0x060, 0xF6},
                                                           {0x061, 0x05},
                                                           {0x067, 0x30},
                                                           {0x120, 0xBC},
                                                           {0x121, 0x01}}};
constexpr std::array<Register_Entry, 11> kVed461Bin2 = {{{0x028, 0x06},
                                                         {0x029, 0x00},
                                                         {0x058, 0x2A},
                                                         {0x059, 0x04},
                                                         {0x05A, 0x8F},
                                                         {0x05B, 0x05},
                                                         {0x060, 0x80},
                                                         {0x061, 0x04},
                                                         {0x067, 0x00},
                                                         {0x120, 0xBC},
                                                         {0x121, 0x01}}};
// The 3 x 3 and high-speed readouts leave 0x028-0x061 as the mode before set them.
constexpr std::array<Register_Entry, 3> kFastShort = {{{0x067, 0x00}, {0x120, 0xBC}, {0x121, 0x01}}};
constexpr std::array<Register_Entry, 3> kNormalShort = {{{0x067, 0x30}, {0x120, 0xBC}, {0x121, 0x01}}};

constexpr std::array<Register_Entry, 5> kVed461AfterInit = {
    {{0x002, 0x10}, {0x0A5, 0x01}, {0x187, 0x05}, {0x046, 0x0F}, {0x04F, 0x08}}};

constexpr std::array<Register_Entry, 11> kVed461SleepOn = {{{0x43E, 1},
                                                            {0x443, 1},
                                                            {0x52E, 1},
                                                            {0x505, 0x10},
                                                            {0x506, 0},
                                                            {0x522, 0x30},
                                                            {0x525, 3},
                                                            {0x528, 3},
                                                            {0x52B, 3},
                                                            {0x45C, 3},
                                                            {0x19E, 5}}};
constexpr std::array<Register_Entry, 11> kVed461SleepOff = {{{0x19E, 1},
                                                             {0x522, 0},
                                                             {0x525, 0},
                                                             {0x528, 0},
                                                             {0x52B, 0},
                                                             {0x45C, 0},
                                                             {0x43E, 3},
                                                             {0x443, 3},
                                                             {0x52E, 0},
                                                             {0x505, 0},
                                                             {0x506, 0xFF}}};
constexpr std::array<Register_Entry, 12> kVor411SleepOn = {{{0x43E, 1},
                                                            {0x443, 1},
                                                            {0x52E, 1},
                                                            {0x505, 0x10},
                                                            {0x501, 0},
                                                            {0x506, 0},
                                                            {0x522, 0x30},
                                                            {0x525, 3},
                                                            {0x528, 3},
                                                            {0x52B, 3},
                                                            {0x45C, 3},
                                                            {0x19E, 5}}};
constexpr std::array<Register_Entry, 12> kVor411SleepOff = {{{0x19E, 1},
                                                             {0x522, 0},
                                                             {0x525, 0},
                                                             {0x528, 0},
                                                             {0x52B, 0},
                                                             {0x45C, 0},
                                                             {0x43E, 3},
                                                             {0x443, 3},
                                                             {0x52E, 0},
                                                             {0x505, 0},
                                                             {0x501, 8},
                                                             {0x506, 0xFF}}};

constexpr std::array<Register_Entry, 1> kSettle = {{{kSleepRegister, 10}}};

constexpr Large_Sensor_Variant large(std::span<const Register_Entry> normal, std::span<const Register_Entry> bin2,
                           const std::array<Mode_Timing, 4>& timings, int short_margin) {
  Large_Sensor_Variant v;
  v.StartUp = {kSettle, kVed461InitTable, kVed461AfterInit};
  v.ModeCommon = kVed461InitTable;
  v.ModeTables = {normal, kFastShort, bin2, kFastShort};
  v.Timings = timings;
  v.Shutter.iLongExtra = 500;
  v.Shutter.iShortMargin = short_margin;
  v.pszEnterLong = "Enter long exp mode\n";
  v.pszExitLong = "Exit long exp mode\n";
  v.eHighSpeed = High_Speed::k8BitOnly;
  return v;
}

}  // namespace

const std::array<Register_Entry, 16> kVed461InitTable = {{
    {0x19E, 0x01},
    {0x000, 0x04},
    {kSleepRegister, 10},
    {0x04F, 0x08},
    {0x00A, 0x00},
    {0x00B, 0x00},
    {0x00C, 0x00},
    {0x00D, 0x00},
    {0x001, 0x00},
    {0x003, 0x00},
    {0x005, 0x09},
    {0x00C, 0x00},
    {0x067, 0x30},
    {0x113, 0x00},
    {0x120, 0xBC},
    {0x121, 0x01},
}};

const std::array<Model_Record, 2> kVed461Models = {
    ved461("CCameraS461MM_Pro", 0x461E, "DOD UZI461VE Riz", "VED461ID Ozi", 11656, 8750, kSequenceG),
    ved461("CCameraS411MM_Pro", 0x411E, "ZER ORE411VO Rur", "VOR411OV Eda", 14192, 10640, kSequenceG411),
};

constinit const std::array<Ved461_Variant, 2> kVed461Variants = {{
    {large(kVed461Normal, kVed461Bin2, kVed461Timings, 4),
     364,
     53,
     // USB 2: 16-bit high speed 100, 8-bit high speed 90; USB 3: 16-bit 70 (85 high speed),
     // 8-bit high speed 80.
     {0, 90, 0, 100, 0, 80, 70, 85},
     kVed461SleepOn,
     kVed461SleepOff},
    {large(kNormalShort, kFastShort, kVor411Timings, 3),
     443,
     48,
     {0, 0, 90, 90, 0, 0, 90, 90},
     kVor411SleepOn,
     kVor411SleepOff},
}};

}  // namespace Ktr

CCameraS461::CCameraS461(const Ktr::Model_Record& record, const Ktr::Ved461_Variant& variant)
    : CCameraS6200(record, variant.Large), Model(variant) {}

void CCameraS461::StartSensor() {
  CCameraS6200::StartSensor();
  this->ResetFPGA();
  SetFPGAReg69(this->bUSB3Host);
  SleepMs(20);
}

void CCameraS461::SetSensorReadMode(int code) {
  uint8_t old = 0;
  if (!this->ReadSensorReg8(0x001, &old)) old = 0;
  this->WriteSensorReg8(0x001, static_cast<uint16_t>((code | (old & 0x70)) & 0xFF));
}

void CCameraS461::SetSensorReg1Bits5to7(int value) {
  uint8_t old = 0;
  if (!this->ReadSensorReg8(0x001, &old)) old = 0;
  this->WriteSensorReg8(0x001, static_cast<uint16_t>(((value << 5) | (old & 0x1F)) & 0xFF));
}

void CCameraS461::ProgramModeRegisters(Ktr::Large_Mode mode, bool output_16bit) {
  const int code = mode == Ktr::Large_Mode::kBin2 ? 4 : mode == Ktr::Large_Mode::kBin3 ? 5 : 0;
  const bool normal = mode == Ktr::Large_Mode::kNormal;
  SetSensorReadMode(code);
  SetSensorReg1Bits5to7(normal ? 0 : 4);
  this->SetFPGAPixelMode(normal ? 1 : 0, output_16bit);
}

bool CCameraS461::SetFPSPerc(int percent, bool auto_bandwidth) {
  percent = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  const int floor =
      Model.aiBandwidthFloor[(this->bUSB3Host ? 4 : 0) + (this->b16BitOutput ? 2 : 0) + (this->bHighSpeed ? 1 : 0)];
  return CCameraS6200::SetFPSPerc(std::max(percent, floor), auto_bandwidth);
}

void CCameraS461::ProgramWindowStart() {
  DbgPrint("SetStartPos", "SetStartPos X: %d Y: %d\n", this->iStartX, this->iStartY);
  this->SetFPGAVStart(this->iFPGAVStart);
  const int x = this->iStartX;
  const int u = x / 16, cap = Model.iStartCap;
  int window = Columns() + 160, fpga_start = this->iFPGAHStart, sensor_start = u;
  if (SensorBinning()) {
    // The binned readout is the sensor's whole width; the FPGA cuts the window out of it.
    const int s = this->iBin == 3 ? 3 : 2;
    window = (this->iMaxWidth / s) / 4 * 4 + 160;
    fpga_start = x / s + this->iFPGAHStart;
    sensor_start = 0;
  } else if (u > cap) {
    // The sensor starts no further right than its cap: the window is widened by the rest,
    // which the FPGA cuts.
    window += (u - cap) * 16;
    fpga_start += (u - cap) * 16;
    sensor_start = cap;
  }
  Ktr::Write_Sensor_Bytes(*this, 0x18C, static_cast<uint32_t>(window), 2);
  this->SetFPGAHStart(fpga_start);
  this->WriteSensorReg8(0x0A6, static_cast<uint16_t>(sensor_start & 0xFF));
  this->WriteSensorReg8(0x0A7, static_cast<uint16_t>((sensor_start >> 8) & 0xFF));
  Ktr::Write_Sensor_Bytes(*this, 0x006, static_cast<uint32_t>(this->iStartY + Model.iVerticalAddOn), 2);
}

bool CCameraS461::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int rows = Rows(), columns = Columns();
  const bool binning = SensorBinning();
  this->SetFPGAFrameSize(this->CalcFrameSize() / 4);
  this->WriteSensorReg8(0x187, binning ? 0x00 : 0x04);
  Ktr::Write_Sensor_Bytes(*this, 0x008, static_cast<uint32_t>(rows + (binning ? 20 : 1022)), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x18C, static_cast<uint32_t>(columns + 160), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

bool CCameraS461::SetLongExpSensorSleep(bool on) {
  WriteList(on ? Model.SleepOn : Model.SleepOff);
  return true;
}

CCameraS461MM_Pro::CCameraS461MM_Pro() : CCameraS461(Ktr::kVed461Models[0], Ktr::kVed461Variants[0]) {}

bool CCameraS461MM_Pro::SetWB(int, int, bool) { return true; }  // nothing to balance

CCameraS411MM_Pro::CCameraS411MM_Pro() : CCameraS461(Ktr::kVed461Models[1], Ktr::kVed461Variants[1]) {}

bool CCameraS411MM_Pro::SetWB(int, int, bool) { return true; }  // nothing to balance
