// The 47M tile demosaic of a full 8432 x 5648 8-bit frame against the library's bilinear
// Bayer conversion of the same frame (one thread each); and the 4096 x 4118 three-mode
// camera's re-alignment of a full 16-bit frame against one memcpy of it. Report "ratio"
// (unit time / reference time; expected within 3.5 for the demosaic, 4 for the re-alignment).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/REZ294IVO.h"
#include "sdk/hvxccd/src/RIV4040EZE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

void BM_Rez294ivoDebayer47M_vs_cvtColor(benchmark::State& state) {
  hvx_bench::quiet();
  cv::setNumThreads(1);
  constexpr uint32_t w = 8432, h = 5648;
  const std::vector<uint8_t> mosaic = noise(size_t{w} * h, 3);
  std::vector<uint8_t> out(size_t{w} * h * 3);
  const cv::Mat source(static_cast<int>(h), static_cast<int>(w), CV_8UC1, const_cast<uint8_t*>(mosaic.data()));
  cv::Mat reference(static_cast<int>(h), static_cast<int>(w), CV_8UC3);
  bench_support::Ratio ratio;
  for (auto _ : state) {
    const double t = seconds([&] { REZ294IVO::Debayer47M(mosaic.data(), w, h, 8, out.data(), 4); });
    ratio.unit += t;
    ratio.reference += seconds([&] { cv::cvtColor(source, reference, cv::COLOR_BayerRG2RGB); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(reference.data);
    state.SetIterationTime(t);
  }
  ratio.report(state);
}
BENCHMARK(BM_Rez294ivoDebayer47M_vs_cvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Riv4040ezeReAlignment16_vs_memcpy(benchmark::State& state) {
  hvx_bench::quiet();
  RIV4040EZE cam;
  hvx_bench::realignment_vs_memcpy(state, cam, 4096, 4118, 7);
}
BENCHMARK(BM_Riv4040ezeReAlignment16_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
