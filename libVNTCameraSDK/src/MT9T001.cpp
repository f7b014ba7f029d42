/*
 * Runs an image sensor whose timing is shaped by a clock divider and by horizontal and vertical
 * blanking. SetMode powers up, sets the board and window, and calls SetFrameSpeed for the first
 * timing. SetLongExposure later bends that timing towards a requested frame time, trying the
 * vertical blanking first, then one divider step, then the line length. Both keep m_divider, the
 * blanking, m_hMax, m_vMax and the line and frame times in agreement, and SetExposureLines
 * converts with the resulting line time, so an exposure should be set again after the timing
 * changes.
 */
#include "libVNTCameraSDK/src/MT9T001.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr uint32_t kBaseClockHz = 48000000;
constexpr Onsemi_Trigger_Timing kTriggerTiming{1000, 1000, 50000};

// The boards that clock the sensor and take its frames through an FPGA; the others get no
// clock, FPGA or GPIO set-up.
bool fpga_board(int type) {
  switch (type) {
    case 1: case 2: case 3: case 200: case 201: case 203:
    case 300: case 301: case 302: case 305:
      return true;
    default:
      return false;
  }
}

// The code of register 0x35 for a gain in thousandths, within the 16-bit register.
uint16_t gain_code(int gain) {
  // Negative gains count as 0, which also keeps the conversion to unsigned from producing a huge
  // value.
  const uint64_t g = static_cast<uint64_t>(std::max(gain, 0));
  // Each range has its own step: 1000 gives 8, 4250 gives 17 + 64 = 81, and 9000 gives 1 + 96 =
  // 97. Division truncates, so 1100 also gives 8.
  if (g <= 4249) return static_cast<uint16_t>(g * 8 / 1000);
  if (g <= 8000) return static_cast<uint16_t>(g * 4 / 1000 + 64);
  return static_cast<uint16_t>(std::min<uint64_t>((g - 8000) / 1000 + 96, 0xFFFF));
}

// Undoes gain_code for the codes it produces: 8 gives 1000, 81 gives (81000 - 64000) / 4 = 4250,
// 97 gives 9000. Reading the code back reports the gain after truncation, not the one requested.
uint32_t gain_of_code(uint32_t code) {
  if (code <= 80) return code * 1000 / 8;
  if (code <= 95) return (code * 1000 - 64000) / 4;
  return code * 1000 - 88000;
}

}  // namespace

CMT9T001::CMT9T001(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 7;
  SetOutPixelFormat(kBayerGR8);
  m_divider = 0;
  m_clockHz = kBaseClockHz;
  m_frameTimeNs = 200000000.0;
  m_img_pad_h = 255;
  m_img_pad_v = 100;
  m_frameSpeed = 2;
  SetSensorInfo("MT9T001", "CMOS_3M");
  mSensorCfg = {10, 160, 1000, 32000, 1, 12288, {1536, 32, 2048, 32, 7, 0}};
}

int CMT9T001::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CMT9T001>(type, device, 0x00, kChipId);
}

