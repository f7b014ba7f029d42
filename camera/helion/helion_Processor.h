#pragma once
// Morane cameras through the closed Helion camera library. No streaming: every grab is one
// complete exposure (start, wait until the camera reports the image ready, download, copy),
// delivered as the library's 16-bit samples with their extremes.
//
// Threads: the GUI thread sets the colour mode, lists, names, controls, cancels and closes;
// the connection dialog's worker opens; the capture thread grabs under its engine's mutex.
// A grab holds the SDK mutex for the whole exposure and the close takes it, so a close waits
// for a running exposure; cancels reach the waiting grab through atomic flags it polls every
// millisecond.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "camera/Cam_Processor.h"
#include "camera/helion/Helion_Library.h"
#include "camera/morane/Morane_Frame.h"

namespace Orvix {

// The grab's time-out watch and its 1 ms poll step; the program's one is the program timer
// used as a stopwatch.
class Helion_Clock {
 public:
  virtual ~Helion_Clock() = default;
  virtual void start(int32_t timeout_ms) = 0;
  virtual int32_t remaining_ms() = 0;
  virtual void sleep_1ms() = 0;
};
std::unique_ptr<Helion_Clock> make_helion_clock();

class helion_Processor : public Cam_Processor {
 public:
  static constexpr int32_t id_temperature = 2;
  static constexpr int32_t id_sensor_select = 3;
  static constexpr int32_t id_sensor_count = 4;
  static constexpr int32_t id_shutter = 5;
  static constexpr int32_t id_shutter_mode = 6;
  static constexpr int32_t id_preview_mode = 8;
  static constexpr int32_t id_cooler_switch = 9;
  static constexpr int32_t id_setpoint = 10;
  static constexpr int32_t id_cooler_power = 11;
  static constexpr int32_t id_cooler_state = 12;
  static constexpr int32_t id_colour_query = 2021072801;

  // Empty `library`: the one of the Helion soname; empty `clock`: the program timer.
  explicit helion_Processor(std::shared_ptr<const Helion_Library> library = {},
                            std::unique_ptr<Helion_Clock> clock = {});
  ~helion_Processor() override;

  int32_t count_cameras();
  void set_colour_mode(int32_t mode);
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
  int32_t get_bayer_pattern() override { return camera_name_text() == "Morane 320E" ? 0 : 3; }
  int32_t exposure_units_per_ms() override { return 1; }
  int32_t get_colour_mode() override { return is_colour_ ? 0 : 2; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return is_colour_; }
  bool cancel_exposure(bool block) override;
  bool is_raw_bayer() override { return is_colour_; }
  void reapply_exposure() override;
  std::string get_sdk_version_text() override;
  void apply_capture_format(bool& capture_card) override;
  void grab_frame_16bit(uint16_t* destination) override;
  void set_long_exposure_mode(bool on) override;
  void end_camera_loop(bool flag) override;
  int32_t poll_control_value(int32_t id) override;
  bool get_control_range(int32_t id, int32_t& default_value, int32_t& minimum,
                         int32_t& maximum, int32_t& has_auto) override;
  bool get_exposure_range(int64_t& default_value, int64_t& minimum, int64_t& maximum,
                          int32_t& has_auto) override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t) override { return 0; }

  bool is_open() const { return open_.load(); }
  bool is_blocked() const { return exposure_blocked_.load(); }
  int32_t shutter_state() const { return shutter_state_.load(); }

 private:
  [[noreturn]] void fail(const std::string& message);
  [[noreturn]] void fail_coded(const std::string& message, int result);
  std::string camera_name_text() const { return Cam_Processor::camera_name; }
  void check_index(int32_t index) const;
  void determine_colour();
  void read_cooling_info();
  void open_shutter();
  void close_shutter(const char* logged);
  int32_t read_temperature();
  void wait_for_image();

  std::shared_ptr<const Helion_Library> lib_;
  std::unique_ptr<Helion_Clock> clock_;
  Helion_Handle handle_ = nullptr;
  uint8_t properties_[108] = {};
  int32_t colour_mode_ = 0;
  int32_t camera_count_ = 0;
  int32_t sensor_count_ = 0;
  bool is_colour_ = false;
  std::mutex sdk_mutex_;
  std::atomic<bool> open_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<bool> exposure_blocked_{false};
  std::atomic<bool> preview_mode_{false};
  std::atomic<bool> abort_requested_{false};
  std::atomic<bool> end_requested_{false};
  std::atomic<int32_t> shutter_state_{0};
  std::atomic<int32_t> exposure_ms_{1};
  std::atomic<int32_t> temperature_sensor_{0};
  // Bits 0 to 7 of the library's cooling flags.
  bool cooler_available_ = false, cooler_controllable_ = false, cooler_on_off_ = false,
       setpower_cooler_ = false, setpoint_cooler_ = false, cooler_warming_ = false,
       cooler_on_ = false, setpoint_status_ = false;
  int32_t cooler_min_level_ = 0, cooler_max_level_ = 0, cooler_level_ = 0, cooler_setpoint_ = 0;
};

}  // namespace Orvix
