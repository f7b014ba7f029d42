// VOR411's single-frame work on its full 16-bit chip output (14304 x 10748): the samples to
// host byte order, the region of interest cut out of the frame and copied to the caller,
// against one memcpy of the frame. Reports "ratio" (work time / memcpy time) and the heap
// allocations per frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 14304, kH = 10748, kChip = kW * kH * 2;

// The model with buffers of one chip output and its frame work after the DDR read in reach.
using Bench_Vor411 = hvx_bench::Full_Chip_Rework<VOR411, kChip>;

// Within 3.5 times the memcpy.
void BM_Vor411SwapCropAndCopy16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  Bench_Vor411 cam;
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("no buffers");
    return;
  }
  // The single-frame geometry of a whole-sensor request, as SetChipResolution leaves it.
  cam.chipoutputbits = cam.cambits = 16;
  if (cam.SetChipResolution(nullptr, 0, 0, kW, kH) != 0) {
    state.SkipWithError("no window");
    return;
  }
  const std::vector<uint8_t> sent = noise(kChip, 17);
  std::vector<uint8_t> out(kChip);
  hvx_bench::after_read_vs_memcpy(state, cam.rawarray.get(), sent, out,
                                  [&](uint8_t* frame) { return cam.rework(frame); });
}
BENCHMARK(BM_Vor411SwapCropAndCopy16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
