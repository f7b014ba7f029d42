// The road from "&Connect" to a streaming camera and the machinery that stops, rebuilds and
// restarts the stream: the connect handler, the engine start, the defaults at the first
// frame, the stream change and the connection-monitor recovery. GUI thread only.

#include "ui/UI__Orvix_Capture.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "display/Render_Backend.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/brv_Engine.h"
#include "engine/capture/dslr_Engine.h"
#include "engine/capture/hvx_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/morane_Engine.h"
#include "engine/capture/piCam_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "engine/capture/vantor_Engine.h"
#include "engine/capture/zeltek_Engine.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Save_Options.h"
#include "ui/UI__Camera_Connection.h"

namespace {

constexpr uint16_t kind_dslr = 4;
constexpr const char* invalid_mode_text =
    "Invalid camera mode.\n\nThis is most likely due to a bug in the software. Please contact "
    "the software developer.";

// Null is accepted, so callers can pass controls that this window may not have.
void enable(wxWindow* window, bool on) {
  if (window) window->Enable(on);
}

}  // namespace

// Gives the replaceable function through which start_video_engine makes its engine. The default
// passes the request on to make_family_engine; whatever is put in its place may return null for a
// kind it does not know.
UI__Orvix_Capture::Engine_Factory& UI__Orvix_Capture::engine_factory() {
  static Engine_Factory factory = [](uint16_t kind, Engine_Parts& parts) {
    return make_family_engine(kind, parts);
  };
  return factory;
}

// Builds the engine for a camera kind. The parts are plain pointers and stay owned by the window.
// A kind without a case, such as 6, gives null, which start_video_engine turns into the invalid
// mode message. The DSLR engine gets no answer channel, and kind 8 takes no parts at all.
std::unique_ptr<Orvix::Video_Engine> UI__Orvix_Capture::make_family_engine(uint16_t kind,
                                                                           Engine_Parts& p) {
  switch (kind) {
    case 0:
      return std::make_unique<Orvix::uvc_Engine>(p.window, p.settings, p.state, p.processor,
                                                 p.calibration, p.answers);
    case 1:
      return std::make_unique<Orvix::ktr_Engine>(p.window, p.settings, p.state, p.processor,
                                                 p.calibration, p.answers);
    case 2:
      return std::make_unique<Orvix::hvx_Engine>(p.window, p.settings, p.state, p.processor,
                                                 p.calibration, p.answers);
    case 3:
      return std::make_unique<Orvix::morane_Engine>(p.window, p.settings, p.state, p.processor,
                                                    p.calibration, p.answers);
    case kind_dslr:
      return std::make_unique<Orvix::dslr_Engine>(p.window, p.settings, p.state, p.processor,
                                                  p.calibration);
    case 5:
      return std::make_unique<Orvix::vantor_Engine>(p.window, p.settings, p.state, p.processor,
                                                    p.calibration, p.answers);
    case 7:
      return std::make_unique<Orvix::brv_Engine>(p.window, p.settings, p.state, p.processor,
                                                 p.calibration, p.answers);
    case 8:
      return std::make_unique<Orvix::piCam_Engine>();
    case 9:
      return std::make_unique<Orvix::zeltek_Engine>(p.window, p.settings, p.state, p.processor,
                                                    p.calibration, p.answers);
    default:
      return nullptr;
  }
}

// The text is taken as UTF-8. In this window field 0 names the camera, 2 shows the frame rate, 3
// the bit depth and 5 the state of the stream or capture.
void UI__Orvix_Capture::set_status(const std::string& text, int field) {
  if (m_status_bar) m_status_bar->SetStatusText(wxString::FromUTF8(text), field);
}

// ---- Connect ----

