/*
 * Plays the device end of a USB link: a control or bulk request first runs the during_request
 * hook, then looks for a scripted fault, then is answered from the public state, and is appended
 * to `requests`. writes(), low_levels() and the filters decode that log afterwards. Triggered
 * frames need a control request to arm them before bulk_in can send their bytes. The live stream
 * is separate: it has its own state under stream_mutex_ and bypasses the hook, the faults and the
 * log.
 */
#include "sim/SimHvxCamera.h"

#include <algorithm>
#include <cstring>

namespace {

// Row c holds (7 j + c) mod 256 for j from 0 to 255: the stream pattern of one aligned run.
const std::array<std::array<uint8_t, 256>, 256>& pattern_rows() {
  // Built once, on first use, and shared by every camera. The cast wraps each sum: row 3, column
  // 40 holds 283 mod 256 = 27.
  static const auto rows = [] {
    std::array<std::array<uint8_t, 256>, 256> t{};
    for (size_t c = 0; c < 256; ++c)
      for (size_t j = 0; j < 256; ++j) t[c][j] = static_cast<uint8_t>(j * 7 + c);
    return t;
  }();
  return rows;
}

// Bytes `at` to `at + n` of `data` into `out`, zeros past its end.
void copy_or_zeros(const std::vector<uint8_t>& data, uint64_t at, unsigned char* out, int n) {
  const auto count = static_cast<uint64_t>(std::max(n, 0));
  // The test on `at` comes before the subtraction, which would wrap for a position past the end.
  // With 10 bytes of data, `at` 8 and `n` 4, two bytes are copied and two zeroed.
  const uint64_t held = at < data.size() ? std::min<uint64_t>(data.size() - at, count) : 0;
  if (held > 0) std::memcpy(out, data.data() + at, held);
  std::memset(out + held, 0, count - held);
}

}  // namespace

