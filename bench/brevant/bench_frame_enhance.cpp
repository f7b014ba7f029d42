// Balancing a 4096 x 3000 16-bit colour frame with 12 significant bits in place, by halves
// (mode 1) and by quadrants (mode 4), against one pass that maps every sample of the frame
// in place through a 4096-entry table, in the same run. Reports ratio = balancing time /
// mapping time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/Bench_Ratio.h"
#include "sdk/brevant/pipeline/Brcam_Frame_Enhance.h"

namespace {

constexpr uint32_t width = 4096, height = 3000, bits = 12;

// A smooth scene with a little noise whose right half and bottom-right quadrant read
// brighter, as a sensor with unequal halves delivers it.
std::vector<uint16_t> scene() {
  const std::vector<uint16_t> noise = bench_support::noise<uint16_t>(size_t(width) * height, 82);
  std::vector<uint16_t> frame(size_t(width) * height);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const size_t i = size_t(r) * width + c;
      double level = 300 + 3000.0 * (r + c) / (width + height) + (noise[i] & 63);
      if (c >= width / 2) level *= r >= height / 2 ? 1.08 : 1.04;
      frame[i] = uint16_t(uint32_t(level) << (16 - bits));
    }
  return frame;
}

void run(benchmark::State& state, int mode) {
  std::vector<uint16_t> frame = scene();
  std::vector<uint16_t> table(size_t(1) << bits);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t((i ^ 5) << (16 - bits));
  bench_support::Pair_Timer timer;
  for (auto _ : state) {
    timer.unit([&] {
      const int result =
          mode == 1
              ? BrcamFrameEnhanceMode1(frame.data(), width, height, false, true, bits, true, true)
              : BrcamFrameEnhanceMode4(frame.data(), width, height, false, true, bits, true, true);
      benchmark::DoNotOptimize(result);
      benchmark::ClobberMemory();
    });
    timer.reference([&] {
      for (uint16_t& sample : frame) sample = table[sample >> (16 - bits)];
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
}

void BM_EnhanceMode1_vs_TableMap(benchmark::State& state) { run(state, 1); }
void BM_EnhanceMode4_vs_TableMap(benchmark::State& state) { run(state, 4); }
BENCHMARK(BM_EnhanceMode1_vs_TableMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnhanceMode4_vs_TableMap)->Unit(benchmark::kMillisecond);

}  // namespace
