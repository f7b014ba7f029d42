/*
 * Keeps the table of camera slots and finds the slot that belongs to a handle, an id or a device
 * path. A camera call enters through Camera_Call, which checks the slot and raises callsInside;
 * its destructor lowers the count and signals cydevSlotChanged. A release works against that
 * count: hvxccd_beginRelease turns new calls away and waits for zero, the slot can then be reset,
 * and hvxccd_endRelease admits calls again. The table mutex covers these steps but is free while
 * the camera call itself runs.
 */
#include "sdk/hvxccd/src/hvxccd_slots.h"

#include <cctype>
#include <cstring>

#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/usb/Usb_Library.h"

HVXCCDCameraSlot cydev[kSlotCount];
uint32_t numdev = 0;
std::mutex cydevMutex;
std::condition_variable cydevSlotChanged;

namespace {

constexpr size_t kPathBytes = 256;

// The path upper-cased as the stored paths are written; false when it has no terminator
// within its first 255 characters.
bool upper_path(const char* path, char (&copy)[kPathBytes]) {
  // A path of 255 characters still passes, its terminator filling the last byte of the copy; a
  // result of 256 means no terminator was found.
  const size_t n = strnlen(path, kPathBytes);
  if (n >= kPathBytes) return false;
  // Runs to n inclusive so that the terminator is copied too. The cast to unsigned char matters
  // because toupper is undefined for negative char values.
  for (size_t i = 0; i <= n; ++i)
    copy[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));
  return true;
}

// The comparison is case-sensitive, so the caller passes a path from upper_path. The slot's status
// is not looked at, and a reset keeps devPath, so a reset slot can still match.
uint32_t devPath_index_locked(const char* copy) {
  for (uint32_t i = 0; i < kSlotCount; ++i)
    if (std::strncmp(cydev[i].devPath, copy, kPathBytes) == 0) return i;
  return kNoSlot;
}

}  // namespace

// Null is refused before the search because a reset slot's handle is null too and would match.
uint32_t hvxccd_handle2index_locked(hvxccd_handle* handle) {
  if (!handle) {
    hvxccd_log(4, "HVXCCD|HVXCCD|Error!  Handle to index Error (Null value) ");
    return kNoSlot;
  }
  for (uint32_t i = 0; i < kSlotCount; ++i)
    if (cydev[i].handle == handle) return i;
  hvxccd_log(4, "HVXCCD|HVXCCD|Error!  Handle to index Error ");
  return kNoSlot;
}

// Must not be called with the table mutex held, since std::mutex is not recursive. The slot may
// change once this returns; a Camera_Call is what keeps its camera object in place.
uint32_t hvxccd_handle2index(hvxccd_handle* handle) {
  std::scoped_lock lock(cydevMutex);
  return hvxccd_handle2index_locked(handle);
}

uint32_t hvxccd_camID2index(const char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_camID2index|camid=%s", id ? id : "(null)");
  if (!id) {
    hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_camID2index| NULL Error camid=%s", "(null)");
    return kNoSlot;
  }
  if (id[0] == '\0') {
    hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_camID2index| Empty Error camid=%s", id);
    return kNoSlot;
  }
  std::scoped_lock lock(cydevMutex);
  // An id longer than a slot can hold matches nothing.
  if (strnlen(id, sizeof cydev[0].id) < sizeof cydev[0].id) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
      if (cydev[i].id[0] != '\0' && std::strcmp(cydev[i].id, id) == 0) {
        hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_camID2index| paramID=%s     index=%d  indexCamId=%s",
                   id, static_cast<int>(i), cydev[i].id);
        return i;
      }
    }
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_camID2index| Error paramID=%s ", id);
  return kNoSlot;
}

uint32_t hvxccd_devPath2index(const char* path) {
  char copy[kPathBytes];
  if (!path || !upper_path(path, copy)) {
    hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_devPath2index| Error path without an end ");
    return kNoSlot;
  }
  std::scoped_lock lock(cydevMutex);
  const uint32_t index = devPath_index_locked(copy);
  // The cast makes a failed lookup show as -1 in the log.
  hvxccd_log(4, "HVXCCD|HVXCCD|hvxccd_devPath2index| index [%d] ", static_cast<int>(index));
  return index;
}

uint8_t isDevPathExist(const char* path) {
  char copy[kPathBytes];
  if (!path || !upper_path(path, copy)) {
    hvxccd_log(4, "HVXCCD|HVXCCD|isDevPathExist| Error path without an end ");
    return 0;
  }
  std::scoped_lock lock(cydevMutex);
  const uint32_t index = devPath_index_locked(copy);
  const uint8_t found = index != kNoSlot ? 1 : 0;
  hvxccd_log(4, "HVXCCD|HVXCCD|isDevPathExist| index [%d]", static_cast<int>(index));
  hvxccd_log(4, "HVXCCD|HVXCCD|isDevPathExist| IsFound_devPath [%d]  path = [%s]", found, copy);
  return found;
}

// Copies the fields under one lock, so that they belong to the same state of the slot.
std::optional<Slot_View> hvxccd_viewSlot(hvxccd_handle* handle) {
  std::scoped_lock lock(cydevMutex);
  const uint32_t index = hvxccd_handle2index_locked(handle);
  if (index == kNoSlot) return std::nullopt;
  const HVXCCDCameraSlot& s = cydev[index];
  return Slot_View{index, s.vid, s.pid, s.openState};
}

