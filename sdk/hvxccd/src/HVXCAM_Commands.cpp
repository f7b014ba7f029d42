// HVXCAM's device commands: register-block uploads, interrupt commands, the low-level
// command family, FPGA, sensor, status and flash requests.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "sdk/hvxccd/src/HVXCAM.h"
#include "sdk/hvxccd/src/PCIE.h"
#include "sdk/hvxccd/src/hvxccd_config.h"
#include "sdk/hvxccd/src/hvxccd_log.h"

namespace {

using Packet = std::array<uint8_t, 64>;

// Stores the high byte first whatever the host's byte order: 0x1234 becomes 0x12, 0x34.
void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

void put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t get32(const uint8_t* at) {
  // The bytes are widened to uint32_t before the shift; as a plain int, a first byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// Packets of a frame and the patch count, from the bytes the register image asks for.
struct Frame_Packets {
  uint32_t size = 0, total = 0, bytes = 0;
  // True when the frame ends on a packet boundary, so that no padding has to be counted.
  bool exact = false;
};

Frame_Packets frame_packets(const CcdRegisterBlock& reg, uint32_t packet_size) {
  Frame_Packets f;
  // A packet size of 0 stands for 1024, which also keeps a zero divisor out of the division and
  // remainder below.
  f.size = packet_size == 0 ? 1024 : packet_size;
  // Two bytes for each unit of the image and of reg47. 1000 by 1000 with reg47 = 0 gives 2,000,000
  // bytes, which in 1024-byte packets makes 1953 full ones and a partly filled last one, so total
  // is 1954.
  f.bytes = (uint32_t{reg.LineSize} * reg.VericalSize + reg.reg47) * 2;
  f.exact = f.bytes % f.size == 0;
  f.total = f.bytes / f.size + (f.exact ? 0 : 1);
  return f;
}

// Lays the register image out by byte offset. Offsets not assigned here go out as 0, because the
// packet starts zeroed. Exposure and patch are separate arguments since the callers compute or
// replace them; the block's own exposure field is not read here.
Packet ccd_packet(const CcdRegisterBlock& reg, uint32_t exposure, uint32_t patch, bool old) {
  Packet p{};
  p[0] = reg.gain;
  p[1] = reg.offset;
  // Three bytes carry the exposure, so the largest value that fits is 16,777,215; higher bits are
  // dropped.
  p[2] = static_cast<uint8_t>(exposure >> 16);
  p[3] = static_cast<uint8_t>(exposure >> 8);
  p[4] = static_cast<uint8_t>(exposure);
  p[5] = reg.HBIN;
  p[6] = reg.VBIN;
  put16(&p[7], reg.LineSize);
  put16(&p[9], reg.VericalSize);
  put16(&p[11], reg.SKIP_TOP);
  put16(&p[13], reg.SKIP_BOTTOM);
  put16(&p[15], reg.reg15);
  p[17] = static_cast<uint8_t>(patch >> 8);
  p[18] = static_cast<uint8_t>(patch);
  put16(&p[19], reg.reg19);
  p[22] = reg.reg22;
  put16(&p[29], reg.reg29);
  p[32] = reg.reg32;
  p[33] = reg.speed;
  p[35] = reg.reg35;
  p[36] = reg.reg36;
  p[37] = reg.reg37;
  p[38] = reg.reg38;
  p[42] = reg.reg42;
  p[46] = reg.reg46;
  put16(&p[47], reg.reg47);
  p[51] = reg.shuttermode;
  p[52] = reg.reg52;
  // Two 4-bit values share this byte: reg53hi = 3 and reg53lo = 5 give 0x35. The masks keep a
  // larger value from spilling into its neighbour.
  p[53] = static_cast<uint8_t>((reg.reg53hi & 0x0F) * 16 + (reg.reg53lo & 0x0F));
  p[57] = reg.reg57;
  p[58] = reg.reg58;
  // The old layout also carries the upper half of the patch, whose lower half is in bytes 17 and
  // 18. In the new layout bytes 59 and 60 stay 0.
  if (old) {
    p[59] = static_cast<uint8_t>(patch >> 24);
    p[60] = static_cast<uint8_t>(patch >> 16);
  }
  p[63] = reg.reg63;
  return p;
}

// The integer part of `v` toward zero, kept inside the int64 range (NaN gives 0).
int64_t truncate(double v) {
  // Tested first, because clamp would hand a NaN through and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  // The int64 limit is about 9.22e18, so after the clamp even an infinite value converts without
  // overflow.
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

}  // namespace

// The packet count and patch are worked out and handed back before the transfer, so the caller
// gets them even if sending fails. Either output pointer may be null.
int HVXCAM::sendRegisterHVXCCDOld(hvxccd_handle* handle, CcdRegisterBlock reg,
                                  uint32_t packet_size, uint32_t* total_packets,
                                  uint32_t* patch_number) {
  hvxccd_log(4, "HVXCCD|HVXCAM|sendRegisterHVXCCDOld");
  const Frame_Packets f = frame_packets(reg, packet_size);
  // Bytes needed to fill up the last packet: for 2,000,000 bytes in 1954 packets of 1024,
  // 2,000,896 - 2,000,000 = 896. The sum is done in 32 bits.
  const uint32_t patch = f.exact ? 0 : f.total * f.size - f.bytes;
  if (total_packets) *total_packets = f.total;
  if (patch_number) *patch_number = patch;
  // These cameras take an exposure of 0 as 1 ms.
  const Packet p = ccd_packet(reg, reg.exposure == 0 ? 1 : reg.exposure, patch, true);
  int result = 0;
  // The same block goes out three times, and the result returned is that of the last transfer.
  for (int i = 0; i < 3; ++i) result = vendTXD(handle, 0xB5, p.data(), p.size());
  return result;
}

// Differs from the old variant in how the patch is counted, in sending twice instead of three
// times, and in passing an exposure of 0 on unchanged.
int HVXCAM::sendRegisterHVXCCDNew(hvxccd_handle* handle, CcdRegisterBlock reg,
                                  uint32_t packet_size, uint32_t* total_packets,
                                  uint32_t* patch_number) {
  const Frame_Packets f = frame_packets(reg, packet_size);
  // Here the padding is counted in 16-bit units with 16 added: 896 missing bytes give 896 / 2 + 16
  // = 464. A frame that fills its packets exactly still gets 16.
  const uint32_t patch = f.exact ? 16 : (f.total * f.size - f.bytes) / 2 + 16;
  if (total_packets) *total_packets = f.total;
  if (patch_number) *patch_number = patch;
  hvxccd_log(4, "HVXCCD|HVXCAM|sendRegisterHVXCCDNew|START|P_SIZE=%d Total_P=%d PatchNumber=%d",
             f.size, f.total, patch);
  const Packet p = ccd_packet(reg, reg.exposure, patch, false);
  int result = 0;
  for (int i = 0; i < 2; ++i) result = vendTXD(handle, 0xB5, p.data(), p.size());
  hvxccd_log(4, "HVXCCD|HVXCAM|sendRegisterHVXCCDNew|END");
  return result;
}

// Uses the same request as the CCD blocks, 0xB5, but with its own byte layout, and sends it once.
// Bytes without a field go out as 0.
int HVXCAM::sendRegisterBioCCD(hvxccd_handle* handle, BioCcdRegisterBlock reg) {
  hvxccd_log(4, "HVXCCD|HVXCAM|sendRegisterBioCCD");
  Packet p{};
  put16(&p[7], reg.reg7);
  put16(&p[17], reg.reg17);
  p[32] = reg.reg32;
  p[33] = reg.reg33;
  p[36] = reg.reg36;
  p[42] = reg.reg42;
  p[58] = reg.reg58;
  p[59] = reg.reg59;
  p[60] = reg.reg60;
  p[61] = reg.reg61;
  return vendTXD(handle, 0xB5, p.data(), p.size());
}

// The drive goes out as it is, and the flags byte tells which parts are on: bit 7 for a nonzero
// pwm, bit 0 for a nonzero fan. The fan value itself is not sent. A pwm of 128 with fan 255 gives
// 1, 128, 0x81; a pwm of 0 with fan 255 gives 1, 0, 0x01.
int HVXCAM::sendCoolerCommand(hvxccd_handle* handle, uint8_t pwm, uint8_t fan) {
  uint8_t flags = 0;
  if (pwm != 0) flags |= 0x80;
  if (fan != 0) flags |= 0x01;
  const uint8_t command[3] = {1, pwm, flags};
  return sendInterrupt(handle, 3, command);
}

int HVXCAM::setBioCCDGain_INT(hvxccd_handle* handle, uint16_t gain) {
  hvxccd_log(4, "HVXCCD|HVXCAM|setBioCCDGain_INT");
  // The first byte selects the command, here and in the interrupt commands below, and the value
  // follows with its high byte first.
  const uint8_t command[3] = {2, highByte16(gain), lowByte16(gain)};
  return sendInterrupt(handle, 3, command);
}

int HVXCAM::setBioCCDExp_INT(hvxccd_handle* handle, uint32_t count) {
  hvxccd_log(4, "HVXCCD|HVXCAM|setBioCCDExp_INT");
  // Three bytes are left for the count after the command code, so a count has to stay below
  // 16,777,216 to arrive whole.
  const uint8_t command[4] = {4, byte2Of32(count), byte1Of32(count), byte0Of32(count)};
  return sendInterrupt(handle, 4, command);
}

int HVXCAM::setBioCCDLiveExp_INT(hvxccd_handle* handle, uint16_t count) {
  hvxccd_log(4, "HVXCCD|HVXCAM|setBioCCDLiveExp_INT");
  const uint8_t command[3] = {5, highByte16(count), lowByte16(count)};
  return sendInterrupt(handle, 3, command);
}

int HVXCAM::setBioCCDDigitalGain_INT(hvxccd_handle* handle, uint8_t gain) {
  hvxccd_log(4, "HVXCCD|HVXCAM|setBioCCDDigitalGain_INT");
  const uint8_t command[2] = {6, gain};
  return sendInterrupt(handle, 2, command);
}

int HVXCAM::setDisableGuider_INT(hvxccd_handle* handle) {
  hvxccd_log(4, "HVXCCD|HVXCAM|setDisableGuider_INT");
  const uint8_t command[1] = {0xFD};
  return sendInterrupt(handle, 1, command);
}

// Splits an exposure time into a long count and a line count, where more lines mean less time. Up
// to s the long count is 0 and lines fall from c at time = a to 0 at time = s. Beyond s, time is
// about longs + frame - lines * d. With a = 1, b = 2, c = 100, d = 0.5, s is 51: time 11 gives 0
// and 80; time 100 gives frame 52, u = 48, then 49 and 2.
int HVXCAM::getExpSetting(double time, double a, double b, double c, double d,
                          uint32_t* long_count, uint32_t* line_count) {
  hvxccd_log(4, "HVXCCD|HVXCAM|getExpSetting");
  const double s = c * d + a;
  int64_t longs = 0;
  int64_t lines = 0;
  if (time <= s) {
    // With d = 0 the quotient is infinite or NaN; truncate turns both into a bounded integer, and
    // the limits further down do the rest.
    lines = truncate(c - (time - a) / d);
  } else {
    const double frame = b + s - a;
    const double u = time - frame;
    // One more than the whole part of u, so the long count overshoots by up to 1 and the line
    // count takes the excess back. Just above s, u can be zero or negative, and then a single long
    // count is used.
    longs = u > 0 ? static_cast<int64_t>(static_cast<uint32_t>(truncate(u))) + 1 : 1;
    lines = truncate((time - static_cast<double>(longs) - frame) / -d);
  }
  // The upper limit comes before the lower one, so a negative c also ends at 0 lines.
  if (static_cast<double>(lines) > c) lines = truncate(c);
  if (lines < 0) lines = 0;
  if (long_count) *long_count = static_cast<uint32_t>(longs);
  if (line_count) *line_count = static_cast<uint32_t>(std::min<int64_t>(lines, UINT32_MAX));
  return 0;
}

uint16_t HVXCAM::readCoolerAdc(hvxccd_handle* handle) {
  // Zeroed so that a read that delivers nothing yields 0. The length asked for is capped at this
  // buffer, whatever intinlen holds.
  uint8_t buffer[64] = {};
  readInterrupt(handle, std::min<uint32_t>(intinlen, sizeof buffer), buffer);
  // Byte 0 is skipped; the reading is in bytes 1 and 2, high byte first.
  return static_cast<uint16_t>(buffer[1] * 256 + buffer[2]);
}

double HVXCAM::readChipTemperature(hvxccd_handle* handle) {
  // The 16 bits are a signed number: 0xFF38 is -200, which scales to -204.8 and is cut to -204
  // millivolts before the conversion.
  const int16_t adc = static_cast<int16_t>(readCoolerAdc(handle));
  const int16_t millivolts = static_cast<int16_t>(static_cast<int32_t>(adc * 1.024));
  return millivoltToCelsius(millivolts);
}

// Common path of the LowLevel commands below: one request, 0xD1, with the command told by the
// first payload byte. The callers build payloads of 16 bytes, or 32 for LowLevelA4_EX, with unused
// bytes 0.
int HVXCAM::lowLevel(hvxccd_handle* handle, const uint8_t* payload, uint16_t length) {
  return vendTXD_Ex(handle, 0xD1, 0, 0, payload, length);
}

namespace {

void log_result(const char* label, int result) {
  hvxccd_log(4, "HVXCCD|HVXCAM|%s|ret %d", label, result);
}

}  // namespace

int HVXCAM::LowLevelA0(hvxccd_handle* handle, uint8_t mode, uint16_t w1, uint16_t w2,
                       uint8_t b) {
  uint8_t p[16] = {0xA0, mode};
  put16(&p[2], w1);
  put16(&p[4], w2);
  p[6] = b;
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA0", r);
  hvxccd_log(4, "HVXCCD|HVXCAM|LowLevelA0|ret   0=%x  1=%x  2=%x 3=%x 4=%x 5=%x 6=%x", p[0], p[1],
             p[2], p[3], p[4], p[5], p[6]);
  return r;
}

int HVXCAM::LowLevelA1(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xA1, b};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA1", r);
  return r;
}

int HVXCAM::LowLevelA2(hvxccd_handle* handle, uint8_t mode, uint16_t w1, uint16_t w2,
                       uint16_t w3, uint16_t w4) {
  uint8_t p[16] = {0xA2, mode};
  put16(&p[2], w1);
  put16(&p[4], w2);
  put16(&p[6], w3);
  put16(&p[8], w4);
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA2 Resolution", r);
  return r;
}

// The 32-bit value starts at offset 1, right after the command byte. put32 writes it byte by byte,
// so the odd offset raises no alignment problem.
int HVXCAM::LowLevelA3(hvxccd_handle* handle, uint32_t d) {
  uint8_t p[16] = {0xA3};
  put32(&p[1], d);
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA3 ExposeTime", r);
  return r;
}

int HVXCAM::LowLevelA4(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3,
                       uint16_t w4, uint16_t w5, uint16_t w6) {
  uint8_t p[16] = {0xA4};
  const uint16_t w[] = {w1, w2, w3, w4, w5, w6};
  // Word i sits at offset 1 + 2 * i, so the six words fill bytes 1 to 12 and bytes 13 to 15 stay
  // 0.
  for (int i = 0; i < 6; ++i) put16(&p[1 + 2 * i], w[i]);
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA4 Gain ", r);
  return r;
}

int HVXCAM::LowLevelA4_EX(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3,
                          uint16_t w4, uint16_t w5, uint16_t w6, uint16_t w7, uint16_t w8) {
  // Eight words reach up to byte 16, one past a 16-byte payload, hence the 32 bytes. The command
  // byte is the same 0xA4 as in the six-word form.
  uint8_t p[32] = {0xA4};
  const uint16_t w[] = {w1, w2, w3, w4, w5, w6, w7, w8};
  for (int i = 0; i < 8; ++i) put16(&p[1 + 2 * i], w[i]);
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA4_EX Gain ", r);
  return r;
}

int HVXCAM::LowLevelA5(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xA5, b};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA5", r);
  return r;
}

