/*
 * Drives the AR0234 on MIPI boards 100, 106 and 201 and on board 305, with board 106 able to carry
 * up to four heads. SetMode runs power-up, board clock and control word, head selection, window,
 * sensor reset, PLL, register tables and FPGA frame, and sets exposure and gain last.
 * SetFrameSpeed chooses the PLL from board, head count and data width, then derives the frame
 * length and line time that later steps use, so head count and window must be settled before it.
 * The board type decides the branch in nearly every method, and Init refuses boards it does not
 * list before SetMode goes further.
 */
#include "libVNTCameraSDK/src/AR0234.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000;
constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr Onsemi_Trigger_Timing kTriggerTiming{2000, 2000, 50000};

constexpr auto kAnalogList = join_rows(
    std::to_array<Reg_Row>({reg(0x31DE, 0x0410), reg(0x3ED6, 0x1435), reg(0x3ED8, 0x9865)}),
    open_rows<26>(),
    std::to_array<Reg_Row>({reg(0x3ED2, 0xAA86), reg(0x3ED4, 0x031F), reg(0x3EEE, 0xA4AA)}));
// Three known rows, 26 open ones and three known rows again.
static_assert(kAnalogList.size() == 32);

// The sensor PLL of a board: the clock the timing counts, the six PLL registers (0x3030,
// 0x302E, 0x302C, 0x302A, 0x3038, 0x3036) and, on the MIPI boards, the seven MIPI timing
// registers 0x31B0 to 0x31BC.
struct Pll_Setting {
  // Must agree with the factors in pll: input clock * pll[0] / (pll[1] * pll[2] * pll[3]). The
  // MIPI settings fit a 27 MHz input, as in 27 * 138 / (9 * 2 * 5) = 41.4 MHz; the two others fit
  // 24 MHz, as in 24 * 18 / (3 * 1 * 5) = 28.8 MHz. SetFrameSpeed computes its times from this
  // field, so a wrong rate shows up as wrong exposure times.
  uint32_t hz;
  uint16_t pll[6];
  uint16_t mipi[7];
};
constexpr Pll_Setting kGigePll{41400000, {138, 9, 2, 5, 2, 10},
                               {0x0069, 0x004E, 0x4207, 0x21D2, 0x704A, 0x0289, 0x8B87}};
constexpr Pll_Setting kOneHeadPll{69600000, {232, 9, 2, 5, 2, 10},
                                  {0x0069, 0x004E, 0x4207, 0x21D2, 0x704A, 0x0289, 0x8B87}};
constexpr Pll_Setting kHeadsPll{22500000, {100, 6, 4, 5, 4, 10},
                                {0x002F, 0x002C, 0x1144, 0x00C7, 0x3047, 0x0103, 0x8583}};
// The MIPI timings stay zero here because SetFrameSpeed does not send them on a board without
// MIPI.
constexpr Pll_Setting kWidePll{28800000, {18, 3, 1, 5, 1, 10}, {}};
constexpr Pll_Setting kNarrowPll{60800000, {38, 3, 1, 5, 1, 10}, {}};

}  // namespace

std::span<const Reg_Row> CAR0234::AnalogList() { return kAnalogList; }

CAR0234::CAR0234(SensorTypeE type, imginf* device) : COnsemiSensor(type, device) {
  m_sensorNumber = 21;
  SetOutPixelFormat(type == 19 ? kMono8 : kBayerGR8);
  m_sensorCount = 1;
  m_img_pad_h = 528;
  m_img_pad_v = 22;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  SetSensorInfo(type == 19 ? "AR0234M" : "AR0234C", "CMOS_2M10B");
  mSensorCfg = {10, 160, 1000, 10000, 1, 9600, {1200, 32, 1920, 32, 1, 0}};
}

// Of the boards Init accepts, only 305 is left out, so the non-MIPI branches in SetMode describe
// that board.
bool CAR0234::MipiBoard() const {
  const int type = GetDeviceType();
  return type == 100 || type == 106 || type == 201;
}

// Board 106 is accepted without powering up or reading the chip. On the other boards a temporary
// object runs Init and reads the identifier, and an error from either step is returned as it is.
int CAR0234::Probe(SensorTypeE type, imginf* device) {
  if (device->GetDeviceType() == 106) return CAMERA_STATUS_SUCCESS;
  CAR0234 probe(type, device);
  int status = probe.Init();
  uint16_t id = 0;
  if (status == CAMERA_STATUS_SUCCESS) status = probe.ReadSensorReg(0x3000, &id);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  probe.Sleep(10);
  return id == kChipId ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_NOT_OPENED;
}

int CAR0234::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 19 || m_sensorType == 20) &&
         "virtual void CAR0234::GetCapability(SensorCapability&)");
  const int type = GetDeviceType();
  FillCapability(out, m_sensorType == 19, 21, 0x200000, {161, 128, 193}, type != 0 && type != 106);
  return CAMERA_STATUS_SUCCESS;
}

