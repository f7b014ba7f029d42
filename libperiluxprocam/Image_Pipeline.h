#pragma once
// The software image pipeline of a camera, in two twins: ImagePipeline8 for 8-bit samples and
// ImagePipeline16 for samples of 9 to 16 bits in 16-bit words. At most one exists per camera;
// the camera-control layer (PLHlperBase) creates it, sets its fields, runs its stages on each
// frame and releases it.
//
// The tables the per-pixel steps read (tone, colour matrix, level range, white balance,
// vignetting) are built aside by the setters and published whole; a frame takes one snapshot
// of them, so it never sees a half-built table. Each stage records its call in the stage log,
// so the order of a frame's steps can be checked.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libperiluxprocam/Aligned_Buffer.h"
#include "libperiluxprocam/Demosaic_Kernels.h"
#include "libperiluxprocam/Pipeline_Kernels.h"
#include "libperiluxprocam/periluxprocam.h"

namespace zel {

// The settings every pipeline starts with and keeps across a rebuild: the head of the
// pipeline, exported and imported whole, and the 152-byte block of a preset record.
struct PipelineSettings {
  uint8_t processFlags;  // bit 2: user linear table, bits 6 and 7: worker threads running
  uint8_t aeTarget;
  uint16_t aeGain;
  uint32_t aeEnabled;
  uint32_t aeTime;  // microseconds
  int32_t hue;
  int32_t saturation;
  int32_t brightness;
  int32_t contrast;
  int32_t gamma;
  int32_t chrome;       // 1: monochrome output
  int32_t flipBits;     // bit 0 horizontal, bit 1 vertical
  int32_t temperature;  // or red gain (bits 0-15) and green gain (bits 16-31), each gain + 128
  int32_t tint;         // or blue gain + 128
  uint8_t levelLow[4];
  uint8_t levelHigh[4];
  uint32_t aeRectNorm[4];  // left, top, right, bottom in 1/10,000,000 of the frame
  uint32_t awbRectNorm[4];
  int32_t vignetEnable;
  int32_t reserved92;
  double vignetAmount;
  double vignetMidPoint;
  int32_t lightFrequency;  // 0: 60 Hz, 1: 50 Hz, 2: no flicker rounding
  uint32_t optionFlags;    // see kOption* below
  uint32_t abbRectNorm[4];
  int16_t blackLevel[3];
  uint8_t aeMode;
  uint8_t reserved143;
  int32_t aeStableThreshold;
  uint8_t padding[4];
};
// Every field at its place in the record: presets saved by one build are read by another.
static_assert(sizeof(PipelineSettings) == 152, "the settings block is part of a preset record");
static_assert(
    offsetof(PipelineSettings, processFlags) == 0 && offsetof(PipelineSettings, aeTarget) == 1 &&
        offsetof(PipelineSettings, aeGain) == 2 && offsetof(PipelineSettings, aeEnabled) == 4 &&
        offsetof(PipelineSettings, aeTime) == 8 && offsetof(PipelineSettings, hue) == 12 &&
        offsetof(PipelineSettings, saturation) == 16 &&
        offsetof(PipelineSettings, brightness) == 20 &&
        offsetof(PipelineSettings, contrast) == 24 && offsetof(PipelineSettings, gamma) == 28 &&
        offsetof(PipelineSettings, chrome) == 32 && offsetof(PipelineSettings, flipBits) == 36 &&
        offsetof(PipelineSettings, temperature) == 40 && offsetof(PipelineSettings, tint) == 44 &&
        offsetof(PipelineSettings, levelLow) == 48 && offsetof(PipelineSettings, levelHigh) == 52 &&
        offsetof(PipelineSettings, aeRectNorm) == 56 &&
        offsetof(PipelineSettings, awbRectNorm) == 72 &&
        offsetof(PipelineSettings, vignetEnable) == 88 &&
        offsetof(PipelineSettings, reserved92) == 92 &&
        offsetof(PipelineSettings, vignetAmount) == 96 &&
        offsetof(PipelineSettings, vignetMidPoint) == 104 &&
        offsetof(PipelineSettings, lightFrequency) == 112 &&
        offsetof(PipelineSettings, optionFlags) == 116 &&
        offsetof(PipelineSettings, abbRectNorm) == 120 &&
        offsetof(PipelineSettings, blackLevel) == 136 &&
        offsetof(PipelineSettings, aeMode) == 142 &&
        offsetof(PipelineSettings, reserved143) == 143 &&
        offsetof(PipelineSettings, aeStableThreshold) == 144 &&
        offsetof(PipelineSettings, padding) == 148,
    "a moved field would corrupt the presets users keep");
// The bytes that travel with the settings; the padding behind them is not part of them.
inline constexpr size_t kSettingsBytes = offsetof(PipelineSettings, padding);

// Bits of PipelineSettings::optionFlags (the process flags of the control layer).
inline constexpr uint32_t kOptionNegative = 0x01;
inline constexpr uint32_t kOptionRotate90 = 0x08;
inline constexpr uint32_t kOptionRotate180 = 0x10;
inline constexpr uint32_t kOptionRotate270 = 0x20;
inline constexpr uint32_t kOptionCgBit0 = 0x40;
inline constexpr uint32_t kOptionCurveLinear = 0x80;
inline constexpr uint32_t kOptionCurvePoly = 0x100;
inline constexpr uint32_t kOptionCgBit1 = 0x200;
inline constexpr uint32_t kOptionLowNoise = 0x4000;
inline constexpr uint32_t kOptionFormatShift = 16;  // bits 16 to 19: pixel format code
inline constexpr uint32_t kOptionUsmShift = 20;     // bits 20 to 28: unsharp-mask amount
// processFlags bits: 0x3F on a new pipeline; bits 6 and 7 while worker threads run (the
// frame pass hands out bands only with bit 7).
inline constexpr uint8_t kProcessLinear = 0x04;
inline constexpr uint8_t kProcessCreated = 0x3F;
inline constexpr uint8_t kProcessWorkers = 0xC0;

// A pixel rectangle: left, top, right, bottom (right and bottom exclusive). Rows count from
// the top of the frame, as the sensor delivers it (raw row 0 first) and as a region of
// interest is given.
struct Pixel_Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Pixel_Rect&, const Pixel_Rect&) = default;
};

