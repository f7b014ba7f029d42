// The camera time-out dialog under the test's X display, worked with the toolkit's own events:
// the enabling and tooltips for each monitor support state, the remembered camera time-out,
// "Infinite" for -1 both ways, the checks of OK and what it stores, and the modal results.

#include <gtest/gtest.h>
#include <wx/button.h>

#include <string>

#include "Option_Test_Support.h"
#include "app/App_Font.h"
#include "app/User_Settings.h"
#include "ui/options/Option_Dialog_Openers.h"
#include "ui/options/UI__Options_3.h"

namespace {

using namespace option_test;

// The two sentences form a pair: the entries of the side not in use carry them in place of their
// usual tooltip. The first is expected on the short entry with the monitor off, the second on the
// camera entry and its box with the monitor on.
const std::string monitor_only = "This option is only available when using the connection manager";
const std::string no_monitor_only =
    "This option is only available when the connection manager is disabled";

// The paragraphs' font face is looked up once per process, with a warning when it is missing;
// that happens here, before the test's own seam records anything.
struct Font_Primed {
  // Members are built before SetUp can skip the test, so the display check is repeated here. The
  // local recorder takes any missing-font warning and is gone again when the constructor ends.
  Font_Primed() {
    if (!ensure_toolkit() || !have_display()) return;
    Scripted_Dialogs quiet;
    load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  }
};

// GoogleTest builds a new fixture for each test, so settings start from their defaults every time
// and nothing a dialog stored reaches the next test. Loops inside one test do share the settings
// and have to reset what they rely on.
class Camera_Timeouts : public ::testing::Test {
 protected:
  // Skipping in SetUp also keeps the test body from running, so the bodies can open dialogs
  // without checking for a display themselves.
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  // The dialog gets the address of the fixture's settings, so what OK stores can be read from
  // there after the click. Each caller hands the new dialog to a Held.
  UI__Options_3* open() { return new UI__Options_3("Camera Timeout Options", &settings); }

