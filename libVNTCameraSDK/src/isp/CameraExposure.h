#pragma once
// Automatic exposure of a camera session. This build carries the interface the session
// relies on: the settings with their change codes, and a per-frame step that reports the
// frame's own exposure lines and gain as the wanted ones. The measuring algorithms come with
// the image signal processing.

#include <cstdint>
#include <mutex>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

// What the object holds; a copy for inspection.
struct Exposure_Settings {
  int aeState = 0;
  unsigned target = 0;
  int targetMin = 0, targetMax = 0xFFFF;
  int antiFlicker = 0;
  int frequency = 1;  // 1: 50 Hz, 2: 60 Hz
  double framePeriodUs = 0;
  bool windowOn = false;
  int windowLeft = 0, windowTop = 0, windowWidth = 0, windowHeight = 0;
  unsigned gainMin = 0, gainMax = 0;
  int sensorGainMin = 0, sensorGainMax = 0;
  double exposureMinUs = -1, exposureMaxUs = -1;
  int exposureMode = 0;
  int wbRed = 0, wbGreen = 0, wbBlue = 0;
  int means[4] = {0, 0, 0, 0};
  uint8_t brightness = 0;
  unsigned frames = 0;  // per-frame steps since the last reset of the convergence
};

class CameraExposure {
 public:
  // Change codes a setting records for the next per-frame step.
  enum Change : int {
    kAeState = 1,
    kTarget = 2,
    kWindow = 5,
    kAntiFlicker = 6,
    kFrequency = 7,
    kFramePeriod = 8,
    kGainRange = 10,
    kExposureRange = 11,
    kExposureMode = 12,
  };

  int LoadParameter(const SensorConfig& sensor, const tCameraParameter& block, int32_t flags);
  int SetFrameRate(double period_us);
  int SetAeWindow(int left, int top, int width, int height);
  int SetAeState(int on);
  int SetAeTarget(unsigned target);
  int SetAntiFlicker(int on);
  int SetLightFrequency(int selector);
  int SetWbGains(int red, int green, int blue);
  // Reports lines = round(frame exposure / frame line time) and the frame's gain.
  int ProcessFrame(const stImageInfo* info, const void* raw, int method, unsigned* lines,
                   int* gain);
  int GetBrightness(uint8_t* out);
  int GetChannelMeans(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d);
  int SetAeAnalogGainRange(unsigned min, unsigned max);
  int SetAeExposureRange(double min_us, double max_us);
  int SetAeExposureMode(int mode);
  int ResetConvergence();

  Exposure_Settings Settings() const;
  // The change code recorded last, 0 when the last per-frame step took every change over.
  int PendingChange() const;
  bool ChangePending(int code) const;

 private:
  void mark(int code) {
    m_pending |= 1u << code;
    m_lastChange = code;
  }

  mutable std::mutex m_lock;
  Exposure_Settings m_settings;
  uint32_t m_pending = 0;
  int m_lastChange = 0;
};

}  // namespace vnt