// The stages of a frame, as the stage log records them.
enum class Pipeline_Stage : uint8_t {
  FlatFieldCapture,
  FlatFieldCorrect,
  DarkFieldCapture,
  DarkFieldCorrect,
  BlackBalanceOnce,
  BlackOffset,
  WhiteBalanceOnce,
  RawWbGain,
  UserLut,
  Demosaic,
  Vignetting,
  ToneMono,
  ColorStage,
  Histogram,
  LevelRange,
  Curve,
  FrameCallback,
  Usm,
  HighlightAeRect,
  Resize,
  TransformOutput,
  Narrow,
  RawHistogram,
};

struct Stage_Record {
  Pipeline_Stage stage;
  uint8_t band;  // 0: the calling thread, 1 to 3: worker thread
  int32_t rows;  // rows the call covered, where it covers rows
};

// Callbacks the pipeline raises.
using Ae_Result_Callback = void (*)(uint16_t gain, void* context);
using Pipeline_Notify = void (*)(void* context);
using Black_Balance_Callback = void (*)(const int16_t levels[3], void* context, double average,
                                        uint32_t area);
using Frame_Callback = void (*)(void* image, int width, int height, int mono, void* context);
using Matrix_Hook = void (*)(const double m[9], void* context);
using Gains_Hook = void (*)(const int gains[3], void* context);
using Tone_Hook = void (*)(const uint16_t* table, unsigned entries, void* context);
using Wb_Once_Hook = void (*)(const double sums[3], void* context);
// The one-shot black balance's result: the three levels.
using Abb_Once_Hook = void (*)(const uint16_t levels[3], void* context);
// Full-depth histograms: 2^depth counts of grey (the depth code with 0x8000) or of red, green
// and blue one after the other; `bytes` per histogram.
using Raw_Histogram_Callback = void (*)(const uint32_t* counts, unsigned depth_code, void* context,
                                        unsigned bytes);

// True when the processor runs AVX2 instructions.
bool CpuHasAvx2();

// Dark-field or flat-field state of a pipeline.
template <typename Sample>
struct Calibration_State {
  bool capture = false;  // frames are being accumulated
  bool enabled = false;  // correction on
  bool ready = false;    // correction data present
  uint8_t frames_to_average = 1;
  uint8_t frames_captured = 0;
  std::vector<uint32_t> accumulator;  // per pixel sums of the captured frames
  std::vector<uint32_t> factors;      // flat field: 16.16 factors, 65536 = 1.0
  std::vector<Sample> dark;           // dark field: the averaged dark frame
  uint8_t depth = 8;
  uint8_t pixel_code = 0;
  uint32_t width = 0, height = 0;
  void drop() {
    ready = false;
    enabled = false;
    capture = false;
    frames_captured = 0;
    accumulator.clear();
    factors.clear();
    dark.clear();
  }
};

