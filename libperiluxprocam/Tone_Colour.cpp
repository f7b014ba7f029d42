// Tone and colour of the pipeline: the tone curve from contrast, brightness and gamma, the
// hue/saturation matrix combined with the user colour matrix into Q14 product tables, the
// colour and tone step, grey tone, the level range and the curve tables. All per-pixel work
// is table lookups, additions and one shift.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

// K, B and G of the tone curve over tmax + 1 entries, then dst[i] = G[B[K[i]]]. The contrast
// term multiplies the mid-point, not the difference from it (the camera's own curve). In the
// 8-bit form the slope term is i / 255, which truncates away below tmax; the wide form takes
// i / tmax for it, the same sub-unit fraction, so that contrast 0 stays the identity at every
// depth (i / 255 would lift a 12-bit curve by 0.4 %).
template <typename T>
void tone_curve(T* dst, unsigned depth, int contrast, int brightness, int gamma,
                const T* final_table, bool wide) {
  // The table is built as three whole stages, K for contrast, B for brightness and G for gamma,
  // and only then composed. The caller provides room for 1 << depth entries at dst, counted with
  // the depth as limited just below: at most 8 bits in the narrow form and 16 in the wide one.
  if (!dst) return;
  depth = std::clamp(depth, 1u, wide ? 16u : 8u);
  const uint32_t tmax = (1u << depth) - 1u;
  ZEL_LOG_TRACE("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, tmax = %u", "CalcToneCurveLut",
                static_cast<unsigned char>(depth), contrast, brightness, gamma, tmax);
  const double slope_divisor = wide ? static_cast<double>(tmax) : 255.0;
  const double top = tmax;
  std::vector<uint32_t> k(tmax + 1), b(tmax + 1), g(tmax + 1);
  // The contrast shift is mid / slope_divisor, the same share of the range at every depth. With
  // contrast 50 in 8 bits, mid is 6400, so entry 128 becomes 128 + (128 - 6400) / 255 = 103.4 and
  // is stored as 103. In 12 bits the shift is about 402 of 4096, again a little under a tenth.
  const double mid = contrast * (tmax + 1.0) * 0.5 * (slope_divisor / 255.0);
  for (uint32_t i = 0; i <= tmax; ++i) {
    const double c = i + (i - mid) / slope_divisor;
    // Both limits are tested before the cast, because converting a negative or too large double to
    // an unsigned integer is undefined. With contrast 0 in 8 bits, 254 gives 254.996 and truncates
    // back to 254, while 255 gives 256 and is held at 255.
    k[i] = c > top ? tmax : c < 0 ? 0 : static_cast<uint32_t>(c);
  }
  for (uint32_t j = 0; j <= tmax; ++j) {
    if (brightness > 0) {
      // A positive brightness is a gain of 255 / (255 - 2 x brightness). At 64 the gain is 255 /
      // 127, about 2.008, so 100 becomes 200. The divisor has to stay positive, which PL_SetHSB
      // ensures by limiting brightness to 64.
      const double v = j + (255.0 / (255.0 - 2.0 * brightness) - 1.0) * j;
      b[j] = v > top ? tmax : v < 0 ? 0 : static_cast<uint32_t>(v);
    } else {
      // Zero or negative brightness takes off a share of the value in integer arithmetic, and the
      // division truncates towards zero. At -64, entry 100 gets 100 + (-12800 / 255) = 100 - 50 =
      // 50. The 64-bit type keeps the signed product from mixing with the unsigned index.
      const int64_t v = int64_t{j} + (2 * int64_t{brightness} * j) / 255;
      b[j] = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, tmax));
    }
  }
  // Gamma is in hundredths and is used directly as the exponent, so values below 100 lift the
  // middle tones. With gamma 50 in 8 bits, 64 becomes sqrt(64 / 255) x 255 = 127.7, stored as 127.
  // PL_SetContrastGamma keeps gamma at 20 or more, so the exponent is positive and entry 0 stays
  // 0.
  const double exponent = gamma / 100.0;
  for (uint32_t i = 0; i <= tmax; ++i) {
    const double v = std::pow(i / top, exponent) * top;
    g[i] = v > top ? tmax : static_cast<uint32_t>(v);
  }
  for (uint32_t i = 0; i <= tmax; ++i) {
    // Every stage is held to 0..tmax, which is what makes the nested lookups stay inside their
    // tables. The final table, when given, is indexed by the same range and so needs tmax + 1
    // entries of this depth.
    const uint32_t v = g[b[k[i]]];
    dst[i] = final_table ? final_table[v] : static_cast<T>(v);
  }
}

// ---------------------------------------------------------------- built-in curve

