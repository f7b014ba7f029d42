// GetImage of a KTR model class (the ZUR335MC) on full RAW 8 frames, 2616 x 1960, against
// two memcpy of the frame, timed as Ktr_Bench_Get_Image.h says (counter "ratio", target:
// within 2.5; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraS335.h"
#include "sdk/usb/Usb_Library.h"

namespace {

void BM_GetImage_FullRaw8_vs_two_memcpy(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x335B);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS335MC camera;
  camera.bRawOutput = true;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(2616, 1960, 1, 0)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  std::vector<uint8_t> received(static_cast<size_t>(camera.CalcFrameSize()));
  std::mt19937 rng(11);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  ktr_bench::get_image_vs_two_memcpy(state, camera, received);
}
BENCHMARK(BM_GetImage_FullRaw8_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
