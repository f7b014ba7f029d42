/*
 * Plays a USB camera for tests: control() answers vendor requests out of register maps and the
 * stored memories, and bulk_in() hands out paced, numbered frames a transfer at a time. Requests
 * change the same state that frames depend on, so data flows only after the stream request and the
 * FPGA's control word and image size registers are in place, unless a test forces a size.
 * Scripting calls and the bus entry points take m_lock, while the private helpers expect it to be
 * held already, since the mutex is not recursive. Faults are taken in control() before a request
 * is answered and decide whether it acts at all.
 */
#include "sim/Sim_Vnt_Usb_Camera.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Sim {
namespace {

// The product magic of each board kind, as the camera's boards are numbered.
constexpr std::pair<uint32_t, int> kBoards[] = {
    {0xAA000001, 1},   {0xAA010001, 2},   {0xAA010002, 3},   {0xAA020001, 4},
    {0xAA030001, 6},   {0xAA030002, 5},   {0xAA040001, 300}, {0xAA040002, 305},
    {0xAA050001, 301}, {0xAA060001, 302}, {0xAA070001, 303}, {0xAA080001, 304},
    {0xAA090001, 7},   {0xAA0A0001, 306}, {0xAA0B0001, 8},   {0xAA0C0001, 9},
    {0xAA210001, 100}, {0xAA220001, 103}, {0xAA220002, 102}, {0xAA220003, 101},
    {0xAA220004, 104}, {0xAA220005, 105}, {0xAA220006, 106}, {0xAA220007, 107},
};

// The self-booting boards, whose control word and frame size sit in other registers.
bool family_b(int k) { return k == 8 || k == 9 || (k >= 300 && k <= 306); }

// Overwrites whatever board code the caller's block carried, so the stored record and m_kind both
// follow from setup.magic and cannot disagree.
vnt::CameraProperty block_of(const Vnt_Usb_Setup& setup) {
  vnt::CameraProperty block = setup.block;
  block.set_i32(vnt::prop::board_code, static_cast<int32_t>(setup.magic));
  return block;
}

// The sensor type in the setup wins over the one inside its identity member.
Vnt_Identity identity_of(const Vnt_Usb_Setup& setup) {
  Vnt_Identity identity = setup.identity;
  identity.sensor_type = setup.sensor_type;
  return identity;
}

}  // namespace

// Scans the table because kinds do not follow the order of the magics: 0xAA030001 is kind 6 and
// 0xAA030002 is kind 5. An unlisted magic gives 0.
int vnt_board_kind(uint32_t magic) {
  for (const auto& [m, k] : kBoards)
    if (m == magic) return k;
  return 0;
}

// The fallback is not in the table either, so vnt_board_kind() turns it back into 0.
uint32_t vnt_board_magic(int kind) {
  for (const auto& [m, k] : kBoards)
    if (k == kind) return m;
  return 0x12345678;  // no board
}

Sim_Vnt_Usb_Camera::Sim_Vnt_Usb_Camera(Vnt_Usb_Setup setup)
    : m_memories(std::make_unique<Sim_Vnt_Hardware>(setup.firmware, identity_of(setup),
                                                    block_of(setup))),
      m_kind(vnt_board_kind(setup.magic)),
      m_fpgaVersion(setup.fpga_version),
      m_configured(setup.configured),
      m_identity(setup.identity_word) {
  vendor_id = 0xF266;
  product_id = setup.product;
  speed = LIBUSB_SPEED_SUPER;
  // The pin numbers must be settled here, before any request: set_gpio() and get_gpio() recognise
  // PROGRAM, INIT and DONE by comparing with these members.
  const bool own_pins = m_kind == 100 || m_kind == 101 || m_kind == 107;
  m_programPin = own_pins ? 25 : 64;
  m_initPin = own_pins ? 23 : 67;
  m_donePin = own_pins ? 27 : 65;
  // Gives each PLL register its own starting value, so a read of the wrong address shows up:
  // address 0 holds 0xA5A5 and address 1 holds 0xB4B4. The values stay distinct after the cut to
  // 16 bits because the multiplier is odd.
  for (uint8_t a = 0; a < 32; ++a) m_pll[a] = static_cast<uint16_t>(0xA5A5 ^ (a * 0x1111));
}

