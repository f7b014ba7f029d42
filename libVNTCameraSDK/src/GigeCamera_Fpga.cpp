// The FPGA register map of the GigE boards behind the sensor-driver and trigger operations.
// Register 20 is the trigger word: bit 0 enable, bits 1 to 3 the input mode, bit 4 an input
// option, bits 6 to 8 output line 0's function and bit 10 its polarity, bits 11 to 13 output
// line 1's function and bit 15 its polarity.

#include <algorithm>

#include "libVNTCameraSDK/src/GigeCamera.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

namespace {

constexpr uint16_t kTriggerWord = 20;
constexpr int kNoLine = CAMERA_STATUS_NOT_SUPPORTED;

// Output line 0's and line 1's bit position in the trigger word.
constexpr int line_shift(int line) { return line == 0 ? 6 : 11; }

}  // namespace

int CGigeCamera::GetFpgaId(uint16_t* id) {
  if (!id) return CAMERA_STATUS_PARAMETER_INVALID;
  uint32_t value = 0;
  const int status = ReadFpgaReg(0, &value);
  // The low 16 bits of register 0 are the id; on a failed read the caller's value is left
  // unchanged.
  if (status == CAMERA_STATUS_SUCCESS) *id = static_cast<uint16_t>(value);
  return status;
}

int CGigeCamera::SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3,
                            uint8_t o4, uint8_t o5) {
  return vendor(gvcp::setup_clock, {m, d, o0, o1, o2, o3, o4, o5});
}

int CGigeCamera::SetFpgaControl(uint16_t word) { return ioctl(15, 0x31FF, word); }

int CGigeCamera::SetFpgaRoi(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                            uint16_t window_width, uint16_t window_height,
                            uint8_t bits_per_pixel) {
  // The product is taken in 64 bits because the bit count can overflow 32 bits when the byte count
  // does not: 20000 x 20000 at 12 bits is 4,800,000,000 bits but 600,000,000 bytes.
  const uint32_t frame_bytes =
      static_cast<uint32_t>(static_cast<uint64_t>(width) * height * bits_per_pixel / 8);
  // The list alternates register and value. Paired 16-bit values share a register, with x or the
  // window width in the low half and y or the window height in the high half.
  return write_fpga_list({10, static_cast<uint32_t>(y) << 16 | x, 6, width, 7, height, 33,
                          static_cast<uint32_t>(window_height) << 16 | window_width, 14,
                          frame_bytes});
}

int CGigeCamera::SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length,
                                   uint8_t sync_width) {
  // The registers take lengths less one: a line length of 1650 with a sync width of 40 gives 1609.
  // The mask keeps a negative difference from spilling into the frame length in the upper half.
  const uint32_t line = static_cast<uint32_t>(line_length - sync_width - 1) & 0xFFFF;
  return write_fpga_list({31, static_cast<uint32_t>(frame_length - 1) << 16 | line, 32,
                          static_cast<uint32_t>(sync_width - 1)});
}

int CGigeCamera::SetFrameBuffer(uint32_t base, uint32_t total_bytes, uint32_t frame_bytes,
                                uint8_t bin_code) {
  // The bin code takes the top two bits of register 13, so frame_bytes must stay below 2^30. Code
  // 1 with 2,073,600 bytes gives 0x401FA400.
  return write_fpga_list(
      {11, base, 12, total_bytes, 13, static_cast<uint32_t>(bin_code) << 30 | frame_bytes});
}

int CGigeCamera::SetStreamPixelFormat(uint32_t format) { return WriteFpgaReg(8, format); }

int CGigeCamera::SetTriggerTiming(uint16_t first, uint16_t second) {
  return WriteFpgaReg(21, static_cast<uint32_t>(second) << 16 | first);
}

int CGigeCamera::SetTriggerFrameCount(int count) {
  return WriteFpgaReg(22, static_cast<uint32_t>(count));
}

// The line number is ignored; the value goes to register 23 whichever line is given.
int CGigeCamera::SetInputLineTiming(int, int value) {
  return WriteFpgaReg(23, static_cast<uint32_t>(value));
}

int CGigeCamera::SetTriggerTiming(int value) {
  return WriteFpgaReg(24, static_cast<uint32_t>(value));
}

int CGigeCamera::SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                                  uint16_t enable) {
  // This replaces the whole trigger word, including both output lines' settings in output_field.
  // Output field 4, mode 2, flag 0 and enable 1 give 0x105. The mode must stay within 0 to 7, as a
  // larger one would run into the flag bit.
  const auto word = static_cast<uint16_t>(output_field << 6 | mode << 1 | (flag ? 0x10 : 0) |
                                          (enable ? 1 : 0));
  return WriteFpgaReg(kTriggerWord, word);
}

