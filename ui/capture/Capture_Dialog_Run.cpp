// Running a capture from the capture dialog: the start checks, what a start hands to the
// capture thread, the one-second timer with the time limit and the time-lapse interval, the
// frame and file-size limits, pause, Stop, the thread's messages and the end of a run.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/grid.h>
#include <wx/textctrl.h>

#include <stdexcept>

#include "app/Answer_Queue.h"
#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Dialog_Seam.h"
#include "app/Log_Line.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "app/Text_Routines.h"
#include "app/User_Settings.h"
#include "app/User_Settings_Rules.h"
#include "camera/Cam_Processor.h"
#include "engine/capture/Video_Engine.h"
#include "output/Output_Engine.h"
#include "ui/Save_Options.h"
#include "ui/capture/Capture_Dialog_Texts.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

constexpr uint16_t kind_morane = 3;
constexpr uint16_t kind_dslr = 4;
constexpr int32_t fast_preview_control = 23;
// The largest AVI that the Registax mode lets grow.
constexpr int64_t registax_limit_bytes = 2092031999;

std::string narrow(const wxString& text) { return std::string(text.utf8_str()); }

}  // namespace

// ---- Start ----

void UI__Capture_Dialog::start_capture(wxCommandEvent&) { start_run(); }

void UI__Capture_Dialog::start_run() {
  if (camera_kind == kind_morane && settings->run_duration_opt == 1 && processor) {
    try {
      processor->cancel_exposure(false);
      processor->reapply_exposure();
    } catch (const std::exception& e) {
      log_line(std::string("[CAPTURE] ") + e.what(), 37);
    }
  }
  unsigned long typed = 0;
  const wxString index_text = index_entry->GetValue();
  const int32_t index =
      index_text.ToULong(&typed) && typed <= 0x7fffffffUL ? static_cast<int32_t>(typed)
      : index_text.empty()                               ? 0
                                                         : 0x7fffffff;
  if (!validate_start(index)) return;

  timer_seconds = 0;
  timer->start(1000);
  cancelling = false;
  exposure_cancel_sent = false;
  log_line("[CAPTURE] Capture Started", 32);
  if (Orvix::Video_Engine* e = engine()) {
    e->set_capture_event_target(this);
    e->withdraw_stop_requests();
  }

  set_controls_enabled(false);
  show_run_summary();
  start_button->Enable(false);
  pause_button->Enable(true);
  stop_button->Enable(true);

  settings->path = narrow(folder_picker->GetPath());
  settings->index = index;
  settings->prefix = narrow(prefix_entry->GetValue());
  settings->timestamp_toggle = timestamp_box->GetValue();
  if (wheel_connected) {
    saved_prefix = settings->prefix;
    const std::string filter = narrow(filter_choice->GetStringSelection());
    settings->prefix.append(1, '_').append(filter);
    prefix_extended = true;
  }
  if (camera_kind == kind_dslr) post(ID_CAPTURE_DIALOG_EVENT);  // 1000020: exposure started

  // The first frame of the run must already see the chosen format and mode.
  const User_Settings copy = *settings;
  apply_save_options(copy, capture_state, is_16bit);
  capture_state->finish_capture.exchange(false);
  capture_state->saving.exchange(true);
  capturing = true;

  if (settings->run_duration_opt == 0 && settings->run_duration_frames == 1) {
    timer->stop();
    capture_state->finish_capture.exchange(true);
    return;
  }
  post_int(1, ID_CAPTURE_PROGRESS);
  post_int(1, ID_CAPTURE_DIALOG_EVENT_3);  // 1000068: the main window takes the focus
  if (auto_minimise_box->GetValue()) Iconize(true);
  settings->auto_minimise = auto_minimise_box->GetValue();
}

