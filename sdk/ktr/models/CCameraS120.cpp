// The RUR120 Mini and S models: their records, the sensor's start-up list, and the sensor
// programming and capture worker of cameras without an FPGA on the common model frame.

#include "sdk/ktr/models/CCameraS120.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

// Fills one model record; the four models below vary only in the arguments. The start values
// further down (gain 50, exposure 14000 us, gamma 50, offset 0) repeat the defaults set in Ranges,
// so a changed default has to be changed in both places.
Model_Record Rur120_Record(const char* class_name, int product_id, const char* name, const char* key, bool usb3,
                           bool colour) {
  Model_Record s;
  s.pszClassName = class_name;
  s.iProductId = product_id;
  s.pszModelName = name;
  s.pszShortName = key;
  s.iMaxWidth = 1280;
  s.iMaxHeight = 960;
  s.dPixelSizeUm = 3.75;
  s.iADCBitDepth = 12;
  s.iBayerPattern = KTC_BAYER_GR;
  s.abyFurtherBins = {2};
  s.bIsColor = colour;
  s.bUSB3Camera = usb3;
  s.bHasST4 = true;
  s.fElecPerADU = 3.52f;
  s.Ranges.iGainMin = 0;
  s.Ranges.iGainMax = 100;
  s.Ranges.iGainDefault = 50;
  s.Ranges.iExpMin = 64;
  // 2000 s, still below INT32_MAX, so SetExp can pass a clamped time on as an int without
  // overflow.
  s.Ranges.iExpMax = 2000000000;
  s.Ranges.iExpDefault = 14000;
  s.Ranges.iGammaMin = 1;
  s.Ranges.iGammaMax = 100;
  s.Ranges.iGammaDefault = 50;
  s.Ranges.iOffsetMin = 0;
  s.Ranges.iOffsetMax = 20;
  s.Ranges.iOffsetDefault = 0;
  s.Ranges.iBandwidthMin = 40;
  s.Ranges.iBandwidthMax = 100;
  s.iGain = 50;
  s.lExposureUs = 14000;
  s.iGamma = 50;
  s.iOffset = 0;
  // The same share that SetFPSPerc and InitCamera pick for automatic bandwidth on a host without
  // USB 3.
  s.iBandwidthPerc = 86;
  s.bAutoBandwidth = true;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 50;
  s.aiGainOffsetRef = {2, 5, 48, 9};
  s.iCMOSClk = 100;  // MHz; replaced by the first clock change
  s.usHMAX = 1650;
  s.iTempSource = 4;
  s.iHeaterLevels = 1;
  s.bHasGain = s.bHasExposure = s.bHasOffset = s.bHasBandwidth = s.bBandwidthAuto = true;
  s.bHasOverCLK = s.bHasTemperature = s.bHasHighSpeed = true;
  s.bSupportRAW8 = s.bSupportRAW16 = true;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bPacked12 = true;
  // A mono record keeps Model_Record's own white-balance values; SetWB returns before it uses them
  // on those models.
  if (colour) {
    s.Ranges.iWBMin = 1;
    s.Ranges.iWBMax = 100;
    s.Ranges.iWB_RDefault = 52;
    s.Ranges.iWB_BDefault = 95;
    s.iWB_R = 52;
    s.iWB_B = 95;
    s.bHasWB = s.bSupportRGB24 = s.bSupportY8 = true;
  }
  return s;
}

// The records are built by an ordinary function call when the program starts, so static
// initialisers in other source files cannot count on them being filled.
const Model_Record kRur120MMMiniModel =
    Rur120_Record("CCameraS120MM_Mini", 0x120C, "KTR RUR120MM Mini", "RUR120MM-Mini", false, false);
const Model_Record kRur120MMSModel =
    Rur120_Record("CCameraS120MM_S", 0x120D, "KTR RUR120MM-S", "RUR120MM-S", true, false);
const Model_Record kRur120MCMiniModel =
    Rur120_Record("CCameraS120MC_Mini", 0x120F, "KTR RUR120MC Mini", "RUR120MC-Mini", false, true);
const Model_Record kRur120MCSModel =
    Rur120_Record("CCameraS120MC_S", 0x120E, "KTR RUR120MC-S", "RUR120MC-S", true, true);

