#pragma once
// The Zelcam benchmarks use the shared timer and ratio, the shared allocation count, and one
// simulated camera on the USB seam.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"

using bench_support::Ratio;
using bench_support::seconds;

// Allocations through operator new since the program started.
inline long allocations_so_far() { return allocation_count.load(std::memory_order_relaxed); }

// One camera at bus 1, address 5 that answers every request, and a bulk pipe that completes
// each submitted transfer at once with the next stretch of a frame, writing nothing into it.
// Its FPGA reports model 19's ready word unless told another. With a frame period it starts
// each frame no sooner than one period after the last, as a camera at that frame rate does.
class Bench_Usb final : public Bench_Usb_Device {
 public:
  Bench_Usb() : Bench_Usb_Device(0x0547, 0x117A, 5, 5) {}
  uint32_t frame_bytes = 0;
  std::chrono::nanoseconds frame_period{0};
  uint16_t ready_word = 0x385A;
  uint8_t fill = 0x5A;  // what the transfer buffers hold, and so every byte of a frame

  int control_transfer(libusb_device_handle*, uint8_t, uint8_t request, uint16_t value,
                       uint16_t index, unsigned char* data, uint16_t length,
                       unsigned int) override {
    if (request == 0x16) mask_ = value;  // the mask of the masked requests
    if (request == 0x0A && length == 2 && data && (index ^ mask_) == 0xFFFF) {
      data[0] = static_cast<unsigned char>(ready_word >> 8);
      data[1] = static_cast<unsigned char>(ready_word & 0xFF);
      return 2;
    }
    if (length > 0 && data) data[0] = 8;  // every status reply is a success
    return length;
  }
  libusb_transfer* alloc_transfer(int) override {
    if (used_ == records_.size()) return nullptr;
    records_[used_] = libusb_transfer{};
    return &records_[used_++];
  }
  int submit_transfer(libusb_transfer* t) override {
    pending_[pending_count_++] = t;
    return 0;
  }
  int cancel_transfer(libusb_transfer*) override { return LIBUSB_ERROR_NOT_FOUND; }
  void free_transfer(libusb_transfer*) override {}
  int handle_events_timeout(libusb_context* c, timeval* tv) override {
    return handle_events_timeout_completed(c, tv, nullptr);
  }
  int handle_events_completed(libusb_context* c, int* completed) override {
    return handle_events_timeout_completed(c, nullptr, completed);
  }
  int handle_events_timeout_completed(libusb_context*, timeval*, int* completed) override {
    // Completes what is pending in submission order; callbacks may submit again.
    while (pending_count_ > 0 && !(completed && *completed)) {
      libusb_transfer* t = pending_[0];
      std::memmove(pending_.data(), pending_.data() + 1, (pending_count_ - 1) * sizeof pending_[0]);
      --pending_count_;
      uint32_t n = 0;
      if (position_ == 0 && !zlp_ && frame_period.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (next_frame_ > now) std::this_thread::sleep_until(next_frame_);
        // A reader that fell behind by more than a frame does not get a burst to catch up.
        next_frame_ = std::max(next_frame_, now - frame_period) + frame_period;
      }
      if (zlp_) {
        zlp_ = false;
        position_ = 0;
      } else {
        n = std::min<uint32_t>(static_cast<uint32_t>(t->length), frame_bytes - position_);
        position_ += n;
        if (position_ == frame_bytes) {
          if (n == static_cast<uint32_t>(t->length))
            zlp_ = true;
          else
            position_ = 0;
        }
      }
      t->actual_length = static_cast<int>(n);
      t->status = LIBUSB_TRANSFER_COMPLETED;
      t->callback(t);
    }
    return 0;
  }
  unsigned char* dev_mem_alloc(libusb_device_handle*, size_t length) override {
    if (mapped_used_ == mapped_.size()) return nullptr;
    mapped_[mapped_used_].assign(length, fill);
    return mapped_[mapped_used_++].data();
  }
  int dev_mem_free(libusb_device_handle*, unsigned char*, size_t) override { return 0; }

 private:
  std::array<libusb_transfer, 32> records_{};
  size_t used_ = 0;
  std::array<libusb_transfer*, 32> pending_{};
  size_t pending_count_ = 0;
  std::array<std::vector<unsigned char>, 32> mapped_;
  size_t mapped_used_ = 0;
  uint32_t position_ = 0;
  bool zlp_ = false;
  std::chrono::steady_clock::time_point next_frame_{};
  uint16_t mask_ = 0;
};

