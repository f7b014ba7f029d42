// Steps on the demosaiced image: the radial vignetting correction, which scales each pixel's
// luminance by a factor of its distance from the centre; the unsharp mask, a Gaussian blur
// subtracted with amount, radius and threshold; and the histograms, normalised to 256 bins
// for the public callback and at full depth for the camera-control layer.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {
namespace {

// The longest blur kernel: radius 31.
constexpr unsigned kMaxTaps = 63;

// One pass of the blur along rows (`step` samples between the taps of a pixel: the pixel
// size) or along columns (`step` a row pitch), over `count` positions of `lines` lines.
template <typename Sample>
void blur_pass(const Sample* in, Sample* out, const double* weights, unsigned n, size_t line_pitch,
               uint32_t lines, size_t step, uint32_t count, unsigned channels,
               size_t channel_step) {
  // With n odd there are r taps on each side of the middle one. The full weight sum is taken once,
  // as pixels away from the edges use every tap.
  const int r = static_cast<int>(n / 2);
  double total = 0;
  for (unsigned k = 0; k < n; ++k) total += weights[k];
  for (uint32_t l = 0; l < lines; ++l) {
    const Sample* src = in + l * line_pitch;
    Sample* dst = out + l * line_pitch;
    for (uint32_t i = 0; i < count; ++i) {
      // Taps that fall outside the image are left out and the rest renormalised.
      const int first = std::max(0, r - static_cast<int>(i));
      // With n = 5 and count = 10, position 9 gets last = min(5, 1 + 2) = 3, so its taps reach
      // positions 7, 8 and 9. Position 0 gets first = 2 and starts on itself.
      const int last = std::min(static_cast<int>(n), static_cast<int>(count - i) + r);
      double wsum = total;
      if (first != 0 || last != static_cast<int>(n)) {
        wsum = 0;
        for (int k = first; k < last; ++k) wsum += weights[k];
      }
      for (unsigned c = 0; c < channels; ++c) {
        const Sample* centre = src + i * step + c * channel_step;
        double s = 0;
        // Both factors of the offset are cast to signed, because taps before the middle one need a
        // negative index and step is unsigned.
        for (int k = first; k < last; ++k)
          s += weights[k] * centre[(static_cast<ptrdiff_t>(k) - r) * static_cast<ptrdiff_t>(step)];
        dst[i * step + c * channel_step] = static_cast<Sample>(s / wsum + 0.5);
      }
    }
  }
}

// The source is fully read into work before the destination is written, so only work has to be a
// separate buffer. When bpp exceeds channels, the extra samples of each pixel are not written to
// either output.
template <typename Sample>
void blur(const Sample* source, Sample* destination, Sample* work, unsigned bpp, unsigned channels,
          uint32_t w, uint32_t rows, unsigned n) {
  if (!source || !destination || !work || w == 0 || rows == 0) return;
  // An even n moves up to the next odd one so that a middle tap exists: 4 becomes 5, 0 becomes 1,
  // and 64 becomes 65 and is then cut to 63.
  n = std::clamp(n | 1u, 1u, kMaxTaps);
  std::array<double, kMaxTaps> weights{};
  GaussianKernel(weights.data(), n);
  const size_t stride = ImageStride<Sample>(w, bpp);
  // Along the rows into the work image, then along the columns into the destination.
  blur_pass(source, work, weights.data(), n, stride, rows, bpp, w, channels, 1);
  // Each column is passed as a single line whose taps are one stride apart, so the edge rule for
  // row ends also covers the top and bottom of the image.
  for (uint32_t x = 0; x < w; ++x)
    blur_pass(work + size_t{x} * bpp, destination + size_t{x} * bpp, weights.data(), n, 0, 1,
              stride, rows, channels, 1);
}

}  // namespace

// ---------------------------------------------------------------- vignetting

