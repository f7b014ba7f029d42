#pragma once
// DSLR and mirrorless cameras through libgphoto2. Unlike the streaming families a DSLR hands
// over one whole still image per request: the camera takes a photograph (or a live-view
// preview), the file is downloaded into memory and decoded with LibRaw (raw files, 16-bit
// frames) or TurboJPEG (JPEG files and previews, 8-bit RGB frames).
//
// The camera's settings are a tree of named entries with text choices; the processor offers
// a fixed set of them as numbered parameters (Dslr_Parameter) and caches what it read.
//
// Threads: the connection dialog's worker or the GUI thread detect and open; the capture
// thread takes photographs (save_raw_file, check_raw_format); the GUI thread reads and writes
// parameters and cancels bulb exposures. Every camera transaction holds the camera lock; a
// live-view fetch also holds the live-view lock, which a parameter write waits for. Order:
// camera lock, then live-view lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/Cam_Processor.h"

class OvxTimer;
// libgphoto2's widget handle, declared as the library declares it so that its headers stay
// out of this one.
typedef struct _CameraWidget CameraWidget;

namespace Orvix {

// Parameter ids of the DSLR family (set_control, discover_parameter, get_parameter ...).
enum Dslr_Parameter : int32_t {
  dslr_shutter_speed = 11500,  // also the exposure: set_exposure writes a choice index
  dslr_aperture = 11501,
  dslr_iso = 11502,
  dslr_image_quality = 11503,
  dslr_white_balance = 11504,
  dslr_tethered_bulb = 11505,
  dslr_capture_target = 11506,
  dslr_colour_mode = 11507,
  dslr_power_timeout = 11508,
  dslr_switch_36 = 11509,  // program switches no camera knows
  dslr_switch_37 = 11510,
  dslr_switch_22 = 11511,
};

// One camera configuration entry each; the numbers appear in log lines and error texts.
enum Dslr_Key : int32_t {
  key_battery_level = 0,
  key_image_size = 1,
  key_shutter_speed = 2,
  key_aperture = 3,
  key_iso = 4,
  key_image_quality = 5,
  key_white_balance = 6,
  key_capture_target = 7,
  key_colour_mode = 8,
  key_bulb_open = 9,
  key_bulb_close = 10,
  key_power_timeout = 11,
  key_camera_model = 12,
};

// Failures that do not stop a capture; each kind warns the user once.
enum Dslr_Minor_Error : int32_t {
  minor_save_raw = 3,
  minor_delete = 4,
  minor_event = 5,
  minor_jpeg_release = 6,
  minor_battery_read = 7,
  minor_battery_warning = 8,
};

// The cached camera configuration. Slot order of the eight choice parameters:
// 11500, 11501, 11502, 11503, 11504, 11507, 11506, 11508.
struct DSLR_Parameters {
  static constexpr size_t choice_slots = 8;
  std::atomic<int32_t> battery_level{-999};  // -999: not read yet
  int32_t image_width = 0, image_height = 0;
  std::array<int32_t, choice_slots> choice_count{};
  std::array<int32_t, choice_slots> current_choice{};
  int32_t battery_failures = 0;
  std::array<std::vector<std::string>, choice_slots> choices;
};

class dslr_Processor : public Cam_Processor {
 public:
  dslr_Processor();
  ~dslr_Processor() override;

  // ---- Detection, for the connection dialog ----
  // Detects the cameras libgphoto2 finds; 0 keeps an earlier list.
  int32_t init_gphoto();
  // The display name of a detected camera; a generic driver name is replaced by the camera's
  // own model name, read from the camera (which is closed again afterwards).
  std::string camera_name(int32_t index);

  // ---- Camera processor operations ----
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
  int32_t get_bayer_pattern() override;
  int32_t exposure_units_per_ms() override { return 1; }
  int32_t get_colour_mode() override { return 0; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return true; }
  bool cancel_exposure(bool flag) override;
  bool is_raw_bayer() override { return current_format == 0; }
  std::string get_sdk_version_text() override;
  void set_long_exposure_mode(bool long_exposure) override { bulb_mode = long_exposure; }
  void set_parameter_text(const std::string& path) override;
  void discover_parameter(int32_t id) override;
  // One photograph in "Camera RAW" format (or the camera's file saved when armed), decoded
  // into `frame`: width x height samples, or x 3 when the RGB-output flag asks for a
  // developed image. True when the image size changed since the previous image.
  bool save_raw_file(std::vector<uint16_t>& frame, std::mutex* resize_lock) override;
  // One JPEG photograph, or one live-view preview while live view is on, decoded into
  // `frame` as width x height x 3 bytes (+3 spare). True when the image size changed.
  bool check_raw_format(std::vector<uint8_t>& frame, std::mutex* resize_lock) override;
  // The fixed-size forms cannot hold an image whose size is only known after download.
  bool save_raw_file(uint16_t* destination) override;
  bool check_raw_format(uint8_t* destination) override;
  bool frame_size_changed() override { return last_frame_changed_size.load(); }
  std::string parameter_choice_text(int32_t id, int32_t index) override;
  std::string parameter_state_text(int32_t id) override;
  int32_t get_parameter(int32_t id, int32_t& index) override;
  bool take_status_flag() override { return size_change_unread.exchange(false); }
  int32_t battery_level() override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t) override { return 0; }

