// The copy of a queued image into the caller's buffer, with its conversions. It runs on the
// caller's thread for every pulled frame: plain loops the compiler can keep in registers, no
// allocation.

#include <algorithm>
#include <cstring>

#include "libperiluxprocam/BaseImpl.h"

namespace zel {
namespace {

// The grey weights as 16-bit fixed-point factors: (v * K) >> 16 gives exactly v * c truncated
// to an integer for every 8-bit v.
constexpr uint32_t kRed = 19595, kGreen = 38470, kBlue = 7471;

constexpr bool exact(uint32_t k, double c) {
  for (uint32_t v = 0; v < 256; ++v)
    if ((v * k) >> 16 != static_cast<uint32_t>(v * c)) return false;
  return true;
}
static_assert(exact(kRed, 0.299) && exact(kGreen, 0.587) && exact(kBlue, 0.114));

}  // namespace

void CopyOutPixels(const uint8_t* src, size_t src_row, uint32_t src_bits, uint8_t* dst,
                   size_t dst_row, uint32_t out_bits, uint32_t w, uint32_t h, bool mono) {
  if (out_bits == src_bits && dst_row == src_row) {
    std::memcpy(dst, src, src_row * h);
    return;
  }
  const uint32_t src_pixel = src_bits / 8;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* __restrict s = src + y * src_row;
    uint8_t* __restrict d = dst + y * dst_row;
    if (out_bits == src_bits) {
      std::memcpy(d, s, std::min(src_row, dst_row));
    } else if (out_bits == 24) {  // from 32 bits: the fourth byte is dropped
      for (uint32_t x = 0; x < w; ++x) {
        d[3 * x] = s[4 * x];
        d[3 * x + 1] = s[4 * x + 1];
        d[3 * x + 2] = s[4 * x + 2];
      }
    } else if (out_bits == 8) {
      if (mono) {
        for (uint32_t x = 0; x < w; ++x) d[x] = s[src_pixel * x];
      } else if (src_pixel == 3) {
        for (uint32_t x = 0; x < w; ++x)
          d[x] = static_cast<uint8_t>(((s[3 * x + 2] * kRed) >> 16) + ((s[3 * x + 1] * kGreen) >> 16) +
                                      ((s[3 * x] * kBlue) >> 16));
      } else {
        for (uint32_t x = 0; x < w; ++x)
          d[x] = static_cast<uint8_t>(((s[4 * x + 2] * kRed) >> 16) + ((s[4 * x + 1] * kGreen) >> 16) +
                                      ((s[4 * x] * kBlue) >> 16));
      }
    } else if (out_bits == 32) {  // from 24 bits: a fourth byte 0
      for (uint32_t x = 0; x < w; ++x) {
        d[4 * x] = s[3 * x];
        d[4 * x + 1] = s[3 * x + 1];
        d[4 * x + 2] = s[3 * x + 2];
        d[4 * x + 3] = 0;
      }
    }
  }
}

}  // namespace zel
