#include "ui/profiles/UI_Profiles.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <stdexcept>
#include <vector>

#include "app/App_Font.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"

UI_Profiles::UI_Profiles(const std::string& title, std::string* new_profile_name, int mode,
                         int32_t exposure_units_per_ms, bool* cancelled, bool percent_display)
    : UI_Profiles(title, new_profile_name, mode, exposure_units_per_ms, cancelled,
                  percent_display, profiles_db::default_path()) {}

UI_Profiles::UI_Profiles(const std::string& title, std::string* new_profile_name, int mode,
                         int32_t exposure_units_per_ms, bool* cancelled, bool percent_display,
                         const std::string& store_path)
    : Closing_Dialog(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP),
      font_(load_app_font(8, wxFONTFAMILY_DEFAULT, false)),
      new_profile_name_(new_profile_name),
      cancelled_(cancelled),
      units_per_ms_(exposure_units_per_ms),
      percent_display_(percent_display) {
  // A store that cannot be opened leaves the constructor, and no dialog is left behind.
  store_ = std::make_unique<profiles_db>(store_path);
  build(mode);

  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { on_dismiss(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_dismiss(); }, id_dismiss);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_add(); }, id_add);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete_selected(); }, id_delete_selected);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_delete_all(); }, id_delete_all);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_set_default(); }, id_set_default);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_rename(); }, id_rename);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { on_profile_selected(); }, id_choice);
}

UI_Profiles::~UI_Profiles() {
  if (store_) store_->close();
}

wxButton* UI_Profiles::button(int id) const {
  return id >= id_dismiss && id <= id_choice ? buttons_[id - id_dismiss] : nullptr;
}

// ---- Building ----

void UI_Profiles::build(int mode) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  if (mode == 1) {
    auto* panel = new wxPanel(this);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    build_name_entry(panel, panel_sizer);
    panel->SetSizer(panel_sizer);
    top->Add(panel, 0, wxEXPAND | wxALL, 5);
    build_add_cancel_buttons(top);
  } else if (mode == 2) {
    build_profile_selector(top);
    build_values_grid(top);
    load_profile_list();
  }
  SetSizerAndFit(top);
  Layout();
  Centre(wxBOTH);
}

void UI_Profiles::build_name_entry(wxWindow* parent, wxSizer* sizer) {
  auto* label = new wxStaticText(parent, wxID_ANY, "Enter Profile Name");
  label->SetFont(font_);
  sizer->Add(label, 0, wxBOTTOM, 2);
  name_box_ = new wxTextCtrl(parent, wxID_ANY, wxEmptyString);
  name_box_->SetFont(font_);
  name_box_->SetMinSize(wxSize(300, 28));
  name_box_->SetMaxSize(wxSize(-1, 28));
  sizer->Add(name_box_, 0, wxEXPAND);
}

void UI_Profiles::build_add_cancel_buttons(wxSizer* sizer) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  buttons_[id_add - id_dismiss] = new wxButton(this, id_add, "Add", wxDefaultPosition, wxSize(-1, 28));
  buttons_[id_dismiss - id_dismiss] = new wxButton(this, id_dismiss, "Cancel", wxDefaultPosition, wxSize(-1, 28));
  for (int id : {id_add, id_dismiss}) {
    button(id)->SetFont(font_);
    row->Add(button(id), 1, wxEXPAND);
  }
  button(id_add)->SetDefault();
  sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
}

void UI_Profiles::build_profile_selector(wxSizer* sizer) {
  auto* panel = new wxPanel(this);
  auto* inner = new wxBoxSizer(wxVERTICAL);
  auto* first = new wxBoxSizer(wxHORIZONTAL);
  auto* label = new wxStaticText(panel, wxID_ANY, "Current Profile:");
  label->SetFont(font_);
  first->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
  choice_ = new wxChoice(panel, id_choice, wxDefaultPosition, wxSize(-1, 28));
  choice_->SetFont(font_);
  first->Add(choice_, 1, wxEXPAND);
  inner->Add(first, 0, wxEXPAND);

  auto* second = new wxBoxSizer(wxHORIZONTAL);
  const std::pair<int, const char*> row[] = {{id_set_default, "Set Default"},
                                             {id_rename, "Rename"},
                                             {id_delete_selected, "Delete Selected Profile"},
                                             {id_delete_all, "Delete All Profiles"}};
  for (const auto& [id, text] : row) {
    auto* b = new wxButton(panel, id, text, wxDefaultPosition, wxSize(-1, 28));
    b->SetFont(font_);
    buttons_[id - id_dismiss] = b;
    second->Add(b, 1, wxEXPAND);
  }
  button(id_delete_selected)->SetDefault();
  inner->Add(second, 0, wxEXPAND | wxTOP, 3);

  auto* bordered = new wxBoxSizer(wxVERTICAL);
  bordered->Add(inner, 1, wxEXPAND | wxALL, 8);
  panel->SetSizer(bordered);
  sizer->Add(panel, 0, wxEXPAND | wxALL, 5);
}