namespace Sim {

SimHvxCamera::SimHvxCamera(uint16_t product, uint16_t vendor) {
  vendor_id = vendor;
  product_id = product;
}

std::vector<uint8_t> SimHvxCamera::bytes_at(const std::map<uint32_t, uint8_t>& memory,
                                            uint32_t address, size_t count) {
  std::vector<uint8_t> bytes(count, 0);
  for (size_t i = 0; i < count; ++i) {
    // The cast wraps the address at 32 bits, so a range that runs over 0xFFFFFFFF goes on at 0.
    const auto it = memory.find(static_cast<uint32_t>(address + i));
    if (it != memory.end()) bytes[i] = it->second;
  }
  return bytes;
}

uint16_t SimHvxCamera::sensor_at(uint16_t form, uint16_t reg) const {
  const auto it = sensor.find({form, reg});
  return it == sensor.end() ? 0 : it->second;
}

uint32_t SimHvxCamera::sensor_bytes(uint16_t form, uint16_t reg, int count) const {
  uint32_t v = 0;
  // Going from the highest register down leaves `reg` in the lowest byte: 0x34 at `reg` and 0x12
  // at `reg` + 1 give 0x1234. The mask drops the high byte of registers written as 16-bit values.
  // With a count above 4 the highest registers are shifted out.
  for (int i = count - 1; i >= 0; --i) v = v << 8 | (sensor_at(form, static_cast<uint16_t>(reg + i)) & 0xFFu);
  return v;
}

// The order inside a group matters to writes(): it must match the order of the requests, and the
// first register listed supplies the most significant byte. It need not ascend, as 16, 17, 14, 15
// shows.
const std::vector<std::vector<uint16_t>>& SimHvxCamera::fpga_groups() {
  // The longer group first where two start alike.
  static const std::vector<std::vector<uint16_t>> groups = {
      {22, 23, 24, 25}, {26, 27, 28, 29}, {41, 42, 43, 44}, {16, 17, 14, 15}, {12, 13, 9, 10},
      {32, 33},         {37, 38},         {43, 44},         {45, 46},         {47, 48},
      {50, 51},         {52, 53},         {56, 57}};
  return groups;
}

std::vector<SimHvxCamera::Write> SimHvxCamera::writes() const {
  std::vector<Write> out;
  // Only OUT control requests are kept, so a read or a bulk transfer between two register writes
  // does not split a group. The pointers refer into `requests`, which must not change while they
  // are in use.
  std::vector<const Request*> writes;
  for (const Request& r : requests)
    if (r.kind == Kind::control && !r.setup.in()) writes.push_back(&r);
  for (size_t i = 0; i < writes.size(); ++i) {
    const Request& r = *writes[i];
    const Usb_Setup& s = r.setup;
    if (s.request == 0xB9) {
      // The longest group that starts here and was written whole, in its order.
      const std::vector<uint16_t>* joined = nullptr;
      for (const auto& g : fpga_groups()) {
        // The size test keeps the comparison below inside the list when the log ends in the middle
        // of a group.
        if (g.front() != s.index || i + g.size() > writes.size()) continue;
        bool whole = true;
        for (size_t k = 0; k < g.size() && whole; ++k)
          whole = writes[i + k]->setup.request == 0xB9 && writes[i + k]->setup.index == g[k];
        if (whole && (!joined || g.size() > joined->size())) joined = &g;
      }
      if (!joined) {
        out.push_back(Write::fpga(s.index, s.value & 0xFF));
        continue;
      }
      // Registers 22 to 25 written with 0x00, 0x01, 0x02, 0x03 become one entry of value 0x010203,
      // with reg 22 and last 25.
      uint64_t v = 0;
      for (size_t k = 0; k < joined->size(); ++k) v = v << 8 | (writes[i + k]->setup.value & 0xFF);
      out.push_back(Write::fpga(joined->front(), joined->back(), v));
      // The loop's own increment steps over the last member: a group of four adds 3 here and 1
      // there.
      i += joined->size() - 1;
    } else if (s.request == 0xB8) {
      uint64_t v = 0;
      // Sensor data travels low byte first, so the bytes are taken from the back: 0x34, 0x12 gives
      // 0x1234. A write without data gives 0.
      for (size_t k = r.data.size(); k-- > 0;) v = v << 8 | r.data[k];
      out.push_back(Write::sensor(s.value, s.index, v));
    } else {
      out.push_back(Write::vendor(s.request, r.data, s.value, s.index));
    }
  }
  return out;
}

std::vector<SimHvxCamera::Request> SimHvxCamera::control_requests() const {
  std::vector<Request> found;
  for (const Request& r : requests)
    if (r.kind == Kind::control) found.push_back(r);
  return found;
}

std::vector<SimHvxCamera::Request> SimHvxCamera::requests_of(uint8_t request) const {
  std::vector<Request> found;
  // Both directions match, so a code used for reads and writes, such as 0x10, returns the two
  // mixed in log order. The results are copies and outlive clear_log().
  for (const Request& r : requests)
    if (r.kind == Kind::control && r.setup.request == request) found.push_back(r);
  return found;
}

// Picks a list of field widths by the code byte, then reads the fields one after another. The
// block A9 01 00 00 27 10 has widths 1 and 4 and gives the fields 1 and 10000. Bytes beyond the
// layout show only in `length`.
SimHvxCamera::Low_Level SimHvxCamera::decode_low_level(const std::vector<uint8_t>& block) {
  Low_Level c;
  c.length = block.size();
  // An empty block has no code to read, and the default layout below would wrap on size minus 1.
  if (block.empty()) return c;
  c.code = block[0];
  size_t at = 1;
  // The next field of `bytes` bytes, most significant first (0 past the block's end).
  const auto field = [&](size_t bytes) {
    uint64_t v = 0;
    // `at` advances past the end too, so a short block still yields its full number of fields, the
    // absent bytes read as 0.
    for (size_t i = 0; i < bytes; ++i, ++at) v = v << 8 | (at < block.size() ? block[at] : 0);
    c.fields.push_back(v);
  };
  std::vector<size_t> layout;
  switch (c.code) {
    case 0xA0: layout = {1, 2, 2, 1}; break;
    case 0xA1:
    case 0xA5:
    case 0xA6:
    case 0xA7: layout = {1}; break;
    case 0xA2: layout = {1, 2, 2, 2, 2}; break;
    case 0xA3: layout = {4}; break;
    case 0xA4: layout.assign(block.size() >= 32 ? 8 : 6, 2); break;
    case 0xA8: layout.assign(6, 2); break;
    case 0xA9: layout = {1, 4}; break;
    default: layout.assign(block.size() - 1, 1); break;
  }
  for (size_t bytes : layout) field(bytes);
  return c;
}

std::vector<SimHvxCamera::Low_Level> SimHvxCamera::low_levels() const {
  std::vector<Low_Level> out;
  for (const Request& r : requests)
    if (r.kind == Kind::control && !r.setup.in() && r.setup.request == 0xD1) out.push_back(decode_low_level(r.data));
  return out;
}

std::vector<SimHvxCamera::Request> SimHvxCamera::bulk_of(uint8_t endpoint) const {
  std::vector<Request> found;
  // Bit 7 of the endpoint address tells IN from OUT, so one address selects one direction. Live
  // stream transfers are not in the log and so are not found here.
  for (const Request& r : requests)
    if (r.kind != Kind::control && r.endpoint == endpoint) found.push_back(r);
  return found;
}

// Callers pass either a request or an endpoint. The pointer returned refers into `faults` and
// holds only until that vector changes.
SimHvxCamera::Fault* SimHvxCamera::take_fault(std::optional<uint8_t> request,
                                              std::optional<uint8_t> endpoint) {
  for (Fault& f : faults) {
    // A spent fault stays in the list with `times` 0 and is passed over; a negative count never
    // reaches 0.
    if (f.times == 0) continue;
    // For a bulk lookup a fault without an endpoint compares unequal and is passed over. For a
    // control lookup any fault naming an endpoint is passed over, and `request` must be set
    // because it is dereferenced.
    if (endpoint ? f.endpoint != endpoint : (f.endpoint || f.request != *request)) continue;
    // A skipped match does not end the search, so a later fault may still apply to the same
    // request. With `skip` 2 and `times` 1, the first two matches pass and the third fails.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    return &f;
  }
  return nullptr;
}

int SimHvxCamera::control(const Usb_Setup& setup, unsigned char* data) {
  // The hook runs before the fault lookup, so a fault or state it sets takes effect on this very
  // request.
  if (during_request) during_request();
  Request record;
  record.setup = setup;
  if (!setup.in() && setup.length > 0) record.data.assign(data, data + setup.length);
  int result;
  if (Fault* f = take_fault(setup.request, std::nullopt)) {
    if (f->silent) {
      result = LIBUSB_ERROR_TIMEOUT;
    } else if (f->short_by > 0) {
      // The request is carried out in full and only the reported count shrinks: a 10-byte reply
      // with `short_by` 4 reports 6. Silent and failing faults, by contrast, never reach answer(),
      // so the device state stays as it was.
      const int full = answer(setup, data);
      result = full < 0 ? full : std::max(0, full - f->short_by);
    } else {
      result = f->error;
    }
  } else {
    result = answer(setup, data);
  }
  // An IN request logs only the bytes it reported, after any shortening.
  if (setup.in() && result > 0) record.data.assign(data, data + result);
  record.result = result;
  requests.push_back(std::move(record));
  return result;
}

// Carries out one request on the device state and returns the bytes moved, or a negative libusb
// error. A successful write returns its own length, so one without data returns 0.
int SimHvxCamera::answer(const Usb_Setup& s, unsigned char* data) {
  // A caller that asks for less gets the front of the reply; one that asks for more gets the
  // shorter count.
  const auto reply = [&](const uint8_t* bytes, size_t count) {
    const size_t n = std::min<size_t>(count, s.length);
    std::memcpy(data, bytes, n);
    return static_cast<int>(n);
  };
  if (s.in()) {
    switch (s.request) {
      case 0xC2: return reply(firmware.data(), firmware.size());
      case 0xBC: {
        // Register 4, the frame memory's fill level, reads as a word of three or four bytes.
        if (s.index == 4 && s.length >= 3) {
          if (fill_level) {
            const uint32_t v = fill_level();
            const uint8_t big[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v)};
            const uint8_t little[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
            // A level of 0x012345 goes out as 01 23 45 in three bytes and as 45 23 01 00 in four.
            return s.length == 3 ? reply(big, 3) : reply(little, 4);
          }
          return reply(register4.data(), register4.size());
        }
        const uint8_t v = fpga[s.index & 0xFF];
        return reply(&v, 1);
      }
      case 0xB7: {
        uint16_t v = i2c[s.index];
        // A queued value wins over the stored one and is used up by the read; the stored value
        // itself does not change.
        if (auto it = i2c_reads.find(s.index); it != i2c_reads.end() && !it->second.empty()) {
          v = it->second.front();
          it->second.pop_front();
        }
        const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        return reply(b, 2);
      }
      case 0xCA:
        if (s.index == 8 || (s.index == 0 && s.value == 0x10)) return reply(id_block.data(), id_block.size());
        if (s.index == 0x10 && s.value == 0) return reply(probe_block.data(), probe_block.size());
        if (s.index == 0x10 && s.value == 0x10 && serial) return reply(serial->data(), serial->size());
        if (s.value == 0 && (s.index == 64 || s.index == 128 || s.index == 192))
          return reply(bad_column_block.data() + (s.index / 64 - 1) * 64, 64);
        return LIBUSB_ERROR_PIPE;
      case 0xF2: return reply(cooler_reply.data(), cooler_reply.size());
      case 0x10: return 0;  // the guide pulse's acknowledgement carries no data
      case 0xC3: {
        // The wheel's answer, relayed by the camera; none waiting: the request stalls.
        if (wheel_replies.empty()) return LIBUSB_ERROR_PIPE;
        // The reply is moved out before the pop, which destroys the queue's front element.
        const std::vector<uint8_t> next = std::move(wheel_replies.front());
        wheel_replies.pop_front();
        return reply(next.data(), next.size());
      }
      case 0xD5: {
        const auto it = sensor_blocks.find(s.index);
        if (it == sensor_blocks.end()) return LIBUSB_ERROR_PIPE;
        return reply(it->second.data(), it->second.size());
      }
      case 0xD2: return reply(status_block.data(), status_block.size());
      case 0xD3: return reply(debug_block.data(), debug_block.size());
      case 0xE4: {
        const auto it = flash_pages.find(s.index);
        std::array<uint8_t, 64> page{};
        // A page that was never written reads as 0xFF throughout.
        page.fill(0xFF);
        if (it != flash_pages.end()) page = it->second;
        return reply(page.data(), page.size());
      }
      default: return LIBUSB_ERROR_PIPE;  // a request the camera does not know stalls
    }
  }
  switch (s.request) {
    case 0xA0: {
      // Index 1 with value 0x0200 addresses 0x00010200.
      const uint32_t address = static_cast<uint32_t>(s.index) << 16 | s.value;
      if (s.length == 0) {
        jumps.push_back(address);
        return 0;
      }
      // Bit 0 of this byte sets the reset state that 0xA3 checks. The byte goes to `cpucs_writes`
      // and not to `ram`; a longer write starting at the same address is stored as ordinary
      // memory.
      if (address == 0xE600 && s.length == 1) {
        cpucs_writes.push_back(data[0]);
        cpu_in_reset = (data[0] & 1) != 0;
        return 1;
      }
      for (uint16_t i = 0; i < s.length; ++i) ram[address + i] = data[i];
      return s.length;
    }
    case 0xA3:
      if (cpu_in_reset) return LIBUSB_ERROR_PIPE;
      for (uint16_t i = 0; i < s.length; ++i) external_ram[s.value + i] = data[i];
      return s.length;
    case 0xB9:
      // The register value comes from the setup's value field, not from the data. The mask keeps
      // the index inside the 256-entry array, while the hook gets the unmasked index.
      fpga[s.index & 0xFF] = static_cast<uint8_t>(s.value);
      if (on_fpga_write) on_fpga_write(s.index, static_cast<uint8_t>(s.value));
      return s.length;
    case 0xBD:
      fpga_bd[s.index & 0xFF] = static_cast<uint8_t>(s.value);
      return s.length;
    case 0xB8:
      if (s.length >= 1) cmos8[s.index] = data[0];
      if (s.length == 1) sensor[{s.value, s.index}] = data[0];
      if (s.length == 2) sensor[{s.value, s.index}] = static_cast<uint16_t>(data[0] | data[1] << 8);
      return s.length;
    case 0xBA:
      if (s.length < 3 || data[0] != 2) return LIBUSB_ERROR_PIPE;
      for (uint16_t i = 2; i < s.length; ++i) {
        // The bytes 2, 0x10, A, B put A in register 0x10 and B in 0x11: the first value sits at
        // offset 2, hence the subtraction.
        const uint16_t reg = static_cast<uint16_t>(data[1] + i - 2);
        cmos8[reg] = data[i];
        sensor[{2, reg}] = data[i];
      }
      return s.length;
    case 0xBB:
      if (s.length >= 2) i2c[s.index] = static_cast<uint16_t>(data[0] << 8 | data[1]);
      return s.length;
    case 0xD6: {
      std::array<uint8_t, 64> block{};
      // A shorter block is padded with zeros and a longer one cut at 64 bytes.
      std::memcpy(block.data(), data, std::min<size_t>(s.length, 64));
      command_blocks[s.index] = block;
      return s.length;
    }
    case 0xE5: {
      std::array<uint8_t, 64> page{};
      std::memcpy(page.data(), data, std::min<size_t>(s.length, 64));
      flash_pages[s.index] = page;
      return s.length;
    }
    case 0xD0:
      ++exposure_starts;
      return s.length;
    case 0xB5:
      // In this mode the upload only joins the pending list; `registers` and `last_block` stay
      // untouched.
      if (old_ccd.on) return old_ccd_block(s, data);
      if (s.value == 2 && s.index == 120 && s.length == 2) registers[data[0]] = data[1];
      if (s.length == 64) last_block.assign(data, data + 64);
      return s.length;
    case 0xB6:
      if (s.value == 3 && s.index == 120 && s.length == 3)
        registers[data[0]] = static_cast<uint16_t>(data[1] << 8 | data[2]);
      return s.length;
    case 0xB4:
      if (s.length == 2) gain_registers[data[0]] = data[1];
      return s.length;
    case 0x13:
      frame_length = static_cast<uint32_t>(s.index) << 16 | s.value;
      return s.length;
    case 0xB3:
    case 0x12:
      // Only the configured trigger arms a frame; the other of these two requests is accepted
      // without effect on `frames`. Setting the streaming flag from `repeat` on each trigger also
      // revives a stream that 0xFF had stopped.
      if (frames.on && frames.trigger == s.request) {
        frame_streaming_ = frames.repeat;
        arm_frame();
      }
      if (s.request == 0xB3 && old_ccd.on) return old_ccd_start(s);
      return s.length;
    case 0x10:
    case 0x14:
    case 0x16:
    case 0xC0:
    case 0xC1:
    case 0xC7:
    case 0xC8:
    case 0xC9:
    case 0xCD:
    case 0xD1:
    case 0xF0:
    case 0xF1:
    case 0xF3:
    case 0xF4:
    case 0xF5:
    case 0xF6:
    case 0xF7:
    case 0xF8:
      // These requests change no state; control() still logs them, which is how a test sees them.
      return s.length;
    default: return LIBUSB_ERROR_PIPE;
  }
}

int SimHvxCamera::old_ccd_block(const Usb_Setup& setup, const unsigned char* data) {
  old_ccd_pending_.emplace_back(data, data + setup.length);
  return setup.length;
}

int SimHvxCamera::old_ccd_start(const Usb_Setup& setup) {
  std::vector<std::vector<uint8_t>> blocks;
  // The swap empties the pending list even when the start is refused, so the next start needs
  // fresh uploads.
  blocks.swap(old_ccd_pending_);
  // Each upload is `blocks` alike blocks; uploads without a start (a model's focus stripe)
  // may come before the one the start takes, the last.
  const size_t group = static_cast<size_t>(std::max(old_ccd.blocks, 1));
  bool alike = !blocks.empty() && blocks.size() % group == 0;
  // Each block is compared with the first of its own upload: in groups of three, block 4 with
  // block 3. Separate uploads may differ from each other.
  for (size_t i = 0; alike && i < blocks.size(); ++i) alike = blocks[i] == blocks[i - i % group];
  // `alike` is false for an empty list, so back() is reached only when there is a block. The size
  // test covers the fixed offsets read below, up to 60.
  if (!alike || blocks.back().size() != 64) {
    ++old_ccd_refused;
    return LIBUSB_ERROR_PIPE;
  }
  const std::vector<uint8_t>& p = blocks.back();
  const auto at16 = [&](size_t i) { return uint64_t{p[i]} << 8 | p[i + 1]; };
  // The block's words are most significant byte first. Words of 100 at byte 7, 10 at byte 9 and 6
  // at byte 47 give (100 x 10 + 6) x 2 = 2012 bytes.
  const uint64_t size = (at16(7) * at16(9) + at16(47)) * 2;
  // The old form names the fill in bytes, over four bytes; the new one in its own count.
  uint64_t fill = at16(17);
  // With three blocks, bytes 59, 60, 17 and 18 form one 32-bit byte count, high to low. Otherwise
  // the word at 17 is converted: 116 gives (116 - 16) x 2 = 200 bytes, and anything below 16 gives
  // none.
  if (old_ccd.blocks == 3)
    fill |= uint64_t{p[59]} << 24 | uint64_t{p[60]} << 16;
  else
    fill = fill >= 16 ? (fill - 16) * 2 : 0;
  old_ccd_position_ = 0;
  // `old_ccd_left_` counts down as reads take bytes, while `old_ccd_armed` keeps the full size for
  // tests to inspect.
  old_ccd_left_ = old_ccd_armed = size + fill;
  return setup.length;
}

void SimHvxCamera::arm_frame() {
  frame_position_ = 0;
  frame_left_ = frames.bytes != 0 ? frames.bytes : frame_length;
  ++frames_armed;
}

int SimHvxCamera::frame_transfer(unsigned char* buffer, int room) {
  // Arming happens only at the start of a read, so no transfer mixes two frames. A 1000-byte frame
  // read 600 bytes at a time gives 600, then 400, then the first 600 of the next frame.
  if (frame_left_ == 0 && frame_streaming_) arm_frame();
  const int n = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(room, 0)), frame_left_));
  copy_or_zeros(frames.frame, frame_position_, buffer, n);
  frame_position_ += static_cast<uint64_t>(n);
  frame_left_ -= static_cast<uint64_t>(n);
  return n;
}

