/*
 * Lets the user choose how a capture run ends and enter the figures for that choice. The
 * constructor builds the controls of all four modes at once, fills them from the settings and has
 * show_mode_panel reveal the group of the selected mode. The mode number ties the parts together:
 * it is the position in the choice list, the index into mode_sizers and the value stored in
 * run_duration_opt. The settings are written in on_ok alone, after the last check has passed.
 */
#include "ui/options/UI__Options_2.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "app/Text_Routines.h"
#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__Options_2, wxDialog)
  EVT_CLOSE(UI__Options_2::on_close)
  EVT_BUTTON(UI__Options_2::id_cancel, UI__Options_2::on_cancel)
  EVT_BUTTON(UI__Options_2::id_ok, UI__Options_2::on_ok)
  EVT_CHOICE(UI__Options_2::id_mode, UI__Options_2::on_mode_choice)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Upper end of the four spin controls, and the cap that load_values puts on a stored interval
// before turning it into an int.
constexpr int spin_max = run_duration_part_max;

const char* const frames_warning = "Number of frames much be greater than zero.";
const char* const frames_range_warning =
    "Number of frames is too high, the maximum value is 2147483647.";

}  // namespace

// The order matters: the build steps add to main_sizer, load_values needs the finished controls,
// and show_mode_panel reads the selection that load_values makes. main_sizer is attached to the
// dialog only in show_mode_panel, so centring has to wait for the size set there.
UI__Options_2::UI__Options_2(const wxString& title, User_Settings* settings_in)
    : Option_Dialog(title, wxRESIZE_BORDER), settings(settings_in) {
  main_sizer = new wxBoxSizer(wxVERTICAL);
  build_mode_choice();
  build_mode_panels();
  build_buttons();
  load_values();
  show_mode_panel();
  Centre(wxBOTH);
}

void UI__Options_2::build_mode_choice() {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  mode_choice = new wxChoice(panel, id_mode);
  mode_choice->SetFont(font);
  // Equal minimum and maximum heights pin the control at 28 pixels; the -1 leaves the width free
  // to grow from 250.
  mode_choice->SetMinSize(wxSize(250, 28));
  mode_choice->SetMaxSize(wxSize(-1, 28));
  sizer->Add(mode_choice, 0, wxEXPAND | wxALL, 8);
  panel->SetSizer(sizer);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
}

// The four groups share one panel and are stacked in mode_area in the order of their mode numbers.
// Each builder puts its sizer under its own index in mode_sizers, where show_mode_panel looks it
// up.
void UI__Options_2::build_mode_panels() {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  mode_panel = panel;
  auto* area = new wxBoxSizer(wxVERTICAL);
  mode_area = area;
  build_frame_limit_panel(panel, area);
  build_time_limit_panel(panel, area);
  build_timelapse_panel(panel, area);
  build_manual_panel(panel, area);
  panel->SetSizer(area);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
}

namespace {

qvStaticText* label(wxWindow* parent, const wxString& text, const wxFont& font) {
  auto* l = new qvStaticText(parent, wxID_ANY, text, true);
  l->set_font(font);
  return l;
}

wxTextCtrl* frames_entry(wxWindow* panel, const wxFont& font) {
  auto* field = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               number_validator(false));
  field->SetFont(font);
  fix_row_height(field);
  return field;
}

wxBoxSizer* frames_row(wxWindow* panel, wxTextCtrl* field, const wxFont& font) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label(panel, "Frames:", font), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  row->Add(field, 1, wxEXPAND, 0);
  return row;
}

}  // namespace

// Creates a minutes and a seconds control side by side and hands them back through the two
// references, so the time limit and the timelapse panel share this code but keep separate
// controls.
wxBoxSizer* UI__Options_2::minutes_seconds(wxWindow* panel, wxSpinCtrl*& minutes,
                                           wxSpinCtrl*& seconds) {
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  const char* const captions[2] = {"< Minutes >", "< Seconds >"};
  wxSpinCtrl** spins[2] = {&minutes, &seconds};
  for (int i = 0; i < 2; ++i) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    *spins[i] = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS | wxSP_WRAP, 0, spin_max, 0);
    // Spin controls keep the toolkit's own height, which is more than a row's 28 pixels.
    (*spins[i])->SetFont(font);
    column->Add(label(panel, captions[i], font), 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 3);
    column->Add(*spins[i], 0, wxEXPAND, 0);
    columns->Add(column, 1, wxEXPAND | wxALL, 3);
  }
  return columns;
}

