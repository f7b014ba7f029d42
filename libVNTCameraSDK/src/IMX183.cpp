/*
 * Takes the sensor from power-up to a timed readout, then adjusts exposure, gain and window.
 * SetMode drives the path: Init, the window and crop, the board's clock and FPGA control, the
 * sensor registers, StartSensor and last FinishMode. The readout row picked by resolution number
 * supplies m_modeHMax and m_modeVMax, from which SetFrameSpeed derives the m_hMax and m_vMax that
 * the FPGA timing and the exposure limit use. So m_readout has to be set before ApplyWindow, and
 * the mode lengths before FinishMode.
 */
#include "libVNTCameraSDK/src/IMX183.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// Another board needs a row here, an entry in OnBoard, a clock branch in SetMode and a choice of
// scale in SetFrameSpeed.
constexpr Board_Reset kResets[] = {{100, 28}, {201}, {203}};

// 27 rows; only the first four and the last three are known.
constexpr auto kAnalogueList = join_rows(
    std::to_array<Reg_Row>({reg(0x58, 0x37), reg(0x5A, 0x2B), reg(0x312, 0x11), reg(0x355, 0x00)}),
    open_rows<20>(),
    std::to_array<Reg_Row>({reg(0x5D3, 0x14), reg(0x65C, 0x01), reg(0x65E, 0x01)}));
// 4 + 20 + 3 rows; filling in an open row without lowering the placeholder count stops the build.
static_assert(kAnalogueList.size() == 27);

// The readout modes by resolution number: registers 0x04 to 0x08 and 0x1A, the line and
// frame length, and the conversion bit of the FPGA control word.
struct Readout {
  int number;
  uint16_t mode[6];
  int hmax, vmax;
  uint16_t conversion;
};
constexpr Readout kReadouts[] = {{22, {0x00, 0x03, 0x10, 0x00, 0x00, 0x00}, 900, 4000, 0},
                                 {27, {0x19, 0x11, 0x50, 0x00, 0x00, 0x00}, 362, 3713, 0}};
// The number 0 is not searched for: readout_of falls back to this row for any number but 22 and
// 27.
constexpr Readout kStandardReadout{0, {0x54, 0x41, 0x00, 0x00, 0x00, 0x00}, 580, 2200, 1};

const Readout& readout_of(int number) {
  for (const Readout& r : kReadouts)
    if (r.number == number) return r;
  return kStandardReadout;
}

}  // namespace

std::span<const Reg_Row> CIMX183::AnalogueList() { return kAnalogueList; }

CIMX183::CIMX183(SensorTypeE type, imginf* device) : CIMX183(type, device, 22) {
  SetSensorInfo("IMX183", "CMOS_20M");
  mSensorCfg = {10, 160, 1000, 16000, 4, 29184, {3648, 32, 5472, 32, 7, 0}};
  SetOutPixelFormat(kBayerGR8);
}

// Sets just the number, clock and frame time, so a derived class can supply its own name, limits
// and pixel format. The public constructor delegates here first.
CIMX183::CIMX183(SensorTypeE type, imginf* device, int number) : CSonySensor(type, device) {
  m_sensorNumber = number;
  m_clockHz = 72000000;
  m_frameTimeNs = 200000000.0;
}

bool CIMX183::OnBoard() const {
  const int type = GetDeviceType();
  return type == 100 || type == 201 || type == 203;
}

uint32_t CIMX183::MaxExposureLines() const {
  // SHR is at least 8 lines.
  return LongestInFrames(8);
}

