#pragma once
// The camera object the Zelcam benchmarks work on: a colour model of the bench's own frame
// size with 8-bit and 12-bit formats (and any further model flags), on model 19's sensor
// class, and the allocation count of its video pass.

#include <algorithm>
#include <memory>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/ZelcamImpl.h"
#include "libperiluxprocam/models/CZelModel10_14_19.h"
#include "libperiluxprocam/periluxprocam.h"

using Bench_Camera = zel::Camera_Object<zel::CZelModel19>;

inline ModelInfo bench_model(uint32_t width, uint32_t height, uint64_t extra = 0) {
  ModelInfo m{};
  m.name = "bench";
  m.flag = 0x85482649ull | extra;  // a colour model with 8-bit and 12-bit formats
  m.maxspeed = 2;
  m.preview = 1;
  m.res[0] = ZelcamResolution{width, height};
  m.xpixsz = m.ypixsz = 3.75f;
  return m;
}

// `model` must outlive the camera.
inline std::unique_ptr<Bench_Camera> bench_camera(const ModelInfo& model) {
  return std::make_unique<Bench_Camera>("zt-1-5-1351-4474", true, false, &model, 262144, 1,
                                        zel::sensor_resolutions(19, nullptr));
}

// Frames of `raw_bytes` (noise, a histogram asked for on each) through ProcessFrame8 into a
// width x height RGB image after a first one, which may set things up; counter
// "allocations_per_frame" is what each allocated.
inline void count_allocations(benchmark::State& state, zel::PLHlperBase& layer, uint32_t width,
                              uint32_t height, size_t raw_bytes) {
  const std::vector<uint8_t> source = bench_support::noise(raw_bytes + 4096, 4321);
  std::vector<uint8_t> raw = source;
  std::vector<uint8_t> out(((size_t{width} * 3 + 3) & ~size_t{3}) * height);
  layer.pipe8->histogramRequest = 1;
  layer.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
  long allocated = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), raw.begin());
    layer.pipe8->histogramRequest = 1;
    const long before = allocations_so_far();
    const double unit =
        seconds([&] { layer.ProcessFrame8(raw.data(), out.data(), nullptr, 1, false); });
    allocated += allocations_so_far() - before;
    ++frames;
    benchmark::DoNotOptimize(out.data());
    state.SetIterationTime(unit);
  }
  state.counters["allocations_per_frame"] =
      frames > 0 ? static_cast<double>(allocated) / static_cast<double>(frames) : 0;
}
