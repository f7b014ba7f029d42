#pragma once
// The transport every HVXCCD camera object talks through (HVXBASE derives from it): the
// camera's endpoints and interface kind, the register images of the older CCD cameras, the
// frame-read packet counters, the two per-camera mutexes, and the primitives over the device
// handle: vendor control requests, bulk transfers on the data and interrupt endpoints, the
// packet-wise frame read, the low-level command family of request 0xD1, FPGA, sensor and
// flash requests, the temperature conversions of the older coolers and in-place pixel
// conversions.
//
// Every operation takes the camera's device handle; the object does not keep it. `usbtype`
// picks the link: 3 USB, 5 PCIe (vendor requests travel as PCIe commands), anything else
// (the constructor's 1) reaches no device. Results are 0 for success and -1 for failure
// unless said otherwise.
//
// Every USB transfer holds the usb link mutex while it runs, and each has a time-out, so a
// silent camera never stalls its callers for good: vendor requests 5000 ms, bulk and
// interrupt transfers 3000 ms, a frame packet the exposure plus 5000 ms. A transfer that
// finds the device gone (-4, or -5 on a bulk transfer or clear-halt) flags the camera as
// lost: its `flagquit` is raised so every read loop ends.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/hvxccd/src/hvxccd.h"

struct libusb_device;

// Register image of the older CCD cameras; a member named regNN goes out at packet byte NN.
struct CcdRegisterBlock {
  uint8_t gain = 0;          // byte 0
  uint8_t offset = 0;        // byte 1
  uint32_t exposure = 0;     // bytes 2-4, milliseconds, bits 23..0 most significant first
  uint8_t HBIN = 0;          // byte 5
  uint8_t VBIN = 0;          // byte 6
  uint16_t LineSize = 0;     // bytes 7-8
  uint16_t VericalSize = 0;  // bytes 9-10
  uint16_t SKIP_TOP = 0;     // bytes 11-12
  uint16_t SKIP_BOTTOM = 0;  // bytes 13-14
  uint16_t reg15 = 0;
  uint16_t reg19 = 0;
  uint8_t reg22 = 0;
  uint8_t reg32 = 0;
  uint8_t speed = 0;  // byte 33
  uint8_t reg35 = 0;
  uint8_t reg36 = 0;
  uint8_t reg37 = 0;
  uint8_t reg38 = 0;
  uint8_t reg42 = 0;
  uint8_t reg46 = 0;
  uint16_t reg47 = 0;  // pixels read beyond LineSize x VericalSize
  uint8_t shuttermode = 0;  // byte 51
  uint8_t reg52 = 0;
  uint8_t reg58 = 0;
  uint16_t reg29 = 0;
  uint8_t reg63 = 0;
  uint8_t reg53lo = 0;  // byte 53, low nibble
  uint8_t reg53hi = 0;  // byte 53, high nibble
  uint8_t reg57 = 0;
};

// Register image of the Bio-CCD model; each member goes out at the packet byte of its name.
struct BioCcdRegisterBlock {
  uint16_t reg7 = 0;  // bytes 7-8
  uint16_t reg17 = 0;  // bytes 17-18
  uint8_t reg32 = 0;
  uint8_t reg36 = 0;
  uint8_t reg58 = 0;
  uint8_t reg33 = 0;
  uint8_t reg42 = 0;
  uint8_t reg60 = 0;
  uint8_t reg61 = 0;
  uint8_t reg59 = 0;
};

// The 64-byte answer of request 0xD2; multi-byte values come most significant byte first.
struct LowLevelStatus {
  uint8_t status0 = 0;
  uint32_t long1 = 0;
  uint32_t long5 = 0;
  uint8_t byte9 = 0, byte10 = 0, byte11 = 0, byte12 = 0;
  uint16_t word22 = 0;
  uint16_t word24 = 0;
  uint8_t byte17 = 0, byte18 = 0;
  uint32_t triple19 = 0;  // 24 bits
  double tenths13 = 0;    // signed 16-bit / 10
  double tenths15 = 0;
  uint16_t word28 = 0;
  uint16_t word30 = 0;
  uint8_t byte32 = 0, byte33 = 0;
  uint8_t bytes38[8] = {};
  uint8_t byte46 = 0, byte47 = 0;
  uint8_t bytes48[16] = {};
};

