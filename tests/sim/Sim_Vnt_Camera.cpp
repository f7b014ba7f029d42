/*
 * Simulates cameras for the vnt SDK, so that scanning, opening, streaming, upgrades and failures
 * can be exercised in memory. Sim_Vnt_Hardware holds what outlives a device object: EEPROM and
 * flash contents, registers, queued faults, the call log and the counters. Sim_Vnt_Camera
 * implements the SDK device on top of it and runs a thread that hands frames to the SDK's
 * producer. Frames flow only after OpenStream has started that thread and both StartCapture and
 * StartStream have opened their gates. Sim_Vnt_Bus lists the plugged hardware, and Sim_Vnt_Factory
 * opens a new device object for a listed camera during a scan.
 */
#include "sim/Sim_Vnt_Camera.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libVNTCameraSDK/src/EEPromData.h"
#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace Sim {
namespace {

constexpr int kCommError = vnt::CAMERA_STATUS_COMM_ERROR;

// The format attribute lets the compiler check the arguments against the format string, which a
// plain variadic function would not get.
std::string call_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string call_text(const char* format, ...) {
  // vsnprintf cuts longer text to 127 characters plus the terminator, so a log entry built here
  // never exceeds that.
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Stores the low byte first whatever the host byte order, so 0x55AA0002 becomes the bytes 02 00 AA
// 55.
void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Fills a fixed 32-byte field. Clearing it first pads short text with zeros; text of 32 characters
// or more is cut at 32 and then has no terminator, so readers must bound the length themselves.
void put_text(uint8_t* at, const std::string& text) {
  std::memset(at, 0, 32);
  std::memcpy(at, text.data(), std::min<size_t>(text.size(), 32));
}

struct Flash_Addresses {
  uint32_t page, header;
};

// The hardware version matters only for firmware 0x2001, where "v3.0" selects the gige_4m size.
// Firmware values not listed here get 0x200000 bytes.
size_t flash_bytes_for(uint16_t firmware, const std::string& hardware_version) {
  if (firmware == 0x1301) return vnt::flash_size(vnt::Flash_Class::usb3);
  if (firmware == 0x2001)
    return vnt::flash_size(hardware_version == "v3.0" ? vnt::Flash_Class::gige_4m
                                                      : vnt::Flash_Class::gige);
  return 0x200000;
}

// The page and header addresses must stay inside the size flash_bytes_for returns for the same
// pair, because poke_flash copies to them directly. In each layout the header starts 0x1000 bytes
// after the page.
Flash_Addresses flash_addresses(uint16_t firmware, const std::string& hardware_version) {
  if (firmware == 0x1301) return {0x10000, 0x11000};
  if (hardware_version == "v3.0") return {0x102000, 0x103000};
  return {0x58000, 0x59000};
}

// Picks the checksum byte so that all size bytes add up to 0xFF modulo 256. The byte is zeroed
// first so an old value cannot enter the sum. If the other bytes add up to 0x1234, the stored byte
// is 0xCB, and 0x34 + 0xCB = 0xFF. Any change to the covered bytes after this call needs a new
// seal.
void seal(uint8_t* image, size_t size, size_t checksum_at) {
  image[checksum_at] = 0;
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += image[i];
  image[checksum_at] = static_cast<uint8_t>(~sum);
}

}  // namespace

// Builds a property block for a simulated camera by writing 32-bit values at byte offsets. Offsets
// not set below keep what value initialisation gives them.
vnt::CameraProperty vnt_property_block() {
  vnt::CameraProperty p{};
  // The offsets are positions in the raw block, not indexes, so neighbouring 32-bit values are 4
  // apart.
  const auto set = [&p](size_t at, int32_t v) { p.set_i32(at, v); };
  set(24, 0), set(28, 200);      // saturation
  set(32, 0), set(36, 1000);     // gamma
  set(40, 0), set(44, 100);      // contrast
  set(48, 0), set(52, 100);      // sharpness
  set(60, 1);                    // automatic exposure allowed
  set(112, 3), set(116, 0b111);  // trigger descriptions
  set(144, 2), set(148, 0b00110);
  set(152, 3), set(156, 0b111);
  set(168, 1), set(172, 2);
  set(176, 3), set(180, 0b111);
  set(208, 1);
  set(284, 1);
  set(464, 0x100A);
  set(468, 1);
  set(508, 0), set(512, 200);
  return p;
}

// ---------------------------------------------------------------------------------------
// Hardware

Sim_Vnt_Hardware::Sim_Vnt_Hardware(uint16_t firmware_version, const Vnt_Identity& identity,
                                   const vnt::CameraProperty& block,
                                   std::string hardware_version_text, bool eeprom_layout0)
    : firmware(firmware_version),
      hardware_version(std::move(hardware_version_text)),
      m_eeprom(kEepromSize, 0xFF),
      m_flash(flash_bytes_for(firmware_version, hardware_version), 0xFF) {
  // Both memories start as 0xFF, the erased state, and then receive the identity. Firmware 0x1201
  // keeps its records in EEPROM, other firmware in flash pages. The flash size was computed from
  // the hardware_version member, so that member must be declared before m_flash.
  if (firmware == 0x1201) {
    uint8_t record[1024];
    std::memset(record, 0, sizeof record);
    // Layout 0 has no marker word and begins directly with the serial. Its fields fill the record
    // exactly: the device id at 1020 ends at byte 1024. The other layout starts with 0xEEAA0001,
    // moves the texts up by 8 bytes and also stores the sensor type.
    if (eeprom_layout0) {
      put_text(record + 0, identity.serial);
      put_text(record + 32, identity.serial1);
      put_text(record + 64, identity.serial2);
      put_text(record + 96, identity.friendly_name);
      put_text(record + 128, identity.product_series);
      put_text(record + 160, identity.product_name);
      std::memcpy(record + 192, block.bytes, vnt::CameraProperty::kSize);
      put_le32(record + 984, identity.mono_cfg);
      put_text(record + 988, identity.port_type);
      put_le32(record + 1020, identity.device_id);
    } else {
      put_le32(record + 0, 0xEEAA0001);
      put_le32(record + 4, 1);
      put_text(record + 8, identity.serial);
      put_text(record + 40, identity.serial1);
      put_text(record + 72, identity.serial2);
      put_text(record + 104, identity.friendly_name);
      put_text(record + 136, identity.product_series);
      put_text(record + 168, identity.product_name);
      put_text(record + 200, identity.port_type);
      put_le32(record + 232, identity.mono_cfg);
      put_le32(record + 236, identity.device_id);
      put_le32(record + 240, static_cast<uint32_t>(identity.sensor_type));
      std::memcpy(record + 248, block.bytes, vnt::CameraProperty::kSize);
    }
    // The 1024-byte record occupies 0x3800 to 0x3BFF, so kEepromSize must be at least 0x3C00.
    std::memcpy(m_eeprom.data() + 0x3800, record, sizeof record);
  } else {
    write_flash_pages(identity, block);
  }
}

// Writes the identity as two separately sealed blocks, a page and a header. It uses poke_flash, so
// building the camera neither consumes faults nor raises the write counter.
void Sim_Vnt_Hardware::write_flash_pages(const Vnt_Identity& identity,
                                         const vnt::CameraProperty& block) {
  const Flash_Addresses at = flash_addresses(firmware, hardware_version);
  uint8_t page[1024] = {};
  put_le32(page, 0x55AA0002);
  put_text(page + 8, identity.serial);
  put_text(page + 40, identity.product_series);
  put_text(page + 72, identity.product_name);
  put_text(page + 104, identity.port_type);
  put_le32(page + 136, identity.mono_cfg);
  put_le32(page + 140, identity.device_id);
  put_le32(page + 144, static_cast<uint32_t>(identity.sensor_type));
  std::memcpy(page + 152, block.bytes, vnt::CameraProperty::kSize);
  // The seal comes last because it covers every field above. The sum runs over the first 872
  // bytes, with the checksum at 864 inside that range; the rest of the 1024-byte buffer is written
  // as zeros and is not covered.
  seal(page, 872, 864);
  uint8_t header[256] = {};
  put_le32(header, 0x55AA0001);
  put_text(header + 8, identity.serial1);
  put_text(header + 40, identity.serial2);
  put_text(header + 72, identity.friendly_name);
  // The last text field ends at byte 104, which is where the checksum goes; bytes 105 to 107 are
  // zero but still part of the sum.
  seal(header, 108, 104);
  poke_flash(at.page, page, sizeof page);
  poke_flash(at.header, header, sizeof header);
}

// ScanDeviceList uses this name to recognise a camera it already has, so two cameras on one bus
// need different bus or address values to be listed separately.
std::string Sim_Vnt_Hardware::symbolic_name() const {
  char name[64];
  std::snprintf(name, sizeof name, "bus:%hhu:address:%hhu", bus, address);
  return name;
}

// Faults for the same operation are used in the order they were added: a later one has no effect
// until the earlier one is used up.
void Sim_Vnt_Hardware::add_fault(const Vnt_Fault& fault) {
  std::scoped_lock hold(m_lock);
  m_faults.push_back(fault);
}

void Sim_Vnt_Hardware::clear_faults() {
  std::scoped_lock hold(m_lock);
  m_faults.clear();
}

// Decides whether the current operation should fail, and how. The caller must hold m_lock. Only
// the first fault for the operation is looked at: with skip 2 and count 1, the first two calls
// pass, the third gets the fault and the entry disappears. A count of 0 still fires once, since it
// is decremented before the test.
std::optional<Vnt_Fault_Kind> Sim_Vnt_Hardware::take_fault(Vnt_Fault_Op op) {
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    // The kind is copied first because erasing the entry invalidates the iterator.
    const Vnt_Fault_Kind kind = it->kind;
    if (--it->count <= 0) m_faults.erase(it);
    return kind;
  }
  return std::nullopt;
}

