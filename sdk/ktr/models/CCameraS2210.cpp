// The DAD2210AD model: its record and start-up list and its sensor programming.

#include "sdk/ktr/models/CCameraS2210.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

// Programs the DAD2210AD's sensor and FPGA around one fixed 37,125 kHz clock, with binning left to
// software. SetFPSPerc chooses the line length usHMAX, from which LineUs gives the line time that
// CalcFrameTime and SetExp build on; a change of bandwidth or window must therefore reach them in
// that order. With the DDR buffer the sensor runs at its shortest line and the link's limit shows
// up as transfer time; without it the line itself is stretched to suit the link. SetExp also moves
// the camera in and out of long-exposure mode, where the sensor and the FPGA get different frame
// lengths.
constexpr Model_Record dad2210() {
  Model_Record s = Usb3_Model_Record("CCameraS2210MC", 0x2210, "ROZ ARA2210VU", "DAD2210AD", false, true);
  s.iMaxWidth = 1920;
  s.iMaxHeight = 1080;
  s.dPixelSizeUm = 3.8;
  s.iADCBitDepth = 12;
  s.iBayerPattern = KTC_BAYER_GR;
  s.fElecPerADU = 4.96f;
  s.aiGainOffsetRef = {10, 21, 300, 50};
  s.Ranges.iGainMax = kDad2210GainMax;
  s.Ranges.iGainDefault = 0;
  s.iGain = 0;
  s.iAutoMaxGain = kDad2210GainMax;
  s.Ranges.iOffsetMax = 100;
  s.Ranges.iOffsetDefault = 10;
  s.iOffset = 10;
  s.iBandwidthUSB3 = 100;
  s.iCMOSClk = 37125;
  s.iMinCMOSClk = 37125;
  s.usHMAX = 202;
  s.iLinkRateUSB3 = 390906;
  // The shortest line (202 clocks) and the 26 lines a frame has beyond its rows.
  s.Modes = {{{202, 26, 0, 0}, {202, 26, 0, 0}, {202, 26, 0, 0}}};
  s.iTempSource = 4;
  // The sensor's temperature bytes have no known scale: no temperature control.
  s.bHasTemperature = false;
  s.bHasHighSpeed = false;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.lLongExpFromUs = 500000;
  s.pLongExposure = &kSequenceM;
  s.lMaxFPSUpToUs = INT64_MAX;
  s.bMaxFPSLogsFrameTime = true;
  s.pszMaxFPSLog = "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n";
  s.StartUp.bUnityWB = false;
  s.StartUp.bEndsInStandby = false;
  s.Worker.eStart = Worker_Rules::Start::kResetAtStream;
  s.Worker.uStartSettleMs = 20;
  s.Worker.bReloadStatusLine = false;
  s.Worker.bSnapBudgetByExposure = true;
  return s;
}

constexpr std::array<Register_Entry, 239> dad2210_startup() {
  std::array<Register_Entry, 239> list{};
  // Sensor reset and standby.
  constexpr Register_Entry kFirst[] = {{0x0103, 0x01}, {0x0100, 0x00}};
  // Window 1920 x 1080 from (8, 8), line and frame length, black level, exposure, gain and the
  // long-exposure group as the sensor starts.
  constexpr Register_Entry kRewritten[] = {
      {0x3208, 0x07}, {0x3209, 0x80}, {0x320A, 0x04}, {0x320B, 0x38}, {0x320C, 0x04}, {0x320D, 0x1A}, {0x320E, 0x05},
      {0x320F, 0x10}, {0x3211, 0x08}, {0x3213, 0x08}, {0x3222, 0x02}, {0x3223, 0xE8}, {0x3224, 0x82}, {0x3230, 0x00},
      {0x3231, 0x02}, {0x3907, 0x01}, {0x3908, 0x11}, {0x3E01, 0x50}, {0x3E02, 0xA0}, {0x3E08, 0x03}, {0x3E09, 0x40},
  };
  // Streaming on, then five analogue settings once more.
  constexpr Register_Entry kLast[] = {{0x0100, 0x01}, {0x363E, 0x22}, {0x3301, 0x20},
                                      {0x3622, 0xF7}, {0x363A, 0x80}, {0x3633, 0x43}};
  // The index runs on through all four groups, so their order here is the order in which the
  // sensor is programmed.
  size_t n = 0;
  for (const Register_Entry& e : kFirst) list[n++] = e;
  for (const Register_Entry& e : kRewritten) list[n++] = e;
  // The fixed analogue and timing rows.
  while (n + std::size(kLast) < list.size()) list[n++] = Unknown_Entry(0);
  for (const Register_Entry& e : kLast) list[n++] = e;
  return list;
}

}  // namespace