// The tables one frame works with, taken together.
template <typename Sample>
struct Pipeline_Tables {
  std::shared_ptr<const Tone_Table<Sample>> tone;
  std::shared_ptr<const Matrix_Table<Sample>> matrix;
  std::shared_ptr<const Level_Tables<Sample>> levels;
  std::shared_ptr<const Wb_Tables<Sample>> wb;
  std::shared_ptr<const Vignet_Tables> vignet;  // null: vignetting tables not built
  // The caller's curves (null: none): 256 bytes and 65536 words.
  std::shared_ptr<const std::vector<uint8_t>> userCurve8;
  std::shared_ptr<const std::vector<uint16_t>> userCurve16;
};

// A frame that arrived as RGB: `bytes_per_pixel` bytes a pixel (red, green, blue, or blue,
// green, red with `bgr`), rows padded to 4 bytes, with the raw luma/chroma frame (two bytes a
// pixel) it was made from and the trailer behind that.
struct Rgb_Frame {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
  bool top_down = true, bgr = false;
  const uint8_t* raw = nullptr;
  unsigned bytes_per_pixel = 3;
};

// The sizes of one frame: processed (w x h, the frame as it arrives) and delivered (W x H).
struct Frame_Sizes {
  uint32_t w = 0, h = 0, W = 0, H = 0;
};

// Which curve table a depth takes: 8-bit entries for depth 8, 16-bit ones otherwise; null
// when no curve applies.
struct Curve_Table {
  const uint8_t* narrow = nullptr;
  const uint16_t* wide = nullptr;
};

template <typename Sample>
class ImagePipelineT {
 public:
  using value_type = Sample;
  static constexpr bool kWide = sizeof(Sample) == 2;
  static constexpr unsigned kWorkers = 3;

  ImagePipelineT();
  ~ImagePipelineT();
  ImagePipelineT(const ImagePipelineT&) = delete;
  ImagePipelineT& operator=(const ImagePipelineT&) = delete;

  // ---- Settings (see also ImportSettings, ExportSettings, GetDefaultSettings below). ----
  void SetAeUpperLimits(uint32_t time, uint16_t gain);
  void PL_SetByteOrder(bool bgr);
  // A pair with low not below high is stored as 0 and 255; the level tables follow unless
  // the camera applies the range itself.
  void SetLevelRange(const uint8_t low[4], const uint8_t high[4]);
  // Nonzero when a range other than the full one is set.
  int GetLevelRange(uint8_t low[4], uint8_t high[4]) const;
  bool LevelRangeFull() const;

  // The table builders: each builds from the stored settings and publishes the result.
  // The white-balance tables from wbGain x wbInitGain, with the gains handed to a camera
  // that balances itself.
  void ReportWhiteBalanceGain();
  // wbGain from the settings (temperature and tint, or the record's gains limited to 1..255),
  // then ReportWhiteBalanceGain.
  void UpdateWhiteBalance();
  void RebuildToneCurve();
  void BuildHsbMatrix();
  void BuildLevelTables();
  // The vignetting tables for a width x height image from the stored amount and midpoint.
  void BuildVignetTable(uint32_t width, uint32_t height);
  // Everything that follows from the settings, after a record was applied or at set-up:
  // rectangles, white-balance gains (from the record, or as they stand), level tables,
  // white-balance tables, colour matrix, tone curve, vignetting tables.
  void RefreshAllTables(bool fromRecord);
  // The three pixel rectangles from the normalised ones of the settings.
  void UpdateAuxRects();
  // A rectangle in 1/10,000,000 of the pipeline's width and height to pixels, each
  // coordinate rounded half up and kept inside the image, left and top the smaller.
  Pixel_Rect RectFromNorm(const uint32_t norm[4]) const;
  // The curve table for samples of `depth` bits, from the tables `t` (which keep it alive).
  Curve_Table GetCurveTable(unsigned depth, const Pipeline_Tables<Sample>& t) const;
  // The caller's curves from now on (either may be null).
  void SetUserCurves(std::shared_ptr<const std::vector<uint8_t>> curve8,
                     std::shared_ptr<const std::vector<uint16_t>> curve16);

  // The tables now published.
  Pipeline_Tables<Sample> tables() const;

  // ---- Worker threads. ----
  // Starts up to `count` workers (at most 3); the number that started. Bits 6 and 7 of the
  // process flags are set when one did, cleared when none did.
  unsigned PL_Start(unsigned count);
  void PL_Fini();
  void threadBottom(unsigned worker);

