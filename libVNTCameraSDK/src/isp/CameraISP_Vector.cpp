// The vector row steps of the image processor: 128-bit integer vectors with the SSE4.1 and
// SSSE3 instructions (byte shuffles, blends, 32-bit multiplies and unsigned packs). Each
// function carries the target attribute and runs only when the processor has both
// instruction sets, so the library itself stays at the baseline x86-64 level. The columns a
// step leaves at the end of a row go through the scalar form of the same rule.

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

// Intrinsics of these sets compile only inside a function with the matching target, and a lambda
// counts as a function of its own. That is why the lambdas that use vectors repeat the attribute,
// while the plain integer ones go without it.
#define VNT_VECTOR __attribute__((target("sse4.1,ssse3")))

namespace vnt::isp {
namespace {

// ----- Constant shuffles, built by the compiler ------------------------------------------

struct Bytes16 {
  // The alignment is required: table() reads these bytes with an aligned load, which faults on an
  // address that is not a multiple of 16.
  alignas(16) uint8_t b[16];
};

// Three 16-byte blocks of 3-byte pixels from 16-byte sources: block k, source c.
struct Interleave3 {
  Bytes16 m[3][3];
};

// Output byte p = 16k + i belongs to pixel p / 3 and channel p % 3. With one_source the three
// tables of a block are equal, so a single shuffle repeats a grey value over the three channels.
constexpr Interleave3 make_interleave3(bool one_source) {
  Interleave3 t{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        const int p = 16 * k + i, pixel = p / 3, channel = p % 3;
        // A shuffle index with its top bit set yields zero, so the three shuffled sources can be
        // joined with OR. Block 1, byte 0 is p = 16: pixel 5, channel 1, so source 1 supplies its
        // byte 5 and the tables of sources 0 and 2 hold 0x80 there.
        t.m[k][c].b[i] = static_cast<uint8_t>(one_source || channel == c ? pixel : 0x80);
      }
  return t;
}

constexpr Interleave3 kInterleave3 = make_interleave3(false);
constexpr Interleave3 kGrey3 = make_interleave3(true);
constexpr Bytes16 kReverse = {{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};

VNT_VECTOR inline __m128i load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
VNT_VECTOR inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
VNT_VECTOR inline __m128i table(const Bytes16& t) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(t.b));
}
// Even 16-bit lanes from a, odd ones from b.
VNT_VECTOR inline __m128i even_odd(__m128i a, __m128i b) { return _mm_blend_epi16(a, b, 0xAA); }
// A 32-bit lane whose low half is a and high half b, for the multiply-adds.
VNT_VECTOR inline __m128i pair(int a, int b) {
  // The casts through uint16_t keep the sign bits of a negative low half out of the high half:
  // pair(-20, 300) gives 0x012CFFEC. Both arguments must fit in 16 signed bits for the
  // multiply-adds to see their true values.
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                         static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
}
VNT_VECTOR inline __m128i clamp32(__m128i v, __m128i hi) {
  return _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), hi);
}
// Bytes of 8 16-bit values (saturated to 0..255) into a plane.
VNT_VECTOR inline void put8(uint8_t* plane, __m128i v) {
  // The pack reads its input as signed, so -3 becomes 0 and 300 becomes 255. Storing the low 8
  // bytes leaves the plane beyond them untouched.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(plane), _mm_packus_epi16(v, v));
}

}  // namespace

// ----- Input ---------------------------------------------------------------------------

// Whether some sample of the group exceeds its four neighbours by 31 or more. The left
// neighbours are already final, and a group without a hot sample changes none of its own,
// so a group that passes this test is left exactly as the scalar rule leaves it.
VNT_VECTOR void hot_pixels_vector(const uint8_t* up, uint8_t* cur, const uint8_t* down, int x0,
                                  int x1, int s) {
  const __m128i t = _mm_set1_epi8(31);
  // There is no unsigned byte comparison, so "d at least 31" is tested as max(d, 31) == d. The
  // saturating subtraction gives 0 where the neighbour is the larger one, which can't pass the
  // test.
  const auto over = [&](__m128i p, __m128i n) VNT_VECTOR {
    const __m128i d = _mm_subs_epu8(p, n);
    return _mm_cmpeq_epi8(_mm_max_epu8(d, t), d);
  };
  // The row is read s samples to the left of x0 and s samples past x1 - 1, so the caller keeps
  // that margin inside the buffer.
  int x = x0;
  for (; x + 16 <= x1; x += 16) {
    const __m128i p = load(cur + x);
    const __m128i hot = _mm_and_si128(_mm_and_si128(over(p, load(up + x)), over(p, load(down + x))),
                                      _mm_and_si128(over(p, load(cur + x - s)), over(p, load(cur + x + s))));
    // The whole group is redone in order, because replacing a hot sample changes the left
    // neighbour of the sample s columns on and may change its verdict.
    if (_mm_movemask_epi8(hot) != 0) hot_pixels<uint8_t>(up, cur, down, x, x + 16, s, true);
  }
  hot_pixels<uint8_t>(up, cur, down, x, x1, s, true);
}

