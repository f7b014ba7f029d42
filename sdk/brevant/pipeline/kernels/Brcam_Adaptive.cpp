// Adaptive gradient demosaic (method 3), over the whole frame on the calling thread and in
// place in the output buffer. The samples are placed top-down and unmirrored, the missing
// channels filled, and the picture then mirrored and turned upside down in place as asked.
//
// The fill: the outer ring of pixels takes plain truncating means of its neighbours, the
// second ring's red and blue pixels the green of the pair of greens that differ less; inside
// that, the green of a red or blue pixel follows the direction with the smaller sum of green
// gradient and second difference of its own colour, corrected by that second difference, and
// red and blue are the rounded means of their neighbours corrected by the second difference
// of green (along the diagonal that changes less at red and blue pixels). The greens are all
// made before any red or blue, which read them. Arithmetic is 32-bit signed; divisions of
// signed values truncate toward zero, and results are clamped to the channel's range.

#include <algorithm>
#include <cstdlib>

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

template <int Bytes>
class Adaptive {
 public:
  using C = Channels<Bytes>;
  Adaptive(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
           bool first_pixel_green)
      : frame(frame), width(int32_t(width)), height(int32_t(height)),
        row(size_t(width) * Bytes), first_row_blue(first_row_blue),
        first_pixel_green(first_pixel_green) {}

  void fill() {
    border();
    greens();
    colours();
  }

 private:
  uint8_t* pixel(int32_t x, int32_t y) const { return frame + size_t(y) * row + size_t(x) * Bytes; }
  int32_t get(int32_t x, int32_t y, int c) const { return int32_t(C::get(pixel(x, y), c)); }
  void set(int32_t x, int32_t y, int c, int32_t v) const { C::set(pixel(x, y), c, uint32_t(v)); }
  void set_clamped(int32_t x, int32_t y, int c, int32_t v) const {
    set(x, y, c, std::clamp(v, int32_t(0), int32_t(C::top)));
  }
  int32_t green(int32_t x, int32_t y) const { return get(x, y, 1); }
  bool is_green(int32_t x, int32_t y) const {
    return first_pixel_green != bool((x + y) & 1);
  }
  // The red or blue channel of row y.
  int row_colour(int32_t y) const { return first_row_blue != bool(y & 1) ? 2 : 0; }
  bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  // Mean of channel c over those of the two neighbours that lie in the frame.
  int32_t pair_mean(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int c) const {
    const bool first = inside(x0, y0), second = inside(x1, y1);
    if (first && second) return (get(x0, y0, c) + get(x1, y1, c)) >> 1;
    return first ? get(x0, y0, c) : get(x1, y1, c);
  }

  // Step 1: a pixel of the outer ring, from placed samples only.
  void ring_pixel(int32_t x, int32_t y) const {
    const int own_row = row_colour(y), other_row = 2 - own_row;
    if (is_green(x, y)) {
      set(x, y, own_row, pair_mean(x - 1, y, x + 1, y, own_row));
      set(x, y, other_row, pair_mean(x, y - 1, x, y + 1, other_row));
      return;
    }
    const bool edge_row = y == 0 || y == height - 1, edge_column = x == 0 || x == width - 1;
    if (edge_row && edge_column) {
      const int32_t beside = x == 0 ? x + 1 : x - 1, vertical = y == 0 ? y + 1 : y - 1;
      set(x, y, 1, (green(beside, y) + green(x, vertical)) >> 1);
      set(x, y, other_row, get(beside, vertical, other_row));
    } else if (edge_row) {
      const int32_t inner = y == 0 ? 1 : y - 1;
      set(x, y, 1, (green(x - 1, y) + green(x + 1, y)) >> 1);
      set(x, y, other_row, (get(x - 1, inner, other_row) + get(x + 1, inner, other_row)) >> 1);
    } else {
      const int32_t inner = x == 0 ? 1 : x - 1;
      set(x, y, 1, (green(x, y - 1) + green(x, y + 1)) >> 1);
      set(x, y, other_row, (get(inner, y - 1, other_row) + get(inner, y + 1, other_row)) >> 1);
    }
  }

  // The ring in four passes: top row, left column, bottom row, right column.
  void border() const {
    for (int32_t x = 0; x < width; ++x) ring_pixel(x, 0);
    for (int32_t y = 1; y < height - 1; ++y) ring_pixel(0, y);
    for (int32_t x = 0; x < width; ++x) ring_pixel(x, height - 1);
    for (int32_t y = height - 2; y >= 1; --y) ring_pixel(width - 1, y);
  }

  // Step 2: the green of a red or blue pixel of the second ring.
  void second_ring_green(int32_t x, int32_t y) const {
    const int32_t left = green(x - 1, y), right = green(x + 1, y);
    const int32_t up = green(x, y - 1), down = green(x, y + 1);
    const int32_t dh = std::abs(left - right), dv = std::abs(up - down);
    int32_t g;
    if (dv < dh) g = (up + down) >> 1;
    else if (dh < dv) g = (left + right) >> 1;
    else g = (left + right + up + down) >> 2;
    set(x, y, 1, g);
  }

