/*
 * Plays a V4L2 capture driver with private requests, in memory, behind the BrcamDriver interface.
 * A client opens a node by path; ioctl then logs the request, applies the failures a test has set,
 * and passes it through call to the V4L2, vendor or flash handlers. Streaming needs buffers
 * requested first, then stream-on, then queueing, because a buffer is refused while the stream is
 * off; a dequeue waits for its turn and only then writes the frame. One mutex guards the nodes and
 * descriptors, and one condition variable wakes both event waits and dequeues after a change.
 */
#include "sim/Sim_Brevant_Driver.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sdk/brevant/Brcam_Requests.h"

namespace Sim {
namespace {

namespace rq = brcam_request;

// The offset only names a buffer: buffer 3 is given 0x300000 and mmap divides that back to 3.
// Buffers may be larger than the step, since the offset is never used as a position in memory.
constexpr off_t buffer_offset_step = 0x100000;

// Forwards the client's calls to the shared driver, leaving out the protection and flags of mmap.
// It keeps a reference, so the driver must outlive it.
class Seam final : public BrcamDriver {
 public:
  explicit Seam(Sim_Brevant_Driver& driver) : driver(driver) {}
  int open(const char* path, int flags) override { return driver.open(path, flags); }
  int close(int fd) override { return driver.close(fd); }
  int ioctl(int fd, unsigned long request, void* argument) override {
    return driver.ioctl(fd, request, argument);
  }
  void* mmap(size_t length, int, int, int fd, off_t offset) override {
    return driver.mmap(length, fd, offset);
  }
  int munmap(void* address, size_t length) override { return driver.munmap(address, length); }

 private:
  Sim_Brevant_Driver& driver;
};

uint16_t get16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t get32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The first character lands in the low byte, so "GREY" gives 0x59455247. It is constexpr because
// the results serve as case labels.
constexpr uint32_t four_cc(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// Set requests whose number differs from the query's.
uint8_t query_number(uint8_t set) {
  // Properties are stored under the query's number, so a set of 0xC8 has to be looked up as 0xC7.
  // Numbers not listed here use the same number both ways.
  switch (set) {
    case 0xC8: return 0xC7;
    case 0xCA: return 0xC9;
    case 0xCC: return 0xCB;
    case 0xCE: return 0xCD;
    case 0xD0: return 0xCF;
    case 0xD2: return 0xD1;
    case 0xC6: return 0xC5;
    default: return set;
  }
}

// Gives the flash size in bytes for a geometry row: 8 MiB for rows 0 and 4, 2 MiB for rows 1 and
// 2, and 34 MiB for row 3, which joins parts of 2 and 32 MiB.
uint64_t flash_size(uint32_t row) {
  switch (row) {
    case 0: return 64ull * 131072;
    case 1: case 2: return 32ull * 65536;
    case 3: return 32ull * 65536 + 512ull * 65536;
    case 4: return 128ull * 65536;
    default: return 0;
  }
}

// Only the low byte of the native word counts. fill_frame uses the result to choose the byte order
// of the counter at the start of a frame.
bool big_endian_native(uint32_t native) {
  const uint32_t code = native & 0xFF;
  return code == 5 || (code >= 12 && code <= 15);
}

}  // namespace

// The width is widened first so that the product is formed in size_t. 640 by 480 in GREY is
// 307,200 bytes, and twice that in a wide format.
size_t Sim_Brevant_Node::frame_bytes() const {
  return size_t(width) * height * (wide_fourcc() ? 2 : 1);
}

// The listed codes take one byte per pixel and other codes two. A code of zero, meaning no format,
// counts as one byte.
bool Sim_Brevant_Node::wide_fourcc() const {
  switch (fourcc) {
    case four_cc("GREY"): case four_cc("RGGB"): case four_cc("GRBG"): case four_cc("GBRG"):
    case four_cc("BA81"): return false;
    default: return fourcc != 0;
  }
}

// Each entry becomes a little-endian tag, a little-endian length and the data. A single entry with
// 2 data bytes makes 10 bytes, or 18 with the closing pair of zero words; leaving that pair out
// gives a chain without an end mark.
std::vector<uint8_t> brevant_descriptor(
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& entries, bool end_tag) {
  std::vector<uint8_t> blob;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) blob.push_back(uint8_t(v >> (8 * i)));
  };
  for (const auto& [tag, data] : entries) {
    put32(tag);
    put32(uint32_t(data.size()));
    blob.insert(blob.end(), data.begin(), data.end());
  }
  if (end_tag) {
    put32(0);
    put32(0);
  }
  return blob;
}

