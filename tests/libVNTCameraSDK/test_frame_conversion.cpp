// Software binning and resize of raw frames, and the display conversion's two paths.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "libVNTCameraSDK/src/DisplayConversion.h"
#include "libVNTCameraSDK/src/FrameConversion.h"

using namespace vnt;

namespace {

// Samples of the 12-bit formats take two bytes, as the 16-bit ones do. For binning the two differ
// in the ceiling a sum is cut to: 4095 against 65535.
constexpr uint32_t kMono8 = 0x01080000, kMono12 = 0x01100005, kMono16 = 0x01100007;
constexpr uint32_t kGrbg8 = 0x01080008, kGrbg12 = 0x01100010, kGrbg16 = 0x0110002E;

// Values stay below 251, so they fit a byte without wrapping. `step` offsets each row from the one
// above, so a result taken from the wrong row shows: with step 10 the sample at (x 2, y 2) is 22.
template <typename T>
std::vector<T> ramp(int w, int h, int step) {
  std::vector<T> v(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      v[static_cast<size_t>(y * w + x)] = static_cast<T>((x + step * y) % 251);
  return v;
}

// The GRBG rule on a frame of w x h, binned n x n, pixel by pixel.
template <typename T>
unsigned expected_bayer(const std::vector<T>& in, int w, int h, int n, int r, int c, unsigned max) {
  // The first source row has the same parity as the output row, which keeps the colour. For n = 3,
  // output row 2 starts at 6 and reads 6, 8, 10; output row 3 starts at 9 - 2 = 7 and reads 7, 9,
  // 11. Columns follow the same rule.
  const int row = r % 2 == 0 ? n * r : n * r - (n - 1);
  const int col = c % 2 == 0 ? n * c : n * c - (n - 1);
  unsigned sum = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int y = row + 2 * i, x = col + 2 * j;
      // Samples past the frame are left out, not replaced, so edge sums have fewer terms. With h =
      // 14 and n = 2 the last output row, 6, starts at 12 and its second source row, 14, is
      // already outside.
      if (y < h && x < w) sum += in[static_cast<size_t>(y * w + x)];
    }
  // At most 16 samples of 65535 are added, so the sum cannot overflow before it is cut.
  return std::min(sum, max);
}

}  // namespace

TEST(Vnt_Frame_Conversion, grbg_two_by_two_keeps_the_colour_pattern) {
  const int w = 8, h = 4;
  const auto in = ramp<uint8_t>(w, h, 10);
  std::vector<uint8_t> out(2 * 4 * 2, 0xEE);
  int ow = 0, oh = 0;
  // The return value counts bytes, not samples: 4 x 2 samples of one byte.
  ASSERT_EQ(software_bin(in.data(), w, h, kGrbg8, 2, out.data(), &ow, &oh), 8u);
  EXPECT_EQ(ow, 4);
  EXPECT_EQ(oh, 2);
  const auto at = [&](int y, int x) { return unsigned{in[static_cast<size_t>(y * w + x)]}; };
  // Output (1, 1) starts at source (1, 1), not (2, 2), so the two source areas interleave. With
  // this ramp out[0] is 0 + 2 + 20 + 22 = 44 and the sample at (1, 1) is 11 + 13 + 31 + 33 = 88.
  EXPECT_EQ(out[0], at(0, 0) + at(0, 2) + at(2, 0) + at(2, 2));
  EXPECT_EQ(out[1 * 4 + 1], at(1, 1) + at(1, 3) + at(3, 1) + at(3, 3));
  EXPECT_EQ(out[1], at(0, 1) + at(0, 3) + at(2, 1) + at(2, 3));
  EXPECT_EQ(out[1 * 4 + 0], at(1, 0) + at(1, 2) + at(3, 0) + at(3, 2));
}

