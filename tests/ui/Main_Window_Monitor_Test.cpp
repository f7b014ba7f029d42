// The connection monitor and the worker messages of the main window under Xvfb: the
// time-out on a table, the expiry that declares a silent camera offline, a lost connection,
// every worker message's effect, and capture threads blocked on a capture-card answer that a
// join releases. Timer expiries are dispatched as events; no test waits for a timer.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Main_Window_Status_Rig.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "support/Log_Capture.h"

namespace status_test {
namespace {

// The tests hand worker messages and timer expiries straight to the main window and then read what
// each one left behind: public members, timers, status fields, control rows and the dialog
// requests that were recorded. Tests that need a camera attach a scripted one first, and some move
// the processor out for a while and give it back before they end. Dialog answers have to be
// scripted before the message that opens the box. State stays in the window between the steps of a
// test, so flags, counts and timers are set to known values before each step.
class Main_Window_Monitor : public Status_Window_Test {
 protected:
  // A null row counts as not shown; the check comes first so that first_item_shown is not called
  // with it.
  bool shown_row(wxSizer* row) { return row && first_item_shown(row); }
  wxButton* capture_button() { return window->m_button_capture; }
};

// Each row sets every input of the time-out, calls set_connection_monitor_timer once and compares
// the interval. With the monitor on, a short exposure gives 8000 plus the exposure, and the
// adaptive part comes on top: 34000 for colour, algorithm entry 3 and full debayering, 2000 for
// bilinear without full. With the monitor off it is the setting in seconds plus the exposure plus
// 1 ms: 30 * 1000 + 1000 + 1 = 31001.
TEST_F(Main_Window_Monitor, TheTimeOutFollowsTheSettingsTheExposureAndTheDebayerCost) {
  struct Case {
    const char* name;
    bool monitor_on;
    bool long_mode;
    int64_t exposure_ms;
    // Every row uses 30, yet only the monitor-off results contain it; the monitor-on intervals are
    // built from fixed bases.
    int32_t timeout_connection;
    bool adaptive, colour, high_mp;
    int algorithm;  // entry of the debayer-algorithm choice
    int mode;       // entry of the debayer-mode choice (0 "Debayer: Full")
    int32_t interval;
    // Whether the call itself starts the timer. Only the long exposure with the monitor on expects
    // that; the other rows compute the interval and leave the timer stopped.
    bool armed_now;
  };
  const Case cases[] = {
      {"on, short, mono, small", true, false, 100, 30, true, false, false, 3, 0, 8100, false},
      {"on, short, colour AHD full, 12 MP", true, false, 100, 30, true, true, true, 3, 0, 8000 + 100 + 34000, false},
      {"on, short, colour bilinear, no full", true, false, 100, 30, true, true, false, 1, 1, 10100, false},
      {"on, adaptive off", true, false, 100, 30, false, true, true, 3, 0, 8100, false},
      {"on, long 300 s", true, true, 300000, 30, true, false, true, 0, 0, 20000 + 300000 + 2000, true},
      {"off, 30 s, exposure 1 s", false, false, 1000, 30, true, true, true, 3, 0, 31001, false},
      {"off, long exposure: armed by frames", false, true, 5000, 30, true, false, false, 0, 0, 35001, false},
  };
  Status_Processor& camera = attach_camera(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.colour = c.colour;
    window->high_megapixel = c.high_mp;
    window->monitor_enabled = c.monitor_on;
    window->long_exposure_mode = c.long_mode;
    window->capture_state.exposure = c.exposure_ms;  // the scripted camera counts in ms
    window->monitor_settings.timeout_connection = c.timeout_connection;
    window->monitor_settings.timeout_adaptive = c.adaptive;
    window->m_choice_debayer_algorithm->SetSelection(c.algorithm);
    window->m_choice_debayer_mode->SetSelection(c.mode);
    // Created anew for each row, before the call, so the counts of 1 below cover this row's lines
    // alone.
    Log_Capture log;
    window->set_connection_monitor_timer();
    EXPECT_EQ(window->monitor_interval_ms, c.interval);
    EXPECT_EQ(window->monitor_timer->running(), c.armed_now);
    const std::string lines = log.take();
    if (c.monitor_on) {
      EXPECT_EQ(count_of(lines, "[MAIN] Connection Monitor Active: Reset at: " + std::to_string(c.interval) + " ms"),
                1u);
      // A monitor-on row also logs how the adaptive part was decided. The fourth row has colour
      // and 12 MP set but adaptive off, so its interval stays at 8000 + 100.
      EXPECT_EQ(count_of(lines, c.adaptive ? "[MAIN] Adaptive timeout addition is: " : "[MAIN] Not using adaptive timeouts0"),
                1u);
    } else {
      EXPECT_EQ(count_of(lines, "[MAIN] Connection monitor disabled, timeout connection at " +
                                    std::to_string(c.interval) + " ms"),
                1u);
    }
    // The long-exposure row leaves the timer running; without this stop the next row could not
    // tell an armed timer from a leftover one.
    window->monitor_timer->stop();
  }
}

// Four situations in sequence on one window. Each section undoes the condition of the one before,
// so that only its own condition can explain the result.
TEST_F(Main_Window_Monitor, NeverTimingOutAnExposureDelayAndNoCameraArmNothing) {
  // Monitor off and no time-out: a running monitor stops and frames do not re-arm it.
  attach_camera(1);
  window->monitor_enabled = false;
  // -1 stands for no time-out, unlike the positive seconds used in the table above.
  window->monitor_settings.timeout_connection = -1;
  // Started by hand so that the stop is visible; a minute is long enough that it does not expire
  // during the test.
  window->monitor_timer->start(60000);
  window->set_connection_monitor_timer();
  EXPECT_FALSE(window->monitor_timer->running());
  // The frame update is posted as in normal streaming, with no defaults pending, so the timer
  // staying off comes from the missing time-out.
  window->capture_state.streaming = true;
  window->defaults_pending = false;
  post(ID_FPS_UPDATE, 40);
  EXPECT_FALSE(window->monitor_timer->running());

  // An exposure delay leaves the interval as it is.
  window->monitor_enabled = true;
  // A marker value that the interval rules would not give here. Any recalculation would overwrite
  // it, and the no-camera section relies on it too.
  window->monitor_interval_ms = 12345;
  window->capture_state.exposure_delay = 10;
  Log_Capture log;
  window->set_connection_monitor_timer();
  EXPECT_EQ(window->monitor_interval_ms, 12345);
  EXPECT_EQ(count_of(log.take(), "[EVENTS] Not setting connection monitor timers because exposure delay is active"), 1u);

  // Without a camera nothing is computed.
  window->capture_state.exposure_delay = 0;
  // The exposure delay was cleared just before, so the missing camera is now the only reason to
  // leave the marker alone.
  window->camera_connected = false;
  window->set_connection_monitor_timer();
  EXPECT_EQ(window->monitor_interval_ms, 12345);

  // A failed stream change left no engine: nothing will re-arm the monitor, so it is armed now.
  window->camera_connected = true;
  // With an engine the monitor-on short case only stores the interval and leaves the timer
  // stopped; without one the same call has to start it.
  window->engine.reset();
  window->set_connection_monitor_timer();
  EXPECT_TRUE(window->monitor_timer->running());
  // This is the short-exposure base of the table with nothing added to it.
  EXPECT_EQ(window->monitor_timer->interval_ms(), 8000);
  window->monitor_timer->stop();
}

// The expiry is sent by its timer id. Everything it should switch off is switched on first, so
// each later check sees a real change and not a default.
TEST_F(Main_Window_Monitor, AnExpiryWithTheMonitorOffDeclaresTheCameraOfflineOnce) {
  attach_camera(1);
  window->monitor_enabled = false;
  window->control_supported[4] = true;  // the gain row
  window->control_supported[42] = true;  // the binning row
  window->refresh_control_rows();
  // An assertion, because finding the row hidden later would prove nothing if it had never been
  // shown.
  ASSERT_TRUE(shown_row(window->m_sizer_gain_row));
  window->set_capture_controls_enabled(true, 1);
  window->capture_state.loop_running = true;

  Log_Capture log;
  tick(17004);
  const auto offline = shown("Camera Offline");
  // Stops the test here on a wrong count, since offline[0] is read below.
  ASSERT_EQ(offline.size(), 1u);
  EXPECT_EQ(offline[0].icon, Dialog_Icon::error);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; the rest of the text is looked up separately below.
  EXPECT_EQ(offline[0].text.rfind("The connected camera has not delivered any recent data and appears to be offline.\n\n", 0), 0u);
  EXPECT_NE(offline[0].text.find("The connection monitor was disabled for this connection. It can be enabled via the "
                                 "camera connect dialog.\n\nThe software should now be restarted."),
            std::string::npos);
  EXPECT_EQ(status(2), "FPS: ERR");
  EXPECT_EQ(status(5), "STATUS: ERROR");
  EXPECT_EQ(window->exposure_status(), "Connection Failed");
  EXPECT_TRUE(window->recovery_in_progress);
  // This flag is what makes the failure final: the late warning posted further down is dropped
  // while it is set.
  EXPECT_TRUE(window->critical_error.load());
  EXPECT_FALSE(window->capture_state.loop_running.load());
  EXPECT_FALSE(window->monitor_timer->running());
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "[EVENTS]  Camera is now offline."), 1u);
  // Every camera row is gone and nothing can be captured or changed.
  for (bool flag : window->control_supported) EXPECT_FALSE(flag);
  EXPECT_FALSE(shown_row(window->m_sizer_gain_row));
  EXPECT_FALSE(shown_row(window->m_sizer_binning_row));
  EXPECT_FALSE(capture_button()->IsEnabled());
  EXPECT_FALSE(window->m_choice_pixel_format->IsEnabled());
  EXPECT_FALSE(window->m_choice_resolution->IsEnabled());

