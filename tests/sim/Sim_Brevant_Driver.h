#pragma once
// A simulated Brevant kernel driver behind the device layer's driver seam. Each node answers
// the camera-information request, keeps properties with flags and ranges, format and rate
// words and statistics, serves vendor requests over an I2C EEPROM, a flash array of any
// layout row and a descriptor chain, answers the descriptor blob, streams paced frames whose
// first sample is a frame counter and whose stamp bits carry the frame number, blocks the
// event request until an event is raised or the waiter is woken, and fails any request on
// demand. Every request is logged with the bytes it carried.

#include <linux/videodev2.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/brevant/Brcam_Driver.h"

namespace Sim {

struct Brevant_Property {
  uint32_t flags = 0x80000000u;
  int32_t value = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

struct Brevant_Request {
  unsigned long request = 0;
  std::vector<uint8_t> sent;  // the argument as it reached the driver
};

struct Brevant_Vendor {
  bool extended = false;
  bool read = false;
  uint16_t code = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  std::vector<uint8_t> data;  // written data, or the data answered
};

struct Brevant_Flash_Command {
  uint32_t command;
  uint32_t address;
  uint32_t third;
};

struct Sim_Brevant_Node {
  // Identity and open.
  uint32_t info[6] = {1200, 1, 2, 3, 0x00010002, 3};
  int info_answer = 0;  // a positive answer is not a camera
  int open_error = 0;

  // Formats and rates.
  uint32_t native_word = 24;  // Bayer RG, 16-bit samples least significant byte first
  uint32_t enhancement_caps = 0;
  bool native_pair = true;      // answers the 8-byte native-format request
  bool extended_format = true;  // answers the 8-byte pixel-format requests
  uint32_t format_word[2] = {24, 24};
  uint32_t enhancement_word[2] = {0, 0};
  // When set, the word a stream's format read-back answers instead of the one last set.
  std::optional<uint32_t> format_answer[2];
  uint32_t stream_mode = 0;
  uint16_t subsampling[2][2] = {{1, 1}, {1, 1}};
  uint16_t origin[2][2] = {{0, 0}, {0, 0}};
  std::vector<uint32_t> rates = {1000, 2000, 9001};
  uint32_t rate = 1000;
  int32_t bit_depth = 12;  // 0: the request fails
  uint32_t capability_flags = 0;
  uint32_t subsampling_word = 0x00000101;
  uint32_t subsampling_caps = 0x80000000u | (0x16u << 16) | 0x16u;
  uint32_t two_values = 0x00120034;
  uint32_t crop_width = 64;
  uint32_t crop_height = 48;
  uint32_t priv_code = 0;  // the code sent with the last S_FMT
  uint32_t fourcc = 0;
  uint32_t width = 0, height = 0;

  // Properties by query request number; set requests with another number are aliased.
  std::map<uint8_t, Brevant_Property> properties;
  int32_t timeout_word = 2000;
  uint32_t timestamp_enable = 0;
  std::vector<std::pair<unsigned long, uint32_t>> four_byte_writes;

  // Lookup tables: 128 plain table, 130 packed, 0 none.
  int lut_kind = 128;
  uint8_t plain_lut[268] = {};  // a linear table with gamma 100, contrast 100, brightness 0
  int32_t packed_header[3] = {100, 100, 0};
  std::vector<uint8_t> packed_stream;  // the last packed upload
  bool lut_cleared = false;

  uint32_t statistics[23] = {};
  uint16_t io_word = 0x1234;
  std::vector<std::pair<unsigned long, uint16_t>> io_writes;

  // Camera memory behind vendor requests.
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(65536, 0xFF);
  uint8_t eeprom_bus = 0x51;
  // More EEPROMs on the same I2C bus, by 7-bit bus address, sharing the address pointer.
  std::map<uint8_t, std::vector<uint8_t>> further_eeproms;
  std::map<uint16_t, uint8_t> stuck_bytes;  // EEPROM bytes that ignore writes
  uint16_t eeprom_pointer = 0;
  bool i2c_claimed = false;
  int i2c_claims = 0, i2c_releases = 0;
  bool flash_present = true;
  uint32_t flash_row = 2;
  bool flash_sub_sectors = true;
  std::vector<uint8_t> flash;  // sized from the row at first use
  std::vector<Brevant_Flash_Command> flash_commands;
  std::vector<uint8_t> descriptor_blob;   // the driver's copy
  std::vector<uint8_t> descriptor_chain;  // the camera's, read by vendor request
  uint8_t control[256] = {};              // one-byte controls by request code
  std::vector<Brevant_Vendor> vendor_log;
  // Sequencing (vendor request 18).
  uint32_t sequence_state[6] = {8, 0, 0, 0, 0, 0};
  std::map<uint16_t, uint32_t> sequence_registers;

