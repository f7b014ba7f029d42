// The KTC433MM Pro: its record, its partly known start-up list and the sensor programming,
// exposure and long exposure it changes from the KTC385 classes.

#include "sdk/ktr/models/CCameraS433.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

constexpr Model_Record ktc433_pro() {
  Model_Record s = Usb3_Model_Record("CCameraS433MM_Pro", 0x433E, "KTR KTC433MM Pro", "KTC433MM Pro", true, false);
  s.iMaxWidth = 816;
  s.iMaxHeight = 624;
  s.dPixelSizeUm = 9.0;
  s.iADCBitDepth = 12;
  s.iBayerPattern = 2;  // stated, not used: monochrome
  s.abyFurtherBins = {2};
  s.fElecPerADU = 23.15f;
  s.aiGainOffsetRef = {1, 4, 385, 10};
  s.Ranges.iGainMax = 620;
  s.Ranges.iOffsetMax = 120;
  s.Ranges.iOffsetDefault = 1;
  s.iOffset = 1;
  s.iBandwidthUSB3 = 80;
  s.iAutoMaxGain = 310;
  s.usHMAX = 175;
  s.iLinkRateUSB3 = 390000;
  s.bHasHighSpeed = false;
  // Normal and high-speed ADC: the shortest line; a frame is the rows and 728 lines.
  s.Modes[static_cast<size_t>(Readout_Mode::kNormal)] = {175, 728, 21, 0};
  s.Modes[static_cast<size_t>(Readout_Mode::kHighSpeed)] = {340, 728, 21, 0};
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.pszShortestLineLog = "pkg:%d \n";
  s.iAutoBandwidthStartUSB3 = 80;
  s.StartUp.byStartDoneCmd = 0;  // sent after the FPGA's gains (StartCooler)
  s.StartUp.iAutoBandwidthUSB3 = 80;
  s.StartUp.bEndsInStandby = false;  // the sensor alone goes to standby (InitCamera)
  s.StartUp.bOutputAfterOffset = true;
  s.Worker.bFailedXferLine = true;
  s.Worker.bLengthLine = true;
  s.Worker.bLongExpLogMs = true;
  return s;
}

// The known rows in their order: standby and the register shadow first, the hold released,
// window, ADC mode, shutter, gain and black level; the stream and shadow last. The rest of the
// 146 (fixed settings in 0x3010-0x303C, 0x30D0-0x3104, 0x3204-0x3230, 0x3310-0x3582,
// 0x35E6-0x36A1, 0x4092-0x443A and 0x4668-0x4928) are not known.
constexpr std::array<Register_Entry, 146> ktc433_startup() {
  constexpr Register_Entry kOpening[] = {{0x3000, 0x01}, {0x300C, 0x01}};
  constexpr Register_Entry kTelling[] = {
      {0x3034, 0x00}, {0x3120, 0x00}, {0x3121, 0x00}, {0x3122, 0x00}, {0x3123, 0x00}, {0x3124, 0x30}, {0x3125, 0x03},
      {0x3126, 0x70}, {0x3127, 0x02}, {0x3200, 0x20}, {0x3240, 0x00}, {0x3241, 0x00}, {0x3242, 0x00}, {0x3243, 0x00},
      {0x3510, 0x00}, {0x3514, 0x00}, {0x3515, 0x00}, {0x35C0, 0xF0}, {0x35C1, 0x00},
  };
  constexpr Register_Entry kClosing[] = {{0x3000, 0x00}, {0x300C, 0x00}};
  std::array<Register_Entry, 146> list{};
  size_t n = 0;
  for (const Register_Entry& e : kOpening) list[n++] = e;
  for (const Register_Entry& e : kTelling) list[n++] = e;
  while (n < list.size() - std::size(kClosing)) list[n++] = Unknown_Entry(0);
  for (const Register_Entry& e : kClosing) list[n++] = e;
  return list;
}

}  // namespace

