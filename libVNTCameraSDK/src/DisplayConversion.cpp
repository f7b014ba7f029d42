/*
 * Turns camera frames into 4-byte display pixels, either with byte loops or with SSSE3 shuffles
 * that handle four pixels per step. Both paths accept the same formats and yield the same bytes,
 * so a change to one layout has to be made in both. The shuffle helpers finish the pixels left
 * over with plain loops, and the public entry falls back to the byte loops when shuffling is
 * disallowed or the processor lacks it.
 */
#include "libVNTCameraSDK/src/DisplayConversion.h"

#include <immintrin.h>

#include <cstring>

namespace vnt {
namespace {

constexpr uint32_t kRgb8 = 0x02180014, kBgr8 = 0x02180015;
constexpr uint32_t kRgba8 = 0x02200014, kBgra8 = 0x02200015;

// Only the top byte counts, so a mono format of any depth passes and is read as one byte per
// pixel.
bool is_mono(uint32_t format) { return (format >> 24) == 0x01; }

// One mask per layout: output byte k takes input byte mask[k]; 0x80 writes a zero.
__attribute__((target("ssse3"))) void shuffle_24(uint8_t* out, const uint8_t* in, size_t pixels,
                                                 bool rgb) {
  // A mask byte of -128 has its high bit set, which makes the shuffle write 0. The RGB mask turns
  // 10, 20, 30 into 30, 20, 10, 0.
  const __m128i mask =
      rgb ? _mm_setr_epi8(2, 1, 0, -128, 5, 4, 3, -128, 8, 7, 6, -128, 11, 10, 9, -128)
          : _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  // With 6 pixels left, a 16-byte read fits in their 18 bytes; with 5 it would pass the end of
  // their 15. Of 7 pixels, 4 are shuffled and 3 go through the loop below.
  size_t i = 0;
  // Each step reads 16 bytes for 12 used ones: stop while a full read still fits.
  for (; i + 6 <= pixels; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_shuffle_epi8(v, mask));
  }
  for (; i < pixels; ++i) {
    const uint8_t* p = in + 3 * i;
    uint8_t* q = out + 4 * i;
    q[0] = rgb ? p[2] : p[0];
    q[1] = p[1];
    q[2] = rgb ? p[0] : p[2];
    q[3] = 0;
  }
}

__attribute__((target("ssse3"))) void shuffle_rgba(uint8_t* out, const uint8_t* in, size_t pixels) {
  const __m128i mask = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  size_t i = 0;
  // Input and output pixels are both 4 bytes, so a full read uses all 16 and the loop can run up
  // to the last whole group.
  for (; i + 4 <= pixels; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_shuffle_epi8(v, mask));
  }
  for (; i < pixels; ++i) {
    const uint8_t* p = in + 4 * i;
    uint8_t* q = out + 4 * i;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = p[3];
  }
}

__attribute__((target("ssse3"))) void shuffle_mono(uint8_t* out, const uint8_t* in, size_t pixels) {
  const __m128i mask = _mm_setr_epi8(0, 0, 0, -128, 1, 1, 1, -128, 2, 2, 2, -128, 3, 3, 3, -128);
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    // Loads exactly 4 bytes, since a 16-byte load could run past the frame; memcpy also allows any
    // alignment.
    int32_t four;
    std::memcpy(&four, in + i, 4);
    const __m128i v = _mm_cvtsi32_si128(four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_shuffle_epi8(v, mask));
  }
  for (; i < pixels; ++i) {
    uint8_t* q = out + 4 * i;
    q[0] = q[1] = q[2] = in[i];
    q[3] = 0;
  }
}

}  // namespace

bool display_format_supported(uint32_t format) {
  return format == kRgb8 || format == kBgr8 || format == kRgba8 || format == kBgra8 ||
         is_mono(format);
}

bool convert_to_display_scalar(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format) {
  if (!out || !in || !display_format_supported(format)) return false;
  if (format == kBgra8) {
    std::memcpy(out, in, 4 * pixels);
    return true;
  }
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* q = out + 4 * i;
    if (format == kRgb8 || format == kBgr8) {
      const uint8_t* p = in + 3 * i;
      q[0] = format == kRgb8 ? p[2] : p[0];
      q[1] = p[1];
      q[2] = format == kRgb8 ? p[0] : p[2];
      q[3] = 0;
    } else if (format == kRgba8) {
      const uint8_t* p = in + 4 * i;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = p[3];
    } else {
      q[0] = q[1] = q[2] = in[i];
      q[3] = 0;
    }
  }
  return true;
}

bool display_shuffle_available() {
  // Asked once, on the first call; later calls reuse the answer.
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}

bool convert_to_display_shuffle(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format) {
  // The processor check must precede the helpers, which are compiled for SSSE3 and would fault
  // without it.
  if (!out || !in || !display_format_supported(format) || !display_shuffle_available())
    return false;
  if (format == kBgra8)
    std::memcpy(out, in, 4 * pixels);
  else if (format == kRgb8 || format == kBgr8)
    shuffle_24(out, in, pixels, format == kRgb8);
  else if (format == kRgba8)
    shuffle_rgba(out, in, pixels);
  else
    shuffle_mono(out, in, pixels);
  return true;
}

bool convert_to_display(uint8_t* out, const uint8_t* in, size_t pixels, uint32_t format,
                        bool allow_shuffle) {
  if (allow_shuffle && display_shuffle_available())
    return convert_to_display_shuffle(out, in, pixels, format);
  return convert_to_display_scalar(out, in, pixels, format);
}

}  // namespace vnt
