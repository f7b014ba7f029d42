// The delivery of two cameras with their own frame layout, from the frame transfer in the
// raw buffer to the caller's image, against one memcpy of the delivered image, timed in the
// same iteration; each reports unit time / reference time as "ratio" and the heap
// allocations per frame as "allocations_per_frame":
// - RAR0I: the fixed 640 x 480 window of 16-bit samples cut from its 692 x 504 transfer;
// - HVX5: the 1280 x 1024 region of 8-bit samples cut from its rows of 1524 bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/HVX5.h"
#include "sdk/hvxccd/src/RAR0I.h"

namespace {

using bench_support::noise;

template <class Deliver>
void run(benchmark::State& state, HVXBASE& cam, size_t transfer_bytes, size_t image_bytes, Deliver deliver) {
  hvx_bench::quiet();
  if (cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const std::vector<uint8_t> transfer = noise(transfer_bytes, 17);
  std::memcpy(cam.rawarray.get(), transfer.data(), transfer.size());
  std::vector<uint8_t> frame(image_bytes);
  hvx_bench::vs_memcpy(
      state, transfer.data(), image_bytes, frame.data(), [&] { return deliver(frame.data()) == 0; },
      "delivery failed");
  hvx_bench::bytes_processed(state, image_bytes);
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
