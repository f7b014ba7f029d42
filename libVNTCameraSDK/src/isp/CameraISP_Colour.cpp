// The kernels that make colour or grey images: Bayer frames to grey, RGB, BGR, RGBA or BGRA,
// and grey frames to the grey layouts. One pass over the rows: each input row pair is
// cleaned of hot pixels, brought to 16-bit working values on the 8-bit scale, balanced,
// colour-corrected and tone-mapped into a ring of three row pairs; sharpened into a second
// ring once its neighbours are in; demosaiced into colour planes once the pairs above and
// below it are ready; then stretched about the channel means, turned grey when asked and
// packed. The vector and basic forms share this frame structure and differ in their row
// steps (CameraISP_Vector.cpp holds the vector ones).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libVNTCameraSDK/src/isp/CameraISP.h"
#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

namespace vnt {
namespace isp {

// ---------------------------------------------------------------------------------------
// Basic row steps, and the scalar forms of the vector rules for the columns the vector
// steps leave.

void scale_row(const uint8_t* src, int16_t* dst, int w) {
  for (int x = 0; x < w; ++x) dst[x] = src[x];
}

void scale_row(const uint16_t* src, int16_t* dst, int w, int shift) {
  for (int x = 0; x < w; ++x) dst[x] = static_cast<int16_t>(std::min(src[x] >> shift, 255));
}

void black_level(int16_t* row, int w, int level) {
  if (level == 0) return;
  for (int x = 0; x < w; ++x) row[x] = static_cast<int16_t>(std::clamp(row[x] - level, 0, 255));
}

void tone_pair(int16_t* up, int16_t* lo, int w, const Frame& f) {
  for (int x = 0; x < w; x += 2) {
    up[x] = static_cast<int16_t>(f.lut8[1][up[x]]);
    up[x + 1] = static_cast<int16_t>(f.lut8[0][up[x + 1]]);
    lo[x] = static_cast<int16_t>(f.lut8[2][lo[x]]);
    lo[x + 1] = static_cast<int16_t>(f.lut8[1][lo[x + 1]]);
  }
}

void tone_row(int16_t* row, int w, const uint16_t* lut) {
  for (int x = 0; x < w; ++x) row[x] = static_cast<int16_t>(lut[row[x]]);
}

namespace {

int16_t clip8(int v) { return static_cast<int16_t>(std::clamp(v, 0, 255)); }

// The colour matrix of one quad from its balanced samples; `gm` is the green of the red
// and blue rows.
struct Quad {
  int gr, r, b, gb;
};

Quad matrix(const int* m, int r, int gr, int gb, int b, int gm) {
  return {(m[3] * r + m[4] * gr + m[5] * b) >> 8, (m[0] * r + m[1] * gm + m[2] * b) >> 8,
          (m[6] * r + m[7] * gm + m[8] * b) >> 8, (m[3] * r + m[4] * gb + m[5] * b) >> 8};
}

void store_quad(int16_t* up, int16_t* lo, int x, const Quad& q) {
  up[x] = clip8(q.gr);
  up[x + 1] = clip8(q.r);
  lo[x] = clip8(q.b);
  lo[x + 1] = clip8(q.gb);
}

}  // namespace

void colour_correct_basic(int16_t* up, int16_t* lo, int w, const Frame& f) {
  for (int x = 0; x < w; x += 2) {
    int gr = up[x] * f.gG >> 7, r = up[x + 1] * f.gR >> 7;
    int b = lo[x] * f.gB >> 7, gb = lo[x + 1] * f.gG >> 7;
    const int g = std::min((gr + gb) >> 1, 255);  // from the greens before their limit
    gr = std::min(gr, 255);
    r = std::min(r, 255);
    b = std::min(b, 255);
    gb = std::min(gb, 255);
    Quad q = matrix(f.m, r, gr, gb, b, g);
    if (f.dBasic > 100) {
      q.gr = q.gr * f.dBasic / 100;
      q.r = q.r * f.dBasic / 100;
      q.b = q.b * f.dBasic / 100;
      q.gb = q.gb * f.dBasic / 100;
    }
    store_quad(up, lo, x, q);
  }
}

void green_balance_scalar(int16_t* up, int16_t* lo, int x0, int w) {
  for (int x = x0; x < w; x += 2) {
    const int gr = up[x], r = up[x + 1], b = lo[x], gb = lo[x + 1];
    const int bn = lo[x + 2];  // the next quad's blue; the padding repeats the last one
    const int d = std::abs(gr - gb);
    const int m = (r + bn + 1) >> 1;
    const bool flat = d < 10 || d < (gr >> 3);
    const bool bright = r > 200 && b > 200 && (gr > 200 || gb > 200);
    const bool grey = std::abs(r - bn) < 10 && (std::abs(m - gr) < 10 || std::abs(m - gb) < 10);
    if (flat || bright || grey) {
      const int g = (gr + gb + 1) >> 1;
      up[x] = static_cast<int16_t>(g);
      lo[x + 1] = static_cast<int16_t>(g);
    }
  }
}

void colour_correct_scalar(int16_t* up, int16_t* lo, int x0, int w, const Frame& f) {
  for (int x = x0; x < w; x += 2) {
    const int gr = std::min(up[x] * f.gG >> 7, 255), r = std::min(up[x + 1] * f.gR >> 7, 255);
    const int b = std::min(lo[x] * f.gB >> 7, 255), gb = std::min(lo[x + 1] * f.gG >> 7, 255);
    Quad q = matrix(f.m, r, gr, gb, b, (gr + gb + 1) >> 1);
    if (f.aVec > 1) {
      q.gr = clip8(q.gr) * f.fVec >> 7;
      q.r = clip8(q.r) * f.fVec >> 7;
      q.b = clip8(q.b) * f.fVec >> 7;
      q.gb = clip8(q.gb) * f.fVec >> 7;
    }
    store_quad(up, lo, x, q);
  }
}

void sharpen_row_basic(const int16_t* a, const int16_t* b, const int16_t* c, int16_t* out, int w,
                       int s, int k) {
  for (int x = 0; x < w; ++x) {
    if (x < s || x >= w - s) {
      out[x] = b[x];
      continue;
    }
    int sum = 0;
    for (const int16_t* row : {a, b, c}) sum += row[x - s] + row[x] + row[x + s];
    const int v = b[x], mean = sum / 9;
    out[x] = clip8(v + (v - mean) * k / 100);
  }
}

namespace {

void put_pixel(const Planes& p, int row, int x, int r, int g, int b) {
  p.r[row][x] = static_cast<uint8_t>(r);
  p.g[row][x] = static_cast<uint8_t>(g);
  p.b[row][x] = static_cast<uint8_t>(b);
}

// The interior quad at x by the bilinear rules; `vector_green` takes the vector form of the
// green at the green sites.
void interior_quad(const int16_t* P, const int16_t* U, const int16_t* L, const int16_t* N, int x,
                   bool vector_green, const Planes& p) {
  const int diag_u = P[x - 1] + P[x + 1] + L[x - 1] + L[x + 1];  // greens around Gr
  const int diag_l = U[x] + U[x + 2] + N[x] + N[x + 2];          // greens around Gb
  const int gr_g = vector_green ? (U[x] + (diag_u >> 2)) >> 1 : (U[x] + diag_u) / 5;
  const int gb_g = vector_green ? (L[x + 1] + (diag_l >> 2)) >> 1 : (L[x + 1] + diag_l) / 5;
  put_pixel(p, 0, x, (U[x - 1] + U[x + 1]) >> 1, gr_g, (P[x] + L[x]) >> 1);
  put_pixel(p, 0, x + 1, U[x + 1], (((P[x + 1] + L[x + 1]) >> 1) + ((U[x] + U[x + 2]) >> 1)) >> 1,
            (P[x] + P[x + 2] + L[x] + L[x + 2]) >> 2);
  put_pixel(p, 1, x, (U[x - 1] + U[x + 1] + N[x - 1] + N[x + 1]) >> 2,
            (((U[x] + N[x]) >> 1) + ((L[x - 1] + L[x + 1]) >> 1)) >> 1, L[x]);
  put_pixel(p, 1, x + 1, (U[x + 1] + N[x + 1]) >> 1, gb_g, (L[x] + L[x + 2]) >> 1);
}

}  // namespace

void DemosaicBorder2(const int16_t* U, const int16_t* L, int x, const Planes& p) {
  const int gr = U[x], r = U[x + 1], b = L[x], gb = L[x + 1], avg = (gr + gb) >> 1;
  put_pixel(p, 0, x, r, gr, b);
  put_pixel(p, 0, x + 1, r, avg, b);
  put_pixel(p, 1, x, r, avg, b);
  put_pixel(p, 1, x + 1, r, gb, b);
}

void demosaic_pair_basic(const int16_t* P, const int16_t* U, const int16_t* L, const int16_t* N,
                         int w, const Planes& p) {
  DemosaicBorder2(U, L, 0, p);
  for (int x = 2; x <= w - 4; x += 2) interior_quad(P, U, L, N, x, false, p);
  DemosaicBorder2(U, L, w - 2, p);
}

void demosaic_quads_scalar(const int16_t* P, const int16_t* U, const int16_t* L,
                           const int16_t* N, int x0, int w, const Planes& p) {
  for (int x = x0; x <= w - 4; x += 2) interior_quad(P, U, L, N, x, true, p);
}

void DemosaicBorderRows(const int16_t* U, const int16_t* L, int w, const Planes& p) {
  for (int x = 0; x < w; x += 2) DemosaicBorder2(U, L, x, p);
}

void border_rows_vector_scalar(const int16_t* U, const int16_t* L, int x0, int w,
                               const Planes& p) {
  for (int x = x0; x < w; x += 2) {
    const int gr = U[x], r = U[x + 1], b = L[x], gb = L[x + 1];
    put_pixel(p, 0, x, r, gr, b);
    put_pixel(p, 0, x + 1, r, gr, b);
    put_pixel(p, 1, x, r, gb, b);
    put_pixel(p, 1, x + 1, r, gb, b);
  }
}

void build_contrast_table(uint8_t* table, int pivot, double factor) {
  for (int v = 0; v < 256; ++v) {
    const double r = std::trunc(pivot + factor * (v - pivot));
    table[v] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

void build_contrast_table_rounded(uint8_t* table, int pivot, float factor) {
  for (int v = 0; v < 256; ++v) {
    const float r = static_cast<float>(v - pivot) * factor + static_cast<float>(pivot);
    table[v] = static_cast<uint8_t>(std::nearbyint(std::clamp(r, 0.0f, 255.0f)));
  }
}

void contrast_table(uint8_t* plane, int x0, int x1, const uint8_t* table) {
  for (int x = x0; x < x1; ++x) plane[x] = table[plane[x]];
}

void grey_from_rgb_basic(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* y, int w) {
  for (int x = 0; x < w; ++x) y[x] = static_cast<uint8_t>((76 * r[x] + 150 * g[x] + 29 * b[x]) >> 8);
}

void emit_rgb_basic(const uint8_t* r, const uint8_t* g, const uint8_t* b, int w, uint8_t* dst,
                    Layout layout, bool mirror) {
  const bool red_first = layout == Layout::Rgb24 || layout == Layout::Rgba32;
  const int bytes = layout == Layout::Rgba32 || layout == Layout::Bgra32 ? 4 : 3;
  for (int x = 0; x < w; ++x, dst += bytes) {
    const int s = mirror ? w - 1 - x : x;
    dst[0] = red_first ? r[s] : b[s];
    dst[1] = g[s];
    dst[2] = red_first ? b[s] : r[s];
    if (bytes == 4) dst[3] = 255;
  }
}

void emit_grey_basic(const uint8_t* y, int w, uint8_t* dst, Layout layout, bool mirror) {
  const int bytes = layout == Layout::Grey8 ? 1 : layout == Layout::Rgb24 || layout == Layout::Bgr24 ? 3 : 4;
  for (int x = 0; x < w; ++x, dst += bytes) {
    const uint8_t v = y[mirror ? w - 1 - x : x];
    dst[0] = v;
    if (bytes == 1) continue;
    dst[1] = dst[2] = v;
    if (bytes == 4) dst[3] = 255;
  }
}

void emit_grey16(const int32_t* v, int w, uint8_t* dst, bool mirror) {
  for (int x = 0; x < w; ++x, dst += 2) {
    const auto s = static_cast<uint16_t>(v[mirror ? w - 1 - x : x]);
    dst[0] = static_cast<uint8_t>(s & 0xFF);
    dst[1] = static_cast<uint8_t>(s >> 8);
  }
}

namespace {

bool eight_bit_layout(Layout l) {
  return l == Layout::Grey8 || l == Layout::Rgb24 || l == Layout::Bgr24 || l == Layout::Rgba32 ||
         l == Layout::Bgra32;
}

size_t layout_bytes(Layout l) {
  switch (l) {
    case Layout::Grey8:
      return 1;
    case Layout::Grey12:
    case Layout::Grey16:
      return 2;
    case Layout::Rgb24:
    case Layout::Bgr24:
      return 3;
    default:
      return 4;
  }
}

// Where output row r goes: the mirror top-bottom writes the first row at the bottom.
uint8_t* out_row(const Frame& f, int r) {
  const int row = f.mirrorV ? f.h - 1 - r : r;
  return f.out + static_cast<size_t>(row) * static_cast<size_t>(f.w) * layout_bytes(f.layout);
}

// The input rows, after hot-pixel removal when it is on. Rows are asked for in order; the
// corrected rows live in a ring of three, so the input is never written.
template <typename S>
class Input_Rows {
 public:
  Input_Rows(const Frame& f, std::vector<S>& ring, size_t stride, int y0, int y1, int x0, int x1,
             bool strict)
      : m_in(static_cast<const S*>(f.in)), m_w(f.w), m_s(f.s), m_stride(stride),
        m_defect(f.defect), m_strict(strict), m_y0(y0), m_y1(y1), m_x0(x0), m_x1(x1) {
    if (m_defect) m_ring = Work::grow(ring, 3 * stride);
  }

  const S* row(int y) {
    const S* src = m_in + static_cast<size_t>(y) * static_cast<size_t>(m_w);
    if (!m_defect) return src;
    S* cur = slot(y);
    std::memcpy(cur, src, static_cast<size_t>(m_w) * sizeof(S));
    if (y >= m_y0 && y < m_y1 && m_x0 < m_x1) {
      const S* down = src + static_cast<size_t>(m_s) * static_cast<size_t>(m_w);
      if (m_strict)
        hot_pixels_vector(slot(y - m_s), cur, down, m_x0, m_x1, m_s);
      else
        hot_pixels<S>(slot(y - m_s), cur, down, m_x0, m_x1, m_s, false);
    }
    return cur;
  }

 private:
  S* slot(int y) { return m_ring + static_cast<size_t>(y % 3) * m_stride; }

  const S* m_in;
  int m_w, m_s;
  size_t m_stride;
  bool m_defect, m_strict;
  int m_y0, m_y1, m_x0, m_x1;
  S* m_ring = nullptr;
};

// Columns the hot-pixel test covers. Vector kernels: the groups of 8 from column 8 up to the
// last whole group. Basic kernels: the quads between the first and the last (Bayer), or
// every column whose neighbours lie inside the row (grey).
void defect_columns(const Frame& f, bool vector, bool bayer, int& x0, int& x1) {
  if (vector) {
    x0 = 8;
    x1 = (f.w / 8 - 1) * 8;
  } else if (bayer) {
    x0 = 2;
    x1 = f.w - 2;
  } else {
    x0 = f.s;
    x1 = f.w - f.s;
  }
}

void to_plane(const int16_t* row, uint8_t* plane, int w, bool vector) {
  if (vector) {
    plane_from_row_vector(row, plane, w);
    return;
  }
  for (int x = 0; x < w; ++x) plane[x] = static_cast<uint8_t>(std::clamp<int>(row[x], 0, 255));
}

void emit_grey(const uint8_t* y, int w, uint8_t* dst, Layout layout, bool mirror, bool vector) {
  if (vector)
    emit_grey_vector(y, w, dst, layout, mirror);
  else
    emit_grey_basic(y, w, dst, layout, mirror);
}

template <typename S>
void scale(const S* src, int16_t* dst, int w, int shift, bool vector) {
  if constexpr (sizeof(S) == 1) {
    if (vector)
      scale_row_vector(src, dst, w);
    else
      scale_row(src, dst, w);
  } else {
    if (vector)
      scale_row_vector(src, dst, w, shift);
    else
      scale_row(src, dst, w, shift);
  }
}

// Runs the units of a frame (rows or row pairs) through input, sharpening and output in the
// order their windows need: unit j comes in, unit j - 1 is sharpened once the unit below it
// is in, and a unit goes out once the units it reads are ready.
template <typename In, typename Sharpen, typename Out>
void run_units(int n, bool sharpen, bool output_reads_next, In&& input, Sharpen&& sharpen_unit,
               Out&& output) {
  const int delay = sharpen ? 2 : output_reads_next ? 1 : 0;
  for (int j = 0; j < n + delay; ++j) {
    if (j < n) input(j);
    if (sharpen && j >= 1 && j - 1 < n) sharpen_unit(j - 1);
    if (j - delay >= 0 && j - delay < n) output(j - delay);
  }
}

// The contrast stretch of one frame about up to three pivots (red, green, blue).
class Stretch {
 public:
  Stretch(const Frame& f, int r, int g, int b) : m_pivot{r, g, b}, m_factor(f.cf) {
    if (!f.contrastOn) return;
    for (int c = 0; c < 3; ++c) build_contrast_table(m_table[c], m_pivot[c], f.c);
  }
  // Columns [x0, x1) of a plane of channel c, rounded (vector steps) or truncated.
  void apply(uint8_t* plane, int c, int x0, int x1, bool rounded) const {
    if (x0 >= x1) return;
    if (rounded)
      Contrast_SSE(plane, x0, x1, m_pivot[c], m_factor);
    else
      contrast_table(plane, x0, x1, m_table[c]);
  }

 private:
  int m_pivot[3];
  float m_factor;
  uint8_t m_table[3][256] = {};
};

}  // namespace

}  // namespace isp

using isp::Frame;
using isp::Layout;
using isp::Planes;
using isp::Work;

// ---------------------------------------------------------------------------------------
// Bayer to colour or grey

namespace {

template <typename S>
int bayer_frame(const Frame& f0, Work& work, bool vec) {
  if (!isp::eight_bit_layout(f0.layout)) return -4;  // no packing from Bayer input
  Frame f = f0;
  if (!f.colour) {
    static constexpr int kIdentity[9] = {256, 0, 0, 0, 256, 0, 0, 0, 256};
    std::copy(std::begin(kIdentity), std::end(kIdentity), f.m);
  }
  const int w = f.w, h = f.h, n = h / 2;
  const size_t W = static_cast<size_t>(w) + isp::kRowPad;
  const bool sharpen = f.k != 0;
  int16_t* ring = Work::grow(work.ring, 6 * W);
  int16_t* sharp = sharpen ? Work::grow(work.sharp, 6 * W) : ring;
  uint8_t* pl = Work::grow(work.planes, 8 * W);
  const Planes planes{{pl, pl + W}, {pl + 2 * W, pl + 3 * W}, {pl + 4 * W, pl + 5 * W}};
  uint8_t* grey[2] = {pl + 6 * W, pl + 7 * W};

  const auto ring_row = [&](int r) {
    return ring + (static_cast<size_t>(r / 2) % 3 * 2 + static_cast<size_t>(r % 2)) * W;
  };
  const auto sharp_row = [&](int r) {
    return sharp + (static_cast<size_t>(r / 2) % 3 * 2 + static_cast<size_t>(r % 2)) * W;
  };

  int dx0 = 0, dx1 = 0;
  isp::defect_columns(f, vec, true, dx0, dx1);
  std::vector<S>& raw_ring = [&]() -> std::vector<S>& {
    if constexpr (sizeof(S) == 1)
      return work.raw8;
    else
      return work.raw16;
  }();
  // Rows of the pairs between the first and the last two are tested.
  isp::Input_Rows<S> input(f, raw_ring, W, 2, h - 2, dx0, dx1, vec);
  const int shift = f.inFormat == isp::kBayer16 ? 8 : 4;

  const auto input_pair = [&](int j) {
    int16_t* U = ring_row(2 * j);
    int16_t* L = ring_row(2 * j + 1);
    isp::scale(input.row(2 * j), U, w, shift, vec);
    isp::scale(input.row(2 * j + 1), L, w, shift, vec);
    if (!f.monoSensor && vec) {
      L[w] = L[w - 2];  // the last quad's blue stands in for the next quad's
      L[w + 1] = L[w - 1];
      isp::balance_and_correct_vector(U, L, w, f);
    } else {
      isp::black_level(U, w, f.blackLevel);
      isp::black_level(L, w, f.blackLevel);
      if (!f.monoSensor) isp::colour_correct_basic(U, L, w, f);
    }
    if (f.tone) isp::tone_pair(U, L, w, f);
  };

  const auto sharpen_pair = [&](int t) {
    for (int r = 2 * t; r <= 2 * t + 1; ++r) {
      if (t == 0 || t == n - 1) {
        std::memcpy(sharp_row(r), ring_row(r), static_cast<size_t>(w) * sizeof(int16_t));
        continue;
      }
      const int16_t *a = ring_row(r - f.s), *b = ring_row(r), *c = ring_row(r + f.s);
      if (vec)
        isp::sharpen_row_vector(a, b, c, sharp_row(r), w, f.s, f.k);
      else
        isp::sharpen_row_basic(a, b, c, sharp_row(r), w, f.s, f.k);
    }
  };

  const isp::Stretch stretch(f, f.meanR, f.meanG, f.meanB);
  const auto output_pair = [&](int o) {
    const auto src = [&](int r) -> const int16_t* { return sharpen ? sharp_row(r) : ring_row(r); };
    const int16_t* U = src(2 * o);
    const int16_t* L = src(2 * o + 1);
    const bool border_rows = o == 0 || o == n - 1;
    // Columns whose contrast takes the rounding of the vector steps; the border quads of
    // the other rows keep the truncation of the border rule.
    const int rx0 = vec ? (border_rows ? 0 : 2) : 0, rx1 = vec ? (border_rows ? w : w - 2) : 0;
    const auto stretch_plane = [&](uint8_t* plane, int c) {
      if (rx1 > rx0) {
        stretch.apply(plane, c, rx0, rx1, true);
        stretch.apply(plane, c, 0, rx0, false);
        stretch.apply(plane, c, rx1, w, false);
      } else {
        stretch.apply(plane, c, 0, w, false);
      }
    };
    for (int r = 0; r < 2; ++r) {
      const int16_t* row = r == 0 ? U : L;
      if (f.monoSensor) {
        // A monochrome sensor's pixels are its own samples.
        isp::to_plane(row, grey[r], w, vec);
        if (f.contrastOn) stretch_plane(grey[r], 0);
      }
    }
    if (!f.monoSensor) {
      if (border_rows) {
        if (vec)
          isp::border_rows_vector(U, L, w, planes);
        else
          isp::DemosaicBorderRows(U, L, w, planes);
      } else if (vec) {
        isp::demosaic_pair_vector(src(2 * o - 1), U, L, src(2 * o + 2), w, planes);
      } else {
        isp::demosaic_pair_basic(src(2 * o - 1), U, L, src(2 * o + 2), w, planes);
      }
      for (int r = 0; r < 2; ++r) {
        if (f.contrastOn) {
          stretch_plane(planes.r[r], 0);
          stretch_plane(planes.g[r], 1);
          stretch_plane(planes.b[r], 2);
        }
        if (!f.colour) {
          if (vec)
            isp::grey_from_rgb_vector(planes.r[r], planes.g[r], planes.b[r], grey[r], w);
          else
            isp::grey_from_rgb_basic(planes.r[r], planes.g[r], planes.b[r], grey[r], w);
        }
      }
    }
    for (int r = 0; r < 2; ++r) {
      uint8_t* dst = isp::out_row(f, 2 * o + r);
      if (f.colour && !f.monoSensor) {
        if (vec)
          isp::emit_rgb_vector(planes.r[r], planes.g[r], planes.b[r], w, dst, f.layout, f.mirrorH);
        else
          isp::emit_rgb_basic(planes.r[r], planes.g[r], planes.b[r], w, dst, f.layout, f.mirrorH);
      } else {
        isp::emit_grey(grey[r], w, dst, f.layout, f.mirrorH, vec);
      }
    }
  };
  isp::run_units(n, sharpen, true, input_pair, sharpen_pair, output_pair);
  return 0;
}

}  // namespace

int CameraISP::bayer_colour(const Frame& f, bool vector) {
  if (f.inFormat == isp::kBayer8) return bayer_frame<uint8_t>(f, *m_work, vector);
  return bayer_frame<uint16_t>(f, *m_work, vector);
}

int CameraISP::IspBayerProcess_8(const Frame& f) { return bayer_colour(f, false); }
int CameraISP::IspBayerProcess_8_SSE(const Frame& f) { return bayer_colour(f, true); }
int CameraISP::IspBayerProcess_16(const Frame& f) { return bayer_colour(f, false); }
int CameraISP::IspBayerProcess_16_SSE(const Frame& f) { return bayer_colour(f, true); }

// ---------------------------------------------------------------------------------------
// Grey input on the 8-bit scale

namespace {

template <typename S>
int grey_frame(const Frame& f, Work& work, bool vec) {
  const bool wide_out = f.layout == Layout::Grey12 || f.layout == Layout::Grey16;
  if (!isp::eight_bit_layout(f.layout) && !wide_out) return -4;  // Bayer outputs
  const int w = f.w, h = f.h;
  const size_t W = static_cast<size_t>(w) + isp::kRowPad;
  const bool sharpen = f.k != 0;
  int16_t* ring = Work::grow(work.ring, 3 * W);
  int16_t* sharp = sharpen ? Work::grow(work.sharp, 3 * W) : ring;
  uint8_t* plane = Work::grow(work.planes, W);
  int32_t* wide = wide_out ? Work::grow(work.wide, W) : nullptr;
  const auto ring_row = [&](int r) { return ring + static_cast<size_t>(r % 3) * W; };
  const auto sharp_row = [&](int r) { return sharp + static_cast<size_t>(r % 3) * W; };

  int dx0 = 0, dx1 = 0;
  isp::defect_columns(f, vec, false, dx0, dx1);
  // Rows whose neighbours f.s away lie inside the frame; the vector kernels start at row 2.
  const int y0 = vec ? std::max(2, f.s) : f.s, y1 = vec ? std::min(h - 1, h - f.s) : h - f.s;
  std::vector<S>& raw_ring = [&]() -> std::vector<S>& {
    if constexpr (sizeof(S) == 1)
      return work.raw8;
    else
      return work.raw16;
  }();
  isp::Input_Rows<S> input(f, raw_ring, W, y0, y1, dx0, dx1, vec);
  const int shift = f.inFormat == isp::kMono16 ? 8 : 4;
  const int out_max = f.layout == Layout::Grey12 ? 4095 : 65535;

  const auto input_row = [&](int y) {
    int16_t* dst = ring_row(y);
    isp::scale(input.row(y), dst, w, shift, vec);
    isp::black_level(dst, w, f.blackLevel);
    if (f.tone) isp::tone_row(dst, w, f.lut8[0]);
  };
  const auto sharpen_row = [&](int t) {
    if (t == 0 || t == h - 1) {
      std::memcpy(sharp_row(t), ring_row(t), static_cast<size_t>(w) * sizeof(int16_t));
    } else if (vec) {
      isp::sharpen_row_vector(ring_row(t - 1), ring_row(t), ring_row(t + 1), sharp_row(t), w, 1, f.k);
    } else {
      isp::sharpen_row_basic(ring_row(t - 1), ring_row(t), ring_row(t + 1), sharp_row(t), w, 1, f.k);
    }
  };
  const isp::Stretch stretch(f, f.meanG, f.meanG, f.meanG);
  const auto output_row = [&](int o) {
    const int16_t* row = sharpen ? sharp_row(o) : ring_row(o);
    uint8_t* dst = isp::out_row(f, o);
    if (wide_out) {
      for (int x = 0; x < w; ++x) {
        int64_t v = row[x];
        if (f.contrastOn) {
          v = vec ? std::llrint(static_cast<float>(v - f.meanG) * f.cf + static_cast<float>(f.meanG))
                  : static_cast<int64_t>(std::trunc(f.meanG + f.c * static_cast<double>(v - f.meanG)));
        }
        wide[x] = static_cast<int32_t>(std::clamp<int64_t>(v, 0, out_max));
      }
      isp::emit_grey16(wide, w, dst, f.mirrorH);
      return;
    }
    isp::to_plane(row, plane, w, vec);
    if (f.contrastOn) stretch.apply(plane, 0, 0, w, vec);
    isp::emit_grey(plane, w, dst, f.layout, f.mirrorH, vec);
  };
  isp::run_units(h, sharpen, false, input_row, sharpen_row, output_row);
  return 0;
}

}  // namespace

int CameraISP::mono_8(const Frame& f, bool vector) {
  if (f.inFormat == isp::kMono8) return grey_frame<uint8_t>(f, *m_work, vector);
  return grey_frame<uint16_t>(f, *m_work, vector);
}

// The basic kernel of 12- and 16-bit grey keeps the samples at their own depth; its 8-bit
// layouts take the top 8 bits, its 2-byte layouts the value itself. The contrast pivot is
// brought to the sample depth.
int CameraISP::mono_16_full(const Frame& f) {
  const bool wide_out = f.layout == Layout::Grey12 || f.layout == Layout::Grey16;
  if (!isp::eight_bit_layout(f.layout) && !wide_out) return -4;
  const int w = f.w, h = f.h;
  const bool twelve = f.inFormat == isp::kMono12;
  const int max_in = twelve ? 4095 : 65535, shift = twelve ? 4 : 8;
  const int out_max = f.layout == Layout::Grey12 ? 4095 : 65535;
  const int pivot = f.meanG << shift;
  // At full depth the gain is not limited: no sample saturates from a difference of one.
  const int64_t k = int64_t{f.sharpness} * 128 / 25;
  const size_t W = static_cast<size_t>(w) + isp::kRowPad;
  const bool sharpen = f.k != 0;
  int32_t* rows = Work::grow(m_work->wide, 7 * W);
  int32_t* ring = rows;
  int32_t* sharp = rows + 3 * W;
  int32_t* out = rows + 6 * W;
  uint8_t* plane = Work::grow(m_work->planes, W);
  const auto ring_row = [&](int r) { return ring + static_cast<size_t>(r % 3) * W; };
  const auto sharp_row = [&](int r) { return sharp + static_cast<size_t>(r % 3) * W; };
  int dx0 = 0, dx1 = 0;
  isp::defect_columns(f, false, false, dx0, dx1);
  isp::Input_Rows<uint16_t> input(f, m_work->raw16, W, f.s, h - f.s, dx0, dx1, false);
  const uint16_t* lut = f.lut[0];

  const auto input_row = [&](int y) {
    const uint16_t* src = input.row(y);
    int32_t* dst = ring_row(y);
    for (int x = 0; x < w; ++x) {
      int v = std::min<int>(src[x], max_in);
      if (f.blackLevel != 0) v = std::clamp(v - f.blackLevel, 0, max_in);
      if (f.tone) v = twelve ? lut[v] : (lut[v >> 4] << 4) | (v & 15);
      dst[x] = v;
    }
  };
  const auto sharpen_row = [&](int t) {
    const int32_t* b = ring_row(t);
    int32_t* o = sharp_row(t);
    if (t == 0 || t == h - 1) {
      std::copy(b, b + w, o);
      return;
    }
    const int32_t *a = ring_row(t - 1), *c = ring_row(t + 1);
    o[0] = b[0];
    o[w - 1] = b[w - 1];
    for (int x = 1; x < w - 1; ++x) {
      int64_t sum = 0;
      for (const int32_t* row : {a, b, c}) sum += row[x - 1] + row[x] + row[x + 1];
      const int64_t v = b[x], mean = sum / 9;
      o[x] = static_cast<int32_t>(std::clamp<int64_t>(v + (v - mean) * k / 100, 0, max_in));
    }
  };
  const auto output_row = [&](int r) {
    const int32_t* row = sharpen ? sharp_row(r) : ring_row(r);
    uint8_t* dst = isp::out_row(f, r);
    for (int x = 0; x < w; ++x) {
      int64_t v = row[x];
      if (f.contrastOn) v = static_cast<int64_t>(std::trunc(pivot + f.c * static_cast<double>(v - pivot)));
      if (wide_out)
        out[x] = static_cast<int32_t>(std::clamp<int64_t>(v, 0, out_max));
      else
        plane[x] = static_cast<uint8_t>(std::min<int64_t>(std::max<int64_t>(v, 0) >> shift, 255));
    }
    if (wide_out)
      isp::emit_grey16(out, w, dst, f.mirrorH);
    else
      isp::emit_grey_basic(plane, w, dst, f.layout, f.mirrorH);
  };

  isp::run_units(h, sharpen, false, input_row, sharpen_row, output_row);
  return 0;
}

int CameraISP::IspMonoProcess_8(const Frame& f) { return mono_8(f, false); }
int CameraISP::IspMonoProcess_8_SSE(const Frame& f) { return mono_8(f, true); }
int CameraISP::IspMonoProcess_16(const Frame& f) { return mono_16_full(f); }
int CameraISP::IspMonoProcess_16_SSE(const Frame& f) {
  // Its 2-byte layouts are the basic kernel's.
  if (f.layout == Layout::Grey12 || f.layout == Layout::Grey16) return mono_16_full(f);
  return mono_8(f, true);
}

}  // namespace vnt
