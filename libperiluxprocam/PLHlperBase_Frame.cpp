// The processing of each raw frame into the caller's image: the video passes ProcessFrame8
// and its wide twin ProcessFrame16, the still pass, and the Bayer pre-pass. The work goes
// through the active pipeline in a fixed order of steps; a video pass allocates nothing after
// its first frame, a still only its work image.

#include <algorithm>
#include <cstring>
#include <memory>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

// Trailer fields, as byte offsets from the end of the samples.
uint64_t trailer64(const uint8_t* end, uint32_t offset) {
  uint64_t v;
  std::memcpy(&v, end + offset, sizeof v);
  return v;
}

uint32_t binned(uint32_t size, int n) {
  if (n < 2) return size;
  return (size / static_cast<uint32_t>(n)) & ~1u;
}

int32_t binned_coordinate(int32_t v, int n) {
  if (n < 2) return v;
  return (v / n) & ~1;
}

// The rectangle of a one-shot measurement (processed pixels, rows from the top): checked
// against the region and moved into it, clipped to the frame (w x h before binning), then
// divided by the binning n. False when it lies outside the region (`outside`) or the clipping
// leaves nothing of it; the binning alone may leave it empty, and it is measured all the same.
struct Measured_Rect {
  Pixel_Rect binned;
  uint32_t area = 0;  // of the clipped rectangle, before binning
};

bool measured_rect(const Pixel_Rect& in, const Pixel_Rect* roi, int n, uint32_t w, uint32_t h,
                   Measured_Rect* out, bool* outside) {
  Pixel_Rect r = in;
  *outside = false;
  if (roi) {
    if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) {
      *outside = true;
      return false;
    }
    r.left -= roi->left;
    r.right -= roi->left;
    r.top -= roi->top;
    r.bottom -= roi->top;
  }
  r.left = std::clamp<int32_t>(r.left, 0, static_cast<int32_t>(w));
  r.right = std::clamp<int32_t>(r.right, 0, static_cast<int32_t>(w));
  r.top = std::clamp<int32_t>(r.top, 0, static_cast<int32_t>(h));
  r.bottom = std::clamp<int32_t>(r.bottom, 0, static_cast<int32_t>(h));
  if (r.right <= r.left || r.bottom <= r.top) return false;
  out->area = static_cast<uint32_t>(r.right - r.left) * static_cast<uint32_t>(r.bottom - r.top);
  out->binned = Pixel_Rect{binned_coordinate(r.left, n), binned_coordinate(r.top, n),
                           binned_coordinate(r.right, n), binned_coordinate(r.bottom, n)};
  return true;
}

void trace_bad_rect(const char* name, const Pixel_Rect& r, const Pixel_Rect* roi) {
  ZEL_LOG_TRACE("%s, bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", name, r.left, r.top,
                r.right, r.bottom, roi->left, roi->top, roi->right, roi->bottom);
}

// Sums and counts by colour class, handed over in red, green, blue order. Rectangle row y is
// raw row y.
template <typename Sample>
void class_sums(const ImagePipelineT<Sample>& p, unsigned phase, const Sample* raw, uint32_t w,
                const Pixel_Rect& r, double counts[3], double sums[3]) {
  double c[3] = {0, 0, 0}, s[3] = {0, 0, 0};
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const Sample* line = raw + static_cast<size_t>(y) * w;
    for (int32_t x = r.left; x < r.right; ++x) {
      const int code = p.bayerColourTable[4 * phase + 2 * (x & 1) + (y & 1)];
      c[code] += 1;
      s[code] += line[x];
    }
  }
  // Code 0 is red in RGB order and blue in BGR order.
  const int order[3] = {p.ColorBGR ? 2 : 0, 1, p.ColorBGR ? 0 : 2};
  for (int i = 0; i < 3; ++i) {
    counts[i] = c[order[i]];
    sums[i] = s[order[i]];
  }
}

template <typename Sample>
void subtract_black_raw(unsigned phase, const uint16_t levels[3], uint32_t w, uint32_t h,
                        Sample* raw) {
  if constexpr (sizeof(Sample) == 1)
    SubtractBlackRaw8(phase, levels, w, h, raw);
  else
    SubtractBlackRaw16(phase, levels, w, h, raw);
}