TEST(Vnt_Frame_Conversion, binning_follows_its_rule_for_every_format_and_factor) {
  struct Case {
    uint32_t format;
    unsigned max;
    bool bayer;
  };
  const Case cases[] = {{kMono8, 255, false}, {kMono12, 4095, false}, {kMono16, 65535, false},
                        {kGrbg8, 255, true},  {kGrbg12, 4095, true},  {kGrbg16, 65535, true}};
  // Sizes whose binned rows or columns are odd, so the Bayer edge cells reach past the frame.
  const int sizes[][2] = {{24, 12}, {36, 18}, {40, 30}, {30, 14}};
  // The fixed seed repeats the same samples on each run, so a reported mismatch can be reproduced.
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (int n = 2; n <= 4; ++n) {
      for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const bool wide = c.max > 255;
        std::vector<uint16_t> in16(static_cast<size_t>(w * h));
        // The modulo keeps each sample within its format's range; a 12-bit sample above 4095 would
        // be no valid input.
        for (auto& v : in16) v = static_cast<uint16_t>(rng() % (c.max + 1));
        std::vector<uint8_t> in8(in16.begin(), in16.end());
        // Room for two bytes per sample plus 16 guard bytes. For one-byte formats the guard
        // pattern begins straight after the result, which is why the check below looks at
        // out[bytes].
        std::vector<uint8_t> out(2 * static_cast<size_t>((w / n) * (h / n)) + 16, 0xCD);
        int ow = 0, oh = 0;
        const size_t bytes = software_bin(
            wide ? static_cast<const void*>(in16.data()) : static_cast<const void*>(in8.data()), w,
            h, c.format, n, out.data(), &ow, &oh);
        ASSERT_EQ(ow, w / n);
        ASSERT_EQ(oh, h / n);
        ASSERT_EQ(bytes, static_cast<size_t>(ow * oh) * (wide ? 2 : 1));
        EXPECT_EQ(out[bytes], 0xCD) << "wrote past the result";
        for (int r = 0; r < oh; ++r) {
          for (int col = 0; col < ow; ++col) {
            unsigned want = 0;
            if (c.bayer) {
              want = wide ? expected_bayer(in16, w, h, n, r, col, c.max)
                          : expected_bayer(in8, w, h, n, r, col, c.max);
            } else {
              // Grey formats have no colour pattern to keep, so the n x n source block is
              // contiguous and always lies inside the frame.
              for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                  want += in16[static_cast<size_t>((n * r + i) * w + n * col + j)];
              want = std::min(want, c.max);
            }
            unsigned got;
            if (wide) {
              // Copying the two bytes avoids reading a byte buffer through a uint16_t pointer.
              uint16_t v;
              std::memcpy(&v, out.data() + 2 * static_cast<size_t>(r * ow + col), 2);
              got = v;
            } else {
              got = out[static_cast<size_t>(r * ow + col)];
            }
            ASSERT_EQ(got, want) << std::hex << c.format << std::dec << " n " << n << " " << w
                                 << "x" << h << " at " << r << "," << col;
          }
        }
      }
    }
  }
}

TEST(Vnt_Frame_Conversion, three_by_three_saturates_at_the_format_maximum) {
  const int w = 6, h = 6;
  std::vector<uint16_t> bright16(static_cast<size_t>(w * h), 10000);
  std::vector<uint16_t> out16(4);
  // Null size pointers are accepted when the caller does not need the dimensions. Nine samples of
  // 10000 make 90000, which is cut to 65535.
  ASSERT_EQ(software_bin(bright16.data(), w, h, kMono16, 3, out16.data(), nullptr, nullptr), 8u);
  EXPECT_EQ(out16[0], 65535);
  std::vector<uint16_t> bright12(static_cast<size_t>(w * h), 1000);
  ASSERT_EQ(software_bin(bright12.data(), w, h, kMono12, 3, out16.data(), nullptr, nullptr), 8u);
  EXPECT_EQ(out16[3], 4095);
  std::vector<uint16_t> dim12(static_cast<size_t>(w * h), 400);
  // Binning adds and does not average: 9 x 400 = 3600 lies under 4095 and comes out whole.
  software_bin(dim12.data(), w, h, kMono12, 3, out16.data(), nullptr, nullptr);
  EXPECT_EQ(out16[0], 3600);
  std::vector<uint8_t> bright8(static_cast<size_t>(w * h), 200);
  std::vector<uint8_t> out8(4);
  software_bin(bright8.data(), w, h, kMono8, 3, out8.data(), nullptr, nullptr);
  EXPECT_EQ(out8[2], 255);
}

// A return of 0 is the refusal. It covers an unsupported pattern or layout, a factor above 4, and
// a frame smaller than one bin, where 1 / 2 leaves no output rows or columns.
TEST(Vnt_Frame_Conversion, formats_and_factors_without_binning_give_no_image) {
  std::vector<uint8_t> in(64), out(64);
  EXPECT_FALSE(software_bin_supported(0x01080009));  // RGGB
  EXPECT_EQ(software_bin(in.data(), 8, 8, 0x01080009, 2, out.data(), nullptr, nullptr), 0u);
  EXPECT_EQ(software_bin(in.data(), 8, 8, 0x02180015, 2, out.data(), nullptr, nullptr), 0u);
  EXPECT_EQ(software_bin(in.data(), 8, 8, kMono8, 5, out.data(), nullptr, nullptr), 0u);
  EXPECT_EQ(software_bin(in.data(), 1, 1, kMono8, 2, out.data(), nullptr, nullptr), 0u);
}

// The comparison is exact, so at scale 1 each sample must come from itself alone, with no rounding
// loss.
TEST(Vnt_Frame_Conversion, resize_to_the_same_size_is_the_identity) {
  for (const auto& size : {std::pair{4, 4}, std::pair{16, 10}, std::pair{64, 48}}) {
    const auto in = ramp<uint8_t>(size.first, size.second, 17);
    std::vector<uint8_t> out(in.size(), 0);
    ASSERT_TRUE(
        software_resize(in.data(), size.first, size.second, out.data(), size.first, size.second));
    EXPECT_EQ(out, in) << size.first << "x" << size.second;
  }
}