const Model_Record kKtc433ProModel = ktc433_pro();
const std::array<Register_Entry, 146> kKtc433StartupList = ktc433_startup();

}  // namespace Ktr

namespace {

constexpr uint16_t kHold = 0x3034;
constexpr int64_t kMaxFrameLength = 0xFFFFF;
constexpr int kHighGainAbove = 145;

}  // namespace

CCameraS433MM_Pro::CCameraS433MM_Pro() : CCameraS385<CCameraCool>(Ktr::kKtc433ProModel) {}

// ---- Start-up.

bool CCameraS433MM_Pro::InitCamera() {
  if (!CCameraS385<CCameraCool>::InitCamera()) return false;
  WriteSensorReg8(0x3000, 0x01);
  return true;
}

void CCameraS433MM_Pro::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kKtc433StartupList);
}

bool CCameraS433MM_Pro::AfterFPGAStart() { return CCameraModelFrame<CCameraCool>::AfterFPGAStart(); }

void CCameraS433MM_Pro::StartCooler() {
  SendVendorCmd(0xAF);
  CCameraS385<CCameraCool>::StartCooler();
}

// ---- ADC mode and window.

bool CCameraS433MM_Pro::InitSensorMode(bool /*hardware_bin*/, int /*bin*/, bool high_speed, int image_type) {
  const bool fast = high_speed && image_type != 3 && image_type != 4;
  WriteSensorReg8(0x3200, fast ? 0x20 : 0x22);
  ApplyModeTiming(fast ? Ktr::Readout_Mode::kHighSpeed : Ktr::Readout_Mode::kNormal);
  return true;
}

void CCameraS433MM_Pro::SetOutput16Bits(bool on) {
  CCameraS385<CCameraCool>::SetOutput16Bits(on);
  SetOffset(iOffset);
}

bool CCameraS433MM_Pro::HeightAccepted(int height) const {
  if (height % 8 == 0) return true;
  DbgPrint("SetResolution", "Failed to set height: %d, the height must be multiple of 8\n", height);
  return false;
}

void CCameraS433MM_Pro::ProgramWindowStart() {
  Ktr::Write_Held_Words(*this, kHold, 0x3120, iStartX, 0x3122, iStartY);
}

bool CCameraS433MM_Pro::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution!\n");
  int W = iRoiWidth * iBin, H = iRoiHeight * iBin;
  W -= W % 8;
  H -= H % 8;
  Ktr::Write_Held_Words(*this, kHold, 0x3124, W, 0x3126, H);
  SetFPGAHStart(0);
  SetFPGAVStart(21);
  SetFPGAHeight(H);
  SetFPGAWidth(W);
  return true;
}

bool CCameraS433MM_Pro::SetHardwareBin(bool on) { return CCameraModelFrame<CCameraCool>::SetHardwareBin(on); }

bool CCameraS433MM_Pro::SetWB(int /*red*/, int /*blue*/, bool /*auto_wb*/) { return true; }

// ---- Exposure, gain, offset.

bool CCameraS433MM_Pro::SetExp(int64_t exposure_us, bool auto_exp) {
  // The worker sets the FPGA's long-exposure bits at each pass.
  const Exposure_Start start = BeginExposure(exposure_us, auto_exp, false);
  const float t = start.line_us;
  const int64_t rows = ReadoutRows();
  const auto lines_of = [t](float us) { return std::max<int64_t>(Ktr::Trunc64((us - 4.997f) / t), 0); };
  int64_t vmax = 0, shs = 16;
  if (bLongExpMode) {
    // The sensor's frame covers the frame time and 10 ms while the FPGA holds the exposure.
    vmax = lines_of(static_cast<float>(start.frame_us) + 10000.0f) + 16;
  } else if (start.exposure_us > start.frame_us) {
    vmax = lines_of(static_cast<float>(start.exposure_us)) + 16;
  } else {
    const int64_t lines = lines_of(static_cast<float>(start.exposure_us));
    vmax = rows + 744;
    shs = lines == 0 ? rows + 743 : rows + 744 - lines;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shs - 1);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x pkg:%d \n", static_cast<unsigned>(vmax), static_cast<unsigned>(shs),
           static_cast<int>(usHMAX));
  DbgPrint("SetExp", "1h:%2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<double>(t), start.frame_us,
           bLongExpMode ? 1 : 0, static_cast<int>(std::min<int64_t>(start.exposure_us, INT_MAX)));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(shs));
}