int SimHvxCamera::old_ccd_transfer(unsigned char* buffer, int room) {
  const int n = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(std::max(room, 0)), old_ccd_left_));
  copy_or_zeros(old_ccd.frame, old_ccd_position_, buffer, n);
  old_ccd_position_ += static_cast<uint64_t>(n);
  old_ccd_left_ -= static_cast<uint64_t>(n);
  return n;
}

void SimHvxCamera::set_stream(Stream s) {
  std::scoped_lock lock(stream_mutex_);
  stream_ = std::move(s);
  // Frame numbering restarts at 0 along with the counters, so the keys in `changes` count from
  // this call.
  stream_frame_ = stream_offset_ = frames_started_ = stream_transfers_ = stream_bytes_ = 0;
  stream_stopped_ = false;
}

void SimHvxCamera::stop_stream() {
  std::scoped_lock lock(stream_mutex_);
  // Only the switch is cleared: the counters and the stream's settings remain readable, and
  // stream_frame() still works.
  stream_.on = false;
}

uint64_t SimHvxCamera::frames_started() const {
  std::scoped_lock lock(stream_mutex_);
  return frames_started_;
}

uint64_t SimHvxCamera::stream_bytes_sent() const {
  std::scoped_lock lock(stream_mutex_);
  return stream_bytes_;
}