int CIMX183::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 22 || m_sensorType == 23) && "false");
  FillCapability(out, m_sensorType == 23, 22, 0x0C400000, {273, 128, 222}, k8And12Bit,
                 OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX183::Init() { return PowerUp(kResets, 0x81, 0x12); }

void CIMX183::ApplyWindow() {
  ApplyPendingWindow();
  // The crop follows the readout of the last mode. Before a first mode m_readout is 0, so SetRoi
  // then gives 97 and 18.
  m_fpgaCropLeft = m_readout == 27 ? 49 : 97;
  m_fpgaCropTop = m_readout == 27 ? 10 : 18;
}

// Expects the readout registers to be written already. The first failing write ends the sequence,
// which can leave the sensor partly started.
int CIMX183::StartSensor(uint16_t mode_bits) {
  int status;
  if ((status = WriteSensorRegs({0x03, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x00, 0x02})) != 0) return status;
  Sleep(1);
  if ((status = WriteSensorRegs({0x00, 0x00})) != 0) return status;
  if ((status = WriteSensorRegs({0x01, mode_bits})) != 0) return status;
  if ((status = WriteSensorRegs({0x02, 0x01})) != 0) return status;
  Sleep(100);
  return CAMERA_STATUS_SUCCESS;
}

int CIMX183::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  SetResolution(&param->resolution);
  m_readout = param->resolution.index;
  ApplyWindow();
  const Readout& readout = readout_of(m_readout);
  m_adcMode = readout.conversion;

  const int type = GetDeviceType();
  m_fpgaCtrlBits = 12;
  if (type == 100) {
    const bool twelve_bit = m_dataWidth == 0x20, mode22 = m_readout == 22;
    const uint8_t m = twelve_bit ? (mode22 ? 36 : 44) : (mode22 ? 18 : 22);
    if ((status = SetupClock(50, 1, 2, 2, 13, m, 13, 10)) != 0) return status;
    // These rates are 1,300,000,000 divided by m: 18 gives 72222222 and 44 gives 29545454. Change
    // m and the rate together, or the computed times no longer fit the clock.
    m_clockHz = twelve_bit ? (mode22 ? 36111111 : 29545454) : (mode22 ? 72222222 : 59090909);
  } else if (type == 201 || type == 203) {
    if ((status = SetupClock(18, 1, 1, 1, 30, 12, 4, 27)) != 0) return status;
    m_clockHz = 21600000;
  } else {
    // Init has run and the window members have changed by the time this refusal is reached.
    return CAMERA_STATUS_NOT_SUPPORTED;
  }
  Sleep(10);
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  if ((status = WriteSensorRegs({0x0D, 0, 0x0E, 0, 0x0F, 0, 0x10, 0, 0x08, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x0B, 0x11, 0x0C, 0x0D})) != 0) return status;
  if ((status = WriteSensorRegs({0x11, 0, 0x09, 0, 0x0A, 0})) != 0) return status;
  if ((status = WriteRegTable(kAnalogueList)) != 0) return status;
  const uint16_t* mode = readout.mode;
  status = WriteSensorRegs({0x04, mode[0], 0x05, mode[1], 0x06, mode[2], 0x07, mode[3], 0x08,
                            mode[4], 0x1A, mode[5]});
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The mode's lengths are kept unscaled, so repeated SetFrameSpeed calls do not compound their
  // factors.
  m_modeHMax = readout.hmax;
  m_modeVMax = readout.vmax;
  if ((status = WriteSensorRegs({0x45, 0})) != 0) return status;
  if ((status = WriteSensorRegs({0x6F, 0, 0x70, 0, 0x71, 0, 0x72, 0})) != 0) return status;
  if ((status = StartSensor(0x01)) != 0) return status;

  return FinishMode(param);
}

int CIMX183::FinishMode(CameraInitParam* param) {
  m_svr = 0;
  // Comes before the FPGA timing because it computes the m_vMax and m_hMax sent next.
  int status = SetFrameSpeed(param->frameSpeed);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The FPGA makes frames of VMAX lines of HMAX clocks.
  if ((status = SetFpgaLineTiming(u16(m_vMax), u16(m_hMax), 18)) != 0) return status;
  status = SetupFpgaFrame(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height, m_width, m_height,
                          0x8000000, BinModeCode(param->streamMode));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetAnalogGain(1000);
  SetExposureLines(2);
  return CAMERA_STATUS_SUCCESS;
}

// Both scale tables amount to the factors 3, 1.5 and 1. A mode of 4000 lines becomes 12000, 6000
// or 4000, and twice that for 12-bit data on the GigE boards. Multiplying before dividing keeps
// the half: 3713 * 30 / 20 is 5569, with just the last fraction dropped.
int CIMX183::SetFrameSpeed(int level) {
  const int type = GetDeviceType();
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  static constexpr int kUsbScale[3][2] = {{30, 10}, {30, 20}, {1, 1}};
  static constexpr int kGigeScale[3][2] = {{3, 1}, {6, 4}, {1, 1}};
  const int(&scale)[2] = (type == 100 ? kUsbScale : kGigeScale)[level];
  m_vMax = m_modeVMax * scale[0] / scale[1];
  // The 12-bit readout of the GigE boards takes twice the lines.
  if (type != 100 && m_dataWidth == 0x20) m_vMax *= 2;
  m_hMax = m_modeHMax;
  m_frameSpeed = level;
  mSensorCfg.expLinesMax = 8 * m_vMax - 10;
  UpdateTimes();
  return CAMERA_STATUS_SUCCESS;
}

// The 8 has to agree with the one in MaxExposureLines, or the limit and the programmed shutter
// would differ.
int CIMX183::SetExposureLines(unsigned lines) {
  VNT_LOG("explines:%d", static_cast<int>(lines));
  // SVR frames less SHR lines.
  return SetExposureInFrames(lines, 8, m_svr);
}

int CIMX183::SetAnalogGain(int gain) {
  return WriteLinearGain(gain, 1000, mSensorCfg.gainMax, kSlaveGain);
}

int CIMX183::SetRoi(int x, int y) {
  SetPendingStart(x, y);
  ApplyWindow();
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