  // ---- Stages. ----
  // The monochrome step: the user hook (FourCC "YYYY"), or each sample copied to its pixel.
  void Demosaic(uint32_t width, uint32_t height, const Sample* raw, Sample* work);
  // The colour demosaic of a mosaic of pattern `phase`: the user hook alone when one is set,
  // else method 1 (gradients), 2 (directional), 3 (homogeneity) or, for any other value, the
  // bilinear method.
  void ProcessImage(unsigned phase, const uint8_t* table, int method, uint32_t width,
                    uint32_t height, const Sample* raw, Sample* work);
  // The band steps of a colour frame on `rows` rows of the work image from row `first`, with
  // the tables of band_job.
  void RunBandSteps(unsigned band, Sample* work, uint32_t width, uint32_t first, uint32_t rows);
  // The steps of a band, one at a time, on `rows` rows of the work image from row `first`;
  // each notes itself in the stage log with `band`.
  void ColourToneRows(const Pipeline_Tables<Sample>& t, bool chrome, Sample* work, uint32_t width,
                      uint32_t first, uint32_t rows, unsigned band);
  void LevelRangeRows(const Pipeline_Tables<Sample>& t, bool chrome, Sample* work, uint32_t width,
                      uint32_t first, uint32_t rows, unsigned band);
  void CurveRows(const Curve_Table& curve, Sample* work, uint32_t width, uint32_t first,
                 uint32_t rows, unsigned band);
  // The histogram request of this frame: taken when the request word is not 0, whose bit 0
  // (a single histogram) is then cleared.
  bool TakeHistogramRequest();
  void ApplyToneGrey(const Pipeline_Tables<Sample>& t, Sample* work, uint32_t width,
                     uint32_t height);
  void ApplyVignet(const Pipeline_Tables<Sample>& t, Sample* work, uint32_t width, uint32_t first,
                   uint32_t rows, unsigned band);
  // Counts of one band into that band's own count arrays (band 0: the calling thread); with
  // `finalise` the normalised histograms are written from them at once.
  void HistogramStats(unsigned band, bool chrome, const Sample* work, uint32_t width,
                      uint32_t first, uint32_t rows, bool finalise);
  // The normalised histograms from the counts of the calling thread and `bands` workers.
  void FinishHistogram(uint32_t width, uint32_t height, bool chrome, unsigned bands);
  // Full-depth counts handed to rawHistogramCallback.
  void RawHistogram(const Sample* work, uint32_t width, uint32_t rows, bool chrome);
  void UnsharpMask(Sample* work, uint32_t width, uint32_t height);
  void HighlightAeRect(Sample* work, uint32_t width, uint32_t height);
  // The last steps of a frame on each output that is given, `width` x `height` pixels of
  // `bytesPerPixel` samples in buffer order: the flips, the negative, then a rotation (a
  // quarter turn leaves `height` pixels per row in `width` rows). The 8-bit output takes the
  // 8-bit kernels, the 16-bit one the 16-bit kernels.
  void TransformOutput(uint8_t* out8, uint16_t* out16, uint32_t width, uint32_t height);
  // The sizes of a frame of this pipeline: the whole frame, or the region `roi` for both
  // sizes, each divided by the binning factor and rounded down to even.
  Frame_Sizes FrameSizes(const Pixel_Rect* roi, int binning) const;
  // The pass of a frame that arrived as RGB: `rgb` holds it in this pipeline's layout (rows
  // bottom-up unless rowsTopDown, padded to 4 bytes, bytesPerPixel bytes a pixel in the
  // ColorBGR order) at the processed size of `sizes`; it is corrected and coloured in place,
  // then delivered into `output` (which may be `rgb` itself when the sizes agree). `received`
  // is the luma/chroma frame it was made from, read for the camera's statistics trailer. A
  // still takes no calibration, statistics, histograms or highlight.
  void ProcessRgbFrame(uint8_t* rgb, const Frame_Sizes& sizes, const Pixel_Rect* roi, int binning,
                       const uint8_t* received, uint8_t* output, bool still = false)
    requires(!kWide);
  // The one-shot balances over the white-balance or black-balance rectangle of an RGB frame,
  // which must lie inside the region `roi` when one is given; each ends with its report.
  void WhiteBalanceInitBmp(const Rgb_Frame& frame, const Pixel_Rect* roi);
  void BlackBalanceInitBmp(const Rgb_Frame& frame, const Pixel_Rect* roi);
  // Counts and sums in red, green, blue order.
  void WhiteBalanceFromSums(const double counts[3], const double sums[3]);
  void BlackLevelsFromSums(const double counts[3], const double sums[3]);
  // The one-shot results to their callbacks; each ends its request.
  void NotifyWhiteBalance();
  void NotifyBlackBalance();

