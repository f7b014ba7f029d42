#include "libVNTCameraSDK/src/FrameConversion.h"

#include <algorithm>
#include <cmath>

namespace vnt {
namespace {

constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kMono16 = 0x01100007;
constexpr uint32_t kGrbg8 = 0x01080008, kGrbg12 = 0x01100010, kGrbg16 = 0x0110002E;

unsigned format_max(uint32_t format) {
  switch (format) {
    case kMono8:
    case kGrbg8:
      return 255;
    case kMono12:
    case kGrbg12:
      return 4095;
    default:
      return 65535;
  }
}

// The two source cells and their weights for one target cell coordinate.
struct Axis_Step {
  int first;
  uint32_t first_weight;  // 4096 = 1.0; the second cell gets the rest
};

Axis_Step axis_step(int src_size, int dst_size, int j) {
  const int last_cell = (src_size - 2) / 2;
  const double d = static_cast<double>(src_size) / dst_size * j;
  const int e = static_cast<int>(std::floor(d));
  if (e < last_cell) return {e, static_cast<uint32_t>((1.0 - (d - e)) * 4096.0)};
  return {last_cell, 4096};
}

// Rows (or columns) of output index r with binning n: base n·r for even r, n·r − (n − 1)
// for odd r, then every second one; they all carry one colour of the GRBG pattern.
int bayer_base(int r, int n) { return r % 2 == 0 ? n * r : n * r - (n - 1); }

template <typename T>
void bin_mono(const T* src, int src_w, int n, T* dst, int w, int h, unsigned max) {
  for (int r = 0; r < h; ++r) {
    T* out = dst + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int c = 0; c < w; ++c) {
      unsigned sum = 0;
      for (int i = 0; i < n; ++i) {
        const T* row = src + static_cast<size_t>(n * r + i) * static_cast<size_t>(src_w);
        for (int j = 0; j < n; ++j) sum += row[n * c + j];
      }
      out[c] = static_cast<T>(std::min(sum, max));
    }
  }
}

// 2 x 2 mono: two input rows make one output row.
template <typename T>
void bin_mono_2(const T* src, int src_w, T* dst, int w, int h, unsigned max) {
  for (int r = 0; r < h; ++r) {
    const T* a = src + static_cast<size_t>(2 * r) * static_cast<size_t>(src_w);
    const T* b = a + src_w;
    T* out = dst + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int c = 0; c < w; ++c) {
      const unsigned sum = unsigned{a[2 * c]} + a[2 * c + 1] + b[2 * c] + b[2 * c + 1];
      out[c] = static_cast<T>(std::min(sum, max));
    }
  }
}

template <typename T>
void bin_bayer(const T* src, int src_w, int src_h, int n, T* dst, int w, int h, unsigned max,
               int first_row = 0) {
  for (int r = first_row; r < h; ++r) {
    const int row_base = bayer_base(r, n);
    T* out = dst + static_cast<size_t>(r) * static_cast<size_t>(w);
    for (int c = 0; c < w; ++c) {
      const int col_base = bayer_base(c, n);
      unsigned sum = 0;
      for (int i = 0; i < n; ++i) {
        const int y = row_base + 2 * i;
        if (y >= src_h) break;
        const T* row = src + static_cast<size_t>(y) * static_cast<size_t>(src_w);
        for (int j = 0; j < n; ++j) {
          const int x = col_base + 2 * j;
          if (x >= src_w) break;
          sum += row[x];
        }
      }
      out[c] = static_cast<T>(std::min(sum, max));
    }
  }
}

// 2 x 2 GRBG: output rows 2k and 2k + 1 come from input rows 4k, 4k + 2 and 4k + 1, 4k + 3,
// output columns 2j and 2j + 1 from input columns 4j, 4j + 2 and 4j + 1, 4j + 3.
template <typename T>
void bin_bayer_2(const T* src, int src_w, int src_h, T* dst, int w, int h, unsigned max) {
  const int inner_w = std::min(w, (src_w - 2) / 2 + 1) & ~1;  // columns whose cells fit
  for (int r = 0; r < h; ++r) {
    const int y = bayer_base(r, 2);
    if (y + 2 >= src_h) {
      bin_bayer(src, src_w, src_h, 2, dst, w, h, max, r);  // the edge rows, checked
      return;
    }
    const T* a = src + static_cast<size_t>(y) * static_cast<size_t>(src_w);
    const T* b = a + 2 * static_cast<size_t>(src_w);
    T* out = dst + static_cast<size_t>(r) * static_cast<size_t>(w);
    int c = 0;
    for (; c + 1 < inner_w; c += 2) {
      const int x = 2 * c;  // 4j
      const unsigned even = unsigned{a[x]} + a[x + 2] + b[x] + b[x + 2];
      const unsigned odd = unsigned{a[x + 1]} + a[x + 3] + b[x + 1] + b[x + 3];
      out[c] = static_cast<T>(std::min(even, max));
      out[c + 1] = static_cast<T>(std::min(odd, max));
    }
    for (; c < w; ++c) {
      const int x0 = bayer_base(c, 2);
      unsigned sum = 0;
      for (int x = x0; x <= x0 + 2 && x < src_w; x += 2) sum += unsigned{a[x]} + b[x];
      out[c] = static_cast<T>(std::min(sum, max));
    }
  }
}

}  // namespace

