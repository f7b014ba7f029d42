#pragma once
// A main window with a camera connected through its real connection dialog, for the tests of
// its buttons, geometry and shutdown: scripted camera families (or the simulated webcam with
// its real family engine), an engine that stands in for the capture loop, and a processor
// whose exposure cancel and loop end can be scripted and whose calls are logged, so that a
// test can read the order of a shutdown from the log.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/splash.h>

#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Connection_Rig.h"
#include "Ui_Test_Support.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "camera/v4l2/V4L2_Rig.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "engine/capture/Video_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "sim/Sim_V4L2_Camera.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace main_window_rig {

using namespace std::chrono_literals;
using connection_test::Camera_Script;
using connection_test::Connection_Test;
using connection_test::Scripted_Processor;
using connection_test::pump;

// Stands in for a family's capture loop: while the loop runs it marks the stream as
// streaming and posts a frame-rate event every few milliseconds; with `ticking` false it
// ends at once. Its destruction is logged.
class Rig_Engine : public Orvix::Video_Engine {
 public:
  Rig_Engine(wxEvtHandler* window, Capture_State* state, bool ticking)
      : window_(window), state_(state), ticking_(ticking) {
    main_window = window;
  }
  ~Rig_Engine() override { log_line("[RIG] engine deleted", 37); }
  int32_t run_capture_loop() override {
    Ovx_SendEvent sender(window_);
    while (ticking_ && state_->loop_running.load()) {
      state_->streaming = true;
      sender.post_id_int(33, ID_FPS_UPDATE);
      std::this_thread::sleep_for(5ms);
    }
    log_line("[RIG] capture loop left", 37);
    return 0;
  }
  void calculate_colour_mode() override {}

 private:
  wxEvtHandler* window_;
  Capture_State* state_;
  bool ticking_;
};

// A scripted camera whose exposure cancel answers `cancel_result` and whose loop end and
// deletion are logged.
class Rig_Processor : public Scripted_Processor {
 public:
  using Scripted_Processor::Scripted_Processor;
  ~Rig_Processor() override { log_line("[RIG] processor deleted", 37); }
  void end_camera_loop(bool flag) override {
    log_line(std::string("[RIG] end camera loop ") + (flag ? "1" : "0"), 37);
    if (on_end_loop) on_end_loop();
  }
  bool cancel_exposure(bool) override {
    log_line("[RIG] cancel exposure", 37);
    return cancel_result;
  }
  void abort_exposure() override { log_line("[RIG] abort exposure", 37); }
  // With `fast_preview_control` set, generic control 23 is the camera's control 5023 and
  // reads `fast_preview`; every other control is the scripted camera's.
  int32_t map_control_id(int32_t generic_number) override {
    return fast_preview_control && generic_number == 23 ? 5023 : Scripted_Processor::map_control_id(generic_number);
  }
  int32_t poll_control_value(int32_t id) override {
    return id == 5023 ? fast_preview : Scripted_Processor::poll_control_value(id);
  }
  void set_control(int32_t id, int32_t value) override {
    if (id != 5023) return Scripted_Processor::set_control(id, value);
    log_line("[RIG] set control " + std::to_string(id) + " to " + std::to_string(value), 37);
    fast_preview = value;
  }
  bool fast_preview_control = false;
  bool cancel_result = true;
  int32_t fast_preview = 0;
  std::function<void()> on_end_loop;
};

