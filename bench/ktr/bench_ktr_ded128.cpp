// GetImage of the DED128MC Pro on full RGB24 frames of 6032 x 4032 against CImgProc's RGB24
// conversion of the same frame alone, on the thread's processor time, in turns (counter
// "ratio", target: within 1.5; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/CImgProc.h"
#include "sdk/ktr/models/CCameraS128.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// Every read answers with bit 0 set, so that the camera finds its frame buffer ready.
class Ready_Device final : public Bench_Usb_Device {
 public:
  using Bench_Usb_Device::Bench_Usb_Device;
  int control_transfer(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
                       uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) override {
    if ((request_type & 0x80) && data) std::memset(data, 0x01, length);
    return Bench_Usb_Device::control_transfer(handle, request_type, request, value, index, data, length, timeout);
  }
};

void BM_GetImage_Ded128_FullRgb24_vs_conversion(benchmark::State& state) {
  constexpr int kWidth = 6032, kHeight = 4032;
  Ready_Device usb(0x03C3, 0x128F);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS128MC_Pro camera;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetResolution(kWidth, kHeight, 1, 1)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  const int bytes = camera.CalcFrameSize();
  if (bytes != kWidth * kHeight) {
    state.SkipWithError("not the whole readout");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(bytes));
  std::mt19937 rng(11);
  for (auto& b : frame) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> converted(static_cast<size_t>(bytes) * 3);
  CImgProc reference_proc;
  reference_proc.InitColorTables();
  reference_proc.SetBayerMode(camera.iBayerPattern);
  ktr_bench::get_image_vs(state, camera, frame, converted.size(), [&] {
    reference_proc.ConvertFrame(frame.data(), converted.data(), kWidth, kHeight, CImgProc::kColour, false, false);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_GetImage_Ded128_FullRgb24_vs_conversion)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
