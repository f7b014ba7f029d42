#include "libVNTCameraSDK/src/GigeCamera.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libVNTCameraSDK/src/FrameBucket.h"
#include "libVNTCameraSDK/src/GVSPReceiverBySocket.h"
#include "libVNTCameraSDK/src/Gige_Bytes.h"
#include "libVNTCameraSDK/src/Upgrade.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {

using namespace gige_bytes;
using QMComponent::Address;
using QMComponent::SocketException;

namespace {

constexpr int kReplyError = -14;
constexpr int kNotOpened = -2;
constexpr int kAckTimeout = -12;

}  // namespace

CGigeCamera::CGigeCamera(const char* symbolic_name, const char* model, const char* version,
                         const char* interface_name, const uint8_t* record, Gige_Options options)
    : CQSDevice(symbolic_name, model, version),
      m_options(std::move(options)),
      m_interfaceName(interface_name ? interface_name : "") {
  if (record) std::memcpy(m_record.data(), record, gige_record::kSize);
  uint32_t ip = 0;
  std::memcpy(&ip, m_record.data() + gige_record::ip, 4);  // kept in network order
  m_controlIp = ip;
}

CGigeCamera::~CGigeCamera() { close_device(); }

int CGigeCamera::GetFpgaType(const CameraProperty* property) {
  if (!property) return 0;
  const auto identity = static_cast<uint32_t>(property->i32(prop::board_code));
  switch (identity) {
    case 0xAA310001:
    case 0xAA310002:
      return 200;
    case 0xAA310003:
      return 201;
    case 0xAA310004:
      return 202;
    case 0xAA310005:
      return 203;
    case 0xAA310006:
      return 204;
    default:
      VNT_LOG("unknown GigE board identity 0x%08X", identity);
      return 0;
  }
}

int CGigeCamera::LoadFpgaFirstFlag(const CameraProperty& block) {
  m_kind = GetFpgaType(&block);
  return m_kind != 0 ? 1 : 0;
}

Address CGigeCamera::ControlAddress() const {
  return Address(m_controlIp.load(), m_options.network.control_port);
}

// ---------------------------------------------------------------------------------------
// Request ids

uint16_t CGigeCamera::next_request_id() {
  uint16_t id = m_requestId.load();
  while (!m_requestId.compare_exchange_weak(id, next_id(id))) {
  }
  return next_id(id);
}

void CGigeCamera::advance_request_id() { next_request_id(); }

// ---------------------------------------------------------------------------------------
// Command channel

int CGigeCamera::SendCmd(uint16_t command, const uint8_t* payload, size_t length) {
  assert(kHeader + length < sizeof m_msgBuf &&
         "sizeof(CMD_MSG_HEADER) + len < sizeof(m_msgBuf)");
  if (kHeader + length >= sizeof m_msgBuf) return CAMERA_STATUS_PARAMETER_INVALID;
  if (!m_gvcpSocket.IsOpened()) return kNotOpened;
  const uint16_t id = next_request_id();
  put_command(m_msgBuf, 0x01, command, length, id);
  if (length) std::memcpy(m_msgBuf + kHeader, payload, length);
  try {
    const size_t sent = m_gvcpSocket.send(ControlAddress(), m_msgBuf, kHeader + length);
    return sent == kHeader + length ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
  } catch (const SocketException&) {
    return kReplyError;
  }
}

