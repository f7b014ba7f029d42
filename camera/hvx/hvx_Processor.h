#pragma once
// HVXCCD cameras through the HVXCCD client, with one open camera handle. The camera runs in
// live mode (the client streams, grabs poll for the newest frame) or in single-frame mode
// (each grab starts one exposure and reads it out), chosen at open from the camera's live
// support and the user's mode. In long-exposure single-frame mode a gain or exposure change
// cancels the running exposure; the next grab then runs a short throw-away exposure (the
// exposure fix) and signals a skipped frame with the integer -9.
//
// Frames come at the size the client answers for the region set, after its own rounding of
// the region: that size is taken as the output size before the engine sizes its buffers. A
// frame of any other size, or of another depth or channel count than the format's, is dropped
// (logged, signalled with the integer -10); the grab fails once ten come in a row. Sizes the
// client refuses at bin 1 are not offered in the resolution list, each tried from the same
// state, and the camera is left at the bins and region the processor had set on it.
//
// Threads: the capture thread grabs; the GUI thread does the rest. The SDK mutex is held by
// a grab for its whole run, by cancel while it raises the engine's cancelled flag, and by
// close around the client's close; the grab paths stay out of the way of control writes
// through the atomic hold and stop flags.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/Cam_Processor.h"
#include "camera/hvx/Hvx_Api.h"

namespace Orvix {

class hvx_Processor : public Cam_Processor {
 public:
  // Family format codes.
  static constexpr int32_t format_8bit = 0;
  static constexpr int32_t format_16bit = 1;
  static constexpr int32_t format_rgb24 = 2;
  // The processor's own controls beside the client's.
  static constexpr int32_t id_feature_36 = 68;
  static constexpr int32_t id_feature_37 = 69;
  static constexpr int32_t id_cooler_state = 70;
  static constexpr int32_t id_feature_28 = 71;
  static constexpr int32_t id_target_temperature = 72;
  static constexpr int32_t id_cooler_power = 73;
  static constexpr int32_t id_feature_22 = 74;
  static constexpr int32_t id_exposure_mode = 75;
  static constexpr int32_t id_feature_55 = 76;
  static constexpr int32_t id_colour_feature = 2021072801;
  // Thrown by a grab whose frame had another size than the frames of the region set, or
  // another depth or channel count than the format's.
  static constexpr int32_t frame_dropped = -10;
  // Frames of another size in a row that end the capture.
  static constexpr int wrong_size_limit = 10;

  // Starts the client; throws "Unable to allocate sdk resources" when it cannot.
  explicit hvx_Processor(Hvx_Api api = hvx_client_api());
  ~hvx_Processor() override;

  // Connection dialog.
  uint16_t count_cameras();
  std::string camera_name(int32_t index);

  void open_camera(int32_t device_index) override;
  // Puts the depth, bins and region of the selected format on the camera and takes the frame
  // size the client answers for them as the output size. The engine calls it before it sizes
  // its buffers (GUI thread, no capture running).
  void settle_frame_size();
  void build_format_list() override;
  void build_resolution_list() override;
  void set_control(int32_t id, int32_t value) override;
  void set_exposure(int64_t value) override;
  void close_camera() override;
  void free_mode_lists() override {}
  void force_reset() override;
  void get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                         int32_t& general) override;
  int32_t get_bayer_pattern() override;
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_colour_mode() override;
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return colour_.load(); }
  bool cancel_exposure(bool keep_hold) override;
  bool is_raw_bayer() override;
  void start_streaming() override;
  void abort_exposure() override;
  std::string get_sdk_version_text() override;
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_long_exposure_mode(bool long_exposure) override;
  void apply_roi_start() override;
  void end_camera_loop(bool close) override;
  void set_stream_paused(bool run) override;
  int32_t poll_control_value(int32_t id) override;
  bool get_roi_start(int32_t& x, int32_t& y) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t generic_number) override {
    return generic_number == 47 ? 1 : 0;
  }

  bool is_open() const { return open_.load(); }
  uint8_t live_mode() const { return live_mode_.load(); }
  bool holding() const { return hold_grab_.load(); }
  bool stopping() const { return stop_grab_.load(); }
  double step_of(int32_t id) const;
  const std::string& model_name() const { return model_name_; }

 private:
  // False when no frame was read. buffer holds client_frame_bytes_.
  bool read_frame(uint8_t* buffer);
  void run_exposure_fix(uint8_t* buffer);
  // Depth, bins and region of the selected format on the camera (steps of the format's
  // application), then the client's frame size for them taken as the output size.
  void apply_geometry();
  void take_client_frame_size();
  // A frame of another size than the output size is dropped: nothing of it is shown or saved,
  // and frame_dropped is thrown; the wrong_size_limit-th in a row fails the grab instead.
  // The same for a frame of another depth or channel count than the format's.
  void check_frame(uint32_t width, uint32_t height, uint32_t bits, uint32_t channels);
  // A user value in the client's units: scaled by the control's step; ids without a step go
  // unscaled.
  double scaled(int32_t id, double value) const;
  // The bins and region last put on the camera since it was opened: the client tells none, so
  // the resolution probe puts back what the processor set.
  struct Camera_Window {
    uint32_t bin = 1, x = 0, y = 0, width = 0, height = 0;
  };
  void remember_window(std::optional<Camera_Window> window);
  // The camera back at the remembered window, or at the whole sensor at bin 1 without one.
  void restore_window();
  [[noreturn]] void fail(const std::string& message) const;
  [[noreturn]] void fail_coded(const std::string& message, uint32_t code) const;

  Hvx_Api api_;
  std::array<double, 20> control_step_;
  uint16_t camera_count_ = 0;
  int32_t bayer_code_ = 0;
  std::atomic<bool> open_{false};
  std::atomic<bool> live_supported_{true};
  std::atomic<bool> stop_grab_{false};
  std::atomic<bool> hold_grab_{false};
  std::atomic<bool> colour_{false};
  std::atomic<bool> has_16bit_{false};
  // No depth setting, and 16-bit samples from the chip: the one format is the 16-bit one.
  std::atomic<bool> only_16bit_{false};
  std::atomic<bool> live_running_{false};
  std::atomic<bool> has_cooler_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<bool> loop_ending_{false};
  std::atomic<bool> exposure_fix_pending_{false};
  std::atomic<uint8_t> live_mode_{1};
  std::atomic<int32_t> roi_x_{0}, roi_y_{0};
  std::atomic<int32_t> target_temperature_{-1};
  hvxccd_handle* handle_ = nullptr;
  // The bytes the client asks a frame buffer to hold, and the 8-bit grabs' buffer of them.
  size_t client_frame_bytes_ = 0;
  // Frames of another size since the last one of the output size (grabs, under sdk_lock_).
  int wrong_size_run_ = 0;
  std::vector<uint8_t> frame_buffer_;
  std::mutex sdk_lock_;
  // Guards window_set_: the capture thread sets a window, the GUI thread probes sizes.
  std::mutex window_lock_;
  std::optional<Camera_Window> window_set_;
  std::string model_name_;
};

}  // namespace Orvix
