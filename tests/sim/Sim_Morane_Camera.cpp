/*
 * Plays the device end of a USB camera so that a host driver can be run without hardware, with
 * `family` choosing the wire protocol. Control transfers load bridge firmware or, for family 4,
 * reach registers. The bridge must be halted, loaded and started before bulk traffic is accepted.
 * Bulk writes then carry bridge requests or command frames, which end in command() or spi() and
 * leave bytes in the reply queue or the parallel queue, and bulk_in() drains those queues.
 * Scripted faults are consulted on the way in, and protocol misuse is mostly recorded in
 * protocol_errors rather than refused.
 */
#include "sim/Sim_Morane_Camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Sim {

namespace {

constexpr uint8_t kPad = 0xEE;        // the byte after each meaningful byte of family 1
constexpr uint8_t kExtraByte = 0xA5;  // the byte the bridge sends beyond a grant

// Payload lengths of the family-5 commands, which travel in one exchange with their reply.
int family5_payload(uint8_t code) {
  // The length tells handle_exchange() where the command ends and its answer begins. Code 6 has 16
  // bytes, so an answer would start at byte 4 + 16 = 20. A code missing here gives -1, which the
  // caller reports and then treats as no payload.
  switch (code) {
    case 2: case 55: case 56: case 80: case 131: case 132: case 136: case 253: return 2;
    case 6: return 16;
    case 140: return 18;
    case 1: case 4: case 5: case 20: case 21: case 22: case 23: case 24: case 44: case 52:
    case 53: case 54: case 57: case 62: case 130: case 135: case 141: case 145: return 0;
    default: return -1;
  }
}

// High byte first, and bits above the low 16 are dropped: 300 (0x012C) is appended as 01 2C.
void put_be(std::vector<uint8_t>& v, unsigned w) {
  v.push_back(static_cast<uint8_t>(w >> 8));
  v.push_back(static_cast<uint8_t>(w));
}

// Low byte first: 300 (0x012C) is appended as 2C 01.
void put_le(std::vector<uint8_t>& v, unsigned w) {
  v.push_back(static_cast<uint8_t>(w));
  v.push_back(static_cast<uint8_t>(w >> 8));
}

}  // namespace

// Fills the EEPROM and the family's identity with defaults. The product sits in EEPROM bytes 3 and
// 4, the serial in 5, 6, 8 and 9, and the ADC words in 10 to 25, so these areas do not overlap and
// can be changed separately.
Sim_Morane_Camera::Sim_Morane_Camera(int family_, uint16_t product) : family(family_) {
  vendor_id = kVendor;
  product_id = product;
  bcd_usb = 0x0200;
  set_eeprom_word(3, product);
  set_serial(0x00012345);
  set_adc_words({0x1234, 0x0FED, 0x8001, 0x7FFE, 0x0000, 0xFFFF, 0xA5A5, 0x5A5A});
  // Stored high byte first, the order command 141 sends it in: 412 (0x019C) becomes 01 9C at bytes
  // 6 and 7.
  const uint16_t record[8] = {0x58, 0x0001, 10, 412, 0x58, 0x0002, 20, 300};
  for (int i = 0; i < 8; ++i) {
    adc_record[2 * i] = static_cast<uint8_t>(record[i] >> 8);
    adc_record[2 * i + 1] = static_cast<uint8_t>(record[i]);
  }
  if (family == 2) identity.flags = 0x0080;  // a shutter, a guide port
  if (family == 5) {
    identity.version_major = 2;
    identity.version_minor = 1;
    identity.flags = 0x0A00;  // GPIO lines, 8-bit mode, a guide port
  }
  // The EEPROM holds a snapshot of `descriptor`, while spi() reads the fields directly for the
  // image size. After a change to `descriptor`, write_descriptor() has to run again or the two
  // disagree.
  if (family == 3) write_descriptor();
  if (family == 4) {
    registers[0x1F60] = 0x01030005;  // version 1.3, revision 5
    registers[0x1F20] = 0x00C0FFEE;
    registers[0x082C] = 2954;  // 295.4 K
  }
}

// The address counts bytes, not words, and the low byte goes first. Both addresses wrap at 64 KiB,
// so a word at 0xFFFF has its high byte at 0.
void Sim_Morane_Camera::set_eeprom_word(unsigned address, uint16_t value) {
  eeprom[address & 0xFFFF] = static_cast<uint8_t>(value);
  eeprom[(address + 1) & 0xFFFF] = static_cast<uint8_t>(value >> 8);
}

// The two halves are not adjacent, because byte 7 lies between them. For 0x00012345, bytes 5 and 6
// hold 45 23, and bytes 8 and 9 hold 01 00.
void Sim_Morane_Camera::set_serial(uint32_t serial) {
  set_eeprom_word(5, static_cast<uint16_t>(serial));
  set_eeprom_word(8, static_cast<uint16_t>(serial >> 16));
}

// Overwrites the five bytes 0xE8 to 0xEC; the code is cut to its low byte and lands at 0xEB.
void Sim_Morane_Camera::set_colour_record(int bayer_code) {
  const uint8_t record[5] = {0x84, 0xD9, 0x01, static_cast<uint8_t>(bayer_code), 0x00};
  std::memcpy(eeprom.data() + 0xE8, record, sizeof record);
}

