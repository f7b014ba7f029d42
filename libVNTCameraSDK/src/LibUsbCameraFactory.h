#pragma once
// Finds the VNT cameras on USB (vendor 0xF266, products 0x9A0A and 0x9A0B) and makes one
// opened camera object per camera. It owns the USB library context and the thread that
// services its events, on which every frame transfer completes. Cameras the caller has
// opened itself come in as device files (descriptor, identifiers, device path); they are
// registered by bus number and address and opened over a duplicate of the descriptor.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/LibUsbContext.h"

namespace vnt {

class CLibUsbCameraFactory : public CCameraFactory {
 public:
  static constexpr uint16_t kVendor = 0xF266;
  static constexpr uint16_t kProducts[2] = {0x9A0A, 0x9A0B};

  // Initialises the USB library; on failure the factory is unusable (every scan gives -13)
  // and starts no thread.
  CLibUsbCameraFactory();
  ~CLibUsbCameraFactory() override;
  CLibUsbCameraFactory(const CLibUsbCameraFactory&) = delete;
  CLibUsbCameraFactory& operator=(const CLibUsbCameraFactory&) = delete;

  int Scan(std::vector<Device_Ref>& devices) override;
  int ScanDeviceList(std::list<Device_Ref>& devices) override;
  int Scan_withfd(std::vector<Device_Ref>& devices, int32_t count, const int32_t* fds,
                  const int32_t* ids, const char* const* paths) override;

  // Registers device files: ids[i] holds the vendor in the high and the product in the low
  // 16 bits, fds[i] an open descriptor of the device node, paths[i] its path (ending in the
  // bus number and the address). An entry without a usable path is skipped; registering a
  // device again replaces its descriptor. 0, or -11 when a descriptor cannot be duplicated.
  int libusb_set_device_list(int count, const int32_t* ids, const int32_t* fds,
                             const char* const* paths);

  bool Usable() const { return m_context != nullptr; }
  size_t RegisteredFiles();

 private:
  // Scans the bus and the registered device files; `version_format` makes the version text.
  int scan(const char* version_format, const std::function<bool(const char*)>& skip,
           const std::function<void(Device_Ref)>& add);
  void run();

  std::shared_ptr<CLibUsbContext> m_context;
  std::atomic<bool> m_stop{false};
  std::thread m_eventThread;
  std::mutex m_filesLock;
  std::vector<std::shared_ptr<CLibUsbFdEntry>> m_files;
};

// The bus number and the address at the end of a device path (".../001/005" gives bus 1,
// address 5). -1 unless the path ends in digits after a second run of digits, or when a
// run exceeds 255. Null outputs are skipped.
int parse_device_path(const char* path, uint8_t* bus, uint8_t* address);

}  // namespace vnt
