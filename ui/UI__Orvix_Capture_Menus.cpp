// The main window's remaining menu commands and information buttons: the option and
// information dialogs, the display options (units, panning, reticle, saturation indicator),
// the connection-monitor switch, the reset of "Don't show again" choices, the master reset
// that restarts the program and the reset of every camera control. GUI thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <any>
#include <memory>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__AboutDialog.h"
#include "ui/UI__AboutSystem_Dialog.h"
#include "ui/UI__LogWindow.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/Version_Check.h"
#include "ui/capture/UI__Capture_Dialog.h"
#include "ui/options/Option_Dialog_Openers.h"

namespace {

wxWindow* as_parent(UI__Orvix_Capture* window) { return window; }

// Callers end the function name with its own full stop, so "Realtime Calibration." followed by
// this tail reads as complete sentences.
const char* const frame_lag_warning_tail =
    "\n\nDisable this function before using Frame Lag Control. You can re-enable this function "
    "once you are happy with the camera lag settings.";

}  // namespace

const char* UI__Orvix_Capture::contact_text() {
  return "If you encounter problems with this software or have any questions, then please contact "
         "the Orvix Capture developers through the support pages of the project:\n\n"
         "support@orvix-capture.org";
}

// Returns the text as UTF-8, or an empty string while the output text control does not exist.
std::string UI__Orvix_Capture::output_info_text() const {
  return m_text_output_info ? std::string(m_text_output_info->GetValue().utf8_str()) : std::string();
}

// ---- Dialog openers ----

void UI__Orvix_Capture::on_about(wxCommandEvent& /*event*/) {
  note_handler("on_about");
  // The window deletes itself once it has ended; its result carries no meaning.
  dialogs().show_modal("UI__AboutDialog", [] { return (new UI__AboutDialog("About"))->ShowModal(); });
}

void UI__Orvix_Capture::on_system_information(wxCommandEvent& /*event*/) {
  note_handler("on_system_information");
  // The dialog is built inside the callback, so it exists only once show_modal() runs that
  // callback.
  dialogs().show_modal("UI__AboutSystem_Dialog", [] {
    return (new UI__AboutSystem_Dialog("System Information"))->ShowModal();
  });
}

void UI__Orvix_Capture::on_system_log(wxCommandEvent& /*event*/) {
  note_handler("on_system_log");
  dialogs().show_modal("UI__LogWindow", [] { return (new UI__LogWindow("System Log"))->ShowModal(); });
}

void UI__Orvix_Capture::on_output_format(wxCommandEvent& /*event*/) {
  note_handler("on_output_format");
  open_output_options(user_settings);
}

void UI__Orvix_Capture::on_run_duration(wxCommandEvent& /*event*/) {
  note_handler("on_run_duration");
  open_run_duration_options(user_settings);
}

void UI__Orvix_Capture::on_timeout_options(wxCommandEvent& /*event*/) {
  note_handler("on_timeout_options");
  // A result of 0 leaves the running timer and the monitor state as they were.
  if (open_timeout_options(monitor_settings) == 0) return;
  // The old interval must not expire while the new one is worked out.
  // set_connection_monitor_timer() starts the timer itself only for a monitored long exposure or
  // when there is no engine; otherwise the next frame re-arms it.
  if (monitor_timer) monitor_timer->stop();
  // Copied before the timer call below, which reads monitor_enabled to choose between the plain
  // time-out and the one with the adaptive allowance.
  monitor_enabled = monitor_settings.monitor_setting;
  set_connection_monitor_timer();
  set_connection_monitor_label(monitor_enabled);
}

void UI__Orvix_Capture::on_motion_detection(wxCommandEvent& /*event*/) {
  note_handler("on_motion_detection");
  // The callback tests engine when it is called, not when it is made, because there may be no
  // engine at that moment.
  const bool on = open_motion_options(capture_state, processor.get(), false, [this](wxEvtHandler* target) {
    if (engine) engine->set_motion_dialog_target(target);
  });
  // The capture dialog is looked up by window name below this window. If it is not open, the cast
  // yields null and there is nothing to update.
  if (auto* dialog = dynamic_cast<UI__Capture_Dialog*>(FindWindowByName("capture_dialog", this)))
    dialog->update_motion_detection(on);
}