// The list of supported boards: any other type is refused before a power sequence starts, and
// SetMode then stops with the same status.
int CAR0234::Init() {
  Power_Up sequence = Power_Up::none;
  switch (GetDeviceType()) {
    case 100: case 106: sequence = Power_Up::pin_28; break;
    case 201: sequence = Power_Up::fpga_reset; break;
    case 305: sequence = Power_Up::pins_23_71_65; break;
    default: return CAMERA_STATUS_NOT_SUPPORTED;
  }
  return PowerUp(sequence, 0x20, 0x22, 10);
}

int CAR0234::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_fpgaBaseBits = 1;

  const int type = GetDeviceType();
  m_img_pad_h = 528;
  m_img_pad_v = 22;
  if (MipiBoard()) {
    status = type == 201 ? SetupClock(18, 1, 1, 1, 24, 12, 4, 27)
                         : SetupClock(27, 1, 1, 1, 8, 26, 13, 6);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    Sleep(type == 201 ? 10 : 20);
    m_fpgaExtraBits = 4;
    // On the MIPI boards the bits come to 0x45, on board 305 to 0x0D. StartCapture and StopCapture
    // repeat them as literals, so a change here has to be made there as well.
    status = SetFpgaControl(m_dataWidth | 0x40 | m_fpgaBaseBits | m_fpgaExtraBits);
  } else {
    if ((status = SetupClock(12, 1, 11, 7, 23, 23, 23, 23)) != 0) return status;
    Sleep(10);
    status = SetFpgaControl(m_dataWidth | 0x0C | m_fpgaBaseBits);
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  if (type == 106) {
    // The caller's mask is cut to four bits in place, and each set bit is one head: 0x05 selects
    // two. An empty selection is rejected, since the frame width below is a multiple of the head
    // count.
    param->streamValue &= 0x0F;
    m_sensorCount = static_cast<uint8_t>(std::popcount(static_cast<uint32_t>(param->streamValue)));
    if (m_sensorCount == 0) return CAMERA_STATUS_PARAMETER_INVALID;
    if ((status = WriteFpgaReg(40, static_cast<uint32_t>(param->streamValue))) != 0) return status;
  } else {
    m_sensorCount = 1;
  }

  // Has to precede SetFrameSpeed, which takes the window height for the frame length.
  SetResolution(&param->resolution);
  ComputeWindow();

  // Bit 0 in 0x00D9 resets the sensor, so this write has to come before the other sensor settings.
  status = WriteSensorRegs({0x301A, 0x00D9, 0xFFFF, 100, 0x3F4C, 0x121F, 0x3F4E, 0x121F, 0x3F50,
                            0x0B81, 0x31E0, 0x0003, 0x31E0, 0x0003, 0x31AC, 0x0A0A});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorReg(0x30B0, m_sensorType == 19 ? 0x00A8 : 0x0028)) != 0) return status;
  Sleep(20);
  if (type == 305 &&
      (status = WriteSensorRegs({0x3088, 0x81C6, 0x3086, 0x3D02, 0x3028, 0x0000})) != 0)
    return status;
  // Computes m_vMax, which goes into 0x300A in the next register list.
  SetFrameSpeed(param->frameSpeed);

  const auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); };
  // End addresses are inclusive, hence the minus one: a start row of 8 and a height of 1200 end at
  // row 1207. The 612 in 0x300C is a quarter of the 2448 clocks that SetFrameSpeed uses as the
  // shortest line.
  status = WriteSensorRegs({0x3002, m_rowStart, 0x3004, m_colStart, 0x3006,
                            u16(m_rowStart + m_height - 1), 0x3008, u16(m_colStart + m_width - 1),
                            0x3064, 0x1802, 0x30A2, 1, 0x30A6, 1, 0x300A, u16(m_vMax), 0x300C,
                            612, 0x3012, 732});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (MipiBoard() && (status = WriteSensorReg(0x3786, 0x0006)) != 0) return status;
  status = WriteSensorRegs({0x3044, 0x0410, 0x3094, 0x03D4, 0x3096, 0x0480, 0x30BA, 0x7602,
                            0x30FE, 0x002A});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteRegTable(kAnalogList)) != 0) return status;
  if ((status = WriteSensorReg(0x3060, 0x000D)) != 0) return status;
  // The frame is as wide as all selected heads together: three heads of 1920 pixels give 5760.
  status = SetupFpgaFrame(0, 0, static_cast<int>(m_sensorCount * m_width),
                          static_cast<int>(m_height), static_cast<int>(m_width),
                          static_cast<int>(m_height), 0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The defaults come last, when the line time and window they depend on are final. A gain of 1000
  // is register code 128.
  SetExposure(10000.0);
  SetAnalogGain(1000);
  return CAMERA_STATUS_SUCCESS;
}

