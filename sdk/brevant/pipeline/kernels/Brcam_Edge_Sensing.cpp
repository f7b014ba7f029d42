// Edge-sensing demosaic band kernels (method 2). The green of a red or blue pixel inside the
// frame is the mean of the horizontal or the vertical pair of greens beside it, whichever
// differ less (of all four on a tie); the other colours are means of the nearest samples of
// that colour. Means are taken on the raw samples and only the result becomes an output level
// (its high byte for 16-bit samples, or its tone-table entry), so 16-bit detail below the
// high byte still counts. Big-endian samples are read as their values, so that both byte
// orders give one picture. The frame's outer rows and columns use the neighbours they have.
//
// A band reads the source rows just above and below it unless it starts or ends the frame,
// so bands give the same pixels as one job over the frame.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernel_Parts.h"

namespace {

using namespace brcam_kernel;

uint32_t difference(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

enum class Row_Kind { top, inner, bottom };

// Neighbours of one row: the row above and below may be missing at the frame's edges.
struct Rows {
  const uint8_t* up;
  const uint8_t* cur;
  const uint8_t* down;
};

// A pixel of an edge row or edge column, by the neighbourhood tables: its row colour, green
// and the other colour.
template <class Source, class Level>
void edge_pixel(const Rows& rows, size_t x, uint32_t width, Row_Kind kind, bool green_site,
                Level level, uint32_t out[3]) {
  const auto s = [](const uint8_t* row, size_t column) { return Source::at(row, column); };
  const auto t = [&](uint32_t v) { return level(v); };
  const auto a2 = [&](uint32_t a, uint32_t b) { return level((a + b) >> 1); };
  const bool left = x == 0, right = x == width - 1;
  const uint8_t* cur = rows.cur;
  const uint32_t p = s(cur, x);
  if (green_site) {
    out[1] = t(p);
    out[0] = left ? t(s(cur, x + 1)) : right ? t(s(cur, x - 1)) : a2(s(cur, x - 1), s(cur, x + 1));
    out[2] = kind == Row_Kind::top      ? t(s(rows.down, x))
             : kind == Row_Kind::bottom ? t(s(rows.up, x))
                                        : a2(s(rows.up, x), s(rows.down, x));
    return;
  }
  out[0] = t(p);
  if (kind == Row_Kind::top) {
    const uint8_t* d = rows.down;
    if (left) out[1] = a2(s(d, x), s(cur, x + 1)), out[2] = t(s(d, x + 1));
    else if (right) out[1] = a2(s(d, x), s(cur, x - 1)), out[2] = t(s(d, x - 1));
    else out[1] = a2(s(cur, x - 1), s(cur, x + 1)), out[2] = a2(s(d, x - 1), s(d, x + 1));
  } else if (kind == Row_Kind::bottom) {
    const uint8_t* u = rows.up;
    if (left) out[1] = a2(s(u, x), s(cur, x + 1)), out[2] = t(s(u, x + 1));
    else if (right) out[1] = a2(s(u, x), s(cur, x - 1)), out[2] = t(s(u, x - 1));
    else out[1] = a2(s(cur, x - 1), s(cur, x + 1)), out[2] = a2(s(u, x - 1), s(u, x + 1));
  } else {
    const uint8_t *u = rows.up, *d = rows.down;
    // Of an inner row only the first and last columns come here; the others are the
    // edge-sensing loop's.
    out[1] = a2(s(u, x), s(d, x));
    out[2] = left ? a2(s(u, x + 1), s(d, x + 1)) : a2(s(u, x - 1), s(d, x - 1));
  }
}

template <class Source, int Bytes, bool Mirror, bool Blue_Row, class Level>
void put_edge_pixel(Pixel_Walk<Bytes, Mirror>& walk, const Rows& rows, size_t x, uint32_t width,
                    Row_Kind kind, bool green_site, Level level) {
  uint32_t v[3];
  edge_pixel<Source>(rows, x, width, kind, green_site, level, v);
  put_row_colours<Bytes, Mirror, Blue_Row>(walk, v[0], v[1], v[2]);
}

// A row with neighbours above and below: the edge-sensing rule at its red and blue sites.
template <class Source, int Bytes, bool Mirror, bool Green_First, bool Blue_Row, class Level>
void inner_row(uint8_t* out, const Rows& rows, uint32_t width, Level level) {
  Pixel_Walk<Bytes, Mirror> walk(out, width);
  const auto put = [&](uint32_t row_colour, uint32_t green, uint32_t other_colour) {
    put_row_colours<Bytes, Mirror, Blue_Row>(walk, row_colour, green, other_colour);
  };
  const uint8_t *up = rows.up, *cur = rows.cur, *down = rows.down;
  const auto s = [](const uint8_t* row, size_t column) { return Source::at(row, column); };
  // Red or blue site at x: own colour, edge-sensed green, mean of the four diagonals.
  const auto colour_site = [&](size_t x) {
    const uint32_t n = s(up, x), so = s(down, x), w = s(cur, x - 1), e = s(cur, x + 1);
    const uint32_t vertical = difference(n, so), horizontal = difference(w, e);
    const uint32_t across = (w + e) >> 1, along = (n + so) >> 1, all = (n + so + w + e) >> 2;
    const uint32_t green = horizontal < vertical ? across : vertical < horizontal ? along : all;
    const uint32_t diagonals = (s(up, x - 1) + s(up, x + 1) + s(down, x - 1) + s(down, x + 1)) >> 2;
    put(level(s(cur, x)), level(green), level(diagonals));
  };
  // Green site at x: row colour from left and right, the other from above and below.
  const auto green_site = [&](size_t x) {
    put(level((s(cur, x - 1) + s(cur, x + 1)) >> 1), level(s(cur, x)),
        level((s(up, x) + s(down, x)) >> 1));
  };
  put_edge_pixel<Source, Bytes, Mirror, Blue_Row>(walk, rows, 0, width, Row_Kind::inner,
                                                  Green_First, level);
  // Columns 1 .. width - 2 in pairs: a red or blue site and a green site, in the row's order.
  for (size_t x = 1; x + 1 < width; x += 2) {
    if constexpr (Green_First) {
      colour_site(x);
      green_site(x + 1);
    } else {
      green_site(x);
      colour_site(x + 1);
    }
  }
  // Column width - 1 has the phase of column 1.
  put_edge_pixel<Source, Bytes, Mirror, Blue_Row>(walk, rows, width - 1, width, Row_Kind::inner,
                                                  !Green_First, level);
}

template <class Source, int Bytes, bool Mirror, bool Blue_Row, class Level>
void edge_row(uint8_t* out, const Rows& rows, uint32_t width, Row_Kind kind, bool green_first,
              Level level) {
  Pixel_Walk<Bytes, Mirror> walk(out, width);
  for (size_t x = 0; x < width; ++x)
    put_edge_pixel<Source, Bytes, Mirror, Blue_Row>(walk, rows, x, width, kind,
                                                    green_first != bool(x & 1), level);
}

template <class Source, int Bytes, bool Mirror, class Level>
void edge_sensing(const BrcamBandView& band, Level level) {
  const uint32_t width = band.width(), height = band.height();
  const size_t in_row = Source::row_bytes(width), out_row = size_t(width) * Bytes;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* cur = band.src() + y * in_row;
    Row_Kind kind = Row_Kind::inner;
    if (y == 0 && band.first_band()) kind = Row_Kind::top;
    else if (y == height - 1 && band.last_band()) kind = Row_Kind::bottom;
    // Rows outside the frame are never read: the edge rules do without them.
    const Rows rows{kind == Row_Kind::top ? nullptr : cur - in_row, cur,
                    kind == Row_Kind::bottom ? nullptr : cur + in_row};
    uint8_t* out = output_row(band.dst(), out_row, height, y, band.top_down());
    const bool green_first = band.first_pixel_green() != bool(y & 1);
    with_flags(green_first, band.first_row_blue() != bool(y & 1),
               [&]<bool Green_First, bool Blue_Row>() {
                 if (kind == Row_Kind::inner)
                   inner_row<Source, Bytes, Mirror, Green_First, Blue_Row>(out, rows, width, level);
                 else
                   edge_row<Source, Bytes, Mirror, Blue_Row>(out, rows, width, kind, Green_First, level);
               });
  }
  apply_band_matrix<Bytes>(band);
}

template <class Source, int Bytes, bool Mirror>
void edge_sensing_plain(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  if constexpr (std::is_same_v<Source, Bytes8>) edge_sensing<Source, Bytes, Mirror>(band, Plain{});
  else edge_sensing<Source, Bytes, Mirror>(band, High16{});
}

// The 16-bit table is laid out for the frame's byte order; a mean is a value, which the
// big-endian layout holds at its bytes swapped.
template <class Source, int Bytes, bool Mirror>
void edge_sensing_lut(const BrcamBandJob* job) {
  const BrcamBandView band(*job);
  if constexpr (std::is_same_v<Source, Bytes8>)
    edge_sensing<Source, Bytes, Mirror>(band, Table8{band.lut8()});
  else if constexpr (std::is_same_v<Source, Big_Words16>)
    edge_sensing<Source, Bytes, Mirror>(band, Swapped_Table16{band.lut16()});
  else
    edge_sensing<Source, Bytes, Mirror>(band, Table16{band.lut16()});
}

}  // namespace

