// The RUV2600 models: their records, the sensor's start-up list and mode tables, and the
// sensor programming both classes share.

#include "sdk/ktr/models/CCameraS2600.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Builds the two RUV2600 records and turns camera settings into sensor and FPGA writes for both
// models. InitSensorMode sends the start-up list and then one of four mode tables, chosen by
// hardware bin, bin and speed; the window, exposure and offset code must follow the same choice,
// since their units and margins change with binning. The sensor gets its window with a margin and
// the FPGA gets the exact size. Streaming starts and stops the sensor and FPGA in a fixed order,
// and LongExposure holds exposures with the FPGA's trigger from the worker thread.
constexpr Model_Record ruv2600(const char* class_name, int product_id, const char* name, const char* key,
                               bool colour) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, true, colour);
  s.iMaxWidth = 6248;
  s.iMaxHeight = 4176;
  s.dPixelSizeUm = 3.76;
  s.iADCBitDepth = 16;
  s.fElecPerADU = 0.768f;
  s.aiGainOffsetRef = {10, 10, 100, 50};
  s.Ranges.iGainMax = 700;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 350;
  s.usHMAX = 1350;
  s.iHeaterLevels = 2;
  s.bHasHardwareBin = true;
  s.bHasAntiDewHeater = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2And3;
  s.iLinkRateUSB3 = 390000;
  s.iLinkRateUSB2 = 43272;
  // Normal, high speed and 2 x 2 readout (the 3 x 3 readout's values are InitSensorMode's).
  s.Modes = {{{1350, 48, 45, 24}, {370, 48, 45, 24}, {490, 28, 25, 18}}};
  s.iMinShutter = s.iMinShutterHardwareBin = 1;
  s.bMonoAsGrey = true;
  s.StartUp.bFPGABinMode = true;
  s.StartUp.iCoolerSupply = 40;
  s.Worker.bBuffStatusLine = true;
  s.Worker.bLengthLine = true;
  s.Worker.bGetOneFrameLine = false;
  s.pszResolutionLog = "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d\n";
  s.pszBandwidthLog = "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d\n";
  s.pszOutputShareLog = "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n";
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d\n";
  return s;
}

// One mode table from its values, in the order of kModeRegisters.
constexpr std::array<uint16_t, 51> kModeRegisters = {
    0x001, 0x002, 0x02A, 0x069, 0x06C, 0x06D, 0x0D6, 0x0D8, 0x0DB, 0x0DD, 0x0DF, 0x0E2, 0x2D3,
    0x50F, 0x512, 0x513, 0x514, 0x515, 0x517, 0x51F, 0x553, 0x574, 0x575, 0x576, 0x577, 0x581,
    0x582, 0x583, 0x584, 0x585, 0x59A, 0x603, 0x605, 0x62A, 0x62C, 0x630, 0x632, 0x646, 0x64A,
    0x66D, 0x670, 0x673, 0x676, 0x67E, 0x68A, 0xA2F, 0xA30, 0xA31, 0xA32, 0xA36, 0xA37};

// Values are matched to kModeRegisters by position alone, so a new register needs a value at the
// same index in each table. A list that is too short would still compile, with zeros at its end.
constexpr std::array<Register_Entry, 51> mode_table(const std::array<uint8_t, 51>& values) {
  std::array<Register_Entry, 51> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = {kModeRegisters[i], values[i], true};
  return t;
}

// The three fast tables differ in 0x001 and 0x02A alone.
constexpr std::array<uint8_t, 51> fast_values(uint8_t readout, uint8_t reg_02a) {
  return {readout, 0x54, reg_02a, 0x00, 0x22, 0x01, 0x53, 0x53, 0x5A, 0x5A, 0x00, 0x88, 0x00,
          0x59,    0xBF, 0xBF,    0xBF, 0x00, 0x50, 0x5F, 0x7B, 0x0F, 0x0F, 0x0F, 0x0F, 0x04,
          0x24,    0x24, 0x24,    0x24, 0x04, 0x4B, 0x4B, 0x81, 0x52, 0x7F, 0x52, 0x7B, 0x7B,
          0x00,    0x00, 0x00,    0x00, 0x04, 0x88, 0x95, 0x00, 0x95, 0x00, 0x95, 0x00};
}

}  // namespace

