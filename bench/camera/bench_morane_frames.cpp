// The Morane families' pass over a delivered 16-bit frame for its smallest and largest
// sample, against a memcpy of the same frame, timed alternately in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Bench_Ratio.h"
#include "camera/morane/Morane_Frame.h"

namespace {

void BM_MoraneExtremes_vs_memcpy(benchmark::State& state) {
  constexpr size_t width = 4096, height = 2160;
  const std::vector<uint16_t> frame = bench_support::noise<uint16_t>(width * height, 7);
  std::vector<uint16_t> copy(frame.size());
  bench_support::Pair_Timer timer;
  uint16_t maximum = 0, minimum = 0;
  for (auto _ : state) {
    timer.unit([&] {
      Orvix::find_extremes(frame.data(), frame.size(), maximum, minimum);
      benchmark::DoNotOptimize(maximum);
      benchmark::DoNotOptimize(minimum);
    });
    timer.reference([&] {
      std::memcpy(copy.data(), frame.data(), frame.size() * sizeof(uint16_t));
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
}
BENCHMARK(BM_MoraneExtremes_vs_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
