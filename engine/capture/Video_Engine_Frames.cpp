// The per-frame steps of the capture loops: brightness, flips, grey images, the two hand-offs
// to the preview, the colour decisions they trigger and the endpoint trim.

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "app/Ovx_SendEvent.h"
#include "camera/Cam_Processor.h"
#include "display/Preview_Screen.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Steps.h"
#include "engine/capture/Video_Engine.h"

namespace Orvix {

namespace {

// Lets the display steps be called with the lock held or not, since locking one that is already
// owned is an error. The lock stays held on return and its release is up to the caller.
void ensure_locked(Video_Engine::Frame_Lock& lock) {
  if (!lock.owns_lock()) lock.lock();
}

// Expects packed pixels of three samples, so the buffer must hold pixels * 3 of them. A second
// call undoes the first.
template <typename Sample>
void swap_first_and_third(Sample* frame, size_t pixels) {
  for (size_t p = 0; p < pixels; ++p) std::swap(frame[p * 3], frame[p * 3 + 2]);
}

// Corrects each band of a debayered frame as the debayer hands it over.
class Correcting_Finisher final : public Band_Finisher {
 public:
  explicit Correcting_Finisher(const Calibration_Engine::Parts8& parts) : parts_(parts) {}
  void finish(const uint8_t* band, uint8_t* target, size_t first, size_t samples) const override {
    parts_.correct(band, target, first, samples);
  }

