/*
 * Applies the values of a stored profile to the camera, the shared capture state and the window's
 * controls, and writes the current values back into a profile. Apart from the exposure, a group
 * applier reads a flat list from the store, cuts it into groups of fixed width and hands each
 * known identifier to one of two single-control appliers. Those check auto locks and support, and
 * log their own failures so that the rest of the group goes on; a failed read or a broken list is
 * logged and thrown on. set_camera_context has to supply the state and camera first. Auto values
 * belong before camera and exposure values, because the auto flags in the state decide which of
 * those are locked.
 */
#include "ui/profiles/profile_ctrl.h"

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"

namespace {

// Six significant digits without trailing zeros: 2.50 becomes "2.5". The buffer is far longer than
// any %g result.
std::string g_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Walks a list group by group; a list that ends inside a group is a fault of the caller.
template <typename T, typename F>
void walk_groups(const std::vector<T>& list, size_t width, F&& apply) {
  // Checked before the first group is applied, so a broken list changes nothing. Seven values in
  // groups of three leave a remainder of 1 and throw; an empty list passes and applies nothing.
  if (list.size() % width != 0) throw std::out_of_range("Profile values are incomplete");
  for (size_t at = 0; at + width <= list.size(); at += width) apply(&list[at]);
}

// Runs a group applier: the opening and closing lines, and the error line before a failure
// passes on.
template <typename F>
void run_group(const std::string& opening, const std::string& closing, const std::string& error,
               const std::string& name, F&& work) {
  // The single-control appliers catch standard exceptions themselves, so what arrives here comes
  // from the store read, the group check or a missing capture state. It is thrown on so that the
  // caller knows the group was not completed, and the closing line is then not logged.
  try {
    log_line(opening + name, 37);
    work();
    log_line(closing + name, 37);
  } catch (const std::exception& e) {
    log_line(error + e.what(), 31);
    throw;
  }
}

}  // namespace

// The store belongs to this object. The window does not, and it may be null: the code here tests
// it before use.
profile_ctrl::profile_ctrl(Profile_Main_Window* window)
    : window_(window), store_(std::make_unique<profiles_db>()) {}

profile_ctrl::profile_ctrl(Profile_Main_Window* window, const std::string& path)
    : window_(window), store_(std::make_unique<profiles_db>(path)) {}

profile_ctrl::~profile_ctrl() { store_->close(); }

// Keeps plain pointers to the state, the camera, the supported flags and the exposure range, so
// these must outlive their use here. The ranges are copied, and a non-null `ranges` must hold
// profile_range_count entries; null resets them to default ones. Calling it again replaces the
// whole context, including with nulls.
void profile_ctrl::set_camera_context(Capture_State* state, Orvix::Cam_Processor* camera,
                                      const uint8_t* supported, const Profile_Control_Range* ranges,
                                      const int64_t* exposure_range, bool percent_display) {
  state_ = state;
  camera_ = camera;
  supported_ = supported;
  exposure_range_ = exposure_range;
  percent_display_ = percent_display;
  for (int i = 0; i < profile_range_count; ++i) ranges_[i] = ranges ? ranges[i] : Profile_Control_Range{};
}

// Without a flag table nothing counts as supported. The bounds are tested before the lookup
// because identifiers such as 999006 come through here too when they are not forced.
bool profile_ctrl::supported(int32_t identifier) const {
  return supported_ && identifier >= 0 && identifier < profile_supported_count &&
         supported_[identifier] != 0;
}

// Throws instead of returning null, so callers can use the result directly. Inside a
// single-control applier the exception ends only that control; elsewhere it reaches the caller.
Orvix::Cam_Processor& profile_ctrl::camera() const {
  if (!camera_) throw std::runtime_error(profile_no_camera_text);
  return *camera_;
}

Capture_State& profile_ctrl::state() const {
  if (!state_) throw std::runtime_error("The capture state is not available");
  return *state_;
}

// Exposure (3), gain (4) and the white balance controls (11 to 14) are locked while their auto
// flag is set, since a stored manual value would compete with the automatic one. Without a capture
// state nothing is locked.
bool profile_ctrl::is_auto_locked(int32_t identifier) const {
  if (!state_) return false;
  if (identifier == 3) return state_->auto_exposure.load();
  if (identifier == 4) return state_->auto_gain.load();
  if (identifier >= 11 && identifier <= 14) return state_->auto_white_balance.load();
  return false;
}