bool UI__Capture_Dialog::validate_start(int32_t index) {
  // Typing past the limit only warns, so a long prefix can still stand in the field; the run
  // would store it and the next start would throw it away. The prefix becomes part of every
  // file name: the settings reader's and the writers' rule, told before the run.
  const std::string prefix = narrow(prefix_entry->GetValue());
  switch (object_name_fault(prefix)) {
    case Object_Name_Fault::empty:
      show_message("Please enter a value in the file prefix field", "Warning", Dialog_Icon::error,
                   this);
      return false;
    case Object_Name_Fault::too_long:
      show_message(object_name_too_long_text, "Warning", Dialog_Icon::error, this);
      return false;
    case Object_Name_Fault::not_a_file_name:
      show_message(file_name_text_refusal(prefix, "The file prefix"), "Warning",
                   Dialog_Icon::error, this);
      return false;
    case Object_Name_Fault::none:
      break;
  }
  if (index_entry->GetValue().empty()) {
    show_message("Please enter a value in the file index field", "Warning", Dialog_Icon::error,
                 this);
    return false;
  }
  if (index > 99000) {
    show_message("File index too high, the maximum value is 99000.", "Error", Dialog_Icon::error,
                 this);
    return false;
  }

  if (camera_kind == kind_morane && processor) {
    try {
      const int32_t id = processor->map_control_id(fast_preview_control);
      if (processor->poll_control_value(id) == 1) {
        Dialog_Answer answer = Dialog_Answer::ok;
        dialogs().program_box({"Information", capture_text::fast_preview,
                               Dialog_Icon::information, Dialog_Buttons::ok, this},
                              0, answer);
        processor->set_control(id, 0);
        processor->cancel_exposure(false);
        processor->reapply_exposure();
        // Handled at once, so that the main window has switched before any run starts.
        Ovx_SendEvent(main_window()).process_id_int(2, ID_CAPTURE_DIALOG_MODE);
        log_line("[CAPTURE] Fast preview has been disabled", 37);
      }
    } catch (const std::exception& e) {
      show_message("An error occurred while disabling the fast preview function.\n\n" +
                       std::string(e.what()),
                   "Error", Dialog_Icon::error, this);
      log_line(std::string("[CAPTURE] Error disabling fast preview: ") + e.what(), 37);
    }
  }

  switch (capture_state->save_format.load()) {
    case 0:
    case 1:
    case 3:
      if (camera_kind == kind_dslr) {
        show_message(
            "SER and AVI formats are not currently supported for DSLR cameras, please select "
            "another output format.",
            "Warning", Dialog_Icon::exclamation, this);
        return false;
      }
      if (capture_state->integrating.load()) {
        show_message(
            "SER format is not currently supported for frame integrated streams, please select "
            "another output format.",
            "Warning", Dialog_Icon::exclamation, this);
        return false;
      }
      return true;
    case 2:
    case 4:
    case 5: {
      if (!settings->save_directory_toggle && notice_flags[5]) {
        Dialog_Answer answer = Dialog_Answer::ok;
        const bool ticked = dialogs().program_box(
            {"Information", capture_text::root_folder, Dialog_Icon::information,
             Dialog_Buttons::ok, this},
            3, answer);
        if (answer == Dialog_Answer::cancel) return false;
        notice_flags[5] = !ticked;
      }
      if (exposure_ms() <= 999 && notice_flags[9]) {
        Dialog_Answer answer = Dialog_Answer::no;
        notice_flags[9] = !dialogs().program_box(
            {"Information", capture_text::short_exposure, Dialog_Icon::question,
             Dialog_Buttons::yes_no, this},
            4, answer);
        if (answer != Dialog_Answer::yes) return false;
      }
      return true;
    }
    default: return true;
  }
}

// ---- Run summary ----

