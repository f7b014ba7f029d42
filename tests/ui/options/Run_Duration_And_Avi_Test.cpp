// The run duration and AVI frame-rate dialogs under the test's X display, worked with the
// toolkit's own events: what they show of the record, the order of the run duration checks,
// that OK stores every field and that Cancel and the close box store nothing.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/spinctrl.h>

#include <string>

#include "Option_Test_Support.h"
#include "app/User_Settings.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_AVI.h"

namespace {

using namespace option_test;

// Each test gets a fresh default record and its own dialog recorder. The members are built before
// SetUp runs, so without a display the test is skipped before its body makes any window.
class Run_Duration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  // Gives the dialog the address of the fixture's record, so a test that wants other starting
  // values must write them to settings before it calls this. The result goes into a Held in the
  // calling test.
  UI__Options_2* open() { return new UI__Options_2("Run Duration", &settings); }

  Scripted_Dialogs seam;
  User_Settings settings;
};

// Pins the labels, ids, limits and default values first, while the dialog is still hidden, then
// shows it for the checks that depend on layout.
TEST_F(Run_Duration, OpensOnTheStoredModeWithTheDefaults) {
  Held<UI__Options_2> d(open());
  EXPECT_EQ(narrow(d->GetTitle()), "Run Duration");
  // An ASSERT, because the loop below reads entries 0 to 3 by index and must not run on a shorter
  // list.
  ASSERT_EQ(d->mode_choice->GetCount(), 4u);
  const char* const modes[] = {"Frame Limit", "Time Limit", "Timelapse", "Manual"};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(narrow(d->mode_choice->GetString(i)), modes[i]);
  EXPECT_EQ(d->mode_choice->GetSelection(), 0);
  EXPECT_EQ(d->mode_choice->GetId(), 10002);
  EXPECT_EQ(narrow(d->frames_field->GetValue()), "100");
  EXPECT_EQ(narrow(d->timelapse_frames_field->GetValue()), "100");
  EXPECT_EQ(validator_chars(d->frames_field), "0123456789");
  EXPECT_EQ(validator_chars(d->timelapse_frames_field), "0123456789");
  EXPECT_EQ(d->minutes_spin->GetValue(), 0);
  EXPECT_EQ(d->seconds_spin->GetValue(), 30);
  EXPECT_EQ(d->timelapse_seconds_spin->GetValue(), 30);
  for (wxSpinCtrl* spin : {d->minutes_spin, d->seconds_spin, d->timelapse_minutes_spin,
                           d->timelapse_seconds_spin}) {
    EXPECT_EQ(spin->GetMin(), 0);
    EXPECT_EQ(spin->GetMax(), 500);
    EXPECT_TRUE(spin->HasFlag(wxSP_WRAP));
    EXPECT_TRUE(spin->HasFlag(wxSP_ARROW_KEYS));
  }
  EXPECT_EQ(narrow(d->ok_button->GetLabel()), "&OK");
  EXPECT_EQ(narrow(d->cancel_button->GetLabel()), "&Cancel");
  // Heights are read only after Show and a run of the event loop, when the toolkit has laid the
  // controls out.
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->frames_field, d->mode_choice,
                                                      d->ok_button, d->cancel_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
  EXPECT_TRUE(d->frames_field->IsShown());
  EXPECT_FALSE(d->minutes_spin->IsShown());
  // Each mode shows only its own controls and the dialog fits them.
  const int frame_limit_height = d->GetSize().GetHeight();
  // Position 2 is Timelapse, which has a frame count and an interval, so the dialog must grow
  // beyond its Frame Limit height. The events are pumped first so that the new size has settled
  // before it is compared.
  select(d->mode_choice, 2);
  pump_events();
  EXPECT_FALSE(d->frames_field->IsShown());
  EXPECT_TRUE(d->timelapse_frames_field->IsShown());
  EXPECT_TRUE(d->timelapse_minutes_spin->IsShown());
  EXPECT_GT(d->GetSize().GetHeight(), frame_limit_height);
  // No events are pumped here: the controls must already be swapped when the selection handler
  // returns.
  select(d->mode_choice, 1);
  EXPECT_TRUE(d->minutes_spin->IsShown());
  EXPECT_FALSE(d->timelapse_frames_field->IsShown());
}

