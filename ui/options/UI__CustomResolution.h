#pragma once
// A frame size of the user's own for the connected camera. The dialog shows the camera's
// largest size, corrects an entered size to the camera's limits and alignment on Validate and
// hands the corrected size to the caller's targets on OK; Cancel and the close box only set
// the caller's cancelled flag. It never changes the camera. GUI thread only.

#include <wx/string.h>

#include <cstdint>
#include <string>

#include "ui/options/Option_Dialog.h"

class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxListBox;
class wxTextCtrl;

namespace Orvix {
class Cam_Processor;
}

// The size a camera takes for a requested one. Sides beyond the maximum are clamped to it.
// Kind 9 wants even sides: an odd side is rounded up, or down where up would pass the
// maximum, and `adjusted` keeps its earlier value. USB3 cameras want a width that is a
// multiple of 8 and an even height. Every other camera wants width x height to be a multiple
// of 1024: both sides shrink by the same step until it is.
struct Resolution_Fit {
  uint16_t width = 0;
  uint16_t height = 0;
  bool adjusted = false;
};
Resolution_Fit fit_custom_resolution(uint16_t max_width, uint16_t max_height, int64_t width,
                                     int64_t height, uint16_t camera_kind, bool usb3,
                                     bool adjusted_before);
// The list line of a fit: ">>> Resolution Invalid, Auto Corrected" or "Resolution is Valid".
std::string resolution_fit_line(bool adjusted);

class UI__CustomResolution : public Option_Dialog {
 public:
  enum : int { id_ok = 10000, id_cancel = 10001, id_validate = 10002, id_size = 10003 };

  // The processor and the targets are the caller's and outlive the dialog.
  UI__CustomResolution(const wxString& title, Orvix::Cam_Processor* processor, uint16_t* width,
                       uint16_t* height, bool* cancelled);

  void on_close(wxCloseEvent& event);
  void on_cancel(wxCommandEvent& event);
  void on_ok(wxCommandEvent& event);
  void on_validate(wxCommandEvent& event);
  void on_size_text(wxCommandEvent& event);

  wxTextCtrl* width_field = nullptr;
  wxTextCtrl* height_field = nullptr;
  wxButton* validate_button = nullptr;
  wxListBox* result_list = nullptr;
  wxButton* ok_button = nullptr;
  wxButton* cancel_button = nullptr;

 private:
  void build_layout();
  void load_initial_size();
  void fit_to_camera(int64_t width, int64_t height);
  void show_result();
  void cancel_and_close();

  Orvix::Cam_Processor* processor;
  uint16_t max_width = 0, max_height = 0;
  uint16_t fitted_width = 0, fitted_height = 0;
  uint16_t* width_target;
  uint16_t* height_target;
  uint16_t current_width = 0, current_height = 0;
  bool* cancelled_target;
  bool adjusted = false;
  bool validated = false;

  wxDECLARE_EVENT_TABLE();
};
