// The 7400 x 4956 camera's single frame after its DDR read: the 16-bit chip output (14
// significant bits) put into host byte order, the 7380 x 4908 region cut out, summed in 2 x 2
// bins and reduced to 8 bits, against one memcpy of the raw frame. Reports "ratio" (road time /
// memcpy time) and the heap allocations per frame ("allocations_per_frame").

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DOD367E.h"

namespace {

using bench_support::noise;

// The steps of GetSingleFrame that follow the read, on the frame the read left in `rawarray`.
class Road367 : public DOD367E {
 public:
  uint32_t afterRead(uint8_t* frame) {
    swapChipBytes(rawarray.get());
    return deliverWords(frame);
  }
};

void BM_367DdrFrame_Bin2_8bit_7400x4956_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  hvx_bench::quiet();
  Road367 cam;
  cam.is_superspeed = 1;
  cam.streammode = 0;
  cam.SetChipBitsMode(nullptr, 8);
  if (cam.SetChipBinMode(nullptr, 2, 2) != 0 || cam.SetChipResolution(nullptr, 0, 0, 3690, 2454) != 0 ||
      cam.InitImageBuffers(0) != 0 || cam.chipoutputsizex != 7400 || cam.chipoutputsizey != 4956) {
    state.SkipWithError("no chip frame");
    return;
  }
  constexpr uint32_t kRaw = 7400 * 4956 * 2, kOut = 3690 * 2454;
  const std::vector<uint8_t> sent = noise(kRaw, 13);
  std::vector<uint8_t> out(kOut);
  // The first frame sizes the object's scratch space; the frames after it allocate nothing.
  std::memcpy(cam.rawarray.get(), sent.data(), kRaw);
  if (cam.afterRead(out.data()) != 0) {
    state.SkipWithError("no frame delivered");
    return;
  }
  hvx_bench::after_read_vs_memcpy(state, cam.rawarray.get(), sent, out,
                                  [&](uint8_t* frame) { return cam.afterRead(frame); });
  hvxccd_internalReset();
}
BENCHMARK(BM_367DdrFrame_Bin2_8bit_7400x4956_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
