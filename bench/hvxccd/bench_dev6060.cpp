// DEV6060's pixel re-alignment of a full 16-bit frame (7936 x 6134): each line rebuilt from
// its groups of 8 interleaved pixels, against one memcpy of the frame. Reports "ratio" (work
// time / memcpy time) and the heap allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/DEV6060.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 7936, kH = 6134, kFrame = kW * kH * 2;

// Within 4 times the memcpy.
void BM_Dev6060ReAlignment16_vs_memcpy(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  DEV6060 cam;
  const std::vector<uint8_t> sent = noise(kFrame, 17);
  std::vector<uint8_t> frame(kFrame), copy(kFrame);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    std::memcpy(frame.data(), sent.data(), kFrame);  // the DDR read's place, not timed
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

BENCHMARK(BM_Dev6060ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
