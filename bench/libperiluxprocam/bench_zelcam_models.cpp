// One frame of models 1 and 8 as the grabber takes it over the bench bus: the region step with
// nothing pending and the model's frame read (12-bit frames of model 1 rotated into place),
// against the transport's frame read of the same frame; counters "ratio" (unit time over
// reference time) and "allocations_per_frame" (the mark: 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/models/CZelModel01_07.h"
#include "libperiluxprocam/models/CZelModel08_09.h"
#include "sdk/usb/Usb_Library.h"

namespace {

template <typename Sensor>
void grab_frames(benchmark::State& state, uint64_t flags, uint32_t w, uint32_t h, bool wide) {
  Bench_Usb usb;
  usb.frame_bytes = w * h * (wide ? 2 : 1);
  Orvix::Usb_Library_Override seam(usb);
  ModelInfo model{};
  model.name = "bench";
  model.flag = flags;
  model.preview = 1;
  model.res[0] = ZelcamResolution{w, h};
  const zel::Transport_Shape shape = zel::transport_shape(Sensor::kClass);
  auto camera = std::make_unique<zel::Camera_Object<Sensor>>(
      "zt-1-5-1351-4474", true, false, &model, shape.transfer_size, shape.bulk_endpoint,
      zel::sensor_resolutions(Sensor::kClass, nullptr));
  zel::PLHlperBase& layer = *camera;
  if (layer.CheckInitUSB() != S_OK) {
    state.SkipWithError("open failed");
    return;
  }
  layer.pixel_format = wide ? 2 : 0;
  std::vector<uint8_t> raw(usb.frame_bytes), reference(usb.frame_bytes);
  const std::atomic<uint8_t> running{1};
  zel::Frame_Record frame;
  frame.pixels = frame.receive = raw.data();
  frame.pixel_format = layer.pixel_format;
  const uint32_t block =
      std::min<uint32_t>(Sensor::kClass <= 7 ? 64 * w : 131072, camera->CUsb::transfer_size());
  Ratio ratio;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    int status = 0;
    const long before = allocations_so_far();
    const double unit = seconds([&] {
      layer.SetRoi(frame);
      status = layer.GrabFrame(frame, w, h, nullptr, &running);
    });
    allocations += allocations_so_far() - before;
    ++frames;
    if (status != 1) {
      state.SkipWithError("no frame");
      break;
    }
    ratio.reference += seconds([&] {
      status =
          camera->CUsb::ReadFrame(reference.data(), &running, block, usb.frame_bytes, 0xFFFFFFFFu);
    });
    benchmark::DoNotOptimize(raw.data());
    benchmark::DoNotOptimize(reference.data());
    ratio.unit += unit;
    state.SetIterationTime(unit);
  }
  ratio.report(state);
  state.counters["allocations_per_frame"] =
      frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
}

void BM_Model01_GrabFrame_1280x960x8(benchmark::State& state) {
  grab_frames<zel::CZelModel01>(state, 0x80402219, 1280, 960, false);
}
BENCHMARK(BM_Model01_GrabFrame_1280x960x8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Model01_GrabFrame_1280x960x12_rotated(benchmark::State& state) {
  grab_frames<zel::CZelModel01>(state, 0x80402219, 1280, 960, true);
}
BENCHMARK(BM_Model01_GrabFrame_1280x960x12_rotated)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Model08_GrabFrame_1920x1080x12(benchmark::State& state) {
  grab_frames<zel::CZelModel08>(state, 0x85482219, 1920, 1080, true);
}
BENCHMARK(BM_Model08_GrabFrame_1920x1080x12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
