/*
 * Brings up and runs an image sensor by register writes, with the clock, PLL and FPGA steps chosen
 * by the board type from GetDeviceType. SetMode does the whole bring-up in order: power, FPGA
 * clock, window, PLL, register lists, FPGA frame, first exposure and gain. StartCapture and
 * StopCapture then switch the sensor through register 0x301A. The members for speed, timing and
 * gain mirror what was last written, so code that writes those registers has to update them too.
 */
#include "libVNTCameraSDK/src/MT9J003.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{10, 10, 50000};

// The sensor PLL list of a board (0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A) and the
// pixel clock the timing counts.
struct Sensor_Pll {
  uint16_t regs[6];
  uint32_t hz;
};
// The pixel clock is stored beside the register values, not computed from them, so both must
// change together. Board types not listed get the 36 MHz set.
const Sensor_Pll& sensor_pll(int type) {
  static constexpr Sensor_Pll kFast{{2, 2, 1, 64, 8, 1}, 80000000};
  static constexpr Sensor_Pll kUsb{{4, 2, 2, 72, 8, 2}, 48000000};
  static constexpr Sensor_Pll kPlain{{4, 2, 3, 72, 8, 2}, 36000000};
  switch (type) {
    case 100: case 200: case 201: case 203: return kFast;
    case 1: case 2: case 3: case 7: case 300: case 301: case 302: case 305: return kUsb;
    default: return kPlain;
  }
}

}  // namespace

CMT9J003::CMT9J003(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 12;
  SetOutPixelFormat(type == 9 ? kMono8 : kBayerGR8);
  m_sensorCount = 1;
  // A starting value of 200 ms, replaced when SetFrameSpeed computes the real frame time.
  m_frameTimeNs = 200000000.0;
  m_clockHz = 36000000;
  m_img_pad_h = 500;
  m_img_pad_v = 50;
  m_frameSpeed = 2;
  SetSensorInfo(type == 9 ? "MT9J003M" : "MT9J003C", "CMOS_10M");
  mSensorCfg = {10, 160, 1000, 8000, 1, 10992, {2748, 32, 3664, 32, 7, 0}};
}

// Board 7 counts as well as the shared list. The clock, control and trigger steps depend on this
// result, while SetMode calls SetupFpgaFrame for every board.
bool CMT9J003::FpgaBoard() const {
  const int type = GetDeviceType();
  return type == 7 || IsOnsemiFpgaBoard(type);
}

int CMT9J003::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CMT9J003>(type, device, 0x0000, kChipId);
}

int CMT9J003::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 8 || m_sensorType == 9) &&
         "virtual void CMT9J003::GetCapability(SensorCapability&)");
  const int type = GetDeviceType();
  const bool narrow = type == 0 || type == 300 || type == 301 || type == 302 || type == 305;
  FillCapability(out, m_sensorType == 9, 14, 0x647E, {224, 128, 156}, !narrow);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9J003::Init() {
  const int type = GetDeviceType();
  Power_Up sequence = OnsemiPowerUpOf(type);
  if (type == 7) sequence = Power_Up::pin_23;
  if (type == 0) sequence = Power_Up::pins_66_65_long;
  return PowerUp(sequence, 0x20, 0x22, 0);
}

int CMT9J003::Standby() {
  WriteSensorReg(0x301A, 0x00D0);
  return CAMERA_STATUS_SUCCESS;
}

void CMT9J003::ComputeSkipping() {
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);
  // Skipping by 2 reads every other pixel pair (increment 3), by 4 increment 7.
  const uint16_t k = m_bin == 1 ? 3 : m_bin == 3 ? 7 : 1;
  m_xOddInc = m_yOddInc = k;
  // The end address is the last pixel actually read, so it moves back by the increment: eight
  // columns from 0 skipped by 2 read 0, 1, 4 and 5, and 0 + 8 - 3 = 5.
  m_rowEnd = static_cast<uint16_t>(m_rowStart + m_winHeight - k);
  m_colEnd = static_cast<uint16_t>(m_colStart + m_winWidth - k);
}