int HVXCAM::LowLevelA6(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xA6, b};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA6 exp_single", r);
  return r;
}

int HVXCAM::LowLevelA7(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xA7, b};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA7 Bit ", r);
  return r;
}

int HVXCAM::LowLevelA8(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3,
                       uint16_t w4, uint16_t w5, uint16_t w6) {
  uint8_t p[16] = {0xA8};
  const uint16_t w[] = {w1, w2, w3, w4, w5, w6};
  for (int i = 0; i < 6; ++i) put16(&p[1 + 2 * i], w[i]);
  const int r = lowLevel(handle, p, sizeof p);
  hvxccd_log(4, "HVXCCD|HVXCAM|LowLevelA8 OffSet  ret %d", r);
  return r;
}

int HVXCAM::LowLevelA9(hvxccd_handle* handle, uint8_t b, uint32_t d) {
  uint8_t p[16] = {0xA9, b};
  put32(&p[2], d);
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelA9 DDR", r);
  return r;
}

int HVXCAM::LowLevelAB(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xAB, b};
  return lowLevel(handle, p, sizeof p);
}

int HVXCAM::LowLevelAC(hvxccd_handle* handle, uint8_t b1, uint8_t b2) {
  const uint8_t p[16] = {0xAC, b1, b2};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelAC", r);
  return r;
}

