// The KTC camera table: the SDK version and product IDs, enumeration of the cameras on USB
// with the IDs that stay with their USB positions, open and close of the model object, and
// the property record by enumeration index.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "sdk/ktr/KTC_Model_Table.h"
#include "sdk/ktr/KTC_Version.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"

namespace Ktr {

ConnectedCameraList g_ConnectedCameraList;
std::array<CameraSlot, kKTCMaxCameras> g_CameraSlotTable;

}  // namespace Ktr

namespace {

using Ktr::CameraSlot;
using Ktr::g_CameraSlotTable;
using Ktr::g_ConnectedCameraList;
using Ktr::kDevicePathBytes;

constexpr int kMaxPorts = 8;
constexpr int kFirmwareAttempts = 3;
constexpr unsigned int kFirmwareRetryMs = 50;
constexpr unsigned int kCloseWaitMs = 5;

bool same_path(const char* a, const char* b) { return std::strncmp(a, b, kDevicePathBytes) == 0; }

void copy_path(std::array<char, kDevicePathBytes>& to, const char* from) {
  std::snprintf(to.data(), to.size(), "%s", from);
}

// "bus<n>.port:" and "<p>," for each port from the root hub to the device.
void build_device_path(Orvix::Usb_Library& usb, libusb_device* device,
                       std::array<char, kDevicePathBytes>& path) {
  uint8_t ports[kMaxPorts] = {};
  const int count = usb.get_port_numbers(device, ports, kMaxPorts);
  int n = std::snprintf(path.data(), path.size(), "bus%d.port:", usb.get_bus_number(device));
  for (int i = 0; i < count && n >= 0 && n < static_cast<int>(path.size()); ++i)
    n += std::snprintf(path.data() + n, path.size() - static_cast<size_t>(n), "%d,", ports[i]);
}

// The ID whose slot holds `path`; -1 when none does.
int find_dev_path_index(const char* path) {
  for (int id = 0; id < kKTCMaxCameras; ++id) {
    const CameraSlot& slot = g_CameraSlotTable[static_cast<size_t>(id)];
    if (slot.path[0] && same_path(slot.path.data(), path)) return id;
  }
  return -1;
}

bool listed(const char* path) {
  for (int k = 0; k < g_ConnectedCameraList.count; ++k)
    if (same_path(g_ConnectedCameraList.entries[static_cast<size_t>(k)].path.data(), path))
      return true;
  return false;
}

// The open cameras whose device is gone, or stopped answering, are closed.
void close_vanished_cameras() {
  for (int id = 0; id < kKTCMaxCameras; ++id) {
    CameraSlot& slot = g_CameraSlotTable[static_cast<size_t>(id)];
    if (!slot.camera) continue;
    bool answered = false;
    for (int attempt = 0; attempt < kFirmwareAttempts && !answered; ++attempt) {
      uint8_t version = 0;
      answered = slot.camera->GetFirmwareVer(&version);
      if (!answered) SleepMs(kFirmwareRetryMs);
    }
    if (!answered) {
      DbgPrint("KTCGetNumOfConnectedCameras", "can't get FW version, close\n");
      KTCCloseCamera(id);
    } else if (!listed(slot.path.data())) {
      KTCCloseCamera(id);
    }
  }
}

}  // namespace

const char* KTCGetSDKVersion() { return "1, 20, 3"; }

int KTCGetProductIDs(int* ids) {
  if (ids) std::copy(SupportedProductIds.begin(), SupportedProductIds.end(), ids);
  return static_cast<int>(SupportedProductIds.size());
}