// The alive test comes first, so an unplugged camera does not use up a queued fault. Whatever the
// kind of fault, the result here is a communication error.
int Sim_Vnt_Hardware::firmware_version(uint16_t* out) {
  std::scoped_lock hold(m_lock);
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (!alive || take_fault(Vnt_Fault_Op::firmware_read)) return kCommError;
  // A non-zero reported_firmware changes only what the camera claims to run; the memory layout
  // still follows the firmware member.
  const uint16_t reported = reported_firmware.load();
  *out = reported ? reported : firmware;
  return 0;
}

// Reads with optional damage. A short transfer copies the first half and reports an error, while
// corruption flips bits in the middle byte and still reports success, so only a content check can
// notice it. For 9 bytes, a short transfer delivers 4 and corruption hits byte 4.
int Sim_Vnt_Hardware::eeprom_read(uint32_t address, void* out, int length) {
  std::scoped_lock hold(m_lock);
  // The length is tested for a negative value before it is converted to size_t, where it would
  // become huge. Requests rejected here leave the fault queue untouched.
  if (!alive || length < 0 || address + static_cast<size_t>(length) > m_eeprom.size())
    return kCommError;
  const auto fault = take_fault(Vnt_Fault_Op::eeprom_read);
  auto* bytes = static_cast<uint8_t*>(out);
  const auto n = static_cast<size_t>(length);
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  if (fault == Vnt_Fault_Kind::short_transfer) {
    std::memcpy(bytes, m_eeprom.data() + address, n / 2);
    return kCommError;
  }
  std::memcpy(bytes, m_eeprom.data() + address, n);
  if (fault == Vnt_Fault_Kind::corrupt && n) bytes[n / 2] ^= 0x5A;
  return 0;
}

// Mirrors eeprom_read, but the damage lands in the stored bytes and therefore persists until they
// are overwritten.
int Sim_Vnt_Hardware::eeprom_write(uint32_t address, const void* data, int length) {
  std::scoped_lock hold(m_lock);
  if (!alive || length < 0 || address + static_cast<size_t>(length) > m_eeprom.size())
    return kCommError;
  // Counts attempts within range, including those that a fault then makes fail.
  ++eeprom_writes;
  const auto fault = take_fault(Vnt_Fault_Op::eeprom_write);
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto n = static_cast<size_t>(length);
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  if (fault == Vnt_Fault_Kind::short_transfer) {
    std::memcpy(m_eeprom.data() + address, bytes, n / 2);
    return kCommError;
  }
  std::memcpy(m_eeprom.data() + address, bytes, n);
  if (fault == Vnt_Fault_Kind::corrupt && n) m_eeprom[address + n / 2] ^= 0x5A;
  return 0;
}

// Erases the whole unit containing the address, which need not be aligned. An injected short
// transfer leaves the second half of the unit as it was.
int Sim_Vnt_Hardware::flash_erase(uint32_t address) {
  std::scoped_lock hold(m_lock);
  if (!alive || address >= m_flash.size()) return kCommError;
  ++flash_erases;
  const auto fault = take_fault(Vnt_Fault_Op::flash_erase);
  // Integer division drops the remainder, so an address 5 bytes into a unit yields the start of
  // that unit.
  const size_t start = address / kEraseUnit * kEraseUnit;
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  if (fault == Vnt_Fault_Kind::short_transfer) {
    std::fill_n(m_flash.begin() + static_cast<long>(start), kEraseUnit / 2, 0xFF);
    return kCommError;
  }
  // The corrupt case skips the first byte of the unit and still returns success, so the old byte
  // survives and limits what can be programmed there later.
  const size_t from = fault == Vnt_Fault_Kind::corrupt ? start + 1 : start;
  std::fill(m_flash.begin() + static_cast<long>(from),
            m_flash.begin() + static_cast<long>(start + kEraseUnit), 0xFF);
  return 0;
}

