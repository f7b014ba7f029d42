// The connection of CUsb: finding the device of an id text, opening and closing it, its
// transfers and buffers.

#include <cstdlib>

#include "libperiluxprocam/CUsb.h"
#include "libperiluxprocam/Zelcam_Log.h"
#include "sdk/usb/Usb_Library.h"

namespace zel {

Usb_Open CUsb::OpenById(const char* id) {
  Usb_Open out;
  uint16_t n[4] = {};
  if (!ParseDeviceId(id, n)) {
    out.result = E_INVALIDARG;
    return out;
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  const int init = usb.init(&out.context);
  if (init < 0) {
    out.context = nullptr;
    out.result = UsbErrorMap(init);
    return out;
  }
  libusb_device** list = nullptr;
  const ssize_t count = usb.get_device_list(out.context, &list);
  out.result = E_FAIL;  // no device at that bus and address
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device* device = list[i];
    if (usb.get_bus_number(device) != n[0] || usb.get_device_address(device) != n[1]) continue;
    libusb_device_descriptor descriptor{};
    const int d = usb.get_device_descriptor(device, &descriptor);
    // The id names a position on the bus; a different camera that took that position since
    // is not the one meant, and no request may reach it.
    if (d < 0 || descriptor.idVendor != n[2] || descriptor.idProduct != n[3]) {
      out.result = ZELCAM_E_DEVICE;
      break;
    }
    const int r = usb.open(device, &out.handle);
    if (r < 0) {
      out.handle = nullptr;
      ZEL_LOG_ERROR("%s error, %d", "usb_open", r);
      out.result = UsbErrorMap(r);
      break;
    }
    out.product_id = descriptor.idProduct;
    out.usb_version = descriptor.bcdUSB;
    out.revision = descriptor.bcdDevice;
    out.result = S_OK;
    break;
  }
  if (count >= 0 && list) usb.free_device_list(list, 1);
  if (!out.handle) {
    usb.exit(out.context);
    out.context = nullptr;
  }
  return out;
}

bool CUsb::DeviceAttached() {
  if (!context_) return false;
  uint16_t n[4] = {};
  if (!ParseDeviceId(device_id_.c_str(), n)) return false;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_device** list = nullptr;
  const ssize_t count = usb.get_device_list(context_, &list);
  bool found = false;
  for (ssize_t i = 0; i < count && !found; ++i)
    found = usb.get_bus_number(list[i]) == n[0] && usb.get_device_address(list[i]) == n[1];
  if (count >= 0 && list) usb.free_device_list(list, 1);
  return found;
}

HRESULT CUsb::OpenInternalHandle() {
  ZEL_LOG_TRACE("%s", "OpenInternalHandle");
  if (handle_) return S_OK;
  const Usb_Open open = OpenById(device_id_.c_str());
  if (!open.handle) {
    CloseInternalHandle();
    return open.result < 0 ? open.result : E_FAIL;
  }
  context_ = open.context;
  handle_ = open.handle;
  product_id_ = open.product_id;
  usb_version_ = open.usb_version;
  if (!interface_claimed_ && DeviceAttached()) {
    // A failed claim still lets control requests through.
    interface_claimed_ = Orvix::usb_library().claim_interface(handle_, 0) == 0;
  }
  ZEL_LOG_TRACE("%s", "PostOpenHandle");
  revision_ = open.revision;
  ZEL_LOG_TRACE("%s, %hu", "bGetRevision", revision_);
  return S_OK;
}

void CUsb::CloseInternalHandle() {
  ZEL_LOG_TRACE("%s: <--", "CloseInternalHandle");
  Orvix::Usb_Library& usb = Orvix::usb_library();
  if (handle_) usb.close(handle_);
  handle_ = nullptr;
  interface_claimed_ = false;
  if (context_) usb.exit(context_);
  context_ = nullptr;
  usb_version_ = 0;
  ZEL_LOG_TRACE("%s: -->", "CloseInternalHandle");
}

void CUsb::release_transfers() {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  for (uint32_t i = 0; i < kMaxTransfers; ++i) {
    if (transfers_[i]) usb.free_transfer(transfers_[i]);
    transfers_[i] = nullptr;
    if (buffers_[i]) {
      if (device_memory_[i])
        usb.dev_mem_free(handle_, buffers_[i], transfer_size_);
      else
        std::free(buffers_[i]);
    }
    buffers_[i] = nullptr;
    device_memory_[i] = false;
  }
}

HRESULT CUsb::bOpenDevice(bool start) {
  if (handle_ && transfers_[0]) return S_FALSE;  // already open
  const HRESULT opened = OpenInternalHandle();
  if (!handle_) return opened < 0 ? opened : E_FAIL;

  Orvix::Usb_Library& usb = Orvix::usb_library();
  const uint32_t count = std::min(transfers_in_flight_, kMaxTransfers);
  for (uint32_t i = 0; i < count; ++i) {
    transfers_[i] = usb.alloc_transfer(0);
    if (!transfers_[i]) {
      release_transfers();
      CloseInternalHandle();
      return E_OUTOFMEMORY;
    }
  }
  if (transfer_size_ > 0) {
    // Zero-copy memory mapped from the device file where the size allows it.
    const bool try_device_memory = transfer_size_ % 512 == 0 && DeviceAttached();
    for (uint32_t i = 0; i < count; ++i) {
      if (try_device_memory) {
        buffers_[i] = usb.dev_mem_alloc(handle_, transfer_size_);
        if (buffers_[i]) {
          device_memory_[i] = true;
          ZEL_LOG_TRACE("%s: devmem[%d] = %p, size = %u", "bOpenDevice", static_cast<int>(i),
                        static_cast<void*>(buffers_[i]), transfer_size_);
          continue;
        }
      }
      void* block = nullptr;
      if (::posix_memalign(&block, 1024, transfer_size_) != 0) {
        release_transfers();
        CloseInternalHandle();
        return E_OUTOFMEMORY;
      }
      buffers_[i] = static_cast<unsigned char*>(block);
    }
  }

  const HRESULT mask = SendRequestMask();
  if (mask < 0) {
    // The camera refuses every masked request until it has the mask: the open failed.
    release_transfers();
    CloseInternalHandle();
    return mask;
  }
  if (!start) return S_OK;
  HRESULT hr = bSystemInit(1);
  if (hr >= 0) hr = bSystemInit(0);
  if (hr >= 0) hr = bSystemInit(1);
  return hr < 0 ? hr : S_OK;
}

void CUsb::bFiniUSB() {
  if (!handle_) return;
  ZEL_LOG_TRACE("%s: <--", "bFiniUSB");
  if (opened_) {
    opened_ = false;
    bSystemInit(0);
    bSysFini();
  }
  release_transfers();
  CloseInternalHandle();
  ZEL_LOG_TRACE("%s: -->", "bFiniUSB");
}

}  // namespace zel