void BuildVignetTable(double amount, double midpoint, uint32_t w, uint32_t h, Vignet_Tables& t) {
  // The size is stored before the empty check, so a zero dimension leaves empty tables, which
  // ApplyVignet takes as nothing to do.
  t.width = w;
  t.height = h;
  t.vignetRadius.clear();
  t.vignetFactor.clear();
  if (w == 0 || h == 0) return;
  const double half_diagonal = std::sqrt((h * 0.5) * (h * 0.5) + (w * 0.5) * (w * 0.5));
  // One factor per pixel of distance from the centre: 640 by 480 has a half diagonal of 400 and so
  // 400 factors.
  const auto n = static_cast<uint32_t>(half_diagonal + 0.5);
  t.vignetFactor.resize(std::max<uint32_t>(n, 1));
  const double count = t.vignetFactor.size();
  for (size_t k = 0; k < t.vignetFactor.size(); ++k) {
    // Up to midpoint times the table length g is 0 and the factor 1. With a midpoint of 0.125 and
    // 400 entries, radii 0 to 50 stay unchanged.
    const double g = std::max(static_cast<double>(k) - midpoint * count, 0.0);
    // Floored so that no factor is infinite: the cosine term passes 0 where amount x g / n
    // reaches a right angle.
    const double c = std::max(std::pow(std::cos(amount * g / count), 4), 1.0 / 256.0);
    // The cosine ignores the sign of amount, so the sign is applied here: positive brightens
    // outwards, negative darkens. For amount 0.5, midpoint 0 and k = 399 of 400, c is about 0.595
    // and the factor about 1.68.
    t.vignetFactor[k] = amount >= 0 ? 1.0 / c : c;
  }
  t.vignetRadius.resize(size_t{w} * h);
  // In a 640 by 480 image pixel (0, 0) lies at distance 400, one past the last index 399, hence
  // the cap below. ApplyVignet indexes the factors without a check and relies on it.
  const auto last = static_cast<int32_t>(t.vignetFactor.size() - 1);
  // Signed 64-bit, because the differences below go negative right of and below the centre.
  const int64_t cx = w / 2, cy = h / 2;
  for (uint32_t y = 0; y < h; ++y) {
    const int64_t dy = cy - y;
    for (uint32_t x = 0; x < w; ++x) {
      const int64_t dx = cx - x;
      // A corner can lie at the full half diagonal: it takes the last factor.
      const auto radius = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      t.vignetRadius[size_t{y} * w + x] = std::min(radius, last);
    }
  }
}

