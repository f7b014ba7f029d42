#pragma once
// One Morane camera: its model and device family, its USB handle, the capabilities read at
// open, its exposure state and its last error. The family (1 to 5) decides how every
// operation reaches the camera:
//   1  commands "HSC" + code over I2C address 0x40, replies and pixels on the parallel channel
//   2  commands "C\0M\0D\0" + code on bulk OUT 0x02, little-endian words, parallel channel
//   3  no commands: SPI registers and IO lines of the bridge, descriptor in EEPROM
//   4  no bridge: 32-bit camera registers by vendor control requests, 8-bit pixels on 0x81
//   5  commands "CMD" + code exchanged through bridge request 6, big-endian words
// Families 1, 2, 3 and 5 carry a USB bridge that gets its firmware at every open and is then
// driven with short requests on bulk 0x04 (replies on 0x86, parallel data on 0x88).
//
// The sources are split by concern: moraneccdusb.cpp (discovery, object, capabilities),
// MoraneCameraImpl_Transport.cpp (bridge, command layer, housekeeping),
// MoraneCameraImpl_Open.cpp, MoraneCameraImpl_Exposure.cpp, MoraneCameraImpl_Accessories.cpp.

#include <libusb.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdk/morane/Morane_Camera_Lock.h"
#include "sdk/morane/Morane_Device_Data.h"
#include "sdk/morane/moraneccdusb.h"

class MoraneCameraImpl final : public MoraneCamera {
 public:
  MoraneCameraImpl(libusb_device* device, const char* name, int family);
  ~MoraneCameraImpl() override;
  MoraneCameraImpl(const MoraneCameraImpl&) = delete;
  MoraneCameraImpl& operator=(const MoraneCameraImpl&) = delete;