VNT_VECTOR void hot_pixels_vector(const uint16_t* up, uint16_t* cur, const uint16_t* down, int x0,
                                  int x1, int s) {
  const __m128i t = _mm_set1_epi16(31);
  // The same test as for bytes, on unsigned 16-bit lanes, so samples above 32767 compare
  // correctly.
  const auto over = [&](__m128i p, __m128i n) VNT_VECTOR {
    const __m128i d = _mm_subs_epu16(p, n);
    return _mm_cmpeq_epi16(_mm_max_epu16(d, t), d);
  };
  int x = x0;
  for (; x + 8 <= x1; x += 8) {
    const __m128i p = load(cur + x);
    const __m128i hot = _mm_and_si128(_mm_and_si128(over(p, load(up + x)), over(p, load(down + x))),
                                      _mm_and_si128(over(p, load(cur + x - s)), over(p, load(cur + x + s))));
    if (_mm_movemask_epi8(hot) != 0) hot_pixels<uint16_t>(up, cur, down, x, x + 8, s, true);
  }
  hot_pixels<uint16_t>(up, cur, down, x, x1, s, true);
}

VNT_VECTOR void scale_row_vector(const uint8_t* src, int16_t* dst, int w) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i v = load(src + x);
    // Interleaving with zero bytes widens the samples to 16 bits without sign extension, so 200
    // stays 200.
    store(dst + x, _mm_unpacklo_epi8(v, zero));
    store(dst + x + 8, _mm_unpackhi_epi8(v, zero));
  }
  for (; x < w; ++x) dst[x] = src[x];
}

VNT_VECTOR void scale_row_vector(const uint16_t* src, int16_t* dst, int w, int shift) {
  // The shift count is taken from the low 64 bits of a vector, so one register serves the whole
  // row. The limit catches samples above the nominal depth: with a shift of 4, 4095 gives 255,
  // while 5000 gives 312 and is cut to 255.
  const __m128i count = _mm_cvtsi32_si128(shift), top = _mm_set1_epi16(255);
  int x = 0;
  for (; x + 8 <= w; x += 8) store(dst + x, _mm_min_epu16(_mm_srl_epi16(load(src + x), count), top));
  for (; x < w; ++x) dst[x] = static_cast<int16_t>(std::min(src[x] >> shift, 255));
}

namespace {

// (v x gain) >> 7 limited to 255, for 16-bit values and gains of 0..65535.
VNT_VECTOR inline __m128i gain8(__m128i v, __m128i gain) {
  // The 32-bit product is held as two 16-bit halves. The low half shifted by 7 fills bits 0 to 8,
  // so bit 9 is free to flag a high half. For 255 x 512 = 130560 the halves are 65024 and 1,
  // giving 508 | 512 = 1020, limited to 255.
  const __m128i lo = _mm_mullo_epi16(v, gain), hi = _mm_mulhi_epu16(v, gain);
  // Any high half makes the result at least 512, so one bit of it is enough.
  const __m128i t = _mm_or_si128(_mm_srli_epi16(lo, 7),
                                 _mm_slli_epi16(_mm_min_epu16(hi, _mm_set1_epi16(1)), 9));
  return _mm_min_epu16(t, _mm_set1_epi16(255));
}

}  // namespace

