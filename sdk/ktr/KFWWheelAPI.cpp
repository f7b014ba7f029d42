// The KFW filter-wheel API: the table of wheel IDs, enumeration, open and close, and the
// per-wheel calls, each under its own lock group of the wheel.
//
// A lock group is a recursive mutex with an atomic count of the callers inside or waiting.
// A caller counts itself in before it looks at the wheel's lock record and out after its
// unlock; KFWClose marks the record closed before it lets a group go and destroys the group's
// mutex only when the count is back at zero. So a caller either finds the record closed and
// returns 9 without touching the mutex, or holds a count that keeps the mutex alive.

#include "sdk/ktr/KFWWheelAPI.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "sdk/hid/Hid_Library.h"
#include "sdk/ktr/CKFWDevice.h"
#include "sdk/ktr/CriticalSection.h"
#include "sdk/ktr/Ktr_Utility.h"

namespace {

constexpr int kProducts[2] = {0x1F01, 0x1F02};
constexpr int kGroups = 32;
constexpr size_t kPathBytes = 512;

// Lock groups of the per-wheel calls.
enum Lock_Group : int {
  kProperty = 1,
  kGetPosition = 6,
  kSetPosition = 7,
  kSetDirection = 8,
  kGetDirection = 9,
  kSendCommand = 10,
  kSetMaxRetries = 11,
  kCalibrate = 12,
  kSetAutoClearError = 13,
  kGetErrorCode = 14,
  kGetFirmwareVersion = 15,
  kGetSerialNumber = 16,
  kSetID = 17,
};

struct KFWLockGroup {
  CriticalSection mutex;
  std::atomic<int> callers{0};
};

struct KFWLockRecord {
  std::array<KFWLockGroup, kGroups> groups;
  std::atomic<bool> initialised{false};
};

struct Wheel_Slot {
  std::array<char, kPathBytes> path{};  // empty: the ID is free
  std::atomic<bool> assigned{false};    // the path is set; read by callers on any thread
  std::unique_ptr<CKFWDevice> device;   // changed only while every group is held, or closed
  KFWLockRecord locks;
};

struct Connected_List {
  std::array<std::array<char, kPathBytes>, kKFWMaxWheels> paths{};
  int count = 0;
};

Connected_List ConnectedWheelList;
std::array<Wheel_Slot, kKFWMaxWheels> WheelSlotTable;

bool valid_slot(int id) {
  return id >= 0 && id < kKFWMaxWheels && WheelSlotTable[static_cast<size_t>(id)].assigned.load();
}

// Runs `work` on the wheel's device under lock group `group`: 2 for a bad or free ID, 9 when
// the wheel is not open.
template <typename Work>
KFWErrorCode with_wheel(int id, int group, Work&& work) {
  if (!valid_slot(id)) return KFW_InvalidId;
  Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
  KFWLockGroup& g = slot.locks.groups[static_cast<size_t>(group)];
  g.callers.fetch_add(1);
  if (!slot.locks.initialised.load()) {
    g.callers.fetch_sub(1);
    return KFW_Closed;
  }
  g.mutex.lock();
  const KFWErrorCode result = slot.device ? work(*slot.device) : KFW_Closed;
  g.mutex.unlock();
  g.callers.fetch_sub(1);
  return result;
}

bool same_path(const char* a, const char* b) { return std::strncmp(a, b, kPathBytes) == 0; }

}  // namespace

const char* KFWGetSDKVersion() { return "1, 7"; }
const char* KFWGetLibVersion() { return "1, 7"; }

int KFWGetProductIDs(int* ids) {
  if (ids) {
    ids[0] = kProducts[0];
    ids[1] = kProducts[1];
  }
  return 2;
}

