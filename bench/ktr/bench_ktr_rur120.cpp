// GetImage of the RUR120MM Mini's full RAW 16 frames of 1280 x 960, whose packed 12-bit
// samples are unpacked and which are turned by both flips, against one memcpy of the frame,
// timed as Ktr_Bench_Get_Image.h says (counter "ratio", target: within 2;
// "allocations_per_frame", target: 0). Such a frame goes out as received, so it is copied out
// of the ring buffer straight into the caller's buffer, unpacked and flipped in the same pass.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraS120.h"
#include "sdk/usb/Usb_Library.h"

namespace {

void BM_GetImage_Rur120_FullRaw16_Unpacked_Flipped_vs_memcpy(benchmark::State& state) {
  Bench_Usb_Device usb(0x03C3, 0x120C);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS120MM_Mini camera;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(1280, 960, 1, 4)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  camera.bFlipRow = camera.bFlipColumn = true;
  const int bytes = camera.CalcFrameSize();
  if (bytes != 1280 * 960 * 2) {
    state.SkipWithError("not the whole frame");
    return;
  }
  std::vector<uint8_t> received(static_cast<size_t>(bytes));
  std::mt19937 rng(11);
  for (size_t i = 0; i < received.size(); ++i)
    received[i] = static_cast<uint8_t>(i % 2 ? rng() & 0x0F : rng());  // packed samples
  std::vector<uint8_t> copy(received.size());
  ktr_bench::get_image_vs(state, camera, received, received.size(), [&] {
    std::memcpy(copy.data(), received.data(), copy.size());
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_GetImage_Rur120_FullRaw16_Unpacked_Flipped_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
