// The exported functions. Two process-wide maps keyed by camera ID: the serial number every
// ID is bound to (entries are only added, so an ID stays with its camera for the life of the
// process) and the open cameras. The two mutexes are never held together.

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK_Tables.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/CameraApi_Session.h"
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

// One camera ID's entry in the open-camera map. It is made when an open begins (no session
// yet) and leaves the map when its close has ended. Every exported call on the camera holds
// a use of it while it reaches the session; a close first refuses new uses, then waits until
// the uses in flight have ended and only then destroys the session.
struct CameraObject {
  CameraControl* session = nullptr;  // owned by the camera manager; null while opening
  std::vector<int> controls;         // offered control types, in VNTGetControlCaps order
  int uses = 0;                      // calls in flight; under object_lock
  bool closing = false;              // under object_lock
  bool open() const { return session && !closing; }
};

std::mutex id_lock;
std::unordered_map<int, std::string> id_to_serial;
int next_id = 0;

std::mutex object_lock;
std::unordered_map<int, std::shared_ptr<CameraObject>> open_cameras;
// Signalled under object_lock when a use ends during a close, and when an entry is opened or
// leaves the map.
std::condition_variable object_changed;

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

// A use of an open camera for the length of one exported call; false for an ID without an
// open camera (also while it is being opened or closed).
class Camera_Use {
 public:
  enum class Missing { log, quiet };

  explicit Camera_Use(int camera_id, Missing missing = Missing::log) {
    {
      std::scoped_lock hold(object_lock);
      const auto it = open_cameras.find(camera_id);
      if (it != open_cameras.end() && it->second->open()) {
        m_object = it->second;
        ++m_object->uses;
      }
    }
    if (!m_object && missing == Missing::log)
      VNT_API_LOG("can't find camera handle from iCameraID %d", camera_id);
  }
  ~Camera_Use() {
    if (!m_object) return;
    std::scoped_lock hold(object_lock);
    if (--m_object->uses == 0 && m_object->closing) object_changed.notify_all();
  }
  Camera_Use(const Camera_Use&) = delete;
  Camera_Use& operator=(const Camera_Use&) = delete;

  explicit operator bool() const { return m_object != nullptr; }
  CameraControl* session() const { return m_object->session; }
  const std::vector<int>& controls() const { return m_object->controls; }

 private:
  std::shared_ptr<CameraObject> m_object;
};

VNT_ERROR_CODE result_of(int status) {
  return status == vnt::CAMERA_STATUS_SUCCESS ? VNT_SUCCESS : VNT_ERROR_GENERAL_ERROR;
}

