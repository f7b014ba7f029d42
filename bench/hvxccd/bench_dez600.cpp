// The 9600 x 6422 sensor base's single-frame work on its full 16-bit chip output (9600 x 6456
// with the overscan rows): the samples to host byte order and the region of interest (the
// sensor's rows below the overscan) cut and copied to the caller, against one memcpy of the
// chip output. Reports "ratio" (work time / memcpy time) and the heap allocations per frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DEZ600BASE.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 9600, kH = 6456, kChip = kW * kH * 2;

// The base with buffers of one chip output and its frame work in reach.
using Bench_Dez600 = hvx_bench::Full_Chip_Rework<DEZ600BASE, kChip>;

void BM_Dez600SwapAndRegion16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  Bench_Dez600 cam;
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("no buffers");
    return;
  }
  // The single-frame geometry of a full-sensor request, as SetChipResolution leaves it.
  cam.full_sensor(kW, kH, 34, 9600, 6422);
  const std::vector<uint8_t> sent = noise(kChip, 11);
  std::vector<uint8_t> out(size_t{9600} * 6422 * 2);
  hvx_bench::after_read_vs_memcpy(state, cam.rawarray.get(), sent, out,
                                  [&](uint8_t* frame) { return cam.rework(frame); });
}
BENCHMARK(BM_Dez600SwapAndRegion16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
