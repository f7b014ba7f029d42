/*
 * Plays a camera for tests by answering its vendor control requests from scripted values and
 * register maps, and by generating frames on the bulk endpoint. control() first applies scripted
 * busy answers and faults, then takes the mask off and logs the request; the query methods rebuild
 * register traffic from that log. Sample-width writes seen by control() shape the frames that
 * bulk_in() cuts into transfers, with byte_at() computing each byte from the frame number and
 * offset. Nothing here locks, so the caller must keep calls from overlapping.
 */
#include "sim/Sim_Zelcam_Camera.h"

#include <algorithm>
#include <cstring>

namespace Sim {
namespace {

// The FPGA sample-width register of models 8 to 25: 1 for wide samples.
constexpr uint16_t kFpgaSampleWidth = 0x0200;

// The FPGA's ready word of the Sony-bus models, by product id (both rows); 0 for the others.
uint16_t ready_word_of(uint16_t product) {
  // A product not listed gets 0, so its ready register reads 0 unless a read script says
  // otherwise.
  switch (product) {
    case 0x115C: case 0x115D: case 0x11CC: case 0x11CD:
    case 0x115A: case 0x115B: case 0x11CA: case 0x11CB:
      return 0x230B;  // models 10 to 13
    case 0x1162: case 0x1163:
      return 0x224A;  // model 14
    case 0x117A: case 0x117B:
      return 0x385A;  // model 19
    case 0x1178: case 0x1179: case 0x1176: case 0x1177:
      return 0x287A;  // models 15, 16
    case 0x1160: case 0x1161: case 0x115E: case 0x115F:
      return 0x290A;  // models 17, 18
    case 0x124D: case 0x124E: case 0x1249: case 0x124A:
      return 0x432A;  // models 20, 21
    case 0x106D: case 0x1076: case 0x11F6: case 0x11F7:
    case 0x106B: case 0x1075: case 0x11EA: case 0x11EB:
      return 0x1200;  // models 22 to 25
    default:
      return 0;
  }
}

// Picks the products for which the constructor presets a sensor register and rotates wide samples.
bool is_1280_model(uint16_t product) {
  switch (product) {
    case 0xB124: case 0xB134: case 0xB136: case 0xB122: case 0xB123: case 0xB133:
    case 0x1004: case 0x1003:
      return true;
    default:
      return false;
  }
}

}  // namespace

Sim_Zelcam_Camera::Sim_Zelcam_Camera(uint16_t product, uint8_t bus, uint8_t address) {
  vendor_id = kVendor;
  product_id = product;
  bus_number = bus;
  device_address = address;
  bcd_usb = 0x0300;
  bcd_device = 5;
  if (is_1280_model(product)) {
    sensor[0x3000] = 0x2402;
    rotates_wide = true;
  }
  // For these two products request 0x0D arrives masked as well, and its sample-width writes take
  // effect.
  if (product == 0x10FF || product == 0x10FE) {
    sensor[0x301E] = 0xB200;
    masked_fpga = true;
  }
  ready_word = ready_word_of(product);
  width_in_bit0_ = product == 0x1162 || product == 0x1163;
}

// The log holds only what got past the busy and fault checks in control(); requests refused there
// do not appear.
std::vector<Sim_Zelcam_Camera::Request> Sim_Zelcam_Camera::requests_with(uint8_t request) const {
  std::vector<Request> out;
  for (const Request& r : requests)
    if (r.setup.request == request) out.push_back(r);
  return out;
}

// Merges both kinds of write in order of arrival, with index and value already unmasked. A write
// answered with a bad status is listed too, as logging comes first.
std::vector<std::pair<uint16_t, uint16_t>> Sim_Zelcam_Camera::register_writes() const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const Request& r : requests) {
    const uint8_t code = r.setup.request;
    if (code == 0x0B || code == 0x26) out.emplace_back(r.index, r.value);
  }
  return out;
}

