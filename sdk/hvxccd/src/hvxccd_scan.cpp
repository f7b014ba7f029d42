// The bus scan that gives each camera found a slot with its camera object and a stable id,
// and the calls of the main road: ids, open, stream mode, initialisation, close, and the
// camera status by id.
//
// Scans run one at a time, and not while an unplugged camera is being let go (`scanMutex`).
// Opens and closes run one at a time (`openCloseMutex`). Lock order: scan, open/close, a
// camera's API lock, its usb link lock, the table mutex.

#include <libusb.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/CMOSDLL.h"
#include "sdk/hvxccd/src/HVXBASE.h"
#include "sdk/hvxccd/src/LIBUSBIO.h"
#include "sdk/hvxccd/src/PCIEIO.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_internal.h"
#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/hvxccd/src/hvxccd_slots.h"
#include "sdk/usb/Usb_Library.h"

std::mutex scanMutex;
std::recursive_mutex openCloseMutex;

namespace {

constexpr uint8_t kVendorIn = 0xC0;  // vendor request to the device, device to host
constexpr uint8_t kUsb = 3;
constexpr uint8_t kPcie = 5;
constexpr size_t kIdBytes = 64;
constexpr size_t kPrefixChars = 16;

bool present(uint8_t status) {
  return status == CAM_CONN_STATUS_TO_PC || status == CAM_CONN_STATUS_TO_SDK;
}

// The id of a camera (prefix cut to 16 characters) with `serial` after it.
void set_serial(char (&id)[kIdBytes], const std::string& serial) {
  id[kPrefixChars] = '\0';
  std::strncat(id, serial.c_str(), kIdBytes - 1 - std::strlen(id));
}

// Another camera that is on the bus holds `id` (slot `self` aside).
bool held_by_present_camera(const char* id, uint32_t self) {
  std::scoped_lock lock(cydevMutex);
  for (uint32_t j = 0; j < kSlotCount; ++j)
    if (j != self && present(cydev[j].status) && std::strcmp(cydev[j].id, id) == 0) return true;
  return false;
}

// The serial text of the device's place on the bus; with no readable port chain, its bus
// and address.
std::string place_text(libusb_device* device) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  uint8_t ports[10] = {};
  const int count = usb.get_port_numbers(device, ports, 10);
  if (count >= 0) return hvxccd_busLocationText(usb.get_bus_number(device), ports, count);
  const uint8_t address = usb.get_device_address(device);
  return hvxccd_busLocationText(usb.get_bus_number(device), &address, 1);
}

void close_scan_handle(uint32_t index, hvxccd_handle* handle) {
  {
    std::scoped_lock lock(cydevMutex);
    cydev[index].handle = nullptr;
  }
  Orvix::usb_library().close(handle);
}

// Gives a slot that did not become a camera back, free for the next device.
void drop_slot(uint32_t index) {
  Released_Camera camera;
  {
    std::scoped_lock lock(cydevMutex);
    camera = resetCameraSlot(index);
    cydev[index].queueSize = 0;
  }
  camera.reset();
  cydev[index].frameQueue.ReleaseStorage();
}

}  // namespace

std::string hvxccd_serialText(const uint8_t (&serial)[16]) {
  std::string text;
  char digits[4];
  for (int i = 0; i < 15; ++i) {
    std::snprintf(digits, sizeof digits, "%x", serial[i]);
    text += digits[0];
  }
  std::snprintf(digits, sizeof digits, "%x", serial[15]);
  return text + digits;
}

std::string hvxccd_busLocationText(uint8_t bus, const uint8_t* ports, int port_count) {
  if (port_count < 0) return "XXXXXXXXXXXXXXXX";
  char part[4];
  std::snprintf(part, sizeof part, "%02x", bus);
  std::string text = part;
  for (int i = 0; i < port_count && i < 10; ++i) {
    std::snprintf(part, sizeof part, "%02x", ports[i]);
    text += part;
  }
  while (text.size() < 16) text += "XX";
  return text;
}

std::string hvxccd_busPath(libusb_device* device) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  char path[64];
  std::snprintf(path, sizeof path, "B:%d-P:%d-D:%d", usb.get_bus_number(device),
                usb.get_port_number(device), usb.get_device_address(device));
  return path;
}

