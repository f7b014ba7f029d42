/*
 * Connects KTR cameras to the shared stream loop for four pixel formats. The constructor allocates
 * buffers for the current format, and each override picks its buffer by the format code, so a new
 * format needs a case in each of them. Frames are grabbed into one buffer and displayed, which may
 * fill a second one with a debayered or grey image for integration and saving. An unlisted code
 * still gives an engine, but one without frame buffers.
 */
#include "engine/capture/ktr_Engine.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"

namespace Orvix {

ktr_Engine::ktr_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                       Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                       Answer_Queue* answers) {
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    switch (format_code.load()) {
      case raw16: allocate_raw16(raw16_buffer, rgb48_buffer, pixels); break;
      case rgb24:
        colour_mode = 3;
        save_depth = 8;
        processor->set_buffer_size(3);
        rgb_buffer.allocate(pixels * 3);
        break;
      case raw8: allocate_raw8(raw8_buffer, rgb_buffer, pixels); break;
      // Y 8 frames are grabbed straight into the grey buffer, which for RGB 24 holds a derived
      // image instead.
      case y8:
        grey_buffer.allocate(pixels);
        colour_mode = 1;
        save_depth = 8;
        processor->set_buffer_size(1);
        break;
      // Not treated as fatal: the code is logged and construction goes on with no buffers. The
      // other methods then answer such a code with an empty target, false or null.
      default:
        log_line_value("[KTR_ENGINE] Unable to allocate buffer memory", format_code.load(), 31);
        break;
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Bad alloc in the KTR engine constructor");
  }
  processor->set_engine_setting(colour_mode);
  log_line("[KTR_ENGINE] Constructed Engine", 33);
}

ktr_Engine::~ktr_Engine() { log_line("[KTR_ENGINE] Destroyed Engine", 34); }

int32_t ktr_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "KTR_ENGINE";
  rules.select_bayer_first = true;
  rules.reset_failures_at_end = true;
  return run_stream_loop(rules);
}

// RAW 16 is always saved at 16 bits, while the other three follow the settings. Y 8 is the only
// format listed as mono, as there is nothing to debayer in it.
void ktr_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {raw16, Kind::raw, 16},
      {rgb24, Kind::colour, 0},
      {y8, Kind::mono, 0},
      {raw8, Kind::raw, 0},
  };
  apply_colour_mode("[KTR_ENGINE] Calculating the colour mode", formats);
}

// One pointer is set and the other is null, which tells the grab whether samples have 8 or 16
// bits. The last value is the samples per pixel, 3 for RGB 24 and 1 otherwise.
Video_Engine::Grab_Target ktr_Engine::grab_target() {
  switch (format_code.load()) {
    case raw16: return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
    case y8: return {grey_buffer.get(), nullptr, grey_buffer.samples(), 1};
    case rgb24: return {rgb_buffer.get(), nullptr, rgb_buffer.samples(), 3};
    case raw8: return {raw8_buffer.get(), nullptr, raw8_buffer.samples(), 1};
    default: return {};
  }
}

