/*
 * Puts the shared record back to its start values and hands out the motion settings behind its raw
 * pointer. The constructor calls reset() too, so new and reset records agree on the fields it
 * covers. Each store is atomic but the whole reset is not, so a polling thread can see old and new
 * values mixed.
 */
#include "app/Capture_State.h"

#include "engine/Motion_Settings.h"

void Capture_State::reset() {
  exposure = 0;
  // The lists hold addresses because atomics cannot be copied.
  for (auto* f : {&gain, &gamma, &brightness, &contrast, &sharpness, &saturation, &hue,
                  &white_balance, &wb_red, &wb_blue, &wb_green, &black_level, &colour_temp,
                  &colour_tint})
    f->exchange(-9999);
  flip_mode = 0;
  save_format = 0;
  pending_control = 0;
  bayer_pattern = 0;
  output_mode = 1;
  debayer_algorithm = 1026;
  roi_x = 0;
  roi_y = 0;
  calibration_mode = 6;
  calibration_command = 0;
  calibration_frames = 0;
  saturation_sensitivity = 0;
  reticle_type = 0;
  sw_brightness = 0;
  sw_contrast = 0;
  sw_gamma = 10;
  transform_16bit = 1;
  show_saturation = 0;
  display_performance = 1;
  dslr_save_mode = 1;
  monitor_resets = 0;
  transform_coefficient = 1;
  exposure_delay = 0;
  sensor_temperature = -255;
  exposure_units = 1;
  ovx_white_balance = 0;
  brightness_16bit = 0.1;
  trim_percent = 2.5f;
  gl_pan_x = 0.0f;
  gl_pan_y = 0.0f;
  sw_gain = 1.0f;

  // Flags missing from both lists, such as streaming and native_16bit, keep their value through a
  // reset.
  for (auto* f : {&display_size_changed, &greyscale_transform, &capture_card, &save_subfolder,
                  &saving, &calibration_done, &debayer_full, &raw_bayer, &auto_white_balance,
                  &auto_exposure, &auto_gain, &show_reticle, &software_controls,
                  &preview_refresh, &sw_apply_to_saved, &histogram_new_data, &save_histogram,
                  &defaults_applied, &controls_ready, &trim_applied, &connection_lost,
                  &gl_pan_changed, &gl_image_larger, &preview_busy, &release_to_apply, &integrating,
                  &display_performance_changed, &long_exposure_started, &saturation_changed,
                  &exposure_cancel_in_progress, &live_view, &live_view_stop, &take_photo,
                  &dslr_status_taken, &motion_capture, &roi_supported, &expose_now,
                  &exposure_delay_active, &measure_mean})
    f->exchange(false);
  // These flags rest at true; loop_running is among them, so a reset sets it again after it was
  // cleared.
  for (auto* f : {&colour_mode_changed, &bayer_auto, &loop_running, &histogram_enabled,
                  &display_performance_active, &dslr_processing, &ovx_wb_brightness})
    f->exchange(true);
  // Clears only the pointer; the stored object stays alive for a thread that has already loaded
  // its address.
  motion_settings.store(nullptr);
}

Capture_State::Capture_State() { reset(); }

// Defined here because unique_ptr needs the complete Motion_Settings type to delete it.
Capture_State::~Capture_State() = default;

Motion_Settings& Capture_State::ensure_motion_settings() {
  if (Motion_Settings* current = motion_settings.load()) return *current;
  if (!motion_settings_store) {
    motion_settings_store = std::make_unique<Motion_Settings>();
  } else {
    // The object is refilled in place, not replaced, so its address stays valid.
    Motion_Settings& m = *motion_settings_store;
    m.threshold = 0;
    m.hold_frames = 1;
    m.background_mode = 0;
    m.noise_compensation = 0;
    m.performance_option = 0;
    m.sensitivity_scale = 0;
    m.active = false;
    m.motion_on = false;
    m.test_running = false;
  }
  // Published last, so a thread that finds the new pointer also finds the defaults written before
  // it.
  motion_settings.store(motion_settings_store.get());
  return *motion_settings_store;
}
