// The ZIR4300IV model: its record, start-up list and bit-field register map, and its
// programming of the FPGA's timing.

#include "sdk/ktr/models/CCameraS4300.h"

#include <algorithm>
#include <climits>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/ktr/models/Ktr_Sensor_Writes.h"

namespace Ktr {

namespace {

// Builds the constant record of one camera model, then starts the camera and turns its settings
// into register writes. InitCamera brings the sensor interface up first and applies the stored
// settings afterwards. Gain and black level reach the sensor through Write4300Reg, while window,
// line, frame length and exposure go to the FPGA. SetFPSPerc fixes line length and link share,
// refreshes the frame time and calls SetExp, which turns microseconds into lines of 18 us. The
// frame time is thus shared state: it must be current before SetExp runs.
constexpr Model_Record zir4300() {
  Model_Record s = Usb3_Model_Record("CCameraS4300MM", 0x430A, "VEZ EDE4300ZE", "ZIR4300IV", true, false);
  s.iMaxWidth = 7912;
  s.iMaxHeight = 5436;
  s.dPixelSizeUm = 2.8;
  s.iADCBitDepth = 12;
  s.bHasST4 = true;
  s.fElecPerADU = 1.92f;
  s.aiGainOffsetRef = {2, 10, 50, 10};
  s.Ranges.iGainMax = 50;
  s.Ranges.iGainDefault = 0;
  s.iGain = 0;
  s.Ranges.iOffsetMin = 1;
  s.Ranges.iOffsetMax = 83;
  s.Ranges.iOffsetDefault = 2;
  s.iOffset = 2;
  s.Ranges.iPatternAdjustMin = -2;
  s.Ranges.iPatternAdjustMax = 4;
  s.bHasPatternAdjust = true;
  s.iAutoMaxGain = 25;
  s.iBandwidthUSB3 = 100;
  s.usHMAX = 240;
  s.bHasHighSpeed = false;
  s.iTempSource = 3;
  s.iLinkRateUSB3 = 390906;
  // The shortest line (240 clocks) and the 28 lines every frame has beyond its rows.
  s.Modes = {{{240, 28, 0, 0}, {240, 28, 0, 0}, {240, 28, 0, 0}}};
  s.eBinRule = Bin_Rule::kSoftwareOnly;
  s.bMonoAsGrey = true;
  s.bLogsDestructor = true;
  s.bTriggerWorker = true;
  // From 2 s on, SetExp switches to long-exposure mode, where the FPGA times a single frame.
  s.lLongExpFromUs = 2000000;
  s.pLongExposure = &kSequenceN;
  s.Worker.eStart = Worker_Rules::Start::kStopThenReset;
  s.Worker.uStartSettleMs = 20;
  s.Worker.bReloadStatusLine = false;
  s.Worker.bSnapBudgetByExposure = true;
  return s;
}

}  // namespace

const Model_Record kZir4300Model = zir4300();

const std::array<Register_Entry, 31> kZir4300StartupList = {{
    {0x40, 0xE2}, {0x3F, 0xCA}, {0x47, 0x3F}, {0x3B, 0xF4}, {0x3A, 0x3B}, {0x37, 0x5E}, {0x31, 0xEE}, {0x30, 0x13},
    {0x2F, 0x2E}, {0x2E, 0xEF}, {0x45, 0x1C}, {0x39, 0x7E}, {0x38, 0xFE}, {0x36, 0x0D}, {0x35, 0x1F}, {0x34, 0x7D},
    {0x33, 0xF0}, {0x32, 0xFB}, {0x3C, 0xF2}, {0x3D, 0x41}, {0x46, 0xBD}, {0x44, 0x6D}, {0x42, 0xD2}, {0x43, 0x31},
    {0x41, 0x90}, {0x3E, 0x10}, {0x2B, 0x22}, {0x2C, 0xF3}, {0x2D, 0x5C}, {0x29, 0x20}, {0x19, 0x08},
}};

}  // namespace Ktr

namespace {

constexpr float kLineUs = 18.0f;
constexpr int kFrameLines = 28;  // beyond the rows
// SetFPSPerc refuses to run while iFclk is below this.
constexpr int kClock = 20000;
constexpr int kLine = 240;
constexpr int kStartAttempts = 5;
// The 24 bits that three byte registers hold; at 18 us a line this is about 302 s.
constexpr int64_t kMaxFrameLength = 0xFFFFFF;
// FPGA registers of the sensor interface: its control and its status (bit 4 ready).
constexpr int kInterfaceControl = 34, kInterfaceStatus = 35;

}  // namespace