const Model_Record kDad2210Model = dad2210();
const std::array<Register_Entry, 239> kDad2210StartupList = dad2210_startup();

}  // namespace Ktr

namespace {

constexpr int kClock = 37125;
constexpr int kFrameLines = 26;      // lines beyond the rows of the shortest frame
// For 1,080 rows the frame time counts 1,105 lines while SetExp programs 1,106.
constexpr int kFrameTimeLines = 25;  // the same as the frame time counts them
constexpr int64_t kMaxFPGAFrame = 0xFFFFFF;
// At the shortest line, 5.44 us, this length is reached after about 356.6 ms, before the
// half-second limit for long exposures.
constexpr int64_t kMaxSensorFrame = 0xFFFF;

}  // namespace

CCameraS2210MC::CCameraS2210MC() : CCameraGridWindow<CCameraBase>(Ktr::kDad2210Model) {}

// Microseconds per line: 202 clocks at 37,125 kHz give 5.44. It follows usHMAX, so results
// computed before a change of line length are stale.
float CCameraS2210MC::LineUs() const { return static_cast<float>(usHMAX) * 1000.0f / static_cast<float>(iFclk); }

void CCameraS2210MC::StartSensor() {
  SleepMs(10);
  Ktr::Write_Register_List(Ktr::kDad2210StartupList,
                           [this](uint16_t reg, uint16_t value) { return WriteSensor(reg, value); });
  // The start-up list ends with the sensor streaming; this puts it back in standby until
  // StartSensorStreaming.
  WriteSensor(0x0100, 0x00);
  WriteSensor(0x3228, 0x11);
  WriteSensor(0x5002, 0x06);
  WriteSensor(0x5000, 0x06);
}

bool CCameraS2210MC::InitSensorMode(bool, int bin, bool, int) {
  iBin = bin;
  return true;
}

// Reports success without storing anything, since the model has no such mode; SetHardwareBin does
// the same.
bool CCameraS2210MC::SetHighSpeedMode(bool) { return true; }

bool CCameraS2210MC::SetHardwareBin(bool) { return true; }

void CCameraS2210MC::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  SetFPGAPixelMode(1, on);
  // Refreshed here because SetFPSPerc uses the stored rate when there is no DDR buffer.
  iLinkRate = LinkRate();
}

bool CCameraS2210MC::SetStartPos(int start_x, int start_y) {
  AlignToGrid(start_x, start_y);
  StoreStart(start_x, start_y);
  // The dark frame and the hot-pixel table are adjusted after the aligned start is stored and
  // before the sensor is moved.
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

void CCameraS2210MC::ProgramWindowStart() {
  SetFPGAHStart(8);
  SetFPGAVStart(8);
  WriteSensor(0x3211, static_cast<uint32_t>(iStartX));
  WriteSensor(0x3210, static_cast<uint32_t>(iStartX) >> 8);
  // Sensor rows are addressed 8 further on than iStartY: a start of 300 writes 308, 0x01 to 0x3212
  // and 0x34 to 0x3213.
  const auto row = static_cast<uint32_t>(iStartY + 8);
  WriteSensor(0x3213, row);
  WriteSensor(0x3212, row >> 8);
}

bool CCameraS2210MC::Cam_SetResolution() {
  const int r = Rows(), c = Columns();
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", iStartX, iStartY, r, c);
  // The low-byte registers are handed the full value, so this relies on WriteSensor keeping its
  // low eight bits. 1,080 rows is 0x0438: 0x38 here, 0x04 next.
  WriteSensor(0x320B, static_cast<uint32_t>(r));
  WriteSensor(0x320A, static_cast<uint32_t>(r) >> 8);
  WriteSensor(0x3209, static_cast<uint32_t>(c));
  WriteSensor(0x3208, static_cast<uint32_t>(c) >> 8);
  // The FPGA must expect the same size as the sensor sends; there is no bin factor between them.
  SetFPGAWidth(c);
  SetFPGAHeight(r);
  return true;
}

// Dividing before multiplying makes the gain move in whole steps: 20 to 29 all write 64, and below
// 10 it writes 0.
bool CCameraS2210MC::WriteGain(int gain) {
  // Each step of 10 moves the coarse code by 32; the fine code stays 0.
  WriteSensor(0x3E08, static_cast<uint32_t>(gain / 10 * 32));
  return WriteSensor(0x3E09, 0x00);
}

bool CCameraS2210MC::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS2210MC::WriteOffset(int offset) {
  WriteSensor(0x3908, static_cast<uint32_t>(offset));
  return WriteSensor(0x3907, static_cast<uint32_t>(offset) >> 8);
}

void CCameraS2210MC::CalcFrameTime() {
  const int r = Rows(), c = Columns(), b = b16BitOutput ? 2 : 1;
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(r + kFrameTimeLines) * LineUs());
  if (!bDDRBuffer) {
    iXferTimeUs = 0;
    // No separate transfer time without the buffer, because SetFPSPerc has already slowed the
    // lines to the link.
    return;
  }
  // Bytes per microsecond. A link rate of 390,906 at 100 percent gives 390.9, so an 8-bit 1920 x
  // 1080 frame takes 5,304 us.
  const float rate = static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
  iXferTimeUs = Ktr::Trunc32(static_cast<float>(int64_t{c} * r * b) / rate);
}