template <typename Sample>
void ApplyVignet(const Vignet_Tables& t, uint32_t first, uint32_t rows, Sample* image,
                 unsigned depth, unsigned bpp, bool bgr) {
  // `first` is the band's row in the full image and selects the radius row, whereas `image`
  // already points at the band's own first row. The image must have the width the table was built
  // for.
  if (!image || t.vignetFactor.empty() || first + rows > t.height) return;
  const uint32_t w = t.width;
  const double top = static_cast<double>((1u << depth) - 1u);
  const size_t stride = ImageStride<Sample>(w, bpp);
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  // Clamped while still a double, since converting a value outside the range of Sample is
  // undefined.
  auto out = [&](double v) {
    return static_cast<Sample>(v > top ? top : v < 0 ? 0.0 : v);
  };
  for (uint32_t y = 0; y < rows; ++y) {
    Sample* px = image + y * stride;
    const int32_t* radius = t.vignetRadius.data() + size_t{first + y} * w;
    for (uint32_t x = 0; x < w; ++x, px += bpp) {
      const double f = t.vignetFactor[static_cast<size_t>(radius[x])];
      // Adds (f - 1) times the luma (about 0.299 R + 0.587 G + 0.114 B + 18.63) to each
      // channel: the luminance scales, the colour stays.
      const double a = 0.29901792 * f, b = 0.58697404 * f, c = 0.11399476 * f;
      // With f = 2 and a grey pixel of 100, the luma is about 118.63 and each channel gains that
      // much, giving 218 after truncation.
      const double o = 18.6304 * f;
      // A single sample stands in for all three channels, using the green row of the matrix below.
      if (bpp == 1) {
        const double v = px[0];
        px[0] = out((a - 0.299) * v + (b + 0.41304) * v + (c - 0.11403) * v + o - 18.639);
        continue;
      }
      // All three inputs are read before any is overwritten, as each output depends on all of
      // them.
      const double p0 = px[ri], p1 = px[1], p2 = px[bi];
      px[ri] = out((a + 0.70096) * p0 + (b - 0.58701) * p1 + (c - 0.11395) * p2 + o - 18.634);
      px[1] = out((a - 0.299) * p0 + (b + 0.41304) * p1 + (c - 0.11403) * p2 + o - 18.639);
      px[bi] = out((a - 0.29895) * p0 + (b - 0.58701) * p1 + (c + 0.88595) * p2 + o - 18.635);
    }
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::BuildVignetTable(uint32_t w, uint32_t h) {
  // A fresh object is filled completely and then handed over as const, so a table published
  // earlier is not altered here.
  auto t = std::make_shared<Vignet_Tables>();
  // The qualifier is needed: inside the class the member of the same name hides the free function.
  zel::BuildVignetTable(settings.vignetAmount, settings.vignetMidPoint, w, h, *t);
  publish(&Pipeline_Tables<Sample>::vignet, std::shared_ptr<const Vignet_Tables>(t));
}

template <typename Sample>
int SetVignet(ImagePipelineT<Sample>* p, double amount, double midpoint) {
  if (!p) return 0;
  // std::clamp would let a NaN through, so non-finite input is replaced first. An amount of 0
  // makes every factor 1.
  p->settings.vignetAmount = std::isfinite(amount) ? std::clamp(amount, -100.0, 100.0) : 0.0;
  p->settings.vignetMidPoint = std::isfinite(midpoint) ? std::clamp(midpoint, 0.0, 0.25) : 0.125;
  // While the correction is disabled only the settings are stored, and the table must be built by
  // whoever enables it.
  if (p->settings.vignetEnable) p->BuildVignetTable(p->full_width, p->full_height);
  return 1;
}

// ---------------------------------------------------------------- unsharp mask

void GaussianKernel(double* weights, unsigned n) {
  if (!weights || n == 0) return;
  static constexpr double k3[3] = {0.25, 0.5, 0.25};
  static constexpr double k5[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
  static constexpr double k7[7] = {0.03125, 0.109375, 0.21875, 0.28125,
                                   0.21875, 0.109375, 0.03125};
  switch (n) {
    case 1:
      weights[0] = 1;
      break;
    case 3:
      std::copy(std::begin(k3), std::end(k3), weights);
      break;
    case 5:
      std::copy(std::begin(k5), std::end(k5), weights);
      break;
    case 7:
      std::copy(std::begin(k7), std::end(k7), weights);
      break;
    // Sigma grows with the kernel: n = 9 gives (4 - 1) * 0.3 + 0.8 = 1.7, with distances running
    // from -4 to 4.
    default: {
      const double sigma = ((n - 1) * 0.5 - 1) * 0.3 + 0.8;
      for (unsigned i = 0; i < n; ++i) {
        const double d = i - (n - 1) * 0.5;
        weights[i] = std::exp(-d * d / (2 * sigma * sigma));
      }
    }
  }
  // The fixed kernels already add up to 1; the computed weights need this division.
  double sum = 0;
  for (unsigned i = 0; i < n; ++i) sum += weights[i];
  for (unsigned i = 0; i < n; ++i) weights[i] /= sum;
}

template <typename Sample>
void GaussianBlur3(const Sample* source, Sample* destination, Sample* work, unsigned bpp,
                   uint32_t w, uint32_t rows, unsigned n) {
  blur(source, destination, work, std::max(bpp, 3u), 3, w, rows, n);
}

template <typename Sample>
void GaussianBlur1(const Sample* source, Sample* destination, Sample* work, uint32_t w,
                   uint32_t rows, unsigned n) {
  blur(source, destination, work, 1, 1, w, rows, n);
}

template <typename Sample>
void ImagePipelineT<Sample>::UnsharpMask(Sample* work, uint32_t w, uint32_t h) {
  record(Pipeline_Stage::Usm, 0, static_cast<int32_t>(h));
  // A nine-bit percentage, 0 to 511: 100 adds the whole difference from the blurred image.
  const int amount = static_cast<int>((settings.optionFlags >> kOptionUsmShift) & 0x1FF);
  if (amount == 0 || !work || w == 0 || h == 0) return;
  const unsigned bpp = bytesPerPixel;
  const size_t size = ImageStride<Sample>(w, bpp) * h;
  // Grown to the image sharpened: a still may be larger than the frames.
  for (std::vector<Sample>& image : usmImages)
    if (image.size() < size) image.resize(size);
  Sample* horizontal = usmImages[0].data();
  Sample* blurred = usmImages[1].data();
  // Radius 3 gives 7 taps and 31 gives 63, the longest kernel. Radius 0 gives one tap, so the blur
  // equals the image and nothing is sharpened.
  const unsigned n = 2 * static_cast<unsigned>(std::clamp(usmRadius, 0, 31)) + 1;
  if (bpp == 1)
    GaussianBlur1(work, blurred, horizontal, w, h, n);
  else
    GaussianBlur3(work, blurred, horizontal, bpp, w, h, n);
  const int tmax = max_sample(), threshold = usmThreshold;
  const unsigned channels = std::min(bpp, 3u);
  const size_t stride = ImageStride<Sample>(w, bpp);
  for (uint32_t y = 0; y < h; ++y) {
    Sample* px = work + y * stride;
    const Sample* b = blurred + y * stride;
    for (uint32_t x = 0; x < w; ++x, px += bpp, b += bpp) {
      for (unsigned c = 0; c < channels; ++c) {
        // `work` was only read by the blur, so s is still the original sample. For s = 120,
        // blurred 100, amount 150 and threshold 5, d is 20 and the result 120 + 30 = 150.
        const int s = px[c], d = s - b[c];
        px[c] = static_cast<Sample>(std::abs(d) > threshold
                                        ? std::clamp(s + amount * d / 100, 0, tmax)
                                        : std::min(s, tmax));
      }
    }
  }
}

// ---------------------------------------------------------------- histograms

template <typename Sample>
void ImagePipelineT<Sample>::HistogramStats(unsigned band, bool chrome, const Sample* work,
                                            uint32_t w, uint32_t first, uint32_t rows,
                                            bool finalise) {
  record(Pipeline_Stage::Histogram, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
  // Bands numbered from 1 count into slots of their own, and band 0 into the extra slot kWorkers,
  // which FinishHistogram adds in every case.
  auto& counts = band_counts[band == 0 ? kWorkers : band - 1];
  std::memset(counts[0], 0, sizeof counts[0]);
  // A chrome band leaves the three colour counts as they were, so FinishHistogram must be told
  // chrome as well or it would read old ones.
  if (!chrome) std::memset(counts[1], 0, 3 * sizeof counts[1]);
  // Deeper samples drop their low bits: at 12 bits the shift is 4 and 4095 lands in bin 255.
  const unsigned shift = sampleDepth > 8 ? sampleDepth - 8u : 0u;
  const unsigned bpp = bytesPerPixel;
  const size_t stride = work_stride(w);
  const int ri = ColorBGR ? 2 : 0, bi = ColorBGR ? 0 : 2;
  auto bin = [&](unsigned v) { return std::min(v >> shift, 255u); };
  for (uint32_t y = first; y < first + rows; ++y) {
    const Sample* px = work + size_t{y} * stride;
    if (chrome || bpp == 1) {
      for (uint32_t x = 0; x < w; ++x, px += bpp) ++counts[0][bin(px[0])];
      continue;
    }
    for (uint32_t x = 0; x < w; ++x, px += bpp) {
      const Sample r = px[ri], g = px[1], b = px[bi];
      const auto grey = static_cast<unsigned>(greyWeight[0][r] + greyWeight[1][g] +
                                              greyWeight[2][b]);
      ++counts[0][bin(grey)];
      ++counts[1][bin(r)];
      ++counts[2][bin(g)];
      ++counts[3][bin(b)];
    }
  }
  // Passing 0 bands sums the kWorkers slot alone, which suits a band 0 call that covered the whole
  // image.
  if (finalise) FinishHistogram(w, rows, chrome || bpp == 1, 0);
}

template <typename Sample>
void ImagePipelineT<Sample>::FinishHistogram(uint32_t w, uint32_t h, bool chrome, unsigned bands) {
  // Call this once the bands have finished counting. The lock below covers the published
  // histogram, not the counts being summed.
  const double area = static_cast<double>(w) * h;
  std::scoped_lock lock(histogramLock);
  for (int k = 0; k < 4; ++k) {
    // A chrome frame has grey counts only: all four histograms are the grey one.
    const int from = chrome ? 0 : k;
    for (int i = 0; i < 256; ++i) {
      uint64_t total = band_counts[kWorkers][from][i];
      for (unsigned b = 0; b < bands; ++b) total += band_counts[b][from][i];
      // Bins are fractions of the image: 3072 pixels of a 640 by 480 image give 0.01. An empty
      // image gives zeros instead of a division by zero.
      histogram[k][i] = area > 0 ? static_cast<float>(static_cast<double>(total) / area) : 0.0f;
    }
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::RawHistogram(const Sample* work, uint32_t w, uint32_t rows,
                                          bool chrome) {
  if (!rawHistogramCallback || !work) return;
  record(Pipeline_Stage::RawHistogram, 0, static_cast<int32_t>(rows));
  const size_t bins = size_t{1} << sampleDepth;
  const unsigned bpp = bytesPerPixel;
  chrome = chrome || bpp == 1;
  const size_t need = chrome ? bins : 3 * bins;
  // Room for three channels is kept either way, but only the part about to be used is cleared.
  if (rawHistogramCounts.size() < 3 * bins) rawHistogramCounts.resize(3 * bins);
  std::fill(rawHistogramCounts.begin(), rawHistogramCounts.begin() + static_cast<ptrdiff_t>(need),
            0u);
  uint32_t* grey = rawHistogramCounts.data();
  // Red shares the block of grey, since a call fills one or the other. The callback gets red,
  // green, blue in that order whatever the pixel order.
  uint32_t* red = grey;
  uint32_t* green = grey + bins;
  uint32_t* blue = grey + 2 * bins;
  // Samples above the nominal depth are counted in the last bin instead of past the end of the
  // block.
  const size_t top = bins - 1, stride = work_stride(w);
  const int ri = ColorBGR ? 2 : 0, bi = ColorBGR ? 0 : 2;
  for (uint32_t y = 0; y < rows; ++y) {
    const Sample* px = work + size_t{y} * stride;
    for (uint32_t x = 0; x < w; ++x, px += bpp) {
      if (chrome) {
        ++grey[std::min<size_t>(px[0], top)];
        continue;
      }
      ++red[std::min<size_t>(px[ri], top)];
      ++green[std::min<size_t>(px[1], top)];
      ++blue[std::min<size_t>(px[bi], top)];
    }
  }
  // Bit 15 marks a grey-only histogram: 12-bit chrome gives 0x800C.
  const unsigned code = chrome ? (sampleDepth | 0x8000u) : sampleDepth;
  // The last argument is the byte size of one channel's 32-bit counts, 16384 at 12 bits, also when
  // three channels follow each other. The buffer is reused by the next call, so a callback that
  // keeps the counts must copy them.
  rawHistogramCallback(rawHistogramCounts.data(), code, rawHistogramContext,
                       static_cast<unsigned>(4 * bins));
}

#define ZEL_IMAGE_FILTERS(S)                                                                     \
  template void ApplyVignet<S>(const Vignet_Tables&, uint32_t, uint32_t, S*, unsigned, unsigned, \
                               bool);                                                            \
  template void GaussianBlur3<S>(const S*, S*, S*, unsigned, uint32_t, uint32_t, unsigned);      \
  template void GaussianBlur1<S>(const S*, S*, S*, uint32_t, uint32_t, unsigned);                \
  template int SetVignet<S>(ImagePipelineT<S>*, double, double);                                 \
  template void ImagePipelineT<S>::BuildVignetTable(uint32_t, uint32_t);                         \
  template void ImagePipelineT<S>::UnsharpMask(S*, uint32_t, uint32_t);                          \
  template void ImagePipelineT<S>::HistogramStats(unsigned, bool, const S*, uint32_t, uint32_t,  \
                                                  uint32_t, bool);                               \
  template void ImagePipelineT<S>::FinishHistogram(uint32_t, uint32_t, bool, unsigned);          \
  template void ImagePipelineT<S>::RawHistogram(const S*, uint32_t, uint32_t, bool);
// The templates are defined in a source file, so other units can link only to the instantiations
// listed here. A new template or sample type used elsewhere has to be added.
ZEL_IMAGE_FILTERS(uint8_t)
ZEL_IMAGE_FILTERS(uint16_t)
#undef ZEL_IMAGE_FILTERS

}  // namespace zel
