// One frame to a raw, BMP or TIFF file, chosen by the path's extension. The headers are
// written field by field; no image library is needed.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/brevant/Brcam_Api.h"
#include "sdk/brevant/Brcam_Device.h"
#include "sdk/brevant/Brcam_Pipeline.h"

namespace {

// Output of one file; every write after a failed one is skipped.
class File_Writer {
 public:
  explicit File_Writer(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
    ok = file != nullptr;
    // Rows go out in large writes rather than one per stdio buffer.
    if (file) std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
  }
  // Covers exits that skip finish(), such as a row buffer that cannot be allocated; finish()
  // clears `file`, so it is not closed twice.
  ~File_Writer() {
    if (file) std::fclose(file);
  }
  File_Writer(const File_Writer&) = delete;
  File_Writer& operator=(const File_Writer&) = delete;

  bool opened() const { return file != nullptr; }
  // A short write clears `ok` for good, so callers can emit a whole file unchecked and ask
  // finish() once at the end.
  void bytes(const void* data, size_t count) {
    if (ok && count && std::fwrite(data, 1, count, file) != count) ok = false;
  }
  // Writes the low byte first whatever the host's byte order, as both BMP and "II" TIFF files
  // need: 0x1234 goes out as 34 12. Higher bits are dropped.
  void u16(uint32_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    bytes(b, 2);
  }
  void u32(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                          uint8_t(value >> 24)};
    bytes(b, 4);
  }
  // The result of closing counts too, because buffered data may reach the disk only then, and a
  // full disk may show up only at that point.
  bool finish() {
    if (!file) return false;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return ok && closed;
  }

 private:
  std::FILE* file;
  bool ok;
};

constexpr uint64_t largest_field = 0xFFFFFFFF;

// The file header takes 14 bytes and the info header 40, together 54. An 8-bit file adds 256
// palette entries of 4 bytes: 54 + 1024 = 1078.
uint32_t bmp_pixel_offset(uint32_t bits) { return bits == 8 ? 1078 : 54; }

// Bytes of a bitmap's pixel rows, or nothing when its header cannot hold the frame: the
// width and the negated height are signed 32-bit fields, the file size an unsigned one.
std::optional<uint32_t> bmp_image_size(uint32_t width, uint32_t height, uint32_t bits) {
  constexpr uint32_t largest_signed = 0x7FFFFFFF;
  if (width > largest_signed || height > largest_signed) return std::nullopt;
  // BMP rows are padded to a multiple of four bytes. A width of 5 takes 8 bytes at 8 bits, 16 at
  // 24 bits (15 rounded up) and 20 at 32 bits, which needs no padding.
  const uint64_t pitch = bits == 8    ? (uint64_t(width) + 3) & ~uint64_t(3)
                         : bits == 24 ? (uint64_t(width) * 3 + 3) & ~uint64_t(3)
                                      : uint64_t(width) * 4;
  if (pitch > largest_field) return std::nullopt;
  // Cannot overflow: the pitch fits 32 bits and the height 31.
  const uint64_t image = pitch * height;
  if (image + bmp_pixel_offset(bits) > largest_field) return std::nullopt;
  return uint32_t(image);
}

// The pixels follow an 8-byte header, a 2-byte entry count, 13 entries of 12 bytes and a 4-byte
// end marker: 8 + 2 + 156 + 4 = 170. Colour files put three 16-bit sample depths in between, which
// makes 176.
constexpr uint32_t tiff_pixels_at(uint32_t samples) { return samples == 3 ? 176 : 170; }

// Bytes of a TIFF's one strip, or nothing when its 32-bit offsets cannot reach past it to the
// resolutions and the end of the file.
std::optional<uint32_t> tiff_strip_size(uint32_t width, uint32_t height, uint32_t samples,
                                        uint32_t bits) {
  // The caller limits both sides to 65535, which keeps this product well within 64 bits. The 16
  // added below covers the two 8-byte resolutions. A 30000 x 30000 frame of three 16-bit samples
  // needs 5.4 billion bytes and is refused.
  const uint64_t strip = uint64_t(width) * height * samples * (bits / 8);
  if (strip + tiff_pixels_at(samples) + 16 > largest_field) return std::nullopt;
  return uint32_t(strip);
}

// Bytes of a raw frame, or nothing when the count does not fit 64 bits.
std::optional<uint64_t> raw_size(uint32_t width, uint32_t height, uint32_t bits) {
  const uint64_t row_bits = uint64_t(width) * bits;
  uint64_t all_bits = 0;
  // The row's bit count fits 64 bits, but multiplying by the height may not, hence the checked
  // multiplication.
  if (__builtin_mul_overflow(row_bits, uint64_t(height), &all_bits)) return std::nullopt;
  return all_bits / 8;
}

