/*
 * Drives an image sensor on four boards, each with its own clock and frame timing. SetMode starts
 * from Init, sets clock and FPGA, loads the fixed lists, then the window and the timing;
 * SetExposureLines and SetAnalogGain adjust the result. The pixel format settles m_adcMode, which
 * in turn selects clock dividers and register values. WriteWindow and SetFrameSpeed take the
 * window from member fields, so the resolution has to be applied before either runs. StartCapture
 * adds the m_startBits that SetMode left for the board.
 */
#include "libVNTCameraSDK/src/IMX335.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// Lists the same four boards that OnBoard accepts; a new board needs an entry in both, and its own
// branches in SetMode and SetFrameSpeed.
constexpr Board_Reset kResets[] = {{100, 28}, {201}, {306, 23, 71}, {9, 23}};

// The exposure limit and the distance of 9 lines belong together: 131064 + 9 = 131073, the longest
// frame.
constexpr Shutter_Rule kShutter{{0x3030, 0x0F, 0x3034, 0xFF, 0x3058, 0x0F},
                                CIMX335::kMaxExposureLines - 1,
                                CIMX335::kMaxExposureLines,
                                9,
                                9,
                                0,
                                Shutter_Rule::Log::hex_with_bytes};

// The resolution number that selects board 9's fast clock.
constexpr int kFastReadout = 32;

// 92 rows with one pause: the start, the fixed analog settings of registers 0x3414 to 0x37B0
// and the output-interface timing of registers 0x3A18 to 0x3A27 are open but for the rows
// below.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x3000, 0x01), reg(0x3001, 0x00), wait_ms(10), reg(0x304C, 0x14),
                            reg(0x304E, 0x00), reg(0x304F, 0x00), reg(0x3288, 0x21),
                            reg(0x328A, 0x02)}),
    open_rows<81>(),
    std::to_array<Reg_Row>({reg(0x3A28, 0x3F), reg(0x3A29, 0x00), reg(0x3A01, 0x03)}));
// Placeholders and the pause count as rows: 8 + 81 + 3. Filling in an open row means lowering the
// open_rows number by one.
static_assert(kStartupList.size() == 92);

// 32 rows over registers 0x3078 to 0x3199.
constexpr auto kAreaList = join_rows(
    std::to_array<Reg_Row>({reg(0x3078, 0x01), reg(0x3079, 0x02), reg(0x307A, 0xFF),
                            reg(0x307B, 0x02)}),
    open_rows<25>(),
    std::to_array<Reg_Row>({reg(0x3116, 0x08), reg(0x3117, 0x00), reg(0x3199, 0x00)}));
static_assert(kAreaList.size() == 32);

}  // namespace

std::span<const Reg_Row> CIMX335::StartupList() { return kStartupList; }
std::span<const Reg_Row> CIMX335::AreaList() { return kAreaList; }

