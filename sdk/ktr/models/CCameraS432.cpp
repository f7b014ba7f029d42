// The ZUD432AR models: their records and start-up list and the sensor programming both
// classes share.

#include "sdk/ktr/models/CCameraS432.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Supplies the records and start-up list of two camera models and programs the sensor they share.
// SetResolution stores the new geometry, places the window and then renews clock, bandwidth and
// exposure, in that order, since each exposure depends on the line and frame times in force.
// SetExp converts microseconds to lines and passes a frame length to the FPGA and a shutter start
// to the sensor. Window, gain and shutter are written under a register hold that lasts for the
// enclosing scope. Starts and sizes stay on a grid of 8.
constexpr Model_Record zud432(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, false);
  s.iMaxWidth = 1608;
  s.iMaxHeight = 1104;
  s.dPixelSizeUm = 9.0;
  s.iADCBitDepth = 12;
  s.iBayerPattern = 2;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 23.15f;
  s.aiGainOffsetRef = {10, 10, 380, 20};
  s.Ranges.iGainMax = 480;
  s.Ranges.iOffsetMax = 120;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 240;
  s.usHMAX = 173;
  s.bHasHighSpeed = false;
  s.iLinkRateUSB3 = 390000;
  // One readout: the shortest line 173, 88 lines beyond the rows, the FPGA drops 33 rows.
  s.Modes = {{{173, 88, 33, 0}, {173, 88, 33, 0}, {173, 88, 33, 0}}};
  s.eBinRule = Bin_Rule::kHardwareEvery;  // the hardware-bin flag is never kept
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.iAutoBandwidthStartUSB3 = 80;
  s.pszShortestLineLog = "pkg:%d \n";
  s.pLongExposure = &kSequenceI;
  return s;
}

constexpr std::array<Register_Entry, 195> zud432_startup() {
  std::array<Register_Entry, 195> list{};
  // Two-byte settings stand low byte first: 0x48, 0x06 is 0x0648, the full width of 1608, and
  // 0x50, 0x04 is 0x0450, the full height of 1104.
  constexpr Register_Entry kFirst[] = {
      {kSleepRegister, 20},
      {0x303C, 0x00},
      {0x30D8, 0x40},
      {0x30D9, 0x01},
      {0x30DC, 0x00},
      {0x30E2, 0x0C},
      {0x30E3, 0x0C},
      {0x3104, 0x03},
      // The full window and the black level.
      {0x3120, 0x00},
      {0x3121, 0x00},
      {0x3122, 0x00},
      {0x3123, 0x00},
      {0x3124, 0x48},
      {0x3125, 0x06},
      {0x3126, 0x50},
      {0x3127, 0x04},
      {0x35C0, 0xF0},
      {0x35C1, 0x00},
  };
  size_t n = 0;
  for (const Register_Entry& e : kFirst) list[n++] = e;
  while (n + 2 < list.size()) list[n++] = Unknown_Entry(0);
  list[n++] = {0x43F6, 0x00};
  list[n] = {0x43F8, 0xFB};
  return list;
}

}  // namespace

const std::array<Model_Record, 2> kZud432Models = {
    zud432("CCameraS432MM", 0x432A, "KTR ZUD432AR", "ZUD432AR", false),
    zud432("CCameraS432MM_Pro", 0x432E, "KTR ZUD432AR Pro", "ZUD432AR Pro", true),
};

const std::array<Register_Entry, 195> kZud432StartupList = zud432_startup();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3034;
// The largest 20-bit frame length, 1048575 lines; SetExp cuts longer ones to it.
constexpr int64_t kMaxFrameLength = 0xFFFFF;
constexpr int kGainSwitch = 140;

}  // namespace

// List values are 16 bits wide but the registers take 8, so only the low byte is sent.
template <typename Base>
void CCameraS432<Base>::StartSensor() {
  Ktr::Write_Register_List(Ktr::kZud432StartupList,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg8(reg, value & 0xFF); });
}

template <typename Base>
bool CCameraS432<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  if (height % 8 != 0) {
    DbgPrint("SetResolution", "Failed to set height: %d, the height must be multiple of 8\n", height);
    return false;
  }
  // Image types 3 and 4 use 16-bit output, which changes the readout size as well as the pixel
  // mode.
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiHeight = height;
    this->iRoiWidth = width;
    this->iOutputMode = image_type;
    this->iBin = bin;
    this->SetOutput16Bits(wide);
    // Centres the window and rounds down to the grid: a height of 600 at bin 1 leaves 504 free
    // rows, half is 252, and the start becomes 248.
    this->iStartY = (this->iMaxHeight - height * bin) / 2 / 8 * 8;
    this->iStartX = (this->iMaxWidth - width * bin) / 2 / 8 * 8;
    this->SetStartPos(this->iStartX, this->iStartY);
    Cam_SetResolution();
    this->InitCMOSClk();
    this->SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

// Changes the caller's values in place, always downwards for a start of 0 or more: 403 becomes
// 400.
template <typename Base>
void CCameraS432<Base>::AlignStart(int& x, int& y) {
  x -= x % 8;
  y -= y % 8;
}

