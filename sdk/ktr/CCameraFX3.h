#pragma once
// The USB side of every KTR camera object: the libusb context and device handle of one
// camera, its vendor requests as typed operations (sensor and FPGA registers, firmware
// version, link speed, SPI flash, chip RAM and EEPROM loaders), the FPGA field setters and
// the bulk frame transfers. CCameraBase derives from it.
//
// Every control request takes the recursive device lock and fails, sending nothing, while no
// device is open. A request succeeds only when libusb moved its whole length. The
// read-modify-write and latch sequences hold the lock from their first request to their
// last, so threads never tear a register. Bulk transfers do not take the lock; they are
// driven by the camera's capture thread alone, which also runs libusb's event handling for
// the camera's own context.

#include <libusb.h>

#include <cstdint>
#include <vector>

#include "sdk/ktr/CriticalSection.h"

// Opens the `ordinal`-th (1-based, compared as a byte) device with the vendor and product
// ID, in libusb's list order. Null when there is none, when it cannot be opened, or when a
// descriptor cannot be read (the walk stops there). The list is always freed.
libusb_device_handle* OpenUSBDeviceByIndex(libusb_context* context, int vendor_id,
                                           int product_id, int ordinal);

class CCameraFX3 {
 public:
  static constexpr uint8_t kBulkInEndpoint = 0x81;

  CCameraFX3();
  ~CCameraFX3();
  CCameraFX3(const CCameraFX3&) = delete;
  CCameraFX3& operator=(const CCameraFX3&) = delete;

  // Device handle. OpenDevice is the USB part of opening a camera: the device of the ordinal,
  // configuration 1, interface 0 claimed. True at once when a device is already open.
  bool OpenDevice(int vendor_id, int product_id, int ordinal);
  void CloseDevice();
  bool IsOpened();

  // Generic requests: vendor type, device recipient, default control endpoint.
  bool VendorRequest(uint8_t request, uint16_t value, uint16_t index, bool in,
                     unsigned char* data, uint16_t length);
  bool SendVendorCmd(uint8_t request);

  // Sensor registers (16-bit addresses).
  bool WriteSensorReg16(uint16_t address, uint16_t value);
  bool ReadSensorReg16(uint16_t address, uint16_t* value);
  // Replaces bits first..last (both included); the register is left alone when it cannot
  // be read.
  bool WriteSensorReg16Bits(uint16_t address, int first_bit, int last_bit, uint16_t value);
  bool WriteSensorReg8Impl(uint16_t address, uint16_t value);
  bool WriteSensorReg8(uint16_t address, uint16_t value);
  bool ReadSensorReg8Impl(uint16_t address, uint8_t* value);
  bool ReadSensorReg8(uint16_t address, uint8_t* value);
  // Replaces bits first..end-1 (the end bit is not included).
  bool WriteSensorReg8Bits(uint16_t address, int first_bit, int end_bit, uint8_t value);

  // FPGA registers 0-255, 8-bit values. A failed read leaves `value` as it was.
  bool WriteFPGAReg(int reg, int value);
  bool ReadFPGAReg(int reg, uint8_t* value);
  // Version and build date (four nibbles); both register layouts.
  bool GetFPGAVersion(uint16_t* version, uint8_t* date);
  void GetFPGAVersionInfo(uint16_t* version, uint8_t* date) const;

  // Identity and link.
  bool GetFirmwareVer(uint8_t* version);
  bool IsUSB3Host();
  bool ClearHalt(uint8_t endpoint);
  bool ResetDevice();

  // SPI flash.
  bool SPIFlashCmd(uint8_t command);
  bool SPIWrite(const uint8_t* data, int length, uint32_t address, uint8_t request = 0xC2);
  bool SPIRead(uint8_t* data, int length, uint32_t address, uint8_t request = 0xC3);
  // 0 when the sector is erased; 1 when a request fails or the flash stays busy for 10 s.
  int SPIEraseSector(int sector, uint8_t request = 0xC4);

  // USB chip RAM and EEPROM.
  bool DownloadRamImage(const uint8_t* image, int length);
  bool WriteEEPROMImage(const uint8_t* image, int length);
  bool EraseFlash();
  // 0 done; 2 unknown kind; 6 no data; otherwise the loader's code.
  int DownloadFirmwareFile(const char* path, int kind);
  int DownloadFirmwareData(const uint8_t* image, int length, int kind);
  int DownloadFX3Image(const uint8_t* image, int length, uint8_t request = 0xA0);
  int WriteI2CImage(const uint8_t* image, int length, uint8_t request = 0xBA);
  int WriteSPIImage(const uint8_t* image, int length, uint8_t request = 0xC4);