int KFWGetNum() {
  Orvix::Hid_Library& hid = Orvix::hid_library();
  Connected_List& list = ConnectedWheelList;
  list.count = 0;
  for (const int product : kProducts) {
    hid_device_info* devices = hid.enumerate(kKFWVendor, static_cast<unsigned short>(product));
    for (hid_device_info* d = devices; d; d = d->next) {
      if (list.count >= kKFWMaxWheels || !d->path) continue;
      auto& entry = list.paths[static_cast<size_t>(list.count++)];
      std::strncpy(entry.data(), d->path, kPathBytes - 1);
      entry.back() = '\0';
    }
    if (devices) hid.free_enumeration(devices);
  }
  const auto listed = [&](const char* path) {
    for (int k = 0; k < list.count; ++k)
      if (same_path(list.paths[static_cast<size_t>(k)].data(), path)) return true;
    return false;
  };

  // Wheels that are gone, or answer as unplugged, are closed.
  for (int id = 0; id < kKFWMaxWheels; ++id) {
    Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
    if (!slot.device) continue;
    int position = 0;
    if (slot.device->GetPosition(&position) == KFW_Removed || !listed(slot.path.data()))
      KFWClose(id);
  }

  // Listed wheels keep their IDs; a new one takes the first ID that was free before.
  std::array<bool, kKFWMaxWheels> seen{};
  for (int k = 0; k < list.count; ++k) {
    const char* path = list.paths[static_cast<size_t>(k)].data();
    int found = -1;
    for (int id = 0; id < kKFWMaxWheels && found < 0; ++id)
      if (WheelSlotTable[static_cast<size_t>(id)].path[0] && same_path(WheelSlotTable[static_cast<size_t>(id)].path.data(), path))
        found = id;
    for (int id = 0; id < kKFWMaxWheels && found < 0; ++id) {
      Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
      if (slot.path[0]) continue;
      std::strncpy(slot.path.data(), path, kPathBytes - 1);
      slot.assigned = true;
      found = id;
    }
    if (found >= 0) seen[static_cast<size_t>(found)] = true;
  }
  for (int id = 0; id < kKFWMaxWheels; ++id) {
    Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
    if (seen[static_cast<size_t>(id)] || slot.device) continue;
    slot.assigned = false;
    slot.path.fill('\0');
  }
  return list.count;
}

KFWErrorCode KFWGetID(int index, int* id) {
  if (index < 0 || index >= ConnectedWheelList.count) return KFW_InvalidIndex;
  if (!id) return KFW_InvalidValue;
  const char* path = ConnectedWheelList.paths[static_cast<size_t>(index)].data();
  for (int k = 0; k < kKFWMaxWheels; ++k) {
    const Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(k)];
    if (slot.path[0] && same_path(slot.path.data(), path)) {
      *id = k;
      return KFW_Success;
    }
  }
  *id = -1;  // listed, but no ID was free for it
  return KFW_InvalidIndex;
}

KFWErrorCode KFWOpen(int id) {
  if (!valid_slot(id)) return KFW_InvalidId;
  Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
  if (slot.device) return KFW_Success;
  slot.device = std::make_unique<CKFWDevice>();
  if (!slot.device->Open(slot.path.data())) {
    KFWClose(id);
    return KFW_Removed;
  }
  if (!slot.locks.initialised.load()) {
    for (KFWLockGroup& g : slot.locks.groups) InitializeCriticalSection(&g.mutex);
    slot.locks.initialised.store(true);
  }
  return KFW_Success;
}

KFWErrorCode KFWClose(int id) {
  if (!valid_slot(id)) return KFW_InvalidId;
  Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
  if (!slot.device) return KFW_Success;
  KFWLockRecord& locks = slot.locks;
  const bool initialised = locks.initialised.load();
  // Every call in progress on the wheel ends before the device goes.
  if (initialised)
    for (KFWLockGroup& g : locks.groups) g.mutex.lock();
  slot.device->Close();
  slot.device->Release();
  slot.device.reset();
  if (initialised) {
    // Callers that arrive from now on see the record closed and leave the locks alone; those
    // already counted in wake up, find no device and count themselves out.
    locks.initialised.store(false);
    for (KFWLockGroup& g : locks.groups) {
      g.mutex.unlock();
      while (g.callers.load() > 0) SleepMs(5);
      DeleteCriticalSection(&g.mutex);
    }
  }
  return KFW_Success;
}

