// The VID585OV models: their records and start-up list, and the sensor programming they share
// with the DEV482AZ classes.

#include "sdk/ktr/models/CCameraS585.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace Ktr {

namespace {

constexpr Model_Record vid585(const char* class_name, int product_id, const char* name, const char* key, bool pro) {
  Model_Record s = Usb3_Model_Record(class_name, product_id, name, key, pro, true);
  s.iMaxWidth = 3856;
  s.iMaxHeight = 2180;
  s.dPixelSizeUm = 2.9;
  s.iADCBitDepth = 12;
  s.fElecPerADU = 3.19f;
  s.aiGainOffsetRef = {10, 20, 360, 10};
  s.Ranges.iGainMax = 600;
  s.Ranges.iOffsetMax = 200;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 100;
  s.iAutoMaxGain = 300;
  s.usHMAX = 510;
  s.bHasHardwareBin = true;
  s.bHasHighSpeed = false;
  s.iLinkRateUSB3 = 381000;
  // Normal, high-speed and 2 x 2 readout: the shortest line, 56 lines beyond the rows, the
  // rows the FPGA drops.
  s.Modes = {{{510, 56, 22, 0}, {155, 56, 22, 0}, {155, 56, 12, 0}}};
  s.bStoresHardwareBin = true;
  s.eBinRule = Bin_Rule::kHardware2;  // the sensor's own 2 x 2 readout
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.Worker.bSnapBudgetByExposure = true;
  s.StartUp.bStartsCooler = pro;
  s.pLongExposure = &kSequenceB;
  return s;
}

}  // namespace

const std::array<Model_Record, 2> kVid585Models = {
    vid585("CCameraS585MC", 0x585B, "REV EDA585VI", "VID585OV", false),
    vid585("CCameraS585MC_Pro", 0x585F, "VAR EZI585ZU Dar", "ZAV585AV Ava", true),
};

const std::array<Register_Entry, 4> kVid585StartupList = {{
    {0x3018, 0x14},
    {0x3014, 0x01},
    {0x3015, 0x07},
    Unknown_Entry(0),
}};

const Vid585_Rules kVid585Rules = {};

bool Write_Switched_Gain(CCameraFX3& camera, uint16_t hold, uint16_t conversion_register, uint16_t code_register,
                         int gain) {
  const bool high = gain >= 80;
  Register_Hold held(camera, hold);
  camera.WriteSensorReg8(conversion_register, high ? 1 : 0);
  camera.WriteSensorReg8(code_register, static_cast<uint16_t>((high ? gain - 80 : gain) / 3));
  return camera.WriteSensorReg8(static_cast<uint16_t>(code_register + 1), 0x00);
}

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3001;
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
constexpr int64_t kMaxShutter = 0x1FFFF;

}  // namespace

template <typename Base>
float CCameraS585<Base>::LineUs() const {
  return static_cast<float>(Rules.iUnit * this->usHMAX) * 1000.0f / static_cast<float>(this->iFclk);
}

template <typename Base>
void CCameraS585<Base>::StartSensor() {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Register_List(Ktr::kVid585StartupList,
                           [this](uint16_t reg, uint16_t value) { return this->WriteSensorReg8(reg, value & 0xFF); });
  this->WriteSensorReg8(0x3002, 1);
  this->WriteSensorReg8(0x3018, 0x14);
  this->WriteSensorReg8(0x3020, 0);
  this->WriteSensorReg8(0x3021, 0);
  this->WriteSensorReg8(0x3022, 1);
  this->WriteSensorReg8(0x3023, 1);
}

template <typename Base>
void CCameraS585<Base>::ProgramReadoutMode(Ktr::Readout_Mode mode, bool output_16bit) {
  Ktr::Register_Hold hold(*this, kHold);
  if (mode == Ktr::Readout_Mode::kHardwareBin) {
    this->WriteSensorReg8(0x3018, 0x05);
    this->WriteSensorReg8(0x3020, 1);
    this->WriteSensorReg8(0x3021, 1);
    this->WriteSensorReg8(0x3022, 0);
    this->WriteSensorReg8(0x3023, 1);
    this->SetFPGAPixelMode(1, output_16bit);
    return;
  }
  this->WriteSensorReg8(0x3018, 0x14);
  this->WriteSensorReg8(0x3020, 0);
  this->WriteSensorReg8(0x3021, 0);
  const bool fast = mode == Ktr::Readout_Mode::kHighSpeed;
  this->SetFPGAPixelMode(fast ? 0 : 1, output_16bit);
  this->WriteSensorReg8(0x3022, fast ? 0 : 1);
  this->WriteSensorReg8(0x3023, fast ? 0 : 1);
}

