#pragma once
// The camera family for Linux video-capture devices driven through V4L2 device nodes
// (webcams, capture cards). All device traffic goes through a V4L2_Device: open, close,
// ioctl and mmap on the node. Frames are streamed through memory-mapped driver buffers whose
// number follows the user's frame-lag setting.
//
// Exposure is in 100-microsecond units. Grabs run on the capture thread; controls, pause,
// cancel and the exposure mode come from the GUI thread, hence the atomic flags.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/Cam_Processor.h"
#include "camera/v4l2/V4L2_Device.h"

namespace Orvix {

// Format codes of this family (current format code and format list codes).
enum V4L2_Format_Code : int32_t {
  v4l2_grey = 50000,
  v4l2_yuyv = 50001,
  v4l2_yu12 = 50002,
  v4l2_mjpeg = 50003,
  v4l2_jpeg_like = 50004,  // no FourCC maps to it; handled as MJPEG wherever it appears
  v4l2_bayer_rggb = 50005,
  v4l2_bayer_gbrg = 50006,
  v4l2_bayer_grbg = 50007,
  v4l2_bayer_bggr = 50008,
  v4l2_y16 = 50010,
  v4l2_rgb565 = 50011,
  v4l2_converted_colour = 50012,  // no FourCC maps to it; three bytes a pixel
  v4l2_unsupported = 429496700,
};

// Control ids this family uses beside the kernel's: device-specific controls some cameras
// offer, and program-side switches no device knows.
enum V4L2_Private_Control : int32_t {
  v4l2_alt_autogain = 26862085,
  v4l2_roi_offset_x = 26862104,
  v4l2_roi_offset_y = 26862105,
  v4l2_roi_enable = 26862112,
  v4l2_switch_all_families = 2020121401,
  v4l2_switch_colour_a = 20201010,
  v4l2_switch_colour_b = 20201011,
  v4l2_switch_55 = 2021092501,
  v4l2_switch_76 = 2021072801,
};

struct V4L2_Device_Entry {
  std::string display_name;
  std::string path;
  std::string bus_info;
  std::string driver;
};

class v4l2_Processor : public Cam_Processor {
 public:
  v4l2_Processor();  // on the system's device nodes
  explicit v4l2_Processor(std::unique_ptr<V4L2_Device> device);
  ~v4l2_Processor() override;

  // Scans the nodes once; the device table and the count both come from that scan, so
  // camera_name and open_camera indexes match the count.
  uint16_t count_cameras();
  // Display name of a device of the last scan (scans first when none was made).
  std::string camera_name(int32_t index);

  static int32_t format_code_for(uint32_t fourcc);

  // ---- Devices, formats and sizes ----
  void open_camera(int32_t device_index) override;
  void close_camera() override;
  void query_capabilities() override;
  void build_format_list() override;
  void build_resolution_list() override;
  int32_t max_frame_rate() override;
  void free_mode_lists() override;
  std::string get_sdk_version_text() override { return "Video4Linux"; }
  int32_t exposure_units_per_ms() override { return 10; }
  bool is_colour_format() override;
  bool is_raw_bayer() override;
  int32_t get_colour_mode() override;
  int32_t get_bayer_pattern() override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t generic_number) override;
  bool has_absolute_exposure() override { return absolute_exposure.load(); }

  // ---- Controls and exposure ----
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  void set_control(int32_t id, int32_t value) override;
  int32_t poll_control_value(int32_t id) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void set_exposure(int64_t value) override;
  void reapply_exposure() override;
  void get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                         int32_t& general) override;
  void set_max_jpeg_quality() override;
  bool get_roi_start(int32_t& x, int32_t& y) override;
  void apply_roi_start() override;

  // ---- Stream buffers, streaming and frames ----
  void allocate_stream_buffers(bool& single_buffer, std::string& alert) override;
  void apply_capture_format(bool& capture_card) override;
  void start_streaming() override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_stream_paused(bool run) override;
  void set_long_exposure_mode(bool long_exposure) override;
  bool cancel_exposure(bool flag) override;
  void force_reset() override;

  // ---- State for the caller ----
  uint16_t get_device_count() const { return device_count; }
  std::string get_device_path() const { return device_path; }
  std::string get_last_error_text() const;
  // The interval apply_capture_format asks the device for (0/0 until a rate was chosen).
  void get_frame_interval(uint32_t& numerator, uint32_t& denominator) const;
  bool is_streaming() const { return streaming; }
  bool is_paused() const { return paused.load(); }
  bool buffers_are_mapped() const { return buffers_mapped; }

 private:
  struct Stream_Buffer {
    void* address = nullptr;
    size_t length = 0;
  };

  // Rebuilds the device table and the device count from one pass over the nodes.
  void scan_devices();
  // 0 or the errno of the failed call.
  int device_call(unsigned long request, void* argument);
  // Composes "<step>: <system text>", keeps it as the last error and throws it.
  [[noreturn]] void raise_system_error(const std::string& step, int error);
  [[noreturn]] void raise_error(const std::string& text);
  uint32_t selected_fourcc() const;
  // VIDIOC_S_CTRL with the accepted-change log; throws the system text.
  void write_control(int32_t id, int32_t value);
  // VIDIOC_QUERYCTRL; false when the device lacks the control.
  bool query_control(int32_t id, int32_t& minimum, int32_t& maximum, int32_t& default_value);
  void write_exposure_auto(int32_t value);
  void release_stream_buffers();
  // Bytes a frame of the current format may take in the engine's buffer, and bytes a full
  // frame has (0 where frames vary in size).
  size_t frame_capacity() const;
  size_t expected_frame_bytes() const;
  // Dequeues one frame into the destination and re-queues its buffer; false when the frame
  // is withheld during an exposure cancel.
  bool read_frame(uint8_t* destination, size_t capacity);

  std::unique_ptr<V4L2_Device> device;
  std::vector<V4L2_Device_Entry> device_table;
  bool scanned = false;
  std::atomic<bool> cancel_flag{false};
  std::atomic<bool> open_flag{false};
  std::atomic<bool> long_exposure{false};
  std::atomic<bool> paused{false};
  int fd = -1;
  int32_t device_index = 0;
  std::string device_path;
  std::string device_driver;  // driver of the open device
  std::string scan_status_text;
  mutable std::mutex error_mutex;  // last_error_text is written from both threads
  std::string last_error_text;
  uint16_t device_count = 0;
  uint32_t interval_numerator = 0, interval_denominator = 0;
  std::vector<uint32_t> fourcc_list;
  std::vector<Stream_Buffer> stream_buffers;
  uint32_t request_count = 0;
  bool buffers_mapped = false;
  bool streaming = false;
  std::atomic<bool> absolute_exposure{true};
  bool oversize_reported = false;
};

}  // namespace Orvix
