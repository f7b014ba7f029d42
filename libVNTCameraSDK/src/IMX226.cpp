/*
 * Drives the sensor by dividing the frame between two places: registers 0x0B to 0x0E time the
 * exposure in the sensor, and the FPGA line timing sets the frame length. SetMode powers up, picks
 * the clock by output width, sends the two register tables and records the mode's frame in
 * m_modeHMax and m_modeVMax. SetFrameSpeed scales that frame into m_hMax and m_vMax, and
 * SetExposureLines measures against m_vMax. An exposure too long for it stretches the FPGA frame,
 * which m_frameExtended remembers until a short exposure restores it.
 */
#include "libVNTCameraSDK/src/IMX226.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// One row per board, ending in the resulting rate in Hz. The 12-bit table below runs each board at
// half this rate: 69333333 becomes 34666666 on board 100.
constexpr Board_Clock kClocks8Bit[] = {{100, {24, 1, 1, 1, 8, 9, 13, 6}, 69333333},
                                       {201, {18, 1, 2, 2, 27, 12, 5, 27}, 24000000},
                                       {203, {18, 1, 2, 2, 27, 12, 5, 27}, 24000000}};
constexpr Board_Clock kClocks12Bit[] = {{100, {24, 1, 1, 1, 10, 18, 13, 6}, 34666666},
                                        {201, {18, 1, 2, 2, 54, 12, 5, 27}, 12000000},
                                        {203, {18, 1, 2, 2, 54, 12, 5, 27}, 12000000}};

// 32 rows; only the first four and the last three are known.
constexpr auto kAnalogueList = join_rows(
    std::to_array<Reg_Row>({reg(0x4D, 0x10), reg(0x54, 0x04), reg(0x57, 0x24), reg(0x210, 0x0A)}),
    open_rows<25>(),
    std::to_array<Reg_Row>({reg(0x65C, 0x07), reg(0x700, 0x19), reg(0x701, 0x19)}));
static_assert(kAnalogueList.size() == 32);

// The readout mode, 50 rows: 38 of them are zeros in registers between 0x80 and 0xCC that the
// maker data does not name. Register 0x05 holds the conversion width.
constexpr auto readout_list(uint16_t width) {
  // 10 + 38 + 2 rows make the 50. The two output widths differ in the value of register 0x05
  // alone.
  return join_rows(
      std::to_array<Reg_Row>({reg(0x04, 0x00), reg(0x05, width), reg(0x06, 0x00), reg(0x07, 0x00),
                              reg(0x1A, 0x00), reg(0x26, 0x74), reg(0x27, 0x74), reg(0x28, 0x74),
                              reg(0x7E, 0x20), reg(0x7F, 0x01)}),
      open_rows<38>(), std::to_array<Reg_Row>({reg(0xB6, 0x47), reg(0xCE, 0x0E)}));
}
constexpr auto kReadout10Bit = readout_list(0x01);
constexpr auto kReadout12Bit = readout_list(0x07);
// Both lists come from the same function and so have the same type; checking one size covers the
// other.
static_assert(kReadout10Bit.size() == 50);

}  // namespace

std::span<const Reg_Row> CIMX226::AnalogueList() { return kAnalogueList; }
std::span<const Reg_Row> CIMX226::ReadoutList(bool twelve_bit) {
  if (twelve_bit) return kReadout12Bit;
  return kReadout10Bit;
}

CIMX226::CIMX226(SensorTypeE type, imginf* device) : CIMX183(type, device, 24) {
  SetSensorInfo("IMX226", "CMOS_12M");
  mSensorCfg = {10, 160, 1000, 16000, 4, 24000, {3000, 32, 4000, 32, 7, 0}};
  SetOutPixelFormat(kBayerGR8);
}

int CIMX226::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 30 || m_sensorType == 31) && "false");
  FillCapability(out, m_sensorType == 31, 24, 0x01000000, {261, 128, 225}, k8And12Bit,
                 OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

// The low bit of the row start is forced to 1 before the odd offset is added, so the crop top is
// even: rows 0 and 1 both give 58, row 2 gives 60. Columns keep single-pixel steps.
void CIMX226::ApplyWindow() {
  ApplyPendingWindow();
  m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 133);
  m_fpgaCropTop = static_cast<uint16_t>((m_roiY | 1) + 57);
}

