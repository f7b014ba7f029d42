#pragma once
// The program's main window. For now it is an empty frame that loads the user's settings,
// opens the debug log when file logging is on, and nudges the region of interest from the
// keyboard.

#include <wx/frame.h>

#include <memory>
#include <string>

#include "app/Capture_State.h"

class wxKeyEvent;
struct User_Settings;
struct Monitor_Settings;
struct Window_Settings;

class UI__Orvix_Capture : public wxFrame {
 public:
  explicit UI__Orvix_Capture(const std::string& title);
  ~UI__Orvix_Capture() override;

  // Called for every key-down and key-up event of the application: while Shift is held the
  // arrow keys move the region-of-interest start by 2 pixels.
  void on_key(wxKeyEvent& event);

  Capture_State capture_state;
  const User_Settings& user_settings() const { return *user_settings_; }

 private:
  void load_user_settings();

  std::unique_ptr<User_Settings> user_settings_;
  std::unique_ptr<Monitor_Settings> monitor_settings_;
  std::unique_ptr<Window_Settings> window_settings_;
  bool shift_held_ = false;
  bool first_run_ = false;
};
