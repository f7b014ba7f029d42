#include "ui/options/UI_Options_Saturatiton.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_Saturatiton, wxDialog)
  EVT_CLOSE(UI_Options_Saturatiton::on_close)
  EVT_BUTTON(UI_Options_Saturatiton::id_cancel, UI_Options_Saturatiton::on_cancel)
  EVT_BUTTON(UI_Options_Saturatiton::id_ok, UI_Options_Saturatiton::on_ok)
  EVT_CHECKBOX(UI_Options_Saturatiton::id_activate, UI_Options_Saturatiton::on_activate)
  EVT_SLIDER(UI_Options_Saturatiton::id_slider, UI_Options_Saturatiton::on_sensitivity_slider)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

// Mode 2 is a switch-off the preview has not taken yet: the markers count as off.
bool markers_on(int32_t mode) { return mode == 1; }

}  // namespace

int UI_Options_Saturatiton::wrap_width_for(int32_t font_size) {
  switch (font_size) {
    case 1: return 400;
    case 2: return 420;
    case 3: return 450;
    default: return 300;
  }
}

UI_Options_Saturatiton::UI_Options_Saturatiton(const wxString& title, Capture_State* state_in,
                                               bool is_16bit)
    : Option_Dialog(title, 0), state(state_in) {
  text_font = load_app_font(8, wxFONTFAMILY_DEFAULT, true);
  revert_offset = state->saturation_sensitivity.load();
  revert_mode = state->show_saturation.load();
  build_layout();
  load_values(is_16bit);
}

void UI_Options_Saturatiton::build_layout() {
  wrap_width = wrap_width_for(font_size_addition);
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  build_controls(panel, sizer);
  panel->SetSizer(sizer);
  main_sizer->Add(panel, 1, wxEXPAND | wxALL, 5);
  build_button_row(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
}

void UI_Options_Saturatiton::build_controls(wxWindow* panel, wxBoxSizer* sizer) {
  auto* texts = new wxBoxSizer(wxVERTICAL);
  const struct {
    const char* text;
    int below;
  } help[] = {{"If the saturation markers are not working correctly then use this function to "
               "calibrate the feature.",
               8},
              {"Drastically over exposure the camera so that the entire image is white and then "
               "move the slider until the display changes to your chosen saturation colour.",
               12}};
  for (const auto& h : help) {
    auto* t = new qvStaticText(panel, wxID_ANY, h.text, false);
    t->set_font(text_font);
    t->Wrap(wrap_width);
    texts->Add(t, 0, wxBOTTOM, h.below);
  }
  sizer->Add(texts, 0, wxEXPAND | wxALL, 5);

  auto* inner = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
  auto* inner_sizer = new wxBoxSizer(wxVERTICAL);
  activate_box = new wxCheckBox(inner, id_activate, "Activate Saturation Markers");
  activate_box->SetFont(font);
  inner_sizer->Add(activate_box, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  slider = new wxSlider(inner, id_slider, 0, 0, 255);
  value_field = new wxTextCtrl(inner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_READONLY);
  value_field->SetFont(font);
  value_field->SetMinSize(wxSize(-1, 28));
  value_field->SetMaxSize(wxSize(75, 28));
  row->Add(slider, 1, wxALIGN_CENTER_VERTICAL, 0);
  row->Add(value_field, 0, wxLEFT, 3);
  inner_sizer->Add(row, 0, wxEXPAND | wxALL, 8);
  inner->SetSizer(inner_sizer);
  sizer->Add(inner, 0, wxEXPAND, 0);
}

void UI_Options_Saturatiton::build_button_row(wxBoxSizer* sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  cancel_button = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
    row->Add(b, 1, wxEXPAND, 0);
  }
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

void UI_Options_Saturatiton::load_values(bool is_16bit) {
  activate_box->SetValue(markers_on(state->show_saturation.load()));
  slider->Enable(activate_box->GetValue());
  slider->SetRange(0, is_16bit ? 3000 : 255);
  slider->SetValue(state->saturation_sensitivity.load());
  value_field->ChangeValue(wxString::Format("%d", revert_offset));
}

void UI_Options_Saturatiton::on_activate(wxCommandEvent&) {
  slider->Enable(activate_box->GetValue());
  state->show_saturation.store(activate_box->GetValue() ? 1 : 0);
}

void UI_Options_Saturatiton::on_sensitivity_slider(wxCommandEvent&) {
  state->saturation_sensitivity.store(slider->GetValue());
  state->saturation_changed.store(true);
  value_field->ChangeValue(wxString::Format("%d", state->saturation_sensitivity.load()));
}

void UI_Options_Saturatiton::on_ok(wxCommandEvent&) {
  state->saturation_sensitivity.store(slider->GetValue());
  state->show_saturation.store(activate_box->GetValue() ? 1 : 0);
  end_and_destroy();
}

void UI_Options_Saturatiton::revert() {
  state->saturation_sensitivity.store(revert_offset);
  state->show_saturation.store(revert_mode);  // exactly as found, a pending switch-off included
}

void UI_Options_Saturatiton::on_cancel(wxCommandEvent&) {
  revert();
  end_and_destroy();
}

void UI_Options_Saturatiton::on_close(wxCloseEvent&) {
  revert();
  end_and_destroy();
}