  // Final: a later expiry shows nothing more; later warnings are dropped.
  tick(17004);
  // The total is still one, so the second expiry opened no second box.
  EXPECT_EQ(shown("Camera Offline").size(), 1u);
  post(ID_WARNING_TEXT, 0, "late warning");
  EXPECT_TRUE(shown("Warning").empty());

  // While closing the expiry does not run at all.
  window->app_closing = true;
  Log_Capture closing;
  tick(17004);
  EXPECT_EQ(count_of(closing.take(),
                     "[EVENTS] Connection monitor invoked, not running because application is closing"),
            1u);
}

// One message leads to two outcomes. A payload of -1, or camera kind 3 with any payload tried
// here, is reported as final without a question; otherwise the user is asked, and only yes keeps
// the stream alive. The failed column drives all the state checks at the end of the loop.
TEST_F(Main_Window_Monitor, ALostConnectionAsksToReinitialiseOrReportsTheFailure) {
  struct Case {
    const char* name;
    uint16_t kind;
    int payload;
    // The first two rows open a plain error box, so their answer only closes it; the last two rows
    // differ in nothing but this answer.
    Dialog_Answer answer;
    const char* caption;
    bool failed;
  };
  const Case cases[] = {
      {"hard failure", 1, -1, Dialog_Answer::ok, "Error", true},
      {"Morane camera", 3, 0, Dialog_Answer::ok, "Error", true},
      {"declined", 1, 0, Dialog_Answer::no, "Connection Failure", true},
      {"accepted", 1, 0, Dialog_Answer::yes, "Connection Failure", false},
  };
  attach_camera(1);
  // The recovery itself (covered with the real stream elsewhere) needs no camera here.
  std::unique_ptr<Orvix::Cam_Processor> camera = std::move(window->processor);
  // The cast is unchecked: it holds only while the window's engine is the Idle_Engine of the test
  // rig.
  auto* engine = static_cast<Idle_Engine*>(window->engine.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->camera_kind = c.kind;
    // The rows before the last set this flag, so it has to be cleared for each new row.
    window->critical_error = false;
    // Set again for every row, because an accepted retry puts the count back to 0. The number also
    // matches the 3 consecutive frames in the question.
    engine->set_failures(3);
    // Two rows share each caption and earlier requests stay recorded, so the check is for one more
    // box than before, not for a total.
    const size_t before = shown(c.caption).size();
    window->set_capture_controls_enabled(true, c.kind);
    window->capture_state.loop_running = true;
    // Both timers run before the message. The monitor has to stop in every row, while the exposure
    // timer may only survive an accepted retry.
    window->monitor_timer->start(60000);
    window->exposure_timer->start(50000);
    // The answer has to be in place before the message, because the box is opened and answered
    // while the message is handled.
    seam->script({c.answer});
    post(ID_CONNECTION_LOST, c.payload, "no frames");
    const auto asked = shown(c.caption);
    ASSERT_EQ(asked.size(), before + 1);
    if (std::string(c.caption) == "Error") {
      EXPECT_EQ(asked.back().text,
                "The application has suddenly lost connection to the camera. Reconnect the camera and restart the "
                "software.\n\nno frames");
    } else {
      EXPECT_EQ(asked.back().buttons, Dialog_Buttons::yes_no);
      EXPECT_EQ(asked.back().text,
                "The camera has not delivered any new data for 3 consecutive frames.\n\nCheck the camera connections "
                "and click 'YES' to attempt to reinitialise the camera from the point of failure.\n\nThe timeout "
                "value is currently set to 3. This value can be changed in the main options drop down menu.");
    }
    EXPECT_FALSE(window->monitor_timer->running());
    // Expected in all four rows, the accepted one included.
    EXPECT_EQ(window->exposure_status(), "Connection Failed");
    EXPECT_EQ(window->critical_error.load(), c.failed);
    EXPECT_EQ(window->capture_state.loop_running.load(), !c.failed);
    EXPECT_EQ(window->exposure_timer->running(), !c.failed);
    EXPECT_EQ(capture_button()->IsEnabled(), !c.failed);
    EXPECT_EQ(engine->get_exposure_failures(), c.failed ? 3 : 0) << "a retry counts the empty frames afresh";
    // The accepted row leaves this timer running, so it is stopped before the next row or the end
    // of the test.
    window->exposure_timer->stop();
  }
  // Gives the camera back, so the window is complete again when the fixture takes it down.
  window->processor = std::move(camera);
}

