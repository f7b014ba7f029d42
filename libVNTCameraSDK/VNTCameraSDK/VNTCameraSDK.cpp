// The exported functions. Two process-wide maps keyed by camera ID: the serial number every
// ID is bound to (entries are only added, so an ID stays with its camera for the life of the
// process) and the open cameras. The two mutexes are never held together.

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK_Tables.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

// The records' layouts are part of the interface.
static_assert(sizeof(VNT_CAMERA_INFO) == 104 && offsetof(VNT_CAMERA_INFO, DeviceID) == 96 &&
              offsetof(VNT_CAMERA_INFO, CameraID) == 100);
static_assert(sizeof(VNT_CAMERA_PROPERTY) == 128 &&
              offsetof(VNT_CAMERA_PROPERTY, IsColorCam) == 16 &&
              offsetof(VNT_CAMERA_PROPERTY, SupportedBins) == 24 &&
              offsetof(VNT_CAMERA_PROPERTY, SupportedVideoFormat) == 88 &&
              offsetof(VNT_CAMERA_PROPERTY, MaxBitDepth) == 120 &&
              offsetof(VNT_CAMERA_PROPERTY, IsTriggerCam) == 124);
static_assert(offsetof(VNT_CONTROL_CAPS, Description) == 64 &&
              offsetof(VNT_CONTROL_CAPS, MaxValue) == 192 &&
              offsetof(VNT_CONTROL_CAPS, MinValue) == 200 &&
              offsetof(VNT_CONTROL_CAPS, DefaultValue) == 208 &&
              offsetof(VNT_CONTROL_CAPS, IsAutoSupported) == 216 &&
              offsetof(VNT_CONTROL_CAPS, IsWritable) == 220 &&
              offsetof(VNT_CONTROL_CAPS, ControlType) == 224);
static_assert(sizeof(VNT_SUPPORTED_MODE) == 64 && sizeof(VNT_SERIAL_NUMBER) == 32);

namespace {

using vnt::CameraControl;

struct CameraObject {
  CameraControl* session;     // owned by the camera manager
  std::vector<int> controls;  // offered control types, in VNTGetControlCaps order
};

std::mutex id_lock;
std::unordered_map<int, std::string> id_to_serial;
int next_id = 0;

std::mutex object_lock;
std::unordered_map<int, std::shared_ptr<CameraObject>> open_cameras;

// The serial number as the API hands it out: at most 31 characters.
std::string api_serial(const vnt::tDevInfo& info) {
  return std::string(vnt::field_text(info.serialNumber).substr(0, 31));
}

int bind_camera_id(const std::string& serial) {
  std::scoped_lock hold(id_lock);
  for (const auto& [id, bound] : id_to_serial)
    if (bound == serial) return id;
  const int id = ++next_id;
  id_to_serial.emplace(id, serial);
  return id;
}

std::shared_ptr<CameraObject> find_object(int camera_id) {
  std::scoped_lock hold(object_lock);
  const auto it = open_cameras.find(camera_id);
  return it == open_cameras.end() ? nullptr : it->second;
}

// The session of an open camera; null, with a log line, for an ID without one.
CameraControl* lookup_session(int camera_id) {
  if (const auto object = find_object(camera_id)) return object->session;
  VNT_API_LOG("can't find camera handle from iCameraID %d", camera_id);
  return nullptr;
}

// Operations on an open camera reach its session; this build serves none of them.
VNT_ERROR_CODE session_operation(CameraControl*) { return VNT_ERROR_GENERAL_ERROR; }

}  // namespace