int HVXCAM::LowLevelAD(hvxccd_handle*) { return 0; }

int HVXCAM::LowLevelAE(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xAE, b};
  const int r = lowLevel(handle, p, sizeof p);
  log_result("LowLevelAE CyclePump", r);
  return r;
}

int HVXCAM::LowLevelB0(hvxccd_handle* handle, uint8_t b) {
  const uint8_t p[16] = {0xB0, b};
  return lowLevel(handle, p, sizeof p);
}

// Byte 1 holds b, and the two 32-bit values follow at bytes 2 to 5 and 6 to 9, high byte first.
int HVXCAM::LowLevelB1(hvxccd_handle* handle, uint8_t b, uint32_t d1, uint32_t d2) {
  uint8_t p[16] = {0xB1, b};
  put32(&p[2], d1);
  put32(&p[6], d2);
  return lowLevel(handle, p, sizeof p);
}

// Data and register travel in the request's own parameters, data first; the payload is just a
// single zero byte. The result of the transfer is not reported.
void HVXCAM::WriteTitanFPGA(hvxccd_handle* handle, uint8_t reg, uint8_t data) {
  const uint8_t zero = 0;
  vendTXD_Ex(handle, 0xB9, data, reg, &zero, 1);
  hvxccd_log(4, "HVXCCD|HVXCAM|WriteTitanFPGA|END");
}

