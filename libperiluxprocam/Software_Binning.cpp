// Software binning: one routine per factor, sample width, combination and layout, made from
// one template so that every group's n x n reads are written out by the compiler.
//
// In place: output sample (x, y) is written to y * W' + x only after its group was read, and
// every group read later lies beyond all positions written before it. Output row y >= 1 lies
// wholly before the first input row of its own group, so those rows are made with the input
// and output known apart; row 0 shares its start with its group and is made sample by sample.

#include "libperiluxprocam/Software_Binning.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>

namespace zel {
namespace {

// ---- Factor 2, eight output samples a step (SSE2, which every x86-64 processor has). ----

// The even and the odd words of 16 words (a: words 0-7, b: 8-15), in order.
inline void split_words(__m128i a, __m128i b, __m128i* even, __m128i* odd) {
  a = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xD8), 0xD8), 0xD8);
  b = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xD8), 0xD8), 0xD8);
  *even = _mm_unpacklo_epi64(a, b);
  *odd = _mm_unpackhi_epi64(a, b);
}

// The even and the odd pairs of words of 16 words: the two colours of a mosaic row each take
// every second pair.
inline void split_pairs(__m128i a, __m128i b, __m128i* even, __m128i* odd) {
  a = _mm_shuffle_epi32(a, 0xD8);
  b = _mm_shuffle_epi32(b, 0xD8);
  *even = _mm_unpacklo_epi64(a, b);
  *odd = _mm_unpackhi_epi64(a, b);
}

template <bool Colour>
inline void split(__m128i a, __m128i b, __m128i* even, __m128i* odd) {
  if constexpr (Colour)
    split_pairs(a, b, even, odd);
  else
    split_words(a, b, even, odd);
}

// Eight outputs from the 16 words of each of the group's two rows (a0, b0 and a1, b1): for
// sums, saturating adds (a sum past 65535 is past every limit) and the limit; for means, the
// quarters and the remainders summed apart, so that no word overflows:
// floor((a + b + c + d) / 4) = sum of x / 4 + floor(sum of x mod 4 / 4).
template <bool Colour, bool Average>
inline __m128i bin2_words(__m128i a0, __m128i b0, __m128i a1, __m128i b1, __m128i limit) {
  if constexpr (Average) {
    const __m128i three = _mm_set1_epi16(3);
    const __m128i qa = _mm_add_epi16(_mm_srli_epi16(a0, 2), _mm_srli_epi16(a1, 2));
    const __m128i qb = _mm_add_epi16(_mm_srli_epi16(b0, 2), _mm_srli_epi16(b1, 2));
    const __m128i ra = _mm_add_epi16(_mm_and_si128(a0, three), _mm_and_si128(a1, three));
    const __m128i rb = _mm_add_epi16(_mm_and_si128(b0, three), _mm_and_si128(b1, three));
    __m128i qe, qo, re, ro;
    split<Colour>(qa, qb, &qe, &qo);
    split<Colour>(ra, rb, &re, &ro);
    return _mm_add_epi16(_mm_add_epi16(qe, qo), _mm_srli_epi16(_mm_add_epi16(re, ro), 2));
  } else {
    __m128i e, o;
    split<Colour>(_mm_adds_epu16(a0, a1), _mm_adds_epu16(b0, b1), &e, &o);
    const __m128i sum = _mm_adds_epu16(e, o);
    return _mm_sub_epi16(sum, _mm_subs_epu16(sum, limit));  // the smaller of sum and limit
  }
}

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The vector part of one output row of factor 2; the number of outputs it made. Output x
// starts at input column 2x in both layouts when x is a multiple of 8.
template <bool Colour, bool Average>
uint32_t bin2_row(const uint16_t* r0, const uint16_t* r1, uint16_t* out, uint32_t ow,
                  uint32_t limit) {
  const __m128i top = _mm_set1_epi16(static_cast<short>(limit));
  uint32_t x = 0;
  for (; x + 8 <= ow; x += 8) {
    const size_t c = size_t{2} * x;
    const __m128i v = bin2_words<Colour, Average>(load(r0 + c), load(r0 + c + 8), load(r1 + c),
                                                  load(r1 + c + 8), top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
  }
  return x;
}

template <bool Colour, bool Average>
uint32_t bin2_row(const uint8_t* r0, const uint8_t* r1, uint8_t* out, uint32_t ow, uint32_t limit) {
  // Bytes widened to words: the sums of four bytes fit a word.
  const __m128i top = _mm_set1_epi16(static_cast<short>(limit));
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 0;
  for (; x + 8 <= ow; x += 8) {
    const size_t c = size_t{2} * x;
    const __m128i p0 = load(r0 + c), p1 = load(r1 + c);
    const __m128i v =
        bin2_words<Colour, Average>(_mm_unpacklo_epi8(p0, zero), _mm_unpackhi_epi8(p0, zero),
                                    _mm_unpacklo_epi8(p1, zero), _mm_unpackhi_epi8(p1, zero), top);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, v));
  }
  return x;
}