void UI__Orvix_Capture::on_saturation_sensitivity(wxCommandEvent& /*event*/) {
  note_handler("on_saturation_sensitivity");
  open_saturation_options(capture_state, processor.get());
  if (capture_state.show_saturation.load() != 0) check_menu(Primary_Id::menu_show_saturation, true);
}

void UI__Orvix_Capture::on_metadata_menu(wxCommandEvent& event) {
  note_handler("on_metadata_menu");
  // The FITS and SER dialogs write both keyword files afterwards and warn when they cannot.
  if (event.GetId() == Primary_Id::menu_fits_metadata) open_fits_options(user_settings);
  if (event.GetId() == Primary_Id::menu_ser_metadata) open_ser_options(user_settings);
  if (event.GetId() == Primary_Id::menu_avi_frame_rate) open_avi_options(user_settings);
}

void UI__Orvix_Capture::on_donate_information(wxCommandEvent& /*event*/) {
  note_handler("on_donate_information");
  open_donation();
}

void UI__Orvix_Capture::on_check_new_version(wxCommandEvent& /*event*/) {
  note_handler("on_check_new_version");
  bool link_used = false;
  // The check runs and shows its result while it is made; it is destroyed at once.
  version_check_factory()("New Version", &user_settings.version_check, &link_used, 1).reset();
  // The check received a pointer to version_check and can change it, so the tick is set again from
  // the setting.
  check_menu(Primary_Id::menu_version_check_auto, user_settings.version_check);
}

void UI__Orvix_Capture::on_info_button(wxCommandEvent& event) {
  note_handler("on_info_button");
  switch (event.GetId()) {
    case Primary_Id::button_check_version: {
      // The button borrows the menu command's handler through a direct call with a made-up event.
      // Nothing is queued, so the check has finished before this handler returns.
      wxCommandEvent check(wxEVT_MENU, Primary_Id::menu_check_version);
      on_check_new_version(check);
      break;
    }
    case Primary_Id::button_donate: open_donation(); break;
    case Primary_Id::button_contact:
      dialogs().notice_box({"Contact Information", contact_text(), Dialog_Icon::information,
                            Dialog_Buttons::ok, as_parent(this)},
                           0);
      break;
    default: break;
  }
}

// Each conflicting function gets its own box, and the options open only if none was found. The
// checks do not stop at the first hit, so the user learns of every conflict in one go.
void UI__Orvix_Capture::on_frame_lag_control(wxCommandEvent& /*event*/) {
  note_handler("on_frame_lag_control");
  bool warned = false;
  auto warn = [this, &warned](const std::string& function) {
    show_message("You are currently using " + function + frame_lag_warning_tail, "Warning",
                 Dialog_Icon::exclamation, as_parent(this));
    warned = true;
  };
  if (capture_state.greyscale_transform.load()) warn("the Mapped to Greyscale function.");
  // Mode 6 means no calibration: reset_camera_controls() stores it after unloading the flat and
  // dark frames.
  if (capture_state.calibration_mode.load() != 6) warn("Realtime Calibration.");
  if (capture_state.integrating.load()) warn("Frame Integration.");
  // Dividing by exposure_units() gives milliseconds. With 1000 units to the millisecond, a stored
  // 1500000 is 1500 ms and is refused, while exactly 1000 ms passes. The test stands before the
  // one on warned, so this box also appears after earlier warnings.
  if (capture_state.exposure.load() / exposure_units() > 1000) {
    show_message(
        "Your exposure must be as short as possible while using Frame Lag Control.\n\nCurrently, "
        "your exposure is greater than 1000ms which is not supported. Drop your exposure to be as "
        "fast as possible.",
        "Warning", Dialog_Icon::exclamation, as_parent(this));
    return;
  }
  if (warned) return;
  open_frame_lag_options(camera_kind, capture_state, window_settings, this);
}

// ---- Display options ----