// Packs the id and then the coefficients of each entry as little-endian 16-bit values, with no
// padding between entries. Negative values go out in two's complement, so -2 becomes FE FF.
std::vector<uint8_t> brevant_matrix_entries(const std::vector<Brevant_Matrix_Entry>& entries) {
  std::vector<uint8_t> data;
  const auto put16 = [&](int16_t v) {
    data.push_back(uint8_t(uint16_t(v) & 0xFF));
    data.push_back(uint8_t(uint16_t(v) >> 8));
  };
  for (const Brevant_Matrix_Entry& entry : entries) {
    put16(entry.id);
    for (int16_t c : entry.coefficients) put16(c);
  }
  return data;
}

// A number that already exists gives back the same node unchanged. The lock covers only the
// lookup, so changes through the reference are for the time before client threads run; with_node
// makes them under the lock.
Sim_Brevant_Node& Sim_Brevant_Driver::add_node(int number) {
  std::scoped_lock lock(mutex);
  return nodes[number];
}

// The change runs under the driver's lock, so it must not call the driver's locking methods. An
// unknown number throws from at(). Waiters are woken afterwards because the change may have met
// their condition.
void Sim_Brevant_Driver::with_node(int number,
                                   const std::function<void(Sim_Brevant_Node&)>& change) {
  std::scoped_lock lock(mutex);
  change(nodes.at(number));
  changed.notify_all();
}

std::unique_ptr<BrcamDriver> Sim_Brevant_Driver::seam() { return std::make_unique<Seam>(*this); }

void Sim_Brevant_Driver::raise_event(int number, uint64_t mask) {
  std::scoped_lock lock(mutex);
  // Bits gather until an event wait takes them together: raising 1 and then 4 before a wait
  // delivers 5 once.
  nodes.at(number).events |= mask;
  changed.notify_all();
}

int Sim_Brevant_Driver::open_descriptors() const {
  std::scoped_lock lock(mutex);
  return int(descriptors.size());
}

int Sim_Brevant_Driver::live_mappings() const {
  std::scoped_lock lock(mutex);
  int count = 0;
  for (const auto& [number, node] : nodes)
    for (const auto& buffer : node.buffers) count += buffer.mappings;
  return count;
}

std::vector<Brevant_Request> Sim_Brevant_Driver::log_of(int number) const {
  std::scoped_lock lock(mutex);
  return nodes.at(number).log;
}

// Requests that were made to fail count as well, because ioctl logs before it applies failures.
int Sim_Brevant_Driver::count(int number, unsigned long request) const {
  std::scoped_lock lock(mutex);
  const auto& log = nodes.at(number).log;
  return int(std::count_if(log.begin(), log.end(),
                           [&](const Brevant_Request& r) { return r.request == request; }));
}

int Sim_Brevant_Driver::open(const char* path, int) {
  std::scoped_lock lock(mutex);
  // A null path becomes an empty text and fails with ENOENT like other foreign paths.
  const std::string text = path ? path : "";
  const std::string prefix = "/dev/video";
  if (text.rfind(prefix, 0) != 0) return fail(ENOENT);
  const std::string digits = text.substr(prefix.size());
  // Only plain digits may follow the prefix, so "/dev/video1a" is refused and not read as node 1.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return fail(ENOENT);
  const auto found = nodes.find(std::stoi(digits));
  if (found == nodes.end()) return fail(ENOENT);
  if (found->second.open_error) return fail(found->second.open_error);
  const int fd = next_descriptor++;
  descriptors[fd] = found->first;
  return fd;
}

int Sim_Brevant_Driver::close(int fd) {
  std::scoped_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) return fail(EBADF);
  // The node is fetched before the erase, which makes `found` invalid.
  Sim_Brevant_Node& node = nodes.at(found->second);
  descriptors.erase(found);
  // Closing one descriptor stops the node's stream even if another descriptor is still open on it.
  node.streaming = false;
  node.queue.clear();
  for (auto& buffer : node.buffers) buffer.queued = false;
  // Buffers stay while one of them is mapped, because the client holds pointers straight into
  // their memory. munmap can still find them after the close.
  if (std::none_of(node.buffers.begin(), node.buffers.end(),
                   [](const auto& b) { return b.mappings > 0; }))
    node.buffers.clear();
  changed.notify_all();
  return 0;
}

