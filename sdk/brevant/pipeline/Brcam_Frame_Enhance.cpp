// Balancing of frame halves and quadrants: seam statistics, the piecewise-linear seam model,
// the lookup tables built from it and their application to the frame in place.

#include "sdk/brevant/pipeline/Brcam_Frame_Enhance.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Set by tests only: the allocation that fails, counted down from the next one.
std::atomic<int> failing_allocation{0};

// The code below treats each bin as four 8-bit levels wide: a segment that starts at bin 25 starts
// at level 100.
constexpr int bins_per_channel = brcam_seam_bins;

// Reads sample `index` of a frame of bytes or of 16-bit words in the given byte order.
struct Sample_Reader {
  // The reader keeps no length, and `index` may be negative, because the statistics code reads
  // samples before the seam's origin. The caller must keep every index inside the frame.
  const uint8_t* bytes;
  bool wide;
  bool little;
  uint32_t operator()(int64_t index) const {
    if (!wide) return bytes[index];
    const uint8_t* p = bytes + 2 * index;
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : uint32_t(p[0]) << 8 | p[1];
  }
};

// Site channel of a colour sample by [swap][diagonal][phase][position parity].
constexpr uint8_t sample_channel[2][2][2][2] = {
    {{{1, 0}, {0, 2}}, {{0, 2}, {1, 0}}},
    {{{2, 0}, {0, 1}}, {{0, 1}, {2, 0}}},
};

// Virtual samples of difference 0 at levels -2 and 258 that pull the fit towards no
// difference at both ends of the level range.
void add_anchors(BrcamSeamBin* bins, uint32_t n) {
  // A difference of 0 adds nothing to sum_t or sum_ut, so just the count and the level sums
  // change. For n = 8, bin 0 gains sum_u -16 and sum_uu 32.
  bins[0].count += n;
  bins[0].sum_u += -2.0 * n;
  bins[0].sum_uu += 4.0 * n;
  BrcamSeamBin& top = bins[bins_per_channel - 1];
  top.count += n;
  top.sum_u += 258.0 * n;
  top.sum_uu += 258.0 * 258.0 * n;
}

// All five fields are plain sums, so adding two bins gives the same totals as collecting their
// samples into one.
void add_bin(BrcamSeamBin& into, const BrcamSeamBin& from) {
  into.sum_u += from.sum_u;
  into.sum_t += from.sum_t;
  into.sum_uu += from.sum_uu;
  into.sum_ut += from.sum_ut;
  into.count += from.count;
}

// Truncates toward zero after clamping to [low, high]; a value that is not a number gives low.
int64_t clamp_trunc(double value, double low, double high) {
  // The negated test also catches NaN, for which every comparison is false. Both limits are
  // checked before the cast, since converting an out-of-range double to an integer is undefined.
  if (!(value > low)) return int64_t(low);
  if (value > high) return int64_t(high);
  return int64_t(value);
}

bool exceeds(uint32_t a, uint32_t b, int32_t limit) {
  // The operands become signed before the subtraction, otherwise a smaller `a` would wrap to a
  // huge unsigned difference. Samples of up to 16 bits fit in int32_t.
  return std::abs(int32_t(a) - int32_t(b)) > limit;
}