// High byte first, unlike set_eeprom_word(): 0x1234 puts 12 at byte 10 and 34 at byte 11.
// adc_words() reads the same layout back, so the two must change together.
void Sim_Morane_Camera::set_adc_words(const std::array<uint16_t, 8>& words) {
  for (int i = 0; i < 8; ++i) {
    eeprom[10 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    eeprom[11 + 2 * i] = static_cast<uint8_t>(words[i]);
  }
}

std::array<uint16_t, 8> Sim_Morane_Camera::adc_words() const {
  std::array<uint16_t, 8> words{};
  for (int i = 0; i < 8; ++i)
    words[i] = static_cast<uint16_t>((eeprom[10 + 2 * i] << 8) | eeprom[11 + 2 * i]);
  return words;
}

// Both names end in a zero byte and have no fixed width, so the position of everything after them
// depends on their lengths.
void Sim_Morane_Camera::write_descriptor() {
  std::vector<uint8_t> d{descriptor.version_minor, descriptor.version_major};
  for (char c : descriptor.model) d.push_back(static_cast<uint8_t>(c));
  d.push_back(0);
  for (char c : descriptor.manufacturer) d.push_back(static_cast<uint8_t>(c));
  d.push_back(0);
  d.push_back(descriptor.flags);
  put_le(d, static_cast<uint16_t>(descriptor.pixels_x));
  put_le(d, static_cast<uint16_t>(descriptor.pixels_y));
  d.push_back(descriptor.pixel_size_x);
  d.push_back(descriptor.pixel_size_y);
  d.push_back(descriptor.max_bin_x);
  d.push_back(descriptor.max_bin_y);
  d.push_back(static_cast<uint8_t>(descriptor.precharge));
  // Pads or cuts to exactly 64 bytes, which occupy EEPROM bytes 42 to 105. The fixed fields and
  // the two terminators take 14 bytes, so names of up to 50 characters in total fit before the
  // last fields are lost.
  d.resize(64, 0);
  std::copy(d.begin(), d.end(), eeprom.begin() + 42);
}

// A value that can be computed from the position alone, so a misplaced pixel shows up. Pixel (2,
// 3) gives 74 + 303 + 7 = 384, and large sums wrap at 65536. Eight-bit readouts keep just the low
// byte, here 0x80.
uint16_t Sim_Morane_Camera::pattern(unsigned x, unsigned y) {
  return static_cast<uint16_t>(x * 37u + y * 101u + 7u);
}

// Sample 0 is the reference, any other the signal. The reference lies in 10000 to 10999 and the
// difference in -7000 to 32999, so the signal stays within 3000 to 43998 and does not wrap. Pixel
// (1, 1) has reference 10020 and signal 10020 + 2496 - 7000 = 5516, which shows that a signal may
// lie below its reference.
uint16_t Sim_Morane_Camera::cds_sample(unsigned x, unsigned y, int sample) {
  const unsigned reference = 10000u + (x * 13u + y * 7u) % 1000u;
  if (sample == 0) return static_cast<uint16_t>(reference);
  const int delta = static_cast<int>((x * 997u + y * 1499u) % 40000u) - 7000;
  return static_cast<uint16_t>(static_cast<int>(reference) + delta);
}

// Codes in order of arrival. A command caught by a fault is absent, because the callers return
// before command() logs it.
std::vector<uint8_t> Sim_Morane_Camera::command_codes() const {
  std::vector<uint8_t> codes;
  for (const Command& c : commands) codes.push_back(c.code);
  return codes;
}

std::vector<Sim_Morane_Camera::Command> Sim_Morane_Camera::commands_of(uint8_t code) const {
  std::vector<Command> found;
  for (const Command& c : commands)
    if (c.code == code) found.push_back(c);
  return found;
}

// Holds requests that reached bridge(). One stopped by a "bridge" fault appears in `wire` but not
// here.
std::vector<Sim_Morane_Camera::Bridge_Request> Sim_Morane_Camera::bridge_requests_of(
    uint8_t code) const {
  std::vector<Bridge_Request> found;
  for (const Bridge_Request& r : bridge_log)
    if (r.code == code) found.push_back(r);
  return found;
}

// Empties these histories and nothing else: pending data, scripted faults, camera state and lists
// such as shutter_words or filters_selected survive.
void Sim_Morane_Camera::clear_log() {
  wire.clear();
  bridge_log.clear();
  commands.clear();
  spi_writes.clear();
  register_writes.clear();
  blocks.clear();
  protocol_errors.clear();
}

// Finds the first fault that is due for the event and uses up one of its turns. With skip 1 and
// times 1 the first event passes, the second fails and the third passes. A negative `times` is not
// counted down, so that fault keeps firing. The result is a copy, so callers cannot disturb the
// counters.
std::optional<Sim_Morane_Camera::Fault> Sim_Morane_Camera::fault_for(const std::string& event) {
  for (Fault& f : faults) {
    if (f.event != event || f.times == 0) continue;
    // A skipped fault still lets later entries for the same event be considered.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    return f;
  }
  return std::nullopt;
}

void Sim_Morane_Camera::queue_parallel(std::vector<uint8_t> bytes) {
  if (bytes.empty()) return;
  Segment s;
  s.bytes = std::move(bytes);
  parallel_.push_back(std::move(s));
}

// The image is not stored: `generate` produces its bytes on demand from an offset. image_pending_
// counts the image bytes not yet read, which is how readout_guard() knows that a readout is under
// way.
void Sim_Morane_Camera::queue_image(size_t length,
                                    std::function<void(size_t, uint8_t*, size_t)> generate) {
  Segment s;
  s.generated = length;
  s.generate = std::move(generate);
  s.image = true;
  parallel_.push_back(std::move(s));
  image_pending_ += length;
}

size_t Sim_Morane_Camera::parallel_available() const {
  size_t n = 0;
  for (const Segment& s : parallel_) n += s.size() - s.at;
  return n;
}

// Crosses segment borders in arrival order and returns fewer than n bytes when the queue runs dry.
size_t Sim_Morane_Camera::take_parallel(uint8_t* out, size_t n) {
  size_t taken = 0;
  while (taken < n && !parallel_.empty()) {
    Segment& s = parallel_.front();
    const size_t k = std::min(n - taken, s.size() - s.at);
    // The generator gets the offset within its own segment, so the host may fetch an image in
    // pieces of whatever size and still see the same bytes.
    if (s.generate)
      s.generate(s.at, out + taken, k);
    else
      std::memcpy(out + taken, s.bytes.data() + s.at, k);
    s.at += k;
    taken += k;
    if (s.image) image_pending_ -= k;
    if (s.at == s.size()) parallel_.pop_front();
  }
  return taken;
}

// Wraps an answer as the bridge does: one status byte, the data, then three zero bytes. A 2-byte
// answer thus takes 6 bytes, and an empty one takes 4.
void Sim_Morane_Camera::queue_reply(const std::vector<uint8_t>& answer) {
  replies_.push_back(0x00);  // status
  replies_.insert(replies_.end(), answer.begin(), answer.end());
  for (int i = 0; i < 3; ++i) replies_.push_back(0x00);
}

// Records the misuse but does not stop the caller, which carries on with the request.
void Sim_Morane_Camera::readout_guard(const char* what) {
  if (image_pending_ > 0 || frame81_left_ > 0)
    protocol_errors.push_back(std::string(what) + " during a readout");
}

// Returns the byte count or a libusb error, and logs the transfer in either case. A request that
// no branch accepts ends as LIBUSB_ERROR_PIPE.
int Sim_Morane_Camera::control(const Usb_Setup& setup, unsigned char* data) {
  Wire w;
  w.kind = 'c';
  w.setup = setup;
  // Only host-to-device data is known at this point; a register read fills in its bytes once it
  // has produced them.
  if (!setup.in() && setup.length > 0) w.bytes.assign(data, data + setup.length);
  // Turns a fault into a transfer result. A kind that is neither unplug nor error gives 0, a
  // transfer that moved no bytes.
  const auto faulted = [&](const Fault& f) {
    if (f.kind == Fault_Kind::unplug) {
      unplugged = true;
      return static_cast<int>(LIBUSB_ERROR_NO_DEVICE);
    }
    return f.kind == Fault_Kind::error ? f.error : 0;
  };
  int result = LIBUSB_ERROR_PIPE;
  if (setup.request == 0xA0 && setup.request_type == 0x40) {
    if (family == 4) {
      protocol_errors.push_back("firmware sent to a camera without a bridge");
    } else if (setup.value == 0xE600) {
      // At address 0xE600 a first byte of 1 halts the processor; another value, or no data, starts
      // it. Writes to other addresses are firmware records.
      const bool halt = setup.length >= 1 && data[0] == 1;
      // A fault here leaves the processor state as it was, since the switch happens in the other
      // branch.
      if (auto f = fault_for(halt ? "cpu halt" : "cpu run")) {
        result = faulted(*f);
      } else {
        if (halt) {
          // A halt drops everything queued, so a new upload does not inherit replies or pixels
          // from the previous session.
          cpu_halted = true;
          bridge_running = false;
          firmware_records.clear();
          parallel_.clear();
          grants_.clear();
          replies_.clear();
          // Must be cleared together with parallel_, or readout_guard() would go on reporting a
          // readout whose bytes no longer exist.
          image_pending_ = 0;
        } else {
          if (!cpu_halted) protocol_errors.push_back("processor started without a halt");
          cpu_halted = false;
          bridge_running = true;
          ++firmware_uploads;
          // These leftover bytes are queued ahead of the first real answer and are not marked as
          // image data, so they do not count as a readout.
          if (stale_after_boot > 0) queue_parallel(std::vector<uint8_t>(stale_after_boot, 0x5E));
        }
        result = setup.length;
      }
    } else if (auto f = fault_for("firmware")) {
      result = faulted(*f);
    } else {
      if (!cpu_halted) protocol_errors.push_back("firmware record while the processor runs");
      firmware_records.emplace_back(setup.value, std::vector<uint8_t>(data, data + setup.length));
      result = setup.length;
    }
  } else if (setup.request == 0x7F && family == 4) {
    readout_guard("register access");
    if (setup.index != 0xF0F0) protocol_errors.push_back("register outside the camera's block");
    char event[32];
    // The event name uses lowercase hex without leading zeros, for example "register 0x61c", and a
    // scripted fault has to match it exactly.
    std::snprintf(event, sizeof event, "register 0x%x", setup.value);
    if (setup.length != 4) {
      protocol_errors.push_back("register access that is not 4 bytes");
    } else if (auto f = fault_for(event)) {
      result = faulted(*f);
    } else if (!setup.in()) {
      register_write(setup.value, data[0] | (data[1] << 8) | (data[2] << 16) |
                                      (static_cast<uint32_t>(data[3]) << 24));
      result = 4;
    } else {
      // Sent low byte first, matching the way a written value is assembled above.
      const uint32_t v = registers[setup.value];
      for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(v >> (8 * i));
      w.bytes.assign(data, data + 4);
      result = 4;
    }
  } else {
    protocol_errors.push_back("unknown control request");
  }
  w.length = result;
  wire.push_back(std::move(w));
  return result;
}

// Logs the packet before any check, so refused writes show up in `wire` too. Endpoint 0x04 takes
// bridge requests, and endpoint 0x02 takes command frames for family 2.
int Sim_Morane_Camera::bulk_out(uint8_t endpoint, const unsigned char* data, int length) {
  Wire w;
  w.kind = 'o';
  w.endpoint = endpoint;
  w.bytes.assign(data, data + length);
  w.length = length;
  wire.push_back(w);
  if (family == 4 || !bridge_running) return LIBUSB_ERROR_PIPE;
  if (endpoint == 0x04) {
    if (length < 16) {
      protocol_errors.push_back("bridge request shorter than its header");
      return LIBUSB_ERROR_PIPE;
    }
    std::vector<uint8_t> packet(data, data + length);
    char event[32];
    std::snprintf(event, sizeof event, "bridge %d", packet[0]);
    if (auto f = fault_for(event)) {
      if (f->kind == Fault_Kind::unplug) {
        unplugged = true;
        return LIBUSB_ERROR_NO_DEVICE;
      }
      if (f->kind == Fault_Kind::error) return f->error;
      return length;  // taken, and never answered
    }
    bridge(packet);
    return length;
  }
  if (endpoint == 0x02 && family == 2) {
    readout_guard("parallel write");
    // Each character of "CMD" and the code are followed by a zero byte, and the payload starts at
    // byte 8. Command 9 with the word 1 is 43 00 4D 00 44 00 09 00 01 00. A write that breaks this
    // form is recorded as an error but still counts as sent.
    const bool framed = length >= 8 && data[0] == 'C' && data[1] == 0 && data[2] == 'M' &&
                        data[3] == 0 && data[4] == 'D' && data[5] == 0 && data[7] == 0 &&
                        length % 2 == 0;
    if (!framed) {
      protocol_errors.push_back("parallel write that is not a command frame");
      return length;
    }
    char event[32];
    std::snprintf(event, sizeof event, "command %d", data[6]);
    if (auto f = fault_for(event)) {
      if (f->kind == Fault_Kind::unplug) {
        unplugged = true;
        return LIBUSB_ERROR_NO_DEVICE;
      }
      if (f->kind == Fault_Kind::error) return f->error;
      return length;
    }
    std::vector<uint8_t> frame(data, data + length);
    // command() runs before the outer call, so whatever it queues itself comes ahead of the answer
    // it returns.
    queue_parallel(command(data[6], std::vector<uint8_t>(data + 8, data + length), frame));
    return length;
  }
  protocol_errors.push_back("bulk OUT on an endpoint the camera does not have");
  return LIBUSB_ERROR_PIPE;
}

// Decodes a request, carries it out and queues the reply. The packet must hold at least the 16
// header bytes, which bulk_out() checks. Multi-byte header fields are low byte first. Returns
// false when the target stayed silent and no reply was queued.
bool Sim_Morane_Camera::bridge(const std::vector<uint8_t>& packet) {
  Bridge_Request r;
  r.raw = packet;
  r.code = packet[0];
  r.sequence = packet[1];
  r.reply_flag = packet[2];
  r.value = packet[3];
  r.a = static_cast<uint16_t>(packet[4] | (packet[5] << 8));
  r.b = static_cast<uint16_t>(packet[6] | (packet[7] << 8));
  r.n = packet[8] | (packet[9] << 8) | (packet[10] << 16) | (static_cast<uint32_t>(packet[11]) << 24);
  const uint32_t payload_length =
      packet[12] | (packet[13] << 8) | (packet[14] << 16) | (static_cast<uint32_t>(packet[15]) << 24);
  if (payload_length != packet.size() - 16) protocol_errors.push_back("payload length differs from the header");
  r.payload.assign(packet.begin() + 16, packet.end());
  bridge_log.push_back(r);
  if (r.reply_flag != 0x00 && r.reply_flag != 0xFF) protocol_errors.push_back("reply flag neither 0 nor 0xFF");
  // A download is parallel reads (and IO polls for family 3); request 10 completes the
  // family-2 frame that asked for the readout.
  if (!(r.code == 9 || r.code == 10 || (r.code == 3 && family == 3))) readout_guard("bridge request");

  // Starts as r.n zero bytes, so a request that fills in nothing still gets a reply of the length
  // it asked for.
  std::vector<uint8_t> reply(r.n, 0);
  bool silent = false;
  switch (r.code) {
    case 1:
      if (r.payload.size() != 16) protocol_errors.push_back("port state payload not 16 bytes");
      apply_ports(r.payload, false);
      break;
    case 2:
      if (r.payload.size() != 10) protocol_errors.push_back("port direction payload not 10 bytes");
      apply_ports(r.payload, true);
      break;
    case 3: {
      std::array<uint8_t, 5> state = port_state;
      if (family == 3) {
        // Bit 0x10 of the first port reports a readout in progress. With busy_left_ at 2, two
        // polls see it set and the third sees it clear; a negative count is not reduced and stays
        // busy. The bit is put into the copy, so port_state itself keeps what the host wrote.
        const bool busy = busy_left_ != 0;
        if (busy_left_ > 0) --busy_left_;
        state[0] = static_cast<uint8_t>((state[0] & ~0x10) | (busy ? 0x10 : 0));
      }
      for (size_t i = 0; i < 5 && i < reply.size(); ++i) reply[i] = state[i];
      break;
    }
    case 4: handle_i2c(r, &reply); break;
    case 5: i2c_speed = r.value; break;
    case 6:
      // The 16-bit word is four bits of register number and twelve of value: bytes 53 E8 mean
      // register 5, value 0x3E8 = 1000.
      if (r.value == 1 && family == 3 && r.payload.size() == 2)
        spi(r.payload[0] >> 4, ((r.payload[0] & 0x0F) << 8) | r.payload[1]);
      else if (r.value == 2 && family == 5)
        handle_exchange(r, &reply);
      else
        protocol_errors.push_back("bridge request 6 of an unknown kind");
      break;
    case 8: {
      // The top bit of the block's first byte selects the longer form.
      const size_t expected = !r.payload.empty() && (r.payload[0] & 0x80) ? 172 : 152;
      if (r.payload.size() != expected) protocol_errors.push_back("configuration block of a wrong size");
      blocks.push_back(r.payload);
      break;
    }
    case 9: {
      if (r.n != 0 || r.reply_flag) protocol_errors.push_back("parallel read asking for a reply");
      // The two 16-bit fields form one length: a = 1 and b = 0x2000 give 65536 + 8192 = 73728
      // bytes.
      const size_t n = (static_cast<size_t>(r.a) << 16) | r.b;
      // While an application start is pending, a read that finds no other data gets a status. With
      // 2 polls set, the answers are '.', '.', 'I', and the 'I' ends the pending state. A negative
      // count keeps answering '.'.
      if (parallel_available() == 0 && appinit_pending_) {
        uint8_t status = '.';
        if (appinit_left_ == 0) {
          status = 'I';
          appinit_pending_ = false;
        } else if (appinit_left_ > 0) {
          --appinit_left_;
        }
        queue_parallel({status, family == 1 ? kPad : static_cast<uint8_t>(0)});
      }
      // The read gets no reply of its own; it only permits bulk_in() to hand out this many
      // parallel bytes, in the order the grants were made.
      grants_.push_back(Grant{n, extra_parallel_byte});
      break;
    }
    case 10: break;
    case 12:
      if (r.value == 0)
        parallel_timeout_ms = r.a;
      else
        i2c_timeout_ms = r.a;
      break;
    default:
      protocol_errors.push_back("unknown bridge request");
      break;
  }
  // A silent target of what the request carries (an EEPROM read, a command exchange) leaves
  // the reply empty: the bridge never answers.
  if (r.code == 4 || r.code == 6) silent = reply.size() != r.n;
  // With n zero and the reply flag set, the host still gets a bare status reply of 4 bytes.
  if ((r.n > 0 || r.reply_flag) && !silent) queue_reply(reply);
  return !silent;
}

// The first payload byte is the 7-bit address shifted left, with the read flag in bit 0: 0xA2
// writes to the EEPROM at 0x51 and 0xA3 reads from it. Family 1 takes its commands as writes to
// 0x40.
void Sim_Morane_Camera::handle_i2c(const Bridge_Request& r, std::vector<uint8_t>* reply) {
  if (r.payload.empty()) {
    protocol_errors.push_back("I2C request without an address");
    return;
  }
  const uint8_t address = r.payload[0] >> 1;
  const bool read = (r.payload[0] & 1) != 0;
  if (address == 0x51) {
    if (!read) {
      // A write only sets the read position, high byte first. Data bytes after the position are
      // not stored, and a shorter write leaves it unchanged.
      if (r.payload.size() >= 3) eeprom_pointer_ = static_cast<uint16_t>((r.payload[1] << 8) | r.payload[2]);
      return;
    }
    char event[32];
    // The event carries the start of the read in decimal, for example "eeprom 42".
    std::snprintf(event, sizeof event, "eeprom %u", eeprom_pointer_);
    if (auto f = fault_for(event)) {
      if (f->kind == Fault_Kind::unplug) unplugged = true;
      reply->clear();  // no answer
      return;
    }
    for (uint32_t i = 0; i < r.n; ++i) (*reply)[i] = eeprom[(eeprom_pointer_ + i) & 0xFFFF];
    // The position moves past what was read, so the next read continues there, wrapping at 64 KiB.
    eeprom_pointer_ = static_cast<uint16_t>(eeprom_pointer_ + r.n);
    return;
  }
  if (address == 0x40 && family == 1 && !read) {
    const std::vector<uint8_t> frame(r.payload.begin() + 1, r.payload.end());
    if (frame.size() < 4 || frame[0] != 'H' || frame[1] != 'S' || frame[2] != 'C') {
      protocol_errors.push_back("I2C command that is not framed");
      return;
    }
    char event[32];
    std::snprintf(event, sizeof event, "command %d", frame[3]);
    if (auto f = fault_for(event)) {
      if (f->kind == Fault_Kind::unplug) unplugged = true;
      return;  // the bridge acknowledges; the camera does nothing
    }
    const std::vector<uint8_t> answer =
        command(frame[3], std::vector<uint8_t>(frame.begin() + 4, frame.end()), frame);
    // Family 1 sends its answer over the parallel path with a pad after each byte: 01 02 becomes
    // 01 EE 02 EE.
    std::vector<uint8_t> spread;
    for (uint8_t b : answer) {
      spread.push_back(b);
      spread.push_back(kPad);
    }
    queue_parallel(std::move(spread));
  }
  // Other addresses: nobody answers, the bridge reports its status only.
}

// Family 5 sends a command and receives its answer in one exchange, so the reply holds the echoed
// command first and the answer behind it. A payload that does not begin with "CMD" is a status
// read.
void Sim_Morane_Camera::handle_exchange(const Bridge_Request& r, std::vector<uint8_t>* reply) {
  const std::vector<uint8_t>& p = r.payload;
  if (p.size() != r.n) protocol_errors.push_back("exchange whose reply length is not its length");
  std::vector<uint8_t> answer(r.n, 0);
  if (p.size() >= 4 && p[0] == 'C' && p[1] == 'M' && p[2] == 'D') {
    const uint8_t code = p[3];
    int payload = family5_payload(code);
    if (payload < 0) {
      protocol_errors.push_back("unknown command");
      payload = 0;
    }
    if (4u + static_cast<size_t>(payload) > p.size()) {
      protocol_errors.push_back("exchange shorter than the command's payload");
      *reply = answer;
      return;
    }
    char event[32];
    std::snprintf(event, sizeof event, "command %d", code);
    if (auto f = fault_for(event)) {
      if (f->kind == Fault_Kind::unplug) unplugged = true;
      reply->clear();
      return;
    }
    std::copy(p.begin(), p.end(), answer.begin());
    const std::vector<uint8_t> result =
        command(code, std::vector<uint8_t>(p.begin() + 4, p.begin() + 4 + payload), p);
    // The answer follows the 4-byte frame head and the payload. Command 56 has a 2-byte payload,
    // so its answer begins at byte 6. The host must send enough filler to make room, since bytes
    // beyond the reply length are dropped.
    for (size_t i = 0; i < result.size() && 4 + payload + i < answer.size(); ++i)
      answer[4 + static_cast<size_t>(payload) + i] = result[i];
  } else if (!answer.empty()) {
    // An information read: the application-start status.
    uint8_t status = 0;
    // Counts down as bridge request 9 does, but the status travels in the reply itself, and it is
    // 0 when no start is pending.
    if (appinit_pending_) {
      status = '.';
      if (appinit_left_ == 0) {
        status = 'I';
        appinit_pending_ = false;
      } else if (appinit_left_ > 0) {
        --appinit_left_;
      }
    }
    answer[0] = status;
  }
  *reply = answer;
}

// Takes five (mask, value) pairs, one per port. Bits set in the mask keep their old state and
// clear bits take the value: port 0xF0 with mask 0xFE and value 0x01 becomes 0xF1.
void Sim_Morane_Camera::apply_ports(const std::vector<uint8_t>& pairs, bool direction) {
  if (pairs.size() < 10) return;
  std::array<uint8_t, 5>& ports = direction ? port_direction : port_state;
  // The old state is needed to recognise edges on the serial lines below.
  const uint8_t before = ports[0];
  for (int i = 0; i < 5; ++i) {
    const uint8_t mask = pairs[2 * i], value = pairs[2 * i + 1];
    ports[i] = static_cast<uint8_t>((ports[i] & mask) | (value & ~mask));
  }
  if (direction || family != 3) return;
  // The ADC's serial input: line 2 selects (low), line 6 clocks on its rising edge, line 5
  // carries the bit.
  const uint8_t after = ports[0];
  // The order of the three checks matters when one write moves several lines: selection is handled
  // before the clock and release after it, so a bit clocked in that same write still counts.
  if ((before & 0x04) && !(after & 0x04)) {
    adc_selected_ = true;
    adc_bits_ = 0;
    adc_count_ = 0;
  }
  if (adc_selected_ && !(before & 0x40) && (after & 0x40)) {
    // Bits arrive most significant first, so each new one is shifted in at the bottom.
    adc_bits_ = (adc_bits_ << 1) | ((after >> 5) & 1);
    ++adc_count_;
  }
  if (adc_selected_ && !(before & 0x04) && (after & 0x04)) {
    if (adc_count_ == 16)
      adc_words_clocked.push_back(static_cast<uint16_t>(adc_bits_));
    else
      protocol_errors.push_back("ADC word of other than 16 bits");
    adc_selected_ = false;
  }
}

// Registers 2 and 8 are just remembered; a write to register 5 starts the readout from them, so
// the host has to write them first.
void Sim_Morane_Camera::spi(int reg, unsigned value) {
  spi_writes.emplace_back(reg, value);
  if (reg == 2) spi_reg2_ = static_cast<int>(value);
  if (reg == 8) spi_reg8_ = static_cast<int>(value);
  if (reg != 5) return;
  // With all bits of 0x7A0 set in register 2, a value of at least 1 starts an image. With 0x4A0
  // set but not all of 0x7A0, just the value 1000 does, and others are only logged.
  const bool camera_timed = (spi_reg2_ & 0x7A0) == 0x7A0 && value >= 1;
  const bool host_timed = !camera_timed && (spi_reg2_ & 0x4A0) == 0x4A0 && value == 1000;
  if (!camera_timed && !host_timed) return;
  // Register 8 holds binning minus one, x in bits 4 to 7 and y in bits 8 to 11: 0x110 means 2 by
  // 2. The added one also keeps the divisions below from meeting a zero.
  const unsigned xbin = ((spi_reg8_ >> 4) & 0xF) + 1;
  const unsigned ybin = ((spi_reg8_ >> 8) & 0xF) + 1;
  const size_t fw = static_cast<size_t>(descriptor.pixels_x) / xbin;
  const size_t fh = static_cast<size_t>(descriptor.pixels_y) / ybin;
  const bool cds = (descriptor.flags & 0x04) != 0;
  const size_t samples = cds ? 2 : 1;
  // The length is the leading word plus two bytes per sample: 100 by 50 pixels with two samples
  // each make 2 + 20000 bytes. The sizes are captured by value because the generator runs later,
  // when the registers may have changed.
  queue_image(2 + fw * fh * samples * 2, [fw, samples, cds](size_t offset, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t at = offset + i;
      if (at < 2) {
        out[i] = at == 0 ? 0xEF : 0xBE;  // the leading word
        continue;
      }
      // With two samples per pixel the reference comes first. Byte 8 is in word (8 - 2) / 2 = 3,
      // which is pixel 1, sample 1.
      const size_t word = (at - 2) / 2;
      const size_t pixel = word / samples;
      const unsigned x = static_cast<unsigned>(pixel % fw), y = static_cast<unsigned>(pixel / fw);
      const uint16_t v = cds ? cds_sample(x, y, static_cast<int>(word % 2)) : pattern(x, y);
      out[i] = static_cast<uint8_t>((at - 2) % 2 == 0 ? v : v >> 8);
    }
  });
  busy_left_ = readout_busy_polls;
}

