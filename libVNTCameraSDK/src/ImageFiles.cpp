/*
 * Saves camera frames as raw, BMP, JPEG or PNG files. SaveImageFile checks the request, builds the
 * path and hands over to one Save function per type. Except for raw data, these accept mono and
 * three- or four-channel colour formats, and check that the byte count covers the image before
 * reading a pixel. JPEG and PNG share encoder_pixels and then their own file writer, whose library
 * errors jump back and turn into a status. Each file ends in finish, so data lost on closing
 * counts as a failure.
 */
#include "libVNTCameraSDK/src/ImageFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>

#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "libVNTCameraSDK/src/Vnt_Status.h"

namespace vnt {
namespace {

constexpr uint32_t kSingleChannel = 0x01000000;  // mono and raw Bayer formats
// File header, info header, 256 palette entries of four bytes, and four spare zero bytes before
// the pixels. The offset stored in the header tells readers to skip the spare bytes.
constexpr uint32_t kPaletteOffset = 14 + 40 + 256 * 4 + 4;  // 1082
constexpr uint32_t kTrueColourOffset = 14 + 40 + 4;         // 58

// Covers the paths that leave without finish; it discards the result of closing, so a file that
// was written should go through finish.
struct File_Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

// Closes the file and reports whether every byte reached it.
int finish(File file, bool written) {
  // Closing flushes the buffered data, so a full disk may show up only here. The pointer is
  // released first, or File_Closer would close the file a second time.
  const bool closed = std::fclose(file.release()) == 0;
  return written && closed ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
}

// Writes byte by byte, so the result does not depend on the byte order of the host: 1082 = 0x043A
// becomes 3A 04.
void put_le16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void put_le32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Together with is_colour this decides what BMP, JPEG and PNG accept. Raw Bayer formats belong to
// neither and can be saved only as raw.
bool is_mono(uint32_t code) {
  return code == CAMERA_MEDIA_TYPE_MONO8 || code == CAMERA_MEDIA_TYPE_MONO12 ||
         code == CAMERA_MEDIA_TYPE_MONO16;
}
bool is_colour(uint32_t code) {
  return code == CAMERA_MEDIA_TYPE_RGB8 || code == CAMERA_MEDIA_TYPE_BGR8 ||
         code == CAMERA_MEDIA_TYPE_RGBA8 || code == CAMERA_MEDIA_TYPE_BGRA8;
}

// The record must describe a non-empty image that its byte count covers.
bool covers(int32_t width, int32_t height, uint32_t code, int32_t size) {
  // Negative values have to be refused before the casts below, which would turn them into huge
  // unsigned numbers.
  if (width <= 0 || height <= 0 || size < 0) return false;
  // In 64 bits the product of two positive 32-bit sizes and at most four bytes cannot overflow. An
  // image of 720 x 540 at two bytes per pixel needs 777600 bytes; a larger buffer passes and its
  // surplus is not read.
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                          static_cast<uint64_t>(image_bytes_per_pixel(code));
  return needed <= static_cast<uint64_t>(size);
}

// Keeps the top eight bits of a sample. A 12-bit value sits in the low bits of its word, so 0x0ABC
// gives 0xAB; for 16 bits 0xABCD gives 0xAB.
uint8_t sample8(const uint8_t* pixel, uint32_t code) {
  if (code == CAMERA_MEDIA_TYPE_MONO8) return pixel[0];
  uint16_t word;
  // Copied, not cast, because the image pointer need not be aligned for 16-bit access.
  std::memcpy(&word, pixel, 2);
  return static_cast<uint8_t>(code == CAMERA_MEDIA_TYPE_MONO12 ? word >> 4 : word >> 8);
}

// One image row as 8-bit grey (mono formats) or in the given byte order of three colours.
// `rgb_out`: R, G, B; otherwise B, G, R.
void convert_row(const uint8_t* in, uint32_t code, int32_t width, bool rgb_out, uint8_t* out) {
  // The input advances by its own pixel size and the output always by three, which drops the
  // fourth byte of RGBA and BGRA.
  const int bpp = image_bytes_per_pixel(code);
  if (is_mono(code)) {
    for (int32_t x = 0; x < width; ++x) out[x] = sample8(in + x * bpp, code);
    return;
  }
  const bool source_rgb = code == CAMERA_MEDIA_TYPE_RGB8 || code == CAMERA_MEDIA_TYPE_RGBA8;
  const bool swap = source_rgb != rgb_out;
  for (int32_t x = 0; x < width; ++x, in += bpp, out += 3) {
    out[0] = swap ? in[2] : in[0];
    out[1] = in[1];
    out[2] = swap ? in[0] : in[2];
  }
}

// Grey or RGB rows for the two encoders; empty when the allocation fails.
std::vector<uint8_t> encoder_pixels(const uint8_t* image, int32_t width, int32_t height,
                                    uint32_t code) {
  const int channels = is_mono(code) ? 1 : 3;
  // Both input and output rows are packed without padding; the encoders step through the result
  // with the same row size.
  const size_t in_row = static_cast<size_t>(width) * static_cast<size_t>(image_bytes_per_pixel(code));
  const size_t out_row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(out_row * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    // An empty result can stand for failure because the callers have already ruled out empty
    // images with covers.
    return {};
  }
  for (int32_t y = 0; y < height; ++y)
    convert_row(image + in_row * static_cast<size_t>(y), code, width, true,
                pixels.data() + out_row * static_cast<size_t>(y));
  return pixels;
}

// ----- libjpeg: its errors jump back to the encoder instead of ending the process ---------

struct Jpeg_Error {
  // Must remain the first member: jpeg_error_exit gets a pointer to the manager and casts it to
  // the whole structure to find the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// libjpeg expects this handler not to return, since its state is unusable after a fatal error. The
// text is logged before the jump, while the object still exists.
[[noreturn]] void jpeg_error_exit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  VNT_LOG("jpeg error: %s", text);
  std::longjmp(reinterpret_cast<Jpeg_Error*>(info->err)->back, 1);
}

// Sends the library's messages to the log instead of standard error; encoding goes on.
void jpeg_message(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  VNT_LOG("jpeg: %s", text);
}

// Holds nothing that needs destruction between the jump target and the library's calls.
int encode_jpeg(std::FILE* file, int width, int height, int channels, int quality,
                const uint8_t* pixels) {
  jpeg_compress_struct compressor{};  // zeroed: a destroy after an early error finds nothing
  Jpeg_Error error;
  // jpeg_std_error fills the whole table, so the two handlers are replaced after it. The table
  // must be attached before jpeg_create_compress, which can itself raise an error.
  compressor.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &jpeg_error_exit;
  error.manager.output_message = &jpeg_message;
  // Zero on the first pass; a jump from jpeg_error_exit arrives here with 1. It must be set before
  // the first library call that can fail.
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&compressor);
    return CAMERA_STATUS_FAILED;
  }
  jpeg_create_compress(&compressor);
  jpeg_stdio_dest(&compressor, file);
  compressor.image_width = static_cast<JDIMENSION>(width);
  compressor.image_height = static_cast<JDIMENSION>(height);
  compressor.input_components = channels;
  compressor.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also set a quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&compressor);
  // Only the low byte is used, and libjpeg then limits it to 1 to 100: 346 acts as 90, while -1
  // becomes 255 and acts as 100.
  jpeg_set_quality(&compressor, quality & 0xFF, TRUE);
  jpeg_start_compress(&compressor, TRUE);
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  // The library advances next_scanline as it accepts rows, so it serves as loop counter and row
  // index at once.
  while (compressor.next_scanline < compressor.image_height) {
    JSAMPROW line = const_cast<uint8_t*>(pixels) + row * compressor.next_scanline;
    jpeg_write_scanlines(&compressor, &line, 1);
  }
  jpeg_finish_compress(&compressor);
  jpeg_destroy_compress(&compressor);
  return CAMERA_STATUS_SUCCESS;
}

