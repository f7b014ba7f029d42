/*
 * Drives the capture dialog the way a user and a main window would, while an engine thread takes
 * scripted frames from a camera in memory. The rig wires settings, state, camera and engine
 * together, starts the thread, then opens the dialog on those same records. Frames pushed to the
 * camera pass through the engine, and the events posted to the main window land in a log guarded
 * by a mutex, which the waiting helpers poll while pumping the toolkit. Teardown runs in a fixed
 * order, because the thread uses the engine, the camera and the records until it is joined.
 */
#include "Capture_Rig.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "engine/capture/ktr_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Gui_Toolkit.h"
#include "support/Test_Home.h"

namespace Capture_Test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes ownership, as the toolkit's contract for queued events demands, and records at once on the
// posting thread, so an entry appears without the event loop running.
void Posted_Log::QueueEvent(wxEvent* event) {
  std::unique_ptr<wxEvent> owned(event);
  ProcessEvent(*owned);
}

// Events that are not command events keep the value 0. Only the append is locked, because the
// engine thread may post while a test reads.
bool Posted_Log::ProcessEvent(wxEvent& event) {
  Posted p;
  p.id = event.GetId();
  if (auto* command = dynamic_cast<wxCommandEvent*>(&event)) p.value = command->GetInt();
  std::scoped_lock lock(lock_);
  events_.push_back(p);
  return true;
}

// Returns a copy made under the lock, so callers can walk it while more events arrive.
std::vector<Posted> Posted_Log::events() const {
  std::scoped_lock lock(lock_);
  return events_;
}

std::vector<int> Posted_Log::ids() const {
  std::vector<int> out;
  for (const auto& e : events()) out.push_back(e.id);
  return out;
}

// Goes through events() and takes no lock itself: the mutex is not recursive, and locking it twice
// on one thread would be undefined.
std::vector<int> Posted_Log::values_of(int id) const {
  std::vector<int> out;
  for (const auto& e : events())
    if (e.id == id) out.push_back(e.value);
  return out;
}

void Posted_Log::clear() {
  std::scoped_lock lock(lock_);
  events_.clear();
}

Test_Wheel::Test_Wheel(uint16_t slots) { set_slots(slots); }

// Slots count from 0 and positions from 1, so slot 2 gives position 3. The move is noted before
// the throw, so failed attempts show in `moves` while `position` stays put.
int32_t Test_Wheel::move_to_position(int32_t slot) {
  moves.push_back(slot);
  if (move_fails) throw std::runtime_error("Invalid Filter Index");
  position = slot + 1;
  return position;
}

std::vector<uint8_t> pattern8(size_t samples, int frame) {
  std::vector<uint8_t> out(samples);
  // Frame 0 begins 3, 10, 17 and frame 1 begins 32, 39, 46. Values wrap at 256, and since 29 is
  // odd a frame's pattern first repeats 256 frames later.
  for (size_t i = 0; i < samples; ++i) out[i] = uint8_t((i * 7 + size_t(frame) * 29 + 3) & 0xFF);
  return out;
}

Sim::Camera_Setup Capture_Rig::mono_raw8(uint16_t kind, uint16_t width, uint16_t height) {
  Sim::Camera_Setup setup;
  setup.width = width;
  setup.height = height;
  setup.format = Orvix::ktr_Engine::raw8;
  setup.kind = kind;
  return setup;
}

Capture_Rig::Capture_Rig(uint16_t kind_, uint16_t width_, uint16_t height_, bool with_engine)
    : Capture_Rig(mono_raw8(kind_, width_, height_), with_engine) {}

Capture_Rig::Capture_Rig(const Sim::Camera_Setup& setup, bool with_engine)
    : kind(setup.kind),
      width(setup.width),
      height(setup.height),
      channels(setup.format == Orvix::ktr_Engine::rgb24 ? 3 : 1) {
  camera = std::make_unique<Sim::Sim_Scripted_Camera>(setup);
  camera->wait_limit = 60s;
  camera->set_capture_state(&state);
  processor = camera.get();
  settings.path = test_home();
  settings.prefix = "Run";
  settings.timestamp_toggle = false;
  settings.timestamp_adv = false;
  settings.save_directory_toggle = false;
  if (with_engine) {
    // Tables, file system and preview are all set before the thread starts, so the loop never sees
    // a half-wired engine.
    engine = std::make_unique<Orvix::ktr_Engine>(&main_window, &settings, &state, processor,
                                                 &calibration, &answers);
    engine->set_lookup_table(&tables);
    engine->set_file_seam(&files);
    auto [record, backend] = make_sim_backend();
    (void)record;
    engine->create_preview(&preview_mode, std::move(backend));
    Orvix::Video_Engine* e = engine.get();
    thread_ = std::thread([e] { e->thread_main(); });
  }
}

// The loop flag, the unplugged camera and the closed answer queue all come before the join, which
// waits until thread_main returns. The engine is freed only after that, as the thread holds a bare
// pointer to it. Without an engine there is no thread to join.
Capture_Rig::~Capture_Rig() {
  close_dialog();
  state.loop_running = false;
  camera->unplug();
  answers.close();
  if (thread_.joinable()) thread_.join();
  engine.reset();
  pump_events();
}