void UI__Options_2::build_frame_limit_panel(wxWindow* panel, wxBoxSizer* area) {
  mode_sizers[0] = new wxBoxSizer(wxVERTICAL);
  frames_field = frames_entry(panel, font);
  mode_sizers[0]->Add(frames_row(panel, frames_field, font), 0, wxEXPAND | wxALL, 5);
  area->Add(mode_sizers[0], 0, wxEXPAND, 0);
}

void UI__Options_2::build_time_limit_panel(wxWindow* panel, wxBoxSizer* area) {
  mode_sizers[1] = new wxBoxSizer(wxVERTICAL);
  mode_sizers[1]->Add(minutes_seconds(panel, minutes_spin, seconds_spin), 0, wxEXPAND | wxALL, 5);
  area->Add(mode_sizers[1], 0, wxEXPAND, 0);
}

void UI__Options_2::build_timelapse_panel(wxWindow* panel, wxBoxSizer* area) {
  mode_sizers[2] = new wxBoxSizer(wxVERTICAL);
  timelapse_frames_field = frames_entry(panel, font);
  mode_sizers[2]->Add(frames_row(panel, timelapse_frames_field, font), 0, wxEXPAND | wxALL, 5);
  mode_sizers[2]->Add(minutes_seconds(panel, timelapse_minutes_spin, timelapse_seconds_spin), 0,
                      wxEXPAND | wxALL, 5);
  area->Add(mode_sizers[2], 0, wxEXPAND, 0);
}