class Main_Window_Rig : public Connection_Test {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::error_code ec;
    std::filesystem::remove_all(test_home() + "/.Orvix", ec);
    std::filesystem::remove_all(data_folder(), ec);
    User_Settings s;
    s.reset_defaults();
    s.path = data_folder();
    Monitor_Settings m;
    Window_Settings w;
    save_main_settings(s, m, w);
    saved_factory = UI__Orvix_Capture::engine_factory();
    saved_restart = UI__Orvix_Capture::restart_hook();
    UI__Orvix_Capture::restart_hook() = [this] { ++restarts; };
    window = new UI__Orvix_Capture("Orvix Capture (rig)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    window->Show();
    window->preview_surface_factory = []() -> std::unique_ptr<Orvix::Render_Backend> {
      return std::move(make_sim_backend().second);
    };
    window->connection_families = [this] { return families(); };
    seam->on_modal("UI__Camera_Connection", [this](const std::any& argument) {
      auto* d = std::any_cast<UI__Camera_Connection*>(argument);
      d->CallAfter([d] {
        choose_camera(*d, 0);
        choose_format(*d, 0);
        choose_resolution(*d, 0);
        press_connect(*d);
        if (d->IsModal()) d->Close(true);
      });
      return d->ShowModal();
    });
    pump(20);
  }
  void TearDown() override {
    close_main_window(window);
    window = nullptr;
    pump(20);
    UI__Orvix_Capture::engine_factory() = saved_factory;
    UI__Orvix_Capture::restart_hook() = saved_restart;
    Connection_Test::TearDown();
  }

  static std::string data_folder() { return test_home() + "/rig_data"; }

  Camera_Family_Table families() {
    Camera_Family_Table t = table();
    if (webcam) {
      t[2].placeholder = false;
      t[2].make = [this]() -> std::unique_ptr<Orvix::Cam_Processor> {
        return std::make_unique<Orvix::v4l2_Processor>(bus.device());
      };
    }
    for (int code : rig_families) {
      Camera_Script& s = scripts[static_cast<size_t>(code)];
      t[static_cast<size_t>(code)].make = [this, code, &s]() -> std::unique_ptr<Orvix::Cam_Processor> {
        auto made = std::make_unique<Rig_Processor>(code, s, journal);
        camera = made.get();
        return made;
      };
    }
    return t;
  }

  // Connects the first camera of connection family `code` with a stand-in engine.
  void connect_scripted(int code, bool ticking = true) {
    family(code);
    rig_families = {code};
    UI__Orvix_Capture::engine_factory() = [ticking](uint16_t, Engine_Parts& parts) {
      return std::unique_ptr<Orvix::Video_Engine>(
          std::make_unique<Rig_Engine>(parts.window, parts.state, ticking));
    };
    press(window, 10001);
    ASSERT_NE(window->processor, nullptr);
  }

  // Connects the simulated webcam with its real family engine.
  void connect_webcam() {
    v4l2_test::add_webcam(bus, 0);
    webcam = true;
    UI__Orvix_Capture::engine_factory() = [](uint16_t kind, Engine_Parts& parts) {
      return UI__Orvix_Capture::make_family_engine(kind, parts);
    };
    press(window, 10001);
    ASSERT_NE(window->processor, nullptr);
  }

  static void press(wxWindow* target, int id, wxEventType type = wxEVT_BUTTON) {
    wxCommandEvent event(type, id);
    event.SetEventObject(target);
    target->ProcessWindowEvent(event);
  }
  // Selects entry `n` of choice `id` and sends its event, as a user's pick does.
  void choose(int id, int n) {
    auto* c = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window));
    ASSERT_NE(c, nullptr);
    c->SetSelection(n);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(c);
    event.SetInt(n);
    window->ProcessWindowEvent(event);
  }
  template <class T = wxWindow>
  T* control(int id) const {
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  }

  std::string status(int field) const { return narrow(window->GetStatusBar()->GetStatusText(field)); }
  bool streaming() {
    return wait_for([this] { return window->capture_state.streaming.load() && window->stream_ready.load(); });
  }
  // `timeout` only guards a hang, within ctest's limit for a test.
  bool wait_for(const std::function<bool()>& done, std::chrono::seconds timeout = 2min) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump(5);
    }
    return true;
  }
  std::vector<Dialog_Request> boxes_with(const std::string& caption) {
    std::vector<Dialog_Request> found;
    for (const Dialog_Request& r : seam->requests())
      if (r.caption == caption) found.push_back(r);
    return found;
  }

  UI__Orvix_Capture* window = nullptr;
  UI__Orvix_Capture::Engine_Factory saved_factory;
  std::function<void()> saved_restart;
  int restarts = 0;
  Sim::Sim_V4L2_Camera bus;
  bool webcam = false;
  std::vector<int> rig_families;
  Rig_Processor* camera = nullptr;
};

}  // namespace main_window_rig
