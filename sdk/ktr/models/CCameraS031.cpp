// The VOV031 models: their records and the PYTHON sensor's programming with the FPGA's single
// registers on the common model frame.

#include "sdk/ktr/models/CCameraS031.h"

#include <algorithm>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

// Builds the records of the two VOV031 models and turns camera settings into sensor and FPGA
// register writes. Window, exposure, gain and speed mode meet in shared state: the row geometry
// and bHighSpeed give iFrameTimeUs, which gives the top frame rate, from which SetFPSPerc derives
// the frame length register. SetExp is what refreshes iFrameTimeUs, so it has to run before
// SetFPSPerc whenever geometry or speed mode changes. InitCamera brings up the sensor, then the
// FPGA, then applies the stored settings. Streaming is switched separately, and a speed change
// stops and restarts it.
Model_Record Vov031_Record(const char* class_name, int product_id, const char* name, const char* key, bool colour) {
  Model_Record s;
  s.pszClassName = class_name;
  s.iProductId = product_id;
  s.pszModelName = name;
  s.pszShortName = key;
  s.iMaxWidth = 640;
  s.iMaxHeight = 480;
  s.dPixelSizeUm = 4.8;
  s.iADCBitDepth = 12;
  s.iBayerPattern = KTC_BAYER_RG;
  s.bIsColor = colour;
  s.bUSB3Camera = true;
  s.bHasST4 = true;
  s.Ranges.iGainMin = 0;
  s.Ranges.iGainMax = 100;
  s.Ranges.iGainDefault = 50;
  s.Ranges.iExpMin = 16;
  // Must stay within 65535, because WriteExposure sends the exposure as a single 16-bit value in
  // microseconds.
  s.Ranges.iExpMax = 64000;
  s.Ranges.iExpDefault = 10000;
  s.Ranges.iGammaMin = 1;
  s.Ranges.iGammaMax = 100;
  s.Ranges.iGammaDefault = 50;
  s.Ranges.iOffsetMin = 0;
  s.Ranges.iOffsetMax = 240;
  s.Ranges.iOffsetDefault = 1;
  s.Ranges.iBandwidthMin = 40;
  s.Ranges.iBandwidthMax = 100;
  s.iGain = 50;
  s.lExposureUs = 10000;
  s.iGamma = 50;
  s.iOffset = 1;
  s.iBandwidthPerc = 80;
  s.bAutoBandwidth = true;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 50;
  s.iCMOSClk = 72;
  s.usHMAX = 4500;
  s.iHeaterLevels = 1;
  s.bHasGain = s.bHasExposure = s.bHasOffset = s.bHasBandwidth = s.bBandwidthAuto = true;
  s.bHasHardwareBin = s.bHasHighSpeed = true;
  s.bSupportRAW8 = s.bSupportRAW16 = true;
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.Worker.bShortWaitOneFrame = true;
  // A mono record keeps Model_Record's own values in these fields; SetWB returns before using them
  // when bIsColor is false.
  if (colour) {
    s.Ranges.iWBMin = 1;
    s.Ranges.iWBMax = 99;
    s.Ranges.iWB_RDefault = 52;
    s.Ranges.iWB_BDefault = 95;
    s.iWB_R = 52;
    s.iWB_B = 95;
    s.bHasWB = s.bSupportRGB24 = s.bSupportY8 = true;
  }
  return s;
}

const Model_Record kVov031MCModel = Vov031_Record("CCameraS031MC", 0x031A, "KTR VOV031MC", "VOV031MC", true);
const Model_Record kVov031MMModel = Vov031_Record("CCameraS031MM", 0x031B, "KTR VOV031MM", "VOV031MM", false);

}  // namespace Ktr

