// The KTC183 models: their records, the sensor's start-up list, readout modes, window and gain
// tables, and the sensor programming, exposure and long exposure the four classes share.

#include "sdk/ktr/models/CCameraS183.h"

#include <algorithm>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

// Drives one sensor and its FPGA for the cameras in the record table. InitSensorMode picks a mode
// row, and CalcParaVal turns start, size and bin into the window values that ProgramWindowStart,
// Cam_SetResolution, CalcFrameTime and SetExp share, so it must run before they use a new window.
// SetExp splits the exposure into a frame length for the FPGA and a shutter for the sensor. Long
// exposures go through LongExposure, and the mode is left either in SetExp or, during a capture,
// in AfterLongExposureTransfer.
const std::array<Ktc183_Mode_Row, 4> kKtc183ModeRows = {{
    {{0x22, 0x19, 0x11, 0x70, 0x50}, 115, 36, 2},
    {{0x33, 0x2E, 0x18, 0x30, 0x50}, 80, 72, 1},
    {{0x00, 0x00, 0x01, 0x20, 0x50}, 220, 55, 4},
    {{0x00, 0x00, 0x03, 0x30, 0x50}, 250, 55, 0},
}};

namespace {

// Starts from the common sensor record and then overrides it, so these assignments win over what
// Ktc183_Sensor_Record fills in.
constexpr Model_Record ktc183(const char* class_name, int product_id, const char* name, const char* key, bool ddr,
                              bool colour) {
  Model_Record s = Ktc183_Sensor_Record(class_name, product_id, name, key, ddr, colour);
  s.eBinRule = Bin_Rule::kHardware2And3;
  s.iLinkRateUSB2 = 43272;
  // The normal readout's timing until InitSensorMode picks a mode.
  s.Modes[static_cast<size_t>(Readout_Mode::kNormal)] = {250, 55, 0, 0};  // kKtc183ModeRows[kKtc183Normal]
  // Without the buffer the switch changes nothing: no timing formula may take its DDR branch.
  s.eDDRSwitch = ddr ? Ddr_Switch::kFPGA : Ddr_Switch::kNone;
  s.bMonoAsGrey = true;
  return s;
}

}  // namespace

// The constructors at the end of the file index this table by position. The two rows with the DDR
// flag belong to the classes built on CCameraCool.
const std::array<Model_Record, 4> kKtc183Models = {
    ktc183("CCameraS183MM", 0x183A, "KTR KTC183MM", "KTC183MM", false, false),
    ktc183("CCameraS183MC", 0x183B, "KTR KTC183MC", "KTC183MC", false, true),
    ktc183("CCameraS183GT", 0x183C, "KTR KTC183GT", "KTC183GT", true, false),
    ktc183("CCameraS183MM_Pro", 0x183E, "KTR KTC183MM Pro", "KTC183MM-Pro", true, false),
};

// The order and the pauses count: 0x000 is written, given time, cleared and given time again, both
// at the start and near the end. The list leaves 0x000 at 0, and InitCamera afterwards sets it to
// 1 for standby.
const std::array<Register_Entry, 54> kKtc183StartupList = {{
    {0x000, 0x02}, {kSleepRegister, 2},  {0x000, 0x00}, {kSleepRegister, 10}, {0x001, 0x03}, {0x008, 0x00},
    {0x009, 0x00}, {0x00A, 0x00},        {0x00B, 0x07}, {0x00C, 0x00},        {0x00F, 0x00}, {0x010, 0x00},
    {0x011, 0x00}, {0x014, 0x00},        {0x015, 0x00}, {0x01A, 0x00},        {0x02C, 0x00}, {0x045, 0x32},
    {0x058, 0x37}, {0x05A, 0x2B},        {0x06F, 0x00}, {0x070, 0x00},        {0x071, 0x00}, {0x072, 0x00},
    {0x312, 0x11}, {0x355, 0x00},        {0x381, 0x00}, {0x52E, 0x02},        {0x530, 0x0B}, {0x531, 0x0B},
    {0x532, 0x0B}, {0x533, 0x0B},        {0x534, 0x0B}, {0x535, 0x0B},        {0x53F, 0x1D}, {0x541, 0x1D},
    {0x545, 0x00}, {0x549, 0x02},        {0x54B, 0x00}, {0x555, 0x02},        {0x563, 0x05}, {0x5A4, 0x00},
    {0x5A5, 0x07}, {0x5AA, 0x00},        {0x5D1, 0x16}, {0x5D2, 0x15},        {0x5D3, 0x14}, {0x65C, 0x01},
    {0x65E, 0x01}, {kSleepRegister, 2},  {0x000, 0x00}, {kSleepRegister, 10}, {0x001, 0x11}, {0x002, 0x01},
}};

