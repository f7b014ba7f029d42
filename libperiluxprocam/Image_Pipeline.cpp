/*
 * Holds the settings side of the camera image pipeline, its worker threads, and the stages that
 * run on each frame. A settings record is brought into range, stored under aeLock and turned into
 * rectangles and published tables; a frame then works from a snapshot of those tables. Raw samples
 * become a work image through a demosaic stage, and bands of its rows then pass through the steps
 * that band_job switches on. Workers each take a band under their own lock and report completion
 * through one shared counter. The band job must be filled in before a band is handed out, and the
 * workers must be joined before the pipeline goes away.
 */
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

// In 1/10,000,000 of a side, so the default rectangle covers 40% to 60% of the width and of the
// height.
constexpr uint32_t kNormDefaultLow = 4000000;
constexpr uint32_t kNormDefaultHigh = 6000000;

void default_rect(uint32_t r[4]) {
  r[0] = r[1] = kNormDefaultLow;
  r[2] = r[3] = kNormDefaultHigh;
}

// Both bounds are inclusive. A NaN fails both comparisons and comes out unchanged, so
// floating-point callers test for finite values first.
template <typename T>
T clamp_to(T v, T lo, T hi) {
  return std::min(std::max(v, lo), hi);
}

}  // namespace

template <typename Sample>
ImagePipelineT<Sample>::ImagePipelineT() {
  // Starts in the order that matches ColorBGR's initial false; PL_SetByteOrder later changes both
  // together.
  FillBayerColourTable(bayerColourTable, false);
  static constexpr double kWeights[3] = {0.299, 0.587, 0.114};
  for (int i = 0; i < 3; ++i) {
    greyWeight[i].resize(kSampleValues<Sample>);
    for (size_t v = 0; v < greyWeight[i].size(); ++v)
      greyWeight[i][v] = static_cast<double>(v) * kWeights[i];
  }
  // Entries run from -18 (v = 0: -18.624 truncated toward zero) to 278 (v = 255), so they do not
  // fit a byte and a reader has to limit what it computes from them.
  for (int v = 0; v < 256; ++v) lumaExpand[v] = static_cast<int32_t>((v - 16) * 1.164);
}

// Destroying a std::thread that is still joinable ends the program, so the workers are joined
// before the members are destroyed.
template <typename Sample>
ImagePipelineT<Sample>::~ImagePipelineT() {
  stop_workers();
}

// ---------------------------------------------------------------- settings

template <typename Sample>
bool GetDefaultSettings(const ImagePipelineT<Sample>* p, PipelineSettings* out) {
  if (!p || !out) return false;
  // Value-initialised, so what is not assigned below, such as levelLow, flipBits, blackLevel and
  // processFlags, is zero.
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
    // The shift binds before the OR: green 128 goes in the high half and red 128 in the low half,
    // giving 8388736.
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

// Works on a copy and touches the pipeline only once every range check is done, so auto exposure
// under aeLock sees either the old settings or the complete new ones.
template <typename Sample>
bool ImportSettings(ImagePipelineT<Sample>* p, const PipelineSettings* record) {
  if (!p || !record) return false;
  const PipelineSettings& r = *record;
  // Fields not named below, such as aeTime, aeGain, flipBits and blackLevel, are taken over
  // exactly as the record has them.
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
    // In gain mode neither branch applies. The two fields then hold packed gains, and clamping
    // would destroy them: 8388736 (red and green 128) would be cut to 15000. take_wb_gains unpacks
    // them later.
    s.tint = 1000;
  } else if (p->wbTempTintMode) {
    s.temperature = clamp_to(r.temperature, 2000, 15000);
    s.tint = clamp_to(r.tint, 200, 2500);
  }
  // A channel whose range is empty or reversed has no range at all.
  for (int i = 0; i < 4; ++i) {
    // Equal bounds count as empty too: low 200 with high 200 becomes 0 and 255.
    if (r.levelLow[i] >= r.levelHigh[i]) {
      s.levelLow[i] = 0;
      s.levelHigh[i] = 255;
    }
  }
  // NaN and infinity are replaced before clamping, because clamp_to would let a NaN through into
  // the tables.
  s.vignetAmount = std::isfinite(r.vignetAmount) ? clamp_to(r.vignetAmount, -100.0, 100.0) : 0.0;
  s.vignetMidPoint =
      std::isfinite(r.vignetMidPoint) ? clamp_to(r.vignetMidPoint, 0.0, 0.25) : 0.125;
  // Only this rectangle falls back to the default when empty or reversed. The other two are kept,
  // and RectFromNorm swaps their edges if they are reversed.
  if (r.abbRectNorm[2] <= r.abbRectNorm[0] || r.abbRectNorm[3] <= r.abbRectNorm[1])
    default_rect(s.abbRectNorm);
  s.aeMode = std::min<uint8_t>(r.aeMode, 3);
  {
    std::scoped_lock lock(p->aeLock);
    // A record saved with workers running, flags 0xC4, gives 0x04 on a pipeline without workers
    // and stays 0xC4 on one that has them.
    s.processFlags = static_cast<uint8_t>((r.processFlags & ~kProcessWorkers) |
                                          (p->settings.processFlags & kProcessWorkers));
    std::memcpy(&p->settings, &s, kSettingsBytes);
    // The exposure search restarts from the record's time and gain, since its earlier state
    // belonged to the settings just replaced.
    p->aeFrameCount = 0;
    p->aeStatus = 0;
    p->aeLastTime = p->currentExposure = s.aeTime;
    p->aeLastGain = s.aeGain;
  }
  // Must come after aeLock is released: UpdateAuxRects takes the same non-recursive mutex and
  // would deadlock here.
  p->RefreshAllTables(true);
  return true;
}