  // ---- Calibration (the frame pass holds the lock of the kind). ----
  // One frame of a dark capture; the Nth builds the dark frame and its hot-pixel list.
  void CaptureDarkFrame(const Sample* raw, uint32_t width, uint32_t height, unsigned phase);
  // The per-channel dark planes (red, green, blue) of RGB input from its three sum planes,
  // which are in the frame's byte order.
  void CaptureDarkFrameRgb(uint32_t width, uint32_t height);
  // The flat-field gains from the sums of a finished flat capture; per colour on a colour
  // sensor, over the whole frame on a monochrome one.
  void BuildFlatFieldGains(uint32_t width, uint32_t height, unsigned phase);
  // Dark subtraction and hot-pixel repair of a raw frame.
  void FixHotPixels(uint32_t width, uint32_t height, Sample* frame) const;
  // The camera's defect pixels in a raw frame of pixel code `code` (0 to 4, 9 and 10 raw; 6
  // and 11 luma/chroma), the frame being the window `roi` of the sensor when one is given.
  void FixDefectPixels(uint32_t count, const Defect_Pixel* list, uint32_t width, uint32_t height,
                       Sample* frame, const Pixel_Rect* roi, int code) const;

  // ---- Stage log. ----
  void record(Pipeline_Stage stage, uint8_t band = 0, int32_t rows = 0);
  void clear_stage_log() { stage_count.store(0, std::memory_order_relaxed); }
  uint32_t stage_log_size() const;

  Sample max_sample() const { return static_cast<Sample>((1u << sampleDepth) - 1u); }
  // Row pitch of the work image in samples.
  uint32_t work_stride(uint32_t width) const;

  // ---- Fields the control layer and the handle set or read directly. ----
  PipelineSettings settings{};
  uint8_t sampleDepth = 8;
  uint8_t cameraDepth = 8;
  uint8_t inputFormat = 0;
  bool formatSupported[12] = {};
  bool usb3Camera = false;
  bool cameraColour = false;  // the camera's own image processor does tone and colour
  bool cameraBlack = false;   // the camera reports black-balance sums
  bool softwareTone = false;  // the tone curve stays in software on such a camera
  bool colourSensor = true;
  bool lightFrequencyOn = false;  // flicker rounding of exposure times
  bool wbTempTintMode = false;
  bool defaultAe = false;
  bool curveTableOn = false;
  bool workersAllowed = true;
  bool rowsTopDown = false;
  bool ColorBGR = false;
  bool cgCapable = false;
  bool cameraLevelRange = false;
  bool lowNoiseDefault = false;
  bool colourMatrixOn = false;  // a colour matrix was set: the matrix step always runs
  // Set by the caller's thread, served and cleared by the frame pass.
  std::atomic<bool> awbRequest{false};
  std::atomic<bool> abbRequest{false};
  uint8_t highlightAeRect = 0;
  uint8_t cgDefault = 1;
  int32_t bayerPattern = 0;  // 0 GBRG, 1 RGGB, 2 BGGR, 3 GRBG; 4 monochrome
  uint8_t bayerColourTable[16] = {};
  int32_t demosaicVideo = 0, demosaicStill = 0;
  uint32_t outputFormat = 0;  // 0 RGB24, 1 RGB48, 2 RGB32, 3 grey 8, 4 grey 16
  uint8_t bytesPerPixel = 3;
  uint32_t full_width = 0, full_height = 0;  // frames as the sensor delivers them
  uint32_t width = 0, height = 0;            // images as the pipeline delivers them
  uint32_t maxWidth = 0, maxHeight = 0;
  double colourMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Pixel_Rect* roiRect = nullptr;
  int32_t binFactor = 1;
  int32_t usmRadius = 2, usmThreshold = 0;
  // In pixels of the processed image; written and read under aeLock.
  Pixel_Rect aeRect, awbRect, abbRect;
  Pixel_Rect ae_rect() const { return locked_rect(aeRect); }
  Pixel_Rect awb_rect() const { return locked_rect(awbRect); }
  Pixel_Rect abb_rect() const { return locked_rect(abbRect); }
  uint32_t highlightCounter = 0;
  // The white-balance gains: the record's (1..255, 128 = unity) in gain mode, derived from
  // temperature and tint (256 = 1.0) otherwise; only their ratios count.
  int32_t wbGain[3] = {128, 128, 128};
  int32_t wbInitGain[3] = {256, 256, 256};
  uint16_t gainMin = 100, gainMax = 100, defaultGain = 100;
  uint16_t aeMinGain = 100, aeMaxGain = 100, aeLastGain = 100;
  uint32_t timeMin = 0, maxExpoTime = 0, defaultExpoTime = 0;
  uint32_t aeMinTime = 0, aeMaxTime = 0, aeLastTime = 0;
  uint32_t currentExposure = 0;
  // The automatic-exposure search (under aeLock): its state 0..4, frames since the last
  // applied change, the four reference points (brightness, time, gain) and the brightness
  // when they were last moved.
  int32_t aeStatus = 0;
  uint32_t aeFrameCount = 0;
  int32_t aeRefBri[4] = {}, aeRefGain[4] = {};
  int64_t aeRefExpTime[4] = {};
  int32_t aeLastBri = 0;
  uint8_t bufferSamplesPerPixel = 3;