int KTCGetNumOfConnectedCameras() {
  DbgPrint("KTCGetNumOfConnectedCameras", ">>\n");
  Ktr::ConnectedCameraList& list = g_ConnectedCameraList;
  list.count = 0;

  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = nullptr;
  if (usb.init(&context) < 0) {
    DbgPrint("KTCGetNumOfConnectedCameras", "libusb_init fail!\n");
    return 0;
  }
  DbgPrint("KTCGetNumOfConnectedCameras", "libusb_init OK\n");

  libusb_device** devices = nullptr;
  const ssize_t device_count = usb.get_device_list(context, &devices);
  if (device_count < 0 || !devices) {
    // Without a list nothing is known of the bus: the open cameras stay as they are.
    DbgPrint("KTCGetNumOfConnectedCameras", "libusb_get_device_list fail\n");
    usb.exit(context);
    return 0;
  }
  for (ssize_t i = 0; i < device_count; ++i) {
    libusb_device_descriptor descriptor{};
    if (usb.get_device_descriptor(devices[i], &descriptor) < 0) {
      std::fprintf(stderr, "failed to get device descriptor");
      usb.free_device_list(devices, 1);
      usb.exit(context);
      list.count = 0;  // the slot table is left as it was
      return 0;
    }
    if (descriptor.idVendor != kKTCVendor || !IsSupportedProductId(descriptor.idProduct)) continue;
    if (list.count >= kKTCMaxCameras) continue;  // no room: not listed
    Ktr::ConnectedCamera& entry = list.entries[static_cast<size_t>(list.count)];
    build_device_path(usb, devices[i], entry.path);
    entry.product_id = descriptor.idProduct;
    DbgPrint("KTCGetNumOfConnectedCameras", "%04x:%04x %s\n", descriptor.idVendor,
             descriptor.idProduct, entry.path.data());
    ++list.count;
  }
  usb.free_device_list(devices, 1);

  close_vanished_cameras();

  // Listed devices keep their IDs; the others are new.
  std::array<bool, kKTCMaxCameras> seen{};
  std::array<bool, kKTCMaxCameras> is_new{};
  for (int k = 0; k < list.count; ++k) {
    const char* path = list.entries[static_cast<size_t>(k)].path.data();
    const int id = find_dev_path_index(path);
    if (id >= 0) {
      DbgPrint("FindDevPathIndex", "index: %d, %s, ID: %d, %s\n", k, path, id,
               g_CameraSlotTable[static_cast<size_t>(id)].path.data());
      seen[static_cast<size_t>(id)] = true;
    } else {
      is_new[static_cast<size_t>(k)] = true;
    }
  }
  for (int id = 0; id < kKTCMaxCameras; ++id) {
    CameraSlot& slot = g_CameraSlotTable[static_cast<size_t>(id)];
    if (seen[static_cast<size_t>(id)] || slot.camera) continue;
    slot.assigned = false;
    slot.path.fill('\0');
  }
  // Each new device takes the lowest free ID; when none is free it stays without one and can
  // only be listed.
  int next_free = 0;
  for (int k = 0; k < list.count; ++k) {
    if (!is_new[static_cast<size_t>(k)]) continue;
    while (next_free < kKTCMaxCameras && g_CameraSlotTable[static_cast<size_t>(next_free)].path[0])
      ++next_free;
    if (next_free >= kKTCMaxCameras) break;
    CameraSlot& slot = g_CameraSlotTable[static_cast<size_t>(next_free)];
    copy_path(slot.path, list.entries[static_cast<size_t>(k)].path.data());
    slot.assigned = true;
  }

  usb.exit(context);
  DbgPrint("KTCGetNumOfConnectedCameras", "libusb_exit\n");
  DbgPrint("KTCGetNumOfConnectedCameras", "num %d <<\n", list.count);
  return list.count;
}

KTCErrorCode KTCOpenCamera(int id) {
  CameraSlot* slot = Ktr::assigned_slot(id);
  if (!slot) return InvalidId;
  if (slot->camera) {
    DbgPrint("KTCOpenCamera", "camera of ID%d is already opened\n", id);
    return Success;
  }
  int entry = -1;
  for (int k = 0; k < g_ConnectedCameraList.count && entry < 0; ++k)
    if (same_path(g_ConnectedCameraList.entries[static_cast<size_t>(k)].path.data(), slot->path.data()))
      entry = k;
  if (entry < 0) return InvalidId;
  const int product_id = g_ConnectedCameraList.entries[static_cast<size_t>(entry)].product_id;

  slot->camera = mallocCamera(product_id);
  if (!slot->camera) return GeneralError;
  std::snprintf(slot->camera->pDevicePath.get(), kDevicePathBytes, "%s", slot->path.data());

  // The device is opened by its ordinal among the connected devices of its model.
  int ordinal = 1;
  for (int k = 0; k < entry; ++k)
    if (g_ConnectedCameraList.entries[static_cast<size_t>(k)].product_id == product_id) ++ordinal;
  if (!slot->camera->OpenCamera(ordinal)) {
    slot->camera.reset();
    DbgPrint("KTCOpenCamera", "pCamera iCameraID=%d deleted\n", id);
    return CameraRemoved;
  }

  DbgPrint("KTCOpenCamera", "iPtIndex%d: %s\n", id, slot->path.data());
  Ktr::CameraLockRecord& locks = slot->locks;
  if (!locks.initialised.load()) {
    // The counts stay as they are: every caller gives its own back, and one may be counted in
    // right now, on its way to finding the record not initialised.
    for (Ktr::Lock_Group_Record& g : locks.groups) InitializeCriticalSection(&g.section);
    locks.initialised = true;
  }
  DbgPrint("KTCOpenCamera", "pCamera iCameraID=%d is opened\n", id);
  return Success;
}