// A failure part way returns at once and leaves the steps already done in place, so a retry has to
// start again from the power-up.
int CMT9J003::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);

  const int type = GetDeviceType();
  const uint32_t width = m_pending.width;
  // The same four types that get the 80 MHz set in sensor_pll; the two lists are separate and must
  // agree.
  const bool fast = type == 100 || type == 200 || type == 201 || type == 203;
  m_img_pad_v = fast ? 180 : 250;
  m_img_pad_h = width + (fast ? 20 : 300);
  if (FpgaBoard()) {
    if (type == 100) status = SetupClock(25, 1, 2, 2, 13, 65, 14, 8);
    else if (fast) status = SetupClock(10, 1, 1, 1, 36, 6, 36, 36);
    else if (type >= 300) status = SetupClock(12, 1, 11, 8, 23, 23, 23, 23);
    else status = SetupClock(26, 1, 2, 2, 13, 26, 13, 8);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    Sleep(fast ? 10 : 20);
    if ((status = SetFpgaControl(m_dataWidth | 0x1C)) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  }

  if (type == 7) {
    // The two low bits select the sensors, and the masked value goes back into the caller's param:
    // 3 gives two sensors, 6 becomes 2 and gives one, 4 becomes 0 and is refused. The count must
    // be settled before SetFrameSpeed, which reads it.
    param->streamValue &= 0x03;
    m_sensorCount = static_cast<uint8_t>(std::popcount(static_cast<uint32_t>(param->streamValue)));
    if (m_sensorCount == 0) return CAMERA_STATUS_PARAMETER_INVALID;
  } else {
    m_sensorCount = 1;
  }
  ComputeWindow();
  ComputeSkipping();

  WriteSensorRegs({0x0103, 1, 0xFFFF, 20, 0x301A, 1, 0xFFFF, 20, 0x301A, 0x0010, 0x3064, 0x0805,
                   0x301E, 0, 0x301A, 0x90D8});
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); };
  WriteSensorRegs({0x3ECC, 0x0FE4, 0x316C, 0x0429, 0x3174, 0x8000, 0x3E40, 0xDC05, 0x3E42, 0x6E22,
                   0x3E44, 0xDC22, 0x3E46, 0xFF00, 0x3ED4, 0xF998, 0x3ED6, 0x9789, 0x3EDE, 0xE41A,
                   0x3EE0, 0xA43F, 0x3EE2, 0xA4BF, 0x3EEC, 0x1C21, 0x31AE, 0x0301, 0x3040, 0x0041,
                   0x0400, 0x0000, 0x0404, 0x0010, 0x3002, m_rowStart, 0x3004, m_colStart, 0x3006,
                   m_rowEnd, 0x3008, m_colEnd, 0x0382, m_xOddInc, 0x0386, m_yOddInc, 0x0342,
                   u16(m_hMax), 0x0340, u16(m_vMax), 0x034C, u16(m_width), 0x034E, u16(m_height)});
  if (type == 7) WriteFpgaReg(40, static_cast<uint32_t>(param->streamValue));
  // The sensors' widths add up while the height stays: two sensors of 3664 columns make a frame
  // 7328 wide, with the size of one passed separately.
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_sensorCount * m_width),
                          static_cast<int>(m_height), static_cast<int>(m_width),
                          static_cast<int>(m_height), 0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  // The first exposure is as many lines as the output is wide.
  m_expLines = std::min<uint32_t>(m_width, kMaxExposureLines);
  status = WriteSensorRegs({0x3170, 0x0071, 0x3010, 0x009C, 0x3014, 0x03F2, 0x3018, 0x0000,
                            0x0202, u16(m_expLines), 0x30D4, 0xB080});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  WriteSensorReg(0x305E, 0x1060);
  m_gainCode = 0x1060;
  Sleep(10);
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_exposureUs = m_expLines * m_lineTimeNs / 1000.0;
  m_gain = GainOfCode(0x1060);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9J003::SetFrameSpeed(int level) {
  // A level the driver does not have is refused before the PLL is touched.
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const int type = GetDeviceType();
  const Sensor_Pll& pll = sensor_pll(type);
  const uint16_t* p = pll.regs;
  WriteSensorRegs({0x0300, 4, 0x0302, 2});
  WriteSensorRegs({0x0300, p[0], 0x0302, p[1], 0x0304, p[2], 0x0306, p[3], 0x0308, p[4],
                   0x030A, p[5]});
  // Level 2 reads at full speed, except with two sensors on board 7.
  const bool full = level == 2 && !(type == 7 && m_sensorCount > 1);
  // Levels 0 and 1 write the same value and get the same timing; only m_frameSpeed tells them
  // apart.
  const int status = WriteSensorReg(0x3016, full ? 0x0121 : 0x0222);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_frameSpeed = static_cast<uint32_t>(level);
  m_clockHz = pll.hz;
  m_clockPeriodNs = 1e9 / m_clockHz;
  // With m_hMax at 4000 and a 48 MHz clock, a line takes 2000 periods, about 41,667 ns, at full
  // speed and twice that otherwise.
  m_lineTimeNs = (m_hMax / 2) * m_clockPeriodNs * (full ? 1 : 2);
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9J003::SetExposureLines(unsigned lines) { return WriteExposureLines(0x0202, lines); }

// Turns a code back into a gain in thousandths: 0x1060 holds 96, and (96000 - 32000) / 64 = 1000.
// The tests with more bits come first, because a code matching 0xD00 or 0xC80 also matches 0xC00.
// Values under 32 give 0 where the unsigned subtraction would wrap.
uint32_t CMT9J003::GainOfCode(uint16_t code) {
  const uint32_t m = code & 0x7Fu;
  if ((code & 0xC00) == 0) return m >= 32 ? (m * 1000 - 32000) / 64 : 0;
  if ((code & 0xD00) == 0xD00) return m * 250;
  if ((code & 0xC80) == 0xC80) return m * 125;
  if ((code & 0xC00) == 0xC00) return m * 4000 / 64;
  return m * 2000 / 64;
}

// The range picks the stage and the division rounds down, so m_gain can end below the request:
// 1200 gives 76 + 0x1020 = 0x106C, which reads back as 1187. Below 2000 the clamp limits the
// result to 1000 through 1484, and the top code gives 31750.
int CMT9J003::SetAnalogGain(int gain) {
  const uint32_t g = static_cast<uint32_t>(std::max(gain, 0));
  uint16_t code = 0;
  // The digital code holds 7 bits and never carries into the stage bits above it.
  if (g >= 16000) code = static_cast<uint16_t>(std::min<uint32_t>(g / 250, 0x7F) + 0x1D80);
  else if (g >= 8000) code = static_cast<uint16_t>(g / 125 + 0x1C80);
  else if (g >= 4000) code = static_cast<uint16_t>(g * 16 / 1000 + 0x1C00);
  else if (g >= 2000) code = static_cast<uint16_t>(g * 32 / 1000 + 0x1800);
  else code = static_cast<uint16_t>(std::clamp<uint32_t>(g * 64 / 1000 + 0x1020, 0x1060, 0x107F));
  const int status = WriteSensorReg(0x305E, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Updated only after the write succeeded, so a failed call leaves the previous gain on record.
  m_gainCode = code;
  m_gain = GainOfCode(code);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9J003::StartCapture() {
  if (FpgaBoard()) SetFpgaControl(m_dataWidth | 0x9C);
  WriteSensorReg(0x301A, 0x10DE);
  return CAMERA_STATUS_SUCCESS;
}

// Reverses the order of StartCapture: the sensor goes back to the value SetMode left in 0x301A and
// gets 100 ms before the FPGA control changes and its clock is disabled.
int CMT9J003::StopCapture() {
  WriteSensorReg(0x301A, 0x90D8);
  Sleep(100);
  if (FpgaBoard()) {
    SetFpgaControl(m_dataWidth | 0x11C);
    SetClockEnable(0);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CMT9J003::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  const bool fpga = FpgaBoard();
  if (!fpga && mode != 0) return CAMERA_STATUS_NOT_SUPPORTED;
  if (fpga) {
    const int status = WriteFpgaTrigger(mode, kTriggerTiming);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  const int status = WriteSensorReg(0x315E, 0);
  // Mode 0 succeeds whatever this write returns; modes 1 and 2 pass its status on.
  return mode == 0 ? CAMERA_STATUS_SUCCESS : status;
}

int CMT9J003::SoftTrigger() {
  return FpgaBoard() ? SoftTriggerPulse() : CAMERA_STATUS_NOT_SUPPORTED;
}

}  // namespace vnt
