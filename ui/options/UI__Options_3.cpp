/*
 * Edits the time-outs that decide when a camera connection counts as failed, and the number of
 * dropped frames tolerated. The constructor builds the panels, loads the record and calls
 * update_states, which also runs after either of the monitor and no-timeout boxes is clicked and
 * sets which controls are usable. remembered_camera_text carries the camera time-out across the
 * times when its entry shows a word instead. The text event keeps it current, so it matters
 * whether a line uses SetValue, which sends that event, or ChangeValue, which does not. on_ok
 * checks the entries in use before it writes the first field.
 */
#include "ui/options/UI__Options_3.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "app/App_Font.h"
#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_3, wxDialog)
  EVT_CLOSE(UI__Options_3::on_close)
  EVT_BUTTON(UI__Options_3::id_cancel, UI__Options_3::on_cancel)
  EVT_BUTTON(UI__Options_3::id_ok, UI__Options_3::on_ok)
  EVT_CHECKBOX(UI__Options_3::id_monitor, UI__Options_3::on_monitor_checkbox)
  EVT_CHECKBOX(UI__Options_3::id_no_timeout, UI__Options_3::on_no_timeout_checkbox)
  EVT_TEXT(UI__Options_3::id_camera_timeout, UI__Options_3::on_camera_timeout_text)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// The value of monitor_support at which load_values locks the monitor and camera time-out controls
// and update_states leaves them alone.
constexpr int32_t not_supported = 3;

// Admits the minus sign so that -1 can be typed as the camera time-out. The filter looks at single
// characters and not at their order, so the text still has to be judged as a number in on_ok.
wxTextValidator signed_number_validator() {
  wxTextValidator validator(wxFILTER_INCLUDE_CHAR_LIST);
  validator.SetCharIncludes("0123456789-");
  return validator;
}

}  // namespace

// Larger font settings get wider paragraphs: 2 gives 470 pixels, while 0 and any value outside 1
// to 3 give 350.
int UI__Options_3::wrap_width_for(int32_t font_size) {
  switch (font_size) {
    case 1: return 450;
    case 2: return 470;
    case 3: return 500;
    default: return 350;
  }
}

// build_tooltips needs an entry that build_layout creates, and update_states needs the ticks and
// the remembered text that load_values leaves behind.
UI__Options_3::UI__Options_3(const wxString& title, Monitor_Settings* settings_in)
    : Option_Dialog(title, 0), settings(settings_in) {
  // Needed before build_layout, because each paragraph is wrapped once, when it is created.
  wrap_width = wrap_width_for(font_size_addition);
  build_layout();
  build_tooltips();
  load_values();
  update_states();
}

