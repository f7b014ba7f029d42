// The output stage and the software binning against their references, each on one thread
// and timed in the same iteration; "ratio" is unit time / reference time, "speed_vs_..." its
// inverse:
// - BinSamplesInPlace of a 4640 x 3506 frame of 12-bit samples by 2 (summed or averaged, a
//   colour mosaic or monochrome) against a memcpy of the frame (the mark: a speed of at least
//   0.5), counting its allocations;
// - NarrowSamplesTo8 of a 1920 x 1080 RGB48 image against a memcpy of its source (the mark:
//   at least 0.67);
// - the negative and the 180-degree rotation of a 1920 x 1080 RGB24 output (TransformOutput)
//   against cv::bitwise_not plus cv::rotate (the mark: at least 0.5);
//   each also counting what the unit allocates ("allocations_per_frame");
// - ProcessFrame8 of 1920 x 1080 colour frames turned by 90 degrees, mirrored and negated,
//   counting the allocations after the first frame (counter "allocations_per_frame", the
//   mark: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "Bench_Zelcam_Camera.h"
#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Software_Binning.h"

namespace {

template <typename T>
std::vector<T> samples(size_t n, unsigned bits, uint32_t seed) {
  std::vector<T> v(n);
  for (T& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<T>((seed >> 10) & ((1u << bits) - 1));
  }
  return v;
}

// Times `unit` against `reference` in every iteration, after an untimed `prepare`; reports
// the ratio, its inverse as `speed` and the allocations the unit made.
template <typename Prepare, typename Unit, typename Reference>
void unit_against(benchmark::State& state, const char* speed, Prepare&& prepare, Unit&& unit,
                  Reference&& reference) {
  Ratio ratio;
  long allocated = 0;
  for (auto _ : state) {
    prepare();
    const long before = allocations_so_far();
    const double t = seconds(unit);
    allocated += allocations_so_far() - before;
    ratio.reference += seconds(reference);
    benchmark::ClobberMemory();
    ratio.unit += t;
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters[speed] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

// Arguments: average (1) or sum (0), colour mosaic (1) or monochrome (0).
void BM_BinSamplesInPlace_4640x3506x16_by2_vs_memcpy(benchmark::State& state) {
  constexpr uint32_t kW = 4640, kH = 3506;
  const auto average = static_cast<uint8_t>(state.range(0));
  const auto colour = static_cast<uint8_t>(state.range(1));
  const std::vector<uint16_t> source = samples<uint16_t>(size_t{kW} * kH, 12, 5);
  std::vector<uint16_t> frame(source.size()), copy(source.size());
  unit_against(
      state, "speed_vs_memcpy",
      [&] { std::memcpy(frame.data(), source.data(), source.size() * 2); },  // a fresh frame
      [&] {
        zel::BinSamplesInPlace(frame.data(), kW, kH, 2, average, 12, colour);
        benchmark::DoNotOptimize(frame.data());
      },
      [&] {
        std::memcpy(copy.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(copy.data());
      });
}
BENCHMARK(BM_BinSamplesInPlace_4640x3506x16_by2_vs_memcpy)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"average", "colour"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_NarrowSamplesTo8_1920x1080_RGB48_vs_memcpy(benchmark::State& state) {
  constexpr int kW = 1920, kH = 1080;
  const std::vector<uint16_t> source = samples<uint16_t>(size_t{kW} * 3 * kH, 12, 7);
  std::vector<uint8_t> narrowed(size_t{kW} * 3 * kH);
  std::vector<uint16_t> copy(source.size());
  unit_against(
      state, "speed_vs_memcpy", [] {},
      [&] {
        zel::NarrowSamplesTo8(source.data(), narrowed.data(), kW, kH, 3, 12);
        benchmark::DoNotOptimize(narrowed.data());
      },
      [&] {
        std::memcpy(copy.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(copy.data());
      });
}
BENCHMARK(BM_NarrowSamplesTo8_1920x1080_RGB48_vs_memcpy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Negative_Rotate180_1920x1080_RGB24_vs_opencv(benchmark::State& state) {
  cv::setNumThreads(1);
  constexpr int kW = 1920, kH = 1080;
  const std::vector<uint8_t> source = samples<uint8_t>(size_t{kW} * 3 * kH, 8, 9);
  std::vector<uint8_t> image = source;
  zel::ImagePipeline8 pipe;
  pipe.bytesPerPixel = 3;
  pipe.settings.optionFlags = zel::kOptionNegative | zel::kOptionRotate180;
  const cv::Mat in(kH, kW, CV_8UC3, const_cast<uint8_t*>(source.data()));
  cv::Mat inverted(kH, kW, CV_8UC3), turned(kH, kW, CV_8UC3);
  unit_against(
      state, "speed_vs_opencv", [] {},
      [&] {
        pipe.TransformOutput(image.data(), nullptr, kW, kH);
        benchmark::DoNotOptimize(image.data());
      },
      [&] {
        cv::bitwise_not(in, inverted);
        cv::rotate(inverted, turned, cv::ROTATE_180);
        benchmark::DoNotOptimize(turned.data);
      });
  state.counters["avx2"] = pipe.avx2Kernels ? 1 : 0;
}
BENCHMARK(BM_Negative_Rotate180_1920x1080_RGB24_vs_opencv)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ProcessFrame8_1920x1080_turned_allocations(benchmark::State& state) {
  constexpr uint32_t kW = 1920, kH = 1080;
  const ModelInfo model = bench_model(kW, kH);
  auto camera = bench_camera(model);
  zel::PLHlperBase& layer = *camera;
  layer.set_processor_count(8);
  layer.InitPipeLineStep2();
  zel::ImagePipeline8& pipe = *layer.pipe8;
  pipe.settings.flipBits = 1;
  pipe.settings.optionFlags |= zel::kOptionNegative | zel::kOptionRotate90;
  const std::vector<uint8_t> source = samples<uint8_t>(size_t{kW} * kH + 4096, 8, 11);
  std::vector<uint8_t> raw = source;
  std::vector<uint8_t> out(size_t{kW} * 3 * kH);
  // The first frame may set things up: the rotation's scratch image is made there.
  layer.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  const uint8_t* scratch = pipe.geometryBuffer.get();
  long allocated = 0, scratch_changes = 0;
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), raw.begin());
    const long before = allocations_so_far();
    const double unit =
        seconds([&] { layer.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false); });
    allocated += allocations_so_far() - before;
    // The scratch image comes from the aligned allocator, which the counter does not see.
    if (pipe.geometryBuffer.get() != scratch) ++scratch_changes;
    scratch = pipe.geometryBuffer.get();
    benchmark::DoNotOptimize(out.data());
    state.SetIterationTime(unit);
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(allocated + scratch_changes) / static_cast<double>(state.iterations());
  state.counters["workers"] = pipe.workerCount;
}
BENCHMARK(BM_ProcessFrame8_1920x1080_turned_allocations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