// The image the pass works in: the caller's output where the frame fits it as processed, else
// the pipeline's conversion image.
template <typename Sample>
Sample* work_image(ImagePipelineT<Sample>& p, const Frame_Sizes& z, uint8_t* output,
                   Sample* wide_output) {
  if constexpr (sizeof(Sample) == 2) {
    if (wide_output && z.w == z.W && z.h == z.H) return wide_output;
    if (p.conversion) return p.conversion.get();
    return reinterpret_cast<Sample*>(output);
  } else {
    (void)z;
    (void)wide_output;
    return p.conversion ? p.conversion.get() : output;
  }
}

}  // namespace

// ---------------------------------------------------------------- calibration

template <typename Sample>
void PLHlperBase::calibrate(ImagePipelineT<Sample>& p, Sample* raw, uint32_t w, uint32_t h,
                            unsigned phase) {
  const size_t n = static_cast<size_t>(w) * h;
  const Sample max = p.max_sample();
  // Every step reads the calibration state under its lock: an import or a drop on the
  // caller's thread replaces or frees the planes, and must not do so under a running step.
  // The change callbacks run outside the locks, so they may call back into the handle.
  bool flat_captured = false;
  {
    std::scoped_lock lock(p.ffcLock);
    if (p.flatField.capture) {
      flat_captured = true;
      auto& acc = p.flatField.accumulator;
      if (acc.size() != n) acc.assign(n, 0);
      for (size_t i = 0; i < n; ++i) acc[i] += raw[i];
      ++p.flatField.frames_captured;
      if (p.flatField.frames_captured >= std::max<uint8_t>(p.flatField.frames_to_average, 1)) {
        p.BuildFlatFieldGains(w, h, phase);
        p.flatField.capture = false;
        acc.clear();
      }
    }
  }
  if (flat_captured) {
    p.record(Pipeline_Stage::FlatFieldCapture);
    if (p.ffcChangedCallback) p.ffcChangedCallback(p.calibrationContext);
  }
  {
    std::scoped_lock lock(p.ffcLock);
    if (p.flatField.enabled && p.flatField.ready && p.flatField.factors.size() == n) {
      const uint32_t* f = p.flatField.factors.data();
      for (size_t i = 0; i < n; ++i)
        raw[i] = static_cast<Sample>(std::min<uint64_t>(max, (uint64_t{raw[i]} * f[i]) >> 16));
      p.record(Pipeline_Stage::FlatFieldCorrect);
    }
  }
  bool dark_captured = false, dark_done = false;
  {
    std::scoped_lock lock(p.dfcLock);
    if (p.darkField.capture) {
      dark_captured = true;
      p.CaptureDarkFrame(raw, w, h, phase);
      dark_done = p.darkField.ready;
    }
  }
  if (dark_captured) {
    p.record(Pipeline_Stage::DarkFieldCapture);
    if (dark_done && p.dfcChangedCallback) p.dfcChangedCallback(p.calibrationContext);
  }
  {
    std::scoped_lock lock(p.dfcLock);
    if (p.darkField.enabled && p.darkField.ready && p.darkField.dark.size() == n) {
      SubtractDarkFrame(w, h, raw, p.darkField.dark.data());
      p.FixHotPixels(w, h, raw);
      p.record(Pipeline_Stage::DarkFieldCorrect);
    }
  }
}

// ---------------------------------------------------------------- the output stage

