#pragma once
// Slow, per-pixel conversions of whole frames written straight from the conversion rules, for
// the kernel tests to hold the kernels to: the colour of each mosaic site, the value a sample
// gives with and without a tone table, the nearest-neighbour, edge-sensing and 2 x 2 window
// demosaics, replicate and grey output, the placement of rows and columns and the
// colour-matrix passes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace brcam_reference {

enum Colour { red = 0, green = 1, blue = 2 };

// A raw frame: kind 0 8-bit samples, 1 16-bit big-endian, 2 16-bit little-endian.
struct Raw {
  uint32_t width = 0, height = 0;
  int kind = 0;
  bool first_row_blue = false, first_pixel_green = false;
  std::vector<uint8_t> bytes;

  size_t sample_bytes() const { return kind == 0 ? 1 : 2; }
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return bytes.data() + (size_t(y) * width + x) * sample_bytes();
  }
  // The sample's value.
  uint32_t sample(uint32_t x, uint32_t y) const {
    const uint8_t* p = at(x, y);
    if (kind == 0) return p[0];
    return kind == 1 ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
  }
  // Its bytes read as a little-endian word: what a 16-bit table is indexed by.
  uint32_t word(uint32_t x, uint32_t y) const {
    const uint8_t* p = at(x, y);
    return uint32_t(p[1]) << 8 | p[0];
  }
  Colour colour(uint32_t x, uint32_t y) const {
    if (first_pixel_green ^ (y & 1) ^ (x & 1)) return green;
    return (first_row_blue ^ (y & 1)) ? blue : red;
  }
};

inline Raw random_raw(uint32_t width, uint32_t height, int kind, uint32_t seed) {
  Raw raw;
  raw.width = width;
  raw.height = height;
  raw.kind = kind;
  raw.bytes.resize(size_t(width) * height * raw.sample_bytes());
  std::mt19937 rng(seed);
  for (auto& b : raw.bytes) b = uint8_t(rng());
  return raw;
}

struct Tables {
  const uint8_t* lut8 = nullptr;    // 256 entries, for 8-bit samples
  const uint16_t* lut16 = nullptr;  // 65536 entries, for 16-bit samples
};

// The output level of a sample copied as it is: the sample (its high byte), or its entry.
inline uint32_t value(const Raw& r, uint32_t x, uint32_t y, const Tables& t) {
  if (r.kind == 0) return t.lut8 ? t.lut8[r.sample(x, y)] : r.sample(x, y);
  return t.lut16 ? t.lut16[r.word(x, y)] >> 8 : r.sample(x, y) >> 8;
}

// The output level of a value computed from raw samples (a mean, or a raw sample). A 16-bit
// table is laid out for the frame's byte order: indexed by the bytes of a value as they would
// lie in the frame, read as a little-endian word.
inline uint32_t level(const Raw& r, uint32_t v, const Tables& t) {
  if (r.kind == 0) return t.lut8 ? t.lut8[v] : v;
  const uint32_t index = r.kind == 1 ? (v >> 8 | v << 8) & 0xFFFF : v;
  return t.lut16 ? t.lut16[index] >> 8 : v >> 8;
}

using Pixel = std::array<uint32_t, 3>;  // red, green, blue
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<Pixel> pixels;  // frame order
  Pixel& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  const Pixel& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

inline Image blank(const Raw& r) {
  Image image;
  image.width = r.width;
  image.height = r.height;
  image.pixels.resize(size_t(r.width) * r.height);
  return image;
}

// The non-green colour of row y, and the other one.
inline Colour row_colour(const Raw& r, uint32_t y) { return (r.first_row_blue ^ (y & 1)) ? blue : red; }
inline Colour other(Colour c) { return c == red ? blue : red; }

// Nearest neighbour: own sample, and one sample of each missing colour from the window that
// reaches left and up (right in column 0, down on row 0).
inline Image nearest(const Raw& r, const Tables& t) {
  Image image = blank(r);
  for (uint32_t i = 0; i < r.height; ++i)
    for (uint32_t j = 0; j < r.width; ++j) {
      const uint32_t h = j >= 1 ? j - 1 : 1, k = i >= 1 ? i - 1 : 1;
      const auto v = [&](uint32_t x, uint32_t y) { return value(r, x, y, t); };
      Pixel& p = image.at(j, i);
      const Colour own = r.colour(j, i), row = row_colour(r, i);
      if (own == green) {
        p[green] = v(j, i);
        p[row] = v(h, i);
        p[other(row)] = v(j, k);
      } else {
        p[own] = v(j, i);
        p[green] = (j == 0 && i >= 1) ? v(0, k) : v(h, i);
        p[other(own)] = v(h, k);
      }
    }
  return image;
}

