#pragma once
// The per-camera session. The camera manager creates one for each camera it opens, hands it
// the device and keeps it until the camera is closed; every camera operation of the call
// layer ends in a method of this object. It owns the attachment to the device, the parameter
// block with every setting, the frame pool, the capture thread, the image-processing objects
// and the parameter files; it is the keep-alive client of its camera when the camera is lost.
//
// Locks, always taken in this order: the control lock (recursive) around everything that
// opens, closes or reads the stream, then the processing lock (recursive) around every read
// or write of the settings and around the processing of a frame, then the device lock around
// each call into the device. Operations that hold the control lock hold the processing lock
// with it, except while they wait for the capture thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "libVNTCameraSDK/src/CameraCapability.h"
#include "libVNTCameraSDK/src/CameraParameter.h"
#include "libVNTCameraSDK/src/DevKeepAliveMgr.h"
#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/ParameterBuilder.h"
#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"
#include "libVNTCameraSDK/src/isp/CameraExposure.h"
#include "libVNTCameraSDK/src/isp/CameraISP.h"
#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"
#include "libVNTCameraSDK/src/isp/Display.h"

namespace vnt {

class AviFile;

// The session's clock: the time of the last frame and the stall limit of a lost camera are
// measured on it, and the pause of a fetch while the camera is waited for sleeps on it.
class Session_Clock {
 public:
  virtual ~Session_Clock() = default;
  virtual int64_t now_ms() = 0;  // monotonic
  virtual void sleep_ms(int ms) = 0;
};
// The steady clock of the process.
Session_Clock& steady_session_clock();

class CameraControl;
using Frame_Callback = void (*)(CameraControl* session, uint8_t* image, stImageInfo* info,
                                void* context);
using Display_Callback = void (*)(CameraControl* session, void* surface, int32_t* size,
                                  void* context, int32_t row_bytes);

// The attachment to a device and the bookkeeping of a lost camera.
class CQSCamObject {
 public:
  explicit CQSCamObject(CDevKeepAliveMgr* keep_alive) : m_keepAlive(keep_alive) {}
  virtual ~CQSCamObject() = default;
  CQSCamObject(const CQSCamObject&) = delete;
  CQSCamObject& operator=(const CQSCamObject&) = delete;

  // When the lost flag goes from 0 to 1: counts the loss and registers the client with the
  // keep-alive manager.
  int RegisterKeepAlive(CDevKeepAliveObj* client);
  // When the lost flag goes from 1 to 0: unregisters the client.
  int UnregisterKeepAlive(CDevKeepAliveObj* client);
  bool IsLost() const { return m_lost.load() != 0; }
  int32_t GetLostCount() const { return m_lostCount.load(); }

 protected:
  CDevKeepAliveMgr* m_keepAlive;
  std::recursive_mutex m_devLock;
  Device_Ref m_device;
  char m_serial[32] = {};
  std::atomic<int32_t> m_lost{0};
  std::atomic<int32_t> m_lostCount{0};
};

class CameraControl : public CQSCamObject, public CDevKeepAliveObj {
 public:
  explicit CameraControl(CDevKeepAliveMgr* keep_alive);
  ~CameraControl() override;

  // ----- Lifecycle and stream ---------------------------------------------------------
  // Attaches the device, loads the parameter set (naming mode and group; -1, -1 for the
  // last saved one) and opens the stream. 0; -51 when the device holds no parameters (the
  // session then stays detached); other failures leave nothing open.
  int CameraInit(const Device_Ref& device, int32_t naming_mode, int32_t group);
  int CameraUnInit();
  int AttachDevice(const Device_Ref& device);
  void DetachDevice();
  void ResetState();
  int GetResolutionDesc(int32_t index, ResolutionDesc* out);
  int OpenCameraDevice(CameraInitParam* param);
  int CloseCameraDevice();
  int CameraStartPlay(bool refresh_frame_time);
  // -38 when the transport's capture could not start: the camera is then waited for, and
  // acquisition resumes when it comes back.
  int CameraPlay();
  int CameraPause();
  int CameraGetCameraSensorParam();
  int DevKeepAliveCheck(std::list<Device_Ref>& devices) override;

