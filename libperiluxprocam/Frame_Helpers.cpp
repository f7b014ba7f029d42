#include "libperiluxprocam/Frame_Helpers.h"

#include <algorithm>
#include <cstring>

#include "libperiluxprocam/Model_Registry.h"

namespace zel {

bool IsWidePixelFormat(int code) {
  return code == 1 || code == 2 || code == 3 || code == 4 || code == 10;
}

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
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = buffer + (static_cast<size_t>(y_offset) + y) * row_in +
                          static_cast<size_t>(x_offset) * bytes_per_pixel;
    std::memmove(buffer + y * row_out, from, row_out);
  }
  if (trailer_bytes) std::memmove(buffer + height * row_out, buffer + rows * row_in, trailer_bytes);
}

void Yuv422ToRgb24(const uint8_t* source, uint8_t* destination, uint32_t width, uint32_t height) {
  const Library_Tables& t = library_tables();
  const size_t groups = static_cast<size_t>(width) * height / 2;
  auto clamp8 = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t c0 = source[0], y0 = source[1], c1 = source[2], y1 = source[3];
    source += 4;
    const int first = t.yuv_v1596[c0];
    const int second = -t.yuv_v813[c0] - t.yuv_u391[c1];
    const int third = t.yuv_u2018[c1];
    for (const uint8_t y : {y0, y1}) {
      const int luma = t.yuv_y[y];
      destination[0] = clamp8(luma + first);
      destination[1] = clamp8(luma + second);
      destination[2] = clamp8(luma + third);
      destination += 3;
    }
  }
}

}  // namespace zel
