#include "ui/QV_MessageBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/App_Font.h"
#include "display/qvStaticText.h"

wxBEGIN_EVENT_TABLE(QV_MessageBox, wxDialog)
  EVT_CLOSE(QV_MessageBox::on_close)
  EVT_BUTTON(QV_MessageBox::id_ok, QV_MessageBox::on_ok)
  EVT_BUTTON(QV_MessageBox::id_cancel, QV_MessageBox::on_cancel)
  EVT_BUTTON(QV_MessageBox::id_yes, QV_MessageBox::on_yes)
  EVT_BUTTON(QV_MessageBox::id_no, QV_MessageBox::on_no)
  EVT_BUTTON(QV_MessageBox::id_colour, QV_MessageBox::on_colour)
  EVT_BUTTON(QV_MessageBox::id_mono, QV_MessageBox::on_mono)
  EVT_BUTTON(QV_MessageBox::id_auto, QV_MessageBox::on_auto)
wxEND_EVENT_TABLE()

namespace {

const char* check_box_label(int type) {
  if (type == 1 || type == 4) return "Don't show again (reset in the options menu)";
  if (type == 2) return "Don't show again (until restart)";
  return "Don't show again";
}

}  // namespace

QV_MessageBox::QV_MessageBox(wxWindow* parent)
    : One_Shot_Dialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "dialog") {
  control_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  message_font = load_app_font(8, wxFONTFAMILY_DEFAULT, true);
}

QV_MessageBox::~QV_MessageBox() = default;

bool QV_MessageBox::show_message(const wxString& title, const wxString& message, int type,
                                 bool* cancel) {
  cancel_flag = cancel;
  SetTitle(title);
  build_layout(message, type);
  return type != 0 && ticked();
}

bool QV_MessageBox::show_question(const wxString& title, const wxString& message, int type,
                                  bool* answer_out) {
  SetTitle(title);
  build_layout(message, type);
  if (type != 0 && answer_out) *answer_out = answer;
  return type == 4 && ticked();
}

int QV_MessageBox::ask_sensor_type(const wxString& title, const wxString& message,
                                   int32_t* choice_out) {
  SetTitle(title);
  build_layout(message, 7);
  if (choice_out) *choice_out = sensor_type;
  return 0;
}

void QV_MessageBox::ask_text(const wxString& title, const wxString& prompt, wxString& text_out) {
  SetTitle(title);
  build_layout(prompt, 6);
  text_out = text_entry ? text_entry->GetValue() : wxString();
}

bool QV_MessageBox::ticked() const { return check_box && check_box->GetValue(); }

void QV_MessageBox::build_layout(const wxString& message, int type) {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  if (type == 6) {
    build_text_entry_panel(main_sizer, message);
  } else {
    build_message_panel(main_sizer, message);
    build_check_box(main_sizer, type);
  }
  build_buttons(main_sizer, type);
  SetSizerAndFit(main_sizer, true);
  Layout();
  Centre(wxBOTH);
  ShowModal();  // the results travel through the members, not the modal code
}

void QV_MessageBox::build_message_panel(wxSizer* main_sizer, const wxString& message) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(panel_sizer);
  auto* text = new qvStaticText(panel, wxID_ANY, message, false);
  text->Wrap(350);
  text->set_font(message_font);
  panel_sizer->Add(text, 0, wxALL, 8);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void QV_MessageBox::build_text_entry_panel(wxSizer* main_sizer, const wxString& prompt) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(panel_sizer);
  auto* text = new qvStaticText(panel, wxID_ANY, prompt, false);
  text->set_font(message_font);
  panel_sizer->Add(text, 0, wxALL, 5);
  text_entry = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxBORDER_THEME, wxDefaultValidator, "text");
  text_entry->SetFont(control_font);
  text_entry->SetMinSize(wxSize(300, 28));
  text_entry->SetMaxSize(wxSize(-1, 28));
  panel_sizer->Add(text_entry, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void QV_MessageBox::build_check_box(wxSizer* main_sizer, int type) {
  if (type == 0 || type == 5 || type == 7) return;
  check_box = new wxCheckBox(this, wxID_ANY, check_box_label(type), wxDefaultPosition,
                             wxDefaultSize, 0, wxDefaultValidator, "check");
  check_box->SetValue(false);
  check_box->SetFont(control_font);
  main_sizer->Add(check_box, 0, wxEXPAND | wxLEFT | wxTOP, 10);
  main_sizer->Add(0, 5);
}

void QV_MessageBox::build_buttons(wxSizer* main_sizer, int type) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto make = [this](int id, const char* label) {
    auto* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    button->SetFont(control_font);
    button->SetMinSize(wxSize(100, -1));
    return button;
  };
  cancel_button = make(id_cancel, "Cancel");
  cancel_button->SetDefault();
  ok_button = make(id_ok, "OK");
  yes_button = make(id_yes, "Yes");
  no_button = make(id_no, "No");
  colour_button = make(id_colour, "COLOUR");
  mono_button = make(id_mono, "MONO");
  auto_button = make(id_auto, "AUTO");

  const bool ok_cancel = type == 3;
  const bool yes_no = type == 4 || type == 5;
  const bool sensor = type == 7;
  const bool ok_only = !ok_cancel && !yes_no && !sensor;
  ok_button->Show(ok_cancel || ok_only);
  cancel_button->Show(ok_cancel);
  yes_button->Show(yes_no);
  no_button->Show(yes_no);
  auto_button->Show(sensor);
  colour_button->Show(sensor);
  mono_button->Show(sensor);
  if (sensor) auto_button->SetDefault();

  ok_button->SetMaxSize(wxSize(-1, 28));
  cancel_button->SetMaxSize(wxSize(-1, 28));
  for (wxButton* button : {ok_button, cancel_button, yes_button, no_button, auto_button,
                           colour_button, mono_button})
    row->Add(button, 1, wxEXPAND, 0);
  main_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void QV_MessageBox::on_close(wxCloseEvent& /*event*/) {
  // Consumed: only a button ends the box.
}

void QV_MessageBox::on_ok(wxCommandEvent& /*event*/) { finish(0); }

void QV_MessageBox::on_cancel(wxCommandEvent& /*event*/) {
  if (cancel_flag) *cancel_flag = true;
  finish(-1);
}

void QV_MessageBox::on_yes(wxCommandEvent& /*event*/) {
  answer = true;
  finish(0);
}

void QV_MessageBox::on_no(wxCommandEvent& /*event*/) {
  answer = false;
  finish(0);
}

void QV_MessageBox::on_colour(wxCommandEvent& /*event*/) {
  sensor_type = 2;
  finish(0);
}

void QV_MessageBox::on_mono(wxCommandEvent& /*event*/) {
  sensor_type = 1;
  finish(0);
}

void QV_MessageBox::on_auto(wxCommandEvent& /*event*/) {
  sensor_type = 0;
  finish(0);
}