// One monotone brightening curve through the telling points of its 8-, 10- and 16-bit
// samplings, as a monotone cubic (Fritsch-Carlson) in coordinates normalised to 0..1. Each
// point lies in the middle of the value it has to give, so that its table, sampled by
// truncation, gives exactly that value.
class Built_In_Curve {
 public:
  // The order here matters: the knots are gathered, sorted by x, given their slopes, and only then
  // sampled into the tables, since slopes() and at() read the sorted arrays.
  Built_In_Curve() {
    struct Row {
      double in, out, tmax;
    };
    static constexpr Row kRows[] = {
        {2, 1, 255},         {8, 10, 255},        {16, 27, 255},       {32, 60, 255},
        {64, 115, 255},      {96, 159, 255},      {128, 194, 255},     {160, 220, 255},
        {192, 239, 255},     {224, 250, 255},     {256, 460, 1023},    {512, 777, 1023},
        {768, 956, 1023},    {16384, 29483, 65535}, {32768, 49730, 65535}, {49152, 61207, 65535},
    };
    x_.push_back(0);
    y_.push_back(0);
    for (const Row& r : kRows) {
      x_.push_back(r.in / r.tmax);
      // The half step puts a knot in the middle of its output value. For the row 64 to 115 the
      // curve passes through 115.5 / 255, so sampling gives about 115.5 and truncation gives 115,
      // whichever way the floating-point rounding falls.
      y_.push_back((r.out + 0.5) / r.tmax);
    }
    x_.push_back(1);
    y_.push_back(1);
    std::vector<size_t> order(x_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Rows of different depths interleave once normalised: 16384 / 65535, 256 / 1023 and 64 / 255
    // all lie near 0.25, in that order. Indices are sorted instead of the values so that each y
    // stays with its x. The x values must all differ, because slopes() divides by their spacing.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return x_[a] < x_[b]; });
    std::vector<double> xs, ys;
    for (size_t i : order) {
      xs.push_back(x_[i]);
      ys.push_back(y_[i]);
    }
    x_ = std::move(xs);
    y_ = std::move(ys);
    slopes();
    table8_.resize(256);
    sample(table8_.data(), 255);
    for (unsigned i = 0; i < 4; ++i) {
      static constexpr unsigned kDepths[4] = {10, 12, 14, 16};
      // A table has one entry for each value of its depth, from 1024 entries at 10 bits to 65536
      // at 16 bits.
      table16_[i].resize(size_t{1} << kDepths[i]);
      sample(table16_[i].data(), (1u << kDepths[i]) - 1u);
    }
  }
  const uint8_t* narrow() const { return table8_.data(); }
  // Only depths 10, 12 and 14 have a case of their own; every other depth gets the 16-bit table,
  // so a caller must not expect a table scaled to, say, 11 bits.
  const uint16_t* wide(unsigned depth) const {
    switch (depth) {
      case 10:
        return table16_[0].data();
      case 12:
        return table16_[1].data();
      case 14:
        return table16_[2].data();
      default:
        return table16_[3].data();
    }
  }

 private:
  // Gives each knot the derivative used by the cubic in at(). The end estimates read two
  // intervals, so at least three knots are needed.
  void slopes() {
    const size_t n = x_.size();
    std::vector<double> h(n - 1), delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      h[i] = x_[i + 1] - x_[i];
      delta[i] = (y_[i + 1] - y_[i]) / h[i];
    }
    d_.assign(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
      // Where the neighbouring slopes differ in sign, or one of them is zero, the knot keeps
      // derivative 0. That prevents an overshoot there and also keeps the harmonic mean below from
      // dividing by zero.
      if (delta[i - 1] * delta[i] <= 0) continue;
      const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
      // This is a weighted harmonic mean, which leans towards the flatter side and so keeps the
      // curve monotone. With equal spacing and slopes 1 and 3 it gives 2 / (1 + 1/3) = 1.5, where
      // the plain average would give 2.
      d_[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i]);
    }
    // Ends: the three-point estimate, kept of the sign of its interval and within three
    // times its slope.
    auto end = [](double h0, double h1, double d0, double d1) {
      double d = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
      if (d * d0 <= 0) return 0.0;
      if (d0 * d1 <= 0 && std::fabs(d) > 3 * std::fabs(d0)) d = 3 * d0;
      return d;
    };
    d_[0] = end(h[0], h[1], delta[0], delta[1]);
    // The last end is the mirror of the first, so the intervals are passed from the outside
    // inwards.
    d_[n - 1] = end(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
  }
  double at(double x) const {
    // upper_bound finds the first knot beyond x, so the interval starts at the knot before it. The
    // limit to the last index makes x = 1 use the final interval instead of running past the
    // arrays.
    const size_t i = std::min<size_t>(
        static_cast<size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()),
        x_.size() - 1);
    const size_t k = i == 0 ? 0 : i - 1;
    const double h = x_[k + 1] - x_[k], t = (x - x_[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite form: the y terms blend the two end values and the d_ terms, scaled by h,
    // blend the two end slopes. At t = 0 only y_[k] is left, so a knot is reproduced exactly;
    // sample() forms i / tmax by the same division as the constructor, so it does land on the
    // knots of its own depth.
    return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * d_[k] +
           (-2 * t3 + 3 * t2) * y_[k + 1] + (t3 - t2) * h * d_[k + 1];
  }
  template <typename T>
  void sample(T* table, unsigned tmax) const {
    // Both ends are set directly instead of being computed, so black and full scale map to
    // themselves whatever rounding does to the interpolation.
    table[0] = 0;
    for (unsigned i = 1; i < tmax; ++i) {
      const double v = at(static_cast<double>(i) / tmax) * tmax;
      table[i] = static_cast<T>(std::clamp(v, 0.0, static_cast<double>(tmax)));
    }
    table[tmax] = static_cast<T>(tmax);
  }

  std::vector<double> x_, y_, d_;
  std::vector<uint8_t> table8_;
  std::vector<uint16_t> table16_[4];
};

const Built_In_Curve& built_in_curve() {
  // Built on first use, and the language makes the initialisation of a local static happen once
  // even with several threads calling. The pointers handed out from it can be kept without
  // ownership.
  static const Built_In_Curve curve;
  return curve;
}

// ---------------------------------------------------------------- colour and tone

// ---------------------------------------------------------------- the vector matrix step

// The matrix step in 32-byte vectors, 8 pixels at a time: each product is formed as
// sample x coefficient, which is what the product tables hold, in 32-bit lanes; so the
// results are the tables' to the bit, where every row's sum of products of full-scale
// samples fits in 32 bits (always in 8 bits; at 16 bits for coefficients not too large). The
// tone table is then read by a gather. Each returns the pixels of the row it did, a multiple
// of 8; the rest of the row is left to the table form.

bool sums_fit_32_bits(const int32_t q[9], unsigned tmax) {
  for (int r = 0; r < 3; ++r) {
    // The absolute values bound every partial sum as well as the total, whatever the signs and
    // samples up to tmax. At 65535 the three coefficients of a row may add up to 32768 at most,
    // which is 2.0 in Q14.
    const int64_t sum = (std::llabs(q[3 * r]) + std::llabs(q[3 * r + 1]) + std::llabs(q[3 * r + 2])) *
                        int64_t{tmax};
    if (sum >= (int64_t{1} << 31)) return false;
  }
  return true;
}

struct Vector_Matrix {
  // The nine coefficients in row order, each repeated in all eight lanes, with the upper limit of
  // a result beside them.
  __m256i q[9];
  __m256i top;
};

__attribute__((target("avx2"))) inline __m256i vector_channel(const Vector_Matrix& m, int row,
                                                              __m256i r, __m256i g, __m256i b) {
  // mullo keeps the low 32 bits of each product, which is the whole product only because
  // sums_fit_32_bits was checked first.
  __m256i sum = _mm256_mullo_epi32(r, m.q[3 * row]);
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(g, m.q[3 * row + 1]));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(b, m.q[3 * row + 2]));
  // The arithmetic shift keeps the sign, so a negative sum is still negative when it is raised to
  // 0. A sample of 200 with coefficient 24576 gives 4915200, which shifts to 300 and is held at
  // 255 in 8 bits. This must match the scalar form in matrix_rows, which finishes the same row.
  const __m256i v = _mm256_srai_epi32(sum, 14);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), m.top);
}

// A 16-byte shuffle mask from its bytes (-1: zero).
constexpr std::array<int8_t, 16> shuffle_bytes(std::initializer_list<int> bytes) {
  std::array<int8_t, 16> a{};
  size_t i = 0;
  for (const int b : bytes) a[i++] = static_cast<int8_t>(b);
  return a;
}

