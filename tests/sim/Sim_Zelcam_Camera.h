#pragma once
// A simulated camera of the Zelcam family on the simulated USB bus (vendor 0x0547 unless set
// otherwise). It answers the camera's vendor requests: one-byte status replies (8 = success)
// to the writes, masked requests decoded with the mask that request 0x16 handed over (value
// and index each XORed with it), FPGA and sensor register maps, the user area (0xEE/0xEF)
// holding the name record, the factory EEPROM (0x20), temperature bytes (0x28), Sony I2C
// reads, register lists (0xDA), gamma blocks (0xD9), block requests (0xEB/0xEC), guide
// pulses (0x82 to 0x86) and their state (0x81), version texts (0x1E, 0x1F), the LED (0xED)
// and the plain device requests 0x30 to 0x36 and 0xFE. Every request is logged, decoded.
// The data pipe beside the frame endpoint answers from `pipe_in`; bulk OUT data is kept.
//
// The sensor answers its chip id (0x2402 in register 0x3000 on models 1 to 7, 0xB200 in
// 0x301E on models 8 and 9) unless a test scripts other answers; request 0x22 sets the sample
// depth (index) and the run or hold state (value) of models 1 to 7; models 8 and 9 take FPGA
// registers over request 0x0D masked, 0x0200 being their sample width. The Sony-bus models
// (10 to 25) take FPGA registers over request 0x0B, 0x0200 being their sample width; their
// FPGA answers its ready word in 0xFFFF (the model's, unless set otherwise), its version in
// 0xFEFF and a temperature in 0x6000. Sensor writes of models 22 to 25 travel as SPI pairs
// (two 0x0B requests, 0x10xx and 0x11yy, carrying one value), those of models 20 and 21
// through bank ports (0x1000 + bank, address and data in the value). Each logged request
// carries the time of `clock`.
//
// While `streaming` it sends frames on its bulk IN endpoint: each transfer it is asked to
// fill gets the next bytes of the frame, a frame whose end falls on a transfer boundary is
// closed by an empty transfer, and byte i of frame n is pattern(n, i). Once told to send wide
// samples a frame is longer, when a wide length is set, and holds 16-bit words of the 12-bit
// samples sample12(n, k): rotated right by 4 bits on models 1 to 7 (low byte sample bits
// 11-4, top four bits sample bits 3-0), plain on the others. A frame may end in a trailer:
// its first byte a footer, its sequence number and timestamp at bytes 48 and 56 (little-endian)
// where it is long enough. Faults are scripted:
// busy answers, failing or bad-status requests, a mask handshake that is slow to answer,
// frames aborted by a short block, frames with trailing bytes, stalls, silence, and
// unplugging after some blocks.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "sim/Sim_Usb_Bus.h"

namespace Sim {

class Sim_Zelcam_Camera final : public Sim_Usb_Device {
 public:
  static constexpr uint16_t kVendor = 0x0547;

  explicit Sim_Zelcam_Camera(uint16_t product = 0x117A, uint8_t bus = 1, uint8_t address = 5);

  static uint8_t pattern(uint32_t frame, uint32_t offset) {
    return static_cast<uint8_t>(offset * 31u + (offset >> 9) + frame * 7u + 1u);
  }
  static uint16_t sample12(uint32_t frame, uint32_t index) {
    return static_cast<uint16_t>((index * 37u + (index >> 7) + frame * 11u + 5u) & 0xFFF);
  }

  struct Request {
    Usb_Setup setup;
    uint16_t value = 0;  // decoded with the mask where the request is a masked one
    uint16_t index = 0;
    std::vector<uint8_t> data;  // what a host-to-device request carried
    uint64_t time_ms = 0;       // of `clock` when the request arrived
  };

  // Registers and memory.
  std::map<uint16_t, uint16_t> registers;  // FPGA and 0x0B-written registers, by register
  std::map<uint16_t, uint16_t> sensor;     // read with the 3-byte form of 0x0A
  // Scripted answers to those reads, one per read, before `sensor` answers again.
  std::map<uint16_t, std::deque<uint16_t>> sensor_reads;
  std::map<uint16_t, uint8_t> sony;        // read by 0x27
  // FPGA words read with 0x0A (two reply bytes): scripted answers, one per request, before
  // the words below and `registers` answer again; reads of `failing_reads` fail.
  std::map<uint16_t, std::deque<uint16_t>> fpga_reads;
  std::set<uint16_t> failing_reads;
  uint16_t ready_word = 0;           // in 0xFFFF; the model's ready word on models 10 to 25
  uint32_t not_ready_reads = 0;      // the first reads of 0xFFFF answer 0
  uint16_t fpga_version = 0;         // in 0xFEFF
  uint16_t fpga_temperature = 0xFFFF;  // in 0x6000: tenths of a degree, 0xFFFF none
  std::vector<uint8_t> user_area = std::vector<uint8_t>(4096, 0);
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(65536, 0xFF);
  std::array<uint8_t, 2> temperature{0x19, 0x00};
  std::vector<uint8_t> block_eb;  // what 0xEB answers
  std::vector<uint8_t> firmware_version = {'1', '.', '2', '.', '3'};  // what 0x1E answers
  std::vector<uint8_t> hardware_version = {'2', '.', '0'};            // what 0x1F answers
  uint8_t guide_running = 0;  // what 0x81 answers
  uint8_t request34 = 0;      // what 0x34 answers
  uint8_t request33 = 8;      // what 0x33 answers
  std::vector<uint8_t> request32;  // what 0x32 answers
  // The bulk pipe beside the frame endpoint: what an IN transfer on it gets; what every OUT
  // transfer sent, by endpoint.
  uint8_t data_pipe = 6;
  std::vector<uint8_t> pipe_in;
  // Messages the camera sends on `data_pipe`, one per IN transfer, before `pipe_in` again.
  std::deque<std::vector<uint8_t>> pipe_messages;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> pipe_out;
  uint16_t mask = 0;              // as handed over by request 0x16
  bool mask_known = false;
  bool rotates_wide = false;  // wide samples are sent rotated (models 1 to 7)
  bool masked_fpga = false;   // request 0x0D travels masked (models 8 and 9)
  uint16_t run_state = 0;     // the value of the last request 0x22
  // What `time_ms` of the log is read from; null: 0.
  std::function<uint64_t()> clock;

