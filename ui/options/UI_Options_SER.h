#pragma once
// The texts every SER header carries (observer, camera, telescope) and whether SER files carry
// a time stamp for every frame. OK stores them when all three are filled and each fits the
// header's 40 bytes; Cancel and the close box store nothing. GUI thread only.

#include <wx/string.h>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxCloseEvent;
class wxCommandEvent;
class wxTextCtrl;
struct User_Settings;

class UI_Options_SER : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_cancel = 10001, id_time_stamps = 10002, id_text = 10003 };
  // The record is the caller's and outlives the dialog.
  UI_Options_SER(const wxString& title, User_Settings* settings);

  void on_ok(wxCommandEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_text_changed(wxCommandEvent& event);
  void on_close(wxCloseEvent& event);

  wxTextCtrl* observer_field = nullptr;
  wxTextCtrl* camera_field = nullptr;
  wxTextCtrl* telescope_field = nullptr;
  wxButton* cancel_button = nullptr;
  wxButton* ok_button = nullptr;
  wxCheckBox* time_stamp_box = nullptr;

 private:
  void build_form(wxBoxSizer* main_sizer);
  void build_buttons(wxBoxSizer* main_sizer);
  void load_values();

  User_Settings* settings;

  wxDECLARE_EVENT_TABLE();
};
