/*
 * Turns mode, speed, gain, exposure and trigger requests into register writes on the sensor and,
 * on the FPGA boards, into clock, control word and trigger settings. SetMode does the whole
 * bring-up in a fixed order: power, board clock, sensor reset, window, FPGA frame, pixel clock,
 * then default exposure and gain. The device type selects the board clock and the PLL from two
 * lookups. Register 0x30B0 is shared by column gain and trigger, so SetFrameSpeed, SetAnalogGain
 * and SetTriggerSource all go through its shadow m_digitalTest. After SetMode, SetTriggerSource
 * writes the sensor's run state and StartCapture opens the FPGA side.
 */
#include "libVNTCameraSDK/src/AR0134.h"

#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;

// The sequencer: its start address, then 133 words into the data port.
constexpr auto kSequencer = join_rows(
    std::to_array<Reg_Row>({reg(0x3088, 0x8000), reg(0x3086, 0x3227), reg(0x3086, 0x0101),
                            reg(0x3086, 0x0F25), reg(0x3086, 0x0808), reg(0x3086, 0x0227)}),
    [] {
      std::array<Reg_Row, 127> rows{};
      for (Reg_Row& row : rows) row = open_value(0x3086);
      return rows;
    }(),
    std::to_array<Reg_Row>({reg(0x3086, 0x2C00)}));
// One address row and 133 data words: 6 known rows, 127 open ones and the last word. The open rows
// hold their places so that the last word stays the 133rd.
static_assert(kSequencer.size() == 134);

// The board clock of the FPGA boards, and the pause after it.
struct Board_Clock {
  // Passed to SetupClock in this order.
  uint8_t words[8];
  uint32_t pause_ms;
};
// Returns null for a board without an FPGA clock, which SetMode takes as the sign of a plain
// board. The entries are static, so the pointer stays valid after the return.
const Board_Clock* board_clock(int type) {
  static constexpr Board_Clock k100{{24, 1, 2, 2, 13, 13, 13, 8}, 20};
  static constexpr Board_Clock kUsb{{26, 1, 2, 2, 13, 13, 13, 11}, 20};
  static constexpr Board_Clock k300{{12, 1, 11, 8, 11, 23, 23, 23}, 20};
  static constexpr Board_Clock kGige{{24, 1, 3, 3, 18, 16, 36, 36}, 10};
  switch (type) {
    case 100: return &k100;
    case 1: case 2: case 3: return &kUsb;
    case 300: case 301: case 302: case 305: return &k300;
    case 200: case 201: case 203: return &kGige;
    default: return nullptr;
  }
}

// The pixel clock and sensor PLL (pre-divider, multiplier) before the frame-speed divider.
struct Sensor_Pll {
  // The rate at frame speed 2, where the divider is 1.
  uint32_t hz;
  uint16_t pre_divider, multiplier;
};
// Each rate equals 48 MHz / pre_divider * multiplier / 8, where 8 is what SetFrameSpeed writes to
// 0x302A: 48 / 8 * 99 / 8 = 74.25 MHz, 48 / 4 * 36 / 8 = 54 MHz. Change a rate and its two factors
// together, or the computed times no longer match the sensor.
Sensor_Pll sensor_pll(int type) {
  switch (type) {
    case 100: case 200: case 201: case 203: return {74250000, 8, 99};
    case 1: case 2: case 3: case 300: case 301: case 302: case 305: return {54000000, 4, 36};
    default: return {48000000, 4, 32};
  }
}

// ORed with m_dataWidth to form the FPGA control word. Start adds 0x80 to the setup bits, stop
// adds 0x100 instead.
constexpr uint16_t kSetupBits = 0x0C, kStartBits = 0x8C, kStopBits = 0x10C;
constexpr Onsemi_Trigger_Timing kTriggerTiming{2000, 2000, 50000};

}  // namespace

std::span<const Reg_Row> CAR0134::SequencerList() { return kSequencer; }

CAR0134::CAR0134(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 5;
  SetOutPixelFormat(type == 10 ? kMono8 : kBayerGR8);
  m_clockHz = 48000000;
  m_frameTimeNs = 200000000.0;
  // These two paddings stay in force on plain boards; on the FPGA boards SetMode replaces both
  // with 10.
  m_img_pad_h = 400;
  m_img_pad_v = 10;
  m_frameSpeed = 2;
  SetSensorInfo(type == 10 ? "AR0134M" : "AR0134C", "CMOS_1.2M");
  m_digitalTest = 0x0080;
  mSensorCfg = {10, 160, 1000, 10000, 1, 7680, {960, 32, 1280, 32, 1, 0}};
}

int CAR0134::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CAR0134>(type, device, 0x3000, kChipId);
}