  // The four locks. aeLock guards the automatic-exposure state and the three rectangles.
  mutable std::mutex aeLock;
  std::mutex ffcLock, dfcLock, histogramLock;

  // Callbacks.
  Ae_Result_Callback aeResultCallback = nullptr;
  void* aeResultContext = nullptr;
  Pipeline_Notify ffcChangedCallback = nullptr;
  Pipeline_Notify dfcChangedCallback = nullptr;
  void* calibrationContext = nullptr;
  Black_Balance_Callback blackBalanceCallback = nullptr;
  void* blackBalanceContext = nullptr;
  PZELCAM_HISTOGRAM_CALLBACK histogramCallback = nullptr;
  void* histogramContext = nullptr;
  uint32_t histogramRequest = 0;  // bit 0: histogram of the next frame
  Raw_Histogram_Callback rawHistogramCallback = nullptr;
  void* rawHistogramContext = nullptr;
  Frame_Callback frameCallback = nullptr;
  void* frameContext = nullptr;
  Frame_Callback auxCallback = nullptr;
  void* auxContext = nullptr;
  PZELCAM_DEMOSAIC_CALLBACK demosaicCallback = nullptr;
  void* demosaicContext = nullptr;
  PZELCAM_TEMPTINT_CALLBACK awbTempTintCallback = nullptr;
  PZELCAM_WHITEBALANCE_CALLBACK awbGainCallback = nullptr;
  void* awbContext = nullptr;
  Abb_Once_Hook abbDoneCallback = nullptr;
  void* abbContext = nullptr;
  // Hand-overs to a camera that applies colour itself (cameraColour).
  Matrix_Hook matrixHook = nullptr;
  Gains_Hook wbGainHook = nullptr;
  Wb_Once_Hook wbOnceHook = nullptr;
  Tone_Hook toneCurveHook = nullptr;
  void* hookContext = nullptr;

  // Worker threads: each with its own lock and condition, all sharing one lock, condition
  // and counter of finished bands.
  struct Worker {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool go = false;
    Sample* work = nullptr;
    uint32_t width = 0, first = 0, rows = 0;
  };
  std::array<Worker, kWorkers> workers;
  std::mutex doneLock;
  std::condition_variable doneCondition;
  uint32_t doneCount = 0;
  unsigned workerCount = 0;
  std::atomic<bool> workersRunning{false};
  bool multiThreaded = false;
  // What the band steps of the current frame do and the tables they use, set before the
  // bands are handed out.
  struct Band_Job {
    bool vignetting = false, histogram = false, level_range = false, curve = false;
    bool chrome = false;
    Pipeline_Tables<Sample> tables;
    Curve_Table curve_table;
  } band_job;

  // Histograms: four of 256 normalised bins (grey, red, green, blue) and the per-band counts
  // (three workers and the calling thread) they are made from.
  float histogram[4][256] = {};
  uint32_t band_counts[kWorkers + 1][4][256] = {};

  Calibration_State<Sample> flatField, darkField;
  // Hot pixels found in the dark frame.
  std::vector<Hot_Pixel> hotPixels;

  // Conversion tables over every sample value, made with the pipeline.
  std::vector<double> greyWeight[3];  // v x 0.299, v x 0.587, v x 0.114
  int32_t lumaExpand[256] = {};       // (v - 16) x 1.164, truncated
  Aligned_Buffer<Sample> conversion;  // the work image when sizes or layouts differ
  // Scratch image of the quarter turns, made on first use and grown to the largest image
  // turned (a still may be larger than maxWidth x maxHeight).
  Aligned_Buffer<uint8_t> geometryBuffer;
  // The two images of the unsharp mask (horizontal pass, blur) and the counts of the
  // full-depth histograms, made on first use and grown to the largest image.
  std::vector<Sample> usmImages[2];
  std::vector<uint32_t> rawHistogramCounts;
  // The work images of demosaic method 3, made on its first frame and grown to the largest.
  Homogeneity_Buffers<Sample> homogeneity;
  // The 32-byte kernels where the processor has them; cleared, the 16-byte ones, which give
  // the same images.
  bool avx2Kernels = CpuHasAvx2();
  const Sample* userTable = nullptr;  // the user linear table, owned by the control layer

  // What the last balance measurements handed over (counts and sums by colour).
  double lastWbCounts[3] = {}, lastWbSums[3] = {};
  double lastBbCounts[3] = {}, lastBbSums[3] = {};