CCameraS4300MM::CCameraS4300MM() : CCameraGridWindow<CCameraBase>(Ktr::kZir4300Model) {}

// Works out which registers the field touches and changes just its bits in each. Black level 0xE6
// at key 0x2C (first bit 5, width 8) ends before bit 13, so it takes two registers: shifted it is
// 0x1CC0, register 0x2C gets 0xC0 under mask 0xE0, and 0x2D gets 0x1C under mask 0x1F. Value bits
// beyond the width are masked away.
bool CCameraS4300MM::Write4300Reg(uint16_t key, uint32_t value) {
  const auto field = std::find_if(Ktr::kZir4300Fields.begin(), Ktr::kZir4300Fields.end(),
                                  [key](const Ktr::Zir4300_Field& f) { return f.usKey == key; });
  if (field == Ktr::kZir4300Fields.end()) return false;
  const int end = field->iFirstBit + field->iWidth;  // one past the field's last bit
  const int registers = (end + 7) / 8;
  const uint32_t shifted = value << field->iFirstBit;
  bool ok = false;
  for (int i = 0; i < registers; ++i) {
    const auto reg = static_cast<uint16_t>(key + i);
    uint8_t byte = 0;
    ReadSensorReg8(reg, &byte);
    DbgPrint("Write4300Reg", "read 0x%2x: val 0x%2x \n", static_cast<unsigned>(reg), static_cast<unsigned>(byte));
    // The field starts at its first bit in the first register and at bit 0 in those after it.
    const int low = i == 0 ? field->iFirstBit : 0;
    const int high = std::min(7, end - 1 - 8 * i);
    const auto mask = static_cast<uint8_t>(((1u << (high + 1)) - 1) & ~((1u << low) - 1));
    byte = static_cast<uint8_t>((byte & ~mask) | ((shifted >> (8 * i)) & mask));
    ok = WriteSensorReg8(reg, byte);
    DbgPrint("Write4300Reg", "Write 0x%2x: val 0x%2x \n", static_cast<unsigned>(reg), static_cast<unsigned>(byte));
  }
  return ok;
}

// Register 1 is raised before the three bytes and lowered after them, so keep all three inside
// that pair. Lines go out low byte first: 55555 is 0xD903, sent as 0x03, 0xD9, 0x00. Values
// outside 24 bits are clamped, not wrapped.
bool CCameraS4300MM::SetFPGASSH1(int64_t lines) {
  const auto value = static_cast<uint32_t>(std::clamp<int64_t>(lines, 0, kMaxFrameLength));
  WriteFPGAReg(1, 1);
  WriteFPGAReg(21, static_cast<int>(value & 0xFF));
  WriteFPGAReg(22, static_cast<int>((value >> 8) & 0xFF));
  const bool ok = WriteFPGAReg(23, static_cast<int>((value >> 16) & 0xFF));
  WriteFPGAReg(1, 0);
  return ok;
}

void CCameraS4300MM::StartSensor() {
  Ktr::Write_Sensor_List(*this, Ktr::kZir4300StartupList);
}

// The order counts: the interface control goes to 0 and then 1 before the sensor's list is sent,
// and is stepped up only after it. Each attempt starts from an FPGA reset, so InitCamera can
// simply repeat it.
bool CCameraS4300MM::StartUpAttempt() {
  ResetFPGA();
  SleepMs(10);
  WriteFPGAReg(kInterfaceControl, 0);
  SleepMs(1);
  WriteFPGAReg(kInterfaceControl, 1);
  SleepMs(2);
  StartSensor();
  SleepMs(5);
  // Each step keeps the bits already set and adds one: 1, 3, 7, then 23 with bit 4.
  for (const int step : {3, 7, 23}) WriteFPGAReg(kInterfaceControl, step);
  SleepMs(10);
  uint8_t status = 0;
  ReadFPGAReg(kInterfaceStatus, &status);
  return (status & 0x10) != 0;
}