// The order of the rows matters. The engine's critical error comes last because it sets
// critical_error, after which warnings are dropped; placed earlier, it would change what the rows
// after it meet.
TEST_F(Main_Window_Monitor, ErrorAndWarningMessagesShowTheirBoxes) {
  struct Case {
    int code;
    const char* caption;
    const char* text;
    Dialog_Icon icon;
  };
  const Case cases[] = {
      {ID_WARNING_TEXT, "Warning", "t", Dialog_Icon::exclamation},
      {ID_WRITE_ERROR, "Write Error", "t", Dialog_Icon::error},
      {ID_DSLR_MINOR_ERROR, "Error", "t", Dialog_Icon::error},
      {ID_THREAD_CRITICAL_ERROR, "Critical Error",
       "A critical error has occurred during the camera initialsation routine.\n\nIt is not currently possible to "
       "stream from this device. Restart the software and try again. The exact error is detailed below.\n\nt",
       Dialog_Icon::error},
      {ID_ENGINE_CRITICAL_ERROR, "Critical Error",
       "A critical error has occurred. The error details are listed below:\n\nt", Dialog_Icon::error},
  };
  // Set before the loop so that the last row can be seen to clear it.
  window->capture_state.loop_running = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const size_t before = seam->requests().size();
    post(c.code, 0, "t");
    // Exactly one box per message; the assertion also guarantees that back() below is the new
    // request.
    ASSERT_EQ(seam->requests().size(), before + 1);
    const Dialog_Request r = seam->requests().back();
    EXPECT_EQ(r.caption, c.caption);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.icon, c.icon);
    // This has to be checked inside the loop, since the next row sets critical_error and would
    // hide the difference between the two failures.
    if (c.code == ID_THREAD_CRITICAL_ERROR) {
      EXPECT_TRUE(window->stream_failed.load());
      EXPECT_FALSE(window->critical_error.load()) << "a start-up failure still lets warnings through";
    }
  }
  EXPECT_TRUE(window->critical_error.load());
  EXPECT_FALSE(window->capture_state.loop_running.load());
  const size_t before = seam->requests().size();
  post(ID_WARNING_TEXT, 0, "after the critical error");
  // The same code opened a box in the first row; now the number of requests stays as it was.
  EXPECT_EQ(seam->requests().size(), before);
}

