// The "Controls: Thermal" panel from the main window: the camera's temperature, cooler, fan,
// heater and target readings refreshed at the chosen period, user changes written at once,
// the mechanical shutter and fast-preview boxes with the worker's state reports, the preview
// failure notice and the DSLR battery gauge. GUI thread only: readings and writes go straight
// to the processor, which serialises its own camera I/O.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "camera/Camera_Types.h"
#include "display/qvSlider.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Thermal_Readings.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// Takes the place of a reading when the poll throws, so a stale number is not left on show as if
// it were current.
constexpr const char* error_text = "< ERROR >";
// Placeholder put up after a write is accepted. A thermal refresh replaces it in the temperature,
// fan, heater and cooler boxes; on_shutter_state and on_fast_preview_state replace it in the other
// two.
constexpr const char* wait_text = "Wait...";
// Kept as a constant because AUTO mode overwrites the tooltip and on_shutter_mode has to put this
// one back when the user leaves AUTO.
constexpr const char* manual_shutter_tip = "This checkbox will open or close the camera mechanical shutter.";

// ChangeValue, unlike SetValue, sends no text event, so filling a box from code does not look like
// typing. A null box is skipped, which lets callers pass controls without checking them.
void set_text(wxTextCtrl* box, const std::string& text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

// Selects entry `entry` when the choice has it; an entry the camera reported beyond the list
// is logged and leaves the choice as it is.
void select_entry(wxChoice* choice, int entry, const char* what) {
  if (!choice) return;
  // The sign is tested before the cast to unsigned. With 4 entries, 0 to 3 are selected, while 4
  // or -1 falls through to the log line. SetSelection sends no choice event, so a refresh does not
  // come back through on_cooler_choice as a write.
  if (entry >= 0 && static_cast<unsigned>(entry) < choice->GetCount()) {
    choice->SetSelection(entry);
    return;
  }
  log_line(std::string("[EVENTS] ") + what + " level " + std::to_string(entry) + " has no entry, ignored", 31);
}

}  // namespace

// ---- Refresh ----

void UI__Orvix_Capture::update_thermal_panel() {
  // Runs one pass over the supported controls. Every group has its own try block, so a failing
  // poll marks its own box and the remaining groups are still read.
  if (app_closing.load() || !processor) return;
  Orvix::Cam_Processor& p = *processor;
  // Turns a generic control number into the connected camera's own id before polling. Exceptions
  // are left to the try block of the calling group.
  auto reading = [&p](int generic_number) { return p.poll_control_value(p.map_control_id(generic_number)); };

  // Fan and heater differ only in these fields, so one loop body serves both.
  struct Level_Row {
    int generic;
    wxChoice* choice;
    wxTextCtrl* state;
    const char* failure;
    const char* what;
  };
  for (const Level_Row& row : {Level_Row{32, m_choice_cooling_fan, m_text_cooling_fan, "[EVENTS] Set fan failed: ", "Fan"},
                               Level_Row{33, m_choice_dew_heater, m_text_dew_heater, "[EVENTS] Set heater failed: ",
                                         "Heater"}}) {
    // The support table is indexed by generic number, the same number given to reading, not by the
    // mapped camera id.
    if (!control_supported[static_cast<size_t>(row.generic)]) continue;
    try {
      const Level_View view = level_view(reading(row.generic));
      set_text(row.state, view.text);
      select_entry(row.choice, view.selection, row.what);
      // Reached only after a successful reading; when the poll throws, the choice keeps the
      // enabled state it had.
      if (row.choice) row.choice->Enable();
    } catch (const std::exception& e) {
      log_line(row.failure + std::string(e.what()), 31);
      set_text(row.state, error_text);
    }
  }

  if (control_supported[29]) {
    try {
      const int32_t degrees = reading(29);
      // no_reading is a marker, not a temperature. It must be caught here, or it would be
      // formatted as degrees and stored in capture_state; as it is, the last real sensor
      // temperature stays stored.
      if (degrees == no_reading) {
        set_text(m_text_temperature, "< Waiting >");
      } else {
        set_text(m_text_temperature, degrees_text(degrees));
        capture_state.sensor_temperature = degrees;
      }
    } catch (const std::exception& e) {
      log_line(std::string("[EVENTS] Get temperature error") + e.what(), 31);
      set_text(m_text_temperature, error_text);
    }
  }

  // Support is judged by control 24, the one on_cooler_choice writes, while the status shown comes
  // from control 27.
  if (control_supported[24]) {
    try {
      const Cooler_View view = cooler_status_view(reading(27));
      set_text(m_text_cooler_state, view.text);
      select_entry(m_choice_cooler_state, view.selection, "Cooler");
      if (m_choice_cooler_state && !view.enabled) m_choice_cooler_state->Disable();
    } catch (const std::exception& e) {
      log_line(std::string("[EVENTS] Get cooler status error: ") + e.what(), 31);
      set_text(m_text_cooler_state, error_text);
    }
  }

  if (control_supported[25]) {
    try {
      const int32_t target = reading(25);
      if (target == no_reading) {
        set_text(m_text_target_temperature, error_text);
      } else {
        set_text(m_text_target_temperature, degrees_text(target));
        // The slider follows the setpoint the camera reports. remembered_target_temp is not
        // touched here; show_target_temperature sets it from the slider.
        if (m_slider_target_temperature) m_slider_target_temperature->SetValue(target);
      }
    } catch (const std::exception& e) {
      log_line(std::string("[EVENTS] Get setpoint value error: ") + e.what(), 31);
      set_text(m_text_target_temperature, error_text);
    }
  }
}

