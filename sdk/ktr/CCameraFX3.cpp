#include "sdk/ktr/CCameraFX3.h"

#include <mutex>

#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sdk/usb/Usb_Library.h"

namespace {

// Vendor type, device recipient, host to device / device to host.
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr unsigned int kRequestTimeoutMs = 500;
constexpr unsigned int kCommandTimeoutMs = 200;

// Bits first..last of a `width`-bit register; empty when the range is empty or outside.
uint32_t bit_mask(int first, int last, int width) {
  if (first < 0 || first > last || first >= width) return 0;
  if (last >= width) last = width - 1;
  const uint32_t span = static_cast<uint32_t>(last - first + 1);
  return ((span >= 32 ? 0xFFFFFFFFu : ((1u << span) - 1u)) << first);
}

}  // namespace

libusb_device_handle* OpenUSBDeviceByIndex(libusb_context* context, int vendor_id,
                                           int product_id, int ordinal) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  libusb_device** list = nullptr;
  const ssize_t count = usb.get_device_list(context, &list);
  if (count < 0 || !list) return nullptr;

  libusb_device_handle* handle = nullptr;
  uint8_t matches = 0;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (usb.get_device_descriptor(list[i], &descriptor) < 0) break;
    if (descriptor.idVendor != vendor_id || descriptor.idProduct != product_id) continue;
    ++matches;
    if (matches == static_cast<uint8_t>(ordinal)) {
      if (usb.open(list[i], &handle) < 0) handle = nullptr;
      break;
    }
  }
  usb.free_device_list(list, 1);
  return handle;
}

CCameraFX3::CCameraFX3() {
  InitializeCriticalSection(&csDevice);
  if (Orvix::usb_library().init(&pUsbContext) < 0) {
    pUsbContext = nullptr;
    DbgPrint("CCameraFX3", "libusb_init fail!\n");
  } else {
    DbgPrint("CCameraFX3", "libusb_init OK\n");
  }
}

CCameraFX3::~CCameraFX3() {
  DbgPrint("~CCameraFX3", "~CCameraFX3\n");
  // A camera dropped without its capture thread's clean-up still gives every transfer and
  // the handle back before the context ends.
  releaseAsyncXfer();
  finishAsyncXfer(static_cast<int>(vTrigXfers.size()));
  CloseDevice();
  DeleteCriticalSection(&csDevice);
  if (pUsbContext) Orvix::usb_library().exit(pUsbContext);
}

bool CCameraFX3::OpenDevice(int vendor_id, int product_id, int ordinal) {
  std::scoped_lock lock(csDevice);
  if (bOpened) return true;
  if (!pUsbContext) return false;
  libusb_device_handle* handle =
      OpenUSBDeviceByIndex(pUsbContext, vendor_id, product_id, ordinal);
  if (!handle) return false;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  usb.set_configuration(handle, 1);  // already configured is the usual answer
  // An interface another program holds is not shared: that program drives the camera.
  if (usb.claim_interface(handle, 0) < 0) {
    usb.close(handle);
    return false;
  }
  pUsbHandle = handle;
  bOpened = true;
  return true;
}

void CCameraFX3::CloseDevice() {
  std::scoped_lock lock(csDevice);
  if (!bOpened) return;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  usb.release_interface(pUsbHandle, 0);
  usb.close(pUsbHandle);
  pUsbHandle = nullptr;
  bOpened = false;
}

bool CCameraFX3::IsOpened() {
  std::scoped_lock lock(csDevice);
  return bOpened;
}

bool CCameraFX3::VendorRequest(uint8_t request, uint16_t value, uint16_t index, bool in,
                               unsigned char* data, uint16_t length) {
  std::scoped_lock lock(csDevice);
  if (!bOpened || !pUsbHandle) return false;
  if (length > 0 && !data) return false;
  const int moved = Orvix::usb_library().control_transfer(
      pUsbHandle, in ? kVendorIn : kVendorOut, request, value, index, data, length,
      kRequestTimeoutMs);
  return moved == static_cast<int>(length);  // a short transfer is a failed one
}

