// The connection monitor and the messages of the worker threads. A camera that stops
// delivering frames says nothing: every frame re-arms timer 17004 with a time-out made of the
// user's settings, the exposure and an allowance for slow debayering, and when it fires the
// camera is recovered (monitor on) or declared offline (monitor off). The other handlers turn
// what the capture thread, the processors and the dialogs post into boxes, status texts and
// timer states. GUI thread only.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/OvxTimer.h"
#include "camera/Cam_Processor.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Status_Texts.h"
#include "ui/UI__Calibration_Frames.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

constexpr uint16_t kind_morane = 3;
constexpr uint16_t kind_dslr = 4;

void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

int gauge_value(int64_t ms) {
  return static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max()));
}

constexpr const char* offline_text =
    "The connected camera has not delivered any recent data and appears to be offline.\n\nPlease "
    "check the camera connection (and cable) and then restart the software. The timeout values "
    "can be changed in the options drop-down menu.\n\nOrvix has a connection monitor which can "
    "automatically reinitialise the camera if it detects a failure. The connection monitor was "
    "disabled for this connection. It can be enabled via the camera connect dialog.\n\nThe "
    "software should now be restarted.";

}  // namespace

// ---- Time-out ----

int32_t UI__Orvix_Capture::adaptive_timeout_ms() {
  log_line("[MAIN] Calculating adaptive timeouts", 37);
  if (!monitor_settings.timeout_adaptive) {
    log_line_value("[MAIN] Not using adaptive timeouts", 0, 37);
    return 0;
  }
  const bool colour = processor && processor->is_colour_format();
  const std::string algorithm =
      m_choice_debayer_algorithm ? std::string(m_choice_debayer_algorithm->GetStringSelection().utf8_str()) : "";
  const bool full = m_choice_debayer_mode && m_choice_debayer_mode->GetSelection() == 0;
  const int32_t a = adaptive_allowance_ms(colour, algorithm, full, high_megapixel);
  log_line_value("[MAIN] Adaptive timeout addition is: ", a, 37);
  return a;
}

void UI__Orvix_Capture::set_connection_monitor_timer() {
  if (capture_state.exposure_delay.load() != 0) {
    log_line("[EVENTS] Not setting connection monitor timers because exposure delay is active", 37);
    return;
  }
  // Without a camera the interval is computed when its engine starts.
  if (!camera_connected.load()) return;
  Monitor_Inputs in;
  in.monitor_enabled = monitor_enabled;
  in.long_exposure_mode = long_exposure_mode;
  in.exposure_ms = capture_state.exposure.load() / exposure_units();
  if (!monitor_enabled) {
    const std::optional<int32_t> interval = connection_timeout_ms(monitor_settings, in);
    if (!interval) {
      if (monitor_timer) monitor_timer->stop();
      log_line("[MAIN] Connection monitor disabled, connection will not timeout", 37);
      return;
    }
    monitor_interval_ms = *interval;
    log_line("[MAIN] Connection monitor disabled, timeout connection at " + monitor_reset_text(), 37);
  } else {
    in.allowance_ms = adaptive_timeout_ms();
    monitor_interval_ms = connection_timeout_ms(monitor_settings, in).value_or(monitor_interval_ms);
    log_line("[MAIN] Connection Monitor Active: Reset at: " + monitor_reset_text(), 37);
  }
  // Frames re-arm the monitor. Long exposures deliver few, so it is armed now; so it is when
  // a failed stream change left no engine, which delivers none at all and would otherwise
  // never be recovered.
  if (monitor_timer && ((monitor_enabled && long_exposure_mode) || !engine)) monitor_timer->start(monitor_interval_ms);
}

// ---- Expiry ----

