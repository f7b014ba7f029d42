#include "ui/options/UI__V4L2Buffers_Options.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__V4L2Buffers_Options, wxDialog)
  EVT_CLOSE(UI__V4L2Buffers_Options::on_close)
  EVT_BUTTON(UI__V4L2Buffers_Options::id_ok, UI__V4L2Buffers_Options::on_ok)
  EVT_BUTTON(UI__V4L2Buffers_Options::id_apply, UI__V4L2Buffers_Options::on_apply)
  EVT_BUTTON(UI__V4L2Buffers_Options::id_default, UI__V4L2Buffers_Options::on_default)
  EVT_SCROLL(UI__V4L2Buffers_Options::on_slider_scroll)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

constexpr int32_t generic_v4l2_kind = 0;

}  // namespace

std::string UI__V4L2Buffers_Options::lag_text(int count) {
  if (count <= 1) return "Maximum Lag Reduction";
  if (count <= 13) return "Favour Lag Reduction";
  if (count <= 27) return "Balanced";
  if (count <= 41) return "Favour Frame Rate";
  return "Maximum Frame Rate";
}

int UI__V4L2Buffers_Options::wrap_width_for(int32_t font_size) {
  switch (font_size) {
    case 1: return 450;
    case 2: return 470;
    case 3: return 500;
    default: return 350;
  }
}

UI__V4L2Buffers_Options::UI__V4L2Buffers_Options(const wxString& title, uint16_t kind,
                                                 Capture_State* state_in,
                                                 Window_Settings* setting_in,
                                                 wxEvtHandler* main_window)
    : Option_Dialog(title, wxRESIZE_BORDER),
      camera_kind(kind),
      state(state_in),
      setting(setting_in),
      target(main_window),
      note_font(load_app_font(8, wxFONTFAMILY_DEFAULT, true)) {
  build_layout();
  load_values();
}

void UI__V4L2Buffers_Options::build_layout() {
  wrap_width = wrap_width_for(font_size_addition);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_notes(main_sizer);
  build_controls(main_sizer);
  build_ok_row(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI__V4L2Buffers_Options::build_notes(wxBoxSizer* main_sizer) {
  const char* const notes[] = {
      "This UI is for optimising Video4Linux cameras.",
      "Cameras in this class are webcams, general USB cameras and Imaging Source cameras. It has "
      "no effect on other camera classes.",
      "If you notice a significant lag between frames then use the following function to "
      "optimise Video4Linux.",
      "Note: Reducing the number displayed below may reduce the frame rate of the connected "
      "camera but will decrease the observed lag.",
      "Note: Your exposure should be as short as possible when using this function."};
  auto* column = new wxBoxSizer(wxVERTICAL);
  bool first = true;
  for (const char* text : notes) {
    auto* note = new qvStaticText(this, wxID_ANY, text, false);
    note->set_font(note_font);
    note->Wrap(wrap_width);
    column->Add(note, 0, first ? 0 : wxTOP, 8);
    first = false;
  }
  main_sizer->Add(column, 0, wxEXPAND | wxALL, 10);
}

void UI__V4L2Buffers_Options::build_controls(wxBoxSizer* main_sizer) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_THEME | wxTAB_TRAVERSAL, "panel");
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  slider = new wxSlider(panel, id_slider, default_count, v4l2_buffer_count_min,
                        v4l2_buffer_count_max, wxDefaultPosition, wxDefaultSize,
                        wxSL_HORIZONTAL, wxDefaultValidator, "slider");
  count_box = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxBORDER_THEME, wxDefaultValidator, "text");
  default_button = new wxButton(panel, id_default, "Default");
  lag_box = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxTE_CENTRE, wxDefaultValidator, "text");
  apply_button = new wxButton(panel, id_apply, "Apply Configuration");
  apply_button->SetToolTip(
      "Reinitialises the camera with the new value.\n\nOnce the initialisation has completed "
      "check that you are happy with the frame rate and test for frame lag.\n\nFor slower "
      "computers, the buffer value should be as low as possible.");
  save_box = new wxCheckBox(panel, wxID_ANY, "Save Settings");
  save_box->SetValue(true);
  for (wxWindow* w : std::initializer_list<wxWindow*>{count_box, lag_box, default_button,
                                                      apply_button, save_box})
    w->SetFont(font);
  for (wxWindow* w : std::initializer_list<wxWindow*>{slider, lag_box, default_button, apply_button})
    fix_row_height(w);
  count_box->SetMinSize(wxSize(-1, 28));
  count_box->SetMaxSize(wxSize(50, 28));
  row->Add(slider, 1, wxRIGHT, 3);
  row->Add(count_box, 1, wxRIGHT, 3);
  row->Add(default_button, 0, 0, 0);
  column->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  column->Add(lag_box, 0, wxEXPAND | wxBOTTOM, 3);
  column->Add(apply_button, 0, wxEXPAND | wxBOTTOM, 3);
  column->Add(save_box, 0, 0, 0);
  auto* margin = new wxBoxSizer(wxVERTICAL);
  margin->Add(column, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(margin);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
}

