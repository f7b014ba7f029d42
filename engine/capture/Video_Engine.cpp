/*
 * Builds, serves and tears down the shared part of a capture engine, leaving the frame loop itself
 * to the derived class. Set-up runs in order: the connection is stored, the camera's format read,
 * the buffers allocated, then the preview and log created. thread_main then applies the format,
 * starts the stream, runs the loop and hands its result to thread_finished. Meanwhile the GUI
 * calls in here exchange state with that thread through atomics, Capture_State and the mutexes.
 * Calibration and integration objects are published through atomic slots beside their owning
 * pointers, and each slot changes under its own mutex.
 */
#include "engine/capture/Video_Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app/Answer_Queue.h"
#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"
#include "display/Preview_Screen.h"
#include "display/Render_Backend.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Integration.h"
#include "engine/Motion_Detector.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "output/Capture_Log.h"
#include "output/Save_Handler.h"

namespace Orvix {

namespace {
// The text a failure without a message of its own is reported with.
constexpr const char* unknown_failure = "An unknown error occurred in the capture thread";
}  // namespace

Video_Engine::Video_Engine() { log_line("[PROC] Constructing Engine", 33); }

// The preview goes first because it was given the addresses of the calibration and integration
// slots. Each slot is then cleared before its owner frees the object, so no slot points at a
// destroyed one. An exception from stop() is caught here, since one leaving a destructor would end
// the program.
Video_Engine::~Video_Engine() {
  log_line("[PROC] Cleaning up video engine", 34);
  if (preview_screen) {
    try {
      preview_screen->stop();
    } catch (const std::exception& e) {
      log_line(std::string("[PROC] Unable to stop the preview thread: ") + e.what(), 31);
    }
  }
  preview_screen.reset();
  capture_log.reset();
  calibration_engine = nullptr;
  calibration_owner.reset();
  frame_integration = nullptr;
  integration_owner.reset();
  save_handler.reset();
  motion_detector.reset();
  preview_created = false;
  log_line("[PROC] Destroyed", 34);
}

// The fields are stored before the two checks, so a throw leaves the engine filled in but
// unusable. The processor pointer is copied once: a later change of the main window's slot is not
// seen here.
void Video_Engine::store_connection(wxEvtHandler* window, User_Settings* settings,
                                    Capture_State* state, Cam_Processor*& processor_slot,
                                    const Calibration_Selection* calibration,
                                    Answer_Queue* answers) {
  main_window = window;
  save_path_settings = settings;
  capture_state = state;
  processor = processor_slot;
  log_settings = calibration;
  answer_queue = answers;
  save_depth = 8;
  if (!processor) throw std::runtime_error("No camera is connected.");
  if (!capture_state) throw std::runtime_error("The capture engine has no capture state.");
}

// Needs store_connection first, as it uses both the processor and the capture state. The buffer
// allocators below rely on the width, height and colour flag set here.
void Video_Engine::read_camera_format() {
  uint16_t w = 0, h = 0;
  processor->get_frame_size(w, h);
  width = w;
  height = h;
  processor->get_max_frame_size(max_width, max_height);
  adc_bit_depth = processor->get_adc_bit_depth();
  format_code = processor->get_current_format();
  camera_kind = processor->get_camera_kind();
  colour_format = processor->is_colour_format();
  bayer_pattern = processor->get_bayer_pattern();
  // The file headers name the bin level the frames were taken with.
  capture_state->binning = std::max<int32_t>(processor->get_bin_level(), 1);
  // Bytes of one three-byte-per-pixel frame: 1920 x 1080 gives 6220800.
  rgb_bytes = int32_t(w) * int32_t(h) * 3;
  reset_save_state();
}

// Both conditions must hold for 3: a colour camera with output mode 0 gives 1, and so does a mono
// camera with output mode 1.
uint16_t Video_Engine::raw_colour_mode() const {
  return capture_state->output_mode.load() > 0 && colour_format ? 3 : 1;
}

// The raw buffer takes the caller's sample count, while the colour copy is sized from the frame:
// 640 x 480 gives 921600 samples. A mono camera gets no colour copy, which raw_view detects
// through allocated().
void Video_Engine::allocate_raw8(Frame_Store<uint8_t>& raw, Frame_Store<uint8_t>& colour,
                                 size_t samples) {
  raw.allocate(samples);
  if (colour_format) colour.allocate(size_t{width} * height * 3);
  processor->set_buffer_size(1);
  save_depth = 8;
  colour_mode = raw_colour_mode();
}

// Counts are in samples, not bytes, so the colour copy needs no doubling for 16 bits. The
// processor receives the addresses of display_max and display_min, so these members must stay
// valid while it writes to them.
void Video_Engine::allocate_raw16(Frame_Store<uint16_t>& raw, Frame_Store<uint16_t>& colour,
                                  size_t samples) {
  raw.allocate(samples);
  if (colour_format) colour.allocate(size_t{width} * height * 3);
  processor->set_stream_buffers(&display_max, &display_min, true);
  processor->set_buffer_size(2);
  save_depth = 16;
  colour_mode = raw_colour_mode();
}

void Video_Engine::show_status(int32_t) {}

// ---- Set-up ----

void Video_Engine::create_preview(const std::atomic<int32_t>* preview_mode_setting,
                                  SDL_Window** sdl_window_slot, qvGLCanvas* gl_canvas,
                                  unsigned long native_window) {
  // A repeated call does nothing until stop_preview clears the flag. The flag is raised last, in
  // finish_preview, so if the preview's constructor throws, a later call can try again.
  if (preview_created || !capture_state) return;
  capture_log = std::make_unique<Capture_Log>(capture_state, save_path_settings, processor,
                                              log_settings, Output_Seams{file_seam, nullptr});
  Preview_Screen_Params p;
  p.capture_state = capture_state;
  p.frame_integration = &frame_integration;
  p.calibration = &calibration_engine;
  p.preview_mode = preview_mode_setting;
  p.lookup_tables = lookup_tables;
  p.sdl_window_slot = sdl_window_slot;
  p.gl_canvas = gl_canvas;
  p.native_window = native_window;
  p.event_target = main_window;
  p.frame_width = width;
  p.frame_height = height;
  p.camera_kind = camera_kind;
  p.bit_depth = save_depth;
  p.colour_format = colour_format;
  p.adc_bits = adc_bit_depth;
  preview_screen = std::make_unique<Preview_Screen>(p);
  finish_preview(preview_mode_setting);
}

void Video_Engine::create_preview(const std::atomic<int32_t>* preview_mode_setting,
                                  std::unique_ptr<Render_Backend> surface) {
  if (preview_created || !capture_state) return;
  capture_log = std::make_unique<Capture_Log>(capture_state, save_path_settings, processor,
                                              log_settings, Output_Seams{file_seam, nullptr});
  Preview_Screen_Params p;
  p.capture_state = capture_state;
  p.frame_integration = &frame_integration;
  p.calibration = &calibration_engine;
  p.preview_mode = preview_mode_setting;
  p.lookup_tables = lookup_tables;
  p.native_window = 1;  // the given surface stands in for the window
  p.event_target = main_window;
  p.frame_width = width;
  p.frame_height = height;
  p.camera_kind = camera_kind;
  p.bit_depth = save_depth;
  p.colour_format = colour_format;
  p.adc_bits = adc_bit_depth;
  preview_screen = std::make_unique<Preview_Screen>(p, std::move(surface));
  finish_preview(preview_mode_setting);
}

// The log has just been made, so it is given whatever tables were set earlier. Together with the
// setters below, which forward to an existing log, this lets the tables arrive before or after the
// preview.
void Video_Engine::finish_preview(const std::atomic<int32_t>* preview_mode_setting) {
  capture_log->set_supported_flags(camera_config_source.load());
  capture_log->set_control_ranges(capture_target_source.load());
  preview_mode = preview_mode_setting ? preview_mode_setting->load() : 0;
  preview_created = true;
}

// The preview parameters and the integration take this pointer as it stands when they are created,
// so set it before create_preview and the first start_integration.
void Video_Engine::set_lookup_table(const Pixel_Lookup_Tables* tables) {
  lookup_tables = tables;
  if (processor) processor->set_lookup_table(tables);
}

void Video_Engine::set_log_camera_config(const uint8_t* supported_flags) {
  camera_config_source = supported_flags;
  if (capture_log) capture_log->set_supported_flags(supported_flags);
}

void Video_Engine::set_log_capture_target(const int32_t* control_ranges) {
  capture_target_source = control_ranges;
  if (capture_log) capture_log->set_control_ranges(control_ranges);
}

// ---- Services ----

void Video_Engine::set_capture_event_target(wxEvtHandler* window) {
  // Capture_Events holds the same mutex while it posts. Once this call returns, the previous
  // window is no longer being handed an event and can be destroyed.
  std::scoped_lock lock(capture_target_mutex);
  capture_target = window;
}

void Video_Engine::set_motion_dialog_target(wxEvtHandler* window) {
  motion_dialog_target = window;
}

int Video_Engine::get_display_channels() {
  if (!capture_state) return 1;
  // Output mode 0 with raw_bayer on is the one combination shown undebayered. A colour camera then
  // gives 1 channel; with raw_bayer off it gives 3, unless the greyscale transform brings it back
  // to 1.
  const bool debayered = capture_state->output_mode.load() != 0 || !capture_state->raw_bayer.load();
  return colour_format && debayered && !capture_state->greyscale_transform.load() ? 3 : 1;
}

void Video_Engine::set_histogram_selection(int32_t first, int32_t second) {
  histogram_corrected = second;
  histogram_channel = first;
}

void Video_Engine::show_preview_message(const std::string& text, int32_t kind) {
  if (preview_screen) preview_screen->show_message(text, kind, -1);
}

void Video_Engine::clear_preview_message() {
  if (preview_screen) preview_screen->show_message("", 2, 1);
}

void Video_Engine::stop_preview() {
  if (preview_screen) preview_screen->stop();
  // The stopped preview object stays until create_preview replaces it or the engine goes; clearing
  // the flag is what permits that replacement.
  preview_created = false;
}

// Returns the existing engine if there is one. Otherwise it builds one outside the lock, so live
// corrections are not held up meanwhile, and checks again before publishing it. If another caller
// got there first, the local engine is dropped and the published one returned.
Calibration_Engine* Video_Engine::create_calibration_engine() {
  if (!capture_state) return nullptr;
  {
    std::scoped_lock lock(calibration_mutex);
    if (calibration_owner) return calibration_owner.get();
  }
  // Refreshes colour_mode and save_depth, which fix the geometry of the new engine; it throws for
  // a format the family does not know.
  calculate_colour_mode();
  uint16_t channels = colour_mode;
  if (camera_kind == kind_generic && capture_state->greyscale_transform.load()) channels = 1;
  auto engine = std::make_unique<Calibration_Engine>(width, height, channels, save_depth);
  engine->prepare_masters(frame_channel_order());
  Calibration_Engine* made = nullptr;
  {
    std::scoped_lock lock(calibration_mutex);
    if (!calibration_owner) {
      calibration_owner = std::move(engine);
      // Published only after prepare_masters has run, so whoever finds the engine through the slot
      // finds its channel order already set.
      calibration_engine = calibration_owner.get();
      log_line("[PROC] Allocated object and memory for the calibration engine", 37);
    }
    made = calibration_owner.get();
  }
  return made;
}

uint8_t Video_Engine::frame_channel_order() const {
  // Save formats up to 2 give 0 and those from 3 upwards give 1.
  return capture_state->save_format.load() <= 2 ? 0 : 1;
}

void Video_Engine::match_calibration_order() {
  if (!capture_state) return;
  // Held through prepare_masters, so that destroy_calibration_engine cannot take the engine away
  // in the middle of the change.
  std::scoped_lock lock(calibration_mutex);
  if (Calibration_Engine* engine = calibration_engine.load())
    engine->prepare_masters(frame_channel_order());
}

// Blocks the caller until the engine is idle. The order matters: take it out of the slot so no new
// user finds it, ask it to cancel, wait for its work, wait for its last reader, then free it.
void Video_Engine::destroy_calibration_engine() {
  std::unique_ptr<Calibration_Engine> engine;
  {
    // After this no reader finds the engine: the capture thread and the frame readers look
    // it up under the same lock.
    std::scoped_lock lock(calibration_mutex);
    engine = std::move(calibration_owner);
    calibration_engine = nullptr;
  }
  if (!engine) return;
  engine->request_cancel();
  // Polled without calibration_mutex, so the capture thread can go on taking that lock and finding
  // an empty slot.
  while (engine->is_busy()) {
    log_line("[PROC] Waiting for calibration to complete", 37);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A reader that found the engine before it left the slot still holds its data lock.
  { auto wait_for_readers = engine->lock_data(); }
  // The block above has already given the data lock back, so the engine is not destroyed with its
  // own lock held.
  engine.reset();
  log_line("[PROC] Calibration system memory allocation released", 37);
}

// The integration object is made once and reused: stop_integration releases its buffers but keeps
// the object, so the preview's slot stays valid between runs. The mutex keeps the capture thread
// from adding a frame while the sums are reallocated.
void Video_Engine::start_integration(int32_t frames) {
  if (!capture_state) return;
  std::scoped_lock lock(integration_mutex);
  if (!integration_owner) {
    const Pixel_Lookup_Tables* t = lookup_tables;
    integration_owner = std::make_unique<Frame_Integration>(
        capture_state, t ? t->gamma.data() : nullptr, t ? t->brightness.data() : nullptr,
        t ? t->contrast.data() : nullptr);
    frame_integration = integration_owner.get();
  }
  // Must come before colour_mode is read below, because the channel count kept in
  // integration_channels sizes the sums for this run.
  calculate_colour_mode();
  integration_owner->set_target(frames);
  integration_channels = colour_mode;
  integration_owner->allocate(width, height, integration_channels);
  // Raised only after the buffers are allocated, so a thread that sees the flag and takes the
  // mutex finds them ready.
  capture_state->integrating = true;
  integration_frames = frames;
  log_line_value("[PROC] Frame Integration system active: frame number: ", frames, 37);
}

void Video_Engine::stop_integration() {
  std::scoped_lock lock(integration_mutex);
  if (!integration_owner) return;
  integration_owner->release();
  integration_frames = 0;
}

void Video_Engine::report_unsupported_format(Frame_Lock& engine_lock) {
  if (preview_screen) preview_screen->show_message("Pixel format not currently supported", 2, -1);
  // The preview message is renewed on each call, but the window gets its event only once while
  // this flag stays set.
  if (!unsupported_reported) {
    error_text = "Pixel format not currently supported";
    Ovx_SendEvent(main_window).post_id_text(error_text, ID_UNSUPPORTED_PIXEL_FORMAT);
    unsupported_reported = true;
  }
  // Released before the pause so the GUI can reach the processor meanwhile. The ownership test is
  // needed because unlocking a lock that is not held throws.
  if (engine_lock.owns_lock()) engine_lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Fractions are cut off, so 1.9 ms gives 1. An int32_t holds about 24.8 days of milliseconds, so
// use it for shorter spans.
int32_t Video_Engine::milliseconds_since(Clock::time_point start) {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// ---- The capture thread ----

void Video_Engine::thread_main() {
  // This path bypasses thread_finished, which dereferences both pointers.
  if (!processor || !capture_state) {
    // A placeholder engine has no camera: its loop ends at once.
    const int32_t result = run_capture_loop();
    Ovx_SendEvent(main_window).post_id_int(result, ID_CAPTURE_THREAD_ENDED);
    return;
  }
  log_line("[PROC] Main thread initialisation", 31);
  log_line("[PROC] Camera name is: " + processor->get_camera_name(), 37);
  Ovx_SendEvent sender(main_window);

  // Every way out of the set-up tells the main window why and closes the camera.
  const auto fail = [&](const std::string& text) {
    // Callers may pass error_text itself, as assigning a string to itself is harmless. The reason
    // is posted before thread_finished posts the end of the thread, so the window receives them in
    // that order.
    error_text = text;
    sender.post_id_text(error_text, ID_THREAD_CRITICAL_ERROR);
    thread_finished(-1);
  };

  bool capture_card = false;
  try {
    // A failure here is ignored when the capture-card setting is already on. Otherwise it ends the
    // thread, unless the processor flagged a possible capture card and the user agrees to go on.
    processor->apply_capture_format(capture_card);
  } catch (const std::exception& e) {
    error_text = e.what();
    if (!capture_state->capture_card.load()) {
      if (!capture_card) return fail(error_text);
      sender.post_id(ID_CAPTURE_CARD_QUESTION);
      // Waits on the capture thread for the window's reply. A missing queue, an empty answer and 0
      // all count as a refusal.
      const std::optional<int32_t> answer =
          answer_queue ? answer_queue->wait() : std::optional<int32_t>();
      if (!answer || *answer == 0) return fail(error_text);
    }
  } catch (...) {
    return fail(unknown_failure);
  }

  try {
    log_line("[PROC] Thread starting streaming", 31);
    bool single_buffer = false;
    processor->allocate_stream_buffers(single_buffer, error_text);
    // Getting a single buffer is worth a warning only if more than one was asked for; error_text
    // carries the warning's text here, and the start-up continues.
    if (single_buffer && capture_state->v4l2_buffer_count.load() > 1)
      sender.post_id_text(error_text, ID_WARNING_TEXT);

    processor->start_streaming();
    reset_save_state();
    // Set only once start_streaming has returned, so a stream that failed to start is never
    // announced as running.
    capture_state->streaming = true;
    capture_state->colour_mode_changed = true;

    log_line("[PROC] " + std::to_string(width.load()) + " x " + std::to_string(height.load()) +
                 " format: " + std::to_string(format_code.load()) +
                 " bit depth: " + std::to_string(save_depth.load()),
             37);
    log_line("[PROC] Main loop starting", 37);
    // Ticks per second of the steady clock: a nanosecond period of 1/1000000000 logs 1000000000.
    log_line("[PROC] Timer accuracy: " +
                 std::to_string(Clock::period::den / Clock::period::num),
             37);

    force_stop = false;
    // The running flag is the starter's to raise, before the thread begins. A stop asked
    // during the start-up above has cleared it since; raising it here would undo that stop
    // and leave the stopping thread waiting on the join for good.
    const int32_t result = run_capture_loop();
    thread_finished(result);
  } catch (const std::exception& e) {
    // Also catches what escapes the capture loop, so the window still gets its reason and the
    // camera is still closed.
    fail(e.what());
  } catch (...) {
    fail(unknown_failure);
  }
}

// Ends any run, closes the camera, then tells the window, in that order. Failures in the first two
// steps are caught so that the closing event is still posted.
void Video_Engine::thread_finished(int32_t result) {
  log_line("[PROC] Main thread closing", 37);
  // A run the loop leaves (the camera was lost, or the stream was stopped under it) ends now
  // with the frames it saved, while the camera can still be described in its log: its file
  // must not wait for the engine to go, nor its dialog for a frame that will not come.
  if (!capture_state->motion_test.load() && (capture_state->saving.load() || save_handler)) {
    try {
      end_run_now();
    } catch (const std::exception& e) {
      log_line(std::string("[PROC] Unable to end the capture: ") + e.what(), 31);
    }
  }
  try {
    processor->close_camera();
  } catch (const std::exception& e) {
    // A failed close replaces any earlier error text. This must be settled before the event below,
    // since the main window reads the text once the thread has ended.
    error_text = e.what();
  } catch (...) {
  }
  Ovx_SendEvent(main_window).post_id_int(result, ID_CAPTURE_THREAD_ENDED);
  log_line_value("[PROC] Main Processing Thread Complete: ", result, 37);
}

void Video_Engine::on_fatal_error(const std::string&) {}

void Video_Engine::log_integration_unsupported(const char* tag) {
  // With the tag KTR_ENGINE the line reads "[KTR_ENGINE] Integration not supported in this mode".
  log_line(std::string("[") + tag + "] Integration not supported in this mode", 35);
}

}  // namespace Orvix
