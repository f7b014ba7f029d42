// The cooled 178 camera's single frame after its DDR read: the 3096 x 2095 16-bit chip output
// (14 significant bits) put into host byte order, the 3056 x 2048 region cut out and summed in
// 2 x 2 bins, against one memcpy of the raw frame. Reports "ratio" (road time / memcpy time)
// and the heap allocations per frame ("allocations_per_frame").

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

// The steps of GetSingleFrame that follow the read, on the frame the read left in `rawarray`.
class Cool178_Road : public VID5EVI178COOLBASE {
 public:
  uint32_t afterRead(uint8_t* frame) {
    swapChipBytes(rawarray.get());
    return deliverFrame(chipFrameStep(), frame);
  }
};

void BM_Cool178DdrFrame_Bin2_3096x2095_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  Cool178_Road cam;
  cam.is_superspeed = 1;
  cam.streammode = 0;
  cam.SetChipBitsMode(nullptr, 16);
  cam.camxbin = cam.camybin = 2;
  if (cam.SetChipResolution(nullptr, 0, 0, 1528, 1024) != 0 || cam.InitImageBuffers(0) != 0 ||
      cam.chipoutputsizex != 3096 || cam.chipoutputsizey != 2095) {
    state.SkipWithError("no chip frame");
    return;
  }
  constexpr uint32_t kRaw = 3096 * 2095 * 2, kOut = 1528 * 1024 * 2;
  const std::vector<uint8_t> sent = noise(kRaw, 11);
  std::vector<uint8_t> out(kOut), copy(kRaw);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    std::memcpy(cam.rawarray.get(), sent.data(), kRaw);  // what the DDR read delivered
    uint32_t result = 0;
    const long before = allocation_count.load();
    const double t = seconds([&] { result = cam.afterRead(out.data()); });
    allocations += allocation_count.load() - before;
    if (result != 0) state.SkipWithError("no frame delivered");
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), sent.data(), kRaw); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRaw);
  hvxccd_internalReset();
}
BENCHMARK(BM_Cool178DdrFrame_Bin2_3096x2095_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
