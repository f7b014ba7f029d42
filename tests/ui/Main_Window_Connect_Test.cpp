// Connecting a camera from the main window under Xvfb: the real connection dialog driven
// through its own handlers hands a camera over, the family engine starts with its preview and
// capture thread, the first frame applies the defaults; stream changes, recoveries and every
// failure of the way.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/splash.h>
#include <wx/statusbr.h>

#include <any>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Connection_Rig.h"
#include "Ui_Test_Support.h"
#include "app/OvxTimer.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "camera/v4l2/V4L2_Rig.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "display/Orvix_Histogram.h"
#include "engine/capture/Video_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "sim/Sim_V4L2_Camera.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace connection_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// An engine for families whose engine is not wanted here: while the loop runs it marks the
// stream as streaming and posts a frame-rate event every few milliseconds.
class Ticking_Engine : public Orvix::Video_Engine {
 public:
  Ticking_Engine(wxEvtHandler* window, Capture_State* state) : window_(window), state_(state) {
    main_window = window;
  }
  // Runs on the window's engine thread until loop_running goes false. The flag is looked at about
  // every 5 ms, so a thread that is being joined ends soon. The streaming flag is set on each
  // pass, not once, so it comes back if the window clears it while the loop runs.
  int32_t run_capture_loop() override {
    ++runs;
    Ovx_SendEvent sender(window_);
    while (state_->loop_running.load()) {
      state_->streaming = true;
      sender.post_id_int(33, ID_FPS_UPDATE);
      std::this_thread::sleep_for(5ms);
    }
    return 0;
  }
  void calculate_colour_mode() override {}
  // Counts the starts of the loop, so a restarted thread on the same engine shows as one more. It
  // is atomic because the test reads it while the engine thread may be writing.
  std::atomic<int> runs{0};

 private:
  wxEvtHandler* window_;
  Capture_State* state_;
};

// A scripted processor whose later calls can be made to fail.
class Driven_Processor : public Scripted_Processor {
 public:
  using Scripted_Processor::Scripted_Processor;
  // The call is written to the journal before it can throw, so a failing call is recorded too. For
  // each of the three error strings, empty means that the call succeeds.
  void end_camera_loop(bool flag) override {
    journal.push_back(std::string("end loop ") + (flag ? "true" : "false"));
    if (!end_loop_error.empty()) throw std::runtime_error(end_loop_error);
  }
  void force_reset() override { journal.push_back("force reset"); }
  // Only leaving the mode can fail; switching it on is accepted whatever the string holds.
  void set_long_exposure_mode(bool on) override {
    if (!on && !long_mode_error.empty()) throw std::runtime_error(long_mode_error);
  }
  std::string long_mode_error;
  // The error is thrown before the base class is reached. A test sets it after the first
  // connection, which opens the camera through this same method.
  void open_camera(int32_t index) override {
    if (!reopen_error.empty()) throw std::runtime_error(reopen_error);
    Scripted_Processor::open_camera(index);
  }
  std::string end_loop_error;
  std::string reopen_error;
};

