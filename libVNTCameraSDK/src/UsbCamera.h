#pragma once
// A VNT camera on USB, independent of the USB library: every operation is a vendor control
// request through the one primitive `ioctl`, which the libusb binding supplies. On top of it
// sit the sensor and FPGA registers, I2C, GPIO lines, EEPROM and flash, the image pipeline of
// the FPGA (clock, control word, window, frame memory), the trigger register and the output
// lines, the guide port, FPGA configuration, and on board 107 a thermo-electric cooler with
// a regulation thread of its own.
//
// The board kind follows from the product magic stored in the camera. Family A (kinds 1 to 7
// and 100 to 107) carries an FPGA the host loads, with a PLL inside; family B (8, 9 and 300
// to 306) boots by itself. Kind 303 loads like family B but has family A's window, timing,
// frame memory and clock.
//
// Requests hold the recursive device mutex while they are on the wire; read-modify-writes of
// the trigger register and of the cooler register hold it throughout.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "libVNTCameraSDK/src/FpgaImages.h"
#include "libVNTCameraSDK/src/QSDevice.h"
#include "libVNTCameraSDK/src/Upgrade.h"

namespace vnt {

class CUsbCamera : public CQSDevice, public CUsbVendorIo {
 public:
  CUsbCamera(const char* symbolic_name, const char* description, const char* version);
  ~CUsbCamera() override;

  // The board kind of a stored product magic; 0 for a magic outside the table.
  static int KindOfMagic(uint32_t magic);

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
  int LoadFpga(SensorTypeE type, bool force) override;
  int GetDeviceType() override { return m_kind.load(); }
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
  int ResetDevice() override;
  int SetTriggerMode(int line, int signal_type) override;
  int SetOutputLineMode(int line, int mode) override;
  int SetTriggerFlag(int flag) override;
  int SetOutputLineValue(int line, int level) override;
  int SetOutputLinePulse(int line, unsigned period, unsigned width) override;
  int GetInputLineState(int line, int* state) override;
  int DeviceActionB() override;
  int PulseGuide(int direction, int duration) override;
  int SetCooler(int on) override;
  int SetTargetTemperature(float celsius) override;
  int GetTemperature(float* celsius) override;
  int GetCoolerPower(int* percent) override;
  int GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) override;
  int Upgrade(const char* path, Upgrade_Progress progress, void* context) override;
  int SetStreamValue(int kind, int value) override;
  int UnsupportedAction() override;

  // Further vendor requests.
  int GetFpgaId(uint16_t* id);
  int SetRegisterBusAddress(uint8_t address, uint8_t format);
  int CheckDeviceStatus();

  // The Spartan-6 PLL's lookup tables by feedback multiplier (1 to 64): three words of the
  // 40-bit lock entry (bits 39-32, 31-16, 15-0; `out` may be null), and the 10-bit filter
  // value (high or low bandwidth half).
  static void s6_pll_lock_lookup(uint8_t divide, uint16_t* out);
  static uint16_t s6_pll_filter_lookup(uint8_t divide, bool high_bandwidth);
  // The PLL's counter words: a divider at 50 % duty, the phase of a divider (thousandths of
  // a degree), and both in one 23-bit word.
  static uint32_t pll_divider_word(uint32_t divide);
  static uint32_t pll_phase_word(uint32_t divide, int32_t phase_mdeg);
  static uint32_t pll_counter_word(uint32_t divide, int32_t phase_mdeg);
  // The 23 reconfiguration registers (addresses 0x05-0x1A and 0x1D) as the PLL must hold
  // them for the dividers, from the values read out of it.
  static constexpr int kPllRegisters = 23;
  static const uint8_t kPllAddresses[kPllRegisters];
  static void PllRegisterImage(uint8_t m, uint8_t d, const uint8_t out_dividers[6],
                               const uint16_t read[kPllRegisters], uint16_t image[kPllRegisters]);

  // The FPGA images this device loads; the library's table by default.
  void SetFpgaImages(Fpga_Image_Source source);
  // How often the cooler regulates; 3 s by default. Set before the cooler starts.
  void SetCoolerPeriod(std::chrono::milliseconds period) { m_coolerPeriod = period; }

 protected:
  // The kind follows from the stored product magic; every known kind loads its FPGA (or
  // checks its identity) before the sensor driver is made.
  int LoadFpgaFirstFlag(const CameraProperty& block) override;
  // Ends a running cooler thread; a transport calls it before its own part goes away.
  void StopCoolerThread();

  // Requests answering one status byte that must equal `expected`.
  int status_request(uint8_t request, uint16_t value, uint16_t index, uint8_t expected);
  // The out request with data.
  int out_request(uint8_t request, uint16_t value, uint16_t index, const void* data,
                  uint16_t length);

  std::recursive_mutex m_devLock;

 private:
  // 16-bit register reads answer value low, value high and the status byte 8.
  int read_reg16(uint8_t request, uint16_t reg, uint16_t* value);
  int aux_write(uint16_t reg, uint16_t value);
  int aux_read(uint16_t reg, uint16_t* value);
  uint16_t trigger_register() const;
  // Read-modify-write of the trigger register's fields under the device mutex.
  template <typename Change>
  int change_trigger(Change&& change);
  // Read-modify-write of register 38 under the device mutex.
  int change_cooler_register(uint16_t clear, uint16_t set, uint16_t* now = nullptr);
  int set_output_function(int line, uint16_t function);
  // Where an output line's delay or width goes: the high register of each line's 32-bit pair,
  // and on the boards with 24-bit lines the register of the low 16 bits and which byte of
  // register 7 takes bits 23-16.
  struct Line_Time_Registers {
    uint16_t line0, line1, low_16;
    bool high_byte;
  };
  int set_line_time(int line, uint32_t value, const Line_Time_Registers& regs);
  int write_pll(uint8_t address, uint16_t value);
  int read_pll(uint8_t address, uint16_t* value);
  bool pll_locked();
  int load_family_b();
  int load_family_a(SensorTypeE sensor);
  int program_config_flash(std::span<const uint8_t> image);
  void cooler_thread();

  std::atomic<int> m_kind{0};
  std::atomic<float> m_targetTemperature{0.0f};
  Fpga_Image_Source m_fpgaImages;
  std::chrono::milliseconds m_coolerPeriod{3000};
  std::mutex m_coolerThreadLock;  // guards m_coolerThread
  std::unique_ptr<std::thread> m_coolerThread;
  std::mutex m_coolerWaitLock;  // guards m_coolerStop
  std::condition_variable m_coolerWake;
  bool m_coolerStop = false;
};

}  // namespace vnt