void UI__V4L2Buffers_Options::build_ok_row(wxBoxSizer* main_sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  ok_button->SetFont(font);
  fix_row_height(ok_button);
  ok_button->SetDefault();
  row->Add(ok_button, 1, wxEXPAND, 0);
  main_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void UI__V4L2Buffers_Options::load_values() {
  count_box->SetEditable(false);
  lag_box->SetEditable(false);
  slider->SetRange(v4l2_buffer_count_min, v4l2_buffer_count_max);
  const int32_t start =
      setting->v4l2_buffer_save ? setting->v4l2_buffer_count : state->v4l2_buffer_count.load();
  count_box->ChangeValue(wxString::Format("%d", start));
  slider->SetValue(start);
  save_box->SetValue(setting->v4l2_buffer_save);
  update_lag_text();
}

void UI__V4L2Buffers_Options::update_lag_text() {
  lag_box->ChangeValue(wxString::FromUTF8(lag_text(slider->GetValue())));
}

void UI__V4L2Buffers_Options::on_slider_scroll(wxScrollEvent&) {
  count_box->ChangeValue(wxString::Format("%d", slider->GetValue()));
  update_lag_text();
  applied = false;
  apply_button->Enable();
}

void UI__V4L2Buffers_Options::on_default(wxCommandEvent&) {
  count_box->ChangeValue(wxString::Format("%d", default_count));
  slider->SetValue(default_count);
  save_box->SetValue(false);
  applied = false;
  update_lag_text();
  apply_button->Enable();
}

void UI__V4L2Buffers_Options::on_apply(wxCommandEvent&) {
  if (camera_kind != generic_v4l2_kind) return;
  applied = true;
  state->v4l2_buffer_count.store(slider->GetValue());
  log_line("[V4L2_Optimise] Buffers are set to: " + std::to_string(state->v4l2_buffer_count.load()),
           37);
  log_line("[V4L2_Optimise]: Sending reinitialisation event", 37);
  Ovx_SendEvent(target).post_id_int(1, ID_FRAME_LAG_CHANGED);
  apply_button->Disable();
}

void UI__V4L2Buffers_Options::on_ok(wxCommandEvent&) {
  if (camera_kind != generic_v4l2_kind) {
    end_and_destroy();
    return;
  }
  if (applied) {
    state->v4l2_buffer_count.store(slider->GetValue());
    if (save_box->GetValue()) {
      setting->v4l2_buffer_count = state->v4l2_buffer_count.load();
      setting->v4l2_buffer_save = true;
    } else {
      setting->v4l2_buffer_save = false;
      setting->v4l2_buffer_count = 1;
    }
    end_and_destroy();
    return;
  }
  if (dialogs().message_box({"Warning",
                             "You have not applied the configuration.\n\nDo you want to exit "
                             "without testing?",
                             Dialog_Icon::question, Dialog_Buttons::yes_no, nullptr}) ==
      Dialog_Answer::yes)
    end_and_destroy();
}

void UI__V4L2Buffers_Options::on_close(wxCloseEvent&) { end_and_destroy(); }