// For 999007 the profile stores the value itself, while the window is given a position in a list:
// 12 becomes 5 and 64 becomes 9. A value outside the list gives position 0. Other identifiers pass
// through unchanged.
int32_t profile_ctrl::value_to_choice_index(int32_t identifier, int32_t value) {
  if (identifier != 999007) return value;
  switch (value) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    case 8: return 4;
    case 12: return 5;
    case 16: return 6;
    case 24: return 7;
    case 32: return 8;
    case 64: return 9;
    default: return 0;
  }
}

// ---- Validation ----

bool profile_ctrl::validate_profile(const std::string& name) {
  try {
    log_line("[PROFILES] Validating profile: " + name, 37);
    // Fetched first, so that without a camera the check ends before the store is read.
    Orvix::Cam_Processor& connected = camera();
    uint16_t width = 0, height = 0;
    connected.get_frame_size(width, height);
    const std::string camera = connected.get_camera_name();
    const std::string format = connected.get_pixel_format_name();
    std::string stored_camera, stored_format;
    uint16_t stored_width = 0, stored_height = 0;
    store_->read_primary_values(stored_camera, stored_format, stored_width, stored_height, name);
    void* parent = window_ ? window_->profile_dialog_parent() : nullptr;

    if (stored_camera != camera) {
      show_message("This profile is invalid and has NOT been applied. \n\nThis profile has been created for the " +
                       stored_camera + " and you are connected to " + camera +
                       ".\n\nThis configuration is invalid. Please select a valid profile or create a new one for the currently connected camera.",
                   "Invalid Configuration", Dialog_Icon::none, parent);
      log_line("[PROFILES] Invalid Profile: Profile is configured for " + stored_camera +
                   " camera but " + camera + " is connected",
               35);
      return false;
    }
    if (stored_format != format) {
      show_message("This profile is valid for the connected camera but uses a different Pixel Format.\n\nThe Pixel Format supported by this profile is " +
                       stored_format + " but Orvix is configured for the " + format +
                       " Pixel Format.\n\nChange the Pixel Format to " + stored_format +
                       " to use this profile.",
                   "Invalid Configuration", Dialog_Icon::none, parent);
      log_line("[PROFILES] Invalid Profile: Profile is configured for " + stored_format +
                   " pixel format but " + format + " is in use",
               35);
      return false;
    }
    if (stored_width != width || stored_height != height) {
      const std::string stored = std::to_string(stored_width) + "x" + std::to_string(stored_height);
      const std::string current = std::to_string(width) + "x" + std::to_string(height);
      show_message("This profile is valid for the connected camera but uses a different resolution.\n\nThe resolution supported by this profile is " +
                       stored + " but Orvix is configured for " + current +
                       "\n\nChange the Resolution to " + stored + " to use this profile.",
                   "Invalid Configuration", Dialog_Icon::none, parent);
      log_line("[PROFILES] Invalid Profile: Profile is configured for " + stored + "  but " +
                   current + " is in use",
               35);
      return false;
    }
    log_line("[PROFILES] Successfully validated profile: " + name, 37);
    return true;
  } catch (const std::exception& e) {
    log_line(std::string("[PROFILES] Error validating profile: ") + e.what(), 31);
    throw;
  }
}

// ---- Single-control appliers ----

namespace {

std::string unsupported_text(const std::string& label) {
  return "[PROFILES] Not applying profile control: " + label + " (not supported in configuration)";
}

}  // namespace

// Decides whether a control may be touched, and logs the reason when it may not. `forced` skips
// the supported flag but not the auto lock, which is tested first. Forced callers pass controls
// whose conditions are checked elsewhere, such as the 16-bit format or raw Bayer output.
bool profile_ctrl::may_apply(int32_t identifier, const std::string& label, bool forced) const {
  if (is_auto_locked(identifier)) {
    log_line("[PROFILES] Not applying " + label + " auto is enabled", 37);
    return false;
  }
  if (!forced && !supported(identifier)) {
    log_line(unsupported_text(label), 37);
    return false;
  }
  return true;
}

