// Loaders of the cameras' USB chip: RAM boot records, the boot EEPROM through the loader
// program, firmware images for RAM, I2C EEPROM and SPI flash.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/ktr/CCameraFX3.h"
#include "sdk/ktr/DbgPrint.h"
#include "sdk/ktr/Ktr_Loader_Program.h"

namespace {

constexpr uint8_t kRamRequest = 0xA0;
constexpr uint8_t kEepromPageRequest = 0xA9;
constexpr uint8_t kI2CReadRequest = 0xBB;
constexpr uint32_t kCpuControl = 0xE600;  // 1 holds the chip's CPU in reset, 0 runs it
constexpr int kEepromPage = 4096;
constexpr int kMaxEepromImage = 65536;
constexpr int kRamChunk = 2048;
constexpr int kHeaderBytes = 8;

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// An 8-byte header, then records [length high, length low, address high, address low, data],
// ended by the record of length bytes 0x80 0x01 at 0xE600. Every record lies inside the
// image and the end record is there.
bool valid_ram_image(const uint8_t* image, int length) {
  if (!image || length < kHeaderBytes) return false;
  int at = kHeaderBytes;
  while (at + 4 <= length) {
    const int record = image[at] * 256 + image[at + 1];
    const int address = image[at + 2] * 256 + image[at + 3];
    if (record == 0x8001 && address == static_cast<int>(kCpuControl)) return true;
    at += 4;
    if (record > length - at) return false;
    at += record;
  }
  return false;
}

}  // namespace

bool CCameraFX3::WriteRam(uint32_t address, const uint8_t* data, uint16_t length) {
  return VendorRequest(kRamRequest, static_cast<uint16_t>(address & 0xFFFF),
                       static_cast<uint16_t>(address >> 16), false,
                       const_cast<unsigned char*>(data), length);
}

bool CCameraFX3::DownloadRamImage(const uint8_t* image, int length) {
  if (!valid_ram_image(image, length)) {
    DbgPrint("DownloadRamImage", "bad image of %d bytes\n", length);
    return false;
  }
  std::scoped_lock lock(csDevice);
  const uint8_t hold = 1, run = 0;
  if (!WriteRam(kCpuControl, &hold, 1)) return false;
  for (int at = kHeaderBytes;;) {
    const int record = image[at] * 256 + image[at + 1];
    const uint32_t address = static_cast<uint32_t>(image[at + 2] * 256 + image[at + 3]);
    if (record == 0x8001 && address == kCpuControl) break;
    at += 4;
    // A record longer than one request carries goes out in request-sized chunks.
    for (int done = 0; done < record; done += kRamChunk) {
      const int chunk = std::min(kRamChunk, record - done);
      if (!WriteRam(address + static_cast<uint32_t>(done), image + at + done,
                    static_cast<uint16_t>(chunk))) {
        DbgPrint("DownloadRamImage", "write at 0x%04X failed\n", address + done);
        return false;  // the CPU stays held: half a program is never started
      }
    }
    at += record;
  }
  return WriteRam(kCpuControl, &run, 1);
}

bool CCameraFX3::LoadEepromLoader() {
  const uint8_t hold = 1, run = 0;
  return WriteRam(kCpuControl, &hold, 1) &&
         WriteRam(Ktr::kLoaderLowAddress, Ktr::kEepromLoaderLow.data(),
                  static_cast<uint16_t>(Ktr::kEepromLoaderLow.size())) &&
         WriteRam(Ktr::kLoaderHighAddress, Ktr::kEepromLoaderHigh.data(),
                  static_cast<uint16_t>(Ktr::kEepromLoaderHigh.size())) &&
         WriteRam(kCpuControl, &run, 1);
}

