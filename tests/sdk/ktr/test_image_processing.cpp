// CImgProc on small synthetic frames against plain per-pixel references written here from the
// definitions: demosaic to blue-green-red and grey for every Bayer kind and flip, software
// bins, flips, lookup tables, dark subtraction and region statistics, odd sizes included.

#include <random>
#include <utility>

#include "sdk/ktr/CImgProc.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// Reproducible bytes in 0..max_value, both ends included. The C++ standard fixes the output of
// std::mt19937 for a given seed, and the range comes from a plain modulo instead of a library
// distribution, so a failing seed gives the same frame on any platform.
Bytes noise(size_t n, uint32_t seed, int max_value = 255) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % static_cast<uint32_t>(max_value + 1));
  return v;
}

// The 16-bit counterpart of noise(). The divisor max_value + 1 is computed in 32 bits, so the
// default 65535 gives 65536 and the full word range; a max_value of 0xFFFFFFFF would wrap the
// divisor to zero.
Words noise16(size_t n, uint32_t seed, uint32_t max_value = 65535) {
  std::mt19937 rng(seed);
  Words v(n);
  for (auto& w : v) w = static_cast<uint16_t>(rng() % (max_value + 1));
  return v;
}

// Colour code (0 red, 1 green, 2 blue) at cell position x + 2y of each Bayer kind.
std::array<int, 4> raw_pattern(int kind) {
  switch (kind) {
    case 1: return {2, 1, 1, 0};
    case 2: return {1, 0, 2, 1};
    case 3: return {1, 2, 0, 1};
    default: return {0, 1, 1, 2};
  }
}

// Reference demosaic, pixel by pixel. `colour_at` gives the colour of raw pixel (x, y) after
// the flips moved the Bayer phase.
struct Reference_Demosaic {
  int width, height;
  std::array<int, 4> cell;  // colour code at cell position after the flips
  // Gains are in fiftieths: 50 is unity, 100 doubles a channel. A test sets them after
  // construction to mirror the gains it gave to the CImgProc.
  int red_gain = 50, blue_gain = 50;

  // The flips do not move pixels here, they only change which colour is expected at each cell
  // position. column_flip exchanges the two rows of the cell and row_flip its two columns. From
  // kind 0, {0, 1, 1, 2}, column_flip gives {1, 2, 0, 1}, which is kind 3, row_flip gives kind 2,
  // and both give kind 1. The exchange is made whatever the width and height, odd ones included.
  Reference_Demosaic(int w, int h, int kind, bool column_flip, bool row_flip) : width(w), height(h) {
    std::array<int, 4> c = raw_pattern(kind);
    if (column_flip && row_flip) {
      c = {c[3], c[2], c[1], c[0]};
    } else if (column_flip) {
      c = {c[2], c[3], c[0], c[1]};
    } else if (row_flip) {
      c = {c[1], c[0], c[3], c[2]};
    }
    cell = c;
  }
  int colour_at(int x, int y) const { return cell[static_cast<size_t>((x & 1) + 2 * (y & 1))]; }
  // Truncating division, then a clamp at 255. With a gain of 31, 100 becomes 62; with a gain of
  // 73, 200 would be 292 and becomes 255.
  uint8_t blue_table(int v) const { return static_cast<uint8_t>(std::min(255, v * blue_gain / 50)); }
  uint8_t red_table(int v) const { return static_cast<uint8_t>(std::min(255, v * red_gain / 50)); }
  // At a gain of 50 the tables return their input unchanged, so skipping them in the interior or
  // applying them in the border gives the same result.
  bool balanced() const { return !(red_gain == 50 && blue_gain == 50); }

