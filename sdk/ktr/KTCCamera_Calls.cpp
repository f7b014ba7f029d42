// The per-camera calls of the KTC camera API: each runs under its own lock group, checks its
// arguments, forwards to the camera object and turns the answer into a KTCErrorCode. A null
// pointer where the call writes its answer gives a general error.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"

namespace {

using Ktr::CameraSlot;
using Ktr::with_camera;

KTCErrorCode ok_or_general(bool ok) { return ok ? Success : GeneralError; }

// How long the frame of a successful single exposure is waited for.
constexpr int kExposureFrameWaitMs = 10000;

int frame_length(int64_t frame_bytes) {
  return static_cast<int>(std::clamp<int64_t>(frame_bytes, 0, INT_MAX));
}

// The milliseconds left of a wait that began at construction; -1 waits without limit.
class Wait_Time {
 public:
  explicit Wait_Time(int wait_ms)
      : unlimited_(wait_ms == -1),
        end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, 0))) {}
  int left_ms() const {
    if (unlimited_) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
  }
  bool over() const { return !unlimited_ && std::chrono::steady_clock::now() >= end_; }

 private:
  bool unlimited_;
  std::chrono::steady_clock::time_point end_;
};

// The frame readers wait for their frame without the camera lock, so that a reader never
// holds up the setters, and check the buffer against the frame byte size and copy the frame
// under it, so that the size checked is the size copied whatever KTCSetROIFormat does
// meanwhile.

// 13 when the buffer cannot hold a frame of the current format, 16 without a buffer.
KTCErrorCode check_buffer(CCameraBase& camera, const CameraSlot& slot, const unsigned char* buffer,
                          int64_t buffer_size) {
  std::scoped_lock lock(camera.csCamera);
  if (buffer_size < slot.frame_bytes.load()) return BufferTooSmall;
  return buffer ? Success : GeneralError;
}

// Once a frame is ready: `copy(length)` takes it, if it still is, with the frame byte size;
// 11 when it was gone.
template <typename Copy>
KTCErrorCode copy_frame(CCameraBase& camera, const CameraSlot& slot, int64_t buffer_size, Copy&& copy) {
  std::scoped_lock lock(camera.csCamera);
  const int64_t frame_bytes = slot.frame_bytes.load();
  if (buffer_size < frame_bytes) return BufferTooSmall;  // the format grew meanwhile
  return copy(frame_length(frame_bytes)) ? Success : Timeout;
}

}  // namespace

KTCErrorCode KTCInitCamera(int id) {
  return with_camera_group(id, Ktr::kGroupInitCamera, [id](CCameraBase& camera, CameraSlot&) {
    {
      std::scoped_lock lock(camera.csCamera);
      if (!camera.InitCamera()) return GeneralError;
    }
    // The inner calls take their groups after this one's and then the camera lock, as every
    // call does; so they are made without it. Their results do not change the answer.
    KTCSetROIFormat(id, camera.iMaxWidth, camera.iMaxHeight, 1, RAW8);
    KTC_SN serial{};
    KTCGetSerialNumber(id, &serial);
    char text[17] = {};
    for (int i = 0; i < 8; ++i)
      std::snprintf(text + 2 * i, sizeof text - static_cast<size_t>(2 * i), "%02x", serial.id[i]);
    DbgPrint("KTCInitCamera", "SN:%s\n", text);
    return Success;
  });
}

KTCErrorCode KTCGetCameraPropertyByID(int id, KTCCameraInfo* info) {
  return with_camera(id, Ktr::kGroupGetCameraPropertyByID, [id, info](CCameraBase& camera, CameraSlot&) {
    if (!info) return GeneralError;
    std::memset(info, 0, sizeof *info);
    camera.GetCameraProperty(info);
    info->CameraId = id;
    return Success;
  });
}

KTCErrorCode KTCGetNumOfControls(int id, int* count) {
  return with_camera(id, Ktr::kGroupGetNumOfControls, [count](CCameraBase& camera, CameraSlot&) {
    if (!count) return GeneralError;
    *count = camera.BuildControlList();
    return Success;
  });
}