void UI__Orvix_Capture::on_display_units(wxCommandEvent& event) {
  note_handler("on_display_units");
  const bool percent = event.GetId() == Primary_Id::menu_units_percentage;
  // The choice is kept before the connection test, so it also takes effect when it is made without
  // a camera.
  user_settings.display_units = percent;
  check_menu(Primary_Id::menu_units_percentage, percent);
  check_menu(Primary_Id::menu_units_native, !percent);
  if (!camera_connected.load()) return;
  // Fixes which controls are rewritten and in what sequence, by their generic number. Rows whose
  // number is not listed keep their text.
  static constexpr int order[] = {4, 5, 6, 7, 10, 9, 8, 11, 12, 13, 14, 15};
  const std::vector<Control_Row> rows = control_rows();
  for (int generic : order) {
    for (const Control_Row& row : rows) {
      // Rows without a slider or a text field are skipped, since the value is read from the one
      // and written to the other.
      if (row.generic != generic || !row.slider || !row.text) continue;
      const int32_t value = row.slider->GetValue();
      std::string text;
      // Native units show the slider value as it is. In percentage mode an unsupported control
      // matches neither branch, so its text stays empty and its field is blanked.
      if (!percent) {
        text = std::to_string(value);
      } else if (control_supported[static_cast<size_t>(generic)]) {
        const Control_Limits& l = control_limits[static_cast<size_t>(generic)];
        // The result is shown as the percentage that belongs to the slider value within the
        // control's limits; both limits and the value are passed as floats.
        text = std::to_string(nearly_equal_f(static_cast<float>(l.minimum), static_cast<float>(l.maximum),
                                             static_cast<float>(value))) +
               " %";
      }
      row.text->set_stored_value(wxString::FromUTF8(text));
    }
  }
}

void UI__Orvix_Capture::on_remember_startup_size(wxCommandEvent& event) {
  note_handler("on_remember_startup_size");
  // wxWidgets has already toggled the menu item when the event arrives, so IsChecked() is the new
  // state.
  user_settings.start_size_auto = event.IsChecked();
}

void UI__Orvix_Capture::on_remember_control_area(wxCommandEvent& event) {
  note_handler("on_remember_control_area");
  user_settings.auto_ctrl_group = event.IsChecked();
}

void UI__Orvix_Capture::on_auto_version_check(wxCommandEvent& event) {
  note_handler("on_auto_version_check");
  user_settings.version_check = event.IsChecked();
  try {
    // This choice is written to the settings file at once. A failed save is only logged, and the
    // new value still holds in memory.
    save_main_settings(user_settings, monitor_settings, window_settings);
  } catch (const std::exception&) {
    log_line("[MAIN] Unable to save configuration", 31);
  }
}

void UI__Orvix_Capture::on_panning_menu(wxCommandEvent& event) {
  note_handler("on_panning_menu");
  namespace id = Primary_Id;
  // The position in this array is the speed number kept in the settings: maximum is 0, fast 1,
  // intermediate 2 and slow 3. Reordering the entries would change the meaning of stored values.
  static constexpr int speed_items[] = {id::menu_pan_maximum, id::menu_pan_fast, id::menu_pan_intermediate,
                                        id::menu_pan_slow};
  const int chosen = event.GetId();
  for (int i = 0; i < 4; ++i) {
    if (chosen != speed_items[i]) continue;
    // The ticks are set by hand so that exactly the chosen speed is marked.
    for (int item : speed_items) check_menu(item, item == chosen);
    user_settings.control_gl_pan_speed = i;
    return;
  }
  if (chosen != id::menu_pan_scrollbar && chosen != id::menu_pan_mouse) return;
  const bool mouse = chosen == id::menu_pan_mouse;
  check_menu(id::menu_pan_scrollbar, !mouse);
  check_menu(id::menu_pan_mouse, mouse);
  // The speeds apply to mouse panning only, so they are greyed out in scrollbar mode.
  for (int item : speed_items) enable_menu(item, mouse);
  user_settings.control_gl_pan_mode = mouse;
  // Called after the new panning mode is stored, so that the preview is laid out with that mode in
  // place.
  update_preview_size(true);
  log_line(mouse ? "[MAIN] GL is now using mouse panning" : "[MAIN] GL is now using scrollbar panning", 37);
}

void UI__Orvix_Capture::on_show_reticle(wxCommandEvent& event) {
  note_handler("on_show_reticle");
  capture_state.show_reticle = event.IsChecked();
}

