#pragma once
// Slow, per-pixel references of the whole-frame conversions, written straight from their
// rules and never in place: the values a raw frame of any sample kind gives in sensor order,
// where each lands in the buffer, the replicate, nearest-neighbour, 2 x 2 window,
// edge-sensing and four-plane fills in buffer coordinates, and the adaptive gradient
// demosaic with its orientation.

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace brcam_direct_reference {

enum Colour { red = 0, green = 1, blue = 2 };

// A raw frame as it lies in memory: kind 0 8-bit samples, 1 16-bit big-endian, 2 16-bit
// little-endian, 3 two 12-bit samples in three bytes; rows in sensor order, or the even rows
// first and the odd rows after them when `two_field`.
struct Source {
  uint32_t width = 0, height = 0;
  int kind = 0;
  bool first_row_blue = false, first_pixel_green = false, two_field = false;
  std::vector<uint8_t> bytes;

  size_t row_bytes() const {
    return kind == 0 ? width : kind == 3 ? size_t(width) * 3 / 2 : size_t(width) * 2;
  }
  // The stored row that holds sensor row i.
  size_t stored_row(uint32_t i) const {
    if (!two_field) return i;
    return i % 2 == 0 ? i / 2 : height / 2 + (i - 1) / 2;
  }
  const uint8_t* row(uint32_t i) const { return bytes.data() + stored_row(i) * row_bytes(); }
  Colour colour(uint32_t j, uint32_t i) const {
    if (first_pixel_green ^ (i & 1) ^ (j & 1)) return green;
    return (first_row_blue ^ (i & 1)) ? blue : red;
  }
};

inline Source random_source(uint32_t width, uint32_t height, int kind, uint32_t seed) {
  Source s;
  s.width = width;
  s.height = height;
  s.kind = kind;
  s.bytes.resize(s.row_bytes() * height);
  std::mt19937 rng(seed);
  for (auto& b : s.bytes) b = uint8_t(rng());
  return s;
}

// The same frame stored the other way: as two fields when it is in sensor order, and back.
inline Source restored(const Source& s, bool two_field) {
  Source t = s;
  t.two_field = two_field;
  for (uint32_t i = 0; i < s.height; ++i)
    std::memcpy(t.bytes.data() + t.stored_row(i) * t.row_bytes(), s.row(i), s.row_bytes());
  return t;
}

struct Tables {
  const uint8_t* lut8 = nullptr;    // 256 entries: 8-bit and packed samples
  const uint16_t* lut16 = nullptr;  // 65536 entries: 16-bit samples
};

// The value sample (j, i) places: 8-bit for `wide` false, 16-bit otherwise.
inline uint32_t value(const Source& s, uint32_t j, uint32_t i, const Tables& t, bool wide) {
  const uint8_t* r = s.row(i);
  if (s.kind == 0 || s.kind == 3) {
    const uint8_t b = s.kind == 0 ? r[j] : r[j / 2 * 3 + (j & 1)];
    return t.lut8 ? t.lut8[b] : b;
  }
  const uint8_t first = r[2 * j], second = r[2 * j + 1];
  const uint32_t word = uint32_t(second) << 8 | first;
  const uint32_t sample = s.kind == 1 ? uint32_t(first) << 8 | second : word;
  const uint32_t v = t.lut16 ? t.lut16[word] : sample;
  return wide ? v : v >> 8;
}

using Pixel = std::array<uint32_t, 4>;  // channels 0 to 3; 3 only in the four-plane layout
constexpr uint32_t unset = 0xFFFFFFFF;

// A picture in buffer coordinates with the colour of the sample each pixel holds.
struct Grid {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> sample;
  std::vector<Colour> colour;
  std::vector<bool> red_row;  // the pixel's sample lies in a red row
  uint32_t at(int64_t x, int64_t y) const { return sample[size_t(y) * width + size_t(x)]; }
  Colour colour_at(int64_t x, int64_t y) const { return colour[size_t(y) * width + size_t(x)]; }
  bool inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Each sample moved to its buffer pixel: row i to i or height - 1 - i, column j to j or
// width - 1 - j; its colour goes with it.
inline Grid placed(const Source& s, const Tables& t, bool wide, bool mirror, bool top_down) {
  Grid g;
  g.width = s.width;
  g.height = s.height;
  const size_t n = size_t(s.width) * s.height;
  g.sample.resize(n);
  g.colour.resize(n);
  g.red_row.resize(n);
  for (uint32_t i = 0; i < s.height; ++i)
    for (uint32_t j = 0; j < s.width; ++j) {
      const size_t y = top_down ? i : s.height - 1 - i, x = mirror ? s.width - 1 - j : j;
      g.sample[y * s.width + x] = value(s, j, i, t, wide);
      g.colour[y * s.width + x] = s.colour(j, i);
      g.red_row[y * s.width + x] = !(s.first_row_blue ^ (i & 1));
    }
  return g;
}

using Image = std::vector<Pixel>;  // buffer order

// The placement alone: the one channel of each pixel's colour (four-plane: greens of red rows
// in channel 3), the others unset.
inline Image placement(const Grid& g, bool quad) {
  Image out(g.sample.size(), Pixel{unset, unset, unset, unset});
  for (size_t k = 0; k < out.size(); ++k) {
    const int c = quad && g.colour[k] == green && g.red_row[k] ? 3 : int(g.colour[k]);
    out[k][size_t(c)] = g.sample[k];
  }
  return out;
}

inline Image replicate(const Grid& g) {
  Image out(g.sample.size());
  for (size_t k = 0; k < out.size(); ++k) out[k] = {g.sample[k], g.sample[k], g.sample[k], unset};
  return out;
}

inline Colour other(Colour c) { return c == red ? blue : red; }
// The colour of the red or blue samples in the row of pixel (x, y).
inline Colour row_colour(const Grid& g, int64_t x, int64_t y) {
  const Colour c = g.colour_at(x, y);
  if (c != green) return c;
  return g.colour_at(x + (x == 0 ? 1 : -1), y);
}

// Nearest neighbour: copies from the left and above (right in column 0, below on row 0).
inline Image nearest(const Grid& g) {
  Image out(g.sample.size());
  for (int64_t y = 0; y < g.height; ++y)
    for (int64_t x = 0; x < g.width; ++x) {
      const int64_t dx = x == 0 ? 1 : -1, dy = y == 0 ? 1 : -1;
      Pixel& p = out[size_t(y) * g.width + size_t(x)];
      p = {unset, unset, unset, unset};
      const Colour own = g.colour_at(x, y);
      p[own] = g.at(x, y);
      if (own == green) {
        const Colour row = row_colour(g, x, y);
        p[row] = g.at(x + dx, y);
        p[other(row)] = g.at(x, y + dy);
      } else {
        p[other(own)] = g.at(x + dx, y + dy);
        p[green] = x > 0 ? g.at(x - 1, y) : y > 0 ? g.at(0, y - 1) : g.at(1, 0);
      }
    }
  return out;
}

// The 2 x 2 window that ends at the pixel (starts at row or column 0 on the first ones).
inline Image window(const Grid& g) {
  Image out(g.sample.size());
  for (int64_t y = 0; y < g.height; ++y)
    for (int64_t x = 0; x < g.width; ++x) {
      Pixel& p = out[size_t(y) * g.width + size_t(x)];
      p = {unset, unset, unset, unset};
      const int64_t top = y == 0 ? 0 : y - 1, left = x == 0 ? 0 : x - 1;
      uint32_t greens[2], n = 0;
      for (int64_t yy = top; yy <= top + 1; ++yy)
        for (int64_t xx = left; xx <= left + 1; ++xx) {
          const Colour c = g.colour_at(xx, yy);
          if (c == green) greens[n++] = g.at(xx, yy);
          else p[c] = g.at(xx, yy);
        }
      const bool own_green = g.colour_at(x, y) == green;
      if (y > 0 && x > 0) p[green] = (greens[0] + greens[1]) >> 1;
      else if (own_green) p[green] = g.at(x, y);
      else if (x > 0) p[green] = g.at(x - 1, 0);
      else if (y > 0) p[green] = g.at(0, y - 1);
      else p[green] = (g.at(1, 0) + g.at(0, 1)) >> 1;
    }
  return out;
}

// Mean of the samples at the given offsets that lie inside: one copied, two or four averaged.
template <size_t N>
uint32_t mean(const Grid& g, int64_t x, int64_t y, const std::array<std::array<int, 2>, N>& at) {
  uint64_t sum = 0;
  int n = 0;
  for (const auto& [dx, dy] : at)
    if (g.inside(x + dx, y + dy)) sum += g.at(x + dx, y + dy), ++n;
  return uint32_t(n == 4 ? sum >> 2 : n == 2 ? sum >> 1 : sum);
}
constexpr std::array<std::array<int, 2>, 2> beside = {{{-1, 0}, {1, 0}}};
constexpr std::array<std::array<int, 2>, 2> above_below = {{{0, -1}, {0, 1}}};
constexpr std::array<std::array<int, 2>, 4> diagonals = {{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};

inline Image edge_sensing(const Grid& g) {
  Image out(g.sample.size());
  const int64_t w = g.width, h = g.height;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      Pixel& p = out[size_t(y) * g.width + size_t(x)];
      p = {unset, unset, unset, unset};
      const Colour own = g.colour_at(x, y);
      p[own] = g.at(x, y);
      if (own == green) {
        const Colour row = row_colour(g, x, y);
        p[row] = mean(g, x, y, beside);
        p[other(row)] = mean(g, x, y, above_below);
        continue;
      }
      p[other(own)] = mean(g, x, y, diagonals);
      const bool edge_row = y == 0 || y == h - 1, edge_column = x == 0 || x == w - 1;
      if (edge_row && edge_column) {
        p[green] = (mean(g, x, y, beside) + mean(g, x, y, above_below)) >> 1;
      } else if (edge_row) {
        p[green] = mean(g, x, y, beside);
      } else if (edge_column) {
        p[green] = mean(g, x, y, above_below);
      } else {
        const uint32_t up = g.at(x, y - 1), down = g.at(x, y + 1);
        const uint32_t left = g.at(x - 1, y), right = g.at(x + 1, y);
        const uint32_t dv = up > down ? up - down : down - up;
        const uint32_t dh = left > right ? left - right : right - left;
        p[green] = dh < dv ? (left + right) >> 1 : dv < dh ? (up + down) >> 1 : (up + down + left + right) >> 2;
      }
    }
  return out;
}

// Four planes: red, greens of blue rows, blue, greens of red rows, each from its own samples.
inline Image quad(const Grid& g) {
  Image out(g.sample.size());
  const auto plane = [&](int64_t x, int64_t y) {
    const Colour c = g.colour_at(x, y);
    return c != green ? int(c) : g.red_row[size_t(y) * g.width + size_t(x)] ? 3 : 1;
  };
  for (int64_t y = 0; y < g.height; ++y)
    for (int64_t x = 0; x < g.width; ++x)
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        int n = 0;
        // The nearest samples of the plane: the pixel itself, or those beside it, or above and
        // below it, or on its diagonals.
        for (int ring = 0; ring < 4 && n == 0; ++ring) {
          static constexpr int offsets[4][4][2] = {{{0, 0}},
                                                   {{-1, 0}, {1, 0}},
                                                   {{0, -1}, {0, 1}},
                                                   {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
          const int count = ring == 0 ? 1 : ring == 3 ? 4 : 2;
          // A plane lies beside the pixel when the pixel's row holds it, in the same way above.
          for (int k = 0; k < count; ++k) {
            const int64_t xx = x + offsets[ring][k][0], yy = y + offsets[ring][k][1];
            if (!g.inside(xx, yy) || plane(xx, yy) != c) continue;
            sum += g.at(xx, yy), ++n;
          }
        }
        out[size_t(y) * g.width + size_t(x)][size_t(c)] = uint32_t(n == 4 ? sum >> 2 : n == 2 ? sum >> 1 : sum);
      }
  return out;
}

// The adaptive gradient demosaic of a grid in sensor order (placed top-down, unmirrored),
// 0..top per channel.
inline Image adaptive(const Grid& g, int32_t top) {
  const int32_t w = int32_t(g.width), h = int32_t(g.height);
  std::vector<std::array<int32_t, 3>> px(g.sample.size(), {-1, -1, -1});
  const auto idx = [&](int32_t x, int32_t y) { return size_t(y) * g.width + size_t(x); };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px[idx(x, y)][g.colour_at(x, y)] = int32_t(g.at(x, y));
  // Placed samples only, in steps 1 to 3.
  const auto S = [&](int32_t x, int32_t y) { return int32_t(g.at(x, y)); };
  const auto clamp = [&](int32_t v) { return v < 0 ? 0 : v > top ? top : v; };
  const auto pair = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const bool a = g.inside(x0, y0), b = g.inside(x1, y1);
    return a && b ? (S(x0, y0) + S(x1, y1)) >> 1 : a ? S(x0, y0) : S(x1, y1);
  };
  const auto border = [&](int32_t x, int32_t y) { return x == 0 || y == 0 || x == w - 1 || y == h - 1; };
  // Step 1.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!border(x, y)) continue;
      auto& p = px[idx(x, y)];
      const Colour own = g.colour_at(x, y);
      if (own == green) {
        const Colour row = row_colour(g, x, y);
        p[row] = pair(x - 1, y, x + 1, y);
        p[other(row)] = pair(x, y - 1, x, y + 1);
        continue;
      }
      const bool edge_row = y == 0 || y == h - 1, edge_column = x == 0 || x == w - 1;
      int32_t sum = 0, n = 0;
      for (const auto& [dx, dy] : diagonals)
        if (g.inside(x + dx, y + dy)) sum += S(x + dx, y + dy), ++n;
      p[other(own)] = n == 1 ? sum : sum >> 1;
      if (edge_row && edge_column) {
        const int32_t bx = x == 0 ? 1 : x - 1, vy = y == 0 ? 1 : y - 1;
        p[green] = (S(bx, y) + S(x, vy)) >> 1;
      } else if (edge_row) {
        p[green] = (S(x - 1, y) + S(x + 1, y)) >> 1;
      } else {
        p[green] = (S(x, y - 1) + S(x, y + 1)) >> 1;
      }
    }
  // Steps 2 and 3: greens of red and blue pixels off the border.
  for (int32_t y = 1; y < h - 1; ++y)
    for (int32_t x = 1; x < w - 1; ++x) {
      if (g.colour_at(x, y) == green) continue;
      const int32_t left = S(x - 1, y), right = S(x + 1, y), up = S(x, y - 1), down = S(x, y + 1);
      const bool second = x == 1 || y == 1 || x == w - 2 || y == h - 2;
      if (second) {
        const int32_t dh = std::abs(left - right), dv = std::abs(up - down);
        px[idx(x, y)][green] = dv < dh ? (up + down) >> 1 : dh < dv ? (left + right) >> 1 : (left + right + up + down) >> 2;
        continue;
      }
      const int32_t lh = 2 * S(x, y) - S(x - 2, y) - S(x + 2, y);
      const int32_t lv = 2 * S(x, y) - S(x, y - 2) - S(x, y + 2);
      const int32_t dh = std::abs(left - right) + std::abs(lh), dv = std::abs(up - down) + std::abs(lv);
      const int32_t eh = ((left + right + 1) >> 1) + (lh + 1) / 4;
      const int32_t ev = ((up + down + 1) >> 1) + (lv + 1) / 4;
      px[idx(x, y)][green] = clamp(dh < dv ? eh : dv < dh ? ev : (eh + ev) / 2);
    }
  // Step 4: red and blue inside the border, from the greens of steps 1 to 3.
  const auto G = [&](int32_t x, int32_t y) { return px[idx(x, y)][green]; };
  std::vector<std::array<int32_t, 3>> done = px;
  for (int32_t y = 1; y < h - 1; ++y)
    for (int32_t x = 1; x < w - 1; ++x) {
      auto& p = done[idx(x, y)];
      const Colour own = g.colour_at(x, y);
      if (own == green) {
        const Colour row = row_colour(g, x, y);
        p[row] = clamp(((S(x - 1, y) + S(x + 1, y) + 1) >> 1) + (2 * G(x, y) - G(x - 1, y) - G(x + 1, y) + 1) / 4);
        p[other(row)] = clamp(((S(x, y - 1) + S(x, y + 1) + 1) >> 1) + (2 * G(x, y) - G(x, y - 1) - G(x, y + 1) + 1) / 4);
        continue;
      }
      const int32_t l1 = 2 * G(x, y) - G(x - 1, y - 1) - G(x + 1, y + 1);
      const int32_t d1 = std::abs(l1) + std::abs(S(x + 1, y + 1) - S(x - 1, y - 1));
      const int32_t e1 = ((S(x - 1, y - 1) + S(x + 1, y + 1) + 1) >> 1) + (l1 + 1) / 4;
      const int32_t l2 = 2 * G(x, y) - G(x + 1, y - 1) - G(x - 1, y + 1);
      const int32_t d2 = std::abs(l2) + std::abs(S(x - 1, y + 1) - S(x + 1, y - 1));
      const int32_t e2 = ((S(x + 1, y - 1) + S(x - 1, y + 1) + 1) >> 1) + (l2 + 1) / 4;
      p[other(own)] = clamp(d1 < d2 ? e1 : d2 < d1 ? e2 : (e1 + e2) / 2);
    }
  Image out(done.size());
  for (size_t k = 0; k < done.size(); ++k)
    out[k] = {uint32_t(done[k][0]), uint32_t(done[k][1]), uint32_t(done[k][2]), unset};
  return out;
}

// A picture turned: mirrored rows and/or rows in reverse order.
inline Image turned(const Image& image, uint32_t width, uint32_t height, bool mirror, bool upside_down) {
  Image out(image.size());
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t ty = upside_down ? height - 1 - y : y, tx = mirror ? width - 1 - x : x;
      out[size_t(ty) * width + tx] = image[size_t(y) * width + x];
    }
  return out;
}

// The picture written over `canvas`: 3, 4 or 6 bytes a pixel; channels left unset keep what
// the canvas holds.
inline std::vector<uint8_t> written(const Image& image, int bytes, std::vector<uint8_t> canvas) {
  for (size_t k = 0; k < image.size(); ++k) {
    uint8_t* p = canvas.data() + k * size_t(bytes);
    const int channels = bytes == 4 ? 4 : 3;
    for (int c = 0; c < channels; ++c) {
      const uint32_t v = image[k][size_t(c)];
      if (v == unset) continue;
      if (bytes == 6) {
        const auto word = uint16_t(v);
        std::memcpy(p + 2 * c, &word, 2);
      } else {
        p[c] = uint8_t(v);
      }
    }
  }
  return canvas;
}

}  // namespace brcam_direct_reference