// Position and size arrive in unbinned pixels. The pattern is computed in binned sensor
// coordinates, so a subframe matches the same area of a full frame: x = 100 at binning 2 begins
// with column 50.
void Sim_Morane_Camera::start_readout(unsigned x, unsigned y, unsigned width, unsigned height,
                                      unsigned xbin, unsigned ybin, bool eight_bit) {
  if (xbin == 0 || ybin == 0) {
    protocol_errors.push_back("readout with binning 0");
    return;
  }
  const unsigned x0 = x / xbin, y0 = y / ybin;
  unsigned w = width / xbin;
  const unsigned h = height / ybin;
  if (family == 5 && eight_bit) {
    // Eight-bit rows of family 5 are rounded up and then made even: width 101 at binning 2 gives
    // 51, then 52. Other readouts round down, here to 50.
    w = width / xbin + (width % xbin != 0 ? 1 : 0);
    w += w & 1;
  }
  const size_t pixels = static_cast<size_t>(w) * h;
  // Family 5 begins with two filler pixels that take the place of image pixels. The total length
  // does not grow, so the pattern is shifted by two and its last two pixels are not sent.
  const size_t lead = family == 5 ? 2 : 0;
  const size_t bytes_per_pixel = eight_bit ? 1 : 2;
  queue_image(pixels * bytes_per_pixel, [=](size_t offset, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t at = offset + i;
      const size_t pixel = at / bytes_per_pixel;
      uint16_t v = kLeadingPixel;
      if (pixel >= lead) {
        const size_t j = pixel - lead;
        v = pattern(x0 + static_cast<unsigned>(j % w), y0 + static_cast<unsigned>(j / w));
      }
      if (eight_bit)
        out[i] = static_cast<uint8_t>(v);
      else
        out[i] = static_cast<uint8_t>(at % 2 == 0 ? v : v >> 8);
    }
  });
}

