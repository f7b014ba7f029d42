// The tone table and the 16-bit repacking of HVXBASE over a 4656 x 3522 frame, each against
// one memcpy of the 16-bit frame timed in the same iteration. Reports "ratio" (unit time /
// memcpy time) and the unit's heap allocations per frame ("allocations_per_frame"):
// - ApplyToneLUT on the 16-bit frame, the table built once before, each iteration on a fresh
//   copy of the noise frame (targets: ratio <= 4);
// - Convert16To8HighByte and Convert16To32 in place (targets: ratio <= 3).

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "bench/hvxccd/Hvx_Bench.h"
#include "sdk/hvxccd/src/HVXBASE.h"

namespace {

using bench_support::noise;

constexpr uint32_t kW = 4656, kH = 3522;
constexpr size_t kFrame = size_t{kW} * kH * 2;

// Runs `unit` over `frame` and one memcpy of the 16-bit frame in every iteration.
void against_memcpy(benchmark::State& state, std::vector<uint8_t>& frame, const std::function<void()>& unit) {
  hvx_bench::vs_memcpy(state, frame.data(), kFrame, frame.data(), [&] {
    unit();
    return true;
  });
  hvx_bench::bytes_processed(state, kFrame);
}

using hvx_bench::quiet;

void BM_ApplyToneLUT_16bit_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  HVXBASE cam;
  cam.cambits = 16;
  cam.SetBrightness(nullptr, 0.05);
  cam.SetContrast(nullptr, 0.2);
  cam.SetGamma(nullptr, 0.8);
  // Each frame is toned once, as it comes from the camera: every iteration tones a fresh copy
  // of the noise (copied untimed). Toned again and again, the frame would soon sit at the top
  // of the curve, on a few table entries that never leave the cache.
  const std::vector<uint8_t> sent = noise(kFrame, 11);
  std::vector<uint8_t> frame(kFrame);
  hvx_bench::vs_memcpy(
      state, frame.data(), kFrame, frame.data(), [&] { std::memcpy(frame.data(), sent.data(), kFrame); },
      [&] {
        cam.ApplyToneLUT(frame.data(), kW, kH, 16);
        return true;
      });
  hvx_bench::bytes_processed(state, kFrame);
}
BENCHMARK(BM_ApplyToneLUT_16bit_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Convert16To8HighByte_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  std::vector<uint8_t> frame = noise(kFrame, 12);
  against_memcpy(state, frame, [&] { HVXBASE::Convert16To8HighByte(frame.data(), kW, kH); });
}
BENCHMARK(BM_Convert16To8HighByte_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Convert16To32_4656x3522_vs_memcpy(benchmark::State& state) {
  quiet();
  // Room for the widened frame; its first half holds the 16-bit samples.
  std::vector<uint8_t> frame = noise(2 * kFrame, 13);
  against_memcpy(state, frame, [&] { HVXBASE::Convert16To32(frame.data(), kW, kH); });
}
BENCHMARK(BM_Convert16To32_4656x3522_vs_memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
