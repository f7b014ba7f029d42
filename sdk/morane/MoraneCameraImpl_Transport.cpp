// The USB command layer: bulk transfers, bridge requests and their payloads, the camera
// commands of families 1, 2 and 5 in their framings, the information stream, the firmware
// upload and the housekeeping of the bridge (flush, ping, application start, ADC set-up),
// and the registers of family 4. None of these take the camera's lock: they run under the
// caller's lock or during open.

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>

#include "sdk/morane/MoraneCameraImpl.h"
#include "sdk/morane/Morane_Clock.h"
#include "sdk/morane/Morane_Device_Data.h"
#include "sdk/morane/Morane_Trace.h"
#include "sdk/usb/Usb_Library.h"

using Morane::byte_text;
using Morane::sleep_ms;
using Morane::trace_step;
using Morane::Trace_Call;

namespace {

// Low byte of one counter for the whole process, one step per bridge request.
std::atomic<uint32_t> request_sequence{0};

constexpr uint8_t kBridgeOut = 0x04;
constexpr uint8_t kBridgeIn = 0x86;
constexpr uint8_t kParallelIn = 0x88;
constexpr uint8_t kParallelOut = 0x02;
constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kFirmwareRequest = 0xA0;
constexpr uint16_t kCpuControl = 0xE600;
constexpr uint8_t kRegisterRequest = 0x7F;
constexpr unsigned kControlTimeoutMs = 3000;
constexpr uint32_t kMaxPayload = 240;  // the largest is a 172-byte configuration block
constexpr uint32_t kMaxReply = 252;    // the largest is the 128-byte information exchange
constexpr uint8_t kEepromAddress = 0x51;
constexpr uint8_t kCommandAddress = 0x40;  // family 1

void put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
  put16(at, v);
  put16(at + 2, v >> 16);
}

}  // namespace

bool MoraneCameraImpl::bulkWrite(uint8_t endpoint, const uint8_t* data, int length) {
  if (!handle) return false;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  int actual = 0;
  // The library does not write to the buffer of an OUT transfer.
  const int r = usb.bulk_transfer(handle, endpoint, const_cast<uint8_t*>(data), length, &actual,
                                  transferTimeout);
  if (r < 0) {
    trace_step("libusb_bulk_transfer -> %s", usb.error_name(r));
    return false;
  }
  return actual == length;
}

bool MoraneCameraImpl::bulkRead(uint8_t endpoint, size_t n, uint8_t* buffer) {
  if (!handle) return false;
  Orvix::Usb_Library& usb = Orvix::usb_library();
  const size_t chunk = static_cast<size_t>(std::min<int64_t>(maxPacketSize, INT_MAX));
  size_t got = 0;
  while (got < n) {
    const int ask = static_cast<int>(std::min(n - got, chunk));
    int actual = 0;
    const int r = usb.bulk_transfer(handle, endpoint, buffer + got, ask, &actual, transferTimeout);
    if (r < 0) {
      trace_step("libusb_bulk_transfer -> %s", usb.error_name(r));
      return false;
    }
    if (actual <= 0) {
      trace_step("libusb_bulk_transfer -> no data");
      return false;
    }
    got += static_cast<size_t>(actual);
  }
  return true;
}

bool MoraneCameraImpl::bridgeRequest(uint8_t code, bool replyFlag, uint8_t value, uint16_t argA,
                                     uint16_t argB, const uint8_t* payload, uint8_t* reply,
                                     uint32_t payloadLength, uint32_t n) {
  Trace_Call trace("bridgeRequest", "%d, %d, %d, %d, %d, %s, %u, %u", code, replyFlag ? 1 : 0,
                   value, argA, argB, byte_text(payload, payloadLength).text, payloadLength, n);
  if (payloadLength > kMaxPayload || n > kMaxReply) return trace.exit(false);
  uint8_t packet[16 + kMaxPayload];
  packet[0] = code;
  packet[1] = static_cast<uint8_t>(request_sequence.fetch_add(1, std::memory_order_relaxed));
  packet[2] = replyFlag ? 0xFF : 0x00;
  packet[3] = value;
  put16(packet + 4, argA);
  put16(packet + 6, argB);
  put32(packet + 8, n);
  put32(packet + 12, payloadLength);
  if (payloadLength > 0) std::memcpy(packet + 16, payload, payloadLength);
  if (!bulkWrite(kBridgeOut, packet, static_cast<int>(16 + payloadLength))) return trace.exit(false);
  if (n == 0 && !replyFlag) return trace.exit(true);
  // n + 4 bytes come back; bytes 1 to n are the reply, the others only have to arrive.
  uint8_t answer[kMaxReply + 4];
  if (!bulkRead(kBridgeIn, n + 4, answer)) return trace.exit(false);
  if (reply && n > 0) std::memcpy(reply, answer + 1, n);
  trace.step("reply %s", byte_text(answer + 1, n).text);
  return trace.exit(true);
}