// Fills the table from its top entry down, one segment at a time from the highest. Segment 0 has
// low = 0, so it takes whatever the segments above left and no entry stays unset. The model needs
// at least one segment.
template <class Entry>
void build_seam_table(Entry* table, const BrcamSeamModel& model, bool negate, uint32_t bits) {
  constexpr bool wide = sizeof(Entry) == 2;
  // Table entries per 8-bit level: 16 when bits is 12, so index 1600 stands for level 100.
  const double scale = wide ? double(1u << (bits - 8)) : 1.0;
  const int64_t top = wide ? (int64_t(1) << bits) - 1 : 255;
  // Wide entries hold their value in the upper `bits` bits of the word, the same layout as the
  // samples. With bits = 12 the mask is 0xFFF0.
  const uint32_t mask = wide ? ((1u << bits) - 1) << (16 - bits) : 0xFF;
  // The model gives reference minus opposite as a function of their mean. Changing the sign of
  // slope and offset exchanges the two sides, so the same formulas then correct the reference
  // side.
  const double sign = negate ? -1.0 : 1.0;
  double a = 1, b = 0;
  int64_t idx = top;
  for (int k = int(model.segment_count) - 1; k >= 0; --k) {
    const double slope = sign * model.slope[k], offset = sign * model.offset[k];
    const double x0 = 4.0 * model.segment_start[k];
    // The segment's first level on the corrected side's scale; below 0 it writes nothing.
    int64_t low = 0;
    // Segment starts are levels of the mean of both sides, while the table is indexed by the
    // corrected side, which lies half the difference below the mean. A start at 100 with a
    // difference of 4 becomes index 98 in an 8-bit table.
    if (k > 0)
      low = clamp_trunc((x0 - (slope * x0 + offset) / 2) * scale + 0.5,
                        std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // A segment too steep to invert keeps the line of the segment above.
    if (slope < 1.96875) {
      // With l the corrected side and r the other, r - l = slope * (l + r) / 2 + offset is solved
      // for r = a * l + b. Slope 0 and offset 4 give a = 1 and b = 4, so 100 maps to 104. The
      // divisor reaches zero at slope 2, which the limit above keeps away from.
      a = (1 + slope / 2) / (1 - slope / 2);
      b = offset / (1 - slope / 2);
    }
    // `idx` carries on from one segment to the next, so each entry is written once. A segment
    // whose start lies above `idx` writes nothing.
    while (low >= 0 && idx >= low) {
      if constexpr (wide) {
        // The level is brought to 16-bit scale and nudged up before the mask cuts the low bits.
        // With bits = 12, a = 1 and b = 0, index 4095 gives 65527, which masks to 65520, the same
        // sample value.
        const double v = (double(idx) / scale * a + b) * 256 + 7.5;
        table[idx] = Entry(uint32_t(clamp_trunc(v, 0, 65535)) & mask);
      } else {
        table[idx] = Entry(clamp_trunc(double(idx) * a + b + 0.5, 0, 255));
      }
      // Stops here so that `idx` never goes below the table's first entry.
      if (idx == 0) return;
      --idx;
    }
  }
}

// Spreads every step of a seam's difference steeper than `limit` per index into two ramps
// of that slope that meet it halfway.
void limit_slope(double* g, int64_t n, double limit) {
  // Neighbours are compared after earlier steps have been spread, since each ramp changes g in
  // place on both sides of the step.
  for (int64_t idx = 1; idx < n; ++idx) {
    const double delta = g[idx] - g[idx - 1];
    if (delta > limit) {
      // Both sides move by m, which leaves exactly `limit` between them. A step from 0 to 4 with
      // limit 0.5 gives m = 1.75: the lower side becomes 0.25, 0.75, 1.25, 1.75 and the upper side
      // 2.25, 2.75, 3.25, 3.75.
      const double m = (delta - limit) / 2;
      double v = g[idx - 1] + m;
      // The ramp runs back until the existing curve already lies at or above it, so values further
      // away are left as they were.
      for (int64_t j = idx - 1; j >= 0 && g[j] < v; --j, v -= limit) g[j] = v;
      v = g[idx] - m;
      for (int64_t j = idx; j < n && v < g[j]; ++j, v += limit) g[j] = v;
    } else if (delta < -limit) {
      // The mirror case for a falling step: the left side is lowered and the right side raised by
      // m.
      const double m = (-delta - limit) / 2;
      double v = g[idx - 1] - m;
      for (int64_t j = idx - 1; j >= 0 && v < g[j]; --j, v += limit) g[j] = v;
      v = g[idx] + m;
      for (int64_t j = idx; j < n && g[j] < v; ++j, v -= limit) g[j] = v;
    }
  }
}

// Turns the four seam models of one channel into one table per quadrant. The seams form a closed
// ring, so their differences ought to add up to zero at each level; what remains is shared out,
// the curves are smoothed, and the quadrants are then lifted to the brightest. `work` must hold
// four curves of n doubles.
template <class Entry>
void build_quadrant_tables(Entry* const tables[4], const BrcamSeamModel* const models[4],
                           const BrcamSeamBin* const statistics[4], double* work, uint32_t bits) {
  constexpr bool wide = sizeof(Entry) == 2;
  const uint32_t step = wide ? 1u << (bits - 8) : 1;  // table entries per 8-bit level
  const double scale = step;
  const int64_t n = wide ? int64_t(1) << bits : 256, top = n - 1;
  const uint32_t shift = wide ? 16 - bits : 0;
  double* g[4] = {work, work + n, work + 2 * n, work + 3 * n};

  // Each seam's modelled difference, less its share of the error around the centre.
  uint32_t segment[4] = {};
  for (int64_t idx = 0; idx < n; ++idx) {
    const double x = double(idx) / scale;
    // Bins are four levels wide, so one bin covers 4 * step table entries.
    const int64_t bin = idx / (4 * int64_t(step));
    double d[4], weight[4], error = 0, weights = 0;
    for (int k = 0; k < 4; ++k) {
      d[k] = models[k]->slope[segment[k]] * x + models[k]->offset[segment[k]];
      error += d[k];
      const uint32_t count = statistics[k][bin].count;
      // A seam with fewer samples takes more of the error, and an empty bin weighs more than a
      // single sample does. Counts of 100, 100, 100 and 50 give weights 0.01, 0.01, 0.01 and 0.02,
      // so the last seam absorbs two fifths. No weight is zero, so the division below is defined.
      weight[k] = count ? 1.0 / count : 2.0;
      weights += weight[k];
    }
    // After this the four values add up to zero at this level, apart from rounding.
    for (int k = 0; k < 4; ++k) g[k][idx] = d[k] - error * weight[k] / weights;
    for (int k = 0; k < 4; ++k) {
      // The test looks at idx + 1 because the new segment is first used in the next round. One
      // step per entry is enough, as neighbouring starts are at least one bin apart.
      const uint32_t next = segment[k] + 1;
      if (next < models[k]->segment_count &&
          idx + 1 >= int64_t(4) * models[k]->segment_start[next] * step)
        segment[k] = next;
    }
  }
  // The limit is half a level of difference per level of brightness; dividing by scale turns that
  // into a limit per table entry.
  for (double* row : g) limit_slope(row, n, 0.5 / scale);

  // Every quadrant raised to the brightest one at each level.
  int64_t start = 0;
  // The extra round at idx == n keeps all offsets at zero and end at top, so entries not yet
  // reached map to themselves.
  for (int64_t idx = 0; idx <= n; ++idx) {
    double offset[4] = {0, 0, 0, 0}, hi = 0;
    int64_t end = top;
    if (idx < n) {
      // Limiting each curve on its own can upset the zero sum around the ring. Removing the mean
      // restores it, so the offsets agree whichever way round they are added.
      const double mean = (g[0][idx] + g[1][idx] + g[2][idx] + g[3][idx]) / 4;
      const double a = g[0][idx] - mean, b = g[1][idx] - mean, c = g[2][idx] - mean;
      // Brightness relative to the first quadrant, added up seam by seam around the ring.
      // Differences of 2, 1 and -4 give offsets 0, 2, 3 and -1, so hi is 3 and the quadrants are
      // raised by 3, 1, 0 and 4.
      offset[1] = a;
      offset[2] = a + b;
      offset[3] = a + b + c;
      hi = std::max({0.0, offset[1], offset[2], offset[3]});
      const double lo = std::min({0.0, offset[1], offset[2], offset[3]});
      // `idx` is a level between the quadrants, while the table is indexed by a quadrant's own
      // level, so the range ends lower by half the spread. In an 8-bit table, idx 100 with a
      // spread of 4 ends at entry 98.
      end = clamp_trunc(double(idx) + 0.5 - (hi - lo) / 2, 0, double(top));
    }
    int64_t raise[4];
    for (int q = 0; q < 4; ++q)
      raise[q] = clamp_trunc((hi - offset[q]) * scale + 0.5, 0, double(n));
    // The raised index is capped at top, so bright entries saturate instead of wrapping. The
    // brightest quadrant has a raise of 0.
    for (int64_t j = start; j <= end; ++j)
      for (int q = 0; q < 4; ++q)
        tables[q][j] = Entry(uint32_t(std::min(j + raise[q], top)) << shift);
    // Each range begins right after the previous end, so no entry is skipped. If a later end is
    // lower, the entries above it are written again by the following rounds.
    start = end + 1;
  }
}

// Swap turns the sample into native order for the lookup and back for the store. The shift drops
// the bits below the sample's precision, which makes the value a valid table index.
template <class Sample, bool Swap>
inline void map_sample(uint8_t* at, const Sample* table, uint32_t shift) {
  Sample v;
  // The copy through memcpy allows a frame address that is not aligned for Sample.
  std::memcpy(&v, at, sizeof v);
  if constexpr (Swap) v = Sample(__builtin_bswap16(v));
  v = table[v >> shift];
  if constexpr (Swap) v = Sample(__builtin_bswap16(v));
  std::memcpy(at, &v, sizeof v);
}

// Eight 16-bit samples at once, the first through `even`: one wide load and store, and the
// indices from one vector shift.
template <bool Swap>
inline void map_eight(uint8_t* at, const uint16_t* even, const uint16_t* odd, __m128i count) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // SSE2 has no byte shuffle, so the two bytes of each lane are exchanged with a pair of shifts.
  if constexpr (Swap) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_srl_epi16(v, count);
  // The extract intrinsic zero-extends the lane, so samples of 0x8000 and above do not become
  // negative indices.
  __m128i out = _mm_cvtsi32_si128(even[_mm_extract_epi16(v, 0)]);
  out = _mm_insert_epi16(out, odd[_mm_extract_epi16(v, 1)], 1);
  out = _mm_insert_epi16(out, even[_mm_extract_epi16(v, 2)], 2);
  out = _mm_insert_epi16(out, odd[_mm_extract_epi16(v, 3)], 3);
  out = _mm_insert_epi16(out, even[_mm_extract_epi16(v, 4)], 4);
  out = _mm_insert_epi16(out, odd[_mm_extract_epi16(v, 5)], 5);
  out = _mm_insert_epi16(out, even[_mm_extract_epi16(v, 6)], 6);
  out = _mm_insert_epi16(out, odd[_mm_extract_epi16(v, 7)], 7);
  if constexpr (Swap) out = _mm_or_si128(_mm_slli_epi16(out, 8), _mm_srli_epi16(out, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
}

// The tables of a rectangle by row parity and column parity, counted from its first pixel.
template <class Sample>
struct Cell_Tables {
  const Sample* t[2][2];
};

// Columns go in blocks of 32, then 8, then pairs, then one last sample. The block sizes are even,
// so x stays even at each stage and `even` keeps matching the first sample of a block.
template <class Sample, bool Swap>
void map_rect(uint8_t* frame, uint64_t width, uint64_t height, uint64_t row0, uint64_t rows,
              uint64_t col0, uint64_t cols, const Cell_Tables<Sample>& cell, uint32_t shift) {
  constexpr uint64_t size = sizeof(Sample);
  for (uint64_t r = 0; r < rows; ++r) {
    const Sample* even = cell.t[r & 1][0];
    const Sample* odd = cell.t[r & 1][1];
    uint8_t* p = frame + ((row0 + r) * width + col0) * size;
    uint64_t x = 0;
    if constexpr (sizeof(Sample) == 2) {
      const __m128i count = _mm_cvtsi32_si128(int(shift));
      // The next row's part is fetched while this one is mapped: a half row is a page of its
      // own, where the processor's own prefetch would start cold on every row. The frame's
      // last row has none after it and fetches itself.
      const uint64_t next_row = row0 + r + 1 < height ? width * size : 0;
      // Thirty-two 16-bit samples are 64 bytes, so one prefetch is issued for each 64-byte stretch
      // of the row.
      for (; x + 32 <= cols; x += 32) {
        __builtin_prefetch(p + x * size + next_row, 1);
        for (uint64_t k = 0; k < 32; k += 8) map_eight<Swap>(p + (x + k) * size, even, odd, count);
      }
      for (; x + 8 <= cols; x += 8) map_eight<Swap>(p + x * size, even, odd, count);
    }
    for (; x + 1 < cols; x += 2) {
      map_sample<Sample, Swap>(p + x * size, even, shift);
      map_sample<Sample, Swap>(p + (x + 1) * size, odd, shift);
    }
    if (x < cols) map_sample<Sample, Swap>(p + x * size, even, shift);
  }
}

// Maps a rectangle of the frame through the site-channel tables `channel` (mono: [0] only).
template <class Sample>
void map_region(void* frame, uint64_t width, uint64_t height, uint64_t row0, uint64_t rows,
                uint64_t col0, uint64_t cols, const Sample* const channel[3], bool mono,
                bool diagonal, uint32_t shift, bool swap) {
  // Channel 0 fills two sites of the 2 x 2 cell: the main diagonal when `diagonal` is set, the
  // other one otherwise. The cell starts at the rectangle's first pixel, so in colour row0 and
  // col0 must be even.
  Cell_Tables<Sample> cell;
  if (mono) {
    cell = {{{channel[0], channel[0]}, {channel[0], channel[0]}}};
  } else if (diagonal) {
    cell = {{{channel[0], channel[1]}, {channel[2], channel[0]}}};
  } else {
    cell = {{{channel[1], channel[0]}, {channel[0], channel[2]}}};
  }
  auto* bytes = static_cast<uint8_t*>(frame);
  if (swap)
    map_rect<Sample, true>(bytes, width, height, row0, rows, col0, cols, cell, shift);
  else
    map_rect<Sample, false>(bytes, width, height, row0, rows, col0, cols, cell, shift);
}

bool byte_swapped(bool sixteen_bit, bool little_endian) {
  // Bytes have no order, so an 8-bit frame is never swapped.
  return sixteen_bit && little_endian != (std::endian::native == std::endian::little);
}

// Whether the 2 x 2 cell walk covers the halves (mode 1: `across` is the width) or the
// quadrants, with at least 8 samples across every seam.
bool frame_fits(uint32_t across, uint32_t along, bool mono, bool sixteen_bit, uint32_t bits) {
  // Colour statistics read four samples on each side of a seam, which is where the minimum of 8
  // comes from.
  if (along == 0 || across < 8) return false;
  // Table sizes and shifts use bits - 8 and 16 - bits, which would wrap outside this range.
  if (sixteen_bit && (bits < 8 || bits > 16)) return false;
  // In colour each half must hold whole cells, hence the multiple of 4. A width of 10 passes for
  // mono but not for colour, where the half would begin on an odd column.
  return mono ? across % 2 == 0 : across % 4 == 0 && along % 2 == 0;
}

template <class Sample>
struct Tables {
  std::unique_ptr<Sample[]> storage[3];
  const Sample* channel[3] = {};
  // Stops at the first refusal; blocks already obtained are released with `storage`. For mono,
  // channels 1 and 2 stay null.
  bool allocate(int channels, size_t entries) {
    for (int c = 0; c < channels; ++c) {
      storage[c] = BrcamAllocate<Sample>(entries);
      if (!storage[c]) return false;
      channel[c] = storage[c].get();
    }
    return true;
  }
};

template <class Sample>
int correct_half(void* frame, uint32_t width, uint32_t height, bool vertical, bool mono,
                 bool diagonal, uint32_t bits, bool little_endian, const BrcamSeamModel* models,
                 bool negate) {
  const int channels = mono ? 1 : 3;
  const bool wide = sizeof(Sample) == 2;
  Tables<Sample> tables;
  // All tables are allocated before the first sample is written, so a return of 0 leaves the frame
  // unchanged.
  if (!tables.allocate(channels, wide ? size_t(1) << bits : 256)) return 0;
  for (int c = 0; c < channels; ++c) {
    if constexpr (wide)
      BrcamBuildSeamTable16(tables.storage[c].get(), models[c], negate, bits);
    else
      BrcamBuildSeamTable8(tables.storage[c].get(), models[c], negate);
  }
  const uint32_t shift = wide ? 16 - bits : 0;
  const bool swap = byte_swapped(wide, little_endian);
  // Without negate the opposite half (left or top) takes the reference half's response.
  if (vertical) {
    const uint64_t half = width / 2;
    map_region<Sample>(frame, width, height, 0, height, negate ? half : 0, half, tables.channel,
                       mono, diagonal, shift, swap);
  } else {
    const uint64_t half = height / 2;
    map_region<Sample>(frame, width, height, negate ? half : 0, half, 0, width, tables.channel,
                       mono, diagonal, shift, swap);
  }
  return 1;
}

// Measures the seam between two halves, fits it per channel, then corrects one half. Returns 1
// when done, 0 when an allocation is refused and -22 when the frame is null or its shape does not
// fit.
int enhance_halves(void* frame, uint32_t width, uint32_t height, bool vertical, bool mono,
                   bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian) {
  if (!frame ||
      !frame_fits(vertical ? width : height, vertical ? height : width, mono, sixteen_bit, bits))
    return -22;
  BrcamSeamBin statistics[3 * bins_per_channel];
  BrcamSeamModel models[3];
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const size_t size = sixteen_bit ? 2 : 1;
  if (vertical) {
    // The origin is the first sample of the right half: `across` steps away from the seam and
    // `along` goes down the rows. The call below does the same with the lower half, stepping by
    // whole rows across the seam.
    BrcamCollectSeamStatistics(statistics, bytes + size * (width / 2), 1, width, height, mono,
                               sixteen_bit, little_endian, false, diagonal);
    BrcamFitSeamModel(models, statistics, height, mono);
  } else {
    BrcamCollectSeamStatistics(statistics, bytes + size * (height / 2) * uint64_t(width), width, 1,
                               width, mono, sixteen_bit, little_endian, diagonal, diagonal);
    BrcamFitSeamModel(models, statistics, width, mono);
  }
  // A negative sum means the reference half is the darker one in the brightest segments, and it is
  // then the half to be corrected. Correction therefore tends to raise the darker half.
  double top = models[0].top_sum;
  if (!mono) top = models[0].top_sum + models[1].top_sum + models[2].top_sum;
  const bool negate = top < 0;
  return sixteen_bit ? correct_half<uint16_t>(frame, width, height, vertical, mono, diagonal, bits,
                                              little_endian, models, negate)
                     : correct_half<uint8_t>(frame, width, height, vertical, mono, diagonal, bits,
                                             little_endian, models, negate);
}

template <class Sample>
int correct_quadrants(void* frame, uint32_t width, uint32_t height, bool mono, bool diagonal,
                      uint32_t bits, bool little_endian, const BrcamSeamBin* all_statistics,
                      const BrcamSeamModel* all_models, double* work) {
  const int channels = mono ? 1 : 3;
  const bool wide = sizeof(Sample) == 2;
  Tables<Sample> quadrant[4];  // TL, TR, BR, BL
  // Every quadrant's tables are obtained before any mapping starts, so a refusal cannot leave the
  // frame half corrected.
  for (Tables<Sample>& tables : quadrant)
    if (!tables.allocate(channels, wide ? size_t(1) << bits : 256)) return 0;
  for (int c = 0; c < channels; ++c) {
    Sample* const out[4] = {quadrant[0].storage[c].get(), quadrant[1].storage[c].get(),
                            quadrant[2].storage[c].get(), quadrant[3].storage[c].get()};
    const BrcamSeamModel* models[4];
    const BrcamSeamBin* statistics[4];
    for (int k = 0; k < 4; ++k) {
      // Models and statistics are stored seam by seam, with the channels together inside each
      // seam. `work` is filled afresh for each channel.
      models[k] = all_models + k * channels + c;
      statistics[k] = all_statistics + (k * channels + c) * bins_per_channel;
    }
    if constexpr (wide)
      BrcamBuildQuadrantTables16(out, models, statistics, work, bits);
    else
      BrcamBuildQuadrantTables8(out, models, statistics, work);
  }
  const uint32_t shift = wide ? 16 - bits : 0;
  const bool swap = byte_swapped(wide, little_endian);
  const uint64_t h = height / 2, w2 = width / 2;
  // Band by band of two rows across the whole width, so the frame is swept in its memory
  // order rather than quadrant after quadrant in page-sized half rows. Every quadrant starts
  // on an even row and column, so a band's cell is the quadrant's.
  for (int half = 0; half < 2; ++half) {
    const Tables<Sample>& left = quadrant[half ? 3 : 0];
    const Tables<Sample>& right = quadrant[half ? 2 : 1];
    for (uint64_t r = half ? h : 0, end = half ? 2 * h : h; r < end; r += 2) {
      // A mono frame may have quadrants with an odd number of rows: with h = 5 the bands are 2, 2
      // and 1 rows.
      const uint64_t rows = std::min<uint64_t>(2, end - r);
      map_region<Sample>(frame, width, height, r, rows, 0, w2, left.channel, mono, diagonal,
                         shift, swap);
      map_region<Sample>(frame, width, height, r, rows, w2, w2, right.channel, mono, diagonal,
                         shift, swap);
    }
  }
  return 1;
}

}  // namespace

// With n = 1 the next attempt fails, with n = 3 the third one. 0 switches the failure off.
void BrcamFailAllocationAt(int n) { failing_allocation.store(n); }

bool BrcamAllocationRefused() {
  int n = failing_allocation.load();
  while (n > 0) {
    // On a lost race compare_exchange_weak reloads n and the loop tries again. The caller that
    // takes the count from 1 to 0 gets true, so one setting causes one failure even across
    // threads.
    if (failing_allocation.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}

// Walks `length` positions along a seam and sorts the difference between its two sides into bins
// by mean level. The reference side lies at origin and onwards in the `across` direction, the
// opposite side before it. 16-bit input is expected to fill the upper bits of the word.
void BrcamCollectSeamStatistics(BrcamSeamBin* statistics, const void* origin, int64_t across,
                                int64_t along, uint32_t length, bool mono, bool sixteen_bit,
                                bool little_endian, bool swap, bool diagonal) {
  const int channels = mono ? 1 : 3;
  std::fill(statistics, statistics + channels * bins_per_channel, BrcamSeamBin{});
  add_anchors(statistics, length / 128);
  if (!mono) {
    add_anchors(statistics + bins_per_channel, length / 256);
    add_anchors(statistics + 2 * bins_per_channel, length / 256);
  }
  // Sample offsets from the seam's origin; every one of them read lies within the frame.
  const Sample_Reader s{static_cast<const uint8_t*>(origin), sixteen_bit, little_endian};
  // The 16-bit limits are the 8-bit ones times 256. Samples on one side may differ by 16 levels,
  // while pairs across the seam are allowed 24, leaving room for the imbalance being measured.
  const int32_t e1 = sixteen_bit ? 4096 : 16, e2 = sixteen_bit ? 6144 : 24;
  const uint32_t saturated = sixteen_bit ? 0xFF00 : 255;
  const uint32_t bin_shift = sixteen_bit ? 11 : 3;
  const double unit = sixteen_bit ? 1.0 / 256 : 1.0;
  const int phases = mono ? 1 : 2;
  const int64_t a = across;
  // Pair means per phase: [phase][0] opposite side, [phase][1] reference side.
  uint32_t previous[2][2] = {}, current[2][2] = {};
  int64_t last_edge = -1, at = 0;
  // Runs one round past the last position, because a position is counted in the round after it was
  // read. That last round reads no samples.
  for (int64_t i = 0; i <= int64_t(length); ++i) {
    if (i < int64_t(length)) {
      bool edge;
      if (mono) {
        const uint32_t m1 = s(at - a), m2 = s(at - 2 * a), p0 = s(at), p1 = s(at + a);
        current[0][0] = (m1 + m2) / 2;
        current[0][1] = (p0 + p1) / 2;
        edge = exceeds(m1, m2, e1) || exceeds(p0, p1, e1) || exceeds(p1, m2, e2);
      } else {
        // Samples of the same colour are two apart in the mosaic, so phase 0 pairs offsets -4, -2,
        // 0 and 2, and phase 1 pairs -3, -1, 1 and 3.
        const uint32_t m1 = s(at - a), m2 = s(at - 2 * a), m3 = s(at - 3 * a), m4 = s(at - 4 * a);
        const uint32_t p0 = s(at), p1 = s(at + a), p2 = s(at + 2 * a), p3 = s(at + 3 * a);
        current[0][0] = (m2 + m4) / 2;
        current[0][1] = (p0 + p2) / 2;
        current[1][0] = (m1 + m3) / 2;
        current[1][1] = (p1 + p3) / 2;
        edge = exceeds(m2, m4, e1) || exceeds(p0, p2, e1) || exceeds(p2, m4, e2) ||
               exceeds(m1, m3, e1) || exceeds(p1, p3, e1) || exceeds(p3, m3, e2);
      }
      if (edge) last_edge = i;
      at += along;
    }
    // Position i - 1 counts only when neither it nor position i lies on an edge.
    if (i - last_edge > 1) {
      const int64_t p = i - 1;
      for (int phase = 0; phase < phases; ++phase) {
        const uint32_t l = previous[phase][0], r = previous[phase][1];
        // Means at either end of the range may come from clipped samples, whose difference says
        // little about the two sides.
        if (l == 0 || r == 0 || l >= saturated || r >= saturated) continue;
        // Sides of 100 and 104 give bin 204 >> 3 = 25, u = 102 and t = 4. The 16-bit values 25600
        // and 26624 give the same bin and, through `unit`, the same sums.
        const uint32_t bin = (l + r) >> bin_shift;
        const double lu = l * unit, ru = r * unit;
        const double u = (lu + ru) / 2, t = ru - lu;
        const int channel = mono ? 0 : sample_channel[swap][diagonal][phase][p & 1];
        BrcamSeamBin& into = statistics[channel * bins_per_channel + bin];
        into.sum_u += u;
        into.sum_t += t;
        into.sum_uu += u * u;
        into.sum_ut += u * t;
        into.count += 1;
      }
    }
    std::memcpy(previous, current, sizeof previous);
  }
}

// Fits reference minus opposite as a line per segment and then joins the lines. The statistics are
// changed in place: a segment's first bin ends up with the totals of the whole segment, which the
// line fit and top_sum below rely on.
void BrcamFitSeamModel(BrcamSeamModel* models, BrcamSeamBin* statistics, uint32_t length,
                       bool mono) {
  const int channels = mono ? 1 : 3;
  for (int c = 0; c < channels; ++c) {
    BrcamSeamBin* bins = statistics + c * bins_per_channel;
    BrcamSeamModel& m = models[c];
    m = {};
    // Channel 0 has two sites per cell and so about twice the samples, hence its higher threshold.
    // For a length of 1600 the thresholds are 200 for channel 0 and 128 for the others, as 100 is
    // below the minimum.
    const uint32_t threshold = std::max(c == 0 ? length >> 3 : length >> 4, 128u);

    // Bins merge upwards until a segment holds enough samples; a short last segment joins
    // the one below it.
    uint32_t cur = 0;
    for (uint32_t j = 0; j < uint32_t(bins_per_channel); ++j) {
      // Here bins[cur] holds the sum of bins cur to j. Once the segment limit is reached, the
      // remaining bins gather in one remainder that joins the last segment.
      if (bins[cur].count >= threshold && m.segment_count < uint32_t(brcam_seam_segments)) {
        ++m.segment_count;
        m.segment_start[m.segment_count] = j + 1;
        cur = j + 1;
      } else if (j + 1 < uint32_t(bins_per_channel)) {
        add_bin(bins[cur], bins[j + 1]);
      } else if (m.segment_count == 0) {
        m.segment_count = 1;
        m.segment_start[1] = bins_per_channel;
      } else {
        // The old start of the remainder stays in segment_start[segment_count], so that entry is
        // not the end of the last segment in this case.
        add_bin(bins[m.segment_start[m.segment_count - 1]], bins[cur]);
      }
    }

    for (uint32_t j = 0; j < m.segment_count; ++j) {
      const BrcamSeamBin& b = bins[m.segment_start[j]];
      double slope = 0, offset = 0;
      if (b.count) {
        const double n = b.count;
        // Least squares from the sums: v is n times the variance of the level. It is zero when all
        // levels are equal, and the line is then drawn through the origin.
        const double v = b.sum_uu - b.sum_u * b.sum_u / n;
        if (v != 0) {
          slope = (b.sum_ut - b.sum_u * b.sum_t / n) / v;
          offset = (b.sum_t - b.sum_u * slope) / n;
        } else {
          slope = b.sum_u != 0 ? b.sum_t / b.sum_u : 0;
        }
        // Few samples: the line is drawn towards no difference.
        if (b.count < 128) {
          offset *= n / 128;
          slope *= n / 128;
        }
      }
      m.slope[j] = slope;
      m.offset[j] = offset;
    }

    // Each jump between neighbouring segments is split equally between them.
    double c_jump = 0;
    for (uint32_t j = 0; j < m.segment_count; ++j) {
      const bool last = j + 1 == m.segment_count;
      const double s = 4.0 * m.segment_start[j];
      // The last segment reaches to the end of the level range, whatever start value is stored
      // after it.
      const double e = 4.0 * (last ? bins_per_channel : m.segment_start[j + 1]);
      const double w = e - s;
      // Adds a line that is -c_jump at s and 0 at e, so the segment's start moves down by half the
      // jump while its end stays put.
      m.slope[j] += c_jump / w;
      m.offset[j] -= e * c_jump / w;
      if (last) break;
      // Half the gap at the boundary e. If this segment ends at 2 and the next begins at 6, c_jump
      // is 2 and both meet at 4. The change below is 0 at s, so the join already made there is
      // kept.
      c_jump = ((m.offset[j + 1] - m.offset[j]) + e * (m.slope[j + 1] - m.slope[j])) / 2;
      m.slope[j] += c_jump / w;
      m.offset[j] -= s * c_jump / w;
    }
  }
  for (int c = 0; c < channels; ++c) {
    // The fit gives each channel at least one segment, so the index of the last one is valid.
    const BrcamSeamModel& m = models[c];
    models[c].top_sum =
        statistics[c * bins_per_channel + m.segment_start[m.segment_count - 1]].sum_t;
  }
}

void BrcamBuildSeamTable8(uint8_t* table, const BrcamSeamModel& model, bool negate) {
  // An 8-bit table has one entry per level, so `bits` has no influence on the result here.
  build_seam_table(table, model, negate, 8);
}

void BrcamBuildSeamTable16(uint16_t* table, const BrcamSeamModel& model, bool negate,
                           uint32_t bits) {
  build_seam_table(table, model, negate, bits);
}

void BrcamBuildQuadrantTables8(uint8_t* const tables[4], const BrcamSeamModel* const models[4],
                               const BrcamSeamBin* const statistics[4], double* work) {
  build_quadrant_tables(tables, models, statistics, work, 8);
}

void BrcamBuildQuadrantTables16(uint16_t* const tables[4], const BrcamSeamModel* const models[4],
                                const BrcamSeamBin* const statistics[4], double* work,
                                uint32_t bits) {
  build_quadrant_tables(tables, models, statistics, work, bits);
}

int BrcamFrameEnhanceMode1(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian) {
  return enhance_halves(frame, width, height, true, mono, sixteen_bit, bits, diagonal,
                        little_endian);
}

int BrcamFrameEnhanceMode2(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian) {
  return enhance_halves(frame, width, height, false, mono, sixteen_bit, bits, diagonal,
                        little_endian);
}

int BrcamBalanceQuadrants(void* frame, uint32_t width, uint32_t height, bool mono, bool sixteen_bit,
                          uint32_t bits, bool diagonal, bool little_endian,
                          BrcamSeamBin* statistics, BrcamSeamModel* models, double* work) {
  const int channels = mono ? 1 : 3;
  const uint64_t w = width, h2 = height / 2, w2 = width / 2;
  // Seam k runs from quadrant k (opposite side) to quadrant k + 1 (reference side), walking
  // around the centre: TR - TL, BR - TR, BL - BR, TL - BL.
  struct Seam {
    uint64_t origin;
    int64_t across, along;
    uint32_t length;
    bool swap, diagonal;
  };
  // Each seam is walked from the frame's outer edge towards the centre. Where the walk starts on
  // an odd row or column, the colour pattern appears shifted, and `swap` and `diagonal` are
  // adjusted to name the right channels. In colour, seam 1 starts at an even row and an odd
  // column, so its diagonal flag is inverted.
  const Seam seams[4] = {
      {w2, 1, int64_t(w), uint32_t(h2), false, diagonal},
      {h2 * w + w - 1, int64_t(w), -1, uint32_t(w2), !diagonal, !diagonal},
      {(height - 1) * w + w2 - 1, -1, -int64_t(w), uint32_t(h2), true, diagonal},
      {(h2 - 1) * w, -int64_t(w), 1, uint32_t(w2), diagonal, !diagonal},
  };
  const auto* bytes = static_cast<const uint8_t*>(frame);
  const size_t size = sixteen_bit ? 2 : 1;
  for (int k = 0; k < 4; ++k) {
    const Seam& seam = seams[k];
    BrcamSeamBin* seam_statistics = statistics + k * channels * bins_per_channel;
    BrcamCollectSeamStatistics(seam_statistics, bytes + size * seam.origin, seam.across, seam.along,
                               seam.length, mono, sixteen_bit, little_endian, seam.swap,
                               seam.diagonal);
    // The fit must follow the collection for each seam, and all four seams must be done before the
    // correction, since each quadrant's table depends on the whole ring.
    BrcamFitSeamModel(models + k * channels, seam_statistics, seam.length, mono);
  }
  return sixteen_bit ? correct_quadrants<uint16_t>(frame, width, height, mono, diagonal, bits,
                                                   little_endian, statistics, models, work)
                     : correct_quadrants<uint8_t>(frame, width, height, mono, diagonal, bits,
                                                  little_endian, statistics, models, work);
}

int BrcamFrameEnhanceMode4(void* frame, uint32_t width, uint32_t height, bool mono,
                           bool sixteen_bit, uint32_t bits, bool diagonal, bool little_endian) {
  // The second call exchanges the dimensions, because seams run both ways and each half must meet
  // the size rules in both directions.
  if (!frame || !frame_fits(width, height, mono, sixteen_bit, bits) ||
      !frame_fits(height, width, mono, sixteen_bit, bits))
    return -22;
  const size_t channels = mono ? 1 : 3;
  const size_t n = sixteen_bit ? size_t(1) << bits : 256;
  // Four seams per channel, and in `work` four curves with one value per table entry. These
  // buffers are released on return, also when one of them was refused.
  auto statistics = BrcamAllocate<BrcamSeamBin>(4 * channels * bins_per_channel);
  auto models = BrcamAllocate<BrcamSeamModel>(4 * channels);
  auto work = BrcamAllocate<double>(4 * n);
  if (!statistics || !models || !work) return 0;
  return BrcamBalanceQuadrants(frame, width, height, mono, sixteen_bit, bits, diagonal,
                               little_endian, statistics.get(), models.get(), work.get());
}
