#pragma once
// The HVXCCD client functions the HVXCCD processor calls, as one table: the program binds the
// client's own functions, tests bind a scripted fake. Results are the client's: 0 success,
// 0xFFFFFFFF failure, other codes as the client gives them.

#include <cstdint>
#include <functional>

#include "sdk/hvxccd/src/hvxccd.h"

namespace Orvix {

struct Hvx_Api {
  using Frame_Call = std::function<uint32_t(hvxccd_handle*, uint32_t* width, uint32_t* height,
                                            uint32_t* bits, uint32_t* channels, uint8_t* buffer)>;

  std::function<uint32_t()> init_resource;
  std::function<uint32_t()> release_resource;
  std::function<void(uint32_t level)> set_log_level;
  std::function<uint32_t()> scan;
  std::function<uint32_t(uint32_t index, char* id)> get_id;  // id: 32 bytes
  std::function<hvxccd_handle*(const char* id)> open;
  std::function<uint32_t(hvxccd_handle*)> close;
  std::function<uint32_t(hvxccd_handle*, uint8_t mode)> set_stream_mode;
  std::function<uint32_t(hvxccd_handle*)> init;
  std::function<uint32_t(hvxccd_handle*, CONTROL_ID)> is_control_available;
  std::function<uint32_t(hvxccd_handle*, CONTROL_ID, double)> set_param;
  std::function<double(hvxccd_handle*, CONTROL_ID)> get_param;
  std::function<uint32_t(hvxccd_handle*, CONTROL_ID, double* min, double* max, double* step)>
      get_param_min_max_step;
  std::function<uint32_t(hvxccd_handle*, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height)>
      set_resolution;
  std::function<uint32_t(hvxccd_handle*, uint32_t x_bin, uint32_t y_bin)> set_bin_mode;
  // The size the camera's frames come at for the region, bins and depth set, after its own
  // rounding of the region; non-zero where it does not tell (frames come at the region).
  std::function<uint32_t(hvxccd_handle*, uint32_t* width, uint32_t* height)> get_frame_size;
  std::function<uint32_t(hvxccd_handle*, uint32_t bits)> set_bits_mode;
  std::function<uint32_t(hvxccd_handle*, bool on)> set_debayer;
  std::function<uint32_t(hvxccd_handle*, double* chip_width_mm, double* chip_height_mm,
                         uint32_t* image_width, uint32_t* image_height, double* pixel_width_um,
                         double* pixel_height_um, uint32_t* bits_per_pixel)>
      get_chip_info;
  // The bytes a frame buffer handed to the frame calls must hold; 0xFFFFFFFF on failure.
  std::function<uint32_t(hvxccd_handle*)> get_mem_length;
  std::function<uint32_t(hvxccd_handle*)> exp_single_frame;
  Frame_Call get_single_frame;
  std::function<uint32_t(hvxccd_handle*)> cancel_exposing;
  std::function<uint32_t(hvxccd_handle*)> begin_live;
  Frame_Call get_live_frame;
  std::function<uint32_t(hvxccd_handle*)> stop_live;
};

// The program's HVXCCD client.
Hvx_Api hvx_client_api();

}  // namespace Orvix
