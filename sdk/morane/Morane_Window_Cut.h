#pragma once
// The host side of a readout that sends the whole binned frame: the window the caller asked
// for is cut out of the frame row by row, one row after another into the caller's buffer.

#include <cstddef>
#include <cstdint>

namespace Morane {

// A window inside a binned frame, in binned pixels.
struct Frame_Window {
  size_t x0 = 0, y0 = 0;           // first pixel
  size_t width = 0, height = 0;    // window size
  size_t frame_width = 0;          // pixels per frame row
};

// 16-bit pixels, copied.
void cut_window(const uint16_t* frame, const Frame_Window& window, uint16_t* out);

// Two 16-bit samples per pixel, reference first and signal second; each window pixel becomes
// offset + 2 x (signal - reference), clamped to 0..65535.
void cut_window_cds(const uint16_t* frame, const Frame_Window& window, int offset, uint16_t* out);

// 8-bit pixels, each shifted into the high byte.
void cut_window_8bit(const uint8_t* frame, const Frame_Window& window, uint16_t* out);

}  // namespace Morane
