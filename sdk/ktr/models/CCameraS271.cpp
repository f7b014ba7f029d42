// The VER271IV models: their records and tables, and the sensor programming both share.

#include "sdk/ktr/models/CCameraS271.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraLargeSensor.h"

namespace Ktr {

namespace {

// Starts from the shared USB3 record and overrides this sensor's values. The default offset stands
// in both the range and the starting value (1 and 1); keep the two equal.
constexpr Model_Record ver271(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 6032;
  s.iMaxHeight = 4032;
  s.dPixelSizeUm = 3.91;
  s.iADCBitDepth = 14;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 3.12f;
  s.aiGainOffsetRef = {10, 10, 300, 50};
  s.Ranges.iGainMax = 480;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 240;
  s.usHMAX = 255;
  s.bHasHardwareBin = true;
  s.bHasHighSpeed = false;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardwareEvery;
  s.iLinkRateUSB3 = 390000;
  // Frames of the readout rows and 74; FPGA starts of the normal readout.
  s.Modes = {{{255, 74, 63, 52}, {255, 74, 63, 52}, {130, 74, 54, 26}}};
  s.bLogsDestructor = true;
  s.StartUp.bEndsInStandby = false;
  s.Worker.bModelFrameSize = false;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n";
  s.pLongExposure = &kSequenceL;
  return s;
}

// Both mode tables are built over this one register list, so switching modes rewrites the same set
// and leaves nothing behind from the other mode.
constexpr std::array<uint16_t, 55> kModeRegisters = {
    0x000, 0x017, 0x024, 0x027, 0x028, 0x02A, 0x02B, 0x02C, 0x02D, 0x02E, 0x02F, 0x030, 0x031, 0x032,
    0x033, 0x038, 0x039, 0x03A, 0x03B, 0x03D, 0x03E, 0x040, 0x041, 0x042, 0x043, 0x061, 0x063, 0x065,
    0x067, 0x069, 0x06B, 0x06C, 0x06D, 0x06F, 0x070, 0x420, 0x421, 0x422, 0x633, 0x803, 0x808, 0x809,
    0x82A, 0x82B, 0x82D, 0x830, 0x841, 0x8DC, 0x8DF, 0x8E1, 0x8E3, 0x8F1, 0x911, 0x924, 0x994};
// (register, normal, hardware 2 x 2 bin)
constexpr Known_Row<2> kKnownRows[] = {
    {0x000, {0x00, 0x38}}, {0x017, {0x1A, 0x0C}}, {0x024, {0xF0, 0xC0}}, {0x070, {0x11, 0x10}}, {0x924, {0x00, 0x01}},
};

constexpr std::array<Register_Entry, 91> init_table() {
  constexpr Register_Entry kKnown[] = {{0x000, 0x00}, {0x001, 0x21}, {0x002, 0x04}, {0x007, 0x02},
                                       {0x00A, 0x6A}, {0x00C, 0x6C}, {0x00D, 0x04}, {0x0D4, 0x7A}};
  std::array<Register_Entry, 91> t{};
  t[0] = {kSleepRegister, 20, true};
  for (size_t i = 0; i < std::size(kKnown); ++i) t[1 + i] = kKnown[i];
  // Neither register nor value of the rows between is known.
  for (size_t i = 1 + std::size(kKnown); i < 90; ++i) t[i] = Unknown_Entry(0);
  t[90] = {0xA96, 0x01, true};
  return t;
}

}  // namespace

const std::array<Model_Record, 2> kVer271Models = {
    ver271("CCameraS271MC", 0x271B, "KTR VER271IV", "VER271IV", false),
    ver271("CCameraS271MC_Pro", 0x271F, "KTR VER271IV Pro", "VER271IV Pro", true),
};
const std::array<Register_Entry, 91> kVer271InitTable = init_table();
// Index 0 is the normal readout and 1 the hardware bin; InitSensorMode and ProgramReadoutMode pick
// by that index.
const std::array<std::array<Register_Entry, 55>, 2> kVer271ModeTables = {
    Mode_Table_Of<55, 2>(kModeRegisters, kKnownRows, 0), Mode_Table_Of<55, 2>(kModeRegisters, kKnownRows, 1)};
// The off list names the same 13 registers, so a register added to one belongs in the other too.
// This list writes 0x992, 0x976 and 0x8F0 first; the off list writes them last, in reverse.
const std::array<Register_Entry, 13> kVer271LongExpOn = {{{0x992, 1},
                                                          {0x976, 2},
                                                          {0x8F0, 0x22},
                                                          {0x8E6, 0xFE},
                                                          {0x8E7, 1},
                                                          {0x864, 0x55},
                                                          {0x865, 0x55},
                                                          {0x867, 1},
                                                          {0x86B, 1},
                                                          {0x86E, 0x55},
                                                          {0x86F, 0x55},
                                                          {0x871, 1},
                                                          {0x875, 1}}};
const std::array<Register_Entry, 13> kVer271LongExpOff = {{{0x8E6, 0xAA},
                                                           {0x8E7, 0},
                                                           {0x864, 0xAA},
                                                           {0x865, 0xAA},
                                                           {0x867, 2},
                                                           {0x86B, 2},
                                                           {0x86E, 0xAA},
                                                           {0x86F, 0xAA},
                                                           {0x871, 2},
                                                           {0x875, 2},
                                                           {0x8F0, 0x20},
                                                           {0x976, 4},
                                                           {0x992, 0}}};

}  // namespace Ktr