// Works out the FPGA window and the frame length for one start, size and bin. The 55, 36 and 72
// lines added to the rows are the blank lines of kKtc183ModeRows, so a change there belongs here
// too.
Ktc183_Window Ktc183_Window_Of(int start_x, int width, int height, int bin, bool hardware_bin) {
  const auto x = static_cast<unsigned>(std::max(start_x, 0));
  Ktc183_Window w;
  w.bValid = true;
  // Without sensor binning the FPGA passes full-resolution data, so the window is bin times the
  // image. A height of 3,672 at bin 1 gives 3,727 frame lines.
  if (!hardware_bin || bin == 1) {
    w.usFPGAHStart = static_cast<uint16_t>(x + 120);
    w.usFPGAVStart = 28;
    w.iFPGAWidth = bin * width;
    w.iFPGAHeight = bin * height;
    w.iFrameLines = bin * height + 55;
  } else if (bin == 2 || bin == 4) {
    // At bin 4 the sensor bins 2 x 2 and GetImage the rest.
    const int f = bin / 2;
    // The start shrinks with the bin, margin included: x = 240 gives 360 unbinned, 180 here and
    // 120 at bin 3. A height of 918 at bin 4 gives 1,836 FPGA rows and 3,708 frame lines.
    w.usFPGAHStart = static_cast<uint16_t>(x / 2 + 60);
    w.usFPGAVStart = 8;
    w.iFPGAWidth = f * width;
    w.iFPGAHeight = f * height;
    w.iFrameLines = bin * height + 36;
  } else if (bin == 3) {
    w.usFPGAHStart = static_cast<uint16_t>(x / 3 + 40);
    w.usFPGAVStart = 8;
    w.iFPGAWidth = width;
    w.iFPGAHeight = height;
    w.iFrameLines = 3 * height + 72;
  } else {
    w.bValid = false;
  }
  return w;
}

// Splits a gain in tenths of a dB into an analog register value and digital steps of 6 dB. Gain
// 300 becomes one step and 24.0 dB analog, 2048 - 2048 x 10^-1.2, cut to 1918. Out-of-range gains
// are clamped to 0 or 450.
Ktc183_Gain Ktc183_Gain_Of(int gain) {
  Ktc183_Gain g;
  gain = std::clamp(gain, 0, 450);
  // Rounds up, so that the analog part stays at 270 or less: 330 takes one step and leaves 270,
  // while 331 takes two and leaves 211.
  if (gain > 270) g.iDigitalSteps = (gain - 270 + 59) / 60;
  const int analog = gain - 60 * g.iDigitalSteps;
  g.iAnalog = static_cast<int>(2048.0 - 2048.0 * std::pow(10.0, -(analog / 10.0) / 20.0));
  return g;
}

}  // namespace Ktr

namespace {

constexpr int kSensorRows = 3672;
constexpr uint32_t kMaxFrameLength = 0xFFFFFF;
constexpr int64_t kDDRLongExposureUs = 1000000;

}  // namespace

template <typename Base>
CCameraS183<Base>::CCameraS183(const Ktr::Model_Record& record) : CCameraModelFrame<Base>(record) {
  // A hot pixel of the binned readout: (column, row) offsets for even and odd positions.
  constexpr int8_t kOffsets[3][4] = {{0, -2, -1, -3}, {0, 8, -3, 5}, {0, -2, -1, -3}};
  // Each bin has 16 places and the row goes into the first four, from 32, 48 and 64 on. Bins 2 and
  // 4 share the same offsets, as the sensor reads both out 2 x 2.
  for (int bin = 2; bin <= 4; ++bin) std::copy_n(kOffsets[bin - 2], 4, this->pBinOffsets.get() + bin * 16);
}