void UI__Orvix_Capture::on_connect_camera(wxCommandEvent& /*event*/) {
  note_handler("on_connect_camera");
  log_line("[EVENTS] Preparing to connect camera", 37);
  // The dialog fills these locals through pointers, so they must outlive its modal loop. Success
  // is judged by `connected` and `cancelled` afterwards, not by the value that the modal call
  // returns.
  Orvix::Cam_Processor* connected = nullptr;
  int32_t delay = 0;
  int32_t support = 2;
  bool setting = monitor_settings.monitor_setting;
  bool cancelled = false;
  // A weak reference turns null when the dialog is deleted, so the checks below do not touch a
  // dialog that has already gone.
  wxWeakRef<UI__Camera_Connection> dialog;
  try {
    dialog = new UI__Camera_Connection("Connect Camera", &connected, &delay, &support, &setting,
                                       &cancelled, connection_families());
    UI__Camera_Connection* shown = dialog.get();
    dialogs().show_modal_request("UI__Camera_Connection", [shown] { return shown->ShowModal(); },
                                 shown);
  } catch (const std::exception& e) {
    show_message(std::string("Error while connecting your camera.\n\n") + e.what(), "Error",
                 Dialog_Icon::error, static_cast<wxWindow*>(dialog.get()));
    // Until Connect completed the dialog owns every processor it made; it deletes them.
    if (dialog && !wxTheApp->IsScheduledForDestruction(dialog.get())) dialog->Destroy();
    processor.reset();
    return;
  }
  // A dialog that never ran its loop is destroyed here; one that ran destroys itself.
  if (dialog && !wxTheApp->IsScheduledForDestruction(dialog.get())) dialog->Destroy();
  startup_delay = delay;
  if (cancelled || !connected) {
    processor.reset();
    return;
  }
  // From here on the window owns the processor that the dialog handed over as a plain pointer.
  processor.reset(connected);

  camera_kind = processor->get_camera_kind();
  processor->set_capture_state(&capture_state);
  processor->set_event_target(this);

  try {
    if (m_choice_resolution) m_choice_resolution->Clear();
    if (m_choice_pixel_format) m_choice_pixel_format->Clear();
    // A DSLR gets a placeholder instead of a list of sizes. The pixel formats below are filled in
    // for every kind.
    if (camera_kind == kind_dslr) {
      enable(m_choice_pixel_format, true);
      if (m_choice_resolution) {
        m_choice_resolution->Append("Calculating...");
        m_choice_resolution->SetSelection(0);
      }
    } else if (m_choice_resolution) {
      for (int i = 0; i < processor->get_resolution_count(); ++i) {
        uint16_t w = 0, h = 0;
        processor->get_resolution(i, w, h);
        m_choice_resolution->Append(std::to_string(w) + " x " + std::to_string(h));
      }
      // The custom entry comes after the listed sizes, so its index equals get_resolution_count().
      // With 5 listed sizes it is entry 5, which fails the test 5 < 5 in reset_processing_loop and
      // so selects the custom width and height. Nothing may be appended before it.
      if (camera_kind == 1 || camera_kind == 2 || camera_kind == 5 || camera_kind == 9)
        m_choice_resolution->Append("Custom Resolution");
      m_choice_resolution->SetSelection(processor->get_resolution_selection());
    }
    if (m_choice_pixel_format) {
      for (int i = 0; i < processor->get_format_count(); ++i)
        m_choice_pixel_format->Append(wxString::FromUTF8(processor->get_format_name(i).substr(0, 18)));
      m_choice_pixel_format->SetSelection(processor->get_format_selection());
    }
  } catch (const std::exception& e) {
    // The error is only reported: the connection goes on with whatever the lists hold by then.
    show_message(std::string("Error populating controls. The exact error is detailed below: ") + e.what(),
                 "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  }

  enable_menu(Primary_Id::menu_hardware_acceleration, false);
  enable_menu(Primary_Id::menu_master_reset, true);
  if (m_choice_resolution && m_choice_resolution->GetStringSelection() == "Custom Resolution")
    custom_resolution_selected = true;
  if (m_button_connect) {
    m_button_connect->Disable();
    m_button_connect->SetToolTip(
        "Use the master reset function in the drop down menus before reconnecting a camera");
  }

  camera_connected = true;
  // Seconds become milliseconds: a timeout of 30 gives 30000. Zero or a negative value keeps the
  // interval already set.
  monitor_interval_ms = monitor_settings.timeout_connection > 0
                            ? monitor_settings.timeout_connection * 1000
                            : monitor_interval_ms;
  monitor_enabled = setting;
  monitor_settings.monitor_setting = setting;
  monitor_settings.monitor_support = support;
  set_connection_monitor_label(monitor_enabled);

  if (initialise_stream()) {
    // A DSLR starts its histogram here. The other kinds wait for their first frame, in
    // apply_camera_defaults.
    if (camera_kind == kind_dslr) {
      enable(m_button_snapshot, true);
      enable_menu(Primary_Id::menu_motion_detection, false);
      start_histogram();
    }
    if (processor) {
      user_settings.camera_name = processor->get_camera_name();
      set_status("CAMERA: " + user_settings.camera_name, 0);
    }
  }
  if (window_settings.preview_mode.load() == 1) show_panning_notice();
}

// ---- Stream start ----

bool UI__Orvix_Capture::initialise_stream() {
  // Preview mode 1 does not need SDL, so only the software mode is refused. The menu item that
  // on_connect_camera disabled is enabled again, because switching the mode is the way out that
  // the message offers.
  if (!sdl_available && window_settings.preview_mode.load() != 1) {
    show_message(
        "Critical error initialising SDL, the application cannot run in software acceleration "
        "mode.\n\nYou can change to use hardware acceleration mode, the option to change the "
        "mode is located under the main 'Options' drop-down menu.",
        "Critical Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    stream_failed = true;
    enable_menu(Primary_Id::menu_hardware_acceleration, true);
    return false;
  }
  if (!processor) return false;
  const User_Settings copy = user_settings;
  // The save options must reach capture_state before start_video_engine, which starts the capture
  // thread.
  apply_save_options(copy, &capture_state, processor->is_16bit_format());
  log_line("[MAIN] Initialising the stream", 37);

  std::string error;
  const bool ok = start_video_engine(error);
  if (ok) {
    populate_controls();
    // Entry 63 tells whether the camera has Bulb mode. Its absence limits the exposures but does
    // not fail the start.
    if (camera_kind == kind_dslr && !control_supported[63]) {
      show_message(
          "Your camera does not appear to support Bulb mode.\n\nYour exposurs will be limited to "
          "30 seconds and exposure cancallation will not be supported.",
          "Notice", Dialog_Icon::information, static_cast<wxWindow*>(this));
    }
    if (processor) processor->set_software_auto(true);
  } else {
    // The error text comes from start_video_engine. release_stream then drops the processor as
    // well, so nothing of this connection can be used afterwards.
    show_message(error, "Critical Error", Dialog_Icon::none, nullptr);
    set_status("STATUS: ERROR", 5);
    release_stream();
    stream_failed = true;
  }
  return ok;
}

// Undoes a failed start, however far it got. The thread is ended and joined first, as it works on
// the engine; the engine goes next, as it holds a pointer to the processor; the processor goes
// last.
void UI__Orvix_Capture::release_stream() {
  if (engine_thread) {
    if (processor) {
      try {
        processor->end_camera_loop(false);
      } catch (const std::exception& e) {
        log_line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
      }
    }
    capture_state.loop_running = false;
    // The capture thread may be waiting for the answer to the capture card question, which
    // on_capture_card_question gives on this very thread. Joining without releasing that wait
    // would block both. The release is discarded after the join, so that a later question does not
    // take it for an answer.
    release_capture_card_wait();
    if (engine_thread->joinable()) engine_thread->join();
    discard_capture_card_release();
    engine_thread.reset();
  }
  engine_thread_running = false;
  stream_ready = false;
  engine.reset();
  processor.reset();
  camera_connected = false;
  keep_engine = false;
  enable_menu(Primary_Id::menu_master_reset, false);
}

// Gets an engine, gives it a preview and starts its thread. On failure it returns false with
// `error` filled in and shows nothing itself; exceptions are turned into the same result. An
// earlier thread must have been joined before the call, because replacing a joinable std::thread
// terminates the program.
bool UI__Orvix_Capture::start_video_engine(std::string& error) {
  log_line("[MAIN] Initialising polymorphic engine object.", 37);
  if (!processor) {
    error = "Unable to initialise the base video engine\n\nNo camera is connected";
    return false;
  }
  try {
    // recover_connection sets keep_engine so that the engine survives a reset of the camera. A
    // change of format or size clears it, and a new engine is built.
    if (keep_engine && engine) {
      log_line("[MAIN] Polymorphic engine object already initialised", 37);
    } else {
      // The old engine is destroyed before the factory runs. Left to the assignment below, it
      // would still exist while the new one is being built.
      engine.reset();
      Engine_Parts parts{this, &user_settings, &capture_state, processor.get(),
                         &calibration_selection, &capture_card_answers};
      engine = engine_factory()(camera_kind, parts);
      if (!engine) {
        error = invalid_mode_text;
        return false;
      }
      if (camera_kind == kind_dslr && m_text_exposure) m_text_exposure->SetEditable(false);
      // The canvas is shown and laid out before create_preview receives it further down.
      if (window_settings.preview_mode.load() == 1 && m_gl_canvas) {
        m_gl_canvas->Show();
        if (m_sizer_preview) m_sizer_preview->Layout();
      }
      log_line("[MAIN] Polymorphic engine object initialised", 37);
    }

    show_performance_tip();
    set_connection_monitor_timer();
    // Has to come before the thread starts, so that the engine has its tables from the first frame
    // on.
    build_lookup_tables();

    // A surface factory, when one is set, takes the place of the SDL window and the GL canvas.
    if (preview_surface_factory) {
      engine->create_preview(&window_settings.preview_mode, preview_surface_factory());
    } else {
      const unsigned long window_id = preview_window_id();
      engine->create_preview(&window_settings.preview_mode, &sdl_window, m_gl_canvas, window_id);
    }
    if (camera_kind == kind_dslr) {
      // A DSLR gets its log data already here. apply_camera_defaults passes the same two pointers
      // again at the first frame.
      engine->set_log_camera_config(reinterpret_cast<const uint8_t*>(control_supported.data()));
      engine->set_log_capture_target(&control_limits[0].minimum);
    }
    // The capture thread ends at once unless the loop is marked running first.
    capture_state.loop_running = true;
    // The thread runs on a plain pointer and does not own the engine. Whoever resets `engine` must
    // have joined the thread first; the forced shutdown, which cannot join, leaves the engine
    // undeleted instead.
    Orvix::Video_Engine* running = engine.get();
    engine_thread = std::make_unique<std::thread>([running] { running->thread_main(); });

    refresh_controls_layout();
    set_status("STATUS: Initialising, please wait...", 5);
    log_line("[MAIN] Initialised the camera polymorphic object", 37);
    int32_t units = processor->exposure_units_per_ms();
    // The window divides by this number to turn an exposure into milliseconds: at 1000 units per
    // millisecond, 5000000 units are 5000 ms. Zero would make that a division by zero, hence the
    // fallback to 1.
    if (units <= 0) {
      log_line("[MAIN] Camera reported no exposure units, taking 1 per millisecond", 31);
      units = 1;
    }
    capture_state.exposure_units = units;
    log_line("[MAIN] Camera exposure units are: " + std::to_string(units), 37);
    return true;
  } catch (const std::exception& e) {
    error = std::string("Unable to initialise the base video engine\n\n") + e.what();
    log_line(std::string("[MAIN] Unable to initialise the base video engine: ") + e.what(), 31);
    stream_failed = true;
    return false;
  }
}

// The tables are built once and then shared by every engine started later. The engine receives a
// plain pointer, so the tables must outlive it.
void UI__Orvix_Capture::build_lookup_tables() {
  if (!lookup_tables_built) {
    lookup_tables = std::make_unique<Pixel_Lookup_Tables>(Pixel_Lookup_Tables::build());
    lookup_tables_built = true;
  }
  if (engine) engine->set_lookup_table(lookup_tables.get());
}

// Waits for the capture thread, but does not tell it to stop: the caller ends the camera loop and
// clears loop_running beforehand, or the join may not return. Without a thread the call does
// nothing.
void UI__Orvix_Capture::stop_engine_thread() {
  if (!engine_thread) return;
  log_line("[MAIN] Stopping video and camera threads", 37);
  if (engine_thread->joinable()) {
    // Frees a thread that waits for the capture card answer, which cannot be given while this
    // thread sits in the join.
    release_capture_card_wait();
    engine_thread->join();
    discard_capture_card_release();
    engine_thread_running = false;
    engine_thread.reset();
    log_line("[MAIN] Video and camera threads stopped", 37);
  }
}

// The restart shared by the stream change and the recovery. It returns nothing: a failed start is
// shown here and the callers carry on, whereas exceptions from opening the camera arise in the
// callers before this point.
void UI__Orvix_Capture::reinitialise_engine() {
  std::string error;
  if (start_video_engine(error)) {
    set_status("STATUS: Reinitialising, please wait...", 5);
    request_control(44);
    // Makes the next frame message enable the capture controls again, once frames really arrive.
    engine_restarted = true;
    // The same three sliders that reset_processing_loop disables before the restart.
    for (wxWindow* w : {static_cast<wxWindow*>(m_slider_software_gamma),
                        static_cast<wxWindow*>(m_slider_software_contrast),
                        static_cast<wxWindow*>(m_slider_software_brightness)})
      enable(w, true);
  } else {
    show_message(error, "Critical Error", Dialog_Icon::none, nullptr);
    set_status("STATUS: ERROR", 5);
  }
  thermal_restore_pending = true;
}

// ---- The first frame ----

void UI__Orvix_Capture::apply_camera_defaults() {
  log_line("[MAIN] Sending initial values for the log file", 37);
  if (engine) {
    engine->set_log_camera_config(reinterpret_cast<const uint8_t*>(control_supported.data()));
    engine->set_log_capture_target(&control_limits[0].minimum);
  }
  set_status("STATUS: Applying Camera Defaults", 5);
  // Runs within the handling of the first frame message, while defaults_pending is still set, so
  // the camera is already delivering when the defaults are sent.
  set_default_controls();
  stream_ready = true;
  restarting = false;
  engine_thread_running = true;
  if (processor && (camera_kind == 1 || camera_kind == 2 || camera_kind == 5)) {
    int32_t x = 0, y = 0;
    processor->get_roi_start(x, y);
    // ChangeValue sends no text event, so filling in the position read from the camera does not
    // run the handlers for typed input.
    if (m_text_roi_horizontal) m_text_roi_horizontal->ChangeValue(std::to_string(x));
    if (m_text_roi_vertical) m_text_roi_vertical->ChangeValue(std::to_string(y));
  }
  refresh_controls_layout();
  enable(m_button_capture, true);
  set_capture_controls_enabled(true, camera_kind);
  // The software controls act on the values in capture_state, so the positions of the sliders are
  // copied there before streaming is announced.
  if (m_slider_software_gamma) capture_state.sw_gamma = m_slider_software_gamma->GetValue();
  if (m_slider_software_brightness) capture_state.sw_brightness = m_slider_software_brightness->GetValue();
  if (m_slider_software_contrast) capture_state.sw_contrast = m_slider_software_contrast->GetValue();
  if (camera_kind != kind_dslr) start_histogram();
  set_status("STATUS: Streaming", 5);
  log_line("[MAIN] Camera is Streaming", 36);
}

void UI__Orvix_Capture::on_fps_update(wxCommandEvent& event) {
  note_handler("on_fps_update");
  // The pass times since the last message, taken even when none is shown, so that passes
  // from before the stream was ready never reach the display later.
  const Slot_Values pass_times = take_values(event);
  // Messages still queued from a stream that was stopped end here. Skip lets other handlers see
  // the event.
  if (!capture_state.streaming.load() || app_closing.load()) {
    event.Skip();
    log_line("[EVENTS] System not ready, returning", 37);
    return;
  }
  // Set by reset_processing_loop and recover_connection, so the defaults are applied once after a
  // restart and not at every message. The saving state that the recovery remembered is put back
  // after them, so that saving does not resume before the controls have their values.
  if (defaults_pending) {
    apply_camera_defaults();
    capture_state.saving = capture_was_saving;
    defaults_pending = false;
  }
  // With a delay between exposures a long gap without frames is intended, so the connection
  // monitor is not started. The two controls that on_expose_now disabled are enabled instead.
  if (capture_state.exposure_delay.load() != 0) {
    enable(m_button_expose_now, true);
    // A monitor that is switched off still gets its timer unless the timeout is -1. The timer is
    // started at each frame message, so what it measures is the time since the last one.
    enable(m_choice_exposure_delay, true);
  } else if (monitor_enabled || monitor_settings.timeout_connection != -1) {
    if (monitor_timer) monitor_timer->start(monitor_interval_ms);
  }
  if (!pass_times.empty()) show_frame_rate(pass_times);
  if (engine_restarted) {
    set_capture_controls_enabled(true, camera_kind);
    engine_restarted = false;
  }
  hand_over_queued_controls();
}

// Passes a control code to the capture thread through a slot for one code, where 0 means empty; a
// code must therefore not be 0. If the slot is taken, or others already wait, the code joins the
// queue, which keeps the order. With 44 in the slot, requests for 3, 5 and 3 leave 3 and 5 queued.
void UI__Orvix_Capture::request_control(int32_t code) {
  int32_t empty = 0;
  if (queued_controls.empty() && capture_state.pending_control.compare_exchange_strong(empty, code)) return;
  // A request the thread holds may already have read its value: this one waits its turn.
  for (int32_t queued : queued_controls)
    if (queued == code) return;  // its value is read when it is applied
  queued_controls.push_back(code);
  hand_over_queued_controls();
}

// Moves waiting codes into the slot for as long as the thread keeps emptying it. It runs after
// each new entry and at the end of each handled frame message, so a code that finds the slot taken
// is tried again later.
void UI__Orvix_Capture::hand_over_queued_controls() {
  while (!queued_controls.empty()) {
    // A failed exchange writes the slot's content into this variable, so each attempt needs a
    // fresh 0. The code leaves the queue only after the exchange succeeded and is therefore not
    // lost when the slot is taken.
    int32_t empty = 0;
    if (!capture_state.pending_control.compare_exchange_strong(empty, queued_controls.front())) return;
    queued_controls.erase(queued_controls.begin());
  }
}

// Without a connected camera this only logs. An exception is shown to the user, and the stream
// goes on without the histogram.
void UI__Orvix_Capture::start_histogram() {
  log_line("[MAIN] Starting the histogram", 37);
  if (!camera_connected.load()) {
    log_line("[MAIN] Not ready to start the histogram", 37);
    return;
  }
  try {
    if (m_histogram) {
      // The histogram gets plain pointers, so it has to be stopped before the engine is destroyed
      // and given the new pair after a rebuild.
      m_histogram->set_camera(engine.get(), processor.get());
      m_histogram->restart();
    }
  } catch (const std::exception& e) {
    show_message(std::string("Unable to start the histogram, this functionality will be disabled.\n\n") +
                     e.what(),
                 "Histogram Error", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    log_line("[MAIN] Histogram Initialisation Error", 31);
  }
  log_line("[MAIN] Histogram Started", 37);
}

// ---- Stream change ----

bool UI__Orvix_Capture::take_zeltek_close_flag() {
  // Reads the two change flags and clears them for every kind, so that a change counts for one
  // stop only. The result is true just for kind 9 without a change: after a new binning it gives
  // false, and at the next stop, with nothing changed, true.
  const bool close = camera_kind == 9 && !resolution_changed.load() && !binning_changed.load();
  resolution_changed = false;
  binning_changed = false;
  return close;
}

// Rebuilds the stream with the format, size and binning now selected. False means that the change
// was turned down before anything was touched: no camera, a calibration the user keeps, or a long
// exposure that was not stopped. True says that the restart was carried out, not that the camera
// came back, as errors are shown further down.
bool UI__Orvix_Capture::restart_stream() {
  if (!processor) return false;
  if (confirm_calibration_reset()) return false;
  if (!stop_long_exposure_for_change()) return false;
  // reset_processing_loop clears this box and flag too, but does not restore the display. That has
  // to happen here, while the box still tells that the transform was on.
  if (m_check_greyscale && m_check_greyscale->GetValue() && processor->is_colour_format()) {
    m_check_greyscale->SetValue(false);
    capture_state.greyscale_transform = false;
    restore_greyscale_display();
  }
  fps_restart_pending = true;
  capture_state.trim_applied = false;
  if (m_check_endpoint_control) {
    m_check_endpoint_control->Enable();
    m_check_endpoint_control->SetValue(false);
  }
  reset_processing_loop();
  update_preview_size(true);
  // The reset stopped the histogram and replaced the engine it was reading, so it is started again
  // with the current one.
  start_histogram();
  return true;
}

// Works in two halves: it ends the old loop, thread and engine, then configures and opens the
// camera from the current choices and starts anew. The flags are set first, so that messages from
// the old stream are ignored and the first new frame applies the defaults.
void UI__Orvix_Capture::reset_processing_loop() {
  log_line("[MAIN] Resetting the camera processing loop", 35);
  // No frames arrive during the rebuild, which the connection monitor would take for a failure.
  if (monitor_timer) monitor_timer->stop();
  set_connection_controls_enabled(false);
  for (int item : {Primary_Id::menu_capture_flats, Primary_Id::menu_capture_dark,
                   Primary_Id::menu_load_master_flat, Primary_Id::menu_capture_bias})
    enable_menu(item, false);
  if (m_check_greyscale) m_check_greyscale->SetValue(false);
  keep_engine = false;
  fps_restart_pending = true;
  defaults_pending = true;
  capture_state.streaming = false;
  capture_state.controls_ready = false;
  capture_state.greyscale_transform = false;
  format_lockdown = false;
  // Without a camera only the flags and controls are reset.
  if (!processor) return;

  if (engine) {
    // The histogram reads from the engine and must be stopped before the engine is destroyed
    // below.
    if (m_histogram) m_histogram->stop();
    try {
      processor->end_camera_loop(take_zeltek_close_flag());
    } catch (const std::exception& e) {
      log_line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
      show_message(std::string("Unable to end the camera loop.\n\nYou must now restart the software "
                               "and power cycle the camera.\n\n") +
                       e.what(),
                   "Critical Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
      // If the loop could not be ended in order, the thread is still stopped and joined, but the
      // camera is not opened again: the return skips the whole second half.
      processor->set_loop_ended();
      capture_state.loop_running = false;
      stop_engine_thread();
      return;
    }
    capture_state.loop_running = false;
    stop_engine_thread();
    engine.reset();
    engine_thread.reset();
  }

  try {
    const int format = m_choice_pixel_format ? m_choice_pixel_format->GetSelection() : 0;
    const int resolution = m_choice_resolution ? m_choice_resolution->GetSelection() : 0;
    processor->select_pixel_format(format);
    // The custom size is the starting value and is replaced only when a listed size is selected.
    // The custom entry and an empty selection (-1) both keep it.
    uint16_t w = custom_width, h = custom_height;
    if (resolution >= 0 && resolution < processor->get_resolution_count())
      processor->get_resolution(resolution, w, h);
    // Entry 0 or no selection means no binning; otherwise the factor is the index plus one, so
    // entry 1 gives 2 and entry 3 gives 4.
    const int bin = m_choice_binning && m_choice_binning->GetSelection() > 0
                        ? m_choice_binning->GetSelection() + 1
                        : 1;
    processor->set_frame_size(w, h, static_cast<uint16_t>(bin));
    processor->set_pixel_format_name(processor->get_format_name(format));
    processor->open_camera(processor->get_camera_index());
    // The selections are recorded only after open_camera returned without an exception. Until then
    // the processor still holds the earlier ones, which the handler below puts back into the two
    // choices.
    processor->set_format_selection(static_cast<uint16_t>(format));
    if (resolution >= 0) processor->set_resolution_selection(static_cast<uint16_t>(resolution));
    restarting = true;
    if (m_choice_display_transform) m_choice_display_transform->SetSelection(1);
    capture_state.display_size_changed = true;
    populate_controls();
    refresh_controls_layout();
    // Disabled until the engine runs again; reinitialise_engine enables them after a successful
    // start and leaves them disabled otherwise.
    for (wxWindow* w2 : {static_cast<wxWindow*>(m_slider_software_gamma),
                         static_cast<wxWindow*>(m_slider_software_contrast),
                         static_cast<wxWindow*>(m_slider_software_brightness)})
      enable(w2, false);
    reinitialise_engine();
  } catch (const std::exception& e) {
    show_message(
        std::string("The camera has failed to connect, you can either wait for the connection "
                    "monitor to reset the camera or you can restart the software. You must "
                    "disconnect and reconnect the camera before continuing.\n\n") +
            e.what(),
        "Critical Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    if (m_choice_pixel_format) m_choice_pixel_format->SetSelection(processor->get_format_selection());
    if (m_choice_resolution) m_choice_resolution->SetSelection(processor->get_resolution_selection());
    // Sets up the monitor that was stopped at the beginning, as the message promises that it may
    // bring the camera back.
    set_connection_monitor_timer();
  }
}

// ---- Connection-monitor recovery ----

void UI__Orvix_Capture::recover_connection() {
  // Resets and reopens the camera after the monitor saw no frames. One call makes one attempt;
  // after a failure the monitor timer is started with a short interval to bring on the next, so
  // the window stays responsive in between.
  if (engine) engine->clear_preview_message();
  defaults_pending = true;
  fps_restart_pending = true;
  set_exposure_status("Connection Failed");
  capture_state.streaming = false;
  if (monitor_timer) monitor_timer->stop();
  // While this is set, the exposure countdown stands still and shows the failed connection instead
  // of the time left.
  recovery_in_progress = true;
  log_line("[MAIN] Connection monitor detected a failure, killing the worker thread", 34);
  if (!processor) return;

  // While reopening keeps failing there is no thread any more and later attempts skip this block.
  // That matters for capture_was_saving: a second pass would replace the remembered state with the
  // false written below.
  if (engine_thread_running.load() || engine_thread) {
    // Saving is paused and remembered for on_fps_update to restore. During a calibration the
    // saving state is left alone.
    if (capture_state.calibration_command.load() == 0) {
      capture_was_saving = capture_state.saving.load();
      capture_state.saving = false;
    }
    try {
      // Unlike in reset_processing_loop, a failure here is only logged, as the camera is expected
      // to be in trouble, and the thread is joined all the same.
      processor->end_camera_loop(true);
      log_line("[MAIN] Ended camera loop", 34);
    } catch (const std::exception& e) {
      log_line(std::string("[MAIN] Unable to end camera loop: ") + e.what(), 31);
    }
    capture_state.loop_running = false;
    log_line("[MAIN] Waiting for main loop to terminate", 31);
    stop_engine_thread();
    engine_thread.reset();
    log_line("[MAIN] Thread Killed", 34);
  }

  try {
    processor->force_reset();
    processor->open_camera(processor->get_camera_index());
    // The engine object survives a recovery when there is one; otherwise one is built.
    keep_engine = engine != nullptr;
    monitor_retries = 0;
    reinitialise_engine();
    // Cleared again so that the next ordinary restart builds a new engine.
    keep_engine = false;
    capture_state.monitor_resets.fetch_add(1);
    if (!long_exposure_mode) set_exposure_status("Short Exposure Mode");
    recovery_in_progress = false;
  } catch (const std::exception& e) {
    ++monitor_retries;
    log_line(std::string("[MAIN] Connection monitor detected a failure: ") + e.what(), 31);
    // The first 50 failures each lead to another attempt after 250 ms, about 12.5 seconds of
    // waiting in all besides the attempts themselves. The 51st asks the user.
    if (monitor_retries < 51) {
      if (monitor_timer) monitor_timer->start(250);
    } else {
      // The question runs an event loop, in which a live timer could start another recovery while
      // the user is still deciding.
      if (monitor_timer) monitor_timer->stop();
      const bool retry = ask_yes_no(
          std::string("Your camera has gone offline and will not reinitialise. The software has "
                      "tried to automatically reinitialise the camera but has reached the "
                      "maximum number of retries.\n\nDisconnect and then reconnect the camera "
                      "and then click YES to attempt to reconnect the camera and continue from "
                      "the point in which the failure occurred.\n\nThe exact error is: ") +
              e.what() + "\n\nWould you like the software to retry? ",
          "Camera offline", Dialog_Icon::question, static_cast<wxWindow*>(this));
      if (retry) {
        // Starting again from zero gives the user another 50 attempts before the next question.
        monitor_retries = 0;
        if (monitor_timer) monitor_timer->start(250);
        log_line("[MAIN] Connection monitor timeout reached, user requested retry", 37);
      } else {
        show_message(
            std::string("Critical Error\n\nYour camera connection has failed. Please check your "
                        "camera connections and restart the software. The exact error message "
                        "is detailed below:\n\n") +
                e.what() + "\n\nThe software is now unstable and should be restarted.",
            "Camera offline", Dialog_Icon::error, static_cast<wxWindow*>(this));
        set_capture_controls_enabled(false, camera_kind);
        set_connection_controls_enabled(false);
        log_line("[MAIN] Connection monitor timeout reached, user cancelled", 37);
        stream_failed = true;
        // Returns before the retry text below, as no further attempt follows.
        return;
      }
    }
    set_status("STATUS: Camera Connection Problem: Resetting Camera - (Retry: " +
                   std::to_string(monitor_retries) + ")",
               5);
  }
}

// ---- Long exposures, notices, questions ----

void UI__Orvix_Capture::end_long_exposure_mode() {
  log_line("[MAIN] Long Exposure Mode Terminating", 35);
  // Both timers stop first, so that no tick writes a countdown or pulses the gauge over the short
  // exposure display set up below.
  if (exposure_timer) exposure_timer->stop();
  if (progress_pulse_timer) progress_pulse_timer->stop();
  try {
    if (processor) processor->set_long_exposure_mode(false);
  } catch (const std::exception& e) {
    show_message(e.what(), "Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
    // If the camera refuses to leave the mode, the capture loop is told to end. The window's own
    // state is reset either way, so its controls do not stay locked.
    capture_state.loop_running = false;
  }
  long_exposure_mode = false;
  exposure_still_running = false;
  long_exposure_ms = 0;
  show_short_exposure_mode();
  update_control_locks();
  if (m_slider_exposure) m_slider_exposure->UnsetToolTip();
  if (m_button_auto_exposure) m_button_auto_exposure->Show();
  if (m_button_auto_gain) m_button_auto_gain->Show();
  refresh_controls_layout();
}

// Chooses the display performance level from the frame size and shows the tip for large sensors. A
// 4000 x 3000 frame has 12 megapixels and gets level 3, 1920 x 1080 has about 2.07 and gets 1, and
// 1280 x 720 has about 0.92 and gets 0.
void UI__Orvix_Capture::show_performance_tip() {
  if (!processor) return;
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  // The cast comes before the multiplication: two 16-bit sizes multiplied as int could overflow.
  const double megapixels = static_cast<double>(w) * h / 1000000.0;
  int level = 0;
  if (megapixels >= 10)
    level = 3;
  else if (megapixels >= 6)
    level = 2;
  else if (megapixels >= 2)
    level = 1;
  if (level >= 2) high_megapixel = true;
  // performance_tip_shown keeps the tip from coming back at each restart of the stream, which also
  // runs through this method.
  if (level >= 1 && !performance_tip_shown.load() && notice_flags[6]) {
    show_notice_once(
        notice_flags[6],
        "Performance Tip\n\nYou are connecting to a high megapixel camera.\n\nIf there is observed "
        "lag on the preview screen or the preview screen is updating slowly, try adjusting the "
        "display performance slider located in the Preview Controls group.\n\nThis control does "
        "not affect the saved data and a sensible default has automatically been selected.",
        "Orvix Tip", 1, static_cast<wxWindow*>(this));
    performance_tip_shown = true;
  }
  std::ostringstream text;
  text << "[MAIN] Camera is " << megapixels << " Megapixel - setting display performance value to "
       << level;
  log_line(text.str(), 37);
  if (m_slider_display_performance) m_slider_display_performance->SetValue(level);
  // Setting a slider from code sends no event, so the new level has to be applied explicitly.
  update_display_performance(true);
}

void UI__Orvix_Capture::show_panning_notice() {
  show_notice_once(
      notice_flags[14],
      "The panning mode functionality has changed.\n\nIn order to pan around an image that is "
      "larger than the preview screen, you will now need to use scrollbars which are located "
      "at the bottom and to the right of the preview screen.\n\nYou can go back to using mouse "
      "panning by visiting the 'Panning Options' drop down menu.",
      "Important", 1, static_cast<wxWindow*>(this));
}

void UI__Orvix_Capture::on_experimental_button(wxCommandEvent& /*event*/) {
  note_handler("on_experimental_button");
  // After a Yes this is an ordinary stream restart, which may still be turned down by the checks
  // in restart_stream.
  if (ask_yes_no("\n\n*** WARNING: EXPERIMENTAL FUNCTION ***\n\nOnce pressed, the application "
                 "stability cannot be guaranteed.\n\n\n\nThis function will attempt to "
                 "synchronise the primary controls for DSLR cameras after the camera function "
                 "wheel has been changed. If you have to rotate the wheel through the off "
                 "position then this many not work.\n\nDo you want to continue?",
                 "Warning", Dialog_Icon::question, static_cast<wxWindow*>(this)))
    restart_stream();
}

void UI__Orvix_Capture::on_capture_card_question(wxCommandEvent& /*event*/) {
  note_handler("on_capture_card_question");
  const bool yes = ask_yes_no("Is the currently connected device a Capture Card?", "Warning",
                              Dialog_Icon::question, static_cast<wxWindow*>(this));
  // Stored before the answer is posted, so that the capture thread finds the flag already set when
  // the post wakes it.
  capture_state.capture_card = yes;
  capture_card_answers.post(yes ? 1 : 0);
}

// Reads the current setting for a control number. The exposure is in the camera's own units, not
// milliseconds. An unknown number gives 0, which a caller cannot tell from a real value of 0. Each
// value is loaded on its own, so two calls may see the settings at different moments.
int64_t UI__Orvix_Capture::get_capture_control_value(int generic_number) const {
  const Capture_State& s = capture_state;
  switch (generic_number) {
    case 1: return s.usb_bandwidth.load();
    case 2: return s.usb_speed.load();
    case 3: return s.exposure.load();
    case 4: return s.gain.load();
    case 5: return s.gamma.load();
    case 6: return s.brightness.load();
    case 7: return s.contrast.load();
    case 8: return s.sharpness.load();
    case 9: return s.hue.load();
    case 10: return s.saturation.load();
    case 11: return s.wb_red.load();
    case 12: return s.wb_green.load();
    case 13: return s.wb_blue.load();
    case 14: return s.white_balance.load();
    case 15: return s.black_level.load();
    case 16: return s.colour_temp.load();
    case 17: return s.colour_tint.load();
    default: return 0;
  }
}
