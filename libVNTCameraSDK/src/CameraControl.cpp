#include "libVNTCameraSDK/src/CameraControl.h"

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

int CameraControl::CameraInit(const Device_Ref&, int32_t, int32_t) {
  return CAMERA_STATUS_NOT_SUPPORTED;
}

}  // namespace vnt