// Mode 3 has nothing to enter, so its group is a line of text and on_ok has no test of its own for
// it.
void UI__Options_2::build_manual_panel(wxWindow* panel, wxBoxSizer* area) {
  mode_sizers[3] = new wxBoxSizer(wxVERTICAL);
  mode_sizers[3]->Add(label(panel, "No Additional Parameters", font), 0,
                      wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
  area->Add(mode_sizers[3], 0, wxEXPAND, 0);
}

void UI__Options_2::build_buttons() {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "&OK");
  cancel_button = new wxButton(this, id_cancel, "&Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    row->Add(b, 1, wxEXPAND | wxALL, 3);
  }
  ok_button->SetDefault();
  main_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void UI__Options_2::load_values() {
  // Each name goes in at the index equal to its mode number, so GetSelection can be used as the
  // mode without translation.
  for (int mode = 0; mode < capture_mode_count; ++mode)
    mode_choice->Insert(wxString::FromUTF8(capture_mode_name(mode)), static_cast<unsigned>(mode));
  frames_field->ChangeValue(wxString::Format("%d", settings->run_duration_frames));
  timelapse_frames_field->ChangeValue(wxString::Format("%d", settings->run_duration_tlaps_frames));
  minutes_spin->SetValue(settings->run_duration_min);
  seconds_spin->SetValue(settings->run_duration_sec);
  timelapse_minutes_spin->SetValue(settings->run_duration_tlaps_min);
  // The stored interval is a double while the control takes an int. 2.7 shows as 2; a negative
  // value or NaN fails both comparisons and shows as 0. Testing the upper end first keeps a huge
  // value away from the cast, where it would overflow.
  const double interval = settings->run_duration_tlaps_sec;
  // Truncated towards zero; an interval beyond the controls' reach shows at their end.
  timelapse_seconds_spin->SetValue(interval >= spin_max ? spin_max
                                   : interval > 0       ? static_cast<int>(interval)
                                                        : 0);
  const int mode = settings->run_duration_opt;
  // A stored mode that choice_allowed refuses falls back to 3, the mode without parameters.
  mode_choice->SetSelection(choice_allowed(mode, capture_mode_count) ? mode : 3);
}

// Shows the group of the selected mode and refits the dialog around it, once from the constructor
// and again whenever the choice changes.
void UI__Options_2::show_mode_panel() {
  int mode = mode_choice->GetSelection();
  // An empty selection is -1 in wxWidgets. It and whatever lies above 2 take the last group, so
  // the index stays within mode_sizers.
  if (mode < 0 || mode > 2) mode = 3;
  // Hiding a sizer hides the windows inside it and takes it out of the size calculation, so the
  // panel needs room for the visible group alone.
  for (int i = 0; i < 4; ++i) mode_area->Show(mode_sizers[i], i == mode, true);
  for (wxBoxSizer* s : mode_sizers) s->Layout();
  mode_area->Layout();
  // The panel still has the best size and the minimum of the previous mode; without renewing both,
  // the dialog would keep the height of a taller group.
  mode_panel->InvalidateBestSize();
  mode_panel->SetMinSize(mode_area->GetMinSize());
  // The first call attaches the sizer; later calls pass the same one again, and false says that
  // the sizer in place is not to be deleted.
  SetSizer(main_sizer, false);
  // Shrinking needs the old minimum gone before the new fit.
  SetMinSize(wxDefaultSize);
  // Makes the size the content now needs the dialog's minimum, so the user can enlarge the window
  // but not cut the content off.
  main_sizer->SetSizeHints(this);
  Fit();
  Layout();
}

void UI__Options_2::on_close(wxCloseEvent&) { end_and_destroy(); }
void UI__Options_2::on_cancel(wxCommandEvent&) { end_and_destroy(); }
void UI__Options_2::on_mode_choice(wxCommandEvent&) { show_mode_panel(); }

// A positive number that does not fit is refused here and leaves count untouched. Other input that
// does not fit comes back as 0 with true, which on_ok rejects for the chosen mode by its test for
// less than 1.
bool UI__Options_2::frame_count(wxTextCtrl* field, int32_t& count) {
  const Typed_Number typed = read_typed_number(field->GetValue());
  if (!typed.fits && typed.value > 0) {
    warn(frames_range_warning);
    return false;
  }
  count = typed.fits ? static_cast<int32_t>(typed.value) : 0;
  return true;
}

// Checks first and stores last. Mode 0 needs a frame count, mode 1 a time, mode 2 both. Each
// failure warns once and returns with the dialog open and the settings unchanged.
void UI__Options_2::on_ok(wxCommandEvent&) {
  const int mode = mode_choice->GetSelection();
  int32_t frames = 0;
  int32_t timelapse_frames = 0;
  if (mode == 0) {
    if (!frame_count(frames_field, frames)) return;
    // frame_count has already warned about too large a number; what is left to refuse is a count
    // below 1 or an empty field.
    if (frames < 1 || frames_field->GetValue().empty()) {
      warn(frames_warning);
      return;
    }
  } else if (mode == 1) {
    // One of the two may be zero: 0 minutes and 1 second passes, 0 and 0 does not.
    if (minutes_spin->GetValue() == 0 && seconds_spin->GetValue() == 0) {
      warn("Run duration must be greater than zero.");
      return;
    }
  } else if (mode == 2) {
    if (!frame_count(timelapse_frames_field, timelapse_frames)) return;
    if (timelapse_frames < 1 || timelapse_frames_field->GetValue().empty()) {
      warn(frames_warning);
      return;
    }
    if (timelapse_minutes_spin->GetValue() == 0 && timelapse_seconds_spin->GetValue() == 0) {
      warn("Run duration must be greater than zero and seconds must be greater than one.");
      return;
    }
  }
  // Every field is stored whatever the mode; a count of a mode not chosen must fit as well.
  if (!frame_count(frames_field, frames) || !frame_count(timelapse_frames_field, timelapse_frames))
    return;
  // Nothing is refused from here on, so the seven fields change together. The count of a mode not
  // chosen may be 0.
  settings->run_duration_frames = frames;
  settings->run_duration_min = minutes_spin->GetValue();
  settings->run_duration_sec = seconds_spin->GetValue();
  settings->run_duration_tlaps_frames = timelapse_frames;
  settings->run_duration_tlaps_min = timelapse_minutes_spin->GetValue();
  settings->run_duration_tlaps_sec = static_cast<double>(timelapse_seconds_spin->GetValue());
  settings->run_duration_opt = mode;
  end_and_destroy();
}
