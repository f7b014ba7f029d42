// Tone and colour of the pipeline: the tone curve from contrast, brightness and gamma, the
// hue/saturation matrix combined with the user colour matrix into Q14 product tables, the
// colour and tone step, grey tone, the level range and the curve tables. All per-pixel work
// is table lookups, additions and one shift.

#include <algorithm>
#include <cmath>
#include <cstring>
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
                const T* final_table, double slope_divisor) {
  const uint32_t tmax = (1u << depth) - 1u;
  const double top = tmax;
  std::vector<uint32_t> k(tmax + 1), b(tmax + 1), g(tmax + 1);
  const double mid = contrast * (tmax + 1.0) * 0.5 * (slope_divisor / 255.0);
  for (uint32_t i = 0; i <= tmax; ++i) {
    const double c = i + (i - mid) / slope_divisor;
    k[i] = c > top ? tmax : c < 0 ? 0 : static_cast<uint32_t>(c);
  }
  for (uint32_t j = 0; j <= tmax; ++j) {
    if (brightness > 0) {
      const double v = j + (255.0 / (255.0 - 2.0 * brightness) - 1.0) * j;
      b[j] = v > top ? tmax : v < 0 ? 0 : static_cast<uint32_t>(v);
    } else {
      const int64_t v = int64_t{j} + (2 * int64_t{brightness} * j) / 255;
      b[j] = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, tmax));
    }
  }
  const double exponent = gamma / 100.0;
  for (uint32_t i = 0; i <= tmax; ++i) {
    const double v = std::pow(i / top, exponent) * top;
    g[i] = v > top ? tmax : static_cast<uint32_t>(v);
  }
  for (uint32_t i = 0; i <= tmax; ++i) {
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
      y_.push_back((r.out + 0.5) / r.tmax);
    }
    x_.push_back(1);
    y_.push_back(1);
    std::vector<size_t> order(x_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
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
      table16_[i].resize(size_t{1} << kDepths[i]);
      sample(table16_[i].data(), (1u << kDepths[i]) - 1u);
    }
  }
  const uint8_t* narrow() const { return table8_.data(); }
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
  void slopes() {
    const size_t n = x_.size();
    std::vector<double> h(n - 1), delta(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      h[i] = x_[i + 1] - x_[i];
      delta[i] = (y_[i + 1] - y_[i]) / h[i];
    }
    d_.assign(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
      if (delta[i - 1] * delta[i] <= 0) continue;
      const double w1 = 2 * h[i] + h[i - 1], w2 = h[i] + 2 * h[i - 1];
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
    d_[n - 1] = end(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);
  }
  double at(double x) const {
    const size_t i = std::min<size_t>(
        static_cast<size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()),
        x_.size() - 1);
    const size_t k = i == 0 ? 0 : i - 1;
    const double h = x_[k + 1] - x_[k], t = (x - x_[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[k] + (t3 - 2 * t2 + t) * h * d_[k] +
           (-2 * t3 + 3 * t2) * y_[k + 1] + (t3 - t2) * h * d_[k + 1];
  }
  template <typename T>
  void sample(T* table, unsigned tmax) const {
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
  static const Built_In_Curve curve;
  return curve;
}

// ---------------------------------------------------------------- colour and tone

template <typename Sample>
struct Tone_Kernel {
  using Product = Matrix_Product<Sample>;
  const Colour_Tone_Args<Sample>& a;
  uint32_t width, rows;
  Sample* image;
  size_t stride;
  int tmax;

  unsigned grey(const Sample* px, int ri, int bi) const {
    return static_cast<unsigned>(a.greyWeight[0][px[ri]] + a.greyWeight[1][px[1]] +
                                 a.greyWeight[2][px[bi]]);
  }
  Sample clamp_tmax(unsigned v) const {
    return static_cast<Sample>(std::min(v, static_cast<unsigned>(tmax)));
  }
  static Product fixed(Product v, Product top) {
    return std::clamp<Product>(v >> 14, 0, top);
  }

  template <typename Fn>
  void pixels(unsigned bpp, Fn&& fn) const {
    for (uint32_t y = 0; y < rows; ++y) {
      Sample* px = image + y * stride;
      for (uint32_t x = 0; x < width; ++x, px += bpp) fn(px);
    }
  }

  // One sample a pixel: only the tone applies.
  void grey_pixels(bool tone) const {
    if (!tone || !a.tone) return;
    const Sample* lut = a.tone->toneLut.data();
    pixels(1, [&](Sample* px) { px[0] = lut[px[0]]; });
  }

  template <int Ri, int Bi, unsigned Bpp>
  void run() const {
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
    const bool tone = lut && a.tone->needed();
    const bool matrix = m && m->needed();
    if (a.chrome) {
      if (!lut) return;
      if (m && (m->hue != 0 || m->saturation != 128)) {
        const double m0 = m->hsbMatrix[0], m1 = m->hsbMatrix[1], m2 = m->hsbMatrix[2];
        const double top = tmax;
        pixels(Bpp, [&](Sample* px) {
          const double x = grey(px, Ri, Bi);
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
      constexpr size_t kV = kSampleValues<Sample>;
      const Product* p = m->matrixProducts.data();
      const Product top = tmax;
      const Product *p0 = p, *p1 = p + kV, *p2 = p + 2 * kV, *p3 = p + 3 * kV, *p4 = p + 4 * kV,
                    *p5 = p + 5 * kV, *p6 = p + 6 * kV, *p7 = p + 7 * kV, *p8 = p + 8 * kV;
      // All three results from the pixel as it came in.
      auto step = [&](Sample* px, auto&& out) {
        const Sample r = px[Ri], g = px[1], b = px[Bi];
        const Product vr = fixed(p0[r] + p1[g] + p2[b], top);
        const Product vg = fixed(p3[r] + p4[g] + p5[b], top);
        const Product vb = fixed(p6[r] + p7[g] + p8[b], top);
        px[Ri] = out(vr);
        px[1] = out(vg);
        px[Bi] = out(vb);
      };
      if (tone)
        pixels(Bpp, [&](Sample* px) { step(px, [&](Product v) { return lut[v]; }); });
      else
        pixels(Bpp, [&](Sample* px) { step(px, [](Product v) { return static_cast<Sample>(v); }); });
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
  if (bpp == 4)
    k.template run<Ri, Bi, 4>();
  else
    k.template run<Ri, Bi, 3>();
}

}  // namespace

void CalcToneCurveLut(uint8_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                      const uint8_t* final_table) {
  if (!dst) return;
  depth = std::clamp(depth, 1u, 8u);
  const unsigned tmax = 255u >> (8 - depth);
  ZEL_LOG_TRACE("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, tmax = %u", "CalcToneCurveLut",
                static_cast<unsigned char>(depth), contrast, brightness, gamma, tmax);
  tone_curve(dst, depth, contrast, brightness, gamma, final_table, 255.0);
}

void CalcToneCurveLut16(uint16_t* dst, unsigned depth, int contrast, int brightness, int gamma,
                        const uint16_t* final_table) {
  if (!dst) return;
  depth = std::clamp(depth, 1u, 16u);
  const unsigned tmax = 65535u >> (16 - depth);
  ZEL_LOG_TRACE("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, tmax = %u", "CalcToneCurveLut",
                static_cast<unsigned char>(depth), contrast, brightness, gamma, tmax);
  tone_curve(dst, depth, contrast, brightness, gamma, final_table, static_cast<double>(tmax));
}

const uint8_t* BuiltInCurve8() { return built_in_curve().narrow(); }
const uint16_t* BuiltInCurve16(unsigned depth) { return built_in_curve().wide(depth); }

void ConvertQ14Matrix(double out[9], const int32_t in[9]) {
  for (int k = 0; k < 9; ++k) out[k] = in[k] * (1.0 / 16384.0);
}

void HsbMatrix(int hue, int saturation, double m[9]) {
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
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      const double v = 16384.0 * (t.hsbMatrix[3 * r] * cm[k] + t.hsbMatrix[3 * r + 1] * cm[3 + k] +
                                  t.hsbMatrix[3 * r + 2] * cm[6 + k]);
      t.combinedMatrixQ14[3 * r + k] =
          std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -limit, limit)) : 0;
    }
  }
  constexpr size_t kV = kSampleValues<Sample>;
  t.matrixProducts.resize(9 * kV);
  for (size_t k = 0; k < 9; ++k) {
    const Product q = t.combinedMatrixQ14[k];
    Product* row = t.matrixProducts.data() + k * kV;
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
  if (a.bytesPerPixel < 3) {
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
  const size_t stride = ImageStride<Sample>(width, bpp);
  for (uint32_t y = 0; y < rows; ++y) {
    Sample* px = image + y * stride;
    if (bpp == 1) {
      for (uint32_t x = 0; x < width; ++x) px[x] = lut[px[x]];
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, px += bpp) px[0] = px[1] = px[2] = lut[px[0]];
  }
}

template <typename Sample>
void FillLevelTables(Level_Tables<Sample>& t, const uint8_t low[4], const uint8_t high[4],
                     unsigned depth) {
  const unsigned s = depth > 8 ? depth - 8 : 0;
  const uint32_t tmax = (1u << depth) - 1u;
  t.identity = true;
  // Table 0 is grey (channel 3), tables 1 to 3 red, green, blue (channels 0 to 2).
  static constexpr int kChannel[4] = {3, 0, 1, 2};
  for (int i = 0; i < 4; ++i) {
    int l = low[kChannel[i]], h = high[kChannel[i]];
    if (l >= h) {
      l = 0;
      h = 255;
    }
    if (l != 0 || h != 255) t.identity = false;
    std::vector<Sample>& table = t.levelTable[i];
    table.resize(kSampleValues<Sample>);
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
  const size_t stride = ImageStride<Sample>(width, bpp);
  const Sample* grey = t.levelTable[0].data();
  const Sample* red = t.levelTable[1].data();
  const Sample* green = t.levelTable[2].data();
  const Sample* blue = t.levelTable[3].data();
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  for (uint32_t y = 0; y < rows; ++y) {
    Sample* px = image + y * stride;
    if (bpp == 1) {
      for (uint32_t x = 0; x < width; ++x) px[x] = grey[px[x]];
      continue;
    }
    if (chrome) {
      for (uint32_t x = 0; x < width; ++x, px += bpp) px[0] = px[1] = px[2] = grey[px[0]];
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, px += bpp) {
      px[ri] = red[px[ri]];
      px[1] = green[px[1]];
      px[bi] = blue[px[bi]];
    }
  }
}

template <typename Sample>
void ApplyCurveTable(const Sample* table, uint32_t width, uint32_t rows, Sample* image,
                     unsigned bpp) {
  if (!table || !image) return;
  const size_t stride = ImageStride<Sample>(width, bpp);
  for (uint32_t y = 0; y < rows; ++y) {
    Sample* px = image + y * stride;
    if (bpp == 1) {
      for (uint32_t x = 0; x < width; ++x) px[x] = table[px[x]];
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, px += bpp) {
      px[0] = table[px[0]];
      px[1] = table[px[1]];
      px[2] = table[px[2]];
    }
  }
}

// ---------------------------------------------------------------- the pipeline's builders

template <typename Sample>
void ImagePipelineT<Sample>::RebuildToneCurve() {
  auto t = std::make_shared<Tone_Table<Sample>>();
  t->contrast = settings.contrast;
  t->brightness = settings.brightness;
  t->gamma = settings.gamma;
  t->toneLut.resize(kSampleValues<Sample>);
  const unsigned tmax = max_sample();
  auto build = [&](Sample* dst, const Curve_Table& final_table) {
    if constexpr (kWide)
      CalcToneCurveLut16(dst, sampleDepth, t->contrast, t->brightness, t->gamma, final_table.wide);
    else
      CalcToneCurveLut(dst, sampleDepth, t->contrast, t->brightness, t->gamma, final_table.narrow);
    // Values a sample word can hold beyond the depth take the top of the curve.
    std::fill(t->toneLut.begin() + tmax + 1, t->toneLut.end(), t->toneLut[tmax]);
  };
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
  if (deeper) {
    handed.resize(size_t{1} << cameraDepth);
    CalcToneCurveLut16(handed.data(), cameraDepth, t->contrast, t->brightness, t->gamma,
                       final_table.wide);
    build(t->toneLut.data(), Curve_Table{});
  } else {
    build(t->toneLut.data(), final_table);
    handed.assign(t->toneLut.begin(), t->toneLut.begin() + tmax + 1);
  }
  publish(&Pipeline_Tables<Sample>::tone, std::shared_ptr<const Tone_Table<Sample>>(t));
  if (toneCurveHook)
    toneCurveHook(handed.data(), static_cast<unsigned>(handed.size()), hookContext);
}

template <typename Sample>
void ImagePipelineT<Sample>::BuildHsbMatrix() {
  auto m = std::make_shared<Matrix_Table<Sample>>();
  m->hue = settings.hue;
  m->saturation = settings.saturation;
  m->colourMatrixOn = colourMatrixOn;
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
    const bool valid = low[i] < high[i];
    settings.levelLow[i] = valid ? low[i] : 0;
    settings.levelHigh[i] = valid ? high[i] : 255;
  }
  if (!cameraLevelRange) BuildLevelTables();
}

template <typename Sample>
Curve_Table ImagePipelineT<Sample>::GetCurveTable(unsigned depth,
                                                  const Pipeline_Tables<Sample>& t) const {
  const uint32_t flags = settings.optionFlags;
  if (!(flags & (kOptionCurveLinear | kOptionCurvePoly))) return {};
  const bool built_in = (flags & kOptionCurveLinear) != 0;
  Curve_Table c;
  if (depth == 8) {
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
  std::shared_ptr<const std::vector<uint8_t>> old8;
  std::shared_ptr<const std::vector<uint16_t>> old16;
  std::scoped_lock lock(tablesLock);
  old8 = std::exchange(published.userCurve8, std::move(curve8));
  old16 = std::exchange(published.userCurve16, std::move(curve16));
}

template <typename Sample>
int GetHSB(const ImagePipelineT<Sample>* p, int* hue, int* saturation, int* brightness) {
  if (!p) return 0;
  if (hue) *hue = p->settings.hue;
  if (saturation) *saturation = p->settings.saturation;
  if (brightness) *brightness = p->settings.brightness;
  return 1;
}

template <typename Sample>
int PL_SetHSB(ImagePipelineT<Sample>* p, int hue, int saturation, int brightness) {
  if (!p) return 0;
  ZEL_LOG_TRACE("%s: %d, %d, %d", "PL_SetHSB", hue, saturation, brightness);
  if (!p->colourSensor) return 1;
  brightness = std::clamp(brightness, -64, 64);
  const bool brighter = brightness != p->settings.brightness;
  p->settings.hue = std::clamp(hue, -180, 180);
  p->settings.saturation = std::clamp(saturation, 0, 255);
  p->settings.brightness = brightness;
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
ZEL_TONE_COLOUR(uint8_t)
ZEL_TONE_COLOUR(uint16_t)
#undef ZEL_TONE_COLOUR

}  // namespace zel
