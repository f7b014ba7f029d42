// GetImage of the KTC385MC on its full RAW 8 frame of 1936 x 1096 (raw output, gamma 50)
// against two memcpy of the frame, timed as Ktr_Bench_Get_Image.h says (counter "ratio",
// target: within 2.5; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraS385.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr int kWidth = 1936, kHeight = 1096;

void BM_GetImage_Ktc385_FullRaw8_vs_two_memcpy(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x385B);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS385MC camera;
  camera.bRawOutput = true;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(kWidth, kHeight, 1, 0) ||
      camera.iGamma != 50) {
    state.SkipWithError("the camera did not start");
    return;
  }
  const int bytes = camera.CalcFrameSize();
  if (bytes != kWidth * kHeight) {
    state.SkipWithError("not the whole frame");
    return;
  }
  std::vector<uint8_t> received(static_cast<size_t>(bytes));
  std::mt19937 rng(23);
  for (auto& b : received) b = static_cast<uint8_t>(rng());
  ktr_bench::get_image_vs_two_memcpy(state, camera, received);
}
BENCHMARK(BM_GetImage_Ktc385_FullRaw8_vs_two_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