void UI__Orvix_Capture::on_show_saturation_indicator(wxCommandEvent& event) {
  note_handler("on_show_saturation_indicator");
  // On is 1 and off is 2, not 0. reset_camera_controls() uses the same 2 to switch the indicator
  // off.
  capture_state.show_saturation = event.IsChecked() ? 1 : 2;
  // Raised after the new value is written, so whoever reacts to the flag finds the change in
  // place. on_saturation_colour() keeps the same order.
  capture_state.saturation_changed = true;
}

void UI__Orvix_Capture::on_reticle_type(wxCommandEvent& event) {
  note_handler("on_reticle_type");
  namespace id = Primary_Id;
  // The -1 never reaches the settings, because an unknown id returns from the switch.
  int32_t type = -1;
  // The type numbers do not follow the order of the tick loop below: thirds is 2 and edge centre
  // is 3. The number is what both capture_state and user_settings keep.
  switch (event.GetId()) {
    case id::menu_reticle_concentric: type = 0; break;
    case id::menu_reticle_crosshair: type = 1; break;
    case id::menu_reticle_thirds: type = 2; break;
    case id::menu_reticle_edge_centre: type = 3; break;
    case id::menu_reticle_perimeter: type = 4; break;
    default: return;
  }
  for (int item : {id::menu_reticle_concentric, id::menu_reticle_edge_centre, id::menu_reticle_perimeter,
                   id::menu_reticle_crosshair, id::menu_reticle_thirds})
    check_menu(item, item == event.GetId());
  capture_state.reticle_type = type;
  user_settings.type = type;
}

// Edits the reticle colour for true and the saturation colour for false. The references select the
// three live values once; the dialog works on a copy, which is written back only after OK. Callers
// copy the result into user_settings themselves.
void UI__Orvix_Capture::pick_custom_colour(bool reticle) {
  Capture_State& s = capture_state;
  std::atomic<int32_t>& red = reticle ? s.reticle_colour_red : s.saturation_colour_red;
  std::atomic<int32_t>& green = reticle ? s.reticle_colour_green : s.saturation_colour_green;
  std::atomic<int32_t>& blue = reticle ? s.reticle_colour_blue : s.saturation_colour_blue;
  Colour_Request request{red.load(), green.load(), blue.load()};
  // Captures request by reference, so it must not be kept beyond this call.
  const auto run = [this, &request] {
    wxColourData data;
    // Components are expected in the range 0 to 255, since the casts keep only the low eight bits.
    // The alpha of 255 makes the colour opaque.
    data.SetColour(wxColour(static_cast<unsigned char>(request.red), static_cast<unsigned char>(request.green),
                            static_cast<unsigned char>(request.blue), 255));
    wxColourDialog dialog(this, &data);
    const int result = dialog.ShowModal();
    if (result == wxID_OK) {
      const wxColour chosen = dialog.GetColourData().GetColour();
      request = {chosen.Red(), chosen.Green(), chosen.Blue()};
    }
    return result;
  };
  // A cancelled chooser leaves the colour it started from.
  if (dialogs().show_modal_request("wxColourDialog", run, &request) != wxID_OK) return;
  red = request.red;
  green = request.green;
  blue = request.blue;
}

namespace {

// 0, 1, 2 for the red, green and blue items of a colour menu starting at `first`; 3 for its
// custom item.
int colour_index(int id, int first) { return id - first; }

}  // namespace

void UI__Orvix_Capture::on_saturation_colour(wxCommandEvent& event) {
  note_handler("on_saturation_colour");
  namespace id = Primary_Id;
  // Relies on the red, green, blue and custom ids being consecutive. The green item is one above
  // red, which gives 1 and picks {0, 255, 0}; the custom item gives 3.
  const int chosen = colour_index(event.GetId(), id::menu_saturation_red);
  if (chosen < 0 || chosen > 3) return;
  // For the custom item no index matches, so all three fixed colours lose their tick.
  for (int i = 0; i < 3; ++i) check_menu(id::menu_saturation_red + i, i == chosen);
  static constexpr int32_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  if (chosen < 3) {
    capture_state.saturation_colour_red = colours[chosen][0];
    capture_state.saturation_colour_green = colours[chosen][1];
    capture_state.saturation_colour_blue = colours[chosen][2];
  } else {
    pick_custom_colour(false);
  }
  // Read back from the live state, so one copy serves both the fixed colours and the chooser.
  // After a cancelled chooser it stores the unchanged colour again.
  user_settings.saturation_colour_red = capture_state.saturation_colour_red;
  user_settings.saturation_colour_green = capture_state.saturation_colour_green;
  user_settings.saturation_colour_blue = capture_state.saturation_colour_blue;
  capture_state.saturation_changed = true;
}

