// The SER, snapshot, saturation, frame-lag and donation dialogs under the test's X display,
// worked with the toolkit's own events: what each shows, what each way out stores, the
// messages through the dialog seam, the saturation values the preview reads at once, and the
// restart request the frame-lag dialog queues to the main window.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Option_Test_Support.h"
#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "support/Log_Capture.h"
#include "ui/options/UI_Options_SER.h"
#include "ui/options/UI_Options_Saturatiton.h"
#include "ui/options/UI_SnapShot_Prefix.h"
#include "ui/options/UI__Options_MISC.h"
#include "ui/options/UI__V4L2Buffers_Options.h"

namespace {

using namespace option_test;

// Loads the application font while a recorder of its own is in place, so boxes raised by the
// loading don't count in a test. It repeats the toolkit and display check because, as a fixture
// member, it is constructed before SetUp can skip the test.
struct Font_Primed {
  Font_Primed() {
    if (!ensure_toolkit() || !have_display()) return;
    Scripted_Dialogs quiet;
    load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  }
};

// Base for the dialog suites below, some of which are plain aliases of it and others classes that
// add state.
class Option_Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  // Must stay declared before seam. Members are constructed in this order, so the recorder inside
  // Font_Primed is already gone when the test's own recorder is set up.
  Font_Primed primed;
  Scripted_Dialogs seam;
  User_Settings settings;
};

// Setting a wxSlider's value from code sends no event, so the helper moves the slider and then
// sends the event a user's drag would cause. The default type is a command event with the value as
// its int; the others are scroll events with the value as their position. ProcessEvent runs the
// handlers before it returns, so callers can check the result at once.
void slide(wxSlider* slider, int value, wxEventType type = wxEVT_SLIDER) {
  slider->SetValue(value);
  if (type == wxEVT_SLIDER) {
    wxCommandEvent event(wxEVT_SLIDER, slider->GetId());
    event.SetEventObject(slider);
    event.SetInt(value);
    slider->GetEventHandler()->ProcessEvent(event);
  } else {
    wxScrollEvent event(type, slider->GetId(), value, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
}

// ---- SER observer information ----

using Ser_Dialog = Option_Dialogs;

// Two fields and the box are changed while the camera field is left alone, so the test shows both
// that edits are stored and that an untouched text comes back unchanged.
TEST_F(Ser_Dialog, ShowsAndStoresTheHeaderTexts) {
  Held<UI_Options_SER> d(new UI_Options_SER("Observer Information", &settings));
  EXPECT_EQ(narrow(d->GetTitle()), "Observer Information");
  EXPECT_EQ(narrow(d->telescope_field->GetValue()), "Telescope Name");
  EXPECT_EQ(narrow(d->camera_field->GetValue()), "Camera Name");
  EXPECT_EQ(narrow(d->observer_field->GetValue()), "Observer Name");
  EXPECT_TRUE(d->time_stamp_box->GetValue());
  // The three fields share one id, so they can be told apart only by their pointers, not by id.
  for (wxTextCtrl* f : {d->telescope_field, d->camera_field, d->observer_field})
    EXPECT_EQ(f->GetId(), 10003);
  EXPECT_EQ(d->time_stamp_box->GetId(), 10002);
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->telescope_field, d->ok_button, d->cancel_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
  type_into(d->observer_field, "  ");  // blanks count as content
  type_into(d->telescope_field, "200/1000");
  tick(d->time_stamp_box, false);
  click(d.dialog, UI_Options_SER::id_ok);
  EXPECT_TRUE(seam.requests().empty());
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.observer_name, "  ");
  EXPECT_EQ(settings.telescope_name, "200/1000");
  EXPECT_EQ(settings.camera_name, "Camera Name");
  EXPECT_FALSE(settings.ser_time_stamps);
}

// The refused dialog must stay usable: after the error box the same dialog is cancelled. A second
// one is then left by the close box, and both are compared with the same copy taken at the start.
TEST_F(Ser_Dialog, EmptyFieldIsACriticalErrorAndCancelStoresNothing) {
  const User_Settings before = settings;
  {
    Held<UI_Options_SER> d(new UI_Options_SER("Observer Information", &settings));
    type_into(d->camera_field, "");
    click(d.dialog, UI_Options_SER::id_ok);
    ASSERT_EQ(box_texts(seam),
              std::vector<std::string>{"Please complete all fields on this form before continuing."});
    EXPECT_EQ(seam.requests()[0].caption, "Critical Error");
    EXPECT_EQ(seam.requests()[0].icon, Dialog_Icon::error);
    EXPECT_FALSE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
    click(d.dialog, UI_Options_SER::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
  }
  Held<UI_Options_SER> d(new UI_Options_SER("Observer Information", &settings));
  type_into(d->observer_field, "Someone else");
  close_box(d.dialog);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings, before);
}

// Covers two separate limits. While typing, the edited field warns as soon as it holds 40
// characters, though 40 are still allowed; on OK, the text must also fit in 40 bytes.
TEST_F(Ser_Dialog, FortyCharactersWarnForTheFieldEditedAndFortyBytesAreTheLimit) {
  const std::string warning = "The SER file format only allows up to 40 characters.";
  Held<UI_Options_SER> d(new UI_Options_SER("Observer Information", &settings));
  type_into(d->camera_field, std::string(39, 'c'));
  EXPECT_TRUE(seam.requests().empty());
  type_into(d->camera_field, std::string(40, 'c'));
  ASSERT_EQ(box_texts(seam), std::vector<std::string>{warning});
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  // The camera field still holds its 40 characters here, so an unchanged box count shows that only
  // the field being edited is measured.
  type_into(d->observer_field, "x");  // another field below 40: no warning
  EXPECT_EQ(seam.requests().size(), 1u);
  type_into(d->telescope_field, std::string(38, 't'));
  // From 38 characters the three appends would give 39, 40 and 41; the field must stop at 40.
  for (int typed = 0; typed < 3; ++typed) d->telescope_field->AppendText("t");  // the 41st is refused
  EXPECT_EQ(d->telescope_field->GetValue().length(), 40u);
  // Forty characters of two bytes each do not fit the header's forty bytes.
  type_into(d->observer_field, wxString(wxUniChar(0x00e9), 30));
  // 30 and 10 make 40 characters, which the field accepts, but U+00E9 takes two bytes in UTF-8, so
  // the text needs 80 bytes. The other two fields hold 40 single-byte characters each and fit,
  // which leaves this one as the reason for the refusal.
  d->observer_field->AppendText(wxString(wxUniChar(0x00e9), 10));
  // Typing may have added warnings of its own, so the count is taken just before the click and
  // only the box from OK is measured.
  const size_t boxes = seam.requests().size();
  click(d.dialog, UI_Options_SER::id_ok);
  ASSERT_EQ(seam.requests().size(), boxes + 1);
  EXPECT_EQ(seam.requests().back().text, warning);
  EXPECT_FALSE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.observer_name, "Observer Name");
}

