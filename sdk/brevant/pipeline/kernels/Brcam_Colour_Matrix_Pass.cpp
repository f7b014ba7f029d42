// The colour-matrix passes over 24-, 32- and 48-bit pixels. Output channel c of a pixel is
// the sum of the first three Q12 coefficients of row c times the pixel's channels, shifted
// down by 12 (by 8 after each 16-bit channel is cut to 12 bits) and saturated; all three
// come from the channels as they were. The work is integer only, so every processor level
// gives the same bytes: the vector loops use the SSE2 that every x86-64 processor has
// (16-bit multiplies with 32-bit sums, saturating packs), the tails the same sums in scalar.

#include <emmintrin.h>

#include <cstring>

#include "sdk/brevant/pipeline/kernels/Brcam_Byte_Shuffles.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

using brcam_kernel::riffle8;
using brcam_kernel::unriffle8;

struct Row {
  int32_t c0, c1, c2;
};

Row row_of(const BrcamQ12Matrix* matrix, int c) {
  return {matrix->coef[4 * c], matrix->coef[4 * c + 1], matrix->coef[4 * c + 2]};
}

int32_t sum(const Row& r, int32_t p0, int32_t p1, int32_t p2) {
  return r.c0 * p0 + r.c1 * p1 + r.c2 * p2;
}

uint8_t to8(int32_t s) {
  s >>= 12;
  return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
}

uint16_t to16(int32_t s) {
  s >>= 8;
  return uint16_t(s < 0 ? 0 : s > 65535 ? 65535 : s);
}

// Two coefficients as the 16-bit pair of every 32-bit lane: `low` multiplies the lane's
// first 16-bit value, `high` its second.
__m128i pair(int32_t low, int32_t high) {
  return _mm_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// The row's two multiplier lanes: (c0, c1) for interleaved first and second channels and
// (c2, 0) for the third channel widened to 32 bits.
struct Vector_Row {
  __m128i first_second, third;
  explicit Vector_Row(const Row& r) : first_second(pair(r.c0, r.c1)), third(pair(r.c2, 0)) {}
  // Sums of four pixels: their first and second channels interleaved as 16-bit pairs, and
  // their third channel in 32-bit lanes.
  __m128i sums(__m128i first_second_values, __m128i third_values) const {
    return _mm_add_epi32(_mm_madd_epi16(first_second_values, first_second),
                         _mm_madd_epi16(third_values, third));
  }
};

// Eight pixels' first and second channels as 16-bit pairs (four pixels per register) and
// their third channel in 32-bit lanes.
struct Eight_Pixels {
  __m128i pairs_low, pairs_high, third_low, third_high;
  // From bytes: `first_second` holds the first and second channels byte-interleaved, the
  // low half of `third` the third channel.
  Eight_Pixels(__m128i first_second, __m128i third) {
    const __m128i zero = _mm_setzero_si128();
    pairs_low = _mm_unpacklo_epi8(first_second, zero);
    pairs_high = _mm_unpackhi_epi8(first_second, zero);
    const __m128i third16 = _mm_unpacklo_epi8(third, zero);
    third_low = _mm_unpacklo_epi16(third16, zero);
    third_high = _mm_unpackhi_epi16(third16, zero);
  }
};

// The same on 16-bit values: 24 values, value i to 2i mod 23; three take 8 six-byte pixels
// apart.
void riffle16(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i y0 = _mm_unpacklo_epi16(a, _mm_unpackhi_epi64(b, b));
  const __m128i y1 = _mm_unpacklo_epi16(_mm_unpackhi_epi64(a, a), c);
  const __m128i y2 = _mm_unpacklo_epi16(b, _mm_unpackhi_epi64(c, c));
  a = y0;
  b = y1;
  c = y2;
}

// Even 16-bit values of v in its low half, odd ones in its high half.
__m128i split16(__m128i v) {
  v = _mm_shufflelo_epi16(v, 0xD8);
  v = _mm_shufflehi_epi16(v, 0xD8);
  return _mm_shuffle_epi32(v, 0xD8);
}

void unriffle16(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i s0 = split16(a), s1 = split16(b), s2 = split16(c);
  a = _mm_unpacklo_epi64(s0, s1);
  b = _mm_unpacklo_epi64(s2, _mm_unpackhi_epi64(s0, s0));
  c = _mm_unpackhi_epi64(s1, s2);
}

// One channel of eight pixels as 16-bit values from the sums of two groups of four, shifted
// by 12; the unsigned pack that follows saturates them to 0..255.
__m128i shifted8(__m128i low4, __m128i high4) {
  return _mm_packs_epi32(_mm_srai_epi32(low4, 12), _mm_srai_epi32(high4, 12));
}

// Sums shifted by 8 and saturated to 0..65535: moved down by 32768 for the signed pack, then
// back up.
__m128i shifted16(__m128i low4, __m128i high4) {
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(_mm_srai_epi32(low4, 8), bias),
                                         _mm_sub_epi32(_mm_srai_epi32(high4, 8), bias));
  return _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000)));
}

}  // namespace