// Does not tell the two write requests apart: the same register number counts whether it came by
// 0x0B or 0x26.
std::vector<uint16_t> Sim_Zelcam_Camera::writes_to(uint16_t reg) const {
  std::vector<uint16_t> out;
  for (const auto& [r, v] : register_writes())
    if (r == reg) out.push_back(v);
  return out;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Zelcam_Camera::i2c_writes() const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const Request& r : requests)
    if (r.setup.request == 0x26) out.emplace_back(r.index, r.value);
  return out;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Zelcam_Camera::fpga_writes() const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const Request& r : requests)
    if (r.setup.request == 0x0B) out.emplace_back(r.index, r.value);
  return out;
}

// Rebuilds writes that travel as two neighbouring FPGA writes with the same value, the low address
// byte in 0x10xx and the high one in 0x11xx. 0x1034 then 0x1102, both with 0x0055, give address
// 0x0234 and value 0x0055. Other kinds of request between the two do not break a pair.
std::vector<std::pair<uint16_t, uint16_t>> Sim_Zelcam_Camera::spi_writes() const {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  const std::vector<std::pair<uint16_t, uint16_t>> all = fpga_writes();
  // Written as i + 1 < size because size() - 1 would wrap round on an empty log.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const auto [low, value] = all[i];
    const auto [high, second] = all[i + 1];
    if ((low & 0xFF00) != 0x1000 || (high & 0xFF00) != 0x1100 || value != second) continue;
    out.emplace_back(static_cast<uint16_t>((high & 0xFF) << 8 | (low & 0xFF)), value);
    // Steps over the second half so that it is not tried as the start of another pair.
    ++i;
  }
  return out;
}

// Reads 0x10xx writes in another way: 0x1005 with value 0x1234 gives the bytes 0x05, 0x12 and
// 0x34.
std::vector<Sim_Zelcam_Camera::Bank_Write> Sim_Zelcam_Camera::bank_writes() const {
  std::vector<Bank_Write> out;
  for (const auto& [reg, value] : fpga_writes())
    if ((reg & 0xFF00) == 0x1000)
      out.push_back(Bank_Write{static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value & 0xFF)});
  return out;
}

size_t Sim_Zelcam_Camera::fpga_reads_of(uint16_t reg) const {
  size_t n = 0;
  // Request 0x0A serves FPGA and sensor reads alike; a length of 2 marks the FPGA ones.
  for (const Request& r : requests)
    if (r.setup.request == 0x0A && r.setup.length == 2 && r.index == reg) ++n;
  return n;
}

uint16_t Sim_Zelcam_Camera::fpga_word(uint16_t reg) {
  auto script = fpga_reads.find(reg);
  // A script comes before everything else and loses one word per read. While it lasts,
  // not_ready_reads is not used up.
  if (script != fpga_reads.end() && !script->second.empty()) {
    const uint16_t v = script->second.front();
    script->second.pop_front();
    return v;
  }
  switch (reg) {
    case 0xFFFF:
      if (not_ready_reads > 0) {
        --not_ready_reads;
        return 0;
      }
      return ready_word;
    case 0xFEFF:
      return fpga_version;
    case 0x6000:
      return fpga_temperature;
    default:
      // Checks before indexing, so reading an unwritten register does not add it to the map.
      return registers.count(reg) ? registers[reg] : 0;
  }
}

// No 16-bit value can be mistaken for -1, which means the register was never written.
int Sim_Zelcam_Camera::last_write(uint16_t reg) const {
  const std::vector<uint16_t> all = writes_to(reg);
  return all.empty() ? -1 : all.back();
}

// An empty queue means success, status 8. Register writes and requests 0x27 and 0x2A draw on the
// same queue, so a script must count all of them in order.
uint8_t Sim_Zelcam_Camera::next_status() {
  if (statuses.empty()) return 8;
  const uint8_t s = statuses.front();
  statuses.pop_front();
  return s;
}

