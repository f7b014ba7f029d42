#pragma once
// The library's digital binning of raw frames, the same for every model: each n x n group of
// samples becomes one, summed (clamped to the depth) or averaged, in the frame's own buffer.

#include <cstdint>

namespace zel {

// The binned size of a frame side: floor(size / factor) rounded down to even; the size itself
// for a factor below 2.
inline uint32_t BinnedSize(uint32_t size, unsigned factor) {
  return factor < 2 ? size : (size / factor) & ~1u;
}

// Bins `width` x `height` samples (bytes for `bits` up to 8, else 16-bit words of `bits`
// bits) by `factor` 2 to 8 in place: the result is BinnedSize(width) x BinnedSize(height)
// samples from the buffer's start, rows back to back; the rest of the buffer stays as it was.
// `average` non-zero: the truncated mean of each group, else its sum clamped to the largest
// value of `bits`. `colour` non-zero: a 2 x 2 colour mosaic, each group of the samples of one
// colour (every second column and row), so that the result is a mosaic of the same phase.
// Any other factor leaves the buffer as it is.
void BinSamplesInPlace(void* samples, uint32_t width, uint32_t height, uint8_t factor,
                       uint8_t average, unsigned bits, uint8_t colour);

}  // namespace zel