// Sets a control that has no slider: it moves the window's control first, then records the value
// in the capture state. Pass one target, either int_target or flag_target; if both are given,
// int_target wins, and with neither nothing is recorded or logged as applied. Failures are logged
// and not thrown, so the next control in the group still gets its turn. A null window skips only
// the window step.
void profile_ctrl::apply_control_value(int32_t identifier, int32_t value, const std::string& label,
                                       std::atomic<int32_t>* int_target,
                                       std::atomic<bool>* flag_target, bool forced,
                                       Profile_Main_Window* window) {
  try {
    if (!may_apply(identifier, label, forced)) return;
    switch (identifier) {
      case 37: case 40: case 41: case 45: case 46: case 47: case 999000: case 999012:
        if (window) window->apply_profile_control(identifier, value);
        break;
      case 999001:
        // Saving with software controls makes sense only while they are active, so 999000 has to
        // be applied before this one.
        if (!state().software_controls.load()) {
          log_line("[PROFILES] Not applying profile control: " + label + " (software controls inactive)", 37);
          return;
        }
        if (window) window->apply_profile_control(identifier, value);
        break;
      case 999006: case 999007: case 999008:
        if (!camera().is_16bit_format()) {
          log_line(unsupported_text(label), 37);
          return;
        }
        // The window gets the list position, while the state below gets the stored value: for
        // 999007 and value 8 that is position 4 and value 8.
        if (window) window->apply_profile_control(identifier, value_to_choice_index(identifier, value));
        break;
      case 999009: case 999010: case 999011: {
        // The debayer settings apply to raw Bayer data only; for other formats both the window and
        // the state stay as they are.
        if (!state().raw_bayer.load()) {
          log_line(unsupported_text(label), 37);
          return;
        }
        // Position of the entry in the window's list, which differs from the stored number.
        // Algorithm 1025 becomes 1 and unknown algorithms 3; mode 0 becomes 1, mode 2 becomes 0
        // and other modes 2; a pattern outside 0 to 3 becomes 3.
        int32_t position = value;
        if (identifier == 999009)
          position = value == 1024 ? 0 : value == 1025 ? 1 : value == 1026 ? 2 : 3;
        else if (identifier == 999010)
          position = value == 0 ? 1 : value == 2 ? 0 : 2;
        else if (value < 0 || value > 3)
          position = 3;
        if (window) window->apply_profile_control(identifier, position);
        break;
      }
      default: break;
    }
    // Reached only when no check above has returned and the window call has not thrown, so a
    // refused control keeps its old recorded value. The flag form turns any non-zero value into
    // true.
    if (int_target) {
      int_target->exchange(value);
    } else if (flag_target) {
      flag_target->exchange(value != 0);
    } else {
      return;
    }
    log_line_value("[PROFILES] Applied profile value " + label + " = ", value, 37);
  } catch (const std::exception& e) {
    log_line("[PROFILES] Error setting control " + label + "\n\n" + e.what(), 31);
  }
}

// Text for the box beside a slider, which undoes the scaling of the stored number. For example
// 999002 with 150 gives "1.5", 999003 with 15 gives "1.5", 999004 with 300 gives "45", and 999008
// with 250 gives "2.5". USB and white balance values stay plain numbers even when percentages are
// on.
std::string profile_ctrl::value_text(int32_t identifier, int32_t value) const {
  switch (identifier) {
    case 999002: return g_text(static_cast<double>(static_cast<float>(value) / 100.0f));
    case 999003: return g_text(value / 10.0);
    // Widened to 64 bits before the subtraction, so that even the smallest 32-bit value cannot
    // overflow.
    case 999004: case 999005: return std::to_string(int64_t{value} - 255);
    case 999008: return g_text(value / 100.0);
    case 1: case 2: case 11: case 12: case 13: case 14: return std::to_string(value);
    default: break;
  }
  // The identifier is checked against the table size before it is used as an index into ranges_.
  if (!percent_display_ || identifier < 0 || identifier >= profile_range_count)
    return std::to_string(value);
  const Profile_Control_Range& r = ranges_[identifier];
  // A range that was never set, or holds one value, has no meaningful percentage.
  if (r.minimum == r.maximum || r.minimum == -9999 || r.maximum == -9999)
    return std::to_string(value);
  return std::to_string(nearly_equal_f(static_cast<float>(r.minimum), static_cast<float>(r.maximum),
                                       static_cast<float>(value))) +
         " %";
}

