// The tone table and the 16-bit repacking of HVXBASE over a 4656 x 3522 frame, each against
// one memcpy of the 16-bit frame timed in the same iteration. Reports "ratio" (unit time /
// memcpy time) and the unit's heap allocations per frame ("allocations_per_frame"):
// - ApplyToneLUT on the 16-bit frame, the table built once before (targets: ratio <= 4);
// - Convert16To8HighByte and Convert16To32 in place (targets: ratio <= 3).

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 4656, kH = 3522;
constexpr size_t kFrame = size_t{kW} * kH * 2;

// Runs `unit` over `frame` and one memcpy of the 16-bit frame in every iteration.
void against_memcpy(benchmark::State& state, std::vector<uint8_t>& frame, const std::function<void()>& unit) {
  std::vector<uint8_t> copy(kFrame);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    const double t = seconds(unit);
    allocations += allocation_count.load() - before;
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), frame.data(), kFrame); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrame));
}

void quiet() {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
}

void BM_ApplyToneLUT_16bit_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  HVXBASE cam;
  cam.cambits = 16;
  cam.SetBrightness(nullptr, 0.05);
  cam.SetContrast(nullptr, 0.2);
  cam.SetGamma(nullptr, 0.8);
  std::vector<uint8_t> frame = noise(kFrame, 11);
  against_memcpy(state, frame, [&] { cam.ApplyToneLUT(frame.data(), kW, kH, 16); });
}
BENCHMARK(BM_ApplyToneLUT_16bit_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Convert16To8HighByte_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  std::vector<uint8_t> frame = noise(kFrame, 12);
  against_memcpy(state, frame, [&] { HVXBASE::Convert16To8HighByte(frame.data(), kW, kH); });
}
BENCHMARK(BM_Convert16To8HighByte_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Convert16To32_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  // Room for the widened frame; its first half holds the 16-bit samples.
  std::vector<uint8_t> frame = noise(2 * kFrame, 13);
  against_memcpy(state, frame, [&] { HVXBASE::Convert16To32(frame.data(), kW, kH); });
}
BENCHMARK(BM_Convert16To32_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