template <typename Base>
bool CCameraS585<Base>::SetHighSpeedMode(bool on) {
  this->bHighSpeed = on;
  return true;
}

template <typename Base>
bool CCameraS585<Base>::SetResolution(int width, int height, int bin, int image_type) {
  if (!this->ResolutionAllowed(width, height, bin, image_type)) return false;
  if (this->SensorBinsTwoByTwo(bin) && this->bHardwareBin && !this->BinnedWindowAccepted(width, height, bin))
    return false;
  const bool wide = image_type == 3 || image_type == 4;
  this->RestartingWhenResized(this->ReadoutBytes(width, height, bin, wide), [&] {
    this->iRoiWidth = width;
    this->iRoiHeight = height;
    if (image_type != this->iOutputMode || bin != this->iBin)
      this->InitSensorMode(this->bHardwareBin, bin, false, image_type);
    this->iOutputMode = image_type;
    this->iBin = bin;
    DbgPrint("SetResolution", "SetResolution: sPx:%d, sPy:%d, w:%d, h:%d, bin:%d \n", this->iStartX, this->iStartY,
             width, height, bin);
    if (!Rules.bKeepsStart || this->iStartX + width > this->iMaxWidth || this->iStartY + height > this->iMaxHeight) {
      this->iStartX = (this->iMaxWidth - width * bin) / 2;
      this->iStartY = (this->iMaxHeight - height * bin) / 2;
    }
    SetStartPos(this->iStartX, this->iStartY);
    this->SetOutput16Bits(wide);
    Cam_SetResolution();
    this->InitCMOSClk();
    SetFPSPerc(this->iBandwidthPerc, this->bAutoBandwidth);
    SetExp(this->lExpTimeUs, this->bAutoExp);
  });
  return true;
}

template <typename Base>
bool CCameraS585<Base>::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % Rules.iStartAlignX;
  y -= y % 2;
  this->iStartY = std::min(y, this->iMaxHeight - this->iRoiHeight * this->iBin);
  this->iStartX = std::min(x, this->iMaxWidth - this->iRoiWidth * this->iBin);
  if (this->bCutDark) this->AdjustDarkBuff();
  if (this->bHPC) this->AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

template <typename Base>
std::pair<uint16_t, uint16_t> CCameraS585<Base>::WindowMode() const {
  return {0x3018, TwoByTwo() ? 0x05 : 0x14};
}

template <typename Base>
void CCameraS585<Base>::ProgramWindowStart() {
  this->SetFPGAHStart(0);
  this->SetFPGAVStart(this->iFPGAVStart);
  Ktr::Register_Hold hold(*this, kHold);
  const auto [reg, value] = WindowMode();
  this->WriteSensorReg8(reg, value);
  Ktr::Write_Sensor_Bytes(*this, 0x303C, static_cast<uint32_t>(Rules.iUnit * this->iStartX), 2);
  Ktr::Write_Sensor_Bytes(*this, 0x3044, static_cast<uint32_t>(Rules.iUnit * this->iStartY), 2);
}

template <typename Base>
bool CCameraS585<Base>::Cam_SetResolution() {
  const int rows = Rows(), cols = Columns();
  this->SetFPGAFrameSize(static_cast<int>(int64_t{cols} * rows * (this->b16BitOutput ? 2 : 1) / 4));
  {
    Ktr::Register_Hold hold(*this, kHold);
    Ktr::Write_Sensor_Bytes(*this, 0x303E, static_cast<uint32_t>(cols), 2);
    // The 2 x 2 readout counts its window in unbinned rows at bin 2.
    int height = rows + 22;
    if (TwoByTwo()) height = this->iBin == 2 ? 2 * rows + 24 : rows + 24;
    Ktr::Write_Sensor_Bytes(*this, 0x3046, static_cast<uint32_t>(height), 2);
  }
  this->SetFPGAHeight(rows);
  this->SetFPGAWidth(cols);
  return true;
}

