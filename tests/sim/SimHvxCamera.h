#pragma once
// A simulated HVXCCD camera on the simulated USB bus. It answers the camera's vendor
// requests over its own state: the 10-byte firmware record (0xC2), FPGA registers (0xB9
// and 0xBD write value to register = index, 0xBC reads; register 4 reads as a word of three or
// four bytes, the frame memory's fill level), sensor registers (0xB8, below), 16-bit I2C
// registers (0xBB, 0xB7), the status and debug blocks (0xD2, 0xD3), command blocks (0xD6),
// flash pages (0xE4 reads, 0xE5 writes), register packets (0xB5), low-level commands (0xD1),
// exposure starts (0xD0), the long-frame commands (0xF0, 0xF1), the setup bytes (0xF5 to
// 0xF8) and video starts (0xB3); the USB 2 and CCD families' guide pulses (0xC0),
// long-exposure and wheel bytes (0xC1), speed (0xC8, 0xC9) and depth (0xCD) requests are taken
// and recorded; `timer_ms` decodes a long-exposure timer payload.
//
// Sensor registers (0xB8): the value field says how the index addresses the register
// (0 with two bytes low first: a 16-bit register; 0, 1, 0x81 or a bank number with one byte:
// an 8-bit one). `sensor` keeps the last value of each (value field, index); `cmos8` keeps every
// one-byte write by index alone. Sensor bursts (0xBA, value 2, index 0) carry the byte 2, the
// start register and the values of the registers from there up; each value lands in `sensor`
// under form 2 and in `cmos8`, as single writes of that form would. A burst without its
// leading 2 or without a value stalls.
//
// Sensor blocks (0xD5 reads, index = block): each answers its bytes in `sensor_blocks`; a
// block not set stalls, so the caller's buffer keeps what it prepared.
//
// `writes()` is the request log decoded: the sensor and FPGA writes and the other vendor
// writes in order, an FPGA value written over several registers in a row joined (most
// significant byte first), so that a test states "FPGA 22-25 <- vmax"; other requests keep
// their value and index (the brackets 0xD0 0 / 0xD0 1 around a group of sensor writes carry
// a register in the index). The interrupt
// command endpoint (bulk OUT 0x01) takes any command; the cooler endpoint (bulk IN 0x81)
// answers `interrupt_reply`; the data endpoint (bulk IN 0x82) streams frame bytes of a
// known pattern.
//
// Identification (0xCA reads of 16 bytes): index 8, and value 0x10 with index 0, the
// identification block, index 0x10 with value 0 the probe block of the older series, value
// 0x10 with index 0x10 the serial (which stalls while `serial` is unset).
//
// Live streaming (`stream`, off by default): while on, the stream endpoint (0x82, or 0x81 for
// the HVX5III series) sends frames of `body_bytes` patterned bytes (`stream_byte`, the first
// ones replaced by `head` when set: a GPS header) followed by `ending`, one after the other;
// a frame that ends inside a transfer ends it with a short packet, so every ending lies at
// the end of a transfer as the camera sends it. Frames can be
// dropped, lengthened, shortened or the stream stopped at a chosen frame. Stream transfers
// are counted, not recorded. RAM loads of a controller without firmware: 0xA0 writes
// bytes to RAM at index << 16 | value (a write of no bytes is the jump to that address, and a
// one-byte write to 0xE600 is the CPU control register: 1 holds the CPU in reset, 0 runs it);
// 0xA3 writes external memory, answered only while the CPU runs (the loader firmware serves
// it). Where the device sits (bus, port chain, address, speed) is set on Sim_Usb_Device.
//
// Faults on demand: a request or endpoint fails with a libusb error (-9 pipe, -4 no device,
// -5 not found, ...), moves fewer bytes than asked, or stays silent (a control request then
// times out; a bulk transfer runs into its time-out on the bus); unplugging goes through the
// bus. Every request is recorded with its setup, time-out, data and result.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/Sim_Usb_Bus.h"

namespace Sim {

class SimHvxCamera final : public Sim_Usb_Device {
 public:
  static constexpr uint16_t kVendor = 0x1618;
  static constexpr uint8_t kCommandOut = 0x01;
  static constexpr uint8_t kCoolerIn = 0x81;
  static constexpr uint8_t kDataIn = 0x82;
  static constexpr uint8_t kSerialOut = 0x08;
  static constexpr uint8_t kSerialIn = 0x86;

  explicit SimHvxCamera(uint16_t product = 0xC184, uint16_t vendor = kVendor);

