/*
 * Supplies the steps with which the shared streaming loop runs a camera that delivers 8-bit or
 * 16-bit raw frames. The format read at construction decides which pair of raw and three-channel
 * buffers is allocated, and the later steps switch on that same format code. In a pass the loop
 * fills the raw buffer, hands both buffers to the display step, then integrates or saves from one
 * of them, chosen by colour mode.
 */
#include "engine/capture/brv_Engine.h"

#include <new>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"

namespace Orvix {

brv_Engine::brv_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                       Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                       Answer_Queue* answers) {
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    read_camera_format();
    // Widened to size_t before multiplying. A 640 x 480 frame asks for 307200 raw samples and
    // 921600 colour samples.
    const size_t pixels = size_t{width} * height;
    switch (format_code.load()) {
      case bits8:
        raw8_buffer.allocate(pixels);
        rgb_buffer.allocate(pixels * 3);
        colour_mode = 1;
        save_depth = 8;
        break;
      case bits16:
        raw16_buffer.allocate(pixels);
        rgb48_buffer.allocate(pixels * 3);
        colour_mode = 1;
        save_depth = 16;
        processor->set_stream_buffers(&display_max, &display_min, true);
        break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Bad alloc in the Brevant engine constructor");
  }
}

int32_t brv_Engine::run_capture_loop() {
  Stream_Rules rules;
  // With the grey path off, save_step sends every frame through save_by_format.
  rules.tag = "BRCAM_ENGINE";
  rules.clear_cancel_at_end = false;
  rules.grey_path = false;
  rules.cancel_skips_saving = false;
  return run_stream_loop(rules);
}

void brv_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {bits8, Kind::raw, 0},
      {bits16, Kind::raw, 16},
  };
  apply_colour_mode("[BRCAM_ENGINE] Calculating the colour mode", formats);
}

// The loop grabs into a staging buffer of this sample count and copies it here under the debayer
// lock. An empty target makes it report the format as unsupported and skip the pass.
Video_Engine::Grab_Target brv_Engine::grab_target() {
  switch (format_code.load()) {
    case bits8: return {raw8_buffer.get(), nullptr, raw8_buffer.samples(), 1};
    case bits16: return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
    default: return {};
  }
}

// Standard exceptions cost one pass: the loop retries 10 ms after the failure at the earliest,
// with no limit on attempts. Anything else thrown ends the loop through the base class.
Video_Engine::Grab_Outcome brv_Engine::on_grab_failure(const Grab_Failure& failure,
                                                       Frame_Lock& engine_lock) {
  if (failure.kind != Grab_Failure::Kind::runtime && failure.kind != Grab_Failure::Kind::standard)
    return Video_Engine::on_grab_failure(failure, engine_lock);
  if (engine_lock.owns_lock()) engine_lock.unlock();
  log_line("[BRCAM] Exposure error" + failure.text, 31);
  return {After_Grab::next_pass, 0};
}

bool brv_Engine::display_step(Frame_Lock& frame_lock) {
  switch (format_code.load()) {
    case bits8:
      show_raw8(raw8_buffer.get(), rgb_buffer.get(), colour_format, frame_lock);
      return true;
    case bits16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), colour_format, frame_lock);
      return true;
    default: return false;
  }
}

// The channel count passed must match the buffer, since add_to_integration skips a frame whose
// count differs from that of the sums.
void brv_Engine::integration_step() {
  if (format_code.load() == bits8) {
    if (colour_mode.load() == 3)
      add_to_integration(rgb_buffer.get(), 3);
    else
      add_to_integration(raw8_buffer.get(), 1);
  } else if (format_code.load() == bits16) {
    log_integration_unsupported("BRCAM_ENGINE");
  }
}

bool brv_Engine::save_by_format() {
  const char* const source = "BRCAM_ENGINE";
  // Fixed when saving starts, so a colour change during the run cannot alter the file's channel
  // count.
  const bool rgb = saving_colour_mode == 3;
  switch (format_code.load()) {
    case bits8: return save_or_report(rgb ? rgb_buffer.get() : raw8_buffer.get(), source);
    case bits16: return save_or_report(rgb ? rgb48_buffer.get() : raw16_buffer.get(), source);
    default:
      report_save_error8(source);
      return false;
  }
}

const uint16_t* brv_Engine::trim_buffer(size_t& samples) {
  samples = raw16_buffer.samples();
  return raw16_buffer.get();
}

Video_Engine::Frame_View<uint8_t> brv_Engine::frame_view8(bool calibration_view) {
  // The other depth gets an empty view, so readers must check for null pixels.
  if (format_code.load() != bits8) return {};
  return raw_view(raw8_buffer, rgb_buffer, calibration_view);
}

Video_Engine::Frame_View<uint16_t> brv_Engine::frame_view16(bool calibration_view) {
  if (format_code.load() != bits16) return {};
  return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
}

}  // namespace Orvix
