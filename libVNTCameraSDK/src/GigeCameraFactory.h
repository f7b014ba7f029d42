#pragma once
// Finds the VNT GigE cameras the host reaches. A thread broadcasts a discovery command on
// every IPv4 interface address (but 127.0.0.1) about once a cycle, collects the answers for
// the cycle, and then replaces the device list with the cameras that answered in it. A
// camera is known by its manufacturer and serial number: one that answers again while its
// device object is still held somewhere (an open camera, say) gets that object back, with
// its record refreshed, rather than a second one. The first Scan waits for the first cycle.
//
// Answers are taken only when they are discovery acknowledges of the current request, of
// 8 + 248 bytes with status 0; everything else is counted and dropped.
//
// Locks: the factory mutex, then a device's information mutex.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/Gige_Options.h"
#include "libVNTCameraSDK/src/QMComponent.h"

namespace vnt {

class CGigeCameraBySocket;

class CGigeCameraFactory : public CCameraFactory {
 public:
  explicit CGigeCameraFactory(Gige_Options options = {});
  ~CGigeCameraFactory() override;
  CGigeCameraFactory(const CGigeCameraFactory&) = delete;
  CGigeCameraFactory& operator=(const CGigeCameraFactory&) = delete;

  // Appends the cameras of the last cycle, sorted by serial number.
  int Scan(std::vector<Device_Ref>& devices) override;
  // Points each entry of the same camera at its device object, and appends the cameras not
  // yet listed; only cameras that answer the liveness check.
  int ScanDeviceList(std::list<Device_Ref>& devices) override;
  // Cameras on the network have no device files: as Scan.
  int Scan_withfd(std::vector<Device_Ref>& devices, int32_t, const int32_t*, const int32_t*,
                  const char* const*) override {
    return Scan(devices);
  }

  // State the tests read.
  uint16_t RequestId() const { return m_requestId.load(); }
  long Cycles() const { return m_cycles.load(); }
  long DroppedAnswers() const { return m_dropped.load(); }
  // The interface addresses the last cycle sent from.
  std::vector<std::string> LastAddresses();

 private:
  struct Interface_Sockets {
    std::string interface_name;
    std::string address;
    QMComponent::UDP unicast;
    QMComponent::UDP broadcast;
  };

  int OpenSocket();
  void SendDiscoveryMsg();
  void CloseSockets();
  void DiscoveryThreadFunc();
  void cycle();
  void take_answer(const uint8_t* record, const std::string& interface_name,
                   std::vector<std::shared_ptr<CGigeCameraBySocket>>& seen);
  // Waits until the stop flag is set or the time has passed.
  void pause(int32_t ms);

  const Gige_Options m_options;
  uint8_t m_buffer[1024];
  uint8_t m_command[8];
  std::vector<Interface_Sockets> m_socketList;
  std::atomic<uint16_t> m_requestId{10000};
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_cycles{0};
  std::atomic<long> m_dropped{0};

  std::mutex m_lock;
  std::vector<std::shared_ptr<CGigeCameraBySocket>> m_devices;
  // Every device made and still alive, held or not.
  std::vector<std::weak_ptr<CGigeCameraBySocket>> m_known;
  std::vector<std::string> m_lastAddresses;
  std::condition_variable m_firstScan;
  bool m_firstScanPending = true;

  std::mutex m_pauseLock;
  std::condition_variable m_pauseWake;
  std::thread m_thread;
};

}  // namespace vnt