// Returns 0 when the request fails, which a caller cannot tell from a register that holds 0.
uint8_t HVXCAM::readTitanFPGA(hvxccd_handle* handle, uint8_t reg) {
  uint8_t value = 0;
  return vendRXD_Ex(handle, 0xBC, 0, reg, &value, 1) == 0 ? value : 0;
}

// Same request as readTitanFPGA, with 1 instead of 0 in the parameter before the register.
uint8_t HVXCAM::readTitanFPGA1(hvxccd_handle* handle, uint8_t reg) {
  uint8_t value = 0;
  return vendRXD_Ex(handle, 0xBC, 1, reg, &value, 1) == 0 ? value : 0;
}

void HVXCAM::writeCmosRegister8(hvxccd_handle* handle, uint16_t reg, uint16_t data) {
  // Just the low byte of data is sent, although the parameter is 16 bits wide.
  const uint8_t byte = static_cast<uint8_t>(data);
  vendTXD_Ex(handle, 0xB8, 0x81, reg, &byte, 1);
}

int HVXCAM::i2cWrite16(hvxccd_handle* handle, uint16_t reg, uint16_t data) {
  const uint8_t bytes[2] = {highByte16(data), lowByte16(data)};
  return vendTXD_Ex(handle, 0xBB, 0, reg, bytes, 2);
}