  // The internal curve tables, built at creation when the curve is on: 256 entries, and
  // 2^cameraDepth entries when the camera is deeper than 8 bits.
  std::vector<uint8_t> curveTable8;
  std::vector<uint16_t> curveTable16;

  // Stage log.
  std::array<Stage_Record, 128> stage_log{};
  std::atomic<uint32_t> stage_count{0};

 private:
  void stop_workers();
  template <typename T>
  void transform_one(T* image, uint32_t width, uint32_t height);
  Pixel_Rect locked_rect(const Pixel_Rect& r) const {
    std::scoped_lock lock(aeLock);
    return r;
  }
  // A table set in force from now on; the one it replaces is freed outside the lock.
  template <typename Table>
  void publish(std::shared_ptr<const Table> Pipeline_Tables<Sample>::*slot,
               std::shared_ptr<const Table> table) {
    std::shared_ptr<const Table> replaced;
    std::scoped_lock lock(tablesLock);
    replaced = std::move(published.*slot);
    published.*slot = std::move(table);
  }
  // wbGain from temperature and tint, or in gain mode from the record (`from_record`) or as
  // they stand, limited to 1..255; unity on a monochrome sensor.
  void take_wb_gains(bool from_record);
  // The counts and sums of an RGB frame's rectangle: of its pixels, of the camera's trailer
  // (at `trailer_at` behind the raw frame) or nothing (zeros); false when the rectangle was
  // unusable.
  enum class Sums { pixels, camera, zero };
  bool rgb_sums(const char* name, const Pixel_Rect& rect, const Rgb_Frame& frame,
                const Pixel_Rect* roi, uint32_t trailer_at, Sums source, double counts[3],
                double sums[3]);

  // The published tables, swapped whole under their lock.
  mutable std::mutex tablesLock;
  Pipeline_Tables<Sample> published;
};

using ImagePipeline8 = ImagePipelineT<uint8_t>;
using ImagePipeline16 = ImagePipelineT<uint16_t>;

extern template class ImagePipelineT<uint8_t>;
extern template class ImagePipelineT<uint16_t>;

// ---- Settings record, rectangles and reports of a pipeline. ----

// Each is false, and changes nothing, for a null pipeline or record.
// The defaults of this pipeline into all 152 bytes of `out`.
template <typename Sample>
bool GetDefaultSettings(const ImagePipelineT<Sample>* pipeline, PipelineSettings* out);
// The pipeline's settings into the first 148 bytes of `out` (the padding stays as it was),
// with the rectangles as the pixel rectangles now stand and, in gain mode, the gains.
template <typename Sample>
bool ExportSettings(const ImagePipelineT<Sample>* pipeline, PipelineSettings* out);
// A record checked and brought into range, then copied into the pipeline under its
// auto-exposure lock, and every table rebuilt from it. The worker bits of the process flags
// stay the pipeline's own: they tell whether its workers run.
template <typename Sample>
bool ImportSettings(ImagePipelineT<Sample>* pipeline, const PipelineSettings* record);

// A rectangle in 1/10,000,000 of the pipeline's width (left, right) and height (top, bottom).
struct Norm_Rect {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Norm_Rect&, const Norm_Rect&) = default;
};
// Rounded to the nearest unit; a coordinate that does not fit in 32 bits, or of a zero
// width or height, is 0. All zeros for a null pipeline.
template <typename Sample>
Norm_Rect RectToNorm(const ImagePipelineT<Sample>* pipeline, const Pixel_Rect& rect);

// The widest raw depth of the pixel formats supported (by pixel-format code): 16, 14, 12
// (code 2 or 10), 10 or 8.
uint8_t DepthFromFlags(const bool supported[12]);

// Hands a changed automatic exposure to the hook installed for it, with the pipeline's gain.
template <typename Sample>
void ReportExposure(ImagePipelineT<Sample>* pipeline);

// ---- Free routines of the pipeline. ----

// Deep-pixel demosaic of the handle-free functions: order index `p` (1 "RGGB", 2 "BGGR",
// 3 "GRBG", 0 any other), the 16-byte colour table (entry 4p + 2 x column parity + row
// parity; 0 blue, 1 green, 2 red), input of one word per pixel below 2^bits; writes the image
// bottom-up, each pixel `channels` words in blue, green, red order (a fourth word is left as
// it is), rows padded to an even number of words.
void StandaloneDemosaic(int p, const uint8_t* table, int width, int height, const uint16_t* input,
                        uint16_t* output, unsigned bits, unsigned channels);
// The 8-bit form behind Zelcam_deBayer: rows padded to 4 bytes, bottom-up.
void StandaloneDemosaic8(int p, const uint8_t* table, int width, int height, const uint8_t* input,
                         uint8_t* output, unsigned channels);