KTCErrorCode KTCGetControlCaps(int id, int index, KTCControlCaps* caps) {
  return with_camera(id, Ktr::kGroupGetControlCaps, [index, caps](CCameraBase& camera, CameraSlot&) {
    if (!caps) return GeneralError;
    return camera.GetControlCaps(index, caps) ? Success : InvalidControlType;
  });
}

KTCErrorCode KTCGetControlValue(int id, int kind, int64_t* value, int* auto_flag) {
  return with_camera(id, Ktr::kGroupGetControlValue, [=](CCameraBase& camera, CameraSlot&) {
    return static_cast<KTCErrorCode>(camera.GetControlValue(kind, value, auto_flag));
  });
}

KTCErrorCode KTCSetControlValue(int id, int kind, int64_t value, int auto_flag) {
  return with_camera(id, Ktr::kGroupSetControlValue, [=](CCameraBase& camera, CameraSlot&) {
    DbgPrint("KTCSetControlValue", "set: control %d, val %ld, auto %d\n", kind,
             static_cast<long>(value), auto_flag);
    return static_cast<KTCErrorCode>(camera.SetControlValue(kind, value, auto_flag == 1));
  });
}

KTCErrorCode KTCSetROIFormat(int id, int width, int height, int bin, int image_type) {
  return with_camera(id, Ktr::kGroupSetROIFormat, [=](CCameraBase& camera, CameraSlot& slot) {
    DbgPrint("KTCSetROIFormat", "width:%d, height:%d, bin:%d, ImgType:%d\n", width, height, bin,
             image_type);
    int mode = 0;
    int64_t bytes_per_pixel = 1;
    switch (image_type) {
      case RAW8:
        camera.bRawOutput = true;
        break;
      case RGB24:
        camera.bRawOutput = false;
        mode = 1;
        bytes_per_pixel = 3;
        break;
      case RAW16:
        camera.bRawOutput = true;
        mode = 4;
        bytes_per_pixel = 2;
        break;
      case Y8:
        camera.bRawOutput = false;
        break;
      default:
        return InvalidImageType;
    }
    if (!camera.SetResolution(width, height, bin, mode)) return InvalidSize;
    slot.frame_bytes = static_cast<int64_t>(width) * height * bytes_per_pixel;
    return Success;
  });
}

KTCErrorCode KTCGetROIFormat(int id, int* width, int* height, int* bin, int* image_type) {
  return with_camera(id, Ktr::kGroupGetROIFormat, [=](CCameraBase& camera, CameraSlot&) {
    if (!width || !height || !bin || !image_type) return GeneralError;
    *width = camera.iRoiWidth;
    *height = camera.iRoiHeight;
    *bin = camera.iBin;
    switch (camera.iOutputMode) {
      case 0:
        *image_type = camera.bRawOutput ? RAW8 : Y8;
        break;
      case 1:
        *image_type = RGB24;
        break;
      case 4:
        *image_type = RAW16;
        break;
      default:
        *image_type = Y8;
        break;
    }
    return Success;
  });
}

KTCErrorCode KTCSetStartPos(int id, int start_x, int start_y) {
  return with_camera(id, Ktr::kGroupSetStartPos, [=](CCameraBase& camera, CameraSlot&) {
    DbgPrint("KTCSetStartPos", "StartPos %d %d\n", start_x, start_y);
    const int64_t bin = camera.iBin;
    const int64_t x = start_x * bin, y = start_y * bin;
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return OutOfBoundary;
    return camera.SetStartPos(static_cast<int>(x), static_cast<int>(y)) ? Success : OutOfBoundary;
  });
}

KTCErrorCode KTCGetStartPos(int id, int* start_x, int* start_y) {
  return with_camera(id, Ktr::kGroupGetStartPos, [=](CCameraBase& camera, CameraSlot&) {
    if (!start_x || !start_y) return GeneralError;
    const int bin = camera.iBin > 0 ? camera.iBin : 1;
    *start_x = camera.iStartX / bin;
    *start_y = camera.iStartY / bin;
    return Success;
  });
}

KTCErrorCode KTCGetDroppedFrames(int id, int* dropped) {
  return with_camera(id, Ktr::kGroupGetDroppedFrames, [dropped](CCameraBase& camera, CameraSlot&) {
    if (!dropped) return GeneralError;
    *dropped = camera.iDroppedFrames.load(std::memory_order_relaxed);
    return Success;
  });
}

