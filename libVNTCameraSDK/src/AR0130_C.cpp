/*
 * Drives one image sensor through 16-bit register writes and adapts each step to the board it sits
 * on. The device type sorts boards into three groups, those with an FPGA, the word board and plain
 * ones, and nearly every method branches on that. `SetMode` is the entry point for configuration:
 * it powers the sensor through `Init`, prepares the board, then writes window, clock and exposure
 * registers. The members for clock, line time, gain and exposure mirror what was written, so a
 * register changed without its member leaves later calculations wrong. Capture and trigger methods
 * expect a configured sensor.
 */
#include "libVNTCameraSDK/src/AR0130_C.h"

#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kBayerGR8 = 0x01080008;
// The device type whose image format is reported with a doubled width; see `GetImageFormat`.
constexpr int kWordBoard = 303;
constexpr Onsemi_Trigger_Timing kTriggerTiming{1, 2000, 50000};

// The sequencer: its start address, then 79 words into the data port, of which the first four
// are known.
constexpr auto kSequencer = join_rows(
    std::to_array<Reg_Row>({reg(0x3088, 0x8000), reg(0x3086, 0x0225), reg(0x3086, 0x5050),
                            reg(0x3086, 0x2D26), reg(0x3086, 0x0828)}),
    [] {
      std::array<Reg_Row, 75> rows{};
      for (Reg_Row& row : rows) row = open_value(0x3086);
      return rows;
    }());
// Five written-out rows plus 75 generated ones; a row added or lost stops the build.
static_assert(kSequencer.size() == 80);

}  // namespace

std::span<const Reg_Row> CAR0130C::SequencerList() { return kSequencer; }

CAR0130C::CAR0130C(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 5;
  SetOutPixelFormat(kBayerGR8);
  // The clock here and the frame speed below belong together: level 2 uses divider 1, which is 48
  // MHz in `SetFrameSpeed`.
  m_clockHz = 48000000;
  m_frameTimeNs = 200000000.0;
  m_img_pad_h = 500;
  m_img_pad_v = 50;
  m_frameSpeed = 2;
  SetSensorInfo("AR0130", "CMOS_1.2M");
  mSensorCfg = {10, 160, 1000, 10000, 1, 7680, {960, 32, 1280, 32, 1, 0}};
}

// Adds type 9 to the shared set of FPGA boards. Use this test and not `IsOnsemiFpgaBoard` alone,
// or type 9 would be handled as a plain board.
bool CAR0130C::FpgaBoard() const {
  const int type = GetDeviceType();
  return type == 9 || IsOnsemiFpgaBoard(type);
}

int CAR0130C::Probe(SensorTypeE type, imginf* device) {
  return ProbeChip<CAR0130C>(type, device, 0x3000, kChipId);
}

int CAR0130C::GetCapability(SensorCapability& out) {
  // Checked only in builds with assertions enabled; with NDEBUG the capability is filled for any
  // sensor type.
  assert(m_sensorType == 2 && "virtual void CAR0130C::GetCapability(SensorCapability&)");
  FillCapability(out, false, 5, 0x213F, {177, 128, 177}, GetDeviceType() != 0);
  return CAMERA_STATUS_SUCCESS;
}

// Starts from the power-up order shared by the sensor family and replaces it for some boards. Type
// 9 is settled first and its `pin_23` does not match the next test, so the two overrides do not
// interfere.
int CAR0130C::Init() {
  const int type = GetDeviceType();
  Power_Up sequence = OnsemiPowerUpOf(type);
  if (type == 9) sequence = Power_Up::pin_23;
  if (sequence == Power_Up::pins_23_71_65 || type == kWordBoard) sequence = Power_Up::pins_65_23_71;
  return PowerUp(sequence, 0x20, 0x22, 20);
}