uint64_t SimHvxCamera::stream_transfers() const {
  std::scoped_lock lock(stream_mutex_);
  return stream_transfers_;
}

std::vector<uint8_t> SimHvxCamera::stream_frame(uint64_t frame) const {
  std::scoped_lock lock(stream_mutex_);
  std::vector<uint8_t> bytes(stream_.body_bytes);
  for (uint32_t i = 0; i < stream_.body_bytes; ++i) bytes[i] = body_byte(frame, i);
  bytes.insert(bytes.end(), stream_.ending.begin(), stream_.ending.end());
  return bytes;
}

// Fills one transfer with bytes of at most one frame; the caller must hold stream_mutex_. The
// position is kept in stream_frame_ and stream_offset_, so a frame larger than `room` continues in
// the next call.
Bulk_Answer SimHvxCamera::stream_in(unsigned char* buffer, int room) {
  Bulk_Answer a;
  int filled = 0;
  while (filled < room && !stream_stopped_) {
    auto change = stream_.changes.find(stream_frame_);
    const Frame_Change c = change == stream_.changes.end() ? Frame_Change{} : change->second;
    if (c.stop) {
      stream_stopped_ = true;
      break;
    }
    if (c.error && stream_offset_ == 0) {
      // Cleared in the map itself, not in the local copy, so the next read sends this same frame.
      change->second.error = false;
      a.error = LIBUSB_ERROR_IO;
      return a;
    }
    if (c.drop) {
      // The frame number is used up although nothing is sent, so the receiver sees a gap in the
      // pattern: after frame 4, with 5 dropped, comes frame 6.
      ++stream_frame_;
      stream_offset_ = 0;
      continue;
    }
    // A negative `extra` larger than the body leaves an empty body, not a wrapped size.
    const int64_t body = std::max<int64_t>(0, int64_t{stream_.body_bytes} + c.extra);
    const uint64_t total = static_cast<uint64_t>(body) + (c.no_ending ? 0 : stream_.ending.size());
    if (stream_offset_ == 0) ++frames_started_;
    // The patterned body in runs: within each aligned run of 256 bytes the pattern is one
    // row of pattern_rows(), so a run is copied whole (the per-byte rule is stream_byte's).
    while (filled < room && stream_offset_ < static_cast<uint64_t>(body)) {
      const uint64_t at = stream_offset_;
      if (at < stream_.head.size()) {
        const uint64_t run = std::min<uint64_t>({stream_.head.size() - at, static_cast<uint64_t>(body) - at,
                                                 static_cast<uint64_t>(room - filled)});
        std::memcpy(buffer + filled, stream_.head.data() + at, run);
        filled += static_cast<int>(run);
        stream_offset_ += run;
        continue;
      }
      // The run stops at the next multiple of 256 because the row changes there: from position
      // 0x1FA it is at most 6 bytes.
      const uint64_t run = std::min<uint64_t>({256 - (at & 0xFF), static_cast<uint64_t>(body) - at,
                                               static_cast<uint64_t>(room - filled)});
      // The part of the pattern that is constant over the run. In frame 2 at position 0x1FA it is
      // 1 x 13 + 2 x 29 + 1 = 72.
      const auto row = static_cast<uint8_t>((at >> 8) * 13 + stream_frame_ * 29 + 1);
      std::memcpy(buffer + filled, &pattern_rows()[row][at & 0xFF], run);
      filled += static_cast<int>(run);
      stream_offset_ += run;
    }
    while (filled < room && stream_offset_ < total) {
      const uint64_t at = stream_offset_++;
      buffer[filled++] = stream_.ending[at - static_cast<uint64_t>(body)];
    }
    // The offset stays where it is, so the next call resumes this frame there.
    if (stream_offset_ < total) break;  // the transfer is full
    ++stream_frame_;
    stream_offset_ = 0;
    // A 1000-byte frame in 512-byte reads ends with 488 bytes and the mark set; in 500-byte reads
    // the second one is exactly full and carries no mark.
    a.end_of_data = filled < room;  // the frame's end is a short packet
    break;
  }
  a.bytes = filled;
  stream_bytes_ += static_cast<uint64_t>(filled);
  if (filled > 0) ++stream_transfers_;
  return a;
}