template <typename Sample>
void PLHlperBase::deliver(ImagePipelineT<Sample>& p, Sample* work, uint8_t* output,
                          Sample* wide_output, const Frame_Sizes& z, bool mono, bool keep_wide) {
  const unsigned spp = p.bytesPerPixel;
  const uint32_t w = z.w, h = z.h;
  if constexpr (sizeof(Sample) == 1) {
    (void)wide_output;
    (void)mono;
    (void)keep_wide;
    if (work != output) {
      ResizeImageRows<uint8_t>(z.W, z.H, w, h, output, work, spp);
      p.record(Pipeline_Stage::Resize);
    }
    p.TransformOutput(output, nullptr, z.W, z.H);
  } else {
    if (wide_output && work != wide_output) {
      ResizeImageRows<uint16_t>(z.W, z.H, w, h, wide_output, work, spp);
      p.record(Pipeline_Stage::Resize);
    }
    const bool narrow =
        !keep_wide && (mono ? (output_format != 1 && output_format != 4) : output_format != 1);
    uint16_t* wide_in_output = nullptr;
    if (narrow) {
      if (w == z.W && h == z.H) {
        NarrowSamplesTo8(work, output, static_cast<int>(w), static_cast<int>(h),
                         static_cast<int>(spp), p.sampleDepth);
      } else {
        auto* narrowed = reinterpret_cast<uint8_t*>(work);
        NarrowSamplesTo8(work, narrowed, static_cast<int>(w), static_cast<int>(h),
                         static_cast<int>(spp), p.sampleDepth);
        ResizeImageRows<uint8_t>(z.W, z.H, w, h, output, narrowed, spp);
        p.record(Pipeline_Stage::Resize);
      }
      p.record(Pipeline_Stage::Narrow);
    } else {
      wide_in_output = reinterpret_cast<uint16_t*>(output);
      if (work != wide_in_output) {
        ResizeImageRows<uint16_t>(z.W, z.H, w, h, wide_in_output, work, spp);
        p.record(Pipeline_Stage::Resize);
      }
    }
    p.TransformOutput(narrow ? output : nullptr, wide_output ? wide_output : wide_in_output, z.W,
                      z.H);
  }
}

// ---------------------------------------------------------------- monochrome frames

template <typename Sample>
void PLHlperBase::process_mono(ImagePipelineT<Sample>& p, Sample* raw, uint8_t* output,
                               Sample* wide_output, const Pixel_Rect* roi, int n) {
  const bool histogram = p.TakeHistogramRequest();
  p.roiRect = roi;
  p.binFactor = n;
  const Frame_Sizes z = p.FrameSizes(roi, n);
  const Frame_Sizes whole = p.FrameSizes(roi, 1);
  const uint32_t w = z.w, h = z.h;
  const uint8_t* trailer = reinterpret_cast<const uint8_t*>(raw + static_cast<size_t>(w) * h);

  calibrate(p, raw, w, h, 0);

  if (p.abbRequest) {
    p.abbRequest = false;
    p.record(Pipeline_Stage::BlackBalanceOnce);
    Measured_Rect m;
    bool outside = false;
    const Pixel_Rect rect = p.abb_rect();
    if (measured_rect(rect, roi, n, whole.w, whole.h, &m, &outside)) {
      if (p.cameraBlack) {
        const double average = static_cast<double>(trailer64(trailer, 24)) / m.area;
        const auto level = static_cast<int16_t>(static_cast<int64_t>(average));
        for (int16_t& l : p.settings.blackLevel) l = level;
        if (p.blackBalanceCallback)
          p.blackBalanceCallback(p.settings.blackLevel, p.blackBalanceContext, average, m.area);
      } else {
        const Pixel_Rect& r = m.binned;
        uint64_t sum = 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
          const Sample* line = raw + static_cast<size_t>(y) * w;
          for (int32_t x = r.left; x < r.right; ++x) sum += line[x];
        }
        const double count = static_cast<double>(r.right - r.left) * (r.bottom - r.top);
        const double counts[3] = {count, count, count};
        const double sums[3] = {double(sum), double(sum), double(sum)};
        p.BlackLevelsFromSums(counts, sums);
      }
    } else if (outside) {
      trace_bad_rect("BlackBalanceInitMono", rect, roi);
    }
    p.NotifyBlackBalance();
  }
  if (!p.cameraBlack && p.settings.blackLevel[0] != 0) {
    SubtractBlackLevel<Sample>(w, h, raw, static_cast<uint16_t>(p.settings.blackLevel[0]));
    p.record(Pipeline_Stage::BlackOffset);
  }
  if ((p.settings.processFlags & kProcessLinear) && p.userTable) {
    ApplyLut<Sample>(raw, static_cast<size_t>(w) * h, p.userTable);
    p.record(Pipeline_Stage::UserLut);
  }

  Sample* work = work_image(p, z, output, wide_output);
  p.Demosaic(w, h, raw, work);
  const Pipeline_Tables<Sample> tables = p.tables();
  if (!roi && p.settings.vignetEnable && tables.vignet) p.ApplyVignet(tables, work, w, 0, h, 0);
  const bool software_tone = !p.cameraColour || p.softwareTone;
  if (software_tone && tables.tone && tables.tone->needed()) p.ApplyToneGrey(tables, work, w, h);

  if (histogram) {
    // The camera's own histogram of the whole, unbinned frame when it sent a valid one.
    if (n == 1 && p.cameraLevelRange && (trailer[2128] & 1)) {
      {
        std::scoped_lock lock(p.histogramLock);
        const double area = static_cast<double>(w) * h;
        for (int j = 0; j < 256; ++j) {
          const auto v = static_cast<float>(
              static_cast<double>(trailer64(trailer, 64 + 8 * static_cast<uint32_t>(j))) / area);
          for (auto& bins : p.histogram) bins[j] = v;
        }
      }
      p.record(Pipeline_Stage::Histogram);
    } else {
      p.HistogramStats(0, true, work, w, 0, h, true);
    }
    if (p.histogramCallback)
      p.histogramCallback(p.histogram[0], p.histogram[1], p.histogram[2], p.histogram[3],
                          p.histogramContext);
  }

  p.RawHistogram(work, w, h, true);

  if (p.frameCallback) {
    p.frameCallback(work, static_cast<int>(w), static_cast<int>(h), 1, p.frameContext);
    p.record(Pipeline_Stage::FrameCallback);
  }
  if (!p.cameraLevelRange && tables.levels && !tables.levels->identity)
    p.LevelRangeRows(tables, true, work, w, 0, h, 0);
  p.UnsharpMask(work, w, h);
  if (p.highlightAeRect) p.HighlightAeRect(work, w, h);
  deliver(p, work, output, wide_output, z, true, false);
}

