// How frames travel from the frame pool to the caller: the raw fetch, which also notices a
// lost camera; the hand-back; the software resize and binning for the region of interest;
// the processing into the caller's buffer; the capture thread of a frame callback; the
// snapshot with its own resolution; the software trigger and its emulation; the display.

#include <algorithm>
#include <cassert>
#include <cstring>

#include "libVNTCameraSDK/src/CameraControl.h"
#include "libVNTCameraSDK/src/FrameConversion.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

// Bytes a frame of this size and media type occupies.
uint64_t frame_bytes(int32_t width, int32_t height, uint32_t format) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t bits = (format >> 16) & 0xFF;
  return (uint64_t(width) * uint64_t(height) * bits + 7) / 8;
}

// Grows a block to at least `size` bytes; a smaller block is replaced by one of exactly that
// size.
template <typename Size>
uint8_t* grow(std::unique_ptr<uint8_t[]>& block, Size& current, uint64_t size) {
  if (!block || static_cast<uint64_t>(current) < size) {
    block = std::make_unique_for_overwrite<uint8_t[]>(size ? size : 1);
    current = static_cast<Size>(size);
  }
  return block.get();
}

}  // namespace

void CameraControl::declare_lost(int pool_status, const char* text) {
  CloseCameraDevice();
  m_deviceLost = true;
  DetachDevice();
  RegisterKeepAlive(this);
  m_lastFrameTime = now_ms();
  if (text)
    VNT_LOG_T("%s", text);
  else
    VNT_LOG_T("lost device register!!!!, ret %d", pool_status);
}

int CameraControl::CameraGetRawImageBuffer(CFrameBuffer** out, int32_t wait_ms) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = nullptr;
  if (IsLost()) {
    m_clock.load()->sleep_ms(10);
    return CAMERA_STATUS_DEVICE_LOST;
  }
  CFrameBucketClient* client = nullptr;
  {
    std::scoped_lock hold(m_ctrlLock);
    client = m_client;
  }
  if (!client) return CAMERA_STATUS_NOT_INITIALIZED;

  // The wait runs without the lock, so a pause can join a capture thread that is waiting.
  CFrameBufferShared frame;
  const int status = client->GetFrame(frame, wait_ms);
  Control_Guard guard(*this);

  if (status == CAMERA_STATUS_SUCCESS) {
    if (m_param.triggerMode == 1 && m_softTriggerEmulation) {
      if (m_pendingTriggers <= 0) {
        client->ReleaseFrame(frame);
        return CAMERA_STATUS_NO_TRIGGER;
      }
      --m_pendingTriggers;
    }
    *out = frame.get();
    m_lastFrameTime = now_ms();
    return CAMERA_STATUS_SUCCESS;
  }

  // No frame: a stream stalled far longer than a frame takes means a lost camera.
  double frame_time = 0, exposure = 0;
  DevGetFrameTime(&frame_time);
  DevGetExposure(&exposure);
  const double longest_ms = std::max(frame_time, exposure) / 1000.0;
  int64_t stall_limit = 5000;
  if (longest_ms >= 5000)
    stall_limit = static_cast<int64_t>(longest_ms + 4000);
  else if (longest_ms >= 2500)
    stall_limit = static_cast<int64_t>(2 * longest_ms + 500);

  if (status != CAMERA_STATUS_DEVICE_LOST) {
    if (m_param.triggerMode == 1 || m_param.triggerMode == 2) {
      // Triggered frames come when the trigger comes: only a camera that stops answering
      // is lost.
      if (DevCheckAlive() == 1) return CAMERA_STATUS_TIME_OUT;
    } else {
      if (status != CAMERA_STATUS_TIME_OUT) return CAMERA_STATUS_TIME_OUT;
      // Without acquisition no frame is due, so a missing one says nothing about the camera.
      if (!m_playing) return CAMERA_STATUS_TIME_OUT;
      if (now_ms() - m_lastFrameTime < stall_limit) return CAMERA_STATUS_TIME_OUT;
    }
  }
  declare_lost(status, nullptr);
  return CAMERA_STATUS_TIME_OUT;
}

