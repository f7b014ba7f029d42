#include "libVNTCameraSDK/src/UsbCamera.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "libVNTCameraSDK/src/UsbBoards.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace usb_boards;

constexpr int kCommError = CAMERA_STATUS_COMM_ERROR;

struct Magic_Kind {
  uint32_t magic;
  int kind;
};
constexpr Magic_Kind kKinds[] = {
    {0xAA000001, 1},   {0xAA010001, 2},   {0xAA010002, 3},   {0xAA020001, 4},
    {0xAA030001, 6},   {0xAA030002, 5},   {0xAA040001, 300}, {0xAA040002, 305},
    {0xAA050001, 301}, {0xAA060001, 302}, {0xAA070001, 303}, {0xAA080001, 304},
    {0xAA090001, 7},   {0xAA0A0001, 306}, {0xAA0B0001, 8},   {0xAA0C0001, 9},
    {0xAA210001, 100}, {0xAA220001, 103}, {0xAA220002, 102}, {0xAA220003, 101},
    {0xAA220004, 104}, {0xAA220005, 105}, {0xAA220006, 106}, {0xAA220007, 107},
};

}  // namespace

CUsbCamera::CUsbCamera(const char* symbolic_name, const char* description, const char* version)
    : CQSDevice(symbolic_name, description, version) {}

CUsbCamera::~CUsbCamera() { StopCoolerThread(); }

int CUsbCamera::KindOfMagic(uint32_t magic) {
  for (const Magic_Kind& k : kKinds)
    if (k.magic == magic) return k.kind;
  return 0;
}

