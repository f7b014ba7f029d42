// Free routines of the software pipeline: the handle-free demosaic, white balance from
// temperature and tint, flicker rounding, Bayer phases, vignetting set-up and the raw-domain
// corrections.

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

namespace {

// Relative red, green and blue of a black body (the usual fit over 1000 to 40000 K), each in
// 0..1.
void black_body(double kelvin, double rgb[3]) {
  const double t = kelvin / 100.0;
  double r, g, b;
  if (t <= 66) {
    r = 255;
    g = 99.4708025861 * std::log(t) - 161.1195681661;
  } else {
    r = 329.698727446 * std::pow(t - 60, -0.1332047592);
    g = 288.1221695283 * std::pow(t - 60, -0.0755148492);
  }
  if (t >= 66)
    b = 255;
  else if (t <= 19)
    b = 0;
  else
    b = 138.5177312231 * std::log(t - 10) - 305.0447927307;
  rgb[0] = std::clamp(r, 1.0, 255.0) / 255.0;
  rgb[1] = std::clamp(g, 1.0, 255.0) / 255.0;
  rgb[2] = std::clamp(b, 1.0, 255.0) / 255.0;
}

}  // namespace

void WhiteBalanceFromTempTint(int temperature, int tint, int gains[3]) {
  if (temperature == 6503 && tint == 1000) {
    gains[0] = gains[1] = gains[2] = 256;
    return;
  }
  temperature = std::clamp(temperature, 2000, 15000);
  tint = std::clamp(tint, 200, 2500);
  // Components relative to the reference white, so that neighbouring settings stay close to
  // unity.
  double c[3], white[3];
  black_body(temperature, c);
  black_body(6503, white);
  for (int i = 0; i < 3; ++i) c[i] /= white[i];
  gains[0] = static_cast<int>(256.0 / c[0]);
  gains[1] = static_cast<int>(256.0 / c[1] * tint / 1000.0);
  gains[2] = static_cast<int>(256.0 / c[2]);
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
uint32_t RoundExposureForFlicker(const ImagePipelineT<Sample>& p, uint32_t time) {
  if (!p.lightFrequencyOn) return time;
  double step;
  uint32_t smallest;
  switch (p.settings.lightFrequency) {
    case 0:
      step = 25000.0 / 3.0;
      smallest = 8333;
      break;
    case 1:
      step = 10000.0;
      smallest = 10000;
      break;
    default:
      return time;
  }
  auto n = static_cast<uint64_t>(std::llround(time / step));
  if (n > 0 && n * step > p.aeMaxTime) --n;
  const auto rounded = static_cast<uint64_t>(static_cast<double>(n) * step);
  if (rounded == 0) return smallest;
  return static_cast<uint32_t>(std::min<uint64_t>(rounded, 0xFFFFFFFFu));
}

template <typename Sample>
void BuildVignetTable(ImagePipelineT<Sample>& p, uint32_t w, uint32_t h,
                      std::vector<float>& table) {
  const double radius = 0.5 * std::sqrt(double(w) * w + double(h) * h);
  const size_t n = static_cast<size_t>(std::ceil(radius)) + 1;
  table.resize(n);
  const double amount = p.settings.vignetAmount / 100.0;
  const double mid = p.settings.vignetMidPoint;
  for (size_t i = 0; i < n; ++i) {
    const double r = radius > 0 ? static_cast<double>(i) / radius : 0.0;
    table[i] = static_cast<float>(1.0 + amount * std::max(0.0, r - mid) * r);
  }
}

template <typename Sample>
int SetVignet(ImagePipelineT<Sample>* p, double amount, double midpoint) {
  if (!p) return 0;
  p->settings.vignetAmount = std::isfinite(amount) ? std::clamp(amount, -100.0, 100.0) : 0.0;
  p->settings.vignetMidPoint = std::isfinite(midpoint) ? std::clamp(midpoint, 0.0, 0.25) : 0.125;
  if (p->settings.vignetEnable) {
    BuildVignetTable(*p, p->full_width, p->full_height, p->vignetTable);
    p->vignetTablesBuilt = true;
  }
  return 1;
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
  if (!p || hue < -180 || hue > 180 || saturation < 0 || saturation > 255 || brightness < -64 ||
      brightness > 64)
    return 0;
  p->settings.hue = hue;
  p->settings.saturation = saturation;
  p->settings.brightness = brightness;
  p->RebuildColorMatrix();
  return 1;
}

template <typename Sample>
int PL_SetContrastGamma(ImagePipelineT<Sample>* p, int contrast, int gamma) {
  if (!p || contrast < -100 || contrast > 100 || gamma < 20 || gamma > 180) return 0;
  p->settings.contrast = contrast;
  p->settings.gamma = gamma;
  p->RebuildToneCurve();
  return 1;
}

template <typename Sample>
void AutoExposure(ImagePipelineT<Sample>& p, const Sample* /*raw*/, const Pixel_Rect* /*window*/) {
  // The plain form proposes what is in force, so nothing changes until the full step exists.
  p.aeProposedTime = p.settings.aeTime;
  p.aeProposedGain = p.settings.aeGain;
  ++p.aeStableCounter;
}

template <typename Sample>
void ApplyLut(Sample* samples, size_t count, const Sample* table) {
  if (!samples || !table) return;
  for (size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
}

template <typename Sample>
void SubtractBlackOffset(uint32_t w, uint32_t h, Sample* raw, int offset) {
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) raw[i] = static_cast<Sample>(std::max(0, int{raw[i]} - offset));
}

template <typename Sample>
void SubtractBlackOffset(const uint8_t* table, unsigned phase, const int offsets[3], uint32_t w,
                         uint32_t h, Sample* raw) {
  for (uint32_t y = 0; y < h; ++y) {
    Sample* row = raw + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const int c = table[4 * phase + 2 * (x & 1) + (y & 1)];
      row[x] = static_cast<Sample>(std::max(0, int{row[x]} - offsets[c]));
    }
  }
}