// The index is not checked and must be below kSlotCount. callsInside and releasing are left alone,
// so a release under way stays in force across the reset.
Released_Camera resetCameraSlot(uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  Released_Camera released;
  // The move leaves qcam null, so a later Camera_Call on this slot finds no camera object.
  released.camera = std::move(s.qcam);
  released.link = std::move(s.pcieLink);
  s.pcieCard = nullptr;
  s.handle = nullptr;
  // Clearing dev afterwards keeps a second reset from giving the same reference back twice.
  if (s.dev) Orvix::usb_library().unref_device(s.dev);
  s.dev = nullptr;
  s.isopen = 0;
  s.ioThreadRunning = 0;
  s.pcieThreadRunning = 0;
  s.pcieTimeoutMs[0] = s.pcieTimeoutMs[1] = 500;
  s.exposing = 0;
  s.streamMode = 0;
  s.claimed = 0;
  s.usbtype = 0;
  s.vid = s.pid = 0;
  // An empty id marks the slot as free and hides it from hvxccd_camID2index.
  std::memset(s.id, 0, sizeof s.id);
  s.openState = kSlotNotOpenedSinceReset;
  s.busyState = 0;
  s.frameBuffer.reset();
  s.frameBufferLen = 0;
  s.pendingFrameRequest.buffer = nullptr;
  s.dataEventMode = 0;
  for (double& t : s.timeStampsMs) t = 0;
  for (uint8_t& a : s.controlAvailable) a = 0;
  for (ControlRangeEntry& r : s.controlRange) r = ControlRangeEntry{};
  // Frees the storage the ring's transfers write into, which is why the live engine has to be
  // stopped first.
  s.img_buff.reset();
  s.img_buff_len = 0;
  s.ringTransfers = 0;
  return released;
}

void dumpCameraList() {
  static const char* const stars = "********************************************************";
  std::scoped_lock lock(cydevMutex);
  hvxccd_log(4, "%s", stars);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const HVXCCDCameraSlot& s = cydev[i];
    hvxccd_log(4,
               "HVXCCD -> getCameraList() -> cydev[%d].id = %s, handle: %p  status:[%d]  "
               "sysPath[%s]",
               static_cast<int>(i), s.id, static_cast<void*>(s.handle), s.status, s.devPath);
  }
  hvxccd_log(4, "%s", stars);
}

// A thread that still has its own counted Camera_Call on this slot would wait here forever.
void hvxccd_beginRelease(std::unique_lock<std::mutex>& lock, uint32_t index) {
  HVXCCDCameraSlot& s = cydev[index];
  cydevSlotChanged.wait(lock, [&] { return !s.releasing; });
  // Set before the second wait, so that callsInside can only fall from here on. The wait gives up
  // the mutex while it sleeps, which lets the leaving calls take it to count themselves out.
  s.releasing = true;
  cydevSlotChanged.wait(lock, [&] { return s.callsInside == 0; });
}

void hvxccd_endRelease(uint32_t index) {
  cydev[index].releasing = false;
  // Wakes all waiters because those of different slots and conditions share this one variable;
  // each checks its own condition again.
  cydevSlotChanged.notify_all();
}

// A handle that is found but fails a check leaves index() valid with passed() false; an unknown
// handle leaves index() at kNoSlot.
Camera_Call::Camera_Call(hvxccd_handle* handle, Check check) {
  std::scoped_lock lock(cydevMutex);
  index_ = hvxccd_handle2index_locked(handle);
  if (index_ == kNoSlot) return;
  HVXCCDCameraSlot& s = cydev[index_];
  // A slot being released takes no new calls.
  if (s.releasing) return;
  if (check == Check::opened && (s.openState == kSlotNotOpenedSinceReset || s.isopen == 0))
    return;
  if (check == Check::is_open && s.isopen == 0) return;
  passed_ = true;
  camera_ = s.qcam.get();
  // Counted only when there is an object to protect. A slot without one still passes, but does not
  // hold up a release.
  if (camera_) ++s.callsInside;
}

// Does not look at the open state, so it also works during an open. A slot being released leaves
// index() at kNoSlot, unlike in the constructor by handle.
Camera_Call::Camera_Call(uint32_t index) {
  if (index >= kSlotCount) return;
  std::scoped_lock lock(cydevMutex);
  HVXCCDCameraSlot& s = cydev[index];
  if (s.releasing) return;
  index_ = index;
  passed_ = true;
  camera_ = s.qcam.get();
  if (camera_) ++s.callsInside;
}

Camera_Call::~Camera_Call() {
  // camera_ is non-null exactly when the constructor counted this call, so the count stays
  // balanced.
  if (!camera_) return;
  {
    std::scoped_lock lock(cydevMutex);
    --cydev[index_].callsInside;
  }
  cydevSlotChanged.notify_all();
}

// Locking is deferred so that the first log line comes before the wait: a "?" without its "+"
// shows a caller still waiting. Only the pointer to the caller's name is kept, so the text must
// outlive the lock.
Camera_Key_Lock::Camera_Key_Lock(HVXCAM& camera, const char* caller)
    : lock_(camera.apiKeyMutex, std::defer_lock), caller_(caller) {
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s key option ?", caller_);
  lock_.lock();
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s Lock key +", caller_);
}

Camera_Key_Lock::~Camera_Key_Lock() {
  // Unlocked by hand so that the "-" line is logged after the release; lock_ then has nothing left
  // to unlock.
  lock_.unlock();
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s Lock key -", caller_);
}

// Follows the pattern of Camera_Key_Lock on the camera's other mutex. A thread that already holds
// the link must not take it again.
Usb_Link_Lock::Usb_Link_Lock(HVXCAM& camera, const char* caller)
    : lock_(camera.usbLinkMutex, std::defer_lock), caller_(caller) {
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s usb link ?", caller_);
  lock_.lock();
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s usb link +", caller_);
}

Usb_Link_Lock::~Usb_Link_Lock() {
  lock_.unlock();
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|HVXCCD|LOCK Warning %s usb link -", caller_);
}
