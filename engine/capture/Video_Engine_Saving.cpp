// Saving a capture run: starting the save handler, offering each frame, ending the run on
// its limit, by force or after a motion test, calibration masters and dropped frames.

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "app/Answer_Queue.h"
#include "app/Build_Info.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Integration.h"
#include "engine/Motion_Detector.h"
#include "engine/Motion_Settings.h"
#include "engine/capture/Video_Engine.h"
#include "output/Capture_Log.h"
#include "output/Save_Handler.h"

namespace Orvix {

namespace {
constexpr int32_t mode_timelapse = 2;
constexpr int32_t mode_snapshot = 4;
constexpr int32_t dropped_frames_per_question = 1000;
}  // namespace

void Video_Engine::Capture_Events::post_id(int32_t code) { Ovx_SendEvent(target_).post_id(code); }

void Video_Engine::Capture_Events::post_id_int(int32_t value, int32_t code) {
  Ovx_SendEvent(target_).post_id_int(value, code);
}

void Video_Engine::Capture_Events::post_id_int_quiet(int32_t value, int32_t code) {
  Ovx_SendEvent(target_).post_id_int_quiet(value, code);
}

void Video_Engine::Capture_Events::post_id_text(const std::string& text, int32_t code) {
  Ovx_SendEvent(target_).post_id_text(text, code);
}

void Video_Engine::Capture_Events::post_id_text_int(const std::string& text, int32_t value,
                                                    int32_t code) {
  Ovx_SendEvent(target_).post_id_text_int(text, value, code);
}

void Video_Engine::Capture_Events::post_latest_int(Event_Slot& slot, int32_t value, int32_t code) {
  Ovx_SendEvent(target_).post_latest_int(slot, value, code);
}

uint16_t Video_Engine::get_save_bit_depth() const {
  return capture_state->integrating.load() ? 16 : 8;
}

bool Video_Engine::start_saving(int32_t duration_ms, bool first_start) {
  if (!save_path_settings) throw std::runtime_error("No save settings have been given for this capture.");
  save_handler.reset();
  // The writers take frames per second; a pass of 0 ms gives no estimate.
  const int32_t frame_rate =
      duration_ms > 0 ? static_cast<int32_t>(std::lround(1000.0 / duration_ms)) : 0;
  saving_colour_mode = colour_mode.load();
  save_handler = std::make_unique<Save_Handler>(
      *save_path_settings, *capture_state, camera_kind, format_code.load(), width.load(),
      height.load(), saving_colour_mode, static_cast<uint16_t>(colour_id.load()),
      save_depth.load(), frame_rate, Output_Seams{file_seam, nullptr});

  if (first_start) {
    const Motion_Settings* motion = capture_state->motion_settings.load();
    if (motion && (motion->motion_on.load() || motion->test_running.load())) {
      motion_detector = std::make_unique<Motion_Detector>(width, height, capture_state,
                                                          motion_dialog_target.load());
      save_handler->attach_motion_detector(motion_detector.get());
      save_handler->set_motion_gating(true);
      log_line("SAVE: Motion detection active", 37);
    }
    save_handler->build_save_path(camera_kind);
    log_line_value("[PROC] Save initialised and running with pixel format: ", format_code.load(), 37);
    log_timestamp_text("Capture Started");
  } else {
    log_line_value("[PROC] Output size has changed, save handler has been reinitialised as a result",
                   format_code.load(), 37);
  }
  save_handler->initialise(capture_target_source.load(), camera_config_source.load());
  if (capture_log) capture_log->set_start_time();
  return true;
}

bool Video_Engine::save_current_frame(const uint8_t* frame) {
  return save_current_frame(frame, capture_state->integrating.load());
}

bool Video_Engine::save_current_frame(const uint8_t* frame, bool integrating_now) {
  if (!save_handler) throw std::runtime_error("No file has been opened for this capture.");
  if (!integrating_now) {
    save_handler->save_frame8(frame, frames_saved);
    return true;
  }
  std::scoped_lock lock(integration_mutex);
  Frame_Integration* integration = frame_integration.load();
  if (!integration || !integration->is_complete()) return false;
  const uint16_t* sums = integration->get_buffer();
  // A sum of another channel count than the file's (the colour mode changed since the
  // integration started) would be read past its end.
  if (!sums || integration_channels != saving_colour_mode) {
    integration->reset();
    return false;
  }
  save_handler->save_frame16(sums, frames_saved);
  {
    std::scoped_lock calibration(calibration_mutex);
    Calibration_Engine* engine = calibration_engine.load();
    if (engine && engine->sample_count() == size_t{width} * height * integration_channels)
      engine->add_frame16(sums);
  }
  integration->reset();
  return true;
}

bool Video_Engine::save8(const uint8_t* frame) {
  if (!frame) return false;
  if (!save_handler) throw std::runtime_error("No file has been opened for this capture.");
  save_handler->save_frame8(frame, frames_saved);
  return true;
}

bool Video_Engine::save16(const uint16_t* frame) {
  if (!frame) return false;
  if (!save_handler) throw std::runtime_error("No file has been opened for this capture.");
  save_handler->save_frame16(frame, frames_saved);
  return true;
}

bool Video_Engine::save_or_report(const uint8_t* frame, const char* source) {
  if (save8(frame)) return true;
  report_save_error8(source);
  return false;
}

bool Video_Engine::save_or_report(const uint16_t* frame, const char* source) {
  if (save16(frame)) return true;
  report_save_error8(source);
  return false;
}

void Video_Engine::hand_back_settings() {
  if (save_handler && save_path_settings) save_handler->hand_back(*save_path_settings);
}

void Video_Engine::release_capture() {
  save_handler.reset();
  motion_detector.reset();
  reset_save_state();
}

bool Video_Engine::finalise_run() {
  if (!save_handler || frames_saved <= 0) return true;
  try {
    save_handler->finalise(frames_saved);
    return true;
  } catch (const std::exception& e) {
    error_text = e.what();
    capture_events().post_id_text(error_text, ID_CAPTURE_ERROR_TEXT);
    return false;
  }
}

void Video_Engine::count_saved_frame() {
  Capture_State& s = *capture_state;

  if (force_stop.load()) {
    force_end_run();
    return;
  }

  if (s.motion_test.load()) {
    const Motion_Settings* motion = s.motion_settings.load();
    if (motion && motion->test_running.load()) return;
    s.saving = false;
    s.motion_test = false;
    hand_back_settings();
    release_capture();
    Ovx_SendEvent(motion_dialog_target.load()).post_id(ID_MOTION_TEST_START);
    return;
  }

  const int32_t mode = s.capture_mode.load();
  if (mode == mode_snapshot) {
    s.finish_capture = true;
    log_suppressed = true;
    finish_run();
    // The window puts the user's own naming back when it sees this, so the snapshot's index
    // must have been handed back before: a later hand-back would overwrite the user's.
    capture_events().post_id(ID_SAVED_FRAME_COUNTED);
    return;
  }

  if (!s.finish_capture.load()) {
    if (mode == mode_timelapse) {
      if (frames_saved > last_reported_count) {
        capture_events().post_id_int(frames_saved, ID_CAPTURE_FRAME_COUNT);
        last_reported_count = frames_saved;
      }
    } else {
      // A fast camera counts far more often than a dialog can show: the dialog reads the
      // newest count when it gets to its message.
      capture_events().post_latest_int(saved_count_slot, frames_saved, ID_CAPTURE_FRAME_COUNT);
    }
    return;
  }
  finish_run();
}

void Video_Engine::force_end_run() {
  // A cancelled run still leaves a complete, closed file and tells the dialog it ended.
  finalise_run();
  log_line("[PROC] Force termination of capture", 37);
  // The settings are the window's again once it hears of the end: hand them back first.
  hand_back_settings();
  capture_events().post_id_int(frames_saved, ID_CAPTURE_FINISHED);
  release_capture();
}

void Video_Engine::finish_run() {
  Capture_State& s = *capture_state;
  finalise_run();
  log_line_value("[PROC] Frames Saved: ", frames_saved, 37);
  // The log names the run's last file: the index must be back in the settings first.
  hand_back_settings();
  if (!log_suppressed && capture_log) {
    // No frames or no measured time: no rate rather than a division by zero.
    const double frame_rate = frames_saved > 0 && saved_ms_total > 0
                                  ? 1000.0 / (saved_ms_total / frames_saved)
                                  : 0.0;
    try {
      // Beside the run's files: the writer holds their folder, which may have been renamed
      // or moved during the run.
      capture_log->write(frames_saved, integration_frames.load(), preview_mode == 1, frame_rate,
                         save_handler ? save_handler->writer() : nullptr);
    } catch (const std::exception& e) {
      capture_events().post_id_text(
          std::string("Unable to write the camera log file.\n\n") + e.what(), ID_WARNING_TEXT);
    }
    s.log_written = true;
  }
  capture_events().post_id_int(frames_saved, ID_CAPTURE_FINISHED);
  // A run stopped before its first frame has no average to save.
  if (master_pending && frames_saved > 0 && calibration_engine.load()) save_master_frame();
  release_capture();
  log_timestamp_text("Capture Stopped");
}

bool Video_Engine::run_end_requested() const {
  const Capture_State& s = *capture_state;
  // The calibration dialog's Stop: the frames saved so far make the master.
  if (s.calibration_command.load() == 3) return true;
  // A request left over from a run that has ended ends nothing.
  const bool run = s.saving.load() || save_handler != nullptr;
  return run && (stop_requested.load() || force_stop.load());
}

void Video_Engine::end_run_now() {
  Capture_State& s = *capture_state;
  if (s.calibration_command.load() == 3) {
    master_pending = true;
    s.calibration_command = 0;
  }
  if (force_stop.load())
    force_end_run();
  else
    finish_run();
}

void Video_Engine::reset_save_state() {
  master_pending = false;
  frames_saved = 0;
  dropped_since_question = 0;
  dropped_total = 0;
  last_reported_count = 0;
  saved_ms_total = 0;
  log_suppressed = false;
  capture_state->saving = false;
  save_needs_init = true;
  capture_state->finish_capture = false;
  capture_state->calibration_command = 0;
  stop_requested = false;
  force_stop = false;
  if (camera_kind == kind_ktr) reset_dropped_frames();
}

void Video_Engine::abort_saving() {
  capture_state->saving = false;
  capture_state->calibration_command = 0;
  reset_save_state();
  capture_events().post_id_text_int(error_text, -1, ID_CAPTURE_ERROR_TEXT);
  save_handler.reset();
}

void Video_Engine::report_save_error8(const std::string& source) {
  const std::string message =
      std::string(ovx_product_name) +
      " was unable to save your data.\n\nThe selected colour-space setting is not currently "
      "supported for saving data.";
  log_line(source + ": Unable to save data: " + replace_all(message, "\n\n", false), 31);
  const int32_t id = capture_state->capture_mode.load() == mode_snapshot ? ID_WRITE_ERROR
                                                                          : ID_CAPTURE_ERROR_TEXT;
  hand_back_settings();
  capture_events().post_id_text(message, id);
  release_capture();
}

void Video_Engine::report_save_error16(const std::string& source, const std::string& text,
                                       bool clear_pending_request) {
  if (clear_pending_request) capture_state->pending_request = false;
  error_text = text;
  log_line(source + ": Unable to save data: " + replace_all(text, "\n\n", false), 31);
  const int32_t id = capture_state->capture_mode.load() == mode_snapshot ? ID_WRITE_ERROR
                                                                          : ID_CAPTURE_ERROR_TEXT;
  hand_back_settings();
  capture_events().post_id_text(error_text, id);
  release_capture();
}

void Video_Engine::save_master_frame() {
  if (camera_kind == kind_dslr || !save_handler) return;
  const auto failed = [this](const std::string& reason) {
    capture_events().post_id_text(
        std::string(ovx_product_name) +
            " has been unable to save your average calibration frame.\n\n" + reason,
        ID_CAPTURE_ERROR_TEXT);
  };
  try {
    // The master is one frame, not a frame of the run: no motion gate decides on it.
    save_handler->set_motion_gating(false);
    save_handler->append_to_base_name("_master");
    std::scoped_lock lock(calibration_mutex);
    Calibration_Engine* engine = calibration_engine.load();
    if (!engine) return;
    if (engine->sample_count() != size_t{width} * height * saving_colour_mode) {
      failed("The average frame does not have the size of the saved frames.");
      return;
    }
    int32_t stored = 0;
    if (save_depth.load() == 8) {
      if (const uint8_t* average = engine->reset_average8()) save_handler->save_frame8(average, stored);
    } else {
      if (const uint16_t* average = engine->reset_average16())
        save_handler->save_frame16(average, stored);
    }
  } catch (const std::exception& e) {
    failed(e.what());
  }
}

void Video_Engine::capture_calibration_frame() {
  Capture_State& s = *capture_state;
  int32_t command = s.calibration_command.load();
  if (command == 1 && frames_saved == s.calibration_frames.load()) command = 3;
  switch (command) {
    case 3:
      master_pending = true;
      s.finish_capture = true;
      s.calibration_command = 0;
      // Not saving (stopped before the run's first frame, or while paused): no frame will
      // pass the save step to end the run, so it ends here.
      if (!s.saving.load()) count_saved_frame();
      return;
    case 4:
      s.saving = false;
      return;
    case 1:
      break;
    default:
      return;
  }
  s.saving = true;
  // An integrated frame joins the average once it is complete, in the save step: a sum that
  // is still growing is not a frame.
  if (s.integrating.load()) return;

  const Frame_View<uint8_t> frame8 = save_depth.load() == 16 ? Frame_View<uint8_t>{} : frame_view8(true);
  const Frame_View<uint16_t> frame16 = save_depth.load() == 16 ? frame_view16(true) : Frame_View<uint16_t>{};
  std::scoped_lock lock(calibration_mutex);
  Calibration_Engine* engine = calibration_engine.load();
  if (!engine) return;
  const size_t pixels = size_t{width} * height;
  if (s.calibration_mode.load() > 9 && s.calibrated_output.load()) {
    // The frame as saved is the corrected copy the preview keeps.
    auto data = engine->lock_data();
    if (save_depth.load() == 16)
      engine->add_frame16(engine->get_corrected16());
    else
      engine->add_frame8(engine->get_corrected8());
    return;
  }
  if (save_depth.load() == 16) {
    if (frame16.pixels && engine->sample_count() == pixels * size_t(frame16.channels))
      engine->add_frame16(frame16.pixels);
    else
      engine->add_frame16(nullptr);
  } else {
    if (frame8.pixels && engine->sample_count() == pixels * size_t(frame8.channels))
      engine->add_frame8(frame8.pixels);
    else
      engine->add_frame8(nullptr);
  }
}

void Video_Engine::note_dropped_frame() {
  honour_dropped_reset();
  ++dropped_since_question;
  ++dropped_total;
  if (capture_state->saving.load())
    capture_events().post_id_int(dropped_total, ID_DROPPED_FRAMES);
  else
    Ovx_SendEvent(main_window).post_latest_int(dropped_slot, dropped_total, ID_DROPPED_FRAMES_IDLE);
  if (dropped_since_question < dropped_frames_per_question) return;

  capture_events().post_id_int(dropped_total, ID_DROPPED_FRAMES_QUESTION);
  const std::optional<int32_t> answer = answer_queue ? answer_queue->wait() : std::optional<int32_t>();
  if (answer && *answer != 0) {
    dropped_since_question = 0;
    return;
  }
  // Stop: the run so far is kept in a complete, closed file.
  finalise_run();
  hand_back_settings();
  capture_events().post_id_int(dropped_total, ID_CAPTURE_FINISHED);
  release_capture();
  dropped_since_question = 0;
}

void Video_Engine::reset_dropped_frames() {
  if (camera_kind == kind_ktr) {
    try {
      processor->end_capture_hook(1);
    } catch (const std::exception& e) {
      capture_events().post_id_text(e.what(), ID_CAPTURE_ERROR_TEXT);
    }
    return;
  }
  dropped_since_question = 0;
  dropped_total = 0;
}

void Video_Engine::save_step(int32_t duration_ms, const Stream_Rules& rules) {
  try {
    if (save_needs_init) {
      try {
        calculate_colour_mode();
        start_saving(duration_ms, true);
      } catch (const std::exception& e) {
        error_text = e.what();
        abort_saving();
        return;
      }
      save_needs_init = false;
    }
    const bool cancelling =
        rules.cancel_skips_saving && capture_state->exposure_cancel_in_progress.load();
    if (!cancelling) {
      const bool integrating_now = capture_state->integrating.load();
      const uint8_t* grey = rules.grey_path ? grey_path_frame() : nullptr;
      if (rules.grey_path && integrating_now) {
        if (!save_current_frame(nullptr, true)) return;
      } else if (rules.grey_path && pass_greyscale && grey && saving_colour_mode == 1) {
        save_current_frame(grey, false);
      } else if (!save_by_format()) {
        return;
      }
    }
    count_saved_frame();
  } catch (const std::exception& e) {
    report_save_error16(rules.tag, e.what(), false);
  }
}

}  // namespace Orvix
