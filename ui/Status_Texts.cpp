#include "ui/Status_Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/Text_Routines.h"
#include "app/User_Settings.h"

std::optional<float> Fps_Filter::add(int32_t interval_ms, bool& restart_pending) {
  if (restart_pending) {
    // Single precision, as shown: 1000 / 0 is infinite, which IEEE arithmetic allows.
    const float rate = 1000.0f / static_cast<float>(interval_ms);
    if (++unfiltered_count_ >= unfiltered_events) {
      unfiltered_count_ = 0;
      sample_index_ = 0;
      restart_pending = false;
    }
    return rate;
  }
  samples_[sample_index_] = static_cast<uint16_t>(interval_ms);
  if (sample_index_ + 1 < sample_count) {
    ++sample_index_;
    return std::nullopt;
  }
  sample_index_ = 0;
  std::array<uint16_t, sample_count> sorted = samples_;
  std::nth_element(sorted.begin(), sorted.begin() + sample_count / 2, sorted.end());
  return 1000.0f / static_cast<float>(sorted[sample_count / 2]);
}

std::string trimmed_decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s(text);
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string frame_rate_text(float rate) { return "FPS: " + trimmed_decimal(rate, 1); }

std::string capture_started_text(const Capture_Progress& p) {
  const int32_t m = p.run_duration_opt;
  if (m == 1 || m == 3) return "STATUS: Captured 0 frames";
  if (m != 0) return "STATUS: Captured 0  of " + std::to_string(p.run_duration_tlaps_frames);
  std::string text = "STATUS: Captured 0  of " + std::to_string(p.run_duration_frames);
  if (p.long_exposure_mode)
    text += " | Time Remaining = " + duration_text(p.exposure_ms * p.run_duration_frames, true);
  return text;
}

std::string capture_status_text(const Capture_Progress& p, int64_t captured) {
  const int32_t m = p.run_duration_opt;
  const std::string done = "STATUS: Captured " + std::to_string(captured);
  if (m == 1 || m == 3) return done + " frames";
  if (m != 0) return done + " of " + std::to_string(p.run_duration_tlaps_frames);
  std::string text = done + " of " + std::to_string(p.run_duration_frames);
  if (p.long_exposure_mode) {
    const int64_t remaining = p.exposure_ms * p.run_duration_frames - p.exposure_ms * captured;
    text += " | Time Remaining = " + duration_text(remaining, true);
  }
  return text;
}

std::string filter_ratio_prefix(std::optional<double> ratio) {
  if (!ratio) return "Filter Error";
  return "Filter Ratio " + trimmed_decimal(*ratio, 3) + " = ";
}

std::optional<int32_t> connection_timeout_ms(const Monitor_Settings& s, const Monitor_Inputs& in) {
  int64_t interval = 0;
  if (!in.monitor_enabled) {
    if (s.timeout_connection == -1) return std::nullopt;
    interval = int64_t{s.timeout_connection} * 1000 + in.exposure_ms + 1;
  } else {
    const int64_t base = in.long_exposure_mode ? s.timeout_long : s.timeout_short;
    interval = base * 1000 + in.exposure_ms + in.allowance_ms;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(interval, 0, std::numeric_limits<int32_t>::max()));
}

int32_t adaptive_allowance_ms(bool colour_format, const std::string& algorithm, bool debayer_full,
                              bool high_megapixel) {
  int32_t a = 0;
  if (colour_format) {
    if (algorithm == "Bilinear Interpolation")
      a += 2000;
    else if (algorithm == "HQ Linear Interpolation")
      a += 4000;
    else if (algorithm == "AHD (Quality / Slow)")
      a += 30000;
    if (debayer_full) a += 2000;
  }
  if (high_megapixel) a += 2000;
  return a;
}
