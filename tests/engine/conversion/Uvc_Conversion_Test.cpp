/*
 * Checks the converters that turn YUYV, planar YU12 and RGB565 frames into three bytes a pixel.
 * For the two YUV formats the expected colour comes from formula(), applied to the luma and chroma
 * bytes each test picks out of its own source buffer; RGB565 uses a table of known pixels. Flips
 * are handled the other way round from a converter: for each output position source_index() names
 * the source pixel that must appear there. The YUV converters also take a channel order and a
 * greyscale option, and fill the grey image only when greyscale is on.
 */
#include "engine/Uvc_Conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Orvix::Yuv_Options;

using Rgb = std::array<uint8_t, 3>;

// The defining double-precision formulas, evaluated directly.
uint8_t limit(double value) { return uint8_t(std::clamp(int(std::trunc(value)), 0, 255)); }
// Chroma bytes are centred on 128, and limit() cuts the fraction off before it clamps. With Y 100,
// U 90, V 160 the offsets are u = -38 and v = 32, giving 143.86, 90.49 and 34.17, so the pixel is
// 143, 90, 34. Rounding to nearest would give 144 for red and fail.
Rgb formula(int y, int u_byte, int v_byte) {
  const double u = u_byte - 128, v = v_byte - 128;
  return {limit(y + 1.370705 * v), limit(y - 0.698001 * v - 0.337633 * u),
          limit(y + 1.732446 * u)};
}

// The index counts pixels, not bytes: index 2 reads bytes 6 to 8.
Rgb pixel(const std::vector<uint8_t>& rgb, size_t index) {
  return {rgb[3 * index], rgb[3 * index + 1], rgb[3 * index + 2]};
}

// Source pixel shown at output (x, y) by flip mode.
size_t source_index(size_t x, size_t y, size_t width, size_t height, int flip) {
  // Mode 0 leaves the frame as it is, 1 mirrors the columns, 2 the rows and 3 both. In a 6 x 3
  // frame, output (0, 0) under mode 3 shows column 5 of row 2, which is source pixel 17.
  const size_t sx = (flip == 1 || flip == 3) ? width - 1 - x : x;
  const size_t sy = flip >= 2 ? height - 1 - y : y;
  return sy * width + sx;
}

TEST(Uvc_Conversion, YuyvKnownPixels) {
  struct Case {
    uint8_t y, u, v;
    Rgb expected;
  };
  // Neutral chroma (128, 128) must give pure grey, while the extreme chroma values push channels
  // past both ends: Y 0 with V 0 makes red about -175, which clamps to 0, and Y 255 with V 255
  // makes it about 429, which clamps to 255.
  const std::vector<Case> cases{
      {0, 128, 128, {0, 0, 0}},        {77, 128, 128, {77, 77, 77}},
      {255, 128, 128, {255, 255, 255}}, {255, 128, 255, {255, 166, 255}},
      {0, 128, 0, {0, 89, 0}},          {100, 90, 160, {143, 90, 34}},
      {16, 255, 0, {0, 62, 236}},       {235, 0, 255, {255, 189, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v));
    EXPECT_EQ(formula(c.y, c.u, c.v), c.expected);  // the table was worked out by hand
    // One four-byte group holds two pixels that share U and V. Both get the same luma here, so
    // both must come out as the same colour.
    const std::vector<uint8_t> yuyv{c.y, c.u, c.y, c.v};
    std::vector<uint8_t> rgb(6), grey;
    ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), 2, 1, {}, grey));
    EXPECT_EQ(pixel(rgb, 0), c.expected);
    EXPECT_EQ(pixel(rgb, 1), c.expected);
    Yuv_Options bgr;
    bgr.blue_first = true;
    ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), 2, 1, bgr, grey));
    EXPECT_EQ(pixel(rgb, 0), (Rgb{c.expected[2], c.expected[1], c.expected[0]}));
    EXPECT_TRUE(grey.empty());
  }
}

// Every Y, U and V through the converter against the formulas.
TEST(Uvc_Conversion, YuyvEqualsFormulasForEveryValue) {
  // A row of 512 pixels holds 256 groups, one for each luma value. With 256 rows for V and 256
  // frames for U, all 16,777,216 combinations are covered.
  const size_t width = 512, height = 256;  // per frame: U fixed, V by row, Y by group
  std::vector<uint8_t> yuyv(width * height * 2), rgb(width * height * 3), grey;
  size_t mismatches = 0;
  for (int u = 0; u < 256; ++u) {
    for (size_t row = 0; row < height; ++row)
      for (size_t g = 0; g < width / 2; ++g) {
        uint8_t* group = &yuyv[(row * width / 2 + g) * 4];
        group[0] = uint8_t(g);
        group[1] = uint8_t(u);
        // The second luma runs backwards, so each Y, U, V combination is met once as the first
        // pixel of a group and once as the second, and the two lumas of a group always differ.
        group[2] = uint8_t(255 - g);
        group[3] = uint8_t(row);
      }
    ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), width, height, {}, grey));
    for (size_t row = 0; row < height; ++row)
      for (size_t g = 0; g < width / 2; ++g) {
        const size_t p = row * width + 2 * g;
        // Mismatches are counted and checked once at the end, so a broken converter gives one
        // failure instead of millions of messages.
        mismatches += pixel(rgb, p) != formula(int(g), u, int(row));
        mismatches += pixel(rgb, p + 1) != formula(int(255 - g), u, int(row));
      }
  }
  EXPECT_EQ(mismatches, 0u);
}