CIMX335::CIMX335(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 11;
  m_clockHz = 37125000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX335", "CMOS_5M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 15552, {1944, 32, 2592, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

bool CIMX335::OnBoard() const {
  const int type = GetDeviceType();
  return type == 100 || type == 201 || type == 306 || type == 9;
}

int CIMX335::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 40 || m_sensorType == 41) && "false");
  // Board 9 has one more capability bit, bit 32, which is why the mask must be 64 bits wide.
  const uint64_t mask = GetDeviceType() == 9 ? 0x100000800 : 0x800;
  FillCapability(out, m_sensorType == 41, 11, mask, {220, 128, 239}, k8And12Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

// SetMode calls this first, so each mode change starts with a fresh power-up and must load every
// register list again.
int CIMX335::Init() { return PowerUp(kResets, 0x34, 0x12); }

int CIMX335::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  const int type = GetDeviceType();
  const bool slow_board = type == 306 || type == 9;
  // Evaluated after SetOutPixelFormat, so that the data width is that of the requested format.
  // Mode 1 is used only for output other than 12-bit on boards 100 and 201; boards 306 and 9 stay
  // in mode 0 whatever the format.
  m_adcMode = (m_dataWidth == 0x20 || slow_board) ? 0 : 1;

  // The sensor clock; the clock chip of boards 306 and 9 reports no failure worth stopping for.
  if (type == 100) {
    if ((status = SetupClock(27, 1, 1, 1, 10, 13, 13, 6)) != 0) return status;
    m_clockHz = 74250000;
    m_fpgaCtrlBits = 0;
  } else if (type == 201) {
    // The two divider arguments follow the ADC mode, so m_adcMode has to be known before the clock
    // is programmed.
    const uint8_t k = m_adcMode == 1 ? 2 : 1;
    if ((status = SetupClock(18, 1, k, k, 48, 12, 5, 27)) != 0) return status;
    m_clockHz = 37125000;
    m_fpgaCtrlBits = 4;
  } else if (type == 9 && param->resolution.index == kFastReadout) {
    // This case must stay ahead of the slow_board one, which also matches board 9 and would
    // otherwise hide the fast clock. It is also the only case with extra start bits.
    SetupClock(1, 3, 48, 0, 0, 0, 0, 0);
    m_clockHz = 49500000;
    m_startBits = 0x1000;
    m_fpgaCtrlBits = 4;
  } else if (slow_board) {
    SetupClock(1, 8, 128, 0, 0, 0, 0, 0);
    m_clockHz = 18562500;
    m_startBits = 0;
    m_fpgaCtrlBits = 4;
  } else {
    return CAMERA_STATUS_NOT_SUPPORTED;
  }
  Sleep(20);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  // The order matters: the requested resolution is stored, then applied, and only then are the
  // crop fields taken from m_roiX and m_roiY. SetFrameSpeed and WriteWindow below rely on all of
  // it.
  SetResolution(&param->resolution);
  ApplyPendingWindow();
  m_fpgaCropTop = m_roiY;
  m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 48);

  if ((status = WriteRegTable(kStartupList)) != 0) return status;
  if ((status = WriteRegTable(kAreaList)) != 0) return status;
  // These values have to agree with m_adcMode as chosen above; the pair 0x341C and 0x341D holds
  // 0x1FF in mode 1 and 0x047 in mode 0.
  if (m_adcMode == 1)
    status = WriteSensorRegs({0x3050, 0x00, 0x319D, 0x00, 0x341C, 0xFF, 0x341D, 0x01});
  else
    status = WriteSensorRegs({0x3050, 0x01, 0x319D, 0x01, 0x341C, 0x47, 0x341D, 0x00});
  if (status != 0) return status;
  // The second choice follows the board's clock group, not the ADC mode, so the two register sets
  // combine freely.
  if (slow_board)
    status = WriteSensorRegs({0x300C, 0x3B, 0x300D, 0x2A, 0x314C, 0xC6, 0x314D, 0x00, 0x315A,
                              0x02, 0x3168, 0xA0, 0x316A, 0x7E, 0x319E, 0x01});
  else
    status = WriteSensorRegs({0x300C, 0x42, 0x300D, 0x2E, 0x314C, 0xB0, 0x314D, 0x00, 0x315A,
                              0x02, 0x3168, 0x8F, 0x316A, 0x7E, 0x319E, 0x01});
  if (status != 0) return status;
  if ((status = WriteSensorRegs({0x3302, 0x00, 0x3303, 0x00})) != 0) return status;

  SetFrameSpeed(param->frameSpeed);
  WriteWindow();
  Sleep(10);
  status = SetupFpgaFrame(12, 8, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != 0) return status;
  // Gain code 0 and SHS = 3574; the stored gain and exposure stay as they were.
  return WriteSensorRegs({0x30E8, 0x00, 0x30E9, 0x00, 0x3058, 0xF6, 0x3059, 0x0D, 0x305A, 0x00});
}

// Programs the readout area from the crop origin and the window size. Vertical positions count in
// half rows, hence the factors of two. A full window with w = 2592, h = 1944 and ys = 0 gives 2616
// columns, start 176 and height 3928; the end would be 4312 and is held at 4172.
int CIMX335::WriteWindow() {
  const uint32_t xs = m_fpgaCropLeft, ys = m_fpgaCropTop;
  const int w = m_winWidth, h = m_winHeight;
  // Columns the sensor reads: a whole number of 24-column units around the window.
  const int columns = w <= 311 ? 360 : w <= 799 ? w + 48 - w % 24 : 24 * (w / 24) + 24;
  // The origin is rounded down to a multiple of four rows: ys = 103 becomes 100 and start is 376.
  const uint32_t start = 2 * (ys & ~3u) + 176;
  // Rounded down to a multiple of eight, with a floor for small windows. The two cases meet
  // without a step, since h = 372 gives 744 + 40 = 784 as well.
  const int height = h <= 371 ? 784 : (2 * h + 40) & ~7;
  const uint32_t end = std::min<uint32_t>(start + static_cast<uint32_t>(height) + 208, 4172);
  // The margins switch on when start reaches 276, which the rounding of ys first allows at ys =
  // 52, where start is 280.
  const uint16_t margin = start >= 276 ? 18 : 0, margin2 = start >= 276 ? 100 : 0;
  const auto n = static_cast<uint32_t>(columns), v = static_cast<uint32_t>(height);
  return WriteSensorRegs({0x3018, 4,          0x302C, lo(xs),        0x302D, mid(xs),
                          0x302E, lo(n),      0x302F, mid(n),        0x3056, lo(v / 2),
                          0x3057, mid(v / 2), 0x3074, lo(start),     0x3075, mid(start),
                          0x3076, lo(v),      0x3077, mid(v),        0x30D8, lo(end),
                          0x30D9, mid(end),   0x30C6, margin,        0x30C7, 0,
                          0x30CE, margin2,    0x30CF, 0});
}

