/*
 * Turns a raw mosaic, one sample per pixel, into three-colour pixels by averaging neighbours. The
 * work is split by position: one entry point fills the frame two pixels wide from whichever 3x3
 * neighbours exist, the other fills the inside, where neighbours can be read without bounds
 * checks. The two write disjoint pixels, so a full image needs both, in either order. Inside, each
 * row's colour layout is worked out once; 8-bit three-sample rows then go through a 16-pixel SSSE3
 * loop when the processor has it, and a scalar loop finishes the row with identical results. Input
 * rows are packed at the image width, while output rows are `stride` samples apart and may run
 * bottom-up.
 */
#include "libperiluxprocam/Demosaic_Kernels.h"

#include <immintrin.h>

#include <array>

namespace zel {
namespace {

// One interior row. `GreenEven`: the green pixels of this row sit on even columns; `C`: the
// chroma code of this row's other pixels. Every average is a sum shifted right.
template <typename Sample, unsigned Spp, bool GreenEven, unsigned C>
void interior_row(const Sample* __restrict up, const Sample* __restrict mid,
                  const Sample* __restrict down, Sample* __restrict o, uint32_t first,
                  uint32_t last) {
  // Codes 0 and 2 are the two chromas and 1 is green, so 2 - C is the chroma this row lacks.
  constexpr unsigned D = 2 - C;
  // At a green site, this row's chroma lies left and right and the other one above and below.
  // Green itself is the mean of the site and its upper-left neighbour, not the raw sample alone.
  auto green = [&](uint32_t x) {
    Sample* p = o + static_cast<size_t>(x) * Spp;
    p[1] = static_cast<Sample>((unsigned{mid[x]} + up[x - 1]) >> 1);
    p[C] = static_cast<Sample>((unsigned{mid[x - 1]} + mid[x + 1]) >> 1);
    p[D] = static_cast<Sample>((unsigned{up[x]} + down[x]) >> 1);
  };
  // At a chroma site the four edge neighbours are green and the four diagonal ones hold the other
  // chroma. The sums are unsigned, so four 16-bit samples cannot overflow.
  auto chroma = [&](uint32_t x) {
    Sample* p = o + static_cast<size_t>(x) * Spp;
    p[C] = mid[x];
    p[1] = static_cast<Sample>((unsigned{up[x]} + down[x] + mid[x - 1] + mid[x + 1]) >> 2);
    p[D] = static_cast<Sample>((unsigned{up[x - 1]} + up[x + 1] + down[x - 1] + down[x + 1]) >> 2);
  };
  // `first` is even (2); pixels come in pairs of an even and an odd column.
  uint32_t x = first;
  for (; x + 1 <= last; x += 2) {
    if constexpr (GreenEven) {
      green(x);
      chroma(x + 1);
    } else {
      chroma(x);
      green(x + 1);
    }
  }
  // An odd width leaves one even column over: width 7 gives last = 4, so the pair (2, 3) is
  // followed by column 4 alone.
  if (x <= last) {
    if constexpr (GreenEven)
      green(x);
    else
      chroma(x);
  }
}

// Sixteen interior pixels at a time for 8-bit samples and 3-sample pixels, with the same
// integer arithmetic as interior_row: two-value means as (a + b) >> 1, four-value means in
// 16-bit lanes. Returns the column from which interior_row takes the remaining pixels (an
// even one).
constexpr std::array<uint8_t, 16> interleave_mask(int chunk, int plane) {
  std::array<uint8_t, 16> m{};
  for (int i = 0; i < 16; ++i) {
    const int byte = 16 * chunk + i;
    // A set high bit makes the byte shuffle write zero, which lets the three shuffled planes be
    // ORed together. For example, chunk 1, i = 0 is output byte 16: 16 % 3 = 1 and 16 / 3 = 5, so
    // only plane 1's mask picks a value there, that of lane 5.
    m[static_cast<size_t>(i)] = byte % 3 == plane ? static_cast<uint8_t>(byte / 3) : 0x80;
  }
  return m;
}

// Floors like the scalar shift: for 3 and 4 the rounding average is 4, the low bit of 3 ^ 4 is 1,
// and the result is 3.
__attribute__((target("ssse3"))) inline __m128i mean2(__m128i a, __m128i b) {
  // The rounding-up average less the bit it added.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Divides the sum of four by 4. The largest sum of widened bytes, 4 * 255 = 1020, fits a 16-bit
// lane.
__attribute__((target("ssse3"))) inline __m128i sum4_half(__m128i a, __m128i b, __m128i c,
                                                          __m128i d) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d)), 2);
}