// ---- Snapshot configuration ----

class Snapshot_Dialog : public Option_Dialogs {
 protected:
  // The dialog works on three addresses: the settings record, the object name held by the fixture,
  // and the index inside that same record. A test must therefore set the index and format before
  // it opens the dialog.
  UI_SnapShot_Prefix* open() {
    return new UI_SnapShot_Prefix(&settings, &object_name, &settings.snapshot_index);
  }
  wxString object_name = "Object-Name";
};

// Formats 4, 5 and 6 sit at positions 0, 1 and 2, and other stored values open at position 2. OK
// writes the position's format back, so a stored 2 or 0 becomes 6. The index stays 17 throughout
// because the object name is not edited.
TEST_F(Snapshot_Dialog, OpensWithTheStoredIndexAndFormat) {
  settings.snapshot_index = 17;
  const struct {
    int32_t stored;
    int position;
  } formats[] = {{4, 0}, {5, 1}, {6, 2}, {2, 2}, {0, 2}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.stored);
    settings.snapshot_format = f.stored;
    Held<UI_SnapShot_Prefix> d(open());
    EXPECT_EQ(narrow(d->GetTitle()), "Snapshot Configuration");
    EXPECT_EQ(narrow(d->object_name_field->GetValue()), "Object-Name");
    EXPECT_EQ(narrow(d->index_field->GetValue()), "17");
    EXPECT_EQ(validator_chars(d->index_field), "0123456789");
    EXPECT_EQ(d->format_choice->GetSelection(), f.position);
    EXPECT_EQ(d->metadata_button->IsEnabled(), f.stored == 5);
    click(d.dialog, UI_SnapShot_Prefix::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings.snapshot_format, f.position == 0 ? 4 : f.position == 1 ? 5 : 6);
    EXPECT_EQ(settings.snapshot_index, 17);
  }
}

