// Per-frame units against their OpenCV references on a 1920 x 1080 frame, on one core. Each
// benchmark times the unit and the reference alternately in the same run and reports
// ratio = unit time / reference time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto/white_balance.hpp>

#include "bench/support/Bench_Ratio.h"
#include "app/Capture_State.h"
#include "engine/Frame_Integration.h"
#include "engine/Software_Control.h"
#include "engine/Uvc_Conversion.h"

namespace {

// Measures three per-frame steps: YUYV to RGB conversion, adding an 8-bit frame to running sums,
// and grey-world colour correction. Each benchmark builds its input from seeded noise before the
// loop and wraps it in a `cv::Mat` header, so unit and reference read the same pixels. The
// `Pair_Timer` takes both timings in every iteration and reports once, after the loop.
constexpr int width = 1920;
constexpr int height = 1080;

// Both bounds are inclusive and `low` must not exceed `high`. The fixed seed gives the same bytes
// on every run. The distribution draws `int` because the standard does not allow `uint8_t` there.
std::vector<uint8_t> noise(size_t bytes, uint8_t low, uint8_t high) {
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> value(low, high);
  std::vector<uint8_t> out(bytes);
  for (auto& b : out) b = uint8_t(value(generator));
  return out;
}

using bench_support::Pair_Timer;

void BM_YuyvToRgb_vs_cvtColor(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto yuyv = noise(size_t(width) * height * 2, 0, 255);
  std::vector<uint8_t> rgb(size_t(width) * height * 3), grey;
  // The header borrows the vector's memory without copying, so `yuyv` must outlive it. The cast is
  // needed because the constructor takes a non-const pointer; `cvtColor` only reads its source.
  const cv::Mat source(height, width, CV_8UC2, const_cast<uint8_t*>(yuyv.data()));
  cv::Mat reference(height, width, CV_8UC3);
  Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), width, height, {}, grey); });
    timer.reference([&] { cv::cvtColor(source, reference, cv::COLOR_YUV2RGB_YUYV); });
    benchmark::DoNotOptimize(rgb.data());
    benchmark::DoNotOptimize(reference.data);
  }
  timer.report(state);
}
BENCHMARK(BM_YuyvToRgb_vs_cvtColor)->Unit(benchmark::kMillisecond);

void BM_IntegrationAddFrame_vs_cvAdd(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto frame = noise(size_t(width) * height * 3, 0, 255);
  Capture_State capture_state;
  Orvix::Frame_Integration integration(&capture_state, nullptr, nullptr, nullptr);
  integration.set_target(INT_MAX);  // never completes, every frame is added
  integration.allocate(width, height, 3);
  // One channel of 5760 columns, since adding treats every colour sample alike.
  const cv::Mat source(height, width * 3, CV_8UC1, const_cast<uint8_t*>(frame.data()));
  // The sums carry over between iterations. `cv::add` saturates, so a sample of 255 reaches 65535
  // after 257 frames and stays there.
  cv::Mat sums(height, width * 3, CV_16UC1, cv::Scalar(0));
  Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] { integration.add_frame(frame.data()); });
    timer.reference([&] { cv::add(source, sums, sums, cv::noArray(), CV_16U); });
    benchmark::DoNotOptimize(sums.data);
  }
  timer.report(state);
}
BENCHMARK(BM_IntegrationAddFrame_vs_cvAdd)->Unit(benchmark::kMillisecond);

void BM_GreyWorldCorrected_vs_balanceWhite(benchmark::State& state) {
  cv::setNumThreads(1);
  // A colour cast with texture, as a real sky frame would have.
  auto original = noise(size_t(width) * height * 3, 20, 200);
  // Halves the first channel from 20..200 to 10..100, which leaves the channel means unequal.
  for (size_t i = 0; i < original.size(); i += 3) original[i] = uint8_t(original[i] / 2);
  std::vector<uint8_t> frame(original.size());
  Orvix::Software_Control control;
  auto balancer = cv::xphoto::createGrayworldWB();
  // Pixels more saturated than this are left out of the averages. Here the most is (200 - 10) /
  // 200 = 0.95, so every pixel counts.
  balancer->setSaturationThreshold(0.99f);
  const cv::Mat source(height, width, CV_8UC3, original.data());
  cv::Mat balanced(height, width, CV_8UC3);
  Pair_Timer timer;
  for (auto _ : state) {
    // `apply8` gets only this one buffer, so the cast is restored before each call, outside the
    // timed part.
    std::memcpy(frame.data(), original.data(), frame.size());
    timer.unit([&] { control.apply8(frame.data(), width, height, 8, 3, true); });
    timer.reference([&] { balancer->balanceWhite(source, balanced); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(balanced.data);
  }
  timer.report(state);
}
BENCHMARK(BM_GreyWorldCorrected_vs_balanceWhite)->Unit(benchmark::kMillisecond);

}  // namespace