uint32_t getValidCameraNumber() {
  uint32_t count = 0;
  {
    std::scoped_lock lock(cydevMutex);
    for (const HVXCCDCameraSlot& s : cydev) count += present(s.status) ? 1 : 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|getValidCameraNumber| Valid Cam Num=%d", static_cast<int>(count));
  return count;
}

uint32_t nextFreeSlot() {
  uint32_t index = kSlotCount;
  {
    std::scoped_lock lock(cydevMutex);
    for (uint32_t i = 0; i < kSlotCount && index == kSlotCount; ++i)
      if (cydev[i].id[0] == '\0') index = i;
  }
  if (index < kSlotCount)
    hvxccd_log(4, "ScanHVXCCDInside next position in list [%d]", static_cast<int>(index));
  else
    hvxccd_log(4,
               "ScanHVXCCDInside next position in list Error this should not happen, index too "
               "large [%d]",
               static_cast<int>(index));
  return index;
}

void removeDuplicateId(const char* id, uint32_t keep) {
  std::scoped_lock lock(cydevMutex);
  for (uint32_t j = 0; j < kSlotCount; ++j) {
    HVXCCDCameraSlot& s = cydev[j];
    // Only a camera that was unplugged gives its id up; a present one keeps it.
    if (j == keep || s.status != CAM_CONN_STATUS_REMOVED || std::strcmp(s.id, id) != 0) continue;
    hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|Remove exist id j=%d  devid=%s    id=%s",
               static_cast<int>(j), s.id, id);
    std::memset(s.id, 0, sizeof s.id);
  }
}

