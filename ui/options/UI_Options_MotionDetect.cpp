/*
 * Edits the shared motion settings in place: the handlers for the choices, the slider and the
 * frame count write to the settings at once, without waiting for OK. The constructor therefore
 * keeps a copy in revert, which cancelling or closing writes back, while OK stores every control
 * again, including those no handler stores. The dialog also runs a sensitivity test: starting
 * raises shared flags, detection messages update the counter and may set the sensitivity, and
 * stopping waits for an end report or a timer. While test_active is set, the dialog refuses to
 * close.
 */
#include "ui/options/UI_Options_MotionDetect.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines_wx.h"
#include "camera/Cam_Processor.h"
#include "display/qvStaticText.h"
#include "engine/Motion_Settings.h"

namespace {

// Ties stop_timer to its EVT_TIMER entry; the two must use the same id.
constexpr int id_stop_timer = 20;
const char* const capturing_tip = "Stop capturing to use the option";

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_MotionDetect, wxDialog)
  EVT_CLOSE(UI_Options_MotionDetect::on_close)
  EVT_BUTTON(UI_Options_MotionDetect::id_ok, UI_Options_MotionDetect::on_ok)
  EVT_BUTTON(UI_Options_MotionDetect::id_cancel, UI_Options_MotionDetect::on_cancel)
  EVT_BUTTON(UI_Options_MotionDetect::id_start_test, UI_Options_MotionDetect::on_start_test)
  EVT_BUTTON(UI_Options_MotionDetect::id_reset_counter, UI_Options_MotionDetect::on_reset_counter)
  EVT_BUTTON(UI_Options_MotionDetect::id_auto_sensitivity, UI_Options_MotionDetect::on_auto_sensitivity)
  EVT_BUTTON(UI_Options_MotionDetect::id_reset_auto, UI_Options_MotionDetect::on_reset_auto)
  EVT_SCROLL(UI_Options_MotionDetect::on_sensitivity_scroll)
  EVT_CHOICE(UI_Options_MotionDetect::id_scale, UI_Options_MotionDetect::on_sensitivity_scale)
  EVT_CHOICE(UI_Options_MotionDetect::id_background, UI_Options_MotionDetect::on_background_mode)
  EVT_CHOICE(UI_Options_MotionDetect::id_noise, UI_Options_MotionDetect::on_noise_compensation)
  EVT_CHOICE(UI_Options_MotionDetect::id_performance, UI_Options_MotionDetect::on_performance_option)
  EVT_TEXT(UI_Options_MotionDetect::id_hold_frames, UI_Options_MotionDetect::on_hold_frames_text)
  EVT_TEXT(ID_MOTION_TEST_START, UI_Options_MotionDetect::on_test_ended)
  EVT_TEXT(ID_MOTION_DIFF, UI_Options_MotionDetect::on_motion_detected)
  EVT_TIMER(id_stop_timer, UI_Options_MotionDetect::on_stop_timeout)
wxEND_EVENT_TABLE()
// clang-format on

UI_Options_MotionDetect::Values UI_Options_MotionDetect::values_of(const Motion_Settings& m) {
  // The fields are loaded one by one, so the copy is not a picture of a single instant if another
  // thread writes meanwhile.
  Values v;
  v.sensitivity = m.threshold.load();
  v.hold_frames = m.hold_frames.load();
  v.background_mode = m.background_mode.load();
  v.noise_compensation = m.noise_compensation.load();
  v.performance_mode = m.performance_option.load();
  v.sensitivity_scale = m.sensitivity_scale.load();
  v.active = m.active.load();
  v.gated_saving = m.motion_on.load();
  v.test_running = m.test_running.load();
  return v;
}

// The counterpart of values_of; a field added to Values has to be added to both, or cancelling
// would not restore it. It also puts back motion_on and test_running, which the question in
// confirm_cancel does not look at.
void UI_Options_MotionDetect::store_values(const Values& v, Motion_Settings& m) {
  m.threshold.exchange(v.sensitivity);
  m.hold_frames.exchange(v.hold_frames);
  m.background_mode.exchange(v.background_mode);
  m.noise_compensation.exchange(v.noise_compensation);
  m.performance_option.exchange(v.performance_mode);
  m.sensitivity_scale.exchange(v.sensitivity_scale);
  m.active.exchange(v.active);
  m.motion_on.exchange(v.gated_saving);
  m.test_running.exchange(v.test_running);
}