class Main_Window_Connect : public Connection_Test {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so it has to be
    // looked for here before a window is built.
    if (IsSkipped() || HasFatalFailure()) return;
    save_first_start_settings(test_home() + "/data");
    // The engine factory belongs to the class, not to one window, and the tests replace it with
    // functions that capture their fixture. It is saved here and put back in TearDown so that no
    // later test calls into a fixture that is gone.
    saved_factory = UI__Orvix_Capture::engine_factory();
    window = new UI__Orvix_Capture("Orvix Capture (connect)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    window->preview_surface_factory = [this]() -> std::unique_ptr<Orvix::Render_Backend> {
      auto [record, backend] = make_sim_backend();
      surface = record;
      return backend;
    };
    // The table is built when the window asks for it, not now, so a test can still plug in the
    // webcam or name a driven family after SetUp.
    window->connection_families = [this] { return families(); };
    seam->on_modal("UI__Camera_Connection", [this](const std::any& argument) {
      auto* d = std::any_cast<UI__Camera_Connection*>(argument);
      // ShowModal() blocks until the dialog ends, so the test's actions are queued beforehand and
      // run inside the dialog's own event loop.
      d->CallAfter([this, d] {
        if (drive) drive(*d);
        // If the actions did not end the dialog it is closed here; otherwise ShowModal() would
        // wait for ever and the test would hang.
        if (d->IsModal()) d->Close(true);
      });
      const int result = d->ShowModal();
      // Runs after the dialog has finished and before the window gets its result, which lets a
      // test change the camera between the two.
      if (after_dialog) after_dialog();
      return result;
    });
    pump(20);
  }
  // Tests that loop over cases call TearDown and SetUp themselves to get a new window for each
  // case. The window goes first, while the factory and the base fixture's scripts it may still use
  // are in place.
  void TearDown() override {
    close_main_window(window);
    window = nullptr;
    pump(20);
    UI__Orvix_Capture::engine_factory() = saved_factory;
    Connection_Test::TearDown();
  }

  // The table the window's dialog lists: the scripted families, and the simulated webcam in
  // the V4L2 row when one is plugged in.
  Camera_Family_Table families() {
    Camera_Family_Table t = table();
    if (webcam) {
      t[2].placeholder = false;
      t[2].make = [this]() -> std::unique_ptr<Orvix::Cam_Processor> {
        return std::make_unique<Orvix::v4l2_Processor>(bus.device());
      };
    }
    // A family is driven when its key is in the map, even with a null pointer, so a test writes
    // driven[4] = nullptr before connecting and finds the processor there afterwards.
    for (auto& [code, processor] : driven) {
      Camera_Script& s = scripts[static_cast<size_t>(code)];
      // A copy with a name of its own, because C++17 does not let a lambda capture a structured
      // binding.
      const int family_code = code;
      t[static_cast<size_t>(code)].make = [this, family_code, &s]() -> std::unique_ptr<Orvix::Cam_Processor> {
        auto made = std::make_unique<Driven_Processor>(family_code, s, journal);
        // The window owns the processor; this pointer only looks at it and is no longer valid once
        // the window drops the camera.
        driven[family_code] = made.get();
        return made;
      };
    }
    return t;
  }

  // Must be called after SetUp, which saves the factory in force at that moment; called earlier,
  // the ticking factory would be taken for the original one and put back at the end.
  void use_ticking_engine() {
    UI__Orvix_Capture::engine_factory() = [this](uint16_t kind, Engine_Parts& parts) {
      kinds_built.push_back(kind);
      auto made = std::make_unique<Ticking_Engine>(parts.window, parts.state);
      // The engines are owned by the window, so these pointers may be followed only while the
      // window keeps the engine concerned. The number of entries stays correct after that.
      engines.push_back(made.get());
      return std::unique_ptr<Orvix::Video_Engine>(std::move(made));
    };
  }

  // Returns when the dialog has closed and the window has dealt with the result. The first frame
  // still needs its events handled, which is why streaming() comes after it.
  void press_window_connect() {
    wxCommandEvent event(wxEVT_BUTTON, 10001);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }

  // Connects the first camera of the list with format 0 and resolution `resolution`.
  void connect(int resolution = 0) {
    drive = [resolution](UI__Camera_Connection& d) {
      choose_camera(d, 0);
      choose_format(d, 0);
      choose_resolution(d, resolution);
      press_connect(d);
    };
    press_window_connect();
  }

  std::string status(int field) const { return narrow(window->GetStatusBar()->GetStatusText(field)); }

  // Lets the window handle its events until `done` holds; false after the time-out.
  // `timeout` only guards a hang, within ctest's limit for a test.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout = 2min) {
    // The steady clock is used because a change of the system time would shorten or stretch the
    // limit. The condition is tested before the clock, so one that already holds succeeds without
    // pumping.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pump(5);
    }
    return true;
  }
  // Looks at the status text rather than the state's flag: the engine thread sets the flag, but
  // the text appears only once the window has handled an event from the stream.
  bool streaming() { return pump_until([this] { return status(5) == "STATUS: Streaming"; }); }

  bool menu_enabled(int id) const { return window->GetMenuBar()->FindItem(id)->IsEnabled(); }
  wxChoice* choice(int id) const { return dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window)); }
  wxButton* connect_button() const { return dynamic_cast<wxButton*>(wxWindow::FindWindowById(10001, window)); }

  // Returns copies of all matching boxes since the window was made, so a second failure in the
  // same test is found at index 1.
  std::vector<Dialog_Request> boxes_with(const std::string& caption) {
    std::vector<Dialog_Request> found;
    for (const Dialog_Request& r : seam->requests())
      if (r.caption == caption) found.push_back(r);
    return found;
  }

  UI__Orvix_Capture* window = nullptr;
  UI__Orvix_Capture::Engine_Factory saved_factory;
  std::shared_ptr<Sim_Render_Record> surface;
  Sim::Sim_V4L2_Camera bus;
  bool webcam = false;
  std::map<int, Driven_Processor*> driven;
  std::function<void(UI__Camera_Connection&)> drive;
  std::function<void()> after_dialog;
  std::vector<uint16_t> kinds_built;
  std::vector<Ticking_Engine*> engines;
};