__attribute__((target("avx2"))) inline __m128i load_mask(const std::array<int8_t, 16>& a) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data()));
}

// 8-bit pixels of Bpp bytes (3 or 4); samples 0, 1, 2 of a pixel in bits 0, 8, 16 of a lane.
template <int Ri, unsigned Bpp, bool Tone>
__attribute__((target("avx2"))) uint32_t matrix_row_avx2(const int32_t q[9], const int32_t* lut,
                                                          uint8_t* row, uint32_t width) {
  // The tone table comes as 32-bit entries here because the gather reads four bytes at each index.
  // Its indices have already been limited to 0..255 by vector_channel.
  Vector_Matrix m;
  for (int k = 0; k < 9; ++k) m.q[k] = _mm256_set1_epi32(q[k]);
  m.top = _mm256_set1_epi32(255);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  // The spread mask opens 12 packed bytes into four lanes with a zero top byte, and the pack mask
  // closes them again, leaving the 12 colour bytes at the bottom of the register.
  constexpr auto kSpread = shuffle_bytes({0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1});
  constexpr auto kPack = shuffle_bytes({0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1});
  const __m128i spread = load_mask(kSpread), pack = load_mask(kPack);
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    uint8_t* px = row + size_t{x} * Bpp;
    __m256i v, alpha;
    if constexpr (Bpp == 4) {
      v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
      // Keeps only the top byte of each pixel, so the fourth sample is written back unchanged.
      alpha = _mm256_andnot_si256(_mm256_set1_epi32(0xFFFFFF), v);
    } else {
      // 24 bytes, read as 16 and 8: never past the eighth pixel.
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + 16));
      // The upper half needs bytes 12 to 23, pixels 4 to 7, which straddle the two loads; alignr
      // joins them into one register starting at byte 12.
      v = _mm256_set_m128i(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread),
                           _mm_shuffle_epi8(a, spread));
    }
    const __m256i s0 = _mm256_and_si256(v, byte);
    const __m256i s1 = _mm256_and_si256(_mm256_srli_epi32(v, 8), byte);
    const __m256i s2 = _mm256_and_si256(_mm256_srli_epi32(v, 16), byte);
    const __m256i r = Ri == 0 ? s0 : s2, g = s1, b = Ri == 0 ? s2 : s0;
    __m256i o_r = vector_channel(m, 0, r, g, b);
    __m256i o_g = vector_channel(m, 1, r, g, b);
    __m256i o_b = vector_channel(m, 2, r, g, b);
    if constexpr (Tone) {
      o_r = _mm256_i32gather_epi32(lut, o_r, 4);
      o_g = _mm256_i32gather_epi32(lut, o_g, 4);
      o_b = _mm256_i32gather_epi32(lut, o_b, 4);
    }
    // The results are put back in the order of the samples in memory. Each is at most 255, so the
    // shifted values do not overlap when they are combined.
    const __m256i c0 = Ri == 0 ? o_r : o_b, c2 = Ri == 0 ? o_b : o_r;
    __m256i w = _mm256_or_si256(c0, _mm256_or_si256(_mm256_slli_epi32(o_g, 8),
                                                    _mm256_slli_epi32(c2, 16)));
    if constexpr (Bpp == 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_or_si256(w, alpha));
    } else {
      const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(w), pack);
      const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(w, 1), pack);
      // 12 bytes of pixels 0 to 3 (and 4 the next store writes over), then 12 of 4 to 7.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px), lo);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(px + 12), hi);
      // The second half is stored as 8 bytes and then 4, ending exactly at byte 24. A 16-byte
      // store would overwrite the following pixel before it has been read, or run past the row at
      // its end.
      const int last = _mm_extract_epi32(hi, 2);
      std::memcpy(px + 20, &last, 4);
    }
  }
  return x;
}

// 16-bit pixels of three samples: 8 pixels are 48 bytes, each half (24 bytes, 4 pixels) read
// as 16 + 8 bytes and its samples spread to 32-bit lanes.
constexpr std::array<int8_t, 16> spread16(int sample, bool second) {
  std::array<int8_t, 16> a{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Samples begin at even offsets, so none is split between the 16-byte and the 8-byte load.
      // Sample 2 of pixel 2, for example, starts at byte 6 x 2 + 2 x 2 = 16 and comes from bytes 0
      // and 1 of the second load.
      const int src = 6 * i + 2 * sample + j;  // byte of the 24-byte half
      const bool here = j < 2 && (second ? src >= 16 : src < 16);
      // A byte that belongs to the other load, or to the upper half of the lane, gets -1, which
      // the shuffle turns into zero. This is what lets the two shuffled parts be merged with a
      // plain OR.
      a[static_cast<size_t>(4 * i + j)] = static_cast<int8_t>(here ? (second ? src - 16 : src) : -1);
    }
  return a;
}
// Back: byte o of the half from sample (o % 6) / 2 of pixel o / 6, lane byte 4 x pixel + o % 2.
constexpr std::array<int8_t, 16> pack16(int sample, bool second) {
  std::array<int8_t, 16> a{};
  for (int k = 0; k < 16; ++k) {
    // The inverse of spread16. Output byte 16 is byte 0 of the second part: 16 % 6 = 4 selects
    // sample 2, 16 / 6 = 2 is the pixel, and the source is lane byte 4 x 2 + 0 = 8.
    const int o = second ? 16 + k : k;
    const bool here = o < 24 && (o % 6) / 2 == sample;
    a[static_cast<size_t>(k)] = static_cast<int8_t>(here ? 4 * (o / 6) + o % 2 : -1);
  }
  return a;
}

// Sample k of the four pixels of a half (bytes a, then b) as 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i half_samples(__m128i a, __m128i b,
                                                            const __m128i spread[2]) {
  return _mm_or_si128(_mm_shuffle_epi8(a, spread[0]), _mm_shuffle_epi8(b, spread[1]));
}

