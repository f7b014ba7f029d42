// The 4096 x 4118 camera's re-alignment of a full 16-bit frame (eight interleaved channels of
// 512 columns a row put in column order) against one memcpy of the frame. Reports "ratio"
// (re-alignment time / memcpy time, expected within 4) and the heap allocations per frame
// (the one scratch row).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/RIV4040.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 4096, kH = 4118, kFrame = kW * kH * 2;

void BM_Riv4040ReAlignment16_vs_memcpy(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  RIV4040 cam;
  const std::vector<uint8_t> sent = noise(kFrame, 11);
  std::vector<uint8_t> frame(kFrame), copy(kFrame);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), sent.data(), kFrame);  // the frame as read, not timed
    const long before = allocation_count.load();
    const double t = seconds([&] { cam.PixelReAlignment(nullptr, frame.data(), kW, kH, 16, 0); });
    allocations += allocation_count.load() - before;
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), sent.data(), kFrame); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrame);
}
BENCHMARK(BM_Riv4040ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
