#pragma once
// The controller of every profile action of the main window: checks a profile against the
// connected camera and puts its values back, stores the camera's values into a profile,
// fills the main window's profile choice and records the current profile. One controller
// serves one action on a store it opens itself; GUI thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/profiles/profiles_db.h"

class wxChoice;
class wxSlider;
class wxTextCtrl;
struct Capture_State;
namespace Orvix {
class Cam_Processor;
}

// Why an action that reads the camera was refused or failed: no camera is connected.
inline constexpr const char* profile_no_camera_text =
    "No camera is connected.\n\nProfiles are kept per camera: connect a camera before using this function.";

// What the controller needs of the main window.
class Profile_Main_Window {
 public:
  virtual ~Profile_Main_Window() = default;
  // Sets the main window's control for a profile identifier and runs that control's usual
  // change handling (3 exposure in camera units, 37, 40, 45 to 47, 999000, 999001, 999006,
  // 999007, 999009 to 999012).
  virtual void apply_profile_control(int32_t identifier, int64_t value) = 0;
  // The window message boxes are centred on (a wxWindow*), or null.
  virtual void* profile_dialog_parent() { return nullptr; }
};

class profile_ctrl {
 public:
  // Opens a store on the default file; a failure to open leaves the constructor.
  explicit profile_ctrl(Profile_Main_Window* window);
  // The same on the store at `path`.
  profile_ctrl(Profile_Main_Window* window, const std::string& path);
  virtual ~profile_ctrl();
  profile_ctrl(const profile_ctrl&) = delete;
  profile_ctrl& operator=(const profile_ctrl&) = delete;

  // supported: the main window's flags by generic control number (profile_supported_count);
  // ranges: profile_range_count entries, copied; exposure_range: minimum and maximum.
  void set_camera_context(Capture_State* state, Orvix::Cam_Processor* camera,
                          const uint8_t* supported, const Profile_Control_Range* ranges,
                          const int64_t* exposure_range, bool percent_display);

  // True when the profile was stored from this camera with this pixel format and size;
  // otherwise tells the user why and returns false.
  bool validate_profile(const std::string& name);

  // Sliders and value boxes in the order the main window hands them over: camera controls
  // gain, gamma, brightness, sharpness, contrast, hue, saturation, white balance red, green,
  // blue, general, black level; functions USB speed, USB bandwidth, 16-bit coefficient;
  // software gain, gamma, brightness, contrast.
  void apply_auto_values(Profile_Main_Window* window, const std::string& name);
  void apply_camera_values(std::span<wxSlider* const> sliders,
                           std::span<wxTextCtrl* const> boxes, const std::string& name);
  void apply_function_values(Profile_Main_Window* window, std::span<wxSlider* const> sliders,
                             std::span<wxTextCtrl* const> boxes, const std::string& name);
  void apply_software_control_values(Profile_Main_Window* window,
                                     std::span<wxSlider* const> sliders,
                                     std::span<wxTextCtrl* const> boxes, const std::string& name);
  void apply_preview_values(Profile_Main_Window* window, const std::string& name);
  void apply_exposure_values(Profile_Main_Window* window, const std::string& name);

  // The appliers of one control. A failure inside is logged and not passed on.
  void apply_control_value(int32_t identifier, int32_t value, const std::string& label,
                           std::atomic<int32_t>* int_target, std::atomic<bool>* flag_target,
                           bool forced, Profile_Main_Window* window);
  void apply_slider_control(int32_t identifier, int32_t value, wxSlider* slider,
                            wxTextCtrl* box, const std::string& label, bool forced,
                            std::atomic<int32_t>* int_target);

  // The position in the 16-bit brightness choice for a stored multiplier; other
  // identifiers pass the value on.
  static int32_t value_to_choice_index(int32_t identifier, int32_t value);
  // Exposure, gain and the white-balance controls while their automatic mode is on.
  bool is_auto_locked(int32_t identifier) const;

  // Without a camera nothing is asked or written and the no-camera text is thrown.
  void update_profile_from_camera(const std::string& name, bool do_not_ask);
  // The same on another connection to the store, inside its open transaction when it has one:
  // the profiles dialog stores a new profile's values in the transaction that adds it.
  void update_profile_from_camera(profiles_db& store, const std::string& name, bool do_not_ask);
  // Returns the number of names listed.
  int32_t populate_profile_choice(wxChoice* choice);
  void set_current_profile(const std::string& name);

 private:
  bool supported(int32_t identifier) const;
  // The context's camera and state; each throws (the no-camera text for the camera) when the
  // context has none, so that no action reads through a null pointer.
  Orvix::Cam_Processor& camera() const;
  Capture_State& state() const;
  // Whether a stored value of `identifier` may be applied now: not while its automatic mode
  // is on, and only where the camera supports it unless `forced`. A refusal is logged.
  bool may_apply(int32_t identifier, const std::string& label, bool forced) const;
  std::string value_text(int32_t identifier, int32_t value) const;

  Profile_Main_Window* window_;
  std::unique_ptr<profiles_db> store_;
  Capture_State* state_ = nullptr;
  Orvix::Cam_Processor* camera_ = nullptr;
  const uint8_t* supported_ = nullptr;
  bool percent_display_ = true;
  Profile_Control_Range ranges_[profile_range_count];
  const int64_t* exposure_range_ = nullptr;
};
