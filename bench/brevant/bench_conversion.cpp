// The Brevant frame conversion against OpenCV in the same run, on a 4096 x 3000 8-bit RGGB
// chart of gradients and edges converted to 24 bits with matrix id 0, OpenCV on one thread:
// nearest neighbour as one job against cvtColor's bilinear demosaic, edge-sensing against its
// edge-aware one, the 24-bit colour-matrix pass against cv::transform with a 3 x 3 matrix,
// and nearest neighbour on eight pool threads against one job; and the whole-frame
// conversions on the calling thread: the same chart as 16-bit little-endian samples to 48
// bits by nearest neighbour against cvtColor's bilinear demosaic of the 16-bit image, and
// the adaptive gradient demosaic to 24 bits against cvtColor's VNG. Each reports
// ratio = unit time / reference time, and the conversions their allocations per frame.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <thread>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Pool.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

constexpr uint32_t width = 4096, height = 3000;

// An RGGB mosaic of a scene with smooth ramps in each colour and hard-edged bars and
// squares over them.
std::vector<uint8_t> test_chart() {
  std::vector<uint8_t> mosaic(size_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t rgb[3] = {x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)};
      if ((x / 97) % 5 == 0) rgb[0] = 255 - rgb[0];                      // vertical bars
      if ((y / 61) % 4 == 1) rgb[1] = rgb[1] / 3;                        // horizontal bars
      if (((x / 256) + (y / 256)) % 2) rgb[2] = 255 - rgb[2] / 2;       // squares
      const bool even_row = y % 2 == 0, even_column = x % 2 == 0;
      const uint32_t v = even_row && even_column ? rgb[0] : !even_row && !even_column ? rgb[2] : rgb[1];
      mosaic[size_t(y) * width + x] = uint8_t(v);
    }
  return mosaic;
}

const std::vector<uint8_t>& chart() {
  static const std::vector<uint8_t> mosaic = test_chart();
  return mosaic;
}

BrcamImageFormat chart_format() {
  BrcamImageFormat format;
  format.width = width;
  format.height = height;
  format.pixel_format = 0;
  format.image_size = width * height;
  return format;
}

// The chart as 16-bit samples, least significant byte first: each level times 257.
const std::vector<uint16_t>& chart16() {
  static const std::vector<uint16_t> mosaic = [] {
    std::vector<uint16_t> wide(chart().size());
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = uint16_t(chart()[i] * 257);
    return wide;
  }();
  return mosaic;
}

// Conversions of the chart to 24 bits by `method` with matrix id 0, run on `pool` (or of its
// 16-bit form to 48 bits).
class Chart_Conversion {
 public:
  Chart_Conversion(BrcamWorkerPool& pool, int32_t method, bool wide = false)
      : pool(pool), wide(wide) {
    if (wide) {
      format.pixel_format = 1;
      format.flags = 2;  // little-endian samples
      format.image_size = width * height * 2;
    }
    const BrcamWorkerPoolOverride use(pool);
    BrcamColourPipelineInit(&pipeline);
    parameters.size = 12;
    parameters.demosaic_method = method;
    parameters.matrix_id = 0;
  }
  ~Chart_Conversion() { BrcamColourPipelineFree(&pipeline); }
  int run(uint8_t* rgb) {
    const BrcamWorkerPoolOverride use(pool);
    if (wide) return BrcamPipeConvertFrame(&pipeline, rgb, chart16().data(), 48, &format, &parameters);
    return BrcamPipeConvertFrame(&pipeline, rgb, chart().data(), 24, &format, &parameters);
  }

 private:
  BrcamWorkerPool& pool;
  bool wide;
  BrcamColourPipeline pipeline;
  BrcamImageFormat format = chart_format();
  BrcamConversionParameters parameters;
};

