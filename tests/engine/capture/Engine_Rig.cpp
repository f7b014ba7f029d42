/*
 * Records the events a capture engine sends and drives that engine on its own thread against a
 * scripted camera. The engine's thread writes into the event logs while the test thread reads or
 * waits, so one mutex per log guards both the recorded and the held events. A test builds the rig,
 * gives it an engine, optionally adds a preview, starts the thread, waits on a log and then stops.
 * Helpers supply an empty folder per test and reproducible frame data.
 */
#include "Engine_Rig.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <algorithm>
#include <filesystem>

#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Test_Home.h"

namespace Engine_Test {

namespace fs = std::filesystem;

namespace {

class Toolkit_Cleanup : public ::testing::Environment {
 public:
  // Runs after the last test; the flag skips the shutdown when no test brought the toolkit up.
  void TearDown() override {
    if (started) wxUninitialize();
    started = false;
  }
  bool started = false;
};
Toolkit_Cleanup* const toolkit_cleanup = static_cast<Toolkit_Cleanup*>(
    ::testing::AddGlobalTestEnvironment(new Toolkit_Cleanup));  // gtest takes ownership

}  // namespace

void ensure_toolkit() {
  if (toolkit_cleanup->started) return;
  wxInitialize();
  toolkit_cleanup->started = true;
}

// Copies the values out, so the log entry stays usable after the event is deleted. The thread id
// is the sender's, because this runs on the calling thread.
void Event_Log::record(const wxEvent& event, bool at_once) {
  Logged_Event e;
  e.id = event.GetId();
  e.at_once = at_once;
  e.thread = std::this_thread::get_id();
  if (const auto* command = dynamic_cast<const wxCommandEvent*>(&event)) {
    e.value = command->GetInt();
    e.text = std::string(command->GetString().utf8_str());
  }
  {
    std::scoped_lock lock(lock_);
    events_.push_back(std::move(e));
  }
  changed_.notify_all();
}

// Unless `holding` is set, the event is deleted on return, once its values are recorded.
void Event_Log::QueueEvent(wxEvent* event) {
  record(*event, false);
  std::unique_ptr<wxEvent> queued(event);  // queued events belong to the receiver
  if (!holding.load()) return;
  std::scoped_lock lock(lock_);
  held_.push_back(std::move(queued));
}

// Moves the matching events out under the lock and takes their values after releasing it, so
// senders aren't blocked meanwhile. Events of other ids stay held in their order.
std::vector<Slot_Values> Event_Log::handle_held(int id) {
  std::vector<std::unique_ptr<wxEvent>> mine;
  {
    std::scoped_lock lock(lock_);
    for (auto it = held_.begin(); it != held_.end();) {
      if ((*it)->GetId() == id) {
        mine.push_back(std::move(*it));
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<Slot_Values> taken;
  for (auto& event : mine)
    if (auto* command = dynamic_cast<wxCommandEvent*>(event.get())) taken.push_back(take_values(*command));
  return taken;
}

bool Event_Log::ProcessEvent(wxEvent& event) {
  record(event, true);
  return true;
}

std::vector<Logged_Event> Event_Log::events() const {
  std::scoped_lock lock(lock_);
  return events_;
}

std::vector<Logged_Event> Event_Log::with_id(int id) const {
  std::vector<Logged_Event> out;
  for (const auto& e : events())
    if (e.id == id) out.push_back(e);
  return out;
}

int Event_Log::count(int id) const { return int(with_id(id).size()); }

std::vector<int> Event_Log::ids_without_fps() const {
  std::vector<int> out;
  for (const auto& e : events())
    if (e.id != ID_FPS_UPDATE) out.push_back(e.id);
  return out;
}

bool Event_Log::wait_for(int id, int wanted, std::chrono::milliseconds timeout) const {
  // Counts in the vector it is handed: `count()` would lock the mutex that the wait already holds.
  return wait_until(
      [&](const std::vector<Logged_Event>& all) {
        return std::count_if(all.begin(), all.end(), [&](const auto& e) { return e.id == id; }) >=
               wanted;
      },
      timeout);
}

bool Event_Log::wait_until(const std::function<bool(const std::vector<Logged_Event>&)>& done,
                           std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  // The predicate is tested before sleeping, so events recorded earlier count too. It runs with
  // `lock_` held and must not call this log's locking methods.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

void Event_Log::clear() {
  // Held events are left waiting.
  std::scoped_lock lock(lock_);
  events_.clear();
}

bool Event_Log::preview_showed(const Sim_Render_Record& surface, const std::string& text) {
  for (const Sim_Frame& frame : surface.frames())
    for (const Sim_Text& t : frame.texts)
      if (t.text.find(text) != std::string::npos) return true;
  return false;
}

std::string fresh_folder(const std::string& leaf) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterized test names contain slashes, which would nest folders: "Set/0" and "Case" give
  // "Set_0_Case".
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string folder = test_home() + "/" + name + "/" + leaf;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

Engine_Rig::Engine_Rig(const Sim::Camera_Setup& setup)
    : camera(std::make_unique<Sim::Sim_Scripted_Camera>(setup)), processor(camera.get()) {
  ensure_toolkit();
  camera->set_capture_state(&state);
  settings.path = test_home() + "/unused";
  settings.prefix = "Run";
  settings.timestamp_toggle = false;
  settings.timestamp_adv = false;
}

Engine_Rig::~Engine_Rig() {
  // The thread uses the engine through a raw pointer, so it must be joined before the engine is
  // destroyed.
  if (thread_.joinable()) stop();
  engine_.reset();
}

void Engine_Rig::adopt(std::unique_ptr<Orvix::Video_Engine> engine) { engine_ = std::move(engine); }

void Engine_Rig::create_preview() {
  auto [record, backend] = make_sim_backend();
  surface = record;
  engine_->create_preview(&preview_mode, std::move(backend));
}

void Engine_Rig::start() {
  Orvix::Video_Engine* engine = engine_.get();
  thread_ = std::thread([engine] { engine->thread_main(); });
}

void Engine_Rig::stop(bool unplug) {
  // The flag is cleared before unplugging, so a grab released by the unplug finds the loop already
  // told to end.
  state.loop_running = false;
  if (unplug && camera) camera->unplug();
  if (thread_.joinable()) thread_.join();
}

int Engine_Rig::thread_result() const {
  const auto ends = main_window.with_id(ID_CAPTURE_THREAD_ENDED);
  // -12345 marks that no end event has arrived, distinct from the results 0 and -1.
  return ends.empty() ? -12345 : ends.back().value;
}

void Engine_Rig::save_into(const std::string& folder, int32_t format) {
  settings.path = folder;
  settings.prefix = "Run";
  settings.index = 1;
  settings.timestamp_toggle = false;
  settings.timestamp_adv = false;
  static const char* const extensions[] = {".avi", ".avi", ".bmp", ".ser", ".tiff", ".fits", ".png"};
  // Format 3 gives ".ser"; 7 or a negative value gives ".data".
  settings.extension = format >= 0 && format <= 6 ? extensions[format] : ".data";
  state.save_format = format;
  state.save_subfolder = false;
}

std::vector<std::string> Engine_Rig::saved_files(const std::string& part) const {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a missing folder yields an empty list instead of an exception.
  for (const auto& entry : fs::recursive_directory_iterator(settings.path, ec))
    if (entry.is_regular_file() && entry.path().filename().string().find(part) != std::string::npos)
      out.push_back(entry.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<uint8_t> pattern8(size_t samples, int frame) {
  std::vector<uint8_t> out(samples);
  // In frame 0, samples 0, 1 and 13 are 3, 10 and 99; sample 0 of frame 1 is 32.
  for (size_t i = 0; i < samples; ++i) out[i] = uint8_t((i * 7 + i / 13 * 5 + size_t(frame) * 29 + 3) & 0xFF);
  return out;
}

// Values stay within 0 to `top`: with 4095, sample 0 of frame 5 is 4990 % 4096 = 894.
std::vector<uint16_t> pattern16(size_t samples, int frame, uint16_t top) {
  std::vector<uint16_t> out(samples);
  for (size_t i = 0; i < samples; ++i)
    out[i] = uint16_t((i * 37 + i / 11 * 101 + size_t(frame) * 997 + 5) % (size_t(top) + 1));
  return out;
}

}  // namespace Engine_Test