// Takes one dialog through four refused OK clicks, then through its two sub-dialogs, and finally
// through an OK that stores. Up to that last click the record's index and the object name must
// keep their old values.
TEST_F(Snapshot_Dialog, EditsChecksAndTheTwoSubDialogs) {
  settings.snapshot_index = 5;
  settings.snapshot_format = 4;
  Held<UI_SnapShot_Prefix> d(open());
  EXPECT_FALSE(d->metadata_button->IsEnabled());
  // Position 1 is format 5, the only one that enables the metadata button.
  select(d->format_choice, 1);
  EXPECT_TRUE(d->metadata_button->IsEnabled());
  select(d->format_choice, 2);
  EXPECT_FALSE(d->metadata_button->IsEnabled());
  type_into(d->object_name_field, "Moon");
  // Editing the object name restarts the shown index at 0, here from 5. The steps below therefore
  // type the name first and the index after it, or the index under test would be overwritten.
  EXPECT_EQ(narrow(d->index_field->GetValue()), "0");

  type_into(d->object_name_field, "");
  click(d.dialog, UI_SnapShot_Prefix::id_ok);
  type_into(d->object_name_field, "Moon");
  type_into(d->index_field, "");
  click(d.dialog, UI_SnapShot_Prefix::id_ok);
  type_into(d->index_field, "99999999999");
  click(d.dialog, UI_SnapShot_Prefix::id_ok);
  type_into(d->object_name_field, "../Moon");
  type_into(d->index_field, "3");
  click(d.dialog, UI_SnapShot_Prefix::id_ok);
  const std::vector<std::string> expected = {
      "You must enter a value for the object name", "You must enter a value for the file name index",
      "The snapshot index is too high, the maximum value is 2147483647.",
      "The object name \"../Moon\" cannot be used in a file name. It must not contain \"/\" or a "
      "null character, and must not be \"..\"."};
  // Comparing the full list shows that each refused click gave one box and that the checks stop at
  // the first failure.
  EXPECT_EQ(box_texts(seam), expected);
  EXPECT_EQ(seam.requests()[0].caption, "Error");
  EXPECT_EQ(seam.requests()[0].parent, nullptr);
  EXPECT_FALSE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.snapshot_index, 5);
  EXPECT_EQ(narrow(object_name), "Object-Name");

  // "Change Default Path" brings back the record's prefix and restarts the index.
  settings.prefix = "Saturn";
  // The typed name "../Moon" and index "3" are still in the fields. The button opens
  // UI__Options_1, and afterwards the name must be the "Saturn" just put in the record and the
  // index 0.
  click(d.dialog, UI_SnapShot_Prefix::id_change_default_path);
  // The format has to be chosen before the metadata click, since position 2, selected earlier,
  // leaves that button disabled.
  select(d->format_choice, 1);
  click(d.dialog, UI_SnapShot_Prefix::id_metadata);
  EXPECT_EQ(seam.modal_names(), (std::vector<std::string>{"UI__Options_1", "UI_Options_FITS"}));
  EXPECT_EQ(narrow(d->object_name_field->GetValue()), "Saturn");
  EXPECT_EQ(narrow(d->index_field->GetValue()), "0");
  click(d.dialog, UI_SnapShot_Prefix::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(narrow(object_name), "Saturn");
  EXPECT_EQ(settings.snapshot_index, 0);
  EXPECT_EQ(settings.snapshot_format, 5);
}

// Typing a name resets the index shown in the dialog, so this also checks that the reset stays in
// the dialog: the record must still hold 9.
TEST_F(Snapshot_Dialog, CancelAndCloseBoxKeepTheValues) {
  settings.snapshot_index = 9;
  for (bool use_close_box : {false, true}) {
    Held<UI_SnapShot_Prefix> d(open());
    type_into(d->object_name_field, "Venus");
    select(d->format_choice, 2);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI_SnapShot_Prefix::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(narrow(object_name), "Object-Name");
    EXPECT_EQ(settings.snapshot_index, 9);
    EXPECT_EQ(settings.snapshot_format, 4);
  }
}

// ---- Saturation sensitivity ----

using Saturation_Dialog = Option_Dialogs;

