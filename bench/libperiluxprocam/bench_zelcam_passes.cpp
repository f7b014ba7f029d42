// The Zelcam video pass on 1920 x 1080 8-bit frames:
// - the colour steps in bands with three worker threads against the same steps on the pass's
//   thread alone (a user demosaic hook that does nothing leaves the pass to the bands; the
//   steps: colour matrix with hue and saturation, tone curve, level range and curve). Counter
//   "speedup" is single-threaded time / banded time (the mark, on 8 or more processors: 2);
// - the allocations of the video pass after its first frame, for each demosaic method, for a
//   monochrome camera and for a camera of a luma/chroma format (counter
//   "allocations_per_frame", the mark: 0).

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "Bench_Zelcam_Camera.h"
#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;

void no_demosaic(unsigned, int, int, const void*, void*, unsigned char, void*) {}

// A camera whose pipeline has every colour step of the bands to do.
void heavy_colour(zel::PLHlperBase& layer) {
  zel::ImagePipeline8& p = *layer.pipe8;
  zel::PL_SetHSB(&p, 25, 160, 4);
  zel::PL_SetContrastGamma(&p, 15, 90);
  const uint8_t low[4] = {8, 8, 8, 0}, high[4] = {245, 245, 245, 255};
  p.SetLevelRange(low, high);
  p.curveTableOn = true;
  p.settings.optionFlags |= zel::kOptionCurveLinear;
}

void BM_ColourBands_three_workers_vs_one_1920x1080(benchmark::State& state) {
  const unsigned processors = std::thread::hardware_concurrency();
  const ModelInfo model = bench_model(kW, kH, 0);
  auto banded = bench_camera(model);
  auto single = bench_camera(model);
  banded->set_processor_count(8);
  banded->InitPipeLineStep2();
  for (auto* camera : {banded.get(), single.get()}) {
    heavy_colour(*camera);
    camera->pipe8->demosaicCallback = &no_demosaic;
  }
  if (banded->pipe8->workerCount != 3 || single->pipe8->workerCount != 0) {
    state.SkipWithError("worker threads as expected did not start");
    return;
  }
  const std::vector<uint8_t> source = bench_support::noise(size_t{kW} * kH + 4096, 4321);
  std::vector<uint8_t> raw = source;
  std::vector<uint8_t> out(((size_t{kW} * 3 + 3) & ~size_t{3}) * kH);
  for (auto* camera : {banded.get(), single.get()})
    camera->ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  Ratio ratio;
  for (auto _ : state) {
    const double unit =
        seconds([&] { banded->ProcessFrame8(raw.data(), out.data(), nullptr, 1, false); });
    ratio.reference +=
        seconds([&] { single->ProcessFrame8(raw.data(), out.data(), nullptr, 1, false); });
    benchmark::DoNotOptimize(out.data());
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["speedup"] = ratio.unit > 0 ? ratio.reference / ratio.unit : 0;
  state.counters["processors"] = processors;
}
BENCHMARK(BM_ColourBands_three_workers_vs_one_1920x1080)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_VideoPass_allocations_by_method_1920x1080(benchmark::State& state) {
  const ModelInfo model = bench_model(kW, kH, 0);
  auto camera = bench_camera(model);
  camera->set_processor_count(8);
  camera->InitPipeLineStep2();
  heavy_colour(*camera);
  camera->pipe8->demosaicVideo = static_cast<int32_t>(state.range(0));
  camera->pipe8->settings.optionFlags |= 40u << zel::kOptionUsmShift;
  count_allocations(state, *camera, kW, kH, size_t{kW} * kH);
}
BENCHMARK(BM_VideoPass_allocations_by_method_1920x1080)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_VideoPass_allocations_monochrome_1920x1080(benchmark::State& state) {
  const ModelInfo model = bench_model(kW, kH, 0x10);
  auto camera = bench_camera(model);
  zel::PL_SetContrastGamma(camera->pipe8.get(), 15, 90);
  count_allocations(state, *camera, kW, kH, size_t{kW} * kH);
}
BENCHMARK(BM_VideoPass_allocations_monochrome_1920x1080)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_VideoPass_allocations_luma_chroma_1920x1080(benchmark::State& state) {
  const ModelInfo model = bench_model(kW, kH, 0x400000000);
  auto camera = bench_camera(model);
  camera->pixel_format = 11;
  heavy_colour(*camera);
  camera->pipe8->settings.flipBits = 2;
  count_allocations(state, *camera, kW, kH, size_t{kW} * kH * 2);
}
BENCHMARK(BM_VideoPass_allocations_luma_chroma_1920x1080)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