// The rows are changed in place from left to right. A group reads the blue of the quad after it,
// up to lo[x + 16], and stores no further than lo[x + 15], so that blue is still unbalanced when
// read. In the last full group of a row whose width is a multiple of 16 this read reaches the
// padding, which must be filled beforehand.
VNT_VECTOR void balance_and_correct_vector(int16_t* up, int16_t* lo, int w, const Frame& f) {
  // Eight quads at a time, one per 16-bit lane: green balance, black level, white balance,
  // colour matrix and brightness of the same rules as the steps above.
  const __m128i even = _mm_set1_epi32(0xFFFF), zero = _mm_setzero_si128();
  const __m128i ten = _mm_set1_epi16(10), bright = _mm_set1_epi16(200), top = _mm_set1_epi16(255);
  // Gains above 32767 keep their bit pattern here, and gain8 multiplies them as unsigned values.
  const auto s16 = [](int v) { return static_cast<short>(static_cast<uint16_t>(v)); };
  const __m128i g_r = _mm_set1_epi16(s16(f.gR)), g_g = _mm_set1_epi16(s16(f.gG)), g_b = _mm_set1_epi16(s16(f.gB));
  const int* m = f.m;
  const __m128i c01 = pair(m[0], m[1]), c67 = pair(m[6], m[7]), c34 = pair(m[3], m[4]);
  const __m128i c2 = pair(m[2], 0), c5 = pair(m[5], 0), c8 = pair(m[8], 0);
  const bool black = f.blackLevel != 0, brighten = f.aVec > 1;
  // Limiting the level makes it fit a 16-bit lane without changing the outcome: on samples of
  // 0..255, a level of 255 or more already gives 0 and one of -255 or less already gives 255.
  const __m128i level = _mm_set1_epi16(static_cast<short>(std::clamp(f.blackLevel, -32767, 32767)));
  const __m128i factor = _mm_set1_epi16(static_cast<short>(f.fVec));
  // A 32-bit lane holds one quad's two samples of a row, the even column in its low half. Masking
  // or shifting leaves 0..65535, which the unsigned pack passes unchanged, so lane n of the result
  // belongs to quad n.
  const auto lanes = [&](__m128i a, __m128i b, bool high) VNT_VECTOR {
    return high ? _mm_packus_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16))
                : _mm_packus_epi32(_mm_and_si128(a, even), _mm_and_si128(b, even));
  };
  const auto level_off = [&](__m128i v) VNT_VECTOR {
    return black ? _mm_min_epi16(_mm_max_epi16(_mm_subs_epi16(v, level), zero), top) : v;
  };
  // (a x p0 + b x p1 + c x p2) >> 8 of eight quads, as 16-bit lanes.
  const auto mix = [&](__m128i a, __m128i b, __m128i p01, __m128i c, __m128i p2) VNT_VECTOR {
    const __m128i lo_ = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), p01),
                                      _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), p2));
    const __m128i hi_ = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), p01),
                                      _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), p2));
    __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo_, 8), _mm_srai_epi32(hi_, 8));
    // The clamp has to come before the multiplication, since the 16-bit product is read as
    // unsigned and a negative value would turn into a large one. The product holds for factors up
    // to 257 (255 x 257 = 65535). A factor of 160 takes 231 to 288, which the last clamp cuts to
    // 255.
    if (brighten) v = _mm_srli_epi16(_mm_mullo_epi16(_mm_min_epi16(_mm_max_epi16(v, zero), top), factor), 7);
    return _mm_min_epi16(_mm_max_epi16(v, zero), top);
  };
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i U0 = load(up + x), U1 = load(up + x + 8), L0 = load(lo + x), L1 = load(lo + x + 8);
    __m128i gr = lanes(U0, U1, false), r = lanes(U0, U1, true);
    __m128i b = lanes(L0, L1, false), gb = lanes(L0, L1, true);
    // Loading two columns further on yields the blue of the following quad, the other horizontal
    // neighbour of this quad's red site.
    const __m128i bn = lanes(load(lo + x + 2), load(lo + x + 10), false);
    const __m128i d = _mm_abs_epi16(_mm_sub_epi16(gr, gb));
    // A bright quad: red and blue both above 200 and at least one of the two greens as well.
    const __m128i lit = _mm_and_si128(
        _mm_and_si128(_mm_cmpgt_epi16(r, bright), _mm_cmpgt_epi16(b, bright)),
        _mm_or_si128(_mm_cmpgt_epi16(gr, bright), _mm_cmpgt_epi16(gb, bright)));
    const __m128i mid = _mm_avg_epu16(r, bn);
    // A nearly grey quad: red and the next blue differ by less than 10, and their rounded mean is
    // that close to at least one green.
    const __m128i grey = _mm_and_si128(
        _mm_cmplt_epi16(_mm_abs_epi16(_mm_sub_epi16(r, bn)), ten),
        _mm_or_si128(_mm_cmplt_epi16(_mm_abs_epi16(_mm_sub_epi16(mid, gr)), ten),
                     _mm_cmplt_epi16(_mm_abs_epi16(_mm_sub_epi16(mid, gb)), ten)));
    // Both greens take their mean when any test passes. For 120 and 108 the difference of 12 fails
    // the fixed limit of 10 but is below 120 / 8 = 15, so both become 114; otherwise they stay as
    // they are.
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmplt_epi16(d, ten), _mm_cmplt_epi16(d, _mm_srli_epi16(gr, 3))),
        _mm_or_si128(lit, grey));
    const __m128i g = _mm_avg_epu16(gr, gb);
    // The black level comes off before the gain, otherwise the gain would amplify the offset too.
    // The greens are balanced before either step.
    gr = gain8(level_off(_mm_blendv_epi8(gr, g, hit)), g_g);
    gb = gain8(level_off(_mm_blendv_epi8(gb, g, hit)), g_g);
    r = gain8(level_off(r), g_r);
    b = gain8(level_off(b), g_b);
    // Red and blue are corrected with the mean of the two greens, rounded up, while the two green
    // sites below use their own green and so keep their difference.
    const __m128i gm = _mm_avg_epu16(gr, gb);
    const __m128i r2 = mix(r, gm, c01, b, c2), b2 = mix(r, gm, c67, b, c8);
    const __m128i gr2 = mix(r, gr, c34, b, c5), gb2 = mix(r, gb, c34, b, c5);
    // Interleaving puts the quads back in sensor order: green and red in the upper row, blue and
    // green in the lower.
    store(up + x, _mm_unpacklo_epi16(gr2, r2));
    store(up + x + 8, _mm_unpackhi_epi16(gr2, r2));
    store(lo + x, _mm_unpacklo_epi16(b2, gb2));
    store(lo + x + 8, _mm_unpackhi_epi16(b2, gb2));
  }
  // The remaining columns have not been touched, so they pass through the steps in the same order
  // as the vector lanes: balance, level, then correction.
  green_balance_scalar(up, lo, x, w);
  black_level(up + x, w - x, f.blackLevel);
  black_level(lo + x, w - x, f.blackLevel);
  colour_correct_scalar(up, lo, x, w, f);
}