// A 6 x 3 frame with a different luma and chroma per group.
TEST(Uvc_Conversion, YuyvFlipsAndGreyscale) {
  const size_t width = 6, height = 3;
  std::vector<uint8_t> yuyv;
  // The largest values, at p = 16, are 165 for luma and 148 for U, so nothing wraps and every
  // pixel keeps a luma of its own. A pixel taken from the wrong place therefore shows.
  for (size_t p = 0; p < width * height; p += 2)
    yuyv.insert(yuyv.end(), {uint8_t(10 * p), uint8_t(100 + 3 * p), uint8_t(10 * p + 5),
                             uint8_t(140 - 2 * p)});
  auto source_rgb = [&](size_t index) {
    // Pixel 7 belongs to group 3, bytes 12 to 15; being odd, it takes its luma from byte 14 and
    // its chroma from bytes 13 and 15.
    const uint8_t* group = &yuyv[(index / 2) * 4];
    return formula(group[index % 2 ? 2 : 0], group[1], group[3]);
  };

  std::vector<std::vector<uint8_t>> outputs;
  for (int flip = 0; flip <= 3; ++flip) {
    SCOPED_TRACE(flip);
    std::vector<uint8_t> rgb(width * height * 3), grey;
    Yuv_Options options;
    options.flip_mode = flip;
    ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), width, height, options, grey));
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x)
        EXPECT_EQ(pixel(rgb, y * width + x), source_rgb(source_index(x, y, width, height, flip)));
    outputs.push_back(rgb);

    // The flip stays set, so the grey image has to be flipped in the same way as the colour one.
    // The RGB buffer is still written, with the luma in all three channels.
    options.greyscale = true;
    ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data(), width, height, options, grey));
    ASSERT_EQ(grey.size(), width * height);
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x) {
        const size_t s = source_index(x, y, width, height, flip);
        const uint8_t luma = yuyv[(s / 2) * 4 + (s % 2 ? 2 : 0)];
        EXPECT_EQ(grey[y * width + x], luma);
        EXPECT_EQ(pixel(rgb, y * width + x), (Rgb{luma, luma, luma}));
      }
  }
  // Mode 3 is mode 1 followed by mode 2: the mirror of mode 2's rows.
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x)
      EXPECT_EQ(pixel(outputs[3], y * width + x), pixel(outputs[2], y * width + width - 1 - x));
}

// Rows whose groups run partly through the sixteen-pixel steps and partly through the
// one-group tail, mirrored or not, in both channel orders.
TEST(Uvc_Conversion, YuyvRowsOfEveryLengthWithFlipsAndBothOrders) {
  // Widths 2 and 14 are too short for a sixteen-pixel step, 16, 32 and 64 leave no tail, and 18,
  // 38 and 70 leave tails of 2, 6 and 6 pixels.
  for (size_t width : {2u, 14u, 16u, 18u, 32u, 38u, 64u, 70u}) {
    const size_t height = 3;
    std::vector<uint8_t> yuyv(width * height * 2);
    // The seed depends on the width alone, so a failure repeats on every run. The bytes come from
    // bits 16 to 23 because the low bits of such a generator repeat after a short period.
    uint32_t seed = 12345u + uint32_t(width);
    for (uint8_t& b : yuyv) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
    }
    auto source_rgb = [&](size_t index) {
      const uint8_t* group = &yuyv[(index / 2) * 4];
      return formula(group[index % 2 ? 2 : 0], group[1], group[3]);
    };
    for (int flip = 0; flip <= 3; ++flip)
      for (bool blue_first : {false, true}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " flip " << flip << " bgr "
                                        << blue_first);
        // One pixel of slack on each side shows any write outside the frame.
        std::vector<uint8_t> rgb(width * height * 3 + 6, 0xA5), grey;
        Yuv_Options options;
        options.flip_mode = flip;
        options.blue_first = blue_first;
        ASSERT_TRUE(Orvix::yuyv_to_rgb(yuyv.data(), rgb.data() + 3, width, height, options, grey));
        size_t mismatches = 0;
        for (size_t y = 0; y < height; ++y)
          for (size_t x = 0; x < width; ++x) {
            Rgb expected = source_rgb(source_index(x, y, width, height, flip));
            if (blue_first) std::swap(expected[0], expected[2]);
            // The extra 1 skips the slack pixel in front of the frame.
            mismatches += pixel(rgb, y * width + x + 1) != expected;
          }
        EXPECT_EQ(mismatches, 0u);
        for (size_t i = 0; i < 3; ++i) {
          EXPECT_EQ(rgb[i], 0xA5);
          EXPECT_EQ(rgb[rgb.size() - 1 - i], 0xA5);
        }
      }
  }
}

