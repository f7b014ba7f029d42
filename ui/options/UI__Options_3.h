#pragma once
// The camera time-outs: whether the connection monitor is used and extends its time-outs by
// itself, the monitor's time-outs for short and long exposures, the camera time-out used
// without the monitor (or none), and the dropped frames tolerated in long exposures. OK checks
// and stores the values and ends with 1; Cancel and the close box store nothing and end with
// 0. GUI thread only.

#include <wx/string.h>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxCloseEvent;
class wxCommandEvent;
class wxTextCtrl;
struct Monitor_Settings;

class UI__Options_3 : public Option_Dialog {
 public:
  enum : int {
    id_ok = 10000,
    id_cancel = 10001,
    id_monitor = 10002,
    id_adaptive = 10003,
    id_no_timeout = 10004,
    id_camera_timeout = 10005,
  };

  // The record is the caller's and outlives the dialog.
  UI__Options_3(const wxString& title, Monitor_Settings* settings);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_monitor_checkbox(wxCommandEvent& event);
  void on_no_timeout_checkbox(wxCommandEvent& event);
  void on_camera_timeout_text(wxCommandEvent& event);

  void update_states();
  // The width at which the paragraphs wrap for a font-size setting of 0 to 3.
  static int wrap_width_for(int32_t font_size);

  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  wxCheckBox* monitor_box = nullptr;
  wxCheckBox* adaptive_box = nullptr;
  wxCheckBox* no_timeout_box = nullptr;
  wxTextCtrl* short_entry = nullptr;
  wxTextCtrl* long_entry = nullptr;
  wxTextCtrl* dropped_entry = nullptr;
  wxTextCtrl* camera_entry = nullptr;
  wxString remembered_camera_text = "30";
  int wrap_width = 350;

 private:
  void build_layout();
  void build_monitor_panel(wxBoxSizer* main_sizer);
  void build_camera_timeout_panel(wxBoxSizer* main_sizer);
  void build_dropped_frames_panel(wxBoxSizer* main_sizer);
  void build_buttons(wxBoxSizer* main_sizer);
  void build_tooltips();
  void load_values();
  bool monitor_in_use() const;

  wxFont text_font;
  wxString monitor_tip, camera_tip, dropped_tip, no_timeout_tip, adaptive_tip, monitor_only_tip,
      no_monitor_only_tip;
  Monitor_Settings* settings;

  wxDECLARE_EVENT_TABLE();
};
