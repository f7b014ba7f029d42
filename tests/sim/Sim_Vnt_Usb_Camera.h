#pragma once
// A VNT USB camera on the simulated USB bus (vendor 0xF266): it answers the vendor control
// requests the way the camera's controller does, with their status bytes, and streams
// frames on bulk endpoint 0x82.
//
// - Stored records: EEPROM and serial flash of a Sim_Vnt_Hardware (firmware 0x1301 by
//   default: the USB3 flash record), holding a valid parameter block whose board code is the
//   product magic of the board kind, and the sensor type.
// - Registers: the sensor's (0xD0/0xD1), the FPGA's (0xD6/0xD7) and the auxiliary device's
//   (0xDA/0xDB; register 0 is the temperature sensor of board 107) keep what they are given;
//   every write is logged in order.
// - The FPGA's PLL sits behind registers 6 to 9 as the reconfiguration port does: register 7
//   selects a PLL register (bit 0 holds the PLL in reset), a strobe of register 6 to 1 reads
//   it into register 9, to 2 writes register 8 into it. Bit 0 of register 0x83 reports the
//   lock some polls after the reset is released (scriptable, or never).
// - FPGA configuration: PROGRAM low clears the design, INIT rises after it goes high again,
//   the configuration bytes (0xE4) are kept until the next configuration begins, and DONE
//   rises once they arrived; the design
//   then reports its identity in register 0x81. Board 7 can also boot from its configuration
//   flash, which requests 0xBC and 0xBE fill between the flash commands 4 and 5.
// - Frames: while the stream is started (0xB7) and the FPGA's control word has its capture
//   bit (0x80, not 0x100), one frame per interval: a 16-byte header (64-bit time stamp and
//   frame number, little-endian) and the image bytes of registers 33 and 34, each byte the
//   frame number plus its position (low 8 bits). A transfer is completed asynchronously by
//   the bus; a cancellation drops the frame in progress.
// - Faults: a request can fail with a libusb error, move fewer bytes than asked or answer a
//   bad status byte; frames can end short or empty. Unplugging is the bus's.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Vnt_Camera.h"

namespace Sim {

// The board kind of a stored product magic (0: none), and the magic of a kind (a magic of no
// board for a kind that is none).
int vnt_board_kind(uint32_t magic);
uint32_t vnt_board_magic(int kind);

struct Vnt_Usb_Setup {
  uint32_t magic = 0xAA220004;  // board kind 104
  vnt::SensorTypeE sensor_type = 17;
  uint16_t firmware = 0x1301;
  uint16_t fpga_version = 0x1301;
  uint16_t product = 0x9A0A;
  Vnt_Identity identity;
  vnt::CameraProperty block = vnt_property_block();
  // The design the FPGA holds at power-up: DONE high and this identity (0: the board's
  // accepted identity for kind 104, 0x1301).
  bool configured = true;
  uint16_t identity_word = 0x1301;
};

struct Vnt_Usb_Request {
  uint8_t request = 0;
  uint16_t value = 0, index = 0;
  bool in = false;
  std::vector<uint8_t> data;  // the out data, or what was answered
};

enum class Vnt_Request_Fault { error, short_data, bad_status };

class Sim_Vnt_Usb_Camera : public Sim_Usb_Device {
 public:
  explicit Sim_Vnt_Usb_Camera(Vnt_Usb_Setup setup = {});

  Sim_Vnt_Hardware& memories() { return *m_memories; }
  int kind() const { return m_kind; }

  // What the camera was asked, in order.
  std::vector<Vnt_Usb_Request> requests();
  int count(uint8_t request);
  void clear_requests();

  // Registers.
  uint16_t fpga_reg(uint16_t reg);
  void set_fpga_reg(uint16_t reg, uint16_t value);
  uint16_t sensor_reg(uint16_t reg);
  void set_sensor_reg(uint16_t reg, uint16_t value);
  uint16_t aux_reg(uint16_t reg);
  // Writes in order, as (register, value).
  std::vector<std::pair<uint16_t, uint16_t>> fpga_writes();
  std::vector<std::pair<uint16_t, uint16_t>> sensor_writes();
  std::vector<std::pair<uint16_t, uint16_t>> aux_writes();
  // The temperature words register 0 answers, one per read; the last one stays.
  void set_temperature_words(std::deque<uint16_t> words);
  int temperature_reads();

  // The next `count` requests `request` (after `skip` of them passed) fail this way.
  void fault(uint8_t request, Vnt_Request_Fault kind, int skip = 0, int count = 1,
             int error = LIBUSB_ERROR_IO);
  void clear_faults();