int CAR0134::GetCapability(SensorCapability& out) {
  // Where asserts are compiled out, a type other than 10 is described as colour.
  assert((m_sensorType == 10 || m_sensorType == 11) &&
         "virtual void CAR0134::GetCapability(SensorCapability&)");
  FillCapability(out, m_sensorType == 10, 5, 0x213F, {177, 128, 177}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0134::Init() { return PowerUp(OnsemiPowerUpOf(GetDeviceType()), 0x20, 0x22, 10); }

// Writes the same value as StopCapture but leaves the board's control word and clock as they are.
int CAR0134::Standby() {
  WriteSensorReg(0x301A, 0x0058);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0134::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);

  if (const Board_Clock* clock = board_clock(GetDeviceType())) {
    m_img_pad_h = m_img_pad_v = 10;
    const uint8_t* w = clock->words;
    if ((status = SetupClock(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7])) != 0) return status;
    Sleep(clock->pause_ms);
    if ((status = SetFpgaControl(m_dataWidth | kSetupBits)) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  } else {
    if ((status = SetGpioDirection(67, 0)) != 0 || (status = SetGpio(67, 0)) != 0) return status;
  }

  // The order matters: the window is computed from the stored resolution, and WindowRegs and
  // SetupFpgaFrame below use the result.
  SetResolution(&param->resolution);
  ComputeWindow();

  // Bit 0 of 0x301A resets the sensor and loses earlier register settings, so the window, gains
  // and PLL have to be written after this point.
  if ((status = WriteSensorRegs({0x301A, 0x0001, 0xFFFF, 10, 0x301A, 0x00D8})) != 0) return status;
  Sleep(10);
  if ((status = WriteCompleteTable(kSequencer)) != 0) return status;

  const Window_Regs window = WindowRegs();
  const uint16_t* p = window.pairs;
  // The window supplies six register and value pairs. The 32 in 0x3058 and 0x305A is a gain of
  // 1.0, mirrored in the two colour gain codes once the write has succeeded.
  status = WriteSensorRegs({0x3058, 32, 0x305A, 32, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                            p[7], p[8], p[9], p[10], p[11], 0x30A2, 1, 0x30A6, 1, 0x3040, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_blueGainCode = m_redGainCode = 32;

  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = WriteSensorRegs({0x3032, 0x0020, 0x3064, 0x1802, 0x3028, 0x0000, 0x3046, 0x0100});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Comes before the exposure arithmetic below, which needs the line time of the new pixel clock.
  SetFrameSpeed(param->frameSpeed);

  if ((status = WriteSensorRegs({0x3012, 100, 0x305E, 32})) != 0) return status;
  m_expLines = 100;
  m_gainCode = 32;
  m_gain = 1000;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  // 100 lines at a line time of 22000 ns, for example, give 2200 us.
  m_exposureUs = 100 * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

// Levels 0, 1 and 2 divide the pixel clock by 4, 2 and 1; a 74.25 MHz board runs at 18.5625,
// 37.125 or 74.25 MHz.
int CAR0134::SetFrameSpeed(int level) {
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const Sensor_Pll pll = sensor_pll(GetDeviceType());
  const uint16_t divider = level == 0 ? 4 : level == 1 ? 2 : 1;
  m_frameSpeed = static_cast<uint32_t>(level);
  // 0x00D8 has the stream bit (bit 2) clear, so the PLL changes while the sensor is idle and the
  // sensor stays idle afterwards; SetTriggerSource(0) sets the bit. Writing 0x30B0 from the shadow
  // keeps the column gain and the trigger bit.
  const int status = WriteSensorRegs({0x301A, 0x00D8, 0x31D0, 1, 0x302C, divider, 0x302A, 8,
                                      0x302E, pll.pre_divider, 0x3030, pll.multiplier, 0x30B0,
                                      m_digitalTest, 0x301A, 0x00D8});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_clockHz = pll.hz / divider;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CAR0134::SetExposureLines(unsigned lines) { return WriteExposureLines(0x3012, lines); }

int CAR0134::SetAnalogGain(int gain) {
  // The digital gain register: 32 = 1.0, 40 = 1.25.
  const Column_Gain_Step& step = ColumnGainStep(gain);
  const uint16_t digital = step.times_1_25 ? 40 : 32;
  // Replaces only bits 4 and 5: a shadow of 0x0480 with column bits 0x20 becomes 0x04A0, so the
  // trigger bit 0x400 survives a gain change.
  const uint16_t shadow = static_cast<uint16_t>((m_digitalTest & ~0x30u) | step.column_bits);
  const int status = WriteSensorRegs({0x30B0, shadow, 0x305E, digital});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The shadow and the gain fields change only after the write succeeded, so a failed call leaves
  // the old state. m_gain reports the lower bound of the chosen step, not the requested gain.
  m_digitalTest = shadow;
  m_gainCode = digital;
  m_gain = static_cast<uint32_t>(step.from);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0134::StartCapture() {
  if (IsOnsemiFpgaBoard(GetDeviceType())) SetFpgaControl(m_dataWidth | kStartBits);
  return CAMERA_STATUS_SUCCESS;
}

// The sensor is idled first, while the board clock is still on; if that write fails, the FPGA is
// left untouched.
int CAR0134::StopCapture() {
  const int status = WriteSensorReg(0x301A, 0x0058);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (IsOnsemiFpgaBoard(GetDeviceType())) {
    SetFpgaControl(m_dataWidth | kStopBits);
    SetClockEnable(0);
  }
  return CAMERA_STATUS_SUCCESS;
}

// A mode outside 0 to 2 changes nothing and still returns success. The FPGA trigger is set before
// the sensor, so an FPGA error leaves the sensor's registers alone.
int CAR0134::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CAMERA_STATUS_SUCCESS;
  if (IsOnsemiFpgaBoard(GetDeviceType()) &&
      (status = WriteFpgaTrigger(mode, kTriggerTiming)) != 0)
    return status;
  // Bit 10 of the digital test register lets the trigger start an exposure.
  const uint16_t shadow = static_cast<uint16_t>(mode == 0 ? m_digitalTest & ~0x400u
                                                          : m_digitalTest | 0x400u);
  // The two values differ only in bit 2, the stream bit: set for free running, clear when a
  // trigger starts the exposures.
  const uint16_t control = mode == 0 ? 0x1D94 : 0x1D90;
  m_digitalTest = shadow;
  if (mode == 2) {
    if ((status = WriteSensorReg(0x30B0, shadow)) != 0) return status;
    return WriteSensorReg(0x301A, control);
  }
  return WriteSensorRegs({0x30B0, shadow, 0x301A, control});
}

int CAR0134::SoftTrigger() { return PulseTrigger(IsOnsemiFpgaBoard(GetDeviceType()), 1); }

}  // namespace vnt
