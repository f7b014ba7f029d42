#pragma once
// A VNT camera on Gigabit Ethernet. Commands go to the camera's control port on UDP as
// request and acknowledge (GVCP layout, big-endian): the standard register, memory and
// packet-resend commands, and vendor commands 0x8000 to 0x8016 for the sensor, I2C, FPGA,
// GPIO, flash and reset. On them sit the device operations: open (taking control of the
// camera and keeping it with a heartbeat thread), the stream (its channel registers, the
// packet-size probe and the stream receiver the subclass makes), the liveness check, the IP
// configuration, the device information built from the camera's discovery record, and the
// FPGA register map behind the sensor-driver and trigger operations.
//
// Everything read off the network is checked before use: an acknowledge counts only from
// the camera's control address, with the current request id and the expected code, and its
// payload only when it is as long as it says and fits where it goes.
//
// Locks: the command mutex serialises every exchange and every resend request; the
// information mutex guards the discovery record, which discovery refreshes while the device
// is in use. Command mutex before information mutex.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "libVNTCameraSDK/src/Gige_Options.h"
#include "libVNTCameraSDK/src/QMComponent.h"
#include "libVNTCameraSDK/src/QSDevice.h"

namespace vnt {

class CGVSPReceiver;

// The 248-byte discovery record (GigE Vision discovery layout, big-endian numbers; texts end
// at their field).
namespace gige_record {
constexpr size_t kSize = 248;
constexpr size_t version_major = 0, version_minor = 2, reserved_8 = 8, mac = 10;
constexpr size_t ip_config = 20, ip = 36, mask = 52, gateway = 68;
constexpr size_t maker = 72, model = 104, device_version = 136;
constexpr size_t link_speed = 169, status = 170, application = 171, series = 172;
constexpr size_t sensor_type = 188, device_id = 192, firmware = 194, fpga = 196;
constexpr size_t serial = 216, user_name = 232;
constexpr size_t maker_size = 32, model_size = 32, device_version_size = 32, series_size = 16;
constexpr size_t serial_size = 16, user_name_size = 16;
}  // namespace gige_record

using Gige_Record = std::array<uint8_t, gige_record::kSize>;

// GVCP command codes (the acknowledge of the standard ones is the code plus one; vendor
// commands are acknowledged with their own code).
namespace gvcp {
constexpr uint8_t kKey = 0x42;
constexpr uint16_t discovery = 0x0002, force_ip = 0x0004, packet_resend = 0x0040;
constexpr uint16_t read_reg = 0x0080, write_reg = 0x0082, read_mem = 0x0084;
constexpr uint16_t device_reset = 0x8000, flash_command = 0x8001, flash_write = 0x8002,
                   flash_read = 0x8003, sensor_write8 = 0x8006, sensor_write = 0x8007,
                   sensor_read = 0x8008, i2c_read = 0x800C, gpio_direction = 0x800D,
                   gpio_level = 0x800E, gpio_read = 0x800F, fpga_write = 0x8010,
                   fpga_read = 0x8011, fpga_masked_write = 0x8012, soft_trigger = 0x8013,
                   setup_clock = 0x8014, trigger_command2 = 0x8015, trigger_reserved = 0x8016;
// Bootstrap registers.
constexpr uint32_t gvcp_capability = 0x0934, heartbeat_timeout = 0x0938, gvcp_config = 0x0954;
constexpr uint32_t privilege = 0x0A00;
constexpr uint32_t stream_port = 0x0D00, packet_size = 0x0D04, packet_delay = 0x0D08,
                   stream_destination = 0x0D18, stream_source_port = 0x0D1C,
                   stream_capability = 0x0D20, stream_config = 0x0D24;
constexpr uint32_t acquisition_start = 0x20000000, acquisition_stop = 0x20000004;
constexpr uint32_t hardware_version = 0x30024;
}  // namespace gvcp

class CGigeCamera : public CQSDevice {
 public:
  static constexpr size_t QM_GVCP_MAX_PAYLOAD_LEN = 540;
  static constexpr size_t kFlashReadChunk = 540, kFlashWriteChunk = 532;
  static constexpr size_t kI2CChunkPairs = 134;
  static constexpr int kAttempts = 3;

  // The texts and the record come from discovery; the control address is the record's
  // current IP address at the options' control port.
  CGigeCamera(const char* symbolic_name, const char* model, const char* version,
              const char* interface_name, const uint8_t* record, Gige_Options options = {});
  ~CGigeCamera() override;

  // The device type of the board identity in the parameter block: 200 to 204, 0 (logged)
  // for an identity outside the table.
  static int GetFpgaType(const CameraProperty* property);
  // Acknowledge waits of the lists: 600 + 5 x the list's 16-bit values plus the chunk's
  // waits; 100 + 5 x the 32-bit values plus the list's waits.
  static int WriteI2CChunkTimeoutMs(size_t list_values, uint32_t chunk_wait_ms);
  static int WriteFpgaRegsTimeoutMs(const uint32_t* pairs, int count);