// The constructor's last argument selects the range: 3000 at the top when true, 255 when false. A
// stored 2000 doesn't fit the smaller range, so the slider stops at 255 while the text still shows
// 2000. Cancel leaves 2000 in place, but OK stores the slider's position and so lowers the value
// to 255.
TEST_F(Saturation_Dialog, RangesFollowTheDepthAndOkStoresTheSlider) {
  Capture_State state;
  state.saturation_sensitivity = 2000;
  {
    Held<UI_Options_Saturatiton> d(new UI_Options_Saturatiton("Saturation Sensitivity", &state, true));
    EXPECT_EQ(d->slider->GetMax(), 3000);
    EXPECT_EQ(d->slider->GetValue(), 2000);
  }
  {
    Held<UI_Options_Saturatiton> d(new UI_Options_Saturatiton("Saturation Sensitivity", &state, false));
    EXPECT_EQ(d->slider->GetMin(), 0);
    EXPECT_EQ(d->slider->GetMax(), 255);
    EXPECT_EQ(d->slider->GetValue(), 255);
    EXPECT_EQ(narrow(d->value_field->GetValue()), "2000");
    click(d.dialog, UI_Options_Saturatiton::id_cancel);
    EXPECT_EQ(state.saturation_sensitivity.load(), 2000);
  }
  Held<UI_Options_Saturatiton> d(new UI_Options_Saturatiton("Saturation Sensitivity", &state, false));
  click(d.dialog, UI_Options_Saturatiton::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(state.saturation_sensitivity.load(), 255);
  EXPECT_EQ(state.show_saturation.load(), 0);
}

// Tries each starting mode with both ways out. Ticking the box and moving the slider write to the
// shared state immediately, so leaving without OK has to undo them. The mode must return to the
// exact value found, so 2 comes back as 2 and not as 0, though both show an unticked box.
TEST_F(Saturation_Dialog, ControlsActAtOnceAndCancelRevertsExactly) {
  for (int32_t found_mode : {0, 1, 2}) {
    for (bool use_close_box : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(found_mode));
      Capture_State state;
      state.saturation_sensitivity = 12;
      state.show_saturation = found_mode;
      Held<UI_Options_Saturatiton> d(new UI_Options_Saturatiton("Saturation Sensitivity", &state, false));
      // A pending switch-off reads as off.
      EXPECT_EQ(d->activate_box->GetValue(), found_mode == 1);
      EXPECT_EQ(d->slider->IsEnabled(), found_mode == 1);
      tick(d->activate_box, true);
      EXPECT_TRUE(d->slider->IsEnabled());
      EXPECT_EQ(state.show_saturation.load(), 1);
      // Ticking the box switches the mode but must not raise the changed flag; only the slider
      // move below does.
      EXPECT_FALSE(state.saturation_changed.load());
      slide(d->slider, 40);
      EXPECT_EQ(state.saturation_sensitivity.load(), 40);
      EXPECT_TRUE(state.saturation_changed.load());
      EXPECT_EQ(narrow(d->value_field->GetValue()), "40");
      if (use_close_box)
        close_box(d.dialog);
      else
        click(d.dialog, UI_Options_Saturatiton::id_cancel);
      EXPECT_TRUE(being_destroyed(d.dialog));
      EXPECT_EQ(state.saturation_sensitivity.load(), 12);
      EXPECT_EQ(state.show_saturation.load(), found_mode);
    }
  }
  // The widths don't grow by a fixed step (100, then 20, then 30), so each argument has its own
  // expected value.
  EXPECT_EQ(UI_Options_Saturatiton::wrap_width_for(0), 300);
  EXPECT_EQ(UI_Options_Saturatiton::wrap_width_for(1), 400);
  EXPECT_EQ(UI_Options_Saturatiton::wrap_width_for(2), 420);
  EXPECT_EQ(UI_Options_Saturatiton::wrap_width_for(3), 450);
  EXPECT_TRUE(seam.requests().empty());
}

// ---- Frame lag ----

// Records the restart requests queued to the main window.
class Main_Window_Stub : public wxEvtHandler {
 public:
  // Bound without an id, so text events with other ids are recorded too and an unexpected one
  // would fail the comparison in a test.
  Main_Window_Stub() {
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { received.push_back({e.GetId(), e.GetInt()}); });
  }
  std::vector<std::pair<int, int>> received;
};

class Frame_Lag_Dialog : public Option_Dialogs {
 protected:
  // Kind 0 is the case in which Apply stores the count and queues a restart. With kind 1 the same
  // clicks change nothing.
  UI__V4L2Buffers_Options* open(uint16_t kind = 0) {
    return new UI__V4L2Buffers_Options("Frame Lag Control", kind, &state, &window, &main_window);
  }
  Capture_State state;
  Window_Settings window;
  Main_Window_Stub main_window;
};