int HVXCAM::i2cRead16(hvxccd_handle* handle, uint16_t reg) {
  uint8_t bytes[2] = {};
  const int r = vendRXD_Ex(handle, 0xB7, 0, reg, bytes, 2);
  // One return value serves for both: 0 to 65535 is the register, high byte first (0x12, 0x34 give
  // 4660), while a nonzero result of the request is passed on as it is.
  return r == 0 ? bytes[0] * 256 + bytes[1] : r;
}

// With a null status the request is still made and its result returned. Otherwise the fields are
// filled whatever the result, from a buffer that starts zeroed, so the caller has to look at the
// return value before using them.
int HVXCAM::readLowLevelStatus(hvxccd_handle* handle, LowLevelStatus* status) {
  uint8_t b[64] = {};
  const int r = vendRXD_Ex(handle, 0xD2, 0, 0, b, sizeof b);
  if (!status) return r;
  LowLevelStatus& s = *status;
  s.status0 = b[0];
  s.long1 = get32(&b[1]);
  s.long5 = get32(&b[5]);
  s.byte9 = b[9];
  s.byte10 = b[10];
  s.byte11 = b[11];
  s.byte12 = b[12];
  s.word22 = get16(&b[22]);
  s.word24 = get16(&b[24]);
  s.byte17 = b[17];
  s.byte18 = b[18];
  // A 24-bit number, high byte first: bytes 1, 2, 3 give 66051.
  s.triple19 = static_cast<uint32_t>(b[19]) << 16 | static_cast<uint32_t>(b[20]) << 8 | b[21];
  // Signed tenths: 0xFF38 is -200 and becomes -20.0. Without the int16_t cast it would read as
  // 6533.6.
  s.tenths13 = static_cast<int16_t>(get16(&b[13])) / 10.0;
  s.tenths15 = static_cast<int16_t>(get16(&b[15])) / 10.0;
  s.word28 = get16(&b[28]);
  s.word30 = get16(&b[30]);
  s.byte32 = b[32];
  s.byte33 = b[33];
  std::memcpy(s.bytes38, &b[38], sizeof s.bytes38);
  s.byte46 = b[46];
  s.byte47 = b[47];
  std::memcpy(s.bytes48, &b[48], sizeof s.bytes48);
  return r;
}