// An engine whose dropped frames reach the window as the capture thread reports them.
class Dropping_Engine : public Idle_Engine {
 public:
  // Neither pointer is owned. The test passes the window that will hold this engine and that
  // window's own capture state, so both are there for as long as the engine is used.
  Dropping_Engine(wxEvtHandler* window, Capture_State* state) {
    main_window = window;
    capture_state = state;
  }
};

// The box shows the count the engine sends, so a reset must reach the engine and not just the
// text. Two drops show 2, the reset shows 0 and one more drop shows 1; had the engine kept its
// count, the box would jump to 3.
TEST_F(Main_Window_Monitor, TheDroppedFramesResetStartsTheEnginesCountAgain) {
  auto dropping = std::make_unique<Dropping_Engine>(window, &window->capture_state);
  // Taken before the move: the unique_ptr is empty afterwards, but the engine itself stays at the
  // same address inside the window.
  Dropping_Engine& engine = *dropping;
  window->engine = std::move(dropping);
  engine.note_dropped_frame();
  engine.note_dropped_frame();
  // The drops arrive as queued events, so the box changes only once the event loop has run.
  connection_test::pump(20);
  EXPECT_EQ(narrow(window->m_text_dropped_frames->GetValue()), "2");

  wxCommandEvent reset(wxEVT_BUTTON, 12015);
  reset.SetEventObject(window);
  // Handled synchronously, so the box can be read on the next line without pumping.
  window->ProcessWindowEvent(reset);
  EXPECT_EQ(narrow(window->m_text_dropped_frames->GetValue()), "0");
  // The next drop is the first of a new count, not the third.
  engine.note_dropped_frame();
  connection_test::pump(20);
  EXPECT_EQ(narrow(window->m_text_dropped_frames->GetValue()), "1");
}

