#pragma once
// Automatic white balance of one colour camera session. The controller finds the white points
// of a raw Bayer frame (8-, 12- or 16-bit, green-red phase) by a dynamic threshold in YUV
// space over its 2 x 2 cells and derives the red and blue gains that make them neutral, green
// fixed at 128 (= 1.0). Continuously, every fourth frame gives new targets which the gains
// reach over three frames; once on request (manual mode only), one measurement of the whole
// frame is applied at once. The gains it writes are the session's white-balance gains.
//
// Settings are kept twice, like those of the exposure: setters write the requested copy
// under the mutex, the next frame takes them over, and a frame holds the mutex while it runs.

#include <cstdint>
#include <mutex>
#include <vector>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

struct WbSettings {
  uint32_t mode = 0;  // 1 continuous, 0 manual
  // in force: the gains the frames use; requested: the targets found by the statistics
  uint16_t gainR = 128, gainG = 128, gainB = 128;
  uint8_t onceRequested = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint8_t windowEnabled = 0;
  uint8_t windowChanged = 0;  // requested copy only
};

// The camera's white-balance gain range (128 = 1.0).
struct Wb_Gain_Limits {
  uint32_t minRed = 0, maxRed = 0xFFFF;
  uint32_t minGreen = 0, maxGreen = 0xFFFF;  // kept; green stays at 128
  uint32_t minBlue = 0, maxBlue = 0xFFFF;
};

class CameraWhiteBalance {
 public:
  enum Change : uint16_t { kMode = 1, kOnce = 3, kWindow = 4, kBlackLevel = 5 };

  CameraWhiteBalance() = default;
  virtual ~CameraWhiteBalance() = default;
  CameraWhiteBalance(const CameraWhiteBalance&) = delete;
  CameraWhiteBalance& operator=(const CameraWhiteBalance&) = delete;

  // The white-balance settings of `block`, whether continuous and one-shot white balance are
  // allowed, and the gain range.
  int LoadParameter(const tCameraParameter& block, int continuousAllowed, int onceAllowed,
                    const Wb_Gain_Limits& limits);

  int SetWbMode(int mode);
  int SetOnceWb();
  int SetWbWindow(int left, int top, unsigned width, unsigned height);
  int SetBlackLevel(int level);
  int GetWbMode(int* out) const;
  int GetWbWindow(int* left, int* top, int* width, int* height) const;

  // The per-frame step. The gains in force are read from and written back through the three
  // pointers, which are written only when the gains change.
  int ProcessFrame(const void* data, const stImageInfo* info, uint32_t* gainR, uint32_t* gainG,
                   uint32_t* gainB, int algorithm);

  // ----- The steps of ProcessFrame. The statistics write the target gains: 0, -6 for
  // missing or short frame data, -4 for a format other than the three Bayer formats.
  int StatisticDynamicThreshold_Global(const void* data, const stImageInfo& info);
  int StatisticDynamicThreshold_Refer(const void* data, const stImageInfo& info);
  void ApplyPendingSettings();
  void DecideWhiteBalance(const void* data, const stImageInfo& info, uint32_t* gainR,
                          uint32_t* gainG, uint32_t* gainB, int algorithm);
  void UpdateGains(uint32_t* gainR, uint32_t* gainG, uint32_t* gainB);

  // ----- Inspection. ---------------------------------------------------------------------
  WbSettings Active() const;
  WbSettings Requested() const;
  uint16_t PendingChange() const;
  int StepFactor() const;
  unsigned FrameCounter() const;
  // Capacity of the scratch buffer in cells.
  size_t ScratchCapacity() const;

 private:
  // Cells [cx0, cx0 + cellsX) x [cy0, cy0 + cellsY); `window`: the window's candidate and
  // threshold rules; `name` names the diagnostic line.
  int statistic(const void* data, const stImageInfo& info, int cx0, int cy0, int cellsX,
                int cellsY, bool window, const char* name);

  mutable std::recursive_mutex m_lock;
  WbSettings m_active, m_requested;
  int32_t m_blackLevel = 0, m_requestedBlackLevel = 0;
  uint16_t m_changeCode = 0;
  int m_stepFactor = 1;
  uint16_t m_previous[3] = {0, 0, 0};
  Wb_Gain_Limits m_limits;
  int m_continuousAllowed = 0, m_onceAllowed = 0;
  unsigned m_frameCounter = 0;
  // Per cell of the last statistics: its Y when it was a white candidate, else 255; grows,
  // never shrinks.
  std::vector<uint8_t> m_scratch;
};

}  // namespace vnt
