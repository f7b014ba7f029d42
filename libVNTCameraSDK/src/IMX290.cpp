/*
 * Runs one sensor on eleven boards, whose clocks, crops and frame scaling differ, and a simpler
 * variant behind a processor. SetMode selects the clock, writes the window and leaves the unscaled
 * frame in m_modeHMax and m_modeVMax; SetFrameSpeed scales it, and gain and exposure follow
 * because they build on its results. Exposures longer than the frame stretch the frame, and the
 * long-exposure types can also stretch the line and slow the clock. The flags m_frameExtended,
 * m_savedHMax and m_slowClock record which stretch is in force, so that a shorter exposure can
 * undo it.
 */
#include "libVNTCameraSDK/src/IMX290.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// Rows that give a board number alone leave the second member at its default.
constexpr Board_Reset kResets[] = {{102, 28}, {105, 28}, {106, 28}, {4, 23},  {5, 23},
                                   {9, 23},   {304, 23}, {200},     {201},    {202},
                                   {204}};

// The frame length starts at 0x3018, the line length at 0x301C and the exposure start (SHS1) at
// 0x3020. SetMode, SetExposureLines and WriteLineLength address the same registers directly, so a
// change here has to be made there too.
constexpr Timing_Regs kRegs{0x3018, 0x0F, 0x301C, 0xFF, 0x3020, 0x01};

// 43 rows from 0x3070 = 0x02 to 0x3480 = 0x49; the 41 between are open.
constexpr auto kSetupList4 = join_rows(std::to_array<Reg_Row>({reg(0x3070, 0x02)}),
                                       open_rows<41>(),
                                       std::to_array<Reg_Row>({reg(0x3480, 0x49)}));
static_assert(kSetupList4.size() == 43);

// The lane boards' 18 rows; ten after the first three are open.
constexpr auto kLaneList = join_rows(
    std::to_array<Reg_Row>({reg(0x300F, 0x00), reg(0x3010, 0x21), reg(0x3012, 0x64)}),
    open_rows<10>(),
    std::to_array<Reg_Row>({reg(0x3414, 0x0A), reg(0x3443, 0x03), reg(0x3444, 0x20),
                            reg(0x3445, 0x25), reg(0x3480, 0x49)}));
static_assert(kLaneList.size() == 18);

// The serial-link timing by lane count and level: 0x3405 (0x20 or 0x10) and 0x3446 to 0x3455.
// No value of any of these lists is known.
constexpr auto serial_link_list() {
  // One row for 0x3405 and sixteen for 0x3446 to 0x3455 make the 17.
  std::array<Reg_Row, 17> rows{};
  rows[0] = open_value(0x3405);
  for (uint16_t i = 0; i < 16; ++i) rows[1 + i] = open_value(static_cast<uint16_t>(0x3446 + i));
  return rows;
}
constexpr auto kSerialLink106 = serial_link_list();
constexpr auto kSerialLink204 = serial_link_list();

// The general clocks of the boards whose clock does not depend on the level or format.
constexpr Board_Clock kClock4{4, {26, 1, 2, 2, 13, 17, 13, 8}, 36705882};
// SetClock searches this table by board number. The single clocks below carry board 0 because the
// code picks them by name.
constexpr Board_Clock kClocks[] = {
    kClock4,                                       {5, {26, 1, 2, 2, 13, 17, 13, 8}, 36705882},
    {201, {18, 1, 2, 2, 18, 16, 4, 27}, 36000000}, {200, {18, 1, 2, 2, 18, 16, 36, 36}, 36000000},
    {202, {18, 1, 2, 2, 18, 16, 36, 36}, 36000000}, {204, {18, 1, 1, 1, 40, 16, 6, 27}, 16200000}};
constexpr Board_Clock kClock102Slow{0, {24, 1, 2, 2, 13, 17, 13, 8}, 36705882};  // levels 0, 1
constexpr Board_Clock kClock102{0, {24, 1, 1, 1, 10, 17, 13, 6}, 36705882};
constexpr Board_Clock kClock106OneLane{0, {24, 1, 1, 1, 10, 22, 13, 6}, 28363636};
constexpr Board_Clock kClock304Wide{0, {13, 1, 12, 7, 33, 13, 13, 13}, 18352941};  // 16-bit
constexpr Board_Clock kClock304{0, {13, 1, 12, 7, 16, 13, 13, 13}, 36705882};
constexpr Board_Clock kClock9Wide{0, {3, 8, 48, 0, 0, 0, 0, 0}, 18000000};  // 16-bit
constexpr Board_Clock kClock9{0, {3, 4, 16, 0, 0, 0, 0, 0}, 36000000};

// The slow clocks of the long exposures, by board.
constexpr Board_Clock kSlowClocks[] = {{102, {6, 1, 1, 1, 5, 78, 6, 3}, 2000000},
                                       {105, {6, 1, 1, 1, 5, 78, 6, 3}, 2000000},
                                       {4, {6, 1, 1, 1, 6, 72, 6, 12}, 2000000},
                                       {304, {5, 1, 5, 3, 71, 12, 12, 12}, 4000000},
                                       {9, {1, 12, 128, 0, 0, 0, 0, 0}, 4000000}};