// Builds the identity for families 1 and 2. Text bytes are followed by a pad in both, but the
// numbers after the text are padded in family 1 only; family 2 sends them as plain low-byte-first
// words.
std::vector<uint8_t> Sim_Morane_Camera::info_stream() const {
  std::vector<uint8_t> s;
  const uint8_t pad = family == 1 ? kPad : 0;
  s.insert(s.end(), {identity.version_minor, pad, identity.version_major, pad});
  for (const std::string* text : {&identity.model, &identity.manufacturer}) {
    for (char c : *text) s.insert(s.end(), {static_cast<uint8_t>(c), pad});
    s.insert(s.end(), {0, pad});
  }
  // Family 1 reports its pixel counts one too high, so 1000 goes out as 1001 (0x03E9), or E9 EE 03
  // EE with the pads.
  const unsigned extra = family == 1 ? 1 : 0;
  const unsigned words[8] = {identity.flags, identity.pixels_x + extra, identity.pixels_y + extra,
                             identity.pixel_size_x, identity.pixel_size_y, identity.max_bin_x,
                             identity.max_bin_y, identity.well};
  for (unsigned w : words) {
    if (family == 1)
      s.insert(s.end(), {static_cast<uint8_t>(w), pad, static_cast<uint8_t>(w >> 8), pad});
    else
      put_le(s, w);
  }
  return s;
}

