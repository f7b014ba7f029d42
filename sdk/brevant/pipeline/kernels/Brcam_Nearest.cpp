// Nearest-neighbour demosaic band kernels (method 1): every pixel keeps its own sample and
// copies each missing colour from one sample of the 2 x 2 window that ends at it, the window
// reaching left and up (right in column 0, down on the frame's first row). The green of a
// red or blue pixel is the green beside it in its own row, except in column 0 below the
// frame's first row, where it is the one above. No averaging, so 16-bit samples only give
// up their high byte (or their table entry's).
//
// A band reads its own rows and the row above it, never the row below, so bands give the
// same pixels as one job over the frame.

#include "sdk/brevant/pipeline/kernels/Brcam_Byte_Shuffles.h"
#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

// Each even byte of v in its own place and the next.
__m128i even_pairs(__m128i v) {
  const __m128i even = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
  return _mm_or_si128(even, _mm_slli_epi16(even, 8));
}

// Each odd byte of v in its own place and the next, `before` in the first.
__m128i odd_pairs(__m128i v, uint8_t before) {
  const __m128i odd = _mm_srli_epi16(v, 8);
  const __m128i both = _mm_or_si128(odd, _mm_slli_epi16(odd, 8));
  return _mm_or_si128(_mm_slli_si128(both, 1), _mm_cvtsi32_si128(before));
}

// The columns from 2 on in blocks of 16 pixels, for 8-bit samples without a table to 24-bit
// pixels left to right (the preview's case): every output channel of a block repeats either
// the even or the odd samples of a row in pairs. Returns the column the pairs go on from.
template <bool Green_First, bool Blue_Row>
size_t nearest_blocks(uint8_t* out, const uint8_t* cur, const uint8_t* other, uint32_t width) {
  size_t x = 2;
  for (; x + 16 <= width; x += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
    const __m128i there = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + x));
    __m128i row_colour, green, other_colour;
    if constexpr (Green_First) {
      green = even_pairs(here);
      other_colour = even_pairs(there);
      row_colour = odd_pairs(here, cur[x - 1]);
    } else {
      row_colour = even_pairs(here);
      green = odd_pairs(here, cur[x - 1]);
      other_colour = odd_pairs(there, other[x - 1]);
    }
    if constexpr (Blue_Row) store_pixels24(out + 3 * x, other_colour, green, row_colour);
    else store_pixels24(out + 3 * x, row_colour, green, other_colour);
  }
  return x;
}

// One row. `cur` is the band row, `other` the row that lends the other colour (the row above,
// or row 1 on the frame's first row). Green_First: column 0 of this row is green.
template <class Source, int Bytes, bool Mirror, bool Green_First, bool Blue_Row, class Level>
void nearest_row(uint8_t* out, const uint8_t* cur, const uint8_t* other, uint32_t width,
                 bool frame_top, Level level) {
  Pixel_Walk<Bytes, Mirror> walk(out, width);
  const auto v = [&](const uint8_t* row, size_t x) { return level(Source::at(row, x)); };
  const auto put = [&](uint32_t row_colour, uint32_t green, uint32_t other_colour) {
    put_row_colours<Bytes, Mirror, Blue_Row>(walk, row_colour, green, other_colour);
  };
  constexpr bool blocks = std::is_same_v<Source, Bytes8> && std::is_same_v<Level, Plain> &&
                          Bytes == 3 && !Mirror;
  size_t x = 2;
  if constexpr (Green_First) {
    // Columns 0 and 1 share the window of columns 0 and 1.
    const uint32_t green = v(cur, 0), other_colour = v(other, 0);
    uint32_t row_colour = v(cur, 1);
    put(row_colour, green, other_colour);
    put(row_colour, green, other_colour);
    if constexpr (blocks) {
      x = nearest_blocks<Green_First, Blue_Row>(out, cur, other, width);
      walk.skip(x - 2);
      row_colour = v(cur, x - 1);
    }
    for (; x < width; x += 2) {
      // Green at x, row colour at x - 1 (carried) and x + 1.
      const uint32_t g = v(cur, x), o = v(other, x), next = v(cur, x + 1);
      put(row_colour, g, o);
      put(next, g, o);
      row_colour = next;
    }
  } else {
    const uint32_t row_colour = v(cur, 0);
    uint32_t green = v(cur, 1), other_colour = v(other, 1);
    put(row_colour, frame_top ? green : v(other, 0), other_colour);
    put(row_colour, green, other_colour);
    if constexpr (blocks) {
      x = nearest_blocks<Green_First, Blue_Row>(out, cur, other, width);
      walk.skip(x - 2);
      green = v(cur, x - 1);
      other_colour = v(other, x - 1);
    }
    for (; x < width; x += 2) {
      // Row colour at x, green and other colour at x - 1 (carried) and x + 1.
      const uint32_t r = v(cur, x), g = v(cur, x + 1), o = v(other, x + 1);
      put(r, green, other_colour);
      put(r, g, o);
      green = g;
      other_colour = o;
    }
  }
}

