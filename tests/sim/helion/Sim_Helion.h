#pragma once
// A stand-in for the closed Helion camera library: the shared library "libmoranecameras.so"
// with the library's calls, and no camera until a test adds one. An added camera answers
// from its record and notes every call; its exposure ends after a set number of polls, so
// the grab's waits need no real time.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Sim_Helion {

struct Camera {
  std::string name = "Morane 314L+";
  int width = 48, height = 32;  // sensor size
  int flags = 0x14;             // bit 2 preview mode, bit 4 mechanical shutter
  int colour_type = 1;          // 1 greyscale, 2 colour, other: undetermined
  int cooling_flags = 0x53;     // available, controllable, set point, on
  int level = 40, minimum_level = 0, maximum_level = 100, setpoint = -10;
  int sensors = 1;
  int temperature = -1250;  // hundredths of a degree
  // Results of the calls (0 success); the shutter calls fail when the flag is false.
  int properties_result = 0, bin_result = 0, colour_result = 0, cooling_result = 0,
      sensor_result = 0, preview_result = 0, cooling_set_result = 0, power_result = 0,
      warm_up_result = 0, start_result = 0, stop_result = 0, image_result = 0;
  bool name_ok = true, connect_ok = true, shutter_ok = true, disconnect_ok = true,
       null_buffer = false;
  // Polls of HelionImageReady until the image is ready; -1: never. The camera state reads
  // `busy_state` until then (0 only once ready).
  int ready_after_polls = 3;
  int busy_state = 1;

  // --- observed ---
  std::vector<std::string> calls;
  bool connected = false, shutter_open = false;
  int bin_x = 0, bin_y = 0, started_ms = -1, polls = 0, stops = 0, cooling_value = 0,
      power_value = 0;
  std::vector<uint16_t> image;  // the binned frame of the last exposure
};

// Pixel (x, y) of a binned frame.
uint16_t pattern(int x, int y);

// Adds a camera and returns its index.
int add_camera(const Camera& camera);
// The camera's record; lock `lock()` while another thread may be calling the library.
Camera& camera(int index);
std::mutex& lock();
// No camera again.
void reset();

}  // namespace Sim_Helion

// The library's version call: "sim 1.0".
extern "C" const char* HelionVersion();