TEST_F(Main_Window_Connect, SimulatedWebcamConnectsStreamsAndAppliesTheDefaultsOnce) {
  Sim::Sim_V4L2_Node& node = v4l2_test::add_webcam(bus, 0);
  node.formats[0].description = "YUYV 4:2:2 packed, two bytes a pixel";
  webcam = true;
  int engines_made = 0;
  // Counts the engines and then builds the real one, so this test runs the family's own engine and
  // not the ticking one.
  UI__Orvix_Capture::engine_factory() = [&engines_made](uint16_t kind, Engine_Parts& parts) {
    ++engines_made;
    return UI__Orvix_Capture::make_family_engine(kind, parts);
  };
  Log_Capture log;
  connect(1);
  ASSERT_NE(window->processor, nullptr);
  EXPECT_EQ(window->camera_kind, 0);
  EXPECT_EQ(items(choice(12045)), (Lines{"8 x 4", "16 x 8"}));
  const Lines formats = items(choice(12046));
  ASSERT_EQ(formats.size(), 4u);
  // The list shows the first 18 characters of a description, here "YUYV 4:2:2 packed,".
  EXPECT_EQ(formats[0], std::string("YUYV 4:2:2 packed, two bytes a pixel").substr(0, 18));
  EXPECT_EQ(choice(12045)->GetSelection(), 1);
  EXPECT_FALSE(connect_button()->IsEnabled());
  EXPECT_EQ(tooltip_of(connect_button()),
            "Use the master reset function in the drop down menus before reconnecting a camera");
  EXPECT_FALSE(menu_enabled(10008));
  EXPECT_TRUE(menu_enabled(10021));
  EXPECT_TRUE(window->camera_connected.load());
  ASSERT_NE(window->engine, nullptr);
  EXPECT_NE(dynamic_cast<Orvix::uvc_Engine*>(window->engine.get()), nullptr);
  EXPECT_NE(window->engine_thread, nullptr);
  EXPECT_NE(window->engine->get_preview_screen(), nullptr);

  ASSERT_TRUE(streaming()) << status(5);
  EXPECT_EQ(status(0), "CAMERA: Sim Cam");
  EXPECT_TRUE(window->stream_ready.load());
  EXPECT_FALSE(window->defaults_pending);
  // More frames, no more defaults.
  pump(200);

  // A pixel-format change rebuilds the stream and applies the defaults once more.
  choice(12046)->SetSelection(v4l2_test::webcam_grey);
  ASSERT_EQ(engines_made, 1);
  ASSERT_TRUE(window->restart_stream());
  EXPECT_NE(window->engine.get(), nullptr);
  EXPECT_EQ(engines_made, 2);
  // Whether the new stream's first frame has been handled by now is not fixed, so either the
  // defaults are still pending or the status already says Streaming.
  EXPECT_TRUE(window->defaults_pending || status(5) == "STATUS: Streaming");
  ASSERT_TRUE(streaming()) << status(5);
  EXPECT_EQ(window->engine->get_format_code(), Orvix::uvc_Engine::grey8);
  pump(50);
  const std::string text = log.take();
  // One line for each of the two streams. The first stream went on for another 200 ms of frames,
  // so defaults applied at every frame would give a far higher count.
  EXPECT_EQ(count_of(text, "[MAIN] Camera is Streaming"), 2u);
  EXPECT_EQ(count_of(text, "[MAIN] Set camera default control values"), 2u);
}