KTCErrorCode KTCEnableDarkSubtract(int id, const char* bmp_path) {
  return with_camera(id, Ktr::kGroupEnableDarkSubtract, [bmp_path](CCameraBase& camera, CameraSlot&) {
    switch (camera.LoadBMPFromFile(bmp_path)) {
      case 1:
        return Success;
      case 6:
        return InvalidPath;
      case 0:
      case 7:
        return InvalidFileFormat;
      default:
        return GeneralError;
    }
  });
}

KTCErrorCode KTCDisableDarkSubtract(int id) {
  return with_camera(id, Ktr::kGroupDisableDarkSubtract, [](CCameraBase& camera, CameraSlot&) {
    camera.DisableDarkSubtract(false);
    return Success;
  });
}

KTCErrorCode KTCStartVideoCapture(int id) {
  return with_camera(id, Ktr::kGroupStartVideoCapture, [](CCameraBase& camera, CameraSlot&) {
    if (camera.bSnapMode && camera.iExpStatus == KTC_EXP_WORKING) return ExposureInProgress;
    return ok_or_general(camera.StartCapture(false));
  });
}

KTCErrorCode KTCStopVideoCapture(int id) {
  return with_camera(id, Ktr::kGroupStopVideoCapture, [](CCameraBase& camera, CameraSlot&) {
    return camera.StopCapture() ? Success : CameraClosed;
  });
}

KTCErrorCode KTCGetVideoData(int id, unsigned char* buffer, int64_t buffer_size, int wait_ms) {
  return with_camera_group(id, Ktr::kGroupGetVideoData, [=](CCameraBase& camera, CameraSlot& slot) {
    if (const KTCErrorCode code = check_buffer(camera, slot, buffer, buffer_size); code != Success)
      return code;
    const Wait_Time wait(wait_ms);
    while (camera.WaitForFrame(wait.left_ms())) {
      const KTCErrorCode code = copy_frame(camera, slot, buffer_size, [&](int length) {
        return camera.GetImage(buffer, length, 0);
      });
      // Another reader took the frame, or a new capture dropped it: the wait goes on.
      if (code != Timeout || wait.over()) return code;
    }
    return Timeout;
  });
}

KTCErrorCode KTCPulseGuideOn(int id, int direction) {
  return with_camera(id, Ktr::kGroupPulseGuideOn, [direction](CCameraBase& camera, CameraSlot&) {
    camera.PulseGuideOn(direction);
    return Success;
  });
}

KTCErrorCode KTCPulseGuideOff(int id, int direction) {
  return with_camera(id, Ktr::kGroupPulseGuideOff, [direction](CCameraBase& camera, CameraSlot&) {
    camera.PulseGuideOff(direction);
    return Success;
  });
}

KTCErrorCode KTCStartExposure(int id, int /*unused*/) {
  return with_camera(id, Ktr::kGroupStartExposure, [](CCameraBase& camera, CameraSlot&) {
    if (!camera.bSnapMode && camera.IsCapturing()) return VideoModeActive;
    camera.StartExposure();
    return Success;
  });
}

KTCErrorCode KTCStopExposure(int id) {
  return with_camera(id, Ktr::kGroupStopExposure, [](CCameraBase& camera, CameraSlot&) {
    camera.StopCapture();
    return Success;
  });
}

KTCErrorCode KTCGetExpStatus(int id, int* status) {
  return with_camera(id, Ktr::kGroupGetExpStatus, [status](CCameraBase& camera, CameraSlot&) {
    if (!status) return GeneralError;
    if (camera.bSnapMode && camera.thrWorking.IsRunning()) {
      *status = KTC_EXP_WORKING;
      return Success;
    }
    const int stored = camera.iExpStatus;
    *status = stored >= KTC_EXP_WORKING && stored <= KTC_EXP_FAILED ? stored : KTC_EXP_IDLE;
    return Success;
  });
}

KTCErrorCode KTCGetDataAfterExp(int id, unsigned char* buffer, int64_t buffer_size) {
  return with_camera_group(id, Ktr::kGroupGetDataAfterExp, [=](CCameraBase& camera, CameraSlot& slot) {
    if (const KTCErrorCode code = check_buffer(camera, slot, buffer, buffer_size); code != Success)
      return code;
    if (camera.iExpStatus != KTC_EXP_SUCCESS) return Timeout;  // nothing to wait for
    // Ready or not, the one attempt below spends the exposure's status.
    camera.WaitForFrame(kExposureFrameWaitMs);
    return copy_frame(camera, slot, buffer_size, [&](int length) {
      return camera.GetDataAfterExp(buffer, length, 0);
    });
  });
}