// Sets a control that has a slider and a text box. The value goes to the capture state or the
// camera first and to the widgets afterwards, so a refused value leaves the widgets showing the
// old one. int_target is null for 999002 and 999008, whose state fields hold fractions and are
// written here. Failures are logged and not thrown.
void profile_ctrl::apply_slider_control(int32_t identifier, int32_t value, wxSlider* slider,
                                        wxTextCtrl* box, const std::string& label, bool forced,
                                        std::atomic<int32_t>* int_target) {
  try {
    // The group appliers pass null when a caller's list of widgets is too short, so that control
    // is logged and skipped before the camera is touched.
    if (!slider || !box) {
      log_line("[PROFILES] Internal error setting control " + label, 31);
      return;
    }
    if (!may_apply(identifier, label, forced)) return;
    const std::string text = value_text(identifier, value);
    if (identifier >= 999002 && identifier <= 999005) {
      if (!state().software_controls.load()) {
        log_line("[PROFILES] Not applying profile control: " + label + " (software controls inactive)", 37);
        return;
      }
      // Logged here because the common line at the end needs an int_target. The other three
      // software controls are recorded and logged there.
      if (identifier == 999002) {
        state().sw_gain.exchange(static_cast<float>(value) / 100.0f);
        log_line("[PROFILES] Applied profile value " + label + " = " + text, 37);
      }
    } else if (identifier == 999008) {
      if (!camera().is_16bit_format()) {
        log_line(unsupported_text(label), 37);
        return;
      }
      state().brightness_16bit.exchange(value / 100.0);
      log_line("[PROFILES] Applied profile value " + label + " = " + text, 37);
    } else {
      Orvix::Cam_Processor& connected = camera();
      // If the camera call throws, the box, the slider and the recorded value all keep their old
      // contents.
      connected.set_control(connected.map_control_id(identifier), value);
    }
    // ChangeValue sends no text event, unlike SetValue on a text control, so filling the box does
    // not set off its handler as if the user had typed.
    box->ChangeValue(wxString::FromUTF8(text));
    slider->SetValue(value);
    if (int_target) {
      int_target->exchange(value);
      log_line_value("[PROFILES] Applied profile value " + label + " = ", value, 37);
    }
  } catch (const std::exception& e) {
    log_line("[PROFILES] Error setting control " + label + "\n\n" + e.what(), 31);
  }
}

// ---- Group appliers ----

void profile_ctrl::apply_auto_values(Profile_Main_Window* window, const std::string& name) {
  run_group("[PROFILES] Applying auto values from profile: ",
            "[PROFILES] Finished applying auto values from profile: ",
            "[PROFILES] Error applying automatic controls: ", name, [&] {
              std::vector<int32_t> list;
              store_->read_auto_values(list, name);
              walk_groups(list, 3, [&](const int32_t* g) {
                switch (g[1]) {
                  case 46: apply_control_value(46, g[0], "Auto Control (Exposure)", nullptr, &state().auto_exposure, false, window); break;
                  case 47: apply_control_value(47, g[0], "Auto Control (White Balance)", nullptr, &state().auto_white_balance, false, window); break;
                  case 45: apply_control_value(45, g[0], "Auto Control (Gain)", nullptr, &state().auto_gain, false, window); break;
                  default: break;
                }
              });
            });
}

