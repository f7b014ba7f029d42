// The two gradient-led demosaic methods: the variable number of gradients (method 1) and the
// directional method (method 2). Both fill the interior, columns 2 to width - 3 of rows 2 to
// height - 3, after the border pass has filled the two outer rows and columns.

#include <algorithm>
#include <cstdlib>

#include "libperiluxprocam/Demosaic_Kernels.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {
namespace {

// ---------------------------------------------------------------- method 1
//
// Every value the method reads is a raw sample, so a row is worked on in chunks of columns
// split by column parity: the pixels of one parity are either all green or all of the row's
// chroma colour, and each of their 24 neighbours lies at a fixed offset in one of ten
// parity rows. Each parity then runs one straight loop that the compiler turns into vector
// code; the results are interleaved into the output at the end.

constexpr uint32_t kChunk = 256;               // columns per chunk (even)
constexpr uint32_t kLanes = kChunk / 2 + 4;    // entries of one parity row

struct Vng_Chunk {
  // at[r][p][i]: the sample of row y - 2 + r at column x0 - 2 + 2i + p.
  int32_t at[5][2][kLanes];
  // By parity: the row's chroma sample, green, the other chroma sample.
  int32_t result[2][3][kLanes];
};

// The neighbours of the pixels of one parity: same[r][j] is the sample of row r (0 = two rows
// up) in the pixel's own column, same[r][j -+ 1] two columns left or right; other[r][j] and
// other[r][j + 1] one column left and right.
struct Vng_Rows {
  const int32_t* same[5];
  const int32_t* other[5];
};

inline int32_t absdiff(int32_t a, int32_t b) { return std::abs(a - b); }
inline int32_t halfdiff(int32_t a, int32_t b) { return std::abs(a - b) >> 1; }
// Signed division truncating toward zero, by 1 to 8: exact in single precision for the sums
// here (below 2^20), and a vector instruction.
inline int32_t divide(int32_t a, int32_t n) {
  return static_cast<int32_t>(static_cast<float>(a) / static_cast<float>(n));
}

// The neighbourhood of pixel j, named by compass point (N2 two rows up, NNW two up and one
// left, NWW one up and two left, and so on).
#define ZEL_VNG_NEIGHBOURS(r, j)                                                               \
  const int32_t Own = r.same[2][j], N = r.same[1][j], S = r.same[3][j], N2 = r.same[0][j],     \
                S2 = r.same[4][j], W = r.other[2][j], E = r.other[2][j + 1],                   \
                W2 = r.same[2][j - 1], E2 = r.same[2][j + 1], NW = r.other[1][j],              \
                NE = r.other[1][j + 1], SW = r.other[3][j], SE = r.other[3][j + 1],            \
                NNW = r.other[0][j], NNE = r.other[0][j + 1], SSW = r.other[4][j],             \
                SSE = r.other[4][j + 1], NWW = r.same[1][j - 1], NEE = r.same[1][j + 1],       \
                SWW = r.same[3][j - 1], SEE = r.same[3][j + 1], NNWW = r.same[0][j - 1],       \
                NNEE = r.same[0][j + 1], SSWW = r.same[4][j - 1], SSEE = r.same[4][j + 1]

// The axial gradients, the same for both kinds of pixel.
#define ZEL_VNG_AXIAL                                                                         \
  const int32_t gN = absdiff(N, S) + absdiff(N2, Own) + halfdiff(NW, SW) + halfdiff(NE, SE) + \
                     halfdiff(NNW, W) + halfdiff(NNE, E);                                     \
  const int32_t gE = absdiff(E, W) + absdiff(E2, Own) + halfdiff(NE, NW) + halfdiff(SE, SW) + \
                     halfdiff(NEE, N) + halfdiff(SEE, S);                                     \
  const int32_t gW = absdiff(W, E) + absdiff(W2, Own) + halfdiff(NW, NE) + halfdiff(SW, SE) + \
                     halfdiff(NWW, N) + halfdiff(SWW, S);                                     \
  const int32_t gS = absdiff(S, N) + absdiff(S2, Own) + halfdiff(SW, NW) + halfdiff(SE, NE) + \
                     halfdiff(SSW, W) + halfdiff(SSE, E)

// Adds the three estimates of direction `g` when it takes part.
#define ZEL_VNG_TAKE(g, a, b, c)                \
  {                                            \
    const int32_t in = (g) <= threshold;       \
    const int32_t mask = -in;                  \
    n += in;                                   \
    s0 += (a) & mask;                          \
    s1 += (b) & mask;                          \
    s2 += (c) & mask;                          \
  }

#define ZEL_VNG_THRESHOLD                                                                  \
  const int32_t lo = std::min(std::min(std::min(gN, gE), std::min(gW, gS)),               \
                              std::min(std::min(gNE, gSE), std::min(gNW, gSW)));          \
  const int32_t hi = std::max(std::max(std::max(gN, gE), std::max(gW, gS)),               \
                              std::max(std::max(gNE, gSE), std::max(gNW, gSW)));          \
  const int32_t threshold = lo + (hi >> 1);                                               \
  int32_t n = 0, s0 = 0, s1 = 0, s2 = 0

// Pixels of the row's chroma colour c: sums of c, green and the other chroma.
__attribute__((always_inline)) inline void vng_chroma(const Vng_Rows& r, int32_t* __restrict own,
                                                      int32_t* __restrict green,
                                                      int32_t* __restrict other, int count,
                                                      int32_t maxv) {
  for (int j = 0; j < count; ++j) {
    ZEL_VNG_NEIGHBOURS(r, j);
    ZEL_VNG_AXIAL;
    const int32_t gNE = absdiff(NE, SW) + absdiff(NNEE, Own) + halfdiff(N, W) + halfdiff(E, S) +
                        halfdiff(NNE, N) + halfdiff(NEE, E);
    const int32_t gSE = absdiff(SE, NW) + absdiff(SSEE, Own) + halfdiff(E, N) + halfdiff(S, W) +
                        halfdiff(SEE, E) + halfdiff(SSE, S);
    const int32_t gNW = absdiff(NW, SE) + absdiff(NNWW, Own) + halfdiff(W, S) + halfdiff(N, E) +
                        halfdiff(NWW, W) + halfdiff(NNW, N);
    const int32_t gSW = absdiff(SW, NE) + absdiff(SSWW, Own) + halfdiff(W, N) + halfdiff(S, E) +
                        halfdiff(SWW, W) + halfdiff(SSW, S);
    ZEL_VNG_THRESHOLD;
    ZEL_VNG_TAKE(gN, (N2 + Own) >> 1, N, (NE + NW) >> 1);
    ZEL_VNG_TAKE(gE, (E2 + Own) >> 1, E, (NE + SE) >> 1);
    ZEL_VNG_TAKE(gW, (W2 + Own) >> 1, W, (NW + SW) >> 1);
    ZEL_VNG_TAKE(gS, (S2 + Own) >> 1, S, (SE + SW) >> 1);
    ZEL_VNG_TAKE(gNE, (NNEE + Own) >> 1, (N + E + NNE + NEE) >> 2, NE);
    ZEL_VNG_TAKE(gSE, (SSEE + Own) >> 1, (S + E + SEE + SSE) >> 2, SE);
    ZEL_VNG_TAKE(gNW, (NNWW + Own) >> 1, (N + W + NNW + NWW) >> 2, NW);
    ZEL_VNG_TAKE(gSW, (SSWW + Own) >> 1, (S + W + SWW + SSW) >> 2, SW);
    own[j] = Own;
    green[j] = std::clamp(Own + divide(s1 - s0, n), 0, maxv);
    other[j] = std::clamp(Own + divide(s2 - s0, n), 0, maxv);
  }
}

// Green pixels: sums of the vertical neighbours' colour, green and the horizontal
// neighbours' colour (the row's chroma).
__attribute__((always_inline)) inline void vng_green(const Vng_Rows& r, int32_t* __restrict row,
                                                     int32_t* __restrict green,
                                                     int32_t* __restrict other, int count,
                                                     int32_t maxv) {
  for (int j = 0; j < count; ++j) {
    ZEL_VNG_NEIGHBOURS(r, j);
    ZEL_VNG_AXIAL;
    const int32_t gNE = absdiff(NE, SW) + absdiff(NNEE, Own) + absdiff(NNE, W) + absdiff(NEE, S);
    const int32_t gSE = absdiff(SE, NW) + absdiff(SSEE, Own) + absdiff(SSE, W) + absdiff(SEE, N);
    const int32_t gNW = absdiff(NW, SE) + absdiff(NNWW, Own) + absdiff(NNW, E) + absdiff(NWW, S);
    const int32_t gSW = absdiff(SW, NE) + absdiff(SSWW, Own) + absdiff(SSW, E) + absdiff(SWW, N);
    ZEL_VNG_THRESHOLD;
    // s0: the vertical colour, s1: green, s2: the horizontal colour.
    ZEL_VNG_TAKE(gN, N, (N2 + Own) >> 1, (W + E + NNW + NNE) >> 2);
    ZEL_VNG_TAKE(gE, (N + S + NEE + SEE) >> 2, (E2 + Own) >> 1, E);
    ZEL_VNG_TAKE(gW, (N + S + NWW + SWW) >> 2, (W2 + Own) >> 1, W);
    ZEL_VNG_TAKE(gS, S, (S2 + Own) >> 1, (W + E + SSW + SSE) >> 2);
    ZEL_VNG_TAKE(gNE, (N + NEE) >> 1, NE, (E + NNE) >> 1);
    ZEL_VNG_TAKE(gSE, (S + SEE) >> 1, SE, (E + SSE) >> 1);
    ZEL_VNG_TAKE(gNW, (N + NWW) >> 1, NW, (W + NNW) >> 1);
    ZEL_VNG_TAKE(gSW, (S + SWW) >> 1, SW, (W + SSW) >> 1);
    row[j] = std::clamp(Own + divide(s2 - s1, n), 0, maxv);
    green[j] = Own;
    other[j] = std::clamp(Own + divide(s0 - s1, n), 0, maxv);
  }
}

#undef ZEL_VNG_NEIGHBOURS
#undef ZEL_VNG_AXIAL
#undef ZEL_VNG_TAKE
#undef ZEL_VNG_THRESHOLD

// One chunk of columns [x0, last] of interior row y.
template <typename Sample>
__attribute__((always_inline)) inline void vng_chunk(Vng_Chunk& c, const Sample* in,
                                                     uint32_t width, uint32_t y, uint32_t x0,
                                                     uint32_t last, bool green_even,
                                                     int32_t maxv) {
  // The columns x0 - 2 to last + 2 of the five rows, split by parity.
  const uint32_t span = last + 3 - (x0 - 2);
  for (int r = 0; r < 5; ++r) {
    const Sample* line = in + static_cast<size_t>(y - 2 + r) * width + (x0 - 2);
    int32_t* even = c.at[r][0];
    int32_t* odd = c.at[r][1];
    for (uint32_t i = 0; i < span / 2; ++i) {
      even[i] = line[2 * i];
      odd[i] = line[2 * i + 1];
    }
    if (span & 1) even[span / 2] = line[span - 1];
  }
  for (unsigned p = 0; p < 2; ++p) {
    Vng_Rows rows;
    for (int r = 0; r < 5; ++r) {
      rows.same[r] = c.at[r][p] + 1;
      rows.other[r] = c.at[r][1 - p] + p;
    }
    if (last < x0 + p) continue;
    const int count = static_cast<int>((last - x0 - p) / 2 + 1);
    const bool green = (p == 0) == green_even;
    if (green)
      vng_green(rows, c.result[p][0], c.result[p][1], c.result[p][2], count, maxv);
    else
      vng_chroma(rows, c.result[p][0], c.result[p][1], c.result[p][2], count, maxv);
  }
}

template <typename Sample>
__attribute__((always_inline)) inline void vng_rows(unsigned pattern, const uint8_t* table,
                                                    const Sample* in, Sample* out, uint32_t width,
                                                    uint32_t height, uint32_t maxv, unsigned spp,
                                                    size_t stride, bool top_down) {
  Vng_Chunk chunk;
  const uint32_t last_column = width - 3;
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    const uint8_t even = BayerCode(table, pattern, 0, y), odd = BayerCode(table, pattern, 1, y);
    const bool green_even = even == 1;
    const unsigned c = green_even ? odd : even;  // the row's chroma code
    Sample* o = out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride;
    for (uint32_t x0 = 2; x0 <= last_column; x0 += kChunk) {
      const uint32_t last = std::min(last_column, x0 + kChunk - 1);
      vng_chunk(chunk, in, width, y, x0, last, green_even, static_cast<int32_t>(maxv));
      for (uint32_t x = x0; x <= last; ++x) {
        const unsigned p = (x - x0) & 1;
        const uint32_t j = (x - x0) >> 1;
        Sample* px = o + static_cast<size_t>(x) * spp;
        px[c] = static_cast<Sample>(chunk.result[p][0][j]);
        px[1] = static_cast<Sample>(chunk.result[p][1][j]);
        px[2 - c] = static_cast<Sample>(chunk.result[p][2][j]);
      }
    }
  }
}

