/*
 * Keeps a list of GigE cameras current from a background thread that runs one discovery cycle
 * after another: open a socket pair per interface address, broadcast the command, collect answers
 * until a deadline, close the sockets, then replace the list under m_lock. Scans read only the
 * finished list, so during a cycle they see the result of the one before. The sockets and the two
 * message buffers belong to the thread and have no lock; the destructor touches the sockets only
 * after joining it.
 */
#include "libVNTCameraSDK/src/GigeCameraFactory.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "libVNTCameraSDK/src/GigeCameraBySocket.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using namespace gige_bytes;
using QMComponent::Address;
using QMComponent::SocketException;
using QMComponent::UDP;

namespace {
constexpr size_t kAnswerBytes = kHeader + gige_record::kSize;
}

CGigeCameraFactory::CGigeCameraFactory(Gige_Options options) : m_options(std::move(options)) {
  m_thread = std::thread([this] { DiscoveryThreadFunc(); });
}

CGigeCameraFactory::~CGigeCameraFactory() {
  {
    // Setting the flag under m_pauseLock keeps pause() from testing it, missing the notify and
    // then sleeping its full time.
    std::scoped_lock hold(m_pauseLock);
    m_stop = true;
  }
  m_pauseWake.notify_all();
  // The join comes before m_lock is taken, because the thread needs that mutex to finish a cycle.
  // The notify does not wake a socket receive, so the join can last until the current receive
  // slice ends.
  m_thread.join();
  std::scoped_lock hold(m_lock);
  m_devices.clear();
  m_known.clear();
  CloseSockets();
}

