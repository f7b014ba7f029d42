#pragma once
// Frame integration: sums a run of 8-bit frames into one 16-bit frame and renders the completed
// sum as a stretched four-byte-a-pixel display image (the fourth byte always 255).
//
// Threads: the GUI thread sets the target and allocates or releases; the capture thread adds
// frames and the save step reads and resets the sum; the preview thread renders. The lock
// guards the buffers and the sums; the counters are atomics so they can be polled without it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct Capture_State;

namespace Orvix {

class Frame_Integration {
 public:
  // Display choices of Capture_State::transform_16bit.
  static constexpr int clipping = 0;
  static constexpr int linear = 1;
  static constexpr int arcsinh = 2;
  static constexpr int arcsinh_of_arcsinh = 3;

  // The tables are the display-adjustment tables of Pixel_Lookup_Tables (gamma rows of 256
  // entries, brightness and contrast rows of 512), not owned; a null table is skipped.
  Frame_Integration(Capture_State* capture_state, const int32_t* gamma_table,
                    const int32_t* brightness_table, const int32_t* contrast_table);
  ~Frame_Integration();
  Frame_Integration(const Frame_Integration&) = delete;
  Frame_Integration& operator=(const Frame_Integration&) = delete;

  // Number of frames a completed sum holds; also restarts the count.
  void set_target(int32_t frames);
  // Fresh, zeroed sums and display image for frames of width x height x channels (1 or 3).
  // Another channel count, an empty frame, more samples than an int32 counts or memory that
  // cannot be had: logged, and nothing is held (every other call is then harmless).
  void allocate(uint16_t width, uint16_t height, uint16_t channels);
  // Ends the integration: releases the buffers and clears the state's integrating flag.
  void release();
  // Zero sums, count 0, not complete.
  void reset();

  // frame: width x height x channels 8-bit samples of the allocated geometry. Ignored while
  // nothing is allocated or the sum is complete.
  void add_frame(const uint8_t* frame);
  // Largest and smallest sum, taken under the lock.
  void update_min_max();

  bool is_complete() const { return complete_.load(); }
  int32_t get_count() const { return frames_added_.load(); }
  int32_t get_target() const { return target_.load(); }
  uint32_t get_maximum() const { return maximum_.load(); }
  uint32_t get_minimum() const { return minimum_.load(); }

  // The sums (channels x width x height), or null when nothing is allocated. The caller
  // reads them while the sum is complete.
  const uint16_t* get_buffer();
  // The display image (width x height x 4 bytes), or null while the sum is not complete or
  // nothing is allocated. Without a capture or calibration run it also starts the next
  // integration. Only one thread may render. The image stays valid only while no other
  // thread releases the integration: a display thread uses `use_display` instead.
  const uint8_t* render_display();
  // Renders as render_display does and hands the image to `use` while the integration's lock
  // is held, so that a release on the capture thread cannot free it during the upload.
  // Returns what `use` returned, or false when there is nothing to show.
  bool use_display(const std::function<bool(const uint8_t*)>& use);

 private:
  const uint8_t* render_display_locked();

  Capture_State* state_;
  std::mutex lock_;
  uint16_t width_ = 0, height_ = 0, channels_ = 0;
  const int32_t* gamma_table_;
  const int32_t* brightness_table_;
  const int32_t* contrast_table_;
  std::vector<uint8_t> display_;
  std::vector<uint16_t> sums_;
  std::vector<uint8_t> sum_to_display_;  // display value of every possible sum, per render
  int32_t sample_count_ = 0;
  std::atomic<bool> complete_{false};
  std::atomic<int32_t> frames_added_{0};
  std::atomic<int32_t> target_{0};
  std::atomic<uint32_t> maximum_{0};
  std::atomic<uint32_t> minimum_{65535};

  void scan_min_max();
  void build_display_table();
};

}  // namespace Orvix