  // Blue, green, red of pixel (x, y).
  std::array<uint8_t, 3> pixel(const Bytes& raw, int x, int y) const {
    // Raw samples are read without bounds checks, so the caller must pass an (x, y) inside the
    // whole 2 x 2 cells. colour() and grey() ensure that by limiting their coordinates first.
    const auto at = [&](int px, int py) { return int{raw[static_cast<size_t>(py * width + px)]}; };
    const int cx = x & ~1, cy = y & ~1;
    const int colour = colour_at(x, y);
    // x ^ 1 is the other column of the same cell. It tells the two greens apart: this one has red
    // to its left and right and blue above and below, the other the reverse.
    const bool green_on_red = colour == 1 && colour_at(x ^ 1, y) == 0;
    // The outer ring of cells uses nothing but its own four samples, because interpolation would
    // read outside the frame. With an odd width, cx is even and width - 2 is odd, so the
    // right-hand test does not match: at width 5 the cell at x = 2 is interpolated, and its right
    // neighbour is the unpaired column 4. Rows behave the same way.
    if (cx == 0 || cy == 0 || cx == width - 2 || cy == height - 2) {
      int r = 0, b = 0, gr = 0, gb = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          // Collects the cell's one red, one blue and two greens. The greens are kept apart by the
          // colour they share a row with, since a green pixel must get back its own sample and not
          // the other one.
          const int c = colour_at(cx + dx, cy + dy), v = at(cx + dx, cy + dy);
          if (c == 0) r = v;
          if (c == 2) b = v;
          if (c == 1 && colour_at(cx + (dx ^ 1), cy + dy) == 0) gr = v;
          if (c == 1 && colour_at(cx + (dx ^ 1), cy + dy) == 2) gb = v;
        }
      // Red and blue pixels have no green of their own and take the truncated mean of the two, so
      // greens 100 and 103 give 101.
      const int g = colour == 1 ? (green_on_red ? gr : gb) : (gr + gb) / 2;
      return {blue_table(b), static_cast<uint8_t>(g), red_table(r)};
    }
    const int l = at(x - 1, y), rt = at(x + 1, y), u = at(x, y - 1), d = at(x, y + 1);
    // Around a red pixel the four diagonal neighbours are blue and around a blue one they are red.
    // The sum is divided once, at the end; averaging in pairs would truncate twice and could
    // differ by one.
    const int diag = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
    const int cross = (l + rt + u + d) / 4;
    int r, g, b;
    if (colour == 0) {
      r = at(x, y), g = cross, b = diag;
    } else if (colour == 2) {
      b = at(x, y), g = cross, r = diag;
    } else if (green_on_red) {
      // The row neighbours supply red and the column neighbours blue; the branch below swaps the
      // two for a green that sits in a blue row.
      g = at(x, y), r = (l + rt) / 2, b = (u + d) / 2;
    } else {
      g = at(x, y), b = (l + rt) / 2, r = (u + d) / 2;
    }
    // Gains act on the interpolated value, not on the raw samples, and the order shows once a
    // value clamps. With a red gain of 100, neighbours 200 and 100 average to 150 and end at 255;
    // scaling them first would give 255 and 200, with a mean of 227.
    if (balanced()) {
      b = blue_table(b);
      r = red_table(r);
    }
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
  }

  Bytes colour(const Bytes& raw) const {
    Bytes out(static_cast<size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // An odd last column or row has no complete cell, so it repeats the pixel before it: at
        // width 37 the limit is 35, and column 36 copies column 35. Both dimensions must be at
        // least 2, or the limit becomes -1.
        const int sx = std::min(x, (width & ~1) - 1), sy = std::min(y, (height & ~1) - 1);
        const auto p = pixel(raw, sx, sy);
        std::copy(p.begin(), p.end(), out.begin() + 3 * (y * width + x));
      }
    return out;
  }

  Bytes grey(const Bytes& raw) const {
    Bytes out(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Grey is weighted from the finished colour pixel, so it shares the border rule, the
        // interpolation and the repeated odd edges with colour().
        const int sx = std::min(x, (width & ~1) - 1), sy = std::min(y, (height & ~1) - 1);
        const auto p = pixel(raw, sx, sy);
        // BT.601 studio-range weights, red 0.257, green 0.504, blue 0.098, in 16.16 fixed point.
        const int64_t y16 = int64_t{p[2]} * 257 * 65536 / 1000 + int64_t{p[1]} * 504 * 65536 / 1000 +
                            int64_t{p[0]} * 98 * 65536 / 1000;
        // The shift drops the fraction, and no black offset is added, so black stays 0 and white
        // gives 219. Each channel's product is also truncated by its division by 1000 before the
        // sum, which must match for exact equality.
        out[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(y16 >> 16);
      }
    return out;
  }
};

struct Size {
  int width, height;
};
// Up to 4 x 5 each frame consists of border cells and repeated edges alone; 7 x 7 is the first
// with interpolated pixels. The larger widths mix even and odd values, with 64 and 65 side by
// side.
const Size kSizes[] = {{2, 2}, {3, 3}, {4, 4}, {5, 4}, {4, 5}, {7, 7},  {8, 6},
                       {37, 11}, {38, 12}, {64, 8}, {65, 9}, {70, 6}, {100, 10}};

TEST(Ktr_Image_Processing, ColourConversionMatchesTheReferenceForEveryKindFlipAndSize) {
  for (int kind = 0; kind < 4; ++kind) {
    for (int flips = 0; flips < 4; ++flips) {
      // Bit 0 of the counter is the column flip and bit 1 the row flip, so 0 to 3 covers the four
      // combinations.
      const bool column_flip = flips & 1, row_flip = flips & 2;
      for (const Size s : kSizes) {
        CImgProc proc;
        proc.SetBayerMode(kind);
        const Bytes raw = noise(static_cast<size_t>(s.width * s.height),
                                static_cast<uint32_t>(kind * 97 + flips * 13 + s.width));
        // The 0xEE fill makes a pixel that the conversion fails to write show up as a mismatch
        // instead of passing as a plausible zero.
        Bytes out(static_cast<size_t>(s.width * s.height * 3), 0xEE);
        // The frame is passed as generated, not mirrored. The flags tell the conversion that the
        // Bayer phase has moved, and the output is compared pixel for pixel at unchanged
        // positions.
        proc.ConvertFrame(raw.data(), out.data(), s.width, s.height, CImgProc::kColour,
                          column_flip, row_flip);
        const Reference_Demosaic ref(s.width, s.height, kind, column_flip, row_flip);
        ASSERT_EQ(out, ref.colour(raw)) << "kind " << kind << " flips " << flips << " "
                                        << s.width << "x" << s.height;
      }
    }
  }
}

