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
// (through the bus). Every control request is logged, with its place in the one order of
// events it shares with the sleeps of a test clock (next_event_sequence).
//
// A camera of a product ID that has a model class answers as that model (its personality):
// each frame is as large as the window its FPGA registers give (width in registers 4-5,
// height in 8-9, two bytes per pixel while register 10 bit 4 is set), or as the
// personality's own rule says; register 28 holds the personality's FPGA code; register 35
// reads bit 0 (DDR ready, see ddr_ready_after), bit 2 (a model with a DDR buffer holds the
// last frame it sent) and bit 4 as scripted in fpga[35]. A model with a DDR buffer keeps the
// last frame it sent and sends it again, counter and all, when register 24 bit 0 is written.
// Single frames are scripted in frame_script: left out (the transfer waits in vain), short,
// 512 bytes short, with a wrong head or tail word, or with counters that differ.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "sim/Sim_Usb_Bus.h"

namespace Sim {

// The next number of the one order in which simulated cameras log their requests and test
// clocks their sleeps.
uint64_t next_event_sequence();

// How a camera without an FPGA streams (the RUR120 cameras): each frame as large as its
// sensor's window (first and last row in 16-bit registers 0x3002 and 0x3006, first and last
// column in 0x3004 and 0x3008) at the depth the vendor commands 0xAB (8 bits) and 0xAC (16
// bits) chose, framed by its own marker words without a frame counter, its 16-bit samples
// packed (the upper 8 bits in a word's first byte, the lower 4 in the low nibble of its
// second), on its own bulk endpoint. It streams after 0xA9 while the sensor's stream control
// 0x301A has bit 2 set, and holds its frames while a long exposure runs (vendor command 0xAE
// until 0xAF): its personality's run control. Its registers read back as written (0x30B0,
// 0x301A, the temperature 0x30B2 as a test sets it in sensor16).
//
// The VOV031 cameras (PYTHON sensor) have 16-bit sensor registers below 512, written whole or
// by bit fields (read, then written), and stream while FPGA register 0 reads 0x01 (bit 4, set
// at 0x10 and 0x11, stops them) and the sensor's sequencer is enabled (register 192 bit 0).
//
// The USB2-generation cameras stream the same way on endpoint 0x82, each frame headed by the
// 32-bit word 0xBB00AA11 (the head marker 0xAA11, then the second head word 0xBB00) and
// without a tail marker; only the RUR120 and KTC034MC pack their 16-bit samples, the KTC130MM
// sends them big-endian. The KTC035/030 window is the size in registers 3 and 4, the KTC130MM
// window one more than those. The KTC034MC's sensor controller answers host commands in
// register 0x0040: bit 15 reads set for `host_busy_reads` reads after each command, then the
// result `host_command_result`; its system state (the high byte of variable 0xFC00) turns
// from the streaming request 0x28 to the streaming state 0x31 on the command 0x8100.
struct SimKtrSensorStream {
  uint8_t endpoint = 0x81;
  uint16_t head_marker = 0xAA11;
  uint16_t tail_marker = 0x11AA;
  uint16_t second_head = 0;  // word 1, when set
  bool has_tail = true;
  bool packs_12 = true;      // 16-bit samples packed (else as the pattern gives them)
};

// What a simulated camera of a model class's product ID answers as.
struct SimKtrPersonality {
  uint16_t product_id = 0;
  uint8_t fpga_code = 0;    // register 28
  bool ddr_buffer = false;  // keeps the last frame sent and resends it
  // The bytes of the next frame from the camera's registers; null: the FPGA window and pixel
  // mode.
  std::function<int(const class SimKtrCamera&)> frame_bytes;
  // A camera without an FPGA: how its sensor streams; null for the FPGA cameras.
  const SimKtrSensorStream* sensor_stream = nullptr;
  // Whether the camera's own run control lets frames go, beside 0xA9; null: always.
  std::function<bool(const class SimKtrCamera&)> runs = nullptr;
  // The sensor's 16-bit registers lie below this address; a request beyond it fails. 0: all.
  int sensor16_registers = 0;
  // The sensor controller's host-command register 0x0040 (the KTC034MC).
  bool host_commands = false;
};
// The personality of a product ID; null for one without a model class (the tests' model).
const SimKtrPersonality* ktr_personality(uint16_t product_id);
// The RUR120MM's (USB2) personality. Its product ID 0x120A is the plain camera most tests
// use, which has none: a test of that model sets it on the camera itself.
const SimKtrPersonality* ktr_rur120mm_personality();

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
  // The boot EEPROM took a page since the controller last booted from it. A reset then boots
  // the controller from its EEPROM anew: it leaves the bus and enumerates again (once more
  // listed only when `returns_after_refresh`), answering the version `refreshed_firmware`
  // when set; `reenumerations` counts these, `reset_sequence` places the last reset among
  // the events.
  bool eeprom_written = false;
  bool returns_after_refresh = true;
  std::optional<std::array<uint8_t, 2>> refreshed_firmware;
  int reenumerations = 0;
  uint64_t reset_sequence = 0;
  std::optional<uint32_t> entry_point;  // where a zero-length RAM write started code

  const SimKtrPersonality* personality = nullptr;

