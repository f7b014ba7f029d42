#include "ui/QV_Instructions.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "app/App_Font.h"
#include "display/qvStaticText.h"

wxBEGIN_EVENT_TABLE(QV_Instructions, wxDialog)
  EVT_CLOSE(QV_Instructions::on_close)
  EVT_BUTTON(QV_Instructions::id_close, QV_Instructions::on_ok)
  EVT_BUTTON(QV_Instructions::id_cancel, QV_Instructions::on_cancel)
wxEND_EVENT_TABLE()

bool Instructions_Closer::close() {
  std::scoped_lock lock(mutex);
  if (!target || queued) return false;
  queued = true;
  target->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, QV_Instructions::id_close));
  return true;
}

void Instructions_Closer::detach() {
  std::scoped_lock lock(mutex);
  target = nullptr;
}

QV_Instructions::QV_Instructions(wxWindow* parent, const wxString& title,
                                 const wxString& explanation, const wxString& instructions,
                                 const wxString& command)
    : One_Shot_Dialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "dialog") {
  control_font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  build_layout(explanation, instructions, command);
  std::scoped_lock lock(closer_->mutex);
  closer_->target = GetEventHandler();
}

QV_Instructions::~QV_Instructions() { closer_->detach(); }

void QV_Instructions::build_layout(const wxString& explanation, const wxString& instructions,
                                   const wxString& command) {
  auto* main_sizer = new wxBoxSizer(wxVERTICAL);
  build_intro_panel(main_sizer, explanation);
  build_command_panel(main_sizer, instructions, command);
  build_buttons(main_sizer);
  SetSizerAndFit(main_sizer);
  Layout();
  Centre(wxBOTH);
}

void QV_Instructions::build_intro_panel(wxSizer* main_sizer, const wxString& explanation) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_THEME, "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(sizer);
  auto* text = new qvStaticText(panel, wxID_ANY, explanation, false);
  text->Wrap(550);
  text->set_font(control_font);
  sizer->Add(text, 0, wxALL, 8);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void QV_Instructions::build_command_panel(wxSizer* main_sizer, const wxString& instructions,
                                          const wxString& command) {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_RAISED, "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  panel->SetSizer(sizer);
  auto* text = new qvStaticText(panel, wxID_ANY, instructions, false);
  text->Wrap(550);
  text->set_font(control_font);
  sizer->Add(text, 0, wxALL, 8);
  text_entry = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxBORDER_THEME, wxDefaultValidator, "text");
  text_entry->SetFont(control_font);
  text_entry->SetMinSize(wxSize(300, 28));
  text_entry->SetMaxSize(wxSize(-1, 28));
  text_entry->SetValue(command);
  sizer->Add(text_entry, 0, wxEXPAND | wxALL, 8);
  main_sizer->Add(panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void QV_Instructions::build_buttons(wxSizer* main_sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  cancel_button = new wxButton(this, id_cancel, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
  cancel_button->SetFont(control_font);
  cancel_button->SetMinSize(wxSize(100, -1));
  cancel_button->SetMaxSize(wxSize(-1, 28));
  row->Add(cancel_button, 1, wxEXPAND, 0);
  main_sizer->Add(row, 0, wxEXPAND | wxALL, 5);
}

void QV_Instructions::finish(int code) {
  closer_->detach();  // nothing more may be queued to a dialog that has ended
  One_Shot_Dialog::finish(code);
}

void QV_Instructions::on_close(wxCloseEvent& /*event*/) {
  // Consumed: only Cancel or the worker end the dialog.
}

void QV_Instructions::on_ok(wxCommandEvent& /*event*/) { finish(0); }

void QV_Instructions::on_cancel(wxCommandEvent& /*event*/) { finish(1); }

