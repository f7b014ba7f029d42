// GetImage of KTR model classes on full frames (the ZUR335MC's RAW 8 frames of 2616 x 1960,
// the D492's whole-readout RAW 16 frames of 8288 x 5644) against two memcpy of the frame,
// timed as Ktr_Bench_Get_Image.h says (counter "ratio", target: within 2.5;
// "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// A `Model` on a camera of `product` at its full size in `type`, given random frames.
template <typename Model>
void full_frame_get_image(benchmark::State& state, uint16_t product, int width, int height, int type) {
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
  std::vector<uint8_t> received(static_cast<size_t>(bytes));
  std::mt19937 rng(11);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  ktr_bench::get_image_vs_two_memcpy(state, camera, received);
}

void BM_GetImage_FullRaw8_vs_two_memcpy(benchmark::State& state) {
  full_frame_get_image<CCameraS335MC>(state, 0x335B, 2616, 1960, 0);
}
BENCHMARK(BM_GetImage_FullRaw8_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetImage_D492_FullReadoutRaw16_vs_two_memcpy(benchmark::State& state) {
  full_frame_get_image<CCameraD492MM>(state, 0x294A, 8288, 5644, 4);
}
BENCHMARK(BM_GetImage_D492_FullReadoutRaw16_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