bool CCameraS433MM_Pro::WriteExposure(uint32_t vmax, uint32_t shutter) {
  Ktr::Register_Hold hold(*this, kHold);
  SetFPGAVMAX(vmax);
  return Ktr::Write_Sensor_Bytes(*this, 0x3240, shutter, 3);
}

bool CCameraS433MM_Pro::WriteGain(int gain) {
  const Ktr::Ktc385_Gain g = Ktr::Ktc385_Gain_Of(gain, kHighGainAbove);
  Ktr::Register_Hold hold(*this, kHold);
  WriteSensorReg8(0x3510, g.bHighGain ? 1 : 0);
  Ktr::Write_Sensor_Bytes(*this, 0x3514, static_cast<uint32_t>(g.iCode), 2);
  return true;
}

bool CCameraS433MM_Pro::WriteOffset(int offset) {
  const int v = offset * 10;
  WriteSensorReg8(0x35C0, static_cast<uint16_t>(v & 0xFF));
  return WriteSensorReg8(0x35C1, static_cast<uint16_t>((v >> 8) & 0xFF));
}

// ---- Long exposure.

void CCameraS433MM_Pro::LongExposurePass() {
  SetFPGAReg0Bit6(true);
  SetFPGAReg0Bit7(true);
}

void CCameraS433MM_Pro::LongExposure(Ktr::Long_Exposure_Pass& pass) {
  const std::atomic<bool>& running = pass.running;
  CriticalSection& camera_lock = csCamera;
  const int64_t t = pass.lExposureUs;
  const auto step = [&](auto&& write) {
    Ktr::Worker_Lock lock(camera_lock, running);
    write();
  };
  // The FPGA's hold of the sensor output is only used with the buffer or a USB 3 link.
  const bool hold_output = bDDRBuffer || bUSB3Host;
  LogLongExposureBegin(t);
  step([&] { SetFPGATrigger(true); });
  SleepMs(100);
  step([&] { WriteSensorReg8(0x3598, 0x3F); });
  SleepMs(50);
  step([&] { SetFPGAReg25Bit0(true); });
  if (t <= 1000999) {
    // An exposure lowered since the pass began never makes the sleep negative.
    SleepMs(static_cast<unsigned int>(std::max<int64_t>(t / 1000 - 400, 0)));
  } else {
    unsigned int start = GetTickCount();
    const auto span = static_cast<unsigned int>(std::clamp<int64_t>(t / 1000 - 400, 0, UINT_MAX));
    for (int polls = 0;; ++polls) {
      if (polls == 60) step([&] { SetFPGAReg25Bit0(true); });
      if (polls == 80 && hold_output) step([&] { SetFPGAReg11Bit4(true); });
      const unsigned int now = GetTickCount();
      if (now < start) start = now;  // a clock that went back starts the count again
      if (now - start >= span || !running.load() || lExpTimeUs.load() != t) break;
      SleepMs(10);
    }
  }
  step([&] { SetFPGAReg25Bit0(false); });
  SleepMs(150);
  step([&] { WriteSensorReg8(0x3598, 0x20); });
  SleepMs(100);
  step([&] {
    if (hold_output) SetFPGAReg11Bit4(false);
    SetFPGATrigger(false);
  });
  pass.uWaitMs = 1000;
}