// Groups are value, identifier, supported flag, minimum, maximum, of which only the first two are
// used. The limits shown as percentages come from the current ranges, not from the profile.
// Identifiers missing from the table, such as 3 for the exposure, are passed over without a log
// line.
void profile_ctrl::apply_camera_values(std::span<wxSlider* const> sliders,
                                       std::span<wxTextCtrl* const> boxes, const std::string& name) {
  // `pair` counts from 1 and is the control's place in both widget lists, which does not follow
  // the identifiers: Sharpness (8) is fourth and Contrast (7) fifth. `field` is a pointer to
  // member, so the table can be static and still work with whichever capture state is set.
  struct Entry {
    int32_t id;
    const char* label;
    size_t pair;
    std::atomic<int32_t> Capture_State::*field;
  };
  static const Entry entries[] = {
      {4, "Gain", 1, &Capture_State::gain},           {5, "Gamma", 2, &Capture_State::gamma},
      {6, "Brightness", 3, &Capture_State::brightness}, {8, "Sharpness", 4, &Capture_State::sharpness},
      {7, "Contrast", 5, &Capture_State::contrast},   {9, "Hue", 6, &Capture_State::hue},
      {10, "Saturation", 7, &Capture_State::saturation}, {11, "WB: Red", 8, &Capture_State::wb_red},
      {12, "WB: Green", 9, &Capture_State::wb_green}, {13, "WB: Blue", 10, &Capture_State::wb_blue},
      {14, "WB: General", 11, &Capture_State::white_balance},
      {15, "Black Level", 12, &Capture_State::black_level}};
  run_group("[PROFILES] Applying camera values from profile: ",
            "[PROFILES] Finished applying camera values from profile: ",
            "[PROFILES] Error applying camera controls: ", name, [&] {
              std::vector<int32_t> list;
              store_->read_camera_values(list, name);
              walk_groups(list, 5, [&](const int32_t* g) {
                for (const Entry& e : entries) {
                  if (e.id != g[1]) continue;
                  // Pair 12 in a list of 11 gives null, which apply_slider_control logs and skips,
                  // instead of reading past the end.
                  wxSlider* slider = e.pair <= sliders.size() ? sliders[e.pair - 1] : nullptr;
                  wxTextCtrl* box = e.pair <= boxes.size() ? boxes[e.pair - 1] : nullptr;
                  apply_slider_control(e.id, g[0], slider, box, e.label, false, &(state().*e.field));
                }
              });
            });
}

// Groups are value, identifier, supported flag. Here the slider list holds USB speed first, USB
// bandwidth second and the 16-bit coefficient third, so the caller must keep that order in both
// lists.
void profile_ctrl::apply_function_values(Profile_Main_Window* window,
                                         std::span<wxSlider* const> sliders,
                                         std::span<wxTextCtrl* const> boxes, const std::string& name) {
  auto pair = [&](size_t n) {
    return std::pair<wxSlider*, wxTextCtrl*>(n <= sliders.size() ? sliders[n - 1] : nullptr,
                                             n <= boxes.size() ? boxes[n - 1] : nullptr);
  };
  run_group("[PROFILES] Applying function values from profile: ",
            "[PROFILES] Finished applying function values from profile: ",
            "[PROFILES] Error applying function controls: ", name, [&] {
              std::vector<int32_t> list;
              store_->read_function_values(list, name);
              // Fetched before any group is applied, so a missing capture state ends the whole
              // group and not just one control.
              Capture_State& s = state();
              walk_groups(list, 3, [&](const int32_t* g) {
                const int32_t v = g[0];
                switch (g[1]) {
                  case 1: apply_slider_control(1, v, pair(2).first, pair(2).second, "USB Bandwidth", false, &s.usb_bandwidth); break;
                  case 2: apply_slider_control(2, v, pair(1).first, pair(1).second, "USB Speed", false, &s.usb_speed); break;
                  case 37: apply_control_value(37, v, "Greyscale Transform", nullptr, &s.greyscale_transform, false, window); break;
                  case 40: apply_control_value(40, v, "16-bit mapping", &s.mapping_16bit, nullptr, false, window); break;
                  // Forced from here on: these do not depend on the supported flags, and the
                  // 16-bit and debayer entries have their own format checks in the appliers.
                  case 41: apply_control_value(41, v, "Flip Position", &s.flip_mode, nullptr, true, window); break;
                  case 999006: apply_control_value(999006, v, "16-bit Transform", &s.transform_16bit, nullptr, true, window); break;
                  case 999007: apply_control_value(999007, v, "16-bit Brightness", &s.transform_coefficient, nullptr, true, window); break;
                  case 999008: apply_slider_control(999008, v, pair(3).first, pair(3).second, "16-bit Coefficient", true, nullptr); break;
                  case 999009: apply_control_value(999009, v, "Debayer Algorithm", &s.debayer_algorithm, nullptr, true, window); break;
                  case 999010: apply_control_value(999010, v, "Debayer Mode", &s.output_mode, nullptr, true, window); break;
                  case 999011: apply_control_value(999011, v, "Debayer Pattern", &s.bayer_pattern, nullptr, true, window); break;
                  default: break;
                }
              });
            });
}

