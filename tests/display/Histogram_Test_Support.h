#pragma once
// The histogram tests' frame source (what the capture engine will be) and known frames.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "display/Histogram_Frame_Source.h"

// Serves the frames a test puts into it, each with its own size, under its own lock.
class Test_Frame_Source : public Orvix::Histogram_Frame_Source {
 public:
  void set8(std::vector<uint8_t> frame, int width, int height, int channels) {
    std::scoped_lock guard(lock_);
    frame8_ = std::move(frame);
    width_ = width;
    height_ = height;
    channels_ = channels;
  }
  void set16(std::vector<uint16_t> frame, int width, int height, int channels) {
    std::scoped_lock guard(lock_);
    frame16_ = std::move(frame);
    width_ = width;
    height_ = height;
    channels_ = channels;
  }
  // No buffer for the format from now on.
  void clear() {
    std::scoped_lock guard(lock_);
    frame8_.clear();
    frame16_.clear();
  }

  Orvix::Histogram_Frame<uint8_t> get_frame8(bool raw) override {
    std::unique_lock guard(lock_);
    ++calls8;
    last_raw = raw;
    if (frame8_.empty()) return {};
    return {frame8_.data(), width_, height_, channels_, std::move(guard)};
  }
  Orvix::Histogram_Frame<uint16_t> get_frame16(bool raw) override {
    std::unique_lock guard(lock_);
    ++calls16;
    last_raw = raw;
    if (frame16_.empty()) return {};
    return {frame16_.data(), width_, height_, channels_, std::move(guard)};
  }
  int get_display_channels() override { return display_channels.load(); }

  std::atomic<int> display_channels{3};
  std::atomic<int> calls8{0}, calls16{0};
  std::atomic<bool> last_raw{true};

 private:
  std::mutex lock_;
  std::vector<uint8_t> frame8_;
  std::vector<uint16_t> frame16_;
  int width_ = 0, height_ = 0, channels_ = 1;
};

// An 8-bit RGB frame of 160 x 76 pixels whose counts are the same for the 16 values of each
// block of 16: red rises from block to block, green falls and blue alternates, so the plot
// of every channel is flat over each block. Each channel holds 12,160 samples.
constexpr int block_frame_width = 160, block_frame_height = 76;
int block_count(int channel, int value);
std::vector<uint8_t> block_frame_rgb();