uint32_t GetIdFromUSBCam(hvxccd_handle* handle, char* id) {
  uint8_t kind = 0;
  {
    std::scoped_lock lock(cydevMutex);
    const uint32_t index = hvxccd_handle2index_locked(handle);
    if (index == kNoSlot) {
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|GetIdFromUSBCam|GetIdFromUSBCam ! This should not happen, could "
                 "crash");
      return 0xFFFFFFFF;
    }
    if (cydev[index].qcam) kind = cydev[index].qcam->usbtype;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromUSBCam|GetIdFromUSBCam");
  if (kind == kUsb) {
    Orvix::Usb_Library& usb = Orvix::usb_library();
    uint8_t serial[16] = {};
    const int read =
        usb.control_transfer(handle, kVendorIn, 0xCA, 0x10, 0x10, serial, sizeof serial, 20);
    std::string text;
    if (read == 16) {
      text = hvxccd_serialText(serial);
    } else {
      uint8_t ports[10] = {};
      libusb_device* device = usb.get_device(handle);
      text = hvxccd_busLocationText(usb.get_bus_number(device), ports,
                                    usb.get_port_numbers(device, ports, 10));
    }
    char full[kIdBytes] = {};
    std::memcpy(full, id, kIdBytes - 1);
    set_serial(full, text);
    std::memcpy(id, full, kIdBytes);
    if (read == 16) {
      hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromUSBCam|str = %s", text.c_str());
      hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromUSBCam|id = %s", id);
    }
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromUSBCam|GetIdFromUSBCam ret=%x", 0);
  return 0;
}

uint32_t GetIdFromPCIECam(PcieCameraLink* link, char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromPCIECam|START");
  dumpCameraList();
  uint8_t kind = 0;
  {
    std::scoped_lock lock(cydevMutex);
    const uint32_t index = hvxccd_handle2index_locked(pcie_handle_of(link));
    if (index == kNoSlot) return 0xFFFFFFFF;
    if (cydev[index].qcam) kind = cydev[index].qcam->usbtype;
  }
  if (kind == kPcie) {
    uint8_t serial[16] = {};
    PcieReadCameraId(link, serial);
    char full[kIdBytes] = {};
    std::memcpy(full, id, kIdBytes - 1);
    set_serial(full, hvxccd_serialText(serial));
    std::memcpy(id, full, kIdBytes);
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetIdFromPCIECam|END");
  dumpCameraList();
  return 0;
}

namespace {

// A camera on this card's channel holds a slot already: a repeated scan leaves it there.
bool pcie_link_placed(const PcieChannel& card, int32_t data_channel) {
  std::scoped_lock lock(cydevMutex);
  for (const HVXCCDCameraSlot& s : cydev)
    if (s.pcieLink && s.pcieLink->card == &card && s.pcieLink->dataChannel == data_channel)
      return true;
  return false;
}

// One candidate camera on channels j, j + 1 of a card; true when it took a slot.
bool scan_pcie_link(PcieChannel& card, int32_t j) {
  auto link = std::make_unique<PcieCameraLink>();
  link->init();
  link->dataChannel = j;
  link->commandChannel = j + 1;
  link->card = &card;
  PcieInitRegisters(link.get());
  PcieResetLink(link.get());
  if (CheckPCIECamara(link.get(), &card) != 0) {
    hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|CheckPCIECamara warning  ");
    return false;
  }
  // The next slot without an id, as for USB cameras: a closed USB camera keeps its slot.
  const uint32_t index = nextFreeSlot();
  if (index >= kSlotCount) return false;
  const uint8_t is_camera = DeviceIsPCIEHVXCCD(index, link->vid, link->pid);
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|DeviceIsPCIEHVXCCD return value %d", is_camera);
  if (!is_camera) {
    hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|DeviceIsPCIEHVXCCD Warning");
    drop_slot(index);
    return false;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|PCIE camera found VendorID=%x ProductID=%x", link->vid,
             link->pid);
  const uint32_t type = HVXCCDPCIESeriesMatch(index, link.get());
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|Scan  camret = %d", static_cast<int>(type));
  if (type == 0xFFFFFFFF) {
    hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|HVXCCDSeriesMatch ERROR");
    drop_slot(index);
    return false;
  }
  link->ring = std::make_unique<PcieFrameRing>();
  link->ring->init();
  PcieCameraLink* placed = link.get();
  {
    std::scoped_lock lock(cydevMutex);
    cydev[index].pcieLink = std::move(link);
    cydev[index].handle = pcie_handle_of(placed);
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|Call InitHVXCCDClass  #2");
  if (InitHVXCCDClass(type, index) != 0) {
    hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|InitHVXCCDClass ERROR");
    drop_slot(index);
    return false;
  }
  char id[kIdBytes] = {};
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[index];
    s.pcieCard = &card;
    s.qcam->usbtype = kPcie;
    s.linkKind = kPcie;
    s.usbtype = kPcie;
    std::memcpy(id, s.id, sizeof id);
  }
  char prefix[kIdBytes] = {};
  std::memcpy(prefix, id, sizeof prefix);
  GetIdFromPCIECam(placed, id);
  // Ids stay unique: a camera whose serial another camera holds is named by its card and
  // channel instead.
  if (held_by_present_camera(id, index)) {
    std::memcpy(id, prefix, sizeof id);
    const uint8_t place = static_cast<uint8_t>(j);
    set_serial(id, hvxccd_busLocationText(static_cast<uint8_t>(card.card ? card.card->id : 0), &place, 1));
  }
  removeDuplicateId(id, index);
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[index];
    std::memcpy(s.id, id, sizeof id);
    s.status = CAM_CONN_STATUS_TO_PC;
    s.isopen = 0;
    s.exposing = 0;
    ++numdev;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|nid =\t%d", static_cast<int>(index));
  return true;
}

}  // namespace

void ScanHVXCCDPCIE() {
  hvxccd_forEachPcieCard([](PcieChannel& card, int32_t channels) {
    for (int32_t j = 1; j < channels; j += 2) {
      if (pcie_link_placed(card, j)) continue;
      scan_pcie_link(card, j);
    }
  });
  uint32_t count = 0;
  {
    std::scoped_lock lock(cydevMutex);
    count = numdev;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|scan pcie camera numdev = %d", static_cast<int>(count));
}

uint32_t ScanHVXCCD() {
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|START");
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|Call ScanHVXCCDInside");
  ScanHVXCCDInside();
  uint32_t count = 0;
  {
    std::scoped_lock lock(cydevMutex);
    count = numdev;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCD|END|return numdev %d", static_cast<int>(count));
  return count;
}

uint32_t ScanHVXCCDInside() {
  const std::scoped_lock scan(scanMutex);
  const auto set_numdev = [](uint32_t n) {
    std::scoped_lock lock(cydevMutex);
    numdev = n;
  };
  set_numdev(0);
  hvxccd_log(4, "ScanHVXCCDInside -------------------- start");
  dumpCameraList();
  if (deepScanRequest.exchange(0) == 0) {
    hvxccd_log(4, "ScanHVXCCDInside Not Deep Scan, just return the valid camera number");
    const uint32_t n = getValidCameraNumber();
    set_numdev(n);
    return n;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|START|numdev set to 0");
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|call ScanHVXCCDPCIE()");
  ScanHVXCCDPCIE();

  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_context* context = libhvxccd_context.load();
  libusb_device** list = nullptr;
  const ssize_t count =
      context ? usb.get_device_list(context, &list) : ssize_t{LIBUSB_ERROR_NO_DEVICE};
  if (count <= 0) {
    if (count == 0) usb.free_device_list(list, 1);
    // Cameras on PCIe cards still count when the bus has no device.
    set_numdev(getValidCameraNumber());
    return 0xFFFFFFFF;
  }
  int last_index = -1;
  for (ssize_t n = 0; n < count; ++n) {
    libusb_device* device = list[n];
    const uint32_t index = nextFreeSlot();
    libusb_device_descriptor descriptor{};
    if (usb.get_device_descriptor(device, &descriptor) != 0) continue;
    if (!isConfiguredHVXCCD(descriptor.idVendor, descriptor.idProduct)) continue;
    const std::string path = hvxccd_busPath(device);
    if (isDevPathExist(path.c_str())) {
      hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|Skip scan device  usb path=%s", path.c_str());
      continue;
    }
    if (index >= kSlotCount) continue;

    hvxccd_handle* handle = nullptr;
    if (usb.open(device, &handle) != 0 || !handle) {
      // A device that cannot be opened (busy, no access) is left out; the others still count.
      std::fputs("Open HVXCCD error\n", stderr);
      continue;
    }
    // The device outlives the list: the open of the camera uses it.
    libusb_device* kept = usb.ref_device(device);
    {
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[index];
      if (s.dev) usb.unref_device(s.dev);
      s.dev = kept;
      s.handle = handle;
      s.vid = descriptor.idVendor;
      s.pid = descriptor.idProduct;
    }
    const uint32_t type = HVXCCDSeriesMatch(index, handle);
    if (type == 0xFFFFFFFF) {
      std::fputs("SDK not support this camera now\n", stderr);
      close_scan_handle(index, handle);
      drop_slot(index);
      continue;
    }
    if (InitHVXCCDClass(type, index) != 0) {
      std::fputs("Init HVXCCD class error\n", stderr);
      close_scan_handle(index, handle);
      drop_slot(index);
      continue;
    }
    HVXBASE* camera = nullptr;
    char id[kIdBytes] = {};
    char prefix[kIdBytes] = {};
    {
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[index];
      hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|Scan  init the imagequeue,nSize=%d",
                 static_cast<int>(s.queueSize));
      s.linkKind = kUsb;
      s.qcam->usbtype = kUsb;
      s.usbtype = kUsb;
      camera = s.qcam.get();
      std::memcpy(id, s.id, sizeof id);
      std::memcpy(prefix, s.id, sizeof prefix);
    }
    camera->is_superspeed = usb.get_device_speed(device) >= LIBUSB_SPEED_SUPER ? 1 : 0;
    hvxccd_log(4,
               "HVXCCD|HVXCCD|ScanHVXCCDInside()|is_superspeed|is_superspeed = %d   "
               "USB3.0=true=1 USB2.0=false=0",
               camera->is_superspeed);
    if (type != 2001 && type != 1001) GetIdFromUSBCam(handle, id);
    // Ids stay unique: a camera whose id another camera on the bus holds is named by its
    // place on the bus instead.
    if (held_by_present_camera(id, index)) {
      std::memcpy(id, prefix, sizeof id);
      set_serial(id, place_text(device));
      if (held_by_present_camera(id, index)) {
        hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|Skip device, its id is taken id=%s", id);
        close_scan_handle(index, handle);
        drop_slot(index);
        continue;
      }
    }
    removeDuplicateId(id, index);
    {
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[index];
      std::memcpy(s.id, id, sizeof id);
      std::memset(s.devPath, 0, sizeof s.devPath);
      std::snprintf(s.devPath, sizeof s.devPath, "%s", path.c_str());
      s.status = CAM_CONN_STATUS_TO_PC;
      s.isopen = 0;
      s.exposing = 0;
    }
    close_scan_handle(index, handle);
    last_index = static_cast<int>(index);
  }
  usb.free_device_list(list, 1);
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|ScanHVXCCD numdev=%d", static_cast<int>(count));
  const uint32_t valid = getValidCameraNumber();
  set_numdev(valid);
  hvxccd_log(4, "HVXCCD|HVXCCD|ScanHVXCCDInside|END|Return nid=%d", last_index);
  dumpCameraList();
  hvxccd_log(4, "ScanHVXCCDInside -------------------- stop");
  return valid;
}

uint32_t GetHVXCCDId(uint32_t position, char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDId|GetHVXCCDId|START|index=%d",
             static_cast<int>(position + 1));
  std::scoped_lock lock(cydevMutex);
  if (numdev == 0) {
    hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDId|END|return ERROR");
    return 0xFFFFFFFF;
  }
  if (position > 9 || !id) return 0xFFFFFFFF;
  uint32_t valid = 0;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    const HVXCCDCameraSlot& s = cydev[i];
    if (!present(s.status)) {
      hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDId|GetHVXCCDId| Skip | getIndex=[%d] cydev[%d].id= %s",
                 static_cast<int>(position), static_cast<int>(i), s.id);
      continue;
    }
    if (++valid != position + 1) continue;
    // 32 bytes, the last always a terminator (ids are at most 31 characters).
    std::memcpy(id, s.id, 31);
    id[31] = '\0';
    hvxccd_log(4,
               "HVXCCD|HVXCCD|GetHVXCCDId|GetHVXCCDId| getIndex=[%d] cydev[%d] currentValidCount "
               "= %d id=[%s]",
               static_cast<int>(position), static_cast<int>(i), static_cast<int>(valid), id);
    return 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDId|END|return ERROR");
  return 0xFFFFFFFF;
}

uint32_t GetHVXCCDModel(const char* id, char* model) {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetHVXCCDModel|START");
  if (!id || !model) return 0xFFFFFFFF;
  const char* dash = std::strrchr(id, '-');
  if (!dash) return 0xFFFFFFFF;
  const size_t n = static_cast<size_t>(dash - id);
  std::memcpy(model, id, n);
  model[n] = '\0';
  return 0;
}

void doUserConfig(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXCCD|doUserConfig| Warning should do settings in GUI  %d",
             turn_off_ddr_after_conn.load());
  if (turn_off_ddr_after_conn) {
    hvxccd_log(4, "HVXCCD|HVXCCD|doUserConfig| Warning setting DDR = 0 ");
    SetHVXCCDParam(handle, CONTROL_DDR, 0.0);
  }
  if (select_ccd_low_speed) {
    hvxccd_log(4, "HVXCCD|HVXCCD|doUserConfig| Warning setting CCD Speed = 0 ");
    SetHVXCCDParam(handle, CONTROL_SPEED, 0.0);
  }
}

hvxccd_handle* OpenHVXCCD(const char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|START");
  dumpCameraList();
  hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|camid=%s", id ? id : "(null)");
  if (!id) return nullptr;
  const std::scoped_lock open(openCloseMutex);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    char slot_id[kIdBytes] = {};
    uint8_t status = 0;
    hvxccd_handle* current = nullptr;
    {
      std::scoped_lock lock(cydevMutex);
      std::memcpy(slot_id, cydev[i].id, sizeof slot_id);
      status = cydev[i].status;
      current = cydev[i].handle;
    }
    if (slot_id[0] == '\0') continue;
    hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD| paramID=%s     index=%d  indexCamId=%s", id,
               static_cast<int>(i), slot_id);
    if (std::strcmp(slot_id, id) != 0) {
      hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|22222222222 wrong ID, Skip");
      continue;
    }
    if (status == CAM_CONN_STATUS_TO_SDK) {
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|OpenHVXCCD| Warning Skip Open Camera is Not "
                 "CAM_CONN_STATUS_TO_SDK  indexCamId=%s  status=[%d]",
                 slot_id, status);
      hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD| return ===========>%d %x",
                 static_cast<int>(reinterpret_cast<intptr_t>(current)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(current)));
      return current;
    }
    if (status != CAM_CONN_STATUS_TO_PC) {
      hvxccd_log(4,
                 "HVXCCD|HVXCCD|OpenHVXCCD| Skip Open Camera is Not CAM_CONN_STATUS_TO_PC  "
                 "indexCamId=%s  status=[%d]",
                 slot_id, status);
      continue;
    }
    const Camera_Call call(i);
    HVXBASE* camera = call.camera();
    if (!camera) continue;
    libusb_device* device = nullptr;
    {
      std::scoped_lock lock(cydevMutex);
      device = cydev[i].dev;
    }
    if (is_test_sdk) camera->DumpMembers();
    // The ring of a stream the bus was slow to give back when the camera was last closed:
    // what the bus has given back by now is taken, and with the whole ring the handle the
    // close left open for it goes.
    if (camera->usbtype != kPcie) hvxccd_reapRingLeftOut(i);
    hvxccd_handle* handle = current;
    if (camera->ConnectCamera(device, &handle) != 0) continue;
    {
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[i];
      s.handle = handle;
      s.isopen = 1;
      s.queueSize = 0;
      s.liveFrameCount = 0;
      s.chipTempC = 24;
      s.RawDataLen = -1;
      s.parserFlags[0] = s.parserFlags[1] = 0;
      s.streamInfo = 0;
      s.countThreadRunning = 0;
      s.endinglen = 0;
      s.frameLen = 0;
      s.headerLen = 0;
      s.signatureLen = 0;
      s.LiveFrameMode = 0;
      s.liveWidth = s.liveHeight = 0;
      s.liveDepth = 8;
      s.frameBuffer.reset();
      s.pendingFrameRequest.buffer = nullptr;
      s.openState = kSlotOpened;
      s.exposing = 0;
      s.ioThreadRunning = 0;
      s.pcieThreadRunning = 0;
      s.pcieTimeoutMs[0] = s.pcieTimeoutMs[1] = 500;
      s.status = CAM_CONN_STATUS_TO_SDK;
      if (camera->usbtype != kPcie) {
        s.transfersInFlight = 0;
        s.img_buff.reset();
      }
    }
    if (camera->usbtype == kPcie) {
      hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|111111111111111111111111111111111111111111111111");
      hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|cydev[i].qcam->usbtype=%d", camera->usbtype);
      hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|111111111111111111111111111111111111111111111111");
    }
    uint8_t available[kControlIdCount] = {};
    ControlRangeEntry ranges[kControlIdCount] = {};
    for (uint32_t c = 0; c < kControlIdCount; ++c)
      available[c] = camera->IsChipHasFunction(static_cast<CONTROL_ID>(c)) != 0xFFFFFFFF ? 1 : 0;
    for (uint32_t c = 0; c < kControlIdCount; ++c)
      if (available[c])
        camera->GetControlMinMaxStepValue(static_cast<CONTROL_ID>(c), &ranges[c].min,
                                          &ranges[c].max, &ranges[c].step);
    {
      std::scoped_lock lock(cydevMutex);
      HVXCCDCameraSlot& s = cydev[i];
      for (uint32_t c = 0; c < kControlIdCount; ++c) {
        s.controlAvailable[c] = available[c];
        s.controlRange[c] = ranges[c];
        s.controlRange[c].id = s.id;
      }
      s.busyState = 2;
    }
    doUserConfig(handle);
    hvxccd_log(4, "HVXCCD|HVXCCD|OpenHVXCCD|===========>%ld %lx %p %p %ud",
               static_cast<long>(reinterpret_cast<intptr_t>(handle)),
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)),
               static_cast<void*>(handle), static_cast<void*>(handle),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    return handle;
  }
  return nullptr;
}