template <typename Base>
void CCameraS585<Base>::WriteLineLength() {
  // trunc(usHMAX x 1.85625), exactly.
  const uint32_t value = static_cast<uint32_t>(this->usHMAX) * 297u / 160u;
  DbgPrint("SetFPSPerc", "Sensor HMAX:0X%x \n", value);
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, Rules.usHMAXRegister, value, 2);
}

template <typename Base>
bool CCameraS585<Base>::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (this->iFclk < this->Record.iMinCMOSClk) return false;
  const int clamped = std::clamp(percent, this->Record.Ranges.iBandwidthMin, this->Record.Ranges.iBandwidthMax);
  this->iBandwidthPerc = auto_bandwidth && !this->bAutoBandwidth ? (this->bUSB3Host ? 100 : 80) : CapPercent(clamped);
  this->bAutoBandwidth = auto_bandwidth;
  const int perc = this->iBandwidthPerc;
  const int rows = Rows(), cols = Columns();
  const float bytes = static_cast<float>(this->CalcFrameSize());
  const float lines = static_cast<float>(Rules.iUnit * (rows + this->iBlankLines));
  int64_t line_length = this->iMinHMAX;
  float share = 100.0f;
  if (this->bDDRBuffer) {
    share = static_cast<float>(perc) * static_cast<float>(this->LinkRate()) / 400000.0f;
  } else {
    const float full_rate = static_cast<float>(this->iLinkRate) * 1000.0f / bytes;
    const int64_t p = std::max<int64_t>(
        Ktr::Trunc64(static_cast<float>(this->iFclk) * (1000000.0f / full_rate) / lines / 1000.0f), this->iMinHMAX);
    line_length = std::min<int64_t>(std::min<int64_t>(p, 0xFFFF) * 100 / perc, 0xFFFF);
  }
  this->usHMAX = static_cast<uint16_t>(line_length);
  WriteLineLength();
  this->SetFPGAHMAX(this->usHMAX);
  if (this->Record.bFPGABandwidthLimiter) this->SetFPGABandwidth(share);

  const float fps = static_cast<float>(this->iFclk) * 1000.0f / (lines * static_cast<float>(this->usHMAX));
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f size:%2.2f value:%d pkg:%d \n", this->iFclk, static_cast<double>(fps),
           static_cast<double>(static_cast<float>(int64_t{cols} * rows) * (this->b16BitOutput ? 2.0f : 1.0f) * fps /
                               1000000.0f),
           clamped, static_cast<int>(this->usHMAX));
  if (this->bDDRBuffer)
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f \n", static_cast<double>(share * 4.0f),
             static_cast<double>(share * 4.0f * 1000000.0f / bytes), static_cast<double>(share));
  CalcFrameTime();
  SetExp(this->lExpTimeUs, this->bAutoExp);
  CalcMaxFPS();
  return true;
}

template <typename Base>
void CCameraS585<Base>::CalcFrameTime() {
  CCameraModelFrame<Base>::CalcFrameTime();  // the transfer time
  this->iFrameTimeUs = Ktr::Trunc32(static_cast<float>(Rows() + this->iBlankLines) * LineUs());
}

template <typename Base>
void CCameraS585<Base>::CalcMaxFPS() {
  if (this->lExpTimeUs.load() > this->Record.lMaxFPSUpToUs) return;
  const float bytes = static_cast<float>(this->CalcFrameSize());
  if (!this->bDDRBuffer) {
    if (this->iFrameTimeUs <= 0) return;
    this->fMaxFPS = 1000000.0f / static_cast<float>(this->iFrameTimeUs);
    this->fMaxDataRate = bytes * this->fMaxFPS / 1000000.0f;
  } else {
    const float link =
        static_cast<float>(this->iBandwidthPerc) * static_cast<float>(this->LinkRate()) * 10.0f / 1000000.0f;
    const float sensor =
        static_cast<float>(this->iFclk) * 1000.0f /
        (static_cast<float>(Rules.iUnit * (Rows() + this->iBlankLines)) * static_cast<float>(this->usHMAX));
    this->fMaxFPS = std::min(link * 1000000.0f / bytes, sensor);
    this->fMaxDataRate = std::min(link, bytes * sensor / 1000000.0f);
  }
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f pkg:%d \n", this->iFclk,
           static_cast<double>(this->fMaxDataRate), static_cast<double>(this->fMaxFPS), static_cast<int>(this->usHMAX));
}

