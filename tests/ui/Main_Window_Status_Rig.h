#pragma once
// A real main window under Xvfb for the status-bar, timer and connection-monitor tests: the
// scripted dialog seam, a scripted camera attached without the connection dialog, an engine
// that runs no thread, and helpers that dispatch worker messages and timer ticks the way the
// event loop delivers them. No test waits for a timer: ticks are dispatched as events.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/splash.h>
#include <wx/statusbr.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Connection_Rig.h"
#include "Ui_Test_Support.h"
#include "app/OvxTimer.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "engine/capture/Video_Engine.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace status_test {

// An engine object without a capture thread; its failure count can be set.
class Idle_Engine : public Orvix::Video_Engine {
 public:
  int32_t run_capture_loop() override { return 0; }
  void calculate_colour_mode() override {}
  void set_failures(int32_t n) { exposure_failures = n; }
};

// The scripted camera with the answers these tests need: colour or not, and control writes
// that are recorded or refused.
class Status_Processor : public connection_test::Scripted_Processor {
 public:
  using Scripted_Processor::Scripted_Processor;
  bool is_colour_format() override { return colour; }
  int32_t map_control_id(int32_t generic_number) override { return 100 + generic_number; }
  void set_control(int32_t id, int32_t value) override {
    if (!control_error.empty()) throw std::runtime_error(control_error);
    writes.push_back(std::to_string(id) + "=" + std::to_string(value));
  }
  bool colour = false;
  std::string control_error;
  std::vector<std::string> writes;
};

class Status_Window_Test : public connection_test::Connection_Test {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (status)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    window->handler_trace = [this](std::string_view name) { trace.emplace_back(name); };
    connection_test::pump(20);
  }
  void TearDown() override {
    close_main_window(window);
    window = nullptr;
    connection_test::pump(20);
    Connection_Test::TearDown();
  }

  // A camera of `kind` named "Camera A", attached as a connection leaves it; with `engine`
  // an engine object without a thread too.
  Status_Processor& attach_camera(uint16_t kind, bool with_engine = true) {
    family(1);
    auto made = std::make_unique<Status_Processor>(1, scripts[1], journal);
    made->open_camera(0);
    Status_Processor& camera = *made;
    window->processor = std::move(made);
    window->camera_kind = kind;
    window->camera_connected = true;
    if (with_engine) window->engine = std::make_unique<Idle_Engine>();
    return camera;
  }

  // Delivers a worker message as the event loop does.
  void post(int code, int value = 0, const std::string& text = {}) {
    wxCommandEvent event(wxEVT_TEXT, code);
    event.SetInt(value);
    event.SetString(wxString::FromUTF8(text));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void tick(int timer_id) {
    Ovx_TimerEvent event(OVX_TIMER_EVENT, timer_id);
    window->ProcessWindowEvent(event);
  }
  std::string status(int field) const { return narrow(window->GetStatusBar()->GetStatusText(field)); }
  std::vector<Dialog_Request> shown(const std::string& caption) { return boxes(caption); }

  UI__Orvix_Capture* window = nullptr;
  std::vector<std::string> trace;
};

}  // namespace status_test
