// The main window's event table under Xvfb: events injected into a real window reach the
// handlers the table names, in its order, with skips passing an event on.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/splash.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/Settings_File.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace fs = std::filesystem;

namespace {

using Trace = std::vector<std::string>;

// Checks how the window routes events by recording handler names rather than looking at what the
// handlers do. SetUp builds a fresh window and hooks handler_trace, so that a handler's name lands
// in trace as it runs; dispatch clears that list, sends one event synchronously and hands back the
// names. The tests compare the static table with a fixed id list, compare traces with expected
// ones, post messages through Ovx_SendEvent and close the window in two ways. SetUp must have
// succeeded before dispatch is called, because window is null until then.
class Main_Window_Events_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data");
    // No delete matches this new: wxWidgets deletes a top-level window itself once it has been
    // destroyed, so the fixture only keeps a plain pointer.
    window = new UI__Orvix_Capture("Orvix Capture (events)");
    ASSERT_FALSE(window->construction_failed());
    // The hook captures this, so the fixture has to outlive the window; TearDown closes the window
    // while trace still exists. emplace_back copies the name into a string, since a string_view
    // owns nothing.
    window->handler_trace = [this](std::string_view name) { trace.emplace_back(name); };
    // The connect button opens the connection dialog: it lists no family here, so that no
    // test reaches this machine's devices.
    window->connection_families = [] { return Camera_Family_Table{}; };
    close_splash_screens();
    // Lets events left over from construction run now, before a test starts to watch the trace.
    pump_events();
  }
  // googletest calls this even when SetUp skipped or failed, and the close test resets the pointer
  // itself, so close_main_window can receive null here.
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Sends `event` to the window as the toolkit does and returns the handlers that ran.
  Trace dispatch(wxEvent& event) {
    // Without the clear, names from an earlier event or from start-up would be counted for this
    // one.
    trace.clear();
    event.SetEventObject(window);
    // ProcessWindowEvent runs the handlers before it returns, so the trace is complete on the next
    // line without pumping. Its return value is not needed: an event that nobody handles shows as
    // an empty trace.
    window->ProcessWindowEvent(event);
    return trace;
  }

  // Being a member, it exists before SetUp builds the window and is destroyed after TearDown, so
  // it covers dialogs opened at either end of a test.
  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
  Trace trace;
};

