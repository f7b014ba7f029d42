// Ending the program from the main window under Xvfb: the close refusals, the exit while a
// long exposure runs, the ordered shutdown read from the log that the window and its logging
// camera and engine write, the short path, and the options that restart the program (through
// a recording hook: nothing is ever spawned).

#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Main_Window_Rig.h"
#include "app/OvxTimer.h"
#include "app/Signal_Handler.h"
#include "support/Log_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace shutdown_test {
namespace {

namespace fs = std::filesystem;
using namespace main_window_rig;

// Drives a main window with a scripted camera, or with none, through its exits and checks how it
// ends. A test connects through the rig, sends a menu or close event or calls close_routine(),
// then reads three things: whether wx has scheduled the window for destruction, which message
// boxes the seam recorded, and where the expected lines stand in the captured log. Destruction is
// deferred until events are processed, so a test may still read the window's members after the
// close, as long as it has not pumped events since.
class Main_Window_Shutdown : public Main_Window_Rig {
 protected:
  // The positions of `wanted` in `log`, in order; -1 where one is missing.
  static std::vector<long> positions(const std::string& log, const std::vector<std::string>& wanted) {
    // The search starts at the beginning of the log for each entry, so a line written twice counts
    // by its first occurrence, and a line in the wrong place shows as a smaller position, not as
    // -1.
    std::vector<long> at;
    for (const std::string& w : wanted) {
      const size_t p = log.find(w);
      at.push_back(p == std::string::npos ? -1 : static_cast<long>(p));
    }
    return at;
  }
  // True when nothing is missing and no position is smaller than the one before: {12, 40, 95}
  // passes, {40, 12} and {-1, 5} fail, and an empty list passes.
  static bool in_order(const std::vector<long>& at) {
    for (size_t i = 0; i < at.size(); ++i)
      if (at[i] < 0 || (i > 0 && at[i] < at[i - 1])) return false;
    return true;
  }
  // Set by the handler trace when the capture thread's end message arrives. The fixture object
  // outlives a TearDown() and SetUp() called by hand, so a test with several cases has to clear it
  // itself.
  bool thread_ended = false;
  // True from the window's Destroy() until wx really deletes it, so ask before events are pumped
  // again; afterwards the pointer is stale.
  bool destroyed() const { return wxTheApp->IsScheduledForDestruction(window); }
  // Reads in binary so that the comparison is byte for byte; a file that cannot be opened gives an
  // empty string.
  static std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

TEST_F(Main_Window_Shutdown, TheOrderedShutdownStopsEverythingBeforeItReleasesIt) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  // At the loop's end the timers are down and both settings files are written.
  bool timers_down = false, files_written = false;
  // The rig's SetUp() has already stored this file. With it gone, finding it again at the loop's
  // end shows that the shutdown wrote it before it stopped the camera.
  fs::remove(config_file_path("orvix_settings", true));
  // Runs inside end_camera_loop(), in the middle of the shutdown, which is the one point where the
  // order of timers, files and camera can be seen from outside.
  camera->on_end_loop = [&] {
    timers_down = w.monitor_timer->is_shut_down() && w.exposure_timer->is_shut_down() &&
                  w.progress_pulse_timer->is_shut_down();
    files_written = fs::exists(config_file_path("orvix_settings", true));
  };
  // Changed in the live capture state alone, so 77 in user_settings afterwards shows that the
  // shutdown copies the live value back.
  w.capture_state.saturation_colour_green = 77;
  Log_Capture log;
  press(&w, 10000, wxEVT_MENU);  // File > Exit
  EXPECT_TRUE(destroyed());
  EXPECT_TRUE(timers_down);
  EXPECT_TRUE(files_written);
  EXPECT_EQ(w.user_settings.saturation_colour_green, 77);
  const std::string text = log.take();
  EXPECT_TRUE(in_order(positions(text, {
      "[MAIN] Exit Routine Started",
      "[MAIN] Starting shutdown procedure",
      "[MAIN] Deallocating memory and stopping threads",
      "[RIG] end camera loop 1",
      "[MAIN] Stopping preview engine",
      "[MAIN] Stopped preview engine",
      "[MAIN] Closing main thread, waiting for lock",
      "[RIG] capture loop left",
      "[MAIN] Main thread, got lock, continuing to deallocate memory",
      "[RIG] engine deleted",
      "[RIG] processor deleted",
      "[MAIN] video handler is dead",
  }))) << text;
  EXPECT_EQ(w.engine, nullptr);
  EXPECT_EQ(w.processor, nullptr);
  EXPECT_EQ(w.engine_thread, nullptr);
  // This line belongs to the path taken after a refused exposure cancel, which leaves objects
  // undeleted.
  EXPECT_EQ(text.find("Force terminating"), std::string::npos);
  EXPECT_EQ(restarts, 0);