TEST(Ktr_Image_Processing, GreyConversionMatchesTheReference) {
  for (int kind = 0; kind < 4; ++kind) {
    for (int flips = 0; flips < 4; ++flips) {
      const bool column_flip = flips & 1, row_flip = flips & 2;
      for (const Size s : kSizes) {
        CImgProc proc;
        proc.SetBayerMode(kind);
        const Bytes raw = noise(static_cast<size_t>(s.width * s.height),
                                static_cast<uint32_t>(kind * 31 + flips * 7 + s.height));
        // One byte per pixel here, against three for colour, prefilled so that unwritten pixels
        // stand out.
        Bytes out(static_cast<size_t>(s.width * s.height), 0xEE);
        proc.ConvertFrame(raw.data(), out.data(), s.width, s.height, CImgProc::kGrey,
                          column_flip, row_flip);
        const Reference_Demosaic ref(s.width, s.height, kind, column_flip, row_flip);
        ASSERT_EQ(out, ref.grey(raw)) << "kind " << kind << " flips " << flips << " "
                                      << s.width << "x" << s.height;
      }
    }
  }
}

TEST(Ktr_Image_Processing, KnownValues) {
  // Red sites 200, greens 100, blue sites 50, in the RGGB layout: every pixel is
  // blue 50, green 100, red 200 in that byte order.
  const int W = 16, H = 10;
  Bytes raw(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      raw[static_cast<size_t>(y * W + x)] = (x % 2 == 0 && y % 2 == 0) ? 200 : (x % 2 == 1 && y % 2 == 1) ? 50 : 100;
  CImgProc proc;
  proc.SetBayerMode(0);
  Bytes out(W * H * 3);
  proc.ConvertFrame(raw.data(), out.data(), W, H, CImgProc::kColour, false, false);
  for (size_t i = 0; i < out.size(); i += 3) ASSERT_EQ((Bytes{out[i], out[i + 1], out[i + 2]}), (Bytes{50, 100, 200})) << i;

  // The same frame turned by 180 degrees, converted with both flip flags.
  Bytes turned(raw.rbegin(), raw.rend());
  // With even sides, the half turn puts a blue site at (0, 0). The flags have to undo that phase
  // change; without them red and blue would trade places and the output would read 200, 100, 50.
  proc.ConvertFrame(turned.data(), out.data(), W, H, CImgProc::kColour, true, true);
  for (size_t i = 0; i < out.size(); i += 3) ASSERT_EQ((Bytes{out[i], out[i + 1], out[i + 2]}), (Bytes{50, 100, 200})) << i;

  // White is 219 in grey; pure red weighs 0.257 and pure blue 0.098.
  Bytes white(W * H, 255), grey(W * H);
  proc.ConvertFrame(white.data(), grey.data(), W, H, CImgProc::kGrey, false, false);
  EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](uint8_t v) { return v == 219; }));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) raw[static_cast<size_t>(y * W + x)] = (x % 2 == 0 && y % 2 == 0) ? 255 : 0;
  proc.ConvertFrame(raw.data(), grey.data(), W, H, CImgProc::kGrey, false, false);
  // Pixel (5, 4) is a green site in a red row. Its left and right neighbours are 255 and the blue
  // sites above and below are 0, so it becomes pure red: 255 * 0.257 = 65.5, truncated to 65.
  EXPECT_EQ(grey[static_cast<size_t>(4 * W + 5)], 65);  // interior pixels are all red
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) raw[static_cast<size_t>(y * W + x)] = (x % 2 == 1 && y % 2 == 1) ? 255 : 0;
  proc.ConvertFrame(raw.data(), grey.data(), W, H, CImgProc::kGrey, false, false);
  // The same pixel now takes 255 from the blue sites above and below: 255 * 0.098 = 24.99,
  // truncated to 24. Rounding to nearest would give 25.
  EXPECT_EQ(grey[static_cast<size_t>(4 * W + 5)], 24);
}

