#pragma once
// The border pass and the bilinear interior of the Bayer demosaic, shared by the pipeline's
// demosaic stage and the handle-free demosaic functions.
//
// A pixel's colour code comes from a 16-byte table: entry 4p + 2 x (column parity) + (row
// parity) for pattern p; 1 is green, 0 and 2 the two chroma colours, and a pixel of code c
// keeps its own sample in output sample c. Rows are stored top-down or bottom-up; the fourth
// sample of a 4-sample pixel is never written.

#include <cstddef>
#include <cstdint>

namespace zel {

template <typename Sample>
void DemosaicBorder(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                    uint32_t width, uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                    size_t stride, bool top_down);

// Columns 2 to width - 3 of rows 2 to height - 3.
template <typename Sample>
void DemosaicBilinearInterior(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                              uint32_t width, uint32_t height, unsigned samples_per_pixel,
                              size_t stride, bool top_down);

// Border pass (when both sides are at least 4) and interior.
template <typename Sample>
void DemosaicBilinear(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                      uint32_t width, uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                      size_t stride, bool top_down) {
  if (width / 2 > 1 && height / 2 > 1)
    DemosaicBorder(pattern, table, in, out, width, height, maxv, samples_per_pixel, stride,
                   top_down);
  DemosaicBilinearInterior(pattern, table, in, out, width, height, samples_per_pixel, stride,
                           top_down);
}

}  // namespace zel
