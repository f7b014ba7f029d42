// The exposure panel: the slider with its range choice, typed exposures, short exposures
// applied at once, long exposures started on release and counted down, the camera mode, the
// exposure delay and automatic exposure. GUI thread only; the capture thread learns of a new
// exposure through Capture_State (the value first, then the request).

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>

#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "ui/Exposure_Ranges.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

// Shown on the slider while it is disabled for typed exposures. select_exposure_range takes it off
// again when a range is picked.
constexpr const char* locked_tip = "Disable text entry mode to change this control";
// Set by apply_slider_exposure when it shows a value without applying it.
constexpr const char* release_tip = "Exposure is not applied until the slider is released.";

// Writes a box without a text event: ChangeValue stays silent where SetValue would send
// wxEVT_TEXT, the event type this window also uses for its messages. A missing box is ignored, so
// callers need no check.
void set_text(wxTextCtrl* box, const std::string& text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

}  // namespace

// Tells how many native exposure units make one millisecond. Slider, limits and
// capture_state.exposure hold native units, while texts and thresholds are in milliseconds. With
// 10 units per ms, a slider value of 25000 is 2500 ms. Without a camera, or when it reports zero
// or less, the result is 1, so callers may divide by it unchecked.
int32_t UI__Orvix_Capture::exposure_units() const {
  int32_t u = processor ? processor->exposure_units_per_ms() : 1;
  if (u <= 0) u = 1;
  return u;
}

// False also when no camera is open. The callers use it to decide whether values may be read as
// milliseconds; otherwise the raw number is shown and long exposures and typed entry are refused.
bool UI__Orvix_Capture::absolute_exposure() const {
  return processor && processor->has_absolute_exposure();
}

// The label's width changes with its text, so the row with the progress gauge is laid out again
// after each change.
void UI__Orvix_Capture::set_exposure_status(const std::string& text) {
  if (m_label_exposure_time) m_label_exposure_time->set_label(wxString::FromUTF8(text));
  if (m_sizer_exposure_progress) m_sizer_exposure_progress->Layout();
}

// Fills the panel from the camera's limits, given in native units. On a stream restart the whole
// block is skipped, so the range, text and slider position the user had stay as they are, and just
// the shared exposure is refreshed at the end.
void UI__Orvix_Capture::setup_exposure_control(int64_t current, int64_t maximum, int64_t minimum,
                                               int32_t step) {
  if (!restarting) {
    const int32_t u = exposure_units();
    const bool absolute = absolute_exposure();
    const std::string value_text =
        absolute ? std::to_string(current / u) + " ms" : std::to_string(current);
    // The limits must be stored before fill_exposure_ranges is called, since it reads them from
    // these members instead of taking them as arguments.
    exposure_initial = current;
    exposure_min = minimum;
    exposure_max = maximum;
    const Exposure_Range_List ranges = fill_exposure_ranges();
    // Has to follow fill_exposure_ranges, which clears the list. Being added last matters too:
    // enter_text_entry_mode finds this item by taking the last one.
    if (absolute && m_choice_exposure_scale) m_choice_exposure_scale->Append("Text Entry Mode");
    if (m_text_exposure) m_text_exposure->SetEditable(absolute);
    set_text(m_text_exposure, value_text);
    // The range goes in before the value, so that the current exposure is placed against the new
    // limits and not those of the previous camera. A step of zero or less becomes 1, which keeps
    // the arrow keys working.
    if (m_slider_exposure) {
      m_slider_exposure->set_divisor(u);
      m_slider_exposure->SetLineSize(step > 0 ? step : 1);
      m_slider_exposure->set_range(ranges.slider_minimum, ranges.slider_maximum);
      m_slider_exposure->set_value(current);
    }
    // Needs more than a full second, compared after whole division. With 10 units per ms a maximum
    // of 10000 gives 1000 and fails, while 10010 gives 1001 and passes.
    long_exposure_possible = maximum / u > 1000 && absolute;
    // The general id is translated into the camera's own, and may come back as absent. Both tests
    // are needed before the control is read; on_camera_mode writes the same control.
    const int32_t mode_id = processor ? processor->map_control_id(21) : Orvix::control_absent;
    camera_mode_supported = processor && mode_id != Orvix::control_absent &&
                            processor->is_control_supported(mode_id);
    if (camera_mode_supported && m_choice_exposure_mode) {
      // Any value other than zero counts as the second choice. The selection is remembered so that
      // on_camera_mode can tell a real change from a repeated one and can go back to it.
      camera_mode_selection = processor->poll_control_value(mode_id) != 0 ? 1 : 0;
      m_choice_exposure_mode->SetSelection(camera_mode_selection);
    }
    exposure_controls_ready = true;
  }
  // Runs on restarts as well. The value is read back from the slider, so the capture side gets
  // what the panel really holds, even where that differs from the camera's reported exposure.
  if (m_slider_exposure) capture_state.exposure = m_slider_exposure->get_value();
}