TEST_F(Main_Window_Monitor, EngineCountersChoicesAndTheThreadEnd) {
  post(ID_DROPPED_FRAMES_IDLE, 7);
  EXPECT_EQ(window->dropped_frames, 7);
  EXPECT_EQ(narrow(window->m_text_dropped_frames->GetValue()), "7");

  // The payload is the enabled state: 0 locks the exposure slider and 1 frees it.
  post(1000034, 0);
  EXPECT_FALSE(window->m_slider_exposure->IsEnabled());
  post(1000034, 1);
  EXPECT_TRUE(window->m_slider_exposure->IsEnabled());

  // Bayer entries 0 to 3 are selected without the choice's own event; others are ignored.
  trace.clear();
  post(ID_BAYER_PATTERN_CHOSEN, 2);
  EXPECT_EQ(window->m_choice_bayer_pattern->GetSelection(), 2);
  // The trace lists the handlers that ran. One entry means the selection was set without the
  // choice's own handler following it.
  EXPECT_EQ(trace, (std::vector<std::string>{"on_bayer_pattern_detected"}));
  // One past the last entry, one below the first and one far outside; the earlier selection of 2
  // has to survive all three.
  for (int bad : {4, -1, 1000}) {
    post(ID_BAYER_PATTERN_CHOSEN, bad);
    EXPECT_EQ(window->m_choice_bayer_pattern->GetSelection(), 2) << bad;
  }

  // The outcome depends on two inputs, the thread's exit code and whether a stream is already
  // marked as running again.
  struct End {
    int code;
    bool loop_running;  // a successor stream was started before the message arrived
    const char* status;
    bool monitor_stopped;
  };
  // -1 is an error even with a running stream, and it also stops the monitor. 0 and 3 count as a
  // normal stop. The last row is the end of an old thread while its successor streams, and it must
  // leave the successor's status alone.
  for (const End& e : {End{-1, true, "STATUS: Stream ERROR", true}, End{0, false, "STATUS: Stream Stopped", false},
                       End{3, false, "STATUS: Stream Stopped", false}, End{0, true, "STATUS: Streaming", false}}) {
    SCOPED_TRACE(e.code);
    // Written again for each row, so the last row can show that the text was not touched.
    window->SetStatusText("STATUS: Streaming", 5);
    window->capture_state.loop_running = e.loop_running;
    window->monitor_timer->start(60000);
    window->engine_thread_running = true;
    Log_Capture log;
    post(ID_CAPTURE_THREAD_ENDED, e.code);
    EXPECT_EQ(status(5), e.status);
    EXPECT_EQ(window->monitor_timer->running(), !e.monitor_stopped);
    // Stays set only in the last row: clearing it there would mark the successor's thread as
    // ended. In the -1 row it is cleared although the loop flag is set.
    EXPECT_EQ(window->engine_thread_running.load(), e.code != -1 && e.loop_running);
    EXPECT_EQ(count_of(log.take(),
                       "[EVENTS]  Main Processing Thread Terminated: Exit Code: " + std::to_string(e.code)),
              1u);
    window->monitor_timer->stop();
  }
}

