#pragma once
// How the main window opens the option dialogs: each through the dialog seam's show_modal
// under the dialog's class name, created inside the seam's call so that a seam that stands
// in for the dialog leaves nothing behind. The dialogs destroy themselves. GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

class wxEvtHandler;
class wxString;
struct Capture_State;
struct Monitor_Settings;
struct Window_Settings;
struct User_Settings;

namespace Orvix {
class Cam_Processor;
}

// "Output Options" (output naming).
void open_output_options(User_Settings& settings, const std::string& title = "Output Options");
// "Run Duration".
void open_run_duration_options(User_Settings& settings);
// "AVI Options".
void open_avi_options(User_Settings& settings);
// "FITS Metadata", then both keyword files are written from the record, whichever way the
// dialog was left; a failed write is shown as a warning.
void open_fits_options(User_Settings& settings);
// "Custom Resolution" on the connected camera: true with the chosen size in the targets, false
// when the user cancelled (the targets then keep their values).
bool open_custom_resolution(Orvix::Cam_Processor& processor, uint16_t& width, uint16_t& height);
// "Camera Timeout Options": 1 after OK stored the values, 0 otherwise.
int open_timeout_options(Monitor_Settings& settings);
// "Observer Information", then both keyword files are written as after the FITS dialog.
void open_ser_options(User_Settings& settings);
// "Saturation Sensitivity" over the shared marker values, for the connected camera's depth
// (8-bit without one).
void open_saturation_options(Capture_State& state, const Orvix::Cam_Processor* processor);
// "Frame Lag Control" for a camera of `camera_kind`; the restart request goes to `main_window`.
void open_frame_lag_options(uint16_t camera_kind, Capture_State& state, Window_Settings& window,
                            wxEvtHandler* main_window);
// "Donate".
void open_donation();
// "Motion Detection". `set_target` (may be empty) hands the capture engine the dialog's event
// handler before it is shown and null after it has closed, so that the engine's test reports
// reach it. Returns the settings' "Activate" flag afterwards.
bool open_motion_options(Capture_State& state, Orvix::Cam_Processor* processor, bool capturing,
                         const std::function<void(wxEvtHandler*)>& set_target = {});
// "Snapshot Configuration" on the record, the main window's snapshot object name and the
// record's snapshot index.
void open_snapshot_options(User_Settings& settings, wxString& object_name);
