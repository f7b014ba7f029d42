// The status bar and the periodic timers of the main window: the frame-rate filter and its
// texts on tables, then a real window under Xvfb fed with frame-rate events, capture
// progress messages, countdown ticks and menu events as its event loop delivers them.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/menu.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Main_Window_Status_Rig.h"
#include "app/User_Settings.h"
#include "engine/FilterWheel_Engine.h"
#include "support/Log_Capture.h"
#include "ui/Status_Texts.h"

namespace status_test {
namespace {

using Texts = std::vector<std::string>;

// Feeds intervals and returns the text shown for each ("" when the display kept its text).
Texts shown_for(Fps_Filter& filter, bool& restart, const std::vector<int32_t>& intervals) {
  // An empty optional from `add` means the display keeps its text and is recorded as "", so the
  // result has one entry per interval. `restart` goes in by reference: the filter clears it
  // itself, and the callers check that afterwards.
  Texts out;
  for (int32_t ms : intervals) {
    const std::optional<float> rate = filter.add(ms, restart);
    out.push_back(rate ? frame_rate_text(*rate) : "");
  }
  return out;
}

// Walks one filter through its whole cycle, so the order matters: each block starts from the state
// the previous one left. An interval in ms becomes a rate as 1000 / interval, so 40 ms gives 25.
TEST(Status_Texts, FrameRateIsUnfilteredFor30EventsThenTheMedianOf21) {
  Fps_Filter filter;
  bool restart = true;
  const Texts first = shown_for(filter, restart, std::vector<int32_t>(30, 40));
  EXPECT_EQ(first, Texts(30, "FPS: 25"));
  EXPECT_FALSE(restart);
  // Both counters at 0 mean the unfiltered run is used up and none of its samples went into the
  // median window, so the next interval is the first of 21.
  EXPECT_EQ(filter.unfiltered_count(), 0);
  EXPECT_EQ(filter.sample_index(), 0);

  // One 400 ms outlier among 21 samples leaves the median.
  std::vector<int32_t> window(21, 40);
  // A mean would fail here: (20 * 40 + 400) / 21 is about 57.1 ms, or 17.5 frames per second. The
  // median interval stays 40 ms, which gives 25.
  window[7] = 400;
  Texts filtered = shown_for(filter, restart, window);
  EXPECT_EQ(filtered.back(), "FPS: 25");
  // The last entry is already checked; removing it leaves the 20 samples that must not touch the
  // display.
  filtered.pop_back();
  EXPECT_EQ(filtered, Texts(20, "")) << "nothing shown before the 21st sample";

  // The previous window closed at its 21st sample, so these 21 fill a new one on their own and
  // give 1000 / 80 = 12.5.
  filtered = shown_for(filter, restart, std::vector<int32_t>(21, 80));
  EXPECT_EQ(filtered.back(), "FPS: 12.5");

  // A restart in the middle of a window shows every rate again, 30 times.
  shown_for(filter, restart, {40, 40, 40});
  // Three samples are waiting in the window at this point. The restart must drop them as well as
  // reopen the unfiltered run; otherwise the index would not be back at 0 after the 30 events
  // below.
  restart = true;
  const Texts again = shown_for(filter, restart, std::vector<int32_t>(30, 3));
  EXPECT_EQ(again, Texts(30, "FPS: 333.3"));
  EXPECT_FALSE(restart);
  EXPECT_EQ(filter.sample_index(), 0) << "the window starts afresh";
}

// The division is done in floating point, where a zero interval gives infinity; an integer
// division would be undefined. The value must also get through the text formatting, which prints
// it as "inf".
TEST(Status_Texts, AnIntervalOfZeroGivesAnInfiniteRateWithoutATrap) {
  Fps_Filter filter;
  bool restart = true;
  const std::optional<float> rate = filter.add(0, restart);
  ASSERT_TRUE(rate.has_value());
  EXPECT_TRUE(std::isinf(*rate));
  EXPECT_EQ(frame_rate_text(*rate), "FPS: inf");
  // The same zero interval, now with no restart requested on a new filter: the 21st sample must
  // give a value, and ordering or picking among equal samples must not change it.
  restart = false;
  Fps_Filter filtered;
  std::optional<float> last;
  for (int i = 0; i < 21; ++i) last = filtered.add(0, restart);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(std::isinf(*last));
}

TEST(Status_Texts, DecimalsLoseTheirTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* want;
  };
  // Rounding comes before trimming: 0.04 at one decimal becomes 0.0 and then "0", and 0.3336 at
  // three becomes "0.334". Only zeros after the decimal point may go, so 100.0 must stay "100" and
  // not shrink to "1".
  const Case cases[] = {{25.0, 1, "25"}, {12.5, 1, "12.5"}, {33.333, 1, "33.3"}, {1.5, 3, "1.5"},
                        {1.25, 3, "1.25"}, {2.0, 3, "2"}, {0.04, 1, "0"}, {100.0, 1, "100"},
                        {0.3336, 3, "0.334"}};
  for (const Case& c : cases) EXPECT_EQ(trimmed_decimal(c.value, c.decimals), c.want) << c.value;
}

TEST(Status_Texts, CaptureProgressTextsByRunMode) {
  struct Case {
    const char* name;
    Capture_Progress p;
    int64_t captured;
    const char* started;
    const char* status;
  };
  // The fields of `p` are run mode, frame limit, time-lapse frame count, long exposure flag and
  // exposure in ms. The two counts differ, 100 and 50, so a text built from the wrong one fails.
  // Time remaining is frames left times exposure, shown just for a frame limit in long exposure:
  // (100 - 10) * 30 s = 2700 s = 45m 0s. The strings are compared exactly, including the two
  // spaces after the 0 in the started texts.
  const Case cases[] = {
      {"frame limit", {0, 100, 50, false, 40}, 10, "STATUS: Captured 0  of 100", "STATUS: Captured 10 of 100"},
      {"time limit", {1, 100, 50, false, 40}, 10, "STATUS: Captured 0 frames", "STATUS: Captured 10 frames"},
      {"time-lapse", {2, 100, 50, false, 40}, 10, "STATUS: Captured 0  of 50", "STATUS: Captured 10 of 50"},
      {"manual", {3, 100, 50, true, 30000}, 10, "STATUS: Captured 0 frames", "STATUS: Captured 10 frames"},
      {"frame limit, long exposure", {0, 100, 50, true, 30000}, 10,
       "STATUS: Captured 0  of 100 | Time Remaining = 50m 0s",
       "STATUS: Captured 10 of 100 | Time Remaining = 45m 0s"},
      {"time-lapse, long exposure: no time", {2, 100, 50, true, 30000}, 3, "STATUS: Captured 0  of 50",
       "STATUS: Captured 3 of 50"},
      // One hour times 1000 frames is past the int32 range of milliseconds.
      {"64-bit time remaining", {0, 1000, 0, true, 3600000}, 1,
       "STATUS: Captured 0  of 1000 | Time Remaining = 1000h 0m 0s",
       "STATUS: Captured 1 of 1000 | Time Remaining = 999h 0m 0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(capture_started_text(c.p), c.started);
    EXPECT_EQ(capture_status_text(c.p, c.captured), c.status);
  }
}

// Covers two separate calculations: the monitor's time-out, and the extra time granted for slow
// image processing, which is one of the inputs to the first.
TEST(Status_Texts, ConnectionTimeoutsAndTheAdaptiveAllowance) {
  struct Case {
    const char* name;
    Monitor_Settings settings;
    Monitor_Inputs in;
    std::optional<int32_t> want;
  };
  Monitor_Settings defaults;
  Monitor_Settings never = defaults;
  // -1 stands for no time-out, but it counts only while the monitor is off; the last but one case
  // shows the monitor still getting its 8000 ms.
  never.timeout_connection = -1;
  Monitor_Settings short_long = defaults;
  short_long.timeout_long = 20;
  // Inputs are monitor on, long exposure, exposure in ms and allowance in ms. With the monitor on,
  // the result is exposure + allowance + a margin: 100 + 34000 + 8000 = 42100, or 300000 + 2000 +
  // 20000 = 322000 with the long margin set to 20 s. With it off, the allowance is ignored and 1
  // ms is added: 1000 + 30000 + 1 = 31001. A sum past the int32 range is clamped, not wrapped,
  // since a wrapped value could turn negative.
  const Case cases[] = {
      {"monitor on, short 100 ms", defaults, {true, false, 100, 0}, 8100},
      {"monitor on, short with allowance", defaults, {true, false, 100, 34000}, 42100},
      {"monitor on, long 300 s", short_long, {true, true, 300000, 2000}, 322000},
      {"monitor off, 30 s, exposure 1 s", defaults, {false, false, 1000, 34000}, 31001},
      {"monitor off, long exposure", defaults, {false, true, 300000, 0}, 330001},
      {"monitor off, never", never, {false, false, 1000, 0}, std::nullopt},
      {"monitor on ignores never", never, {true, false, 0, 0}, 8000},
      {"beyond int32", defaults, {true, true, int64_t{3} << 31, 0}, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(connection_timeout_ms(c.settings, c.in), c.want) << c.name;

  struct Allowance {
    bool colour;
    const char* algorithm;
    bool full, high_mp;
    int32_t want;
  };
  // `full` adds time only for a colour camera: Nearest Neighbour goes from 0 to 2000 with it,
  // while monochrome stays at 0. `high_mp` costs 2000 even in monochrome. The algorithm's name
  // selects the debayer cost, so these strings must match the names the function compares with.
  const Allowance allowances[] = {
      {false, "AHD (Quality / Slow)", true, false, 0},  // monochrome: no debayer cost
      {false, "Bilinear Interpolation", true, true, 2000},
      {true, "Nearest Neighbour", false, false, 0},
      {true, "Nearest Neighbour", true, false, 2000},
      {true, "Bilinear Interpolation", false, false, 2000},
      {true, "HQ Linear Interpolation", true, false, 6000},
      {true, "AHD (Quality / Slow)", true, true, 34000},
      {true, "", false, true, 2000},
  };
  for (const Allowance& a : allowances)
    EXPECT_EQ(adaptive_allowance_ms(a.colour, a.algorithm, a.full, a.high_mp), a.want) << a.algorithm;
}

// A wheel whose position and slot ratios the test sets; a slot without a ratio refuses.
class Ratio_Wheel : public Orvix::FilterWheel_Engine {
 public:
  void discover() override {}
  void connect(int32_t) override {}
  void close() override {}
  // Slots count from 0 and positions from 1, hence the + 1.
  int32_t move_to_position(int32_t slot) override { return slot + 1; }
  int32_t get_position() override { return position; }
  double get_exposure_ratio(int32_t slot) override {
    // Position 3 is slot 2, the one slot with a ratio. Any other slot throws, which lets a test
    // reach the window's error path.
    if (slot != 2) throw std::runtime_error("no such slot");
    return 1.5;
  }
  int32_t position = 3;
};

class Main_Window_Status : public Status_Window_Test {
 protected:
  // Sets the flags alone, with no capture thread behind them, so that frame-rate events are
  // handled instead of skipped as not ready.
  void streaming() {
    window->capture_state.streaming = true;
    window->defaults_pending = false;
  }
  std::string label() { return window->exposure_status(); }
  wxGauge* gauge() { return window->m_gauge_exposure; }
};

TEST_F(Main_Window_Status, FrameRateEventsWriteField2AndReArmTheMonitor) {
  streaming();
  window->fps_restart_pending = true;
  for (int i = 0; i < 30; ++i) {
    // Field 2 is emptied before each event; otherwise the text of the previous frame would satisfy
    // the check even if this event wrote nothing.
    window->SetStatusText("", 2);
    post(ID_FPS_UPDATE, 40);
    ASSERT_EQ(status(2), "FPS: 25") << i;
  }
  EXPECT_FALSE(window->fps_restart_pending);
  // The unfiltered run is over, so these 20 samples only fill the median window; the 21st, posted
  // below, completes it.
  for (int i = 0; i < 20; ++i) post(ID_FPS_UPDATE, 80);
  EXPECT_EQ(status(2), "FPS: 25") << "filtered: unchanged until the 21st frame";
  post(ID_FPS_UPDATE, 80);
  EXPECT_EQ(status(2), "FPS: 12.5");
  // Each frame re-arms the monitor with its current time-out.
  EXPECT_TRUE(window->monitor_timer->running());
  EXPECT_EQ(window->monitor_timer->interval_ms(), window->monitor_interval_ms);

  // Before the stream runs and while closing, the event is skipped with its log line.
  struct Case {
    const char* name;
    bool streaming, closing;
  };
  // The closing case keeps streaming on, so that only the closing flag can be what stops the
  // event.
  for (const Case& c : {Case{"not streaming", false, false}, Case{"closing", true, true}}) {
    SCOPED_TRACE(c.name);
    window->capture_state.streaming = c.streaming;
    window->app_closing = c.closing;
    // With a restart pending, a handled event would show its rate at once, here "FPS: 1". Without
    // it, the filter would hold the text back anyway and the unchanged field would prove nothing.
    window->fps_restart_pending = true;
    Log_Capture log;
    post(ID_FPS_UPDATE, 1000);
    EXPECT_EQ(status(2), "FPS: 12.5");
    EXPECT_EQ(count_of(log.take(), "[EVENTS] System not ready, returning"), 1u);
  }
}

TEST_F(Main_Window_Status, AnExposureDelayHoldsTheMonitorAndGivesExposeNowBack) {
  streaming();
  // The timer is stopped and both controls are disabled first, so the checks after the frame show
  // what the event did and not what was already so.
  window->monitor_timer->stop();
  window->capture_state.exposure_delay = 5;
  window->m_button_expose_now->Disable();
  window->m_choice_exposure_delay->Disable();
  post(ID_FPS_UPDATE, 40);
  EXPECT_FALSE(window->monitor_timer->running());
  EXPECT_TRUE(window->m_button_expose_now->IsEnabled());
  EXPECT_TRUE(window->m_choice_exposure_delay->IsEnabled());

  // Expose Now in long exposure mode starts the countdown and asks the thread to expose.
  window->long_exposure_mode = true;
  wxCommandEvent press(wxEVT_BUTTON, 12018);
  window->ProcessWindowEvent(press);
  // No thread runs here to consume the request, so the flag is still set when it is read.
  EXPECT_TRUE(window->capture_state.expose_now.load());
  EXPECT_TRUE(window->exposure_timer->running());
  // The interval equals the 50 ms that each countdown tick subtracts; changing one without the
  // other would make the countdown run at the wrong speed.
  EXPECT_EQ(window->exposure_timer->interval_ms(), 50);
  EXPECT_FALSE(window->m_button_expose_now->IsEnabled());
  EXPECT_FALSE(window->m_choice_exposure_delay->IsEnabled());
  // Keeps a live countdown from running on into `TearDown`, which pumps events.
  window->exposure_timer->stop();
}

TEST_F(Main_Window_Status, LongExposureFramesShowMoreThanASecondOrEndTheMode) {
  streaming();
  // Monitor off together with -1 is the combination for which `connection_timeout_ms` returns no
  // value, so these long frames have no time-out to arm.
  window->monitor_enabled = false;
  window->monitor_settings.timeout_connection = -1;
  window->long_exposure_mode = true;
  window->capture_state.exposure = 2000;  // 1 unit per ms without a camera
  // Starting from 0 shows that the 2000 checked below was reloaded from the exposure and not left
  // over.
  window->long_exposure_ms = 0;
  post(ID_FPS_UPDATE, 2100);
  EXPECT_EQ(status(2), "FPS: > 1 sec");
  EXPECT_TRUE(window->long_exposure_mode);
  EXPECT_EQ(window->long_exposure_ms, 2000) << "the next countdown starts from the exposure";

  // One unit under a second: a single frame is then enough to leave long exposure mode and change
  // the label.
  window->capture_state.exposure = 999;
  post(ID_FPS_UPDATE, 1000);
  EXPECT_FALSE(window->long_exposure_mode);
  EXPECT_EQ(label(), "Short Exposure Mode");
}

TEST_F(Main_Window_Status, TheCountdownTicksInItsThreePhases) {
  struct Case {
    const char* name;
    int64_t remaining;
    const char* label;  // null: the label is left as it was
    int64_t after;
    bool pulse_paused;
  };
  // Each tick takes 50 ms off, whatever the phase. A start of 50 still counts and reaches "0 s";
  // 30 falls in the gap where neither label is written; a start already below zero means the
  // exposure is over and the image is being prepared.
  const Case cases[] = {
      {"counting", 2000, "2 s", 1950, true},
      {"minutes", 120050, "2m 0s", 120000, true},
      {"hours", 3600050, "1h 0m 0s", 3600000, true},
      {"last 50 ms", 50, "0 s", 0, true},
      {"below 50 ms: no change", 30, nullptr, -20, true},
      {"run out: preparing", -10, "Preparing Image", -60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->long_exposure_mode = true;
    window->set_exposure_status("before");
    gauge()->SetRange(2000);
    gauge()->SetValue(2000);
    // The pulse runs beforehand, so a counting tick has to pause it. In the case that changes
    // nothing it is paused instead, to show that the tick does not resume it either.
    window->progress_pulse_timer->resume();
    if (c.label == nullptr) window->progress_pulse_timer->pause();
    window->long_exposure_ms = c.remaining;
    tick(17001);
    EXPECT_EQ(window->long_exposure_ms, c.after);
    EXPECT_EQ(label(), c.label ? c.label : "before");
    EXPECT_EQ(window->progress_pulse_timer->paused(), c.pulse_paused);
    if (c.remaining == 2000) {
      EXPECT_EQ(gauge()->GetValue(), 1950) << "the bar shrinks";
    }
    // The 2 minute and 1 hour cases exceed the gauge's range of 2000, so the bar must keep its
    // full value.
    if (c.remaining > 2050) {
      EXPECT_EQ(gauge()->GetValue(), 2000) << "beyond the range: unchanged";
    }
  }

  // Outside long exposure mode the short state is shown; during a recovery the failure.
  window->long_exposure_mode = false;
  // Outside the mode the remainder is cleared, not counted down: the check expects 0, where an
  // ordinary tick would leave 650.
  window->long_exposure_ms = 700;
  tick(17001);
  EXPECT_EQ(label(), "Short Exposure Mode");
  EXPECT_EQ(gauge()->GetRange(), 1);
  EXPECT_EQ(window->long_exposure_ms, 0);
  window->long_exposure_mode = true;
  window->recovery_in_progress = true;
  // A recovery freezes the countdown: the label changes, but the 5000 must survive the tick.
  window->long_exposure_ms = 5000;
  tick(17001);
  EXPECT_EQ(label(), "Connection Failed");
  EXPECT_EQ(window->long_exposure_ms, 5000);
  // Cleared so that the closing check below depends on `app_closing` alone.
  window->recovery_in_progress = false;

  // While closing both timers' ticks are dropped with their log line.
  window->app_closing = true;
  Log_Capture log;
  tick(17001);
  tick(17002);
  EXPECT_EQ(window->long_exposure_ms, 5000);
  EXPECT_EQ(count_of(log.take(), "[MAIN] Timer event ignored because the application is closing"), 2u);
}

TEST_F(Main_Window_Status, TheCountdownNamesTheFilterRatioOrItsError) {
  window->filter_wheel = std::make_unique<Ratio_Wheel>();
  // The window owns the wheel; this reference serves to move it between cases and is dangling
  // after the `reset` at the end.
  Ratio_Wheel& wheel = static_cast<Ratio_Wheel&>(*window->filter_wheel);
  window->filter_wheel_connected = true;
  window->long_exposure_mode = true;
  struct Case {
    const char* name;
    bool use_ratios;
    int32_t position;
    const char* label;
  };
  // Position 3 is looked up as slot 2 and gives 1.5. Position 1 becomes slot 0, whose exception
  // must be caught and turned into the error text, and -1 reports a moving wheel with no slot to
  // look up. With ratios off the wheel does not affect the label.
  const Case cases[] = {
      {"ratio of the slot", true, 3, "Filter Ratio 1.5 = 12 s"},
      {"wheel moving", true, -1, "Filter Error12 s"},
      {"empty slot", true, 1, "Filter Error12 s"},
      {"ratios not used", false, 3, "12 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->use_filter_ratios = c.use_ratios;
    wheel.position = c.position;
    // Set again for each case because the tick consumes 50 ms: 12050 - 50 = 12000, shown as "12
    // s".
    window->long_exposure_ms = 12050;
    tick(17001);
    EXPECT_EQ(window->exposure_status(), c.label);
  }
  window->filter_wheel.reset();
}

TEST_F(Main_Window_Status, CaptureProgressAndStatusMessagesWriteField5) {
  User_Settings& s = window->user_settings;
  // Two different limits, so the text reveals which setting the window picked for the run mode.
  s.run_duration_frames = 100;
  s.run_duration_tlaps_frames = 20;
  struct Case {
    int32_t mode;
    bool long_mode;
    int64_t exposure;
    const char* started;
    int count;
    const char* counted;
  };
  const Case cases[] = {
      {0, false, 40, "STATUS: Captured 0  of 100", 7, "STATUS: Captured 7 of 100"},
      {1, false, 40, "STATUS: Captured 0 frames", 7, "STATUS: Captured 7 frames"},
      {2, false, 40, "STATUS: Captured 0  of 20", 7, "STATUS: Captured 7 of 20"},
      {3, false, 40, "STATUS: Captured 0 frames", 7, "STATUS: Captured 7 frames"},
      {0, true, 30000, "STATUS: Captured 0  of 100 | Time Remaining = 50m 0s", 10,
       "STATUS: Captured 10 of 100 | Time Remaining = 45m 0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    s.run_duration_opt = c.mode;
    window->long_exposure_mode = c.long_mode;
    window->capture_state.exposure = c.exposure;
    // The previous case left the flip buttons disabled; enabling them again makes each start
    // message prove that it disables them itself.
    window->enable_flip_buttons();
    post(ID_CAPTURE_PROGRESS, 1);
    EXPECT_EQ(status(5), c.started);
    EXPECT_FALSE(window->m_button_hflop->IsEnabled());
    EXPECT_FALSE(window->m_button_vflip->IsEnabled());
    post(ID_CAPTURE_STATUS, c.count);
    EXPECT_EQ(status(5), c.counted);
  }
  // A pause is still part of a capture, so the flip buttons stay locked; only the return to plain
  // streaming, value 0, releases them.
  post(ID_CAPTURE_PROGRESS, 2);
  EXPECT_EQ(status(5), "STATUS: Capture Paused");
  EXPECT_FALSE(window->m_button_hflop->IsEnabled());
  post(ID_CAPTURE_PROGRESS, 0);
  EXPECT_EQ(status(5), "STATUS: Streaming");
  EXPECT_TRUE(window->m_button_hflop->IsEnabled());
  EXPECT_TRUE(window->m_button_vflip->IsEnabled());
}

TEST_F(Main_Window_Status, AnOpenMenuHoldsTheMonitorAndClosingItRestoresTheCameraField) {
  auto menu_event = [this](wxEventType type) {
    // The event carries no menu, so the handlers have to work without one.
    wxMenuEvent event(type, wxID_ANY, nullptr);
    window->ProcessWindowEvent(event);
  };
  // Long enough that the monitor cannot expire during the test.
  window->monitor_timer->start(60000);
  menu_event(wxEVT_MENU_OPEN);
  EXPECT_TRUE(window->monitor_timer->paused());
  // Overwrites the camera field as menu help does, so that closing the menu has something to
  // restore.
  window->SetStatusText("Help text of a menu item", 0);
  menu_event(wxEVT_MENU_CLOSE);
  EXPECT_FALSE(window->monitor_timer->paused());
  EXPECT_TRUE(window->monitor_timer->running());
  EXPECT_EQ(status(0), "CAMERA: Not Connected");
  // The second round opens and closes a menu with the monitor stopped, and with a camera attached
  // so that the restored text is its name.
  window->monitor_timer->stop();

  attach_camera(1);
  menu_event(wxEVT_MENU_OPEN);
  window->SetStatusText("Help text", 0);
  menu_event(wxEVT_MENU_CLOSE);
  EXPECT_EQ(status(0), "CAMERA: Camera A");
  EXPECT_FALSE(window->monitor_timer->paused()) << "resuming a stopped timer only clears the pause";
}

TEST_F(Main_Window_Status, TheDepthFieldFollowsTheCamerasFormat) {
  window->update_depth_status();
  EXPECT_EQ(status(3), "DEPTH: N/A") << "no camera: unchanged";
  Status_Processor& camera = attach_camera(1);
  // 16-bit goes first, so both passes have to change the field: from "N/A", then back down to 8.
  // The format must be read from the camera on each call, since only its flag changes in between.
  for (bool sixteen : {true, false}) {
    camera.set_16bit_flag(sixteen);
    window->update_depth_status();
    EXPECT_EQ(status(3), sixteen ? "DEPTH: 16-bit" : "DEPTH: 8-Bit");
  }
}

}  // namespace
}  // namespace status_test
