/*
 * Adds 8-bit frames sample by sample into 16-bit sums until a target count is reached, then turns
 * the sum into a four-byte-per-pixel display image. allocate() must succeed first; add_frame()
 * then feeds the sums and, with the last frame, records their minimum and maximum, which scale the
 * display. Rendering builds a table from sum to display value and looks up each sample, then may
 * clear the sums for the next round. One lock guards the buffers during allocation, adding,
 * rendering and release.
 */
#include "engine/Frame_Integration.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <emmintrin.h>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace Orvix {

namespace {

// One entry for each value of a uint16_t, so any sum can index the display table without a range
// check.
constexpr size_t sum_values = 65536;

// trunc toward zero, limited to 0..255; NaN (a zero stretch factor) gives 0.
uint8_t to_display(double value) {
  // Written as a negation because every comparison with NaN is false. The limits come before the
  // cast, since converting a double outside the target's range is undefined.
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(value);
}

int clamp_row(int setting, int rows) { return std::clamp(setting, 0, rows - 1); }

// sums[i] += samples[i] with 16-bit wrap-around, sixteen samples at a time (SSE2 is part of
// every x86-64 processor).
void add_samples(uint16_t* sums, const uint8_t* samples, size_t count) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  // Interleaving with zero widens the bytes to 16 bits, eight to each half. For 35 samples this
  // loop runs twice and the plain loop below adds the last 3.
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    auto* low = reinterpret_cast<__m128i*>(sums + i);
    auto* high = reinterpret_cast<__m128i*>(sums + i + 8);
    _mm_storeu_si128(low, _mm_add_epi16(_mm_loadu_si128(low), _mm_unpacklo_epi8(bytes, zero)));
    _mm_storeu_si128(high, _mm_add_epi16(_mm_loadu_si128(high), _mm_unpackhi_epi8(bytes, zero)));
  }
  for (; i < count; ++i) sums[i] = static_cast<uint16_t>(sums[i] + samples[i]);
}

}  // namespace

Frame_Integration::Frame_Integration(Capture_State* capture_state, const int32_t* gamma_table,
                                     const int32_t* brightness_table,
                                     const int32_t* contrast_table)
    : state_(capture_state),
      gamma_table_(gamma_table),
      brightness_table_(brightness_table),
      contrast_table_(contrast_table) {
  log_line("[INTEGRATION] Frame integration object created", 33);
}

Frame_Integration::~Frame_Integration() {
  log_line("[INTEGRATION] Frame integration object destroyed", 34);
}

void Frame_Integration::set_target(int32_t frames) {
  target_ = frames;
  frames_added_ = 0;
  complete_ = false;
}

void Frame_Integration::allocate(uint16_t width, uint16_t height, uint16_t channels) {
  std::scoped_lock guard(lock_);
  // Whatever was held goes first, so a refused geometry leaves no buffers of an old one.
  width_ = height_ = channels_ = 0;
  sample_count_ = 0;
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<uint16_t>().swap(sums_);
  std::vector<uint8_t>().swap(display_);

  const std::string geometry = std::to_string(width) + " x " + std::to_string(height) + " x " +
                               std::to_string(channels);
  // The sample count is an int32; 65535 x 65535 x 3 would wrap it.
  const int64_t samples = int64_t{channels} * width * height;
  // For example, 30000 x 30000 x 3 is 2,700,000,000 samples, above the int32 limit of
  // 2,147,483,647, and is refused.
  if ((channels != 1 && channels != 3) || samples == 0 ||
      samples > std::numeric_limits<int32_t>::max()) {
    log_line("[INTEGRATION] Unable to integrate frames of " + geometry + " samples", 31);
    return;
  }
  try {
    // The sums have one entry per sample, the display four bytes per pixel: 640 x 480 x 3 takes
    // 921,600 sums and 1,228,800 display bytes.
    sums_.assign(static_cast<size_t>(samples), 0);
    display_.assign(size_t{width} * height * 4, 0);
    sum_to_display_.assign(sum_values, 0);
  } catch (const std::exception& e) {
    // A later allocation may fail after the sums exist. They are dropped because empty sums are
    // what makes add_frame() and rendering do nothing.
    std::vector<uint16_t>().swap(sums_);
    std::vector<uint8_t>().swap(display_);
    log_line("[INTEGRATION] Unable to allocate memory for frames of " + geometry +
                 " samples: " + e.what(),
             31);
    return;
  }
  width_ = width;
  height_ = height;
  channels_ = channels;
  sample_count_ = static_cast<int32_t>(samples);
  log_line("[INTEGRATION] Memory allocated", 33);
}

// Waits for a running add or render through the lock before the buffers go; later calls find them
// empty and return.
void Frame_Integration::release() {
  std::scoped_lock guard(lock_);
  complete_ = true;
  if (state_) state_->integrating = false;
  std::vector<uint16_t>().swap(sums_);
  std::vector<uint8_t>().swap(display_);
  std::vector<uint8_t>().swap(sum_to_display_);
  log_line("[INTEGRATION] Memory deallocated", 34);
}

void Frame_Integration::reset() {
  std::scoped_lock guard(lock_);
  std::fill(sums_.begin(), sums_.end(), uint16_t{0});
  frames_added_ = 0;
  complete_ = false;
}

// The frame must hold as many samples as the allocated geometry. Frames after completion are
// ignored until a restart clears the flag, and a target of 1 or less completes with the first
// frame. 257 frames of 255 add up to 65535, the most one sum can hold.
void Frame_Integration::add_frame(const uint8_t* frame) {
  std::scoped_lock guard(lock_);
  if (sums_.empty() || complete_ || !frame) return;
  add_samples(sums_.data(), frame, sums_.size());
  // The frame that reaches the target completes the sum, so it holds exactly target frames.
  if (++frames_added_ >= target_) {
    complete_ = true;
    scan_min_max();
  }
}