int CGigeCamera::RecvAck(uint16_t ack_code, void* dst, size_t* length, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.timing.ack_deadline_ms);
  const Address control = ControlAddress();
  try {
    for (;;) {
      Address from;
      size_t size = sizeof m_msgBuf;
      const size_t n = m_gvcpSocket.receive_timeout(timeout_ms, &from, m_msgBuf, &size);
      // An empty datagram reads as a time-out; only its sender tells it apart.
      if (n == 0 && from.port() == 0) {
        VNT_LOG("gige camera receive timeout");
        VNT_LOG("GigeCamera receive ack timeout");
        return kAckTimeout;
      }
      const Ack_Header ack = n >= kHeader ? get_ack(m_msgBuf) : Ack_Header{};
      // Datagrams from elsewhere, too short, or claiming more than they carry.
      const bool malformed = !(from == control) || n < kHeader || ack.length > n - kHeader;
      if (malformed) ++m_droppedAcks;
      if (malformed || ack.id != m_requestId.load() || ack.code != ack_code) {
        if (Clock::now() >= deadline) {
          VNT_LOG("GigeCamera receive ack timeout");
          return kAckTimeout;
        }
        continue;
      }
      if (ack.status != 0) return CAMERA_STATUS_FAILED;
      if (dst && length && ack.length != 0) {
        if (ack.length > *length) return kReplyError;
        std::memcpy(dst, m_msgBuf + kHeader, ack.length);
      }
      if (length) *length = ack.length;
      return CAMERA_STATUS_SUCCESS;
    }
  } catch (const SocketException&) {
    VNT_LOG("GigeCamera receive ack error");
    return kReplyError;
  }
}

int CGigeCamera::SendCmdAndRecvAck(uint16_t command, const uint8_t* payload, size_t length,
                                   uint16_t ack_code, void* dst, size_t* dst_length,
                                   int timeout_ms) {
  std::scoped_lock hold(m_cmdLock);
  const size_t capacity = dst_length ? *dst_length : 0;
  int status = CAMERA_STATUS_FAILED;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (dst_length) *dst_length = capacity;
    status = SendCmd(command, payload, length);
    if (status != CAMERA_STATUS_SUCCESS) continue;
    status = RecvAck(ack_code, dst, dst_length, timeout_ms);
    if (status == CAMERA_STATUS_SUCCESS) break;
  }
  return status;
}

int CGigeCamera::SendCmdAndRecvAck(uint16_t command, const uint8_t* payload, size_t length,
                                   void* dst, size_t* dst_length, int timeout_ms) {
  return SendCmdAndRecvAck(command, payload, length, command, dst, dst_length, timeout_ms);
}