TEST_F(Main_Window_Connect, ACancelledDialogChangesNothing) {
  family(4);
  drive = [](UI__Camera_Connection& d) { press_cancel(d); };
  press_window_connect();
  EXPECT_EQ(window->processor, nullptr);
  EXPECT_EQ(window->engine, nullptr);
  EXPECT_FALSE(window->camera_connected.load());
  EXPECT_TRUE(connect_button()->IsEnabled());
  // This menu item becomes enabled with a connected camera, as the webcam test shows, so here it
  // has to keep its starting state.
  EXPECT_FALSE(menu_enabled(10021));
  EXPECT_EQ(choice(12045)->GetCount(), 0u);
}

TEST_F(Main_Window_Connect, EnginesComeFromTheFactoryByKindWithTheirResolutionLists) {
  struct Case {
    int family;
    uint16_t kind;
    Lines resolutions;
  };
  const std::vector<Case> cases = {
      {4, 1, {"640 x 480", "1280 x 960", "Custom Resolution"}},
      {5, 2, {"640 x 480", "1280 x 960", "Custom Resolution"}},
      {9, 5, {"640 x 480", "1280 x 960", "Custom Resolution"}},
      {14, 9, {"640 x 480", "1280 x 960", "Custom Resolution"}},
      {11, 7, {"640 x 480", "1280 x 960"}},
      {8, 4, {"Calculating..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    // The first pass throws away the window gtest's own SetUp made. The scripts are cleared
    // between TearDown and SetUp, when no window or processor refers to them.
    TearDown();
    scripts = {};
    kinds_built.clear();
    engines.clear();
    SetUp();
    use_ticking_engine();
    family(c.family);
    connect();
    ASSERT_NE(window->processor, nullptr);
    EXPECT_EQ(kinds_built, std::vector<uint16_t>{c.kind});
    EXPECT_EQ(items(choice(12045)), c.resolutions);
    // A DSLR is connected without a stream to wait for: its status has its own text, and its
    // resolution list holds a placeholder instead of sizes.
    if (c.kind == 4) {
      EXPECT_EQ(status(5), "STATUS: DSLR Connected");
    } else {
      ASSERT_TRUE(streaming());
      EXPECT_EQ(status(0), "CAMERA: Camera A");
    }
  }
}

TEST_F(Main_Window_Connect, FailuresOfTheWayToAStream) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string caption;
    std::string text;
    bool connected_after;
  };
  const std::vector<Case> cases = {
      {"dialog throws",
       [this] { window->connection_families = []() -> Camera_Family_Table { throw std::runtime_error("no families"); }; },
       "Error", "Error while connecting your camera.\n\nno families", false},
      {"invalid kind",
       [this] { UI__Orvix_Capture::engine_factory() = [](uint16_t, Engine_Parts&) { return nullptr; }; },
       "Critical Error",
       "Invalid camera mode.\n\nThis is most likely due to a bug in the software. Please contact the software developer.",
       false},
      {"engine throws",
       [this] {
         UI__Orvix_Capture::engine_factory() = [](uint16_t, Engine_Parts&) -> std::unique_ptr<Orvix::Video_Engine> {
           throw std::runtime_error("no buffers");
         };
       },
       "Critical Error", "Unable to initialise the base video engine\n\nno buffers", false},
      {"no SDL", [this] { window->sdl_available = false; }, "Critical Error",
       "Critical error initialising SDL, the application cannot run in software acceleration mode.\n\nYou can "
       "change to use hardware acceleration mode, the option to change the mode is located under the main "
       "'Options' drop-down menu.",
       true},
      {"population throws", [this] { after_dialog = [this] { scripts[4].binning_error = "bins gone"; }; },
       "Error", "Initialisation Error.\n\nbins gone", true},
      {"histogram fails",
       [this] {
         window->m_histogram->set_backend_factory([]() -> std::unique_ptr<Orvix::Render_Backend> {
           throw std::runtime_error("no plot surface");
         });
       },
       "Histogram Error", "Unable to start the histogram, this functionality will be disabled.\n\nno plot surface",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    scripts = {};
    // TearDown leaves this field alone, so without the reset the binning error of the "population
    // throws" row would also strike the histogram row after it.
    after_dialog = nullptr;
    SetUp();
    use_ticking_engine();
    family(4);
    // Comes last before connecting because several rows replace what SetUp and
    // use_ticking_engine() have just put in place, such as the family table or the engine factory.
    c.arrange();
    Log_Capture log;
    connect();
    // The histogram starts with the defaults, at the first frame.
    if (std::string(c.name) == "histogram fails") {
      EXPECT_TRUE(streaming());
    }
    const std::string logged = log.take();
    const auto found = boxes_with(c.caption);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().text, c.text);
    EXPECT_EQ(window->camera_connected.load(), c.connected_after);
    // Without an engine the connection is undone: the camera is dropped as well and the window
    // reports an error. The rows that fail later keep the camera connected.
    if (std::string(c.name) == "invalid kind" || std::string(c.name) == "engine throws") {
      EXPECT_EQ(window->processor, nullptr);
      EXPECT_EQ(window->engine, nullptr);
      EXPECT_EQ(window->engine_thread, nullptr);
      EXPECT_EQ(status(5), "STATUS: ERROR");
      EXPECT_TRUE(window->stream_failed.load());
      EXPECT_FALSE(menu_enabled(10021));
    }
    if (std::string(c.name) == "no SDL") {
      EXPECT_TRUE(window->stream_failed.load());
      // After a successful connection this item is disabled, as the webcam test shows; without SDL
      // it stays available.
      EXPECT_TRUE(menu_enabled(10008));
    }
    if (std::string(c.name) == "population throws") {
      EXPECT_FALSE(dynamic_cast<wxButton*>(wxWindow::FindWindowById(12010, window))->IsEnabled());
    }
    if (std::string(c.name) == "dialog throws") {
      EXPECT_TRUE(connect_button()->IsEnabled());
    }
    if (std::string(c.name) == "histogram fails") {
      // The stream runs without a histogram; the start line still follows the error line.
      EXPECT_EQ(window->m_histogram->engine(), nullptr);
      // The second search starts at the error line, so it finds the start line only if that was
      // logged afterwards.
      const size_t error_at = logged.find("[MAIN] Histogram Initialisation Error");
      ASSERT_NE(error_at, std::string::npos);
      EXPECT_NE(logged.find("[MAIN] Histogram Started", error_at), std::string::npos);
    }
  }
}

