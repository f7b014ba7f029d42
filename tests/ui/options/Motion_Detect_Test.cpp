// The motion-detection dialog under the test's X display, worked with the toolkit's own events
// over a scripted camera: the shared record it creates and writes at once, the scales, the
// revert on Cancel, and the sensitivity test with its reports posted from another thread the
// way the capture engine posts them.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/slider.h>

#include <string>
#include <thread>

#include "Option_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "engine/Motion_Settings.h"
#include "sim/Sim_Scripted_Camera.h"
#include "support/Log_Capture.h"
#include "ui/options/UI_Options_MotionDetect.h"

namespace {

using namespace option_test;
using Dialog = UI_Options_MotionDetect;

// Exercises a motion-detection dialog that writes its controls straight into the Motion_Settings
// record held by a Capture_State. The fixture owns that state, a scripted camera and the scripted
// message boxes, and each test opens a dialog on them through Held. Control helpers set a widget
// and send its event, after which the test reads the record's atomics and the widgets. Engine
// reports take a longer way: a worker thread posts them and the test thread pumps events before it
// looks. A running sensitivity test has to be stopped, and its end reported or timed out, before
// the dialog lets itself be closed.
void scroll(wxSlider* slider, int value) {
  slider->SetValue(value);
  // Setting the slider's value raises no scroll event by itself, so the event is built and sent by
  // hand; without it the dialog's handler would not run and the threshold would keep its old
  // value.
  wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), value, wxHORIZONTAL);
  event.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(event);
}

// Posts the capture engine's reports from a thread of its own and waits for them to arrive.
void post_from_worker(Dialog* dialog, int32_t code, int32_t value = 0) {
  // post_id_int takes the value first and the event code second, the reverse of this helper's own
  // parameters.
  std::thread worker([dialog, code, value] { Ovx_SendEvent(dialog).post_id_int(value, code); });
  // Joining before pumping guarantees the report is already queued; pumping earlier could find
  // nothing and make the checks that follow depend on thread timing.
  worker.join();
  pump_events();
}

// Holds what the dialog points into. A Held local in a test body is destroyed before these
// members, and its destructor pumps events, so the dialog is gone while the state and camera still
// exist.
class Motion_Dialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
  }
  // Returns a bare new dialog that the caller must hand to Held for cleanup. The two flags select
  // the cases that switch controls off: no camera at all, or a capture already running.
  Dialog* open(bool with_camera = true, bool capturing = false) {
    return new Dialog("Motion Detection", &state, with_camera ? &camera : nullptr, capturing);
  }
  Scripted_Dialogs seam;
  Capture_State state;
  Sim::Sim_Scripted_Camera camera{Sim::Camera_Setup{}};
};

TEST_F(Motion_Dialog, FirstOpeningCreatesTheDefaults) {
  // The record must not exist yet, otherwise the defaults checked below could come from somewhere
  // other than the dialog's opening.
  ASSERT_EQ(state.motion_settings.load(), nullptr);
  Held<Dialog> d(open(false));
  Motion_Settings* m = state.motion_settings.load();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->threshold.load(), 0);
  EXPECT_EQ(m->hold_frames.load(), 1);
  EXPECT_EQ(m->background_mode.load(), 0);
  EXPECT_EQ(m->noise_compensation.load(), 0);
  EXPECT_EQ(m->performance_option.load(), 0);
  EXPECT_EQ(m->sensitivity_scale.load(), 0);
  EXPECT_FALSE(m->active.load());
  EXPECT_FALSE(m->motion_on.load());
  EXPECT_FALSE(m->test_running.load());
  EXPECT_EQ(narrow(d->noise_choice->GetStringSelection()), "Off");
  EXPECT_EQ(narrow(d->background_choice->GetStringSelection()), "Dynamic");
  EXPECT_EQ(narrow(d->performance_choice->GetStringSelection()), "Full Frame");
  EXPECT_EQ(narrow(d->scale_choice->GetStringSelection()), "Normal");
  EXPECT_EQ(d->scale_choice->GetCount(), 5u);
  EXPECT_EQ(narrow(d->hold_frames_field->GetValue()), "1");
  EXPECT_EQ(validator_chars(d->hold_frames_field), "0123456789");
  // Threshold 0 is displayed as "Max" here: the lowest difference threshold is the greatest
  // sensitivity.
  EXPECT_EQ(narrow(d->value_field->GetValue()), "Max");
  EXPECT_FALSE(d->activate_box->GetValue());
  // Without a camera the test controls and "Activate" are off; the options stay usable.
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->start_test_button, d->auto_button,
                                                      d->reset_auto_button, d->reset_counter_button,
                                                      d->activate_box, d->detections_field})
    EXPECT_FALSE(w->IsEnabled());
  EXPECT_TRUE(d->noise_choice->IsEnabled());
  EXPECT_TRUE(d->slider->IsEnabled());
  EXPECT_EQ(d->ok_button->GetId(), 5);
  EXPECT_EQ(d->cancel_button->GetId(), 6);
  EXPECT_EQ(narrow(d->ok_button->GetLabel()), "&OK");
  // Sizes are read after the dialog is shown and its pending events have run, so that layout has
  // taken place.
  d->Show();
  pump_events();
  EXPECT_EQ(d->noise_choice->GetSize().GetHeight(), 28);
  EXPECT_EQ(d->start_test_button->GetSize().GetHeight(), 28);
  // Cancel without a change closes without asking.
  click(d.dialog, Dialog::id_cancel);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_TRUE(seam.requests().empty());
}

