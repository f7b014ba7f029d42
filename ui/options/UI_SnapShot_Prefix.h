#pragma once
// How the main window's snapshot saves one frame: the object name that starts the file name,
// the index of the next snapshot file and the format (TIFF, FITS or PNG). It leads to the
// output naming dialog (the save folder) and, for FITS, to the FITS metadata dialog. OK checks
// and stores the three values; Cancel and the close box keep them. GUI thread only.

#include <wx/string.h>

#include <cstdint>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxTextCtrl;
struct User_Settings;

class UI_SnapShot_Prefix : public Option_Dialog {
 public:
  enum : int {
    id_ok = 1000,
    id_cancel = 1001,
    id_change_default_path = 1002,
    id_metadata = 1003,
    id_format = 1004,
    id_object_name = 1005,
  };

  // Everything pointed to is the main window's and outlives the dialog: the settings record,
  // the snapshot object name and the record's snapshot index.
  UI_SnapShot_Prefix(User_Settings* settings, wxString* object_name, int32_t* snapshot_index);

  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_close(wxCloseEvent& event);
  void on_change_default_path(wxCommandEvent& event);
  void on_metadata(wxCommandEvent& event);
  void on_object_name_changed(wxCommandEvent& event);
  void on_format_selected(wxCommandEvent& event);

  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxButton* metadata_button = nullptr;
  wxButton* change_path_button = nullptr;
  wxTextCtrl* object_name_field = nullptr;
  wxTextCtrl* index_field = nullptr;
  wxChoice* format_choice = nullptr;

 private:
  void build_layout();
  void build_form(wxBoxSizer* main_sizer);
  void build_buttons(wxBoxSizer* main_sizer);
  void load_values();

  wxString* object_name;
  User_Settings* settings;
  int32_t* snapshot_index;

  wxDECLARE_EVENT_TABLE();
};
