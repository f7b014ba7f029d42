// A Zelcam camera streaming 1920 x 1080 8-bit frames at 120 frames per second over the bench
// bus, with the real camera threads, pulled by the application as each frame's event comes:
// - "pulled_fps" and "rate_vs_camera", the pulled rate over the camera's 120 (the mark: at
//   least 0.9);
// - "allocations_per_frame", what the library allocates while the stream runs after its
//   first frames (the mark: 0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Bench_Zelcam_Camera.h"
#include "Bench_Zelcam_Support.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int kFps = 120;

using Camera = Bench_Camera;

struct Puller {
  Camera* camera = nullptr;
  std::vector<uint8_t> image = std::vector<uint8_t>(size_t{kW} * kH * 3);
  std::atomic<int> pulled{0};
};

// Runs on the fill-buffer thread: each waiting frame is pulled at once.
void on_event(unsigned event, void* ctx) {
  auto* p = static_cast<Puller*>(ctx);
  if (event != 4) return;
  ZelcamFrameInfoV2 info{};
  if (p->camera->PullImageWithRowPitchV2(p->image.data(), 24, 0, &info) == S_OK) ++p->pulled;
}

void BM_Stream_1920x1080_at_120fps_pulled(benchmark::State& state) {
  Bench_Usb usb;
  usb.frame_bytes = kW * kH + 4;  // the samples and the trailer of this sensor
  usb.frame_period = std::chrono::nanoseconds(1000000000 / kFps);
  Orvix::Usb_Library_Override seam(usb);
  const ModelInfo model = bench_model(kW, kH);
  auto camera = bench_camera(model);
  Puller puller;
  puller.camera = camera.get();
  if (camera->start(nullptr, nullptr, nullptr, nullptr, nullptr, on_event, &puller, 0) != S_OK) {
    state.SkipWithError("start failed");
    return;
  }
  // The first frames settle the buffers made on first use.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (puller.pulled < 10 && std::chrono::steady_clock::now() < settle)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (puller.pulled < 10) {
    camera->stop();
    state.SkipWithError("no frames");
    return;
  }
  int frames = 0;
  long allocations = 0;
  double elapsed = 0;
  for (auto _ : state) {
    const int before = puller.pulled;
    const long allocated = allocations_so_far();
    const double s = seconds([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    allocations += allocations_so_far() - allocated;
    frames += puller.pulled - before;
    elapsed += s;
    state.SetIterationTime(s);
  }
  camera->stop();
  const double fps = elapsed > 0 ? frames / elapsed : 0;
  state.counters["pulled_fps"] = fps;
  state.counters["rate_vs_camera"] = fps / kFps;
  state.counters["allocations_per_frame"] = frames > 0 ? static_cast<double>(allocations) / frames : 0;
}
BENCHMARK(BM_Stream_1920x1080_at_120fps_pulled)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