TEST(Ktr_Image_Processing, WhiteBalanceGainsAreEachCamerasOwn) {
  const int W = 12, H = 8;
  const Bytes raw(W * H, 100);
  CImgProc balanced, plain;
  balanced.SetBayerMode(0);
  plain.SetBayerMode(0);
  // Red gain comes first, blue second. Both objects exist before the gains are set and the plain
  // one converts last, so tables shared between instances would show up in its output.
  balanced.BuildWBGainLUT(100, 50);  // red doubled
  EXPECT_TRUE(balanced.WhiteBalanceActive());
  EXPECT_FALSE(plain.WhiteBalanceActive());
  Bytes a(W * H * 3), b(W * H * 3);
  balanced.ConvertFrame(raw.data(), a.data(), W, H, CImgProc::kColour, false, false);
  plain.ConvertFrame(raw.data(), b.data(), W, H, CImgProc::kColour, false, false);
  for (size_t i = 0; i < a.size(); i += 3) {
    // Red is 100 * 100 / 50 = 200, while blue at unity and green, which has no gain, stay at 100.
    ASSERT_EQ((Bytes{a[i], a[i + 1], a[i + 2]}), (Bytes{100, 100, 200})) << i;  // border and interior
    ASSERT_EQ((Bytes{b[i], b[i + 1], b[i + 2]}), (Bytes{100, 100, 100})) << i;
  }
  const Bytes bright(W * H, 200);
  balanced.ConvertFrame(bright.data(), a.data(), W, H, CImgProc::kColour, false, false);
  // Byte 2 is the red of the first pixel: 200 * 100 / 50 = 400, limited to 255 and not wrapped to
  // 144.
  EXPECT_EQ(a[2], 255);  // clamped

  // Random frames with gains against the reference, for every kind.
  for (int kind = 0; kind < 4; ++kind) {
    CImgProc proc;
    proc.SetBayerMode(kind);
    // One gain above unity and one below, and different from each other, so swapped red and blue
    // tables would not pass unnoticed.
    proc.BuildWBGainLUT(73, 31);
    const Bytes frame = noise(static_cast<size_t>(37 * 11), static_cast<uint32_t>(kind));
    Bytes out(37 * 11 * 3);
    proc.ConvertFrame(frame.data(), out.data(), 37, 11, CImgProc::kColour, false, true);
    Reference_Demosaic ref(37, 11, kind, false, true);
    ref.red_gain = 73;
    ref.blue_gain = 31;
    ASSERT_EQ(out, ref.colour(frame)) << kind;
  }
  CImgProc back;
  back.SetBayerMode(0);
  back.BuildWBGainLUT(80, 40);
  back.InitColorTables();  // unity again
  EXPECT_FALSE(back.WhiteBalanceActive());
}

TEST(Ktr_Image_Processing, FramesUnderTwoByTwoAreLeftAlone) {
  CImgProc proc;
  proc.SetBayerMode(0);
  for (const Size s : {Size{1, 1}, Size{1, 6}, Size{6, 1}, Size{0, 4}}) {
    // The buffers hold at least one element even for the 0 x 4 frame, so data() gives a usable
    // pointer and the size alone must make the conversion return.
    const Bytes raw(static_cast<size_t>(std::max(1, s.width * s.height)), 9);
    Bytes out(static_cast<size_t>(std::max(1, s.width * s.height * 3)), 0xEE);
    proc.ConvertFrame(raw.data(), out.data(), s.width, s.height, CImgProc::kColour, false, false);
    proc.ConvertFrame(raw.data(), out.data(), s.width, s.height, CImgProc::kGrey, true, false);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xEE; }));
  }
  Bytes out(12, 0xEE);
  // The size is valid this time, 2 x 2 with 12 output bytes, so the null input is what must leave
  // the output untouched.
  proc.ConvertFrame(nullptr, out.data(), 2, 2, CImgProc::kColour, false, false);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xEE; }));
}

TEST(Ktr_Image_Processing, OddSizesRepeatTheLastColumnAndRow) {
  CImgProc proc;
  proc.SetBayerMode(2);
  const int W = 9, H = 7;
  const Bytes raw = noise(W * H, 5);
  Bytes out(W * H * 3);
  proc.ConvertFrame(raw.data(), out.data(), W, H, CImgProc::kColour, false, false);
  // Compares the output with itself, without the reference: column 8 against column 7 here, then
  // row 6 against row 5 below.
  for (int y = 0; y < H; ++y)
    for (int c = 0; c < 3; ++c)
      ASSERT_EQ(out[static_cast<size_t>((y * W + W - 1) * 3 + c)], out[static_cast<size_t>((y * W + W - 2) * 3 + c)]);
  EXPECT_TRUE(std::equal(out.begin() + (H - 1) * W * 3, out.end(), out.begin() + (H - 2) * W * 3));
}

// Plain reference of the monochrome bin: the n x n block sum (8-bit, clamped) or mean (16-bit).
template <typename T>
std::vector<T> reference_bin(const std::vector<T>& in, int W, int H, int n, uint32_t limit, bool mean) {
  std::vector<T> out(static_cast<size_t>(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // 32 bits are enough: the largest block used, 4 x 4 words of 65535, sums to 1048560.
      uint32_t sum = 0;
      for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx) sum += in[static_cast<size_t>((n * y + dy) * n * W + n * x + dx)];
      out[static_cast<size_t>(y * W + x)] = static_cast<T>(std::min(limit, mean ? sum / (n * n) : sum));
    }
  return out;
}

