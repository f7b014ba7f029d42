// The copy of a queued image into the caller's buffer, with its conversions. It runs on the
// caller's thread for every pulled frame: word-at-a-time loops, byte shuffles for grey where
// the processor has them, and no allocation.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>

#include <immintrin.h>

#include "libperiluxprocam/BaseImpl.h"

namespace zel {
namespace {

// The grey weights as 16-bit fixed-point factors: (v * K) >> 16 gives exactly v * c truncated
// to an integer for every 8-bit v.
constexpr uint32_t kRed = 19595, kGreen = 38470, kBlue = 7471;

constexpr bool exact(uint32_t k, double c) {
  for (uint32_t v = 0; v < 256; ++v)
    if ((v * k) >> 16 != static_cast<uint32_t>(v * c)) return false;
  return true;
}
static_assert(exact(kRed, 0.299) && exact(kGreen, 0.587) && exact(kBlue, 0.114));
static_assert(std::endian::native == std::endian::little);  // the word form of widen_row

// The three weighted products of each 8-bit value.
constexpr std::array<uint8_t, 256> weight_table(uint32_t k) {
  std::array<uint8_t, 256> t{};
  for (uint32_t v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>((v * k) >> 16);
  return t;
}
constexpr std::array<uint8_t, 256> kRedTable = weight_table(kRed);
constexpr std::array<uint8_t, 256> kGreenTable = weight_table(kGreen);
constexpr std::array<uint8_t, 256> kBlueTable = weight_table(kBlue);

// Sixteen pixels of RGB24 to grey with byte shuffles: the three channels are gathered into
// lanes of 16 bits, where the high half of v * K is exactly (v * K) >> 16. Returns the pixels
// done (a multiple of 16).
__attribute__((target("ssse3"))) uint32_t grey_row_ssse3(const uint8_t* s, uint8_t* d,
                                                          uint32_t w) {
  auto mask = [](std::initializer_list<int> lanes) {
    alignas(16) int8_t m[16];
    int i = 0;
    for (const int l : lanes) m[i++] = static_cast<int8_t>(l);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
  };
  const __m128i b0 = mask({0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
  const __m128i b1 = mask({-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1});
  const __m128i b2 = mask({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13});
  const __m128i g0 = mask({1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
  const __m128i g1 = mask({-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1});
  const __m128i g2 = mask({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14});
  const __m128i r0 = mask({2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
  const __m128i r1 = mask({-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1});
  const __m128i r2 = mask({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15});
  const __m128i zero = _mm_setzero_si128();
  const __m128i kr = _mm_set1_epi16(static_cast<short>(kRed));
  const __m128i kg = _mm_set1_epi16(static_cast<short>(kGreen));
  const __m128i kb = _mm_set1_epi16(static_cast<short>(kBlue));
  uint32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const auto* p = reinterpret_cast<const __m128i*>(s + 3 * x);
    const __m128i v0 = _mm_loadu_si128(p), v1 = _mm_loadu_si128(p + 1), v2 = _mm_loadu_si128(p + 2);
    const __m128i b = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)),
                                   _mm_shuffle_epi8(v2, b2));
    const __m128i g = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)),
                                   _mm_shuffle_epi8(v2, g2));
    const __m128i r = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)),
                                   _mm_shuffle_epi8(v2, r2));
    auto half = [&](__m128i (*unpack)(__m128i, __m128i)) {
      return _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(unpack(r, zero), kr),
                                         _mm_mulhi_epu16(unpack(g, zero), kg)),
                           _mm_mulhi_epu16(unpack(b, zero), kb));
    };
    const __m128i lo = half([](__m128i a, __m128i c) { return _mm_unpacklo_epi8(a, c); });
    const __m128i hi = half([](__m128i a, __m128i c) { return _mm_unpackhi_epi8(a, c); });
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
  }
  return x;
}

void grey_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t w, uint32_t pixel) {
  if (pixel == 3) {
    // Four pixels at a time as three little-endian words, each weight from its table.
    const auto grey = [](uint32_t b, uint32_t g, uint32_t r) {
      return static_cast<uint8_t>(kRedTable[r] + kGreenTable[g] + kBlueTable[b]);
    };
    uint32_t x = 0;
    if (__builtin_cpu_supports("ssse3")) x = grey_row_ssse3(s, d, w);
    for (; x + 4 <= w; x += 4) {
      uint32_t a[3];
      std::memcpy(a, s + 3 * x, sizeof a);
      d[x] = grey(a[0] & 0xFF, (a[0] >> 8) & 0xFF, (a[0] >> 16) & 0xFF);
      d[x + 1] = grey(a[0] >> 24, a[1] & 0xFF, (a[1] >> 8) & 0xFF);
      d[x + 2] = grey((a[1] >> 16) & 0xFF, a[1] >> 24, a[2] & 0xFF);
      d[x + 3] = grey((a[2] >> 8) & 0xFF, (a[2] >> 16) & 0xFF, a[2] >> 24);
    }
    for (; x < w; ++x)
      d[x] = static_cast<uint8_t>(((s[3 * x + 2] * kRed) >> 16) + ((s[3 * x + 1] * kGreen) >> 16) +
                                  ((s[3 * x] * kBlue) >> 16));
  } else {
    for (uint32_t x = 0; x < w; ++x)
      d[x] = static_cast<uint8_t>(((s[4 * x + 2] * kRed) >> 16) + ((s[4 * x + 1] * kGreen) >> 16) +
                                  ((s[4 * x] * kBlue) >> 16));
  }
}

void widen_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t w) {
  // Four pixels at a time as three little-endian words in and four out.
  uint32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    uint32_t a[3];
    std::memcpy(a, s + 3 * x, sizeof a);
    const uint32_t o[4] = {a[0] & 0xFFFFFFu, ((a[0] >> 24) | (a[1] << 8)) & 0xFFFFFFu,
                           ((a[1] >> 16) | (a[2] << 16)) & 0xFFFFFFu, a[2] >> 8};
    std::memcpy(d + 4 * x, o, sizeof o);
  }
  for (; x < w; ++x) {
    d[4 * x] = s[3 * x];
    d[4 * x + 1] = s[3 * x + 1];
    d[4 * x + 2] = s[3 * x + 2];
    d[4 * x + 3] = 0;
  }
}

void narrow_row(const uint8_t* __restrict s, uint8_t* __restrict d, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x) {
    d[3 * x] = s[4 * x];
    d[3 * x + 1] = s[4 * x + 1];
    d[3 * x + 2] = s[4 * x + 2];
  }
}

}  // namespace

void CopyOutPixels(const uint8_t* src, size_t src_row, uint32_t src_bits, uint8_t* dst,
                   size_t dst_row, uint32_t out_bits, uint32_t w, uint32_t h, bool mono) {
  if (out_bits == src_bits && dst_row == src_row) {
    std::memcpy(dst, src, src_row * h);
    return;
  }
  const uint32_t src_pixel = src_bits / 8;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* __restrict s = src + y * src_row;
    uint8_t* __restrict d = dst + y * dst_row;
    if (out_bits == src_bits) {
      std::memcpy(d, s, std::min(src_row, dst_row));
    } else if (out_bits == 24) {  // from 32 bits: the fourth byte is dropped
      narrow_row(s, d, w);
    } else if (out_bits == 8) {
      if (mono) {
        for (uint32_t x = 0; x < w; ++x) d[x] = s[src_pixel * x];
      } else {
        grey_row(s, d, w, src_pixel);
      }
    } else if (out_bits == 32) {  // from 24 bits: a fourth byte 0
      widen_row(s, d, w);
    }
  }
}

}  // namespace zel
