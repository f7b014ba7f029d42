#pragma once
// The one abstract camera through which the program drives every camera family. A family
// derives from Cam_Processor, fills the format and resolution lists and the sizes, and
// overrides the operations its cameras support; the others keep the defaults here.
//
// Threads: the GUI thread (controls, format changes) and the capture thread (grabs, control
// polling) both call in; the capture engine's mutex orders grabs against the GUI's calls.
// Failures are thrown as std::runtime_error whose text is ready for the user.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/Camera_Types.h"

class wxEvtHandler;
struct Capture_State;
struct Pixel_Lookup_Tables;

namespace Orvix {

class Cam_Processor {
 public:
  Cam_Processor();
  virtual ~Cam_Processor();
  Cam_Processor(const Cam_Processor&) = delete;
  Cam_Processor& operator=(const Cam_Processor&) = delete;

  // ---- Operations every family implements ----
  // Opens the camera at that index of the family's device list; fills camera name, sensor
  // size and bin level count.
  virtual void open_camera(int32_t device_index) = 0;
  virtual void build_format_list() = 0;
  virtual void build_resolution_list() = 0;
  // Writes one control by family id; the ids of generic numbers 45..47 switch the camera's
  // automatic modes. control_absent is ignored.
  virtual void set_control(int32_t id, int32_t value) = 0;
  // Exposure in the family's native unit (see exposure_units_per_ms).
  virtual void set_exposure(int64_t value) = 0;
  virtual void close_camera() = 0;
  virtual void free_mode_lists() = 0;
  virtual void force_reset() = 0;
  // 0 where the camera has no such control.
  virtual void get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                                 int32_t& general) = 0;
  // 0 RGGB, 1 BGGR, 2 GBRG, 3 GRBG.
  virtual int32_t get_bayer_pattern() = 0;
  // 1000 for microsecond families, 10 for 100-microsecond units, 1 for milliseconds.
  virtual int32_t exposure_units_per_ms() = 0;
  // 0 colour data needing debayering, 1 RGB data, 2 monochrome.
  virtual int32_t get_colour_mode() = 0;
  // Generic control number to family id; control_absent when the family lacks it.
  virtual int32_t map_control_id(int32_t generic_number) = 0;
  virtual bool is_control_supported(int32_t id) = 0;
  virtual bool is_colour_format() = 0;
  virtual bool cancel_exposure(bool flag) = 0;
  virtual bool is_raw_bayer() = 0;