extern "C" {

int VNTGetNumOfConnectedCameras(void) {
  int32_t count = 0;
  vnt::CameraEnumerateDevice(&count);
  return count;
}

VNT_ERROR_CODE VNTGetCameraInfo(VNT_CAMERA_INFO* info, int index) {
  if (!info) return VNT_ERROR_GENERAL_ERROR;
  vnt::tCameraDevInfo record;
  if (vnt::CameraGetDeviceInfo(index, &record) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_INVALID_INDEX;

  // A camera without a serial number of its own gets no ID, so that no camera is ever
  // opened under another camera's ID.
  const std::string serial = api_serial(record.info);
  if (serial.empty()) {
    VNT_API_LOG("camera index %d has no serial number", index);
    return VNT_ERROR_GENERAL_ERROR;
  }
  int32_t count = 0;
  vnt::CameraGetDeviceCount(&count);
  for (int32_t other = 0; other < count; ++other) {
    vnt::tCameraDevInfo other_record;
    if (other == index ||
        vnt::CameraGetDeviceInfo(other, &other_record) != vnt::CAMERA_STATUS_SUCCESS)
      continue;
    if (api_serial(other_record.info) == serial) {
      VNT_API_LOG("camera index %d has the serial number %s of camera index %d", index,
                  serial.c_str(), other);
      return VNT_ERROR_GENERAL_ERROR;
    }
  }

  std::memset(info, 0, sizeof *info);
  vnt::copy_text(info->FriendlyName, sizeof info->FriendlyName,
                 vnt::field_text(record.info.friendlyName), 31);
  vnt::copy_text(info->SerialNumber, sizeof info->SerialNumber, serial, 31);
  vnt::copy_text(info->PortType, sizeof info->PortType, vnt::field_text(record.info.portType), 31);
  info->DeviceID = record.info.productCode;
  info->CameraID = bind_camera_id(serial);
  return VNT_SUCCESS;
}

const char* VNTGetSDKVersion(void) { return "v1.6.3"; }

VNT_ERROR_CODE VNTOpenCamera(int cameraID) {
  std::string serial;
  {
    std::scoped_lock hold(id_lock);
    const auto it = id_to_serial.find(cameraID);
    if (it != id_to_serial.end()) serial = it->second;
  }
  if (serial.empty()) return VNT_ERROR_INVALID_ID;
  CameraControl* session = nullptr;
  if (vnt::CameraInitBySN(&session, serial.c_str()) != vnt::CAMERA_STATUS_SUCCESS || !session)
    return VNT_ERROR_INVALID_INDEX;
  std::scoped_lock hold(object_lock);
  open_cameras[cameraID] = std::make_shared<CameraObject>(CameraObject{session, {}});
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTCloseCamera(int cameraID) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  vnt::CameraDevUnInit(session);
  std::scoped_lock hold(object_lock);
  open_cameras.erase(cameraID);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetCameraProperty(int cameraID, VNT_CAMERA_PROPERTY* prop) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!prop) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetCameraSupportMode(int cameraID, VNT_SUPPORTED_MODE* mode) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!mode) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetNumOfControls(int cameraID, int* count) {
  const auto object = find_object(cameraID);
  if (!object) return VNT_ERROR_INVALID_ID;
  if (!count) return VNT_ERROR_GENERAL_ERROR;
  *count = static_cast<int>(object->controls.size());
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetControlCaps(int cameraID, int index, VNT_CONTROL_CAPS* caps) {
  const auto object = find_object(cameraID);
  if (!object) return VNT_ERROR_INVALID_ID;
  VNT_API_LOG("get control index %d", index);
  if (index < 0 || static_cast<size_t>(index) >= object->controls.size() ||
      object->controls[static_cast<size_t>(index)] > VNT_COOLER_POWER)
    return VNT_ERROR_INVALID_INDEX;
  if (!caps) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(object->session);
}

VNT_ERROR_CODE VNTGetControlValue(int cameraID, int controlType, long* value, int* isAuto) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (controlType < 0 || controlType > VNT_COOLER_POWER) return VNT_ERROR_INVALID_INDEX;
  if (!value || !isAuto) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetControlValue(int cameraID, int controlType, long value, int isAuto) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (controlType < 0 || controlType >= VNT_TEMPERATURE) return VNT_ERROR_INVALID_INDEX;
  (void)value;
  (void)isAuto;
  return session_operation(session);
}

VNT_ERROR_CODE VNTWhiteBalanceOnce(int cameraID) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetOutputImageType(int cameraID, int* type) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!type) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetOutputImageType(int cameraID, int type) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)type;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetROIFormat(int cameraID, int startX, int startY, int width, int height,
                               int bin) {
  VNT_API_LOG("Set ROI format, startX %d, startY %d, width %d, height %d, bin %d", startX, startY,
              width, height, bin);
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetROIFormat(int cameraID, int* startX, int* startY, int* width, int* height,
                               int* bin) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!startX || !startY || !width || !height || !bin) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTStartVideoCapture(int cameraID) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  return session_operation(session);
}

VNT_ERROR_CODE VNTStopVideoCapture(int cameraID) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetVideoData(int cameraID, unsigned char* buffer, long bufferSize, int waitMs) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)buffer;
  (void)bufferSize;
  (void)waitMs;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetDroppedFrames(int cameraID, int* dropped) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!dropped) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetCameraMode(int cameraID, int mode) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)mode;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetCameraMode(int cameraID, int* mode) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!mode) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSendSoftTrigger(int cameraID) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetTriggerOutputIOConf(int cameraID, int pin, int pinHigh, long delay,
                                         long duration) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)pin;
  (void)pinHigh;
  (void)delay;
  (void)duration;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetTriggerOutputIOConf(int cameraID, int pin, int* pinHigh, long* delay,
                                         long* duration) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)pin;
  if (!pinHigh || !delay || !duration) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTPulseGuide(int cameraID, int direction, int duration) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!vnt::api::guide_code(direction)) return VNT_ERROR_INVALID_GUIDE_DIRECTION;
  (void)duration;
  return session_operation(session);
}

VNT_ERROR_CODE VNTCanPulseGuide(int cameraID, int* canGuide) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!canGuide) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetSensorPixelSize(int cameraID, float* pixelSizeUm) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!pixelSizeUm) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTGetSerialNumber(int cameraID, VNT_SERIAL_NUMBER* sn) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  if (!sn) return VNT_ERROR_GENERAL_ERROR;
  return session_operation(session);
}

VNT_ERROR_CODE VNTSetAutoSaveParam(int cameraID, int enable) {
  CameraControl* session = lookup_session(cameraID);
  if (!session) return VNT_ERROR_INVALID_ID;
  (void)enable;
  return session_operation(session);
}

}  // extern "C"
