/*
 * Runs 16-bit camera frames through the shared loop of Video_Engine by overriding its steps. The
 * constructor sizes the buffers for the format in format_code, grab_target hands out raw16_buffer
 * to be filled, and the display, save and view methods then read that buffer or the colour image
 * in rgb48_buffer. These methods test format_code afresh on each call, so a new format has to be
 * added to them as well as to the constructor. Alongside the frames, after_grab polls two camera
 * states and posts their changes.
 */
#include "engine/capture/morane_Engine.h"

#include <new>
#include <stdexcept>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"

namespace Orvix {

morane_Engine::morane_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                             Cam_Processor*& processor_slot,
                             const Calibration_Selection* calibration, Answer_Queue* answers) {
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    // Has to come first: the sizes below use width and height, and the switch uses format_code.
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    pixel_count = static_cast<int32_t>(pixels);
    raw16_buffer.allocate(pixels);
    switch (format_code.load()) {
      case mono16:
        colour_mode = 1;
        save_depth = 16;
        break;
      case colour16:
        // Three samples for a pixel: a 4000 x 3000 frame has 12,000,000 pixels and needs
        // 36,000,000 samples here, which is 72,000,000 bytes.
        rgb48_buffer.allocate(pixels * 3);
        colour_mode = raw_colour_mode();
        save_depth = 16;
        break;
      default: break;
    }
    processor->set_minmax_targets(&display_max, &display_min);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Bad alloc in the MORANE engine constructor");
  }
  // Sent after the switch, because colour_mode gets its value there.
  processor->set_engine_setting(colour_mode);
  log_line("[MORANE_ENGINE] Constructed Engine", 33);
}

morane_Engine::~morane_Engine() {
  status_sender.reset();
  log_line("[MORANE_ENGINE] Destroyed Engine", 34);
}

int32_t morane_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "MORANE_ENGINE";
  rules.exposure_wait = false;
  rules.reset_failures_at_end = true;
  // This class supplies no grey_path_frame, so the grey path stays off.
  rules.grey_path = false;
  return run_stream_loop(rules);
}

void morane_Engine::calculate_colour_mode() {
  using Kind = Format_Colour::Kind;
  // Depth 0: the saving depth of the settings.
  static constexpr Format_Colour formats[] = {
      {mono16, Kind::mono, 16},
      {colour16, Kind::raw, 16},
  };
  apply_colour_mode("[MORANE_ENGINE] Calculating the colour mode", formats);
}

Video_Engine::Grab_Target morane_Engine::grab_target() {
  const int32_t code = format_code.load();
  if (code != mono16 && code != colour16) return {};
  return {nullptr, raw16_buffer.get(), raw16_buffer.samples(), 1};
}

Video_Engine::Grab_Outcome morane_Engine::on_grab_failure(const Grab_Failure& failure,
                                                          Frame_Lock& engine_lock) {
  // These two kinds are reported with their own text and may come from a cancelled exposure; the
  // other kinds get a fixed text and skip the cancel test.
  const bool standard = failure.kind == Grab_Failure::Kind::runtime ||
                        failure.kind == Grab_Failure::Kind::standard;
  if (standard && capture_state->exposure_cancel_in_progress.load()) {
    log_line("[MORANE_ENGINE] Exposure Cancelled", 37);
    return {After_Grab::display, 0};
  }
  // report_exposure_failure receives the lock object already released. The test is needed because
  // the lock may have been given up before this point.
  if (engine_lock.owns_lock()) engine_lock.unlock();
  const std::string text = standard ? failure.text : std::string("Exposure Error");
  const int32_t result =
      report_exposure_failure(text, milliseconds_since(failure.pass_start), engine_lock);
  // Zero means try another pass. A different result ends the loop and travels with the end
  // request, and only then is error_text set.
  if (result == 0) return {After_Grab::next_pass, 0};
  error_text = text;
  return {After_Grab::end, result};
}

void morane_Engine::after_grab() {
  if (!status_sender) status_sender = std::make_unique<Ovx_SendEvent>(main_window);
  // Nothing is reported before the main window has its controls in place.
  if (!capture_state->defaults_applied.load() || !capture_state->controls_ready.load()) return;
  struct State_Report {
    int32_t control;
    int32_t event;
    int32_t* last;
  };
  const State_Report reports[] = {{shutter_control, ID_SHUTTER_STATE, &last_shutter_state},
                                  {cooler_control, ID_COOLER_STATE, &last_cooler_state}};
  for (const State_Report& r : reports) {
    const int32_t id = processor->map_control_id(r.control);
    if (!processor->is_control_supported(id)) continue;
    const int32_t value = processor->poll_control_value(id);
    // Posts changes only. Readings of 0, 0, 1 give two events, 0 and 1; the starting value -999
    // makes the first ordinary reading count as a change.
    if (value == *r.last) continue;
    status_sender->post_id_int(value, r.event);
    *r.last = value;
  }
}

bool morane_Engine::display_step(Frame_Lock& frame_lock) {
  // A cancelled exposure gets here through on_grab_failure, possibly without a complete new frame.
  // Returning true skips the display without signalling an unknown format.
  if (capture_state->exposure_cancel_in_progress.load()) return true;
  switch (format_code.load()) {
    case mono16: show_raw16(raw16_buffer.get(), nullptr, false, frame_lock); return true;
    case colour16:
      show_raw16(raw16_buffer.get(), rgb48_buffer.get(), true, frame_lock);
      return true;
    default: return false;
  }
}

bool morane_Engine::save_by_format() {
  const char* const source = "MORANE_ENGINE";
  switch (format_code.load()) {
    case mono16: return save_or_report(raw16_buffer.get(), source);
    case colour16:
      // Mode 3 saves the colour image built by display_step; other modes save the undebayered
      // samples.
      return save_or_report(saving_colour_mode == 3 ? rgb48_buffer.get() : raw16_buffer.get(),
                            source);
    default:
      report_save_error8(source);
      return false;
  }
}

const uint16_t* morane_Engine::trim_buffer(size_t& samples) {
  samples = raw16_buffer.samples();
  return raw16_buffer.get();
}

Video_Engine::Frame_View<uint16_t> morane_Engine::frame_view16(bool calibration_view) {
  switch (format_code.load()) {
    case mono16: return {raw16_buffer.get(), 1};
    case colour16: return raw_view(raw16_buffer, rgb48_buffer, calibration_view);
    default: return {};
  }
}

}  // namespace Orvix
