#pragma once
// How many stream buffers a generic UVC or V4L2 camera asks its driver for: few give the least
// lag between the scene and the shown frame, many the highest frame rate. "Apply
// Configuration" stores the number for the capture engine and asks the main window to restart
// the camera loop, so the user sees the result; OK can also keep the number for later runs.
// Cameras of other kinds are left alone. GUI thread only.

#include <wx/string.h>

#include <cstdint>
#include <string>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxCloseEvent;
class wxCommandEvent;
class wxEvtHandler;
class wxScrollEvent;
class wxSlider;
class wxTextCtrl;
struct Capture_State;
struct Window_Settings;

class UI__V4L2Buffers_Options : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_apply = 10001, id_default = 10002, id_slider = 10003 };
  static constexpr int32_t default_count = 32;

  // Everything pointed to is the main window's and outlives the dialog; `main_window` receives
  // the restart request.
  UI__V4L2Buffers_Options(const wxString& title, uint16_t camera_kind, Capture_State* state,
                          Window_Settings* setting, wxEvtHandler* main_window);

  void on_close(wxCloseEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_apply(wxCommandEvent& event);
  void on_default(wxCommandEvent& event);
  void on_slider_scroll(wxScrollEvent& event);

  // The lag class of a buffer count of 1 to 42.
  static std::string lag_text(int count);
  // The width at which the notes wrap for a font-size setting.
  static int wrap_width_for(int32_t font_size);

  wxButton* ok_button = nullptr;
  wxButton* apply_button = nullptr;
  wxButton* default_button = nullptr;
  wxTextCtrl* count_box = nullptr;
  wxTextCtrl* lag_box = nullptr;
  wxSlider* slider = nullptr;
  wxCheckBox* save_box = nullptr;
  bool applied = false;
  int wrap_width = 350;

 private:
  void build_layout();
  void build_notes(wxBoxSizer* main_sizer);
  void build_controls(wxBoxSizer* main_sizer);
  void build_ok_row(wxBoxSizer* main_sizer);
  void load_values();
  void update_lag_text();

  int32_t camera_kind;
  Capture_State* state;
  Window_Settings* setting;
  wxEvtHandler* target;
  wxFont note_font;

  wxDECLARE_EVENT_TABLE();
};