// One hold covers both coordinates, so the four byte writes belong to one change of the window.
template <typename Base>
void CCameraS432<Base>::ProgramWindowStart() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3120, static_cast<uint32_t>(this->iStartX), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3122, static_cast<uint32_t>(this->iStartY), 2);
}

template <typename Base>
bool CCameraS432<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  // The stored size is that of the output; multiplying by the readout factor gives sensor pixels,
  // so 800 columns at factor 2 are 1600.
  const int f = this->ReadoutFactor();
  const int cols = f * this->iRoiWidth / 8 * 8, rows = f * this->iRoiHeight / 8 * 8;
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x3124, static_cast<uint32_t>(cols), 2);
    Ktr::Write_Sensor_Bytes(*this, 0x3126, static_cast<uint32_t>(rows), 2);
  }
  // The sensor has already cut the window, so the FPGA starts at column 0 and skips only the
  // leading rows in iFPGAVStart.
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(this->iFPGAVStart);
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(cols);
  return true;
}

template <typename Base>
bool CCameraS432<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // With 16-bit output the flag is just kept; the pixel mode is set from it when the output format
  // is next programmed.
  if (this->b16BitOutput) return true;
  // SetResolution sets the FPGA's pixel mode of the flag.
  this->Reconfigure([] {});
  return true;
}

template <typename Base>
bool CCameraS432<Base>::SetGain(int gain, bool auto_gain) {
  this->bAutoGain = auto_gain;
  this->iGain = std::clamp(gain, this->Record.Ranges.iGainMin, this->Record.Ranges.iGainMax);
  WriteGain(this->iGain);
  return true;
}

// Above 140 the high-gain bit is set and the code counts again from there: 140 is sent as low gain
// with code 140, 141 as high gain with code 1, and 480 as code 340. Both writes share one hold
// because either alone would give a wrong gain.
template <typename Base>
bool CCameraS432<Base>::WriteGain(int gain) {
  const bool high = gain > kGainSwitch;
  Ktr::Register_Hold hold(*this, kHold);
  this->WriteSensorReg8(0x3510, high ? 1 : 0);
  return Ktr::Write_Sensor_Bytes(*this, 0x3514, static_cast<uint32_t>(high ? gain - kGainSwitch : gain), 2);
}

template <typename Base>
bool CCameraS432<Base>::SetOffset(int offset) {
  this->iOffset = offset;
  return WriteOffset(offset);
}

// One offset step is ten sensor units, so 120 becomes 1200, which needs both bytes.
template <typename Base>
bool CCameraS432<Base>::WriteOffset(int offset) {
  return Ktr::Write_Sensor_Bytes(*this, 0x35C0, static_cast<uint32_t>(offset * 10) & 0xFFFF, 2);
}

template <typename Base>
bool CCameraS432<Base>::SetWB(int /*red*/, int /*blue*/, bool /*auto_wb*/) {
  return true;
}

template <typename Base>
bool CCameraS432<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  // The capture worker sets the FPGA's long-exposure bits on entry.
  const auto start = this->BeginExposure(exposure_us, auto_exp, false);
  const int64_t frame = start.frame_us;
  const float t = start.line_us;
  // Must follow BeginExposure, because the Pro's version looks at the long-exposure mode.
  const int64_t e = this->TimedExposureUs(start.exposure_us);
  // The sensor's shutter starts 4.997 us after the line.
  const int64_t lines = std::max<int64_t>(Ktr::Trunc64((static_cast<float>(e) - 4.997f) / t), 0);
  int64_t vmax = 0, shs = 12;
  if (e > frame) {
    vmax = lines + 12;
  } else {
    // The sensor's frame counts 500 lines more than its frame time.
    const int64_t total = int64_t{this->ReadoutFactor()} * this->iRoiHeight + 588;
    // The shutter starts so many lines before the frame's end: 1104 rows at factor 1 make 1692
    // lines, and 1000 lines of exposure start at 692. Zero lines are treated as one, keeping the
    // start inside the frame.
    shs = lines == 0 ? total - 1 : total - lines;
    vmax = total;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x pkg:%d \n", static_cast<unsigned>(vmax), static_cast<unsigned>(shs),
           static_cast<int>(this->usHMAX));
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<double>(t), static_cast<int>(frame),
           this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<int64_t>(start.exposure_us, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

// The frame length belongs to the FPGA and the three-byte shutter start to the sensor; the hold is
// taken before either is written.
template <typename Base>
bool CCameraS432<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  this->SetFPGAVMAX(vmax);
  return Ktr::Write_Sensor_Bytes(*this, 0x3240, shutter, 3);
}

// The member bodies are in this source file, so each base class needs its instantiation here for
// other files to link.
template class CCameraS432<CCameraBase>;
template class CCameraS432<CCameraCool>;

CCameraS432MM::CCameraS432MM() : CCameraS432<CCameraBase>(Ktr::kZud432Models[0]) {}

CCameraS432MM_Pro::CCameraS432MM_Pro() : CCameraS432<CCameraCool>(Ktr::kZud432Models[1]) {}

// In long-exposure mode SetExp times a fixed 10 ms more than the frame time, whatever exposure was
// requested; otherwise the exposure passes through unchanged.
int64_t CCameraS432MM_Pro::TimedExposureUs(int64_t exposure_us) {
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}