// ----- libpng: the same, through its own jump buffer ---------------------------------------

[[noreturn]] void png_error_handler(png_structp png, png_const_charp text) {
  // Like its JPEG counterpart this must not return to the library; the jump lands in encode_png.
  VNT_LOG("png error: %s", text);
  png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp text) { VNT_LOG("png warning: %s", text); }

// How far encode_png had got, for the code that runs after a jump.
enum class Png_Stage { header, rows, end };

// Writes 8-bit rows from top to bottom. The colour type goes to libpng unchanged, so the
// kImageColour constants must have the values of libpng's own colour types.
int encode_png(std::FILE* file, int width, int height, int colour_type, const uint8_t* pixels) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_error_handler,
                              &png_warning_handler);
  if (!png) return CAMERA_STATUS_FAILED;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return CAMERA_STATUS_FAILED;
  }
  // Changed after setjmp and read after a jump back; without volatile its value would be
  // indeterminate there.
  volatile Png_Stage stage = Png_Stage::header;
  if (setjmp(png_jmpbuf(png))) {
    if (stage == Png_Stage::end) std::printf("[write_png_file] Error during end of write\n");
    png_destroy_write_struct(&png, &info);
    return CAMERA_STATUS_FAILED;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = Png_Stage::rows;
  const size_t row =
      static_cast<size_t>(width) * static_cast<size_t>(colour_type == kImageColourRgb ? 3 : 1);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels + row * static_cast<size_t>(y));
  // Set before the closing call, so that a failure inside png_write_end gets its own message.
  stage = Png_Stage::end;
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return CAMERA_STATUS_SUCCESS;
}

}  // namespace

