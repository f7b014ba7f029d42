// DEV6060's pixel re-alignment of a full 16-bit frame (7936 x 6134): each line rebuilt from
// its groups of 8 interleaved pixels, against one memcpy of the frame. Reports "ratio" (work
// time / memcpy time) and the heap allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DEV6060.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 7936, kH = 6134, kFrame = kW * kH * 2;

// Within 4 times the memcpy.
void BM_Dev6060ReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  DEV6060 cam;
  const std::vector<uint8_t> sent = noise(kFrame, 17);
  std::vector<uint8_t> frame(kFrame);
  hvx_bench::vs_memcpy(
      state, sent.data(), kFrame, frame.data(),
      [&] { std::memcpy(frame.data(), sent.data(), kFrame); },  // the DDR read's place, not timed
      [&] {
        cam.PixelReAlignment(nullptr, frame.data(), kW, kH, 16, 0);
        return true;
      });
  hvx_bench::bytes_processed(state, kFrame);
}
BENCHMARK(BM_Dev6060ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