bool MoraneCameraImpl::parRead(uint8_t* buffer, uint32_t n) {
  Trace_Call trace("parRead", "%u", n);
  if (!bridgeRequest(9, false, 0, static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n & 0xFFFF),
                     nullptr, nullptr, 0, 0))
    return trace.exit(false);
  // The bridge sends n + 1 bytes. Whole 512-byte packets go straight into the buffer; the rest
  // and the extra byte come through a scratch, so that exactly n bytes reach the caller.
  const size_t direct = (static_cast<size_t>(n) / 512) * 512;
  if (direct > 0 && !bulkRead(kParallelIn, direct, buffer)) return trace.exit(false);
  uint8_t tail[513];
  const size_t rest = n - direct + 1;
  if (!bulkRead(kParallelIn, rest, tail)) return trace.exit(false);
  std::memcpy(buffer + direct, tail, rest - 1);
  return trace.exit(true);
}

bool MoraneCameraImpl::parWrite(const uint8_t* frame, int length) {
  return bulkWrite(kParallelOut, frame, length) &&
         bridgeRequest(10, true, 0, 0, 0, nullptr, nullptr, 0, 0);
}

bool MoraneCameraImpl::setParTimeout(uint16_t ms) {
  return bridgeRequest(12, false, 0, ms, 0, nullptr, nullptr, 0, 0);
}

bool MoraneCameraImpl::i2cSetTimeout(uint16_t ms) {
  return bridgeRequest(12, false, 1, ms, 0, nullptr, nullptr, 0, 0);
}

bool MoraneCameraImpl::i2cSetSpeed(uint8_t speed) {
  return bridgeRequest(5, false, speed, 0, 0, nullptr, nullptr, 0, 0);
}

bool MoraneCameraImpl::i2cWrite(uint8_t address, const uint8_t* data, int length) {
  uint8_t payload[kMaxPayload];
  if (length < 0 || static_cast<uint32_t>(length) + 1 > kMaxPayload) return false;
  payload[0] = static_cast<uint8_t>(address << 1);
  if (length > 0) std::memcpy(payload + 1, data, static_cast<size_t>(length));
  return bridgeRequest(4, true, 0, 0, 1, payload, nullptr, static_cast<uint32_t>(length) + 1, 0);
}

bool MoraneCameraImpl::i2cRead(uint8_t address, uint8_t* buffer, uint32_t n) {
  const uint8_t select = static_cast<uint8_t>((address << 1) | 1);
  return bridgeRequest(4, true, 0, 0, 1, &select, buffer, 1, n);
}

// The EEPROM takes a two-byte address; the high byte always travels as 0.
bool MoraneCameraImpl::eepRead(unsigned address, uint8_t* buffer, uint32_t n) {
  Trace_Call trace("eepRead", "%u, %u", address, n);
  const uint8_t at[2] = {0, static_cast<uint8_t>(address & 0xFF)};
  const bool ok = i2cWrite(kEepromAddress, at, 2) && i2cRead(kEepromAddress, buffer, n);
  if (ok) trace.step("read %s", byte_text(buffer, n).text);
  return trace.exit(ok);
}