// Edge-sensing, by its tables of neighbourhoods.
inline Image edge_sensing(const Raw& r, const Tables& t) {
  Image image = blank(r);
  const auto s = [&](int64_t x, int64_t y) { return r.sample(uint32_t(x), uint32_t(y)); };
  const auto T = [&](uint32_t v) { return level(r, v, t); };
  const auto A2 = [&](uint32_t a, uint32_t b) { return T((a + b) >> 1); };
  const auto A4 = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return T((a + b + c + d) >> 2); };
  const int64_t w = r.width, h = r.height;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const bool top = y == 0, bottom = y == h - 1, left = x == 0, right = x == w - 1;
      Pixel& p = image.at(uint32_t(x), uint32_t(y));
      const Colour own = r.colour(uint32_t(x), uint32_t(y)), row = row_colour(r, uint32_t(y));
      if (own == green) {
        p[green] = T(s(x, y));
        p[row] = left ? T(s(x + 1, y)) : right ? T(s(x - 1, y)) : A2(s(x - 1, y), s(x + 1, y));
        p[other(row)] = top ? T(s(x, y + 1)) : bottom ? T(s(x, y - 1)) : A2(s(x, y - 1), s(x, y + 1));
        continue;
      }
      p[own] = T(s(x, y));
      uint32_t g, o;
      if (top) {
        if (left) g = A2(s(x, y + 1), s(x + 1, y)), o = T(s(x + 1, y + 1));
        else if (right) g = A2(s(x, y + 1), s(x - 1, y)), o = T(s(x - 1, y + 1));
        else g = A2(s(x - 1, y), s(x + 1, y)), o = A2(s(x - 1, y + 1), s(x + 1, y + 1));
      } else if (bottom) {
        if (left) g = A2(s(x, y - 1), s(x + 1, y)), o = T(s(x + 1, y - 1));
        else if (right) g = A2(s(x, y - 1), s(x - 1, y)), o = T(s(x - 1, y - 1));
        else g = A2(s(x - 1, y), s(x + 1, y)), o = A2(s(x - 1, y - 1), s(x + 1, y - 1));
      } else if (left) {
        g = A2(s(x, y - 1), s(x, y + 1)), o = A2(s(x + 1, y - 1), s(x + 1, y + 1));
      } else if (right) {
        g = A2(s(x, y - 1), s(x, y + 1)), o = A2(s(x - 1, y - 1), s(x - 1, y + 1));
      } else {
        const uint32_t n = s(x, y - 1), so = s(x, y + 1), we = s(x - 1, y), e = s(x + 1, y);
        const uint32_t dv = n > so ? n - so : so - n, dh = we > e ? we - e : e - we;
        g = dh < dv ? A2(we, e) : dv < dh ? A2(n, so) : A4(n, so, we, e);
        o = A4(s(x - 1, y - 1), s(x + 1, y - 1), s(x - 1, y + 1), s(x + 1, y + 1));
      }
      p[green] = g;
      p[other(own)] = o;
    }
  return image;
}

// The 2 x 2 window: red and blue of the window that ends at the pixel, the mean of its two
// greens (the green of column 0 in column 0, of row 0 on row 0). Without a table the values
// are the samples' bytes (high bytes), with one the raw samples, looked up at the end.
inline Image window(const Raw& r, const Tables& t) {
  Image image = blank(r);
  const bool table = r.kind == 0 ? t.lut8 != nullptr : t.lut16 != nullptr;
  const auto d = [&](uint32_t x, uint32_t y) {
    return table ? r.sample(x, y) : value(r, x, y, Tables{});
  };
  const auto T = [&](uint32_t v) { return table ? level(r, v, t) : v; };
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint32_t cols[2] = {x >= 1 ? x - 1 : 0, x >= 1 ? x : 1};
      const uint32_t rows[2] = {y >= 1 ? y - 1 : 0, y >= 1 ? y : 1};
      Pixel& p = image.at(x, y);
      uint32_t green_sum = 0;
      for (uint32_t row : rows)
        for (uint32_t col : cols) {
          const Colour c = r.colour(col, row);
          if (c == green) green_sum += d(col, row);
          else p[c] = T(d(col, row));
        }
      if (y >= 1 && x >= 1) {
        p[green] = T(green_sum >> 1);
      } else if (y >= 1) {  // column 0
        p[green] = T(r.colour(0, y - 1) == green ? d(0, y - 1) : d(0, y));
      } else if (x >= 1) {  // row 0
        p[green] = T(r.colour(x - 1, 0) == green ? d(x - 1, 0) : d(x, 0));
      } else {
        p[green] = r.colour(0, 0) == green ? T(d(0, 0)) : T((d(1, 0) + d(0, 1)) >> 1);
      }
    }
  return image;
}

