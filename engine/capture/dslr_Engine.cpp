/*
 * Takes single photographs on request and shows live-view previews in between, instead of grabbing
 * a steady stream. The capture thread polls flags in the shared capture state; a photograph goes
 * through download, display, an optional calibration capture and an optional save, in that order.
 * The downloads fill the buffers, and the display step fills the grey images that saving reads
 * later, so display must come before saving. The engine lock covers exposure and display, while
 * the frame lock guards the frame size and buffers and is taken inside it.
 */
#include "engine/capture/dslr_Engine.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/OvxTimer.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines.h"
#include "camera/Cam_Processor.h"
#include "display/Preview_Screen.h"
#include "output/Save_Handler.h"

namespace Orvix {

namespace {
constexpr int32_t battery_interval_ms = 10000;

// A camera's error text on one log line.
std::string one_line(const std::string& text) { return replace_all(text, "\n", true); }
}  // namespace

dslr_Engine::dslr_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                         Cam_Processor*& processor_slot, const Calibration_Selection* calibration) {
  store_connection(window, settings, state, processor_slot, calibration, nullptr);
  read_camera_format();
  // The downloads size the buffers themselves; the processor only keeps the extremes.
  if (format_code.load() == raw) processor->set_stream_buffers(&display_max, &display_min, false);
  // The timer is only created here; the capture loop starts it, so no battery reminders come
  // before the loop runs.
  battery_timer = std::make_unique<OvxTimer>(window, ID_DSLR_BATTERY_TIMER);
  log_line("[DSLR_ENGINE] Constructed Engine", 33);
}

dslr_Engine::~dslr_Engine() {
  if (battery_timer) battery_timer->stop();
  battery_timer.reset();
  log_line("[DSLR_ENGINE] Engine Destroyed", 34);
}

// The greyscale setting is applied last because it overrides the colour choice but not the depth.
// A debayered raw frame first gets mode 3 and id 100 at 16 bits; with greyscale on it ends as mode
// 1 and id 0, still at 16 bits.
void dslr_Engine::calculate_colour_mode() {
  log_line("[DSLR_ENGINE] Calculating the colour mode", 37);
  switch (format_code.load()) {
    case raw:
      save_depth = 16;
      if (capture_state->debayer_full.load()) {
        colour_mode = 3;
        colour_id = 100;
      } else {
        colour_mode = 1;
        colour_id = 0;
      }
      break;
    case jpeg:
      save_depth = 8;
      colour_mode = 3;
      colour_id = 100;
      break;
    default:
      throw std::runtime_error("Unable to determine the camera's pixel format");
  }
  if (capture_state->greyscale_transform.load()) {
    colour_id = 0;
    colour_mode = 1;
  }
}

void dslr_Engine::show_status(int32_t kind) {
  static const char* const texts[] = {"Camera Exposing, please wait...",
                                      "Downloading image, please wait...",
                                      "Cancelling exposure, please wait..."};
  // The kind indexes the array of three texts, so values outside 0 to 2 must be turned away before
  // the lookup.
  if (kind < 0 || kind > 2 || !preview_screen) return;
  preview_screen->show_message(texts[kind], 2, -1);
}

// ---- The loop ----

