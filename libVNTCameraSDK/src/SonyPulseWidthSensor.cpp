/*
 * Drives sensors whose exposure is either a shutter line count or, in a trigger mode, a pulse
 * width timed by the FPGA. BeginMode comes first, as it sets the clock from which ApplyFrameSpeed
 * derives the line time that the shutter path needs. SetTriggerSource then picks the path through
 * m_pulseWidth, which SetExposure reads. Differences between drivers come from m_model, a
 * reference whose object must outlive the sensor object.
 */
#include "libVNTCameraSDK/src/SonyPulseWidthSensor.h"

#include <algorithm>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace sony;

// The cap keeps the longest frame within the 20 bits of VMAX: 0xFFFFF - 8 lines plus the margin of
// 8 is 0xFFFFF. A lengthened frame takes SHS 8, so frame less SHS is again the requested line
// count.
constexpr Shutter_Rule kShutter{CSonyPulseWidthSensor::kTimingRegs,
                                CSonyPulseWidthSensor::kMaxExposureLines,
                                CSonyPulseWidthSensor::kMaxExposureLines,
                                8,
                                8,
                                0,
                                Shutter_Rule::Log::decimal};

}  // namespace

bool CSonyPulseWidthSensor::OnBoard() const {
  const int type = GetDeviceType();
  // Zero entries are skipped, so a device type of 0 matches no board.
  for (int board : m_model.boards)
    if (board != 0 && board == type) return true;
  return false;
}

int CSonyPulseWidthSensor::Init() {
  static constexpr Board_Reset kResets[] = {{100, 28}, {201}, {203}};
  if (!OnBoard()) return CAMERA_STATUS_NOT_SUPPORTED;
  return PowerUp(kResets, 0x00, 0x12);
}

int CSonyPulseWidthSensor::BeginMode(CameraInitParam* param,
                                     std::span<const Board_Clock> clocks) {
  int status = Init();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  SetOutPixelFormat(param->mediaType);
  // Must precede the ControlWord call below, which merges m_adcMode and m_fpgaCtrlBits into the
  // word sent.
  m_adcMode = ConversionBits();
  if ((status = SetupBoardClock(clocks)) != 0) return status;
  Sleep(20);
  m_fpgaCtrlBits = 4;
  if ((status = SetFpgaControl(ControlWord(kSetupWord))) != 0) return status;
  if ((status = SetTriggerConfig(0, 0, 1, 0)) != 0) return status;
  SetResolution(&param->resolution);
  ApplyPendingWindow();
  return CAMERA_STATUS_SUCCESS;
}

int CSonyPulseWidthSensor::WriteWindowList(uint32_t x, uint32_t y, int width, int height) {
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  // Starts and sizes are split into 8 low and 3 high bits, so they must stay below 2048: a width
  // of 1456 (0x5B0) goes out as 0xB0 and 5.
  return WriteSensorRegs({0x0500, 3, 0x0510, lo(x), 0x0511, u16((x >> 8) & 7), 0x0514, lo(w),
                          0x0515, u16((w >> 8) & 7), 0x0512, lo(y), 0x0513, u16((y >> 8) & 7),
                          0x0516, lo(h), 0x0517, u16((h >> 8) & 7)});
}

int CSonyPulseWidthSensor::ApplyFrameSpeed(int level, int hmax, int vmax) {
  m_hMax = hmax;
  m_vMax = vmax;
  m_frameSpeed = level;
  // The VMAX write below replaces a frame lengthened for a long exposure, so SetExposureLines has
  // nothing left to restore.
  m_frameExtended = false;
  const int status = WriteFrameTiming(kTimingRegs, static_cast<uint32_t>(std::max(vmax, 0)),
                                      static_cast<uint32_t>(std::max(hmax, 0)));
  if (status == CAMERA_STATUS_SUCCESS) UpdateTimes();
  return status;
}

