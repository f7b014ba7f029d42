#include "libVNTCameraSDK/src/SonySensor.h"

#include <algorithm>
#include <cmath>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

int CSonySensor::SetTriggerMode(int number) {
  m_sensorNumber = number;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetLineTime(int* ns) {
  if (ns) *ns = static_cast<int>(m_lineTimeNs);
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetExposure(double us) {
  if (m_lineTimeNs <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  // Brought into range first: a request beyond the longest exposure (or NaN) must not reach
  // the conversion to an integer.
  const double longest_us = MaxExposureLines() * m_lineTimeNs / 1000.0;
  us = us >= 0 ? std::min(us, longest_us) : 0.0;
  auto lines = static_cast<uint32_t>(us * 1000.0 / m_lineTimeNs + 0.5);
  if (lines < 2) lines = 2;
  return SetExposureLines(lines);
}

int CSonySensor::GetExposure(double* us) {
  if (us) *us = m_exposureUs;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetLineTimeUs(double* us) {
  if (us) *us = m_lineTimeUs;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetFrameTime(double* us) {
  if (us) *us = m_frameTimeNs / 1000.0;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetFrameSpeed(int* level) {
  if (level) *level = m_frameSpeed;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetGainRange(int* min, int* max) {
  if (min) *min = mSensorCfg.gainMin;
  if (max) *max = mSensorCfg.gainMax;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetAnalogGain(int* gain) {
  if (!gain) return CAMERA_STATUS_PARAMETER_INVALID;
  *gain = m_gain;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetBlackLevel(int* level) {
  if (level) *level = m_blackLevel;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetImageFormat(stImageInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  const bool eight_bit = ((m_outFormat >> 16) & 0xFF) == 8;
  out->width = m_width;
  out->height = m_height;
  out->size = (eight_bit ? 1 : 2) * m_width * m_height;
  out->pixelFormat = m_outFormat;
  out->exposureUs = m_exposureUs;
  out->lineTimeUs = m_lineTimeUs;
  out->analogGain = m_gain;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::SetResolution(ResolutionDesc* desc) {
  if (!desc) return CAMERA_STATUS_PARAMETER_INVALID;
  m_request = *desc;
  m_pending.bin = static_cast<uint16_t>(desc->skipMode + 1);
  m_pending.x = static_cast<uint16_t>(desc->hOffset);
  m_pending.y = static_cast<uint16_t>(desc->vOffset);
  m_pending.winWidth = desc->fovWidth;
  m_pending.winHeight = desc->fovHeight;
  m_pending.width = desc->width;
  m_pending.height = desc->height;
  return CAMERA_STATUS_SUCCESS;
}

int CSonySensor::GetResolution(ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  out->skipMode = m_bin > 0 ? m_bin - 1u : 0u;
  out->hOffset = m_roiX;
  out->vOffset = m_roiY;
  out->fovWidth = m_winWidth;
  out->fovHeight = m_winHeight;
  out->width = m_width;
  out->height = m_height;
  return CAMERA_STATUS_SUCCESS;
}

ResolutionDesc CSonySensor::CurrentWindow() const {
  ResolutionDesc window = m_request;
  window.skipMode = m_bin > 0 ? m_bin - 1u : 0u;
  window.hOffset = m_roiX;
  window.vOffset = m_roiY;
  window.fovWidth = m_winWidth;
  window.fovHeight = m_winHeight;
  window.width = m_width;
  window.height = m_height;
  return window;
}

void CSonySensor::ApplyPendingWindow() {
  m_bin = m_pending.bin;
  m_roiX = static_cast<uint16_t>(m_pending.x & ~1u);
  m_roiY = static_cast<uint16_t>(m_pending.y & ~1u);
  m_winWidth = m_pending.winWidth;
  m_winHeight = m_pending.winHeight;
  m_width = m_pending.width;
  m_height = m_pending.height;
}

void CSonySensor::UpdateTimes() {
  m_clockPeriodNs = 1e9 / m_clockHz;
  m_lineTimeNs = m_hMax * m_clockPeriodNs;
  m_frameTimeNs = m_vMax * m_lineTimeNs;
  m_lineTimeUs = m_lineTimeNs / 1000.0;
}

}  // namespace vnt