// ---------------------------------------------------------------- colour frames

template <typename Sample>
void PLHlperBase::process_colour(ImagePipelineT<Sample>& p, Sample* raw, uint8_t* output,
                                 Sample* wide_output, const Pixel_Rect* roi, int n, bool still) {
  constexpr bool wide = sizeof(Sample) == 2;
  const bool histogram = p.TakeHistogramRequest();
  p.roiRect = roi;
  p.binFactor = n;

  const Frame_Sizes z = p.FrameSizes(roi, n);
  const Frame_Sizes whole = p.FrameSizes(roi, 1);
  const uint32_t w = z.w, h = z.h;
  // The mosaic's pattern as the frame holds it: moved by the region's origin. Every step on
  // the mosaic reads its colours by this pattern.
  unsigned phase = static_cast<unsigned>(p.bayerPattern) & 3u;
  if (roi)
    phase = BayerPhaseAfterCrop(phase, static_cast<uint32_t>(roi->left),
                                static_cast<uint32_t>(roi->top));
  const uint8_t* trailer = reinterpret_cast<const uint8_t*>(raw + static_cast<size_t>(w) * h);

  calibrate(p, raw, w, h, phase);

  // The one-shot black and white balances measure alike: the camera's own sums from the frame
  // trailer (at `sums_at`) when it measures them, else the frame's sums by colour class. False
  // when the rectangle leaves nothing to measure.
  const auto measure_balance = [&](const Pixel_Rect& rect, bool by_camera, uint32_t sums_at,
                                   const char* name, double counts[3], double sums[3]) {
    Measured_Rect m;
    bool outside = false;
    if (!measured_rect(rect, roi, n, whole.w, whole.h, &m, &outside)) {
      if (outside) trace_bad_rect(name, rect, roi);
      return false;
    }
    if (by_camera) {
      for (int i = 0; i < 3; ++i) {
        counts[i] = m.area;
        sums[i] = static_cast<double>(trailer64(trailer, sums_at + 8 * static_cast<uint32_t>(i)));
      }
      ZEL_LOG_TRACE("%s, %f, %f, %f", name, sums[0], sums[1], sums[2]);
    } else {
      class_sums(p, phase, raw, w, m.binned, counts, sums);
    }
    return true;
  };
  if (p.abbRequest) {
    p.abbRequest = false;
    p.record(Pipeline_Stage::BlackBalanceOnce);
    double counts[3], sums[3];
    if (measure_balance(p.abb_rect(), p.cameraBlack, 48, "BlackBalanceInit", counts, sums))
      p.BlackLevelsFromSums(counts, sums);
    p.NotifyBlackBalance();
  }
  const int16_t* bl = p.settings.blackLevel;
  if (!p.cameraBlack && (bl[0] || bl[1] || bl[2])) {
    const uint16_t levels[3] = {static_cast<uint16_t>(bl[0]), static_cast<uint16_t>(bl[1]),
                                static_cast<uint16_t>(bl[2])};
    subtract_black_raw<Sample>(phase, levels, w, h, raw);
    p.record(Pipeline_Stage::BlackOffset);
  }

  if (p.awbRequest) {
    p.awbRequest = false;
    p.record(Pipeline_Stage::WhiteBalanceOnce);
    double counts[3], sums[3];
    if (measure_balance(p.awb_rect(), p.cameraColour, 24, "WhiteBalanceInit", counts, sums))
      p.WhiteBalanceFromSums(counts, sums);
    p.NotifyWhiteBalance();
  }
  // The tables of this frame, taken after the one-shot balance may have changed them.
  const Pipeline_Tables<Sample> tables = p.tables();
  if (!p.cameraColour && tables.wb && tables.wb->wbTablesOn) {
    ApplyWbTablesRaw<Sample>(p.bayerColourTable, phase, p.ColorBGR, *tables.wb, w, h, raw);
    p.record(Pipeline_Stage::RawWbGain);
  }
  if ((p.settings.processFlags & kProcessLinear) && p.userTable) {
    ApplyLut<Sample>(raw, static_cast<size_t>(w) * h, p.userTable);
    p.record(Pipeline_Stage::UserLut);
  }

  Sample* work = work_image(p, z, output, wide_output);
  p.ProcessImage(phase, p.bayerColourTable, still ? p.demosaicStill : p.demosaicVideo, w, h, raw,
                 work);

  // The colour steps, in bands of rows: the workers take one band each, this thread the rest.
  const bool mono_output = p.settings.chrome != 0;
  auto& job = p.band_job;
  job.tables = tables;
  job.vignetting = !roi && p.settings.vignetEnable && tables.vignet;
  job.histogram = histogram;
  job.level_range = !p.cameraLevelRange && tables.levels && !tables.levels->identity;
  job.curve_table = p.GetCurveTable(p.sampleDepth, tables);
  job.curve = p.curveTableOn && !p.cameraColour &&
              (wide ? job.curve_table.wide != nullptr : job.curve_table.narrow != nullptr);
  job.chrome = mono_output;
  const unsigned workers =
      (p.multiThreaded && (p.settings.processFlags & 0x80)) ? p.workerCount : 0u;
  if (workers > 0) {
    const uint32_t band = h / (workers + 1);
    for (unsigned j = 0; j < workers; ++j) {
      auto& worker = p.workers[j];
      {
        std::scoped_lock lock(worker.lock);
        worker.work = work;
        worker.width = w;
        worker.first = band * j;
        worker.rows = band;
        worker.go = true;
      }
      worker.wake.notify_one();
    }
    const uint32_t first = band * workers;
    p.RunBandSteps(0, work, w, first, h - first);
    {
      std::unique_lock lock(p.doneLock);
      p.doneCondition.wait(lock, [&] { return p.doneCount >= workers; });
      p.doneCount = 0;
    }
  } else {
    p.RunBandSteps(0, work, w, 0, h);
  }
  job.tables = Pipeline_Tables<Sample>{};  // the tables a setter replaced can go now
  if (histogram) {
    p.FinishHistogram(w, h, mono_output, workers);
    if (p.histogramCallback)
      p.histogramCallback(p.histogram[0], p.histogram[1], p.histogram[2], p.histogram[3],
                          p.histogramContext);
  }
  p.RawHistogram(work, w, h, mono_output);
  if (p.frameCallback) {
    p.frameCallback(work, static_cast<int>(w), static_cast<int>(h), mono_output ? 1 : 0,
                    p.frameContext);
    p.record(Pipeline_Stage::FrameCallback);
  }
  p.UnsharpMask(work, w, h);
  if (p.highlightAeRect) p.HighlightAeRect(work, w, h);
  deliver(p, work, output, wide_output, z, false, false);
}