void UI__Capture_Dialog::show_run_summary() {
  clear_grid();
  grid_columns(100, 180);
  const User_Settings& s = *settings;
  set_cell(0, 0, "Mode      :");
  set_cell(4, 0, "Dropped   :");
  set_cell(4, 1, "0");
  switch (s.run_duration_opt) {
    case 0:
      set_cell(0, 1, "Frame Limit");
      set_cell(1, 0, "Capturing :");
      set_cell(1, 1, std::to_string(s.run_duration_frames) + " Frames");
      set_cell(3, 0, "Time Taken:");
      set_cell(3, 1, "0s");
      set_cell(5, 0, "Remaining :");
      set_cell(5, 1, std::to_string(s.run_duration_frames));
      break;
    case 1:
      set_cell(0, 1, "Time Limit");
      set_cell(1, 0, "Capturing :");
      set_cell(1, 1, std::to_string(s.run_duration_min) + minute_word(s.run_duration_min) +
                         std::to_string(s.run_duration_sec) + second_word(s.run_duration_sec));
      set_cell(3, 0, "Time Left :");
      set_cell(3, 1, std::to_string(s.run_duration_min) + "m " + std::to_string(s.run_duration_sec) +
                         "s");
      set_cell(5, 0, "Captured  :");
      set_cell(5, 1, "0");
      break;
    case 2:
      set_cell(0, 1, "Timelapse");
      set_cell(1, 0, "Capturing :");
      set_cell(1, 1, std::to_string(s.run_duration_tlaps_frames) + " frames");
      set_cell(3, 0, "Next Frame:");
      set_cell(3, 1, std::to_string(s.run_duration_tlaps_min) + " min and " +
                         g_text(s.run_duration_tlaps_sec) + " sec" + "s");
      set_cell(5, 0, "Remaining :");
      set_cell(5, 1, std::to_string(s.run_duration_tlaps_frames));
      break;
    case 3:
      set_cell(0, 1, "Manual");
      set_cell(3, 0, "Time Taken:");
      set_cell(3, 1, "0s");
      set_cell(5, 0, "Captured :");
      set_cell(5, 1, "0");
      break;
    default: break;
  }
}

// ---- Timer and limits ----

void UI__Capture_Dialog::on_timer(Ovx_TimerEvent&) {
  if (!capturing) return;  // a tick that was on its way when the run ended
  ++timer_seconds;
  const User_Settings& s = *settings;
  switch (s.run_duration_opt) {
    case 1: {
      const int32_t remaining = s.run_duration_min * 60 + s.run_duration_sec - timer_seconds;
      check_run_limits(remaining);
      set_cell(3, 1, remaining < 0 ? "Completing Final Exposure" : duration_text_hms(remaining));
      break;
    }
    case 2: {
      const int32_t interval =
          static_cast<int32_t>(s.run_duration_tlaps_min * 60 + s.run_duration_tlaps_sec);
      if (interval - timer_seconds <= 0) timer_seconds = 0;
      check_run_limits(0);
      set_cell(3, 1, duration_text(int64_t{timer_seconds} * 1000, true));
      break;
    }
    default: set_cell(3, 1, duration_text(int64_t{timer_seconds} * 1000, true)); break;
  }
}

void UI__Capture_Dialog::check_run_limits(int32_t remaining_seconds) {
  const User_Settings& s = *settings;
  switch (s.run_duration_opt) {
    case 1:
      if (remaining_seconds <= 0) {
        if (paused) {
          capture_state->saving.exchange(true);
          capture_state->finish_capture.exchange(true);
          pause_or_resume();
          show_message("The countdown timer expired while the capture routine was paused.",
                       "Notice", Dialog_Icon::information, this);
        }
        stop_now();
      }
      break;
    case 2:
      if (frames_completed >= s.run_duration_tlaps_frames) stop_now();
      break;
    case 0:
      if (frames_completed >= s.run_duration_frames - 1) capture_state->finish_capture.exchange(true);
      break;
    default: break;
  }
  if (capture_state->save_format.load() == 1 && !registax_early_stop) {
    const int64_t bytes = (int64_t{frames_completed} + 1) * frame_width * frame_height *
                          colour_channels;
    if (bytes > registax_limit_bytes) {
      capture_state->finish_capture.exchange(true);
      registax_early_stop = true;
      log_line("[CAPTURE] AVI Registax: Early Stop", 32);
    }
  }
}

// ---- Messages of the capture thread ----

void UI__Capture_Dialog::on_frames_saved(wxCommandEvent& event) {
  // The newest count: a fast camera's earlier ones are behind it already.
  const Slot_Values counts = take_values(event);
  if (!capturing || counts.empty()) return;
  const int32_t n = counts.latest();
  frames_completed = n;
  const User_Settings& s = *settings;
  int32_t shown = n;
  switch (s.run_duration_opt) {
    case 0:
      shown = s.run_duration_frames - n;
      check_run_limits(0);
      break;
    case 1: break;
    case 2:
      shown = s.run_duration_tlaps_frames - n;
      check_run_limits(0);
      break;
    default: check_run_limits(0); break;
  }
  // The count reaches the grid and the title once the toolkit has time for it: a fast camera
  // reports far more often than the screen can show, and redrawing per report would hold the
  // GUI thread up.
  shown_count = shown;
  if (!count_display_pending) {
    count_display_pending = true;
    CallAfter(&UI__Capture_Dialog::show_count);
  }
  Ovx_SendEvent(main_window()).post_id_int_quiet(n, ID_CAPTURE_STATUS);  // 1000053: count
  if (camera_kind == kind_dslr) post(ID_CAPTURE_DIALOG_EVENT);          // the next shot
}

