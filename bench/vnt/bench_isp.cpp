// The VNT image processor against its references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio" and the allocations of the unit after
// its first frame as "allocations_per_frame":
// - a 1920 x 1080 green-red Bayer frame to BGR24 with neutral settings: the vector kernel
//   against the basic one, and against cv::cvtColor(COLOR_BayerGR2BGR);
// - the same with sharpening, a tone curve and contrast on, against cv::cvtColor;
// - a 4144 x 2822 12-bit Bayer frame to 8 bits against a plain loop shifting the samples;
// - on a 5472 x 3648 (20-megapixel) 8-bit Bayer frame, the histogram brightness of the
//   automatic exposure against a plain loop counting the same bytes into one histogram, and
//   the whole-frame white points of the white balance against a plain loop writing the luma
//   of every 2 x 2 cell.
// The processor runs on the caller's thread, so OpenCV runs on one thread too.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "libVNTCameraSDK/src/isp/CameraExposure.h"
#include "libVNTCameraSDK/src/isp/CameraISP.h"
#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"

namespace {

using bench_support::noise;
using bench_support::Ratio;
using bench_support::seconds;

constexpr uint32_t kBayer8 = 0x01080008, kBayer12 = 0x01100010, kBgr24 = 0x02180015;

vnt::tCameraParameter settings(uint32_t out, bool busy) {
  vnt::tCameraParameter p{};
  for (int i = 0; i < 9; ++i) p.colorMatrix[i] = i % 4 == 0 ? 256 : 0;
  p.ispOutFormat = out;
  p.saturation = 128;
  p.contrast = busy ? 70 : 50;
  p.gamma = busy ? 60 : 100;
  p.lutContrast = busy ? 120 : 100;
  p.sharpness = busy ? 30 : 0;
  return p;
}

// A processor for `in` frames at a vector level, with one frame behind it so that its
// working rows have grown.
struct Processor {
  Processor(const vnt::tCameraParameter& p, uint32_t in, int level) {
    isp.LoadParameter(p, 0, in);
    isp.ForceVectorLevel(level);
    isp.SetChannelMeans(110, 120, 120, 100);
  }
  int frame(const vnt::stImageInfo& info, const void* data, std::vector<uint8_t>& out) {
    vnt::stImageInfo described{};
    return isp.ProcessFrame(&info, data, &described, out.data(), out.size(), 150, 128, 170);
  }
  vnt::CameraISP isp;
};

vnt::stImageInfo describe(int w, int h, uint32_t format, int bytes) {
  vnt::stImageInfo info{};
  info.width = w;
  info.height = h;
  info.pixelFormat = format;
  info.size = w * h * bytes;
  return info;
}

// Counts the allocations of every call after the first.
struct Allocations {
  long counted = 0, frames = 0;
  template <typename F>
  void measure(F&& f) {
    const long before = allocation_count.load();
    f();
    counted += allocation_count.load() - before;
    ++frames;
  }
  void report(benchmark::State& state) const {
    state.counters["allocations_per_frame"] = frames ? static_cast<double>(counted) / static_cast<double>(frames) : 0;
  }
};

constexpr int kW = 1920, kH = 1080;

void BM_Isp_Bayer8ToBgr_vector_vs_basic(benchmark::State& state) {
  if (vnt::CameraISP::ProcessorVectorLevel() <= 4) {
    state.SkipWithError("no vector kernels on this processor");
    return;
  }
  const std::vector<uint8_t> in = noise(size_t{kW} * kH, 3);
  const vnt::stImageInfo info = describe(kW, kH, kBayer8, 1);
  Processor vector(settings(kBgr24, false), kBayer8, 6), basic(settings(kBgr24, false), kBayer8, 4);
  std::vector<uint8_t> a(size_t{kW} * kH * 3), b(a.size());
  vector.frame(info, in.data(), a);
  basic.frame(info, in.data(), b);
  Ratio ratio;
  Allocations allocations;
  for (auto _ : state) {
    ratio.unit += seconds([&] { allocations.measure([&] { vector.frame(info, in.data(), a); }); });
    benchmark::DoNotOptimize(a.data());
    ratio.reference += seconds([&] { basic.frame(info, in.data(), b); });
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  allocations.report(state);
}
BENCHMARK(BM_Isp_Bayer8ToBgr_vector_vs_basic)->Unit(benchmark::kMillisecond);

void isp_against_cvtcolor(benchmark::State& state, bool busy) {
  if (vnt::CameraISP::ProcessorVectorLevel() <= 4) {
    state.SkipWithError("no vector kernels on this processor");
    return;
  }
  cv::setNumThreads(1);
  std::vector<uint8_t> in = noise(size_t{kW} * kH, 4);
  const vnt::stImageInfo info = describe(kW, kH, kBayer8, 1);
  Processor isp(settings(kBgr24, busy), kBayer8, 6);
  std::vector<uint8_t> a(size_t{kW} * kH * 3);
  isp.frame(info, in.data(), a);
  const cv::Mat raw(kH, kW, CV_8UC1, in.data());
  cv::Mat bgr(kH, kW, CV_8UC3);
  cv::cvtColor(raw, bgr, cv::COLOR_BayerGR2BGR);
  Ratio ratio;
  Allocations allocations;
  for (auto _ : state) {
    ratio.unit += seconds([&] { allocations.measure([&] { isp.frame(info, in.data(), a); }); });
    benchmark::DoNotOptimize(a.data());
    ratio.reference += seconds([&] { cv::cvtColor(raw, bgr, cv::COLOR_BayerGR2BGR); });
    benchmark::DoNotOptimize(bgr.data);
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  allocations.report(state);
}

void BM_Isp_Bayer8ToBgr_neutral_vs_cvtColor(benchmark::State& state) { isp_against_cvtcolor(state, false); }
BENCHMARK(BM_Isp_Bayer8ToBgr_neutral_vs_cvtColor)->Unit(benchmark::kMillisecond);

void BM_Isp_Bayer8ToBgr_sharpened_toned_stretched_vs_cvtColor(benchmark::State& state) {
  isp_against_cvtcolor(state, true);
}
BENCHMARK(BM_Isp_Bayer8ToBgr_sharpened_toned_stretched_vs_cvtColor)->Unit(benchmark::kMillisecond);

void BM_Isp_Bayer12To8_vs_shift_loop(benchmark::State& state) {
  constexpr int w = 4144, h = 2822;
  std::vector<uint16_t> in = noise<uint16_t>(size_t{w} * h, 5);
  for (uint16_t& v : in) v &= 0x0FFF;
  const vnt::stImageInfo info = describe(w, h, kBayer12, 2);
  Processor isp(settings(kBayer8, false), kBayer12, vnt::CameraISP::ProcessorVectorLevel());
  std::vector<uint8_t> a(size_t{w} * h), b(a.size());
  isp.frame(info, in.data(), a);
  Ratio ratio;
  Allocations allocations;
  for (auto _ : state) {
    ratio.unit += seconds([&] { allocations.measure([&] { isp.frame(info, in.data(), a); }); });
    benchmark::DoNotOptimize(a.data());
    ratio.reference += seconds([&] {
      for (size_t i = 0; i < in.size(); ++i) b[i] = static_cast<uint8_t>(in[i] >> 4);
    });
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  allocations.report(state);
}
BENCHMARK(BM_Isp_Bayer12To8_vs_shift_loop)->Unit(benchmark::kMillisecond);

constexpr int kBigW = 5472, kBigH = 3648;

void BM_Exposure_StatisticsHist_vs_histogram_loop(benchmark::State& state) {
  const std::vector<uint8_t> in = noise(size_t{kBigW} * kBigH, 6);
  const vnt::stImageInfo info = describe(kBigW, kBigH, kBayer8, 1);
  vnt::CameraExposure ae;
  ae.SetWbGains(150, 128, 170);
  uint8_t brightness = 0;
  ae.StatisticsHist(info, in.data(), &brightness);
  Ratio ratio;
  Allocations allocations;
  for (auto _ : state) {
    ratio.unit += seconds([&] {
      allocations.measure([&] { ae.StatisticsHist(info, in.data(), &brightness); });
    });
    benchmark::DoNotOptimize(brightness);
    uint32_t hist[256] = {};
    ratio.reference += seconds([&] {
      for (uint8_t v : in) ++hist[v];
    });
    benchmark::DoNotOptimize(hist);
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  allocations.report(state);
}
BENCHMARK(BM_Exposure_StatisticsHist_vs_histogram_loop)->Unit(benchmark::kMillisecond);

void BM_WhiteBalance_whole_frame_vs_cell_luma_loop(benchmark::State& state) {
  const std::vector<uint8_t> in = noise(size_t{kBigW} * kBigH, 7);
  const vnt::stImageInfo info = describe(kBigW, kBigH, kBayer8, 1);
  vnt::CameraWhiteBalance wb;
  wb.StatisticDynamicThreshold_Global(in.data(), info);  // the scratch grows here, once
  std::vector<int32_t> luma(size_t{kBigW / 2} * (kBigH / 2));
  Ratio ratio;
  Allocations allocations;
  for (auto _ : state) {
    ratio.unit += seconds([&] {
      allocations.measure([&] { wb.StatisticDynamicThreshold_Global(in.data(), info); });
    });
    ratio.reference += seconds([&] {
      int32_t* out = luma.data();
      for (int y = 0; y < kBigH; y += 2) {
        const uint8_t* even = in.data() + size_t(y) * kBigW;
        const uint8_t* odd = even + kBigW;
        for (int x = 0; x < kBigW; x += 2) {
          const int r = even[x + 1], g = (even[x] + odd[x + 1]) >> 1, b = odd[x];
          *out++ = (76 * r + 150 * g + 29 * b) >> 8;
        }
      }
    });
    benchmark::DoNotOptimize(luma.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
  allocations.report(state);
}
BENCHMARK(BM_WhiteBalance_whole_frame_vs_cell_luma_loop)->Unit(benchmark::kMillisecond);

}  // namespace
