/*
 * Takes webcam frames in several pixel layouts and turns them into images that can be shown,
 * summed and saved. The constructor allocates buffers according to format_code, grab_target picks
 * the one to be filled, and display_step flips or converts its content into the display buffers.
 * Integration, saving and the frame views read those results, not the grabbed raw data, so they
 * depend on display_step having handled the frame first. The branches rely on the numeric order of
 * the format codes, since several tests are ranges.
 */
#include "engine/capture/uvc_Engine.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "camera/Cam_Processor.h"
#include "engine/Frame_Steps.h"
#include "engine/Uvc_Conversion.h"

namespace Orvix {

uvc_Engine::uvc_Engine(wxEvtHandler* window, User_Settings* settings, Capture_State* state,
                       Cam_Processor*& processor_slot, const Calibration_Selection* calibration,
                       Answer_Queue* answers) {
  store_connection(window, settings, state, processor_slot, calibration, answers);
  try {
    read_camera_format();
    const size_t pixels = size_t{width} * height;
    const int32_t code = format_code.load();
    save_depth = code == y16 ? 16 : 8;
    if (code == grey8) {
      // At least one byte is requested, so the vector is not empty even for a frame of zero
      // pixels.
      grey_display_buffer.assign(std::max<size_t>(pixels, 1), 0);
      raw_buffer.allocate(pixels);
      colour_mode = 1;
    } else if (code == yuyv || code == yu12) {
      // Two bytes for a pixel cover both layouts. At 640 x 480, YUYV fills all 614,400 bytes while
      // planar YU12 needs 460,800; the RGB image takes 921,600.
      raw_buffer.allocate(pixels * 2);
      rgb_buffer.allocate(pixels * 3);
      colour_mode = 3;
    } else if (code == mjpeg || code == rgb_like) {
      // No raw buffer is needed, because grab_target has these frames written straight into
      // rgb_buffer.
      rgb_buffer.allocate(pixels * 3);
      colour_mode = 3;
      processor->set_max_jpeg_quality();
    } else if (is_bayer(code)) {
      raw_buffer.allocate(pixels);
      // The flip copies from one buffer to another, so Bayer frames need a second one of equal
      // size.
      flipped_raw_buffer.allocate(pixels);
      rgb_buffer.allocate(pixels * 3);
      colour_mode = raw_colour_mode();
    } else if (code == y16) {
      y16_raw_buffer.allocate(pixels);
      y16_display_buffer.allocate(pixels);
      colour_mode = 1;
      processor->set_minmax_targets(&display_max, &display_min);
    } else if (code == rgb565) {
      rgb565_buffer.allocate(pixels);
      rgb_buffer.allocate(pixels * 3);
      colour_mode = 3;
    } else if (code == rgb_plain) {
      rgb_buffer.allocate(pixels * 3);
      colour_mode = 3;
    } else {
      // Construction still succeeds for an unknown format. The buffers stay unallocated,
      // grab_target returns an empty target and display_step returns false.
      log_line("[UVC] Unable to allocate memory for buffers, drop through", 31);
    }
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Bad alloc in the UVC engine constructor");
  }
  processor->set_engine_setting(colour_mode);
  log_line("[UVC_ENGINE] Constructed Engine", 33);
}

uvc_Engine::~uvc_Engine() { log_line("[UVC_ENGINE] Destroyed Engine", 34); }

int32_t uvc_Engine::run_capture_loop() {
  Stream_Rules rules;
  rules.tag = "UVC_ENGINE";
  rules.clear_message_under_lock = true;
  // The settings may be absent, which counts as no delay. Seconds become milliseconds, so 2 gives
  // 2000, and a negative value gives 0.
  const int32_t delay_s = save_path_settings ? save_path_settings->uvc_start_delay : 0;
  rules.start_delay_ms = delay_s > 0 ? delay_s * 1000 : 0;
  return run_stream_loop(rules);
}

void uvc_Engine::calculate_colour_mode() {
  log_line("[UVC_ENGINE] Calculating the colour mode", 37);
  const int32_t code = format_code.load();
  if (code == grey8) {
    // The constructor starts 8-bit formats at depth 8; from here on the depth comes from
    // get_save_bit_depth. Only y16 keeps a fixed depth of 16.
    save_depth = get_save_bit_depth();
    colour_id = 0;
    colour_mode = 1;
  } else if (code >= yuyv && code <= rgb_like) {
    save_depth = get_save_bit_depth();
    colour_id = 100;
    colour_mode = 3;
  } else if (is_bayer(code)) {
    save_depth = get_save_bit_depth();
    derive_colour_id();
  } else if (code == y16) {
    colour_id = 0;
    save_depth = 16;
    colour_mode = 1;
  } else {
    throw std::runtime_error("Unable to determine the camera's pixel format");
  }
  // Placed after the branches so that it overrides their choice: a YUYV camera set to 100 and 3
  // above ends with 0 and 1. save_depth is left as chosen.
  if (capture_state->greyscale_transform.load()) {
    colour_id = 0;
    colour_mode = 1;
  }
}

Video_Engine::Grab_Target uvc_Engine::grab_target() {
  const int32_t code = format_code.load();
  // Three-byte frames are flipped on their way in; the other layouts by their conversion.
  if (code == mjpeg || code == rgb_like || code == rgb_plain)
    return {rgb_buffer.get(), nullptr, rgb_buffer.samples(), 3};
  // These two layouts pack a pixel into one 16-bit sample and therefore use the second pointer of
  // the target.
  if (code == y16) return {nullptr, y16_raw_buffer.get(), y16_raw_buffer.samples()};
  if (code == rgb565) return {nullptr, rgb565_buffer.get(), rgb565_buffer.samples()};
  // The range also covers mjpeg and rgb_like, which have no raw buffer. It works because those two
  // have already returned above.
  if (code >= grey8 && code <= bayer_last) return {raw_buffer.get(), nullptr, raw_buffer.samples()};
  return {};
}

Video_Engine::Grab_Outcome uvc_Engine::on_grab_failure(const Grab_Failure& failure,
                                                       Frame_Lock& engine_lock) {
  // Only failures that carry an exception text are handled here; the base class deals with the
  // rest.
  if (failure.kind != Grab_Failure::Kind::runtime && failure.kind != Grab_Failure::Kind::standard)
    return Video_Engine::on_grab_failure(failure, engine_lock);
  if (capture_state->exposure_cancel_in_progress.load()) {
    log_line("[UVC_ENGINE] Exposure cancelled", 31);
    // The engine lock is left as it is on this path, unlike on the retry path below.
    return {After_Grab::display, 0};
  }
  // Released before the pause, so that a thread waiting for the lock is not held up for another
  // 100 ms. The pause also keeps a camera that fails at once from spinning the loop.
  if (engine_lock.owns_lock()) engine_lock.unlock();
  log_line("[UVC_ENGINE] Exposure failed: " + failure.text, 31);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return {After_Grab::next_pass, 0};
}

uint8_t* uvc_Engine::grey_display() {
  // The vector starts empty for colour formats and is filled only once a grey image is made. A 640
  // x 480 frame needs at least 307,200 bytes before the pointer is handed out, and the empty test
  // covers a frame of zero pixels.
  return grey_display_buffer.size() >= size_t{width} * height && !grey_display_buffer.empty()
             ? grey_display_buffer.data()
             : nullptr;
}

bool uvc_Engine::display_step(Frame_Lock& frame_lock) {
  Capture_State& s = *capture_state;
  const bool measure = s.measure_mean.load();
  // The settings of the pass are used for flip and greyscale, so one frame is treated the same way
  // by display_step and integration_step.
  const int flip = pass_flip;
  const int32_t code = format_code.load();
  const size_t w = width, h = height;

  if (code == grey8) {
    flip_copy8(raw_buffer.get(), grey_display_buffer.data(), w, h, 1, flip);
    if (measure) measure_brightness8(grey_display_buffer.data(), 1);
    display_frame8(grey_display_buffer.data(), 8, frame_lock);
    return true;
  }
  if (code == yuyv || code == yu12) {
    Yuv_Options options;
    options.flip_mode = flip;
    // Read for each frame, so a changed save format affects the channel order from the next
    // conversion on.
    options.blue_first = s.save_format.load() <= 2;
    options.greyscale = pass_greyscale;
    if (code == yuyv)
      yuyv_to_rgb(raw_buffer.get(), rgb_buffer.get(), w, h, options, grey_display_buffer);
    else
      yu12_to_rgb(raw_buffer.get(), rgb_buffer.get(), w, h, options, grey_display_buffer);
    // Without a complete grey image the frame falls through to the RGB path, so display_frame8 is
    // not handed a null pointer.
    if (pass_greyscale && grey_display()) {
      display_frame8(grey_display(), 8, frame_lock);
      if (measure && code == yuyv) measure_brightness8(grey_display(), 1);
    } else {
      process_frame8(rgb_buffer.get(), rgb_buffer.get(), 8, false, frame_lock);
      if (measure && code == yuyv) measure_brightness8(rgb_buffer.get(), 3);
    }
    return true;
  }
  if (code == mjpeg || code == rgb_like) {
    if (pass_greyscale) {
      // The constructor allocates no grey image for these formats. The first greyscale frame sizes
      // it; later ones of the same size need no new memory.
      grey_display_buffer.resize(w * h);
      ::Orvix::rgb_to_grey(rgb_buffer.get(), w, h, grey_display_buffer);
      display_frame8(grey_display_buffer.data(), 8, frame_lock);
      if (measure) measure_brightness8(grey_display_buffer.data(), 1);
    } else {
      // The frame is already RGB, so it is processed in place, and false says that nothing has to
      // be debayered.
      process_frame8(rgb_buffer.get(), rgb_buffer.get(), 8, false, frame_lock);
      if (measure) measure_brightness8(rgb_buffer.get(), 3);
    }
    return true;
  }
  if (is_bayer(code)) {
    flip_copy8(raw_buffer.get(), flipped_raw_buffer.get(), w, h, 1, flip);
    process_frame8(flipped_raw_buffer.get(), rgb_buffer.get(), 8, true, frame_lock);
    // Measured after process_frame8, since that call receives rgb_buffer as its output and the
    // Bayer source holds no RGB values.
    if (measure) measure_brightness8(rgb_buffer.get(), 3);
    return true;
  }
  if (code == y16) {
    flip_copy16(y16_raw_buffer.get(), y16_display_buffer.get(), w, h, 1, flip);
    if (measure) measure_brightness16(y16_display_buffer.get(), 1);
    display_frame16(y16_display_buffer.get(), 16, frame_lock);
    return true;
  }
  if (code == rgb565) {
    rgb565_to_rgb(rgb565_buffer.get(), rgb_buffer.get(), w, h, flip);
    process_frame8(rgb_buffer.get(), rgb_buffer.get(), 8, false, frame_lock);
    return true;
  }
  if (code == rgb_plain) {
    // There is no flip here because these frames are flipped on their way in.
    if (measure) measure_brightness8(rgb_buffer.get(), 3);
    process_frame8(rgb_buffer.get(), rgb_buffer.get(), 8, false, frame_lock);
    return true;
  }
  return false;
}

void uvc_Engine::integration_step() {
  const int32_t code = format_code.load();
  if (is_bayer(code) || code == rgb565) {
    // With another colour mode, a Bayer or RGB 565 frame adds nothing to the integration.
    if (colour_mode.load() == 3) add_to_integration(rgb_buffer.get(), 3);
  } else if (code == grey8) {
    add_to_integration(grey_display(), 1);
  } else if (pass_greyscale) {
    add_to_integration(grey_display(), 1);
  } else {
    add_to_integration(rgb_buffer.get(), 3);
  }
}

bool uvc_Engine::save_by_format() {
  const int32_t code = format_code.load();
  const bool rgb = saving_colour_mode == 3;
  // Stays false when no branch matches the format, so that case is reported like a failed save.
  bool saved = false;
  if (code == grey8)
    saved = save8(grey_display());
  else if (code >= yuyv && code <= rgb_like)
    saved = save8(rgb_buffer.get());
  else if (is_bayer(code))
    saved = save8(rgb ? rgb_buffer.get() : flipped_raw_buffer.get());
  else if (code == rgb565)
    saved = save8(rgb ? rgb_buffer.get() : nullptr);
  else if (code == y16)
    saved = save16(y16_display_buffer.get());
  if (!saved) report_save_error8("UVC_ENGINE");
  return saved;
}

const uint8_t* uvc_Engine::grey_path_frame() {
  const int32_t code = format_code.load();
  // May still be null for a colour format whose grey image has not been made yet.
  if (code >= grey8 && code <= rgb_like) return grey_display();
  if (is_bayer(code)) return flipped_raw_buffer.get();
  return nullptr;
}

const uint16_t* uvc_Engine::trim_buffer(size_t& samples) {
  samples = y16_display_buffer.samples();
  return y16_display_buffer.get();
}

Video_Engine::Frame_View<uint8_t> uvc_Engine::frame_view8(bool calibration_view) {
  const int32_t code = format_code.load();
  if (code == grey8) return {grey_display(), 1};
  if (code == yuyv || code == yu12) {
    if (capture_state->greyscale_transform.load()) return {grey_display(), 1};
    return {rgb_buffer.get(), 3};
  }
  if (is_bayer(code)) {
    // debayered_wanted chooses between the two images of a Bayer frame; the second member of the
    // view is the number of samples for a pixel.
    if (debayered_wanted(calibration_view)) return {rgb_buffer.get(), 3};
    return {flipped_raw_buffer.get(), 1};
  }
  if (code == mjpeg || code == rgb_like || code == rgb565) return {rgb_buffer.get(), 3};
  return {};
}

Video_Engine::Frame_View<uint16_t> uvc_Engine::frame_view16(bool) {
  return {y16_display_buffer.get(), 1};
}

void uvc_Engine::on_fatal_error(const std::string& text) {
  log_line("[UVC_ENGINE] " + text, 31);
  // The sender is a temporary used for this one message. The posted text lacks the log prefix.
  Ovx_SendEvent(main_window).post_id_text(text, ID_ENGINE_CRITICAL_ERROR);
}

}  // namespace Orvix