  // FPGA bit setters: each reads its register into the copy, changes one field, writes the
  // copy back. "Inverted" fields are cleared by true.
  void RunFPGA();
  void StopFPGA();
  void SetFPGAReg0Bit5(bool on);
  void SetFPGAReg0Bit6(bool on);
  void SetFPGAReg0Bit7(bool on);
  void SetFPGALVDSChannel(int mode);
  void SetFPGAPixelMode(int mode, bool output_16bit);
  void SetFPGAReg10Bit1(bool on);  // inverted
  void SetFPGAReg10Bit5(bool on);
  void EnableFPGADDR(bool use_ddr);  // inverted
  bool SetFPGATrigger(bool on);
  void SetFPGAReg11Bit4(bool on);
  void SetFPGAReg11Bit7(bool on);
  void ReloadDDRFrame();
  void SetFPGAReg25Bit0(bool on);
  void SetFPGAHeater(bool on);
  bool SetFPGAFan(bool on);  // inverted
  void SetFPGAReg40Bit0(bool on);
  void SetFPGAReg40Bit1(bool on);  // inverted
  void SetFPGAReg40Bit2(bool on);  // inverted
  void SetFPGAReg40Bit4(bool on);  // inverted
  void SetFPGAReg40Bit5(bool on);  // inverted
  void SetFPGAOutPin0Enable(bool on);
  void SetFPGAOutPin1Enable(bool on);
  void SetFPGAOutPin0Level(bool active_high);  // inverted
  void SetFPGAOutPin1Level(bool active_high);  // inverted
  void SetFPGABinMode(int mode);
  void SetFPGAMonoBin(bool on);  // inverted

  // Whole-register writes.
  bool ResetFPGA();
  bool WriteFPGAReg34(uint8_t value);
  bool SetFPGAHeaterLevel(uint8_t value);
  bool SetFPGACoolerDAC(int code);

  // Multi-byte setters: register 1 = 1, the bytes least significant first, register 1 = 0
  // (also after a failed byte); the result of the highest byte's write.
  bool SetFPGAHStart(int value);
  bool SetFPGAWidth(int value);
  bool SetFPGAVStart(int value);
  bool SetFPGAHeight(int value);
  bool SetFPGAHMAX(int value);
  bool SetFPGAVMAX(unsigned int value);
  bool SetFPGAWBGain(int red, int green1, int green2, int blue);
  bool SetFPGABandwidth(float percentage);
  bool SetFPGAExpTime(uint32_t microseconds);
  bool SetFPGAOutPin0Delay(uint32_t microseconds);
  bool SetFPGAOutPin0Duration(uint32_t microseconds);
  bool SetFPGAOutPin1Delay(uint32_t microseconds);
  bool SetFPGAOutPin1Duration(uint32_t microseconds);
  bool SetFPGAFrameSize(int words);

  // True as soon as the DDR memory reports ready; five attempts.
  bool FPGADDRTest();

  // Streaming bulk transfers, one frame into one buffer.
  void initAsyncXfer(int frame_length, int count, int chunk, uint8_t endpoint,
                     unsigned char* destination);
  bool startAsyncXfer(unsigned int first_wait_ms, unsigned int later_wait_ms, int* received,
                      unsigned char* unused, int expected_length);
  void releaseAsyncXfer();

  // Trigger-mode bulk transfers, one per MiB of the frame.
  int prepareAsyncXfer(uint8_t endpoint, unsigned char* destination, int frame_length,
                       unsigned int timeout_ms);
  int waitForAsyncXfer(int index, int* received);
  void finishAsyncXfer(int count);

  // Transfers allowed in flight for a chunk size and transfer count (at most 200 MiB).
  static int AsyncXferCap(int chunk, int count);

 protected:
  // The bit-field registers whose last value is kept, in this order.
  enum Fpga_Copy { kCopy0, kCopy10, kCopy11, kCopy25, kCopy24, kCopy40, kCopy41, kCopy39 };

  // One streaming transfer's own completion record (the user data of its callback).
  struct Xfer_Slot {
    CCameraFX3* owner = nullptr;
    bool done = false;
    bool in_flight = false;
    int status = 0;
  };

  static void LIBUSB_CALL asyncXferCallback(libusb_transfer* transfer);
  static void LIBUSB_CALL singleXferCallback(libusb_transfer* transfer);

  void UpdateFPGABits(Fpga_Copy copy, uint8_t clear_mask, uint8_t set_mask);
  void SetFPGABit(Fpga_Copy copy, int bit, bool on);
  bool WriteFPGALatched(int first_reg, uint32_t value, int bytes);
  bool WriteRam(uint32_t address, const uint8_t* data, uint16_t length);
  bool LoadEepromLoader();
  void HandleEventsMs(unsigned int milliseconds);
  // Runs events until the streaming transfer has called back or the time is up.
  void ReapXfer(size_t index, unsigned int limit_ms);

  uint8_t abyFPGARegs[8] = {};
  bool bOpened = false;
  libusb_context* pUsbContext = nullptr;
  libusb_device_handle* pUsbHandle = nullptr;
  CriticalSection csDevice;

  // Completion state of the streaming transfers.
  bool bXferDone = false;
  int iLastXferLen = -1;
  int iLastXferStatus = 0;
  int iXferTotal = 0;

  uint8_t byFirmwareVer = 0;
  uint16_t usFPGAVersion = 0;
  uint8_t abyFPGADate[4] = {};

  // Streaming transfer set.
  int iXferCount = 0;
  int iXferInFlight = 0;
  std::vector<uint8_t> abySubmitted;
  std::vector<libusb_transfer*> vXfers;
  std::vector<Xfer_Slot> vXferSlots;

  // Trigger-mode transfer set.
  std::vector<libusb_transfer*> vTrigXfers;
  std::vector<int> viTrigDone;
};
