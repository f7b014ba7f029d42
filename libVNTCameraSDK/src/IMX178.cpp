#include "libVNTCameraSDK/src/IMX178.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

constexpr int kUsbBoard = 104;
constexpr Board_Reset kResets[] = {{kUsbBoard, 28}, {201}, {203}};

constexpr Shutter_Rule kShutter{{0x302C, 0x01, 0x302F, 0xFF, 0x3034, 0x01},
                                CIMX178::kMaxExposureLines,
                                CIMX178::kMaxExposureLines,
                                8,
                                8,
                                0,
                                Shutter_Rule::Log::hex_with_bytes};

// Frame lengths (VMAX, lines) of the three frame-speed levels and the line length (HMAX,
// clocks) of each board.
struct Board_Timing {
  int hmax;
  int vmax[3];
};
constexpr Board_Timing kUsbTiming{604, {11920, 5960, 2980}};
constexpr Board_Timing kGigeTiming{1224, {9619, 4809, 2405}};

// Sensor clock by board and conversion: the 12-bit conversion (adc mode 0) needs half the
// clock on the USB board.
constexpr Board_Clock kUsbClock[2] = {{kUsbBoard, {27, 1, 1, 1, 10, 26, 13, 6}, 27000000},
                                      {kUsbBoard, {27, 1, 1, 1, 10, 13, 13, 6}, 54000000}};
constexpr Board_Clock kGigeClock[2] = {{201, {18, 1, 1, 1, 12, 12, 4, 27}, 54000000},
                                       {201, {18, 1, 2, 2, 12, 12, 4, 27}, 54000000}};

// The sensor's analogue set-up, 93 rows with one pause. Only its first nine and last three
// rows are known; the 81 rows between (registers 0x3011 to 0x3139 and 0x3220 to 0x33D9) are
// maker data this library does not have.
constexpr auto kSetupList = join_rows(
    std::to_array<Reg_Row>({reg(0x3000, 0x07), reg(0x3003, 0x40), reg(0x3004, 0x01),
                            reg(0x3008, 0x01), wait_ms(50), reg(0x300D, 0x00), reg(0x300F, 0x00),
                            reg(0x3010, 0x00), reg(0x310C, 0x01)}),
    open_rows<81>(),
    std::to_array<Reg_Row>({reg(0x33B4, 0xFE), reg(0x33B5, 0x06), reg(0x33B9, 0x00)}));
static_assert(kSetupList.size() == 93);

uint16_t high4(int v) { return static_cast<uint16_t>((v >> 8) & 0x0F); }

}  // namespace

std::span<const Reg_Row> CIMX178::SetupList() { return kSetupList; }

CIMX178::CIMX178(SensorTypeE type, imginf* device) : CSonySensor(type, device) {
  m_sensorNumber = 20;
  m_clockHz = 54000000;
  m_frameTimeNs = 200000000.0;
  m_frameSpeed = 2;
  m_frameExtended = false;
  SetSensorInfo("IMX178", "CMOS_6M");
  mSensorCfg = {60, 160, 1000, 30000, 1, 16384, {2048, 32, 3072, 32, 3, 0}};
  SetOutPixelFormat(kBayerGR8);
}

bool CIMX178::OnBoard() const {
  const int type = GetDeviceType();
  return type == kUsbBoard || type == 201 || type == 203;
}

int CIMX178::GetCapability(SensorCapability& out) {
  assert((m_sensorType == 17 || m_sensorType == 21) && "false");
  FillCapability(out, m_sensorType == 21, 20, 0x100850, {220, 128, 239}, k8And12Bit, OnBoard());
  return CAMERA_STATUS_SUCCESS;
}

int CIMX178::Init() { return PowerUp(kResets, 0x34, 0x12); }