// Groups are a value and its identifier. The order of the stored list matters: 999000 sets
// software_controls, and the entries for 999001 to 999005 are refused while that flag is false.
// With a 0 stored for 999000 ahead of them, they are each logged as inactive and the old values
// stay. The lists hold gain, gamma, brightness and contrast in that order.
void profile_ctrl::apply_software_control_values(Profile_Main_Window* window,
                                                 std::span<wxSlider* const> sliders,
                                                 std::span<wxTextCtrl* const> boxes,
                                                 const std::string& name) {
  auto slider = [&](size_t n) { return n <= sliders.size() ? sliders[n - 1] : nullptr; };
  auto box = [&](size_t n) { return n <= boxes.size() ? boxes[n - 1] : nullptr; };
  run_group("[PROFILES] Applying software control values from profile: ",
            "[PROFILES] Finished applying software control values from profile: ",
            "[PROFILES] Error applying software control values: ", name, [&] {
              std::vector<int32_t> list;
              store_->read_software_control_values(list, name);
              Capture_State& s = state();
              walk_groups(list, 2, [&](const int32_t* g) {
                const int32_t v = g[0];
                switch (g[1]) {
                  case 999000: apply_control_value(999000, v, "Software Control: Active", nullptr, &s.software_controls, true, window); break;
                  case 999001: apply_control_value(999001, v, "Software Control: Save", nullptr, &s.sw_apply_to_saved, true, window); break;
                  case 999002: apply_slider_control(999002, v, slider(1), box(1), "Software Control: Gain", true, nullptr); break;
                  case 999003: apply_slider_control(999003, v, slider(2), box(2), "Software Control: Gamma", true, &s.sw_gamma); break;
                  case 999004: apply_slider_control(999004, v, slider(3), box(3), "Software Control: Brightness", true, &s.sw_brightness); break;
                  case 999005: apply_slider_control(999005, v, slider(4), box(4), "Software Control: Contrast", true, &s.sw_contrast); break;
                  default: break;
                }
              });
            });
}

// Groups are a value and its identifier, and only 999012 is used. It is forced, so neither the
// flag table nor the camera is needed.
void profile_ctrl::apply_preview_values(Profile_Main_Window* window, const std::string& name) {
  run_group("[PROFILES] Applying preview controls values from profile: ",
            "[PROFILES] Finished applying preview controls values from profile: ",
            "[PROFILES] Error applying preview controls: ", name, [&] {
              std::vector<int32_t> list;
              store_->read_preview_values(list, name);
              walk_groups(list, 2, [&](const int32_t* g) {
                if (g[1] == 999012)
                  apply_control_value(999012, g[0], "Preview Performance", &state().display_performance,
                                      nullptr, true, window);
              });
            });
}

// Handles one exposure only, so it reads the list directly instead of walking groups: value,
// identifier and supported flag come first, as 64-bit numbers. An unsupported or auto-controlled
// exposure is logged and left alone, which is not an error. Real failures are logged and thrown.
void profile_ctrl::apply_exposure_values(Profile_Main_Window* window, const std::string& name) {
  try {
    log_line("[PROFILES] Applying exposure values from profile: " + name, 37);
    std::vector<int64_t> list;
    store_->read_exposure_values(list, name);
    if (list.empty()) {
      // Nothing stored for the exposure: nothing to apply.
      log_line("[PROFILES] Finished applying exposure values from profile: " + name, 37);
      return;
    }
    // The first three entries are all read below. A shorter list is a damaged one, unlike the
    // empty list above, which just means that nothing was stored.
    if (list.size() < 3) throw std::out_of_range("Profile exposure values are incomplete");
    if (list[2] == 0) {
      log_line("[PROFILES] Not applying profile control: Exposure (not supported in configuration)", 37);
      return;
    }
    const int64_t id = list[1];
    if (id >= INT32_MIN && id <= INT32_MAX && is_auto_locked(static_cast<int32_t>(id))) {
      log_line("[PROFILES] Not applying Exposure (auto is enabled)", 37);
      return;
    }
    const int64_t value = list[0];
    // Read before anything changes, so that a missing camera leaves the exposure as it was.
    const int32_t units = camera().exposure_units_per_ms();
    Capture_State& s = state();
    s.exposure.exchange(value);
    if (window) window->apply_profile_control(static_cast<int32_t>(id), value);
    // The division is for the log only and drops fractions: 2500 at 1000 units per ms reads "2
    // ms". The state and the window get the undivided value.
    log_line("[PROFILES] Applied profile value: Exposure = " +
                 std::to_string(units > 0 ? value / units : value) + " ms",
             37);
    log_line("[PROFILES] Finished applying exposure values from profile: " + name, 37);
  } catch (const std::exception& e) {
    log_line(std::string("[PROFILES] Error applying exposure control: ") + e.what(), 31);
    throw;
  }
}

