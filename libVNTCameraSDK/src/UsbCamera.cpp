#include "libVNTCameraSDK/src/UsbCamera.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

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

bool family_a(int k) { return (k >= 1 && k <= 7) || (k >= 100 && k <= 107); }
// The self-booting boards whose window, timing and frame memory differ (all of family B but
// kind 303).
bool own_window(int k) { return k == 8 || k == 9 || (k >= 300 && k <= 302) || (k >= 304 && k <= 306); }
// The boards with 24-bit output-line registers in registers 7 to 9.
bool short_lines(int k) { return k == 8 || k == 9 || (k >= 300 && k <= 302) || k == 305; }
// The boards with trigger parameters in registers 3 to 6.
bool short_params(int k) { return k == 9 || (k >= 300 && k <= 302) || k == 305; }
bool k304_306(int k) { return k == 304 || k == 306; }

constexpr uint16_t kCoolerRegister = 38;
constexpr uint16_t kCoolerLevelMask = 0x000F;
constexpr uint16_t kCoolerRegulating = 0x0010;
constexpr uint16_t kCoolerOn = 0x0020;
constexpr int kCoolerKind = 107;

uint16_t hi16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }
uint16_t lo16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// The function field of an output line inside the trigger register's output-line field.
int function_shift(int line) { return line == 0 ? 0 : 5; }
uint16_t polarity_bit(int line) { return line == 0 ? 0x0010 : 0x0200; }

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

// ---------------------------------------------------------------------------------------
// Trigger

uint16_t CUsbCamera::trigger_register() const {
  const int kind = m_kind.load();
  if (k304_306(kind)) return 6;
  if (short_lines(kind)) return 10;
  return 16;
}

