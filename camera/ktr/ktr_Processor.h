#pragma once
// KTR cameras through the KTC API of the program's own KTR camera client, which numbers the
// connected cameras from 0 and addresses an open camera by that number. Streaming grabs wait
// in the client's one-second video waits; in long-exposure mode video capture is stopped and
// every grab is one single exposure, polled every millisecond.
//
// Threads: the capture thread grabs; the GUI thread does everything else. The SDK mutex is
// held by a grab for its whole wait; the long-exposure switch, cancel and close first raise
// the atomic cancel flag (and the pause flag where they pause), which the wait reads between
// client calls, and then take the mutex.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "camera/Cam_Processor.h"
#include "sdk/ktr/KTCCamera.h"

namespace Orvix {

// Text of a KTC result; "Undefined Error" for a result without one.
std::string ktr_error_text(int32_t code);

class ktr_Processor : public Cam_Processor {
 public:
  // The processor's own identifiers beside the KTC control types.
  static constexpr int32_t id_auto_exposure = 26;
  static constexpr int32_t id_auto_gain = 27;
  static constexpr int32_t id_auto_white_balance = 28;
  static constexpr int32_t id_cooler_status = 29;
  static constexpr int32_t id_feature_28 = 30;
  static constexpr int32_t id_feature_37 = 31;
  static constexpr int32_t id_feature_36 = 32;
  static constexpr int32_t id_feature_22 = 33;
  static constexpr int32_t id_feature_55 = 34;
  static constexpr int32_t id_colour_feature = 2021072801;

  ktr_Processor();
  ~ktr_Processor() override;

  // Connection dialog.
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
  int32_t get_bayer_pattern() override;
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_colour_mode() override;
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override;
  bool cancel_exposure(bool stop) override;
  bool is_raw_bayer() override;
  bool is_usb3_camera() override;
  void start_streaming() override;
  std::string get_sdk_version_text() override;
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_8bit(uint8_t* destination) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_long_exposure_mode(bool long_exposure) override;
  void apply_roi_start() override;
  void get_control_value(int32_t id, int32_t& value, bool automatic) override;
  void end_camera_loop(bool close) override;
  void set_stream_paused(bool run) override;
  int32_t poll_control_value(int32_t id) override;
  int32_t end_capture_hook(int32_t) override { return 0; }
  bool get_roi_start(int32_t& x, int32_t& y) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  bool is_usb_control(int32_t id) override { return id == KTC_BANDWIDTH || id == KTC_HIGH_SPEED_MODE; }
  void set_loop_ended() override { close_on_end_ = true; }
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t generic_number) override {
    return generic_number == 47 ? 1 : 0;
  }

  int32_t camera_id() const { return camera_id_.load(); }
  bool is_open() const { return open_.load(); }
  bool is_long_exposure() const { return long_exposure_.load(); }
  bool is_cancelled() const { return cancel_.load(); }
  bool is_paused() const { return pause_.load(); }
  const KTCCameraInfo& camera_info() const { return info_; }

 private:
  void check_camera_index(int32_t index);
  // False when no frame was delivered.
  bool wait_frame(uint8_t* buffer, int64_t buffer_bytes);
  void stop_streaming();
  bool find_control_caps(int32_t type, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum);
  void set_control_value(int32_t type, int64_t value, bool automatic);

  KTCCameraInfo info_{};
  uint16_t camera_count_ = 0;
  std::atomic<bool> open_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> close_on_end_{true};
  std::atomic<bool> pause_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<int32_t> camera_id_{-1};
  std::mutex sdk_lock_;
};

}  // namespace Orvix
