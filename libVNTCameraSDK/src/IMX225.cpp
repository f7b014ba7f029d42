/*
 * Runs the sensor through set-up, streaming and exposure control, with extra handling on board 8
 * for long exposures. SetMode sets the clock, writes the start-up list and readout registers, and
 * then lets SetFrameSpeed and WriteWindow program the frame and window. On board 8 SetExposure
 * first settles the clock, then the line length, and finally counts lines for SetExposureLines.
 * These steps share m_clockHz, m_hMax and the line time, so a change of clock or line length has
 * to go through UpdateTiming before lines are counted again. m_longBits goes into each FPGA
 * control word so that the chosen clock survives start and stop.
 */
#include "libVNTCameraSDK/src/IMX225.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

constexpr Board_Reset kResets[] = {{100, 28}, {201}, {8, 23}};

// SetFrameSpeed passes the same registers to WriteFrameTiming, so exposure and frame timing stay
// on one set of addresses.
constexpr Shutter_Rule kShutter{{0x3018, 0x01, 0x301B, 0x3F, 0x3020, 0x01},
                                CIMX225::kMaxExposureLines - 3,
                                CIMX225::kMaxExposureLines,
                                3,
                                2,
                                1,
                                Shutter_Rule::Log::none};

// 40 rows with one pause; only the first seven and the last three are known.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x3000, 0x01), reg(0x3001, 0x00), wait_ms(10), reg(0x300F, 0x00),
                            reg(0x3012, 0x2C), reg(0x3013, 0x01), reg(0x3016, 0x09)}),
    open_rows<30>(),
    std::to_array<Reg_Row>({reg(0x329A, 0x12), reg(0x329B, 0xF1), reg(0x329C, 0x0C)}));
// The pause counts as a row: 7 + 30 + 3 = 40.
static_assert(kStartupList.size() == 40);

constexpr int kSlowBoard = 8;
constexpr int kBoardClockHz = 96000000, kSlowClockHz = 1000000;
// Exposures (microseconds) that board 8 takes at the 1 MHz clock.
constexpr double kSlowClockAboveUs = 20000000.0;

}  // namespace

std::span<const Reg_Row> CIMX225::StartupList() { return kStartupList; }

CIMX225::CIMX225(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 5;
  m_clockHz = 37125000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX225", "CMOS_1.2M");
  mSensorCfg = {60, 160, 0, 72000, 1, 7680, {960, 32, 1280, 32, 3, 1}};
  SetOutPixelFormat(kBayerGR8);
}

bool CIMX225::OnBoard() const {
  const int type = GetDeviceType();
  return type == 100 || type == 201 || type == kSlowBoard;
}