void UI__Capture_Dialog::show_count() {
  if (!count_display_pending) return;
  count_display_pending = false;
  const wxString text = wxString::Format("%d", shown_count);
  grid->SetCellValue(5, 1, text);
  SetTitle(text);
}

void UI__Capture_Dialog::on_dropped_count(wxCommandEvent& event) {
  if (!capturing) return;
  const int32_t n = event.GetInt();
  if (n == -9999) {
    set_cell(4, 1, "Error");
    return;
  }
  set_cell(4, 1, std::to_string(n));
  dropped_frames = n;
}

void UI__Capture_Dialog::on_dropped_frames_question(wxCommandEvent& event) {
  const std::string text =
      "Warning\n\nYour camera is dropping a large number of consecutive frames..\n\n" +
      std::to_string(event.GetInt()) + " frames saved with " + std::to_string(dropped_frames) +
      " dropped.\n\nDo you want to keep trying to collect data?";
  const bool go_on = ask_yes_no(text, "Warning Message", Dialog_Icon::question, this);
  if (reply_queue) reply_queue->post(go_on ? 1 : 0);
}

void UI__Capture_Dialog::on_preview_key(wxCommandEvent& event) {
  switch (event.GetInt()) {
    case 'P':
      if (pause_button->IsEnabled()) pause_or_resume();
      break;
    case 'S':
      if (stop_button->IsEnabled()) stop_run();
      break;
    case 'C':
      if (start_button->IsEnabled()) start_run();
      break;
    default: break;
  }
}

// ---- Pause and Stop ----

void UI__Capture_Dialog::toggle_pause(wxCommandEvent&) { pause_or_resume(); }

void UI__Capture_Dialog::pause_or_resume() {
  if (!capturing) return;
  const bool timelapse = settings->run_duration_opt == 2;
  count_display_pending = false;
  if (!paused) {
    set_cell(5, 1, "PAUSED (" + std::to_string(frames_completed) + " Completed)");
    capture_state->saving.exchange(false);
    pause_button->SetLabel("Unpause");
    stop_button->Enable(false);
    paused = true;
    post_int(2, ID_CAPTURE_PROGRESS);
    if (timelapse) {
      timer->stop();
      timer_seconds = 0;
    }
    return;
  }
  capture_state->saving.exchange(true);
  pause_button->SetLabel("Pause");
  stop_button->Enable(true);
  paused = false;
  post_int(1, ID_CAPTURE_PROGRESS);
  if (timelapse) timer->start(1000);
  if (camera_kind == kind_dslr) post(ID_CAPTURE_DIALOG_EVENT);
}

void UI__Capture_Dialog::stop_capture(wxCommandEvent&) { stop_run(); }

void UI__Capture_Dialog::stop_now() {
  capture_state->finish_capture.exchange(true);
  // A run waiting for its next exposure ends without it.
  if (Orvix::Video_Engine* e = engine()) e->request_stop();
}

void UI__Capture_Dialog::stop_run() {
  count_display_pending = false;
  stop_now();
  timer->stop();
  pause_button->Enable(false);
  start_button->Enable(false);
  stop_button->Enable(false);
  clear_grid();
  set_cell(1, 1, "Cancelling, please wait");
  repaint_now();
  if (camera_kind == kind_dslr) {
    post(ID_CAPTURE_CANCELLED);  // 1000015: the DSLR stops its shutter loop
  } else if (processor) {
    bool cancelled = true;
    try {
      cancelled = processor->cancel_exposure(false);
    } catch (const std::exception& e) {
      cancelled = false;
      log_line(std::string("[CAPTURE] ") + e.what(), 37);
    }
    if (!cancelled && exposure_ms() > 1999) {
      exposure_cancel_sent = true;
      set_cell(2, 1, "Camera rejected exposure");
      set_cell(3, 1, "cancellation request");
      set_cell(4, 1, "Wait for completion...");
    }
    try {
      processor->reapply_exposure();
    } catch (const std::exception& e) {
      log_line(std::string("[CAPTURE] ") + e.what(), 37);
    }
  }
  cancelling = true;
}

