#pragma once
// What the main window hands a family engine, and the engine's capture thread over it: a
// processor's state, settings, calibration and answers, the lookup tables, the events the
// engine and the processor post, and a preview on the simulated render back end.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "camera/vendor/Processor_Events.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/Video_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Test_Home.h"

namespace vendor_test {

class Engine_Run {
 public:
  explicit Engine_Run(Orvix::Cam_Processor* camera) : processor(camera) {
    settings.path = test_home() + "/unused";
    settings.prefix = "Run";
    settings.timestamp_toggle = false;
    settings.timestamp_adv = false;
    processor->set_capture_state(&state);
    processor->set_event_target(&processor_events);
  }
  ~Engine_Run() { stop(); }
  Engine_Run(const Engine_Run&) = delete;
  Engine_Run& operator=(const Engine_Run&) = delete;

  template <class Engine>
  void start() {
    engine = std::make_unique<Engine>(&main_window, &settings, &state, processor, &calibration,
                                      &answers);
    engine->set_capture_event_target(&capture_target);
    engine->set_lookup_table(&tables);
    auto [record, backend] = make_sim_backend();
    surface = record;
    engine->create_preview(&preview_mode, std::move(backend));
    Orvix::Video_Engine* running = engine.get();
    thread = std::thread([running] { running->thread_main(); });
  }

  // Waits for `count` presented previews that drew a camera frame. The preview draws its
  // blank image from the start, before the capture thread has taken a frame: the count
  // begins once the image it draws holds a picture.
  bool frames_shown(int count) {
    std::optional<size_t> first;
    return surface->wait_until(
        [count, &first](const Sim_Render_Record& r) {
          if (!first && std::any_of(r.images.begin(), r.images.end(),
                                    [](const auto& image) { return holds_picture(image.second); }))
            first = r.presented.size();
          if (!first) return false;
          return std::count_if(r.presented.begin() + static_cast<std::ptrdiff_t>(*first), r.presented.end(),
                               [](const Sim_Frame& f) { return !f.images.empty(); }) >= count;
        },
        std::chrono::minutes(2));
  }

  // As the main window stops a stream: the processor's camera loop is ended first, so that
  // a grab waiting for a frame returns, then the running flag is cleared and the thread
  // joined.
  void stop() {
    if (thread.joinable()) {
      processor->end_camera_loop(false);
      state.loop_running = false;
      thread.join();
    }
  }

  int thread_result() const {
    const auto ends = main_window.of(ID_CAPTURE_THREAD_ENDED);
    return ends.empty() ? -12345 : ends.back().value;
  }

  // The blank image is all zeros; a converted camera frame is opaque, even a black one.
  static bool holds_picture(const Sim_Image& image) {
    return std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t b) { return b != 0; });
  }

  Capture_State state;
  User_Settings settings;
  Calibration_Selection calibration;
  Answer_Queue answers;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::atomic<int32_t> preview_mode{0};
  vendor_test::Event_Recorder main_window, capture_target, processor_events;
  std::shared_ptr<Sim_Render_Record> surface;
  Orvix::Cam_Processor* processor;
  std::unique_ptr<Orvix::Video_Engine> engine;
  std::thread thread;
};

}  // namespace vendor_test