  // Tests drive the session on a clock of their own; null restores the steady clock. The
  // clock must outlive the session.
  void SetClock(Session_Clock* clock);
  bool IsInitialised() const { return m_initialised.load(); }
  bool IsPlaying() const { return m_playing.load(); }
  bool HasDevice();
  bool IsDeviceLost() const { return m_deviceLost.load(); }
  bool HasCaptureThread();

  // ----- Device calls: each takes the device lock; -1 without a device ---------------
  int DevIsSameDevice(const Device_Ref& device);
  int DevClose();
  int DevInitSensor(CameraInitParam* param);
  int DevStandby(int on);
  int DevSetSensorTriggerMode(int mode);
  int DevGetLineTime(int* ns);
  int DevSetExposureLines(unsigned lines);
  int DevSetExposure(double us);
  int DevGetExposure(double* us);
  int DevGetLineTimeUs(double* us);
  int DevSensorExtra1(double value);
  int DevGetFrameTime(double* us);
  int DevSetFrameSpeed(int speed);
  int DevGetFrameSpeed(int* speed);
  int DevSensorExtra2(int* a, int* b);
  int DevSensorExtra3();
  int DevGetGainRange(int* min, int* max);
  int DevSetAnalogGain(int gain);
  int DevGetAnalogGain(int* gain);
  int DevSetBlackLevel(int level);
  int DevGetBlackLevel(int* level);
  int DevSensorStartCapture();
  int DevSensorStopCapture();
  int DevSetTriggerSource(int source);
  int DevSoftTrigger();
  int DevGetSensorInfo(tSensorInfo* out);
  int DevGetSensorConfig(SensorConfig* out);
  int DevGetImageFormat(stImageInfo* out);
  int DevSetResolution(ResolutionDesc* desc);
  int DevGetResolution(ResolutionDesc* out);
  int DevSetRoi(int x, int y);
  int DevResetDevice();
  int DevActionA();
  int DevCheckAlive();  // 1 alive, 0 not
  int DevGetFirmwareVersion(uint16_t* out);
  int DevGetSerialNumber(char* out);
  int DevGetFpgaVersion(uint16_t* out);
  int DevGetDriverVersion(char* out);
  int DevGetCameraCapability(CameraCapability* cap, tDevInfo* info, CameraProperty* property,
                             DeviceMiscInfo* misc);
  int DevWriteSN(uint8_t* text, int kind);
  int DevReadSN(uint8_t* out, int kind);
  int DevSaveUserData(uint32_t offset, uint8_t* data, int length);
  int DevLoadUserData(uint32_t offset, uint8_t* out, int length);
  int DevGetFriendlyName(char* out);
  int DevSetFriendlyName(char* text);
  int DevSetTriggerFrameCount(int count);
  int DevSetInputLineTiming(int line, int value);
  int DevSetTriggerTiming(int value);
  int DevSetTriggerMode(int line, int signal_type);
  int DevSetOutputLineSelect(int line, int value);
  int DevSetOutputLineDelay(int line, int value);
  int DevSetOutputLineLevel(int line, int value);
  int DevSetOutputLineWidth(int line, int value);
  int DevSetOutputLineMode(int line, int mode);
  int DevSetTriggerFlag(int flag);
  int DevSetOutputLineValue(int line, int level);
  int DevSetOutputLinePulse(int line, unsigned period, unsigned width);
  int DevGetInputLineState(int line, int* state);
  int DevActionB();
  int DevGetNetConfig(tNetConfig* out);
  int DevSetNetConfig(tNetConfig* config);
  int DevSetPacketDelay(int delay);
  int DevUpgrade(const char* path, Upgrade_Progress progress, void* context);
  int DevSetStreamValue(int kind, int value);
  int DevUnsupportedAction();
  int DevPulseGuide(int direction, int duration);
  int DevSetCooler(bool on);
  int DevSetTargetTemperature(float celsius);
  int DevGetTemperature(float* celsius);
  int DevGetCoolerPower(int* percent);
  int DevStartStream();
  int DevStopStream();
  int DevStartCapture();
  int DevStopCapture();
  int DevOpenStream(CFrameBucketProducer* producer, CameraInitParam* param);
  int DevCloseStream();