// Works like on_saturation_colour() on the reticle's own values, but raises no change flag.
void UI__Orvix_Capture::on_reticle_colour(wxCommandEvent& event) {
  note_handler("on_reticle_colour");
  namespace id = Primary_Id;
  const int chosen = colour_index(event.GetId(), id::menu_reticle_red);
  if (chosen < 0 || chosen > 3) return;
  for (int i = 0; i < 3; ++i) check_menu(id::menu_reticle_red + i, i == chosen);
  static constexpr int32_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  if (chosen < 3) {
    capture_state.reticle_colour_red = colours[chosen][0];
    capture_state.reticle_colour_green = colours[chosen][1];
    capture_state.reticle_colour_blue = colours[chosen][2];
  } else {
    pick_custom_colour(true);
  }
  user_settings.reticle_colour_red = capture_state.reticle_colour_red;
  user_settings.reticle_colour_green = capture_state.reticle_colour_green;
  user_settings.reticle_colour_blue = capture_state.reticle_colour_blue;
}

// ---- Connection monitor and notices ----

void UI__Orvix_Capture::on_connection_monitor_toggle(wxCommandEvent& event) {
  note_handler("on_connection_monitor_toggle");
  const bool on = event.IsChecked();
  // Only switching on needs the user's consent. The notice comes before any change, so a refusal
  // leaves the timer and the settings alone and only puts the label back to off.
  if (on && !connection_monitor_notice(monitor_settings.monitor_support)) {
    set_connection_monitor_label(false);
    return;
  }
  if (monitor_timer) monitor_timer->stop();
  monitor_settings.monitor_setting = on;
  monitor_settings.primary_state = on;
  // Must be set before set_connection_monitor_timer(), which branches on it.
  monitor_enabled = on;
  set_connection_monitor_label(on);
  set_connection_monitor_timer();
}

void UI__Orvix_Capture::on_reset_do_not_show(wxCommandEvent& /*event*/) {
  note_handler("on_reset_do_not_show");
  // Flag 0 belongs to a notice offered only until the program restarts.
  for (size_t i = 1; i <= 14; ++i) notice_flags[i] = true;
  show_message("All messages will now be shown", "Info", Dialog_Icon::information, as_parent(this));
}

// ---- Master reset and camera-control reset ----

bool UI__Orvix_Capture::cancel_exposure_for_reset() {
  // A stream that never started has no exposure to cancel.
  if (!processor) return true;
  bool cancelled = false;
  try {
    cancelled = processor->cancel_exposure(true);
  } catch (const std::exception&) {
    // An exception counts as a refusal, so the exposure length below decides.
    cancelled = false;
  }
  // True means that the reset may go on, not that an exposure was cancelled. An exposure of up to
  // 1000 ms ends soon enough by itself; one of 1001 ms that cannot be cancelled stops the reset.
  if (cancelled || capture_state.exposure.load() / exposure_units() <= 1000) return true;
  show_message(
      "The connected camera does not seem to support exposure cancellation. Please drop the "
      "exposure to below 1000 ms before using this function",
      "Warning", Dialog_Icon::exclamation);
  return false;
}

void UI__Orvix_Capture::on_menu_master_reset(wxCommandEvent& /*event*/) {
  note_handler("on_menu_master_reset");
  master_reset();
}

void UI__Orvix_Capture::master_reset() {
  // Runs before the question, so the exposure may already be cancelled when the user answers No.
  if (!cancel_exposure_for_reset()) return;
  if (!ask_yes_no("You are about to reset the application back to startup defaults.\n\nDo you want to continue?",
                  " Warning Message", Dialog_Icon::question))
    return;
  log_line("[RESET]: Master reset activated", 37);
  // The log line above comes first because this call ends the current run.
  shutdown(true);
}

void UI__Orvix_Capture::on_menu_reset_10022(wxCommandEvent& /*event*/) {
  note_handler("on_menu_reset_10022");
  reset_camera_controls(true);
}