template <int Ri, bool Tone>
__attribute__((target("avx2"))) uint32_t matrix_row_avx2_16(const int32_t q[9], const uint16_t* lut,
                                                             uint16_t* row, uint32_t width,
                                                             int tmax) {
  Vector_Matrix m;
  for (int k = 0; k < 9; ++k) m.q[k] = _mm256_set1_epi32(q[k]);
  m.top = _mm256_set1_epi32(tmax);
  static constexpr std::array<int8_t, 16> kSpread[3][2] = {
      {spread16(0, false), spread16(0, true)},
      {spread16(1, false), spread16(1, true)},
      {spread16(2, false), spread16(2, true)}};
  static constexpr std::array<int8_t, 16> kPack[3][2] = {{pack16(0, false), pack16(0, true)},
                                                         {pack16(1, false), pack16(1, true)},
                                                         {pack16(2, false), pack16(2, true)}};
  __m128i spread[3][2], pack[3][2];
  for (int k = 0; k < 3; ++k)
    for (int h = 0; h < 2; ++h) {
      spread[k][h] = load_mask(kSpread[k][h]);
      pack[k][h] = load_mask(kPack[k][h]);
    }
  const __m256i word = _mm256_set1_epi32(0xFFFF);
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    uint8_t* px = reinterpret_cast<uint8_t*>(row + size_t{x} * 3);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32));
    // The second group of four pixels begins at byte 24, in the middle of b. ha takes bytes 24 to
    // 39 and hb bytes 40 to 47, so both groups have the same 16 + 8 layout and can share the
    // masks.
    const __m128i ha = _mm_alignr_epi8(c, b, 8), hb = _mm_srli_si128(c, 8);
    __m256i s[3];
    for (int k = 0; k < 3; ++k)
      s[k] = _mm256_set_m128i(half_samples(ha, hb, spread[k]), half_samples(a, b, spread[k]));
    const __m256i r = s[Ri == 0 ? 0 : 2], g = s[1], bl = s[Ri == 0 ? 2 : 0];
    __m256i o[3] = {vector_channel(m, 0, r, g, bl), vector_channel(m, 1, r, g, bl),
                    vector_channel(m, 2, r, g, bl)};
    if constexpr (Tone) {
      // 32 bits read at each 16-bit entry; the entries are kept to the depth, below the
      // table's end.
      const int* table = reinterpret_cast<const int*>(lut);
      // Each gathered lane also holds the following table entry in its upper 16 bits, and the mask
      // removes it.
      for (__m256i& v : o) v = _mm256_and_si256(_mm256_i32gather_epi32(table, v, 2), word);
    }
    const __m256i at[3] = {o[Ri == 0 ? 0 : 2], o[1], o[Ri == 0 ? 2 : 0]};  // by position
    for (int h = 0; h < 2; ++h) {
      __m128i first = _mm_setzero_si128(), second = _mm_setzero_si128();
      for (int k = 0; k < 3; ++k) {
        const __m128i lanes = h == 0 ? _mm256_castsi256_si128(at[k]) : _mm256_extracti128_si256(at[k], 1);
        // The three samples fill different bytes of the output and are zero elsewhere, so OR
        // interleaves them back into pixels.
        first = _mm_or_si128(first, _mm_shuffle_epi8(lanes, pack[k][0]));
        second = _mm_or_si128(second, _mm_shuffle_epi8(lanes, pack[k][1]));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 24 * h), first);
      // Only 8 bytes are written here, so the first half ends at byte 24 and the second at byte
      // 48, the end of the eighth pixel.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(px + 24 * h + 16), second);
    }
  }
  return x;
}

// The matrix step on whole rows: nine product lookups, six additions and three shifts a
// pixel, then the tone table when `Tone`. Written with plain locals so that the stores of
// byte samples do not make the compiler reload the tables on every pixel.
template <typename Sample, int Ri, int Bi, unsigned Bpp, bool Tone>
void matrix_rows(const Matrix_Product<Sample>* __restrict products, const int32_t q14[9],
                 const Sample* __restrict lut, Sample* image, size_t stride, uint32_t width,
                 uint32_t rows, int tmax, bool vector) {
  using Product = Matrix_Product<Sample>;
  // The nine product tables lie one after another, kV entries each, in the order in which
  // FillMatrixTable writes them: tables 0 to 2 give red, 3 to 5 green and 6 to 8 blue.
  constexpr size_t kV = kSampleValues<Sample>;
  const Product* __restrict p0 = products;
  const Product* __restrict p1 = products + kV;
  const Product* __restrict p2 = products + 2 * kV;
  const Product* __restrict p3 = products + 3 * kV;
  const Product* __restrict p4 = products + 4 * kV;
  const Product* __restrict p5 = products + 5 * kV;
  const Product* __restrict p6 = products + 6 * kV;
  const Product* __restrict p7 = products + 7 * kV;
  const Product* __restrict p8 = products + 8 * kV;
  const Product top = tmax;
  // v >> 14 kept to 0..top without branches: the clamps are taken at random on noisy images.
  constexpr int kSign = 8 * sizeof(Product) - 1;
  // The shifted sign bit serves as a mask of all ones or all zeros. A negative v is cleared by the
  // first mask. For v = 300 and top = 255, over is -45, its mask is all ones and the result is 300
  // - 45 = 255; for v = 200, over is 55, its mask is zero and v stays.
  auto fixed = [top](Product v) {
    v >>= 14;
    v &= ~(v >> kSign);
    const Product over = top - v;
    return v + (over & (over >> kSign));
  };
  // The vector form where the processor has it and the sums fit its lanes.
  const int32_t* q = nullptr;
  [[maybe_unused]] alignas(32) int32_t lut32[256];
  // For 16-bit samples the vector form handles three samples a pixel and depths up to 15 bits. An
  // index is then at most 32767, so the four-byte gather of a two-byte entry reaches no further
  // than the entry after it. If a condition fails, q stays null and the product tables do the
  // whole row.
  if (vector && (sizeof(Sample) == 1 || (Bpp == 3 && tmax < 32768)) && sums_fit_32_bits(q14, tmax)) {
    q = q14;
    if constexpr (sizeof(Sample) == 1 && Tone)
      for (int v = 0; v < 256; ++v) lut32[v] = lut[v];
  }
  for (uint32_t y = 0; y < rows; ++y) {
    Sample* __restrict px = image + y * stride;
    uint32_t x = 0;
    if (q) {
      if constexpr (sizeof(Sample) == 1)
        x = matrix_row_avx2<Ri, Bpp, Tone>(q, lut32, px, width);
      else if constexpr (Bpp == 3)
        x = matrix_row_avx2_16<Ri, Tone>(q, lut, px, width, tmax);
      // Skips the pixels the vector form has finished. Of a row of 1003 pixels it does 1000, and
      // the loop below does the last 3.
      px += size_t{x} * Bpp;
    }
    for (; x < width; ++x, px += Bpp) {
      // All three results from the pixel as it came in.
      const Sample r = px[Ri], g = px[1], b = px[Bi];
      const Product vr = fixed(p0[r] + p1[g] + p2[b]);
      const Product vg = fixed(p3[r] + p4[g] + p5[b]);
      const Product vb = fixed(p6[r] + p7[g] + p8[b]);
      // The tone table is read with the limited matrix result, so the curve comes after the colour
      // matrix and its index never exceeds top.
      if constexpr (Tone) {
        px[Ri] = lut[vr];
        px[1] = lut[vg];
        px[Bi] = lut[vb];
      } else {
        px[Ri] = static_cast<Sample>(vr);
        px[1] = static_cast<Sample>(vg);
        px[Bi] = static_cast<Sample>(vb);
      }
    }
  }
}