bool CCameraS4300MM::InitCamera() {
  if (!IsOpened()) return false;
  thrWorking.SetFunc(WorkerBody());
  thrTrigger.SetFunc(TriggerBody());
  InitBuffers();
  SetHPCStates(true);
  GetFPGAVersion(&usFPGAVersion, abyFPGADate);
  bool ready = false;
  // Stops at the first attempt that reports ready; after five failures the camera is not
  // initialised.
  for (int attempt = 0; attempt < kStartAttempts && !ready; ++attempt) ready = StartUpAttempt();
  if (!ready) {
    DbgPrint("InitCamera", "DDR ERROR!\n");
    return false;
  }
  // 19 is the last step, 23, with bit 2 cleared; it is written only once the interface is ready.
  WriteFPGAReg(kInterfaceControl, 19);
  if (!FPGADDRTest()) return false;
  SetFPGAReg0Bit5(true);
  StopFPGA();
  EnableFPGADDR(bDDRBuffer);
  SetFPGAPixelMode(1, false);
  SetFPGAWBGain(128, 128, 128, 128);
  SendVendorCmd(0xAF);
  SleepMs(1750);
  SetGamma(iGamma);
  SetWB(iWB_R, iWB_B, bAutoWB);
  SetPatternAdjust(iPatternAdjust);
  SetOffset(iOffset);
  // The percentage has to be chosen here: with bAutoBandwidth already true, SetFPSPerc keeps the
  // number it is given and makes no choice of its own.
  if (bAutoBandwidth) iBandwidthPerc = bUSB3Host ? 100 : 80;
  InitCMOSClk();
  // Comes before the exposure because it computes the frame time that SetExp compares against.
  SetFPSPerc(iBandwidthPerc, bAutoBandwidth);
  SetGain(iGain, bAutoGain);
  SetExp(lExpTimeUs, bAutoExp);
  return true;
}

// Only the bin is kept; the other arguments select nothing on this sensor.
bool CCameraS4300MM::InitSensorMode(bool, int bin, bool, int) {
  iBin = bin;
  return true;
}

bool CCameraS4300MM::SetHighSpeedMode(bool) { return true; }

bool CCameraS4300MM::SetHardwareBin(bool) { return true; }

bool CCameraS4300MM::SetWB(int, int, bool) { return true; }

// 128 is unity, so the record's range of -2 to 4 gives factors of 126 to 132 for the two middle
// positions. The clamped value is what stays stored.
void CCameraS4300MM::SetPatternAdjust(int value) {
  value = std::clamp(value, Record.Ranges.iPatternAdjustMin, Record.Ranges.iPatternAdjustMax);
  iPatternAdjust = value;
  // Both green positions against red and blue at unity.
  SetFPGAWBGain(128, 128 + value, 128 + value, 128);
}

// Pixel mode 0 is for high speed with 8-bit output alone; otherwise the mode is 1 and its flag
// follows the output width.
void CCameraS4300MM::SetOutput16Bits(bool on) {
  b16BitOutput = on;
  if (bHighSpeed && !on)
    SetFPGAPixelMode(0, false);
  else
    SetFPGAPixelMode(1, on);
}

bool CCameraS4300MM::SetStartPos(int start_x, int start_y) {
  AlignToGrid(start_x, start_y);
  StoreStart(start_x, start_y);
  // The dark and hot-pixel tables follow the window only when it has moved or changed.
  const Fitted now{start_x, start_y, iRoiWidth, iRoiHeight, iBin, bHardwareBin};
  // Size and bin are compared as well as the start, because a new resolution can leave the start
  // where it was. The initial x of -1 marks tables not fitted yet.
  if (!(now == fitted_)) {
    if (bCutDark) AdjustDarkBuff();
    if (bHPC) AdjustHPCTable();
    fitted_ = now;
  }
  ProgramWindowStart();
  return true;
}

void CCameraS4300MM::ProgramWindowStart() {
  const bool streaming = IsCapturing();
  if (streaming) StopFPGA();
  // The FPGA counts from a fixed margin: a start of 0, 0 is written as 4 and 8.
  SetFPGAHStart(iStartX + 4);
  SetFPGAVStart(iStartY + 8);
  if (streaming) RunFPGA();
}

bool CCameraS4300MM::Cam_SetResolution() {
  DbgPrint("Cam_SetResolution", "SetResolution! start pos x:%d y:%d iHeight:%d iWidth:%d \n", iStartX, iStartY, Rows(),
           Columns());
  SetFPGAHeight(Rows());
  SetFPGAWidth(Columns());
  return true;
}

