// Two-by-two window demosaic band kernels (method 8): a pixel takes the red and the blue of
// the 2 x 2 window of the mosaic that ends at it (columns x - 1 and x, rows y - 1 and y; the
// first two columns and, on the frame's first row, the first two rows instead) and the mean
// of the window's two greens. Column 0 takes the green of its own column and the frame's
// first row the green of that row, so neither needs a sample outside the frame.
//
// Without a tone table the samples' values are averaged (the high byte of 16-bit samples);
// with one the raw samples are, and only the mean is looked up. A band reads its own rows and
// the row above it, so bands give the same pixels as one job over the frame.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

// One output row from the window's upper and lower source rows. Lower_Green: column 0 of the
// lower row is green. Lower_Blue: the lower row carries blue. First_Row: the output row is
// the upper one (the frame's first row), which then also gives the green.
template <class Source, int Bytes, bool Mirror, bool Lower_Green, bool Lower_Blue,
          bool First_Row, class Level>
void window_row(uint8_t* out, const uint8_t* upper, const uint8_t* lower, uint32_t width,
                Level level) {
  Pixel_Walk<Bytes, Mirror> walk(out, width);
  const auto s = [](const uint8_t* row, size_t x) { return Source::at(row, x); };
  // A window whose lower-row green is at column `lg` and upper-row green at `ug`: the lower
  // row's colour is beside the upper green, the upper row's beside the lower green.
  const auto pixel = [&](size_t lg, size_t ug) {
    const uint32_t green = First_Row ? level(s(upper, ug)) : level((s(lower, lg) + s(upper, ug)) >> 1);
    put_row_colours<Bytes, Mirror, Lower_Blue>(walk, level(s(lower, ug)), green,
                                               level(s(upper, lg)));
  };
  // Column 0: the window of columns 0 and 1, the green of column 0.
  if constexpr (Lower_Green) {
    const uint32_t green =
        First_Row ? level((s(upper, 1) + s(lower, 0)) >> 1) : level(s(lower, 0));
    put_row_colours<Bytes, Mirror, Lower_Blue>(walk, level(s(lower, 1)), green, level(s(upper, 0)));
  } else {
    put_row_colours<Bytes, Mirror, Lower_Blue>(walk, level(s(lower, 0)), level(s(upper, 0)),
                                               level(s(upper, 1)));
  }
  // Column 1, then pairs of an even and an odd column.
  if constexpr (Lower_Green) pixel(0, 1);
  else pixel(1, 0);
  for (size_t x = 2; x < width; x += 2) {
    if constexpr (Lower_Green) {
      pixel(x, x - 1);
      pixel(x, x + 1);
    } else {
      pixel(x - 1, x);
      pixel(x + 1, x);
    }
  }
}

template <class Source, int Bytes, bool Mirror, class Level>
void window_rows(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                 bool first_row_blue, bool first_pixel_green, bool top_down, bool first_band,
                 Level level) {
  const size_t in_row = Source::row_bytes(width), out_row = size_t(width) * Bytes;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* cur = src + y * in_row;
    const bool first_row = y == 0 && first_band;
    // The window's lower row, and its phase: band row y, or row 1 on the frame's first row.
    const uint32_t lower_y = first_row ? 1 : y;
    const uint8_t* lower = first_row ? cur + in_row : cur;
    const uint8_t* upper = lower - in_row;
    uint8_t* out = output_row(dst, out_row, height, y, top_down);
    with_flags(first_pixel_green != bool(lower_y & 1), first_row_blue != bool(lower_y & 1),
               [&]<bool Lower_Green, bool Lower_Blue>() {
                 if (first_row)
                   window_row<Source, Bytes, Mirror, Lower_Green, Lower_Blue, true>(
                       out, upper, lower, width, level);
                 else
                   window_row<Source, Bytes, Mirror, Lower_Green, Lower_Blue, false>(
                       out, upper, lower, width, level);
               });
  }
}

template <class Source, int Bytes, class Level>
void window(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
            bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
            bool first_band, Level level) {
  if (mirror)
    window_rows<Source, Bytes, true>(dst, src, width, height, first_row_blue, first_pixel_green,
                                     top_down, first_band, level);
  else
    window_rows<Source, Bytes, false>(dst, src, width, height, first_row_blue, first_pixel_green,
                                      top_down, first_band, level);
}

