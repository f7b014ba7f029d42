#pragma once
// Simulated VNT cameras behind the library's device seam. A Sim_Vnt_Hardware is one camera
// on the bus: its EEPROM and serial flash in RAM (the flash erases in 4096-byte units to
// 0xFF and a write can only clear bits, as NOR flash does), its firmware version (0x1201
// EEPROM camera, 0x1301 USB3 flash camera, 0x2001 GigE flash camera), link state and alive
// answer, and faults injected into reads, writes and erases. Every scan makes a new
// Sim_Vnt_Camera device object over the hardware, as the real factories do; the hardware
// keeps what was stored. A Sim_Vnt_Bus holds the plugged cameras and Sim_Vnt_Factory scans it.
//
// Streaming: an open stream has a producer thread that fills the session's frame pool the
// way the transports do (empty frame, prepare, fill, image information, full frame; a lost
// frame goes back empty and is counted). It sends at the hardware's frame interval while the
// receiver runs (StartCapture), the camera's output is on (StartStream) and the camera is
// plugged and producing; in software-trigger mode one frame per trigger, in hardware-trigger
// mode one per fired trigger. The hardware can lose the next frames, store a stream status
// such as -38, and counts reopened streams and every device call it was asked.
//
// Sensor drivers: the camera records every register, GPIO, clock, FPGA and trigger call a
// driver makes (as "Name(arguments)", in order, with the driver's pauses as "Sleep(ms)"), keeps
// the sensor and FPGA registers it was given and answers reads from them, and fails any call
// a test names, by the start of its text.
//
// Upgrades: the device's Upgrade runs the library's choice of upgrader, as the transports
// do; the flash is as large as the library's table says for the camera's class, and the
// vendor requests of a USB2 camera reach its scripted programmable parts, which record
// every request and every pause.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Upgrade.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"
#include "sim/Sim_Vnt_Upgrade_Parts.h"

namespace Sim {

enum class Vnt_Fault_Op {
  eeprom_read,
  eeprom_write,
  flash_read,
  flash_write,
  flash_erase,
  firmware_read
};
// fail: nothing happens and the call fails; short_transfer: the first half of the transfer
// (or of the erase unit) happens and the call fails; corrupt: the call succeeds but one byte
// in the middle is wrong (an erase leaves the unit's first byte as it was).
enum class Vnt_Fault_Kind { fail, short_transfer, corrupt };

struct Vnt_Fault {
  Vnt_Fault_Op op;
  Vnt_Fault_Kind kind;
  int skip = 0;   // matching calls that pass before the fault strikes
  int count = 1;  // calls it then strikes
};

// What a camera stores about itself.
struct Vnt_Identity {
  std::string serial = "SIM0001";
  std::string serial1 = "KIND1";
  std::string serial2 = "KIND2";
  std::string friendly_name = "Sim camera";
  std::string product_series = "VNT-SIM";
  std::string product_name = "VNT-C29A";
  std::string port_type = "USB3.0";
  uint32_t mono_cfg = 0;
  uint32_t device_id = 0x00420001;  // product code 0x42, layout-0 sensor type 1
  int32_t sensor_type = 1;
};

// A valid parameter block (marker 468 = 1, version 0x100A) with plain ranges and masks.
vnt::CameraProperty vnt_property_block();

class Sim_Vnt_Hardware {
 public:
  static constexpr size_t kEepromSize = 0x8000;
  static constexpr uint32_t kEraseUnit = 4096;

  // Stores the identity and the block in the record kind the firmware version implies
  // (EEPROM layout 1 unless `eeprom_layout0`; GigE 4 MB addresses for "v3.0").
  Sim_Vnt_Hardware(uint16_t firmware, const Vnt_Identity& identity,
                   const vnt::CameraProperty& block, std::string hardware_version = "",
                   bool eeprom_layout0 = false);

  std::string symbolic_name() const;
  // Bytes of flash: the library's size for the camera's class (2 MiB for EEPROM cameras).
  size_t flash_size() const { return m_flash.size(); }

  // Device-side operations, with faults applied.
  int eeprom_read(uint32_t address, void* out, int length);
  int eeprom_write(uint32_t address, const void* data, int length);
  int flash_erase(uint32_t address);
  int flash_read(uint32_t address, uint16_t length, void* out);
  int flash_write(uint32_t address, uint16_t length, const void* data);
  int firmware_version(uint16_t* out);

  void add_fault(const Vnt_Fault& fault);
  void clear_faults();

  // Direct access to the memories, bypassing faults (test inspection and set-up).
  std::vector<uint8_t> eeprom_bytes(uint32_t address, size_t length);
  std::vector<uint8_t> flash_bytes(uint32_t address, size_t length);
  void poke_eeprom(uint32_t address, const void* data, size_t length);
  void poke_flash(uint32_t address, const void* data, size_t length);
  void write_flash_pages(const Vnt_Identity& identity, const vnt::CameraProperty& block);