TEST(Ktr_Image_Processing, MonochromeSoftwareBinInPlace) {
  CImgProc proc;
  Bytes four(4, 100);
  // Width and height are those of the binned result, so 1 x 1 with n = 2 reads a 2 x 2 input. The
  // sum 400 is clamped to 255.
  proc.SoftBin(four.data(), nullptr, 1, 1, 2, false);
  EXPECT_EQ(four[0], 255);  // the sum, clamped
  Words words(4, 1000);
  Bytes unused(1);
  // With the wide flag set the data is in the word buffer; the byte buffer is just a non-null
  // placeholder.
  proc.SoftBin(unused.data(), words.data(), 1, 1, 2, true);
  EXPECT_EQ(words[0], 1000);  // the mean

  // 21 columns: blocks of eight outputs and the rest.
  for (const auto& [n, W] : {std::pair{2, 7}, std::pair{2, 21}, std::pair{3, 7}, std::pair{4, 7}}) {
    const int H = 5;
    // Samples go up to 40, so 2 x 2 sums stay at or below 160 and never clamp, while 3 x 3 sums
    // can reach 360 and 4 x 4 sums 640. The loop thus sees both exact and clamped results.
    const Bytes in = noise(static_cast<size_t>(n * W * n * H), static_cast<uint32_t>(n), 40);
    Bytes frame = in;
    proc.SoftBin(frame.data(), nullptr, W, H, n, false);
    // Binning works in place and packs the result at the front, so the first W * H elements are
    // compared and what follows them is left unspecified.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + W * H, reference_bin(in, W, H, n, 255, false).begin())) << n;
    const Words in16 = noise16(static_cast<size_t>(n * W * n * H), static_cast<uint32_t>(n));
    Words frame16 = in16;
    proc.SoftBin(unused.data(), frame16.data(), W, H, n, true);
    EXPECT_TRUE(std::equal(frame16.begin(), frame16.begin() + W * H, reference_bin(in16, W, H, n, 65535, true).begin())) << n;
  }
  // 8-bit 2 x 2 sums over whole blocks of sixteen outputs and the rest, clamped where they
  // pass 255.
  {
    constexpr int W = 37, H = 3;
    const Bytes in = noise(static_cast<size_t>(2 * W * 2 * H), 9, 255);
    Bytes frame = in;
    proc.SoftBin(frame.data(), nullptr, W, H, 2, false);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + W * H, reference_bin(in, W, H, 2, 255, false).begin()));
  }
  Bytes same = noise(16, 1);
  const Bytes copy = same;
  proc.SoftBin(same.data(), nullptr, 4, 4, 1, false);
  // Passing two null buffers must simply return. The comparison below concerns the call before it,
  // where a factor of 1 leaves the frame unchanged.
  proc.SoftBin(nullptr, nullptr, 2, 2, 2, false);
  EXPECT_EQ(same, copy);
}

// Plain reference of the Bayer-preserving bin: each output pixel takes the samples of its
// own colour, every second column and row. In the main area they start at the first input
// column (row) at or after n*x (n*y) with the parity of x (y); at the edges they are the
// same-colour pixels of the pixel's own 2n x 2n input cell that lie in the frame.
template <typename T>
std::vector<T> reference_colour_bin(const std::vector<T>& in, int W, int H, int n, bool wide) {
  const int Wi = n * W, Hi = n * H;
  // The main area ends before the last one or two columns and rows: width 7 gives 6, width 8 also
  // gives 6. A pixel at most W - 2 reads up to column n * W - 1 at the furthest, so main pixels
  // always find their full n * n samples.
  const int main_w = ((W - 1) / 2) * 2, main_h = ((H - 1) / 2) * 2;
  const auto first_with_parity = [](int start, int parity) { return start % 2 == parity ? start : start + 1; };
  std::vector<T> out(static_cast<size_t>(W * H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint32_t sum = 0, taken = 0;
      const bool main = x < main_w && y < main_h;
      // With n = 2, main pixel x = 1 starts at 2, moves to 3 for parity and reads columns 3 and 5.
      // An edge pixel starts from its cell instead: x = 6 reads 12 and 14. A pixel counts as edge
      // if either coordinate is outside the main area, and then both axes use the cell rule.
      const int x0 = main ? first_with_parity(n * x, x % 2) : (x / 2) * 2 * n + x % 2;
      const int y0 = main ? first_with_parity(n * y, y % 2) : (y / 2) * 2 * n + y % 2;
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          const int col = x0 + 2 * b, row = y0 + 2 * a;
          // At width 7 and n = 2 the input has 14 columns, so an edge pixel at x = 6 keeps column
          // 12 and drops 14. The first sample always lies inside the frame, so taken is never zero
          // in the divisions below.
          if (col >= Wi || row >= Hi) continue;
          EXPECT_EQ(col % 2, x % 2);  // the colour of the output pixel's parity
          EXPECT_EQ(row % 2, y % 2);
          sum += in[static_cast<size_t>(row * Wi + col)];
          ++taken;
        }
      uint32_t v;
      // Edge pixels may have fewer samples, so the 8-bit sum is estimated from their mean. The
      // order of operations matters: for n = 2, a sum of 61 over 2 samples gives 30 * 4 = 120,
      // while multiplying first would give 122. The 16-bit result is a mean and needs no scaling.
      if (main)
        v = wide ? sum / (n * n) : std::min<uint32_t>(sum, 255);
      else
        v = wide ? sum / taken : std::min<uint32_t>(sum / taken * n * n, 255);
      out[static_cast<size_t>(y * W + x)] = static_cast<T>(std::min<uint32_t>(v, wide ? 65535 : 255));
    }
  return out;
}

