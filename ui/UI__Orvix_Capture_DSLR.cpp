// A connected DSLR from the main window: the shutter speed chosen with the exposure slider
// from the camera's own list, single photos, bulb exposures and their cancel, the shutter
// loop, live view, the camera parameters offered as choices, and the DSLR rows and hints of
// the panels. GUI thread only; the DSLR capture loop learns of a photo or of live view
// through Capture_State and answers with queued events.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <array>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Dslr_Shutter_Texts.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

// The camera_kind value that refresh_dslr_rows checks before it touches the rows and hints meant
// for a DSLR alone.
constexpr uint16_t kind_dslr = 4;
// Parameter number of the shutter-speed list. The camera is given an index into that list, not a
// time, so the slider position can be passed to set_control unchanged.
constexpr int32_t shutter_speed = 11500;
// Only asked about through is_control_supported here, never set. The answer decides whether the
// bulb row is shown and whether a bulb photo is accepted.
constexpr int32_t tethered_bulb = 11505;

constexpr const char* capture_dialog_notice =
    "The 'Capture Dialog Box' is open, either use the 'Start' button within the capture dialog "
    "box or close the capture dialog box and then use this button to take an image.";
constexpr const char* live_view_tip = "Unavailable when live view is in operation";
constexpr const char* exposing_tip = "Wait for exposure to complete before invoking this function";

// ChangeValue, unlike SetValue, sends no text event, so filling a box from code does not run the
// handlers for user typing. A null box is skipped.
void set_text(wxTextCtrl* box, const std::string& text) {
  if (box) box->ChangeValue(wxString::FromUTF8(text));
}

// A null box reads as an empty string, so callers can pass the result on without a check of their
// own.
std::string text_of(wxTextCtrl* box) { return box ? std::string(box->GetValue().utf8_str()) : std::string(); }

void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

// Changes visibility only. The sizer is not laid out here, so a caller that needs the space
// redistributed must do that afterwards.
void show_row(wxSizer* row, bool on) {
  if (row) row->ShowItems(on);
}

// A null or empty tip removes the present one, which is how callers clear a hint once a control is
// usable again.
void set_tip(wxWindow* window, const char* tip) {
  if (!window) return;
  if (tip && *tip)
    window->SetToolTip(tip);
  else
    window->UnsetToolTip();
}

// The seven parameter choices: parameter number, row flag, choice id, in the order of
// `parameter_selection`.
struct Parameter_Slot {
  // Number passed to discover_parameter, get_parameter and set_control.
  int32_t parameter;
  // Index into control_supported. fill_dslr_parameter_choice writes that entry and
  // refresh_dslr_rows reads it to show or hide the row.
  int flag;
  // The control is looked up by this id at each use, so no window pointer is kept in the table.
  int choice_id;
};
// The position in this table is the slot number used by the event handlers, parameter_selection
// and parameter_rows in refresh_dslr_rows, so a reordering must be made in all of them. Slot 3,
// for example, is parameter 11507 with flag 64. Flag 63 is absent because it belongs to tethered
// bulb, which is not a choice.
constexpr std::array<Parameter_Slot, 7> parameter_slots{{
    {11502, 60, Primary_Id::choice_iso},
    {11501, 61, Primary_Id::choice_fstop},
    {11504, 62, Primary_Id::choice_dslr_wb},
    {11507, 64, Primary_Id::choice_colour_mode},
    {11506, 65, Primary_Id::choice_capture_target},
    {11508, 66, Primary_Id::choice_power_saving},
    {11503, 67, Primary_Id::choice_dslr_output},
}};

}  // namespace

// ---- Shutter speed ----

std::string UI__Orvix_Capture::dslr_choice_text(int32_t index) {
  // With no processor the text "Error" is returned instead of a failure, so callers still have a
  // string to show or parse.
  return processor ? processor->parameter_choice_text(shutter_speed, index) : std::string("Error");
}

// The time is derived from the text of the choice, because the camera's list supplies only an
// index and its wording.
int32_t UI__Orvix_Capture::dslr_exposure_seconds(int32_t index) {
  return shutter_choice_seconds(dslr_choice_text(index));
}