Bulk_Answer SimHvxCamera::bulk_in(uint8_t endpoint, unsigned char* buffer, int room) {
  {
    // The lock is released before the hook below runs. std::mutex is not recursive, so a hook that
    // calls set_stream() would otherwise block on it.
    std::scoped_lock lock(stream_mutex_);
    if (stream_.on && endpoint == stream_.endpoint) {
      // A negative count is never 0 and never decremented, so every read keeps failing until the
      // stream is replaced.
      if (stream_.failing_reads == 0) return stream_in(buffer, room);
      if (stream_.failing_reads > 0) --stream_.failing_reads;
      Bulk_Answer failed;
      failed.error = LIBUSB_ERROR_IO;
      return failed;
    }
  }
  if (during_request) during_request();
  Request record;
  record.kind = Kind::bulk_in;
  record.endpoint = endpoint;
  Bulk_Answer a;
  Fault* f = take_fault(std::nullopt, endpoint);
  if (f && f->silent) {
    a.bytes = 0;  // nothing comes: the transfer runs into its time-out
  } else if (f && f->short_by == 0) {
    a.error = f->error;
    record.result = f->error;
  } else if (frames.on && endpoint == frames.endpoint) {
    // A shortened read takes fewer bytes from the frame, and the rest waits for the next read. The
    // end mark compares with the full `room`, so such a read counts as short.
    a.bytes = frame_transfer(buffer, f ? std::max(0, room - f->short_by) : room);
    a.end_of_data = a.bytes > 0 && a.bytes < room;
  } else if (old_ccd.on && endpoint == old_ccd.endpoint) {
    a.bytes = old_ccd_transfer(buffer, f ? std::max(0, room - f->short_by) : room);
    // Nothing left to send: silence, not an empty packet.
    a.end_of_data = a.bytes > 0 && a.bytes < room;
  } else if (endpoint == kDataIn) {
    const int n = f ? std::max(0, room - f->short_by) : room;
    // The position runs on across reads, so consecutive transfers continue one pattern.
    for (int i = 0; i < n; ++i) buffer[i] = data_byte(data_position + i);
    data_position += n;
    a.bytes = n;
    a.end_of_data = n < room;
  } else if (endpoint == kSerialIn) {
    std::vector<uint8_t> next(2, 0);
    if (!serial_replies.empty()) {
      next = std::move(serial_replies.front());
      serial_replies.pop_front();
    }
    const int n = std::min<int>(room, static_cast<int>(next.size()));
    std::memcpy(buffer, next.data(), n);
    a.bytes = n;
    a.end_of_data = true;
  } else if (endpoint == kCoolerIn) {
    int n = std::min<int>(room, static_cast<int>(interrupt_reply.size()));
    if (f) n = std::max(0, n - f->short_by);
    std::memcpy(buffer, interrupt_reply.data(), n);
    a.bytes = n;
    a.end_of_data = true;
  } else {
    a.error = LIBUSB_ERROR_PIPE;
    record.result = a.error;
  }
  if (a.bytes > 0) record.data.assign(buffer, buffer + a.bytes);
  // An error set above is kept; otherwise the byte count is logged, which is 0 for a silent read.
  if (record.result == 0) record.result = a.bytes;
  requests.push_back(std::move(record));
  return a;
}

int SimHvxCamera::bulk_out(uint8_t endpoint, const unsigned char* data, int length) {
  if (during_request) during_request();
  Request record;
  record.kind = Kind::bulk_out;
  record.endpoint = endpoint;
  // The log holds all the bytes offered, even when a fault or an unknown endpoint makes the
  // transfer fail.
  record.data.assign(data, data + length);
  int result = length;
  if (Fault* f = take_fault(std::nullopt, endpoint)) {
    if (f->silent)
      result = 0;
    else if (f->short_by > 0)
      result = std::max(0, length - f->short_by);
    else
      result = f->error;
  } else if (endpoint != kCommandOut && endpoint != kSerialOut) {
    result = LIBUSB_ERROR_PIPE;
  } else if (endpoint == kCommandOut && length == 1 && data[0] == 0xFF) {
    // The stream's toggle: the frame under way is the last.
    frame_streaming_ = false;
  }
  record.result = result;
  requests.push_back(std::move(record));
  return result;
}

}  // namespace Sim
