#pragma once
// A simulated KTR camera on the simulated USB bus. It answers the camera's vendor requests
// over its own state: 16-bit and 8-bit sensor registers, 256 FPGA registers, an 8 MiB SPI
// flash with sector erase and busy status, the USB chip's RAM with its CPU reset control and
// boot records, the boot EEPROM through the loader program, I2C EEPROM devices, firmware,
// link, serial and temperature bytes. While streaming it sends frames on bulk IN 0x81: word 0
// the head marker 0x5A7E, word 1 the frame counter, the second-to-last word the counter again
// and the last word the tail marker 0x3CF0 (little-endian words), a known pattern between.
//
// Faults are scripted: failed or short control requests, failed bulk transfers, silence after
// some bytes or at once, a short frame, a busy flash, corrupt EEPROM read-backs, unplugging
// (through the bus). Every control request is logged.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "sim/Sim_Usb_Bus.h"

namespace Sim {

class SimKtrCamera final : public Sim_Usb_Device {
 public:
  static constexpr uint16_t kVendor = 0x03C3;
  static constexpr uint16_t kHeadMarker = 0x5A7E;
  static constexpr uint16_t kTailMarker = 0x3CF0;
  static constexpr size_t kFlashBytes = 8u << 20;

  explicit SimKtrCamera(uint16_t product = 0x120A);

  // Registers and identity.
  std::vector<uint16_t> sensor16 = std::vector<uint16_t>(65536, 0);
  std::vector<uint8_t> sensor8 = std::vector<uint8_t>(65536, 0);
  std::array<uint8_t, 256> fpga{};
  std::array<uint8_t, 2> firmware_answer{'V', 0x35};
  bool usb3_link = true;
  std::array<uint8_t, 8> serial{1, 2, 3, 4, 5, 6, 7, 8};
  std::array<uint8_t, 2> temperature_tmp451{0x19, 0x80};
  std::array<uint8_t, 2> temperature_adc{0x08, 0x00};
  std::array<uint8_t, 2> cooler_power{0, 0};
  // Writes of 0x80 to FPGA register 24 before register 35 bit 0 reads 1; -1: never.
  int ddr_ready_after = 0;

  // Storage.
  std::vector<uint8_t> flash = std::vector<uint8_t>(kFlashBytes, 0xFF);
  int erase_busy_polls = 2;  // status polls that read busy after each erase; -1: for ever
  // After `flash_reads_before_corruption` more flash reads, the next n come back with a
  // wrong byte.
  int corrupt_flash_reads = 0;
  int flash_reads_before_corruption = 0;
  std::vector<uint8_t> boot_eeprom = std::vector<uint8_t>(65536, 0xFF);
  int corrupt_eeprom_reads = 0;  // the next n EEPROM page reads come back with a wrong byte
  std::map<uint16_t, std::vector<uint8_t>> i2c_eeprom;  // by device select, 64 KiB each
  std::map<uint32_t, uint8_t> ram;
  bool cpu_held = false;
  bool loader_running = false;
  int boots = 0;  // CPU releases after a boot image was loaded
  std::optional<uint32_t> entry_point;  // where a zero-length RAM write started code

  // Stream.
  bool streaming = false;
  int frame_bytes = 0;     // the frame the camera sends (even, at least 8)
  // Each frame is as large as the window the FPGA was last given (width in registers 4-5,
  // height in 8-9, one byte per pixel), taken when the frame starts; frame_bytes follows it.
  bool frame_from_window = false;
  int frame_short_by = 0;  // the camera sends this many bytes less of each frame
  bool silent = false;     // no bulk data at all
  std::optional<uint8_t> frame_level;  // every pattern byte of a frame has this value
  std::optional<int> silent_after_bytes;  // no bulk data once this many were sent
  std::deque<libusb_transfer_status> bulk_failures;  // the next bulk answers fail so
  uint16_t frame_counter = 1;
  int frames_sent = 0;
  int64_t bytes_sent = 0;  // a long stream passes 2 GB

  // Control request faults: the matching request, after `skip` matching requests passed,
  // fails `times` times (-1: always) with `error`, or when `short_by` is set moves that many
  // bytes less than asked.
  struct Fault {
    uint8_t request = 0;
    std::optional<uint16_t> value = std::nullopt;
    int skip = 0;
    int times = 1;
    int error = LIBUSB_ERROR_IO;
    int short_by = 0;
  };
  std::vector<Fault> faults;

  struct Request {
    Usb_Setup setup;
    std::vector<uint8_t> data;  // what an OUT request carried
    int result = 0;
  };
  std::vector<Request> requests;

  // The FPGA register writes (register, value) in order.
  std::vector<std::pair<int, int>> fpga_writes() const;
  // Requests of one code.
  std::vector<Request> requests_of(uint8_t request) const;
  void clear_log() { requests.clear(); }

  // Byte i of the frame with the given counter, as the camera sends it.
  static uint8_t frame_byte(uint16_t counter, int i, int frame_length);

  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;

 private:
  int answer(const Usb_Setup& setup, unsigned char* data);
  int reply(unsigned char* data, uint16_t length, const uint8_t* bytes, int count);

  int erase_polls_left_ = 0;
  int ddr_pokes_ = 0;
  int stream_position_ = 0;
  bool loader_low_loaded_ = false, loader_high_loaded_ = false, boot_records_loaded_ = false;
};

}  // namespace Sim
