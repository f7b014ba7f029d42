// The copy of a pulled 4640 x 3506 RGB24 image into the caller's buffer against OpenCV's
// conversion of the same image, both on one thread and timed in the same iteration; "ratio" is
// unit time / reference time, "speed_vs_opencv" its inverse (the mark: at least 0.5):
// - to RGB32 (a fourth byte 0) against cv::cvtColor BGR to BGRA;
// - to 8-bit grey against cv::cvtColor BGR to grey.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/BaseImpl.h"

namespace {

constexpr uint32_t kW = 4640, kH = 3506;

void copy_out_vs_cvtcolor(benchmark::State& state, uint32_t out_bits, int code, int channels) {
  cv::setNumThreads(1);
  const size_t src_row = (size_t{kW} * 24 + 31) / 32 * 4;
  const size_t dst_row = out_bits == 32 ? size_t{kW} * 4 : (size_t{kW} * out_bits + 31) / 32 * 4;
  const std::vector<uint8_t> src = bench_support::noise(src_row * kH, 91);
  std::vector<uint8_t> dst(dst_row * kH);
  const cv::Mat in(kH, kW, CV_8UC3, const_cast<uint8_t*>(src.data()), src_row);
  cv::Mat reference(kH, kW, CV_8UC(channels));
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] {
      zel::CopyOutPixels(src.data(), src_row, 24, dst.data(), dst_row, out_bits, kW, kH, false);
    });
    ratio.reference += seconds([&] { cv::cvtColor(in, reference, code); });
    benchmark::DoNotOptimize(dst.data());
    benchmark::DoNotOptimize(reference.data);
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speed_vs_opencv"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
}

void BM_CopyOutFrame_4640x3506_RGB24_to_RGB32_vs_cvtColor(benchmark::State& state) {
  copy_out_vs_cvtcolor(state, 32, cv::COLOR_BGR2BGRA, 4);
}
BENCHMARK(BM_CopyOutFrame_4640x3506_RGB24_to_RGB32_vs_cvtColor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CopyOutFrame_4640x3506_RGB24_to_grey_vs_cvtColor(benchmark::State& state) {
  copy_out_vs_cvtcolor(state, 8, cv::COLOR_BGR2GRAY, 1);
}
BENCHMARK(BM_CopyOutFrame_4640x3506_RGB24_to_grey_vs_cvtColor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