TEST(Ktr_Image_Processing, BayerSoftwareBinKeepsEachPixelsColour) {
  CImgProc proc;
  Bytes unused(1);
  for (int n : {2, 3, 4}) {
    for (const Size s : {Size{6, 4}, Size{7, 5}, Size{8, 3}, Size{3, 3}}) {
      const size_t count = static_cast<size_t>(n * s.width * n * s.height);
      const Bytes in = noise(count, static_cast<uint32_t>(n * 10 + s.width), 30);
      Bytes frame = in;
      proc.SoftBinColor(frame.data(), nullptr, s.width, s.height, n, false);
      const Bytes expected = reference_colour_bin(in, s.width, s.height, n, false);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin())) << n << " " << s.width << "x" << s.height;
      const Words in16 = noise16(count, static_cast<uint32_t>(n * 7 + s.height));
      Words frame16 = in16;
      proc.SoftBinColor(unused.data(), frame16.data(), s.width, s.height, n, true);
      const Words expected16 = reference_colour_bin(in16, s.width, s.height, n, true);
      EXPECT_TRUE(std::equal(expected16.begin(), expected16.end(), frame16.begin())) << n << " " << s.width << "x" << s.height;
    }
  }
  // A red-only frame stays red-only.
  const int n = 2, W = 8, H = 6;
  Bytes red(static_cast<size_t>(n * W * n * H), 0);
  for (int y = 0; y < n * H; y += 2)
    for (int x = 0; x < n * W; x += 2) red[static_cast<size_t>(y * n * W + x)] = 10;
  // Red sites are the even columns of even rows. Each red output gathers four samples of 10, at
  // the edges too, giving 40; a bin that mixed neighbouring colours would leave non-zero values at
  // other sites.
  proc.SoftBinColor(red.data(), nullptr, W, H, n, false);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      EXPECT_EQ(red[static_cast<size_t>(y * W + x)], (x % 2 == 0 && y % 2 == 0) ? 40 : 0) << x << "," << y;
}

template <typename T>
std::vector<T> reference_flip(const std::vector<T>& in, int W, int H, bool column_flip, bool row_flip) {
  std::vector<T> out(in.size());
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // row_flip reverses the pixels within each row, and column_flip reverses the order of the
      // rows. This is the same meaning the flags have in Reference_Demosaic.
      const int sx = row_flip ? W - 1 - x : x;
      const int sy = column_flip ? H - 1 - y : y;
      out[static_cast<size_t>(y * W + x)] = in[static_cast<size_t>(sy * W + sx)];
    }
  return out;
}

TEST(Ktr_Image_Processing, FlipsOfEverySizeAndDepth) {
  CImgProc proc;
  for (const Size s : {Size{1, 1}, Size{5, 1}, Size{1, 5}, Size{37, 5}, Size{64, 4}, Size{33, 33}, Size{100, 3}}) {
    for (int flips = 0; flips < 4; ++flips) {
      const bool column_flip = flips & 1, row_flip = flips & 2;
      const size_t n = static_cast<size_t>(s.width * s.height);
      Bytes frame = noise(n, static_cast<uint32_t>(flips + s.width));
      const Bytes expected = reference_flip(frame, s.width, s.height, column_flip, row_flip);
      Bytes copied(n);
      // The copying flip has to run before the in-place one, because FlipImage overwrites the
      // frame that both start from.
      proc.FlipCopy(frame.data(), copied.data(), s.width, s.height, false, column_flip, row_flip);
      EXPECT_EQ(copied, expected) << s.width << "x" << s.height << " " << flips;
      proc.FlipImage(frame.data(), s.width, s.height, false, column_flip, row_flip);
      EXPECT_EQ(frame, expected) << s.width << "x" << s.height << " " << flips;
      Words frame16 = noise16(n, static_cast<uint32_t>(flips * 3 + s.height));
      const Words expected16 = reference_flip(frame16, s.width, s.height, column_flip, row_flip);
      Words copied16(n);
      proc.FlipCopy(frame16.data(), copied16.data(), s.width, s.height, true, column_flip, row_flip);
      EXPECT_EQ(copied16, expected16) << s.width << "x" << s.height << " " << flips;
      proc.FlipImage(frame16.data(), s.width, s.height, true, column_flip, row_flip);
      EXPECT_EQ(frame16, expected16) << s.width << "x" << s.height << " " << flips;
    }
  }
  Bytes row = {1, 2, 3, 4, 5};
  proc.FlipImage8(row.data(), 5, 1, false, true);
  EXPECT_EQ(row, (Bytes{5, 4, 3, 2, 1}));
  Bytes column = {1, 2, 3};
  proc.FlipImage8(column.data(), 1, 3, true, false);
  EXPECT_EQ(column, (Bytes{3, 2, 1}));  // the middle row stays
  // A null frame with both flips on must return without touching memory; there is no result to
  // compare.
  proc.FlipImage(nullptr, 4, 4, false, true, true);
}