__attribute__((target("ssse3"))) inline __m128i mean4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = sum4_half(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z),
                               _mm_unpacklo_epi8(c, z), _mm_unpacklo_epi8(d, z));
  const __m128i hi = sum4_half(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z),
                               _mm_unpackhi_epi8(c, z), _mm_unpackhi_epi8(d, z));
  // Each lane is at most 255 here, so the saturating pack changes no value and puts the lanes back
  // in their original order.
  return _mm_packus_epi16(lo, hi);
}

constexpr std::array<uint8_t, 16> kInterleave[3][3] = {
    {interleave_mask(0, 0), interleave_mask(0, 1), interleave_mask(0, 2)},
    {interleave_mask(1, 0), interleave_mask(1, 1), interleave_mask(1, 2)},
    {interleave_mask(2, 0), interleave_mask(2, 1), interleave_mask(2, 2)}};

// Must be called only after has_ssse3() returned true, since the target attribute lets these
// instructions be emitted whatever the build's baseline is.
__attribute__((target("ssse3"))) uint32_t interior_row_ssse3(const uint8_t* up, const uint8_t* mid,
                                                             const uint8_t* down, uint8_t* o,
                                                             uint32_t last, bool green_even,
                                                             unsigned c) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m128i masks[3][3];
  for (int k = 0; k < 3; ++k)
    for (int p = 0; p < 3; ++p) masks[k][p] = load(kInterleave[k][p].data());
  // 0xFF on the green lanes.
  const __m128i green =
      green_even ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(static_cast<short>(0xFF00));
  // Blocks start on even columns, so lane parity equals column parity and one mask serves the
  // whole row.
  auto pick = [&](__m128i on_green, __m128i on_chroma) {
    return _mm_or_si128(_mm_and_si128(green, on_green), _mm_andnot_si128(green, on_chroma));
  };
  uint32_t x = 2;
  // A block reads up to column x + 16, at most last + 1, which is still inside the row, and writes
  // no pixel beyond `last`. Width 20 gives last = 17: one block covers columns 2 to 17 and 18 is
  // returned. Width 19 runs no block and returns 2.
  for (; x + 15 <= last; x += 16) {
    const __m128i m = load(mid + x), ml = load(mid + x - 1), mr = load(mid + x + 1);
    const __m128i u = load(up + x), ul = load(up + x - 1), ur = load(up + x + 1);
    const __m128i d = load(down + x), dl = load(down + x - 1), dr = load(down + x + 1);
    const __m128i g = pick(mean2(m, ul), mean4(u, d, ml, mr));
    const __m128i own = pick(mean2(ml, mr), m);                      // this row's chroma
    const __m128i other = pick(mean2(u, d), mean4(ul, ur, dl, dr));  // the other chroma
    // Planes are in output sample order, so this row's chroma goes first or third depending on its
    // code.
    const __m128i planes[3] = {c == 0 ? own : other, g, c == 0 ? other : own};
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(planes[0], masks[k][0]),
                                                  _mm_shuffle_epi8(planes[1], masks[k][1])),
                                     _mm_shuffle_epi8(planes[2], masks[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 3 * static_cast<size_t>(x) + 16 * k), v);
    }
  }
  return x;
}

// The static keeps the answer, so the processor is queried once and not for every row.
bool has_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

template <typename Sample, unsigned Spp>
void interior(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out, uint32_t width,
              uint32_t height, size_t stride, bool top_down) {
  // Below 5 there is no interior pixel, and for widths under 3 the unsigned `width - 3` further
  // down would wrap. At exactly 5, column 2 is the only one.
  if (width < 5 || height < 5) return;
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    const Sample* mid = in + static_cast<size_t>(y) * width;
    const Sample* up = mid - width;
    const Sample* down = mid + width;
    Sample* o = out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride;
    // Two columns describe the whole row because the colours repeat every two columns. Columns 0
    // and 1 stand for even and odd, which matches the even starting column of the row loops.
    const uint8_t even = BayerCode(table, pattern, 0, y);
    const uint8_t odd = BayerCode(table, pattern, 1, y);
    const bool green_even = even == 1;
    const uint8_t c = green_even ? odd : even;
    const uint32_t last = width - 3;
    uint32_t first = 2;
    // The shuffle masks lay out packed byte triples, so wider samples and four-sample pixels take
    // the scalar path for the whole row.
    if constexpr (sizeof(Sample) == 1 && Spp == 3) {
      if (has_ssse3()) first = interior_row_ssse3(up, mid, down, o, last, green_even, c);
    }
    // The vector loop may have finished the row already.
    if (first > last) continue;
    // The layout becomes template arguments here, which keeps these tests out of the per-pixel
    // loop.
    if (green_even) {
      if (c == 0)
        interior_row<Sample, Spp, true, 0>(up, mid, down, o, first, last);
      else
        interior_row<Sample, Spp, true, 2>(up, mid, down, o, first, last);
    } else {
      if (c == 0)
        interior_row<Sample, Spp, false, 0>(up, mid, down, o, first, last);
      else
        interior_row<Sample, Spp, false, 2>(up, mid, down, o, first, last);
    }
  }
}

}  // namespace