// The buffer needs room for 64 bytes, which the test output shows as 8 lines of 8.
int HVXCAM::readDebugBlockD3(hvxccd_handle* handle, uint8_t* buffer) {
  const int r = vendRXD_Ex(handle, 0xD3, 0, 0, buffer, 64);
  if (is_test_sdk) DebugBufferInLine8(buffer, 8);
  return r;
}

int HVXCAM::readStatusD5(hvxccd_handle* handle, uint16_t item, uint8_t* buffer) {
  if (usbtype == 3) {
    // The block lands only when all of it came: a camera that does not answer leaves the
    // caller's prepared bytes, whose first byte 0 reads as "no sensor".
    uint8_t block[64] = {};
    const int r = vendRXD_Ex(handle, 0xD5, 0, item, block, sizeof block);
    if (r == 0 && buffer) std::memcpy(buffer, block, sizeof block);
    return r;
  }
  // Any other link type sends nothing, leaves the buffer as it was and returns 0.
  if (usbtype != 5) return 0;
  // For usbtype 5 the handle is really a pointer to the PCIe link, so this cast must stay behind
  // the check above.
  PcieCameraLink* link = reinterpret_cast<PcieCameraLink*>(handle);
  // Register 10 is pulsed, 1 and then 0, before the command goes out; the two writes must keep
  // this order.
  PcieWriteRegister(link, 10, 1);
  PcieWriteRegister(link, 10, 0);
  uint8_t payload[64] = {};
  uint8_t reply[80] = {};
  // Over PCIe every item is read through the same command (index and value 14).
  const int r = static_cast<int>(VendCommand(link, 0xD5, 14, 14, 16, payload, reply, 3000));
  // The reply holds 80 bytes and the caller gets the first 64. Unlike on the USB path, the copy
  // does not depend on the result.
  if (buffer) std::memcpy(buffer, reply, 64);
  return r;
}