int CUsbCamera::LoadFpgaFirstFlag(const CameraProperty& block) {
  m_kind = KindOfMagic(static_cast<uint32_t>(block.i32(prop::board_code)));
  return m_kind != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Request helpers

int CUsbCamera::status_request(uint8_t request, uint16_t value, uint16_t index,
                               uint8_t expected) {
  uint8_t status = 0xFF;
  if (ioctl(request, value, index, 1, &status, 0, nullptr) != 0) return kCommError;
  return status == expected ? CAMERA_STATUS_SUCCESS : kCommError;
}

int CUsbCamera::out_request(uint8_t request, uint16_t value, uint16_t index, const void* data,
                            uint16_t length) {
  return ioctl(request, value, index, 0, nullptr, length, data) == 0 ? CAMERA_STATUS_SUCCESS
                                                                     : kCommError;
}

int CUsbCamera::read_reg16(uint8_t request, uint16_t reg, uint16_t* value) {
  uint8_t answer[3] = {0, 0, 0};
  if (ioctl(request, 0, reg, sizeof answer, answer, 0, nullptr) != 0) return kCommError;
  if (answer[2] != 8) return kCommError;
  *value = static_cast<uint16_t>(answer[0] | answer[1] << 8);
  return CAMERA_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Versions, registers, I2C, GPIO

bool CUsbCamera::CheckAlive() {
  uint16_t version = 0;
  return GetFirmwareVersion(&version) == CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetFirmwareVersion(uint16_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t word[2];
  if (ioctl(0xB9, 0, 0, sizeof word, word, 0, nullptr) != 0) return kCommError;
  *out = static_cast<uint16_t>(word[0] | word[1] << 8);
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetFpgaVersion(uint16_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t word[2];
  if (ioctl(0xB6, 0, 0, sizeof word, word, 0, nullptr) != 0) return kCommError;
  *out = static_cast<uint16_t>(word[0] | word[1] << 8);
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::WriteSensorReg8(uint16_t address, uint8_t value) {
  return status_request(0xD3, static_cast<uint16_t>(value << 8 | (address & 0xFF)), 0, 0);
}

int CUsbCamera::WriteSensorReg(uint16_t address, uint16_t value) {
  return status_request(0xD0, value, address, 8);
}

int CUsbCamera::WriteSensorRegs(const uint16_t* pairs, int count) {
  assert(pairs && count > 0 && "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  int status = CAMERA_STATUS_FAILED;  // a list of pauses only writes nothing
  for (int i = 0; i < count; ++i) {
    const uint16_t reg = pairs[2 * i], value = pairs[2 * i + 1];
    if (reg == 0xFFFF) {
      Sleep(value);
      continue;
    }
    status = WriteSensorReg(reg, value);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  return status;
}

int CUsbCamera::ReadSensorReg(uint16_t address, uint16_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  return read_reg16(0xD1, address, value);
}

int CUsbCamera::WriteFpgaReg(uint16_t address, uint32_t value) {
  // The USB boards' FPGA registers hold 16 bits.
  return status_request(0xD6, lo16(value), address, 8);
}

int CUsbCamera::WriteFpgaRegs(const uint32_t* pairs, int count) {
  assert(pairs && count > 0 && "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  int status = CAMERA_STATUS_SUCCESS;
  for (int i = 0; i < count; ++i) {
    status = WriteFpgaReg(static_cast<uint16_t>(pairs[2 * i]), pairs[2 * i + 1]);
    if (status != CAMERA_STATUS_SUCCESS) return status;
  }
  return status;
}

int CUsbCamera::ReadFpgaReg(uint16_t address, uint32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  uint16_t word = 0;
  const int status = read_reg16(0xD7, address, &word);
  if (status == CAMERA_STATUS_SUCCESS) *value = word;
  return status;
}

int CUsbCamera::aux_write(uint16_t reg, uint16_t value) {
  return status_request(0xDA, value, reg, 8);
}

int CUsbCamera::aux_read(uint16_t reg, uint16_t* value) { return read_reg16(0xDB, reg, value); }

int CUsbCamera::I2CWrite(uint8_t device, const uint8_t* data, int length) {
  if (length < 0 || length > 0xFF || (length > 0 && !data)) return CAMERA_STATUS_PARAMETER_INVALID;
  return out_request(0xD4, device, 0, data, static_cast<uint16_t>(length));
}

int CUsbCamera::I2CRead(uint8_t device, uint8_t* out, int length) {
  if (length < 0 || length > 0xFF) return CAMERA_STATUS_PARAMETER_INVALID;
  // The status byte 8 comes first, the data after it.
  uint8_t answer[256];
  const auto n = static_cast<uint16_t>(length + 1);
  if (ioctl(0xD4, device, 0, n, answer, 0, nullptr) != 0) return kCommError;
  if (answer[0] != 8) return kCommError;
  if (out) std::memcpy(out, answer + 1, static_cast<size_t>(length));
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::I2CCommand(uint8_t type, void* buffer, uint8_t length) {
  int status;
  if (type == 2) {
    if (!buffer || length == 0) return CAMERA_STATUS_PARAMETER_INVALID;
    status = ioctl(0xD5, type, 0, length, buffer, 0, nullptr) == 0 ? 0 : kCommError;
  } else if (type == 3) {
    if (!buffer && length != 0) return CAMERA_STATUS_PARAMETER_INVALID;
    status = out_request(0xD5, type, 0, buffer, length);
  } else {
    return out_request(0xD5, type, 0, nullptr, 0);
  }
  if (status != CAMERA_STATUS_SUCCESS) return status;
  return status_request(0xC2, type, 0, 8);
}

int CUsbCamera::SetGpio(int pin, int level) {
  return status_request(0xE0, static_cast<uint16_t>((level & 0xFF) << 8 | (pin & 0xFF)), 0, 0);
}

int CUsbCamera::SetGpioDirection(int pin, int direction) {
  return status_request(0xE2, static_cast<uint16_t>((direction & 0xFF) << 8 | (pin & 0xFF)), 0,
                        0);
}

int CUsbCamera::GetGpio(int pin, int* level) {
  if (!level) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t value = 0;
  if (ioctl(0xE1, static_cast<uint16_t>(pin & 0xFF), 0, 1, &value, 0, nullptr) != 0)
    return kCommError;
  *level = value;
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetFpgaId(uint16_t* id) {
  if (!id) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  const int status = ReadFpgaReg(0x81, &value);
  if (status == CAMERA_STATUS_SUCCESS) *id = lo16(value);
  return status;
}

int CUsbCamera::SetRegisterBusAddress(uint8_t address, uint8_t format) {
  return status_request(0xD8, static_cast<uint16_t>(format << 8 | address), 0, 0);
}

int CUsbCamera::CheckDeviceStatus() { return status_request(0xB0, 0, 0, 0); }

// ---------------------------------------------------------------------------------------
// EEPROM and flash

int CUsbCamera::EepromWrite(uint32_t address, const void* data, int length) {
  if (length < 0 || length > 0xFFFF || (length > 0 && !data))
    return CAMERA_STATUS_PARAMETER_INVALID;
  return out_request(0xA9, static_cast<uint16_t>(address), 0, data,
                     static_cast<uint16_t>(length));
}

int CUsbCamera::EepromRead(uint32_t address, void* out, int length) {
  if (length <= 0 || length > 0xFFFF || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  return ioctl(0xA9, static_cast<uint16_t>(address), 0, static_cast<uint16_t>(length), out, 0,
               nullptr) == 0
             ? CAMERA_STATUS_SUCCESS
             : kCommError;
}

int CUsbCamera::FlashCommand(uint32_t address, uint8_t command) {
  const uint8_t argument[4] = {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16),
                               static_cast<uint8_t>(address >> 24)};
  return out_request(0xBC, 0, command, argument, sizeof argument);
}

int CUsbCamera::FlashRead(uint32_t address, uint16_t length, void* out) {
  if (length == 0 || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  return ioctl(0xBD, hi16(address), lo16(address), length, out, 0, nullptr) == 0
             ? CAMERA_STATUS_SUCCESS
             : kCommError;
}

int CUsbCamera::FlashWrite(uint32_t address, uint16_t length, const void* data) {
  if (length > 0 && !data) return CAMERA_STATUS_PARAMETER_INVALID;
  return out_request(0xBE, hi16(address), lo16(address), data, length);
}

// ---------------------------------------------------------------------------------------
// Stream and image pipeline

int CUsbCamera::StartStream() {
  if (GetDeviceType() == kCoolerKind) {
    // The temperature sensor: bus address and format, then its configuration registers.
    const uint8_t kSensorAddress = 0x90, kFormat = 0x21;
    status_request(0xDC, static_cast<uint16_t>(kFormat << 8 | kSensorAddress), 0, 0);
    aux_write(1, 0);
    aux_write(2, 0xC900);
    aux_write(3, 0x7FF0);
    change_cooler_register(kCoolerOn, 0);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::StopStream() {
  if (GetDeviceType() == kCoolerKind) {
    aux_write(1, 1);
    StopCoolerThread();
    change_cooler_register(kCoolerOn, 0);
  }
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::SetClockEnable(uint8_t enable) {
  const int kind = GetDeviceType();
  if (own_window(kind) || kind == 303) return CAMERA_STATUS_SUCCESS;
  // Register 7 = 1 holds the PLL in reset, which stops the sensor clock.
  WriteFpgaReg(7, enable == 0 ? 1 : 0);
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::SetFpgaControl(uint16_t word) {
  const int kind = GetDeviceType();
  const bool register0 = kind == 8 || kind == 9 || (kind >= 300 && kind <= 306);
  return WriteFpgaReg(register0 ? 0 : 19, word);
}

int CUsbCamera::SetFpgaRoi(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                           uint16_t window_width, uint16_t window_height,
                           uint8_t bits_per_pixel) {
  const int kind = GetDeviceType();
  const uint32_t bytes = static_cast<uint32_t>(width) * height * bits_per_pixel / 8;
  const uint16_t start = static_cast<uint16_t>(x << 8 | (y & 0xFF));
  int status = 0;
  if (own_window(kind)) {
    status |= WriteFpgaReg(1, hi16(bytes));
    status |= WriteFpgaReg(2, lo16(bytes));
    if (kind == 304) {
      status |= WriteFpgaReg(3, start);
      status |= WriteFpgaReg(4, width);
      status |= WriteFpgaReg(5, height);
    } else if (kind == 306) {
      status |= WriteFpgaReg(3, start);
      status |= WriteFpgaReg(4, static_cast<uint32_t>(x + width));
      status |= WriteFpgaReg(5, static_cast<uint32_t>(y + height));
    } else if (kind == 8 || kind == 9) {
      status |= WriteFpgaReg(12, start);
      status |= WriteFpgaReg(13, static_cast<uint32_t>(x + window_width));
      status |= WriteFpgaReg(14, static_cast<uint32_t>(y + window_height));
    }
    return status;
  }
  status |= WriteFpgaReg(25, y);
  status |= WriteFpgaReg(26, x);
  status |= WriteFpgaReg(27, window_width);
  status |= WriteFpgaReg(28, window_height);
  status |= WriteFpgaReg(33, hi16(bytes));
  status |= WriteFpgaReg(34, lo16(bytes));
  return status;
}

int CUsbCamera::SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length,
                                  uint8_t sync_width) {
  if (own_window(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  int status = WriteFpgaReg(35, static_cast<uint32_t>(frame_length - 1));
  status |= WriteFpgaReg(36, static_cast<uint32_t>(line_length - sync_width - 1));
  status |= WriteFpgaReg(37, static_cast<uint32_t>(sync_width - 1));
  return status;
}

int CUsbCamera::SetFrameBuffer(uint32_t base, uint32_t total_bytes, uint32_t frame_bytes,
                               uint8_t bin_code) {
  if (own_window(GetDeviceType())) return CAMERA_STATUS_SUCCESS;
  int status = WriteFpgaReg(0, hi16(base));
  status |= WriteFpgaReg(1, lo16(base));
  status |= WriteFpgaReg(2, hi16(total_bytes));
  status |= WriteFpgaReg(3, lo16(total_bytes));
  status |= WriteFpgaReg(4, (frame_bytes >> 16) | static_cast<uint32_t>(bin_code) << 14);
  status |= WriteFpgaReg(5, lo16(frame_bytes));
  return status;
}

int CUsbCamera::SetStreamPixelFormat(uint32_t) { return CAMERA_STATUS_SUCCESS; }

int CUsbCamera::ResetDevice() {
  // The USB controller's CPU is held in reset, then released.
  const uint8_t hold = 1, release = 0;
  int status = out_request(0xA0, 0xE600, 0, &hold, 1);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  Sleep(10);
  return out_request(0xA0, 0xE600, 0, &release, 1);
}

int CUsbCamera::GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) {
  assert(info != nullptr && "devinfo != NULL");
  if (!info) return CAMERA_STATUS_PARAMETER_INVALID;
  *info = cached_dev_info();
  if (misc) {
    DeviceMiscInfo& cached = cached_misc_info();
    const uint16_t v = info->fpgaVersion;
    char text[sizeof cached.fpgaVersion];
    std::snprintf(text, sizeof text, "v%hu.%hu.%hu.%hu", static_cast<uint16_t>(v >> 12 & 0xF),
                  static_cast<uint16_t>(v >> 8 & 0xF), static_cast<uint16_t>(v >> 4 & 0xF),
                  static_cast<uint16_t>(v & 0xF));
    copy_text(cached.fpgaVersion, sizeof cached.fpgaVersion, text, sizeof cached.fpgaVersion - 1);
    *misc = cached;
    misc->deviceKind = GetDeviceType() != 0 ? 2 : 1;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::Upgrade(const char* path, Upgrade_Progress progress, void* context) {
  return UpgradeUsbCamera(*this, this, path, progress, context);
}

}  // namespace vnt