bool CCameraFX3::SendVendorCmd(uint8_t request) {
  std::scoped_lock lock(csDevice);
  if (!bOpened || !pUsbHandle) return false;
  return Orvix::usb_library().control_transfer(pUsbHandle, kVendorOut, request, 0, 0, nullptr,
                                               0, kCommandTimeoutMs) == 0;
}

bool CCameraFX3::WriteSensorReg16(uint16_t address, uint16_t value) {
  return VendorRequest(0xA6, address, value, false, nullptr, 0);
}

bool CCameraFX3::ReadSensorReg16(uint16_t address, uint16_t* value) {
  unsigned char bytes[2] = {};
  const bool ok = VendorRequest(0xA7, address, 0, true, bytes, 2);
  if (value) *value = ok ? static_cast<uint16_t>(bytes[0] * 256 + bytes[1]) : 0;
  return ok;
}

bool CCameraFX3::WriteSensorReg16Bits(uint16_t address, int first_bit, int last_bit,
                                      uint16_t value) {
  std::scoped_lock lock(csDevice);
  uint16_t current = 0;
  if (!ReadSensorReg16(address, &current)) return false;
  const uint32_t mask = bit_mask(first_bit, last_bit, 16);
  const uint32_t shifted = mask ? (static_cast<uint32_t>(value) << first_bit) & mask : 0;
  return WriteSensorReg16(address, static_cast<uint16_t>((current & ~mask) | shifted));
}

bool CCameraFX3::WriteSensorReg8Impl(uint16_t address, uint16_t value) {
  return VendorRequest(0xB6, address, value & 0xFF, false, nullptr, 0);
}

bool CCameraFX3::WriteSensorReg8(uint16_t address, uint16_t value) {
  return WriteSensorReg8Impl(address, value);
}

bool CCameraFX3::ReadSensorReg8Impl(uint16_t address, uint8_t* value) {
  unsigned char byte = 0;
  const bool ok = VendorRequest(0xB7, address, 0, true, &byte, 1);
  if (value) *value = ok ? byte : 0;
  return ok;
}

bool CCameraFX3::ReadSensorReg8(uint16_t address, uint8_t* value) {
  return ReadSensorReg8Impl(address, value);
}

bool CCameraFX3::WriteSensorReg8Bits(uint16_t address, int first_bit, int end_bit,
                                     uint8_t value) {
  std::scoped_lock lock(csDevice);
  uint8_t current = 0;
  if (!ReadSensorReg8(address, &current)) return false;
  const uint32_t mask = bit_mask(first_bit, end_bit - 1, 8);
  const uint32_t shifted = mask ? (static_cast<uint32_t>(value) << first_bit) & mask : 0;
  return WriteSensorReg8(address, static_cast<uint8_t>((current & ~mask) | shifted));
}

bool CCameraFX3::WriteFPGAReg(int reg, int value) {
  return VendorRequest(0xBD, static_cast<uint16_t>(reg & 0xFF),
                       static_cast<uint16_t>(value & 0xFF), false, nullptr, 0);
}

bool CCameraFX3::ReadFPGAReg(int reg, uint8_t* value) {
  unsigned char byte = 0;
  if (!VendorRequest(0xBC, static_cast<uint16_t>(reg & 0xFF), 0, true, &byte, 1)) return false;
  if (value) *value = byte;
  return true;
}

