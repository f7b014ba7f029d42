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
