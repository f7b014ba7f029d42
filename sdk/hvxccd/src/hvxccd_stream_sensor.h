#pragma once
// What the sensor bases of the always-streaming 1920 x 1200 cameras share: the sensor timing
// of an exposure (line length, frame length and shutter line, with the frame length pinned at
// the sensor's 20-bit counter and the line stretched beyond it), the long-frame command the
// FPGA takes, and the single frame taken out of the running stream.

#include <array>
#include <cstdint>

#include "sdk/hvxccd/src/HVX5IIIBASE.h"

// The sensor's limits on its timing.
struct Stream_Timing_Limits {
  uint32_t shs_floor = 0;      // the shortest shutter line
  bool floor_is_short = false; // a shutter line at the floor itself does not fit the frame
  uint32_t hmax_min = 0;       // the shortest line once the frame length is pinned
};

struct Stream_Timing {
  uint32_t hmax = 0, vmax = 0, shs = 0;
  bool raised = false;  // the frame length was raised to the window's shortest
  bool pinned = false;  // the frame length was pinned at the counter's end, the line stretched
};

constexpr uint32_t kStreamFrameLengthEnd = 0xFFFFF;

// The timing of an exposure of `microseconds` at pixel clock `pllratio` (us) and line length
// `hmax`, in a window whose shortest frame is `vmax_ref` lines.
Stream_Timing stream_timing(double microseconds, double pllratio, uint32_t hmax, uint32_t vmax_ref,
                            const Stream_Timing_Limits& limits);

// The 8 bytes of request 0xF0: vmax - 1024 and 4096, each as its bits 8-15, 0-7, 24-31, 16-23.
std::array<uint8_t, 8> long_frame_command(uint32_t vmax);

// The single frame of a streaming camera, one frame out of the running stream: (re)starts the
// stream when none runs (`flagquit` raised), puts the sensor to sleep and wakes it so that the
// next frame starts afresh, and answers 0x2001 (the frame is read at once). `unit` names the
// class in the log.
uint32_t begin_stream_single_frame(HVX5IIIBASE& camera, hvxccd_handle* handle, const char* unit);

// Raw register writes of the camera's tools: an FPGA register on channel 0 (request 0xB9) or
// 1 (0xBD), -1 for another channel; a sensor register (request 0xB8, the address's high byte
// as value), answering the transfer's result.
uint32_t stream_write_fpga(HVX5IIIBASE& camera, hvxccd_handle* handle, uint8_t channel, uint8_t reg, uint8_t value);
uint32_t stream_write_cmos(HVX5IIIBASE& camera, hvxccd_handle* handle, uint16_t reg, uint16_t value);
