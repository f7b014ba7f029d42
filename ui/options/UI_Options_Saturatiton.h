#pragma once
// Calibrates the offset below full scale at which the preview marks saturated pixels, and
// switches the markers on or off. Slider and check box act on the shared state at once, so the
// preview follows; OK keeps the values, Cancel and the close box put back what the dialog found.
// GUI thread only; every write is one atomic store the preview thread picks up.

#include <wx/string.h>

#include <cstdint>

#include "ui/options/Option_Dialog.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxCloseEvent;
class wxCommandEvent;
class wxSlider;
class wxTextCtrl;
struct Capture_State;

class UI_Options_Saturatiton : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_cancel = 10001, id_slider = 10002, id_activate = 10003 };

  // The state is the caller's and outlives the dialog; `is_16bit` tells the connected
  // camera's sample depth.
  UI_Options_Saturatiton(const wxString& title, Capture_State* state, bool is_16bit);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_activate(wxCommandEvent& event);
  void on_sensitivity_slider(wxCommandEvent& event);

  // The width at which the help texts wrap for a font-size setting.
  static int wrap_width_for(int32_t font_size);

  wxSlider* slider = nullptr;
  wxCheckBox* activate_box = nullptr;
  wxTextCtrl* value_field = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;
  int wrap_width = 300;

 private:
  void build_layout();
  void build_controls(wxWindow* panel, wxBoxSizer* sizer);
  void build_button_row(wxBoxSizer* sizer);
  void load_values(bool is_16bit);
  void revert();

  wxFont text_font;
  Capture_State* state;
  int32_t revert_offset = 0;
  int32_t revert_mode = 0;

  wxDECLARE_EVENT_TABLE();
};
