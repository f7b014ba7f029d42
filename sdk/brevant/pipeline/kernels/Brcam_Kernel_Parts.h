#pragma once
// The pieces the conversion kernels are assembled from: how a sample is read from a source
// row, how a value becomes an output level, and how a row of output pixels is walked. Each
// kernel is one instantiation of its family's template over these pieces, so its loops carry
// no test of the sample kind, the tone table or the mirroring.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace brcam_kernel {

// --- reading samples ---------------------------------------------------------------------
// One byte per sample.
struct Bytes8 {
  static size_t row_bytes(uint32_t width) { return width; }
  static uint32_t at(const uint8_t* row, size_t x) { return row[x]; }
};
// Two bytes per sample read as a little-endian word, whatever the frame's byte order: the
// value a 16-bit table is indexed by, and the sample itself for little-endian frames.
struct Words16 {
  static size_t row_bytes(uint32_t width) { return size_t(width) * 2; }
  static uint32_t at(const uint8_t* row, size_t x) {
    return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
  }
};
// One byte of each two-byte sample: 0 the first, 1 the second.
template <int Byte>
struct Byte16 {
  static size_t row_bytes(uint32_t width) { return size_t(width) * 2; }
  static uint32_t at(const uint8_t* row, size_t x) { return row[2 * x + Byte]; }
};
// Two 12-bit samples in three bytes, each taken as its group's byte 0 or byte 1.
struct Packed12 {
  static size_t row_bytes(uint32_t width) { return size_t(width) * 12 / 8; }
  static uint32_t at(const uint8_t* row, size_t x) { return row[x / 2 * 3 + (x & 1)]; }
};
// Two bytes per sample, the first the most significant: the value of a big-endian sample.
struct Big_Words16 {
  static size_t row_bytes(uint32_t width) { return size_t(width) * 2; }
  static uint32_t at(const uint8_t* row, size_t x) {
    return uint32_t(row[2 * x]) << 8 | uint32_t(row[2 * x + 1]);
  }
};

// --- output levels -----------------------------------------------------------------------
struct Plain {
  uint32_t operator()(uint32_t v) const { return v; }
};
struct Table8 {
  const uint8_t* lut;
  uint32_t operator()(uint32_t v) const { return lut[v]; }
};
struct High16 {
  uint32_t operator()(uint32_t v) const { return v >> 8; }
};
struct Low16 {
  uint32_t operator()(uint32_t v) const { return v & 0xFF; }
};
struct Table16 {
  const uint16_t* lut;
  uint32_t operator()(uint32_t v) const { return uint32_t(lut[v]) >> 8; }
};
// The entry of a value in a 16-bit table laid out for big-endian frames, which is indexed by
// a sample's bytes read as a little-endian word: the value's bytes swapped.
struct Swapped_Table16 {
  const uint16_t* lut;
  uint32_t operator()(uint32_t v) const { return uint32_t(lut[(v >> 8 | v << 8) & 0xFFFF]) >> 8; }
};
// The whole entry, for 16-bit channels.
struct Entry16 {
  const uint16_t* lut;
  uint32_t operator()(uint32_t v) const { return lut[v]; }
};

// --- output pixels -----------------------------------------------------------------------
// Channel c of an output pixel: byte c of 24- and 32-bit pixels, 16-bit word c in host
// order of 48-bit ones (which may lie at any address).
template <int Bytes>
struct Channels {
  static constexpr uint32_t top = Bytes == 6 ? 65535 : 255;
  static uint32_t get(const uint8_t* pixel, int c) {
    if constexpr (Bytes == 6) {
      uint16_t v;
      std::memcpy(&v, pixel + 2 * c, 2);
      return v;
    } else {
      return pixel[c];
    }
  }
  static void set(uint8_t* pixel, int c, uint32_t v) {
    if constexpr (Bytes == 6) {
      const auto word = uint16_t(v);
      std::memcpy(pixel + 2 * c, &word, 2);
    } else {
      pixel[c] = uint8_t(v);
    }
  }
};

