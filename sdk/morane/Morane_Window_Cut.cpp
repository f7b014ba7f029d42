#include "sdk/morane/Morane_Window_Cut.h"

#include <cstring>

namespace Morane {

void cut_window(const uint16_t* frame, const Frame_Window& w, uint16_t* out) {
  for (size_t r = 0; r < w.height; ++r)
    std::memcpy(out + r * w.width, frame + (w.y0 + r) * w.frame_width + w.x0,
                w.width * sizeof(uint16_t));
}

void cut_window_cds(const uint16_t* frame, const Frame_Window& w, int offset, uint16_t* out) {
  for (size_t r = 0; r < w.height; ++r) {
    const uint16_t* __restrict in = frame + 2 * ((w.y0 + r) * w.frame_width + w.x0);
    uint16_t* __restrict row = out + r * w.width;
    for (size_t c = 0; c < w.width; ++c) {
      int v = offset + 2 * (static_cast<int>(in[2 * c + 1]) - static_cast<int>(in[2 * c]));
      v = v < 0 ? 0 : v;
      v = v > 65535 ? 65535 : v;
      row[c] = static_cast<uint16_t>(v);
    }
  }
}

void cut_window_8bit(const uint8_t* frame, const Frame_Window& w, uint16_t* out) {
  for (size_t r = 0; r < w.height; ++r) {
    const uint8_t* __restrict in = frame + (w.y0 + r) * w.frame_width + w.x0;
    uint16_t* __restrict row = out + r * w.width;
    for (size_t c = 0; c < w.width; ++c) row[c] = static_cast<uint16_t>(in[c] << 8);
  }
}

}  // namespace Morane