template <typename Sample>
Norm_Rect RectToNorm(const ImagePipelineT<Sample>* p, const Pixel_Rect& r) {
  Norm_Rect n;
  if (!p) return n;
  // Unsigned 64-bit arithmetic, rounded to the nearest unit; what does not fit is 0.
  auto norm = [](int32_t v, uint32_t size) -> uint32_t {
    if (size == 0) return 0;
    // The largest product, about 4.3e16, fits in 64 bits. At width 1920, pixel 960 gives 5000000,
    // while -1 is read as 4294967295, gives about 2.2e13 and so ends as 0.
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
  // The copy comes first because the rectangles and gains written below replace what it brought.
  // The rectangles are recomputed from whole pixels, so they can differ slightly from the ones
  // imported.
  std::memcpy(out, &p->settings, kSettingsBytes);
  const std::pair<const Pixel_Rect*, uint32_t*> rects[] = {{&p->aeRect, out->aeRectNorm},
                                                           {&p->awbRect, out->awbRectNorm},
                                                           {&p->abbRect, out->abbRectNorm}};
  for (const auto& [pixels, norm] : rects) {
    const Norm_Rect n = RectToNorm(p, *pixels);
    // The record stores left, top, right, bottom, while Norm_Rect fields are filled per axis; the
    // order here must match RectFromNorm.
    norm[0] = n.left;
    norm[1] = n.top;
    norm[2] = n.right;
    norm[3] = n.bottom;
  }
  // The inverse of the packing that ImportSettings leaves untouched: red in the low 16 bits, green
  // in the high 16, blue in tint.
  if (!p->wbTempTintMode) {
    out->temperature = static_cast<int32_t>((static_cast<uint32_t>(p->wbGain[0]) & 0xFFFF) |
                                            (static_cast<uint32_t>(p->wbGain[1]) & 0xFFFF) << 16);
    out->tint = p->wbGain[2] & 0xFFFF;
  }
  return true;
}

// Tested from the widest depth down, so the first hit is the answer: codes 1 and 3 together give
// 14.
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
  // Read once into a local, so the pointer tested is the pointer called.
  const Ae_Result_Callback hook = p->aeResultCallback;
  if (hook) hook(p->settings.aeGain, p->aeResultContext);
}

