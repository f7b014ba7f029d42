#include "libperiluxprocam/Image_Pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "libperiluxprocam/Demosaic_Kernels.h"
#include "libperiluxprocam/Zelcam_Log.h"

namespace zel {
namespace {

constexpr uint32_t kNormDefaultLow = 4000000;
constexpr uint32_t kNormDefaultHigh = 6000000;

void default_rect(uint32_t r[4]) {
  r[0] = r[1] = kNormDefaultLow;
  r[2] = r[3] = kNormDefaultHigh;
}

template <typename T>
T clamp_to(T v, T lo, T hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

template <typename Sample>
ImagePipelineT<Sample>::ImagePipelineT() {
  FillBayerColourTable(bayerColourTable, false);
}

template <typename Sample>
ImagePipelineT<Sample>::~ImagePipelineT() {
  stop_workers();
}

// ---------------------------------------------------------------- settings

template <typename Sample>
bool GetDefaultSettings(const ImagePipelineT<Sample>* p, PipelineSettings* out) {
  if (!p || !out) return false;
  PipelineSettings s{};
  s.aeTarget = 120;
  s.aeGain = p->defaultGain;
  s.aeEnabled = p->defaultAe ? 1 : 0;
  s.aeTime = p->defaultExpoTime;
  s.saturation = 128;
  s.gamma = 100;
  s.chrome = p->colourSensor ? 0 : 1;
  if (p->wbTempTintMode || !p->colourSensor) {
    s.temperature = 6503;
    s.tint = 1000;
  } else {
    s.temperature = 128 | 128 << 16;
    s.tint = 128;
  }
  for (int i = 0; i < 4; ++i) s.levelHigh[i] = 255;
  default_rect(s.aeRectNorm);
  default_rect(s.awbRectNorm);
  default_rect(s.abbRectNorm);
  s.vignetMidPoint = 0.125;
  s.lightFrequency = 2;
  s.optionFlags = kOptionCurvePoly;
  if (p->cgCapable) {
    if (p->cgDefault & 1) s.optionFlags |= kOptionCgBit0;
    if (p->cgDefault & 2) s.optionFlags |= kOptionCgBit1;
  }
  if (p->lowNoiseDefault) s.optionFlags |= kOptionLowNoise;
  s.aeMode = 1;
  s.aeStableThreshold = 5;
  *out = s;
  return true;
}

template <typename Sample>
bool ImportSettings(ImagePipelineT<Sample>* p, const PipelineSettings* record) {
  if (!p || !record) return false;
  const PipelineSettings& r = *record;
  PipelineSettings s = r;
  s.aeTarget = clamp_to<uint8_t>(r.aeTarget, 16, 220);
  if (p->colourSensor) {
    s.hue = clamp_to(r.hue, -180, 180);
    s.saturation = clamp_to(r.saturation, 0, 255);
    s.brightness = clamp_to(r.brightness, -64, 64);
  } else {
    s.hue = 0;
    s.saturation = 128;
    s.brightness = 0;
    s.chrome = 1;
  }
  s.contrast = clamp_to(r.contrast, -100, 100);
  s.gamma = clamp_to(r.gamma, 20, 180);
  if (!p->colourSensor) {
    s.temperature = 6503;
    s.tint = 1000;
  } else if (p->wbTempTintMode) {
    s.temperature = clamp_to(r.temperature, 2000, 15000);
    s.tint = clamp_to(r.tint, 200, 2500);
  }
  // A channel whose range is empty or reversed has no range at all.
  for (int i = 0; i < 4; ++i) {
    if (r.levelLow[i] >= r.levelHigh[i]) {
      s.levelLow[i] = 0;
      s.levelHigh[i] = 255;
    }
  }
  s.vignetAmount = std::isfinite(r.vignetAmount) ? clamp_to(r.vignetAmount, -100.0, 100.0) : 0.0;
  s.vignetMidPoint =
      std::isfinite(r.vignetMidPoint) ? clamp_to(r.vignetMidPoint, 0.0, 0.25) : 0.125;
  if (r.abbRectNorm[2] <= r.abbRectNorm[0] || r.abbRectNorm[3] <= r.abbRectNorm[1])
    default_rect(s.abbRectNorm);
  s.aeMode = std::min<uint8_t>(r.aeMode, 3);
  std::scoped_lock lock(p->aeLock);
  s.processFlags = static_cast<uint8_t>((r.processFlags & ~kProcessWorkers) |
                                        (p->settings.processFlags & kProcessWorkers));
  std::memcpy(&p->settings, &s, kSettingsBytes);
  p->aeStepCounter = 0;
  p->aeSettleCount = 0;
  p->aeLastTime = p->currentExposure = s.aeTime;
  p->aeLastGain = s.aeGain;
  return true;
}

template <typename Sample>
Norm_Rect RectToNorm(const ImagePipelineT<Sample>* p, const Pixel_Rect& r) {
  Norm_Rect n;
  if (!p) return n;
  // Unsigned 64-bit arithmetic, rounded to the nearest unit; what does not fit is 0.
  auto norm = [](int32_t v, uint32_t size) -> uint32_t {
    if (size == 0) return 0;
    const uint64_t q =
        (uint64_t{static_cast<uint32_t>(v)} * 10000000u + size / 2) / uint64_t{size};
    return q > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(q);
  };
  n.left = norm(r.left, p->width);
  n.right = norm(r.right, p->width);
  n.top = norm(r.top, p->height);
  n.bottom = norm(r.bottom, p->height);
  return n;
}

template <typename Sample>
bool ExportSettings(const ImagePipelineT<Sample>* p, PipelineSettings* out) {
  if (!p || !out) return false;
  std::memcpy(out, &p->settings, kSettingsBytes);
  const std::pair<const Pixel_Rect*, uint32_t*> rects[] = {{&p->aeRect, out->aeRectNorm},
                                                           {&p->awbRect, out->awbRectNorm},
                                                           {&p->abbRect, out->abbRectNorm}};
  for (const auto& [pixels, norm] : rects) {
    const Norm_Rect n = RectToNorm(p, *pixels);
    norm[0] = n.left;
    norm[1] = n.top;
    norm[2] = n.right;
    norm[3] = n.bottom;
  }
  // Gain mode: the two words already hold the red, green and blue gains as set.
  return true;
}

uint8_t DepthFromFlags(const bool f[12]) {
  if (f[4]) return 16;
  if (f[3]) return 14;
  if (f[2] || f[10]) return 12;
  if (f[1]) return 10;
  return 8;
}

template <typename Sample>
void ReportExposure(ImagePipelineT<Sample>* p) {
  if (!p) return;
  const Ae_Result_Callback hook = p->aeResultCallback;
  if (hook) hook(p->settings.aeGain, p->aeResultContext);
}

#define ZEL_SETTINGS_ROUTINES(S)                                                  \
  template bool GetDefaultSettings<S>(const ImagePipelineT<S>*, PipelineSettings*); \
  template bool ImportSettings<S>(ImagePipelineT<S>*, const PipelineSettings*);   \
  template bool ExportSettings<S>(const ImagePipelineT<S>*, PipelineSettings*);   \
  template Norm_Rect RectToNorm<S>(const ImagePipelineT<S>*, const Pixel_Rect&);  \
  template void ReportExposure<S>(ImagePipelineT<S>*);
ZEL_SETTINGS_ROUTINES(uint8_t)
ZEL_SETTINGS_ROUTINES(uint16_t)
#undef ZEL_SETTINGS_ROUTINES

template <typename Sample>
void ImagePipelineT<Sample>::SetAeUpperLimits(uint32_t time, uint16_t gain) {
  if (time != 0) {
    const uint32_t t = std::min(maxExpoTime, time);
    if (t > timeMin) aeMaxTime = t;
  }
  if (gain != 0) {
    const uint16_t g = std::min(gainMax, gain);
    if (g > gainMin) aeMaxGain = g;
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::PL_SetByteOrder(bool bgr) {
  ZEL_LOG_TRACE("%s: ColorBGR = %s", "PL_SetByteOrder", bgr ? "true" : "false");
  ColorBGR = bgr;
  FillBayerColourTable(bayerColourTable, bgr);
}

template <typename Sample>
void ImagePipelineT<Sample>::SetLevelRange(const uint8_t low[4], const uint8_t high[4]) {
  for (int i = 0; i < 4; ++i) {
    const bool valid = low[i] < high[i];
    settings.levelLow[i] = valid ? low[i] : 0;
    settings.levelHigh[i] = valid ? high[i] : 255;
  }
}

template <typename Sample>
bool ImagePipelineT<Sample>::LevelRangeFull() const {
  for (int i = 0; i < 4; ++i)
    if (settings.levelLow[i] != 0 || settings.levelHigh[i] != 255) return false;
  return true;
}

template <typename Sample>
int ImagePipelineT<Sample>::GetLevelRange(uint8_t low[4], uint8_t high[4]) const {
  std::memcpy(low, settings.levelLow, 4);
  std::memcpy(high, settings.levelHigh, 4);
  return LevelRangeFull() ? 0 : 1;
}

template <typename Sample>
void ImagePipelineT<Sample>::ReportWhiteBalanceGain() {
  int gains[3] = {256, 256, 256};
  if (colourSensor) {
    if (wbTempTintMode) {
      WhiteBalanceFromTempTint(settings.temperature, settings.tint, gains);
    } else {
      // Stored gains are offset by 128: 128 is unity.
      const int stored[3] = {settings.temperature & 0xFFFF, (settings.temperature >> 16) & 0xFFFF,
                             settings.tint & 0xFFFF};
      for (int i = 0; i < 3; ++i) gains[i] = stored[i] * 2;
    }
  }
  bool unity = true;
  for (int i = 0; i < 3; ++i) {
    wbGain[i] = static_cast<int32_t>(static_cast<int64_t>(gains[i]) * wbInitGain[i] / 256);
    unity = unity && wbGain[i] == 256;
  }
  wbTablesOn = rawGainOn = !unity;
  if (wbGainCallback) wbGainCallback(wbGain, awbContext);
  if (cameraColour && wbGainHook) wbGainHook(wbGain, hookContext);
}

template <typename Sample>
void ImagePipelineT<Sample>::RebuildToneCurve() {
  if (cameraColour && !softwareTone && toneCurveHook) {
    static const std::vector<uint16_t> identity_table = [] {
      std::vector<uint16_t> t(256);
      for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(i);
      return t;
    }();
    toneCurveHook(identity_table.data(), static_cast<unsigned>(identity_table.size()), hookContext);
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::RebuildColorMatrix() {
  for (int i = 0; i < 9; ++i) {
    const double q = std::isfinite(colourMatrix[i]) ? colourMatrix[i] * 16384.0 : 0.0;
    matrixQ14[i] = static_cast<int32_t>(std::lround(clamp_to(q, -2.0e9, 2.0e9)));
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::UpdateWhiteBalance() {
  ReportWhiteBalanceGain();
}

template <typename Sample>
void ImagePipelineT<Sample>::UpdateAuxRects() {
  auto to_pixels = [&](const uint32_t n[4]) {
    Pixel_Rect r;
    r.left = static_cast<int32_t>(uint64_t{n[0]} * width / 10000000u);
    r.top = static_cast<int32_t>(uint64_t{n[1]} * height / 10000000u);
    r.right = static_cast<int32_t>(uint64_t{n[2]} * width / 10000000u);
    r.bottom = static_cast<int32_t>(uint64_t{n[3]} * height / 10000000u);
    return r;
  };
  aeRect = to_pixels(settings.aeRectNorm);
  awbRect = to_pixels(settings.awbRectNorm);
  abbRect = to_pixels(settings.abbRectNorm);
}

// ---------------------------------------------------------------- workers

template <typename Sample>
unsigned ImagePipelineT<Sample>::PL_Start(unsigned count) {
  stop_workers();
  count = std::min(count, kWorkers);
  workersRunning.store(true);
  unsigned started = 0;
  for (unsigned i = 0; i < count; ++i) {
    Worker& w = workers[i];
    w.go = false;
    try {
      w.thread = std::thread(&ImagePipelineT::threadBottom, this, i);
    } catch (const std::system_error&) {
      break;  // a worker that does not start is not counted
    }
    ++started;
  }
  workerCount = started;
  multiThreaded = started > 0;
  if (started == 0) workersRunning.store(false);
  if (multiThreaded)
    settings.processFlags |= kProcessWorkers;
  else
    settings.processFlags &= static_cast<uint8_t>(~kProcessWorkers);
  return started;
}

template <typename Sample>
void ImagePipelineT<Sample>::stop_workers() {
  if (workerCount == 0) return;
  for (unsigned i = 0; i < workerCount; ++i) {
    std::scoped_lock lock(workers[i].lock);
    workersRunning.store(false);
  }
  for (unsigned i = 0; i < workerCount; ++i) workers[i].wake.notify_one();
  for (unsigned i = 0; i < workerCount; ++i)
    if (workers[i].thread.joinable()) workers[i].thread.join();
  workerCount = 0;
  multiThreaded = false;
  settings.processFlags &= static_cast<uint8_t>(~kProcessWorkers);
}

template <typename Sample>
void ImagePipelineT<Sample>::PL_Fini() {
  stop_workers();
}

template <typename Sample>
void ImagePipelineT<Sample>::threadBottom(unsigned index) {
  Worker& w = workers[index];
  for (;;) {
    Sample* work;
    uint32_t band_width, first, rows;
    {
      std::unique_lock lock(w.lock);
      w.wake.wait(lock, [&] { return w.go || !workersRunning.load(); });
      if (!workersRunning.load()) return;
      w.go = false;
      work = w.work;
      band_width = w.width;
      first = w.first;
      rows = w.rows;
    }
    RunBandSteps(index + 1, work, band_width, first, rows);
    {
      std::scoped_lock lock(doneLock);
      ++doneCount;
    }
    doneCondition.notify_one();
  }
}

// ---------------------------------------------------------------- stages

template <typename Sample>
void ImagePipelineT<Sample>::record(Pipeline_Stage stage, uint8_t band, int32_t rows) {
  const uint32_t i = stage_count.fetch_add(1, std::memory_order_relaxed);
  if (i < stage_log.size()) stage_log[i] = Stage_Record{stage, band, rows};
}

template <typename Sample>
uint32_t ImagePipelineT<Sample>::stage_log_size() const {
  return std::min<uint32_t>(stage_count.load(std::memory_order_relaxed),
                            static_cast<uint32_t>(stage_log.size()));
}

template <typename Sample>
uint32_t ImagePipelineT<Sample>::work_stride(uint32_t w) const {
  const uint32_t samples = w * bytesPerPixel;
  if constexpr (kWide)
    return (samples + 1) & ~1u;
  else
    return (samples + 3) & ~3u;
}

template <typename Sample>
void ImagePipelineT<Sample>::Demosaic(uint32_t w, uint32_t h, const Sample* raw, Sample* work) {
  record(Pipeline_Stage::Demosaic, 0, static_cast<int32_t>(h));
  if (demosaicCallback) {
    demosaicCallback(MakeFourCC('Y', 'Y', 'Y', 'Y'), static_cast<int>(w), static_cast<int>(h), raw,
                     work, sampleDepth, demosaicContext);
    return;
  }
  const uint32_t stride = work_stride(w);
  const unsigned spp = bytesPerPixel;
  for (uint32_t y = 0; y < h; ++y) {
    const Sample* in = raw + static_cast<size_t>(y) * w;
    Sample* o = work + static_cast<size_t>(rowsTopDown ? y : h - 1 - y) * stride;
    if (spp == 1) {
      std::memcpy(o, in, w * sizeof(Sample));
      continue;
    }
    for (uint32_t x = 0; x < w; ++x, o += spp) {
      o[0] = o[1] = o[2] = in[x];
      if (spp == 4) o[3] = 0;
    }
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::ProcessImage(unsigned phase, const uint8_t* table, int /*method*/,
                                          uint32_t w, uint32_t h, const Sample* raw, Sample* work) {
  record(Pipeline_Stage::Demosaic, 0, static_cast<int32_t>(h));
  if (demosaicCallback) {
    demosaicCallback(GetRawFourCC(phase), static_cast<int>(w), static_cast<int>(h), raw, work,
                     sampleDepth, demosaicContext);
    return;
  }
  // Every method is the bilinear one in this form of the pipeline.
  DemosaicBilinear<Sample>(phase, table, raw, work, w, h, max_sample(), bytesPerPixel,
                           work_stride(w), rowsTopDown);
}

template <typename Sample>
void ImagePipelineT<Sample>::ApplyToneMono(Sample* /*work*/, uint32_t /*w*/, uint32_t h) {
  record(Pipeline_Stage::ToneMono, 0, static_cast<int32_t>(h));
}

template <typename Sample>
void ImagePipelineT<Sample>::ApplyVignetting(Sample* /*work*/, uint32_t /*w*/, uint32_t /*first*/,
                                             uint32_t rows, unsigned band) {
  record(Pipeline_Stage::Vignetting, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
}

template <typename Sample>
void ImagePipelineT<Sample>::ComputeHistogram(unsigned band, const Sample* work, uint32_t w,
                                              uint32_t first, uint32_t rows, bool mono) {
  record(Pipeline_Stage::Histogram, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
  auto& counts = band_counts[band == 0 ? kWorkers : band - 1];
  std::memset(counts, 0, sizeof counts);
  const unsigned shift = sampleDepth > 8 ? sampleDepth - 8u : 0u;
  const uint32_t stride = work_stride(w);
  const unsigned spp = bytesPerPixel;
  for (uint32_t y = first; y < first + rows; ++y) {
    const Sample* p = work + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < w; ++x, p += spp) {
      if (spp == 1 || mono) {
        const unsigned v = std::min(255u, static_cast<unsigned>(p[0]) >> shift);
        for (auto& c : counts) ++c[v];
        continue;
      }
      const unsigned r = std::min(255u, static_cast<unsigned>(p[ColorBGR ? 2 : 0]) >> shift);
      const unsigned g = std::min(255u, static_cast<unsigned>(p[1]) >> shift);
      const unsigned b = std::min(255u, static_cast<unsigned>(p[ColorBGR ? 0 : 2]) >> shift);
      const auto luma = static_cast<unsigned>(r * 0.299 + g * 0.587 + b * 0.114);
      ++counts[0][std::min(255u, luma)];
      ++counts[1][r];
      ++counts[2][g];
      ++counts[3][b];
    }
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::MergeHistograms(uint32_t w, uint32_t h, bool mono, unsigned bands) {
  const double area = static_cast<double>(w) * h;
  std::scoped_lock lock(histogramLock);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) {
      uint64_t total = band_counts[kWorkers][mono ? 0 : k][i];
      for (unsigned b = 0; b < bands; ++b) total += band_counts[b][mono ? 0 : k][i];
      histogram[k][i] = area > 0 ? static_cast<float>(static_cast<double>(total) / area) : 0.0f;
    }
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::RunBandSteps(unsigned band, Sample* work, uint32_t w, uint32_t first,
                                          uint32_t rows) {
  const Band_Job job = band_job;
  if (job.vignetting) ApplyVignetting(work, w, first, rows, band);
  // The colour stage (matrix, balance, hue, saturation, brightness, contrast, gamma) is the
  // identity here.
  record(Pipeline_Stage::ColorStage, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
  if (job.histogram) ComputeHistogram(band, work, w, first, rows, job.mono);
  if (job.level_range)
    record(Pipeline_Stage::LevelRange, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
  if (job.curve)
    record(Pipeline_Stage::Curve, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
}

template <typename Sample>
void ImagePipelineT<Sample>::ApplyUsm(Sample* /*work*/, uint32_t /*w*/, uint32_t h) {
  record(Pipeline_Stage::Usm, 0, static_cast<int32_t>(h));
}

template <typename Sample>
void ImagePipelineT<Sample>::HighlightAeRect(Sample* /*work*/, uint32_t /*w*/, uint32_t h) {
  ++highlightCounter;
  record(Pipeline_Stage::HighlightAeRect, 0, static_cast<int32_t>(h));
}

template <typename Sample>
void ImagePipelineT<Sample>::BalanceInitFromFrame(uint8_t* /*rgb*/, const Pixel_Rect* /*roi*/,
                                                  int /*binning*/, const void* /*raw*/) {
  record(Pipeline_Stage::BalanceInitFromFrame);
  if (abbRequest) FinishBlackBalanceOnce();
  if (awbRequest) FinishWhiteBalanceOnce();
}

template <typename Sample>
void ImagePipelineT<Sample>::WhiteBalanceFromSums(const double counts[3], const double sums[3]) {
  std::memcpy(lastWbCounts, counts, sizeof lastWbCounts);
  std::memcpy(lastWbSums, sums, sizeof lastWbSums);
  double means[3];
  for (int i = 0; i < 3; ++i) means[i] = counts[i] > 0 ? sums[i] / counts[i] : 0.0;
  if (means[0] <= 0 || means[1] <= 0 || means[2] <= 0) return;
  if (wbTempTintMode) return;  // temperature and tint come with the full balance stage
  // Gains that bring red and blue to green, stored offset by 128 (128 = unity).
  auto stored = [&](double m) {
    return static_cast<int32_t>(std::clamp(64.0 * means[1] / m, 0.0, 255.0) + 64.0);
  };
  settings.temperature = stored(means[0]) | 128 << 16;
  settings.tint = stored(means[2]);
  ReportWhiteBalanceGain();
}

template <typename Sample>
void ImagePipelineT<Sample>::BlackBalanceFromSums(const double counts[3], const double sums[3]) {
  std::memcpy(lastBbCounts, counts, sizeof lastBbCounts);
  std::memcpy(lastBbSums, sums, sizeof lastBbSums);
  for (int i = 0; i < 3; ++i)
    settings.blackLevel[i] =
        counts[i] > 0 ? static_cast<int16_t>(std::clamp(sums[i] / counts[i], 0.0, 32767.0)) : 0;
}

template <typename Sample>
void ImagePipelineT<Sample>::FinishBlackBalanceOnce() {
  abbRequest = false;
  if (!abbDoneCallback) return;
  uint16_t levels[3];
  for (int i = 0; i < 3; ++i) levels[i] = static_cast<uint16_t>(settings.blackLevel[i]);
  abbDoneCallback(levels, abbContext);
}

template <typename Sample>
void ImagePipelineT<Sample>::FinishWhiteBalanceOnce() {
  awbRequest = false;
  if (wbTempTintMode) {
    if (awbTempTintCallback) awbTempTintCallback(settings.temperature, settings.tint, awbContext);
  } else if (awbGainCallback) {
    // The gains as the caller sets and reads them: 0 leaves a colour as it is.
    const int gains[3] = {(settings.temperature & 0xFFFF) - 128,
                          ((settings.temperature >> 16) & 0xFFFF) - 128,
                          (settings.tint & 0xFFFF) - 128};
    awbGainCallback(gains, awbContext);
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::ComputeFlatFieldTable(uint32_t w, uint32_t h) {
  const size_t n = static_cast<size_t>(w) * h;
  if (flatField.accumulator.size() < n) return;
  uint64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += flatField.accumulator[i];
  const double mean = n ? static_cast<double>(total) / static_cast<double>(n) : 0.0;
  flatField.factors.assign(n, 65536u);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = flatField.accumulator[i];
    if (a) flatField.factors[i] = static_cast<uint32_t>(std::min(mean * 65536.0 / a, 4.0e9));
  }
  flatField.width = w;
  flatField.height = h;
  flatField.ready = true;
}

template <typename Sample>
void ImagePipelineT<Sample>::AccumulateDarkFrame(const Sample* raw, uint32_t w, uint32_t h) {
  const size_t n = static_cast<size_t>(w) * h;
  if (darkField.accumulator.size() != n) darkField.accumulator.assign(n, 0);
  for (size_t i = 0; i < n; ++i) darkField.accumulator[i] += raw[i];
  ++darkField.frames_captured;
  if (darkField.frames_captured < std::max<uint8_t>(darkField.frames_to_average, 1)) return;
  darkField.dark.resize(n);
  hotPixels.clear();
  const uint32_t frames = darkField.frames_captured;
  const uint32_t threshold = std::max<uint32_t>(8u, max_sample() / 16u);
  for (size_t i = 0; i < n; ++i) {
    darkField.dark[i] = static_cast<Sample>(darkField.accumulator[i] / frames);
    if (darkField.dark[i] > threshold) hotPixels.push_back(static_cast<uint32_t>(i));
  }
  darkField.width = w;
  darkField.height = h;
  darkField.ready = true;
  darkField.capture = false;
  darkField.accumulator.clear();
}

template class ImagePipelineT<uint8_t>;
template class ImagePipelineT<uint16_t>;

}  // namespace zel