int CIMX225::GetCapability(SensorCapability& out) {
  assert(m_sensorType == 51 && "false");
  FillCapability(out, false, 5, 0x32, {213, 128, 240}, k8And16Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX225::Init() { return PowerUp(kResets, 0x34, 0x12); }

// Despite their names, these two members feed the sensor's window registers in WriteWindow; the
// FPGA gets m_cropX and m_cropY instead. Run this before WriteWindow, or the old start is sent.
void CIMX225::ApplyWindow() {
  ApplyPendingWindow();
  m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 24);
  m_fpgaCropTop = static_cast<uint16_t>(m_roiY + 8);
}

// Small windows are raised to 304 lines and 372 columns, and wider ones get 4 extra columns. A
// width of 1280 becomes 1284, or 0x504, sent as 0x04 and 0x05.
int CIMX225::WriteWindow() {
  const uint32_t xs = m_fpgaCropLeft, ys = m_fpgaCropTop;
  const auto height = static_cast<uint32_t>(m_height <= 303 ? 304 : m_height);
  const auto width = static_cast<uint32_t>(m_width + 4 <= 371 ? 372 : m_width + 4);
  return WriteSensorRegs({0x3036, 0x10, 0x3038, lo(ys), 0x3039, u16((ys >> 8) & 3), 0x303A,
                          lo(height), 0x303B, u16((height >> 8) & 3), 0x303C, lo(xs), 0x303D,
                          u16((xs >> 8) & 7), 0x303E, lo(width), 0x303F, u16((width >> 8) & 7)});
}

// Board 8 replaces the line limit after each change of clock, line length or frame, because the
// time one line takes varies there.
void CIMX225::UpdateTiming() {
  UpdateTimes();
  if (GetDeviceType() == kSlowBoard) mSensorCfg.expLinesMax = LinesIn(2000000000.0);
}

int CIMX225::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  // A length saved under the previous mode must not be restored into this one.
  m_savedHMax = 0;
  const int type = GetDeviceType();
  const bool sixteen_bit = m_dataWidth == 0x30;
  // Board 8 runs with mode 0 at either data width; elsewhere 16-bit data alone selects it.
  m_adcMode = (sixteen_bit || type == kSlowBoard) ? 0 : 1;

  if (type == 100) {
    if ((status = SetupClock(27, 1, 1, 1, 10, 13, 13, 6)) != 0) return status;
    m_clockHz = 148500000;
    m_fpgaCtrlBits = 0;
  } else if (type == 201) {
    const uint8_t k = m_adcMode == 1 ? 2 : 1;
    if ((status = SetupClock(18, 1, k, k, 48, 12, 5, 27)) != 0) return status;
    m_clockHz = 148500000;
    m_fpgaCtrlBits = 4;
  } else if (type == kSlowBoard) {
    // Returns to the fast clock before SetupWord is built from these bits below. On the other
    // boards they stay 0, as SwitchClock is reached from board 8 alone.
    m_longBits = 0;
    m_clockHz = kBoardClockHz;
    m_fpgaCtrlBits = 4;
  } else {
    return CAMERA_STATUS_NOT_SUPPORTED;
  }
  Sleep(20);
  if ((status = SetFpgaControl(SetupWord())) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  SetResolution(&param->resolution);
  ApplyWindow();

  if ((status = WriteRegTable(kStartupList)) != 0) return status;
  if (sixteen_bit) {
    status = WriteSensorRegs({0x305C, 0x10, 0x305D, 0x10, 0x305E, 0x10, 0x305F, 0x10});
    // The 16-bit settings halve the clock, for example 148.5 MHz to 74.25 MHz. SwitchClock repeats
    // this when it returns to the fast clock.
    m_clockHz /= 2;
  } else {
    status = WriteSensorRegs({0x305C, 0x20, 0x305D, 0x10, 0x305E, 0x20, 0x305F, 0x10});
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (m_adcMode == 1)
    status = WriteSensorRegs({0x3044, 0xE0, 0x3005, 0x00});
  else
    status = WriteSensorRegs({0x3044, 0xE1, 0x3005, 0x01});
  if (status != CAMERA_STATUS_SUCCESS) return status;

  switch (param->resolution.index) {
    case 1:
      // Overrides the 0x3005 value just written for the conversion mode, so the order of the two
      // writes matters.
      status = WriteSensorRegs({0x3005, 0x00, 0x3006, 0x22, 0x3007, 0x00});
      m_modeVMax = 550;
      m_modeHMax = 9000;
      m_cropX = 9;
      m_cropY = 13;
      break;
    case 4:
      status = WriteSensorRegs({0x3006, 0x00, 0x3007, 0x10});
      m_modeVMax = 750;
      m_modeHMax = 4500;
      m_cropX = 17;
      m_cropY = 11;
      break;
    default:
      status = WriteSensorRegs({0x3006, 0x00, 0x3007, 0x40});
      // Scales the full frame of 1100 lines and 4500 clocks to the window, with floors. 480 lines
      // give 550 and 640 columns give 2250; the floor of 348 is what 304 lines, the least
      // WriteWindow programs, come to.
      m_modeVMax = std::max(m_height * 1100 / 960, 348);
      m_modeHMax = std::max(m_width * 4500 / 1280, 2250);
      m_cropX = 5;
      m_cropY = 17;
      break;
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_hMax = m_modeHMax;
  m_vMax = m_modeVMax;
  if ((status = WriteSensorRegs({0x300A, 0x00, 0x300B, 0x00})) != 0) return status;
  // Needs m_modeVMax and m_modeHMax on board 8. On the other boards it replaces both lengths with
  // values from its own table.
  SetFrameSpeed(param->frameSpeed);
  WriteWindow();
  Sleep(10);
  status = SetupFpgaFrame(m_cropX, m_cropY, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // This sensor's gain and shutter.
  SetAnalogGain(1000);
  SetExposureLines(2000);
  return CAMERA_STATUS_SUCCESS;
}

// On boards 100 and 201 the level picks the line length outright. At 148.5 MHz, 4500 clocks by
// 1100 lines make 30 frames a second and 1125 by 1100 make 120; board 201 uses 1320 lines at level
// 2, which gives 100. Board 8 multiplies the mode's frame by 3, 2 or 1 and halves the line at
// level 2.
int CIMX225::SetFrameSpeed(int level) {
  const int type = GetDeviceType();
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  int hmax = 0, vmax = 0;
  uint8_t code = 0;
  if (type == kSlowBoard) {
    // Scaled from the mode's frame, never from a scaled or stretched one.
    static constexpr int kFrames[3] = {3, 2, 1};
    vmax = m_modeVMax * kFrames[level];
    hmax = level == 2 ? m_modeHMax / 2 : m_modeHMax;
    code = level == 2 ? 1 : 2;
  } else {
    static constexpr int kLines[3] = {4500, 2250, 1125};
    hmax = kLines[level];
    vmax = type == 201 && level == 2 ? 1320 : 1100;
    if (type == 201 && m_dataWidth == 0x30) vmax *= 2;
    code = static_cast<uint8_t>(2 - level);
  }
  m_hMax = hmax;
  m_vMax = vmax;
  m_frameSpeed = level;
  m_modeByte = code;
  m_savedHMax = 0;  // the line length is the level's now
  int status = WriteSensorReg(0x3009, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_frameExtended = false;
  status = WriteFrameTiming(kShutter.regs, static_cast<uint32_t>(vmax), static_cast<uint32_t>(hmax));
  if (status == CAMERA_STATUS_SUCCESS) UpdateTiming();
  return status;
}

int CIMX225::SetExposureLines(unsigned lines) {
  return CSonySensor::SetExposureLines(lines, kShutter);
}

// The length has 14 bits, the upper six in 0x301C, so callers keep to kMaxLineLength. The times
// are refreshed here because SetExposure counts lines again right afterwards.
int CIMX225::WriteLineLength(uint32_t hmax) {
  m_hMax = static_cast<int>(hmax);
  const int status = WriteSensorRegs({0x301B, lo(hmax), 0x301C, u16((hmax >> 8) & 0x3F)});
  if (status == CAMERA_STATUS_SUCCESS) UpdateTiming();
  return status;
}

// Into (slow) or out of the 1 MHz clock of board 8: the sensor stops, takes the clock's
// settings and restarts.
int CIMX225::SwitchClock(bool slow) {
  // Still carries the old clock bits; the new ones go out with the start word below, after the
  // sensor has its new settings.
  int status = SetFpgaControl(SetupWord());
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_clockHz = slow ? kSlowClockHz : kBoardClockHz;
  m_longBits = slow ? 0x1000 : 0;
  if ((status = WriteSensorRegs({0x3000, 1, 0xFFFF, 10, 0x3002, 1})) != 0) return status;
  if (slow) {
    status = WriteSensorRegs({0x305C, 0x08, 0x305D, 0x10, 0x305E, 0x08, 0x305F, 0x10});
  } else if (m_dataWidth == 0x30) {
    status = WriteSensorRegs({0x305C, 0x10, 0x305D, 0x10, 0x305E, 0x10, 0x305F, 0x10});
    // m_clockHz was set to the full 96 MHz above, so 16-bit data has to halve it again, to 48 MHz.
    m_clockHz /= 2;
  } else {
    status = WriteSensorRegs({0x305C, 0x20, 0x305D, 0x10, 0x305E, 0x20, 0x305F, 0x10});
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  UpdateTiming();
  if ((status = SetFpgaControl(ControlWord(m_longBits | kStartWord))) != 0) return status;
  if (!slow) Sleep(10);
  return WriteSensorRegs({0x3000, 0, 0xFFFF, 20, 0x3002, 0});
}

// Board 8 keeps the normal line length while the exposure fits in kMaxExposureLines and stretches
// it otherwise. At 96 MHz a line of 4500 clocks takes 46.875 us, so 10 s would need 213333 lines;
// a line of 7325 clocks brings that down to about 131058. Above 20 s the slow clock is used, where
// the same 4500 clocks last 4.5 ms and 30 s takes 6667 lines.
int CIMX225::SetExposure(double us) {
  if (GetDeviceType() != kSlowBoard) return CSonySensor::SetExposure(us);
  // The line time is a divisor below, so it has to be positive.
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // Also NaN gives 0.
  if (!(us > 0)) us = 0;
  constexpr uint32_t kLimit = kMaxExposureLines;
  const bool slow = us > kSlowClockAboveUs;
  int status;
  const auto lines_now = [&] { return ToCount(us * 1000.0 / m_lineTimeNs + 0.5, 0xFFFFFFFF); };
  uint32_t lines;
  // The clock is touched when the wanted one differs from the one in force. The shortcut for an
  // unchanged line count belongs to the other branch, since after a switch the same count means a
  // different time.
  if (slow != (m_longBits != 0)) {
    if ((status = SwitchClock(slow)) != 0) return status;
    lines = lines_now();
  } else {
    lines = std::max<uint32_t>(lines_now(), 2);
    if (lines == static_cast<uint32_t>(m_expLines)) return CAMERA_STATUS_SUCCESS;
  }
  // The line length that lets `limit` lines hold the exposure, at most 0x3FFF clocks.
  const auto stretched = [&](double limit) {
    return std::max<uint32_t>(ToCount(us * 1000.0 / limit / m_clockPeriodNs, kMaxLineLength), 1);
  };
  if (lines < kLimit) {
    // A shorter exposure goes back to the saved length first. If that gives too many lines, the
    // length is stretched afresh and the saved one kept: after 15 s, a request for 10 s fits the
    // stretched line but not the normal one.
    if (m_savedHMax != 0) {
      const uint32_t saved = m_savedHMax;
      m_savedHMax = 0;
      if ((status = WriteLineLength(saved)) != 0) return status;
      if (lines_now() > kLimit) {
        m_savedHMax = saved;
        if ((status = WriteLineLength(stretched(kLimit))) != 0) return status;
      }
      lines = lines_now();
    }
    return SetExposureLines(lines);
  }
  // Saved on the first stretch alone; a second one would otherwise record an already stretched
  // length as the normal one.
  if (m_savedHMax == 0) m_savedHMax = static_cast<uint32_t>(m_hMax);
  // Aims 12 lines below the limit, because rounding the length down makes the count come out
  // slightly higher.
  if ((status = WriteLineLength(stretched(131056))) != 0) return status;
  return SetExposureLines(lines_now());
}

// The code counts tenths of a decibel. 30000 gives 300 with the bit off; 31000 gives (31 - 6) * 10
// = 250 with it on. The highest gain, 72000, gives 660, which fits the ten bits written.
int CIMX225::SetAnalogGain(int gain) {
  gain = std::clamp(gain, 0, mSensorCfg.gainMax);
  const double db = gain / 1000.0;
  // Above 30 dB the high conversion gain gives 6 dB of it.
  const bool high = db > 30.0;
  const auto code = static_cast<uint16_t>(high ? (db - 6.0) * 10.0 : db * 10.0);
  int status = WriteSensorReg(0x3014, code & 0xFF);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorReg(0x3015, (code >> 8) & 3)) != 0) return status;
  m_gainCode = code;
  // Register 0x3009 also holds the frame-rate code, so bit 4 is changed within the remembered
  // byte.
  m_modeByte = static_cast<uint8_t>(high ? m_modeByte | 0x10 : m_modeByte & ~0x10);
  if ((status = WriteSensorReg(0x3009, m_modeByte)) != 0) return status;
  // Stored after the writes have succeeded, so a failure leaves the previous gain on record.
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

// Keeps the low eight bits, so 300 becomes 44, and clears the upper register.
int CIMX225::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  const int status = WriteSensorReg(0x300A, static_cast<uint16_t>(m_blackLevel));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return WriteSensorReg(0x300B, 0);
}

// The FPGA is started before the sensor, so it is ready when the first lines arrive. Without a
// known board the sensor is started alone.
int CIMX225::StartCapture() {
  int status = CAMERA_STATUS_SUCCESS;
  if (OnBoard() && (status = SetFpgaControl(ControlWord(m_longBits | kStartWord))) != 0)
    return status;
  return WriteSensorRegs({0x3000, 0, 0xFFFF, 20, 0x3002, 0});
}

// The FPGA stops first and the sensor follows after a pause. On an unknown board nothing is
// written and success is returned.
int CIMX225::StopCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  const int status = SetFpgaControl(ControlWord(m_longBits | kStopWord));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  return WriteSensorRegs({0x3000, 1, 0xFFFF, 20, 0x3002, 1});
}

// ApplyWindow comes first, as WriteWindow sends the start it computes.
int CIMX225::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  ApplyWindow();
  WriteWindow();
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