// Our conversion against an OpenCV demosaic of the same chart.
void conversion_vs_opencv(benchmark::State& state, int32_t method, int code) {
  cv::setNumThreads(1);
  BrcamWorkerPool pool([] { return 1L; });
  Chart_Conversion conversion(pool, method);
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  const cv::Mat raw(int(height), int(width), CV_8UC1, const_cast<uint8_t*>(chart().data()));
  cv::Mat reference(int(height), int(width), CV_8UC3);
  bench_support::Pair_Timer timer;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    timer.unit([&] {
      if (conversion.run(rgb.data()) != 0) state.SkipWithError("conversion refused");
      benchmark::ClobberMemory();
    });
    allocations += allocation_count.load() - before;
    timer.reference([&] {
      cv::cvtColor(raw, reference, code);
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}

// The whole-frame nearest-neighbour conversion of 16-bit samples to 48 bits against OpenCV's
// bilinear demosaic of the 16-bit image.
void BM_Direct_Nearest16To48_vs_cvtColor_BayerRG2RGB_16U(benchmark::State& state) {
  cv::setNumThreads(1);
  BrcamWorkerPool pool([] { return 1L; });
  Chart_Conversion conversion(pool, 1, true);
  std::vector<uint16_t> rgb(size_t(width) * height * 3);
  const cv::Mat raw(int(height), int(width), CV_16UC1, const_cast<uint16_t*>(chart16().data()));
  cv::Mat reference(int(height), int(width), CV_16UC3);
  bench_support::Pair_Timer timer;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    timer.unit([&] {
      if (conversion.run(reinterpret_cast<uint8_t*>(rgb.data())) != 0) state.SkipWithError("conversion refused");
      benchmark::ClobberMemory();
    });
    allocations += allocation_count.load() - before;
    timer.reference([&] {
      cv::cvtColor(raw, reference, cv::COLOR_BayerRG2RGB);
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_Direct_Nearest16To48_vs_cvtColor_BayerRG2RGB_16U)->Unit(benchmark::kMillisecond);

void BM_Adaptive8To24_vs_cvtColor_BayerRG2RGB_VNG(benchmark::State& state) {
  conversion_vs_opencv(state, 3, cv::COLOR_BayerRG2RGB_VNG);
}
BENCHMARK(BM_Adaptive8To24_vs_cvtColor_BayerRG2RGB_VNG)->Unit(benchmark::kMillisecond);

void BM_Nearest_OneJob_vs_cvtColor_BayerRG2RGB(benchmark::State& state) {
  conversion_vs_opencv(state, 1, cv::COLOR_BayerRG2RGB);
}
BENCHMARK(BM_Nearest_OneJob_vs_cvtColor_BayerRG2RGB)->Unit(benchmark::kMillisecond);

void BM_EdgeSensing_OneJob_vs_cvtColor_BayerRG2RGB_EA(benchmark::State& state) {
  conversion_vs_opencv(state, 2, cv::COLOR_BayerRG2RGB_EA);
}
BENCHMARK(BM_EdgeSensing_OneJob_vs_cvtColor_BayerRG2RGB_EA)->Unit(benchmark::kMillisecond);

void BM_MatrixPass24_vs_cvTransform(benchmark::State& state) {
  cv::setNumThreads(1);
  // A camera-like correction matrix in Q12 and the same one in floating point.
  const BrcamQ12Matrix matrix = {{5025, -413, -516, 0, -712, 5193, -385, 0, 208, -3571, 7458, 0}};
  cv::Matx33f reference_matrix;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) reference_matrix(r, c) = float(matrix.coef[4 * r + c]) / 4096.0f;
  std::vector<uint8_t> pixels(size_t(width) * height * 3);
  {
    BrcamWorkerPool pool([] { return 1L; });
    Chart_Conversion conversion(pool, 1);
    conversion.run(pixels.data());
  }
  const std::vector<uint8_t> original = pixels;
  const cv::Mat source(int(height), int(width), CV_8UC3, const_cast<uint8_t*>(original.data()));
  cv::Mat reference(int(height), int(width), CV_8UC3);
  bench_support::Pair_Timer timer;
  for (auto _ : state) {
    state.PauseTiming();
    pixels = original;
    state.ResumeTiming();
    timer.unit([&] {
      BrcamApplyColourMatrix24(&matrix, pixels.data(), size_t(width) * height);
      benchmark::ClobberMemory();
    });
    timer.reference([&] {
      cv::transform(source, reference, reference_matrix);
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
}
BENCHMARK(BM_MatrixPass24_vs_cvTransform)->Unit(benchmark::kMillisecond);

void BM_Nearest_EightThreads_vs_OneJob(benchmark::State& state) {
  if (std::thread::hardware_concurrency() < 8) {
    state.SkipWithError("fewer than 8 processors");
    return;
  }
  BrcamWorkerPool eight([] { return 8L; }), one([] { return 1L; });
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  bench_support::Pair_Timer timer;
  long allocations = 0;
  {
    // The pool's threads start with the first pipeline that holds it.
    Chart_Conversion banded(eight, 1), whole(one, 1);
    for (auto _ : state) {
      const long before = allocation_count.load();
      timer.unit([&] {
        banded.run(rgb.data());
        benchmark::ClobberMemory();
      });
      allocations += allocation_count.load() - before;
      timer.reference([&] {
        whole.run(rgb.data());
        benchmark::ClobberMemory();
      });
    }
  }
  timer.report(state);
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_Nearest_EightThreads_vs_OneJob)->Unit(benchmark::kMillisecond);

}  // namespace
