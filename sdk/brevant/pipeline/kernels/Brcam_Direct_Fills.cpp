// The second stage of a whole-frame conversion: in place over a buffer in which every pixel
// holds its own sample in the channel of its colour, the missing channels are computed from
// those samples. The fills work in buffer coordinates, whatever mirroring and row order the
// placement applied: the phase they are handed is that of the buffer's first row.
//
// Replicate copies each pixel's sample into all three channels; nearest neighbour copies one
// neighbour's sample per missing channel; the 2 x 2 window takes red and blue from the
// window that ends at the pixel and the mean of its two greens; edge-sensing interpolates,
// its green at red and blue pixels along the pair of greens that differ less; the four-plane
// fill interpolates each of red, blue and the two greens on its own. Every fill writes only
// channels that hold no placed sample (the window's own greens excepted, which it replaces
// in an order that reads each before it changes), so one pass over the buffer suffices.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

// The colours of buffer row y: its red or blue channel and whether its column 0 is green.
struct Row_Phase {
  int colour;  // 0 red, 2 blue
  bool green_first;
  Row_Phase(uint32_t y, bool first_row_blue, bool first_pixel_green)
      : colour(first_row_blue != bool(y & 1) ? 2 : 0),
        green_first(first_pixel_green != bool(y & 1)) {}
  bool green(size_t x) const { return green_first != bool(x & 1); }
  // The channel the placement wrote at column x.
  int placed(size_t x) const { return green(x) ? 1 : colour; }
};

uint32_t difference(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// --- replicate ---------------------------------------------------------------------------

template <int Bytes>
void fill_replicate(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                    bool first_pixel_green) {
  using C = Channels<Bytes>;
  for (uint32_t y = 0; y < height; ++y) {
    const Row_Phase phase(y, first_row_blue, first_pixel_green);
    uint8_t* row = dst + size_t(y) * width * Bytes;
    for (size_t x = 0; x < width; ++x) {
      uint8_t* p = row + x * Bytes;
      const uint32_t v = C::get(p, phase.placed(x));
      for (int c = 0; c < 3; ++c) C::set(p, c, v);
    }
  }
}

// --- nearest neighbour -------------------------------------------------------------------
// Missing channels from the left neighbour and the row above (the right one in column 0, the
// row below on row 0): a red or blue pixel takes the opposite colour from the diagonal one
// and green from its left (from above in column 0, from its right at the top-left pixel); a
// green pixel takes its row's colour from beside it and the other from above or below.

template <int Bytes, bool Green_First, bool Blue_Row>
void nearest_row(uint8_t* cur, const uint8_t* vertical, uint32_t width, bool top) {
  using C = Channels<Bytes>;
  constexpr int own = Blue_Row ? 2 : 0, opposite = 2 - own;
  const auto at = [](auto* row, size_t x) { return row + x * Bytes; };
  const auto copy = [](uint8_t* to, const uint8_t* from, int c) { C::set(to, c, C::get(from, c)); };
  // Columns 0 and 1, where column 0 looks to its right.
  if constexpr (Green_First) {
    copy(cur, at(cur, 1), own);
    copy(cur, vertical, opposite);
    copy(at(cur, 1), vertical, opposite);
    copy(at(cur, 1), cur, 1);
  } else {
    copy(cur, at(vertical, 1), opposite);
    copy(cur, top ? at(cur, 1) : vertical, 1);
    copy(at(cur, 1), cur, own);
    copy(at(cur, 1), at(vertical, 1), opposite);
  }
  for (size_t x = 2; x < width; x += 2) {
    uint8_t *a = at(cur, x), *b = at(cur, x + 1);
    if constexpr (Green_First) {
      copy(a, at(cur, x - 1), own);
      copy(a, at(vertical, x), opposite);
      copy(b, at(vertical, x), opposite);
      copy(b, a, 1);
    } else {
      copy(a, at(vertical, x - 1), opposite);
      copy(a, at(cur, x - 1), 1);
      copy(b, a, own);
      copy(b, at(vertical, x + 1), opposite);
    }
  }
}

template <int Bytes>
void fill_nearest(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                  bool first_pixel_green) {
  const size_t row = size_t(width) * Bytes;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* cur = dst + y * row;
    const uint8_t* vertical = y == 0 ? cur + row : cur - row;
    with_flags(first_pixel_green != bool(y & 1), first_row_blue != bool(y & 1),
               [&]<bool Green_First, bool Blue_Row>() {
                 nearest_row<Bytes, Green_First, Blue_Row>(cur, vertical, width, y == 0);
               });
  }
}

