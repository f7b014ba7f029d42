#pragma once
// USB Video Class cameras driven through libuvc rather than the kernel's video driver. The
// stream is polled: each grab waits for the next frame. Exposure travels in the UVC absolute
// unit of 100 microseconds.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/Cam_Processor.h"

struct uvc_context;
struct uvc_device;
struct uvc_device_handle;
struct uvc_stream_handle;
struct uvc_stream_ctrl;
struct uvc_frame;

namespace Orvix {

class Uvc_Library;

class libuvc_Processor : public Cam_Processor {
 public:
  // Program control ids of this family.
  static constexpr int32_t id_exposure = 1000;
  static constexpr int32_t id_exposure_alt = 1001;
  static constexpr int32_t id_gain = 1002;
  static constexpr int32_t id_gamma = 1003;
  static constexpr int32_t id_brightness = 1004;
  static constexpr int32_t id_contrast = 1005;
  static constexpr int32_t id_sharpness = 1006;
  static constexpr int32_t id_hue = 1007;
  static constexpr int32_t id_saturation = 1008;
  static constexpr int32_t id_wb_red = 1009;
  static constexpr int32_t id_wb_blue = 1010;
  static constexpr int32_t id_wb_temperature = 1012;
  static constexpr int32_t id_auto_white_balance = 1013;
  static constexpr int32_t id_auto_gain = 1014;
  static constexpr int32_t id_auto_exposure = 1015;
  static constexpr int32_t id_switch_36 = 1016;
  static constexpr int32_t id_switch_37 = 1017;
  static constexpr int32_t id_switch_22 = 1018;
  static constexpr int32_t id_switch_55 = 1019;
  static constexpr int32_t id_switch_54 = 1020;
  static constexpr int32_t id_colour_switch = 2021072801;

  // Program format codes.
  static constexpr int32_t format_y800 = 50000;
  static constexpr int32_t format_yuyv = 50001;
  static constexpr int32_t format_mjpeg = 50003;
  static constexpr int32_t format_mjpeg_alt = 50004;
  static constexpr int32_t format_by8 = 50009;
  static constexpr int32_t format_y16 = 50010;

  // Frame wait when not in long-exposure mode, and the margin added to a long exposure.
  static constexpr int64_t default_frame_wait_us = 5000000;
  static constexpr int64_t long_exposure_margin_us = 8000000;

  libuvc_Processor();
  // Drives the cameras behind the given library instead of the installed libuvc.
  explicit libuvc_Processor(std::unique_ptr<Uvc_Library> library);
  ~libuvc_Processor() override;

  // Connection dialog, before a camera is chosen.
  uint16_t count_cameras();
  std::string camera_name(int32_t index);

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
  int32_t get_bayer_pattern() override { return 2; }
  int32_t exposure_units_per_ms() override { return 10; }
  int32_t get_colour_mode() override;
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override;
  bool cancel_exposure(bool) override { return false; }
  bool is_raw_bayer() override { return current_format == format_by8; }
  void start_streaming() override;
  std::string get_sdk_version_text() override { return "Libuvc SDK: 0.0.6"; }
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_long_exposure_mode(bool long_exposure) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum, int32_t& maximum,
                         int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t generic_number) override;

  // Program format code and libuvc frame format (as int) of a four-character code; an
  // unknown code throws "Invalid fourcc code: " and the code.
  static int32_t format_code_of(const std::string& fourcc);
  static int32_t uvc_format_of(const std::string& fourcc);
  static std::string compression_text(int32_t descriptor_subtype);

  // Time the next grab waits for a frame, in microseconds.
  int64_t frame_wait_us() const { return frame_wait.load(); }

 private:
  void ensure_library();
  void release_library();
  void stop_streaming();
  // The device-list entry of a counted camera; checks the index first.
  uvc_device* counted_device(int32_t index);
  void check_camera_index(int32_t index) const;
  void find_and_open_device();

  [[noreturn]] void raise_error(const std::string& text) const;
  [[noreturn]] void raise_uvc_error(const std::string& text, int uvc_code) const;
  [[noreturn]] void raise_uvc_status(int uvc_code) const;

  // Waits for the next frame under the grab lock; null when the poll brought none.
  uvc_frame* wait_for_frame();
  // Copies the frame's bytes, at most `capacity`; a frame shorter than `expected` throws.
  void copy_frame(const uvc_frame& frame, uint8_t* destination, size_t expected,
                  size_t capacity);
  size_t frame_pixels() const;

  bool query_control_range(int32_t id, int64_t& default_value, int64_t& maximum,
                           int64_t& minimum);
  bool query_exposure_range(int64_t& default_value, int64_t& maximum, int64_t& minimum);
  void set_auto_exposure(int32_t flag);
  // Frame wait for the current mode and Capture_State exposure.
  void update_frame_wait();

  std::unique_ptr<Uvc_Library> uvc;
  uvc_context* library_context = nullptr;
  uvc_device** device_list = nullptr;
  uvc_device* opened_device = nullptr;  // referenced by the device search, released with the list
  uvc_device_handle* device_handle = nullptr;
  uvc_stream_handle* stream_handle = nullptr;
  std::unique_ptr<struct uvc_stream_ctrl> stream_control;  // libuvc also has a function of this name
  std::atomic<bool> temperature_auto_wb{true};
  std::atomic<int32_t> exposure_range_known{-1};
  int32_t vendor_id = 0, product_id = 0;
  uint16_t device_count = 0;
  std::vector<size_t> counted_positions;  // device-list position of each counted camera
  std::vector<int32_t> uvc_formats;        // libuvc frame format of each format-list entry
  std::atomic<bool> open{false};
  std::atomic<bool> streaming{false};
  std::atomic<bool> initialised{false};
  std::atomic<bool> long_exposure_mode{false};
  std::atomic<bool> in_error{false};
  std::atomic<int32_t> auto_exposure_setting{0};
  std::atomic<int64_t> frame_wait{default_frame_wait_us};
  bool oversize_reported = false;  // a frame longer than the buffer was logged this stream
  std::mutex lock;
};

}  // namespace Orvix
