#include "camera/Sample_Extremes.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace Orvix {
namespace {

static_assert(std::endian::native == std::endian::little);

// SSE2 has 16-bit minimum and maximum for signed lanes only. With the top bit flipped,
// unsigned samples compare as signed ones in the same order, and flipping it back restores
// them.
inline __m128i flip_top_bit(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi16(INT16_MIN)); }

struct Lane_Extremes {
  __m128i high = _mm_set1_epi16(INT16_MIN);  // 0, top bit flipped
  __m128i low = _mm_set1_epi16(INT16_MAX);   // 65535, top bit flipped
  void take(__m128i v) {
    v = flip_top_bit(v);
    high = _mm_max_epi16(high, v);
    low = _mm_min_epi16(low, v);
  }
  void take(const Lane_Extremes& other) {
    high = _mm_max_epi16(high, other.high);
    low = _mm_min_epi16(low, other.low);
  }
  void read(uint16_t& maximum, uint16_t& minimum) const {
    alignas(16) uint16_t h[8], l[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(h), flip_top_bit(high));
    _mm_store_si128(reinterpret_cast<__m128i*>(l), flip_top_bit(low));
    maximum = *std::max_element(h, h + 8);
    minimum = *std::min_element(l, l + 8);
  }
};

// Sixteen samples per step in two independent pairs of lanes, the rest one by one. `high`
// and `low` come in holding the extremes of samples before these and go out holding all.
template <bool Shift, bool Write, bool Track>
void pass(const uint8_t* in, uint16_t* out, size_t count, unsigned shift, uint16_t& high,
          uint16_t& low) {
  const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
  Lane_Extremes a, b;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i + 16));
    if constexpr (Shift) {
      v0 = _mm_sll_epi16(v0, by);
      v1 = _mm_sll_epi16(v1, by);
    }
    if constexpr (Write) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), v1);
    }
    if constexpr (Track) {
      a.take(v0);
      b.take(v1);
    }
  }
  if constexpr (Track) {
    a.take(b);
    uint16_t h = 0, l = 0;
    a.read(h, l);
    high = std::max(high, h);
    low = std::min(low, l);
  }
  for (; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, in + 2 * i, 2);
    if constexpr (Shift) v = static_cast<uint16_t>(v << shift);
    if constexpr (Write) out[i] = v;
    high = std::max(high, v);
    low = std::min(low, v);
  }
}

// The same, 32 samples per step, on processors with 256-bit integer vectors, which also have
// unsigned 16-bit minimum and maximum (the baseline build asks at run time); the rest of the
// frame goes the 128-bit way.
template <bool Shift, bool Write, bool Track>
__attribute__((target("avx2"))) void pass_wide(const uint8_t* in, uint16_t* out, size_t count,
                                               unsigned shift, uint16_t& high, uint16_t& low) {
  const __m128i by = _mm_cvtsi32_si128(static_cast<int>(shift));
  __m256i high_a = _mm256_setzero_si256(), high_b = high_a;
  __m256i low_a = _mm256_set1_epi16(-1), low_b = low_a;
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i));
    __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i + 32));
    if constexpr (Shift) {
      v0 = _mm256_sll_epi16(v0, by);
      v1 = _mm256_sll_epi16(v1, by);
    }
    if constexpr (Write) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), v1);
    }
    if constexpr (Track) {
      high_a = _mm256_max_epu16(high_a, v0);
      high_b = _mm256_max_epu16(high_b, v1);
      low_a = _mm256_min_epu16(low_a, v0);
      low_b = _mm256_min_epu16(low_b, v1);
    }
  }
  if constexpr (Track) {
    alignas(32) uint16_t h[16], l[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(h), _mm256_max_epu16(high_a, high_b));
    _mm256_store_si256(reinterpret_cast<__m256i*>(l), _mm256_min_epu16(low_a, low_b));
    high = std::max(high, *std::max_element(h, h + 16));
    low = std::min(low, *std::min_element(l, l + 16));
  }
  pass<Shift, Write, Track>(in + 2 * i, Write ? out + i : out, count - i, shift, high, low);
}

template <bool Shift, bool Write, bool Track>
void run_pass(const uint8_t* in, uint16_t* out, size_t count, unsigned shift, uint16_t& maximum,
              uint16_t& minimum) {
  static const bool wide = __builtin_cpu_supports("avx2");
  uint16_t high = 0, low = 65535;
  if (wide)
    pass_wide<Shift, Write, Track>(in, out, count, shift, high, low);
  else
    pass<Shift, Write, Track>(in, out, count, shift, high, low);
  if constexpr (Track) {
    maximum = high;
    minimum = low;
  }
}

}  // namespace

void sample_extremes(const uint16_t* samples, size_t count, uint16_t& maximum,
                     uint16_t& minimum) {
  run_pass<false, false, true>(reinterpret_cast<const uint8_t*>(samples), nullptr, count, 0,
                               maximum, minimum);
}

void shift_samples(const uint8_t* in, uint16_t* out, size_t count, unsigned shift, bool track,
                   uint16_t& maximum, uint16_t& minimum) {
  if (shift == 0) {
    track ? run_pass<false, true, true>(in, out, count, 0, maximum, minimum)
          : run_pass<false, true, false>(in, out, count, 0, maximum, minimum);
  } else {
    track ? run_pass<true, true, true>(in, out, count, shift, maximum, minimum)
          : run_pass<true, true, false>(in, out, count, shift, maximum, minimum);
  }
}

}  // namespace Orvix