  // Scripted faults.
  int busy_answers = 0;          // the next requests answer "busy"
  int mask_not_ready = 0;        // 0x16 answers a status other than 8 this many times
  std::deque<uint8_t> statuses;  // status bytes for the next status replies (else 8)
  struct Fault {
    uint8_t request = 0;
    int times = 1;  // -1: always
    int error = LIBUSB_ERROR_IO;
  };
  std::vector<Fault> faults;
  std::optional<int> short_reply;  // the next IN request moves only this many bytes

  // Stream.
  bool streaming = false;
  uint32_t frame_bytes = 0;
  // When set: the length of the frames that start while the camera's sample width is wide.
  uint32_t wide_frame_bytes = 0;
  uint32_t extra_tail_bytes = 0;             // each frame is this much longer than frame_bytes
  // The last `length` bytes of each frame: footer, sequence number (first_sequence + the
  // frame's number) and timestamp (first_timestamp + number x timestamp_step).
  struct Frame_Trailer {
    uint32_t length = 0;
    std::deque<uint8_t> footers;  // the next frames' footers, before `footer` again
    uint8_t footer = 0;
    uint32_t first_sequence = 0;
    uint64_t first_timestamp = 0, timestamp_step = 0;
  } trailer;
  std::vector<uint8_t> payload;  // when set, byte i of every frame is payload[i % size]
  std::set<uint32_t> abort_at_block;         // in every frame: this block is short and ends it
  std::deque<uint32_t> abort_once_at_block;  // the next frames that reach this block abort
  uint32_t abort_bytes = 512;                // length of the short block of an aborted frame
  bool silent = false;
  int stall_next = 0;  // the next bulk answers stall
  std::optional<int> unplug_after_blocks;
  bool copy_data = true;  // false: blocks arrive without their bytes written
  uint32_t frames_started = 0;
  uint32_t frames_completed = 0;
  uint32_t blocks_sent = 0;
  uint32_t cancels = 0;

  std::vector<Request> requests;
  std::vector<Request> requests_with(uint8_t request) const;
  // The (register, value) pairs of the register writes that travel masked and are decoded
  // here (0x0B and 0x26: FPGA, sensor and I2C registers), in order; `writes_to` gives the
  // values written to one register. Request 0x0D comes masked or plain, so it is left to the
  // caller, who knows which.
  std::vector<std::pair<uint16_t, uint16_t>> register_writes() const;
  std::vector<uint16_t> writes_to(uint16_t reg) const;
  // The same split by path: Sony I2C writes (0x26), FPGA writes (0x0B, SPI halves and bank
  // ports among them); the sensor writes of the SPI pairs, as (sensor register, value); and
  // the bank-port writes.
  std::vector<std::pair<uint16_t, uint16_t>> i2c_writes() const;
  std::vector<std::pair<uint16_t, uint16_t>> fpga_writes() const;
  std::vector<std::pair<uint16_t, uint16_t>> spi_writes() const;
  struct Bank_Write {
    uint8_t bank, address, data;
    friend bool operator==(const Bank_Write&, const Bank_Write&) = default;
  };
  std::vector<Bank_Write> bank_writes() const;
  // Reads of an FPGA register (0x0A, two reply bytes).
  size_t fpga_reads_of(uint16_t reg) const;
  // The last value written to `reg`, or -1 when none was.
  int last_write(uint16_t reg) const;
  void clear_requests() { requests.clear(); }

  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;
  int bulk_out(uint8_t endpoint, const unsigned char* data, int length) override;
  void bulk_cancelled(uint8_t endpoint) override;

 private:
  uint8_t next_status();
  void next_frame();
  uint8_t byte_at(uint32_t frame, uint32_t offset) const;
  uint16_t fpga_word(uint16_t reg);
  uint32_t position_ = 0;
  uint32_t total_ = 0;  // length of the frame being sent, fixed at its first block
  bool wide_frame_ = false;  // the frame being sent holds wide samples
  // The trailer fields of the frame being sent, fixed at its first block.
  uint8_t footer_ = 0;
  uint32_t sequence_ = 0;
  uint64_t timestamp_ = 0;
  // The sample-width register as last written; the frames read it from the stream's thread.
  std::atomic<bool> wide_samples_{false};
  bool width_in_bit0_ = false;
  uint32_t block_ = 0;
  bool zlp_pending_ = false;
  bool aborting_ = false;
};

}  // namespace Sim
