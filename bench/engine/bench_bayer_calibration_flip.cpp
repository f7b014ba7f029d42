// Each benchmark times the unit and its reference on the same frame in the same iteration and
// reports unit time / reference time as the counter "ratio". Frames are 1920 x 1080.

#include <benchmark/benchmark.h>
#include <dc1394/conversions.h>

#include <chrono>
#include <cstring>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "engine/Bayer_Engine.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Steps.h"

namespace {

constexpr uint16_t W = 1920, H = 1080;
using Clock = std::chrono::steady_clock;

// The seed is fixed, so every run sees the same samples, and two calls reduce the same generator
// sequence to their own limits. The limit itself is included: 255 gives 0 to 255. It must be below
// 4294967295, because adding one to that would wrap to a zero divisor.
template <typename T>
std::vector<T> noise(size_t n, uint32_t max_value) {
  std::mt19937 rng(7);
  std::vector<T> v(n);
  for (T& s : v) s = static_cast<T>(rng() % (max_value + 1));
  return v;
}

// Accumulates seconds for both sides of a comparison. The static time() only returns a duration
// and adds nothing, because callers need the unit's value twice: for the sum and for
// SetIterationTime.
struct Ratio_Timer {
  double unit = 0, reference = 0;
  template <typename F>
  static double time(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  void report(benchmark::State& state) const {
    state.counters["ratio"] = reference > 0 ? unit / reference : 0;
    state.counters["reference_ms"] =
        benchmark::Counter(reference * 1e3 / static_cast<double>(state.iterations()));
  }
};

void BM_debayer_bilinear8_vs_libdc1394(benchmark::State& state) {
  const auto raw = noise<uint8_t>(size_t{W} * H, 255);
  std::vector<uint8_t> ours(size_t{W} * H * 3), reference(size_t{W} * H * 3);
  Orvix::Bayer_Engine engine;
  Ratio_Timer timer;
  for (auto _ : state) {
    const double unit = Ratio_Timer::time([&] {
      engine.debayer8(raw.data(), ours.data(), 0, 2, Orvix::Bayer_Engine::bilinear, W, H, 0, 8);
    });
    timer.reference += Ratio_Timer::time([&] {
      dc1394_bayer_decoding_8bit(raw.data(), reference.data(), W, H, DC1394_COLOR_FILTER_RGGB,
                                 DC1394_BAYER_METHOD_BILINEAR);
    });
    timer.unit += unit;
    // UseManualTime takes the iteration's length from this call, so it must run in every pass. The
    // reported time is then the unit's alone, without the reference.
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(reference.data());
  }
  timer.report(state);
}
BENCHMARK(BM_debayer_bilinear8_vs_libdc1394)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_rgb_flip_vs_memcpy(benchmark::State& state) {
  // The mode comes from the Arg registrations below, which run this function once each for 1, 2
  // and 3.
  const int mode = static_cast<int>(state.range(0));
  auto frame = noise<uint8_t>(size_t{W} * H * 3, 255);
  std::vector<uint8_t> copy(frame.size());
  Ratio_Timer timer;
  for (auto _ : state) {
    // The frame is not restored between iterations: each pass starts from the bytes the previous
    // one left, and the reference copies the frame after the unit has run on it.
    const double unit =
        Ratio_Timer::time([&] { Orvix::prepare_flip8(frame.data(), W, H, 3, mode); });
    timer.reference +=
        Ratio_Timer::time([&] { std::memcpy(copy.data(), frame.data(), frame.size()); });
    timer.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
  }
  timer.report(state);
}
BENCHMARK(BM_rgb_flip_vs_memcpy)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_dark_flat16_vs_opencv(benchmark::State& state) {
  const size_t n = size_t{W} * H;
  const auto source = noise<uint16_t>(n, 65535);
  const auto dark16 = noise<uint16_t>(n, 2000);
  std::vector<double> flat(n);
  std::mt19937 rng(3);
  // Gains run from 0.8 to 1.1999; a remainder of 2000 gives exactly the middle step, 1.0. Samples
  // are thus both darkened and brightened.
  for (double& f : flat) f = 0.8 + (rng() % 4000) / 10000.0;

  Orvix::Calibration_Engine engine(W, H, 1, 16);
  engine.set_dark_frame(std::vector<uint32_t>(dark16.begin(), dark16.end()));
  engine.set_flat_frame(flat);

  // These headers wrap the vectors without copying them, so the vectors must outlive them. The
  // const_cast is needed because the constructor takes a non-const pointer; OpenCV only reads from
  // both here.
  const cv::Mat cv_source(H, W, CV_16UC1, const_cast<uint16_t*>(source.data()));
  const cv::Mat cv_dark(H, W, CV_16UC1, const_cast<uint16_t*>(dark16.data()));
  cv::Mat cv_flat;
  // The conversion gives cv_flat its own float storage before timing starts, so the reference does
  // not pay for it.
  cv::Mat(H, W, CV_64FC1, flat.data()).convertTo(cv_flat, CV_32F);
  cv::Mat cv_difference(H, W, CV_16UC1), cv_result(H, W, CV_16UC1);
  std::vector<uint16_t> frame(n);

  Ratio_Timer timer;
  for (auto _ : state) {
    // The correction overwrites the frame, so each pass begins with a fresh copy of the source,
    // made outside the timed span.
    std::memcpy(frame.data(), source.data(), n * sizeof(uint16_t));
    const double unit = Ratio_Timer::time([&] { engine.apply_dark_flat16(frame.data(), true); });
    timer.reference += Ratio_Timer::time([&] {
      // OpenCV saturates both steps: a sample of 1000 under a dark value of 1500 becomes 0, and a
      // difference of 60000 times 1.1 becomes 65535. The explicit CV_16U is required because the
      // two factors differ in type.
      cv::subtract(cv_source, cv_dark, cv_difference);
      cv::multiply(cv_difference, cv_flat, cv_result, 1.0, CV_16U);
    });
    timer.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(cv_result.data);
  }
  timer.report(state);
}
BENCHMARK(BM_dark_flat16_vs_opencv)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
