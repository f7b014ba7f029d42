// The pipeline's demosaic step on a 1920 x 1080 8-bit RGGB frame against OpenCV's Bayer
// conversions, each on one thread and timed in the same iteration; "ratio" is unit time /
// reference time, "speed_vs_opencv" its inverse:
// - method 0 (bilinear) against cv::cvtColor with COLOR_BayerRG2BGR (the mark: a speed of at
//   least 0.5);
// - method 1 (variable number of gradients) against COLOR_BayerRG2BGR_VNG (the mark: at least
//   0.5);
// - methods 2 and 3, timed against the same VNG reference for scale (no mark).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

void demosaic_vs_opencv(benchmark::State& state, int method, int cv_code) {
  cv::setNumThreads(1);
  zel::ImagePipeline8 p;
  p.bytesPerPixel = 3;
  const std::vector<uint8_t> raw = bench_support::noise(size_t{kW} * kH, 99);
  std::vector<uint8_t> out(p.work_stride(kW) * kH);
  const cv::Mat in(kH, kW, CV_8UC1, const_cast<uint8_t*>(raw.data()));
  cv::Mat reference(kH, kW, CV_8UC3);
  // The first frame of method 3 makes its work images.
  p.ProcessImage(1, p.bayerColourTable, method, kW, kH, raw.data(), out.data());
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds(
        [&] { p.ProcessImage(1, p.bayerColourTable, method, kW, kH, raw.data(), out.data()); });
    ratio.reference += seconds([&] { cv::cvtColor(in, reference, cv_code); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(reference.data);
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speed_vs_opencv"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
}

void BM_Demosaic_bilinear_1920x1080_vs_opencv(benchmark::State& state) {
  demosaic_vs_opencv(state, 0, cv::COLOR_BayerRG2BGR);
}
BENCHMARK(BM_Demosaic_bilinear_1920x1080_vs_opencv)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Demosaic_gradients_1920x1080_vs_opencv_vng(benchmark::State& state) {
  demosaic_vs_opencv(state, 1, cv::COLOR_BayerRG2BGR_VNG);
}
BENCHMARK(BM_Demosaic_gradients_1920x1080_vs_opencv_vng)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Demosaic_directional_1920x1080_vs_opencv_vng(benchmark::State& state) {
  demosaic_vs_opencv(state, 2, cv::COLOR_BayerRG2BGR_VNG);
}
BENCHMARK(BM_Demosaic_directional_1920x1080_vs_opencv_vng)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Demosaic_homogeneity_1920x1080_vs_opencv_vng(benchmark::State& state) {
  demosaic_vs_opencv(state, 3, cv::COLOR_BayerRG2BGR_VNG);
}
BENCHMARK(BM_Demosaic_homogeneity_1920x1080_vs_opencv_vng)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