// A block set in information_block replaces the built one entirely. Otherwise each value and
// character takes two bytes, high byte first, so 'A' is 00 41.
std::array<uint8_t, 128> Sim_Morane_Camera::info_block() const {
  if (information_block) return *information_block;
  std::vector<uint8_t> b{0, identity.version_minor, 0, identity.version_major};
  for (const std::string* text : {&identity.model, &identity.manufacturer}) {
    for (char c : *text) put_be(b, static_cast<uint8_t>(c));
    put_be(b, 0);
  }
  for (unsigned w : {static_cast<unsigned>(identity.flags), static_cast<unsigned>(identity.pixels_x),
                     static_cast<unsigned>(identity.pixels_y), static_cast<unsigned>(identity.pixel_size_x),
                     static_cast<unsigned>(identity.pixel_size_y), static_cast<unsigned>(identity.max_bin_x),
                     static_cast<unsigned>(identity.max_bin_y), static_cast<unsigned>(identity.well)})
    put_be(b, w);
  std::array<uint8_t, 128> block{};
  // The numbers, the version and the terminators need 24 bytes, so names of up to 52 characters in
  // total fit; anything longer is cut at 128, and the rest of a short block stays zero.
  std::copy_n(b.begin(), std::min<size_t>(b.size(), block.size()), block.begin());
  return block;
}