// ---------------------------------------------------------------- frames that arrive as RGB

void PLHlperBase::process_rgb(ImagePipeline8& p, const uint8_t* raw, uint8_t* output,
                              uint8_t* work, const Frame_Sizes& z, const Pixel_Rect* roi, int n,
                              bool still) {
  // Converted straight into the pipeline's own layout, where every later step works.
  const Rgb_Layout layout{p.work_stride(z.w), p.rowsTopDown, p.ColorBGR, p.bytesPerPixel};
  if (pixel_format == 6)
    UvyyToRgb(raw, work, z.w, z.h, layout);
  else
    Yuv422ToRgb(raw, work, z.w, z.h, layout);
  p.ProcessRgbFrame(work, z, roi, n, raw, output, still);
}

// ---------------------------------------------------------------- stills

template <typename Sample>
void PLHlperBase::process_still(ImagePipelineT<Sample>& p, Sample* raw, uint32_t w, uint32_t h,
                                uint8_t* output, uint32_t W, uint32_t H, bool wide_request) {
  constexpr bool wide = sizeof(Sample) == 2;
  const bool mono = !p.colourSensor;
  const Frame_Sizes z{w, h, W, H};
  const unsigned spp = p.bytesPerPixel;
  // The image stays deep when the caller asked for it or the output format is a deep one.
  const bool keep_wide =
      wide && (wide_request || output_format == 1 || (mono && output_format == 4));
  // The caller's output when it holds the image as processed, else an image of the still's own
  // (made per still: stills are rare), large enough for both sizes.
  Sample* work = nullptr;
  std::unique_ptr<Sample[]> own;
  if (w == W && h == H && (!wide || keep_wide)) {
    work = reinterpret_cast<Sample*>(output);
  } else {
    const size_t samples = std::max(ImageStride<Sample>(w, spp) * h, ImageStride<Sample>(W, spp) * H);
    own = std::make_unique<Sample[]>(samples);
    work = own.get();
  }
  p.roiRect = nullptr;
  p.binFactor = 1;
  const unsigned phase = static_cast<unsigned>(p.bayerPattern) & 3u;
  const int16_t* bl = p.settings.blackLevel;
  if (!p.cameraBlack && (bl[0] || bl[1] || bl[2])) {
    const uint16_t levels[3] = {static_cast<uint16_t>(bl[0]), static_cast<uint16_t>(bl[1]),
                                static_cast<uint16_t>(bl[2])};
    // A monochrome frame has no colours: the one level of the video pass.
    if (mono)
      SubtractBlackLevel<Sample>(w, h, raw, levels[0]);
    else
      subtract_black_raw<Sample>(phase, levels, w, h, raw);
    p.record(Pipeline_Stage::BlackOffset);
  }
  const Pipeline_Tables<Sample> tables = p.tables();
  if (!mono && !p.cameraColour && tables.wb && tables.wb->wbTablesOn) {
    ApplyWbTablesRaw<Sample>(p.bayerColourTable, phase, p.ColorBGR, *tables.wb, w, h, raw);
    p.record(Pipeline_Stage::RawWbGain);
  }
  if ((p.settings.processFlags & kProcessLinear) && p.userTable) {
    ApplyLut<Sample>(raw, static_cast<size_t>(w) * h, p.userTable);
    p.record(Pipeline_Stage::UserLut);
  }
  if (mono)
    p.Demosaic(w, h, raw, work);
  else
    p.ProcessImage(phase, p.bayerColourTable, p.demosaicStill, w, h, raw, work);
  // Vignetting with tables of the still's own size; the video frames' tables stay.
  if (p.settings.vignetEnable) {
    Vignet_Tables still_tables;
    BuildVignetTable(p.settings.vignetAmount, p.settings.vignetMidPoint, w, h, still_tables);
    ApplyVignet(still_tables, 0, h, work, p.sampleDepth, spp, p.ColorBGR);
    p.record(Pipeline_Stage::Vignetting, 0, static_cast<int32_t>(h));
  }
  const bool chrome = mono || p.settings.chrome != 0;
  if (mono) {
    const bool software_tone = !p.cameraColour || p.softwareTone;
    if (software_tone && tables.tone && tables.tone->needed()) p.ApplyToneGrey(tables, work, w, h);
  } else {
    p.ColourToneRows(tables, chrome, work, w, 0, h, 0);
  }
  if (!p.cameraLevelRange && tables.levels && !tables.levels->identity)
    p.LevelRangeRows(tables, chrome, work, w, 0, h, 0);
  if (!mono && p.curveTableOn && !p.cameraColour)
    p.CurveRows(p.GetCurveTable(p.sampleDepth, tables), work, w, 0, h, 0);
  p.UnsharpMask(work, w, h);
  deliver(p, work, output, static_cast<Sample*>(nullptr), z, mono, keep_wide);
}