TEST(Vnt_Frame_Conversion, resize_keeps_the_pattern_and_weighs_neighbouring_cells) {
  // Each 2 x 2 cell of the source holds four distinct levels by position; halving keeps them
  // by position, and every sample comes from cells of its own colour.
  const int w = 16, h = 8;
  std::vector<uint8_t> in(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      in[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(40 * (2 * (y % 2) + x % 2) + 10);
  // The four source levels are 10, 50, 90 and 130. They lie at least 40 apart, so with a tolerance
  // of 1 even a slight mix of another colour fails.
  std::vector<uint8_t> out(8 * 4);
  ASSERT_TRUE(software_resize(in.data(), w, h, out.data(), 8, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_NEAR(out[static_cast<size_t>(y * 8 + x)], 40 * (2 * (y % 2) + x % 2) + 10, 1)
          << x << "," << y;

  // Growing a ramp of cells interpolates between cells.
  const int sw = 4, sh = 4;
  std::vector<uint8_t> cells(static_cast<size_t>(sw * sh));
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      cells[static_cast<size_t>(y * sw + x)] = static_cast<uint8_t>(100 * (x / 2));
  // Two source cell columns, 0 and 100, spread over four output ones at half a cell each. Output
  // column 1 (sample 2) falls at 0.5 and gives 50; column 3 (sample 6) falls at 1.5, past the last
  // cell, and keeps its 100.
  std::vector<uint8_t> wide(8 * 4);
  ASSERT_TRUE(software_resize(cells.data(), sw, sh, wide.data(), 8, 4));
  EXPECT_EQ(wide[0], 0);
  EXPECT_NEAR(wide[2], 50, 1);  // half-way between the two source cells
  EXPECT_EQ(wide[6], 100);      // the last cell alone
  // A width of 7 cannot be made of whole 2 x 2 cells and is refused.
  EXPECT_FALSE(software_resize(cells.data(), sw, sh, wide.data(), 7, 4));
}

TEST(Vnt_Display_Conversion, both_paths_give_the_same_bytes_for_every_layout) {
  const uint32_t formats[] = {0x02180014, 0x02180015, 0x02200014, 0x02200015,
                              0x01080000, 0x01100007, 0x0108000B};
  std::mt19937 rng(11);
  for (const uint32_t format : formats) {
    // The counts lie below, at and just above four pixels, and 17 and 4099 leave a remainder after
    // groups of four, so leftover pixels are compared as well as whole groups.
    for (const size_t pixels :
         {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{17}, size_t{1000}, size_t{4099}}) {
      // Four bytes per pixel cover the widest input layout in the list; narrower ones use only the
      // front of the buffer.
      std::vector<uint8_t> in(4 * pixels);
      for (auto& b : in) b = static_cast<uint8_t>(rng());
      // Both buffers start with the same fill, so comparing them whole also covers the 16 bytes
      // behind the frame.
      std::vector<uint8_t> scalar(4 * pixels + 16, 0x5A), shuffled(4 * pixels + 16, 0x5A);
      ASSERT_TRUE(convert_to_display_scalar(scalar.data(), in.data(), pixels, format));
      if (display_shuffle_available()) {
        ASSERT_TRUE(convert_to_display_shuffle(shuffled.data(), in.data(), pixels, format));
        EXPECT_EQ(scalar, shuffled) << std::hex << format << std::dec << " " << pixels;
      }
      // Nothing is written past the frame.
      EXPECT_EQ(scalar[4 * pixels], 0x5A);
    }
  }
  // Skipping comes last so that the scalar checks have already run on machines without the
  // instruction.
  if (!display_shuffle_available()) GTEST_SKIP() << "no byte-shuffle instruction";
}

TEST(Vnt_Display_Conversion, layouts_give_blue_green_red_and_a_fourth_byte) {
  const uint8_t rgb[] = {1, 2, 3};
  const uint8_t rgba[] = {1, 2, 3, 4};
  const uint8_t mono[] = {9};
  struct Case {
    uint32_t format;
    const uint8_t* in;
    uint8_t want[4];
  };
  // Layouts without a fourth input byte give 0 there, while four-byte layouts pass theirs through.
  // Grey is repeated into the three colour bytes.
  const Case cases[] = {{0x02180014, rgb, {3, 2, 1, 0}},
                        {0x02180015, rgb, {1, 2, 3, 0}},
                        {0x02200014, rgba, {3, 2, 1, 4}},
                        {0x02200015, rgba, {1, 2, 3, 4}},
                        {0x01080000, mono, {9, 9, 9, 0}}};
  for (const Case& c : cases) {
    for (const bool shuffle : {false, true}) {
      // The fill differs from every expected byte, so a fourth byte of 0 must really have been
      // written.
      uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
      ASSERT_TRUE(convert_to_display(out, c.in, 1, c.format, shuffle));
      EXPECT_EQ(std::memcmp(out, c.want, 4), 0) << std::hex << c.format;
    }
  }
  // An unknown layout returns false and leaves the destination as it was.
  uint8_t untouched[4] = {7, 7, 7, 7};
  EXPECT_FALSE(convert_to_display(untouched, rgb, 1, 0x02300014, true));
  EXPECT_EQ(untouched[0], 7);
}