// The code is gain + 4, so the record's 0 to 50 becomes 4 to 54 and fits the six-bit fields.
bool CCameraS4300MM::WriteGain(int gain) {
  // Both gain fields carry the same code.
  const auto code = static_cast<uint32_t>(gain + 4);
  Write4300Reg(0x3D, code);
  return Write4300Reg(0x3E, code);
}

// Adding 228 and wrapping at 256 equals subtracting 28: offset 2 gives 230, which is -26, offset
// 28 gives 0 and offset 83 gives 55.
bool CCameraS4300MM::WriteOffset(int offset) {
  // The black level is offset - 28 as an 8-bit two's complement.
  return Write4300Reg(0x2C, static_cast<uint32_t>((offset + 228) % 256));
}

// A link rate of 390906 at 100 percent gives about 390.9 MB/s.
float CCameraS4300MM::LinkMBps() const {
  return static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) * 10.0f / 1000000.0f;
}

// For 5436 rows the frame time is 5464 lines of 18 us, or 98352 us. Bytes divided by MB/s give
// microseconds directly, so 7912 x 5436 bytes at 390.9 MB/s take about 110 ms. Without the buffer
// no separate transfer time is counted.
void CCameraS4300MM::CalcFrameTime() {
  iFrameTimeUs = Ktr::Trunc32(static_cast<float>(Rows() + kFrameLines) * kLineUs);
  if (!bDDRBuffer) {
    iXferTimeUs = 0;
    return;
  }
  const int b = b16BitOutput ? 2 : 1;
  iXferTimeUs = Ktr::Trunc32(static_cast<float>(int64_t{Columns()} * Rows() * b) / LinkMBps());
}

// With the buffer the slower of link and sensor decides: for the full 8-bit frame the sensor could
// give 10.2 fps, but the link carries about 9.1. Without it the frame time alone decides, and a
// frame time of 0 leaves the old figures standing.
void CCameraS4300MM::CalcMaxFPS() {
  const float bytes = static_cast<float>(int64_t{Columns()} * Rows() * (b16BitOutput ? 2 : 1));
  if (bDDRBuffer) {
    const float sensor_fps = 1000000.0f / static_cast<float>(Rows() + kFrameLines) / kLineUs;
    const float rate = LinkMBps();
    fMaxFPS = std::min(rate * 1000000.0f / bytes, sensor_fps);
    fMaxDataRate = std::min(rate, bytes * sensor_fps / 1000000.0f);
  } else if (iFrameTimeUs > 0) {
    fMaxFPS = 1000000.0f / static_cast<float>(iFrameTimeUs);
    fMaxDataRate = bytes * fMaxFPS / 1000000.0f;
  }
  DbgPrint("CalcMaxFPS", "calc fps: clk:%d data:%2.1f fps:%2.1f framelen:%dms  pkg:%d \n", iFclk,
           static_cast<double>(fMaxDataRate), static_cast<double>(fMaxFPS), iFrameTimeUs / 1000,
           static_cast<int>(usHMAX));
}

bool CCameraS4300MM::SetFPSPerc(int percent, bool auto_bandwidth) {
  if (iFclk < kClock) return false;
  const int clamped = std::clamp(percent, Record.Ranges.iBandwidthMin, Record.Ranges.iBandwidthMax);
  // The default percentage is taken only when automatic bandwidth is being switched on; while it
  // is already on, the caller's clamped value counts.
  iBandwidthPerc = auto_bandwidth && !bAutoBandwidth ? (bUSB3Host ? 100 : 80) : clamped;
  bAutoBandwidth = auto_bandwidth;
  // Without the buffer the link is not throttled: its whole share.
  float share = 100.0f;
  if (bDDRBuffer) {
    // With the buffer the line stays at its shortest and the link share does the throttling: 100
    // percent of 390906 against 400000 is a share of about 97.7.
    usHMAX = kLine;
    share = static_cast<float>(iBandwidthPerc) * static_cast<float>(LinkRate()) / 400000.0f;
  } else {
    // The line length is 18 us in clocks, 360 for an iFclk of 20000, clamped to what 16 bits hold.
    const int64_t line = Ktr::Trunc64(static_cast<float>(iFclk) * kLineUs / 1000.0f);
    usHMAX = static_cast<uint16_t>(std::clamp<int64_t>(line, kLine, 65535));
  }
  SetFPGAHMAX(usHMAX);
  SetFPGABandwidth(share);
  const float rows = static_cast<float>(Rows() + kFrameLines);
  DbgPrint("SetFPSPerc", "Sensor clk:%d fps:%2.2f  value:%d pkg:%d \n", iFclk,
           static_cast<double>(1000000.0f / rows / kLineUs), clamped, static_cast<int>(usHMAX));
  if (bDDRBuffer) {
    const float size = share * 400000.0f * 10.0f / 1000000.0f;
    const float bytes_per_frame = static_cast<float>(int64_t{Columns()} * Rows() * (b16BitOutput ? 2 : 1));
    DbgPrint("SetFPSPerc", "FPGA output size:%2.2f, fps:%2.2f , fPercent:%2.2f\n", static_cast<double>(size),
             static_cast<double>(size * 1000000.0f / bytes_per_frame), static_cast<double>(share));
  }
  // The frame time must be renewed before SetExp reads it. CalcMaxFPS is called again at the end
  // because SetExp returns early during a triggered capture.
  CalcFrameTime();
  SetExp(lExpTimeUs, bAutoExp);
  CalcMaxFPS();
  return true;
}

