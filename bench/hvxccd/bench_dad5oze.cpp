// The live road of the 1280 x 960 register-shadow cameras with nothing changed: one
// GetLiveFrame (the shadow comparison, the frame from the queue, the delivery into the
// caller's buffer) against one memcpy of the frame. Reports "ratio" (unit / memcpy), the
// control requests sent per frame ("requests_per_frame", expected 0) and the heap
// allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/DAD5OZEBASE.h"

namespace {

using bench_support::noise;

void BM_Dad5ozeLiveRoad_1280x960_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  hvx_bench::quiet();
  constexpr uint32_t kW = 1280, kH = 960, kFrame = kW * kH;
  hvx_bench::Counting_Device device(0x1618, 0x0921);
  Orvix::Usb_Library_Override seam(device);
  static int tag = 0;
  auto* handle = reinterpret_cast<hvxccd_handle*>(&tag);
  DAD5OZEBASE& cam = hvx_bench::open_in_first_slot<DAD5OZEBASE>(handle, 0x1618, 0x0921);
  HVXCCDCameraSlot& s = cydev[0];
  s.frameQueue.Initialize(static_cast<int32_t>(3 * kFrame));
  cam.usbtype = 3;
  cam.camtype = 3002;
  cam.InitCameraConstructParam();
  cam.InitImageBuffers(0);
  cam.SetChipResolution(handle, 0, 0, kW, kH);
  // The first upload sends everything and sets the engine up; the stream itself is fed below.
  cam.UpdateParameters(handle);
  s.Live = 1;
  const std::vector<uint8_t> sent = noise(kFrame, 11);
  std::vector<uint8_t> frame(cam.GetChipMemoryLength());
  hvx_bench::live_road_vs_memcpy(state, cam, s, handle, device, sent, frame);
  if (std::memcmp(frame.data(), sent.data(), kFrame) != 0) state.SkipWithError("frame differs");
  s.Live = 0;
  hvxccd_internalReset();
}
BENCHMARK(BM_Dad5ozeLiveRoad_1280x960_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