  // ----- Exposure and gain -------------------------------------------------------------
  int CameraSetExposureTime(double us);
  int CameraGetExposureTime(double* us);
  int CameraSetAnalogGain(int32_t gain);
  int CameraGetAnalogGain(int32_t* gain);
  int CameraGetFrame(double* frame_time_us);
  int CameraSetSensorExtra(double value);
  int CameraGetLineTime(double* us);
  int CameraSetAeState(uint8_t on);
  int CameraGetAeState(uint8_t* on);
  int CameraSetAeTarget(uint32_t target);
  int CameraGetAeTarget(uint16_t* target);
  int CameraSetAeWindow(int32_t left, int32_t top, int32_t width, int32_t height);
  int CameraGetAeWindow(int32_t* left, int32_t* top, int32_t* width, int32_t* height);
  int CameraSetAeWinVisible(uint8_t on);
  int CameraGetAeWinVisible(uint8_t* on);
  int CameraSetAntiFlicker(uint8_t on);
  int CameraGetAntiFlicker(uint8_t* on);
  int CameraSetLightFrequency(int32_t selector);
  int CameraGetLightFrequency(int32_t* selector);
  int CameraSetAeExposureMode(int32_t mode);
  int CameraGetAeExposureMode(int32_t* mode);
  int CameraSetAeExposureRange(double min_us, double max_us);
  int CameraGetAeExposureRange(double* min_us, double* max_us);
  int CameraSetAeAnalogGainRange(int32_t min, int32_t max);
  int CameraGetAeAnalogGainRange(int32_t* min, int32_t* max);
  int CameraGetBrightness(uint8_t* out);

  // ----- White balance -----------------------------------------------------------------
  int CameraSetWbMode(uint8_t mode);
  int CameraGetWbMode(uint8_t* mode);
  int CameraSetWbGain(int32_t red, int32_t green, int32_t blue);
  int CameraGetWbGain(uint16_t* red, uint16_t* green, uint16_t* blue);
  // Blocks for at most one second while the balance is measured; -12 when that wait runs
  // out without a processed frame.
  int CameraSetOnceWb();
  int CameraSetWbWindow(int32_t left, int32_t top, int32_t width, int32_t height);
  int CameraGetWbWindow(int32_t* left, int32_t* top, int32_t* width, int32_t* height);
  int CameraSetWbWinVisible(uint8_t on);
  int CameraGetWbWinVisible(uint8_t* on);

  // ----- Image processing ----------------------------------------------------------------
  int CameraSetSharpness(int32_t value);
  int CameraGetSharpness(int32_t* value);
  int CameraSetSaturation(int32_t value);
  int CameraGetSaturation(int32_t* value);
  int CameraSetContrast(int32_t value);
  int CameraGetContrast(int32_t* value);
  int CameraSetLutMode(int32_t mode);
  int CameraGetLutMode(int32_t* mode);
  int CameraSetGamma(int32_t value);
  int CameraGetGamma(int32_t* value);
  int CameraSetLutContrast(int32_t value);
  int CameraGetLutContrast(int32_t* value);
  int CameraSelectLutPreset(int32_t index);
  int CameraGetLutPreset(int32_t* index);
  int CameraSetCustomLut(int32_t channel, const uint16_t* table);
  int CameraGetCustomLut(int32_t channel, uint16_t* out);
  int CameraGetCurrentLut(int32_t channel, uint16_t* out);
  int CameraSetIspOutFormat(uint32_t code);
  int CameraGetIspOutFormat(uint32_t* code);
  int CameraSetIspParam1(int32_t value);
  int CameraSetIspParam2(int32_t value);
  int CameraGetIspParam1(int32_t* value);
  int CameraSetMirror(int32_t direction, uint8_t on);
  int CameraGetMirror(int32_t direction, uint8_t* on);
  int CameraSetMonochrome(uint8_t on);
  int CameraGetMonochrome(uint8_t* on);
  int CameraSetDemosaicRefine(uint32_t on);
  int CameraGetDemosaicRefine(uint8_t* on);
  int CameraSetBlackLevel(int32_t level);
  int CameraGetBlackLevel(int32_t* level);

