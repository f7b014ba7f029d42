#pragma once
// Shared helpers of the VNT library tests: the library's log lines go to a collector instead
// of syslog, the process-wide camera manager scans the simulated global bus, and helpers make
// simulated cameras and their device objects.

#include <memory>
#include <string>
#include <vector>

#include "Vnt_Image_Block.h"
#include "sim/Sim_Vnt_Camera.h"
#include "sim/Sim_Vnt_Sensor.h"

// Collects the library's log lines while it lives.
class Vnt_Log_Capture {
 public:
  Vnt_Log_Capture();
  ~Vnt_Log_Capture();
  Vnt_Log_Capture(const Vnt_Log_Capture&) = delete;
  Vnt_Log_Capture& operator=(const Vnt_Log_Capture&) = delete;

  std::vector<std::string> lines() const;
  // Lines that contain `text`.
  size_t count(const std::string& text) const;
  void clear();
};

std::shared_ptr<Sim::Sim_Vnt_Hardware> vnt_camera(
    uint16_t firmware, Sim::Vnt_Identity identity = {},
    vnt::CameraProperty block = Sim::vnt_property_block(), std::string hardware_version = "",
    bool eeprom_layout0 = false);
// An opened device object over the hardware; null when it does not open.
std::shared_ptr<Sim::Sim_Vnt_Camera> open_device(const std::shared_ptr<Sim::Sim_Vnt_Hardware>& hw);

// The camera's pattern (each byte the one before it plus one, from `first` on) as a RAW8
// frame leaves the image processor: each Bayer site of the green-red phase (even rows green,
// red; odd rows blue, green) scaled by its white-balance gain, 128 being 1.0, and clipped.
std::vector<uint8_t> balanced_pattern(uint8_t first, int width, int height, int red, int green,
                                      int blue);
