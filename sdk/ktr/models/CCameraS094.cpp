// The DIZ094EZ Aze model: its record, start-up list and readout table, and its programming of
// the sensor-side white balance and the 3 x 3 binned readout.

#include "sdk/ktr/models/CCameraS094.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Turns window, bandwidth, exposure and gain requests into register writes split between the
// sensor and the FPGA, starting from the model record built here. SetResolution stores the
// geometry and then runs the other setters in the order of their dependencies. Cam_SetResolution
// picks the shortest line (iMinHMAX), SetFPSPerc derives the line length in force (usHMAX) from
// it, CalcFrameTime turns that into iFrameTimeUs, and SetExp converts microseconds to lines with
// both. The binned readout, decided by the hardware bin flag and iBin together, changes constants
// in nearly every one of these steps, so both must be stored before the steps run.
constexpr Model_Record diz094() {
  Model_Record s = Usb3_Model_Record("CCameraS094MC_Pro", 0x094B, "VIR UDU094DE Diz", "DIZ094EZ-Aze", true, true);
  s.iMaxWidth = 7376;
  s.iMaxHeight = 4928;
  s.dPixelSizeUm = 4.88;
  s.iADCBitDepth = 14;
  s.fElecPerADU = 3.2f;
  s.aiGainOffsetRef = {10, 30, 240, 50};
  // In tenths of a dB: 240 analogue plus 360 digital. The digital part ends at 4 * 10^1.8 = 252,
  // which still fits the cap of 255 in WriteGain.
  s.Ranges.iGainMax = 600;
  s.Ranges.iGainDefault = 0;
  s.iGain = 0;
  s.Ranges.iWB_RDefault = 60;
  s.Ranges.iWB_BDefault = 99;
  s.iWB_R = 60;
  s.iWB_B = 99;
  s.Ranges.iOffsetMax = 100;
  s.Ranges.iOffsetDefault = 10;
  s.iOffset = 10;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 300;
  // The same value as kNormalLine, so line times are right for the normal readout before
  // SetFPSPerc first sets the length.
  s.usHMAX = 858;
  s.iTempSource = 1;
  s.bHasHardwareBin = true;
  s.bHasAntiDewHeater = true;
  s.bHasHighSpeed = false;
  s.bStoresHardwareBin = true;  // a loaded 3 x 3 readout is kept
  s.iLinkRateUSB3 = 333333;
  // Normal readout: the shortest line 858, the FPGA drops 3 rows (the binned readout's values
  // are Cam_SetResolution's).
  s.Modes = {{{858, 14, 3, 0}, {858, 14, 3, 0}, {240, 14, 0, 0}}};
  s.eBinRule = Bin_Rule::kHardware3;
  s.pLongExposure = &kSequenceP;
  s.bLogsDestructor = true;
  s.iAutoBandwidthStartUSB3 = 80;
  s.StartUp.byStartDoneCmd = 0;  // no end-of-start-up command
  s.StartUp.bUnityWB = false;    // the FPGA's first gain is the digital gain
  s.StartUp.iAutoBandwidthUSB3 = 80;
  s.StartUp.bEndsInStandby = false;  // standby only, the FPGA already stopped
  s.Worker.bSnapBudgetByExposure = true;
  s.Worker.bBackOff = false;
  return s;
}

}  // namespace

const Model_Record kDiz094Model = diz094();

const std::array<Register_Entry, 19> kDiz094StartupList = {{
    {0x201, 0xA2}, {0x20C, 0x00}, {0x211, 0x02}, {0x213, 0x42}, {0x214, 0x80}, {0x21A, 0x07}, {0x245, 0x07},
    {0x248, 0x6F}, {0x24C, 0x44}, {0x24D, 0x01}, {0x24E, 0x13}, {0x24F, 0x05}, {0x253, 0x30}, {0x254, 0x1C},
    {0x255, 0x26}, {0x256, 0x00}, {0x258, 0x30}, {0x26B, 0x04}, {0x2F8, 0x10},
}};

