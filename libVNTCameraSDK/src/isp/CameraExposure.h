#pragma once
// Automatic exposure of one camera session. For every frame the session processes it measures
// an 8-bit brightness (mean, centre weighted, or the dominant populations of the histogram
// over the frame or a window), compares it with the target and returns the exposure in sensor
// lines and the analog gain the next frames should use: exposure is raised before gain and
// gain lowered before exposure, gain above unity is traded for exposure when there is room,
// steps move half-way, and with anti-flicker on exposures longer than one mains half period
// are whole numbers of periods. The controller never talks to the device; the session writes
// the values only when they differ from those recorded in the frame.
//
// Settings are kept twice. Setters write the requested copy under the mutex and leave a
// change code; the next frame takes over every requested value that differs. A frame holds
// the mutex while it runs, so a setter called during a frame waits for its end and every
// query sees a whole frame's state.
//
// The session knows four operations by other names, mapped here once:
//   SetFrameRate      = SetFrameTime            (the frame period in microseconds)
//   SetLightFrequency = SetAntiFlickerFrequency (1 = 50 Hz, 2 = 60 Hz mains)
//   SetWbGains        = SetChannelGains         (histogram channel gains, 128 = 1.0)
//   GetChannelMeans   = GetChannelBrightness    (red, green of red rows, of blue rows, blue)

#include <cstdint>
#include <mutex>

#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

struct AeSettings {
  uint32_t aeState = 0;
  uint16_t target = 0;
  uint32_t gain = 0;   // in force: the frame's gain; requested: what SetAeAnalogGain stored
  uint32_t lines = 0;  // in force: the frame's exposure in lines
  uint8_t windowEnabled = 0;
  uint8_t windowChanged = 0;  // requested copy only
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint32_t antiFlicker = 0;
  uint8_t flickerFrequency = 0;  // 1 = 50 Hz, 2 = 60 Hz
  double frameTime = 0;          // microseconds
  int32_t blackLevel = 0;        // 8-bit scale
  uint32_t exposureMode = 0;     // 1: up to the frame period, else the exposure range
  double minExposure = -1, maxExposure = -1;  // microseconds, -1: no bound
  uint32_t minGain = 0, maxGain = 0;
};

// The sensor limits the controller keeps (the head of the sensor configuration).
struct Ae_Limits {
  int32_t targetMin = 60, targetMax = 160;
  int32_t gainMin = 0, gainMax = 0;
  int32_t linesMin = 0, linesMax = 0;
};

// One brightness population of a histogram: levels, mean level and per cent of the samples.
struct Histogram_Population {
  int start = 0, end = 0, mean = 0, share = 0;
};

class CameraExposure {
 public:
  enum Change : uint16_t {
    kAeState = 1,
    kTarget = 2,
    kAnalogGain = 3,
    kWindow = 5,
    kAntiFlicker = 6,
    kFrequency = 7,
    kFrameTime = 8,
    kBlackLevel = 9,
    kGainRange = 10,
    kExposureRange = 11,
    kExposureMode = 12,
  };

  CameraExposure() = default;
  virtual ~CameraExposure() = default;
  CameraExposure(const CameraExposure&) = delete;
  CameraExposure& operator=(const CameraExposure&) = delete;

  // The limits from `sensor`, the automatic-exposure settings of `block`.
  int LoadParameter(const SensorConfig& sensor, const tCameraParameter& block, int32_t blackLevel);

  // ----- Settings: each writes the requested copy and returns 0. -------------------------
  int SetAeState(int state);
  int SetAeTarget(unsigned target);
  int SetAeAnalogGain(unsigned gain);
  int SetAeWindow(int left, int top, unsigned width, int height);
  int SetAntiFlicker(int on);
  int SetLightFrequency(int frequency);
  int SetFrameRate(double frameTimeUs);
  int SetBlackLevel(int level);
  int SetAeAnalogGainRange(unsigned min, unsigned max);
  int SetAeExposureRange(double minUs, double maxUs);
  int SetAeExposureMode(int mode);
  // The next two frames are not measured.
  int ResetConvergence();
  int SetWbGains(int red, int green, int blue);