namespace {

constexpr size_t kKnownSequencerHead = 1;  // the first word
constexpr size_t kKnownSequencerTail = 2;  // the last two words
// The 79 words sent to the data port are 1 known word, 76 unknown ones and 2 known ones.
constexpr size_t kSequencerWords = kRur120SequencerRows - 1;

// Builds the list in the order it is sent. StartSensor cuts it by position, so a row added before
// or inside the sequencer program also needs kRur120SequencerFirst or kRur120SequencerRows
// changed.
constexpr std::array<Register_Entry, 115> Rur120_Startup_List() {
  std::array<Register_Entry, 115> t{};
  size_t i = 0;
  const auto add = [&](uint16_t reg, uint16_t value) { t[i++] = Register_Entry{reg, value, true}; };
  add(0x301A, 0x0001);  // reset
  add(kSleepRegister, 100);
  // The sequencer program, through the data port that moves on by itself. Only its first
  // word and its last two are known.
  add(0x3088, 0x8000);
  add(0x3086, 0x0225);
  for (size_t k = 0; k < kSequencerWords - kKnownSequencerHead - kKnownSequencerTail; ++k)
    t[i++] = Unknown_Entry(0x3086);
  add(0x3086, 0x2C2C);
  add(0x3086, 0x2C2C);
  add(0x309E, 0x0000);
  // The value of kStreamOff: the analog settings that follow are written with the stream stopped.
  add(0x301A, 0x10D8);
  add(0x3082, 0x0029);
  add(0x301E, 0x0000);
  add(0x3EDA, 0x0F03);
  add(0x3EDE, 0xC005);
  add(0x3ED8, 0x09EF);
  add(0x3EE2, 0xA46B);
  add(0x3EE0, 0x047D);
  add(0x3EDC, 0x0070);
  add(0x3044, 0x0404);
  add(0x3EE6, 0x8303);
  add(0x3EE4, 0xD308);
  add(0x3ED6, 0x00BD);
  add(0x3EE6, 0x8303);
  add(0x30E4, 0x6372);
  add(0x30E2, 0x7253);
  add(0x30E0, 0x5470);
  add(0x30E6, 0xC4CC);
  add(0x30E8, 0x8050);
  add(0x30B0, 0x5300);
  add(0x30D4, 0xE007);
  add(0x30BA, 0x0008);
  // A short stream settles the sensor.
  add(0x301A, 0x10DC);
  add(kSleepRegister, 250);
  add(0x301A, 0x10D8);
  // The exposure register, so the sensor starts with 10 rows until SetFPSPerc or SetExp writes the
  // real exposure.
  add(0x3012, 10);
  add(0x30B0, 0x5300);
  add(kSleepRegister, 100);
  add(0x3064, 0x1802);
  add(0x31E0, 0x0003);
  add(0x30B4, 0x0011);
  add(0x3100, 0x0000);
  // 2 rows before the program, 80 of the program and 33 after it make 115. A list that comes out
  // shorter ends here instead of leaving blank rows at its end.
  if (i != t.size()) throw "the start-up list has the wrong length";
  return t;
}

}  // namespace

const std::array<Register_Entry, 115> kRur120StartupList = Rur120_Startup_List();

// Each band covers 16 gain steps, except the last, which runs from 48 to 100. WriteGain puts the
// band into the clock mode register in units of 0x10.
int Rur120_Gain_Band(int gain) {
  if (gain <= 15) return 0;
  if (gain <= 31) return 1;
  if (gain <= 47) return 2;
  return 3;
}

// The code falls back by half where the band goes up, so the product of both keeps rising evenly.
// Gain 15 gives 30 + 32 = 62 in band 0, and gain 16 gives 32 in band 1, which counts as 64. Gain
// 100 gives 200 - 64 = 136, the largest code.
int Rur120_Colour_Gain_Code(int gain) {
  static constexpr int kBandBase[4] = {-32, 0, 32, 64};
  return 2 * gain - kBandBase[Rur120_Gain_Band(gain)];
}

// Up to 63 the mono code is the colour code; above that the band stays at 3 and the code alone
// climbs, in steps of 4 and then 6. The pieces join without a fall: 63 gives 62, 64 gives 64, 79
// gives 124, 80 gives 128, and 100 gives 248, which still fits 8 bits.
int Rur120_Mono_Gain_Code(int gain) {
  if (gain <= 63) return Rur120_Colour_Gain_Code(gain);
  if (gain <= 79) return 4 * gain - 192;
  return 6 * gain - 352;
}

}  // namespace Ktr