Video_Engine::Grab_Outcome ktr_Engine::on_grab_failure(const Grab_Failure& failure,
                                                       Frame_Lock& engine_lock) {
  // Only failures that come as exceptions with a text are handled here; all other kinds take the
  // base class's rules.
  if (failure.kind != Grab_Failure::Kind::runtime && failure.kind != Grab_Failure::Kind::standard)
    return Video_Engine::on_grab_failure(failure, engine_lock);
  // The engine lock is given up before anything is logged, reported or waited for, so other
  // threads are not held up by the failure handling.
  if (engine_lock.owns_lock()) engine_lock.unlock();
  const bool usb3 = processor->is_usb3_camera();
  // Tested before the camera type, so that a cancel is not reported as a failed exposure on either
  // kind of camera.
  if (capture_state->exposure_cancel_in_progress.load()) {
    log_line("[KTR_ENGINE] Exposure Cancelled", 37);
    return {After_Grab::display, 0};
  }
  // A USB 3 failure is reported whether or not the connection monitor is on, with -2 where the USB
  // 2 branch passes -1. The short pause keeps a camera that fails at once from driving the loop at
  // full speed.
  if (usb3) {
    log_line("[KTR_ENGINE] Exposure failed : " + failure.text, 31);
    report_exposure_failure(failure.text, -2, engine_lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {After_Grab::next_pass, 0};
  }
  // With the monitor off, a USB 2 failure passes without a message and the next frame is tried.
  // With it on, the failure is reported and the main window is then asked to stop the monitor.
  if (capture_state->monitor_switch.load()) {
    report_exposure_failure(failure.text, -1, engine_lock);
    Ovx_SendEvent(main_window).post_id_int(0, ID_STOP_CONNECTION_MONITOR);
  }
  return {After_Grab::next_pass, 0};
}

// False means that the format is unknown and nothing was shown. Y 8 goes through the raw 8-bit
// path with no colour buffer and the colour flag off, so it is shown as it is.
bool ktr_Engine::display_step(Frame_Lock& frame_lock) {
  switch (format_code.load()) {
    case raw16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), colour_format, frame_lock);
      return true;
    case y8: show_raw8(grey_buffer.get(), nullptr, false, frame_lock); return true;
    // The camera delivers blue first; the red-first containers get red first.
    case rgb24: show_bgr24(rgb_buffer.get(), grey_buffer, 6, frame_lock); return true;
    case raw8:
      show_raw8(raw8_buffer.get(), rgb_buffer.get(), colour_format, frame_lock);
      return true;
    default: return false;
  }
}

// RAW 8 frames of a colour camera are left out without a message, while RAW 16 and unknown codes
// are logged as unsupported.
void ktr_Engine::integration_step() {
  switch (format_code.load()) {
    case rgb24:
      if (pass_greyscale)
        add_to_integration(grey_buffer.get(), 1);
      else
        add_to_integration(rgb_buffer.get(), 3);
      break;
    case y8: add_to_integration(grey_buffer.get(), 1); break;
    case raw8:
      if (!colour_format) add_to_integration(raw8_buffer.get(), 1);
      break;
    default: log_integration_unsupported("KTR_ENGINE"); break;
  }
}

bool ktr_Engine::save_by_format() {
  const char* const source = "KTR_ENGINE";
  // This matters only for the raw formats, which have both a raw and a debayered buffer; RGB 24
  // and Y 8 have a single buffer to save.
  const bool rgb = saving_colour_mode == 3;
  switch (format_code.load()) {
    case raw16: return save_or_report(rgb ? rgb48_buffer.get() : raw16_buffer.get(), source);
    case rgb24: return save_or_report(rgb_buffer.get(), source);
    case y8: return save_or_report(grey_buffer.get(), source);
    case raw8: return save_or_report(rgb ? rgb_buffer.get() : raw8_buffer.get(), source);
    default:
      report_save_error8(source);
      return false;
  }
}

// For RGB 24 this is the grey image derived from the frame, for Y 8 the frame itself. RAW 16 has
// no 8-bit image and gives null.
const uint8_t* ktr_Engine::grey_path_frame() {
  switch (format_code.load()) {
    case rgb24:
    case y8: return grey_buffer.get();
    case raw8: return raw8_buffer.get();  // a raw frame is its own grey image
    default: return nullptr;
  }
}

// The store is allocated only for RAW 16, and the format is not checked here.
const uint16_t* ktr_Engine::trim_buffer(size_t& samples) {
  samples = raw16_buffer.samples();
  return raw16_buffer.get();
}

// The calibration flag matters only for raw frames, where raw_view chooses between two buffers.
// RAW 16 gets an empty view here and is served by frame_view16.
Video_Engine::Frame_View<uint8_t> ktr_Engine::frame_view8(bool calibration_view) {
  switch (format_code.load()) {
    case rgb24: return {rgb_buffer.get(), 3};
    case y8: return {grey_buffer.get(), 1};
    case raw8: return raw_view(raw8_buffer, rgb_buffer, calibration_view);
    default: return {};
  }
}

Video_Engine::Frame_View<uint16_t> ktr_Engine::frame_view16(bool calibration_view) {
  if (format_code.load() != raw16) return {};
  return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
}

}  // namespace Orvix