int CameraControl::CameraReleaseImageBuffer(CFrameBuffer* frame) {
  Control_Guard guard(*this);
  if (m_client && frame) m_client->ReleaseFrame(frame);
  // An emulated software trigger lets one frame through; the stream stops until the next.
  if (m_param.triggerMode == 1 && m_softTriggerEmulation && m_pendingTriggers <= 0) DevStopStream();
  return CAMERA_STATUS_SUCCESS;
}

uint8_t* CameraControl::CameraConvertFrame(CFrameBuffer* frame, stImageInfo* info) {
  if (!info || !frame) return nullptr;
  Control_Guard guard(*this);
  uint32_t available = 0;
  uint8_t* data = frame->GetImageData(&available);
  frame->GetImageInfo(info);
  // The transport's description must fit the data it delivered.
  if (!data || frame_bytes(info->width, info->height, info->pixelFormat) > available ||
      frame_bytes(info->width, info->height, info->pixelFormat) == 0)
    return nullptr;

  const ResolutionDesc& d = m_curResolution;
  if (d.resizeWidth != 0 && d.resizeHeight != 0) {
    if (((info->pixelFormat >> 16) & 0xFF) != 8) return nullptr;  // 8-bit samples only
    const uint64_t size = uint64_t(d.resizeWidth) * uint64_t(d.resizeHeight);
    uint8_t* out = grow(m_pResizeBuffer, m_resizeBufferSize, size);
    if (!software_resize(data, info->width, info->height, out, d.resizeWidth, d.resizeHeight))
      return nullptr;
    info->width = d.resizeWidth;
    info->height = d.resizeHeight;
    info->size = static_cast<int32_t>(size);
    return out;
  }
  if (d.binMode != 0 && d.width == d.fovWidth && d.height == d.fovHeight) {
    const int n = static_cast<int>(d.binMode) + 1;
    if (n > 4 || !software_bin_supported(info->pixelFormat)) return nullptr;
    const uint64_t size = 2 * uint64_t(info->width / n) * uint64_t(info->height / n);
    uint8_t* out = grow(m_pResizeBuffer, m_resizeBufferSize, size);
    int w = 0, h = 0;
    const size_t binned =
        software_bin(data, info->width, info->height, info->pixelFormat, n, out, &w, &h);
    if (binned == 0) return nullptr;
    info->width = w;
    info->height = h;
    info->size = static_cast<int32_t>(binned);
    return out;
  }
  return data;
}