// ---------------------------------------------------------------------------------------
// Observation and scripting

std::vector<Vnt_Usb_Request> Sim_Vnt_Usb_Camera::requests() {
  // Hands back a copy made under the lock, so a test can walk it while control() goes on
  // appending.
  std::scoped_lock hold(m_lock);
  return m_requests;
}

// Requests that failed through a scripted error count too, since control() logs them as well.
int Sim_Vnt_Usb_Camera::count(uint8_t request) {
  std::scoped_lock hold(m_lock);
  return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                        [request](const auto& r) { return r.request == request; }));
}

// Empties the logs only; register contents, configuration bytes and the various counters stay as
// they are.
void Sim_Vnt_Usb_Camera::clear_requests() {
  std::scoped_lock hold(m_lock);
  m_requests.clear();
  m_fpgaWrites.clear();
  m_sensorWrites.clear();
  m_auxWrites.clear();
}

// Looks at the stored word, not at what the host would read: registers 0x81 and 0x83 are worked
// out in fpga_read(). Using find keeps a look from creating an entry.
uint16_t Sim_Vnt_Usb_Camera::fpga_reg(uint16_t reg) {
  std::scoped_lock hold(m_lock);
  const auto it = m_fpga.find(reg);
  return it == m_fpga.end() ? 0 : it->second;
}

// Goes round fpga_write(), so nothing is logged and the PLL does not react, even for registers 6
// and 7.
void Sim_Vnt_Usb_Camera::set_fpga_reg(uint16_t reg, uint16_t value) {
  std::scoped_lock hold(m_lock);
  m_fpga[reg] = value;
}

uint16_t Sim_Vnt_Usb_Camera::sensor_reg(uint16_t reg) {
  std::scoped_lock hold(m_lock);
  const auto it = m_sensor.find(reg);
  return it == m_sensor.end() ? 0 : it->second;
}

void Sim_Vnt_Usb_Camera::set_sensor_reg(uint16_t reg, uint16_t value) {
  std::scoped_lock hold(m_lock);
  m_sensor[reg] = value;
}

