#pragma once
// Cendra, Zelcam and Perilux Pro cameras through one of the three libraries of the Zelcam-API
// call shape, reached only through a ZEL::zel_ctrl adapter picked by the kind argument.
//
// Frames come from the library's own threads: the first frame wait after an open starts the
// pull mode (an event announces each frame and the event callback copies it out at once) or,
// for RGB 48, the push mode (a data callback hands each frame over). The capture thread's
// grab polls every 5 ms until a callback has put a frame in place.
//
// Threads: the GUI thread opens, configures, sets controls, cancels and closes; the capture
// thread grabs under its engine's mutex; the library calls the callbacks on threads of its
// own. A video-mode wait holds `grab_mutex_` for the whole wait, and a cancel takes it after
// raising the flags the wait polls. The pull buffer is only touched under `buffer_mutex_`,
// which the release of the buffers takes too, so a format change never frees a buffer being
// filled; the push target is set and cleared under `push_mutex_`, so the data callback writes
// into the caller's buffer only while a grab waits for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "camera/Cam_Processor.h"
#include "camera/zel/Zel_Ctrl.h"

namespace Orvix {

// The frame waits' poll step; the program's one sleeps on the program timer.
class Zeltek_Clock {
 public:
  virtual ~Zeltek_Clock() = default;
  virtual void sleep_ms(int32_t ms) = 0;
};
std::unique_ptr<Zeltek_Clock> make_zeltek_clock();

// The text of a library result code; empty for a code the family cannot name.
std::string result_code_text(int32_t code);

// The 16-bit grab's pass over a delivered frame: each sample shifted left by `shift` (cut to
// 16 bits) when `shift` is not 0, and the smallest and largest sample after it.
void zeltek_scale_and_extremes(uint16_t* samples, size_t count, unsigned shift,
                               uint16_t& maximum, uint16_t& minimum);

class zeltek_Processor : public Cam_Processor {
 public:
  // Library kinds.
  static constexpr int32_t kind_cendra = 0;
  static constexpr int32_t kind_zelcam = 1;
  static constexpr int32_t kind_perilux = 2;

  // Family format codes.
  static constexpr int32_t format_raw8 = 0;
  static constexpr int32_t format_raw16 = 1;
  static constexpr int32_t format_rgb24 = 2;
  static constexpr int32_t format_rgb48 = 3;
  static constexpr int32_t format_mono8 = 4;
  static constexpr int32_t format_mono16 = 5;

  // Family control identifiers.
  static constexpr int32_t id_auto_exposure = 1;
  static constexpr int32_t id_gain = 2;
  static constexpr int32_t id_brightness = 3;
  static constexpr int32_t id_contrast = 4;
  static constexpr int32_t id_gamma = 5;
  static constexpr int32_t id_hue = 6;
  static constexpr int32_t id_saturation = 7;
  static constexpr int32_t id_white_balance_once = 8;
  static constexpr int32_t id_colour_temperature = 9;
  static constexpr int32_t id_tint = 10;
  static constexpr int32_t id_cooler = 11;
  static constexpr int32_t id_temperature = 12;
  static constexpr int32_t id_cooler_status = 13;
  static constexpr int32_t id_target_temperature = 14;
  static constexpr int32_t id_cooler_power = 15;
  static constexpr int32_t id_fan = 16;
  static constexpr int32_t id_heater = 17;
  static constexpr int32_t id_feature_28 = 18;
  static constexpr int32_t id_usb_speed = 19;
  static constexpr int32_t id_black_level = 20;
  static constexpr int32_t id_exposure_mode = 21;
  static constexpr int32_t id_colour_query = 2021072801;

  // Model flag bits.
  static constexpr uint64_t flag_mono = 0x10;
  static constexpr uint64_t flag_temperature = 0x400;
  static constexpr uint64_t flag_fan = 0x10000;
  static constexpr uint64_t flag_cooling = 0x20000;
  static constexpr uint64_t flag_heater = 0x8000000000;

  // An unknown kind makes no adapter: such a processor counts no camera. Empty `clock`: the
  // program timer.
  explicit zeltek_Processor(int32_t kind, std::unique_ptr<Zeltek_Clock> clock = {});
  // Over an adapter of the caller's (the benchmarks' library without a device).
  zeltek_Processor(std::unique_ptr<ZEL::zel_ctrl> adapter, std::unique_ptr<Zeltek_Clock> clock);
  ~zeltek_Processor() override;