int CameraControl::image_process(stImageInfo* info, const uint8_t* raw, uint8_t* out,
                                 uint64_t capacity) {
  Control_Guard guard(*this);
  CameraAeAwbProcess(info, raw);
  stImageInfo processed{};
  const int status = CameraISPProsess(info, raw, &processed, out, capacity);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  *info = processed;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraImageProcess(stImageInfo* info, const uint8_t* raw, uint8_t* out) {
  if (!info || !raw || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  Control_Guard guard(*this);
  // The caller's buffer holds the frame in the output format: that is this call's contract.
  const uint64_t size = uint64_t(std::max(info->width, 0)) * uint64_t(std::max(info->height, 0)) *
                        media_bytes_per_pixel(m_param.ispOutFormat);
  return image_process(info, raw, out, size);
}

int CameraControl::CameraImageProcessBounded(stImageInfo* info, const uint8_t* raw, uint8_t* out,
                                             uint64_t capacity, bool* too_small) {
  if (too_small) *too_small = false;
  if (!info || !raw || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  Control_Guard guard(*this);
  const uint32_t bytes = media_bytes_per_pixel(m_param.ispOutFormat);
  if (bytes == 0) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint64_t needed =
      uint64_t(std::max(info->width, 0)) * uint64_t(std::max(info->height, 0)) * bytes;
  if (needed > capacity) {
    if (too_small) *too_small = true;
    return CAMERA_STATUS_PARAMETER_INVALID;
  }
  return image_process(info, raw, out, capacity);
}

uint8_t* CameraControl::CameraGetImageBuffer(stImageInfo* info, int32_t wait_ms) {
  if (m_callbackMode) return nullptr;
  CFrameBuffer* frame = nullptr;
  if (CameraGetRawImageBuffer(&frame, wait_ms) != CAMERA_STATUS_SUCCESS) return nullptr;
  stImageInfo converted{};
  uint8_t* image = CameraConvertFrame(frame, &converted);
  if (!image) {
    CameraReleaseImageBuffer(frame);
    return nullptr;
  }
  uint8_t* rgb = nullptr;
  uint64_t rgb_size = 0;
  {
    Control_Guard guard(*this);
    rgb =
        grow(mpRGBFrame, m_rgbFrameSize,
             4 * uint64_t(std::max(converted.width, 0)) * uint64_t(std::max(converted.height, 0)));
    rgb_size = m_rgbFrameSize;
  }
  const int status = image_process(&converted, image, rgb, rgb_size);
  CameraReleaseImageBuffer(frame);
  if (status != CAMERA_STATUS_SUCCESS) return nullptr;
  if (info) *info = converted;
  return rgb;
}

int CameraControl::CameraGetImageToBufferEx(uint8_t* out, stImageInfo* info, uint64_t* timestamp,
                                            int32_t wait_ms) {
  if (m_callbackMode) return CAMERA_STATUS_FAILED;
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  CFrameBuffer* frame = nullptr;
  if (CameraGetRawImageBuffer(&frame, wait_ms) != CAMERA_STATUS_SUCCESS)
    return CAMERA_STATUS_FAILED;
  stImageInfo converted{};
  uint8_t* image = CameraConvertFrame(frame, &converted);
  if (!image) {
    CameraReleaseImageBuffer(frame);
    return CAMERA_STATUS_FAILED;
  }
  if (timestamp) *timestamp = frame->GetTimestamp();
  const int status = CameraImageProcess(&converted, image, out);
  CameraReleaseImageBuffer(frame);
  if (status != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
  if (info) *info = converted;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetImageToBuffer(uint8_t* out, stImageInfo* info, int32_t wait_ms) {
  return CameraGetImageToBufferEx(out, info, nullptr, wait_ms);
}

int CameraControl::CameraGetFrameTimestamp(CFrameBuffer* frame, uint64_t* out) {
  if (!frame || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = frame->GetTimestamp();
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetCallbackFunction(Frame_Callback callback, void* context,
                                             Frame_Callback* previous) {
  if (!callback) return CAMERA_STATUS_PARAMETER_INVALID;
  const Frame_Callback old = m_frameCallback.exchange(callback);
  if (previous) *previous = old;
  m_frameContext = context;
  m_callbackMode = 1;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSetDisplayCallback(Display_Callback callback, void* context,
                                            Display_Callback* previous) {
  Control_Guard guard(*this);
  if (!callback || !m_display) return CAMERA_STATUS_PARAMETER_INVALID;
  if (previous) *previous = m_displayCallback;
  m_displayCallback = callback;
  m_displayContext = context;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetFrameHead(stImageInfo* info, int32_t width, int32_t height) {
  assert(info && "pImgInfo");
  if (!info) return CAMERA_STATUS_PARAMETER_INVALID;
  DevGetImageFormat(info);
  if (width != 0 && height != 0) {
    info->width = width;
    info->height = height;
    info->size = width * height;
  }
  return CAMERA_STATUS_SUCCESS;
}

void CameraControl::capture_thread(std::stop_token stop) {
  while (!stop.stop_requested()) {
    CFrameBuffer* frame = nullptr;
    if (CameraGetRawImageBuffer(&frame, 1000) != CAMERA_STATUS_SUCCESS) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The callback runs without the session's locks.
    if (const Frame_Callback callback = m_frameCallback.load()) {
      stImageInfo info{};
      if (uint8_t* image = CameraConvertFrame(frame, &info))
        callback(this, image, &info, m_frameContext.load());
    }
    CameraReleaseImageBuffer(frame);
  }
}

// ---------------------------------------------------------------------------------------
// Snapshot

int CameraControl::CameraSetSnapResolution(const ResolutionDesc* desc) {
  Control_Guard guard(*this);
  if (const int s = state_check()) return s;
  if (!desc) return CAMERA_STATUS_PARAMETER_INVALID;
  ResolutionDesc d = *desc;
  const SensorConfig& sensor = m_cap.sensorConfig;
  const uint32_t s = d.skipMode;
  if (s != 0 && (s > 31 || !((static_cast<uint32_t>(sensor.skipModeMask) >> (s - 1)) & 1u)))
    return CAMERA_STATUS_PARAMETER_INVALID;

  if (d.width == 0 || d.height == 0) {
    // The snapshot uses the current resolution.
    d.index = m_param.resolutionIndex;
    if (d.index == 255) {
      m_param.snapResolution = d;
    } else {
      ResolutionDesc preset{};
      if (GetResolutionDesc(d.index, &preset) == CAMERA_STATUS_SUCCESS)
        m_param.snapResolution = preset;
    }
    return CAMERA_STATUS_SUCCESS;
  }
  d.fovWidth &= ~1;
  d.fovHeight &= ~1;
  d.width &= ~3;
  d.height &= ~1;
  d.resizeWidth = d.resizeHeight = 0;
  if (d.binMode > 3) return CAMERA_STATUS_PARAMETER_INVALID;
  const auto factor = static_cast<int64_t>(s) + 1;
  const bool fits = d.fovWidth == d.width * factor && d.fovHeight == d.height * factor &&
                    d.width >= sensor.minWidth && d.width <= sensor.maxWidth &&
                    d.height >= sensor.minHeight && d.height <= sensor.maxHeight &&
                    d.fovWidth >= sensor.minWidth && d.fovWidth <= sensor.maxWidth &&
                    d.fovHeight >= sensor.minHeight && d.fovHeight <= sensor.maxHeight &&
                    d.hOffset >= 0 && d.vOffset >= 0 &&
                    int64_t{d.hOffset} + d.width <= sensor.maxWidth &&
                    int64_t{d.vOffset} + d.height <= sensor.maxHeight;
  if (!fits) return CAMERA_STATUS_PARAMETER_INVALID;
  if (d.index != 255) {
    ResolutionDesc preset{};
    if (GetResolutionDesc(d.index, &preset) == CAMERA_STATUS_SUCCESS && preset.width == d.width &&
        preset.height == d.height) {
      m_param.snapResolution = preset;
      return CAMERA_STATUS_SUCCESS;
    }
  }
  d.index = 255;
  m_param.snapResolution = d;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraGetSnapResolution(ResolutionDesc* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  Settings_Guard settings(m_processLock);
  *out = m_param.snapResolution.width != 0 ? m_param.snapResolution : m_curResolution;
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSnapToBuffer(CFrameBuffer** frame, stImageInfo* info, uint8_t** image,
                                      uint32_t wait_ms) {
  Control_Guard guard(*this);
  if (const int s = state_check()) return s;
  if (!frame) return CAMERA_STATUS_PARAMETER_INVALID;
  *frame = nullptr;
  if (image) *image = nullptr;
  if (!m_client) return CAMERA_STATUS_FAILED;

  const ResolutionDesc saved = m_curResolution;
  const int32_t saved_index = m_param.resolutionIndex;
  const bool was_playing = m_playing;
  stImageInfo head{};
  CameraGetFrameHead(&head, m_curResolution.resizeWidth, m_curResolution.resizeHeight);
  if (!was_playing) {
    if (DevStartCapture() != CAMERA_STATUS_SUCCESS) return CAMERA_STATUS_FAILED;
    m_playing = true;
  }

  int result = CAMERA_STATUS_TIME_OUT;
  bool switched = false;
  const ResolutionDesc snap = m_param.snapResolution;
  bool stream_open = true;
  if (snap.width != 0 && (snap.width != saved.width || snap.height != saved.height)) {
    set_current_resolution(snap);
    m_param.resolutionIndex = snap.index;
    CloseCameraDevice();
    VNT_LOG_T("CameraSnapToBuffer 1!!!");
    switched = true;
    stream_open = start_play(false, &snap) == CAMERA_STATUS_SUCCESS;
    if (!stream_open) result = CAMERA_STATUS_FAILED;
  }

  while (stream_open) {
    if (m_param.triggerMode == 1) CameraSoftTrigger();
    CFrameBufferShared taken;
    const int status =
        m_client->GetFrame(taken, static_cast<int32_t>(std::min<uint32_t>(wait_ms, 0x7FFFFFFF)));
    if (status == CAMERA_STATUS_DEVICE_LOST) {
      declare_lost(status, "lost device register!!!!");
      result = CAMERA_STATUS_TIME_OUT;
      break;
    }
    if (status != CAMERA_STATUS_SUCCESS) {
      // A stream status that stays set would otherwise keep the snapshot waiting for ever.
      result = CAMERA_STATUS_TIME_OUT;
      break;
    }
    m_deviceLost = false;
    *frame = taken.get();
    if (image) *image = taken->GetImageData();
    if (info) {
      taken->GetImageInfo(info);
      info->exposureUs = head.exposureUs;
      info->lineTimeUs = head.lineTimeUs;
      info->analogGain = head.analogGain;
    }
    result = CAMERA_STATUS_SUCCESS;
    break;
  }

  if (result != CAMERA_STATUS_SUCCESS) {
    *frame = nullptr;
    if (image) *image = nullptr;
  }
  if (!was_playing) {
    DevStopCapture();
    m_playing = false;
  }
  if (switched) {
    set_current_resolution(saved);
    m_param.resolutionIndex = saved_index;
    CloseCameraDevice();
    VNT_LOG_T("CameraSnapToBuffer 1!!!");
    if (CameraStartPlay(true) != CAMERA_STATUS_SUCCESS) {
      CloseCameraDevice();
      DetachDevice();
      RegisterKeepAlive(this);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------
// Triggers and commands

int CameraControl::CameraSoftTrigger() {
  Control_Guard guard(*this);
  if (m_param.triggerMode != 1) return CAMERA_STATUS_FAILED;
  if (m_softTriggerEmulation) {
    DevSensorStartCapture();
    m_clock.load()->sleep_ms(10);
    DevStartStream();
    ++m_pendingTriggers;
    return CAMERA_STATUS_SUCCESS;
  }
  return DevSoftTrigger();
}

int CameraControl::CameraSendDeviceCommand() {
  DevActionA();
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraSendStreamCommand() {
  Control_Guard guard(*this);
  if (!m_playing) return CAMERA_STATUS_FAILED;
  return DevActionB();
}

// ---------------------------------------------------------------------------------------
// Display

int CameraControl::CameraDisplayInit(void* window) {
  Control_Guard guard(*this);
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  stImageInfo head{};
  CameraGetFrameHead(&head, m_curResolution.resizeWidth, m_curResolution.resizeHeight);
  m_display = std::make_unique<Display>();
  if (m_display->Init() != 0 || m_display->BindWindow(window, head.width) != 0) {
    m_display.reset();
    return CAMERA_STATUS_FAILED;
  }
  m_window = window;
  m_displayActive = true;
  m_display->Start();
  return CAMERA_STATUS_SUCCESS;
}

int CameraControl::CameraDisplay(const uint8_t* image, const stImageInfo* info) {
  if (!image || !info) return CAMERA_STATUS_PARAMETER_INVALID;
  Control_Guard guard(*this);
  const uint64_t pixels = uint64_t(std::max(info->width, 0)) * uint64_t(std::max(info->height, 0));
  uint8_t* buffer = grow(m_pDisplayBuffer, m_displayBufferSize,
                         std::max<uint64_t>(4 * uint64_t(std::max(info->size, 0)), 4 * pixels));
  if (!m_initialised) return CAMERA_STATUS_NOT_INITIALIZED;
  if (!m_display) {
    VNT_LOG_T("Display class no create");
    return CAMERA_STATUS_SUCCESS;
  }
  const auto recover = [&] {
    VNT_LOG_T(" !!!!!!DisplayFrame err!!!");
    m_display = std::make_unique<Display>();
    m_display->Init();
    m_display->BindWindow(m_window, info->width);
  };
  CameraConvertToDisplay(buffer, image, info);
  if (m_display->BindWindow(m_window, info->width) != 0) {
    VNT_LOG_T("DisplayFrame 1 err");
    recover();
    return CAMERA_STATUS_SUCCESS;
  }
  if (m_display->Draw(buffer, info->width, info->height) == 0) {
    void* surface = nullptr;
    if (m_display->AcquireSurface(&surface) == 0) {
      int32_t size[2] = {info->width, info->height};
      if (m_displayCallback)
        m_displayCallback(this, surface, size, m_displayContext, info->width * 4);
      m_display->ReleaseSurface(surface);
    }
  }
  if (m_display->Present() != 0) {
    VNT_LOG_T("DisplayFrame 0 err");
    recover();
  }
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
