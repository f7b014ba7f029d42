// GetImage of KTR model classes on full frames (the ZUR335MC's RAW 8 frames of 2616 x 1960,
// the D492's whole-readout RAW 16 frames of 8288 x 5644) against two memcpy of the frame,
// timed as Ktr_Bench_Get_Image.h says (counter "ratio", target: within 2.5;
// "allocations_per_frame", target: 0); and GetImage of the RUV2600MM Pro's RAW 16 frames of
// 3120 x 2088 at hardware bin 4 (binned 2 x 2 once more to 1560 x 1044) against cv::resize
// with INTER_AREA of the same frame to the same size, both on one thread (counter "ratio",
// target: within 2; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Get_Image.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/ktr/models/CCameraD492.h"
#include "sdk/ktr/models/CCameraS2600.h"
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

// The bus of a camera whose DDR memory reads ready (FPGA register 35 bit 0).
class Ddr_Ready_Usb final : public Bench_Usb_Device {
 public:
  using Bench_Usb_Device::Bench_Usb_Device;
  int control_transfer(libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                       unsigned char* data, uint16_t length, unsigned int timeout) override {
    if (request == 0xBC && value == 35 && data && length > 0) data[0] = 0x01;
    return Bench_Usb_Device::control_transfer(h, type, request, value, index, data, length, timeout);
  }
};

void BM_GetImage_Ruv2600_HardwareBin4Raw16_vs_resize_area(benchmark::State& state) {
  constexpr int kW = 1560, kH = 1044;
  Ddr_Ready_Usb usb(0x03C3, 0x260E);
  Orvix::Usb_Library_Override seam(usb);
  CCameraS2600MM_Pro camera;
  if (!camera.OpenCamera(1) || !camera.InitCamera() || !camera.SetHardwareBin(true) ||
      !camera.SetResolution(kW, kH, 4, 4)) {
    state.SkipWithError("the camera did not start");
    return;
  }
  camera.SetHPCStates(false);
  camera.DisableDarkSubtract(false);
  const int bytes = camera.CalcFrameSize();
  if (bytes != 2 * kW * 2 * kH * 2) {
    state.SkipWithError("not the 2 x 2 readout");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(bytes)), out(size_t{kW} * kH * 2);
  std::mt19937 rng(13);
  for (auto& b : frame) b = static_cast<uint8_t>(rng());
  cv::setNumThreads(1);
  const cv::Mat source(2 * kH, 2 * kW, CV_16UC1, frame.data());
  cv::Mat binned(kH, kW, CV_16UC1);
  CCirBuff& ring = *camera.pCirBuff;
  const auto offer = [&] {
    if (ring.InsertBuff(frame.data(), bytes, 0, 0, 0, 0, 0, 0) != 0) state.SkipWithError("the ring refused a frame");
  };
  const auto get_image = [&] {
    if (!camera.GetImage(out.data(), static_cast<int>(out.size()), 5000)) state.SkipWithError("no frame");
  };
  offer();
  get_image();  // the first frame brings the buffers in
  long allocated = 0, frames = 0;
  std::vector<double> units, references;
  for (auto _ : state) {
    offer();
    const long before = ktr_bench_allocations();
    const double unit = ktr_bench::thread_seconds(get_image);
    allocated += ktr_bench_allocations() - before;
    const double reference =
        ktr_bench::thread_seconds([&] { cv::resize(source, binned, binned.size(), 0, 0, cv::INTER_AREA); });
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(binned.data);
    state.SetIterationTime(unit);
    units.push_back(unit);
    references.push_back(reference);
    ++frames;
  }
  const double u = ktr_bench::median(units), r = ktr_bench::median(references);
  state.counters["ratio"] = r > 0 ? u / r : 0;
  state.counters["unit_ms"] = u * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_GetImage_Ruv2600_HardwareBin4Raw16_vs_resize_area)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