  // PLL.
  std::vector<uint16_t> pll_registers();  // indexed by PLL address 0 to 0x1F
  void set_pll_register(uint8_t address, uint16_t value);
  // Lock after this many polls of register 0x83 since the reset was released; -1: never.
  void set_pll_lock_after(int polls);
  // Writes to this PLL address are ignored (the read-back then differs), `count` times.
  void ignore_pll_writes(uint8_t address, int count);
  int pll_resets_released();

  // FPGA configuration.
  std::vector<uint8_t> configuration_bytes();
  std::vector<uint8_t> configuration_flash();
  bool configured();
  void set_configured(bool done, uint16_t identity);
  // The identity the design reports once loaded over USB (or booted from the flash).
  void set_loaded_identity(uint16_t identity);
  // INIT rises after this many polls once PROGRAM is high again; -1: never.
  void set_init_after(int polls);
  // INIT falls while the bytes arrive (a configuration error).
  void set_configuration_error(bool error);
  int program_pulses();
  // Board 7 stays down after a boot from its configuration flash.
  void set_flash_boot_fails(bool fails);

  // Frames.
  void set_frame_interval(std::chrono::microseconds interval);
  void set_first_frame_number(uint64_t number);
  // Streams frames of `image_bytes` whatever the stream requests and registers say.
  void stream_without_setup(uint32_t image_bytes);
  // The next frames end after half their bytes (a short packet), or at once (empty).
  void short_frames(int count);
  void empty_frames(int count);
  int frames_sent();
  int frames_started();
  static uint64_t timestamp_of(uint64_t frame_number) { return 5000000 + 1000 * frame_number; }
  static uint8_t pattern(uint64_t frame_number, uint32_t offset) {
    return static_cast<uint8_t>(frame_number + offset);
  }

  // Sim_Usb_Device
  int control(const Usb_Setup& setup, unsigned char* data) override;
  Bulk_Answer bulk_in(uint8_t endpoint, unsigned char* buffer, int room) override;
  void bulk_cancelled(uint8_t endpoint) override;

 private:
  struct Fault {
    uint8_t request;
    Vnt_Request_Fault kind;
    int skip, count, error;
  };
  std::optional<Fault> take_fault(uint8_t request);
  int answer(const Usb_Setup& setup, unsigned char* data, bool bad_status);
  void fpga_write(uint16_t reg, uint16_t value);
  uint16_t fpga_read(uint16_t reg);
  void set_gpio(uint8_t pin, uint8_t level);
  uint8_t get_gpio(uint8_t pin);
  bool capturing() const;
  uint32_t frame_image_bytes() const;

  std::mutex m_lock;
  std::unique_ptr<Sim_Vnt_Hardware> m_memories;
  int m_kind = 0;
  uint16_t m_fpgaVersion;
  std::vector<Vnt_Usb_Request> m_requests;
  std::vector<Fault> m_faults;
  std::map<uint16_t, uint16_t> m_fpga, m_sensor, m_aux;
  std::vector<std::pair<uint16_t, uint16_t>> m_fpgaWrites, m_sensorWrites, m_auxWrites;
  std::deque<uint16_t> m_temperature{0x1900};
  int m_temperatureReads = 0;

  // PLL.
  uint16_t m_pll[32] = {};
  uint8_t m_pllSelected = 0;
  bool m_pllReset = false;
  int m_pllLockAfter = 0;
  int m_pllPolls = 0;
  int m_pllResetsReleased = 0;
  uint8_t m_pllIgnoreAddress = 0;
  int m_pllIgnoreCount = 0;

  // Configuration.
  uint8_t m_programPin, m_initPin, m_donePin;
  std::map<uint8_t, uint8_t> m_gpio;
  bool m_configured;
  uint16_t m_identity;
  uint16_t m_loadedIdentity = 0x1301;
  bool m_programLow = false;
  int m_initAfter = 0;
  int m_initPolls = 0;
  bool m_configError = false;
  bool m_configOpen = false;
  int m_programPulses = 0;
  std::vector<uint8_t> m_configBytes;
  bool m_flashMode = false;
  std::vector<uint8_t> m_configFlash;
  bool m_flashBootFails = false;

  // Frames.
  bool m_streamOn = false;
  std::optional<uint32_t> m_forcedImageBytes;
  std::chrono::microseconds m_interval{5000};
  std::chrono::steady_clock::time_point m_nextFrame{};
  uint64_t m_frameNumber = 0;
  bool m_inFrame = false;
  uint32_t m_position = 0;
  uint32_t m_frameTotal = 0;
  uint8_t m_header[16] = {};
  int m_shortFrames = 0, m_emptyFrames = 0;
  bool m_frameShort = false;
  int m_framesSent = 0, m_framesStarted = 0;
};

}  // namespace Sim
