/*
 * Turns frames of 8-bit or 16-bit samples, one or three a pixel, into opaque 4-byte display
 * pixels. The per-sample arithmetic, a 16-bit transform followed by gain, gamma, contrast and
 * brightness, is worked out in advance into tables that Display_Tables keeps between frames. The
 * convert functions take such a table as a plain pointer and do one lookup per sample; 8-bit
 * colour without a table goes through a faster copy. The downscale functions work on samples, not
 * display pixels, so a reduction has to come before the conversion.
 */
#include "display/Preview_Conversion.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/Pixel_Lookup_Tables.h"

namespace Orvix {

// store() copies a native word, so bits 0 to 7 have to land in byte 0 of the pixel.
static_assert(std::endian::native == std::endian::little,
              "display pixels are composed as little-endian words");

namespace {

constexpr uint32_t opaque = 0xFF000000u;

// memcpy lets the pixel be written at any address, aligned or not.
inline void store(uint8_t* display, uint32_t pixel) { std::memcpy(display, &pixel, 4); }

// Expects a value of at most 255: 0x80 becomes 0xFF808080, while a larger one would carry into the
// next byte.
inline uint32_t grey_pixel(uint32_t value) { return value * 0x010101u | opaque; }

// The lookup row `setting` of a table of rows of `row_size` entries, limited to the rows
// that exist.
inline size_t row_start(const std::vector<int32_t>& table, size_t row_size, int setting) {
  const size_t rows = table.size() / row_size;
  // With no whole row the clamp below would get an upper limit of -1, under its lower limit, which
  // std::clamp does not allow.
  if (rows == 0) return 0;
  const size_t row = static_cast<size_t>(std::clamp<int64_t>(setting, 0, int64_t(rows) - 1));
  return row * row_size;
}

// An index beyond the table gives 0, which also covers an empty table.
inline uint8_t low_byte(const std::vector<int32_t>& table, size_t at) {
  return at < table.size() ? static_cast<uint8_t>(table[at]) : 0;
}

// Three samples a pixel to four bytes, four pixels (twelve bytes) per step.
void rgb_to_display_words(const uint8_t* source, size_t pixels, uint8_t* display) {
  size_t p = 0;
  for (; p + 4 <= pixels; p += 4, source += 12, display += 16) {
    uint32_t w0, w1, w2;
    std::memcpy(&w0, source, 4);
    std::memcpy(&w1, source + 4, 4);
    std::memcpy(&w2, source + 8, 4);
    // The top byte of each word belongs to the next pixel; OR-ing in the alpha replaces it.
    store(display, w0 | opaque);
    // As bytes, w0 is R0 G0 B0 R1, w1 is G1 B1 R2 G2 and w2 is B2 R3 G3 B3, so pixels 1 and 2 each
    // have to be joined from two words.
    store(display + 4, (w0 >> 24) | (w1 << 8) | opaque);
    store(display + 8, (w1 >> 16) | (w2 << 16) | opaque);
    store(display + 12, (w2 >> 8) | opaque);
  }
  // The last zero to three pixels go byte by byte, since a 4-byte load could read past the end of
  // the source.
  for (; p < pixels; ++p, source += 3, display += 4)
    store(display,
          uint32_t{source[0]} | uint32_t{source[1]} << 8 | uint32_t{source[2]} << 16 | opaque);
}

// The same with byte shuffles, sixteen pixels per step, on processors that have them (every
// build level but the baseline one has them at compile time; the baseline asks at run time).
__attribute__((target("ssse3"))) void rgb_to_display_shuffled(const uint8_t* source, size_t pixels,
                                                              uint8_t* display) {
  // An index of -1 makes the shuffle write 0 there, which leaves byte 3 free for the alpha.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(int32_t(opaque));
  size_t p = 0;
  // Each 16-byte load uses 12 bytes; the last one of a step reads 4 bytes beyond its pixels,
  // so a step needs two pixels more behind it.
  for (; p + 18 <= pixels; p += 16, source += 48, display += 64) {
    // The load at q = 3 covers bytes 36 to 51. Seventeen pixels are 51 bytes, one too few;
    // eighteen are 54.
    for (int q = 0; q < 4; ++q) {
      const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + q * 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(display + q * 16),
                       _mm_or_si128(_mm_shuffle_epi8(in, spread), alpha));
    }
  }
  // At most 17 pixels are left; source and display have already moved on to them.
  rgb_to_display_words(source, pixels - p, display);
}

void rgb_to_display(const uint8_t* source, size_t pixels, uint8_t* display) {
  // Asked once, at the first call. The shuffle instruction must not be reached on a processor
  // without it.
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles)
    rgb_to_display_shuffled(source, pixels, display);
  else
    rgb_to_display_words(source, pixels, display);
}

