#include "libVNTCameraSDK/src/QSCameraMgr.h"

#include <algorithm>
#include <cstring>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

QSCameraMgr::QSCameraMgr() : QSCameraMgr(MakeCameraFactory(), kKeepAlivePeriodMs) {}

QSCameraMgr::QSCameraMgr(std::unique_ptr<CCameraFactory> factory, int32_t period_ms)
    : CQSDeviceMgr(std::move(factory), period_ms) {}

QSCameraMgr::~QSCameraMgr() {
  // Sessions are keep-alive clients: the thread must not call into one being destroyed.
  KLive_StopThread();
  std::list<std::unique_ptr<CameraControl>> sessions;
  {
    std::scoped_lock hold(m_camListLock);
    sessions.swap(m_camList);
  }
  sessions.clear();
}

size_t QSCameraMgr::SessionCount() {
  std::scoped_lock hold(m_camListLock);
  return m_camList.size();
}

int QSCameraMgr::CameraEnumerateDevice(int32_t* count) {
  EnumerateDevices();
  const int32_t found = GetDeviceCount();
  if (count) *count = found;
  if (found == 0) {
    log_line("CameraEnumerateDevice", 187, Log_Form::wrapped, Line_End::none,
             "No camera was found!!!!");
    return CAMERA_STATUS_NO_DEVICE_FOUND;
  }
  return CAMERA_STATUS_SUCCESS;
}

int QSCameraMgr::CameraEnumerateDeviceFromOpenedDevList(int32_t* count, int32_t number,
                                                        const int32_t* fds, const int32_t* ids,
                                                        const char* const* paths) {
  EnumerateDevicesFromFds(number, fds, ids, paths);
  const int32_t found = GetDeviceCount();
  if (count) *count = found;
  if (found == 0) {
    log_line("CameraEnumerateDeviceFromOpenedDevList", 202, Log_Form::wrapped, Line_End::none,
             "No camera was found!!!!");
    return CAMERA_STATUS_NO_DEVICE_FOUND;
  }
  return CAMERA_STATUS_SUCCESS;
}

int QSCameraMgr::CameraGetDeviceInfo(int32_t index, tCameraDevInfo* record) {
  std::scoped_lock hold(m_camListLock);
  if (!record || index < 0 || index >= GetDeviceCount()) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(record, 0, sizeof *record);
  const auto at = static_cast<uint32_t>(index);
  const int status = GetDeviceInfo(at, &record->info, nullptr);
  record->inUse = IsDeviceInUse(at) ? 1 : 0;
  return status;
}

std::unique_ptr<CameraControl> QSCameraMgr::init_session(const Device_Ref& device,
                                                         int32_t naming_mode, int32_t group,
                                                         int& status) {
  auto session = std::make_unique<CameraControl>(this);
  status = session->CameraInit(device, naming_mode, group);
  if (status == CAMERA_STATUS_SUCCESS || status == CAMERA_STATUS_PARAMS_INVALID ||
      status == CAMERA_STATUS_PARAMS_NOT_WRITTEN)
    return session;
  return nullptr;
}

int QSCameraMgr::CameraInit(CameraControl** out, int32_t index) {
  if (!out || index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_camListLock);
  Device_Ref device;
  int status = AcquireDevice(static_cast<uint32_t>(index), device);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  auto session = init_session(device, -1, -1, status);
  if (!session) return status;
  *out = session.get();
  m_camList.push_back(std::move(session));
  log_line("CameraInit", 249, Log_Form::wrapped, Line_End::lf, "CameraInit, camera control:%p",
           static_cast<void*>(*out));
  return status;
}

int QSCameraMgr::CameraInitEx(CameraControl** out, int32_t index, int32_t naming_mode,
                              int32_t group) {
  if (!out || index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  std::unique_lock hold(m_camListLock);
  Device_Ref device;
  int status = AcquireDevice(static_cast<uint32_t>(index), device);
  hold.unlock();
  if (status != CAMERA_STATUS_SUCCESS) return status;
  auto session = init_session(device, naming_mode, group, status);
  if (!session) return status;
  hold.lock();
  *out = session.get();
  m_camList.push_back(std::move(session));
  log_line("CameraInitEx", 281, Log_Form::wrapped, Line_End::lf, "CameraInitEx, camera control:%p",
           static_cast<void*>(*out));
  return status;
}

int32_t QSCameraMgr::find_index(Match match, const char* text) {
  std::scoped_lock hold(m_camListLock);
  const std::string_view wanted(text);
  const int32_t count = GetDeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    tCameraDevInfo record;
    if (CameraGetDeviceInfo(i, &record) != CAMERA_STATUS_SUCCESS) continue;
    const std::string_view have = match == Match::serial ? field_text(record.info.serialNumber)
                                                         : field_text(record.info.friendlyName);
    if (have == wanted) return i;
  }
  return -1;
}

int QSCameraMgr::CameraInitByName(CameraControl** out, const char* friendly_name) {
  if (!out || !friendly_name) return CAMERA_STATUS_PARAMETER_INVALID;
  const int32_t index = find_index(Match::friendly_name, friendly_name);
  if (index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  Device_Ref device;
  int status = AcquireDevice(static_cast<uint32_t>(index), device);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  auto session = init_session(device, -1, -1, status);
  if (!session) return status;
  std::scoped_lock hold(m_camListLock);
  *out = session.get();
  m_camList.push_back(std::move(session));
  return status;
}

int QSCameraMgr::CameraInitBySN(CameraControl** out, const char* serial) {
  if (!out || !serial) return CAMERA_STATUS_PARAMETER_INVALID;
  const int32_t index = find_index(Match::serial, serial);
  if (index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  Device_Ref device;
  int status = AcquireDevice(static_cast<uint32_t>(index), device);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // An enumeration in between may have put another camera at that index.
  if (!device->IsSameDevice(serial)) return CAMERA_STATUS_PARAMETER_INVALID;
  auto session = init_session(device, -1, -1, status);
  if (!session) return status;
  std::scoped_lock hold(m_camListLock);
  *out = session.get();
  m_camList.push_back(std::move(session));
  return status;
}

int QSCameraMgr::CameraDevUnInit(CameraControl* session) {
  std::unique_ptr<CameraControl> removed;
  {
    std::scoped_lock hold(m_camListLock);
    log_line("CameraDevUnInit", 384, Log_Form::plain, Line_End::crlf, "CameraDevUnInit %p",
             static_cast<void*>(session));
    if (!session) return CAMERA_STATUS_PARAMETER_INVALID;
    const auto it = std::find_if(m_camList.begin(), m_camList.end(),
                                 [session](const auto& held) { return held.get() == session; });
    if (it == m_camList.end()) return CAMERA_STATUS_PARAMETER_INVALID;
    removed = std::move(*it);
    m_camList.erase(it);
    removed.reset();
  }
  return CAMERA_STATUS_SUCCESS;
}

int QSCameraMgr::CameraGetNetConfigBySN(const char* serial, tNetConfig* out) {
  if (!serial) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_camListLock);
  const int32_t index = find_index(Match::serial, serial);
  if (index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  return GetNetConfig(static_cast<uint32_t>(index), out);
}

int QSCameraMgr::CameraSetNetConfigBySN(const char* serial, tNetConfig* config) {
  if (!serial) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_camListLock);
  const int32_t index = find_index(Match::serial, serial);
  if (index < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  return SetNetConfig(static_cast<uint32_t>(index), config);
}

}  // namespace vnt
