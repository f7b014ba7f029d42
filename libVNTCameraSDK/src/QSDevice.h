#pragma once
// One physical camera of the VNT family, independent of its transport. The transports derive
// from it and supply the input and output; the base keeps the identity, the stored-record
// object, the sensor driver and the records read while the device opens, and forwards the
// sensor and stored-record operations. Managers hold devices through shared pointers.

#include <cstdint>
#include <memory>
#include <mutex>

#include "libVNTCameraSDK/src/CameraCapability.h"
#include "libVNTCameraSDK/src/SensorInf.h"
#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

class CStorageData;
class CFrameBucketProducer;
struct tNetConfig;

using Upgrade_Progress = void (*)(int percent, void* context);

// The pauses a device makes between requests (sensor power-up, FPGA configuration, clock
// lock); the real one sleeps, tests count them instead.
class Device_Waits {
 public:
  virtual ~Device_Waits() = default;
  virtual void sleep_ms(uint32_t ms);
};

// What the sensor driver and the stored-record object may ask of the device. Register values
// are 16 bits on USB boards and 32 bits on GigE boards.
class imginf {
 public:
  virtual ~imginf();

  virtual int GetFirmwareVersion(uint16_t* out) = 0;
  virtual int GetFpgaVersion(uint16_t* out) = 0;
  // Selects the sensor bus: `address` is the sensor's bus address, `value` the register
  // format (high four bits bytes per value, low four bits bytes per address).
  virtual int WriteSensorReg8(uint16_t address, uint8_t value) = 0;
  virtual int WriteSensorReg(uint16_t address, uint16_t value) = 0;
  // `pairs` holds `count` register, value pairs, written in order; register 0xFFFF pauses for
  // value milliseconds. The first failure ends the list.
  virtual int WriteSensorRegs(const uint16_t* pairs, int count) = 0;
  virtual int ReadSensorReg(uint16_t address, uint16_t* value) = 0;
  virtual int WriteFpgaReg(uint16_t address, uint32_t value) = 0;
  virtual int WriteFpgaRegs(const uint32_t* pairs, int count) = 0;
  virtual int ReadFpgaReg(uint16_t address, uint32_t* value) = 0;
  virtual int I2CWrite(uint8_t device, const uint8_t* data, int length) = 0;
  virtual int I2CRead(uint8_t device, uint8_t* out, int length) = 0;
  // Command type 2 reads `length` bytes into `buffer`, type 3 sends them; other types carry
  // no data.
  virtual int I2CCommand(uint8_t type, void* buffer, uint8_t length) = 0;
  virtual int SetGpio(int pin, int level) = 0;
  // Direction 0 makes the pin an output, 1 an input.
  virtual int SetGpioDirection(int pin, int direction) = 0;
  virtual int GetGpio(int pin, int* level) = 0;
  virtual int FpgaConfigBegin() = 0;
  virtual int FpgaConfigEnd() = 0;
  virtual int FpgaConfigWrite(const uint8_t* data, int length) = 0;
  // -59 when there is no FPGA image for the sensor type.
  virtual int LoadFpga(SensorTypeE type, bool force) = 0;
  virtual int GetDeviceType() = 0;
  virtual int EepromWrite(uint32_t address, const void* data, int length) = 0;
  virtual int EepromRead(uint32_t address, void* out, int length) = 0;
  // Command 0 erases the flash erase unit that holds the address.
  virtual int FlashCommand(uint32_t address, uint8_t command) = 0;
  virtual int FlashRead(uint32_t address, uint16_t length, void* out) = 0;
  virtual int FlashWrite(uint32_t address, uint16_t length, const void* data) = 0;

  // The board's image pipeline, as the sensor drivers program it.
  // Sensor clock from a multiplier, an input divider and six output dividers.
  virtual int SetupClock(uint8_t multiplier, uint8_t divider, uint8_t out0, uint8_t out1,
                         uint8_t out2, uint8_t out3, uint8_t out4, uint8_t out5) = 0;
  // 0 stops the sensor clock.
  virtual int SetClockEnable(uint8_t enable) = 0;
  // The sensor data-path control word (bits 4 and 5: data width).
  virtual int SetFpgaControl(uint16_t word) = 0;
  // Crop start, output size, sensor window and bits per pixel of the frame.
  virtual int SetFpgaRoi(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                         uint16_t window_width, uint16_t window_height,
                         uint8_t bits_per_pixel) = 0;
  virtual int SetFpgaLineTiming(uint16_t frame_length, uint16_t line_length,
                                uint8_t sync_width) = 0;
  // The FPGA frame memory: base, a whole number of frames, frame size and bin code.
  virtual int SetFrameBuffer(uint32_t base, uint32_t total_bytes, uint32_t frame_bytes,
                             uint8_t bin_code) = 0;
  virtual int SetStreamPixelFormat(uint32_t format) = 0;
  virtual int SetTriggerTiming(uint16_t first, uint16_t second) = 0;
  // The trigger register's fields: a 10-bit output-line field, a 3-bit input mode, a flag and
  // the enable bit.
  virtual int SetTriggerConfig(uint16_t output_field, uint16_t mode, uint16_t flag,
                               uint16_t enable) = 0;
  // Null outputs are skipped.
  virtual int GetTriggerConfig(uint16_t* output_field, uint16_t* mode, uint16_t* flag,
                               uint16_t* enable) = 0;
  virtual int SoftTriggerPulse() = 0;
  // A pause of the sensor's power-up or set-up sequence.
  virtual void Sleep(uint32_t ms) = 0;
};

