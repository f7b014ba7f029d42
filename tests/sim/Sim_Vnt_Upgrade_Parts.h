#pragma once
// The programmable parts of a simulated USB2 VNT camera, as its vendor requests reach them:
// a MachXO2 FPGA behind the I2C bridge (request 0xD4, I2C address 0x40) with configuration
// and user flash, feature row and bits, status register and page read-back; and the second
// programmable part (request 0xE3) with its flag byte and the blocks written to it. Every
// request and every pause of the upgrade is recorded, in order, as text:
//   "OUT D4 0040 0001 : 74 08 00"   a host-to-device request and its bytes
//   "IN D4 0040 0001 5"             a device-to-host request of 5 bytes
//   "wait 1000"                     a pause in microseconds

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libVNTCameraSDK/src/Upgrade.h"

namespace Sim {

std::string vnt_out_request(uint8_t request, uint16_t value, uint16_t index,
                            const std::vector<uint8_t>& data);
std::string vnt_in_request(uint8_t request, uint16_t value, uint16_t index, uint16_t length);
std::string vnt_wait(uint32_t microseconds);

class Sim_MachXO2 {
 public:
  static constexpr int kConfigPages = 9216, kUserFlashPages = 2048;

  Sim_MachXO2();
  // 0 or -1; `in` receives `in_length` bytes for an IN request.
  int request(uint16_t value, uint16_t index, uint16_t in_length, uint8_t* in,
              const std::vector<uint8_t>& out);

  // What the device holds.
  std::vector<std::vector<uint8_t>> config, user_flash;  // programmed pages, in order
  uint8_t feature_row[8] = {};
  uint8_t feature_bits[2] = {};
  bool done = false;
  bool refreshed = false;

  // Behaviour.
  int busy_polls_after_erase = 2;  // status reads that still show busy
  int busy_polls_after_page = 0;
  int corrupt_config_page = -1;  // this page reads back with one bit flipped
  bool fail_after_erase = false;  // the fail bit comes up after the erase
  bool bad_read_marker = false;   // IN answers do not start with 8
  bool feature_program_fails = false;  // the fail bit comes up after the feature bits

 private:
  void answer(const uint8_t* data, size_t length);
  std::vector<uint8_t> m_pending;
  int m_busy = 0;
  bool m_fail = false;
  size_t m_address = 0;
  bool m_userArea = false;
};

class Sim_Vnt_Second_Part {
 public:
  int request(uint16_t value, uint16_t index, uint16_t in_length, uint8_t* in,
              const std::vector<uint8_t>& out);

  // The blocks written, by word offset, as they came (64 big-endian words each).
  std::map<uint32_t, std::vector<uint8_t>> blocks;
  // Behaviour: the flag byte starts with bit 0x20 set; after the data the flag comes up
  // after this many status reads (never when negative).
  bool starts_flagged = false;
  int flag_after_polls = 3;
  bool prepare_stays_flagged = false;
  int failing_command = -1;  // commands with this first code answer 1

 private:
  uint8_t m_flag = 0;
  bool m_started = false;
  bool m_dataWritten = false;
  bool m_finishing = false;
  int m_polls = 0;
  uint32_t m_offset = 0;
  uint8_t m_lastCode1 = 0, m_lastCode2 = 0;
};

// The vendor requests of one simulated USB2 camera and the pauses of its upgrade.
class Sim_Vnt_Upgrade_Parts : public vnt::Upgrade_Waits {
 public:
  int ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length, void* in_buffer,
            uint16_t out_length, const void* out_buffer);
  void wait_us(uint32_t microseconds) override;

  std::vector<std::string> requests();
  void clear_requests();
  uint64_t waited_us() const { return m_waited.load(); }

  Sim_MachXO2 machxo2;
  Sim_Vnt_Second_Part second;
  int fail_request_number = -1;  // the request with this number (from 0) fails

 private:
  std::mutex m_lock;
  std::vector<std::string> m_requests;
  std::atomic<uint64_t> m_waited{0};
  int m_count = 0;
};

}  // namespace Sim