void UI__Orvix_Capture::on_connection_monitor_timer(Ovx_TimerEvent& /*event*/) {
  note_handler("on_connection_monitor_timer");
  if (app_closing.load()) {
    log_line("[EVENTS] Connection monitor invoked, not running because application is closing", 37);
    return;
  }
  // Declared offline is final: a tick still queued changes nothing.
  if (camera_offline) return;
  set_exposure_status("Connection Failed");
  if (monitor_timer) monitor_timer->stop();
  // A recovery under way (also one the user asked for after a lost connection) retries at
  // each tick.
  if (monitor_enabled || recovery_in_progress) {
    if (processor) recover_connection();
    return;
  }
  set_status("FPS: ERR", 2);
  set_status("STATUS: ERROR", 5);
  recovery_in_progress = true;
  camera_offline = true;
  critical_error = true;
  capture_state.loop_running = false;
  show_message(offline_text, "Camera Offline", Dialog_Icon::error, static_cast<wxWindow*>(this));
  log_line("[EVENTS]  Camera connection failed, auto reset disabled - camera will not auto reinitialise.", 31);
  log_line("[EVENTS]  Camera is now offline.", 31);
  disable_camera_controls();
}

void UI__Orvix_Capture::disable_camera_controls() {
  control_supported.fill(false);
  refresh_control_rows();
  if (m_sizer_histogram) m_sizer_histogram->ShowItems(false);
  set_capture_controls_enabled(false, camera_kind);
  set_connection_controls_enabled(false);
  refresh_controls_layout();
}