TEST_F(Main_Window_Connect, RecoveryRebuildsTheStreamResumesSavingAndRetriesAFailingReopen) {
  use_ticking_engine();
  family(4);
  driven[4] = nullptr;
  connect();
  ASSERT_TRUE(streaming());
  ASSERT_NE(driven[4], nullptr);
  // The reference is used across several recoveries and relies on them reopening the same
  // processor instead of making a new one.
  Driven_Processor& camera = *driven[4];
  Orvix::Video_Engine* engine = window->engine.get();

  // The monitor's expiry (no frame in time) recovers the camera with the monitor on.
  Ovx_TimerEvent expiry(OVX_TIMER_EVENT, 17004);
  window->ProcessWindowEvent(expiry);
  EXPECT_EQ(window->capture_state.monitor_resets.load(), 1);
  EXPECT_EQ(window->engine.get(), engine);
  EXPECT_NE(window->engine_thread, nullptr);
  ASSERT_TRUE(streaming());

  // A successful recovery keeps the engine, restarts the thread and resumes the saving run.
  window->capture_state.saving = true;
  // Emptied so that front() is the first call of this recovery: ending the camera loop comes
  // before any other recorded call.
  journal.clear();
  window->recover_connection();
  EXPECT_EQ(window->engine.get(), engine);
  // Saving is off when the recovery returns and comes back only while events are handled, so it is
  // checked here before pumping and waited for below.
  EXPECT_FALSE(window->capture_state.saving.load());
  EXPECT_EQ(journal.front(), "end loop true");
  EXPECT_EQ(window->capture_state.monitor_resets.load(), 2);
  ASSERT_TRUE(pump_until([this] { return window->capture_state.saving.load(); }));
  EXPECT_TRUE(streaming());
  EXPECT_EQ(engines.size(), 1u);
  // One start for the connection, one for the monitor's expiry and one for the recovery just made,
  // all on the same engine.
  EXPECT_EQ(engines[0]->runs.load(), 3);

  // A failing reopen: the status names the retry and the monitor ticks again at 250 ms.
  window->capture_state.saving = false;
  camera.reopen_error = "camera gone";
  window->recover_connection();
  EXPECT_EQ(status(5), "STATUS: Camera Connection Problem: Resetting Camera - (Retry: 1)");
  EXPECT_TRUE(window->monitor_timer->running());
  EXPECT_EQ(window->monitor_timer->interval_ms(), 250);
  // The flag stays set between attempts, so the next tick continues this recovery and counts to 2
  // instead of starting again at 1.
  EXPECT_TRUE(window->recovery_in_progress);
  EXPECT_TRUE(boxes_with("Camera offline").empty());
  // The monitor's next tick tries again.
  Ovx_TimerEvent tick(OVX_TIMER_EVENT, 17004);
  window->ProcessWindowEvent(tick);
  EXPECT_EQ(status(5), "STATUS: Camera Connection Problem: Resetting Camera - (Retry: 2)");
  // The answer is scripted before the loop because the question comes up somewhere inside it. Two
  // attempts are already counted, so the loop goes on from 3.
  seam->script({Dialog_Answer::no});
  for (int i = 3; i <= 51; ++i) window->recover_connection();
  const auto asked = boxes_with("Camera offline");
  // One question and, after the No, one final message. Stopping the monitor then keeps it from
  // starting further attempts.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].buttons, Dialog_Buttons::yes_no);
  EXPECT_NE(asked[0].text.find("The exact error is: camera gone\n\nWould you like the software to retry? "),
            std::string::npos);
  EXPECT_EQ(asked[1].text.rfind("Critical Error\n\nYour camera connection has failed.", 0), 0u);
  EXPECT_TRUE(window->stream_failed.load());
  EXPECT_FALSE(window->monitor_timer->running());
}

