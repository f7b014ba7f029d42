// The two-gain 4096 x 2048 camera's re-alignment of a full 16-bit frame (groups of sixteen
// pixels spread over sixteen stripes of 256 columns) in both read modes, against one memcpy
// of the frame. Reports "ratio" (re-alignment time / memcpy time, expected within 4).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/ZAD42IRI.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kH = 2048;

void BM_Zad42iriReAlignment16_vs_memcpy(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  ZAD42IRI cam;
  const auto mode = static_cast<uint32_t>(state.range(0));
  const uint32_t width = mode == 0 ? 4096 : 2048;
  const size_t bytes = size_t{width} * kH * 2;
  const std::vector<uint8_t> sent = noise(bytes, 5);
  std::vector<uint8_t> frame(bytes), copy(bytes);
  bench_support::Ratio ratio;
  for (auto _ : state) {
    std::memcpy(frame.data(), sent.data(), bytes);  // the frame as read, not timed
    const double t = seconds([&] { cam.PixelReAlignment(nullptr, frame.data(), width, kH, 16, mode); });
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), sent.data(), bytes); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Zad42iriReAlignment16_vs_memcpy)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
