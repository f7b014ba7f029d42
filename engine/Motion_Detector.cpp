/*
 * Decides frame by frame whether enough pixels became brighter than in a reference picture.
 * set_frame comes first: it settles the working size and points grey_frame_ at the caller's frame,
 * at reduced_ or at own_grey_. motion_detected then compares through that pointer. The reference
 * and the hold state carry over between frames, so each staged frame should be compared once.
 * Without settings no motion is reported.
 */
#include "engine/Motion_Detector.h"

#include <algorithm>
#include <cstring>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "engine/Frame_Steps.h"
#include "engine/Motion_Settings.h"

namespace Orvix {

// Negative sizes become 0. The frame sizes are copied from the working sizes, which relies on the
// working members being declared first in the class.
Motion_Detector::Motion_Detector(int frame_width, int frame_height, Capture_State* capture_state,
                                 wxEvtHandler* dialog_window)
    : state_(capture_state),
      working_width_(std::max(frame_width, 0)),
      working_height_(std::max(frame_height, 0)),
      frame_width_(working_width_),
      frame_height_(working_height_),
      sender_(dialog_window) {
  // One factor for both sides keeps the aspect ratio and brings the longer side to 640, so
  // the reduced frame of any shape fits the buffers sized from it.
  const int longer = std::max(frame_width_, frame_height_);
  // 1920 x 1080 becomes 640 x 360. The 64-bit product cannot overflow, and the lower bound of 1
  // keeps a thin strip alive: 4000 x 3 would otherwise get height 0.
  if (longer > scaled_size) {
    scaled_width_ = std::max(1, static_cast<int>(int64_t{frame_width_} * scaled_size / longer));
    scaled_height_ =
        std::max(1, static_cast<int>(int64_t{frame_height_} * scaled_size / longer));
  } else {
    scaled_width_ = frame_width_;
    scaled_height_ = frame_height_;
  }
}

Motion_Detector::~Motion_Detector() { log_line("[MOTION] Memory Deallocated", 34); }

const Motion_Settings* Motion_Detector::settings() const {
  return state_ ? state_->motion_settings.load() : nullptr;
}

int Motion_Detector::noise_threshold(int32_t noise_compensation) {
  switch (noise_compensation) {
    case 1: return 30;
    case 2: return 35;
    case 3: return 40;
    case 4: return 60;
    default: return 25;
  }
}

void Motion_Detector::set_frame(const uint8_t* frame, int channels) {
  staged_channels_ = channels;
  // Cleared before the checks, so a rejected frame makes compare_frames return false rather than
  // compare the previous one again.
  grey_frame_ = nullptr;
  if (!frame || (channels != 1 && channels != 3)) return;
  // A stream without pixels has nothing to compare, and the reduction would address row or
  // column -1 of it.
  if (frame_width_ <= 0 || frame_height_ <= 0) return;

  const Motion_Settings* s = settings();
  const bool scaled = s && s->performance_option != Motion_Settings::full_frame &&
                      (frame_width_ > scaled_size || frame_height_ > scaled_size);
  if (scaled) {
    downscale(frame, channels);
    if (channels == 3)
      to_grey(reduced_.data());
    else
      grey_frame_ = reduced_.data();
  } else {
    // The performance option can change during a run, so the full size is restored here after
    // reduced frames.
    working_width_ = frame_width_;
    working_height_ = frame_height_;
    if (channels == 3)
      to_grey(frame);
    else
      grey_frame_ = frame;
  }
}

void Motion_Detector::downscale(const uint8_t* frame, int channels) {
  working_width_ = scaled_width_;
  working_height_ = scaled_height_;
  const int longer = std::max(frame_width_, frame_height_);
  const size_t pixels = size_t(scaled_width_) * size_t(scaled_height_);
  if (reduced_.size() < pixels * size_t(channels)) reduced_.resize(pixels * size_t(channels));
  // One build is enough, since the sizes it depends on stay fixed after construction. At 1920
  // columns, entry k is 3k and the last, 639, reads column 1917.
  if (source_columns_.size() != size_t(scaled_width_)) {
    source_columns_.resize(size_t(scaled_width_));
    for (int k = 0; k < scaled_width_; ++k)
      source_columns_[size_t(k)] =
          std::min(frame_width_ - 1, static_cast<int>(int64_t{k} * longer / scaled_size));
  }

  uint8_t* out = reduced_.data();
  for (int i = 0; i < scaled_height_; ++i) {
    const int row = std::min(frame_height_ - 1, static_cast<int>(int64_t{i} * longer / scaled_size));
    const uint8_t* source = frame + size_t(row) * size_t(frame_width_) * size_t(channels);
    if (channels == 3) {
      for (int k = 0; k < scaled_width_; ++k, out += 3) {
        const uint8_t* p = source + size_t(source_columns_[size_t(k)]) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
    } else {
      for (int k = 0; k < scaled_width_; ++k) *out++ = source[source_columns_[size_t(k)]];
    }
  }
}

// Relies on the working size being set already, by downscale or by the full-size branch of
// set_frame.
void Motion_Detector::to_grey(const uint8_t* frame) {
  const size_t pixels = size_t(working_width_) * size_t(working_height_);
  if (own_grey_.size() < pixels) own_grey_.resize(pixels);
  uint8_t* grey = own_grey_.data();
  for (size_t p = 0; p < pixels; ++p, frame += 3)
    grey[p] = grey_level(frame[0], frame[1], frame[2]);
  grey_frame_ = grey;
}

bool Motion_Detector::motion_detected() { return compare_frames(); }

bool Motion_Detector::compare_frames() {
  const Motion_Settings* s = settings();
  if (!grey_frame_ || !s) return false;
  const size_t pixels = size_t(working_width_) * size_t(working_height_);

  // The first frame (or the first after the working size changed) becomes the reference.
  if (reference_.size() != pixels) {
    reference_.assign(grey_frame_, grey_frame_ + pixels);
  }

  const int limit = noise_threshold(s->noise_compensation);
  const uint8_t* grey = grey_frame_;
  const uint8_t* reference = reference_.data();
  int64_t changed = 0;
  // The difference is signed, so only brightening counts. At limit 25, going from 100 to 130 is a
  // change; going from 130 to 100, or rising by exactly 25, is not.
  for (size_t p = 0; p < pixels; ++p) changed += (int(grey[p]) - int(reference[p])) > limit;

  // Must follow the count: updated earlier, the reference would equal the frame and nothing would
  // differ.
  if (s->background_mode == Motion_Settings::dynamic_background)
    std::memcpy(reference_.data(), grey, pixels);

  const int32_t count = static_cast<int32_t>(std::min<int64_t>(changed, INT32_MAX));
  if (count > s->threshold) {
    detected_ = true;
    if (s->test_running) sender_.post_latest_int(difference_slot_, count, ID_MOTION_DIFF);
    log_line_value("[MOTION] Detected: ", count, 37);
    return true;
  }
  // Read once, so both tests use the same value even if the dialog changes it meanwhile. With 3,
  // the first two quiet frames after a detection still return true; the third ends the hold and
  // returns false.
  const int32_t hold = s->hold_frames;
  if (detected_ && hold > 1) {
    if (++hold_counter_ < hold) return true;
    detected_ = false;
    hold_counter_ = 0;
  }
  return false;
}

}  // namespace Orvix