class HVXCAM {
 public:
  HVXCAM();
  virtual ~HVXCAM();
  HVXCAM(const HVXCAM&) = delete;
  HVXCAM& operator=(const HVXCAM&) = delete;

  CcdRegisterBlock ccdreg{};
  BioCcdRegisterBlock bioccdreg{};
  uint8_t usbep = 0x82;    // bulk IN endpoint of frame reads
  uint32_t intinlen = 4;   // bytes of a cooler read; at most 64
  uint8_t intoutep = 0x01;  // OUT endpoint of the interrupt commands
  uint32_t intinep = 0x81;  // IN endpoint of the cooler reads (low byte used)
  uint32_t psize = 0;       // packet size of a frame read
  uint32_t totalp = 0;      // packets of a frame
  uint32_t patchnumber = 0;
  std::atomic<uint32_t> readp{0};  // packets read so far; read by another thread
  uint8_t usbtype = 1;
  // A model's single-frame read is transferring a frame; read by the cooler and status
  // threads.
  std::atomic<uint8_t> isReadingOut{0};
  std::atomic<uint8_t> vrreadstatus{0};  // a frame read runs: cooler reads wait
  uint32_t singleframetimeout = 0;
  uint8_t trigermodeon = 0;

  // Serialises every transfer of this camera ("usb link").
  std::mutex usbLinkMutex;
  // The camera's API lock ("key"), taken by the flat API.
  std::mutex apiKeyMutex;

  // Device open and close (USB only; other kinds do nothing and answer 0).
  int openCamera(libusb_device* device, hvxccd_handle** handle);
  void closeCamera(hvxccd_handle* handle);
  // Closes a handle this object opened: before any slot holds it (an open the model
  // refuses), or at the close. A handle whose slot's live transfers are not all back from the
  // bus stays open, held with them: it is closed once they are back and the slot has let go
  // of it.
  void closeOpenedHandle(hvxccd_handle* handle);

  // Vendor control requests.
  int vendTXD_Ex(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                 const uint8_t* data, uint16_t length);
  int vendRXD_Ex(hvxccd_handle* handle, uint8_t request, uint16_t value, uint16_t index,
                 uint8_t* data, uint16_t length);
  int vendTXD(hvxccd_handle* handle, uint8_t request, const uint8_t* data, uint16_t length);
  int vendRXD(hvxccd_handle* handle, uint8_t request, uint8_t* data, uint16_t length);

  // Bulk transfers (USB only; other kinds answer -1). A short IN transfer counts as success.
  int iTXD_Ex(hvxccd_handle* handle, const uint8_t* data, uint32_t length, uint8_t endpoint);
  int iRXD_Ex(hvxccd_handle* handle, uint8_t* data, uint32_t length, uint8_t endpoint);
  int sendInterrupt(hvxccd_handle* handle, uint32_t length, const uint8_t* data);
  int readInterrupt(hvxccd_handle* handle, uint32_t length, uint8_t* data);
  void sendZeroByteOut(hvxccd_handle* handle);

  // Reads `count` packets of `packet_size` bytes from `usbep` into `destination` (which must
  // hold count x packet_size bytes), storing the packet index in `index` as it goes and the
  // count at the end. Each packet may take the exposure plus 5000 ms. Fails at the first
  // failing packet.
  int readUSB2B(hvxccd_handle* handle, uint8_t* destination, uint32_t packet_size,
                uint32_t count, std::atomic<uint32_t>* index, uint32_t exposure_ms);
  int HVX5IIIreadUSB2B(hvxccd_handle* handle, uint8_t* destination, uint32_t packet_size);
  int beginVideo(hvxccd_handle* handle);