  uint16_t count_cameras();
  std::string camera_name(uint16_t index);

  void open_camera(int32_t device_index) override;
  void build_format_list() override;
  void build_resolution_list() override;
  void set_control(int32_t id, int32_t value) override;
  void set_exposure(int64_t value) override;
  void close_camera() override;
  void free_mode_lists() override;
  void force_reset() override;
  void get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                         int32_t& general) override;
  int32_t get_bayer_pattern() override { return 0; }
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_colour_mode() override { return colour_camera_.load() ? 0 : 2; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return colour_camera_.load(); }
  bool cancel_exposure(bool flag) override;
  bool is_raw_bayer() override {
    return current_format == format_raw8 || current_format == format_raw16;
  }
  void update_binning_levels() override;
  void reapply_exposure() override;
  std::string get_sdk_version_text() override;
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_long_exposure_mode(bool on) override;
  void apply_roi_start() override;
  void end_camera_loop(bool close) override;
  int32_t poll_control_value(int32_t id) override;
  bool get_roi_start(int32_t& x, int32_t& y) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t) override { return 0; }

  // State for the family's engine, the dialog and tests.
  bool is_open() const { return camera_open_.load(); }
  bool grabs_blocked() const { return block_grabs_.load(); }
  bool stream_started() const { return stream_started_.load(); }
  bool long_exposure() const { return long_exposure_.load(); }
  int32_t exposure_mode() const { return exposure_mode_.load(); }
  bool push_mode() const { return push_mode_.load() != 0; }
  uint16_t sample_shift() const { return sample_shift_.load(); }
  int32_t pull_bits() const { return pull_bits_.load(); }
  const std::string& log_tag() const { return log_tag_; }
  // Bytes of the pull buffer; 0 while there is none.
  size_t frame_buffer_bytes() const;

 private:
  [[noreturn]] void raise_error(const std::string& text);
  [[noreturn]] void raise_sdk_error(const std::string& text, int32_t code);
  [[noreturn]] void raise_control_error(const std::string& text, int32_t id, int32_t code);
  void log(std::string_view text, int colour) const;
  void log_value(std::string_view text, int32_t value, int colour) const;

  void check_camera_index(int32_t index);
  void release_frame_buffers();
  void ensure_frame_buffer();
  void start_stream();
  void wait_frame_video();
  void wait_frame_trigger();
  void wait_for_frame();
  void wait_until_ready();
  bool is_processed_format() const {
    return current_format >= format_rgb24 && current_format <= format_mono16;
  }

  static void on_pull_event(unsigned event, void* context);
  static void on_push_frame(const void* data, const ZelcamFrameInfoV2* information, int is_still,
                            void* context);
  static void on_awb_result(int temperature, int tint, void* context);
  void pull_frame(bool still);

  std::atomic<bool> camera_open_{false};
  std::atomic<bool> block_grabs_{false};
  std::atomic<bool> abort_wait_{false};
  std::atomic<bool> stream_started_{false};
  std::atomic<bool> frame_error_{false};
  std::atomic<bool> frame_ready_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<bool> close_allowed_{true};
  std::atomic<bool> exposure_cancelled_{false};
  std::atomic<bool> colour_camera_{true};
  std::atomic<int32_t> adc_bit_depth_{8};
  std::atomic<int32_t> bytes_per_pixel_{1};
  std::atomic<int32_t> exposure_mode_{1};
  std::atomic<int32_t> push_mode_{0};
  std::atomic<int32_t> frame_bit_depth_{8};
  std::atomic<uint16_t> sample_shift_{0};
  std::string log_tag_;
  std::unique_ptr<ZEL::zel_ctrl> adapter_;
  std::unique_ptr<Zeltek_Clock> clock_;
  uint16_t camera_count_ = 0;
  std::atomic<int32_t> pull_bits_{-1};  // read by the library's thread
  int32_t raw_option_ = -1;
  int32_t bit_depth_option_ = -1;
  std::vector<uint8_t> frame_buffer_;  // guarded by buffer_mutex_
  uint16_t* push_target_ = nullptr;     // guarded by push_mutex_
  mutable std::mutex buffer_mutex_;
  std::mutex push_mutex_;
  std::mutex roi_mutex_;
  std::mutex grab_mutex_;
};

}  // namespace Orvix