const std::array<Diz094_Readout_Row, 33> kDiz094ReadoutTable = {{
    {0x21E, 0x48, 0x02}, {0x249, 0x60, 0x34}, {0x24A, 0x55, 0x38}, {0x261, 0x00, 0x90}, {0x262, 0x00, 0x05},
    {0x264, 0xAE, 0x52}, {0x269, 0x08, 0x0A}, {0x26E, 0xE0, 0xC0}, {0x26F, 0xCB, 0x47}, {0x270, 0xB0, 0x1F},
    {0x271, 0x31, 0x20}, {0x272, 0x26, 0x0A}, {0x274, 0xF6, 0xA6}, {0x275, 0xFF, 0x56}, {0x276, 0x4C, 0x14},
    {0x27B, 0xC0, 0x00}, {0x27C, 0x01, 0x02}, {0x27F, 0x00, 0x01}, {0x281, 0x39, 0x24}, {0x283, 0x1E, 0x5F},
    {0x28F, 0x05, 0x15}, {0x29F, 0x40, 0x70}, {0x2A0, 0x40, 0x4A}, {0x2A5, 0x99, 0xB1}, {0x2A6, 0xA6, 0x69},
    {0x2A7, 0x58, 0x90}, {0x2A8, 0xC2, 0x79}, {0x2AB, 0x80, 0x44}, {0x2AC, 0xCA, 0x90}, {0x2AE, 0x26, 0x17},
    {0x2AF, 0x59, 0x3C}, {0x2B0, 0x80, 0x44}, {0x2B1, 0xCA, 0x90},
}};

// The code is 4095 * (1 - 10^(-dB/20)), so it approaches 4095 as the gain grows and stays within
// 12 bits. 0 gives 0 and 240 (24 dB) gives 3836. A negative input, such as a balance below 50 at
// gain 0, gives a negative code and is held at 0.
int Diz094_Gain_Code(float tenths_db) {
  const float code = 4095.0f - 4095.0f * std::pow(10.0f, -tenths_db / 200.0f);
  return std::max(Trunc32(code), 0);
}

}  // namespace Ktr

namespace {

constexpr int kClock = 20000;
constexpr int kNormalLine = 858, kBinnedLine = 240;
constexpr int kAnalogueMax = 240;  // tenths of a dB
// The longest frame SetExp asks for, in lines: the largest 24-bit value.
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
constexpr uint8_t kStandby = 0x01, kNormalMode = 0x04, kBinnedMode = 0x54;

// A white-balance value's offset in dB: 50 is none.
float Balance_dB(int value) {
  // Two slopes that meet at 50: above it the ratio is value / 50, below it value / 100 + 0.5, so
  // low values never fall under half. 60 gives 1.2 or about 1.6 dB, 99 gives 1.98 or about 5.9 dB,
  // and 25 gives 0.75 or about -2.5 dB.
  const float ratio = value > 50 ? static_cast<float>(value) / 50.0f : static_cast<float>(value) / 100.0f + 0.5f;
  return 20.0f * std::log10(ratio);
}

}  // namespace

CCameraS094MC_Pro::CCameraS094MC_Pro() : CCameraModelFrame<CCameraCool>(Ktr::kDiz094Model) {
  iLinkRate = Record.iLinkRateUSB2;  // until the output depth is set
  // Where a sensor pixel lands in a 3 x 3 binned frame, by pixel parity.
  constexpr int8_t kBin3Offsets[] = {0, 2, -3, -1};
  // The table holds 16 entries per bin factor, so bin 3 starts at entry 48; the first four of its
  // entries are set here.
  std::copy(std::begin(kBin3Offsets), std::end(kBin3Offsets), pBinOffsets.get() + 3 * 16);
}

bool CCameraS094MC_Pro::InitCamera() {
  if (!CCameraModelFrame<CCameraCool>::InitCamera()) return false;
  WriteSensorReg8(0x200, kStandby);
  return true;
}

void CCameraS094MC_Pro::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kDiz094StartupList);
}

// Nothing to write: Cam_SetResolution writes the readout registers whenever the window or bin is
// set.
bool CCameraS094MC_Pro::InitSensorMode(bool, int, bool, int) { return true; }

bool CCameraS094MC_Pro::SetHighSpeedMode(bool on) {
  bHighSpeed = on;
  return true;
}

// Microseconds per line: usHMAX counts clocks and iFclk is in kHz. At 20000 a normal line of 858
// takes 42.9 us and a binned line of 240 takes 12 us. Needs a non-zero iFclk.
float CCameraS094MC_Pro::LineUs() const { return static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk); }

