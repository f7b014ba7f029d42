// The camera controls of the main window: slider and value-box routing, the automatic-mode
// and one-touch buttons, the USB "Auto" buttons, read-backs from the capture thread, the
// display scale and the display performance. GUI thread only; a changed value is stored in
// Capture_State before its request is handed to the capture thread.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// Moves values between three places: the widgets, the fields of capture_state and the camera.
// control_rows links a slider, its box, its control number and its field; slider moves and typed
// numbers both end in update_camera_control, which stores the value and queues a request.
// Releasing a slider during a long exposure also writes straight to the camera through
// apply_control_now. The automatic modes and USB buttons call the camera directly and catch its
// exceptions, while on_control_read_back goes the other way, from capture_state to the widgets.
void set_text(wxTextCtrl* box, const std::string& text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

}  // namespace

// Each row holds slider id, slider, value box, control number, stored field and whether the value
// may be shown as a percentage. The table is built anew at each call, so it carries the widget
// pointers of that moment. Gain must stay first, because show_auto_gain and on_control_read_back
// take it with front().
std::vector<Control_Row> UI__Orvix_Capture::control_rows() {
  Capture_State& s = capture_state;
  return {{15001, m_slider_gain, m_text_gain, 4, &s.gain, true},
          {15002, m_slider_gamma, m_text_gamma, 5, &s.gamma, true},
          {15003, m_slider_brightness, m_text_brightness, 6, &s.brightness, true},
          {15004, m_slider_contrast, m_text_contrast, 7, &s.contrast, true},
          {15005, m_slider_saturation, m_text_saturation, 10, &s.saturation, true},
          {15006, m_slider_hue, m_text_hue, 9, &s.hue, true},
          {15007, m_slider_sharpness, m_text_sharpness, 8, &s.sharpness, true},
          {15008, m_slider_black_level, m_text_black_level, 15, &s.black_level, true},
          {15009, m_slider_wb_general, m_text_wb_general, 14, &s.white_balance, false},
          {15010, m_slider_wb_red, m_text_wb_red, 11, &s.wb_red, false},
          {15011, m_slider_wb_blue, m_text_wb_blue, 13, &s.wb_blue, false},
          {15012, m_slider_wb_green, m_text_wb_green, 12, &s.wb_green, false},
          {15013, m_slider_colour_temp, m_text_colour_temp, 16, &s.colour_temp, true},
          {15014, m_slider_colour_tint, m_text_colour_tint, 17, &s.colour_tint, true}};
}

std::string UI__Orvix_Capture::row_value_text(const Control_Row& row, int32_t value) const {
  if (!row.percent || !user_settings.display_units) return std::to_string(value);
  // The control number is also the index into control_limits, so a new row needs a number that
  // array covers.
  const Control_Limits& l = control_limits[static_cast<size_t>(row.generic)];
  // An empty range shows the plain value, not a percentage.
  if (l.minimum == l.maximum) return std::to_string(value);
  return std::to_string(nearly_equal_f(static_cast<float>(l.minimum), static_cast<float>(l.maximum),
                                       static_cast<float>(value))) +
         " %";
}

void UI__Orvix_Capture::on_slider_scroll(wxScrollEvent& event) {
  note_handler("on_slider_scroll");
  const int id = event.GetId();
  switch (id) {
    case Primary_Id::slider_exposure:
    // Skipped so that the event goes on to other handlers, such as one bound for that slider
    // itself.
    case Primary_Id::slider_display_scale: event.Skip(); return;
    case Primary_Id::slider_display_performance: update_display_performance(false); return;
    default:
      if (id == Primary_Id::slider_target_temperature) {
        show_target_temperature();
        return;
      }
      // Relies on the ids of the software sliders forming one unbroken range; an id placed between
      // them would be routed here as well.
      if (id >= Primary_Id::slider_software_gamma && id <= Primary_Id::slider_transform_coefficient) {
        software_slider_scroll(id);
        return;
      }
      update_camera_control(id);
  }
}

