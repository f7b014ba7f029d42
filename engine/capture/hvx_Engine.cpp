/*
 * Connects HVXCCD cameras to the shared stream loop by supplying the buffers and the steps that
 * depend on the pixel format. The constructor allocates only the buffers of the current format,
 * and the overrides choose among them by format code. A frame is grabbed into one buffer and then
 * displayed, and integration and saving read what the grab and the display left there. Grab
 * failures are sorted into those that end the thread, skip the pass or go on to display.
 */
#include "engine/capture/hvx_Engine.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "camera/Cam_Processor.h"
#include "camera/hvx/hvx_Processor.h"

namespace Orvix {

hvx_Engine::hvx_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                       Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                       Answer_Queue* answers) {
  // The connection has to be stored first, since the processor used in the rest of the constructor
  // comes from it.
  store_connection(window, settings, state, processor_slot, calibration, answers);
  // The buffers are sized at the frame size the client answers for the region, which may be
  // the region rounded to the camera's steps.
  if (auto* hvx = dynamic_cast<hvx_Processor*>(processor)) hvx->settle_frame_size();
  try {
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    switch (kind_of_format()) {
      case bits8: allocate_raw8(raw_buffer, rgb_buffer, pixels); break;
      case bits16: allocate_raw16(raw16_buffer, rgb48_buffer, pixels); break;
      // Any code other than the two raw ones lands here. A frame of 1920 x 1080 gets 6220800 + 3 =
      // 6220803 bytes.
      default:
        // Three bytes of slack after the frame, as the camera library writes them.
        rgb_buffer.allocate(pixels * 3 + 3);
        colour_mode = 3;
        processor->set_buffer_size(3);
        save_depth = 8;
        break;
    }
  } catch (const std::bad_alloc&) {
    // Turned into a runtime_error so that the caller gets a readable text that names the engine.
    throw std::runtime_error("Bad alloc in the HVX engine constructor");
  }
  // Must follow the switch, because the colour mode is only settled there.
  processor->set_engine_setting(colour_mode);
  log_line("[HVX_ENGINE] Constructed Engine", 33);
}

hvx_Engine::~hvx_Engine() { log_line("[HVX_ENGINE] Destroyed Engine", 34); }

// A code of 7, for example, is treated as RGB 24, so the switches built on this function need no
// case for unknown codes.
int32_t hvx_Engine::kind_of_format() const {
  const int32_t code = format_code.load();
  return code == bits8 || code == bits16 ? code : rgb24;
}

int32_t hvx_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "HVX_ENGINE";
  return run_stream_loop(rules);
}

// 16-bit frames are saved at 16 bits whatever the settings say; the other two formats take the
// depth from the settings.
void hvx_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {bits16, Kind::raw, 16},
      {rgb24, Kind::colour, 0},
      {bits8, Kind::raw, 0},
  };
  apply_colour_mode("[HVX_ENGINE] Calculating the colour mode", formats);
}

// Exactly one of the two pointers is set, and it tells the grab the sample width. For RGB 24 the
// sample count includes the three slack bytes, so it is not an exact multiple of the frame size.
Video_Engine::Grab_Target hvx_Engine::grab_target() {
  switch (kind_of_format()) {
    case bits8: return {raw_buffer.get(), nullptr, raw_buffer.samples(), 1};
    case bits16: return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
    default: return {rgb_buffer.get(), nullptr, rgb_buffer.samples(), 3};
  }
}