// Exposures (microseconds) above which the long-exposure types slow the clock, and above which
// an exposure change stops and restarts the capture.
constexpr double kSlowClockAboveUs = 1e8;
constexpr double kRestartAboveUs = 5e6;

// Selects the crop offsets, the control bits and the high half of register 0x3046 in SetMode.
bool group_a(int type) { return type == 5 || type == 102 || type == 105 || type == 201; }

}  // namespace

std::span<const Reg_Row> CIMX290::SetupList4() { return kSetupList4; }
std::span<const Reg_Row> CIMX290::LaneList() { return kLaneList; }
// Any board other than 204 gets the list of 106; SetFrameSpeed asks for it on the lane boards
// alone.
std::span<const Reg_Row> CIMX290::SerialLinkList(int board) {
  if (board == 204) return kSerialLink204;
  return kSerialLink106;
}

CIMX290::CIMX290(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 15;
  m_clockHz = 146824000;
  // The sensor counts at four times its input clock. SetClock replaces this value, and
  // UpdateTiming multiplies it back into m_clockHz.
  m_inputClockHz = m_clockHz / 4;
  m_frameTimeNs = 200000000.0;
  GetSensorName(type, &m_sensorInfo);
  mSensorCfg = {60, 160, 0, 72000, 1, 8640, {1080, 32, 1920, 32, 7, 1}};
  const bool mono = type == 36 || type == 37;
  SetOutPixelFormat(mono ? kMono8 : kBayerGR8);
}

bool CIMX290::lane_board() const {
  const int type = GetDeviceType();
  return type == 106 || type == 204;
}

bool CIMX290::OnBoard() const {
  switch (GetDeviceType()) {
    case 4: case 5: case 9: case 102: case 105: case 106:
    case 200: case 201: case 202: case 204: case 304:
      return true;
    default:
      return false;
  }
}

int CIMX290::GetCapability(SensorCapability& out) {
  const bool mono = m_sensorType == 36 || m_sensorType == 37;
  const bool long_exposure = long_exposure_type();
  // The long-exposure types lack the bit 0x10 that the others offer, and a monochrome sensor on a
  // lane board is cut down to 0x8000.
  uint64_t mask = long_exposure ? 0x8100 : 0x8110;
  if (mono && lane_board()) mask = 0x8000;
  FillCapability(out, mono, 15, mask, {231, 128, 253}, k8And16Bit, GetDeviceType() != 0);
  // The lane boards carry 8-bit Bayer samples only, whatever the variant.
  if (lane_board()) out.mediaTypes = {kBayerGR8};
  return CAMERA_STATUS_SUCCESS;
}

int CIMX290::Init() { return PowerUp(kResets, 0x34, 0x12); }

// Has to run after each change of the input clock or line length, because exposure times are
// converted with the line time it refreshes. The clock is derived first, since UpdateTimes works
// from it, and the long-exposure limit is set last so that it stands.
void CIMX290::UpdateTiming() {
  m_clockHz = 4 * m_inputClockHz;
  UpdateTimes();
  // The long-exposure types offer 2000 s.
  if (long_exposure_type()) mSensorCfg.expLinesMax = LinesIn(2e9);
}

// Reads m_dataWidth and, for board 106, m_lanes, so the format and the lanes must be set first. A
// null clock after the switch means that the running one is kept; a board found in no table is
// refused.
int CIMX290::SetClock(int level) {
  const int type = GetDeviceType();
  const bool wide = m_dataWidth == 0x30;
  const Board_Clock* clock = nullptr;
  switch (type) {
    case 102:
    case 105:
      clock = level == 0 || level == 1 ? &kClock102Slow : &kClock102;
      m_fpgaCtrlBits = 0;
      break;
    case 106:
      // A level the sensor does not have keeps the clock.
      if (level == 0 || level == 1 || (level == 2 && m_lanes > 1)) clock = &kClock102;
      else if (level == 2) clock = &kClock106OneLane;
      m_fpgaCtrlBits = 4;
      break;
    case 304:
      clock = wide ? &kClock304Wide : &kClock304;
      m_fpgaCtrlBits = 12;
      break;
    case 9:
      clock = wide ? &kClock9Wide : &kClock9;
      m_fpgaCtrlBits = 12;
      break;
    default:
      for (const Board_Clock& c : kClocks)
        if (c.board == type) clock = &c;
      if (!clock) return CAMERA_STATUS_NOT_SUPPORTED;
      m_fpgaCtrlBits = (type == 5 || type == 201) ? 0 : type == 204 ? 4 : 12;
      break;
  }
  if (clock) {
    const int status = SetupClockOf(*clock);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    m_inputClockHz = clock->hz;
    // Remembered so that SetExposureLong can return to this level's clock after a slow one.
    m_clockLevel = level;
  }
  return CAMERA_STATUS_SUCCESS;
}