  // Device state.
  std::array<uint8_t, 10> firmware{0x15, 0x0A, 3, 0, 0, 0, 0, 0, 0, 0};
  std::array<uint8_t, 256> fpga{};
  // Runs on every FPGA register write (0xB9), once the register holds its value.
  std::function<void(uint16_t reg, uint8_t value)> on_fpga_write;
  std::array<uint8_t, 256> fpga_bd{};       // registers written with 0xBD
  std::array<uint8_t, 4> register4{};       // what 0xBC reads of 3 or 4 bytes at index 4 give
  // When set, register 4 instead: three bytes most significant first, four little-endian.
  std::function<uint32_t()> fill_level;
  std::map<uint16_t, uint8_t> cmos8;
  std::map<std::pair<uint16_t, uint16_t>, uint16_t> sensor;  // (value field, index) -> value
  // The last value of a sensor register in one addressing form (0 where nothing was written),
  // and that of `count` 8-bit registers from `reg` up, the first register the lowest byte.
  uint16_t sensor_at(uint16_t form, uint16_t reg) const;
  uint32_t sensor_bytes(uint16_t form, uint16_t reg, int count) const;
  std::map<uint16_t, uint16_t> i2c;
  // Reads (0xB7) of a register listed here take its next value in turn (a register that reads
  // 0 at first, say); once its list is used up the register reads `i2c` again.
  std::map<uint16_t, std::deque<uint16_t>> i2c_reads;
  std::map<uint16_t, std::array<uint8_t, 64>> sensor_blocks;  // 0xD5 reads by block
  std::array<uint8_t, 64> status_block{};
  std::array<uint8_t, 64> debug_block{};
  std::map<uint16_t, std::array<uint8_t, 64>> command_blocks;
  std::map<uint16_t, std::array<uint8_t, 64>> flash_pages;
  int exposure_starts = 0;
  std::vector<uint8_t> interrupt_reply{0, 0x03, 0x20, 0x80};
  // The cooled HVX5III cameras: 0xF2 reads the cooler (sign, temperature in tenths most
  // significant first, drive); 0xF3 and 0xF4 (target, mode and drive) are taken. The filter
  // wheel takes its orders on 0xC1; each 0xC3 read takes its next answer (none: a stall).
  std::array<uint8_t, 4> cooler_reply{};
  std::deque<std::vector<uint8_t>> wheel_replies;
  uint64_t data_position = 0;  // bytes streamed on the data endpoint so far
  std::array<uint8_t, 16> id_block{};
  // The bad-column table of the cooled CCD cameras: 0xCA reads of 64 bytes at index 64, 128
  // and 192 (value 0) give its three parts.
  std::array<uint8_t, 192> bad_column_block{};
  // The serial port of the cooled CCD cameras: each read of its IN endpoint (0x86) takes the
  // next reply (512 bytes at most; none left: a reply of length 0); its OUT endpoint (0x08)
  // takes anything.
  std::deque<std::vector<uint8_t>> serial_replies;
  std::array<uint8_t, 16> probe_block{};
  std::optional<std::array<uint8_t, 16>> serial = std::array<uint8_t, 16>{
      0x0A, 0x3F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x02, 0x30, 0x04, 0x50, 0x3F};
  std::map<uint32_t, uint8_t> ram;           // 0xA0 writes
  std::map<uint32_t, uint8_t> external_ram;  // 0xA3 writes
  bool cpu_in_reset = false;
  std::vector<uint8_t> cpucs_writes;       // every byte written to 0xE600, in order
  std::vector<uint32_t> jumps;             // addresses of the 0xA0 writes without bytes

  // The stored bytes from `address` on (0 where nothing was written).
  static std::vector<uint8_t> bytes_at(const std::map<uint32_t, uint8_t>& memory,
                                       uint32_t address, size_t count);

  // The live stream.
  struct Frame_Change {
    bool drop = false;  // the frame is not sent at all
    int32_t extra = 0;  // bytes added to (positive) or taken from (negative) its body
    bool stop = false;  // nothing is sent from this frame on
    bool no_ending = false;  // the body is sent without the ending
    bool error = false; // the transfer that would carry its first byte ends in error, once
  };
  struct Stream {
    bool on = false;
    uint8_t endpoint = kDataIn;
    uint32_t body_bytes = 0;
    std::vector<uint8_t> ending;
    // The first bytes of every body in place of the pattern (a GPS header, say).
    std::vector<uint8_t> head;
    std::map<uint64_t, Frame_Change> changes;  // by frame number, from 0
    // Reads that fail with LIBUSB_ERROR_IO before the stream answers (-1: every read).
    int failing_reads = 0;
  };
  // Replaces the stream (under the camera's own lock: it may be streaming).
  void set_stream(Stream s);
  void stop_stream();
  uint64_t frames_started() const;   // frames whose first byte was sent
  uint64_t stream_transfers() const; // transfers the stream filled
  uint64_t stream_bytes_sent() const;
  // Byte `i` of frame `frame`'s body.
  static uint8_t stream_byte(uint64_t frame, uint32_t i) {
    return static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + frame * 29 + 1);
  }
  // The whole frame `frame` as sent (body and ending), without changes.
  std::vector<uint8_t> stream_frame(uint64_t frame) const;