bool CCameraS2210MC::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (iFclk < kClock) return false;
  int p = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  // The default replaces the given percentage only when automatic mode is being switched on; while
  // it stays on, the caller's clamped value is used.
  if (auto_bandwidth && !bAutoBandwidth) p = bUSB3Host ? 100 : 80;
  iBandwidthPerc = p;
  bAutoBandwidth = auto_bandwidth;

  const int r = Rows(), c = Columns(), b = b16BitOutput ? 2 : 1;
  const float bytes = static_cast<float>(int64_t{b} * r * c);
  const float lines = static_cast<float>(r + kFrameLines);
  int value = iMinHMAX;
  int64_t reg = 0;  // the link's share as the FPGA would count it, for the log
  if (bDDRBuffer) {
    usHMAX = static_cast<uint16_t>(iMinHMAX);
    // A link rate of 390,906 at 100 percent is a share of 97.7, giving 261 - 256 = 5. The sensor's
    // line does not depend on it.
    reg = Ktr::Trunc64(25600.0f / (static_cast<float>(p) * static_cast<float>(LinkRate()) / 400000.0f)) - 256;
    if (reg >= 65536) reg = 0xFFFE;
  } else {
    const float rate = static_cast<float>(iLinkRate) * 1000.0f / bytes;
    // Clocks per line at which a frame just fits the link, never below iMinHMAX. A 16-bit 1920 x
    // 1080 frame at a rate of 390,906 needs 356; at 80 percent bandwidth the line becomes 445.
    const int64_t shortest =
        std::max<int64_t>(Ktr::Trunc64(static_cast<float>(iFclk) * (1000000.0f / rate / lines) / 1000.0f), iMinHMAX);
    const int64_t line = shortest * 100 / p;
    // usHMAX has 16 bits, so a longer line is capped instead of wrapping round.
    value = static_cast<int>(std::min<int64_t>(line, 65535));
    usHMAX = static_cast<uint16_t>(value);
  }
  SetFPGAHMAX(usHMAX);
  const float fps = static_cast<float>(iFclk) * 1000.0f / (lines * static_cast<float>(usHMAX));
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f  value:%d pkg:%d \n", iFclk, static_cast<double>(fps), p, value);
  if (bDDRBuffer) {
    const float share = 25600.0f / static_cast<float>(reg + 256);
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f, usbBandWidthREG:%d \n",
             static_cast<double>(4.0f * share), static_cast<double>(4.0f * share * 1000000.0f / bytes),
             static_cast<double>(share), static_cast<int>(reg));
  }
  // Must come before SetExp, which compares the exposure with iFrameTimeUs.
  CalcFrameTime();
  SetExp(lExpTimeUs, bAutoExp);
  CalcMaxFPS();
  return true;
}

