#pragma once
// The software image pipeline of a camera, in two twins: ImagePipeline8 for 8-bit samples and
// ImagePipeline16 for samples of 9 to 16 bits in 16-bit words. At most one exists per camera;
// the camera-control layer (PLHlperBase) creates it, sets its fields, runs its stages on each
// frame and releases it.
//
// This is the pipeline's plain form: the settings record, fields, locks, callbacks and worker
// threads are complete, the stages are the simplest that keep the frame path whole (bilinear
// demosaic, identity colour stage, plain histogram counts, plain balance measurements), and
// each stage records its call in the stage log, so the order of a frame's steps can be
// checked. The full stages replace these bodies behind the same calls.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "libperiluxprocam/Aligned_Buffer.h"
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

// A pixel rectangle: left, top, right, bottom (right and bottom exclusive). Pipeline
// rectangles count their rows from the bottom row of the frame.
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
  BalanceInitFromFrame,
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
  void SetLevelRange(const uint8_t low[4], const uint8_t high[4]);
  // Nonzero when a range other than the full one is set.
  int GetLevelRange(uint8_t low[4], uint8_t high[4]) const;
  bool LevelRangeFull() const;
  void ReportWhiteBalanceGain();
  void RebuildToneCurve();
  void RebuildColorMatrix();
  void UpdateWhiteBalance();
  void UpdateAuxRects();

  // ---- Worker threads. ----
  // Starts up to `count` workers (at most 3); the number that started. Bits 6 and 7 of the
  // process flags are set when one did, cleared when none did.
  unsigned PL_Start(unsigned count);
  void PL_Fini();
  void threadBottom(unsigned worker);

  // ---- Stages. ----
  void Demosaic(uint32_t width, uint32_t height, const Sample* raw, Sample* work);
  void ProcessImage(unsigned phase, const uint8_t* table, int method, uint32_t width,
                    uint32_t height, const Sample* raw, Sample* work);
  // The band steps of a colour frame on `rows` rows of the work image from row `first`.
  void RunBandSteps(unsigned band, Sample* work, uint32_t width, uint32_t first, uint32_t rows);
  void ApplyToneMono(Sample* work, uint32_t width, uint32_t height);
  void ApplyVignetting(Sample* work, uint32_t width, uint32_t first, uint32_t rows, unsigned band);
  void ComputeHistogram(unsigned band, const Sample* work, uint32_t width, uint32_t first,
                        uint32_t rows, bool mono);
  void MergeHistograms(uint32_t width, uint32_t height, bool mono, unsigned bands);
  void ApplyUsm(Sample* work, uint32_t width, uint32_t height);
  void HighlightAeRect(Sample* work, uint32_t width, uint32_t height);
  // The last steps of a frame on each output that is given, `width` x `height` pixels of
  // `bytesPerPixel` samples in buffer order: the flips, the negative, then a rotation (a
  // quarter turn leaves `height` pixels per row in `width` rows). The 8-bit output takes the
  // 8-bit kernels, the 16-bit one the 16-bit kernels.
  void TransformOutput(uint8_t* out8, uint16_t* out16, uint32_t width, uint32_t height);
  void BalanceInitFromFrame(uint8_t* rgb, const Pixel_Rect* roi, int binning, const void* raw);
  void WhiteBalanceFromSums(const double counts[3], const double sums[3]);
  void BlackBalanceFromSums(const double counts[3], const double sums[3]);
  void FinishBlackBalanceOnce();
  void FinishWhiteBalanceOnce();
  void ComputeFlatFieldTable(uint32_t width, uint32_t height);
  void AccumulateDarkFrame(const Sample* raw, uint32_t width, uint32_t height);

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
  bool colourMatrixOn = false;
  bool matrixChanged = false;
  // Set by the caller's thread, served and cleared by the frame pass.
  std::atomic<bool> awbRequest{false};
  std::atomic<bool> abbRequest{false};
  uint8_t highlightAeRect = 0;
  bool wbTablesOn = false;
  bool rawGainOn = false;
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
  int32_t matrixQ14[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  const Pixel_Rect* roiRect = nullptr;
  int32_t binFactor = 1;
  int32_t usmRadius = 2, usmThreshold = 0;
  Pixel_Rect aeRect, awbRect, abbRect;
  int32_t highlightCounter = 0;
  int32_t wbGain[3] = {256, 256, 256};
  int32_t wbInitGain[3] = {256, 256, 256};
  uint16_t gainMin = 100, gainMax = 100, defaultGain = 100;
  uint16_t aeMinGain = 100, aeMaxGain = 100, aeLastGain = 100;
  uint32_t timeMin = 0, maxExpoTime = 0, defaultExpoTime = 0;
  uint32_t aeMinTime = 0, aeMaxTime = 0, aeLastTime = 0;
  uint32_t currentExposure = 0;
  uint32_t aeStepCounter = 0;
  uint32_t aeSettleCount = 0;
  uint32_t aeProposedTime = 0;
  uint16_t aeProposedGain = 0;
  uint32_t aeStableCounter = 0;
  uint8_t bufferSamplesPerPixel = 3;

  // The four locks.
  std::mutex aeLock, ffcLock, dfcLock, histogramLock;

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
  Frame_Callback frameCallback = nullptr;
  void* frameContext = nullptr;
  Frame_Callback auxCallback = nullptr;
  void* auxContext = nullptr;
  PZELCAM_DEMOSAIC_CALLBACK demosaicCallback = nullptr;
  void* demosaicContext = nullptr;
  Gains_Hook wbGainCallback = nullptr;  // white-balance gains, with the pipeline's context
  PZELCAM_TEMPTINT_CALLBACK awbTempTintCallback = nullptr;
  PZELCAM_WHITEBALANCE_CALLBACK awbGainCallback = nullptr;
  void* awbContext = nullptr;
  Abb_Once_Hook abbDoneCallback = nullptr;
  void* abbContext = nullptr;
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
  // What the band steps of the current frame do, set before the bands are handed out.
  struct Band_Job {
    bool vignetting = false, histogram = false, level_range = false, curve = false;
    bool mono = false;
  } band_job;

  // Histograms: four of 256 normalised bins (grey, red, green, blue) and the per-band counts
  // (three workers and the calling thread) they are merged from.
  float histogram[4][256] = {};
  uint32_t band_counts[kWorkers + 1][4][256] = {};

  Calibration_State<Sample> flatField, darkField;

  // Conversion tables.
  std::vector<Sample> identity[3];
  std::vector<double> greyWeight[3];
  int32_t lumaExpand[256] = {};
  Aligned_Buffer<Sample> conversion;  // the work image when sizes or layouts differ
  // Scratch image of the quarter turns, made on first use and grown to the largest image
  // turned (a still may be larger than maxWidth x maxHeight).
  Aligned_Buffer<uint8_t> geometryBuffer;
  // The 32-byte kernels where the processor has them; cleared, the 16-byte ones, which give
  // the same images.
  bool avx2Kernels = CpuHasAvx2();
  const Sample* userTable = nullptr;  // the user linear table, owned by the control layer
  const Sample* userCurve = nullptr;  // the user curve table, owned by the control layer

  // What the last balance measurements handed over (counts and sums by colour).
  double lastWbCounts[3] = {}, lastWbSums[3] = {};
  double lastBbCounts[3] = {}, lastBbSums[3] = {};
  // Hot pixels found in the dark frame (sample indices).
  std::vector<uint32_t> hotPixels;

  // Vignetting.
  std::vector<float> vignetTable;
  bool vignetTablesBuilt = false;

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
// with the rectangles as the pixel rectangles now stand.
template <typename Sample>
bool ExportSettings(const ImagePipelineT<Sample>* pipeline, PipelineSettings* out);
// A record checked and brought into range, then copied into the pipeline under its
// auto-exposure lock. The worker bits of the process flags stay the pipeline's own: they tell
// whether its workers run.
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

// Gains relative to 256 for a colour temperature and tint.
void WhiteBalanceFromTempTint(int temperature, int tint, int gains[3]);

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

// With the pipeline's flicker-rounding switch on: 60 Hz (0) rounds to the nearest multiple of
// 25000/3 us, 50 Hz (1) to the nearest multiple of 10000 us, one step less when above the
// automatic-exposure maximum time; 2 or the switch off: unchanged.
template <typename Sample>
uint32_t RoundExposureForFlicker(const ImagePipelineT<Sample>& pipeline, uint32_t time);

// The hue (-180..180), saturation (0..255) and brightness (-64..64) of a pipeline; nonzero
// when the pipeline exists. The setter refuses values out of range (0) and otherwise rebuilds
// the colour matrix.
template <typename Sample>
int GetHSB(const ImagePipelineT<Sample>* pipeline, int* hue, int* saturation, int* brightness);
template <typename Sample>
int PL_SetHSB(ImagePipelineT<Sample>* pipeline, int hue, int saturation, int brightness);
// Contrast (-100..100) and gamma (20..180); nonzero on success, which rebuilds the tone curve.
template <typename Sample>
int PL_SetContrastGamma(ImagePipelineT<Sample>* pipeline, int contrast, int gamma);

// Stores the vignetting amount (-100..100) and midpoint (0..0.25) and rebuilds the table when
// vignetting is on; nonzero for an existing pipeline.
template <typename Sample>
int SetVignet(ImagePipelineT<Sample>* pipeline, double amount, double midpoint);
template <typename Sample>
void BuildVignetTable(ImagePipelineT<Sample>& pipeline, uint32_t width, uint32_t height,
                      std::vector<float>& table);

// One automatic-exposure step; leaves the proposal in the pipeline.
template <typename Sample>
void AutoExposure(ImagePipelineT<Sample>& pipeline, const Sample* raw, const Pixel_Rect* window);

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

// Black offsets subtracted from a raw frame, clamped at 0.
template <typename Sample>
void SubtractBlackOffset(uint32_t width, uint32_t height, Sample* raw, int offset);
template <typename Sample>
void SubtractBlackOffset(const uint8_t* table, unsigned phase, const int offsets[3], uint32_t width,
                         uint32_t height, Sample* raw);
// White-balance gains (256 = unity) on the raw mosaic, clamped at `max`.
template <typename Sample>
void ApplyRawWbGain(const uint8_t* table, unsigned phase, const int32_t gains[3], uint32_t width,
                    uint32_t height, Sample* raw, Sample max);

// A defect entry as the control layer keeps it.
struct Defect_Pixel {
  int32_t x, y, usable;
};
// Replaces each usable listed pixel inside the window by the mean of its same-colour
// neighbours two pixels away (the ones inside the frame).
template <typename Sample>
void CorrectDefectPixels(uint32_t count, const Defect_Pixel* entries, uint32_t width,
                         uint32_t height, Sample* raw, const Pixel_Rect* window, int pixel_code);

// Subtraction of a dark frame (clamped at 0) and repair of its hot pixels.
template <typename Sample>
void SubtractDarkFrame(uint32_t width, uint32_t height, Sample* raw, const Sample* dark);
template <typename Sample>
void RepairHotPixels(ImagePipelineT<Sample>& pipeline, uint32_t width, uint32_t height,
                     Sample* raw);

// The filmic tone curve x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14) and the sRGB
// encoding, each clamped to 0..1.
double FilmicToneMap(double x);
double SrgbEncode(double x);
// The internal curve tables from the camera's three curve constants: 256 bytes, and 2^depth
// 16-bit words.
void BuildCurveTable8(std::vector<uint8_t>& table, const double constants[3]);
void BuildCurveTable16(std::vector<uint16_t>& table, unsigned depth, const double constants[3]);

}  // namespace zel