// Needs a width of at least 2 once the height reaches 5, because the middle rows address columns 1
// and width - 2 unconditionally. Where the left and right columns overlap, as at width 3, a pixel
// is simply computed twice with the same result.
template <typename Sample>
void DemosaicBorder(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                    uint32_t width, uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                    size_t stride, bool top_down) {
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t own = BayerCode(table, pattern, x, y);
    int64_t sums[3] = {0, 0, 0};
    uint32_t counts[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        // Signed arithmetic makes the neighbour left of column 0 come out as -1, which the next
        // test rejects, instead of wrapping.
        const int64_t nx = static_cast<int64_t>(x) + dx, ny = static_cast<int64_t>(y) + dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const uint8_t code =
            BayerCode(table, pattern, static_cast<uint32_t>(nx), static_cast<uint32_t>(ny));
        // The pixel's own colour is copied from its raw sample, so neighbours of that colour are
        // not needed.
        if (code == own) continue;
        sums[code] += in[static_cast<size_t>(ny) * width + static_cast<size_t>(nx)];
        ++counts[code];
      }
    }
    Sample* o = out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride +
                static_cast<size_t>(x) * samples_per_pixel;
    for (int m = 2; m >= 0; --m) {
      if (m == own) {
        o[m] = in[static_cast<size_t>(y) * width + x];
      } else if (counts[m] == 0) {
        // Tiny images can lack a colour nearby; a 1x1 image has no neighbours, so both missing
        // colours become 0.
        o[m] = 0;
      } else {
        const double q = static_cast<double>(sums[m]) / counts[m];
        // The conversion truncates, so a sum of 7 over 2 neighbours gives 3. The limit `maxv`
        // applies to averages only.
        o[m] = q > maxv ? static_cast<Sample>(maxv) : static_cast<Sample>(q);
      }
    }
  };
  for (uint32_t y = 0; y < height; ++y) {
    // Written as y + 2 so that small heights do not wrap; with a height of 4 or less every row is
    // handled whole.
    const bool whole_row = y < 2 || y + 2 >= height;
    if (whole_row) {
      for (uint32_t x = 0; x < width; ++x) pixel(x, y);
    } else {
      pixel(0, y);
      pixel(1, y);
      pixel(width - 2, y);
      pixel(width - 1, y);
    }
  }
}

// Any sample count other than 4 is treated as 3. With 4, the fourth sample of each pixel is left
// unwritten. No maximum is needed, since a floored mean cannot exceed its largest input.
template <typename Sample>
void DemosaicBilinearInterior(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                              uint32_t width, uint32_t height, unsigned samples_per_pixel,
                              size_t stride, bool top_down) {
  if (samples_per_pixel == 4)
    interior<Sample, 4>(pattern, table, in, out, width, height, stride, top_down);
  else
    interior<Sample, 3>(pattern, table, in, out, width, height, stride, top_down);
}

// The template bodies live in this source file, so other units can link only the sample types
// instantiated here.
template void DemosaicBorder<uint8_t>(unsigned, const uint8_t*, const uint8_t*, uint8_t*, uint32_t,
                                      uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBorder<uint16_t>(unsigned, const uint8_t*, const uint16_t*, uint16_t*,
                                       uint32_t, uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBilinearInterior<uint8_t>(unsigned, const uint8_t*, const uint8_t*, uint8_t*,
                                                uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBilinearInterior<uint16_t>(unsigned, const uint8_t*, const uint16_t*,
                                                 uint16_t*, uint32_t, uint32_t, unsigned, size_t,
                                                 bool);

}  // namespace zel
