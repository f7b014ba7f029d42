// VNT library units against their references, timed in the same iteration; each reports unit
// time / reference time as the counter "ratio":
// - 2 x 2 software binning of a 4096 x 2160 16-bit GRBG frame (and a mono one) against a
//   memcpy of the input;
// - the display conversion of a 4096 x 2160 frame, per layout, against a memcpy of the
//   4-byte output;
// - a VNTGetVideoData cycle over the simulated camera, counting the allocations it makes
//   (counter "allocations_per_cycle").

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/DisplayConversion.h"
#include "libVNTCameraSDK/src/FrameConversion.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "bench/support/Allocation_Count.h"
#include "bench/support/Bench_Ratio.h"
#include "sim/Sim_Vnt_Camera.h"
#include "sim/Sim_Vnt_Sensor.h"

namespace {

using bench_support::noise;
using bench_support::Ratio;
using bench_support::seconds;

constexpr int kWidth = 4096, kHeight = 2160;

void BM_Bin2x2_16bit_vs_memcpy(benchmark::State& state) {
  const auto format = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> in = noise(size_t{kWidth} * kHeight * 2, 5);
  // Twelve-bit samples, as the sensors deliver them.
  for (size_t i = 1; i < in.size(); i += 2) in[i] &= 0x0F;
  std::vector<uint8_t> out(in.size() / 2), copy(in.size());
  Ratio ratio;
  for (auto _ : state) {
    ratio.unit += seconds([&] {
      vnt::software_bin(in.data(), kWidth, kHeight, format, 2, out.data(), nullptr, nullptr);
    });
    benchmark::DoNotOptimize(out.data());
    ratio.reference += seconds([&] { std::memcpy(copy.data(), in.data(), in.size()); });
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
}
BENCHMARK(BM_Bin2x2_16bit_vs_memcpy)
    ->Arg(0x0110002E)  // GRBG 16
    ->Arg(0x01100007)  // mono 16
    ->Unit(benchmark::kMillisecond);

void BM_DisplayConversion_vs_memcpy(benchmark::State& state) {
  const auto format = static_cast<uint32_t>(state.range(0));
  const size_t pixels = size_t{kWidth} * kHeight;
  const std::vector<uint8_t> in = noise(4 * pixels, 9);
  std::vector<uint8_t> out(4 * pixels), copy(4 * pixels);
  state.counters["shuffle"] = vnt::display_shuffle_available() ? 1 : 0;
  Ratio ratio;
  for (auto _ : state) {
    ratio.unit +=
        seconds([&] { vnt::convert_to_display(out.data(), in.data(), pixels, format, true); });
    benchmark::DoNotOptimize(out.data());
    ratio.reference += seconds([&] { std::memcpy(copy.data(), out.data(), out.size()); });
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  ratio.report(state);
}
BENCHMARK(BM_DisplayConversion_vs_memcpy)
    ->Arg(0x02180015)  // BGR8
    ->Arg(0x02180014)  // RGB8
    ->Arg(0x02200014)  // RGBA8
    ->Arg(0x01080000)  // mono 8
    ->Unit(benchmark::kMillisecond);

void quiet(const char*) {}

// One camera on the simulated bus, opened and streaming through the exported API.
struct Streaming_Camera {
  Streaming_Camera() : sensor(setup()) {
    vnt::set_log_sink(&quiet);
    vnt::SetCameraFactoryMaker(&Sim::make_vnt_global_factory);
    Sim::Vnt_Identity identity;
    identity.serial = "BENCH";
    hw = std::make_shared<Sim::Sim_Vnt_Hardware>(0x1301, identity, Sim::vnt_property_block());
    hw->frame_interval_us = 500;
    Sim::vnt_global_bus().plug(hw);
    VNTGetNumOfConnectedCameras();
    VNT_CAMERA_INFO info;
    VNTGetCameraInfo(&info, 0);
    id = info.CameraID;
    ok = VNTOpenCamera(id) == VNT_SUCCESS && VNTSetAutoSaveParam(id, 0) == VNT_SUCCESS &&
         VNTSetROIFormat(id, 0, 0, 1280, 960, 1) == VNT_SUCCESS &&
         VNTSetOutputImageType(id, VNT_IMG_RGB24) == VNT_SUCCESS &&
         VNTStartVideoCapture(id) == VNT_SUCCESS;
  }
  ~Streaming_Camera() {
    VNTCloseCamera(id);
    Sim::vnt_global_bus().unplug_all();
    vnt::DestroyCameraManager();
    vnt::SetCameraFactoryMaker(nullptr);
    vnt::set_log_sink(nullptr);
  }
  static Sim::Vnt_Sensor_Setup setup() {
    Sim::Vnt_Sensor_Setup s;
    s.config = Sim::vnt_sensor_config(1280, 960, 0b111, 0b1);
    s.media_types = {0x01080008};
    return s;
  }

  Sim::Sim_Vnt_Sensor_Registration sensor;
  std::shared_ptr<Sim::Sim_Vnt_Hardware> hw;
  int id = 0;
  bool ok = false;
};

void BM_VNTGetVideoData_cycle(benchmark::State& state) {
  Streaming_Camera camera;
  if (!camera.ok) {
    state.SkipWithError("the simulated camera did not stream");
    return;
  }
  std::vector<unsigned char> buffer(1280 * 960 * 3);
  const auto cycle = [&] {
    return VNTGetVideoData(camera.id, buffer.data(), static_cast<long>(buffer.size()), 1000);
  };
  for (int i = 0; i < 20; ++i) cycle();  // every pool buffer reaches the frame size
  long counted = 0, cycles = 0, failed = 0;
  for (auto _ : state) {
    const long before = allocation_count.load();
    if (cycle() != VNT_SUCCESS) ++failed;
    counted += allocation_count.load() - before;
    ++cycles;
  }
  state.counters["allocations_per_cycle"] =
      cycles ? static_cast<double>(counted) / static_cast<double>(cycles) : 0;
  state.counters["failed_cycles"] = static_cast<double>(failed);
}
BENCHMARK(BM_VNTGetVideoData_cycle)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