template <class Source, int Bytes, bool Mirror, class Level>
void nearest(const BrcamBandView& band, Level level) {
  const uint32_t width = band.width(), height = band.height();
  const size_t in_row = Source::row_bytes(width), out_row = size_t(width) * Bytes;
  for (uint32_t i = 0; i < height; ++i) {
    const uint8_t* cur = band.src() + i * in_row;
    const bool frame_top = i == 0 && band.first_band();
    const uint8_t* other = frame_top ? cur + in_row : cur - in_row;
    uint8_t* out = output_row(band.dst(), out_row, height, i, band.top_down());
    with_flags(band.first_pixel_green() != bool(i & 1), band.first_row_blue() != bool(i & 1),
               [&]<bool Green_First, bool Blue_Row>() {
                 nearest_row<Source, Bytes, Mirror, Green_First, Blue_Row>(out, cur, other, width,
                                                                          frame_top, level);
               });
  }
  apply_band_matrix<Bytes>(band);
}

template <int Bytes, bool Mirror>
void nearest8(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  nearest<Bytes8, Bytes, Mirror>(band, Plain{});
}

template <int Bytes, bool Mirror>
void nearest8_lut(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  nearest<Bytes8, Bytes, Mirror>(band, Table8{band.lut8()});
}

template <int Bytes, bool Mirror>
void nearest16_by_byte(const BrcamBandJob* job, bool first_byte) {
  const BrcamBandView band(*job);
  if (first_byte) nearest<Byte16<0>, Bytes, Mirror>(band, Plain{});
  else nearest<Byte16<1>, Bytes, Mirror>(band, Plain{});
}

template <int Bytes, bool Mirror>
void nearest16_lut(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  nearest<Words16, Bytes, Mirror>(band, Table16{band.lut16()});
}

}  // namespace

void BrcamNearest8To24(const BrcamBandJob* job) { nearest8<3, false>(job); }
void BrcamNearest8To24Lut(const BrcamBandJob* job) { nearest8_lut<3, false>(job); }
void BrcamNearest8To24Mirror(const BrcamBandJob* job) { nearest8<3, true>(job); }
void BrcamNearest8To24MirrorLut(const BrcamBandJob* job) { nearest8_lut<3, true>(job); }
void BrcamNearest8To32(const BrcamBandJob* job) { nearest8<4, false>(job); }
void BrcamNearest8To32Lut(const BrcamBandJob* job) { nearest8_lut<4, false>(job); }
void BrcamNearest8To32Mirror(const BrcamBandJob* job) { nearest8<4, true>(job); }
void BrcamNearest8To32MirrorLut(const BrcamBandJob* job) { nearest8_lut<4, true>(job); }

void BrcamNearest16To24ByByte(const BrcamBandJob* job, bool first_byte) {
  nearest16_by_byte<3, false>(job, first_byte);
}
void BrcamNearest16To24MirrorByByte(const BrcamBandJob* job, bool first_byte) {
  nearest16_by_byte<3, true>(job, first_byte);
}
void BrcamNearest16To32ByByte(const BrcamBandJob* job, bool first_byte) {
  nearest16_by_byte<4, false>(job, first_byte);
}
void BrcamNearest16To32MirrorByByte(const BrcamBandJob* job, bool first_byte) {
  nearest16_by_byte<4, true>(job, first_byte);
}

void BrcamNearest16BeTo24(const BrcamBandJob* job) { BrcamNearest16To24ByByte(job, true); }
void BrcamNearest16LeTo24(const BrcamBandJob* job) { BrcamNearest16To24ByByte(job, false); }
void BrcamNearest16To24Lut(const BrcamBandJob* job) { nearest16_lut<3, false>(job); }
void BrcamNearest16BeTo24Mirror(const BrcamBandJob* job) { BrcamNearest16To24MirrorByByte(job, true); }
void BrcamNearest16LeTo24Mirror(const BrcamBandJob* job) { BrcamNearest16To24MirrorByByte(job, false); }
void BrcamNearest16To24MirrorLut(const BrcamBandJob* job) { nearest16_lut<3, true>(job); }
void BrcamNearest16BeTo32(const BrcamBandJob* job) { BrcamNearest16To32ByByte(job, true); }
void BrcamNearest16LeTo32(const BrcamBandJob* job) { BrcamNearest16To32ByByte(job, false); }
void BrcamNearest16To32Lut(const BrcamBandJob* job) { nearest16_lut<4, false>(job); }
void BrcamNearest16BeTo32Mirror(const BrcamBandJob* job) { BrcamNearest16To32MirrorByByte(job, true); }
void BrcamNearest16LeTo32Mirror(const BrcamBandJob* job) { BrcamNearest16To32MirrorByByte(job, false); }
void BrcamNearest16To32MirrorLut(const BrcamBandJob* job) { nearest16_lut<4, true>(job); }