// ---- End of a run ----

void UI__Capture_Dialog::restore_from_minimised() {
  if (auto_minimise_box->GetValue() && IsIconized()) Iconize(false);
}

void UI__Capture_Dialog::end_of_run_reset(bool run_over) {
  count_display_pending = false;
  timer->stop();
  timer_seconds = 0;
  if (prefix_extended) settings->prefix = saved_prefix;
  prefix_extended = false;
  dropped_frames = 0;
  frames_completed = 0;
  registax_early_stop = false;
  if (run_over) {
    // A limit raised by a report that was still queued when the run ended must not end the
    // next run at its first frame.
    capture_state->finish_capture.exchange(false);
    capture_state->saving.exchange(false);
    if (Orvix::Video_Engine* e = engine()) e->withdraw_stop_requests();
  }
  capturing = false;
  paused = false;
  cancelling = false;
  exposure_cancel_sent = false;
  pause_button->SetLabel("&Pause");
}

void UI__Capture_Dialog::on_run_finished(wxCommandEvent& event) {
  if (!capturing) return;
  const int32_t n = event.GetInt();
  count_display_pending = false;
  timer->stop();
  restore_from_minimised();
  SetTitle("Capture");
  if (!cancelling) set_cell(5, 1, "0");
  post_int(frames_completed + 1, ID_CAPTURE_STATUS);
  if (camera_kind == kind_dslr) post(ID_UPDATE_EXPOSURE_CONTROLS);  // 1000014: exposure finished

  const int32_t d = dropped_frames;
  if (d == 0 && n == 0) {
    show_message(capture_text::no_frames, "Warning Message", Dialog_Icon::exclamation, this);
  } else if (d >= 1 && n == 0) {
    show_message(std::string(capture_text::all_dropped) + ovx_product_name + " settings.",
                 "Warning Message", Dialog_Icon::exclamation, this);
  } else if (completion_notice_flag()) {
    const std::string counts =
        std::to_string(n) + " frames saved and " + std::to_string(d) + " dropped.";
    const bool registax = settings->save_options_8bit == 1 && registax_early_stop;
    Dialog_Answer answer = Dialog_Answer::ok;
    completion_notice_flag() = !dialogs().program_box(
        {"Complete",
         (registax ? capture_text::registax_complete : capture_text::normal_complete) + counts,
         Dialog_Icon::information, Dialog_Buttons::ok, this},
        2, answer);
  }

  end_of_run_reset(true);
  index_entry->ChangeValue(wxString::Format("%d", settings->index));
  reset_after_run();
  disable_format_for_raw_only();
}

void UI__Capture_Dialog::reset_after_run() {
  set_controls_enabled(true);
  start_button->Enable(true);
  pause_button->Enable(false);
  stop_button->Enable(false);
  show_idle_summary();
  timer_seconds = 0;
  timer->stop();
  if (prefix_extended) settings->prefix = saved_prefix;
  prefix_extended = false;
  post_int(0, ID_CAPTURE_PROGRESS);
  capturing = false;
}

void UI__Capture_Dialog::on_capture_error(wxCommandEvent& event) {
  restore_from_minimised();
  show_message(narrow(event.GetString()), "Critical Error", Dialog_Icon::error, this);
  end_of_run_reset(true);
  show_idle_summary();
  set_controls_enabled(true);
  pause_button->Enable(false);
  stop_button->Enable(false);
  start_button->Enable(true);
  index_entry->ChangeValue(wxString::Format("%d", settings->index));
  disable_format_for_raw_only();
}

void UI__Capture_Dialog::on_warning(wxCommandEvent& event) {
  restore_from_minimised();
  show_message(narrow(event.GetString()), "Warning", Dialog_Icon::exclamation, this);
}

void UI__Capture_Dialog::on_capture_reset(wxCommandEvent&) {
  end_of_run_reset(true);
  show_idle_summary();
  set_controls_enabled(true);
  pause_button->Enable(false);
  stop_button->Enable(false);
  start_button->Enable(true);
  disable_format_for_raw_only();
}
