// The homogeneity-directed demosaic (method 3): two candidate images of the interior, one with
// green interpolated along rows (H) and one along columns (V), both converted to luma and
// chroma; each output pixel comes from the candidate whose neighbourhood holds more
// neighbours within adaptive luma and chroma tolerances, and the result is refined with
// medians of colour differences.
//
// The steps read the ring one pixel outside the interior, which no step writes: it is taken
// from the border pass's output and converted with the interior, so that it holds values of
// the same kind.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "libperiluxprocam/Demosaic_Kernels.h"

namespace zel {
namespace {

// A pixel of a top-down work image.
template <typename Sample>
struct Work_Image {
  Sample* data;
  size_t stride;
  unsigned spp;
  Sample* at(uint32_t x, uint32_t y) const {
    return data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * spp;
  }
};

template <typename Sample>
struct Const_Image {
  const Sample* data;
  size_t stride;
  unsigned spp;
  const Sample* at(uint32_t x, uint32_t y) const {
    return data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * spp;
  }
};

// (Cb(q) - Cb(p))^2 + (Cr(q) - Cr(p))^2.
template <typename Sample>
int64_t chroma_distance(const Sample* q, const Sample* p) {
  const int64_t b = int64_t{q[1]} - p[1], r = int64_t{q[2]} - p[2];
  return b * b + r * r;
}

int64_t integer_sqrt(int64_t v) {
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Calls fn(x, y) for every pixel of the interior, rows top to bottom.
template <typename Fn>
void for_interior(uint32_t w, uint32_t h, Fn&& fn) {
  for (uint32_t y = 2; y + 3 <= h; ++y)
    for (uint32_t x = 2; x + 3 <= w; ++x) fn(x, y);
}

// Calls fn(x, y) for every pixel of the ring one pixel outside the interior.
template <typename Fn>
void for_ring(uint32_t w, uint32_t h, Fn&& fn) {
  for (uint32_t x = 1; x + 1 < w; ++x) {
    fn(x, 1u);
    fn(x, h - 2);
  }
  for (uint32_t y = 2; y + 2 < h; ++y) {
    fn(1u, y);
    fn(w - 2, y);
  }
}

}  // namespace

template <typename Sample>
void Homogeneity_Buffers<Sample>::fit(uint32_t w, uint32_t h, size_t stride) {
  const size_t image = stride * h, map = static_cast<size_t>(w) * h;
  for (std::vector<Sample>* v : {&candidate[0], &candidate[1], &ycc[0], &ycc[1]})
    if (v->size() < image) v->resize(image);
  for (std::vector<Sample>* v : {&lumaTolerance, &chromaTolerance, &count[0], &count[1]})
    if (v->size() < map) v->resize(map);
}

template <typename Sample>
void Homogeneity_Buffers<Sample>::release() {
  for (std::vector<Sample>* v : {&candidate[0], &candidate[1], &ycc[0], &ycc[1], &lumaTolerance,
                                 &chromaTolerance, &count[0], &count[1]})
    std::vector<Sample>().swap(*v);
}

namespace {

inline void order(int& a, int& b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// Sorting networks for the two sizes the refinement takes medians of: branch-free, where a
// general sort of eight values would cost more than the rest of the pixel.
inline void sort4(int* v) {
  order(v[0], v[1]);
  order(v[2], v[3]);
  order(v[0], v[2]);
  order(v[1], v[3]);
  order(v[1], v[2]);
}

inline void sort8(int* v) {
  order(v[0], v[2]);
  order(v[1], v[3]);
  order(v[4], v[6]);
  order(v[5], v[7]);
  order(v[0], v[4]);
  order(v[1], v[5]);
  order(v[2], v[6]);
  order(v[3], v[7]);
  order(v[0], v[1]);
  order(v[2], v[3]);
  order(v[4], v[5]);
  order(v[6], v[7]);
  order(v[2], v[4]);
  order(v[3], v[5]);
  order(v[1], v[4]);
  order(v[3], v[6]);
  order(v[1], v[2]);
  order(v[3], v[4]);
  order(v[5], v[6]);
}

// Inline here, so that the refinement keeps its eight values in registers.
inline int median_of(int* v, int n) {
  if (n == 8)
    sort8(v);
  else if (n == 4)
    sort4(v);
  else
    std::sort(v, v + n);
  return (v[n / 2] + v[n / 2 - 1]) / 2;
}

}  // namespace

int MedianOfInts(int* v, int n) { return median_of(v, n); }

template <typename Sample>
void RgbToYCbCr(unsigned r, unsigned g, unsigned b, Sample* y, Sample* cb, Sample* cr,
                uint32_t maxv) {
  constexpr double kInv = 1.0 / 255.0;
  static constexpr double kY[3] = {65.481 * kInv, 128.553 * kInv, 24.966 * kInv};
  static constexpr double kCb[3] = {-37.797 * kInv, -74.203 * kInv, 112 * kInv};
  static constexpr double kCr[3] = {112 * kInv, -93.786 * kInv, -18.214 * kInv};
  const double k = maxv / 255;
  const double dr = r, dg = g, db = b, top = maxv;
  auto store = [top](double v) -> Sample {
    if (v > top) return static_cast<Sample>(top);
    if (v < 0) return 0;
    return static_cast<Sample>(v);
  };
  *y = store((kY[1] * dg + kY[0] * dr) + kY[2] * db + 16 * k);
  *cb = store((kCb[1] * dg + kCb[0] * dr) + kCb[2] * db + 128 * k);
  *cr = store((kCr[1] * dg + kCr[0] * dr) + kCr[2] * db + 128 * k);
}

template <typename Sample>
void BuildToleranceMaps(const Sample* ycc_h, const Sample* ycc_v, uint32_t w, uint32_t h,
                        Sample* luma_tolerance, Sample* chroma_tolerance, unsigned spp,
                        size_t stride) {
  const Const_Image<Sample> H{ycc_h, stride, spp}, V{ycc_v, stride, spp};
  constexpr int64_t kTop = std::numeric_limits<Sample>::max();
  for_interior(w, h, [&](uint32_t x, uint32_t y) {
    const Sample *ph = H.at(x, y), *pv = V.at(x, y);
    const Sample *hw = H.at(x - 1, y), *he = H.at(x + 1, y);
    const Sample *vn = V.at(x, y - 1), *vs = V.at(x, y + 1);
    const int luma = std::min(std::max(std::abs(int{hw[0]} - ph[0]), std::abs(int{he[0]} - ph[0])),
                              std::max(std::abs(int{vn[0]} - pv[0]), std::abs(int{vs[0]} - pv[0])));
    const int64_t chroma = std::min(std::max(chroma_distance(hw, ph), chroma_distance(he, ph)),
                                    std::max(chroma_distance(vn, pv), chroma_distance(vs, pv)));
    const size_t i = static_cast<size_t>(y) * w + x;
    luma_tolerance[i] = static_cast<Sample>(luma);
    chroma_tolerance[i] = static_cast<Sample>(std::min(integer_sqrt(chroma), kTop));
  });
}

template <typename Sample>
void CountHomogeneity(const Sample* ycc_h, const Sample* ycc_v, const Sample* luma_tolerance,
                      const Sample* chroma_tolerance, uint32_t w, uint32_t h, Sample* count_h,
                      Sample* count_v, unsigned spp, size_t stride) {
  const size_t n = static_cast<size_t>(w) * h;
  std::fill(count_h, count_h + n, Sample{0});
  std::fill(count_v, count_v + n, Sample{0});
  const Const_Image<Sample> H{ycc_h, stride, spp}, V{ycc_v, stride, spp};
  for_interior(w, h, [&](uint32_t x, uint32_t y) {
    const size_t i = static_cast<size_t>(y) * w + x;
    const int luma = luma_tolerance[i];
    const int64_t chroma = int64_t{chroma_tolerance[i]} * chroma_tolerance[i];
    // Whether the neighbour at (dx, dy) of candidate `c` lies within both tolerances.
    auto near = [&](const Const_Image<Sample>& c, int dx, int dy) -> int {
      const Sample* p = c.at(x, y);
      const Sample* q = c.at(static_cast<uint32_t>(int64_t{x} + dx),
                             static_cast<uint32_t>(int64_t{y} + dy));
      return std::abs(int{q[0]} - p[0]) <= luma && chroma_distance(q, p) <= chroma ? 1 : 0;
    };
    // Below and right, then the centre (once for H, H's count so far for V), then left and
    // above.
    int ch = near(H, 0, 1) + near(H, 1, 0);
    int cv = near(V, 0, 1) + near(V, 1, 0);
    ch += 1;
    cv += ch;
    ch += near(H, -1, 0) + near(H, 0, -1);
    cv += near(V, -1, 0) + near(V, 0, -1);
    count_h[i] = static_cast<Sample>(ch);
    count_v[i] = static_cast<Sample>(cv);
  });
}

template <typename Sample>
void SelectByHomogeneity(const Sample* candidate_h, const Sample* candidate_v,
                         const Sample* count_h, const Sample* count_v, uint32_t w, uint32_t h,
                         Sample* out, unsigned spp, size_t stride, bool top_down) {
  const Const_Image<Sample> H{candidate_h, stride, spp}, V{candidate_v, stride, spp};
  for_interior(w, h, [&](uint32_t x, uint32_t y) {
    int sum_h = 0, sum_v = 0;
    for (uint32_t yy = y - 1; yy <= y + 1; ++yy)
      for (uint32_t xx = x - 1; xx <= x + 1; ++xx) {
        sum_h += count_h[static_cast<size_t>(yy) * w + xx];
        sum_v += count_v[static_cast<size_t>(yy) * w + xx];
      }
    // The smaller sum selects H; equal sums take V.
    const Sample* from = sum_h < sum_v ? H.at(x, y) : V.at(x, y);
    Sample* to = out + static_cast<size_t>(top_down ? y : h - 1 - y) * stride +
                 static_cast<size_t>(x) * spp;
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  });
}

template <typename Sample>
void DemosaicHomogeneity(Homogeneity_Buffers<Sample>& b, unsigned pattern, const uint8_t* table,
                         const Sample* in, Sample* out, uint32_t w, uint32_t h, uint32_t maxv,
                         unsigned spp, size_t stride, bool top_down, bool bgr) {
  if (w / 2 > 1 && h / 2 > 1)
    DemosaicBorder(pattern, table, in, out, w, h, maxv, spp, stride, top_down);
  if (w < 5 || h < 5) return;
  b.fit(w, h, stride);
  const int top = static_cast<int>(maxv);
  auto clamp = [top](int v) { return static_cast<Sample>(std::clamp(v, 0, top)); };
  auto raw = [&](uint32_t x, uint32_t y) -> int { return in[static_cast<size_t>(y) * w + x]; };
  auto output = [&](uint32_t x, uint32_t y) {
    return out + static_cast<size_t>(top_down ? y : h - 1 - y) * stride +
           static_cast<size_t>(x) * spp;
  };
  const Work_Image<Sample> cand[2] = {{b.candidate[0].data(), stride, spp},
                                      {b.candidate[1].data(), stride, spp}};
  const Work_Image<Sample> ycc[2] = {{b.ycc[0].data(), stride, spp}, {b.ycc[1].data(), stride, spp}};

  // The ring from the border pass.
  for_ring(w, h, [&](uint32_t x, uint32_t y) {
    const Sample* o = output(x, y);
    for (const Work_Image<Sample>& c : cand) std::copy(o, o + 3, c.at(x, y));
  });
  // 1. Greens: the raw green, or interpolated along the row (H) and the column (V), each term
  // shifted on its own.
  for_interior(w, h, [&](uint32_t x, uint32_t y) {
    const int own = raw(x, y);
    if (BayerCode(table, pattern, x, y) == 1) {
      cand[0].at(x, y)[1] = cand[1].at(x, y)[1] = static_cast<Sample>(own);
      return;
    }
    cand[0].at(x, y)[1] = clamp((raw(x + 1, y) >> 1) + (own >> 1) + (raw(x - 1, y) >> 1) -
                                (raw(x - 2, y) >> 2) - (raw(x + 2, y) >> 2));
    cand[1].at(x, y)[1] = clamp((raw(x, y - 1) >> 1) + (own >> 1) + (raw(x, y + 1) >> 1) -
                                (raw(x, y - 2) >> 2) - (raw(x, y + 2) >> 2));
  });
  // 2. Chroma, each candidate with its own greens.
  for (const Work_Image<Sample>& c : cand) {
    auto gx = [&](uint32_t x, uint32_t y) -> int { return c.at(x, y)[1]; };
    for_interior(w, h, [&](uint32_t x, uint32_t y) {
      const unsigned code = BayerCode(table, pattern, x, y);
      const int own = raw(x, y);
      Sample* px = c.at(x, y);
      if (code == 1) {
        const unsigned across = BayerCode(table, pattern, x + 1, y);
        px[across] = clamp(own + (raw(x - 1, y) - gx(x - 1, y)) / 2 +
                           (raw(x + 1, y) - gx(x + 1, y)) / 2);
        px[2 - across] = clamp(own + (raw(x, y - 1) - gx(x, y - 1)) / 2 +
                               (raw(x, y + 1) - gx(x, y + 1)) / 2);
        return;
      }
      px[code] = static_cast<Sample>(own);
      px[2 - code] = clamp(gx(x, y) + (raw(x - 1, y - 1) - gx(x - 1, y - 1)) / 4 +
                           (raw(x + 1, y - 1) - gx(x + 1, y - 1)) / 4 +
                           (raw(x - 1, y + 1) - gx(x - 1, y + 1)) / 4 +
                           (raw(x + 1, y + 1) - gx(x + 1, y + 1)) / 4);
    });
  }
  // 3. Luma and chroma of both candidates, the ring included.
  const unsigned red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
  auto convert = [&](uint32_t x, uint32_t y) {
    for (int k = 0; k < 2; ++k) {
      const Sample* p = cand[k].at(x, y);
      Sample* q = ycc[k].at(x, y);
      RgbToYCbCr<Sample>(p[red], p[1], p[blue], q, q + 1, q + 2, maxv);
    }
  };
  for_ring(w, h, convert);
  for_interior(w, h, convert);
  // 4 to 6.
  BuildToleranceMaps(ycc[0].data, ycc[1].data, w, h, b.lumaTolerance.data(),
                     b.chromaTolerance.data(), spp, stride);
  CountHomogeneity(ycc[0].data, ycc[1].data, b.lumaTolerance.data(), b.chromaTolerance.data(), w,
                   h, b.count[0].data(), b.count[1].data(), spp, stride);
  SelectByHomogeneity(cand[0].data, cand[1].data, b.count[0].data(), b.count[1].data(), w, h, out,
                      spp, stride, top_down);
  // 7. Refinement in place, in raster order: the pixels above and to the left already hold
  // refined values.
  for_interior(w, h, [&](uint32_t x, uint32_t y) {
    const Sample* around[8] = {output(x - 1, y - 1), output(x, y - 1), output(x + 1, y - 1),
                               output(x - 1, y),     output(x + 1, y), output(x - 1, y + 1),
                               output(x, y + 1),     output(x + 1, y + 1)};
    const Sample* cross[4] = {around[1], around[3], around[4], around[6]};  // N, W, E, S
    int d[8];
    Sample* px = output(x, y);
    const int g = px[1];
    for (int k = 0; k < 8; ++k) d[k] = int{around[k][0]} - around[k][1];
    const int s0 = clamp(g + median_of(d, 8));
    for (int k = 0; k < 8; ++k) d[k] = int{around[k][2]} - around[k][1];
    const int s2 = clamp(g + median_of(d, 8));
    int e0[4], e2[4];
    for (int k = 0; k < 4; ++k) {
      e0[k] = int{cross[k][1]} - cross[k][0];
      e2[k] = int{cross[k][1]} - cross[k][2];
    }
    px[0] = static_cast<Sample>(s0);
    px[2] = static_cast<Sample>(s2);
    px[1] = clamp((s0 + s2 + median_of(e0, 4) + median_of(e2, 4)) / 2);
  });
}

#define ZEL_HOMOGENEITY(S)                                                                       \
  template struct Homogeneity_Buffers<S>;                                                        \
  template void RgbToYCbCr<S>(unsigned, unsigned, unsigned, S*, S*, S*, uint32_t);               \
  template void BuildToleranceMaps<S>(const S*, const S*, uint32_t, uint32_t, S*, S*, unsigned,  \
                                      size_t);                                                   \
  template void CountHomogeneity<S>(const S*, const S*, const S*, const S*, uint32_t, uint32_t,  \
                                    S*, S*, unsigned, size_t);                                   \
  template void SelectByHomogeneity<S>(const S*, const S*, const S*, const S*, uint32_t,         \
                                       uint32_t, S*, unsigned, size_t, bool);                    \
  template void DemosaicHomogeneity<S>(Homogeneity_Buffers<S>&, unsigned, const uint8_t*,        \
                                       const S*, S*, uint32_t, uint32_t, uint32_t, unsigned,     \
                                       size_t, bool, bool);
ZEL_HOMOGENEITY(uint8_t)
ZEL_HOMOGENEITY(uint16_t)
#undef ZEL_HOMOGENEITY

}  // namespace zel