namespace {

constexpr int kChunkBytes = 1048576;  // one bulk transfer
constexpr uint16_t kHeadMarker = 0xAA11;
constexpr uint16_t kTailMarker = 0x11AA;
constexpr uint8_t kEndpoint = CCameraFX3::kBulkInEndpoint;
constexpr int kMinLine = 1390;
constexpr int kMaxLine = 0x2FFF;
constexpr int kBlankRows = 26;
constexpr int64_t kLongExposureFromUs = 4000000;

// Cuts rather than clamps: 0x10000 becomes 0. The values passed in have to fit 16 bits already.
uint16_t Low16(uint64_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

}  // namespace

CCameraRur120::CCameraRur120(const Ktr::Model_Record& record) : CCameraModelFrame<CCameraBase>(record) {
  // Inside a constructor the call runs this class's SetWB, whatever the derived class. On colour
  // models it brings the record's white balance into 1..100.
  SetWB(iWB_R, iWB_B, bAutoWB);
}

// ---- Timing.

int64_t CCameraRur120::FrameTimeUs() const {
  // Clocks divided by MHz give microseconds. A full 960-row window at bin 1 has 986 rows; with a
  // line of 1650 clocks at 83 MHz that is (986 * 1650 - 358) / 83 = 19596 us.
  const int64_t rows = int64_t{iBin} * iRoiHeight + kBlankRows;
  return (rows * usHMAX - 358) / std::max(iFclk, 1);
}

uint64_t CCameraRur120::ExposureRows(int64_t exposure_us, int clock) const {
  // Whole rows, rounded down. At 83 MHz and a line of 1390, 64 us is 5312 - 26 = 5286 clocks and
  // so 3 rows. The result depends on usHMAX, so it must be worked out again after a change of line
  // length or clock.
  const int64_t clocks = int64_t{clock} * exposure_us - 26;
  const uint64_t rows = clocks > 0 ? static_cast<uint64_t>(clocks) / std::max<uint16_t>(usHMAX, 1) : 0;
  return std::max<uint64_t>(rows, 1);
}

// Moves the sensor to another clock and records it in iFclk. Neither the line length nor, on the
// way to the slow clock, the exposure is recalculated here; the callers write the exposure
// afterwards. On a closed camera it returns false and iFclk keeps its value.
bool CCameraRur120::SetCMOSClk(int clock) {
  if (!IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  if (clock == kSlowClock) {
    uint16_t mode = 0;
    ReadSensorReg16(kClockMode, &mode);
    // Setting bits by OR keeps the gain band in bits 4 and 5, so the gain need not be written
    // again after the change.
    mode |= 0x5300;
    WriteSensorReg16(kStreamControl, kStreamOff);
    SleepMs(200);
    WriteSensorReg16(kClockMode, mode);
    WriteSensorReg16(kStreamControl, kStreamOn);
  } else {
    // iFclk still holds the old clock here. Only on leaving the slow clock is the top digit of the
    // mode exchanged, for example 0x5330 to 0x1330, with the gain band kept.
    if (iFclk == kSlowClock) {
      uint16_t mode = 0;
      ReadSensorReg16(kClockMode, &mode);
      WriteSensorReg16(kClockMode, static_cast<uint16_t>((mode & 0x0FFF) | 0x1000));
    }
    // The same exposure takes another number of rows at the new clock, so it is written before the
    // change. 14000 us at 83 MHz with a line of 1650 is 1161974 / 1650 = 704 rows.
    const int64_t clocks = int64_t{clock} * lExpTimeUs.load() - 26;
    WriteSensorReg16(kExposureRows, Low16(static_cast<uint64_t>(std::max<int64_t>(clocks, 0)) /
                                          std::max<uint16_t>(usHMAX, 1)));
    WriteSensorReg16(kStreamControl, kClockChange);
    if (bLongExpMode) {
      // At 24 MHz a millisecond has 24000 clocks. A line of 2498 and 0x1FFF = 8191 rows give
      // 20461144 / 24000 = 852 ms. The product of two 16-bit values plus 26 still fits an unsigned
      // int.
      const unsigned int ms = (static_cast<unsigned int>(usHMAX) * usLongExposureRows + 26u) / 24000u;
      DbgPrint("SetCMOSClk", "set clk from long exp, sleep %dms!\n", static_cast<int>(ms));
      SleepMs(ms);
    } else {
      SleepMs(static_cast<unsigned int>(lExpTimeUs.load() / 500));  // twice the exposure
    }
    // SetOverCLK asks for 41 MHz or more, so its clocks all pass through this branch.
    if (clock > 32) {
      WriteSensorReg16(0x302C, 1);
      WriteSensorReg16(0x302A, 4);
      WriteSensorReg16(0x302E, 6);
      WriteSensorReg16(0x3030, static_cast<uint16_t>(clock));
    }
    SleepMs(10);
    WriteSensorReg16(kStreamControl, kStreamOn);
  }
  // Stored last, because the branches above need the previous clock.
  iFclk = clock;
  return true;
}

// Works out the fastest frame rate of the current window at the shortest line, and from it the
// data rate that SetFPSPerc takes its percentage of. For slow-clock exposures the earlier figures
// stay.
void CCameraRur120::CalcMaxFPS() {
  if (lExpTimeUs.load() > kFastExposureUs) return;
  const int64_t rows = int64_t{iBin} * iRoiHeight + kBlankRows;
  // The division drops the fraction: 83 MHz with 986 rows gives 83000000 / 1370182 = 60 frames per
  // second.
  const int64_t F = int64_t{iFclk} * 1000000 / (rows * kMinLine - 358);
  fMaxFPS = static_cast<float>(F);
  if (!bUSB3Host) {
    iMaxDataRate = 43;
  } else {
    // Counted over the whole sensor and not the window: 1280 * 960 at 60 frames is about 73.7 MB/s
    // with 8-bit output and twice that with 16-bit output.
    const float bytes = static_cast<float>(int64_t{iMaxWidth} * iMaxHeight * F * (b16BitOutput ? 2 : 1));
    iMaxDataRate = Ktr::Trunc32(bytes / 1000000.0f);
  }
  fMaxDataRate = static_cast<float>(int64_t{iRoiWidth} * iRoiHeight * iBin * iBin * F) / 1000000.0f;
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:0x%x\n", iFclk,
           static_cast<double>(fMaxDataRate), static_cast<double>(fMaxFPS), static_cast<unsigned>(usHMAX));
}

// Turns a bandwidth share into a line length: a smaller share makes longer lines and so fewer
// frames. The exposure is written again as well, because its row count depends on the line.
bool CCameraRur120::SetFPSPerc(int percent, bool auto_bandwidth) {
  int p = std::clamp(percent, 40, 100);
  // The standard share is taken only when automatic mode is being switched on. While it is already
  // on, the given percentage counts, which is how the capture worker can lower it step by step;
  // bAutoBandwidth must therefore be updated after this test.
  if (auto_bandwidth && !bAutoBandwidth) p = bUSB3Host ? 100 : 86;
  iBandwidthPerc = p;
  CalcMaxFPS();
  bAutoBandwidth = auto_bandwidth;

  const int64_t rows = int64_t{iBin} * iRoiHeight + kBlankRows;
  const long double clocks = static_cast<long double>(int64_t{iRoiWidth} * iRoiHeight * iBin * iBin) *
                             static_cast<long double>(iFclk) * (b16BitOutput ? 2 : 1);
  // Spreads the clocks of a frame at the allowed rate over its rows. For 1280 x 960 in 8 bits at
  // 83 MHz, a rate of 43 and 86 percent: 101990400 * 100 / 43 / 86 + 358 is about 2758346 clocks,
  // which over 986 rows gives a line of 2797.
  const long double line =
      (clocks * 100 / static_cast<long double>(std::max(iMaxDataRate, 1)) / p + 358) / static_cast<long double>(rows);
  int64_t L = line < kMinLine ? kMinLine : line >= 0x3000 ? kMaxLine : static_cast<int64_t>(line);
  if (lExpTimeUs.load() > kFastExposureUs) L = kSlowLine;
  // Must be set before ExposureRows is called below: 14000 us at 83 MHz is 704 rows of 1650 clocks
  // but only 415 of 2797.
  usHMAX = static_cast<uint16_t>(L);
  WriteLineLength();

  const double fps = static_cast<double>(iFclk) * 1000000.0 / static_cast<double>(rows * L - 358);
  const double size = static_cast<double>(int64_t{iRoiWidth} * iRoiHeight * iBin * iBin * (b16BitOutput ? 2 : 1)) *
                      fps / 1000000.0;
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f  value:%d pkg:%x\n", iFclk, fps, size, p,
           static_cast<unsigned>(L));