TEST_F(Main_Window_Connect, AStreamChangeThatCannotEndTheLoopOrReopenTellsTheUser) {
  use_ticking_engine();
  family(4);
  driven[4] = nullptr;
  connect();
  ASSERT_TRUE(streaming());
  Driven_Processor& camera = *driven[4];

  camera.reopen_error = "reopen refused";
  choice(12045)->SetSelection(1);
  // The loop ends normally here and only the reopening fails, so the message differs from the one
  // further down, where the loop itself cannot be ended.
  window->restart_stream();
  auto found = boxes_with("Critical Error");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text.rfind("The camera has failed to connect,", 0), 0u);
  EXPECT_NE(found[0].text.find("\n\nreopen refused"), std::string::npos);
  EXPECT_EQ(choice(12045)->GetSelection(), 0);  // back to the processor's selection
  // The running monitor would start the recovery by itself at its next tick; the test calls it
  // directly so as not to wait.
  EXPECT_TRUE(window->monitor_timer->running());

  // The recovery takes over and brings a new engine up.
  camera.reopen_error.clear();
  window->recover_connection();
  EXPECT_NE(window->engine, nullptr);
  EXPECT_TRUE(streaming());

  // The camera refuses to end its loop, yet the thread can be joined, because the ticking engine
  // watches loop_running and not the camera.
  camera.end_loop_error = "loop stuck";
  window->restart_stream();
  found = boxes_with("Critical Error");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].text,
            "Unable to end the camera loop.\n\nYou must now restart the software and power cycle the camera.\n\nloop stuck");
  EXPECT_NE(window->engine, nullptr);  // kept
  EXPECT_EQ(window->engine_thread, nullptr);  // joined
}