// Runs each row in a new dialog with a new record. A row with an empty message must close the
// dialog and store every field, hidden ones included; a row with a message must give exactly that
// one box and leave the record as it was.
TEST_F(Run_Duration, ChecksRunInOrderAndRefusalsKeepTheDialog) {
  struct Case {
    int mode;
    std::string frames, timelapse_frames;
    int minutes, seconds, timelapse_minutes, timelapse_seconds;
    std::string message;  // empty: accepted
  };
  const std::string frames = "Number of frames much be greater than zero.";
  const std::string too_many = "Number of frames is too high, the maximum value is 2147483647.";
  // The rows fix the order of the checks. With mode 2, timelapse frames "0" and a zero interval,
  // two rules are broken but only the frame message is expected, so the count is checked before
  // the interval. Mode 1 accepts "0" in both counts, and mode 3 accepts empty counts and zero
  // times. The upper limit is tested on both sides: 2147483647 passes and 2147483648 is refused.
  const Case cases[] = {
      {0, "", "5", 0, 0, 0, 0, frames},
      {0, "0", "5", 0, 0, 0, 0, frames},
      {0, "1", "0", 0, 0, 0, 0, ""},
      {0, "2147483647", "1", 0, 0, 0, 0, ""},
      {0, "2147483648", "1", 0, 0, 0, 0, too_many},
      {0, "1", "99999999999", 0, 0, 0, 0, too_many},  // a hidden count is refused too
      {1, "0", "0", 0, 0, 0, 0, "Run duration must be greater than zero."},
      {1, "0", "0", 0, 1, 0, 0, ""},
      {1, "0", "0", 1, 0, 0, 0, ""},
      {2, "5", "0", 0, 0, 0, 0, frames},
      {2, "5", "", 0, 0, 0, 0, frames},
      {2, "5", "5", 0, 0, 0, 0,
       "Run duration must be greater than zero and seconds must be greater than one."},
      {2, "5", "5", 0, 0, 0, 1, ""},
      {2, "5", "5", 0, 0, 3, 0, ""},
      {3, "", "", 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " frames '" + c.frames + "' / '" +
                 c.timelapse_frames + "'");
    // A recorder and record per row, so that one row's boxes or stored values can't satisfy the
    // next row's checks.
    Scripted_Dialogs boxes;
    User_Settings record;
    const User_Settings before = record;
    Held<UI__Options_2> d(new UI__Options_2("Run Duration", &record));
    select(d->mode_choice, c.mode);
    // Both counts are typed whatever the mode, since the field that the mode hides is also checked
    // for its upper limit and also stored.
    type_into(d->frames_field, c.frames);
    type_into(d->timelapse_frames_field, c.timelapse_frames);
    d->minutes_spin->SetValue(c.minutes);
    d->seconds_spin->SetValue(c.seconds);
    d->timelapse_minutes_spin->SetValue(c.timelapse_minutes);
    d->timelapse_seconds_spin->SetValue(c.timelapse_seconds);
    click(d.dialog, UI__Options_2::id_ok);
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.requests().empty());
      EXPECT_TRUE(being_destroyed(d.dialog));
      EXPECT_EQ(record.run_duration_opt, c.mode);
      // The leading "0" lets an empty field convert: std::stoll throws on "", while "0" gives 0,
      // the value expected in Manual mode. It does not change other rows, because the default base
      // is ten and "05" is still 5. The cast loses nothing, as accepted counts end at 2147483647.
      EXPECT_EQ(record.run_duration_frames, static_cast<int32_t>(std::stoll("0" + c.frames)));
      EXPECT_EQ(record.run_duration_tlaps_frames,
                static_cast<int32_t>(std::stoll("0" + c.timelapse_frames)));
      EXPECT_EQ(record.run_duration_min, c.minutes);
      EXPECT_EQ(record.run_duration_sec, c.seconds);
      EXPECT_EQ(record.run_duration_tlaps_min, c.timelapse_minutes);
      EXPECT_EQ(record.run_duration_tlaps_sec, static_cast<double>(c.timelapse_seconds));
    } else {
      // An ASSERT, so that requests()[0] below is read only when there is exactly one box.
      ASSERT_EQ(box_texts(boxes), std::vector<std::string>{c.message});
      EXPECT_EQ(boxes.requests()[0].caption, "Warning");
      EXPECT_EQ(boxes.requests()[0].icon, Dialog_Icon::exclamation);
      EXPECT_EQ(boxes.requests()[0].parent, static_cast<void*>(d.dialog));
      EXPECT_FALSE(being_destroyed(d.dialog));
      EXPECT_EQ(narrow(d->frames_field->GetValue()), c.frames) << "edits kept";
      // Compares the whole record, so a field stored before the failing check would show up here.
      EXPECT_EQ(record, before);
    }
  }
}

// The record keeps the interval as a double but the spin control holds whole numbers. 12.7 is
// shown as 12, cut and not rounded to 13, and OK then writes 12.0 back even though nothing was
// edited.
TEST_F(Run_Duration, FractionalIntervalShowsTruncatedAndStoresWhole) {
  settings.run_duration_tlaps_sec = 12.7;
  settings.run_duration_opt = 2;
  Held<UI__Options_2> d(open());
  EXPECT_EQ(d->mode_choice->GetSelection(), 2);
  EXPECT_EQ(d->timelapse_seconds_spin->GetValue(), 12);
  click(d.dialog, UI__Options_2::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.run_duration_tlaps_sec, 12.0);
}

