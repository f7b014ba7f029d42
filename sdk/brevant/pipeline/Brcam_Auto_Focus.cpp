// The auto-focus search: a hill climb over the focus position, one measured frame at a time.
// A probe of two steps finds the side the image gets sharper on, a scan tracks the peak and
// refines it with the parabola through the last three measures, and the lens comes onto the
// best position from the side the scan came from.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/pipeline/Brcam_Region.h"

namespace {

constexpr uint32_t focus_property = 22;
constexpr uint32_t open_below = 1;  // the minimum does not bound the search
constexpr uint32_t open_above = 2;  // nor the maximum

enum State : uint32_t {
  first = 0,
  probe = 1,
  probe_rising = 2,
  reversed = 3,
  scan_start = 4,
  scan = 6,
  approach = 7,
  arrived = 8,
  ended = 9,
};

// Positions are worked out in 64 bits; a command beyond what the property holds stops at
// its end.
int32_t position_of(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

struct Focus_Range {
  int64_t minimum = 0, maximum = 0, position = 0;
  bool below_open = false, above_open = false;
  bool empty() const { return !below_open && !above_open && minimum >= maximum; }
};

int query_focus(BrcamDevice* device, Focus_Range* range) {
  int32_t minimum = 0, maximum = 0, position = 0;
  uint32_t flags = 0;
  const int result =
      BrcamDevQueryProperty(device, focus_property, &minimum, &maximum, &position, &flags);
  range->minimum = minimum;
  range->maximum = maximum;
  range->position = position;
  range->below_open = flags & open_below;
  range->above_open = flags & open_above;
  return result;
}

// The search moving in one direction over the range of one step.
struct Travel {
  BrcamFocusSearch& s;
  const Focus_Range& range;
  int64_t minimum, maximum;  // for this step

  bool up() const { return s.af_dir > 0; }
  // The target has reached the end the search is moving towards.
  bool at_end() const {
    if (up()) return !range.above_open && s.af_target >= maximum;
    return !range.below_open && s.af_target <= minimum;
  }
  int64_t end() const { return up() ? maximum : minimum; }
  void limit() {
    if (at_end()) s.af_target = position_of(end());
  }
  void move_by(int64_t amount) { s.af_target = position_of(int64_t(s.af_target) + amount); }
  void advance() {
    move_by(s.af_dir);
    limit();
  }
  void reverse() { s.af_dir = -s.af_dir; }
  // Back to two steps short of the best position, to come onto it in the travel's direction.
  void approach_best() {
    s.af_best_pos = s.af_peak_pos;
    s.af_target = position_of(int64_t(s.af_best_pos) - 2 * int64_t(s.af_dir));
    s.af_state = approach;
  }
};

}  // namespace

double BrcamRegionFocusMeasure(const BrcamRegion& region, const void* frame) {
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const size_t step = region.wide_samples ? 2 : 1;
  const size_t msb = region.wide_samples ? region.msb_second : 0;
  const ptrdiff_t row_bytes = ptrdiff_t(region.frame_width) * ptrdiff_t(step);
  const ptrdiff_t across = 2 * ptrdiff_t(step);
  const ptrdiff_t down = 2 * row_bytes;
  double total = 0;
  for (uint32_t dy = 0; dy < region.height; ++dy) {
    const size_t first = size_t(region.y + dy) * region.frame_width + region.x;
    const uint8_t* at = bytes + first * step + msb;
    int64_t row = 0;
    for (uint32_t dx = 0; dx < region.width; ++dx, at += step) {
      // A clipped sample counts a little above full scale, so that a burnt-out highlight
      // does not pass for a sharp edge against its own clipped neighbours.
      const int32_t v = *at == 255 ? 259 : *at;
      const int32_t c = 4 * v - at[-across] - at[across] - at[-down] - at[down];
      row += int64_t(c) * c;
    }
    total += double(row);
  }
  return total / (double(region.width) * double(region.height));
}

int BrcamAutoFocusBegin(BrcamDevice* device, int x, int y, int width, int height) {
  BrcamFocusSearch& s = device->focus;
  s.af_state = first;
  s.af_dir = 0;
  s.af_prev_measure = 0;
  s.af_peak_measure = 0;
  const int setup = BrcamSetupRegion(device, false, &s.af_region, x, y, width, height, 2);
  if (setup < 0) return setup;
  Focus_Range range;
  const int queried = query_focus(device, &range);
  if (queried < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return queried;
  }
  s.af_prev_pos = s.af_last_pos = s.af_start_pos = int32_t(range.position);
  if (range.empty()) {
    BrcamSetError(device, BrcamInvalidParameter);
    return -1;
  }
  const bool open = range.below_open || range.above_open;
  const int64_t span = range.maximum - range.minimum;
  const int64_t step = open ? std::llabs(range.position) / 64 : span / 32;
  s.af_step = position_of(std::max<int64_t>(step, 1));
  s.af_steps = 0;
  if (open) {
    s.af_expected_steps = 37;
  } else {
    const int64_t at = std::clamp(range.position, range.minimum, range.maximum);
    s.af_expected_steps =
        uint32_t(5 + 32 * std::max(at - range.minimum, range.maximum - at) / span);
  }
  return 0;
}

int BrcamAutoFocusStep(BrcamDevice* device, const void* frame, float* progress) {
  BrcamFocusSearch& s = device->focus;
  Focus_Range range;
  if (query_focus(device, &range) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return -5;
  }
  if (range.empty()) {
    BrcamSetError(device, BrcamNoFocusThread);
    return -1;
  }
  const int32_t position = int32_t(range.position);
  const bool up = s.af_dir > 0;

  // Nothing is measured until the lens has come to rest: the third frame at one position
  // when it had reached the target, the fourth when it had stopped short of it.
  if (s.af_state != first) {
    if (position != s.af_last_pos || s.af_last_pos != s.af_prev_pos) {
      s.af_prev_pos = s.af_last_pos;
      s.af_last_pos = position;
      s.af_settled = up ? position >= s.af_target : position <= s.af_target;
      return 0;
    }
    if (!s.af_settled) {
      s.af_settled = 1;
      return 0;
    }
    s.af_settled = 0;
  }

  const double m = BrcamRegionFocusMeasure(s.af_region, frame);
  // A lens that has reached or passed its target may stop a step beyond a bound it reports.
  Travel travel{s, range, range.minimum, range.maximum};
  if (up && s.af_target <= position) travel.maximum += s.af_step;
  if (s.af_dir < 0 && s.af_target >= position) travel.minimum -= s.af_step;

  ++s.af_steps;
  const int64_t step = s.af_step;
  const double ref = s.af_ref_measure;
  switch (s.af_state) {
    case first: {
      s.af_ref_measure = m;
      s.af_last_pos = position;
      const int64_t p = position;
      int64_t offset;
      s.af_state = probe;
      if (range.above_open && !range.below_open) {
        offset = 2 * step;
      } else if (range.below_open) {
        offset = -2 * step;
      } else if (256 * p <= 255 * range.minimum + range.maximum) {
        offset = step;  // at the minimum: the whole range lies above
        s.af_state = scan_start;
      } else if (256 * p >= 255 * range.maximum + range.minimum) {
        offset = -step;
        s.af_state = scan_start;
      } else {
        offset = p - range.minimum > range.maximum - p ? -2 * step : 2 * step;
      }
      s.af_dir = position_of(offset > 0 ? step : -step);
      s.af_target = position_of(p + offset);
      break;
    }
    case probe:
    case probe_rising:
      if (s.af_dir > 0 && m > 1.3 * ref) {
        if (travel.at_end()) {
          s.af_state = ended;
          return 0;
        }
        travel.advance();
        s.af_state = scan_start;
      } else if (s.af_dir < 0 && m > 1.3 * ref) {
        if (travel.at_end()) {
          s.af_state = ended;
          return 0;
        }
        travel.advance();
        s.af_state = s.af_state == probe_rising ? scan : scan_start;
      } else if (ref > 1.3 * m) {
        // Worse than at the start: the sharper side is the other one.
        travel.reverse();
        travel.move_by(2 * int64_t(s.af_dir));
        s.af_state = reversed;
      } else {
        if (s.af_steps > 36) {
          s.af_state = ended;
          return 82;
        }
        if (travel.at_end()) {
          travel.reverse();
          s.af_target = s.af_start_pos;
        }
        if (m > 1.04 * ref) {
          travel.move_by(s.af_dir);
          s.af_state = probe_rising;
        } else {
          travel.move_by(2 * int64_t(s.af_dir));
          s.af_state = probe;
        }
        travel.limit();
      }
      break;
    case reversed:
      travel.move_by(s.af_dir);
      if (travel.at_end()) {
        travel.limit();
        s.af_state = arrived;
      } else {
        s.af_state = scan_start;
      }
      break;
    case scan_start:
      if (s.af_measure > m) {
        s.af_peak_pos = position_of(int64_t(s.af_target) - s.af_dir);
        s.af_peak_measure = s.af_measure;
        if (travel.at_end()) {
          travel.approach_best();
        } else {
          travel.advance();
          s.af_state = scan;
        }
      } else {
        if (travel.at_end()) {
          s.af_state = ended;
          return 0;
        }
        travel.advance();
        s.af_state = scan;
      }
      break;
    case scan: {
      if (s.af_measure > m && s.af_measure > s.af_prev_measure) {
        // The last three measures stand one step apart around the previous target.
        const double centre = double(int64_t(s.af_target) - s.af_dir);
        const double a = (2 * s.af_measure - s.af_prev_measure - m) / 2 / double(step) /
                         double(step);
        const double t = (m - s.af_prev_measure) / (4 * a * double(s.af_dir));
        const double peak = s.af_measure + a * t * t;
        if (peak > s.af_peak_measure) {
          s.af_peak_measure = peak;
          s.af_peak_pos = position_of(int64_t(centre + t + 0.5));
        }
      }
      const int64_t beyond = s.af_dir > 0 ? int64_t(s.af_target) - s.af_peak_pos
                                          : int64_t(s.af_peak_pos) - s.af_target;
      if (0.6 * s.af_peak_measure > m && beyond > 8 * step) {
        travel.approach_best();
      } else if (travel.at_end()) {
        if (s.af_peak_measure == 0) {
          s.af_state = ended;
          return 0;
        }
        travel.approach_best();
      } else {
        travel.advance();
      }
      break;
    }
    case approach:
      s.af_target = s.af_best_pos;
      s.af_state = arrived;
      break;
    case arrived:
      s.af_state = ended;
      return 0;
    default:
      return 1;
  }

  s.af_prev_measure = s.af_measure;
  s.af_measure = m;
  if (BrcamDevSetProperty(device, focus_property, s.af_target, 0) < 0) {
    BrcamSetError(device, BrcamDriverFailed);
    return -1;
  }
  if (progress) {
    *progress = s.af_steps < s.af_expected_steps
                    ? float(100.0 * s.af_steps / s.af_expected_steps)
                    : 99.0f;
  }
  return 0;
}