// Before each notice both timers and the remaining time are put into a state that differs from the
// expected one, so every check sees a change the handler made.
TEST_F(Main_Window_Monitor, ProcessorNoticesMoveTheCountdownTimers) {
  attach_camera(1);
  window->long_exposure_mode = true;
  window->capture_state.exposure = 5000;
  OvxTimer& exposure = *window->exposure_timer;
  OvxTimer& pulse = *window->progress_pulse_timer;

  exposure.pause();
  pulse.resume();
  // A negative remainder stands for a countdown that has already run past its end.
  window->long_exposure_ms = -400;
  post(ID_FRAME_NOT_READY);
  EXPECT_EQ(window->long_exposure_ms, 5000) << "the countdown starts again";
  EXPECT_FALSE(exposure.paused());
  EXPECT_TRUE(pulse.paused());

  post(ID_EXPOSURE_CANCELLED);
  // The reverse of the notice before: the countdown holds and the pulse takes over.
  EXPECT_TRUE(exposure.paused());
  EXPECT_FALSE(pulse.paused());

  exposure.resume();
  // An old remainder; the pause has to put back the full 5000 of the exposure and not keep the
  // 100.
  window->long_exposure_ms = 100;
  post(ID_STREAM_PAUSED);
  EXPECT_EQ(window->long_exposure_ms, 5000);
  EXPECT_TRUE(exposure.paused());
  EXPECT_TRUE(pulse.paused());
  EXPECT_EQ(window->m_gauge_exposure->GetRange(), 5000);
  // Value equals range, so the gauge stands full while the stream is paused.
  EXPECT_EQ(window->m_gauge_exposure->GetValue(), 5000);

  // While closing none of them changes anything.
  window->app_closing = true;
  exposure.resume();
  // A marker: two of the notices posted below would otherwise put 5000 here.
  window->long_exposure_ms = 77;
  for (int code : {ID_FRAME_NOT_READY, ID_EXPOSURE_CANCELLED, ID_STREAM_PAUSED, ID_DSLR_DOWNLOAD_STARTED}) post(code);
  EXPECT_EQ(window->long_exposure_ms, 77);
  // Two of the four notices pause this timer when the window is not closing, so a running timer
  // shows that they were ignored.
  EXPECT_FALSE(exposure.paused());
}