namespace {

// FPGA registers.
constexpr int kRunControl = 0;
constexpr int kLatch = 1;
constexpr int kPixelMode = 10;
constexpr int kRedGain = 12, kBlueGain = 15;

// A group of FPGA register writes under the latch.
class Fpga_Latch {
 public:
  // Register 1 holds 1 for the lifetime of the object and the destructor returns it to 0, on an
  // early return too. Latches must not be nested: the inner one would write 0 while the outer
  // group is still being written.
  explicit Fpga_Latch(CCameraFX3& camera) : camera_(camera) { camera_.WriteFPGAReg(kLatch, 1); }
  ~Fpga_Latch() { camera_.WriteFPGAReg(kLatch, 0); }
  // A copy would write 0 to register 1 when destroyed, ending the group early.
  Fpga_Latch(const Fpga_Latch&) = delete;
  Fpga_Latch& operator=(const Fpga_Latch&) = delete;

 private:
  CCameraFX3& camera_;
};

}  // namespace

CCameraVov031::CCameraVov031(const Ktr::Model_Record& record) : CCameraModelFrame<CCameraPython>(record) {
  SetWB(iWB_R, iWB_B, bAutoWB);
}

// Called here because virtual calls no longer reach this class once its destructor has finished,
// so a base destructor could not run the power-down.
CCameraVov031::~CCameraVov031() { CloseCamera(); }

void CCameraVov031::CloseCamera() {
  if (IsOpened()) SoftPowerDown();
  CCameraModelFrame<CCameraPython>::CloseCamera();
}

// ---- Timing.

int CCameraVov031::TimingRows() const { return bHardwareBin ? iRoiHeight : iBin * iRoiHeight; }

// Software binning reads the full-resolution row plus 16: 640 pixels at bin 1 count as 656.
int CCameraVov031::TimingRowWidth() const { return bHardwareBin ? iRoiWidth : iBin * iRoiWidth + 16; }

void CCameraVov031::CalcFrameTime() {
  // Row time in ns is width * 125 / 36 plus an overhead that depends on the sequencer. A width of
  // 656 gives 2277 + 1000 = 3277 normally and 2277 + 56 = 2333 in high speed. The 1260 floor
  // matters only in high speed, for counted widths below 347. With 480 rows the frame times are
  // 1622 and 1169 us, including the fixed 50 us.
  const int line_ns = std::max(TimingRowWidth() * 125 / 36 + (bHighSpeed ? 56 : 1000), bHighSpeed ? 1260 : 1000);
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(TimingRows()) * static_cast<float>(line_ns) / 1000.0f + 50.0f);
}

void CCameraVov031::CalcMaxFPS() {
  // A positive frame time is reused even if the geometry has changed since, so callers run
  // CalcFrameTime first, usually through SetExp.
  if (iFrameTimeUs <= 0) CalcFrameTime();
  const float F = 1000000.0f / static_cast<float>(std::max(iFrameTimeUs, 1));
  fMaxFPS = F;
  fMaxDataRate = static_cast<float>(TimingRowWidth()) * static_cast<float>(TimingRows()) * F / 1000000.0f;
}

