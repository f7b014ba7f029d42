// VOR411's single-frame work on its full 16-bit chip output (14304 x 10748): the samples to
// host byte order, the region of interest cut out of the frame and copied to the caller,
// against one memcpy of the frame. Reports "ratio" (work time / memcpy time) and the heap
// allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/VIR5AZIRADEZOZU.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 14304, kH = 10748;
constexpr size_t kChip = size_t{kW} * kH * 2;

// The model with buffers of one chip output and its frame work after the DDR read in reach.
class Bench_Vor411 : public VOR411 {
 public:
  uint32_t GetChipMemoryLength() override { return static_cast<uint32_t>(kChip); }
  uint32_t rework(uint8_t* frame) {
    swapChipBytes(rawarray.get());
    return deliverFrame(chipFrameStep(), frame);
  }
};

// Within 3.5 times the memcpy.
void BM_Vor411SwapCropAndCopy16_vs_memcpy(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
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
  std::vector<uint8_t> out(kChip), copy(kChip);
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChip));
}
BENCHMARK(BM_Vor411SwapCropAndCopy16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