// SetExp and the worker must agree on when an exposure is long. For the DDR models the limit is
// fixed at 1 s; for the others it is the value InitCamera chose from the link.
template <typename Base>
int64_t CCameraS183<Base>::LongExposureThresholdUs() const {
  return DDRMember() ? kDDRLongExposureUs : lLongExpThresholdUs;
}

// ---- Start-up.

template <typename Base>
bool CCameraS183<Base>::InitCamera() {
  // The uncooled members wait longer for a long exposure on a USB 2 link, this camera's own.
  if (this->IsOpened() && !DDRMember()) lLongExpThresholdUs = this->bUSB3Host ? 1000000 : 2500000;
  // The threshold is already in place here, so an exposure programmed during the shared start-up
  // is judged by it.
  if (!CCameraModelFrame<Base>::InitCamera()) return false;
  return this->WriteSensorReg8(0x000, 0x01);  // standby until the stream starts
}

template <typename Base>
void CCameraS183<Base>::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kKtc183StartupList);
}

template <typename Base>
void CCameraS183<Base>::StartCooler() {
  this->SendVendorCmd(0xAF);
  CCameraModelFrame<Base>::StartCooler();
}

// ---- Readout modes and window.

template <typename Base>
bool CCameraS183<Base>::InitSensorMode(bool hardware_bin, int bin, bool /*high_speed*/, int image_type) {
  // The high-speed choice follows bHighSpeed, as the frame's callers set it first.
  this->iBin = bin;
  // These two image types rule out the high-speed readout, which delivers only 10 bits.
  const bool wide = image_type == 3 || image_type == 4;
  if (hardware_bin && bin != 1) {
    if (bin == 2 || bin == 4) ProgramModeRow(Ktr::kKtc183Bin2x2);
    if (bin == 3) ProgramModeRow(Ktr::kKtc183Bin3x3);
    return true;  // a factor without a mode writes nothing
  }
  ProgramModeRow(this->bHighSpeed && !wide ? Ktr::kKtc183HighSpeed : Ktr::kKtc183Normal);
  return true;
}

// Maps the general modes to rows. The 3 x 3 row cannot be reached from here; InitSensorMode
// chooses it from the bin factor.
template <typename Base>
void CCameraS183<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool /*output_16bit*/) {
  ProgramModeRow(mode == Ktr::Readout_Mode::kHardwareBin ? Ktr::kKtc183Bin2x2
                 : mode == Ktr::Readout_Mode::kHighSpeed ? Ktr::kKtc183HighSpeed
                                                         : Ktr::kKtc183Normal);
}

// Writes the row's five bytes to registers 0x03 to 0x07 and keeps its shortest line and blank
// lines. The current line length is left alone, so the timing has to be worked out again after a
// mode change.
template <typename Base>
void CCameraS183<Base>::ProgramModeRow(int index) {
  const Ktr::Ktc183_Mode_Row& row = Ktr::kKtc183ModeRows[static_cast<size_t>(index)];
  for (size_t i = 0; i < row.abyRegs.size(); ++i) this->WriteSensorReg8(static_cast<uint16_t>(0x03 + i), row.abyRegs[i]);
  this->iMinHMAX = row.iMinHMAX;
  this->iBlankLines = row.iBlankLines;
  this->SetFPGALVDSChannel(row.iChannelMode);
}

template <typename Base>
void CCameraS183<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  // The high-speed readout sends 10 bits, which the FPGA widens.
  if (SensorBinning() || !this->bHighSpeed || on)
    this->SetFPGAPixelMode(1, on);
  else
    this->SetFPGAPixelMode(0, false);
  this->iLinkRate = this->LinkRate();
}

