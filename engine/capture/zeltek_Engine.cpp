/*
 * Captures raw, monochrome and ready-made colour frames in 8 and 16 bits. Raw and monochrome
 * formats of the same depth share one buffer, and colour_format, not the format code, decides
 * whether a colour image is kept beside it. The constructor fixes that layout, grab_target exposes
 * the buffer to fill, and display_step works on it before it is saved or viewed. Frames that
 * arrive as RGB are processed in place, so later readers see the changed data and not what the
 * camera delivered.
 */
#include "engine/capture/zeltek_Engine.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"

namespace Orvix {

zeltek_Engine::zeltek_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                             Cam_Processor*& processor_slot,
                             const Calibration_Selection* calibration, Answer_Queue* answers) {
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    switch (format_code.load()) {
      case raw8:
      case mono8:
        raw8_buffer.allocate(pixels);
        // Needed only when the sensor has a colour pattern. For 1920 x 1080 the raw buffer takes
        // 2,073,600 bytes and this one another 6,220,800.
        if (colour_format) rgb_buffer.allocate(pixels * 3);
        processor->set_buffer_size(1);
        save_depth = 8;
        colour_mode = colour_format ? 3 : 1;
        break;
      case rgb24:
        rgb_buffer.allocate(pixels * 3);
        colour_mode = 3;
        save_depth = 8;
        break;
      case rgb48:
        // The frame is grabbed directly into this buffer, so no raw buffer is allocated. At 1920 x
        // 1080 it holds 6,220,800 samples, or 12,441,600 bytes.
        rgb48_buffer.allocate(pixels * 3);
        processor->set_stream_buffers(&display_max, &display_min, true);
        processor->set_buffer_size(2);
        colour_mode = 3;
        save_depth = 16;
        break;
      case raw16:
      case mono16:
        raw16_buffer.allocate(pixels);
        if (colour_format) rgb48_buffer.allocate(pixels * 3);
        processor->set_stream_buffers(&display_max, &display_min, true);
        processor->set_buffer_size(2);
        save_depth = 16;
        // Both codes can end in either mode: a camera with colour_format set gets 3 even under the
        // code mono16.
        colour_mode = colour_format ? 3 : 1;
        break;
      default:
        log_line_value("[ZELTEK_ENGINE] Unable to allocate buffer memory", format_code.load(), 31);
        break;
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Bad alloc in the Zeltek engine constructor");
  }
  // Has to follow the switch, which gives colour_mode its value for the known formats.
  processor->set_engine_setting(colour_mode);
  log_line("[ZELTEK_ENGINE] Constructed Engine", 33);
}

zeltek_Engine::~zeltek_Engine() { log_line("[ZELTEK_ENGINE] Destroyed Engine", 34); }

int32_t zeltek_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "Zeltek_ENGINE";
  rules.exposure_wait = false;
  rules.trim_on_57 = false;
  // Matches the class, which does not override grey_path_frame.
  rules.grey_path = false;
  return run_stream_loop(rules);
}

void zeltek_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {raw8, Kind::raw, 8},
      {raw16, Kind::raw, 16},
      {rgb24, Kind::colour, 0},
      {rgb48, Kind::colour, 16},
      {mono8, Kind::mono, 0},
      {mono16, Kind::mono, 16},
  };
  // RAW 8 is pinned to depth 8, while RGB 24 and MONO 8 follow the settings. The 16-bit formats
  // are pinned to 16.
  apply_colour_mode("[ZELTEK_ENGINE] Calculating the colour mode", formats);
}

Video_Engine::Grab_Target zeltek_Engine::grab_target() {
  switch (format_code.load()) {
    case raw8:
    // One sample for a pixel even on a colour camera, since the colours are still in the sensor
    // pattern at this point.
    case mono8: return {raw8_buffer.get(), nullptr, raw8_buffer.samples(), 1};
    case rgb24: return {rgb_buffer.get(), nullptr, rgb_buffer.samples(), 3};
    case rgb48: return {nullptr, rgb48_buffer.get(), rgb48_buffer.samples(), 3};
    case raw16:
    case mono16: return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
    default: return {};
  }
}