int Sim_Brevant_Driver::ioctl(int fd, unsigned long request, void* argument) {
  // A unique_lock, not a scoped_lock, since event waits and dequeues must release the mutex while
  // they sleep.
  std::unique_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) return fail(EBADF);
  Sim_Brevant_Node& node = nodes.at(found->second);
  Brevant_Request logged{request, {}};
  const unsigned long size = rq::size_of(request);
  const unsigned long direction = request >> 30;
  // The payload is copied before the handlers run, because some of them write their answer over
  // the same record.
  if (argument && (direction & rq::write) && rq::is_private(request))
    logged.sent.assign(static_cast<uint8_t*>(argument), static_cast<uint8_t*>(argument) + size);
  node.log.push_back(std::move(logged));
  // An entry here fails the request each time until a test removes it. It is checked first, so it
  // doesn't use up the counted failures below.
  if (const auto error = node.errors.find(request); error != node.errors.end())
    return fail(error->second);
  // Holds an error and how many times to give it: a count of 2 fails the next two calls, then the
  // entry goes and the request works again. The error is copied out before the erase.
  if (auto next = node.fail_next.find(request); next != node.fail_next.end()) {
    const int error = next->second.first;
    if (--next->second.second <= 0) node.fail_next.erase(next);
    return fail(error);
  }
  return call(lock, node, request, argument);
}