  // A second request while closing only says so.
  Log_Capture again;
  w.close_routine();
  EXPECT_NE(again.take().find("[MAIN] Already closing, code not invoked"), std::string::npos);
}

TEST_F(Main_Window_Shutdown, WithoutACameraTheShortPathStillWritesTheSettings) {
  // Removes the copy that SetUp() stored, so that the values loaded below can come from this
  // shutdown alone.
  fs::remove(config_file_path("orvix_settings", true));
  window->user_settings.prefix = "short path";
  Log_Capture log;
  // Goes in through the window's close event, where the test above uses the menu's exit item.
  wxCloseEvent close(wxEVT_CLOSE_WINDOW);
  window->ProcessWindowEvent(close);
  EXPECT_TRUE(destroyed());
  const std::string text = log.take();
  EXPECT_NE(text.find("[MAIN] Starting shutdown procedure"), std::string::npos);
  EXPECT_EQ(text.find("Force terminating"), std::string::npos);
  // With no camera connected there is no thread or engine to stop, so this stage of the full
  // shutdown is left out.
  EXPECT_EQ(text.find("Deallocating memory"), std::string::npos);
  User_Settings s;
  Monitor_Settings m;
  Window_Settings ws;
  load_main_settings(s, m, ws);
  EXPECT_EQ(s.prefix, "short path");
}

TEST_F(Main_Window_Shutdown, ADslrShutterLoopRefusesTheCloseAndAnIdleCaptureDialogIsClosedFirst) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  press(&w, 12010);
  ASSERT_NE(w.capture_dialog(), nullptr);
  // The refusal is tested with kind 4 and a running shutter loop together, both set by hand on the
  // connected scripted camera.
  w.camera_kind = 4;
  w.shutter_loop = true;
  Log_Capture log;
  w.close_routine();
  EXPECT_FALSE(destroyed());
  // Were this flag left set after a refusal, the next attempt would be answered with "Already
  // closing" and the window could not be closed.
  EXPECT_FALSE(w.app_closing.load());
  ASSERT_EQ(boxes_with("Warning").size(), 1u);
  EXPECT_EQ(boxes_with("Warning")[0].text, "Disable Shutter Loop before exiting.");
  // The idle capture dialog is gone although the close itself was refused.
  EXPECT_EQ(w.capture_dialog(), nullptr);
  EXPECT_NE(log.take().find("[MAIN] Force closing the capture dialog"), std::string::npos);
  // TearDown() closes this same window, and the refusal just tested would still apply with the old
  // values.
  w.camera_kind = 1;
  w.shutter_loop = false;
}

TEST_F(Main_Window_Shutdown, ARunningCaptureRefusesTheCloseAndLeavesEverythingRunning) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  press(&w, 12010);
  UI__Capture_Dialog* dialog = w.capture_dialog();
  ASSERT_NE(dialog, nullptr);
  // Yes to saving short exposures in the chosen format.
  seam->script_questions({Dialog_Seam::Question_Reply{true, false, false}});
  dialog->start_run();
  // Lists what the dialogs were asked, so that a run that does not start shows in the failure text
  // which question or warning stopped it.
  std::string shown;
  for (const Scripted_Request& r : seam->all_requests()) shown += r.kind + ": " + r.request.text + "\n";
  ASSERT_TRUE(dialog->is_capturing()) << shown;
  w.close_routine();
  EXPECT_FALSE(destroyed());
  EXPECT_FALSE(w.app_closing.load());
  EXPECT_EQ(w.capture_dialog(), dialog);
  EXPECT_NE(w.engine, nullptr);
  const auto info = boxes_with("Information");
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.back().text, "You are currently capturing data. Stop the capture before exiting the software.");
  // The pointer goes through wxWindow* before void*, because under multiple inheritance a direct
  // cast to void* could give a different address.
  EXPECT_EQ(info.back().parent, static_cast<void*>(static_cast<wxWindow*>(dialog)));
  // A capture still running would make the window refuse the close in TearDown() as well.
  dialog->stop_run();
  pump(50);
}