// Empty when the label has not been created. The text is copied into a string of its own, because
// the UTF-8 buffer from the label ends with the expression.
std::string UI__Orvix_Capture::exposure_status() const {
  return m_label_exposure_time ? std::string(m_label_exposure_time->GetLabel().utf8_str()) : std::string();
}

// Rebuilds the choice of ranges from the stored limits and returns the list, whose slider bounds
// the caller needs. Clearing also drops the text entry item, which setup_exposure_control adds
// again.
Exposure_Range_List UI__Orvix_Capture::fill_exposure_ranges() {
  const Exposure_Range_List list =
      exposure_range_list(exposure_min, exposure_max, exposure_units(), absolute_exposure());
  if (m_choice_exposure_scale) {
    m_choice_exposure_scale->Clear();
    m_choice_exposure_scale->Enable();
    for (const std::string& item : list.items) m_choice_exposure_scale->Append(item);
    m_choice_exposure_scale->SetSelection(list.selected);
  }
  // Remembers the range in force. apply_long_exposure returns the choice to this index when the
  // user declines an exposure.
  exposure_range_index = list.selected;
  return list;
}

// Works from the item's label, not its position, so the labels made by exposure_range_list must be
// ones that exposure_range_bounds can read back. Either the slider is locked for typed values, or
// it gets the range's bounds and the resulting exposure is applied at once.
void UI__Orvix_Capture::select_exposure_range() {
  if (!m_choice_exposure_scale || !m_slider_exposure) return;
  const std::string item(m_choice_exposure_scale->GetStringSelection().utf8_str());
  const int32_t u = exposure_units();
  if (item == "Text Entry Mode") {
    // Passes false because the user has just picked this item, so there is nothing left to select.
    enter_text_entry_mode(false);
    m_slider_exposure->Disable();
    m_slider_exposure->SetToolTip(locked_tip);
    return;
  }
  const std::optional<Exposure_Range> range = exposure_range_bounds(item, exposure_min, exposure_max, u);
  // A label that is no known range, such as an empty selection, changes nothing.
  if (!range) return;
  log_line("[MAIN] Exposure range selected = " + std::to_string(range->minimum) + " to " +
               std::to_string(range->maximum),
           37);
  m_slider_exposure->set_range(range->minimum, range->maximum);
  m_slider_exposure->Enable();
  m_slider_exposure->UnsetToolTip();
  // Pulls the old exposure into the new range. With bounds 10000 to 50000, a value of 5000 becomes
  // 10000 and 80000 becomes 50000, while 20000 stays.
  const int64_t value = m_slider_exposure->get_value();
  if (value >= range->maximum)
    m_slider_exposure->set_value(range->maximum);
  else if (value <= range->minimum)
    m_slider_exposure->set_value(range->minimum);
  // Long ranges go straight to apply_long_exposure, so even exactly 1000 ms starts as a long
  // exposure here. Through apply_slider_exposure the same value would count as short.
  if (range->long_range) {
    set_text(m_text_exposure, duration_text(m_slider_exposure->get_value() / u, true));
    apply_long_exposure(false);
  } else {
    apply_slider_exposure();
  }
  text_entry_mode = false;
  m_slider_exposure->Enable();
  m_slider_exposure->UnsetToolTip();
}

