// The HVX5II's live road in row-noise readout with nothing changed: one GetLiveFrame of a
// 1312 x 1024 8-bit frame (the frame from the queue, the cut from column 15 into the caller's
// 1280 x 1024 buffer) against one memcpy of the frame. Reports "ratio" (unit / memcpy), the
// control requests sent per frame ("requests_per_frame", expected 0) and the heap
// allocations per frame.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "bench/support/Bench_Usb_Device.h"
#include "sdk/hvxccd/src/HVX5II.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

// Answers every request and counts the control requests.
class Counting_Device : public Bench_Usb_Device {
 public:
  Counting_Device() : Bench_Usb_Device(0x1618, 0x0921) {}
  std::atomic<long> requests{0};
  int control_transfer(libusb_device_handle* h, uint8_t type, uint8_t request, uint16_t value,
                       uint16_t index, unsigned char* data, uint16_t length, unsigned int timeout) override {
    ++requests;
    return Bench_Usb_Device::control_transfer(h, type, request, value, index, data, length, timeout);
  }
};

void BM_Hvx5IIRowNoiseLiveRoad_1312x1024_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  constexpr uint32_t kW = 1312, kH = 1024, kFrame = kW * kH, kOut = 1280;
  Counting_Device device;
  Orvix::Usb_Library_Override seam(device);
  static int tag = 0;
  auto* handle = reinterpret_cast<hvxccd_handle*>(&tag);
  HVX5II* cam = nullptr;
  {
    auto object = std::make_unique<HVX5II>();
    cam = object.get();
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[0];
    s.qcam = std::move(object);
    s.handle = handle;
    s.vid = 0x1618;
    s.pid = 0x0921;
    s.linkKind = 3;
    s.isopen = 1;
    s.status = CAM_CONN_STATUS_TO_SDK;
  }
  HVXCCDCameraSlot& s = cydev[0];
  s.frameQueue.Initialize(static_cast<int32_t>(3 * kFrame));
  cam->usbtype = 3;
  cam->camtype = 3001;
  cam->InitImageBuffers(0);
  cam->DeChipRowNoise(handle, 1);
  // Programs the 1312-column window and sets the engine up; the stream itself is fed below.
  cam->SetChipResolution(handle, 0, 0, kOut, kH);
  s.Live = 1;
  const std::vector<uint8_t> sent = noise(kFrame, 13);
  std::vector<uint8_t> frame(cam->GetChipMemoryLength()), copy(kFrame);
  uint32_t w = 0, h = 0, bpp = 0, ch = 0;
  bench_support::Ratio ratio;
  long allocations = 0;
  const long requests_before = device.requests.load();
  for (auto _ : state) {
    s.frameQueue.Put(sent.data(), kFrame);
    const long before = allocation_count.load();
    const double t = seconds([&] {
      if (cam->GetLiveFrame(handle, &w, &h, &bpp, &ch, frame.data()) != 0) state.SkipWithError("no frame");
    });
    allocations += allocation_count.load() - before;
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), sent.data(), kFrame); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  const double n = static_cast<double>(state.iterations());
  state.counters["requests_per_frame"] = static_cast<double>(device.requests.load() - requests_before) / n;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / n;
  for (uint32_t r = 0; r < kH; ++r)
    if (std::memcmp(frame.data() + r * kOut, sent.data() + r * kW + 15, kOut) != 0) {
      state.SkipWithError("frame differs");
      break;
    }
  s.Live = 0;
  hvxccd_internalReset();
}
BENCHMARK(BM_Hvx5IIRowNoiseLiveRoad_1312x1024_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