template <typename Base>
bool CCameraS183<Base>::SetResolution(int width, int height, int bin, int image_type) {
  // Refused before anything changes. The test is on the binned size: at bin 2 a width of 1,000
  // passes and 1,004 does not, being no multiple of 8.
  if (bin >= 2 && bin <= 4 && this->bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  return CCameraModelFrame<Base>::SetResolution(width, height, bin, image_type);
}

// Negative starts become 0 and the rest is rounded down, so (103, 33) becomes (100, 32). The asked
// position is stored before the base call so that the log can show it beside the one in force.
template <typename Base>
bool CCameraS183<Base>::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % 4;
  y -= y % 2;
  iAskedX = x;
  iAskedY = y;
  // Clamped into the sensor there: the edge is on the same grid, as every window is.
  return CCameraModelFrame<Base>::SetStartPos(x, y);
}

// With a bin factor the window rules do not know, the previous values stay in force.
template <typename Base>
void CCameraS183<Base>::CalcParaVal() {
  const Ktr::Ktc183_Window w =
      Ktr::Ktc183_Window_Of(this->iStartX, this->iRoiWidth, this->iRoiHeight, this->iBin, this->bHardwareBin);
  if (!w.bValid) {
    DbgPrint("CalcParaVal", "Wrong bin mode!\n");
    return;
  }
  usFPGAHStart = w.usFPGAHStart;
  usFPGAVStart = w.usFPGAVStart;
  iFPGAWidth = w.iFPGAWidth;
  iFPGAHeight = w.iFPGAHeight;
  iFrameLines = w.iFrameLines;
}

// The order matters: the window values come first, as SetExp takes the frame length from them. The
// column start goes to the FPGA only, the row start to the sensor only.
template <typename Base>
void CCameraS183<Base>::ProgramWindowStart() {
  CalcParaVal();
  DbgPrint("SetStartPos", "startX:%d, Y:%d, settingStartX:%d, Y%d.\n", iAskedX, iAskedY, this->iStartX,
           this->iStartY);
  SetExp(this->lExpTimeUs.load(), this->bAutoExp);
  this->SetFPGAHStart(usFPGAHStart);
  this->SetFPGAVStart(usFPGAVStart);
  // The row goes out as two separate bytes. With the FPGA stopped, no frame is taken between them;
  // the saved flag makes sure that only a running capture is restarted.
  const bool capturing = this->IsCapturing();
  if (capturing) this->StopFPGA();
  const int row = std::min(this->iStartY, kSensorRows);
  this->WriteSensorReg8(0x06F, static_cast<uint16_t>(row & 0xFF));
  this->WriteSensorReg8(0x070, static_cast<uint16_t>((row >> 8) & 0xFF));
  if (capturing) this->RunFPGA();
}

// Uses the window values stored by CalcParaVal, so they must already match the current size and
// bin.
template <typename Base>
bool CCameraS183<Base>::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  // The rows the sensor skips at the top, in its own rows.
  int skip = (kSensorRows - iFPGAHeight) / 2;
  // Half of the unused sensor rows. A height of 500 at bin 2 covers 1,000 rows and skips (3,672 -
  // 1,000) / 2 = 1,336.
  if (SensorBinning() && this->iBin != 4) skip = (kSensorRows - this->iBin * iFPGAHeight) / 2;
  // At bin 4 the FPGA height is already twice the image height. A height of 250 gives 500 FPGA
  // rows and 1,836 - 500 = 1,336, the same skip as any other window of 1,000 sensor rows.
  if (SensorBinning() && this->iBin == 4) skip = kSensorRows / 2 - iFPGAHeight;
  skip = std::clamp(skip, 0, kSensorRows / 2);
  this->WriteSensorReg8(0x071, static_cast<uint16_t>(skip & 0xFF));
  this->WriteSensorReg8(0x072, static_cast<uint16_t>((skip >> 8) & 0xFF));
  this->SetFPGAHeight(iFPGAHeight);
  this->SetFPGAWidth(iFPGAWidth);
  return true;
}

