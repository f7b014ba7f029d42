// The session's camera controls: exposure, gain, automatic exposure, white balance, the
// image-processor settings, mirrors and black level, the mapping of measuring windows
// between image and raw-frame pixels, and the per-frame glue that runs automatic exposure,
// white balance and the image processor. Settings change under the processing lock, so a
// frame is processed with one consistent set.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

template <typename T>
T clamp_to(T value, T min, T max) {
  if (value > max) value = max;
  if (value < min) value = min;
  return value;
}

// The size of the frames the processing sees at a resolution: the software resize size, or
// the output size reduced by software binning when the device left the field of view whole.
void converted_size(const ResolutionDesc& d, int32_t& w, int32_t& h) {
  if (d.resizeWidth != 0 && d.resizeHeight != 0) {
    w = d.resizeWidth;
    h = d.resizeHeight;
    return;
  }
  w = d.width;
  h = d.height;
  const int32_t n = bin_factor(d);
  if (n > 1 && d.width == d.fovWidth && d.height == d.fovHeight) {
    w /= n;
    h /= n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Exposure and gain

int CameraControl::CameraSetExposureTime(double us) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  if (m_param.aeState != 0) return CAMERA_STATUS_PARAMETER_INVALID;
  DevSetExposure(us);
  double actual = us;
  if (DevGetExposure(&actual) != CAMERA_STATUS_SUCCESS) actual = us;
  m_param.exposureTime = actual;
  mExposure.ResetConvergence();
  VNT_LOG_T("CameraSetExposureTime:%f", actual);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetExposureTime(double* us) {
  if (!us) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  if (DevGetExposure(us) != CAMERA_STATUS_SUCCESS) *us = m_param.exposureTime;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAnalogGain(int32_t gain) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  gain = clamp_to(gain, m_cap.sensorConfig.analogGainMin, m_cap.sensorConfig.analogGainMax);
  if (m_param.aeState != 0) return CAMERA_STATUS_PARAMETER_INVALID;
  DevSetAnalogGain(gain);
  int actual = gain;
  if (DevGetAnalogGain(&actual) != CAMERA_STATUS_SUCCESS) actual = gain;
  m_param.analogGain = actual;
  mExposure.ResetConvergence();
  VNT_LOG_T("CameraSetAnalogGain:%d", actual);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAnalogGain(int32_t* gain) {
  if (!gain) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  if (DevGetAnalogGain(gain) != CAMERA_STATUS_SUCCESS) *gain = m_param.analogGain;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetFrame(double* frame_time_us) {
  double period = 0;
  DevGetFrameTime(&period);
  if (frame_time_us) *frame_time_us = period;
  mExposure.SetFrameRate(period);
  VNT_LOG_T("==CameraGetFrame==%f", period);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetSensorExtra(double value) {
  Settings_Guard settings(m_processLock);
  DevSensorStopCapture();
  DevSensorExtra1(value);
  DevSetExposure(m_param.exposureTime);
  DevSetAnalogGain(m_param.analogGain);
  DevSensorStartCapture();
  double period = 0;
  DevGetFrameTime(&period);
  mExposure.SetFrameRate(period);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetLineTime(double* us) {
  if (!us) return CAMERA_STATUS_FAILED;
  return DevGetLineTimeUs(us);
}

// ---------------------------------------------------------------------------------------
// Automatic exposure

int CameraControl::CameraSetAeState(uint8_t on) {
  Settings_Guard settings(m_processLock);
  mExposure.SetAeState(on);
  m_param.aeState = on;
  VNT_LOG_T("CameraSetAeState  %d", on);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeState(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.aeState != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeTarget(uint32_t target) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  const auto value = clamp_to(static_cast<int32_t>(target & 0xFFFF), m_cap.sensorConfig.aeTargetMin,
                              m_cap.sensorConfig.aeTargetMax);
  mExposure.SetAeTarget(static_cast<unsigned>(value));
  m_param.aeTarget = value;
  VNT_LOG_T("CameraSetAeTarget  %d", value);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeTarget(uint16_t* target) {
  if (!target) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *target = static_cast<uint16_t>(m_param.aeTarget);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeWindow(int32_t left, int32_t top, int32_t width, int32_t height) {
  Settings_Guard settings(m_processLock);
  if (width < 0 || height < 0) {
    width = height = -1;  // the whole image
  } else if (width & 1) {
    --width;
  }
  m_param.aeWindowLeft = left;
  m_param.aeWindowTop = top;
  m_param.aeWindowWidth = width;
  m_param.aeWindowHeight = height;
  m_param.aeWindowResolution = window_resolution();
  int32_t r[4] = {0, 0, 0, 0};
  if (width > 0 && height > 0)
    MapWindowToRaw(m_param.aeWindowResolution, m_curResolution, left, top, width, height, r);
  mExposure.SetAeWindow(r[0], r[1], static_cast<unsigned>(r[2] - r[0]), r[3] - r[1]);
  VNT_LOG_T("CameraSetAeWindow  left:%d,top:%d,width:%d,height:%d", left, top, width, height);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeWindow(int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
  Settings_Guard settings(m_processLock);
  int32_t r[4];
  window_for_output(m_param.aeWindowResolution, m_param.aeWindowLeft, m_param.aeWindowTop,
                    m_param.aeWindowWidth, m_param.aeWindowHeight, r);
  if (left) *left = r[0];
  if (top) *top = r[1];
  if (width) *width = r[2];
  if (height) *height = r[3];
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeWinVisible(uint8_t on) {
  if (!m_displayActive) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  m_param.aeWindowVisible = on;
  VNT_LOG_T("CameraSetAeWinVisible  %d", on);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeWinVisible(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.aeWindowVisible != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAntiFlicker(uint8_t on) {
  Settings_Guard settings(m_processLock);
  mExposure.SetAntiFlicker(on);
  m_param.aeAntiFlicker = on;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAntiFlicker(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = (m_param.aeAntiFlicker & 0xFF) != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetLightFrequency(int32_t selector) {
  Settings_Guard settings(m_processLock);
  mExposure.SetLightFrequency(selector);
  m_param.aeFlickerFrequency = selector;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetLightFrequency(int32_t* selector) {
  if (!selector) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *selector = m_param.aeFlickerFrequency == 2 ? 2 : 1;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeExposureMode(int32_t mode) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  if (m_param.aeState == 0) return CAMERA_STATUS_PARAMETER_INVALID;
  mExposure.SetAeExposureMode(mode);
  m_param.aeExposureMode = mode;
  VNT_LOG_T("CameraSetAeExposureMode  mode:%d", mode);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeExposureMode(int32_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.aeExposureMode;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeExposureRange(double min_us, double max_us) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  if (m_param.aeState == 0 || min_us > max_us) return CAMERA_STATUS_PARAMETER_INVALID;
  double line_time = 0;
  DevGetLineTimeUs(&line_time);
  const auto sensor_min =
      static_cast<int32_t>(std::trunc(m_cap.sensorConfig.exposureLinesMin * line_time));
  const auto sensor_max =
      static_cast<int32_t>(std::trunc(m_cap.sensorConfig.exposureLinesMax * line_time));
  if (max_us < sensor_min || min_us > sensor_max) return CAMERA_STATUS_PARAMETER_INVALID;
  if (max_us <= sensor_max) {
    if (min_us < sensor_min) min_us = sensor_min;
  } else {
    max_us = sensor_max;
  }
  mExposure.SetAeExposureRange(min_us, max_us);
  m_param.aeExposureMin = min_us;
  m_param.aeExposureMax = max_us;
  VNT_LOG_T("CameraSetAeExposureRange  min:%f,max:%f", min_us, max_us);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeExposureRange(double* min_us, double* max_us) {
  Settings_Guard settings(m_processLock);
  int32_t w = 0, h = 0;
  CameraGetOutputSize(&w, &h);
  stImageInfo head{};
  CameraGetFrameHead(&head, w, h);
  const double line_time = head.lineTimeUs;
  double lo = m_param.aeExposureMin, hi = m_param.aeExposureMax;
  if (lo == -1) lo = m_cap.sensorConfig.exposureLinesMin * line_time;
  if (m_param.aeExposureMode == 1) {
    lo = line_time;
    hi = 0;
    DevGetFrameTime(&hi);
  } else if (hi == -1) {
    hi = m_cap.sensorConfig.exposureLinesMax * line_time;
  }
  if (min_us) *min_us = lo;
  if (max_us) *max_us = hi;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetAeAnalogGainRange(int32_t min, int32_t max) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  if (max < min) return CAMERA_STATUS_PARAMETER_INVALID;
  const SensorConfig& sensor = m_cap.sensorConfig;
  if (max <= sensor.analogGainMax) {
    if (min < sensor.analogGainMin) min = sensor.analogGainMin;
  } else {
    max = sensor.analogGainMax;
  }
  if (m_param.aeState == 0) return CAMERA_STATUS_PARAMETER_INVALID;
  mExposure.SetAeAnalogGainRange(static_cast<unsigned>(min), static_cast<unsigned>(max));
  m_param.aeGainMin = min;
  m_param.aeGainMax = max;
  VNT_LOG_T("CameraSetAeAnalogGainRange  min:%d,max:%d", min, max);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetAeAnalogGainRange(int32_t* min, int32_t* max) {
  Settings_Guard settings(m_processLock);
  if (min) *min = m_param.aeGainMin;
  if (max) *max = m_param.aeGainMax;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetBrightness(uint8_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  return mExposure.GetBrightness(out);
}

// ---------------------------------------------------------------------------------------
// White balance

int CameraControl::CameraSetWbMode(uint8_t mode) {
  Settings_Guard settings(m_processLock);
  mWb.SetWbMode(mode);
  m_param.wbMode = mode;
  VNT_LOG_T("CameraSetWbMode  %d", mode);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetWbMode(uint8_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.wbMode != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetWbGain(int32_t red, int32_t green, int32_t blue) {
  Settings_Guard settings(m_processLock);
  if (m_param.wbMode != 0) return CAMERA_STATUS_PARAMETER_INVALID;
  m_param.wbGainRed = clamp_to(red & 0xFFFF, m_cap.redGainMin, m_cap.redGainMax);
  m_param.wbGainGreen = clamp_to(green & 0xFFFF, m_cap.greenGainMin, m_cap.greenGainMax);
  m_param.wbGainBlue = clamp_to(blue & 0xFFFF, m_cap.blueGainMin, m_cap.blueGainMax);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetWbGain(uint16_t* red, uint16_t* green, uint16_t* blue) {
  Settings_Guard settings(m_processLock);
  if (red) *red = static_cast<uint16_t>(m_param.wbGainRed);
  if (green) *green = static_cast<uint16_t>(m_param.wbGainGreen);
  if (blue) *blue = static_cast<uint16_t>(m_param.wbGainBlue);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetOnceWb() {
  uint64_t before = 0;
  {
    Settings_Guard settings(m_processLock);
    if (m_ispDefaults[0] == 0) return CAMERA_STATUS_NOT_SUPPORTED;
    if (m_param.wbMode != 0) return CAMERA_STATUS_PARAMETER_INVALID;
    std::scoped_lock count(m_wbWaitLock);
    before = m_processedFrames;
    mWb.SetOnceWb();
  }
  std::unique_lock wait(m_wbWaitLock);
  const bool measured =
      m_wbWait.wait_for(wait, std::chrono::seconds(1), [&] { return m_processedFrames != before; });
  return measured ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_TIME_OUT;
}

int CameraControl::CameraSetWbWindow(int32_t left, int32_t top, int32_t width, int32_t height) {
  Settings_Guard settings(m_processLock);
  if (width < 0 || height < 0) {
    width = height = -1;  // the whole image
  } else if (width & 1) {
    --width;
  }
  m_param.wbWindowLeft = left;
  m_param.wbWindowTop = top;
  m_param.wbWindowWidth = width;
  m_param.wbWindowHeight = height;
  m_param.wbWindowResolution = window_resolution();
  int32_t r[4] = {0, 0, 0, 0};
  if (width > 0 && height > 0)
    MapWindowToRaw(m_param.wbWindowResolution, m_curResolution, left, top, width, height, r);
  mWb.SetWbWindow(r[0], r[1], static_cast<unsigned>(r[2] - r[0]),
                  static_cast<unsigned>(r[3] - r[1]));
  VNT_LOG_T("CameraSetWbWindow  left:%d,top:%d,width:%d,height:%d", left, top, width, height);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetWbWindow(int32_t* left, int32_t* top, int32_t* width, int32_t* height) {
  Settings_Guard settings(m_processLock);
  int32_t r[4];
  window_for_output(m_param.wbWindowResolution, m_param.wbWindowLeft, m_param.wbWindowTop,
                    m_param.wbWindowWidth, m_param.wbWindowHeight, r);
  if (left) *left = r[0];
  if (top) *top = r[1];
  if (width) *width = r[2];
  if (height) *height = r[3];
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetWbWinVisible(uint8_t on) {
  if (!m_displayActive) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  m_param.wbWindowVisible = on;
  VNT_LOG_T("CameraSetWbWinVisible  %d", on);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetWbWinVisible(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.wbWindowVisible != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Image processing

int CameraControl::CameraSetSharpness(int32_t value) {
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  value = clamp_to(value, m_cap.sharpnessMin, m_cap.sharpnessMax);
  mIsp.SetSharpness(value);
  m_param.sharpness = value;
  VNT_LOG_T("CameraSetSharpness  %d", value);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetSharpness(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.sharpness;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetSaturation(int32_t value) {
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  value = clamp_to(value, m_cap.saturationMin, m_cap.saturationMax);
  mIsp.SetSaturation(value);
  m_param.saturation = value;
  VNT_LOG_T("CameraSetSaturation  %d", value);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetSaturation(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.saturation;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetContrast(int32_t value) {
  if (!m_paramsValid) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  value = clamp_to(value, m_cap.contrastMin, m_cap.contrastMax);
  mIsp.SetContrast(value);
  m_param.contrast = value;
  VNT_LOG_T("CameraSetContrast  %d", value);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetContrast(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.contrast;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetLutMode(int32_t mode) {
  Settings_Guard settings(m_processLock);
  const int status = mIsp.SetLutMode(mode);
  if (status == CAMERA_STATUS_SUCCESS) m_param.lutMode = mode;
  return status;
}

int CameraControl::CameraGetLutMode(int32_t* mode) {
  if (!mode) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *mode = m_param.lutMode;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetGamma(int32_t value) {
  Settings_Guard settings(m_processLock);
  value = clamp_to(value, m_cap.gammaMin, m_cap.gammaMax);
  const int status = mIsp.SetGamma(value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.gamma = value;
  return status;
}

int CameraControl::CameraGetGamma(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.gamma;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetLutContrast(int32_t value) {
  Settings_Guard settings(m_processLock);
  value = clamp_to(value, m_cap.gammaContrastMin, m_cap.gammaContrastMax);
  const int status = mIsp.SetLutContrast(value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.lutContrast = value;
  return status;
}

int CameraControl::CameraGetLutContrast(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.lutContrast;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSelectLutPreset(int32_t index) {
  Settings_Guard settings(m_processLock);
  const int status = mIsp.SelectLutPreset(index);
  if (status == CAMERA_STATUS_SUCCESS) m_param.lutPreset = index;
  return status;
}

int CameraControl::CameraGetLutPreset(int32_t* index) {
  if (!index) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *index = m_param.lutPreset;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetCustomLut(int32_t channel, const uint16_t* table) {
  if (!table) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  return mIsp.SetCustomLut(channel, table);
}

int CameraControl::CameraGetCustomLut(int32_t channel, uint16_t* out) {
  if (!out) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  return mIsp.GetCustomLut(channel, out);
}

int CameraControl::CameraGetCurrentLut(int32_t channel, uint16_t* out) {
  if (!out) return CAMERA_STATUS_FAILED;
  Settings_Guard settings(m_processLock);
  return mIsp.GetCurrentLut(channel, out);
}

int CameraControl::CameraSetIspOutFormat(uint32_t code) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  if (code == 0x01000000) code = 0x01080000;  // mono means Mono8
  mIsp.SetIspOutFormat(code);
  m_param.ispOutFormat = code;
  VNT_LOG_T("CameraSetIspOutFormat  MediaTypeMode:0X%x", code);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetIspOutFormat(uint32_t* code) {
  if (!code) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *code = m_param.ispOutFormat;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetIspParam1(int32_t value) {
  Settings_Guard settings(m_processLock);
  const int status = mIsp.SetIspParam1(value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.ispParam1 = value;
  return status;
}

int CameraControl::CameraSetIspParam2(int32_t value) {
  Settings_Guard settings(m_processLock);
  const int status = mIsp.SetIspParam2(value);
  if (status == CAMERA_STATUS_SUCCESS) m_param.ispParam2 = value;
  return status;
}

int CameraControl::CameraGetIspParam1(int32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *value = m_param.ispParam1;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetMirror(int32_t direction, uint8_t on) {
  if (const int s = state_check()) return s;
  if (direction != 0 && direction != 1) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  mIsp.SetMirror(direction, on);
  (direction == 0 ? m_param.mirrorHorizontal : m_param.mirrorVertical) = on;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetMirror(int32_t direction, uint8_t* on) {
  if (direction != 0 && direction != 1) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = (direction == 0 ? m_param.mirrorHorizontal : m_param.mirrorVertical) != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetMonochrome(uint8_t on) {
  if (const int s = state_check()) return s;
  Settings_Guard settings(m_processLock);
  m_param.monochrome = on;
  mIsp.SetMonochrome(on);
  VNT_LOG_T("CameraSetMonochrome  %d", on);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetMonochrome(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.monochrome != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetDemosaicRefine(uint32_t on) {
  Settings_Guard settings(m_processLock);
  m_param.demosaicRefine = static_cast<int32_t>(on);
  mIsp.SetDemosaicRefine(on);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetDemosaicRefine(uint8_t* on) {
  if (!on) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *on = m_param.demosaicRefine != 0 ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetBlackLevel(int32_t level) {
  Settings_Guard settings(m_processLock);
  DevSetBlackLevel(level);
  int actual = level;
  if (DevGetBlackLevel(&actual) != CAMERA_STATUS_SUCCESS) actual = level;
  m_param.blackLevel = actual;
  VNT_LOG_T("CameraSetBlackLevel  %d", actual);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetBlackLevel(int32_t* level) {
  if (!level) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *level = m_param.blackLevel;
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Per-frame processing

int CameraControl::CameraAeProcess(const stImageInfo* info, const void* raw) {
  if (!info) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  if (m_ispDefaults[1] == 0) return CAMERA_STATUS_SUCCESS;  // no automatic exposure
  mExposure.SetWbGains(m_param.wbGainRed, m_param.wbGainGreen, m_param.wbGainBlue);
  uint32_t lines = 0, gain = 0;
  mExposure.ProcessFrame(info, raw, m_param.aeStatMethod, &lines, &gain);
  m_param.analogGain = static_cast<int32_t>(gain);
  m_param.exposureTime = lines * info->lineTimeUs;
  if (m_param.aeState == 1) {
    const double frame_lines = info->lineTimeUs > 0 ? info->exposureUs / info->lineTimeUs + 0.5 : 0;
    const auto own = static_cast<uint32_t>(std::clamp(frame_lines, 0.0, double(UINT32_MAX)));
    if (lines != own) DevSetExposureLines(lines);
    const auto wanted = static_cast<int32_t>(gain);
    if (wanted != info->analogGain) DevSetAnalogGain(wanted);
  }
  mExposure.GetBrightness(&m_brightness);
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraAwbProcess(const stImageInfo* info, const void* raw) {
  Settings_Guard settings(m_processLock);
  // The controller updates the gains of the parameter block in place.
  uint32_t gains[3] = {static_cast<uint32_t>(m_param.wbGainRed),
                       static_cast<uint32_t>(m_param.wbGainGreen),
                       static_cast<uint32_t>(m_param.wbGainBlue)};
  const int status =
      mWb.ProcessFrame(raw, info, &gains[0], &gains[1], &gains[2], m_param.awbStatMethod);
  m_param.wbGainRed = static_cast<int32_t>(gains[0]);
  m_param.wbGainGreen = static_cast<int32_t>(gains[1]);
  m_param.wbGainBlue = static_cast<int32_t>(gains[2]);
  return status;
}

int CameraControl::CameraAeAwbProcess(const stImageInfo* info, const void* raw) {
  {
    Settings_Guard settings(m_processLock);
    CameraAeProcess(info, raw);
    CameraAwbProcess(info, raw);
  }
  {
    std::scoped_lock count(m_wbWaitLock);
    ++m_processedFrames;
  }
  m_wbWait.notify_all();
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraISPProsess(const stImageInfo* info, const void* raw, stImageInfo* out_info,
                                    void* out, uint64_t capacity) {
  Settings_Guard settings(m_processLock);
  uint8_t means[4] = {0, 0, 0, 0};
  mExposure.GetChannelMeans(&means[0], &means[1], &means[2], &means[3]);
  mIsp.SetExposureMeans(means[0], means[1], means[2], means[3]);
  const auto fits = static_cast<size_t>(std::min<uint64_t>(capacity, SIZE_MAX));
  return mIsp.ProcessFrame(info, raw, out_info, out, fits, m_param.wbGainRed, m_param.wbGainGreen,
                           m_param.wbGainBlue);
}

// ---------------------------------------------------------------------------------------
// Window mapping

void CameraControl::MapWindowToRaw(const tWindowResolution& from, const ResolutionDesc& to,
                                   int32_t left, int32_t top, int32_t width, int32_t height,
                                   int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (width <= 0 || height <= 0) return;
  const ResolutionDesc& a = from.resolution;
  const int32_t ka = bin_factor(a);
  left *= ka;
  top *= ka;
  width *= ka;
  height *= ka;
  const int32_t sensor_w = m_cap.sensorConfig.maxWidth, sensor_h = m_cap.sensorConfig.maxHeight;
  int32_t x_abs = from.mirrorHorizontal ? sensor_w - a.hOffset - left - width : a.hOffset + left;
  int32_t y_abs = from.mirrorVertical ? sensor_h - a.vOffset - top - height : a.vOffset + top;
  x_abs = std::max(x_abs, 0);
  y_abs = std::max(y_abs, 0);

  int32_t x, y;
  if (x_abs >= to.hOffset) {
    x = x_abs - to.hOffset;
  } else {
    x = 0;
    const int32_t rest = width - (to.hOffset - x_abs);
    width = rest > 0 ? rest : to.fovWidth - to.hOffset;
  }
  if (y_abs >= to.vOffset) {
    y = y_abs - to.vOffset;
  } else {
    y = 0;
    const int32_t rest = height - (to.vOffset - y_abs);
    height = rest > 0 ? rest : to.fovHeight - to.vOffset;
  }
  const int32_t kb = bin_factor(to);
  x /= kb;
  y /= kb;
  width /= kb;
  height /= kb;

  // Nothing of the window may lie outside the frames the processing measures.
  int32_t raw_w = 0, raw_h = 0;
  converted_size(to, raw_w, raw_h);
  const auto clip = [](int32_t v, int32_t limit) { return std::clamp(v, 0, std::max(limit, 0)); };
  out[0] = clip(x, raw_w);
  out[1] = clip(y, raw_h);
  out[2] = clip(x + std::max(width, 0), raw_w);
  out[3] = clip(y + std::max(height, 0), raw_h);
}

void CameraControl::window_for_output(const tWindowResolution& stored, int32_t left, int32_t top,
                                      int32_t width, int32_t height, int32_t out[4]) {
  int32_t out_w = 0, out_h = 0;
  converted_size(m_curResolution, out_w, out_h);
  if (width == -1 || height == -1) {
    out[0] = out[1] = 0;
    out[2] = out_w;
    out[3] = out_h;
    return;
  }
  int32_t r[4];
  MapWindowToRaw(stored, m_curResolution, left, top, width, height, r);
  int32_t x = r[0], y = r[1], w = r[2] - r[0], h = r[3] - r[1];
  if (m_param.mirrorHorizontal) x = out_w - x - w;
  if (m_param.mirrorVertical) y = out_h - y - h;
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x + w > out_w) w = std::max(out_w - x, 0);
  if (y + h > out_h) h = std::max(out_h - y, 0);
  out[0] = x;
  out[1] = y;
  out[2] = w;
  out[3] = h;
}

}  // namespace vnt