  // Step 3: the green of a red or blue pixel two or more pixels inside the frame.
  void interior_green(int32_t x, int32_t y) const {
    const int c = row_colour(y);
    const int32_t own = 2 * get(x, y, c);
    const int32_t lh = own - get(x - 2, y, c) - get(x + 2, y, c);
    const int32_t lv = own - get(x, y - 2, c) - get(x, y + 2, c);
    const int32_t left = green(x - 1, y), right = green(x + 1, y);
    const int32_t up = green(x, y - 1), down = green(x, y + 1);
    const int32_t dh = std::abs(left - right) + std::abs(lh);
    const int32_t dv = std::abs(up - down) + std::abs(lv);
    const int32_t eh = ((left + right + 1) >> 1) + (lh + 1) / 4;
    const int32_t ev = ((up + down + 1) >> 1) + (lv + 1) / 4;
    set_clamped(x, y, 1, dh < dv ? eh : dv < dh ? ev : (eh + ev) / 2);
  }

  // Steps 2 and 3: row 1 and the last row but one are second ring throughout, the rows
  // between in their first and last inner columns.
  void greens() const {
    for (int32_t y = 1; y < height - 1; ++y) {
      const bool ring_row = y == 1 || y == height - 2;
      for (int32_t x = first_colour_column(y); x < width - 1; x += 2) {
        if (ring_row || x == 1 || x == width - 2) second_ring_green(x, y);
        else interior_green(x, y);
      }
    }
  }

  // The first red or blue column from 1 on.
  int32_t first_colour_column(int32_t y) const { return is_green(1, y) ? 2 : 1; }

  // Step 4: red and blue of every pixel inside the outer ring.
  void colours() const {
    for (int32_t y = 1; y < height - 1; ++y) {
      const int own_row = row_colour(y), other_row = 2 - own_row;
      for (int32_t x = 1; x < width - 1; ++x) {
        const int32_t g2 = 2 * green(x, y);
        if (is_green(x, y)) {
          const int32_t p = ((get(x - 1, y, own_row) + get(x + 1, y, own_row) + 1) >> 1) +
                            (g2 - green(x - 1, y) - green(x + 1, y) + 1) / 4;
          const int32_t q = ((get(x, y - 1, other_row) + get(x, y + 1, other_row) + 1) >> 1) +
                            (g2 - green(x, y - 1) - green(x, y + 1) + 1) / 4;
          set_clamped(x, y, own_row, p);
          set_clamped(x, y, other_row, q);
          continue;
        }
        const int o = other_row;
        const int32_t falling_a = get(x - 1, y - 1, o), falling_b = get(x + 1, y + 1, o);
        const int32_t rising_a = get(x + 1, y - 1, o), rising_b = get(x - 1, y + 1, o);
        const int32_t l1 = g2 - green(x - 1, y - 1) - green(x + 1, y + 1);
        const int32_t l2 = g2 - green(x + 1, y - 1) - green(x - 1, y + 1);
        const int32_t d1 = std::abs(l1) + std::abs(falling_b - falling_a);
        const int32_t d2 = std::abs(l2) + std::abs(rising_b - rising_a);
        const int32_t e1 = ((falling_a + falling_b + 1) >> 1) + (l1 + 1) / 4;
        const int32_t e2 = ((rising_a + rising_b + 1) >> 1) + (l2 + 1) / 4;
        set_clamped(x, y, o, d1 < d2 ? e1 : d2 < d1 ? e2 : (e1 + e2) / 2);
      }
    }
  }

  uint8_t* frame;
  int32_t width, height;
  size_t row;
  bool first_row_blue, first_pixel_green;
};

// Exchanges the colour channels of two pixels; 32-bit pixels keep their fourth bytes.
template <int Bytes>
void exchange(uint8_t* a, uint8_t* b) {
  constexpr int colour_bytes = Bytes == 4 ? 3 : Bytes;
  std::swap_ranges(a, a + colour_bytes, b);
}

template <int Bytes>
void orient(uint8_t* frame, uint32_t width, uint32_t height, bool mirror, bool upside_down) {
  const size_t row = size_t(width) * Bytes;
  if (mirror && upside_down) {
    // A turn by 180 degrees: pixel i and pixel n - 1 - i.
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n / 2; ++i) exchange<Bytes>(frame + i * Bytes, frame + (n - 1 - i) * Bytes);
  } else if (mirror) {
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* r = frame + y * row;
      for (size_t x = 0; x < width / 2; ++x) exchange<Bytes>(r + x * Bytes, r + (width - 1 - x) * Bytes);
    }
  } else if (upside_down) {
    for (uint32_t y = 0; y < height / 2; ++y) {
      uint8_t *a = frame + y * row, *b = frame + (height - 1 - y) * row;
      if constexpr (Bytes == 4) {
        for (size_t x = 0; x < width; ++x) exchange<Bytes>(a + x * 4, b + x * 4);
      } else {
        std::swap_ranges(a, a + row, b);
      }
    }
  }
}