// The level does not change the PLL; it multiplies the frame length. A height of 1200 with 22
// lines of padding gives 1222 lines at level 2, 2444 at level 1 and 4888 at level 0.
int CAR0234::SetFrameSpeed(int level) {
  // A level the driver does not have is refused before the PLL is touched.
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const int type = GetDeviceType();
  const bool mipi = MipiBoard();
  // Board 201 has one fixed setting. Boards 100 and 106 use the fast clock for one head and the
  // slow one for several, and board 305 goes by the data width.
  const Pll_Setting& pll = type == 201        ? kGigePll
                           : mipi             ? (m_sensorCount <= 1 ? kOneHeadPll : kHeadsPll)
                           : m_dataWidth == 0x20 ? kWidePll
                                                 : kNarrowPll;
  const uint16_t* p = pll.pll;
  const uint16_t* t = pll.mipi;
  const int status =
      mipi ? WriteSensorRegs({0x31AE, 0x0204, 0x3030, p[0], 0x302E, p[1], 0x302C, p[2], 0x302A,
                              p[3], 0x3038, p[4], 0x3036, p[5], 0x31B0, t[0], 0x31B2, t[1],
                              0x31B4, t[2], 0x31B6, t[3], 0x31B8, t[4], 0x31BA, t[5], 0x31BC,
                              t[6], 0x31D0, 0})
           : WriteSensorRegs({0x3030, p[0], 0x302E, p[1], 0x302C, p[2], 0x302A, p[3], 0x3038,
                              p[4], 0x3036, p[5], 0x30B0, 0x0028, 0x31AE, 0x0200, 0x31D0, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The level lengthens the frame of the window.
  const uint32_t factor = level == 0 ? 4 : level == 1 ? 2 : 1;
  m_frameSpeed = static_cast<uint32_t>(level);
  m_vMax = static_cast<uint32_t>(m_height + m_img_pad_v) * factor;
  m_clockHz = pll.hz;
  m_clockPeriodNs = 1e9 / m_clockHz;
  m_lineTimeNs = std::max<uint32_t>(m_hMax, 2448) * m_clockPeriodNs * (type == 305 ? 1.0 : 0.25);
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CAR0234::SetExposureLines(unsigned lines) { return WriteExposureLines(0x3012, lines); }

int CAR0234::SetAnalogGain(int gain) {
  // 128 stands for 1.0 and fractions are cut off: 1500 becomes 192, and 1100 becomes 140, which
  // m_gain reports as 1093. The clamp comes first and keeps the product within an int.
  const uint16_t code = static_cast<uint16_t>(std::clamp(gain, 0, 16000) * 128 / 1000);
  const int status = WriteSensorReg(0x305E, code);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = code * 1000u / 128u;
  return CAMERA_STATUS_SUCCESS;
}

// The literals are the control bits of SetMode plus 0x80: 0x45 becomes 0xC5 and 0x0D becomes 0x8D.
int CAR0234::StartCapture() {
  if (MipiBoard()) return SetFpgaControl(m_dataWidth | 0xC5);
  if (GetDeviceType() == 305) return SetFpgaControl(m_dataWidth | 0x8D);
  return CAMERA_STATUS_SUCCESS;
}

// The sensor is stopped before the FPGA. The MIPI boards then lose their clock, but only if the
// stop word was accepted; on board 305 the clock is not switched here.
int CAR0234::StopCapture() {
  int status = WriteSensorReg(0x301A, 0x2058);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (MipiBoard()) {
    status = SetFpgaControl(m_dataWidth | 0x145);
    if (status == CAMERA_STATUS_SUCCESS) SetClockEnable(0);
    return status;
  }
  if (GetDeviceType() == 305) return SetFpgaControl(m_dataWidth | 0x4D);
  return CAMERA_STATUS_SUCCESS;
}

int CAR0234::SetTriggerSource(int mode) {
  if (mode < 0 || mode > 2 || !OnBoard()) return CAMERA_STATUS_SUCCESS;
  const int status = WriteFpgaTrigger(mode, kTriggerTiming);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const bool mipi = MipiBoard();
  // On both kinds of board the trigger modes clear bit 2, the stream bit, and set bit 8. Modes 1
  // and 2 give the sensor the same value and differ only in what the FPGA is told.
  const uint16_t control = mode == 0 ? (mipi ? 0x205C : 0x30DC) : (mipi ? 0x2158 : 0x31D8);
  return WriteSensorReg(0x301A, control);
}

int CAR0234::SoftTrigger() { return OnBoard() ? SoftTriggerPulse() : CAMERA_STATUS_SUCCESS; }

// Moves the window without resizing it. The registers take the start that ComputeWindow settled
// on, not x and y directly, and the inclusive ends must move along: column start 320 with width
// 1280 ends at 1599.
int CAR0234::SetRoi(int x, int y) {
  m_pending.x = static_cast<uint32_t>(x);
  m_pending.y = static_cast<uint32_t>(y);
  ComputeWindow();
  WriteSensorReg(0x3004, m_colStart);
  WriteSensorReg(0x3002, m_rowStart);
  WriteSensorReg(0x3008, static_cast<uint16_t>(m_colStart + m_width - 1));
  WriteSensorReg(0x3006, static_cast<uint16_t>(m_rowStart + m_height - 1));
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
