/*
 * Plays the device side of a firmware upgrade. ioctl() logs each request as text, can fail one by
 * its number, and passes the rest by request code to the FPGA or the second part, each a small
 * state machine. Answers depend on what came before: a command leaves its answer for the next
 * read, address commands choose where pages go, and status reads use up the busy time. Requests
 * and pauses enter one log under one lock, so their order is kept.
 */
#include "sim/Sim_Vnt_Upgrade_Parts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Sim {
namespace {

std::string hex_head(const char* direction, uint8_t request, uint16_t value, uint16_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %02X %04X %04X", direction, request, value, index);
  return text;
}

}  // namespace

std::string vnt_out_request(uint8_t request, uint16_t value, uint16_t index,
                            const std::vector<uint8_t>& data) {
  std::string text = hex_head("OUT", request, value, index) + " :";
  for (const uint8_t b : data) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02X", b);
    text += byte;
  }
  return text;
}

std::string vnt_in_request(uint8_t request, uint16_t value, uint16_t index, uint16_t length) {
  return hex_head("IN", request, value, index) + " " + std::to_string(length);
}

std::string vnt_wait(uint32_t microseconds) { return "wait " + std::to_string(microseconds); }

// ---------------------------------------------------------------------------------------
// MachXO2

Sim_MachXO2::Sim_MachXO2() {
  // What a device fresh from the factory holds in its feature row and bits.
  const uint8_t row[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(feature_row, row, 8);
  feature_bits[0] = 0x04;
  feature_bits[1] = 0x20;
}

void Sim_MachXO2::answer(const uint8_t* data, size_t length) { m_pending.assign(data, data + length); }

int Sim_MachXO2::request(uint16_t value, uint16_t index, uint16_t in_length, uint8_t* in,
                         const std::vector<uint8_t>& out) {
  if (value != 0x40) return -1;
  if (in_length) {
    if (index != 1) return -1;
    std::memset(in, 0, in_length);
    in[0] = bad_read_marker ? 0 : 8;
    // The answer follows the marker byte: a 5-byte status read gives 8, 0, 0, the flags, 0. A
    // longer answer is cut, a shorter one leaves zeros, and clearing it means each answer is
    // handed out once.
    std::memcpy(in + 1, m_pending.data(), std::min<size_t>(m_pending.size(), in_length - 1u));
    m_pending.clear();
    return 0;
  }
  if (out.empty()) return -1;
  // Skips the 4 command bytes. The cases that call this check for 20 bytes first, since a shorter
  // request could make the range invalid.
  const auto page_of = [&out] { return std::vector<uint8_t>(out.begin() + 4, out.end()); };
  const auto store = [this](std::vector<std::vector<uint8_t>>& area, std::vector<uint8_t> page) {
    // Skipped pages are filled with 0xFF like erased flash: a write at address 3 into an empty
    // area makes 4 pages, the first 3 blank.
    if (area.size() <= m_address) area.resize(m_address + 1, std::vector<uint8_t>(16, 0xFF));
    area[m_address++] = std::move(page);
    m_busy = busy_polls_after_page;
  };
  const auto read_back = [this](const std::vector<std::vector<uint8_t>>& area, bool config_area) {
    std::vector<uint8_t> page =
        m_address < area.size() ? area[m_address] : std::vector<uint8_t>(16, 0xFF);
    // The bit is flipped in the copy, so the stored page stays as written and only its read-back
    // differs.
    if (config_area && static_cast<int>(m_address) == corrupt_config_page) page[7] ^= 0x10;
    ++m_address;
    answer(page.data(), page.size());
  };
  switch (out[0]) {
    case 0x74:  // enable
    case 0xC6:
    case 0xCE:
    case 0x26:  // disable
    case 0xFF:
      return 0;
    case 0xE7:
      answer(feature_row, 8);
      return 0;
    case 0xFB:
      answer(feature_bits, 2);
      return 0;
    case 0x0E:  // erase
      // The address and the chosen area survive an erase, so 0x46 or 0x47 has to come before the
      // first new page. An earlier failure is cleared unless fail_after_erase is set.
      config.clear();
      user_flash.clear();
      done = false;
      m_busy = busy_polls_after_erase;
      m_fail = fail_after_erase;
      return 0;
    case 0x3C: {  // status register, bits 31..0 big-endian
      const uint8_t byte2 = static_cast<uint8_t>((m_busy > 0 ? 0x10 : 0) | (m_fail ? 0x20 : 0) |
                                                 (done ? 0x01 : 0));
      // Counted down after the byte is built, so a count of 2 gives two busy reads and the third
      // shows ready.
      if (m_busy > 0) --m_busy;
      const uint8_t status[4] = {0, 0, byte2, 0};
      answer(status, 4);
      return 0;
    }
    case 0x46:
      m_address = 0;
      m_userArea = false;
      return 0;
    case 0x47:
      m_address = 0;
      m_userArea = true;
      return 0;
    case 0x70:
      if (out.size() != 20 || m_userArea) return -1;
      store(config, page_of());
      return 0;
    case 0xC9:
      if (out.size() != 20 || !m_userArea) return -1;
      store(user_flash, page_of());
      return 0;
    case 0x73:
      // Reading uses the same running address as writing, so a verify needs another 0x46 after
      // programming. Past the last stored page it returns 0xFF bytes.
      read_back(config, true);
      return 0;
    case 0xCA:
      read_back(user_flash, false);
      return 0;
    case 0x5E:
      done = true;
      return 0;
    case 0x79:
      refreshed = true;
      return 0;
    case 0xE4:
      if (out.size() != 12) return -1;
      std::memcpy(feature_row, out.data() + 4, 8);
      return 0;
    case 0xF8:
      if (out.size() != 6) return -1;
      std::memcpy(feature_bits, out.data() + 4, 2);
      if (feature_program_fails) m_fail = true;
      return 0;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------
// Second part

int Sim_Vnt_Second_Part::request(uint16_t value, uint16_t index, uint16_t in_length,
                                 uint8_t* in, const std::vector<uint8_t>& out) {
  if (in_length) std::memset(in, 0, in_length);
  switch (index) {
    case 0xA0:  // begin
      m_started = true;
      m_flag = starts_flagged ? 0x20 : 0;
      m_dataWritten = m_finishing = false;
      return in_length == 1 ? 0 : -1;
    case 0xA1:  // end
    case 0xA4:  // check
      return in_length == 1 ? 0 : -1;
    case 0xA2: {  // command
      if (in_length != 1) return -1;
      // The low byte is the first code and the high byte the second: 0x053C is 60 and 5.
      m_lastCode1 = static_cast<uint8_t>(value & 0xFF);
      m_lastCode2 = static_cast<uint8_t>(value >> 8);
      if (m_lastCode1 == failing_command) {
        // The transfer itself succeeds; only the answer byte carries the refusal.
        in[0] = 1;
        return 0;
      }
      if (m_lastCode1 == 9 && m_lastCode2 == 5) m_flag = 0;
      if (m_lastCode1 == 60 && m_lastCode2 == 5) {
        // The same command does two jobs: before any data it settles the flag, after data it
        // starts the finish and its poll count.
        if (m_dataWritten) {
          m_finishing = true;
          m_polls = 0;
        } else {
          m_flag = prepare_stays_flagged ? 0x20 : 0;
        }
      }
      return 0;
    }
    case 0xA3:
      if (in_length) {  // read
        if (value != (4 << 8) || in_length != 4) return -1;
        if (m_lastCode1 == 65 && m_lastCode2 == 5 && m_finishing) {
          ++m_polls;
          // Only reads that follow command 65, 5 count. With the default of 3 the flag comes up on
          // the third read; with 0, on the first.
          if (flag_after_polls >= 0 && m_polls >= flag_after_polls) m_flag = 0x20;
        }
        in[1] = m_flag;
        return 0;
      }
      if ((value >> 8) == 200 && out.size() == 4) {
        m_offset = static_cast<uint32_t>(out[0]) << 24 | static_cast<uint32_t>(out[1]) << 16 |
                   static_cast<uint32_t>(out[2]) << 8 | out[3];
        return 0;
      }
      if ((value >> 8) == 26 && out.size() == 256) {
        // The offset does not advance by itself, so a second block sent without a new offset
        // replaces the first.
        blocks[m_offset] = out;
        m_dataWritten = true;
        return 0;
      }
      return -1;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------------------
// The camera's vendor requests

int Sim_Vnt_Upgrade_Parts::ioctl(uint8_t request, uint16_t value, uint16_t index,
                                 uint16_t in_length, void* in_buffer, uint16_t out_length,
                                 const void* out_buffer) {
  std::vector<uint8_t> out;
  // A request with in_length set is treated as IN, and its host bytes are ignored.
  if (!in_length && out_length) {
    const auto* bytes = static_cast<const uint8_t*>(out_buffer);
    out.assign(bytes, bytes + out_length);
  }
  std::scoped_lock hold(m_lock);
  m_requests.push_back(in_length ? vnt_in_request(request, value, index, in_length)
                                 : vnt_out_request(request, value, index, out));
  // The request is already logged and is counted either way, so a failing one shows in the log but
  // reaches no part.
  if (m_count++ == fail_request_number) return -1;
  auto* in = static_cast<uint8_t*>(in_buffer);
  switch (request) {
    case 0xD4:
      return machxo2.request(value, index, in_length, in, out);
    case 0xE3:
      return second.request(value, index, in_length, in, out);
    default:
      return -1;
  }
}

void Sim_Vnt_Upgrade_Parts::wait_us(uint32_t microseconds) {
  std::scoped_lock hold(m_lock);
  m_requests.push_back(vnt_wait(microseconds));
  m_waited += microseconds;
}

std::vector<std::string> Sim_Vnt_Upgrade_Parts::requests() {
  std::scoped_lock hold(m_lock);
  return m_requests;
}

void Sim_Vnt_Upgrade_Parts::clear_requests() {
  std::scoped_lock hold(m_lock);
  m_requests.clear();
  // Numbering restarts at 0, so fail_request_number counts from the next request. The waited time
  // and the state of the parts are kept.
  m_count = 0;
}

}  // namespace Sim