void UI__Orvix_Capture::on_slider_released(wxScrollEvent& event) {
  note_handler("on_slider_released");
  const int id = event.GetId();
  switch (id) {
    // The exposure is applied on release only; on_slider_scroll just passes its moves on.
    case Primary_Id::slider_exposure: apply_long_exposure(true); return;
    case Primary_Id::slider_display_scale:
    case Main_Id::slider_release_ignored: event.Skip(); return;
    case Primary_Id::slider_display_performance: update_display_performance(true); return;
    case Primary_Id::slider_target_temperature:
      show_target_temperature();
      // The temperature is sent on release, while scrolling only updates what is shown.
      if (m_slider_target_temperature) apply_control_now(25, m_slider_target_temperature->GetValue());
      return;
    default: {
      if (id >= Primary_Id::slider_software_gamma && id <= Primary_Id::slider_transform_coefficient) {
        software_slider_released(id);
        return;
      }
      // Stores the value and queues the request as during a scroll; the direct write below comes
      // on top of that.
      const int value = update_camera_control(id);
      // A long exposure keeps the capture thread busy: the control just changed is written
      // from here (by its own number: other requests may be waiting as well).
      int generic = 0;
      for (const Control_Row& row : control_rows())
        if (row.slider_id == id) generic = row.generic;
      if (id == Primary_Id::slider_usb_bandwidth) generic = 1;
      if (id == Primary_Id::slider_usb_speed) generic = 2;
      // Kind 4 is the DSLR, whose controls are left to the queue even during a long exposure.
      if (generic != 0 && long_exposure_mode && camera_kind != 4) apply_control_now(generic, value);
    }
  }
}

// Returns the value that was stored, or 0 when there was nothing to store. The ROI sliders also
// return 0, so the result alone does not tell whether a request was made.
int UI__Orvix_Capture::update_camera_control(int slider_id) {
  for (const Control_Row& row : control_rows()) {
    if (row.slider_id != slider_id || !row.slider) continue;
    const int value = row.slider->GetValue();
    if (row.text) row.text->set_stored_value(wxString::FromUTF8(row_value_text(row, value)));
    row.value->store(value);
    // Follows the store, so the request finds the new value in its field.
    request_control(row.generic);
    return value;
  }
  if (slider_id == Primary_Id::slider_usb_bandwidth || slider_id == Primary_Id::slider_usb_speed) {
    const bool bandwidth = slider_id == Primary_Id::slider_usb_bandwidth;
    qvSlider* slider = bandwidth ? m_slider_usb_bandwidth : m_slider_usb_speed;
    if (!slider) return 0;
    const int value = slider->GetValue();
    set_text(bandwidth ? m_text_usb_bandwidth : m_text_usb_speed, std::to_string(value));
    (bandwidth ? capture_state.usb_bandwidth : capture_state.usb_speed).store(value);
    request_control(bandwidth ? 1 : 2);
    // Only a speed change marks the frame rate for a restart; the bandwidth does not.
    if (!bandwidth) fps_restart_pending = true;
    return value;
  }
  if (slider_id == Primary_Id::slider_roi_horizontal || slider_id == Primary_Id::slider_roi_vertical) {
    // Either slider sends both offsets in one request. A missing slider counts as 0.
    const int x = m_slider_roi_horizontal ? m_slider_roi_horizontal->GetValue() : 0;
    const int y = m_slider_roi_vertical ? m_slider_roi_vertical->GetValue() : 0;
    set_text(m_text_roi_horizontal, std::to_string(x));
    set_text(m_text_roi_vertical, std::to_string(y));
    capture_state.roi_x = x;  // the offsets as they stand
    capture_state.roi_y = y;
    request_control(44);
  }
  return 0;
}

void UI__Orvix_Capture::apply_control_now(int generic_number, int value) {
  if (monitor_timer) monitor_timer->stop();
  // Only the request written here is taken back; a newer one stays for the capture thread.
  int32_t expected = generic_number;
  // With gain (4) just changed but 5 already pending, the comparison fails and 5 stays. The number
  // is copied to a local because a failed exchange overwrites it.
  capture_state.pending_control.compare_exchange_strong(expected, 0);
  // Waiting copies of the same request go too, since the value is written directly below; the
  // remaining ones are then handed over in their order.
  queued_controls.erase(std::remove(queued_controls.begin(), queued_controls.end(), generic_number),
                        queued_controls.end());
  hand_over_queued_controls();
  // Number 3 gets the queue handling above but no direct write.
  if (generic_number == 3 || !processor) return;
  const int32_t id = processor->map_control_id(generic_number);
  if (id == Orvix::control_absent) return;
  try {
    processor->set_control(id, value);
  } catch (const std::exception& e) {
    // A refused write is only logged; the slider and the stored field keep the new value.
    log_line(std::string("[EVENTS]  Unable to set camera value during long exposure: ") + e.what(), 31);
  }
}

