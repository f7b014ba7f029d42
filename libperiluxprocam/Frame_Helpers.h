#pragma once
// Small frame-buffer routines shared by the sensor classes, the control layer and the
// stand-alone image functions.

#include <cstdint>

namespace zel {

// Pixel formats with more than 8 bits per sample: codes 1, 2, 3, 4 and 10.
bool IsWidePixelFormat(int code);

// Each sample rotated left by 4 bits: (s >> 12) | (s << 4).
void RotateSamples16By4(uint16_t* samples, uint32_t width, uint32_t height);

// Cuts `height` rows of `width` pixels at (x_offset, y_offset) out of a frame of `stride`
// pixels per row and `rows` rows, packs them at the start of the same buffer and moves the
// `trailer_bytes` that followed the full frame directly behind them.
void CropRowsInPlace(uint8_t* buffer, uint32_t stride, uint32_t rows, uint32_t width,
                     uint32_t height, uint32_t x_offset, uint32_t y_offset,
                     uint32_t bytes_per_pixel, uint32_t trailer_bytes);

// Groups of four bytes (c0, y0, c1, y1) to two 3-byte pixels, with c0 as the red-difference
// and c1 as the blue-difference sample (BT.601, the library's product tables).
void Yuv422ToRgb24(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);

// first = a + 2b + c/2, second = 2a - b + c, third = a - b/2 - 2c, each clamped to the
// sample range of `bit_depth` (10, 12, 14 or 16; 8 bits for any other depth).
inline int ChannelRange(int bit_depth) {
  return (bit_depth == 10 || bit_depth == 12 || bit_depth == 14 || bit_depth == 16)
             ? (1 << bit_depth) - 1
             : 255;
}
inline int ClampChannel(int v, int max) { return v < 0 ? 0 : v > max ? max : v; }
inline void ChannelsFromMeanAndDiffs(int a, int b, int c, int* first, int* second, int* third,
                                     int bit_depth) {
  const int max = ChannelRange(bit_depth);
  *first = ClampChannel(a + 2 * b + (c >> 1), max);
  *second = ClampChannel(2 * a - b + c, max);
  *third = ClampChannel(a - (b >> 1) - 2 * c, max);
}

}  // namespace zel