// Logs the command, applies it and returns the bare answer. Each caller adds its own framing: pads
// for family 1, the parallel queue for family 2, the echoed exchange for family 5. Data queued
// directly in here bypasses that framing and must already be in wire form.
std::vector<uint8_t> Sim_Morane_Camera::command(uint8_t code, const std::vector<uint8_t>& payload,
                                                const std::vector<uint8_t>& frame) {
  commands.push_back(Command{code, payload, frame});
  // Reads the i-th payload word in the family's byte order: 01 02 is 0x0102 for family 5 and
  // 0x0201 otherwise. A word the payload does not fully contain reads as 0.
  const auto word = [&](size_t i) -> unsigned {
    if (payload.size() < 2 * i + 2) return 0;
    return family == 5 ? (payload[2 * i] << 8) | payload[2 * i + 1]
                       : payload[2 * i] | (payload[2 * i + 1] << 8);
  };
  std::vector<uint8_t> r;
  switch (code) {
    case 1:
      if (family == 2) queue_parallel(info_stream());
      if (family == 5) {
        const auto block = info_block();
        r.assign(block.begin(), block.end());
      }
      break;
    case 10:
      if (family == 1) queue_parallel(info_stream());
      break;
    // Accepted and logged, with no answer and no change of state.
    case 2: case 4: case 5: case 66: case 20: case 21: case 22: case 23: case 24:
      break;
    case 6: {
      if (family == 1) {
        if (payload.size() != 13) {
          protocol_errors.push_back("family-1 readout record not 13 bytes");
          break;
        }
        const auto le = [&](size_t at) { return static_cast<unsigned>(payload[at] | (payload[at + 1] << 8)); };
        // Family 1 sends one-based start and end positions. Start 1 and end 1001 become x = 0 and
        // a width of 1000.
        const unsigned x = le(3) - 1, y = le(5) - 1;
        start_readout(x, y, le(7) - le(3), le(9) - le(5), payload[1], payload[2], false);
      } else {
        if (payload.size() != 16) {
          protocol_errors.push_back("readout record not 16 bytes");
          break;
        }
        // Bit 0x2000 of the last word asks for 8-bit pixels, and it is honoured for family 5
        // alone.
        const unsigned mode = word(7);
        start_readout(word(3), word(4), word(5), word(6), word(1), word(2),
                      family == 5 && (mode & 0x2000) != 0);
      }
      break;
    }
    case 9: shutter_words.push_back(static_cast<int>(word(0))); break;
    case 17:
      if (!payload.empty()) queue_parallel({payload[0], kPad});
      break;
    case 44:
      // The status is then fetched by polling, through bridge request 9 or a family-5 information
      // read, and appinit_polls sets how many polls answer '.' first.
      appinit_pending_ = true;
      appinit_left_ = appinit_polls;
      break;
    case 52:
      if (family == 1) {
        r = {static_cast<uint8_t>(cooler_flags), static_cast<uint8_t>(cooler_max), static_cast<uint8_t>(cooler_min)};
      } else {
        for (unsigned w : {static_cast<unsigned>(cooler_flags), static_cast<unsigned>(cooler_max),
                           static_cast<unsigned>(cooler_min)})
          family == 5 ? put_be(r, w) : put_le(r, w);
      }
      break;
    case 53:
      // The same values take 4 bytes in family 1, 6 in family 2 and 8 in family 5, where the
      // target is also high byte first.
      if (family == 1) {
        r = {static_cast<uint8_t>(cooler_power), cooler_state_flags};
        put_le(r, cooler_target);
      } else if (family == 2) {
        r = {static_cast<uint8_t>(cooler_power), 0, cooler_state_flags, 0};
        put_le(r, cooler_target);
      } else {
        put_be(r, cooler_power);
        r.insert(r.end(), {0, cooler_state_flags});
        put_be(r, cooler_target);
        r.insert(r.end(), {0, 0});
      }
      break;
    case 54:
      if (family == 1)
        r = {static_cast<uint8_t>(sensor_count)};
      else
        family == 5 ? put_be(r, static_cast<unsigned>(sensor_count)) : put_le(r, static_cast<unsigned>(sensor_count));
      break;
    case 55:
      if (family == 1) {
        r = {sensor_type};
        put_le(r, sensor_raw);
      } else if (family == 2) {
        r = {sensor_type, 0};
        put_le(r, sensor_raw);
        r.insert(r.end(), {0, 0});
      } else {
        r = {0, sensor_type};
        put_be(r, sensor_raw);
        r.insert(r.end(), {0, 0});
      }
      break;
    case 56:
      cooling_words.push_back(static_cast<uint16_t>(word(0)));
      if (family == 5)
        r = {0, cooling_answer};
      else if (family == 2)
        r = {cooling_answer, 0};
      else
        r = {cooling_answer};
      break;
    case 57: ++warm_ups; break;
    case 62:
      r = {0, 0, 0, 0};
      put_be(r, serial_word);
      break;
    case 80:
      // A handshake: family 2 gets its first byte back plus one, with 0xFF wrapping to 0. Family 5
      // accepts just 00 7B, answered by 00 7C, and gets zeros for anything else.
      if (family == 2 && !payload.empty()) queue_parallel({static_cast<uint8_t>(payload[0] + 1), 0});
      if (family == 5)
        r = payload.size() == 2 && payload[0] == 0 && payload[1] == 0x7B ? std::vector<uint8_t>{0x00, 0x7C}
                                                                          : std::vector<uint8_t>{0, 0};
      break;
    case 253: r = payload; break;
    case 130:
      put_be(r, gpio_lines);
      put_be(r, gpio_state);
      break;
    case 131: gpio_direction = static_cast<uint16_t>(word(0)); break;
    case 132: gpio_state = static_cast<uint16_t>(word(0)); break;
    case 135: {
      // The wheel reports movement for filter_moving_polls polls and then stands still. Command
      // 136 sets filter_target alone, and filter_current is not changed by either command.
      const bool moving = filter_moving_polls > 0;
      if (moving) --filter_moving_polls;
      for (unsigned w : {static_cast<unsigned>(filter_count), moving ? 1u : 0u,
                         static_cast<unsigned>(filter_current), static_cast<unsigned>(filter_target)}) {
        if (family == 5)
          put_be(r, w);
        else
          r.insert(r.end(), {static_cast<uint8_t>(w), 0});
      }
      break;
    }
    case 136: {
      const int filter = static_cast<int>(word(0));
      filters_selected.push_back(filter);
      filter_target = filter;
      if (family == 5)
        put_be(r, filter_answer);
      else
        r = {static_cast<uint8_t>(filter_answer), 0};
      break;
    }
    case 140:
      adc_writes.push_back(payload);
      // The first two payload bytes are not part of the record; the other 16 replace it and come
      // back from command 141. A payload of another length is logged but leaves the record alone.
      if (payload.size() == 18) std::copy(payload.begin() + 2, payload.end(), adc_record.begin());
      break;
    case 141:
      r.assign(adc_record.begin(), adc_record.end());
      // The not-ready answers are used up before the invalid ones. With both counters at 1, the
      // first read has byte 0 set to 1, the second has byte 1 set to 0x57 and the third is the
      // plain record. Only the answer is altered, not adc_record.
      if (adc_not_ready > 0) {
        --adc_not_ready;
        r[0] = 1;
      } else if (adc_invalid > 0) {
        --adc_invalid;
        r[1] = 0x57;
      }
      break;
    case 145: put_be(r, vreg_ms); break;
    default: protocol_errors.push_back("unknown command"); break;
  }
  return r;
}

