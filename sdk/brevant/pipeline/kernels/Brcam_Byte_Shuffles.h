#pragma once
// Byte shuffles of three-byte pixels in SSE2, which every x86-64 processor has: 48 bytes in
// three registers taken apart into planes and put together again.

#include <emmintrin.h>

#include <cstdint>

namespace brcam_kernel {

// The 48 bytes of a, b, c with their first 24 interleaved with their last 24: byte i moves
// to 2i mod 47. Three of these take 16 three-byte pixels apart into one channel of eight
// pixels per 8-byte half: red and green of the even pixels, blue of the even and red of the
// odd ones, green and blue of the odd ones; a fourth gives the three channels whole.
inline void riffle8(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i y0 = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
  const __m128i y1 = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
  const __m128i y2 = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
  a = y0;
  b = y1;
  c = y2;
}

// The inverse: the even bytes first, then the odd ones.
inline void unriffle8(__m128i& a, __m128i& b, __m128i& c) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i x0 = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
  const __m128i x1 = _mm_packus_epi16(_mm_and_si128(c, low), _mm_srli_epi16(a, 8));
  const __m128i x2 = _mm_packus_epi16(_mm_srli_epi16(b, 8), _mm_srli_epi16(c, 8));
  a = x0;
  b = x1;
  c = x2;
}

// Sixteen pixels from their three channels, stored as 48 bytes.
inline void store_pixels24(uint8_t* at, __m128i red, __m128i green, __m128i blue) {
  for (int round = 0; round < 4; ++round) unriffle8(red, green, blue);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), red);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), green);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), blue);
}

}  // namespace brcam_kernel
