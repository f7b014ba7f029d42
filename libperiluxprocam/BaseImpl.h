#pragma once
// The camera handle: one object per open camera, which the opaque ZelcamT handle points at.
// It is a small component object with ten interfaces, all implemented by the object itself,
// and a nominal reference count. The model's camera object (Camera_Object, one allocation)
// holds it together with the transport part (CUsb) and the control-layer part (PLHlperBase),
// which the handle reaches only through its two pointers.
//
// The order of the 220 operations of the main table is fixed: IZelcam gives slots 0 to 171,
// this class adds 172 to 219 in slot order. Declaring any other new virtual operation here
// would move them.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "libperiluxprocam/Aligned_Buffer.h"
#include "libperiluxprocam/IZelcam.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/Model_Registry.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Wait_Object.h"

namespace zel {

class CUsb;
class PLHlperBase;

// What a still grab reports.
struct Grab_Result {
  int32_t result = -1;
  uint8_t pixel_code = 12;
  uint32_t flags = 0;
  uint32_t sequence = 0;
  uint64_t timestamp = 0;
};

// Milliseconds of the monotonic clock.
uint64_t MonotonicMs();

// Copies an image of w x h from rows of `src_row` bytes at `src_bits` a pixel into rows of
// `dst_row` bytes at `out_bits`: equal depths are copied (with one memcpy when the rows match),
// 32 to 24 drops the fourth byte, 24 to 32 adds a fourth byte 0, and 24 or 32 to 8 gives grey
// (byte 0 of each pixel when `mono`, else the weighted sum of the three bytes).
void CopyOutPixels(const uint8_t* src, size_t src_row, uint32_t src_bits, uint8_t* dst,
                   size_t dst_row, uint32_t out_bits, uint32_t w, uint32_t h, bool mono);

// Grabs one raw still of read_width x read_height through the control layer and hands it over
// in `output`: raw (format 0) at its read size, or processed (24, 48) at width x height; a
// processed still also hands the raw frame to `second` when one is given. Result 1 with the
// frame's flags, sequence and time stamp; -2 when the grab was called off; a negative reader
// result unchanged; -1 on any other failure.
Grab_Result* GrabAndProcess(Grab_Result* result, PLHlperBase* layer, void* output, void* second,
                            uint8_t format, const std::atomic<uint8_t>* grab_enable,
                            unsigned width, unsigned height, unsigned read_width,
                            unsigned read_height, unsigned still_index);

struct FrameRateSample {
  uint32_t time_ms;
  uint32_t frames;
};

// The frame-rate part of the handle: limit, counters and a ring of ten samples.
class CFrameRate {
 public:
  static constexpr size_t kSamples = 10;
  CFrameRate();

  uint8_t rate_flag = 0;
  uint8_t counters_valid = 0;
  int32_t rate_limit = 0;      // 0..63, option 17
  int32_t frame_interval = 0;  // 100 / limit, 0 without a limit
  int32_t rate_extra = 0;
  double rate_value = 0.0;
  int32_t counters[4] = {0, 0, 0, 0};  // start time (ms), total frames, reported, spare
  std::mutex rate_lock;
  std::unique_ptr<FrameRateSample[]> ring;
  FrameRateSample* ring_begin = nullptr;
  FrameRateSample* ring_end = nullptr;
  FrameRateSample* ring_head = nullptr;
  FrameRateSample* ring_tail = nullptr;
  uint64_t ring_used = 0;
  // The frame-rate limit's delivery history: bit i set when a frame went out i ticks (10 ms)
  // ago, and the tick of the last frame.
  uint64_t delivery_history = 0;
  uint64_t last_tick = 0;
  int32_t& lost_frames() { return counters[2]; }
  int32_t& last_sequence() { return counters[3]; }

  // Whether a frame at `now_ms` goes out under the limit (call with the rate lock held).
  bool admit(uint64_t now_ms);
  // Counts a frame with its sequence flags and number (rate lock held); `first`: the first
  // frame since the start.
  void count_sequence(uint32_t flags, uint32_t sequence, bool first);
};

// One slot of the frame-node chain.
struct Slot_Record {
  uint8_t* buffer = nullptr;
  int32_t state = 0;
  Slot_Record* next = nullptr;
};

// The buffer part: three raw frame buffers aligned to 1024 bytes, two wait objects (the first
// starts signalled) and the chain of slot records over the buffers.
class CameraBufferImpl {
 public:
  explicit CameraBufferImpl(uint32_t buffer_bytes);
  void ResetSlots();