KTCErrorCode KTCCloseCamera(int id) {
  CameraSlot* slot = Ktr::assigned_slot(id);
  if (!slot) return InvalidId;
  Ktr::CameraLockRecord& locks = slot->locks;
  if (!slot->camera || !locks.initialised.load()) return Success;
  CCameraBase& camera = *slot->camera;

  // Callers arriving from now on find the camera closed.
  locks.initialised = false;

  // The calls in progress end before the object goes: each group is taken and given back in
  // turn. A caller that takes a group after that finds the record closed and does no work, so
  // once every group has been passed nobody works on the object. The readers of frames may
  // wait without limit: their two groups are passed last, once the capture has stopped and
  // every reader waiting on the ring buffer has been sent away. The others go in ascending
  // order, the order in which the nested calls of KTCInitCamera take theirs. (Holding all
  // groups at once would add nothing, and is more locks than lock checkers follow.)
  const auto pass = [&locks](int k) {
    CriticalSection& section = locks.groups[static_cast<size_t>(k)].section;
    section.lock();
    section.unlock();
  };
  const auto is_reader_group = [](int k) {
    return k == Ktr::kGroupGetVideoData || k == Ktr::kGroupGetDataAfterExp;
  };
  for (int k = 0; k < Ktr::kLockGroups; ++k)
    if (!is_reader_group(k)) pass(k);
  {
    // A reader may be copying a frame meanwhile.
    std::scoped_lock lock(camera.csCamera);
    camera.StopCapture();
    camera.ReleaseImageReaders();
  }
  pass(Ktr::kGroupGetVideoData);
  pass(Ktr::kGroupGetDataAfterExp);

  camera.CloseCamera();
  slot->camera.reset();
  DbgPrint("KTCCloseCamera", "pCamera iCameraID=%d deleted\n", id);
  DbgPrint("KTCCloseCamera", "->\n");

  // A group's mutex goes once nobody is counted in on it: the callers still waiting for it
  // take it, find the record closed and leave.
  for (Ktr::Lock_Group_Record& g : locks.groups) {
    while (g.callers.load() > 0) {
      DbgPrint("KTCCloseCamera", "Slp\n");
      SleepMs(kCloseWaitMs);
    }
    DeleteCriticalSection(&g.section);
  }
  DbgPrint("KTCCloseCamera", "<-\n");
  return Success;
}

KTCErrorCode KTCGetCameraProperty(KTCCameraInfo* info, int index) {
  if (index < 0 || index >= g_ConnectedCameraList.count) return InvalidIndex;
  if (!info) return GeneralError;
  DbgPrint("KTCGetCameraProperty", "KTCGetCameraProperty idx%d >>\n", index);
  const char* path = g_ConnectedCameraList.entries[static_cast<size_t>(index)].path.data();
  const int id = find_dev_path_index(path);
  if (id < 0) return InvalidIndex;
  DbgPrint("FindDevPathIndex", "index: %d, %s, ID: %d, %s\n", index, path, id,
           g_CameraSlotTable[static_cast<size_t>(id)].path.data());
  std::memset(info, 0, sizeof *info);
  info->CameraId = id;

  const bool was_open = g_CameraSlotTable[static_cast<size_t>(id)].camera != nullptr;
  const KTCErrorCode opened = KTCOpenCamera(id);
  const KTCErrorCode result =
      Ktr::with_camera(id, Ktr::kGroupGetCameraProperty, [info](CCameraBase& camera, CameraSlot&) {
        camera.GetCameraProperty(info);
        uint8_t user_id[8] = {};
        if (camera.GetCameraID(user_id) && user_id[0] != 0) {
          // Each text only as far as the name stays within 63 characters.
          constexpr size_t kLimit = sizeof info->ModelName - 1;
          const auto append = [info](const char* text, size_t text_length) {
            const size_t used = strnlen(info->ModelName, kLimit);
            const size_t n = std::min(text_length, kLimit - used);
            std::memcpy(info->ModelName + used, text, n);
            info->ModelName[used + n] = '\0';
          };
          append("(", 1);
          append(reinterpret_cast<const char*>(user_id), strnlen(reinterpret_cast<const char*>(user_id), 8));
          append(")", 1);
        }
        return Success;
      });
  if (result != Success) return opened != Success ? opened : result;
  if (!was_open) KTCCloseCamera(id);
  DbgPrint("KTCGetCameraProperty", "KTCGetCameraProperty idx%d <<\n", index);
  return Success;
}