// ---- Storing and choosing ----

void profile_ctrl::update_profile_from_camera(const std::string& name, bool do_not_ask) {
  update_profile_from_camera(*store_, name, do_not_ask);
}

// Overwrites the profile in `store`, which may be a different connection from this object's own,
// such as the one a dialog works on. The user is asked first unless do_not_ask is set. A "no"
// returns normally, just like success, so only the log tells the two apart; failures are thrown.
void profile_ctrl::update_profile_from_camera(profiles_db& store, const std::string& name,
                                              bool do_not_ask) {
  try {
    log_line("[PROFILES] Setting profile values for profile: " + name, 37);
    // Without a camera there is nothing to store: refused before the question is put.
    Orvix::Cam_Processor& connected = camera();
    const Capture_State& s = state();
    if (!do_not_ask &&
        !ask_yes_no("This function will update the " + name +
                        " profile with camera values currently set. All old values will be lost.\n\nDo you want to continue?",
                    "Update Profile", Dialog_Icon::question,
                    window_ ? window_->profile_dialog_parent() : nullptr)) {
      log_line("[PROFILES] Not applying values, user cancelled: " + name, 37);
      return;
    }
    // Everything needed from the camera is read before the transaction starts, so a failing camera
    // call cannot interrupt the writes.
    const std::string camera_name = connected.get_camera_name();
    const std::string format = connected.get_pixel_format_name();
    uint16_t width = 0, height = 0;
    connected.get_frame_size(width, height);
    const bool deep = connected.is_16bit_format();
    // -9999 is the same marker that value_text takes for a range that was never set.
    static const int64_t no_range[2] = {-9999, -9999};
    // Stands in when no flag table was given: with all entries zero, every control counts as
    // unsupported.
    static const uint8_t none_supported[profile_supported_count] = {};
    const uint8_t* flags = supported_ ? supported_ : none_supported;
    // The three updates share one transaction, so the profile's identity and its values are
    // written together.
    store.run_in_transaction([&] {
      store.update_primary_values(camera_name, format, width, height, name);
      store.update_camera_values(s, flags, ranges_, exposure_range_ ? exposure_range_ : no_range, name);
      store.update_function_values(s, flags, deep, name);
    });
    log_line("[PROFILES] Successfully set profile values for profile: " + name, 37);
  } catch (const std::exception& e) {
    log_line(std::string("[PROFILES] Error setting profile values: ") + e.what(), 31);
    throw;
  }
}

// Fills the choice with the stored names, selects the current profile and returns the number of
// names. If the current name is not among them, nothing is selected. `choice` must not be null.
int32_t profile_ctrl::populate_profile_choice(wxChoice* choice) {
  try {
    log_line("[PROFILES] Populating choice UI component", 37);
    std::vector<std::string> names;
    store_->list_profile_names(names);
    // Cleared only after the names have been read, so a failed read leaves the old entries in
    // place.
    choice->Clear();
    for (const auto& n : names) choice->Append(wxString::FromUTF8(n));
    const std::string current = store_->read_current_profile();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == current) {
        // The position in `names` serves as the position in the choice, which holds only while the
        // choice keeps its entries in the order they were added and does not sort them.
        choice->SetSelection(static_cast<int>(i));
        break;
      }
    log_line("[PROFILES] Successfully populated the choice UI component", 37);
    return static_cast<int32_t>(names.size());
  } catch (const std::exception& e) {
    log_line(std::string("[PROFILES] Error populating the choice UI component: ") + e.what(), 31);
    throw;
  }
}

// Only records the name in the store; it neither validates the profile nor applies its values.
// Failures are logged and thrown on.
void profile_ctrl::set_current_profile(const std::string& name) {
  try {
    log_line("[PROFILES] Setting current profile: " + name, 37);
    store_->write_current_profile(name);
    log_line("[PROFILES] Successfully set current profile: " + name, 37);
  } catch (const std::exception& e) {
    log_line(std::string("[PROFILES] Error setting current profile: ") + e.what(), 31);
    throw;
  }
}