// Matches exact request numbers first, then requests of variable size with their size bits masked
// out, then the format requests of each stream, and last properties by direction and size. The
// order matters because the property tests look only at shape and would also accept other requests
// of 8 or 16 bytes.
int Sim_Brevant_Driver::call(std::unique_lock<std::mutex>& lock, Sim_Brevant_Node& node,
                             unsigned long request, void* argument) {
  auto* bytes = static_cast<uint8_t*>(argument);
  auto* words = static_cast<uint32_t*>(argument);
  const unsigned long size = rq::size_of(request);
  const uint8_t number = uint8_t(rq::number_of(request));
  const unsigned long direction = request >> 30;
  if (!rq::is_private(request)) return v4l2(lock, node, request, argument);

  switch (request) {
    case rq::camera_info:
      std::memcpy(words, node.info, 24);
      // The result of this request is set by the test and need not be 0.
      return node.info_answer;
    case rq::get_stream_mode: words[0] = node.stream_mode; return 0;
    case rq::set_stream_mode: node.stream_mode = words[0]; return 0;
    case rq::native_format_pair:
      if (!node.native_pair) return fail(ENOTTY);
      words[0] = node.native_word;
      words[1] = node.enhancement_caps;
      return 0;
    case rq::native_format: words[0] = node.native_word; return 0;
    case rq::capabilities: words[0] = node.capability_flags; return 0;
    case rq::bit_depth:
      if (node.bit_depth <= 0) return fail(ENOTTY);
      words[0] = uint32_t(node.bit_depth);
      return 0;
    case rq::camera_reset: return 0;
    case rq::frame_rate_count: words[0] = uint32_t(node.rates.size()); return 0;
    case rq::frame_rate_at:
      // The word is an index on the way in and the rate on the way out; an index at or past the
      // count gives EINVAL.
      if (words[0] >= node.rates.size()) return fail(EINVAL);
      words[0] = node.rates[words[0]];
      return 0;
    case rq::get_frame_rate: words[0] = node.rate; return 0;
    case rq::set_frame_rate: node.rate = words[0]; return 0;
    case rq::statistics: std::memcpy(words, node.statistics, sizeof node.statistics); return 0;
    case rq::software_trigger:
      ++node.triggers;
      // With a burst of 3, one trigger lets three dequeues through. With a burst of 0 dequeues
      // don't look at this count.
      node.released += node.trigger_burst;
      changed.notify_all();
      return 0;
    case rq::subsampling_word: words[0] = node.subsampling_word; return 0;
    case rq::subsampling_caps: words[0] = node.subsampling_caps; return 0;
    case rq::two_values: words[0] = node.two_values; return 0;
    case rq::io_read: std::memcpy(bytes, &node.io_word, 2); return 0;
    case rq::io_port: case rq::io_select: case rq::io_config:
      // Port writes are only recorded; they don't change the word that io_read returns.
      node.io_writes.emplace_back(request, get16(bytes));
      return 0;
    case rq::i2c_claim:
      // A second claim fails until the first is released, and vendor I2C transfers are refused
      // without a claim.
      if (node.i2c_claimed) return fail(EBUSY);
      node.i2c_claimed = true;
      ++node.i2c_claims;
      return 0;
    case rq::i2c_release:
      node.i2c_claimed = false;
      ++node.i2c_releases;
      return 0;
    case rq::event_wait: {
      // The lock is released while waiting, so another thread can raise events or send the wake. A
      // wake sent before the wait starts is remembered and ends it at once.
      changed.wait(lock, [&] { return node.events != 0 || node.wake; });
      // The wake wins over pending events, which stay set for the next wait.
      if (node.wake) {
        node.wake = false;
        return fail(EINTR);
      }
      std::memcpy(words, &node.events, 8);
      node.events = 0;
      return 0;
    }
    case rq::event_wake:
      node.wake = true;
      changed.notify_all();
      return 0;
    case rq::timeout_get: words[0] = uint32_t(node.timeout_word); return 0;
    case rq::timeout_set: node.timeout_word = int32_t(words[0]); return 0;
    case rq::timestamp_enable_get: words[0] = node.timestamp_enable; return 0;
    case rq::timestamp_enable_set:
      node.timestamp_enable = words[0];
      node.four_byte_writes.emplace_back(request, words[0]);
      return 0;
    case rq::timestamp_latch: case rq::timestamp_clear:
      node.four_byte_writes.emplace_back(request, words[0]);
      return 0;
    case rq::plain_lut_probe:
      if (node.lut_kind != 128) return fail(ENOTTY);
      // The probe reports the record size as its result and writes nothing to the argument.
      return 268;
    case rq::plain_lut_read: std::memcpy(bytes, node.plain_lut, 268); return 268;
    case rq::plain_lut_write: std::memcpy(node.plain_lut, bytes, 268); return 0;
    // Replaces only the first 256 bytes of the stored record and leaves its last 12 as they were.
    case rq::plain_lut_table: std::memcpy(node.plain_lut, bytes, 256); return 0;
    case rq::plain_lut_clear: node.lut_cleared = true; return 0;
    case rq::packed_lut_probe:
      if (node.lut_kind != 130) return fail(ENOTTY);
      return 12;
    case rq::packed_lut_header: std::memcpy(words, node.packed_header, 12); return 12;
    case rq::flash_geometry: case rq::flash_erase: return flash(node, request, bytes);
    default: break;
  }
  // Bits 16 to 29 of a request hold its size. Masking them out lets a stream of whatever length
  // match the same base number.
  if ((request & ~(0x3FFFul << 16)) == rq::packed_lut_write) {
    node.packed_stream.assign(bytes, bytes + size);
    // The header, when sent, carries the parameters.
    if (size >= 16 && bytes[0] == 0xFC && bytes[1] == 12) std::memcpy(node.packed_header, bytes + 4, 12);
    return 0;
  }
  if ((request & ~(0x3FFFul << 16)) == rq::descriptor) {
    // A request of size 0 asks for the length, and a sized one then fetches the data. With an
    // 18-byte blob, a request of 10 bytes copies and returns 10.
    if (size == 0) return node.descriptor_blob.empty() ? fail(ENODATA) : int(node.descriptor_blob.size());
    std::memcpy(bytes, node.descriptor_blob.data(), std::min<size_t>(size, node.descriptor_blob.size()));
    return int(std::min<size_t>(size, node.descriptor_blob.size()));
  }
  const unsigned long base = request & ~(0x3FFFul << 16);
  if (base == rq::vendor_read || base == rq::vendor_write || base == rq::vendor_read_ex ||
      base == rq::vendor_write_ex)
    return vendor(node, base == rq::vendor_read_ex || base == rq::vendor_write_ex,
                  base == rq::vendor_read || base == rq::vendor_read_ex, bytes, size);
  if (base == rq::flash_read || base == rq::flash_write) return flash(node, request, bytes);
  // Format requests of both streams.
  for (int s = 0; s < 2; ++s) {
    if (request == rq::set_subsampling[s]) {
      std::memcpy(node.subsampling[s], bytes, 4);
      return 0;
    }
    if (request == rq::get_subsampling[s]) {
      std::memcpy(bytes, node.subsampling[s], 4);
      return 0;
    }
    if (request == rq::set_origin[s]) {
      std::memcpy(node.origin[s], bytes, 4);
      return 0;
    }
    if (request == rq::get_format_pair[s]) {
      if (!node.extended_format) return fail(ENOTTY);
      // A test can set an answer that differs from the word last written, as if the driver had not
      // taken the format; otherwise the written word is returned.
      words[0] = node.format_answer[s].value_or(node.format_word[s]);
      words[1] = node.enhancement_word[s];
      return 0;
    }
    if (request == rq::get_format[s]) {
      words[0] = node.format_answer[s].value_or(node.format_word[s]);
      return 0;
    }
    if (request == rq::set_format_pair[s]) {
      if (!node.extended_format) return fail(ENOTTY);
      node.format_word[s] = words[0];
      node.enhancement_word[s] = words[1];
      return 0;
    }
  }
  // Properties: 16-byte queries and 8-byte sets.
  if (direction == rq::read && size == 16) {
    const auto found = node.properties.find(number);
    if (found == node.properties.end()) return fail(EINVAL);
    // The hook runs before the values are read, so a change it makes shows in this same answer.
    if (node.on_property_query) node.on_property_query(number, found->second);
    const Brevant_Property& p = found->second;
    words[0] = p.flags;
    words[1] = uint32_t(p.value);
    words[2] = uint32_t(p.minimum);
    words[3] = uint32_t(p.maximum);
    return 0;
  }
  if (direction == rq::write && size == 8) {
    const auto found = node.properties.find(query_number(number));
    if (found == node.properties.end()) return fail(EINVAL);
    // With a hook in place the value isn't stored here, so the hook must store it if a later query
    // should show it. It is given the query's number, not the set's.
    if (node.on_property_set) node.on_property_set(found->first, found->second, int32_t(words[1]));
    else found->second.value = int32_t(words[1]);
    return 0;
  }
  return fail(ENOTTY);
}