namespace {

// Sends a table through the camera's 8-bit register write, cutting each 16-bit table value to its
// low byte.
template <typename Camera>
bool write_list(Camera& camera, std::span<const Ktr::Register_Entry> table) {
  return Ktr::Write_Register_List(
      table, [&camera](uint16_t reg, uint16_t value) { return camera.WriteSensorReg8(reg, value & 0xFF); });
}

}  // namespace

template <typename Base>
CCameraS271<Base>::CCameraS271(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {}

template <typename Base>
void CCameraS271<Base>::StartSensor() {
  SleepMs(5);
  this->WriteFPGAReg(0xD4, 0xCA);
  // 0x0D8 and 0x954 are raised and then returned to zero, so the order of the pairs matters. All
  // of this precedes the start-up list, which later replaces 0x0D4's 0xFA with 0x7A.
  for (const auto& [reg, value] :
       {std::pair<uint16_t, uint16_t>{0x0D8, 0x30}, {0x954, 0x01}, {0x0D8, 0x00}, {0x954, 0x00}, {0x0D4, 0xFA}})
    this->WriteSensorReg8(reg, value);
  SleepMs(5);
  write_list(*this, Ktr::kVer271InitTable);
  this->WriteSensorReg8(0x002, 0x04);
  this->WriteSensorReg8(0x0D3, 0x00);
  SleepMs(10);
}

// Only bin 2 with the hardware bin on uses the binned table; any other combination gets the normal
// one. The image type goes no further than the log.
template <typename Base>
bool CCameraS271<Base>::InitSensorMode(bool hardware_bin, int bin, bool /*high_speed*/, int image_type) {
  this->iBin = bin;
  const bool binned = hardware_bin && bin == 2;
  DbgPrint("InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardware_bin ? 1 : 0, bin,
           image_type == 3 || image_type == 4 ? 1 : 0);
  this->ApplyModeTiming(binned ? Ktr::Readout_Mode::kHardwareBin : Ktr::Readout_Mode::kNormal);
  write_list(*this, Ktr::kVer271ModeTables[binned ? 1 : 0]);
  // The 16-bit case follows b16BitOutput, not image_type. SetOutput16Bits sets this limit again
  // when the depth changes.
  this->iMinHMAX = binned ? 130 : this->b16BitOutput ? 350 : 255;
  return true;
}

// Any mode other than the hardware bin, high speed included, gets the normal table.
template <typename Base>
void CCameraS271<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool /*output_16bit*/) {
  write_list(*this, Ktr::kVer271ModeTables[mode == Ktr::Readout_Mode::kHardwareBin ? 1 : 0]);
}

// The pixel mode depends on the bin as well as the depth, and the shortest line and link rate are
// renewed after it.
template <typename Base>
void CCameraS271<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  this->SetFPGAPixelMode(Binned() ? 0 : 1, on);
  this->iMinHMAX = MinLineLength(on);
  this->iLinkRate = this->LinkRate();
}

// The sensor's own bin needs an even height and a width on multiples of 8, checked before the base
// sees the request: a width of 1004 is refused, 1008 goes on.
template <typename Base>
bool CCameraS271<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (bin == 2 && this->bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  return CCameraModelFrame<Base>::SetResolution(width, height, bin, image_type);
}

