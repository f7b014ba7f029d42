// The pass of frames that arrive as RGB (the luma/chroma formats, converted by the control
// layer into the pipeline's own layout): the calibration frames, the one-shot balances, black
// levels and white balance on the pixels, then the colour steps, sharpening and the output
// stage, all on the frame-pass thread.
//
// The calibration planes of such frames are kept per channel, in image order (row 0 at the
// top): flat-field gains and dark levels red, green, blue; the capture sums in the frame's
// byte order.

#include <algorithm>

#include "libperiluxprocam/Image_Pipeline.h"

namespace zel {
namespace {

// Calls fn(pixel, image index) for every pixel of an image in the pipeline's layout.
template <typename Fn>
void for_pixels(uint8_t* image, uint32_t w, uint32_t h, size_t stride, unsigned bpp,
                bool top_down, Fn&& fn) {
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* px = image + static_cast<size_t>(top_down ? y : h - 1 - y) * stride;
    const size_t at = static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x, px += bpp) fn(px, at + x);
  }
}

}  // namespace

template <typename Sample>
void ImagePipelineT<Sample>::ProcessRgbFrame(uint8_t* rgb, const Frame_Sizes& z,
                                             const Pixel_Rect* roi, int n, const uint8_t* received,
                                             uint8_t* output, bool still)
  requires(!kWide)
{
  roiRect = roi;
  binFactor = n;
  const uint32_t w = z.w, h = z.h;
  const size_t pixels = static_cast<size_t>(w) * h;
  const unsigned bpp = bytesPerPixel;
  const size_t stride = work_stride(w);
  // Byte k of a pixel holds colour plane[k] (red 0, green 1, blue 2).
  const unsigned plane[3] = {ColorBGR ? 2u : 0u, 1u, ColorBGR ? 0u : 2u};
  auto each = [&](auto&& fn) { for_pixels(rgb, w, h, stride, bpp, rowsTopDown, fn); };

  if (!still) {
    bool flat_captured = false;
    {
      std::scoped_lock lock(ffcLock);
      Calibration_State<Sample>& f = flatField;
      if (f.capture) {
        flat_captured = true;
        if (f.accumulator.size() != 3 * pixels) f.accumulator.assign(3 * pixels, 0);
        uint32_t* sums = f.accumulator.data();
        each([&](const uint8_t* px, size_t i) {
          for (unsigned k = 0; k < 3; ++k) sums[k * pixels + i] += px[k];
        });
        ++f.frames_captured;
        if (f.frames_captured >= std::max<uint8_t>(f.frames_to_average, 1)) {
          uint64_t totals[3] = {0, 0, 0};
          for (unsigned k = 0; k < 3; ++k)
            for (size_t i = 0; i < pixels; ++i) totals[k] += sums[k * pixels + i];
          // A channel that got no light leaves the gains as they were.
          if (totals[0] > 0 && totals[1] > 0 && totals[2] > 0) {
            f.factors.resize(3 * pixels);
            for (unsigned k = 0; k < 3; ++k) {
              uint32_t* gains = f.factors.data() + plane[k] * pixels;
              for (size_t i = 0; i < pixels; ++i)
                gains[i] = FlatFieldGain(sums[k * pixels + i], totals[k], pixels);
            }
            f.width = w;
            f.height = h;
            f.ready = true;
          }
          f.capture = false;
          f.accumulator.clear();
        }
      }
    }
    if (flat_captured) {
      record(Pipeline_Stage::FlatFieldCapture);
      if (ffcChangedCallback) ffcChangedCallback(calibrationContext);
    }
    {
      std::scoped_lock lock(ffcLock);
      if (flatField.enabled && flatField.ready && flatField.factors.size() == 3 * pixels) {
        const uint32_t* gains = flatField.factors.data();
        each([&](uint8_t* px, size_t i) {
          for (unsigned k = 0; k < 3; ++k) {
            const uint64_t v = uint64_t{px[k]} * gains[plane[k] * pixels + i];
            px[k] = static_cast<uint8_t>(v > 16777215 ? 255 : v >> 16);
          }
        });
        record(Pipeline_Stage::FlatFieldCorrect);
      }
    }
    bool dark_captured = false, dark_done = false;
    {
      std::scoped_lock lock(dfcLock);
      Calibration_State<Sample>& d = darkField;
      if (d.capture) {
        dark_captured = true;
        if (d.accumulator.size() != 3 * pixels) d.accumulator.assign(3 * pixels, 0);
        uint32_t* sums = d.accumulator.data();
        each([&](const uint8_t* px, size_t i) {
          for (unsigned k = 0; k < 3; ++k) sums[k * pixels + i] += px[k];
        });
        ++d.frames_captured;
        if (d.frames_captured >= std::max<uint8_t>(d.frames_to_average, 1)) {
          CaptureDarkFrameRgb(w, h);
          d.capture = false;
          d.accumulator.clear();
          dark_done = d.ready;
        }
      }
    }
    if (dark_captured) {
      record(Pipeline_Stage::DarkFieldCapture);
      if (dark_done && dfcChangedCallback) dfcChangedCallback(calibrationContext);
    }
    {
      std::scoped_lock lock(dfcLock);
      if (darkField.enabled && darkField.ready && darkField.dark.size() == 3 * pixels) {
        const Sample* dark = darkField.dark.data();
        each([&](uint8_t* px, size_t i) {
          for (unsigned k = 0; k < 3; ++k) {
            const uint8_t d = dark[plane[k] * pixels + i];
            px[k] = static_cast<uint8_t>(px[k] > d ? px[k] - d : 0);
          }
        });
        // Hot pixels from the mean of the four pixels around them; positions that another
        // frame size left behind are not read.
        auto at = [&](uint32_t x, uint32_t y) {
          return rgb + static_cast<size_t>(rowsTopDown ? y : h - 1 - y) * stride +
                 static_cast<size_t>(x) * bpp;
        };
        for (const Hot_Pixel& hp : hotPixels) {
          const uint32_t x = hp.x, y = hp.y;
          if (x < 1 || y < 1 || x + 1 >= w || y + 1 >= h) continue;
          uint8_t* px = at(x, y);
          const uint8_t *up = at(x, y - 1), *down = at(x, y + 1);
          const uint8_t *left = at(x - 1, y), *right = at(x + 1, y);
          for (unsigned k = 0; k < 3; ++k)
            px[k] = static_cast<uint8_t>((unsigned{up[k]} + down[k] + left[k] + right[k]) >> 2);
        }
        record(Pipeline_Stage::DarkFieldCorrect);
      }
    }
  }

  const Rgb_Frame frame{rgb, w, h, rowsTopDown, ColorBGR, received, bpp};
  if (!still && abbRequest) {
    abbRequest = false;
    record(Pipeline_Stage::BlackBalanceOnce);
    BlackBalanceInitBmp(frame, roi);
  }
  const int16_t* bl = settings.blackLevel;
  if (!cameraBlack && (bl[0] || bl[1] || bl[2])) {
    const uint8_t by_plane[3] = {static_cast<uint8_t>(bl[0]), static_cast<uint8_t>(bl[1]),
                                 static_cast<uint8_t>(bl[2])};
    const uint8_t level[3] = {by_plane[plane[0]], by_plane[plane[1]], by_plane[plane[2]]};
    each([&](uint8_t* px, size_t) {
      for (unsigned k = 0; k < 3; ++k)
        px[k] = static_cast<uint8_t>(px[k] > level[k] ? px[k] - level[k] : 0);
    });
    record(Pipeline_Stage::BlackOffset);
  }
  // The frame a white balance is measured on is delivered as it was balanced before.
  const bool measure_wb = !still && colourSensor && awbRequest;
  if (measure_wb) {
    awbRequest = false;
    record(Pipeline_Stage::WhiteBalanceOnce);
    WhiteBalanceInitBmp(frame, roi);
  }
  const Pipeline_Tables<Sample> t = tables();
  if (colourSensor && !measure_wb && !cameraColour && t.wb && t.wb->wbTablesOn) {
    const Sample* table[3] = {t.wb->wbTable[plane[0]].data(), t.wb->wbTable[plane[1]].data(),
                              t.wb->wbTable[plane[2]].data()};
    each([&](uint8_t* px, size_t) {
      for (unsigned k = 0; k < 3; ++k) px[k] = table[k][px[k]];
    });
    record(Pipeline_Stage::RawWbGain);
  }
  // The user's linear table takes every sample of the image.
  if ((settings.processFlags & kProcessLinear) && userTable) {
    const Sample* table = userTable;
    each([&](uint8_t* px, size_t) {
      for (unsigned k = 0; k < 3; ++k) px[k] = table[px[k]];
    });
    record(Pipeline_Stage::UserLut);
  }
  const bool chrome = settings.chrome != 0;
  if (!roi && settings.vignetEnable && t.vignet) ApplyVignet(t, rgb, w, 0, h, 0);
  ColourToneRows(t, chrome, rgb, w, 0, h, 0);
  if (!still && TakeHistogramRequest()) {
    HistogramStats(0, chrome, rgb, w, 0, h, true);
    if (histogramCallback)
      histogramCallback(histogram[0], histogram[1], histogram[2], histogram[3], histogramContext);
  }
  if (!still) RawHistogram(rgb, w, h, chrome);
  if (t.levels && !t.levels->identity) LevelRangeRows(t, chrome, rgb, w, 0, h, 0);
  if (curveTableOn && !cameraColour) CurveRows(GetCurveTable(sampleDepth, t), rgb, w, 0, h, 0);
  UnsharpMask(rgb, w, h);
  if (!still && highlightAeRect) HighlightAeRect(rgb, w, h);
  if (rgb != output) {
    ResizeImageRows<uint8_t>(z.W, z.H, w, h, output, rgb, bpp);
    record(Pipeline_Stage::Resize);
  }
  TransformOutput(output, nullptr, z.W, z.H);
}

template void ImagePipelineT<uint8_t>::ProcessRgbFrame(uint8_t*, const Frame_Sizes&,
                                                       const Pixel_Rect*, int, const uint8_t*,
                                                       uint8_t*, bool);

}  // namespace zel