int CMT9T001::GetCapability(SensorCapability& out) {
  assert(m_sensorType == 1 && "virtual void CMT9T001::GetCapability(SensorCapability&)");
  FillCapability(out, false, 7, 0x27FF, {161, 128, 161}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::Init() {
  const int type = GetDeviceType();
  Power_Up sequence = Power_Up::none;
  if (type == 0) sequence = Power_Up::pins_66_65_short;
  else if (fpga_board(type)) sequence = OnsemiPowerUpOf(type);
  return PowerUp(sequence, 0xBA, 0x21, 20);
}

int CMT9T001::Standby() {
  WriteSensorReg(0x07, 0);
  return CAMERA_STATUS_SUCCESS;
}

double CMT9T001::PeriodOfDivider(uint32_t divider) {
  // A divider of 0 means the undivided 48 MHz, about 20.8 ns. Any other value divides by twice
  // itself: 1 gives 24 MHz and 2 gives 12 MHz.
  return divider == 0 ? 1e9 / kBaseClockHz : 1e9 / (kBaseClockHz / (2.0 * divider));
}

void CMT9T001::WriteDivider(uint32_t divider) {
  // Only seven bits reach the register. This method updates the divider and m_clockHz, but leaves
  // m_clockPeriodNs and the line time to the caller.
  m_divider = divider & 0x7F;
  WriteSensorReg(0x0A, static_cast<uint16_t>(m_divider));
  Sleep(10);
  m_clockHz = m_divider == 0 ? kBaseClockHz : kBaseClockHz / (2 * m_divider);
}

int CMT9T001::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = SetOutPixelFormat(param->mediaType)) != 0) return status;

  const int type = GetDeviceType();
  // Short blanking for the FPGA boards; the default case below goes back to longer values.
  // SetFrameSpeed writes whichever was chosen, so this has to come before it.
  m_img_pad_h = 10;
  m_img_pad_v = 2;
  switch (type) {
    case 1: case 2: case 3:
      if ((status = SetupClock(26, 1, 2, 2, 13, 13, 13, 11)) != 0) return status;
      Sleep(10);
      status = SetFpgaControl(m_dataWidth | 0x0D);
      break;
    case 200: case 201: case 203:
      if ((status = SetupClock(12, 1, 1, 1, 9, 9, 36, 36)) != 0) return status;
      Sleep(10);
      status = SetFpgaControl(m_dataWidth | 0x0D);
      break;
    // These boards get no clock set-up here and take the 0x0C word, where the two groups above use
    // 0x0D.
    case 300: case 301: case 302: case 305: status = SetFpgaControl(m_dataWidth | 0x0C); break;
    default:
      m_img_pad_h = 255;
      m_img_pad_v = 10;
      break;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (fpga_board(type) && (status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  SetResolution(&param->resolution);
  ComputeWindow();
  // The window starts where it was asked, odd positions included; the row and column modes
  // take the requested bin code.
  m_roiX = static_cast<uint16_t>(m_pending.x);
  m_roiY = static_cast<uint16_t>(m_pending.y);
  // The offsets shift the requested position within the sensor array: x = 101 starts at column
  // 133, and y = 0 at row 20. This must follow ComputeWindow so that these starts are the ones
  // written.
  m_colStart = static_cast<uint16_t>(m_roiX + 32);
  m_rowStart = static_cast<uint16_t>(m_roiY + 20);
  m_bin = m_bin2 = static_cast<uint16_t>(m_pending.bin);

  if ((status = WriteSensorRegs({0x0D, 1, 0xFFFF, 10, 0x0D, 0, 0xFFFF, 10, 0x49, 0})) != 0)
    return status;
  m_blackLevel = 0;

  // A level outside 0 to 2 is the one failure SetFrameSpeed returns, and it is reported here as
  // not supported.
  if (SetFrameSpeed(param->frameSpeed) != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_NOT_SUPPORTED;

  // Register 0x07 is held at 0 while these settings load. The 375 lines and the 0xC740 in 0x1E are
  // interim values, replaced by 10 lines and 0xC640 at the end of the method.
  status = WriteSensorRegs({0x07, 0, 0x08, 0, 0x09, 375, 0x07, 0, 0x1E, 0xC740, 0x07, 0, 0x08, 0,
                            0x09, 375, 0x35, 16, 0xFFFF, 10, 0x01, m_rowStart, 0x02, m_colStart,
                            0x22, m_bin, 0x23, m_bin2, 0x03,
                            static_cast<uint16_t>(m_winHeight - 1), 0x04,
                            static_cast<uint16_t>(m_winWidth - 1), 0x07, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = 16;

  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;

  // Must match the 10 written to 0x09 and the 10 in m_exposureUs below.
  m_expLines = 10;
  if ((status = WriteSensorRegs({0x08, 0, 0x09, 10, 0x07, 0, 0x1E, 0xC640})) != 0) return status;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  m_exposureUs = 10 * m_lineTimeNs / 1000.0;
  m_gain = gain_of_code(16);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::SetFrameSpeed(int level) {
  // Indexed by level: level 0 divides to 12 MHz, level 1 to 24 MHz, and level 2 leaves 48 MHz.
  static constexpr uint32_t kDividers[3] = {2, 1, 0};
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = static_cast<uint32_t>(level);
  const uint32_t divider = kDividers[level];
  m_hMax = static_cast<uint32_t>(m_img_pad_h + m_width + kLineOverhead);
  m_vMax = static_cast<uint32_t>(m_height + m_img_pad_v);
  m_clockPeriodNs = PeriodOfDivider(divider);
  m_lineTimeNs = m_hMax * m_clockPeriodNs;
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  WriteDivider(divider);
  WriteSensorRegs({0x05, static_cast<uint16_t>(m_img_pad_h), 0x06,
                   static_cast<uint16_t>(m_img_pad_v)});
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

void CMT9T001::FitLine(double target_ns) {
  // Clocks one line may take if m_vMax lines are to fill the target. Rounding down keeps the frame
  // from exceeding the target unless the minimum blanking forces it.
  const double clocks = target_ns / (m_vMax * m_clockPeriodNs);
  const double blank = std::floor(clocks) - static_cast<double>(m_width + kLineOverhead);
  // Clamped while still a double, because a negative blank converted straight to an unsigned type
  // would be undefined.
  m_img_pad_h = static_cast<uint64_t>(
      std::clamp(blank, static_cast<double>(kMinHBlank), static_cast<double>(kMaxHBlank)));
  m_hMax = static_cast<uint32_t>(m_width + kLineOverhead + m_img_pad_h);
  m_lineTimeNs = m_hMax * m_clockPeriodNs;
}

void CMT9T001::FitBlanking(int64_t vb, double target_ns) {
  // When the wanted blanking is out of range it stops at the limit, and FitLine changes the line
  // length to make up the difference. FitLine reads m_vMax, so that is updated first.
  m_img_pad_v = static_cast<uint64_t>(std::clamp(vb, kMinVBlank, kMaxVBlank));
  m_vMax = static_cast<uint32_t>(m_height + m_img_pad_v);
  if (vb < kMinVBlank || vb > kMaxVBlank) FitLine(target_ns);
}

int CMT9T001::SetLongExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  double target_ns = us * 1000.0;
  if (us > kLongExposureMaxUs) target_ns = kLongExposureMaxUs * 1000.0;
  // Written as a negated comparison so that NaN also ends up at the minimum.
  if (!(us >= kLongExposureMinUs)) target_ns = kLongExposureMinUs * 1000.0;

  const int64_t height = static_cast<int64_t>(m_height);
  // The target in lines at the present line time, rounded to nearest. Taking the window height off
  // gives the blanking, which is negative when the target is shorter than the window.
  const int64_t wanted = static_cast<int64_t>(target_ns / m_lineTimeNs + 0.5);
  const int64_t vb = wanted - height;
  // The blanking the timing gives once the clock has moved by a step.
  const auto retime = [&](uint32_t divider) {
    // The period and line time must be renewed before the blanking is worked out, since the same
    // target spans half as many lines after the clock is halved.
    m_divider = divider;
    m_clockPeriodNs = PeriodOfDivider(divider);
    m_lineTimeNs = m_hMax * m_clockPeriodNs;
    FitBlanking(static_cast<int64_t>(target_ns / m_lineTimeNs) - height, target_ns);
  };
  uint32_t divider = m_divider;
  if (wanted > static_cast<int64_t>(m_vMax)) {
    if (vb <= kMaxVBlank) {
      FitBlanking(vb, target_ns);
    } else {
      // The divider climbs 0, 1, 2, 4 and so on, halving the clock each time. One call moves it by
      // one step at most; FitBlanking covers what remains.
      const uint32_t slower = divider == 0 ? 1 : divider * 2;
      // At the slowest clock the divider stays and the line takes the rest.
      if (slower > kMaxDivider) FitBlanking(vb, target_ns);
      else retime(divider = slower);
    }
  } else if (vb >= kMinVBlank) {
    // A shorter frame that still leaves enough blanking needs no clock change.
    FitBlanking(vb, target_ns);
  } else if (divider == 0) {
    // The clock is already at its fastest, so the blanking stops at its minimum and the line is
    // shortened instead.
    FitBlanking(vb, target_ns);
  } else {
    // The reverse of the slowing step: 4, 2, 1, then 0, each doubling the clock.
    retime(divider = divider == 1 ? 0 : divider / 2);
  }

  m_frameTimeNs = m_vMax * m_lineTimeNs;
  // The timing was worked out in members alone; from here the divider and then the blanking are
  // sent to the sensor.
  WriteDivider(divider);
  const int status = WriteSensorRegs({0x05, static_cast<uint16_t>(m_img_pad_h), 0x06,
                                      static_cast<uint16_t>(m_img_pad_v)});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::GetLongExposureRange(int* min, int* max) {
  if (min) *min = kLongExposureMinUs;
  if (max) *max = kLongExposureMaxUs;
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::SetExposureLines(unsigned lines) {
  m_expLines = lines;
  m_exposureUs = lines * m_lineTimeNs / 1000.0;
  // High half to 0x08, low half to 0x09: 70000 lines write 1 and 4464.
  return WriteSensorRegs({0x08, static_cast<uint16_t>(lines >> 16), 0x09,
                          static_cast<uint16_t>(lines & 0xFFFF)});
}

int CMT9T001::SetAnalogGain(int gain) {
  const uint16_t code = gain_code(gain);
  const int status = WriteSensorReg(0x35, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = gain_of_code(code);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::SetBlackLevel(int level) {
  // Only the low eight bits count, so 300 becomes 44. The register takes the level shifted up by
  // four bits, 44 becoming 0x2C0.
  m_blackLevel = static_cast<uint32_t>(level) & 0xFF;
  WriteSensorReg(0x49, static_cast<uint16_t>(m_blackLevel << 4));
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::StartCapture() {
  WriteSensorReg(0x07, 2);
  const int type = GetDeviceType();
  // Boards 301 and 302 are tested first because fpga_board accepts them too and would give them
  // the other word.
  if (type == 301 || type == 302) SetFpgaControl(m_dataWidth | 0x8C);
  else if (fpga_board(type)) SetFpgaControl(m_dataWidth | 0x8D);
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::StopCapture() {
  WriteSensorReg(0x07, 0);
  const int type = GetDeviceType();
  if (type == 301 || type == 302) {
    SetFpgaControl(m_dataWidth | 0x10C);
  } else if (fpga_board(type)) {
    SetFpgaControl(m_dataWidth | 0x10D);
    // Comes after the sensor and the FPGA have been told to stop; boards 301 and 302 keep their
    // clock on.
    SetClockEnable(0);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CMT9T001::SetTriggerSource(int mode) {
  // A mode outside 0 to 2 is accepted without touching the FPGA or the sensor.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CAMERA_STATUS_SUCCESS;
  if (fpga_board(GetDeviceType()) && (status = WriteFpgaTrigger(mode, kTriggerTiming)) != 0)
    return status;
  return WriteSensorReg(0x1E, mode == 0 ? 0xC640 : 0xC740);
}

int CMT9T001::SoftTrigger() {
  // On these boards the FPGA makes the pulse; on the others register 0x0B of the sensor triggers
  // the frame.
  if (fpga_board(GetDeviceType())) return SoftTriggerPulse();
  return WriteSensorReg(0x0B, 1);
}

}  // namespace vnt