Video_Engine::Grab_Outcome hvx_Engine::on_grab_failure(const Grab_Failure& failure,
                                                       Frame_Lock& engine_lock) {
  // Outcomes chosen here that go on to display leave the engine lock as it is, while those that
  // skip the pass or end the thread release it first. A new case should keep to this.
  switch (failure.kind) {
    case Grab_Failure::Kind::runtime:
      // A cancel also arrives as a runtime error, so it must be tested before the failure is
      // treated as fatal.
      if (capture_state->exposure_cancel_in_progress.load()) {
        log_line("[HVX_ENGINE] Exposure Cancelled", 37);
        return {After_Grab::display, 0};
      }
      if (engine_lock.owns_lock()) engine_lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      log_line("[HVX_ENGINE] Exposure failed: " + failure.text, 31);
      // A failed exposure ends the thread as an error, with its text.
      return fatal_outcome(failure.text);
    case Grab_Failure::Kind::integer:
      // Integer failures carry a code instead of a text. -9 and a dropped frame skip the pass;
      // other codes let the display go on.
      if (failure.value == -9) {
        log_line("[HVX_ENGINE] HVX exposure fix active", 37);
        if (engine_lock.owns_lock()) engine_lock.unlock();
        return {After_Grab::next_pass, 0};
      }
      if (failure.value == hvx_Processor::frame_dropped) {
        // The processor has logged the frame it dropped; the next one is taken.
        if (engine_lock.owns_lock()) engine_lock.unlock();
        return {After_Grab::next_pass, 0};
      }
      return {After_Grab::display, 0};  // the buffer's current contents
    default:
      return Video_Engine::on_grab_failure(failure, engine_lock);
  }
}

// Every code belongs to one of the three kinds, so there is always something to show and the
// result is always true.
bool hvx_Engine::display_step(Frame_Lock& frame_lock) {
  switch (kind_of_format()) {
    case bits8:
      show_raw8(raw_buffer.get(), rgb_buffer.get(), colour_format, frame_lock);
      return true;
    case bits16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), colour_format, frame_lock);
      return true;
    default: show_bgr24(rgb_buffer.get(), grey_buffer, 6, frame_lock); return true;
  }
}

// 8-bit frames are added only when the camera is not in colour, and 16-bit frames only produce a
// log line. In a greyscale pass the RGB 24 case adds the grey image in place of the colour frame.
void hvx_Engine::integration_step() {
  switch (kind_of_format()) {
    case bits8:
      if (!colour_format) add_to_integration(raw_buffer.get(), 1);
      break;
    case bits16: log_integration_unsupported("HVX_ENGINE"); break;
    default:
      if (pass_greyscale)
        add_to_integration(grey_buffer.get(), 1);
      else
        add_to_integration(rgb_buffer.get(), 3);
      break;
  }
}

bool hvx_Engine::save_by_format() {
  const char* const source = "HVX_ENGINE";
  const bool rgb = saving_colour_mode == 3;
  // This switch uses the format code itself, not its kind, so a code outside the three listed ones
  // is reported as a save error. For the raw formats a saving colour mode of 3 selects the
  // debayered buffer.
  switch (format_code.load()) {
    case bits16: return save_or_report(rgb ? rgb48_buffer.get() : raw16_buffer.get(), source);
    case rgb24: return save_or_report(rgb_buffer.get(), source);
    case bits8: return save_or_report(rgb ? rgb_buffer.get() : raw_buffer.get(), source);
    default:
      report_save_error8(source);
      return false;
  }
}

// An 8-bit raw frame serves as its own grey image; 16-bit frames have no 8-bit grey image, so the
// result is null.
const uint8_t* hvx_Engine::grey_path_frame() {
  switch (kind_of_format()) {
    case bits8: return raw_buffer.get();
    case bits16: return nullptr;
    default: return grey_buffer.get();
  }
}

// The format is not checked here; the 16-bit store is allocated only when the camera delivers
// 16-bit frames.
const uint16_t* hvx_Engine::trim_buffer(size_t& samples) {
  samples = raw16_buffer.samples();
  return raw16_buffer.get();
}

// 16-bit frames give an empty view here and the other formats give one in frame_view16, so a
// reader finds the frame in just one of the two.
Video_Engine::Frame_View<uint8_t> hvx_Engine::frame_view8(bool calibration_view) {
  switch (kind_of_format()) {
    case bits8: return raw_view(raw_buffer, rgb_buffer, calibration_view);
    case bits16: return {};
    default: return {rgb_buffer.get(), 3};
  }
}

Video_Engine::Frame_View<uint16_t> hvx_Engine::frame_view16(bool calibration_view) {
  if (kind_of_format() != bits16) return {};
  return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
}

}  // namespace Orvix
