// What the connected camera offers: each control's range, default and support flag read from
// the processor into the panels, the rows shown by those flags, and the defaults sent back to
// the camera at the first frame of a stream. GUI thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <atomic>
#include <initializer_list>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// Compared with the result of map_control_id. On a match the discovery steps below skip the
// control, mostly without touching its support flag.
constexpr int32_t control_absent = 99999999;
constexpr uint16_t kind_dslr = 4;

// Tolerates a null window, so callers can pass any panel member without testing it first.
void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

// ShowItems changes visibility only; the space is not redistributed until a layout pass, which is
// why refresh_control_rows ends with one.
void show_row(wxSizer* row, bool on) {
  if (row) row->ShowItems(on);
}

// Shared by the catch blocks of the separate discovery steps. Each step reports its own failure
// here and returns normally, so the steps after it still run.
void control_error(const std::exception& e, wxWindow* parent) {
  show_message(std::string("Control discovery error: \n\n") + e.what(), "Control Error",
               Dialog_Icon::error, parent);
}

// One generic control's widgets and shared value.
struct Control_Widgets {
  // All three pointers are borrowed: the widgets belong to the window and the value to
  // capture_state.
  qvSlider* slider = nullptr;
  wxTextCtrl* text = nullptr;
  std::atomic<int32_t>* value = nullptr;
};

// Turns a control number into an index into three parallel arrays: 4 gives index 0 and 17 gives
// index 13. Any other number returns all nulls, which the caller detects by testing value.
Control_Widgets widgets_of(int g, qvSlider* const* sliders, wxTextCtrl* const* texts,
                           std::atomic<int32_t>* const* values) {
  if (g < 4 || g > 17) return {};
  return {sliders[g - 4], texts[g - 4], values[g - 4]};
}

}  // namespace

// Gives the text for a control's box, either the raw number or its position within the range as a
// percentage.
std::string UI__Orvix_Capture::control_value_text(int g, int32_t value, int32_t minimum,
                                                  int32_t maximum) const {
  // -9999 marks a value that is not set, so it has no meaningful percentage. Controls 11 to 14,
  // the white balance group, are shown raw, and equal limits would divide by zero below.
  if (value == -9999 || !user_settings.display_units || (g >= 11 && g <= 14) || minimum == maximum)
    return std::to_string(value);
  // The cast on the next line truncates rather than rounds. With limits 100 and 300, 150 gives 25
  // %; with limits 0 and 3, 1 gives 33.3, shown as 33 %.
  const float percent = static_cast<float>(value - minimum) / static_cast<float>(maximum - minimum) * 100.0f;
  return std::to_string(static_cast<int>(percent)) + " %";
}

// Runs every discovery step in turn, then derives the visible rows from the flags they set. Most
// steps only fill control_supported and the widgets, so the row refresh has to come after all of
// them.
void UI__Orvix_Capture::populate_controls() {
  if (!camera_connected.load() || !processor) return;
  enable(m_button_capture, false);
  try {
    log_line("[MAIN] Populating the controls", 37);
    // These two flags are set without asking the camera.
    control_supported[74] = true;
    control_supported[75] = true;
    discover_control_ranges();
    init_auto_controls();
    discover_usb_bandwidth();
    discover_usb_speed();
    discover_thermal_controls();
    discover_fast_preview();
    discover_shutter_state();
    discover_binning();
    discover_roi();
    discover_bayer_pattern();
    refresh_16bit_flags();
    enable_flip_buttons();
    refresh_support_flag(37);
    control_supported[52] = true;
    init_software_controls();
    refresh_support_flag(36);
    refresh_controls_layout();
    // For a DSLR this clears restarting when it succeeds, so the first-connection block further
    // down then runs even if the pass began as a restart.
    populate_dslr_controls();
    refresh_support_flag(22);
  } catch (const std::exception& e) {
    // Reached only by exceptions that a step did not handle itself, such as one from
    // discover_binning. Returning here skips the row refresh and leaves controls_ready unset by
    // this pass.
    show_message(std::string("Initialisation Error.\n\n") + e.what(), "Error", Dialog_Icon::error,
                 static_cast<wxWindow*>(this));
    return;
  }
  // The thermal step has just cleared and refilled these lists, so a restart must not read them
  // back: it keeps the values remembered earlier, which set_default_controls sends again when
  // thermal_restore_pending is set.
  if (!restarting) {
    if (m_choice_cooling_fan) remembered_fan = m_choice_cooling_fan->GetSelection();
    if (m_choice_dew_heater) remembered_heater = m_choice_dew_heater->GetSelection();
    if (m_choice_cooler_state) remembered_cooler = m_choice_cooler_state->GetSelection();
    if (m_slider_target_temperature) remembered_target_temp = m_slider_target_temperature->GetValue();
    enable_menu(Primary_Id::menu_apply_flat_live, false);
    enable_menu(Primary_Id::menu_apply_dark_live, false);
    for (int item : {Primary_Id::menu_capture_flats, Primary_Id::menu_load_master_flat,
                     Primary_Id::menu_capture_dark, Primary_Id::menu_load_master_dark,
                     Primary_Id::menu_capture_bias})
      enable_menu(item, true);
  }
  refresh_control_rows();
  if (m_choice_resolution) saved_resolution_selection = m_choice_resolution->GetSelection();
  if (m_choice_pixel_format) saved_format_selection = m_choice_pixel_format->GetSelection();
  if (m_choice_binning) saved_binning_selection = m_choice_binning->GetSelection();
  if (!long_exposure_mode) show_short_exposure_mode();
  // Set last, once widgets, flags and saved selections all agree.
  capture_state.controls_ready = true;
  log_line("[MAIN] Controls Populated", 37);
}