// Brings the window and capture_state back to their starting values: calibration and a long
// exposure are ended first, then widgets and state are set, then the window is refreshed from
// them. camera_defaults decides only whether apply_camera_defaults() runs at the end.
void UI__Orvix_Capture::reset_camera_controls(bool camera_defaults) {
  if (!cancel_exposure_for_reset()) return;
  if (!ask_yes_no("This function will reset the camera controls back to the camera's default value. If you "
                  "want to reset one control then simply right-click on the respective control.\n\nDo you "
                  "want to reset all controls to defaults?",
                  "WARNING", Dialog_Icon::question))
    return;
  log_line("[RESET]: Resetting all camera controls", 37);
  // Without this, a reset that outlasts the time-out could be taken for a lost camera. The next
  // frame re-arms the timer.
  if (monitor_timer) monitor_timer->stop();

  if (calibration_flags.flat_loaded || calibration_flags.dark_loaded) {
    // Calibration is taken down in order: the mode is switched off, the flags are cleared, the
    // histogram option is refreshed with the cleared flags, and the calibration engine goes last,
    // when mode 6 is already set.
    set_calibration_mode(false, false, calibration_flags.target, capture_state);
    calibration_flags.flat_loaded = calibration_flags.dark_loaded = false;
    calibration_flags.flat_active = calibration_flags.dark_active = false;
    if (m_histogram) m_histogram->update_calibration_option();
    capture_state.calibration_mode = 6;
    if (engine) engine->destroy_calibration_engine();
  }

  if (long_exposure_mode) {
    log_line("[RESET] Cancelling previous exposure", 37);
    bool cancelled = false;
    try {
      // Without a processor this is false and nothing is called.
      cancelled = processor && processor->cancel_exposure(true);
    } catch (const std::exception&) {
      cancelled = false;
    }
    // Long exposure mode ends only if the cancellation succeeded; otherwise the camera may still
    // be exposing and the mode stays.
    if (cancelled) end_long_exposure_mode();
  }

  // Setting a checkbox or a choice from code raises no event, so no handler carries these values
  // over. The matching capture_state fields are therefore set separately further down.
  if (m_check_software_controls) m_check_software_controls->SetValue(false);
  flip_changed = false;
  if (m_check_bayer_auto) m_check_bayer_auto->SetValue(true);
  if (m_button_capture) m_button_capture->Enable(true);
  // An empty list has no entry 0 to select, hence the count test here and for the debayer
  // algorithm.
  if (m_choice_frame_integration && m_choice_frame_integration->GetCount() > 0)
    m_choice_frame_integration->SetSelection(0);
  // ChangeValue() raises no text event, unlike SetValue().
  if (m_text_output_info) m_text_output_info->ChangeValue("RAW Output / Display RGB");
  if (m_choice_debayer_algorithm) {
    if (m_choice_debayer_algorithm->GetCount() > 0) m_choice_debayer_algorithm->SetSelection(0);
    m_choice_debayer_algorithm->Enable(true);
  }
  if (m_panel_controls) {
    m_panel_controls->Show();
    m_panel_controls->Scroll(0, 0);
  }

  // These are the values the widgets above now show, together with settings that have no widget in
  // this method. Keep both halves in step when a default changes.
  capture_state.software_controls = false;
  capture_state.bayer_auto = true;
  capture_state.flip_mode = 0;
  capture_state.pending_control = 41;
  capture_state.debayer_algorithm = 1024;
  capture_state.output_mode = 1;
  capture_state.debayer_full = false;
  capture_state.show_reticle = false;
  capture_state.show_saturation = 2;

  // Applies to colour formats only; a monochrome camera keeps its histogram mode.
  if (processor && processor->is_colour_format() && m_histogram) m_histogram->set_colour_mode(2);

  // The refresh calls come after the widgets and capture_state are reset, so that they work from
  // the new values and not from those before the reset.
  set_tooltips();
  set_initial_state();
  populate_controls();
  update_control_locks();
  update_calibration_status();
  refresh_output_mode_text();
  refresh_dslr_controls();
  update_preview_size(true);
  if (camera_defaults) apply_camera_defaults();
  log_line("[RESET]: All controls reset", 37);
}