int CUsbCamera::SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                                 uint16_t enable) {
  const auto value = static_cast<uint16_t>(output_field << 6 | (flag != 0 ? 0x10 : 0) |
                                           (mode & 7) << 1 | (enable != 0 ? 1 : 0));
  WriteFpgaReg(trigger_register(), value);
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetTriggerConfig(uint16_t* output_field, uint16_t* mode, uint16_t* flag,
                                 uint16_t* enable) {
  uint32_t value = 0;
  const int status = ReadFpgaReg(trigger_register(), &value);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (output_field) *output_field = static_cast<uint16_t>((value >> 6) & 0x3FF);
  if (mode) *mode = static_cast<uint16_t>((value >> 1) & 7);
  if (flag) *flag = static_cast<uint16_t>((value >> 4) & 1);
  if (enable) *enable = static_cast<uint16_t>(value & 1);
  return CAMERA_STATUS_SUCCESS;
}

struct Trigger_Fields {
  uint16_t output_field, mode, flag, enable;
};

template <typename Change>
int CUsbCamera::change_trigger(Change&& change) {
  std::scoped_lock hold(m_devLock);
  Trigger_Fields f{};
  const int status = GetTriggerConfig(&f.output_field, &f.mode, &f.flag, &f.enable);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  change(f);
  return SetTriggerConfig(f.output_field, f.mode, f.flag, f.enable);
}

int CUsbCamera::set_output_function(int line, uint16_t function) {
  const int shift = function_shift(line);
  return change_trigger([&](Trigger_Fields& f) {
    f.output_field = static_cast<uint16_t>((f.output_field & ~(7u << shift)) | function << shift);
  });
}

int CUsbCamera::SetTriggerTiming(uint16_t first, uint16_t second) {
  const int kind = GetDeviceType();
  if (short_lines(kind)) return WriteFpgaReg(11, first);
  if (k304_306(kind)) return CAMERA_STATUS_SUCCESS;
  if (family_a(kind)) {
    WriteFpgaReg(17, first);
    WriteFpgaReg(18, second);
    return CAMERA_STATUS_SUCCESS;
  }
  return CAMERA_STATUS_NOT_SUPPORTED;
}

int CUsbCamera::SetTriggerFrameCount(int count) {
  const uint32_t value = count == 0 ? 1u : static_cast<uint32_t>(count);
  const int kind = GetDeviceType();
  if (short_params(kind)) return WriteFpgaReg(3, lo16(value));
  if (family_a(kind)) {
    const int status = WriteFpgaReg(10, hi16(value));
    if (status != CAMERA_STATUS_SUCCESS) return status;
    return WriteFpgaReg(11, lo16(value));
  }
  return CAMERA_STATUS_NOT_SUPPORTED;
}

int CUsbCamera::SetInputLineTiming(int, int value) {
  const auto v = static_cast<uint32_t>(value);
  const int kind = GetDeviceType();
  if (short_params(kind)) return WriteFpgaReg(4, lo16(v));
  if (family_a(kind)) {
    WriteFpgaReg(12, hi16(v));
    WriteFpgaReg(13, lo16(v));
    return CAMERA_STATUS_SUCCESS;
  }
  return CAMERA_STATUS_NOT_SUPPORTED;
}

int CUsbCamera::SetTriggerTiming(int value) {
  const auto v = static_cast<uint32_t>(value);
  const int kind = GetDeviceType();
  if (short_params(kind)) {
    if (v > 0xFFFFFF) return CAMERA_STATUS_VALUE_TOO_LARGE;
    int status = WriteFpgaReg(6, lo16(v));
    status |= WriteFpgaReg(5, (v >> 16) & 0xFF);
    return status;
  }
  if (family_a(kind)) {
    WriteFpgaReg(14, hi16(v));
    WriteFpgaReg(15, lo16(v));
    return CAMERA_STATUS_SUCCESS;
  }
  return CAMERA_STATUS_NOT_SUPPORTED;
}

int CUsbCamera::SetOutputLineSelect(int line, int value) {
  if (value != 0 && value != 1) return CAMERA_STATUS_PARAMETER_INVALID;
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  return set_output_function(line, static_cast<uint16_t>(value));
}

int CUsbCamera::SetOutputLineDelay(int line, int value) {
  const auto v = static_cast<uint32_t>(value);
  const int kind = GetDeviceType();
  if (k304_306(kind)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (short_lines(kind)) {
    if (v > 0xFFFFFF) return CAMERA_STATUS_VALUE_TOO_LARGE;
    if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
    // Register 7 holds the high bytes of both the delay and the width.
    std::scoped_lock hold(m_devLock);
    uint32_t r7 = 0;
    if (const int status = ReadFpgaReg(7, &r7)) return status;
    WriteFpgaReg(7, (r7 & 0x00FF) | ((v >> 16) & 0xFF) << 8);
    WriteFpgaReg(9, lo16(v));
    return CAMERA_STATUS_SUCCESS;
  }
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint16_t high = line == 0 ? 22 : 31;
  WriteFpgaReg(high, hi16(v));
  WriteFpgaReg(high + 1, lo16(v));
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::SetOutputLineLevel(int line, int value) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint16_t bit = polarity_bit(line);
  return change_trigger([&](Trigger_Fields& f) {
    f.output_field = static_cast<uint16_t>(value ? f.output_field | bit : f.output_field & ~bit);
  });
}

int CUsbCamera::SetOutputLineWidth(int line, int value) {
  const auto v = static_cast<uint32_t>(value);
  const int kind = GetDeviceType();
  if (k304_306(kind)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (short_lines(kind)) {
    if (v > 0xFFFFFF) return CAMERA_STATUS_VALUE_TOO_LARGE;
    if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
    std::scoped_lock hold(m_devLock);
    uint32_t r7 = 0;
    if (const int status = ReadFpgaReg(7, &r7)) return status;
    WriteFpgaReg(7, (r7 & 0xFF00) | ((v >> 16) & 0xFF));
    WriteFpgaReg(8, lo16(v));
    return CAMERA_STATUS_SUCCESS;
  }
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint16_t high = line == 0 ? 20 : 29;
  WriteFpgaReg(high, hi16(v));
  WriteFpgaReg(high + 1, lo16(v));
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::SoftTriggerPulse() { return WriteFpgaReg(0x80, 1); }

int CUsbCamera::DeviceActionA() {
  if (GetDeviceType() == 0) return CAMERA_STATUS_NOT_SUPPORTED;
  return WriteFpgaReg(0x80, 2);
}

int CUsbCamera::SetTriggerMode(int, int signal_type) {
  const int kind = GetDeviceType();
  const bool triggers = (kind >= 1 && kind <= 7) || kind == 9 || (kind >= 100 && kind <= 107) ||
                        (kind >= 300 && kind <= 302) || kind == 305;
  if (!triggers) return CAMERA_STATUS_NOT_SUPPORTED;
  if (signal_type < 0 || signal_type > 4) return CAMERA_STATUS_PARAMETER_INVALID;
  return change_trigger(
      [&](Trigger_Fields& f) { f.mode = static_cast<uint16_t>(signal_type + 1); });
}

int CUsbCamera::SetOutputLineMode(int line, int mode) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  if (mode == 0 || mode == 1) return CAMERA_STATUS_SUCCESS;
  if (mode == 2) return set_output_function(line, 4);    // periodic pulse
  if (mode == 255) return set_output_function(line, 6);  // off
  return CAMERA_STATUS_PARAMETER_INVALID;
}

int CUsbCamera::SetTriggerFlag(int flag) {
  return change_trigger([&](Trigger_Fields& f) { f.enable = flag ? 0 : 1; });
}

int CUsbCamera::SetOutputLineValue(int line, int level) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  return set_output_function(line, level ? 2 : 3);
}

int CUsbCamera::SetOutputLinePulse(int line, unsigned period, unsigned width) {
  width = std::min(width, period);
  const int kind = GetDeviceType();
  if (k304_306(kind)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (short_lines(kind)) {
    if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
    WriteFpgaReg(9, lo16(period));
    WriteFpgaReg(8, lo16(width));
    WriteFpgaReg(7, ((period >> 16) & 0xFF) << 8 | ((width >> 16) & 0xFF));
    return CAMERA_STATUS_SUCCESS;
  }
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint16_t period_reg = line == 0 ? 22 : 31, width_reg = line == 0 ? 20 : 29;
  WriteFpgaReg(period_reg, hi16(period));
  WriteFpgaReg(period_reg + 1, lo16(period));
  WriteFpgaReg(width_reg, hi16(width));
  WriteFpgaReg(width_reg + 1, lo16(width));
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetInputLineState(int line, int* state) {
  if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!state) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  const int status = ReadFpgaReg(0x82, &value);
  if (status == CAMERA_STATUS_SUCCESS) *state = static_cast<int>(value);
  return status;
}

int CUsbCamera::DeviceActionB() { return CAMERA_STATUS_NOT_SUPPORTED; }

int CUsbCamera::PulseGuide(int direction, int duration) {
  const int kind = GetDeviceType();
  if (kind != 105 && kind != 8) return CAMERA_STATUS_NOT_SUPPORTED;
  const auto word = static_cast<uint16_t>(direction << 14 | (duration & 0x3FFF));
  return WriteFpgaReg(0x84, word);
}

int CUsbCamera::SetStreamValue(int kind, int value) {
  if (kind != 1 || GetDeviceType() != 9) return CAMERA_STATUS_PARAMETER_INVALID;
  return WriteFpgaReg(15, 0x3200 | static_cast<uint32_t>(std::clamp(value, 0, 50)));
}

int CUsbCamera::UnsupportedAction() { return CAMERA_STATUS_PARAMETER_INVALID; }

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

// ---------------------------------------------------------------------------------------
// Cooler (board 107)

int CUsbCamera::change_cooler_register(uint16_t clear, uint16_t set, uint16_t* now) {
  std::scoped_lock hold(m_devLock);
  uint32_t value = 0;
  int status = ReadFpgaReg(kCoolerRegister, &value);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const auto next = static_cast<uint16_t>((value & ~clear) | set);
  status = WriteFpgaReg(kCoolerRegister, next);
  if (now) *now = next;
  return status;
}

int CUsbCamera::SetCooler(int on) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (on) {
    {
      std::scoped_lock hold(m_coolerThreadLock);
      if (!m_coolerThread) {
        {
          std::scoped_lock stop(m_coolerWaitLock);
          m_coolerStop = false;
        }
        m_coolerThread = std::make_unique<std::thread>([this] { cooler_thread(); });
      }
    }
    return change_cooler_register(0, kCoolerOn);
  }
  StopCoolerThread();
  return change_cooler_register(kCoolerOn, 0);
}

void CUsbCamera::StopCoolerThread() {
  std::unique_ptr<std::thread> thread;
  {
    std::scoped_lock hold(m_coolerThreadLock);
    thread = std::move(m_coolerThread);
  }
  if (!thread) return;
  {
    std::scoped_lock stop(m_coolerWaitLock);
    m_coolerStop = true;
  }
  m_coolerWake.notify_all();
  thread->join();
}

int CUsbCamera::SetTargetTemperature(float celsius) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  m_targetTemperature = celsius;
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetTemperature(float* celsius) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!celsius) return CAMERA_STATUS_PARAMETER_INVALID;
  uint16_t t = 0;
  const int status = aux_read(0, &t);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // A 12-bit two's-complement value, left-aligned, 1/16 degree per step.
  if (t & 0x8000)
    *celsius = -static_cast<float>((~(t >> 4) & 0xFFF) + 1) * 0.0625f;
  else
    *celsius = static_cast<float>(t >> 4) * 0.0625f;
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::GetCoolerPower(int* percent) {
  if (GetDeviceType() != kCoolerKind) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!percent) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  const int status = ReadFpgaReg(kCoolerRegister, &value);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (!(value & kCoolerRegulating)) {
    *percent = 0;
    return CAMERA_STATUS_SUCCESS;
  }
  const int level = std::min<int>(value & kCoolerLevelMask, 12);
  *percent = (level + 1) * 100 / 13;
  return CAMERA_STATUS_SUCCESS;
}

void CUsbCamera::cooler_thread() {
  change_cooler_register(0, kCoolerRegulating);
  int level = 0;
  std::unique_lock wait(m_coolerWaitLock);
  while (!m_coolerStop) {
    wait.unlock();
    float celsius = 0;
    // A failed reading leaves the level as it is for this period.
    if (GetTemperature(&celsius) == CAMERA_STATUS_SUCCESS) {
      level = celsius > m_targetTemperature.load() ? std::min(level + 1, 14)
                                                   : std::max(level - 1, 0);
      change_cooler_register(kCoolerLevelMask, static_cast<uint16_t>(level));
    }
    wait.lock();
    // condition_variable::wait_for waits on the steady clock.
    m_coolerWake.wait_for(wait, m_coolerPeriod, [this] { return m_coolerStop; });
  }
  wait.unlock();
  change_cooler_register(kCoolerRegulating, 0);
}

}  // namespace vnt
