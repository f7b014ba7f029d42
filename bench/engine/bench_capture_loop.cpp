// The whole capture loop against a bare loop, on a 1920 x 1080 RAW 8 colour stream: the
// engine's capture thread takes each frame from a camera that copies it out of memory,
// mirrors it, debayers it with the bilinear method, corrects it with a dark and a flat, and
// saves the RGB frames to a SER file; the bare loop does memcpy, libdc1394's bilinear
// demosaic and fwrite of the same frames into a file of the same folder. Each iteration runs
// one capture of `frames_per_run` frames through each, so the files stay bounded.
//
// The engine does what a capture does: its debayer and corrections share the work of a frame
// with its helper threads, while the bare loop runs on one thread. Both loops take turns, so
// they never compete with each other; on a machine busy with other work both are slowed, the
// engine's helpers the more, so read the ratio with the load average beside it.
//
// Counters: ratio = engine time / bare time; throughput_vs_bare = bare time / engine time
// (the engine's share of the bare loop's frame rate); fps of the engine's loop, and
// fps_vs_usb3 = that rate over the 193 frames a second that USB 3's 400 MB/s payload carries
// at this frame size; load_average = the system's one-minute load average at the end.

#include <benchmark/benchmark.h>
#include <dc1394/conversions.h>
#include <unistd.h>
#include <wx/event.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "engine/Calibration_Engine.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/ktr_Engine.h"
#include "sim/Sim_Scripted_Camera.h"

namespace {

constexpr uint16_t W = 1920, H = 1080;
constexpr size_t pixels = size_t{W} * H;
constexpr int frames_per_run = 20;
constexpr double usb3_payload_bytes_per_s = 400e6;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Counts the runs that ended.
class Run_Ends : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override {
    if (event->GetId() == ID_CAPTURE_FINISHED) {
      std::scoped_lock lock(mutex_);
      ++ends_;
      changed_.notify_all();
    }
    delete event;
  }
  void wait_for(int ends) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ends_ >= ends; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ends_ = 0;
};

class Quiet_Window : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override { delete event; }
};

std::vector<uint8_t> noise(size_t n) {
  std::mt19937 rng(11);
  std::vector<uint8_t> v(n);
  for (uint8_t& s : v) s = uint8_t(rng());
  return v;
}

