// GetImage of the RUR120MM (USB2) full RAW 16 frames of 1280 x 960: the packed 12-bit samples
// unpacked and mapped through the 16-bit gamma table as they leave the ring buffer for the
// caller's, the head words repaired, against one memcpy of the frame, timed as Ktr_Bench_Get_Image.h says (counter
// "ratio", target: within 3; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraS120Usb2.h"
#include "sdk/usb/Usb_Library.h"

namespace {

void BM_GetImage_Rur120Usb2_FullRaw16_Unpacked_Gamma_vs_memcpy(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x120A);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS120MM camera;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(1280, 960, 1, 4) ||
      !camera.SetGamma(70)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  const int bytes = camera.CalcFrameSize();
  if (bytes != 1280 * 960 * 2) {
    state.SkipWithError("not the whole frame");
    return;
  }
  std::vector<uint8_t> received(static_cast<size_t>(bytes));
  std::mt19937 rng(13);
  for (size_t i = 0; i < received.size(); ++i)
    received[i] = static_cast<uint8_t>(i % 2 ? rng() & 0x0F : rng());  // packed samples
  const uint8_t head[4] = {0x11, 0xAA, 0x00, 0xBB};
  std::memcpy(received.data(), head, sizeof head);
  std::vector<uint8_t> copy(received.size());
  ktr_bench::get_image_vs(state, camera, received, received.size(), [&] {
    std::memcpy(copy.data(), received.data(), copy.size());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_GetImage_Rur120Usb2_FullRaw16_Unpacked_Gamma_vs_memcpy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
