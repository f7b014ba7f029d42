#pragma once
// Brevant cameras through the Brevant camera API: raw 8-bit or 16-bit Bayer frames taken
// from the video stream (the default) or as snapshots. Camera properties are read and
// reported; the program cannot write them, only trigger four one-shot automatic functions.
//
// Threads: the capture thread grabs; the GUI thread does the rest; the connection dialog's
// worker counts, names and opens. The SDK mutex serialises a grab against the close.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "camera/Cam_Processor.h"
#include "sdk/brevant/Brcam_Types.h"

struct BrcamDevice;

namespace Orvix {

// The calls the processor makes into the Brevant API, behind one seam so tests can script
// the camera. The program's one forwards to the API functions.
class Brcam_Calls {
 public:
  virtual ~Brcam_Calls() = default;
  virtual int count_cameras() = 0;
  virtual int list_cameras(BrcamCameraRecord* records, int count) = 0;
  virtual BrcamDevice* open_camera(int index) = 0;
  virtual bool close_camera(BrcamDevice* device) = 0;
  virtual uint32_t last_error() = 0;
  virtual bool read_property(BrcamDevice* device, uint32_t id, float* value, int* flags) = 0;
  virtual bool query_property_range(BrcamDevice* device, uint32_t id, float* minimum,
                                    float* maximum, float* default_value, int* flags) = 0;
  virtual bool read_format(BrcamDevice* device, BrcamFormat* format, float* rate) = 0;
  virtual bool apply_format(BrcamDevice* device, const BrcamFormat* format, float rate) = 0;
  virtual int list_frame_rates(BrcamDevice* device, int count, float* rates) = 0;
  virtual bool control_video_stream(BrcamDevice* device, int mode) = 0;
  virtual bool grab_video_frames(BrcamDevice* device, int count, void* buffer) = 0;
  virtual bool snapshot(BrcamDevice* device, const BrcamSnapshotSettings* settings,
                        void* buffer) = 0;
  virtual bool auto_exposure_once(BrcamDevice* device, uint8_t target, int x, int y, int width,
                                  int height) = 0;
  virtual bool auto_gain_once(BrcamDevice* device, uint8_t target, int x, int y, int width,
                              int height) = 0;
  virtual bool auto_white_balance_once(BrcamDevice* device, int x, int y, int width,
                                       int height) = 0;
  virtual bool digital_white_balance_once(BrcamDevice* device, int x, int y, int width,
                                          int height) = 0;
};
std::unique_ptr<Brcam_Calls> make_brcam_calls();

// Name of a Brevant API error code; "The error code was: N" for a code without one.
std::string brcam_error_name(uint32_t code);

class brcam_Processor : public Cam_Processor {
 public:
  // The family's own identifiers, handled here and never sent to the camera.
  static constexpr int32_t id_auto_exposure_switch = 60042;
  static constexpr int32_t id_auto_exposure_once = 60043;
  static constexpr int32_t id_auto_gain_once = 60044;
  static constexpr int32_t id_auto_gain_switch = 60045;
  static constexpr int32_t id_digital_white_balance_once = 60046;
  static constexpr int32_t id_auto_white_balance_once = 60047;
  static constexpr int32_t id_grab_mode = 60048;
  static constexpr int32_t id_feature_36 = 60049;
  static constexpr int32_t id_feature_37 = 60050;
  static constexpr int32_t id_feature_22 = 60051;
  static constexpr int32_t id_colour_feature = 2021072801;
  static constexpr int32_t property_exposure = 20;
  static constexpr int32_t property_sensor_width = 81;
  static constexpr int32_t property_sensor_height = 82;

  // `calls` empty: the Brevant API itself.
  explicit brcam_Processor(std::unique_ptr<Brcam_Calls> calls = {});
  ~brcam_Processor() override;

  // Connection dialog, before any camera is open.
  int32_t count_cameras();
  std::string camera_name(int32_t index);

  void open_camera(int32_t device_index) override;
  void build_format_list() override;
  void build_resolution_list() override;
  void set_control(int32_t id, int32_t value) override;
  void set_exposure(int64_t value) override;
  void close_camera() override;
  void free_mode_lists() override {}
  void force_reset() override;
  void get_white_balance(int32_t& red, int32_t& green, int32_t& blue,
                         int32_t& general) override;
  int32_t get_bayer_pattern() override { return 0; }
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_colour_mode() override { return 0; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return true; }
  bool cancel_exposure(bool) override { return false; }
  bool is_raw_bayer() override { return current_format == 0 || current_format == 1; }
  void start_streaming() override;
  std::string get_sdk_version_text() override { return "BRV"; }
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void apply_roi_start() override;
  void end_camera_loop(bool may_close) override;
  int32_t poll_control_value(int32_t id) override;
  bool get_roi_start(int32_t& x, int32_t& y) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t) override { return 0; }

  bool is_open() const { return open_.load(); }
  bool is_streaming() const { return streaming_.load(); }
  int32_t grab_mode() const { return grab_mode_.load(); }
  float max_exposure() const { return max_exposure_.load(); }
  float frame_rate() const { return frame_rate_; }
  const BrcamFormat& frame_format() const { return frame_format_; }
  const BrcamSnapshotSettings& snapshot_settings() const { return snapshot_settings_; }

 private:
  [[noreturn]] void fail(const std::string& message);
  [[noreturn]] void fail_coded(const std::string& message);
  void check_camera_index(int32_t index) const;
  void stop_streaming();
  void grab_into(void* buffer);
  // The property's range scaled by 1000, with the found exposure maximum for exposure.
  bool scaled_range(int32_t id, int32_t& default_value, int32_t& minimum, int32_t& maximum);

  std::unique_ptr<Brcam_Calls> calls_;
  BrcamDevice* handle_ = nullptr;  // owned by the API until closed through it
  BrcamSnapshotSettings snapshot_settings_{};
  BrcamFormat frame_format_{};
  float frame_rate_ = 0;
  uint16_t camera_count_ = 0;
  std::mutex sdk_mutex_;
  std::atomic<bool> open_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> grab_blocked_{false};
  std::atomic<bool> may_close_{false};
  std::atomic<int32_t> grab_mode_{1};
  std::atomic<float> max_exposure_{-1.0f};
};

}  // namespace Orvix
