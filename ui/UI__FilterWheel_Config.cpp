#include "ui/UI__FilterWheel_Config.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/App_Font.h"
#include "ui/qvPanel_Filter_Names.h"

// clang-format off
wxBEGIN_EVENT_TABLE(UI__FilterWheel_Config, wxDialog)
  EVT_CLOSE(UI__FilterWheel_Config::on_close)
  EVT_BUTTON(UI__FilterWheel_Config::id_ok, UI__FilterWheel_Config::on_ok)
  EVT_BUTTON(UI__FilterWheel_Config::id_cancel, UI__FilterWheel_Config::on_cancel)
wxEND_EVENT_TABLE()
// clang-format on

UI__FilterWheel_Config::UI__FilterWheel_Config(const wxString& title,
                                               Orvix::FilterWheel_Engine* engine_in)
    : Closing_Dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog"),
      engine(engine_in),
      font(load_app_font(8, wxFONTFAMILY_DEFAULT, false)) {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* body = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                           "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  panel = new qvPanel_Filter_Names(body);
  ok_button = new wxButton(body, id_ok, "OK", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
  cancel_button = new wxButton(body, id_cancel, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
  for (wxButton* button : {ok_button, cancel_button}) {
    button->SetFont(font);
    button->SetMinSize(wxSize(-1, 28));
    button->SetMaxSize(wxSize(-1, 28));
  }
  auto* button_row = new wxBoxSizer(wxHORIZONTAL);
  button_row->Add(ok_button, 1, wxEXPAND, 0);
  button_row->Add(cancel_button, 1, wxEXPAND, 0);
  sizer->Add(panel, 1, wxEXPAND, 0);
  sizer->Add(button_row, 0, wxALL | wxEXPAND, 3);
  body->SetSizer(sizer);
  outer->Add(body, 1, wxEXPAND, 0);
  panel->populate(engine);
  SetSizerAndFit(outer);
  Centre(wxBOTH);
}

void UI__FilterWheel_Config::select_slot(int32_t slot) { panel->on_slot_selected(slot); }

void UI__FilterWheel_Config::on_close(wxCloseEvent&) {
  panel->set_closing(true);
  end_and_destroy();
}

void UI__FilterWheel_Config::on_ok(wxCommandEvent&) { end_and_destroy(); }

void UI__FilterWheel_Config::on_cancel(wxCommandEvent&) {
  panel->set_closing(true);
  end_and_destroy();
}