  // Register-block uploads on request 0xB5; they compute the packet count and patch number
  // of the frame that follows.
  int sendRegisterHVXCCDOld(hvxccd_handle* handle, CcdRegisterBlock reg, uint32_t packet_size,
                            uint32_t* total_packets, uint32_t* patch_number);
  int sendRegisterHVXCCDNew(hvxccd_handle* handle, CcdRegisterBlock reg, uint32_t packet_size,
                            uint32_t* total_packets, uint32_t* patch_number);
  int sendRegisterBioCCD(hvxccd_handle* handle, BioCcdRegisterBlock reg);

  // Interrupt commands.
  int sendCoolerCommand(hvxccd_handle* handle, uint8_t pwm, uint8_t fan);
  int setBioCCDGain_INT(hvxccd_handle* handle, uint16_t gain);
  int setBioCCDExp_INT(hvxccd_handle* handle, uint32_t count);
  int setBioCCDLiveExp_INT(hvxccd_handle* handle, uint16_t count);
  int setBioCCDDigitalGain_INT(hvxccd_handle* handle, uint8_t gain);
  int setDisableGuider_INT(hvxccd_handle* handle);
  // Splits an exposure time into the long count and the line count of the Bio-CCD model.
  int getExpSetting(double time, double a, double b, double c, double d, uint32_t* long_count,
                    uint32_t* line_count);

  // Cooler sensor of the older cameras.
  uint16_t readCoolerAdc(hvxccd_handle* handle);
  double readChipTemperature(hvxccd_handle* handle);
  static double thermistorToCelsius(double r);
  static double celsiusToThermistor(double celsius);
  static double millivoltToCelsius(double millivolts);
  static double celsiusToMillivolt(double celsius);

  // Low-level commands: vendor write 0xD1 of a 16-byte payload (32 for A4_EX) whose first
  // byte is the command; multi-byte arguments most significant byte first.
  int LowLevelA0(hvxccd_handle* handle, uint8_t mode, uint16_t w1, uint16_t w2, uint8_t b);
  int LowLevelA1(hvxccd_handle* handle, uint8_t b);
  int LowLevelA2(hvxccd_handle* handle, uint8_t mode, uint16_t w1, uint16_t w2, uint16_t w3,
                 uint16_t w4);
  int LowLevelA3(hvxccd_handle* handle, uint32_t d);
  int LowLevelA4(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4,
                 uint16_t w5, uint16_t w6);
  int LowLevelA4_EX(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4,
                    uint16_t w5, uint16_t w6, uint16_t w7, uint16_t w8);
  int LowLevelA5(hvxccd_handle* handle, uint8_t b);
  int LowLevelA6(hvxccd_handle* handle, uint8_t b);
  int LowLevelA7(hvxccd_handle* handle, uint8_t b);
  int LowLevelA8(hvxccd_handle* handle, uint16_t w1, uint16_t w2, uint16_t w3, uint16_t w4,
                 uint16_t w5, uint16_t w6);
  int LowLevelA9(hvxccd_handle* handle, uint8_t b, uint32_t d);
  int LowLevelAB(hvxccd_handle* handle, uint8_t b);
  int LowLevelAC(hvxccd_handle* handle, uint8_t b1, uint8_t b2);
  int LowLevelAD(hvxccd_handle* handle);
  int LowLevelAE(hvxccd_handle* handle, uint8_t b);
  int LowLevelB0(hvxccd_handle* handle, uint8_t b);
  int LowLevelB1(hvxccd_handle* handle, uint8_t b, uint32_t d1, uint32_t d2);