void UI__Options_3::build_layout() {
  // Has to be loaded before the panels are built, as their paragraphs use it; captions, entries
  // and buttons take the dialog's other font.
  text_font = load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_monitor_panel(main_sizer);
  build_camera_timeout_panel(main_sizer);
  build_dropped_frames_panel(main_sizer);
  build_buttons(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

namespace {

// The font is set before wrapping, since the line breaks depend on how wide the text is in that
// font.
qvStaticText* paragraph(wxWindow* parent, const char* text, const wxFont& font, int width) {
  auto* p = new qvStaticText(parent, wxID_ANY, text, false);
  p->set_font(font);
  p->Wrap(width);
  return p;
}

qvStaticText* label(wxWindow* parent, const char* text, const wxFont& font) {
  auto* l = new qvStaticText(parent, wxID_ANY, text, true);
  l->set_font(font);
  return l;
}

wxTextCtrl* entry(wxWindow* parent, int id, const wxValidator& validator, const wxFont& font) {
  auto* e = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, validator);
  e->SetFont(font);
  fix_row_height(e);
  return e;
}

// The caption comes ready made so that a caller can first bring several captions to one size; the
// unit label is created here.
wxBoxSizer* entry_row(wxWindow* parent, qvStaticText* caption, wxTextCtrl* field, const char* unit,
                      const wxFont& font) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(caption, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
  row->Add(field, 1, wxEXPAND, 0);
  row->Add(label(parent, unit, font), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
  return row;
}

// Gives back two things: the panel, which is to be the parent of the controls, and through inner
// the sizer they are added to. The margin sizer between the two keeps 8 pixels clear around the
// content.
wxPanel* framed_panel(wxWindow* parent, wxBoxSizer* main_sizer, wxBoxSizer*& inner) {
  auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  inner = new wxBoxSizer(wxVERTICAL);
  auto* margin = new wxBoxSizer(wxVERTICAL);
  margin->Add(inner, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(margin);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
  return panel;
}

}  // namespace

void UI__Options_3::build_monitor_panel(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = framed_panel(this, main_sizer, inner);
  inner->Add(paragraph(panel,
                       "The connection monitor watches the connected camera and if it detects "
                       "that the camera has gone offline then it will automatically try to "
                       "reinitialise the camera and cleanly continue from the point of failure.",
                       text_font, wrap_width),
             0, wxBOTTOM, 8);
  inner->Add(paragraph(panel, "Use the timeout values below to optimise the connection manager.",
                       text_font, wrap_width),
             0, wxBOTTOM, 5);
  monitor_box = new wxCheckBox(panel, id_monitor, "Use connection Monitor");
  adaptive_box = new wxCheckBox(panel, id_adaptive, "Adaptive Timeouts");
  monitor_box->SetFont(font);
  adaptive_box->SetFont(font);
  inner->Add(monitor_box, 0, wxTOP, 5);
  inner->Add(adaptive_box, 0, wxBOTTOM, 10);
  // The captions are brought to one size so that the two entries start at the same position.
  // Casting them back to qvStaticText further down is valid because label creates objects of that
  // type.
  wxStaticText* captions[2] = {label(panel, "Short Exposure Timeout:", font),
                               label(panel, "Long Exposure Timeout:", font)};
  equalize_label_sizes(captions, 2);
  short_entry = entry(panel, wxID_ANY, number_validator(false), font);
  long_entry = entry(panel, wxID_ANY, number_validator(false), font);
  inner->Add(entry_row(panel, static_cast<qvStaticText*>(captions[0]), short_entry, "Seconds", font),
             0, wxEXPAND | wxBOTTOM, 3);
  inner->Add(entry_row(panel, static_cast<qvStaticText*>(captions[1]), long_entry, "Seconds", font),
             0, wxEXPAND, 0);
}

void UI__Options_3::build_camera_timeout_panel(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = framed_panel(this, main_sizer, inner);
  inner->Add(paragraph(panel,
                       "If the connection monitor is disabled, then this timeout will be used to "
                       "flag a failed connection. In order to stop false positives, this timeout "
                       "value should be set high.",
                       text_font, wrap_width),
             0, wxBOTTOM, 8);
  // Has an id of its own, unlike the other entries, because on_camera_timeout_text has to follow
  // the changes of its text.
  camera_entry = entry(panel, id_camera_timeout, signed_number_validator(), font);
  inner->Add(entry_row(panel, label(panel, "Camera Timeout:", font), camera_entry, "Seconds", font),
             0, wxEXPAND | wxBOTTOM, 3);
  no_timeout_box = new wxCheckBox(panel, id_no_timeout, "Do not timeout the connection");
  no_timeout_box->SetFont(font);
  inner->Add(no_timeout_box, 0, 0, 0);
}

void UI__Options_3::build_dropped_frames_panel(wxBoxSizer* main_sizer) {
  wxBoxSizer* inner = nullptr;
  wxPanel* panel = framed_panel(this, main_sizer, inner);
  inner->Add(paragraph(panel,
                       "When operating in long exposure mode, some cameras will drop frames if "
                       "there is a connection problem. Orvix will flag an error if the dropped "
                       "frame count exceeds the value below.",
                       text_font, wrap_width),
             0, wxBOTTOM, 8);
  inner->Add(paragraph(panel, "This value has no effect when operating in short exposure mode.",
                       text_font, wrap_width),
             0, wxBOTTOM, 5);
  dropped_entry = entry(panel, wxID_ANY, number_validator(false), font);
  inner->Add(entry_row(panel, label(panel, "Show Error After:", font), dropped_entry, "Frames", font),
             0, wxEXPAND, 0);
}

void UI__Options_3::build_buttons(wxBoxSizer* main_sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "&OK");
  cancel_button = new wxButton(this, id_cancel, "&Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    row->Add(b, 1, wxEXPAND | wxALL, 3);
  }
  ok_button->SetDefault();
  main_sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

// Keeps the texts in members because update_states exchanges them as the monitor is switched on or
// off. The dropped frames entry gets its tooltip here for good, as it stays usable in either
// state, so the entry must exist by now.
void UI__Options_3::build_tooltips() {
  const wxString middle =
      "The value entered here will automatically be added to the exposure time. If the camera "
      "does not deliver a frame within this time";
  monitor_tip = "Specify a timeout value for the connection monitor.\n\n" + middle +
                " then the connection monitor will attempt to reset the camera.";
  camera_tip = "Specify a timeout value for the camera.\n\n" + middle +
               ", then the software will flag an error." +
               "\n\nIf you are using a slow computer then this values should be larger.";
  dropped_tip =
      "If there is a connection problem during long exposure, some cameras will continue to "
      "deliver frames. These frames are considered dropped frames by Orvix.\n\nSpecify a number "
      "of dropped frames before Orvix will alert the user.";
  no_timeout_tip =
      "If checked, this will disable all camera timeouts.\n\nPlease note, if the camera goes "
      "offline then the software will not notify the user.";
  adaptive_tip =
      "Some functions within Orvix are computationally heavy.\n\nOn slower machines, functions "
      "such as advanced transforms can take much longer to run and so cause the connection "
      "monitor to undergo false positives.\n\nThis function will automatically extend the "
      "timeout values based on the options selected.";
  monitor_only_tip = "This option is only available when using the connection manager";
  no_monitor_only_tip = "This option is only available when the connection manager is disabled";
  dropped_entry->SetToolTip(dropped_tip);
}

void UI__Options_3::load_values() {
  long_entry->ChangeValue(wxString::Format("%d", settings->timeout_long));
  short_entry->ChangeValue(wxString::Format("%d", settings->timeout_short));
  dropped_entry->ChangeValue(wxString::Format("%d", settings->timeout_frame_count));
  monitor_box->SetValue(settings->monitor_setting);
  adaptive_box->SetValue(settings->timeout_adaptive);
  if (settings->timeout_connection == -1) {
    // -1 is the stored form of no time-out. The text event is sent before the box is ticked, so
    // the word also lands in remembered_camera_text; update_states does not read it from there
    // while the record holds -1, but starts from 30.
    camera_entry->SetValue("Infinite");
    no_timeout_box->SetValue(true);
  } else {
    // The box is still clear, so the text event of SetValue copies the stored number into
    // remembered_camera_text, from which update_states fills the entry again. With 60 stored,
    // ChangeValue would leave the default 30 there and 30 would appear.
    camera_entry->SetValue(wxString::Format("%d", settings->timeout_connection));
    no_timeout_box->SetValue(false);
  }
  // Without support the dropped frames count is the one entry left to edit. Ticking the no-timeout
  // box makes on_ok store -1 as the camera time-out.
  if (settings->monitor_support == not_supported) {
    connection_monitor_notice(not_supported);
    monitor_box->Disable();
    no_timeout_box->Disable();
    no_timeout_box->SetValue(true);
    adaptive_box->Disable();
    adaptive_box->SetValue(false);
    short_entry->Disable();
    long_entry->Disable();
    camera_entry->Disable();
  }
}

// The tick alone is not enough: without support load_values disables the box but leaves it ticked
// if the setting was on.
bool UI__Options_3::monitor_in_use() const {
  return settings->monitor_support != not_supported && monitor_box->GetValue();
}

// Brings the controls, their tooltips and the camera entry in line with the two boxes. Either the
// monitor's two time-outs and the adaptive box are usable or the camera's controls are, not both
// groups at once.
void UI__Options_3::update_states() {
  // load_values has already locked the controls; going on would enable some of them again.
  if (settings->monitor_support == not_supported) return;
  if (monitor_box->GetValue()) {
    long_entry->Enable();
    short_entry->Enable();
    adaptive_box->Enable();
    camera_entry->Disable();
    no_timeout_box->Disable();
    adaptive_box->SetToolTip(adaptive_tip);
    short_entry->SetToolTip(monitor_tip);
    long_entry->SetToolTip(monitor_tip);
    no_timeout_box->SetToolTip(no_monitor_only_tip);
    camera_entry->SetToolTip(no_monitor_only_tip);
    // The camera time-out is not used while the monitor is: the entry keeps the stored value
    // rather than a stand-in, and OK leaves it as stored.
    no_timeout_box->SetValue(false);
    return;
  }
  long_entry->Disable();
  short_entry->Disable();
  adaptive_box->Disable();
  camera_entry->Enable();
  no_timeout_box->Enable();
  if (no_timeout_box->GetValue()) {
    camera_entry->Disable();
    // ChangeValue sends no text event, and the handler ignores changes while the box is ticked, so
    // the number shown before survives in remembered_camera_text.
    camera_entry->ChangeValue("Infinite");
  } else {
    // With a number in the record, typing 45, ticking the box and clearing it brings back 45. With
    // -1 in the record there is no stored number to return to, and the entry starts from 30.
    camera_entry->SetValue(settings->timeout_connection == -1 ? wxString("30")
                                                              : remembered_camera_text);
    camera_entry->Enable();
  }
  adaptive_box->SetToolTip(monitor_only_tip);
  short_entry->SetToolTip(monitor_only_tip);
  long_entry->SetToolTip(monitor_only_tip);
  no_timeout_box->SetToolTip(no_timeout_tip);
  camera_entry->SetToolTip(camera_tip);
}

// The notice is asked for only when the box has just been ticked, and the tick is taken back if it
// returns false. SetValue on a check box sends no event, so update_states is called here in either
// case.
void UI__Options_3::on_monitor_checkbox(wxCommandEvent&) {
  if (monitor_box->GetValue() && !connection_monitor_notice(settings->monitor_support))
    monitor_box->SetValue(false);
  update_states();
}

void UI__Options_3::on_no_timeout_checkbox(wxCommandEvent&) { update_states(); }

// While the box is ticked the entry does not hold a number the user could want back, so its text
// is not recorded.
void UI__Options_3::on_camera_timeout_text(wxCommandEvent&) {
  if (!no_timeout_box->GetValue()) remembered_camera_text = camera_entry->GetValue();
}

void UI__Options_3::on_close(wxCloseEvent&) { end_and_destroy(0); }
void UI__Options_3::on_cancel(wxCommandEvent&) { end_and_destroy(0); }

// Makes four passes over the entries, one for each kind of error: empty, too large, zero, not
// allowed. A kind is tested on all entries before the next one, so an empty short time-out is
// reported ahead of a zero in the long one. The record stays unchanged until the last pass is
// through.
void UI__Options_3::on_ok(wxCommandEvent&) {
  const bool monitor = monitor_in_use();
  // Replaces the word Infinite by the number that the checks and the record expect. While the
  // monitor is in use update_states has cleared the box, and the entry is skipped below.
  if (no_timeout_box->GetValue()) camera_entry->ChangeValue("-1");
  // The camera entry comes last so that a count of 3 leaves it out; the values array below follows
  // the same order.
  wxTextCtrl* const entries[4] = {long_entry, short_entry, dropped_entry, camera_entry};
  // While the monitor is in use the camera time-out is kept as stored, whatever its entry says.
  const int checked = monitor ? 3 : 4;
  for (int i = 0; i < checked; ++i) {
    if (entries[i]->GetValue().empty()) {
      warn("Please make sure that all fields are populated.");
      return;
    }
  }
  Typed_Number values[4];
  for (int i = 0; i < checked; ++i) {
    values[i] = read_typed_number(entries[i]->GetValue());
    if (!values[i].fits) {
      warn("Values are too large, the largest value is 2147483647.");
      return;
    }
  }
  for (int i = 0; i < checked; ++i) {
    if (values[i].value == 0) {
      warn("Values cannot be zero");
      return;
    }
  }
  // Zero has been dealt with, so this pass is about negative numbers. Index 3 is the camera entry,
  // the one that may hold -1.
  for (int i = 0; i < checked; ++i) {
    const bool camera = i == 3;
    if (!timeout_allowed(values[i].value, camera)) {
      warn("Time-outs and the dropped frame count must be greater than zero; the camera timeout "
           "may also be -1 (never time out).");
      return;
    }
  }
  // The casts lose nothing, as each value read was found to fit. values[3] is read only when the
  // monitor is not in use, hence the condition on timeout_connection.
  settings->timeout_long = static_cast<int32_t>(values[0].value);
  settings->timeout_short = static_cast<int32_t>(values[1].value);
  if (!monitor) settings->timeout_connection = static_cast<int32_t>(values[3].value);
  settings->timeout_frame_count = static_cast<int32_t>(values[2].value);
  settings->monitor_setting = monitor_box->GetValue();
  settings->timeout_adaptive = adaptive_box->GetValue();
  // With a support value of 2 the tick is copied to primary_state as well; with other values that
  // field keeps what it had.
  if (settings->monitor_support == 2) settings->primary_state = monitor_box->GetValue();
  end_and_destroy(1);
}
