/*
 * Captures colour, raw and monochrome frames in 8 or 16 bits, keeping a separate buffer for each
 * layout. The constructor allocates what the current format_code needs and tells the processor
 * about it, grab_target hands the matching buffer out, and display_step passes it to the shared
 * show functions. Saving, integration and the frame views then pick between the grabbed buffer and
 * the colour or grey image made from it. Failures are sorted by kind: some are retried after a
 * short pause, while an exposure timeout blocks the loop until loop_running is cleared.
 */
#include "engine/capture/vantor_Engine.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"

namespace Orvix {

vantor_Engine::vantor_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                             Cam_Processor*& processor_slot,
                             const Calibration_Selection* calibration, Answer_Queue* answers) {
  // Comes first, because the calls below already use the stored processor.
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    switch (format_code.load()) {
      case rgb24:
        // Only the colour buffer is allocated here. The grey image goes to mono_buffer, which
        // display_step passes to show_bgr24 as a whole store.
        rgb_buffer.allocate(pixels * 3);
        colour_mode = 3;
        save_depth = 8;
        // The value follows the bytes in a pixel: 3 here, 1 for MONO 8 and 2 for MONO 16.
        processor->set_buffer_size(3);
        break;
      case raw8: allocate_raw8(raw_buffer, rgb_buffer, pixels); break;
      case raw16:
        // Twice the frame: the camera library's own margin.
        allocate_raw16(raw16_buffer, rgb48_buffer, pixels * 2);
        break;
      case mono8:
        mono_buffer.allocate(pixels);
        save_depth = 8;
        colour_mode = 1;
        processor->set_buffer_size(1);
        break;
      case mono16:
        // Doubled like RAW 16. A 1920 x 1080 frame has 2,073,600 pixels, so 4,147,200 samples or
        // 8,294,400 bytes are requested.
        mono16_buffer.allocate(pixels * 2);
        save_depth = 16;
        colour_mode = 1;
        processor->set_stream_buffers(&display_max, &display_min, true);
        processor->set_buffer_size(2);
        break;
      default:
        // The engine is still constructed, but grab_target then returns an empty target, and
        // display_step and save_by_format return false.
        log_line_value("[VNT_ENGINE] Unable to allocate buffer memory", format_code.load(), 31);
        break;
    }
  } catch (const std::bad_alloc&) {
    // Turns the allocation failure into an error with a readable text. Other exceptions from the
    // block pass through unchanged.
    throw std::runtime_error("Bad alloc in the Vantor engine constructor");
  }
  processor->set_engine_setting(colour_mode);
  log_line("[VNT_ENGINE] Constructed Engine", 33);
}

vantor_Engine::~vantor_Engine() { log_line("[VNT_ENGINE] Destroyed Engine", 34); }

int32_t vantor_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "VNT_ENGINE";
  rules.start_delay_ms = 500;
  return run_stream_loop(rules);
}

void vantor_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {rgb24, Kind::colour, 0},
      {raw8, Kind::raw, 0},
      {mono8, Kind::mono, 0},
      {raw16, Kind::raw, 16},
      {mono16, Kind::raw, 16},
  };
  // The 8-bit formats have depth 0 in the table, while both 16-bit formats are fixed at 16
  // whatever the settings say.
  apply_colour_mode("[VNT_ENGINE] Calculating the colour mode", formats);
}

Video_Engine::Grab_Target vantor_Engine::grab_target() {
  switch (format_code.load()) {
    // The last value is the number of samples for a pixel, so it is 3 only for RGB 24. The other
    // formats deliver a single sample.
    case rgb24: return {rgb_buffer.get(), nullptr, rgb_buffer.samples(), 3};
    case raw8: return {raw_buffer.get(), nullptr, raw_buffer.samples(), 1};
    case mono8: return {mono_buffer.get(), nullptr, mono_buffer.samples(), 1};
    case raw16: return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
    case mono16: return {nullptr, mono16_buffer.get(), mono16_buffer.samples(), 1};
    default: return {};
  }
}