void UI__Orvix_Capture::on_connection_lost(wxCommandEvent& event) {
  note_handler("on_connection_lost");
  if (monitor_timer) monitor_timer->stop();
  set_exposure_status("Connection Failed");
  const std::string text(event.GetString().utf8_str());
  if (event.GetInt() == -1 || camera_kind == kind_morane) {
    show_message("The application has suddenly lost connection to the camera. Reconnect the camera and restart "
                 "the software.\n\n" +
                     text,
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  } else {
    const std::string n = std::to_string(monitor_settings.timeout_frame_count);
    if (ask_yes_no("The camera has not delivered any new data for " + n +
                       " consecutive frames.\n\nCheck the camera connections and click 'YES' to attempt to "
                       "reinitialise the camera from the point of failure.\n\nThe timeout value is currently set "
                       "to " +
                       n + ". This value can be changed in the main options drop down menu.",
                   "Connection Failure", Dialog_Icon::question, static_cast<wxWindow*>(this))) {
      if (engine) engine->reset_failure_count();
      if (processor) recover_connection();
      return;
    }
  }
  set_capture_controls_enabled(false, camera_kind);
  set_exposure_status("Connection Failed");
  if (exposure_timer) exposure_timer->stop();
  capture_state.loop_running = false;
  critical_error = true;
  log_line("[EVENTS] Camera connection has now failed", 31);
}

// ---- Capture-card answers before a join ----

void UI__Orvix_Capture::release_capture_card_wait() {
  // Posted whether or not the thread waits yet: one that asks between this and the join
  // takes it too. What nobody took is dropped after the join.
  capture_card_answers.post(0);
}

void UI__Orvix_Capture::discard_capture_card_release() { capture_card_answers.discard(); }

// ---- Errors and warnings ----

void UI__Orvix_Capture::on_engine_critical_error(wxCommandEvent& event) {
  note_handler("on_engine_critical_error");
  const std::string text(event.GetString().utf8_str());
  log_line("[EVENTS] A critical error has occurred. Error detail is: " + text, 31);
  capture_state.loop_running = false;
  stream_failed = true;
  critical_error = true;
  show_message("A critical error has occurred. The error details are listed below:\n\n" + text, "Critical Error",
               Dialog_Icon::error, static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::on_thread_critical_error(wxCommandEvent& event) {
  note_handler("on_thread_critical_error");
  const std::string text(event.GetString().utf8_str());
  stream_failed = true;
  log_line("[EVENTS] A critical error has occurred during startup. Error detail is: " + text, 31);
  show_message("A critical error has occurred during the camera initialsation routine.\n\nIt is not currently "
               "possible to stream from this device. Restart the software and try again. The exact error is "
               "detailed below.\n\n" +
                   text,
               "Critical Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::on_warning_text(wxCommandEvent& event) {
  note_handler("on_warning_text");
  // After a critical error that box is the one the user must read.
  if (critical_error.load()) return;
  show_message(std::string(event.GetString().utf8_str()), "Warning", Dialog_Icon::exclamation,
               static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::on_error_text(wxCommandEvent& event) {
  note_handler("on_error_text");
  show_message(std::string(event.GetString().utf8_str()), "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
}

// ---- Unsupported format ----

void UI__Orvix_Capture::on_unsupported_format(wxCommandEvent& event) {
  note_handler("on_unsupported_format");
  log_line("[EVENTS] Pixel format not supported: " + std::string(event.GetString().utf8_str()), 31);
  if (monitor_timer) monitor_timer->stop();
  set_capture_controls_enabled(false, camera_kind);
  // Only the camera format row stays, so that another pixel format can be chosen.
  control_supported.fill(false);
  control_supported[75] = true;
  refresh_control_rows();
  enable(m_choice_pixel_format, true);
  if (window_settings.preview_mode.load() == 0 && m_preview_panel) m_preview_panel->SetSize(wxSize(640, 480));
  if (m_window_preview_scroll) {
    m_window_preview_scroll->SetVirtualSize(640, 480);
    m_window_preview_scroll->SetScrollRate(1, 1);
  }
  format_lockdown = true;
  refresh_controls_layout();
}

// ---- Thread end ----

void UI__Orvix_Capture::on_thread_error(wxCommandEvent& event) {
  note_handler("on_thread_error");
  const int32_t code = event.GetInt();
  // A thread ends normally only once its loop was told to stop. When a loop is meant to run
  // again, a stream change or a recovery has already started its successor, whose state
  // this late message must not overwrite.
  const bool replaced = code != -1 && capture_state.loop_running.load();
  if (code == -1) {
    log_line("[EVENTS]  Critical thread error", 31);
    if (monitor_timer) monitor_timer->stop();
    set_status("STATUS: Stream ERROR", 5);
  } else if (!replaced) {
    set_status("STATUS: Stream Stopped", 5);
  }
  log_line_value("[EVENTS]  Main Processing Thread Terminated: Exit Code: ", code, 32);
  if (replaced) return;
  engine_thread_running = false;
  // A calibration run in progress ends with what was saved.
  for (wxWindow* window : wxTopLevelWindows)
    if (auto* calibration = dynamic_cast<UI__Calibration_Frames*>(window)) calibration->capture_thread_ended();
}

// ---- Counters and choices the engine reports ----

void UI__Orvix_Capture::on_dropped_frames(wxCommandEvent& event) {
  note_handler("on_dropped_frames");
  const Slot_Values totals = take_values(event);  // the newest total is the one to show
  if (totals.empty()) return;
  dropped_frames = totals.latest();
  if (m_text_dropped_frames) m_text_dropped_frames->ChangeValue(std::to_string(dropped_frames));
}

void UI__Orvix_Capture::on_exposure_slider_enable(wxCommandEvent& event) {
  note_handler("on_exposure_slider_enable");
  enable(m_slider_exposure, event.GetInt() != 0);
}

void UI__Orvix_Capture::on_bayer_pattern_detected(wxCommandEvent& event) {
  note_handler("on_bayer_pattern_detected");
  const int pattern = event.GetInt();
  if (pattern < 0 || pattern > 3) {
    log_line_value("[EVENTS] Bayer pattern out of range, ignored: ", pattern, 37);
    return;
  }
  if (m_choice_bayer_pattern && pattern < static_cast<int>(m_choice_bayer_pattern->GetCount()))
    m_choice_bayer_pattern->SetSelection(pattern);  // raises no choice event
}

// ---- Processor notices of long exposures ----

void UI__Orvix_Capture::on_frame_not_ready(wxCommandEvent& /*event*/) {
  note_handler("on_frame_not_ready");
  if (app_closing.load()) return;
  if (camera_kind == kind_dslr && engine) engine->show_status(0);
  if (long_exposure_mode) {
    long_exposure_ms = capture_state.exposure.load() / exposure_units();
    if (exposure_timer) exposure_timer->resume();
    if (progress_pulse_timer) progress_pulse_timer->pause();
  }
}

void UI__Orvix_Capture::on_exposure_cancelled(wxCommandEvent& /*event*/) {
  note_handler("on_exposure_cancelled");
  if (app_closing.load()) return;
  if (exposure_timer) exposure_timer->pause();
  if (progress_pulse_timer) progress_pulse_timer->resume();
}

void UI__Orvix_Capture::on_stream_paused(wxCommandEvent& /*event*/) {
  note_handler("on_stream_paused");
  if (app_closing.load()) return;
  long_exposure_ms = capture_state.exposure.load() / exposure_units();
  if (exposure_timer) exposure_timer->pause();
  if (progress_pulse_timer) progress_pulse_timer->pause();
  if (m_gauge_exposure) {
    m_gauge_exposure->SetRange(std::max(1, gauge_value(long_exposure_ms)));
    m_gauge_exposure->SetValue(gauge_value(long_exposure_ms));
  }
}

void UI__Orvix_Capture::on_dslr_downloading(wxCommandEvent& /*event*/) {
  note_handler("on_dslr_downloading");
  if (app_closing.load()) return;
  Refresh();
  Update();
  if (engine) engine->show_status(1);
}

// ---- Capture dialog and option dialogs ----

void UI__Orvix_Capture::on_capture_dialog_state(wxCommandEvent& event) {
  note_handler("on_capture_dialog_state");
  if (event.GetInt() == 1) {
    // Full-colour output: the debayer-mode choice applies it as if the user had chosen it.
    if (m_choice_debayer_mode && m_choice_debayer_mode->GetCount() > 0) {
      m_choice_debayer_mode->SetSelection(0);
      wxCommandEvent chosen(wxEVT_CHOICE, Primary_Id::choice_debayer_mode);
      chosen.SetEventObject(m_choice_debayer_mode);
      chosen.SetInt(0);
      ProcessWindowEvent(chosen);
    }
    fps_restart_pending = true;
  } else if (event.GetInt() == 2) {
    if (m_check_fast_preview) m_check_fast_preview->SetValue(false);
  }
}

void UI__Orvix_Capture::on_v4l2_buffers_changed(wxCommandEvent& /*event*/) {
  note_handler("on_v4l2_buffers_changed");
  // The new buffer count takes effect with a new stream.
  if (stream_ready.load() && camera_kind == 0) restart_stream();
}

void UI__Orvix_Capture::on_capture_started(wxCommandEvent& /*event*/) {
  note_handler("on_capture_started");
  SetFocus();
}

void UI__Orvix_Capture::on_histogram_resized(wxCommandEvent& /*event*/) {
  note_handler("on_histogram_resized");
  refresh_controls_layout();
  Layout();
}

// ---- Monitor pauses ----

void UI__Orvix_Capture::on_monitor_pause(wxCommandEvent& /*event*/) {
  note_handler("on_monitor_pause");
  if (monitor_timer) monitor_timer->stop();
  log_line("[EVENTS] Temporarily stopping the connection monitor, it will be restarted", 37);
}

void UI__Orvix_Capture::on_monitor_stop(wxCommandEvent& event) {
  note_handler("on_monitor_stop");
  if (capture_state.streaming.load() && !app_closing.load()) {
    if (monitor_timer) monitor_timer->stop();
    return;
  }
  event.Skip();
  log_line("[EVENTS] System not ready, returning", 37);
}

// ---- USB speed in long exposure mode ----

void UI__Orvix_Capture::on_exposure_mode_changed(wxCommandEvent& event) {
  note_handler("on_exposure_mode_changed");
  int32_t v = 0;
  if (event.GetInt() == 1) {
    enable(m_slider_usb_speed, false);
    if (m_text_usb_speed) m_text_usb_speed->ChangeValue("LX");
  } else {
    v = m_slider_usb_speed ? m_slider_usb_speed->GetValue() : 0;
    if (m_text_usb_speed) m_text_usb_speed->ChangeValue(std::to_string(v));
    enable(m_slider_usb_speed, true);
  }
  if (!processor) return;
  try {
    processor->set_control(processor->map_control_id(2), v);
    log_line_value("[MAIN] Set USB control value to ", v, 37);
  } catch (const std::exception& e) {
    show_message(std::string("Unable to apply USB speed value:\n\n") + e.what(), "Error", Dialog_Icon::error,
                 static_cast<wxWindow*>(this));
  }
}

std::string UI__Orvix_Capture::monitor_reset_text() const { return std::to_string(monitor_interval_ms) + " ms"; }