template <typename Base>
bool CCameraS585<Base>::SetExp(int64_t exposure_us, bool auto_exp) {
  this->bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, this->Record.Ranges.iExpMin, this->Record.Ranges.iExpMax);
  this->lExpTimeUs = exposure;
  if (exposure >= this->Record.lLongExpFromUs) {
    if (!this->bLongExpMode) {
      this->SetFPGAReg0Bit6(true);
      this->SetFPGAReg0Bit7(true);
      this->bLongExpMode = true;
      DbgPrint("SetExp", Rules.pszEnterLongLog);
    }
  } else if (this->bLongExpMode) {
    DbgPrint("SetExp", Rules.pszExitLongLog);
    this->SetFPGAReg0Bit7(false);
    this->SetFPGAReg0Bit6(false);
    this->bLongExpMode = false;
  }
  const typename CCameraModelFrame<Base>::Exposure_Start start{exposure, this->iFrameTimeUs, LineUs()};
  CalcMaxFPS();
  // The Pro's sensor runs frames 10 ms longer than the normal one while the worker times a
  // long exposure.
  const int64_t e = Pro() && this->bLongExpMode ? int64_t{start.frame_us} + 10000 : exposure;
  const int64_t unit = Rules.iUnit;
  const int64_t lines = std::clamp<int64_t>(Ktr::Trunc64(static_cast<float>(e) / start.line_us), 0, kMaxFrameLength);
  int64_t vmax = 0, shs = 0;
  if (e > start.frame_us) {
    vmax = unit * std::min<int64_t>(lines + 6, kMaxFrameLength);
    shs = unit * 6;
  } else {
    // The 2 x 2 readout at bin 2 counts its frame in unbinned lines.
    const int64_t total = int64_t{Rows()} * (TwoByTwo() && this->iBin == 2 ? 2 : 1) + this->iBlankLines;
    const int64_t s = std::clamp<int64_t>(total - lines - 6, 6, std::max<int64_t>(total - 6, 6));
    vmax = unit * std::min(total, kMaxFrameLength);
    shs = unit * (s > kMaxShutter ? kMaxShutter - 1 : s);
  }
  this->iExpReg = static_cast<int>(vmax - 6 - shs);
  return this->FinishExposure(start, vmax, shs, e, "SSH1:0X%x \n");
}

template <typename Base>
bool CCameraS585<Base>::WriteExposure(uint32_t vmax, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  Ktr::Write_Sensor_Bytes(*this, 0x3028, vmax, 3);
  return Ktr::Write_Sensor_Bytes(*this, 0x3050, shutter, 3);
}

template <typename Base>
bool CCameraS585<Base>::WriteGain(int gain) {
  return Ktr::Write_Switched_Gain(*this, kHold, Rules.usConversionGainRegister, Rules.usGainRegister, gain);
}

template <typename Base>
bool CCameraS585<Base>::WriteOffset(int offset) {
  Ktr::Register_Hold hold(*this, kHold);
  return Ktr::Write_Sensor_Bytes(*this, 0x30DC, static_cast<uint32_t>(offset), 2);
}

template class CCameraS585<CCameraBase>;
template class CCameraS585<CCameraCool>;

CCameraS585MC::CCameraS585MC() : CCameraS585<CCameraCool>(Ktr::kVid585Models[0], Ktr::kVid585Rules) {
  // No cooler regulation runs: no cooler controls, and the camera is not reported as cooled.
  bIsCooler = false;
}

int CCameraS585MC::SetControlValue(int kind, int64_t value, bool auto_flag) {
  switch (kind) {
    case KTC_TARGET_TEMP:
    case KTC_COOLER_ON:
    case KTC_FAN_ON:
    case KTC_ANTI_DEW_HEATER:
      return InvalidControlType;
    default:
      break;
  }
  return CCameraS585<CCameraCool>::SetControlValue(kind, value, auto_flag);
}

CCameraS585MC_Pro::CCameraS585MC_Pro() : CCameraS585<CCameraCool>(Ktr::kVid585Models[1], Ktr::kVid585Rules) {}
