// The main window's capture profiles: the four profile buttons and the profile choice run the
// profile actions on a store opened for each command, and a stored value that must pass
// through the window's own controls arrives in apply_profile_control. GUI thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <array>
#include <string>

#include "app/Log_Line.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/profiles/Profile_Actions.h"

// The window as the profile actions see it. The records it hands out are copies of the
// window's discovery results taken at each command, kept here so that they outlive it.
class Main_Window_Profile_Host : public Profile_Host {
 public:
  explicit Main_Window_Profile_Host(UI__Orvix_Capture& window) : window_(window) {}

  void apply_profile_control(int32_t kind, int64_t value) override { window_.apply_profile_control(kind, value); }
  void* profile_dialog_parent() override { return static_cast<wxWindow*>(&window_); }
  std::string profile_store_path() override {
    return window_.profile_store_path.empty() ? Profile_Host::profile_store_path() : window_.profile_store_path;
  }

  Profile_Context profile_context() override {
    for (int g = 0; g < profile_supported_count; ++g)
      supported_[static_cast<size_t>(g)] = window_.control_supported[static_cast<size_t>(g)] ? 1 : 0;
    for (int g = 0; g < profile_range_count; ++g) {
      const Control_Limits& l = window_.control_limits[static_cast<size_t>(g)];
      ranges_[static_cast<size_t>(g)] = {l.minimum, l.maximum, l.default_value};
    }
    exposure_range_ = {window_.exposure_min, window_.exposure_max};
    return {&window_.capture_state, window_.processor.get(), supported_.data(), ranges_.data(),
            exposure_range_.data(), window_.user_settings.display_units};
  }

  Profile_Widgets profile_widgets() override { return window_.profile_widget_lists(); }

 private:
  UI__Orvix_Capture& window_;
  std::array<uint8_t, profile_supported_count> supported_{};
  std::array<Profile_Control_Range, profile_range_count> ranges_{};
  std::array<int64_t, 2> exposure_range_{};
};

namespace {

// The stored profile names through a controller opened on the store; opening throws when the
// store cannot be read.
class Store_Profile_Choice : public Profile_Choice_Source {
 public:
  Store_Profile_Choice(Profile_Host& host) : ctrl_(&host, host.profile_store_path()) {}
  int populate_profile_choice(wxChoice* choice) override { return ctrl_.populate_profile_choice(choice); }

 private:
  profile_ctrl ctrl_;
};

}  // namespace

std::unique_ptr<Profile_Choice_Source> UI__Orvix_Capture::open_profile_choice_source() {
  return std::make_unique<Store_Profile_Choice>(profile_host());
}

Main_Window_Profile_Host& UI__Orvix_Capture::profile_host() {
  if (!profile_host_) profile_host_ = std::make_shared<Main_Window_Profile_Host>(*this);
  return *profile_host_;
}

Profile_Widgets UI__Orvix_Capture::profile_widget_lists() {
  profile_sliders_ = {m_slider_gain,      m_slider_gamma,  m_slider_brightness, m_slider_sharpness,
                      m_slider_contrast,  m_slider_hue,    m_slider_saturation, m_slider_wb_red,
                      m_slider_wb_green,  m_slider_wb_blue, m_slider_wb_general, m_slider_black_level,
                      m_slider_usb_speed, m_slider_usb_bandwidth, m_slider_transform_coefficient,
                      m_slider_software_gain, m_slider_software_gamma, m_slider_software_brightness,
                      m_slider_software_contrast};
  profile_boxes_ = {m_text_gain,      m_text_gamma,  m_text_brightness, m_text_sharpness,
                    m_text_contrast,  m_text_hue,    m_text_saturation, m_text_wb_red,
                    m_text_wb_green,  m_text_wb_blue, m_text_wb_general, m_text_black_level,
                    m_text_usb_speed, m_text_usb_bandwidth, m_text_transform_coefficient,
                    m_text_software_gain, m_text_software_gamma, m_text_software_brightness,
                    m_text_software_contrast};
  Profile_Widgets w;
  w.choice = m_choice_profile;
  w.manage = m_button_profile_manage;
  w.save = m_button_profile_save;
  w.load = m_button_profile_load;
  const std::span<wxSlider* const> sliders(profile_sliders_);
  const std::span<wxTextCtrl* const> boxes(profile_boxes_);
  w.camera_sliders = sliders.subspan(0, 12);
  w.camera_boxes = boxes.subspan(0, 12);
  w.function_sliders = sliders.subspan(12, 3);
  w.function_boxes = boxes.subspan(12, 3);
  w.software_sliders = sliders.subspan(15, 4);
  w.software_boxes = boxes.subspan(15, 4);
  return w;
}