// Register 0 gives the word last written to it here, while a request for it is answered from the
// temperature queue.
uint16_t Sim_Vnt_Usb_Camera::aux_reg(uint16_t reg) {
  std::scoped_lock hold(m_lock);
  const auto it = m_aux.find(reg);
  return it == m_aux.end() ? 0 : it->second;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Vnt_Usb_Camera::fpga_writes() {
  std::scoped_lock hold(m_lock);
  return m_fpgaWrites;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Vnt_Usb_Camera::sensor_writes() {
  std::scoped_lock hold(m_lock);
  return m_sensorWrites;
}

std::vector<std::pair<uint16_t, uint16_t>> Sim_Vnt_Usb_Camera::aux_writes() {
  std::scoped_lock hold(m_lock);
  return m_auxWrites;
}

// An empty list is ignored because the temperature read takes front() without a check; the queue
// must hold at least one word.
void Sim_Vnt_Usb_Camera::set_temperature_words(std::deque<uint16_t> words) {
  std::scoped_lock hold(m_lock);
  if (!words.empty()) m_temperature = std::move(words);
}

int Sim_Vnt_Usb_Camera::temperature_reads() {
  std::scoped_lock hold(m_lock);
  return m_temperatureReads;
}

// Faults for the same request queue up in the order given. The error value matters only for the
// error kind, and a count of 0 or less still strikes once, because take_fault() lowers it before
// testing it.
void Sim_Vnt_Usb_Camera::fault(uint8_t request, Vnt_Request_Fault kind, int skip, int count,
                               int error) {
  std::scoped_lock hold(m_lock);
  m_faults.push_back(Fault{request, kind, skip, count, error});
}

void Sim_Vnt_Usb_Camera::clear_faults() {
  std::scoped_lock hold(m_lock);
  m_faults.clear();
}

// Only the first entry for this request is considered; while it is still skipping, later entries
// for the same request wait untouched. With skip 2 and count 1, two requests pass, the third fails
// and the entry is removed.
std::optional<Sim_Vnt_Usb_Camera::Fault> Sim_Vnt_Usb_Camera::take_fault(uint8_t request) {
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->request != request) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    // Copied before the erase, which would invalidate the iterator.
    const Fault fault = *it;
    if (--it->count <= 0) m_faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

std::vector<uint16_t> Sim_Vnt_Usb_Camera::pll_registers() {
  std::scoped_lock hold(m_lock);
  return {std::begin(m_pll), std::end(m_pll)};
}

void Sim_Vnt_Usb_Camera::set_pll_register(uint8_t address, uint16_t value) {
  std::scoped_lock hold(m_lock);
  m_pll[address & 0x1F] = value;
}

void Sim_Vnt_Usb_Camera::set_pll_lock_after(int polls) {
  std::scoped_lock hold(m_lock);
  m_pllLockAfter = polls;
}

// One address at a time: a new call replaces the earlier address and count.
void Sim_Vnt_Usb_Camera::ignore_pll_writes(uint8_t address, int count) {
  std::scoped_lock hold(m_lock);
  m_pllIgnoreAddress = address;
  m_pllIgnoreCount = count;
}

int Sim_Vnt_Usb_Camera::pll_resets_released() {
  std::scoped_lock hold(m_lock);
  return m_pllResetsReleased;
}

std::vector<uint8_t> Sim_Vnt_Usb_Camera::configuration_bytes() {
  std::scoped_lock hold(m_lock);
  return m_configBytes;
}

std::vector<uint8_t> Sim_Vnt_Usb_Camera::configuration_flash() {
  std::scoped_lock hold(m_lock);
  return m_configFlash;
}

bool Sim_Vnt_Usb_Camera::configured() {
  std::scoped_lock hold(m_lock);
  return m_configured;
}

// Changes the outcome directly, without a PROGRAM pulse and without touching the kept
// configuration bytes.
void Sim_Vnt_Usb_Camera::set_configured(bool done, uint16_t identity) {
  std::scoped_lock hold(m_lock);
  m_configured = done;
  m_identity = identity;
}

// Takes effect at the next load or flash boot; a design already loaded keeps its identity.
void Sim_Vnt_Usb_Camera::set_loaded_identity(uint16_t identity) {
  std::scoped_lock hold(m_lock);
  m_loadedIdentity = identity;
}

void Sim_Vnt_Usb_Camera::set_init_after(int polls) {
  std::scoped_lock hold(m_lock);
  m_initAfter = polls;
}

void Sim_Vnt_Usb_Camera::set_configuration_error(bool error) {
  std::scoped_lock hold(m_lock);
  m_configError = error;
}

void Sim_Vnt_Usb_Camera::set_flash_boot_fails(bool fails) {
  std::scoped_lock hold(m_lock);
  m_flashBootFails = fails;
}

int Sim_Vnt_Usb_Camera::program_pulses() {
  std::scoped_lock hold(m_lock);
  return m_programPulses;
}

// The wait already set at the end of the last frame is not recalculated, so the new interval
// counts from the end of the next one.
void Sim_Vnt_Usb_Camera::set_frame_interval(std::chrono::microseconds interval) {
  std::scoped_lock hold(m_lock);
  m_interval = interval;
}

// Meant to be called between frames: the header is built when a frame starts, but the image bytes
// follow the current number, so a change midway would make them disagree.
void Sim_Vnt_Usb_Camera::set_first_frame_number(uint64_t number) {
  std::scoped_lock hold(m_lock);
  m_frameNumber = number;
}

// A size of 0 also overrides the registers, and bulk_in() then sends nothing. No call here takes
// the override back.
void Sim_Vnt_Usb_Camera::stream_without_setup(uint32_t image_bytes) {
  std::scoped_lock hold(m_lock);
  m_forcedImageBytes = image_bytes;
}

void Sim_Vnt_Usb_Camera::short_frames(int count) {
  std::scoped_lock hold(m_lock);
  m_shortFrames = count;
}

// Empty frames are used up before short ones when both are pending.
void Sim_Vnt_Usb_Camera::empty_frames(int count) {
  std::scoped_lock hold(m_lock);
  m_emptyFrames = count;
}

// Counts frames delivered in full; short, empty and cancelled ones appear only in
// frames_started().
int Sim_Vnt_Usb_Camera::frames_sent() {
  std::scoped_lock hold(m_lock);
  return m_framesSent;
}

int Sim_Vnt_Usb_Camera::frames_started() {
  std::scoped_lock hold(m_lock);
  return m_framesStarted;
}

// ---------------------------------------------------------------------------------------
// Registers and lines

void Sim_Vnt_Usb_Camera::fpga_write(uint16_t reg, uint16_t value) {
  // Stored before the special registers are looked at, so the log and the map show each write,
  // strobes included.
  m_fpgaWrites.emplace_back(reg, value);
  m_fpga[reg] = value;
  if (reg == 7) {
    // Bits 1 to 5 hold the address and bit 0 the reset: 0x0B selects register 5 with the reset
    // held, and 0x0A keeps the selection and releases it.
    m_pllSelected = static_cast<uint8_t>((value >> 1) & 0x1F);
    const bool reset = (value & 1) != 0;
    // Only the change from held to released restarts the lock count, so selecting other registers
    // afterwards does not lose the lock.
    if (m_pllReset && !reset) {
      ++m_pllResetsReleased;
      m_pllPolls = 0;
    }
    m_pllReset = reset;
  } else if (reg == 6) {
    // Each write of 1 or 2 acts by itself, with no return to 0 in between. The address in register
    // 7, and for a write the data in register 8, must be set beforehand.
    if (value == 1) {
      m_fpga[9] = m_pll[m_pllSelected];
    } else if (value == 2) {
      // Only write strobes to the chosen address use up the count; the PLL register keeps its old
      // value, which a later read strobe reveals.
      if (m_pllIgnoreCount > 0 && m_pllSelected == m_pllIgnoreAddress)
        --m_pllIgnoreCount;
      else
        m_pll[m_pllSelected] = m_fpga[8];
    }
  }
}

uint16_t Sim_Vnt_Usb_Camera::fpga_read(uint16_t reg) {
  if (reg == 0x81) return m_configured ? m_identity : 0;
  if (reg == 0x83) {
    // Polls made while the reset is held are not counted.
    if (m_pllReset || m_pllLockAfter < 0) return 0;
    // Compares before counting: with a setting of 2, the first two polls answer 0 and the third
    // answers 1; with 0 the first one already reports the lock.
    return m_pllPolls++ >= m_pllLockAfter ? 1 : 0;
  }
  const auto it = m_fpga.find(reg);
  return it == m_fpga.end() ? 0 : it->second;
}

void Sim_Vnt_Usb_Camera::set_gpio(uint8_t pin, uint8_t level) {
  // The level is kept for each pin, so get_gpio() can return it and the flash boot below can look
  // at pin 16.
  m_gpio[pin] = level;
  if (pin != m_programPin) return;
  if (level == 0) {
    // PROGRAM low clears the design.
    m_programLow = true;
    m_configured = false;
    m_initPolls = 0;
  } else if (m_programLow) {
    // A pulse is a low followed by a high; writing high to a line that is already high changes
    // nothing.
    m_programLow = false;
    ++m_programPulses;
    const auto mode = m_gpio.find(16);
    // The flash boot needs pin 16 to have been driven to 0 before PROGRAM rises. A pin 16 that was
    // never set does not count as low.
    if (m_kind == 7 && mode != m_gpio.end() && mode->second == 0 && !m_configFlash.empty() &&
        !m_flashBootFails) {
      m_configured = true;  // booted from the configuration flash
      m_identity = m_loadedIdentity;
    }
  }
}

uint8_t Sim_Vnt_Usb_Camera::get_gpio(uint8_t pin) {
  // Board 106 is asked for DONE on pin 27 as well.
  if (pin == m_donePin || (m_kind == 106 && pin == 27)) return m_configured ? 1 : 0;
  if (pin == m_initPin) {
    // INIT polls count only once PROGRAM is high again, and the count starts over at each PROGRAM
    // low.
    if (m_programLow || m_initAfter < 0) return 0;
    // A configuration error shows only while a configuration is open and at least one byte has
    // arrived, so INIT can first rise normally and then fall.
    if (m_configError && m_configOpen && !m_configBytes.empty()) return 0;
    return m_initPolls++ >= m_initAfter ? 1 : 0;
  }
  const auto it = m_gpio.find(pin);
  return it == m_gpio.end() ? 0 : it->second;
}

bool Sim_Vnt_Usb_Camera::capturing() const {
  if (m_forcedImageBytes) return true;
  // The boards of this family keep the control word in register 0, the others in register 19.
  const bool register0 = family_b(m_kind);
  const auto it = m_fpga.find(register0 ? 0 : 19);
  const uint16_t word = it == m_fpga.end() ? 0 : it->second;
  // Both bits matter: 0x0080 captures, 0x0180 does not.
  return m_streamOn && (word & 0x80) && !(word & 0x100);
}

uint32_t Sim_Vnt_Usb_Camera::frame_image_bytes() const {
  if (m_forcedImageBytes) return *m_forcedImageBytes;
  // Kind 303 is the mixed case: its control word is in register 0 but its size comes from
  // registers 33 and 34 like the other family's.
  const bool own_window = family_b(m_kind) && m_kind != 303;
  const auto reg = [this](uint16_t r) -> uint32_t {
    const auto it = m_fpga.find(r);
    return it == m_fpga.end() ? 0 : it->second;
  };
  // The first register is the high half: 0x0001 and 0x2C00 make 0x00012C00, or 76800 image bytes.
  return own_window ? reg(1) << 16 | reg(2) : reg(33) << 16 | reg(34);
}

// ---------------------------------------------------------------------------------------
// Control requests

int Sim_Vnt_Usb_Camera::control(const Usb_Setup& setup, unsigned char* data) {
  std::scoped_lock hold(m_lock);
  Vnt_Usb_Request request{setup.request, setup.value, setup.index, setup.in(), {}};
  // Data sent by the host is logged before answering, so even a request that fails keeps it in the
  // log.
  if (!setup.in() && setup.length > 0) request.data.assign(data, data + setup.length);
  const std::optional<Fault> fault = take_fault(setup.request);
  // An error fault stops the request before it acts: registers, pins and stream state stay
  // unchanged, though it is logged.
  if (fault && fault->kind == Vnt_Request_Fault::error) {
    m_requests.push_back(std::move(request));
    return fault->error;
  }
  // With the other two fault kinds the request is carried out in full and only the reply is
  // spoiled; a short register read, for instance, moves 2 bytes instead of 3.
  int moved = answer(setup, data, fault && fault->kind == Vnt_Request_Fault::bad_status);
  if (moved > 0 && fault && fault->kind == Vnt_Request_Fault::short_data) --moved;
  if (setup.in() && moved > 0) request.data.assign(data, data + moved);
  m_requests.push_back(std::move(request));
  return moved;
}

int Sim_Vnt_Usb_Camera::answer(const Usb_Setup& setup, unsigned char* data, bool bad_status) {
  const uint16_t length = setup.length;
  // The XOR makes sure a bad status differs from the expected one: 8 becomes 0x52 and 0 becomes
  // 0x5A.
  const auto status = [&](uint8_t expected) {
    if (!setup.in() || length < 1) return static_cast<int>(LIBUSB_ERROR_PIPE);
    data[0] = bad_status ? static_cast<uint8_t>(expected ^ 0x5A) : expected;
    return 1;
  };
  // Register replies are the value, low byte first, then a status byte of 8.
  const auto reg16 = [&](uint16_t value) {
    if (!setup.in() || length < 3) return static_cast<int>(LIBUSB_ERROR_PIPE);
    data[0] = static_cast<uint8_t>(value);
    data[1] = static_cast<uint8_t>(value >> 8);
    data[2] = bad_status ? 0 : 8;
    return 3;
  };
  // Carries no status byte, so a bad_status fault leaves this reply as it is.
  const auto word = [&](uint16_t value) {
    if (!setup.in() || length < 2) return static_cast<int>(LIBUSB_ERROR_PIPE);
    data[0] = static_cast<uint8_t>(value);
    data[1] = static_cast<uint8_t>(value >> 8);
    return 2;
  };
  // Memory calls report 0 for success; the host must see the number of bytes moved instead.
  const auto moved = [length](int result) {
    return result == 0 ? static_cast<int>(length) : static_cast<int>(LIBUSB_ERROR_PIPE);
  };
  // The value is the high half of the address: value 0x0001 with index 0x0200 means 0x00010200.
  const uint32_t flash_address = static_cast<uint32_t>(setup.value) << 16 | setup.index;

  switch (setup.request) {
    case 0xA0:  // the controller's CPU held in reset, then released
      return length;
    case 0xA9:
      return setup.in() ? moved(m_memories->eeprom_read(setup.value, data, length))
                        : moved(m_memories->eeprom_write(setup.value, data, length));
    case 0xB0: return status(0);
    case 0xB6: return word(m_fpgaVersion);
    case 0xB7:
      m_streamOn = true;
      return status(0);
    case 0xB8:
      m_streamOn = false;
      return status(0);
    case 0xB9: {
      uint16_t version = 0;
      if (m_memories->firmware_version(&version) != 0) return LIBUSB_ERROR_PIPE;
      return word(version);
    }
    case 0xBC: {
      uint32_t argument = 0;
      // Reads up to four bytes, lowest first, so 00 00 01 00 gives 0x00010000. With no data the
      // loop does not run and the argument is 0.
      for (int i = length < 4 ? length - 1 : 3; i >= 0; --i) argument = argument << 8 | data[i];
      switch (setup.index) {
        case 0: return moved(m_memories->flash_erase(argument));
        case 4: m_flashMode = true; return length;  // configuration flash writes follow
        case 3: m_configFlash.clear(); return length;
        case 5: m_flashMode = false; return length;
        default: return length;
      }
    }
    case 0xBD: return moved(m_memories->flash_read(flash_address, length, data));
    case 0xBE:
      // The same request serves two memories; the mode set by commands 4 and 5 decides which one
      // is written.
      if (m_flashMode) {
        // Grows to fit and fills gaps with zeros: 0x100 bytes written at 0x200 into an empty flash
        // leave 0x300 bytes, the first 0x200 of them zero.
        if (m_configFlash.size() < flash_address + length) m_configFlash.resize(flash_address + length);
        std::memcpy(m_configFlash.data() + flash_address, data, length);
        return length;
      }
      return moved(m_memories->flash_write(flash_address, length, data));
    case 0xC2: return status(8);
    case 0xD0:
      m_sensor[setup.index] = setup.value;
      m_sensorWrites.emplace_back(setup.index, setup.value);
      return status(8);
    case 0xD1: {
      const auto it = m_sensor.find(setup.index);
      return reg16(it == m_sensor.end() ? 0 : it->second);
    }
    case 0xD3: return status(0);
    case 0xD4:
      if (setup.in()) {
        if (length < 1) return LIBUSB_ERROR_PIPE;
        std::memset(data, 0, length);
        data[0] = bad_status ? 0 : 8;
      }
      return length;
    case 0xD5:
      if (setup.in()) std::memset(data, 0, length);
      return length;
    case 0xD6:
      fpga_write(setup.index, setup.value);
      return status(8);
    case 0xD7: return reg16(fpga_read(setup.index));
    case 0xD8: return status(0);
    case 0xDA:
      m_aux[setup.index] = setup.value;
      m_auxWrites.emplace_back(setup.index, setup.value);
      return status(8);
    case 0xDB: {
      if (setup.index == 0) {
        ++m_temperatureReads;
        const uint16_t t = m_temperature.front();
        // The last word is never removed, which keeps front() valid and makes it repeat on later
        // reads.
        if (m_temperature.size() > 1) m_temperature.pop_front();
        return reg16(t);
      }
      const auto it = m_aux.find(setup.index);
      return reg16(it == m_aux.end() ? 0 : it->second);
    }
    case 0xDC: return status(0);
    case 0xE0:
      // The pin is the low byte and the level the high byte, so 0x0119 drives pin 25 high.
      set_gpio(static_cast<uint8_t>(setup.value), static_cast<uint8_t>(setup.value >> 8));
      return status(0);
    case 0xE1:
      if (!setup.in() || length < 1) return LIBUSB_ERROR_PIPE;
      data[0] = get_gpio(static_cast<uint8_t>(setup.value));
      return 1;
    case 0xE2: return status(0);
    case 0xE3:
      // A configuration's bytes are kept until the next one begins.
      m_configOpen = setup.index == 0xA0;
      // Ending a configuration keeps the bytes for inspection and only closes it, which also ends
      // the INIT error condition.
      if (m_configOpen) m_configBytes.clear();
      return status(0);
    case 0xE4:
      m_configBytes.insert(m_configBytes.end(), data, data + length);
      // The first block that holds data already raises DONE; later blocks are appended. With an
      // error scripted the bytes are kept too, but DONE does not rise.
      if (!m_configError && length > 0) {
        m_configured = true;  // DONE rises once the bytes are in
        m_identity = m_loadedIdentity;
      }
      return length;
    default:
      return LIBUSB_ERROR_PIPE;
  }
}

// ---------------------------------------------------------------------------------------
// Frames

Bulk_Answer Sim_Vnt_Usb_Camera::bulk_in(uint8_t endpoint, unsigned char* buffer, int room) {
  std::scoped_lock hold(m_lock);
  Bulk_Answer out;
  if (endpoint != 0x82) {
    out.fail = LIBUSB_TRANSFER_STALL;
    return out;
  }
  const uint32_t image = frame_image_bytes();
  // Checked for each transfer, so a stream stopped in mid-frame pauses there and resumes at the
  // same position unless the transfer is cancelled.
  if (!capturing() || image == 0 || room <= 0) return out;
  const auto now = std::chrono::steady_clock::now();
  if (!m_inFrame) {
    // The start time begins at the clock's epoch, so the first frame does not wait for an
    // interval.
    if (now < m_nextFrame) return out;
    m_inFrame = true;
    m_position = 0;
    // The size is fixed for the whole frame, so later writes to the size registers affect only the
    // next one.
    m_frameTotal = 16 + image;
    ++m_framesStarted;
    // Time stamp first, then number, each lowest byte first: frame 2 has time stamp 5002000, or
    // 0x4C5310, sent as 10 53 4C and zeros.
    const uint64_t fields[2] = {timestamp_of(m_frameNumber), m_frameNumber};
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < 8; ++i) m_header[8 * f + i] = static_cast<uint8_t>(fields[f] >> (8 * i));
    m_frameShort = false;
    // An empty frame still uses up a frame number and an interval, so the host sees a gap in the
    // numbers.
    if (m_emptyFrames > 0) {
      --m_emptyFrames;
      m_inFrame = false;
      ++m_frameNumber;
      m_nextFrame = now + m_interval;
      out.end_of_data = true;
      return out;
    }
    if (m_shortFrames > 0) {
      --m_shortFrames;
      m_frameShort = true;
    }
  }
  // Half of the total, header included: 1000 image bytes make 1016 in all, and a short frame stops
  // after 508.
  const uint32_t limit = m_frameShort ? m_frameTotal / 2 : m_frameTotal;
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(room), limit - m_position);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = m_position + i;
    buffer[i] = at < 16 ? m_header[at] : pattern(m_frameNumber, at - 16);
  }
  m_position += n;
  out.bytes = static_cast<int>(n);
  // With 1016 bytes and transfers of 512, the second carries 504 and ends the data. With 1024
  // bytes the second is exactly full, so end_of_data is not raised for it.
  if (m_position == limit) {
    // The frame ends: a transfer it does not fill ends with it.
    out.end_of_data = m_frameShort || static_cast<int>(n) < room;
    if (!m_frameShort) ++m_framesSent;
    m_inFrame = false;
    ++m_frameNumber;
    m_nextFrame = now + m_interval;
  }
  return out;
}

void Sim_Vnt_Usb_Camera::bulk_cancelled(uint8_t) {
  std::scoped_lock hold(m_lock);
  // The dropped frame's number is not used again, and as m_nextFrame is left alone, the following
  // frame need not wait another interval.
  if (m_inFrame) {
    m_inFrame = false;
    ++m_frameNumber;
  }
}

}  // namespace Sim
