#pragma once
// A simulated Morane camera of one device family on the simulated USB bus. It answers at the
// USB level as the camera and its bridge do:
// - the firmware upload (control request 0xA0: halt at 0xE600, records, run); until the bridge
//   runs, its bulk endpoints stall;
// - bridge requests on bulk OUT 0x04 (16-byte header with the sequence byte, then the
//   payload), replies of n + 4 bytes on bulk IN 0x86;
// - the parallel channel: data granted by request 9 comes on 0x88 with one byte more than
//   asked; family-2 command frames arrive on 0x02;
// - I2C: the EEPROM at 0x51 (two-byte address, then reads), family-1 commands at 0x40;
// - SPI register words (family 3), the five 8-bit IO ports and their lines (family 3 clocks
//   its ADC words in on lines 2, 5 and 6 and reports a readout in progress on line 4);
// - the camera commands of families 1, 2 and 5 in their framings, with their replies;
// - family 4: 32-bit IIDC-style registers by control request 0x7F, 8-bit frames on 0x81.
// Images follow known patterns (`pattern`, `cds_sample`), so a test can predict every pixel.
//
// Faults are scripted by event name: "bridge <code>", "command <code>", "spi <register>",
// "eeprom <address>", "register 0x<offset>", "firmware", "cpu halt", "cpu run", "pixels".
// Every transfer and every decoded request is logged; requests that a real camera would not
// take (a request while a readout is being downloaded, firmware to a camera without bridge,
// a malformed header) are noted in `protocol_errors`.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Sim_Usb_Bus.h"

namespace Sim {

class Sim_Morane_Camera final : public Sim_Usb_Device {
 public:
  static constexpr uint16_t kVendor = 0xFFFE;  // any: the driver does not look at it

  Sim_Morane_Camera(int family, uint16_t product);

  const int family;

  // --- stored data ---
  std::vector<uint8_t> eeprom = std::vector<uint8_t>(65536, 0xFF);  // by wire address
  void set_eeprom_word(unsigned address, uint16_t little_endian_value);
  void set_serial(uint32_t serial);             // EEPROM 5 (low half) and 8 (high half)
  void set_colour_record(int bayer_code);       // at the wire address of 1000 (0x00E8)
  void set_adc_words(const std::array<uint16_t, 8>& words);  // EEPROM 10, big-endian
  std::array<uint16_t, 8> adc_words() const;

  // Identification of families 1, 2 (information stream) and 5 (information block).
  struct Identity {
    uint8_t version_major = 1, version_minor = 0;
    std::string model = "Sim camera";
    std::string manufacturer = "Orvix test";
    uint16_t flags = 0;
    uint16_t pixels_x = 64, pixels_y = 48;       // family 1 sends these plus 1
    uint16_t pixel_size_x = 740, pixel_size_y = 740;  // hundredths of a micrometre
    uint16_t max_bin_x = 4, max_bin_y = 4;
    uint16_t well = 50000;
  } identity;
  std::optional<std::array<uint8_t, 128>> information_block;  // sent instead of one made of `identity`

  // Family 3 descriptor (written to EEPROM 42 by write_descriptor; tests may poke the bytes).
  struct Descriptor {
    uint8_t version_major = 1, version_minor = 2;
    std::string model = "Sim camera";
    std::string manufacturer = "Orvix test";
    uint8_t flags = 0x01;  // bit 0 guide port, bit 1 no fast USB, bit 2 host-side subtraction
    int16_t pixels_x = 64, pixels_y = 48;
    uint8_t pixel_size_x = 74, pixel_size_y = 74;  // tenths of a micrometre
    uint8_t max_bin_x = 4, max_bin_y = 4;
    int8_t precharge = 20;  // times 32
  } descriptor;
  void write_descriptor();

  // --- camera state ---
  int sensor_count = 1;
  uint8_t sensor_type = 2;
  uint16_t sensor_raw = 2048;
  uint16_t cooler_flags = 0x10;  // set-point cooler
  uint16_t cooler_max = 200, cooler_min = 10;
  uint16_t cooler_power = 105;
  uint8_t cooler_state_flags = 0x80;
  uint16_t cooler_target = 1200;
  uint8_t cooling_answer = 1;  // status of command 56
  std::vector<uint16_t> cooling_words;  // words received with command 56
  int warm_ups = 0;
  int filter_count = 5, filter_current = 1, filter_target = 1;
  int filter_moving_polls = 0;  // status requests that still report a moving wheel
  uint16_t filter_answer = 1;   // status of command 136
  std::vector<int> filters_selected;
  std::vector<int> shutter_words;
  uint16_t gpio_lines = 8, gpio_state = 0x00A5, gpio_direction = 0;
  std::array<uint8_t, 16> adc_record{};  // family 5, commands 140 and 141
  int adc_not_ready = 0;      // replies to 141 that come back with a first byte of 1
  int adc_invalid = 0;        // replies to 141 that come back with a broken record
  std::vector<std::vector<uint8_t>> adc_writes;  // payloads of command 140
  uint16_t serial_word = 0x5A5A;  // family 5, command 62
  uint16_t vreg_ms = 250;         // family 5, command 145
  int appinit_polls = 3;          // polls answered before 'I'; -1: never
  int readout_busy_polls = 2;     // family 3: line 4 reads 1 this often after a readout; -1: for ever
  bool extra_parallel_byte = true;  // the bridge sends one byte more than granted
  size_t stale_after_boot = 0;      // bytes the camera still holds when the bridge starts
  std::map<uint32_t, uint32_t> registers;  // family 4, by offset in the 0xF0F0 block

