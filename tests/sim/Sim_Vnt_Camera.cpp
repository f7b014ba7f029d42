#include "sim/Sim_Vnt_Camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace Sim {
namespace {

constexpr int kCommError = vnt::CAMERA_STATUS_COMM_ERROR;

void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put_text(uint8_t* at, const std::string& text) {
  std::memset(at, 0, 32);
  std::memcpy(at, text.data(), std::min<size_t>(text.size(), 32));
}

struct Flash_Addresses {
  uint32_t page, header;
};

Flash_Addresses flash_addresses(uint16_t firmware, const std::string& hardware_version) {
  if (firmware == 0x1301) return {0x10000, 0x11000};
  if (hardware_version == "v3.0") return {0x102000, 0x103000};
  return {0x58000, 0x59000};
}

void seal(uint8_t* image, size_t size, size_t checksum_at) {
  image[checksum_at] = 0;
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += image[i];
  image[checksum_at] = static_cast<uint8_t>(~sum);
}

}  // namespace

vnt::CameraProperty vnt_property_block() {
  vnt::CameraProperty p{};
  const auto set = [&p](size_t at, int32_t v) { p.set_i32(at, v); };
  set(24, 0), set(28, 200);      // saturation
  set(32, 0), set(36, 1000);     // gamma
  set(40, 0), set(44, 100);      // contrast
  set(48, 0), set(52, 100);      // sharpness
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
      m_flash(kFlashSize, 0xFF) {
  if (firmware == 0x1201) {
    uint8_t record[1024];
    std::memset(record, 0, sizeof record);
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
    std::memcpy(m_eeprom.data() + 0x3800, record, sizeof record);
  } else {
    write_flash_pages(identity, block);
  }
}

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
  seal(page, 872, 864);
  uint8_t header[256] = {};
  put_le32(header, 0x55AA0001);
  put_text(header + 8, identity.serial1);
  put_text(header + 40, identity.serial2);
  put_text(header + 72, identity.friendly_name);
  seal(header, 108, 104);
  poke_flash(at.page, page, sizeof page);
  poke_flash(at.header, header, sizeof header);
}

std::string Sim_Vnt_Hardware::symbolic_name() const {
  char name[64];
  std::snprintf(name, sizeof name, "bus:%hhu:address:%hhu", bus, address);
  return name;
}

void Sim_Vnt_Hardware::add_fault(const Vnt_Fault& fault) {
  std::scoped_lock hold(m_lock);
  m_faults.push_back(fault);
}

void Sim_Vnt_Hardware::clear_faults() {
  std::scoped_lock hold(m_lock);
  m_faults.clear();
}

std::optional<Vnt_Fault_Kind> Sim_Vnt_Hardware::take_fault(Vnt_Fault_Op op) {
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    const Vnt_Fault_Kind kind = it->kind;
    if (--it->count <= 0) m_faults.erase(it);
    return kind;
  }
  return std::nullopt;
}

int Sim_Vnt_Hardware::firmware_version(uint16_t* out) {
  std::scoped_lock hold(m_lock);
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (!alive || take_fault(Vnt_Fault_Op::firmware_read)) return kCommError;
  *out = firmware;
  return 0;
}