// --- output rows -------------------------------------------------------------------------
// Row y of a block of `height` rows of `row_bytes` bytes, from the top or from the bottom.
inline uint8_t* output_row(uint8_t* dst, size_t row_bytes, uint32_t height, uint32_t y,
                           bool top_down) {
  return dst + size_t(top_down ? y : height - 1 - y) * row_bytes;
}

// Walks the pixels of one output row in source order: left to right, or from the row's end
// when mirrored. Writes red, green and blue into bytes 0-2 of each pixel.
template <int Bytes, bool Mirror>
class Pixel_Walk {
 public:
  Pixel_Walk(uint8_t* row, uint32_t width)
      : at(Mirror ? row + (size_t(width) - 1) * Bytes : row) {}
  void put(uint32_t red, uint32_t green, uint32_t blue) {
    at[0] = uint8_t(red);
    at[1] = uint8_t(green);
    at[2] = uint8_t(blue);
    next();
  }
  // The value into every colour byte (and into the fourth one too when asked).
  template <bool Fourth = false>
  void put_grey(uint32_t v) {
    if constexpr (Bytes == 4 && Fourth) {
      const uint32_t word = (v & 0xFF) * 0x01010101u;
      std::memcpy(at, &word, 4);
    } else {
      at[0] = at[1] = at[2] = uint8_t(v);
    }
    next();
  }
  void next() {
    if constexpr (Mirror) at -= Bytes;
    else at += Bytes;
  }
  // Past pixels written otherwise.
  void skip(size_t pixels) {
    if constexpr (Mirror) at -= pixels * Bytes;
    else at += pixels * Bytes;
  }

 private:
  uint8_t* at;
};

// Red, green and blue of a pixel from the colour of its row's red or blue samples and the
// other one: the row colour goes to blue on a blue row, else to red.
template <int Bytes, bool Mirror, bool Blue_Row>
void put_row_colours(Pixel_Walk<Bytes, Mirror>& walk, uint32_t row_colour, uint32_t green,
                     uint32_t other_colour) {
  if constexpr (Blue_Row) walk.put(other_colour, green, row_colour);
  else walk.put(row_colour, green, other_colour);
}

// Calls f.template operator()<Source>(level) with the reader and the output level of samples
// taken as they are: 8-bit samples through the 256-entry table or without one; 16-bit ones
// through the 65536-entry table, or by their first or their second byte.
template <typename F>
void with_byte_samples(const uint8_t* lut, F&& f) {
  if (lut) f.template operator()<Bytes8>(Table8{lut});
  else f.template operator()<Bytes8>(Plain{});
}
template <typename F>
void with_word_samples(bool first_byte, const uint16_t* lut, F&& f) {
  if (lut) f.template operator()<Words16>(Table16{lut});
  else if (first_byte) f.template operator()<Byte16<0>>(Plain{});
  else f.template operator()<Byte16<1>>(Plain{});
}

// Calls f.template operator()<A, B>() for the run-time pair (a, b).
template <typename F>
void with_flags(bool a, bool b, F&& f) {
  if (a) {
    if (b) f.template operator()<true, true>();
    else f.template operator()<true, false>();
  } else {
    if (b) f.template operator()<false, true>();
    else f.template operator()<false, false>();
  }
}

// The band's colour-matrix pass, over exactly its block of rows.
template <int Bytes>
void apply_band_matrix(const BrcamBandView& band) {
  const BrcamQ12Matrix* matrix = band.matrix();
  if (!matrix) return;
  const size_t pixels = size_t(band.width()) * band.height();
  if constexpr (Bytes == 3) BrcamApplyColourMatrix24(matrix, band.dst(), pixels);
  else BrcamApplyColourMatrix32(matrix, band.dst(), pixels);
}

}  // namespace brcam_kernel
