#pragma once
// The playback frame rate written into AVI files. It only labels the file; the camera and the
// capture keep their own speed. OK stores the chosen rate; Cancel and the close box keep the
// stored one. GUI thread only.

#include <wx/string.h>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
struct User_Settings;

class UI__Options_AVI : public Option_Dialog {
 public:
  enum : int { id_rate = 10000, id_ok = 10001, id_cancel = 10002 };

  // The record is the caller's and outlives the dialog.
  UI__Options_AVI(const wxString& title, User_Settings* settings);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);

  // The rate of a choice position: 5, 10, 15, 20, 25, 30, and 60 for any other position.
  static int32_t rate_of_position(int position);

  wxChoice* rate_choice = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;

 private:
  void build_rate_panel(wxBoxSizer* sizer);
  void build_buttons(wxBoxSizer* sizer);
  void select_current_rate();

  User_Settings* settings;

  wxDECLARE_EVENT_TABLE();
};