// Away from bin 2 the flag is only stored, as the readout does not depend on it there. At bin 2
// the window is checked before anything changes, so a refusal leaves the old mode intact. A width
// of 1004 may switch the bin off (a multiple of 4) but not on (not one of 8).
template <typename Base>
bool CCameraS271<Base>::SetHardwareBin(bool on) {
  if (this->iBin != 2) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  if (w % 4 != 0 || (on && (h % 2 != 0 || w % 8 != 0))) return false;
  this->bHardwareBin = on;
  // The sensor mode is rewritten inside Reconfigure, with the new flag already stored for the
  // calls that read it.
  this->Reconfigure([this, on] { InitSensorMode(on, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraS271<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  return true;
}

// Rounds both down to multiples of 4, which also keeps the halved column start under the bin
// whole: 1030 becomes 1028, then 514.
template <typename Base>
void CCameraS271<Base>::AlignStart(int& x, int& y) {
  x -= x % 4;
  y -= y % 4;
}

// Under the bin the FPGA cuts columns that are already binned, hence half the column start. The
// row start stays in sensor rows and only its offset differs: 100 gives 124 binned and 126
// otherwise.
template <typename Base>
void CCameraS271<Base>::ProgramWindowStart() {
  DbgPrint("SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
  const bool binned = Binned();
  this->SetFPGAHStart(binned ? this->iStartX / 2 + this->iFPGAHStart : this->iStartX + this->iFPGAHStart);
  this->SetFPGAVStart(this->iFPGAVStart);
  Ktr::Write_Sensor_Bytes(*this, 0x00A, static_cast<uint32_t>(this->iStartY + (binned ? 24 : 26)), 2);
}

// The window is scaled by ReadoutFactor, the same factor SetExp and CalcMaxFPS use for the row
// count; all three must agree or the frame length no longer fits the rows read.
template <typename Base>
bool CCameraS271<Base>::Cam_SetResolution() {
  const int f = this->ReadoutFactor();
  const int rows = this->iRoiHeight * f, columns = this->iRoiWidth * f;
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  DbgPrint("Cam_SetResolution", "SetResolution, height:%d  width:%d !\n", rows, columns);
  Ktr::Write_Sensor_Bytes(*this, 0x00C, static_cast<uint32_t>(rows), 2);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

template <typename Base>
int64_t CCameraS271<Base>::TimedExposureUs(int64_t exposure_us) {
  // The Pro (the class with the DDR buffer) runs the sensor's frames 10 ms longer than its
  // readout while the FPGA's trigger holds a long exposure.
  return this->bLongExpMode && this->Record.bDDRBuffer ? int64_t{this->iFrameTimeUs} + 10000 : exposure_us;
}

// Clamps and stores the request, settles the long-exposure mode, then computes shutter and frame
// length. lExpTimeUs keeps the requested time even when TimedExposureUs gives the sensor a
// different one, and the mode must be settled first because TimedExposureUs reads it.
template <typename Base>
bool CCameraS271<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const Ktr::Model_Record& record = this->Record;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, record.Ranges.iExpMin, record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  Ktr::Switch_Long_Exposure(*this, exposure, record.lLongExpFromUs, "-----Enter long exp mode\n",
                            "-----Exit long exp mode\n");
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  const int frame_us = this->iFrameTimeUs;
  // Runs after lExpTimeUs is stored, since it returns early on that value.
  CalcMaxFPS();

  constexpr int64_t kMaxLength = 0xFFFFFF;
  const int64_t timed = TimedExposureUs(exposure);
  const int64_t n = std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(timed) / line_us), 0, kMaxLength);
  const int64_t total = int64_t{this->iRoiHeight} * this->ReadoutFactor() + this->iBlankLines;
  int64_t vmax = 0, shs = 0;
  // Past one frame time the shutter stays at 2 and the frame is stretched: 5000 lines give a vmax
  // of 5002. Up to it the frame stays at total and the shutter moves.
  if (timed > frame_us) {
    vmax = std::min<int64_t>(n + 2, kMaxLength);
    shs = 2;
  } else {
    // The shutter counts pairs of rows: rounded down, also below zero.
    const int64_t d = total - n - 1;
    // C++ division truncates toward zero, so negatives are handled apart: 7 gives 3, while -3
    // gives -2 and not -1.
    const int64_t s = d >= 0 ? d / 2 : -((-d + 1) / 2);
    // At 4032 rows total is 4106. An exposure of 1000 lines gives d = 3105 and shs = 1552; zero
    // lines would give 2052 and is held to 2051, and a very long one stops at 2.
    shs = std::min(std::max<int64_t>(s, 2), total / 2 - 2);
    vmax = total;
  }
  this->iExpReg = static_cast<int>(vmax - 2 - shs);
  // The sensor's 2 x 2 bin reads two lines a line time: the FPGA counts twice as many.
  if (Binned()) vmax = std::min(vmax * 2, kMaxLength);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%lld\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(line_us), frame_us, this->bLongExpMode ? 1 : 0,
           static_cast<long long>(exposure));
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// An exposure above the record's limit leaves the last figures standing. The base's calculation
// serves every case but the DDR buffer together with the hardware bin.
template <typename Base>
void CCameraS271<Base>::CalcMaxFPS() {
  if (this->lExpTimeUs.load() > this->Record.lMaxFPSUpToUs) return;
  if (!this->bDDRBuffer || !Binned()) {
    CCameraModelFrame<Base>::CalcMaxFPS();
    return;
  }
  // With the DDR buffer the sensor's rate bounds the frame rate; its 2 x 2 bin frames take
  // twice the line count.
  const float bytes = static_cast<float>(this->CalcFrameSize());
  // In millions of bytes a second: 100 percent of a link rate of 390000 is 390.
  const float link =
      static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
  // With a readout factor of 2, 2016 binned rows are 4032 + 74 = 4106 lines, counted as 8212.
  const float lines = static_cast<float>(this->iRoiHeight * this->ReadoutFactor() + this->iBlankLines) * 2.0f;
  const float sensor = static_cast<float>(this->iFclk) * 1000.0f / (lines * static_cast<float>(this->usHMAX));
  // Rate and data volume follow the same bound. With 10 million byte frames and a link of 390, the
  // link allows 39 frames; a sensor rate of 20 wins and gives 200 million bytes a second.
  this->fMaxFPS = std::min(link * 1000000.0f / bytes, sensor);
  this->fMaxDataRate = std::min(link, bytes * sensor / 1000000.0f);
  DbgPrint("CalcMaxFPS", this->Record.pszMaxFPSLog, this->iFclk, static_cast<double>(this->fMaxDataRate),
           static_cast<double>(this->fMaxFPS), static_cast<int>(this->usHMAX));
}

// Low byte first, then high. The frame length is the FPGA's and was set by SetExp just before; the
// shutter, at most half the frame's lines less 2, fits two bytes.
template <typename Base>
bool CCameraS271<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  this->WriteSensorReg8(0x007, static_cast<uint16_t>(shutter & 0xFF));
  return this->WriteSensorReg8(0x008, static_cast<uint16_t>((shutter >> 8) & 0xFF));
}

template <typename Base>
bool CCameraS271<Base>::WriteGain(int gain) {
  // Analog to 30 dB, then 6 dB digital steps.
  const int steps = gain > 300 ? (gain - 300 + 59) / 60 : 0;
  const auto code = static_cast<uint32_t>(Ktr::Analog_Code(gain - 60 * steps));
  for (const uint16_t reg : {0x01D, 0x01F}) Ktr::Write_Sensor_Bytes(*this, reg, code, 2);
  this->WriteSensorReg8(0x03F, 0x00);
  this->WriteSensorReg8(0x056, static_cast<uint16_t>(steps * 16));
  return true;
}

// Ten sensor counts per step; the maximum of 240 writes 2400, hence two bytes.
template <typename Base>
bool CCameraS271<Base>::WriteOffset(int offset) {
  return Ktr::Write_Sensor_Bytes(*this, 0x05C, static_cast<uint32_t>(offset * 10), 2);
}

// Register 0x000 also carries a mode table value, 0x38 under the hardware bin, so a single bit is
// changed by reading it first: setting bit 2 there writes 0x3C, clearing it writes 0x38 again.
template <typename Base>
void CCameraS271<Base>::SetSensorReg0Bit(int bit, bool on) {
  uint8_t value = 0;
  if (!this->ReadSensorReg8(0x000, &value)) value = 0;
  const auto mask = static_cast<uint8_t>(1u << bit);
  this->WriteSensorReg8(0x000, static_cast<uint16_t>(on ? value | mask : value & ~mask));
}

template <typename Base>
bool CCameraS271<Base>::SetLongExpSensorMode(bool on) {
  write_list(*this, on ? std::span<const Ktr::Register_Entry>(Ktr::kVer271LongExpOn)
                       : std::span<const Ktr::Register_Entry>(Ktr::kVer271LongExpOff));
  return true;
}

// The sensor is prepared while still in standby, waits 10 ms after bit 2 is set, and leaves
// standby before the FPGA runs.
template <typename Base>
void CCameraS271<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x94F, 0x00);
  this->WriteSensorReg8(0x936, 0x00);
  this->WriteSensorReg8(0x0B3, 0x90);
  SetSensorReg0Bit2(true);
  SleepMs(10);
  SetSensorStandby(false);
  this->RunFPGA();
}

// The reverse order: the FPGA stops taking data before the sensor goes to standby.
template <typename Base>
void CCameraS271<Base>::StopSensorStreaming() {
  this->StopFPGA();
  SetSensorStandby(true);
}

// The bodies are in this source file, so each Base in use has to be instantiated here.
template class CCameraS271<CCameraBase>;
template class CCameraS271<CCameraCool>;

// The index has to match the order of kVer271Models: 0 the uncooled model, 1 the Pro.
CCameraS271MC::CCameraS271MC() : CCameraS271<CCameraBase>(Ktr::kVer271Models[0]) {}

CCameraS271MC_Pro::CCameraS271MC_Pro() : CCameraS271<CCameraCool>(Ktr::kVer271Models[1]) {}