void UI_Profiles::load_profile_list() {
  try {
    std::vector<std::string> names;
    store_->list_profile_names(names);
    for (const auto& n : names) choice_->Append(wxString::FromUTF8(n));
    const std::string current = store_->read_current_profile();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == current) {
        choice_->SetSelection(static_cast<int>(i));
        break;
      }
  } catch (const std::exception& e) {
    load_error(e);
  }
  fill_values_grid(true);
  grid_->SetDefaultColSize(300, true);
}

// ---- Closing ----

void UI_Profiles::close_dialog() { end_and_destroy(); }

void UI_Profiles::on_dismiss() {
  if (!close_allowed_) {
    show_message("You have deleted a profile, please select a new default", "Information",
                 Dialog_Icon::information, this);
    return;
  }
  if (cancelled_) *cancelled_ = true;
  close_dialog();
}

void UI_Profiles::database_error(const std::exception& e) {
  show_message(std::string("The requested operation has failed.\n\n") + e.what(), "Database Error",
               Dialog_Icon::error, this);
}

void UI_Profiles::load_error(const std::exception& e) {
  show_message(std::string("Unable to load values.\n\n") + e.what(), "Critical Error",
               Dialog_Icon::error, this);
}

std::string UI_Profiles::selected_text() const {
  if (!choice_ || choice_->GetSelection() == wxNOT_FOUND) return {};
  return choice_->GetString(choice_->GetSelection()).utf8_string();
}

// ---- Create mode ----

void UI_Profiles::on_add() {
  if (name_box_->GetValue().empty()) {
    show_message("You must enter a name", "Data Error", Dialog_Icon::information, this);
    return;
  }
  const std::string name = name_box_->GetValue().utf8_string();
  try {
    // Added, current and filled together, so that a failure leaves no half-made profile
    // behind, one that a second "Add" would refuse as taken or a later start would list.
    store_->run_in_transaction([&] {
      store_->insert_profile(name);
      store_->write_current_profile(name);
      if (fill_new_profile_) fill_new_profile_(*store_, name);
    });
  } catch (const std::exception& e) {
    database_error(e);
    return;
  }
  if (new_profile_name_) *new_profile_name_ = name;
  close_dialog();
}

// ---- Manage mode ----

void UI_Profiles::on_set_default() {
  // Only a listed profile can become the default.
  const std::string name = selected_text();
  if (name.empty()) return;
  try {
    store_->write_current_profile(name);
    close_allowed_ = true;
  } catch (const std::exception& e) {
    database_error(e);
  }
}

void UI_Profiles::on_rename() {
  const std::string old_name = selected_text();
  if (old_name.empty()) return;
  const std::string new_name = ask_text("Enter new name for: " + old_name, "Rename Profile", this);
  if (new_name.empty()) return;
  rename_selected(old_name, new_name);
}

void UI_Profiles::rename_selected(const std::string& old_name, const std::string& new_name) {
  try {
    // The new name is the current profile at once, or not at all.
    store_->run_in_transaction([&] {
      store_->rename_profile(old_name, new_name);
      store_->write_current_profile(new_name);
    });
  } catch (const std::exception& e) {
    database_error(e);
    return;
  }
  choice_->Clear();
  load_profile_list();
}

void UI_Profiles::delete_profiles(bool all) {
  const std::string name = selected_text();
  if (!all && name.empty()) return;  // nothing selected: nothing to delete
  const bool yes =
      all ? ask_yes_no("This option will delete all profiles.\n\nDo you want to continue?",
                       "Delete All Profiles", Dialog_Icon::question, this)
          : ask_yes_no("Delete:" + name + "\n\nDo you want to delete this profile and its associated data?",
                       "Delete Profile", Dialog_Icon::question, this);
  if (!yes) return;
  for (int id : {id_delete_selected, id_set_default, id_rename}) button(id)->Enable(false);
  std::vector<std::string> remaining;
  try {
    if (all) {
      std::vector<std::string> entries;
      for (unsigned i = 0; i < choice_->GetCount(); ++i) entries.push_back(choice_->GetString(i).utf8_string());
      store_->run_in_transaction([&] {
        for (const auto& entry : entries) store_->delete_profile(entry);
      });
      button(id_delete_all)->Enable(false);
      close_allowed_ = true;
    } else {
      store_->delete_profile(name);
      store_->list_profile_names(remaining);
      if (choice_->GetCount() <= 1) {
        button(id_delete_all)->Enable(false);
        close_allowed_ = true;
      } else {
        close_allowed_ = false;
      }
    }
  } catch (const std::exception& e) {
    database_error(e);
    return;
  }
  choice_->Clear();
  for (const auto& n : remaining) choice_->Append(wxString::FromUTF8(n));
  grid_->ClearGrid();
}

void UI_Profiles::on_profile_selected() {
  fill_values_grid(false);
  for (int id : {id_delete_selected, id_rename, id_set_default}) button(id)->Enable(true);
}