// ----- Sharpening --------------------------------------------------------------------

VNT_VECTOR void sharpen_row_vector(const int16_t* a, const int16_t* b, const int16_t* c,
                                   int16_t* out, int w, int s, int k) {
  // The filter reaches 2s columns to both sides, so the first 2s columns are copied unsharpened.
  // The output must be a separate row, because later groups still read unsharpened samples to
  // their left.
  const int lead = std::min(2 * s, w);
  std::memcpy(out, b, static_cast<size_t>(lead) * sizeof(int16_t));
  const __m128i gain = _mm_set1_epi16(static_cast<short>(k));
  const __m128i lim = _mm_set1_epi16(255), nlim = _mm_set1_epi16(-255), zero = _mm_setzero_si128();
  int x = lead;
  // The bound keeps the rightmost read, x + 7 + 2s, inside the row. With w = 640 and s = 2 the
  // groups start at 4 and end at 636, and the last 4 columns are copied.
  for (; x + 8 + 2 * s <= w; x += 8) {
    const __m128i v = load(b + x);
    __m128i sum = v;  // the centre counts twice
    // Three rows of five samples plus the extra centre make 16 terms, so the mean is a plain shift
    // by 4. On the 0..255 scale the sum is at most 4080 and can't overflow a 16-bit lane.
    for (const int16_t* row : {a, b, c})
      for (const int d : {-2 * s, -s, 0, s, 2 * s}) sum = _mm_add_epi16(sum, load(row + x + d));
    const __m128i mean = _mm_srai_epi16(sum, 4);
    const __m128i d = _mm_max_epi16(_mm_min_epi16(_mm_subs_epi16(v, mean), lim), nlim);
    // The two product halves are joined into signed 32-bit values before the shift, so large gains
    // don't wrap. A sample of 120 over a mean of 100 with a gain of 64 gains 20 x 64 >> 7 = 10 and
    // becomes 130.
    const __m128i plo = _mm_mullo_epi16(d, gain), phi = _mm_mulhi_epi16(d, gain);
    const __m128i p = _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(plo, phi), 7),
                                      _mm_srai_epi32(_mm_unpackhi_epi16(plo, phi), 7));
    store(out + x, _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(v, p), zero), lim));
  }
  std::memcpy(out + x, b + x, static_cast<size_t>(w - x) * sizeof(int16_t));
}

// ----- Demosaic ------------------------------------------------------------------------

VNT_VECTOR void demosaic_pair_vector(const int16_t* P, const int16_t* U, const int16_t* L,
                                     const int16_t* N, int w, const Planes& p) {
  // The outer two columns lack a neighbour on one side and go to the border rule. Starting the
  // loop at 2 and stepping by 8 keeps x even, so even lanes stay on even columns, as the blends
  // below require.
  DemosaicBorder2(U, L, 0, p);
  int x = 2;
  for (; x + 8 <= w - 2; x += 8) {
    const __m128i u = load(U + x), l = load(L + x);
    // P is the lower row of the pair above and N the upper row of the pair below. Their samples
    // one column to either side are therefore the diagonal neighbours of U and L respectively.
    const __m128i hp = _mm_add_epi16(load(P + x - 1), load(P + x + 1));
    const __m128i hu = _mm_add_epi16(load(U + x - 1), load(U + x + 1));
    const __m128i hl = _mm_add_epi16(load(L + x - 1), load(L + x + 1));
    const __m128i hn = _mm_add_epi16(load(N + x - 1), load(N + x + 1));
    const __m128i pl = _mm_add_epi16(load(P + x), l), un = _mm_add_epi16(u, load(N + x));
    const __m128i d_up = _mm_srli_epi16(_mm_add_epi16(hp, hl), 2);  // four diagonals
    const __m128i d_lo = _mm_srli_epi16(_mm_add_epi16(hu, hn), 2);
    const __m128i hu2 = _mm_srli_epi16(hu, 1), hl2 = _mm_srli_epi16(hl, 1);
    const __m128i pl2 = _mm_srli_epi16(pl, 1), un2 = _mm_srli_epi16(un, 1);
    // Upper row: green-red sites at even lanes, red sites at odd ones.
    put8(p.r[0] + x, even_odd(hu2, u));
    // A green site averages its own value with the mean of its four diagonal greens. A red site
    // averages two means that are already truncated: vertical 201 >> 1 = 100 and horizontal 203 >>
    // 1 = 101 give 100, whereas a single sum of four would give 101. Merging the shifts would
    // change the output.
    put8(p.g[0] + x, even_odd(_mm_srli_epi16(_mm_add_epi16(u, d_up), 1),
                              _mm_srli_epi16(_mm_add_epi16(pl2, hu2), 1)));
    put8(p.b[0] + x, even_odd(pl2, d_up));
    // Lower row: blue sites at even lanes, green-blue sites at odd ones.
    put8(p.r[1] + x, even_odd(d_lo, un2));
    put8(p.g[1] + x, even_odd(_mm_srli_epi16(_mm_add_epi16(un2, hl2), 1),
                              _mm_srli_epi16(_mm_add_epi16(l, d_lo), 1)));
    put8(p.b[1] + x, even_odd(l, hl2));
  }
  // The scalar rule takes up at the first column the vectors left, and the last quad again uses
  // the border rule.
  demosaic_quads_scalar(P, U, L, N, x, w, p);
  DemosaicBorder2(U, L, w - 2, p);
}