int CAR0130C::Standby() {
  WriteSensorReg(0x301A, 0x0058);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0130C::GetImageFormat(stImageInfo* out) {
  const int status = COnsemiSensor::GetImageFormat(out);
  if (status == CAMERA_STATUS_SUCCESS && GetDeviceType() == kWordBoard) {
    // The word board counts two units of width per pixel. A 1280 x 960 window is reported as 2560
    // wide with a size of 2457600, while the height stays as it is. `m_width` itself remains in
    // pixels, which the window and FPGA set-up rely on.
    out->width = static_cast<int>(2 * m_width);
    out->size = static_cast<int>(2 * m_width * m_height);
  }
  return status;
}

// The parameter is checked before anything is powered. Each later step returns at its first
// failure, so an error can leave the sensor powered and partly configured; a new call starts again
// from `Init`.
int CAR0130C::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);

  const int type = GetDeviceType();
  // Replaces the constructor's 50 on every board. The horizontal padding is chosen per board
  // below, and both are in place before `ComputeWindow` runs.
  m_img_pad_v = 10;
  if (FpgaBoard()) {
    const bool gige = type == 200 || type == 201 || type == 203;
    m_img_pad_h = gige || type == 100 ? 10 : 20;
    if (type == 100) status = SetupClock(24, 1, 2, 2, 13, 13, 13, 8);
    else if (type >= 1 && type <= 3) status = SetupClock(26, 1, 2, 2, 13, 13, 13, 11);
    else if (gige) status = SetupClock(24, 1, 3, 3, 18, 16, 36, 36);
    // Types such as 9 and 300 get no clock set-up here. For them `status` still holds the success
    // of `Init`, so the check passes and the wait is skipped.
    const bool clocked = type == 100 || (type >= 1 && type <= 3) || gige;
    if (status != CAMERA_STATUS_SUCCESS) return status;
    if (clocked) Sleep(20);
    // The GigE boards take the control word without the data width.
    if ((status = SetFpgaControl(gige ? 0x0C : m_dataWidth | 0x0C)) != 0) return status;
    if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  } else if (type == kWordBoard) {
    m_img_pad_h = 200;
    if ((status = SetFpgaControl(0)) != 0) return status;
  } else {
    m_img_pad_h = 400;
    if ((status = SetGpioDirection(67, 0)) != 0 || (status = SetGpio(67, 0)) != 0) return status;
  }

  // The resolution has to be set before the window is computed, and `WindowRegs` further down
  // reads the result.
  SetResolution(&param->resolution);
  ComputeWindow();

  if ((status = WriteSensorRegs({0x301A, 0x0001, 0xFFFF, 50, 0x301A, 0x10D8})) != 0) return status;
  Sleep(10);
  // The sequencer and the analogue set-up that follows it in one list; the sequencer is not
  // known whole and stays out.
  if ((status = WriteCompleteTable(kSequencer)) != 0) return status;
  status = WriteSensorRegs({0x309E, 0x0000, 0x30E4, 0x6372, 0x30E2, 0x7253, 0x30E0, 0x5470,
                            0x30E6, 0xC4CC, 0x30E8, 0x8050, 0xFFFF, 10,     0x3082, 0x0029,
                            0x301E, 0x00C8, 0x3EDA, 0x0F03, 0x3EDE, 0xC005, 0x3ED8, 0x09EF,
                            0x3EE2, 0xA46B, 0x3EE0, 0x047D, 0x3EDC, 0x0070, 0x3044, 0x0404,
                            0x3EE6, 0x8303, 0x3EE4, 0xD208, 0x3ED6, 0x00BD, 0x30B0, 0x1300,
                            0x30D4, 0xE007, 0x301A, 0x10D8});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  if ((status = WriteSensorReg(0x301A, 0x10D8)) != 0) return status;
  Sleep(10);

  // `p` points into this local object, which must stay alive until the write is done. It supplies
  // six address and value pairs.
  const Window_Regs window = WindowRegs();
  const uint16_t* p = window.pairs;
  status = WriteSensorRegs({0x3058, 32, 0x305A, 32, 0x30BA, 0, 0x3012, 672, 0x3032, 0x0020, p[0],
                            p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11]});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Mirrors the value 32 just written to 0x3058 and 0x305A.
  m_blueGainCode = m_redGainCode = 32;
  // The binning code of the two bin codes, both 0 here.
  const uint16_t binning = m_bin2 != 1 ? 0 : m_bin == 1 ? 2 : 1;
  if ((status = WriteSensorReg(0x3032, binning)) != 0) return status;
  if ((status = WriteSensorRegs({0x3032, 0x0000, 0x3064, 0x1802, 0x3028, 0x0000})) != 0)
    return status;
  // Comes before the final exposure and gain writes because it leaves 0x1300 in 0x30B0, which they
  // set back to 0. It also rejects a level outside 0 to 2.
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_width), static_cast<int>(m_height),
                          static_cast<int>(m_width), static_cast<int>(m_height), 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorRegs({0x3012, 100, 0x305E, 32, 0x30B0, 0x0000, 0x3EE4, 0xD208})) != 0)
    return status;
  // These members repeat the registers written just above: 100 lines in 0x3012 and 32 in 0x305E.
  m_expLines = 100;
  m_gainCode = 32;
  Sleep(10);
  m_gain = 1000;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  // Uses the line time as it stands after `SetFrameSpeed`. With 30000 ns per line, 100 lines make
  // 3000 us.
  m_exposureUs = 100 * m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