int Sim_Vnt_Hardware::eeprom_read(uint32_t address, void* out, int length) {
  std::scoped_lock hold(m_lock);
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

int Sim_Vnt_Hardware::eeprom_write(uint32_t address, const void* data, int length) {
  std::scoped_lock hold(m_lock);
  if (!alive || length < 0 || address + static_cast<size_t>(length) > m_eeprom.size())
    return kCommError;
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

int Sim_Vnt_Hardware::flash_erase(uint32_t address) {
  std::scoped_lock hold(m_lock);
  if (!alive || address >= m_flash.size()) return kCommError;
  ++flash_erases;
  const auto fault = take_fault(Vnt_Fault_Op::flash_erase);
  const size_t start = address / kEraseUnit * kEraseUnit;
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  if (fault == Vnt_Fault_Kind::short_transfer) {
    std::fill_n(m_flash.begin() + static_cast<long>(start), kEraseUnit / 2, 0xFF);
    return kCommError;
  }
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

int Sim_Vnt_Hardware::flash_write(uint32_t address, uint16_t length, const void* data) {
  std::scoped_lock hold(m_lock);
  if (!alive || address + static_cast<size_t>(length) > m_flash.size()) return kCommError;
  ++flash_writes;
  const auto fault = take_fault(Vnt_Fault_Op::flash_write);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (fault == Vnt_Fault_Kind::fail) return kCommError;
  const size_t n = fault == Vnt_Fault_Kind::short_transfer ? length / 2 : length;
  // Programming flash can only clear bits; unerased bytes keep their zeros.
  for (size_t i = 0; i < n; ++i) m_flash[address + i] &= bytes[i];
  if (fault == Vnt_Fault_Kind::short_transfer) return kCommError;
  if (fault == Vnt_Fault_Kind::corrupt && n) m_flash[address + n / 2] ^= 0x5A;
  return 0;
}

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

void Sim_Vnt_Hardware::poke_flash(uint32_t address, const void* data, size_t length) {
  std::scoped_lock hold(m_lock);
  std::memcpy(m_flash.data() + address, data, length);
}

// ---------------------------------------------------------------------------------------
// Device object

Sim_Vnt_Camera::Sim_Vnt_Camera(std::shared_ptr<Sim_Vnt_Hardware> hardware)
    : vnt::CQSDevice(hardware->symbolic_name().c_str(), "sim camera", "1.0"),
      m_hw(std::move(hardware)) {}

Sim_Vnt_Camera::~Sim_Vnt_Camera() = default;

int Sim_Vnt_Camera::GetFirmwareVersion(uint16_t* out) { return m_hw->firmware_version(out); }

int Sim_Vnt_Camera::GetFpgaVersion(uint16_t* out) {
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *out = m_hw->fpga_version;
  return 0;
}

int Sim_Vnt_Camera::WriteSensorReg8(uint16_t, uint8_t) { return 0; }
int Sim_Vnt_Camera::WriteSensorReg(uint16_t, uint16_t) { return 0; }
int Sim_Vnt_Camera::WriteSensorRegs(const uint16_t*, int) { return 0; }
int Sim_Vnt_Camera::ReadSensorReg(uint16_t, uint16_t* value) {
  if (value) *value = 0;
  return 0;
}
int Sim_Vnt_Camera::WriteFpgaReg(uint16_t, uint32_t) { return 0; }
int Sim_Vnt_Camera::WriteFpgaRegs(const uint32_t*, int) { return 0; }
int Sim_Vnt_Camera::ReadFpgaReg(uint16_t, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}
int Sim_Vnt_Camera::I2CWrite(uint8_t, const uint8_t*, int) { return 0; }
int Sim_Vnt_Camera::I2CRead(uint8_t, uint8_t*, int) { return 0; }
int Sim_Vnt_Camera::I2CCommand(uint8_t, uint8_t) { return 0; }
int Sim_Vnt_Camera::SetGpio(int, int) { return 0; }
int Sim_Vnt_Camera::SetGpioDirection(int, int) { return 0; }
int Sim_Vnt_Camera::GetGpio(int, int* level) {
  if (level) *level = 0;
  return 0;
}
int Sim_Vnt_Camera::FpgaConfigBegin() { return 0; }
int Sim_Vnt_Camera::FpgaConfigEnd() { return 0; }
int Sim_Vnt_Camera::FpgaConfigWrite(const uint8_t*, int) { return 0; }

int Sim_Vnt_Camera::LoadFpga(vnt::SensorTypeE, bool) {
  ++m_hw->load_fpga_calls;
  return m_hw->load_fpga_result;
}

int Sim_Vnt_Camera::GetDeviceType() { return m_hw->device_type; }

int Sim_Vnt_Camera::EepromWrite(uint32_t address, const void* data, int length) {
  return m_hw->eeprom_write(address, data, length);
}
int Sim_Vnt_Camera::EepromRead(uint32_t address, void* out, int length) {
  return m_hw->eeprom_read(address, out, length);
}
int Sim_Vnt_Camera::FlashCommand(uint32_t address, uint8_t command) {
  return command == 0 ? m_hw->flash_erase(address) : kCommError;
}
int Sim_Vnt_Camera::FlashRead(uint32_t address, uint16_t length, void* out) {
  return m_hw->flash_read(address, length, out);
}
int Sim_Vnt_Camera::FlashWrite(uint32_t address, uint16_t length, const void* data) {
  return m_hw->flash_write(address, length, data);
}

bool Sim_Vnt_Camera::CheckAlive() {
  uint16_t version = 0;
  return GetFirmwareVersion(&version) == 0;
}

int Sim_Vnt_Camera::StartStream() { return 0; }
int Sim_Vnt_Camera::StopStream() { return 0; }
int Sim_Vnt_Camera::SetupStreamTiming(uint32_t, uint32_t) { return 0; }
int Sim_Vnt_Camera::SetFpgaRoi(int, int, int, int) { return 0; }
int Sim_Vnt_Camera::SetTriggerFrameCount(int) { return 0; }
int Sim_Vnt_Camera::SetInputLineTiming(int, int) { return 0; }
int Sim_Vnt_Camera::SetTriggerTiming(int) { return 0; }
int Sim_Vnt_Camera::SetTriggerConfig(uint32_t config) {
  m_triggerConfig = config;
  return 0;
}
int Sim_Vnt_Camera::GetTriggerConfig(uint32_t* config) {
  if (!config) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *config = m_triggerConfig;
  return 0;
}
int Sim_Vnt_Camera::SetOutputLineSelect(int, int) { return 0; }
int Sim_Vnt_Camera::SetOutputLineDelay(int, int) { return 0; }
int Sim_Vnt_Camera::SetOutputLineLevel(int, int) { return 0; }
int Sim_Vnt_Camera::SetOutputLineWidth(int, int) { return 0; }
int Sim_Vnt_Camera::DeviceActionA() { return vnt::CAMERA_STATUS_NOT_SUPPORTED; }

int Sim_Vnt_Camera::Open(int) {
  // The transport is open while the stored records are read.
  m_open = true;
  const int status =
      OpenStoredRecords(m_hw->firmware == 0x2001 ? m_hw->hardware_version.c_str() : nullptr);
  if (status != 0) m_open = false;
  return status;
}

int Sim_Vnt_Camera::Close() {
  CloseStoredRecords();
  m_open = false;
  return 0;
}

int Sim_Vnt_Camera::OpenStream(vnt::CFrameBucketProducer*, vnt::CameraInitParam* param) {
  return InitSensor(param);
}
int Sim_Vnt_Camera::CloseStream() { return 0; }

int Sim_Vnt_Camera::GetLinkInfo(vnt::tDevLinkInfo* out) {
  if (!out) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  if (!m_open) return vnt::CAMERA_STATUS_NOT_OPENED;
  std::memset(out, 0, sizeof *out);
  out->linkValue = 0x5A;
  out->state = m_hw->link_state;
  return 0;
}

int Sim_Vnt_Camera::ResetDevice() { return 0; }
int Sim_Vnt_Camera::StartCapture() { return 0; }
int Sim_Vnt_Camera::StopCapture() { return 0; }
int Sim_Vnt_Camera::SetTriggerMode(int, int) { return 0; }
int Sim_Vnt_Camera::SetOutputLineMode(int, int) { return 0; }
int Sim_Vnt_Camera::SetTriggerFlag(int) { return 0; }
int Sim_Vnt_Camera::SetOutputLineValue(int, int) { return 0; }
int Sim_Vnt_Camera::SetOutputLinePulse(int, unsigned, unsigned) { return 0; }
int Sim_Vnt_Camera::GetInputLineState(int line, int* state) {
  if (line != 0) return vnt::CAMERA_STATUS_NOT_SUPPORTED;
  if (state) *state = 0;
  return 0;
}
int Sim_Vnt_Camera::DeviceActionB() { return vnt::CAMERA_STATUS_NOT_SUPPORTED; }

int Sim_Vnt_Camera::GetDeviceInfo(vnt::tDevInfo* info, vnt::DeviceMiscInfo* misc) {
  if (!info) return vnt::CAMERA_STATUS_PARAMETER_INVALID;
  *info = cached_dev_info();
  if (misc) {
    vnt::DeviceMiscInfo& cached = cached_misc_info();
    const unsigned v = m_hw->fpga_version;
    std::snprintf(cached.fpgaVersion, sizeof cached.fpgaVersion, "v%u.%u.%u.%u", v >> 12 & 15,
                  v >> 8 & 15, v >> 4 & 15, v & 15);
    *misc = cached;
    misc->deviceKind = GetDeviceType() != 0 ? 2 : 1;
  }
  return 0;
}

int Sim_Vnt_Camera::Upgrade(const char*, vnt::Upgrade_Progress, void*) {
  return vnt::CAMERA_STATUS_NOT_SUPPORTED;
}
int Sim_Vnt_Camera::SetStreamValue(int, int) { return vnt::CAMERA_STATUS_PARAMETER_INVALID; }
int Sim_Vnt_Camera::UnsupportedAction() { return vnt::CAMERA_STATUS_PARAMETER_INVALID; }

int Sim_Vnt_Camera::LoadFpgaFirstFlag(const vnt::CameraProperty&) { return m_hw->load_fpga_first; }

// ---------------------------------------------------------------------------------------
// Bus and factory

void Sim_Vnt_Bus::plug(std::shared_ptr<Sim_Vnt_Hardware> camera) {
  std::scoped_lock hold(m_lock);
  camera->alive = true;
  m_cameras.push_back(std::move(camera));
}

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

std::vector<std::shared_ptr<Sim_Vnt_Hardware>> Sim_Vnt_Bus::cameras() {
  std::scoped_lock hold(m_lock);
  return m_cameras;
}

int Sim_Vnt_Factory::Scan(std::vector<vnt::Device_Ref>& devices) {
  ++scans;
  for (const auto& camera : m_bus->cameras()) {
    auto device = std::make_shared<Sim_Vnt_Camera>(camera);
    if (device->Open(0) == 0 && device->CheckAlive()) devices.push_back(std::move(device));
  }
  return 0;
}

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
  --scans;
  return Scan(devices);
}

namespace {
std::shared_ptr<Sim_Vnt_Bus> global_bus = std::make_shared<Sim_Vnt_Bus>();
}

std::atomic<int> global_factories_made{0};

Sim_Vnt_Bus& vnt_global_bus() { return *global_bus; }

std::unique_ptr<vnt::CCameraFactory> make_vnt_global_factory() {
  ++global_factories_made;
  return std::make_unique<Sim_Vnt_Factory>(global_bus);
}

}  // namespace Sim