// fn(pixel) for every pixel of `rows` rows of `width` pixels of `bpp` samples.
template <typename Sample, typename Fn>
void for_each_pixel(Sample* image, uint32_t width, uint32_t rows, unsigned bpp, Fn&& fn) {
  const size_t stride = ImageStride<Sample>(width, bpp);
  for (uint32_t y = 0; y < rows; ++y) {
    // Every row starts from the stride and not from where the previous row ended, so anything
    // between the last pixel of a row and the start of the next is left alone.
    Sample* px = image + y * stride;
    for (uint32_t x = 0; x < width; ++x, px += bpp) fn(px);
  }
}

template <typename Sample>
struct Tone_Kernel {
  using Product = Matrix_Product<Sample>;
  // Held by reference, so the arguments have to outlive the kernel. ApplyColourTone keeps the
  // kernel as a local for the length of the call.
  const Colour_Tone_Args<Sample>& a;
  uint32_t width, rows;
  Sample* image;
  size_t stride;
  int tmax;

  unsigned grey(const Sample* px, int ri, int bi) const {
    // Each weight table already holds sample times weight, so grey is three lookups and two
    // additions. Green is at position 1 in both sample orders. The sum is not limited here, so
    // callers limit it before using it as a table index.
    return static_cast<unsigned>(a.greyWeight[0][px[ri]] + a.greyWeight[1][px[1]] +
                                 a.greyWeight[2][px[bi]]);
  }
  Sample clamp_tmax(unsigned v) const {
    return static_cast<Sample>(std::min(v, static_cast<unsigned>(tmax)));
  }

  template <typename Fn>
  void pixels(unsigned bpp, Fn&& fn) const {
    for_each_pixel(image, width, rows, bpp, fn);
  }

  // One sample a pixel: only the tone applies.
  void grey_pixels(bool tone) const {
    if (!tone || !a.tone) return;
    const Sample* lut = a.tone->toneLut.data();
    pixels(1, [&](Sample* px) { px[0] = lut[px[0]]; });
  }

  template <int Ri, int Bi, unsigned Bpp>
  void run() const {
    // Chooses one path for the whole image, so the choice is not repeated for each pixel. When the
    // camera does the colour, the matrix is skipped and only software tone and grey conversion can
    // apply. In other cases chrome comes first, then the matrix with or without tone, then tone
    // alone. A fourth sample is never written.
    const bool camera = a.cameraColour;
    const Sample* lut = a.tone ? a.tone->toneLut.data() : nullptr;
    const Matrix_Table<Sample>* m = a.matrix;
    if (camera) {
      if (a.softwareTone && lut) {
        if (a.chrome) {
          pixels(Bpp, [&](Sample* px) { px[0] = px[1] = px[2] = lut[clamp_tmax(grey(px, Ri, Bi))]; });
        } else {
          pixels(Bpp, [&](Sample* px) {
            px[0] = lut[px[0]];
            px[1] = lut[px[1]];
            px[2] = lut[px[2]];
          });
        }
      } else if (a.chrome) {
        pixels(Bpp, [&](Sample* px) { px[0] = px[1] = px[2] = clamp_tmax(grey(px, Ri, Bi)); });
      }
      return;
    }
    // The test of lut comes first because it is null exactly when there may be no tone table to
    // ask.
    const bool tone = lut && a.tone->needed();
    const bool matrix = m && m->needed();
    if (a.chrome) {
      if (!lut) return;
      // Hue 0 and saturation 128 are the neutral settings, for which the matrix changes nothing,
      // so the cheaper path below serves.
      if (m && (m->hue != 0 || m->saturation != 128)) {
        const double m0 = m->hsbMatrix[0], m1 = m->hsbMatrix[1], m2 = m->hsbMatrix[2];
        const double top = tmax;
        pixels(Bpp, [&](Sample* px) {
          const double x = grey(px, Ri, Bi);
          // Grey stands for red, green and blue alike, so the first row of the matrix applied to
          // (x, x, x) is enough and its result goes to all three samples.
          const double y = x * m2 + (x * m1 + x * m0);
          const unsigned v = y > top ? static_cast<unsigned>(tmax)
                             : y < 0 ? 0u
                                     : static_cast<unsigned>(y);
          px[0] = px[1] = px[2] = lut[v];
        });
      } else {
        pixels(Bpp, [&](Sample* px) { px[0] = px[1] = px[2] = lut[clamp_tmax(grey(px, Ri, Bi))]; });
      }
      return;
    }
    if (matrix) {
      const auto* products = m->matrixProducts.data();
      const int32_t* q = m->combinedMatrixQ14;
      // Tone is a template argument, so the inner loop is compiled once with the tone lookup and
      // once without it and has no test in it.
      if (tone)
        matrix_rows<Sample, Ri, Bi, Bpp, true>(products, q, lut, image, stride, width, rows, tmax,
                                               a.vector);
      else
        matrix_rows<Sample, Ri, Bi, Bpp, false>(products, q, lut, image, stride, width, rows,
                                                tmax, a.vector);
    } else if (tone) {
      pixels(Bpp, [&](Sample* px) {
        px[0] = lut[px[0]];
        px[1] = lut[px[1]];
        px[2] = lut[px[2]];
      });
    }
  }
};

template <typename Sample, int Ri, int Bi>
void colour_tone_order(const Tone_Kernel<Sample>& k, unsigned bpp) {
  // Turns the run-time sample count into a template argument. Anything other than 4 is handled as
  // 3, and ApplyColourTone has already dealt with fewer than 3.
  if (bpp == 4)
    k.template run<Ri, Bi, 4>();
  else
    k.template run<Ri, Bi, 3>();
}

}  // namespace

void CalcToneCurveLut(uint8_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                      const uint8_t* final_table) {
  tone_curve(dst, depth, contrast, brightness, gamma, final_table, false);
}

void CalcToneCurveLut16(uint16_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                        const uint16_t* final_table) {
  tone_curve(dst, depth, contrast, brightness, gamma, final_table, true);
}

// The returned pointers refer to the shared tables; the caller must not free them.
const uint8_t* BuiltInCurve8() { return built_in_curve().narrow(); }
const uint16_t* BuiltInCurve16(unsigned depth) { return built_in_curve().wide(depth); }