// The edits would pass the checks, Time Limit with 400 seconds being above zero, so only the way
// out keeps them from the record.
TEST_F(Run_Duration, CancelAndCloseBoxStoreNothing) {
  for (bool use_close_box : {false, true}) {
    const User_Settings before = settings;
    Held<UI__Options_2> d(open());
    select(d->mode_choice, 1);
    type_into(d->frames_field, "55");
    d->seconds_spin->SetValue(400);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI__Options_2::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
  }
}

class Avi_Rate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  Scripted_Dialogs seam;
  User_Settings settings;
};

TEST_F(Avi_Rate, SevenEntriesAndTheTooltip) {
  Held<UI__Options_AVI> d(new UI__Options_AVI("AVI Options", &settings));
  EXPECT_EQ(narrow(d->GetTitle()), "AVI Options");
  EXPECT_FALSE(d->HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(d->HasFlag(wxSTAY_ON_TOP));
  const char* const entries[] = {"5 fps", "10 fps", "15 fps", "20 fps", "25 fps", "30 fps", "60 fps"};
  ASSERT_EQ(d->rate_choice->GetCount(), 7u);
  for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(narrow(d->rate_choice->GetString(i)), entries[i]);
  EXPECT_EQ(d->rate_choice->GetId(), 10000);
  EXPECT_EQ(d->ok_button->GetId(), 10001);
  EXPECT_EQ(d->cancel_button->GetId(), 10002);
  EXPECT_EQ(tooltip_of(d->rate_choice),
            "Specify a frame rate for the AVI file. This function does\nnot effect the camera's "
            "speed or data collection rate but is required for a valid AVI file.");
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->rate_choice, d->ok_button, d->cancel_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
}

// The seven listed rates open at their own positions; other values, such as 24, 0 or -5, open at
// position 6 and not at the nearest rate. Since OK stores the selected entry, a record of 24
// becomes 60 by opening the dialog and accepting it.
TEST_F(Avi_Rate, OpensOnTheStoredRateOrSixty) {
  const struct {
    int32_t stored;
    int selected;
  } cases[] = {{5, 0}, {10, 1}, {15, 2}, {20, 3}, {25, 4}, {30, 5}, {60, 6}, {24, 6}, {0, 6}, {-5, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    settings.avi_frame_rate = c.stored;
    Held<UI__Options_AVI> d(new UI__Options_AVI("AVI Options", &settings));
    EXPECT_EQ(d->rate_choice->GetSelection(), c.selected);
    click(d.dialog, UI__Options_AVI::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings.avi_frame_rate, UI__Options_AVI::rate_of_position(c.selected));
  }
  // -1 is what a wxWidgets choice reports when nothing is selected; it must map to 60 as well.
  EXPECT_EQ(UI__Options_AVI::rate_of_position(-1), 60);
}

// The rate is set once, before the loop, so the order matters: the close box and Cancel must both
// leave 25 before OK, in the last pass, stores position 1, which is 10 fps.
TEST_F(Avi_Rate, CancelAndCloseBoxKeepTheRate) {
  settings.avi_frame_rate = 25;
  for (int way = 0; way < 3; ++way) {
    Held<UI__Options_AVI> d(new UI__Options_AVI("AVI Options", &settings));
    select(d->rate_choice, 1);
    if (way == 0) close_box(d.dialog);
    if (way == 1) click(d.dialog, UI__Options_AVI::id_cancel);
    if (way == 2) click(d.dialog, UI__Options_AVI::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings.avi_frame_rate, way == 2 ? 10 : 25);
  }
}

}  // namespace

#include "app/Capture_State.h"
#include "ui/options/Option_Dialog_Openers.h"

namespace {

// Calls the openers one after another and compares the names the recorder collected, so the
// expected list must follow the order of the calls. The last check shows that running through them
// leaves the settings record unchanged.
TEST(Option_Openers, OpenEachDialogByItsClassName) {
  Scripted_Dialogs seam;
  User_Settings settings;
  const User_Settings before = settings;
  open_output_options(settings);
  open_run_duration_options(settings);
  open_avi_options(settings);
  Capture_State state;
  open_saturation_options(state, nullptr);
  Window_Settings window;
  open_frame_lag_options(0, state, window, nullptr);
  open_donation();
  EXPECT_FALSE(open_motion_options(state, nullptr, false));
  wxString name = "Object-Name";
  open_snapshot_options(settings, name);
  EXPECT_EQ(seam.modal_names(),
            (std::vector<std::string>{"UI__Options_1", "UI__Options_2", "UI__Options_AVI",
                                      "UI_Options_Saturatiton", "UI__V4L2Buffers_Options",
                                      "UI__Options_MISC", "UI_Options_MotionDetect",
                                      "UI_SnapShot_Prefix"}));
  EXPECT_EQ(settings, before);
}

}  // namespace