// Five (mask, value) pairs, one per port: lines whose mask bit is set keep their state.
bool MoraneCameraImpl::sendPortPairs(uint8_t code, const uint8_t (&pairs)[10]) {
  uint8_t payload[16] = {};
  std::memcpy(payload, pairs, sizeof pairs);
  return bridgeRequest(code, false, 0, 0, 0, payload, nullptr, code == 1 ? 16 : 10, 0);
}

namespace {

void untouched_ports(uint8_t (&pairs)[10]) {
  for (int i = 0; i < 5; ++i) {
    pairs[2 * i] = 0xFF;
    pairs[2 * i + 1] = 0x00;
  }
}

}  // namespace

bool MoraneCameraImpl::setPortDirection(int port, uint8_t value) {
  if (port < 0 || port > 4) return false;
  uint8_t pairs[10];
  untouched_ports(pairs);
  pairs[2 * port] = 0x00;
  pairs[2 * port + 1] = value;
  return sendPortPairs(2, pairs);
}

bool MoraneCameraImpl::setPortState(int port, uint8_t value) {
  if (port < 0 || port > 4) return false;
  uint8_t pairs[10];
  untouched_ports(pairs);
  pairs[2 * port] = 0x00;
  pairs[2 * port + 1] = value;
  return sendPortPairs(1, pairs);
}

bool MoraneCameraImpl::setIODir(int line, bool output) {
  if (line < 0 || line >= 40) return false;
  uint8_t pairs[10];
  untouched_ports(pairs);
  const uint8_t bit = static_cast<uint8_t>(1u << (line % 8));
  pairs[2 * (line / 8)] = static_cast<uint8_t>(~bit);
  pairs[2 * (line / 8) + 1] = output ? bit : 0;
  return sendPortPairs(2, pairs);
}

bool MoraneCameraImpl::setIOState(int line, bool high) {
  if (line < 0 || line >= 40) return false;
  uint8_t pairs[10];
  untouched_ports(pairs);
  const uint8_t bit = static_cast<uint8_t>(1u << (line % 8));
  pairs[2 * (line / 8)] = static_cast<uint8_t>(~bit);
  pairs[2 * (line / 8) + 1] = high ? bit : 0;
  return sendPortPairs(1, pairs);
}

bool MoraneCameraImpl::getIOState(int line, int* out) {
  if (line < 0 || line >= 40) return false;
  uint8_t state[5] = {};
  if (!bridgeRequest(3, false, 0, 0, 0, nullptr, state, 0, 5)) return false;
  if (out) *out = (state[line / 8] >> (line % 8)) & 1;
  return true;
}

bool MoraneCameraImpl::spiInit() {
  uint8_t pairs[10];
  untouched_ports(pairs);
  pairs[0] = 0x1F;
  pairs[1] = family == 3 ? 0xC0 : 0x80;
  if (!sendPortPairs(1, pairs)) return false;
  untouched_ports(pairs);
  pairs[0] = 0x0F;
  pairs[1] = 0xE0;
  return sendPortPairs(2, pairs);
}

// A 4-bit register number and a 12-bit value, most significant first.
bool MoraneCameraImpl::spiWrite(int reg, unsigned value) {
  Trace_Call trace("spiWrite", "%d, %u", reg, value);
  const uint8_t word[2] = {static_cast<uint8_t>(((reg & 0x0F) << 4) | ((value >> 8) & 0x0F)),
                           static_cast<uint8_t>(value & 0xFF)};
  uint8_t ignored[2];
  return trace.exit(bridgeRequest(6, false, 1, 0, 1, word, ignored, 2, 2));
}

bool MoraneCameraImpl::parInit(int kind) {
  if (kind == 1) return parInitBlock(Morane::parallel_block_p1());
  if (kind == 9) return parInitBlock(Morane::parallel_block_p9());
  return false;
}

bool MoraneCameraImpl::parInitBlock(const Morane::Device_Image& block) {
  if (!block.genuine) {
    trace_step("configuration block is a placeholder, not sent");
    return fail(kNoParallelBlocks);
  }
  const auto bytes = block.bytes;
  if (bytes.empty()) return false;
  const uint32_t length = (bytes[0] & 0x80) ? 172 : 152;
  if (bytes.size() < length) return false;
  return bridgeRequest(8, true, 0, 0, 0, bytes.data(), nullptr, length, 0);
}