int CIMX226::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  // Read after SetOutPixelFormat, because the clock table, the ADC mode and the readout list all
  // have to follow the format asked for.
  const bool twelve_bit = m_dataWidth == 0x20;
  m_adcMode = twelve_bit ? 0 : 1;
  if ((status = SetupBoardClock(twelve_bit ? kClocks12Bit : kClocks8Bit)) != 0) return status;
  m_fpgaCtrlBits = 12;
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  SetResolution(&param->resolution);
  m_readout = param->resolution.index;
  ApplyWindow();

  if ((status = WriteSensorRegs({0x0D, 0, 0x0E, 0, 0x0F, 0, 0x10, 0})) != 0) return status;
  // A starting value for the pair that SetExposureLines rewrites.
  if ((status = WriteSensorRegs({0x0B, 0x11, 0x0C, 0x0D})) != 0) return status;
  if ((status = WriteSensorRegs({0x11, 0, 0x09, 0, 0x0A, 0})) != 0) return status;
  if ((status = WriteRegTable(kAnalogueList)) != 0) return status;
  if ((status = WriteRegTable(ReadoutList(twelve_bit))) != 0) return status;
  // The unscaled frame. SetFrameSpeed starts from these two numbers, so they must be in place
  // before it is called.
  m_modeHMax = 780;
  m_modeVMax = 3080;
  // The register SetBlackLevel writes; a mode change puts it back to 0.
  if ((status = WriteSensorRegs({0x45, 0})) != 0) return status;
  if ((status = StartSensor(0x11)) != 0) return status;

  return FinishMode(param);
}

int CIMX226::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  static constexpr int kScale[3][2] = {{3, 1}, {6, 4}, {1, 1}};
  // Multiplying before dividing keeps the 6/4 step exact: 3080 lines give 9240, 4620 and 3080 for
  // levels 0, 1 and 2. Scaling the mode's value, not m_vMax, keeps repeated calls from adding up.
  m_vMax = m_modeVMax * kScale[level][0] / kScale[level][1];
  m_hMax = m_modeHMax;
  m_frameSpeed = level;
  mSensorCfg.expLinesMax = 8 * m_vMax - 10;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

int CIMX226::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  lines = std::max<uint32_t>(lines, 4);
  m_expLines = static_cast<int>(lines);
  m_exposureUs = lines * m_lineTimeNs / 1000.0;

  int status;
  // Signed 64-bit arithmetic, so an m_vMax below 8 gives a negative limit instead of wrapping. The
  // register holds the lines left before the exposure starts: 1000 lines in a frame of 3080 give
  // 2080, and the limit keeps it at 8 or more.
  if (int64_t{lines} <= int64_t{m_vMax} - 8) {
    const auto shr = static_cast<uint32_t>(m_vMax) - lines;
    status = WriteSensorRegs({0x0B, lo(shr), 0x0C, mid(shr)});
    if (status == CAMERA_STATUS_SUCCESS && m_frameExtended) {
      // The FPGA's normal frame again.
      status = SetFpgaLineTiming(u16(m_vMax), u16(m_hMax), 18);
      // Cleared after success alone, so that the next short exposure tries the restoration again
      // if this one failed.
      if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = false;
    }
    return status;
  }
  // The FPGA frame holds the exposure: at full, half or quarter rate (divider code 0, 2, 3),
  // at most 0x3FFF frame lines.
  constexpr uint64_t kLongest = 0x3FFF;
  // The 8 lines are the same margin the short path keeps. For 20000 lines, 20008 exceeds 16383, so
  // the frame becomes 10004 at half rate; 65524 lines need 65532, and a quarter of that is exactly
  // 16383.
  const uint64_t needed = uint64_t{lines} + 8;
  uint64_t frame = needed;
  uint16_t divider = 0;
  if (frame > kLongest) {
    frame = needed / 2;
    divider = 2;
  }
  if (frame > kLongest) {
    frame = needed / 4;
    divider = 3;
  }
  if (frame > kLongest) {
    frame = kLongest;
    m_expLines = static_cast<int>(kMaxExposureLines);
    m_exposureUs = kMaxExposureLines * m_lineTimeNs / 1000.0;
  }
  // The FPGA frame is lengthened before the sensor gets the long exposure; the short path goes the
  // other way round and shortens the exposure first.
  if ((status = SetFpgaLineTiming(u16(static_cast<uint32_t>(frame)), u16(m_hMax), 18)) != 0)
    return status;
  status = WriteSensorRegs({0x0B, 8, 0x0C, 0, 0x0D, divider, 0x0E, 0});
  if (status == CAMERA_STATUS_SUCCESS) m_frameExtended = true;
  return status;
}

int CIMX226::SetBlackLevel(int level) {
  // Keeps the low byte, so 256 wraps to 0.
  m_blackLevel = level & 0xFF;
  return WriteSensorReg(0x45, static_cast<uint16_t>(m_blackLevel));
}

}  // namespace vnt