uint32_t SetHVXCCDStreamMode(hvxccd_handle* handle, uint8_t mode) {
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDStreamMode|START");
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDStreamMode|mode=%d  (1=live video ; 0=single frame)", mode);
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return 0xFFFFFFFF;
  uint8_t stream_mode = 0;
  if (mode == 0) {
    StopHVXCCDLive(handle);
    stream_mode = 1;
  } else if (mode == 1) {
    CancelHVXCCDExposingAndReadout(handle);
    stream_mode = 2;
  } else {
    return 0xFFFFFFFF;
  }
  {
    std::scoped_lock lock(cydevMutex);
    cydev[call.index()].streamMode = stream_mode;
  }
  const uint32_t result = call.camera()->SetStreamMode(handle, mode);
  hvxccd_log(4, "HVXCCD|HVXCCD|SetHVXCCDStreamMode|END return value=%d", static_cast<int>(result));
  return result;
}

uint32_t InitHVXCCD(hvxccd_handle* handle) {
  hvxccd_entry("InitHVXCCD");
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|START");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return 0xFFFFFFFF;
  bool open = false;
  {
    std::scoped_lock lock(cydevMutex);
    const HVXCCDCameraSlot& s = cydev[call.index()];
    if (s.openState == kSlotNotOpenedSinceReset) return 0xFFFFFFFF;
    open = s.isopen != 0;
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|HVXCCD_handle2index - index %d",
             static_cast<int>(call.index()));
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|will init HVXCCD");
  uint32_t result = 0;
  if (open && call.camera()) {
    HVXBASE* camera = call.camera();
    camera->InitCameraConstructParam();
    if (camera->InitImageBuffers(0) != 0) {
      // Without frame buffers no frame can be read: the camera is not ready.
      hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitImageBuffers Error");
      hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|END return value=%d", -1);
      return 0xFFFFFFFF;
    }
    const uint32_t regs = camera->InitChipRegs(handle);
    if (camera->IsChipHasFunction(CAM_Sensor_ULVO_Status) != 0)
      hvxccd_log(4,
                 "HVXCCD|VIR5AZIRADEZOZU|GetSensorWorkingStatus Skip: no CAM_Sensor_ULVO_Status");
    else
      camera->GetSensorWorkingStatus(handle);
    hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitChipRegs ret=%d",
               static_cast<int>(regs));
    if (regs != 0) {
      hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|Camera Class: InitChipRegs Error");
      result = 0xFFFFFFFF;
    }
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|InitHVXCCD|END return value=%d", static_cast<int>(result));
  return result;
}