Video_Engine::Grab_Outcome vantor_Engine::on_grab_failure(const Grab_Failure& failure,
                                                          Frame_Lock& engine_lock) {
  Capture_State& s = *capture_state;
  // Read once on entry, so the decision rests on the state at the time of the failure. The timeout
  // case does not consult it.
  const bool cancelling = s.exposure_cancel_in_progress.load();
  switch (failure.kind) {
    case Grab_Failure::Kind::runtime:
    case Grab_Failure::Kind::standard:
      if (cancelling) {
        log_line("[VNT_ENGINE] Exposure Cancelled", 37);
        // Goes on to the display step with the engine lock untouched; the retry paths release it.
        return {After_Grab::display, 0};
      }
      if (engine_lock.owns_lock()) engine_lock.unlock();
      log_line("[VNT_ENGINE] Unable to get frame: " + failure.text, 31);
      // The lock is already free during this pause, which keeps a camera that fails immediately
      // from spinning the loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      return {After_Grab::next_pass, 0};
    case Grab_Failure::Kind::integer:
      // The exposure outlasted its timer: the camera is left alone until the GUI stops.
      if (engine_lock.owns_lock()) engine_lock.unlock();
      // Passes -1 where an elapsed time could stand and ignores the result, so the report cannot
      // end the loop from here.
      report_exposure_failure("Exposure took too long to complete", -1, engine_lock);
      while (s.loop_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Reached only after loop_running has been cleared, so no new exposure is requested while
      // the late one may still be running.
      return {After_Grab::next_pass, 0};
    case Grab_Failure::Kind::other:
    // Unknown kinds share the handling of other, so an added kind is reported instead of being
    // dropped.
    default:
      if (cancelling) {
        log_line("[VNT_ENGINE] Exposure Cancelled", 37);
        return {After_Grab::display, 0};
      }
      if (engine_lock.owns_lock()) engine_lock.unlock();
      report_exposure_failure("Unknown error during exposing", -1, engine_lock);
      // Sent only for an unknown failure outside a cancel; a timeout or an ordinary failed frame
      // does not stop the connection monitor.
      Ovx_SendEvent(main_window).post_id_int(0, ID_STOP_CONNECTION_MONITOR);
      return {After_Grab::next_pass, 0};
  }
}

void vantor_Engine::after_grab() {
  // While the switch is on, a grabbed frame wipes the failure count, so only failures in a row add
  // up. With the switch off the count is kept.
  if (capture_state->monitor_switch.load()) exposure_failures = 0;
}

bool vantor_Engine::display_step(Frame_Lock& frame_lock) {
  // A monochrome camera has no colour buffer to debayer into.
  switch (format_code.load()) {
    case rgb24: show_bgr24(rgb_buffer.get(), mono_buffer, 5, frame_lock); return true;
    case raw8:
      // Whether the colour buffer was allocated decides if the frame is debayered, so the
      // constructor's choice also steers the display.
      show_raw8(raw_buffer.get(), rgb_buffer.get(), rgb_buffer.allocated(), frame_lock);
      return true;
    case raw16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), rgb48_buffer.allocated(), frame_lock);
      return true;
    case mono8: show_raw8(mono_buffer.get(), nullptr, false, frame_lock); return true;
    case mono16: show_raw16(mono16_buffer.get(), nullptr, false, frame_lock); return true;
    default: return false;
  }
}

void vantor_Engine::integration_step() {
  switch (format_code.load()) {
    case rgb24:
      // Uses the grey image made for display in this pass. Adding it with 3 samples for a pixel
      // would read past its end.
      if (pass_greyscale)
        add_to_integration(mono_buffer.get(), 1);
      else
        add_to_integration(rgb_buffer.get(), 3);
      break;
    case mono8: add_to_integration(mono_buffer.get(), 1); break;
    // RAW 8 and both 16-bit formats end here: nothing is added and a message is logged.
    default: log_integration_unsupported("VNT_ENGINE"); break;
  }
}

bool vantor_Engine::save_by_format() {
  const char* const source = "VNT_ENGINE";
  const bool rgb = saving_colour_mode == 3;
  switch (format_code.load()) {
    case rgb24: return save_or_report(rgb_buffer.get(), source);
    // Mode 3 saves the debayered image, other modes the untouched sensor values. RAW 16 makes the
    // same choice below.
    case raw8: return save_or_report(rgb ? rgb_buffer.get() : raw_buffer.get(), source);
    case mono8: return save_or_report(mono_buffer.get(), source);
    case raw16: return save_or_report(rgb ? rgb48_buffer.get() : raw16_buffer.get(), source);
    case mono16: return save_or_report(mono16_buffer.get(), source);
    default:
      report_save_error8(source);
      return false;
  }
}

const uint8_t* vantor_Engine::grey_path_frame() {
  switch (format_code.load()) {
    case rgb24:
    // For RGB 24 this is the derived grey image, for MONO 8 the grabbed frame itself. The 16-bit
    // formats have no 8-bit grey frame and give null.
    case mono8: return mono_buffer.get();
    case raw8: return raw_buffer.get();
    default: return nullptr;
  }
}

const uint16_t* vantor_Engine::trim_buffer(size_t& samples) {
  samples = raw16_buffer.samples();
  return raw16_buffer.get();
}

Video_Engine::Frame_View<uint8_t> vantor_Engine::frame_view8(bool calibration_view) {
  switch (format_code.load()) {
    case rgb24: return {rgb_buffer.get(), 3};
    // Only raw formats depend on calibration_view, because only they exist both as sensor values
    // and as a debayered image.
    case raw8: return raw_view(raw_buffer, rgb_buffer, calibration_view);
    case mono8: return {mono_buffer.get(), 1};
    default: return {};
  }
}

Video_Engine::Frame_View<uint16_t> vantor_Engine::frame_view16(bool calibration_view) {
  switch (format_code.load()) {
    case raw16: return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
    case mono16: return {mono16_buffer.get(), 1};
    default: return {};
  }
}

}  // namespace Orvix
