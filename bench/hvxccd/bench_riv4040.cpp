// The 4096 x 4118 camera's re-alignment of a full 16-bit frame (eight interleaved channels of
// 512 columns a row put in column order) against one memcpy of the frame. Reports "ratio"
// (re-alignment time / memcpy time, expected within 4) and the heap allocations per frame
// (the one scratch row).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/RIV4040.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 4096, kH = 4118, kFrame = kW * kH * 2;

void BM_Riv4040ReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  RIV4040 cam;
  const std::vector<uint8_t> sent = noise(kFrame, 11);
  std::vector<uint8_t> frame(kFrame);
  hvx_bench::vs_memcpy(
      state, sent.data(), kFrame, frame.data(),
      [&] { std::memcpy(frame.data(), sent.data(), kFrame); },  // the frame as read, not timed
      [&] {
        cam.PixelReAlignment(nullptr, frame.data(), kW, kH, 16, 0);
        return true;
      });
  hvx_bench::bytes_processed(state, kFrame);
}
BENCHMARK(BM_Riv4040ReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