uint32_t IsHVXCCDControlAvailable(hvxccd_handle* handle, CONTROL_ID id) {
  hvxccd_log(4, "HVXCCD | HVXCCD | IsHVXCCDControlAvailable | START | controlID = %d",
             static_cast<int>(id));
  const Camera_Call call(handle, Camera_Call::Check::opened);
  if (!call.camera()) return 0xFFFFFFFF;
  const uint32_t result = call.camera()->IsChipHasFunction(id);
  hvxccd_log(4, "HVXCCD|HVXCCD|IsHVXCCDControlAvailable| CONTROL_ID=%d return value=%d",
             static_cast<int>(id), static_cast<int>(result));
  return result;
}

uint32_t StopHVXCCDLive(hvxccd_handle* handle) {
  hvxccd_entry("StopHVXCCDLive");
  hvxccd_log(4, "HVXCCD|HVXCCD|StopHVXCCDLive|");
  const Camera_Call call(handle, Camera_Call::Check::slot_only);
  if (!call.passed()) return 0;
  uint32_t result = 0;
  bool reset = true;
  {
    std::scoped_lock lock(cydevMutex);
    HVXCCDCameraSlot& s = cydev[call.index()];
    reset = s.openState == kSlotNotOpenedSinceReset;
    if (!reset) s.dataEventMode = 0;
  }
  if (!reset) {
    // The delivery threads see the cleared request before live mode ends.
    hvxccd_sleepMs(100);
    bool open = false;
    {
      std::scoped_lock lock(cydevMutex);
      open = cydev[call.index()].isopen != 0;
    }
    if (open && call.camera()) {
      result = call.camera()->StopLiveExposure(handle);
      dataCallBack(handle, 9503, 10005, nullptr);
      std::scoped_lock lock(cydevMutex);
      cydev[call.index()].exposing = 0;
    }
  }
  hvxccd_log(4, "HVXCCD|HVXCCD|StopHVXCCDLive|return value=%d", static_cast<int>(result));
  return result;
}