TEST(Uvc_Conversion, Yu12ChromaPerBlockWithFlips) {
  const size_t width = 4, height = 4;
  // Sixteen luma bytes come first, then four U and four V, 24 in all; each chroma pair serves a
  // block of 2 x 2 pixels.
  std::vector<uint8_t> yu12(width * height + 2 * (width / 2) * (height / 2));
  for (size_t i = 0; i < width * height; ++i) yu12[i] = uint8_t(20 + 13 * i);
  for (size_t i = 0; i < 4; ++i) {
    yu12[16 + i] = uint8_t(60 + 40 * i);    // U of block i
    yu12[20 + i] = uint8_t(200 - 45 * i);  // V of block i
  }
  auto source_rgb = [&](size_t index) {
    // Pixel 11 is column 3 of row 2, so it lies in block 3 and reads U at byte 19 and V at byte
    // 23.
    const size_t x = index % width, y = index / width, block = (y / 2) * 2 + x / 2;
    return formula(yu12[index], yu12[16 + block], yu12[20 + block]);
  };
  for (int flip = 0; flip <= 3; ++flip) {
    SCOPED_TRACE(flip);
    for (bool blue_first : {false, true}) {
      std::vector<uint8_t> rgb(width * height * 3), grey;
      Yuv_Options options;
      options.flip_mode = flip;
      options.blue_first = blue_first;
      ASSERT_TRUE(Orvix::yu12_to_rgb(yu12.data(), rgb.data(), width, height, options, grey));
      for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
          Rgb expected = source_rgb(source_index(x, y, width, height, flip));
          if (blue_first) std::swap(expected[0], expected[2]);
          EXPECT_EQ(pixel(rgb, y * width + x), expected);
        }
    }
    std::vector<uint8_t> rgb(width * height * 3), grey;
    Yuv_Options options;
    options.flip_mode = flip;
    options.greyscale = true;
    ASSERT_TRUE(Orvix::yu12_to_rgb(yu12.data(), rgb.data(), width, height, options, grey));
    for (size_t i = 0; i < width * height; ++i) {
      const uint8_t luma = yu12[source_index(i % width, i / width, width, height, flip)];
      EXPECT_EQ(grey[i], luma);
      EXPECT_EQ(pixel(rgb, i), (Rgb{luma, luma, luma}));
    }
  }
}

TEST(Uvc_Conversion, OddSizesAreRefused) {
  // The target is filled with 7 so that the last check can show that a refusal comes before
  // anything is written. YUYV needs only an even width, as the frames of height 3 above show; YU12
  // needs both sides even.
  std::vector<uint8_t> source(64, 128), rgb(64 * 3, 7), grey;
  EXPECT_FALSE(Orvix::yuyv_to_rgb(source.data(), rgb.data(), 3, 2, {}, grey));
  EXPECT_FALSE(Orvix::yu12_to_rgb(source.data(), rgb.data(), 3, 2, {}, grey));
  EXPECT_FALSE(Orvix::yu12_to_rgb(source.data(), rgb.data(), 2, 3, {}, grey));
  EXPECT_EQ(rgb, std::vector<uint8_t>(64 * 3, 7));
}

TEST(Uvc_Conversion, Rgb565KnownPixelsAndFlips) {
  // The 5 or 6 bits of a channel are shifted up and the low bits stay 0, so full white gives 31 *
  // 8 = 248 and 63 * 4 = 252, not 255. 0x8410 holds 16, 32 and 16, which all become 128.
  const std::vector<uint16_t> source{0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
  const std::vector<Rgb> expected{{248, 0, 0},     {0, 252, 0}, {0, 0, 248},
                                  {248, 252, 248}, {0, 0, 0},   {128, 128, 128}};
  const size_t width = 3, height = 2;
  for (int flip = 0; flip <= 3; ++flip) {
    SCOPED_TRACE(flip);
    std::vector<uint8_t> rgb(width * height * 3);
    Orvix::rgb565_to_rgb(source.data(), rgb.data(), width, height, flip);
    for (size_t y = 0; y < height; ++y)
      for (size_t x = 0; x < width; ++x)
        EXPECT_EQ(pixel(rgb, y * width + x), expected[source_index(x, y, width, height, flip)]);
  }
}

}  // namespace
