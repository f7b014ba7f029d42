// The status bar and the periodic timers of the main window: the frame-rate field, the
// capture progress texts, the bit-depth field, the long-exposure countdown with its gauge
// pulse, "Expose Now", and the camera field restored when a menu closes (a menu writes its
// help texts there and holds the connection monitor while it is open). GUI thread only.

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>

#include <exception>
#include <optional>
#include <string>

#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/OvxTimer.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "engine/FilterWheel_Engine.h"
#include "ui/Status_Texts.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

constexpr int32_t countdown_step_ms = 50;

void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

}  // namespace

std::string UI__Orvix_Capture::camera_status_text() const {
  if (camera_connected.load() && processor) return "CAMERA: " + processor->get_camera_name();
  return "CAMERA: Not Connected";
}

void UI__Orvix_Capture::update_depth_status() {
  if (!processor) return;
  set_status(processor->is_16bit_format() ? "DEPTH: 16-bit" : "DEPTH: 8-Bit", 3);
}

// ---- Frame rate ----

void UI__Orvix_Capture::show_frame_rate(const Slot_Values& pass_times) {
  if (long_exposure_mode) {
    set_status("FPS: > 1 sec", 2);
    if (capture_state.exposure.load() / exposure_units() > 999) {
      finish_long_exposure(pass_times.latest());
    } else {
      end_long_exposure_mode();
      long_exposure_mode = false;
    }
    return;
  }
  // Each pass goes through the filter as it came; only the last rate it gives is shown.
  std::optional<float> shown;
  for (const int32_t interval_ms : pass_times)
    if (const std::optional<float> rate = fps_filter.add(interval_ms, fps_restart_pending)) shown = rate;
  if (shown) set_status(frame_rate_text(*shown), 2);
}

// ---- Capture progress ----

namespace {

Capture_Progress progress_of(const User_Settings& s, bool long_mode, int64_t exposure_ms) {
  Capture_Progress p;
  p.run_duration_opt = s.run_duration_opt;
  p.run_duration_frames = s.run_duration_frames;
  p.run_duration_tlaps_frames = s.run_duration_tlaps_frames;
  p.long_exposure_mode = long_mode;
  p.exposure_ms = exposure_ms;
  return p;
}

}  // namespace

void UI__Orvix_Capture::on_capture_progress(wxCommandEvent& event) {
  note_handler("on_capture_progress");
  const int p = event.GetInt();
  if (p == 1) {
    const int64_t e = capture_state.exposure.load() / exposure_units();
    set_status(capture_started_text(progress_of(user_settings, long_exposure_mode, e)), 5);
    enable(m_button_hflop, false);
    enable(m_button_vflip, false);
  } else if (p == 2) {
    set_status("STATUS: Capture Paused", 5);
  } else {
    set_status("STATUS: Streaming", 5);
    enable_flip_buttons();
  }
}

void UI__Orvix_Capture::on_capture_status(wxCommandEvent& event) {
  note_handler("on_capture_status");
  const int64_t e = capture_state.exposure.load() / exposure_units();
  set_status(capture_status_text(progress_of(user_settings, long_exposure_mode, e), event.GetInt()), 5);
}

// ---- Menus ----

void UI__Orvix_Capture::on_menu_open(wxMenuEvent& /*event*/) {
  note_handler("on_menu_open");
  // Frames wait in the queue while a menu is held open: that time is no camera failure.
  if (monitor_timer) monitor_timer->pause();
}

void UI__Orvix_Capture::on_menu_close(wxMenuEvent& /*event*/) {
  note_handler("on_menu_close");
  if (monitor_timer) monitor_timer->resume();
  set_status(camera_status_text(), 0);
}

// ---- Countdown ----

std::string UI__Orvix_Capture::countdown_label(int64_t remaining_ms) {
  std::string prefix;
  if (filter_wheel_connected && use_filter_ratios) {
    std::optional<double> ratio;
    try {
      // Positions count from 1; a moving wheel or an empty slot has no ratio.
      if (filter_wheel) ratio = filter_wheel->get_exposure_ratio(filter_wheel->get_position() - 1);
    } catch (const std::exception&) {
      ratio.reset();
    }
    prefix = filter_ratio_prefix(ratio);
  }
  return prefix + duration_text(remaining_ms, true);
}

void UI__Orvix_Capture::on_exposure_timer(Ovx_TimerEvent& /*event*/) {
  note_handler("on_exposure_timer");
  if (app_closing.load()) {
    log_line("[MAIN] Timer event ignored because the application is closing", 37);
    return;
  }
  if (!long_exposure_mode) {
    show_short_exposure_mode();
    return;
  }
  if (recovery_in_progress) {
    set_exposure_status("Connection Failed");
    return;
  }
  int64_t& remaining = long_exposure_ms;
  if (remaining >= countdown_step_ms) {
    remaining -= countdown_step_ms;
    // The gauge's range is the whole exposure: the bar shrinks as the time runs out.
    if (m_gauge_exposure && remaining <= m_gauge_exposure->GetRange())
      m_gauge_exposure->SetValue(static_cast<int>(remaining));
    set_exposure_status(countdown_label(remaining));
    if (progress_pulse_timer) progress_pulse_timer->pause();
  } else if (remaining >= 0) {
    remaining -= countdown_step_ms;
  } else {
    // The camera reads the image out: the gauge pulses until the frame arrives.
    if (progress_pulse_timer) progress_pulse_timer->resume();
    set_exposure_status("Preparing Image");
    remaining -= countdown_step_ms;
  }
}

void UI__Orvix_Capture::on_progress_pulse_timer(Ovx_TimerEvent& /*event*/) {
  note_handler("on_progress_pulse_timer");
  if (app_closing.load()) {
    log_line("[MAIN] Timer event ignored because the application is closing", 37);
    return;
  }
  if (m_gauge_exposure) m_gauge_exposure->Pulse();
}

void UI__Orvix_Capture::on_expose_now(wxCommandEvent& /*event*/) {
  note_handler("on_expose_now");
  if (long_exposure_mode && exposure_timer) exposure_timer->start(countdown_step_ms);
  capture_state.expose_now = true;
  enable(m_button_expose_now, false);
  enable(m_choice_exposure_delay, false);
}