// Shows exposures below one millisecond in microseconds, where whole division would give 0 ms. For
// those the slider's native value is used and the argument is ignored. For camera kind 0 a unit
// counts as 100 us: a value of 5 with 10 units per ms reads "500 us". For other kinds the number
// is shown as it is.
void UI__Orvix_Capture::show_short_exposure_value(int64_t ms) {
  if (!m_slider_exposure) return;
  const int64_t value = m_slider_exposure->get_value();
  if (value < exposure_units()) {
    set_text(m_text_exposure, std::to_string(camera_kind == 0 ? value * 100 : value) + " us");
    return;
  }
  if (filter_wheel && use_filter_ratios) show_filter_ratio_text();
  set_text(m_text_exposure, std::to_string(ms) + " ms");
}

// Handles a moved slider or a typed value. Returns 0 when there is nothing more to do, and 1 when
// the value has been shown but not applied. apply_typed_exposure follows a nonzero result with
// apply_long_exposure; the slider handler ignores it, so dragging across long values does not
// start one exposure after another.
int UI__Orvix_Capture::apply_slider_exposure() {
  if (!m_slider_exposure) return 0;
  if (camera_kind == 4) return apply_dslr_slider();  // the DSLR shutter-speed path is its own
  // Explained once: the flag set below keeps the message from returning with each further movement
  // of the slider.
  if (filter_wheel && use_filter_ratios && !filter_ratio_notice_shown) {
    show_message(
        "You are using filter ratios to automatically adjust the exposure. Changing this value will "
        "affect all filter exposures.\n\nTo correctly use filter rations, set the exposure for one "
        "filter and then allow the filter ratios to automatically adjust the exposure based on the "
        "rations entered in the filter wheel configuration window.",
        "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    filter_ratio_notice_shown = true;
  }
  const int32_t u = exposure_units();
  const int64_t value = m_slider_exposure->get_value();
  const int64_t ms = value / u;
  const bool absolute = absolute_exposure();
  const bool release = capture_state.release_to_apply.load();
  // Amounts to: wait if release-to-apply is on, or if the camera has absolute exposure and the
  // value is above 1000 ms. So 1000 ms is applied at once and 1001 ms waits. Without absolute
  // exposure the number is no reliable time, and length alone does not hold it back.
  if ((ms > 1000 && (absolute || release)) || (ms <= 1000 && release)) {
    m_slider_exposure->SetToolTip(release_tip);
    if (ms >= 1000)
      set_text(m_text_exposure, duration_text(ms, false));
    else
      show_short_exposure_value(ms);
    return 1;
  }
  // Without absolute exposure the native number is shown bare, since a unit of time would be
  // wrong.
  if (absolute)
    show_short_exposure_value(ms);
  else
    set_text(m_text_exposure, std::to_string(value));
  // A running long exposure has to be given up before a short one can take its place. Long mode
  // ends just when the camera reports the cancel as done. A refusal or an exception does not stop
  // the new value from being stored and requested below.
  if (long_exposure_mode) {
    log_line("[EVENTS] Cancelling previous exposure", 37);
    try {
      if (processor && processor->cancel_exposure(false)) end_long_exposure_mode();
    } catch (const std::exception& e) {
      log_line(std::string("[EVENTS] Unable to cancel the exposure: ") + e.what(), 31);
    }
  }
  // From here on this range counts as the one in force, to which a declined long exposure returns.
  if (m_choice_exposure_scale) exposure_range_index = m_choice_exposure_scale->GetSelection();
  fps_restart_pending = true;
  // Stored ahead of the request: the other way round, the capture thread could answer the request
  // while the old exposure was still in place.
  capture_state.exposure = value;
  request_control(3);
  set_connection_monitor_timer();
  log_line("[EVENTS] New short exposure is: " + std::to_string(capture_state.exposure.load() / u) + " ms", 37);
  return 0;
}

// Asks about unusually long exposures. The limit of 150000 ms is tested by the callers, so a new
// caller has to do the same.
bool UI__Orvix_Capture::confirm_long_exposure(int64_t ms) {
  return ask_yes_no("Exposure is: " + duration_text(ms, true) + "\n\nDo you want to apply this exposure?",
                    "Warning", Dialog_Icon::question, static_cast<wxWindow*>(this));
}

// Applies the slider's value as a long exposure. It shows the starting text, switches the camera
// to long mode if needed, tries to cancel what is running, then publishes the new value and starts
// the countdown. It does nothing without absolute exposure.
void UI__Orvix_Capture::apply_long_exposure(bool reselect) {
  if (!absolute_exposure() || !m_slider_exposure) return;
  const int32_t u = exposure_units();
  const int64_t value = m_slider_exposure->get_value();
  const int64_t ms = value / u;
  // In this mode values of any length take this path and are requested directly, without long
  // mode, gauge or timers. That is how a typed 500 ms gets applied when apply_slider_exposure has
  // held it back.
  if (capture_state.release_to_apply.load()) {
    capture_state.exposure = value;
    request_control(3);
    log_line("[EVENTS] V4L2 Exposure mode is now Release to Apply", 37);
    log_line("[EVENTS] New short exposure is: " + std::to_string(ms) + " ms", 37);
    return;
  }
  // Shorter values belong to apply_slider_exposure, which has applied them already when
  // release-to-apply is off.
  if (ms < 1000) return;
  // 150000 ms passes without a question and 150001 ms asks. In text entry mode the question is
  // left out, because apply_typed_exposure has put it before coming here.
  if (ms > 150000 && !text_entry_mode && !confirm_long_exposure(ms)) {
    // Back to the range and exposure in force. The range's bounds are restored without
    // applying it again: that would ask the same question once more, or restart the running
    // exposure.
    if (m_choice_exposure_scale) m_choice_exposure_scale->SetSelection(exposure_range_index);
    if (reselect && m_choice_exposure_scale) {
      const std::string item(m_choice_exposure_scale->GetStringSelection().utf8_str());
      if (const auto range = exposure_range_bounds(item, exposure_min, exposure_max, u))
        m_slider_exposure->set_range(range->minimum, range->maximum);
    }
    // The shared exposure has not been overwritten at this point, so it still holds the value to
    // go back to. Storing the new one earlier would break this.
    m_slider_exposure->set_value(capture_state.exposure.load());
    return;
  }
  set_exposure_status("Exposure Starting, Please Wait...");
  if (m_choice_exposure_scale) exposure_range_index = m_choice_exposure_scale->GetSelection();
  capture_state.exposure = value;
  log_line("[EVENTS] Attempting to cancel previous exposure", 37);
  // Entered when coming from short exposures; a change from one long exposure to another leaves
  // the mode alone.
  if (!long_exposure_mode) {
    log_line("[EVENTS] Changing exposure mode", 37);
    try {
      if (processor) processor->set_long_exposure_mode(true);
      // Set after the camera's call, so an exception leaves the flag at false and the automatic
      // buttons visible.
      long_exposure_mode = true;
      if (m_button_auto_exposure) m_button_auto_exposure->Hide();
      if (m_button_auto_gain) m_button_auto_gain->Hide();
      refresh_controls_layout();
    } catch (const std::exception& e) {
      show_message(e.what(), "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    }
  }
  // An exception counts as a failed cancel, as does a missing camera.
  bool cancelled = false;
  try {
    cancelled = processor && processor->cancel_exposure(true);
  } catch (const std::exception&) {
    cancelled = false;
  }
  // The gauge takes the new length if the old exposure is gone or none was running. Otherwise it
  // keeps counting the old one, and finish_long_exposure sets the new length once that one ends.
  if (cancelled || !exposure_still_running) {
    if (m_gauge_exposure) {
      m_gauge_exposure->SetRange(static_cast<int>(ms));
      m_gauge_exposure->SetValue(static_cast<int>(ms));
    }
    long_exposure_ms = ms;
  }
  if (!cancelled) log_line("[EVENTS] Unable to cancel the exposure, continuing until completion", 37);
  // Remembered for the next call and for finish_long_exposure: a failed cancel means the camera
  // may still be busy with the previous exposure.
  exposure_still_running = !cancelled;
  // An open capture dialog follows the new exposure.
  if (UI__Capture_Dialog* dialog = capture_dialog()) Ovx_SendEvent(dialog).post_id(1000060);
  // Raised before the request, so that the capture thread finds both the value and this mark when
  // it responds.
  capture_state.long_exposure_started = true;
  request_control(3);
  // With a delay, or with the blocked setting of -1, the exposure does not begin now, so the
  // countdown must not start here either.
  if (capture_state.exposure_delay.load() == 0) {
    if (progress_pulse_timer) progress_pulse_timer->start(60);
    if (exposure_timer) exposure_timer->start(50);
    set_connection_monitor_timer();
  }
  // Divides twice and drops the rest: 125000 units at 10 per ms are 12500 ms, logged as 12
  // seconds.
  log_line("[EVENTS] New long exposure is: " + std::to_string(capture_state.exposure.load() / u / 1000) +
               " seconds",
           37);
}

// Opens the slider to the camera's full limits, so that a typed value is not held to the range
// chosen before. It does not lock the slider; both routes into this mode do that themselves.
void UI__Orvix_Capture::enter_text_entry_mode(bool select_item) {
  if (!absolute_exposure() || !m_slider_exposure) return;
  m_slider_exposure->set_range(exposure_min, exposure_max);
  // Relies on the text entry item being last. The count is unsigned, so an empty list must be
  // ruled out before subtracting 1.
  if (select_item && m_choice_exposure_scale && m_choice_exposure_scale->GetCount() > 0)
    m_choice_exposure_scale->SetSelection(m_choice_exposure_scale->GetCount() - 1);
  text_entry_mode = true;
}

// Puts the exposure in force back into the box after a typed value was refused or declined. It
// reads the shared value, which those paths have not changed yet.
void UI__Orvix_Capture::show_exposure_text() {
  const int32_t u = exposure_units();
  const int64_t exposure = capture_state.exposure.load();
  set_text(m_text_exposure, long_exposure_mode ? duration_text(exposure / u, true)
                                               : std::to_string(exposure / u) + " ms");
}

void UI__Orvix_Capture::show_exposure_format_help() {
  dialogs().notice_box({"Invalid Entry", exposure_format_help, Dialog_Icon::information,
                        Dialog_Buttons::ok, static_cast<wxWindow*>(this)},
                       0);
}

// The table lists a catch-all entry for Enter above this one, so this handler runs because
// on_text_enter skips the event.
void UI__Orvix_Capture::on_exposure_text_enter(wxCommandEvent& /*event*/) {
  note_handler("on_exposure_text_enter");
  if (!absolute_exposure() || !m_text_exposure) return;
  const std::optional<int64_t> ms = parse_exposure_text(std::string(m_text_exposure->GetValue().utf8_str()));
  if (ms)
    apply_typed_exposure(*ms);
  else
    show_exposure_format_help();
  // Enter leaves the slider locked, so that a stray movement cannot replace the typed value.
  // Picking a range unlocks it.
  if (m_slider_exposure) {
    m_slider_exposure->Disable();
    m_slider_exposure->SetToolTip(locked_tip);
  }
}

// Checks a typed time step by step before anything is applied: at least 1 ms, within the camera's
// limits, and confirmed if it is very long. A value that fails leaves the exposure in force
// untouched.
void UI__Orvix_Capture::apply_typed_exposure(int64_t ms) {
  if (ms < 1) {
    show_exposure_format_help();
    return;
  }
  const int32_t u = exposure_units();
  // Beyond what 64 bits hold in native units is certainly out of range.
  const bool overflow = ms > INT64_MAX / u;
  // The product is formed when it is known to fit. With 1000 units per ms, the largest accepted
  // input is 9223372036854775 ms; one more would overflow a signed 64-bit number, which is
  // undefined behaviour in C++.
  const int64_t native = overflow ? INT64_MAX : ms * u;
  if (overflow || native < exposure_min || native > exposure_max) {
    dialogs().notice_box({"Invalid Entry", exposure_out_of_range_text(exposure_min, exposure_max, u),
                          Dialog_Icon::information, Dialog_Buttons::ok, static_cast<wxWindow*>(this)},
                         0);
    show_exposure_text();
    return;
  }
  // Has to come before the slider is set, because the old range might not contain the value. It
  // also keeps apply_long_exposure from asking a second time.
  if (!text_entry_mode) enter_text_entry_mode(true);
  if (ms > 150000 && !confirm_long_exposure(ms)) {
    show_exposure_text();
    return;
  }
  if (m_slider_exposure) m_slider_exposure->set_value(native);
  // 1000 ms is finished by the first call; 1001 ms returns 1 and goes on to the long path. The
  // true argument has the slider's bounds restored if the exposure is declined there.
  if (apply_slider_exposure() != 0) apply_long_exposure(true);
  fps_restart_pending = true;
}

// The general scroll entries stand higher in the table, so this runs because they skip the event.
// Thumb tracking is among the slider's entries, which means short exposures follow the thumb while
// it is being dragged.
void UI__Orvix_Capture::on_exposure_slider(wxScrollEvent& /*event*/) {
  note_handler("on_exposure_slider");
  apply_slider_exposure();
}

void UI__Orvix_Capture::on_exposure_scale(wxCommandEvent& /*event*/) {
  note_handler("on_exposure_scale");
  select_exposure_range();
}

// Changes the mode in three steps: stop a long exposure, write the control, restart the stream.
// The remembered selection moves on after the last step, so until then the choice can be put back
// to it.
void UI__Orvix_Capture::on_camera_mode(wxCommandEvent& /*event*/) {
  note_handler("on_camera_mode");
  if (!m_choice_exposure_mode || !processor) return;
  const int selection = m_choice_exposure_mode->GetSelection();
  // Choosing the same item again must not cost a stream restart.
  if (selection == camera_mode_selection) return;
  log_line("[EVENTS] >>> Changing the camera exposure mode", 37);
  // The camera takes the new mode only once the stream change has been accepted: a declined
  // change leaves camera and choice on the old mode.
  if (!stop_long_exposure_for_change()) {
    m_choice_exposure_mode->SetSelection(camera_mode_selection);
    log_line("[EVENTS] Stream mode not changed", 37);
    return;
  }
  try {
    // A plain int thrown here stands for a camera that will not take the change at the present
    // exposure, and gets advice on what to do. Other errors show their own text.
    processor->set_control(processor->map_control_id(21), selection != 0 ? 1 : 0);
  } catch (int) {
    show_message(
        "In order to change this value, please drop the exposure to below 1000ms.\n\nOnce the value "
        "has been changed, you can set the exposure to whatever you require.",
        "Information", Dialog_Icon::information, static_cast<wxWindow*>(this));
    m_choice_exposure_mode->SetSelection(camera_mode_selection);
    return;
  } catch (const std::exception& e) {
    show_message(std::string("Unable to set control: \n\n") + e.what(), "Control Error",
                 Dialog_Icon::error, static_cast<wxWindow*>(this));
    m_choice_exposure_mode->SetSelection(camera_mode_selection);
    return;
  }
  if (restart_stream()) {
    camera_mode_selection = selection;
    // The restarted stream is asked to take up the exposure again. A failing cancel afterwards is
    // ignored, as the mode change has already gone through.
    request_control(3);
    try {
      processor->cancel_exposure(false);
    } catch (const std::exception&) {
    }
  } else {
    m_choice_exposure_mode->SetSelection(camera_mode_selection);
    log_line("[EVENTS] Stream mode not changed", 37);
  }
}

// Returns true when the caller may go ahead: there is no long exposure to stop, the camera is of
// kind 4, or the cancel worked. On false the user has been told why, so the caller just restores
// its own control.
bool UI__Orvix_Capture::stop_long_exposure_for_change() {
  if (camera_kind == 4 || !long_exposure_mode || !processor) return true;
  // Cameras of kind 1 without USB 3 are refused without an attempt to cancel.
  if (camera_kind == 1 && !processor->is_usb3_camera()) {
    show_message("You must drop the exposure to below 1000 ms to change this value.", "Warning",
                 Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    return false;
  }
  // The countdown stands still during the attempt. If the cancel fails it resumes, since the
  // exposure is still running.
  if (exposure_timer) exposure_timer->pause();
  bool cancelled = false;
  try {
    cancelled = processor->cancel_exposure(true);
  } catch (const std::exception&) {
    cancelled = false;
  }
  if (cancelled) {
    // Stopped and then set again, so that the monitor's waiting time starts afresh instead of
    // running on from the cancelled exposure.
    if (monitor_timer) monitor_timer->stop();
    set_connection_monitor_timer();
    return true;
  }
  if (exposure_timer) exposure_timer->resume();
  show_message(
      "Unable to cancel the exposure the current exposure.\n\nYou must drop the exposure to below "
      "1000 ms to change this value.",
      "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
  return false;
}

// Translates the position in the list into seconds and stores it where apply_long_exposure and
// on_exposure_loop_state look for it.
void UI__Orvix_Capture::on_exposure_delay(wxCommandEvent& /*event*/) {
  note_handler("on_exposure_delay");
  if (!m_choice_exposure_delay) return;
  static constexpr int32_t delays[] = {0, 1, 2, 5, 10, 15, 30, 60};
  const int selection = m_choice_exposure_delay->GetSelection();
  // Position 3 gives 5 seconds. A position past the table, or no selection, gives -1, which means
  // that the exposure is blocked until further notice. The order of the table must match the
  // choice's items.
  const int32_t delay = selection >= 0 && selection < 8 ? delays[selection] : -1;
  capture_state.exposure_delay = delay;
  // Without a delay the waiting must end, so the current exposure is cancelled even in short mode.
  // The status text and button are left alone in long mode.
  if (delay == 0) {
    if (!long_exposure_mode) {
      set_exposure_status("Short Exposure Mode");
      if (m_button_expose_now) m_button_expose_now->Disable();
      log_line("[EVENTS] Exposure delay has been disabled ", 37);
    }
    try {
      if (processor) processor->cancel_exposure(false);
    } catch (const std::exception&) {
      log_line("[EVENTS] Failed to cancel exposure when using the exposure delay function", 37);
    }
    return;
  }
  capture_state.exposure_delay_active = true;
  log_line(delay == -1 ? std::string("[EVENTS] Exposure delay is set to BLOCK")
                       : "[EVENTS] Exposure delay is set to " + std::to_string(delay),
           37);
  // Lets the user start an exposure without waiting, for a blocked loop as well as for a counted
  // delay.
  if (m_button_expose_now) m_button_expose_now->Enable();
}

// The number in the event is either a state code or the seconds left. The longest delay offered is
// 60, far from the codes, so the two do not collide: 7 is shown as "Delayed - Exposing in: 7s".
void UI__Orvix_Capture::on_exposure_loop_state(wxCommandEvent& event) {
  note_handler("on_exposure_loop_state");
  const int n = event.GetInt();
  if (n == 10002) {
    set_status("FPS: -", 2);
    if (!long_exposure_mode) set_exposure_status("Short Exposure Mode");
  } else if (n == 10000) {
    // The same code means two things: with the blocked setting the loop stands still, with a
    // counted delay it is about to go on.
    if (capture_state.exposure_delay.load() == -1) {
      set_status("FPS: STOPPED", 2);
      set_exposure_status("Exposure Loop Stopped");
    } else {
      set_exposure_status("Wait...");
    }
  } else {
    set_exposure_status("Delayed - Exposing in: " + std::to_string(n) + "s");
  }
  // Done for all states: no frames are due while the loop waits, and the frame rate has to be
  // measured anew afterwards.
  if (monitor_timer) monitor_timer->stop();
  fps_restart_pending = true;
}

void UI__Orvix_Capture::on_delayed_exposure(wxCommandEvent& event) {
  note_handler("on_delayed_exposure");
  set_exposure_status("Delayed - Exposing in: " + std::to_string(event.GetInt()) + "s");
}

// Ends the countdown. The length passed in is used for the log alone, where -9999 marks a
// cancelled exposure.
void UI__Orvix_Capture::finish_long_exposure(int64_t length_ms) {
  if (exposure_timer) exposure_timer->pause();
  // Taken from the shared exposure and not from the finished one, because a new value may have
  // been entered while the old exposure could not be cancelled.
  long_exposure_ms = capture_state.exposure.load() / exposure_units();
  // Makes up for the gauge update that apply_long_exposure left out in that case.
  if (exposure_still_running && m_gauge_exposure) {
    m_gauge_exposure->SetRange(static_cast<int>(long_exposure_ms));
    m_gauge_exposure->SetValue(static_cast<int>(long_exposure_ms));
  }
  log_line(length_ms == -9999 ? std::string("[MAIN] Long exposure cancalled")
                              : "[MAIN] Long exposure complete, length: " + std::to_string(length_ms) +
                                    " milliseconds",
           37);
}

// With a range of 1 and a value of 1 the gauge shows a full, still bar, as there is nothing to
// count down.
void UI__Orvix_Capture::show_short_exposure_mode() {
  long_exposure_ms = 0;
  set_exposure_status("Short Exposure Mode");
  if (m_gauge_exposure) {
    m_gauge_exposure->SetRange(1);
    m_gauge_exposure->SetValue(1);
  }
}

// Changes the widgets and nothing else; camera and shared state are up to set_auto_exposure.
// Restore matters when switching off: it brings slider and text back to the stored exposure.
void UI__Orvix_Capture::show_auto_exposure(bool on, bool restore) {
  if (on) {
    if (m_button_auto_exposure) m_button_auto_exposure->SetLabel("Auto Exposure: ON");
    if (m_slider_exposure) {
      m_slider_exposure->Disable();
      // Moves the thumb without touching the shared exposure, which is what makes a later restore
      // possible.
      m_slider_exposure->SetValue(m_slider_exposure->GetMin());
    }
    set_text(m_text_exposure, "AUTO");
    if (m_choice_exposure_scale) m_choice_exposure_scale->Disable();
    return;
  }
  if (m_button_auto_exposure) m_button_auto_exposure->SetLabel("Auto Exposure: OFF");
  if (m_slider_exposure) m_slider_exposure->Enable();
  if (m_choice_exposure_scale) m_choice_exposure_scale->Enable();
  if (restore) {
    if (m_slider_exposure) m_slider_exposure->set_value(capture_state.exposure.load());
    set_text(m_text_exposure, std::to_string(capture_state.exposure.load() / exposure_units()) + " ms");
  }
}

// Asks the camera first and lets state and panel follow, so a refusal never shows a mode the
// camera did not accept.
void UI__Orvix_Capture::set_auto_exposure(bool on) {
  if (!processor) return;
  try {
    processor->set_control(processor->map_control_id(46), on ? 1 : 0);
    capture_state.auto_exposure = on;
    // Restore is the opposite of on: leaving automatic mode has to replace "AUTO" with a real
    // value.
    show_auto_exposure(on, !on);
    if (m_text_exposure) m_text_exposure->Enable(!on);
  } catch (const std::exception& e) {
    show_message(std::string(on ? "The camera rejected your automatic exposure request. Falling back to "
                                  "the previos value.\n\n"
                                : "The camera rejected your manual exposure request. Falling back to "
                                  "the previous value.\n\n") +
                     e.what(),
                 "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    // Goes back to the opposite mode. After a refused switch to automatic, restore is true and the
    // manual value reappears. After a refused switch to manual, the panel shows automatic again
    // and restore has no effect.
    capture_state.auto_exposure = !on;
    show_auto_exposure(!on, on);
  }
}

// Toggles from the shared state and not from the button's label, so it stays right when the mode
// was changed elsewhere.
void UI__Orvix_Capture::on_auto_exposure(wxCommandEvent& /*event*/) {
  note_handler("on_auto_exposure");
  set_auto_exposure(!capture_state.auto_exposure.load());
}