  uint32_t frame_buffer_bytes;
  Aligned_Buffer<uint8_t> frame_buffers[3];  // a failed allocation leaves one empty
  Wait_Object buffer_waits[2] = {Wait_Object(true), Wait_Object(false)};
  std::array<Slot_Record, 3> slots;
};

// A frame queue: an index of 8 block pointers, the first block of 512 bytes made at once.
struct Frame_Queue {
  Frame_Queue();
  std::array<std::unique_ptr<uint8_t[]>, 8> blocks;
  size_t length = 3;
};

class ZelcamImplBase : public IZelcam {};

class BaseImpl : public ZelcamImplBase,
                 public IZelcamStillImage,
                 public IZelcamSerialNumber,
                 public IZelcamInternal,
                 public IZelcamProcessFlag,
                 public IZelcamPreset,
                 public IZelcamInternalInternal,
                 public ZelcamImplCallback,
                 public IZelcamVersion,
                 public IZelcamST4,
                 public CFrameRate,
                 public CameraBufferImpl {
 public:
  // `settings_root`: null on every open path; `resolutions`: the model's preview table.
  BaseImpl(uint32_t buffer_bytes, const ModelInfo* model, const char* settings_root,
           uint8_t temp_tint, uint8_t auto_exposure, const char* product_name,
           const ResolutionSource* resolutions);
  ~BaseImpl() override;

  HRESULT QueryInterface(const InterfaceId* iid, void** object) override;
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 2; }