 private:
  // Held by reference, so the parts must outlive the finisher. In process_frame8 they are a local
  // that lasts through the debayer call.
  const Calibration_Engine::Parts8& parts_;
};

}  // namespace

// The leading :: is needed to reach the free function; inside the class the plain name would find
// this member instead.
void Video_Engine::measure_brightness8(const uint8_t* frame, int channels) {
  average_brightness = static_cast<int32_t>(::Orvix::measure_brightness8(frame, width, height, channels));
}

void Video_Engine::measure_brightness16(const uint16_t* frame, int channels) {
  average_brightness = static_cast<int32_t>(::Orvix::measure_brightness16(frame, width, height, channels));
}

// Mode 0 means no flip, and a null frame is ignored, so callers need not test for either.
void Video_Engine::prepare_flip8(uint8_t* frame, int channels, int flip_mode) {
  if (flip_mode != 0 && frame) ::Orvix::prepare_flip8(frame, width, height, channels, flip_mode);
}

void Video_Engine::prepare_flip16(uint16_t* frame, int channels, int flip_mode) {
  if (flip_mode != 0 && frame) ::Orvix::prepare_flip16(frame, width, height, channels, flip_mode);
}

// Turns three samples per pixel into one grey sample. The store is reallocated only when the pixel
// count changes, so frames of a steady size reuse the same memory.
void Video_Engine::rgb_to_grey(const uint8_t* rgb, Frame_Store<uint8_t>& grey) {
  // Widening width first makes the whole product size_t instead of int.
  const size_t pixels = size_t{width} * height;
  if (grey.samples() != pixels) grey.allocate(pixels);
  uint8_t* out = grey.get();
  for (size_t p = 0; p < pixels; ++p)
    out[p] = grey_level(rgb[p * 3], rgb[p * 3 + 1], rgb[p * 3 + 2]);
}

void Video_Engine::swap_red_blue8(uint8_t* frame) {
  if (frame) swap_first_and_third(frame, size_t{width} * height);
}

void Video_Engine::swap_red_blue16(uint16_t* frame) {
  if (frame) swap_first_and_third(frame, size_t{width} * height);
}

// Corrects the frame in place: mode 7 applies the flat, 8 the dark and 9 both. Any other mode
// leaves it unchanged, so callers pass the current mode without checking it.
void Video_Engine::calibrate8(uint8_t* frame, size_t samples, int32_t mode) {
  if (mode < 7 || mode > 9 || !frame) return;
  // Covers the use of the engine as well as the load of its pointer; the atomic alone would not
  // keep the engine in place while the frame is corrected.
  std::scoped_lock lock(calibration_mutex);
  Calibration_Engine* engine = calibration_engine.load();
  // A calibration of another geometry would run past the frame.
  if (!engine || engine->sample_count() != samples) return;
  if (mode == 7)
    engine->apply_flat8(frame, true);
  else if (mode == 8)
    engine->apply_dark8(frame, true);
  else
    engine->apply_dark_flat8(frame, true);
}

// The samples are 16-bit values here, not bytes. Channels count too: a 1920 x 1080 frame has
// 2,073,600 samples in grey and 6,220,800 in colour, so a grey calibration is not applied to a
// colour frame.
void Video_Engine::calibrate16(uint16_t* frame, size_t samples, int32_t mode) {
  if (mode < 7 || mode > 9 || !frame) return;
  std::scoped_lock lock(calibration_mutex);
  Calibration_Engine* engine = calibration_engine.load();
  if (!engine || engine->sample_count() != samples) return;
  if (mode == 7)
    engine->apply_flat16(frame, true);
  else if (mode == 8)
    engine->apply_dark16(frame, true);
  else
    engine->apply_dark_flat16(frame, true);
}

// Shows a single-channel frame. The correction is done in place before the preview loads it, so
// the caller's buffer holds the corrected samples afterwards.
void Video_Engine::display_frame8(uint8_t* frame, int depth, Frame_Lock& frame_lock) {
  ensure_locked(frame_lock);
  // Reads and clears the flag in one step, so a change made right after it stays set for the next
  // frame.
  if (capture_state->colour_mode_changed.exchange(false)) set_colour_mode(1);
  calibrate8(frame, size_t{width} * height, capture_state->calibration_mode.load());
  if (preview_screen) preview_screen->load_frame8(frame, 1, depth, display_max, display_min);
  capture_state->histogram_new_data = true;
}

void Video_Engine::display_frame16(uint16_t* frame, int depth, Frame_Lock& frame_lock) {
  ensure_locked(frame_lock);
  if (capture_state->colour_mode_changed.exchange(false)) set_colour_mode(1);
  calibrate16(frame, size_t{width} * height, capture_state->calibration_mode.load());
  if (preview_screen) preview_screen->load_frame16(frame, 1, depth, display_max, display_min);
  capture_state->histogram_new_data = true;
}

// Debayers if asked, balances the white, calibrates and hands the result to the preview, in that
// order. With debayer false, raw is not read and colour must already hold three samples per pixel.
void Video_Engine::process_frame8(uint8_t* raw, uint8_t* colour, int depth, bool debayer,
                                  Frame_Lock& frame_lock) {
  ensure_locked(frame_lock);
  Capture_State& s = *capture_state;
  if (s.colour_mode_changed.load()) {
    // Has to precede set_colour_mode, so that the colour decision is made with the pattern now in
    // force.
    select_bayer_pattern();
    if (preview_screen)
      preview_screen->request_colour_mode_change();
    else
      s.colour_mode_changed = false;
    set_colour_mode(3);
  }
  const int32_t mode = s.output_mode.load();
  // Without debayering the frame of this pass is the raw one: it is what is corrected and
  // shown, never a colour buffer this frame did not fill.
  const bool raw_view = debayer && mode == 0;
  const bool raw_bayer = s.raw_bayer.load();
  // Software white balance needs real colour: either a raw frame debayered in output mode 2 or a
  // camera that delivers colour itself. A raw view never gets it.
  const bool white_balance = !raw_view && depth != 16 && s.ovx_white_balance.load() == 2 &&
                             ((mode == 2 && raw_bayer) || (!raw_bayer && colour_format));
  const int32_t calibration = s.calibration_mode.load();
  bool calibrated = false;
  if (debayer && mode != 0) {
    const size_t samples = size_t{width} * height * 3;
    // Declared here so that the lock lasts through the debayer that uses the engine, yet ends with
    // this block. calibrate8 further down takes the same mutex, and still holding it there would
    // deadlock.
    std::unique_lock<std::mutex> calibration_lock;
    Calibration_Engine* engine = nullptr;
    // White balance belongs between debayer and calibration. When it is due, the correction cannot
    // be folded into the debayer and is left to calibrate8 below.
    if (!white_balance && calibration >= 7 && calibration <= 9 && colour) {
      calibration_lock = std::unique_lock<std::mutex>(calibration_mutex);
      engine = calibration_engine.load();
      // A calibration of the wrong size is treated as none, which leads to the plain debayer.
      if (engine && engine->sample_count() != samples) engine = nullptr;
    }
    if (engine) {
      // The correction follows the debayer band by band while each band is in cache: the
      // same bytes as debayering the frame and then correcting it.
      const int pass = calibration == 8 ? 0 : calibration == 7 ? 1 : 2;
      const Calibration_Engine::Parts8 parts(*engine, pass);
      // The result decides whether calibrate8 still has to run below, so the frame is not
      // corrected twice.
      calibrated = bayer_engine.debayer8(raw, colour, unsigned(bayer_pattern), mode,
                                         s.debayer_algorithm.load(), width, height,
                                         Correcting_Finisher(parts));
    } else {
      bayer_engine.debayer8(raw, colour, unsigned(bayer_pattern), mode, s.debayer_algorithm.load(),
                            width, height, s.mapping_16bit.load(), adc_bit_depth);
    }
  }
  if (white_balance)
    software_control.apply8(colour, width, height, 8, colour_mode, s.ovx_wb_brightness.load());

  uint8_t* shown = raw_view ? raw : colour;
  const int channels = raw_view ? 1 : 3;
  // For a raw view the sample count is that of one channel, so only a single-channel calibration
  // can match it.
  if (!calibrated) calibrate8(shown, size_t{width} * height * channels, calibration);
  if (preview_screen && shown)
    preview_screen->load_frame8(shown, channels, depth, display_max, display_min);
  s.histogram_new_data = true;
}

// The 16-bit counterpart has no band-wise correction: calibration is always a separate step after
// debayer and white balance.
void Video_Engine::process_frame16(uint16_t* raw, uint16_t* colour, int depth, bool debayer,
                                   Frame_Lock& frame_lock) {
  ensure_locked(frame_lock);
  Capture_State& s = *capture_state;
  if (s.colour_mode_changed.load()) {
    select_bayer_pattern();
    // With a preview the flag is left set here and only the request is made. Without one it has to
    // be cleared on the spot, or every later frame would repeat the choice.
    if (preview_screen)
      preview_screen->request_colour_mode_change();
    else
      s.colour_mode_changed = false;
    set_colour_mode(3);
  }
  const int32_t mode = s.output_mode.load();
  const bool raw_view = debayer && mode == 0;
  if (debayer && mode != 0)
    bayer_engine.debayer16(raw, colour, unsigned(bayer_pattern), mode, s.debayer_algorithm.load(),
                           width, height, s.mapping_16bit.load(), adc_bit_depth);
  const bool raw_bayer = s.raw_bayer.load();
  if (!raw_view && s.ovx_white_balance.load() == 2 &&
      ((mode == 2 && raw_bayer) || (!raw_bayer && colour_format)))
    software_control.apply16(colour, width, height, 16, colour_mode, s.ovx_wb_brightness.load());

  uint16_t* shown = raw_view ? raw : colour;
  const int channels = raw_view ? 1 : 3;
  calibrate16(shown, size_t{width} * height * channels, s.calibration_mode.load());
  if (preview_screen && shown)
    preview_screen->load_frame16(shown, channels, depth, display_max, display_min);
  s.histogram_new_data = true;
}

// The mean is taken from the raw samples, before debayer, white balance or calibration can change
// them.
void Video_Engine::show_raw8(uint8_t* frame, uint8_t* colour, bool debayer,
                             Frame_Lock& frame_lock) {
  if (capture_state->measure_mean.load()) measure_brightness8(frame, 1);
  if (debayer)
    process_frame8(frame, colour, 8, true, frame_lock);
  else
    display_frame8(frame, 8, frame_lock);
}

void Video_Engine::show_raw16(uint16_t* frame, uint16_t* colour, bool debayer,
                              Frame_Lock& frame_lock) {
  if (capture_state->measure_mean.load()) measure_brightness16(frame, 1);
  if (debayer)
    process_frame16(frame, colour, 16, true, frame_lock);
  else
    display_frame16(frame, 16, frame_lock);
}

// Takes a frame that is already in colour. The greyscale path works on the grey store and leaves
// the frame itself as it came.
void Video_Engine::show_bgr24(uint8_t* frame, Frame_Store<uint8_t>& grey, int32_t last_red_first,
                              Frame_Lock& frame_lock) {
  if (capture_state->measure_mean.load()) measure_brightness8(frame, 3);
  if (pass_greyscale) {
    rgb_to_grey(frame, grey);
    display_frame8(grey.get(), 8, frame_lock);
    return;
  }
  const int32_t format = capture_state->save_format.load();
  // Swaps in place for save formats from 3 up to last_red_first, so the caller's frame has its
  // channels exchanged afterwards too. With a last_red_first below 3 no format qualifies.
  if (format >= 3 && format <= last_red_first) swap_red_blue8(frame);
  // The same buffer serves as raw and colour, which works because debayer is false and the raw
  // argument is then unused.
  process_frame8(frame, frame, 8, false, frame_lock);
}

// Settles the pattern the debayer will use. Without raw Bayer data it returns 0 and leaves the
// stored pattern alone. Otherwise the user's choice stands unless automatic selection replaces it
// with the camera's pattern adjusted for flip and channel order.
int32_t Video_Engine::select_bayer_pattern() {
  Capture_State& s = *capture_state;
  if (!s.raw_bayer.load()) return 0;
  const bool bgr = frame_channel_order() == 0;
  int32_t result = s.bayer_pattern.load();
  if (s.bayer_auto.load()) {
    const Bayer_Choice choice = flipped_bayer_pattern(processor->get_bayer_pattern(),
                                                      s.flip_mode.load(), bgr, width, height);
    result = choice.code;
    log_line(std::string("[PROC] Bayer pattern is: ") + choice.letters.data(), 37);
    if (bgr)
      log_line("[PROC] Using BGR file format (AVI or Widows Bitmap, flipping bayer pattern to match",
               37);
  }
  // The GUI is told only of a real change, so repeated calls with the same outcome stay silent.
  if (result != s.bayer_pattern.load()) {
    Ovx_SendEvent(main_window).post_id_int(result, ID_BAYER_PATTERN_CHOSEN);
    s.bayer_pattern = result;
  }
  bayer_pattern = result;
  return result;
}

// Derives the colour fields for raw formats. A camera without colour gives one channel with id 0,
// full debayering gives three channels, and otherwise the frame stays at one channel with an id
// that names its pattern.
void Video_Engine::derive_colour_id() {
  if (!processor->is_colour_format()) {
    colour_id = 0;
    colour_mode = 1;
    return;
  }
  if (capture_state->debayer_full.load()) {
    colour_id = 100;
    colour_mode = 3;
    return;
  }
  // The mapping is not a fixed offset: pattern 2 gives 10 but pattern 3 gives 9. Pattern 1 and
  // unexpected values share the default.
  switch (capture_state->bayer_pattern.load()) {
    case 0: colour_id = 8; break;
    case 2: colour_id = 10; break;
    case 3: colour_id = 9; break;
    default: colour_id = 11; break;
  }
  colour_mode = 1;
}

// Looks up the current format code in the caller's table and sets save depth, colour id and colour
// mode from it. An unknown code throws before any of the three is changed.
void Video_Engine::apply_colour_mode(const char* log_text,
                                     std::span<const Format_Colour> formats) {
  log_line(log_text, 37);
  const int32_t code = format_code.load();
  const auto format = std::find_if(formats.begin(), formats.end(),
                                   [code](const Format_Colour& f) { return f.code == code; });
  if (format == formats.end())
    throw std::runtime_error("Unable to determine the camera's pixel format");
  // A depth of 0 in the table means the format does not fix one, so it is asked for instead.
  save_depth = format->depth != 0 ? format->depth : get_save_bit_depth();
  switch (format->kind) {
    case Format_Colour::Kind::raw: derive_colour_id(); break;
    case Format_Colour::Kind::colour:
      colour_id = 100;
      colour_mode = 3;
      break;
    case Format_Colour::Kind::mono:
      colour_id = 0;
      colour_mode = 1;
      break;
  }
  // Must stay last, as it overrides whatever the format chose: a greyscale transform leaves one
  // channel.
  if (capture_state->greyscale_transform.load()) {
    colour_id = 0;
    colour_mode = 1;
  }
}

// Only mode 3 recalculates anything. Any other value just writes the greyscale line to the log and
// leaves save depth and colour mode as they are.
void Video_Engine::set_colour_mode(int mode) {
  if (mode != 3) {
    log_line("[PROC] Colour mode is Greyscale", 37);
    return;
  }
  calculate_colour_mode();
  if (save_depth.load() != 8) {
    log_line("[PROC] Colour mode is RGB", 37);
    return;
  }
  const bool rgb = colour_mode.load() == 3;
  // The save format affects just the wording here: for 8-bit colour, formats above 2 are logged as
  // RGB and the rest as BGR.
  if (capture_state->save_format.load() > 2)
    log_line(rgb ? "[PROC] Colour mode is RGB" : "[PROC] Colour mode is RAW", 37);
  else
    log_line(rgb ? "[PROC] Colour mode is BGR" : "[PROC] Colour mode is RAW", 37);
}

// Computes new display limits from a frame and stores them for later preview loads. A null frame
// counts as zero samples.
void Video_Engine::endpoint_trim(const uint16_t* frame, size_t samples, float percentage) {
  // Cleared first, so the request is finished even when no range can be found.
  clear_control_code(57);
  // The frame holds only the samples of its buffer, whatever the colour mode says.
  const size_t count =
      std::min(size_t{width} * height * colour_mode.load(), frame ? samples : size_t{0});
  // If colour mode 3 asks for 6,220,800 samples of a 1920 x 1080 frame but the buffer has
  // 2,073,600, the smaller number is used.
  const std::optional<Display_Range> range = ::Orvix::endpoint_trim(frame, count, percentage);
  // Without a range the previous limits stay in force, and neither the flag nor the event is
  // raised.
  if (!range) return;
  display_min = range->min;
  display_max = range->max;
  capture_state->trim_applied = true;
  Ovx_SendEvent(main_window).post_id_text(error_text, ID_NEW_TRIM);
}

}  // namespace Orvix