bool MoraneCameraImpl::sendCommand(uint8_t code, const uint8_t* payload, uint8_t* reply,
                                   int payloadLength, int replyLength) {
  Trace_Call trace("sendCommand", "%d, %s, %d, %d", code,
                   byte_text(payload, static_cast<size_t>(std::max(payloadLength, 0))).text,
                   payloadLength, replyLength);
  if (payloadLength < 0 || replyLength < 0 || payloadLength > 32 || replyLength > 128)
    return trace.exit(false);
  const size_t p = static_cast<size_t>(payloadLength);
  const size_t r = static_cast<size_t>(replyLength);
  bool ok = false;
  switch (family) {
    case 2: {
      // The letters of "CMD" and the code, each followed by a zero byte, then the payload;
      // the frame length is always even.
      uint8_t frame[8 + 32 + 1] = {'C', 0, 'M', 0, 'D', 0, code, 0};
      if (p > 0) std::memcpy(frame + 8, payload, p);
      size_t length = 8 + p;
      if (p % 2 != 0) frame[length++] = 0;
      ok = parWrite(frame, static_cast<int>(length));
      if (code == 55) sleep_ms(100);
      if (ok && reply) ok = parRead(reply, static_cast<uint32_t>(r));
      break;
    }
    case 1: {
      uint8_t frame[4 + 32] = {'H', 'S', 'C', code};
      if (p > 0) std::memcpy(frame + 4, payload, p);
      ok = i2cWrite(kCommandAddress, frame, static_cast<int>(4 + p));
      if (code == 55) sleep_ms(100);
      if (ok && reply) {
        // One meaningful byte per 16-bit transfer.
        ok = parRead(reply, static_cast<uint32_t>(r));
        for (size_t i = 0; ok && i < r / 2; ++i) reply[i] = reply[2 * i];
      }
      break;
    }
    case 5: {
      // "CMD", the code and the payload go out in one exchange of the whole buffer; the
      // answer is the bytes after where the payload went.
      uint8_t buffer[4 + 32 + 128] = {'C', 'M', 'D', code};
      const size_t length = 4 + p + r;
      if (p > 0) std::memcpy(buffer + 4, payload, p);
      ok = bridgeRequest(6, false, 2, 3, 1, buffer, buffer, static_cast<uint32_t>(length),
                         static_cast<uint32_t>(length));
      if (ok && reply && r > 0) std::memcpy(reply, buffer + 4 + p, r);
      break;
    }
    default:
      // Families 3 and 4 have no camera commands.
      trace.step("Assertion failed (%s, %d)", "moraneccdusb", __LINE__);
      fail("Unsupported operation");
      return trace.exit(false);
  }
  if (ok && reply) trace.step("reply %s", byte_text(reply, r).text);
  return trace.exit(ok);
}

bool MoraneCameraImpl::sendSimpleCommand(uint8_t code) {
  return sendCommand(code, nullptr, nullptr, 0, 0);
}

bool MoraneCameraImpl::sendWordCommand(uint8_t code, uint16_t word) {
  uint8_t payload[2];
  if (family == 5) {
    payload[0] = static_cast<uint8_t>(word >> 8);
    payload[1] = static_cast<uint8_t>(word);
  } else {
    payload[0] = static_cast<uint8_t>(word);
    payload[1] = static_cast<uint8_t>(word >> 8);
  }
  return sendCommand(code, payload, nullptr, 2, 0);
}