// Packed 12-bit samples: the low byte holds the sample's high eight bits, bits 8-11 its low
// four; every length takes the same words.
TEST(Ktr_Image_Processing, PackedSamplesUnpackAtEveryLength) {
  for (const size_t n : {size_t{1}, size_t{7}, size_t{8}, size_t{37}}) {
    Words packed = noise16(n, static_cast<uint32_t>(n));
    Words expected(n);
    // The packed word 0xABCD gives 0xCD00 from its low byte and 0x00B0 from bits 8-11, so 0xCDB0.
    // The top nibble A is ignored, and the sample ends up in the upper twelve bits with the low
    // four zero.
    for (size_t i = 0; i < n; ++i)
      expected[i] = static_cast<uint16_t>((packed[i] & 0x00FF) << 8 | (packed[i] & 0x0F00) >> 4);
    Words out(n);
    CImgProc::Unpack12(packed.data(), out.data(), n);
    EXPECT_EQ(out, expected) << n;
    // The overload without a destination unpacks in place. It has to come second, since it
    // destroys the packed input.
    CImgProc::Unpack12(packed.data(), n);
    EXPECT_EQ(packed, expected) << n;
  }
}

// A gamma table by packed word maps each word as the table by sample maps the sample it
// unpacks to, whatever its upper nibble holds; forwards and reversed, at every length.
TEST(Ktr_Image_Processing, PackedSamplesMapThroughTheTableOfTheirWords) {
  // Random contents make a wrong index very likely to give a wrong value. Both tables need 65536
  // entries because any 16-bit word may be used as an index.
  Words table16 = noise16(65536, 3);
  Words by_word(65536);
  CImgProc::PackedWordTable(table16.data(), by_word.data());
  for (const size_t n : {size_t{1}, size_t{3}, size_t{8}, size_t{37}, size_t{1280}}) {
    const Words packed = noise16(n, static_cast<uint32_t>(n));
    Words expected(n);
    for (size_t i = 0; i < n; ++i)
      expected[i] = table16[static_cast<uint16_t>((packed[i] & 0x00FF) << 8 | (packed[i] & 0x0F00) >> 4)];
    Words out(n), reversed(n);
    CImgProc::Unpack12Mapped(packed.data(), out.data(), n, by_word.data());
    EXPECT_EQ(out, expected) << n;
    // The reversed form writes the mapped samples last to first, which amounts to a row flip done
    // while unpacking.
    CImgProc::Unpack12MappedReversed(packed.data(), reversed.data(), n, by_word.data());
    EXPECT_EQ(reversed, Words(expected.rbegin(), expected.rend())) << n;
  }
}

TEST(Ktr_Image_Processing, LookupTables) {
  CImgProc proc;
  Bytes table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
  Bytes frame = noise(37 * 3, 4);
  const Bytes before = frame;
  proc.ApplyLUT8(frame.data(), table.data(), 37, 3);
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], 255 - before[i]);
  Words table16(65536);
  // XOR with a constant maps each index to a different value, so a lookup through any wrong index
  // is detected.
  for (size_t i = 0; i < table16.size(); ++i) table16[i] = static_cast<uint16_t>(i ^ 0x5555);
  Words frame16 = noise16(37 * 3, 4);
  const Words before16 = frame16;
  proc.ApplyLUT16(frame16.data(), table16.data(), 37, 3);
  for (size_t i = 0; i < frame16.size(); ++i) ASSERT_EQ(frame16[i], before16[i] ^ 0x5555);
  proc.ApplyLUT16(nullptr, table16.data(), 37, 3);
}

TEST(Ktr_Image_Processing, DarkSubtraction) {
  CImgProc proc;
  struct Case {
    uint8_t pixel, dark;
    int offset;
    uint8_t result;
  };
  // The difference is clamped at zero before the offset is added: 30 - 100 + 12 gives 12, where a
  // single sum of -58 would end at 0. The result is clamped again at both ends, so an offset of
  // 300, wider than a byte, gives 255, and 0 - 20 gives 0.
  const Case cases[] = {{100, 30, 0, 70}, {30, 100, 0, 0},   {30, 100, 12, 12}, {100, 100, 5, 5},
                        {255, 0, 10, 255}, {250, 10, 20, 255}, {100, 30, 300, 255}, {100, 30, -20, 50},
                        {10, 30, -20, 0}};
  for (const Case& c : cases) {
    for (int n : {1, 16, 37}) {  // the wide path and the byte tail
      Bytes frame(static_cast<size_t>(n), c.pixel);
      const Bytes dark(static_cast<size_t>(n), c.dark);
      proc.SubtractDark(frame.data(), n, 1, c.offset, dark.data());
      ASSERT_TRUE(std::all_of(frame.begin(), frame.end(), [&](uint8_t v) { return v == c.result; }))
          << int(c.pixel) << " - " << int(c.dark) << " + " << c.offset << " n " << n << ": " << int(frame[0]);
    }
  }
  Bytes frame(4, 50);
  // A missing dark frame, and then a width of zero, must each leave the pixels as they are,
  // without even adding the offset.
  proc.SubtractDark(frame.data(), 2, 2, 10, nullptr);
  proc.SubtractDark(frame.data(), 0, 2, 10, frame.data());
  EXPECT_EQ(frame, Bytes(4, 50));
}