template <typename Sample>
void vng_plain(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
               uint32_t width, uint32_t height, uint32_t maxv, unsigned spp, size_t stride,
               bool top_down) {
  vng_rows(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
}

// The same code in 32-byte vectors.
template <typename Sample>
__attribute__((target("avx2"))) void vng_avx2(unsigned pattern, const uint8_t* table,
                                              const Sample* in, Sample* out, uint32_t width,
                                              uint32_t height, uint32_t maxv, unsigned spp,
                                              size_t stride, bool top_down) {
  vng_rows(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
}

// ---------------------------------------------------------------- method 2

template <typename Sample>
struct Image_Access {
  const Sample* in;
  Sample* out;
  uint32_t width, height;
  unsigned spp;
  size_t stride;
  bool top_down;
  int raw(uint32_t x, uint32_t y) const { return in[static_cast<size_t>(y) * width + x]; }
  Sample* pixel(uint32_t x, uint32_t y) const {
    return out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride +
           static_cast<size_t>(x) * spp;
  }
  int green(uint32_t x, uint32_t y) const { return pixel(x, y)[1]; }
};

template <typename Sample>
void directional(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                 uint32_t width, uint32_t height, uint32_t maxv, unsigned spp, size_t stride,
                 bool top_down) {
  const Image_Access<Sample> a{in, out, width, height, spp, stride, top_down};
  const int top = static_cast<int>(maxv);
  auto clamp = [top](int v) { return static_cast<Sample>(std::clamp(v, 0, top)); };
  // Sweep 1: green at every interior pixel.
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    for (uint32_t x = 2; x + 3 <= width; ++x) {
      const unsigned code = BayerCode(table, pattern, x, y);
      const int own = a.raw(x, y);
      Sample* px = a.pixel(x, y);
      if (code == 1) {
        px[1] = static_cast<Sample>(own);
        continue;
      }
      const int n = a.raw(x, y - 1), s = a.raw(x, y + 1), w = a.raw(x - 1, y),
                e = a.raw(x + 1, y);
      const int n2 = a.raw(x, y - 2), s2 = a.raw(x, y + 2), w2 = a.raw(x - 2, y),
                e2 = a.raw(x + 2, y);
      // Up, right, left, down; on a tie the earlier one.
      const int costs[4] = {std::abs(n - s) + 2 * std::abs(n2 - own),
                            std::abs(w - e) + 2 * std::abs(e2 - own),
                            std::abs(w - e) + 2 * std::abs(w2 - own),
                            std::abs(n - s) + 2 * std::abs(s2 - own)};
      const int estimates[4] = {(3 * n + own + s - n2) / 4, (3 * e + own + w - e2) / 4,
                                (3 * w + own + e - w2) / 4, (3 * s + own + n - s2) / 4};
      int best = 0;
      for (int k = 1; k < 4; ++k)
        if (costs[k] < costs[best]) best = k;
      px[1] = clamp(estimates[best]);
      px[code] = static_cast<Sample>(own);
    }
  }
  // Sweep 2: the two chroma samples of green pixels, led by the greens around them.
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    for (uint32_t x = 2; x + 3 <= width; ++x) {
      if (BayerCode(table, pattern, x, y) != 1) continue;
      const unsigned h = BayerCode(table, pattern, x + 1, y);
      const unsigned v = 2 - h;
      const int g = a.raw(x, y);
      Sample* px = a.pixel(x, y);
      px[h] = clamp(InterpolateByGreen(a.green(x - 1, y), g, a.green(x + 1, y), a.raw(x - 1, y),
                                       a.raw(x + 1, y)));
      px[v] = clamp(InterpolateByGreen(a.green(x, y - 1), g, a.green(x, y + 1), a.raw(x, y - 1),
                                       a.raw(x, y + 1)));
    }
  }
  // Sweep 3: the missing chroma of chroma pixels, along the more even diagonal.
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    for (uint32_t x = 2; x + 3 <= width; ++x) {
      const unsigned code = BayerCode(table, pattern, x, y);
      if (code == 1) continue;
      const int own = a.raw(x, y);
      Sample* px = a.pixel(x, y);
      const int g = px[1];
      const int nw = a.raw(x - 1, y - 1), ne = a.raw(x + 1, y - 1), sw = a.raw(x - 1, y + 1),
                se = a.raw(x + 1, y + 1);
      const int gnw = a.green(x - 1, y - 1), gne = a.green(x + 1, y - 1),
                gsw = a.green(x - 1, y + 1), gse = a.green(x + 1, y + 1);
      const int diag_a = std::abs(nw - se) + std::abs(a.raw(x - 2, y - 2) - own) +
                         std::abs(own - a.raw(x + 2, y + 2)) + std::abs(gnw - g) +
                         std::abs(g - gse);
      const int diag_b = std::abs(ne - sw) + std::abs(a.raw(x + 2, y - 2) - own) +
                         std::abs(own - a.raw(x - 2, y + 2)) + std::abs(gne - g) +
                         std::abs(g - gsw);
      px[2 - code] = clamp(diag_a < diag_b ? InterpolateByGreen(gnw, g, gse, nw, se)
                                           : InterpolateByGreen(gne, g, gsw, ne, sw));
    }
  }
}

}  // namespace

