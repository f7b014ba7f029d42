#pragma once
// The Bayer demosaic: the border pass, the bilinear interior (shared by the pipeline's
// demosaic stage and the handle-free demosaic functions), and the pipeline's three other
// methods, which fill the interior after the border pass: the threshold-based variable number
// of gradients, the directional method and the homogeneity-directed method.
//
// A pixel's colour code comes from a 16-byte table: entry 4p + 2 x (column parity) + (row
// parity) for pattern p; 1 is green, 0 and 2 the two chroma colours, and a pixel of code c
// keeps its own sample in output sample c. Rows are stored top-down or bottom-up; the fourth
// sample of a 4-sample pixel is never written.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zel {

// The colour code of the pixel at column x, row y of pattern `pattern`.
inline uint8_t BayerCode(const uint8_t* table, unsigned pattern, uint32_t x, uint32_t y) {
  return table[4 * pattern + 2 * (x & 1) + (y & 1)];
}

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

// Method 1: eight gradients around each interior pixel; the directions whose gradient is at
// most the smallest plus half the largest give the estimates, averaged. Border pass first.
template <typename Sample>
void DemosaicVng(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                 uint32_t width, uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                 size_t stride, bool top_down);

// Method 2: green along the least-cost of four directions, then the chroma samples led by the
// greens already stored in `out`. Border pass first.
template <typename Sample>
void DemosaicDirectional(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                         uint32_t width, uint32_t height, uint32_t maxv,
                         unsigned samples_per_pixel, size_t stride, bool top_down);

// The chroma at a pixel of green `b` on a line through greens `a` and `c` with chroma `s` and
// `e` at those two places: following the green linearly where `b` lies strictly between them,
// else the chroma mean corrected by the green's curvature.
int InterpolateByGreen(int a, int b, int c, int s, int e);

// The work images of method 3, grown to the largest frame they served and kept from frame to
// frame. The candidate and luma/chroma images are in the layout of the output (its row pitch
// and pixel size) with rows top-down; the four maps hold one element per pixel, row-major.
template <typename Sample>
struct Homogeneity_Buffers {
  std::vector<Sample> candidate[2];  // 0: green along rows (H), 1: along columns (V)
  std::vector<Sample> ycc[2];        // (Y, Cb, Cr) of each candidate in samples 0, 1, 2
  std::vector<Sample> lumaTolerance, chromaTolerance;
  std::vector<Sample> count[2];
  void fit(uint32_t width, uint32_t height, size_t stride);
  void release();
};

// Method 3: two candidate images (green interpolated along rows and along columns), each
// pixel taken from the one whose neighbourhood is the more homogeneous in luma and chroma,
// then refined with medians of colour differences. Border pass first. `bgr`: red is output
// sample 2.
template <typename Sample>
void DemosaicHomogeneity(Homogeneity_Buffers<Sample>& buffers, unsigned pattern,
                         const uint8_t* table, const Sample* in, Sample* out, uint32_t width,
                         uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                         size_t stride, bool top_down, bool bgr);

// BT.601 luma and chroma of one pixel, offset by 16 and 128 times maxv / 255 and each limited
// to 0..maxv.
template <typename Sample>
void RgbToYCbCr(unsigned red, unsigned green, unsigned blue, Sample* y, Sample* cb, Sample* cr,
                uint32_t maxv);

// The steps of method 3 on the candidates' luma/chroma images (layout of Homogeneity_Buffers),
// over the interior; each reads the ring one pixel outside it.
// Per pixel, the luma tolerance and the chroma tolerance (the latter at most the element's
// largest value).
template <typename Sample>
void BuildToleranceMaps(const Sample* ycc_h, const Sample* ycc_v, uint32_t width, uint32_t height,
                        Sample* luma_tolerance, Sample* chroma_tolerance,
                        unsigned samples_per_pixel, size_t stride);
// Per pixel and candidate, the neighbours (below, right, then left, above) within both
// tolerances, with the centre counting once for H and H's count so far for V; both maps are
// cleared over the whole frame first.
template <typename Sample>
void CountHomogeneity(const Sample* ycc_h, const Sample* ycc_v, const Sample* luma_tolerance,
                      const Sample* chroma_tolerance, uint32_t width, uint32_t height,
                      Sample* count_h, Sample* count_v, unsigned samples_per_pixel,
                      size_t stride);
// Per interior pixel, candidate H when its counts summed over the 3 x 3 window are the
// smaller, else candidate V, into `out` (rows stored as `top_down` says).
template <typename Sample>
void SelectByHomogeneity(const Sample* candidate_h, const Sample* candidate_v,
                         const Sample* count_h, const Sample* count_v, uint32_t width,
                         uint32_t height, Sample* out, unsigned samples_per_pixel, size_t stride,
                         bool top_down);

// The mean of the two middle values of `n` values (sorted in place), n even.
int MedianOfInts(int* values, int n);

}  // namespace zel