// Bits 16 to 23 of the format code hold the bits per pixel: 0x18 there means 24 bits, hence 3
// bytes. Any other count than 16, 24 or 32 is taken as one byte.
int image_bytes_per_pixel(uint32_t media_type) {
  switch ((media_type >> 16) & 0xFF) {
    case 24:
      return 3;
    case 32:
      return 4;
    case 16:
      return 2;
    default:
      return 1;
  }
}

int write_jpeg_file(int width, int height, int colour_type, int quality, const uint8_t* pixels,
                    const char* path) {
  // Checked before the file is opened, so a refused call does not truncate an existing file.
  if (!pixels || !path || (colour_type != kImageColourGrey && colour_type != kImageColourRgb))
    return CAMERA_STATUS_FAILED;
  File file(std::fopen(path, "wb"));
  if (!file) return CAMERA_STATUS_FAILED;
  const int status = encode_jpeg(file.get(), width, height,
                                 colour_type == kImageColourGrey ? 1 : 3, quality, pixels);
  return finish(std::move(file), status == CAMERA_STATUS_SUCCESS);
}

int write_png_file(int width, int height, int colour_type, const uint8_t* pixels,
                   const char* path) {
  if (!pixels || !path) return CAMERA_STATUS_FAILED;
  File file(std::fopen(path, "wb"));
  if (!file) return CAMERA_STATUS_FAILED;
  if (colour_type != kImageColourGrey && colour_type != kImageColourRgb)
    return finish(std::move(file), false);
  const int status = encode_png(file.get(), width, height, colour_type, pixels);
  return finish(std::move(file), status == CAMERA_STATUS_SUCCESS);
}

int SaveRawFile(const char* path, const uint8_t* image, int32_t size) {
  if (size < 0) return CAMERA_STATUS_PARAMETER_INVALID;
  File file(std::fopen(path, "wb"));
  if (!file) return CAMERA_STATUS_FAILED;
  const auto n = static_cast<size_t>(size);
  // An empty image makes an empty file without touching the pointer.
  const bool written = n == 0 || std::fwrite(image, 1, n, file.get()) == n;
  return finish(std::move(file), written);
}

// Writes an uncompressed BMP: mono formats as 8-bit indices into a grey palette, colour with its
// 24 or 32 bits. All checks and the row buffer come before fopen, so a refused image leaves an
// existing file alone.
int SaveBmpFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                uint32_t media_type, int32_t size) {
  const bool palette = is_mono(media_type);
  if (!palette && !is_colour(media_type)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!covers(width, height, media_type, size)) return CAMERA_STATUS_PARAMETER_INVALID;

  const int in_bpp = image_bytes_per_pixel(media_type);
  const int out_bpp = palette ? 1 : in_bpp;
  const uint64_t row_bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(out_bpp);
  // BMP rows are padded to a multiple of four bytes: 721 pixels of three bytes take 2163 and are
  // stored in 2164.
  const uint64_t stride = (row_bytes + 3) / 4 * 4;
  const uint64_t image_size = stride * static_cast<uint64_t>(height);
  const uint32_t offset = palette ? kPaletteOffset : kTrueColourOffset;
  // The header stores the file size in 32 bits, so a larger image cannot be described.
  if (image_size + offset > 0xFFFFFFFFu) return CAMERA_STATUS_PARAMETER_INVALID;

  std::vector<uint8_t> line;
  try {
    // Zeroed once; the conversion writes only the pixel bytes, so the padding at the end stays
    // zero for every row.
    line.assign(static_cast<size_t>(stride), 0);
  } catch (const std::bad_alloc&) {
    return CAMERA_STATUS_FAILED;
  }
  File file(std::fopen(path, "wb"));
  if (!file) return CAMERA_STATUS_FAILED;

  // Large enough for the palette case; for colour only the first 58 bytes are written. Fields not
  // set below stay zero, which for the compression field means none.
  uint8_t head[kPaletteOffset] = {};
  head[0] = 'B';
  head[1] = 'M';
  put_le32(head + 2, static_cast<uint32_t>(image_size) + offset);
  put_le32(head + 10, offset);
  put_le32(head + 14, 40);
  put_le32(head + 18, static_cast<uint32_t>(width));
  put_le32(head + 22, static_cast<uint32_t>(height));
  put_le16(head + 26, 1);
  put_le16(head + 28, static_cast<uint32_t>(out_bpp * 8));
  put_le32(head + 34, static_cast<uint32_t>(image_size));
  if (palette) {
    put_le32(head + 46, 256);
    for (uint32_t i = 0; i < 256; ++i) {
      uint8_t* entry = head + 54 + 4 * i;
      // Entry i is the grey level i, so a sample can be stored as its own index. The fourth byte
      // stays zero.
      entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
  }
  bool written = std::fwrite(head, 1, offset, file.get()) == offset;

  // Rows bottom-up, in blue, green, red order; a fourth byte passes unchanged.
  const size_t in_row = static_cast<size_t>(width) * static_cast<size_t>(in_bpp);
  // A positive height in the header means that the last row comes first. The index must be signed
  // for the test y >= 0 to end the loop, and a failed write stops it early.
  for (int32_t y = height - 1; written && y >= 0; --y) {
    const uint8_t* in = image + in_row * static_cast<size_t>(y);
    if (palette || in_bpp == 3) {
      convert_row(in, media_type, width, false, line.data());
    } else {
      // BGRA already has the order of the file; only RGBA needs red and blue exchanged.
      const bool swap = media_type == CAMERA_MEDIA_TYPE_RGBA8;
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* p = in + 4 * x;
        uint8_t* q = line.data() + 4 * x;
        q[0] = swap ? p[2] : p[0];
        q[1] = p[1];
        q[2] = swap ? p[0] : p[2];
        q[3] = p[3];
      }
    }
    written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
  }
  return finish(std::move(file), written);
}

int SaveJpegFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                 uint32_t media_type, int32_t size, int32_t quality) {
  if (!is_mono(media_type) && !is_colour(media_type)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!covers(width, height, media_type, size)) return CAMERA_STATUS_PARAMETER_INVALID;
  // Converted before the file is opened, so running out of memory here creates no file.
  const std::vector<uint8_t> pixels = encoder_pixels(image, width, height, media_type);
  if (pixels.empty()) return CAMERA_STATUS_FAILED;
  return write_jpeg_file(width, height, is_mono(media_type) ? kImageColourGrey : kImageColourRgb,
                         quality, pixels.data(), path);
}

int SavePngFile(const char* path, const uint8_t* image, int32_t width, int32_t height,
                uint32_t media_type, int32_t size) {
  if (!is_mono(media_type) && !is_colour(media_type)) return CAMERA_STATUS_NOT_SUPPORTED;
  if (!covers(width, height, media_type, size)) return CAMERA_STATUS_PARAMETER_INVALID;
  const std::vector<uint8_t> pixels = encoder_pixels(image, width, height, media_type);
  if (pixels.empty()) return CAMERA_STATUS_FAILED;
  return write_png_file(width, height, is_mono(media_type) ? kImageColourGrey : kImageColourRgb,
                        pixels.data(), path);
}

// Entry point for all types: appends the extension to base_name and passes the size and format
// from info on. The quality matters only for JPEG.
int SaveImageFile(const char* base_name, const uint8_t* image, const stImageInfo* info,
                  int32_t type, int32_t quality) {
  if (!image || !info || !base_name) return CAMERA_STATUS_PARAMETER_INVALID;
  const char* pattern = nullptr;
  switch (type) {
    case kImageFileJpeg:
      pattern = "%s.jpg";
      break;
    case kImageFileBmp:
      pattern = "%s.bmp";
      break;
    case kImageFileRaw:
      pattern = "%s.raw";
      break;
    case kImageFilePng:
      pattern = "%s.png";
      break;
    default:
      return CAMERA_STATUS_PARAMETER_INVALID;
  }
  // Raw files carry no header, and only single-channel data is accepted for them; colour formats
  // are refused.
  if (type == kImageFileRaw && !(info->pixelFormat & kSingleChannel))
    return CAMERA_STATUS_PARAMETER_INVALID;
  // A longer name would be cut to another file's name; it is refused instead.
  if (::strnlen(base_name, kImageBaseNameMax + 1) > kImageBaseNameMax)
    return CAMERA_STATUS_PARAMETER_INVALID;
  // Has to hold the longest base name, a four-character extension and the terminator, so
  // kImageBaseNameMax may be at most 259.
  char path[264];
  std::snprintf(path, sizeof path, pattern, base_name);

  switch (type) {
    case kImageFileRaw:
      return SaveRawFile(path, image, info->size);
    case kImageFileBmp:
      return SaveBmpFile(path, image, info->width, info->height, info->pixelFormat, info->size);
    case kImageFileJpeg:
      return SaveJpegFile(path, image, info->width, info->height, info->pixelFormat, info->size,
                          quality);
    // Only PNG can get here, since the first switch has already refused unknown types.
    default:
      return SavePngFile(path, image, info->width, info->height, info->pixelFormat, info->size);
  }
}

}  // namespace vnt