  // --- observed ---
  bool cpu_halted = false;
  bool bridge_running = false;
  int firmware_uploads = 0;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> firmware_records;  // of the last upload
  std::vector<std::vector<uint8_t>> blocks;  // parInit blocks in order
  uint16_t parallel_timeout_ms = 0, i2c_timeout_ms = 0;
  int i2c_speed = -1;
  std::array<uint8_t, 5> port_state{}, port_direction{};
  std::vector<uint16_t> adc_words_clocked;  // family 3 words clocked in on the IO lines
  std::vector<std::pair<int, unsigned>> spi_writes;
  std::vector<std::pair<uint32_t, uint32_t>> register_writes;  // family 4 (offset, value)

  struct Wire {
    char kind = 0;  // 'c' control, 'o' bulk OUT, 'i' bulk IN
    uint8_t endpoint = 0;
    Usb_Setup setup{};
    std::vector<uint8_t> bytes;  // what moved (IN data of 0x81 and 0x88 is only counted)
    int length = 0;
  };
  std::vector<Wire> wire;
  struct Bridge_Request {
    uint8_t code = 0, sequence = 0, reply_flag = 0, value = 0;
    uint16_t a = 0, b = 0;
    uint32_t n = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> raw;  // header and payload as they arrived
  };
  std::vector<Bridge_Request> bridge_log;
  struct Command {
    uint8_t code = 0;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> frame;  // as it travelled: the 0x02 frame, the I2C bytes, or the exchange
  };
  std::vector<Command> commands;
  std::vector<std::string> protocol_errors;

  std::vector<uint8_t> command_codes() const;
  std::vector<Command> commands_of(uint8_t code) const;
  std::vector<Bridge_Request> bridge_requests_of(uint8_t code) const;
  void clear_log();

  // --- faults ---
  enum class Fault_Kind { silence, error, unplug };
  struct Fault {
    std::string event;
    int skip = 0;   // matching events that pass first
    int times = 1;  // -1: always
    Fault_Kind kind = Fault_Kind::silence;
    int error = LIBUSB_ERROR_IO;
  };
  std::vector<Fault> faults;

  // --- image patterns ---
  // 16-bit value of binned frame pixel (x, y).
  static uint16_t pattern(unsigned x, unsigned y);
  // Family 3 with host-side subtraction: sample 0 the reference, 1 the signal.
  static uint16_t cds_sample(unsigned x, unsigned y, int sample);
  static constexpr uint16_t kLeadingPixel = 0xDEAD;  // family 5 sends two of these first

  // Sim_Usb_Device
  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;
  int bulk_out(uint8_t endpoint, const unsigned char* data, int length) override;

 private:
  struct Segment {
    std::vector<uint8_t> bytes;  // explicit bytes, or
    size_t generated = 0;        // a generated run of this many bytes
    std::function<void(size_t offset, uint8_t* out, size_t n)> generate;
    size_t at = 0;
    bool image = false;
    size_t size() const { return generate ? generated : bytes.size(); }
  };
  struct Grant {
    size_t remaining = 0;
    bool extra = true;
  };

  std::optional<Fault> fault_for(const std::string& event);
  void queue_parallel(std::vector<uint8_t> bytes);
  void queue_image(size_t length, std::function<void(size_t, uint8_t*, size_t)> generate);
  size_t parallel_available() const;
  size_t take_parallel(uint8_t* out, size_t n);
  void queue_reply(const std::vector<uint8_t>& answer);
  void readout_guard(const char* what);

  bool bridge(const std::vector<uint8_t>& packet);  // false: silence or refusal
  void handle_i2c(const Bridge_Request& r, std::vector<uint8_t>* reply);
  void handle_exchange(const Bridge_Request& r, std::vector<uint8_t>* reply);
  void apply_ports(const std::vector<uint8_t>& pairs, bool direction);
  void spi(int reg, unsigned value);
  // The reply of a command in the family's own layout (family 1: meaningful bytes only).
  std::vector<uint8_t> command(uint8_t code, const std::vector<uint8_t>& payload,
                               const std::vector<uint8_t>& frame);
  std::vector<uint8_t> info_stream() const;
  std::array<uint8_t, 128> info_block() const;
  void start_readout(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
                     unsigned ybin, bool eight_bit);
  void register_write(uint32_t offset, uint32_t value);

  std::deque<Segment> parallel_;
  std::deque<Grant> grants_;
  std::deque<uint8_t> replies_;
  size_t image_pending_ = 0;  // bytes of a readout not yet downloaded
  int busy_left_ = 0;
  int appinit_left_ = 0;
  bool appinit_pending_ = false;
  uint16_t eeprom_pointer_ = 0;
  int spi_reg2_ = 0, spi_reg8_ = 0;
  // family 3 ADC clocking
  bool adc_selected_ = false;
  unsigned adc_bits_ = 0;
  int adc_count_ = 0;
  // family 4 frame
  size_t frame81_left_ = 0;
  size_t frame81_at_ = 0;
  size_t frame81_width_ = 0;
};

}  // namespace Sim
