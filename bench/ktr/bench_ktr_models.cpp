// GetImage of KTR model classes on full frames (the ZUR335MC's RAW 8 frames of 2616 x 1960,
// the D492's whole-readout RAW 16 frames of 8288 x 5644) against two memcpy of the frame (the
// copy out of the ring buffer and the copy to the caller, which every delivered frame needs),
// timed on the thread's processor time frame by frame and reported as the ratio of the
// medians (counter "ratio", target: within 2.5). The counter "allocations_per_frame" counts
// what GetImage allocates over 100 frames (target: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/ktr/Ktr_Bench_Timing.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "sdk/usb/Usb_Library.h"

namespace {

using ktr_bench::median;
using ktr_bench::thread_seconds;

template <typename Model>
void get_image_vs_two_memcpy(benchmark::State& state, uint16_t product, int width, int height, int type) {
  Bench_Usb_Device usb(0x03C3, product);
  Orvix::Usb_Library_Override seam(usb);
  Model camera;
  camera.bRawOutput = true;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(width, height, 1, type)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  const int bytes = camera.CalcFrameSize();
  if (bytes != width * height * (type == 4 ? 2 : 1)) {
    state.SkipWithError("not the whole readout");
    return;
  }
  std::vector<uint8_t> received(static_cast<size_t>(bytes)), out(static_cast<size_t>(bytes)),
      copy(static_cast<size_t>(bytes));
  std::mt19937 rng(11);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  CCirBuff& ring = *camera.pCirBuff;
  const auto offer = [&] {
    if (ring.InsertBuff(received.data(), bytes, 0, 0, 0, 0, 0, 0) != 0) state.SkipWithError("the ring refused a frame");
  };
  const auto get_image = [&] {
    if (!camera.GetImage(out.data(), bytes, 1000)) state.SkipWithError("no frame");
  };
  offer();
  get_image();  // the first frame brings the buffers in

  // Allocations over 100 frames.
  long allocated = 0;
  for (int k = 0; k < 100; ++k) {
    offer();
    const long before = ktr_bench_allocations();
    get_image();
    allocated += ktr_bench_allocations() - before;
  }

  std::vector<double> units, references;
  long frames = 0;
  for (auto _ : state) {
    double unit = 0, reference = 0;
    const auto timed_unit = [&] {
      offer();
      unit = thread_seconds(get_image);
      benchmark::DoNotOptimize(out.data());
    };
    const auto timed_reference = [&] {
      reference = thread_seconds([&] {
        std::memcpy(copy.data(), received.data(), copy.size());
        benchmark::ClobberMemory();
        std::memcpy(out.data(), copy.data(), out.size());
        benchmark::ClobberMemory();
      });
    };
    // In turns first, so that neither always finds the caches as the other left them.
    if (frames++ % 2) {
      timed_reference();
      timed_unit();
    } else {
      timed_unit();
      timed_reference();
    }
    state.SetIterationTime(unit);
    units.push_back(unit);
    references.push_back(reference);
  }
  const double u = median(units), r = median(references);
  state.counters["ratio"] = r > 0 ? u / r : 0;
  state.counters["unit_ms"] = u * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["allocations_per_frame"] = static_cast<double>(allocated) / 100.0;
}
void BM_GetImage_FullRaw8_vs_two_memcpy(benchmark::State& state) {
  get_image_vs_two_memcpy<CCameraS335MC>(state, 0x335B, 2616, 1960, 0);
}
BENCHMARK(BM_GetImage_FullRaw8_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetImage_D492_FullReadoutRaw16_vs_two_memcpy(benchmark::State& state) {
  get_image_vs_two_memcpy<CCameraD492MM>(state, 0x294A, 8288, 5644, 4);
}
BENCHMARK(BM_GetImage_D492_FullReadoutRaw16_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