  // Must stay declared before seam, because members are built in declaration order. The other way
  // round, a missing-font warning would land in seam and break the checks that expect no requests.
  Font_Primed primed;
  Scripted_Dialogs seam;
  Monitor_Settings settings;
};

TEST_F(Camera_Timeouts, DefaultsWithTheMonitorInUse) {
  Held<UI__Options_3> d(open());
  EXPECT_EQ(narrow(d->GetTitle()), "Camera Timeout Options");
  EXPECT_FALSE(d->HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(d->monitor_box->GetValue());
  EXPECT_TRUE(d->adaptive_box->GetValue());
  EXPECT_EQ(narrow(d->short_entry->GetValue()), "8");
  EXPECT_EQ(narrow(d->long_entry->GetValue()), "20");
  EXPECT_EQ(narrow(d->dropped_entry->GetValue()), "3");
  EXPECT_EQ(narrow(d->camera_entry->GetValue()), "30");
  // The entry shows its 30 seconds but cannot be edited while the monitor is in use.
  EXPECT_FALSE(d->camera_entry->IsEnabled());
  EXPECT_FALSE(d->no_timeout_box->IsEnabled());
  EXPECT_FALSE(d->no_timeout_box->GetValue());
  EXPECT_TRUE(d->short_entry->IsEnabled());
  // Only the camera entry accepts a minus sign, since -1 is a meaningful value there.
  EXPECT_EQ(validator_chars(d->camera_entry), "0123456789-");
  EXPECT_EQ(validator_chars(d->short_entry), "0123456789");
  EXPECT_EQ(tooltip_of(d->camera_entry), no_monitor_only);
  EXPECT_EQ(tooltip_of(d->no_timeout_box), no_monitor_only);
  // rfind with position 0 can match only at the start, so this is a prefix test and the rest of
  // the tooltip is left open.
  EXPECT_EQ(tooltip_of(d->short_entry).rfind("Specify a timeout value for the connection monitor.\n\n", 0), 0u);
  EXPECT_EQ(tooltip_of(d->adaptive_box).rfind("Some functions within Orvix are computationally heavy.", 0), 0u);
  EXPECT_EQ(tooltip_of(d->dropped_entry).rfind("If there is a connection problem during long exposure", 0), 0u);
  EXPECT_EQ(tooltip_of(d->monitor_box), "");
  EXPECT_EQ(d->monitor_box->GetId(), 10002);
  EXPECT_EQ(d->adaptive_box->GetId(), 10003);
  EXPECT_EQ(d->no_timeout_box->GetId(), 10004);
  EXPECT_EQ(d->camera_entry->GetId(), 10005);
  EXPECT_EQ(narrow(d->monitor_box->GetLabel()), "Use connection Monitor");
  EXPECT_EQ(narrow(d->no_timeout_box->GetLabel()), "Do not timeout the connection");
  // The heights below are read only after the dialog has been shown and its pending events
  // handled, so that the layout has been applied.
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->short_entry, d->long_entry, d->camera_entry,
                                                      d->dropped_entry, d->ok_button, d->cancel_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
  EXPECT_TRUE(seam.requests().empty());
  EXPECT_EQ(UI__Options_3::wrap_width_for(0), 350);
  EXPECT_EQ(UI__Options_3::wrap_width_for(1), 450);
  EXPECT_EQ(UI__Options_3::wrap_width_for(2), 470);
  EXPECT_EQ(UI__Options_3::wrap_width_for(3), 500);
}

TEST_F(Camera_Timeouts, InfiniteBothWaysAndTheRememberedText) {
  // With the monitor off the camera side is the one in use, and -1 should open as the word
  // Infinite with the box ticked.
  settings.monitor_setting = false;
  settings.timeout_connection = -1;
  {
    Held<UI__Options_3> d(open());
    EXPECT_EQ(narrow(d->camera_entry->GetValue()), "Infinite");
    EXPECT_FALSE(d->camera_entry->IsEnabled());
    EXPECT_TRUE(d->no_timeout_box->GetValue());
    EXPECT_TRUE(d->no_timeout_box->IsEnabled());
    EXPECT_FALSE(d->short_entry->IsEnabled());
    EXPECT_EQ(tooltip_of(d->short_entry), monitor_only);
    EXPECT_EQ(tooltip_of(d->camera_entry).rfind("Specify a timeout value for the camera.\n\n", 0), 0u);
    // The dialog opened on -1, so there is no finite value to go back to; unticking falls back to
    // 30.
    tick(d->no_timeout_box, false);
    EXPECT_EQ(narrow(d->camera_entry->GetValue()), "30");
    EXPECT_TRUE(d->camera_entry->IsEnabled());
    // Ticking again brings Infinite back, and OK has to turn that word into -1 rather than try to
    // read it as a number.
    tick(d->no_timeout_box, true);
    click(d.dialog, UI__Options_3::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings.timeout_connection, -1);
  }
  // Changed between two dialogs: the second one must read the new value when it is built.
  settings.timeout_connection = 60;
  Held<UI__Options_3> d(open());
  EXPECT_EQ(narrow(d->camera_entry->GetValue()), "60");
  // The remembered text has to be what was typed last. If the dialog remembered only the value it
  // opened with, unticking would bring back 60 instead of 45.
  type_into(d->camera_entry, "45");
  tick(d->no_timeout_box, true);
  EXPECT_EQ(narrow(d->camera_entry->GetValue()), "Infinite");
  tick(d->no_timeout_box, false);
  EXPECT_EQ(narrow(d->camera_entry->GetValue()), "45");
  // Using the monitor for a while leaves the camera time-out as typed.
  tick(d->monitor_box, true);
  EXPECT_FALSE(d->camera_entry->IsEnabled());
  tick(d->monitor_box, false);
  EXPECT_EQ(narrow(d->camera_entry->GetValue()), "45");
  // Typing -1 with the box unticked is the second way to ask for no time-out and is stored just
  // like Infinite.
  type_into(d->camera_entry, "-1");
  click(d.dialog, UI__Options_3::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.timeout_connection, -1);
  EXPECT_FALSE(settings.monitor_setting);
  // This starts out true, so the OK click with the monitor off is what cleared it.
  EXPECT_FALSE(settings.primary_state);
}

// With the monitor in use the disabled camera entry takes no part in what OK stores: 120 survives,
// while the four edited monitor and frame settings are replaced.
TEST_F(Camera_Timeouts, MonitorInUseKeepsTheStoredCameraTimeout) {
  settings.timeout_connection = 120;
  Held<UI__Options_3> d(open());
  type_into(d->short_entry, "9");
  type_into(d->long_entry, "25");
  type_into(d->dropped_entry, "7");
  tick(d->adaptive_box, false);
  click(d.dialog, UI__Options_3::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.timeout_connection, 120);
  EXPECT_EQ(settings.timeout_short, 9);
  EXPECT_EQ(settings.timeout_long, 25);
  EXPECT_EQ(settings.timeout_frame_count, 7);
  EXPECT_FALSE(settings.timeout_adaptive);
  EXPECT_TRUE(settings.monitor_setting);
  EXPECT_TRUE(settings.primary_state);
}

TEST_F(Camera_Timeouts, OkRefusesEmptyZeroNegativeAndHugeValues) {
  const std::string empty = "Please make sure that all fields are populated.";
  const std::string zero = "Values cannot be zero";
  const std::string negative =
      "Time-outs and the dropped frame count must be greater than zero; the camera timeout may "
      "also be -1 (never time out).";
  const std::string huge = "Values are too large, the largest value is 2147483647.";
  // Each row spoils exactly one field, so the message can only come from that field. For the
  // camera, -2 is refused although -1 is allowed. 4294967296 is 2 to the power 32 and would become
  // 0 if it were cut to 32 bits, so it must be caught as too large before any narrowing.
  const struct {
    std::string short_text, long_text, dropped, camera, message;
  } cases[] = {
      {"", "20", "3", "30", empty},      {"8", "20", "", "30", empty},
      {"8", "20", "3", "", empty},       {"0", "20", "3", "30", zero},
      {"8", "20", "3", "0", zero},       {"8", "-5", "3", "30", negative},
      {"8", "20", "-1", "30", negative}, {"8", "20", "3", "-2", negative},
      {"8", "20", "3", "4294967296", huge}, {"99999999999", "20", "3", "30", huge},
  };
  // The monitor is off so that the camera entry is in use and its bad values count.
  settings.monitor_setting = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / " + c.short_text + " " + c.long_text + " " + c.dropped + " " + c.camera);
    // A recorder for each row keeps the messages of earlier rows out of the comparison.
    Scripted_Dialogs boxes;
    const Monitor_Settings before = settings;
    Held<UI__Options_3> d(open());
    // The short and long entries are disabled without the monitor but still checked.
    type_into(d->short_entry, c.short_text);
    type_into(d->long_entry, c.long_text);
    type_into(d->dropped_entry, c.dropped);
    type_into(d->camera_entry, c.camera);
    click(d.dialog, UI__Options_3::id_ok);
    // Comparing the whole list also proves that one OK click shows a single message.
    ASSERT_EQ(box_texts(boxes), std::vector<std::string>{c.message});
    EXPECT_EQ(boxes.requests()[0].caption, "Warning");
    EXPECT_EQ(boxes.requests()[0].icon, Dialog_Icon::exclamation);
    EXPECT_FALSE(being_destroyed(d.dialog));
    // A refused OK must leave every setting alone, including those whose fields were valid.
    EXPECT_EQ(settings, before);
  }
}

TEST_F(Camera_Timeouts, NotSupportedCameraLeavesOnlyTheDroppedFrames) {
  settings.monitor_support = 3;
  settings.monitor_setting = false;
  settings.primary_state = true;
  Held<UI__Options_3> d(open());
  // The notice appears while the dialog is being built, before the test has clicked anything.
  ASSERT_EQ(box_texts(seam),
            std::vector<std::string>{"The connection monitor is not supported for this class of camera."});
  EXPECT_EQ(seam.requests()[0].caption, "Information");
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->monitor_box, d->no_timeout_box, d->adaptive_box,
                                                      d->short_entry, d->long_entry, d->camera_entry})
    EXPECT_FALSE(w->IsEnabled());
  EXPECT_TRUE(d->dropped_entry->IsEnabled());
  EXPECT_TRUE(d->ok_button->IsEnabled());
  // Nothing here sets the time-out to -1. Support state 3 ticks the box by itself, and OK then
  // stores -1 below.
  EXPECT_TRUE(d->no_timeout_box->GetValue());
  EXPECT_FALSE(d->adaptive_box->GetValue());
  click(d.dialog, UI__Options_3::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.timeout_connection, -1);
  EXPECT_TRUE(settings.primary_state) << "only state 2 writes the saved preference";
}

