// The common model frame: construction, start-up, window, modes, bandwidth, exposure, the
// capture worker and frame delivery of every KTR model class.

#include "sdk/ktr/models/CCameraModelFrame.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

bool Is_Complete(std::span<const Register_Entry> table) {
  return std::all_of(table.begin(), table.end(), [](const Register_Entry& e) { return e.bKnown; });
}

bool Write_Register_List(std::span<const Register_Entry> table,
                         const std::function<bool(uint16_t reg, uint16_t value)>& write) {
  bool ok = true;
  for (const Register_Entry& e : table) {
    if (!e.bKnown) continue;
    if (e.usRegister == kSleepRegister)
      SleepMs(e.usValue);
    else
      ok = write(e.usRegister, e.usValue) && ok;
  }
  return ok;
}

bool Upload_Through_Port(std::span<const Register_Entry> table, const char* method,
                         const std::function<bool(uint16_t reg, uint16_t value)>& write) {
  if (!Is_Complete(table)) {
    DbgPrint(method, "upload skipped: %zu words, some unknown\n", table.size());
    return false;
  }
  return Write_Register_List(table, write);
}

Bin_Factors Bin_Factors_Of(Bin_Rule rule, int bin, bool hardware_bin, bool hardware_active) {
  const Bin_Factors software{bin, bin};
  switch (rule) {
    case Bin_Rule::kSoftwareFrom2:
      return {bin, hardware_bin && bin == 4 ? 2 : bin};
    case Bin_Rule::kHardwareEvery:
      return hardware_bin ? Bin_Factors{} : software;
    case Bin_Rule::kSoftwareOnly:
      return software;
    case Bin_Rule::kHardware2And3:
    case Bin_Rule::kHardware2:
      if (hardware_bin && (bin == 2 || (bin == 3 && rule == Bin_Rule::kHardware2And3))) return {};
      if (hardware_bin && bin == 4) return {2, 2};
      return software;
    case Bin_Rule::kHardware3:
      return hardware_active ? Bin_Factors{} : software;
    case Bin_Rule::kClassReadout: {
      const int s = !hardware_bin ? bin : bin == 4 ? 2 : 1;
      return {s, s};
    }
  }
  return software;
}

unsigned int Poll_Slice(unsigned int wait_ms, int64_t frame_us, int chunks, bool short_poll) {
  if (short_poll) return std::min(wait_ms, 100u);
  return static_cast<unsigned int>(std::max<int64_t>(frame_us, 0) / 1000 / std::max(chunks, 1) + 100);
}

Transfer_Waits Worker_Waits(int64_t exposure_us, int64_t frame_us, int chunks, bool short_poll) {
  int64_t wait = 0;
  if (exposure_us < frame_us)
    wait = frame_us / 500 + 50;
  else if (exposure_us > 999999)
    wait = exposure_us / 1000 + 2000;
  else
    wait = exposure_us / 1000 + 1000;
  const auto ms = static_cast<unsigned int>(std::clamp<int64_t>(wait, 0, UINT_MAX));
  return {ms, Poll_Slice(ms, frame_us, chunks, short_poll)};
}

bool Write_Sensor_Bytes(CCameraFX3& camera, uint16_t first, uint32_t value, int bytes) {
  bool ok = true;
  for (int i = 0; i < bytes; ++i)
    ok = camera.WriteSensorReg8(static_cast<uint16_t>(first + i), (value >> (8 * i)) & 0xFF);
  return ok;
}

int64_t Trunc64(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 9.2e18f) return INT64_MAX;
  if (value <= -9.2e18f) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int Trunc32(float value) { return static_cast<int>(std::clamp<int64_t>(Trunc64(value), INT_MIN, INT_MAX)); }

