#pragma once
// The camera-control layer of every camera object: between the handle (BaseImpl) and the
// model's sensor class. It keeps the model's limits and the hardware settings last applied,
// owns the one active software pipeline (8-bit or wide), selects the defect-pixel list of the
// current resolution, runs the per-frame processing, and reaches the sensor through the 50
// operations that PLHlper<T> implements for each sensor class T.
//
// Results are library result codes. The operations that write to the device do nothing and
// report success while the device is not open.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Preset.h"
#include "libperiluxprocam/periluxprocam.h"

namespace zel {

// What the grabber hands to a sensor's GrabFrame and gets back.
struct Frame_Record {
  uint8_t pixel_format = 0;
  uint8_t* pixels = nullptr;   // the raw frame buffer
  uint8_t* receive = nullptr;  // where the reader writes (the same buffer)
  Roi requested, applied;
  uint8_t binning = 1;
  bool average = false;
  uint32_t trailer = 0;  // bytes behind the samples
  uint32_t flags = 0;
  uint32_t sequence = 0;
  uint64_t timestamp = 0;
};

// A defect-pixel list of one resolution.
struct Defect_List {
  bool validated = false;
  int32_t count = -1;  // -1: empty
  std::vector<Defect_Pixel> entries;
};

using Exposure_Callback = void (*)(void* context);
using Layer_Event_Callback = void (*)(unsigned event, void* context);

// The bit depth of pixel-format codes 0 to 11, and the model flag that supports each.
inline constexpr uint8_t kFormatDepth[12] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12};
inline constexpr uint64_t kFormatFlag[12] = {0x80000000, 0x1000,      0x2000,      0x4000,
                                             0x8000,     0x8000000,   0x10000000,  0x20000000,
                                             0x40000000, 0x100000000, 0x200000000, 0x400000000};
inline constexpr uint64_t kWideRawFlags = 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x200000000;
// Bytes per sample of the raw frame of each code.
inline constexpr uint8_t kFormatBytes[12] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 1, 2, 2};

class PLHlperBase : public Preset {
 public:
  PLHlperBase(const char* settings_key, uint32_t mosaic_code, uint32_t max_width,
              uint32_t max_height, uint32_t width, uint32_t height, bool temp_tint,
              bool auto_exposure, uint64_t model_flags, uint32_t defect_list_count,
              int16_t max_speed, uint16_t max_fan_speed, uint32_t frame_buffer_bytes);
  PLHlperBase(const PLHlperBase&) = delete;
  PLHlperBase& operator=(const PLHlperBase&) = delete;
  virtual ~PLHlperBase();

