#include "ui/UI__Orvix_Capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <wx/event.h>

#include "app/Debug_Log.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Settings_File.h"
#include "app/User_Settings.h"

namespace {

// Creates the data folder (mode 0700 on what is created) so that the debug log can be opened
// in it on a first run.
void ensure_data_folder(const std::string& path) {
  std::error_code ec;
  if (path.empty() || std::filesystem::exists(path, ec)) return;
  if (std::filesystem::create_directories(path, ec)) {
    ::chmod(path.c_str(), 0700);
    log_line("[MAIN]: Created the top level directory: " + path, 37);
  } else {
    log_line("[MAIN] Unable to create the top level directory: " + ec.message(), 31);
  }
}

}  // namespace

UI__Orvix_Capture::UI__Orvix_Capture(const std::string& title)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(1120, 690)),
      user_settings_(std::make_unique<User_Settings>()),
      monitor_settings_(std::make_unique<Monitor_Settings>()),
      window_settings_(std::make_unique<Window_Settings>()) {
  capture_state.reset();
  user_settings_->fits_metadata.reset_keywords();
  user_settings_->reset_defaults();
  load_user_settings();
  if (file_log) {
    ensure_data_folder(user_settings_->path);
    open_debug_log(user_settings_->path, static_cast<wxWindow*>(this));
  }
  log_line("[MAIN] Constructed Main Application", 33);
}

UI__Orvix_Capture::~UI__Orvix_Capture() { log_line("[MAIN] Destroyed Main Application", 34); }

void UI__Orvix_Capture::load_user_settings() {
  log_line("[MAIN] Attempting to load user supplied defaults", 37);
  bool loaded = false;
  try {
    load_main_settings(*user_settings_, *monitor_settings_, *window_settings_);
    loaded = true;
  } catch (const std::exception& e) {
    const std::string path = user_settings_->path;  // the reader chose the default folder
    user_settings_->reset_defaults();
    user_settings_->path = path;
    monitor_settings_->reset_defaults();
    window_settings_->reset_defaults();
    const std::string error = errno ? std::string(" (") + std::strerror(errno) + ")" : "";
    show_message(
        "Main configuration has not been loaded.\n\nThis is normal for the first run of the "
        "software. A reasonable set of defaults have been applied, please check the main "
        "options to make sure that they are appropriate.\n\nIf you continue to receive this "
        "message then run the software in debugging mode for diagnostic information.",
        "Information", Dialog_Icon::information, static_cast<wxWindow*>(this));
    log_line(std::string("[UI] Unable to load user config, the exact error is: ") + e.what() + error, 31);
    first_run_ = true;
  }
  if (loaded) {
    // The values read (with defaults only for keys the file lacked) are written back once
    // the first-run fix has run. When that cannot be written, they stay in force all the
    // same: a failed write is no reason to drop what was read.
    if (user_settings_->fix_timeouts) {
      try {
        save_main_settings(*user_settings_, *monitor_settings_, *window_settings_);
      } catch (const std::exception&) {
        log_line("[MAIN] Unable to save configuration", 31);
      }
    }
    log_line("[MAIN] Successfully loaded main config", 37);
  }
  try {
    user_settings_->fits_metadata.load_fits_metadata();
  } catch (const std::exception& e) {
    show_message(std::string("Error reading fits metadata information.\n\n") + e.what(), "Error",
                 Dialog_Icon::error, static_cast<wxWindow*>(this));
    log_line(std::string("[UI] Unable to load FITS metadata, the exact error is: ") + e.what(), 31);
  }
}

void UI__Orvix_Capture::on_key(wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (code == WXK_SHIFT) {
    shift_held_ = event.GetEventType() == wxEVT_KEY_DOWN;
    return;
  }
  if (!shift_held_ || event.GetEventType() != wxEVT_KEY_DOWN) return;
  switch (code) {
    case WXK_LEFT: capture_state.roi_x.fetch_sub(2); break;
    case WXK_RIGHT: capture_state.roi_x.fetch_add(2); break;
    case WXK_UP: capture_state.roi_y.fetch_sub(2); break;
    case WXK_DOWN: capture_state.roi_y.fetch_add(2); break;
    default: return;
  }
  capture_state.pending_control = 44;
}