int Sim_Brevant_Driver::vendor(Sim_Brevant_Node& node, bool extended, bool read, uint8_t* record,
                               size_t size) {
  if (size < 8) return fail(EINVAL);
  Brevant_Vendor entry;
  entry.extended = extended;
  entry.read = read;
  // Both layouts have an 8-byte header with the length at byte 4. The extended one starts with
  // value and index and keeps the code in the low byte at 6; the plain one starts with the code,
  // then the value.
  if (extended) {
    entry.value = get16(record);
    entry.index = get16(record + 2);
    entry.code = get16(record + 6) & 0xFF;
  } else {
    entry.code = get16(record);
    entry.value = get16(record + 2);
  }
  const uint16_t length = get16(record + 4);
  if (size_t(length) + 8 != size) return fail(EINVAL);
  uint8_t* data = record + 8;
  if (!read) entry.data.assign(data, data + length);
  // Called once a read has filled in its data, so the log shows what the client received. The
  // length it returns becomes the ioctl's result.
  const auto log = [&]() -> int {
    if (read) entry.data.assign(data, data + length);
    node.vendor_log.push_back(entry);
    return length;
  };
  if (const auto error = node.vendor_errors.find(entry.code); error != node.vendor_errors.end()) {
    node.vendor_log.push_back(entry);
    return fail(error->second);
  }
  // Counts down over transfers and fails the one that reaches zero: 3 lets two pass, fails the
  // third with EIO and then stays off. Transfers failed by their code above aren't counted.
  if (node.fail_vendor_transfer > 0 && --node.fail_vendor_transfer == 0) {
    node.vendor_log.push_back(entry);
    return fail(EIO);
  }
  switch (entry.code) {
    case rq::code_i2c: {
      if (!node.i2c_claimed) return fail(EPERM);
      // The value's low 7 bits select the EEPROM and its high byte repeats the length: 0x0850
      // means address 0x50 and 8 bytes.
      const uint8_t bus = uint8_t(entry.value & 0x7F);
      const auto further = node.further_eeproms.find(bus);
      if (bus != node.eeprom_bus && further == node.further_eeproms.end()) return fail(EIO);
      std::vector<uint8_t>& eeprom = bus == node.eeprom_bus ? node.eeprom : further->second;
      // Filled up to 65,536 bytes so that a 16-bit address is always inside; new bytes read as
      // 0xFF.
      if (eeprom.size() < 65536) eeprom.resize(65536, 0xFF);
      const uint32_t count = entry.value >> 8;
      if (read) {
        if (count != length) return fail(EINVAL);
        // Reads start at the pointer left by the last transfer and wrap from 0xFFFF to 0. The
        // pointer is shared by the node's EEPROMs, so a client sets it with a write first.
        for (uint32_t i = 0; i < length; ++i) {
          const uint16_t at = uint16_t(node.eeprom_pointer + i);
          data[i] = eeprom[at];
        }
        node.eeprom_pointer = uint16_t(node.eeprom_pointer + length);
        return log();
      }
      if (length < 2 || count != length) return fail(EINVAL);
      // The first two bytes are the address, high byte first. Writing 01 20 AA BB puts AA at
      // 0x0120 and BB at 0x0121; writing just 01 20 only moves the pointer for a following read.
      const uint16_t at = uint16_t(data[0] << 8 | data[1]);
      node.eeprom_pointer = at;
      for (uint32_t i = 2; i < length; ++i) {
        const uint16_t to = uint16_t(at + i - 2);
        // Stuck bytes exist only in the main EEPROM; they take their fixed value whatever is
        // written, which a client can notice by reading back.
        if (&eeprom != &node.eeprom || !node.stuck_bytes.count(to)) eeprom[to] = data[i];
        else eeprom[to] = node.stuck_bytes[to];
      }
      return log();
    }
    case rq::code_descriptor: {
      if (!read) return fail(EINVAL);
      for (uint32_t i = 0; i < length; ++i) {
        const size_t at = size_t(entry.value) + i;
        // Past the end of the chain the data is zero and the full length is still returned, so the
        // client has to find the end from the contents.
        data[i] = at < node.descriptor_chain.size() ? node.descriptor_chain[at] : 0;
      }
      return log();
    }
    case rq::code_sequencing: {
      if (!extended) return fail(EINVAL);
      if (read) {
        if (entry.value == 0x2000) {
          std::memcpy(data, node.sequence_state, std::min<size_t>(length, 24));
        } else {
          const auto found = node.sequence_registers.find(entry.value);
          const uint32_t word = found == node.sequence_registers.end() ? 0 : found->second;
          std::memcpy(data, &word, std::min<size_t>(length, 4));
        }
        return log();
      }
      // Registers are 4 bytes apart from 0x2000, so 0x2004 is element 1 of the state. The second
      // word sent to 0x200C belongs to 0x2010, element 4. Other writes are only logged.
      if (entry.value == 0x2004 && length == 4) node.sequence_state[1] = get32(data);
      if (entry.value == 0x200C && length == 8) node.sequence_state[4] = get32(data + 4);
      return log();
    }
    case 12:
      if (!read) return fail(EINVAL);
      // Cleared first so that bytes beyond the 4 of the id read as zero.
      std::memset(data, 0, length);
      std::memcpy(data, &node.memory_map_id, std::min<size_t>(length, 4));
      return log();
    case rq::code_control128:
    case rq::code_control129:
    case rq::code_control15:
      if (read) {
        if (length) data[0] = node.control[entry.code];
      } else {
        // A write without data carries its setting in the low byte of the value field.
        node.control[entry.code] = length ? data[0] : uint8_t(entry.value);
      }
      return log();
    // Unknown codes succeed: reads give zeros and writes are only logged.
    default:
      if (read) std::memset(data, 0, length);
      return log();
  }
}

