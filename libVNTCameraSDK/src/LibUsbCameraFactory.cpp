/*
 * Finds cameras over libusb and returns them already opened, both from the bus listing and from
 * device files the caller registered. The public scans share one private routine and differ in the
 * version text, in which names they skip and in the container they fill. Registered files stay in
 * a list under m_filesLock, and a scan works on its own copy. A background thread handles libusb
 * events from construction until destruction. If the libusb context cannot be created, no thread
 * starts and the scans return CAMERA_STATUS_COMM_ERROR.
 */
#include "libVNTCameraSDK/src/LibUsbCameraFactory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "libVNTCameraSDK/src/LibUsbCamera.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "sdk/usb/Usb_Library.h"

namespace vnt {
namespace {

Orvix::Usb_Library& usb() { return Orvix::usb_library(); }

bool is_camera(uint16_t vendor, uint16_t product) {
  return vendor == CLibUsbCameraFactory::kVendor &&
         std::find(std::begin(CLibUsbCameraFactory::kProducts),
                   std::end(CLibUsbCameraFactory::kProducts),
                   product) != std::end(CLibUsbCameraFactory::kProducts);
}

// The text identifies a camera by its place on the bus: bus 1, address 5 gives "bus:1:address:5".
// ScanDeviceList compares it to recognise cameras it already holds.
std::string symbolic_name(uint8_t bus, uint8_t address) {
  char name[64];
  std::snprintf(name, sizeof name, "bus:%hhu:address:%hhu", bus, address);
  return name;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run of digits that ends just before `end` (exclusive), read backwards; false when
// there is none or its value exceeds 255. `end` moves to the run's start.
bool digit_run_before(const char* start, const char*& end, uint8_t* value) {
  const char* p = end;
  while (p > start && is_digit(p[-1])) --p;
  if (p == end) return false;
  unsigned v = 0;
  for (const char* q = p; q < end; ++q) {
    v = v * 10 + static_cast<unsigned>(*q - '0');
    // Checking after each digit also keeps `v` from overflowing on a long run. "256" fails at 25 *
    // 10 + 6, while "005" passes as 5.
    if (v > 255) return false;
  }
  *value = static_cast<uint8_t>(v);
  end = p;
  return true;
}

}  // namespace

// Reads the path from its end: "/dev/bus/usb/001/005" gives address 5, then skips the slash and
// gives bus 1. The path must end in a digit, and the outputs are written once both numbers are
// valid, so a failure leaves them untouched.
int parse_device_path(const char* path, uint8_t* bus, uint8_t* address) {
  if (!path) return CAMERA_STATUS_FAILED;
  const char* end = path + std::strlen(path);
  uint8_t last = 0, before = 0;
  if (!digit_run_before(path, end, &last)) return CAMERA_STATUS_FAILED;
  while (end > path && !is_digit(end[-1])) --end;
  if (!digit_run_before(path, end, &before)) return CAMERA_STATUS_FAILED;
  if (bus) *bus = before;
  if (address) *address = last;
  return CAMERA_STATUS_SUCCESS;
}

CLibUsbCameraFactory::CLibUsbCameraFactory() {
  int error = 0;
  m_context = CLibUsbContext::Create(&error);
  if (!m_context) {
    VNT_LOG("libusb init failed %d", error);
    return;
  }
  // Started last, because run() uses m_context from its first pass.
  m_eventThread = std::thread([this] { run(); });
}

CLibUsbCameraFactory::~CLibUsbCameraFactory() {
  if (!m_context) return;
  // The loop tests the flag between passes, so the join waits for the current pass to finish.
  m_stop = true;
  m_eventThread.join();
  // The context itself ends with the last camera that still uses it.
  m_context.reset();
}

void CLibUsbCameraFactory::run() {
  VNT_LOG("libusb event handle thread start");
  while (!m_stop) {
    // Waiting at most 10 ms per pass lets the loop notice m_stop and run the idle clients even
    // when there is no USB traffic.
    timeval timeout{0, 10000};
    const int result = usb().handle_events_timeout(m_context->get(), &timeout);
    if (result != 0) {
      // The pause keeps a lasting error from spinning the thread and flooding the log.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      VNT_LOG("ev:%d", result);
    }
    m_context->RunIdleClients();
  }
  VNT_LOG("libusb event handle thread end");
}

size_t CLibUsbCameraFactory::RegisteredFiles() {
  std::scoped_lock hold(m_filesLock);
  return m_files.size();
}

// Adds or refreshes device files. A null or unparsable path is passed over, while a failed Replace
// ends the call with the earlier entries still registered. A count of 0 or less changes nothing
// and succeeds, even with null arrays.
int CLibUsbCameraFactory::libusb_set_device_list(int count, const int32_t* ids,
                                                 const int32_t* fds, const char* const* paths) {
  if (count > 0 && (!ids || !fds || !paths)) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_filesLock);
  for (int i = 0; i < count; ++i) {
    uint8_t bus = 0, address = 0;
    if (!paths[i] || parse_device_path(paths[i], &bus, &address) != CAMERA_STATUS_SUCCESS)
      continue;
    // An id packs the vendor in the high 16 bits and the product in the low 16: 0x12345678 gives
    // 0x1234 and 0x5678.
    const auto vendor = static_cast<uint16_t>(static_cast<uint32_t>(ids[i]) >> 16);
    const auto product = static_cast<uint16_t>(ids[i] & 0xFFFF);
    const auto known = std::find_if(m_files.begin(), m_files.end(), [&](const auto& f) {
      return f->bus == bus && f->address == address && f->vendor == vendor &&
             f->product == product;
    });
    // The descriptor is replaced inside the existing entry, so cameras sharing that entry use it
    // too and the list gains no duplicate.
    if (known != m_files.end()) {
      if (!(*known)->Replace(fds[i])) return LIBUSB_ERROR_NO_MEM;
      continue;
    }
    auto file = std::make_shared<CLibUsbFdEntry>(bus, address, vendor, product);
    if (!file->Replace(fds[i])) return LIBUSB_ERROR_NO_MEM;
    m_files.push_back(std::move(file));
  }
  return CAMERA_STATUS_SUCCESS;
}

// Bus devices come first, then the registered files left unmatched. `skip` is asked before a
// camera is built, and `add` receives those that opened and answered.
int CLibUsbCameraFactory::scan(const char* version_format,
                               const std::function<bool(const char*)>& skip,
                               const std::function<void(Device_Ref)>& add) {
  libusb_device** list = nullptr;
  const ssize_t n = usb().get_device_list(m_context->get(), &list);
  if (n < 0) return CAMERA_STATUS_COMM_ERROR;
  char version[32] = {};
  if (const libusb_version* v = usb().get_version())
    std::snprintf(version, sizeof version, version_format, v->major, v->minor);

  std::vector<std::shared_ptr<CLibUsbFdEntry>> files;
  {
    // Copying the pointers keeps the lock short: opening cameras below does not block
    // registration, and the entries stay alive meanwhile.
    std::scoped_lock hold(m_filesLock);
    files = m_files;
  }
  // A match is removed from the local copy, so what remains after the bus loop belongs to no
  // listed camera and none is added twice.
  const auto file_of = [&files](uint8_t bus, uint8_t address, uint16_t vendor,
                                uint16_t product) -> std::shared_ptr<CLibUsbFdEntry> {
    for (auto it = files.begin(); it != files.end(); ++it) {
      if ((*it)->bus != bus || (*it)->address != address || (*it)->vendor != vendor ||
          (*it)->product != product)
        continue;
      auto file = *it;
      files.erase(it);
      return file;
    }
    return nullptr;
  };
  // A camera that fails here is destroyed, which closes it and drops its device reference. One
  // that passes is handed on with the open count still taken.
  const auto try_camera = [&](std::unique_ptr<CLibUsbCamera> camera) {
    if (camera->Open(0) != CAMERA_STATUS_SUCCESS || !camera->CheckAlive()) return;
    add(Device_Ref(std::move(camera)));
  };

  for (ssize_t i = 0; i < n; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor descriptor{};
    if (usb().get_device_descriptor(device, &descriptor) != 0) continue;
    if (!is_camera(descriptor.idVendor, descriptor.idProduct)) continue;
    const uint8_t bus = usb().get_bus_number(device);
    const uint8_t address = usb().get_device_address(device);
    auto file = file_of(bus, address, descriptor.idVendor, descriptor.idProduct);
    const std::string name = symbolic_name(bus, address);
    if (skip(name.c_str())) continue;
    // The camera needs its own device reference, since freeing the list below drops the list's
    // references. Its destructor gives this one back.
    try_camera(std::make_unique<CLibUsbCamera>(m_context, usb().ref_device(device),
                                               std::move(file), name.c_str(), "libusb camera",
                                               version));
  }
  usb().free_device_list(list, 1);

  // Device files the bus does not list (the caller may hold the only access to them).
  for (auto& file : files) {
    // Registration accepts whatever ids the caller passes, so the vendor and product are checked
    // here.
    if (!is_camera(file->vendor, file->product)) continue;
    const std::string name = symbolic_name(file->bus, file->address);
    if (skip(name.c_str())) continue;
    try_camera(std::make_unique<CLibUsbCamera>(m_context, nullptr, file, name.c_str(),
                                               "libusb camera", version));
  }
  return CAMERA_STATUS_SUCCESS;
}

int CLibUsbCameraFactory::Scan(std::vector<Device_Ref>& devices) {
  if (!m_context) return CAMERA_STATUS_COMM_ERROR;
  return scan(
      "V%hu.%hu", [](const char*) { return false; },
      [&devices](Device_Ref d) { devices.push_back(std::move(d)); });
}

// Adds cameras whose names are not yet in the list, so one already held is not opened a second
// time. A scan error is reported as CAMERA_STATUS_FAILED.
int CLibUsbCameraFactory::ScanDeviceList(std::list<Device_Ref>& devices) {
  if (!m_context) return CAMERA_STATUS_COMM_ERROR;
  const int status = scan(
      "%hu.%hu",
      [&devices](const char* name) {
        return std::any_of(devices.begin(), devices.end(),
                           [name](const Device_Ref& d) { return d->IsSameSymbolicName(name); });
      },
      [&devices](Device_Ref d) { devices.push_back(std::move(d)); });
  return status == CAMERA_STATUS_SUCCESS ? status : CAMERA_STATUS_FAILED;
}

int CLibUsbCameraFactory::Scan_withfd(std::vector<Device_Ref>& devices, int32_t count,
                                      const int32_t* fds, const int32_t* ids,
                                      const char* const* paths) {
  if (!m_context) return CAMERA_STATUS_COMM_ERROR;
  // Registration has to come first, because the scan reads the registered files. They stay
  // registered for later scans as well.
  if (libusb_set_device_list(count, ids, fds, paths) != 0) {
    VNT_LOG("==libusb_set_device_list err");
    return CAMERA_STATUS_COMM_ERROR;
  }
  return scan(
      "%hu.%hu", [](const char*) { return false; },
      [&devices](Device_Ref d) { devices.push_back(std::move(d)); });
}

}  // namespace vnt