  const uint16_t firmware;
  const std::string hardware_version;
  uint8_t bus = 1;
  uint8_t address = 1;
  uint16_t fpga_version = 0x1234;
  int device_type = 0;
  std::atomic<bool> alive{true};
  std::atomic<uint8_t> link_state{0};  // nonzero: the camera reports itself in use
  std::atomic<int> load_fpga_first{0};
  std::atomic<int> load_fpga_result{0};
  std::atomic<int> load_fpga_calls{0};
  std::atomic<int> eeprom_writes{0};
  std::atomic<int> flash_writes{0};
  std::atomic<int> flash_erases{0};
  // Nonzero: the firmware version the camera reports from now on (it opened with its own).
  std::atomic<uint16_t> reported_firmware{0};
  // The programmable parts behind the vendor requests, and the upgrade's pauses.
  Sim_Vnt_Upgrade_Parts upgrade_parts;

  // Streaming.
  using Frame_Pattern =
      std::function<void(uint8_t* image, const vnt::stImageInfo& info, int frame_number)>;
  // Fills every frame's image; by default each byte is the frame number's low byte.
  void set_pattern(Frame_Pattern pattern);
  void fill(uint8_t* image, const vnt::stImageInfo& info, int frame_number);
  // One frame in hardware-trigger mode.
  void fire_trigger();
  std::atomic<int> frame_interval_us{2000};
  std::atomic<bool> producing{true};      // false: the camera sends nothing
  std::atomic<int> lose_frames{0};        // the next n frames fail after their data arrived
  std::atomic<int> stream_status{0};      // nonzero: the stream stores it once, e.g. -38
  std::atomic<bool> frame_header{false};  // a 16-byte header precedes the image
  std::atomic<bool> soft_trigger_supported{true};
  std::atomic<int> start_capture_result{0};
  std::atomic<int> packet_delay_result{vnt::CAMERA_STATUS_NOT_SUPPORTED};
  std::atomic<int> hardware_triggers{0};
  std::atomic<int> frames_sent{0};
  std::atomic<int> frames_lost{0};
  std::atomic<int> no_free_buffer{0};
  std::atomic<bool> cooled{false};      // without a cooler its operations answer -4
  std::atomic<bool> guide_port{false};  // without a guide port guiding answers -4
  std::atomic<float> temperature{-12.34f};
  std::atomic<int> cooler_power{40};

  // Registers as the drivers left them; reads of a register never written answer 0.
  uint16_t sensor_reg(uint16_t reg);
  uint32_t fpga_reg(uint16_t reg);
  void set_sensor_reg(uint16_t reg, uint16_t value);
  void set_fpga_reg(uint16_t reg, uint32_t value);
  // The next `count` device calls whose text starts with `prefix` fail with `status`, after
  // `skip` of them passed.
  void fail_call(std::string prefix, int status, int skip = 0, int count = 1);
  // Records the call and gives the status it fails with, 0 when none.
  int device_call(std::string call);
  // The trigger register's fields as the drivers wrote them.
  uint16_t trigger_fields[4] = {0, 0, 0, 0};

  // Every device call the session made, as "Name(arguments)", in order.
  void record(std::string call);
  // Runs on the calling thread after every recorded call, outside the hardware's locks, so a
  // test can hold a call inside the camera; null removes it.
  using Call_Hook = std::function<void(const std::string& call)>;
  void set_call_hook(Call_Hook hook);
  std::vector<std::string> calls();
  // Calls whose text starts with `prefix`.
  int count(const std::string& prefix);
  void clear_calls();

 private:
  std::optional<Vnt_Fault_Kind> take_fault(Vnt_Fault_Op op);
  struct Call_Fault {
    std::string prefix;
    int status, skip, count;
  };

  std::mutex m_callLock;
  std::vector<std::string> m_calls;
  std::shared_ptr<const Call_Hook> m_callHook;
  std::mutex m_patternLock;
  Frame_Pattern m_pattern;
  std::mutex m_lock;
  std::vector<uint8_t> m_eeprom;
  std::vector<uint8_t> m_flash;
  std::vector<Vnt_Fault> m_faults;
  std::mutex m_regLock;
  std::map<uint16_t, uint16_t> m_sensorRegs;
  std::map<uint16_t, uint32_t> m_fpgaRegs;
  std::vector<Call_Fault> m_callFaults;
};

class Sim_Vnt_Camera : public vnt::CQSDevice, public vnt::CUsbVendorIo {
 public:
  explicit Sim_Vnt_Camera(std::shared_ptr<Sim_Vnt_Hardware> hardware);
  ~Sim_Vnt_Camera() override;

