// Zelcam image work against OpenCV references, each on one thread and timed in the same
// iteration; "ratio" is unit time / reference time, "speed_vs_opencv" its inverse:
// - the 8-bit Zelcam_deBayer of a 1920 x 1080 RGGB frame against cv::cvtColor Bayer to BGR
//   (the mark: a speed of at least 0.5);
// - BayerPrepass16 of a 3040 x 2048 frame of 12-bit samples against a 3 x 3 cv::blur on uint16
//   (the mark: at least 0.25);
// - ProcessFrame8 of 1920 x 1080 colour frames with three worker threads and a histogram each
//   frame, counting the allocations after the first frame (counter "allocations_per_frame",
//   the mark: 0).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Bench_Zelcam_Camera.h"
#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/periluxprocam.h"

namespace {

constexpr uint32_t kRggb = 'R' | 'G' << 8 | 'G' << 16 | 'B' << 24;

template <typename T>
std::vector<T> noise(size_t n, unsigned maxv) {
  std::vector<T> v(n);
  uint32_t seed = 77;
  for (T& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<T>((seed >> 10) % (maxv + 1));
  }
  return v;
}

void BM_deBayer8_1920x1080_vs_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  constexpr int kW = 1920, kH = 1080;
  const std::vector<uint8_t> raw = noise<uint8_t>(size_t{kW} * kH, 255);
  std::vector<uint8_t> out(size_t{kW} * kH * 3);
  const cv::Mat in(kH, kW, CV_8UC1, const_cast<uint8_t*>(raw.data()));
  cv::Mat reference(kH, kW, CV_8UC3);
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] { Zelcam_deBayer(kRggb, kW, kH, raw.data(), out.data(), 8); });
    ratio.reference += seconds([&] { cv::cvtColor(in, reference, cv::COLOR_BayerRG2BGR); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(reference.data);
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speed_vs_opencv"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
}
BENCHMARK(BM_deBayer8_1920x1080_vs_opencv)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BayerPrepass16_3040x2048_vs_blur(benchmark::State& state) {
  cv::setNumThreads(1);
  constexpr uint32_t kW = 3040, kH = 2048;
  const ModelInfo model = bench_model(kW, kH, 0x200000000);
  auto camera = bench_camera(model);
  zel::PLHlperBase& layer = *camera;
  layer.InitPipeLineStep1(0, kW, kH);
  if (!layer.work_buffer) {
    state.SkipWithError("no work buffer");
    return;
  }
  std::vector<uint16_t> frame = noise<uint16_t>(size_t{kW} * kH, 4095);
  const cv::Mat in(kH, kW, CV_16UC1, frame.data());
  cv::Mat blurred(kH, kW, CV_16UC1);
  const cv::Mat source = in.clone();
  Ratio ratio;
  for (auto _ : state) {
    const double unit = seconds([&] { layer.BayerPrepass16(frame.data(), kW, kH, 10); });
    ratio.reference += seconds([&] { cv::blur(source, blurred, cv::Size(3, 3)); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(blurred.data);
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speed_vs_opencv"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
}
BENCHMARK(BM_BayerPrepass16_3040x2048_vs_blur)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProcessFrame8_1920x1080_allocations(benchmark::State& state) {
  constexpr uint32_t kW = 1920, kH = 1080;
  const ModelInfo model = bench_model(kW, kH, 0);
  auto camera = bench_camera(model);
  zel::PLHlperBase& layer = *camera;
  layer.set_processor_count(8);
  layer.InitPipeLineStep2();  // three worker threads
  count_allocations(state, layer, kW, kH, size_t{kW} * kH);
  state.counters["workers"] = layer.pipe8->workerCount;
}
BENCHMARK(BM_ProcessFrame8_1920x1080_allocations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