void UI__Orvix_Capture::on_profile_button(wxCommandEvent& event) {
  note_handler("on_profile_button");
  // The refusals (DSLR, active calibration) come first, before any store is opened.
  on_profile_action(profile_host(), event.GetId());
}

void UI__Orvix_Capture::on_profile_choice(wxCommandEvent& /*event*/) {
  note_handler("on_profile_choice");
  on_profile_action(profile_host(), id_profile_choice);
}

namespace {

// Selects entry `value` of `choice` without a selection event; false (logged) when the
// choice has no such entry, so that a stored index from elsewhere never selects nonsense.
bool select_stored_entry(wxChoice* choice, int64_t value, int32_t kind) {
  if (choice && value >= 0 && value < static_cast<int64_t>(choice->GetCount())) {
    choice->SetSelection(static_cast<int>(value));
    return true;
  }
  log_line("[MAIN] Profile value " + std::to_string(value) + " of " + std::to_string(kind) +
               " has no entry in its choice, ignored",
           31);
  return false;
}

}  // namespace

void UI__Orvix_Capture::apply_profile_control(int32_t kind, int64_t value) {
  wxCommandEvent event;
  const bool on = value != 0;
  switch (kind) {
    case 3: {
      const int64_t ms = value / exposure_units();
      apply_typed_exposure(ms);
      break;
    }
    case 37:
      if (on != capture_state.greyscale_transform.load() && m_check_greyscale) {
        m_check_greyscale->SetValue(on);
        event.SetInt(on ? 1 : 0);
        on_greyscale_transform(event);
      }
      break;
    case 40:
      if (value != capture_state.mapping_16bit.load() && select_stored_entry(m_choice_16bit_mapping, value, kind))
        on_16bit_mapping(event);
      break;
    case 45: set_auto_gain(on); break;
    case 46: set_auto_exposure(on); break;
    case 47: set_auto_white_balance(on); break;
    case 999000:
      if (on != capture_state.software_controls.load() && m_check_software_controls) {
        m_check_software_controls->SetValue(on);
        event.SetInt(on ? 1 : 0);
        on_software_controls_check(event);
      }
      break;
    case 999001:
      if (on != capture_state.sw_apply_to_saved.load() && m_check_software_apply_saved) {
        m_check_software_apply_saved->SetValue(on);
        event.SetInt(on ? 1 : 0);
        on_software_controls_saved_check(event);
      }
      break;
    case 999006:
      if (select_stored_entry(m_choice_display_transform, value, kind)) on_16bit_transform(event);
      break;
    case 999007:
      if (select_stored_entry(m_choice_brightness_16bit, value, kind)) on_transform_coefficient(event);
      break;
    case 999009:
      if (select_stored_entry(m_choice_debayer_algorithm, value, kind)) on_debayer_algorithm(event);
      break;
    case 999010:
      if (select_stored_entry(m_choice_debayer_mode, value, kind)) on_debayer_mode(event);
      break;
    case 999011:
      if (select_stored_entry(m_choice_bayer_pattern, value, kind)) on_bayer_pattern(event);
      break;
    case 999012:
      if (m_slider_display_performance && value >= m_slider_display_performance->GetMin() &&
          value <= m_slider_display_performance->GetMax()) {
        m_slider_display_performance->SetValue(static_cast<int>(value));
        update_display_performance(true);
      } else {
        log_line("[MAIN] Profile value " + std::to_string(value) + " of 999012 is outside its slider, ignored", 31);
      }
      break;
    default: break;
  }
  // The status bar shows the instantaneous frame rate for a while after any profile value.
  fps_restart_pending = true;
}