int32_t dslr_Engine::run_capture_loop() {
  log_line("[DSLR_ENGINE] Thread loop starting", 37);
  if (battery_timer) battery_timer->start(battery_interval_ms);
  Capture_State& s = *capture_state;
  while (true) {
    // The stop flag is read once a pass, so a stop asked for during an exposure takes effect after
    // that photograph has been handled.
    if (!s.loop_running.load()) return 0;
    Frame_Lock engine_lock(engine_mutex, std::defer_lock);
    try {
      if (!s.live_view.load() && preview_screen)
        preview_screen->show_message("DSLR Camera Ready", 2, -1);
      // A photograph request goes before live view: with both flags set, the pass takes the
      // photograph and no preview.
      if (s.take_photo.load()) {
        if (exposure_step(engine_lock) == 0) {
          {
            Frame_Lock frame_lock(debayer_mutex);
            if (format_code.load() == raw)
              raw_display(frame_lock);
            else
              jpeg_display(frame_lock);
          }
          // Calibration capture and saving run without the engine lock. It is released here
          // because exposure_step returns 0 with it still held.
          if (engine_lock.owns_lock()) engine_lock.unlock();
          if (preview_screen) preview_screen->clear_frame_message();
          if (s.calibration_command.load() != 0) capture_calibration_frame();
          if (s.saving.load()) dslr_save_step();
          if (!s.live_view.load()) Ovx_SendEvent(main_window).post_id(ID_EXPOSURE_DONE);
          continue;  // the next photograph may be asked for at once
        }
      } else if (s.live_view.load()) {
        live_view_step();
      }
    } catch (const std::exception& e) {
      // Exceptions that the steps do not handle themselves end the thread with -1. The text is
      // kept in error_text, and the pending request is cleared.
      if (engine_lock.owns_lock()) engine_lock.unlock();
      error_text = e.what();
      s.take_photo = false;
      return -1;
    }
    // The pause keeps an idle loop from spinning and also spaces out live-view passes and failed
    // exposures. A successful photograph skips it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Saving is prepared before the camera is touched, so a save that cannot start costs no exposure.
// The engine lock is taken only after that and stays held on success, for the caller's display
// step. On an exception the lock is released before the error is reported.
int dslr_Engine::exposure_step(Frame_Lock& engine_lock) {
  Capture_State& s = *capture_state;
  try {
    if (s.saving.load()) {
      if (save_needs_init) {
        try {
          calculate_colour_mode();
          start_saving(0, true);
        } catch (const std::exception& e) {
          error_text = e.what();
          abort_saving();
          return 1;
        }
        // Cleared only after start_saving has succeeded, so a failed start is tried again with the
        // next photograph.
        save_needs_init = false;
      }
      // In modes 0 and 1 the processor is given a name for the camera's raw file. Mode 0 leaves it
      // at that file, while mode 1 also saves the decoded frame in dslr_save_step.
      const int32_t output = s.dslr_save_mode.load();
      if (format_code.load() == raw && (output == 0 || output == 1) && save_handler)
        processor->set_parameter_text(save_handler->get_raw_file_name());
    }
    engine_lock.lock();
    const int32_t code = format_code.load();
    if (code != raw && code != jpeg) {
      report_unsupported_format(engine_lock);
      return 1;
    }
    bool size_changed = false;
    if (code == jpeg) {
      // The download is handed the frame mutex and locks it itself while it sizes the buffer, so
      // the frame lock must not be held here.
      size_changed = processor->check_raw_format(rgb_buffer, &debayer_mutex);
      colour_mode = 3;
      save_depth = 8;
    } else if (s.debayer_full.load()) {
      size_changed = processor->save_raw_file(processed_buffer, &debayer_mutex);
      colour_mode = 3;
      save_depth = 16;
    } else {
      size_changed = processor->save_raw_file(raw_buffer, &debayer_mutex);
      colour_mode = 1;
      save_depth = 16;
    }
    // The request is cleared once the frame has arrived; left set, it would make the next pass
    // take another photograph.
    s.take_photo = false;
    // The new size must be in place before the display step, which compares the buffers with width
    // and height.
    if (size_changed) frame_size_change();
    return 0;
  } catch (const std::exception& e) {
    if (engine_lock.owns_lock()) engine_lock.unlock();
    s.take_photo = false;
    // A cancelled exposure also arrives here as an exception, and only this flag tells it from a
    // real error. The flag is used up here, and the main window gets no error message.
    if (s.exposure_cancel_in_progress.load()) {
      s.exposure_cancel_in_progress = false;
      log_line("[DSLR_ENGINE] Exposure Cancelled", 37);
    } else {
      error_text = e.what();
      Ovx_SendEvent(main_window).post_id_text(error_text, ID_DSLR_LIVE_VIEW_ERROR);
      log_line("[DSLR_ENGINE] Exposure Error: " + one_line(error_text), 31);
    }
    return 1;
  }
}

int dslr_Engine::live_view_step() {
  Capture_State& s = *capture_state;
  s.exposure = 0;
  // Previews are 8-bit RGB whatever the photograph format is, so these fields may differ from
  // those of the last photograph. exposure_step sets them again for each photograph.
  colour_mode = 3;
  save_depth = 8;
  try {
    // Both the download and frame_size_change take the frame lock themselves, so this function
    // takes it only afterwards.
    if (processor->check_raw_format(rgb_buffer, &debayer_mutex)) frame_size_change();
    Frame_Lock frame_lock(debayer_mutex);
    jpeg_display(frame_lock);
    return 0;
  } catch (const std::exception& e) {
    // Live view is switched off on an error; otherwise the loop would repeat the failure and its
    // message on each pass. The thread itself goes on.
    s.live_view = false;
    error_text = e.what();
    Ovx_SendEvent(main_window).post_id_text(error_text, ID_DSLR_LIVE_VIEW_ERROR);
    log_line("[DSLR_ENGINE] Live View Error: " + one_line(error_text), 31);
    return 1;
  }
}

// Brings the engine and the preview to the size of the frame just downloaded. The frame lock is
// held only while the size and the buffers change, and is released before the preview is rebuilt
// and the window told.
void dslr_Engine::frame_size_change() {
  log_line("[DSLR_ENGINE] Reinitialising the video handler for correct DSLR frame size", 37);
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  {
    // Readers take the frame size and the buffers under the frame lock.
    Frame_Lock frame_lock(debayer_mutex);
    width = w;
    height = h;
    // The buffers that depend on the size are made again at the new size on first use.
    if (format_code.load() == raw) {
      // The buffer that holds the new photograph must be kept: with full debayering that is
      // processed_buffer, so raw_buffer is dropped, and the other way round without it. Swapping
      // with an empty vector gives the memory back, which clear() would not do.
      grey16_buffer.release();
      if (capture_state->debayer_full.load())
        std::vector<uint16_t>().swap(raw_buffer);
      else
        std::vector<uint16_t>().swap(processed_buffer);
    } else {
      grey_buffer.release();
    }
  }
  if (preview_screen) preview_screen->reinitialise(w, h);
  Ovx_SendEvent(main_window).post_id_int(0, ID_DSLR_FRAME_SIZE);
  log_line("[DSLR_ENGINE] New frame size is: " + std::to_string(w) + " x " + std::to_string(h), 37);
  log_line("[DSLR_ENGINE] Got new frame size and the video handler has been reinitialised", 37);
  bayer_pattern = processor->get_bayer_pattern();
  processor->take_status_flag();
  capture_state->dslr_new_frame_size = true;
}

// ---- Display (frame lock held) ----

void dslr_Engine::jpeg_display(Frame_Lock& frame_lock) {
  const Capture_State& s = *capture_state;
  const size_t pixels = frame_pixels();
  // A download that did not fill a whole frame of the current size is not shown.
  if (pixels == 0 || rgb_buffer.size() < pixels * 3) return;
  // The flip is prepared before the grey image is made, so the grey image is built from the same
  // prepared frame.
  uint8_t* frame = rgb_buffer.data();
  if (s.measure_mean.load()) measure_brightness8(frame, 3);
  prepare_flip8(frame, 3, s.flip_mode.load());
  if (s.greyscale_transform.load()) {
    rgb_to_grey(frame, grey_buffer);
    display_frame8(grey_buffer.get(), 8, frame_lock);
  } else {
    process_frame8(frame, frame, 8, false, frame_lock);
  }
}

void dslr_Engine::raw_display(Frame_Lock& frame_lock) {
  const Capture_State& s = *capture_state;
  const size_t pixels = frame_pixels();
  if (pixels == 0) return;
  const bool measure = s.measure_mean.load();
  // Without full debayering the frame has one sample a pixel, and processed_buffer is only the
  // output for the debayered picture. In output mode 0 it is not created here, and the call below
  // gets null if it is empty.
  if (!s.debayer_full.load()) {
    if (raw_buffer.size() < pixels) return;
    // The debayer output: three samples a pixel.
    if (processed_buffer.size() < pixels * 3 && s.output_mode.load() != 0)
      processed_buffer.assign(pixels * 3, 0);
    if (measure) measure_brightness16(raw_buffer.data(), 1);
    // Undebayered raw frames are not flipped.
    process_frame16(raw_buffer.data(), processed_buffer.empty() ? nullptr : processed_buffer.data(),
                    16, true, frame_lock);
    return;
  }
  if (processed_buffer.size() < pixels * 3) return;
  uint16_t* frame = processed_buffer.data();
  prepare_flip16(frame, 3, s.flip_mode.load());
  if (s.greyscale_transform.load()) {
    // The grey store is kept from frame to frame and made again only when the pixel count differs,
    // as after a size change has released it.
    if (grey16_buffer.samples() != pixels) grey16_buffer.allocate(pixels);
    uint16_t* grey = grey16_buffer.get();
    // The sum is formed in 32 bits because three full samples make 196605, too much for 16 bits;
    // the mean fits again. Samples of 100, 200 and 60 give 120.
    for (size_t p = 0; p < pixels; ++p)
      grey[p] = static_cast<uint16_t>((uint32_t{frame[p * 3]} + frame[p * 3 + 1] + frame[p * 3 + 2]) / 3);
    display_frame16(grey, 16, frame_lock);
  } else {
    process_frame16(frame, frame, 16, false, frame_lock);
  }
  // Here the brightness is measured after display, on the buffer as the display step left it.
  if (measure) measure_brightness16(frame, 3);
}

// ---- Saving ----

void dslr_Engine::dslr_save_step() {
  const Capture_State& s = *capture_state;
  try {
    // A save in progress was set up for the old frame size, so it is started anew before this
    // frame is written. If that fails, saving is aborted and the frame is not written.
    if (processor->frame_size_changed()) {
      try {
        calculate_colour_mode();
        start_saving(0, false);
      } catch (const std::exception& e) {
        error_text = e.what();
        abort_saving();
        return;
      }
    }
    const int32_t code = format_code.load();
    if (s.dslr_save_mode.load() < 1 && code != jpeg) {
      // The processor has written the camera's own file.
      ++frames_saved;
      count_saved_frame();
      return;
    }
    // The grey buffers are not filled here; they hold what the display step made from this
    // photograph.
    const bool grey = s.greyscale_transform.load();
    bool saved = false;
    // An empty vector is passed as null explicitly, because data() on an empty vector need not
    // return null.
    if (code == raw) {
      const std::vector<uint16_t>& frame =
          s.debayer_full.load() ? processed_buffer : raw_buffer;
      saved = grey ? save16(grey16_buffer.get()) : save16(frame.empty() ? nullptr : frame.data());
    } else if (code == jpeg) {
      saved = grey ? save8(grey_buffer.get())
                   : save8(rgb_buffer.empty() ? nullptr : rgb_buffer.data());
    }
    if (!saved) {
      report_save_error8("DSLR_ENGINE");
      return;
    }
    count_saved_frame();
  } catch (const std::exception& e) {
    // Save errors are reported and go no further, so the capture thread survives them.
    report_save_error16("DSLR_ENGINE", e.what(), false);
  }
}

// ---- Readers (frame lock held by the caller) ----

Video_Engine::Frame_View<uint8_t> dslr_Engine::frame_view8(bool) {
  // The zero test is needed because an empty buffer passes the size test when there are no pixels.
  // The view points into the buffer, so it holds only while the caller keeps the frame lock.
  if (rgb_buffer.size() < frame_pixels() * 3 || frame_pixels() == 0) return {};
  return {rgb_buffer.data(), 3};
}

// Live view has only 8-bit frames, so no 16-bit view is given then. Otherwise a positive output
// mode selects the three-sample buffer and mode 0 the raw one; a negative mode gives an empty
// view.
Video_Engine::Frame_View<uint16_t> dslr_Engine::frame_view16(bool) {
  if (capture_state->live_view.load() || frame_pixels() == 0) return {};
  const int32_t mode = capture_state->output_mode.load();
  if (mode > 0) {
    if (processed_buffer.size() < frame_pixels() * 3) return {};
    return {processed_buffer.data(), 3};
  }
  if (mode == 0 && raw_buffer.size() >= frame_pixels()) return {raw_buffer.data(), 1};
  return {};
}

}  // namespace Orvix
