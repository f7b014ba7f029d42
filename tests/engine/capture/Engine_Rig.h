#pragma once
// What the capture-engine tests share: an event target that records every event it is sent
// (and notices one delivered at once instead of queued), and a rig that plays the main
// window: it owns the capture state, the save settings, the answer queue and a scripted
// camera, creates a family engine over them, runs its capture thread and stops it.

#include <wx/event.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Event_Slot.h"
#include "app/User_Settings.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/Video_Engine.h"
#include "sim/Sim_Scripted_Camera.h"

class Sim_Render_Record;

namespace Engine_Test {

using namespace std::chrono_literals;

// How long a wait goes on before it gives up: only a guard against a hang, never a measure of
// how fast anything is, and well inside the test's own time-out so that the test says what hung.
inline constexpr std::chrono::milliseconds hang_guard = 2min;

struct Logged_Event {
  int id = 0;
  int value = 0;
  std::string text;
  bool at_once = false;  // delivered through ProcessEvent, not queued
  std::thread::id thread;
};

class Event_Log : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override;
  bool ProcessEvent(wxEvent& event) override;

  std::vector<Logged_Event> events() const;
  std::vector<Logged_Event> with_id(int id) const;
  int count(int id) const;
  // The ids in arrival order, leaving out the frame-rate updates.
  std::vector<int> ids_without_fps() const;
  // Both wait for the events themselves; the time-out only guards against a hang, long enough
  // for the sanitizer builds on a busy machine.
  bool wait_for(int id, int count = 1, std::chrono::milliseconds timeout = hang_guard) const;
  bool wait_until(const std::function<bool(const std::vector<Logged_Event>&)>& done,
                  std::chrono::milliseconds timeout = hang_guard) const;
  void clear();
  // With `holding` set, a queued event is recorded but not handled: it waits, as it would for
  // a window busy elsewhere, until `handle_held` hands every waiting one of kind `id` to a
  // handler that takes its values; the values each one brought, in order.
  std::atomic<bool> holding{false};
  std::vector<Slot_Values> handle_held(int id);
  // Texts the preview drew on any presented frame.
  static bool preview_showed(const Sim_Render_Record& surface, const std::string& text);

 private:
  void record(const wxEvent& event, bool at_once);
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Logged_Event> events_;
  std::vector<std::unique_ptr<wxEvent>> held_;
};

// The toolkit's base library, once per program.
void ensure_toolkit();

// A fresh folder below the test HOME named after the running test.
std::string fresh_folder(const std::string& leaf = "Capture");

// Waits until `done` holds, polling every millisecond; false after the time-out.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = hang_guard);

class Engine_Rig {
 public:
  explicit Engine_Rig(const Sim::Camera_Setup& setup);
  ~Engine_Rig();

  // Creates the family engine for the camera's kind (as the main window does).
  template <typename Engine>
  Engine& make() {
    auto engine = std::make_unique<Engine>(&main_window, &settings, &state, processor,
                                           &calibration, &answers);
    Engine& made = *engine;
    engine_ = std::move(engine);
    engine_->set_capture_event_target(&capture_target);
    engine_->set_lookup_table(&tables);
    return made;
  }
  Orvix::Video_Engine& engine() { return *engine_; }
  void adopt(std::unique_ptr<Orvix::Video_Engine> engine);

  // A preview over the simulated drawing surface; the capture log is made with it.
  void create_preview();
  // The capture thread on Video_Engine::thread_main.
  void start();
  // Clears the running flag and joins the thread (the camera is unplugged first when asked,
  // so that no grab waits for a step that will not come).
  void stop(bool unplug = true);
  bool running() const { return thread_.joinable(); }
  // Result of the thread as its end event carried it.
  int thread_result() const;

  // Save settings writing into `folder` with the prefix "Run", no time stamps.
  void save_into(const std::string& folder, int32_t format);
  // The files below the save folder whose names contain `part`, sorted.
  std::vector<std::string> saved_files(const std::string& part = "") const;

  Capture_State state;
  User_Settings settings;
  Calibration_Selection calibration;
  Answer_Queue answers;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::atomic<int32_t> preview_mode{0};
  Event_Log main_window;
  Event_Log capture_target;
  std::shared_ptr<Sim_Render_Record> surface;  // what the preview drew, once it exists
  std::unique_ptr<Sim::Sim_Scripted_Camera> camera;
  Orvix::Cam_Processor* processor = nullptr;

 private:
  std::unique_ptr<Orvix::Video_Engine> engine_;
  std::thread thread_;
};

// Frames with a pattern that differs between neighbours, rows and frames.
std::vector<uint8_t> pattern8(size_t samples, int frame);
std::vector<uint16_t> pattern16(size_t samples, int frame, uint16_t top = 4095);

}  // namespace Engine_Test
