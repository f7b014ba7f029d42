// HVXCCD client units against their references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio" (and, for the queue, the reference's
// time over the unit's as "speed_vs_memcpy"):
// - Put then Get of a 25 MB frame through the frame queue against two memcpy of it;
// - a log message above the threshold against a loop that tests one integer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/unlockimagequeue.h"

namespace {

using bench_support::Ratio;
using bench_support::seconds;

void BM_Queue_PutGet25MB_vs_two_memcpy(benchmark::State& state) {
  constexpr uint32_t kFrame = 25u << 20;
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  std::vector<uint8_t> frame(kFrame), out(kFrame), middle(kFrame);
  std::mt19937 rng(5);
  for (auto& b : frame) b = static_cast<uint8_t>(rng());
  UnlockImageQueue queue;
  // Room for two frames, as the live engine keeps it; the frames straddle the end.
  queue.Initialize(static_cast<int32_t>(2 * kFrame + kFrame / 3));
  const uint8_t pad[4096] = {};
  queue.Put(pad, sizeof pad);
  queue.Get(out.data(), sizeof pad);
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      queue.Put(frame.data(), kFrame);
      queue.Get(out.data(), kFrame);
    });
    ratio.reference += seconds([&] {
      std::memcpy(middle.data(), frame.data(), kFrame);
      std::memcpy(out.data(), middle.data(), kFrame);
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(middle.data());
  }
  ratio.report(state);
  state.counters["speed_vs_memcpy"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kFrame);
}
BENCHMARK(BM_Queue_PutGet25MB_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

std::atomic<uint32_t> reference_threshold{4};

void BM_LogAboveThreshold_vs_integer_test(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(4);
  constexpr int kCalls = 100000;
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        hvxccd_log(5, "HVXCCD|HVXCAM|readUSB2B|i=%d", i);
        benchmark::ClobberMemory();
      }
    });
    ratio.reference += seconds([&] {
      for (int i = 0; i < kCalls; ++i) {
        if (5u <= reference_threshold.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(i);
        benchmark::ClobberMemory();
      }
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
}
BENCHMARK(BM_LogAboveThreshold_vs_integer_test)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
