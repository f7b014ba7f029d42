// Ending the program in order: the close routine with its refusals, the exit while a long
// exposure runs, the shutdown that stops timers, writes the settings and releases the camera
// objects, and the three options that need a restart (hardware acceleration, font size,
// debugging mode).

#include <wx/menu.h>
#include <wx/scrolwin.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "app/Signal_Handler.h"
#include "camera/Cam_Processor.h"
#include "display/Orvix_Histogram.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/Video_Engine.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

constexpr uint16_t kind_dslr = 4;

// Kinds whose running long exposure is cancelled before the program ends.
bool cancels_long_exposure(uint16_t kind) {
  // Kind 4 is left out because close_routine judges a DSLR by photo_in_progress instead. Kind 8
  // also gives false, so closing during one of its long exposures goes straight to the ordinary
  // shutdown without a cancel.
  return kind <= 3 || kind == 5 || kind == 7 || kind == 9;
}

}  // namespace

// Returned by reference so that the application can put its own restart in place of the default.
// The hook is a function-local static, so it exists from the first call on. The default only logs,
// and shutdown(true) then just closes the window.
std::function<void()>& UI__Orvix_Capture::restart_hook() {
  static std::function<void()> hook = [] {
    log_line("[MAIN] Restart requested, but no application takes the request", 37);
  };
  return hook;
}

// The event is neither vetoed nor skipped. wxWidgets keeps a window whose close handler does not
// destroy it, so a refusal in close_routine leaves the program running; the window goes when
// shutdown calls Destroy.
void UI__Orvix_Capture::on_close_window(wxCloseEvent& /*event*/) {
  note_handler("on_close_window");
  close_routine();
}

void UI__Orvix_Capture::on_menu_exit(wxCommandEvent& /*event*/) {
  note_handler("on_menu_exit");
  close_routine();
}

void UI__Orvix_Capture::close_routine() {
  log_line("[MAIN] Exit Routine Started", 37);
  if (UI__Capture_Dialog* dialog = capture_dialog()) {
    // A non-zero answer means that a capture is running: the close is refused here, before any
    // closing flag is set.
    if (dialog->may_close() != 0) {
      show_message("You are currently capturing data. Stop the capture before exiting the software.",
                   "Information", Dialog_Icon::information, static_cast<wxWindow*>(dialog));
      return;
    }
    // The key target is cleared before the dialog is destroyed, so that the preview does not keep
    // a pointer to a deleted window.
    set_preview_key_target(nullptr);
    dialog->Destroy();
    log_line("[MAIN] Force closing the capture dialog", 37);
  }
  // The message boxes shown while closing run an event loop of their own, and the window outlives
  // Destroy for a moment, so a second close request can arrive here. It must not run the shutdown
  // twice.
  if (app_closing.load()) {
    log_line("[MAIN] Already closing, code not invoked", 37);
    return;
  }
  if (camera_kind == kind_dslr) {
    if (shutter_loop) {
      show_message("Disable Shutter Loop before exiting.", "Warning", Dialog_Icon::exclamation,
                   static_cast<wxWindow*>(this));
      return;
    }
    if (long_exposure_mode && photo_in_progress)
      log_line("[MAIN] Closing application while exposing", 37);
  } else if (long_exposure_mode) {
    log_line("[MAIN] Closing application while exposing", 37);
  }

  // Both flags are set before anything slow happens: on_fps_update and the timer handlers test
  // them and drop events that are still queued.
  capture_state.streaming = false;
  app_closing = true;
  // Stopped before the cancel and its message box, during which a connection check could otherwise
  // start a recovery of a camera that is being let go.
  if (monitor_timer) monitor_timer->stop();

  // The && belongs to the last branch of the conditional. A DSLR takes the exposing exit when a
  // photo is in progress, whatever long_exposure_mode says; kind 5 takes it in long exposure mode,
  // kind 8 does not.
  if (camera_kind == kind_dslr ? photo_in_progress
                               : cancels_long_exposure(camera_kind) && long_exposure_mode)
    exit_while_exposing();
  else
    shutdown(false);
}

