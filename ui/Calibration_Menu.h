#pragma once
// What the main window's calibration menu does before and after the calibration frames
// dialog: the checks that may refuse it or limit it to capturing, the dialog itself, shown
// modally, and the realtime menu items set from the calibration record afterwards. GUI thread.

#include <cstdint>
#include <functional>
#include <string>

class wxMenuBar;
class wxWindow;
struct Calibration_Flags;
struct Capture_State;
struct User_Settings;

namespace Orvix {
class Cam_Processor;
class Video_Engine;
}  // namespace Orvix

struct Calibration_Menu_Request {
  wxWindow* window = nullptr;  // the main window, target of the dialog's DSLR notices
  wxMenuBar* menu_bar = nullptr;
  Capture_State* state = nullptr;
  User_Settings* settings = nullptr;
  Calibration_Flags* flags = nullptr;
  Orvix::Cam_Processor* processor = nullptr;  // null: no camera, nothing opens
  Orvix::Video_Engine* engine = nullptr;      // null: no running engine, nothing opens
  bool capture_dialog_open = false;
  bool dslr_exposure_in_progress = false;
  // The exposure slider as the dialog gets it, in whole milliseconds (64-bit, never cut).
  int64_t exposure_min_ms = 1, exposure_max_ms = 1000, exposure_ms = 1;
  // Returns the stream to the camera's own orientation (the main window's flip reset).
  std::function<void()> clear_flip;
};

// Before realtime calibration: a flipped stream asks whether to return to the camera's own
// orientation. Yes clears the flip (through `clear_flip`, else directly); No removes the ticks
// of the two realtime items and returns false.
bool check_flip_for_calibration(Capture_State& state, wxMenuBar* menu_bar, wxWindow* window,
                                const std::function<void()>& clear_flip);

// What the calibration frames dialog is opened with, in the dialog's own argument order. It
// goes through the dialog seam as "UI__Calibration_Frames"; a seam that stands in for the
// dialog writes its results into `flags` and `state`, one that wants the real window calls
// `show`.
struct Calibration_Dialog_Request {
  wxWindow* parent = nullptr;
  std::string title;
  std::string settings_folder;  // the save folder of the main window's settings
  Calibration_Flags* flags = nullptr;
  Orvix::Cam_Processor* processor = nullptr;
  Orvix::Video_Engine* engine = nullptr;
  Capture_State* state = nullptr;
  int64_t exposure_min_ms = 0, exposure_max_ms = 0, exposure_ms = 0;
  int kind = 0;
  int load = 0;
  uint16_t camera_kind = 0;
  bool realtime_refused = false;
  // Builds the real dialog from this record and shows it modally.
  std::function<int()> show;
};

// Opens the dialog for `kind` (0 flat, 1 dark, 2 bias) on the load or capture face after the
// menu's checks; false when it was refused or there is nothing to open it on.
bool open_calibration_frames(const Calibration_Menu_Request& request, int kind, bool load_face);

// Enables "Apply Flatfield in Realtime" and "Apply Dark Frame in Realtime" where a master is
// loaded and ticks them where it is applied.
void refresh_realtime_menu(wxMenuBar* menu_bar, const Calibration_Flags& flags);

class UI__Orvix_Capture;
// The request as the main window's records stand: without a running engine nothing opens.
Calibration_Menu_Request calibration_menu_request(UI__Orvix_Capture& window);