  // ---- Decoding, the last step of a download ----
  // Public so that it can be measured and checked on files alone.
  void decode_raw(std::vector<uint16_t>& frame, const uint8_t* data, size_t size,
                  std::mutex* resize_lock);
  void decode_jpeg(std::vector<uint8_t>& frame, const uint8_t* data, size_t size,
                   std::mutex* resize_lock);

  // ---- For the connection dialog and tests ----
  uint16_t camera_count() const { return static_cast<uint16_t>(camera_list.size()); }
  bool is_open() const { return camera_open.load(); }
  std::string last_error() const;
  // Extension of the last camera file, with its "." ("" when the name had none).
  std::string raw_file_extension() const;

 protected:
  // One display name per detected camera; an entry may be replaced by the model name.
  std::vector<std::string> camera_list;
  // Set while a configuration write waits for live view: fetches then return no frame.
  std::atomic<bool> live_view_hold{false};

 private:
  struct Library;  // the libgphoto2, LibRaw and TurboJPEG handles
  struct Widget_Tree;

  // ---- Core ----
  void reset_parameters();
  // Makes a context and a camera for the detected entry `index` and initialises it; the
  // failure texts name `allocation_failure` when the objects cannot be made.
  void create_camera_objects(int32_t index, const char* allocation_failure, bool bare_init_error);
  void release_camera_objects();
  void check_index(int32_t index);

  // ---- Parameters (camera lock held by the caller) ----
  void query_parameter(int32_t key);
  void query_choice_parameter(Widget_Tree& tree, CameraWidget* widget, int32_t key);
  void read_choices(Widget_Tree& tree, CameraWidget* widget, int32_t key);
  void parse_text_parameter(int32_t key, const std::string& text);
  CameraWidget* find_widget(Widget_Tree& tree, int32_t key, std::string& found_name);
  // Takes the camera lock itself unless the key is a bulb key or no_wait is set (the caller
  // holds it then).
  void write_parameter(int32_t key, int32_t index, bool no_wait);
  void write_choice_value(Widget_Tree& tree, CameraWidget* widget, int32_t key, int32_t index);
  void write_index_value(Widget_Tree& tree, CameraWidget* widget, int32_t key, int32_t value);
  int write_config(Widget_Tree& tree, int32_t key);
  bool bulb_supported();

  // ---- Errors and warnings ----
  [[noreturn]] void raise_error(const std::string& message);
  [[noreturn]] void raise_gphoto_error(int code, int32_t key, const std::string& context);
  [[noreturn]] void raise_library_error(const std::string& error, const std::string& message,
                                        int order);
  [[noreturn]] void raise_text_error(const std::string& text, bool full);
  [[noreturn]] void raise_capture_start_error(int code);
  std::string battery_note();
  void flag_minor_error(int32_t code, int32_t type, const char* text);
  void check_battery_warnings();

  // ---- Capture and download (camera lock held) ----
  struct Download;
  struct File_Path {
    std::string folder, name;
  };
  Download take_photo();
  int wait_for_capture(File_Path& path, bool want_path);
  void note_raw_extension(const std::string& name);
  bool grab_live_view(Download& download);
  void require_camera();

  // ---- Decoding ----
  int32_t develop_rgb16(std::vector<uint16_t>& frame, std::mutex* resize_lock);
  int32_t extract_mosaic16(std::vector<uint16_t>& frame, std::mutex* resize_lock);
  int32_t detect_bayer_pattern();
  bool check_frame_size();
  void set_output_size(int width, int height, const char* message);

  std::string last_error_text;
  mutable std::mutex error_lock;  // guards last_error_text
  std::vector<std::string> detected_models;  // autodetect entries: model and port
  std::vector<std::string> detected_ports;
  std::string raw_save_path;
  std::string raw_extension;
  mutable std::mutex text_lock;  // guards raw_save_path and raw_extension
  std::unique_ptr<Library> library;
  std::mutex camera_lock;
  std::mutex live_view_lock;
  bool camera_objects_alive = false;
  std::atomic<bool> bulb_mode{false};
  std::atomic<bool> save_raw_pending{false};
  std::atomic<int32_t> bayer_code{-1};
  int32_t opened_index = -1;
  std::unique_ptr<OvxTimer> bulb_timer;
  std::atomic<bool> bulb_cancel{false};  // a cancel for the bulb exposure under way
  DSLR_Parameters parameters;
  mutable std::mutex parameters_lock;  // guards the cache but the battery level
  std::string camera_model;
  bool warned_save_raw = false, warned_delete = false, warned_event = false,
       warned_jpeg_release = false;
  bool warned_battery_50 = false, warned_battery_25 = false, warned_battery_10 = false;
  std::mutex warning_lock;  // guards the warning flags and the battery failure count
  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> size_change_unread{false};
  std::atomic<bool> first_frame_seen{false};
  std::atomic<bool> last_frame_changed_size{false};
  std::atomic<bool> camera_open{false};
  std::atomic<uint16_t> last_frame_width{0}, last_frame_height{0};
};

}  // namespace Orvix