bool CCameraVov031::SetFPSPerc(int percent, bool auto_bandwidth) {
  int p = std::clamp(percent, 40, 100);
  // The link's default replaces the given percentage only on the change from manual to automatic.
  // While automatic is already on, the caller's value is kept.
  if (auto_bandwidth && !bAutoBandwidth) p = bUSB3Host ? 100 : 80;
  iBandwidthPerc = p;
  bAutoBandwidth = auto_bandwidth;
  CalcMaxFPS();
  usHMAX = 0;
  const int R = std::max(TimingRows(), 1), P = std::max(TimingRowWidth(), 1);
  // On a USB 2 link the frame rate is also held to 43,000,000 pixels a second.
  const float V = bUSB3Host ? fMaxFPS
                            : static_cast<float>(std::min(43000000 / R / P, Ktr::Trunc32(fMaxFPS)));
  // The frame period in us, stretched by 100 / p, less the 50 us that CalcFrameTime added. At 1622
  // us and 80 percent: 2027.5 - 50, written as 1977. On USB 2 the full window is held to 43000000
  // / 480 / 656 = 136 fps, which gives 9141 at 80 percent.
  const int N = Ktr::Trunc32(100000000.0f / std::max(V, 1.0f) / static_cast<float>(p) - 50.0f);
  WriteSensorReg16(kFrameLength, static_cast<uint16_t>(std::clamp(N, 0, 0xFFFF)));
  DbgPrint("SetFPSPerc", "clk:%d fps:%2.2f size:%2.2f 1H:%dp value:%d pkg:%d \n", iFclk, static_cast<double>(V),
           static_cast<double>(R) * P * (b16BitOutput ? 2 : 1) * static_cast<double>(V) / 1000000.0, 0, p, N);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

bool CCameraVov031::SetExp(int64_t exposure_us, bool auto_exp) {
  bAutoExp = auto_exp;
  const int64_t t = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = t;
  if (bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    bLongExpMode = false;
  }
  CalcFrameTime();
  WriteExposure(0, static_cast<uint32_t>(t));
  return true;
}

bool CCameraVov031::WriteExposure(uint32_t /*vmax*/, uint32_t shutter) {
  return WriteSensorReg16(kExposure, static_cast<uint16_t>(shutter));
}

// ---- Readout mode.

bool CCameraVov031::SetHighSpeedMode(bool on) {
  if (!bUSB3Host) {
    // The normal sequencer stays loaded: gain modes and pixel mode must match it.
    bHighSpeed = false;
    return false;
  }
  bHighSpeed = on;
  const bool streaming = IsCapturing();
  // The sequencer is replaced only while it is stopped. Exposure, gain and frame length follow the
  // upload because row time and gain mode both depend on bHighSpeed.
  if (streaming) StopSensorStreaming();
  if (on)
    UploadSequencer2();
  else
    UploadSequencer1();
  SetExp(lExpTimeUs, bAutoExp);
  SetGain(iGain, bAutoGain);
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  if (streaming) StartSensorStreaming();
  return true;
}

void CCameraVov031::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  WriteFPGAReg(kPixelMode, on ? 0x11 : bHighSpeed ? 0x00 : 0x01);
}

// ---- Window.

bool CCameraVov031::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiHeight = height;
    iRoiWidth = width;
    iOutputMode = image_type;
    iBin = bin;
    // Centres the window; SetStartPos then aligns it. A width of 336 starts at 152, which becomes
    // 144. Size and bin are stored first because SetStartPos computes its limits from them.
    iStartX = (iMaxWidth - width * bin) / 2;
    iStartY = (iMaxHeight - height * bin) / 2;
    SetStartPos(iStartX, iStartY);
    SetOutput16Bits(wide);
    Cam_SetResolution();
    SetExp(lExpTimeUs, bAutoExp);
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  });
  return true;
}

bool CCameraVov031::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  // Starts are rounded down to 16 columns and 2 rows, then pulled back so that the window ends
  // inside the sensor.
  x -= x % 16;
  y -= y % 2;
  const int columns = iBin * iRoiWidth, rows = iBin * iRoiHeight;
  // Compared without the sum, which a start near the int range would overflow.
  iStartY = y > iMaxHeight - rows ? iMaxHeight - rows : y;
  iStartX = x > iMaxWidth - columns ? iMaxWidth - columns : x;
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();  // streaming goes on
  return true;
}

void CCameraVov031::ProgramWindowStart() {
  const int columns = iBin * iRoiWidth;
  // One register holds both column limits in units of 8 pixels, the end in the high byte and the
  // start in the low byte. For 320 columns from 160: 61 * 256 + 20 = 15636.
  WriteSensorReg16(kColumns, static_cast<uint16_t>((iStartX + columns + 8) / 8 * 256 + iStartX / 8));
  WriteSensorReg16(kFirstRow, static_cast<uint16_t>(iStartY));
  // The last row is inclusive: 240 rows from 120 end at 359.
  WriteSensorReg16(kLastRow, static_cast<uint16_t>(iBin * iRoiHeight + iStartY - 1));
}