// Queries controls 3 to 17 one by one. The try block sits inside the loop, so a control that
// throws is logged and the next one is still queried.
void UI__Orvix_Capture::discover_control_ranges() {
  for (int g = 3; g <= 17; ++g) {
    try {
      const int32_t id = processor->map_control_id(g);
      // A supported DSLR control gets its flag only; no range is read here, and
      // populate_dslr_controls fills in the rest later.
      if (camera_kind == kind_dslr && processor->is_control_supported(id)) {
        control_supported[g] = true;
        continue;
      }
      // Exposure has its own query because its values are 64-bit and come with a step size, unlike
      // the generic range call below.
      if (g == 3) {
        int64_t current = 0, minimum = 0, maximum = 0;
        int32_t step = 0;
        // Asks a second time only if the first call fails. When both fail, flag 3 keeps whatever
        // value it had.
        if (!processor->get_exposure_range(current, minimum, maximum, step) &&
            !processor->get_exposure_range(current, minimum, maximum, step))
          continue;
        control_supported[3] = true;
        setup_exposure_control(current, maximum, minimum, step);
        control_limits[3].minimum = static_cast<int32_t>(minimum);
        control_limits[3].maximum = static_cast<int32_t>(maximum);
        // The default survives a restart, so it stays the one from the first discovery while the
        // limits are refreshed. apply_control_range follows the same rule.
        if (!restarting) control_limits[3].default_value = static_cast<int32_t>(current);
        log_line("[MAIN] Exposure range discovered: MIN = " + std::to_string(minimum) + " MAX = " +
                     std::to_string(maximum) + " Default Value = " + std::to_string(current),
                 37);
        continue;
      }
      int32_t default_value = 0, minimum = 0, maximum = 0, has_auto = 0;
      if (!processor->get_control_range(id, default_value, minimum, maximum, has_auto)) {
        // Cleared explicitly, since the flag may still be true from an earlier pass.
        control_supported[g] = false;
        continue;
      }
      control_supported[g] = true;
      apply_control_range(g, minimum, maximum, default_value);
    } catch (const std::exception& e) {
      log_line("[MAIN] Control lookup failed ( " + std::string(e.what()) + " ) for control number " +
                   std::to_string(g),
               31);
    } catch (...) {
      // Catches exceptions not derived from std::exception, which carry no message to log.
      log_line("[MAIN] Control lookup failed for control number " + std::to_string(g), 31);
    }
  }
  if (camera_kind != kind_dslr) control_supported[38] = true;
}