VNT_VECTOR void border_rows_vector(const int16_t* U, const int16_t* L, int w, const Planes& p) {
  const __m128i even = _mm_set1_epi32(0xFFFF);
  // Copies the low half of a 32-bit lane into its high half, so both columns of a quad get the
  // value. The high half must be clear on entry, which the masks and shifts at the calls ensure.
  const auto twice = [](__m128i v) VNT_VECTOR { return _mm_or_si128(v, _mm_slli_epi32(v, 16)); };
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i u = load(U + x), l = load(L + x);
    // No rows outside the pair are read here. A quad with 90, 200 above 40, 94 becomes red 200 and
    // blue 40 in its four pixels, with green 90 in the upper row and 94 in the lower.
    const __m128i r = twice(_mm_srli_epi32(u, 16)), b = twice(_mm_and_si128(l, even));
    put8(p.r[0] + x, r);
    put8(p.r[1] + x, r);
    put8(p.b[0] + x, b);
    put8(p.b[1] + x, b);
    put8(p.g[0] + x, twice(_mm_and_si128(u, even)));
    put8(p.g[1] + x, twice(_mm_srli_epi32(l, 16)));
  }
  border_rows_vector_scalar(U, L, x, w, p);
}

VNT_VECTOR void plane_from_row_vector(const int16_t* row, uint8_t* plane, int w) {
  int x = 0;
  // The signed-to-unsigned pack saturates to 0..255, the same limit the tail applies with its
  // clamp.
  for (; x + 16 <= w; x += 16) store(plane + x, _mm_packus_epi16(load(row + x), load(row + x + 8)));
  for (; x < w; ++x) plane[x] = static_cast<uint8_t>(std::clamp<int>(row[x], 0, 255));
}

// ----- Contrast, grey, packing ----------------------------------------------------------

VNT_VECTOR void Contrast_SSE(uint8_t* plane, int x0, int x1, int pivot, float factor) {
  const __m128i pi = _mm_set1_epi32(pivot);
  const __m128 pf = _mm_set1_ps(static_cast<float>(pivot)), fv = _mm_set1_ps(factor);
  const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
  const auto one = [&](__m128i v) VNT_VECTOR {
    __m128 r = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(v, pi)), fv), pf);
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(r, lo), hi));  // nearest, ties to even
  };
  int x = x0;
  for (; x + 16 <= x1; x += 16) {
    const __m128i v = load(plane + x);
    // The widening takes just the lowest four bytes, hence the byte shifts by 4, 8 and 12. Packing
    // the results as a, b, c, d restores the column order.
    const __m128i a = one(_mm_cvtepu8_epi32(v)), b = one(_mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
    const __m128i c = one(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8)));
    const __m128i d = one(_mm_cvtepu8_epi32(_mm_srli_si128(v, 12)));
    store(plane + x, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
  for (; x < x1; ++x) {
    const float r = static_cast<float>(plane[x] - pivot) * factor + static_cast<float>(pivot);
    // nearbyint follows the current rounding mode, as the vector conversion does, so the tail
    // rounds the way the groups do.
    plane[x] = static_cast<uint8_t>(std::nearbyint(std::clamp(r, 0.0f, 255.0f)));
  }
}