void ConvertQ14Matrix(double out[9], const int32_t in[9]) {
  // In Q14, 16384 stands for 1.0, so 24576 becomes 1.5.
  for (int k = 0; k < 9; ++k) out[k] = in[k] * (1.0 / 16384.0);
}

void HsbMatrix(int hue, int saturation, double m[9]) {
  // Hue is an angle in degrees and saturation is in 128ths. Hue 0 with saturation 128 gives s = c
  // = 1 and n = 0, which reduces the rows to the identity, to rounding. Saturation 0 leaves 0.299,
  // 0.587, 0.114 in every row, which is grey. The rows add up to 1 within rounding, so neutral
  // pixels stay neutral.
  const double h = hue * std::numbers::pi / 180.0;
  const double s = saturation * 0.0078125;
  const double c = std::cos(h), n = std::sin(h);
  const double rows[9] = {
      0.299 + 0.701 * s * c + 0.16774 * s * n,  0.587 - 0.587 * s * c + 0.329309 * s * n,
      0.114 - 0.114 * s * c - 0.497049 * s * n, 0.299 - 0.299 * s * c - 0.328113 * s * n,
      0.587 + 0.413 * s * c + 0.035467 * s * n, 0.114 - 0.114 * s * c + 0.292646 * s * n,
      0.299 - 0.299 * s * c + 1.249547 * s * n, 0.587 - 0.587 * s * c - 1.046339 * s * n,
      0.114 + 0.886 * s * c - 0.203207 * s * n};
  std::memcpy(m, rows, sizeof rows);
}

template <typename Sample>
void FillMatrixTable(Matrix_Table<Sample>& t, const double cm[9]) {
  using Product = Matrix_Product<Sample>;
  // The largest coefficient for which three products of full-scale samples still fit.
  const double limit = sizeof(Product) == 4
                           ? static_cast<double>(std::numeric_limits<int32_t>::max() / (3 * 255))
                           : static_cast<double>(std::numeric_limits<int32_t>::max());
  // With 32-bit products a coefficient is limited to 2147483647 / 765 = 2807168, about 171 in Q14.
  // Three full-scale 8-bit products then reach 2147483520, just inside the type.
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      // The product is the hue/saturation matrix times cm, so a pixel meets the user colour matrix
      // first and hue and saturation afterwards.
      const double v = 16384.0 * (t.hsbMatrix[3 * r] * cm[k] + t.hsbMatrix[3 * r + 1] * cm[3 + k] +
                                  t.hsbMatrix[3 * r + 2] * cm[6 + k]);
      // Values that are not finite become 0 and the rest are limited before the cast, since an
      // out-of-range conversion to int32_t is undefined. The fraction is cut off towards zero.
      t.combinedMatrixQ14[3 * r + k] =
          std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -limit, limit)) : 0;
    }
  }
  constexpr size_t kV = kSampleValues<Sample>;
  t.matrixProducts.resize(9 * kV);
  for (size_t k = 0; k < 9; ++k) {
    const Product q = t.combinedMatrixQ14[k];
    Product* row = t.matrixProducts.data() + k * kV;
    // The tables cover every index up to kV, not just those within the sample depth, and q already
    // has the type Product, so the multiplication is done in that width.
    for (size_t v = 0; v < kV; ++v) row[v] = static_cast<Product>(v) * q;
  }
}

template <typename Sample>
void ApplyColourTone(const Colour_Tone_Args<Sample>& a, uint32_t width, uint32_t rows,
                     Sample* image) {
  if (!image || width == 0 || rows == 0) return;
  const Tone_Kernel<Sample> k{a, width, rows, image,
                              ImageStride<Sample>(width, a.bytesPerPixel),
                              static_cast<int>((1u << a.sampleDepth) - 1u)};
  // Despite its name, bytesPerPixel counts samples here: the kernel advances Sample pointers by
  // it. Pixels with fewer than three samples have no colour to process.
  if (a.bytesPerPixel < 3) {
    // When the camera does the colour, only software tone brings the table in. Otherwise chrome
    // applies the table even if needed() is false, as the chrome path of run() also does.
    const bool tone = a.cameraColour ? a.softwareTone
                                     : a.chrome || (a.tone && a.tone->needed());
    k.grey_pixels(tone);
    return;
  }
  if (a.bgr)
    colour_tone_order<Sample, 2, 0>(k, a.bytesPerPixel);
  else
    colour_tone_order<Sample, 0, 2>(k, a.bytesPerPixel);
}

template <typename Sample>
void ApplyToneGrey(const Sample* lut, uint32_t width, uint32_t rows, Sample* image,
                   unsigned bpp) {
  if (!lut || !image) return;
  // With more than one sample a pixel, the first is taken as the grey value and written to all
  // three, so the other two are lost if they differed. A fourth sample stays as it was.
  if (bpp == 1)
    for_each_pixel(image, width, rows, 1, [lut](Sample* px) { px[0] = lut[px[0]]; });
  else
    for_each_pixel(image, width, rows, bpp,
                   [lut](Sample* px) { px[0] = px[1] = px[2] = lut[px[0]]; });
}

template <typename Sample>
void FillLevelTables(Level_Tables<Sample>& t, const uint8_t low[4], const uint8_t high[4],
                     unsigned depth) {
  // The range limits are given in 8 bits and are shifted up to the sample depth. At 12 bits the
  // shift is 4, so a low limit of 16 becomes 256.
  const unsigned s = depth > 8 ? depth - 8 : 0;
  const uint32_t tmax = (1u << depth) - 1u;
  t.identity = true;
  // Table 0 is grey (channel 3), tables 1 to 3 red, green, blue (channels 0 to 2).
  static constexpr int kChannel[4] = {3, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    int l = low[kChannel[i]], h = high[kChannel[i]];
    // An empty or reversed range counts as the full range, which also keeps the divisor h - l
    // below from being zero.
    if (l >= h) {
      l = 0;
      h = 255;
    }
    if (l != 0 || h != 255) t.identity = false;
    std::vector<Sample>& table = t.levelTable[i];
    table.resize(kSampleValues<Sample>);
    // Stretches low..high to the full range. In 8 bits, 16 to 235 gives 255 / 219 = 1.164: sample
    // 126 becomes 110 x 1.164 = 128, anything up to 16 becomes 0, and 240 would give 260.8 and is
    // held at 255. The ratio needs no shift, since input and output are at the same depth.
    const double scale = 255.0 / (h - l);
    const int64_t offset = int64_t{l} << s;
    for (size_t v = 0; v < table.size(); ++v) {
      const double d = static_cast<double>(std::max<int64_t>(static_cast<int64_t>(v) - offset, 0)) *
                       scale;
      table[v] = static_cast<Sample>(d > tmax ? tmax : static_cast<uint32_t>(d));
    }
  }
}