bool CCameraFX3::WriteEEPROMImage(const uint8_t* image, int length) {
  if (!IsOpened()) return false;
  if (!image || length <= 0 || length > kMaxEepromImage) {
    DbgPrint("WriteEEPROMImage", "image of %d bytes refused\n", length);
    return false;
  }
  // The EEPROM is what the chip boots from: an image that would not start is not written.
  if (!valid_ram_image(image, length)) {
    DbgPrint("WriteEEPROMImage", "bad image of %d bytes\n", length);
    return false;
  }
  std::scoped_lock lock(csDevice);
  if (!LoadEepromLoader()) return false;

  const int pages = (length + kEepromPage - 1) / kEepromPage;
  std::vector<uint8_t> read_back(static_cast<size_t>(length));
  bool matched = false;
  for (int attempt = 1; attempt <= 3 && !matched; ++attempt) {
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) {
      const int bytes = std::min(kEepromPage, length - i * kEepromPage);
      ok = VendorRequest(kEepromPageRequest, static_cast<uint16_t>(i * kEepromPage), 0, false,
                         const_cast<unsigned char*>(image + i * kEepromPage),
                         static_cast<uint16_t>(bytes));
    }
    std::fill(read_back.begin(), read_back.end(), 0);
    for (int i = 0; i < pages && ok; ++i) {
      const int bytes = std::min(kEepromPage, length - i * kEepromPage);
      ok = VendorRequest(kEepromPageRequest, static_cast<uint16_t>(i * kEepromPage), 0, true,
                         read_back.data() + i * kEepromPage, static_cast<uint16_t>(bytes));
    }
    matched = ok && std::memcmp(read_back.data(), image, static_cast<size_t>(length)) == 0;
  }
  const bool started = DownloadRamImage(image, length);
  return matched && started;
}

bool CCameraFX3::EraseFlash() {
  if (!IsOpened()) return false;
  std::vector<uint8_t> block(kEepromPage, 0);
  block[0] = 0xC2;
  std::vector<uint8_t> read_back(kEepromPage);
  std::scoped_lock lock(csDevice);
  bool matched = false;
  if (LoadEepromLoader()) {
    for (int attempt = 1; attempt <= 3 && !matched; ++attempt) {
      std::fill(read_back.begin(), read_back.end(), 0);
      matched = VendorRequest(kEepromPageRequest, 0, 0, false, block.data(), kEepromPage) &&
                VendorRequest(kEepromPageRequest, 0, 0, true, read_back.data(), kEepromPage) &&
                read_back == block;
    }
  }
  DbgPrint("EraseFlash", matched ? "erase flash success\n" : "erase flash false\n");
  return matched;
}

int CCameraFX3::DownloadFirmwareFile(const char* path, int kind) {
  if (kind < 1 || kind > 3) return 2;
  if (!path) return 6;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) return 6;
  std::vector<uint8_t> image;
  std::vector<uint8_t> buffer(65536);
  for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0;) {
    if (image.size() + got > 0x7FFFFFFF) return 6;
    image.insert(image.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got));
  }
  if (std::ferror(file.get()) || image.empty()) return 6;
  return DownloadFirmwareData(image.data(), static_cast<int>(image.size()), kind);
}

int CCameraFX3::DownloadFirmwareData(const uint8_t* image, int length, int kind) {
  if (kind < 1 || kind > 3) return 2;
  if (!image || length <= 0) return 6;
  switch (kind) {
    case 1:
      return DownloadFX3Image(image, length, 0xA0);
    case 2:
      return WriteI2CImage(image, length, 0xBA);
    default:
      return WriteSPIImage(image, length, 0xC4);
  }
}