// The ranges join end to end, each maximum being the next minimum, so together they cover 0 to
// 10000000. An unknown scale, including the -1 of a choice without a selection, gets the lowest
// range.
void UI_Options_MotionDetect::scale_range(int scale, int& minimum, int& maximum) {
  switch (scale) {
    case 1: minimum = 5000; maximum = 10000; return;
    case 2: minimum = 10000; maximum = 50000; return;
    case 3: minimum = 50000; maximum = 1000000; return;
    case 4: minimum = 1000000; maximum = 10000000; return;
    default: minimum = 0; maximum = 5000; return;
  }
}

// Finds the scale whose range holds the value. A value on a border goes to the upper scale: 4999
// gives 0, 5000 gives 1. The limits must stay in step with scale_range, or the slider could not
// reach the value.
int UI_Options_MotionDetect::scale_for(int32_t value) {
  if (value < 5000) return 0;
  if (value < 10000) return 1;
  if (value < 50000) return 2;
  if (value < 1000000) return 3;
  return 4;
}

// The number is a threshold, so the words run the other way: 0 is the highest sensitivity and
// shows "Max", 10000000 shows "Min", and 9999999 is still shown as a number.
wxString UI_Options_MotionDetect::sensitivity_text(int32_t value) {
  if (value > 9999999) return "Min";
  if (value == 0) return "Max";
  return wxString::Format("%d", value);
}

UI_Options_MotionDetect::UI_Options_MotionDetect(const wxString& title, Capture_State* state_in,
                                                 Orvix::Cam_Processor* processor_in,
                                                 bool capturing)
    : Option_Dialog(title, 0),
      state(state_in),
      processor(processor_in),
      stop_timer(this, id_stop_timer) {
  // The controls must exist before load_values fills them, and motion must be set before it is
  // read there.
  build_layout();
  motion = &state->ensure_motion_settings();
  load_values(capturing);
  // Filling the controls from code changes none of the settings, so this copy holds the values
  // from before the user's first edit.
  revert = values_of(*motion);
  // Comes after load_values, which enables these same controls when no capture runs and would undo
  // the disabling.
  if (!processor) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             reset_auto_button, auto_button, reset_counter_button, start_test_button,
             activate_box, auto_value_field, detections_field})
      w->Disable();
  }
}

UI_Options_MotionDetect::~UI_Options_MotionDetect() {
  stop_timer.Stop();
  // Runs on every way out, after OK has stored or cancelling has restored the values, and looks at
  // the box instead of the active flag. An unticked box thus always leaves motion_on off. The box
  // is a child window and still exists here, since the base class deletes the children after this
  // body.
  if (motion && activate_box && !activate_box->GetValue()) motion->motion_on.exchange(false);
}

namespace {

qvStaticText* label(wxWindow* parent, const char* text, const wxFont& font) {
  auto* l = new qvStaticText(parent, wxID_ANY, text, true);
  l->set_font(font);
  return l;
}

wxChoice* choice(wxWindow* parent, int id, const wxFont& font) {
  auto* c = new wxChoice(parent, id);
  c->SetFont(font);
  fix_row_height(c);
  return c;
}

// Makes a bordered panel and hands back, through inner, the sizer the caller fills. The caller's
// controls must have the returned panel as parent. The border flags choose which sides get the
// 5-pixel gap.
wxPanel* group_panel(wxWindow* parent, wxBoxSizer* main_sizer, wxBoxSizer*& inner, int border) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME);
  inner = new wxBoxSizer(wxVERTICAL);
  auto* margin = new wxBoxSizer(wxVERTICAL);
  margin->Add(inner, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(margin);
  main_sizer->Add(panel, 0, wxEXPAND | border, 5);
  return panel;
}

// Returns the sizer so that callers can append to the row, as the frame count does with "Frames"
// and the slider with its value field.
wxBoxSizer* labelled_row(wxWindow* label_window, wxWindow* control) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label_window, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row->Add(control, 1, wxEXPAND, 0);
  return row;
}

}  // namespace

