#pragma once
// A simulated image-sensor driver for the VNT library's driver table. A registration puts a
// driver for one sensor type into the table for as long as it lives; the driver reports the
// configured line time, gain range, media types, preset mask and configuration record, and
// counts what the device asked of it. Its image format follows the stream-open record it was
// last given (output size and media type), with the exposure and gain now set; a simulated
// camera's stream thread reads it for every frame, so its state is locked.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libVNTCameraSDK/src/SensorInf.h"

namespace Sim {

struct Vnt_Sensor_Setup {
  vnt::SensorTypeE type = 1;
  std::string name = "SIMSENSOR";
  double line_time_us = 20.0;
  int gain_min = 100, gain_max = 1600;
  int is_color = 1;
  int extra = 1;                // the default resolution index (property byte 376)
  uint64_t preset_mask = 0b11;  // presets 0 and 1
  int default_gain[3] = {110, 100, 120};
  std::vector<uint32_t> media_types = {0x01080009, 0x01100011};
  vnt::SensorConfig config{};  // `vnt_sensor_config` gives a plain one
  vnt::stImageInfo image{};    // a nonzero width replaces the format of the open record
  int set_mode_result = 0;
  double frame_time_us = 0;  // 0: line time x maximum height
  int gain_step = 1;         // gains are set to a multiple of it
};

// A configuration of a width x height sensor with the given sub-sampling and binning masks.
vnt::SensorConfig vnt_sensor_config(int width, int height, int skip_mask, int bin_mask);

struct Vnt_Sensor_Counts {
  std::atomic<int> drivers{0};        // made for streaming
  std::atomic<int> query_drivers{0};  // made for a query
  std::atomic<int> alive{0};          // not yet destroyed
  std::atomic<int> set_mode_calls{0};
};

class Sim_Vnt_Sensor_Registration {
 public:
  explicit Sim_Vnt_Sensor_Registration(Vnt_Sensor_Setup setup);
  ~Sim_Vnt_Sensor_Registration();
  Sim_Vnt_Sensor_Registration(const Sim_Vnt_Sensor_Registration&) = delete;
  Sim_Vnt_Sensor_Registration& operator=(const Sim_Vnt_Sensor_Registration&) = delete;

  Vnt_Sensor_Counts& counts() { return *m_counts; }

 private:
  vnt::SensorTypeE m_type;
  std::shared_ptr<Vnt_Sensor_Counts> m_counts;
};

}  // namespace Sim
