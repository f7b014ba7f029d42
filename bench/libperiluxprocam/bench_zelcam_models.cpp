// One frame of models 1, 8 and 22 as the grabber takes it over the bench bus: the region step
// with nothing pending and the model's frame read (12-bit frames of model 1 rotated into
// place; model 22's frame of a long exposure with its leading lines dropped and the sensor's
// restore list written), against the transport's frame read of the same frame; counters
// "ratio" (unit time over reference time) and "allocations_per_frame" (the mark: 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Bench_Zelcam_Support.h"
#include "libperiluxprocam/Model_Factories.h"
#include "libperiluxprocam/models/CZelModel01_07.h"
#include "libperiluxprocam/models/CZelModel08_09.h"
#include "libperiluxprocam/models/CZelModel22_25.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// A model's frame: its flags and size; the bytes the camera sends (0: the samples alone); for
// the models that have it, the long exposure's set-up left in place.
struct Bench_Frame {
  uint64_t flags;
  uint32_t w, h;
  bool wide;
  uint32_t bytes = 0;
  uint16_t ready_word = 0x385A;
  bool long_exposure = false;
};

template <typename Sensor>
void grab_frames(benchmark::State& state, const Bench_Frame& f) {
  const auto [flags, w, h, wide, bytes, ready_word, long_exposure] = f;
  Bench_Usb usb;
  usb.frame_bytes = bytes ? bytes : w * h * (wide ? 2 : 1);
  usb.ready_word = ready_word;
  if (long_exposure) usb.fill = 0;  // a footer of 0: the most leading lines to drop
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
  if constexpr (requires { camera->long_exposure; }) camera->long_exposure = long_exposure;
  std::vector<uint8_t> raw(usb.frame_bytes), reference(usb.frame_bytes);
  const std::atomic<uint8_t> running{1};
  zel::Frame_Record frame;
  frame.pixel_format = layer.pixel_format;
  const uint32_t block =
      std::min<uint32_t>(Sensor::kClass <= 7    ? 64 * w
                         : Sensor::kClass <= 9 ? 131072
                                               : 0x40000,
                         camera->CUsb::transfer_size());
  Ratio ratio;
  long allocations = 0, frames = 0;
  for (auto _ : state) {
    int status = 0;
    const long before = allocations_so_far();
    const double unit = seconds([&] {
      frame.pixels = frame.receive = raw.data();  // as the grabber sets them before each read
      layer.SetRoi(frame);
      status = layer.GrabFrame(frame, w, h, nullptr, &running);
    });
    allocations += allocations_so_far() - before;
    ++frames;
    if (status != 1) {
      state.SkipWithError("no frame");
      break;
    }
    if (long_exposure && frame.pixels == frame.receive) {
      state.SkipWithError("no leading lines dropped");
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
  grab_frames<zel::CZelModel01>(state, {0x80402219, 1280, 960, false});
}
BENCHMARK(BM_Model01_GrabFrame_1280x960x8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Model01_GrabFrame_1280x960x12_rotated(benchmark::State& state) {
  grab_frames<zel::CZelModel01>(state, {0x80402219, 1280, 960, true});
}
BENCHMARK(BM_Model01_GrabFrame_1280x960x12_rotated)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Model08_GrabFrame_1920x1080x12(benchmark::State& state) {
  grab_frames<zel::CZelModel08>(state, {0x85482219, 1920, 1080, true});
}
BENCHMARK(BM_Model08_GrabFrame_1920x1080x12)->UseManualTime()->Unit(benchmark::kMillisecond);

// The full 8-bit frame carries 20 lines beyond the image and a 4-byte trailer; its footer of 0
// drops 18 of them by moving the pixel pointer.
void BM_Model22_GrabFrame_4640x3506x8_long_exposure(benchmark::State& state) {
  grab_frames<zel::CZelModel22>(state,
                                {0x816B24D9, 4640, 3506, false, 4640 * (3506 + 20) + 4, 0x1200, true});
}
BENCHMARK(BM_Model22_GrabFrame_4640x3506x8_long_exposure)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