int CIMX178::SetMode(CameraInitParam* param) {
  if (!param) return CAMERA_STATUS_PARAMETER_INVALID;
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  m_adcMode = m_dataWidth == 0x20 ? 0 : 1;

  const int type = GetDeviceType();
  const Board_Clock& clock = (type == kUsbBoard ? kUsbClock : kGigeClock)[m_adcMode];
  if ((status = SetupClockOf(clock)) != 0) return status;
  m_clockHz = clock.hz;
  Sleep(20);
  m_fpgaCtrlBits = 0;
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;

  SetResolution(&param->resolution);
  ApplyPendingWindow();

  if ((status = WriteRegTable(kSetupList)) != 0) return status;
  if ((status = WriteSensorRegs({0x3015, 0x00, 0x3016, 0x00})) != 0) return status;
  status = WriteSensorRegs({0x319C, lo(m_roiX),      0x319D, high4(m_roiX),
                            0x319E, lo(m_roiY),      0x319F, high4(m_roiY),
                            0x31A0, lo(m_winWidth),  0x31A1, high4(m_winWidth),
                            0x31A2, lo(m_winHeight), 0x31A3, high4(m_winHeight),
                            0x31A4, 1,               0x31A5, 1});
  if (status != 0) return status;
  // The 1920 x 1080 readout mode, or the full-frame one for every other size.
  const bool full_hd = m_width == 1920 && m_height == 1080;
  const uint16_t mode = full_hd ? 0x01 : 0x00, mode_bits = full_hd ? 0x03 : 0x06;
  status = WriteSensorRegs({0x305B, 0x00, 0x305C, 0x00, 0x300E, mode, 0x300F, 0x00, 0x3010, 0x00,
                            0x3066, mode_bits});
  if (status != 0) return status;
  if (m_adcMode == 0)
    status = WriteSensorRegs({0x300D, 0x05, 0x3059, 0x11, 0x3003, 0x00, 0x3004, 0x01,
                              0x3101, 0x30});
  else
    status = WriteSensorRegs({0x300D, 0x00, 0x3059, 0x10, 0x3003, 0x00, 0x3004, 0x01,
                              0x3101, 0x30});
  if (status != 0) return status;

  if ((status = SetFrameSpeed(param->frameSpeed)) != 0) return status;
  Sleep(10);
  m_fpgaCropLeft = 0;
  m_fpgaCropTop = 15;
  status = SetupFpgaFrame(m_fpgaCropLeft, m_fpgaCropTop, m_width, m_height, m_winWidth,
                          m_winHeight, 0x8000000, BinModeCode(param->streamMode));
  if (status != 0) return status;
  // Gain code 0 and SHS1 = 3574.
  return WriteSensorRegs({0x301F, 0, 0x3020, 0, 0x3041, 0, 0x3042, 0, 0x3043, 0, 0x3044, 0,
                          0x3034, 0xF6, 0x3035, 0x0D, 0x3036, 0});
}

int CIMX178::SetFrameSpeed(int level) {
  const int type = GetDeviceType();
  const Board_Timing* timing = type == kUsbBoard                ? &kUsbTiming
                               : (type == 201 || type == 203) ? &kGigeTiming
                                                              : nullptr;
  if (!timing) return CAMERA_STATUS_NOT_SUPPORTED;
  if (level < 0 || level > 2) return CAMERA_STATUS_PARAMETER_INVALID;
  m_hMax = timing->hmax;
  m_vMax = timing->vmax[level];
  m_frameSpeed = level;
  m_frameExtended = false;
  const int status = WriteFrameTiming(kShutter.regs, m_vMax, m_hMax);
  if (status == CAMERA_STATUS_SUCCESS) UpdateTimes();
  return status;
}

int CIMX178::SetExposureLines(unsigned lines) {
  return CSonySensor::SetExposureLines(lines, kShutter);
}

int CIMX178::SetAnalogGain(int gain) {
  // The sensor's gain starts at unity: lower requests get unity.
  gain = std::clamp(gain, 1000, std::max(mSensorCfg.gainMax, 1000));
  // Tenths of a decibel.
  const uint16_t code = DecibelTenths(gain);
  int status = WriteSensorReg(0x301F, code & 0xFF);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  status = WriteSensorReg(0x3020, (code >> 8) & 0x01);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  m_gainCode = code;
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

int CIMX178::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  // The monochrome variant keeps the sensor's own black level.
  if (m_sensorType != 17) return CAMERA_STATUS_SUCCESS;
  return WriteSensorReg(0x300A, static_cast<uint16_t>(m_blackLevel));
}

int CIMX178::StartCapture() {
  int status = CAMERA_STATUS_SUCCESS;
  if (OnBoard() && (status = SetFpgaControl(ControlWord(kStartWord))) != 0) return status;
  return WriteSensorRegs({0x3000, 0, 0x3008, 0});
}

int CIMX178::StopCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  int status = SetFpgaControl(ControlWord(kStopWord));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorRegs({0x3000, 7, 0x3008, 1})) != 0) return status;
  return SetClockEnable(0);
}

}  // namespace vnt