  // FPGA, sensor, status and flash requests.
  void WriteTitanFPGA(hvxccd_handle* handle, uint8_t reg, uint8_t data);
  uint8_t readTitanFPGA(hvxccd_handle* handle, uint8_t reg);
  uint8_t readTitanFPGA1(hvxccd_handle* handle, uint8_t reg);
  void writeCmosRegister8(hvxccd_handle* handle, uint16_t reg, uint16_t data);
  int i2cWrite16(hvxccd_handle* handle, uint16_t reg, uint16_t data);
  // The register's value, or the read's (negative) result.
  int i2cRead16(hvxccd_handle* handle, uint16_t reg);
  int readLowLevelStatus(hvxccd_handle* handle, LowLevelStatus* status);
  int readDebugBlockD3(hvxccd_handle* handle, uint8_t* buffer);
  // Over USB the 64-byte block `item` (request 0xD5, index = item), copied only when it came
  // whole, so that an unanswered read leaves the caller's first byte as it set it (0, read as
  // "no answer"); over PCIe the card's fixed status command; without a link nothing is asked
  // and 0 answered.
  int readStatusD5(hvxccd_handle* handle, uint16_t item, uint8_t* buffer);
  int writeCommandD6(hvxccd_handle* handle, uint16_t item, const uint8_t* data);
  int readFlashPage(hvxccd_handle* handle, uint8_t* buffer, uint16_t page);
  int writeFlashPage(hvxccd_handle* handle, const uint8_t* buffer, uint16_t page);
  void initTitanFPGARegisters(hvxccd_handle* handle);

  // Byte extraction.
  static uint8_t highByte16(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
  static uint8_t lowByte16(uint16_t v) { return static_cast<uint8_t>(v); }
  static uint8_t byte3Of32(uint32_t v) { return static_cast<uint8_t>(v >> 24); }
  static uint8_t byte2Of32(uint32_t v) { return static_cast<uint8_t>(v >> 16); }
  static uint8_t byte1Of32(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
  static uint8_t byte0Of32(uint32_t v) { return static_cast<uint8_t>(v); }

  // In-place pixel conversions of a width x height frame.
  static void swapBytes16(uint8_t* buffer, uint32_t width, uint32_t height);
  static void swapPixelBytesA(uint8_t* buffer, uint32_t width, uint32_t height);
  static void swapPixelBytesB(uint8_t* buffer, uint32_t width, uint32_t height);
  static void swapShift12To16(uint8_t* buffer, uint32_t width, uint32_t height);
  static void swapShift14To16(uint8_t* buffer, uint32_t width, uint32_t height);
  // 8-bit pixels to 16-bit ones {0, byte}; destination may be the source, holding 2 bytes
  // per pixel.
  static void expand8To16(uint8_t* destination, const uint8_t* source, uint32_t width,
                          uint32_t height);
  // Rows of 1312 8-bit pixels less the mean of their 23 overscan pixels; other widths stay.
  static void subtractRowOverscan1312(uint8_t* buffer, uint32_t width, uint32_t height,
                                      double gain);

  // Diagnostics and stand-ins.
  static void DebugBufferInLine8(const uint8_t* buffer, uint32_t lines);
  static int CheckFlashConfigBuffCode(const uint8_t* buffer);
  static void prepareFlashBuffer(uint8_t* buffer);
  int ReadData_PCIE(hvxccd_handle* handle, uint8_t* buffer, uint32_t length, uint8_t endpoint);
  int WriteData_PCIE(hvxccd_handle* handle, const uint8_t* buffer, uint32_t length,
                     uint8_t endpoint);
  static void beep(uint32_t frequency_hz, uint32_t duration_ms);

 private:
  int vendorTransfer(hvxccd_handle* handle, bool in, uint8_t request, uint16_t value,
                     uint16_t index, uint8_t* data, uint16_t length);
  int lowLevel(hvxccd_handle* handle, const uint8_t* payload, uint16_t length);
  // Runs under the usb link mutex after a failed vendor transfer; `lost` is set when it
  // flagged the camera as lost.
  int handleTransferError(hvxccd_handle* handle, bool* lost);
  int bulk(hvxccd_handle* handle, uint8_t* data, uint32_t length, uint8_t endpoint,
           bool out);

  std::vector<uint8_t> packetBuffer_;  // the frame read's packet, kept between frames
  bool kernelDriverDetached_ = false;  // openCamera took a kernel driver off interface 0
};

// Raises the lost camera's `flagquit` and reports event 10001 with its id.
void hvxccd_flagCameraLost(hvxccd_handle* handle);
// The cameras whose failed transfers get a clear-halt of endpoint 0x81.
bool hvxccd_isRecoveredProduct(uint16_t vid, uint16_t pid);
