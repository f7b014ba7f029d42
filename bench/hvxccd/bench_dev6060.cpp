// DEV6060's pixel re-alignment of a full 16-bit frame (7936 x 6134): each line rebuilt from
// its groups of 8 interleaved pixels, against one memcpy of the frame. Reports "ratio" (work
// time / memcpy time) and the heap allocations per frame.

#include <benchmark/benchmark.h>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DEV6060.h"

namespace {

constexpr uint32_t kW = 7936, kH = 6134;

// Within 4 times the memcpy.
void BM_Dev6060ReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  DEV6060 cam;
  hvx_bench::realignment_vs_memcpy(state, cam, kW, kH, 17);
}
BENCHMARK(BM_Dev6060ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