  const char* getName() override;
  bool open() override;
  void close() override;
  bool setParam(int id, long value) override;
  long getParam(int id) override;
  bool getCapabilities(const char** name, int* family, bool* hasShutter, bool* hasGuidePort,
                       bool* has8BitMode, bool* hasFilterWheel, int* gpioLineCount,
                       int* pixelCountX, int* pixelCountY, double* pixelSizeX,
                       double* pixelSizeY, int* maxBinX, int* maxBinY, int* tempSensorCount,
                       int* coolerType, int* colourType, int* offsetX, int* offsetY,
                       bool* supportsLongExposure, double* minShortExposure,
                       double* maxShortExposure) override;
  bool getCapabilitiesRecord(const char** name, int* family,
                             MoraneCapabilities* capabilities) override;
  bool getTemperatureSensorStatus(int sensor, float* degrees) override;
  bool getCoolingStatus(int* state, float* target, float* powerPercent) override;
  bool setCooling(float value) override;
  bool initiateWarmUp() override;
  bool getFilterWheelStatus(int* count, bool* moving, int* current, int* target) override;
  bool setFilter(int filter) override;
  bool setPreviewMode(bool on) override;
  bool set8BitMode(bool on) override;
  bool setDarkFrameMode(bool on) override;
  bool startExposure(bool exposureFlag) override;
  bool abortExposure() override;
  bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
               unsigned ybin) override;
  bool readCCD(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
               unsigned ybin, double seconds) override;
  bool getImage(uint16_t* buffer, int pixels) override;
  bool shutter(bool open) override;
  bool setGuideRelays(uint16_t bits) override;
  bool setGPIODirection(uint16_t mask) override;
  bool getGPIO(uint16_t* state) override;
  bool setGPIO(uint16_t state) override;
  bool getGain(int* gain, int* offset) override;
  bool setGain(int gain, int offset) override;
  uint64_t readDelayMicros(double seconds) override;
  unsigned imageWidth(unsigned width, unsigned bin) override;
  unsigned imageHeight(unsigned height, unsigned bin) override;
  unsigned getSerialNumber() override;
  unsigned getVersionMajor() override;
  unsigned getVersionMinor() override;
  const char* getLastError() override;

 private:
  struct Window {
    unsigned x = 0, y = 0, width = 0, height = 0, xbin = 0, ybin = 0;
  };

  // --- fields ---
  const char* name;
  int family;
  bool hasShutter = false;
  bool hasGuidePort = false;
  bool has8BitMode = false;
  bool hasFilterWheel = false;
  bool hasGpio = false;
  int pixelCountX = 0, pixelCountY = 0;
  double pixelSizeX = 0, pixelSizeY = 0;  // micrometres
  int maxBinX = 0, maxBinY = 0;
  int tempSensorCount = 0;
  int tempSensorType = 0;  // 1: 10-bit sensor, 2: 12-bit sensor, 0: none reported
  int gpioLineCount = 0;
  int coolerType = COOLER_NONE;
  int colourType = 0;
  int offsetX = 0, offsetY = 0;  // Bayer phase
  int minCoolerPower = 0, maxCoolerPower = 0;
  uint64_t vregClearTime = 0;  // family 5: microseconds before the readout
  std::atomic<bool> exposureStarted{false};
  std::atomic<bool> imageReady{false};
  uint64_t quickerStartExposureDelay = 200000;  // microseconds, family 3
  uint64_t quickerReadCCDDelay = 100000;        // microseconds, family 3
  int64_t maxPacketSize = 25165824;             // most bytes asked of one bulk read
  uint16_t guideRelayBits = 0;                  // family 3: guide bits of SPI register 2
  bool exposureFlag = false;
  std::atomic<bool> previewMode{false};
  std::atomic<bool> eightBitMode{false};
  std::atomic<bool> darkFrameMode{false};
  bool pcCds = false;  // family 3: the host subtracts the two samples of each pixel
  Window window;       // of the last readCCD
  int prechargeOffset = 0;
  libusb_device_handle* handle = nullptr;
  libusb_device* device;
  unsigned transferTimeout = 30000;  // ms, every bulk transfer
  Morane::Camera_Lock lock;
  int openRetries = 0;
  uint32_t serialNumber = 0;
  unsigned versionMajor = 0, versionMinor = 0;
  std::atomic<const char*> lastError{"No error"};

  // Kept between open and readout.
  uint16_t eepromProductId = 0;
  bool readoutEightBit = false;  // 8-bit mode of the pending readout
  // The whole binned frame of families 3 and 4, kept so that a download allocates nothing.
  std::unique_ptr<uint16_t[]> frameBuffer;
  size_t frameBufferPixels = 0;

  // Why an open cannot go on: the device data it would send is only a placeholder.
  static constexpr const char* kNoBridgeFirmware =
      "The camera maker's bridge firmware is not shipped with this program";
  static constexpr const char* kNoParallelBlocks =
      "The camera maker's parallel-interface configuration is not shipped with this program";

  bool fail(const char* text);
  bool isOpen() const { return handle != nullptr; }
  uint16_t* frameStorage(size_t pixels);

  // --- transport (MoraneCameraImpl_Transport.cpp); no lock of their own ---
  bool bulkWrite(uint8_t endpoint, const uint8_t* data, int length);
  bool bulkRead(uint8_t endpoint, size_t n, uint8_t* buffer);
  bool bridgeRequest(uint8_t code, bool replyFlag, uint8_t value, uint16_t argA, uint16_t argB,
                     const uint8_t* payload, uint8_t* reply, uint32_t payloadLength, uint32_t n);
  bool parRead(uint8_t* buffer, uint32_t n);
  bool parWrite(const uint8_t* frame, int length);
  bool setParTimeout(uint16_t ms);
  bool i2cSetTimeout(uint16_t ms);
  bool i2cSetSpeed(uint8_t speed);
  bool i2cWrite(uint8_t address, const uint8_t* data, int length);
  bool i2cRead(uint8_t address, uint8_t* buffer, uint32_t n);
  bool eepRead(unsigned address, uint8_t* buffer, uint32_t n);
  bool sendPortPairs(uint8_t code, const uint8_t (&pairs)[10]);
  bool setPortDirection(int port, uint8_t value);
  bool setPortState(int port, uint8_t value);
  bool setIODir(int line, bool output);
  bool setIOState(int line, bool high);
  bool getIOState(int line, int* out);
  bool spiInit();
  bool spiWrite(int reg, unsigned value);
  bool parInit(int kind);
  bool parInitBlock(const Morane::Device_Image& block);

  bool sendCommand(uint8_t code, const uint8_t* payload, uint8_t* reply, int payloadLength,
                   int replyLength);
  bool sendSimpleCommand(uint8_t code);
  bool sendWordCommand(uint8_t code, uint16_t word);
  bool sendWordQuery(uint8_t code, uint16_t word, uint8_t* reply, int replyLength);

  bool readInfo(uint8_t* buffer, uint32_t n);
  bool readInfoWord(unsigned* out);
  bool readInfoString(uint8_t* buffer, int size);

  bool writeFW();
  void flush();
  bool ping();
  bool appInit();
  bool setADC();

  bool writeRegister(uint32_t address, uint32_t value);
  uint32_t readRegister(uint32_t address);
  bool writeAbsValue(uint32_t address, float value);
  float readAbsValue(uint32_t address);

  // --- open (MoraneCameraImpl_Open.cpp) ---
  enum class Open_Outcome { opened, failed, retry };
  Open_Outcome openDevice();
  const char* missingDeviceData() const;
  Open_Outcome openFamily1(bool preliminary);
  bool openFamily2(bool preliminary);
  bool openFamily3(bool preliminary);
  bool openFamily4(bool preliminary);
  bool openFamily5(bool preliminary);
  bool readInfoStream(unsigned* flags);
  bool readColourInfo();
  bool readSerialFromEeprom();
  bool readCoolingCapabilities();
  bool readTemperatureSensors();
  bool waitForFilterWheel(bool allSucceeded);
  bool parseDescriptor(const uint8_t (&descriptor)[64]);
  bool parseInformationBlock(const uint8_t (&block)[128]);
  void forgetHandle();

  // --- exposure (MoraneCameraImpl_Exposure.cpp) ---
  bool windowValid(unsigned x, unsigned y, unsigned width, unsigned height, unsigned xbin,
                   unsigned ybin) const;
  void encodeRecord(uint8_t* record, int code, unsigned x, unsigned y, unsigned width,
                    unsigned height, unsigned xbin, unsigned ybin, uint16_t mode) const;
  void encodeRecordFamily1(uint8_t (&record)[13], int code, unsigned x, unsigned y,
                           unsigned width, unsigned height, unsigned xbin, unsigned ybin) const;
  bool downloadFamily3(uint16_t* buffer);
  bool downloadFamily4(uint16_t* buffer);
  bool downloadParallel(uint16_t* buffer, size_t pixels);
  void endPendingReadout();

  // --- accessories (MoraneCameraImpl_Accessories.cpp) ---
  bool readSensorStatus(int sensor, float* degrees);
  bool readFilterWheel(int* count, bool* moving, int* current, int* target);
  bool readAdcRecord(uint8_t (&record)[16]);
  float rawToTemperature(unsigned raw) const;
  bool temperatureToRaw(float degrees, uint16_t* raw) const;
};
