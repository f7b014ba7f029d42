#include "engine/Uvc_Conversion.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <emmintrin.h>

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

// ---- Sixteen pixels at a time in SSE2 (part of every x86-64 processor) ----
//
// The chroma offsets are computed in fixed point instead of looked up. The constants are the
// ones for which the integer results equal the tables' floor() of the double formulas for
// every chroma value and pair (the conversion test checks each Y, U and V through this path):
//   red   = (4 v x 22458) >> 16          (1.370705 v to 14 fractional bits)
//   blue  = (4 u x 28384) >> 16          (1.732446 u to 14 fractional bits)
//   green = (-731907 v - 354034 u) >> 20 (the two factors to 20 fractional bits)
// where u and v are the chroma bytes minus 128 and >> is an arithmetic shift (a floor).
// The green factors do not fit 16 bits, so each is split as high x 32768 + low.
constexpr int16_t red_factor = 22458;
constexpr int16_t blue_factor = 28384;
constexpr int32_t green_v_factor = -731907;
constexpr int32_t green_u_factor = -354034;
constexpr int16_t green_v_high = static_cast<int16_t>(green_v_factor >> 15);
constexpr int16_t green_v_low = static_cast<int16_t>(green_v_factor & 0x7FFF);
constexpr int16_t green_u_high = static_cast<int16_t>(green_u_factor >> 15);
constexpr int16_t green_u_low = static_cast<int16_t>(green_u_factor & 0x7FFF);
static_assert(green_v_high * 32768 + green_v_low == green_v_factor);
static_assert(green_u_high * 32768 + green_u_low == green_u_factor);

struct Pixel_Offsets {
  __m128i red, green, blue;  // eight 16-bit offsets, one per pixel of four groups
};

// Four groups (Y0 U Y1 V each) of one register: per-pixel chroma offsets.
inline Pixel_Offsets offsets_of(__m128i groups) {
  // 16-bit lanes U0 V0 U1 V1 ... less 128.
  const __m128i chroma = _mm_sub_epi16(_mm_srli_epi16(groups, 8), _mm_set1_epi16(128));
  // Even lanes (U) give blue, odd lanes (V) give red.
  const __m128i blue_red = _mm_mulhi_epi16(
      _mm_slli_epi16(chroma, 2), _mm_set_epi16(red_factor, blue_factor, red_factor, blue_factor,
                                               red_factor, blue_factor, red_factor, blue_factor));
  const __m128i high = _mm_madd_epi16(
      chroma, _mm_set_epi16(green_v_high, green_u_high, green_v_high, green_u_high, green_v_high,
                            green_u_high, green_v_high, green_u_high));
  const __m128i low = _mm_madd_epi16(
      chroma, _mm_set_epi16(green_v_low, green_u_low, green_v_low, green_u_low, green_v_low,
                            green_u_low, green_v_low, green_u_low));
  const __m128i green = _mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(high, 15), low), 20);
  // Each group's offset serves both of its pixels: copy the low 16 bits of every 32-bit lane
  // into its high half.
  const __m128i low_half = _mm_set1_epi32(0xFFFF);
  const __m128i blue = _mm_and_si128(blue_red, low_half);
  const __m128i red = _mm_srli_epi32(blue_red, 16);
  const __m128i green_low = _mm_and_si128(green, low_half);
  return {_mm_or_si128(red, _mm_slli_epi32(red, 16)),
          _mm_or_si128(green_low, _mm_slli_epi32(green_low, 16)),
          _mm_or_si128(blue, _mm_slli_epi32(blue, 16))};
}

// Four pixels as R G B 0 in each 32-bit lane to twelve packed bytes at the register's start.
inline __m128i pack_three_bytes(__m128i pixels) {
  const __m128i lane0 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i lane1 = _mm_set_epi32(0, 0, -1, 0);
  const __m128i lane2 = _mm_set_epi32(0, -1, 0, 0);
  const __m128i lane3 = _mm_set_epi32(-1, 0, 0, 0);
  // Within each 64-bit half: the first pixel, then the second moved down by one byte.
  const __m128i halves =
      _mm_or_si128(_mm_and_si128(pixels, _mm_or_si128(lane0, lane2)),
                   _mm_srli_epi64(_mm_and_si128(pixels, _mm_or_si128(lane1, lane3)), 8));
  // Six bytes from each half: the upper half moves down by two bytes.
  return _mm_or_si128(_mm_and_si128(halves, _mm_set_epi32(0, 0, 0xFFFF, -1)),
                      _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(0xFFFF, -1, 0, 0)), 2));
}