// --- 2 x 2 window ------------------------------------------------------------------------
// The window of pixel (y, x) is rows y - 1 and y by columns x - 1 and x (rows 0 and 1 on row
// 0, columns 0 and 1 in column 0). Its lower row gives its own colour from one column and a
// green from the other; the upper row the other colour and green the other way round.

template <int Bytes>
class Window {
 public:
  Window(uint8_t* dst, uint32_t width, bool first_row_blue, bool first_pixel_green)
      : dst(dst), row(size_t(width) * Bytes), first_row_blue(first_row_blue),
        first_pixel_green(first_pixel_green) {}

  // Red and blue of pixel `p` from the window of rows `lower` - 1 and `lower` and columns
  // `right` - 1 and `right`; returns the two greens through `g_lower` and `g_upper`.
  void colours(uint8_t* p, uint32_t lower, size_t right, uint32_t& g_lower,
               uint32_t& g_upper) const {
    const Row_Phase phase(lower, first_row_blue, first_pixel_green);
    const uint8_t* down = dst + lower * row;
    const uint8_t* up = down - row;
    // The column of the lower row's colour, and the other.
    const size_t a = phase.green(right) ? right - 1 : right, b = a == right ? right - 1 : right;
    C::set(p, phase.colour, C::get(down + a * Bytes, phase.colour));
    C::set(p, 2 - phase.colour, C::get(up + b * Bytes, 2 - phase.colour));
    g_lower = C::get(down + b * Bytes, 1);
    g_upper = C::get(up + a * Bytes, 1);
  }
  uint8_t* pixel(uint32_t y, size_t x) const { return dst + y * row + x * Bytes; }
  bool green(uint32_t y, size_t x) const {
    return Row_Phase(y, first_row_blue, first_pixel_green).green(x);
  }

  using C = Channels<Bytes>;

 private:
  uint8_t* dst;
  size_t row;
  bool first_row_blue, first_pixel_green;
};

template <int Bytes>
void fill_window(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                 bool first_pixel_green) {
  using C = Channels<Bytes>;
  const Window<Bytes> w(dst, width, first_row_blue, first_pixel_green);
  uint32_t g_lower, g_upper;
  // Row 0: the window of rows 0 and 1; a green pixel keeps its green, a red or blue one takes
  // its left neighbour's, and the top-left one the mean of its right and lower neighbours'.
  for (size_t x = 0; x < width; ++x) {
    uint8_t* p = w.pixel(0, x);
    w.colours(p, 1, x == 0 ? 1 : x, g_lower, g_upper);
    if (w.green(0, x)) continue;
    if (x > 0) C::set(p, 1, C::get(w.pixel(0, x - 1), 1));
    else C::set(p, 1, (C::get(w.pixel(0, 1), 1) + C::get(w.pixel(1, 0), 1)) >> 1);
  }
  // Column 0: the window of columns 0 and 1; a red or blue pixel takes the green above.
  for (uint32_t y = 1; y < height; ++y) {
    uint8_t* p = w.pixel(y, 0);
    w.colours(p, y, 1, g_lower, g_upper);
    if (!w.green(y, 0)) C::set(p, 1, C::get(w.pixel(y - 1, 0), 1));
  }
  // The rest from the last pixel back, so that every window is read before its greens are
  // replaced: each window reaches only up and left.
  for (uint32_t y = height - 1; y >= 1; --y)
    for (size_t x = width - 1; x >= 1; --x) {
      uint8_t* p = w.pixel(y, x);
      w.colours(p, y, x, g_lower, g_upper);
      C::set(p, 1, (g_lower + g_upper) >> 1);
    }
}

