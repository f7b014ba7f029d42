// Free routines of the software pipeline: the handle-free demosaic, Bayer phases and FourCC
// names, the raw linear table, black levels on the mosaic and the internal curve tables.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libperiluxprocam/Demosaic_Kernels.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {

void FillBayerColourTable(uint8_t table[16], bool bgr) {
  const uint8_t b = bgr ? 0 : 2, c = bgr ? 2 : 0;
  const uint8_t t[16] = {1, b, c, 1, c, 1, 1, b, b, 1, 1, c, 1, c, b, 1};
  std::memcpy(table, t, 16);
}

void StandaloneDemosaic(int p, const uint8_t* table, int width, int height, const uint16_t* input,
                        uint16_t* output, unsigned bits, unsigned channels) {
  if (width <= 0 || height <= 0 || !input || !output || bits < 1 || bits > 16) return;
  if (channels != 3 && channels != 4) return;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const size_t stride = (static_cast<size_t>(w) * channels + 1) & ~size_t{1};
  DemosaicBilinear<uint16_t>(static_cast<unsigned>(p) & 3u, table, input, output, w, h,
                             (1u << bits) - 1u, channels, stride, false);
}

void StandaloneDemosaic8(int p, const uint8_t* table, int width, int height, const uint8_t* input,
                         uint8_t* output, unsigned channels) {
  if (width <= 0 || height <= 0 || !input || !output) return;
  if (channels != 3 && channels != 4) return;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const size_t stride = (static_cast<size_t>(w) * channels + 3) & ~size_t{3};
  DemosaicBilinear<uint8_t>(static_cast<unsigned>(p) & 3u, table, input, output, w, h, 255,
                            channels, stride, false);
}

unsigned BayerPhaseAfterCrop(unsigned pattern, uint32_t x, uint32_t y) {
  return (pattern & 3u) ^ (x & 1u) ^ ((y & 1u) << 1);
}

uint32_t GetRawFourCC(unsigned pattern) {
  switch (pattern) {
    case 0:
      return MakeFourCC('G', 'B', 'R', 'G');
    case 1:
      return MakeFourCC('R', 'G', 'G', 'B');
    case 2:
      return MakeFourCC('B', 'G', 'G', 'R');
    default:
      return MakeFourCC('G', 'R', 'B', 'G');
  }
}

template <typename Sample>
void ApplyLut(Sample* samples, size_t count, const Sample* table) {
  if (!samples || !table) return;
  for (size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}

namespace {

template <typename Sample>
void subtract_black(unsigned pattern, const Sample levels[3], uint32_t w, uint32_t h, Sample* raw) {
  // The colour of each site, red 0, green 1, blue 2.
  uint8_t sites[16];
  FillBayerColourTable(sites, false);
  pattern &= 3u;
  for (uint32_t y = 0; y < h; ++y) {
    Sample* row = raw + static_cast<size_t>(y) * w;
    const Sample even = levels[sites[4 * pattern + (y & 1)]];
    const Sample odd = levels[sites[4 * pattern + 2 + (y & 1)]];
    for (uint32_t x = 0; x < w; ++x) {
      const Sample l = (x & 1) ? odd : even;
      row[x] = static_cast<Sample>(row[x] > l ? row[x] - l : 0);
    }
  }
}

}  // namespace

void SubtractBlackRaw8(unsigned pattern, const uint16_t levels[3], uint32_t w, uint32_t h,
                       uint8_t* raw) {
  const uint8_t low[3] = {static_cast<uint8_t>(levels[0]), static_cast<uint8_t>(levels[1]),
                          static_cast<uint8_t>(levels[2])};
  subtract_black(pattern, low, w, h, raw);
}

void SubtractBlackRaw16(unsigned pattern, const uint16_t levels[3], uint32_t w, uint32_t h,
                        uint16_t* raw) {
  subtract_black(pattern, levels, w, h, raw);
}

double FilmicToneMap(double x) {
  const double v = x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14);
  return std::clamp(v, 0.0, 1.0);
}

double SrgbEncode(double x) {
  const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
  return std::clamp(v, 0.0, 1.0);
}

namespace {

// The internal curve over `n` entries from the camera's constants a, s and c: entry i maps
// x = i / m x (a - b) + b, b = c a / 255, through the filmic curve's logarithm between its
// values at b and at a, and encodes the result for display; m = n - 1.
template <typename T>
void build_curve(std::vector<T>& table, size_t n, const double constants[3]) {
  const double a = constants[0], s = constants[1], c = constants[2];
  const double m = static_cast<double>(n - 1);
  const double la = std::log10(FilmicToneMap(a));
  const double b = c * a / 255.0;
  const double lb = std::log10(FilmicToneMap(b));
  table.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / m * (a - b) + b;
    double v = std::pow(10.0, (la - std::log10(FilmicToneMap(x))) / (la - lb) *
                                  -3.5178026940930205 * s);
    // Constants for which the formula gives no number (a curve of no extent) give 0 there.
    if (!std::isfinite(v)) v = 0.0;
    double e;
    if (v > 1.0 || v + 2.220446049250313e-16 >= 1.0)
      e = m;
    else if (v < 0.0)
      e = SrgbEncode(0.0) * m;
    else
      e = SrgbEncode(v) * m;
    table[i] = static_cast<T>(e);
  }
}

}  // namespace

void BuildCurveTable8(std::vector<uint8_t>& table, const double constants[3]) {
  build_curve(table, 256, constants);
}

void BuildCurveTable16(std::vector<uint16_t>& table, unsigned depth, const double constants[3]) {
  build_curve(table, size_t{1} << std::clamp(depth, 1u, 16u), constants);
}

template void ApplyLut<uint8_t>(uint8_t*, size_t, const uint8_t*);
template void ApplyLut<uint16_t>(uint16_t*, size_t, const uint16_t*);

}  // namespace zel