// Tries to cancel the exposure and then shuts down in either case. The outcome only decides how: a
// successful cancel leads to the orderly release, while a refusal or an exception sets
// critical_error and so leads to the forced one.
void UI__Orvix_Capture::exit_while_exposing() {
  bool cancelled = !processor;  // nothing to cancel without a camera
  if (processor) {
    try {
      processor->abort_exposure();
      cancelled = processor->cancel_exposure(true);
    } catch (const std::exception& e) {
      log_line(std::string("[MAIN] Unable to cancel the exposure: ") + e.what(), 31);
      cancelled = false;
    }
  }
  if (cancelled) {
    log_line("[MAIN] Exposure cancelled, exiting", 37);
  } else {
    const char* text =
        camera_kind == kind_dslr && !bulb_mode
            ? "Only DSLR bulb exposures can be canelled.\n\nThe application will now force "
              "terminate without fully cleaning up. The camera should be power-cycled, "
              "disconnected and reconnected before reusing."
            : "The application was unable to cancel the exposure.\n\nThis function might not be "
              "supported by your camera.\n\nThe application will now force terminate without "
              "fully cleaning up. The camera should be disconnected and reconnected before "
              "reusing.";
    show_message(text, "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
    // Must be set before shutdown is called, which reads it to avoid joining a thread that may be
    // held by the running exposure.
    critical_error = true;
  }
  shutdown(false);
}

void UI__Orvix_Capture::shutdown(bool restart) {
  log_line("[MAIN] Starting shutdown procedure", 37);
  // Set again because the options that need a restart call shutdown directly, without passing
  // through close_routine.
  app_closing = true;

  // The timers are shut down for good; their objects stay until the window goes, as handlers
  // of events already queued may still look at them.
  for (auto* timer : {&exposure_timer, &progress_pulse_timer, &monitor_timer, &cooler_timer})
    if (*timer) (*timer)->shutdown();

  // The geometry has to be read and the colours copied back from capture_state before the save
  // below, which writes user_settings as it stands.
  const wxSize size = GetSize();
  user_settings.start_size_x = size.GetWidth();
  user_settings.start_size_y = size.GetHeight();
  user_settings.start_maximised = IsMaximized();
  if (m_panel_controls) user_settings.control_area_size_x = m_panel_controls->GetClientSize().GetWidth();
  user_settings.saturation_colour_red = capture_state.saturation_colour_red.load();
  user_settings.saturation_colour_green = capture_state.saturation_colour_green.load();
  user_settings.saturation_colour_blue = capture_state.saturation_colour_blue.load();
  user_settings.reticle_colour_red = capture_state.reticle_colour_red.load();
  user_settings.reticle_colour_green = capture_state.reticle_colour_green.load();
  user_settings.reticle_colour_blue = capture_state.reticle_colour_blue.load();

  // Cleared first so that a non-zero value in the handler stems from the save and not from some
  // earlier call. A failed save is reported, but the shutdown goes on.
  errno = 0;
  try {
    save_main_settings(user_settings, monitor_settings, window_settings);
    user_settings.fits_metadata.save_fits_metadata();
  } catch (const std::exception& e) {
    std::string text = std::string("The application has been unable to save your user options.\n\n") + e.what();
    if (errno != 0) text += std::string(" (") + std::strerror(errno) + ")";
    show_message(text, "Warning", Dialog_Icon::exclamation, static_cast<wxWindow*>(this));
  }

  // A thread waiting for the user's answer to a question gets "stop", so no join waits on it.
  capture_card_answers.close();

  // Without a connected camera there is nothing to stop and this branch does nothing. With one, it
  // is the forced end after a critical error.
  if (critical_error.load() || !camera_connected.load()) {
    if (camera_connected.load()) {
      log_line("[MAIN] Force terminating, (memory may leak)", 37);
      if (engine) engine->stop_preview();
      // The capture thread may be stuck in the camera: it is not waited for. It leaves its
      // loop if it ever can; the objects it uses are left to it.
      capture_state.loop_running = false;
      if (engine_thread && engine_thread->joinable()) {
        // Destroying a joinable std::thread terminates the program, hence the detach. The two
        // release calls give up ownership without deleting, because the detached thread may still
        // be using both objects.
        engine_thread->detach();
        (void)engine.release();
        (void)processor.release();
      }
    }
  } else {
    try {
      log_line("[MAIN] Deallocating memory and stopping threads", 37);
      if (processor) processor->end_camera_loop(true);
      if (m_histogram) m_histogram->stop();
      log_line("[MAIN] Stopping preview engine", 37);
      if (engine) {
        engine->stop_preview();
        log_line("[MAIN] Stopped preview engine", 37);
      }
      log_line("[MAIN] Closing main thread, waiting for lock", 37);
      // Cleared before the join, which would otherwise wait for a loop that has not been told to
      // end.
      capture_state.loop_running = false;
      if (engine_thread && engine_thread->joinable()) engine_thread->join();
      log_line("[MAIN] Main thread, got lock, continuing to deallocate memory", 37);
      // The engine was given a plain pointer to these tables, so they may go only after the join,
      // when its thread no longer reads them.
      if (lookup_tables_built.load()) {
        lookup_tables.reset();
        lookup_tables_built = false;
      }
      engine_thread.reset();
      engine_thread_running = false;
      // The engine goes before the processor, since it was built with a plain pointer to it.
      engine.reset();
      processor.reset();
      snapshot_settings.reset();
      camera_connected = false;
      log_line("[MAIN] video handler is dead", 37);
    } catch (const std::exception& e) {
      log_line(std::string("[MAIN] Unable to terminate loops or theads: ") + e.what(), 31);
    }
  }

  // The first pair of parentheses fetches the hook, the second runs it. By now the settings are
  // written and the release of the camera has been attempted, so a new instance can read the
  // changed option.
  if (restart) restart_hook()();
  Destroy();
}

// ---- Options that need a restart ----

void UI__Orvix_Capture::on_menu_hardware_acceleration(wxCommandEvent& /*event*/) {
  note_handler("on_menu_hardware_acceleration");
  wxMenuItem* item = menu_item(Primary_Id::menu_hardware_acceleration);
  const bool on = item && item->IsChecked();
  // 1 selects hardware acceleration and 0 the software preview. The value is stored before
  // shutdown, which saves window_settings.
  window_settings.preview_mode = on ? 1 : 0;
  show_message(on ? "This option will enable hardware acceleration.\n\nPlease note, whilst this "
                    "should be faster for most computers it could cause problems. If so, disable "
                    "hardware acceleration."
                  : "This option will disable hardware acceleration for both the preview screen "
                    "and the histogram.\n\nThis option should work with any computer.",
               "Warning", Dialog_Icon::exclamation, nullptr);
  shutdown(true);
}

void UI__Orvix_Capture::on_menu_font_size(wxCommandEvent& event) {
  note_handler("on_menu_font_size");
  if (!ask_yes_no("WARNING: This option will alter the font sizes throughout the application.\n\n"
                  "Do you want to change the font sizes?",
                  "Information", Dialog_Icon::question, static_cast<wxWindow*>(this))) {
    // After a No the stored size is unchanged, and the menu is brought back in line with it.
    sync_font_size_menu();
    return;
  }
  switch (event.GetId()) {
    case Primary_Id::menu_font_medium: user_settings.font_size = 1; break;
    case Primary_Id::menu_font_large: user_settings.font_size = 2; break;
    case Primary_Id::menu_font_largest: user_settings.font_size = 3; break;
    default: user_settings.font_size = 0; break;
  }
  show_message("You must restart the software to apply this change.\n\nClicking OK will "
               "automatically restart the software, if Orvix doesn't restart automatically, then "
               "restart in the usual way.",
               "Critical Error", Dialog_Icon::error, static_cast<wxWindow*>(this));
  shutdown(true);
}

void UI__Orvix_Capture::on_debugging_mode(wxCommandEvent& /*event*/) {
  note_handler("on_debugging_mode");
  wxMenuItem* item = menu_item(Primary_Id::menu_debugging_mode);
  if (!item) return;
  // wxWidgets toggles a check item before it sends the event, so this is the state the user asks
  // for, and !on further down is the one to go back to.
  const bool on = item->IsChecked();
  const Dialog_Answer answer = dialogs().message_box(
      {"Debugging Mode",
       on ? "This option will activate Orvix Capture's debugging mode.\n\nThis mode is intended "
            "to help the developer track down problems and so it should not be routinely used. "
            "Once activated, this mode will write a debugging log into your data directory.\n\n"
            "Do you want to activate the debugging mode?"
          : "This option will deactivate Orvix Capture's debugging mode.\n\nDo you want to "
            "continue?",
       Dialog_Icon::question, Dialog_Buttons::yes_no, static_cast<wxWindow*>(this)});
  // No, or a box closed without an answer: the item and the file keep their state.
  if (answer != Dialog_Answer::yes) {
    item->Check(!on);
    return;
  }
  show_message("Please restart Orvix Capture and then use the software in the usual way.",
               "Information", Dialog_Icon::information, static_cast<wxWindow*>(this));
  // A file that cannot be written loses the choice; nothing is reported.
  std::ofstream file(debug_state_path(), std::ios::binary | std::ios::trunc);
  // The file holds a single character, and opening it truncated replaces the earlier choice.
  // Unlike the other two options, this one leaves the restart to the user.
  if (file) file << (on ? '1' : '0');
}
