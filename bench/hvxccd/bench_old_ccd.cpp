// The old CCD cameras' frame road after the bulk read, against one memcpy of the 16-bit
// frame, timed in the same iteration; each reports unit time / reference time as "ratio" and
// the heap allocations per frame as "allocations_per_frame":
// - the shared road of a 3328 x 2030 16-bit frame: region cut and copy into the caller's
//   buffer, at 16 bits and reduced to 8 bits;
// - the same with the shape's plain conversion of the transfer before it (1200 lead samples,
//   big-endian samples).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/hvxccd/src/Old_Ccd_Shape.h"
#include "sdk/hvxccd/src/hvxccd.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using bench_support::noise;
using bench_support::seconds;

constexpr uint32_t kW = 3328, kH = 2030;
constexpr uint16_t kLead = 1200;

constexpr Old_Ccd_Mode kModes[] = {{.bin = 1, .line_size = kW, .rows = kH, .lead = kLead, .psize = 26624,
                                    .width = kW, .height = kH, .effective = {}, .overscan = {}}};
constexpr uint32_t kControls[] = {6, 7, 8, 9, 21};
constexpr Old_Ccd_Model kModel{.unit = "BENCH.CPP", .image_width = kW, .image_height = kH, .pixel_um = 5.4,
                               .modes = kModes, .controls = kControls};

class Bench_Ccd : public Old_Ccd_Shape<HVXOLDBASE> {
 public:
  Bench_Ccd() : Old_Ccd_Shape(kModel) {}
};

void BM_OldCcdRoad_3328x2030_vs_memcpy(benchmark::State& state) {
  gl_msgEnable = 0;
  SetHVXCCDLogLevel(0);
  const uint32_t bits = static_cast<uint32_t>(state.range(0));
  const bool convert = state.range(1) != 0;
  Bench_Ccd cam;
  if (cam.InitImageBuffers(0) != 0 || cam.SetChipBinMode(nullptr, 1, 1) != 0 ||
      cam.SetChipResolution(nullptr, 0, 0, kW, kH) != 0 || cam.SetChipBitsMode(nullptr, bits) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  const size_t frame_bytes = size_t{kW} * kH * 2;
  // What the read leaves in the raw buffer: the transfer, or the image it converts to.
  const std::vector<uint8_t> transfer = noise(frame_bytes + 2 * size_t{kLead}, 11);
  std::vector<uint8_t> frame(frame_bytes), copy(frame_bytes);
  HVXBASE::Frame_Step step;
  step.width = kW;
  step.height = kH;
  step.bits = 16;
  step.high_bytes = bits == 8;
  bench_support::Ratio ratio;
  long allocations = 0;
  for (auto _ : state) {
    std::memcpy(cam.rawarray.get(), transfer.data(), transfer.size());
    const long before = allocation_count.load();
    uint32_t bpp = 0;
    const double t = seconds([&] {
      const uint32_t r = convert ? cam.deliverTransfer(frame.data(), &bpp) : cam.deliverFrame(step, frame.data());
      if (r != 0) state.SkipWithError("the road failed");
    });
    allocations += allocation_count.load() - before;
    ratio.unit += t;
    ratio.reference += seconds([&] { std::memcpy(copy.data(), transfer.data(), frame_bytes); });
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(copy.data());
    state.SetIterationTime(t);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame_bytes));
}
BENCHMARK(BM_OldCcdRoad_3328x2030_vs_memcpy)
    ->ArgNames({"bits", "convert"})
    ->Args({16, 0})
    ->Args({8, 0})
    ->Args({16, 1})
    ->Args({8, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