int Sim_Brevant_Driver::flash(Sim_Brevant_Node& node, unsigned long request, uint8_t* record) {
  const uint64_t size = flash_size(node.flash_row);
  // The contents start as 0xFF, the erased state. Changing to a row of another size drops what was
  // written and starts again erased.
  if (node.flash.size() != size) node.flash.assign(size_t(size), 0xFF);
  const uint32_t command = get32(record), address = get32(record + 4), third = get32(record + 8);
  if (request == rq::flash_geometry) {
    const uint32_t flags = (node.flash_present ? 4u : 0u) | (node.flash_sub_sectors ? 0x80u : 0u);
    std::memcpy(record + 4, &flags, 4);
    std::memcpy(record + 8, &node.flash_row, 4);
    return 0;
  }
  // Logged before the checks, so refused commands appear too; geometry queries don't.
  node.flash_commands.push_back({command, address, third});
  if (request == rq::flash_erase) {
    uint64_t amount = 0;
    uint64_t start = address;
    // Command 4 erases 4 KiB. Command 3 erases a sector of 128 KiB on row 0 and 64 KiB on the
    // others.
    if (command == 4) amount = 4096;
    else if (command == 3) amount = node.flash_row == 0 ? 131072 : 65536;
    else if (command == 2) {
      amount = node.flash_row == 3 && address >= 2u * 1024 * 1024 ? 512ull * 65536
               : node.flash_row == 3                             ? 32ull * 65536
                                                                  : size;
    } else {
      return fail(EINVAL);
    }
    // An address inside a block erases that whole block: with 65,536 bytes, 0x12345 is rounded
    // down to 0x10000.
    start = start / amount * amount;
    if (start + amount > size) return fail(EINVAL);
    std::fill(node.flash.begin() + std::ptrdiff_t(start),
              node.flash.begin() + std::ptrdiff_t(start + amount), 0xFF);
    return 0;
  }
  // The record has three header words before the data, and the third must repeat the data length.
  // The sum is made in 64 bits, so an address near the 32-bit limit can't wrap past the check.
  const size_t length = rq::size_of(request) - 12;
  if (command != 1 || third != length || address + uint64_t(length) > size) return fail(EINVAL);
  // Over an erased 0xFF a byte is stored as sent, but 0xF0 over 0x0F leaves 0x00, so a client must
  // erase before it programs new contents.
  if ((request & ~(0x3FFFul << 16)) == rq::flash_write) {
    // Programming only clears bits, as real flash does.
    for (size_t i = 0; i < length; ++i) node.flash[address + i] &= record[12 + i];
  } else {
    std::memcpy(record + 12, node.flash.data() + address, length);
  }
  return int(length);
}