template <typename Sample>
void ApplyLevelTables(bool chrome, const Level_Tables<Sample>& t, uint32_t width, uint32_t rows,
                      Sample* image, unsigned bpp, bool bgr) {
  if (!image) return;
  const Sample* grey = t.levelTable[0].data();
  // Grey images use the grey table alone; the ranges of the three colour channels have no effect
  // on them.
  if (bpp == 1 || chrome) {
    ApplyToneGrey(grey, width, rows, image, bpp);
    return;
  }
  const Sample* red = t.levelTable[1].data();
  const Sample* green = t.levelTable[2].data();
  const Sample* blue = t.levelTable[3].data();
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  for_each_pixel(image, width, rows, bpp, [=](Sample* px) {
    px[ri] = red[px[ri]];
    px[1] = green[px[1]];
    px[bi] = blue[px[bi]];
  });
}

template <typename Sample>
void ApplyCurveTable(const Sample* table, uint32_t width, uint32_t rows, Sample* image,
                     unsigned bpp) {
  if (!table || !image) return;
  if (bpp == 1) {
    ApplyToneGrey(table, width, rows, image, 1);
    return;
  }
  // The same table serves all three colour samples, so their order in the pixel does not matter
  // here.
  for_each_pixel(image, width, rows, bpp, [table](Sample* px) {
    px[0] = table[px[0]];
    px[1] = table[px[1]];
    px[2] = table[px[2]];
  });
}

// ---------------------------------------------------------------- the pipeline's builders

template <typename Sample>
void ImagePipelineT<Sample>::RebuildToneCurve() {
  // The new table is filled privately and published as const once complete. It must not be changed
  // after publish(), since other holders of the shared pointer may be reading it.
  auto t = std::make_shared<Tone_Table<Sample>>();
  t->contrast = settings.contrast;
  t->brightness = settings.brightness;
  t->gamma = settings.gamma;
  t->toneLut.resize(kSampleValues<Sample>);
  const unsigned tmax = max_sample();
  // Builds at the sample depth with the curve function for this sample type. The padding after it
  // is written to toneLut, not to dst, which agrees because each call passes the start of toneLut.
  auto build = [&](Sample* dst, const Curve_Table& final_table) {
    if constexpr (kWide)
      CalcToneCurveLut16(dst, sampleDepth, t->contrast, t->brightness, t->gamma, final_table.wide);
    else
      CalcToneCurveLut(dst, sampleDepth, t->contrast, t->brightness, t->gamma, final_table.narrow);
    // Values a sample word can hold beyond the depth take the top of the curve.
    std::fill(t->toneLut.begin() + tmax + 1, t->toneLut.end(), t->toneLut[tmax]);
  };
  // When the tone is applied in software, the table is published without the curve table folded in
  // and the hook is not called.
  if (!cameraColour || softwareTone) {
    build(t->toneLut.data(), Curve_Table{});
    publish(&Pipeline_Tables<Sample>::tone, std::shared_ptr<const Tone_Table<Sample>>(t));
    return;
  }
  // The camera applies the tone: the table, with the curve after it, goes to the camera.
  const bool deeper = !kWide && cameraDepth > 8;
  const Pipeline_Tables<Sample> now = tables();
  const Curve_Table final_table =
      curveTableOn ? GetCurveTable(deeper ? cameraDepth : sampleDepth, now) : Curve_Table{};
  std::vector<uint16_t> handed;
  // An 8-bit pipeline behind a deeper camera needs two tables. For a 12-bit camera the hook gets
  // 4096 entries with the curve folded in, while the table kept here has the sample depth and no
  // curve.
  if (deeper) {
    handed.resize(size_t{1} << cameraDepth);
    CalcToneCurveLut16(handed.data(), cameraDepth, t->contrast, t->brightness, t->gamma,
                       final_table.wide);
    build(t->toneLut.data(), Curve_Table{});
  } else {
    build(t->toneLut.data(), final_table);
    // Only the entries within the sample depth are handed over, widened to 16 bits; the padding
    // after them is left out.
    handed.assign(t->toneLut.begin(), t->toneLut.begin() + tmax + 1);
  }
  publish(&Pipeline_Tables<Sample>::tone, std::shared_ptr<const Tone_Table<Sample>>(t));
  // The table is published before the hook runs. handed is a local vector, so the hook has to copy
  // whatever it wants to keep after it returns.
  if (toneCurveHook)
    toneCurveHook(handed.data(), static_cast<unsigned>(handed.size()), hookContext);
}

template <typename Sample>
void ImagePipelineT<Sample>::BuildHsbMatrix() {
  auto m = std::make_shared<Matrix_Table<Sample>>();
  m->hue = settings.hue;
  m->saturation = settings.saturation;
  m->colourMatrixOn = colourMatrixOn;
  // The order is fixed: FillMatrixTable reads hsbMatrix and writes combinedMatrixQ14, which
  // ConvertQ14Matrix then reads. The camera thus gets the rounded and limited coefficients that
  // the product tables use, not the exact ones.
  HsbMatrix(m->hue, m->saturation, m->hsbMatrix);
  FillMatrixTable(*m, colourMatrix);
  double handed[9];
  ConvertQ14Matrix(handed, m->combinedMatrixQ14);
  publish(&Pipeline_Tables<Sample>::matrix, std::shared_ptr<const Matrix_Table<Sample>>(m));
  if (cameraColour && matrixHook) matrixHook(handed, hookContext);
}

template <typename Sample>
void ImagePipelineT<Sample>::BuildLevelTables() {
  auto t = std::make_shared<Level_Tables<Sample>>();
  FillLevelTables(*t, settings.levelLow, settings.levelHigh, sampleDepth);
  publish(&Pipeline_Tables<Sample>::levels, std::shared_ptr<const Level_Tables<Sample>>(t));
}

template <typename Sample>
void ImagePipelineT<Sample>::SetLevelRange(const uint8_t low[4], const uint8_t high[4]) {
  for (int i = 0; i < 4; ++i) {
    // Each channel is judged by itself. A pair such as low 200, high 100 is stored as 0 and 255,
    // so the settings show the range that is really used.
    const bool valid = low[i] < high[i];
    settings.levelLow[i] = valid ? low[i] : 0;
    settings.levelHigh[i] = valid ? high[i] : 255;
  }
  // When the camera applies the range, only the settings are updated and the tables stay as they
  // are.
  if (!cameraLevelRange) BuildLevelTables();
}

