#pragma once
// Camera families that have a place in the connection dialog but support no camera yet. They
// hold no device: every operation does nothing or answers a fixed value, and everything else
// is the Cam_Processor default.

#include <cstdint>
#include <string>

#include "camera/Cam_Processor.h"

namespace Orvix {

// The bodies the four families share.
class Placeholder_Processor : public Cam_Processor {
 public:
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
  int32_t exposure_units_per_ms() override;
  int32_t get_colour_mode() override;
  int32_t map_control_id(int32_t generic_number) override;
  bool is_control_supported(int32_t id) override;
  bool is_colour_format() override;
  bool cancel_exposure(bool flag) override;
  bool is_raw_bayer() override;
  std::string get_sdk_version_text() override;
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override;
  int32_t auto_control_state(int32_t generic_number) override;
};

class tis_Processor final : public Placeholder_Processor {};
class winuvc_Processor final : public Placeholder_Processor {};
class ckCam_Processor final : public Placeholder_Processor {};
class piCam_Processor final : public Placeholder_Processor {};

}  // namespace Orvix