// Tests the first and last count of each text: 1 alone, 2 to 13, 14 to 27, 28 to 41, and 42 alone.
// Each is checked twice, by calling lag_text directly and by dragging the slider, so the mapping
// and the display are both covered.
TEST_F(Frame_Lag_Dialog, LagTextsAtTheEdgesOfEveryClass) {
  const struct {
    int count;
    const char* text;
  } edges[] = {{1, "Maximum Lag Reduction"}, {2, "Favour Lag Reduction"}, {13, "Favour Lag Reduction"},
               {14, "Balanced"},             {27, "Balanced"},             {28, "Favour Frame Rate"},
               {41, "Favour Frame Rate"},    {42, "Maximum Frame Rate"}};
  Held<UI__V4L2Buffers_Options> d(open());
  EXPECT_EQ(d->slider->GetMin(), 1);
  EXPECT_EQ(d->slider->GetMax(), 42);
  for (const auto& e : edges) {
    EXPECT_EQ(UI__V4L2Buffers_Options::lag_text(e.count), e.text);
    slide(d->slider, e.count, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(narrow(d->lag_box->GetValue()), e.text);
    EXPECT_EQ(narrow(d->count_box->GetValue()), std::to_string(e.count));
  }
  EXPECT_FALSE(d->count_box->IsEditable());
  EXPECT_FALSE(d->lag_box->IsEditable());
}

// The two counts differ so that the source is visible. With saving on, the dialog opens at the
// window record's 8; with saving off, it opens at the 20 in use, although the 8 is still in the
// record.
TEST_F(Frame_Lag_Dialog, OpensAtTheSavedOrTheUsedCount) {
  state.v4l2_buffer_count = 20;
  window.v4l2_buffer_count = 8;
  window.v4l2_buffer_save = true;
  {
    Held<UI__V4L2Buffers_Options> d(open());
    EXPECT_EQ(d->slider->GetValue(), 8);
    EXPECT_TRUE(d->save_box->GetValue());
    EXPECT_EQ(narrow(d->lag_box->GetValue()), "Favour Lag Reduction");
  }
  window.v4l2_buffer_save = false;
  Held<UI__V4L2Buffers_Options> d(open());
  EXPECT_EQ(d->slider->GetValue(), 20);
  EXPECT_FALSE(d->save_box->GetValue());
}

// Apply acts on the running count and the main window, while OK decides what is kept in the window
// record. With the save box ticked the record gets 6; unticked it holds 1.
TEST_F(Frame_Lag_Dialog, ApplyStoresLogsAndQueuesTheRestart) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    Log_Capture log;
    // A target for each pass, so the list of received events starts empty and one Apply must give
    // exactly one entry.
    Main_Window_Stub target;
    window.reset_defaults();
    Held<UI__V4L2Buffers_Options> d(
        new UI__V4L2Buffers_Options("Frame Lag Control", 0, &state, &window, &target));
    slide(d->slider, 6, wxEVT_SCROLL_CHANGED);
    click(d.dialog, UI__V4L2Buffers_Options::id_apply);
    EXPECT_EQ(state.v4l2_buffer_count.load(), 6);
    EXPECT_FALSE(d->apply_button->IsEnabled());
    // The request must wait in the event queue while Apply is being handled. It reaches the target
    // only when the events are pumped below; a direct call would already have filled the list.
    EXPECT_TRUE(target.received.empty()) << "queued, not sent";
    pump_events();
    EXPECT_EQ(target.received, (std::vector<std::pair<int, int>>{{1000057, 1}}));
    const std::string logged = log.take();
    EXPECT_NE(logged.find("[V4L2_Optimise] Buffers are set to: 6"), std::string::npos);
    EXPECT_NE(logged.find("[V4L2_Optimise]: Sending reinitialisation event"), std::string::npos);
    // The save box is set after Apply and before OK, so its final state is what OK has to go by.
    tick(d->save_box, save);
    click(d.dialog, UI__V4L2Buffers_Options::id_ok);
    EXPECT_TRUE(seam.requests().empty());
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(window.v4l2_buffer_save, save);
    EXPECT_EQ(window.v4l2_buffer_count, save ? 6 : 1);
  }
}