int CGigeCamera::GetTriggerConfig(uint16_t* output_field, uint16_t* mode, uint16_t* flag,
                                  uint16_t* enable) {
  uint32_t v = 0;
  const int status = ReadFpgaReg(kTriggerWord, &v);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // These ten bits hold the functions and polarities of both output lines together, in the form
  // SetTriggerConfig takes back. Each output pointer may be null if its value is not wanted.
  if (output_field) *output_field = static_cast<uint16_t>((v >> 6) & 0x3FF);
  if (mode) *mode = static_cast<uint16_t>((v >> 1) & 7);
  if (flag) *flag = static_cast<uint16_t>((v >> 4) & 1);
  if (enable) *enable = static_cast<uint16_t>(v & 1);
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::SoftTriggerPulse() { return vendor(gvcp::soft_trigger, {}); }
int CGigeCamera::DeviceActionA() { return vendor(gvcp::trigger_command2, {}); }
int CGigeCamera::DeviceActionB() { return vendor(gvcp::trigger_reserved, {}); }

// Callers pass masks and values already shifted for both lines; this picks the pair for the given
// line and refuses other lines without a register access.
int CGigeCamera::set_line_field(int line, uint32_t mask0, uint32_t mask1, uint32_t value0,
                                uint32_t value1) {
  if (line == 0) return ioctl(kTriggerWord, mask0, value0);
  if (line == 1) return ioctl(kTriggerWord, mask1, value1);
  return kNoLine;
}

// SetOutputLineMode and SetOutputLineValue write the same three-bit function field, so the latest
// of these calls decides what the line does.
int CGigeCamera::SetOutputLineSelect(int line, int source) {
  if (source != 0 && source != 1) return CAMERA_STATUS_PARAMETER_INVALID;
  const auto s = static_cast<uint32_t>(source);
  return set_line_field(line, 0x1C0, 0x3800, s << 6, s << 11);
}

// SetOutputLinePulse writes its period to these same registers, so the later call replaces the
// earlier value. SetOutputLineWidth shares the pulse width registers in the same way.
int CGigeCamera::SetOutputLineDelay(int line, int value) {
  return WriteFpgaReg(line == 0 ? 26 : 28, static_cast<uint32_t>(value));
}

int CGigeCamera::SetOutputLineLevel(int line, int value) {
  const uint32_t on = value != 0 ? 1 : 0;
  return set_line_field(line, 0x400, 0x8000, on << 10, on << 15);
}

int CGigeCamera::SetOutputLineWidth(int line, int value) {
  return WriteFpgaReg(line == 0 ? 25 : 27, static_cast<uint32_t>(value));
}

int CGigeCamera::SetTriggerMode(int, int signal_type) {
  const int kind = GetDeviceType();
  if (kind < 200 || kind > 204) return CAMERA_STATUS_NOT_SUPPORTED;
  if (signal_type < 0 || signal_type > 4) return CAMERA_STATUS_PARAMETER_INVALID;
  uint16_t a = 0, b = 0, c = 0, d = 0;
  const int status = GetTriggerConfig(&a, &b, &c, &d);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  // The other fields are read first and written back, because SetTriggerConfig rewrites the whole
  // word. Signal types 0 to 4 are stored as modes 1 to 5, so type 2 becomes mode 3.
  return SetTriggerConfig(a, static_cast<uint16_t>(signal_type + 1), c, d);
}

int CGigeCamera::SetOutputLineMode(int line, int mode) {
  if (line != 0 && line != 1) return kNoLine;
  uint32_t field = 0;
  switch (mode) {
    // Modes 0 and 1 are accepted without writing, so the line keeps its current function.
    case 0:
    case 1:
      return CAMERA_STATUS_SUCCESS;
    case 2:
      field = 4;  // periodic pulses
      break;
    case 255:
      field = 6;  // off
      break;
    default:
      return CAMERA_STATUS_PARAMETER_INVALID;
  }
  const int shift = line_shift(line);
  return ioctl(kTriggerWord, 7u << shift, field << shift);
}

// The enable bit is the inverse of the argument: 0 sets it and any other value clears it.
int CGigeCamera::SetTriggerFlag(int flag) { return ioctl(kTriggerWord, 1, flag == 0 ? 1 : 0); }

int CGigeCamera::SetOutputLineValue(int line, int level) {
  const uint32_t field = level != 0 ? 2 : 3;
  return set_line_field(line, 0x1C0, 0x3800, field << 6, field << 11);
}

int CGigeCamera::SetOutputLinePulse(int line, unsigned period, unsigned width) {
  // A pulse cannot outlast its period: period 1000 with width 1500 writes 1000 for both.
  const unsigned pulse = std::min(period, width);
  if (line == 0) return write_fpga_list({26, period, 25, pulse});
  if (line == 1) return write_fpga_list({28, period, 27, pulse});
  return kNoLine;
}

int CGigeCamera::GetInputLineState(int line, int* state) {
  if (!state) return CAMERA_STATUS_PARAMETER_INVALID;
  if (line != 0) return kNoLine;
  uint32_t value = 0;
  // A failed read reports state 0, so the status is needed to tell it from a real 0. A refused
  // line leaves *state untouched.
  const int status = ReadFpgaReg(128, &value);
  *state = status == CAMERA_STATUS_SUCCESS ? static_cast<int>(value & 1) : 0;
  return status;
}

int CGigeCamera::SetPacketDelay(int delay) {
  return WriteReg(gvcp::packet_delay, static_cast<uint32_t>(delay));
}

}  // namespace vnt