// Sixteen pixels of 8-bit R, G and B (in output order) to 48 interleaved bytes.
inline void store_interleaved(uint8_t* out, __m128i first, __m128i second, __m128i third) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs_low = _mm_unpacklo_epi8(first, second);
  const __m128i pairs_high = _mm_unpackhi_epi8(first, second);
  const __m128i third_low = _mm_unpacklo_epi8(third, zero);
  const __m128i third_high = _mm_unpackhi_epi8(third, zero);
  const __m128i p0 = pack_three_bytes(_mm_unpacklo_epi16(pairs_low, third_low));
  const __m128i p1 = pack_three_bytes(_mm_unpackhi_epi16(pairs_low, third_low));
  const __m128i p2 = pack_three_bytes(_mm_unpacklo_epi16(pairs_high, third_high));
  const __m128i p3 = pack_three_bytes(_mm_unpackhi_epi16(pairs_high, third_high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                   _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                   _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

// Reverses the four groups of a register and exchanges the two lumas of each: the mirror
// image of four groups.
inline __m128i mirror_groups(__m128i groups) {
  const __m128i reversed = _mm_shuffle_epi32(groups, _MM_SHUFFLE(0, 1, 2, 3));
  const __m128i luma = _mm_and_si128(reversed, _mm_set1_epi32(0x00FF00FF));
  const __m128i swapped = _mm_or_si128(_mm_slli_epi32(luma, 16), _mm_srli_epi32(luma, 16));
  return _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(0x00FF00FF), reversed), swapped);
}

// Eight groups (sixteen pixels) in two registers to 48 bytes of RGB or BGR.
template <bool blue_first>
inline void convert_eight_groups(__m128i first, __m128i second, uint8_t* out) {
  const __m128i luma_mask = _mm_set1_epi16(0x00FF);
  const __m128i y0 = _mm_and_si128(first, luma_mask);
  const __m128i y1 = _mm_and_si128(second, luma_mask);
  const Pixel_Offsets o0 = offsets_of(first);
  const Pixel_Offsets o1 = offsets_of(second);
  // Saturating packs limit every result to 0..255.
  const __m128i red = _mm_packus_epi16(_mm_add_epi16(y0, o0.red), _mm_add_epi16(y1, o1.red));
  const __m128i green =
      _mm_packus_epi16(_mm_add_epi16(y0, o0.green), _mm_add_epi16(y1, o1.green));
  const __m128i blue = _mm_packus_epi16(_mm_add_epi16(y0, o0.blue), _mm_add_epi16(y1, o1.blue));
  if constexpr (blue_first)
    store_interleaved(out, blue, green, red);
  else
    store_interleaved(out, red, green, blue);
}

template <bool blue_first>
void yuyv_row(const Yuv_Tables& t, const uint8_t* __restrict source, uint8_t* __restrict out,
              size_t groups, bool mirror) {
  constexpr size_t block = 8;  // groups per step
  const size_t blocks = groups / block;
  if (!mirror) {
    for (size_t b = 0; b < blocks; ++b, source += 4 * block, out += 6 * block) {
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
      convert_eight_groups<blue_first>(first, second, out);
    }
    for (size_t g = blocks * block; g < groups; ++g, source += 4, out += 6) {
      const Chroma c = chroma_of(t, source[1], source[3]);
      put_pixel<blue_first>(t, out, source[0], c);
      put_pixel<blue_first>(t, out + 3, source[2], c);
    }
  } else {
    // Groups from the row's end, their two lumas exchanged: an exact mirror.
    const uint8_t* end = source + groups * 4;
    for (size_t b = 0; b < blocks; ++b, out += 6 * block) {
      const uint8_t* from = end - (b + 1) * 4 * block;
      const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
      convert_eight_groups<blue_first>(mirror_groups(second), mirror_groups(first), out);
    }
    // The groups left over are the row's first ones, last in the output.
    for (size_t left = groups - blocks * block; left > 0; --left, out += 6) {
      const uint8_t* group = source + (left - 1) * 4;
      const Chroma c = chroma_of(t, group[1], group[3]);
      put_pixel<blue_first>(t, out, group[2], c);
      put_pixel<blue_first>(t, out + 3, group[0], c);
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