// An API value as a session int, saturated instead of wrapped.
int32_t to_int32(long value) {
  return static_cast<int32_t>(std::clamp<long>(value, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
}

// The model of an open camera: the product name of its device information.
bool camera_model(CameraControl* session, std::string& model) {
  vnt::tCameraExtendedInfo info;
  if (vnt::CameraGetExtendedInfo(session, &info) != vnt::CAMERA_STATUS_SUCCESS) return false;
  model = std::string(vnt::field_text(info.info.productName));
  return true;
}

// The checks both trigger-output functions make: the capability, then the pin.
VNT_ERROR_CODE check_output_pin(CameraControl* session, int pin) {
  vnt::CameraCapability cap;
  if (vnt::CameraGetCapability(session, &cap) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  if ((pin != 0 && pin != 1) || pin + 1 > cap.outputLineCount) return VNT_ERROR_INVALID_MODE;
  return VNT_SUCCESS;
}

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

  // An open camera stays open with its session. An open or a close of this ID on another
  // thread is waited for, so that one ID never has two sessions.
  auto object = std::make_shared<CameraObject>();
  {
    std::unique_lock hold(object_lock);
    for (;;) {
      const auto it = open_cameras.find(cameraID);
      if (it == open_cameras.end()) break;
      if (it->second->open()) return VNT_SUCCESS;
      object_changed.wait(hold);
    }
    open_cameras.emplace(cameraID, object);
  }
  const auto finish = [&](CameraControl* session) {
    std::scoped_lock hold(object_lock);
    if (session)
      object->session = session;
    else
      open_cameras.erase(cameraID);
    object_changed.notify_all();
  };

  CameraControl* session = nullptr;
  const int status = vnt::CameraInitBySN(&session, serial.c_str());
  if (status != vnt::CAMERA_STATUS_SUCCESS || !session) {
    // A session whose device parameters are missing is of no use to the caller.
    if (session) vnt::CameraDevUnInit(session);
    finish(nullptr);
    return VNT_ERROR_INVALID_INDEX;
  }

  vnt::ResolutionDesc custom{};
  if (vnt::CameraGetResolutionDesc(session, 255, &custom) != vnt::CAMERA_STATUS_SUCCESS) {
    vnt::CameraCapability cap;
    if (vnt::CameraGetCapability(session, &cap) == vnt::CAMERA_STATUS_SUCCESS) {
      vnt::ResolutionDesc whole = cap.sensorConfig.resolution;
      whole.index = 255;
      vnt::CameraSetResolutionEx(session, &whole);
    }
  }
  vnt::CameraSetTriggerMode(session, 0);

  std::string model;
  camera_model(session, model);
  object->controls = vnt::api::offered_controls(model);
  finish(session);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTCloseCamera(int cameraID) {
  std::shared_ptr<CameraObject> object;
  {
    std::unique_lock hold(object_lock);
    const auto it = open_cameras.find(cameraID);
    if (it != open_cameras.end() && it->second->open()) object = it->second;
    if (object) {
      // No new call reaches the session; the calls in it end first.
      object->closing = true;
      object_changed.wait(hold, [&] { return object->uses == 0; });
    }
  }
  if (!object) {
    VNT_API_LOG("can't find camera handle from iCameraID %d", cameraID);
    return VNT_ERROR_INVALID_ID;
  }
  vnt::CameraDevUnInit(object->session);
  std::scoped_lock hold(object_lock);
  open_cameras.erase(cameraID);
  object_changed.notify_all();
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetCameraProperty(int cameraID, VNT_CAMERA_PROPERTY* prop) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!prop) return VNT_ERROR_GENERAL_ERROR;
  vnt::CameraCapability cap;
  if (vnt::CameraGetCapability(session, &cap) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  vnt::api::fill_camera_property(cap, prop);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetCameraSupportMode(int cameraID, VNT_SUPPORTED_MODE* mode) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!mode) return VNT_ERROR_GENERAL_ERROR;
  vnt::CameraCapability cap;
  if (vnt::CameraGetCapability(session, &cap) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  vnt::api::fill_support_mode(cap, mode);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetNumOfControls(int cameraID, int* count) {
  const Camera_Use use(cameraID, Camera_Use::Missing::quiet);
  if (!use) return VNT_ERROR_INVALID_ID;
  if (!count) return VNT_ERROR_GENERAL_ERROR;
  *count = static_cast<int>(use.controls().size());
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetControlCaps(int cameraID, int index, VNT_CONTROL_CAPS* caps) {
  const Camera_Use use(cameraID, Camera_Use::Missing::quiet);
  if (!use) return VNT_ERROR_INVALID_ID;
  VNT_API_LOG("get control index %d", index);
  const std::vector<int>& controls = use.controls();
  if (index < 0 || static_cast<size_t>(index) >= controls.size() ||
      controls[static_cast<size_t>(index)] > VNT_COOLER_POWER)
    return VNT_ERROR_INVALID_INDEX;
  if (!caps) return VNT_ERROR_GENERAL_ERROR;
  vnt::CameraCapability cap;
  if (vnt::CameraGetCapability(use.session(), &cap) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  double line_time = 0;
  vnt::CameraGetLineTime(use.session(), &line_time);
  vnt::api::fill_control_caps(controls[static_cast<size_t>(index)], cap, line_time, caps);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetControlValue(int cameraID, int controlType, long* value, int* isAuto) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* s = use.session();
  if (controlType < 0 || controlType > VNT_COOLER_POWER) return VNT_ERROR_INVALID_INDEX;
  if (!value || !isAuto) return VNT_ERROR_GENERAL_ERROR;
  constexpr int kOk = vnt::CAMERA_STATUS_SUCCESS;
  long v = 0;
  int32_t automatic = 0;
  int32_t i = 0;
  switch (controlType) {
    case VNT_GAIN:
      if (vnt::CameraGetAnalogGain(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = static_cast<long>(static_cast<uint32_t>(i) / 100);
      break;
    case VNT_EXPOSURE: {
      double us = 0;
      if (vnt::CameraGetExposureTime(s, &us) != kOk || vnt::CameraGetAeState(s, &automatic) != kOk)
        return VNT_ERROR_GENERAL_ERROR;
      v = std::lround(us);
      break;
    }
    case VNT_GAMMA:
      if (vnt::CameraGetGamma(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_GAMMA_CONTRAST:
      if (vnt::CameraGetLutContrast(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_WB_R:
    case VNT_WB_G:
    case VNT_WB_B: {
      uint16_t gains[3] = {0, 0, 0};
      if (vnt::CameraGetWbGain(s, &gains[0], &gains[1], &gains[2]) != kOk ||
          vnt::CameraGetWbMode(s, &automatic) != kOk)
        return VNT_ERROR_GENERAL_ERROR;
      v = gains[controlType - VNT_WB_R];
      break;
    }
    case VNT_FLIP: {
      int32_t horizontal = 0, vertical = 0;
      if (vnt::CameraGetMirror(s, 0, &horizontal) != kOk ||
          vnt::CameraGetMirror(s, 1, &vertical) != kOk)
        return VNT_ERROR_GENERAL_ERROR;
      v = (horizontal ? 1 : 0) | (vertical ? 2 : 0);
      break;
    }
    case VNT_FRAME_SPEED:
      if (vnt::CameraGetFrameSpeed(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_CONTRAST:
      if (vnt::CameraGetContrast(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_SHARPNESS:
      if (vnt::CameraGetSharpness(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_SATURATION:
      if (vnt::CameraGetSaturation(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_AUTO_EXPOSURE_TARGET: {
      uint16_t target = 0;
      if (vnt::CameraGetAeTarget(s, &target) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = target;
      break;
    }
    case VNT_OFFSET:
      if (vnt::CameraGetBlackLevel(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    case VNT_COOLER:
      if (vnt::CameraGetCooler(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i != 0 ? 1 : 0;
      break;
    case VNT_TARGET_TEMPERATURE:
    case VNT_TEMPERATURE: {
      float celsius = 0;
      const int status = controlType == VNT_TARGET_TEMPERATURE
                             ? vnt::CameraGetTargetTemperature(s, &celsius)
                             : vnt::CameraGetTemperature(s, &celsius);
      if (status != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = static_cast<long>(celsius * 10.0f);
      break;
    }
    case VNT_COOLER_POWER:
      if (vnt::CameraGetCoolerPower(s, &i) != kOk) return VNT_ERROR_GENERAL_ERROR;
      v = i;
      break;
    default:
      return VNT_ERROR_INVALID_INDEX;
  }
  *value = v;
  *isAuto = automatic;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetControlValue(int cameraID, int controlType, long value, int isAuto) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* s = use.session();
  if (controlType < 0 || controlType >= VNT_TEMPERATURE) return VNT_ERROR_INVALID_INDEX;
  int status = vnt::CAMERA_STATUS_SUCCESS;
  switch (controlType) {
    case VNT_GAIN:
      VNT_API_LOG("set gain value %ld", value);
      status =
          vnt::CameraSetAnalogGain(s, to_int32(std::clamp<long>(value, -21474836, 21474836) * 100));
      break;
    case VNT_EXPOSURE:
      VNT_API_LOG("set exposure value %ld", value);
      if (isAuto) {
        status = vnt::CameraSetAeState(s, 1);
      } else {
        vnt::CameraSetAeState(s, 0);
        status = vnt::CameraSetExposureTime(s, static_cast<double>(value));
      }
      break;
    case VNT_GAMMA:
      VNT_API_LOG("set gamma value %ld", value);
      status = vnt::CameraSetGamma(s, to_int32(value));
      break;
    case VNT_GAMMA_CONTRAST:
      status = vnt::CameraSetLutContrast(s, to_int32(value));
      break;
    case VNT_WB_R:
    case VNT_WB_G:
    case VNT_WB_B: {
      if (isAuto) {
        status = vnt::CameraSetWbMode(s, 1);
        break;
      }
      vnt::CameraSetWbMode(s, 0);
      static constexpr const char* kNames[] = {"Set VNT_WB_R value %ld", "Set VNT_WB_G value %ld",
                                               "Set VNT_WB_B value %ld"};
      vnt::api_log(vnt::Line_End::crlf, kNames[controlType - VNT_WB_R], value);
      uint16_t gains[3] = {0, 0, 0};
      if (vnt::CameraGetWbGain(s, &gains[0], &gains[1], &gains[2]) != vnt::CAMERA_STATUS_SUCCESS)
        return VNT_ERROR_GENERAL_ERROR;
      int32_t wanted[3] = {gains[0], gains[1], gains[2]};
      wanted[controlType - VNT_WB_R] = to_int32(value);
      status = vnt::CameraSetWbGain(s, wanted[0], wanted[1], wanted[2]);
      break;
    }
    case VNT_FLIP:
      vnt::CameraSetMirror(s, 0, value != 0 && value != 2);
      vnt::CameraSetMirror(s, 1, value != 0 && value != 1);
      status = vnt::CAMERA_STATUS_SUCCESS;
      break;
    case VNT_FRAME_SPEED:
      status = vnt::CameraSetFrameSpeed(s, to_int32(value));
      break;
    case VNT_CONTRAST:
      status = vnt::CameraSetContrast(s, to_int32(value));
      break;
    case VNT_SHARPNESS:
      status = vnt::CameraSetSharpness(s, to_int32(value));
      break;
    case VNT_SATURATION:
      status = vnt::CameraSetSaturation(s, to_int32(value));
      break;
    case VNT_AUTO_EXPOSURE_TARGET:
      status = vnt::CameraSetAeTarget(s, static_cast<uint32_t>(to_int32(value)));
      break;
    case VNT_OFFSET:
      status = vnt::CameraSetBlackLevel(s, to_int32(value));
      break;
    case VNT_COOLER:
      status = vnt::CameraSetCooler(s, value != 0);
      break;
    case VNT_TARGET_TEMPERATURE:
      status = vnt::CameraSetTargetTemperature(s, static_cast<float>(to_int32(value)) / 10.0f);
      break;
    default:
      return VNT_ERROR_INVALID_INDEX;
  }
  VNT_API_LOG("set camera control %d value %ld bAuto %d status %d", controlType, value, isAuto,
              status);
  return result_of(status);
}

VNT_ERROR_CODE VNTWhiteBalanceOnce(int cameraID) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  return result_of(vnt::CameraSetOnceWb(session));
}

VNT_ERROR_CODE VNTGetOutputImageType(int cameraID, int* type) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!type) return VNT_ERROR_GENERAL_ERROR;
  uint32_t format = 0;
  if (vnt::CameraGetIspOutFormat(session, &format) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  const auto mapped = vnt::api::image_type_for_output_format(format);
  if (!mapped) return VNT_ERROR_INVALID_FILEFORMAT;
  *type = *mapped;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetOutputImageType(int cameraID, int type) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  vnt::CameraCapability cap;
  if (vnt::CameraGetCapability(session, &cap) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  const auto format = vnt::api::output_format_for_type(type);
  if (!format) return VNT_SUCCESS;  // RAW14 and unknown types change nothing
  for (const auto& media : cap.mediaTypes)
    if (vnt::api::raw_media_selected(type, media.mediaType))
      vnt::CameraSetMediaType(session, media.mediaType);
  vnt::CameraSetIspOutFormat(session, *format);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetROIFormat(int cameraID, int startX, int startY, int width, int height,
                               int bin) {
  VNT_API_LOG("Set ROI format, startX %d, startY %d, width %d, height %d, bin %d", startX, startY,
              width, height, bin);
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  vnt::ResolutionDesc desc{};
  if (vnt::CameraGetResolutionDesc(session, 255, &desc) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  if (bin < 1 || bin > 4) return VNT_ERROR_GENERAL_ERROR;  // binning is 1 to 4-fold
  const int64_t x = int64_t{startX / 2} * 2 * bin, y = int64_t{startY / 2} * 2 * bin;
  const int64_t w = int64_t{width / 4} * 4 * bin, h = int64_t{height / 4} * 4 * bin;
  const auto fits = [](int64_t v) { return v >= 0 && v <= std::numeric_limits<int32_t>::max(); };
  if (!fits(x) || !fits(y) || !fits(w) || !fits(h)) return VNT_ERROR_GENERAL_ERROR;
  desc.index = 255;
  desc.binMode = static_cast<uint32_t>(bin - 1);
  // The region reads out its field of view whole; a sub-sampling kept from the descriptor
  // would make every region invalid.
  desc.skipMode = 0;
  desc.hOffset = static_cast<int32_t>(x);
  desc.vOffset = static_cast<int32_t>(y);
  desc.fovWidth = desc.width = static_cast<int32_t>(w);
  desc.fovHeight = desc.height = static_cast<int32_t>(h);
  return result_of(vnt::CameraSetResolutionEx(session, &desc));
}

VNT_ERROR_CODE VNTGetROIFormat(int cameraID, int* startX, int* startY, int* width, int* height,
                               int* bin) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!startX || !startY || !width || !height || !bin) return VNT_ERROR_GENERAL_ERROR;
  vnt::ResolutionDesc desc{};
  if (vnt::CameraGetResolutionDesc(session, 255, &desc) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  const int factor = vnt::bin_factor(desc);
  *bin = factor;
  *startX = desc.hOffset / factor;
  *startY = desc.vOffset / factor;
  *width = desc.width / factor;
  *height = desc.height / factor;
  VNT_API_LOG("Get ROI startX %d, startY %d, width %d, height %d, bin %d", *startX, *startY, *width,
              *height, *bin);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTStartVideoCapture(int cameraID) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  return result_of(vnt::CameraPlay(session));
}

VNT_ERROR_CODE VNTStopVideoCapture(int cameraID) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  return result_of(vnt::CameraPause(session));
}

VNT_ERROR_CODE VNTGetVideoData(int cameraID, unsigned char* buffer, long bufferSize, int waitMs) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!buffer) return VNT_ERROR_GENERAL_ERROR;
  vnt::CFrameBuffer* frame = nullptr;
  if (vnt::CameraGetRawImageBuffer(session, &frame, std::min(waitMs, 1000)) !=
      vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_TIMEOUT;
  VNT_ERROR_CODE result = VNT_SUCCESS;
  vnt::stImageInfo info{};
  uint8_t* image = vnt::CameraConvertFrame(session, frame, &info);
  if (!image) {
    vnt::api_log(vnt::Line_End::lf, "the image buffer is null");
    result = VNT_ERROR_GENERAL_ERROR;
  } else {
    bool too_small = false;
    const uint64_t capacity = bufferSize > 0 ? static_cast<uint64_t>(bufferSize) : 0;
    const int status =
        vnt::CameraImageProcessBounded(session, &info, image, buffer, capacity, &too_small);
    if (too_small)
      result = VNT_ERROR_BUFFER_TOO_SMALL;
    else if (status != vnt::CAMERA_STATUS_SUCCESS)
      result = VNT_ERROR_GENERAL_ERROR;
  }
  vnt::CameraReleaseImageBuffer(session, frame);
  return result;
}

VNT_ERROR_CODE VNTGetDroppedFrames(int cameraID, int* dropped) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!dropped) return VNT_ERROR_GENERAL_ERROR;
  vnt::tFrameStatistics statistics{};
  if (vnt::CameraGetFrameStatistics(session, &statistics) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  *dropped = statistics.lost;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetCameraMode(int cameraID, int mode) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (mode == VNT_MODE_NORMAL || mode == VNT_MODE_TRIG_SOFT) {
    vnt::CameraSetTriggerMode(session, mode);
  } else if (const auto signal = vnt::api::signal_type_for_mode(mode)) {
    vnt::CameraSetTriggerMode(session, 2);
    vnt::CameraSetInputLineUse(session, 0, 0);
    vnt::CameraSetInputLineType(session, 0, *signal);
  }
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetCameraMode(int cameraID, int* mode) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!mode) return VNT_ERROR_GENERAL_ERROR;
  int32_t trigger = 0;
  if (vnt::CameraGetTriggerMode(session, &trigger) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  if (trigger == 0 || trigger == 1) {
    *mode = trigger;
    return VNT_SUCCESS;
  }
  int32_t signal = 0;
  if (vnt::CameraGetInputLineType(session, 0, &signal) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  const auto mapped = vnt::api::mode_for_signal_type(signal);
  if (trigger != 2 || !mapped) return VNT_ERROR_GENERAL_ERROR;
  *mode = *mapped;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSendSoftTrigger(int cameraID) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  vnt::CameraSoftTrigger(session);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetTriggerOutputIOConf(int cameraID, int pin, int pinHigh, long delay,
                                         long duration) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (const VNT_ERROR_CODE checked = check_output_pin(session, pin); checked != VNT_SUCCESS)
    return checked;
  vnt::CameraSetOutputLineMode(session, pin, 0);
  vnt::CameraSetOutputLineSelect(session, pin, 0);
  vnt::CameraSetOutputLineLevel(session, pin, pinHigh != 0 ? 1 : 0);
  vnt::CameraSetOutputLineDelay(session, pin, to_int32(delay / 1000));
  vnt::CameraSetOutputLineWidth(session, pin, to_int32(duration / 1000));
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetTriggerOutputIOConf(int cameraID, int pin, int* pinHigh, long* delay,
                                         long* duration) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (const VNT_ERROR_CODE checked = check_output_pin(session, pin); checked != VNT_SUCCESS)
    return checked;
  if (!pinHigh || !delay || !duration) return VNT_ERROR_GENERAL_ERROR;
  int32_t level = 0, line_delay = 0, width = 0;
  if (vnt::CameraGetOutputLineLevel(session, pin, &level) != vnt::CAMERA_STATUS_SUCCESS ||
      vnt::CameraGetOutputLineDelay(session, pin, &line_delay) != vnt::CAMERA_STATUS_SUCCESS ||
      vnt::CameraGetOutputLineWidth(session, pin, &width) != vnt::CAMERA_STATUS_SUCCESS)
    return VNT_ERROR_GENERAL_ERROR;
  *pinHigh = level != 0 ? 1 : 0;
  *delay = static_cast<long>(line_delay) * 1000;
  *duration = static_cast<long>(width) * 1000;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTPulseGuide(int cameraID, int direction, int duration) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  const auto code = vnt::api::guide_code(direction);
  if (!code) return VNT_ERROR_INVALID_GUIDE_DIRECTION;
  return result_of(vnt::CameraPulseGuide(session, *code, duration));
}

VNT_ERROR_CODE VNTCanPulseGuide(int cameraID, int* canGuide) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!canGuide) return VNT_ERROR_GENERAL_ERROR;
  std::string model;
  if (!camera_model(session, model)) return VNT_ERROR_GENERAL_ERROR;
  *canGuide = vnt::api::model_entry(model).can_pulse_guide ? 1 : 0;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetSensorPixelSize(int cameraID, float* pixelSizeUm) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!pixelSizeUm) return VNT_ERROR_GENERAL_ERROR;
  std::string model;
  if (!camera_model(session, model)) return VNT_ERROR_GENERAL_ERROR;
  const auto size = vnt::api::model_entry(model).pixel_size_um;
  if (!size) return VNT_ERROR_UNKNOWN_MODEL;
  *pixelSizeUm = *size;
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTGetSerialNumber(int cameraID, VNT_SERIAL_NUMBER* sn) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  if (!sn) return VNT_ERROR_GENERAL_ERROR;
  vnt::CameraReadSN(session, sn->SN, 0);
  return VNT_SUCCESS;
}

VNT_ERROR_CODE VNTSetAutoSaveParam(int cameraID, int enable) {
  const Camera_Use use(cameraID);
  if (!use) return VNT_ERROR_INVALID_ID;
  CameraControl* session = use.session();
  vnt::CameraSetAutoSaveParam(session, enable != 0);
  return VNT_SUCCESS;
}

}  // extern "C"