// There are two separate ways to stop the monitor. The request from the dialogs stops it with no
// stream running, while the one from the capture loop depends on the state in the table.
TEST_F(Main_Window_Monitor, MonitorPausesFromTheDialogsAndTheCaptureLoop) {
  window->monitor_timer->start(60000);
  Log_Capture log;
  post(ID_PAUSE_CONNECTION_MONITOR);
  EXPECT_FALSE(window->monitor_timer->running());
  EXPECT_EQ(count_of(log.take(), "[EVENTS] Temporarily stopping the connection monitor, it will be restarted"), 1u);

  // The exposure-failure stop acts only while the stream runs; otherwise it passes the event on.
  struct Case {
    bool streaming, closing, stopped;
  };
  // Only streaming without closing stops the timer. Each of the other rows breaks one of the two
  // conditions, leaves the timer running and logs the refusal once.
  for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    window->capture_state.streaming = c.streaming;
    window->app_closing = c.closing;
    window->monitor_timer->start(60000);
    Log_Capture lines;
    wxCommandEvent event(wxEVT_TEXT, ID_STOP_CONNECTION_MONITOR);
    window->ProcessWindowEvent(event);
    EXPECT_EQ(window->monitor_timer->running(), !c.stopped);
    EXPECT_EQ(count_of(lines.take(), "[EVENTS] System not ready, returning"), c.stopped ? 0u : 1u);
    // Two rows leave the timer running on purpose, so it is stopped here for all of them.
    window->monitor_timer->stop();
  }
  // The last row leaves the closing flag set; it is cleared so that the fixture takes down a
  // window in its normal state.
  window->app_closing = false;
}

TEST_F(Main_Window_Monitor, CaptureDialogRequestsAndTheUsbSpeedInLongExposures) {
  // Full-colour output: "Debayer: Full" is chosen and applied through the choice's handler.
  window->m_choice_debayer_mode->SetSelection(1);
  window->fps_restart_pending = false;
  trace.clear();
  post(ID_CAPTURE_DIALOG_MODE, 1);
  EXPECT_EQ(window->m_choice_debayer_mode->GetSelection(), 0);
  // The second entry proves that the choice's own handler ran after the dialog's, which is what
  // applies the mode and marks the frame-rate restart as pending.
  EXPECT_EQ(trace, (std::vector<std::string>{"on_capture_dialog_state", "on_debayer_mode"}));
  EXPECT_TRUE(window->fps_restart_pending);
  window->m_check_fast_preview->SetValue(true);
  post(ID_CAPTURE_DIALOG_MODE, 2);
  EXPECT_FALSE(window->m_check_fast_preview->GetValue());
  // A request other than 1 or 2 leaves the debayer mode as it was.
  post(ID_CAPTURE_DIALOG_MODE, 5);
  EXPECT_EQ(window->m_choice_debayer_mode->GetSelection(), 0);

  // A V4L2 buffer change without a ready stream restarts nothing.
  trace.clear();
  post(ID_FRAME_LAG_CHANGED);
  EXPECT_EQ(trace, (std::vector<std::string>{"on_v4l2_buffers_changed"}));

  Status_Processor& camera = attach_camera(1);
  // The range is set to match the value: 1 is the speed that has to come back after the long
  // exposure.
  window->m_slider_usb_speed->SetRange(0, 1);
  window->m_slider_usb_speed->SetValue(1);
  post(ID_EXPOSURE_MODE_CHANGED, 1);
  EXPECT_FALSE(window->m_slider_usb_speed->IsEnabled());
  EXPECT_EQ(narrow(window->m_text_usb_speed->GetValue()), "LX");
  post(ID_EXPOSURE_MODE_CHANGED, 0);
  EXPECT_TRUE(window->m_slider_usb_speed->IsEnabled());
  EXPECT_EQ(narrow(window->m_text_usb_speed->GetValue()), "1");
  // Entering long exposures writes 0 to the camera, and leaving them writes the 1 that was set
  // before.
  EXPECT_EQ(camera.writes, (std::vector<std::string>{"102=0", "102=1"}));

  // The scripted camera now refuses the write, so the same mode change has to report the error.
  camera.control_error = "speed refused";
  post(ID_EXPOSURE_MODE_CHANGED, 1);
  const auto refused = shown("Error");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text, "Unable to apply USB speed value:\n\nspeed refused");
  EXPECT_FALSE(window->m_slider_usb_speed->IsEnabled()) << "the slider stays as set";
}