void BrcamEdgeSensing8To24(const BrcamBandJob* job) { edge_sensing_plain<Bytes8, 3, false>(job); }
void BrcamEdgeSensing8To24Mirror(const BrcamBandJob* job) { edge_sensing_plain<Bytes8, 3, true>(job); }
void BrcamEdgeSensing8To24Lut(const BrcamBandJob* job) { edge_sensing_lut<Bytes8, 3, false>(job); }
void BrcamEdgeSensing8To24MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Bytes8, 3, true>(job); }
void BrcamEdgeSensing8To32(const BrcamBandJob* job) { edge_sensing_plain<Bytes8, 4, false>(job); }
void BrcamEdgeSensing8To32Mirror(const BrcamBandJob* job) { edge_sensing_plain<Bytes8, 4, true>(job); }
void BrcamEdgeSensing8To32Lut(const BrcamBandJob* job) { edge_sensing_lut<Bytes8, 4, false>(job); }
void BrcamEdgeSensing8To32MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Bytes8, 4, true>(job); }
void BrcamEdgeSensing16To24(const BrcamBandJob* job) { edge_sensing_plain<Words16, 3, false>(job); }
void BrcamEdgeSensing16To24Mirror(const BrcamBandJob* job) { edge_sensing_plain<Words16, 3, true>(job); }
void BrcamEdgeSensing16To24Lut(const BrcamBandJob* job) { edge_sensing_lut<Words16, 3, false>(job); }
void BrcamEdgeSensing16To24MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Words16, 3, true>(job); }
void BrcamEdgeSensing16To32(const BrcamBandJob* job) { edge_sensing_plain<Words16, 4, false>(job); }
void BrcamEdgeSensing16To32Mirror(const BrcamBandJob* job) { edge_sensing_plain<Words16, 4, true>(job); }
void BrcamEdgeSensing16To32Lut(const BrcamBandJob* job) { edge_sensing_lut<Words16, 4, false>(job); }
void BrcamEdgeSensing16To32MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Words16, 4, true>(job); }
void BrcamEdgeSensing16BeTo24(const BrcamBandJob* job) { edge_sensing_plain<Big_Words16, 3, false>(job); }
void BrcamEdgeSensing16BeTo24Mirror(const BrcamBandJob* job) { edge_sensing_plain<Big_Words16, 3, true>(job); }
void BrcamEdgeSensing16BeTo24Lut(const BrcamBandJob* job) { edge_sensing_lut<Big_Words16, 3, false>(job); }
void BrcamEdgeSensing16BeTo24MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Big_Words16, 3, true>(job); }
void BrcamEdgeSensing16BeTo32(const BrcamBandJob* job) { edge_sensing_plain<Big_Words16, 4, false>(job); }
void BrcamEdgeSensing16BeTo32Mirror(const BrcamBandJob* job) { edge_sensing_plain<Big_Words16, 4, true>(job); }
void BrcamEdgeSensing16BeTo32Lut(const BrcamBandJob* job) { edge_sensing_lut<Big_Words16, 4, false>(job); }
void BrcamEdgeSensing16BeTo32MirrorLut(const BrcamBandJob* job) { edge_sensing_lut<Big_Words16, 4, true>(job); }