int Sim_Vnt_Hardware::flash_read(uint32_t address, uint16_t length, void* out) {
  std::scoped_lock hold(m_lock);
  if (!alive || address + static_cast<size_t>(length) > m_flash.size()) return kCommError;
  const auto fault = take_fault(Vnt_Fault_Op::flash_read);
  auto* bytes = static_cast<uint8_t*>(out);
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  if (fault == Vnt_Fault_Kind::short_transfer) {
    std::memcpy(bytes, m_flash.data() + address, length / 2);
    return kCommError;
  }
  std::memcpy(bytes, m_flash.data() + address, length);
  if (fault == Vnt_Fault_Kind::corrupt && length) bytes[length / 2] ^= 0x5A;
  return 0;
}

// Programs bytes by AND with the existing content: writing 0x3C over 0xF0 leaves 0x30. A caller
// that wants exact data must run flash_erase on the unit first.
int Sim_Vnt_Hardware::flash_write(uint32_t address, uint16_t length, const void* data) {
  std::scoped_lock hold(m_lock);
  if (!alive || address + static_cast<size_t>(length) > m_flash.size()) return kCommError;
  ++flash_writes;
  const auto fault = take_fault(Vnt_Fault_Op::flash_write);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  // A short transfer programs only the first half, and the error is returned after those bytes
  // have changed.
  const size_t n = fault == Vnt_Fault_Kind::short_transfer ? length / 2 : length;
  // Programming flash can only clear bits; unerased bytes keep their zeros.
  for (size_t i = 0; i < n; ++i) m_flash[address + i] &= bytes[i];
  if (fault == Vnt_Fault_Kind::short_transfer) return kCommError;
  if (fault == Vnt_Fault_Kind::corrupt && n) m_flash[address + n / 2] ^= 0x5A;
  return 0;
}

// Returns a copy for inspection without touching faults or counters, and works on an unplugged
// camera too. The range must lie inside the memory.
std::vector<uint8_t> Sim_Vnt_Hardware::eeprom_bytes(uint32_t address, size_t length) {
  std::scoped_lock hold(m_lock);
  return {m_eeprom.begin() + address, m_eeprom.begin() + static_cast<long>(address + length)};
}

std::vector<uint8_t> Sim_Vnt_Hardware::flash_bytes(uint32_t address, size_t length) {
  std::scoped_lock hold(m_lock);
  return {m_flash.begin() + address, m_flash.begin() + static_cast<long>(address + length)};
}

void Sim_Vnt_Hardware::poke_eeprom(uint32_t address, const void* data, size_t length) {
  std::scoped_lock hold(m_lock);
  std::memcpy(m_eeprom.data() + address, data, length);
}

// Overwrites flash directly: unlike flash_write it can turn 0 bits back into 1, and it ignores
// faults, counters and the alive flag. The caller must keep the range inside the memory.
void Sim_Vnt_Hardware::poke_flash(uint32_t address, const void* data, size_t length) {
  std::scoped_lock hold(m_lock);
  std::memcpy(m_flash.data() + address, data, length);
}

void Sim_Vnt_Hardware::set_pattern(Frame_Pattern pattern) {
  std::scoped_lock hold(m_patternLock);
  m_pattern = std::move(pattern);
}

// Called from the stream thread for each frame that is sent. The pattern runs with m_patternLock
// held, so set_pattern waits until the image in progress is finished.
void Sim_Vnt_Hardware::fill(uint8_t* image, const vnt::stImageInfo& info, int frame_number) {
  std::scoped_lock hold(m_patternLock);
  if (m_pattern)
    m_pattern(image, info, frame_number);
  else
    std::memset(image, frame_number & 0xFF, static_cast<size_t>(std::max(info.size, 0)));
}

// Adds one pending trigger, which stream_thread uses up when the trigger source is 2. Pulses given
// before then accumulate.
void Sim_Vnt_Hardware::fire_trigger() { ++hardware_triggers; }

// A register that was never written reads as 0. Using find keeps such a read from adding an entry
// to the map.
uint16_t Sim_Vnt_Hardware::sensor_reg(uint16_t reg) {
  std::scoped_lock hold(m_regLock);
  const auto it = m_sensorRegs.find(reg);
  return it == m_sensorRegs.end() ? 0 : it->second;
}

uint32_t Sim_Vnt_Hardware::fpga_reg(uint16_t reg) {
  std::scoped_lock hold(m_regLock);
  const auto it = m_fpgaRegs.find(reg);
  return it == m_fpgaRegs.end() ? 0 : it->second;
}

void Sim_Vnt_Hardware::set_sensor_reg(uint16_t reg, uint16_t value) {
  std::scoped_lock hold(m_regLock);
  m_sensorRegs[reg] = value;
}

void Sim_Vnt_Hardware::set_fpga_reg(uint16_t reg, uint32_t value) {
  std::scoped_lock hold(m_regLock);
  m_fpgaRegs[reg] = value;
}

// Queues a status for calls whose log text starts with the prefix. It reaches only calls made
// through device_call; methods that log with record directly are unaffected.
void Sim_Vnt_Hardware::fail_call(std::string prefix, int status, int skip, int count) {
  std::scoped_lock hold(m_regLock);
  m_callFaults.push_back(Call_Fault{std::move(prefix), status, skip, count});
}

// Common path for simulated device commands: looks up a queued failure, logs the call and returns
// the status. The first matching fault decides, with the same skip and count rules as take_fault.
int Sim_Vnt_Hardware::device_call(std::string call) {
  int status = 0;
  {
    std::scoped_lock hold(m_regLock);
    for (auto it = m_callFaults.begin(); it != m_callFaults.end(); ++it) {
      // This is a prefix test, so "WriteSensorReg" also matches "WriteSensorRegs(3)" and
      // "WriteSensorReg8(...)". Include the bracket, as in "WriteSensorReg(", to hit one method
      // only.
      if (call.rfind(it->prefix, 0) != 0) continue;
      if (it->skip > 0) {
        --it->skip;
        break;
      }
      status = it->status;
      if (--it->count <= 0) m_callFaults.erase(it);
      break;
    }
  }
  // Failed calls are logged as well. This happens after m_regLock is released, so a hook may read
  // or set registers or queue another failure.
  record(std::move(call));
  return status;
}

