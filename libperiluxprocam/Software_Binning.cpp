// Software binning: one routine per factor, sample width, combination and layout, made from
// one template so that every group's n x n reads are written out by the compiler.
//
// In place: output sample (x, y) is written to y * W' + x only after its group was read, and
// every group read later lies beyond all positions written before it. Output row y >= 1 lies
// wholly before the first input row of its own group, so those rows are made with the input
// and output known apart; row 0 shares its start with its group and is made sample by sample.

#include "libperiluxprocam/Software_Binning.h"

#include <algorithm>
#include <cstddef>

namespace zel {
namespace {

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

// One output row from the N input rows `rows[0..N-1]` of its group.
template <typename T, unsigned N, bool Colour, bool Average>
void bin_row(const T* const* rows, T* __restrict out, uint32_t width, uint32_t limit) {
  constexpr unsigned kStep = Colour ? 2 : 1;
  for (uint32_t x = 0; x < width; ++x) {
    const size_t c = group_column<N, Colour>(x);
    uint32_t sum = 0;
    for (unsigned j = 0; j < N; ++j)
      for (unsigned i = 0; i < N; ++i) sum += rows[j][c + kStep * i];
    out[x] = combine<T, N, Colour, Average>(sum, limit);
  }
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
    if (y > 0) {
      bin_row<T, N, Colour, Average>(rows, out, ow, limit);
      continue;
    }
    for (uint32_t x = 0; x < ow; ++x) {
      const size_t c = group_column<N, Colour>(x);
      uint32_t sum = 0;
      for (unsigned j = 0; j < N; ++j)
        for (unsigned i = 0; i < N; ++i) sum += rows[j][c + kStep * i];
      out[x] = combine<T, N, Colour, Average>(sum, limit);
    }
  }
}

template <typename T, unsigned N>
void bin_by(T* s, uint32_t w, uint32_t ow, uint32_t oh, bool average, bool colour,
            uint32_t limit) {
  if (colour)
    average ? bin<T, N, true, true>(s, w, ow, oh, limit) : bin<T, N, true, false>(s, w, ow, oh, limit);
  else
    average ? bin<T, N, false, true>(s, w, ow, oh, limit)
            : bin<T, N, false, false>(s, w, ow, oh, limit);
}

template <typename T>
void bin_samples(T* s, uint32_t w, uint32_t ow, uint32_t oh, unsigned n, bool average,
                 bool colour, uint32_t limit) {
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