  // ----- Per-frame processing ----------------------------------------------------------
  int CameraAeAwbProcess(const stImageInfo* info, const void* raw);
  int CameraAeProcess(const stImageInfo* info, const void* raw);
  int CameraAwbProcess(const stImageInfo* info, const void* raw);
  // The image processor on one frame into `out`, which holds `capacity` bytes.
  int CameraISPProsess(const stImageInfo* info, const void* raw, stImageInfo* out_info, void* out,
                       uint64_t capacity);
  // A window in output pixels of resolution `from` (with its mirrors) in raw pixels of
  // resolution `to`: left, top, right, bottom. Clipped to the raw frame of `to`.
  void MapWindowToRaw(const tWindowResolution& from, const ResolutionDesc& to, int32_t left,
                      int32_t top, int32_t width, int32_t height, int32_t out[4]);

  // ----- Parameters and device information ------------------------------------------
  int CameraGetCameraDevParam();
  int CameraGetCapability(CameraCapability* out);
  int CameraGetParameter(int32_t group, tCameraParameter* out);
  int CameraSaveParameter(int32_t group);
  int CameraSaveParameterToFile(const char* path);
  int CameraSetParameterMode(int32_t mode);
  int CameraGetParameterMode(int32_t* mode);
  int CameraGetParameterGroup(int32_t* group);
  int CameraGetResolutionIndex(int32_t* index);
  int CameraGetFrameSpeed(int32_t* speed);
  int CameraGetResolutionDesc(int32_t index, ResolutionDesc* out);
  int CameraGetCurrentResolution(ResolutionDesc* out);
  int CameraGetOutputSize(int32_t* width, int32_t* height);
  int CameraGetFrameStatistics(tFrameStatistics* out);
  int CameraGetMediaType(uint32_t* out);
  int CameraWriteSN(uint8_t* text, int32_t kind);
  int CameraReadSN(uint8_t* out, int32_t kind);
  int CameraSaveUserData(uint32_t offset, uint8_t* data, int32_t length);
  int CameraLoadUserData(uint32_t offset, uint8_t* out, int32_t length);
  int CameraGetFriendlyName(char* out);
  int CameraSetFriendlyName(const char* text);
  int CameraGetFpgaVersionText(char* out);
  int CameraGetProductCode(int32_t* out);
  int CameraGetParamVersionText(char* out);
  int CameraGetExtendedInfo(tCameraExtendedInfo* out);

  // ----- Frame delivery ----------------------------------------------------------------
  // 0 with a frame held until CameraReleaseImageBuffer; -12 no frame; -38 the camera is
  // waited for; -50 a frame arrived that no emulated software trigger asked for.
  int CameraGetRawImageBuffer(CFrameBuffer** out, int32_t wait_ms);
  int CameraReleaseImageBuffer(CFrameBuffer* frame);
  // The frame's image converted for the region of interest (software resize or binning),
  // described in `info`; null when there is no image.
  uint8_t* CameraConvertFrame(CFrameBuffer* frame, stImageInfo* info);
  // Processes into `out`, which must hold the frame in the output format.
  int CameraImageProcess(stImageInfo* info, const uint8_t* raw, uint8_t* out);
  // As CameraImageProcess into a buffer of `capacity` bytes: -4 when the output format is
  // one the processing cannot make, and -6 with `too_small` set, writing nothing, when the
  // processed frame would not fit. Size check and processing see the same settings.
  int CameraImageProcessBounded(stImageInfo* info, const uint8_t* raw, uint8_t* out,
                                uint64_t capacity, bool* too_small);
  uint8_t* CameraGetImageBuffer(stImageInfo* info, int32_t wait_ms);
  int CameraGetImageToBuffer(uint8_t* out, stImageInfo* info, int32_t wait_ms);
  int CameraGetImageToBufferEx(uint8_t* out, stImageInfo* info, uint64_t* timestamp,
                               int32_t wait_ms);
  int CameraGetFrameTimestamp(CFrameBuffer* frame, uint64_t* out);
  int CameraSetCallbackFunction(Frame_Callback callback, void* context, Frame_Callback* previous);
  int CameraSetDisplayCallback(Display_Callback callback, void* context,
                               Display_Callback* previous);
  int CameraGetFrameHead(stImageInfo* info, int32_t width, int32_t height);
  int CameraSnapToBuffer(CFrameBuffer** frame, stImageInfo* info, uint8_t** image,
                         uint32_t wait_ms);
  int CameraSetSnapResolution(const ResolutionDesc* desc);
  int CameraGetSnapResolution(ResolutionDesc* out);
  int CameraSoftTrigger();
  int CameraSendDeviceCommand();
  int CameraSendStreamCommand();
  int CameraDisplayInit(void* window);
  int CameraDisplay(const uint8_t* image, const stImageInfo* info);

