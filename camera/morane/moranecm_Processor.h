#pragma once
// Morane cameras through the program's own Morane driver. No streaming: every grab is one
// complete exposure that the processor times itself (start, wait, read the sensor out with
// the current binning), delivered as unchanged 16-bit samples with their extremes.
//
// Threads: the GUI thread sets the colour mode, lists, names, controls and cancels; the
// connection dialog's worker opens; the capture thread grabs under its engine's mutex. The
// flags the GUI writes while a grab runs are atomic; a cancel reaches a running wait through
// the exposure wait. The main window stops the capture thread before it closes the camera.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "camera/Cam_Processor.h"
#include "camera/morane/Morane_Frame.h"
#include "sdk/morane/moraneccdusb.h"

namespace Orvix {

// Fills the first entries of the table with new camera objects, hands them to the caller and
// returns how many; the program's one is `MoraneCamera::list`.
using Morane_Lister = std::function<int(MoraneCamera** table, int max)>;

class moranecm_Processor : public Cam_Processor {
 public:
  // The family's own control ids.
  static constexpr int32_t id_gain = 2;
  static constexpr int32_t id_offset = 3;
  static constexpr int32_t id_temperature = 4;
  static constexpr int32_t id_preview_mode = 5;
  static constexpr int32_t id_sensor_select = 6;
  static constexpr int32_t id_sensor_count = 7;
  static constexpr int32_t id_shutter = 8;
  static constexpr int32_t id_shutter_mode = 9;
  static constexpr int32_t id_cooler_state = 10;
  static constexpr int32_t id_cooler_switch = 11;
  static constexpr int32_t id_target_temperature = 12;
  static constexpr int32_t id_cooler_power = 13;
  static constexpr int32_t id_colour_query = 2021072801;
  // The camera table every instance of the family shares.
  static constexpr int table_size = 10;

  // Empty `lister`: the driver's listing; empty `wait`: the program timer.
  explicit moranecm_Processor(Morane_Lister lister = {}, std::unique_ptr<Exposure_Wait> wait = {});
  ~moranecm_Processor() override;

  // Connection dialog, before the open.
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
  int32_t get_bayer_pattern() override { return 0; }
  int32_t exposure_units_per_ms() override { return 1; }
  int32_t get_colour_mode() override { return is_colour() ? 0 : 2; }
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override { return is_colour(); }
  bool cancel_exposure(bool block) override;
  bool is_raw_bayer() override { return is_colour(); }
  std::string get_sdk_version_text() override;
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
  int32_t camera_type() const { return camera_type_; }
  int32_t shutter_state() const { return shutter_state_.load(); }
  int32_t cooler_state() const { return cooler_state_.load(); }
  const MoraneCapabilities& capabilities() const { return capabilities_; }
  // The selected camera object (shared with the family's table while it lists it).
  const MoraneCamera* selected_camera() const { return camera_.get(); }
  // The objects the family's table holds now, in table order (null past the last listing).
  static std::shared_ptr<MoraneCamera> table_entry(int index);

 private:
  // Message, " - " and the driver's last error once a camera is selected; logged and thrown.
  [[noreturn]] void fail(const std::string& message);
  MoraneCamera& camera();
  bool is_colour() const;
  void check_index(int32_t index);
  void query_cooler_status();
  int32_t read_temperature();
  void set_gain_and_offset(int32_t gain, int32_t offset, const char* failure);
  void set_cooling(float degrees);
  void move_shutter(bool open, const char* logged);

  Morane_Lister lister_;
  std::unique_ptr<Exposure_Wait> wait_;
  std::shared_ptr<MoraneCamera> camera_;
  MoraneCapabilities capabilities_{};
  int32_t camera_type_ = 1;
  uint16_t camera_count_ = 0;
  int32_t colour_mode_ = 0;
  // What the driver last took for the half of a gain or offset change not being made.
  int32_t sent_gain_ = 10;
  int32_t sent_offset_ = 100;
  std::atomic<bool> open_{false};
  std::atomic<bool> long_exposure_{false};
  std::atomic<bool> exposure_blocked_{false};
  std::atomic<bool> preview_mode_{false};
  std::atomic<int32_t> cooler_state_{0};
  std::atomic<int32_t> shutter_state_{0};
  std::atomic<int32_t> temperature_sensor_{0};
  std::atomic<int32_t> cooler_power_{0};
  std::atomic<int32_t> target_temperature_{0};
};

}  // namespace Orvix
