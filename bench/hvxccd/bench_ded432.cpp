// DOR268I's single-frame work on its full 16-bit chip output (6280 x 4278 with the margin
// rows): the samples to host byte order and the region of interest (the sensor's rows below
// the top margin) cut and copied to the caller, and the same with the 2 x 2 software bin,
// each against one memcpy of the chip output. Reports "ratio" (work time / memcpy time) and
// the heap allocations per frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DOR268I.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 6280, kH = 4278, kChip = kW * kH * 2;

// The model with buffers of one chip output and its frame work in reach.
using Bench_Dor268i = hvx_bench::Full_Chip_Rework<DOR268I, kChip>;

void run(benchmark::State& state, uint32_t bin) {
  hvx_bench::quiet();
  Bench_Dor268i cam(0);
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("no buffers");
    return;
  }
  // The single-frame geometry of a full-sensor request, as SetChipResolution leaves it.
  cam.camxbin = cam.camybin = bin;
  cam.full_sensor(kW, kH, 34, 6280, 4210);
  const std::vector<uint8_t> sent = noise(kChip, 13);
  std::vector<uint8_t> out(size_t{6280 / bin} * (4210 / bin) * 2);
  hvx_bench::after_read_vs_memcpy(state, cam.rawarray.get(), sent, out,
                                  [&](uint8_t* frame) { return cam.rework(frame); });
}

// Within 3.5 times the memcpy.
void BM_Dor268iSwapAndRegion16_vs_memcpy(benchmark::State& state) { run(state, 1); }
// Within 4 times the memcpy.
void BM_Dor268iSwapRegionAndBin2x2_vs_memcpy(benchmark::State& state) { run(state, 2); }

BENCHMARK(BM_Dor268iSwapAndRegion16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dor268iSwapRegionAndBin2x2_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
