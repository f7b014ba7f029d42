#pragma once
// Vantor cameras through the VNT camera library's exported C functions, which address an
// open camera by an integer camera identifier. Frames are pulled: a grab blocks in the
// library's one-second frame wait and tries again until a frame comes, the grab is
// cancelled, or (in long-exposure mode) the exposure plus a margin has passed.
//
// Threads: the capture thread grabs; the GUI thread does everything else, including cancel,
// pause, end of loop and close while a grab may be waiting. The SDK mutex is held by a grab
// for its whole wait, so those calls first raise the atomic cancel (and stop) flags, which
// the wait reads after every unsuccessful one-second wait, and then take the mutex.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "camera/Cam_Processor.h"
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"

namespace Orvix {

// The countdown of a long exposure: started with the time the exposure may take, asked how
// much of it is left. The program's one runs on an OvxTimer; tests give a fake clock.
class Vnt_Countdown {
 public:
  virtual ~Vnt_Countdown() = default;
  virtual void start(int32_t interval_ms) = 0;
  virtual int32_t remaining_ms() = 0;
};
std::unique_ptr<Vnt_Countdown> make_timer_countdown();

// Name of a VNT result code; "Undefined Error" for a code without one.
std::string vnt_error_name(int32_t code);

class vnt_Processor : public Cam_Processor {
 public:
  // Family format codes.
  static constexpr int32_t format_rgb24 = 50000;
  static constexpr int32_t format_raw8 = 50001;
  static constexpr int32_t format_raw16 = 50002;
  static constexpr int32_t format_mono8 = 50003;
  static constexpr int32_t format_mono16 = 50004;
  // The processor's own identifiers for the automatic and program features.
  static constexpr int32_t id_auto_exposure = 20200401;
  static constexpr int32_t id_auto_gain = 20200402;
  static constexpr int32_t id_auto_white_balance = 20200403;
  static constexpr int32_t id_one_push_white_balance = 20200404;
  static constexpr int32_t id_feature_36 = 20200405;
  static constexpr int32_t id_feature_37 = 20200406;
  static constexpr int32_t id_feature_22 = 20200407;
  static constexpr int32_t id_feature_55 = 20200408;
  static constexpr int32_t id_colour_feature = 2021072801;

  // `countdown_maker` makes the long-exposure countdown on the first long grab; empty: the
  // program's timer.
  explicit vnt_Processor(std::function<std::unique_ptr<Vnt_Countdown>()> countdown_maker = {});
  ~vnt_Processor() override;

  // Connection dialog, before any camera is open.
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
  void start_streaming() override;
  void reapply_exposure() override;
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
  int32_t auto_control_state(int32_t) override { return 0; }

  // The family's 16-bit pass: little-endian samples of `in` to host order, shifted left by
  // `shift`, into `out`; the extremes of the frame into maximum and minimum unless `hold`.
  static void convert_samples(const uint8_t* in, uint16_t* out, size_t count, unsigned shift,
                              bool hold, uint16_t* maximum, uint16_t* minimum);

  int32_t camera_id() const { return camera_id_; }
  bool is_open() const { return open_.load(); }
  bool is_long_exposure() const { return long_exposure_.load(); }

 private:
  void check_camera_index(int32_t index);
  // False when no frame was delivered (stopped or cancelled).
  bool wait_frame(uint8_t* buffer, long buffer_bytes);
  void stop_streaming();
  bool find_control_caps(int32_t type, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum);
  void set_auto_control(int32_t type, long value, int32_t automatic);
  static int32_t output_type(int32_t format);

  std::function<std::unique_ptr<Vnt_Countdown>()> countdown_maker_;
  uint16_t camera_count_ = 0;
  int32_t camera_id_ = -1;
  int32_t control_count_ = 0;
  bool colour_ = false;
  std::unique_ptr<Vnt_Countdown> countdown_;
  VNT_CAMERA_PROPERTY property_{};
  std::mutex sdk_lock_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<bool> close_on_end_{false};
  std::atomic<bool> open_{false};
};

}  // namespace Orvix