  // Streaming.
  std::chrono::milliseconds frame_interval{4};
  std::chrono::milliseconds dequeue_wait{200};  // then the driver's time-out
  bool answer_newest_first = false;  // dequeue the last queued buffer
  std::deque<uint16_t> counters;     // counters of the next frames, then counting on
  uint16_t next_counter = 0;
  uint32_t frames = 0;               // frames delivered
  std::optional<uint32_t> bytes_used;  // instead of the frame size
  int error_flag_frames = 0;           // the next n frames carry the error flag
  bool streaming = false;
  struct Buffer {
    std::vector<uint8_t> memory;
    bool queued = false;
    uint32_t bytes_used = 0;
    uint32_t flags = 0;
    int mappings = 0;
  };
  std::vector<Buffer> buffers;
  std::deque<uint32_t> queue;
  std::chrono::steady_clock::time_point next_frame{};
  // When set, frames come only after a software trigger, this many per trigger.
  int trigger_burst = 0;
  int released = 0;
  int triggers = 0;
  // When set, a frame is handed out only once this says a reader waits for it (asked again
  // every millisecond), so that a test of frames a caller must be waiting for does not
  // depend on how fast the caller comes back.
  std::function<bool()> frame_gate;

  // Events.
  uint64_t events = 0;
  bool wake = false;

  // Faults: errno for a request while set, or for its next n calls.
  std::map<unsigned long, int> errors;
  std::map<unsigned long, std::pair<int, int>> fail_next;  // request -> {errno, count}
  // Vendor requests by camera code fail with this errno.
  std::map<uint16_t, int> vendor_errors;
  // When set, the vendor transfer that counts it down to 0 fails with EIO, whatever its code.
  int fail_vendor_transfer = 0;
  // The memory layout id answered by vendor request 12.
  uint32_t memory_map_id = 0;

  std::vector<Brevant_Request> log;

  // Behaviour scripted by a test; run under the driver's lock.
  std::function<void(uint8_t number, Brevant_Property& property)> on_property_query;
  std::function<void(uint8_t number, Brevant_Property& property, int32_t value)> on_property_set;
  std::function<void(uint8_t* frame, size_t bytes)> fill;  // frame content before the stamp

  Sim_Brevant_Node() {
    for (int i = 0; i < 256; ++i) plain_lut[i] = uint8_t(i);
    plain_lut[256] = 100;
    plain_lut[260] = 100;
  }
  size_t frame_bytes() const;
  bool wide_fourcc() const;
  void set_property(uint8_t number, int32_t value, int32_t minimum, int32_t maximum,
                    uint32_t flags = 0x80000000u) {
    properties[number] = {flags, value, minimum, maximum};
  }
};

class Sim_Brevant_Driver {
 public:
  Sim_Brevant_Driver() = default;
  Sim_Brevant_Driver(const Sim_Brevant_Driver&) = delete;
  Sim_Brevant_Driver& operator=(const Sim_Brevant_Driver&) = delete;

  Sim_Brevant_Node& add_node(int number);
  // Runs `change` on a node under the driver's lock (for nodes that are streaming).
  void with_node(int number, const std::function<void(Sim_Brevant_Node&)>& change);
  Sim_Brevant_Node& node(int number) { return nodes.at(number); }

  // A seam over this driver; the driver must outlive every device opened through it.
  std::unique_ptr<BrcamDriver> seam();

  void raise_event(int number, uint64_t mask);
  int open_descriptors() const;
  int live_mappings() const;
  std::vector<Brevant_Request> log_of(int number) const;
  // Requests with this number logged on the node.
  int count(int number, unsigned long request) const;

  // Byte i of the pattern of frame `frame` (from 1).
  static uint8_t pattern_byte(uint32_t frame, size_t i) {
    return uint8_t(i * 5 + frame * 11 + (i >> 7));
  }

  int open(const char* path, int flags);
  int close(int fd);
  int ioctl(int fd, unsigned long request, void* argument);
  void* mmap(size_t length, int fd, off_t offset);
  int munmap(void* address, size_t length);

 private:
  int fail(int error) {
    errno = error;
    return -1;
  }
  int call(std::unique_lock<std::mutex>& lock, Sim_Brevant_Node& node, unsigned long request,
           void* argument);
  int v4l2(std::unique_lock<std::mutex>& lock, Sim_Brevant_Node& node, unsigned long request,
           void* argument);
  int vendor(Sim_Brevant_Node& node, bool extended, bool read, uint8_t* record, size_t size);
  int flash(Sim_Brevant_Node& node, unsigned long request, uint8_t* record);
  void fill_frame(Sim_Brevant_Node& node, Sim_Brevant_Node::Buffer& buffer);

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::map<int, Sim_Brevant_Node> nodes;
  std::map<int, int> descriptors;  // descriptor -> node
  int next_descriptor = 200;
};

// Descriptor blob entries: tag, length, data.
std::vector<uint8_t> brevant_descriptor(
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& entries, bool end_tag = true);

// One colour-correction matrix as the descriptor's tag-1 data carries it: the id and the
// nine coefficients as the camera stores them, each a signed 16-bit little-endian word.
struct Brevant_Matrix_Entry {
  int16_t id;
  std::array<int16_t, 9> coefficients;
};
std::vector<uint8_t> brevant_matrix_entries(const std::vector<Brevant_Matrix_Entry>& entries);

}  // namespace Sim