void UI__Orvix_Capture::on_cooler_update_period(wxCommandEvent& /*event*/) {
  note_handler("on_cooler_update_period");
  // The timer is created on first use; later calls reuse it and only hand it the new period.
  if (!cooler_timer) cooler_timer = std::make_unique<OvxTimer>(this, Main_Id::timer_cooler);
  // Entry 2 stands in when the choice control does not exist.
  const int32_t period = cooler_period_ms(m_choice_cooler_update ? m_choice_cooler_update->GetSelection() : 2);
  cooler_timer->start(period);
  // Integer division drops any fraction: 1500 ms would be logged as 1 second.
  log_line("[EVENTS] Cooler / Temperature update set at " + std::to_string(period / 1000) + " seconds", 37);
}

// ---- User changes ----

void UI__Orvix_Capture::show_target_temperature() {
  // Copies the slider position to the text box and to remembered_target_temp. Nothing is sent to
  // the camera from here.
  if (!m_slider_target_temperature) return;
  const int value = m_slider_target_temperature->GetValue();
  set_text(m_text_target_temperature, degrees_text(value));
  remembered_target_temp = value;
}

// One handler for three choices: the event id picks the control number, the widgets and the
// remembered value, then a common path does the write. The entry's index is itself the value sent,
// so the order of entries in each list must match the camera's levels.
void UI__Orvix_Capture::on_cooler_choice(wxCommandEvent& event) {
  note_handler("on_cooler_choice");
  if (!processor) return;
  struct Target {
    int generic;
    wxChoice* choice;
    wxTextCtrl* state;
    int* remembered;
    const char* refusal;
  } target{};
  switch (event.GetId()) {
    case Primary_Id::choice_cooling_fan:
      target = {32, m_choice_cooling_fan, m_text_cooling_fan, &remembered_fan,
                "Unable to change the status of the cooler fan\n\n"};
      break;
    case Primary_Id::choice_dew_heater:
      target = {33, m_choice_dew_heater, m_text_dew_heater, &remembered_heater, ""};
      break;
    case Primary_Id::choice_cooler_state:
      target = {24, m_choice_cooler_state, m_text_cooler_state, &remembered_cooler, ""};
      break;
    // An unknown id leaves before anything is written; target would still hold null pointers.
    default: return;
  }
  if (!target.choice) return;
  const int entry = target.choice->GetSelection();
  try {
    // The write comes first on purpose: if it throws, neither the state box nor the remembered
    // value changes, so only accepted entries are remembered.
    processor->set_control(processor->map_control_id(target.generic), entry);
    set_text(target.state, wait_text);
    *target.remembered = entry;
  } catch (const std::exception& e) {
    // The refusal prefix is empty for heater and cooler, so their dialog shows the exception text
    // alone.
    show_message(target.refusal + std::string(e.what()), "Warning", Dialog_Icon::exclamation,
                 static_cast<wxWindow*>(this));
  }
}