bool CCameraVov031::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  // Columns are counted without the 16 that TimingRowWidth adds. Both sizes go out as low and high
  // byte: 480 rows as 0xE0 and 0x01.
  const int rows = TimingRows(), columns = bHardwareBin ? iRoiWidth : iBin * iRoiWidth;
  Fpga_Latch latch(*this);
  WriteFPGAReg(2, 0);
  WriteFPGAReg(6, 0);
  ProgramWindowStart();
  WriteFPGAReg(8, rows & 0xFF);
  WriteFPGAReg(9, (rows >> 8) & 0xFF);
  WriteFPGAReg(4, columns & 0xFF);
  WriteFPGAReg(5, (columns >> 8) & 0xFF);
  return true;
}

// ---- Gain, offset, white balance.

bool CCameraVov031::SetGain(int gain, bool auto_gain) {
  bAutoGain = auto_gain;
  iGain = std::clamp(gain, 0, 100);
  return WriteGain(iGain);
}

bool CCameraVov031::WriteGain(int gain) {
  // Below 16 the analog mode of the unity gain, with a digital gain from 1; from 16 the
  // next analog mode.
  const bool low = gain < 16;
  const uint16_t mode = low ? (bHighSpeed ? 481 : 483) : (bHighSpeed ? 484 : 481);
  WriteSensorReg16(kGainMode, mode);
  // Both ranges start at 128: gain 0 and gain 16 each write 128, gain 15 writes 248 and gain 100
  // writes 800.
  return WriteSensorReg16(kDigitalGain, static_cast<uint16_t>(8 * gain + (low ? 128 : 0)));
}

bool CCameraVov031::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraVov031::WriteOffset(int offset) { return WriteSensorReg16(kBlackLevel, static_cast<uint16_t>(offset)); }

bool CCameraVov031::SetWB(int red, int blue, bool auto_wb) {
  if (!bIsColor) return true;
  bAutoWB = auto_wb;
  iWB_R = red <= 0 ? 1 : std::min(red, 99);
  iWB_B = blue <= 0 ? 1 : std::min(blue, 99);
  Fpga_Latch latch(*this);
  // Percent to 256ths: 52 becomes 133, and the limit of 99 becomes 253, which still fits a byte.
  WriteFPGAReg(kRedGain, iWB_R * 256 / 100);
  return WriteFPGAReg(kBlueGain, iWB_B * 256 / 100);
}

// ---- Start-up and streaming.

void CCameraVov031::StartSensor() {
  SetClockRegs();
  SleepMs(10);
  EnableClockMgmt1();
  EnableClockMgmt2();
  RequiredRegUpload();
  SoftPowerUp();
  // On USB 2 this upload is the one that stays, since SetHighSpeedMode returns there before
  // loading another.
  UploadSequencer1();
  WriteSensorReg16(199, 72);
  WriteSensorReg16Bits(194, 2, 2, 1);
  WriteSensorReg16Bits(96, 0, 0, 1);
}

bool CCameraVov031::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(&EmptyTriggerFunc);
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  StartSensor();
  WriteFPGAReg(kRunControl, 0);
  SleepMs(20);
  WriteFPGAReg(kRunControl, 0x10);
  WriteFPGAReg(kPixelMode, 1);
  {
    Fpga_Latch latch(*this);
    // 128 equals a white balance of 50. SetWB below replaces registers 12 and 15 on the colour
    // model; mono keeps 128 in all four.
    for (const int reg : {12, 13, 14, 15}) WriteFPGAReg(reg, 128);
  }
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetOffset(iOffset);
  // Set directly because bAutoBandwidth is already true here, so SetFPSPerc would not pick the
  // link's default itself.
  if (bAutoBandwidth) iBandwidthPerc = bUSB3Host ? 100 : 80;
  SetHighSpeedMode(bHighSpeed);
  // On USB 2 SetHighSpeedMode returns before writing gain and exposure, so these two calls are
  // what program them there.
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

void CCameraVov031::StartSensorStreaming() {
  EnableSequencer();
  WriteFPGAReg(kRunControl, 0x01);
}

void CCameraVov031::StopSensorStreaming() {
  DisableSequencer();
  WriteFPGAReg(kRunControl, 0x11);
}