void PLHlperBase::ProcessStill(void* raw, uint32_t w, uint32_t h, void* output, uint32_t W,
                               uint32_t H, bool wide_request) {
  std::shared_lock pass(pipeline_lock);
  std::scoped_lock serial(frame_pass_lock);
  if (!raw || !output || w == 0 || h == 0 || W == 0 || H == 0) return;
  const uint8_t code = pixel_format;
  auto* out = static_cast<uint8_t*>(output);
  if (IsWidePixelFormat(code)) {
    if (!HasWideRawFlag() || !pipe16) return;
    pipe16->clear_stage_log();
    process_still<uint16_t>(*pipe16, static_cast<uint16_t*>(raw), w, h, out, W, H, wide_request);
    return;
  }
  if (!pipe8) return;
  pipe8->clear_stage_log();
  if ((code == 6 || code == 11) && !IsMono()) {
    // Converted into an image of its own at the still's size.
    const Frame_Sizes z{w, h, W, H};
    const unsigned spp = pipe8->bytesPerPixel;
    const size_t bytes = std::max(ImageStride<uint8_t>(w, spp) * h, ImageStride<uint8_t>(W, spp) * H);
    auto work = std::make_unique<uint8_t[]>(bytes);
    process_rgb(*pipe8, static_cast<const uint8_t*>(raw), out, work.get(), z, nullptr, 1, true);
    return;
  }
  process_still<uint8_t>(*pipe8, static_cast<uint8_t*>(raw), w, h, out, W, H, false);
}