// The group of output column x starts at input column N x (monochrome) or 2N (x / 2) + x mod 2
// (colour), and its columns are `Step` apart (1 or 2).
template <unsigned N, bool Colour>
constexpr size_t group_column(uint32_t x) {
  if constexpr (Colour)
    return size_t{2} * N * (x >> 1) + (x & 1);
  else
    return size_t{N} * x;
}

template <typename T, unsigned N, bool Colour, bool Average>
inline T combine(uint32_t sum, uint32_t limit) {
  if constexpr (Average)
    return static_cast<T>(sum / (N * N));
  else
    return static_cast<T>(std::min(sum, limit));
}

// Outputs `from` to `width` - 1 of one row from the N input rows `rows[0..N-1]` of its
// group, each written after its group was read.
template <typename T, unsigned N, bool Colour, bool Average>
void bin_samples_from(const T* const* rows, T* out, uint32_t from, uint32_t width, uint32_t limit) {
  constexpr unsigned kStep = Colour ? 2 : 1;
  for (uint32_t x = from; x < width; ++x) {
    const size_t c = group_column<N, Colour>(x);
    uint32_t sum = 0;
    for (unsigned j = 0; j < N; ++j)
      for (unsigned i = 0; i < N; ++i) sum += rows[j][c + kStep * i];
    out[x] = combine<T, N, Colour, Average>(sum, limit);
  }
}

// One output row that lies apart from its input rows.
template <typename T, unsigned N, bool Colour, bool Average>
void bin_row(const T* const* rows, T* __restrict out, uint32_t width, uint32_t limit) {
  uint32_t x = 0;
  if constexpr (N == 2) x = bin2_row<Colour, Average>(rows[0], rows[1], out, width, limit);
  bin_samples_from<T, N, Colour, Average>(rows, out, x, width, limit);
}

template <typename T, unsigned N, bool Colour, bool Average>
void bin(T* s, uint32_t w, uint32_t ow, uint32_t oh, uint32_t limit) {
  constexpr unsigned kStep = Colour ? 2 : 1;
  for (uint32_t y = 0; y < oh; ++y) {
    // The first input row of the group, and the rows `kStep` apart from it.
    const size_t first = Colour ? size_t{2} * N * (y >> 1) + (y & 1) : size_t{N} * y;
    const T* rows[N];
    for (unsigned j = 0; j < N; ++j) rows[j] = s + (first + kStep * j) * w;
    T* out = s + size_t{y} * ow;
    if (y > 0)
      bin_row<T, N, Colour, Average>(rows, out, ow, limit);
    else
      bin_samples_from<T, N, Colour, Average>(rows, out, 0, ow, limit);
  }
}

template <typename T, unsigned N>
void bin_by(T* s, uint32_t w, uint32_t ow, uint32_t oh, bool average, bool colour, uint32_t limit) {
  if (colour)
    average ? bin<T, N, true, true>(s, w, ow, oh, limit)
            : bin<T, N, true, false>(s, w, ow, oh, limit);
  else
    average ? bin<T, N, false, true>(s, w, ow, oh, limit)
            : bin<T, N, false, false>(s, w, ow, oh, limit);
}

template <typename T>
void bin_samples(T* s, uint32_t w, uint32_t ow, uint32_t oh, unsigned n, bool average, bool colour,
                 uint32_t limit) {
  switch (n) {
    case 2:
      return bin_by<T, 2>(s, w, ow, oh, average, colour, limit);
    case 3:
      return bin_by<T, 3>(s, w, ow, oh, average, colour, limit);
    case 4:
      return bin_by<T, 4>(s, w, ow, oh, average, colour, limit);
    case 5:
      return bin_by<T, 5>(s, w, ow, oh, average, colour, limit);
    case 6:
      return bin_by<T, 6>(s, w, ow, oh, average, colour, limit);
    case 7:
      return bin_by<T, 7>(s, w, ow, oh, average, colour, limit);
    default:
      return bin_by<T, 8>(s, w, ow, oh, average, colour, limit);
  }
}

}  // namespace

void BinSamplesInPlace(void* samples, uint32_t width, uint32_t height, uint8_t factor,
                       uint8_t average, unsigned bits, uint8_t colour) {
  if (!samples || factor < 2 || factor > 8) return;
  const uint32_t ow = BinnedSize(width, factor), oh = BinnedSize(height, factor);
  if (ow == 0 || oh == 0) return;
  // The sum of 64 samples of 16 bits fits in 32 bits.
  if (bits > 8) {
    const uint32_t limit = 0xFFFFu >> (16 - std::min(bits, 16u));
    bin_samples(static_cast<uint16_t*>(samples), width, ow, oh, factor, average != 0, colour != 0,
                limit);
  } else {
    const uint32_t limit = 0xFFu >> (8 - std::max(bits, 1u));
    bin_samples(static_cast<uint8_t*>(samples), width, ow, oh, factor, average != 0, colour != 0,
                limit);
  }
}

}  // namespace zel
