#pragma once
// Single frames saved as image files: raw bytes, BMP, JPEG (IJG libjpeg) or PNG (libpng).
// The writers take 8-bit mono, 12- and 16-bit mono (reduced to 8 bits), and the four 8-bit
// colour layouts RGB8, BGR8, RGBA8 and BGRA8. Each checks the pixel format before it creates
// its file, so an unsupported format (-4) leaves no file behind. Library errors of libjpeg
// and libpng come back as -1; neither library may end the process.

#include <cstdint>

#include "libVNTCameraSDK/src/Vnt_Types.h"

namespace vnt {

// File types of CameraSaveImage; each is one bit.
constexpr int kImageFileJpeg = 1;
constexpr int kImageFileBmp = 2;
constexpr int kImageFileRaw = 4;
constexpr int kImageFilePng = 8;

// Longest base name: the extension is appended within 264 bytes.
constexpr size_t kImageBaseNameMax = 259;

// Bytes per pixel by the bit count in bits 16 to 23 of a media-type code: 24 gives 3, 32
// gives 4, 16 gives 2, anything else 1.
int image_bytes_per_pixel(uint32_t media_type);

// What CameraSaveImage does once its lock is held: checks the arguments, appends the
// extension of the type and writes the file. 0; -6 null data or record, a type outside the
// four, RAW of a multi-channel format, a base name over 259 characters, or a record whose
// size or dimensions do not cover the image; -4 a pixel format the writer lacks (no file);
// -1 the file could not be created or written.
int SaveImageFile(const char* base_name, const uint8_t* image, const stImageInfo* info,
                  int32_t type, int32_t quality);

// The writers behind it; `size` is the byte count the record states for the image.
int SaveRawFile(const char* path, const uint8_t* image, int32_t size);
int SaveBmpFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                uint32_t media_type, int32_t size);
int SaveJpegFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                 uint32_t media_type, int32_t size, int32_t quality);
int SavePngFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                uint32_t media_type, int32_t size);

// Colour types of the two encoders below: 0 grey, 2 RGB (PNG's own numbers).
constexpr int kImageColourGrey = 0;
constexpr int kImageColourRgb = 2;

// Encoders of 8-bit grey or RGB rows, top to bottom, without padding. 0 or -1.
int write_png_file(int width, int height, int colour_type, const uint8_t* pixels,
                   const char* path);
int write_jpeg_file(int width, int height, int colour_type, int quality, const uint8_t* pixels,
                    const char* path);

}  // namespace vnt
