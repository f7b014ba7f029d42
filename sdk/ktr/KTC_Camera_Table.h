#pragma once
// The process-wide tables behind the KTC camera IDs, shared by the table calls
// (KTCCamera.cpp) and the per-camera calls (KTCCamera_Calls.cpp).
//
// Each camera ID has a slot: the USB path of its device (empty: the ID is free), the camera
// object while the camera is open, the byte size of one output frame, and a lock record of
// 128 lock groups. Every per-camera call owns one group (its number below) and runs under it:
//
//   count itself in on the group; when the record is not initialised, count out and return 4;
//   lock the group's mutex; when the record was closed meanwhile or holds no camera, unlock,
//   count out and return 4; else do the call's work, unlock, count out.
//
// KTCCloseCamera clears the initialised mark before anything else, and destroys a group's
// mutex only once its count is back at zero. So a caller either sees the record closed and
// leaves the mutex alone, or holds a count that keeps the mutex alive until it has let go; no
// caller ever touches another's count.
//
// Inside its group a call does its work on the object under the camera lock (csCamera), so
// that calls of different groups never see one another's changes half made: the format and
// the frame byte size, the gamma tables, the control fields. Locks are taken in one order,
// group before camera lock, and nothing waits for long under the camera lock: the frame
// readers wait for their frame without it and take it for the check and the copy, and
// KTCInitCamera lets it go before its nested calls take their groups.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/ktr/CCameraBase.h"
#include "sdk/ktr/CriticalSection.h"
#include "sdk/ktr/KTCCamera.h"

namespace Ktr {

inline constexpr int kLockGroups = 128;
inline constexpr size_t kDevicePathBytes = 512;

// Lock groups of the per-camera calls; the others belong to no call.
enum Lock_Group : int {
  kGroupGetCameraProperty = 0,
  kGroupInitCamera = 1,
  kGroupGetNumOfControls = 2,
  kGroupGetControlCaps = 3,
  kGroupGetControlValue = 4,
  kGroupSetControlValue = 5,
  kGroupSetROIFormat = 6,
  kGroupGetROIFormat = 7,
  kGroupSetStartPos = 8,
  kGroupGetStartPos = 9,
  kGroupGetDroppedFrames = 10,
  kGroupEnableDarkSubtract = 11,
  kGroupDisableDarkSubtract = 12,
  kGroupStartVideoCapture = 13,
  kGroupStopVideoCapture = 14,
  kGroupGetVideoData = 15,
  kGroupStartExposure = 16,
  kGroupStopExposure = 17,
  kGroupGetExpStatus = 18,
  kGroupGetDataAfterExp = 19,
  kGroupPulseGuideOn = 20,
  kGroupPulseGuideOff = 21,
  kGroupGetID = 22,
  kGroupSetID = 23,
  kGroupGetGainOffset = 24,
  kGroupGetCameraSupportMode = 25,
  kGroupGetCameraMode = 26,
  kGroupSetCameraMode = 27,
  kGroupSendSoftTrigger = 28,
  kGroupGetSerialNumber = 29,
  kGroupGetCameraPropertyByID = 43,
  kGroupSetTriggerOutputIOConf = 44,
  kGroupGetTriggerOutputIOConf = 45,
};

struct Lock_Group_Record {
  CriticalSection section;
  std::atomic<int> callers{0};  // inside the group or waiting for it
};

struct CameraLockRecord {
  std::array<Lock_Group_Record, kLockGroups> groups;
  std::atomic<bool> initialised{false};
};

struct CameraSlot {
  std::array<char, kDevicePathBytes> path{};  // NUL-terminated; empty: the ID is free
  std::atomic<bool> assigned{false};          // the path is set; read by callers on any thread
  // Set by KTCOpenCamera before the lock record is initialised; cleared by KTCCloseCamera
  // while it holds every group.
  std::unique_ptr<CCameraBase> camera;
  std::atomic<int64_t> frame_bytes{0};  // one output frame of the current format
  CameraLockRecord locks;
};

struct ConnectedCamera {
  std::array<char, kDevicePathBytes> path{};
  int product_id = 0;
};

struct ConnectedCameraList {
  std::array<ConnectedCamera, kKTCMaxCameras> entries{};
  int count = 0;
};

extern ConnectedCameraList g_ConnectedCameraList;
extern std::array<CameraSlot, kKTCMaxCameras> g_CameraSlotTable;

// The slot of an ID whose path is set; null for an ID outside 0-127 or a free one.
inline CameraSlot* assigned_slot(int id) {
  if (id < 0 || id >= kKTCMaxCameras) return nullptr;
  CameraSlot& slot = g_CameraSlotTable[static_cast<size_t>(id)];
  return slot.assigned.load() ? &slot : nullptr;
}

// Runs `work(camera, slot)` under lock group `group` of the camera `id`: 2 for an ID outside
// 0-127 or a free one, 4 when the camera is not open or closes meanwhile. The work takes the
// camera lock itself, where it needs it.
template <typename Work>
KTCErrorCode with_camera_group(int id, int group, Work&& work) {
  CameraSlot* slot = assigned_slot(id);
  if (!slot) return InvalidId;
  Lock_Group_Record& g = slot->locks.groups[static_cast<size_t>(group)];
  g.callers.fetch_add(1);
  if (!slot->locks.initialised.load()) {
    g.callers.fetch_sub(1);
    return CameraClosed;
  }
  g.section.lock();
  KTCErrorCode result = CameraClosed;
  if (slot->locks.initialised.load() && slot->camera) result = work(*slot->camera, *slot);
  g.section.unlock();
  g.callers.fetch_sub(1);
  return result;
}

// with_camera_group with the whole work under the camera lock.
template <typename Work>
KTCErrorCode with_camera(int id, int group, Work&& work) {
  return with_camera_group(id, group, [&work](CCameraBase& camera, CameraSlot& slot) {
    std::scoped_lock lock(camera.csCamera);
    return work(camera, slot);
  });
}

}  // namespace Ktr
