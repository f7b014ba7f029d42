#pragma once
// The camera object the Zelcam benchmarks work on: a colour model of the bench's own frame
// size with 8-bit and 12-bit formats (and any further model flags), on model 19's sensor
// class (the benchmarks set the pipeline up for their frame size).

#include <memory>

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
