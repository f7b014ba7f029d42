// GetImage of the KTC1600MM on its full RAW 8 readout of 4656 x 3520, gamma 50: at bin 1
// against one memcpy of the frame (counter "ratio", target: within 3), and binned 2 x 2 in
// software to 2328 x 1760 against the same memcpy (target: within 4); both timed as
// Ktr_Bench_Get_Image.h says, with "allocations_per_frame" (target: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraS1600.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr int kSensorW = 4656, kSensorH = 3520;

void full_readout_get_image(benchmark::State& state, int bin) {
  Bench_Usb_Device usb(0x03C3, 0x1602);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS1600MM camera;
  if (!camera.OpenCamera(1) || !camera.InitCamera() ||
      !camera.SetResolution(kSensorW / bin, kSensorH / bin, bin, 0) || camera.iGamma != 50) {
    state.SkipWithError("the camera did not start");
    return;
  }
  const int bytes = camera.CalcFrameSize();
  if (bytes != kSensorW * kSensorH) {
    state.SkipWithError("not the whole readout");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(bytes)), copy(frame.size());
  std::mt19937 rng(17);
  for (auto& b : frame) b = static_cast<uint8_t>(rng());
  const size_t out = static_cast<size_t>(kSensorW / bin) * static_cast<size_t>(kSensorH / bin);
  ktr_bench::get_image_vs(state, camera, frame, out, [&] {
    std::memcpy(copy.data(), frame.data(), copy.size());
    benchmark::ClobberMemory();
  });
}

void BM_GetImage_Ktc1600_FullRaw8_vs_memcpy(benchmark::State& state) { full_readout_get_image(state, 1); }
BENCHMARK(BM_GetImage_Ktc1600_FullRaw8_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GetImage_Ktc1600_SoftwareBin2Raw8_vs_memcpy(benchmark::State& state) { full_readout_get_image(state, 2); }
BENCHMARK(BM_GetImage_Ktc1600_SoftwareBin2Raw8_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
