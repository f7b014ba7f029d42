// The Zelcam colour and tone step (hue/saturation with a colour matrix, then the tone curve)
// on a 1920 x 1080 RGB image against OpenCV, each on one thread and timed in the same
// iteration; "ratio" is unit time / reference time, "speed_vs_opencv" its inverse, and
// "allocations_per_frame" what the step allocates (the mark: 0):
// - 8 bits: ApplyColourTone against cv::transform (3 x 3) followed by cv::LUT (the mark: a
//   speed of at least 0.5);
// - 12 bits in 16-bit words: the same on 16-bit images. OpenCV's LUT takes 8-bit images only,
//   so the reference's tone step is the same table applied over the Mat's samples.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace {

constexpr int kW = 1920, kH = 1080;

template <typename S>
std::vector<S> noise_image(size_t samples, unsigned maxv) {
  std::vector<S> v(samples);
  uint32_t seed = 1234;
  for (S& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<S>((seed >> 8) % (maxv + 1));
  }
  return v;
}

// A pipeline with a strong hue, saturation and colour matrix and a tone curve, both needed.
template <typename S>
void set_up(zel::ImagePipelineT<S>& p, unsigned depth) {
  zel::GetDefaultSettings(&p, &p.settings);
  p.sampleDepth = p.cameraDepth = static_cast<uint8_t>(depth);
  const double matrix[9] = {1.3, -0.2, -0.1, -0.15, 1.25, -0.1, 0.05, -0.35, 1.3};
  std::copy(std::begin(matrix), std::end(matrix), p.colourMatrix);
  p.colourMatrixOn = true;
  p.settings.hue = 30;
  p.settings.saturation = 150;
  p.settings.contrast = 20;
  p.settings.gamma = 80;
  p.RefreshAllTables(true);
}

template <typename S>
void colour_tone_vs_opencv(benchmark::State& state, unsigned depth, int cv_type) {
  cv::setNumThreads(1);
  zel::ImagePipelineT<S> p;
  set_up(p, depth);
  const zel::Pipeline_Tables<S> t = p.tables();
  zel::Colour_Tone_Args<S> a;
  for (int i = 0; i < 3; ++i) a.greyWeight[i] = p.greyWeight[i].data();
  a.tone = t.tone.get();
  a.matrix = t.matrix.get();
  a.sampleDepth = static_cast<uint8_t>(depth);
  a.bytesPerPixel = 3;
  a.vector = p.avx2Kernels;
  const unsigned tmax = (1u << depth) - 1u;
  const size_t stride = zel::ImageStride<S>(kW, 3);
  const std::vector<S> source = noise_image<S>(stride * kH, tmax);
  std::vector<S> image = source;

  // The reference: the same matrix in floats, then the same tone table.
  double m[9];
  zel::ConvertQ14Matrix(m, t.matrix->combinedMatrixQ14);
  const cv::Mat matrix(3, 3, CV_64F, m);
  const cv::Mat in(kH, kW, cv_type, const_cast<S*>(source.data()), stride * sizeof(S));
  cv::Mat transformed(kH, kW, cv_type), toned(kH, kW, cv_type);
  cv::Mat lut;
  if constexpr (sizeof(S) == 1) lut = cv::Mat(1, 256, CV_8U, const_cast<S*>(t.tone->toneLut.data()));
  const S* table = t.tone->toneLut.data();

  Ratio ratio;
  long allocated = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), image.begin());
    const long before = allocations_so_far();
    const double unit = seconds([&] { zel::ApplyColourTone(a, kW, kH, image.data()); });
    allocated += allocations_so_far() - before;
    ++frames;
    ratio.reference += seconds([&] {
      cv::transform(in, transformed, matrix);
      if constexpr (sizeof(S) == 1) {
        cv::LUT(transformed, lut, toned);
      } else {
        for (int y = 0; y < kH; ++y) {
          const S* from = transformed.ptr<S>(y);
          S* to = toned.ptr<S>(y);
          for (int x = 0; x < 3 * kW; ++x) to[x] = table[from[x]];
        }
      }
    });
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(toned.data);
    benchmark::ClobberMemory();
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speed_vs_opencv"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.counters["allocations_per_frame"] =
      frames > 0 ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
}

void BM_ApplyColourTone8_1920x1080_vs_opencv(benchmark::State& state) {
  colour_tone_vs_opencv<uint8_t>(state, 8, CV_8UC3);
}
BENCHMARK(BM_ApplyColourTone8_1920x1080_vs_opencv)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ApplyColourTone16_1920x1080_vs_opencv(benchmark::State& state) {
  colour_tone_vs_opencv<uint16_t>(state, 12, CV_16UC3);
}
BENCHMARK(BM_ApplyColourTone16_1920x1080_vs_opencv)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