// Reads the camera's shutter list and maps it onto the slider, one position per choice. There are
// three outcomes: a failed discovery clears the support flags and warns the user, an empty list
// sets no_exposure_info so that take_dslr_photo refuses, and a usable list ends in
// apply_dslr_exposure, which derives the exposure mode.
void UI__Orvix_Capture::setup_dslr_exposure() {
  if (!processor) return;
  // Cleared first, so that an empty list found by an earlier run does not go on blocking photos.
  no_exposure_info = false;
  try {
    processor->discover_parameter(shutter_speed);
  } catch (const std::exception& e) {
    log_line(std::string("[MAIN] Shutter speed discovery failed: ") + e.what(), 31);
    tethered_bulb_supported = false;
    long_exposure_possible = false;
    // Flag 58 hides the shutter buttons and the battery row in refresh_dslr_rows, and flag 63
    // hides the bulb row.
    control_supported[3] = false;
    control_supported[58] = false;
    control_supported[63] = false;
    show_message("Shutter controls not supported by this camera.\n\nThis camera will not function with Orvix Capture.",
                 "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    return;
  }
  int32_t current = 0;
  // The return value is the number of choices, and the index of the active one is written into
  // current.
  const int32_t count = processor->get_parameter(shutter_speed, current);
  if (count <= 0) {
    no_exposure_info = true;
    return;
  }
  // Valid indices run from 0 to count - 1. With 5 choices a reported 5 is out of range and becomes
  // 0, so the slider never receives a position outside its range.
  if (current < 0 || current >= count) {
    log_line("[MAIN] Camera reported shutter speed " + std::to_string(current) + " of " +
                 std::to_string(count) + " choices, taking the first",
             31);
    current = 0;
  }
  // A stored bulb time of zero or less falls back to 30 seconds.
  bulb_seconds = user_settings.bulb_time > 0 ? user_settings.bulb_time : 30;
  if (m_slider_exposure) {
    // With a divisor of 1 the slider value is the list index itself. A list of 55 choices gives
    // the range 0 to 54.
    m_slider_exposure->set_divisor(1);
    m_slider_exposure->set_range(0, count - 1);
    m_slider_exposure->set_value(current);
    m_slider_exposure->Enable();
  }
  set_text(m_text_exposure, dslr_choice_text(current));
  long_exposure_possible = true;
  // A list with a single entry leaves nothing to adjust, so flag 3 is set only for other counts.
  control_supported[3] = count != 1;
  control_supported[58] = true;
  tethered_bulb_supported = processor->is_control_supported(tethered_bulb);
  control_supported[63] = tethered_bulb_supported;
  // Must come last: it reads the slider position and bulb_seconds that were set above.
  apply_dslr_exposure();
}

// Turns the slider position into one of three modes: bulb, long or short. It sets the mode flags,
// the exposure in milliseconds and the status text, but does not send the shutter speed to the
// camera. That happens when a photo is taken or in on_code_1000016.
void UI__Orvix_Capture::apply_dslr_exposure() {
  if (!processor || !m_slider_exposure) return;
  const int32_t index = static_cast<int32_t>(m_slider_exposure->get_value());
  const int32_t seconds = dslr_exposure_seconds(index);
  const std::string choice = dslr_choice_text(index);
  set_text(m_text_exposure, choice);
  if (is_bulb_choice(choice)) {
    set_text(m_text_bulb, std::to_string(bulb_seconds));
    if (m_text_bulb) {
      m_text_bulb->Enable();
      m_text_bulb->SetEditable(true);
    }
    const int32_t b = bulb_seconds_value(text_of(m_text_bulb)).value_or(bulb_seconds);
    // Bulb counts as a long exposure too, so both flags are set. Code that must tell them apart
    // has to test bulb_mode first.
    bulb_mode = true;
    long_exposure_mode = true;
    // Widened to 64 bits before the multiplication, since a 32-bit product would overflow above
    // 2147483 seconds. 60 seconds become 60000 ms.
    capture_state.exposure = int64_t{b} * 1000;
    processor->set_long_exposure_mode(true);
    set_exposure_status("Bulb Mode");
    log_line("[MAIN] Entering DSLR Bulb mode", 37);
  } else {
    // One second still counts as short and stores an exposure of 0, while 2 seconds is long and
    // stores 2000 ms. The 0 means there is no countdown to show, and reset_exposure_gauge turns it
    // into a range of 1.
    if (seconds <= 1) {
      long_exposure_mode = false;
      set_exposure_status("Short Exposure Mode");
      capture_state.exposure = 0;
    } else {
      long_exposure_mode = true;
      set_exposure_status("Long Exposure Mode");
      capture_state.exposure = int64_t{seconds} * 1000;
    }
    // Runs only on the change out of bulb, so moving between ordinary speeds neither touches the
    // bulb box nor logs again.
    if (bulb_mode) {
      bulb_mode = false;
      if (m_text_bulb) {
        m_text_bulb->Disable();
        m_text_bulb->SetEditable(false);
      }
      log_line("[MAIN] Leaving DSLR Bulb mode", 37);
    }
    // Of the DSLR exposures only bulb exposures put the processor into long-exposure mode.
    processor->set_long_exposure_mode(false);
  }
  log_line("[MAIN] Exposure is now: " + choice + " s", 37);
  log_line(long_exposure_mode ? "[MAIN] Operating in long exposure mode" : "[MAIN] Operating in short exposure mode",
           37);
  if (m_sizer_exposure_progress) m_sizer_exposure_progress->Layout();
}

// During live view the new position goes straight to the camera and the mode flags stay as they
// were. Otherwise only the local state changes and the camera gets the speed with the next photo.
// The result is -1 on each path, also after an exception, which is logged and not passed on.
int UI__Orvix_Capture::apply_dslr_slider() {
  if (!processor || !m_slider_exposure) return -1;
  try {
    if (capture_state.live_view.load()) {
      const int32_t index = static_cast<int32_t>(m_slider_exposure->get_value());
      capture_state.exposure = int64_t{dslr_exposure_seconds(index)} * 1000;
      processor->set_control(shutter_speed, index);
    } else {
      apply_dslr_exposure();
    }
  } catch (const std::exception& e) {
    log_line(std::string("[MAIN] Unable to set the shutter speed: ") + e.what(), 31);
  }
  return -1;
}

// Copies the current exposure into long_exposure_ms and fills the gauge completely, ready for a
// countdown. Callers must therefore store capture_state.exposure before they call this.
void UI__Orvix_Capture::reset_exposure_gauge() {
  const int64_t ms = capture_state.exposure.load();
  long_exposure_ms = ms;
  if (!m_gauge_exposure) return;
  // The gauge takes an int range, so a value outside 1 to INT32_MAX becomes 1. A 30 second
  // exposure gives 30000, a short exposure with its stored 0 gives 1.
  const int range = ms > 0 && ms <= INT32_MAX ? static_cast<int>(ms) : 1;
  m_gauge_exposure->SetRange(range);
  m_gauge_exposure->SetValue(range);
}

// Undoes the double use of this button. During a bulb exposure take_dslr_photo gives it the cancel
// label and id, and because wxWidgets routes clicks by id, both must be put back before it can
// fire the shutter again.
void UI__Orvix_Capture::restore_fire_shutter() {
  if (!m_button_fire_shutter) return;
  m_button_fire_shutter->SetId(Primary_Id::button_fire_shutter);
  m_button_fire_shutter->SetLabel("Fire Shutter");
  m_button_fire_shutter->Enable();
}

// ---- Photos ----

void UI__Orvix_Capture::take_dslr_photo() {
  // The checks run first, and each refusal hands the capture button back. Then the exposure and
  // countdown are prepared, the speed is sent, and only at the end is the photo requested through
  // capture_state.take_photo.
  if (!processor || !m_slider_exposure) return;
  enable(m_button_capture, false);
  if (!dialog_photo && m_button_capture) m_button_capture->SetToolTip(exposing_tip);
  // A refused photo leaves the capture button as it was before.
  auto give_back_capture = [this] {
    // While the capture dialog is open the button stays disabled even after a refusal.
    enable(m_button_capture, !m_capture_dialog_open);
    if (m_button_capture && !dialog_photo) m_button_capture->UnsetToolTip();
  };
  if (no_exposure_info) {
    show_message("Unable to take photo, no exposure information available.\n\nIf this continues, then please "
                 "contact the software developer.",
                 "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    give_back_capture();
    return;
  }
  if (bulb_mode && !tethered_bulb_supported) {
    show_message("Tethered Bulb does not appear to be supported by the connected camera.\n\nIf you think this is "
                 "wrong then please contact the software developer.",
                 "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    give_back_capture();
    return;
  }
  const int32_t index = static_cast<int32_t>(m_slider_exposure->get_value());
  int32_t b = bulb_seconds;
  if (bulb_mode) {
    // The box is parsed here because typing into it does not by itself change bulb_seconds.
    // Unusable text stops the photo with a message, where on_code_1000016 quietly uses the last
    // accepted value.
    const std::optional<int32_t> typed = bulb_seconds_value(text_of(m_text_bulb));
    if (!typed) {
      show_message(bulb_seconds_refusal, "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
      give_back_capture();
      return;
    }
    b = *typed;
  }
  try {
    const std::string choice = dslr_choice_text(index);
    if (long_exposure_mode) {
      if (progress_pulse_timer) progress_pulse_timer->start(60);
      if (exposure_timer) exposure_timer->start(50);
      if (bulb_mode) {
        if (m_button_fire_shutter) {
          m_button_fire_shutter->SetLabel("Cancel Bulb Exposure");
          // From here a click on the same button reaches the cancel handler instead of
          // on_fire_shutter. It stays enabled for that reason, while an ordinary long exposure
          // disables it below.
          m_button_fire_shutter->SetId(Main_Id::button_cancel_bulb);
          m_button_fire_shutter->Enable();
        }
        capture_state.exposure = int64_t{b} * 1000;
        // The accepted time is remembered, so it becomes the fallback and is written back to the
        // box when bulb mode is entered again.
        bulb_seconds = b;
        processor->set_long_exposure_mode(true);
        log_line("EVENT: Taking photo at bulb exposure: " + std::to_string(b) + " s", 37);
      } else {
        enable(m_button_fire_shutter, false);
        capture_state.exposure = int64_t{dslr_exposure_seconds(index)} * 1000;
        processor->set_long_exposure_mode(false);
        log_line("EVENT: Taking long exposure photo at: " + choice + " s", 37);
      }
      // Follows both branches because it reads the exposure they have just stored.
      reset_exposure_gauge();
    } else {
      refresh_controls_layout();
      log_line("[MAIN] Taking short exposure photo at: " + choice + " s", 37);
    }
    // May throw, so it comes before take_photo is set. If the camera refuses the speed, the
    // capture loop is never asked for a photo.
    processor->set_control(shutter_speed, index);
    if (engine) engine->show_status(0);
    // Set before the request below, so on_shutter_loop already sees a photo under way and does not
    // start a second one.
    photo_in_progress = true;
    capture_state.take_photo = true;
    lock_controls_while_exposing(false);
    if (capture_state.debayer_full.load()) {
      // Placed after the lock, so the flip buttons end up usable during the exposure when full
      // debayering is on, whatever the lock did to them.
      for (wxButton* flip : {m_button_hflop, m_button_vflip})
        if (flip) {
          flip->Enable();
          flip->UnsetToolTip();
        }
    }
  } catch (const std::exception& e) {
    show_message(std::string(e.what()) +
                     "\n\nIf this error persists, turn off the camera, disconnect it from the computer and then "
                     "restart the software and try again.",
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    // No photo is under way: the countdown stops and the buttons work again.
    if (exposure_timer) exposure_timer->pause();
    if (progress_pulse_timer) progress_pulse_timer->pause();
    // Covers both long cases: the cancel label and id of a bulb exposure, and the disabled button
    // of an ordinary long one.
    restore_fire_shutter();
    give_back_capture();
    log_line(std::string("EVENTS: Error taking dslr photo: ") + e.what(), 31);
  }
}

void UI__Orvix_Capture::on_fire_shutter(wxCommandEvent& /*event*/) {
  note_handler("on_fire_shutter");
  if (m_capture_dialog_open) {
    show_message(capture_dialog_notice, "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    return;
  }
  take_dslr_photo();
}

// Takes a photo on behalf of the capture dialog. dialog_photo must be set before the call, because
// take_dslr_photo reads it to leave the main window's tooltip alone and on_exposure_done reads it
// to skip its reset. on_code_1000014 clears it again.
void UI__Orvix_Capture::on_code_1000020(wxCommandEvent& /*event*/) {
  note_handler("on_code_1000020");
  dialog_photo = true;
  take_dslr_photo();
  capture_state.saving = true;
}

// Toggles the loop. This handler starts at most the first photo, and on_exposure_done starts each
// following one while shutter_loop is set. If a photo is already running, setting the flag is
// enough, since its completion continues the loop.
void UI__Orvix_Capture::on_shutter_loop(wxCommandEvent& /*event*/) {
  note_handler("on_shutter_loop");
  if (m_capture_dialog_open) {
    show_message(capture_dialog_notice, "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    return;
  }
  if (live_view) {
    log_line("[MAIN] Not taking photo, live view active", 37);
    return;
  }
  if (shutter_loop) {
    // The running photo completes; no further photo is taken.
    if (m_button_shutter_loop) m_button_shutter_loop->SetLabel("Shutter Loop");
    shutter_loop = false;
    return;
  }
  if (m_button_shutter_loop) m_button_shutter_loop->SetLabel("Stop Looping");
  shutter_loop = true;
  if (photo_in_progress)
    log_line("[MAIN] Not taking photo, exposure in progress", 37);
  else
    take_dslr_photo();
}

// Brings the main window back to its idle state after a photo and keeps the shutter loop going.
// For a dialog photo only the layout and photo_in_progress are updated, and the countdown reset is
// left to on_code_1000014.
void UI__Orvix_Capture::on_exposure_done(wxCommandEvent& /*event*/) {
  note_handler("on_exposure_done");
  // During shutdown the controls are left alone and only the flag is cleared.
  if (app_closing.load()) {
    photo_in_progress = false;
    return;
  }
  if (!dialog_photo) {
    // Tested before long_exposure_mode, which is also set in bulb mode. Only the bulb case has a
    // relabelled button to restore.
    if (bulb_mode) {
      if (exposure_timer) exposure_timer->pause();
      set_exposure_status("Bulb Mode");
      restore_fire_shutter();
      reset_exposure_gauge();
    } else if (long_exposure_mode) {
      if (exposure_timer) exposure_timer->pause();
      set_exposure_status("Long Exposure Mode");
      reset_exposure_gauge();
    }
    // An ordinary long exposure disabled this button without changing its label or id, so enabling
    // it is sufficient there.
    enable(m_button_fire_shutter, true);
    lock_controls_while_exposing(true);
    set_capture_controls_enabled(true, camera_kind);
    if (m_button_capture) {
      m_button_capture->Enable();
      m_button_capture->UnsetToolTip();
    }
    if (progress_pulse_timer) progress_pulse_timer->pause();
    // The next photo starts only after the gauge, buttons and timers have been reset, so each
    // looped photo begins from the same state as a single one.
    if (shutter_loop) {
      take_dslr_photo();
      return;
    }
  }
  refresh_controls_layout();
  photo_in_progress = false;
}

// Ends dialog photos: clears dialog_photo and makes up for the timer, gauge and button resets that
// on_exposure_done skips while that flag is set.
void UI__Orvix_Capture::on_code_1000014(wxCommandEvent& /*event*/) {
  note_handler("on_code_1000014");
  dialog_photo = false;
  if (bulb_mode || long_exposure_mode) {
    if (exposure_timer) exposure_timer->pause();
    if (progress_pulse_timer) progress_pulse_timer->pause();
    set_exposure_status(bulb_mode ? "Bulb Mode" : "Long Exposure Mode");
    if (bulb_mode) restore_fire_shutter();
    reset_exposure_gauge();
  }
  enable(m_button_fire_shutter, true);
  lock_controls_while_exposing(true);
}

// ---- Bulb ----

void UI__Orvix_Capture::cancel_bulb_exposure() {
  // Does nothing outside bulb mode. The button keeps its cancel label and id here but is disabled,
  // so a second click cannot cancel twice. on_exposure_done restores it.
  if (!bulb_mode) return;
  if (exposure_timer) exposure_timer->pause();
  if (progress_pulse_timer) progress_pulse_timer->resume();
  enable(m_button_fire_shutter, false);
  if (engine) engine->show_status(2);
  // A long device call: a running connection monitor waits until it has returned.
  const bool monitoring = monitor_timer && monitor_timer->running();
  if (monitoring) monitor_timer->stop();
  // The exception is caught here so that the monitor restart below is reached even when the cancel
  // fails.
  try {
    if (processor) processor->cancel_exposure(false);
  } catch (const std::exception& e) {
    log_line(std::string("[MAIN] Unable to cancel the bulb exposure: ") + e.what(), 31);
  }
  if (monitoring) set_connection_monitor_timer();
  set_exposure_status("Cancelling Exposure");
}

void UI__Orvix_Capture::on_cancel_bulb(wxCommandEvent& /*event*/) {
  note_handler("on_cancel_bulb");
  cancel_bulb_exposure();
}

void UI__Orvix_Capture::on_code_1000015(wxCommandEvent& /*event*/) {
  note_handler("on_code_1000015");
  cancel_bulb_exposure();
}

// Sends the current exposure to the camera again without requesting a photo, as take_photo is not
// touched. Long exposures also get their duration, processor mode and gauge renewed. Short ones
// only have the shutter speed sent.
void UI__Orvix_Capture::on_code_1000016(wxCommandEvent& /*event*/) {
  note_handler("on_code_1000016");
  if (!processor || !m_slider_exposure) return;
  const int32_t index = static_cast<int32_t>(m_slider_exposure->get_value());
  try {
    if (long_exposure_mode) {
      if (bulb_mode) {
        // Unusable text in the box falls back to the last accepted bulb time, with no message.
        const int32_t b = bulb_seconds_value(text_of(m_text_bulb)).value_or(bulb_seconds);
        capture_state.exposure = int64_t{b} * 1000;
        processor->set_long_exposure_mode(true);
      } else {
        capture_state.exposure = int64_t{dslr_exposure_seconds(index)} * 1000;
        processor->set_long_exposure_mode(false);
      }
      reset_exposure_gauge();
    }
    processor->set_control(shutter_speed, index);
    if (engine) engine->show_status(0);
  } catch (const std::exception& e) {
    log_line(std::string("[MAIN] Unable to refresh the DSLR exposure: ") + e.what(), 31);
  }
}

// ---- Live view ----

void UI__Orvix_Capture::on_live_view(wxCommandEvent& /*event*/) {
  // Switches live view on or off. The window keeps its own live_view flag beside the one in
  // capture_state. Switching off raises live_view_stop and does not clear capture_state.live_view
  // on this path.
  note_handler("on_live_view");
  if (m_capture_dialog_open) {
    show_message("The 'Capture Dialog Box' is open. DSLR live-view cannot be used in this configuration.\n\nIf you "
                 "want to use live-view then close the capture window.",
                 "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    return;
  }
  // The exposure slider is deliberately absent: it stays usable, and apply_dslr_slider has its own
  // branch for live view.
  wxWindow* const locked[] = {m_button_shutter_loop, m_button_fire_shutter, m_choice_resolution,
                              m_choice_pixel_format, m_choice_dslr_output, m_button_capture};
  if (!live_view) {
    // The old stop request is cleared before live view is announced, so the capture loop cannot
    // see the new start together with a leftover stop.
    capture_state.live_view_stop = false;
    capture_state.live_view = true;
    live_view = true;
    if (m_button_live_view) m_button_live_view->SetLabel("DSLR: Live View: ON");
    for (wxWindow* w : locked) enable(w, false);
    set_tip(m_button_capture, live_view_tip);
    if (m_label_exposure) m_label_exposure->set_label("LV Gain:");
    if (m_text_exposure) m_text_exposure->Hide();
    show_row(m_sizer_bulb_row, false);
    show_row(m_sizer_exposure_progress, false);
    // The slider can be moved during live view, so its position and text are kept for the return
    // to photos. A slider left at 12 and moved to 3 in live view goes back to 12.
    if (m_slider_exposure) saved_slider_value = m_slider_exposure->get_value();
    saved_exposure_text = text_of(m_text_exposure);
    refresh_controls_layout();
    log_line("[EVENTS]  DSLR Live view is ACTIVE", 37);
    return;
  }
  live_view = false;
  capture_state.live_view_stop = true;
  if (m_button_live_view) m_button_live_view->SetLabel("DSLR: Live View: OFF");
  for (wxWindow* w : locked) enable(w, true);
  set_tip(m_button_capture, nullptr);
  show_row(m_sizer_exposure_progress, true);
  if (m_label_exposure) m_label_exposure->set_label("Exposure:");
  if (m_text_exposure) m_text_exposure->Show();
  // The bulb row comes back only for cameras with tethered bulb, not merely because live view has
  // ended.
  show_row(m_sizer_bulb_row, tethered_bulb_supported);
  if (m_slider_exposure) m_slider_exposure->set_value(saved_slider_value);
  set_text(m_text_exposure, saved_exposure_text);
  refresh_controls_layout();
  log_line("[EVENTS]  DSLR Live view is DEACTIVATED", 37);
}

// Serves two failures, told apart by live_view: a live view that did not start, and a failed
// photo. Each branch undoes its own state, then the shared end unlocks the controls, clears
// photo_in_progress and stops the shutter loop.
void UI__Orvix_Capture::on_dslr_live_view_error(wxCommandEvent& event) {
  note_handler("on_dslr_live_view_error");
  const std::string payload(event.GetString().utf8_str());
  if (live_view) {
    show_message("An error occurred while attempting to start Live View.\n\n" + payload, "Error", Dialog_Icon::error,
                 static_cast<wxWindow*>(this));
    // A live view that failed to start is undone completely, so that photos and their
    // exposure-done notices work again.
    live_view = false;
    // Cleared directly, unlike the normal switch-off, which only raises the stop request. The
    // request is cleared too, as no live view is left to answer it.
    capture_state.live_view = false;
    capture_state.live_view_stop = false;
    if (m_button_live_view) m_button_live_view->SetLabel("DSLR: Live View: OFF");
    enable(m_button_fire_shutter, true);
    if (m_label_exposure) m_label_exposure->set_label("Exposure:");
    if (m_text_exposure) m_text_exposure->Show();
    show_row(m_sizer_exposure_progress, true);
    show_row(m_sizer_bulb_row, tethered_bulb_supported);
    set_tip(m_button_capture, nullptr);
    if (m_slider_exposure) m_slider_exposure->set_value(saved_slider_value);
    set_text(m_text_exposure, saved_exposure_text);
    refresh_controls_layout();
  } else {
    // Only long and bulb exposures start the countdown, so short ones have nothing to stop.
    if (long_exposure_mode) {
      if (exposure_timer) exposure_timer->stop();
      reset_exposure_gauge();
    }
    show_message(payload, "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }
  lock_controls_while_exposing(true);
  // Needed when a bulb photo failed, since the button may still carry the cancel label and id.
  restore_fire_shutter();
  enable(m_button_shutter_loop, true);
  photo_in_progress = false;
  if (m_capture_dialog_open)
    if (wxWindow* dialog = FindWindowByName("capture_dialog", this))
      Ovx_SendEvent(dialog).post_id(ID_LIVE_VIEW_FAILED);
  if (m_button_shutter_loop) m_button_shutter_loop->SetLabel("Shutter Loop");
  // Ending the loop on an error keeps a failing camera from being asked for one photo after
  // another.
  shutter_loop = false;
}

// ---- Parameters ----

void UI__Orvix_Capture::populate_dslr_parameters() {
  setup_dslr_exposure();
  // F-Stop, ISO, white balance, colour mode, capture target, power saving, image format.
  for (int slot : {1, 0, 2, 3, 4, 5, 6}) fill_dslr_parameter_choice(slot);
  show_dslr_depth();
}

// Fills one choice from the camera's list and records whether it is worth showing. The slot must
// be a valid index of parameter_slots, 0 to 6, as it is not checked. A failed discovery or too
// short a list clears the flag, which hides the row in refresh_dslr_rows.
void UI__Orvix_Capture::fill_dslr_parameter_choice(int slot) {
  const Parameter_Slot& p = parameter_slots[static_cast<size_t>(slot)];
  auto* choice = dynamic_cast<wxChoice*>(FindWindowById(p.choice_id, this));
  if (!choice || !processor) return;
  // Emptied before discovery, so a parameter that fails does not keep the entries of an earlier
  // fill.
  choice->Clear();
  try {
    processor->discover_parameter(p.parameter);
  } catch (const std::exception& e) {
    log_line("[MAIN] DSLR parameter " + std::to_string(p.parameter) + " not available: " + e.what(), 31);
    control_supported[static_cast<size_t>(p.flag)] = false;
    return;
  }
  int32_t current = 0;
  const int32_t count = processor->get_parameter(p.parameter, current);
  // With no entry or just one there is nothing to choose.
  if (count < 2) {
    control_supported[static_cast<size_t>(p.flag)] = false;
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    choice->Append(wxString::FromUTF8(processor->parameter_choice_text(p.parameter, i)));
  if (current >= 0 && current < count)
    choice->SetSelection(current);
  else
    log_line("[MAIN] DSLR parameter " + std::to_string(p.parameter) + " reported choice " + std::to_string(current) +
                 " of " + std::to_string(count) + ", none selected",
             31);
  control_supported[static_cast<size_t>(p.flag)] = true;
  // If the reported index was out of range, nothing is selected and wxNOT_FOUND, which is -1, is
  // stored. set_dslr_parameter expects that value and checks for it.
  parameter_selection[static_cast<size_t>(slot)] = choice->GetSelection();
}

void UI__Orvix_Capture::show_parameter_error(const std::string& text) {
  show_message(text + "\n\nIt is possible that your camera does not allow changing this parameter remotely. Try "
                      "changing it manually on the camera and then restart Orvix Capture.",
               "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
}

// Sends the user's selection to the camera and takes it back if the camera refuses. With 2
// accepted and 5 picked, an exception returns the choice to 2 and 2 stays accepted. Without an
// exception 5 becomes the new accepted value.
void UI__Orvix_Capture::set_dslr_parameter(int slot) {
  const Parameter_Slot& p = parameter_slots[static_cast<size_t>(slot)];
  auto* choice = dynamic_cast<wxChoice*>(FindWindowById(p.choice_id, this));
  if (!choice || !processor) return;
  // A reference, so the assignment at the end updates parameter_selection itself.
  int& accepted = parameter_selection[static_cast<size_t>(slot)];
  try {
    processor->set_control(p.parameter, choice->GetSelection());
  } catch (const std::exception& e) {
    // The accepted index can be -1 when the fill selected nothing, and it must also lie within the
    // present list. Otherwise the selection is cleared.
    if (accepted >= 0 && static_cast<unsigned>(accepted) < choice->GetCount())
      choice->SetSelection(accepted);
    else
      choice->SetSelection(wxNOT_FOUND);
    show_parameter_error(e.what());
  }
  accepted = choice->GetSelection();
}

// This handler and the six after it differ only in the slot they pass, which must match the row
// order of parameter_slots.
void UI__Orvix_Capture::on_dslr_iso(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_iso");
  set_dslr_parameter(0);
}

void UI__Orvix_Capture::on_dslr_f_stop(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_f_stop");
  set_dslr_parameter(1);
}

void UI__Orvix_Capture::on_dslr_white_balance(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_white_balance");
  set_dslr_parameter(2);
}

void UI__Orvix_Capture::on_dslr_colour_mode(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_colour_mode");
  set_dslr_parameter(3);
}

void UI__Orvix_Capture::on_dslr_capture_target(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_capture_target");
  set_dslr_parameter(4);
}

void UI__Orvix_Capture::on_dslr_power_saving(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_power_saving");
  set_dslr_parameter(5);
}

void UI__Orvix_Capture::on_dslr_image_format(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_image_format");
  set_dslr_parameter(6);
}

void UI__Orvix_Capture::show_dslr_depth() {
  if (!processor) return;
  // Format 1 is shown as 8-bit and every other format as 16-bit.
  set_status(processor->get_current_format() == 1 ? "Depth: 8-Bit:" : "Depth: 16-Bit:", 3);
  if (!m_choice_adc_depth) return;
  m_choice_adc_depth->Clear();
  for (const char* item : {"12 Bit", "14 Bit", "16 Bit"}) m_choice_adc_depth->Append(item);
  const int32_t depth = processor->get_adc_bit_depth();
  // Any depth other than 12 or 14 selects the 16 Bit entry.
  m_choice_adc_depth->SetSelection(depth == 12 ? 0 : depth == 14 ? 1 : 2);
}

// ---- Frame size and panel rows ----

void UI__Orvix_Capture::on_dslr_frame_size(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_frame_size");
  if (app_closing.load() || !processor) return;
  update_preview_size(true);
  show_performance_tip();
  uint16_t width = 0, height = 0;
  processor->get_frame_size(width, height);
  // The list is reduced to the one size now in use, so a 6000 by 4000 frame leaves the single
  // entry "6000 x 4000", already selected.
  if (m_choice_resolution) {
    m_choice_resolution->Clear();
    m_choice_resolution->Append(std::to_string(width) + " x " + std::to_string(height));
    m_choice_resolution->SetSelection(0);
  }
  log_line("[EVENTS] Processed DSLR first frame after parameter change", 37);
}

// Brings the rows into line with the support flags and live view. The first part runs for any
// camera kind, so cleared flags also hide the DSLR rows when another camera is connected. The rest
// applies to a DSLR only.
void UI__Orvix_Capture::refresh_dslr_rows() {
  const auto& f = control_supported;
  show_row(m_sizer_shutter_buttons, f[58]);
  show_row(m_sizer_battery_adc, f[58]);
  show_row(m_sizer_bulb_row, f[63] && !live_view);
  // Must list the rows in the order of parameter_slots, since the loop below pairs the two by
  // index.
  wxSizer* const parameter_rows[] = {m_sizer_iso_row,          m_sizer_fstop_row,
                                     m_sizer_dslr_wb_row,      m_sizer_colour_mode_row,
                                     m_sizer_capture_target_row, m_sizer_power_saving_row,
                                     m_sizer_dslr_output_row};
  for (size_t slot = 0; slot < parameter_slots.size(); ++slot)
    show_row(parameter_rows[slot], f[static_cast<size_t>(parameter_slots[slot].flag)]);
  if (camera_kind != kind_dslr) return;
  // A DSLR's exposure is its shutter-speed list: no range or camera-mode rows.
  show_row(m_sizer_exposure_scale_row, false);
  show_row(m_sizer_exposure_mode_row, false);
  show_row(m_sizer_exposure_progress, f[58] && long_exposure_possible && !live_view);
  if (live_view && m_text_exposure) m_text_exposure->Hide();
  // The processing and flip hints below are set for format 0 only. In other formats these controls
  // are left as they are.
  if (!processor || processor->get_current_format() != 0) return;
  wxWindow* const processing[] = {m_choice_debayer_algorithm, m_choice_bayer_pattern, m_choice_dslr_processing};
  const int32_t mode = capture_state.output_mode.load();
  for (wxWindow* w : processing) {
    // Only output mode 1 leaves the debayer controls usable. Other modes disable them, and the
    // hint tells mode 2, full debayering, from undebayered data.
    if (mode == 1) {
      set_tip(w, nullptr);
      enable(w, true);
    } else {
      enable(w, false);
      set_tip(w, mode == 2 ? "Not required for DSLR full debayering." : "Not required for undebayered DSLR data.");
    }
  }
  // Disabled here in every output mode of this format. take_dslr_photo enables them again when
  // full debayering is on.
  for (wxWindow* flip : {static_cast<wxWindow*>(m_button_hflop), static_cast<wxWindow*>(m_button_vflip)}) {
    enable(flip, false);
    set_tip(flip, "Not supported for undebayered DSLR streams");
  }
}