VNT_VECTOR void grey_from_rgb_vector(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                     uint8_t* y, int w) {
  // The weights add up to 255, so the largest sum is 255 x 255 = 65025 and a full white pixel
  // yields 254. The following shift must be logical, since sums above 32767 have the top bit set.
  const __m128i kr = _mm_set1_epi16(76), kg = _mm_set1_epi16(150), kb = _mm_set1_epi16(29);
  const __m128i zero = _mm_setzero_si128();
  // The sums stay below 65536, so wrapping 16-bit arithmetic holds them as unsigned values.
  const auto half = [&](__m128i rv, __m128i gv, __m128i bv) VNT_VECTOR {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rv, kr), _mm_mullo_epi16(gv, kg)),
                                        _mm_mullo_epi16(bv, kb)), 8);
  };
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i rv = load(r + x), gv = load(g + x), bv = load(b + x);
    const __m128i lo = half(_mm_unpacklo_epi8(rv, zero), _mm_unpacklo_epi8(gv, zero), _mm_unpacklo_epi8(bv, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(rv, zero), _mm_unpackhi_epi8(gv, zero), _mm_unpackhi_epi8(bv, zero));
    store(y + x, _mm_packus_epi16(lo, hi));
  }
  grey_from_rgb_basic(r + x, g + x, b + x, y + x, w - x);
}

VNT_VECTOR void emit_rgb_vector(const uint8_t* r, const uint8_t* g, const uint8_t* b, int w,
                                uint8_t* dst, Layout layout, bool mirror) {
  const bool red_first = layout == Layout::Rgb24 || layout == Layout::Rgba32;
  const bool four = layout == Layout::Rgba32 || layout == Layout::Bgra32;
  const int bytes = four ? 4 : 3;
  const __m128i rev = table(kReverse), alpha = _mm_set1_epi8(-1);
  // Green is in the middle for both colour orders, so swapping the outer planes is enough to share
  // the packing code.
  const uint8_t* first = red_first ? r : b;
  const uint8_t* third = red_first ? b : r;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    // When mirrored, groups come from the right end of the source and are reversed before packing,
    // while the output is still written from left to right.
    const int at = mirror ? w - 16 - x : x;
    __m128i c0 = load(first + at), c1 = load(g + at), c2 = load(third + at);
    if (mirror) {
      c0 = _mm_shuffle_epi8(c0, rev);
      c1 = _mm_shuffle_epi8(c1, rev);
      c2 = _mm_shuffle_epi8(c2, rev);
    }
    uint8_t* o = dst + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    if (four) {
      // Bytes are interleaved in pairs, first with second and third with alpha, then the pairs as
      // 16-bit units. A pixel comes out as first, green, third, 255.
      const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
      const __m128i lo2a = _mm_unpacklo_epi8(c2, alpha), hi2a = _mm_unpackhi_epi8(c2, alpha);
      store(o, _mm_unpacklo_epi16(lo01, lo2a));
      store(o + 16, _mm_unpackhi_epi16(lo01, lo2a));
      store(o + 32, _mm_unpacklo_epi16(hi01, hi2a));
      store(o + 48, _mm_unpackhi_epi16(hi01, hi2a));
    } else {
      // Sixteen pixels fill 48 bytes, and pixels straddle the block limits: pixel 5 has its first
      // byte at the end of block 0 and its other two at the start of block 1.
      for (int k = 0; k < 3; ++k) {
        const auto& m = kInterleave3.m[k];
        store(o + 16 * k, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, table(m[0])),
                                                    _mm_shuffle_epi8(c1, table(m[1]))),
                                       _mm_shuffle_epi8(c2, table(m[2]))));
      }
    }
  }
  // The pixels left: output x takes source w - 1 - x when mirrored.
  const int left = w - x;
  // With w = 20 and mirroring, the group above used source columns 4 to 19, so columns 0 to 3
  // remain. The unshifted plane pointers with a width of 4 mirror exactly those.
  uint8_t* o = dst + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  if (mirror)
    emit_rgb_basic(r, g, b, left, o, layout, true);
  else
    emit_rgb_basic(r + x, g + x, b + x, left, o, layout, false);
}

VNT_VECTOR void emit_grey_vector(const uint8_t* y, int w, uint8_t* dst, Layout layout,
                                 bool mirror) {
  // A layout other than Grey8 and the two 24-bit ones is written as four bytes per pixel, so the
  // 2-byte grey layouts must not be passed in.
  const int bytes = layout == Layout::Grey8 ? 1 : layout == Layout::Rgb24 || layout == Layout::Bgr24 ? 3 : 4;
  const __m128i rev = table(kReverse), alpha = _mm_set1_epi8(-1);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const int at = mirror ? w - 16 - x : x;
    __m128i v = load(y + at);
    if (mirror) v = _mm_shuffle_epi8(v, rev);
    uint8_t* o = dst + static_cast<size_t>(x) * static_cast<size_t>(bytes);
    if (bytes == 1) {
      store(o, v);
    } else if (bytes == 4) {
      // Pairing the value with itself and with alpha gives three equal bytes and 255. Red and blue
      // order makes no difference for grey.
      const __m128i lo = _mm_unpacklo_epi8(v, v), hi = _mm_unpackhi_epi8(v, v);
      const __m128i loa = _mm_unpacklo_epi8(v, alpha), hia = _mm_unpackhi_epi8(v, alpha);
      store(o, _mm_unpacklo_epi16(lo, loa));
      store(o + 16, _mm_unpackhi_epi16(lo, loa));
      store(o + 32, _mm_unpacklo_epi16(hi, hia));
      store(o + 48, _mm_unpackhi_epi16(hi, hia));
    } else {
      for (int k = 0; k < 3; ++k) store(o + 16 * k, _mm_shuffle_epi8(v, table(kGrey3.m[k][0])));
    }
  }
  const int left = w - x;
  uint8_t* o = dst + static_cast<size_t>(x) * static_cast<size_t>(bytes);
  if (mirror)
    emit_grey_basic(y, left, o, layout, true);
  else
    emit_grey_basic(y + x, left, o, layout, false);
}