// The board alone fixes the pre-divider and multiplier; the level changes only the divider. Levels
// 0, 1 and 2 give dividers 4, 2 and 1, so level 1 sets `m_clockHz` to 24000000. A bad level is
// refused before any state or register changes.
int CAR0130C::SetFrameSpeed(int level) {
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  uint16_t pre_divider = 4, multiplier = 32;
  switch (GetDeviceType()) {
    case 100: case 200: case 201: case 203: pre_divider = 8; multiplier = 99; break;
    case 1: case 2: case 3: case 9: case 300: case 301: case 302: case 305: multiplier = 36; break;
    default: break;
  }
  // The timing counts 12, 24 or 48 MHz on every board.
  const uint16_t divider = level == 0 ? 4 : level == 1 ? 2 : 1;
  m_frameSpeed = static_cast<uint32_t>(level);
  const int status = WriteSensorRegs({0x301A, 0x10D8, 0x31D0, 1, 0x302C, divider, 0x302A, 8,
                                      0x302E, pre_divider, 0x3030, multiplier, 0x30B0, 0x1300,
                                      0x301A, 0x10D8});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The clock must be stored before `UpdateTimes`, and only after the registers were accepted.
  m_clockHz = 48000000u / divider;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CAR0130C::SetExposureLines(unsigned lines) { return WriteExposureLines(0x3012, lines); }

// The gain is set in steps, not continuously: `m_gain` takes the `from` value of the chosen step,
// which can differ from the gain asked for. Both members change only after the write succeeded.
int CAR0130C::SetAnalogGain(int gain) {
  // The column gain bits are the whole of register 0x30B0; 0x3EE4 selects the factor 1.25.
  const Column_Gain_Step& step = ColumnGainStep(gain);
  const uint16_t factor = step.times_1_25 ? 0xD308 : 0xD208;
  const int status = WriteSensorRegs({0x30B0, step.column_bits, 0x3EE4, factor});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = factor;
  m_gain = static_cast<uint32_t>(step.from);
  return CAMERA_STATUS_SUCCESS;
}

// Sets bit 0x80 on top of the 0x0C used during set-up; plain boards need no write. The sensor's
// control register 0x301A is left alone, so after `StopCapture` has put 0x0058 there, another
// method has to write it again.
int CAR0130C::StartCapture() {
  if (FpgaBoard()) SetFpgaControl(m_dataWidth | 0x8C);
  else if (GetDeviceType() == kWordBoard) SetFpgaControl(0x84);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0130C::StopCapture() {
  // The sensor is written first, before the FPGA control changes and the clock is switched off.
  WriteSensorReg(0x301A, 0x0058);
  if (FpgaBoard()) {
    SetFpgaControl(m_dataWidth | 0x10C);
    SetClockEnable(0);
  } else if (GetDeviceType() == kWordBoard) {
    SetFpgaControl(0);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CAR0130C::SetTriggerSource(int mode) {
  // A mode outside 0 to 2 is ignored and still answers success.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  if (FpgaBoard()) {
    const int status = WriteFpgaTrigger(mode, kTriggerTiming);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  // Compared with mode 0, modes 1 and 2 clear bit 2, and mode 1 clears bit 12 as well. On FPGA
  // boards this write is reached only once the board's trigger has been set.
  return WriteSensorReg(0x301A, mode == 0 ? 0x1D94 : mode == 1 ? 0x0D90 : 0x1D90);
}

// The trigger line without a pause on plain boards.
int CAR0130C::SoftTrigger() { return PulseTrigger(FpgaBoard(), 0); }

}  // namespace vnt