// The three parts share the state and window records and run in order, so the 20 and 32 left by
// the first part are the values that the second part must not change.
TEST_F(Frame_Lag_Dialog, OkWithoutApplyAsksAndOtherKindsChangeNothing) {
  state.v4l2_buffer_count = 20;
  {
    Held<UI__V4L2Buffers_Options> d(open());
    click(d.dialog, UI__V4L2Buffers_Options::id_default);
    EXPECT_EQ(d->slider->GetValue(), 32);
    EXPECT_FALSE(d->save_box->GetValue());
    // The answers are used in order: "no" keeps the dialog open after the first OK, and "yes"
    // closes it after the second.
    seam.script({Dialog_Answer::no, Dialog_Answer::yes});
    click(d.dialog, UI__V4L2Buffers_Options::id_ok);
    EXPECT_FALSE(being_destroyed(d.dialog));
    click(d.dialog, UI__V4L2Buffers_Options::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    ASSERT_EQ(seam.requests().size(), 2u);
    EXPECT_EQ(seam.requests()[0].caption, "Warning");
    EXPECT_EQ(seam.requests()[0].text,
              "You have not applied the configuration.\n\nDo you want to exit without testing?");
    EXPECT_EQ(seam.requests()[0].buttons, Dialog_Buttons::yes_no);
    // Apply was not clicked, so the count in use stays 20 while the saved count becomes the
    // default button's 32.
    EXPECT_EQ(state.v4l2_buffer_count.load(), 20);
    EXPECT_EQ(window.v4l2_buffer_count, 32);
    EXPECT_TRUE(window.v4l2_buffer_save);
  }
  {
    Held<UI__V4L2Buffers_Options> d(open(1));
    slide(d->slider, 3, wxEVT_SCROLL_THUMBRELEASE);
    click(d.dialog, UI__V4L2Buffers_Options::id_apply);
    click(d.dialog, UI__V4L2Buffers_Options::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
    // Pumped before the check, because a request still waiting in the queue would otherwise go
    // unnoticed.
    pump_events();
    EXPECT_TRUE(main_window.received.empty());
    EXPECT_EQ(state.v4l2_buffer_count.load(), 20);
    EXPECT_EQ(window.v4l2_buffer_count, 32);
  }
  // The close box after Apply keeps the applied count for this run and saves nothing.
  Held<UI__V4L2Buffers_Options> d(open());
  slide(d->slider, 10, wxEVT_SCROLL_LINEUP);
  click(d.dialog, UI__V4L2Buffers_Options::id_apply);
  close_box(d.dialog);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(state.v4l2_buffer_count.load(), 10);
  EXPECT_EQ(window.v4l2_buffer_count, 32);
  // Still the two questions from the first part: neither kind 1 nor the close box may ask
  // anything.
  EXPECT_EQ(seam.requests().size(), 2u);
}

// ---- Donation ----

using Donation_Dialog = Option_Dialogs;

// Both ways out are tried on a new dialog each time, and both must close it; there is no record to
// compare.
TEST_F(Donation_Dialog, LinkToTheBuildsHttpsPageAndBothWaysOut) {
  for (bool use_close_box : {false, true}) {
    Held<UI__Options_MISC> d(new UI__Options_MISC("Donate"));
    EXPECT_EQ(narrow(d->GetTitle()), "Donate");
    EXPECT_EQ(narrow(d->link->GetLabel()), "Click to Donate with Paypal or Debit / Credit Card");
    EXPECT_EQ(narrow(d->link->GetURL()).rfind("https://", 0), 0u);
    EXPECT_EQ(narrow(d->link->GetURL()), donation_page_address);
    EXPECT_EQ(d->link->GetId(), 10002);
    EXPECT_FALSE(d->HasFlag(wxRESIZE_BORDER));
    d->Show();
    pump_events();
    EXPECT_EQ(d->ok_button->GetSize().GetHeight(), 28);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI__Options_MISC::id_ok);
    EXPECT_TRUE(being_destroyed(d.dialog));
  }
  // Each width is 50 more than the saturation dialog's width for the same argument, for example
  // 350 against 300 for 0.
  EXPECT_EQ(UI__Options_MISC::wrap_width_for(0), 350);
  EXPECT_EQ(UI__Options_MISC::wrap_width_for(1), 450);
  EXPECT_EQ(UI__Options_MISC::wrap_width_for(2), 470);
  EXPECT_EQ(UI__Options_MISC::wrap_width_for(3), 500);
}

}  // namespace
