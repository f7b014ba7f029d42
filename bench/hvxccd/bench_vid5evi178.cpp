// The cooled 178 camera's single frame after its DDR read: the 3096 x 2095 16-bit chip output
// (14 significant bits) put into host byte order, the 3056 x 2048 region cut out and summed in
// 2 x 2 bins, against one memcpy of the raw frame. Reports "ratio" (road time / memcpy time)
// and the heap allocations per frame ("allocations_per_frame").

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/VID5EVI178COOLBASE.h"

namespace {

using bench_support::noise;

// The steps of GetSingleFrame that follow the read, on the frame the read left in `rawarray`.
using Cool178_Road = hvx_bench::Chip_Rework<VID5EVI178COOLBASE>;

void BM_Cool178DdrFrame_Bin2_3096x2095_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  hvx_bench::quiet();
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
  std::vector<uint8_t> out(kOut);
  hvx_bench::after_read_vs_memcpy(state, cam.rawarray.get(), sent, out,
                                  [&](uint8_t* frame) { return cam.rework(frame); });
  hvxccd_internalReset();
}
BENCHMARK(BM_Cool178DdrFrame_Bin2_3096x2095_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