  // imginf
  int GetFirmwareVersion(uint16_t* out) override;
  int GetFpgaVersion(uint16_t* out) override;
  int WriteSensorReg8(uint16_t address, uint8_t value) override;
  int WriteSensorReg(uint16_t address, uint16_t value) override;
  int WriteSensorRegs(const uint16_t* pairs, int count) override;
  int ReadSensorReg(uint16_t address, uint16_t* value) override;
  int WriteFpgaReg(uint16_t address, uint32_t value) override;
  int WriteFpgaRegs(const uint32_t* pairs, int count) override;
  int ReadFpgaReg(uint16_t address, uint32_t* value) override;
  int I2CWrite(uint8_t device, const uint8_t* data, int length) override;
  int I2CRead(uint8_t device, uint8_t* out, int length) override;
  int I2CCommand(uint8_t type, void* buffer, uint8_t length) override;
  int SetGpio(int pin, int level) override;
  int SetGpioDirection(int pin, int direction) override;
  int GetGpio(int pin, int* level) override;
  int FpgaConfigBegin() override { return 0; }
  int FpgaConfigEnd() override { return 0; }
  int FpgaConfigWrite(const uint8_t*, int) override { return 0; }
  // The camera loads its FPGA itself.
  int LoadFpga(SensorTypeE, bool) override { return 0; }
  int GetDeviceType() override { return m_kind.load(); }
  int EepromWrite(uint32_t, const void*, int) override;
  int EepromRead(uint32_t, void*, int) override;
  int FlashCommand(uint32_t address, uint8_t command) override;
  int FlashRead(uint32_t address, uint16_t length, void* out) override;
  int FlashWrite(uint32_t address, uint16_t length, const void* data) override;
  int SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3,
                 uint8_t o4, uint8_t o5) override;
  int SetClockEnable(uint8_t) override { return 0; }
  int SetFpgaControl(uint16_t word) override;
  int SetFpgaRoi(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t window_width,
                 uint16_t window_height, uint8_t bits_per_pixel) override;
  int SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length, uint8_t sync_width) override;
  int SetFrameBuffer(uint32_t base, uint32_t total_bytes, uint32_t frame_bytes,
                     uint8_t bin_code) override;
  int SetStreamPixelFormat(uint32_t format) override;
  int SetTriggerTiming(uint16_t first, uint16_t second) override;
  int SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                       uint16_t enable) override;
  int GetTriggerConfig(uint16_t* output_field, uint16_t* mode, uint16_t* flag,
                       uint16_t* enable) override;
  int SoftTriggerPulse() override;

  // The device base's transport operations.
  bool CheckAlive() override;
  int StartStream() override;
  int StopStream() override;
  int SetTriggerFrameCount(int count) override;
  int SetInputLineTiming(int line, int value) override;
  int SetTriggerTiming(int value) override;
  int SetOutputLineSelect(int line, int value) override;
  int SetOutputLineDelay(int line, int value) override;
  int SetOutputLineLevel(int line, int value) override;
  int SetOutputLineWidth(int line, int value) override;
  int DeviceActionA() override;
  int Open(int flags) override;
  int Close() override;
  int OpenStream(CFrameBucketProducer* producer, CameraInitParam* param) override;
  int CloseStream() override;
  // Open count, 0, and whether another host controls the camera.
  int GetLinkInfo(tDevLinkInfo* out) override;
  int ResetDevice() override;
  int StartCapture() override;
  int StopCapture() override;
  int SetTriggerMode(int line, int signal_type) override;
  int SetOutputLineMode(int line, int mode) override;
  int SetTriggerFlag(int flag) override;
  int SetOutputLineValue(int line, int level) override;
  int SetOutputLinePulse(int line, unsigned period, unsigned width) override;
  int GetInputLineState(int line, int* state) override;
  int DeviceActionB() override;
  int GetNetConfig(tNetConfig* out) override;
  // -6 for an address text that does not parse, before anything is sent.
  int SetNetConfig(tNetConfig* config) override;
  int SetPacketDelay(int delay) override;
  int GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) override;
  int Upgrade(const char* path, Upgrade_Progress progress, void* context) override;
  int SetStreamValue(int, int) override { return -6; }
  int UnsupportedAction() override { return -6; }
  // The record's serial number.
  int GetSerialNumber(char out[32]) override;
  bool IsSameDevice(const char* serial) override;

  // GigE operations.
  int GetFpgaId(uint16_t* id);
  // The camera replaces the bits of FPGA register `reg` selected by `mask` with `value`'s.
  int ioctl(uint16_t reg, uint32_t mask, uint32_t value);
  // Asks the camera to send packets first to last of a block again; no acknowledge.
  int PacketResend(uint16_t block_id, uint32_t first, uint32_t last);
  bool IsPacketResendSupported() const { return (m_gvcpCapability.load() & 0x4) != 0; }
  bool IsDeviceOccupied();
  // Forces the camera's IP configuration by broadcast; addresses in network byte order.
  int SetIpAddress(bool static_address, uint32_t ip, uint32_t mask, uint32_t gateway);
  // The largest packet size between the requested one and 1500 that reaches the host
  // unfragmented; lowers the packet size.
  int DetechMaximumPacketSize(const QMComponent::Address* stream_address);
  virtual std::unique_ptr<CGVSPReceiver> CreateGvspReceiver(
      const QMComponent::Address* stream_address) = 0;

  // The control channel.
  int SendCmd(uint16_t command, const uint8_t* payload, size_t length);
  int RecvAck(uint16_t ack_code, void* dst, size_t* length, int timeout_ms);
  // `length` holds dst's capacity on entry and the payload length after.
  int SendCmdAndRecvAck(uint16_t command, const uint8_t* payload, size_t length,
                        uint16_t ack_code, void* dst, size_t* dst_length, int timeout_ms);
  // Vendor commands: the acknowledge carries the command's own code.
  int SendCmdAndRecvAck(uint16_t command, const uint8_t* payload, size_t length, void* dst,
                        size_t* dst_length, int timeout_ms);
  int ReadReg(uint32_t address, uint32_t* value);
  int WriteReg(uint32_t address, uint32_t value);
  int WriteRegs(std::initializer_list<uint32_t> address_value);
  // Exactly `count` bytes or -14.
  int ReadMem(uint32_t address, void* dst, size_t count);
  int WriteI2C(uint8_t device, const uint16_t* pairs, int count);

  // Discovery's side.
  // Replaces the record and moves the control address to its IP address.
  void RefreshRecord(const uint8_t* record);
  // Same manufacturer and serial number as the record.
  bool IsSameCamera(const uint8_t* record);
  Gige_Record Record();
  const std::string& InterfaceName() const { return m_interfaceName; }

  // State the tests read.
  uint16_t RequestId() const { return m_requestId.load(); }
  uint32_t PacketSize() const { return m_packetSize.load(); }
  QMComponent::Address ControlAddress() const;
  long DroppedAcknowledges() const { return m_droppedAcks.load(); }
  int OpenCount() const { return m_openRef.load(); }
  bool StreamOpened() const { return m_streamOpened.load(); }
  bool StreamStarted() const { return m_streamStarted.load(); }
  CGVSPReceiver* GvspReceiver() const { return m_gvspReceiver.get(); }
  const Gige_Options& Options() const { return m_options; }

 protected:
  // The device type follows from the stored board identity.
  int LoadFpgaFirstFlag(const CameraProperty& block) override;
  // The id the next request follows (the tests start a channel near its wrap); after an
  // exchange in progress, whose acknowledge must match the id it was sent with.
  void set_request_id(uint16_t id) {
    std::scoped_lock hold(m_cmdLock);
    m_requestId = id;
  }

 private:
  uint16_t next_request_id();
  void advance_request_id();
  int vendor(uint16_t command, std::initializer_list<uint8_t> payload, void* dst = nullptr,
             size_t* dst_length = nullptr);
  // Reads that must answer exactly `size` bytes.
  int vendor_read(uint16_t command, const uint8_t* payload, size_t length, void* dst,
                  size_t size);
  int write_fpga_list(std::initializer_list<uint32_t> pairs);
  int set_line_field(int line, uint32_t mask0, uint32_t mask1, uint32_t value0, uint32_t value1);
  void close_device();
  void heartbeat_thread();
  void stop_heartbeat();
  void release_control();
  void close_control_socket();
  // The host interface's address of the interface the camera was found on.
  bool host_address(Gige_Host_Address* out) const;

  const Gige_Options m_options;
  const std::string m_interfaceName;
  std::atomic<int> m_openRef{0};
  std::atomic<int> m_kind{0};
  std::atomic<uint32_t> m_gvcpCapability{0};
  std::atomic<bool> m_acquisitionRegisters{false};
  std::atomic<bool> m_probeSupported{false};
  std::atomic<uint32_t> m_packetSize{9000};
  std::atomic<bool> m_streamOpened{false};
  std::atomic<bool> m_streamStarted{false};

  // The discovery record and the control address follow discovery.
  mutable std::mutex m_infoLock;
  Gige_Record m_record{};
  std::atomic<uint32_t> m_controlIp{0};  // network byte order

  // The control channel.
  std::mutex m_cmdLock;
  QMComponent::UDP m_gvcpSocket;
  uint8_t m_msgBuf[1024];
  std::atomic<uint16_t> m_requestId{1};
  std::atomic<long> m_droppedAcks{0};

  // The stream.
  std::mutex m_producerLock;  // the heartbeat reports a lost camera to the producer
  CFrameBucketProducer* m_producer = nullptr;
  std::unique_ptr<CGVSPReceiver> m_gvspReceiver;

  // The heartbeat.
  std::mutex m_heartbeatLock;
  std::condition_variable m_heartbeatWake;
  bool m_heartbeatStop = false;
  std::unique_ptr<std::thread> m_heartbeat;
};

}  // namespace vnt