// Megabytes per second, which is also bytes per microsecond, as CalcFrameTime uses it. 80 percent
// of a link rate of 333333 gives about 266.7.
float CCameraS094MC_Pro::LinkMBps() const {
  return static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
}

// Splits the gain at 24 dB. The balance offsets are added to the analogue part only, after it is
// capped, so red and blue may go beyond 240 while the digital gain stays common to all colours.
// Balance_dB returns whole dB, hence the factor 10 to reach tenths.
bool CCameraS094MC_Pro::WriteGain(int gain) {
  const float red_db = Balance_dB(iWB_R), blue_db = Balance_dB(iWB_B);
  const int analogue = std::min(gain, kAnalogueMax);
  const int green = Ktr::Diz094_Gain_Code(static_cast<float>(analogue));
  const int red = Ktr::Diz094_Gain_Code(static_cast<float>(analogue) + 10.0f * red_db);
  const int blue = Ktr::Diz094_Gain_Code(static_cast<float>(analogue) + 10.0f * blue_db);
  int digital = 4;
  // Digital steps are quarters of unity and truncate: gain 300 leaves 60 tenths, 4 * 10^0.3 =
  // 7.98, written as 7.
  if (gain > kAnalogueMax)
    digital = std::min(Ktr::Trunc32(4.0f * std::pow(10.0f, static_cast<float>(gain - kAnalogueMax) / 200.0f)), 255);
  SetFPGAWBGain(digital, 128, 128, 128);
  Ktr::Write_Sensor_Bytes(*this, 0x226, static_cast<uint32_t>(blue), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x222, static_cast<uint32_t>(red), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x228, static_cast<uint32_t>(green), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x224, static_cast<uint32_t>(green), 2);
  DbgPrint("SetGain", "Gain digital:%d R:%3.2f B:%3.2f G:%d R:%d B:%d\n", digital, static_cast<double>(red_db),
           static_cast<double>(blue_db), green, red, blue);
  return true;
}

// The clamped values must be stored before SetGain, because WriteGain reads them from iWB_R and
// iWB_B. The current gain is passed again unchanged.
bool CCameraS094MC_Pro::SetWB(int red, int blue, bool auto_wb) {
  bAutoWB = auto_wb;
  iWB_R = std::clamp(red, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  iWB_B = std::clamp(blue, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  return SetGain(iGain, bAutoGain);
}

bool CCameraS094MC_Pro::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS094MC_Pro::WriteOffset(int offset) {
  WriteSensorReg8(0x217, static_cast<uint16_t>((static_cast<uint32_t>(offset) >> 8) & 0xFF));
  return WriteSensorReg8(0x216, static_cast<uint16_t>(static_cast<uint32_t>(offset) & 0xFF));
}

bool CCameraS094MC_Pro::SetHardwareBin(bool on) {
  if (iBin != 3) {
    bHardwareBin = on;
    return true;
  }
  // The same limits SetResolution applies to a binned window. The test comes before the flag is
  // stored, so a refusal leaves the readout as it was.
  if (iRoiHeight % 2 != 0 || iRoiWidth % 8 != 0) return false;
  bHardwareBin = on;
  // The callback is empty because the flag stored above is the whole change.
  Reconfigure([] {});
  return true;
}

bool CCameraS094MC_Pro::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  if (bin == 3 && bHardwareBin && (height % 2 != 0 || width % 8 != 0)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Centres the window in sensor pixels, before grid alignment. 2456 x 1640 at bin 3 covers 7368
    // x 4920, so it starts at (4, 4). The size and bin must already be stored, since the start
    // grid and the FPGA offset depend on them.
    SetStartPos((iMaxWidth - bin * width) / 2, (iMaxHeight - bin * height) / 2);
    SetOutput16Bits(wide);
    // Sets iMinHMAX for the readout, which SetFPSPerc below needs; SetFPSPerc also refuses to run
    // until the clock has been set.
    Cam_SetResolution();
    InitCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    SetExp(lExpTimeUs, bAutoExp);
    SetGain(iGain, bAutoGain);
  });
  return true;
}

