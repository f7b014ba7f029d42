#include "engine/Uvc_Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Orvix {

namespace {

// The formulas are evaluated once per chroma value into offsets that are added to the luma:
// for an integer Y, trunc(Y + a) limited to 0..255 equals Y + floor(a) limited to 0..255, so
// the table results equal the double-precision formulas (the conversion test checks every
// Y, U, V).
struct Yuv_Tables {
  static constexpr int clamp_bias = 512;
  std::array<int16_t, 256> red{};        // by V
  std::array<int16_t, 256> blue{};       // by U
  std::array<int16_t, 65536> green{};    // by U << 8 | V
  std::array<uint8_t, 1024 + 256> clamp{};  // by value + clamp_bias

  Yuv_Tables() {
    for (int c = 0; c < 256; ++c) {
      const double d = c - 128;
      red[size_t(c)] = static_cast<int16_t>(std::floor(1.370705 * d));
      blue[size_t(c)] = static_cast<int16_t>(std::floor(1.732446 * d));
    }
    for (int u = 0; u < 256; ++u)
      for (int v = 0; v < 256; ++v)
        green[size_t(u << 8 | v)] =
            static_cast<int16_t>(std::floor(-0.698001 * (v - 128) - 0.337633 * (u - 128)));
    for (int i = 0; i < int(clamp.size()); ++i)
      clamp[size_t(i)] = static_cast<uint8_t>(std::clamp(i - clamp_bias, 0, 255));
  }
};

const Yuv_Tables& yuv_tables() {
  static const Yuv_Tables tables;
  return tables;
}

bool mirrors(int flip_mode) { return flip_mode == 1 || flip_mode >= 3; }
bool turns_over(int flip_mode) { return flip_mode >= 2; }

struct Chroma {
  int red, green, blue;
};

inline Chroma chroma_of(const Yuv_Tables& t, unsigned u, unsigned v) {
  return {t.red[v], t.green[u << 8 | v], t.blue[u]};
}

template <bool blue_first>
inline void put_pixel(const Yuv_Tables& t, uint8_t* out, int y, const Chroma& c) {
  const uint8_t* clamp = t.clamp.data() + Yuv_Tables::clamp_bias;
  const uint8_t r = clamp[y + c.red], g = clamp[y + c.green], b = clamp[y + c.blue];
  out[0] = blue_first ? b : r;
  out[1] = g;
  out[2] = blue_first ? r : b;
}

inline void put_grey(uint8_t* out, uint8_t y) { out[0] = out[1] = out[2] = y; }

template <bool blue_first>
void yuyv_row(const Yuv_Tables& t, const uint8_t* __restrict source, uint8_t* __restrict out,
              size_t groups, bool mirror) {
  if (!mirror) {
    for (size_t g = 0; g < groups; ++g, source += 4, out += 6) {
      const Chroma c = chroma_of(t, source[1], source[3]);
      put_pixel<blue_first>(t, out, source[0], c);
      put_pixel<blue_first>(t, out + 3, source[2], c);
    }
  } else {
    // Groups from the row's end, their two lumas exchanged: an exact mirror.
    source += (groups - 1) * 4;
    for (size_t g = 0; g < groups; ++g, source -= 4, out += 6) {
      const Chroma c = chroma_of(t, source[1], source[3]);
      put_pixel<blue_first>(t, out, source[2], c);
      put_pixel<blue_first>(t, out + 3, source[0], c);
    }
  }
}

void yuyv_grey_row(const uint8_t* source, uint8_t* out, uint8_t* grey, size_t groups,
                   bool mirror) {
  for (size_t g = 0; g < groups; ++g, out += 6, grey += 2) {
    const uint8_t* group = source + 4 * (mirror ? groups - 1 - g : g);
    const uint8_t first = mirror ? group[2] : group[0];
    const uint8_t second = mirror ? group[0] : group[2];
    put_grey(out, first);
    put_grey(out + 3, second);
    grey[0] = first;
    grey[1] = second;
  }
}

template <bool blue_first>
void yu12_row(const Yuv_Tables& t, const uint8_t* luma, const uint8_t* u_row,
              const uint8_t* v_row, uint8_t* __restrict out, size_t width, bool mirror) {
  for (size_t x = 0; x < width; ++x, out += 3) {
    const size_t sx = mirror ? width - 1 - x : x;
    put_pixel<blue_first>(t, out, luma[sx], chroma_of(t, u_row[sx / 2], v_row[sx / 2]));
  }
}

}  // namespace