Video_Engine::Grab_Outcome zeltek_Engine::on_grab_failure(const Grab_Failure& failure,
                                                          Frame_Lock& engine_lock) {
  switch (failure.kind) {
    case Grab_Failure::Kind::runtime:
    case Grab_Failure::Kind::standard:
      if (capture_state->exposure_cancel_in_progress.load()) {
        log_line("[ZELTEK_ENGINE] Exposure Cancelled at level 1", 31);
        // The lock stays as it is, in contrast to the retry below, which frees it before sleeping.
        return {After_Grab::display, 0};
      }
      if (engine_lock.owns_lock()) engine_lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      log_line("[ZELTEK_ENGINE] Exposure failed: " + failure.text, 31);
      return {After_Grab::next_pass, 0};
    case Grab_Failure::Kind::integer:
      // This value is retried after 1 ms with the lock released. Other integers, including -8, go
      // on to the display step; -8 is merely logged as well.
      if (failure.value == -9) {
        log_line("[ZELTEK_ENGINE] Callback failed", 31);
        if (engine_lock.owns_lock()) engine_lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return {After_Grab::next_pass, 0};
      }
      if (failure.value == -8) log_line("[ZELTEK_ENGINE] Exposure cancelled at level 2", 31);
      return {After_Grab::display, 0};
    default:
      // Kinds not listed above are left to the common handling of the base class.
      return Video_Engine::on_grab_failure(failure, engine_lock);
  }
}

bool zeltek_Engine::display_step(Frame_Lock& frame_lock) {
  switch (format_code.load()) {
    case raw8:
    case mono8:
      // The flag is the one that decided the allocation in the constructor, so debayering is asked
      // for only when the colour buffer was set up.
      show_raw8(raw8_buffer.get(), rgb_buffer.get(), colour_format, frame_lock);
      return true;
    case raw16:
    case mono16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), colour_format, frame_lock);
      return true;
    case rgb24: {
      uint8_t* frame = rgb_buffer.get();
      // Brightness is measured before the swap, with the channels in the order delivered. The swap
      // then works in place: a pixel of 200, 100, 50 becomes 50, 100, 200, and saving and
      // frame_view8 find it in that order.
      if (capture_state->measure_mean.load()) measure_brightness8(frame, 3);
      // The library delivers red first; the blue-first containers get blue first.
      if (capture_state->save_format.load() <= 2) swap_red_blue8(frame);
      process_frame8(frame, frame, 8, false, frame_lock);
      return true;
    }
    case rgb48: {
      uint16_t* frame = rgb48_buffer.get();
      if (capture_state->measure_mean.load()) measure_brightness16(frame, 3);
      // Input and output are the same buffer, and false marks the frame as already debayered.
      process_frame16(frame, frame, 16, false, frame_lock);
      return true;
    }
    default: return false;
  }
}

bool zeltek_Engine::save_by_format() {
  const char* const source = "[Zeltek_ENGINE]";
  const bool rgb = saving_colour_mode == 3;
  switch (format_code.load()) {
    // Only the raw codes offer a choice. The mono codes save the grabbed buffer whatever
    // saving_colour_mode holds.
    case raw8: return save_or_report(rgb ? rgb_buffer.get() : raw8_buffer.get(), source);
    case rgb24: return save_or_report(rgb_buffer.get(), source);
    case mono8: return save_or_report(raw8_buffer.get(), source);
    case raw16: return save_or_report(rgb ? rgb48_buffer.get() : raw16_buffer.get(), source);
    case rgb48: return save_or_report(rgb48_buffer.get(), source);
    case mono16: return save_or_report(raw16_buffer.get(), source);
    default:
      // An unknown format is reported and counts as not saved.
      report_save_error8(source);
      return false;
  }
}

Video_Engine::Frame_View<uint8_t> zeltek_Engine::frame_view8(bool calibration_view) {
  switch (format_code.load()) {
    case raw8:
    // raw_view gets both buffers and chooses between them with calibration_view; RGB frames have
    // one form and ignore it.
    case mono8: return raw_view(raw8_buffer, rgb_buffer, calibration_view);
    case rgb24: return {rgb_buffer.get(), 3};
    default: return {};
  }
}

Video_Engine::Frame_View<uint16_t> zeltek_Engine::frame_view16(bool calibration_view) {
  switch (format_code.load()) {
    case raw16:
    case mono16: return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
    // Three samples for a pixel, so a reader must step by 3 to reach the next pixel.
    case rgb48: return {rgb48_buffer.get(), 3};
    default: return {};
  }
}

}  // namespace Orvix