template <typename Sample>
Curve_Table ImagePipelineT<Sample>::GetCurveTable(unsigned depth,
                                                  const Pipeline_Tables<Sample>& t) const {
  const uint32_t flags = settings.optionFlags;
  if (!(flags & (kOptionCurveLinear | kOptionCurvePoly))) return {};
  // If both option flags are set, the linear one wins and the built-in curve is chosen. User
  // curves come before either, but only while one of the flags is set.
  const bool built_in = (flags & kOptionCurveLinear) != 0;
  Curve_Table c;
  if (depth == 8) {
    // The pointer is borrowed. For a user curve it stays valid only while the caller's t, or
    // another holder, keeps the vector alive.
    c.narrow = t.userCurve8           ? t.userCurve8->data()
               : built_in             ? BuiltInCurve8()
               : !curveTable8.empty() ? curveTable8.data()
                                      : nullptr;
  } else if (t.userCurve16) {
    c.wide = t.userCurve16->data();
  } else if (!built_in) {
    // The internal wide table covers the camera's depth only.
    if (depth <= 16 && curveTable16.size() >= (size_t{1} << depth)) c.wide = curveTable16.data();
  } else {
    c.wide = BuiltInCurve16(depth);
  }
  return c;
}

template <typename Sample>
void ImagePipelineT<Sample>::SetUserCurves(std::shared_ptr<const std::vector<uint8_t>> curve8,
                                           std::shared_ptr<const std::vector<uint16_t>> curve16) {
  // Declared before the lock so that they are destroyed after it is released. If these were the
  // last references, the old curves are freed without holding up others who wait for tablesLock.
  std::shared_ptr<const std::vector<uint8_t>> old8;
  std::shared_ptr<const std::vector<uint16_t>> old16;
  std::scoped_lock lock(tablesLock);
  // Both depths are exchanged under one lock, so a reader that takes the same lock never sees a
  // new curve for one and an old curve for the other. A null pointer removes the user curve, and
  // GetCurveTable then falls back to the other sources.
  old8 = std::exchange(published.userCurve8, std::move(curve8));
  old16 = std::exchange(published.userCurve16, std::move(curve16));
}

template <typename Sample>
int GetHSB(const ImagePipelineT<Sample>* p, int* hue, int* saturation, int* brightness) {
  if (!p) return 0;
  // Each output pointer may be null, so a caller can ask for just the values it wants.
  if (hue) *hue = p->settings.hue;
  if (saturation) *saturation = p->settings.saturation;
  if (brightness) *brightness = p->settings.brightness;
  return 1;
}

template <typename Sample>
int PL_SetHSB(ImagePipelineT<Sample>* p, int hue, int saturation, int brightness) {
  if (!p) return 0;
  ZEL_LOG_TRACE("%s: %d, %d, %d", "PL_SetHSB", hue, saturation, brightness);
  // Without a colour sensor the call succeeds but stores nothing, brightness included.
  if (!p->colourSensor) return 1;
  brightness = std::clamp(brightness, -64, 64);
  // Compared before the setting is overwritten, and after limiting, so that 100 repeated when 64
  // is already stored does not count as a change.
  const bool brighter = brightness != p->settings.brightness;
  p->settings.hue = std::clamp(hue, -180, 180);
  p->settings.saturation = std::clamp(saturation, 0, 255);
  p->settings.brightness = brightness;
  // The builders read the settings, so they run after all three are stored. The matrix is rebuilt
  // on every call, the tone curve only when brightness has changed, since hue and saturation play
  // no part in it.
  p->BuildHsbMatrix();
  if (brighter) p->RebuildToneCurve();
  return 1;
}

template <typename Sample>
int PL_SetContrastGamma(ImagePipelineT<Sample>* p, int contrast, int gamma) {
  if (!p) return 0;
  ZEL_LOG_TRACE("%s: %d, %d", "PL_SetContrastGamma", contrast, gamma);
  contrast = std::clamp(contrast, -100, 100);
  gamma = std::clamp(gamma, 20, 180);
  // The limited values are compared, so a repeated out-of-range request, such as contrast 300 when
  // 100 is stored, does not rebuild the table or call the camera hook again.
  if (contrast != p->settings.contrast || gamma != p->settings.gamma) {
    p->settings.contrast = contrast;
    p->settings.gamma = gamma;
    p->RebuildToneCurve();
  }
  return 1;
}

#define ZEL_TONE_COLOUR(S)                                                                       \
  template void FillMatrixTable<S>(Matrix_Table<S>&, const double[9]);                           \
  template void ApplyColourTone<S>(const Colour_Tone_Args<S>&, uint32_t, uint32_t, S*);          \
  template void ApplyToneGrey<S>(const S*, uint32_t, uint32_t, S*, unsigned);                    \
  template void FillLevelTables<S>(Level_Tables<S>&, const uint8_t[4], const uint8_t[4],          \
                                   unsigned);                                                    \
  template void ApplyLevelTables<S>(bool, const Level_Tables<S>&, uint32_t, uint32_t, S*,        \
                                    unsigned, bool);                                             \
  template void ApplyCurveTable<S>(const S*, uint32_t, uint32_t, S*, unsigned);                  \
  template void ImagePipelineT<S>::RebuildToneCurve();                                           \
  template void ImagePipelineT<S>::BuildHsbMatrix();                                             \
  template void ImagePipelineT<S>::BuildLevelTables();                                           \
  template void ImagePipelineT<S>::SetLevelRange(const uint8_t[4], const uint8_t[4]);            \
  template Curve_Table ImagePipelineT<S>::GetCurveTable(unsigned, const Pipeline_Tables<S>&)    \
      const;                                                                                     \
  template void ImagePipelineT<S>::SetUserCurves(std::shared_ptr<const std::vector<uint8_t>>,    \
                                                 std::shared_ptr<const std::vector<uint16_t>>);  \
  template int GetHSB<S>(const ImagePipelineT<S>*, int*, int*, int*);                            \
  template int PL_SetHSB<S>(ImagePipelineT<S>*, int, int, int);                                  \
  template int PL_SetContrastGamma<S>(ImagePipelineT<S>*, int, int);
// The template bodies are in this source file, so other sources can link only against the
// instances made here, for 8-bit and 16-bit samples. A new template used elsewhere has to be added
// to the macro, or linking fails.
ZEL_TONE_COLOUR(uint8_t)
ZEL_TONE_COLOUR(uint16_t)
#undef ZEL_TONE_COLOUR

}  // namespace zel
