// Eight-bit output: one byte per pixel, the value of the sample there (through the tone
// table when there is one), for monochrome and mosaic sources alike. Every row takes the
// width rounded up to a multiple of four bytes, the bytes past the width left as they were,
// so that bands of rows placed by the row stride never overlap.

#include <cstring>

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

size_t padded_row(uint32_t width) { return (size_t(width) + 3) & ~size_t(3); }

// Source row of output row y: in order, or from the field that holds it.
template <bool Two_Field>
uint32_t source_row(uint32_t y, uint32_t height) {
  if constexpr (Two_Field) return y % 2 == 0 ? y / 2 : height / 2 + (y - 1) / 2;
  else return y;
}

template <class Source, bool Mirror, bool Two_Field, class Level>
void grey_rows(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
               bool top_down, Level level) {
  const size_t in_row = Source::row_bytes(width), out_row = padded_row(width);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = src + source_row<Two_Field>(y, height) * in_row;
    uint8_t* out = output_row(dst, out_row, height, y, top_down);
    if constexpr (std::is_same_v<Source, Bytes8> && std::is_same_v<Level, Plain> && !Mirror) {
      std::memcpy(out, in, width);
    } else {
      uint8_t* at = Mirror ? out + width - 1 : out;
      for (uint32_t x = 0; x < width; ++x) {
        *at = uint8_t(level(Source::at(in, x)));
        if constexpr (Mirror) --at;
        else ++at;
      }
    }
  }
}

template <class Source, bool Two_Field, class Level>
void grey(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
          bool top_down, Level level) {
  if (mirror) grey_rows<Source, true, Two_Field>(dst, src, width, height, top_down, level);
  else grey_rows<Source, false, Two_Field>(dst, src, width, height, top_down, level);
}

// 8-bit and packed sources, with the 256-entry table or without.
template <class Source, bool Two_Field>
void grey_bytes(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
                bool top_down, const uint8_t* lut) {
  if (lut) grey<Source, Two_Field>(dst, src, width, height, mirror, top_down, Table8{lut});
  else grey<Source, Two_Field>(dst, src, width, height, mirror, top_down, Plain{});
}

template <bool Two_Field>
void grey_words(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
                bool top_down, bool first_byte, const uint16_t* lut) {
  with_word_samples(first_byte, lut, [&]<class Source>(auto level) {
    grey<Source, Two_Field>(dst, src, width, height, mirror, top_down, level);
  });
}

}  // namespace

void BrcamGrey8To8(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  grey_bytes<Bytes8, false>(band.dst(), band.src(), band.width(), band.height(), band.mirror(),
                            band.top_down(), band.lut8());
}

void BrcamGrey16To8ByByte(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool mirror, bool top_down, bool first_byte, const uint16_t* lut) {
  grey_words<false>(dst, src, width, height, mirror, top_down, first_byte, lut);
}

void BrcamGrey16BeTo8(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  BrcamGrey16To8ByByte(band.dst(), band.src(), band.width(), band.height(), band.mirror(),
                       band.top_down(), true, band.lut16());
}

void BrcamGrey16LeTo8(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  BrcamGrey16To8ByByte(band.dst(), band.src(), band.width(), band.height(), band.mirror(),
                       band.top_down(), false, band.lut16());
}

void BrcamGreyPacked12To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool mirror, bool top_down, const uint8_t* lut) {
  grey_bytes<Packed12, false>(dst, src, width, height, mirror, top_down, lut);
}

void BrcamGreyTwoField8To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool mirror, bool top_down, const uint8_t* lut) {
  grey_bytes<Bytes8, true>(dst, src, width, height, mirror, top_down, lut);
}

void BrcamGreyTwoField16To8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool mirror, bool top_down, bool swap, const uint16_t* lut) {
  grey_words<true>(dst, src, width, height, mirror, top_down, swap, lut);
}

void BrcamGreyTwoFieldPacked12To8(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool mirror, bool top_down,
                                  const uint8_t* lut) {
  grey_bytes<Packed12, true>(dst, src, width, height, mirror, top_down, lut);
}