void CCameraS2210MC::SwitchLongExposure(bool wanted) {
  // Registers are written only on a change of mode, so SetExp can call this every time. Leaving
  // clears bits 7 and 6 in the reverse of the order in which they were set.
  if (wanted && !bLongExpMode) {
    SetFPGAReg0Bit6(true);
    SetFPGAReg0Bit7(true);
    bLongExpMode = true;
    WriteSensor(0x3231, 0x02);
    WriteSensor(0x3230, 0x00);
    WriteSensor(0x3222, 0x02);
    WriteSensor(0x3224, 0x82);
    WriteSensor(0x3223, 0xE8);
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  } else if (!wanted && bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    SetFPGAReg0Bit7(false);
    SetFPGAReg0Bit6(false);
    WriteSensor(0x3231, 0x04);
    WriteSensor(0x3230, 0x00);
    WriteSensor(0x3222, 0x00);
    WriteSensor(0x3224, 0x92);
    WriteSensor(0x3223, 0xC0);
    bLongExpMode = false;
  }
}

bool CCameraS2210MC::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = exposure;
  const float line_us = LineUs();
  // With 202-clock lines, 400,000 us is 73,514 lines, so it already counts as long although it is
  // below the half second.
  const int64_t lines = Ktr::Trunc64(static_cast<float>(exposure) / line_us);
  // From half a second on, or where the frame would outgrow the sensor's 16-bit length.
  SwitchLongExposure(exposure >= Record.lLongExpFromUs || lines > kMaxSensorFrame);
  const int frame_us = iFrameTimeUs;
  CalcMaxFPS();

  const int64_t r = Rows();
  int64_t vmax = 0, shutter = 0;
  // Both branches keep the shutter at least 4 lines short of the frame. For 1,080 rows and
  // 202-clock lines, 3,000 us gives frame 1,106 and shutter 551; 10,000 us exceeds the 6,012 us
  // frame and gives 1,837 and 1,833.
  if (exposure > frame_us) {
    vmax = lines;
    shutter = lines - 4;
  } else {
    vmax = r + kFrameLines;
    shutter = std::min(lines, r + 22);
  }
  vmax = std::min(vmax, kMaxFPGAFrame);
  iExpReg = static_cast<int>(vmax - 4);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shutter), static_cast<double>(line_us), frame_us, bLongExpMode ? 1 : 0,
           static_cast<int>(exposure));
  // Written before the long-exposure adjustment, so the FPGA keeps the full length: 600,000 us
  // gives it 110,272 lines while the sensor gets 65,535.
  SetFPGAVMAX(static_cast<unsigned>(vmax));
  if (bLongExpMode) {
    // The worker times the exposure; the sensor's frame stays within its 16 bits.
    vmax = std::min(vmax + 16, kMaxSensorFrame);
    shutter = vmax + 10;
  }
  WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shutter));
  return true;
}

bool CCameraS2210MC::WriteExposure(uint32_t vmax, uint32_t shutter) {
  WriteSensor(0x320F, vmax);
  WriteSensor(0x320E, vmax >> 8);
  // The exposure field counts sixteenths of a line.
  const uint32_t field = shutter * 16;
  WriteSensor(0x3E02, field);
  WriteSensor(0x3E01, field >> 8);
  return WriteSensor(0x3E00, field >> 16);
}

float CCameraS2210MC::GetSensorTempInside() {
  uint8_t low = 0, high = 0;
  ReadSensorReg8(0x4C11, &low);
  ReadSensorReg8(0x4C10, &high);
  DbgPrint("GetSensorTempInside", "tL:0x%x tH:0X%x\n", static_cast<unsigned>(low), static_cast<unsigned>(high));
  // The two bytes are only logged; the constant 0 is not a reading, and the record reports no
  // temperature.
  return 0.0f;
}

void CCameraS2210MC::StartSensorStreaming() {
  // The sensor streams before the FPGA runs; stopping goes the other way, so the FPGA has stopped
  // before the sensor enters standby.
  WriteSensor(0x0100, 0x01);
  DbgPrint("StartSensorStreaming", "FPGA Run!\n");
  RunFPGA();
}

void CCameraS2210MC::StopSensorStreaming() {
  StopFPGA();
  DbgPrint("StopSensorStreaming", "FPGA Stop!\n");
  WriteSensor(0x0100, 0x00);
}
