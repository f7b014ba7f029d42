#pragma once
// The output naming options: the save folder, the object name that starts every file name,
// the index of the next file, the time stamp in file names and the folder of each image set.
// An example file name follows every edit. OK checks the entries and stores them into the
// caller's record; a refused OK keeps the dialog open with the user's edits. GUI thread only.

#include <wx/string.h>

#include "ui/options/Option_Dialog.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxRadioButton;
class wxTextCtrl;
struct User_Settings;

namespace Orvix {
class Output_Clock;
}

class UI__Options_1 : public Option_Dialog {
 public:
  enum : int {
    id_ok = 10000,
    id_cancel = 10001,
    id_change_folder = 10002,
    id_path = 10003,
    id_object_name = 10004,
    id_index = 10005,
    id_use_timestamp = 10006,
    id_separate_folders = 10007,
    id_timestamp_format = 10008,
  };
  // The record is the caller's and outlives the dialog. The example's time stamp reads
  // `clock` (the system's clock when null).
  UI__Options_1(const wxString& title, User_Settings* settings,
                Orvix::Output_Clock* clock = nullptr);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_change_folder(wxCommandEvent& event);
  void on_timestamp_format(wxCommandEvent& event);
  void on_timestamp_toggle(wxCommandEvent& event);
  void on_separate_folders_toggle(wxCommandEvent& event);
  void on_name_or_index_text(wxCommandEvent& event);
  void on_path_text(wxCommandEvent& event);

  // Checks the entries and stores them; false (with a message shown) when refused.
  bool store_settings();
  void update_example();

  wxTextCtrl* path_field = nullptr;
  wxTextCtrl* name_field = nullptr;
  wxTextCtrl* index_field = nullptr;
  wxTextCtrl* example_field = nullptr;
  wxCheckBox* timestamp_box = nullptr;
  wxRadioButton* short_form = nullptr;
  wxRadioButton* long_form = nullptr;
  wxCheckBox* separate_box = nullptr;
  wxChoice* folder_choice = nullptr;
  wxButton* change_button = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;

 private:
  void build_layout();
  void load_settings();

  User_Settings* settings;
  Orvix::Output_Clock* clock;

  wxDECLARE_EVENT_TABLE();
};