void Frame_Integration::update_min_max() {
  std::scoped_lock guard(lock_);
  scan_min_max();
}

// Takes no lock itself; both callers already hold it. The start values are the opposite extremes,
// so the first sample replaces them.
void Frame_Integration::scan_min_max() {
  uint16_t high = 0, low = 65535;
  for (uint16_t s : sums_) {
    high = std::max(high, s);
    low = std::min(low, s);
  }
  maximum_ = high;
  minimum_ = low;
}

// The lock covers only the check, not the caller's reading. The pointer is valid until allocate()
// or release() drops the buffer.
const uint16_t* Frame_Integration::get_buffer() {
  std::scoped_lock guard(lock_);
  return sums_.empty() ? nullptr : sums_.data();
}

// Every sample of a completed sum maps through the same function of its value, so the
// function is evaluated once per possible value (0 to the maximum) instead of once per sample.
void Frame_Integration::build_display_table() {
  const uint32_t maximum = maximum_;
  const double top = maximum;
  // The arcsinh modes subtract this offset from the display value: a minimum of 510 takes off 2.
  const double bottom = static_cast<double>(minimum_) / 255.0;
  const double gain = state_ ? state_->display_gain.load() : 1;
  const double beta = state_ ? state_->brightness_16bit.load() : 0.1;
  const int transform = state_ ? state_->transform_16bit.load() : linear;
  // Scales the arcsinh curve so that, at gain 1, the largest sum reaches 255 before the offset is
  // taken off.
  const double b = std::asinh(1.0 / beta);

  const bool adjust = state_ && state_->software_controls && gamma_table_ && contrast_table_ &&
                      brightness_table_;
  const int gamma_row = adjust ? clamp_row(state_->sw_gamma, Pixel_Lookup_Tables::gamma_rows) : 0;
  const int contrast_row =
      adjust ? clamp_row(state_->sw_contrast, Pixel_Lookup_Tables::shift_rows) : 0;
  const int brightness_row =
      adjust ? clamp_row(state_->sw_brightness, Pixel_Lookup_Tables::shift_rows) : 0;

  for (uint32_t s = 0; s <= maximum; ++s) {
    const double x = gain * s;
    uint8_t value = 0;
    switch (transform) {
      case clipping:
        value = static_cast<uint8_t>(std::min<uint32_t>(s, 255));
        break;
      case linear:
        // With a maximum of 1000 and gain 1, a sum of 500 gives 127.5, cut to 127. A maximum of 0
        // is handled apart to avoid dividing by zero.
        value = maximum == 0 ? 0 : to_display(x / top * 255.0);
        break;
      case arcsinh:
        value = maximum == 0 ? 0 : to_display(255.0 * (std::asinh(x / top / beta) / b) - bottom);
        break;
      case arcsinh_of_arcsinh:
        if (maximum != 0) {
          const double a = std::asinh(x / top / beta);
          value = to_display(255.0 * (std::asinh(a / b / beta) / b) - bottom);
        }
        break;
      default:
        break;
    }
    if (adjust) {
      // Each table is a run of rows, one per setting; the result of one lookup is the column of
      // the next, masked to 0 .. 255.
      int v = gamma_table_[gamma_row * Pixel_Lookup_Tables::gamma_row_size + value];
      v = contrast_table_[contrast_row * Pixel_Lookup_Tables::shift_row_size + (v & 0xFF)];
      v = brightness_table_[brightness_row * Pixel_Lookup_Tables::shift_row_size + (v & 0xFF)];
      value = static_cast<uint8_t>(v & 0xFF);
    }
    sum_to_display_[s] = value;
  }
  // Entries above the maximum repeat the last value, so nothing from an earlier, brighter sum
  // remains in the table.
  std::fill(sum_to_display_.begin() + maximum + 1, sum_to_display_.end(),
            sum_to_display_[maximum]);
}

const uint8_t* Frame_Integration::render_display() {
  std::scoped_lock guard(lock_);
  return render_display_locked();
}

// The callback runs with the lock held, so the image cannot be overwritten or freed while it is
// used. The result is false when there is no image or the callback returns false.
bool Frame_Integration::use_display(const std::function<bool(const uint8_t*)>& use) {
  std::scoped_lock guard(lock_);
  const uint8_t* image = render_display_locked();
  return image && use(image);
}

const uint8_t* Frame_Integration::render_display_locked() {
  if (!complete_ || display_.empty() || sums_.empty()) return nullptr;

  // Rebuilt on each render, so changed gain, transform or control settings show even when the sum
  // is the same.
  build_display_table();
  const uint8_t* table = sum_to_display_.data();
  const uint16_t* sums = sums_.data();
  uint8_t* out = display_.data();
  const size_t pixels = size_t{width_} * height_;
  if (channels_ >= 3) {
    for (size_t p = 0; p < pixels; ++p, sums += channels_, out += 4) {
      out[0] = table[sums[0]];
      out[1] = table[sums[1]];
      out[2] = table[sums[2]];
      out[3] = 255;
    }
  } else {
    for (size_t p = 0; p < pixels; ++p, sums += channels_, out += 4) {
      out[0] = out[1] = out[2] = table[sums[0]];
      out[3] = 255;
    }
  }

  // With no capture saving the sum and no calibration run reading it, the next integration
  // starts at once.
  if (state_ && !state_->saving && state_->calibration_command == 0) {
    // Only the sums are cleared; the image just rendered stays in its own buffer. Until the next
    // sum completes, rendering returns null.
    std::fill(sums_.begin(), sums_.end(), uint16_t{0});
    frames_added_ = 0;
    complete_ = false;
  }
  return display_.data();
}

}  // namespace Orvix