// The template bodies are in this source file, so other sources can link only to the
// instantiations listed here. A new free settings routine needs its own line in the macro.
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
  // The flag and the table must change together: the demosaic kernels place colours by the table,
  // and later stages find them by ColorBGR.
  ColorBGR = bgr;
  FillBayerColourTable(bayerColourTable, bgr);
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
Pixel_Rect ImagePipelineT<Sample>::RectFromNorm(const uint32_t n[4]) const {
  auto scale = [](uint32_t v, uint32_t size) -> int32_t {
    // Without this test, size - 1 below would wrap to 4294967295 and the limit would have no
    // effect.
    if (size == 0) return 0;
    // At width 1920, 4000000 gives 768 and 6000000 gives 1152. A full 10000000 gives 1920 and is
    // held to 1919.
    const uint64_t p = (uint64_t{size} * v + 5000000u) / 10000000u;
    return static_cast<int32_t>(std::min<uint64_t>(p, size - 1));
  };
  Pixel_Rect r{scale(n[0], width), scale(n[1], height), scale(n[2], width), scale(n[3], height)};
  // Swapped after scaling and limiting, so left <= right and top <= bottom hold for whatever the
  // settings contain; equal edges remain possible.
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

// The conversions run before the lock so that it is held just for three assignments. The caller
// must not hold aeLock.
template <typename Sample>
void ImagePipelineT<Sample>::UpdateAuxRects() {
  const Pixel_Rect ae = RectFromNorm(settings.aeRectNorm);
  const Pixel_Rect awb = RectFromNorm(settings.awbRectNorm);
  const Pixel_Rect abb = RectFromNorm(settings.abbRectNorm);
  // Auto exposure reads them on the grabber's thread under this lock.
  std::scoped_lock lock(aeLock);
  aeRect = ae;
  awbRect = awb;
  abbRect = abb;
}

// The gains are taken before ReportWhiteBalanceGain, which builds its tables from them. With
// vignetting off, its tables are not rebuilt here.
template <typename Sample>
void ImagePipelineT<Sample>::RefreshAllTables(bool fromRecord) {
  UpdateAuxRects();
  take_wb_gains(fromRecord);
  BuildLevelTables();
  ReportWhiteBalanceGain();
  BuildHsbMatrix();
  RebuildToneCurve();
  if (settings.vignetEnable) BuildVignetTable(full_width, full_height);
}

// The copy shares ownership of each table, so a frame can go on using its snapshot after a setter
// has published a replacement.
template <typename Sample>
Pipeline_Tables<Sample> ImagePipelineT<Sample>::tables() const {
  std::scoped_lock lock(tablesLock);
  return published;
}

// ---------------------------------------------------------------- workers

template <typename Sample>
unsigned ImagePipelineT<Sample>::PL_Start(unsigned count) {
  // Assigning a new std::thread over one that is still joinable would end the program, so earlier
  // workers are joined first.
  stop_workers();
  count = std::min(count, kWorkers);
  // Set before any thread starts, because threadBottom returns as soon as it finds this false.
  workersRunning.store(true);
  unsigned started = 0;
  for (unsigned i = 0; i < count; ++i) {
    Worker& w = workers[i];
    w.go = false;
    try {
      w.thread = std::thread(&ImagePipelineT::threadBottom, this, i);
    } catch (const std::system_error&) {
      // Stopping at the first failure keeps the running workers at indices 0 to started - 1, the
      // range stop_workers goes through.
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
    // Taking each worker's lock closes the gap between its test of the flag and its sleep. Without
    // it, the notification could arrive in that gap and be lost, and the join would wait forever.
    std::scoped_lock lock(workers[i].lock);
    workersRunning.store(false);
  }
  for (unsigned i = 0; i < workerCount; ++i) workers[i].wake.notify_one();
  // A worker in the middle of a band finishes it before it sees the flag, so the join can last as
  // long as one band.
  for (unsigned i = 0; i < workerCount; ++i)
    if (workers[i].thread.joinable()) workers[i].thread.join();
  workerCount = 0;
  multiThreaded = false;
  settings.processFlags &= static_cast<uint8_t>(~kProcessWorkers);
}

template <typename Sample>
void ImagePipelineT<Sample>::PL_Fini() {
  // Workers are joined before the demosaic buffers are released.
  stop_workers();
  homogeneity.release();
}

// A worker's loop: sleep until a band or a stop arrives, copy the band's description under the
// lock, process it unlocked, then count it as done.
template <typename Sample>
void ImagePipelineT<Sample>::threadBottom(unsigned index) {
  Worker& w = workers[index];
  for (;;) {
    Sample* work;
    uint32_t band_width, first, rows;
    {
      std::unique_lock lock(w.lock);
      w.wake.wait(lock, [&] { return w.go || !workersRunning.load(); });
      // A stop wins over a waiting band, which is then neither run nor counted in doneCount.
      if (!workersRunning.load()) return;
      // Cleared before the work starts, so a band posted while this one runs is kept for the next
      // turn.
      w.go = false;
      work = w.work;
      band_width = w.width;
      first = w.first;
      rows = w.rows;
    }
    // Band 0 belongs to the calling thread, so worker 0 is band 1; the number selects separate
    // histogram counts and marks the stage log.
    RunBandSteps(index + 1, work, band_width, first, rows);
    {
      // Counting under doneLock keeps a thread that is waiting on doneCondition with this lock
      // from missing the change between its test and its sleep.
      std::scoped_lock lock(doneLock);
      ++doneCount;
    }
    doneCondition.notify_one();
  }
}

// ---------------------------------------------------------------- stages

template <typename Sample>
void ImagePipelineT<Sample>::record(Pipeline_Stage stage, uint8_t band, int32_t rows) {
  // The atomic add gives each caller its own slot, even from several workers at once. The count
  // runs on past the 128 entries, and later records are dropped.
  const uint32_t i = stage_count.fetch_add(1, std::memory_order_relaxed);
  if (i < stage_log.size()) stage_log[i] = Stage_Record{stage, band, rows};
}

template <typename Sample>
uint32_t ImagePipelineT<Sample>::stage_log_size() const {
  // After 130 records the counter says 130 but only 128 are stored, hence the limit.
  return std::min<uint32_t>(stage_count.load(std::memory_order_relaxed),
                            static_cast<uint32_t>(stage_log.size()));
}

// Pads a row to 4 bytes, that is 2 wide or 4 narrow samples. With three samples a pixel, 6 pixels
// make 18 samples: 18 when wide, 20 when narrow.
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
  // An installed hook replaces the built-in conversion completely and has to fill the work image
  // itself.
  if (demosaicCallback) {
    demosaicCallback(MakeFourCC('Y', 'Y', 'Y', 'Y'), static_cast<int>(w), static_cast<int>(h), raw,
                     work, sampleDepth, demosaicContext);
    return;
  }
  const uint32_t stride = work_stride(w);
  const unsigned spp = bytesPerPixel;
  for (uint32_t y = 0; y < h; ++y) {
    const Sample* in = raw + static_cast<size_t>(y) * w;
    // Input rows are packed at w samples, output rows are padded. Unless rowsTopDown is set, raw
    // row 0 lands in the last output row.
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
void ImagePipelineT<Sample>::ProcessImage(unsigned phase, const uint8_t* table, int method,
                                          uint32_t w, uint32_t h, const Sample* raw, Sample* work) {
  record(Pipeline_Stage::Demosaic, 0, static_cast<int32_t>(h));
  if (demosaicCallback) {
    demosaicCallback(GetRawFourCC(phase), static_cast<int>(w), static_cast<int>(h), raw, work,
                     sampleDepth, demosaicContext);
    return;
  }
  // Brings the phase into 0 to 3 for the kernels; the hook above gets its FourCC from the unmasked
  // value.
  phase &= 3u;
  const uint32_t maxv = max_sample();
  const size_t stride = work_stride(w);
  switch (method) {
    case 1:
      DemosaicVng<Sample>(phase, table, raw, work, w, h, maxv, bytesPerPixel, stride, rowsTopDown);
      break;
    case 2:
      DemosaicDirectional<Sample>(phase, table, raw, work, w, h, maxv, bytesPerPixel, stride,
                                  rowsTopDown);
      break;
    case 3:
      DemosaicHomogeneity<Sample>(homogeneity, phase, table, raw, work, w, h, maxv, bytesPerPixel,
                                  stride, rowsTopDown, ColorBGR);
      break;
    default:
      DemosaicBilinear<Sample>(phase, table, raw, work, w, h, maxv, bytesPerPixel, stride,
                               rowsTopDown);
  }
}

template <typename Sample>
void ImagePipelineT<Sample>::ApplyToneGrey(const Pipeline_Tables<Sample>& t, Sample* work,
                                           uint32_t w, uint32_t h) {
  record(Pipeline_Stage::ToneMono, 0, static_cast<int32_t>(h));
  // The zel:: prefix is needed: the member of the same name hides the kernel. The stage is logged
  // even when there is no tone table.
  if (t.tone) zel::ApplyToneGrey(t.tone->toneLut.data(), w, h, work, bytesPerPixel);
}

template <typename Sample>
void ImagePipelineT<Sample>::ApplyVignet(const Pipeline_Tables<Sample>& t, Sample* work,
                                         uint32_t w, uint32_t first, uint32_t rows,
                                         unsigned band) {
  record(Pipeline_Stage::Vignetting, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
  // Only on an image of the size the tables were built for.
  if (!t.vignet || t.vignet->width != w || first + rows > t.vignet->height) return;
  zel::ApplyVignet(*t.vignet, first, rows, work + size_t{first} * work_stride(w), sampleDepth,
                   bytesPerPixel, ColorBGR);
}

template <typename Sample>
void ImagePipelineT<Sample>::ColourToneRows(const Pipeline_Tables<Sample>& t, bool chrome,
                                            Sample* work, uint32_t w, uint32_t first,
                                            uint32_t rows, unsigned band) {
  Colour_Tone_Args<Sample> args;
  args.chrome = chrome;
  args.cameraColour = cameraColour;
  args.softwareTone = softwareTone;
  args.bgr = ColorBGR;
  for (int i = 0; i < 3; ++i) args.greyWeight[i] = greyWeight[i].data();
  // Plain pointers into the snapshot: t has to outlive the call, and a table that is not published
  // arrives as null.
  args.tone = t.tone.get();
  args.matrix = t.matrix.get();
  args.sampleDepth = sampleDepth;
  args.bytesPerPixel = bytesPerPixel;
  args.vector = avx2Kernels;
  ApplyColourTone(args, w, rows, work + size_t{first} * work_stride(w));
  record(Pipeline_Stage::ColorStage, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
}

template <typename Sample>
void ImagePipelineT<Sample>::LevelRangeRows(const Pipeline_Tables<Sample>& t, bool chrome,
                                            Sample* work, uint32_t w, uint32_t first,
                                            uint32_t rows, unsigned band) {
  // Unlike the tone and vignetting steps, this one is logged only when it really ran.
  if (!t.levels) return;
  ApplyLevelTables(chrome, *t.levels, w, rows, work + size_t{first} * work_stride(w),
                   bytesPerPixel, ColorBGR);
  record(Pipeline_Stage::LevelRange, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
}

template <typename Sample>
void ImagePipelineT<Sample>::CurveRows(const Curve_Table& curve, Sample* work, uint32_t w,
                                       uint32_t first, uint32_t rows, unsigned band) {
  // The curve pointers are borrowed from tables owned elsewhere; in a band they are kept alive by
  // the snapshot in band_job.
  Sample* at = work + size_t{first} * work_stride(w);
  if constexpr (kWide) {
    if (!curve.wide) return;
    ApplyCurveTable(curve.wide, w, rows, at, bytesPerPixel);
  } else {
    if (!curve.narrow) return;
    ApplyCurveTable(curve.narrow, w, rows, at, bytesPerPixel);
  }
  record(Pipeline_Stage::Curve, static_cast<uint8_t>(band), static_cast<int32_t>(rows));
}

// The order shapes the result: the histogram counts pixels after colour and tone but before level
// range and curve, so those two do not show in it. Bands run at the same time and change the work
// image in place, so their row ranges must not overlap.
template <typename Sample>
void ImagePipelineT<Sample>::RunBandSteps(unsigned band, Sample* work, uint32_t w, uint32_t first,
                                          uint32_t rows) {
  const Band_Job& job = band_job;
  const Pipeline_Tables<Sample>& t = job.tables;
  if (job.vignetting) ApplyVignet(t, work, w, first, rows, band);
  ColourToneRows(t, job.chrome, work, w, first, rows, band);
  // Passing false only collects this band's counts; the normalised histograms can be made once
  // every band is done.
  if (job.histogram) HistogramStats(band, job.chrome, work, w, first, rows, false);
  if (job.level_range) LevelRangeRows(t, job.chrome, work, w, first, rows, band);
  if (job.curve) CurveRows(job.curve_table, work, w, first, rows, band);
}

template <typename Sample>
bool ImagePipelineT<Sample>::TakeHistogramRequest() {
  std::scoped_lock lock(histogramLock);
  const bool requested = histogramRequest != 0;
  // Only bit 0 is used up. A request of 1 answers true once, while 2 keeps answering true until it
  // is changed elsewhere; 3 becomes 2.
  histogramRequest &= ~1u;
  return requested;
}

template <typename Sample>
Frame_Sizes ImagePipelineT<Sample>::FrameSizes(const Pixel_Rect* roi, int n) const {
  Frame_Sizes s{full_width, full_height, width, height};
  if (roi) {
    // The region is expected to have right >= left and bottom >= top, since a negative difference
    // would wrap to a huge unsigned size.
    s.w = s.W = static_cast<uint32_t>(roi->right - roi->left);
    s.h = s.H = static_cast<uint32_t>(roi->bottom - roi->top);
  }
  if (n >= 2) {
    // Division truncates, then the lowest bit is dropped: 1003 with binning 2 gives 501, then 500.
    // Without binning, odd sizes stay odd.
    for (uint32_t* v : {&s.w, &s.h, &s.W, &s.H}) *v = (*v / static_cast<uint32_t>(n)) & ~1u;
  }
  return s;
}

// Matches the extern template declarations in the header. Only members whose definitions are
// visible at this point are emitted here.
template class ImagePipelineT<uint8_t>;
template class ImagePipelineT<uint16_t>;

}  // namespace zel
