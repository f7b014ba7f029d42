#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"

namespace vnt {

int CameraWhiteBalance::LoadParameter(const tCameraParameter& block, int32_t isp_value_a,
                                      int32_t isp_value_b, const int64_t gain_ranges[3]) {
  std::scoped_lock hold(m_lock);
  m_settings.mode = block.wbMode;
  m_settings.ispValueA = isp_value_a;
  m_settings.ispValueB = isp_value_b;
  for (int i = 0; i < 3; ++i) m_settings.gainRanges[i] = gain_ranges ? gain_ranges[i] : 0;
  m_settings.onceRequested = false;
  m_pending = ~0u;
  m_lastChange = 0;
  return 0;
}

int CameraWhiteBalance::SetWbWindow(int left, int top, int width, int height) {
  std::scoped_lock hold(m_lock);
  White_Balance_Settings& s = m_settings;
  s.windowOn = width != 0;
  if (width != 0) {
    if (width & 1) --width;
    if (height & 1) --height;
  }
  s.windowLeft = left;
  s.windowTop = top;
  s.windowWidth = width;
  s.windowHeight = height;
  mark(kWindow);
  return 0;
}

int CameraWhiteBalance::SetWbMode(int mode) {
  std::scoped_lock hold(m_lock);
  m_settings.mode = mode;
  mark(kMode);
  return 0;
}

int CameraWhiteBalance::SetOnceWb() {
  std::scoped_lock hold(m_lock);
  m_settings.onceRequested = true;
  mark(kOnce);
  return 0;
}

int CameraWhiteBalance::ProcessFrame(const void*, const stImageInfo* info, int* red, int* green,
                                     int* blue, int, int) {
  if (!info || !red || !green || !blue) return -6;
  std::scoped_lock hold(m_lock);
  m_pending = 0;
  m_lastChange = 0;
  // The gains stay as they are; a requested single pass counts as taken.
  if (m_settings.onceRequested) {
    m_settings.onceRequested = false;
    ++m_settings.passes;
  }
  return 0;
}

White_Balance_Settings CameraWhiteBalance::Settings() const {
  std::scoped_lock hold(m_lock);
  return m_settings;
}

int CameraWhiteBalance::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_lastChange;
}

}  // namespace vnt