bool CCameraFX3::GetFPGAVersion(uint16_t* version, uint8_t* date) {
  std::scoped_lock lock(csDevice);
  uint8_t layout = 0, r29 = 0, r30 = 0, r31 = 0, d1 = 0, d2 = 0;
  bool ok = ReadFPGAReg(28, &layout);
  ok = ReadFPGAReg(29, &r29) && ok;
  uint16_t v = 0;
  if (layout <= 2) {
    ok = ReadFPGAReg(30, &d1) && ok;
    ok = ReadFPGAReg(31, &d2) && ok;
    v = r29;
  } else {
    ok = ReadFPGAReg(30, &r30) && ok;
    ok = ReadFPGAReg(31, &r31) && ok;  // read and not used in this layout
    ok = ReadFPGAReg(32, &d1) && ok;
    ok = ReadFPGAReg(33, &d2) && ok;
    v = static_cast<uint16_t>(r29 + 256 * r30);
  }
  if (version) *version = v;
  if (date) {
    date[0] = d1 >> 4;
    date[1] = d1 & 0x0F;
    date[2] = d2 >> 4;
    date[3] = d2 & 0x0F;
  }
  return ok;
}

void CCameraFX3::GetFPGAVersionInfo(uint16_t* version, uint8_t* date) const {
  if (version) *version = usFPGAVersion;
  if (date) {
    for (int i = 0; i < 4; ++i) date[i] = abyFPGADate[i];
  }
}

bool CCameraFX3::GetFirmwareVer(uint8_t* version) {
  unsigned char answer[2] = {};
  const bool ok = VendorRequest(0xAD, 0, 0, true, answer, 2);
  uint8_t v = 16;
  if (ok && answer[0] == 'V') v = answer[1] < 16 ? static_cast<uint8_t>(answer[1] * 16) : answer[1];
  if (version) *version = v;
  DbgPrint("GetFirmwareVer", "Ver return %d: 0x%02X\n", ok ? 1 : 0, v);
  return ok;
}

bool CCameraFX3::IsUSB3Host() {
  unsigned char link = 0;
  return VendorRequest(0xB4, 0, 0, true, &link, 1) && link == 1;
}

bool CCameraFX3::ClearHalt(uint8_t endpoint) {
  std::scoped_lock lock(csDevice);
  if (!bOpened || !pUsbHandle) return false;
  Orvix::usb_library().clear_halt(pUsbHandle, endpoint);
  return true;
}

bool CCameraFX3::ResetDevice() {
  std::scoped_lock lock(csDevice);
  if (!bOpened || !pUsbHandle) return false;
  Orvix::usb_library().reset_device(pUsbHandle);
  DbgPrint("ResetDevice", "ResetDevice\n");
  return true;
}

bool CCameraFX3::SPIFlashCmd(uint8_t command) {
  return VendorRequest(0xBE, command, 0, false, nullptr, 0);
}

bool CCameraFX3::SPIWrite(const uint8_t* data, int length, uint32_t address, uint8_t request) {
  if (length < 0 || length > 0xFFFF || (address >> 8) > 0xFFFF) return false;
  // An OUT transfer only reads the buffer.
  return VendorRequest(request, 0, static_cast<uint16_t>(address >> 8), false,
                       const_cast<unsigned char*>(data), static_cast<uint16_t>(length));
}

bool CCameraFX3::SPIRead(uint8_t* data, int length, uint32_t address, uint8_t request) {
  if (length < 0 || length > 0xFFFF || (address >> 8) > 0xFFFF) return false;
  return VendorRequest(request, 0, static_cast<uint16_t>(address >> 8), true, data,
                       static_cast<uint16_t>(length));
}

int CCameraFX3::SPIEraseSector(int sector, uint8_t request) {
  constexpr unsigned int kEraseLimitMs = 10000;
  const auto index = static_cast<uint16_t>(sector);
  if (!VendorRequest(request, 1, index, false, nullptr, 0)) return 1;
  const unsigned int start = GetTickCount();
  for (;;) {
    unsigned char status = 0xFF;
    if (!VendorRequest(request, 0, index, true, &status, 1)) return 1;
    if (status == 0) return 0;
    if (GetTickCount() - start >= kEraseLimitMs) {
      DbgPrint("SPIEraseSector", "sector %d still busy after %u ms\n", sector, kEraseLimitMs);
      return 1;
    }
    SleepMs(1);
  }
}