// The order is fixed: the constructors at the end of the file take index 0 for the mono model and
// index 1 for the colour one.
const std::array<Model_Record, 2> kRuv2600Models = {
    ruv2600("CCameraS2600MM_Pro", 0x260E, "KTR RUV2600MM Pro", "RUV2600MM Pro", false),
    ruv2600("CCameraS2600MC_Pro", 0x260A, "KTR RUV2600MC Pro", "RUV2600MC Pro", true),
};

// InitSensorMode sends this again at each mode change. That puts 0x018, the low byte of the
// shutter, back to 1, so the exposure has to be written after it.
const std::array<Register_Entry, 52> kRuv2600StartupList = {{
    {0x1EE, 0x01}, {0x000, 0x04}, {kSleepRegister, 10}, {0x003, 0x10}, {0x018, 0x01}, {0x027, 0x06},
    {0x051, 0x08}, {0x0D3, 0x08}, {0x133, 0x8C}, {0x368, 0xE0}, {0x400, 0x0E}, {0x454, 0x22},
    {0x456, 0x22}, {0x559, 0x19}, {0x55A, 0x17}, {0x55C, 0x19}, {0x55D, 0x17}, {0x55F, 0x20},
    {0x560, 0x1E}, {0x562, 0x20}, {0x563, 0x1E}, {0x56B, 0x27}, {0x56C, 0x25}, {0x56E, 0x20},
    {0x56F, 0x1E}, {0x573, 0x00}, {0x590, 0x01}, {0x596, 0x19}, {0x597, 0x14}, {0x598, 0x20},
    {0x599, 0x1B}, {0x600, 0x1C}, {0x635, 0x19}, {0x636, 0x15}, {0x637, 0x20}, {0x638, 0x15},
    {0x63A, 0x19}, {0x63B, 0x15}, {0x63C, 0x20}, {0x63D, 0x15}, {0x63F, 0x19}, {0x640, 0x15},
    {0x641, 0x20}, {0x642, 0x15}, {0x66E, 0x11}, {0x671, 0x11}, {0x674, 0x11}, {0x677, 0x11},
    {0x7CC, 0x0A}, {0x113, 0x00}, {0x120, 0xBC}, {0x121, 0x01},
}};

// ProgramReadoutMode uses the readout mode's number as the index, so the first three tables must
// stay in the order normal, high speed, 2 x 2 bin. The fourth is the 3 x 3 bin.
const std::array<std::array<Register_Entry, 51>, 4> kRuv2600ModeTables = {
    mode_table({0x00, 0x80, 0x0A, 0x30, 0xE6, 0x00, 0x58, 0x58, 0x60, 0x60, 0x01, 0x22, 0x00,
                0x5A, 0x70, 0x70, 0x70, 0x01, 0x5A, 0x69, 0x85, 0x02, 0x02, 0x02, 0x02, 0x00,
                0x16, 0x16, 0x16, 0x16, 0x00, 0x50, 0x50, 0x8B, 0x34, 0x89, 0x34, 0x85, 0x85,
                0x11, 0x11, 0x11, 0x11, 0x00, 0x22, 0x8F, 0x01, 0x8F, 0x01, 0x8F, 0x01}),
    mode_table(fast_values(0x00, 0x0A)),
    mode_table(fast_values(0x05, 0x04)),
    mode_table(fast_values(0x07, 0x04)),
};

