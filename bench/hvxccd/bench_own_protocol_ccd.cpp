// The delivery of two cameras with their own frame layout, from the frame transfer in the
// raw buffer to the caller's image, against one memcpy of the delivered image, timed in the
// same iteration; each reports unit time / reference time as "ratio" and the heap
// allocations per frame as "allocations_per_frame":
// - RAR0I: the fixed 640 x 480 window of 16-bit samples cut from its 692 x 504 transfer;
// - HVX5: the 1280 x 1024 region of 8-bit samples cut from its rows of 1524 bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/HVX5.h"
#include "sdk/hvxccd/src/RAR0I.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

template <class Deliver>
void run(benchmark::State& state, HVXBASE& cam, size_t transfer_bytes, size_t image_bytes, Deliver deliver) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<uint8_t> transfer = noise(transfer_bytes, 17);
  std::memcpy(cam.rawarray.get(), transfer.data(), transfer.size());
  std::vector<uint8_t> frame(image_bytes), copy(image_bytes);
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    uint32_t result = 0;
    const double t = seconds([&] { result = deliver(frame.data()); });
    allocations += allocation_count.load() - before;
    if (result != 0) {
      state.SkipWithError("delivery failed");
      return;
    }
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), transfer.data(), image_bytes); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image_bytes));
}

void BM_RAR0I_LiveWindow_640x480_vs_memcpy(benchmark::State& state) {
  RAR0I cam;
  // The block the camera is programmed with (its upload goes nowhere here).
  cam.SetChipResolution(nullptr, 0, 0, 640, 480);
  run(state, cam, cam.psize, 640 * 480 * 2, [&](uint8_t* frame) { return cam.deliverWindow(frame); });
}
BENCHMARK(BM_RAR0I_LiveWindow_640x480_vs_memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HVX5_Region_1280x1024_vs_memcpy(benchmark::State& state) {
  HVX5 cam;
  cam.SetChipResolution(nullptr, 0, 0, 1280, 1024);
  run(state, cam, size_t{1524} * 1050, 1280 * 1024, [&](uint8_t* frame) { return cam.deliverRegion(frame); });
}
BENCHMARK(BM_HVX5_Region_1280x1024_vs_memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