  // ---- The main table's operations (slots 3 to 169). ----
  HRESULT put_Size(int nWidth, int nHeight) override;
  HRESULT get_Size(int* pWidth, int* pHeight) override;
  HRESULT put_eSize(unsigned nResolutionIndex) override;
  HRESULT get_eSize(unsigned* pnResolutionIndex) override;
  HRESULT LevelRangeAuto() override;
  HRESULT GetHistogram(PZELCAM_HISTOGRAM_CALLBACK funHistogram, void* ctxHistogram) override;
  HRESULT put_ExpoCallback(PZELCAM_EXPOSURE_CALLBACK funExpo, void* ctxExpo) override;
  HRESULT get_AutoExpoEnable(int* bAutoExposure) override;
  HRESULT put_AutoExpoEnable(int bAutoExposure) override;
  HRESULT get_AutoExpoTarget(unsigned short* Target) override;
  HRESULT put_AutoExpoTarget(unsigned short Target) override;
  HRESULT AwbInit(PZELCAM_WHITEBALANCE_CALLBACK funWB, void* ctxWB) override;
  HRESULT put_AuxRect(const RECT* pAuxRect) override;
  HRESULT get_AuxRect(RECT* pAuxRect) override;
  HRESULT put_AeRectHighlight(int val) override;
  HRESULT get_AeRectHighlight(int* val) override;
  HRESULT put_VignetEnable(int val) override;
  HRESULT get_VignetEnable(int* val) override;
  HRESULT put_VignetAmount(double val) override;
  HRESULT get_VignetAmount(double* val) override;
  HRESULT put_VignetMidPoint(double val) override;
  HRESULT get_VignetMidPoint(double* val) override;
  HRESULT put_WhiteBalanceGain(int* aGain) override;
  HRESULT get_WhiteBalanceGain(int* aGain) override;
  HRESULT put_Hue(int val) override;
  HRESULT get_Hue(int* val) override;
  HRESULT put_Saturation(int val) override;
  HRESULT get_Saturation(int* val) override;
  HRESULT put_Brightness(int val) override;
  HRESULT get_Brightness(int* val) override;
  HRESULT get_ExpoTime(unsigned* Time) override;
  HRESULT put_ExpoTime(unsigned Time) override;
  HRESULT get_ExpoAGain(unsigned short* AGain) override;
  HRESULT put_ExpoAGain(unsigned short AGain) override;
  HRESULT put_LevelRange(unsigned short* aLow, unsigned short* aHigh) override;
  HRESULT get_LevelRange(unsigned short* aLow, unsigned short* aHigh) override;
  HRESULT get_Contrast(int* val) override;
  HRESULT put_Contrast(int val) override;
  HRESULT get_Gamma(int* val) override;
  HRESULT put_Gamma(int val) override;
  HRESULT get_Chrome(int* val) override;
  HRESULT put_Chrome(int val) override;
  HRESULT get_VFlip(int* val) override;
  HRESULT put_VFlip(int val) override;
  HRESULT get_HFlip(int* val) override;
  HRESULT put_HFlip(int val) override;
  HRESULT put_Speed(unsigned short nSpeed) override;
  HRESULT get_Speed(unsigned short* pSpeed) override;
  HRESULT get_MaxSpeed() override;
  HRESULT put_HZ(int nHZ) override;
  HRESULT get_HZ(int* nHZ) override;
  HRESULT put_Mode(int bSkip) override;
  HRESULT get_Mode(int* bSkip) override;
  HRESULT put_ChromeCallback(PZELCAM_CHROME_CALLBACK funChrome, void* ctxChrome) override;
  HRESULT get_ExpTimeRange(unsigned* nMin, unsigned* nMax,
                           unsigned* nDef) override = 0;  // per model
  HRESULT get_ExpoAGainRange(unsigned short* nMin, unsigned short* nMax,
                             unsigned short* nDef) override = 0;  // per model
  HRESULT get_ResolutionNumber() override;
  HRESULT get_Resolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) override;
  HRESULT put_TempTint(int nTemp, int nTint) override;
  HRESULT get_TempTint(int* nTemp, int* nTint) override;
  HRESULT put_VignetAmountInt(int val) override;
  HRESULT get_VignetAmountInt(int* val) override;
  HRESULT put_VignetMidPointInt(int val) override;
  HRESULT get_VignetMidPointInt(int* val) override;
  HRESULT AwbOnce(PZELCAM_TEMPTINT_CALLBACK funTT, void* ctxTT) override;
  HRESULT put_AWBAuxRect(const RECT* pAuxRect) override;
  HRESULT get_AWBAuxRect(RECT* pAuxRect) override;
  HRESULT put_AEAuxRect(const RECT* pAuxRect) override;
  HRESULT get_AEAuxRect(RECT* pAuxRect) override;
  HRESULT get_MonoMode() override;
  HRESULT put_MaxAutoExpoTimeAGain(unsigned maxTime, unsigned short maxAGain) override;
  HRESULT get_RealExpoTime(unsigned* Time) override;
  HRESULT get_MaxBitDepth() override;
  HRESULT get_HighBitDepth(int* val) override;
  HRESULT put_HighBitDepth(int val) override;
  HRESULT get_Temperature(short* pTemperature) override;
  HRESULT put_Temperature(short nTemperature) override;
  HRESULT put_Roi(unsigned xOffset, unsigned yOffset, unsigned xWidth, unsigned yHeight) override;
  HRESULT get_Roi(unsigned* pxOffset, unsigned* pyOffset, unsigned* pxWidth,
                  unsigned* pyHeight) override;
  HRESULT get_FanSpeed(short* val) override;
  HRESULT put_FanSpeed(int val) override;
  HRESULT get_TecEnable(int* val) override;
  HRESULT put_TecEnable(int val) override;
  HRESULT get_ResolutionRatio(unsigned nResolutionIndex, int* pNumerator,
                              int* pDenominator) override;
  HRESULT get_TecTarget(int* val) override;
  HRESULT put_TecTarget(int val) override;
  HRESULT get_Field() override;
  HRESULT get_PixelSize(unsigned nResolutionIndex, float* x, float* y) override = 0;  // per model
  HRESULT get_FanMaxSpeed() override;
  HRESULT get_FrameRate(unsigned* nFrame, unsigned* nTime, unsigned* nTotalFrame) override;
  HRESULT put_Option(unsigned iOption, int iValue) override;
  HRESULT get_Option(unsigned iOption, int* piValue) override;
  HRESULT put_Linear(const unsigned char* v8, const unsigned short* v16) override;
  HRESULT put_Curve(const unsigned char* v8, const unsigned short* v16) override;
  HRESULT put_ColorMatrix(const double* v) override;
  HRESULT put_InitWBGain(const unsigned short* aGain) override;
  HRESULT put_BlackBalance(unsigned short* aSub) override;
  HRESULT get_BlackBalance(unsigned short* aSub) override;
  HRESULT AbbOnce(PZELCAM_BLACKBALANCE_CALLBACK funBB, void* ctxBB) override;
  HRESULT put_ABBAuxRect(const RECT* pAuxRect) override;
  HRESULT get_ABBAuxRect(RECT* pAuxRect) override;
  HRESULT get_PixelFormat(int* val) override;
  HRESULT put_PixelFormat(int val) override;
  HRESULT FfcOnce() override;
  HRESULT get_FfcState(int* val) override;
  HRESULT put_FfcState(int val) override;
  HRESULT IoControl(unsigned index, unsigned nType, int outVal, int* inVal) override;
  HRESULT DfcOnce() override;
  HRESULT get_DfcState(int* val) override;
  HRESULT put_DfcState(int val) override;
  HRESULT put_RealTime(int val) override;
  HRESULT get_RealTime(int* val) override;
  HRESULT Flush() override;
  HRESULT put_Negative(int val) override;
  HRESULT get_Negative(int* val) override;
  HRESULT put_LEDState(unsigned short iLed, unsigned short iState, unsigned short iPeriod) override;
  HRESULT read_EEPROM(unsigned addr, unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT write_EEPROM(unsigned addr, const unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT read_UART(unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT write_UART(const unsigned char* pBuffer, unsigned nBufferLen) override;
  HRESULT DfcExport(const char* filepath) override;
  HRESULT DfcImport(const char* filepath) override;
  HRESULT FfcExport(const char* filepath) override;
  HRESULT FfcImport(const char* filepath) override;
  HRESULT read_Pipe(unsigned pipeNum, void* pBuffer, unsigned nBufferLen) override;
  HRESULT write_Pipe(unsigned pipeNum, const void* pBuffer, unsigned nBufferLen) override;
  HRESULT feed_Pipe(unsigned pipeNum) override;
  HRESULT get_MaxAutoExpoTimeAGain(unsigned* maxTime, unsigned short* maxAGain) override;
  HRESULT put_MinAutoExpoTimeAGain(unsigned minTime, unsigned short minAGain) override;
  HRESULT get_MinAutoExpoTimeAGain(unsigned* minTime, unsigned short* minAGain) override;
  HRESULT get_AfParam(ZelcamAfParam* pAfParam) override;
  HRESULT get_FinalSize(int* pWidth, int* pHeight) override;
  HRESULT put_LevelRangeV2(unsigned short mode, const RECT* pRoiRect, unsigned short* aLow,
                           unsigned short* aHigh) override;
  HRESULT get_LevelRangeV2(unsigned short* pMode, RECT* pRoiRect, unsigned short* aLow,
                           unsigned short* aHigh) override;
  HRESULT start(PZELCAM_DATA_CALLBACK funDataV1, PZELCAM_DATA_CALLBACK_V2 funDataV2,
                PZELCAM_DATA_CALLBACK_EXT funDataExt, PZELCAM_BUFFER_SUPPLIER funBuffer,
                void* ctxData, PZELCAM_EVENT_CALLBACK funEvent, void* ctxEvent,
                int bPaused) override;
  void stop() override;
  void close() override;
  HRESULT SnapN(unsigned nResolutionIndex, unsigned nNumber, unsigned nFlags) override;
  HRESULT trigger(unsigned short nNumber) override;
  HRESULT Pause(int bPause) override;
  HRESULT PullImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                  ZelcamFrameInfoV2* pInfo) override;
  HRESULT PullStillImageWithRowPitchV2(void* pImageData, int bits, int rowPitch,
                                       ZelcamFrameInfoV2* pInfo) override;
  HRESULT put_ReservedMode(int val) override;
  HRESULT get_ReservedMode(int* val) override;
  HRESULT put_RoiMode(int bRoiMode, int xOffset, int yOffset) override;
  HRESULT get_RoiMode(int* pbRoiMode, int* pxOffset, int* pyOffset) override;
  HRESULT get_RawFormat(unsigned* nFourCC, unsigned* bitsperpixel) override;
  HRESULT get_InfoEx(void* record) override = 0;  // per model
  void get_StateEx(void* record) override = 0;    // per model
  HRESULT put_AuxCallback(void* a, void* b) override;
  HRESULT put_ProcessCallback(PZELCAM_PROCESS_CALLBACK funProcess, void* ctxProcess) override;
  HRESULT put_Demosaic(PZELCAM_DEMOSAIC_CALLBACK funDemosaic, void* ctxDemosaic) override;
  HRESULT ST4PlusGuide(unsigned nDirect, unsigned nDuration) override;
  HRESULT ST4PlusGuideState() override;
  HRESULT put_RateFlag(int val) override;
  HRESULT get_FrameCounters(int* a, int* b, int* c) override;
  HRESULT get_SpecConstants(int* a, int* b, int* c) override;
  HRESULT WriteRequest31(unsigned char* data, unsigned length, unsigned index) override;
  HRESULT ReadRequest34() override;
  HRESULT WriteRequest35(unsigned index) override;
  HRESULT ResetDevice() override;
  HRESULT ReadRequest32(unsigned char* data, unsigned length, unsigned index) override;
  HRESULT ReadRequest33(unsigned index) override;
  HRESULT VendorRequest(unsigned char masked, unsigned char request, unsigned char in,
                        unsigned short index, unsigned short value, unsigned char* data, int length,
                        unsigned* transferred) override;
  HRESULT WriteRequestFE() override;
  HRESULT QueryTransportReady() override;
  HRESULT put_StartMode(unsigned char mode) override;

  // ---- Slots 172 to 213, in slot order: the secondary interfaces' operations. ----
  // 172
  void OnExposureChanged() override;
  // 173
  void OnAwbTempTint(int nTemp, int nTint) override;
  // 174
  void OnAwbGains(const int* aGain) override;
  // 175
  void OnChromeChanged() override;
  // 176
  void OnAbbDone(const unsigned short* aSub) override;
  // 177
  void OnFfcChanged() override;
  // 178
  void OnDfcChanged() override;
  // 179
  HRESULT get_FpgaVersion(char* text) override;
  // 180
  HRESULT SyncTransportResolution() override;
  // 181
  HRESULT put_TransportResolution(unsigned index) override;
  // 182
  HRESULT get_FrameCounter(unsigned* counter) override;
  // 183
  HRESULT get_StillResolutionNumber() override;
  // 184
  HRESULT get_StillResolution(unsigned nResolutionIndex, int* pWidth, int* pHeight) override;
  // 185
  HRESULT put_eStillSize(unsigned nResolutionIndex) override;
  // 186
  HRESULT get_eStillSize(unsigned* pnResolutionIndex) override;
  // 187
  HRESULT put_StillSize(int nWidth, int nHeight) override;
  // 188
  HRESULT get_StillSize(int* pWidth, int* pHeight) override;
  // 189
  HRESULT get_ModelRecord(const PublicModelInfo** model) override;
  // 190
  HRESULT GetHistogramEx(PZELCAM_HISTOGRAM_CALLBACK funHistogram, void* ctxHistogram,
                         int mode) override;
  // 191
  HRESULT get_SerialNumber(char* sn) override;
  // 192
  HRESULT get_ModelName(char* name) override;
  // 193
  HRESULT put_ModeExpoTime(int trigger, int time) override;
  // 194
  HRESULT get_ModeExpoTime(int trigger, int* time) override;
  // 195
  HRESULT get_Revision(unsigned short* pRevision) override;
  // 196
  HRESULT get_ProductionDate(char* text) override;
  // 197
  HRESULT get_FwVersion(char* text) override;
  // 198
  HRESULT get_HwVersion(char* text) override;
  // 199
  HRESULT ST4PlusGuideDirect(unsigned nDirect, unsigned nDuration) override;
  // 200
  HRESULT ST4PlusGuideStateDirect() override;
  // 201
  HRESULT put_InternalCallback(PZELCAM_EVENT_CALLBACK funInternal, void* ctxInternal) override;
  // 202
  HRESULT put_TransportFlag(int key) override;
  // 203
  HRESULT clear_TransportFlag(int key) override;
  // 204
  HRESULT put_TransportHook(int a, int b, int c, int d) override;
  // 205
  HRESULT get_PresetCount() override;
  // 206
  HRESULT get_CurrentPresetName(char* name) override;
  // 207
  HRESULT get_Preset(unsigned index, void* record) override;
  // 208
  HRESULT AddPreset(const char* name) override;
  // 209
  HRESULT ApplyPreset(int index) override;
  // 210
  HRESULT UpdatePreset(unsigned index) override;
  // 211
  HRESULT ImportPresets(const void* records, unsigned count) override;
  // 212
  HRESULT put_ProcessFlag(unsigned flags) override;
  // 213
  HRESULT get_ProcessFlag(int* flags) override;

  // ---- Slots 214 to 219: the per-model operations (ZelcamImpl). ----
  // 214
  virtual HRESULT ModelHook214(uint16_t* data, unsigned width, unsigned height, uint8_t code) = 0;
  // 215
  virtual void ProcessFrame(void* raw, uint8_t code, void* output, void* second,
                            const Pixel_Rect* rect, int binning, bool still) = 0;
  // 216
  virtual HRESULT SetResolution(unsigned index) = 0;
  // 217
  virtual void ResetSensor() = 0;
  // 218: the still-capture hook, told of a still resolution (`still` true) and of the return
  // to the preview one.
  virtual void ModelHook218(unsigned index, bool still) = 0;
  // 219: the still grab.
  virtual Grab_Result* ModelHook219(Grab_Result* result, void* output, void* second, uint8_t format,
                                    const std::atomic<uint8_t>* grab_enable, unsigned width,
                                    unsigned height, unsigned read_width, unsigned read_height,
                                    unsigned still_index) = 0;

  // The control layer opens the device with the start-mode byte; S_FALSE when it was open.
  HRESULT CheckInitUSB();
  // The speed, at most the model's maximum; while streaming on a camera that needs it, with a
  // stream restart.
  HRESULT ApplySpeed(uint32_t speed, bool force);
  // Hands the real-time state of the camera's frame memory to the transport.
  void UpdateDdrRealtime();

  CUsb* transport() const { return transport_; }
  PLHlperBase* control() const { return control_; }
  const void* io() const { return io_; }
  const ModelInfo* model_record() const { return model_; }
  const ResolutionSource* resolution_table() const { return resolutions_; }
  const char* product_name() const { return product_name_; }

  // ---- Handle state. ----
  const ResolutionSource* still_resolutions = nullptr;  // null: no second table
  int32_t default_resolution = 0;
  uint8_t temp_tint_option;
  uint8_t auto_exposure_option;
  uint8_t start_mode = 1;
  uint8_t settings_root_flag = 0;
  char settings_root[4096] = {};
  std::atomic<int32_t> run_state{0};  // 0 stopped, 3 running
  std::atomic<int32_t> pause_word{2};  // 0 resume requested, 1 paused, 2 running
  std::atomic<int32_t> frame_due{1};
  std::atomic<int32_t> trigger_count{0};
  bool streaming = false;
  uint8_t no_frame_timeout_in_force = 0;
  std::atomic<uint8_t> option1{0};  // read by the grabber
  uint8_t low_latency_requested = 0;
  uint8_t callback_thread_option = 0;  // option 48
  uint32_t option28 = 0;
  std::atomic<uint32_t> real_time{0};  // read by the camera threads
  std::atomic<int32_t> grab_result{1};
  // The clock of the camera threads (ms); tests drive the no-frame time-out with their own.
  std::atomic<uint64_t (*)()> stream_clock{&MonotonicMs};
  // The grabber's last-frame status (0 good, 1 no-frame time-out, 2 error -1, 3 error -3),
  // its last grab attempt and the base of the no-frame time-out (ms).
  std::atomic<uint32_t> last_status{0};
  uint32_t last_attempt_ms = 0, timeout_base_ms = 0;
  uint32_t preview_resolution = 0;
  int32_t still_resolution = 0;
  // Grabber, fill-buffer, event, callback; 0 when not running.
  std::atomic<unsigned long> thread_ids[4] = {0, 0, 0, 0};
  std::atomic<uint8_t> grab_enable{0};
  std::optional<Wait_Object> trigger_wait;  // only for models without a trigger flag
  uint8_t option5 = 0, option4 = 0;
  Frame_Queue queues[3];
  void* aux_callback[2] = {nullptr, nullptr};
  PZELCAM_EXPOSURE_CALLBACK expo_callback = nullptr;
  void* expo_context = nullptr;
  PZELCAM_TEMPTINT_CALLBACK awb_once_callback = nullptr;
  void* awb_once_context = nullptr;
  PZELCAM_BLACKBALANCE_CALLBACK abb_once_callback = nullptr;
  void* abb_once_context = nullptr;
  PZELCAM_CHROME_CALLBACK chrome_callback = nullptr;
  void* chrome_context = nullptr;
  PZELCAM_WHITEBALANCE_CALLBACK awb_init_callback = nullptr;
  void* awb_init_context = nullptr;
  PZELCAM_EVENT_CALLBACK internal_callback = nullptr;
  void* internal_context = nullptr;
  std::atomic<uint32_t> frame_counter{0};
  std::atomic<uint32_t> processed_counter{0};
  bool transport_flag = false;  // put_TransportFlag / clear_TransportFlag (key -4)
  uint32_t frame_deque_length = 3;  // option 49: frame buffers a start allocates
  // The event callback of a pull-mode start; null until streaming sets it.
  PZELCAM_EVENT_CALLBACK event_callback = nullptr;
  void* event_context = nullptr;
  Wait_Object event_wait;

 protected:
  // Set by the model's camera object once its parts are built.
  void attach(CUsb* transport, PLHlperBase* control) {
    transport_ = transport;
    control_ = control;
  }

 private:
  // Helpers of the settings (not operations of the table).
  bool is_mono() const;
  bool temp_tint_mode() const;
  bool on_fill_buffer_thread() const;
  uint32_t resolution_count() const;
  // True when a second resolution table is set and differs from the preview table at the
  // current index.
  bool still_table_differs() const;
  void restart_stream();
  bool has_flag(uint64_t flag) const;
  // A vendor request on the transport.
  HRESULT request(uint8_t direction, uint8_t code, uint16_t value, uint16_t index, void* data,
                  int length, int* transferred);
  HRESULT user_area_range(unsigned address, unsigned length, uint16_t* start) const;
  HRESULT pipe_transfer(unsigned char endpoint, void* buffer, unsigned length);
  HRESULT version_text(uint8_t code, char* text);
  // ---- Streaming (BaseImpl_Stream.cpp). ----
  struct Frame_Node {
    Frame_Record frame;
    Roi roi;  // the region the frame was read with; whole: the preview frame
    Frame_Node* next = nullptr;
  };
  struct Pull_Frame {
    Aligned_Buffer<uint8_t> buffer;
    ZelcamFrameInfoV2 info{};
    bool from_still_pool = false;  // goes back to the still-buffer pool once read
  };
  HRESULT start_step(bool open_camera, bool roi_changed);
  void stop_step();
  void reset_nodes();
  void thread_grabber();
  void thread_fillbuffer();
  // A queued still request: `count` images at resolution `index`.
  struct Snap_Request {
    uint32_t index = 0;
    uint32_t count = 0;
    uint64_t caller = 0;
  };
  // `still`: the frame is delivered as a still image.
  void deliver(Frame_Node& node, bool still);
  // Parks the grabber, grabs the request's images at their resolution and resumes the stream.
  void still_capture(const Snap_Request& request);
  // A still buffer of at least `bytes` from the pool, or a new one; null when none can be made.
  std::unique_ptr<Pull_Frame> take_still_buffer(size_t bytes);
  void dispatch(unsigned event);
  uint32_t output_bits() const;
  size_t output_buffer_bytes() const;
  // A first-in first-out queue of pull frames over a ring that grows only when full: moving
  // frames between the queues allocates nothing once the stream runs.
  class Pull_Queue {
   public:
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    std::unique_ptr<Pull_Frame>& front() { return slots_[first_]; }
    std::unique_ptr<Pull_Frame>& back() { return slots_[(first_ + count_ - 1) % slots_.size()]; }
    void pop_front() {
      slots_[first_].reset();
      first_ = (first_ + 1) % slots_.size();
      --count_;
    }
    void pop_back() {
      back().reset();
      --count_;
    }
    void push_back(std::unique_ptr<Pull_Frame> frame) {
      if (count_ == slots_.size()) grow();
      slots_[(first_ + count_++) % slots_.size()] = std::move(frame);
    }
    // Room for `n` frames without growing.
    void reserve(size_t n) {
      while (slots_.size() < n) grow();
    }
    void clear() {
      while (!empty()) pop_front();
    }

   private:
    void grow() {
      std::vector<std::unique_ptr<Pull_Frame>> bigger(std::max<size_t>(8, 2 * slots_.size()));
      for (size_t i = 0; i < count_; ++i)
        bigger[i] = std::move(slots_[(first_ + i) % slots_.size()]);
      slots_ = std::move(bigger);
      first_ = 0;
    }
    std::vector<std::unique_ptr<Pull_Frame>> slots_;
    size_t first_ = 0, count_ = 0;
  };
  HRESULT pull(Pull_Queue& queue, void* image, int bits, int pitch, ZelcamFrameInfoV2* info);
  std::array<Frame_Node, 3> nodes_;
  Frame_Node* free_nodes_ = nullptr;
  // The filled nodes in order of arrival. A fixed ring: the hand-over of each frame allocates
  // nothing, and no more nodes than the pool holds can be waiting.
  struct Ready_Nodes {
    std::array<Frame_Node*, 3> slots{};
    size_t first = 0, count = 0;
    bool empty() const { return count == 0; }
    Frame_Node* front() const { return slots[first]; }
    void pop_front() {
      first = (first + 1) % slots.size();
      --count;
    }
    void push_back(Frame_Node* n) { slots[(first + count++) % slots.size()] = n; }
    void clear() { first = count = 0; }
  };
  Ready_Nodes ready_nodes_;
  std::mutex pool_lock_;
  std::thread grabber_, filler_;
  PZELCAM_DATA_CALLBACK push_v1_ = nullptr;
  PZELCAM_DATA_CALLBACK_V2 push_v2_ = nullptr;
  void* push_context_ = nullptr;
  bool dispatcher_ = false;
  Aligned_Buffer<uint8_t> push_buffer_;
  Pull_Queue pull_free_, pull_ready_, pull_still_;
  // Buffers of stills at another resolution, made on first use and kept until the stop.
  std::vector<std::unique_ptr<Pull_Frame>> still_pool_;
  std::mutex pull_lock_;
  // Event codes waiting for the callback thread (option 48); at most kCallbackQueueMax.
  static constexpr size_t kCallbackQueueMax = 4096;
  void thread_callback();
  std::deque<unsigned> callback_events_;
  std::mutex callback_lock_;
  Wait_Object callback_wait_;
  std::atomic<bool> callback_queue_on_{false};
  bool callback_overflow_logged_ = false;
  std::thread callback_thread_;
  // The camera's event pipe, read while streaming on models that have one.
  void thread_event();
  std::thread event_thread_;
  uint16_t motor_state_ = 0;  // the focus motor state last reported
  std::deque<Snap_Request> snap_queue_;
  std::mutex snap_lock_;
  std::atomic<uint8_t> snap_pending_{0};
  Wait_Object pull_event_;

  // The FourCC of raw data of the current pixel format, for a frame starting at (x, y).
  uint32_t raw_fourcc(uint32_t x, uint32_t y) const;
  // Runs `change`; a running stream is restarted around it. Refused on the fill-buffer thread,
  // which a restart would have to join.
  HRESULT with_restart(const std::function<HRESULT()>& change);
  bool wide_formats() const;
  HRESULT set_format(uint8_t code);
  HRESULT put_trigger(int value);
  HRESULT put_curve(int value);
  HRESULT put_precise(int value);
  // Hands the serialised preset list to the settings store, which no open path has.
  HRESULT persist_presets();
  // The handle's side of the factory defaults: resolution, region, binning, trigger.
  void ResetAfterPreset();
  // Dark-field (flat false) or flat-field correction: a capture armed, a file written or read.
  HRESULT calibration_once(bool flat);
  HRESULT calibration_file(bool flat, bool save, const char* path);
  HRESULT put_hsb(int which, int value);
  HRESULT get_hsb(int which, int* value);
  HRESULT put_flip_bit(int bit, int on);
  HRESULT get_flip_bit(int bit, int* on);
  // `which`: bit 0 the auto-exposure window, bit 1 white balance, bit 2 black balance.
  HRESULT put_aux_rect(const RECT* rect, unsigned which);
  HRESULT get_aux_rect(RECT* rect, unsigned which);

  const ModelInfo* model_;
  const ResolutionSource* resolutions_;
  const char* product_name_;
  CUsb* transport_ = nullptr;
  void* io_ = nullptr;  // no model has an I/O part
  PLHlperBase* control_ = nullptr;
};

}  // namespace zel