bool software_resize(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int dst_w, int dst_h) {
  if (!src || !dst || src_w < 2 || src_h < 2 || dst_w < 2 || dst_h < 2) return false;
  if ((src_w | src_h | dst_w | dst_h) & 1) return false;
  const auto sw = static_cast<size_t>(src_w);
  for (int i = 0; i < dst_h / 2; ++i) {
    const Axis_Step row = axis_step(src_h, dst_h, i);
    const uint32_t top_w = row.first_weight, bottom_w = 4096 - top_w;
    for (int j = 0; j < dst_w / 2; ++j) {
      const Axis_Step col = axis_step(src_w, dst_w, j);
      const uint32_t left_w = col.first_weight, right_w = 4096 - left_w;
      for (int dy = 0; dy < 2; ++dy) {
        const uint8_t* top = src + static_cast<size_t>(2 * row.first + dy) * sw;
        const uint8_t* bottom = top + 2 * sw;
        for (int dx = 0; dx < 2; ++dx) {
          const size_t left = static_cast<size_t>(2 * col.first + dx);
          // A neighbour with weight 0 may lie past the frame: it is not read.
          uint64_t upper = uint64_t{left_w} * top[left];
          if (right_w) upper += uint64_t{right_w} * top[left + 2];
          uint64_t value = uint64_t{top_w} * upper;
          if (bottom_w) {
            uint64_t lower = uint64_t{left_w} * bottom[left];
            if (right_w) lower += uint64_t{right_w} * bottom[left + 2];
            value += uint64_t{bottom_w} * lower;
          }
          dst[static_cast<size_t>(2 * i + dy) * static_cast<size_t>(dst_w) +
              static_cast<size_t>(2 * j + dx)] = static_cast<uint8_t>(value >> 24);
        }
      }
    }
  }
  return true;
}

bool software_bin_supported(uint32_t format) {
  switch (format) {
    case kMono8:
    case kMono12:
    case kMono16:
    case kGrbg8:
    case kGrbg12:
    case kGrbg16:
      return true;
    default:
      return false;
  }
}

size_t software_bin(const void* src, int src_w, int src_h, uint32_t format, int n, void* dst,
                    int* out_w, int* out_h) {
  if (!src || !dst || n < 2 || n > 4 || !software_bin_supported(format)) return 0;
  const int w = src_w / n, h = src_h / n;
  if (w <= 0 || h <= 0) return 0;
  const unsigned max = format_max(format);
  const bool wide = format != kMono8 && format != kGrbg8;
  const bool bayer = format == kGrbg8 || format == kGrbg12 || format == kGrbg16;
  if (wide) {
    const auto* s = static_cast<const uint16_t*>(src);
    auto* d = static_cast<uint16_t*>(dst);
    if (bayer)
      n == 2 ? bin_bayer_2(s, src_w, src_h, d, w, h, max)
             : bin_bayer(s, src_w, src_h, n, d, w, h, max);
    else
      n == 2 ? bin_mono_2(s, src_w, d, w, h, max) : bin_mono(s, src_w, n, d, w, h, max);
  } else {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    if (bayer)
      n == 2 ? bin_bayer_2(s, src_w, src_h, d, w, h, max)
             : bin_bayer(s, src_w, src_h, n, d, w, h, max);
    else
      n == 2 ? bin_mono_2(s, src_w, d, w, h, max) : bin_mono(s, src_w, n, d, w, h, max);
  }
  if (out_w) *out_w = w;
  if (out_h) *out_h = h;
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  return wide ? 2 * pixels : pixels;
}

}  // namespace vnt