TEST_F(Main_Window_Shutdown, AnExitDuringALongExposureCancelsItOrWarnsAndTakesTheShortPath) {
  const std::string generic =
      "The application was unable to cancel the exposure.\n\nThis function might not be supported by "
      "your camera.\n\nThe application will now force terminate without fully cleaning up. The camera "
      "should be disconnected and reconnected before reusing.";
  const std::string dslr =
      "Only DSLR bulb exposures can be canelled.\n\nThe application will now force terminate without "
      "fully cleaning up. The camera should be power-cycled, disconnected and reconnected before reusing.";
  struct Case {
    const char* name;
    uint16_t kind;
    bool cancels;
    bool bulb;
    std::string warning;  // empty: none
  };
  // The warning depends on kind and bulb together: kind 4 without bulb gets the DSLR text, while
  // kind 4 with bulb gets the generic one, as kinds 7 and 9 do.
  const Case cases[] = {
      {"KTR, cancelled", 1, true, false, ""},
      {"Brevant, refused", 7, false, false, generic},
      {"Zelcam family, refused", 9, false, false, generic},
      {"DSLR photo, refused", 4, false, false, dslr},
      {"DSLR bulb, refused", 4, false, true, generic},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      // Each case ends its window, so the fixture is taken down and set up by hand between cases;
      // the first SetUp() and the last TearDown() are the test framework's own.
      TearDown();
      scripts = {};
      SetUp();
    }
    first = false;
    // With a refused cancel the capture thread is left to itself: here it has already ended
    // (its last act is the thread-end message), so that the test can free what it leaves.
    thread_ended = false;
    // Installed before the connection starts the thread, so that the end message of a loop that
    // returns at once is not missed.
    window->handler_trace = [this](std::string_view name) {
      if (name == "on_thread_error") thread_ended = true;
    };
    // `cancels` also serves as `ticking`: a case with a refused cancel gets a loop that returns at
    // once, the others one that runs until it is stopped.
    connect_scripted(4, c.cancels);
    if (c.cancels) {
      ASSERT_TRUE(streaming());
    } else {
      ASSERT_TRUE(wait_for([this] { return thread_ended; }));
      pump(50);
    }
    UI__Orvix_Capture& w = *window;
    w.camera_kind = c.kind;
    w.long_exposure_mode = true;
    w.photo_in_progress = c.kind == 4;
    w.bulb_mode = c.bulb;
    camera->cancel_result = c.cancels;
    // Plain pointers are taken now because after a refused cancel the window's own pointers are
    // null and nothing else would lead to the objects.
    Orvix::Video_Engine* engine = w.engine.get();
    Orvix::Cam_Processor* processor = w.processor.get();
    Log_Capture log;
    w.close_routine();
    EXPECT_TRUE(destroyed());
    const std::string text = log.take();
    // Holds for both outcomes: the abort is sent first, and the answer to the cancel then decides
    // which path follows.
    EXPECT_TRUE(in_order(positions(text, {"[MAIN] Closing application while exposing",
                                          "[RIG] abort exposure", "[RIG] cancel exposure"})))
        << text;
    if (c.warning.empty()) {
      EXPECT_NE(text.find("[MAIN] Exposure cancelled, exiting"), std::string::npos);
      EXPECT_TRUE(boxes_with("Warning").empty());
      EXPECT_NE(text.find("[MAIN] video handler is dead"), std::string::npos);
      EXPECT_FALSE(w.critical_error.load());
    } else {
      ASSERT_EQ(boxes_with("Warning").size(), 1u);
      EXPECT_EQ(boxes_with("Warning")[0].text, c.warning);
      EXPECT_TRUE(w.critical_error.load());
      EXPECT_NE(text.find("[MAIN] Force terminating, (memory may leak)"), std::string::npos);
      EXPECT_EQ(text.find("[RIG] end camera loop"), std::string::npos);
      // The objects were left to the detached thread; it has ended, so the test frees them.
      EXPECT_EQ(w.engine, nullptr);
      EXPECT_EQ(w.processor, nullptr);
      delete engine;
      delete processor;
      // The rig's pointer names the processor just deleted.
      camera = nullptr;
    }
  }
}