TEST_F(Main_Window_Connect, AnEngineThatCannotRestartAndALongExposureThatCannotEnd) {
  use_ticking_engine();
  family(4);
  driven[4] = nullptr;
  connect();
  ASSERT_TRUE(streaming());
  Driven_Processor& camera = *driven[4];

  // The engine cannot be rebuilt after a stream change: no thread runs, the status says so.
  UI__Orvix_Capture::engine_factory() = [](uint16_t, Engine_Parts&) -> std::unique_ptr<Orvix::Video_Engine> {
    // Replaced only once the first stream is up, so the connection succeeds and just the
    // rebuilding fails.
    throw std::runtime_error("engine gone");
  };
  window->restart_stream();
  auto found = boxes_with("Critical Error");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "Unable to initialise the base video engine\n\nengine gone");
  EXPECT_EQ(status(5), "STATUS: ERROR");
  EXPECT_EQ(window->engine_thread, nullptr);
  EXPECT_TRUE(window->stream_failed.load());
  EXPECT_TRUE(window->thermal_restore_pending);

  // Leaving long exposure mode fails: the error is shown and the capture loop is stopped.
  camera.long_mode_error = "still exposing";
  // Set by hand, without a long exposure, so that there is a mode to leave.
  window->long_exposure_mode = true;
  window->end_long_exposure_mode();
  found = boxes_with("Error");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "still exposing");
  EXPECT_FALSE(window->capture_state.loop_running.load());
  // The window counts itself as back in short exposure mode even though the camera refused, and
  // the status text agrees.
  EXPECT_FALSE(window->long_exposure_mode);
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
}

TEST_F(Main_Window_Connect, TheZeltekCloseFlagIsTrueOnlyForAFormatChange) {
  window->camera_kind = 9;
  EXPECT_TRUE(window->take_zeltek_close_flag());
  // Taking the flag also uses up the pending change: after a resolution or binning change the
  // answer is false once, and the next call gives true again. For another camera kind it is false
  // even with no change pending.
  window->resolution_changed = true;
  EXPECT_FALSE(window->take_zeltek_close_flag());
  EXPECT_FALSE(window->resolution_changed.load());
  window->binning_changed = true;
  EXPECT_FALSE(window->take_zeltek_close_flag());
  EXPECT_TRUE(window->take_zeltek_close_flag());
  window->camera_kind = 1;
  EXPECT_FALSE(window->take_zeltek_close_flag());
}