template <typename Base>
bool CCameraS183<Base>::SetHardwareBin(bool on) {
  const int bin = this->iBin;
  // At these factors the flag has no mode to change, so it is only stored.
  if (bin < 2 || bin > 4) {
    this->bHardwareBin = on;
    return true;
  }
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  if (on && (h % 2 != 0 || w % 8 != 0)) return false;
  // With binning switched off the full-resolution window has to fit the grid instead. At bin 2 a
  // width of 1,004 becomes 2,008 and passes, 1,002 becomes 2,004 and is refused. Both tests come
  // before the flag is touched, so a refusal leaves the mode as it was.
  if ((h * bin) % 2 != 0 || (w * bin) % 8 != 0) return false;
  this->bHardwareBin = on;
  this->Reconfigure([this, on] { InitSensorMode(on, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraS183<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  // The flag is only kept here; InitSensorMode reads it the next time it picks an unbinned mode.
  if (SensorBinning() || this->b16BitOutput) return true;
  return CCameraModelFrame<Base>::SetHighSpeedMode(on);
}

// ---- Timing.

template <typename Base>
void CCameraS183<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  // With a line of 5 us, 3,727 frame lines give 3,726 x 5 = 18,630 us. SetExp compares exposures
  // with this number, so it has to be current when the window, clock or line length changes.
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(iFrameLines - 1) * line_us);
}

template <typename Base>
void CCameraS183<Base>::CalcMaxFPS() {
  // Beyond this exposure the last rate stays as it was.
  if (this->lExpTimeUs.load() > this->Record.lMaxFPSUpToUs) return;
  const float B = static_cast<float>(this->CalcFrameSize());
  float fps = 0, data = 0;
  // Without the buffer the frame time alone sets the rate. With it the sensor and the link run at
  // their own pace and the slower one decides.
  if (!this->bDDRBuffer) {
    if (this->iFrameTimeUs <= 0) return;
    fps = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
    data = B * fps / 1000000.0f;
  } else {
    // In megabytes per second: 100 percent of a link rate of 385,000 gives 385.
    const float usb =
        static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
    // The sensor's own pace: the whole frame of iFrameLines lines.
    const float sensor = static_cast<float>(this->iFclk) * 1000.0f /
                         (static_cast<float>(iFrameLines) * static_cast<float>(this->usHMAX));
    fps = std::min(usb * 1000000.0f / B, sensor);
    data = std::min(usb, B * sensor / 1000000.0f);
  }
  this->fMaxFPS = fps;
  this->fMaxDataRate = data;
  DbgPrint("CalcMaxFPS", this->Record.pszMaxFPSLog, this->iFclk, static_cast<double>(data), static_cast<double>(fps),
           static_cast<int>(this->usHMAX));
}

// ---- Exposure.

template <typename Base>
bool CCameraS183<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  const bool capturing = this->IsCapturing();
  // In the trigger modes the exposure is fixed while a capture runs, and the call changes nothing.
  if (capturing && this->iCameraMode != 0) return false;
  this->bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  if (LongExposureWanted(exposure)) {
    if (!this->bLongExpMode) {
      this->SetFPGAReg0Bit6(true);
      this->SetFPGAReg0Bit7(true);
      this->bLongExpMode = true;
      DbgPrint("SetExp", "-----Enter long exp mode\n");
    }
  } else if (!capturing && this->bLongExpMode) {
    // While a capture runs the worker leaves the mode after its next frame.
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    this->SetFPGAReg0Bit7(false);
    this->SetFPGAReg0Bit6(false);
    this->bLongExpMode = false;
  }

  // Sensor clocks the shutter loses to the readout of the mode.
  int d = 209;
  // The loss is counted in clocks, not lines: 209 in the normal readout, 157 for 2 x 2 binning and
  // high speed, 135 for 3 x 3.
  if (SensorBinning() || (this->bHighSpeed && !this->b16BitOutput)) d = this->iBin == 3 ? 135 : 157;
  const float clock = static_cast<float>(this->iFclk);
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / clock;
  const int frame_us = this->iFrameTimeUs;
  CalcMaxFPS();
  // The FPGA timer gets ten lines more than the exposure: 100,000 us with a 5 us line becomes
  // 100,050 us.
  if (DDRMember())
    this->SetFPGAExpTime(static_cast<uint32_t>(
        std::clamp<int64_t>(Ktr::Trunc64(line_us * 10.0f + static_cast<float>(exposure)), 0, UINT32_MAX)));

  // From here on e is what the sensor is asked for, while exposure stays the time requested. They
  // part when the FPGA does the timing, and e is then one frame.
  int64_t e = exposure;
  const int mode = this->iCameraMode;
  if (mode == 0) {
    this->SetFPGAReg40Bit1(!this->bLongExpMode);
    // The cooled members' sensor keeps its frame: the FPGA times the long exposure.
    if (this->bLongExpMode && DDRMember()) e = frame_us;
  } else if (mode >= 1 && mode <= 3) {
    this->SetFPGAReg0Bit7(true);
    // In the trigger modes the sensor's frame is not stretched; a longer exposure holds it at one
    // frame and clears the bit.
    const bool beyond = exposure > frame_us;
    this->SetFPGAReg40Bit1(!beyond);
    if (beyond) e = frame_us;
  } else {
    DbgPrint("SetExp", "Do not have this mode!");
  }

  int64_t vmax = 0, shr = 0;
  if (e > frame_us) {
    // The frame is stretched to the exposure.
    vmax = Ktr::Trunc64(static_cast<float>(e) / line_us) + 8;
    shr = 8;
  } else {
    vmax = iFrameLines;
    // With 250 clocks a line at 50,000 kHz, 10,000 us is 500,000 clocks; less 209 and divided by
    // 250 that is 1,999 lines. A frame of 3,727 lines then gets a shutter of 1,728.
    const int64_t lines =
        Ktr::Trunc64((static_cast<float>(e) / (1000.0f / clock) - static_cast<float>(d)) / static_cast<float>(this->usHMAX));
    shr = vmax - lines;
    // The shutter is kept at 8 or more, which a full-frame exposure runs into: 18,630 us in the
    // same example would give 2. At the other end it stops four lines short of the frame length,
    // so a very short exposure still gets four lines.
    if (shr >= 0 && shr <= 7) shr = 8;
    if (shr > vmax - 4 || shr < 0) shr = vmax - 4;
    shr = std::clamp<int64_t>(shr, 0, 0xFFFF);
  }
  // Limits the frame length to 24 bits, 16,777,215 lines.
  vmax = std::clamp<int64_t>(vmax, 0, kMaxFrameLength);
  this->iExpReg = static_cast<int>(vmax - shr - 2);
  DbgPrint("SetExp", "VMAX:0x%x SHR:0X%x SVR:0X%x SPL:0X%x\n", static_cast<unsigned>(vmax), static_cast<unsigned>(shr),
           0u, 0u);
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d time:%d(us) \n", static_cast<double>(line_us), frame_us,
           this->bLongExpMode ? 1 : 0, static_cast<int>(std::min<int64_t>(exposure, INT32_MAX)));
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shr));
}

