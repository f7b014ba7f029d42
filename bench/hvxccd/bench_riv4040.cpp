// The 4096 x 4118 camera's re-alignment of a full 16-bit frame (eight interleaved channels of
// 512 columns a row put in column order) against one memcpy of the frame. Reports "ratio"
// (re-alignment time / memcpy time, expected within 4) and the heap allocations per frame
// (the one scratch row).

#include <benchmark/benchmark.h>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/RIV4040.h"

namespace {

constexpr uint32_t kW = 4096, kH = 4118;

void BM_Riv4040ReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  RIV4040 cam;
  hvx_bench::realignment_vs_memcpy(state, cam, kW, kH, 11);
}
BENCHMARK(BM_Riv4040ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