bool yuyv_to_rgb(const uint8_t* yuyv, uint8_t* rgb, size_t width, size_t height,
                 const Yuv_Options& options, std::vector<uint8_t>& grey) {
  if (width % 2 != 0) return false;
  const Yuv_Tables& t = yuv_tables();
  const size_t groups = width / 2;
  const bool mirror = mirrors(options.flip_mode);
  const bool turn = turns_over(options.flip_mode);
  if (options.greyscale && grey.size() < width * height) grey.resize(width * height);

  for (size_t y = 0; y < height; ++y) {
    const uint8_t* source = yuyv + (turn ? height - 1 - y : y) * width * 2;
    uint8_t* out = rgb + y * width * 3;
    if (options.greyscale)
      yuyv_grey_row(source, out, grey.data() + y * width, groups, mirror);
    else if (options.blue_first)
      yuyv_row<true>(t, source, out, groups, mirror);
    else
      yuyv_row<false>(t, source, out, groups, mirror);
  }
  return true;
}

bool yu12_to_rgb(const uint8_t* yu12, uint8_t* rgb, size_t width, size_t height,
                 const Yuv_Options& options, std::vector<uint8_t>& grey) {
  if (width % 2 != 0 || height % 2 != 0) return false;
  const Yuv_Tables& t = yuv_tables();
  const size_t chroma_width = width / 2;
  const uint8_t* u_plane = yu12 + width * height;
  const uint8_t* v_plane = u_plane + chroma_width * (height / 2);
  const bool mirror = mirrors(options.flip_mode);
  const bool turn = turns_over(options.flip_mode);
  if (options.greyscale && grey.size() < width * height) grey.resize(width * height);

  for (size_t y = 0; y < height; ++y) {
    const size_t sy = turn ? height - 1 - y : y;
    const uint8_t* luma = yu12 + sy * width;
    uint8_t* out = rgb + y * width * 3;
    if (options.greyscale) {
      uint8_t* grey_row = grey.data() + y * width;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t l = luma[mirror ? width - 1 - x : x];
        put_grey(out + 3 * x, l);
        grey_row[x] = l;
      }
      continue;
    }
    const uint8_t* u_row = u_plane + (sy / 2) * chroma_width;
    const uint8_t* v_row = v_plane + (sy / 2) * chroma_width;
    if (options.blue_first)
      yu12_row<true>(t, luma, u_row, v_row, out, width, mirror);
    else
      yu12_row<false>(t, luma, u_row, v_row, out, width, mirror);
  }
  return true;
}

void rgb565_to_rgb(const uint16_t* rgb565, uint8_t* rgb, size_t width, size_t height,
                   int flip_mode) {
  const bool mirror = mirrors(flip_mode);
  const bool turn = turns_over(flip_mode);
  for (size_t y = 0; y < height; ++y) {
    const uint16_t* source = rgb565 + (turn ? height - 1 - y : y) * width;
    uint8_t* out = rgb + y * width * 3;
    for (size_t x = 0; x < width; ++x, out += 3) {
      const unsigned s = source[mirror ? width - 1 - x : x];
      out[0] = static_cast<uint8_t>((s >> 8) & 0xF8);
      out[1] = static_cast<uint8_t>((s >> 3) & 0xFC);
      out[2] = static_cast<uint8_t>((s << 3) & 0xF8);
    }
  }
}

}  // namespace Orvix