KFWErrorCode KFWGetProperty(int id, KFWInfo* info) {
  if (!valid_slot(id)) return KFW_InvalidId;
  if (!info) return KFW_InvalidValue;
  std::memset(info, 0, sizeof *info);
  info->WheelId = id;
  info->SlotCount = 0;
  std::memcpy(info->WheelName, "KFW", 3);

  Wheel_Slot& slot = WheelSlotTable[static_cast<size_t>(id)];
  const bool opened_here = !slot.device;
  if (!opened_here || KFWOpen(id) == KFW_Success) {
    uint8_t user_id[8] = {};
    slot.device->GetID(user_id, sizeof user_id);
    if (user_id[0] != 0) {
      size_t n = 3;
      info->WheelName[n++] = '(';
      for (int k = 0; k < 8 && user_id[k]; ++k) info->WheelName[n++] = static_cast<char>(user_id[k]);
      info->WheelName[n++] = ')';
    }
    if (opened_here) KFWClose(id);
  }
  return with_wheel(id, kProperty, [info](CKFWDevice& wheel) { return wheel.GetSlotCount(&info->SlotCount); });
}

KFWErrorCode KFWGetPosition(int id, int* position) {
  return with_wheel(id, kGetPosition, [position](CKFWDevice& wheel) {
    return position ? wheel.GetPosition(position) : KFW_InvalidValue;
  });
}

KFWErrorCode KFWSetPosition(int id, int slot) {
  return with_wheel(id, kSetPosition, [slot](CKFWDevice& wheel) { return wheel.MoveTo(slot, true); });
}

KFWErrorCode KFWSetDirection(int id, int unidirectional) {
  return with_wheel(id, kSetDirection, [unidirectional](CKFWDevice& wheel) {
    wheel.SetUnidirectional(unidirectional != 0);
    return KFW_Success;
  });
}

KFWErrorCode KFWGetDirection(int id, unsigned char* unidirectional) {
  return with_wheel(id, kGetDirection, [unidirectional](CKFWDevice& wheel) {
    if (!unidirectional) return KFW_InvalidValue;
    *unidirectional = wheel.Unidirectional() ? 1 : 0;
    return KFW_Success;
  });
}

KFWErrorCode KFWSendCommand(int id, const unsigned char* command, int count, int want_reply,
                            unsigned char reply[17]) {
  return with_wheel(id, kSendCommand, [&](CKFWDevice& wheel) {
    return wheel.SendCmd(command, count, want_reply != 0, reply);
  });
}

KFWErrorCode KFWSetMaxRetries(int id, int retries) {
  return with_wheel(id, kSetMaxRetries, [retries](CKFWDevice& wheel) {
    wheel.SetMaxRetries(retries);
    return KFW_Success;
  });
}

KFWErrorCode KFWCalibrate(int id) {
  return with_wheel(id, kCalibrate, [](CKFWDevice& wheel) {
    const uint8_t calibrate[] = {3, 0x7E, 0x5A, 1, 1};
    return wheel.SendCmd(calibrate, sizeof calibrate, false, nullptr);
  });
}

KFWErrorCode KFWSetAutoClearError(int id, int on) {
  return with_wheel(id, kSetAutoClearError, [on](CKFWDevice& wheel) {
    wheel.SetAutoClear(on != 0);
    return KFW_Success;
  });
}

KFWErrorCode KFWGetErrorCode(int id, int* code) {
  return with_wheel(id, kGetErrorCode, [code](CKFWDevice& wheel) { return wheel.GetErrorCode(code); });
}

KFWErrorCode KFWGetFirmwareVersion(int id, unsigned char* major, unsigned char* minor,
                                   unsigned char* build) {
  return with_wheel(id, kGetFirmwareVersion, [=](CKFWDevice& wheel) {
    if (!major || !minor || !build) return KFW_InvalidValue;
    uint8_t reply[CKFWDevice::kInputReport] = {};
    const uint8_t query[] = {3, 0x7E, 0x5A, 2, 4};
    if (const KFWErrorCode result = wheel.SendCmd(query, sizeof query, true, reply); result != KFW_Success)
      return result;
    *major = reply[4];
    *minor = reply[5];
    *build = reply[6];
    return KFW_Success;
  });
}

KFWErrorCode KFWGetSerialNumber(int id, unsigned char serial[8]) {
  return with_wheel(id, kGetSerialNumber, [serial](CKFWDevice& wheel) { return wheel.GetSerialNumber(serial, 8); });
}

KFWErrorCode KFWSetID(int id, KFW_ID user_id) {
  return with_wheel(id, kSetID, [&user_id](CKFWDevice& wheel) { return wheel.SetID(user_id.id); });
}