// Loads one control's range into its slider, text box, limits and shared value. On a restart the
// user's slider position wins over the camera's default.
void UI__Orvix_Capture::apply_control_range(int g, int32_t minimum, int32_t maximum,
                                            int32_t default_value) {
  // The three arrays here must stay in the same order, one entry for each control from 4 to 17,
  // because widgets_of picks from all of them with a single index.
  qvSlider* const sliders[] = {m_slider_gain, m_slider_gamma, m_slider_brightness, m_slider_contrast,
                               m_slider_sharpness, m_slider_hue, m_slider_saturation, m_slider_wb_red,
                               m_slider_wb_green, m_slider_wb_blue, m_slider_wb_general,
                               m_slider_black_level, m_slider_colour_temp, m_slider_colour_tint};
  wxTextCtrl* const texts[] = {m_text_gain, m_text_gamma, m_text_brightness, m_text_contrast,
                               m_text_sharpness, m_text_hue, m_text_saturation, m_text_wb_red,
                               m_text_wb_green, m_text_wb_blue, m_text_wb_general,
                               m_text_black_level, m_text_colour_temp, m_text_colour_tint};
  Capture_State& s = capture_state;
  std::atomic<int32_t>* const values[] = {&s.gain, &s.gamma, &s.brightness, &s.contrast,
                                          &s.sharpness, &s.hue, &s.saturation, &s.wb_red,
                                          &s.wb_green, &s.wb_blue, &s.white_balance,
                                          &s.black_level, &s.colour_temp, &s.colour_tint};
  const Control_Widgets w = widgets_of(g, sliders, texts, values);
  if (!w.value) return;
  int32_t value = default_value;
  // A stored -9999 means no usable value was ever set, so even a restart then falls back to the
  // camera's default. The slider is read before SetRange below can alter its position.
  if (restarting && w.value->load() != -9999 && w.slider) {
    value = w.slider->GetValue();
    log_line("[MAIN] Using default value from software for UI control " + std::to_string(g), 37);
  } else {
    log_line("[MAIN] Using default value from camera for UI control id " + std::to_string(g), 37);
  }
  if (w.slider) {
    w.slider->SetRange(minimum, maximum);
    w.slider->SetValue(value);
    w.slider->set_default_value(value);
  }
  if (!restarting) control_limits[g].default_value = value;
  control_limits[g].minimum = minimum;
  control_limits[g].maximum = maximum;
  // The shared value is atomic and is updated together with the widgets, so what is shown and what
  // set_default_controls later sends start out equal.
  w.value->store(value);
  // ChangeValue, unlike SetValue, raises no text event, so filling the box does not look like user
  // input.
  if (w.text) w.text->ChangeValue(control_value_text(g, value, minimum, maximum));
}

namespace {

// Bundles what differs between the two USB controls so that one routine can serve both. The
// pointers are borrowed from the window.
struct Usb_Row {
  int generic;
  qvSlider* slider;
  wxTextCtrl* text;
  wxButton* automatic;
  std::atomic<int32_t>* value;
};

}  // namespace

// Sets up a USB control's row. The support flag is refreshed on every pass, but value, range and
// default are written only when not restarting, which preserves the user's settings.
static void discover_usb(UI__Orvix_Capture& w, Orvix::Cam_Processor& p, const Usb_Row& row,
                         bool restarting) {
  const int32_t id = p.map_control_id(row.generic);
  if (id == control_absent) return;
  int32_t default_value = 0, minimum = 0, maximum = 0, has_auto = 0;
  if (!p.get_control_range(id, default_value, minimum, maximum, has_auto)) {
    w.control_supported[row.generic] = false;
    return;
  }
  w.control_supported[row.generic] = true;
  // Controls that pass this test start in automatic mode: slider locked, button usable.
  // set_default_controls applies the same test and calls apply_usb_control_auto, so the panel and
  // the camera agree.
  if (p.is_usb_control(id)) {
    if (restarting) return;
    enable(row.slider, false);
    enable(row.automatic, true);
    if (row.automatic) row.automatic->UnsetToolTip();
  } else {
    enable(row.slider, true);
    enable(row.automatic, false);
    if (row.automatic) row.automatic->SetToolTip("Not supported by camera");
  }
  if (restarting) return;
  if (row.text) row.text->ChangeValue(std::to_string(default_value));
  w.control_limits[row.generic].default_value = default_value;
  row.value->store(default_value);
  if (row.slider) {
    // The range goes in before the value, so the default is placed against the new limits and not
    // the old ones.
    row.slider->SetRange(minimum, maximum);
    row.slider->SetValue(default_value);
  }
}

