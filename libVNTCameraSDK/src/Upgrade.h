#pragma once
// Firmware upgrades from an upgrade file: new firmware, FPGA images and configuration data
// written into a camera's flash, EEPROM and programmable parts. `CUpgrade` opens the file,
// checks that it is meant for this camera (product code, sensor type and board code; the
// files carry no signature) and delivers its elements one by one, unscrambled. Before the
// first erase every element is read, once, and checked: its header, its length against the
// bytes left in the file, its type and the region it is written to. The file is then closed
// and the upgraders write the checked copies with the device's EEPROM, flash or
// vendor-request operations and report progress, so a file that does not fit, or holds an
// element this camera does not take, is refused with nothing written, and a file changed
// during the run changes nothing. Every writer checks its region once more itself.
//
// The transports choose the upgrader with UpgradeUsbCamera or UpgradeGigeCamera from their
// `Upgrade`; the upgrader lives for that one call.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "libVNTCameraSDK/src/QSDevice.h"

namespace vnt {

// The USB transport's vendor control transfer: a nonzero `in_length` makes it a
// device-to-host request into `in_buffer`, otherwise `out_length` bytes of `out_buffer` go
// to the device. Nonzero on failure.
class CUsbVendorIo {
 public:
  virtual ~CUsbVendorIo() = default;
  virtual int ioctl(uint8_t request, uint16_t value, uint16_t index, uint16_t in_length,
                    void* in_buffer, uint16_t out_length, const void* out_buffer) = 0;
};

// The pauses an upgrade makes while a part programs itself; the real one sleeps.
class Upgrade_Waits {
 public:
  virtual ~Upgrade_Waits() = default;
  virtual void wait_us(uint32_t microseconds);
};

constexpr uint32_t kUpgradeFileMagic = 0xBB7863D1;
constexpr uint32_t kUpgradeElementMagic = 0xBB7863DD;

struct UpgradeFileHeader {
  static constexpr size_t kSize = 20;
  uint32_t magic;
  uint32_t productCode;   // compared with the camera's product code
  uint32_t totalSize;     // payload bytes: the denominator of the progress percentage
  uint32_t elementCount;
  uint32_t cameraCount;   // supported-camera entries that follow the header
};

struct Tag_UpgradeCameraInfo {
  static constexpr size_t kSize = 8;
  int32_t sensorType;
  int32_t boardCode;  // the int32 at byte 516 of the camera's parameter block
};

struct UpgradeElmentHeader {
  static constexpr size_t kSize = 32;
  uint32_t magic;
  uint32_t unused;
  uint32_t length;  // payload bytes
  uint32_t type;
  uint32_t key[4];  // payload word i is stored XORed with key[i % 4]
};

// The running progress of one upgrade: bytes done against the header's total, reported as
// done x 99 / total whenever that percentage changes; 0 and 100 frame the run.
class Upgrade_Progress_Counter {
 public:
  Upgrade_Progress_Counter(Upgrade_Progress progress, void* context, uint32_t total)
      : m_progress(progress), m_context(context), m_total(total) {}
  void Report(int percent);
  // A written chunk of a byte-counted element.
  void AddBytes(uint32_t length);
  // An element that reports its own percentage; at 100 its length counts as done.
  void ElementPercent(uint32_t percent, uint32_t element_length);

 private:
  void report_share(uint64_t done);

  Upgrade_Progress m_progress;
  void* m_context;
  uint64_t m_total;
  uint64_t m_done = 0;
  int m_last = -1;
};

class CUpgrade {
 public:
  explicit CUpgrade(CQSDevice* device, Upgrade_Waits* waits = nullptr);
  virtual ~CUpgrade();
  CUpgrade(const CUpgrade&) = delete;
  CUpgrade& operator=(const CUpgrade&) = delete;

  // 0 all elements written (100 reported); -22 the file cannot be opened; -23 it is shorter
  // than its header; -4 wrong magic or not meant for this camera; -54 an element cannot be
  // read; -55 an element of a type the camera does not take, one that does not fit where it
  // goes, or one that could not be written.
  virtual int Upgrade(const char* path, Upgrade_Progress progress, void* context) = 0;