  const uint64_t E = std::min<uint64_t>(ExposureRows(lExpTimeUs.load(), iFclk), 0xFFFF);
  iExpReg = static_cast<int>(E);
  // In long-exposure mode the register keeps its fixed row count, since the worker times the
  // exposure itself.
  WriteExposure(0, bLongExpMode ? usLongExposureRows : static_cast<uint32_t>(E));
  return true;
}

void CCameraRur120::RecoverSpeed() {
  if (lExpTimeUs.load() > kFastExposureUs) return;
  // The clock comes first, because SetFPSPerc derives both the line and the exposure rows from
  // iFclk.
  SetOverCLK(iOverCLKPerc);
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
}

bool CCameraRur120::SetOverCLK(int percent) {
  if (lExpTimeUs.load() > kFastExposureUs) return false;
  const int p = std::clamp(percent, 0, 30);
  // The halving is in whole numbers, so the normal base is 41 MHz. With 30 percent it becomes 53
  // MHz, and the high-speed base of 83 becomes 107. The line length is not adapted here;
  // RecoverSpeed does that with SetFPSPerc.
  const int base = bHighSpeed ? 83 : 83 / 2;
  SetCMOSClk(static_cast<int>(base * (1.0 + p / 100.0)));
  CalcMaxFPS();
  iOverCLKPerc = p;
  return true;
}

bool CCameraRur120::SetHighSpeedMode(bool on) {
  if (lExpTimeUs.load() > kFastExposureUs) return false;
  // Set before RecoverSpeed, whose SetOverCLK picks the base clock by this flag.
  bHighSpeed = on;
  RecoverSpeed();
  return true;
}

bool CCameraRur120::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  // Stored before any change of clock, because RecoverSpeed and the methods it calls test this
  // time and would refuse if it still held the old slow exposure.
  lExpTimeUs = t;
  if (bLongExpMode) return true;  // the worker takes the new time after its frame
  if (t > kFastExposureUs && iFclk != kSlowClock) {
    DbgPrint("SetExp", "exp > %dms Set slowest speed\n", 100);
    SetCMOSClk(kSlowClock);
  } else if (t <= kFastExposureUs && iFclk == kSlowClock) {
    DbgPrint("SetExp", "exp < %dms recover speed\n", 100);
    RecoverSpeed();
  }
  // Calculated after the clock change above, which may have altered both iFclk and usHMAX.
  const uint64_t E = ExposureRows(t, iFclk);
  iExpReg = static_cast<int>(std::min<uint64_t>(E, INT32_MAX));
  DbgPrint("SetExp", "set exp:0x%x mode:%d timeus:%d clk:%d\n", static_cast<unsigned>(E), bLongExpMode ? 1 : 0,
           static_cast<int>(t), iFclk);
  // Which limit comes first depends on the line. At 24 MHz a line of 2498 makes 4 s only 38430
  // rows, so the time decides; with a line of 1390 the 16-bit register is full at about 3.8 s, so
  // the rows decide.
  if (E > 0xFFFF || t > kLongExposureFromUs) {
    WriteExposure(0, usLongExposureRows);
    bLongExpMode = true;
    DbgPrint("SetExp", "-----Enter long exp mode\n");
    return true;
  }
  return WriteExposure(0, static_cast<uint32_t>(E));
}

// ---- Window.