// Source index of each display index: floor(i x source_size / display_size), stepped
// without a division per index.
template <typename Visit>
void for_each_source_index(int source_size, int display_size, Visit&& visit) {
  const int step = source_size / display_size;
  const int remainder = source_size % display_size;
  int index = 0, error = 0;
  for (int i = 0; i < display_size; ++i) {
    visit(i, index);
    index += step;
    // Before each visit index x display_size + error equals i x source_size. The remainder is
    // below display_size, so one correction per step is enough. For 5 to 3, step 1 and remainder 2
    // give the indices 0, 1, 3.
    error += remainder;
    if (error >= display_size) {
      error -= display_size;
      ++index;
    }
  }
}

template <typename T>
void downscale(T* target, const T* source, int frame_width, int frame_height, int display_width,
               int display_height, int channels) {
  // Also keeps a zero display size away from the divisions in for_each_source_index. The target
  // stays untouched.
  if (!target || !source || display_width <= 0 || display_height <= 0 || frame_width <= 0 ||
      frame_height <= 0 || (channels != 1 && channels != 3))
    return;
  const size_t source_row = size_t(frame_width) * channels;
  for_each_source_index(frame_height, display_height, [&](int i, int source_i) {
    const T* row = source + size_t(source_i) * source_row;
    // Rows are packed without padding, and starting the product with size_t keeps it from
    // overflowing int.
    T* out = target + size_t(i) * display_width * channels;
    if (channels == 1) {
      for_each_source_index(frame_width, display_width,
                            [&](int j, int source_j) { out[j] = row[source_j]; });
    } else {
      for_each_source_index(frame_width, display_width, [&](int j, int source_j) {
        const T* pixel = row + size_t(source_j) * 3;
        out[j * 3] = pixel[0];
        out[j * 3 + 1] = pixel[1];
        out[j * 3 + 2] = pixel[2];
      });
    }
  });
}

}  // namespace

int map_16_to_8(unsigned sample, const Map16_Settings& settings) {
  // Multiplied in 64 bits, because 65535 times a multiplier of 40000 no longer fits an int.
  const double v = double(int64_t{sample} * settings.multiplier);
  const double range_max = settings.range_max == 0 ? 65535.0 : double(settings.range_max);
  const double k = settings.coefficient;
  double result;
  switch (settings.transform) {
    case transform_clipping:
      // No scaling: with multiplier 1 every sample from 255 up shows as 255.
      result = v;
      break;
    case transform_linear:
      result = v / range_max * 255.0;
      break;
    case transform_arcsinh:
      // Dividing by asinh(1 / k) brings v = range_max to 255 before the range_min term. With k =
      // 0.1 and range_min 0, a tenth of range_max gives 74, where the linear transform gives 25.
      result =
          std::asinh(v / range_max / k) / std::asinh(1.0 / k) * 255.0 - settings.range_min / 255.0;
      break;
    case transform_arcsinh_of_arcsinh: {
      const double g = std::asinh(1.0 / k);
      // f is the first curve scaled to 1 at range_max, so the same k and g serve again. The tenth
      // that gave 74 above now gives 153.
      const double f = std::asinh(v / range_max / k) / g;
      result = std::asinh(f / k) / g * 255.0 - settings.range_min / 255.0;
      break;
    }
    default:
      return 0;
  }
  // Limited before the conversion to int: a coefficient of 0 yields no number, which
  // shows black instead of converting an undefined value.
  if (!(result > 0.0)) return 0;
  if (result >= 255.0) return 255;
  // Truncates, so 254.9 becomes 254.
  return static_cast<int>(result);
}

uint8_t apply_display_lut(unsigned value, const Display_Lut_Settings& settings,
                          const Pixel_Lookup_Tables& tables) {
  const float y = float(value) * settings.gain;
  // The negated comparison also sends a NaN to 0, and both limits apply before the conversion to
  // unsigned, which is undefined for values out of range. A gain of 2 turns 100 into 200 and 200
  // into 255.
  const unsigned scaled = !(y > 0.0f) ? 0u : (y > 255.0f ? 255u : static_cast<unsigned>(y));
  // Each stage's output is the column looked up in the next table's row, so the order gamma,
  // contrast, brightness affects the result.
  const uint8_t a = low_byte(
      tables.gamma,
      row_start(tables.gamma, Pixel_Lookup_Tables::gamma_row_size, settings.gamma) + scaled);
  const uint8_t b = low_byte(
      tables.contrast,
      row_start(tables.contrast, Pixel_Lookup_Tables::shift_row_size, settings.contrast) + a);
  return low_byte(
      tables.brightness,
      row_start(tables.brightness, Pixel_Lookup_Tables::shift_row_size, settings.brightness) + b);
}

