#pragma once
// On-host balancing of raw frames whose halves or quadrants respond differently to the same
// light: the difference across a centre line is measured per site channel as a function of
// level, modelled as a continuous piecewise-linear function and turned into lookup tables
// that are applied to the frame in place.
//
// Levels and differences are in 8-bit units (16-bit samples divided by 256). The site
// channels of a 2 x 2 mosaic cell: channel 0 is the diagonal pair that the diagonal flag
// selects (set: even row even column and odd row odd column; clear: the other diagonal),
// channel 1 the other site of even rows, channel 2 the other site of odd rows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// One brightness bin of one channel: the least-squares sums of the cross-seam difference t
// (reference side minus opposite side) over the level u.
struct BrcamSeamBin {
  double sum_u = 0;
  double sum_t = 0;
  double sum_uu = 0;
  double sum_ut = 0;
  uint32_t count = 0;
};

constexpr int brcam_seam_bins = 64;  // bin k holds the levels [4k, 4k + 4)
constexpr int brcam_seam_segments = 8;

// The fitted difference of one channel of one seam: segment j covers the bins from
// segment_start[j] up to the next segment's first bin (64 after the last) and models the
// difference at level x as slope[j] * x + offset[j]; the segments meet without a step.
struct BrcamSeamModel {
  uint32_t segment_count = 0;
  uint32_t segment_start[brcam_seam_segments + 1] = {};
  double slope[brcam_seam_segments] = {};
  double offset[brcam_seam_segments] = {};
  double top_sum = 0;  // summed difference over the brightest segment
};

// Accumulates the statistics of one seam into 1 (mono) or 3 channels of 64 bins each,
// overwriting them. Positions run from `origin` (the sample at offset 0 of the first one) in
// steps of `along` samples; at each position the sample k * `across` away is s(k), with
// s(0) ... s(3) on the reference side and s(-1) ... s(-4) on the opposite side, all of them
// within the frame. 16-bit samples are read in the byte order that `little_endian` names;
// `swap` and `diagonal` place each colour sample in its site channel.
void BrcamCollectSeamStatistics(BrcamSeamBin* statistics, const void* origin, int64_t across,
                                int64_t along, uint32_t length, bool mono, bool sixteen_bit,
                                bool little_endian, bool swap, bool diagonal);
// Fits 1 or 3 models to the statistics of a seam of `length` positions; the statistics are
// changed by the merging of bins into segments (a segment's sums end up in its first bin).
void BrcamFitSeamModel(BrcamSeamModel* models, BrcamSeamBin* statistics, uint32_t length,
                       bool mono);

// The table that maps the corrected half onto the other half's response; `negate` uses the
// model with every slope and offset negated. 256 entries, or 2^bits entries of 16-bit
// samples with their significant bits at the top.
void BrcamBuildSeamTable8(uint8_t* table, const BrcamSeamModel& model, bool negate);
void BrcamBuildSeamTable16(uint16_t* table, const BrcamSeamModel& model, bool negate,
                           uint32_t bits);

// The four quadrant tables (TL, TR, BR, BL) of one channel from the models and statistics of
// the four seams around the centre; `work` holds 4 x N doubles, N the table length.
void BrcamBuildQuadrantTables8(uint8_t* const tables[4], const BrcamSeamModel* const models[4],
                               const BrcamSeamBin* const statistics[4], double* work);
void BrcamBuildQuadrantTables16(uint16_t* const tables[4], const BrcamSeamModel* const models[4],
                                const BrcamSeamBin* const statistics[4], double* work,
                                uint32_t bits);

// The balancing modes, in place: 1 left and right halves, 2 top and bottom halves, 4 the
// four quadrants. `bits` is the number of significant bits of 16-bit samples (8 to 16),
// `diagonal` selects the pair of site channel 0 and `little_endian` the byte order of
// 16-bit samples. 1 when done; 0 when memory ran out and -22 for a frame the cell walk
// cannot cover, both with the frame unchanged.
int BrcamFrameEnhanceMode1(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian);
int BrcamFrameEnhanceMode2(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian);
int BrcamFrameEnhanceMode4(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian);

// Mode 4 on caller-supplied working storage: statistics of 4 seams x 1 or 3 channels, their
// models and 4 x N doubles (the tables are allocated here); the frame checks are the caller's.
int BrcamBalanceQuadrants(void* frame, uint32_t width, uint32_t height, bool mono, bool sixteen_bit,
                          uint32_t bits, bool diagonal, bool little_endian,
                          BrcamSeamBin* statistics, BrcamSeamModel* models, double* work);

// The enhancement's one way to allocate: value-initialised storage, or null when memory runs
// out. Tests make the n-th allocation from now fail (0: none fails).
void BrcamFailAllocationAt(int n);
bool BrcamAllocationRefused();
template <class T>
std::unique_ptr<T[]> BrcamAllocate(size_t count) {
  if (BrcamAllocationRefused()) return nullptr;
  try {
    return std::make_unique<T[]>(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
