// HVXCCD frame road against its references, timed in the same iteration; each reports unit
// time / reference time as "ratio", and the frame-road units their heap allocations per frame
// as "allocations_per_frame":
// - the USB frame parser cutting a 23 MB 16-bit frame out of 16 KiB transfers into the
//   frame queue, against one memcpy of the frame ("speed_vs_memcpy" = memcpy time / unit);
// - the region of interest of a 16-bit frame against one memcpy of its bytes
//   ("speed_vs_memcpy");
// - the 8-bit Bayer interpolation of a 4144 x 3064 mosaic against cv::cvtColor with
//   COLOR_BayerRG2RGB;
// - the 16-bit 2 x 2 averaging bin against cv::resize with INTER_AREA.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

// The shared ratio, with the unit's heap allocations counted as well.
struct Ratio : bench_support::Ratio {
  long unit_allocations = 0;
  void report(benchmark::State& state) const {
    bench_support::Ratio::report(state);
    // The first frame may size scratch space; the count covers every frame.
    state.counters["allocations_per_frame"] =
        static_cast<double>(unit_allocations) / static_cast<double>(state.iterations());
  }
  template <typename F>
  double time_unit(F&& f) {
    const long before = allocation_count.load();
    const double t = seconds(f);
    unit_allocations += allocation_count.load() - before;
    unit += t;
    return t;
  }
};

// The units run on one thread; so does OpenCV, so that both are measured alike.
void quiet() {
  cv::setNumThreads(1);
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
}

void BM_UsbParser_23MB_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  quiet();
  constexpr uint32_t kWidth = 4144, kHeight = 2822, kFrame = kWidth * kHeight * 2;
  constexpr uint32_t kTransfer = 16384;
  static const uint8_t kEnding[4] = {0xEE, 0x11, 0xDD, 0x22};
  // The stream of one frame: its bytes, then the ending, cut into transfers.
  std::vector<uint8_t> stream = noise(kFrame, 3);
  stream.insert(stream.end(), std::begin(kEnding), std::end(kEnding));
  HVXCCDCameraSlot& s = cydev[0];
  s.frameBufferLen = kFrame + 2 * kTransfer;
  s.frameBuffer = std::make_unique<uint8_t[]>(s.frameBufferLen);
  std::memcpy(s.headPattern, kEnding, 4);
  s.signatureLen = 4;
  s.endinglen = 4;
  s.headerLen = 0;
  s.frameLen = kFrame;
  s.LiveFrameMode = 933;
  s.pid = 0xC412;
  s.RawDataLen = 0;
  s.frameQueue.Initialize(static_cast<int32_t>(2 * kFrame + kFrame / 2));
  std::vector<uint8_t> copy(kFrame);
  Ratio ratio;
  for (auto _ : state) {
    const double t = ratio.time_unit([&] {
      for (size_t at = 0; at < stream.size(); at += kTransfer) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kTransfer, stream.size() - at));
        QCamImageParsing(0, stream.data() + at, n);
      }
    });
    if (s.frameQueue.GetDataLen() != kFrame) state.SkipWithError("no frame in the queue");
    s.frameQueue.Clear();
    ratio.reference += seconds([&] { std::memcpy(copy.data(), stream.data(), kFrame); });
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["speed_vs_memcpy"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrame);
  hvxccd_internalReset();
  quiet();
}
BENCHMARK(BM_UsbParser_23MB_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImageROI_16bit_vs_memcpy(benchmark::State& state) {
  quiet();
  constexpr uint32_t kChipW = 4144, kChipH = 2822, kX = 72, kY = 40, kW = 4000, kH = 2700;
  HVXBASE cam;
  const std::vector<uint8_t> chip = noise(size_t{kChipW} * kChipH * 2, 5);
  std::vector<uint8_t> roi(size_t{kW} * kH * 2), copy(roi.size());
  Ratio ratio;
  for (auto _ : state) {
    const double t = ratio.time_unit([&] {
      if (cam.HVXCCDImageROI(chip.data(), kChipW, kChipH, 16, roi.data(), kX, kY, kW, kH) != 0)
        state.SkipWithError("ROI failed");
    });
    ratio.reference += seconds([&] { std::memcpy(copy.data(), chip.data(), copy.size()); });
    benchmark::DoNotOptimize(roi.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["speed_vs_memcpy"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
}
BENCHMARK(BM_ImageROI_16bit_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Debayer8_4144x3064_vs_cvtColor(benchmark::State& state) {
  quiet();
  constexpr int kW = 4144, kH = 3064;
  HVXBASE cam;
  const std::vector<uint8_t> mosaic = noise(size_t{kW} * kH, 7);
  std::vector<uint8_t> rgb(size_t{kW} * kH * 3);
  const cv::Mat source(kH, kW, CV_8UC1, const_cast<uint8_t*>(mosaic.data()));
  cv::Mat reference(kH, kW, CV_8UC3);
  Ratio ratio;
  for (auto _ : state) {
    const double t = ratio.time_unit([&] { cam.BilinearDebayer(mosaic.data(), kW, kH, 8, rgb.data(), 3); });
    ratio.reference += seconds([&] { cv::cvtColor(source, reference, cv::COLOR_BayerRG2RGB); });
    benchmark::DoNotOptimize(rgb.data());
    benchmark::DoNotOptimize(reference.data);
    state.SetIterationTime(t);
  }
  ratio.report(state);
}
BENCHMARK(BM_Debayer8_4144x3064_vs_cvtColor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Bin2x2Average16_vs_resize_area(benchmark::State& state) {
  quiet();
  constexpr int kW = 4144, kH = 2822;
  HVXBASE cam;
  const std::vector<uint8_t> frame = noise(size_t{kW} * kH * 2, 9);
  std::vector<uint8_t> binned(size_t{kW / 2} * (kH / 2) * 2);
  const cv::Mat source(kH, kW, CV_16UC1, const_cast<uint8_t*>(frame.data()));
  cv::Mat reference(kH / 2, kW / 2, CV_16UC1);
  Ratio ratio;
  for (auto _ : state) {
    const double t = ratio.time_unit([&] {
      if (cam.SoftwareBinningAverage(frame.data(), binned.data(), kW, kH, 16, 2, 2) != 0)
        state.SkipWithError("bin failed");
    });
    ratio.reference += seconds([&] { cv::resize(source, reference, reference.size(), 0, 0, cv::INTER_AREA); });
    benchmark::DoNotOptimize(binned.data());
    benchmark::DoNotOptimize(reference.data);
    state.SetIterationTime(t);
  }
  ratio.report(state);
}
BENCHMARK(BM_Bin2x2Average16_vs_resize_area)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