template <int Bytes>
void fill(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
          bool first_pixel_green) {
  Adaptive<Bytes>(frame, width, height, first_row_blue, first_pixel_green).fill();
}

using Place8 = void (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, bool, bool, bool,
                        bool, const uint8_t*);
using Place16 = void (*)(uint8_t*, const uint8_t*, uint32_t, uint32_t, bool, bool, bool, bool,
                         bool, bool, const uint16_t*);

template <int Bytes>
void convert8(Place8 place, uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
              bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
              bool two_field, const uint8_t* lut) {
  place(dst, src, width, height, first_row_blue, first_pixel_green, false, true, two_field, lut);
  fill<Bytes>(dst, width, height, first_row_blue, first_pixel_green);
  orient<Bytes>(dst, width, height, mirror, !top_down);
}

template <int Bytes>
void convert16(Place16 place, uint8_t* dst, const uint8_t* src, uint32_t width,
               uint32_t height, bool first_row_blue, bool first_pixel_green, bool mirror,
               bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  place(dst, src, width, height, first_row_blue, first_pixel_green, false, true, two_field, swap,
        lut);
  fill<Bytes>(dst, width, height, first_row_blue, first_pixel_green);
  orient<Bytes>(dst, width, height, mirror, !top_down);
}

}  // namespace

void BrcamFillAdaptive24(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green) {
  fill<3>(frame, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillAdaptive32(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green) {
  fill<4>(frame, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillAdaptive48(uint8_t* frame, uint32_t width, uint32_t height, bool first_row_blue,
                         bool first_pixel_green) {
  fill<6>(frame, width, height, first_row_blue, first_pixel_green);
}

void BrcamOrientInPlace24(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down) {
  orient<3>(frame, width, height, mirror, upside_down);
}
void BrcamOrientInPlace32(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down) {
  orient<4>(frame, width, height, mirror, upside_down);
}
void BrcamOrientInPlace48(uint8_t* frame, uint32_t width, uint32_t height, bool mirror,
                          bool upside_down) {
  orient<6>(frame, width, height, mirror, upside_down);
}

void BrcamDirectAdaptive8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, const uint8_t* lut) {
  convert8<3>(BrcamPlace8To24, dst, src, width, height, first_row_blue, first_pixel_green,
              mirror, top_down, two_field, lut);
}
void BrcamDirectAdaptive8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, const uint8_t* lut) {
  convert8<4>(BrcamPlace8To32, dst, src, width, height, first_row_blue, first_pixel_green,
              mirror, top_down, two_field, lut);
}
void BrcamDirectAdaptivePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                     uint32_t height, bool first_row_blue,
                                     bool first_pixel_green, bool mirror, bool top_down,
                                     bool two_field, const uint8_t* lut) {
  convert8<3>(BrcamPlacePacked12To24, dst, src, width, height, first_row_blue,
              first_pixel_green, mirror, top_down, two_field, lut);
}
void BrcamDirectAdaptivePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                     uint32_t height, bool first_row_blue,
                                     bool first_pixel_green, bool mirror, bool top_down,
                                     bool two_field, const uint8_t* lut) {
  convert8<4>(BrcamPlacePacked12To32, dst, src, width, height, first_row_blue,
              first_pixel_green, mirror, top_down, two_field, lut);
}
void BrcamDirectAdaptive16To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                               uint32_t height, bool first_row_blue, bool first_pixel_green,
                               bool mirror, bool top_down, bool two_field, bool swap,
                               const uint16_t* lut) {
  convert16<3>(BrcamPlace16To24, dst, src, width, height, first_row_blue, first_pixel_green,
               mirror, top_down, two_field, swap, lut);
}
void BrcamDirectAdaptive16To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                               uint32_t height, bool first_row_blue, bool first_pixel_green,
                               bool mirror, bool top_down, bool two_field, bool swap,
                               const uint16_t* lut) {
  convert16<4>(BrcamPlace16To32, dst, src, width, height, first_row_blue, first_pixel_green,
               mirror, top_down, two_field, swap, lut);
}
void BrcamDirectAdaptive16To48(uint8_t* dst, const uint8_t* src, uint32_t width,
                               uint32_t height, bool first_row_blue, bool first_pixel_green,
                               bool mirror, bool top_down, bool two_field, bool swap,
                               const uint16_t* lut) {
  convert16<6>(BrcamPlace16To48, dst, src, width, height, first_row_blue, first_pixel_green,
               mirror, top_down, two_field, swap, lut);
}
