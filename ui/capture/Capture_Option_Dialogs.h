#pragma once
// The option dialogs the capture dialog opens (output naming, run duration, AVI, observer,
// FITS metadata, motion detection), by their class names. Each runs modally on the records
// it edits and returns its result code. Toolkit header: GUI code only.

#include <wx/string.h>

#include <functional>
#include <string>

class wxEvtHandler;
struct Capture_State;
struct User_Settings;

namespace Orvix {
class Cam_Processor;
}

struct Capture_Option_Request {
  std::string name;  // "UI__Options_1", "UI__Options_2", "UI__Options_AVI", "UI_Options_SER",
                     // "UI_Options_FITS" or "UI_Options_MotionDetect"
  wxString title;
  User_Settings* settings = nullptr;
  Capture_State* capture_state = nullptr;
  Orvix::Cam_Processor* processor = nullptr;
  bool capturing = false;
  // The motion dialog is handed to this while it is shown (then null again), so that the
  // capture thread can send it its readings.
  std::function<void(wxEvtHandler*)> motion_target;
};

// Runs the named dialog; 0 when the program has no such dialog.
int run_capture_option_dialog(const Capture_Option_Request& request);
