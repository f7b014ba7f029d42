// The old CCD models' own conversions of a full raw transfer, in place in the raw buffer,
// against one memcpy of the frame, timed in the same iteration; each reports unit time /
// reference time as "ratio" and the heap allocations per frame as "allocations_per_frame":
// - DAV8L ConvertDataBIN11: the weave of the two fields of a 3328 x 2030 frame;
// - ZAZ12 ConvertDataBIN11: the row-pair split and four-quarter weave of its full 3328 x 4680
//   line transfer into the 3328 x 4640 frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DAV8L.h"
#include "sdk/hvxccd/src/Four_Quadrant_Ccd.h"

namespace {

using bench_support::noise;

// Times `convert` of a transfer of `transfer_bytes` into a frame of `frame_bytes`.
template <class Convert>
void run(benchmark::State& state, HVXBASE& cam, size_t transfer_bytes, size_t frame_bytes, Convert convert) {
  hvx_bench::quiet();
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<uint8_t> transfer = noise(transfer_bytes, 13);
  hvx_bench::vs_memcpy(
      state, transfer.data(), frame_bytes, cam.rawarray.get(),
      [&] { std::memcpy(cam.rawarray.get(), transfer.data(), transfer.size()); },
      [&] {
        convert(cam.rawarray.get());
        return true;
      });
  hvx_bench::bytes_processed(state, frame_bytes);
}

void BM_DAV8L_ConvertDataBIN11_vs_memcpy(benchmark::State& state) {
  DAV8L cam;
  constexpr uint32_t w = 3328, h = 2030;
  constexpr uint16_t lead = 1200;
  run(state, cam, (size_t{w} * h + lead) * 2, size_t{w} * h * 2,
      [&](uint8_t* raw) { cam.ConvertDataBIN11(raw, w, h, lead); });
}
BENCHMARK(BM_DAV8L_ConvertDataBIN11_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZAZ12_ConvertDataBIN11_vs_memcpy(benchmark::State& state) {
  ZAZ12 cam;
  constexpr uint32_t w = 3328, h = 4640, lines = 4680;
  constexpr uint16_t lead = 1190;
  run(state, cam, (size_t{w} * lines + lead) * 2, size_t{w} * h * 2,
      [&](uint8_t* raw) { cam.ConvertDataBIN11(raw, w, h, lead); });
}
BENCHMARK(BM_ZAZ12_ConvertDataBIN11_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
