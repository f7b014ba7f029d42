// Pixel corrections that rest on calibration data: the mean dark frame of a dark capture and
// the hot pixels found in it, dark subtraction, flat-field gains, the black level of
// monochrome frames, and the repair of the camera's own defect pixels.

#include <algorithm>
#include <cmath>
#include <limits>

#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {

template <typename Sample>
void SubtractDarkFrame(uint32_t w, uint32_t h, Sample* frame, const Sample* dark) {
  if (!frame || !dark) return;
  const size_t n = size_t{w} * h;
  // Written so that it becomes a saturating vector subtraction.
  for (size_t i = 0; i < n; ++i)
    frame[i] = static_cast<Sample>(frame[i] > dark[i] ? frame[i] - dark[i] : 0);
}

template <typename Sample>
void SubtractBlackLevel(uint32_t w, uint32_t h, Sample* frame, unsigned level) {
  if (!frame) return;
  // The 8-bit pipeline takes the level's low byte, the wide one its low 16 bits.
  const auto l = static_cast<Sample>(level);
  const size_t n = size_t{w} * h;
  for (size_t i = 0; i < n; ++i) frame[i] = static_cast<Sample>(frame[i] > l ? frame[i] - l : 0);
}

uint32_t FlatFieldGain(uint64_t pixel, uint64_t sum, uint64_t count) {
  if (pixel == 0) pixel = 1;  // a dead pixel: the largest gain its colour gives
  if (count == 0) return 65536;
  const unsigned __int128 gain =
      (static_cast<unsigned __int128>(sum) << 16) / (static_cast<unsigned __int128>(count) * pixel);
  return gain > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                     : static_cast<uint32_t>(gain);
}

void FixDefectPixelsYuv(uint32_t count, const Defect_Pixel* list, uint32_t w, uint32_t h,
                        uint8_t* frame) {
  if (!list || !frame) return;
  const size_t row = size_t{w} * 2;
  for (uint32_t i = 0; i < count; ++i) {
    const Defect_Pixel& d = list[i];
    if (!d.usable) continue;
    // Every neighbour read must lie in the frame, whatever the flag says.
    if (d.y < 1 || static_cast<int64_t>(d.y) + 1 >= h || d.x < 0 || d.x >= static_cast<int64_t>(w))
      continue;
    const bool odd = (d.x & 1) != 0;
    if (!odd && (d.x < 1 || static_cast<int64_t>(d.x) + 1 >= w)) continue;
    uint8_t* at = frame + size_t(d.y) * row + size_t(d.x) * 2;
    const unsigned vertical = at[-static_cast<ptrdiff_t>(row)] + at[row];
    *at = static_cast<uint8_t>(odd ? vertical >> 1 : (at[-2] + at[2] + vertical) >> 2);
  }
}

// ---------------------------------------------------------------- the pipeline's calibration