class CQSDevice : public imginf, public std::enable_shared_from_this<CQSDevice> {
 public:
  CQSDevice(const char* symbolic_name, const char* driver_name, const char* driver_version);
  ~CQSDevice() override;
  CQSDevice(const CQSDevice&) = delete;
  CQSDevice& operator=(const CQSDevice&) = delete;

  // The stored-record object; set while the device is open.
  CStorageData* GetEEPromData() const { return m_pEEPromData.get(); }
  int MakeDevInfo(tDevInfo* info);
  int LoadDefaultParam(CameraProperty* block);
  static void MakeMediaTypeArray(std::vector<tSdkBayerType>& array,
                                 const std::vector<uint32_t>& codes);

  virtual bool CheckAlive() = 0;
  virtual int GetSerialNumber(char out[32]);
  virtual int DevWriteSN(uint8_t* text, int kind);
  virtual int DevReadSN(uint8_t* out, int kind);
  virtual int DevSaveUserData(uint32_t offset, uint8_t* data, int length);
  virtual int DevLoadUserData(uint32_t offset, uint8_t* out, int length);
  virtual int DevGetFriendlyName(char* out);
  virtual int DevSetFriendlyName(char* text);

  virtual int StartStream() = 0;
  virtual int StopStream() = 0;
  // The trigger parameters 1 to 3 of the board: frames per trigger (0 counts as 1), the
  // input-line timing (the line is not used on USB) and the second timing value.
  virtual int SetTriggerFrameCount(int count) = 0;
  virtual int SetInputLineTiming(int line, int value) = 0;
  using imginf::SetTriggerTiming;
  virtual int SetTriggerTiming(int value) = 0;
  // Output lines 0 and 1: the source (0 or 1) of the line, its delay, its active level
  // (nonzero: high) and its pulse width.
  virtual int SetOutputLineSelect(int line, int value) = 0;
  virtual int SetOutputLineDelay(int line, int value) = 0;
  virtual int SetOutputLineLevel(int line, int value) = 0;
  virtual int SetOutputLineWidth(int line, int value) = 0;
  // The board's second trigger command.
  virtual int DeviceActionA() = 0;
  virtual int Open(int flags) = 0;
  virtual int Close() = 0;
  virtual int OpenStream(CFrameBucketProducer* producer, CameraInitParam* param) = 0;
  virtual int CloseStream() = 0;
  virtual int InitSensor(CameraInitParam* param);
  virtual int Standby(int on);
  virtual int GetLinkInfo(tDevLinkInfo* out) = 0;
  virtual int ResetDevice() = 0;
  virtual int GetDriverName(char* out);

  virtual int SetSensorTriggerMode(int mode);
  virtual int GetLineTime(int* ns);
  virtual int SetExposureLines(unsigned lines);
  virtual int SetExposure(double us);
  virtual int GetExposure(double* us);
  virtual int GetLineTimeUs(double* us);
  virtual int SensorExtra1(double value);
  virtual int GetFrameTime(double* us);
  virtual int SetFrameSpeed(int speed);
  virtual int GetFrameSpeed(int* speed);
  virtual int SensorExtra2(int* a, int* b);
  virtual int SensorExtra3();
  virtual int GetGainRange(int* min, int* max);
  virtual int SetAnalogGain(int gain);
  virtual int GetAnalogGain(int* gain);
  virtual int SetBlackLevel(int level);
  virtual int GetBlackLevel(int* level);
  virtual int SensorStartCapture();
  virtual int SensorStopCapture();
  virtual int SetTriggerSource(int source);
  virtual int SoftTrigger();
  virtual int GetSensorInfo(tSensorInfo* out);
  virtual int GetSensorConfig(SensorConfig* out);
  virtual int GetImageFormat(stImageInfo* out);
  virtual int SetResolution(ResolutionDesc* desc);
  virtual int GetResolution(ResolutionDesc* out);
  virtual int SetRoi(int x, int y);