uint32_t CloseHVXCCD(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXCCD|CloseHVXCCD|START");
  if (hvxccd_handle2index(handle) == kNoSlot) return 0;
  StopHVXCCDLive(handle);
  CancelHVXCCDExposingAndReadout(handle);

  const std::scoped_lock close(openCloseMutex);
  uint32_t index = kNoSlot;
  HVXBASE* camera = nullptr;
  {
    std::unique_lock lock(cydevMutex);
    index = hvxccd_handle2index_locked(handle);
    if (index == kNoSlot) return 0;
    // No call enters the camera from here on, and the ones inside finish first: the device
    // handle is let go under none of them.
    hvxccd_beginRelease(lock, index);
    if (cydev[index].handle != handle) {
      hvxccd_endRelease(index);
      return 0;
    }
    camera = cydev[index].qcam.get();
  }
  uint32_t result = 0;
  // A camera never goes with its transfers in flight, whatever its class did on the stop.
  hvxccd_stopEngineOfSlot(index);
  if (camera) {
    const Camera_Key_Lock key(*camera, "CloseHVXCCD");
    bool open = false;
    {
      std::scoped_lock lock(cydevMutex);
      open = cydev[index].isopen != 0;
    }
    if (open) {
      result = camera->DisConnectCamera(handle);
      {
        std::scoped_lock lock(cydevMutex);
        HVXCCDCameraSlot& s = cydev[index];
        s.isopen = 0;
        s.exposing = 0;
        // A PCIe camera keeps its link for the slot's life; a USB handle is gone.
        if (camera->usbtype != kPcie) s.handle = nullptr;
        s.status = CAM_CONN_STATUS_TO_PC;
      }
      // A handle the camera had to leave open under transfers still with the bus is closed
      // once they are back.
      if (camera->usbtype != kPcie) hvxccd_letGoOfHandle(index, handle);
    }
    hvxccd_log(4, "HVXCCD|HVXCCD|CloseHVXCCD|END return value=%d", static_cast<int>(result));
    if (is_test_sdk) {
      hvxccd_log(4, "HVXCCD|HVXCCD|CloseHVXCCD|END ?????");
      camera->DumpMembers();
    }
  } else {
    hvxccd_log(4, "HVXCCD|HVXCCD|CloseHVXCCD|END return value=%d", static_cast<int>(result));
  }
  std::scoped_lock lock(cydevMutex);
  hvxccd_endRelease(index);
  return result;
}

