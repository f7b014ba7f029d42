// The first stage of a whole-frame conversion: every raw sample, through the tone table when
// there is one, into the channel of its colour in its destination pixel, with the frame's
// mirroring, row order and field layout applied on the way. The other channels of each pixel
// are left for the fill that follows. 16-bit samples become 8-bit values here (their high
// byte, or the high byte of their table entry), so the fills work on the values they show.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

// The source row that holds sensor row i: the same row, or from the fields of a two-field
// source, even rows in its first half and odd rows in its second.
size_t source_row(uint32_t i, uint32_t height, bool two_field) {
  if (!two_field) return i;
  return i % 2 == 0 ? i / 2 : height / 2 + (i - 1) / 2;
}

// Quad: the four-plane layout, whose greens of red rows go to the fourth byte.
template <int Bytes, bool Quad, bool Mirror, class Source, class Level>
void place_rows(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                bool first_row_blue, bool first_pixel_green, bool top_down, bool two_field,
                Level level) {
  using C = Channels<Bytes>;
  const size_t in_row = Source::row_bytes(width), out_row = size_t(width) * Bytes;
  const auto column = [width](uint32_t j) { return size_t(Mirror ? width - 1 - j : j) * Bytes; };
  for (uint32_t i = 0; i < height; ++i) {
    const uint8_t* in = src + source_row(i, height, two_field) * in_row;
    uint8_t* out = dst + size_t(top_down ? i : height - 1 - i) * out_row;
    const bool blue_row = first_row_blue != bool(i & 1);
    const bool green_first = first_pixel_green != bool(i & 1);
    const int colour = blue_row ? 2 : 0, green = Quad && !blue_row ? 3 : 1;
    // The channels of the row's even and odd columns.
    const int even = green_first ? green : colour, odd = green_first ? colour : green;
    uint32_t j = 0;
    for (; j + 1 < width; j += 2) {
      C::set(out + column(j), even, level(Source::at(in, j)));
      C::set(out + column(j + 1), odd, level(Source::at(in, j + 1)));
    }
    if (j < width) C::set(out + column(j), even, level(Source::at(in, j)));
  }
}

template <int Bytes, bool Quad, class Source, class Level>
void place(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
           bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
           bool two_field, Level level) {
  if (mirror)
    place_rows<Bytes, Quad, true, Source>(dst, src, width, height, first_row_blue,
                                          first_pixel_green, top_down, two_field, level);
  else
    place_rows<Bytes, Quad, false, Source>(dst, src, width, height, first_row_blue,
                                           first_pixel_green, top_down, two_field, level);
}

// 8-bit and packed samples, with the 256-entry table or without.
template <int Bytes, bool Quad, class Source>
void place_bytes(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                 bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                 bool two_field, const uint8_t* lut) {
  if (lut)
    place<Bytes, Quad, Source>(dst, src, width, height, first_row_blue, first_pixel_green,
                               mirror, top_down, two_field, Table8{lut});
  else
    place<Bytes, Quad, Source>(dst, src, width, height, first_row_blue, first_pixel_green,
                               mirror, top_down, two_field, Plain{});
}

// 16-bit samples into 8-bit channels: the high byte, first when `swap`, or the entry's.
template <int Bytes>
void place_words(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                 bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                 bool two_field, bool swap, const uint16_t* lut) {
  with_word_samples(swap, lut, [&]<class Source>(auto level) {
    place<Bytes, false, Source>(dst, src, width, height, first_row_blue, first_pixel_green,
                                mirror, top_down, two_field, level);
  });
}

}  // namespace

void BrcamPlace8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                     bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                     bool two_field, const uint8_t* lut) {
  place_bytes<3, false, Bytes8>(dst, src, width, height, first_row_blue, first_pixel_green,
                                mirror, top_down, two_field, lut);
}

void BrcamPlace8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                     bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                     bool two_field, const uint8_t* lut) {
  place_bytes<4, false, Bytes8>(dst, src, width, height, first_row_blue, first_pixel_green,
                                mirror, top_down, two_field, lut);
}

void BrcamPlaceQuad8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                         bool first_row_blue, bool first_pixel_green, bool mirror,
                         bool top_down, bool two_field, const uint8_t* lut) {
  place_bytes<4, true, Bytes8>(dst, src, width, height, first_row_blue, first_pixel_green,
                               mirror, top_down, two_field, lut);
}

void BrcamPlacePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut) {
  place_bytes<3, false, Packed12>(dst, src, width, height, first_row_blue, first_pixel_green,
                                  mirror, top_down, two_field, lut);
}

void BrcamPlacePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut) {
  place_bytes<4, false, Packed12>(dst, src, width, height, first_row_blue, first_pixel_green,
                                  mirror, top_down, two_field, lut);
}

void BrcamPlace16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut) {
  place_words<3>(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
                 two_field, swap, lut);
}

void BrcamPlace16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut) {
  place_words<4>(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
                 two_field, swap, lut);
}

// 16-bit channels take the whole value: the sample, or its entry of the table, which is laid
// out for the frame's byte order and so indexed by the bytes as they lie.
void BrcamPlace16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                      bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                      bool two_field, bool swap, const uint16_t* lut) {
  if (lut)
    place<6, false, Words16>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                             top_down, two_field, Entry16{lut});
  else if (swap)
    place<6, false, Big_Words16>(dst, src, width, height, first_row_blue, first_pixel_green,
                                 mirror, top_down, two_field, Plain{});
  else
    place<6, false, Words16>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                             top_down, two_field, Plain{});
}