template <typename Sample>
void ImagePipelineT<Sample>::CaptureDarkFrame(const Sample* raw, uint32_t w, uint32_t h,
                                              unsigned phase) {
  Calibration_State<Sample>& d = darkField;
  const size_t n = size_t{w} * h;
  if (d.accumulator.size() != n) d.accumulator.assign(n, 0);
  for (size_t i = 0; i < n; ++i) d.accumulator[i] += raw[i];
  ++d.frames_captured;
  const uint32_t frames = std::max<uint8_t>(d.frames_to_average, 1);
  if (d.frames_captured < frames) return;
  d.dark.resize(n);
  for (size_t i = 0; i < n; ++i) d.dark[i] = static_cast<Sample>(d.accumulator[i] / frames);
  d.width = w;
  d.height = h;
  d.ready = true;
  d.capture = false;
  d.accumulator.clear();

  // Hot pixels of this dark frame, over the interior: each dark value weighted by the
  // luminance weight of its colour, at the 8-bit scale; with a weighted mean of at most 64,
  // every pixel more than 16 above it.
  hotPixels.clear();
  if (w < 5 || h < 5) return;
  const double scale = sampleDepth > 8 ? 1.0 / (1u << (sampleDepth - 8)) : 1.0;
  // The weight of colour code c: 1 is green; 0 is red in RGB order, blue in BGR order.
  const double by_code[3] = {ColorBGR ? 0.114 : 0.299, 0.587, ColorBGR ? 0.299 : 0.114};
  auto weight = [&](uint32_t x, uint32_t y) {
    if (!colourSensor) return 1.0;
    return by_code[bayerColourTable[4 * (phase & 3u) + 2 * (x & 1) + (y & 1)]];
  };
  double total = 0;
  for (uint32_t y = 2; y + 2 < h; ++y)
    for (uint32_t x = 2; x + 2 < w; ++x) total += weight(x, y) * d.dark[size_t{y} * w + x];
  const double average = total / static_cast<double>(n) * scale;
  if (average > 64) return;
  const double limit = average + 16;
  for (uint32_t y = 2; y + 2 < h; ++y)
    for (uint32_t x = 2; x + 2 < w; ++x)
      if (weight(x, y) * d.dark[size_t{y} * w + x] * scale > limit)
        hotPixels.push_back(Hot_Pixel{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
}

template <typename Sample>
void ImagePipelineT<Sample>::CaptureDarkFrameRgb(uint32_t w, uint32_t h) {
  Calibration_State<Sample>& d = darkField;
  const size_t n = size_t{w} * h;
  if (d.accumulator.size() < 3 * n) return;
  const uint32_t frames = std::max<uint8_t>(d.frames_to_average, 1);
  d.dark.resize(3 * n);
  for (int c = 0; c < 3; ++c) {
    // Plane c of the dark data is red, green, blue; the sums follow the frame's byte order.
    const int from = ColorBGR ? 2 - c : c;
    const uint32_t* sums = d.accumulator.data() + from * n;
    Sample* plane = d.dark.data() + c * n;
    for (size_t i = 0; i < n; ++i) plane[i] = static_cast<Sample>(sums[i] / frames);
  }
  d.width = w;
  d.height = h;
  d.ready = true;
  hotPixels.clear();  // they belonged to the dark frame replaced here
}

template <typename Sample>
void ImagePipelineT<Sample>::BuildFlatFieldGains(uint32_t w, uint32_t h, unsigned phase) {
  Calibration_State<Sample>& f = flatField;
  const size_t n = size_t{w} * h;
  if (n == 0 || f.accumulator.size() < n) return;
  // The colour of each pixel (one class on a monochrome sensor).
  auto colour = [&](uint32_t x, uint32_t y) -> unsigned {
    return colourSensor ? bayerColourTable[4 * (phase & 3u) + 2 * (x & 1) + (y & 1)] : 0u;
  };
  uint64_t sums[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* row = f.accumulator.data() + size_t{y} * w;
    for (uint32_t x = 0; x < w; ++x) {
      const unsigned c = colour(x, y);
      sums[c] += row[x];
      ++counts[c];
    }
  }
  // A colour that got no light leaves the gains as they were.
  for (unsigned c = 0; c < (colourSensor ? 3u : 1u); ++c)
    if (sums[c] == 0) return;
  f.factors.resize(n);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* row = f.accumulator.data() + size_t{y} * w;
    uint32_t* gains = f.factors.data() + size_t{y} * w;
    for (uint32_t x = 0; x < w; ++x) {
      const unsigned c = colour(x, y);
      gains[x] = FlatFieldGain(row[x], sums[c], counts[c]);
    }
  }
  f.width = w;
  f.height = h;
  f.ready = true;
}

template <typename Sample>
void ImagePipelineT<Sample>::FixHotPixels(uint32_t w, uint32_t h, Sample* frame) const {
  if (!frame) return;
  // Same-colour neighbours lie two pixels away on a mosaic, one on a monochrome frame.
  const uint32_t d = colourSensor ? 2 : 1;
  for (const Hot_Pixel& hp : hotPixels) {
    const uint32_t x = hp.x, y = hp.y;
    // A position from another frame size is not read.
    if (x < d || y < d || x + d >= w || y + d >= h) continue;
    const size_t at = size_t{y} * w + x, up = size_t{d} * w;
    frame[at] = static_cast<Sample>(
        (uint32_t{frame[at - up]} + frame[at + up] + frame[at - d] + frame[at + d]) >> 2);
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::FixDefectPixels(uint32_t count, const Defect_Pixel* list, uint32_t w,
                                             uint32_t h, Sample* frame, const Pixel_Rect* roi,
                                             int code) const {
  if (!list || !frame) return;
  if (code == 6 || code == 11) {
    if constexpr (!kWide) FixDefectPixelsYuv(count, list, w, h, frame);
    return;
  }
  if (!((code >= 0 && code <= 4) || code == 9 || code == 10)) return;
  const int64_t d = colourSensor ? 2 : 1;
  int64_t W = w, H = h;
  if (roi) {
    W = int64_t{roi->right} - roi->left;
    H = int64_t{roi->bottom} - roi->top;
    // The frame holds the region; never more than it was given as.
    W = std::min<int64_t>(W, w);
    H = std::min<int64_t>(H, h);
  }
  auto at = [&](int64_t x, int64_t y) -> Sample& { return frame[y * W + x]; };
  for (uint32_t i = 0; i < count; ++i) {
    int64_t x = list[i].x, y = list[i].y;
    if (roi) {
      if (x < roi->left || x > roi->right || y < roi->top || y > roi->bottom) continue;
      x -= roi->left;
      y -= roi->top;
    }
    // Entries outside the frame are dropped; the border rules pick neighbours that exist,
    // whatever the entry's flag says.
    if (x < 0 || y < 0 || x >= W || y >= H) continue;
    if (x < d) {
      if (x + d < W) at(x, y) = at(x + d, y);
    } else if (x >= W - d) {
      at(x, y) = at(x - d, y);
    } else if (y < d) {
      if (y + d < H) at(x, y) = at(x, y + d);
    } else if (y >= H - d) {
      at(x, y) = at(x, y - d);
    } else {
      at(x, y) = static_cast<Sample>(
          (uint32_t{at(x + d, y)} + at(x - d, y) + at(x, y - d) + at(x, y + d)) >> 2);
    }
  }
}

#define ZEL_CALIBRATION(S)                                                                       \
  template void SubtractDarkFrame<S>(uint32_t, uint32_t, S*, const S*);                          \
  template void SubtractBlackLevel<S>(uint32_t, uint32_t, S*, unsigned);                         \
  template void ImagePipelineT<S>::CaptureDarkFrame(const S*, uint32_t, uint32_t, unsigned);     \
  template void ImagePipelineT<S>::CaptureDarkFrameRgb(uint32_t, uint32_t);                      \
  template void ImagePipelineT<S>::BuildFlatFieldGains(uint32_t, uint32_t, unsigned);            \
  template void ImagePipelineT<S>::FixHotPixels(uint32_t, uint32_t, S*) const;                   \
  template void ImagePipelineT<S>::FixDefectPixels(uint32_t, const Defect_Pixel*, uint32_t,      \
                                                   uint32_t, S*, const Pixel_Rect*, int) const;
ZEL_CALIBRATION(uint8_t)
ZEL_CALIBRATION(uint16_t)
#undef ZEL_CALIBRATION

}  // namespace zel
