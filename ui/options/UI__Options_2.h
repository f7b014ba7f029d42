#pragma once
// The run duration options: how a capture run ends (a number of frames, a time, a number of
// frames at a fixed interval, or the user's stop) and the numbers of each way. OK checks the
// numbers of the chosen way and stores all seven fields; Cancel and the close box store
// nothing. GUI thread only.

#include <wx/string.h>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxSpinCtrl;
class wxTextCtrl;
class wxWindow;
struct User_Settings;

class UI__Options_2 : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_cancel = 10001, id_mode = 10002 };

  // The record is the caller's and outlives the dialog.
  UI__Options_2(const wxString& title, User_Settings* settings);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_mode_choice(wxCommandEvent& event);

  void show_mode_panel();

  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxTextCtrl* frames_field = nullptr;
  wxTextCtrl* timelapse_frames_field = nullptr;
  wxSpinCtrl* minutes_spin = nullptr;
  wxSpinCtrl* seconds_spin = nullptr;
  wxSpinCtrl* timelapse_minutes_spin = nullptr;
  wxSpinCtrl* timelapse_seconds_spin = nullptr;
  wxChoice* mode_choice = nullptr;
  wxBoxSizer* mode_sizers[4] = {};

 private:
  void build_mode_choice();
  void build_mode_panels();
  void build_frame_limit_panel(wxWindow* panel, wxBoxSizer* area);
  void build_time_limit_panel(wxWindow* panel, wxBoxSizer* area);
  void build_timelapse_panel(wxWindow* panel, wxBoxSizer* area);
  void build_manual_panel(wxWindow* panel, wxBoxSizer* area);
  void build_buttons();
  void load_values();
  wxBoxSizer* minutes_seconds(wxWindow* panel, wxSpinCtrl*& minutes, wxSpinCtrl*& seconds);
  // A frame count of the field, or false after the warning that refuses it.
  bool frame_count(wxTextCtrl* field, int32_t& count);

  wxBoxSizer* main_sizer = nullptr;
  wxBoxSizer* mode_area = nullptr;
  wxWindow* mode_panel = nullptr;
  User_Settings* settings;

  wxDECLARE_EVENT_TABLE();
};
