#include "libVNTCameraSDK/src/isp/CameraExposure.h"

#include <cmath>

namespace vnt {

int CameraExposure::LoadParameter(const SensorConfig& sensor, const tCameraParameter& block,
                                  int32_t) {
  std::scoped_lock hold(m_lock);
  Exposure_Settings& s = m_settings;
  s.targetMin = sensor.aeTargetMin;
  s.targetMax = sensor.aeTargetMax;
  s.sensorGainMin = sensor.analogGainMin;
  s.sensorGainMax = sensor.analogGainMax;
  s.aeState = block.aeState;
  s.target = static_cast<unsigned>(block.aeTarget) & 0xFFFF;
  s.antiFlicker = block.aeAntiFlicker & 0xFF;
  s.frequency = block.aeFlickerFrequency;
  s.exposureMode = block.aeExposureMode;
  s.exposureMinUs = block.aeExposureMin;
  s.exposureMaxUs = block.aeExposureMax;
  s.gainMin = static_cast<unsigned>(block.aeGainMin);
  s.gainMax = static_cast<unsigned>(block.aeGainMax);
  s.frames = 0;
  m_pending = ~0u;
  m_lastChange = 0;
  return 0;
}

int CameraExposure::SetFrameRate(double period_us) {
  std::scoped_lock hold(m_lock);
  if (m_settings.framePeriodUs != period_us) {
    m_settings.framePeriodUs = period_us;
    mark(kFramePeriod);
  }
  return 0;
}

int CameraExposure::SetAeWindow(int left, int top, int width, int height) {
  std::scoped_lock hold(m_lock);
  Exposure_Settings& s = m_settings;
  s.windowOn = width != 0;
  if (width & 1) --width;
  s.windowLeft = left;
  s.windowTop = top;
  s.windowWidth = width;
  s.windowHeight = height;
  mark(kWindow);
  return 0;
}

int CameraExposure::SetAeState(int on) {
  std::scoped_lock hold(m_lock);
  m_settings.aeState = on;
  mark(kAeState);
  return 0;
}

int CameraExposure::SetAeTarget(unsigned target) {
  std::scoped_lock hold(m_lock);
  int value = static_cast<int>(target & 0xFFFF);
  if (value < m_settings.targetMin) value = m_settings.targetMin;
  if (value > m_settings.targetMax) value = m_settings.targetMax;
  m_settings.target = static_cast<unsigned>(value);
  mark(kTarget);
  return 0;
}

int CameraExposure::SetAntiFlicker(int on) {
  std::scoped_lock hold(m_lock);
  m_settings.antiFlicker = on;
  mark(kAntiFlicker);
  return 0;
}

int CameraExposure::SetLightFrequency(int selector) {
  std::scoped_lock hold(m_lock);
  m_settings.frequency = selector;
  mark(kFrequency);
  return 0;
}

int CameraExposure::SetWbGains(int red, int green, int blue) {
  std::scoped_lock hold(m_lock);
  m_settings.wbRed = red;
  m_settings.wbGreen = green;
  m_settings.wbBlue = blue;
  return 0;
}

int CameraExposure::ProcessFrame(const stImageInfo* info, const void*, int, unsigned* lines,
                                 int* gain) {
  if (!info || !lines || !gain) return -6;
  std::scoped_lock hold(m_lock);
  m_pending = 0;
  m_lastChange = 0;
  *lines = info->lineTimeUs > 0
               ? static_cast<unsigned>(std::lround(info->exposureUs / info->lineTimeUs))
               : 0;
  *gain = info->analogGain;
  ++m_settings.frames;
  return 0;
}

int CameraExposure::GetBrightness(uint8_t* out) {
  if (!out) return -6;
  std::scoped_lock hold(m_lock);
  *out = m_settings.brightness;
  return 0;
}

int CameraExposure::GetChannelMeans(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d) {
  std::scoped_lock hold(m_lock);
  uint8_t* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = static_cast<uint8_t>(m_settings.means[i]);
  return 0;
}

int CameraExposure::SetAeAnalogGainRange(unsigned min, unsigned max) {
  std::scoped_lock hold(m_lock);
  Exposure_Settings& s = m_settings;
  if (max <= static_cast<unsigned>(s.sensorGainMax)) {
    if (min < static_cast<unsigned>(s.sensorGainMin)) min = static_cast<unsigned>(s.sensorGainMin);
  } else {
    max = static_cast<unsigned>(s.sensorGainMax);
  }
  s.gainMin = min;
  s.gainMax = max;
  mark(kGainRange);
  return 0;
}

int CameraExposure::SetAeExposureRange(double min_us, double max_us) {
  std::scoped_lock hold(m_lock);
  m_settings.exposureMinUs = min_us;
  m_settings.exposureMaxUs = max_us;
  mark(kExposureRange);
  return 0;
}

int CameraExposure::SetAeExposureMode(int mode) {
  std::scoped_lock hold(m_lock);
  m_settings.exposureMode = mode;
  mark(kExposureMode);
  return 0;
}

int CameraExposure::ResetConvergence() {
  std::scoped_lock hold(m_lock);
  m_settings.frames = 0;
  return 0;
}

Exposure_Settings CameraExposure::Settings() const {
  std::scoped_lock hold(m_lock);
  return m_settings;
}

int CameraExposure::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_lastChange;
}

bool CameraExposure::ChangePending(int code) const {
  std::scoped_lock hold(m_lock);
  return (m_pending >> code) & 1u;
}

}  // namespace vnt