// Picks line length and frame length per board and writes both. Levels 2, 1 and 0 multiply the
// frame length by 1, 2 and 3, except on board 100, which keeps 4500 lines at every level.
int CIMX335::SetFrameSpeed(int level) {
  const int type = GetDeviceType();
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const int factor = 3 - level;
  const bool twelve_bit = m_dataWidth == 0x20;
  int hmax = 0, vmax = 0;
  switch (type) {
    case 100:
      hmax = 418;
      vmax = 4500;
      break;
    case 201:
      hmax = 418;
      // Scales the full-height figure to the image height in integers: 1080 rows give 1080 * 4024
      // / 1944 = 2235 lines. At level 0 with 12-bit data that becomes 2235 * 3 * 2 = 13410.
      vmax = factor * (m_height * 4024 / 1944) * (twelve_bit ? 2 : 1);
      break;
    case 306:
      hmax = 550;
      vmax = factor * (m_winHeight * 4500 / 1944) * (twelve_bit ? 2 : 1);
      break;
    default:  // 9
      // Board 9 makes room for 12-bit data with longer lines, where boards 201 and 306 double the
      // number of lines.
      hmax = twelve_bit ? 1200 : 550;
      vmax = factor * (m_winHeight * 4500 / 1944);
      break;
  }
  const int status = WriteFrameTiming(kShutter.regs, static_cast<uint32_t>(std::max(vmax, 0)),
                                      static_cast<uint32_t>(hmax));
  m_hMax = hmax;
  m_vMax = vmax;
  m_frameSpeed = level;
  // The frame length just written replaces one that a long exposure may have stretched.
  m_frameExtended = false;
  if (status == CAMERA_STATUS_SUCCESS) UpdateTimes();
  return status;
}

int CIMX335::SetExposureLines(unsigned lines) {
  return CSonySensor::SetExposureLines(lines, kShutter);
}

int CIMX335::SetAnalogGain(int gain) {
  // The lower bound keeps the logarithm at zero or above, so the code cannot go negative.
  gain = std::clamp(gain, 1000, mSensorCfg.gainMax);
  // Steps of 0.3 dB.
  const auto code = static_cast<uint16_t>(std::log10(gain / 1000.0) * 20.0 * 10.0 / 3.0);
  int status = WriteSensorReg(0x30E8, code & 0xFF);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorReg(0x30E9, (code >> 8) & 0x01)) != 0) return status;
  // Stored only after both halves of the nine-bit code are written, so a failed write leaves the
  // previous gain on record.
  m_gainCode = code;
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

int CIMX335::SetBlackLevel(int level) {
  // Kept for both variants, also where no register is written. Only the low byte counts, so 256 is
  // stored as 0.
  m_blackLevel = level & 0xFF;
  // The monochrome variant keeps the sensor's own black level.
  if (m_sensorType != 40) return CAMERA_STATUS_SUCCESS;
  const int status = WriteSensorReg(0x3302, static_cast<uint16_t>(m_blackLevel));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return WriteSensorReg(0x3303, 0);
}

// The FPGA is told to start before the sensor begins to send; StopCapture also turns to the FPGA
// first.
int CIMX335::StartCapture() {
  int status = CAMERA_STATUS_SUCCESS;
  if (OnBoard() && (status = SetFpgaControl(ControlWord(kStartWord | m_startBits))) != 0)
    return status;
  return WriteSensorRegs({0x3000, 0, 0xFFFF, 20, 0x3002, 0});
}

int CIMX335::StopCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  int status = SetFpgaControl(ControlWord(kStopWord));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorRegs({0x3000, 1, 0x3002, 1})) != 0) return status;
  // The clock goes off last, after the register writes that stop the sensor.
  SetClockEnable(0);
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