KTCErrorCode KTCGetID(int id, KTC_ID* user_id) {
  return with_camera(id, Ktr::kGroupGetID, [user_id](CCameraBase& camera, CameraSlot&) {
    if (!user_id) return GeneralError;
    return ok_or_general(camera.GetCameraID(user_id->id));
  });
}

KTCErrorCode KTCSetID(int id, KTC_ID user_id) {
  return with_camera(id, Ktr::kGroupSetID, [&user_id](CCameraBase& camera, CameraSlot&) {
    uint64_t value = 0;
    std::memcpy(&value, user_id.id, sizeof value);  // the bytes in their order
    return ok_or_general(camera.SetCameraID(value));
  });
}

KTCErrorCode KTCGetGainOffset(int id, int* reference0, int* reference1, int* reference2,
                              int* reference3) {
  return with_camera(id, Ktr::kGroupGetGainOffset, [=](CCameraBase& camera, CameraSlot&) {
    if (!reference0 || !reference1 || !reference2 || !reference3) return GeneralError;
    *reference0 = camera.aiGainOffsetRef[0];
    *reference1 = camera.aiGainOffsetRef[1];
    *reference2 = camera.aiGainOffsetRef[2];
    *reference3 = camera.aiGainOffsetRef[3];
    return Success;
  });
}

KTCErrorCode KTCGetCameraSupportMode(int id, int* modes) {
  return with_camera(id, Ktr::kGroupGetCameraSupportMode, [modes](CCameraBase& camera, CameraSlot&) {
    if (!modes) return GeneralError;
    return ok_or_general(camera.GetCameraSupportMode(modes));
  });
}

KTCErrorCode KTCGetCameraMode(int id, int* mode) {
  return with_camera(id, Ktr::kGroupGetCameraMode, [mode](CCameraBase& camera, CameraSlot&) {
    if (!mode) return GeneralError;
    const int stored = camera.iCameraMode;
    *mode = stored >= KTC_MODE_NORMAL && stored <= KTC_MODE_TRIG_6 ? stored : KTC_MODE_NORMAL;
    return Success;
  });
}

KTCErrorCode KTCSetCameraMode(int id, int mode) {
  return with_camera(id, Ktr::kGroupSetCameraMode, [mode](CCameraBase& camera, CameraSlot&) {
    return static_cast<KTCErrorCode>(camera.SetCameraMode(mode));
  });
}

KTCErrorCode KTCSendSoftTrigger(int id, int start) {
  return with_camera(id, Ktr::kGroupSendSoftTrigger, [start](CCameraBase& camera, CameraSlot&) {
    return ok_or_general(camera.SetFPGATrigger(start == 1));
  });
}

KTCErrorCode KTCGetSerialNumber(int id, KTC_SN* serial) {
  return with_camera(id, Ktr::kGroupGetSerialNumber, [serial](CCameraBase& camera, CameraSlot&) {
    if (!serial) return GeneralError;
    return ok_or_general(camera.GetSerialNumber(serial->id));
  });
}

KTCErrorCode KTCSetTriggerOutputIOConf(int id, int pin, int pin_high, int64_t delay_us,
                                       int64_t duration_us) {
  return with_camera(id, Ktr::kGroupSetTriggerOutputIOConf, [=](CCameraBase& camera, CameraSlot&) {
    return static_cast<KTCErrorCode>(
        camera.SetTriggerOutputIOConf(pin, pin_high != 0, delay_us, duration_us));
  });
}

KTCErrorCode KTCGetTriggerOutputIOConf(int id, int pin, int* pin_high, int64_t* delay_us,
                                       int64_t* duration_us) {
  return with_camera(id, Ktr::kGroupGetTriggerOutputIOConf, [=](CCameraBase& camera, CameraSlot&) {
    return static_cast<KTCErrorCode>(
        camera.GetTriggerOutputIOConf(pin, pin_high, delay_us, duration_us));
  });
}
