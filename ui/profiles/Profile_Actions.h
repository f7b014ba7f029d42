#pragma once
// The main window's side of the capture profiles: its four profile buttons and its profile
// choice. The main window implements Profile_Host and routes the buttons' and the choice's
// events here; every action opens a controller (and so a store connection) of its own.
// GUI thread only.

#include <cstdint>
#include <span>
#include <string>

#include "ui/profiles/profile_ctrl.h"

class wxButton;

// What the profile actions read of the main window at the moment of the action.
struct Profile_Context {
  Capture_State* state = nullptr;
  Orvix::Cam_Processor* camera = nullptr;
  const uint8_t* supported = nullptr;              // profile_supported_count flags
  const Profile_Control_Range* ranges = nullptr;   // profile_range_count entries
  const int64_t* exposure_range = nullptr;         // minimum, maximum
  bool percent_display = true;
};

// The main window's profile widgets; the slider and value-box lists in the order
// profile_ctrl's appliers take them.
struct Profile_Widgets {
  wxChoice* choice = nullptr;
  wxButton* manage = nullptr;
  wxButton* save = nullptr;
  wxButton* load = nullptr;
  std::span<wxSlider* const> camera_sliders, function_sliders, software_sliders;
  std::span<wxTextCtrl* const> camera_boxes, function_boxes, software_boxes;
};

class Profile_Host : public Profile_Main_Window {
 public:
  virtual Profile_Context profile_context() = 0;
  virtual Profile_Widgets profile_widgets() = 0;
  // The store file; the settings folder's "ovx_profiles.db" unless a test says otherwise.
  virtual std::string profile_store_path() { return profiles_db::default_path(); }
};

enum Profile_Action_Id : int32_t {
  id_profile_new = 12039,
  id_profile_manage = 12040,
  id_profile_save = 12041,
  id_profile_load = 12042,
  id_profile_choice = 12076,
};

// One profile button (12039 to 12042) or a new selection in the choice (12076).
void on_profile_action(Profile_Host& host, int32_t id);
// Refills the choice after the profiles dialog; failures are reported as the actions' are.
void refresh_profile_choice(Profile_Host& host);
// Fills the choice while the main window sets up its controls; when the store cannot be read
// the choice shows "No Profiles Defined" and "Database Error" and is disabled.
void fill_profile_choice_at_setup(Profile_Host& host);