bool CCameraRur120::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Centres the window: 640 columns at bin 1 start at (1280 - 640) / 2 = 320. Size and bin are
    // already stored, as SetStartPos limits the start by them.
    iStartX = (iMaxWidth - width * bin) / 2;
    iStartY = (iMaxHeight - height * bin) / 2;
    SetStartPos(iStartX, iStartY);
    SetOutput16Bits(wide);
    SetFX3TransferSize(CalcFrameSize());
    // Comes after SetOutput16Bits, since 16-bit output doubles the data and so changes the line
    // length.
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    Cam_SetResolution();
  });
  return true;
}

bool CCameraRur120::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  // An even start in both directions keeps the 2 x 2 Bayer pattern in the same phase.
  x -= x % 2;
  y -= y % 2;
  const int columns = iBin * iRoiWidth, rows = iBin * iRoiHeight;
  // Compared without the sum, which a start near the int range would overflow.
  iStartY = y > iMaxHeight - rows ? iMaxHeight - rows : y;
  iStartX = x > iMaxWidth - columns ? iMaxWidth - columns : x;
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  // The window changes with the stream off.
  const bool streaming = IsCapturing();
  if (streaming) StopSensorStreaming();
  ProgramWindowStart();
  if (streaming) StartSensorStreaming();
  return true;
}

void CCameraRur120::ProgramWindowStart() {
  // First and last row are both included and sit 2 rows lower on the sensor: a full window runs
  // from 2 to 961, and its columns from 0 to 1279.
  WriteSensorReg16(0x3002, static_cast<uint16_t>(iStartY + 2));
  WriteSensorReg16(0x3004, static_cast<uint16_t>(iStartX));
  WriteSensorReg16(0x3006, static_cast<uint16_t>(iBin * iRoiHeight + iStartY + 1));
  WriteSensorReg16(0x3008, static_cast<uint16_t>(iBin * iRoiWidth + iStartX - 1));
}

bool CCameraRur120::Cam_SetResolution() {
  // The same row count that FrameTimeUs and SetFPSPerc reckon with; all three must use the same
  // kBlankRows.
  return WriteSensorReg16(kFrameLength, static_cast<uint16_t>(iBin * iRoiHeight + kBlankRows));
}

void CCameraRur120::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  const uint8_t command = on ? 0xAC : 0xAB;
  // The worker fixes its transfer size once when it starts, so a running capture is stopped for
  // the change of depth and started anew.
  if (IsCapturing()) {
    StopCapture();
    SendVendorCmd(command);
    StartCapture(false);
  } else {
    SendVendorCmd(command);
  }
  ClearHalt(kEndpoint);
}

// ---- Sensor registers.

void CCameraRur120::StartSensor() {
  const auto write = [this](uint16_t reg, uint16_t value) { return WriteSensorReg16(reg, value); };
  // Cuts the list into rows 0 to 1, the 80 sequencer rows and the last 33 rows. The sequencer has
  // its own call because it is sent whole or not at all.
  const std::span<const Ktr::Register_Entry> list(Ktr::kRur120StartupList);
  Ktr::Write_Register_List(list.first(Ktr::kRur120SequencerFirst), write);
  Ktr::Upload_Through_Port(list.subspan(Ktr::kRur120SequencerFirst, Ktr::kRur120SequencerRows), "InitCamera", write);
  Ktr::Write_Register_List(list.subspan(Ktr::kRur120SequencerFirst + Ktr::kRur120SequencerRows), write);
}

void CCameraRur120::WriteLineLength() { WriteSensorReg16(kLineLength, usHMAX); }

bool CCameraRur120::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  // The row count is cut to 16 bits, so callers limit it first. The first argument is not used:
  // the frame length stays as Cam_SetResolution wrote it.
  return WriteSensorReg16(kExposureRows, static_cast<uint16_t>(shutter));
}

// One offset step is 16 in the register, so the largest offset of 20 writes 320.
bool CCameraRur120::WriteOffset(int offset) { return WriteSensorReg16(0x301E, static_cast<uint16_t>(offset * 16)); }

bool CCameraRur120::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraRur120::SetGain(int gain, bool auto_gain) {
  const int g = std::clamp(gain, 0, 100);
  bAutoGain = auto_gain;
  iGain = g;
  return WriteGain(g);
}

bool CCameraRur120::WriteGain(int gain) {
  // Gain band and clock mode share this register and it is written whole, so the mode has to match
  // the current clock. Gain 50 is band 3: 0x1330 at a fast clock, 0x5330 at the slow one.
  const uint16_t mode = iFclk == kSlowClock ? 0x5300 : 0x1300;
  WriteSensorReg16(kClockMode, static_cast<uint16_t>(mode + Ktr::Rur120_Gain_Band(gain) * 0x10));
  if (!bIsColor) return WriteSensorReg16(0x305E, static_cast<uint16_t>(Ktr::Rur120_Mono_Gain_Code(gain)));
  const int K = Ktr::Rur120_Colour_Gain_Code(gain);
  WriteSensorReg16(0x3056, static_cast<uint16_t>(K));
  WriteSensorReg16(0x305C, static_cast<uint16_t>(K));
  return WriteColourGains(K);
}