// Every sample's value in all three colours.
inline Image replicate(const Raw& r, const Tables& t) {
  Image image = blank(r);
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint32_t v = value(r, x, y, t);
      image.at(x, y) = {v, v, v};
    }
  return image;
}

// The image written over `canvas` with rows of exactly `bytes` x width bytes: row y at y or
// height - 1 - y, column x at x or width - 1 - x. The fourth byte of 32-bit pixels is kept
// unless `fourth` gives it a value (the red channel's, for grey pixels).
inline void place(const Image& image, int bytes, bool mirror, bool top_down, bool fourth_from_red,
                  std::vector<uint8_t>& canvas) {
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t row = top_down ? y : image.height - 1 - y;
      const uint32_t col = mirror ? image.width - 1 - x : x;
      uint8_t* p = canvas.data() + (size_t(row) * image.width + col) * size_t(bytes);
      const Pixel& v = image.at(x, y);
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(v[size_t(c)]);
      if (bytes == 4 && fourth_from_red) p[3] = uint8_t(v[0]);
    }
}

// Grey output of a replicated image: rows of (width + 3) & ~3 bytes, the padding kept.
inline void place_grey(const Image& image, bool mirror, bool top_down, std::vector<uint8_t>& canvas) {
  const size_t pitch = (size_t(image.width) + 3) & ~size_t(3);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t row = top_down ? y : image.height - 1 - y;
      const uint32_t col = mirror ? image.width - 1 - x : x;
      canvas[row * pitch + col] = uint8_t(image.at(x, y)[0]);
    }
}

// Rows first .. first + count - 1 of an image.
inline Image rows_of(const Image& image, uint32_t first, uint32_t count) {
  Image part;
  part.width = image.width;
  part.height = count;
  part.pixels.assign(image.pixels.begin() + ptrdiff_t(size_t(first) * image.width),
                     image.pixels.begin() + ptrdiff_t(size_t(first + count) * image.width));
  return part;
}

// floor(s / 2^shift), saturated to 0..top.
inline uint32_t scaled(int64_t s, int shift, int64_t top) {
  const int64_t q = s >= 0 ? s >> shift : -((-s + (int64_t(1) << shift) - 1) >> shift);
  return uint32_t(q < 0 ? 0 : q > top ? top : q);
}

// The colour-matrix passes over pixels of 8-bit channels (3 or 4 bytes) and of 16-bit ones:
// whole groups of four pixels (pairs at 32 bits) from the first.
inline void matrix8(const int16_t* m, uint8_t* p, size_t n, int bytes) {
  const size_t group = bytes == 4 ? 2 : 4;
  for (size_t i = 0; i < n / group * group; ++i) {
    uint8_t* px = p + i * size_t(bytes);
    const int64_t in[3] = {px[0], px[1], px[2]};
    uint32_t out[3];
    for (int c = 0; c < 3; ++c)
      out[c] = scaled(m[4 * c] * in[0] + m[4 * c + 1] * in[1] + m[4 * c + 2] * in[2], 12, 255);
    for (int c = 0; c < 3; ++c) px[c] = uint8_t(out[c]);
    if (bytes == 4) px[3] = uint8_t(out[1]);
  }
}

inline void matrix16(const int16_t* m, uint8_t* p, size_t n) {
  for (size_t i = 0; i < n / 4 * 4; ++i) {
    uint16_t v[3];
    std::memcpy(v, p + 6 * i, 6);
    const int64_t in[3] = {v[0] / 16, v[1] / 16, v[2] / 16};
    for (int c = 0; c < 3; ++c)
      v[c] = uint16_t(scaled(m[4 * c] * in[0] + m[4 * c + 1] * in[1] + m[4 * c + 2] * in[2], 8, 65535));
    std::memcpy(p + 6 * i, v, 6);
  }
}

}  // namespace brcam_reference
