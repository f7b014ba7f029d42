#pragma once
// The loader of the USB 3 controller's boot images: a file or memory image of at most
// 524,288 bytes, "CY", a control byte, the type 0xB0, then sections (length in 32-bit words,
// target address, data) and a final section of length 0 with the entry address and the sum
// of all data words. Sections are written to RAM with vendor request 0xA0; the final section
// makes the controller jump to its entry. All values are little-endian.
//
// The device handle is an open handle whose interface 0 the caller has claimed.

#include <cstdint>

#include "sdk/hvxccd/src/hvxccd.h"

constexpr uint32_t kFx3MaxImageBytes = 524288;

// Reads a boot image file into `buffer` (room for kFx3MaxImageBytes); its size goes to
// `file_size` and, when asked, the I2C EEPROM size the control byte names to `i2c_size`.
// 0, or -1 no size, -2 too large, -3 not opened, -4 no "CY", -5 no code, -6 not a normal
// image; the reason goes to standard error.
int fx3_read_image_file(const char* path, uint8_t* buffer, int* i2c_size, int* file_size);
// Writes `count` bytes to RAM at `address` in chunks of at most 2048 bytes; 0 or -1.
int fx3_download_ram(hvxccd_handle* handle, const uint8_t* data, uint32_t address, uint32_t count);
// 0, or -1 no memory, -2 file not read, malformed or a section past its end, -3 a RAM write
// failed, -4 checksum mismatch (every section written, no jump).
int fx3_usbboot_download(hvxccd_handle* handle, const char* path);
// The same over an image in memory: 0, -2 too long or a section past its end, -3 a RAM
// write failed, -4 no "CY" or checksum mismatch, -5 no code, -6 not a normal image.
int fx3_usbboot_download_Array(hvxccd_handle* handle, const uint8_t* image, uint32_t length);