  virtual bool IsSameDevice(const char* serial);
  virtual uint8_t GetLinkState();
  virtual int GetCameraCapability(CameraCapability* cap, tDevInfo* info, CameraProperty* property,
                                  DeviceMiscInfo* misc);
  virtual int DevSetProductName(char* text);
  virtual int DevGetProductName(char* out);
  virtual int DevSetProductSeries(char* text);
  virtual int DevGetProductSeries(char* out);
  virtual int DevGetDeviceID(uint32_t* out);
  virtual int DevSetDeviceID(uint32_t id);
  virtual int DevGetDevicePortType(char* out);
  virtual int DevSetDevicePortType(char* text);
  virtual int DevGetDeviceMonoCfg(uint32_t* out);
  virtual int DevSetDeviceMonoCfg(uint32_t value);
  virtual int DevGetSensorType(SensorTypeE* out);
  virtual int DevSetSensorType(SensorTypeE type);
  virtual const char* GetSymbolicName();
  virtual bool IsSameSymbolicName(const char* name);
  virtual bool IsSameDeviceObject(const CQSDevice* other);
  virtual int GetDriverVersion(char* out);

  virtual int StartCapture() = 0;
  virtual int StopCapture() = 0;
  // The trigger input's signal type 0 to 4 (the line is not used on USB).
  virtual int SetTriggerMode(int line, int signal_type) = 0;
  // Output line mode: 0 and 1 keep the line as it is, 2 periodic pulses, 255 off.
  virtual int SetOutputLineMode(int line, int mode) = 0;
  // Nonzero suspends triggering.
  virtual int SetTriggerFlag(int flag) = 0;
  // Drives the output line to a fixed level.
  virtual int SetOutputLineValue(int line, int level) = 0;
  virtual int SetOutputLinePulse(int line, unsigned period, unsigned width) = 0;
  // The state of output line 0.
  virtual int GetInputLineState(int line, int* state) = 0;
  virtual int DeviceActionB() = 0;
  virtual int GetNetConfig(tNetConfig* out);
  virtual int SetNetConfig(tNetConfig* config);
  virtual int SetPacketDelay(int delay);
  virtual int PulseGuide(int direction, int duration);
  virtual int SetCooler(int on);
  virtual int SetTargetTemperature(float celsius);
  virtual int GetTemperature(float* celsius);
  virtual int GetCoolerPower(int* percent);
  virtual int GetDeviceInfo(tDevInfo* info, DeviceMiscInfo* misc) = 0;
  virtual int GetDeviceProperty(CameraProperty* out);
  virtual int Upgrade(const char* path, Upgrade_Progress progress, void* context) = 0;
  // Kind 1 is the auxiliary parameter of the boards that have one.
  virtual int SetStreamValue(int kind, int value) = 0;
  virtual int UnsupportedAction() = 0;

  // Pauses go through this object; null restores the one that sleeps. The object must
  // outlive the device's use of it.
  void SetWaits(Device_Waits* waits);
  Device_Waits& waits() const { return *m_waits; }
  void Sleep(uint32_t ms) override { m_waits->sleep_ms(ms); }

 protected:
  // The first part of every transport's Open: makes the stored-record object, reads the
  // serial number, loads and patches the property block, stores the user-data size in it,
  // sets the load-FPGA-first flag and fills the device information. On failure the
  // stored-record object is destroyed again and the status returned.
  int OpenStoredRecords(const char* hardware_version);
  // Every transport's Close ends with this.
  void CloseStoredRecords();
  // Whether the FPGA image must be loaded before the sensor driver; transports read it from
  // the property block.
  virtual int LoadFpgaFirstFlag(const CameraProperty& block);

  const tDevInfo& cached_dev_info() const { return m_devInfo; }
  DeviceMiscInfo& cached_misc_info() { return m_miscInfo; }
  SensorInf* sensor() const { return m_sensor.get(); }

 private:
  char m_symbolicName[256];
  char m_driverName[256];
  char m_driverVersion[32];
  Device_Waits* m_waits;
  // The sensor driver's state is read by the frame receivers' threads (each frame's
  // description) while the session changes it.
  std::recursive_mutex m_sensorLock;
  std::unique_ptr<SensorInf> m_sensor;
  int32_t m_loadFpgaFirst = 0;
  SensorTypeE m_sensorType = 0;
  std::unique_ptr<CStorageData> m_pEEPromData;
  char m_serialNumber[33];
  CameraProperty m_property;
  tDevInfo m_devInfo;
  DeviceMiscInfo m_miscInfo;
};

}  // namespace vnt