void UI__Orvix_Capture::on_text_enter(wxCommandEvent& event) {
  note_handler("on_text_enter");
  const int id = event.GetId();
  if (id == Primary_Id::text_endpoint_trim) {
    if (m_text_endpoint_trim) m_text_endpoint_trim->ChangeValue(m_text_endpoint_trim->GetValue() + " %");
    return;
  }
  static constexpr int boxes[] = {16000, 16003, 16004, 16005, 16007, 16008,
                                  16009, 16010, 16011, 16012, 16013, 16014};
  // Enter in a box outside this list is passed on untouched.
  if (std::find(std::begin(boxes), std::end(boxes), id) == std::end(boxes)) {
    event.Skip();
    return;
  }
  for (const Control_Row& row : control_rows()) {
    if (!row.text || row.text->GetId() != id || !row.slider) continue;
    const std::string typed(row.text->GetValue().utf8_str());
    const int minimum = row.slider->GetMin();
    const int maximum = row.slider->GetMax();
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would make a good
    // number look bad.
    errno = 0;
    char* end = nullptr;
    // Parsing stops at the first character that is not part of the number, so "45 %" reads as 45
    // and the box can be entered again as it is shown.
    const long long number = std::strtoll(typed.c_str(), &end, 10);
    // Text without a number is refused, never taken as 0.
    const bool read = end != typed.c_str() && errno != ERANGE;
    if (user_settings.display_units) {
      if (!read || number > 100 || number < 0) {
        show_message("Value out of range\n\nValues should be entered as a percentage.", "Error",
                     Dialog_Icon::error, static_cast<wxWindow*>(this));
      } else {
        // Turns the percentage into a slider position, rounding down and adding 1, then clamps it.
        // In a range of 0 to 400, 50 gives 201, and 100 gives 401, which the clamp brings back to
        // 400. The 64-bit arithmetic keeps wide ranges from overflowing.
        const int64_t position = static_cast<int64_t>(minimum) +
                                 (number * (static_cast<int64_t>(maximum) - minimum)) / 100 + 1;
        row.slider->SetValue(static_cast<int>(std::clamp<int64_t>(position, minimum, maximum)));
      }
    } else if (!read || number < minimum || number > maximum) {
      show_message("Value out of range for this control.\n\nMinium = " + std::to_string(minimum) +
                       " Maximum = " + std::to_string(maximum),
                   "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    } else {
      row.slider->SetValue(static_cast<int>(number));
    }
    // The box is rewritten from the slider and the value commanded as for a slider move.
    auto* changed = new wxScrollEvent(wxEVT_SCROLL_CHANGED, row.slider_id);
    changed->SetEventObject(row.slider);
    GetEventHandler()->QueueEvent(changed);
    return;
  }
}

// ---- Automatic modes ----

void UI__Orvix_Capture::on_auto_white_balance(wxCommandEvent& /*event*/) {
  note_handler("on_auto_white_balance");
  // The new state is the opposite of the stored one, not of the button's label.
  set_auto_white_balance(!capture_state.auto_white_balance.load());
}

void UI__Orvix_Capture::on_auto_gain(wxCommandEvent& /*event*/) {
  note_handler("on_auto_gain");
  set_auto_gain(!capture_state.auto_gain.load());
}

void UI__Orvix_Capture::set_auto_white_balance(bool on) {
  if (!processor) return;
  try {
    // The camera is asked first. If it throws, the stored state has not changed yet, and the
    // handler below only has to put the display back.
    processor->set_control(processor->map_control_id(47), on ? 1 : 0);
    capture_state.auto_white_balance = on;
    show_auto_white_balance(on);
    // The same request number that on_one_touch uses for white balance.
    request_control(73);
    if (m_button_one_touch) m_button_one_touch->Enable(!on);
    for (wxTextCtrl* box : {static_cast<wxTextCtrl*>(m_text_wb_red), static_cast<wxTextCtrl*>(m_text_wb_green),
                            static_cast<wxTextCtrl*>(m_text_wb_blue), static_cast<wxTextCtrl*>(m_text_wb_general)})
      if (box) box->Enable(!on);
  } catch (const std::exception& e) {
    show_message(std::string(on ? "The camera rejected your automatic white balance request. Falling back "
                                  "to the previous value.\n\n"
                                : "The camera rejected your manual white balance request. Falling back to "
                                  "the previous value.\n\n") +
                     e.what(),
                 "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    show_auto_white_balance(!on);
  }
}

void UI__Orvix_Capture::set_auto_gain(bool on) {
  if (!processor) return;
  try {
    // Here the display changes before the camera is asked, so the handler has to undo it. Refused
    // on the way to automatic, show_auto_gain(false, true) brings the stored gain back to the
    // slider and box.
    show_auto_gain(on, !on);
    processor->set_control(processor->map_control_id(45), on ? 1 : 0);
    capture_state.auto_gain = on;
  } catch (const std::exception& e) {
    show_message(std::string("The camera rejected your command. Falling back to the previous value.\n\n") +
                     e.what(),
                 "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    show_auto_gain(!on, on);
  }
}

void UI__Orvix_Capture::show_auto_white_balance(bool on) {
  qvSlider* const sliders[] = {m_slider_wb_general, m_slider_wb_red, m_slider_wb_blue, m_slider_wb_green};
  for (qvSlider* s : sliders) {
    if (!s) continue;
    s->Enable(!on);
    // The slider positions are given up here, and switching to manual does not bring them back in
    // this method. The boxes are enabled or disabled by the callers.
    if (on) s->SetValue(0);
  }
  if (on)
    for (wxTextCtrl* box : {static_cast<wxTextCtrl*>(m_text_wb_general), static_cast<wxTextCtrl*>(m_text_wb_red),
                            static_cast<wxTextCtrl*>(m_text_wb_blue), static_cast<wxTextCtrl*>(m_text_wb_green)})
      set_text(box, "AUTO");
  if (m_button_auto_wb) m_button_auto_wb->SetLabel(on ? "Auto WB: ON" : "Auto WB: OFF");
}

// Automatic parks the slider at its minimum and ignores refresh_value. In manual, refresh_value
// decides whether the stored gain is put back or the widgets keep what they show.
void UI__Orvix_Capture::show_auto_gain(bool on, bool refresh_value) {
  if (m_button_auto_gain) m_button_auto_gain->SetLabel(on ? "Auto Gain: ON" : "Auto Gain: OFF");
  if (!m_slider_gain) return;
  if (on) {
    m_slider_gain->Disable();
    m_slider_gain->SetValue(m_slider_gain->GetMin());
    set_text(m_text_gain, "AUTO");
    return;
  }
  m_slider_gain->Enable();
  if (refresh_value) {
    m_slider_gain->SetValue(capture_state.gain.load());
    set_text(m_text_gain, row_value_text(control_rows().front(), capture_state.gain.load()));
  }
}

void UI__Orvix_Capture::init_auto_controls() {
  // Cleared before the processor check, so that without a camera all seven controls read as
  // unsupported.
  for (int g = 45; g <= 51; ++g) control_supported[static_cast<size_t>(g)] = false;
  if (!processor) return;
  for (int g = 45; g <= 51; ++g) {
    const int32_t id = processor->map_control_id(g);
    if (id == Orvix::control_absent) continue;
    const bool supported = processor->is_control_supported(id);
    control_supported[static_cast<size_t>(g)] = supported;
    if (!supported) continue;
    if (g == 45) {
      // The camera's own state is taken over at start and the display follows it. False leaves the
      // gain slider's value alone.
      capture_state.auto_gain = processor->get_auto_control_state(45) != 0;
      show_auto_gain(capture_state.auto_gain.load(), false);
    } else if (g == 46) {
      capture_state.auto_exposure = processor->get_auto_control_state(46) != 0;
      show_auto_exposure(capture_state.auto_exposure.load(), false);
    } else if (g == 47) {
      capture_state.auto_white_balance = processor->get_auto_control_state(47) != 0;
      show_auto_white_balance(capture_state.auto_white_balance.load());
    }
  }
  // Worked out after the loop from the stored states, so the boxes are also set right for a camera
  // without these automatic controls.
  const bool wb_manual = !capture_state.auto_white_balance.load();
  for (wxTextCtrl* box : {static_cast<wxTextCtrl*>(m_text_wb_red), static_cast<wxTextCtrl*>(m_text_wb_green),
                          static_cast<wxTextCtrl*>(m_text_wb_blue), static_cast<wxTextCtrl*>(m_text_wb_general)})
    if (box) box->Enable(wb_manual);
  if (m_text_exposure) m_text_exposure->Enable(!capture_state.auto_exposure.load());
  if (m_text_gain) m_text_gain->Enable(!capture_state.auto_gain.load());
}

// ---- USB controls ----

void UI__Orvix_Capture::on_usb_bandwidth_auto(wxCommandEvent& /*event*/) {
  note_handler("on_usb_bandwidth_auto");
  // Flipped before apply_usb_control_auto, which reads this flag to choose its direction.
  usb_bandwidth_auto = !usb_bandwidth_auto;
  if (m_slider_usb_bandwidth) {
    if (usb_bandwidth_auto)
      m_slider_usb_bandwidth->SetToolTip("Click the 'Auto' button to allow changes");
    else
      m_slider_usb_bandwidth->UnsetToolTip();
  }
  if (m_button_usb_bandwidth_auto) m_button_usb_bandwidth_auto->SetLabel(usb_bandwidth_auto ? "Auto" : "Off");
  apply_usb_control_auto(1);
}

void UI__Orvix_Capture::on_usb_speed_auto(wxCommandEvent& /*event*/) {
  note_handler("on_usb_speed_auto");
  usb_speed_auto = !usb_speed_auto;
  if (m_slider_usb_speed) {
    if (usb_speed_auto)
      m_slider_usb_speed->SetToolTip("Click the 'Auto' button to allow changes");
    else
      m_slider_usb_speed->UnsetToolTip();
  }
  if (m_button_usb_speed_auto) m_button_usb_speed_auto->SetLabel(usb_speed_auto ? "Auto" : "Off");
  apply_usb_control_auto(2);
}

// Takes 1 for bandwidth; any other number means speed.
void UI__Orvix_Capture::apply_usb_control_auto(int g) {
  if (!processor) return;
  const bool bandwidth = g == 1;
  const bool automatic = bandwidth ? usb_bandwidth_auto : usb_speed_auto;
  qvSlider* slider = bandwidth ? m_slider_usb_bandwidth : m_slider_usb_speed;
  wxTextCtrl* box = bandwidth ? m_text_usb_bandwidth : m_text_usb_speed;
  std::atomic<int32_t>& stored = bandwidth ? capture_state.usb_bandwidth : capture_state.usb_speed;
  try {
    const int32_t id = processor->map_control_id(g);
    int32_t value = 0;
    // In automatic mode the value read here is the one shown. In manual mode it is replaced by the
    // last stored one, which is then written to the camera, so the user's earlier setting returns.
    processor->get_control_value(id, value, automatic);
    if (!automatic) {
      value = stored.load();
      processor->set_control(id, value);
    }
    // The widgets change only after the camera calls, so an exception leaves them as they were.
    if (slider) {
      slider->Enable(!automatic);
      slider->SetValue(value);
    }
    if (box) {
      box->SetEditable(!automatic);
      box->ChangeValue(std::to_string(value));
    }
  } catch (const std::exception& e) {
    log_line(std::string("[MAIN] Unable to set automatic value for the USB control") + e.what(), 35);
  }
}

// ---- One-touch and read-backs ----

void UI__Orvix_Capture::on_one_touch(wxCommandEvent& event) {
  note_handler("on_one_touch");
  int command = 0;
  switch (event.GetId()) {
    case Primary_Id::button_gain_one_touch: command = 71; break;
    case Primary_Id::button_exposure_one_touch: command = 72; break;
    case Primary_Id::button_one_touch: command = 73; break;
    default: return;
  }
  if (!processor) return;
  try {
    // The camera's control number lies 22 below the request number: 71, 72 and 73 become 49, 50
    // and 51, within the range init_auto_controls checks.
    processor->set_control(processor->map_control_id(command - 22), 1);
    // Requested only once the camera has accepted the command; an exception skips it.
    request_control(command);
  } catch (const std::exception& e) {
    show_message(std::string("One touch control failed.\n\n") + e.what(), "Warning", Dialog_Icon::exclamation,
                 static_cast<wxWindow*>(this));
  }
}

void UI__Orvix_Capture::on_control_read_back(wxCommandEvent& event) {
  note_handler("on_control_read_back");
  switch (event.GetId()) {
    case ID_ONE_TOUCH_WB_DONE: {
      // All four values are loaded before the first widget is touched.
      const std::pair<qvSlider*, std::pair<qvTextCtrl*, int32_t>> rows[] = {
          {m_slider_wb_red, {m_text_wb_red, capture_state.wb_red.load()}},
          {m_slider_wb_green, {m_text_wb_green, capture_state.wb_green.load()}},
          {m_slider_wb_blue, {m_text_wb_blue, capture_state.wb_blue.load()}},
          {m_slider_wb_general, {m_text_wb_general, capture_state.white_balance.load()}}};
      for (const auto& [slider, box] : rows) {
        if (slider) slider->SetValue(box.second);
        set_text(box.first, std::to_string(box.second));
      }
      break;
    }
    case ID_ONE_TOUCH_GAIN_DONE:
      if (m_slider_gain) m_slider_gain->SetValue(capture_state.gain.load());
      set_text(m_text_gain, row_value_text(control_rows().front(), capture_state.gain.load()));
      break;
    case ID_ONE_TOUCH_EXPOSURE_DONE:
      if (m_slider_exposure) m_slider_exposure->set_value(capture_state.exposure.load());
      // The slider takes the exposure in camera units and the box shows whole milliseconds: 250000
      // at 1000 units per millisecond reads "250 ms".
      set_text(m_text_exposure, std::to_string(capture_state.exposure.load() / exposure_units()) + " ms");
      break;
    default: break;
  }
}

// ---- Display scale and performance ----

void UI__Orvix_Capture::apply_display_scale(int scale) {
  if (m_sizer_preview) m_sizer_preview->Layout();
  set_text(m_text_display_scale, std::to_string(scale) + " %");
  // The percentage is stored as a factor: 75 becomes 0.75.
  capture_state.display_scale = scale / 100.0;
}

void UI__Orvix_Capture::on_display_scale_slider(wxScrollEvent& /*event*/) {
  note_handler("on_display_scale_slider");
  if (!m_slider_display_scale) return;
  apply_display_scale(m_slider_display_scale->GetValue());
  // A free slider position need not match a preset, so the preset choice is emptied.
  if (m_choice_display_scale) m_choice_display_scale->SetSelection(wxNOT_FOUND);
}

void UI__Orvix_Capture::on_display_scale(wxCommandEvent& /*event*/) {
  note_handler("on_display_scale");
  if (!m_choice_display_scale) return;
  const int selection = m_choice_display_scale->GetSelection();
  // The first entry, like no selection at all, leaves the scale alone but still raises
  // display_size_changed below.
  if (selection > 0) {
    const std::string text = replace_all(std::string(m_choice_display_scale->GetStringSelection().utf8_str()), "%", false);
    char* end = nullptr;
    const long scale = std::strtol(text.c_str(), &end, 10);
    // No digits were read; returning here keeps the current scale and raises no flag.
    if (end == text.c_str()) {
      log_line("[EVENTS] Unable to extract integer value from string", 31);
      return;
    }
    if (m_slider_display_scale) m_slider_display_scale->SetValue(static_cast<int>(scale));
    apply_display_scale(static_cast<int>(scale));
  }
  capture_state.display_size_changed = true;
}

void UI__Orvix_Capture::on_display_scale_text(wxCommandEvent& /*event*/) {
  note_handler("on_display_scale_text");
  if (!camera_connected.load() || !m_text_display_scale) return;
  const std::string typed(m_text_display_scale->GetValue().utf8_str());
  char* end = nullptr;
  const long scale = std::strtol(typed.c_str(), &end, 10);
  // Text without a leading number is ignored without a message; "80 %" reads as 80.
  if (end == typed.c_str()) return;
  if (m_slider_display_scale) m_slider_display_scale->SetValue(static_cast<int>(scale));
  apply_display_scale(static_cast<int>(scale));
  capture_state.display_size_changed = true;
}

void UI__Orvix_Capture::update_display_performance(bool store) {
  if (!m_slider_display_performance) return;
  static constexpr const char* texts[] = {"Max Quality",   "Favour Quality",
                                          "Favour Speed",  "Faster Update",
                                          "Faster Update / Lower Quality", "Max Speed / Lower Quality"};
  // Clamped to the six texts, so the index cannot leave the array whatever range the slider has.
  const int value = std::clamp(m_slider_display_performance->GetValue(), 0, 5);
  set_text(m_text_display_performance, texts[value]);
  // While the slider is dragged only the text follows. On release the level is stored one higher
  // than the position, so 2, "Favour Speed", becomes 3, and the change flag is raised after it.
  if (store) {
    capture_state.display_performance = value + 1;
    capture_state.display_performance_changed = true;
  }
}

void UI__Orvix_Capture::on_display_performance_check(wxCommandEvent& /*event*/) {
  note_handler("on_display_performance_check");
  const bool on = m_check_display_performance && m_check_display_performance->GetValue();
  if (m_slider_display_performance) m_slider_display_performance->Enable(on);
  if (m_text_display_performance) m_text_display_performance->Enable(on);
  // The check box only switches the feature on or off; the level set by the slider stays stored.
  capture_state.display_performance_active = on;
  capture_state.display_performance_changed = true;
  fps_restart_pending = true;
}
