#pragma once
// The record of settings and flags that the main window shares with the capture, preview and
// histogram threads, the processors and the dialogs. Every field is atomic: the threads poll
// it, there are no locks and no notifications on the record.

#include <atomic>
#include <cstdint>
#include <memory>

struct Motion_Settings;

struct Capture_State {
  Capture_State();
  ~Capture_State();
  Capture_State(const Capture_State&) = delete;
  Capture_State& operator=(const Capture_State&) = delete;

  // Stores the reset value of every field that has one; the fields without one keep what the
  // step that owns them set.
  void reset();

  std::atomic<int64_t> exposure{0};  // camera's native units (milliseconds for DSLRs)

  // Generic camera control values; -9999 means no value.
  std::atomic<int32_t> gain{-9999}, gamma{-9999}, brightness{-9999}, contrast{-9999},
      sharpness{-9999}, saturation{-9999}, hue{-9999}, white_balance{-9999}, wb_red{-9999},
      wb_blue{-9999}, wb_green{-9999}, black_level{-9999}, colour_temp{-9999},
      colour_tint{-9999};
  std::atomic<int32_t> usb_bandwidth{0}, usb_speed{0};

  std::atomic<int32_t> flip_mode{0};        // 0 none, 1 left-right, 2 upside-down, 3 both
  std::atomic<int32_t> capture_mode{0};     // run limit mode; 4 snapshot, 2 time-lapse
  std::atomic<int32_t> save_format{0};      // writer code 0 to 6; 2 or less is BGR order
  std::atomic<int32_t> save_folder_mode{0};
  std::atomic<int32_t> pending_control{0};  // one-slot mailbox for the capture thread
  std::atomic<int32_t> bayer_pattern{0};    // 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG
  std::atomic<int32_t> output_mode{1};      // 0 raw, 1 raw with colour display, 2 RGB
  std::atomic<int32_t> debayer_algorithm{1026};  // 1024 nearest .. 1027 AHD
  std::atomic<int32_t> mapping_16bit{1};    // deeper-than-8-bit samples: 0 lower, 1 upper
  std::atomic<int32_t> roi_x{0}, roi_y{0};
  std::atomic<int32_t> calibration_mode{6};     // 6 none; 7 flat, 8 dark, 9 both; 10-12
  std::atomic<int32_t> calibration_command{0};  // 1 run, 3 stop, 4 cancel, 0 idle
  std::atomic<int32_t> calibration_frames{0};
  std::atomic<int32_t> saturation_sensitivity{0};
  std::atomic<int32_t> saturation_colour_red{255}, saturation_colour_green{0},
      saturation_colour_blue{0};
  std::atomic<int32_t> reticle_colour_red{0}, reticle_colour_green{255},
      reticle_colour_blue{0};
  std::atomic<int32_t> reticle_type{0};
  std::atomic<int32_t> sw_brightness{0}, sw_contrast{0};  // lookup-table row selectors
  std::atomic<int32_t> sw_gamma{10};                      // software gamma x 10
  std::atomic<int32_t> transform_16bit{1};  // 0 Clipping, 1 LINEAR, 2 ArcSinH, 3 ArcSinH^2
  std::atomic<int32_t> v4l2_buffer_count{32};
  std::atomic<int32_t> show_saturation{0};
  std::atomic<int32_t> monitor_frame_limit{3};
  std::atomic<int32_t> display_performance{1};
  std::atomic<int32_t> dslr_save_mode{1};
  std::atomic<int32_t> monitor_resets{0};
  std::atomic<int32_t> transform_coefficient{1};
  std::atomic<int32_t> exposure_delay{0};  // seconds; 0 none, -1 stop exposing
  std::atomic<int32_t> sensor_temperature{-255};
  std::atomic<int32_t> exposure_units{1};
  std::atomic<int32_t> binning{1};  // bin level of the frames (1 to 4), for file headers
  std::atomic<int32_t> ovx_white_balance{0};  // 0 off, 1 display, 2 display and saved data
  std::atomic<int32_t> timelapse_interval_ms{0};
  std::atomic<int32_t> display_gain{1};       // integration display gain multiplier
  std::atomic<double> brightness_16bit{0.1};  // also the stretch factor of the arcsinh views
  std::atomic<double> display_scale{1.0};
  std::atomic<float> trim_percent{2.5f};
  std::atomic<float> gl_pan_x{0.0f}, gl_pan_y{0.0f};
  std::atomic<float> sw_gain{1.0f};

