// Zelcam library units against their references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio":
// - the frame reader bringing in a 1920 x 1080 16-bit frame from completed transfers, against
//   memcpy of the same blocks from the same transfer buffers (the bus completes transfers
//   without touching their bytes, so only the reader's own work is measured); also as
//   "speed_vs_memcpy", the inverse;
// - a vendor request through the transport against the bare control call, counting the
//   allocations it makes (counter "allocations_per_request");
// - a trace log point with logging off against a loop that tests one flag, counting
//   allocations (counter "allocations_per_log_point").

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// One camera at bus 1, address 5 that answers every request, and a bulk pipe that completes
// each submitted transfer at once with the next stretch of a frame, writing nothing into it.
class Bench_Usb final : public Bench_Usb_Device {
 public:
  Bench_Usb() : Bench_Usb_Device(0x0547, 0x117A, 5, 5) {}
  uint32_t frame_bytes = 0;

  int control_transfer(libusb_device_handle*, uint8_t, uint8_t request, uint16_t value, uint16_t,
                       unsigned char* data, uint16_t length, unsigned int) override {
    benchmark::DoNotOptimize(value);
    if (length > 0 && data) data[0] = 8;  // every status reply is a success
    (void)request;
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
    mapped_[mapped_used_].assign(length, 0x5A);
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
};

void BM_ReadFrame_1920x1080x16_vs_memcpy(benchmark::State& state) {
  constexpr uint32_t kFrame = 1920 * 1080 * 2;
  constexpr uint32_t kBlock = 262144;
  Bench_Usb usb;
  usb.frame_bytes = kFrame;
  Orvix::Usb_Library_Override seam(usb);
  zel::CSonyCmos camera(kBlock, 1, nullptr, "zt-1-5-1351-4474");
  if (camera.bOpenDevice(false) != S_OK) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<uint8_t> frame(kFrame), reference(kFrame);
  std::atomic<uint8_t> running{1};
  Ratio ratio;
  for (auto _ : state) {
    int status = 0;
    const double unit =
        seconds([&] { status = camera.ReadFrame(frame.data(), &running, kBlock, kFrame, 1000); });
    if (status != 1) {
      state.SkipWithError("no frame");
      break;
    }
    ratio.reference += seconds([&] {
      for (uint32_t offset = 0, i = 0; offset < kFrame; offset += kBlock, i = (i + 1) % 4)
        std::memcpy(reference.data() + offset, camera.buffer(i), std::min(kBlock, kFrame - offset));
    });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(reference.data());
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  // The reader's speed as a share of memcpy's: at least 0.8 is the mark.
  state.counters["speed_vs_memcpy"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrame);
  camera.bFiniUSB();
}
BENCHMARK(BM_ReadFrame_1920x1080x16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_VenReq_allocations(benchmark::State& state) {
  Bench_Usb usb;
  Orvix::Usb_Library_Override seam(usb);
  zel::CUsb camera(262144, 1, nullptr, "zt-1-5-1351-4474");
  if (camera.bOpenDevice(false) != S_OK) {
    state.SkipWithError("open failed");
    return;
  }
  zel::put_private_flags(0, 0xFFFFFFFFu);
  libusb_device_handle* handle = camera.device_handle();
  constexpr int kRequests = 10000;
  Ratio ratio;
  long counted = 0, requests = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    const double unit = seconds([&] {
      for (int i = 0; i < kRequests; ++i)
        camera.bWriteFPGAV2(static_cast<uint16_t>(0x3000 + (i & 0xFF)), static_cast<uint16_t>(i));
    });
    counted += allocation_count.load() - before;
    requests += kRequests;
    ratio.reference += seconds([&] {
      uint8_t status = 0;
      for (int i = 0; i < kRequests; ++i)
        Orvix::usb_library().control_transfer(handle, 0xC0, 0x0B, static_cast<uint16_t>(i),
                                              static_cast<uint16_t>(0x3000 + (i & 0xFF)), &status,
                                              1, 1000);
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["allocations_per_request"] =
      static_cast<double>(counted) / static_cast<double>(requests);
  camera.bFiniUSB();
}
BENCHMARK(BM_VenReq_allocations)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::atomic<uint32_t> reference_flag{0};

void BM_LogPoint_off_vs_flag_test(benchmark::State& state) {
  zel::put_private_flags(0, 0xFFFFFFFFu);
  constexpr int kCalls = 100000;
  Ratio ratio;
  long counted = 0, calls = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    const double unit = seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        ZEL_LOG_TRACE("%s: %d, %d", "bench", i, i * 2);
        benchmark::ClobberMemory();
      }
    });
    counted += allocation_count.load() - before;
    calls += kCalls;
    ratio.reference += seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        if (reference_flag.load(std::memory_order_relaxed) & 0x200) benchmark::DoNotOptimize(i);
        benchmark::ClobberMemory();
      }
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["allocations_per_log_point"] =
      static_cast<double>(counted) / static_cast<double>(calls);
}
BENCHMARK(BM_LogPoint_off_vs_flag_test)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