// Splits a gain in 0.1 dB steps into conversion gain, digital steps and an analog code. From 100
// up, high conversion gain stands for the first 100 units and the analog part starts again from 0.
// Above 460 each started 60 units add a digital step, so the analog part stays between 301 and
// 360: 461 gives one step and 301, 700 gives four steps and 360.
Ruv2600_Gain Ruv2600_Gain_Of(int gain) {
  Ruv2600_Gain g;
  int analog = gain;
  if (gain >= 100) {
    g.iHighConversion = 1;
    if (gain > 460) g.iDigitalSteps = (gain - 460 + 59) / 60;
    analog = gain - 100 - 60 * g.iDigitalSteps;
  }
  // The code rises towards 4095 as the analog gain grows: 0 gives 0, 50 gives 1792 and 360 gives
  // 4030. A negative gain would give a negative code.
  g.iAnalog = static_cast<int>(4095.0 - 4095.0 * std::pow(10.0, -analog / 200.0));
  return g;
}

}  // namespace Ktr

namespace {

// The 3 x 3 table is picked by this index, as InitSensorMode handles bin 3 without going through
// ProgramReadoutMode.
constexpr size_t kHardwareBin3Table = 3;

}  // namespace

CCameraS2600::CCameraS2600(const Ktr::Model_Record& record) : CCameraModelFrame<CCameraCool>(record) {
  this->iCoolerDACKind = 1;
  // A hot pixel of the binned readout: (column, row) offsets for even and odd positions.
  constexpr int8_t kOffsets[2][4] = {{-8, 0, -8, 0}, {0, -2, -3, -5}};
  // Each bin has a slot of 16 entries, so bin 2 starts at entry 32 and bin 3 at 48. Only the first
  // four entries of a slot are filled.
  for (int bin = 2; bin <= 3; ++bin) std::copy_n(kOffsets[bin - 2], 4, this->pBinOffsets.get() + bin * 16);
}

// The writes after the list leave the sensor in its unbinned state: 0x0A7 at 1 and 0x1D8 at 4 are
// the values that ProgramWindowStart and Cam_SetResolution use without sensor binning.
void CCameraS2600::StartSensor() {
  SleepMs(10);
  Ktr::Write_Sensor_List(*this, Ktr::kRuv2600StartupList);
  for (const auto& [reg, value] : {std::pair<uint16_t, uint16_t>{0x003, 0x10}, {0x007, 0x01}, {0x0A7, 0x01},
                                   {0x1D8, 0x04}, {0x048, 0x0F}, {0x051, 0x08}})
    this->WriteSensorReg8(reg, value);
}

bool CCameraS2600::InitSensorMode(bool hardware_bin, int bin, bool high_speed, int image_type) {
  this->iBin = bin;
  const bool wide = image_type == 3 || image_type == 4;
  DbgPrint("InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardware_bin ? 1 : 0, bin, wide ? 1 : 0);
  Ktr::Write_Sensor_List(*this, Ktr::kRuv2600StartupList);
  // Bin 1 has nothing to bin, so it takes the normal or high-speed path even with hardware bin on,
  // as does software binning.
  if (hardware_bin && bin != 1) {
    // Bin 4 shares the sensor's 2 x 2 readout, which leaves another factor of two to be binned
    // afterwards.
    if (bin == 2 || bin == 4) {
      this->ApplyModeTiming(Ktr::Readout_Mode::kHardwareBin);
      ProgramReadoutMode(Ktr::Readout_Mode::kHardwareBin, wide);
    } else if (bin == 3) {
      // The record holds timings for three modes only, so the 3 x 3 readout's are set here by
      // hand. ProgramWindowStart later uses both FPGA starts.
      this->iMinHMAX = 250;
      this->iFPGAVStart = 23;
      this->iFPGAHStart = 11;
      this->iBlankLines = 24;
      Ktr::Write_Sensor_List(*this, Ktr::kRuv2600ModeTables[kHardwareBin3Table]);
      this->SetFPGAPixelMode(0, wide);
    } else {
      DbgPrint("InitSensorMode", "Parameters Error, Camera will die!\n");
    }
    return true;
  }
  const Ktr::Readout_Mode mode = high_speed ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal;
  this->ApplyModeTiming(mode);
  ProgramReadoutMode(mode, wide);
  return true;
}

void CCameraS2600::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Write_Sensor_List(*this, Ktr::kRuv2600ModeTables[static_cast<size_t>(mode)]);
  // Pixel mode 1 belongs to the normal readout alone. SetOutput16Bits makes the same choice from
  // the flags, so the two must be changed together.
  this->SetFPGAPixelMode(mode == Ktr::Readout_Mode::kNormal ? 1 : 0, output_16bit);
}

