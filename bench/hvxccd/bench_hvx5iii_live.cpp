// The USB 3 family's live road for a 4144 x 3064 16-bit frame (no region, tone table or bin):
// the frame taken from the slot's queue, its byte order corrected and copied to the caller,
// against one memcpy of the frame. Reports "ratio" (road time / memcpy time) and the heap
// allocations per frame ("allocations_per_frame").

#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/HVX5IIIBASE.h"

namespace {

using bench_support::noise;

void BM_Hvx5IIILiveRoad16_4144x3064_vs_memcpy(benchmark::State& state) {
  hvxccd_internalReset();
  hvx_bench::quiet();
  constexpr uint32_t kW = 4144, kH = 3064, kFrame = kW * kH * 2;
  HVX5IIIBASE cam;
  cam.ccdimagew = cam.camx = kW;
  cam.ccdimageh = cam.camy = kH;
  cam.chipoutputbits = cam.cambits = 16;
  if (cam.SetChipResolution(nullptr, 0, 0, kW, kH) != 0 || cam.InitImageBuffers(0) != 0) {
    state.SkipWithError("no chip frame");
    return;
  }
  // The camera's slot, streaming: its handle only has to be its own.
  static int handle_tag = 0;
  auto* handle = reinterpret_cast<hvxccd_handle*>(&handle_tag);
  HVXCCDCameraSlot& s = cydev[0];
  {
    std::scoped_lock lock(cydevMutex);
    s.handle = handle;
  }
  s.frameQueue.Initialize(static_cast<int32_t>(2 * kFrame + kFrame / 2));
  s.liveFrameBytes = kFrame;
  s.Live = 1;
  const std::vector<uint8_t> sent = noise(kFrame, 7);
  std::vector<uint8_t> out(kFrame);
  hvx_bench::vs_memcpy(
      state, sent.data(), kFrame, out.data(), [&] { s.frameQueue.Put(sent.data(), kFrame); },
      [&] {
        uint32_t w = 0, h = 0, bpp = 0, channels = 0;
        return cam.GetLiveFrame(handle, &w, &h, &bpp, &channels, out.data()) == 0 && w == kW && h == kH;
      });
  hvx_bench::bytes_processed(state, kFrame);
  s.Live = 0;
  hvxccd_internalReset();
}
BENCHMARK(BM_Hvx5IIILiveRoad16_4144x3064_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
