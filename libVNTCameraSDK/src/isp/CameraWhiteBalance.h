#pragma once
// Automatic white balance of a camera session. This build carries the interface the session
// relies on: the settings with their change codes, and a per-frame step that keeps the gains
// as they are and takes a requested single pass as done. The measuring algorithms come with
// the image signal processing.

#include <cstdint>
#include <mutex>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

struct White_Balance_Settings {
  int mode = 0;  // 0 manual, non-zero continuous
  bool windowOn = false;
  int windowLeft = 0, windowTop = 0, windowWidth = 0, windowHeight = 0;
  bool onceRequested = false;
  int passes = 0;  // single passes taken
  int32_t ispValueA = 0, ispValueB = 0;
  int64_t gainRanges[3] = {0, 0, 0};
};

class CameraWhiteBalance {
 public:
  enum Change : int { kOnce = 3, kWindow = 4, kMode = 9 };

  int LoadParameter(const tCameraParameter& block, int32_t isp_value_a, int32_t isp_value_b,
                    const int64_t gain_ranges[3]);
  int SetWbWindow(int left, int top, int width, int height);
  int SetWbMode(int mode);
  int SetOnceWb();
  int ProcessFrame(const void* raw, const stImageInfo* info, int* red, int* green, int* blue,
                   int method, int brightness);

  White_Balance_Settings Settings() const;
  int PendingChange() const;

 private:
  void mark(int code) {
    m_pending |= 1u << code;
    m_lastChange = code;
  }

  mutable std::mutex m_lock;
  White_Balance_Settings m_settings;
  uint32_t m_pending = 0;
  int m_lastChange = 0;
};

}  // namespace vnt