void bmp_headers(File_Writer& out, uint32_t width, uint32_t height, uint32_t bits,
                 uint32_t image_size) {
  const uint32_t offset = bmp_pixel_offset(bits);
  out.bytes("BM", 2);
  out.u32(image_size + offset);
  out.u16(0);
  out.u16(0);
  out.u32(offset);
  out.u32(40);
  out.u32(width);
  // A negative height marks rows stored from the top down, so the frame goes out in memory order
  // without flipping. A height of 480 is written as 0xFFFFFE20.
  out.u32(uint32_t(-int64_t(height)));
  out.u16(1);
  out.u16(bits);
  out.u32(0);
  out.u32(image_size);
  out.u32(0);
  out.u32(0);
  out.u32(bits == 8 ? 256 : 0);
  out.u32(0);
  if (bits == 8)
    for (uint32_t i = 0; i < 256; ++i) {
      // A grey ramp: palette index i shows as grey level i, so the samples can serve directly as
      // indices.
      const uint8_t entry[4] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
      out.bytes(entry, 4);
    }
}

// 8-bit BMP from bytes `step` apart (1 for 8-bit frames, 2 for one byte of 16-bit samples).
bool write_bmp8(uint32_t width, uint32_t height, const uint8_t* data, size_t step,
                uint32_t image_size, const std::string& path) {
  // Must agree with the pitch in bmp_image_size, since the header has already announced the total
  // size from it.
  const size_t pitch = (size_t(width) + 3) & ~size_t(3);
  File_Writer out(path);
  if (!out.opened()) return false;
  bmp_headers(out, width, height, 8, image_size);
  // Filled with zeros once; the loop overwrites only the first `width` bytes, so the padding stays
  // zero in every row.
  std::vector<uint8_t> row(pitch, 0);
  for (uint32_t y = 0; y < height; ++y) {
    // Input rows are packed without padding, unlike the rows of the file.
    const uint8_t* in = data + size_t(y) * width * step;
    for (uint32_t x = 0; x < width; ++x) row[x] = in[size_t(x) * step];
    out.bytes(row.data(), pitch);
  }
  return out.finish();
}

bool write_bmp_colour(uint32_t width, uint32_t height, const uint8_t* data, uint32_t in_bytes,
                      uint32_t image_size, const std::string& path) {
  const uint32_t bits = in_bytes * 8;
  const size_t row_bytes = size_t(width) * in_bytes;
  const size_t pitch = in_bytes == 3 ? (row_bytes + 3) & ~size_t(3) : row_bytes;
  File_Writer out(path);
  if (!out.opened()) return false;
  bmp_headers(out, width, height, bits, image_size);
  // Rows are reordered in blocks of about 1 MiB and written a block at a time.
  const size_t rows_per_block = std::max<size_t>(1, (1 << 20) / std::max<size_t>(pitch, 1));
  // A 1920-pixel row of 3 bytes has a pitch of 5760, which gives 182 rows per block. A row longer
  // than 1 MiB still gets a block of one row, and a small frame allocates only its own height.
  std::vector<uint8_t> block(pitch * std::min<size_t>(rows_per_block, height), 0);
  for (uint32_t y = 0; y < height;) {
    const size_t rows = std::min<size_t>(rows_per_block, height - y);
    // `y` advances here, so the outer loop has no step of its own.
    for (size_t r = 0; r < rows; ++r, ++y) {
      const uint8_t* in = data + size_t(y) * row_bytes;
      uint8_t* to = block.data() + r * pitch;
      if (in_bytes == 3) {
        for (uint32_t x = 0; x < width; ++x, in += 3, to += 3) {
          // BMP stores blue first, so the first and third bytes change places.
          to[0] = in[2];
          to[1] = in[1];
          to[2] = in[0];
        }
      } else {
        for (uint32_t x = 0; x < width; ++x, in += 4, to += 4) {
          to[0] = in[2];
          to[1] = in[1];
          to[2] = in[0];
          // The input's fourth byte is not carried over; this byte of a 32-bit BMP pixel is
          // unused.
          to[3] = 0;
        }
      }
    }
    out.bytes(block.data(), rows * pitch);
  }
  return out.finish();
}