int InterpolateByGreen(int a, int b, int c, int s, int e) {
  if ((b <= a && b <= c) || (b >= a && b >= c)) return (2 * b - a - c) / 4 + (s + e) / 2;
  // b lies strictly between a and c, so c != a. The product passes 32 bits for deep samples.
  return s + static_cast<int>(int64_t{e - s} * (b - a) / (c - a));
}

template <typename Sample>
void DemosaicVng(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                 uint32_t width, uint32_t height, uint32_t maxv, unsigned spp, size_t stride,
                 bool top_down) {
  if (width / 2 > 1 && height / 2 > 1)
    DemosaicBorder(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
  if (width < 5 || height < 5) return;
  if (CpuHasAvx2())
    vng_avx2(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
  else
    vng_plain(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
}

template <typename Sample>
void DemosaicDirectional(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                         uint32_t width, uint32_t height, uint32_t maxv, unsigned spp,
                         size_t stride, bool top_down) {
  if (width / 2 > 1 && height / 2 > 1)
    DemosaicBorder(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
  if (width < 5 || height < 5) return;
  directional(pattern, table, in, out, width, height, maxv, spp, stride, top_down);
}

#define ZEL_GRADIENT_METHODS(S)                                                                \
  template void DemosaicVng<S>(unsigned, const uint8_t*, const S*, S*, uint32_t, uint32_t,      \
                               uint32_t, unsigned, size_t, bool);                              \
  template void DemosaicDirectional<S>(unsigned, const uint8_t*, const S*, S*, uint32_t,        \
                                       uint32_t, uint32_t, unsigned, size_t, bool);
ZEL_GRADIENT_METHODS(uint8_t)
ZEL_GRADIENT_METHODS(uint16_t)
#undef ZEL_GRADIENT_METHODS

}  // namespace zel