void UI_Options_MotionDetect::build_layout() {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_options_group(main_sizer);
  build_sensitivity_group(main_sizer);
  build_test_group(main_sizer);
  build_button_row(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI_Options_MotionDetect::build_options_group(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = group_panel(this, main_sizer, inner, wxALL);
  wxStaticText* labels[3] = {label(panel, "Noise Compensation:", font),
                             label(panel, "Background Mode:", font),
                             label(panel, "Performance Options:", font)};
  equalize_label_sizes(labels, 3);
  noise_choice = choice(panel, id_noise, font);
  background_choice = choice(panel, id_background, font);
  performance_choice = choice(panel, id_performance, font);
  inner->Add(labelled_row(labels[0], noise_choice), 0, wxEXPAND | wxBOTTOM, 5);
  inner->Add(labelled_row(labels[1], background_choice), 0, wxEXPAND | wxBOTTOM, 5);
  inner->Add(labelled_row(labels[2], performance_choice), 0, wxEXPAND | wxBOTTOM, 5);
  // The id matters: each edit by the user raises a text event that on_hold_frames_text stores at
  // once.
  hold_frames_field = new wxTextCtrl(panel, id_hold_frames, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, number_validator(false));
  hold_frames_field->SetFont(font);
  fix_row_height(hold_frames_field);
  auto* row = labelled_row(label(panel, "After motion stops, save:", font), hold_frames_field);
  row->Add(label(panel, "Frames", font), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
  inner->Add(row, 0, wxEXPAND, 0);
}

void UI_Options_MotionDetect::build_sensitivity_group(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = group_panel(this, main_sizer, inner, wxLEFT | wxRIGHT | wxTOP);
  scale_choice = choice(panel, id_scale, font);
  inner->Add(labelled_row(label(panel, "Sensitivity Scale:", font), scale_choice), 0,
             wxEXPAND | wxBOTTOM, 5);
  // The range given here is only a start; load_values sets the one belonging to the stored scale
  // before it places the slider.
  slider = new wxSlider(panel, id_slider, 0, 0, 300);
  slider->SetMinSize(wxSize(100, -1));
  // Read-only, because the slider is the source of the value and this field only shows it as a
  // number or as "Min" or "Max".
  value_field = new wxTextCtrl(panel, id_value, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_READONLY);
  value_field->SetFont(font);
  value_field->SetMinSize(wxSize(60, 28));
  value_field->SetMaxSize(wxSize(60, 28));
  auto* slider_row = labelled_row(label(panel, "Sensitivity:", font), slider);
  slider_row->Add(value_field, 0, wxLEFT, 5);
  inner->Add(slider_row, 0, wxEXPAND | wxBOTTOM, 5);
  auto_button = new wxButton(panel, id_auto_sensitivity, "Auto Sensitivity");
  auto_button->SetToolTip(
      "This button will attempt to automatically set the sensitivity for the connected camera "
      "while taking sensor noise into account. \n\nMake sure there's no motion before invoking "
      "this option and that you have the gain set at the required position.\n\nDepending upon "
      "sensor noise, You may have to press this button several times.");
  auto_value_field = new wxTextCtrl(panel, wxID_ANY, "1", wxDefaultPosition, wxDefaultSize, 0,
                                    number_validator(false));
  reset_auto_button = new wxButton(panel, id_reset_auto, "Reset Auto");
  auto* auto_row = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* w : std::initializer_list<wxWindow*>{auto_button, auto_value_field, reset_auto_button}) {
    w->SetFont(font);
    fix_row_height(w);
  }
  auto_row->Add(auto_button, 1, wxEXPAND | wxRIGHT, 5);
  auto_row->Add(label(panel, "Value", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  auto_row->Add(auto_value_field, 1, wxEXPAND | wxRIGHT, 5);
  auto_row->Add(reset_auto_button, 1, wxEXPAND, 0);
  inner->Add(auto_row, 0, wxEXPAND, 0);
}

void UI_Options_MotionDetect::build_test_group(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = group_panel(this, main_sizer, inner, wxLEFT | wxRIGHT | wxTOP);
  start_test_button = new wxButton(panel, id_start_test, "Start Test");
  detections_field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_READONLY);
  reset_counter_button = new wxButton(panel, id_reset_counter, "Reset Counter");
  for (wxWindow* w : std::initializer_list<wxWindow*>{start_test_button, detections_field,
                                                      reset_counter_button}) {
    w->SetFont(font);
    fix_row_height(w);
  }
  inner->Add(start_test_button, 0, wxEXPAND | wxBOTTOM, 5);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label(panel, "Current Detections:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row->Add(detections_field, 2, wxEXPAND | wxRIGHT, 5);
  row->Add(reset_counter_button, 1, wxEXPAND, 0);
  inner->Add(row, 0, wxEXPAND, 0);
}

void UI_Options_MotionDetect::build_button_row(wxBoxSizer* main_sizer) {
  // No handler is bound to this box. Its state reaches the settings when OK stores it, and the
  // destructor reads it once more.
  activate_box = new wxCheckBox(this, id_activate, "Activate", wxDefaultPosition, wxDefaultSize,
                                wxALIGN_RIGHT);
  activate_box->SetFont(font);
  main_sizer->Add(activate_box, 0, wxLEFT | wxTOP | wxBOTTOM, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "&OK");
  cancel_button = new wxButton(this, id_cancel, "Cance&l");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    b->SetMaxSize(wxSize(-1, 28));
    row->Add(b, 1, wxEXPAND | wxALL, 3);
  }
  // Enter in the dialog then acts as OK.
  ok_button->SetDefault();
  main_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

// Fills the controls in a fixed order: list entries first, then the selections, then the slider
// range that depends on the scale, and the slider position last.
void UI_Options_MotionDetect::load_values(bool capturing) {
  for (const char* e : {"Off", "Low", "Intermediate", "High", "Maximum"}) noise_choice->Append(e);
  for (const char* e : {"Dynamic", "Static"}) background_choice->Append(e);
  for (const char* e : {"Full Frame", "Scaled Frame"}) performance_choice->Append(e);
  for (const char* e : {"Normal", "Scale 1", "Scale 2", "Scale 3", "Scale 4"}) scale_choice->Append(e);
  // A stored index outside the list falls back to the first entry; a background mode of 7 would
  // show "Dynamic". The settings keep the odd number until the user picks an entry or presses OK.
  const auto pick = [](wxChoice* c, int32_t value) {
    c->SetSelection(value >= 0 && static_cast<unsigned>(value) < c->GetCount() ? value : 0);
  };
  pick(noise_choice, motion->noise_compensation.load());
  pick(background_choice, motion->background_mode.load());
  pick(performance_choice, motion->performance_option.load());
  pick(scale_choice, motion->sensitivity_scale.load());
  scale_choice->SetToolTip(
      "If the sensitivity slider hits maximum and there are still detections, then change the "
      "slider scale with this control.\n\nThe automatic button should set this value to the "
      "required position.");
  update_slider_range();
  hold_frames_field->ChangeValue(wxString::Format("%d", motion->hold_frames.load()));
  // Needs the range set just before, since a slider cannot stand outside its range.
  slider->SetValue(motion->threshold.load());
  auto_value_field->ChangeValue("0");
  detections_field->ChangeValue("0");
  // Whether a word or a number is shown is decided by where the slider ended up, while the number
  // itself comes from the stored threshold.
  const int shown = slider->GetValue();
  value_field->ChangeValue(shown == 10000000 ? wxString("Min")
                           : shown != 0      ? wxString::Format("%d", motion->threshold.load())
                                             : wxString("Max"));
  activate_box->SetValue(motion->active.load());
  // These controls test, tune or activate detection and are locked during a capture. The choices,
  // the slider and the frame count stay usable and still write to the settings.
  for (wxWindow* w : std::initializer_list<wxWindow*>{start_test_button, reset_auto_button,
                                                      auto_button, reset_counter_button,
                                                      detections_field, auto_value_field,
                                                      activate_box}) {
    w->Enable(!capturing);
    w->SetToolTip(capturing ? capturing_tip : "");
  }
}

// Only the range changes here. Callers select the scale before the call and set the slider
// position after it.
void UI_Options_MotionDetect::update_slider_range() {
  int minimum = 0, maximum = 0;
  scale_range(scale_choice->GetSelection(), minimum, maximum);
  slider->SetRange(minimum, maximum);
}

// Brings scale, range, slider, text and stored threshold to one value. For 7200 it selects "Scale
// 1", sets the range 5000 to 10000 and puts the slider at 7200; skipping the scale could leave the
// value out of the slider's reach. Moving controls from code raises no events, so the threshold is
// stored here directly. The scale index itself is stored only on OK.
void UI_Options_MotionDetect::set_sensitivity(int32_t value) {
  scale_choice->SetSelection(scale_for(value));
  update_slider_range();
  slider->SetValue(value);
  value_field->ChangeValue(wxString::Format("%d", value));
  motion->threshold.exchange(value);
}

// This handler and the next two store the new selection at once, so readers of the settings see it
// while the dialog is still open. Cancelling relies on revert to take it back.
void UI_Options_MotionDetect::on_noise_compensation(wxCommandEvent&) {
  motion->noise_compensation.exchange(noise_choice->GetSelection());
}
void UI_Options_MotionDetect::on_background_mode(wxCommandEvent&) {
  motion->background_mode.exchange(background_choice->GetSelection());
}
void UI_Options_MotionDetect::on_performance_option(wxCommandEvent&) {
  motion->performance_option.exchange(performance_choice->GetSelection());
}

void UI_Options_MotionDetect::on_hold_frames_text(wxCommandEvent&) {
  // A count beyond 32 bits is held at the largest, never wrapped into a small or negative one.
  const Typed_Number typed = read_typed_number(hold_frames_field->GetValue());
  // "3000000000" is stored as 2147483647, and a number below the 32-bit range as 0. An empty field
  // has no digits, reads as 0 and is stored as 0.
  motion->hold_frames.exchange(typed.fits ? static_cast<int32_t>(typed.value)
                               : typed.value > 0 ? INT32_MAX : 0);
}

void UI_Options_MotionDetect::on_sensitivity_scroll(wxScrollEvent&) {
  // Read once, so that the text shown and the stored threshold cannot differ.
  const int value = slider->GetValue();
  value_field->ChangeValue(sensitivity_text(value));
  motion->threshold.exchange(value);
}

// Moves the slider to the lowest value of the new scale and drops the old position, which may lie
// outside the new range. Choosing "Scale 2" stores a threshold of 10000; "Normal" stores 0 and
// shows "Max".
void UI_Options_MotionDetect::on_sensitivity_scale(wxCommandEvent&) {
  update_slider_range();
  int minimum = 0, maximum = 0;
  scale_range(scale_choice->GetSelection(), minimum, maximum);
  slider->SetValue(minimum);
  motion->threshold.exchange(minimum);
  value_field->ChangeValue(sensitivity_text(minimum));
}

// Returns true when the dialog may close, with the old values written back, and false when the
// user chose to stay.
bool UI_Options_MotionDetect::confirm_cancel() {
  // The handlers have already written the edits, so comparing the live settings with revert is
  // enough to find them. test_running is left out so that having run a test does not count as a
  // change.
  const Values now = values_of(*motion);
  const bool changed = now.active != revert.active || now.background_mode != revert.background_mode ||
                       now.hold_frames != revert.hold_frames ||
                       now.noise_compensation != revert.noise_compensation ||
                       now.performance_mode != revert.performance_mode ||
                       now.sensitivity != revert.sensitivity ||
                       now.sensitivity_scale != revert.sensitivity_scale;
  if (changed &&
      dialogs().message_box({"Information",
                             "Changes have been made, cancelling will revert back to the "
                             "previous values.\n\nDo you want to cancel?",
                             Dialog_Icon::question, Dialog_Buttons::yes_no, this}) !=
          Dialog_Answer::yes)
    return false;
  // Done even when nothing differs, since the comparison skips two of the fields that are put back
  // here.
  store_values(revert, *motion);
  return true;
}

// test_active stays set while a stop is pending, so closing is also refused between pressing stop
// and the end report. The dialog has to live that long, because its own handlers finish the test.
bool UI_Options_MotionDetect::refuse_during_test() {
  if (!test_active) return false;
  inform("Stop test before closing this dialog", "Information");
  return true;
}

void UI_Options_MotionDetect::on_ok(wxCommandEvent&) {
  if (refuse_during_test()) return;
  // The choices are stored again although their handlers did so, because load_values may show the
  // first entry for an index that did not fit, and what is shown should be what is kept.
  motion->noise_compensation.exchange(noise_choice->GetSelection());
  motion->background_mode.exchange(background_choice->GetSelection());
  motion->performance_option.exchange(performance_choice->GetSelection());
  motion->active.exchange(activate_box->GetValue());
  // The handler ignores its argument, so an empty event is enough to reuse its parsing and its
  // limits.
  wxCommandEvent hold;
  on_hold_frames_text(hold);
  motion->threshold.exchange(slider->GetValue());
  // With the Activate box, this is the value that the user's changes reach only through OK; until
  // then the settings hold the scale from before.
  motion->sensitivity_scale.exchange(scale_choice->GetSelection());
  end_and_destroy();
}

void UI_Options_MotionDetect::on_cancel(wxCommandEvent&) {
  if (refuse_during_test()) return;
  if (confirm_cancel()) end_and_destroy();
}

void UI_Options_MotionDetect::on_close(wxCloseEvent&) {
  if (refuse_during_test()) return;
  if (confirm_cancel()) end_and_destroy();
}

// One button drives three states. Idle has both flags clear, a running test has both set, and a
// stopping test has test_active set with test_button_stop clear. This handler makes the first two
// moves; return_to_idle makes the last.
void UI_Options_MotionDetect::on_start_test(wxCommandEvent&) {
  if (test_button_stop) {
    start_test_button->SetLabel("Stopping, please wait");
    motion->test_running.exchange(false);
    test_button_stop = false;
    if (processor) processor->cancel_exposure(false);
    // No new test until the engine has reported the end of this one.
    start_test_button->Disable();
    // Runs once. An end report that comes first stops the timer in return_to_idle; otherwise
    // on_stop_timeout ends the test, so the button cannot stay disabled for good.
    stop_timer.StartOnce(static_cast<int>(stop_timeout.count()));
    return;
  }
  if (test_active) return;  // still stopping
  start_test_button->SetLabel("<<< STOP >>>");
  test_button_stop = true;
  motion->test_running.exchange(true);
  state->motion_test.exchange(true);
  // Raised last, so that a thread which sees saving set by this call also finds the two test flags
  // set.
  state->saving.exchange(true);
  test_active = true;
}

// The common end of a test, reached from the end report and from the timeout. Stopping the timer
// first keeps a timeout meant for this test from running into the next one. Clearing test_active
// lets the dialog close again.
void UI_Options_MotionDetect::return_to_idle() {
  stop_timer.Stop();
  start_test_button->SetLabel("Start Test");
  start_test_button->Enable();
  detections_field->ChangeValue("0");
  test_active = false;
  test_button_stop = false;
}

void UI_Options_MotionDetect::on_test_ended(wxCommandEvent&) { return_to_idle(); }

void UI_Options_MotionDetect::on_stop_timeout(wxTimerEvent&) {
  // A timer event may already be queued when the end report is handled. A clear test_active then
  // means the test is over, and a set test_button_stop means a new one is running; neither may be
  // ended here.
  if (!test_active || test_button_stop) return;
  // No engine ended the test: clear what it would have cleared, so that no stale flag starts
  // a capture later.
  motion->test_running.exchange(false);
  state->motion_test.exchange(false);
  state->saving.exchange(false);
  log_line("[MOTION] No end report from the capture engine; the sensitivity test has been ended", 35);
  return_to_idle();
}

void UI_Options_MotionDetect::on_motion_detected(wxCommandEvent& event) {
  // Every detection since the last message counts; the newest difference is shown.
  const Slot_Values detections = take_values(event);
  // With nothing to take, the display stays as it is and a pending auto request waits for the next
  // message.
  if (detections.empty()) return;
  last_difference = detections.latest();
  // One message can stand for several detections. With 10 counted so far, 3 offered and a newest
  // difference of 7200, the field shows "13 | DIFF: 7200".
  detection_count += static_cast<int32_t>(detections.offered);
  detections_field->ChangeValue(wxString::Format("%d | DIFF: %d", detection_count, last_difference));
  // The request is used up by one detection, so each press of the button sets the sensitivity
  // once, to the newest difference.
  if (auto_pending) {
    set_sensitivity(last_difference);
    auto_pending = false;
  }
}

// Clears the running total and its display only. The last difference and a pending auto request
// are kept.
void UI_Options_MotionDetect::on_reset_counter(wxCommandEvent&) {
  detections_field->ChangeValue("0");
  detection_count = 0;
}

// Nothing changes at the press itself; the next detection message supplies the value. Until one
// arrives the request stays pending.
void UI_Options_MotionDetect::on_auto_sensitivity(wxCommandEvent&) { auto_pending = true; }

// A threshold of 0 is the most sensitive setting and selects the "Normal" scale. The pending
// request is dropped so that the next detection does not overwrite the reset.
void UI_Options_MotionDetect::on_reset_auto(wxCommandEvent&) {
  set_sensitivity(0);
  auto_pending = false;
}