// Each value is split into a low byte and three high bits, which limits it to 2047. A width of
// 1920 (0x780) is written as 0x80 and 7.
int CIMX290::WriteWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // Held while it changes; the hold is released at the end.
  return WriteSensorRegs({0x3001, 1, 0x3040, lo(x), 0x3041, u16((x >> 8) & 7), 0x3042, lo(width),
                          0x3043, u16((width >> 8) & 7), 0x303C, lo(y), 0x303D, u16((y >> 8) & 7),
                          0x303E, lo(height), 0x303F, u16((height >> 8) & 7), 0x3001, 0});
}

void CIMX290::CustomWindow(uint32_t* width, uint32_t* height) {
  // Adding 8 and rounding down to a multiple of 4 leaves a margin of 5 to 8 pixels: 640 and 643
  // both give 648.
  const uint32_t u = static_cast<uint32_t>(std::max(m_width, 0) + 8) & ~3u;
  const uint32_t v = static_cast<uint32_t>(std::max(m_height, 0) + 8) & ~3u;
  // Both formulas meet their floors without a jump: 2 * 720 + 560 is 2000, and 508 + 55 is 563. A
  // request of 1280 x 960 gives u = 1288 and v = 968, hence 3136 clocks by 1023 lines.
  m_modeHMax = u < 720 ? 2000 : static_cast<int>(2 * u + 560);
  m_modeVMax = v < 508 ? 563 : static_cast<int>(v + 55);
  *width = std::max(u, 368u);
  *height = std::max(v, 304u);
}

