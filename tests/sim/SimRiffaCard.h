#pragma once
// A simulated PCIe frame-grabber card behind the channel driver seam of the HVXCCD client
// (sdk/hvxccd/src/Riffa_Device.h). "/dev/riffa" opens while the card is present; the four
// requests answer in the driver's record layouts:
// - list: the card's id, channel count, name and PCI ids;
// - reset: counted;
// - send: every packet is recorded whole (card, channel, words, time-out, bytes) and answered
//   by the card's FPGA: on channel 0 the card information (tag, version, temperature) and the
//   register block (registers 6 to 9 count the bytes of the addressing camera's frame memory
//   in units of 8, or the values a test sets); on a camera's command channel register
//   writes (register 10 set clears the frame memory; register 13 set to 0xFF with the fixed
//   trailer asks for a chunk of it; a receive on the data channel takes the next chunk while
//   the memory holds one), control-bank writes and the 28-word vendor packets,
//   whose replies carry 80 bytes of answer (request 0xD5 index 4: vendor and product id
//   big-endian and the colour flag; index 9: the serial; others from `vendor_answer`);
// - receive: the reply or chunk waiting on that channel, else nothing (0 words, as a time-out).
// The frame memory (DDR) of each camera holds frames, each framed by the head pattern and 8
// header bytes in front and the tail pattern behind, and padded to whole chunks of 15 MiB;
// a chunk request takes the next chunk. The card can fall silent: it then answers nothing.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/hvxccd/src/Riffa_Device.h"

namespace Sim {

class SimRiffaCard final : public Hvxccd::Riffa_Device {
 public:
  static constexpr uint32_t kChunkBytes = 0xF00000;
  static constexpr uint8_t kHead[8] = {0x44, 0x44, 0x55, 0x55, 0x22, 0xDD, 0x11, 0xEE};
  static constexpr uint8_t kTail[8] = {0x22, 0xDD, 0x11, 0xEE, 0x77, 0x77, 0x66, 0x66};

  struct Camera {
    int32_t data_channel = 1;  // the command channel is the next
    uint16_t vid = 0x6618, pid = 0xC414;
    bool colour = false;
    std::array<uint8_t, 16> serial{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  };
  struct Packet {
    int32_t card = 0;
    int32_t channel = 0;
    uint32_t words = 0;
    uint64_t timeout_ms = 0;
    std::vector<uint8_t> bytes;
  };
  struct Receive {
    int32_t channel = 0;
    uint32_t words = 0;
    uint64_t timeout_ms = 0;
    int32_t result = 0;
  };

  SimRiffaCard();

  // Set before the client starts.
  bool present = true;
  int32_t card_id = 0;
  int32_t channels = 4;
  std::string name = "HVXPCIE";
  int32_t pci_vid = 0x10EE, pci_did = 0x7024;
  std::array<uint8_t, 4> version{1, 2, 3, 4};
  uint16_t temperature_raw = 0x0A00;
  std::vector<Camera> cameras{Camera{}};

  // Live changes (under the card's lock).
  void set_silent(bool silent);  // answers nothing while set
  // Registers 6 to 9 as set here instead of the frame memory's count; cleared by -1.
  void set_ddr_registers(std::array<int, 4> values);
  // A frame of `image` bytes into the memory of the camera on `data_channel`.
  void add_frame(int32_t data_channel, const std::vector<uint8_t>& image);
  // Bytes without head or tail, padded to whole chunks.
  void add_bytes(int32_t data_channel, const std::vector<uint8_t>& bytes);
  // The answer to a vendor packet other than the identity requests: 80 bytes.
  std::function<std::array<uint8_t, 80>(uint8_t request, uint16_t value, uint16_t index,
                                        const std::vector<uint8_t>& payload)>
      vendor_answer;
  // Replies of `reply_words` words (28 normally) to vendor packets.
  void set_vendor_reply_words(uint32_t words);

  // Observed.
  std::vector<Packet> sent() const;
  std::vector<Packet> sent_on(int32_t channel) const;
  std::vector<Receive> receives() const;
  int resets() const;
  int opens() const;
  int open_descriptors() const;
  uint64_t ddr_bytes(int32_t data_channel) const;
  uint64_t chunks_sent(int32_t data_channel) const;
  uint64_t chunk_requests(int32_t data_channel) const;
  void clear_log();
  // The image byte `i` of the `n`th frame a test makes with `frame_image`.
  static std::vector<uint8_t> frame_image(uint32_t n, uint32_t bytes);

  // Hvxccd::Riffa_Device
  int open(const char* path, int flags) override;
  int close(int fd) override;
  int ioctl(int fd, unsigned long request, void* argument) override;

 private:
  struct Memory {
    std::deque<std::vector<uint8_t>> frames;  // each already framed and padded
    uint64_t offset = 0;                      // bytes of the front frame sent
    uint64_t chunks_sent = 0;
    uint64_t chunk_requests = 0;
  };
  int send(const Hvxccd::FpgaChannelIo& io);
  int receive(const Hvxccd::FpgaChannelIo& io);
  const Camera* camera_on(int32_t channel) const;  // data or command channel
  uint64_t held(const Memory& m) const;

  mutable std::mutex mutex_;
  bool silent_ = false;
  std::array<int, 4> ddr_registers_{-1, -1, -1, -1};
  uint32_t vendor_reply_words_ = 28;
  std::vector<Packet> sent_;
  std::vector<Receive> receives_;
  std::map<int32_t, std::deque<std::vector<uint8_t>>> replies_;  // by channel
  std::map<int32_t, Memory> memory_;                            // by data channel
  int32_t last_command_channel_ = -1;  // the camera whose registers channel 0 reports
  int resets_ = 0, opens_ = 0, open_fds_ = 0, next_fd_ = 100;
};

}  // namespace Sim