bool CCameraRur120::WriteColourGains(int code) {
  // A white-balance value of 55 is unity.
  WriteSensorReg16(0x305A, static_cast<uint16_t>(code * iWB_R / 55));
  return WriteSensorReg16(0x3058, static_cast<uint16_t>(code * iWB_B / 55));
}

bool CCameraRur120::SetWB(int red, int blue, bool auto_wb) {
  if (!bIsColor) return true;
  bAutoWB = auto_wb;
  // The lower limit of 1 keeps a colour from being multiplied by zero.
  iWB_R = red <= 0 ? 1 : std::min(red, 100);
  iWB_B = blue <= 0 ? 1 : std::min(blue, 100);
  return WriteColourGains(Ktr::Rur120_Colour_Gain_Code(std::clamp(iGain, 0, 100)));
}

float CCameraRur120::GetSensorTempInside() {
  uint16_t raw = 0;
  ReadSensorReg16(kTemperature, &raw);
  if (raw != 0) {
    // A reading of 400 is 300 - 280 = 20 degrees; readings from 307 to 466 fall into the accepted
    // range. As raw starts at 0, a read that stores nothing also leaves the last temperature in
    // place.
    const float t = static_cast<float>(raw) * 0.75f - 280.0f;
    if (t >= -50.0f && t <= 70.0f) fLastSensorTemp = t;
  }
  fTemperature = fLastSensorTemp.load();
  return fTemperature;
}

void CCameraRur120::StartSensorStreaming() { WriteSensorReg16(kStreamControl, kStreamOn); }

void CCameraRur120::StopSensorStreaming() { WriteSensorReg16(kStreamControl, kStreamOff); }

// ---- Start-up.

