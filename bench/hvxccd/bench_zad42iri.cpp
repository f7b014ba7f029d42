// The two-gain 4096 x 2048 camera's re-alignment of a full 16-bit frame (groups of sixteen
// pixels spread over sixteen stripes of 256 columns) in both read modes, against one memcpy
// of the frame. Reports "ratio" (re-alignment time / memcpy time, expected within 4) and the
// heap allocations per frame.

#include <benchmark/benchmark.h>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/ZAD42IRI.h"

namespace {

constexpr uint32_t kH = 2048;

void BM_Zad42iriReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  ZAD42IRI cam;
  const auto mode = static_cast<uint32_t>(state.range(0));
  hvx_bench::realignment_vs_memcpy(state, cam, mode == 0 ? 4096 : 2048, kH, 5, mode);
}
BENCHMARK(BM_Zad42iriReAlignment16_vs_memcpy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
