#include "libVNTCameraSDK/src/CameraApi.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "sdk/usb/Usb_Library.h"

namespace vnt {
namespace {

std::mutex creation_lock;
std::atomic<QSCameraMgr*> manager_pointer{nullptr};

// Owns the manager; its destruction at library unload deletes the manager. The USB library
// behind the seam is made before the owner, so that it is still there when the manager's
// cameras and factory give their USB resources back at exit.
struct Manager_Owner {
  Manager_Owner() { Orvix::usb_library(); }
  std::unique_ptr<QSCameraMgr> manager;
  ~Manager_Owner() { DestroyCameraManager(); }
};
Manager_Owner owner;

QSCameraMgr& manager() {
  if (QSCameraMgr* m = manager_pointer.load(std::memory_order_acquire)) return *m;
  std::scoped_lock hold(creation_lock);
  if (QSCameraMgr* m = manager_pointer.load(std::memory_order_acquire)) return *m;
  owner.manager = std::make_unique<QSCameraMgr>();
  manager_pointer.store(owner.manager.get(), std::memory_order_release);
  return *owner.manager;
}

}  // namespace

QSCameraMgr* CameraManagerIfCreated() { return manager_pointer.load(std::memory_order_acquire); }

void DestroyCameraManager() {
  std::unique_ptr<QSCameraMgr> gone;
  {
    std::scoped_lock hold(creation_lock);
    manager_pointer.store(nullptr, std::memory_order_release);
    gone = std::move(owner.manager);
  }
}

int CameraEnumerateDevice(int32_t* count) { return manager().CameraEnumerateDevice(count); }

int CameraEnumerateDeviceFromOpenedDevList(int32_t* count, int32_t number, const int32_t* fds,
                                           const int32_t* ids, const char* const* paths) {
  return manager().CameraEnumerateDeviceFromOpenedDevList(count, number, fds, ids, paths);
}

int CameraInit(CameraControl** handle, int32_t index) {
  return manager().CameraInit(handle, index);
}

int CameraInitEx(CameraControl** handle, int32_t index, int32_t naming_mode, int32_t group) {
  return manager().CameraInitEx(handle, index, naming_mode, group);
}

int CameraInitByName(CameraControl** handle, const char* friendly_name) {
  return manager().CameraInitByName(handle, friendly_name);
}

int CameraInitBySN(CameraControl** handle, const char* serial) {
  return manager().CameraInitBySN(handle, serial);
}

int CameraDevUnInit(CameraControl* handle) { return manager().CameraDevUnInit(handle); }

int CameraGetDeviceInfo(int32_t index, tCameraDevInfo* record) {
  return manager().CameraGetDeviceInfo(index, record);
}

int CameraGetNetConfigBySN(const char* serial, tNetConfig* out) {
  if (!serial) return CAMERA_STATUS_PARAMETER_INVALID;
  return manager().CameraGetNetConfigBySN(serial, out);
}

int CameraSetNetConfigBySN(const char* serial, tNetConfig* config) {
  if (!serial) return CAMERA_STATUS_PARAMETER_INVALID;
  return manager().CameraSetNetConfigBySN(serial, config);
}

int CameraGetDeviceCount(int32_t* count) {
  if (!count) return CAMERA_STATUS_PARAMETER_INVALID;
  *count = manager().GetDeviceCount();
  return CAMERA_STATUS_SUCCESS;
}

int CameraGetLayerVersion(char* out) {
  if (out) {
    static constexpr char kVersion[] = "V1.6.17.0";
    std::memset(out, 0, 31);
    std::memcpy(out, kVersion, sizeof kVersion - 1);
  }
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