void CCameraS2600::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  this->SetFPGAPixelMode(this->IsHardwareBinActive() || this->bHighSpeed ? 0 : 1, on);
  this->iLinkRate = this->LinkRate();
}

bool CCameraS2600::SetResolution(int width, int height, int bin, int image_type) {
  // With hardware bin the binned size itself must have even rows and columns in eights: width 3120
  // passes, 3124 is refused. The check comes before any state changes.
  if (bin >= 2 && bin <= 4 && this->bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  return CCameraModelFrame<CCameraCool>::SetResolution(width, height, bin, image_type);
}

bool CCameraS2600::SetHardwareBin(bool on) {
  const int bin = this->iBin;
  if (bin < 2 || bin > 4) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  // Turning the bin on needs the binned size on the grid. The next check is on the full readout
  // size and matters when turning it off: width 1004 at bin 2 reads 2008 columns, which is allowed
  // off but refused on.
  if (on && (h % 2 != 0 || w % 8 != 0)) return false;
  if ((h * bin) % 2 != 0 || (w * bin) % 8 != 0) return false;
  // Set before Reconfigure, because the code that programs the sensor, such as WriteExposure,
  // reads this flag.
  this->bHardwareBin = on;
  this->Reconfigure([this, on] { InitSensorMode(on, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

bool CCameraS2600::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % 16;
  // Rows step by 2, by 4 for the 2 x 2 readout and by 6 for the 3 x 3, so the start falls on a
  // whole pair of binned rows: at bin 3, row 100 becomes 96.
  const int step = !SensorBinning() ? 2 : this->iBin == 3 ? 6 : 4;
  y -= y % step;
  // Pulled back within the sensor, then onto the 16-column grid again: the column register
  // takes the start in sixteens, and the dark frame and hot-pixel list are placed by the
  // stored start, so the two must be the same column.
  x = std::min(x, this->iMaxWidth - this->iRoiWidth * this->iBin);
  // With a window 6240 columns wide the limit is 8, which the grid then takes down to 0.
  x = std::max(x - x % 16, 0);
  return CCameraModelFrame::SetStartPos(x, y);  // the clamp
}

void CCameraS2600::ProgramWindowStart() {
  DbgPrint("SetStartPos", "SetStartPos X:%d Y:%d\n", this->iStartX, this->iStartY);
  const bool binning = SensorBinning();
  const int v0 = binning && this->iBin == 3 ? 27 : 25;
  this->SetFPGAVStart(this->iFPGAVStart);
  if (binning) {
    // The FPGA cuts the columns out of the binned readout: at bin 4 the sensor has binned
    // 2 x 2, so the start is half the sensor's.
    const int divisor = this->iBin == 4 ? 2 : this->iBin;
    // At bin 3 a start of 96 gives 96 / 3 + 11 = 43. Without sensor binning the FPGA start stays
    // fixed and the sensor does the column cut.
    this->SetFPGAHStart(this->iStartX / divisor + this->iFPGAHStart);
    this->WriteSensorReg8(0x0A7, 0x00);
  } else {
    this->SetFPGAHStart(this->iFPGAHStart);
    this->WriteSensorReg8(0x0A7, 0x01);
  }
  const int y = this->iStartY + v0;
  this->WriteSensorReg8(0x007, 0x01);
  // The column goes out in sixteens over two bytes, 3248 as 203, so a start off the 16-column grid
  // would lose its remainder. The row goes out whole with v0 added: 1000 becomes 1025, sent as
  // 0x01 and 0x04.
  this->WriteSensorReg8(0x0A8, static_cast<uint16_t>((this->iStartX >> 4) & 0xFF));
  this->WriteSensorReg8(0x0A9, static_cast<uint16_t>((this->iStartX >> 12) & 0xFF));
  this->WriteSensorReg8(0x008, static_cast<uint16_t>(y & 0xFF));
  this->WriteSensorReg8(0x009, static_cast<uint16_t>((y >> 8) & 0xFF));
}

bool CCameraS2600::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int f = this->ReadoutFactor();
  const int rows = f * this->iRoiHeight, columns = f * this->iRoiWidth;
  const bool snap = this->bSnapMode;
  // In snap mode bit 0, which StopSensorStreaming also sets, is raised while the window changes
  // and cleared once the sensor's size is written.
  if (snap) SetSensorReg0Bit(0, true);
  this->WriteSensorReg8(0x007, 0x01);
  this->SetFPGAFrameSize(this->CalcFrameSize() / 4);
  const bool binning = SensorBinning();
  this->WriteSensorReg8(0x1D8, binning ? 0x00 : 0x04);
  // The sensor reads two extra rows when it bins and 24 extra columns in each mode, while the FPGA
  // gets the exact size: 2088 binned rows are 2090 for the sensor.
  Ktr::Write_Sensor_Bytes(*this, 0x00A, static_cast<uint32_t>(binning ? rows + 2 : rows), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x1DD, static_cast<uint32_t>(columns + 24), 2);
  if (snap) SetSensorReg0Bit(0, false);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(columns);
  return true;
}

// Keeps the sensor's frames short however long the exposure is: a frame time of 60000 us gives
// 65000.
int64_t CCameraS2600::TimedExposureUs(int64_t exposure_us) {
  // In long-exposure mode the sensor runs frames of the frame time and 5 ms while the FPGA's
  // trigger holds the exposure.
  return this->bLongExpMode ? int64_t{this->iFrameTimeUs} + 5000 : exposure_us;
}

bool CCameraS2600::SetExp(int64_t exposure_us, bool auto_exp) {
  const bool result = CCameraModelFrame<CCameraCool>::SetExp(exposure_us, auto_exp);
  // The frame's figure keeps 6 lines out; this sensor's shutter counts all but one.
  this->iExpReg += 5;
  return result;
}

// Outside the 2 x 2 bin 2000 lines are written as 1000, and 0 to 3 lines all become 1, so the
// register does not reach 0. Only 16 bits are sent. The 3 x 3 bin is also counted in pairs.
bool CCameraS2600::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The sensor counts the shutter in pairs of rows outside its 2 x 2 bin.
  const bool binned_2x2 = this->bHardwareBin && (this->iBin == 2 || this->iBin == 4);
  const uint32_t s = binned_2x2 ? shutter : shutter <= 1 ? 1 : shutter >> 1;
  this->WriteSensorReg8(0x018, static_cast<uint16_t>(s & 0xFF));
  return this->WriteSensorReg8(0x019, static_cast<uint16_t>((s >> 8) & 0xFF));
}

// Both analog registers get the same code, and the digital steps go in the upper half of 0x040:
// gain 700 writes 4030 twice, then 1, then 0x40. The result is true whatever the writes return.
bool CCameraS2600::WriteGain(int gain) {
  const Ktr::Ruv2600_Gain g = Ktr::Ruv2600_Gain_Of(gain);
  for (const uint16_t reg : {0x030, 0x032}) Ktr::Write_Sensor_Bytes(*this, reg, static_cast<uint32_t>(g.iAnalog), 2);
  this->WriteSensorReg8(0x02F, static_cast<uint16_t>(g.iHighConversion));
  this->WriteSensorReg8(0x040, static_cast<uint16_t>((g.iDigitalSteps << 4) & 0xFF));
  return true;
}

bool CCameraS2600::WriteOffset(int offset) {
  int level = offset * 10;
  // The hardware-binned level is 0.625 of the normal one, cut to a whole number: offset 240 gives
  // 1500 instead of 2400, and offset 1 gives 6 instead of 10.
  if (this->IsHardwareBinActive()) level = static_cast<int>((level * 10) * 0.0625);
  Ktr::Write_Sensor_Bytes(*this, 0x042, static_cast<uint32_t>(level), 2);
  return Ktr::Write_Sensor_Bytes(*this, 0x044, static_cast<uint32_t>(level), 2);
}

// Reads the register first so that the other bits survive, as bits 0 and 2 are switched
// separately: setting bit 0 turns 0x04 into 0x05.
void CCameraS2600::SetSensorReg0Bit(int bit, bool on) {
  uint8_t value = 0;
  this->ReadSensorReg8(0x000, &value);
  const auto mask = static_cast<uint8_t>(1u << bit);
  this->WriteSensorReg8(0x000, static_cast<uint16_t>(on ? value | mask : value & ~mask));
}

// The FPGA stays stopped until the sensor is running and has had its pauses. Writing 1 to 0x1EE
// undoes the 5 left there by StopSensorStreaming.
void CCameraS2600::StartSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x1EE, 0x01);
  SetSensorReg0Bit(2, true);
  SleepMs(10);
  SetSensorReg0Bit(0, false);
  SleepMs(15);
  this->RunFPGA();
}