// --- edge-sensing ------------------------------------------------------------------------

template <int Bytes>
class Edge_Sensing {
 public:
  using C = Channels<Bytes>;
  Edge_Sensing(uint8_t* dst, uint32_t width, uint32_t height)
      : dst(dst), width(width), height(height), row(size_t(width) * Bytes) {}

  uint32_t at(uint32_t y, size_t x, int c) const { return C::get(dst + y * row + x * Bytes, c); }

  // Mean of channel c over the neighbours of (y, x) at the given offsets that lie in the
  // frame: one is copied, two or four averaged.
  template <size_t N>
  uint32_t mean(uint32_t y, size_t x, const int (&offsets)[N][2], int c) const {
    uint32_t sum = 0, count = 0;
    for (const auto& o : offsets) {
      const int64_t yy = int64_t(y) + o[0], xx = int64_t(x) + o[1];
      if (yy < 0 || xx < 0 || yy >= height || xx >= width) continue;
      sum += at(uint32_t(yy), size_t(xx), c);
      ++count;
    }
    return count == 4 ? sum >> 2 : count == 2 ? sum >> 1 : sum;
  }

  // Any pixel, by the rules with the frame's edges.
  void pixel(uint32_t y, size_t x, const Row_Phase& phase) const {
    static constexpr int beside[2][2] = {{0, -1}, {0, 1}};
    static constexpr int above_below[2][2] = {{-1, 0}, {1, 0}};
    static constexpr int diagonals[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    uint8_t* p = dst + y * row + x * Bytes;
    const int own = phase.colour, opposite = 2 - own;
    if (phase.green(x)) {
      C::set(p, own, mean(y, x, beside, own));
      C::set(p, opposite, mean(y, x, above_below, opposite));
      return;
    }
    C::set(p, opposite, mean(y, x, diagonals, opposite));
    const bool edge_row = y == 0 || y == height - 1, edge_column = x == 0 || x == width - 1;
    if (edge_row && edge_column) {
      // A corner: its one horizontal and its one vertical neighbour.
      C::set(p, 1, (mean(y, x, beside, 1) + mean(y, x, above_below, 1)) >> 1);
    } else if (edge_row) {
      C::set(p, 1, mean(y, x, beside, 1));
    } else if (edge_column) {
      C::set(p, 1, mean(y, x, above_below, 1));
    } else {
      C::set(p, 1, sensed_green(y, x));
    }
  }

  // The green of a red or blue pixel inside the frame, along the pair that differs less.
  uint32_t sensed_green(uint32_t y, size_t x) const {
    const uint32_t up = at(y - 1, x, 1), down = at(y + 1, x, 1);
    const uint32_t left = at(y, x - 1, 1), right = at(y, x + 1, 1);
    const uint32_t dv = difference(up, down), dh = difference(left, right);
    if (dh < dv) return (left + right) >> 1;
    if (dv < dh) return (up + down) >> 1;
    return (up + down + left + right) >> 2;
  }

  // The columns 1 .. width - 2 of a row with rows above and below.
  template <bool Green_First, bool Blue_Row>
  void inner(uint32_t y) const {
    constexpr int own = Blue_Row ? 2 : 0, opposite = 2 - own;
    uint8_t* cur = dst + y * row;
    const uint8_t *up = cur - row, *down = cur + row;
    const auto get = [](const uint8_t* r, size_t x, int c) { return C::get(r + x * Bytes, c); };
    for (size_t x = 1; x + 1 < width; ++x) {
      uint8_t* p = cur + x * Bytes;
      if (Green_First != bool(x & 1)) {
        C::set(p, own, (get(cur, x - 1, own) + get(cur, x + 1, own)) >> 1);
        C::set(p, opposite, (get(up, x, opposite) + get(down, x, opposite)) >> 1);
      } else {
        C::set(p, opposite, (get(up, x - 1, opposite) + get(up, x + 1, opposite) +
                             get(down, x - 1, opposite) + get(down, x + 1, opposite)) >> 2);
        C::set(p, 1, sensed_green(y, x));
      }
    }
  }

 private:
  uint8_t* dst;
  uint32_t width, height;
  size_t row;
};

template <int Bytes>
void fill_edge_sensing(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green) {
  const Edge_Sensing<Bytes> e(dst, width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const Row_Phase phase(y, first_row_blue, first_pixel_green);
    if (y == 0 || y == height - 1) {
      for (size_t x = 0; x < width; ++x) e.pixel(y, x, phase);
      continue;
    }
    e.pixel(y, 0, phase);
    with_flags(phase.green_first, phase.colour == 2, [&]<bool Green_First, bool Blue_Row>() {
      e.template inner<Green_First, Blue_Row>(y);
    });
    e.pixel(y, width - 1, phase);
  }
}

}  // namespace