// Appends to the log and then runs the hook on the calling thread, with m_callLock already
// released so that the hook can use calls(), count() or set_call_hook().
void Sim_Vnt_Hardware::record(std::string call) {
  std::shared_ptr<const Call_Hook> hook;
  {
    std::scoped_lock hold(m_callLock);
    m_calls.push_back(call);
    // Sharing ownership keeps the hook alive while it runs, even if another thread replaces it
    // meanwhile. A replaced hook may therefore still finish one last call.
    hook = m_callHook;
  }
  if (hook) (*hook)(call);
}

void Sim_Vnt_Hardware::set_call_hook(Call_Hook hook) {
  std::scoped_lock hold(m_callLock);
  // An empty function is stored as a null pointer, which is what record tests before calling.
  m_callHook = hook ? std::make_shared<const Call_Hook>(std::move(hook)) : nullptr;
}

std::vector<std::string> Sim_Vnt_Hardware::calls() {
  std::scoped_lock hold(m_callLock);
  return m_calls;
}

// Matches by prefix as device_call does, so the opening bracket is needed to tell methods with
// similar names apart.
int Sim_Vnt_Hardware::count(const std::string& prefix) {
  std::scoped_lock hold(m_callLock);
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const auto& call) {
    return call.rfind(prefix, 0) == 0;
  }));
}

void Sim_Vnt_Hardware::clear_calls() {
  std::scoped_lock hold(m_callLock);
  m_calls.clear();
}

// ---------------------------------------------------------------------------------------
// Device object

Sim_Vnt_Camera::Sim_Vnt_Camera(std::shared_ptr<Sim_Vnt_Hardware> hardware)
    : vnt::CQSDevice(hardware->symbolic_name().c_str(), "sim camera", "1.0"),
      m_hw(std::move(hardware)) {}

// The stream thread uses this object, so it has to be joined before the members are destroyed.
Sim_Vnt_Camera::~Sim_Vnt_Camera() { stop_stream_thread(); }

int Sim_Vnt_Camera::GetFirmwareVersion(uint16_t* out) { return m_hw->firmware_version(out); }

int Sim_Vnt_Camera::GetFpgaVersion(uint16_t* out) {
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *out = m_hw->fpga_version;
  return 0;
}

// Only logged: the value does not reach the register map, so ReadSensorReg will not show it.
int Sim_Vnt_Camera::WriteSensorReg8(uint16_t address, uint8_t value) {
  return m_hw->device_call(call_text("WriteSensorReg8(0x%X,0x%X)", address, value));
}

// The map changes only if the call succeeds, so a failed write leaves the old value readable.
int Sim_Vnt_Camera::WriteSensorReg(uint16_t address, uint16_t value) {
  if (const int s = m_hw->device_call(call_text("WriteSensorReg(0x%04X,0x%X)", address, value)))
    return s;
  m_hw->set_sensor_reg(address, value);
  return 0;
}

// Takes a flat array of address and value pairs, where count is the number of pairs. A table of
// {0x3012,5, 0xFFFF,10, 0x3014,1} with count 3 logs WriteSensorRegs(3),
// WriteSensorReg(0x3012,0x5), Sleep(10) and WriteSensorReg(0x3014,0x1). It stops at the first
// failing write, and earlier pairs stay written.
int Sim_Vnt_Camera::WriteSensorRegs(const uint16_t* pairs, int count) {
  if (const int s = m_hw->device_call(call_text("WriteSensorRegs(%d)", count))) return s;
  int status = 0;
  for (int i = 0; i < count; ++i) {
    // Address 0xFFFF marks a pause whose value is passed to Sleep, so it can never be written as a
    // register through this table.
    if (pairs[2 * i] == 0xFFFF) {
      Sleep(pairs[2 * i + 1]);
      continue;
    }
    if ((status = WriteSensorReg(pairs[2 * i], pairs[2 * i + 1])) != 0) return status;
  }
  return status;
}

int Sim_Vnt_Camera::ReadSensorReg(uint16_t address, uint16_t* value) {
  // A null pointer is refused before device_call, so it is neither logged nor able to use up a
  // queued failure.
  if (!value) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (const int s = m_hw->device_call(call_text("ReadSensorReg(0x%04X)", address))) return s;
  *value = m_hw->sensor_reg(address);
  return 0;
}

int Sim_Vnt_Camera::WriteFpgaReg(uint16_t address, uint32_t value) {
  if (const int s = m_hw->device_call(call_text("WriteFpgaReg(%u,0x%X)", address, value)))
    return s;
  m_hw->set_fpga_reg(address, value);
  return 0;
}

// Logs the table and then each single write, so a failure can be injected at either level.
// Addresses are cut to 16 bits, and there is no pause marker as in WriteSensorRegs.
int Sim_Vnt_Camera::WriteFpgaRegs(const uint32_t* pairs, int count) {
  if (const int s = m_hw->device_call(call_text("WriteFpgaRegs(%d)", count))) return s;
  for (int i = 0; i < count; ++i)
    if (const int s = WriteFpgaReg(static_cast<uint16_t>(pairs[2 * i]), pairs[2 * i + 1])) return s;
  return 0;
}

int Sim_Vnt_Camera::ReadFpgaReg(uint16_t address, uint32_t* value) {
  if (!value) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (const int s = m_hw->device_call(call_text("ReadFpgaReg(%u)", address))) return s;
  *value = m_hw->fpga_reg(address);
  return 0;
}

// The log holds the device and length but not the data bytes.
int Sim_Vnt_Camera::I2CWrite(uint8_t device, const uint8_t*, int length) {
  return m_hw->device_call(call_text("I2CWrite(0x%X,%d)", device, length));
}
// Successful reads deliver zeros, so the caller never sees leftover buffer content.
int Sim_Vnt_Camera::I2CRead(uint8_t device, uint8_t* out, int length) {
  if (const int s = m_hw->device_call(call_text("I2CRead(0x%X,%d)", device, length))) return s;
  if (out && length > 0) std::memset(out, 0, static_cast<size_t>(length));
  return 0;
}
int Sim_Vnt_Camera::I2CCommand(uint8_t type, void*, uint8_t length) {
  return m_hw->device_call(call_text("I2CCommand(%u,%u)", type, length));
}
int Sim_Vnt_Camera::SetGpio(int pin, int level) {
  return m_hw->device_call(call_text("SetGpio(%d,%d)", pin, level));
}
int Sim_Vnt_Camera::SetGpioDirection(int pin, int direction) {
  return m_hw->device_call(call_text("SetGpioDirection(%d,%d)", pin, direction));
}
int Sim_Vnt_Camera::GetGpio(int pin, int* level) {
  if (!level) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (const int s = m_hw->device_call(call_text("GetGpio(%d)", pin))) return s;
  *level = 0;
  return 0;
}
int Sim_Vnt_Camera::FpgaConfigBegin() { return m_hw->device_call("FpgaConfigBegin()"); }
int Sim_Vnt_Camera::FpgaConfigEnd() { return m_hw->device_call("FpgaConfigEnd()"); }
int Sim_Vnt_Camera::FpgaConfigWrite(const uint8_t*, int length) {
  return m_hw->device_call(call_text("FpgaConfigWrite(%d)", length));
}

