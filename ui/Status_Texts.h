#pragma once
// What the main window's status bar, countdown label and connection monitor compute, kept
// apart from the window so that tables can check them: the frame-rate filter, the capture
// progress texts, the countdown label and the monitor's time-out. No toolkit types.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct Monitor_Settings;

// The frame-rate display. After a restart (`restart_pending` set by the window) every
// interval is shown as it comes for 30 events; then the median of each 21 intervals is shown
// once, so that the display changes only every 21st frame and single outliers do not move
// it. Fixed storage: nothing is allocated per frame.
class Fps_Filter {
 public:
  static constexpr int unfiltered_events = 30;
  static constexpr int sample_count = 21;

  // Takes the interval since the previous frame (ms) and returns the rate to show, or
  // nothing when the display keeps its text. Clears `restart_pending` after the 30th
  // unfiltered event. An interval of 0 gives an infinite rate, never a trap.
  std::optional<float> add(int32_t interval_ms, bool& restart_pending);

  uint16_t unfiltered_count() const { return unfiltered_count_; }
  uint16_t sample_index() const { return sample_index_; }

 private:
  std::array<uint16_t, sample_count> samples_{};
  uint16_t sample_index_ = 0;
  uint16_t unfiltered_count_ = 0;
};

// `value` with `decimals` decimals, trailing zeros (and a trailing point) removed: 25 "25",
// 12.5 "12.5", 1.25 with 3 decimals "1.25". Infinity gives "inf".
std::string trimmed_decimal(double value, int decimals);
// "FPS: " and the rate with one decimal, trailing zeros removed.
std::string frame_rate_text(float rate);

// The capture settings the progress texts depend on.
struct Capture_Progress {
  int32_t run_duration_opt = 0;       // 0 frame limit, 1 time limit, 2 time-lapse, 3 manual
  int32_t run_duration_frames = 0;    // the frame limit
  int32_t run_duration_tlaps_frames = 0;
  bool long_exposure_mode = false;
  int64_t exposure_ms = 0;
};

// Field 5 when a capture starts or resumes ("STATUS: Captured 0  of " for the limited modes,
// two spaces as the program has always shown it).
std::string capture_started_text(const Capture_Progress& p);
// Field 5 after `captured` frames; in long exposure mode with a frame limit the time still
// to go follows. Times are computed in 64 bits.
std::string capture_status_text(const Capture_Progress& p, int64_t captured);

// The prefix of the countdown label while filter ratios are in use: "Filter Ratio " + ratio
// (3 decimals, trailing zeros removed) + " = ", or "Filter Error" when the ratio of the
// wheel's slot could not be read.
std::string filter_ratio_prefix(std::optional<double> ratio);

// What the window needs to set the connection monitor's time-out.
struct Monitor_Inputs {
  bool monitor_enabled = true;
  bool long_exposure_mode = false;
  int64_t exposure_ms = 0;
  int32_t allowance_ms = 0;  // the adaptive allowance (ignored while the monitor is off)
};
// The time-out in ms; none when the monitor is off and the connection never times out
// (`timeout_connection` -1). Limited to the int32 range.
std::optional<int32_t> connection_timeout_ms(const Monitor_Settings& settings, const Monitor_Inputs& in);

// The adaptive allowance for the processing a debayer choice costs: by algorithm name
// ("Bilinear Interpolation" 2000, "HQ Linear Interpolation" 4000, "AHD (Quality / Slow)"
// 30000, others 0) and 2000 more with "Debayer: Full", for colour formats only; 2000 more for
// a sensor of 6 megapixels or more.
int32_t adaptive_allowance_ms(bool colour_format, const std::string& debayer_algorithm, bool debayer_full,
                              bool high_megapixel);