// Follows a fixed order: power, format, lanes, clock, FPGA control, sensor registers, frame speed,
// FPGA frame, then gain and exposure. It returns at the first failed step that it checks, with the
// earlier steps already applied.
int CIMX290::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_capturing = false;
  // A stretched line belongs to the old mode; kept, it would later be restored into the new one.
  m_savedHMax = 0;
  const int type = GetDeviceType();
  // Boards 304 and 9 use the 12-bit conversion for every output width, the others for 16-bit
  // output (0x30) alone.
  m_adcMode = (m_dataWidth == 0x30 || type == 304 || type == 9) ? 0 : 1;
  const bool ten_bit = m_adcMode == 1;

  if (lane_board()) {
    // The lanes in use, one bit each.
    const auto mask = static_cast<uint32_t>(param->streamValue) & 0xF;
    // At least one lane is needed, because the picture width sent to the FPGA is multiplied by the
    // lane count. A mask of 0101 counts as two lanes.
    if (mask == 0) return CAMERA_STATUS_PARAMETER_INVALID;
    m_lanes = std::popcount(mask);
    if ((status = WriteFpgaReg(type == 106 ? 40 : 37, mask)) != 0) return status;
  }
  if ((status = SetClock(param->frameSpeed)) != 0) return status;
  if (type >= 200 && type <= 204) Sleep(10);  // the GigE boards
  Sleep(20);
  // SetClock has just chosen among the normal clocks, so the next long exposure must decide about
  // the slow one afresh.
  m_slowClock = false;
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if (type != 304 && type != 9 && (status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  SetResolution(&param->resolution);
  ApplyPendingWindow();

  // 0x3000 = 1 and 0x3002 = 1 are the stop values StopSequence also writes. The sensor stays
  // halted during set-up until StartCapture clears both.
  status = WriteSensorRegs({0x3000, 1, 0x3002, 1, 0xFFFF, 50, 0x3055, 0, 0x3005, 1, 0x3007, 0,
                            0x3009, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // 0x300A is the register SetBlackLevel uses on the long-exposure types.
  if ((status = WriteSensorRegs({0x300A, 0, 0x300B, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x305E, 0x20, 0x305F, 0x10})) != 0) return status;
  m_clockHz = 4 * m_inputClockHz;
  if ((status = WriteRegTable(kSetupList4)) != 0) return status;

  const uint16_t twelve = ten_bit ? 0 : 1;  // the 12-bit conversion
  const uint32_t rx = m_roiX, ry = m_roiY;
  if (lane_board()) {
    if ((status = WriteRegTable(kLaneList)) != 0) return status;
    m_fpgaCropTop = 0;
    m_fpgaCropLeft = 1;
    if (m_width == 1920 && m_height == 1080) {
      status = WriteSensorRegs({0x3007, 0, 0x3418, 0x49, 0x3419, 0x04, 0x3472, 0x9C, 0x3473, 0x07});
      // At 146.8 MHz, 4400 clocks are about 30 microseconds a line, and 1125 lines make a frame of
      // about 33.7 ms before scaling.
      m_modeHMax = 4400;
      m_modeVMax = 1125;
    } else {
      if ((status = WriteSensorReg(0x3007, 0x40)) != 0) return status;
      uint32_t width = 0, height = 0;
      CustomWindow(&width, &height);
      m_winWidth = static_cast<int>(width);
      m_winHeight = static_cast<int>(height);
      // The full-size list follows the same rule for the width: 0x079C is 1948, or 1920 + 28.
      status = WriteSensorRegs({0x3418, lo(height), 0x3419, mid(height), 0x3472, lo(width + 28),
                                0x3473, mid(width + 28)});
      if (status != CAMERA_STATUS_SUCCESS) return status;
      status = WriteWindow(rx, ry, width, height);
    }
    if (status != CAMERA_STATUS_SUCCESS) return status;
    if (ten_bit)
      status = WriteSensorRegs({0x3005, 0x00, 0x3046, 0x00, 0x3129, 0x1D, 0x317C, 0x12, 0x31EC,
                                0x37, 0x3441, 0x0A, 0x3442, 0x0A});
    else
      status = WriteSensorRegs({0x3005, 0x01, 0x3046, 0x01, 0x3129, 0x00, 0x317C, 0x00, 0x31EC,
                                0x0E, 0x3441, 0x0C, 0x3442, 0x0C});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    m_bin2Bits = 0;
    // Needs the mode's frame chosen above and must precede SetAnalogGain: it resets m_modeByte, to
    // which the gain then adds its own bit.
    SetFrameSpeed(param->frameSpeed);
    Sleep(10);
    // The lanes lie side by side, so the FPGA row is the lane count times the picture width, the
    // same product GetImageFormat reports.
    status = SetupFpgaFrame(m_fpgaCropLeft, m_fpgaCropTop, m_lanes * m_width, m_height,
                            m_winWidth, m_winHeight, 0x8000000, BinModeCode(param->streamMode));
    if (status != CAMERA_STATUS_SUCCESS) return status;
    SetAnalogGain(1000);
    SetExposureLines(2);
    return CAMERA_STATUS_SUCCESS;
  }

  status = WriteSensorRegs({0x300F, 0x00, 0x3010, 0x21, 0x3012, 0x64, 0x3016, 0x09, 0x3046, 0xE1,
                            0x304B, 0x0A, 0x315E, 0x1A, 0x3164, 0x1A, 0x305C, 0x18, 0x305D, 0x00});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(50);
  const bool a = group_a(type);
  bool width_step = true;
  // Tested first, because a binned 640 x 360 picture would otherwise fall through to the custom
  // window at the end. Its line of 2200 clocks is half that of full size, with the same 1125
  // lines.
  if (m_width == 640 && m_height == 360 && m_bin == 2 && small_modes()) {
    if ((status = WriteSensorReg(0x3007, 0)) != 0) return status;
    m_fpgaCropTop = a ? 13 : 28;
    m_fpgaCropLeft = 13;
    m_modeHMax = 2200;
    m_modeVMax = 1125;
    status = WriteSensorRegs({0x3009, 0, 0x3018, lo(1125), 0x3019, mid(1125), 0x301A, 0,
                              0x301C, lo(2200), 0x301D, mid(2200)});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    m_fpgaCtrlBits = a ? 0 : 12;
    status = WriteSensorRegs({0x3005, twelve, 0x3046, u16((a ? 0xF0 : 0x00) | twelve), 0x305D, 0});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    status = WriteSensorRegs({0x305C, 0x18, 0x3129, 0x00, 0x317C, 0x00, 0x31EC, 0x0E});
    // The registers of the common step below are already written for this size.
    width_step = false;
  } else if (m_width == 1920 && m_height == 1080) {
    status = WriteSensorReg(0x3007, 0);
    m_fpgaCropTop = a ? 13 : 28;
    m_fpgaCropLeft = 13;
    m_modeHMax = 4400;
    m_modeVMax = 1125;
  } else if (m_width == 1280 && m_height == 720 && small_modes()) {
    status = WriteSensorRegs({0x3007, 0x10, 0x3009, 0, 0x3018, lo(750), 0x3019, mid(750), 0x301A,
                              0, 0x301C, lo(1650), 0x301D, mid(1650)});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    m_fpgaCtrlBits = a ? 4 : 12;
    // This size sends no window start to the sensor, so the FPGA crop has to move with the
    // requested position. In the custom window the sensor moves and the crop stays fixed.
    m_fpgaCropTop = static_cast<uint16_t>(ry + (a ? 13 : 14));
    m_fpgaCropLeft = static_cast<uint16_t>(rx + 13);
    status = WriteSensorRegs({0x3005, twelve, 0x3046, u16((a ? 0xE0 : 0x00) | twelve), 0x305D, 0});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    status = WriteSensorRegs({0x305C, 0x20, 0x3129, 0x1D, 0x317C, 0x12, 0x31EC, 0x37});
    // 6600 x 750 is 4,950,000 clocks, the same frame time as 4400 x 1125. The 1650 written above
    // is a quarter of this line, which is what level 2 gives where the line is divided by rate.
    m_modeHMax = 6600;
    m_modeVMax = 750;
    // The common step would overwrite 0x305C, 0x3129, 0x317C and 0x31EC with the values of the
    // other sizes.
    width_step = false;
  } else {
    if ((status = WriteSensorReg(0x3007, 0x40)) != 0) return status;
    m_fpgaCropTop = a ? 13 : 12;
    m_fpgaCropLeft = a ? 3 : 1;
    uint32_t width = 0, height = 0;
    CustomWindow(&width, &height);
    // The sensor window is larger than the picture by the margin CustomWindow adds; SetupFpgaFrame
    // gets both sizes and the crop between them.
    m_winWidth = static_cast<int>(width);
    m_winHeight = static_cast<int>(height);
    status = WriteWindow(rx, ry, width, height);
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (width_step) {
    if ((status = WriteSensorReg(0x3005, twelve)) != 0) return status;
    if (!a) m_fpgaCtrlBits = 12;
    status = WriteSensorRegs({0x3046, u16((a ? 0xF0 : 0x00) | twelve), 0x305D, 0});
    if (status != CAMERA_STATUS_SUCCESS) return status;
    status = WriteSensorRegs({0x305C, 0x18, 0x3129, 0x00, 0x317C, 0x00, 0x31EC, 0x0E});
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  status = SetupFpgaFrame(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height, m_winWidth,
                          m_winHeight, 0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // StartCapture adds this to its control word, so binning takes effect when the capture starts.
  m_bin2Bits = m_bin == 2 ? 0x2000 : 0;
  SetAnalogGain(1000);
  SetExposureLines(2);
  return CAMERA_STATUS_SUCCESS;
}

// Turns the level into a line length, a frame length and a rate code, each board group in its own
// way: some shorten the line for speed, others lengthen the frame for slowness. The results are
// recorded, written, and then used to refresh the line time.
int CIMX290::SetFrameSpeed(int level) {
  const int type = GetDeviceType();
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  // Scaled from the mode's frame (unsigned steps in the order written), never from a scaled
  // or stretched one.
  uint32_t h = static_cast<uint32_t>(std::max(m_modeHMax, 0));
  uint32_t v = static_cast<uint32_t>(std::max(m_modeVMax, 0));
  uint8_t rate = 2;
  bool floor_h = false;  // a line length below 1000 becomes 1000
  const bool wide = m_dataWidth == 0x30;
  const auto spread = [&] {  // the scaling of boards 200 and 202
    if (level == 0) {
      // Integer division comes before the doubling, so the result is even: 1125 * 30 / 20 is 1687,
      // giving 3374. Level 1 gives 1686 and level 2 clears the low bit for 1124.
      v = v * 30 / 20 * 2;
    } else if (level == 1) {
      v = v * 30 / 40 * 2;
    } else {
      v &= ~1u;
      h = std::max(h, 1000u);
    }
  };
  const auto by_rate = [&] {  // the level is the frame-rate select
    // A line of 4400 clocks becomes 4400, 2200 or 1100 for levels 0, 1 and 2, with rate codes 2, 1
    // and 0. The frame length does not change.
    if (level == 1) h /= 2;
    else if (level == 2) h /= 4;
    rate = static_cast<uint8_t>(2 - level);
    floor_h = true;
  };
  if (lane_board()) {
    WriteRegTable(SerialLinkList(type));
    if (m_lanes == 1) {
      by_rate();
    } else if (m_lanes == 2) {
      // Two lanes: level 0 doubles the frame, from 1125 to 2250 lines, level 1 leaves it alone and
      // level 2 halves the line.
      if (level == 0) v *= 2;
      if (level == 2) {
        h /= 2;
        rate = 1;
      }
      floor_h = true;
    } else {
      spread();
    }
  } else if (type == 102 || type == 105) {
    // 16-bit output on these boards halves the line at most, with a floor of 2000 clocks, where
    // 8-bit output may go down to a quarter.
    if (wide && level == 2) {
      h = std::max(h / 2, 2000u);
      rate = 1;
    } else if (wide) {
      if (level == 0) v = v * 30 / 20 * 2;
      h = std::max(h, 1000u);
    } else {
      by_rate();
    }
  } else if (type == 201) {
    if (level == 0) v *= 2;
    if (level == 2 && !wide) {
      h /= 2;
      // 1125 lines become 592 * 2 = 1184, slightly more than the mode's frame, while the line is
      // halved.
      v = v * 60 / 114 * 2;
      rate = 1;
    }
    floor_h = !wide;
  } else if (type == 200 || type == 202) {
    spread();
  } else {  // 4, 5, 9, 304
    // The line keeps the mode's length and the frame does all the scaling: 1125 lines become 6750,
    // 3374 or 1466.
    if (level == 0) v *= 6;
    else if (level == 1) v = v * 30 / 20 * 2;
    else v = v * 30 / 46 * 2;
  }
  // Matters for narrow windows: a custom line of 2000 clocks divided by 4 would be 500.
  if (floor_h) h = std::max(h, 1000u);

  m_frameSpeed = m_clockLevel = level;
  m_hMax = static_cast<int>(h);
  m_vMax = static_cast<int>(v);
  m_savedHMax = 0;  // the line length is the level's now
  // The high conversion gain waits for the next gain.
  m_modeByte = rate;
  int status = WriteSensorReg(0x3009, m_modeByte);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = WriteFrameTiming(kRegs, v, h);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The frame just written is the level's own, so the next short exposure has nothing to restore.
  m_frameExtended = false;
  UpdateTiming();
  return CAMERA_STATUS_SUCCESS;
}

// An exposure shorter than the frame moves its start line; an equal or longer one becomes the
// frame length itself. m_vMax keeps the level's value in both cases, which is how the frame finds
// its way back.
int CIMX290::SetExposureLines(unsigned lines) {
  lines = std::clamp<uint32_t>(lines, 2, kMaxExposureLines);
  VNT_LOG("explines:%d", static_cast<int>(lines));
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;
  int status;
  const auto vmax = static_cast<uint32_t>(std::max(m_vMax, 0));
  if (lines < vmax) {
    if (m_frameExtended) {
      // The normal frame returns before the start line is written, because that line is counted
      // from this length.
      status = WriteSensorRegs({0x3018, lo(vmax), 0x3019, mid(vmax), 0x301A, u16((vmax >> 16) & 1)});
      if (status != CAMERA_STATUS_SUCCESS) return status;
      m_frameExtended = false;
    }
    const uint32_t shs = vmax - lines;
    return WriteSensorRegs({0x3022, u16((shs >> 16) & 1), 0x3021, mid(shs), 0x3020, lo(shs)});
  }
  // The frame holds the exposure, with SHS1 = 0.
  status = WriteSensorRegs({0x3018, lo(lines), 0x3019, mid(lines), 0x301A, u16((lines >> 16) & 0xF),
                            0x3020, 0, 0x3021, 0, 0x3022, 0});
  // Set after success alone; from then on the sensor's frame differs from m_vMax.
  if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = true;
  return status;
}

int CIMX290::SetExposure(double us) {
  if (!long_exposure_type()) return CSonySensor::SetExposure(us);
  return SetExposureLong(us);
}

// Changes the line time, so a line count worked out before the call no longer matches the same
// exposure. The times are refreshed when the write has succeeded.
int CIMX290::WriteLineLength(uint32_t hmax, bool stretched) {
  if (stretched) VNT_LOG("m_dHMax:%x", hmax);
  m_hMax = static_cast<int>(hmax);
  const int status = WriteSensorRegs({0x301C, lo(hmax), 0x301D, mid(hmax)});
  if (status == CAMERA_STATUS_SUCCESS) UpdateTiming();
  return status;
}

// Halts the FPGA first and the sensor 10 ms later; StartCapture works in the opposite order.
// m_capturing stays as it is, because callers may resume at once.
void CIMX290::StopSequence() {
  SetFpgaControl(ControlWord(kStopWord));
  Sleep(10);
  WriteSensorRegs({0x3000, 1, 0x3002, 1});
}

// Tries three means in turn: a slower clock above 100 s, a longer line when the count reaches the
// limit, and finally the frame stretch in SetExposureLines. Each of the first two changes the line
// time, so the lines are counted again after it.
int CIMX290::SetExposureLong(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // Also NaN gives 0.
  if (!(us > 0)) us = 0;
  const int type = GetDeviceType();
  int status;
  // Rounds to the nearest line with a minimum of 2. It reads m_lineTimeNs at each call, so it
  // reflects any clock or line change made in between.
  const auto lines_now = [&] {
    return std::max<uint32_t>(ToCount(us * 1000.0 / m_lineTimeNs + 0.5, 0xFFFFFFFF), 2);
  };
  // The line length has two registers of 8 bits. At 146.8 MHz, 100 s spread over 0x3FFFF lines
  // needs about 56000 clocks a line, which fits; 2000 s would need over a million. On board 102
  // the slow clock counts at 8 MHz and brings that down to about 61000.
  const bool slow = us > kSlowClockAboveUs;
  uint32_t lines;
  if (slow != m_slowClock) {
    const Board_Clock* clock = nullptr;
    if (slow) {
      for (const Board_Clock& c : kSlowClocks)
        if (c.board == type) clock = &c;
    } else {
      // Repeats the choices of SetClock for the boards that have a slow clock; a change to either
      // has to be carried over to the other.
      const bool wide = m_dataWidth == 0x30;
      const bool levels01 = m_clockLevel == 0 || m_clockLevel == 1;
      if (type == 102 || type == 105) clock = levels01 ? &kClock102Slow : &kClock102;
      else if (type == 4) clock = &kClock4;
      else if (type == 304) clock = wide ? &kClock304Wide : &kClock304;
      else if (type == 9) clock = wide ? &kClock9Wide : &kClock9;
    }
    if (clock) {
      if ((status = SetupClockOf(*clock)) != 0) return status;
      m_inputClockHz = clock->hz;
    }
    // Recorded even when the board has no other clock to switch to, so that the search is not
    // repeated for each exposure on the same side of the limit.
    m_slowClock = slow;
    UpdateTiming();
    lines = lines_now();
  } else {
    lines = lines_now();
    // The clock is unchanged and the new time rounds to the line count in force, so no register
    // needs writing.
    if (lines == static_cast<uint32_t>(m_expLines)) return CAMERA_STATUS_SUCCESS;
  }
  // A capture that runs stops for a change after a long exposure, and starts again after it.
  const bool restart = m_capturing && m_lastExposureUs > kRestartAboveUs;
  if (restart) StopSequence();
  // The line length that lets 0x3FFFF lines hold the exposure.
  const auto stretched = [&] {
    return std::max<uint32_t>(
        ToCount(us * 1000.0 / kMaxExposureLines / m_clockPeriodNs, kMaxLineLength), 1);
  };
  status = CAMERA_STATUS_SUCCESS;
  if (lines < kMaxExposureLines) {
    // The count above was made with the stretched line, so a small number does not prove that the
    // normal line suffices. The normal line is restored first and the lines are counted again.
    if (m_savedHMax != 0) {
      // The line length before the stretch, and stretched again if the lines do not suffice.
      const uint32_t saved = m_savedHMax;
      m_savedHMax = 0;
      status = WriteLineLength(saved);
      if (status == CAMERA_STATUS_SUCCESS && lines_now() > kMaxExposureLines) {
        m_savedHMax = saved;
        status = WriteLineLength(stretched(), true);
      }
    }
  } else {
    // Saved on the first stretch alone; a second one would otherwise store a stretched length as
    // the normal one.
    if (m_savedHMax == 0) m_savedHMax = static_cast<uint32_t>(m_hMax);
    status = WriteLineLength(stretched(), true);
  }
  // Counted afresh, since the line may have changed. Rounding can carry the count just past the
  // limit, and SetExposureLines clamps it.
  if (status == CAMERA_STATUS_SUCCESS) status = SetExposureLines(lines_now());
  // Also after a failed write, so that an error does not leave a running capture stopped.
  if (restart) StartCapture();
  m_lastExposureUs = us;
  return status;
}

// The gain is in thousandths of a decibel. 8000 stays on the normal path with code 26; 10000 sets
// the high conversion gain and leaves 4 dB, code 13.
int CIMX290::SetAnalogGain(int gain) {
  gain = std::clamp(gain, 0, mSensorCfg.gainMax);
  const double db = gain / 1000.0;
  // Above 8 dB the high conversion gain gives 6 dB of it; steps of 0.3 dB.
  const bool high = db > 8.0;
  const auto code = static_cast<uint16_t>(high ? (db - 6.0) * 10.0 / 3.0 : db * 10.0 / 3.0);
  int status = WriteSensorReg(0x3014, code & 0xFF);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  // Changes bit 0x10 alone, because the lower bits hold the rate code from SetFrameSpeed.
  m_modeByte = static_cast<uint8_t>(high ? m_modeByte | 0x10 : m_modeByte & ~0x10);
  if ((status = WriteSensorReg(0x3009, m_modeByte)) != 0) return status;
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

// The other types remember the level without writing it to the sensor.
int CIMX290::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  if (!long_exposure_type()) return CAMERA_STATUS_SUCCESS;
  return WriteSensorReg(0x300A, static_cast<uint16_t>(m_blackLevel));
}

int CIMX290::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  // Must come before the positions are read, since it turns the requested start into m_roiX and
  // m_roiY.
  ApplyPendingWindow();
  const int type = GetDeviceType();
  const bool near = type == 5 || type == 102 || type == 105;
  // The 720-line mode moves its crop and leaves the sensor alone, as in SetMode.
  if (m_width == 1280 && m_height == 720 && small_modes()) {
    m_fpgaCropTop = static_cast<uint16_t>(m_roiY + (near ? 13 : 14));
    m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 13);
    return CAMERA_STATUS_SUCCESS;
  }
  const bool a = near || type == 106;
  // The picture fills the sensor's full size, so the requested start does not enter the crop.
  if (m_width == 1920 && m_height == 1080) {
    m_fpgaCropTop = a ? 13 : 28;
    m_fpgaCropLeft = 13;
    m_modeHMax = 4400;
    m_modeVMax = 1125;
    return CAMERA_STATUS_SUCCESS;
  }
  m_fpgaCropTop = a ? 13 : 12;
  m_fpgaCropLeft = a ? 3 : 1;
  // The frame timing in force stays: the window size, and with it the mode's frame, is the
  // same.
  uint32_t width = 0, height = 0;
  CustomWindow(&width, &height);
  m_winWidth = static_cast<int>(width);
  m_winHeight = static_cast<int>(height);
  return WriteWindow(m_roiX, m_roiY, width, height);
}

// Releases the sensor before the FPGA is told to receive. m_capturing becomes true once both have
// succeeded, and SetExposureLong relies on it to decide about a restart.
int CIMX290::StartCapture() {
  int status = WriteSensorRegs({0x3000, 0, 0x3002, 0});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (OnBoard() &&
      (status = SetFpgaControl(ControlWord(m_bin2Bits | kStartWord))) != CAMERA_STATUS_SUCCESS)
    return status;
  m_capturing = true;
  return CAMERA_STATUS_SUCCESS;
}

int CIMX290::StopCapture() {
  // The stop that a restart also uses; switching the clock off and clearing m_capturing belong to
  // a real end of capture.
  if (OnBoard()) StopSequence();
  SetClockEnable(0);
  m_capturing = false;
  return CAMERA_STATUS_SUCCESS;
}

// The pulse is given between a stop and a fresh start. The status returned is that of the pulse,
// not of the restart.
int CIMX290::SoftTrigger() {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  StopSequence();
  const int status = SoftTriggerPulse();
  StartCapture();
  return status;
}

int CIMX290::GetImageFormat(stImageInfo* out) {
  const int status = CSonySensor::GetImageFormat(out);
  if (status != CAMERA_STATUS_SUCCESS || !lane_board()) return status;
  // The lanes side by side.
  out->width = m_lanes * m_width;
  out->size = m_lanes * m_width * m_height;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Behind the wide-dynamic-range processor

CIMX290_WDR::CIMX290_WDR(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 15;
  m_clockHz = 146824000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX290C WDR", "CMOS_2M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 8640, {1080, 32, 1920, 32, 7, 0}};
  SetOutPixelFormat(kBayerGR8);
}

// For any type other than 50 the structure stays as the caller passed it, and the call still
// succeeds.
int CIMX290_WDR::GetCapability(SensorCapability& out) {
  if (m_sensorType != 50) return CAMERA_STATUS_SUCCESS;
  FillCapability(out, false, 15, 0x8000, {128, 128, 128}, k8And16Bit, false);
  return CAMERA_STATUS_SUCCESS;
}

int CIMX290_WDR::Init() {
  static constexpr Board_Reset kReset[] = {{201}};
  return PowerUp(kReset, 0x00, 0x12);
}

// The processor does the imaging work, so there is no sensor window, crop or frame length to
// compute; the FPGA crop starts at 0, 0. The format comes before the control word, which carries
// m_dataWidth.
int CIMX290_WDR::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_adcMode = 0;
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if ((status = SetupClock(18, 1, 2, 2, 12, 12, 5, 27)) != 0) return status;
  Sleep(10);
  m_clockHz = 24000000;  // the sensor's input clock
  Sleep(20);
  m_fpgaCtrlBits = 4;
  if ((status = SetFpgaControl(m_dataWidth | kSetupWord)) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  // A full second passes before the processor's first register is written.
  Sleep(1000);
  SetResolution(&param->resolution);
  ApplyPendingWindow();
  // The processor's set-up; it answers for itself.
  static constexpr uint16_t kProcessor[][2] = {
      {0x8168, 0},    {0x803D, 0},    {0x306E, 1},    {0x82C1, 3},    {0x82CA, 0xFF},
      {0x82CB, 0xFF}, {0x82CC, 0xFF}, {0x82CD, 0xFF}, {0x8197, 1},    {0x8198, 10},
      {0x819A, 1},    {0x81B0, 1},    {0x81B1, 10},   {0x8307, 1},    {0x8308, 0xA3},
      {0x803D, 8},    {0x803C, 0x40}, {0x803F, 0x27}, {0x803D, 8},    {0x806E, 25},
      {0x8075, 100},  {0x8076, 100}};
  // The order of the table matters: 0x803D is written as 0 near the start and as 8 twice later,
  // around other registers.
  for (const auto& [r, v] : kProcessor) WriteSensorReg(r, v);
  // Also sets the line time, without which SetExposure refuses to work.
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  Sleep(10);
  return SetupFpgaFrame(0, 0, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                        BinModeCode(param->streamMode));
}

int CIMX290_WDR::SetExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  return SetExposureLines(LinesFor(us, 1));
}

// The level is checked and recorded but does not alter the timing: a line counts as 20
// microseconds at each level, so 1000 microseconds correspond to 50 lines.
int CIMX290_WDR::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_frameSpeed = level;
  m_lineTimeNs = 20000.0;
  m_lineTimeUs = 20.0;
  return CAMERA_STATUS_SUCCESS;
}

// Without a supported board there is nothing to start, and that counts as success; StopCapture
// does the same.
int CIMX290_WDR::StartCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  return SetFpgaControl(static_cast<uint16_t>(m_dataWidth | 0xC4));
}

int CIMX290_WDR::StopCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  const int status = SetFpgaControl(static_cast<uint16_t>(m_dataWidth | kStopWord));
  // Gives the FPGA 10 ms after the stop word before the caller goes on, even if the write failed.
  Sleep(10);
  return status;
}

int CIMX290_WDR::GetImageFormat(stImageInfo* out) {
  const int status = CSonySensor::GetImageFormat(out);
  if (status == CAMERA_STATUS_SUCCESS) out->size = m_width * m_height;
  return status;
}

}  // namespace vnt