void CGigeCameraFactory::pause(int32_t ms) {
  std::unique_lock wait(m_pauseLock);
  m_pauseWake.wait_for(wait, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

// ---------------------------------------------------------------------------------------
// Sockets

void CGigeCameraFactory::CloseSockets() {
  for (Interface_Sockets& s : m_socketList) {
    s.unicast.close();
    s.broadcast.close();
  }
  m_socketList.clear();
}

int CGigeCameraFactory::OpenSocket() {
  assert(m_socketList.empty() && "m_socketList.empty()");
  std::vector<Gige_Host_Address> addresses = m_options.network.HostAddresses();
  std::erase_if(addresses, [](const Gige_Host_Address& a) { return a.address == "127.0.0.1"; });
  if (addresses.empty()) return CAMERA_STATUS_FAILED;
  try {
    for (const Gige_Host_Address& a : addresses) {
      Interface_Sockets s{a.interface_name, a.address, UDP(), UDP()};
      s.unicast.open();
      // Both sockets of a pair share one port: the system picks it for the unicast socket (port
      // 0), and the broadcast socket then binds the same number on the wildcard address. Address
      // reuse therefore has to be set on each before its bind.
      s.unicast.set_reuseaddr(true);
      if (s.unicast.bind(a.address, 0) != 0) {
        // An address that cannot be bound (one still being set up) is left out this cycle.
        s.unicast.close();
        continue;
      }
      s.unicast.set_broadcast(true);
      // The broadcast socket takes the answers a camera broadcasts to the same port.
      s.broadcast.open();
      s.broadcast.set_reuseaddr(true);
      if (s.broadcast.bind("0.0.0.0", s.unicast.get_address().port()) != 0) {
        s.unicast.close();
        s.broadcast.close();
        continue;
      }
      s.broadcast.set_broadcast(true);
      m_socketList.push_back(std::move(s));
    }
  } catch (const SocketException&) {
    // One exception gives up all interfaces for this cycle, including those already opened,
    // whereas a failed bind drops only its own address.
    CloseSockets();
    return CAMERA_STATUS_FAILED;
  }
  return m_socketList.empty() ? CAMERA_STATUS_FAILED : CAMERA_STATUS_SUCCESS;
}

void CGigeCameraFactory::SendDiscoveryMsg() {
  // All interfaces send the same id, so a single comparison in cycle() accepts answers from each
  // of them and drops late answers to an earlier request.
  const uint16_t id = next_id(m_requestId.load());
  m_requestId = id;
  put_command(m_command, 0x11, gvcp::discovery, 0, id);
  const Address target(m_options.network.broadcast_target, m_options.network.control_port);
  for (Interface_Sockets& s : m_socketList) {
    try {
      s.unicast.send(target, m_command, sizeof m_command);
    } catch (const SocketException&) {
      VNT_LOG("Send GigE discovery message failed, socket id %d.", s.unicast.descriptor());
    }
  }
}

// ---------------------------------------------------------------------------------------
// The thread

void CGigeCameraFactory::DiscoveryThreadFunc() {
  while (!m_stop.load()) {
    try {
      cycle();
    } catch (const SocketException&) {
      // A cycle that throws never reaches the list replacement, so the previous devices stay
      // listed and a pending first scan keeps waiting. It still counts in m_cycles.
      pause(m_options.timing.failure_pause_ms);
      CloseSockets();
    }
    ++m_cycles;
  }
  VNT_LOG("gige discovery thread exit!!!");
}

void CGigeCameraFactory::cycle() {
  // Without usable sockets the cycle still runs: it waits out its time on an empty group, then
  // publishes an empty list and completes the first scan.
  if (OpenSocket() != CAMERA_STATUS_SUCCESS) pause(m_options.timing.no_interface_pause_ms);
  if (m_stop.load()) {
    CloseSockets();
    return;
  }
  SendDiscoveryMsg();
  {
    std::scoped_lock hold(m_lock);
    m_lastAddresses.clear();
    for (const Interface_Sockets& s : m_socketList) m_lastAddresses.push_back(s.address);
  }

  QMComponent::UDP_Group group;
  for (const Interface_Sockets& s : m_socketList) {
    group.add(s.unicast);
    group.add(s.broadcast);
  }
  std::vector<std::shared_ptr<CGigeCameraBySocket>> seen;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.timing.discovery_cycle_ms);
  for (auto now = Clock::now(); !m_stop.load() && now < deadline; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The cast to milliseconds truncates, so 0.4 ms left would become a wait of 0 and spin; adding
    // 1 makes it 1. The slice limit bounds how long a set stop flag goes unnoticed.
    const int wait = static_cast<int>(std::min<int64_t>(left.count() + 1,
                                                        m_options.timing.discovery_slice_ms));
    if (group.size() == 0) {
      pause(wait);
      continue;
    }
    Address from;
    size_t size = sizeof m_buffer;
    int fd = -1;
    const size_t n = group.receive_timeout(wait, &from, m_buffer, &size, &fd);
    if (n == 0) {
      if (from.port() != 0) ++m_dropped;  // an empty datagram, not the end of the wait
      continue;
    }
    // A datagram shorter than a header is not parsed, since m_buffer may still hold bytes of an
    // earlier one. It gets an empty header, and the size test drops it.
    const Ack_Header ack = n >= kHeader ? get_ack(m_buffer) : Ack_Header{};
    if (n != kAnswerBytes || ack.status != 0 || ack.code != gvcp::discovery + 1 ||
        ack.length != gige_record::kSize || ack.id != m_requestId.load()) {
      ++m_dropped;
      continue;
    }
    std::string interface_name;
    for (const Interface_Sockets& s : m_socketList)
      if (s.unicast.descriptor() == fd || s.broadcast.descriptor() == fd)
        interface_name = s.interface_name;
    assert(!interface_name.empty() && "!netcardIfName.empty()");
    if (interface_name.empty()) continue;
    take_answer(m_buffer + kHeader, interface_name, seen);
  }
  group.clear();
  CloseSockets();

  // Serial numbers are fetched before m_lock is taken, so scans are not held up by it. They
  // compare as text, so "10" sorts before "9", and a device whose information leaves the serial
  // empty comes first.
  std::vector<std::pair<std::string, std::shared_ptr<CGigeCameraBySocket>>> keyed;
  for (auto& device : seen) {
    tDevInfo info{};
    device->GetDeviceInfo(&info, nullptr);
    keyed.emplace_back(std::string(field_text(info.serialNumber)), std::move(device));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::scoped_lock hold(m_lock);
  // Clearing releases cameras that did not answer this cycle. Those held nowhere else are
  // destroyed here, which expires their m_known entries, so the purge of m_known has to come after
  // it.
  m_devices.clear();
  for (auto& [serial, device] : keyed) m_devices.push_back(std::move(device));
  std::erase_if(m_known, [](const auto& weak) { return weak.expired(); });
  if (m_firstScanPending) {
    VNT_LOG("finish first scan");
    m_firstScanPending = false;
    m_firstScan.notify_all();
  }
}

void CGigeCameraFactory::take_answer(const uint8_t* record, const std::string& interface_name,
                                     std::vector<std::shared_ptr<CGigeCameraBySocket>>& seen) {
  // The same camera answering on a second socket in this cycle.
  for (const auto& device : seen)
    if (device->IsSameCamera(record)) return;

  std::scoped_lock hold(m_lock);
  for (const auto& weak : m_known) {
    std::shared_ptr<CGigeCameraBySocket> device = weak.lock();
    if (!device || !device->IsSameCamera(record)) continue;
    device->RefreshRecord(record);
    seen.push_back(std::move(device));
    return;
  }
  const std::string serial(text(record + gige_record::serial, gige_record::serial_size));
  char model[32] = {};
  copy_text(model, sizeof model, text(record + gige_record::model, gige_record::model_size), 31);
  char version[32];
  std::snprintf(version, sizeof version, "v%d.%d", get16(record + gige_record::version_major),
                get16(record + gige_record::version_minor));
  auto device = std::make_shared<CGigeCameraBySocket>(serial.c_str(), model, version,
                                                      interface_name.c_str(), record, m_options);
  // m_known holds only a weak reference, so remembering a camera does not keep its object alive.
  m_known.push_back(device);
  seen.push_back(std::move(device));
}

// ---------------------------------------------------------------------------------------
// Scans

int CGigeCameraFactory::Scan(std::vector<Device_Ref>& devices) {
  std::unique_lock hold(m_lock);
  if (m_firstScanPending) {
    VNT_LOG("wait a first scan");
    // The wait releases m_lock, which the thread needs to publish its first cycle. On a timeout
    // the scan still succeeds, with nothing to append, and the next one waits again.
    m_firstScan.wait_for(hold, std::chrono::milliseconds(m_options.timing.first_scan_ms),
                         [this] { return !m_firstScanPending; });
    VNT_LOG("wait a first scan finish");
  }
  for (const auto& device : m_devices) devices.push_back(device);
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCameraFactory::ScanDeviceList(std::list<Device_Ref>& devices) {
  // Unlike Scan, this does not wait for the first cycle, so before that it adds nothing. The mutex
  // stays held across the liveness checks, and a cycle cannot publish until they are done.
  std::scoped_lock hold(m_lock);
  for (const auto& device : m_devices) {
    if (!device->CheckAlive()) continue;
    const Gige_Record record = device->Record();
    bool listed = false;
    for (Device_Ref& entry : devices) {
      // Entries that are not GigE cameras fail the cast and stay as they are.
      auto* gige = dynamic_cast<CGigeCamera*>(entry.get());
      if (!gige || !gige->IsSameCamera(record.data())) continue;
      if (entry != device) entry = device;
      listed = true;
      break;
    }
    if (!listed) devices.push_back(device);
  }
  return CAMERA_STATUS_SUCCESS;
}

std::vector<std::string> CGigeCameraFactory::LastAddresses() {
  std::scoped_lock hold(m_lock);
  return m_lastAddresses;
}

}  // namespace vnt