// The value is stored before the trigger is examined. Setting the top bit of 0x061C starts a frame
// whose size comes from 0x0604, so that register has to be written first.
void Sim_Morane_Camera::register_write(uint32_t offset, uint32_t value) {
  register_writes.emplace_back(offset, value);
  registers[offset] = value;
  if (offset == 0x061C && (value & 0x80000000u)) {
    const bool half = registers[0x0604] == 0xA0000000u;
    frame81_width_ = half ? 640 : 1280;
    // One byte per pixel: 640 * 480 = 307200 bytes for the half size, 1280 * 960 = 1228800
    // otherwise.
    frame81_left_ = frame81_width_ * (half ? 480 : 960);
    frame81_at_ = 0;
  }
}

// Endpoint 0x81 delivers family-4 frames, 0x86 bridge replies and 0x88 parallel data. Other
// endpoints stall, as do all of them on a bridge that is not running.
Bulk_Answer Sim_Morane_Camera::bulk_in(uint8_t endpoint, unsigned char* buffer, int room) {
  Wire w;
  w.kind = 'i';
  w.endpoint = endpoint;
  Bulk_Answer answer;
  const auto pixel_fault = [&]() -> bool {
    auto f = fault_for("pixels");
    if (!f) return false;
    if (f->kind == Fault_Kind::unplug) {
      unplugged = true;
      answer.fail = LIBUSB_TRANSFER_NO_DEVICE;
    } else if (f->kind == Fault_Kind::error) {
      answer.fail = LIBUSB_TRANSFER_ERROR;
    }
    return true;  // silence: nothing comes
  };
  if (family == 4) {
    // The fault is asked for last, so a scripted "pixels" fault is used up only by a read that
    // would have returned pixels.
    if (endpoint == 0x81 && frame81_left_ > 0 && !pixel_fault()) {
      const size_t n = std::min(static_cast<size_t>(room), frame81_left_);
      for (size_t i = 0; i < n; ++i) {
        const size_t at = frame81_at_ + i;
        buffer[i] = static_cast<uint8_t>(pattern(static_cast<unsigned>(at % frame81_width_),
                                                 static_cast<unsigned>(at / frame81_width_)));
      }
      frame81_at_ += n;
      frame81_left_ -= n;
      answer.bytes = static_cast<int>(n);
    } else if (endpoint != 0x81) {
      answer.fail = LIBUSB_TRANSFER_STALL;
    }
  } else if (!bridge_running) {
    answer.fail = LIBUSB_TRANSFER_STALL;
  } else if (endpoint == 0x86) {
    const size_t n = std::min(static_cast<size_t>(room), replies_.size());
    std::copy_n(replies_.begin(), n, buffer);
    // Whatever did not fit stays queued, so a reply can be collected over several reads.
    replies_.erase(replies_.begin(), replies_.begin() + static_cast<long>(n));
    answer.bytes = static_cast<int>(n);
    w.bytes.assign(buffer, buffer + n);
  } else if (endpoint == 0x88) {
    // Reads outside an image do not use up a pixel fault, so command answers still get through.
    if (image_pending_ > 0 && pixel_fault()) {
      w.length = 0;
      wire.push_back(std::move(w));
      return answer;
    }
    size_t produced = 0;
    const size_t space = static_cast<size_t>(room);
    while (produced < space && !grants_.empty()) {
      Grant& g = grants_.front();
      if (g.remaining > 0) {
        // A grant of 512 bytes with 100 available yields those 100; the next pass finds the queue
        // empty, drops the remaining 412 and ends the read short.
        if (parallel_available() == 0) {  // the camera sent no more: the bridge gives up
          grants_.pop_front();
          break;
        }
        const size_t k = take_parallel(buffer + produced, std::min(space - produced, g.remaining));
        produced += k;
        g.remaining -= k;
        continue;
      }
      // Reached once the grant is used up and there is still room. If a 64-byte grant exactly
      // fills a 64-byte buffer, the extra byte is the first one of the next read instead.
      if (g.extra) buffer[produced++] = kExtraByte;
      grants_.pop_front();
    }
    answer.bytes = static_cast<int>(produced);
    // Longer reads are logged by length alone, which keeps image data out of the log.
    if (produced <= 64) w.bytes.assign(buffer, buffer + produced);
  } else {
    answer.fail = LIBUSB_TRANSFER_STALL;
  }
  w.length = answer.bytes;
  wire.push_back(std::move(w));
  return answer;
}

}  // namespace Sim