  Sim_Vnt_Hardware& hardware() { return *m_hw; }
  bool is_open() const { return m_open; }
  using vnt::CQSDevice::cached_dev_info;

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
  int FpgaConfigBegin() override;
  int FpgaConfigEnd() override;
  int FpgaConfigWrite(const uint8_t* data, int length) override;
  int LoadFpga(vnt::SensorTypeE type, bool force) override;
  int GetDeviceType() override;
  int EepromWrite(uint32_t address, const void* data, int length) override;
  int EepromRead(uint32_t address, void* out, int length) override;
  int FlashCommand(uint32_t address, uint8_t command) override;
  int FlashRead(uint32_t address, uint16_t length, void* out) override;
  int FlashWrite(uint32_t address, uint16_t length, const void* data) override;
  int SetupClock(uint8_t m, uint8_t d, uint8_t o0, uint8_t o1, uint8_t o2, uint8_t o3,
                 uint8_t o4, uint8_t o5) override;
  int SetClockEnable(uint8_t enable) override;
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
  // Recorded, not waited.
  void Sleep(uint32_t ms) override;

  // transport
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
  int OpenStream(vnt::CFrameBucketProducer* producer, vnt::CameraInitParam* param) override;
  int CloseStream() override;
  int GetLinkInfo(vnt::tDevLinkInfo* out) override;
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
  int GetDeviceInfo(vnt::tDevInfo* info, vnt::DeviceMiscInfo* misc) override;
  int Upgrade(const char* path, vnt::Upgrade_Progress progress, void* context) override;
  int SetStreamValue(int kind, int value) override;
  int UnsupportedAction() override;
  int SetPacketDelay(int delay) override;
  int PulseGuide(int direction, int duration) override;
  int SetCooler(int on) override;
  int SetTargetTemperature(float celsius) override;
  int GetTemperature(float* celsius) override;
  int GetCoolerPower(int* percent) override;

  // Sensor operations, recorded and passed on to the sensor driver.
  int SetExposureLines(unsigned lines) override;
  int SetExposure(double us) override;
  int SetAnalogGain(int gain) override;
  int SetBlackLevel(int level) override;
  int SensorStartCapture() override;
  int SensorStopCapture() override;
  int SetTriggerSource(int source) override;
  int SoftTrigger() override;
  int SetRoi(int x, int y) override;

  // The USB transport's vendor requests.
  int ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length, void* in_buffer,
            uint16_t out_length, const void* out_buffer) override;

  bool streaming();

 protected:
  int LoadFpgaFirstFlag(const vnt::CameraProperty& block) override;

 private:
  void stream_thread(std::stop_token stop);
  void send_frame(vnt::CFrameBucketProducer* producer, int number);
  void stop_stream_thread();

  std::shared_ptr<Sim_Vnt_Hardware> m_hw;
  std::atomic<bool> m_open{false};

  std::mutex m_streamLock;
  std::condition_variable_any m_streamWake;
  vnt::CFrameBucketProducer* m_producer = nullptr;
  bool m_receiving = false;
  bool m_outputOn = false;
  int m_triggerSource = 0;
  int m_softTriggers = 0;
  std::unique_ptr<std::jthread> m_streamThread;
};

// The cameras plugged into the simulated bus; an unplugged camera stops answering.
class Sim_Vnt_Bus {
 public:
  void plug(std::shared_ptr<Sim_Vnt_Hardware> camera);
  void unplug(const std::shared_ptr<Sim_Vnt_Hardware>& camera);
  void unplug_all();
  std::vector<std::shared_ptr<Sim_Vnt_Hardware>> cameras();

 private:
  std::mutex m_lock;
  std::vector<std::shared_ptr<Sim_Vnt_Hardware>> m_cameras;
};

class Sim_Vnt_Factory : public vnt::CCameraFactory {
 public:
  explicit Sim_Vnt_Factory(std::shared_ptr<Sim_Vnt_Bus> bus) : m_bus(std::move(bus)) {}

  int Scan(std::vector<vnt::Device_Ref>& devices) override;
  int ScanDeviceList(std::list<vnt::Device_Ref>& devices) override;
  int Scan_withfd(std::vector<vnt::Device_Ref>& devices, int32_t count, const int32_t* fds,
                  const int32_t* ids, const char* const* paths) override;

  std::atomic<int> scans{0};
  std::atomic<int> list_scans{0};
  std::atomic<int> fd_scans{0};

 private:
  std::shared_ptr<Sim_Vnt_Bus> m_bus;
};

// The bus behind the factory of the library's process-wide camera manager, and the maker that
// hands the manager a factory over it; `global_factories_made` counts the factories made.
Sim_Vnt_Bus& vnt_global_bus();
std::unique_ptr<vnt::CCameraFactory> make_vnt_global_factory();
extern std::atomic<int> global_factories_made;

}  // namespace Sim