void BrcamApplyColourMatrix24(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count) {
  const Row rows[3] = {row_of(matrix, 0), row_of(matrix, 1), row_of(matrix, 2)};
  const size_t whole = count & ~size_t(3);
  size_t i = 0;
  const Vector_Row vector_rows[3] = {Vector_Row(rows[0]), Vector_Row(rows[1]), Vector_Row(rows[2])};
  // Channel k of eight pixels, as 16-bit values.
  const auto channel = [&](int k, const Eight_Pixels& p) {
    return shifted8(vector_rows[k].sums(p.pairs_low, p.third_low),
                    vector_rows[k].sums(p.pairs_high, p.third_high));
  };
  for (; i + 16 <= whole; i += 16) {
    uint8_t* at = pixels + 3 * i;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
    for (int round = 0; round < 3; ++round) riffle8(a, b, c);
    const Eight_Pixels even(_mm_unpacklo_epi8(a, _mm_unpackhi_epi64(a, a)), b);
    const Eight_Pixels odd(_mm_unpacklo_epi8(_mm_unpackhi_epi64(b, b), c), _mm_unpackhi_epi64(c, c));
    // Back in the same halves, then together again.
    __m128i x = _mm_packus_epi16(channel(0, even), channel(1, even));
    __m128i y = _mm_packus_epi16(channel(2, even), channel(0, odd));
    __m128i z = _mm_packus_epi16(channel(1, odd), channel(2, odd));
    for (int round = 0; round < 3; ++round) unriffle8(x, y, z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), y);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), z);
  }
  for (; i < whole; ++i) {
    uint8_t* p = pixels + 3 * i;
    const int32_t p0 = p[0], p1 = p[1], p2 = p[2];
    for (int k = 0; k < 3; ++k) p[k] = to8(sum(rows[k], p0, p1, p2));
  }
}

void BrcamApplyColourMatrix32(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count) {
  const Row rows[3] = {row_of(matrix, 0), row_of(matrix, 1), row_of(matrix, 2)};
  const size_t whole = count & ~size_t(1);
  size_t i = 0;
  // Channels 0 and 2 of a pixel sit as the 16-bit pair of its 32-bit lane once masked, 1
  // (beside the fourth byte) once shifted down by a byte.
  const __m128i zero_two[3] = {pair(rows[0].c0, rows[0].c2), pair(rows[1].c0, rows[1].c2),
                               pair(rows[2].c0, rows[2].c2)};
  const __m128i one[3] = {pair(rows[0].c1, 0), pair(rows[1].c1, 0), pair(rows[2].c1, 0)};
  const __m128i bytes_0_2 = _mm_set1_epi32(0x00FF00FF);
  for (; i + 8 <= whole; i += 8) {
    uint8_t* at = pixels + 4 * i;
    __m128i sums[3][2];
    for (int h = 0; h < 2; ++h) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * h));
      const __m128i even = _mm_and_si128(v, bytes_0_2);
      const __m128i odd = _mm_and_si128(_mm_srli_epi32(v, 8), bytes_0_2);
      for (int k = 0; k < 3; ++k)
        sums[k][h] = _mm_add_epi32(_mm_madd_epi16(even, zero_two[k]), _mm_madd_epi16(odd, one[k]));
    }
    const __m128i red = shifted8(sums[0][0], sums[0][1]);
    const __m128i green = shifted8(sums[1][0], sums[1][1]);
    const __m128i blue = shifted8(sums[2][0], sums[2][1]);
    const __m128i red_blue = _mm_packus_epi16(red, blue);
    const __m128i greens = _mm_packus_epi16(green, green);
    const __m128i red_green = _mm_unpacklo_epi8(red_blue, greens);
    const __m128i blue_green = _mm_unpacklo_epi8(_mm_unpackhi_epi64(red_blue, red_blue), greens);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi16(red_green, blue_green));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi16(red_green, blue_green));
  }
  for (; i < whole; ++i) {
    uint8_t* p = pixels + 4 * i;
    const int32_t p0 = p[0], p1 = p[1], p2 = p[2];
    for (int k = 0; k < 3; ++k) p[k] = to8(sum(rows[k], p0, p1, p2));
    p[3] = p[1];
  }
}

void BrcamApplyColourMatrix48(const BrcamQ12Matrix* matrix, uint8_t* pixels, size_t count) {
  const Row rows[3] = {row_of(matrix, 0), row_of(matrix, 1), row_of(matrix, 2)};
  const size_t whole = count & ~size_t(3);
  size_t i = 0;
  const Vector_Row vector_rows[3] = {Vector_Row(rows[0]), Vector_Row(rows[1]), Vector_Row(rows[2])};
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= whole; i += 8) {
    uint8_t* at = pixels + 6 * i;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
    for (int round = 0; round < 3; ++round) riffle16(a, b, c);
    a = _mm_srli_epi16(a, 4);
    b = _mm_srli_epi16(b, 4);
    c = _mm_srli_epi16(c, 4);
    const __m128i pairs_low = _mm_unpacklo_epi16(a, b), pairs_high = _mm_unpackhi_epi16(a, b);
    const __m128i third_low = _mm_unpacklo_epi16(c, zero), third_high = _mm_unpackhi_epi16(c, zero);
    __m128i out[3];
    for (int k = 0; k < 3; ++k)
      out[k] = shifted16(vector_rows[k].sums(pairs_low, third_low),
                         vector_rows[k].sums(pairs_high, third_high));
    for (int round = 0; round < 3; ++round) unriffle16(out[0], out[1], out[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), out[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), out[2]);
  }
  for (; i < whole; ++i) {
    uint8_t* p = pixels + 6 * i;
    uint16_t v[3];
    std::memcpy(v, p, 6);
    const int32_t a0 = v[0] >> 4, a1 = v[1] >> 4, a2 = v[2] >> 4;
    for (int k = 0; k < 3; ++k) v[k] = to16(sum(rows[k], a0, a1, a2));
    std::memcpy(p, v, 6);
  }
}
