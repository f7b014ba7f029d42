#pragma once
// The USB library context the VNT transport works in, shared by the factory that made it and
// by every camera it made, so that the context ends only after the last camera closed its
// handle. The factory's event thread services it; after every event-handling call it gives
// the registered idle clients (frame receivers waiting for a free buffer) a turn.
//
// Device files handed in by the caller (a host that owns the permission to open USB devices)
// are kept as descriptor entries: the device's bus number, address and identifiers and a
// duplicate of the descriptor, closed when the entry goes away.

#include <libusb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vnt {

class CLibUsbIdleClient {
 public:
  virtual ~CLibUsbIdleClient() = default;
  // Runs on the event thread between two event-handling calls.
  virtual void UsbIdle() = 0;
};

class CLibUsbContext {
  struct Key {
    explicit Key() = default;
  };

 public:
  // The context, or null with the library's error in `error`.
  static std::shared_ptr<CLibUsbContext> Create(int* error);
  // Made by Create only.
  CLibUsbContext(Key, libusb_context* context) : m_context(context) {}
  ~CLibUsbContext();
  CLibUsbContext(const CLibUsbContext&) = delete;
  CLibUsbContext& operator=(const CLibUsbContext&) = delete;

  libusb_context* get() const { return m_context; }

  void AddIdleClient(CLibUsbIdleClient* client);
  // Returns once the client is not running and will not run again.
  void RemoveIdleClient(CLibUsbIdleClient* client);
  void RunIdleClients();

 private:
  libusb_context* const m_context;
  std::mutex m_idleLock;
  std::vector<CLibUsbIdleClient*> m_idle;
};

// A device file of a camera, registered by bus number and address.
class CLibUsbFdEntry {
 public:
  CLibUsbFdEntry(uint8_t bus, uint8_t address, uint16_t vendor, uint16_t product)
      : bus(bus), address(address), vendor(vendor), product(product) {}
  ~CLibUsbFdEntry();
  CLibUsbFdEntry(const CLibUsbFdEntry&) = delete;
  CLibUsbFdEntry& operator=(const CLibUsbFdEntry&) = delete;

  // Keeps a duplicate of `fd`, closing the one kept before; false when it cannot be
  // duplicated (the entry keeps what it had).
  bool Replace(int fd);
  // A new duplicate of the kept descriptor for one handle, or -1.
  int Duplicate();

  const uint8_t bus, address;
  const uint16_t vendor, product;

 private:
  std::mutex m_lock;
  int m_fd = -1;
};

}  // namespace vnt