  // ----- Stream settings and parameter sets ------------------------------------------
  int CameraSetResolution(int32_t index);
  int CameraSetResolutionEx(const ResolutionDesc* desc);
  int CameraSetFrameSpeed(int32_t speed);
  int CameraSetMediaType(uint32_t code);
  int CameraSetTriggerMode(int32_t mode);
  int CameraSetPacketSize(uint32_t size);
  int CameraSetStreamMode(int32_t mode);
  int CameraGetStreamMode(int32_t* mode);
  int CameraSetStreamValue(int32_t kind, int32_t value);
  int CameraGetStreamValue(int32_t kind, int32_t* value);
  int CameraLoadParameter(int32_t group);
  int CameraReadParameterFromFile(const char* path);
  int CameraSetAutoSaveParam(bool on);
  int CameraPulseGuide(int32_t direction, int32_t duration);
  int CameraSetCooler(bool on);
  int CameraGetCooler(uint8_t* on);
  int CameraSetTargetTemperature(float celsius);
  int CameraGetTargetTemperature(float* celsius);
  int CameraGetTemperature(float* celsius);
  int CameraGetCoolerPower(int32_t* percent);
  int CameraUpgradeFirmware(const char* path, Upgrade_Progress progress, void* context);

  // ----- Trigger, lines and overlays --------------------------------------------------
  int CameraGetTriggerMode(int32_t* mode);
  int CameraSetTriggerFrameCount(int32_t count);
  int CameraGetTriggerFrameCount(int32_t* count);
  int CameraSetTriggerTiming(int32_t value);
  int CameraGetTriggerTiming(int32_t* value);
  int CameraSetInputLineTiming(int32_t line, int32_t value);
  int CameraGetInputLineTiming(int32_t line, int32_t* value);
  int CameraSetInputLineType(int32_t line, int32_t type);
  int CameraGetInputLineType(int32_t line, int32_t* type);
  int CameraSetInputLineUse(int32_t line, int32_t use);
  int CameraGetInputLineUse(int32_t line, int32_t* use);
  int CameraSetOutputLineSelect(int32_t line, int32_t value);
  int CameraGetOutputLineSelect(int32_t line, int32_t* value);
  int CameraSetOutputLineDelay(int32_t line, int32_t value);
  int CameraGetOutputLineDelay(int32_t line, int32_t* value);
  int CameraSetOutputLineLevel(int32_t line, int32_t value);
  int CameraGetOutputLineLevel(int32_t line, int32_t* value);
  int CameraSetOutputLineWidth(int32_t line, int32_t value);
  int CameraGetOutputLineWidth(int32_t line, int32_t* value);
  int CameraSetOutputLineValue(int32_t line, int32_t value);
  int CameraGetOutputLineValue(int32_t line, int32_t* value);
  int CameraSetOutputLinePulse(int32_t line, int32_t period, int32_t width);
  int CameraGetOutputLinePulse(int32_t line, int32_t* period, int32_t* width);
  int CameraSetOutputLineMode(int32_t line, int32_t mode);
  int CameraGetOutputLineMode(int32_t line, int32_t* mode);
  int CameraGetInputLineState(int32_t line, int32_t* state);
  int CameraSetPacketDelay(uint32_t value);
  int CameraGetPacketDelay(uint32_t* value);
  int CameraGetPacketSize(uint32_t* value);
  int CameraSetCrossLine(int32_t index, int32_t x, int32_t y, uint32_t colour, int32_t shown);
  int CameraGetCrossLine(int32_t index, int32_t* x, int32_t* y, uint32_t* colour, uint8_t* shown);
  int CameraImageOverlay(uint8_t* image, const stImageInfo* info);
  // Draws `text` in `font` into a processed 3- or 4-bytes-per-pixel colour frame from (x, y)
  // in `colour` (red in the low byte): every pixel the font's glyphs cover takes the colour.
  int CameraTextOverlay(uint8_t* image, const stImageInfo* info, int32_t x, int32_t y,
                        const char* font, const char* text, uint32_t colour);
  int CameraSetDisplayMode(int32_t value);
  int CameraDisplayStateA();
  int CameraDisplayStateB();
  int CameraSetDisplayValue(int32_t value);
  int CameraConvertToDisplay(uint8_t* display, const uint8_t* frame, const stImageInfo* info);

