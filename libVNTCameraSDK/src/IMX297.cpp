/*
 * Brings up an image sensor on boards 100 and 201 and derives its frame timing. SetMode runs the
 * whole sequence: clock, fixed registers, window, timing and last the FPGA frame. It leaves the
 * line and frame length of the mode in m_modeHMax and m_modeVMax. SetFrameSpeed scales those
 * stored values rather than the timing in force, so a mode has to be set before it gives a useful
 * result. Pulse-width behaviour comes from the base class, which is handed kPulse.
 */
#include "libVNTCameraSDK/src/IMX297.h"

#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr Board_Clock kClocks[] = {{100, {27, 1, 1, 1, 10, 13, 13, 6}, 74250000},
                                   {201, {18, 1, 2, 2, 24, 12, 6, 27}, 37125000}};

// In a trigger mode the pulse width is the exposure.
constexpr CSonyPulseWidthSensor::Pulse_Model kPulse{
    {100, 201, 0}, true, kNoTriggerTiming, true, 0.0, false, 100, false};

// 49 rows of fixed settings; only the first five and the last three are known.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x0200, 0x01), reg(0x0C00, 0x80), reg(0x0205, 0xF0),
                            reg(0x070B, 0x7F), reg(0x020D, 0x28)}),
    open_rows<41>(),
    std::to_array<Reg_Row>({reg(0x03C8, 0xF3), reg(0x03D0, 0xF4), reg(0x02DF, 0x00)}));
// The open rows count as well: 5 + 41 + 3. A row that becomes known has to be taken off open_rows,
// or this check fails.
static_assert(kStartupList.size() == 49);

}  // namespace

std::span<const Reg_Row> CIMX297::StartupList() { return kStartupList; }

CIMX297::CIMX297(SensorTypeE type, imginf* device) : CSonyPulseWidthSensor(type, device, kPulse) {
  m_sensorNumber = 29;
  m_clockHz = 74250000;
  m_frameTimeNs = 200000000.0;
  SetSensorInfo("IMX297", "CMOS_0.4M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 4320, {540, 32, 720, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

int CIMX297::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 42 || m_sensorType == 43) && "false");
  FillCapability(out, m_sensorType == 43, 29, 0x20000000, {184, 128, 262}, k8And12Bit,
                 OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX297::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = BeginMode(param, kClocks);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_fpgaCropLeft = m_roiX;
  m_fpgaCropTop = m_roiY;
  if ((status = WriteRegTable(kStartupList)) != 0) return status;
  status = WriteSensorRegs({0x0289, 0xB0, 0x028A, 0x0F, 0x028B, 0xB0, 0x028C, 0x0C, 0x138C, 0xA8,
                            0x1314, 0xC5, 0x0412, 0x09, 0x020E, 0x00, 0x0454, 0x3C, 0x0455, 0x00});
  if (status != CAMERA_STATUS_SUCCESS) return status;

  m_modeHMax = 1070;
  // The full area skips the window list and has a fixed frame length. A smaller window gets its
  // own height plus 30 lines, so 400 rows make a frame of 430.
  if (m_width == 720 && m_height == 540) {
    m_modeVMax = 574;
    if ((status = WriteSensorRegs({0x0500, 0x00})) != 0) return status;
  } else {
    m_modeVMax = m_height + 30;
    WriteWindowList(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height);
  }
  // Reads m_modeHMax and m_modeVMax, so both must be settled before this call.
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  return SetupFpgaFrame(0, 0, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                        BinModeCode(param->streamMode));
}

// Level 2 is the fastest. With the full-area frame of 574 lines, levels 2, 1 and 0 give 574, 1148
// and 1722 lines.
int CIMX297::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const bool double_line = GetDeviceType() == 100 && m_dataWidth == 0x20;
  const int status =
      ApplyFrameSpeed(level, m_modeHMax * (double_line ? 2 : 1), m_modeVMax * (3 - level));
  if (status == CAMERA_STATUS_SUCCESS) mSensorCfg.expLinesMax = LinesIn(1000000.0);
  return status;
}

}  // namespace vnt
