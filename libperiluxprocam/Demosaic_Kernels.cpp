#include "libperiluxprocam/Demosaic_Kernels.h"

namespace zel {
namespace {

inline uint8_t code_at(const uint8_t* table, unsigned pattern, uint32_t x, uint32_t y) {
  return table[4 * pattern + 2 * (x & 1) + (y & 1)];
}

// One interior row. `GreenEven`: the green pixels of this row sit on even columns; `C`: the
// chroma code of this row's other pixels. Every average is a sum shifted right.
template <typename Sample, unsigned Spp, bool GreenEven, unsigned C>
void interior_row(const Sample* __restrict up, const Sample* __restrict mid,
                  const Sample* __restrict down, Sample* __restrict o, uint32_t first,
                  uint32_t last) {
  constexpr unsigned D = 2 - C;
  auto green = [&](uint32_t x) {
    Sample* p = o + static_cast<size_t>(x) * Spp;
    p[1] = static_cast<Sample>((unsigned{mid[x]} + up[x - 1]) >> 1);
    p[C] = static_cast<Sample>((unsigned{mid[x - 1]} + mid[x + 1]) >> 1);
    p[D] = static_cast<Sample>((unsigned{up[x]} + down[x]) >> 1);
  };
  auto chroma = [&](uint32_t x) {
    Sample* p = o + static_cast<size_t>(x) * Spp;
    p[C] = mid[x];
    p[1] = static_cast<Sample>((unsigned{up[x]} + down[x] + mid[x - 1] + mid[x + 1]) >> 2);
    p[D] = static_cast<Sample>((unsigned{up[x - 1]} + up[x + 1] + down[x - 1] + down[x + 1]) >> 2);
  };
  // `first` is even (2); pixels come in pairs of an even and an odd column.
  uint32_t x = first;
  for (; x + 1 <= last; x += 2) {
    if constexpr (GreenEven) {
      green(x);
      chroma(x + 1);
    } else {
      chroma(x);
      green(x + 1);
    }
  }
  if (x <= last) {
    if constexpr (GreenEven)
      green(x);
    else
      chroma(x);
  }
}

template <typename Sample, unsigned Spp>
void interior(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out, uint32_t width,
              uint32_t height, size_t stride, bool top_down) {
  if (width < 5 || height < 5) return;
  for (uint32_t y = 2; y + 3 <= height; ++y) {
    const Sample* mid = in + static_cast<size_t>(y) * width;
    const Sample* up = mid - width;
    const Sample* down = mid + width;
    Sample* o = out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride;
    const uint8_t even = code_at(table, pattern, 0, y);
    const uint8_t odd = code_at(table, pattern, 1, y);
    const bool green_even = even == 1;
    const uint8_t c = green_even ? odd : even;
    const uint32_t last = width - 3;
    if (green_even) {
      if (c == 0)
        interior_row<Sample, Spp, true, 0>(up, mid, down, o, 2, last);
      else
        interior_row<Sample, Spp, true, 2>(up, mid, down, o, 2, last);
    } else {
      if (c == 0)
        interior_row<Sample, Spp, false, 0>(up, mid, down, o, 2, last);
      else
        interior_row<Sample, Spp, false, 2>(up, mid, down, o, 2, last);
    }
  }
}

}  // namespace

template <typename Sample>
void DemosaicBorder(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                    uint32_t width, uint32_t height, uint32_t maxv, unsigned samples_per_pixel,
                    size_t stride, bool top_down) {
  auto pixel = [&](uint32_t x, uint32_t y) {
    const uint8_t own = code_at(table, pattern, x, y);
    int64_t sums[3] = {0, 0, 0};
    uint32_t counts[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const int64_t nx = static_cast<int64_t>(x) + dx, ny = static_cast<int64_t>(y) + dy;
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        const uint8_t code =
            code_at(table, pattern, static_cast<uint32_t>(nx), static_cast<uint32_t>(ny));
        if (code == own) continue;
        sums[code] += in[static_cast<size_t>(ny) * width + static_cast<size_t>(nx)];
        ++counts[code];
      }
    }
    Sample* o = out + static_cast<size_t>(top_down ? y : height - 1 - y) * stride +
                static_cast<size_t>(x) * samples_per_pixel;
    for (int m = 2; m >= 0; --m) {
      if (m == own) {
        o[m] = in[static_cast<size_t>(y) * width + x];
      } else if (counts[m] == 0) {
        o[m] = 0;
      } else {
        const double q = static_cast<double>(sums[m]) / counts[m];
        o[m] = q > maxv ? static_cast<Sample>(maxv) : static_cast<Sample>(q);
      }
    }
  };
  for (uint32_t y = 0; y < height; ++y) {
    const bool whole_row = y < 2 || y + 2 >= height;
    if (whole_row) {
      for (uint32_t x = 0; x < width; ++x) pixel(x, y);
    } else {
      pixel(0, y);
      pixel(1, y);
      pixel(width - 2, y);
      pixel(width - 1, y);
    }
  }
}

template <typename Sample>
void DemosaicBilinearInterior(unsigned pattern, const uint8_t* table, const Sample* in, Sample* out,
                              uint32_t width, uint32_t height, unsigned samples_per_pixel,
                              size_t stride, bool top_down) {
  if (samples_per_pixel == 4)
    interior<Sample, 4>(pattern, table, in, out, width, height, stride, top_down);
  else
    interior<Sample, 3>(pattern, table, in, out, width, height, stride, top_down);
}

template void DemosaicBorder<uint8_t>(unsigned, const uint8_t*, const uint8_t*, uint8_t*, uint32_t,
                                      uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBorder<uint16_t>(unsigned, const uint8_t*, const uint16_t*, uint16_t*,
                                       uint32_t, uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBilinearInterior<uint8_t>(unsigned, const uint8_t*, const uint8_t*, uint8_t*,
                                                uint32_t, uint32_t, unsigned, size_t, bool);
template void DemosaicBilinearInterior<uint16_t>(unsigned, const uint8_t*, const uint16_t*,
                                                 uint16_t*, uint32_t, uint32_t, unsigned, size_t,
                                                 bool);

}  // namespace zel