  // 0; -1 the file cannot be opened, -2 its header is short, -3 wrong magic. The file stays
  // open only on success.
  int OpenUpgradeFile(const char* path, UpgradeFileHeader* header);
  // 0 or -1: the header's count of entries from offset 20; a count the file cannot hold is
  // refused before anything is read.
  int ReadSupportCameraList(const UpgradeFileHeader& header,
                            std::vector<Tag_UpgradeCameraInfo>& list);
  // The payload length (the payload unscrambled in `payload`), 0 at the end of the file,
  // -1 for a short header, a wrong magic, a length beyond the bytes left in the file
  // (refused before the payload is allocated) or a short payload.
  int ReadUpgradeFile(UpgradeElmentHeader* header, std::unique_ptr<uint8_t[]>* payload);
  void FreeReadDataBuffer(std::unique_ptr<uint8_t[]>& payload) { payload.reset(); }
  bool CheckSupportCamera(const UpgradeFileHeader& header);

 protected:
  // The frame every upgrader runs: open, camera check, 0, every element read once and
  // checked, the file closed, the checked copies written, 100.
  int RunUpgrade(const char* path, Upgrade_Progress progress, void* context);
  // 0 when this camera takes an element of this type and it fits where it goes, else -55.
  virtual int CheckElement(uint32_t type, const uint8_t* payload, uint32_t length) = 0;
  // 0 written, negative on failure (also for an element the check would refuse).
  virtual int WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                           Upgrade_Progress_Counter& progress) = 0;

  // Erases [address, address + length), which must end at `end` at the latest (else -1,
  // with nothing erased), in 4096-byte steps, then programs it in blocks of `block` bytes,
  // each read back and compared. The bytes of the last block past the element are left
  // erased (0xFF). 0, `erase_failure` (or the erase's own status when it is 0) when an erase
  // fails, -1 when a block fails.
  int ProgramFlash(uint32_t address, uint32_t end, const uint8_t* payload, uint32_t length,
                   uint32_t block, int erase_failure, Upgrade_Progress_Counter& progress);
  void wait_us(uint32_t microseconds) { m_waits->wait_us(microseconds); }

  CQSDevice* m_device;

 private:
  struct File_Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  struct Checked_Element {
    uint32_t type;
    uint32_t length;
    std::unique_ptr<uint8_t[]> payload;
  };
  // Reads every element once and checks it: -54 or -55 for the first element that cannot be
  // read or is refused, else 0 with the elements up to the end of the file, the header's
  // count or the first empty one in `out`.
  int read_elements(const UpgradeFileHeader& header, std::vector<Checked_Element>& out);
  uint32_t element_limit(const UpgradeFileHeader& header) const;

  Upgrade_Waits* m_waits;
  std::unique_ptr<std::FILE, File_Closer> m_file;
  uint64_t m_fileSize = 0;
};

// USB3 cameras: flash elements, type 1 at 0 (below the parameter page at 0x10000), type 2
// at 0x20000 (below the end of the flash); 1024-byte verified blocks.
class CUpgradeU3Camera : public CUpgrade {
 public:
  using CUpgrade::CUpgrade;
  int Upgrade(const char* path, Upgrade_Progress progress, void* context) override;

 protected:
  int CheckElement(uint32_t type, const uint8_t* payload, uint32_t length) override;
  int WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                   Upgrade_Progress_Counter& progress) override;
};

// USB2 cameras: EEPROM firmware (type 1, below the stored records at 0x3800), the MachXO2
// configuration (type 3) and the second programmable part (type 4), the last two through
// vendor requests.
class CUpgradeU2Camera : public CUpgrade {
 public:
  CUpgradeU2Camera(CQSDevice* device, CUsbVendorIo* usb, Upgrade_Waits* waits = nullptr)
      : CUpgrade(device, waits), m_usb(usb) {}
  int Upgrade(const char* path, Upgrade_Progress progress, void* context) override;

  // Programs the MachXO2 from a fuse text. 0 or -1.
  int ProgramMachXO2(const uint8_t* text, uint32_t length, uint32_t element_length,
                     Upgrade_Progress_Counter& progress);
  // Programs the second part. 0 or -13.
  int ProgramSecondPart(const uint8_t* payload, uint32_t length,
                        Upgrade_Progress_Counter& progress);

