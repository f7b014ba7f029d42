#pragma once
// What the capture-dialog tests share: a handler that records what the dialog posts to the
// main window, a small filter wheel in memory, and a rig that plays the main window: it owns
// the records, a scripted camera and the KTR family engine over it with its capture thread,
// and opens the capture dialog as the main window does, with a timer that only the test
// ticks.

#include <wx/event.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "engine/FilterWheel_Engine.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/Video_Engine.h"
#include "sim/Sim_File_System.h"
#include "sim/Sim_Scripted_Camera.h"
#include "support/Scripted_Dialogs.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace Capture_Test {

struct Posted {
  int id = 0;
  int value = 0;
};

// Stands in for the main window: records every event posted to it, in order.
class Posted_Log : public wxEvtHandler {
 public:
  void QueueEvent(wxEvent* event) override;
  bool ProcessEvent(wxEvent& event) override;
  std::vector<Posted> events() const;
  std::vector<int> ids() const;
  std::vector<int> values_of(int id) const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::vector<Posted> events_;
};

// A filter wheel in memory: moves at once, or throws when `move_fails` is set.
class Test_Wheel final : public Orvix::FilterWheel_Engine {
 public:
  explicit Test_Wheel(uint16_t slots);
  void discover() override {}
  void connect(int32_t) override {}
  void close() override {}
  int32_t move_to_position(int32_t slot) override;
  int32_t get_position() override { return position; }
  int32_t position = 1;
  bool move_fails = false;
  std::vector<int32_t> moves;
};

// Frames the scripted camera delivers: a pattern that differs from frame to frame.
std::vector<uint8_t> pattern8(size_t samples, int frame);

class Capture_Rig {
 public:
  // A mono 8-bit camera of `kind` (1 a KTR camera, 3 a Morane, 4 a DSLR) with the
  // frame size given; the engine runs only when `with_engine`.
  explicit Capture_Rig(uint16_t kind = 1, uint16_t width = 16, uint16_t height = 12,
                       bool with_engine = true);
  // Any camera the KTR family engine can stream (a colour RGB 24 camera, for one).
  explicit Capture_Rig(const Sim::Camera_Setup& setup, bool with_engine = true);
  ~Capture_Rig();

  // The dialog as the main window opens it: constructor, setup_save_format, refresh_summary,
  // show.
  UI__Capture_Dialog& open(bool sixteen_bit = false, Orvix::FilterWheel_Engine* wheel = nullptr);
  void close_dialog();

  // Handlers run as the toolkit runs them.
  void press(int id);
  void choose(int id, int selection);
  void type(int id, const std::string& text);
  void message(int code, int value, const std::string& text = {});
  void tick(int count = 1);

  // Delivers one frame to the engine and waits until the dialog has heard of it (a count
  // or the end of the run); false on a time-out.
  bool deliver_frame();
  bool wait_run_end();

  // Save settings writing into a fresh folder below the test HOME.
  void save_into_fresh_folder(int32_t format_8bit);
  std::vector<std::string> saved_files(const std::string& part = "") const;

  Scripted_Dialogs scripted;
  Capture_State state;
  User_Settings settings;
  Calibration_Selection calibration;
  Answer_Queue answers;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::atomic<int32_t> preview_mode{0};
  Posted_Log main_window;
  Sim::Sim_File_System files;  // the writers' file system: real files, faults on request
  std::unique_ptr<Sim::Sim_Scripted_Camera> camera;
  Orvix::Cam_Processor* processor = nullptr;
  std::unique_ptr<Orvix::Video_Engine> engine;
  UI__Capture_Dialog* dialog = nullptr;
  uint16_t kind;
  uint16_t width, height;
  uint16_t channels = 1;
  int frames_delivered = 0;

 private:
  static Sim::Camera_Setup mono_raw8(uint16_t kind, uint16_t width, uint16_t height);
  std::thread thread_;
};

// The number of frames ffprobe counts in a file; -1 when it fails.
int ffprobe_frame_count(const std::string& path);
// The texts of the requests of one kind ("message", "notice", "question", "modal"), in order.
std::vector<std::string> texts_of(const Scripted_Dialogs& scripted, const std::string& kind);
// The requests shown in the program's own message box (notices and questions), in order.
std::vector<Scripted_Request> program_boxes(const Scripted_Dialogs& scripted);

}  // namespace Capture_Test
