#include "sdk/hvxccd/src/DOWNLOAD_FX3.h"

#include <libusb.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "sdk/hvxccd/src/hvxccd_log.h"
#include "sdk/usb/Usb_Library.h"

namespace {

constexpr uint8_t kWrite = 0x40;  // vendor request to the device, host to device
constexpr unsigned kTimeoutMs = 5000;
constexpr uint32_t kChunk = 2048;

uint32_t word_at(const uint8_t* image, uint64_t position) {
  return static_cast<uint32_t>(image[position]) | static_cast<uint32_t>(image[position + 1]) << 8 |
         static_cast<uint32_t>(image[position + 2]) << 16 |
         static_cast<uint32_t>(image[position + 3]) << 24;
}

// Every section and the final one lie inside the image; nothing is sent for one that
// does not.
bool sections_fit(const uint8_t* image, uint32_t size) {
  uint64_t position = 4;
  while (position < size) {
    if (position + 8 > size) return false;
    const uint64_t words = word_at(image, position);
    if (words == 0) return position + 12 <= size;
    position += 8 + 4 * words;
    if (position > size) return false;
  }
  return true;
}

// Writes the sections and, after the final one with a matching sum, jumps. 0, -3 a write
// failed, -4 the sum does not match.
int download(hvxccd_handle* handle, const uint8_t* image, uint32_t size, bool messages,
             const char* function) {
  uint64_t position = 4;
  uint32_t checksum = 0;
  while (position < size) {
    const uint32_t words = word_at(image, position);
    const uint32_t address = word_at(image, position + 4);
    if (words > 0) {
      for (uint32_t i = 0; i < words; ++i) checksum += word_at(image, position + 8 + 4 * i);
      if (fx3_download_ram(handle, image + position + 8, address, words * 4) != 0) {
        if (messages) std::fputs("Error: Failed to download data to FX3 RAM\n", stderr);
        return -3;
      }
      position += 8 + 4 * static_cast<uint64_t>(words);
      continue;
    }
    if (word_at(image, position + 8) != checksum) {
      if (messages) std::fputs("Error: Checksum error in firmware binary\n", stderr);
      return -4;
    }
    const int r = Orvix::usb_library().control_transfer(
        handle, kWrite, 0xA0, static_cast<uint16_t>(address & 0xFFFF),
        static_cast<uint16_t>(address >> 16), nullptr, 0, kTimeoutMs);
    // The controller leaves the bus when it jumps, so the request may well fail.
    if (r != 0)
      hvxccd_log(4, "HVXCCD|DOWNLOAD_FX3|%s|Info: Ignored error in control transfer: %d\n",
                 function, r);
    break;
  }
  return 0;
}

}  // namespace

int fx3_read_image_file(const char* path, uint8_t* buffer, int* i2c_size, int* file_size) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0) {
    std::fprintf(stderr, "Error: Failed to stat file %s\n", path ? path : "");
    return -1;
  }
  if (file_size) *file_size = static_cast<int>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
  if (st.st_size > kFx3MaxImageBytes) {
    std::fputs("Error: File size exceeds maximum firmware image size\n", stderr);
    return -2;
  }
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) {
    std::fputs("Error: File not found\n", stderr);
    return -3;
  }
  uint8_t head[4] = {};
  const size_t got = std::fread(head, 1, sizeof head, file.get());
  if (got < 2 || head[0] != 'C' || head[1] != 'Y') {
    std::fputs("Error: Image does not have 'CY' at start.\n", stderr);
    return -4;
  }
  if (got < 3 || (head[2] & 1) != 0) {
    std::fputs("Error: Image does not contain executable code\n", stderr);
    return -5;
  }
  if (i2c_size) *i2c_size = 1024 << ((head[2] >> 1) & 7);
  if (got < 4 || head[3] != 0xB0) {
    std::fputs("Error: Not a normal FW binary with checksum\n", stderr);
    return -6;
  }
  std::rewind(file.get());
  const size_t size = static_cast<size_t>(st.st_size);
  if (std::fread(buffer, 1, size, file.get()) != size) {
    // The file changed under the read: it is not the image that was checked.
    std::fputs("Error: File not found\n", stderr);
    return -3;
  }
  return 0;
}

int fx3_download_ram(hvxccd_handle* handle, const uint8_t* data, uint32_t address, uint32_t count) {
  Orvix::Usb_Library& usb = Orvix::usb_library();
  while (count > 0) {
    const uint16_t chunk = static_cast<uint16_t>(std::min(count, kChunk));
    const int r = usb.control_transfer(
        handle, kWrite, 0xA0, static_cast<uint16_t>(address & 0xFFFF),
        static_cast<uint16_t>(address >> 16), const_cast<uint8_t*>(data), chunk, kTimeoutMs);
    if (r != chunk) {
      std::fputs("Error: Vendor write to FX3 RAM failed\n", stderr);
      return -1;
    }
    address += chunk;
    data += chunk;
    count -= chunk;
  }
  return 0;
}

int fx3_usbboot_download(hvxccd_handle* handle, const char* path) {
  const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kFx3MaxImageBytes]());
  if (!buffer) {
    std::fputs("Error: Failed to allocate buffer to store firmware binary\n", stderr);
    return -1;
  }
  int size = 0;
  if (fx3_read_image_file(path, buffer.get(), nullptr, &size) != 0) {
    std::fprintf(stderr, "Error: Failed to read firmware file %s\n", path ? path : "");
    return -2;
  }
  if (!sections_fit(buffer.get(), static_cast<uint32_t>(size))) {
    std::fprintf(stderr, "Error: A section of firmware file %s runs past its end\n", path);
    return -2;
  }
  return download(handle, buffer.get(), static_cast<uint32_t>(size), true, "fx3_usbboot_download");
}

int fx3_usbboot_download_Array(hvxccd_handle* handle, const uint8_t* image, uint32_t length) {
  if (length > kFx3MaxImageBytes) return -2;
  if (!image || length < 2 || image[0] != 'C' || image[1] != 'Y') return -4;
  if (length < 3 || (image[2] & 1) != 0) return -5;
  if (length < 4 || image[3] != 0xB0) return -6;
  if (!sections_fit(image, length)) return -2;
  return download(handle, image, length, false, "fx3_usbboot_download_Array");
}