  // ----- Image files and recordings ---------------------------------------------------
  // Saves one image as "<base>.jpg", ".bmp", ".raw" or ".png" (type 1, 2, 4 or 8) under the
  // control lock; the quality is JPEG's. 0; -6 bad arguments; -4 a pixel format the writer
  // lacks, with no file; -1 the file could not be written.
  int CameraSaveImage(const char* base_name, const uint8_t* image, const stImageInfo* info,
                      int32_t type, int32_t quality);
  // The recordings are driven by one caller thread and take no lock of their own.
  // Opens an AVI file (an existing one is truncated); the two integers are kept and have
  // no effect. 0; -22 the file cannot be opened; -6 while a recording is open (it goes on).
  int CameraStartRecord(const char* path, int32_t param1, int32_t param2, int32_t frame_rate);
  // Appends one frame as 24-bit BGR. 0; -1 no recording; -6 another size than the first
  // frame's, or a record that does not cover the image; -4 no conversion for the pixel
  // format; -23 the frame could not be written. The recording stays open after a failure.
  int CameraPushOneFrame(const uint8_t* frame, const stImageInfo* info);
  // Writes the index and the final header and closes the file. 0; -1 no recording; -23 the
  // index or the final header could not be written.
  int CameraStopRecord();
  bool IsRecording() const { return m_pAviFile != nullptr; }

 private:
  // The control lock and the processing lock, taken together in that order.
  class Control_Guard {
   public:
    explicit Control_Guard(CameraControl& c) : m_ctrl(c.m_ctrlLock), m_proc(c.m_processLock) {}
    void unlock() {
      m_proc.unlock();
      m_ctrl.unlock();
    }
    void lock() {
      m_ctrl.lock();
      m_proc.lock();
    }

   private:
    std::unique_lock<std::recursive_mutex> m_ctrl;
    std::unique_lock<std::recursive_mutex> m_proc;
  };
  using Settings_Guard = std::scoped_lock<std::recursive_mutex>;

  template <typename F>
  int dev(F&& call) {
    std::scoped_lock hold(m_devLock);
    return m_device ? call(*m_device) : -1;
  }