// The dialog gets pointers to the rig's own records, so it must not outlive the rig. A rig built
// without an engine hands it a null one. Call close_dialog before opening another, as `dialog`
// tracks a single window.
UI__Capture_Dialog& Capture_Rig::open(bool sixteen_bit, Orvix::FilterWheel_Engine* wheel) {
  Orvix::Video_Engine* e = engine.get();
  dialog = new UI__Capture_Dialog(nullptr, "Capture", &settings, &state, [e] { return e; }, wheel,
                                  processor, width, height, channels, kind, wheel != nullptr, &answers,
                                  processor->exposure_units_per_ms(), &main_window);
  dialog->replace_timer(std::make_unique<OvxTimer>());
  dialog->setup_save_format(sixteen_bit, processor->get_camera_name());
  dialog->refresh_summary();
  dialog->Show();
  pump_events();
  return *dialog;
}

// Destroy only schedules the deletion of a top-level window, so events are pumped to let it
// happen. Calling this with no dialog open does nothing.
void Capture_Rig::close_dialog() {
  if (!dialog) return;
  dialog->Destroy();
  dialog = nullptr;
  pump_events();
}

// The handler runs inside this call, so its effects are visible on return. The button's enabled
// state is not consulted.
void Capture_Rig::press(int id) {
  wxCommandEvent event(wxEVT_BUTTON, id);
  dialog->ProcessWindowEvent(event);
}

void Capture_Rig::choose(int id, int selection) {
  auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(id));
  ASSERT_NE(choice, nullptr) << id;
  // SetSelection raises no event by itself, so the choice event is built and sent by hand.
  choice->SetSelection(selection);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetInt(selection);
  dialog->ProcessWindowEvent(event);
}

void Capture_Rig::type(int id, const std::string& text) {
  auto* entry = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
  ASSERT_NE(entry, nullptr) << id;
  entry->SetValue(wxString::FromUTF8(text));  // raises the text event as typing does
}

void Capture_Rig::message(int code, int value, const std::string& text) {
  wxCommandEvent event(wxEVT_TEXT, code);
  event.SetInt(value);
  event.SetString(wxString::FromUTF8(text));
  dialog->ProcessWindowEvent(event);
}

// No real time passes: tick(2) simply runs the timer handler twice in a row.
void Capture_Rig::tick(int count) {
  for (int i = 0; i < count; ++i) {
    Ovx_TimerEvent event(OVX_TIMER_EVENT, UI__Capture_Dialog::id_timer);
    dialog->ProcessWindowEvent(event);
  }
}

bool Capture_Rig::deliver_frame() {
  // Counted before the push, or a quick engine thread could post first and the wait would miss it.
  // The frame has one sample per pixel, 16 x 12 = 192 by default, so this suits mono cameras.
  const size_t before = main_window.values_of(ID_CAPTURE_STATUS).size();
  camera->push(Sim::Grab_Step::frame8(pattern8(size_t{width} * height, frames_delivered++)));
  return pump_until([&] { return main_window.values_of(ID_CAPTURE_STATUS).size() > before; });
}

bool Capture_Rig::wait_run_end() {
  // Also true when no run has begun, so start one first. With no dialog open it waits out the time
  // limit and gives false.
  return pump_until([&] { return dialog && !dialog->is_capturing(); });
}

// Needs a running test, whose suite and name become the folder name. Slashes, which parameterised
// tests put in their names, would otherwise make nested folders.
void Capture_Rig::save_into_fresh_folder(int32_t format_8bit) {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string folder = test_home() + "/" + name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  settings.path = folder;
  settings.save_options_8bit = format_8bit;
}

// A missing folder yields an empty list through `ec`. The result is sorted because directory order
// is unspecified, and an empty `part` matches each regular file.
std::vector<std::string> Capture_Rig::saved_files(const std::string& part) const {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(settings.path, ec))
    if (entry.is_regular_file() && entry.path().filename().string().find(part) != std::string::npos)
      out.push_back(entry.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

int ffprobe_frame_count(const std::string& path) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  int frames = -1;
  // Empty or non-numeric output counts as a failure, which keeps it apart from a genuine count of
  // 0.
  if (!read || std::sscanf(line, "%d", &frames) != 1) return -1;
  return frames;
}

std::vector<std::string> texts_of(const Scripted_Dialogs& scripted, const std::string& kind) {
  std::vector<std::string> out;
  for (const auto& r : scripted.requests_of(kind)) out.push_back(r.request.text);
  return out;
}

// One pass over all requests keeps notices and questions interleaved as they were shown, which
// joining two requests_of lists would lose.
std::vector<Scripted_Request> program_boxes(const Scripted_Dialogs& scripted) {
  std::vector<Scripted_Request> out;
  for (const auto& r : scripted.all_requests())
    if (r.kind == "notice" || r.kind == "question") out.push_back(r);
  return out;
}

}  // namespace Capture_Test