void UI__Orvix_Capture::on_temperature_sensor(wxCommandEvent& /*event*/) {
  note_handler("on_temperature_sensor");
  if (!processor || !m_choice_temperature_sensor) return;
  try {
    processor->set_control(processor->map_control_id(30), m_choice_temperature_sensor->GetSelection());
    // The displayed temperature came from the previously selected sensor, so it is cleared until a
    // refresh reads the new one.
    set_text(m_text_temperature, wait_text);
  } catch (const std::exception& e) {
    show_message(std::string("Unable to change the temperature sensor:\n\n") + e.what(), "Warning",
                 Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
  }
}

void UI__Orvix_Capture::on_cooler_power_enter(wxCommandEvent& /*event*/) {
  note_handler("on_cooler_power_enter");
  if (!m_text_cooler_power) return;
  // A text with no number is refused like one out of range, never taken as 0.
  const std::optional<int32_t> power = cooler_power_value(std::string(m_text_cooler_power->GetValue().utf8_str()));
  // Checked ahead of the processor, so a bad entry is refused even with no camera attached.
  if (!power) {
    show_message(cooler_power_refusal, "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    return;
  }
  if (!processor) return;
  try {
    processor->set_control(processor->map_control_id(26), *power);
    // Rewrites the entry in a uniform form, for example "40 %" for 40. If the user presses Enter
    // again without editing, cooler_power_value receives the text with that suffix.
    set_text(m_text_cooler_power, std::to_string(*power) + " %");
  } catch (const std::exception& e) {
    show_message(std::string("Unable to set the cooler power, the exact error is detailed below:\n\n.") + e.what(),
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }
}

void UI__Orvix_Capture::on_shutter_mode(wxCommandEvent& /*event*/) {
  note_handler("on_shutter_mode");
  if (!processor || !m_choice_shutter_mode) return;
  try {
    const int32_t mode_id = processor->map_control_id(35);
    // AUTO is recognised by its label, so renaming or translating that entry would send it down
    // the manual branch. AUTO writes 2, any other entry writes 0.
    if (m_choice_shutter_mode->GetStringSelection() == "AUTO") {
      if (m_check_shutter_state) {
        m_check_shutter_state->Disable();
        m_check_shutter_state->SetToolTip("This option is grayed out because the shutter is in automatic mode.");
      }
      processor->set_control(mode_id, 2);
    } else {
      if (m_check_shutter_state) {
        m_check_shutter_state->SetToolTip(manual_shutter_tip);
        m_check_shutter_state->Enable();
        // SetValue sends no checkbox event, so unticking here does not trigger on_shutter_check or
        // write control 34.
        m_check_shutter_state->SetValue(false);
      }
      processor->set_control(mode_id, 0);
    }
    set_text(m_text_shutter_status, wait_text);
  } catch (const std::exception& e) {
    show_message(std::string("Unable to change the shutter mode:\n\n") + e.what(), "Warning", Dialog_Icon::exclamation,
                 static_cast<wxWindow*>(this));
  }
}

void UI__Orvix_Capture::on_shutter_check(wxCommandEvent& event) {
  note_handler("on_shutter_check");
  if (!processor) return;
  // Names the setting in the error dialog. The shutter branch changes it before its write, so the
  // catch block reports the right one.
  std::string parameter = "FAST_PREVIEW";
  try {
    if (event.GetId() == Primary_Id::check_fast_preview) {
      const bool on = m_check_fast_preview && m_check_fast_preview->GetValue();
      processor->set_control(processor->map_control_id(23), on ? 1 : 0);
      set_text(m_text_fast_preview_status, wait_text);
    } else if (event.GetId() == Primary_Id::check_shutter_state) {
      parameter = "SHUTTER_STATE";
      // The manual entry is identified by position here, not by label, so it must stay first in
      // the list. With another entry selected, control 34 is not written.
      if (m_choice_shutter_mode && m_choice_shutter_mode->GetSelection() == 0) {
        const bool open = m_check_shutter_state && m_check_shutter_state->GetValue();
        processor->set_control(processor->map_control_id(34), open ? 1 : 0);
        set_text(m_text_shutter_status, wait_text);
      }
    } else {
      // Returns before cancel_exposure, so an event from another control does not interrupt a
      // running exposure.
      return;
    }
    // The next exposure starts with the new state.
    processor->cancel_exposure(false);
  } catch (const std::exception& e) {
    show_message("Unable to set the parameter:\n\n" + parameter + " | " + e.what(), "Error", Dialog_Icon::error,
                 static_cast<wxWindow*>(this));
  }
}

// ---- Worker reports ----

void UI__Orvix_Capture::on_shutter_state(wxCommandEvent& event) {
  note_handler("on_shutter_state");
  // The event's integer carries the state code, and its text replaces the "Wait..." left by
  // on_shutter_mode or on_shutter_check.
  set_text(m_text_shutter_status, shutter_state_text(event.GetInt()));
}

void UI__Orvix_Capture::on_fast_preview_state(wxCommandEvent& event) {
  note_handler("on_fast_preview_state");
  set_text(m_text_fast_preview_status, fast_preview_state_text(event.GetInt()));
}

void UI__Orvix_Capture::on_preview_error(wxCommandEvent& event) {
  note_handler("on_preview_error");
  show_message(std::string(event.GetString().utf8_str()), "ERROR", Dialog_Icon::error, static_cast<wxWindow*>(this));
}

// ---- Battery ----

void UI__Orvix_Capture::on_battery_timer(Ovx_TimerEvent& /*event*/) {
  note_handler("on_battery_timer");
  if (app_closing.load()) return;
  log_line("[MAIN] Requesting battery level", 37);
  // app_closing is atomic and may have been set since the first test, so it is read again just
  // before the camera is asked.
  if (!camera_connected.load() || app_closing.load() || !processor) {
    log_line("[MAIN] Not getting battery level because application is closing down or not connected", 37);
    return;
  }
  try {
    // Only levels from 0 to the gauge's range are drawn. With a range of 100, a level of 120 or -1
    // is logged instead.
    const int32_t level = processor->battery_level();
    // A family without a reading answers a negative level: the gauge keeps what it showed.
    if (m_gauge_battery && level >= 0 && level <= m_gauge_battery->GetRange())
      m_gauge_battery->SetValue(level);
    else
      log_line("[MAIN] Battery level " + std::to_string(level) + " not shown", 37);
    log_line("[MAIN] Battery monitor ended", 37);
  } catch (const std::exception& e) {
    // Failures go to the log only; a dialog here could reappear on every timer tick.
    log_line("[MAIN] Unable to get battery status", 31);
    log_line(std::string("[MAIN] ") + e.what(), 31);
  }
}

void UI__Orvix_Capture::on_battery_warning(wxCommandEvent& event) {
  note_handler("on_battery_warning");
  show_message(std::string(event.GetString().utf8_str()), "Battery Warning", Dialog_Icon::error,
               static_cast<wxWindow*>(this));
}