bool CCameraRur120::InitCamera() {
  if (!IsOpened()) return false;
  GetFirmwareVer(&byFirmwareVer);
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  SetHPCStates(true);
  SendVendorCmd(0xAA);
  StartSensor();
  GetSensorTempInside();
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  RecoverSpeed();
  // Automatic mode is already on here, so SetFPSPerc would take the percentage as given; the
  // standard share has to be put in beforehand.
  if (bAutoBandwidth) iBandwidthPerc = bUSB3Host ? 100 : 86;
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  // After the clock is settled, because WriteGain chooses the clock mode by iFclk.
  SetGain(iGain, bAutoGain);
  // Last, as it needs the final clock and line to find the row count, and may itself switch to the
  // slow clock or to long-exposure mode.
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

// ---- The capture worker.

void CCameraRur120::Rur120WorkingFunc(std::atomic<bool>* running, void* camera) {
  // The pointer goes back through CCameraBase, the type it was handed over as; a direct cast from
  // void* to the derived class would rely on both having the same address.
  static_cast<CCameraRur120*>(static_cast<CCameraBase*>(camera))->RunRur120Worker(running);
}

// The lock is held only around the two commands and not during the exposure, so that SetExp and
// other calls can get in while the worker waits.
unsigned int CCameraRur120::HoldLongExposure(const std::atomic<bool>& running) {
  const int64_t t = lExpTimeUs.load();
  DbgPrint("WorkingFunc", "Begin long exp %d\n", static_cast<int>(t / 1000));
  SleepMs(200);
  unsigned int wait_ms = 0;
  {
    Ktr::Worker_Lock lock(csCamera, running);
    StartLongExpCmd();
    // The time the fixed rows take, plus 200 ms: a line of 2498, 8191 rows and 24 MHz give 852 +
    // 200 = 1052 ms.
    wait_ms = static_cast<unsigned int>((int64_t{usHMAX} * usLongExposureRows + 26) / std::max(iFclk, 1) / 1000 + 200);
  }
  DbgPrint("WorkingFunc", "wait:%ld\n", static_cast<long>(wait_ms));
  if (t <= 1000999) {
    SleepMs(static_cast<unsigned int>(t / 1000));
  } else {
    // The exposure less the readout's wait and the 200 ms before the hold, in steps that a
    // stop or a new exposure ends.
    int64_t left = std::max<int64_t>(0, t / 1000 - wait_ms - 200);
    while (left > 0 && running.load() && lExpTimeUs.load() == t) {
      const int64_t step = std::min<int64_t>(left, 500);
      SleepMs(static_cast<unsigned int>(step));
      left -= step;
    }
  }
  Ktr::Worker_Lock lock(csCamera, running);
  StopLongExpCmd();
  return wait_ms;
}

void CCameraRur120::AfterLongExposure(const std::atomic<bool>& running, int gain_before) {
  Ktr::Worker_Lock lock(csCamera, running);
  SetOffset(iOffset);
  if (iGain != gain_before) SetGain(iGain, bAutoGain);
  ReadTemperature();
  // Read afresh, because SetExp only stores the time in long-exposure mode; this is where a
  // shorter one takes effect.
  const int64_t t = lExpTimeUs.load();
  const uint64_t rows = ExposureRows(t, kSlowClock);
  // The limits lie just inside those of SetExp: exactly 4 s does not enter the mode, but does not
  // leave it either.
  if (rows > 0xFFFE || t > kLongExposureFromUs - 1) return;
  DbgPrint("WorkingFunc", "-----Exit long exp mode\n");
  StopLongExpCmd();
  // Cleared before RecoverSpeed, whose SetFPSPerc would otherwise write the fixed long-exposure
  // rows instead of the real exposure.
  bLongExpMode = false;
  if (t > kFastExposureUs) {
    DbgPrint("WorkingFunc", "exp > %dms Set slowest speed\n", 100);
    WriteExposure(0, static_cast<uint32_t>(rows));
  } else {
    DbgPrint("WorkingFunc", "exp < %dms recover speed\n", 100);
    RecoverSpeed();
  }
}

void CCameraRur120::RunRur120Worker(std::atomic<bool>* running) {
  CriticalSection& camera_lock = csCamera;
  const bool snap = bSnapMode;
  // The settings the worker goes by, looked at again each pass while the camera lock is free.
  struct Settings {
    int64_t frame_us = 0;
    bool long_exposure = false, auto_bandwidth = false, auto_exposure = false, auto_gain = false, auto_wb = false;
    int gain = 0;
  } now_set;
  const auto look = [&] {
    now_set.frame_us = FrameTimeUs();
    now_set.long_exposure = bLongExpMode;
    now_set.auto_bandwidth = bAutoBandwidth;
    now_set.auto_exposure = bAutoExp;
    now_set.auto_gain = bAutoGain;
    now_set.auto_wb = bAutoWB && bIsColor;
    now_set.gain = iGain;
  };

  uint8_t* received = pImgBuf3.get();
  int S = 0;
  unsigned int last_step = GetTickCount(), window_start = last_step;
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    if (!bBandwidthTrackedSet) {
      bBandwidthTracked = bAutoBandwidth;
      bBandwidthTrackedSet = true;
    }
    ResetDevice();
    SleepMs(50);
    SendVendorCmd(0xAA);
    StopSensorStreaming();
    DbgPrint("WorkingFunc", "working thread begin!\n");
    look();
    // Taken once for the whole run; the transfers, the marker positions and the copies below all
    // rely on it.
    S = CalcFrameSize();
    iDroppedFrames = 0;
    pCirBuff->ResetCirBuff();
    if (!snap) {
      iFrameTimeUs = static_cast<int>(now_set.frame_us);
      iAutoMinFrameUs = 100000;
      StartSetGainExpThr();
    }
    StopLongExpCmd();
    SendVendorCmd(0xA9);
    StartSensorStreaming();
    ClearHalt(kEndpoint);
  }
  // Rounded up: a full 8-bit frame of 1228800 bytes needs 2 transfers, a 16-bit one of 2457600
  // bytes needs 3.
  const int X = (S + kChunkBytes - 1) / kChunkBytes;
  initAsyncXfer(S, X, kChunkBytes, kEndpoint, received);
  const unsigned int snap_start = GetTickCount();
  int drop = 0, empty = 0;
  // The frame counted in 16-bit words; the tail marker is the last of them, at g - 1.
  const int g = S / 2;
  const auto word = [received](int index) {
    return static_cast<unsigned>(received[2 * index] | received[2 * index + 1] << 8);
  };

  // A bad frame lowers the automatic bandwidth while bad frames come close together in its
  // first 20 s, or nudges the line length at the fifth; left to a later bad frame while an
  // API call holds the camera lock.
  const auto bad_frame_step = [&](unsigned int wait_ms) {
    std::unique_lock lock(camera_lock, std::try_to_lock);
    if (!lock) return;
    const unsigned int now = GetTickCount();
    const bool automatic = bAutoBandwidth;
    // Automatic mode has just been switched on, so its 20 s start now.
    if (automatic && !bBandwidthTracked) window_start = now;
    bBandwidthTracked = automatic;
    // Exposures as long as the frame time or longer wait at least 1000 ms, so the automatic
    // lowering works only for exposures shorter than a frame.
    if (automatic && now - window_start <= 19999 && wait_ms <= 499) {
      if (drop > 2) {
        const unsigned int delta = now - last_step;
        last_step = now;
        // Three bad frames cost 4 points only if the previous group, or the worker's start, was
        // less than 5 s ago. SetFPSPerc stops the descent at 40.
        if (delta <= 4999) {
          DbgPrint("WorkingFunc", "time from start:%u   time_delta:%u \n", now - window_start, delta);
          SetFPSPerc(iBandwidthPerc - 4, automatic);
        }
        DbgPrint("WorkingFunc", "BAD delta time:%u pkg:%x\n", delta, static_cast<unsigned>(usHMAX));
        drop = 0;
      }
    } else if (drop == 5) {
      DbgPrint("WorkingFunc", "try lowing pkg!!\n");
      // Only the register gets the longer line; usHMAX stays, so the next WriteLineLength takes
      // the nudge back.
      WriteSensorReg16(kLineLength, static_cast<uint16_t>(usHMAX + 100));
    }
  };

  for (;;) {
    if (snap) {
      {
        Ktr::Worker_Lock lock(camera_lock, *running);
        uint16_t stream = 0;
        if (ReadSensorReg16(kStreamControl, &stream)) WriteSensorReg16(kStreamControl, stream | 0x0002);
      }
      // Tested at the start of a pass, so a snap gets at least one transfer, and one already under
      // way may run beyond the second.
      if (GetTickCount() - snap_start > 1000) {
        DbgPrint("WorkingFunc", "snap Exp: EXP_FAILED:%d\n", drop);
        iThreadExpStatus = KTC_EXP_FAILED;
        break;
      }
    }
    if (!running->load()) break;
    {
      // Only tried, so an API call that holds the lock does not stall the capture; the pass then
      // goes by the settings of an earlier one.
      std::unique_lock lock(camera_lock, std::try_to_lock);
      if (lock) look();
    }
    const int64_t T = now_set.frame_us;
    const int64_t t = lExpTimeUs.load();
    unsigned int wait_ms = 0;
    int n = 0;
    if (now_set.long_exposure) {
      const int gain_before = now_set.gain;
      wait_ms = HoldLongExposure(*running);
      startAsyncXfer(wait_ms, 500, &n, nullptr, S);
      DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(lExpTimeUs.load() / 1000));
      AfterLongExposure(*running, gain_before);
    } else {
      // The limit for the transfer in ms. With a frame time of 19596 us, an exposure of 14000 us
      // waits 119 ms, one of 0.5 s waits 1500 ms and one of 2 s waits 4000 ms.
      if (t < T)
        wait_ms = static_cast<unsigned int>(T / 1000 + 100);
      else if (t <= 999999)
        wait_ms = static_cast<unsigned int>(t / 1000 + 1000);
      else
        wait_ms = static_cast<unsigned int>(t / 1000 + 2000);
      startAsyncXfer(wait_ms, std::min(wait_ms, 200u), &n, nullptr, S);
    }
    // Noted here too, because bad_frame_step may not run while automatic mode is off; switching it
    // on later then begins a new 20 s.
    if (!now_set.auto_bandwidth) bBandwidthTracked = false;

    if (n < S) {
      ++drop;
      DbgPrint("WorkingFunc", "get len:0x%x drop:%d  frametime:%dus waittime:%dms\n", static_cast<unsigned>(n), drop,
               static_cast<int>(T), static_cast<int>(wait_ms));
      if (n == 0) {
        ++empty;
        DbgPrint("WorkingFunc", "nothing get count:%d\n", empty);
        // The fourth empty read since the count was last cleared resets the device and starts both
        // counts again. Empty reads skip the bandwidth step and are not added to iDroppedFrames.
        if (empty == 4) {
          DbgPrint("WorkingFunc", "no frame more than 5, reset!\n");
          Ktr::Worker_Lock lock(camera_lock, *running);
          ResetDevice();
          SleepMs(100);
          SendVendorCmd(0xAA);
          SleepMs(10);
          SendVendorCmd(0xA9);
          empty = 0;
          drop = 0;
        }
        continue;
      }
    } else {
      // The result steers the rest of the pass: 0 is a good frame, 1 only counts as dropped, and
      // other values are handled as wrong markers, which also count towards lowering the
      // bandwidth.
      const int taken = pCirBuff->InsertBuff(received, S, kHeadMarker, 0, kTailMarker, g - 1, 0, 0);
      if (taken == 0) {
        // With frames this slow the worker runs the automatic adjustments itself, further down,
        // and makes no copy for the other thread.
        const bool slow = T > kFastExposureUs || t > kFastExposureUs;
        const bool automatic = now_set.auto_exposure || now_set.auto_gain || now_set.auto_wb;
        if (!snap && !slow && automatic) {
          // The gain/exposure thread measures a copy of the last frame taken.
          std::unique_lock lock(camera_lock, std::try_to_lock);
          if (lock) std::memcpy(pImgBuf2.get(), received, static_cast<size_t>(S));
        }
        // A stale buffer never passes the marker checks again.
        for (const int w : {0, g - 1}) std::memset(received + 2 * static_cast<size_t>(w), 0, 2);
        if (snap) {
          DbgPrint("WorkingFunc", "snap: EXP_SUCCESS\n");
          iThreadExpStatus = KTC_EXP_SUCCESS;
          break;
        }
        if (slow) {
          if (now_set.auto_exposure || now_set.auto_gain) AutoExpGain(received);
          if (now_set.auto_wb) RunAutoWB(received);
        }
        continue;
      }
      if (taken == 1) {
        ++iDroppedFrames;
        continue;
      }
      DbgPrint("WorkingFunc", "head:0x%x tail:0x%x\n", word(0), word(g - 1));
      ++drop;
    }
    // A bad frame: short, or with wrong markers.
    ++iDroppedFrames;
    DbgPrint("WorkingFunc", "drop frames:%d\n", drop);
    bad_frame_step(wait_ms);
    ClearHalt(kEndpoint);
    empty = 0;
  }

  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    iDroppedFrames = 0;
    StopSensorStreaming();
    SendVendorCmd(0xAA);
    ClearHalt(kEndpoint);
  }
  if (!snap) pCirBuff->ResetCirBuff();
  releaseAsyncXfer();
  if (!snap) StopSetGainExpThr();
  DbgPrint("WorkingFunc", "working thread exit!\n");
  const int result = iThreadExpStatus;
  // If the loop ended by a stop before a result was set, the status is still KTC_EXP_WORKING and
  // is reported as failed, so a caller does not see an exposure that never ends.
  iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
}
