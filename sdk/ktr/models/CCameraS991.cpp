// The ZIZ991UD Eze model: its record and start-up list and its sensor programming.

#include "sdk/ktr/models/CCameraS991.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/CCameraGridWindow.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record ziz991() {
  Model_Record s = Usb3_Model_Record("CCameraS991MM_Pro", 0x991E, "DOV IVE991RI Duv", "ZIZ991UD-Eze", true, false);
  s.iMaxWidth = 656;
  s.iMaxHeight = 520;
  s.dPixelSizeUm = 5.0;
  s.iADCBitDepth = 12;
  s.iBayerPattern = 2;
  s.abyFurtherBins = {2};
  s.fElecPerADU = 7.95f;
  s.aiGainOffsetRef = {10, 25, 180, 25};
  s.Ranges.iGainMax = 420;
  s.Ranges.iOffsetMax = 400;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 210;
  s.usHMAX = 249;
  s.bHasHighSpeed = false;
  s.iLinkRateUSB3 = 390000;
  // One readout: the shortest line 249, 38 lines beyond the rows, the FPGA drops 21 rows.
  s.Modes = {{{249, 38, 21, 0}, {249, 38, 21, 0}, {249, 38, 21, 0}}};
  s.eBinRule = Bin_Rule::kHardwareEvery;  // the hardware-bin flag is never kept
  s.pLongExposure = &kSequenceJ;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.iAutoBandwidthStartUSB3 = 80;
  s.pszShortestLineLog = "pkg:%d \n";
  s.Worker.bSnapBudgetByExposure = true;
  // A short transfer is received again; an empty one resets nothing.
  s.Worker.bRetryShort = true;
  s.Worker.bEmptyReset = false;
  return s;
}

constexpr std::array<Register_Entry, 305> ziz991_startup() {
  std::array<Register_Entry, 305> list{};
  constexpr Register_Entry kFirst[] = {
      {kSleepRegister, 20},
      {0x3000, 0x01},
      // The initial shutter, gain and black level.
      {0x3240, 0xFF},
      {0x3241, 0x00},
      {0x3242, 0x00},
      {0x3514, 0x0F},
      {0x35C0, 0xF0},
  };
  size_t n = 0;
  for (const Register_Entry& e : kFirst) list[n++] = e;
  // The analogue and timing rows between 0x3006 and 0x47C2.
  while (n + 1 < list.size()) list[n++] = Unknown_Entry(0);
  list[n] = {0x3000, 0x00};
  return list;
}

}  // namespace

const Model_Record kZiz991Model = ziz991();
const std::array<Register_Entry, 305> kZiz991StartupList = ziz991_startup();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3034;
constexpr int64_t kMaxFrameLength = 0xFFFFF;
constexpr float kShutterLeadUs = 4.997f;  // the shutter starts this long after the line
constexpr int kGrid = 8;

}  // namespace

CCameraS991MM_Pro::CCameraS991MM_Pro() : CCameraLateStart<CCameraCool>(Ktr::kZiz991Model) {}

void CCameraS991MM_Pro::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kZiz991StartupList);
}

bool CCameraS991MM_Pro::InitSensorMode(bool, int, bool, int) { return true; }

bool CCameraS991MM_Pro::SetHighSpeedMode(bool) { return false; }

bool CCameraS991MM_Pro::SetWB(int, int, bool) { return true; }

bool CCameraS991MM_Pro::SetResolution(int width, int height, int bin, int image_type) {
  if (!ResolutionAllowed(width, height, bin, image_type)) return false;
  // Refused rather than rounded: the window would not be the one asked for.
  if (width % kGrid != 0 || height % 2 != 0) return false;
  const bool wide = image_type == 3 || image_type == 4;
  RestartingWhenResized(ReadoutBytes(width, height, bin, wide), [&] {
    iRoiWidth = width;
    iRoiHeight = height;
    iBin = bin;
    iOutputMode = image_type;
    SetOutput16Bits(wide);
    SetStartPos((iMaxWidth - bin * width) / 2 / kGrid * kGrid, (iMaxHeight - bin * height) / 2 / kGrid * kGrid);
    Cam_SetResolution();
    InitCMOSClk();
    SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
    SetExp(lExpTimeUs, bAutoExp);
  });
  return true;
}

bool CCameraS991MM_Pro::SetStartPos(int start_x, int start_y) {
  int x = std::max(start_x, 0), y = std::max(start_y, 0);
  x -= x % kGrid;
  y -= y % kGrid;
  Ktr::Store_Window_Start(*this, x, y);
  if (bCutDark) AdjustDarkBuff();
  if (bHPC) AdjustHPCTable();
  ProgramWindowStart();
  return true;
}

void CCameraS991MM_Pro::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x3120, iStartX, 0x3122, iStartY);
}

bool CCameraS991MM_Pro::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  const int cols = iBin * iRoiWidth, rows = iBin * iRoiHeight;
  Ktr::Write_Held_Words(*this, kHold, 0x3124, cols, 0x3126, rows);
  SetFPGAHStart(0);
  SetFPGAVStart(iFPGAVStart);
  SetFPGAHeight(rows);
  SetFPGAWidth(cols);
  return true;
}

bool CCameraS991MM_Pro::WriteGain(int gain) {
  Ktr::Register_Hold hold(*this, kHold);
  WriteSensorReg8(0x3510, 0);
  Ktr::Write_Sensor_Bytes(*this, 0x3514, static_cast<uint32_t>(gain), 2);
  return true;
}

bool CCameraS991MM_Pro::SetOffset(int offset) {
  iOffset = offset;
  return WriteOffset(offset);
}

bool CCameraS991MM_Pro::WriteOffset(int offset) {
  return Ktr::Write_Sensor_Bytes(*this, 0x35C0, static_cast<uint32_t>(offset * 10) & 0xFFFF, 2);
}

int64_t CCameraS991MM_Pro::TimedExposureUs(int64_t exposure_us) {
  return bLongExpMode ? int64_t{iFrameTimeUs} + 10000 : exposure_us;
}

bool CCameraS991MM_Pro::SetExp(int64_t exposure_us, bool auto_exp) {
  const auto start = BeginExposure(exposure_us, auto_exp, true);
  const int64_t frame = start.frame_us;
  const float t = start.line_us;
  const int64_t e = TimedExposureUs(start.exposure_us);
  const int64_t lines = std::max<int64_t>(Ktr::Trunc64((static_cast<float>(e) - kShutterLeadUs) / t), 0);
  int64_t vmax = 0, shs = 15;
  if (e > frame) {
    vmax = lines + 12;
  } else {
    // The FPGA's frame counts twice the rows.
    vmax = 2 * int64_t{ReadoutFactor()} * iRoiHeight + iBlankLines;
    shs = lines == 0 ? vmax - 1 : vmax - lines;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x pkg:%d \n", static_cast<unsigned>(vmax), static_cast<unsigned>(shs),
           static_cast<int>(usHMAX));
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<double>(t), static_cast<int>(frame),
           bLongExpMode ? 1 : 0, static_cast<int>(std::min<int64_t>(start.exposure_us, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

bool CCameraS991MM_Pro::WriteExposure(uint32_t vmax, uint32_t shutter) {
  WriteSensorReg8(kHold, 1);
  SetFPGAVMAX(vmax);
  Ktr::Write_Sensor_Bytes(*this, 0x3240, shutter, 3);
  return WriteSensorReg8(kHold, 0);
}

void CCameraS991MM_Pro::StartSensorStreaming() {
  WriteSensorReg8(0x3000, 0);
  SleepMs(200);
  RunFPGA();
}