bool CCameraS094MC_Pro::SetStartPos(int start_x, int start_y) {
  int x = start_x, y = start_y;
  Ktr::Align_To_Start_Grid(iBin, x, y);
  Ktr::Store_Window_Start(*this, x, y);
  DbgPrint("SetStartPos", "SetStartPos: x:%d y:%d\n", x, y);
  // Both corrections follow the window's position, so they are adjusted only after the aligned
  // start is stored.
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

void CCameraS094MC_Pro::ProgramWindowStart() {
  // In the binned readout the FPGA receives columns already binned by three, so the start is
  // divided: x = 24 gives 10 there and 28 in the normal readout. The vertical start below stays in
  // unbinned sensor rows in both cases.
  SetFPGAHStart(Binned() ? iStartX / 3 + 2 : iStartX + 4);
  const bool streaming = IsCapturing();
  // The sensor has no register hold, so the two bytes of the vertical start take effect
  // separately; the FPGA is stopped around them while capturing.
  if (streaming) StopFPGA();
  Ktr::Write_Sensor_Bytes(*this, 0x208, static_cast<uint32_t>(iStartY + 24), 2);
  if (streaming) RunFPGA();
}

bool CCameraS094MC_Pro::Cam_SetResolution() {
  const int rows = Rows(), cols = Columns();
  DbgPrint("Cam_SetResolution", "SetResolution %d * %d!\n", cols, rows);
  const bool binned = Binned();
  iMinHMAX = binned ? kBinnedLine : kNormalLine;
  SetFPGAVStart(binned ? 0 : 3);
  // Every register of the table is written in either readout, so switching leaves no value of the
  // other one behind.
  for (const Ktr::Diz094_Readout_Row& row : Ktr::kDiz094ReadoutTable)
    WriteSensorReg8(row.usRegister, binned ? row.byBinned : row.byNormal);
  Ktr::Write_Sensor_Bytes(*this, 0x20A, static_cast<uint32_t>(rows + 2), 2);
  SetFPGAHeight(rows);
  SetFPGAWidth(cols);
  return true;
}

void CCameraS094MC_Pro::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  SetFPGAPixelMode(Binned() ? 0 : 1, on);
  iLinkRate = LinkRate();
}

void CCameraS094MC_Pro::CalcFrameTime() {
  const int rows = Rows();
  // Counts one line fewer than FrameLines. A full normal frame is 4941 lines of 42.9 us, or 211968
  // us. SetExp compares exposures with this value, so it must be recalculated after any change of
  // line length or window.
  iFrameTimeUs = Ktr::Trunc32(LineUs() * static_cast<float>((Binned() ? 2 * rows : rows) + 13));
  iXferTimeUs = bDDRBuffer ? Ktr::Trunc32(static_cast<float>(FrameBytes()) / LinkMBps()) : 0;
}

void CCameraS094MC_Pro::CalcMaxFPS() {
  // For exposures of 100 ms or more the last computed rate and data rate are left standing.
  if (lExpTimeUs.load() > 99999) return;
  const float bytes = static_cast<float>(FrameBytes());
  const float sensor_fps =
      static_cast<float>(iFclk) * 1000.0f / (static_cast<float>(FrameLines()) * static_cast<float>(usHMAX));
  if (bDDRBuffer) {
    const float rate = LinkMBps();
    // The slower of link and sensor decides. At full size, 80 percent and a link rate of 333333,
    // the sensor reaches about 4.7 fps; 16-bit frames of 72.7 MB limit the link to about 3.7 fps,
    // while 8-bit frames leave the sensor as the limit.
    fMaxFPS = std::min(rate * 1000000.0f / bytes, sensor_fps);
    fMaxDataRate = std::min(rate, bytes * sensor_fps / 1000000.0f);
  } else {
    fMaxFPS = sensor_fps;
    fMaxDataRate = bytes * sensor_fps / 1000000.0f;
  }
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", iFclk, static_cast<double>(fMaxDataRate),
           static_cast<double>(fMaxFPS), static_cast<int>(usHMAX));
}