TEST_F(Main_Window_Events_Test, TheTableHoldsEveryEntryOnce) {
  const wxEventTable* table = UI__Orvix_Capture::event_table();
  // A wxWidgets event table has no stored length; it ends with an entry whose m_fn is null, and
  // the loop below counts up to that.
  int count = 0;
  while (table->entries[count].m_fn) ++count;
  // A failure here does not stop the test, which is why the loops below are bounded by count as
  // well.
  EXPECT_EQ(count, 239);
  // The layout's own table comes after it.
  EXPECT_NE(table->baseTable, nullptr);
  // The ids in table order (-1: any id); the order decides which handler sees an event first.
  const int ids[] = {
      12004, 12000, 12001, 12005, 12003, 12002, 12007, 12008, 12009, 12010,
      12013, 12014, 12015, 12016, 12017, 12020, 12043, 12023, 12024, 12025,
      12026, 12027, 12028, 12029, 12034, 12030, 12031, 12033, 12032, 12022,
      12021, 12019, 12035, 12011, 12012, 12018, 12036, 12039, 12040, 12041,
      12042, 10001, -1, -1, 10000, 10023, 10024, 10003, 10004, 10005,
      10006, 11013, 10014, 10011, 10015, 10016, 10017, 10018, 10019, 10020,
      10002, 10027, 10028, 10029, 10031, 10030, 10032, 10033, 10034, 10035,
      10036, 10037, 10038, 10039, 10040, 10041, 10042, 10048, 10049, 10043,
      10044, 10045, 10047, 10046, 10050, 10051, 10052, 10053, 10008, 10025,
      10026, 11002, 10010, 10012, 10013, 10007, 11003, 11004, 11005, 11006,
      11008, 11009, 11010, 11011, 11012, 10021, 10022, -1, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, 15015, 15015, 15015,
      15015, 15015, 15015, 15015, 15015, 15015, 15000, 15000, 15000, 15000,
      15000, 15000, 15000, 15000, 15000, 17002, 17004, 17003, 17001, 1000051,
      12056, 12045, 12046, 12047, 12059, 12050, 12051, 12052, 12053, 12049,
      12048, 12060, 12062, 12063, 12064, 12065, 12066, 12067, 12068, 12069,
      12070, 12061, 12058, 12071, 12057, 12075, 12076, 12072, 12073, 12074,
      14000, 14002, 14003, 14004, 1000071, 14005, 14006, 14007, 14008, 14009,
      14010, -1, -1, 16006, 16001, 16017, 16022, 16023, 16024, -1,
      1000056, 1000040, 1000002, 1000000, 1000001, 1000003, 1000004, 1000011, 1000029, 1000031,
      1000033, 1000034, 1000035, 1000038, 1000039, 1000044, 1000045, 1000068, 1000046, 1000047,
      1000048, 1000053, 1000054, 1000055, 1000057, 1000058, 1000059, 1000061, 1000063, 1000062,
      1000067, 1000006, 1000072, 1000013, 1000049, 1000050, 1000020, 1000014, 1000015, 1000017,
      1000018, 1000019, 1000016, 1000012, 1000073, 1000074, -1, -1, 17006,
  };
  // Fatal on purpose, unlike the count check: the next loop indexes ids up to 238, and a shorter
  // list would be read past its end.
  ASSERT_EQ(std::size(ids), 239u);
  // Only ids are compared, not event types, so an id that recurs in the list stands for separate
  // entries. The message counts from 1: i = 0, id 12004, is reported as entry 1.
  for (int i = 0; i < count && i < 239; ++i) EXPECT_EQ(table->entries[i].m_id, ids[i]) << "entry " << i + 1;
  // Every entry is a single id (or any id) without user data.
  for (int i = 0; i < count; ++i) {
    // In wxWidgets a last id of -1 means that the entry covers no range, only m_id itself, or any
    // id when m_id is -1 too.
    EXPECT_EQ(table->entries[i].m_lastId, -1) << i;
    EXPECT_EQ(table->entries[i].m_callbackUserData, nullptr) << i;
  }
}