Worker_Lock::Worker_Lock(CriticalSection& section, const std::atomic<bool>& running)
    : lock_(section, std::defer_lock) {
  while (!lock_.try_lock()) {
    if (!running.load()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace Ktr

namespace {

constexpr int kChunkBytes = 1048576;  // one bulk transfer
constexpr uint16_t kHeadMarker = 0x5A7E;
constexpr uint16_t kTailMarker = 0x3CF0;
constexpr int64_t kSlowFrameUs = 99999;
constexpr uint32_t kMaxFrameLength = 0xFFFFFF;

using Ktr::Trunc32;
using Ktr::Trunc64;

}  // namespace

template <typename Base>
CCameraModelFrame<Base>::CCameraModelFrame(const Ktr::Model_Record& record) : Record(record) {
  DbgPrint(record.pszClassName, "CCAMERA::CCAMERA()\n");
  this->iPID = record.iProductId;
  this->iVID = 0x03C3;
  this->pszModelName = record.pszModelName;
  this->pszShortName = record.pszShortName;
  this->iMaxWidth = this->iRoiWidth = record.iMaxWidth;
  this->iMaxHeight = this->iRoiHeight = record.iMaxHeight;
  this->dPixelSizeUm = record.dPixelSizeUm;
  this->iADCBitDepth = record.iADCBitDepth;
  this->iBayerPattern = record.iBayerPattern;
  for (size_t i = 0; i < record.abyFurtherBins.size() && record.abyFurtherBins[i] > 0; ++i)
    this->abySupportedBins[i + 1] = record.abyFurtherBins[i];
  this->bIsColor = record.bIsColor;
  this->bUSB3Camera = record.bUSB3Camera;
  this->bHasST4 = record.bHasST4;
  this->fElecPerADU = record.fElecPerADU;
  this->ControlRanges = record.Ranges;
  this->iGain = record.iGain;
  this->lExpTimeUs = record.lExposureUs;
  this->iGamma = record.iGamma;
  this->iWB_R = record.iWB_R;
  this->iWB_B = record.iWB_B;
  this->iOffset = record.iOffset;
  this->iBandwidthPerc = record.iBandwidthPerc;
  this->bAutoBandwidth = record.bAutoBandwidth;
  this->iBandwidthUSB3 = record.iBandwidthUSB3;
  for (size_t i = 0; i < 4; ++i) this->aiGainOffsetRef[i] = record.aiGainOffsetRef[i];
  this->iFclk = record.iCMOSClk;
  this->usHMAX = record.usHMAX;
  this->bDDRBuffer = record.bDDRBuffer;
  this->iTempSource = record.iTempSource;
  this->bFPGAMonoBin = record.bFPGAMonoBin;
  this->iHeaterLevels = record.iHeaterLevels;
  this->iHPCRecordHeight = record.iHPCRecordHeight;
  this->bHasGain = record.bHasGain;
  this->bHasExposure = record.bHasExposure;
  this->bHasGamma = record.bHasGamma;
  this->bHasOffset = record.bHasOffset;
  this->bHasBandwidth = record.bHasBandwidth;
  this->bBandwidthAuto = record.bBandwidthAuto;
  this->bHasWB_R = this->bHasWB_B = record.bHasWB && record.bIsColor;
  this->bHasOverCLK = record.bHasOverCLK;
  this->bHasTemperature = record.bHasTemperature;
  this->bHasHardwareBin = record.bHasHardwareBin;
  this->bHasHighSpeed = record.bHasHighSpeed;
  this->bHasPatternAdjust = record.bHasPatternAdjust;
  this->bHasAntiDewHeater = record.bHasAntiDewHeater;
  this->bSupportRAW8 = record.bSupportRAW8;
  this->bSupportRAW16 = record.bSupportRAW16;
  this->bSupportRGB24 = record.bSupportRGB24 && record.bIsColor;
  this->bSupportY8 = record.bSupportY8 && record.bIsColor;
  this->iAutoMaxGain = record.iAutoMaxGain;
  this->iAutoMaxExpMs = std::min(this->iAutoMaxExpMs, record.Ranges.iExpMax / 1000);
  ApplyModeTiming(Ktr::Readout_Mode::kNormal);
  iLinkRate = record.iLinkRateUSB3;

  this->LoadSetting();
  // A stored hardware bin the model cannot take would otherwise change its readout.
  if (!record.bStoresHardwareBin) this->bHardwareBin = false;
  // Clamps and stores the white balance; the FPGA is not reached before the camera opens.
  CCameraModelFrame::SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
}

template <typename Base>
CCameraModelFrame<Base>::~CCameraModelFrame() {
  if (Record.bLogsDestructor) {
    char name[80];
    std::snprintf(name, sizeof name, "~%s", Record.pszClassName);
    DbgPrint(name, "CCAMERA::~CCAMERA()\n");
  }
  this->CloseCamera();
}

// The capture threads are started with the camera's CCameraBase address.
template <typename Base>
void CCameraModelFrame<Base>::WorkingFunc(std::atomic<bool>* running, void* camera) {
  static_cast<CCameraModelFrame*>(static_cast<CCameraBase*>(camera))->RunWorker(running);
}

template <typename Base>
void CCameraModelFrame<Base>::TriggerFunc(std::atomic<bool>* running, void* camera) {
  static_cast<CCameraModelFrame*>(static_cast<CCameraBase*>(camera))->RunTrigger(running);
}

template <typename Base>
void CCameraModelFrame<Base>::EmptyTriggerFunc(std::atomic<bool>*, void*) {}

template <typename Base>
Ktr::Readout_Mode CCameraModelFrame<Base>::ModeOf(bool hardware_bin, int bin, bool high_speed) const {
  // A sensor with its own 2 x 2 readout bins in hardware at bins 2 and 4 only.
  const bool binned = Record.eBinRule == Ktr::Bin_Rule::kHardware2 ? (bin == 2 || bin == 4) : bin != 1;
  if (hardware_bin && binned) return Ktr::Readout_Mode::kHardwareBin;
  return high_speed ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal;
}

template <typename Base>
void CCameraModelFrame<Base>::ApplyModeTiming(Ktr::Readout_Mode mode) {
  const Ktr::Mode_Timing& t = Record.Modes[static_cast<size_t>(mode)];
  iMinHMAX = t.iMinHMAX;
  iBlankLines = t.iBlankLines;
  iFPGAVStart = t.iFPGAVStart;
  iFPGAHStart = t.iFPGAHStart;
}

template <typename Base>
int CCameraModelFrame<Base>::MinShutter() const {
  return this->bHardwareBin && this->iBin == 2 ? Record.iMinShutterHardwareBin : Record.iMinShutter;
}

template <typename Base>
int CCameraModelFrame<Base>::LinkRate() const {
  return this->bUSB3Host ? Record.iLinkRateUSB3 : Record.iLinkRateUSB2;
}

template <typename Base>
void CCameraModelFrame<Base>::StartCooler() {
  if constexpr (std::is_base_of_v<CCameraCool, Base>) {
    if (!Record.StartUp.bStartsCooler) return;
    if (Record.StartUp.iCoolerSupply > 0) this->InitCooling(Record.StartUp.iCoolerSupply);
    this->StartAutoTempThr();
    this->SetCoolPower(0.0f);
    this->Init(false, static_cast<float>(this->iTargetTemp.load()));
  }
}

// ---- Start-up.

template <typename Base>
bool CCameraModelFrame<Base>::InitCamera() {
  if (!this->IsOpened()) return false;
  this->thrWorking.SetFunc(WorkerBody());
  this->thrTrigger.SetFunc(TriggerBody());
  this->InitBuffers();
  this->SetHPCStates(true);
  this->GetFPGAVersion(&this->usFPGAVersion, this->abyFPGADate);

  StartSensor();

  const Ktr::Start_Up_Rules& rules = Record.StartUp;
  if (rules.iFPGAResetWaitMs > 0) {
    this->ResetFPGA();
    SleepMs(static_cast<unsigned int>(rules.iFPGAResetWaitMs));
  }
  if (rules.byStartDoneCmd) this->SendVendorCmd(rules.byStartDoneCmd);
  if (!AfterFPGAStart()) return false;
  this->SetFPGAReg0Bit5(true);
  this->StopFPGA();
  this->EnableFPGADDR(Record.eDDRSwitch == Ktr::Ddr_Switch::kFPGA && this->bDDRBuffer);
  for (int i = 0; i < rules.iPixelModeWrites; ++i) this->SetFPGAPixelMode(1, false);
  if (rules.bFPGABinMode) this->SetFPGABinMode(0);
  if (rules.bUnityWB) this->SetFPGAWBGain(128, 128, 128, 128);
  StartCooler();

  this->SetGamma(this->iGamma);
  SetWB(this->iWB_R, this->iWB_B, this->bAutoWB);
  SetOffset(this->iOffset);
  if (rules.bOutputAfterOffset) SetOutput16Bits(this->b16BitOutput);
  if (this->bAutoBandwidth) this->iBandwidthPerc = this->bUSB3Host ? rules.iAutoBandwidthUSB3 : 80;

  InitCMOSClk();
  InitSensorMode(this->bHardwareBin, this->iBin, this->bHighSpeed, this->iOutputMode);
  if (!rules.bBandwidthLast) SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  SetGain(this->iGain, this->bAutoGain);
  SetExp(this->lExpTimeUs, this->bAutoExp);
  if (rules.bBandwidthLast) SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
  if (rules.bEndsInStandby) StopSensorStreaming();
  return true;
}

// ---- Window, bin and readout mode.

template <typename Base>
int CCameraModelFrame<Base>::OutputBytes(int image_type) const {
  static constexpr int kBytesPerPixel[5] = {1, 3, 4, 4, 2};
  if (image_type < 0 || image_type > 4) return 0;
  if (image_type == 2 && Record.bMonoAsGrey && !this->bIsColor) return 0;
  const int64_t bytes = int64_t{this->iRoiWidth} * this->iRoiHeight * kBytesPerPixel[image_type];
  return static_cast<int>(std::clamp<int64_t>(bytes, 0, INT_MAX));
}

template <typename Base>
Ktr::Bin_Factors CCameraModelFrame<Base>::BinFactorsAt(int bin) const {
  // Slot 20 is a query; it knows the current bin only. Another bin is judged by the
  // condition its answer stands for.
  const bool active = bin == this->iBin ? const_cast<CCameraModelFrame*>(this)->IsHardwareBinActive()
                                        : this->bHardwareBin && bin == 3;
  return Ktr::Bin_Factors_Of(Record.eBinRule, bin, this->bHardwareBin, active);
}

template <typename Base>
Ktr::Bin_Factors CCameraModelFrame<Base>::BinFactors() const {
  return BinFactorsAt(this->iBin);
}

template <typename Base>
void CCameraModelFrame<Base>::ReadoutSize(int width, int height, int bin, int* columns, int* rows) const {
  const int read = BinFactorsAt(bin).iRead;
  *columns = width * read;
  *rows = height * read;
}

template <typename Base>
int CCameraModelFrame<Base>::ReadoutBytes(int width, int height, int bin, bool wide) const {
  int columns = 0, rows = 0;
  ReadoutSize(width, height, bin, &columns, &rows);
  const int64_t bytes = int64_t{columns} * rows * (wide ? 2 : 1);
  return static_cast<int>(std::clamp<int64_t>(bytes, 0, INT_MAX));
}

template <typename Base>
int CCameraModelFrame<Base>::CalcFrameSize() const {
  return ReadoutBytes(this->iRoiWidth, this->iRoiHeight, this->iBin, this->b16BitOutput);
}

template <typename Base>
int CCameraModelFrame<Base>::WorkerFrameSize() const {
  if (Record.Worker.bModelFrameSize) return CalcFrameSize();
  const int64_t binned = this->bHardwareBin ? 1 : int64_t{this->iBin} * this->iBin;
  const int64_t bytes = int64_t{this->iRoiWidth} * this->iRoiHeight * (this->b16BitOutput ? 2 : 1) * binned;
  return static_cast<int>(std::clamp<int64_t>(bytes, 0, INT_MAX));
}

template <typename Base>
bool CCameraModelFrame<Base>::ResolutionAllowed(int width, int height, int bin, int image_type) const {
  bool listed = false;
  for (const uint8_t b : this->abySupportedBins) {
    if (b == 0) break;
    if (b == bin) {
      listed = true;
      break;
    }
  }
  if (!listed) return false;
  const int64_t W = int64_t{width} * bin, H = int64_t{height} * bin;
  return W <= this->iMaxWidth && image_type >= 0 && image_type <= 4 && H <= this->iMaxHeight && W >= 1 &&
         H >= 1 && H % 2 == 0 && W % Record.iWidthAlign == 0;
}

template <typename Base>
bool CCameraModelFrame<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  if (SensorBinsTwoByTwo(bin) && this->bHardwareBin && !BinnedWindowAccepted(width, height, bin)) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiWidth = width;
    this->iRoiHeight = height;
    if (image_type != this->iOutputMode || bin != this->iBin)
      InitSensorMode(this->bHardwareBin, bin, false, image_type);
    this->iOutputMode = image_type;
    this->iBin = bin;
    SetOutput16Bits(wide);
    this->iStartX = (this->iMaxWidth - bin * width) / 2;
    this->iStartY = (this->iMaxHeight - bin * height) / 2;
    DbgPrint("SetResolution", Record.pszResolutionLog, this->iStartX, this->iStartY, width, height, bin);
    SetStartPos(this->iStartX, this->iStartY);
    Cam_SetResolution();
    InitCMOSClk();
    SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
bool CCameraModelFrame<Base>::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  y = std::min(y, this->iMaxHeight - this->iRoiHeight * this->iBin);
  x = std::min(x, this->iMaxWidth - this->iRoiWidth * this->iBin);
  AlignStart(x, y);
  this->iStartY = y;
  this->iStartX = x;
  if (this->bCutDark) this->AdjustDarkBuff();
  if (this->bHPC) this->AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

template <typename Base>
bool CCameraModelFrame<Base>::InitSensorMode(bool hardware_bin, int bin, bool high_speed,
                                             int image_type) {
  (void)high_speed;  // the mode follows bHighSpeed
  this->iBin = bin;
  const bool wide = image_type == 3 || image_type == 4;
  DbgPrint("InitSensorMode", "HardwareBin:%d Bin:%d b16Bit:%d\n", hardware_bin ? 1 : 0, bin, wide ? 1 : 0);
  const Ktr::Readout_Mode mode = ModeOf(hardware_bin, bin, this->bHighSpeed);
  ApplyModeTiming(mode);
  ProgramReadoutMode(mode, wide);
  return true;
}

template <typename Base>
void CCameraModelFrame<Base>::SetOutput16Bits(bool on) {
  this->b16BitOutput = on;
  this->SetFPGAPixelMode(this->bHighSpeed ? 0 : 1, on);
  iLinkRate = LinkRate();
}

template <typename Base>
bool CCameraModelFrame<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  Reconfigure([this, on] { InitSensorMode(this->bHardwareBin, this->iBin, on, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraModelFrame<Base>::SetHardwareBin(bool on) {
  if (!Record.bStoresHardwareBin) return false;
  const int bin = this->iBin;
  if (!SensorBinsTwoByTwo(bin)) {
    this->bHardwareBin = on;
    return true;
  }
  // The readout changes: the window must suit the new one.
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  if ((h * bin) % 2 != 0 || (w * bin) % Record.iWidthAlign != 0) return false;
  if (on && !BinnedWindowAccepted(w, h, bin)) return false;
  this->bHardwareBin = on;
  Reconfigure([this, on] { InitSensorMode(on, this->iBin, this->bHighSpeed, this->iOutputMode); });
  return true;
}

template <typename Base>
bool CCameraModelFrame<Base>::BinnedWindowAccepted(int width, int height, int /*bin*/) const {
  return height % 2 == 0 && width % 8 == 0;
}

template <typename Base>
bool CCameraModelFrame<Base>::EnableDDRBuffer(bool on) {
  switch (Record.eDDRSwitch) {
    case Ktr::Ddr_Switch::kNone:
      return false;
    case Ktr::Ddr_Switch::kFPGA:
      this->bDDRBuffer = on;
      Reconfigure([this] { this->EnableFPGADDR(this->bDDRBuffer); });
      return true;
  }
  return false;
}

// ---- Clock, bandwidth and timing.

template <typename Base>
bool CCameraModelFrame<Base>::SetCMOSClk(int clock) {
  if (!this->IsOpened()) return false;
  DbgPrint("SetCMOSClk", "set clk %d M!\n", clock);
  this->iFclk = clock;
  return true;
}

template <typename Base>
bool CCameraModelFrame<Base>::InitCMOSClk() {
  return SetCMOSClk(Record.iCMOSClk);
}

template <typename Base>
void CCameraModelFrame<Base>::CalcFrameTime() {
  const float H = static_cast<float>(this->iRoiHeight * ReadoutFactor());
  const float line_us = static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
  this->iFrameTimeUs = Trunc32((H + static_cast<float>(iBlankLines)) * line_us);
  if (this->bDDRBuffer) {
    const float B = static_cast<float>(CalcFrameSize());
    const float rate = static_cast<float>(this->iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
    this->iXferTimeUs = Trunc32(B / rate);
  } else {
    this->iXferTimeUs = 0;
  }
}

template <typename Base>
void CCameraModelFrame<Base>::CalcMaxFPS() {
  if (this->lExpTimeUs.load() > Record.lMaxFPSUpToUs) return;
  const float B = static_cast<float>(CalcFrameSize());
  if (!this->bDDRBuffer) {
    if (this->iFrameTimeUs <= 0) return;
    this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
    fMaxDataRate = B * this->fMaxFPS / 1000000.0f;
  } else {
    const float L = static_cast<float>(this->iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
    const float lines = static_cast<float>(this->iRoiHeight * ReadoutFactor() + iBlankLines);
    const float S = static_cast<float>(this->iFclk) * 1000.0f / (lines * static_cast<float>(this->usHMAX));
    this->fMaxFPS = std::min(L * 1000000.0f / B, S);
    fMaxDataRate = std::min(L, B * S / 1000000.0f);
  }
  if (Record.bMaxFPSLogsFrameTime)
    DbgPrint("CalcMaxFPS", Record.pszMaxFPSLog, this->iFclk, static_cast<double>(fMaxDataRate),
             static_cast<double>(this->fMaxFPS), this->iFrameTimeUs / 1000, static_cast<int>(this->usHMAX));
  else
    DbgPrint("CalcMaxFPS", Record.pszMaxFPSLog, this->iFclk, static_cast<double>(fMaxDataRate),
             static_cast<double>(this->fMaxFPS), static_cast<int>(this->usHMAX));
}

template <typename Base>
bool CCameraModelFrame<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (this->iFclk < Record.iMinCMOSClk) return false;
  const int clamped = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  this->iBandwidthPerc =
      auto_bandwidth && !this->bAutoBandwidth ? (this->bUSB3Host ? Record.iAutoBandwidthStartUSB3 : 80) : clamped;
  this->bAutoBandwidth = auto_bandwidth;
  const int perc = this->iBandwidthPerc;

  const int H = this->iRoiHeight * ReadoutFactor();
  const float B = static_cast<float>(CalcFrameSize());
  const float lines = static_cast<float>(H + iBlankLines);
  int N = iMinHMAX;
  float P = 0;
  if (!this->bDDRBuffer) {
    const float F = static_cast<float>(iLinkRate) * 1000.0f / B;
    const float T = 1000000.0f / F / lines;
    const int64_t line = Trunc64(static_cast<float>(this->iFclk) * T / 1000.0f);
    if (Record.pszShortestLineLog)
      DbgPrint("SetFPSPerc", Record.pszShortestLineLog, static_cast<int>(std::clamp<int64_t>(line, INT_MIN, INT_MAX)));
    const int64_t shortest = std::clamp<int64_t>(line, iMinHMAX, 65535);
    N = static_cast<int>(std::min<int64_t>(shortest * 100 / std::max(perc, 1), 65535));
  } else {
    P = static_cast<float>(perc) * static_cast<float>(LinkRate()) / 400000.0f;
  }
  this->usHMAX = static_cast<uint16_t>(N);
  WriteLineLength();
  this->SetFPGAHMAX(this->usHMAX);
  if (Record.bFPGABandwidthLimiter) this->SetFPGABandwidth(this->bDDRBuffer ? P : 100.0f);

  const float fps = static_cast<float>(this->iFclk) * 1000.0f / (lines * static_cast<float>(this->usHMAX));
  DbgPrint("SetFPSPerc", Record.pszBandwidthLog, this->iFclk,
           static_cast<double>(fps), static_cast<double>(B * fps / 1000000.0f), clamped, N);
  if (this->bDDRBuffer)
    DbgPrint("SetFPSPerc", Record.pszOutputShareLog,
             static_cast<double>(P * 4.0f), static_cast<double>(P * 4.0f * 1000000.0f / B),
             static_cast<double>(P));
  CalcFrameTime();
  SetExp(this->lExpTimeUs, this->bAutoExp);
  CalcMaxFPS();
  return true;
}

// ---- Exposure, gain, offset, white balance.

template <typename Base>
void CCameraModelFrame<Base>::SwitchLongExposureMode(int64_t exposure_us, bool bits_on_entry) {
  if (exposure_us >= Record.lLongExpFromUs) {
    if (!this->bLongExpMode) {
      if (bits_on_entry) {
        this->SetFPGAReg0Bit6(true);
        this->SetFPGAReg0Bit7(true);
      }
      this->bLongExpMode = true;
      DbgPrint("SetExp", "Enter long exp mode\n");
    }
  } else if (this->bLongExpMode) {
    DbgPrint("SetExp", "Exit long exp mode\n");
    this->SetFPGAReg0Bit7(false);
    this->SetFPGAReg0Bit6(false);
    this->bLongExpMode = false;
  }
}

template <typename Base>
typename CCameraModelFrame<Base>::Exposure_Start CCameraModelFrame<Base>::BeginExposure(int64_t exposure_us,
                                                                                        bool auto_exp,
                                                                                        bool bits_on_entry) {
  this->bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  SwitchLongExposureMode(exposure, bits_on_entry);
  const Exposure_Start start{exposure, this->iFrameTimeUs,
                             static_cast<float>(this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk)};
  CalcMaxFPS();
  return start;
}

template <typename Base>
bool CCameraModelFrame<Base>::FinishExposure(const Exposure_Start& start, int64_t vmax, int64_t shs,
                                             int64_t logged_us, const char* shutter_log) {
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%lld\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shs), static_cast<double>(start.line_us), start.frame_us,
           this->bLongExpMode ? 1 : 0, static_cast<long long>(logged_us));
  this->SetFPGAVMAX(static_cast<unsigned>(vmax));
  DbgPrint("SetExp", shutter_log, static_cast<unsigned>(shs));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

template <typename Base>
bool CCameraModelFrame<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  const Exposure_Start start = BeginExposure(exposure_us, auto_exp, true);
  const int64_t M = MinShutter();
  const int64_t timed = TimedExposureUs(start.exposure_us);
  const int64_t lines = std::clamp<int64_t>(Trunc64(static_cast<float>(timed) / start.line_us), 0, kMaxFrameLength);
  int64_t vmax = 0, shs = 0;
  if (timed > start.frame_us) {
    vmax = std::min<int64_t>(lines + M, kMaxFrameLength);
    shs = M;
  } else {
    vmax = std::min<int64_t>(int64_t{this->iRoiHeight} * ReadoutFactor() + iBlankLines, kMaxFrameLength);
    shs = std::min(std::max(vmax - M - lines, M), vmax - M);
    if (shs > Record.uMaxShutter) shs = Record.uMaxShutter - 1;
  }
  this->iExpReg = static_cast<int>(vmax - 6 - shs);
  return FinishExposure(start, vmax, shs, timed, "SSH1:0X%x \n");
}

template <typename Base>
bool CCameraModelFrame<Base>::SetGain(int gain, bool auto_gain) {
  gain = std::clamp(gain, Record.Ranges.iGainMin, Record.Ranges.iGainMax);
  this->iGain = gain;
  this->bAutoGain = auto_gain;
  return WriteGain(gain);
}

template <typename Base>
bool CCameraModelFrame<Base>::SetOffset(int offset) {
  offset = std::clamp(offset, Record.Ranges.iOffsetMin, Record.Ranges.iOffsetMax);
  this->iOffset = offset;
  return WriteOffset(offset);
}

template <typename Base>
bool CCameraModelFrame<Base>::SetWB(int red, int blue, bool auto_wb) {
  red = std::clamp(red, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  blue = std::clamp(blue, Record.Ranges.iWBMin, Record.Ranges.iWBMax);
  this->iWB_R = red;
  this->iWB_B = blue;
  this->bAutoWB = auto_wb;
  return this->SetFPGAWBGain(red * 256 / 100, 128, 128, blue * 256 / 100);
}

// ---- Frames.

template <typename Base>
bool CCameraModelFrame<Base>::GetImage(uint8_t* buffer, int length, int wait_ms) {
  const int type = this->iOutputMode;
  const int out = OutputBytes(type);
  if (!buffer || length < out) return false;
  const bool wide = this->b16BitOutput;
  const size_t pixel_bytes = wide ? 2 : 1;
  // Mono frames as grey: the markers' pixels come from the next row, not two rows on, and
  // no conversion reads a Bayer mosaic.
  const bool grey = Record.bMonoAsGrey && !this->bIsColor;
  int columns = 0, rows = 0;
  ReadoutSize(this->iRoiWidth, this->iRoiHeight, this->iBin, &columns, &rows);
  typename Base::Frame_Receipt receipt;
  receipt.iMarkerRowBytes = columns * static_cast<int>(pixel_bytes);
  receipt.iMarkerRows = grey ? 1 : 2;
  receipt.bGamma16 = !Record.bPacked12 || Record.bGamma16Packed;
  receipt.bUnpack12 = Record.bPacked12 && wide;
  receipt.bFirstRowFromMarkerRow = Record.bFirstRowFromBelow;
  receipt.iHeadMarkerBytes = Record.iHeadMarkerBytes;
  if (Record.iHeadReachPerColumn > 0) {
    receipt.iMarkerRowBytes = columns * Record.iHeadReachPerColumn;
    receipt.iMarkerRows = 1;
  }
  receipt.bTailMarker = Record.bTailMarker;
  receipt.bSwap16 = Record.bSwap16 && wide;
  receipt.iSwapShift = Record.iSwapShift;
  const int64_t frame_bytes = int64_t{columns} * rows * static_cast<int64_t>(pixel_bytes);
  const int w = this->iRoiWidth, h = this->iRoiHeight;
  const int factor = BinFactors().iSoftware;
  // A frame that goes out as it is, is flipped on its way to the caller; the conversions take
  // the flipped frame.
  const bool as_received = type == 4 || (type == 0 && (this->bRawOutput || grey));
  const bool whole = as_received && int64_t{w} * h * static_cast<int64_t>(pixel_bytes) == out;
  // Such a frame of the ROI's own layout, not binned in software, may go from the ring buffer
  // to the caller in one pass.
  typename Base::Direct_Output direct;
  direct.pBuffer = buffer;
  direct.iWidth = w;
  direct.iHeight = h;
  direct.bColumnFlip = this->bFlipColumn;
  direct.bRowFlip = this->bFlipRow;
  const bool may_go_direct = whole && factor <= 1 && columns == w && rows == h;
  if (!this->ReceiveFrame(static_cast<int>(std::min<int64_t>(frame_bytes, INT_MAX)), wait_ms, receipt,
                          may_go_direct ? &direct : nullptr))
    return false;
  if (direct.bTaken) {
    if (type == 0 && this->bTimeStamp) this->AddTimeStamp(buffer, w, type);
    return true;
  }

  uint8_t* frame = this->pImgBuf.get();
  auto* frame16 = reinterpret_cast<uint16_t*>(frame);
  if (factor > 1) {
    if (this->bMonoBin || grey)
      this->imgProc.SoftBin(frame, frame16, w, h, factor, wide);
    else
      this->imgProc.SoftBinColor(frame, frame16, w, h, factor, wide);
  }
  if (whole) {
    this->imgProc.FlipCopy(frame, buffer, w, h, wide, this->bFlipColumn, this->bFlipRow);
    if (type == 0 && this->bTimeStamp) this->AddTimeStamp(buffer, w, type);
    return true;
  }
  this->imgProc.FlipImage(frame, w, h, wide, this->bFlipColumn, this->bFlipRow);
  switch (type) {
    case 0:
      if (this->bRawOutput || grey)
        std::memcpy(buffer, frame, static_cast<size_t>(out));
      else
        this->imgProc.ConvertFrame(frame, buffer, w, h, CImgProc::kGrey, this->bFlipColumn, this->bFlipRow);
      break;
    case 1:
      if (grey) {
        // Grey RGB: each pixel's byte three times.
        for (size_t p = 0; p < static_cast<size_t>(out) / 3; ++p) std::memset(buffer + 3 * p, frame[p], 3);
      } else {
        this->imgProc.ConvertFrame(frame, buffer, w, h, CImgProc::kColour, this->bFlipColumn, this->bFlipRow);
      }
      break;
    case 2:
      if (!grey) this->imgProc.ConvertFrame(frame, buffer, w, h, CImgProc::kColour32, this->bFlipColumn, this->bFlipRow);
      return true;
    case 3:
      // Each sample spread over three ten-bit fields of a 32-bit word.
      for (size_t p = 0; p < static_cast<size_t>(out) / 4; ++p) {
        const uint32_t v = static_cast<uint32_t>(frame16[p]) * 0x100401u;
        std::memcpy(buffer + 4 * p, &v, 4);
      }
      return true;
    case 4:
      std::memcpy(buffer, frame, static_cast<size_t>(out));
      return true;
    default:
      return true;  // a type with no conversion
  }
  if (this->bTimeStamp) this->AddTimeStamp(buffer, w, type);
  return true;
}

// ---- The capture worker.

template <typename Base>
void CCameraModelFrame<Base>::StartSensorStreaming() {
  this->WriteSensorReg8(0x3004, 0x00);
  this->WriteSensorReg8(0x3000, 0x00);
  SleepMs(30);
  this->RunFPGA();
}

template <typename Base>
void CCameraModelFrame<Base>::StopSensorStreaming() {
  this->StopFPGA();
  this->WriteSensorReg8(0x3000, 0x01);
}

template <typename Base>
void CCameraModelFrame<Base>::LogLongExposureBegin(int64_t exposure_us) const {
  const int ms = static_cast<int>(exposure_us / 1000);
  if (Record.Worker.bLongExpLogMs)
    DbgPrint("WorkingFunc", "Begin long exp %dms\n", ms);
  else
    DbgPrint("WorkingFunc", "Begin long exp %d\n", ms);
}

template <typename Base>
void CCameraModelFrame<Base>::RunLongExposure(const Ktr::Long_Exposure_Sequence& sequence,
                                              Ktr::Long_Exposure_Pass& pass) {
  // The engine reaches the model's own steps through this.
  class Own final : public Ktr::Long_Exposure_Model {
   public:
    explicit Own(CCameraModelFrame& camera) : camera_(camera) {}
    void StartSensorStreaming() override { camera_.StartSensorStreaming(); }
    void StopSensorStreaming() override { camera_.StopSensorStreaming(); }
    void SetLongExpSensorMode(bool on) override { camera_.SetLongExpSensorMode(on); }
    void SetSensorReg0Bit1(bool on) override { camera_.SetSensorReg0Bit1(on); }
    void SetLongExpSensorSleep(bool on) override { camera_.SetLongExpSensorSleep(on); }
    int FirmwareVer() const override { return camera_.byFirmwareVer; }

   private:
    CCameraModelFrame& camera_;
  };
  Own own(*this);
  Ktr::Run_Long_Exposure(*this, sequence, pass, own);
}

template <typename Base>
void CCameraModelFrame<Base>::AfterLongExposureTransfer(const std::atomic<bool>& running) {
  if (!Record.pLongExposure) return;
  Ktr::Worker_Lock lock(this->csCamera, running);
  Ktr::End_Long_Exposure_Transfer(*this, *Record.pLongExposure);
}

template <typename Base>
void CCameraModelFrame<Base>::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  if (Record.pLongExposure) {
    LogLongExposureBegin(pass.lExposureUs);
    RunLongExposure(*Record.pLongExposure, pass);
    return;
  }
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = this->csCamera;
  const int64_t t = pass.lExposureUs;
  LogLongExposureBegin(t);
  SleepMs(25);
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGATrigger(true);
  }
  if (t < 1001000) {
    // An exposure lowered since the pass began never makes the sleep negative.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - Record.iHostTimedLeadMs, 0)));
  } else {
    const unsigned int start = GetTickCount();
    const unsigned int span = static_cast<unsigned int>(t / 1000 - 225);
    for (int poll = 0;; ++poll) {
      if (poll == 60) {
        Ktr::Worker_Lock lock(camera_lock, running);
        this->SetFPGAReg25Bit0(true);
      }
      if (poll == 80) {
        Ktr::Worker_Lock lock(camera_lock, running);
        this->SetFPGAReg11Bit4(true);
      }
      if (!running.load() || this->lExpTimeUs.load() != t) break;
      const unsigned int now = GetTickCount();
      SleepMs(10);
      if (now - start >= span) break;
    }
  }
  {
    Ktr::Worker_Lock lock(camera_lock, running);
    this->SetFPGAReg25Bit0(false);
  }
  SleepMs(100);
  SleepMs(100);
  Ktr::Worker_Lock lock(camera_lock, running);
  this->SetFPGAReg11Bit4(false);
  this->SetFPGATrigger(false);
  pass.uWaitMs = 1000;
}

template <typename Base>
void CCameraModelFrame<Base>::RunWorker(std::atomic<bool>* running) {
  const Ktr::Worker_Rules& rules = Record.Worker;
  using Start = Ktr::Worker_Rules::Start;
  CriticalSection& camera_lock = this->csCamera;
  const bool snap = this->bSnapMode;
  // The settings the worker goes by, looked at again each pass while the camera lock is free.
  struct Settings {
    int64_t frame_us = 0;  // sensor frame time and transfer time
    bool long_exposure = false, auto_bandwidth = false, auto_exposure = false, auto_gain = false,
         auto_wb = false, ddr = false, ddr_reload = false;
  } now_set;
  const auto look = [&] {
    now_set.frame_us = WorkerFrameTimeUs();
    now_set.long_exposure = this->bLongExpMode;
    now_set.auto_bandwidth = this->bAutoBandwidth;
    now_set.auto_exposure = this->bAutoExp;
    now_set.auto_gain = this->bAutoGain;
    now_set.auto_wb = this->bAutoWB;
    now_set.ddr = this->bDDRBuffer;
    now_set.ddr_reload = DDRReloadActive();
  };

  uint8_t* received = this->pImgBuf3.get();
  int S = 0;
  unsigned int last_bad = GetTickCount(), window_start = last_bad;
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    if (!bBandwidthTrackedSet) {
      bBandwidthTracked = this->bAutoBandwidth;
      bBandwidthTrackedSet = true;
    }
    look();
    if (rules.eStart == Start::kResetThenStop) {
      this->ResetDevice();
      SleepMs(rules.uStartSettleMs);
    }
    const bool stop_first = rules.eStart == Start::kResetThenStop || rules.eStart == Start::kStopThenReset;
    if (stop_first) {
      this->SendVendorCmd(0xAA);
      StopSensorStreaming();
    }
    if (rules.eStart == Start::kStopThenReset) SleepMs(50);
    DbgPrint("WorkingFunc", "working thread begin!\n");
    S = WorkerFrameSize();
    this->iDroppedFrames = 0;
    this->pCirBuff->ResetCirBuff();
    if (!snap) {
      this->iAutoMinFrameUs = 100000;
      this->StartSetGainExpThr();
    }
    if (rules.eStart != Start::kResetThenStop) {
      this->ResetDevice();
      SleepMs(rules.uStartSettleMs);
    }
    if (rules.eStart == Start::kResetStopAtStream) {
      this->SendVendorCmd(0xAA);
      StopSensorStreaming();
    }
    this->SendVendorCmd(0xA9);
    StartSensorStreaming();
    this->ClearHalt(CCameraFX3::kBulkInEndpoint);
  }
  const int X = (S + kChunkBytes - 1) / kChunkBytes;
  this->initAsyncXfer(S, X, kChunkBytes, CCameraFX3::kBulkInEndpoint, received);
  const unsigned int snap_start = GetTickCount();
  int D = 0, E = 0, R = 0;
  bool reload = false;
  uint8_t status = 0;  // FPGA register 35 as last read
  const int g = S / 2;
  const auto word = [received](int index) {
    return static_cast<unsigned>(received[2 * index] | received[2 * index + 1] << 8);
  };
  const auto read_status = [&] {
    Ktr::Worker_Lock lock(camera_lock, *running);
    this->ReadFPGAReg(35, &status);
  };

  // At every dropped frame, after its log: lowers the bandwidth while drops come close
  // together in the first 20 s of automatic bandwidth. Left to a later drop while an API
  // call holds the camera lock.
  const auto bandwidth_step = [&] {
    std::unique_lock lock(camera_lock, std::try_to_lock);
    if (!lock) return;
    const unsigned int now = GetTickCount();
    const bool automatic = this->bAutoBandwidth;
    if (automatic && !bBandwidthTracked) window_start = now;
    bBandwidthTracked = automatic;
    if (automatic && now - window_start <= 19999) {
      if (D > 2) {
        const unsigned int delta = now - last_bad;
        last_bad = now;
        if (delta <= 4999) {
          DbgPrint("WorkingFunc", "time from start:%u   time_delta:%u \n", now - window_start, delta);
          SetFPSPerc(this->iBandwidthPerc - 4, automatic);
        }
        DbgPrint("WorkingFunc", "BAD delta time:%u pkg:%x\n", delta, static_cast<unsigned>(this->usHMAX));
        D = 0;
      }
    } else if (D == 5) {
      DbgPrint("WorkingFunc", "try lowing pkg!!\n");
    }
  };

  for (;;) {
    const int64_t t = this->lExpTimeUs.load();
    if (snap && !reload) {
      // A budget that follows the exposure gives a lost transfer of a longer snap a second
      // try; elapsed time is an unsigned difference, so a wrapping tick does not end it.
      int64_t budget = 1000;
      if (rules.bSnapBudgetByExposure) budget = std::max<int64_t>(1000, (2 * t + now_set.frame_us) / 1000);
      if (int64_t{GetTickCount() - snap_start} > budget) {
        DbgPrint("WorkingFunc", "snap Exp: EXP_FAILED:%d\n", D);
        this->iThreadExpStatus = KTC_EXP_FAILED;
        break;
      }
    }
    if (!running->load()) break;
    {
      std::unique_lock lock(camera_lock, std::try_to_lock);
      if (lock) look();
    }
    const int64_t F = now_set.frame_us;
    unsigned int wait_ms = 0, poll_ms = 0;
    if (now_set.long_exposure) {
      {
        Ktr::Worker_Lock lock(camera_lock, *running);
        LongExposurePass();
      }
      if (reload) {
        {
          Ktr::Worker_Lock lock(camera_lock, *running);
          this->ReloadDDRFrame();
        }
        DbgPrint("WorkingFunc", "Reload long exp data.\n");
        wait_ms = ResendWaitMs(F);
      } else {
        Ktr::Long_Exposure_Pass pass{*running, t, F, status};
        LongExposure(pass);
        if (pass.bEndWorker) break;
        R = 0;
        wait_ms = pass.uWaitMs;
        poll_ms = rules.uLongExposurePollMs;
      }
      if (poll_ms == 0) poll_ms = Ktr::Poll_Slice(wait_ms, F, X, rules.bShortPollSlice);
    } else {
      const Ktr::Transfer_Waits waits = Ktr::Worker_Waits(t, F, X, rules.bShortPollSlice);
      wait_ms = waits.uWaitMs;
      poll_ms = waits.uPollMs;
      if (rules.bShortWaitOneFrame && t < F) {
        wait_ms = static_cast<unsigned int>(std::max<int64_t>(F, 0) / 1000 + 50);
        poll_ms = Ktr::Poll_Slice(wait_ms, F, X, rules.bShortPollSlice);
      }
    }

    int L = 0;
    this->startAsyncXfer(wait_ms, poll_ms, &L, nullptr, S);
    if (rules.bBuffStatusLine) {
      read_status();
      if (status != 0x15) DbgPrint("WorkingFunc", "buff status:0x%x\n", static_cast<unsigned>(status));
    }
    if (rules.bFailedXferLine && L != S)
      DbgPrint("WorkingFunc", "failed to xfer, the length wanted is :%d, the length got is :%d\n", S, L);
    if (now_set.long_exposure) {
      AfterLongExposureTransfer(*running);
      if (rules.bGetOneFrameLine) {
        if (rules.bLongExpLogMs)
          DbgPrint("WorkingFunc", "Long exp:Get one Frame %dms\n", static_cast<int>(t / 1000));
        else
          DbgPrint("WorkingFunc", "Long exp:Get one Frame %d\n", static_cast<int>(t / 1000));
      }
    }
    if (!now_set.auto_bandwidth) bBandwidthTracked = false;

    if (L < S) {
      if (rules.bLengthLine) DbgPrint("WorkingFunc", "data length wanted: %d, data length got: %d\n", S, L);
      bool reloading = false;
      if (now_set.long_exposure && now_set.ddr && now_set.ddr_reload) {
        read_status();
        if (rules.bReloadStatusLine) DbgPrint("WorkingFunc", "Buffer status:%x\n", static_cast<unsigned>(status));
        if (R <= 2 && (status & 4)) {
          ++R;
          reload = true;
          reloading = true;
        } else {
          if (R > 2)
            DbgPrint("WorkingFunc", "USB cable has an exception, reload failed!\n");
          else
            DbgPrint("WorkingFunc", "Data in cache is invalid, could not reload!\n");
          R = 0;
          reload = false;
        }
      }
      if (!reloading) {
        ++D;
        DbgPrint("WorkingFunc", "get len:0x%x drop:%d  frametime:%dus waittime:%dms\n",
                 static_cast<unsigned>(L), D, static_cast<int>(F), static_cast<int>(wait_ms));
        if (rules.bSecondGetLenLine && L != 0)
          DbgPrint("WorkingFunc", "get len:0x%x drop:%d  frametime:%d waittime:%d\n", static_cast<unsigned>(L), D,
                   static_cast<int>(F), static_cast<int>(wait_ms));
        const bool long_snap = now_set.long_exposure && snap;
        // Received again as it comes, without counting a drop.
        if (rules.bRetryShort && !long_snap) continue;
        if (L == 0 && rules.bEmptyReset && !(rules.bEmptyExemptInLongSnap && long_snap)) {
          ++E;
          DbgPrint("WorkingFunc", "nothing get count:%d\n", E);
          if (E == 4) {
            DbgPrint("WorkingFunc", "no frame more than 5, reset!\n");
            D = 0;
            Ktr::Worker_Lock lock(camera_lock, *running);
            this->ResetDevice();
            SleepMs(rules.uResetSettleMs);
            StopSensorStreaming();
            this->SendVendorCmd(0xAA);
            SleepMs(10);
            this->SendVendorCmd(0xA9);
            StartSensorStreaming();
            reload = false;
            E = 0;
          }
          continue;
        }
      }
    } else {
      const int taken = this->pCirBuff->InsertBuff(received, S, kHeadMarker, 0, kTailMarker, g - 1, 1, g - 2);
      if (taken == 0) {
        const bool slow = F > kSlowFrameUs || t > kSlowFrameUs;
        const bool automatic = now_set.auto_exposure || now_set.auto_gain || now_set.auto_wb;
        if (!snap && !slow && automatic) {
          // The gain/exposure thread measures a copy of the last frame taken, under the lock
          // it measures under; while an API call holds it, the copy waits for a later frame.
          std::unique_lock lock(camera_lock, std::try_to_lock);
          if (lock) std::memcpy(this->pImgBuf2.get(), received, static_cast<size_t>(S));
        }
        // A stale buffer never passes the checks again.
        for (const int w : {0, 1, g - 2, g - 1}) std::memset(received + 2 * static_cast<size_t>(w), 0, 2);
        if (snap) {
          DbgPrint("WorkingFunc", "snap: EXP_SUCCESS\n");
          this->iThreadExpStatus = KTC_EXP_SUCCESS;
          break;
        }
        if (slow) {
          if (now_set.auto_exposure || now_set.auto_gain) this->AutoExpGain(received);
          if (now_set.auto_wb) this->RunAutoWB(received);
        }
        reload = false;
        continue;
      }
      if (taken == 1) {
        ++this->iDroppedFrames;
        continue;
      }
      ++D;
      DbgPrint("WorkingFunc", "head:0x%x COUNT:%d tail:0x%x count:%d\n", word(0), static_cast<int>(word(1)),
               word(g - 1), static_cast<int>(word(g - 2)));
    }
    // A dropped frame.
    if (!reload) ++this->iDroppedFrames;
    DbgPrint("WorkingFunc", "drop frames:%d\n", D);
    if (rules.bBackOff) bandwidth_step();
    this->ClearHalt(CCameraFX3::kBulkInEndpoint);
    E = 0;
  }

  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    this->iDroppedFrames = 0;
    StopSensorStreaming();
    this->SendVendorCmd(0xAA);
    this->ClearHalt(CCameraFX3::kBulkInEndpoint);
  }
  if (!snap) this->pCirBuff->ResetCirBuff();
  this->releaseAsyncXfer();
  if (!snap) this->StopSetGainExpThr();
  DbgPrint("WorkingFunc", "working thread exit!\n");
  const int result = this->iThreadExpStatus;
  this->iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
}

// ---- The trigger worker.

template <typename Base>
void CCameraModelFrame<Base>::RunTrigger(std::atomic<bool>* running) {
  CriticalSection& camera_lock = this->csCamera;
  uint8_t* received = this->pImgBuf3.get();
  const bool snap = this->bSnapMode;
  int bytes = 0;
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    this->ResetDevice();
    SleepMs(50);
    this->SendVendorCmd(0xAA);
    StopSensorStreaming();
    DbgPrint("TriggerFunc", "Trigger working thread begin!\n");
    bytes = WorkerFrameSize();
    this->iDroppedFrames = 0;
    this->pCirBuff->ResetCirBuff();
    this->SendVendorCmd(0xA9);
    StartSensorStreaming();
    this->ClearHalt(CCameraFX3::kBulkInEndpoint);
  }
  const int W = bytes / 2;
  const int count = this->prepareAsyncXfer(CCameraFX3::kBulkInEndpoint, received, bytes, 1000);
  if (count < 0) {
    DbgPrint("TriggerFunc", "Do not have enough memory to start the transfer.\n");
  } else {
    DbgPrint("TriggerFunc", "Begin trigger async transfer %d times!\n", count);
    bool reload = false;
    while (true) {
      if (reload) {
        Ktr::Worker_Lock lock(camera_lock, *running);
        this->ReloadDDRFrame();
      }
      int64_t total = 0;
      int result = 0;
      for (;;) {
        // Each wait on the first transfer starts the frame's total again: bytes of a wait
        // that timed out never count towards the next frame.
        int length = 0;
        result = this->waitForAsyncXfer(0, &length);
        total = length;
        if (result == 0) {
          for (int k = 1; k < count; ++k) {
            length = 0;
            this->waitForAsyncXfer(k, &length);
            total += length;
          }
          DbgPrint("TriggerFunc", "wait result is %d!\n", result);
          break;
        }
        DbgPrint("TriggerFunc", "wait result is %d!\n", result);
        if (result != LIBUSB_ERROR_TIMEOUT || !running->load()) break;
      }
      if (result == 0 && total == bytes) {
        DbgPrint("TriggerFunc", "Ext Trig:Get one Frame.\n");
        if (this->pCirBuff->InsertBuff(received, bytes, kHeadMarker, 0, kTailMarker, W - 1, 1, W - 2) == 0) {
          for (const int w : {W - 1, W - 2, 1, 0}) std::memset(received + 2 * static_cast<size_t>(w), 0, 2);
          reload = false;
          // A single exposure is over with its first frame.
          if (snap) {
            this->iThreadExpStatus = KTC_EXP_SUCCESS;
            break;
          }
          if (!running->load()) break;
          continue;
        }
      }
      // A lost frame: sent again once while the camera's DDR buffer holds it.
      uint8_t status = 0;
      {
        Ktr::Worker_Lock lock(camera_lock, *running);
        this->ReadFPGAReg(35, &status);
      }
      DbgPrint("TriggerFunc", "Buffer status:%x\n", static_cast<unsigned>(status));
      if ((status & 4) && !reload) {
        reload = true;
      } else {
        ++this->iDroppedFrames;
        reload = false;
      }
      if (!running->load()) break;
    }
  }
  {
    Ktr::Worker_Lock lock(camera_lock, *running);
    this->iDroppedFrames = 0;
    StopSensorStreaming();
    this->SendVendorCmd(0xAA);
    this->ClearHalt(CCameraFX3::kBulkInEndpoint);
  }
  this->finishAsyncXfer(count);
  DbgPrint("TriggerFunc", "Trig working thread exit!\n");
  // A single exposure stopped before its frame failed; it never stays working.
  const int result = this->iThreadExpStatus;
  this->iExpStatus = result == KTC_EXP_WORKING ? KTC_EXP_FAILED : result;
}

template class CCameraModelFrame<CCameraBase>;
template class CCameraModelFrame<CCameraCool>;
template class CCameraModelFrame<CCameraPython>;
