#include "libVNTCameraSDK/src/CameraApi_Session.h"

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

#define VNT_DEFINE_SESSION(name, params, args)                           \
  int name(CameraControl* handle, VNT_UNPACK params) {                   \
    return handle ? handle->name args : CAMERA_STATUS_PARAMETER_INVALID; \
  }
#define VNT_DEFINE_SESSION0(name)                                     \
  int name(CameraControl* handle) {                                   \
    return handle ? handle->name() : CAMERA_STATUS_PARAMETER_INVALID; \
  }
#define VNT_DEFINE_WIDENED(name, params, args)                                   \
  int name(CameraControl* handle, VNT_UNPACK params, int32_t* value) {           \
    if (!handle) return CAMERA_STATUS_PARAMETER_INVALID;                         \
    uint8_t narrow = 0;                                                          \
    const int status = handle->name(VNT_UNPACK args, value ? &narrow : nullptr); \
    if (status == CAMERA_STATUS_SUCCESS && value) *value = narrow;               \
    return status;                                                               \
  }
#define VNT_DEFINE_WIDENED0(name)                                  \
  int name(CameraControl* handle, int32_t* value) {                \
    if (!handle) return CAMERA_STATUS_PARAMETER_INVALID;           \
    uint8_t narrow = 0;                                            \
    const int status = handle->name(value ? &narrow : nullptr);    \
    if (status == CAMERA_STATUS_SUCCESS && value) *value = narrow; \
    return status;                                                 \
  }

VNT_SESSION_CALLS(VNT_DEFINE_SESSION, VNT_DEFINE_SESSION0)
VNT_SESSION_WIDENED(VNT_DEFINE_WIDENED, VNT_DEFINE_WIDENED0)

#undef VNT_DEFINE_SESSION
#undef VNT_DEFINE_SESSION0
#undef VNT_DEFINE_WIDENED
#undef VNT_DEFINE_WIDENED0

uint8_t* CameraConvertFrame(CameraControl* handle, CFrameBuffer* frame, stImageInfo* info) {
  return handle ? handle->CameraConvertFrame(frame, info) : nullptr;
}

uint8_t* CameraGetImageBuffer(CameraControl* handle, stImageInfo* info, int32_t wait_ms) {
  return handle ? handle->CameraGetImageBuffer(info, wait_ms) : nullptr;
}

int CameraGetCrossLine(CameraControl* handle, int32_t index, int32_t* x, int32_t* y,
                       uint32_t* colour, int32_t* shown) {
  if (!handle) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t narrow = 0;
  const int status = handle->CameraGetCrossLine(index, x, y, colour, shown ? &narrow : nullptr);
  if (status == CAMERA_STATUS_SUCCESS && shown) *shown = narrow;
  return status;
}

int CameraWriteSN(CameraControl* handle, uint8_t* text, int32_t kind) {
  if (!handle || (kind != 1 && kind != 2)) return CAMERA_STATUS_PARAMETER_INVALID;
  return handle->CameraWriteSN(text, kind);
}

int CameraGetLostCount(CameraControl* handle, int32_t* count) {
  if (!handle || !count) return CAMERA_STATUS_PARAMETER_INVALID;
  *count = handle->GetLostCount();
  return CAMERA_STATUS_SUCCESS;
}

int CameraResetDevice(CameraControl* handle) {
  return handle ? handle->DevResetDevice() : CAMERA_STATUS_PARAMETER_INVALID;
}

int CameraGetZeroFlag(CameraControl* handle, int32_t* value) {
  if (!handle || !value) return CAMERA_STATUS_PARAMETER_INVALID;
  *value = 0;
  return CAMERA_STATUS_SUCCESS;
}

int CameraSaveImage(intptr_t handle, const char* base_name, const uint8_t* image,
                    const stImageInfo* info, int32_t type, int32_t quality) {
  auto* session = reinterpret_cast<CameraControl*>(handle);
  return session ? session->CameraSaveImage(base_name, image, info, type, quality)
                 : CAMERA_STATUS_PARAMETER_INVALID;
}

}  // namespace vnt