template <int Bytes>
void window_plain(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool wide,
                  bool high_first, bool first_row_blue, bool first_pixel_green, bool mirror,
                  bool top_down, bool first_band) {
  if (!wide)
    window<Bytes8, Bytes>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                          top_down, first_band, Plain{});
  else if (high_first)
    window<Byte16<0>, Bytes>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                             top_down, first_band, Plain{});
  else
    window<Byte16<1>, Bytes>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                             top_down, first_band, Plain{});
}

// `big_endian`: 16-bit samples whose first byte is the high one. Their table is laid out for
// that byte order, so a mean of their values is looked up at its bytes swapped.
template <int Bytes>
void window_band(const BrcamBandJob* job, bool wide, bool big_endian = false) {
  const BrcamBandView band(*job);
  if (!band.has_lut())
    window_plain<Bytes>(band.dst(), band.src(), band.width(), band.height(), wide, big_endian,
                        band.first_row_blue(), band.first_pixel_green(), band.mirror(),
                        band.top_down(), band.first_band());
  else if (wide && big_endian)
    window<Big_Words16, Bytes>(band.dst(), band.src(), band.width(), band.height(),
                               band.first_row_blue(), band.first_pixel_green(), band.mirror(),
                               band.top_down(), band.first_band(), Swapped_Table16{band.lut16()});
  else if (wide)
    window<Words16, Bytes>(band.dst(), band.src(), band.width(), band.height(),
                           band.first_row_blue(), band.first_pixel_green(), band.mirror(),
                           band.top_down(), band.first_band(), Table16{band.lut16()});
  else
    window<Bytes8, Bytes>(band.dst(), band.src(), band.width(), band.height(),
                          band.first_row_blue(), band.first_pixel_green(), band.mirror(),
                          band.top_down(), band.first_band(), Table8{band.lut8()});
  apply_band_matrix<Bytes>(band);
}

}  // namespace

void BrcamWindowRows24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                       bool wide, bool high_first, bool first_row_blue, bool first_pixel_green,
                       bool mirror, bool top_down, bool first_band) {
  window_plain<3>(dst, src, width, height, wide, high_first, first_row_blue, first_pixel_green,
                  mirror, top_down, first_band);
}

void BrcamWindowRows32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                       bool wide, bool high_first, bool first_row_blue, bool first_pixel_green,
                       bool mirror, bool top_down, bool first_band) {
  window_plain<4>(dst, src, width, height, wide, high_first, first_row_blue, first_pixel_green,
                  mirror, top_down, first_band);
}

void BrcamWindowRows24Lut8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool first_row_blue, bool first_pixel_green, bool mirror,
                           bool top_down, const uint8_t* lut, bool first_band) {
  window<Bytes8, 3>(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
                    first_band, Table8{lut});
}

void BrcamWindowRows32Lut8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                           bool first_row_blue, bool first_pixel_green, bool mirror,
                           bool top_down, const uint8_t* lut, bool first_band) {
  window<Bytes8, 4>(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
                    first_band, Table8{lut});
}

void BrcamWindowRows24Lut16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, const uint16_t* lut, bool first_band) {
  window<Words16, 3>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                     top_down, first_band, Table16{lut});
}

void BrcamWindowRows32Lut16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, const uint16_t* lut, bool first_band) {
  window<Words16, 4>(dst, src, width, height, first_row_blue, first_pixel_green, mirror,
                     top_down, first_band, Table16{lut});
}

void BrcamWindow8To24(const BrcamBandJob* job) { window_band<3>(job, false); }
void BrcamWindow8To32(const BrcamBandJob* job) { window_band<4>(job, false); }
void BrcamWindow16LeTo24(const BrcamBandJob* job) { window_band<3>(job, true); }
void BrcamWindow16LeTo32(const BrcamBandJob* job) { window_band<4>(job, true); }
void BrcamWindow16BeTo24(const BrcamBandJob* job) { window_band<3>(job, true, true); }
void BrcamWindow16BeTo32(const BrcamBandJob* job) { window_band<4>(job, true, true); }
