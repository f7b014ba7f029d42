#pragma once
// The profiles dialog. Mode 1 asks for the name of a new profile, creates it and makes it the
// current one; mode 2 lists the stored profiles, shows one profile's stored values in a
// read-only grid and lets the user set the default, rename and delete profiles. The dialog
// works on a store connection of its own and destroys itself when it closes. Toolkit header:
// include it only where the dialog is made.

#include <wx/font.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/Closing_Dialog.h"
#include "ui/profiles/profiles_db.h"

class wxButton;
class wxChoice;
class wxGrid;
class wxSizer;
class wxTextCtrl;

class UI_Profiles : public Closing_Dialog {
 public:
  enum { id_dismiss = 100, id_add = 101, id_delete_selected = 102, id_rename = 103,
         id_delete_all = 104, id_grid = 105, id_set_default = 106, id_choice = 107 };

  // new_profile_name receives the added name (mode 1); cancelled is set when the dialog is
  // dismissed without adding. Throws when the store cannot be opened.
  UI_Profiles(const std::string& title, std::string* new_profile_name, int mode,
              int32_t exposure_units_per_ms, bool* cancelled, bool percent_display);
  // The same on the store at `store_path`.
  UI_Profiles(const std::string& title, std::string* new_profile_name, int mode,
              int32_t exposure_units_per_ms, bool* cancelled, bool percent_display,
              const std::string& store_path);
  ~UI_Profiles() override;

  // Stores a new profile's values (create mode). "Add" runs it on the dialog's store inside
  // the transaction that adds the name, so that a failure adds no profile at all.
  using New_Profile_Filler = std::function<void(profiles_db& store, const std::string& name)>;
  void set_new_profile_filler(New_Profile_Filler fill) { fill_new_profile_ = std::move(fill); }

  // Handlers (also reached from the buttons, the choice and the close box).
  void on_dismiss();
  void on_add();
  void on_delete_selected() { delete_profiles(false); }
  void on_delete_all() { delete_profiles(true); }
  void on_set_default();
  void on_rename();
  void on_profile_selected();

  // Values grid.
  void fill_values_grid(bool use_current);
  int fill_identity_rows(const std::string& name);
  int fill_camera_rows(const std::string& name, int first_row);
  int fill_function_rows(const std::string& name, int first_row);
  int fill_preview_rows(const std::string& name, int first_row);
  int fill_software_control_rows(const std::string& name, int first_row);
  std::string exposure_text(int64_t value) const;
  std::string control_value_text(int32_t value, int32_t minimum, int32_t maximum) const;

  bool close_allowed() const { return close_allowed_; }
  wxTextCtrl* name_box() const { return name_box_; }
  wxChoice* profile_choice() const { return choice_; }
  wxGrid* values_grid() const { return grid_; }
  wxButton* button(int id) const;

 private:
  void build(int mode);
  void build_name_entry(wxWindow* parent, wxSizer* sizer);
  void build_add_cancel_buttons(wxSizer* sizer);
  void build_profile_selector(wxSizer* sizer);
  void build_values_grid(wxSizer* sizer);
  void load_profile_list();
  void rename_selected(const std::string& old_name, const std::string& new_name);
  void delete_profiles(bool all);
  void close_dialog();
  void database_error(const std::exception& e);
  void load_error(const std::exception& e);
  void set_row(int row, const std::string& label, const std::string& value);
  std::string selected_text() const;

  wxFont font_;
  std::unique_ptr<profiles_db> store_;
  New_Profile_Filler fill_new_profile_;
  std::string* new_profile_name_;
  bool* cancelled_;
  bool close_allowed_ = true;
  int32_t units_per_ms_;
  bool percent_display_;

  wxTextCtrl* name_box_ = nullptr;
  wxChoice* choice_ = nullptr;
  wxGrid* grid_ = nullptr;
  wxButton* buttons_[8] = {};
};