int CCameraFX3::DownloadFX3Image(const uint8_t* image, int length, uint8_t request) {
  if (!image || length < 2 || image[0] != 0x43 || image[1] != 0x59) return 3;
  std::scoped_lock lock(csDevice);
  std::vector<uint8_t> read_back(kRamChunk);
  int64_t at = 4;
  for (;;) {
    if (at + 8 > length) return 5;
    const uint32_t words = le32(image + at);
    uint32_t address = le32(image + at + 4);
    at += 8;
    if (words == 0) {
      // The end section's address is the entry point: the chip jumps there.
      return VendorRequest(request, static_cast<uint16_t>(address & 0xFFFF),
                           static_cast<uint16_t>(address >> 16), false, nullptr, 0)
                 ? 0
                 : 1;
    }
    for (int64_t left = static_cast<int64_t>(words) * 4; left > 0;) {
      const int chunk = static_cast<int>(std::min<int64_t>(kRamChunk, left));
      if (chunk > length) return 8;
      if (at + chunk > length) return 5;
      bool verified = false;
      for (int attempt = 0; attempt < 3 && !verified; ++attempt) {
        std::fill(read_back.begin(), read_back.end(), 0);
        verified = VendorRequest(request, static_cast<uint16_t>(address & 0xFFFF),
                                 static_cast<uint16_t>(address >> 16), false,
                                 const_cast<unsigned char*>(image + at),
                                 static_cast<uint16_t>(chunk)) &&
                   VendorRequest(request, static_cast<uint16_t>(address & 0xFFFF),
                                 static_cast<uint16_t>(address >> 16), true, read_back.data(),
                                 static_cast<uint16_t>(chunk)) &&
                   std::memcmp(read_back.data(), image + at, static_cast<size_t>(chunk)) == 0;
      }
      if (!verified) return 1;
      address += static_cast<uint32_t>(chunk);
      at += chunk;
      left -= chunk;
    }
  }
}

int CCameraFX3::WriteI2CImage(const uint8_t* image, int length, uint8_t request) {
  if (!image || length < 3) return 9;
  const int size_code = (image[2] >> 1) & 0x07;
  int device_bytes = 0;
  switch (size_code) {
    case 2: device_bytes = 4096; break;
    case 3: device_bytes = 8192; break;
    case 4: device_bytes = 16384; break;
    case 5: device_bytes = 32768; break;
    case 6:
    case 7: device_bytes = 65536; break;
    default: return 9;
  }
  // Eight devices on the bus, or for code 7 one 128 KiB device of two 64 KiB halves, the
  // upper half selected by select bit 2. An image larger than that would wrap over its own
  // start.
  const int devices = size_code == 7 ? 2 : 8;
  if (length > devices * device_bytes) return 9;

  std::scoped_lock lock(csDevice);
  uint8_t padded[2048];
  for (int offset = 0; offset < length;) {
    const int chunk = std::min(2048, length - offset);
    const int device = offset / device_bytes;
    const auto select = static_cast<uint16_t>(size_code == 7 ? device * 4 : device);
    const auto address = static_cast<uint16_t>(offset % device_bytes);
    if (chunk == 2048) {
      if (!VendorRequest(request, select, address, false, const_cast<unsigned char*>(image + offset),
                         2048))
        return 1;
    } else {
      const int bytes = (chunk + 63) / 64 * 64;
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, image + offset, static_cast<size_t>(chunk));
      if (!VendorRequest(request, select, address, false, padded, static_cast<uint16_t>(bytes)))
        return 1;
      if (!VendorRequest(kI2CReadRequest, select, address, true, padded,
                         static_cast<uint16_t>(bytes)))
        return 1;
    }
    offset += chunk;
  }
  return 0;
}

int CCameraFX3::WriteSPIImage(const uint8_t* image, int length, uint8_t request) {
  if (!image || length <= 0) return 6;
  for (int sector = 0; sector <= (length - 1) / 65536; ++sector) {
    if (SPIEraseSector(sector, request) != 0) return 7;
  }
  const int64_t padded_length = (static_cast<int64_t>(length) + 255) / 256 * 256;
  uint8_t tail[2048];
  for (int64_t offset = 0; offset < padded_length; offset += 2048) {
    const int chunk = static_cast<int>(std::min<int64_t>(2048, padded_length - offset));
    const uint8_t* data = image + offset;
    if (offset + chunk > length) {
      // Past the image end the flash keeps its erased value.
      std::memset(tail, 0xFF, sizeof tail);
      std::memcpy(tail, image + offset, static_cast<size_t>(length - offset));
      data = tail;
    }
    if (!SPIWrite(data, chunk, static_cast<uint32_t>(offset))) return 1;
  }
  return 0;
}