uint32_t GetCameraStatusFromID(const char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraStatusFromID|camid=%s", id ? id : "(null)");
  const uint32_t index = hvxccd_camID2index(id);
  hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraStatusFromID|camid=%s  Index=%d", id ? id : "(null)",
             static_cast<int>(index));
  if (index == kNoSlot) {
    hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraStatusFromID|Error No Index camid=%s",
               id ? id : "(null)");
    return CAM_CONN_STATUS_REMOVED;
  }
  std::scoped_lock lock(cydevMutex);
  return cydev[index].status;
}

uint32_t GetCameraIsSuperSpeedFromID(const char* id) {
  hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraIsSuperSpeedFromID|camid=%s", id ? id : "(null)");
  const uint32_t index = hvxccd_camID2index(id);
  hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraIsSuperSpeedFromID|camid=%s  index= %d", id ? id : "(null)",
             static_cast<int>(index));
  if (index == kNoSlot) {
    hvxccd_log(4, "HVXCCD|HVXCCD|GetCameraIsSuperSpeedFromID|Error No Index camid=%s",
               id ? id : "(null)");
    return 0;
  }
  const Camera_Call call(index);
  return call.camera() ? call.camera()->is_superspeed : 0;
}

uint32_t test_USB_handle(const char* id) {
  const uint32_t index = hvxccd_camID2index(id);
  if (index == kNoSlot)
    hvxccd_log(4, "HVXCCD|HVXCCD|test_USB_handle| index Error =%d", static_cast<int>(index));
  return 0;
}

namespace {

// Reads the firmware version of the camera in slot `index`; the result of the read when it
// fails, else 0. The minimum date is not compared.
uint32_t check_firmware(uint32_t index) {
  const Camera_Call call(index);
  if (!call.camera()) return 0xFFFFFFFF;
  hvxccd_handle* handle = nullptr;
  {
    std::scoped_lock lock(cydevMutex);
    handle = cydev[index].handle;
  }
  uint8_t version[16] = {};
  const uint32_t result = call.camera()->GetFWVersion(handle, version);
  return result != 0 ? result : 0;
}

}  // namespace

uint32_t CheckFX3FWVersion(uint32_t index, uint32_t, uint32_t, uint32_t) {
  return check_firmware(index);
}

uint32_t CheckFX2FWVersion(uint32_t index, uint32_t, uint32_t, uint32_t) {
  return check_firmware(index);
}