// Each of `height` rows of width x channels words shifted right by (bits - 8) and cut to 8
// bits; input rows of width x channels words rounded up to even, output rows rounded up to 4.
void NarrowSamplesTo8(const uint16_t* input, uint8_t* output, int width, int height, int channels,
                      int bits);

// The pattern index after moving the origin of a mosaic by (x, y).
unsigned BayerPhaseAfterCrop(unsigned pattern, uint32_t x, uint32_t y);
// "GBRG", "RGGB", "BGGR", "GRBG" for 0 to 3 (any other index: "GRBG").
uint32_t GetRawFourCC(unsigned pattern);
// The FourCC of four characters, first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// The colour table of a pipeline for the byte order: 16 entries for the four patterns.
void FillBayerColourTable(uint8_t table[16], bool bgr);

// An exposure time in whole periods of mains flicker when the model quantises and the light
// frequency is 0 (1/120 s) or 1 (1/100 s): rounded half up, one period at least, one period
// less where that would pass the model's longest exposure; otherwise unchanged.
template <typename Sample>
uint32_t QuantiseExpoTime(const ImagePipelineT<Sample>& pipeline, uint32_t time);

// The hue (-180..180), saturation (0..255) and brightness (-64..64) of a pipeline; nonzero
// when the pipeline exists. The setters clamp their values into range, store them and rebuild
// what depends on them; on a monochrome sensor PL_SetHSB stores nothing.
template <typename Sample>
int GetHSB(const ImagePipelineT<Sample>* pipeline, int* hue, int* saturation, int* brightness);
template <typename Sample>
int PL_SetHSB(ImagePipelineT<Sample>* pipeline, int hue, int saturation, int brightness);
// Contrast (-100..100) and gamma (20..180).
template <typename Sample>
int PL_SetContrastGamma(ImagePipelineT<Sample>* pipeline, int contrast, int gamma);

// Stores the vignetting amount (-100..100) and midpoint (0..0.25) and rebuilds the tables
// when vignetting is on; nonzero for an existing pipeline.
template <typename Sample>
int SetVignet(ImagePipelineT<Sample>* pipeline, double amount, double midpoint);

// The mean brightness (0..255) of the exposure rectangle of a raw frame by the pipeline's
// input format, rows top-down, the frame being the window `roi` of the sensor when one is
// given; false when there is nothing to measure (a rectangle outside the region or empty, an
// input format without a measure).
template <typename Sample>
bool AverageIntensity(const ImagePipelineT<Sample>& pipeline, const Sample* raw,
                      const Pixel_Rect* roi, int* brightness);
// One automatic-exposure step on a raw frame (rows top-down, the window `roi` of the sensor
// when one is given), with aeLock held: it measures the exposure rectangle and moves
// settings.aeTime and settings.aeGain.
template <typename Sample>
void AutoExposure(ImagePipelineT<Sample>& pipeline, const Sample* raw, const Pixel_Rect* roi);

// The processed image (in_width x in_height, `input`) at the delivered size (out_width x
// out_height, `output`), pixels of `samples_per_pixel` samples. The same size is a copy;
// narrower rows average the in_width / out_width source pixels of each output pixel (from
// the centred start); more rows (at the same or a narrower width) repeat every source row
// and fill between two with their mean; any other change of size takes the nearest pixel.
// Output and input are two images.
template <typename Sample>
void ResizeImageRows(uint32_t out_width, uint32_t out_height, uint32_t in_width, uint32_t in_height,
                     Sample* output, const Sample* input, unsigned samples_per_pixel);

// Replaces each sample by its table entry.
template <typename Sample>
void ApplyLut(Sample* samples, size_t count, const Sample* table);
inline void ApplyLut16(uint16_t* samples, size_t count, const uint16_t* table) {
  ApplyLut(samples, count, table);
}

// The black levels (red, green, blue) subtracted from a raw mosaic of pattern `pattern`, each
// sample from its colour's level and 0 where it is not above it. The 8-bit form takes the low
// byte of each level.
void SubtractBlackRaw8(unsigned pattern, const uint16_t levels[3], uint32_t width, uint32_t height,
                       uint8_t* raw);
void SubtractBlackRaw16(unsigned pattern, const uint16_t levels[3], uint32_t width,
                        uint32_t height, uint16_t* raw);

// The filmic tone curve x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14) and the sRGB
// encoding, each clamped to 0..1.
double FilmicToneMap(double x);
double SrgbEncode(double x);
// The internal curve tables from the camera's three curve constants: 256 bytes, and 2^depth
// 16-bit words.
void BuildCurveTable8(std::vector<uint8_t>& table, const double constants[3]);
void BuildCurveTable16(std::vector<uint16_t>& table, unsigned depth, const double constants[3]);

}  // namespace zel
