/*
 * Rearranges and converts frame data held in plain byte or sample buffers, with no state kept
 * between calls. The rotation and the crop work in place, while the colour conversions read one
 * buffer and write another. Both YUV conversions share one walker that takes four source bytes at
 * a time, asks a small function for two RGB pixels and places them by the layout. They differ in
 * byte order and arithmetic: one adds entries of the library's tables, the other computes in
 * floating point. No routine checks buffer sizes, so callers must pass dimensions that fit.
 */
#include "libperiluxprocam/Frame_Helpers.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "libperiluxprocam/Model_Registry.h"

namespace zel {

bool IsWidePixelFormat(int code) {
  return code == 1 || code == 2 || code == 3 || code == 4 || code == 10;
}

// The cast drops the bits shifted above bit 15: 0xABCD gives 0xA from the right shift and 0xBCD0
// from the left one, together 0xBCDA.
void RotateSamples16By4(uint16_t* samples, uint32_t width, uint32_t height) {
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i)
    samples[i] = static_cast<uint16_t>((samples[i] >> 12) | (samples[i] << 4));
}

void CropRowsInPlace(uint8_t* buffer, uint32_t stride, uint32_t rows, uint32_t width,
                     uint32_t height, uint32_t x_offset, uint32_t y_offset,
                     uint32_t bytes_per_pixel, uint32_t trailer_bytes) {
  const size_t row_in = static_cast<size_t>(stride) * bytes_per_pixel;
  const size_t row_out = static_cast<size_t>(width) * bytes_per_pixel;
  // Going from the first row down is what makes this work in place: with the window inside the
  // frame, a packed row never ends beyond its source row, so no unread row is overwritten. With
  // stride 8, one byte per pixel and a 4 x 2 cut at (2, 1), bytes 10 and 18 move to 0 and 4.
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = buffer + (static_cast<size_t>(y_offset) + y) * row_in +
                          static_cast<size_t>(x_offset) * bytes_per_pixel;
    std::memmove(buffer + y * row_out, from, row_out);
  }
  // The trailer goes last because its new place may lie on rows the loop still had to read. In a
  // frame of 6 such rows it moves from byte 48 to byte 8.
  if (trailer_bytes) std::memmove(buffer + height * row_out, buffer + rows * row_in, trailer_bytes);
}

namespace {

// Calls fn(c0, c1, c2, c3) for each group of four bytes and stores the two pixels it gives
// (red, green, blue each) in raster order at their places in the layout.
template <typename Pair>
void two_pixels_per_group(const uint8_t* source, uint8_t* destination, uint32_t width,
                          uint32_t height, const Rgb_Layout& l, Pair&& pair) {
  const size_t pixels = static_cast<size_t>(width) * height;
  const unsigned ri = l.bgr ? 2 : 0, bi = l.bgr ? 0 : 2;
  uint32_t x = 0, y = 0;
  // A bottom-up image starts at the last row in memory, and the store step then walks backwards by
  // one stride.
  uint8_t* row = destination + (l.top_down ? 0 : static_cast<size_t>(height - 1) * l.stride);
  auto store = [&](const uint8_t rgb[3]) {
    uint8_t* px = row + static_cast<size_t>(x) * l.bytes_per_pixel;
    px[ri] = rgb[0];
    px[1] = rgb[1];
    px[bi] = rgb[2];
    if (++x == width) {
      x = 0;
      if (++y < height) row = l.top_down ? row + l.stride : row - l.stride;
    }
  };
  // With an odd number of pixels the last one is not written: 3 x 3 pixels make four groups and
  // leave the ninth as it was.
  for (size_t g = 0; g + 2 <= pixels; g += 2, source += 4) {
    uint8_t first[3], second[3];
    pair(source, first, second);
    store(first);
    store(second);
  }
}

}  // namespace

void Yuv422ToRgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
                 const Rgb_Layout& layout) {
  const Library_Tables& t = library_tables();
  auto clamp8 = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  two_pixels_per_group(source, destination, width, height, layout,
                       [&](const uint8_t* in, uint8_t* first, uint8_t* second) {
                         const uint8_t c0 = in[0], y0 = in[1], c1 = in[2], y1 = in[3];
                         // The chroma terms are worked out once and shared by both pixels of the
                         // group; the luma alone differs.
                         const int r = t.yuv_v1596[c0];
                         const int g = -t.yuv_v813[c0] - t.yuv_u391[c1];
                         const int b = t.yuv_u2018[c1];
                         for (const auto& [luma, out] : {std::pair{t.yuv_y[y0], first},
                                                         std::pair{t.yuv_y[y1], second}}) {
                           out[0] = clamp8(luma + r);
                           out[1] = clamp8(luma + g);
                           out[2] = clamp8(luma + b);
                         }
                       });
}

void Yuv422ToRgb24(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
  Yuv422ToRgb(source, destination, width, height,
              Rgb_Layout{static_cast<size_t>(width) * 3, true, false, 3});
}

void UvyyToRgb(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height,
               const Rgb_Layout& layout) {
  // The cast drops the fraction after limiting: Y 235 with neutral chroma gives 1.164 x 219 =
  // 254.916, stored as 254.
  auto clamp8 = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
  two_pixels_per_group(source, destination, width, height, layout,
                       [&](const uint8_t* in, uint8_t* first, uint8_t* second) {
                         const double u = in[0] - 128.0, v = in[1] - 128.0;
                         for (const auto& [y, out] :
                              {std::pair{in[3], first}, std::pair{in[2], second}}) {
                           const double luma = 1.164 * (y - 16.0);
                           out[0] = clamp8(luma + 1.596 * v);
                           out[1] = clamp8(luma - 0.391 * u - 0.813 * v);
                           out[2] = clamp8(luma + 2.018 * u);
                         }
                       });
}

}  // namespace zel