int Sim_Vnt_Camera::SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2,
                               uint8_t o3, uint8_t o4, uint8_t o5) {
  return m_hw->device_call(
      call_text("SetupClock(%u,%u,%u,%u,%u,%u,%u,%u)", m, d, o0, o1, o2, o3, o4, o5));
}
int Sim_Vnt_Camera::SetClockEnable(uint8_t enable) {
  return m_hw->device_call(call_text("SetClockEnable(%u)", enable));
}
int Sim_Vnt_Camera::SetFpgaControl(uint16_t word) {
  return m_hw->device_call(call_text("SetFpgaControl(0x%X)", word));
}
int Sim_Vnt_Camera::SetFpgaRoi(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                               uint16_t window_width, uint16_t window_height,
                               uint8_t bits_per_pixel) {
  return m_hw->device_call(call_text("SetFpgaRoi(%u,%u,%u,%u,%u,%u,%u)", x, y, width, height,
                                     window_width, window_height, bits_per_pixel));
}
int Sim_Vnt_Camera::SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length,
                                      uint8_t sync_width) {
  return m_hw->device_call(
      call_text("SetFpgaLineTiming(%u,%u,%u)", frame_length, line_length, sync_width));
}
int Sim_Vnt_Camera::SetFrameBuffer(uint32_t base, uint32_t total_bytes, uint32_t frame_bytes,
                                   uint8_t bin_code) {
  return m_hw->device_call(call_text("SetFrameBuffer(0x%X,0x%X,0x%X,%u)", base, total_bytes,
                                     frame_bytes, bin_code));
}
int Sim_Vnt_Camera::SetStreamPixelFormat(uint32_t format) {
  return m_hw->device_call(call_text("SetStreamPixelFormat(0x%08X)", format));
}
int Sim_Vnt_Camera::SetTriggerTiming(uint16_t first, uint16_t second) {
  return m_hw->device_call(call_text("SetTriggerTiming(%u,%u)", first, second));
}
// The fields are kept in the hardware object, so a second device object on the same camera reads
// back what the first one set. A failed call leaves them unchanged.
int Sim_Vnt_Camera::SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                                     uint16_t enable) {
  if (const int s = m_hw->device_call(
          call_text("SetTriggerConfig(0x%X,%u,%u,%u)", output_field, mode, flag, enable)))
    return s;
  const uint16_t fields[4] = {output_field, mode, flag, enable};
  std::copy(std::begin(fields), std::end(fields), m_hw->trigger_fields);
  return 0;
}
int Sim_Vnt_Camera::GetTriggerConfig(uint16_t* output_field, uint16_t* mode, uint16_t* flag,
                                     uint16_t* enable) {
  if (const int s = m_hw->device_call("GetTriggerConfig()")) return s;
  uint16_t* out[4] = {output_field, mode, flag, enable};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = m_hw->trigger_fields[i];
  return 0;
}
int Sim_Vnt_Camera::SoftTriggerPulse() { return m_hw->device_call("SoftTriggerPulse()"); }
// Logs the pause without waiting, which keeps tests quick. The status is dropped, so a failure
// queued for this call is used up without effect.
void Sim_Vnt_Camera::Sleep(uint32_t ms) { m_hw->device_call(call_text("Sleep(%u)", ms)); }

// Counted separately and absent from the call log; the result comes from load_fpga_result rather
// than from fail_call.
int Sim_Vnt_Camera::LoadFpga(vnt::SensorTypeE, bool) {
  ++m_hw->load_fpga_calls;
  return m_hw->load_fpga_result;
}

int Sim_Vnt_Camera::GetDeviceType() { return m_hw->device_type; }

// Memory access goes straight to the hardware object, so it is missing from the call log and fails
// through add_fault instead of fail_call.
int Sim_Vnt_Camera::EepromWrite(uint32_t address, const void* data, int length) {
  return m_hw->eeprom_write(address, data, length);
}
int Sim_Vnt_Camera::EepromRead(uint32_t address, void* out, int length) {
  return m_hw->eeprom_read(address, out, length);
}
// Command 0 erases the unit at the address; other commands give a communication error.
int Sim_Vnt_Camera::FlashCommand(uint32_t address, uint8_t command) {
  return command == 0 ? m_hw->flash_erase(address) : kCommError;
}
int Sim_Vnt_Camera::FlashRead(uint32_t address, uint16_t length, void* out) {
  return m_hw->flash_read(address, length, out);
}
int Sim_Vnt_Camera::FlashWrite(uint32_t address, uint16_t length, const void* data) {
  return m_hw->flash_write(address, length, data);
}

// Uses a firmware read as the probe, so it also consumes a queued firmware_read fault and then
// reports the camera as gone.
bool Sim_Vnt_Camera::CheckAlive() {
  uint16_t version = 0;
  return GetFirmwareVersion(&version) == 0;
}

int Sim_Vnt_Camera::StartStream() {
  // Logged before m_streamLock is taken, so a hook can call methods that need that lock, such as
  // streaming().
  m_hw->record("StartStream()");
  std::scoped_lock hold(m_streamLock);
  // Opens one of the two gates stream_thread checks; the other, m_receiving, is set by
  // StartCapture.
  m_outputOn = true;
  return 0;
}

int Sim_Vnt_Camera::StopStream() {
  m_hw->record("StopStream()");
  std::scoped_lock hold(m_streamLock);
  m_outputOn = false;
  return 0;
}

