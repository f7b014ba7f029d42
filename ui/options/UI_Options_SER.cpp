#include "ui/options/UI_Options_SER.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/Text_Routines_wx.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "display/qvStaticText.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI_Options_SER, wxDialog)
  EVT_BUTTON(UI_Options_SER::id_ok, UI_Options_SER::on_ok)
  EVT_BUTTON(UI_Options_SER::id_cancel, UI_Options_SER::on_cancel)
  EVT_TEXT(UI_Options_SER::id_text, UI_Options_SER::on_text_changed)
  EVT_CLOSE(UI_Options_SER::on_close)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const char* const length_warning = "The SER file format only allows up to 40 characters.";

}  // namespace

UI_Options_SER::UI_Options_SER(const wxString& title, User_Settings* settings_in)
    : Option_Dialog(title, wxRESIZE_BORDER), settings(settings_in) {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_form(main_sizer);
  build_buttons(main_sizer);
  load_values();
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void UI_Options_SER::build_form(wxBoxSizer* main_sizer) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  const char* const captions[3] = {"Telescope:", "Camera:", "Observer:"};
  wxTextCtrl** fields[3] = {&telescope_field, &camera_field, &observer_field};
  wxStaticText* labels[3] = {};
  auto* group = new wxBoxSizer(wxVERTICAL);
  for (int i = 0; i < 3; ++i) {
    auto* l = new qvStaticText(panel, wxID_ANY, captions[i], true);
    l->set_font(font);
    labels[i] = l;
    auto* field = new wxTextCtrl(panel, id_text, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "text");
    field->SetMaxLength(ser_header_text_bytes);
    field->SetMinSize(wxSize(250, 28));
    field->SetMaxSize(wxSize(-1, 28));
    field->SetFont(font);
    *fields[i] = field;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(l, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(field, 1, wxEXPAND, 0);
    group->Add(row, 0, wxEXPAND | wxBOTTOM, 3);
  }
  equalize_label_sizes(labels, 3);
  time_stamp_box = new wxCheckBox(panel, id_time_stamps, "Use SER timestamps");
  time_stamp_box->SetValue(true);
  time_stamp_box->SetFont(font);
  time_stamp_box->SetMinSize(wxSize(-1, 28));
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(group, 0, wxEXPAND, 0);
  body->Add(time_stamp_box, 0, wxTOP, 5);
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel_sizer->Add(body, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(panel_sizer);
  main_sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
}

void UI_Options_SER::build_buttons(wxBoxSizer* main_sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_button = new wxButton(this, id_ok, "OK");
  cancel_button = new wxButton(this, id_cancel, "Cancel");
  for (wxButton* b : {ok_button, cancel_button}) {
    b->SetFont(font);
    fix_row_height(b);
  }
  row->Add(ok_button, 1, wxEXPAND | wxRIGHT, 3);
  row->Add(cancel_button, 1, wxEXPAND, 0);
  main_sizer->Add(row, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

void UI_Options_SER::load_values() {
  telescope_field->SetValue(from_record_text(settings->telescope_name));
  camera_field->SetValue(from_record_text(settings->camera_name));
  observer_field->SetValue(from_record_text(settings->observer_name));
  time_stamp_box->SetValue(settings->ser_time_stamps);
}

void UI_Options_SER::on_text_changed(wxCommandEvent& event) {
  // The field being edited, once it is full.
  auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
  if (field && field->GetValue().length() == ser_header_text_bytes) warn(length_warning);
}

void UI_Options_SER::on_ok(wxCommandEvent&) {
  if (camera_field->GetValue().empty() || observer_field->GetValue().empty() ||
      telescope_field->GetValue().empty()) {
    error("Please complete all fields on this form before continuing.", "Critical Error");
    return;
  }
  const std::string telescope = to_record_text(telescope_field->GetValue());
  const std::string observer = to_record_text(observer_field->GetValue());
  const std::string camera = to_record_text(camera_field->GetValue());
  // The header holds 40 bytes per text: a longer text would be cut, perhaps inside a character.
  for (const std::string* text : {&telescope, &observer, &camera}) {
    if (text->size() > ser_header_text_bytes) {
      warn(length_warning);
      return;
    }
  }
  settings->telescope_name = telescope;
  settings->observer_name = observer;
  settings->camera_name = camera;
  settings->ser_time_stamps = time_stamp_box->GetValue();
  end_and_destroy();
}

void UI_Options_SER::on_cancel(wxCommandEvent&) { end_and_destroy(); }
void UI_Options_SER::on_close(wxCloseEvent&) { end_and_destroy(); }