// Checks that edits reach the record without OK, with the scale's own index as the exception, and
// that a second dialog opens on what the first one stored.
TEST_F(Motion_Dialog, ControlsWriteAtOnceAndScalesMoveTheSlider) {
  Held<Dialog> d(open());
  Motion_Settings& m = d->settings();
  select(d->noise_choice, 4);
  select(d->background_choice, 1);
  select(d->performance_choice, 1);
  type_into(d->hold_frames_field, "12");
  EXPECT_EQ(m.noise_compensation.load(), 4);
  EXPECT_EQ(m.background_mode.load(), 1);
  EXPECT_EQ(m.performance_option.load(), 1);
  EXPECT_EQ(m.hold_frames.load(), 12);
  // 99999999999 is far above INT32_MAX (2147483647), so a plain narrowing would leave an unrelated
  // number in the record.
  type_into(d->hold_frames_field, "99999999999");
  EXPECT_EQ(m.hold_frames.load(), INT32_MAX) << "held, not wrapped";
  const struct {
    int scale, bottom, top;
    const char* shown;
  } scales[] = {{1, 5000, 10000, "5000"},
                {2, 10000, 50000, "10000"},
                {3, 50000, 1000000, "50000"},
                {4, 1000000, 10000000, "1000000"},
                {0, 0, 5000, "Max"}};
  // Picking a scale changes the slider's range, moves it to the bottom of that range and writes
  // that bottom as the threshold. Scale 2, for example, gives 10000 to 50000 with threshold 10000.
  // Normal comes last, which shows the way back from the largest range down to 0.
  for (const auto& s : scales) {
    select(d->scale_choice, s.scale);
    EXPECT_EQ(d->slider->GetMin(), s.bottom);
    EXPECT_EQ(d->slider->GetMax(), s.top);
    EXPECT_EQ(d->slider->GetValue(), s.bottom);
    EXPECT_EQ(m.threshold.load(), s.bottom);
    EXPECT_EQ(narrow(d->value_field->GetValue()), s.shown);
    EXPECT_EQ(m.sensitivity_scale.load(), 0) << "only OK stores the scale";
  }
  select(d->scale_choice, 4);
  // The top of the last scale is the other end of the display: 10000000 is stored as a number but
  // shown as "Min".
  scroll(d->slider, 10000000);
  EXPECT_EQ(narrow(d->value_field->GetValue()), "Min");
  EXPECT_EQ(m.threshold.load(), 10000000);
  select(d->scale_choice, 0);
  scroll(d->slider, 1234);
  EXPECT_EQ(narrow(d->value_field->GetValue()), "1234");
  // set_sensitivity picks the scale that holds the value.
  d->set_sensitivity(0);
  // Setting 0 through set_sensitivity shows the digit, whereas choosing the Normal scale, which
  // also lands on 0, shows "Max".
  EXPECT_EQ(narrow(d->value_field->GetValue()), "0");
  d->set_sensitivity(7500);
  EXPECT_EQ(d->scale_choice->GetSelection(), 1);
  EXPECT_EQ(d->slider->GetMin(), 5000);
  EXPECT_EQ(d->slider->GetMax(), 10000);
  EXPECT_EQ(m.threshold.load(), 7500);
  // Each boundary belongs to the scale above it: 4999 is still scale 0 and 5000 is already scale
  // 1, although both ranges include 5000 on the slider.
  for (const auto& [value, scale] : {std::pair{4999, 0}, {5000, 1}, {9999, 1}, {10000, 2},
                                     {49999, 2}, {50000, 3}, {999999, 3}, {1000000, 4}})
    EXPECT_EQ(Dialog::scale_for(value), scale) << value;
  tick(d->activate_box, true);
  click(d.dialog, Dialog::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(m.sensitivity_scale.load(), 1);
  EXPECT_EQ(m.threshold.load(), 7500);
  EXPECT_TRUE(m.active.load());
  // Lets the closed dialog really be deleted before the next one opens. From here on d.dialog must
  // not be used; Held knows from its destroy flag to leave it alone.
  pump_events();
  Held<Dialog> again(open());
  EXPECT_EQ(narrow(again->scale_choice->GetStringSelection()), "Scale 1");
  EXPECT_EQ(again->slider->GetValue(), 7500);
  EXPECT_EQ(narrow(again->value_field->GetValue()), "7500");
  EXPECT_TRUE(again->activate_box->GetValue());
}

// Fills the record before the dialog opens, so the values to return to differ from the defaults
// and a revert to defaults would fail.
TEST_F(Motion_Dialog, CancelAfterAChangeAsksAndYesRestoresEveryField) {
  Motion_Settings& m = state.ensure_motion_settings();
  m.threshold = 300;
  m.hold_frames = 4;
  m.motion_on = true;
  m.active = true;
  Held<Dialog> d(open(false));
  select(d->background_choice, 1);
  // Choosing scale 3 also overwrites the threshold of 300 with 50000, so the restored threshold is
  // checked against a real change.
  select(d->scale_choice, 3);
  type_into(d->hold_frames_field, "9");
  // The answers are used in order: No goes to the Cancel button and Yes to the close box, which
  // shows that both ways out ask the same question.
  seam.script({Dialog_Answer::no, Dialog_Answer::yes});
  click(d.dialog, Dialog::id_cancel);
  ASSERT_EQ(seam.requests().size(), 1u);
  EXPECT_EQ(seam.requests()[0].caption, "Information");
  EXPECT_EQ(seam.requests()[0].text,
            "Changes have been made, cancelling will revert back to the previous values.\n\nDo you "
            "want to cancel?");
  EXPECT_EQ(seam.requests()[0].buttons, Dialog_Buttons::yes_no);
  EXPECT_FALSE(being_destroyed(d.dialog));
  EXPECT_EQ(m.background_mode.load(), 1) << "No keeps the changes";
  close_box(d.dialog);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(m.background_mode.load(), 0);
  EXPECT_EQ(m.threshold.load(), 300);
  EXPECT_EQ(m.hold_frames.load(), 4);
  EXPECT_TRUE(m.active.load());
  pump_events();
  EXPECT_TRUE(m.motion_on.load()) << "\"Activate\" was checked when the dialog went";
}

// The counterpart of the previous test: "Activate" stays unchecked here, so the dialog's end must
// clear motion_on even though the way out was OK.
TEST_F(Motion_Dialog, DestroyedWithActivateUncheckedEndsGatedSaving) {
  Motion_Settings& m = state.ensure_motion_settings();
  m.motion_on = true;
  {
    // The inner scope makes Held pump events at its end, so the dialog's destruction has run
    // before the flags are read.
    Held<Dialog> d(open());
    click(d.dialog, Dialog::id_ok);
  }
  EXPECT_FALSE(m.motion_on.load());
  EXPECT_FALSE(m.active.load());
}

TEST_F(Motion_Dialog, DuringACaptureTheTestControlsAreOff) {
  // The camera is present, so the capture alone accounts for the disabled controls and their
  // tooltip.
  Held<Dialog> d(open(true, true));
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->start_test_button, d->auto_button,
                                                      d->reset_auto_button, d->reset_counter_button,
                                                      d->activate_box, d->detections_field,
                                                      d->auto_value_field}) {
    EXPECT_FALSE(w->IsEnabled());
    EXPECT_EQ(tooltip_of(w), "Stop capturing to use the option");
  }
}

