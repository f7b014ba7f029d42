/*
 * Sets up a pulse-width-triggered sensor from a table of constants, so that a sibling sensor can
 * reuse the code by passing its own Model. SetMode sends the start-up list, then takes either the
 * full-frame path or a windowed one, and both leave the frame length in m_modeVMax. SetFrameSpeed
 * combines that with the board's line length, so it has to follow the choice of path. Gain and
 * exposure come last, on top of the finished timing.
 */
#include "libVNTCameraSDK/src/IMX264.h"

#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// The three boards divide differently but all reach 74.25 MHz, the value the constructor puts in
// m_clockHz, so no board needs its own timing base.
constexpr Board_Clock kClocks[] = {{100, {27, 1, 1, 1, 10, 13, 13, 6}, 74250000},
                                   {201, {18, 1, 1, 1, 12, 12, 4, 27}, 74250000},
                                   {203, {18, 1, 1, 1, 12, 12, 4, 27}, 74250000}};

// In a trigger mode the pulse width is the exposure.
constexpr CSonyPulseWidthSensor::Pulse_Model kPulse{
    {100, 201, 203}, true, kNoTriggerTiming, true, 0.0, true, 0, false};

// 194 rows of fixed settings; only the first four and the last three are known.
constexpr auto kStartupList = join_rows(
    std::to_array<Reg_Row>({reg(0x0200, 0x01), reg(0x0201, 0xD0), reg(0x0202, 0xAA),
                            reg(0x0F02, 0x6E)}),
    open_rows<187>(),
    std::to_array<Reg_Row>({reg(0x0FE6, 0xAE), reg(0x0FE7, 0x01), reg(0x03EA, 0x00)}));
static_assert(kStartupList.size() == 194);

// Positional, in the order of Model: 2448 x 2048 with a full frame of 2088 lines, then line
// lengths of 996 for USB and 1482 for GigE. The object keeps a reference to its Model, so a Model
// needs static storage like this one.
constexpr CIMX264::Model kModel{&kPulse,     32,   23,   0x800000,    {244, 128, 234},
                                2448,        2048, 2088, 996,         1482,
                                kStartupList};

}  // namespace

std::span<const Reg_Row> CIMX264::StartupList() { return kStartupList; }

// The delegated constructor finishes first, so the names and limits set here are the last word for
// this sensor.
CIMX264::CIMX264(SensorTypeE type, imginf* device) : CIMX264(type, device, kModel) {
  SetSensorInfo("IMX264", "CMOS_5M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 16384, {2048, 32, 2448, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

CIMX264::CIMX264(SensorTypeE type, imginf* device, const Model& model)
    : CSonyPulseWidthSensor(type, device, *model.pulse), m_modelValues(model) {
  m_sensorNumber = model.number;
  m_clockHz = 74250000;
  m_frameTimeNs = 200000000.0;
}

int CIMX264::GetCapability(SensorCapability& out) {
  const SensorTypeE colour = m_modelValues.colour_type;
  // The string literal is always true and serves as the assertion's message; the check disappears
  // when NDEBUG is defined.
  assert((m_sensorType == colour || m_sensorType == colour + 1) && "false");
  FillCapability(out, m_sensorType == colour + 1, m_modelValues.number, m_modelValues.mask,
                 m_modelValues.gains, k8And12Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX264::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = BeginMode(param, kClocks);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_fpgaCropLeft = static_cast<uint16_t>(m_roiX + 1);
  m_fpgaCropTop = m_roiY;
  if ((status = WriteRegTable(m_modelValues.startup)) != 0) return status;
  status = WriteSensorRegs({0x020D, 0x00, 0x0219, 0x00, 0x0289, 0x16, 0x028A, 0x00, 0x028B, 0x16,
                            0x028C, 0x00, 0x029E, 0x08, 0x02A0, 0x04, 0x02AF, 0x0E,
                            // black level 240
                            0x0454, 0xF0, 0x0455, 0x00});
  if (status != CAMERA_STATUS_SUCCESS) return status;

  uint16_t crop_x = 0, crop_y = 11;
  // The full frame writes 0x0500 = 0 in place of a window list and needs other FPGA crop offsets.
  // Both paths allow 40 lines beyond the picture: 2048 gives 2088 here, and a window of 1024 gives
  // 1064.
  if (m_width == m_modelValues.full_width && m_height == m_modelValues.full_height) {
    if ((status = WriteSensorReg(0x0500, 0)) != 0) return status;
    m_modeVMax = m_modelValues.full_vmax;
    crop_x = 9;
    crop_y = 15;
  } else {
    WriteWindowList(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height);
    m_modeVMax = m_height + 40;
  }
  SetFrameSpeed(param->frameSpeed);
  Sleep(10);
  status = SetupFpgaFrame(crop_x, crop_y, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                          BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Each mode change ends at gain 1000 and 2 exposure lines, whatever was set before.
  SetAnalogGain(1000);
  SetExposureLines(2);
  return CAMERA_STATUS_SUCCESS;
}

int CIMX264::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  // 12-bit output doubles the line, so 996 becomes 1992 on board 100. The frame is multiplied by
  // 3, 2 or 1 for levels 0, 1 and 2: 2088 lines become 6264 at level 0.
  const int hmax = GetDeviceType() == 100 ? m_modelValues.usb_hmax : m_modelValues.gige_hmax;
  return ApplyFrameSpeed(level, hmax * (m_dataWidth == 0x20 ? 2 : 1), m_modeVMax * (3 - level));
}

}  // namespace vnt