bool CCameraS094MC_Pro::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (iFclk < kClock) return false;
  const int clamped = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  // Switching automatic bandwidth on starts at 80 whatever was passed; while it stays on, the
  // passed percentage is used.
  iBandwidthPerc = auto_bandwidth && !bAutoBandwidth ? 80 : clamped;
  bAutoBandwidth = auto_bandwidth;
  const float bytes = static_cast<float>(FrameBytes());
  const float lines = static_cast<float>(FrameLines());
  float share = 100.0f;  // without the buffer the link is not throttled
  if (bDDRBuffer) {
    // With the buffer the sensor runs at its shortest line and the FPGA limits the output instead.
    // The share is a percentage of 400 MB/s: 80 percent of 333333 gives about 66.7.
    usHMAX = static_cast<uint16_t>(iMinHMAX);
    share = static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) / 400000.0f;
  } else {
    const float link_fps = static_cast<float>(iLinkRate) * 1000.0f / bytes;
    // Without the buffer the line itself is stretched until a frame takes as long as the link
    // needs to carry it, but never below the readout's minimum. The percentage then lengthens it
    // further: 858 at 80 percent becomes 1072. The result is capped to fit 16 bits.
    const int64_t line = std::max<int64_t>(
        Ktr::Trunc64(static_cast<float>(iFclk) * (1000000.0f / link_fps / lines) / 1000.0f), iMinHMAX);
    usHMAX = static_cast<uint16_t>(std::min<int64_t>(line * 100 / iBandwidthPerc, 65535));
  }
  SetFPGAHMAX(usHMAX);
  SetFPGABandwidth(share);
  const float fps = static_cast<float>(iFclk) * 1000.0f / (lines * static_cast<float>(usHMAX));
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", iFclk, static_cast<double>(fps),
           static_cast<double>(bytes * fps / 1000000.0f), clamped, static_cast<int>(usHMAX));
  if (bDDRBuffer)
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", static_cast<double>(share * 4.0f),
             static_cast<double>(share * 4.0f * 1000000.0f / bytes), static_cast<double>(share));
  // The order matters: SetExp reads the new iFrameTimeUs and line time to work out its shutter
  // lines.
  CalcFrameTime();
  SetExp(lExpTimeUs, bAutoExp);
  CalcMaxFPS();
  return true;
}

bool CCameraS094MC_Pro::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = exposure;
  const bool wanted = exposure >= Record.lLongExpFromUs;
  // The mode bits are written only on a change of mode, so repeated calls within one mode leave
  // them alone.
  if (wanted && !bLongExpMode) {
    SetFPGAReg0Bit6(true);
    SetFPGAReg0Bit7(true);
    bLongExpMode = true;
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  } else if (!wanted && bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    // A USB 2 link keeps bit 6.
    SetFPGAReg0Bit6(!bUSB3Host);
    SetFPGAReg0Bit7(false);
    bLongExpMode = false;
  }
  const int frame_us = iFrameTimeUs;
  CalcMaxFPS();
  // In long-exposure mode the sensor runs frames of one frame time; the worker times the rest.
  const int64_t timed = bLongExpMode ? frame_us : exposure;
  const int64_t lines = Ktr::Trunc64(static_cast<float>(timed) / LineUs());
  const int64_t frame_lines = FrameLines();
  int64_t vmax = 0, shs = 5;
  if (!bLongExpMode && timed > frame_us) {
    vmax = lines;
  } else {
    vmax = frame_lines;
    shs = lines == 0 ? frame_lines - 5 : frame_lines - lines;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shs);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x mode:%d timeus:%d\n", static_cast<unsigned>(vmax), static_cast<unsigned>(shs),
           bLongExpMode ? 1 : 0, static_cast<int>(exposure));
  DbgPrint("SetExp", "1f:%ld xfer:%ld pkg:%d \n", static_cast<long>(iFrameTimeUs), static_cast<long>(iXferTimeUs),
           static_cast<int>(usHMAX));
  WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(std::max<int64_t>(shs, 0)));
  return true;
}

bool CCameraS094MC_Pro::WriteExposure(uint32_t vmax, uint32_t shutter) {
  SetFPGAVMAX(vmax);
  return Ktr::Write_Sensor_Bytes(*this, 0x206, shutter, 2);
}

// The operating mode is written first and given 10 ms before the FPGA starts taking frames. It is
// chosen on each start, so a changed hardware bin takes effect here; StopSensorStreaming undoes
// the steps in reverse.
void CCameraS094MC_Pro::StartSensorStreaming() {
  WriteSensorReg8(0x200, Binned() ? kBinnedMode : kNormalMode);
  SleepMs(10);
  RunFPGA();
}

void CCameraS094MC_Pro::StopSensorStreaming() {
  StopFPGA();
  WriteSensorReg8(0x200, kStandby);
}