TEST_F(Main_Window_Events_Test, EachEventTypeReachesItsHandler) {
  // make builds the event when its case runs, so the list holds recipes rather than polymorphic
  // events. want lists the handlers in running order; an empty list means that no traced handler
  // ran.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<wxEvent>()> make;
    Trace want;
  };
  // The returned lambda copies type and id, because the parameters of the outer lambda are gone by
  // the time the case is run.
  auto command = [](wxEventType type, int id) {
    return [type, id] { return std::unique_ptr<wxEvent>(new wxCommandEvent(type, id)); };
  };
  auto scroll = [](wxEventType type, int id) {
    return [type, id] { return std::unique_ptr<wxEvent>(new wxScrollEvent(type, id)); };
  };
  // Two names in want show that the first handler skipped the event: text enter on 16006 runs the
  // any-id entry and then the entry for 16006. A thumb release is passed on only for some sliders:
  // 15000 and 15003 stop at on_slider_released, while 15015 and 15025 go on to on_slider_scroll.
  // Id 1000051 appears both as timer and as text to show that the event type must match as well as
  // the id.
  const std::vector<Case> cases = {
      {"button", command(wxEVT_BUTTON, 12010), {"on_capture"}},
      {"button 12014", command(wxEVT_BUTTON, 12014), {"on_flip"}},
      {"connect", command(wxEVT_BUTTON, 10001), {"on_connect_camera"}},
      {"menu", command(wxEVT_MENU, 10023), {"on_about"}},
      {"menu 10033", command(wxEVT_MENU, 10033), {"on_realtime_calibration"}},
      {"choice", command(wxEVT_CHOICE, 12045), {"on_resolution"}},
      {"choice 12076", command(wxEVT_CHOICE, 12076), {"on_profile_choice"}},
      {"check box", command(wxEVT_CHECKBOX, 14000), {"on_greyscale_transform"}},
      {"histogram as check box", command(wxEVT_CHECKBOX, 1000071), {"on_histogram_resized"}},
      {"worker text", command(wxEVT_TEXT, 1000011), {"on_fps_update"}},
      {"worker 1000074", command(wxEVT_TEXT, 1000074), {"on_exposure_mode_changed"}},
      {"worker code without an entry", command(wxEVT_TEXT, 1000005), {}},
      {"battery timer",
       [] { return std::unique_ptr<wxEvent>(new Ovx_TimerEvent(OVX_TIMER_EVENT, 1000051)); },
       {"on_battery_timer"}},
      {"exposure timer",
       [] { return std::unique_ptr<wxEvent>(new Ovx_TimerEvent(OVX_TIMER_EVENT, 17001)); },
       {"on_exposure_timer"}},
      {"1000051 as text is not the timer", command(wxEVT_TEXT, 1000051), {}},
      {"text enter, any box", command(wxEVT_TEXT_ENTER, 16000), {"on_text_enter"}},
      {"text enter, display scale", command(wxEVT_TEXT_ENTER, 16006),
       {"on_text_enter", "on_display_scale_text"}},
      {"text enter, software gamma", command(wxEVT_TEXT_ENTER, 16022),
       {"on_text_enter", "on_software_control_text_enter"}},
      {"text enter, exposure", command(wxEVT_TEXT_ENTER, 16001), {"on_text_enter", "on_exposure_text_enter"}},
      {"scroll, hardware slider", scroll(wxEVT_SCROLL_THUMBTRACK, 15001), {"on_slider_scroll"}},
      {"scroll, exposure", scroll(wxEVT_SCROLL_LINEUP, 15000), {"on_slider_scroll", "on_exposure_slider"}},
      {"release, exposure", scroll(wxEVT_SCROLL_THUMBRELEASE, 15000), {"on_slider_released"}},
      {"top, exposure", scroll(wxEVT_SCROLL_TOP, 15000), {"on_slider_scroll", "on_exposure_slider"}},
      {"bottom, exposure", scroll(wxEVT_SCROLL_BOTTOM, 15000), {"on_slider_scroll", "on_exposure_slider"}},
      {"line down, display scale", scroll(wxEVT_SCROLL_LINEDOWN, 15015),
       {"on_slider_scroll", "on_display_scale_slider"}},
      {"page up, hardware slider", scroll(wxEVT_SCROLL_PAGEUP, 15010), {"on_slider_scroll"}},
      {"page down, exposure", scroll(wxEVT_SCROLL_PAGEDOWN, 15000), {"on_slider_scroll", "on_exposure_slider"}},
      {"release, hardware slider", scroll(wxEVT_SCROLL_THUMBRELEASE, 15003), {"on_slider_released"}},
      {"release, display scale", scroll(wxEVT_SCROLL_THUMBRELEASE, 15015),
       {"on_slider_released", "on_slider_scroll", "on_display_scale_slider"}},
      {"changed, display scale", scroll(wxEVT_SCROLL_CHANGED, 15015),
       {"on_slider_scroll", "on_display_scale_slider"}},
      {"release, 15025", scroll(wxEVT_SCROLL_THUMBRELEASE, 15025), {"on_slider_released", "on_slider_scroll"}},
      {"menu open",
       [] { return std::unique_ptr<wxEvent>(new wxMenuEvent(wxEVT_MENU_OPEN, wxID_ANY, nullptr)); },
       {"on_menu_open"}},
      {"menu close",
       [] { return std::unique_ptr<wxEvent>(new wxMenuEvent(wxEVT_MENU_CLOSE, wxID_ANY, nullptr)); },
       {"on_menu_close"}},
      {"system colours", [] { return std::unique_ptr<wxEvent>(new wxSysColourChangedEvent()); },
       {"on_system_colour_changed"}},
      {"size", [] { return std::unique_ptr<wxEvent>(new wxSizeEvent(wxSize(900, 600))); }, {"on_size"}},
      {"maximise", [] { return std::unique_ptr<wxEvent>(new wxMaximizeEvent()); }, {"on_maximize"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The event is owned here and lives until the end of the iteration, which is long enough
    // because dispatch is synchronous.
    std::unique_ptr<wxEvent> event = c.make();
    EXPECT_EQ(dispatch(*event), c.want);
  }

  // The constructor takes the splitter's id and makes it the event object. SetId then fixes the id
  // to that of the table's last entry, 17006, and dispatch replaces the object by the window.
  wxSplitterEvent sash(wxEVT_SPLITTER_SASH_POS_CHANGING, window->m_splitter);
  sash.SetId(17006);
  EXPECT_EQ(dispatch(sash), Trace{"on_sash_position_changing"});
}

TEST_F(Main_Window_Events_Test, WorkerMessagesArriveQueuedInTheirOrder) {
  // The sender posts to the window's queue, so this test goes through the event loop, where
  // dispatch calls the window directly.
  Ovx_SendEvent sender(window);
  trace.clear();
  sender.post_id_int(30, ID_FPS_UPDATE);
  sender.post_id(1000005);  // handled by the capture dialogs, not here
  sender.post_id_text("disk full", ID_WRITE_ERROR);
  sender.post_timer_event(ID_DSLR_BATTERY_TIMER);
  EXPECT_TRUE(trace.empty()) << "queued, not run at once";
  // Waits for the three messages that have handlers. The extra pump afterwards gives a handler
  // wrongly run for 1000005 the chance to appear as a fourth name before the comparison.
  pump_until([&] { return trace.size() >= 3; });
  pump_events();
  EXPECT_EQ(trace, (Trace{"on_fps_update", "on_write_error", "on_battery_timer"}));
}

TEST_F(Main_Window_Events_Test, TheCloseBoxAndFileExitRunTheSameCloseRoutine) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<wxEvent>()> make;
    const char* handler;
  };
  const Case cases[] = {
      {"close box", [] { return std::unique_ptr<wxEvent>(new wxCloseEvent(wxEVT_CLOSE_WINDOW)); },
       "on_close_window"},
      {"File > Exit", [] { return std::unique_ptr<wxEvent>(new wxCommandEvent(wxEVT_MENU, 10000)); },
       "on_menu_exit"},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case uses the window from the fixture's own SetUp; that window is gone after its
    // iteration, so the second case needs a new one.
    if (!first) SetUp();
    first = false;
    // With the file removed and a prefix that contains the case's name, the value read back below
    // must come from this close, not from SetUp or the previous case.
    fs::remove(config_file_path("orvix_settings", true));
    window->user_settings.prefix = std::string("closed by ") + c.name;
    std::unique_ptr<wxEvent> event = c.make();
    EXPECT_EQ(dispatch(*event), Trace{c.handler});
    // Closing only schedules the deletion, so the window object can still be read until events are
    // pumped.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window));
    User_Settings s;
    Monitor_Settings m;
    Window_Settings w;
    load_main_settings(s, m, w);
    EXPECT_EQ(s.prefix, window->user_settings.prefix);
    // Pumping lets the scheduled deletion happen, so it has to follow the last read of
    // window->user_settings. The pointer is then reset to keep TearDown from using a deleted
    // window.
    pump_events();
    window = nullptr;
  }
}

}  // namespace