template <typename Base>
bool CCameraS183<Base>::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The frame length is the FPGA's; the sensor takes the shutter, SVR and SPL stay 0.
  this->WriteSensorReg8(0x00B, static_cast<uint16_t>(shutter & 0xFF));
  // The shutter is split low byte first: 1,728 is 0x6C0, so 0xC0 goes to 0x00B and 0x06 here.
  // SetExp has already limited it to 16 bits.
  this->WriteSensorReg8(0x00C, static_cast<uint16_t>((shutter >> 8) & 0xFF));
  bool result = false;
  for (const uint16_t reg : {0x00D, 0x00E, 0x00F, 0x010}) result = this->WriteSensorReg8(reg, 0);
  return result;
}

// ---- Gain, offset, white balance.

template <typename Base>
bool CCameraS183<Base>::WriteGain(int gain) {
  // Gain 300 gives 1918, or 0x77E: 0x7E and 0x07 go out as the analog bytes, then 1 as the digital
  // step.
  const Ktr::Ktc183_Gain g = Ktr::Ktc183_Gain_Of(gain);
  this->WriteSensorReg8(0x009, static_cast<uint16_t>(g.iAnalog & 0xFF));
  this->WriteSensorReg8(0x00A, static_cast<uint16_t>((g.iAnalog >> 8) & 0xFF));
  this->WriteSensorReg8(0x011, static_cast<uint16_t>(g.iDigitalSteps));
  return true;
}

template <typename Base>
bool CCameraS183<Base>::WriteOffset(int offset) {
  // One register: the high byte is written first and overwritten by the low one.
  this->WriteSensorReg8(0x045, static_cast<uint16_t>((offset >> 8) & 0xFF));
  return this->WriteSensorReg8(0x045, static_cast<uint16_t>(offset & 0xFF));
}

