// The trigger register and the output lines of the USB boards, the trigger parameters and
// timing, the guide port and the auxiliary parameter.

#include <algorithm>

#include "libVNTCameraSDK/src/UsbBoards.h"
#include "libVNTCameraSDK/src/UsbCamera.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

using namespace usb_boards;

// The function field of an output line inside the trigger register's output-line field.
int function_shift(int line) { return line == 0 ? 0 : 5; }
uint16_t polarity_bit(int line) { return line == 0 ? 0x0010 : 0x0200; }

}  // namespace

// The boards keep the same trigger layout at different register numbers, so readers and writers
// must both ask here.
uint16_t CUsbCamera::trigger_register() const {
  const int kind = m_kind.load();
  if (k304_306(kind)) return 6;
  if (short_lines(kind)) return 10;
  return 16;
}

// Layout: enable in bit 0, mode in 3-1, flag in 4, output field from 6 up; bit 5 is written as 0.
// Field 0x12 with mode 2, flag 0 and enable 1 gives 0x485.
int CUsbCamera::SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                                 uint16_t enable) {
  const auto value = static_cast<uint16_t>(output_field << 6 | (flag != 0 ? 0x10 : 0) |
                                           (mode & 7) << 1 | (enable != 0 ? 1 : 0));
  WriteFpgaReg(trigger_register(), value);
  return CAMERA_STATUS_SUCCESS;
}

// Inverse of SetTriggerConfig. Null pointers are skipped, and after a failed read the outputs are
// left untouched.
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

// The register in decoded form, as handed to the callbacks of change_trigger.
struct Trigger_Fields {
  uint16_t output_field, mode, flag, enable;
};

// Read-modify-write of the trigger register under m_devLock, so two setters cannot undo each
// other's fields. If the read fails, `change` is not called and nothing is written.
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

// Kinds with short lines take only `first`; the 304 and 306 group accepts the call without writing
// anything.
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
  // A count of 0 is sent as 1. Family A gets both halves: 70000 (0x11170) puts 1 in register 10
  // and 0x1170 in register 11.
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

// The line number is ignored; there is one setting per board.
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
    // These boards have 24 bits: 0x123456 puts 0x3456 in register 6 and 0x12 in register 5. A
    // negative value has turned into a large unsigned one and is rejected here too.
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

// Writes function 0 or 1 into the same field that SetOutputLineValue (2, 3) and SetOutputLineMode
// (4, 6) use, so the latest of these calls decides what the line does.
int CUsbCamera::SetOutputLineSelect(int line, int value) {
  if (value != 0 && value != 1) return CAMERA_STATUS_PARAMETER_INVALID;
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  return set_output_function(line, static_cast<uint16_t>(value));
}

// Common part of delay and width; `regs` says where each of them lives on the two register
// layouts.
int CUsbCamera::set_line_time(int line, uint32_t value, const Line_Time_Registers& regs) {
  const int kind = GetDeviceType();
  if (k304_306(kind)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (short_lines(kind)) {
    if (value > 0xFFFFFF) return CAMERA_STATUS_VALUE_TOO_LARGE;
    if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
    // Register 7 holds bits 23-16 of both the delay (high byte) and the width (low byte).
    std::scoped_lock hold(m_devLock);
    // The lock covers read and write because delay and width share this register. With 0x1234 in
    // it, a delay of 0x056789 writes 0x0534 here and 0x6789 to the low register; the width byte
    // 0x34 survives.
    uint32_t r7 = 0;
    if (const int status = ReadFpgaReg(7, &r7)) return status;
    const uint32_t top = (value >> 16) & 0xFF;
    WriteFpgaReg(7, regs.high_byte ? (r7 & 0x00FF) | top << 8 : (r7 & 0xFF00) | top);
    WriteFpgaReg(regs.low_16, lo16(value));
    return CAMERA_STATUS_SUCCESS;
  }
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  // The upper 16 bits go to the named register and the lower 16 to the one after it.
  const uint16_t high = line == 0 ? regs.line0 : regs.line1;
  WriteFpgaReg(high, hi16(value));
  WriteFpgaReg(high + 1, lo16(value));
  return CAMERA_STATUS_SUCCESS;
}

int CUsbCamera::SetOutputLineDelay(int line, int value) {
  // These are also the period registers of SetOutputLinePulse, as those of SetOutputLineWidth are
  // its width registers, so a later call replaces the earlier setting.
  return set_line_time(line, static_cast<uint32_t>(value), {22, 31, 9, true});
}

// Changes only the polarity bit; the function chosen for the line stays as it is.
int CUsbCamera::SetOutputLineLevel(int line, int value) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  const uint16_t bit = polarity_bit(line);
  return change_trigger([&](Trigger_Fields& f) {
    f.output_field = static_cast<uint16_t>(value ? f.output_field | bit : f.output_field & ~bit);
  });
}

