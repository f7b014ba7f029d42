#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/isp/Measuring_Window.h"

namespace vnt {
namespace {

constexpr uint32_t kBayer8 = 0x1080008, kBayer12 = 0x1100010, kBayer16 = 0x110002e;

// Samples of the Bayer format: bytes per sample and the shift to 8 bits.
struct Samples {
  int bytes = 0, shift = 0;
};
Samples samples_of(uint32_t format) {
  switch (format) {
    case kBayer8: return {1, 0};
    case kBayer12: return {2, 4};
    case kBayer16: return {2, 8};
    default: return {};
  }
}

// The 8-bit colour values of the cell whose top-left sample is `even[x]`: red top right,
// green the mean of top left and bottom right, blue bottom left. A 12-bit sample with bits
// set above its twelfth counts as full scale, 4095.
struct Cell {
  int r, g, b;
};
template <int Bytes>
inline uint32_t at(const uint8_t* row, int x) {
  if constexpr (Bytes == 1) {
    return row[x];
  } else {
    const uint8_t* p = row + 2 * x;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
  }
}
// The largest sample of the depth that `shift` brings to 8 bits.
inline uint32_t full_scale(int shift) { return (256u << shift) - 1; }
template <int Bytes>
inline Cell cell(const uint8_t* even, const uint8_t* odd, int x, int shift) {
  const uint32_t top = full_scale(shift);
  const auto sample = [top](const uint8_t* row, int i) {
    return std::min(at<Bytes>(row, i), top);
  };
  return {int(sample(even, x + 1) >> shift),
          int((sample(even, x) + sample(odd, x + 1)) >> (shift + 1)), int(sample(odd, x) >> shift)};
}

// Y, U and V of a cell after the black level.
struct Yuv {
  int y, u, v;
};
inline Yuv yuv(Cell c, int black) {
  if (black != 0) {
    c.r = c.r > black ? c.r - black : 0;
    c.g = c.g > black ? c.g - black : 0;
    c.b = c.b > black ? c.b - black : 0;
  }
  return {(76 * c.r + 150 * c.g + 29 * c.b) >> 8, (-37 * c.r - 74 * c.g + 111 * c.b) >> 8,
          (157 * c.r - 131 * c.g - 26 * c.b) >> 8};
}

int sign(int v) { return (v > 0) - (v < 0); }

// What the scratch holds for a cell that is no white candidate: candidates are at most 199.
constexpr uint8_t kNoCandidate = 255;

// L cells at once (8 or 16), in 16-bit lanes, with the same arithmetic as the cell-by-cell
// functions. Written with the compiler's vector types: 8 cells fill the 128-bit vectors of
// any x86-64 processor, 16 the 256-bit ones of a processor that has them.
// Wide vectors are handed to and from the helpers by reference: a 256-bit vector passed by
// value from code built for 128-bit vectors would change the calling convention.
template <int L>
struct Vec;
template <>
struct Vec<8> {
  using U8 = uint8_t __attribute__((vector_size(8)));
  using U16 = uint16_t __attribute__((vector_size(16)));
  using I16 = int16_t __attribute__((vector_size(16)));
  using U32 = uint32_t __attribute__((vector_size(32)));
};
template <>
struct Vec<16> {
  using U8 = uint8_t __attribute__((vector_size(16)));
  using U16 = uint16_t __attribute__((vector_size(32)));
  using I16 = int16_t __attribute__((vector_size(32)));
  using U32 = uint32_t __attribute__((vector_size(64)));
};

template <typename V>
[[gnu::always_inline]] inline void load(V& v, const uint8_t* p) {
  std::memcpy(&v, p, sizeof v);
}

template <int L>
struct Colours_L {
  typename Vec<L>::I16 r, g, b;
};

// The colours of the L cells whose first top-left sample is at `even`.
template <int L, int Bytes>
[[gnu::always_inline]] inline Colours_L<L> colours_of(const uint8_t* even, const uint8_t* odd,
                                                      int shift) {
  using I16 = typename Vec<L>::I16;
  if constexpr (Bytes == 1) {
    (void)shift;
    using U16 = typename Vec<L>::U16;
    U16 e, o;
    load(e, even);
    load(o, odd);
    return {I16(e >> 8), I16(((e & 0xFF) + (o >> 8)) >> 1), I16(o & 0xFF)};
  } else {
    // One cell in each 32-bit lane of a row: the left sample low, the right one high.
    using U32 = typename Vec<L>::U32;
    U32 e, o;
    load(e, even);
    load(o, odd);
    const uint32_t top = full_scale(shift);
    U32 topLeft = e & 0xFFFF, topRight = e >> 16, bottomLeft = o & 0xFFFF, bottomRight = o >> 16;
    topLeft = topLeft > top ? top : topLeft;
    topRight = topRight > top ? top : topRight;
    bottomLeft = bottomLeft > top ? top : bottomLeft;
    bottomRight = bottomRight > top ? top : bottomRight;
    return {__builtin_convertvector(topRight >> shift, I16),
            __builtin_convertvector((topLeft + bottomRight) >> (shift + 1), I16),
            __builtin_convertvector(bottomLeft >> shift, I16)};
  }
}

template <int L>
struct Yuv_L {
  typename Vec<L>::I16 y, u, v;
};

// Y, U and V after the black level `black`, 0 to 255 (`Black` false: 0).
template <int L, bool Black>
[[gnu::always_inline]] inline Yuv_L<L> yuv_of(const Colours_L<L>& colours, int16_t black) {
  using I16 = typename Vec<L>::I16;
  using U16 = typename Vec<L>::U16;
  Colours_L<L> c = colours;
  if constexpr (Black) {
    c.r = c.r > black ? c.r - black : 0;
    c.g = c.g > black ? c.g - black : 0;
    c.b = c.b > black ? c.b - black : 0;
  } else {
    (void)black;
  }
  // Y stays below 2^16 and U within +-28305, so their 16-bit sums are exact.
  const I16 y = I16((U16(c.r) * 76 + U16(c.g) * 150 + U16(c.b) * 29) >> 8);
  const I16 u = (c.b * 111 - c.r * 37 - c.g * 74) >> 8;
  // 157 R - 131 G - 26 B reaches +-40035, but it is 128 (R - G) + B' with B' = 29 R - 3 G -
  // 26 B, so its half (toward minus infinity) is 64 (R - G) + B' / 2 within 16 bits, and V is
  // that half shifted by 7.
  const I16 v = (((c.r - c.g) << 6) + ((c.r * 29 - c.g * 3 - c.b * 26) >> 1)) >> 7;
  return {y, u, v};
}

// The marks (0 to 255) as bytes, and back.
template <int L>
[[gnu::always_inline]] inline void store_marks(const typename Vec<L>::I16& mark, uint8_t* to) {
#if defined(__SSE2__)
  if constexpr (L == 8) {
    const __m128i bytes = _mm_packus_epi16(reinterpret_cast<__m128i>(mark), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), bytes);
    return;
  }
#endif
  const auto bytes = __builtin_convertvector(mark, typename Vec<L>::U8);
  std::memcpy(to, &bytes, sizeof bytes);
}
template <int L>
[[gnu::always_inline]] inline void load_marks(typename Vec<L>::I16& marks, const uint8_t* from) {
#if defined(__SSE2__)
  if constexpr (L == 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    marks = reinterpret_cast<typename Vec<L>::I16>(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    return;
  }
#endif
  typename Vec<L>::U8 bytes;
  load(bytes, from);
  marks = __builtin_convertvector(bytes, typename Vec<L>::I16);
}

// 16-bit lane sums are emptied into 64 bits after this many steps: no lane adds more than
// 64 x 313.
constexpr int kStepsPerSum = 64;
template <typename I16>
[[gnu::always_inline]] inline int64_t total(const I16& v) {
  int64_t t = 0;
  for (size_t k = 0; k < sizeof v / sizeof v[0]; ++k) t += v[k];
  return t;
}

// ---------------------------------------------------------------------------------------
// The white-point statistics: sweeps over the cells (three, and a short one over every 16th
// row; a fourth when a chroma mean is far from its guess), the colours worked out again from
// the frame each time, which reads less memory than keeping them would.

struct Sweep_Input {
  const uint8_t* bytes;
  size_t stride;
  int cx0, cy0, cellsX, cellsY;
  int black, shift;
  bool window;
  uint8_t* marks;  // one a cell
};

struct Sweep_Result {
  int du = 0, dv = 0;
  int64_t candidates = 0;
  int64_t count = 0, r = 0, g = 0, b = 0;  // the colours of the cells above the threshold
};

// Calls `some(even, odd, index)` for each run of L cells of a row when `vectors`, `one(cell,
// index)` for the other cells, and `row_end(index past the row)` after each row.
// Only every `row_step`th row of cells, when given.
template <int L, int Bytes, typename Some, typename One, typename End>
[[gnu::always_inline]] inline void sweep(const Sweep_Input& in, bool vectors, Some&& some,
                                         One&& one, End&& row_end, int row_step = 1) {
  size_t index = 0;
  for (int cy = 0; cy < in.cellsY; cy += row_step) {
    const uint8_t* even = in.bytes + size_t(2 * (in.cy0 + cy)) * in.stride;
    const uint8_t* odd = even + in.stride;
    int cx = 0;
    if (vectors) {
      for (; cx + L <= in.cellsX; cx += L, index += L) {
        const size_t x = size_t(2 * (in.cx0 + cx)) * Bytes;
        some(even + x, odd + x, index);
      }
    }
    for (; cx < in.cellsX; ++cx, ++index)
      one(cell<Bytes>(even, odd, 2 * (in.cx0 + cx), in.shift), index);
    row_end(index);
  }
}

// The sweeps; false when there are too few white candidates (the deviations and the count
// of candidates are set, nothing else). `Black`: the black level is not 0.
template <int L, int Bytes, bool Black>
[[gnu::always_inline]] inline bool measure(const Sweep_Input& in, Sweep_Result& out) {
  using I16 = typename Vec<L>::I16;
  const int64_t n = int64_t(in.cellsX) * in.cellsY;
  // The vector sweeps take black levels from 0 up; a negative level, which raises every
  // value, goes cell by cell.
  const bool vectors = in.black >= 0;
  const int16_t level = static_cast<int16_t>(std::clamp(in.black, 0, 255));
  const auto colours = [&](const uint8_t* even, const uint8_t* odd)
                           __attribute__((always_inline)) {
    return colours_of<L, Bytes>(even, odd, in.shift);
  };
  const auto no_row_end = [](size_t) {};
  int steps = 0;

  // 1. The chroma means (toward zero) and the mean deviation of the cells that deviate from
  // them. The means of every 16th row of cells give a guess g of each; the sweep over all
  // cells then counts, besides the sums, the cells below g - 2 with their sum and the cells at
  // each of the levels g - 2 to g + 1, from which the deviation from a mean at one of those
  // levels follows. A mean further from its guess takes a second sweep.
  int mu = 0, mv = 0;
  {
    int64_t sumU = 0, sumV = 0, cells = 0;
    I16 lanesU{}, lanesV{};
    const auto empty = [&]() __attribute__((always_inline)) {
      sumU += total(lanesU);
      sumV += total(lanesV);
      lanesU = lanesV = I16{};
      steps = 0;
    };
    sweep<L, Bytes>(
        in, vectors,
        [&](const uint8_t* even, const uint8_t* odd, size_t) __attribute__((always_inline)) {
          const Yuv_L<L> c = yuv_of<L, Black>(colours(even, odd), level);
          lanesU += c.u;
          lanesV += c.v;
          cells += L;
          if (++steps == kStepsPerSum) empty();
        },
        [&](Cell c, size_t) {
          const Yuv t = yuv(c, in.black);
          sumU += t.u;
          sumV += t.v;
          ++cells;
        },
        no_row_end, 16);
    empty();
    mu = static_cast<int>(sumU / cells);
    mv = static_cast<int>(sumV / cells);
  }
  // Per chroma component: its sum, and the counts around the guess.
  constexpr int kAround = 4;
  struct Around {
    int first = 0;  // the guess - 2
    int64_t sum = 0, below = 0, belowSum = 0, at[kAround] = {};
    // The deviation from `mean` and the number of cells that deviate, when `mean` lies in
    // the counted levels.
    bool deviation(int64_t cells, int mean, int& out) const {
      if (mean < first || mean >= first + kAround) return false;
      int64_t under = below, underSum = belowSum;
      for (int k = first; k < mean; ++k) {
        under += at[k - first];
        underSum += k * at[k - first];
      }
      // The sum of |X - mean| over the cells at or above the mean and over those below it.
      const int64_t dev = (sum - underSum) - int64_t{mean} * (cells - under) +
                          (int64_t{mean} * under - underSum);
      const int64_t deviating = cells - at[mean - first];
      out = static_cast<int>(deviating ? dev / deviating : 0);
      return true;
    }
  };
  Around aroundU, aroundV;
  aroundU.first = mu - 2;
  aroundV.first = mv - 2;
  {
    struct Lanes {
      I16 sum{}, below{}, belowSum{}, at[kAround] = {};
    } lanesU, lanesV;
    const I16 firstU = I16{} + int16_t(aroundU.first), firstV = I16{} + int16_t(aroundV.first);
    const auto count = [](Lanes& l, const I16& x, const I16& first)
                           __attribute__((always_inline)) {
      l.sum += x;
      const I16 under = x < first;  // a true comparison is -1
      l.below -= under;
      l.belowSum += under & x;
      for (int k = 0; k < kAround; ++k) l.at[k] -= x == first + int16_t(k);
    };
    const auto drain = [](Lanes& l, Around& a) __attribute__((always_inline)) {
      a.sum += total(l.sum);
      a.below += total(l.below);
      a.belowSum += total(l.belowSum);
      for (int k = 0; k < kAround; ++k) a.at[k] += total(l.at[k]);
      l = Lanes{};
    };
    const auto empty = [&]() __attribute__((always_inline)) {
      drain(lanesU, aroundU);
      drain(lanesV, aroundV);
      steps = 0;
    };
    const auto count_one = [](Around& a, int x) {
      a.sum += x;
      if (x < a.first) {
        ++a.below;
        a.belowSum += x;
      } else if (x < a.first + kAround) {
        ++a.at[x - a.first];
      }
    };
    sweep<L, Bytes>(
        in, vectors,
        [&](const uint8_t* even, const uint8_t* odd, size_t) __attribute__((always_inline)) {
          const Yuv_L<L> c = yuv_of<L, Black>(colours(even, odd), level);
          count(lanesU, c.u, firstU);
          count(lanesV, c.v, firstV);
          if (++steps == kStepsPerSum) empty();
        },
        [&](Cell c, size_t) {
          const Yuv t = yuv(c, in.black);
          count_one(aroundU, t.u);
          count_one(aroundV, t.v);
        },
        no_row_end);
    empty();
  }
  mu = static_cast<int>(aroundU.sum / n);
  mv = static_cast<int>(aroundV.sum / n);
  const bool knownU = aroundU.deviation(n, mu, out.du), knownV = aroundV.deviation(n, mv, out.dv);

  // The second sweep, for a mean that was not guessed closely enough.
  if (!knownU || !knownV) {
    int64_t devU = 0, devV = 0, sameU = 0, sameV = 0;
    I16 lanesDevU{}, lanesDevV{}, lanesSameU{}, lanesSameV{};
    const auto empty = [&]() __attribute__((always_inline)) {
      devU += total(lanesDevU);
      devV += total(lanesDevV);
      sameU += total(lanesSameU);
      sameV += total(lanesSameV);
      lanesDevU = lanesDevV = lanesSameU = lanesSameV = I16{};
      steps = 0;
    };
    const int16_t meanU = static_cast<int16_t>(mu), meanV = static_cast<int16_t>(mv);
    sweep<L, Bytes>(
        in, vectors,
        [&](const uint8_t* even, const uint8_t* odd, size_t) __attribute__((always_inline)) {
          const Yuv_L<L> c = yuv_of<L, Black>(colours(even, odd), level);
          const I16 du = c.u - meanU, dv = c.v - meanV;
          lanesDevU += du < 0 ? -du : du;
          lanesDevV += dv < 0 ? -dv : dv;
          lanesSameU -= du == 0;
          lanesSameV -= dv == 0;
          if (++steps == kStepsPerSum) empty();
        },
        [&](Cell c, size_t) {
          const Yuv t = yuv(c, in.black);
          devU += std::abs(t.u - mu);
          devV += std::abs(t.v - mv);
          sameU += t.u == mu;
          sameV += t.v == mv;
        },
        no_row_end);
    empty();
    if (!knownU) out.du = static_cast<int>(n > sameU ? devU / (n - sameU) : 0);
    if (!knownV) out.dv = static_cast<int>(n > sameV ? devV / (n - sameV) : 0);
  }

  // 3. White candidates near the shifted chroma means: |d| < max(3.0, 1.5 D), tested doubled
  // in integers, is |d| <= (limit - 1) / 2. The marks get each candidate's Y and kNoCandidate
  // for the other cells; each row is counted by its marks while they are at hand, into four
  // copies of the histogram in turn so that equal levels do not queue.
  const int du = out.du, dv = out.dv;
  const int limitU = std::max(6, 3 * du), limitV = std::max(6, 3 * dv);
  const int cu = mu + sign(mu) * du, cv = mv + sign(mv) * dv;
  const int reachU = (limitU - 1) / 2, reachV = (limitV - 1) / 2;
  const int lowest = in.window ? 0 : 21;
  uint32_t copies[4][256] = {};
  {
    size_t counted = 0;
    sweep<L, Bytes>(
        in, vectors,
        [&](const uint8_t* even, const uint8_t* odd, size_t index) __attribute__((always_inline)) {
          const Yuv_L<L> c = yuv_of<L, Black>(colours(even, odd), level);
          const I16 taken = (c.y >= int16_t(lowest)) & (c.y <= 199) &
                            (c.u >= int16_t(cu - reachU)) & (c.u <= int16_t(cu + reachU)) &
                            (c.v >= int16_t(cv - reachV)) & (c.v <= int16_t(cv + reachV));
          const I16 mark = (taken & c.y) | (~taken & (I16{} + kNoCandidate));
          store_marks<L>(mark, in.marks + index);
        },
        [&](Cell c, size_t index) {
          const Yuv t = yuv(c, in.black);
          const bool taken = t.y >= lowest && t.y <= 199 && std::abs(t.u - cu) <= reachU &&
                             std::abs(t.v - cv) <= reachV;
          in.marks[index] = taken ? static_cast<uint8_t>(t.y) : kNoCandidate;
        },
        [&](size_t end) {
          const uint8_t* m = in.marks;
          size_t i = counted;
          for (; i + 4 <= end; i += 4) {
            ++copies[0][m[i]];
            ++copies[1][m[i + 1]];
            ++copies[2][m[i + 2]];
            ++copies[3][m[i + 3]];
          }
          for (; i < end; ++i) ++copies[0][m[i]];
          counted = end;
        });
  }
  uint32_t hist[256] = {};
  for (int level8 = 0; level8 < 256; ++level8)
    hist[level8] = copies[0][level8] + copies[1][level8] + copies[2][level8] + copies[3][level8];
  for (int level8 = 0; level8 <= 199; ++level8) out.candidates += hist[level8];
  if (out.candidates <= n / 20) return false;

  // The luminance threshold: the brightest tenth of the candidates.
  int threshold = 0;
  int64_t above = 0;
  for (int level8 = 200; level8 >= 0; --level8) {
    above += hist[level8];
    if (double(above) > double(out.candidates) * 0.1) {
      threshold = level8;
      break;
    }
  }

  // 4. The colours (before the black level) of the candidates at or above the threshold
  // (above it, in a window). The other cells count as Y = 0, so a threshold of 0 takes every
  // cell of the whole frame.
  const int lo = in.window ? threshold + 1 : threshold;
  const int hi = !in.window && threshold == 0 ? 255 : 199;
  {
    I16 lanesN{}, lanesR{}, lanesG{}, lanesB{};
    const auto empty = [&]() __attribute__((always_inline)) {
      out.count += total(lanesN);
      out.r += total(lanesR);
      out.g += total(lanesG);
      out.b += total(lanesB);
      lanesN = lanesR = lanesG = lanesB = I16{};
      steps = 0;
    };
    sweep<L, Bytes>(
        in, vectors,
        [&](const uint8_t* even, const uint8_t* odd, size_t index) __attribute__((always_inline)) {
          const Colours_L<L> c = colours(even, odd);
          I16 mark;
          load_marks<L>(mark, in.marks + index);
          const I16 taken = (mark >= int16_t(lo)) & (mark <= int16_t(hi));
          lanesN -= taken;
          lanesR += taken & c.r;
          lanesG += taken & c.g;
          lanesB += taken & c.b;
          if (++steps == kStepsPerSum) empty();
        },
        [&](Cell c, size_t index) {
          if (in.marks[index] < lo || in.marks[index] > hi) return;
          ++out.count;
          out.r += c.r;
          out.g += c.g;
          out.b += c.b;
        },
        no_row_end);
    empty();
  }
  return true;
}

template <int L>
[[gnu::always_inline]] inline bool measure_any(const Sweep_Input& in, int bytes,
                                               Sweep_Result& out) {
  if (bytes == 1)
    return in.black == 0 ? measure<L, 1, false>(in, out) : measure<L, 1, true>(in, out);
  return in.black == 0 ? measure<L, 2, false>(in, out) : measure<L, 2, true>(in, out);
}

bool sweeps_plain(const Sweep_Input& in, int bytes, Sweep_Result& out) {
  return measure_any<8>(in, bytes, out);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool sweeps_avx2(const Sweep_Input& in, int bytes,
                                                 Sweep_Result& out) {
  return measure_any<16>(in, bytes, out);
}
#endif

bool sweeps(const Sweep_Input& in, int bytes, Sweep_Result& out) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (avx2) return sweeps_avx2(in, bytes, out);
#endif
  return sweeps_plain(in, bytes, out);
}

}  // namespace

int CameraWhiteBalance::LoadParameter(const tCameraParameter& block, int continuousAllowed,
                                      int onceAllowed, const Wb_Gain_Limits& limits) {
  std::scoped_lock hold(m_lock);
  WbSettings& a = m_active;
  a = WbSettings{};
  a.mode = static_cast<uint32_t>(block.wbMode);
  a.gainR = static_cast<uint16_t>(block.wbGainRed & 0xFFFF);
  a.gainG = static_cast<uint16_t>(block.wbGainGreen & 0xFFFF);
  a.gainB = static_cast<uint16_t>(block.wbGainBlue & 0xFFFF);
  m_previous[0] = a.gainR;
  m_previous[1] = a.gainG;
  m_previous[2] = a.gainB;
  a.left = block.wbWindowLeft;
  a.top = block.wbWindowTop;
  a.width = block.wbWindowWidth;
  a.height = block.wbWindowHeight;
  a.windowEnabled = a.width > 0 && a.height > 0 ? 1 : 0;
  a.windowChanged = 0;
  m_blackLevel = m_requestedBlackLevel = 0;
  m_stepFactor = 1;
  m_limits = limits;
  m_continuousAllowed = continuousAllowed;
  m_onceAllowed = onceAllowed;
  m_requested = a;
  m_changeCode = 0;
  return 0;
}

int CameraWhiteBalance::SetWbMode(int mode) {
  std::scoped_lock hold(m_lock);
  m_requested.mode = static_cast<uint32_t>(mode);
  m_changeCode = kMode;
  return 0;
}

int CameraWhiteBalance::SetOnceWb() {
  std::scoped_lock hold(m_lock);
  m_requested.onceRequested = 1;
  m_changeCode = kOnce;
  return 0;
}

int CameraWhiteBalance::SetWbWindow(int left, int top, unsigned width, unsigned height) {
  std::scoped_lock hold(m_lock);
  WbSettings& r = m_requested;
  r.windowEnabled = width == 0 ? 0 : 1;
  width &= ~1u;
  height &= ~1u;
  r.left = left;
  r.top = top;
  r.width = static_cast<int32_t>(std::min<unsigned>(width, 0x7FFFFFFE));
  r.height = static_cast<int32_t>(std::min<unsigned>(height, 0x7FFFFFFE));
  r.windowChanged = 1;
  m_changeCode = kWindow;
  return 0;
}

int CameraWhiteBalance::SetBlackLevel(int level) {
  std::scoped_lock hold(m_lock);
  m_requestedBlackLevel = level;
  m_changeCode = kBlackLevel;
  return 0;
}

int CameraWhiteBalance::GetWbMode(int* out) const {
  std::scoped_lock hold(m_lock);
  if (out) *out = static_cast<int>(m_active.mode);
  return 0;
}

int CameraWhiteBalance::GetWbWindow(int* left, int* top, int* width, int* height) const {
  std::scoped_lock hold(m_lock);
  if (left) *left = m_active.left;
  if (top) *top = m_active.top;
  if (width) *width = m_active.width;
  if (height) *height = m_active.height;
  return 0;
}

WbSettings CameraWhiteBalance::Active() const {
  std::scoped_lock hold(m_lock);
  return m_active;
}

WbSettings CameraWhiteBalance::Requested() const {
  std::scoped_lock hold(m_lock);
  return m_requested;
}

uint16_t CameraWhiteBalance::PendingChange() const {
  std::scoped_lock hold(m_lock);
  return m_changeCode;
}

int CameraWhiteBalance::StepFactor() const {
  std::scoped_lock hold(m_lock);
  return m_stepFactor;
}

unsigned CameraWhiteBalance::FrameCounter() const {
  std::scoped_lock hold(m_lock);
  return m_frameCounter;
}

size_t CameraWhiteBalance::ScratchCapacity() const {
  std::scoped_lock hold(m_lock);
  return m_scratch.size();
}

// ---------------------------------------------------------------------------------------
// The per-frame step

void CameraWhiteBalance::ApplyPendingSettings() {
  std::scoped_lock hold(m_lock);
  if (m_changeCode == 0) return;
  WbSettings& a = m_active;
  WbSettings& r = m_requested;
  a.mode = r.mode;
  if (r.onceRequested != a.onceRequested) {
    if (a.mode == 0) {
      a.onceRequested = r.onceRequested;
      r.onceRequested = 0;
    } else {
      r.onceRequested = a.onceRequested;  // one measurement belongs to manual mode
    }
  }
  take_window(a, r);
  m_blackLevel = m_requestedBlackLevel;
  m_changeCode = 0;
}

int CameraWhiteBalance::ProcessFrame(const void* data, const stImageInfo* info, uint32_t* gainR,
                                     uint32_t* gainG, uint32_t* gainB, int algorithm) {
  if (!info || !gainR || !gainG || !gainB) return 0;
  std::scoped_lock hold(m_lock);
  ApplyPendingSettings();
  m_active.gainR = static_cast<uint16_t>(*gainR & 0xFFFF);
  m_active.gainG = static_cast<uint16_t>(*gainG & 0xFFFF);
  m_active.gainB = static_cast<uint16_t>(*gainB & 0xFFFF);
  DecideWhiteBalance(data, *info, gainR, gainG, gainB, algorithm);
  if (m_active.mode == 1 && m_continuousAllowed != 0) UpdateGains(gainR, gainG, gainB);
  return 0;
}

void CameraWhiteBalance::DecideWhiteBalance(const void* data, const stImageInfo& info,
                                            uint32_t* gainR, uint32_t* gainG, uint32_t* gainB,
                                            int algorithm) {
  if (m_active.mode == 1 && m_continuousAllowed != 0) {
    if (m_frameCounter < 3) {
      ++m_frameCounter;
      return;
    }
    m_frameCounter = 0;
    if (algorithm != 1) return;
    if (m_active.windowEnabled)
      StatisticDynamicThreshold_Refer(data, info);
    else
      StatisticDynamicThreshold_Global(data, info);
    return;
  }
  if (m_active.onceRequested && m_onceAllowed != 0) {
    StatisticDynamicThreshold_Global(data, info);
    m_active.onceRequested = 0;
    m_active.gainR = m_requested.gainR;
    m_active.gainG = m_requested.gainG;
    m_active.gainB = m_requested.gainB;
    *gainR = m_active.gainR;
    *gainG = m_active.gainG;
    *gainB = m_active.gainB;
  }
}

void CameraWhiteBalance::UpdateGains(uint32_t* gainR, uint32_t* gainG, uint32_t* gainB) {
  uint16_t* gains[3] = {&m_active.gainR, &m_active.gainG, &m_active.gainB};
  const uint16_t targets[3] = {m_requested.gainR, m_requested.gainG, m_requested.gainB};
  uint32_t* out[3] = {gainR, gainG, gainB};
  for (int c = 0; c < 3; ++c) {
    const int gain = *gains[c], target = targets[c];
    m_previous[c] = static_cast<uint16_t>(gain);
    if (gain != target) {
      int next = static_cast<int>((target - gain) * m_stepFactor / 3.0 + gain);
      if (next == gain) next = target;
      *gains[c] = static_cast<uint16_t>(next);
    }
    *out[c] = *gains[c];
  }
  m_stepFactor = std::min(m_stepFactor + 1, 3);
}

// ---------------------------------------------------------------------------------------
// White points

int CameraWhiteBalance::StatisticDynamicThreshold_Global(const void* data,
                                                         const stImageInfo& info) {
  return statistic(data, info, 0, 0, std::max(info.width, 0) / 2, std::max(info.height, 0) / 2,
                   false, __func__);
}

int CameraWhiteBalance::StatisticDynamicThreshold_Refer(const void* data,
                                                        const stImageInfo& info) {
  const WbSettings& a = m_active;
  const auto up_even = [](int64_t v) { return (v + 1) & ~int64_t{1}; };
  // The window is clipped to the frame; nothing left of it measures the whole frame.
  const int64_t top = up_even(std::max(a.top, 0)), left = up_even(std::max(a.left, 0));
  const int64_t height = int64_t(std::max(a.height, 0)) + std::min(a.top, 0);
  const int64_t width = int64_t(std::max(a.width, 0)) + std::min(a.left, 0);
  const int64_t bottom = std::min<int64_t>(up_even(top + height), info.height);
  const int64_t right = std::min<int64_t>(up_even(left + width), info.width);
  const int64_t cellsX = right > left ? (right - left) / 2 : 0;
  const int64_t cellsY = bottom > top ? (bottom - top) / 2 : 0;
  if (cellsX == 0 || cellsY == 0) return StatisticDynamicThreshold_Global(data, info);
  return statistic(data, info, int(left / 2), int(top / 2), int(cellsX), int(cellsY), true,
                   __func__);
}

int CameraWhiteBalance::statistic(const void* data, const stImageInfo& info, int cx0, int cy0,
                                  int cellsX, int cellsY, bool window, const char* name) {
  if (!data) return -6;
  const Samples s = samples_of(info.pixelFormat);
  if (s.bytes == 0) return -4;
  if (info.width <= 0 || info.height <= 0 || info.size < 0 ||
      uint64_t(info.size) < uint64_t(info.width) * uint64_t(info.height) * uint64_t(s.bytes))
    return -6;
  const int64_t n = int64_t(cellsX) * cellsY;
  if (n == 0) return 0;
  if (m_scratch.size() < size_t(n)) m_scratch.assign(size_t(n), 0);
  uint8_t* marks = m_scratch.data();
  const auto* bytes = static_cast<const uint8_t*>(data);
  const size_t stride = size_t(info.width) * size_t(s.bytes);
  Sweep_Result out;
  const Sweep_Input in{bytes, stride, cx0, cy0, cellsX, cellsY, m_blackLevel, s.shift, window,
                       marks};
  const bool enough = sweeps(in, s.bytes, out);
  const int du = out.du, dv = out.dv;
  const int64_t candidates = out.candidates;
  const int64_t count = out.count, r = out.r, g = out.g, b = out.b;

  if (!enough) {
    m_requested.gainR = m_previous[0];
    m_requested.gainG = m_previous[1];
    m_requested.gainB = m_previous[2];
    m_stepFactor = 1;
    log_line(name, __LINE__, Log_Form::plain, Line_End::lf,
             "===NONE WhiteDot====   Dr:%d,Db:%d,rate:%d", du, dv,
             static_cast<int>(candidates * 100 / n));
    return 0;
  }
  if (count == 0) return 0;  // nothing bright enough: the targets stay

  int64_t mr = r / count, mg = g / count, mb = b / count;
  if (mr == 0) mr = 1;
  if (mb == 0) mb = 1;
  const int64_t green = mg == 0 ? 128 : mg * 128;
  const auto red = static_cast<uint16_t>(green / mr), blue = static_cast<uint16_t>(green / mb);
  m_requested.gainR = static_cast<uint16_t>(
      std::clamp<uint32_t>(red, m_limits.minRed, std::max(m_limits.minRed, m_limits.maxRed)));
  m_requested.gainG = 128;
  m_requested.gainB = static_cast<uint16_t>(
      std::clamp<uint32_t>(blue, m_limits.minBlue, std::max(m_limits.minBlue, m_limits.maxBlue)));
  m_stepFactor = 1;
  return 0;
}

}  // namespace vnt
