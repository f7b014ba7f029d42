#include "ui/UI__FilterWheel_Connect.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <exception>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Text_Routines_wx.h"
#include "display/qvStaticText.h"
#include "engine/FilterWheel_Engine.h"
#include "engine/filterwheel/generic_FilterWheel.h"
#include "engine/filterwheel/ktr_FilterWheel.h"
#include "ui/qvPanel_Filter_Names.h"

namespace {

wxString locale_text(const std::string& narrow) {
  wxString text;
  append_narrow_text(text, narrow);
  if (text.empty() && !narrow.empty()) text = wxString::FromUTF8(narrow);
  return text;
}

constexpr int control_height = 28;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(UI__FilterWheel_Connect, wxDialog)
  EVT_CLOSE(UI__FilterWheel_Connect::on_close)
  EVT_BUTTON(UI__FilterWheel_Connect::id_ok, UI__FilterWheel_Connect::on_ok)
  EVT_BUTTON(UI__FilterWheel_Connect::id_cancel, UI__FilterWheel_Connect::on_cancel)
  EVT_BUTTON(UI__FilterWheel_Connect::id_move, UI__FilterWheel_Connect::on_move)
  EVT_COMBOBOX_DROPDOWN(UI__FilterWheel_Connect::id_wheel, UI__FilterWheel_Connect::on_wheel_dropdown)
  EVT_COMBOBOX(UI__FilterWheel_Connect::id_wheel, UI__FilterWheel_Connect::on_wheel_selected)
  EVT_COMBOBOX(UI__FilterWheel_Connect::id_driver, UI__FilterWheel_Connect::on_driver_selected)
wxEND_EVENT_TABLE()
// clang-format on

UI__FilterWheel_Connect::UI__FilterWheel_Connect(const wxString& title,
                                                 Orvix::FilterWheel_Engine** engine_location_in,
                                                 bool* connected_location_in)
    : Closing_Dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog"),
      engine_location(engine_location_in),
      connected_location(connected_location_in),
      font(load_app_font(8, wxFONTFAMILY_DEFAULT, false)) {
  build_layout();
  wheel_box->Append(wxEmptyString);
  driver_box->Append("ktr");
  driver_box->SetSelection(0);
  discover_wheels();
}

UI__FilterWheel_Connect::~UI__FilterWheel_Connect() {
  // Destroyed without OK or Cancel: as a cancel, nothing is written and nothing left behind.
  // The panel, destroyed after this body, must not write through the engine released here.
  if (owned_engine) {
    panel->set_closing(true);
    release_engine();
  }
}

void UI__FilterWheel_Connect::build_layout() {
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* body = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                           "panel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);

  auto* driver_label = new qvStaticText(body, wxID_ANY, "Driver:", true);
  auto* wheel_label = new qvStaticText(body, wxID_ANY, "Filter Wheel:", true);
  driver_label->set_font(font);
  wheel_label->set_font(font);
  driver_box = new wxComboBox(body, id_driver, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              0, nullptr, wxCB_READONLY, wxDefaultValidator, "comboBox");
  wheel_box = new wxComboBox(body, id_wheel, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             nullptr, wxCB_READONLY, wxDefaultValidator, "comboBox");
  auto* note = new wxStaticText(body, wxID_ANY,
                                "Use the following controls to test the filter wheel.",
                                wxDefaultPosition, wxDefaultSize, 0, "staticText");
  note->SetFont(font);
  position_choice = new wxChoice(body, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                 wxDefaultValidator, "choice");
  move_button = new wxButton(body, id_move, "Move", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
  panel = new qvPanel_Filter_Names(body);
  status_list = new wxListBox(body, wxID_ANY, wxDefaultPosition, wxSize(-1, 90), 0, nullptr, 0,
                              wxDefaultValidator, "listBox");
  status_list->SetFont(font);
  status_list->SetMinSize(wxSize(-1, 90));
  ok_button = new wxButton(body, id_ok, "OK", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button");
  cancel_button = new wxButton(body, id_cancel, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");
  for (wxWindow* control : std::initializer_list<wxWindow*>{
           driver_box, wheel_box, position_choice, move_button, ok_button, cancel_button}) {
    control->SetFont(font);
    control->SetMinSize(wxSize(-1, control_height));
    control->SetMaxSize(wxSize(-1, control_height));
  }
  wxStaticText* labels[] = {driver_label, wheel_label};
  equalize_label_sizes(labels, 2);

  auto* driver_row = new wxBoxSizer(wxHORIZONTAL);
  driver_row->Add(driver_label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  driver_row->Add(driver_box, 1, wxEXPAND, 0);
  auto* wheel_row = new wxBoxSizer(wxHORIZONTAL);
  wheel_row->Add(wheel_label, 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
  wheel_row->Add(wheel_box, 1, wxEXPAND, 0);
  auto* move_row = new wxBoxSizer(wxHORIZONTAL);
  move_row->Add(position_choice, 1, wxEXPAND, 0);
  move_row->Add(move_button, 1, wxEXPAND, 0);
  auto* button_row = new wxBoxSizer(wxHORIZONTAL);
  button_row->Add(ok_button, 1, wxEXPAND, 0);
  button_row->Add(cancel_button, 1, wxEXPAND, 0);
  panel_sizer = new wxBoxSizer(wxVERTICAL);
  panel_sizer->Add(panel, 1, wxEXPAND, 0);

  sizer->Add(driver_row, 0, wxALL | wxEXPAND, 3);
  sizer->Add(wheel_row, 0, wxALL | wxEXPAND, 3);
  sizer->Add(note, 0, wxALL, 3);
  sizer->Add(move_row, 0, wxALL | wxEXPAND, 3);
  sizer->Add(panel_sizer, 0, wxEXPAND, 0);
  sizer->Add(status_list, 0, wxALL | wxEXPAND, 3);
  sizer->Add(button_row, 0, wxALL | wxEXPAND, 3);
  body->SetSizer(sizer);
  outer->Add(body, 1, wxEXPAND, 0);
  SetSizerAndFit(outer);
  Centre(wxBOTH);
}

void UI__FilterWheel_Connect::add_status(const std::string& text) {
  status_list->Append(locale_text(text));
}

void UI__FilterWheel_Connect::error_box(const std::string& text, const std::string& caption) {
  dialogs().message_box({caption, text, Dialog_Icon::error, Dialog_Buttons::ok, this});
}

void UI__FilterWheel_Connect::release_engine() {
  owned_engine.reset();
  engine_made = false;
  if (engine_location) *engine_location = nullptr;
}

void UI__FilterWheel_Connect::replace_panel() {
  // The panel has no way back to "unpopulated", so a fresh one takes its place. The old one
  // is told it closes unsaved, so that it never writes through the engine it was given.
  qvPanel_Filter_Names* old = panel;
  old->set_closing(true);
  panel = new qvPanel_Filter_Names(old->GetParent());
  panel_sizer->Replace(old, panel);
  old->Destroy();
  Layout();
}

void UI__FilterWheel_Connect::reset_connection() {
  connected = false;
  position_choice->Clear();
  if (panel->is_populated()) replace_panel();
}

void UI__FilterWheel_Connect::discover_wheels() {
  // A search replaces the engine: nothing of the old connection may stay in use.
  reset_connection();
  if (engine_made) release_engine();
  status_list->Clear();
  if (driver_box->GetSelection() <= 0)
    owned_engine = std::make_unique<Orvix::ktr_FilterWheel>();
  else
    owned_engine = std::make_unique<Orvix::generic_FilterWheel>();
  if (engine_location) *engine_location = owned_engine.get();
  engine_made = true;
  try {
    owned_engine->discover();
    wheel_count = owned_engine->get_wheel_count();
    add_status("Filter Wheels Found: " + std::to_string(wheel_count));
    add_status("---> Click the drop-down box to select.");
  } catch (const std::exception& e) {
    add_status("Filter Wheels Found: 0");
    add_status(std::string("---> ") + e.what());
    add_status("---> Click the drop-down box to refresh.");
    wheel_box->Clear();
    wheel_box->Append(wxEmptyString);
    wheel_count = 0;
  }
}

void UI__FilterWheel_Connect::refresh_wheel_list() {
  wheel_box->Clear();
  discover_wheels();
  if (wheel_count == 0) return;
  for (uint16_t n = 1; n <= wheel_count; ++n) {
    try {
      wheel_box->Append(std::to_string(n) + " : " + locale_text(owned_engine->get_wheel_name(n - 1)));
    } catch (const std::exception& e) {
      error_box(std::string("Filter Wheel Error\n\n") + e.what(), "Error");
    }
  }
}

void UI__FilterWheel_Connect::connect_selected() {
  if (wheel_count == 0 || !owned_engine) return;
  reset_connection();
  const int chosen = wheel_box->GetSelection();
  try {
    owned_engine->connect(chosen);
    wheel_name = owned_engine->get_wheel_name(chosen);
  } catch (const std::exception& e) {
    status_list->Clear();
    add_status("Filter Wheel not Connected");
    add_status(std::string("---> ") + e.what());
    error_box(std::string("Critical Error\n\nThe system was unable to connect to your filter "
                          "wheel. The exact error is detailed below.\n\n") +
                  e.what(),
              "Error");
    connected = false;
    return;
  }
  slot_count = owned_engine->get_slot_count();
  try {
    position = static_cast<int16_t>(owned_engine->get_position());
  } catch (const std::exception& e) {
    error_box(std::string("Critical Error\n\nThe system was unable to detect the current "
                          "position of the filter wheel. The exact error is detailed below.\n\n") +
                  e.what(),
              "Error");
    position = -1;
    return;
  }
  for (uint16_t n = 1; n <= slot_count; ++n) position_choice->Append(std::to_string(n));
  show_status();
  connected = true;
  try {
    owned_engine->load_configuration();
  } catch (const std::exception& e) {
    dialogs().message_box(
        {"Warning",
         std::string("An error occurred while loading your filter names. Default filter names "
                     "have been used.\n\nThis is normal if it is the first time using a filer "
                     "wheel with the software or if the software has been reinstalled.\n\n"
                     "Error: ") +
             e.what(),
         Dialog_Icon::error, Dialog_Buttons::ok, this});
  }
  panel->populate(owned_engine.get());
  Layout();
}

void UI__FilterWheel_Connect::show_status() {
  status_list->Clear();
  add_status("Filter Wheel: " + wheel_name);
  add_status("---> Number of Slots: " + std::to_string(slot_count));
  const bool unknown = position < 1 || position > slot_count;
  add_status("---> Current Filter Position: " + (unknown ? std::string("ERR")
                                                          : std::to_string(position)));
  // An unknown position selects nothing, so that no entry claims to be the current one.
  position_choice->SetSelection(unknown ? wxNOT_FOUND : position - 1);
}

void UI__FilterWheel_Connect::move_test() {
  const int s = position_choice->GetSelection();
  if (position == s + 1) {
    error_box("Already at position " + std::to_string(position) +
                  ", please change the filter position and try again.",
              "Notice");
    return;
  }
  status_list->Clear();
  add_status("MOVING FILTER WHEEL TO POSITION: " + std::to_string(s + 1));
  // The move blocks until the wheel stands still: show the line first.
  Refresh();
  Update();
  try {
    position = static_cast<int16_t>(owned_engine->move_to_position(s));
  } catch (const std::exception& e) {
    error_box(std::string("Critical Error\n\nUnable to move the filter wheel. Please check your "
                          "connections or reboot your computer. If the problem continues then "
                          "please contact the software developer. The exact error is detailed "
                          "below:\n\n") +
                  e.what(),
              "Critical Error");
    status_list->Clear();
    add_status("---> Unable to move your filter wheel.");
    return;
  }
  show_status();
  add_status("---> Filter Wheel: READY");
}

void UI__FilterWheel_Connect::on_move(wxCommandEvent&) {
  if (connected && owned_engine) move_test();
}

void UI__FilterWheel_Connect::on_wheel_dropdown(wxCommandEvent&) { refresh_wheel_list(); }
void UI__FilterWheel_Connect::on_wheel_selected(wxCommandEvent&) { connect_selected(); }
void UI__FilterWheel_Connect::on_driver_selected(wxCommandEvent&) { refresh_wheel_list(); }

void UI__FilterWheel_Connect::on_ok(wxCommandEvent&) {
  if (connected && owned_engine) {
    if (connected_location) *connected_location = true;
    // The caller owns the engine from here.
    if (engine_location) *engine_location = owned_engine.release();
    engine_made = false;
  } else {
    if (connected_location) *connected_location = false;
    panel->set_closing(true);
    release_engine();
  }
  end_and_destroy();
}

void UI__FilterWheel_Connect::on_cancel(wxCommandEvent&) {
  if (connected_location) *connected_location = false;
  panel->set_closing(true);
  release_engine();
  end_and_destroy();
}

void UI__FilterWheel_Connect::on_close(wxCloseEvent&) {
  wxCommandEvent unused;
  on_cancel(unused);
}