template <typename Sample>
void ApplyRawWbGain(const uint8_t* table, unsigned phase, const int32_t gains[3], uint32_t w,
                    uint32_t h, Sample* raw, Sample max) {
  for (uint32_t y = 0; y < h; ++y) {
    Sample* row = raw + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      const int c = table[4 * phase + 2 * (x & 1) + (y & 1)];
      const int64_t v = (int64_t{row[x]} * gains[c]) >> 8;
      row[x] = static_cast<Sample>(std::clamp<int64_t>(v, 0, max));
    }
  }
}

template <typename Sample>
void CorrectDefectPixels(uint32_t count, const Defect_Pixel* entries, uint32_t w, uint32_t h,
                         Sample* raw, const Pixel_Rect* window, int code) {
  if (!entries || !raw) return;
  if (!(code <= 4 || code == 9 || code == 10)) return;
  const int32_t ox = window ? window->left : 0, oy = window ? window->top : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Defect_Pixel& d = entries[i];
    if (!d.usable) continue;
    if (window &&
        (d.x < window->left || d.x >= window->right || d.y < window->top || d.y >= window->bottom))
      continue;
    const int64_t x = d.x - ox, y = d.y - oy;
    if (x < 0 || y < 0 || x >= w || y >= h) continue;
    uint32_t sum = 0, n = 0;
    const int64_t nb[4][2] = {{x - 2, y}, {x + 2, y}, {x, y - 2}, {x, y + 2}};
    for (const auto& q : nb) {
      if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
      sum += raw[static_cast<size_t>(q[1]) * w + static_cast<size_t>(q[0])];
      ++n;
    }
    if (n) raw[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = static_cast<Sample>(sum / n);
  }
}

template <typename Sample>
void SubtractDarkFrame(uint32_t w, uint32_t h, Sample* raw, const Sample* dark) {
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) raw[i] = static_cast<Sample>(std::max(0, int{raw[i]} - dark[i]));
}

template <typename Sample>
void RepairHotPixels(ImagePipelineT<Sample>& p, uint32_t w, uint32_t h, Sample* raw) {
  // Same-colour neighbours lie two pixels away on a mosaic, one pixel away on a monochrome
  // frame.
  const int64_t d = p.colourSensor ? 2 : 1;
  for (const uint32_t index : p.hotPixels) {
    const int64_t x = index % w, y = index / w;
    if (y >= h) continue;
    uint32_t sum = 0, n = 0;
    const int64_t nb[4][2] = {{x - d, y}, {x + d, y}, {x, y - d}, {x, y + d}};
    for (const auto& q : nb) {
      if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
      sum += raw[static_cast<size_t>(q[1]) * w + static_cast<size_t>(q[0])];
      ++n;
    }
    if (n) raw[index] = static_cast<Sample>(sum / n);
  }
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

#define ZEL_PIPELINE_ROUTINES(S)                                                                   \
  template uint32_t RoundExposureForFlicker<S>(const ImagePipelineT<S>&, uint32_t);                \
  template int SetVignet<S>(ImagePipelineT<S>*, double, double);                                   \
  template int GetHSB<S>(const ImagePipelineT<S>*, int*, int*, int*);                              \
  template int PL_SetHSB<S>(ImagePipelineT<S>*, int, int, int);                                    \
  template int PL_SetContrastGamma<S>(ImagePipelineT<S>*, int, int);                               \
  template void BuildVignetTable<S>(ImagePipelineT<S>&, uint32_t, uint32_t, std::vector<float>&);  \
  template void AutoExposure<S>(ImagePipelineT<S>&, const S*, const Pixel_Rect*);                  \
  template void ApplyLut<S>(S*, size_t, const S*);                                                 \
  template void SubtractBlackOffset<S>(uint32_t, uint32_t, S*, int);                               \
  template void SubtractBlackOffset<S>(const uint8_t*, unsigned, const int[3], uint32_t, uint32_t, \
                                       S*);                                                        \
  template void ApplyRawWbGain<S>(const uint8_t*, unsigned, const int32_t[3], uint32_t, uint32_t,  \
                                  S*, S);                                                          \
  template void CorrectDefectPixels<S>(uint32_t, const Defect_Pixel*, uint32_t, uint32_t, S*,      \
                                       const Pixel_Rect*, int);                                    \
  template void SubtractDarkFrame<S>(uint32_t, uint32_t, S*, const S*);                            \
  template void RepairHotPixels<S>(ImagePipelineT<S>&, uint32_t, uint32_t, S*);
ZEL_PIPELINE_ROUTINES(uint8_t)
ZEL_PIPELINE_ROUTINES(uint16_t)
#undef ZEL_PIPELINE_ROUTINES

}  // namespace zel