  // The time in milliseconds of a long-exposure timer payload (0xC1: byte 0 zero, bytes 1 to 3
  // most significant first); nullopt for any other payload.
  static std::optional<uint32_t> timer_ms(const std::vector<uint8_t>& payload) {
    if (payload.size() != 4 || payload[0] != 0) return std::nullopt;
    return uint32_t{payload[1]} << 16 | uint32_t{payload[2]} << 8 | payload[3];
  }

  // The byte at position `i` of the data endpoint's stream.
  static uint8_t data_byte(uint64_t i) { return static_cast<uint8_t>(i * 7 + (i >> 8) * 13); }

  // The old CCD cameras' frames: while `old_ccd.on`, an exposure start (0xB3) is taken only
  // after uploads of exactly `old_ccd.blocks` alike register blocks (0xB5) each since the
  // last start (three in the old form, two in the new); it takes the last upload. No upload,
  // any other count, or blocks of one upload that differ, make the start stall and count in
  // `old_ccd_refused`. A start taken arms the data endpoint with the
  // transfer its block asks for, (LineSize x VericalSize + LeadSkipPixels) x 2 bytes and the
  // fill the block names, taken from `old_ccd.frame` (0 past its end) and sent as the reads
  // ask for it; once it is out, and before any start, the endpoint stays silent. The
  // endpoint's faults apply to each read. The frames go out on `endpoint`, the model's data
  // endpoint.
  struct Old_Ccd {
    bool on = false;
    int blocks = 3;
    uint8_t endpoint = kDataIn;
    std::vector<uint8_t> frame;
  };
  Old_Ccd old_ccd;
  int old_ccd_refused = 0;
  uint64_t old_ccd_armed = 0;  // bytes of the last transfer a start armed

  // The cameras with requests of their own. Camera registers: 0xB5 with value 2 and index 120
  // writes an 8-bit register (register, value), 0xB6 with value 3 and index 120 a 16-bit one
  // (register, value most significant first), 0xB4 a gain register (register, value); each
  // keeps its last value. A 64-byte block on 0xB5 (the register blocks) is kept whole. The
  // guide camera's window request 0x13 names the frame's length (value low, index high
  // 16 bits); 0x14, 0x16, the guide pulses (0x10 writes; 0x10 reads of no data answer) and the
  // guide port 0xC9 are taken.
  std::map<uint8_t, uint16_t> registers;
  std::map<uint8_t, uint8_t> gain_registers;
  std::vector<uint8_t> last_block;
  uint32_t frame_length = 0;
  // Frames of these cameras: while `frames.on`, the `trigger` request (0xB3 a start, 0x12 the
  // guide camera's exposure) arms `bytes` bytes (0: the length 0x13 named) of `frames.frame`
  // (0 past its end) on `endpoint`; once they are out the endpoint is silent, unless `repeat`
  // arms the next frame at once (a stream) until the 0xFF command on the command endpoint
  // stops it. Faults of the endpoint apply to each read.
  struct Frames {
    bool on = false;
    uint8_t trigger = 0xB3;
    uint8_t endpoint = kDataIn;
    uint64_t bytes = 0;
    bool repeat = false;
    std::vector<uint8_t> frame;
  };
  Frames frames;
  uint64_t frames_armed = 0;  // frames armed so far

  // A fault for the matching control request (`endpoint` unset) or bulk endpoint (`request`
  // ignored): after `skip` matches pass, `times` matches (-1: all) fail with `error`, or move
  // `short_by` bytes less, or stay silent.
  struct Fault {
    uint8_t request = 0;
    std::optional<uint8_t> endpoint = std::nullopt;
    int skip = 0;
    int times = 1;
    int error = LIBUSB_ERROR_IO;
    int short_by = 0;
    bool silent = false;
  };
  std::vector<Fault> faults;