bool CCameraS4300MM::SetExp(int64_t exposure_us, bool auto_exp) {
  if (IsCapturing() && iCameraMode != 0) return false;
  bAutoExp = auto_exp;
  const int64_t exposure = std::clamp<int64_t>(exposure_us, Record.Ranges.iExpMin, Record.Ranges.iExpMax);
  lExpTimeUs = exposure;
  const bool wanted = exposure >= Record.lLongExpFromUs;
  // The FPGA bits change only on crossing the threshold, so repeated calls within one mode leave
  // them alone.
  if (wanted && !bLongExpMode) {
    SetFPGAReg0Bit6(true);
    SetFPGAReg0Bit7(true);
    bLongExpMode = true;
    DbgPrint("SetExp", "-----Enter long exp mode\n");
  } else if (!wanted && bLongExpMode) {
    DbgPrint("SetExp", "-----Exit long exp mode\n");
    SetFPGAReg0Bit6(false);
    SetFPGAReg0Bit7(false);
    InitCMOSClk();
    bLongExpMode = false;
  }
  const int frame_us = iFrameTimeUs;
  CalcMaxFPS();
  const auto lines_of = [](int64_t us) { return Ktr::Trunc64(static_cast<float>(us) / kLineUs); };
  int64_t vmax = 0, shutter = 0;
  switch (iCameraMode) {
    case 0: {
      SetFPGAReg40Bit1(true);
      // In long-exposure mode the FPGA exposes one frame time; the worker times the rest.
      const int64_t timed = bLongExpMode ? frame_us : exposure;
      shutter = lines_of(timed);
      // Up to one frame time the frame keeps its length: with 5436 rows, 10 ms is 555 lines in a
      // frame of 5464. A longer exposure stretches the frame to five lines beyond it: 1 s is 55555
      // lines in 55560.
      vmax = timed <= frame_us ? Rows() + kFrameLines : shutter + 5;
      break;
    }
    case 1:
    case 2:
    case 3:
      SetFPGAReg0Bit7(true);
      // The frame length stays at one frame time plus five lines, while the shutter carries the
      // whole exposure, in long-exposure mode too.
      vmax = lines_of(frame_us) + 5;
      shutter = lines_of(exposure);
      break;
    default:
      if (iCameraMode >= 4 && iCameraMode <= 6)
        SetFPGAReg0Bit7(true);
      else
        DbgPrint("SetExp", "Do not have this mode!\n");
      // The shutter is one frame time here, whatever exposure was asked for; an unknown mode is
      // logged and still gets these values.
      vmax = lines_of(frame_us) + 5;
      shutter = lines_of(frame_us);
      break;
  }
  vmax = std::min(vmax, kMaxFrameLength);
  iExpReg = static_cast<int>(vmax - shutter - 2);
  DbgPrint("SetExp", "VMAX:0x%x SSH1:0X%x %2.2fus 1f:%d mode:%d timeus:%d\n", static_cast<unsigned>(vmax),
           static_cast<unsigned>(shutter), static_cast<double>(kLineUs), frame_us, bLongExpMode ? 1 : 0,
           static_cast<int>(exposure));
  return WriteExposure(static_cast<uint32_t>(vmax), static_cast<uint32_t>(std::min(shutter, kMaxFrameLength)));
}

bool CCameraS4300MM::WriteExposure(uint32_t vmax, uint32_t shutter) {
  SetFPGAVMAX(vmax);
  return SetFPGASSH1(shutter);
}
