#pragma once
// Small frame-buffer routines shared by the sensor classes, the control layer and the
// stand-alone image functions.

#include <cstddef>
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

// Where the pixels of an RGB image go: `stride` bytes a row, rows top-down or bottom-up,
// `bytes_per_pixel` bytes a pixel (a fourth byte is left as it is), red first or blue first.
struct Rgb_Layout {
  size_t stride;
  bool top_down;
  bool bgr;
  unsigned bytes_per_pixel;
};

// Groups of four bytes (c0, y0, c1, y1) to two pixels, with c0 as the red-difference and c1 as
// the blue-difference sample (BT.601, the library's product tables). The pixels follow one
// another in rows of `width`, a pair of them may end one row and begin the next.
void Yuv422ToRgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                 const Rgb_Layout& layout);
// The same into rows of 3 x width bytes, top-down, red first.
void Yuv422ToRgb24(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height);
// Groups of four bytes (U, V, Y1, Y0) to two pixels, the first from Y0: Y' = 1.164 (Y - 16),
// red Y' + 1.596 (V - 128), green Y' - 0.391 (U - 128) - 0.813 (V - 128), blue Y' + 2.018
// (U - 128), each limited to 0..255; in rows of `width` as above.
void UvyyToRgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
               const Rgb_Layout& layout);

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