// Writes in layers, where later ones overwrite earlier ones: the pattern, the test's own fill, the
// counter in bytes 0 and 1, then the stamp bits. A custom fill therefore doesn't keep its first
// bytes.
void Sim_Brevant_Driver::fill_frame(Sim_Brevant_Node& node, Sim_Brevant_Node::Buffer& buffer) {
  ++node.frames;
  const size_t frame = std::min(node.frame_bytes(), buffer.memory.size());
  for (size_t i = 0; i < frame; ++i) buffer.memory[i] = pattern_byte(node.frames, i);
  if (node.fill) node.fill(buffer.memory.data(), frame);
  uint16_t counter;
  // Scripted counters are used up first, and numbering goes on from the last one: 5 and 9 are
  // followed by 10 and 11. After 65,535 comes 0.
  if (!node.counters.empty()) {
    counter = node.counters.front();
    node.counters.pop_front();
  } else {
    counter = node.next_counter;
  }
  node.next_counter = uint16_t(counter + 1);
  if (frame >= 2) {
    if (big_endian_native(node.native_word)) {
      buffer.memory[0] = uint8_t(counter >> 8);
      buffer.memory[1] = uint8_t(counter);
    } else {
      buffer.memory[0] = uint8_t(counter);
      buffer.memory[1] = uint8_t(counter >> 8);
    }
  }
  // Stamp bits: bit 0 of bytes 2, 4, ..., 128 carry the frame number.
  if (frame >= 130)
    for (uint32_t k = 0; k < 64; ++k) {
      // The lowest bit comes first, and positions 32 to 63 are stamped 0. Frame 5 sets the bit in
      // bytes 2 and 6. The test of k also keeps the shift below 32.
      const bool bit = k < 32 && (node.frames >> k & 1);
      buffer.memory[2 + 2 * k] = uint8_t((buffer.memory[2 + 2 * k] & ~1u) | (bit ? 1u : 0u));
    }
  buffer.bytes_used = node.bytes_used ? *node.bytes_used : uint32_t(frame);
  buffer.flags = V4L2_BUF_FLAG_DONE;
  // Marks this many of the coming frames with the error flag; their contents are written as usual.
  if (node.error_flag_frames > 0) {
    --node.error_flag_frames;
    buffer.flags |= V4L2_BUF_FLAG_ERROR;
  }
}