bool MoraneCameraImpl::sendWordQuery(uint8_t code, uint16_t word, uint8_t* reply,
                                     int replyLength) {
  const uint8_t payload[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
  return sendCommand(code, payload, reply, 2, replyLength);
}

bool MoraneCameraImpl::readInfo(uint8_t* buffer, uint32_t n) {
  if (family == 1 || family == 2) return parRead(buffer, n);
  if (family == 5) return bridgeRequest(6, false, 2, 3, 1, buffer, buffer, n, n);
  return false;
}

bool MoraneCameraImpl::readInfoWord(unsigned* out) {
  if (family == 1) {
    uint8_t b[4] = {};
    if (!readInfo(b, 4)) return false;
    *out = b[0] + 256u * b[2];
    return true;
  }
  uint8_t b[2] = {};
  if (!readInfo(b, 2)) return false;
  *out = b[0] | (static_cast<unsigned>(b[1]) << 8);
  return true;
}

// Each character travels in a 16-bit transfer: two bytes are read into the current position
// and the position moves on by one, so the second byte is overwritten by the next read.
bool MoraneCameraImpl::readInfoString(uint8_t* buffer, int size) {
  for (int taken = 0; taken < size - 3; ++taken) {
    if (!readInfo(buffer + taken, 2)) return false;
    if (buffer[taken] == 0) break;
  }
  return true;
}

bool MoraneCameraImpl::writeFW() {
  Trace_Call trace("writeFW");
  const Morane::Device_Image firmware = Morane::bridge_firmware();
  if (!firmware.genuine) {
    // Checked before the halt, so that the bridge keeps the program it has.
    trace.step("bridge firmware is a placeholder, not sent");
    return trace.exit(fail(kNoBridgeFirmware));
  }
  Orvix::Usb_Library& usb = Orvix::usb_library();
  unsigned char halt = 0x01;
  int r = usb.control_transfer(handle, kVendorOut, kFirmwareRequest, kCpuControl, 0, &halt, 1,
                               kControlTimeoutMs);
  trace.step("cpu stopped %d", r);
  if (r < 1) return trace.exit(false);

  const auto image = firmware.bytes;
  size_t at = 0;
  int records = 0;
  for (;;) {
    if (at >= image.size()) {
      trace.step("incomplete firmware upload");  // the image has no end record
      return trace.exit(false);
    }
    const uint8_t length = image[at];
    if (length == 0) break;
    if (at + 3 + length > image.size()) {
      trace.step("incomplete firmware upload");
      return trace.exit(false);
    }
    const uint16_t address = static_cast<uint16_t>(image[at + 1] | (image[at + 2] << 8));
    unsigned char data[255];
    std::memcpy(data, image.data() + at + 3, length);
    r = usb.control_transfer(handle, kVendorOut, kFirmwareRequest, address, 0, data, length,
                             kControlTimeoutMs);
    if (r != length) {
      trace.step("incomplete firmware upload");
      return trace.exit(false);
    }
    at += 3u + length;
    ++records;
  }
  unsigned char run = 0x00;
  r = usb.control_transfer(handle, kVendorOut, kFirmwareRequest, kCpuControl, 0, &run, 1,
                           kControlTimeoutMs);
  trace.step("cpu started %d", r);
  trace.step("%d records", records);
  return trace.exit(r == 1);
}

void MoraneCameraImpl::flush() {
  Trace_Call trace("flush");
  transferTimeout = 100;
  size_t drained = 0;
  if (family == 3) {
    uint8_t* block = reinterpret_cast<uint8_t*>(frameStorage(100000));
    while (block && parRead(block, 200000)) drained += 200000;
  }
  uint8_t byte = 0;
  while (parRead(&byte, 1)) ++drained;
  transferTimeout = 30000;
  trace.step("%zu bytes flushed", drained);
}

bool MoraneCameraImpl::ping() {
  Trace_Call trace("ping");
  switch (family) {
    case 1:
    case 2: {
      const uint8_t command = family == 1 ? 17 : 80;
      const uint8_t last = family == 1 ? 109 : 104;  // probes 'd' to 'm', or 'd' to 'h'
      const unsigned waitMs = family == 1 ? 50 : 20;
      for (uint8_t probe = 100; probe <= last; ++probe) {
        const bool sent = sendCommand(command, &probe, nullptr, 1, 0);
        sleep_ms(waitMs);
        uint8_t answer[2] = {};
        const bool read = parRead(answer, 2);
        const uint8_t expected = family == 1 ? probe : static_cast<uint8_t>(probe + 1);
        if (sent && read && answer[0] == expected) {
          trace.step("ping ok");
          return trace.exit(true);
        }
      }
      return trace.exit(false);
    }
    case 3: {
      uint8_t id[2] = {};
      if (!eepRead(3, id, 2)) return trace.exit(false);
      const unsigned pid = id[0] | (id[1] << 8);
      const bool ok = pid == 0xDF2E || pid == 0xDF2F;
      if (ok) trace.step("ping ok");
      return trace.exit(ok);
    }
    case 5: {
      const uint8_t probe[2] = {0x00, 0x7B};
      uint8_t answer[2] = {};
      if (!sendCommand(253, probe, answer, 2, 2)) return trace.exit(false);
      if (answer[0] != probe[0] || answer[1] != probe[1]) {
        trace.step("kernel ping failed (%d %d)", answer[0], answer[1]);
        return trace.exit(false);
      }
      trace.step("kernel ping ok");
      answer[0] = answer[1] = 0;
      if (!sendCommand(80, probe, answer, 2, 2)) return trace.exit(false);
      if (answer[0] != 0x00 || answer[1] != 0x7C) {
        trace.step("application ping failed (%d %d)", answer[0], answer[1]);
        return trace.exit(false);
      }
      trace.step("application ping ok");
      return trace.exit(true);
    }
    default:
      return trace.exit(false);
  }
}

bool MoraneCameraImpl::appInit() {
  Trace_Call trace("appInit");
  if (!sendSimpleCommand(44)) return trace.exit(false);
  bool read = false;
  uint8_t answer[2] = {};
  {
    Morane::Trace_Mute mute;
    const uint32_t n = family == 5 ? 1 : 2;
    for (int poll = 0; poll < 64; ++poll) {
      sleep_ms(10);
      answer[0] = answer[1] = 0;
      read = readInfo(answer, n);
      if (!read || answer[0] == 'I') break;
    }
  }
  const bool ok = read && answer[0] == 'I';
  trace.step(ok ? "APPINIT completed" : "failed to get APPINIT completion status");
  return trace.exit(ok);
}

// Eight 16-bit words from the EEPROM, clocked into the ADC most significant bit first:
// line 2 selects, line 5 carries the bit, line 6 is the clock.
bool MoraneCameraImpl::setADC() {
  Trace_Call trace("setADC");
  uint8_t words[16] = {};
  if (!eepRead(10, words, 16)) return trace.exit(false);
  Morane::Trace_Mute mute;
  for (int w = 0; w < 8; ++w) {
    const unsigned value = (words[2 * w] << 8) | words[2 * w + 1];
    if (!setIOState(6, false) || !setIOState(2, false)) return trace.exit(false);
    for (int bit = 15; bit >= 0; --bit)
      if (!setIOState(5, (value >> bit) & 1) || !setIOState(6, true) || !setIOState(6, false))
        return trace.exit(false);
    if (!setIOState(2, true)) return trace.exit(false);
  }
  return trace.exit(true);
}

bool MoraneCameraImpl::writeRegister(uint32_t address, uint32_t value) {
  unsigned char data[4];
  put32(data, value);
  const int r = Orvix::usb_library().control_transfer(
      handle, kVendorOut, kRegisterRequest, static_cast<uint16_t>(address & 0xFFFF),
      static_cast<uint16_t>(address >> 16), data, 4, kControlTimeoutMs);
  return r == 4;
}

uint32_t MoraneCameraImpl::readRegister(uint32_t address) {
  unsigned char data[4] = {};
  const int r = Orvix::usb_library().control_transfer(
      handle, kVendorIn, kRegisterRequest, static_cast<uint16_t>(address & 0xFFFF),
      static_cast<uint16_t>(address >> 16), data, 4, kControlTimeoutMs);
  if (r != 4) return 0;
  return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

bool MoraneCameraImpl::writeAbsValue(uint32_t address, float value) {
  return writeRegister(address, std::bit_cast<uint32_t>(value));
}

float MoraneCameraImpl::readAbsValue(uint32_t address) {
  return std::bit_cast<float>(readRegister(address));
}