  // ----- Queries of the settings in force; null pointers are skipped. -------------------
  int GetAeState(int* out) const;
  int GetAeTarget(uint16_t* out) const;
  int GetAeAnalogGain(uint16_t* out) const;
  int GetAeWindow(int* left, int* top, int* width, int* height) const;
  int GetAntiFlicker(int* out) const;
  int GetAntiFlickerFrequency(int* out) const;
  int GetBrightness(uint8_t* out) const;
  int GetChannelMeans(uint8_t* red, uint8_t* greenOfRedRows, uint8_t* greenOfBlueRows,
                      uint8_t* blue) const;
  int GetAeExposureMode(int* out) const;
  int GetAeExposureRange(double* min, double* max) const;
  int GetAeAnalogGainRange(int* max, int* min) const;

  // The per-frame step: *lines and *gain receive the frame's own exposure lines and gain,
  // overwritten by new values when an adjustment is due. A frame without a line time or
  // without pixels is not measured.
  int ProcessFrame(const stImageInfo* info, const void* data, int meteringMode, uint32_t* lines,
                   uint32_t* gain);

  // ----- The steps of ProcessFrame. The statistics return 0 and the brightness through
  // `out`; -6 for missing or short frame data, -4 for a format the histogram cannot take.
  int MeasureBrightness(const stImageInfo& info, const void* data, int meteringMode);
  int StatisticsMean(const stImageInfo& info, const void* data, uint8_t* out) const;
  int StatisticsWeighted(const stImageInfo& info, const void* data, uint8_t* out) const;
  int StatisticsHist(const stImageInfo& info, const void* data, uint8_t* out);
  int StatisticsHistWindow(const stImageInfo& info, const void* data, uint8_t* out);
  // The brightness of the dominant populations of `hist`, taken as w x h samples; up to
  // three populations go to `report` when it is given.
  static int AnalyseHistogram(int w, int h, const uint32_t hist[256],
                              Histogram_Population report[3] = nullptr, int* populations = nullptr);
  int AverageBrightness(int value);
  void DecideAdjustment();
  void IncreaseExposure(double x);
  void DecreaseExposure(double x);
  void LimitExposure(uint32_t* lines, uint32_t* gain);
  void ApplyPendingSettings();

  // ----- Inspection. ---------------------------------------------------------------------
  AeSettings Active() const;
  AeSettings Requested() const;
  uint16_t PendingChange() const;
  int FrameCounter() const;
  // The target lines and gain of the last decision.
  uint32_t TargetLines() const;
  uint32_t TargetGain() const;
  double FlickerPeriod() const;

 private:
  struct Bounds {
    uint32_t maxLines = 0, minLines = 1;
    bool antiFlicker = false;
    double period = 0;
  };
  Bounds bounds() const;
  uint32_t whole_periods(uint32_t lines, const Bounds& b) const;
  int histogram(const stImageInfo& info, const void* data, int x0, int x1, int y0, int y1);
  void set_period_from(uint8_t frequency);
  void record(uint16_t code) { m_changeCode = code; }

  mutable std::recursive_mutex m_lock;
  AeSettings m_active, m_requested;
  uint16_t m_changeCode = 0;
  Ae_Limits m_limits;
  double m_lineTime = 0;
  uint8_t m_brightness = 0;
  uint8_t m_history[4] = {0, 0, 0, 0};
  int m_historyCount = 0;
  double m_flickerPeriod = 0;
  int m_stepFactor = 1;
  int m_frameCounter = 0;
  uint32_t m_targetLines = 0, m_targetGain = 0;
  int m_gainRed = 128, m_gainGreen = 128, m_gainBlue = 128;
  // red, green (mean of both), green of red rows, green of blue rows, blue
  uint8_t m_channel[5] = {0, 0, 0, 0, 0};
};

}  // namespace vnt