  // ---- Operations with a default body ----
  virtual bool is_usb3_camera();
  virtual void start_streaming();
  virtual void spare_hook_21();
  virtual void abort_exposure();
  virtual void update_binning_levels();
  virtual void reapply_exposure();
  // Required: the family's library or driver name and version.
  virtual std::string get_sdk_version_text() = 0;
  // Applies resolution, bin level, pixel format and ROI; capture_card is set when the
  // device looks like a capture card.
  virtual void apply_capture_format(bool& capture_card);
  // Next frame as 8-bit or 24-bit RGB into the engine's buffer of the current format.
  virtual void grab_frame_8bit(uint8_t* destination);
  // single_buffer/alert: set when the driver fell back to one buffer, with a user alert.
  virtual void allocate_stream_buffers(bool& single_buffer, std::string& alert);
  // Next frame as 16-bit samples; throws "16-bit not supported by camera" by default.
  virtual void grab_frame_16bit(uint16_t* destination);
  virtual void set_long_exposure_mode(bool long_exposure);
  virtual void apply_roi_start();
  // Switches the control's automatic mode to `automatic`, then reads its value.
  virtual void get_control_value(int32_t id, int32_t& value, bool automatic);
  virtual void end_camera_loop(bool flag);
  virtual void set_parameter_text(const std::string& path);
  virtual void discover_parameter(int32_t kind);
  // true resumes a paused stream, false pauses it.
  virtual void set_stream_paused(bool run);
  // value_not_available where the family cannot read the value.
  virtual int32_t poll_control_value(int32_t id);
  virtual int32_t end_capture_hook(int32_t reset);
  virtual int32_t spare_query_39();
  virtual bool get_roi_start(int32_t& x, int32_t& y);
  virtual bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                                 int32_t& maximum, int32_t& has_auto);
  virtual bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                                  int32_t& has_auto);
  virtual bool is_usb_control(int32_t id);
  // DSLR: true when the decoded image changed size.
  virtual bool save_raw_file(uint16_t* destination);
  virtual bool check_raw_format(uint8_t* destination);
  // DSLR: the same into the engine's buffer, which the decoder sizes to the downloaded
  // image. The buffer is reallocated only while `resize_lock` (when given) is held: the lock
  // every reader of the buffer takes.
  virtual bool save_raw_file(std::vector<uint16_t>& frame, std::mutex* resize_lock);
  virtual bool check_raw_format(std::vector<uint8_t>& frame, std::mutex* resize_lock);
  virtual bool frame_size_changed();
  virtual bool has_absolute_exposure();
  virtual std::string parameter_choice_text(int32_t kind, int32_t index);
  virtual std::string parameter_state_text(int32_t kind);
  virtual int32_t get_parameter(int32_t kind, int32_t& value);
  virtual void query_capabilities();
  virtual void set_max_jpeg_quality();
  virtual bool take_status_flag();
  virtual int32_t max_frame_rate();
  virtual int32_t battery_level();
  virtual void spare_hook_56();
  virtual void set_loop_ended();
  virtual int32_t spare_query_58();
  // Whether the current format is 16-bit, and the ADC depth in bits.
  virtual void get_depth_info(bool& is_16bit, int32_t& adc_depth) = 0;
  // The camera's own automatic flag for generic numbers 45, 46, 47; 0 for others.
  virtual int32_t auto_control_state(int32_t generic_number) = 0;

  // ---- Accessors ----
  std::string get_camera_name() const { return camera_name; }
  uint16_t get_format_count() const { return static_cast<uint16_t>(format_list.size()); }
  uint16_t get_resolution_count() const {
    return static_cast<uint16_t>(resolution_list.size());
  }
  uint16_t get_camera_index() const { return camera_index; }
  void set_camera_index(uint16_t index) { camera_index = index; }
  uint16_t get_bin_level() const { return bin_level; }
  uint16_t get_bin_level_count() const { return bin_level_count; }
  // Out of range: throws "Internal Error, contact the software developer".
  std::string get_format_name(int32_t index) const;
  // Out of range: "Parse Error".
  std::string get_format_compression(int32_t index) const;
  // Out of range: throws "Error getting pixel format".
  int32_t get_format_code(int32_t index) const;
  // Out of range: throws "---> Unable to init selected resolution mode".
  void get_resolution(int32_t index, uint16_t& width, uint16_t& height) const;
  void get_frame_size(uint16_t& width, uint16_t& height) const;
  // Sensor size divided by the bin level.
  void get_max_frame_size(uint16_t& width, uint16_t& height) const;
  int32_t get_current_format() const { return current_format; }
  uint16_t get_camera_kind() const { return camera_kind; }
  void set_camera_kind(uint16_t kind) { camera_kind = kind; }
  std::string get_pixel_format_name() const { return pixel_format_name; }
  void set_pixel_format_name(const std::string& name) { pixel_format_name = name; }
  uint16_t get_format_selection() const { return format_selection; }
  void set_format_selection(uint16_t selection) { format_selection = selection; }
  uint16_t get_resolution_selection() const { return resolution_selection; }
  void set_resolution_selection(uint16_t selection) { resolution_selection = selection; }
  bool is_16bit_format() const { return format_16bit; }
  void set_16bit_flag(bool flag) { format_16bit = flag; }
  int32_t get_adc_bit_depth() const { return adc_bit_depth; }
  void set_adc_bit_depth(int32_t depth);
  void set_software_auto(bool flag) { software_auto = flag; }
  void set_capture_state(Capture_State* state) { capture_state = state; }
  void set_event_target(wxEvtHandler* target) { event_target = target; }
  void set_lookup_table(const Pixel_Lookup_Tables* tables) { lookup_tables = tables; }
  void set_engine_setting(uint16_t setting) { engine_setting = setting; }
  void set_minmax_targets(uint16_t* maximum, uint16_t* minimum);
  int32_t get_frame_bytes() const { return frame_bytes.load(); }

  // ---- Services ----
  // Selects the format entry: current code, get_depth_info, log. Out of range: throws
  // "Error getting pixel format".
  void select_pixel_format(int32_t index);
  // Frame byte count := output width x output height x bytes per pixel.
  void set_buffer_size(int32_t bytes_per_pixel);
  // Stores the extreme targets; with reallocate, makes a new 16-bit work buffer of the
  // output size.
  void set_stream_buffers(uint16_t* maximum, uint16_t* minimum, bool reallocate);
  // Stores the requested size and derives the output size for the bin level.
  void set_frame_size(uint16_t width, uint16_t height, uint16_t bin);
  // Work buffer (little-endian samples) to host-order samples, shifted by the ADC depth
  // unless native 16-bit is on, tracking the extremes unless the endpoint trim is on.
  // destination holds output width x output height samples.
  void convert_16bit_frame(uint16_t* destination);
  // Decodes one MJPEG frame into packed 24-bit pixels of the output size (blue first for the
  // blue-first containers). destination_bytes is the capacity of destination; a frame that
  // cannot be decoded or does not fit throws.
  void decode_mjpeg(const uint8_t* data, uint8_t* destination, size_t length,
                    size_t destination_bytes);
  // 0 or 1: the camera's answer, or the program's software flag when software auto is on.
  int32_t get_auto_control_state(int32_t generic_number);
  // Logs "<tag> Camera accepted <text>".
  void describe_control(int32_t id, int64_t value, const std::string& tag, bool is_exposure,
                        bool detail);
  // Logs "<tag> Got range for <text>".
  void describe_control_range(int32_t id, int64_t maximum, int64_t minimum,
                              int64_t default_value, const std::string& tag,
                              bool is_exposure);
  // A region-of-interest start limited to 0 .. max_extent - extent in signed arithmetic,
  // so a frame as large as the sensor never yields a wrapped offset.
  static int32_t clamped_roi_start(int32_t start, int32_t max_extent, int32_t extent);

  // ---- Notifications to the event target ----
  void notify_frame_not_ready();
  void notify_exposure_cancelled();
  void notify_stream_paused();
  void notify_exposure_done();
  void notify_id_1000030();
  void notify_text(const std::string& text, int32_t id);
  void notify_value(int32_t value, int32_t id);
  void notify_exposure_mode(int32_t value);

 protected:
  std::vector<Pixel_Format_Entry> format_list;
  std::vector<Resolution_Entry> resolution_list;
  std::atomic<int32_t> frame_bytes{0};
  uint16_t output_width = 0, output_height = 0;
  uint16_t requested_width = 0, requested_height = 0;
  uint16_t engine_setting = 1;
  uint16_t camera_index = 0;
  uint16_t bin_level_count = 0;
  uint16_t bin_level = 1;
  uint16_t sensor_width = 0, sensor_height = 0;
  int32_t current_format = 0;
  std::string pixel_format_name;
  std::string camera_name;
  int32_t selected_format_entry = 0;
  bool software_auto = false;
  // Raw 16-bit samples as the camera delivers them, little-endian, output size x 2 bytes.
  std::vector<uint8_t> work_buffer_16bit;
  uint16_t* max_target = nullptr;  // owned by the capture engine
  uint16_t* min_target = nullptr;
  Capture_State* capture_state = nullptr;  // not owned
  wxEvtHandler* event_target = nullptr;    // not owned
  uint16_t camera_kind = kind_generic;
  uint16_t format_selection = 0;
  uint16_t resolution_selection = 0;
  bool format_16bit = false;
  int32_t adc_bit_depth = 0;
  const Pixel_Lookup_Tables* lookup_tables = nullptr;  // not owned

  // The display adjustment applied at capture time: every `step`-th of `count` bytes goes
  // through gain, gamma, contrast and brightness of the lookup tables. Without tables or a
  // capture state nothing changes.
  void adjust_8bit_samples(uint8_t* samples, size_t count, size_t step);
  // The same adjustment for `count` RGB 565 pixels (two bytes each, a host-order 16-bit
  // sample): each channel goes through it as the 8-bit value it stands for.
  void adjust_rgb565_samples(uint8_t* pixels, size_t count);

 private:
  // Folds gain, gamma, contrast and brightness into adjust_table_; false without tables or
  // a capture state.
  bool build_adjust_table();
  std::array<uint8_t, 256> adjust_table_{};
  struct Jpeg_Decoder;
  std::unique_ptr<Jpeg_Decoder> jpeg_decoder;  // created on the first MJPEG frame
};

}  // namespace Orvix