int CGigeCamera::ReadReg(uint32_t address, uint32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t request[4], answer[4];
  put32(request, address);
  size_t n = sizeof answer;
  const int status = SendCmdAndRecvAck(gvcp::read_reg, request, sizeof request,
                                       gvcp::read_reg + 1, answer, &n,
                                       m_options.timing.command_ms);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  if (n != sizeof answer) return kReplyError;
  *value = get32(answer);
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::WriteReg(uint32_t address, uint32_t value) { return WriteRegs({address, value}); }

int CGigeCamera::WriteRegs(std::initializer_list<uint32_t> address_value) {
  assert(address_value.size() > 0 && address_value.size() % 2 == 0 &&
         "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  uint8_t payload[sizeof m_msgBuf];
  if (address_value.size() * 4 + kHeader >= sizeof payload) return CAMERA_STATUS_PARAMETER_INVALID;
  size_t at = 0;
  for (const uint32_t v : address_value) put32(payload + 4 * at++, v);
  return SendCmdAndRecvAck(gvcp::write_reg, payload, 4 * at, gvcp::write_reg + 1, nullptr,
                           nullptr, m_options.timing.command_ms);
}

int CGigeCamera::ReadMem(uint32_t address, void* dst, size_t count) {
  if (!dst && count) return CAMERA_STATUS_PARAMETER_INVALID;
  // The acknowledge carries the address and four more bytes before the data.
  constexpr size_t kPrefix = 8;
  if (count > sizeof m_msgBuf - kHeader - kPrefix) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t request[12] = {};
  put32(request, address);
  put16(request + 10, static_cast<uint32_t>(count));
  uint8_t answer[sizeof m_msgBuf];
  size_t n = kPrefix + count;
  const int status = SendCmdAndRecvAck(gvcp::read_mem, request, sizeof request,
                                       gvcp::read_mem + 1, answer, &n,
                                       m_options.timing.command_ms);
  if (status != CAMERA_STATUS_SUCCESS) return status;
  const size_t arrived = n > kPrefix ? n - kPrefix : 0;
  const size_t copied = std::min(arrived, count);
  if (copied) std::memcpy(dst, answer + kPrefix, copied);
  return copied == count ? CAMERA_STATUS_SUCCESS : kReplyError;
}

int CGigeCamera::PacketResend(uint16_t block_id, uint32_t first, uint32_t last) {
  std::scoped_lock hold(m_cmdLock);
  if (!m_gvcpSocket.IsOpened()) return kNotOpened;
  constexpr size_t kLength = 12;
  put_command(m_msgBuf, 0x00, gvcp::packet_resend, kLength, 0);
  put16(m_msgBuf + 8, 0);  // stream channel 0
  put16(m_msgBuf + 10, block_id);
  put32(m_msgBuf + 12, first);
  put32(m_msgBuf + 16, last);
  try {
    const size_t sent = m_gvcpSocket.send(ControlAddress(), m_msgBuf, kHeader + kLength);
    return sent == kHeader + kLength ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
  } catch (const SocketException&) {
    return kReplyError;
  }
}

int CGigeCamera::vendor(uint16_t command, std::initializer_list<uint8_t> payload, void* dst,
                        size_t* dst_length) {
  return SendCmdAndRecvAck(command, payload.begin(), payload.size(), dst, dst_length,
                           m_options.timing.command_ms);
}

int CGigeCamera::vendor_read(uint16_t command, const uint8_t* payload, size_t length, void* dst,
                             size_t size) {
  size_t n = size;
  const int status =
      SendCmdAndRecvAck(command, payload, length, dst, &n, m_options.timing.command_ms);
  if (status != CAMERA_STATUS_SUCCESS) return kReplyError;
  return n == size ? CAMERA_STATUS_SUCCESS : kReplyError;
}

// ---------------------------------------------------------------------------------------
// Lists

int CGigeCamera::WriteI2CChunkTimeoutMs(size_t list_values, uint32_t chunk_wait_ms) {
  return static_cast<int>(600 + 5 * list_values + chunk_wait_ms);
}

int CGigeCamera::WriteFpgaRegsTimeoutMs(const uint32_t* pairs, int count) {
  uint64_t ms = 100 + 5 * 2 * static_cast<uint64_t>(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i)
    if (pairs[2 * i] == 0xFFFFFFFF) ms += pairs[2 * i + 1];
  return static_cast<int>(std::min<uint64_t>(ms, INT32_MAX));
}

int CGigeCamera::WriteI2C(uint8_t device, const uint16_t* pairs, int count) {
  assert(pairs && count > 0 && "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  if (!pairs || count <= 0) return CAMERA_STATUS_PARAMETER_INVALID;
  const size_t values = 2 * static_cast<size_t>(count);
  uint8_t payload[2 + 4 * kI2CChunkPairs];
  for (int first = 0; first < count;) {
    const int n = std::min<int>(count - first, static_cast<int>(kI2CChunkPairs));
    put16(payload, device);
    uint32_t waits = 0;
    for (int i = 0; i < n; ++i) {
      const uint16_t reg = pairs[2 * (first + i)], value = pairs[2 * (first + i) + 1];
      put16(payload + 2 + 4 * i, reg);
      put16(payload + 4 + 4 * i, value);
      if (reg == 0xFFFF) waits += value;
    }
    const int status = SendCmdAndRecvAck(gvcp::sensor_write, payload, 2 + 4 * static_cast<size_t>(n),
                                         nullptr, nullptr, WriteI2CChunkTimeoutMs(values, waits));
    if (status != CAMERA_STATUS_SUCCESS) return status;
    first += n;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::WriteFpgaRegs(const uint32_t* pairs, int count) {
  assert(pairs && count > 0 && "regAndVal.size() > 0 && (regAndVal.size() % 2) == 0");
  assert(2 * static_cast<size_t>(count) * sizeof(uint32_t) < QM_GVCP_MAX_PAYLOAD_LEN &&
         "regAndVal.size() * sizeof(uint32_t) < QM_GVCP_MAX_PAYLOAD_LEN");
  if (!pairs || count <= 0 || 8 * static_cast<size_t>(count) >= QM_GVCP_MAX_PAYLOAD_LEN)
    return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t payload[QM_GVCP_MAX_PAYLOAD_LEN];
  for (int i = 0; i < 2 * count; ++i) put32(payload + 4 * i, pairs[i]);
  return SendCmdAndRecvAck(gvcp::fpga_write, payload, 8 * static_cast<size_t>(count), nullptr,
                           nullptr, WriteFpgaRegsTimeoutMs(pairs, count));
}

int CGigeCamera::write_fpga_list(std::initializer_list<uint32_t> pairs) {
  return WriteFpgaRegs(pairs.begin(), static_cast<int>(pairs.size() / 2));
}

// ---------------------------------------------------------------------------------------
// Register access of the sensor drivers

int CGigeCamera::GetFirmwareVersion(uint16_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  *out = 0x2001;
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::GetFpgaVersion(uint16_t* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  unsigned v[4] = {1, 0, 0, 0};  // fields that do not parse
  {
    std::scoped_lock hold(m_infoLock);
    const std::string text(
        gige_bytes::text(m_record.data() + gige_record::device_version,
                         gige_record::device_version_size));
    std::sscanf(text.c_str(), "v%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
  }
  *out = static_cast<uint16_t>((v[0] & 0xF) << 12 | (v[1] & 0xF) << 8 | (v[2] & 0xF) << 4 |
                               (v[3] & 0xF));
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::WriteSensorReg8(uint16_t address, uint8_t value) {
  return vendor(gvcp::sensor_write8, {0, static_cast<uint8_t>(address), value});
}

int CGigeCamera::WriteSensorReg(uint16_t address, uint16_t value) {
  return vendor(gvcp::sensor_write, {0, 0, static_cast<uint8_t>(address >> 8),
                                     static_cast<uint8_t>(address), static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value)});
}

int CGigeCamera::WriteSensorRegs(const uint16_t* pairs, int count) {
  return WriteI2C(0, pairs, count);
}

int CGigeCamera::ReadSensorReg(uint16_t address, uint16_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  const uint8_t request[4] = {0, 0, static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address)};
  uint8_t answer[2];
  const int status = vendor_read(gvcp::sensor_read, request, sizeof request, answer, 2);
  if (status == CAMERA_STATUS_SUCCESS) *value = get16(answer);
  return status;
}

int CGigeCamera::WriteFpgaReg(uint16_t address, uint32_t value) {
  const uint32_t pair[2] = {address, value};
  return WriteFpgaRegs(pair, 1);
}

int CGigeCamera::ReadFpgaReg(uint16_t address, uint32_t* value) {
  if (!value) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t request[4], answer[4];
  put32(request, address);
  const int status = vendor_read(gvcp::fpga_read, request, sizeof request, answer, 4);
  if (status == CAMERA_STATUS_SUCCESS) *value = get32(answer);
  return status;
}

int CGigeCamera::I2CWrite(uint8_t device, const uint8_t* data, int length) {
  if (length < 0 || length > 255 || (!data && length)) return CAMERA_STATUS_PARAMETER_INVALID;
  uint8_t payload[2 + 255];
  payload[0] = device;
  payload[1] = static_cast<uint8_t>(length);
  if (length) std::memcpy(payload + 2, data, static_cast<size_t>(length));
  return SendCmdAndRecvAck(gvcp::sensor_write, payload, 2 + static_cast<size_t>(length), nullptr,
                           nullptr, m_options.timing.command_ms);
}

int CGigeCamera::I2CRead(uint8_t device, uint8_t* out, int length) {
  if (length <= 0 || length > 255 || !out) return CAMERA_STATUS_PARAMETER_INVALID;
  const uint8_t request[2] = {device, static_cast<uint8_t>(length)};
  return vendor_read(gvcp::i2c_read, request, 2, out, static_cast<size_t>(length));
}

int CGigeCamera::I2CCommand(uint8_t type, void* buffer, uint8_t length) {
  switch (type) {
    case 0:
    case 1:
      return vendor(gvcp::i2c_read, {type});
    case 2: {
      if (!buffer && length) return CAMERA_STATUS_PARAMETER_INVALID;
      const uint8_t request[2] = {2, length};
      return vendor_read(gvcp::i2c_read, request, 2, buffer, length);
    }
    case 3: {
      if (!buffer && length) return CAMERA_STATUS_PARAMETER_INVALID;
      uint8_t payload[2 + 255] = {3, length};
      if (length) std::memcpy(payload + 2, buffer, length);
      return SendCmdAndRecvAck(gvcp::i2c_read, payload, 2 + static_cast<size_t>(length), nullptr,
                               nullptr, m_options.timing.command_ms);
    }
    default:
      return CAMERA_STATUS_PARAMETER_INVALID;
  }
}

int CGigeCamera::SetGpio(int pin, int level) {
  return vendor(gvcp::gpio_level, {static_cast<uint8_t>(pin), static_cast<uint8_t>(level)});
}

int CGigeCamera::SetGpioDirection(int pin, int direction) {
  return vendor(gvcp::gpio_direction,
                {static_cast<uint8_t>(pin), static_cast<uint8_t>(direction)});
}

int CGigeCamera::GetGpio(int pin, int* level) {
  if (!level) return CAMERA_STATUS_PARAMETER_INVALID;
  const uint8_t request[1] = {static_cast<uint8_t>(pin)};
  uint8_t answer = 0;
  const int status = vendor_read(gvcp::gpio_read, request, 1, &answer, 1);
  if (status == CAMERA_STATUS_SUCCESS) *level = answer;
  return status;
}

int CGigeCamera::EepromWrite(uint32_t, const void*, int) { return CAMERA_STATUS_NOT_SUPPORTED; }
int CGigeCamera::EepromRead(uint32_t, void*, int) { return CAMERA_STATUS_NOT_SUPPORTED; }

int CGigeCamera::FlashCommand(uint32_t address, uint8_t command) {
  uint8_t payload[8];
  put32(payload, address);
  put32(payload + 4, command);
  return SendCmdAndRecvAck(gvcp::flash_command, payload, sizeof payload, nullptr, nullptr,
                           m_options.timing.flash_write_ms);
}

int CGigeCamera::FlashRead(uint32_t address, uint16_t length, void* out) {
  if (!out && length) return CAMERA_STATUS_PARAMETER_INVALID;
  auto* bytes = static_cast<uint8_t*>(out);
  for (uint32_t offset = 0; offset < length;) {
    const auto chunk = static_cast<uint32_t>(std::min<size_t>(length - offset, kFlashReadChunk));
    uint8_t payload[8];
    put32(payload, address + offset);
    put32(payload + 4, chunk);
    size_t n = chunk;
    const int status = SendCmdAndRecvAck(gvcp::flash_read, payload, sizeof payload,
                                         bytes + offset, &n, m_options.timing.flash_read_ms);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    // Each chunk's acknowledge carries the whole chunk; an empty one would never end.
    if (n != chunk) return kReplyError;
    offset += chunk;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::FlashWrite(uint32_t address, uint16_t length, const void* data) {
  if (!data && length) return CAMERA_STATUS_PARAMETER_INVALID;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t offset = 0; offset < length;) {
    const auto chunk = static_cast<uint32_t>(std::min<size_t>(length - offset, kFlashWriteChunk));
    uint8_t payload[8 + kFlashWriteChunk];
    put32(payload, address + offset);
    put32(payload + 4, chunk);
    std::memcpy(payload + 8, bytes + offset, chunk);
    const int status = SendCmdAndRecvAck(gvcp::flash_write, payload, 8 + chunk, nullptr, nullptr,
                                         m_options.timing.flash_write_ms);
    if (status != CAMERA_STATUS_SUCCESS) return status;
    offset += chunk;
  }
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::ResetDevice() { return vendor(gvcp::device_reset, {}); }

int CGigeCamera::ioctl(uint16_t reg, uint32_t mask, uint32_t value) {
  uint8_t payload[12];
  put32(payload, reg);
  put32(payload + 4, mask);
  put32(payload + 8, value);
  return SendCmdAndRecvAck(gvcp::fpga_masked_write, payload, sizeof payload, nullptr, nullptr,
                           m_options.timing.command_ms);
}

// ---------------------------------------------------------------------------------------
// Open and close

void CGigeCamera::close_control_socket() {
  std::scoped_lock hold(m_cmdLock);
  m_gvcpSocket.close();
}

void CGigeCamera::release_control() { WriteReg(gvcp::privilege, 0); }

int CGigeCamera::Open(int) {
  if (m_openRef.fetch_add(1) > 0) return CAMERA_STATUS_SUCCESS;
  const auto undo = [this](int status) {
    close_control_socket();
    --m_openRef;
    return status;
  };
  {
    std::scoped_lock hold(m_cmdLock);
    try {
      m_gvcpSocket.open();
      if (m_gvcpSocket.bind(uint16_t{0}) != 0) throw SocketException("[bind] failed");
    } catch (const SocketException&) {
      m_gvcpSocket.close();
      --m_openRef;
      return kNotOpened;
    }
    m_requestId = 1;
  }
  if (WriteRegs({gvcp::privilege, 2, gvcp::heartbeat_timeout,
                 static_cast<uint32_t>(m_options.timing.heartbeat_timeout_ms), gvcp::gvcp_config,
                 0}) != CAMERA_STATUS_SUCCESS) {
    // The camera may have taken the write and lost only its answer.
    release_control();
    return undo(CAMERA_STATUS_FAILED);
  }

  uint32_t capability = 0;
  m_gvcpCapability = ReadReg(gvcp::gvcp_capability, &capability) == 0 ? capability : 0;
  m_acquisitionRegisters = false;
  m_probeSupported = false;
  uint32_t stream = 0;
  if (ReadReg(gvcp::stream_capability, &stream) == CAMERA_STATUS_SUCCESS) {
    m_acquisitionRegisters = (stream & 0x200000) != 0;
    m_probeSupported = (stream & 0x100000) != 0;
  }
  char hardware[33] = {};
  ReadMem(gvcp::hardware_version, hardware, 32);

  // The stored records and the device information; every failure gives the camera back.
  const int status = OpenStoredRecords(hardware);
  if (status != CAMERA_STATUS_SUCCESS) {
    release_control();
    return undo(status);
  }

  {
    std::scoped_lock hold(m_heartbeatLock);
    m_heartbeatStop = false;
  }
  m_heartbeat = std::make_unique<std::thread>([this] { heartbeat_thread(); });
  m_streamOpened = false;
  m_streamStarted = false;
  VNT_LOG("GigE Camera open successfully!");
  return CAMERA_STATUS_SUCCESS;
}

int CGigeCamera::Close() {
  assert(m_openRef.load() > 0 && "m_openRef > 0");
  int count = m_openRef.load();
  while (count > 0 && !m_openRef.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) close_device();
  return CAMERA_STATUS_SUCCESS;
}

void CGigeCamera::stop_heartbeat() {
  if (!m_heartbeat) return;
  {
    std::scoped_lock hold(m_heartbeatLock);
    m_heartbeatStop = true;
  }
  m_heartbeatWake.notify_all();
  m_heartbeat->join();
  m_heartbeat.reset();
}

void CGigeCamera::close_device() {
  CloseStream();
  CloseStoredRecords();
  stop_heartbeat();
  bool open = false;
  {
    std::scoped_lock hold(m_cmdLock);
    open = m_gvcpSocket.IsOpened();
  }
  if (open) {
    release_control();
    {
      std::scoped_lock hold(m_infoLock);
      m_record[gige_record::status] = 0;
    }
    close_control_socket();
  }
  VNT_LOG("GigE Camera close");
}

void CGigeCamera::heartbeat_thread() {
  int failures = 0;
  std::unique_lock wait(m_heartbeatLock);
  while (!m_heartbeatStop) {
    wait.unlock();
    const int status = WriteReg(gvcp::privilege, 2);
    {
      std::scoped_lock hold(m_producerLock);
      if (status == CAMERA_STATUS_SUCCESS || !m_producer)
        failures = 0;
      else if (failures > 2)
        m_producer->SetStreamStatus(CAMERA_STATUS_DEVICE_LOST);
      else
        ++failures;
    }
    wait.lock();
    // The steady clock: a change of the wall clock neither hurries nor stalls it.
    m_heartbeatWake.wait_for(wait, std::chrono::milliseconds(m_options.timing.heartbeat_ms),
                             [this] { return m_heartbeatStop; });
  }
}

int CGigeCamera::Upgrade(const char* path, Upgrade_Progress progress, void* context) {
  return UpgradeGigeCamera(*this, path, progress, context);
}

// ---------------------------------------------------------------------------------------
// Identity

int CGigeCamera::GetSerialNumber(char out[32]) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::scoped_lock hold(m_infoLock);
  copy_text(out, 32, text(m_record.data() + gige_record::serial, gige_record::serial_size), 31);
  return CAMERA_STATUS_SUCCESS;
}

bool CGigeCamera::IsSameDevice(const char* serial) {
  if (!serial) return false;
  std::scoped_lock hold(m_infoLock);
  return text(m_record.data() + gige_record::serial, gige_record::serial_size) ==
         std::string_view(serial);
}

void CGigeCamera::RefreshRecord(const uint8_t* record) {
  std::scoped_lock hold(m_infoLock);
  std::memcpy(m_record.data(), record, gige_record::kSize);
  uint32_t ip = 0;
  std::memcpy(&ip, record + gige_record::ip, 4);
  m_controlIp = ip;
}

bool CGigeCamera::IsSameCamera(const uint8_t* record) {
  std::scoped_lock hold(m_infoLock);
  const auto field = [](const uint8_t* r, size_t at, size_t size) { return text(r + at, size); };
  return field(m_record.data(), gige_record::maker, gige_record::maker_size) ==
             field(record, gige_record::maker, gige_record::maker_size) &&
         field(m_record.data(), gige_record::serial, gige_record::serial_size) ==
             field(record, gige_record::serial, gige_record::serial_size);
}

Gige_Record CGigeCamera::Record() {
  std::scoped_lock hold(m_infoLock);
  return m_record;
}

bool CGigeCamera::IsDeviceOccupied() {
  std::scoped_lock hold(m_infoLock);
  return (m_record[gige_record::status] & 0x03) != 0;
}

int CGigeCamera::GetLinkInfo(tDevLinkInfo* out) {
  if (!out) return CAMERA_STATUS_PARAMETER_INVALID;
  std::memset(out, 0, sizeof *out);
  out->value0 = static_cast<uint32_t>(m_openRef.load());
  out->state = IsDeviceOccupied() ? 1 : 0;
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace vnt
