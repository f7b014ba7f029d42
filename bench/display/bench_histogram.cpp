// The histogram's count and fold of a 1920 x 1080 16-bit mono frame against OpenCV's
// calcHist with 65,536 bins, on one core, alternately in the same run:
// ratio = unit time / reference time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "Bench_Timing.h"
#include "display/Histogram_Counts.h"

namespace {

using namespace display_bench;

constexpr int width = 1920;
constexpr int height = 1080;
constexpr size_t pixels = size_t(width) * height;

// A night-sky frame: a dark background with noise (many neighbours share a value), a few
// hundred bright stars.
std::vector<uint16_t> sky_frame() {
  std::mt19937 generator(11);
  std::normal_distribution<double> background(2000.0, 60.0);
  std::vector<uint16_t> out(pixels);
  for (auto& v : out) v = uint16_t(std::clamp(background(generator), 0.0, 65535.0));
  std::uniform_int_distribution<int> where(0, int(pixels) - 1);
  for (int star = 0; star < 400; ++star) {
    const int at = where(generator);
    for (int k = 0; k < 9 && at + k < int(pixels); ++k)
      out[size_t(at + k)] = uint16_t(60000 - 500 * k);
  }
  return out;
}

void count_and_fold_vs_calcHist(benchmark::State& state, const std::vector<uint16_t>& frame) {
  one_core();
  Orvix::Histogram_Counts counts;
  counts.allocate(true, Orvix::channel_single);
  const cv::Mat source(height, width, CV_16UC1, const_cast<uint16_t*>(frame.data()));
  cv::Mat hist;
  const int channels[] = {0};
  const int bins[] = {65536};
  const float range[] = {0.0f, 65536.0f};
  const float* ranges[] = {range};
  Pair_Timer timer;
  bool unit_first = true;
  for (auto _ : state) {
    auto unit = [&] {
      timer.unit([&] {
        counts.count16(frame.data(), pixels, 1);
        counts.fold(Orvix::histogram_fold(true, true, 16));
      });
    };
    auto reference = [&] {
      timer.reference(
          [&] { cv::calcHist(&source, 1, channels, cv::noArray(), hist, 1, bins, ranges); });
    };
    if (unit_first) {
      unit();
      reference();
    } else {
      reference();
      unit();
    }
    unit_first = !unit_first;
    benchmark::DoNotOptimize(counts.plot().data());
    benchmark::DoNotOptimize(hist.data);
  }
  // Both counted the same frame.
  if (hist.at<float>(2000) != float(counts.counts()[2000])) state.SkipWithError("counts differ");
  timer.report(state);
}

void BM_HistogramCountFold16_Sky_vs_calcHist(benchmark::State& state) {
  static const auto frame = sky_frame();
  count_and_fold_vs_calcHist(state, frame);
}
BENCHMARK(BM_HistogramCountFold16_Sky_vs_calcHist)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_HistogramCountFold16_Noise_vs_calcHist(benchmark::State& state) {
  static const auto frame = noise<uint16_t>(pixels, 0, 65535);
  count_and_fold_vs_calcHist(state, frame);
}
BENCHMARK(BM_HistogramCountFold16_Noise_vs_calcHist)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
