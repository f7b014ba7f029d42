// GetImage of the DED128MC Pro on full RGB24 frames of 6032 x 4032 against CImgProc's RGB24
// conversion of the same frame alone, on the thread's processor time, in turns (counter
// "ratio", target: within 1.5; "allocations_per_frame", target: 0).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ktr/Ktr_Bench_Allocations.h"
#include "bench/ktr/Ktr_Bench_Timing.h"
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
  std::vector<uint8_t> out(static_cast<size_t>(bytes) * 3), converted(out.size());
  CImgProc reference_proc;
  reference_proc.InitColorTables();
  reference_proc.SetBayerMode(camera.iBayerPattern);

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
    double unit = 0, reference = 0;
    const auto timed_unit = [&] {
      offer();
      const long before = ktr_bench_allocations();
      unit = ktr_bench::thread_seconds(get_image);
      allocated += ktr_bench_allocations() - before;
      benchmark::DoNotOptimize(out.data());
    };
    const auto timed_reference = [&] {
      reference = ktr_bench::thread_seconds([&] {
        reference_proc.ConvertFrame(frame.data(), converted.data(), kWidth, kHeight, CImgProc::kColour, false, false);
        benchmark::ClobberMemory();
      });
    };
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
  const double u = ktr_bench::median(units), r = ktr_bench::median(references);
  state.counters["ratio"] = r > 0 ? u / r : 0;
  state.counters["unit_ms"] = u * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_GetImage_Ded128_FullRgb24_vs_conversion)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