const uint8_t* Display_Tables::table8(const Display_Lut_Settings* controls,
                                      const Pixel_Lookup_Tables* tables) {
  if (!controls || !tables) return nullptr;
  // The tables are compared by address, so values changed in place do not cause a rebuild.
  if (!valid8_ || !(controls8_ == *controls) || tables8_ != tables) {
    table8_.resize(256);
    for (unsigned v = 0; v < 256; ++v) table8_[v] = apply_display_lut(v, *controls, *tables);
    controls8_ = *controls;
    tables8_ = tables;
    valid8_ = true;
  }
  return table8_.data();
}

const uint8_t* Display_Tables::table16(const Map16_Settings& map,
                                       const Display_Lut_Settings* controls,
                                       const Pixel_Lookup_Tables* tables) {
  // Controls without tables cannot be applied; dropping them here leaves the plain 16-bit
  // transform.
  if (!tables) controls = nullptr;
  const bool with_controls = controls != nullptr;
  // Controls and tables count only while controls are in use, so a new tables pointer alone does
  // not rebuild a plain table.
  const bool same = valid16_ && map16_ == map && had_controls16_ == with_controls &&
                    (!with_controls || (controls16_ == *controls && tables16_ == tables));
  if (!same) {
    table16_.resize(65536);
    // Shares the 8-bit cache, so the controls are worked out for 256 values instead of 65536. This
    // call can also rewrite the table an earlier table8() call returned.
    const uint8_t* lut = table8(controls, tables);
    for (unsigned s = 0; s < 65536; ++s) {
      const int mapped = map_16_to_8(s, map);
      // map_16_to_8 returns 0 to 255 for any settings, which keeps the index inside the 256
      // entries.
      table16_[s] = lut ? lut[mapped] : static_cast<uint8_t>(mapped);
    }
    map16_ = map;
    had_controls16_ = with_controls;
    if (with_controls) controls16_ = *controls;
    tables16_ = tables;
    valid16_ = true;
  }
  return table16_.data();
}

bool convert_to_display8(const uint8_t* source, int channels, size_t pixels, const uint8_t* table,
                         uint8_t* display) {
  if (!source || !display) return false;
  if (channels == 1) {
    if (table) {
      for (size_t p = 0; p < pixels; ++p) store(display + p * 4, grey_pixel(table[source[p]]));
    } else {
      for (size_t p = 0; p < pixels; ++p) store(display + p * 4, grey_pixel(source[p]));
    }
    return true;
  }
  if (channels == 3) {
    if (table) {
      for (size_t p = 0; p < pixels; ++p, source += 3)
        store(display + p * 4, uint32_t{table[source[0]]} | uint32_t{table[source[1]]} << 8 |
                                   uint32_t{table[source[2]]} << 16 | opaque);
    } else {
      rgb_to_display(source, pixels, display);
    }
    return true;
  }
  return false;
}

bool convert_to_display16(const uint16_t* source, int channels, size_t pixels,
                          const uint8_t* table16, uint8_t* display) {
  // Unlike the 8-bit version, a table is required, because a 16-bit sample does not fit a display
  // byte. It needs 65536 entries, as samples index it unchecked.
  if (!source || !display || !table16) return false;
  if (channels == 1) {
    for (size_t p = 0; p < pixels; ++p) store(display + p * 4, grey_pixel(table16[source[p]]));
    return true;
  }
  if (channels == 3) {
    for (size_t p = 0; p < pixels; ++p, source += 3)
      store(display + p * 4, uint32_t{table16[source[0]]} | uint32_t{table16[source[1]]} << 8 |
                                 uint32_t{table16[source[2]]} << 16 | opaque);
    return true;
  }
  return false;
}

void downscale_frame8(uint8_t* target, const uint8_t* source, int frame_width, int frame_height,
                      int display_width, int display_height, int channels) {
  downscale(target, source, frame_width, frame_height, display_width, display_height, channels);
}

void downscale_frame16(uint16_t* target, const uint16_t* source, int frame_width, int frame_height,
                       int display_width, int display_height, int channels) {
  downscale(target, source, frame_width, frame_height, display_width, display_height, channels);
}

Pixel_Format_Choice choose_pixel_format(bool colour_format, int output_format, int bit_depth) {
  // Any depth other than 16 passes the test. Colour with output code 1 gives blue first at depth 8
  // and red first at depth 16; the two indices swap along with the order, so marker colours match
  // the frame.
  if (colour_format && output_format < 3 && bit_depth != 16) return {Pixel_Order::blue_first, 2, 0};
  return {Pixel_Order::red_first, 0, 2};
}

}  // namespace Orvix