  // ---- The sensor operations, in slot order (2 to 51). ----
  // Opens the device on the first access that needs it: 0, or 1 when it already was.
  virtual HRESULT CheckInitUSB() = 0;
  virtual int GrabFrame(Frame_Record& frame, uint32_t width, uint32_t height, const Roi* roi,
                        const std::atomic<uint8_t>* running) = 0;
  virtual bool IsUsb3() = 0;
  virtual bool IsDataSetSuppressed() = 0;
  // Before each frame: a pending region (with a deferred speed or depth) goes to the sensor;
  // the record gets the requested and the applied region.
  virtual HRESULT SetRoi(Frame_Record& frame) = 0;
  virtual HRESULT SetBitDepth(bool wide) = 0;
  virtual bool IsTriggerMode() = 0;
  virtual Roi GetRoi() = 0;
  virtual Roi GetRequestedRoi() = 0;
  virtual HRESULT SetHz(int frequency) = 0;
  virtual HRESULT SetSpeed(uint16_t level, bool force) = 0;
  virtual HRESULT SetMode(uint32_t mode) = 0;
  // The sensor's black-level write (the model's SetBlackLevel), in the format's units.
  virtual HRESULT WriteBlackLevel(uint16_t value) = 0;
  virtual HRESULT SetCG(uint8_t mode) = 0;
  virtual HRESULT SetLowNoise(bool on) = 0;
  virtual HRESULT SetExpoTime(uint32_t microseconds) = 0;
  virtual HRESULT SetExpoAGain(uint16_t percent) = 0;
  virtual HRESULT WriteFanSpeed(uint16_t level) = 0;
  virtual HRESULT WriteTecEnable(bool on) = 0;
  virtual HRESULT WriteTecTarget(int32_t tenths) = 0;
  virtual HRESULT SetIspMatrix(const double m[9]) = 0;
  virtual HRESULT SetIspWB(const int gains[3]) = 0;
  virtual HRESULT WriteWbOnce(const double sums[3]) = 0;
  virtual HRESULT SetIspGamma(const uint16_t* table, unsigned entries) = 0;
  virtual HRESULT SetIspAWBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) = 0;
  virtual HRESULT SetIspAERect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) = 0;
  virtual HRESULT SetIspABBRect(uint16_t x, uint16_t width, uint16_t y, uint16_t height) = 0;
  virtual bool HasIspABBRect() = 0;
  virtual int GetIspFlag() = 0;
  virtual bool HasHwUsm() = 0;
  virtual bool HasHwDenoise() = 0;
  virtual HRESULT SetPixelFormatHook(uint8_t code) = 0;
  virtual void GetFinalSize(uint32_t* width, uint32_t* height) = 0;
  virtual HRESULT EnableIspWB(int on) = 0;
  virtual HRESULT EnableIspMatrix(int on) = 0;
  // Bytes of the camera data block read into `buffer` (131072 bytes); 0 on failure.
  virtual uint32_t ReadDataSet(uint8_t* buffer) = 0;
  virtual void GetPresetDefaults(PresetRecord& record) = 0;
  virtual uint8_t GetBinning() = 0;
  virtual HRESULT SetBinning(uint8_t value) = 0;
  virtual int GetCoolerConstant() = 0;
  virtual void GetInternalLimits(int* a, int* b, int* c) = 0;
  virtual HRESULT GetAfParam(ZelcamAfParam* param) = 0;
  virtual HRESULT SetBandwidth(uint32_t value, bool precise) = 0;
  virtual uint32_t GetPreciseMax() = 0;
  virtual uint32_t GetPreciseMin() = 0;
  virtual HRESULT SetHwDenoise(uint8_t level) = 0;
  virtual HRESULT SetHwUsm(uint16_t amount, uint8_t radius, uint8_t threshold) = 0;
  virtual HRESULT WriteHeat(int16_t level) = 0;
  virtual int16_t GetHeatMax() = 0;
  virtual HRESULT SetLevelRangeHw(int mode, const RECT* rect, const uint16_t* low,
                                  const uint16_t* high) = 0;

  // ---- Pipeline set-up. ----
  // Each of these that replaces or frees the pipeline holds `pipeline_lock` exclusively
  // while it does.
  void PL_Init(const PipelineSettings* settings, int video_method, int still_method);
  void InitPipeLineStep1(uint8_t resolution_index, uint32_t width, uint32_t height);
  void InitPipeLineStep2();
  void SwitchPipeline(uint8_t code, bool preset_load, bool started);
  // A supported format other than the current one: the pipeline of its twin (a model with
  // two formats also switches the sensor's sample width, one with more hears the format),
  // then the camera black level again, whose limit follows the depth.
  void SetPixelFormat(uint8_t code, bool preset_load, bool started);
  // Releases the active pipeline (its workers stop first).
  void ReleasePipeline();
  void UpdateResolution();
  void ValidateDefectList(uint32_t index, uint32_t width, uint32_t height);
  void ResetDefectLists();
  // The list index of resolution `index` under the binning rule of models with flag 0x20.
  uint32_t DefectListIndex(uint32_t resolution) const;

  uint8_t GetMaxBitDepth() const;
  bool IsWideFormatActive() const;
  int32_t GetFrameTimeout();
  uint8_t WidestRawDepth() const;
  uint8_t BitDepthOfFormat() const { return pixel_format < 12 ? kFormatDepth[pixel_format] : 8; }
  bool HasWideRawFlag() const { return (model_flags & kWideRawFlags) != 0; }
  bool IsMono() const { return (model_flags & 0x10) != 0; }

  void SendAwbAuxRect();
  void SendAeAuxRect();
  void SendAbbAuxRect();
  void SendAuxRects();
  void RefreshAuxRects();

  void ApplyColorMatrix();
  void ApplyInitWBGain();
  void ApplyLinearTables();
  void RequestHistogram();
  // The caller's tables are copied here: no pipeline reads them after these return.
  void SetUserLinear(const uint8_t* v8, const uint16_t* v16);
  void SetUserCurve(const uint8_t* v8, const uint16_t* v16);

  // Small readers and writers of the active pipeline.
  HRESULT GetFlip(int* out);
  HRESULT PutFlip(int value);
  HRESULT GetRotate(int* out);
  bool IsQuarterTurn();
  int GetCG();
  int GetCurve();
  int GetProcessFlags();
  int GetLowNoise();
  HRESULT GetDemosaicMethod(int kind, int* out);

  // ---- Exposure, gain and pipeline settings. ----
  void ExpoProcTime(bool force);
  void ExpoProcAGain(uint16_t gain, bool force);
  void ForceExpoProcTime() { ExpoProcTime(true); }
  void ForceExpoProcAGain();
  HRESULT GetAeExpoTime(uint32_t* out);
  HRESULT PL_SetExpoTime(uint32_t time);
  void ReapplyExpoTimeForMode();
  HRESULT PL_SetAutoExpoEnable(bool on);
  // The pipeline's automatic-exposure result (the exposure hook): the time it chose and
  // `gain`, each clamped to the model's range and written when it differs from the last
  // written; then the exposure-change function once.
  static void ExpoProcBoth(uint16_t gain, void* layer);
  void SetMaxAutoExpoTimeAGain(uint32_t time, uint16_t gain);
  void SetMinAutoExpoTimeAGain(uint32_t time, uint16_t gain);
  HRESULT SetBlackLevel(uint16_t value);
  void ApplyBlackLevel();
  HRESULT GetBlackLevel(uint16_t* out);
  uint16_t BlackLevelLimit() const;
  uint8_t BlackLevelReferenceDepth() const;
  HRESULT PL_SetLightFrquency(uint32_t value);
  HRESULT PL_SetLowNoise(bool on);
  HRESULT PL_SetCG(uint8_t mode);
  HRESULT PL_SetRotate(int degrees);
  HRESULT PL_SetUSM(uint32_t packed);
  HRESULT PL_SetBlackBalance(int r, int g, int b);
  void LoadBlackBalancePreset(int offsets[3], int code);
  HRESULT SetLevelRange(const uint8_t low[4], const uint8_t high[4]);
  HRESULT SetLevelRangeV2(int16_t mode, const RECT* rect, const uint16_t* low,
                          const uint16_t* high);
  HRESULT LevelRangeAuto();
  HRESULT PL_SetFfcStatus(int32_t value);
  HRESULT PL_SetDfcStatus(int32_t value);
  HRESULT SetHeat(int16_t level);
  HRESULT SetTecTarget(int32_t value);
  HRESULT SetFanSpeed(uint16_t level);
  HRESULT SetTecEnable(bool on);
  void ReapplyHardwareSettings();
  // Applies preset `index` (-1: the factory defaults) and leaves the pixel format it asks
  // for in `format`, for the caller to switch to.
  HRESULT ApplyPreset(int index, uint8_t* format = nullptr);
  // A record of the current settings, zero-filled first: the active pipeline's settings
  // block (zeros without one) with the pixel format in bits 16 to 19 of its option word,
  // and the control layer's and transport's values. False for a null record.
  bool FillPresetRecord(PresetRecord* record);
  uint32_t FixPrecise(uint32_t value);
  void SetPrecise(uint32_t value);

  // ---- Per-frame processing. ----
  // `raw` is corrected in place on its way (flat and dark field, black level, gains).
  void ProcessFrame8(uint8_t* raw, uint8_t* output, const Pixel_Rect* roi, int binning, bool still);
  void ProcessFrame16(uint16_t* raw, uint8_t* output, uint16_t* wide_output, const Pixel_Rect* roi,
                      int binning, bool still);
  // The still pass: a raw still of the current pixel format, `width` x `height` samples
  // (corrected in place), processed at that size and delivered into `output` at the size the
  // caller asked for; deep samples stay deep in the output when `wide` (48 bits) is asked for
  // or the output format is a deep one. No calibration frames, statistics or histograms.
  void ProcessStill(void* raw, uint32_t width, uint32_t height, void* output,
                    uint32_t out_width, uint32_t out_height, bool wide);
  void BayerPrepass16(void* frame, uint32_t width, uint32_t height, uint8_t code);

  // ---- The grabber's work on each raw frame it got. ----
  // `width` x `height` is the frame the grabber asked for; `window` the read-out window it
  // kept (null for the whole frame), whose size the raw data then has. The defect pixels of
  // the current resolution are corrected in place; then, outside trigger mode, one
  // automatic-exposure step runs on the frame and a changed result goes to the camera through
  // ExpoProcBoth.
  void CorrectGrabbedFrame(Frame_Record& frame, uint32_t width, uint32_t height, const Roi* window);

  // ---- Camera data block. ----
  void ReadDataBlockHeader();

  // Flat-field and dark-field progress of the pipelines, forwarded to the stored functions.
  static void ForwardFfcDone(void* layer);
  static void ForwardDfcDone(void* layer);

  // ---- One-shot balances. ----
  // Each stores the caller's function and context for the pipeline's reporter (installed when
  // the pipeline is built) and asks the next frame for the balance; E_UNEXPECTED without a
  // pipeline. The white balances are asked for on colour sensors only.
  HRESULT PL_AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK fn, void* context);
  HRESULT PL_AwbInit(PZELCAM_WHITEBALANCE_CALLBACK fn, void* context);
  HRESULT PL_AwbOnce(PZELCAM_TEMPTINT_CALLBACK fn, void* context);
  // The reporters: each takes the stored function and context, clears both, then calls the
  // function, so that every request is answered at most once.
  static void ReportAbbOnce(const uint16_t levels[3], void* layer);
  static void ReportAwbInit(const int* gains, void* layer);
  static void ReportAwbOnce(int temperature, int tint, void* layer);

  // The processors the worker count is chosen by (online processors unless set).
  void set_processor_count(int count) { processor_count = count; }

  // Held shared by every pass over the active pipeline (the frame and still passes, the
  // grabber's defect repair and auto-exposure step, the Bayer pre-pass) and exclusively by
  // whatever replaces or frees the pipeline or the buffers those passes use, so that no pass
  // ever runs on a pipeline being switched or freed. The passes call no rebuild.
  std::shared_mutex pipeline_lock;
  // Held by the video and still passes, inside `pipeline_lock`: they share the pipeline's
  // work images and band job, so never two of them run at once.
  std::mutex frame_pass_lock;

  // ---- State (the members of the control layer). ----
  bool temp_tint_mode;
  bool ae_at_open;
  bool curve_flag = false;
  bool default_low_noise = false;
  uint8_t default_cg_mode = 1;
  uint64_t model_flags;
  uint32_t frame_buffer_bytes;
  uint32_t defect_list_count;
  uint32_t max_width, max_height;
  int16_t max_speed;
  uint16_t max_fan_speed;
  std::vector<uint8_t> user_lut8;    // empty: none
  std::vector<uint16_t> user_lut16;  // 65536 entries when set
  // The caller's curves, shared with the pipelines (null: none).
  std::shared_ptr<const std::vector<uint8_t>> user_curve8;
  std::shared_ptr<const std::vector<uint16_t>> user_curve16;
  PZELCAM_DEMOSAIC_CALLBACK demosaic_callback = nullptr;
  void* demosaic_context = nullptr;
  double curve_parameters[3] = {0.5, 1.0, 1.0};
  bool supported_format[12] = {};
  uint8_t supported_format_count = 0;
  int fixed_wb_gains[3] = {0, 0, 0};
  double colour_matrix[9] = {};
  bool data_block_loaded = false;
  uint32_t current_defect_count = 0;
  const Defect_Pixel* current_defects = nullptr;
  std::vector<Defect_List> defect_lists;
  char serial_number[32] = {};
  bool serial_valid = false;
  uint8_t pixel_format = 0;
  uint16_t gain_min = 0, gain_max = 0, gain_default = 0;
  uint32_t expo_min = 0, expo_max = 0, expo_default = 0;
  Exposure_Callback exposure_callback = nullptr;
  void* exposure_context = nullptr;
  PZELCAM_HISTOGRAM_CALLBACK histogram_callback = nullptr;
  void* histogram_context = nullptr;
  uint32_t histogram_requests = 0;
  Layer_Event_Callback event_callback = nullptr;
  void* event_context = nullptr;
  // Where the flat-field and dark-field changes go (the handle's callback methods).
  Pipeline_Notify ffc_notify = nullptr;
  Pipeline_Notify dfc_notify = nullptr;
  void* notify_context = nullptr;
  // The callers of the one-shot balances, under their lock (set by the caller's thread,
  // taken by the frame pass).
  std::mutex one_shot_lock;
  PZELCAM_BLACKBALANCE_CALLBACK abb_once_fn = nullptr;
  void* abb_once_context = nullptr;
  PZELCAM_WHITEBALANCE_CALLBACK awb_init_fn = nullptr;
  void* awb_init_context = nullptr;
  PZELCAM_TEMPTINT_CALLBACK awb_once_fn = nullptr;
  void* awb_once_context = nullptr;
  Frame_Callback pipeline_callback[2] = {nullptr, nullptr};
  void* pipeline_context[2] = {nullptr, nullptr};
  uint32_t mosaic_code;
  uint16_t black_level = 0;
  uint16_t fan_speed = 0;
  // Written on the caller's threads, read by the grabber's window and exposure writes.
  std::atomic<uint16_t> speed{0};
  std::atomic<uint16_t> last_gain{0};
  uint32_t precise = 0;
  uint8_t bandwidth = 90;
  uint8_t denoise = 0;
  uint16_t usm_amount = 0;
  uint8_t usm_radius = 2;
  uint8_t usm_threshold = 0;
  uint32_t tec_on = 0;
  uint32_t mode = 0;
  int32_t tec_target = 0;
  int16_t heat = 0;
  std::atomic<uint32_t> last_exposure{0};
  uint32_t trigger_exposure = 0, video_exposure = 0;
  uint8_t resolution_index = 0;
  uint32_t full_width, full_height;
  uint32_t width, height;
  uint32_t ae_max_time = 0, ae_min_time = 0;
  uint16_t ae_max_gain = 0, ae_min_gain = 0;
  int16_t level_range_mode = 0;
  int32_t level_range_rect[4] = {0, 0, 0, 0};
  Aligned_Buffer<uint8_t> work_buffer;    // the Bayer pre-pass's buffer
  Aligned_Buffer<uint8_t> second_buffer;  // the raw still buffer
  uint32_t output_format = 0;
  bool color_bgr = false;
  bool fixed_gains_on = true;
  bool matrix_on = true;
  bool workers_allowed = true;
  bool upside_down = false;
  std::unique_ptr<ImagePipeline8> pipe8;
  std::unique_ptr<ImagePipeline16> pipe16;
  int processor_count;

  // Samples per output pixel of the output format.
  unsigned output_samples() const {
    return output_format == 2 ? 4u : (output_format == 3 || output_format == 4) ? 1u : 3u;
  }

 private:
  // The set-up steps without the lock, for the callers that hold it.
  void init_pipeline(const PipelineSettings* settings, int video_method, int still_method);
  void release_pipeline();
  template <typename Sample>
  std::unique_ptr<ImagePipelineT<Sample>> build_pipeline(const PipelineSettings* settings,
                                                         int video_method, int still_method);
  template <typename Sample>
  void process_colour(ImagePipelineT<Sample>& p, Sample* raw, uint8_t* output, Sample* wide_output,
                      const Pixel_Rect* roi, int binning, bool still);
  template <typename Sample>
  void process_mono(ImagePipelineT<Sample>& p, Sample* raw, uint8_t* output, Sample* wide_output,
                    const Pixel_Rect* roi, int binning);
  // `phase`: the Bayer pattern of the frame as it is (after a crop).
  template <typename Sample>
  void calibrate(ImagePipelineT<Sample>& p, Sample* raw, uint32_t w, uint32_t h, unsigned phase);
  // The RGB conversion of a luma/chroma frame into `work`, then the pipeline's RGB pass.
  void process_rgb(ImagePipeline8& p, const uint8_t* raw, uint8_t* output, uint8_t* work,
                   const Frame_Sizes& sizes, const Pixel_Rect* roi, int binning, bool still);
  template <typename Sample>
  void process_still(ImagePipelineT<Sample>& p, Sample* raw, uint32_t w, uint32_t h,
                     uint8_t* output, uint32_t out_w, uint32_t out_h, bool wide);
  // The level range a monochrome camera sends in the frame trailer, when it sent one.
  template <typename Sample>
  void camera_level_range(const Sample* raw, const Pixel_Rect* roi, int binning);
  // The output stage: the work image (processed size) to the outputs at the delivered size,
  // narrowed to 8 bits unless `keep_wide` or the output format keeps deep samples.
  template <typename Sample>
  void deliver(ImagePipelineT<Sample>& p, Sample* work, uint8_t* output, Sample* wide_output,
               const Frame_Sizes& sizes, bool mono, bool keep_wide);
  template <typename Fn>
  auto with_pipeline(Fn&& fn, HRESULT none = E_UNEXPECTED) -> HRESULT;
  template <typename Sample>
  void auto_expose(ImagePipelineT<Sample>& p, const Sample* raw, const Pixel_Rect* window);
  void send_rect(const Pixel_Rect& rect, int which);
  HRESULT set_calibration_status(bool flat, int32_t value);
  uint16_t black_level_for_format() const;
  void hand_over_hooks();
};

// The camera data block of a transport: the bytes read into `buffer` (131072 bytes), 0 on any
// failure.
uint32_t ReadEepromBlock(CUsb& transport, uint8_t* buffer);

inline constexpr uint32_t kDataBlockSize = 131072;

}  // namespace zel