void BrcamFillReplicate24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green) {
  fill_replicate<3>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillReplicate32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green) {
  fill_replicate<4>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillReplicate48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                          bool first_pixel_green) {
  fill_replicate<6>(dst, width, height, first_row_blue, first_pixel_green);
}

void BrcamFillNearest24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green) {
  fill_nearest<3>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillNearest32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green) {
  fill_nearest<4>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillNearest48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                        bool first_pixel_green) {
  fill_nearest<6>(dst, width, height, first_row_blue, first_pixel_green);
}

void BrcamFillWindow24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green) {
  fill_window<3>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillWindow32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green) {
  fill_window<4>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillWindow48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                       bool first_pixel_green) {
  fill_window<6>(dst, width, height, first_row_blue, first_pixel_green);
}

void BrcamFillEdgeSensing24(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green) {
  fill_edge_sensing<3>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillEdgeSensing32(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green) {
  fill_edge_sensing<4>(dst, width, height, first_row_blue, first_pixel_green);
}
void BrcamFillEdgeSensing48(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                            bool first_pixel_green) {
  fill_edge_sensing<6>(dst, width, height, first_row_blue, first_pixel_green);
}

// Four planes, each interpolated alone: red (byte 0), green of blue rows (1), blue (2) and
// green of red rows (3). A pixel keeps the sample of its own plane; each other plane's
// samples lie beside it, above and below it or on its diagonals, and it takes their mean
// over those in the frame.
void BrcamFillQuadBilinear32(uint8_t* dst, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green) {
  // The row and column parities of each plane's samples.
  const uint32_t red_rows = first_row_blue, blue_rows = !first_row_blue;
  const uint32_t red_column = first_pixel_green != first_row_blue;
  const uint32_t plane_row[4] = {red_rows, blue_rows, blue_rows, red_rows};
  const uint32_t plane_column[4] = {red_column, red_column, !red_column, !red_column};
  const size_t row = size_t(width) * 4;
  const auto at = [&](int64_t y, int64_t x, int c) { return uint32_t(dst[y * int64_t(row) + x * 4 + c]); };
  // Mean over the samples at (y + dy, x + dx) in the frame for the given offsets.
  const auto mean = [&](int64_t y, int64_t x, int c, std::initializer_list<std::pair<int, int>> offsets) {
    uint32_t sum = 0, count = 0;
    for (const auto& [dy, dx] : offsets) {
      if (y + dy < 0 || x + dx < 0 || y + dy >= height || x + dx >= width) continue;
      sum += at(y + dy, x + dx, c);
      ++count;
    }
    return count == 4 ? sum >> 2 : count == 2 ? sum >> 1 : sum;
  };
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      uint8_t* p = dst + y * int64_t(row) + x * 4;
      for (int c = 0; c < 4; ++c) {
        const bool same_row = uint32_t(y & 1) == plane_row[c];
        const bool same_column = uint32_t(x & 1) == plane_column[c];
        if (same_row && same_column) continue;
        if (same_row) p[c] = uint8_t(mean(y, x, c, {{0, -1}, {0, 1}}));
        else if (same_column) p[c] = uint8_t(mean(y, x, c, {{-1, 0}, {1, 0}}));
        else p[c] = uint8_t(mean(y, x, c, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}));
      }
    }
}