  // Stream.
  bool streaming = false;
  // A camera without an FPGA (personality->sensor_stream): 16-bit output chosen (0xAC; 0xAB
  // 8-bit), a long exposure held (0xAE until 0xAF) and the exposures held so far.
  bool output_16bit = false;
  // The host-command register of a camera with one (see SimKtrSensorStream).
  int host_busy_reads = 0;
  uint16_t host_command_result = 0;
  bool long_exposure_held = false;
  int long_exposures = 0;
  int frame_bytes = 0;     // the frame the camera sends (even, at least 8); see personality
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

  // One scripted frame; each frame the camera begins takes the next entry, the frames after
  // the script are plain.
  struct Frame_Injection {
    enum class Kind {
      plain,
      empty,           // nothing is sent; the next frame follows once the transfer is given up
      short_by,        // `bytes` less are sent (512: the transfer reports a whole frame)
      bad_head,        // the head word is not the marker
      bad_tail,        // the tail word is not the marker
      counter_mismatch,  // the second counter word differs from the first
    };
    Kind kind = Kind::plain;
    int bytes = 0;
    unsigned int delay_ms = 0;  // camera time passed (through pass_time) before the frame
  };
  std::deque<Frame_Injection> frame_script;
  // Camera time before every frame, with the script entry's own delay, passed through
  // pass_time (a test's clock).
  unsigned int frame_interval_ms = 0;
  std::function<void(unsigned int)> pass_time;
  std::atomic<int> frames_begun{0};  // for a test to watch while the camera streams
  // Register 35 bit 2 of a camera with a DDR buffer: it holds the last frame sent (when set).
  bool ddr_frame_valid = true;
  int ddr_resends = 0;  // frames sent again from the DDR buffer
  // A camera of the VOZ178 models sends one frame per trigger in its trigger modes (FPGA
  // register 40 bit 2 set): a rising soft trigger (register 11 bit 0) or an external one lets
  // the next frame go; without one its transfers wait in vain. A frame sent again from the
  // DDR buffer needs none.
  bool frame_per_trigger = false;
  std::atomic<int> triggers_pending{0};
  void external_trigger() { ++triggers_pending; }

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
    uint64_t sequence = 0;    // its place among the events (next_event_sequence)
    bool background = false;  // made by a thread `is_background_thread` names
  };
  std::vector<Request> requests;
  // Names the threads whose requests are marked as background (a cooler or gain thread that
  // runs beside what a test watches).
  std::function<bool()> is_background_thread;

  // The FPGA register writes (register, value) in order.
  std::vector<std::pair<int, int>> fpga_writes() const;
  // Requests of one code.
  std::vector<Request> requests_of(uint8_t request) const;
  void clear_log() { requests.clear(); }

  // Byte i of the frame with the given counter, as the camera sends it.
  static uint8_t frame_byte(uint16_t counter, int i, int frame_length);
  // A plain frame of `length` bytes with `counter`, as a model class delivers it: its marker
  // words at both ends replaced by the four bytes `rows` rows (of `row_bytes`) further in (a
  // colour frame two, a mono frame of the model classes one).
  static std::vector<uint8_t> mended_frame(uint16_t counter, int length, int row_bytes, int rows = 2);
  // The counter (mod 256) of a plain frame from one of its pattern bytes, which a model class
  // delivers as sent: byte i is 7 i + 13 counter.
  static int counter_of(const uint8_t* frame);
  // Byte i of a frame of a camera without an FPGA (its markers, no counter; `packed`: a
  // 16-bit frame, whose second bytes carry only their low nibble) with the given counter.
  static uint8_t sensor_stream_byte(const SimKtrSensorStream& stream, uint16_t counter, int i, int frame_length,
                                    bool packed);
  // The window frame size of a camera without an FPGA as its registers and depth stand.
  int sensor_window_frame_bytes() const;
  // Whether the sensor has a 16-bit register at `address`.
  bool sensor16_register(uint16_t address) const;

  // The frame being sent is given up: the next bytes begin a new one.
  void abandon_frame();

  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;
  void bulk_cancelled(uint8_t endpoint) override;
  void reset() override;

  // The frame size of the FPGA window and pixel mode as the registers stand (the rule of a
  // personality without its own).
  int window_frame_bytes() const;

 private:
  int answer(const Usb_Setup& setup, unsigned char* data);
  int reply(unsigned char* data, uint16_t length, const uint8_t* bytes, int count);
  // Takes the script entry, counter and size of the frame that begins now.
  void begin_frame();
  uint8_t stream_byte(int at, int frame_length) const;

  int erase_polls_left_ = 0;
  int ddr_pokes_ = 0;
  int stream_position_ = 0;
  // The frame being sent.
  bool in_frame_ = false;
  Frame_Injection current_;
  uint16_t current_counter_ = 0;
  int current_length_ = 0;  // the bytes actually sent (short frames less)
  int current_full_ = 0;    // the frame's full size
  // The DDR buffer's frame and a resend asked for.
  std::optional<uint16_t> kept_counter_;
  bool resend_pending_ = false;
  uint16_t host_command_ = 0;
  int host_busy_left_ = 0;
  bool loader_low_loaded_ = false, loader_high_loaded_ = false, boot_records_loaded_ = false;
};

}  // namespace Sim