  std::atomic<bool> display_size_changed{false};
  std::atomic<bool> greyscale_transform{false};
  std::atomic<bool> colour_mode_changed{true};
  std::atomic<bool> capture_card{false};
  std::atomic<bool> save_subfolder{false};
  std::atomic<bool> saving{false};
  std::atomic<bool> calibration_done{false};
  std::atomic<bool> debayer_full{false};
  std::atomic<bool> raw_bayer{false};
  std::atomic<bool> bayer_auto{true};
  std::atomic<bool> loop_running{true};
  std::atomic<bool> auto_white_balance{false}, auto_exposure{false}, auto_gain{false};
  std::atomic<bool> show_reticle{false};
  std::atomic<bool> software_controls{false};  // apply the lookup tables to the display
  std::atomic<bool> preview_refresh{false};
  std::atomic<bool> sw_apply_to_saved{false};  // ... and to captured 8-bit V4L2 frames
  std::atomic<bool> histogram_enabled{true};  // histogram of the calibration-corrected frame
  std::atomic<bool> histogram_new_data{false};
  std::atomic<bool> save_histogram{false};
  std::atomic<bool> defaults_applied{false};
  std::atomic<bool> controls_ready{false};
  std::atomic<bool> trim_applied{false};
  std::atomic<bool> connection_lost{false};
  std::atomic<bool> streaming{false};
  std::atomic<bool> gl_pan_changed{false};
  std::atomic<bool> gl_image_larger{false};  // the scaled preview exceeds its canvas: panning on
  std::atomic<bool> preview_busy{false};
  std::atomic<bool> release_to_apply{false};
  std::atomic<bool> integrating{false};
  std::atomic<bool> display_performance_changed{false}, display_performance_active{true};
  std::atomic<bool> long_exposure_started{false};
  std::atomic<bool> saturation_changed{false};
  std::atomic<bool> exposure_cancel_in_progress{false};
  std::atomic<bool> live_view{false}, live_view_stop{false};
  std::atomic<bool> dslr_processing{true};
  std::atomic<bool> take_photo{false};
  std::atomic<bool> dslr_status_taken{false};
  std::atomic<bool> motion_capture{false};
  std::atomic<bool> roi_supported{false};
  std::atomic<bool> expose_now{false};
  std::atomic<bool> exposure_delay_active{false};
  std::atomic<bool> measure_mean{false};
  std::atomic<bool> ovx_wb_brightness{true};

  // Flags the processors and engines use beside the main window's own.
  std::atomic<bool> native_16bit{false};  // pass 16-bit samples on unshifted
  std::atomic<bool> finish_capture{false};
  std::atomic<bool> software_auto{false};
  std::atomic<bool> calibrated_output{false};
  std::atomic<bool> log_written{false};
  std::atomic<bool> exposure_not_responding{false};
  std::atomic<bool> monitor_switch{false};
  std::atomic<bool> pending_request{false};
  std::atomic<bool> motion_test{false};
  std::atomic<bool> suppress_exposure_done{false};
  std::atomic<bool> dslr_new_frame_size{false};

  std::atomic<Motion_Settings*> motion_settings{nullptr};  // not owned

  // The motion settings the motion-detection dialog works on: made with their defaults the
  // first time (and again with the defaults after a reset cleared the pointer), kept until the
  // record goes, so that the capture thread never reads freed settings. GUI thread only.
  Motion_Settings& ensure_motion_settings();

 private:
  std::unique_ptr<Motion_Settings> motion_settings_store;
};
