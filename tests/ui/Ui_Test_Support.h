#pragma once
// The main window's layout under a real X display: one frame built as the main window
// builds it, helpers that find its controls and read what a user would see, and PNG
// screenshots of a window.

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "support/Gui_Toolkit.h"
#include "ui/Orvix_Primary_UI.h"

class wxSizer;
class wxWindow;

// The screen the tests fix the layout to.
inline const wxSize test_screen(1920, 1080);

// A main-window layout, built in the constructor's order: frame, layout, tooltips. The frame
// is destroyed (and the toolkit given a moment) with the object.
struct Primary_Window {
  explicit Primary_Window(int32_t mode = 0, bool show = true, wxSize screen = test_screen);
  ~Primary_Window();
  Primary_Window(const Primary_Window&) = delete;
  Primary_Window& operator=(const Primary_Window&) = delete;

  // Builds the layout (and tooltips); the settings and the font addition must be set first.
  void build();
  // Shows the frame and lets the toolkit lay it out and draw it.
  void show();

  Capture_State state;
  User_Settings settings;
  std::atomic<int32_t> mode;
  Orvix_Primary_UI* frame = nullptr;
};

// The control with identifier `id` among the descendants of `root`; null when none.
wxWindow* find_control(wxWindow* root, int id);
// The text of a window's tooltip; empty when it has none.
std::string tooltip_of(wxWindow* window);
// The characters a text control's validator lets through; "(none)" without a validator.
std::string validator_chars(wxWindow* window);
// Every descendant of `root` (depth first), `root` excluded.
std::vector<wxWindow*> descendants(wxWindow* root);
// The group panel that holds a group's toggle button.
wxWindow* group_panel_of(wxWindow* toggle_button);
// Whether the first item of `sizer` is shown.
bool first_item_shown(wxSizer* sizer);

// The settings of a first start, saved into the test HOME (its ".Orvix" folder emptied first)
// with `data_folder` as the save folder: what a new main window reads.
void save_first_start_settings(const std::string& data_folder, bool version_check = true);
// Destroys the splash screens that a new main window opened.
void close_splash_screens();
// Destroys a main window unless it is on its way already.
void close_main_window(wxWindow* window);

// Writes what `window` shows on the screen as an RGB PNG; false when it cannot.
bool save_screenshot(wxWindow* window, const std::string& path);

inline std::string narrow(const wxString& text) { return std::string(text.utf8_str()); }
