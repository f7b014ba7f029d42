// The HVX5II's live road in row-noise readout with nothing changed: one GetLiveFrame of a
// 1312 x 1024 8-bit frame (the frame from the queue, the cut from column 15 into the caller's
// 1280 x 1024 buffer) against one memcpy of the frame. Reports "ratio" (unit / memcpy), the
// control requests sent per frame ("requests_per_frame", expected 0) and the heap
// allocations per frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/HVX5II.h"

namespace {

using bench_support::noise;

void BM_Hvx5IIRowNoiseLiveRoad_1312x1024_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  hvx_bench::quiet();
  constexpr uint32_t kW = 1312, kH = 1024, kFrame = kW * kH, kOut = 1280;
  hvx_bench::Counting_Device device(0x1618, 0x0921);
  Orvix::Usb_Library_Override seam(device);
  static int tag = 0;
  auto* handle = reinterpret_cast<hvxccd_handle*>(&tag);
  HVX5II& cam = hvx_bench::open_in_first_slot<HVX5II>(handle, 0x1618, 0x0921);
  HVXCCDCameraSlot& s = cydev[0];
  s.frameQueue.Initialize(static_cast<int32_t>(3 * kFrame));
  cam.usbtype = 3;
  cam.camtype = 3001;
  cam.InitImageBuffers(0);
  cam.DeChipRowNoise(handle, 1);
  // Programs the 1312-column window and sets the engine up; the stream itself is fed below.
  cam.SetChipResolution(handle, 0, 0, kOut, kH);
  s.Live = 1;
  const std::vector<uint8_t> sent = noise(kFrame, 13);
  std::vector<uint8_t> frame(cam.GetChipMemoryLength());
  hvx_bench::live_road_vs_memcpy(state, cam, s, handle, device, sent, frame);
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