int Sim_Vnt_Camera::SetTriggerFrameCount(int count) {
  m_hw->record(call_text("SetTriggerFrameCount(%d)", count));
  return 0;
}
int Sim_Vnt_Camera::SetInputLineTiming(int line, int value) {
  m_hw->record(call_text("SetInputLineTiming(%d,%d)", line, value));
  return 0;
}
int Sim_Vnt_Camera::SetTriggerTiming(int value) {
  m_hw->record(call_text("SetTriggerTiming(%d)", value));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineSelect(int line, int value) {
  m_hw->record(call_text("SetOutputLineSelect(%d,%d)", line, value));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineDelay(int line, int value) {
  m_hw->record(call_text("SetOutputLineDelay(%d,%d)", line, value));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineLevel(int line, int value) {
  m_hw->record(call_text("SetOutputLineLevel(%d,%d)", line, value));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineWidth(int line, int value) {
  m_hw->record(call_text("SetOutputLineWidth(%d,%d)", line, value));
  return 0;
}
int Sim_Vnt_Camera::DeviceActionA() {
  m_hw->record("DeviceActionA()");
  return vnt::CAMERA_STATUS_NOT_SUPPORTED;
}

int Sim_Vnt_Camera::Open(int) {
  // The transport is open while the stored records are read.
  m_open = true;
  // Only firmware 0x2001 passes its hardware version on; the others pass null.
  const int status =
      OpenStoredRecords(m_hw->firmware == 0x2001 ? m_hw->hardware_version.c_str() : nullptr);
  if (status != 0) m_open = false;
  return status;
}

int Sim_Vnt_Camera::Close() {
  // The thread is joined first, so no frame is being produced while the stored records are closed.
  stop_stream_thread();
  CloseStoredRecords();
  m_open = false;
  return 0;
}

// Initialises the sensor and starts the stream thread. The producer is held as a plain pointer, so
// it must stay alive until CloseStream, Close or the destructor has returned. Capture and output
// gates keep their earlier state.
int Sim_Vnt_Camera::OpenStream(vnt::CFrameBucketProducer* producer, vnt::CameraInitParam* param) {
  m_hw->record("OpenStream()");
  if (!m_hw->alive) return vnt::CAMERA_STATUS_FAILED;
  // An earlier thread is stopped before InitSensor, so it cannot send frames while the sensor is
  // being set up again.
  stop_stream_thread();
  const int status = InitSensor(param);
  if (status != 0) return status;
  // Without a producer the call ends here with success: the sensor is initialised but no thread
  // runs.
  if (!producer) return 0;
  producer->SetStreamStatus(0);
  std::scoped_lock hold(m_streamLock);
  m_producer = producer;
  // Triggers left from an earlier stream must not release a frame in this one.
  m_softTriggers = 0;
  // The new thread blocks on m_streamLock until this function returns, so it sees m_producer and
  // the cleared trigger count.
  m_streamThread =
      std::make_unique<std::jthread>([this](std::stop_token stop) { stream_thread(stop); });
  return 0;
}

int Sim_Vnt_Camera::CloseStream() {
  m_hw->record("CloseStream()");
  stop_stream_thread();
  return 0;
}

bool Sim_Vnt_Camera::streaming() {
  std::scoped_lock hold(m_streamLock);
  return m_streamThread != nullptr;
}

// Can be called repeatedly, with or without a running thread. It must not run on the stream thread
// itself, because a thread cannot join itself.
void Sim_Vnt_Camera::stop_stream_thread() {
  std::unique_ptr<std::jthread> thread;
  {
    std::scoped_lock hold(m_streamLock);
    // Taking the thread out under the lock means that of two simultaneous callers only one joins
    // it.
    thread = std::move(m_streamThread);
    m_producer = nullptr;
  }
  if (!thread) return;
  thread->request_stop();
  m_streamWake.notify_all();
  // Joined with m_streamLock released, because stream_thread has to take that lock again before it
  // can leave its loop; holding it here would deadlock.
  thread->join();
}

// Produces frames until stopped. It holds m_streamLock except while waiting and while sending.
// Trigger source 1 sends one frame per soft trigger, source 2 one per hardware trigger, and other
// values let frames run at the frame interval.
void Sim_Vnt_Camera::stream_thread(std::stop_token stop) {
  int number = 0;
  std::unique_lock hold(m_streamLock);
  while (!stop.stop_requested()) {
    // Returns when the interval has passed, when a soft trigger is pending or when a stop is
    // requested, so a long interval does not delay stopping.
    m_streamWake.wait_for(hold, stop, std::chrono::microseconds(m_hw->frame_interval_us.load()),
                          [this] { return m_triggerSource == 1 && m_softTriggers > 0; });
    if (stop.stop_requested() || !m_producer) break;
    // The exchange clears the injected status as it is read, so it is reported to the producer
    // once, in place of a frame.
    if (const int status = m_hw->stream_status.exchange(0)) {
      m_producer->SetStreamStatus(status);
      continue;
    }
    // A closed gate leaves the thread running idle, so capture can be paused and resumed without
    // opening the stream again. Triggers are not used up meanwhile.
    bool send = m_receiving && m_outputOn && m_hw->alive && m_hw->producing;
    if (send && m_triggerSource == 1) {
      send = m_softTriggers > 0;
      if (send) --m_softTriggers;
    } else if (send && m_triggerSource == 2) {
      int fired = m_hw->hardware_triggers.load();
      // Takes one trigger without letting the count go below zero. A failed exchange reloads
      // fired, so if the last trigger vanishes in between, fired becomes 0 and no frame is sent.
      while (fired > 0 && !m_hw->hardware_triggers.compare_exchange_weak(fired, fired - 1)) {
      }
      send = fired > 0;
    }
    if (!send) continue;
    // The pointer is copied under the lock because stop_stream_thread may clear the member during
    // sending. The producer itself remains valid, since that function joins this thread before
    // returning.
    vnt::CFrameBucketProducer* producer = m_producer;
    hold.unlock();
    // Numbers start at 1 for each stream and rise even if the frame is then dropped, so a receiver
    // sees a gap: if frame 3 is dropped, 4 follows 2.
    send_frame(producer, ++number);
    hold.lock();
  }
}

// Takes an empty buffer from the producer, fills it and hands it back as a full frame. Without a
// free buffer it only counts the miss and returns.
void Sim_Vnt_Camera::send_frame(vnt::CFrameBucketProducer* producer, int number) {
  const vnt::CFrameBufferShared frame = producer->GetEmptyFrame();
  if (!frame) {
    ++m_hw->no_free_buffer;
    return;
  }
  vnt::stImageInfo info{};
  vnt::CQSDevice::GetImageFormat(&info);
  // The optional header puts 16 bytes in front of the image. With an image size of 1000, Prepare
  // gets 1000 and 1016, and the data offset becomes 16.
  const uint32_t header = m_hw->frame_header ? 16 : 0;
  const auto size = static_cast<uint32_t>(std::max(info.size, 0));
  frame->Prepare(size, size + header);
  frame->SetFrameNo(number);
  int lose = m_hw->lose_frames.load();
  // Claims one requested loss by the same countdown that stream_thread uses for hardware triggers.
  while (lose > 0 && !m_hw->lose_frames.compare_exchange_weak(lose, lose - 1)) {
  }
  if (lose > 0) {
    // The buffer has to go back to the empty ones, otherwise each simulated loss would take one
    // out of circulation.
    producer->PutEmptyFrame(frame);
    producer->AddLostFrames(1);
    ++m_hw->frames_lost;
    return;
  }
  uint8_t* data = frame->GetBuffer();
  // Microseconds from the steady clock: suitable for differences between frames, not as a time of
  // day.
  const auto stamp = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
  if (header) {
    // The stamp fills header bytes 0 to 7 and the frame number bytes 8 to 11, both in host byte
    // order. Bytes 12 to 15 are not written here.
    std::memcpy(data, &stamp, 8);
    std::memcpy(data + 8, &number, 4);
  }
  m_hw->fill(data + header, info, number);
  frame->SetImageInfo(info, stamp);
  frame->SetFrameNo(number);
  frame->SetDataOffset(header);
  // Counted before the hand-over, so whoever receives the frame already finds it included.
  ++m_hw->frames_sent;
  producer->PutFullFrame(frame);
}

int Sim_Vnt_Camera::GetLinkInfo(vnt::tDevLinkInfo* out) {
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (!m_open) return vnt::CAMERA_STATUS_NOT_OPENED;
  std::memset(out, 0, sizeof *out);
  out->linkValue = 0x5A;
  out->state = m_hw->link_state;
  return 0;
}

int Sim_Vnt_Camera::ResetDevice() {
  m_hw->record("ResetDevice()");
  return 0;
}

// Opens the receiving gate but starts no thread; that is the work of OpenStream. An unplugged
// camera or a non-zero start_capture_result leaves the gate as it was.
int Sim_Vnt_Camera::StartCapture() {
  m_hw->record("StartCapture()");
  if (!m_hw->alive) return vnt::CAMERA_STATUS_FAILED;
  const int result = m_hw->start_capture_result;
  if (result != 0) return result;
  std::scoped_lock hold(m_streamLock);
  m_receiving = true;
  return 0;
}

int Sim_Vnt_Camera::StopCapture() {
  m_hw->record("StopCapture()");
  std::scoped_lock hold(m_streamLock);
  m_receiving = false;
  return 0;
}

// Logged directly with record, so it always succeeds and cannot be made to fail through fail_call.
// The other line and trigger setters that use record alone behave the same way.
int Sim_Vnt_Camera::SetTriggerMode(int line, int signal_type) {
  m_hw->record(call_text("SetTriggerMode(%d,%d)", line, signal_type));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineMode(int line, int mode) {
  m_hw->record(call_text("SetOutputLineMode(%d,%d)", line, mode));
  return 0;
}
int Sim_Vnt_Camera::SetTriggerFlag(int flag) {
  m_hw->record(call_text("SetTriggerFlag(%d)", flag));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineValue(int line, int level) {
  m_hw->record(call_text("SetOutputLineValue(%d,%d)", line, level));
  return 0;
}
int Sim_Vnt_Camera::SetOutputLinePulse(int line, unsigned period, unsigned width) {
  m_hw->record(call_text("SetOutputLinePulse(%d,%u,%u)", line, period, width));
  return 0;
}
int Sim_Vnt_Camera::GetInputLineState(int line, int* state) {
  if (line != 0) return vnt::CAMERA_STATUS_NOT_SUPPORTED;
  if (state) *state = 0;
  return 0;
}
int Sim_Vnt_Camera::DeviceActionB() {
  m_hw->record("DeviceActionB()");
  return vnt::CAMERA_STATUS_NOT_SUPPORTED;
}

// The misc part is optional, while a null info is refused.
int Sim_Vnt_Camera::GetDeviceInfo(vnt::tDevInfo* info, vnt::DeviceMiscInfo* misc) {
  if (!info) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *info = cached_dev_info();
  if (misc) {
    vnt::DeviceMiscInfo& cached = cached_misc_info();
    const unsigned v = m_hw->fpga_version;
    // Each group of four bits becomes one part of the version, so 0x1234 is printed as v1.2.3.4.
    // The shift binds tighter than the &, which is why no brackets are needed.
    std::snprintf(cached.fpgaVersion, sizeof cached.fpgaVersion, "v%u.%u.%u.%u", v >> 12 & 15,
                  v >> 8 & 15, v >> 4 & 15, v & 15);
    *misc = cached;
    // Set only in the caller's copy; the cached record keeps its own deviceKind.
    misc->deviceKind = GetDeviceType() != 0 ? 2 : 1;
  }
  return 0;
}

// The firmware value selects the upgrade routine. Both work on upgrade_parts in the hardware
// object, so their effects stay with the camera and not with this device object.
int Sim_Vnt_Camera::Upgrade(const char* path, vnt::Upgrade_Progress progress, void* context) {
  m_hw->record("Upgrade()");
  if (m_hw->firmware == 0x2001)
    return vnt::UpgradeGigeCamera(*this, path, progress, context, &m_hw->upgrade_parts);
  return vnt::UpgradeUsbCamera(*this, this, path, progress, context, &m_hw->upgrade_parts);
}

// Answers from the same upgrade_parts that Upgrade passes on, unless the camera is unplugged.
int Sim_Vnt_Camera::ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length,
                          void* in_buffer, uint16_t out_length, const void* out_buffer) {
  if (!m_hw->alive) return kCommError;
  return m_hw->upgrade_parts.ioctl(request, value, index, in_length, in_buffer, out_length,
                                   out_buffer);
}
// Logged and then always refused.
int Sim_Vnt_Camera::SetStreamValue(int kind, int value) {
  m_hw->record(call_text("SetStreamValue(%d,%d)", kind, value));
  return vnt::CAMERA_STATUS_PARAMETER_INVALID;
}
int Sim_Vnt_Camera::UnsupportedAction() { return vnt::CAMERA_STATUS_PARAMETER_INVALID; }

int Sim_Vnt_Camera::SetPacketDelay(int delay) {
  m_hw->record(call_text("SetPacketDelay(%d)", delay));
  return m_hw->packet_delay_result;
}
// The call is logged either way. Without a guide port the base class decides the result, as it
// does for the cooler methods on a camera that is not cooled.
int Sim_Vnt_Camera::PulseGuide(int direction, int duration) {
  m_hw->record(call_text("PulseGuide(%d,%d)", direction, duration));
  return m_hw->guide_port ? 0 : vnt::CQSDevice::PulseGuide(direction, duration);
}
int Sim_Vnt_Camera::SetCooler(int on) {
  m_hw->record(call_text("SetCooler(%d)", on));
  return m_hw->cooled ? 0 : vnt::CQSDevice::SetCooler(on);
}
int Sim_Vnt_Camera::SetTargetTemperature(float celsius) {
  m_hw->record(call_text("SetTargetTemperature(%.1f)", static_cast<double>(celsius)));
  return m_hw->cooled ? 0 : vnt::CQSDevice::SetTargetTemperature(celsius);
}
int Sim_Vnt_Camera::GetTemperature(float* celsius) {
  // The base class answers first for an uncooled camera, so the null check below applies only to
  // cooled ones.
  if (!m_hw->cooled) return vnt::CQSDevice::GetTemperature(celsius);
  if (!celsius) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *celsius = m_hw->temperature;
  return 0;
}
int Sim_Vnt_Camera::GetCoolerPower(int* percent) {
  if (!m_hw->cooled) return vnt::CQSDevice::GetCoolerPower(percent);
  if (!percent) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *percent = m_hw->cooler_power;
  return 0;
}

// This and the following setters log the call and leave the behaviour and result to the base
// class.
int Sim_Vnt_Camera::SetExposureLines(unsigned lines) {
  m_hw->record(call_text("SetExposureLines(%u)", lines));
  return vnt::CQSDevice::SetExposureLines(lines);
}
int Sim_Vnt_Camera::SetExposure(double us) {
  m_hw->record(call_text("SetExposure(%.0f)", us));
  return vnt::CQSDevice::SetExposure(us);
}
int Sim_Vnt_Camera::SetAnalogGain(int gain) {
  m_hw->record(call_text("SetAnalogGain(%d)", gain));
  return vnt::CQSDevice::SetAnalogGain(gain);
}
int Sim_Vnt_Camera::SetBlackLevel(int level) {
  m_hw->record(call_text("SetBlackLevel(%d)", level));
  return vnt::CQSDevice::SetBlackLevel(level);
}
int Sim_Vnt_Camera::SensorStartCapture() {
  m_hw->record("SensorStartCapture()");
  return vnt::CQSDevice::SensorStartCapture();
}
int Sim_Vnt_Camera::SensorStopCapture() {
  m_hw->record("SensorStopCapture()");
  return vnt::CQSDevice::SensorStopCapture();
}
int Sim_Vnt_Camera::SetTriggerSource(int source) {
  m_hw->record(call_text("SetTriggerSource(%d)", source));
  // The request is refused without informing the base class, and source 0 lets frames continue at
  // the interval.
  if (source == 1 && !m_hw->soft_trigger_supported) {
    // This camera cannot switch to software trigger: it keeps running freely.
    std::scoped_lock hold(m_streamLock);
    m_triggerSource = 0;
    return vnt::CAMERA_STATUS_NOT_SUPPORTED;
  }
  {
    // The lock covers only the assignment and is released before the base class call, so that call
    // cannot block the stream thread.
    std::scoped_lock hold(m_streamLock);
    m_triggerSource = source;
  }
  return vnt::CQSDevice::SetTriggerSource(source);
}
int Sim_Vnt_Camera::SoftTrigger() {
  m_hw->record("SoftTrigger()");
  {
    std::scoped_lock hold(m_streamLock);
    // Counting instead of setting a flag means three quick calls release three frames. Triggers
    // arriving under another source are not stored.
    if (m_triggerSource == 1) ++m_softTriggers;
  }
  // The count is raised under the lock before this, so the woken thread finds its wait condition
  // true.
  m_streamWake.notify_all();
  return vnt::CQSDevice::SoftTrigger();
}
int Sim_Vnt_Camera::SetRoi(int x, int y) {
  m_hw->record(call_text("SetRoi(%d,%d)", x, y));
  return vnt::CQSDevice::SetRoi(x, y);
}

int Sim_Vnt_Camera::LoadFpgaFirstFlag(const vnt::CameraProperty&) { return m_hw->load_fpga_first; }

// ---------------------------------------------------------------------------------------
// Bus and factory

void Sim_Vnt_Bus::plug(std::shared_ptr<Sim_Vnt_Hardware> camera) {
  std::scoped_lock hold(m_lock);
  // Set before the camera is listed, so a scan that finds it can open it at once, even after an
  // earlier unplug.
  camera->alive = true;
  m_cameras.push_back(std::move(camera));
}

// Device objects that already exist share this hardware, so they stay valid but begin to fail once
// alive is false.
void Sim_Vnt_Bus::unplug(const std::shared_ptr<Sim_Vnt_Hardware>& camera) {
  std::scoped_lock hold(m_lock);
  camera->alive = false;
  std::erase(m_cameras, camera);
}

void Sim_Vnt_Bus::unplug_all() {
  std::scoped_lock hold(m_lock);
  for (const auto& camera : m_cameras) camera->alive = false;
  m_cameras.clear();
}

// Returns a copy, so a scan can open cameras without holding the bus lock. A camera unplugged
// meanwhile still exists and simply fails its checks.
std::vector<std::shared_ptr<Sim_Vnt_Hardware>> Sim_Vnt_Bus::cameras() {
  std::scoped_lock hold(m_lock);
  return m_cameras;
}

// Appends a new open device for each camera that opens and answers. Cameras that fail are left out
// silently and the result is still 0. Devices already in the vector are not compared, so a second
// scan into it adds duplicates.
int Sim_Vnt_Factory::Scan(std::vector<vnt::Device_Ref>& devices) {
  ++scans;
  for (const auto& camera : m_bus->cameras()) {
    auto device = std::make_shared<Sim_Vnt_Camera>(camera);
    if (device->Open(0) == 0 && device->CheckAlive()) devices.push_back(std::move(device));
  }
  return 0;
}

// Unlike Scan, adds only cameras whose symbolic name is not yet in the list, so existing device
// objects are kept. It removes nothing: entries of unplugged cameras stay.
int Sim_Vnt_Factory::ScanDeviceList(std::list<vnt::Device_Ref>& devices) {
  ++list_scans;
  for (const auto& camera : m_bus->cameras()) {
    const std::string name = camera->symbolic_name();
    const bool present = std::any_of(devices.begin(), devices.end(), [&](const auto& device) {
      return device->IsSameSymbolicName(name.c_str());
    });
    if (present) continue;
    auto device = std::make_shared<Sim_Vnt_Camera>(camera);
    if (device->Open(0) == 0 && device->CheckAlive()) devices.push_back(std::move(device));
  }
  return 0;
}

int Sim_Vnt_Factory::Scan_withfd(std::vector<vnt::Device_Ref>& devices, int32_t, const int32_t*,
                                 const int32_t*, const char* const*) {
  ++fd_scans;
  // Scan raises this counter again, so a scan by descriptor changes only fd_scans in the end. The
  // descriptor arguments are ignored.
  --scans;
  return Scan(devices);
}

namespace {
// One bus shared by the whole program: cameras plugged in through vnt_global_bus are visible to
// each factory made by make_vnt_global_factory.
std::shared_ptr<Sim_Vnt_Bus> global_bus = std::make_shared<Sim_Vnt_Bus>();
}

std::atomic<int> global_factories_made{0};

Sim_Vnt_Bus& vnt_global_bus() { return *global_bus; }

// Each call creates a separate factory with its own scan counters, and global_factories_made tells
// how often that happened. The factory shares ownership of the bus.
std::unique_ptr<vnt::CCameraFactory> make_vnt_global_factory() {
  ++global_factories_made;
  return std::make_unique<Sim_Vnt_Factory>(global_bus);
}

}  // namespace Sim