TEST_F(Camera_Timeouts, NotRecommendedCameraAsksBeforeUsingTheMonitor) {
  for (int state : {4, 5}) {
    SCOPED_TRACE(state);
    Scripted_Dialogs boxes;
    settings.monitor_support = state;
    // Needed on each pass, because the OK click of the pass before turned the monitor on in the
    // same settings.
    settings.monitor_setting = false;
    Held<UI__Options_3> d(open());
    // The answers are used in order: "no" takes back the first tick, "yes" lets the second one
    // stand.
    boxes.script({Dialog_Answer::no, Dialog_Answer::yes});
    tick(d->monitor_box, true);
    EXPECT_FALSE(d->monitor_box->GetValue());
    EXPECT_TRUE(d->camera_entry->IsEnabled());
    tick(d->monitor_box, true);
    EXPECT_TRUE(d->monitor_box->GetValue());
    EXPECT_TRUE(d->short_entry->IsEnabled());
    // Exactly two means that each tick asked once and that opening the dialog asked nothing.
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[0].buttons, Dialog_Buttons::yes_no);
    click(d.dialog, UI__Options_3::id_ok);
    EXPECT_TRUE(settings.monitor_setting);
    EXPECT_TRUE(settings.primary_state);  // unchanged from its default
  }
}

TEST_F(Camera_Timeouts, CancelCloseBoxAndModalResults) {
  const Monitor_Settings before = settings;
  for (bool use_close_box : {false, true}) {
    Held<UI__Options_3> d(open());
    type_into(d->short_entry, "99");
    // Both edits would show up in the settings if either way out stored anything.
    tick(d->monitor_box, false);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI__Options_3::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
  }
  // Only one result is scripted: the first call returns that 1, and the second, with nothing left,
  // returns 0.
  seam.script_modal(1);
  EXPECT_EQ(open_timeout_options(settings), 1);
  EXPECT_EQ(open_timeout_options(settings), 0);
  EXPECT_EQ(seam.modal_names(), (std::vector<std::string>{"UI__Options_3", "UI__Options_3"}));
}

}  // namespace
