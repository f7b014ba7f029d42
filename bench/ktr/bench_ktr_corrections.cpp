// KTR frame corrections against their references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio":
// - ApplyHPC with 10,000 listed hot pixels on a 4144 x 2822 frame (8-bit and 16-bit) against
//   one memcpy of the frame, the copy that brings each frame in before its repair, with the
//   allocations per frame (counter "allocations_per_frame"). The repair is timed on the image
//   buffer in the state GetImage leaves it: just written by that copy out of the ring buffer,
//   with nothing in between (its lines are wherever the copy left them: the last ones in the
//   core's caches, the rest in the shared cache or, for what did not fit, in memory). The
//   counter "ratio_lines_cached" times the same repair once more at once, its lines now
//   cached: the floor left by the cache-line fetches, three rows per pixel;
// - AutoExpGain on a 3840 x 2160 frame against the same step on a 640 x 480 frame (both 8-bit),
//   with the allocations per step (counter "allocations_per_step").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/CCameraBase.h"
#include "sdk/usb/Usb_Library.h"

namespace {

using bench_support::Ratio;
using bench_support::seconds;

// A camera with nothing behind its setters: the steps' own work is what is measured.
class Bench_Camera final : public CCameraBase {
 public:
  Bench_Camera(int width, int height) {
    iVID = 0x03C3;
    iPID = 0x120A;
    pszModelName = "KTR BENCH";
    pszShortName = "BENCH";
    iMaxWidth = iRoiWidth = width;
    iMaxHeight = iRoiHeight = height;
    iADCBitDepth = 12;
    ControlRanges.iGainMax = 600;
    InitBuffers();
  }
  ~Bench_Camera() override { CloseCamera(); }
  bool InitCamera() override { return true; }
  bool SetResolution(int, int, int, int) override { return true; }
  bool SetStartPos(int, int) override { return true; }
  bool SetGain(int gain, bool automatic) override {
    iGain = gain;
    bAutoGain = automatic;
    return true;
  }
  bool SetWB(int red, int blue, bool automatic) override {
    iWB_R = red;
    iWB_B = blue;
    bAutoWB = automatic;
    return true;
  }
  bool SetExp(int64_t exposure, bool automatic) override {
    lExpTimeUs = exposure;
    bAutoExp = automatic;
    return true;
  }
  bool GetImage(uint8_t*, int, int) override { return false; }
};

class Quiet_Bus final : public Bench_Usb_Device {
 public:
  Quiet_Bus() : Bench_Usb_Device(0x03C3, 0x120A) {}
};

constexpr int kW = 4144, kH = 2822;

// Argument: bits per pixel of the frame (8 or 16).
void BM_ApplyHPC_10000_vs_memcpy(benchmark::State& state) {
  const bool wide = state.range(0) == 16;
  Quiet_Bus bus;
  Orvix::Usb_Library_Override seam(bus);
  Bench_Camera camera(kW, kH);
  camera.b16BitOutput = wide;
  std::mt19937 rng(29);
  std::fill_n(camera.pHPCMap.get(), size_t{kW} * kH, uint8_t{0});
  for (int n = 0; n < 10000;) {
    const size_t p = rng() % (size_t{kW} * kH);
    if (camera.pHPCMap[p]) continue;
    camera.pHPCMap[p] = 1;
    ++n;
  }
  camera.bHPCChanged = true;
  camera.AdjustHPCTable();
  camera.bHPC = true;
  if (camera.iHPCCount != 10000) state.SkipWithError("the list does not hold 10,000 pixels");
  const size_t bytes = size_t{kW} * kH * (wide ? 2 : 1);
  // As in a camera's GetImage: the frame is copied in from the ring buffer, then repaired.
  std::vector<uint8_t> received(bytes);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  std::memcpy(camera.pImgBuf.get(), received.data(), bytes);
  camera.ApplyHPC();  // the first frame
  Ratio ratio;
  double cached = 0;
  long counted = 0, frames = 0;
  for (auto _ : state) {
    ratio.reference += seconds([&] { std::memcpy(camera.pImgBuf.get(), received.data(), bytes); });
    benchmark::DoNotOptimize(camera.pImgBuf.get());
    const long before = ktr_bench_allocations();
    const double unit = seconds([&] { camera.ApplyHPC(); });
    counted += ktr_bench_allocations() - before;
    ++frames;
    ratio.unit += unit;
    state.SetIterationTime(unit);
    benchmark::DoNotOptimize(camera.pImgBuf.get());
  }
  ratio.report(state);
  // Apart from the timed frames, so that they keep the state the pipeline leaves.
  double copied = 0;
  for (int k = 0; k < 50; ++k) {
    copied += seconds([&] { std::memcpy(camera.pImgBuf.get(), received.data(), bytes); });
    camera.ApplyHPC();
    benchmark::DoNotOptimize(camera.pImgBuf.get());
    cached += seconds([&] { camera.ApplyHPC(); });
    benchmark::DoNotOptimize(camera.pImgBuf.get());
  }
  state.counters["ratio_lines_cached"] = copied > 0 ? cached / copied : 0;
  state.counters["allocations_per_frame"] = static_cast<double>(counted) / static_cast<double>(frames);
}
BENCHMARK(BM_ApplyHPC_10000_vs_memcpy)->Arg(8)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AutoExpGain_4K_vs_VGA(benchmark::State& state) {
  Quiet_Bus bus;
  Orvix::Usb_Library_Override seam(bus);
  Bench_Camera large(3840, 2160), small(640, 480);
  std::mt19937 rng(7);
  for (Bench_Camera* camera : {&large, &small}) {
    // A frame darker than the target: every call makes a step.
    const size_t pixels = static_cast<size_t>(camera->iMaxWidth) * camera->iMaxHeight;
    for (size_t i = 0; i < pixels; ++i) camera->pImgBuf2[i] = static_cast<uint8_t>(30 + rng() % 20);
    camera->bAutoExp = camera->bAutoGain = true;
    camera->iAutoMaxGain = 600;
  }
  const auto step = [](Bench_Camera& camera) {
    camera.lExpTimeUs = 10000;
    camera.iGain = 100;
    camera.AutoExpGain(camera.pImgBuf2.get());
  };
  step(large);
  step(small);
  constexpr int kSteps = 100;
  Ratio ratio;
  long counted = 0, steps = 0;
  for (auto _ : state) {
    const long before = ktr_bench_allocations();
    const double unit = seconds([&] {
      for (int k = 0; k < kSteps; ++k) step(large);
    });
    counted += ktr_bench_allocations() - before;
    steps += kSteps;
    ratio.reference += seconds([&] {
      for (int k = 0; k < kSteps; ++k) step(small);
    });
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["allocations_per_step"] = static_cast<double>(counted) / static_cast<double>(steps);
}
BENCHMARK(BM_AutoExpGain_4K_vs_VGA)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