// ---------------------------------------------------------------- entry points

template <typename Sample>
void PLHlperBase::camera_level_range(const Sample* raw, const Pixel_Rect* roi, int n) {
  if (!(model_flags & kFlagLevelRangeHardware)) return;
  const uint32_t w = binned(roi ? uint32_t(roi->right - roi->left) : full_width, n);
  const uint32_t h = binned(roi ? uint32_t(roi->bottom - roi->top) : full_height, n);
  const auto* trailer = reinterpret_cast<const uint8_t*>(raw + static_cast<size_t>(w) * h);
  if (!(trailer[2129] & 1)) return;
  const auto low = static_cast<uint8_t>(trailer64(trailer, 2112) & 0xFF);
  const auto high = static_cast<uint8_t>(trailer64(trailer, 2120) & 0xFF);
  const uint8_t lows[4] = {low, low, low, low}, highs[4] = {high, high, high, high};
  SetLevelRange(lows, highs);
  if (event_callback) event_callback(12, event_context);
}

void PLHlperBase::ProcessFrame8(uint8_t* raw, uint8_t* output, const Pixel_Rect* roi, int n,
                                bool still) {
  std::shared_lock pass(pipeline_lock);
  std::scoped_lock serial(frame_pass_lock);
  if (model_flags & kFlagMono) {
    // The camera's level range comes first, with or without a pipeline.
    camera_level_range(raw, roi, n);
    if (!pipe8) return;
    pipe8->clear_stage_log();
    process_mono<uint8_t>(*pipe8, raw, output, nullptr, roi, n);
    return;
  }
  if (!pipe8) return;
  pipe8->clear_stage_log();
  if (pixel_format == 6 || pixel_format == 11) {
    uint8_t* work = pipe8->conversion ? pipe8->conversion.get() : output;
    process_rgb(*pipe8, raw, output, work, pipe8->FrameSizes(roi, n), roi, n, still);
    return;
  }
  process_colour<uint8_t>(*pipe8, raw, output, nullptr, roi, n, still);
}

void PLHlperBase::ProcessFrame16(uint16_t* raw, uint8_t* output, uint16_t* wide_output,
                                 const Pixel_Rect* roi, int n, bool still) {
  std::shared_lock pass(pipeline_lock);
  std::scoped_lock serial(frame_pass_lock);
  if (!HasWideRawFlag()) return;
  if (model_flags & kFlagMono) {
    camera_level_range(raw, roi, n);
    if (!pipe16) return;
    pipe16->clear_stage_log();
    process_mono<uint16_t>(*pipe16, raw, output, wide_output, roi, n);
    return;
  }
  if (!pipe16) return;
  pipe16->clear_stage_log();
  process_colour<uint16_t>(*pipe16, raw, output, wide_output, roi, n, still);
}