int Sim_Zelcam_Camera::control(const Usb_Setup& setup, unsigned char* data) {
  // Comes before the faults and the log, so a busy answer uses up no fault and leaves no trace.
  if (busy_answers > 0) {
    --busy_answers;
    return LIBUSB_ERROR_BUSY;
  }
  for (Fault& f : faults) {
    // A negative times never runs out, and 0 marks a spent entry, which is passed over so that a
    // later one for the same request can act.
    if (f.request != setup.request || f.times == 0) continue;
    if (f.times > 0) --f.times;
    return f.error;
  }
  const uint8_t code = setup.request;
  const bool in = setup.in();
  // Requests whose value and index travel masked.
  const bool masked = (code == 0x0A && setup.length == 2) || code == 0x0B || code == 0x26 ||
                      (code == 0x0D && masked_fpga);
  Request logged;
  logged.setup = setup;
  logged.time_ms = clock ? clock() : 0;
  // A second XOR with the same mask restores the word: under mask 0x1234, index 0x0200 travels as
  // 0x1034 and comes back as 0x0200. The logged setup keeps the masked form.
  logged.value = masked ? static_cast<uint16_t>(setup.value ^ mask) : setup.value;
  logged.index = masked ? static_cast<uint16_t>(setup.index ^ mask) : setup.index;
  if (!in && setup.length > 0) logged.data.assign(data, data + setup.length);
  // Logged before the request is carried out, so reads that fail below and unknown requests are
  // recorded too.
  requests.push_back(logged);
  const uint16_t value = logged.value, index = logged.index;

  int moved = 0;
  auto reply = [&](std::initializer_list<uint8_t> bytes) {
    // Never writes more than the host asked for; a shorter request gets only the first bytes.
    moved = std::min<int>(setup.length, static_cast<int>(bytes.size()));
    std::copy_n(bytes.begin(), moved, data);
  };
  switch (code) {
    case 0x01:  // system start / stop
    case 0x17:  // system end (OUT form)
    case 0x25:  // hardware reset
      if (in) reply({0, 0});
      break;
    case 0x0A:
      // Both kinds of read send the high byte first, but only the sensor reply adds a status byte
      // of 8.
      if (setup.length == 2) {
        if (failing_reads.count(index)) return LIBUSB_ERROR_IO;
        const uint16_t v = fpga_word(index);
        reply({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
      } else {
        uint16_t v = sensor.count(index) ? sensor[index] : 0;
        auto script = sensor_reads.find(index);
        // A sensor script overrides the stored word until it is empty, after which the stored word
        // returns.
        if (script != sensor_reads.end() && !script->second.empty()) {
          v = script->second.front();
          script->second.pop_front();
        }
        reply({static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 8});
      }
      break;
    case 0x0B:
    case 0x0D:
    case 0x26: {
      const uint8_t status = next_status();
      // A write with any other status leaves the register as it was, so a later read shows the old
      // value.
      if (status == 8) registers[index] = value;
      // Model 14's binned readouts carry the width in bit 0 with their variant above it.
      if (status == 8 && code == 0x0B && index == kFpgaSampleWidth)
        wide_samples_ = width_in_bit0_ ? (value & 1) != 0 : value == 1;
      if (status == 8 && code == 0x0D && masked_fpga && index == kFpgaSampleWidth)
        wide_samples_ = value == 1;
      reply({status});
      break;
    }
    case 0x22:  // transfer mode: sample depth in the index, run or hold in the value
      if (in) return LIBUSB_ERROR_PIPE;
      run_state = value;
      // Sets the same flag as a write to the sample-width register; whichever came last decides.
      wide_samples_ = index == 1;
      break;
    case 0x16: {
      // The mask is taken over even when the answer says not ready, and the requests that follow
      // are unmasked with it.
      mask = setup.value;
      mask_known = true;
      uint8_t status = 8;
      if (mask_not_ready > 0) {
        --mask_not_ready;
        status = 0;
      }
      reply({status, 0});
      break;
    }
    case 0x20: {
      // Here the index is the high half: value 0x0010 with index 0x0001 means 0x00010010. Reading
      // stops at the end of the memory and gives a short reply.
      const uint32_t address = value | static_cast<uint32_t>(index) << 16;
      moved = 0;
      for (; moved < setup.length && address + moved < eeprom.size(); ++moved)
        data[moved] = eeprom[address + moved];
      break;
    }
    case 0x27: {
      const uint8_t v = sony.count(index) ? sony[index] : 0;
      reply({v, next_status()});
      break;
    }
    case 0x28:
      reply({temperature[0], temperature[1]});
      break;
    case 0x2A:
      reply({next_status()});
      break;
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0xD9:
    case 0xDA:
    case 0xEC:
      // Reports the full length but leaves the buffer untouched.
      moved = setup.length;
      break;
    case 0x1E:
      moved = std::min<int>(setup.length, static_cast<int>(firmware_version.size()));
      std::copy_n(firmware_version.begin(), moved, data);
      break;
    case 0x1F:
      moved = std::min<int>(setup.length, static_cast<int>(hardware_version.size()));
      std::copy_n(hardware_version.begin(), moved, data);
      break;
    case 0x81:
      reply({guide_running});
      break;
    case 0x30:
    case 0x31:
    case 0x35:
    case 0x36:
    case 0xED:
    case 0xFE:
      moved = in ? 0 : setup.length;
      break;
    case 0x32:
      moved = std::min<int>(setup.length, static_cast<int>(request32.size()));
      std::copy_n(request32.begin(), moved, data);
      break;
    case 0x33:
      reply({request33});
      break;
    case 0x34:
      reply({request34});
      break;
    case 0xEB:
      moved = std::min<int>(setup.length, static_cast<int>(block_eb.size()));
      std::copy_n(block_eb.begin(), moved, data);
      break;
    case 0xEE:
      moved = std::clamp<int>(static_cast<int>(user_area.size()) - value, 0, setup.length);
      std::copy_n(data, moved, user_area.begin() + value);
      break;
    case 0xEF:
      // Cuts the read at the end of the area: with 512 bytes in it, 64 asked at offset 500 give
      // 12.
      moved = std::clamp<int>(static_cast<int>(user_area.size()) - value, 0, setup.length);
      std::copy_n(user_area.begin() + value, moved, data);
      break;
    default:
      return LIBUSB_ERROR_PIPE;  // the camera stalls requests it does not know
  }
  // Used once, by the next IN request that gets this far; requests that returned an error earlier
  // leave it in place.
  if (in && short_reply) {
    moved = std::min(moved, *short_reply);
    short_reply.reset();
  }
  return moved;
}

uint8_t Sim_Zelcam_Camera::byte_at(uint32_t frame, uint32_t offset) const {
  // The trailer takes the last bytes of the frame, extra tail included. Comparing the lengths
  // first keeps the unsigned subtraction from wrapping.
  if (trailer.length && total_ >= trailer.length && offset >= total_ - trailer.length) {
    const uint32_t k = offset - (total_ - trailer.length);
    // Byte 0 is the footer, 48 to 51 the sequence number and 56 to 63 the time stamp, both lowest
    // byte first. A trailer too short for a field leaves it out.
    if (k == 0) return footer_;
    if (k >= 48 && k < 52 && trailer.length >= 52)
      return static_cast<uint8_t>(sequence_ >> 8 * (k - 48));
    if (k >= 56 && k < 64 && trailer.length >= 64)
      return static_cast<uint8_t>(timestamp_ >> 8 * (k - 56));
    return 0;
  }
  // A given payload replaces the generated image and repeats when the frame is longer.
  if (!payload.empty()) return payload[offset % payload.size()];
  if (!wide_frame_) return pattern(frame, offset);
  const uint16_t s = sample12(frame, offset / 2);
  // Moves the low four bits to the top: 0xABC becomes 0xC0AB, sent as AB C0, whereas an unrotated
  // sample goes out as BC 0A.
  const uint16_t word = rotates_wide ? static_cast<uint16_t>(s >> 4 | (s & 0xF) << 12) : s;
  return static_cast<uint8_t>(offset & 1 ? word >> 8 : word);
}

void Sim_Zelcam_Camera::next_frame() {
  position_ = 0;
  block_ = 0;
  zlp_pending_ = false;
  aborting_ = false;
  // This count is also the number of the current frame, so aborted frames use up a number as well.
  ++frames_started;
}

int Sim_Zelcam_Camera::bulk_out(uint8_t endpoint, const unsigned char* data, int length) {
  pipe_out.emplace_back(endpoint, std::vector<uint8_t>(data, data + length));
  return length;
}

Bulk_Answer Sim_Zelcam_Camera::bulk_in(uint8_t endpoint, unsigned char* buffer, int room) {
  // Each queued message answers one transfer, and what does not fit in the room is dropped with
  // it.
  if ((endpoint & 0x7F) == data_pipe && !pipe_messages.empty()) {
    const std::vector<uint8_t> message = std::move(pipe_messages.front());
    pipe_messages.pop_front();
    const int n = std::min<int>(room, static_cast<int>(message.size()));
    std::copy_n(message.begin(), n, buffer);
    return Bulk_Answer{n, true, std::nullopt, 0};
  }
  if ((endpoint & 0x7F) == data_pipe) {
    // pipe_in is not consumed, so each read starts again from its first byte.
    const int n = std::min<int>(room, static_cast<int>(pipe_in.size()));
    std::copy_n(pipe_in.begin(), n, buffer);
    return Bulk_Answer{n, true, std::nullopt, 0};  // one short packet
  }
  if (!streaming || silent || frame_bytes == 0) return {};
  if (stall_next > 0) {
    --stall_next;
    return Bulk_Answer{0, true, LIBUSB_TRANSFER_STALL};
  }
  // Counts transfers already answered, empty ones included: with 3, three are served and the
  // fourth finds the camera unplugged.
  if (unplug_after_blocks && static_cast<int>(blocks_sent) >= *unplug_after_blocks) {
    unplugged = true;
    return {};
  }
  ++blocks_sent;
  // This empty transfer is what completes a frame whose data filled its last transfer exactly.
  if (zlp_pending_) {
    ++frames_completed;
    next_frame();
    return Bulk_Answer{0, true, std::nullopt};
  }
  const uint32_t frame = frames_started;
  // Blocks in abort_at_block cut each frame that reaches them, while the once list is worked
  // through from the front, one entry per abort.
  bool abort = abort_at_block.count(block_) != 0;
  if (!abort && !abort_once_at_block.empty() && abort_once_at_block.front() == block_) {
    abort_once_at_block.pop_front();
    abort = true;
  }
  if (abort) {
    const int n = std::min<int>(static_cast<int>(abort_bytes), room);
    if (copy_data)
      for (int i = 0; i < n; ++i) buffer[i] = byte_at(frame, position_ + static_cast<uint32_t>(i));
    // The cut frame is not counted as completed, and the next transfer starts a new one.
    next_frame();
    return Bulk_Answer{n, true, std::nullopt};
  }
  // Width, size and trailer values are fixed at the first block, so a change of sample width
  // during a frame waits for the next one.
  if (position_ == 0) {
    wide_frame_ = wide_samples_;
    total_ = (wide_frame_bytes != 0 && wide_frame_ ? wide_frame_bytes : frame_bytes) +
             extra_tail_bytes;
    // Scripted footers go one per frame; once they run out, the fixed footer is used.
    if (!trailer.footers.empty()) {
      footer_ = trailer.footers.front();
      trailer.footers.pop_front();
    } else {
      footer_ = trailer.footer;
    }
    sequence_ = trailer.first_sequence + frame;
    timestamp_ = trailer.first_timestamp + uint64_t{frame} * trailer.timestamp_step;
  }
  const uint32_t total = total_;
  const int n =
      static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(room), total - position_));
  // With copy_data off, lengths and frame ends stay the same but the buffer is not filled.
  if (copy_data)
    for (int i = 0; i < n; ++i) buffer[i] = byte_at(frame, position_ + static_cast<uint32_t>(i));
  position_ += static_cast<uint32_t>(n);
  ++block_;
  // With transfers of 512, a frame of 1000 bytes ends in its second transfer, which carries 488;
  // one of 1024 fills the second and needs a third, empty one.
  if (position_ == total) {
    if (n == room) {
      zlp_pending_ = true;  // the frame ends on a transfer boundary: an empty one follows
    } else {
      ++frames_completed;
      next_frame();
      return Bulk_Answer{n, true, std::nullopt};
    }
  }
  return Bulk_Answer{n, false, std::nullopt};
}

// Only counts; the position is kept, so the next transfer carries on within the same frame.
void Sim_Zelcam_Camera::bulk_cancelled(uint8_t /*endpoint*/) { ++cancels; }

}  // namespace Sim