TEST_F(Main_Window_Connect, ThePerformanceTipFollowsTheMegapixels) {
  struct Case {
    uint16_t width, height;
    int level;
    bool tip;
  };
  // The sizes come to 1.9, 5, 6 and 10 megapixels and give the levels 0 to 3. The tip starts at
  // level 1, but the camera counts as high-megapixel only from level 2.
  const std::vector<Case> cases = {{1900, 1000, 0, false}, {2500, 2000, 1, true}, {3000, 2000, 2, true},
                                   {4000, 2500, 3, true}};
  family(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    // Reset for each row, because the tip is shown once a run and the later rows would otherwise
    // get none.
    window->performance_tip_shown = false;
    notice_flags[6] = true;
    window->processor = std::make_unique<Scripted_Processor>(4, scripts[4], journal);
    window->processor->set_frame_size(c.width, c.height, 1);
    const size_t before = seam->requests_of("notice").size();
    window->show_performance_tip();
    EXPECT_EQ(seam->requests_of("notice").size() - before, c.tip ? 1u : 0u);
    auto* slider = dynamic_cast<wxSlider*>(wxWindow::FindWindowById(15026, window));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), c.level);
    EXPECT_EQ(window->high_megapixel, c.level >= 2);
    // Cleared so that the next row has to set it by itself.
    window->high_megapixel = false;
  }
  // Shown once a run: a second high-megapixel camera gets no tip.
  const size_t before = seam->requests_of("notice").size();
  window->show_performance_tip();
  EXPECT_EQ(seam->requests_of("notice").size(), before);
  // This processor was put into the window without a connection, so the test also removes it
  // before the window is closed.
  window->processor.reset();
}

TEST_F(Main_Window_Connect, TheCaptureCardAnswerReachesTheWaitingThread) {
  seam->script({Dialog_Answer::yes});
  std::optional<int32_t> answer;
  // The waiting thread and the event below may come in either order, so an answer given before
  // wait() is entered has to reach it as well. The result is read only after join(), which is why
  // it needs no lock.
  std::thread waiting([&] { answer = window->capture_card_answers.wait(); });
  wxCommandEvent event(wxEVT_TEXT, ID_CAPTURE_CARD_QUESTION);
  window->ProcessWindowEvent(event);
  waiting.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, 1);
  EXPECT_TRUE(window->capture_state.capture_card.load());
  ASSERT_EQ(boxes_with("Warning").size(), 1u);
  EXPECT_EQ(boxes_with("Warning")[0].text, "Is the currently connected device a Capture Card?");
}


TEST_F(Main_Window_Connect, TheCaptureButtonOpensOneDialogAndItsCloseGivesTheButtonsBack) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  use_ticking_engine();
  family(4);
  connect();
  ASSERT_TRUE(streaming());
  auto button = [this](int id) { return dynamic_cast<wxButton*>(wxWindow::FindWindowById(id, window)); };
  // The target is a parameter because the capture button's event goes to the main window and the
  // close button's to the dialog.
  auto press = [](wxWindow* target, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(target);
    target->ProcessWindowEvent(event);
  };
  // The second round shows that closing the dialog leaves the window able to open another one.
  for (int round = 0; round < 2; ++round) {
    press(window, 12010);
    wxWindow* dialog = wxWindow::FindWindowByName("capture_dialog", window);
    ASSERT_NE(dialog, nullptr) << round;
    EXPECT_TRUE(window->m_capture_dialog_open);
    for (int id : {12010, 12011, 12012}) EXPECT_FALSE(button(id)->IsEnabled()) << id;
    EXPECT_EQ(narrow(button(12010)->GetToolTipText()),
              "Capture dialog already open, use ALT Tab to obtain focus");
    // Closing the idle dialog tells the window, which gives the three buttons back.
    press(dialog, 1009);
    // The close reaches the window through its events, not within press(), so the test pumps until
    // the window has noticed.
    ASSERT_TRUE(pump_until([this] { return !window->m_capture_dialog_open; })) << round;
    for (int id : {12010, 12011, 12012}) {
      EXPECT_TRUE(button(id)->IsEnabled()) << id;
      EXPECT_TRUE(button(id)->GetToolTipText().empty()) << id;
    }
    // wxWidgets deletes a closed window later than the close itself, so events are handled a
    // little longer before the name is looked up and must be gone.
    pump(20);
    EXPECT_EQ(wxWindow::FindWindowByName("capture_dialog", window), nullptr);
  }
}

}  // namespace
}  // namespace connection_test