TEST_F(Main_Window_Shutdown, RestartOptionsShutDownWithARestartRequest) {
  struct Case {
    const char* name;
    int id;
    bool check;
    std::vector<Dialog_Answer> answers;
    int32_t font_size;  // -1: not a font item
    int32_t preview_mode;
    int restarts;
  };
  // The restart count also tells whether the window must be closing. A row with no answers scripts
  // no dialog; in the last row the "no" leaves the stored size at 0.
  const Case cases[] = {
      {"hardware acceleration on", 10008, true, {}, -1, 1, 1},
      {"hardware acceleration off", 10008, false, {}, -1, 0, 1},
      {"font size Large, yes", 10017, true, {Dialog_Answer::yes}, 2, 0, 1},
      {"font size Largest, no", 10018, true, {Dialog_Answer::no}, 0, 0, 0},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    // SetUp() does not reset this counter, so without this line a restart from the row before
    // would be counted again.
    restarts = 0;
    for (Dialog_Answer a : c.answers) seam->script({a});
    wxMenuItem* item = window->GetMenuBar()->FindItem(c.id);
    ASSERT_NE(item, nullptr);
    // A real click toggles a check item before its event is sent. The event made here does not, so
    // the new check state is set first.
    item->Check(c.check);
    press(window, c.id, wxEVT_MENU);
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(destroyed(), c.restarts == 1);
    if (c.font_size >= 0) {
      EXPECT_EQ(window->user_settings.font_size, c.font_size);
      // A refusal puts the check back on the stored size.
      if (c.restarts == 0) {
        EXPECT_TRUE(window->GetMenuBar()->FindItem(10015)->IsChecked());
        EXPECT_FALSE(window->GetMenuBar()->FindItem(10018)->IsChecked());
      }
    } else {
      EXPECT_EQ(window->window_settings.preview_mode.load(), c.preview_mode);
      // The mode is in the settings file for the next start.
      User_Settings s;
      Monitor_Settings m;
      Window_Settings ws;
      load_main_settings(s, m, ws);
      EXPECT_EQ(ws.preview_mode.load(), c.preview_mode);
    }
  }
}

TEST_F(Main_Window_Shutdown, DebuggingModeWritesOneCharacterOnlyOnYes) {
  struct Case {
    const char* name;
    bool checked_now;
    Dialog_Answer answer;
    std::string file;  // what the file holds afterwards
    bool item_after;
  };
  // A "no" or a closed box must leave the file alone and turn the item back to the opposite of
  // `checked_now`.
  const Case cases[] = {
      {"activate, yes", true, Dialog_Answer::yes, "1", true},
      {"deactivate, yes", false, Dialog_Answer::yes, "0", false},
      {"activate, no", true, Dialog_Answer::no, "before", false},
      {"activate, closed", true, Dialog_Answer::cancel, "before", false},
      {"deactivate, closed", false, Dialog_Answer::cancel, "before", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text "before" differs from both "0" and "1", so an untouched file can be told from a
    // written one.
    fs::create_directories(fs::path(debug_state_path()).parent_path());
    { std::ofstream(debug_state_path(), std::ios::trunc) << "before"; }
    seam->script({c.answer});
    wxMenuItem* item = window->GetMenuBar()->FindItem(10013);
    ASSERT_NE(item, nullptr);
    item->Check(c.checked_now);
    press(window, 10013, wxEVT_MENU);
    EXPECT_EQ(file_text(debug_state_path()), c.file);
    EXPECT_EQ(item->IsChecked(), c.item_after);
    EXPECT_FALSE(destroyed());
  }
}

}  // namespace
}  // namespace shutdown_test
