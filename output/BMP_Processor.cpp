/*
 * Writes each captured frame as its own uncompressed bitmap file. The constructor builds the
 * headers once, since all frames share one geometry, and sizes a staging buffer if rows need
 * changing. For each frame, write_frame8 creates a file and write_bitmap sends the headers and
 * pixels through it. Grey input is widened to three equal bytes per pixel, so no palette is
 * needed. The staging buffer is reused between frames, so calls on one object must not overlap.
 */
#include "output/BMP_Processor.h"

#include <tmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "app/Log_Line.h"
#include "app/Text_Routines.h"
#include "output/Byte_Order.h"

namespace Orvix {
namespace {

// Rows are assembled in blocks of about this size: large writes without a frame-sized copy.
constexpr size_t staging_target_bytes = 1 << 20;

void widen_grey_plain(const uint8_t* from, uint8_t* to, size_t pixels) {
  for (size_t x = 0; x < pixels; ++x, to += 3) to[0] = to[1] = to[2] = from[x];
}

// Sixteen grey pixels become 48 bytes in three byte shuffles. Chosen at run time, so that
// every build of the program writes the same files.
__attribute__((target("ssse3"))) void widen_grey_ssse3(const uint8_t* from, uint8_t* to,
                                                       size_t pixels) {
  // Each index names the source pixel for one output byte. Pixels 5 and 10 straddle two registers:
  // 5 fills the last byte of the first and the first two of the second.
  const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i third = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15,
                                      15, 15);
  size_t x = 0;
  // Only whole groups of 16 are loaded, so nothing past the row is read; with 20 pixels, one pass
  // runs and the plain loop widens the last 4.
  for (; x + 16 <= pixels; x += 16, to += 48) {
    const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(grey, first));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_shuffle_epi8(grey, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm_shuffle_epi8(grey, third));
  }
  widen_grey_plain(from + x, to, pixels - x);
}

}  // namespace

BMP_Processor::BMP_Processor(User_Settings& settings, uint16_t width, uint16_t height,
                             uint16_t channels, std::string& error_text,
                             const Output_Seams& seams)
    : Output_Engine(seams) {
  log_line("[BMP] Constructing BMP Object", 33);
  width_ = width;
  height_ = height;
  channels_ = channels;
  error_text_ = &error_text;
  grey_expand_ = channels == 1;
  if (grey_expand_) channels_ = 3;
  widen_grey_ = __builtin_cpu_supports("ssse3") ? widen_grey_ssse3 : widen_grey_plain;
  set_base_name(settings);

  row_bytes_ = uint32_t(width_) * channels_;
  // Bitmap rows are padded to a multiple of 4 bytes. Five grey pixels give 15 bytes and 1 of
  // padding; the outer remainder turns 4 into 0 for rows already aligned.
  pad_bytes_ = (4 - row_bytes_ % 4) % 4;
  image_bytes_ = uint64_t(height_) * (row_bytes_ + pad_bytes_);

  std::memset(headers_, 0, sizeof headers_);
  headers_[0] = 'B';
  headers_[1] = 'M';
  put_le32(headers_ + 2, static_cast<uint32_t>(headers_bytes + image_bytes_));
  put_le32(headers_ + 10, headers_bytes);
  put_le32(headers_ + 14, 40);
  put_le32(headers_ + 18, width_);
  put_le32(headers_ + 22, static_cast<uint32_t>(-int32_t(height_)));  // top-down rows
  put_le16(headers_ + 26, 1);
  put_le16(headers_ + 28, static_cast<uint16_t>(channels_ * 8));
  put_le32(headers_ + 34, static_cast<uint32_t>(image_bytes_));

  // Without staging the buffer stays empty, which write_bitmap takes as its cue to write the frame
  // directly. The height test also keeps the clamp's upper bound from falling below 1.
  if ((grey_expand_ || pad_bytes_ != 0) && height_ != 0) {
    const size_t stride = row_bytes_ + pad_bytes_;
    staging_rows_ = static_cast<uint32_t>(
        std::clamp<size_t>(staging_target_bytes / std::max<size_t>(stride, 1), 1, height_));
    // The zero fill supplies the padding for good, because row copies touch only the first
    // row_bytes_ of each stride.
    staging_.assign(size_t(staging_rows_) * stride, 0);
  }

  log_writer_parameters("[BMP] Parameters: ", width_, height_, channels_,
                        int64_t(width_) * height_ * channels_, 37);
}

BMP_Processor::~BMP_Processor() { log_line("[BMP] Destroyed BMP Object", 34); }

bool BMP_Processor::fail(const char* what) {
  *error_text_ = std::string(what) + errno_text();
  return false;
}

bool BMP_Processor::write_frame8(const uint8_t* frame) {
  // The header's size fields hold 32 bits, so a larger image is refused before a file is created.
  if (headers_bytes + image_bytes_ > std::numeric_limits<uint32_t>::max()) {
    *error_text_ = "Windows Bitmap write error: the frame is too large for a bitmap file.";
    return false;
  }
  auto file = create_frame_file(false);
  if (!file) return fail("AVI: Unable to open the Bitmap file container: ");
  if (write_bitmap(file, frame)) return true;
  // The error text is taken before the discard, whose own system calls could change errno.
  fail("Windows Bitmap write error: ");
  discard_frame_file(file);
  return false;
}

bool BMP_Processor::write_bitmap(Output_File& file, const uint8_t* frame) {
  if (file.write(headers_, headers_bytes) != headers_bytes) return false;

  if (staging_.empty()) {
    // Colour rows without padding are the frame itself.
    const size_t bytes = static_cast<size_t>(image_bytes_);
    if (bytes != 0 && file.write(frame, bytes) != bytes) return false;
  } else {
    const size_t stride = row_bytes_ + pad_bytes_;
    const size_t source_row = grey_expand_ ? width_ : row_bytes_;
    // A stride of 5760 bytes gives 182 rows per block, so 1080 rows take five full blocks and one
    // of 170.
    for (uint32_t first = 0; first < height_; first += staging_rows_) {
      const uint32_t rows = std::min<uint32_t>(staging_rows_, height_ - first);
      for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* from = frame + size_t(first + r) * source_row;
        uint8_t* to = staging_.data() + size_t(r) * stride;
        if (grey_expand_) {
          widen_grey_(from, to, width_);
        } else {
          std::memcpy(to, from, row_bytes_);
        }
      }
      const size_t bytes = size_t(rows) * stride;
      if (file.write(staging_.data(), bytes) != bytes) return false;
    }
  }
  return close_frame_file(file);
}

}  // namespace Orvix
