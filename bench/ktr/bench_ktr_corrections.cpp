// KTR frame corrections against their references, timed in the same iteration; each reports
// unit time / reference time as the counter "ratio":
// - the hot-pixel repair with 10,000 listed pixels on a 4144 x 2822 frame (8-bit and 16-bit)
//   against one memcpy of the frame: the copy out of the ring buffer that brings each frame
//   in. The unit is what ReceiveFrame, which repairs each band of the frame as it is copied,
//   takes beyond that copy of the same frame: medians over the frames of the run (unit_ms and
//   reference_ms too) of the processor time of the thread, so that frames slowed by the rest
//   of a busy machine do not count; with the allocations per frame (counter
//   "allocations_per_frame"). The counter "ratio_repair_after_copy" times ApplyHPC on its own
//   on the frame the copy left, for comparison: its rows are by then out of the core's caches;
// - AutoExpGain on a 3840 x 2160 frame against the same step on a 640 x 480 frame (both 8-bit),
//   with the allocations per step (counter "allocations_per_step").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/ktr/Ktr_Bench_Timing.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/CCameraBase.h"
#include "sdk/usb/Usb_Library.h"

namespace {

using ktr_bench::median;
using ktr_bench::thread_seconds;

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
  const int length = static_cast<int>(bytes);
  // Each frame reaches the ring as in a camera: the ring's filler copies it into a slot.
  std::vector<uint8_t> received(bytes);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  CCirBuff& ring = *camera.pCirBuff;
  const auto offer = [&] {
    if (ring.InsertBuff(received.data(), length, 0, 0, 0, 0, 0, 0) != 0)
      state.SkipWithError("the ring refused a frame");
  };
  offer();
  camera.ReceiveFrame(length, 1000);  // the first frame
  // Per frame: the copy and what the copy with the repair takes beyond it, next to each other,
  // so that the load of the rest of the machine falls on both alike.
  constexpr size_t kKept = 1 << 16;
  std::vector<double> copies, extras;
  copies.reserve(kKept);
  extras.reserve(kKept);
  double copy = 0, apart = 0;
  long counted = 0, frames = 0;
  for (auto _ : state) {
    // The reference, the frame copied out of the ring (one memcpy of it), and the same copy
    // with the repair made as each band arrives; taken in turns first, so that neither
    // always finds the caches as the other left them.
    double plain = 0, unit = 0;
    const auto reference = [&] {
      offer();
      plain = thread_seconds([&] { ring.ReadBuff(camera.pImgBuf.get(), length, 1000); });
      benchmark::DoNotOptimize(camera.pImgBuf.get());
    };
    const auto repaired = [&] {
      offer();
      const long before = ktr_bench_allocations();
      unit = thread_seconds([&] { camera.ReceiveFrame(length, 1000); });
      counted += ktr_bench_allocations() - before;
      benchmark::DoNotOptimize(camera.pImgBuf.get());
    };
    if (frames % 2) {
      reference();
      repaired();
    } else {
      repaired();
      reference();
    }
    ++frames;
    state.SetIterationTime(unit);
    if (copies.size() < kKept) {
      copies.push_back(plain);
      extras.push_back(unit - plain);
    }
  }
  // The repair on its own, on the frame the copy left, apart from the timed frames.
  for (int k = 0; k < 50; ++k) {
    offer();
    copy += seconds([&] { ring.ReadBuff(camera.pImgBuf.get(), length, 1000); });
    apart += seconds([&] { camera.ApplyHPC(); });
    benchmark::DoNotOptimize(camera.pImgBuf.get());
  }
  // What the repair adds to the copy that brings the frame in: the medians, which a frame
  // slowed by another process does not move.
  const double typical_copy = median(copies), typical_extra = std::max(median(extras), 0.0);
  state.counters["ratio"] = typical_copy > 0 ? typical_extra / typical_copy : 0;
  state.counters["unit_ms"] = typical_extra * 1e3;
  state.counters["reference_ms"] = typical_copy * 1e3;
  state.counters["ratio_repair_after_copy"] = copy > 0 ? apart / copy : 0;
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