int CSonyPulseWidthSensor::SetExposure(double us) {
  // Also NaN gives 0.
  const double t = us > kExposureOffsetUs ? us - kExposureOffsetUs : 0.0;
  if (m_pulseWidth) {
    // Whole microseconds, low half first: a request of 100014 leaves 100000 (0x186A0), sent as
    // 0x86A0 and 1. This path needs no line time.
    const uint32_t width = ToCount(t, 0xFFFFFFFF);
    const int status = SetTriggerTiming(u16(width), u16(width >> 16));
    if (status == CAMERA_STATUS_SUCCESS && m_model.records_pulse)
      m_exposureUs = width + m_model.recorded_offset_us;
    return status;
  }
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  return SetExposureLines(LinesFor(t, 2));
}

int CSonyPulseWidthSensor::SetExposureLines(unsigned lines) {
  const int status = CSonySensor::SetExposureLines(lines, kShutter);
  // The base call computes m_exposureUs afresh, so the offset does not add up over repeated calls.
  m_exposureUs += m_model.recorded_offset_us;
  return status;
}

int CSonyPulseWidthSensor::SetAnalogGain(int gain) {
  gain = std::clamp(gain, 1000, std::max(mSensorCfg.gainMax, 1000));
  // A gain of 2000 is 6.02 dB and gives code 60. The code has 9 bits, the top one in 0x0405.
  const uint16_t code = DecibelTenths(gain);
  int status = WriteSensorReg(0x0404, code & 0xFF);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorReg(0x0405, (code >> 8) & 0x01)) != 0) return status;
  m_gainCode = code;
  m_gain = gain;
  return CAMERA_STATUS_SUCCESS;
}

int CSonyPulseWidthSensor::SetBlackLevel(int level) {
  m_blackLevel = level & 0xFF;
  const int status = WriteSensorReg(0x0454, static_cast<uint16_t>(m_blackLevel));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return WriteSensorReg(0x0455, 0);
}

int CSonyPulseWidthSensor::StartCapture() {
  int status = CAMERA_STATUS_SUCCESS;
  if (m_model.start_fpga_first) {
    if (OnBoard() && (status = SetFpgaControl(ControlWord(kStartWord))) != 0) return status;
    return WriteSensorRegs({0x0200, 0, 0x020A, 0});
  }
  // The 0xFFFF entries are pauses, not registers.
  status = WriteSensorRegs({0x0200, 0, 0xFFFF, 1, 0x020A, 0, 0xFFFF, m_model.start_settle_ms});
  if (status != CAMERA_STATUS_SUCCESS || !OnBoard()) return status;
  return SetFpgaControl(ControlWord(kStartWord));
}

int CSonyPulseWidthSensor::StopCapture() {
  if (!OnBoard()) return CAMERA_STATUS_SUCCESS;
  int status = SetFpgaControl(ControlWord(kStopWord));
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if ((status = WriteSensorRegs({0x0200, 1, 0x020A, 1})) != 0) return status;
  status = SetClockEnable(0);
  return m_model.stop_reports_clock ? status : CAMERA_STATUS_SUCCESS;
}

int CSonyPulseWidthSensor::SetTriggerSource(int mode) {
  // The base call also returns success for other modes, so without this test a mode of 5 would
  // switch the sensor's trigger registers on.
  if (mode < 0 || mode > 2) return CAMERA_STATUS_SUCCESS;
  int status = CSonySensor::SetTriggerSource(mode);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const uint16_t on = mode != 0 ? 1 : 0;
  if (on || m_model.free_run_clears_both)
    status = WriteSensorRegs({0x02AE, on, 0x020B, on});
  else
    status = WriteSensorReg(0x020B, 0);
  // Changes only once the sensor has taken the mode, so SetExposure keeps to the path that is
  // programmed.
  if (status == CAMERA_STATUS_SUCCESS) m_pulseWidth = on != 0;
  return status;
}

}  // namespace vnt
