/*
 * Sets up the IMX296 and, through a Geometry passed to the protected constructor, sensors built
 * the same way. SetMode() writes the register lists, then picks the full-frame or window timing
 * from the geometry and records it in m_modeHMax and m_modeVMax. SetFrameSpeed() scales those two
 * values, so it depends on a mode having been set.
 */
#include "libVNTCameraSDK/src/IMX296.h"

#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr Board_Clock kClocks[] = {{100, {27, 1, 1, 1, 10, 13, 13, 6}, 74250000},
                                   {201, {18, 1, 2, 2, 24, 12, 6, 27}, 37125000}};

constexpr CSonyPulseWidthSensor::Pulse_Model kPulse{
    {100, 201, 0}, true, kNoTriggerTiming, false, 0.0, false, 10, true};

constexpr CIMX296::Geometry kGeometry{&kPulse, 30, 0x40000000, kClocks, 1440, 1080, 1100, 1118, 1100, 30};

// 47 rows; only the first six and the last four are known.
constexpr auto kListA = join_rows(
    std::to_array<Reg_Row>({reg(0x0200, 0x01), reg(0x0C00, 0x80), reg(0x0205, 0xF0),
                            reg(0x070B, 0x7F), reg(0x120E, 0x58), reg(0x0210, 0x5E)}),
    open_rows<37>(),
    std::to_array<Reg_Row>({reg(0x12C8, 0x00), reg(0x03C8, 0xF3), reg(0x03D0, 0xF4),
                            reg(0x02DF, 0x00)}));
// 6 + 37 + 4 rows; a row that becomes known has to come off the open count.
static_assert(kListA.size() == 47);

}  // namespace

std::span<const Reg_Row> CIMX296::ListA() { return kListA; }

CIMX296::CIMX296(SensorTypeE type, imginf* device) : CIMX296(type, device, kGeometry) {
  SetSensorInfo("IMX296", "CMOS_160M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 8640, {1080, 32, 1440, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

// The geometry is kept by reference and itself holds a pointer and a span, so it has to outlive
// the camera, as a namespace-scope constant does.
CIMX296::CIMX296(SensorTypeE type, imginf* device, const Geometry& geometry)
    : CSonyPulseWidthSensor(type, device, *geometry.pulse), m_geometry(geometry) {
  m_sensorNumber = geometry.number;
  m_clockHz = 74250000;
  m_frameTimeNs = 200000000.0;
}

int CIMX296::GetCapability(SensorCapability& out) {
  // The monochrome variants have the odd codes.
  const SensorTypeE colour = m_geometry.number == 30 ? 48 : 46;
  // Number 30 goes with types 48 and 49, any other number with 46 and 47.
  assert((m_sensorType == colour || m_sensorType == colour + 1) && "false");
  const bool mono = m_sensorType == colour + 1;
  FillCapability(out, mono, m_geometry.number, m_geometry.mask, {184, 128, 262}, k8And12Bit,
                 OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

// A derived class can replace both lists; an error returned here ends SetMode() before the window
// is written.
int CIMX296::WriteSetupLists() {
  const int status = WriteRegTable(kListA);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return WriteSensorRegs({0x0289, 0xB0, 0x028A, 0x0F, 0x028B, 0xB0, 0x028C, 0x0C, 0x138C, 0xA8,
                          0x1314, 0x45, 0x0412, 0x09, 0x020E, 0x00, 0x0454, 0x3C, 0x0455, 0x00});
}

int CIMX296::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = BeginMode(param, m_geometry.clocks);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The sensor takes the window start itself; the FPGA keeps the whole frame.
  m_fpgaCropLeft = m_roiX;
  m_fpgaCropTop = m_roiY;
  if ((status = WriteSetupLists()) != 0) return status;

  // The full frame has a VMAX of its own, 1118, where the window rule would give 1080 + 30 = 1110.
  // A window of 720 rows gets 750.
  if (m_width == m_geometry.full_width && m_height == m_geometry.full_height) {
    m_modeHMax = m_geometry.full_hmax;
    m_modeVMax = m_geometry.full_vmax;
    status = WriteSensorReg(0x0500, 0);
  } else {
    m_modeHMax = m_geometry.window_hmax;
    m_modeVMax = m_height + m_geometry.window_lines;
    status = WriteWindowList(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height);
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // Has to follow the choice above, since it multiplies the mode values just stored.
  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  Sleep(10);
  return SetupFpgaFrame(0, 0, m_width, m_height, m_winWidth, m_winHeight, 0x8000000,
                        BinModeCode(param->streamMode));
}

int CIMX296::SetFrameSpeed(int level) {
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  const bool double_line = GetDeviceType() == 100 && m_dataWidth == 0x20;
  // Level 2 is the fastest: a full frame takes 3354, 2236 or 1118 lines at levels 0, 1 and 2.
  // Starting from the mode values keeps repeated calls from multiplying an already scaled length.
  return ApplyFrameSpeed(level, m_modeHMax * (double_line ? 2 : 1), m_modeVMax * (3 - level));
}

}  // namespace vnt