  enum class Kind { control, bulk_out, bulk_in };
  struct Request {
    Kind kind = Kind::control;
    Usb_Setup setup;       // control requests
    uint8_t endpoint = 0;  // bulk transfers
    std::vector<uint8_t> data;  // what an OUT request carried, what an IN request got
    int result = 0;
  };
  std::vector<Request> requests;
  // Runs inside every request, before the camera answers.
  std::function<void()> during_request;

  // One entry of the decoded log.
  struct Write {
    enum class To : uint8_t { fpga, sensor, request };
    To to = To::request;
    uint16_t form = 0;   // sensor: the value field; request: the value field
    uint16_t reg = 0;    // fpga, sensor: the (first) register; request: the index
    uint16_t last = 0;   // fpga: the last register of a joined value (= reg otherwise)
    uint8_t request = 0; // request: the vendor request
    uint64_t value = 0;  // fpga: joined most significant first; sensor: its bytes low first
    std::vector<uint8_t> data;  // request: the bytes it carried

    static Write fpga(uint16_t reg, uint64_t value) { return {To::fpga, 0, reg, reg, 0xB9, value, {}}; }
    // A value over the FPGA's register group from `reg` to `last`.
    static Write fpga(uint16_t reg, uint16_t last, uint64_t value) {
      return {To::fpga, 0, reg, last, 0xB9, value, {}};
    }
    static Write sensor(uint16_t form, uint16_t reg, uint64_t value) {
      return {To::sensor, form, reg, reg, 0xB8, value, {}};
    }
    static Write vendor(uint8_t request, std::vector<uint8_t> data, uint16_t value = 0, uint16_t index = 0) {
      return {To::request, value, index, index, request, 0, std::move(data)};
    }
    bool operator==(const Write&) const = default;
  };
  // The FPGA's registers that carry one value together, in the order they are written.
  static const std::vector<std::vector<uint16_t>>& fpga_groups();
  std::vector<Write> writes() const;

  // A low-level command (request 0xD1) decoded: its code and its fields in order, multi-byte
  // fields most significant first. 0xA0: mode byte, two words, last byte; 0xA1, 0xA5, 0xA6,
  // 0xA7: one byte; 0xA2: a byte and four words; 0xA3: a 32-bit value; 0xA4: six words in a
  // 16-byte block, eight in a 32-byte one; 0xA8: six words; 0xA9: a byte and a 32-bit value.
  // Other codes keep the bytes after the code.
  struct Low_Level {
    uint8_t code = 0;
    size_t length = 0;  // bytes of the block
    std::vector<uint64_t> fields;
    bool operator==(const Low_Level&) const = default;
  };
  static Low_Level decode_low_level(const std::vector<uint8_t>& block);
  // Every low-level command written, in order.
  std::vector<Low_Level> low_levels() const;

  std::vector<Request> control_requests() const;
  std::vector<Request> requests_of(uint8_t request) const;
  std::vector<Request> bulk_of(uint8_t endpoint) const;
  void clear_log() { requests.clear(); }

  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;
  int bulk_out(uint8_t endpoint, const unsigned char* data, int length) override;

 private:
  Bulk_Answer stream_in(unsigned char* buffer, int room);
  // Byte `i` of frame `frame`'s body as this stream sends it (under the stream lock).
  uint8_t body_byte(uint64_t frame, uint32_t i) const {
    return i < stream_.head.size() ? stream_.head[i] : stream_byte(frame, i);
  }
  mutable std::mutex stream_mutex_;
  Stream stream_;
  uint64_t stream_frame_ = 0;   // frame being sent
  uint64_t stream_offset_ = 0;  // bytes of it sent
  uint64_t frames_started_ = 0, stream_transfers_ = 0, stream_bytes_ = 0;
  bool stream_stopped_ = false;

  // The old CCD camera's block and start; the next bytes of its armed transfer.
  int old_ccd_block(const Usb_Setup& setup, const unsigned char* data);
  int old_ccd_start(const Usb_Setup& setup);
  int old_ccd_transfer(unsigned char* buffer, int room);
  // Arms the next frame of `frames`; the next bytes of the armed one.
  void arm_frame();
  int frame_transfer(unsigned char* buffer, int room);
  uint64_t frame_position_ = 0, frame_left_ = 0;
  bool frame_streaming_ = false;
  std::vector<std::vector<uint8_t>> old_ccd_pending_;  // blocks since the last start
  uint64_t old_ccd_position_ = 0, old_ccd_left_ = 0;

  // The first fault that matches, counted; null when none applies.
  Fault* take_fault(std::optional<uint8_t> request, std::optional<uint8_t> endpoint);
  int answer(const Usb_Setup& setup, unsigned char* data);
};

}  // namespace Sim