// ----- Raw-to-raw kernels ---------------------------------------------------------------

namespace {

// Eight 32-bit values to the output in the raw kernel's store.
VNT_VECTOR inline void raw_put8(__m128i a, __m128i b, void* dst, Raw_Store how) {
  // Values must already be clamped to their range. Byte_Shift4 takes 4095 to 255, and Word_x16
  // takes it to 65520. The byte stores pack twice, and the second pack reads signed 16-bit lanes,
  // so a value above 32767 would come out as 0 there.
  switch (how) {
    case Raw_Store::Byte_Shift4:
      a = _mm_srli_epi32(a, 4);
      b = _mm_srli_epi32(b, 4);
      [[fallthrough]];
    case Raw_Store::Byte: {
      const __m128i v = _mm_packus_epi32(a, b);
      _mm_storel_epi64(static_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
      break;
    }
    case Raw_Store::Word_x16:
      a = _mm_slli_epi32(a, 4);
      b = _mm_slli_epi32(b, 4);
      [[fallthrough]];
    case Raw_Store::Word:
      store(dst, _mm_packus_epi32(a, b));
      break;
  }
}

}  // namespace

VNT_VECTOR int raw_pair_vector(const void* up, const void* lo, bool wide, int w, int maxv,
                               const Frame& f, const Raw_Out& out) {
  const auto s16 = [](int v) { return static_cast<short>(static_cast<uint16_t>(v)); };
  // The arguments run from the highest lane to the lowest, so even columns of the upper row get
  // the green gain and odd ones the red. In the lower row even columns get the blue gain and odd
  // ones the green.
  const __m128i gu = _mm_set_epi16(s16(f.gR), s16(f.gG), s16(f.gR), s16(f.gG), s16(f.gR),
                                   s16(f.gG), s16(f.gR), s16(f.gG));
  const __m128i gl = _mm_set_epi16(s16(f.gG), s16(f.gB), s16(f.gG), s16(f.gB), s16(f.gG),
                                   s16(f.gB), s16(f.gG), s16(f.gB));
  const __m128i mx = _mm_set1_epi32(maxv);
  const int* c = f.m;
  __m128i m[9];
  for (int i = 0; i < 9; ++i) m[i] = _mm_set1_epi32(c[i]);
  // Samples of up to 12 bits fit the signed 16-bit lanes of the multiply-adds.
  const bool pairs = maxv <= 4095;
  const __m128i c01 = pair(c[0], c[1]), c67 = pair(c[6], c[7]), c34 = pair(c[3], c[4]);
  const __m128i c2 = pair(c[2], 0), c5 = pair(c[5], 0), c8 = pair(c[8], 0);
  const bool brighten = f.dBasic > 100;
  const __m128d d = _mm_set1_pd(f.dBasic), hundred = _mm_set1_pd(100.0);
  const auto* u8 = static_cast<const uint8_t*>(up);
  const auto* l8 = static_cast<const uint8_t*>(lo);
  const auto* u16 = static_cast<const uint16_t*>(up);
  const auto* l16 = static_cast<const uint16_t*>(lo);

  // Unsigned products of 16-bit values and gains, shifted right by 7, as two vectors of
  // 32-bit lanes: even and odd elements (one per quad).
  const auto gained = [](__m128i v, __m128i g, __m128i& ev, __m128i& od) VNT_VECTOR {
    const __m128i plo = _mm_mullo_epi16(v, g), phi = _mm_mulhi_epu16(v, g);
    const __m128 a = _mm_castsi128_ps(_mm_srli_epi32(_mm_unpacklo_epi16(plo, phi), 7));
    const __m128 b = _mm_castsi128_ps(_mm_srli_epi32(_mm_unpackhi_epi16(plo, phi), 7));
    // The float casts move bits without converting them. The shuffle picks lanes 0 and 2 of both
    // halves for the even columns and lanes 1 and 3 for the odd ones.
    ev = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    od = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  };
  const auto finish = [&](__m128i v) VNT_VECTOR {
    // The arithmetic shift keeps negative matrix results negative until the clamp turns them into
    // 0.
    v = _mm_srai_epi32(v, 8);
    if (brighten) {
      // v x d / 100 truncated: exact in double for these magnitudes.
      const __m128d a = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(v), d), hundred);
      const __m128d b = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), d), hundred);
      v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
    }
    return clamp32(v, mx);
  };
  // Locals, so that the stores through them need not reload the description.
  auto* const bu = static_cast<uint8_t*>(out.up);
  auto* const bl = static_cast<uint8_t*>(out.lo);
  int32_t* const ru = out.rows_up;
  int32_t* const rl = out.rows_lo;
  const Raw_Store how = out.how;
  const size_t bytes = how == Raw_Store::Byte || how == Raw_Store::Byte_Shift4 ? 1 : 2;
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    // For 8-bit input just 8 bytes are loaded, so the read ends with the group and not past the
    // row.
    const __m128i U = wide ? load(u16 + x) : _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u8 + x)));
    const __m128i L = wide ? load(l16 + x) : _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l8 + x)));
    __m128i gr, r, b, gb;
    gained(U, gu, gr, r);
    gained(L, gl, b, gb);
    // The mean is taken before the greens are limited. With maxv 4095, greens of 5000 and 4000
    // average to 4500 and are cut to 4095; limiting them first would give 4047.
    const __m128i gm = _mm_min_epi32(_mm_srli_epi32(_mm_add_epi32(gr, gb), 1), mx);
    gr = _mm_min_epi32(gr, mx);
    r = _mm_min_epi32(r, mx);
    b = _mm_min_epi32(b, mx);
    gb = _mm_min_epi32(gb, mx);
    __m128i qr, qb, qgr, qgb;
    if (pairs) {
      // The limited samples fit in 16 bits, so red and green share a 32-bit lane and one
      // multiply-add forms both products. Blue has an empty high half, matched by the zero in its
      // factor pair.
      const __m128i rg = _mm_or_si128(r, _mm_slli_epi32(gm, 16));
      const __m128i b5 = _mm_madd_epi16(b, c5);
      qr = finish(_mm_add_epi32(_mm_madd_epi16(rg, c01), _mm_madd_epi16(b, c2)));
      qb = finish(_mm_add_epi32(_mm_madd_epi16(rg, c67), _mm_madd_epi16(b, c8)));
      qgr = finish(_mm_add_epi32(_mm_madd_epi16(_mm_or_si128(r, _mm_slli_epi32(gr, 16)), c34), b5));
      qgb = finish(_mm_add_epi32(_mm_madd_epi16(_mm_or_si128(r, _mm_slli_epi32(gb, 16)), c34), b5));
    } else {
      // The red and blue terms are the same for both green sites, so they are computed once.
      const __m128i rb = _mm_add_epi32(_mm_mullo_epi32(m[3], r), _mm_mullo_epi32(m[5], b));
      qr = finish(_mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(m[0], r), _mm_mullo_epi32(m[1], gm)),
                                _mm_mullo_epi32(m[2], b)));
      qb = finish(_mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(m[6], r), _mm_mullo_epi32(m[7], gm)),
                                _mm_mullo_epi32(m[8], b)));
      qgr = finish(_mm_add_epi32(rb, _mm_mullo_epi32(m[4], gr)));
      qgb = finish(_mm_add_epi32(rb, _mm_mullo_epi32(m[4], gb)));
    }
    const __m128i u0 = _mm_unpacklo_epi32(qgr, qr), u1 = _mm_unpackhi_epi32(qgr, qr);
    const __m128i l0 = _mm_unpacklo_epi32(qb, qgb), l1 = _mm_unpackhi_epi32(qb, qgb);
    // A set out.up selects direct storage and then needs out.lo as well; otherwise both 32-bit
    // rows must be present.
    if (bu) {
      raw_put8(u0, u1, bu + static_cast<size_t>(x) * bytes, how);
      raw_put8(l0, l1, bl + static_cast<size_t>(x) * bytes, how);
    } else {
      store(ru + x, u0);
      store(ru + x + 4, u1);
      store(rl + x, l0);
      store(rl + x + 4, l1);
    }
  }
  return x;
}

// The rows are expected to be clamped already, as no limit to the sample depth is applied here.
// For w = 1284 it writes 1280 values and returns 1280, leaving four to the caller; below 8 it
// writes nothing and returns 0.
VNT_VECTOR int raw_store_vector(const int32_t* row, int w, void* dst, Raw_Store how) {
  const size_t bytes = how == Raw_Store::Byte || how == Raw_Store::Byte_Shift4 ? 1 : 2;
  int x = 0;
  for (; x + 8 <= w; x += 8)
    raw_put8(load(row + x), load(row + x + 4), static_cast<uint8_t*>(dst) + static_cast<size_t>(x) * bytes, how);
  return x;
}

}  // namespace vnt::isp
