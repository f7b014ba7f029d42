// DOR268I's single-frame work on its full 16-bit chip output (6280 x 4278 with the margin
// rows): the samples to host byte order and the region of interest (the sensor's rows below
// the top margin) cut and copied to the caller, and the same with the 2 x 2 software bin,
// each against one memcpy of the chip output. Reports "ratio" (work time / memcpy time) and
// the heap allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/DOR268I.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 6280, kH = 4278, kChip = kW * kH * 2;

// The model with buffers of one chip output and its frame work in reach.
class Bench_Dor268i : public DOR268I {
 public:
  Bench_Dor268i() : DOR268I(0) {}
  uint32_t GetChipMemoryLength() override { return kChip; }
  uint32_t rework(uint8_t* frame) {
    swapChipBytes(rawarray.get());
    return deliverFrame(chipFrameStep(), frame);
  }
};

void run(benchmark::State& state, uint32_t bin) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  Bench_Dor268i cam;
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("no buffers");
    return;
  }
  // The single-frame geometry of a full-sensor request, as SetChipResolution leaves it.
  cam.camxbin = cam.camybin = bin;
  cam.chipoutputsizex = kW;
  cam.chipoutputsizey = kH;
  cam.chipoutputbits = cam.cambits = 16;
  cam.roixstart = 0;
  cam.roiystart = 34;
  cam.roixsize = 6280;
  cam.roiysize = 4210;
  const std::vector<uint8_t> sent = noise(kChip, 13);
  std::vector<uint8_t> out(size_t{6280 / bin} * (4210 / bin) * 2), copy(kChip);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    std::memcpy(cam.rawarray.get(), sent.data(), kChip);  // the DDR read's place, not timed
    uint32_t result = 0;
    const long before = allocation_count.load();
    const double t = seconds([&] { result = cam.rework(out.data()); });
    allocations += allocation_count.load() - before;
    if (result != 0) state.SkipWithError("no frame delivered");
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), sent.data(), kChip); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChip);
}

// Within 3.5 times the memcpy.
void BM_Dor268iSwapAndRegion16_vs_memcpy(benchmark::State& state) { run(state, 1); }
// Within 4 times the memcpy.
void BM_Dor268iSwapRegionAndBin2x2_vs_memcpy(benchmark::State& state) { run(state, 2); }

BENCHMARK(BM_Dor268iSwapAndRegion16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dor268iSwapRegionAndBin2x2_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