void UI__Orvix_Capture::discover_usb_bandwidth() {
  try {
    discover_usb(*this, *processor,
                 {1, m_slider_usb_bandwidth, m_text_usb_bandwidth, m_button_usb_bandwidth_auto,
                  &capture_state.usb_bandwidth},
                 restarting);
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

void UI__Orvix_Capture::discover_usb_speed() {
  try {
    discover_usb(*this, *processor,
                 {2, m_slider_usb_speed, m_text_usb_speed, m_button_usb_speed_auto,
                  &capture_state.usb_speed},
                 restarting);
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

// Probes the cooler, target temperature, cooler power, fan, dew heater and sensor controls. Flag
// 31 stands for the whole group: any supported member raises it, and it decides whether the timer
// starts and the panel is refreshed.
void UI__Orvix_Capture::discover_thermal_controls() {
  try {
    // Writes the mapped id to its second argument even when it returns false. The absent test
    // comes first so that an unmapped id is never queried.
    auto supported = [this](int g, int32_t& id) {
      id = processor->map_control_id(g);
      return id != control_absent && processor->is_control_supported(id);
    };
    int32_t id = 0;
    if (supported(24, id)) {
      control_supported[24] = control_supported[31] = true;
      if (m_choice_cooler_state) {
        m_choice_cooler_state->Clear();
        m_choice_cooler_state->Append("Off");
        m_choice_cooler_state->Append("Active");
      }
    } else {
      control_supported[24] = false;
    }
    id = processor->map_control_id(25);
    if (id != control_absent) {
      control_supported[25] = processor->is_control_supported(id);
      if (control_supported[25]) control_supported[31] = true;
      int32_t d = 0, mn = 0, mx = 0, a = 0;
      processor->get_control_range(id, d, mn, mx, a);
      if (m_slider_target_temperature) {
        m_slider_target_temperature->SetRange(mn, mx);
        m_slider_target_temperature->SetValue(d);
      }
    }
    id = processor->map_control_id(26);
    if (id != control_absent) {
      control_supported[26] = processor->is_control_supported(id);
      if (control_supported[26]) control_supported[31] = true;
    }
    // Builds a list whose index equals the level: a maximum of 3 gives Off, 1, 2, 3, so selection
    // 2 means level 2. If the maximum stays 0, only Off is offered.
    auto level_choice = [&](int g, wxChoice* choice) {
      int32_t control = 0;
      if (!supported(g, control)) {
        control_supported[g] = false;
        return;
      }
      control_supported[g] = control_supported[31] = true;
      int32_t d = 0, mn = 0, mx = 0, a = 0;
      processor->get_control_range(control, d, mn, mx, a);
      if (!choice) return;
      choice->Clear();
      choice->Append("Off");
      for (int32_t i = 1; i <= mx; ++i) choice->Append(std::to_string(i));
    };
    level_choice(32, m_choice_cooling_fan);
    level_choice(33, m_choice_dew_heater);
    if (supported(29, id)) {
      control_supported[29] = control_supported[31] = true;
      if (m_choice_temperature_sensor) {
        m_choice_temperature_sensor->Clear();
        // Control 28 supplies the number of sensors: 2 gives the entries 0 and 1. A reading of
        // -9999 still yields the single entry 0, while a count of 0 leaves the list empty, hence
        // the check before selecting.
        const int32_t n = processor->poll_control_value(processor->map_control_id(28));
        if (n == -9999) m_choice_temperature_sensor->Append("0");
        for (int32_t i = 0; i < n; ++i) m_choice_temperature_sensor->Append(std::to_string(i));
        if (m_choice_temperature_sensor->GetCount() > 0) m_choice_temperature_sensor->SetSelection(0);
      }
    } else {
      control_supported[29] = false;
    }
    // Created once and then kept, so a later pass does not restart a running timer.
    if (control_supported[31] && !cooler_timer) {
      cooler_timer = std::make_unique<OvxTimer>(this, Main_Id::timer_cooler);
      // Without the list, index 2 is assumed, giving 10000. Any index other than 0, 1 or 2,
      // including the -1 of an empty selection, gives 30000.
      const int period = m_choice_cooler_update ? m_choice_cooler_update->GetSelection() : 2;
      cooler_timer->start(period == 0 ? 1000 : period == 1 ? 5000 : period == 2 ? 10000 : 30000);
    }
    if (control_supported[31]) update_thermal_panel();
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

// Common to the fast preview and shutter controls. A supported one also raises flag 31, which
// makes the thermal group's update row visible.
static void discover_state_box(UI__Orvix_Capture& w, Orvix::Cam_Processor& p, int g,
                               wxCheckBox* box, wxTextCtrl* state) {
  try {
    const int32_t id = p.map_control_id(g);
    if (id == control_absent) return;
    if (p.is_control_supported(id)) {
      w.control_supported[31] = true;
      w.control_supported[g] = true;
      if (state) state->ChangeValue("Wait...");
    } else {
      w.control_supported[g] = false;
    }
    // Any non-zero reading ticks the box. Setting a wxCheckBox from code raises no event, so
    // nothing is sent back to the camera.
    if (box) box->SetValue(p.poll_control_value(id) != 0);
  } catch (const std::exception& e) {
    control_error(e, &w);
  }
}

void UI__Orvix_Capture::discover_fast_preview() {
  discover_state_box(*this, *processor, 23, m_check_fast_preview, m_text_fast_preview_status);
}

void UI__Orvix_Capture::discover_shutter_state() {
  discover_state_box(*this, *processor, 34, m_check_shutter_state, m_text_shutter_status);
}

// Offers each level from 1x1 up to the camera's count. It has no try block of its own, so an
// exception ends populate_controls.
void UI__Orvix_Capture::discover_binning() {
  processor->update_binning_levels();
  const int n = processor->get_bin_level_count();
  // Without a list to fill, only the flag can be set; with no levels, the list keeps its old
  // entries and the row is hidden.
  if (n <= 0 || !m_choice_binning) {
    control_supported[42] = n > 0;
    return;
  }
  m_choice_binning->Clear();
  for (int k = 1; k <= n; ++k)
    m_choice_binning->Append(std::to_string(k) + "x" + std::to_string(k));
  // Levels count from 1 and list entries from 0, so level 2 of 4 selects index 1, shown as 2x2. A
  // level outside the list falls back to 1x1.
  const int selection = n == 1 ? 0 : processor->get_bin_level() - 1;
  m_choice_binning->SetSelection(selection >= 0 && selection < n ? selection : 0);
  control_supported[42] = true;
}

// Centres the region of interest on the sensor and sizes the sliders to the room left around the
// frame. Nothing is touched while keep_engine is set, so an existing position survives.
void UI__Orvix_Capture::discover_roi() {
  if (keep_engine) return;
  try {
    int32_t x = 0, y = 0;
    if (!processor->get_roi_start(x, y)) return;
    control_supported[44] = true;
    uint16_t max_w = 0, max_h = 0, w = 0, h = 0;
    processor->get_max_frame_size(max_w, max_h);
    processor->get_frame_size(w, h);
    // For a 1920x1080 maximum and a 1280x720 frame, the room is 640 by 360 and the centred start
    // is 320, 180. Widening to int lets the difference go negative instead of wrapping.
    const int dx = static_cast<int>(max_w) - w;
    const int dy = static_cast<int>(max_h) - h;
    const int cx = dx / 2, cy = dy / 2;
    if (m_slider_roi_horizontal) {
      m_slider_roi_horizontal->SetRange(0, dx > 0 ? dx : 0);
      m_slider_roi_horizontal->SetValue(cx);
    }
    if (m_slider_roi_vertical) {
      m_slider_roi_vertical->SetRange(0, dy > 0 ? dy : 0);
      m_slider_roi_vertical->SetValue(cy);
    }
    // Both directions need spare room: a frame that fills the sensor in just one direction locks
    // both sliders.
    const bool movable = dx > 0 && dy > 0;
    enable(m_slider_roi_horizontal, movable);
    enable(m_slider_roi_vertical, movable);
    capture_state.roi_supported = movable;
    // The position must be stored before request_control(44) is issued, so that the request has
    // the new start to work with.
    capture_state.roi_y = cy;
    capture_state.roi_x = cx;
    request_control(44);
    if (m_slider_roi_horizontal) m_slider_roi_horizontal->set_default_value(cx);
    if (m_slider_roi_vertical) m_slider_roi_vertical->set_default_value(cy);
    if (m_text_roi_horizontal && m_slider_roi_horizontal)
      m_text_roi_horizontal->ChangeValue(std::to_string(m_slider_roi_horizontal->GetValue()));
    if (m_text_roi_vertical && m_slider_roi_vertical)
      m_text_roi_vertical->ChangeValue(std::to_string(m_slider_roi_vertical->GetValue()));
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

// Raw Bayer support sets both the row's flag and the shared raw_bayer state; the two are kept
// equal on either branch.
void UI__Orvix_Capture::discover_bayer_pattern() {
  try {
    if (processor->is_raw_bayer()) {
      control_supported[43] = true;
      capture_state.raw_bayer = true;
      const int32_t pattern = processor->get_bayer_pattern();
      capture_state.bayer_pattern = pattern;
      // The pattern is stored as reported, but the list is moved only for values 0 to 3, the
      // indexes it is expected to have.
      if (m_choice_bayer_pattern && pattern >= 0 && pattern < 4) m_choice_bayer_pattern->SetSelection(pattern);
      show_row(m_sizer_dslr_processing_row, camera_kind == kind_dslr);
    } else {
      control_supported[43] = false;
      capture_state.raw_bayer = false;
    }
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

// Completes the setup for a DSLR, which set_default_controls skips. The stream and engine flags
// are raised here directly and the capture button, disabled at the start of populate_controls, is
// enabled again.
void UI__Orvix_Capture::populate_dslr_controls() {
  if (camera_kind != kind_dslr) return;
  try {
    control_supported[58] = true;
    populate_dslr_parameters();
    stream_ready = true;
    engine_thread_running = true;
    restarting = false;
    set_status("FPS: N/A", 2);
    enable(m_button_capture, true);
    set_status("STATUS: DSLR Connected", 5);
  } catch (const std::exception& e) {
    control_error(e, this);
  }
}

// Sends the stored values in three stages: controls 1 to 17, then the automatic modes, then any
// remembered thermal settings. Each write has its own try block, so one rejected control does not
// hold back the others.
void UI__Orvix_Capture::set_default_controls() {
  if (camera_kind == kind_dslr || !processor) return;
  log_line("[MAIN] Setting default control values", 37);
  for (int g = 1; g <= 17; ++g) {
    try {
      const int32_t id = processor->map_control_id(g);
      const int64_t v = get_capture_control_value(g);
      // Skips controls the camera lacks and values never set, so that -9999 is not sent as a real
      // setting.
      if (id == control_absent || v == -9999) continue;
      // Cameras of kind 5 are not sent the separate red, green and blue white balance values.
      if (camera_kind == 5 && g >= 11 && g <= 13) continue;
      if (!control_supported[g]) continue;
      if ((g == 1 || g == 2) && processor->is_usb_control(id)) {
        apply_usb_control_auto(g);
        continue;
      }
      if (camera_kind == 2)
        set_hvx_default_control(g, id, v);
      else if (g == 3)
        processor->set_exposure(v);
      else
        processor->set_control(id, static_cast<int32_t>(v));
    } catch (...) {
      log_line("[MAIN] Unable to set the default parameter for control number " + std::to_string(g), 31);
    }
  }
  // Both states are sent, 1 or 0, so an automatic mode that is off in the panel is also switched
  // off in the camera.
  const struct {
    int g;
    const std::atomic<bool>* state;
    const char* failure;
  } autos[] = {{45, &capture_state.auto_gain, "[MAIN] Unable to set automatic Gain"},
               {46, &capture_state.auto_exposure, "[MAIN] Unable to set automatic Exposure"},
               {47, &capture_state.auto_white_balance, "[MAIN] Unable to set automatic White Balance"}};
  for (const auto& a : autos) {
    try {
      const int32_t id = processor->map_control_id(a.g);
      if (id == control_absent || !processor->is_control_supported(id)) continue;
      processor->set_control(id, a.state->load() ? 1 : 0);
    } catch (...) {
      log_line(a.failure, 31);
    }
  }
  // Happens once per request, as the pending flag is cleared afterwards, whether or not each write
  // succeeded. The cooler state goes out before the target temperature.
  if (thermal_restore_pending) {
    const std::pair<int, int> thermal[] = {{24, remembered_cooler}, {32, remembered_fan},
                                           {25, remembered_target_temp}, {33, remembered_heater}};
    for (const auto& [g, value] : thermal) {
      try {
        const int32_t id = processor->map_control_id(g);
        if (id != control_absent && processor->is_control_supported(id)) processor->set_control(id, value);
      } catch (...) {
        log_line("[MAIN] Unable to set the default parameter for control number " + std::to_string(g), 31);
      }
    }
    thermal_restore_pending = false;
    update_thermal_panel();
  }
  capture_state.defaults_applied = true;
  log_line("[MAIN] Set camera default control values", 37);
}

// Used for cameras of kind 2, whose two USB controls get fixed values instead of the stored ones.
// Other controls are sent as usual.
void UI__Orvix_Capture::set_hvx_default_control(int g, int32_t id, int64_t value) {
  if (g == 1) {
    processor->set_control(id, 0);
  } else if (g == 2) {
    // 16-bit formats use speed 0 and others speed 1. The bandwidth widgets are also set to 0 here,
    // matching the value sent for control 1.
    const int32_t speed = processor->is_16bit_format() ? 0 : 1;
    processor->set_control(id, speed);
    if (m_slider_usb_speed) m_slider_usb_speed->SetValue(speed);
    if (m_text_usb_speed) m_text_usb_speed->ChangeValue(std::to_string(speed));
    if (m_text_usb_bandwidth) m_text_usb_bandwidth->ChangeValue("0");
    if (m_slider_usb_bandwidth) m_slider_usb_bandwidth->SetValue(0);
  } else if (g == 3) {
    processor->set_exposure(value);
  } else {
    processor->set_control(id, static_cast<int32_t>(value));
  }
}

// Makes the visible rows match control_supported. It only reads the flags, so it can be run again
// whenever they change.
void UI__Orvix_Capture::refresh_control_rows() {
  // A list of pairs rather than a map, because one control may own several rows: control 3 governs
  // the exposure, scale and mode rows.
  const std::pair<int, wxSizer*> rows[] = {
      {4, m_sizer_gain_row},          {5, m_sizer_gamma_row},        {6, m_sizer_brightness_row},
      {7, m_sizer_contrast_row},      {8, m_sizer_sharpness_row},    {9, m_sizer_hue_row},
      {10, m_sizer_saturation_row},   {11, m_sizer_wb_red_row},      {12, m_sizer_wb_green_row},
      {13, m_sizer_wb_blue_row},      {14, m_sizer_wb_general_row},  {15, m_sizer_black_level_row},
      {16, m_sizer_colour_temp_row},  {17, m_sizer_colour_tint_row}, {1, m_sizer_usb_bandwidth_row},
      {2, m_sizer_usb_speed_row},     {3, m_sizer_exposure_row},     {3, m_sizer_exposure_scale_row},
      {3, m_sizer_exposure_mode_row}, {23, m_sizer_fast_preview_row}, {34, m_sizer_shutter_row},
      {24, m_sizer_cooler_state},     {25, m_sizer_target_temperature}, {26, m_sizer_cooler_power},
      {32, m_sizer_cooling_fan},      {33, m_sizer_dew_heater},      {29, m_sizer_temperature},
      {31, m_sizer_cooler_update},    {42, m_sizer_binning_row},     {36, m_sizer_integration_row},
      {40, m_sizer_16bit_mapping_row}, {44, m_sizer_roi},            {22, m_sizer_expose_now},
      {37, m_sizer_greyscale_row},    {38, m_sizer_dropped_frames_row}};
  for (const auto& [g, row] : rows) show_row(row, control_supported[g]);
  // A group's container is shown if either of its controls is supported. This follows the loop
  // because ShowItems acts on everything inside a sizer.
  show_row(m_sizer_fast_preview, control_supported[23] || control_supported[34]);
  show_row(m_sizer_usb, control_supported[1] || control_supported[2]);
  show_row(m_sizer_greyscale, control_supported[37] || control_supported[38]);
  refresh_dslr_rows();
  // Has to follow the calls above, which would otherwise reopen groups the user has collapsed. The
  // layout comes last so that it sees the final visibility.
  hide_collapsed_groups();
  refresh_controls_layout();
}