TEST_F(Main_Window_Monitor, AnUnsupportedFormatLeavesOnlyTheFormatRowUntilTheNextStreamChange) {
  attach_camera(1);
  window->control_supported[4] = true;
  window->control_supported[3] = true;
  window->refresh_control_rows();
  // The row has to be visible first, or finding it hidden after the message would say nothing.
  ASSERT_TRUE(shown_row(window->m_sizer_gain_row));
  window->set_capture_controls_enabled(true, 1);
  window->monitor_timer->start(60000);
  post(ID_UNSUPPORTED_PIXEL_FORMAT, 0, "YUV 4:1:1");
  EXPECT_FALSE(window->monitor_timer->running());
  EXPECT_TRUE(window->format_lockdown);
  EXPECT_FALSE(shown_row(window->m_sizer_gain_row));
  EXPECT_FALSE(shown_row(window->m_sizer_exposure_row));
  // Every control below 75 loses its support flag; 75 alone keeps it, which leaves the format row
  // as the way out of the unsupported format.
  for (int g = 0; g < 75; ++g) EXPECT_FALSE(window->control_supported[static_cast<size_t>(g)]) << g;
  EXPECT_TRUE(window->control_supported[75]);
  // Must stay usable, because choosing another format is how the user gets out of this state.
  EXPECT_TRUE(window->m_choice_pixel_format->IsEnabled());
  EXPECT_FALSE(window->m_choice_resolution->IsEnabled());
  EXPECT_FALSE(capture_button()->IsEnabled());
  // The scroll area and the panel both go to 640 x 480, so no size from the rejected format is
  // left over.
  EXPECT_EQ(window->m_window_preview_scroll->GetVirtualSize(), wxSize(640, 480));
  EXPECT_EQ(window->m_preview_panel->GetSize(), wxSize(640, 480));

  // The next stream change clears the lock-down.
  std::unique_ptr<Orvix::Cam_Processor> camera = std::move(window->processor);
  // Runs without a processor, which was moved out just before, so this covers the flag alone and
  // not a real restart of the stream.
  window->reset_processing_loop();
  EXPECT_FALSE(window->format_lockdown);
  window->processor = std::move(camera);
}

// A capture thread that waits for the user's answer would block a join for good. Each way of
// joining must first release the wait with an answer of 0, and a join with nobody waiting must not
// leave an answer behind for the next question.
TEST_F(Main_Window_Monitor, AJoinReleasesAThreadWaitingForACaptureCardAnswer) {
  struct Case {
    const char* name;
    bool waits;
    std::function<void(UI__Orvix_Capture&)> join;
  };
  const Case cases[] = {
      {"stream change, waiting", true, [](UI__Orvix_Capture& w) { w.stop_engine_thread(); }},
      {"release, waiting", true, [](UI__Orvix_Capture& w) { w.release_stream(); }},
      {"stream change, not asking", false, [](UI__Orvix_Capture& w) { w.stop_engine_thread(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<int32_t> answer;
    std::atomic<bool> asked{false};
    // The lambda writes to locals of this loop pass by reference. That is sound because c.join
    // ends the thread before they go out of scope.
    window->engine_thread = std::make_unique<std::thread>([&, waits = c.waits] {
      if (!waits) return;
      asked = true;
      answer = window->capture_card_answers.wait();
    });
    // Waits until the thread is really blocked; joining earlier could miss the very case this row
    // is about.
    if (c.waits)
      while (window->capture_card_answers.waiting() == 0) std::this_thread::yield();
    c.join(*window);  // returns: the thread was released
    EXPECT_EQ(window->engine_thread, nullptr);
    // Reading the plain optional needs no lock, since the join has finished and orders the
    // thread's write before this read.
    EXPECT_EQ(answer.has_value(), c.waits);
    if (answer) {
      EXPECT_EQ(*answer, 0);
    }
    // Nothing stale is left for the next question.
    std::optional<int32_t> next;
    // A leftover 0 from the release would end this wait at once, and next would be 0 and not the 1
    // posted below.
    std::thread later([&] { next = window->capture_card_answers.wait(); });
    while (window->capture_card_answers.waiting() == 0) std::this_thread::yield();
    window->capture_card_answers.post(1);
    later.join();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, 1);
  }
}

}  // namespace
}  // namespace status_test
