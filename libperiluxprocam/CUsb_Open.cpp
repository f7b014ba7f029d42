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

// ---------------------------------------------------------------- region of interest

void CUsb::SetRequestedRoi(const Roi& roi) {
  std::scoped_lock lock(roi_lock_);
  requested_roi_ = roi;
  roi_pending_ = true;
}

Roi CUsb::GetRequestedRoi() const {
  std::scoped_lock lock(roi_lock_);
  return requested_roi_;
}

Roi CUsb::current_roi() const {
  std::scoped_lock lock(roi_lock_);
  return current_roi_;
}

Roi CUsb::applied_roi() const {
  std::scoped_lock lock(roi_lock_);
  return applied_roi_;
}

std::pair<bool, Roi> CUsb::TakeRequestedRoi(bool force) {
  std::scoped_lock lock(roi_lock_);
  if (!force && !roi_pending_) return {false, current_roi_};
  roi_pending_ = false;
  current_roi_ = requested_roi_;
  return {true, current_roi_};
}

Roi CUsb::AlignRoi(const Roi& roi) {
  if (!model_ || !(model_->flag & kFlagRoiHardware)) return Roi{};
  return Roi{roi.x0 & ~1u, roi.y0 & ~1u, (roi.x1 + 1) & ~1u, (roi.y1 + 1) & ~1u};
}

HRESULT CUsb::ApplyRoi() {
  const Roi taken = TakeRequestedRoi(true).second;
  const Roi sensor = AlignRoi(taken);
  {
    std::scoped_lock lock(roi_lock_);
    applied_roi_ = sensor;
  }
  return bWriteRoi(sensor);
}

void CUsb::GetLevelRangeRegisters(uint16_t registers[17]) {
  static constexpr uint16_t kMono[17] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00,
                                         0x4C00, 0x4C00, 0x4C00, 0x3C00, 0x3E00, 0x3800,
                                         0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};
  const bool mono = model_ && (model_->flag & kFlagMono);
  for (int i = 0; i < 17; ++i) registers[i] = mono ? kMono[i] : 0;
}

HRESULT CUsb::bEnableLevelRange(bool on) {
  ZEL_LOG_TRACE("%s: %d", "bEnableLevelRange", on ? 1 : 0);
  const RegisterPair pair{0x4000, static_cast<uint16_t>(on ? 1 : 0)};
  return WriteRegisterBlock(&pair, 1);
}

HRESULT CUsb::bWriteRoi(const Roi& roi) {
  ZEL_LOG_TRACE("%s: %d, %d, %d, %d", "bWriteRoi", static_cast<int>(roi.x0),
                static_cast<int>(roi.y0), static_cast<int>(roi.x1), static_cast<int>(roi.y1));
  const bool level_range = model_ && (model_->flag & kFlagLevelRangeHardware);
  if (level_range) bEnableLevelRange(false);
  WriteSensorWindow(roi);
  if (level_range) {
    uint16_t regs[17];
    GetLevelRangeRegisters(regs);
    RegisterPair list[17];
    for (int i = 0; i < 17; ++i) list[i] = RegisterPair{regs[i], 0};
    list[0].value = 0xFFFF;
    Roi window = GetRequestedRoi();
    if (window.whole() && model_) {
      const ZelcamResolution& res = model_->res[resolution_index_ < 16 ? resolution_index_ : 0];
      window = Roi{0, 0, res.width, res.height};
    }
    const auto g = static_cast<uint16_t>(GetRoiGranularity());
    if (g > 1) {
      window.x0 = (window.x0 + g - 1) / g * g;
      window.x1 = window.x1 / g * g;
    }
    list[9].value = static_cast<uint16_t>(window.x0);
    list[10].value = static_cast<uint16_t>(window.y0);
    list[11].value = static_cast<uint16_t>(window.x1 > window.x0 ? window.x1 - window.x0 : 0);
    list[12].value = static_cast<uint16_t>(window.y1 > window.y0 ? window.y1 - window.y0 : 0);
    uint32_t a = 0, b = 0;
    if (GetLevelRangeExtra(window, &a, &b)) {
      list[13].value = static_cast<uint16_t>(a >> 16);
      list[14].value = static_cast<uint16_t>(a & 0xFFFF);
      list[15].value = static_cast<uint16_t>(b >> 16);
      list[16].value = static_cast<uint16_t>(b & 0xFFFF);
    }
    if (log_trace_on())
      for (unsigned i = 0; i < 17; ++i)
        WriteLogLine("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", i,
                     static_cast<unsigned>(list[i].reg), list[i].value);
    WriteRegisterBlock(list, 17);
    bEnableLevelRange(true);
  }
  if (event_callback_) event_callback_(11, event_context_);
  return S_OK;
}

}  // namespace zel