// Plain reference of the region statistics.
void reference_stats(const Bytes* p8, const Words* p16, int kind, int left, int top, int rw, int rh,
                     int fw, int fh, int* deviations, int* means) {
  const auto pattern = raw_pattern(kind);
  // Ten steps span the region in each direction, whatever its size. For a width of 7 the step is
  // 0.7, so grid columns 0 and 1 both truncate to offset 0, and the same pixels are counted more
  // than once.
  const float sx = static_cast<float>(rw) / 10.0f, sy = static_cast<float>(rh) / 10.0f;
  std::vector<std::pair<int, int64_t>> samples;  // colour, value (for the deviations: high byte)
  int64_t sum[3] = {}, count[3] = {};
  for (int m = 0; m < 10; ++m)
    for (int l = 0; l < 10; ++l)
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int x = left + static_cast<int>(static_cast<float>(l) * sx) + dx;
          const int y = top + static_cast<int>(static_cast<float>(m) * sy) + dy;
          if (x >= fw || y >= fh) continue;
          // The colour follows from the position in the whole frame, not in the region, so a
          // region with an odd left or top starts on a different colour. Each 2 x 2 block still
          // adds one red, two green and one blue sample.
          const int c = pattern[static_cast<size_t>((x & 1) + 2 * (y & 1))];
          const size_t i = static_cast<size_t>(y * fw + x);
          sum[c] += p16 ? (*p16)[i] : (*p8)[i];
          ++count[c];
          samples.emplace_back(c, p16 ? ((*p16)[i] >> 8) : (*p8)[i]);
        }
  int64_t mean[3];
  for (int c = 0; c < 3; ++c) {
    // For words the whole sum is shifted down, not each sample, so the low bytes still contribute.
    // Dividing by count + 1 avoids a division by zero and pulls the mean down slightly: a hundred
    // samples of 120 give 12000 / 101 = 118.
    mean[c] = (p16 ? sum[c] >> 8 : sum[c]) / (count[c] + 1);
    means[c] = static_cast<int>(std::min<int64_t>(mean[c], 255));
  }
  int64_t dev[3] = {}, n[3] = {};
  for (const auto& [c, v] : samples) {
    dev[c] += std::llabs(v - mean[c]);
    ++n[c];
  }
  // Mean absolute deviation in tenths of a level, again divided by count + 1. It is measured from
  // the lowered mean, so even a flat region can give a non-zero value.
  for (int c = 0; c < 3; ++c) deviations[c] = static_cast<int>(dev[c] * 10 / (n[c] + 1));
}

TEST(Ktr_Image_Processing, RegionColourStatistics) {
  struct Case {
    int kind, left, top, rw, rh, fw, fh;
  };
  // The last three regions vary the phase and the extent: the third starts at odd coordinates and
  // ends exactly at the frame's right and bottom edges, and the fourth, 7 x 3, is smaller than the
  // sampling grid.
  const Case cases[] = {{0, 0, 0, 64, 48, 64, 48}, {1, 10, 6, 33, 21, 64, 48}, {2, 31, 27, 33, 21, 64, 48},
                        {3, 5, 5, 7, 3, 16, 12}};
  for (const Case& c : cases) {
    CImgProc proc;
    proc.SetBayerMode(c.kind);
    const Bytes frame = noise(static_cast<size_t>(c.fw * c.fh), static_cast<uint32_t>(c.left));
    int dev[3], mean[3], ref_dev[3], ref_mean[3];
    proc.GetRegionColorStats(frame.data(), c.left, c.top, c.rw, c.rh, c.fw, c.fh, dev, mean, false);
    reference_stats(&frame, nullptr, c.kind, c.left, c.top, c.rw, c.rh, c.fw, c.fh, ref_dev, ref_mean);
    EXPECT_EQ(std::vector<int>(mean, mean + 3), std::vector<int>(ref_mean, ref_mean + 3)) << c.left;
    EXPECT_EQ(std::vector<int>(dev, dev + 3), std::vector<int>(ref_dev, ref_dev + 3)) << c.left;
    const Words frame16 = noise16(static_cast<size_t>(c.fw * c.fh), static_cast<uint32_t>(c.top));
    proc.GetRegionColorStats(frame16.data(), c.left, c.top, c.rw, c.rh, c.fw, c.fh, dev, mean, true);
    reference_stats(nullptr, &frame16, c.kind, c.left, c.top, c.rw, c.rh, c.fw, c.fh, ref_dev, ref_mean);
    EXPECT_EQ(std::vector<int>(mean, mean + 3), std::vector<int>(ref_mean, ref_mean + 3)) << c.left;
    EXPECT_EQ(std::vector<int>(dev, dev + 3), std::vector<int>(ref_dev, ref_dev + 3)) << c.left;
  }
  // A flat grey frame: the means are the value scaled by count / (count + 1), no deviation.
  CImgProc proc;
  proc.SetBayerMode(0);
  const Bytes flat(40 * 40, 120);
  int dev[3], mean[3];
  proc.GetRegionColorStats(flat.data(), 0, 0, 40, 40, 40, 40, dev, mean, false);
  // Green has 200 samples and red 100, so the same flat value gives different means: 24000 / 201 =
  // 119 and 12000 / 101 = 118.
  EXPECT_EQ(mean[1], 120 * 200 / 201);
  EXPECT_EQ(mean[0], 120 * 100 / 101);
  EXPECT_EQ(dev[0], 100 * 2 * 10 / 101);  // each sample 2 away from the mean 118
}

}  // namespace
