#pragma once
// Plain references of the frame work the camera objects do, written from the definitions
// rather than from the client's code: reproducible test frames, the bilinear Bayer
// interpolation with its zero border, and binning plane by plane.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hvx_reference {

inline std::vector<uint8_t> pattern8(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
  return v;
}

inline std::vector<uint16_t> pattern16(size_t n, uint32_t seed = 1) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint16_t>((i * 4099 + seed * 131 + (i >> 2) * 7) & 0xFFFF);
  return v;
}

inline const uint8_t* bytes(const std::vector<uint16_t>& v) { return reinterpret_cast<const uint8_t*>(v.data()); }
inline uint8_t* bytes(std::vector<uint16_t>& v) { return reinterpret_cast<uint8_t*>(v.data()); }

// Bilinear interpolation from the sites of each pattern (1 GRBG, 2 GBRG, 3 RGGB, 4 BGGR): for
// the pixel at (y, x) away from the border, red and blue come from the nearest sites of their
// colour (centre, the two neighbours in a line, or the four corners) and green from the centre
// or the four direct neighbours; the border pixels are 0. Three samples a pixel, red first.
template <typename T>
std::vector<T> debayer(const std::vector<T>& m, uint32_t w, uint32_t h, uint32_t pattern) {
  // Site colour: 0 red, 1 green, 2 blue.
  auto colour = [&](uint32_t y, uint32_t x) -> int {
    const bool ey = y % 2 == 0, ex = x % 2 == 0;
    switch (pattern) {
      case 1: return ey ? (ex ? 1 : 0) : (ex ? 2 : 1);
      case 2: return ey ? (ex ? 1 : 2) : (ex ? 0 : 1);
      case 3: return ey ? (ex ? 0 : 1) : (ex ? 1 : 2);
      default: return ey ? (ex ? 2 : 1) : (ex ? 1 : 0);
    }
  };
  auto P = [&](uint32_t y, uint32_t x) -> uint32_t { return m[y * w + x]; };
  std::vector<T> out(size_t{w} * h * 3, 0);
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      const int c = colour(y, x);
      T* o = &out[(size_t{y} * w + x) * 3];
      const uint32_t four_diag = (P(y - 1, x - 1) + P(y - 1, x + 1) + P(y + 1, x - 1) + P(y + 1, x + 1) + 2) >> 2;
      const uint32_t four_cross = (P(y - 1, x) + P(y + 1, x) + P(y, x - 1) + P(y, x + 1) + 2) >> 2;
      const uint32_t vertical = (P(y - 1, x) + P(y + 1, x) + 1) >> 1;
      const uint32_t horizontal = (P(y, x - 1) + P(y, x + 1) + 1) >> 1;
      if (c == 1) {
        o[1] = static_cast<T>(P(y, x));
        const int left = colour(y, x - 1);  // the colour in this row
        o[left] = static_cast<T>(horizontal);
        o[2 - left] = static_cast<T>(vertical);
      } else {
        o[c] = static_cast<T>(P(y, x));
        o[1] = static_cast<T>(four_cross);
        o[2 - c] = static_cast<T>(four_diag);
      }
    }
  return out;
}

// Each of `planes` interleaved planes binned by xbin x ybin: sums held to the sample's range,
// or truncated means; remainder rows and columns left out.
template <typename T>
std::vector<T> bin(const std::vector<T>& frame, uint32_t w, uint32_t h, uint32_t planes, uint32_t xbin, uint32_t ybin,
                   bool mean) {
  const uint32_t ow = w / xbin, oh = h / ybin;
  std::vector<T> out(size_t{ow} * oh * planes);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x)
      for (uint32_t c = 0; c < planes; ++c) {
        uint64_t sum = 0;
        for (uint32_t j = 0; j < ybin; ++j)
          for (uint32_t i = 0; i < xbin; ++i) sum += frame[((size_t{y} * ybin + j) * w + x * xbin + i) * planes + c];
        const uint64_t top = static_cast<T>(~T{0});
        out[(size_t{y} * ow + x) * planes + c] = static_cast<T>(mean ? sum / (uint64_t{xbin} * ybin) : std::min(sum, top));
      }
  return out;
}

// The window (x, y, rw, rh) of a single-channel frame w samples wide.
template <typename T>
std::vector<T> cut(const std::vector<T>& frame, uint32_t w, uint32_t x, uint32_t y, uint32_t rw, uint32_t rh) {
  std::vector<T> out;
  for (uint32_t r = 0; r < rh; ++r)
    out.insert(out.end(), frame.begin() + (size_t{y} + r) * w + x, frame.begin() + (size_t{y} + r) * w + x + rw);
  return out;
}

}  // namespace hvx_reference