template <typename Base>
bool CCameraS183<Base>::SetWB(int red, int blue, bool auto_wb) {
  if (!this->bIsColor) return true;  // nothing to balance
  return CCameraModelFrame<Base>::SetWB(red, blue, auto_wb);
}

// ---- Stream and long exposure.

template <typename Base>
void CCameraS183<Base>::StartSensorStreaming() {
  // Leaves standby and waits before the next register is written; the FPGA starts last, when the
  // sensor is already running.
  this->WriteSensorReg8(0x000, 0x00);
  SleepMs(20);
  this->WriteSensorReg8(0x001, 0x11);
  this->RunFPGA();
}

// The reverse of the start: the FPGA stops taking data before the sensor goes into standby.
template <typename Base>
void CCameraS183<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x000, 0x01);  // standby
}

template <typename Base>
void CCameraS183<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t t = pass.lExposureUs;
  this->LogLongExposureBegin(t);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    // Three things are switched on in turn, the trigger, 0x000 and the FPGA's register 25 bit, and
    // switched off below in the opposite order. The lock is released for each pause, so other
    // threads can reach the camera meanwhile.
    this->SetFPGATrigger(true);
    this->WriteSensorReg8(0x000, 0x10);
  }
  SleepMs(50);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGAReg25Bit0(true);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", 1000L);
  const bool hold_bit = this->bDDRBuffer || this->bUSB3Host;
  if (t > 1000999) {
    unsigned int start = GetTickCount();
    for (int passes = 0;;) {
      // A stopped capture or a changed exposure ends the wait early, but the switching-off below
      // still runs.
      if (!running.load() || this->lExpTimeUs.load() != t) break;
      const unsigned int now = GetTickCount();
      // The tick count wraps to 0; counting from 0 again keeps the difference usable.
      if (start > now) start = 0;
      SleepMs(10);
      if (int64_t{now - start} >= t / 1000) break;
      // Eighty sleeps of 10 ms, so the bit goes on once, some 0.8 s into the wait.
      if (++passes == 80 && hold_bit) {
        Ktr::Worker_Lock lock(camera_lock, running);
        this->SetFPGAReg11Bit4(true);
      }
    }
  } else {
    // An exposure lowered since the pass began never makes the sleep negative.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - 400, 0)));
  }
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGAReg25Bit0(false);
  }
  SleepMs(150);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->WriteSensorReg8(0x000, 0x00);
  }
  SleepMs(200);
  Ktr::Worker_Lock lock(camera_lock, running);
  // Cleared even if the wait ended before the bit was set.
  if (hold_bit) this->SetFPGAReg11Bit4(false);
  this->SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}

// Completes what SetExp puts off during a capture: once a shorter exposure is asked for, the mode
// ends after the transfer. Flag and exposure are read under the lock, so an exposure raised again
// in the meantime keeps the mode.
template <typename Base>
void CCameraS183<Base>::AfterLongExposureTransfer(const std::atomic<bool>& running) {
  Ktr::Worker_Lock lock(this->csCamera, running);
  if (!this->bLongExpMode || LongExposureWanted(this->lExpTimeUs.load())) return;
  DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
  this->SetFPGAReg0Bit7(false);
  this->SetFPGAReg0Bit6(false);
  this->bLongExpMode = false;
}

// The template's members are defined in this file, so each base class in use needs its
// instantiation here.
template class CCameraS183<CCameraBase>;
template class CCameraS183<CCameraCool>;

CCameraS183MM::CCameraS183MM() : CCameraS183<CCameraBase>(Ktr::kKtc183Models[0]) {}
CCameraS183MC::CCameraS183MC() : CCameraS183<CCameraBase>(Ktr::kKtc183Models[1]) {}
// Only this class sets the cooler DAC kind; the body runs after the base constructors, so its
// value is the one that stays.
CCameraS183GT::CCameraS183GT() : CCameraS183<CCameraCool>(Ktr::kKtc183Models[2]) { this->iCoolerDACKind = 1; }
CCameraS183MM_Pro::CCameraS183MM_Pro() : CCameraS183<CCameraCool>(Ktr::kKtc183Models[3]) {}