int Sim_Brevant_Driver::v4l2(std::unique_lock<std::mutex>& lock, Sim_Brevant_Node& node,
                             unsigned long request, void* argument) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto& answer = *static_cast<v4l2_capability*>(argument);
      // Clearing the answer first also leaves a zero after the 7 characters copied into the driver
      // name.
      answer = {};
      std::memcpy(answer.driver, "brevant", 7);
      answer.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      return 0;
    }
    case VIDIOC_CROPCAP: {
      auto& answer = *static_cast<v4l2_cropcap*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      answer.bounds = {0, 0, node.crop_width, node.crop_height};
      answer.defrect = answer.bounds;
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto& answer = *static_cast<v4l2_format*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || node.streaming) return fail(EBUSY);
      node.width = answer.fmt.pix.width;
      node.height = answer.fmt.pix.height;
      node.fourcc = answer.fmt.pix.pixelformat;
      node.priv_code = answer.fmt.pix.priv;
      // The private code also becomes the format word of the stream in use, so the private format
      // query returns it afterwards.
      node.format_word[node.stream_mode ? 1 : 0] = node.priv_code;
      answer.fmt.pix.sizeimage = uint32_t(node.frame_bytes());
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto& answer = *static_cast<v4l2_requestbuffers*>(argument);
      if (answer.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || answer.memory != V4L2_MEMORY_MMAP)
        return fail(EINVAL);
      if (node.streaming) return fail(EBUSY);
      // Gives exactly the number asked for, and a count of 0 leaves no buffers.
      node.buffers.assign(answer.count, {});
      // Room for the largest frame the sensor gives.
      for (auto& buffer : node.buffers)
        buffer.memory.assign(size_t(node.crop_width) * node.crop_height * 2, 0);
      // Queued indices belong to the old buffers and must not outlive them.
      node.queue.clear();
      return 0;
    }
    case VIDIOC_STREAMON:
      if (node.buffers.empty()) return fail(EINVAL);
      node.streaming = true;
      // The first frame is ready one interval after the stream starts, not at once.
      node.next_frame = std::chrono::steady_clock::now() + node.frame_interval;
      changed.notify_all();
      return 0;
    case VIDIOC_STREAMOFF:
      node.streaming = false;
      node.queue.clear();
      for (auto& buffer : node.buffers) buffer.queued = false;
      changed.notify_all();
      return 0;
    default: break;
  }
  auto& answer = *static_cast<v4l2_buffer*>(argument);
  if (request == VIDIOC_DQBUF) {
    const auto give_up = std::chrono::steady_clock::now() + node.dequeue_wait;
    while (true) {
      // Checked again after each sleep, so a stream-off or close from another thread ends the wait
      // with EINVAL.
      if (!node.streaming) return fail(EINVAL);
      const auto now = std::chrono::steady_clock::now();
      const bool ready = !node.queue.empty() && now >= node.next_frame &&
                         (node.trigger_burst == 0 || node.released > 0);
      // The gate is asked only when a frame could otherwise go out. It runs under the lock and
      // must not call back into the driver's locking methods.
      const bool gated = ready && node.frame_gate && !node.frame_gate();
      if (ready && !gated) break;
      if (now >= give_up) return fail(ETIMEDOUT);
      auto until = node.queue.empty() ? give_up : std::min(give_up, node.next_frame);
      // A closed gate is asked again every millisecond, because nothing signals when it opens.
      if (gated) until = std::min(give_up, now + std::chrono::milliseconds(1));
      changed.wait_until(lock, until);
    }
    uint32_t index;
    // With 0, 1 and 2 queued this hands out 2 first, which tests that the client goes by the
    // returned index and not by queueing order.
    if (node.answer_newest_first) {
      index = node.queue.back();
      node.queue.pop_back();
    } else {
      index = node.queue.front();
      node.queue.pop_front();
    }
    // Counted from this dequeue, so a slow client doesn't find a backlog of frames waiting.
    node.next_frame = std::chrono::steady_clock::now() + node.frame_interval;
    if (node.trigger_burst > 0) --node.released;
    Sim_Brevant_Node::Buffer& buffer = node.buffers[index];
    buffer.queued = false;
    // The image is written only now, when the buffer has left the queue, straight into the memory
    // the client has mapped.
    fill_frame(node, buffer);
    answer.index = index;
    answer.bytesused = buffer.bytes_used;
    answer.flags = buffer.flags;
    answer.length = uint32_t(buffer.memory.size());
    answer.m.offset = uint32_t(index * buffer_offset_step);
    return 0;
  }
  if (request != VIDIOC_QUERYBUF && request != VIDIOC_QBUF) return fail(ENOTTY);
  if (answer.index >= node.buffers.size()) return fail(EINVAL);
  Sim_Brevant_Node::Buffer& buffer = node.buffers[answer.index];
  if (request == VIDIOC_QUERYBUF) {
    answer.length = uint32_t(buffer.memory.size());
    answer.m.offset = uint32_t(answer.index * buffer_offset_step);
    answer.bytesused = buffer.bytes_used;
    answer.flags = buffer.flags | (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0);
    return 0;
  }
  // Queueing is refused before stream-on and for a buffer already queued, so an index is in the
  // queue at most once.
  if (!node.streaming || buffer.queued) return fail(EINVAL);
  buffer.queued = true;
  node.queue.push_back(answer.index);
  changed.notify_all();
  return 0;
}

void* Sim_Brevant_Driver::mmap(size_t length, int fd, off_t offset) {
  std::scoped_lock lock(mutex);
  const auto found = descriptors.find(fd);
  if (found == descriptors.end()) {
    // errno is set directly here because failure is reported by the pointer MAP_FAILED.
    errno = EBADF;
    return MAP_FAILED;
  }
  Sim_Brevant_Node& node = nodes.at(found->second);
  const size_t index = size_t(offset / buffer_offset_step);
  if (offset % buffer_offset_step != 0 || index >= node.buffers.size() || length == 0 ||
      length > node.buffers[index].memory.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  ++node.buffers[index].mappings;
  // The client gets the buffer's own storage and not a copy, so frames filled later show up there.
  // The count keeps close from freeing it.
  return node.buffers[index].memory.data();
}

// There is no descriptor to go by, so the address is searched for in the buffers of each node. It
// must be the start of a mapped buffer, and the length must be the buffer's full size.
int Sim_Brevant_Driver::munmap(void* address, size_t length) {
  std::scoped_lock lock(mutex);
  for (auto& [number, node] : nodes)
    for (auto& buffer : node.buffers)
      if (buffer.memory.data() == address && buffer.mappings > 0) {
        if (length != buffer.memory.size()) return fail(EINVAL);
        --buffer.mappings;
        return 0;
      }
  return fail(EINVAL);
}

}  // namespace Sim