// ---------------------------------------------------------------- Bayer pre-pass

namespace {

// One row of the pre-pass: every column from 1 to w - 2 in one branch-free sweep, so that it
// can run on vector lanes; the column parity picks the signs and which of the three channel
// values the sample takes.
template <typename Sample, bool Swap, bool EvenRow>
void bayer_prepass_row(const Sample* __restrict r0, const Sample* __restrict r2,
                       Sample* __restrict o, uint32_t w, int depth) {
  for (uint32_t x = 1; x + 1 < w; ++x) {
    const int a = r0[x], b = r0[x + 1], c = r2[x], d = r2[x + 1];
    const int mean = (a + b + c + d) >> 2;
    int e = ((d + r2[x - 1]) >> 1) - c;
    int f = ((b + r0[x - 1]) >> 1) - a;
    if constexpr (Swap) std::swap(e, f);
    const int odd = static_cast<int>(x & 1);
    const int sign = 1 - 2 * odd;  // odd columns negate both differences
    e *= sign;
    f *= sign;
    int first, second, third;
    ChannelsFromMeanAndDiffs(mean, e, f, &first, &second, &third, depth);
    const int same = EvenRow ? first : third;  // even row and even column, odd and odd
    o[x] = static_cast<Sample>((odd == (EvenRow ? 0 : 1)) ? same : second);
  }
}

template <typename Sample>
void bayer_prepass(const Sample* in, Sample* out, uint32_t w, uint32_t h, int depth) {
  for (uint32_t i = 0; i + 2 < h; ++i) {
    const Sample* r0 = in + static_cast<size_t>(i) * w;
    const Sample* r2 = r0 + 2 * static_cast<size_t>(w);
    Sample* o = out + static_cast<size_t>(i) * w;
    // The two differences change places on rows whose bits 0 and 1 differ.
    const bool swap = ((i ^ (i >> 1)) & 1) != 0;
    const bool even_row = (i & 1) == 0;
    if (swap)
      even_row ? bayer_prepass_row<Sample, true, true>(r0, r2, o, w, depth)
               : bayer_prepass_row<Sample, true, false>(r0, r2, o, w, depth);
    else
      even_row ? bayer_prepass_row<Sample, false, true>(r0, r2, o, w, depth)
               : bayer_prepass_row<Sample, false, false>(r0, r2, o, w, depth);
  }
  for (uint32_t i = 0; i < h; ++i) {
    Sample* o = out + static_cast<size_t>(i) * w;
    o[0] = o[2];
    o[w - 1] = o[w - 3];
  }
  const size_t row = static_cast<size_t>(w) * sizeof(Sample);
  auto copy_row = [&](uint32_t to, uint32_t from) {
    std::memcpy(out + static_cast<size_t>(to) * w, out + static_cast<size_t>(from) * w, row);
  };
  copy_row(0, 2);
  copy_row(1, 3);
  copy_row(h - 2, h - 4);
  copy_row(h - 1, h - 3);
}

}  // namespace

void PLHlperBase::BayerPrepass16(void* frame, uint32_t w, uint32_t h, uint8_t code) {
  if (!(model_flags & (0x100000000 | 0x200000000))) return;
  // Its border copies need four rows and three columns; smaller frames stay as they are.
  if (!frame || h < 4 || w < 3) return;
  std::shared_lock pass(pipeline_lock);  // a rebuild replaces the work buffer
  const bool wide = code == 10;
  const size_t bytes = static_cast<size_t>(w) * h * (wide ? 2 : 1);
  if (!work_buffer || work_buffer.size() < bytes) return;
  if (wide) {
    bayer_prepass(static_cast<const uint16_t*>(frame),
                  reinterpret_cast<uint16_t*>(work_buffer.get()), w, h, 12);
  } else {
    bayer_prepass(static_cast<const uint8_t*>(frame), work_buffer.get(), w, h, 8);
  }
  // Back over the frame: the samples the pass produced, at the width it worked in.
  std::memcpy(frame, work_buffer.get(), bytes);
}

}  // namespace zel