void CCameraS2600::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x1EE, 0x05);
  SetSensorReg0Bit(0, true);
}

void CCameraS2600::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  SleepMs(15);
  // The FPGA must be in step with the sensor before it holds an exposure.
  uint8_t status = pass.byBufferStatus;
  // Bit 0x10 reports that the two are in step. After five restarts without it the worker is told
  // to end, and the return comes before the trigger is raised, so no exposure is left open.
  for (int restarts = 0; !(status & 0x10); ++restarts) {
    if (restarts == 5) {
      DbgPrint("WorkingFunc", "Long exposure EC sync failed.\n");
      pass.bEndWorker = true;
      return;
    }
    Ktr::Worker_Lock lock(camera_lock, running);
    this->StopFPGA();
    SleepMs(5);
    this->RunFPGA();
    SleepMs(20);
    this->ReadFPGAReg(35, &status);
    if (!(status & 0x10)) DbgPrint("WorkingFunc", "EC sync status:0x%x\n", static_cast<unsigned>(status));
  }
  const int64_t t = pass.lExposureUs;
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(true);
  }
  // Up to one second a single sleep is enough. It is 200 ms short because the two 100 ms pauses
  // below complete it: 500000 us sleeps 300 ms here. Exposures below 200 ms do not sleep here at
  // all.
  if (t <= 1000999) {
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - 200, 0)));
  } else {
    unsigned int start = GetTickCount();
    for (int n = 0;; ++n) {
      // About 0.6, 0.8 and 1 second into the exposure three settings are switched for the wait,
      // each under a short lock, so the camera lock is free during the sleeps.
      if (n == 6 || n == 8 || n == 10) {
        Ktr::Worker_Lock lock(camera_lock, running);
        if (n == 6) this->WriteSensorReg8(0x1EE, 0x05);
        if (n == 8) this->SetFPGAReg25Bit0(true);
        if (n == 10) this->SetFPGAReg11Bit4(true);
      }
      // A stop or a changed exposure time ends the wait within about 100 ms. The code below still
      // runs, so the trigger is lowered in that case too.
      if (!running.load() || this->lExpTimeUs.load() != t) break;
      const unsigned int now = GetTickCount();
      if (start > now) start = 0;
      SleepMs(100);
      if (int64_t{now - start} >= t / 1000) break;
    }
  }
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    // The settings are undone in stages with pauses between them, and the trigger goes down last.
    // This also runs when the wait ended before they were made, where it writes the same resting
    // values.
    this->SetFPGAReg25Bit0(false);
  }
  SleepMs(100);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->WriteSensorReg8(0x1EE, 0x01);
  }
  SleepMs(100);
  Ktr::Worker_Lock lock(camera_lock, running);
  this->SetFPGAReg11Bit4(false);
  this->SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}

CCameraS2600MM_Pro::CCameraS2600MM_Pro() : CCameraS2600(Ktr::kRuv2600Models[0]) {}

bool CCameraS2600MM_Pro::SetWB(int, int, bool) { return true; }  // nothing to balance

CCameraS2600MC_Pro::CCameraS2600MC_Pro() : CCameraS2600(Ktr::kRuv2600Models[1]) {}