// Sends a fixed 64 bytes, so data must point to at least that many.
int HVXCAM::writeCommandD6(hvxccd_handle* handle, uint16_t item, const uint8_t* data) {
  return vendTXD_Ex(handle, 0xD6, 0, item, data, 64);
}

// Reads one 64-byte page into the buffer, which must have that room. With the test switch on, the
// buffer is logged before and after the request, so the two dumps show what the read changed.
int HVXCAM::readFlashPage(hvxccd_handle* handle, uint8_t* buffer, uint16_t page) {
  prepareFlashBuffer(buffer);
  if (is_test_sdk) {
    hvxccd_log(4, "HVXCCD|read from <<");
    DebugBufferInLine8(buffer, 8);
  }
  const int r = vendRXD_Ex(handle, 0xE4, 64, page, buffer, 64);
  if (is_test_sdk) {
    hvxccd_log(4, "HVXCCD|read end");
    DebugBufferInLine8(buffer, 8);
  }
  return r;
}

int HVXCAM::writeFlashPage(hvxccd_handle* handle, const uint8_t* buffer, uint16_t page) {
  if (is_test_sdk) {
    hvxccd_log(4, "HVXCCD|write to >>");
    DebugBufferInLine8(buffer, 8);
  }
  vendTXD_Ex(handle, 0xE5, 0, page, buffer, 64);
  // The camera writes its flash page before it takes the next request.
  hvxccd_sleepMs(1000);
  if (is_test_sdk) hvxccd_log(4, "HVXCCD|write end");
  return CheckFlashConfigBuffCode(buffer);
}

// The pairs are register and value, written in table order. Register 119 is set first and cleared
// last, so the 1-then-0 pulse on 116 falls inside it; the repeated registers are therefore not
// duplicates to be merged. The call ends with a half-second wait.
void HVXCAM::initTitanFPGARegisters(hvxccd_handle* handle) {
  static constexpr uint8_t kPairs[][2] = {{110, 255}, {105, 1}, {106, 255}, {107, 0}, {108, 0},
                                          {119, 1},   {116, 1}, {116, 0},   {119, 0}};
  for (const auto& pair : kPairs) WriteTitanFPGA(handle, pair[0], pair[1]);
  hvxccd_sleepMs(500);
}

// Reads 8 * lines bytes, so the callers' 8 lines need a 64-byte buffer. A null buffer logs
// nothing.
void HVXCAM::DebugBufferInLine8(const uint8_t* buffer, uint32_t lines) {
  if (!buffer) return;
  for (uint32_t line = 0; line < lines; ++line) {
    const uint8_t* b = buffer + 8 * line;
    // Bytes that are not printable show as '.', so a line is never cut or garbled.
    const auto c = [](uint8_t v) { return std::isprint(v) ? static_cast<char>(v) : '.'; };
    hvxccd_log(4,
               "HVXCCD|DebugBufferInLine8| %02x %02x %02x %02x %02x %02x %02x %02x    "
               "%c%c%c%c%c%c%c%c ",
               b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], c(b[0]), c(b[1]), c(b[2]), c(b[3]),
               c(b[4]), c(b[5]), c(b[6]), c(b[7]));
  }
}

int HVXCAM::CheckFlashConfigBuffCode(const uint8_t*) {
  hvxccd_log(4, "HVXCCDD|CheckFlashConfigBuffCode Error ");
  return -1;
}

void HVXCAM::prepareFlashBuffer(uint8_t*) {}

int HVXCAM::ReadData_PCIE(hvxccd_handle*, uint8_t*, uint32_t, uint8_t) {
  hvxccd_log(4, "HVXCCD|HVXCAM|ReadData_PCIE|Begin");
  return -1;
}

int HVXCAM::WriteData_PCIE(hvxccd_handle*, const uint8_t*, uint32_t, uint8_t) {
  hvxccd_log(4, "HVXCCD|HVXCAM|WriteData_PCIE|Begin");
  return -1;
}

void HVXCAM::beep(uint32_t, uint32_t) {}