// Follows one dialog through two test runs, with the detection count, the one-shot automatic
// sensitivity and the refusal to close all depending on the steps before them.
TEST_F(Motion_Dialog, SensitivityTestWithReportsFromAnotherThread) {
  Held<Dialog> d(open());
  Motion_Settings& m = d->settings();
  // The same button starts and stops the test, so the meaning of each click on it depends on the
  // current state.
  click(d.dialog, Dialog::id_start_test);
  EXPECT_EQ(narrow(d->start_test_button->GetLabel()), "<<< STOP >>>");
  EXPECT_TRUE(m.test_running.load());
  EXPECT_TRUE(state.motion_test.load());
  EXPECT_TRUE(state.saving.load());

  post_from_worker(d.dialog, ID_MOTION_DIFF, 1520);
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "1 | DIFF: 1520");
  EXPECT_EQ(m.threshold.load(), 0) << "no automatic sensitivity asked for";
  // Arms the automatic sensitivity for a single report. The next one, 60000, becomes the threshold
  // and pulls the dialog to scale 3, which runs from 50000 to 1000000; the 70000 after it only
  // counts.
  click(d.dialog, Dialog::id_auto_sensitivity);
  post_from_worker(d.dialog, ID_MOTION_DIFF, 60000);
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "2 | DIFF: 60000");
  EXPECT_EQ(narrow(d->scale_choice->GetStringSelection()), "Scale 3");
  EXPECT_EQ(d->slider->GetMin(), 50000);
  EXPECT_EQ(d->slider->GetMax(), 1000000);
  EXPECT_EQ(d->slider->GetValue(), 60000);
  EXPECT_EQ(m.threshold.load(), 60000);
  post_from_worker(d.dialog, ID_MOTION_DIFF, 70000);
  EXPECT_EQ(m.threshold.load(), 60000) << "one detection per request";
  click(d.dialog, Dialog::id_reset_counter);
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "0");
  post_from_worker(d.dialog, ID_MOTION_DIFF, 10);
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "1 | DIFF: 10");
  // Armed and then reset before a report arrives: the threshold returns to 0 and the 900 that
  // follows must not move it.
  click(d.dialog, Dialog::id_auto_sensitivity);
  click(d.dialog, Dialog::id_reset_auto);
  EXPECT_EQ(m.threshold.load(), 0);
  EXPECT_EQ(narrow(d->scale_choice->GetStringSelection()), "Normal");
  EXPECT_EQ(narrow(d->value_field->GetValue()), "0");
  post_from_worker(d.dialog, ID_MOTION_DIFF, 900);
  EXPECT_EQ(m.threshold.load(), 0) << "Reset Auto drops the request";

  // Stopping: the dialog cannot be left until the engine reports the end.
  click(d.dialog, Dialog::id_start_test);
  EXPECT_EQ(narrow(d->start_test_button->GetLabel()), "Stopping, please wait");
  EXPECT_FALSE(d->start_test_button->IsEnabled());
  EXPECT_FALSE(m.test_running.load());
  // Stopping reaches the camera as one cancel request, while the button stays disabled until the
  // end report comes.
  EXPECT_EQ(camera.cancel_requests.load(), 1);
  EXPECT_FALSE(camera.last_cancel_flag.load());
  click(d.dialog, Dialog::id_ok);
  click(d.dialog, Dialog::id_cancel);
  close_box(d.dialog);
  // OK, Cancel and the close box are each refused with the same message, hence three copies.
  EXPECT_EQ(box_texts(seam), std::vector<std::string>(3, "Stop test before closing this dialog"));
  EXPECT_EQ(seam.requests()[0].caption, "Information");
  EXPECT_FALSE(being_destroyed(d.dialog));
  // Despite its name, this code is the engine's report that the test has ended; it brings the
  // button back and shows the count as 0.
  post_from_worker(d.dialog, ID_MOTION_TEST_START);
  EXPECT_EQ(narrow(d->start_test_button->GetLabel()), "Start Test");
  EXPECT_TRUE(d->start_test_button->IsEnabled());
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "0");
  // The count runs on into the next test.
  click(d.dialog, Dialog::id_start_test);
  post_from_worker(d.dialog, ID_MOTION_DIFF, 5);
  // Only the display was zeroed. The reports of 10 and 900 had brought the count to 2 since the
  // last Reset Counter, so this one is the third.
  EXPECT_EQ(narrow(d->detections_field->GetValue()), "3 | DIFF: 5");
  click(d.dialog, Dialog::id_start_test);
  // The second run also needs its end report, or Cancel would be refused as above.
  post_from_worker(d.dialog, ID_MOTION_TEST_START);
  seam.script({Dialog_Answer::yes});
  click(d.dialog, Dialog::id_cancel);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(m.threshold.load(), 0);
}

TEST_F(Motion_Dialog, StoppedTestWithoutAnEngineEndsByItself) {
  Held<Dialog> d(open());
  // Shortens the wait for the end report, which this test leaves unposted on purpose.
  d->stop_timeout = std::chrono::milliseconds(50);
  click(d.dialog, Dialog::id_start_test);
  // Capturing starts before the stop click, so the message logged when the wait runs out cannot be
  // missed.
  Log_Capture log;
  click(d.dialog, Dialog::id_start_test);
  // The wait can only run out while events are being processed, so the test pumps until the dialog
  // clears test_active instead of sleeping.
  ASSERT_TRUE(pump_until([&] { return !d->test_active; }));
  EXPECT_NE(log.take().find("[MOTION] No end report from the capture engine"), std::string::npos);
  EXPECT_FALSE(state.motion_test.load());
  EXPECT_FALSE(state.saving.load());
  EXPECT_FALSE(d->settings().test_running.load());
  EXPECT_EQ(narrow(d->start_test_button->GetLabel()), "Start Test");
  EXPECT_TRUE(d->start_test_button->IsEnabled());
  // With the flags cleared by the timeout, OK closes the dialog again and the user is not locked
  // in.
  click(d.dialog, Dialog::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
}

}  // namespace
