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

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/Old_Ccd_Shape.h"

namespace {

using bench_support::noise;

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
  hvx_bench::quiet();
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
  std::vector<uint8_t> frame(frame_bytes);
  HVXBASE::Frame_Step step;
  step.width = kW;
  step.height = kH;
  step.bits = 16;
  step.high_bytes = bits == 8;
  uint32_t bpp = 0;
  hvx_bench::vs_memcpy(
      state, transfer.data(), frame_bytes, frame.data(),
      [&] { std::memcpy(cam.rawarray.get(), transfer.data(), transfer.size()); },
      [&] {
        return (convert ? cam.deliverTransfer(frame.data(), &bpp) : cam.deliverFrame(step, frame.data())) == 0;
      },
      "the road failed");
  hvx_bench::bytes_processed(state, frame_bytes);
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