// TIFF with one strip; `swap` writes 16-bit samples with their bytes exchanged.
bool write_tiff(uint32_t width, uint32_t height, const uint8_t* data, uint32_t samples,
                uint32_t bits, bool swap, uint32_t strip, const std::string& path) {
  const bool colour = samples == 3;
  const uint32_t bytes_per_sample = bits / 8;
  const uint32_t pixels_at = tiff_pixels_at(samples);
  File_Writer out(path);
  if (!out.opened()) return false;
  // Declares little-endian order, which u16() and u32() produce. The 42 marks a TIFF, and the 8
  // places the directory directly after this header.
  out.bytes("II", 2);
  out.u16(42);
  out.u32(8);
  // Must equal the number of entry() calls below. Adding an entry also moves everything behind the
  // directory by 12 bytes, so tiff_pixels_at and the 170 in tag 258 have to change with it.
  out.u16(13);
  // Entries have to be added in ascending tag order, as TIFF requires. A 16-bit value (type 3) may
  // be written as 32 bits because in little-endian order it occupies the first two bytes of the
  // field.
  const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    out.u16(tag);
    out.u16(type);
    out.u32(count);
    out.u32(value);
  };
  entry(256, 3, 1, width);
  entry(257, 3, 1, height);
  // Three 16-bit depths do not fit the 4-byte value field, so a colour file stores their offset
  // instead: 170, right behind the directory, where they are written below.
  entry(258, 3, colour ? 3 : 1, colour ? 170 : bits);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, colour ? 2 : 1);
  entry(273, 4, 1, pixels_at);
  entry(274, 3, 1, 1);
  entry(277, 3, 1, samples);
  entry(278, 3, 1, height);
  entry(279, 4, 1, strip);
  // Both resolutions follow the pixels. For a 100 x 10 grey frame of 8 bits the strip is 1000
  // bytes, so they lie at 1170 and 1178.
  entry(282, 5, 1, strip + pixels_at);
  entry(283, 5, 1, strip + pixels_at + 8);
  entry(296, 3, 1, 1);
  out.u32(0);
  if (colour)
    for (int i = 0; i < 3; ++i) out.u16(bits);
  // Big-endian samples have to be turned round to match the "II" header; other data goes out as it
  // is.
  if (bytes_per_sample == 2 && swap) {
    // Holds up to 1 MiB of samples. For an empty strip the vector is empty too, and the loop below
    // does not run.
    std::vector<uint16_t> block(std::min<size_t>(strip / 2, 1 << 19));
    const auto* in = data;
    for (size_t left = strip / 2; left;) {
      const size_t count = std::min(left, block.size());
      // Copied instead of read in place, since the caller's data need not be aligned for 16-bit
      // access.
      std::memcpy(block.data(), in, count * 2);
      for (uint16_t& v : std::span(block.data(), count)) v = uint16_t(v << 8 | v >> 8);
      out.bytes(block.data(), count * 2);
      in += count * 2;
      left -= count;
    }
  } else {
    out.bytes(data, strip);
  }
  // Two fractions of 1/1, the horizontal and the vertical resolution; tag 296 declares them to be
  // without a unit.
  for (int i = 0; i < 4; ++i) out.u32(1);
  return out.finish();
}

bool write_raw(const uint8_t* data, size_t count, const std::string& path) {
  File_Writer out(path);
  if (!out.opened()) return false;
  out.bytes(data, count);
  return out.finish();
}

// Returns 0, the failure result of the store functions, which give 1 on success and not a negative
// errno value.
uint32_t fail(BrcamDevice* device, uint32_t code) {
  BrcamSetError(device, code);
  return 0;
}

}  // namespace