void BM_capture_loop_vs_bare_loop(benchmark::State& state) {
  wxInitializer toolkit;
  const std::string folder = fs::temp_directory_path() / ("orvix_bench_loop_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::vector<uint8_t> raw = noise(pixels);

  std::mutex gate_mutex;
  std::condition_variable gate;
  int allowed = 0;
  std::atomic<bool> closing{false};
  std::atomic<int> run_start{-1}, run_end{-1};

  Sim::Camera_Setup setup;
  setup.width = W;
  setup.height = H;
  setup.format = Orvix::ktr_Engine::raw8;
  setup.colour = true;
  Sim::Sim_Scripted_Camera camera(setup);
  Capture_State capture_state;
  capture_state.raw_bayer = true;
  capture_state.bayer_auto = true;
  capture_state.flip_mode = 1;
  capture_state.output_mode = 2;
  capture_state.debayer_full = true;
  capture_state.debayer_algorithm = Orvix::Bayer_Engine::bilinear;
  capture_state.calibration_mode = 9;
  capture_state.save_format = 3;
  camera.set_capture_state(&capture_state);

  User_Settings settings;
  settings.path = folder;
  settings.prefix = "Bench";
  settings.extension = ".ser";
  settings.timestamp_toggle = false;
  settings.ser_time_stamps = false;
  Calibration_Selection calibration;
  Answer_Queue answers;
  Quiet_Window main_window;
  Run_Ends capture_target;
  const Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  Orvix::Cam_Processor* processor = &camera;

  Orvix::ktr_Engine engine(&main_window, &settings, &capture_state, processor, &calibration,
                           &answers);
  engine.set_capture_event_target(&capture_target);
  engine.set_lookup_table(&tables);
  Orvix::Calibration_Engine* masters = engine.create_calibration_engine();
  const size_t master_samples = pixels * 3;
  std::vector<uint32_t> dark(master_samples);
  std::vector<double> flat(master_samples);
  for (size_t i = 0; i < dark.size(); ++i) {
    dark[i] = uint32_t(i % 7);
    flat[i] = 0.9 + double(i % 5) * 0.05;
  }
  masters->set_dark_frame(std::move(dark));
  masters->set_flat_frame(std::move(flat));

  // The camera hands out frames while the benchmark allows them; every grab copies the same
  // raw frame into the engine, as a driver copies out of its own buffer.
  camera.generator = [&](int k) {
    std::unique_lock lock(gate_mutex);
    gate.wait(lock, [&] { return k < allowed || closing.load(); });
    if (closing.load()) return Sim::Grab_Step::error("closing");
    // Each run starts on its first grab and ends on its last.
    if (k == run_start.load()) capture_state.saving = true;
    if (k == run_end.load()) capture_state.finish_capture = true;
    Sim::Grab_Step step;
    step.borrowed = raw.data();
    step.borrowed_bytes = raw.size();
    return step;
  };

  std::thread capture([&] { engine.thread_main(); });

  std::vector<uint8_t> frame(pixels), rgb(pixels * 3);
  double engine_s = 0, bare_s = 0;
  int runs = 0, next_grab = 0;
  for (auto _ : state) {
    // The engine: one run of `frames_per_run` frames, from the first grab to the end event.
    run_start = next_grab;
    run_end = next_grab + frames_per_run - 1;
    const auto engine_start = Clock::now();
    {
      std::scoped_lock lock(gate_mutex);
      allowed = next_grab + frames_per_run;
    }
    gate.notify_all();
    capture_target.wait_for(++runs);
    const double engine_run = std::chrono::duration<double>(Clock::now() - engine_start).count();
    next_grab += frames_per_run;
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());

    // The bare loop on the same frames, into the same folder.
    const auto bare_start = Clock::now();
    const std::string bare_path = folder + "/bare.raw";
    FILE* file = std::fopen(bare_path.c_str(), "wb");
    for (int f = 0; f < frames_per_run; ++f) {
      std::memcpy(frame.data(), raw.data(), pixels);
      dc1394_bayer_decoding_8bit(frame.data(), rgb.data(), W, H, DC1394_COLOR_FILTER_GRBG,
                                 DC1394_BAYER_METHOD_BILINEAR);
      std::fwrite(rgb.data(), 1, rgb.size(), file);
    }
    std::fclose(file);
    const double bare_run = std::chrono::duration<double>(Clock::now() - bare_start).count();
    std::remove(bare_path.c_str());

    engine_s += engine_run;
    bare_s += bare_run;
    state.SetIterationTime(engine_run);
    benchmark::DoNotOptimize(rgb.data());
  }

  capture_state.loop_running = false;
  closing = true;
  gate.notify_all();
  capture.join();
  fs::remove_all(folder);

  const double frames = double(frames_per_run) * double(runs);
  const double fps = engine_s > 0 ? frames / engine_s : 0;
  const double usb3_fps = usb3_payload_bytes_per_s / double(pixels);
  state.counters["ratio"] = bare_s > 0 ? engine_s / bare_s : 0;
  state.counters["throughput_vs_bare"] = engine_s > 0 ? bare_s / engine_s : 0;
  state.counters["fps"] = fps;
  state.counters["bare_fps"] = bare_s > 0 ? frames / bare_s : 0;
  state.counters["usb3_fps"] = usb3_fps;
  state.counters["fps_vs_usb3"] = fps / usb3_fps;
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}
BENCHMARK(BM_capture_loop_vs_bare_loop)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
