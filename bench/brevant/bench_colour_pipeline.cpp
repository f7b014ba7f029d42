// The per-conversion set-up of the Brevant colour pipeline against the least a conversion of
// a 1920 x 1080 16-bit frame costs, in the same run: the settings copy, the effective matrix
// built from them and the 16-bit tone table made current for an unchanged parametric curve,
// against one pass that maps every sample to a 24-bit pixel through a 65536-entry table.
// Reports ratio = set-up time / mapping time, and the allocations of a set-up.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sdk/brevant/Brcam_Pipeline.h"
#include "sdk/brevant/Brcam_Pool.h"

namespace {

constexpr uint32_t width = 1920, height = 1080;

void BM_ConversionSetUp_vs_TableMap(benchmark::State& state) {
  BrcamWorkerPool pool([] { return 1L; });
  const BrcamWorkerPoolOverride use(pool);
  BrcamColourPipeline pipeline;
  BrcamColourPipelineInit(&pipeline);
  // A camera's settings with every stage of the colour matrix in use, and a tone curve.
  BrcamPipeSetHue(&pipeline, 12.5);
  BrcamPipeSetSaturation(&pipeline, 1.3, 1.3);
  BrcamPipeSetChromaOffsets(&pipeline, 0.05, -0.04);
  BrcamPipeSetDigitalGain(&pipeline, 1.1);
  BrcamPipeSetToneGamma(&pipeline, 150, brcam_tone_selector);
  BrcamPipeSetToneContrast(&pipeline, 110, brcam_tone_selector);
  {
    // The first conversion after the change makes the table; the frames after it reuse it.
    BrcamPipeSettings first = pipeline.settings;
    BrcamPipePrepareToneTable16(&first, true);
  }

  const std::vector<uint16_t> frame = bench_support::noise<uint16_t>(size_t(width) * height, 78);
  std::vector<std::array<uint8_t, 3>> table(65536);
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = {uint8_t(i >> 8), uint8_t(i >> 7), uint8_t(i >> 9)};
  std::vector<uint8_t> rgb(size_t(width) * height * 3);

  bench_support::Pair_Timer timer;
  long allocations = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    timer.unit([&] {
      BrcamPipeSettings copy = pipeline.settings;
      const int built = BrcamPipeBuildColourTables(&pipeline, &copy);
      const bool table_ready = BrcamPipePrepareToneTable16(&copy, true);
      benchmark::DoNotOptimize(built);
      benchmark::DoNotOptimize(table_ready);
      benchmark::DoNotOptimize(copy.effective_matrix.coef);
      benchmark::DoNotOptimize(copy.tone_table16.get());
    });
    allocations += allocation_count.load() - before;
    timer.reference([&] {
      uint8_t* out = rgb.data();
      for (const uint16_t sample : frame) {
        const auto& pixel = table[sample];
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
        out += 3;
      }
      benchmark::ClobberMemory();
    });
  }
  timer.report(state);
  state.counters["allocations_per_setup"] = double(allocations) / double(state.iterations());
  BrcamColourPipelineFree(&pipeline);
}
BENCHMARK(BM_ConversionSetUp_vs_TableMap)->Unit(benchmark::kMicrosecond);

}  // namespace