  int64_t now_ms() { return m_clock.load()->now_ms(); }
  bool ready() const { return m_initialised.load(); }
  // -5 before initialisation, -1 without valid device parameters, else 0.
  int state_check() const;
  void load_default_block();
  void load_processing_objects();
  // Exposure, white balance and the image processor on one frame into `out` of `capacity`
  // bytes; `info` becomes the output's description on success.
  int image_process(stImageInfo* info, const uint8_t* raw, uint8_t* out, uint64_t capacity);
  CameraInitParam init_param() const;
  void set_current_resolution(const ResolutionDesc& desc);
  void stop_capture_thread(Control_Guard& guard);
  void capture_thread(std::stop_token stop);
  void declare_lost(int pool_status, const char* text);
  int save_group(int32_t group);
  Parameter_Luts luts();
  Const_Parameter_Luts const_luts();
  tWindowResolution window_resolution() const;
  void window_for_output(const tWindowResolution& stored, int32_t left, int32_t top, int32_t width,
                         int32_t height, int32_t out[4]);
  int apply_output_line(int32_t line, bool release_first);
  bool input_line_ok(int32_t line) const;
  bool output_line_ok(int32_t line) const;
  int reopen_with(const std::function<void()>& store);
  // CameraStartPlay, opening the stream with `resolution` instead of the one the stored
  // index names when it is given.
  int start_play(bool refresh_frame_time, const ResolutionDesc* resolution);
  // Closes an open recording as CameraStopRecord does; its result.
  int close_recording();

  // Display and output buffers.
  int32_t m_displayBufferSize = 0;
  std::unique_ptr<Display> m_display;
  std::unique_ptr<uint8_t[]> mpRGBFrame;
  uint32_t m_rgbFrameSize = 0;

  CameraExposure mExposure;
  CameraWhiteBalance mWb;
  CameraISP mIsp;
  CameraParameterBuilder mParameterBuilder;

  std::recursive_mutex m_ctrlLock;
  std::unique_ptr<std::jthread> m_hCamThread;
  std::atomic<bool> m_threadExit{true};
  std::unique_ptr<uint8_t[]> m_pResizeBuffer;
  int32_t m_resizeBufferSize = 0;
  std::unique_ptr<uint8_t[]> m_pDisplayBuffer;

  std::atomic<Frame_Callback> m_frameCallback{nullptr};
  std::atomic<void*> m_frameContext{nullptr};
  Display_Callback m_displayCallback = nullptr;
  void* m_displayContext = nullptr;
  void* m_window = nullptr;

  char m_paramDir[256] = {};

  // What the device reports about itself.
  CameraCapability m_cap{};
  tDevInfo m_devInfo{};
  int32_t m_ispDefaults[14] = {};  // capability words: 0 colour, 1 automatic exposure allowed
  CameraProperty m_property{};
  DeviceMiscInfo m_misc{};

  std::mutex m_wbWaitLock;
  std::condition_variable m_wbWait;
  uint64_t m_processedFrames = 0;  // under m_wbWaitLock

  uint32_t m_frameHeadFormat = 0;
  tCameraParameter m_param{};

  std::atomic<int32_t> m_callbackMode{0};
  std::atomic<bool> m_initialised{false};
  std::atomic<bool> m_paramsValid{false};
  std::atomic<bool> m_deviceLost{false};
  std::atomic<bool> m_displayActive{false};
  bool m_displayFlag2 = false;
  std::atomic<bool> m_playing{false};
  std::atomic<bool> m_autoSave{true};
  bool m_displayPaused = false;

  ResolutionDesc m_curResolution{};
  ResolutionDesc m_storedIndexResolution{};
  int32_t m_softTriggerEmulation = 0;
  int32_t m_pendingTriggers = 0;
  int64_t m_lastFrameTime = 0;
  std::shared_ptr<CFrameBucket> m_bucket;
  CFrameBucketClient* m_client = nullptr;
  std::atomic<int32_t> m_streamValue2{0};

  std::recursive_mutex m_processLock;
  uint8_t m_brightness = 0;
  std::atomic<Session_Clock*> m_clock;
  int32_t m_featureLevel = 6;

  // The open recording and its conversion buffer (width x height x 3 bytes, made with the
  // first pushed frame).
  std::unique_ptr<AviFile> m_pAviFile;
  int32_t m_recordParam1 = 0, m_recordParam2 = 0;
  int32_t m_recordFrameRate = 15;
  std::unique_ptr<uint8_t[]> m_pRecordBuffer;
  size_t m_recordBufferSize = 0;
};

}  // namespace vnt
