#pragma once
// A processor with no device, for testing the base services: the placeholder bodies plus
// knobs for the fields a family would fill when it opens a camera.

#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/placeholder/Placeholder_Processors.h"

namespace Orvix::base_test {

class Test_Processor : public Placeholder_Processor {
 public:
  bool usb3 = false;
  int32_t units_per_ms = 10;
  bool depth_16bit = false;
  int32_t depth_bits = 8;
  int32_t camera_auto = 0;

  bool is_usb3_camera() override { return usb3; }
  int32_t exposure_units_per_ms() override { return units_per_ms; }
  void get_depth_info(bool& is_16bit, int32_t& adc_depth) override {
    is_16bit = depth_16bit;
    adc_depth = depth_bits;
  }
  int32_t auto_control_state(int32_t) override { return camera_auto; }

  void add_format(const char* compression, const char* name, int32_t code) {
    format_list.push_back({compression, name, code});
  }
  void add_resolution(uint16_t width, uint16_t height) {
    resolution_list.push_back({width, height});
  }
  void set_sensor(uint16_t width, uint16_t height) {
    sensor_width = width;
    sensor_height = height;
  }
  // Stores samples in the work buffer as the camera would: little-endian.
  void fill_work_buffer(const std::vector<uint16_t>& samples) {
    for (size_t i = 0; i < samples.size() && 2 * i + 1 < work_buffer_16bit.size(); ++i) {
      work_buffer_16bit[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
      work_buffer_16bit[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
    }
  }
  size_t work_buffer_bytes() const { return work_buffer_16bit.size(); }
};

}  // namespace Orvix::base_test