 protected:
  int CheckElement(uint32_t type, const uint8_t* payload, uint32_t length) override;
  int WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                   Upgrade_Progress_Counter& progress) override;

 private:
  // One I2C transaction with the MachXO2: `command` out, then `read_length` bytes in. 0 or
  // -13.
  int i2c(const uint8_t* command, uint16_t length, uint8_t* read = nullptr,
          uint16_t read_length = 0);
  // 0; -1 fail bit or busy for too long; -13 the bridge failed.
  int machxo2_wait_ready();
  int second_begin();
  int second_end();
  int second_command(uint8_t code1, uint8_t code2);
  int second_read(uint8_t out[4]);
  int second_write(uint8_t code, const uint8_t* data, uint16_t length);
  int second_check();
  // Command (65, 5) and a read; the flag byte in `flag`.
  int second_status(uint8_t* flag);
  int second_prepare();

  CUsbVendorIo* m_usb;
};

// Where one GigE element goes and which word of the boot record it validates afterwards
// (-1: none).
struct Gige_Element_Place {
  uint32_t address;
  uint32_t end;  // the next region, or the end of the flash
  int boot_word;
};
struct Gige_Flash_Map {
  Gige_Element_Place types[3];
  uint32_t boot_record;
};

// GigE cameras: three flash elements in 512-byte verified blocks; types 1 and 2 are then
// marked valid in the boot record.
class CUpgradeGigeCamera : public CUpgrade {
 public:
  static constexpr uint32_t kBootValid = 0x20190719;
  static const Gige_Flash_Map kMap;

  using CUpgrade::CUpgrade;
  int Upgrade(const char* path, Upgrade_Progress progress, void* context) override;
  virtual int WriteElementType1(uint32_t length, const uint8_t* payload,
                                Upgrade_Progress_Counter& progress);
  virtual int WriteElementType2(uint32_t length, const uint8_t* payload,
                                Upgrade_Progress_Counter& progress);
  virtual int WriteElementType3(uint32_t length, const uint8_t* payload,
                                Upgrade_Progress_Counter& progress);

 protected:
  virtual const Gige_Flash_Map& FlashMap() const { return kMap; }
  int CheckElement(uint32_t type, const uint8_t* payload, uint32_t length) override;
  int WriteElement(uint32_t type, const uint8_t* payload, uint32_t length,
                   Upgrade_Progress_Counter& progress) override;
  int write_element(const Gige_Flash_Map& map, int type, uint32_t length,
                    const uint8_t* payload, Upgrade_Progress_Counter& progress);
};

// GigE cameras with the 4 MB flash: the same elements at their addresses.
class CUpgradeGigeCameraFlash4M : public CUpgradeGigeCamera {
 public:
  static const Gige_Flash_Map kMap4M;

  using CUpgradeGigeCamera::CUpgradeGigeCamera;
  int WriteElementType1(uint32_t length, const uint8_t* payload,
                        Upgrade_Progress_Counter& progress) override;
  int WriteElementType2(uint32_t length, const uint8_t* payload,
                        Upgrade_Progress_Counter& progress) override;
  int WriteElementType3(uint32_t length, const uint8_t* payload,
                        Upgrade_Progress_Counter& progress) override;

 protected:
  const Gige_Flash_Map& FlashMap() const override { return kMap4M; }
};

// The upgrade of a USB camera, chosen by its firmware version: 0x1301 USB3, 0x1201 USB2
// (its programmable parts through `usb`); any other version logs "this camera Does not
// support upgrade" and gives -4. `waits` null: real pauses.
int UpgradeUsbCamera(CQSDevice& device, CUsbVendorIo* usb, const char* path,
                     Upgrade_Progress progress, void* context, Upgrade_Waits* waits = nullptr);
// The upgrade of a GigE camera: device types 203 and 204 have the 4 MB flash.
int UpgradeGigeCamera(CQSDevice& device, const char* path, Upgrade_Progress progress,
                      void* context, Upgrade_Waits* waits = nullptr);

}  // namespace vnt