// Maps the pixel format to a driver code, picks the writer by extension and returns 1, or 0 with
// the reason recorded.
int BrcamStoreImage(BrcamDevice* device, uint32_t width, uint32_t height, int pixel_format,
                    const void* data, const char* path) {
  uint32_t code;
  switch (pixel_format) {
    case 0: code = 0; break;
    // Without a device the byte order is unknown and big-endian is assumed, which decides which
    // byte a BMP keeps and whether a TIFF swaps.
    case 1: code = (device && BrcamDevIsLittleEndian16(device)) ? 6 : 5; break;
    case 2: code = 32; break;
    case 6: code = 33; break;
    case 7: code = 34; break;
    default: return int(fail(device, BrcamInvalidPixelFormat));
  }
  const uint32_t bits = BrcamDevBitsPerPixel(code);
  if (bits == 0) return int(fail(device, BrcamInvalidPixelFormat));
  if (!path || !data) return int(fail(device, BrcamInvalidParameter));
  std::string extension;
  try {
    // Searches the whole path, so a dot in a directory name is found when the file name has none:
    // "out.d/frame" yields ".d/frame", which matches no format.
    const char* dot = std::strrchr(path, '.');
    if (!dot) return int(fail(device, BrcamBadExtension));
    extension = dot;
  } catch (const std::bad_alloc&) {
    return int(fail(device, BrcamNotEnoughResources));
  }
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const auto* frame = static_cast<const uint8_t*>(data);
  // Sizes are worked out in 64 bits before anything is opened: a frame the file cannot
  // describe is refused, not written with its sizes wrapped.
  bool written;
  try {
    // Matches anywhere in the extension, so the ".tif" test further down accepts ".tiff" as well.
    if (extension.find(".raw") != std::string::npos || extension.find(".bin") != std::string::npos) {
      const auto count = raw_size(width, height, bits);
      if (!count) return int(fail(device, BrcamInvalidParameter));
      written = write_raw(frame, size_t(*count), path);
    } else if (extension.find(".bmp") != std::string::npos) {
      if (code == 34) return int(fail(device, BrcamPixelFormatNotSupported));
      const uint32_t file_bits = code == 32 ? 24 : code == 33 ? 32 : 8;
      const auto image_size = bmp_image_size(width, height, file_bits);
      if (!image_size) return int(fail(device, BrcamPixelFormatNotSupported));
      switch (code) {
        case 0: written = write_bmp8(width, height, frame, 1, *image_size, path); break;
        // One byte of each 16-bit sample: its most significant one.
        case 5: written = write_bmp8(width, height, frame, 2, *image_size, path); break;
        // Little-endian samples hold that byte second, so reading starts one byte in: 34 12 gives
        // 0x12.
        case 6: written = write_bmp8(width, height, frame + 1, 2, *image_size, path); break;
        case 32: written = write_bmp_colour(width, height, frame, 3, *image_size, path); break;
        default: written = write_bmp_colour(width, height, frame, 4, *image_size, path); break;
      }
    } else if (extension.find(".tif") != std::string::npos) {
      // The directory holds the sizes in 16-bit fields.
      if (width > 65535 || height > 65535 || code == 33)
        return int(fail(device, BrcamFormatNotConvertible));
      // Code 33 has been refused above, so 32 or higher leaves only the two formats with three
      // samples.
      const uint32_t samples = code >= 32 ? 3 : 1;
      const uint32_t sample_bits = code == 5 || code == 6 || code == 34 ? 16 : 8;
      const auto strip = tiff_strip_size(width, height, samples, sample_bits);
      if (!strip) return int(fail(device, BrcamFormatNotConvertible));
      written = write_tiff(width, height, frame, samples, sample_bits, code == 5, *strip, path);
    } else {
      return int(fail(device, BrcamBadExtension));
    }
  } catch (const std::bad_alloc&) {
    return int(fail(device, BrcamNotEnoughResources));
  }
  if (!written) return int(fail(device, BrcamFileNotWritten));
  return 1;
}

// With no device, errors go to the process-wide record only and 16-bit mono data is taken as
// big-endian.
int BrcamStoreImagePlain(uint32_t width, uint32_t height, int pixel_format, const void* data,
                         const char* path) {
  return BrcamStoreImage(nullptr, width, height, pixel_format, data, path);
}

namespace {
int store_wide(BrcamDevice* device, uint32_t width, uint32_t height, int pixel_format,
               const void* data, const wchar_t* path) {
  if (!path) return int(fail(nullptr, BrcamInvalidParameter));
  std::mbstate_t state{};
  const wchar_t* source = path;
  // The first pass only measures, under the current locale. It returns -1 for a character the
  // locale cannot express; such a path is refused, as is an empty one.
  const size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
  if (length == size_t(-1) || length == 0) return int(fail(nullptr, BrcamInvalidParameter));
  std::string narrow;
  try {
    // One extra byte makes room for the terminator that the second pass writes; the later resize
    // drops it again.
    narrow.resize(length + 1);
  } catch (const std::bad_alloc&) {
    return int(fail(nullptr, BrcamNotEnoughResources));
  }
  // The second pass starts again at the first character with a fresh conversion state.
  source = path;
  state = {};
  std::wcsrtombs(narrow.data(), &source, narrow.size(), &state);
  narrow.resize(length);
  return BrcamStoreImage(device, width, height, pixel_format, data, narrow.c_str());
}
}  // namespace

int BrcamStoreImageWide(BrcamDevice* device, uint32_t width, uint32_t height, int pixel_format,
                        const void* data, const wchar_t* path) {
  return store_wide(device, width, height, pixel_format, data, path);
}

int BrcamStoreImageWidePlain(uint32_t width, uint32_t height, int pixel_format,
                             const void* data, const wchar_t* path) {
  return store_wide(nullptr, width, height, pixel_format, data, path);
}
