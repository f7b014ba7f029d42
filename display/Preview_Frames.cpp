// The preview's frame conversion and saturation markers: from the held frame (or, on the
// direct path, the engine's frame) to the display image and the marker image.

#include <algorithm>

#include "app/Capture_State.h"
#include "app/Log_Line.h"
#include "display/Preview_Core.h"
#include "display/Preview_Overlays.h"
#include "engine/Calibration_Engine.h"

namespace Orvix {

namespace {

// The frame is changed in place, so callers pass a scratch buffer. Modes other than 10, 11 and 12
// leave it alone. The overloads on the sample type let prepare_source() be a single template.
void calibrate(Calibration_Engine& engine, uint8_t* frame, int mode) {
  // The corrected copy is written too: in these modes it is what the histogram shows.
  if (mode == 10)
    engine.apply_flat8(frame, false);
  else if (mode == 11)
    engine.apply_dark8(frame, false);
  else if (mode == 12)
    engine.apply_dark_flat8(frame, false);
}

void calibrate(Calibration_Engine& engine, uint16_t* frame, int mode) {
  if (mode == 10)
    engine.apply_flat16(frame, false);
  else if (mode == 11)
    engine.apply_dark16(frame, false);
  else if (mode == 12)
    engine.apply_dark_flat16(frame, false);
}

// Forwards to the function for the sample type, for the same template.
void downscale(uint8_t* target, const uint8_t* source, int fw, int fh, int dw, int dh, int ch) {
  downscale_frame8(target, source, fw, fh, dw, dh, ch);
}
void downscale(uint16_t* target, const uint16_t* source, int fw, int fh, int dw, int dh, int ch) {
  downscale_frame16(target, source, fw, fh, dw, dh, ch);
}

}  // namespace

// The values are loaded one by one, so a change from the GUI can fall between two of them. What
// this guarantees is that a single conversion works with one fixed set from start to end.
Preview_Core::Frame_Settings Preview_Core::read_settings() const {
  const Capture_State& c = *state_;
  Frame_Settings s{};
  s.calibration_mode = c.calibration_mode.load();
  s.reduction = c.display_performance.load();
  s.performance_active = c.display_performance_active.load();
  s.reduction_changed = c.display_performance_changed.load();
  s.grey_world = c.ovx_white_balance.load();
  s.grey_world_brightness = c.ovx_wb_brightness.load();
  s.debayer_mode = c.output_mode.load();
  // Controls that are applied to the saved data are left out here, so the display does not apply
  // them as well.
  s.controls_on_display = c.software_controls.load() && !c.sw_apply_to_saved.load();
  s.lut = {c.sw_gain.load(), c.sw_gamma.load(), c.sw_contrast.load(), c.sw_brightness.load()};
  s.transform = c.transform_16bit.load();
  // Named after the main window's controls: the multiplier choice is stored as
  // transform_coefficient, the arcsinh coefficient slider as brightness_16bit.
  s.multiplier = c.transform_coefficient.load();
  s.coefficient = c.brightness_16bit.load();
  s.show_saturation = c.show_saturation.load();
  return s;
}

// Besides returning the choice it stores the byte positions, which update_saturation_markers()
// needs to write its colour in the same order as the texture.
Pixel_Format_Choice Preview_Core::choose_format() {
  const Pixel_Format_Choice choice =
      choose_pixel_format(colour_format_, state_->save_format.load(), bit_depth_.load());
  byte0_index_ = choice.byte0_index;
  byte2_index_ = choice.byte2_index;
  pixel_order_ = choice.order;
  if (choice.order == Pixel_Order::blue_first) {
    if (channels_.load() == 3) log_line("[PREVIEW] Preview colour mode is BGR", 37);
  } else if (channels_.load() == 3 || !colour_format_) {
    log_line("[PREVIEW] Preview colour mode is RGB", 37);
  }
  return choice;
}

void Preview_Core::set_display_size(int width, int height) {
  // Without this early return every frame would ask for both textures to be rebuilt.
  if (display_width_.load() == width && display_height_.load() == height) return;
  display_width_ = static_cast<uint16_t>(width);
  display_height_ = static_cast<uint16_t>(height);
  frame_texture_resize_ = true;
  marker_texture_resize_ = true;
}

// Converts the held copy and then lets the capture thread deliver the next one. Pass true when the
// copy must be kept from changing, as when it is converted again; the data lock is then taken
// after the processing lock, in the class's lock order.
void Preview_Core::process_pending_frame(bool take_data_lock) {
  std::unique_lock processing(processing_lock_);
  std::unique_lock<std::mutex> data;
  if (take_data_lock) data = std::unique_lock(data_lock_);

  const Frame_Settings s = read_settings();
  // Only the screen's own copy is converted here: it stays as the capture thread left it,
  // so converting it again after a setting change never applies the display calibration or
  // balance twice.
  if (own_copies_.load()) {
    if (copy_depth_ == 8 && copy8_) {
      convert_frame8(prepare_source(copy8_.get(), s), s, false);
    } else if (copy_depth_ == 16 && copy16_) {
      convert_frame16(prepare_source(copy16_.get(), s), s, false);
    } else {
      log_line("[PREVIEW] Unable to determine bit depth, display will not function", 31);
    }
    // With the data lock held the markers are left as they are: marking takes that lock.
    if (s.show_saturation != 0 && !take_data_lock) update_saturation_markers();
  }
  // Cleared even when there was nothing to convert or the depth was unknown. Otherwise
  // copy_frame() would drop every later frame.
  busy_.store(false, std::memory_order_release);
  new_frame_ = false;
  // A message of duration -1 stands in for a missing frame, so it goes once one has been handled.
  if (message_duration_.load() == -1) message_pending_ = false;
}

// Calibration for display, display reduction and the display-only balance, each on a
// scratch buffer of the screen; returns what the conversion reads.
template <typename T>
const T* Preview_Core::prepare_source(const T* source, const Frame_Settings& s) {
  // Picks the scratch buffers that match the sample type, so 8-bit and 16-bit frames share the
  // steps below.
  std::vector<T>& work = [this]() -> std::vector<T>& {
    if constexpr (sizeof(T) == 1)
      return work8_;
    else
      return work16_;
  }();
  std::vector<T>& reduced = [this]() -> std::vector<T>& {
    if constexpr (sizeof(T) == 1)
      return reduced8_;
    else
      return reduced16_;
  }();
  const int channels = copy_channels_;
  const int fw = frame_width_, fh = frame_height_;
  const size_t samples = size_t(fw) * fh * size_t(channels);

  Calibration_Engine* engine = calibration_ ? calibration_->load() : nullptr;
  // A calibration of another geometry would run past the copy.
  const bool calibrating = s.calibration_mode >= 10 && s.calibration_mode <= 12 && engine &&
                           engine->sample_count() == samples;
  const bool reducing = s.reduction > 1 && s.performance_active;
  const bool balancing = s.grey_world == 1 && s.debayer_mode != 0 && channels == 3;

  // A full-size copy is made only when something would write to the source. When balancing follows
  // a reduction it can work on the reduced buffer, which saves this copy. With no step active the
  // held copy itself is returned, unwritten.
  if (calibrating || (balancing && !reducing)) {
    work.assign(source, source + samples);
    if (calibrating) calibrate(*engine, work.data(), s.calibration_mode);
    source = work.data();
  }
  if (reducing) {
    // A 4000 x 3000 frame at reduction 2 becomes 2000 x 1500, and 36,000,000 samples of 3 channels
    // shrink to 9,000,000. The lower limit of 1 covers sides shorter than the factor: 3 / 4 would
    // give 0.
    const int rw = std::max(1, fw / s.reduction), rh = std::max(1, fh / s.reduction);
    set_display_size(rw, rh);
    const size_t reduced_samples = size_t(rw) * rh * size_t(channels);
    if (s.reduction_changed) reduced = {};
    if (reduced.size() != reduced_samples) reduced.resize(reduced_samples);
    downscale(reduced.data(), source, fw, fh, rw, rh, channels);
    source = reduced.data();
  } else {
    set_display_size(fw, fh);
  }
  // A rebuild is requested even if the size came out the same. The shared flag is then cleared, so
  // the request is served once.
  if (s.reduction_changed) {
    frame_texture_resize_ = true;
    marker_texture_resize_ = true;
    state_->display_performance_changed = false;
  }
  // Comes last because the balance takes its geometry from the display size, which is set above.
  // It also has fewer pixels to handle after a reduction.
  if (balancing) {
    T* target = const_cast<T*>(source);  // work or reduced: both belong to the screen
    if constexpr (sizeof(T) == 1)
      balance_copy8(target, s);
    else
      balance_copy16(target, s);
  }
  return source;
}

// Works in place on a buffer of display size, not frame size, so set_display_size() must already
// have run for this frame.
void Preview_Core::balance_copy8(uint8_t* buffer, const Frame_Settings& s) {
  grey_world_.apply8(buffer, display_width_, display_height_, 8, channels_,
                     s.grey_world_brightness);
}

void Preview_Core::balance_copy16(uint16_t* buffer, const Frame_Settings& s) {
  grey_world_.apply16(buffer, display_width_, display_height_, 16, channels_,
                      s.grey_world_brightness);
}

// Reads display width x height pixels from the source, which must therefore already have the
// display size. On the copy path prepare_source() sees to that, on the direct path the reset to
// full size in convert_direct().
void Preview_Core::convert_frame8(const uint8_t* source, const Frame_Settings& s, bool lent) {
  const size_t pixels = size_t{display_width_} * display_height_;
  // Guards the write below: each pixel takes four bytes, whatever the number of source channels.
  // The previous picture stays in place when the image is too small.
  if (display_image_.size() < pixels * 4) return;
  // The direct path balances a scratch copy: the engine's frame is never changed.
  if (lent && s.grey_world == 1 && s.debayer_mode != 0 && channels_ == 3) {
    work8_.assign(source, source + pixels * 3);
    balance_copy8(work8_.data(), s);
    source = work8_.data();
  }
  // Without display controls there is no table at 8 bits, unlike at 16 bits, where one is needed
  // in any case to get down to 8.
  const uint8_t* table = s.controls_on_display ? tables_.table8(&s.lut, lookup_tables_) : nullptr;
  if (!convert_to_display8(source, channels_, pixels, table, display_image_.data())) {
    log_line("[PREVIEW] Invalid colour mode while processing the preview display data", 31);
    return;
  }
  // Recorded only after a successful conversion. After balancing this is the scratch copy, so on
  // the direct path it stays valid when the engine takes its buffer back.
  last_source8_ = source;
  last_source16_ = nullptr;
}

void Preview_Core::convert_frame16(const uint16_t* source, const Frame_Settings& s, bool lent) {
  const size_t pixels = size_t{display_width_} * display_height_;
  if (display_image_.size() < pixels * 4) return;
  if (lent && s.grey_world == 1 && s.debayer_mode != 0 && channels_ == 3) {
    work16_.assign(source, source + pixels * 3);
    balance_copy16(work16_.data(), s);
    source = work16_.data();
  }
  // The range was stored when the frame was handed over, so it is read here and not from the
  // settings.
  const Map16_Settings map{s.transform, s.multiplier, s.coefficient, range_max_.load(),
                           range_min_.load()};
  // Range mapping and display controls are combined in one table, so each sample needs a single
  // lookup. A null pointer leaves the controls out.
  const uint8_t* table =
      tables_.table16(map, s.controls_on_display ? &s.lut : nullptr, lookup_tables_);
  if (!convert_to_display16(source, channels_, pixels, table, display_image_.data())) {
    log_line("[PREVIEW] Invalid colour mode while processing the preview display data", 31);
    return;
  }
  last_source16_ = source;
  last_source8_ = nullptr;
}

// Marks the pixels of the buffer the last conversion read, not of the finished picture, so display
// controls do not affect which pixels count as saturated. It takes the marker lock and then the
// data lock, so the caller must not hold either.
void Preview_Core::update_saturation_markers() {
  std::scoped_lock markers(marker_lock_);
  // The value 2 is a request to switch off. It is answered once by storing 0 and freeing the
  // image, which is allocated again when markers are next wanted.
  if (state_->show_saturation.load() == 2) {
    state_->show_saturation = 0;
    marker_image_.reset();
    log_line("[PREVIEW] Deallocated saturation markers memory", 34);
    return;
  }
  if (!marker_image_) {
    // Sized for the full frame, so it is large enough at every reduction and is kept when the
    // reduction changes.
    marker_image_ = std::make_unique<uint8_t[]>(size_t{frame_width_} * frame_height_ * 4);
    log_line("[PREVIEW] Allocated memory for the saturation markers", 33);
  }
  std::scoped_lock data(data_lock_);
  // The threshold depends on the depth of the samples, so this must be the depth of the frame just
  // converted.
  const int depth = bit_depth_.load();
  const size_t pixels = size_t{display_width_} * display_height_;
  const int threshold = saturation_threshold(depth, state_->saturation_sensitivity.load(),
                                             camera_kind_, state_->mapping_16bit.load(), adc_bits_);
  auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  const int rgb[3] = {state_->saturation_colour_red.load(), state_->saturation_colour_green.load(),
                      state_->saturation_colour_blue.load()};
  // Puts the colour in the texture's byte order; green stays in the middle. With indices 2 and 0,
  // a colour of red 255, green 10, blue 0 is written as 0, 10, 255 and then 255 for alpha.
  const std::array<uint8_t, 4> mark{byte(rgb[std::clamp(byte0_index_.load(), 0, 2)]), byte(rgb[1]),
                                    byte(rgb[std::clamp(byte2_index_.load(), 0, 2)]), 255};
  if (depth == 8)
    mark_saturation8(marker_image_.get(), last_source8_, pixels, channels_, threshold, mark);
  else if (depth == 16)
    mark_saturation16(marker_image_.get(), last_source16_, pixels, channels_, threshold, mark);
}

}  // namespace Orvix