int CUsbCamera::SetOutputLineWidth(int line, int value) {
  return set_line_time(line, static_cast<uint32_t>(value), {20, 29, 8, false});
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
  // Types 0 to 4 are stored as modes 1 to 5, which fit the three mode bits; mode 0 cannot be
  // chosen here.
  return change_trigger(
      [&](Trigger_Fields& f) { f.mode = static_cast<uint16_t>(signal_type + 1); });
}

int CUsbCamera::SetOutputLineMode(int line, int mode) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  // Accepted without touching the register, so the line keeps its current function.
  if (mode == 0 || mode == 1) return CAMERA_STATUS_SUCCESS;
  if (mode == 2) return set_output_function(line, 4);    // periodic pulse
  if (mode == 255) return set_output_function(line, 6);  // off
  return CAMERA_STATUS_PARAMETER_INVALID;
}

int CUsbCamera::SetTriggerFlag(int flag) {
  // The sense is inverted: a non-zero argument clears the enable bit and 0 sets it. The separate
  // `flag` field is not involved.
  return change_trigger([&](Trigger_Fields& f) { f.enable = flag ? 0 : 1; });
}

int CUsbCamera::SetOutputLineValue(int line, int level) {
  if (line != 0 && line != 1) return CAMERA_STATUS_NOT_SUPPORTED;
  return set_output_function(line, level ? 2 : 3);
}

int CUsbCamera::SetOutputLinePulse(int line, unsigned period, unsigned width) {
  // The pulse can be at most as long as its period. This method only sets the times;
  // SetOutputLineMode with mode 2 selects the periodic pulse function.
  width = std::min(width, period);
  const int kind = GetDeviceType();
  if (k304_306(kind)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (short_lines(kind)) {
    if (line != 0) return CAMERA_STATUS_NOT_SUPPORTED;
    WriteFpgaReg(9, lo16(period));
    WriteFpgaReg(8, lo16(width));
    // Both upper bytes are known here, so register 7 is written whole, without the read that
    // set_line_time needs.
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
  // Passes on the whole register value; after a failed read `*state` keeps what the caller had in
  // it.
  if (status == CAMERA_STATUS_SUCCESS) *state = static_cast<int>(value);
  return status;
}

int CUsbCamera::DeviceActionB() { return CAMERA_STATUS_NOT_SUPPORTED; }

int CUsbCamera::PulseGuide(int direction, int duration) {
  const int kind = GetDeviceType();
  if (kind != 105 && kind != 8) return CAMERA_STATUS_NOT_SUPPORTED;
  // The direction sits in bits 15-14 and the duration in the lower 14, so 16383 is the longest
  // duration that survives the mask. Direction 2 with duration 500 gives 0x81F4.
  const auto word = static_cast<uint16_t>(direction << 14 | (duration & 0x3FFF));
  return WriteFpgaReg(0x84, word);
}

// `kind` is the caller's selector here, not the board kind, and only 1 is accepted. Values are
// clamped rather than refused: 70 becomes 50 and is written as 0x3232.
int CUsbCamera::SetStreamValue(int kind, int value) {
  if (kind != 1 || GetDeviceType() != 9) return CAMERA_STATUS_PARAMETER_INVALID;
  return WriteFpgaReg(15, 0x3200 | static_cast<uint32_t>(std::clamp(value, 0, 50)));
}

int CUsbCamera::UnsupportedAction() { return CAMERA_STATUS_PARAMETER_INVALID; }

}  // namespace vnt
