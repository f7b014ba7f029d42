// The image functions that need no camera, against plain references of their own: the
// demosaic for every FourCC, depth and output form (border and interior passes, bottom-up rows,
// padding, the fourth sample), the monochrome and YUV branches, the focus measure and the
// one-shot white balance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "libperiluxprocam/Frame_Helpers.h"
#include "libperiluxprocam/periluxprocam.h"

namespace {

uint32_t fourcc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Colour of input pixel (x, y): the code's letters read column by column; 0 blue, 1 green,
// 2 red (the output order blue, green, red).
int colour_of(const std::string& order, int x, int y) {
  const char c = order[static_cast<size_t>(2 * (x & 1) + (y & 1))];
  return c == 'R' ? 2 : c == 'G' ? 1 : 0;
}

// The demosaic written plainly: border pass when both sides are at least 4, then the interior,
// rows bottom-up, `stride` samples per output row; the fourth sample is not written.
template <typename T>
std::vector<T> reference(const std::string& code, int w, int h, const std::vector<T>& in,
                         unsigned channels, size_t stride, unsigned maxv, T fill) {
  const std::string order =
      (code == "RGGB" || code == "BGGR" || code == "GRBG") ? code : std::string("GBRG");
  std::vector<T> out(stride * static_cast<size_t>(h), fill);
  auto at = [&](int x, int y) { return static_cast<int>(in[static_cast<size_t>(y) * w + x]); };
  auto put = [&](int x, int y, int c, int v) {
    out[static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * channels + c] =
        static_cast<T>(v);
  };
  if (std::min(w, h) >= 4) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool border = y < 2 || y >= h - 2 || x < 2 || x >= w - 2;
        if (!border) continue;
        const int own = colour_of(order, x, y);
        double sum[3] = {0, 0, 0};
        int count[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int c = colour_of(order, nx, ny);
            sum[c] += at(nx, ny);
            ++count[c];
          }
        for (int c = 0; c < 3; ++c) {
          if (c == own) {
            put(x, y, c, at(x, y));
          } else {
            const double mean = sum[c] / count[c];
            put(x, y, c, mean > maxv ? static_cast<int>(maxv) : static_cast<int>(mean));
          }
        }
      }
    }
  }
  for (int y = 2; y <= h - 3; ++y) {
    for (int x = 2; x <= w - 3; ++x) {
      const int own = colour_of(order, x, y);
      if (own == 1) {
        put(x, y, 1, (at(x, y) + at(x - 1, y - 1)) >> 1);
        put(x, y, colour_of(order, x - 1, y), (at(x - 1, y) + at(x + 1, y)) >> 1);
        put(x, y, colour_of(order, x, y - 1), (at(x, y - 1) + at(x, y + 1)) >> 1);
      } else {
        put(x, y, own, at(x, y));
        put(x, y, 1, (at(x, y - 1) + at(x + 1, y) + at(x, y + 1) + at(x - 1, y)) >> 2);
        put(x, y, 2 - own,
            (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) >> 2);
      }
    }
  }
  return out;
}

template <typename T>
std::vector<T> pattern(int w, int h, unsigned maxv, unsigned seed) {
  std::vector<T> v(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < v.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<T>((seed >> 12) % (maxv + 1));
  }
  return v;
}

size_t stride8(int w, unsigned channels) { return (static_cast<size_t>(w) * channels + 3) & ~3u; }
size_t stride16(int w, unsigned channels) { return (static_cast<size_t>(w) * channels + 1) & ~1u; }

const char* const kCodes[] = {"RGGB", "BGGR", "GRBG", "GBRG", "XYZW"};
// Widths of 20 and more also take the 16-pixel path of processors that have one.
const std::pair<int, int> kSizes[] = {{8, 8},   {9, 7}, {6, 5},  {4, 4},  {5, 5},
                                      {13, 10}, {3, 3}, {20, 5}, {53, 9}, {71, 6}};

}  // namespace

TEST(Zelcam_Standalone, eight_bit_demosaic_for_every_code_and_size) {
  for (const char* code : kCodes) {
    for (const auto& [w, h] : kSizes) {
      for (const unsigned bits : {24u, 32u}) {
        SCOPED_TRACE(std::string(code) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                     std::to_string(bits));
        const unsigned channels = bits / 8;
        const auto in = pattern<uint8_t>(w, h, 255, static_cast<unsigned>(w * 31 + h));
        std::vector<uint8_t> out(stride8(w, channels) * h, 0xAB);
        Zelcam_deBayer(fourcc(code), w, h, in.data(), out.data(), 8);
        if (bits == 32) {
          out.assign(out.size(), 0xAB);
          Zelcam_deBayerV2(fourcc(code), w, h, in.data(), out.data(), 8, 32);
        }
        EXPECT_EQ(out,
                  reference<uint8_t>(code, w, h, in, channels, stride8(w, channels), 255, 0xAB));
      }
    }
  }
}

TEST(Zelcam_Standalone, the_last_output_row_holds_the_first_input_row) {
  std::vector<uint8_t> in(64);
  for (int i = 0; i < 64; ++i) in[i] = static_cast<uint8_t>(10 + 3 * i);
  std::vector<uint8_t> out(8 * 3 * 8);
  Periluxprocam_deBayer(fourcc("RGGB"), 8, 8, in.data(), out.data(), 8);
  const uint8_t* last = out.data() + 7 * 24;
  EXPECT_EQ(last[2], in[0]);  // red of the first pixel is input (0, 0)
  // Its green and blue are means of its neighbours: (1, 0) and (0, 1) green, (1, 1) blue.
  EXPECT_EQ(last[1], (in[1] + in[8]) / 2);
  EXPECT_EQ(last[0], in[9]);
}

TEST(Zelcam_Standalone, deep_samples_in_every_output_form) {
  for (const unsigned depth : {10u, 12u, 16u}) {
    const unsigned maxv = (1u << depth) - 1;
    for (const char* code : kCodes) {
      for (const auto& [w, h] : kSizes) {
        SCOPED_TRACE(std::string(code) + " depth " + std::to_string(depth) + " " +
                     std::to_string(w) + "x" + std::to_string(h));
        const auto in = pattern<uint16_t>(w, h, maxv, depth * 7 + static_cast<unsigned>(w));
        for (const unsigned channels : {3u, 4u}) {
          // 48 and 64 bits: the samples as they are, blue, green, red, last row first.
          std::vector<uint16_t> out(stride16(w, channels) * h, 0xABCD);
          Zelcam_deBayerV2(fourcc(code), w, h, in.data(), out.data(), static_cast<uint8_t>(depth),
                           static_cast<uint8_t>(channels * 16));
          const auto wide =
              reference<uint16_t>(code, w, h, in, channels, stride16(w, channels), maxv, 0xABCD);
          EXPECT_EQ(out, wide);
          // 24 and 32 bits: narrowed by (depth - 8), rows padded to 4 bytes; the fourth
          // sample, never demosaiced, comes out as 0.
          std::vector<uint8_t> out8(stride8(w, channels) * h, 0xEE);
          Zelcam_deBayerV2(fourcc(code), w, h, in.data(), out8.data(), static_cast<uint8_t>(depth),
                           static_cast<uint8_t>(channels * 8));
          const auto zeroed =
              reference<uint16_t>(code, w, h, in, channels, stride16(w, channels), maxv, 0);
          std::vector<uint8_t> expected(stride8(w, channels) * h, 0xEE);
          for (int y = 0; y < h; ++y)
            for (size_t i = 0; i < static_cast<size_t>(w) * channels; ++i)
              expected[y * stride8(w, channels) + i] =
                  static_cast<uint8_t>(zeroed[y * stride16(w, channels) + i] >> (depth - 8));
          EXPECT_EQ(out8, expected);
        }
      }
    }
  }
}

TEST(Zelcam_Standalone, combinations_that_write_nothing) {
  const auto in = pattern<uint16_t>(8, 8, 4095, 3);
  const struct {
    const char* code;
    unsigned in_bits, out_bits;
  } cases[] = {{"RGGB", 8, 48},  {"RGGB", 8, 64},  {"RGGB", 8, 16},  {"RGGB", 7, 24},
               {"RGGB", 17, 48}, {"BGGR", 12, 16}, {"BGGR", 12, 40}, {"YYYY", 16, 24},
               {"YYYY", 8, 48},  {"YYYY", 12, 16}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out(8 * 8 * 8, 0x5A);
    Zelcam_deBayerV2(fourcc(c.code), 8, 8, in.data(), out.data(), static_cast<uint8_t>(c.in_bits),
                     static_cast<uint8_t>(c.out_bits));
    EXPECT_EQ(out, std::vector<uint8_t>(8 * 8 * 8, 0x5A))
        << c.code << " " << c.in_bits << " " << c.out_bits;
  }
  std::vector<uint8_t> out(16, 0x5A);
  Zelcam_deBayer(fourcc("RGGB"), 0, 4, in.data(), out.data(), 8);
  Zelcam_deBayer(fourcc("RGGB"), 4, -1, in.data(), out.data(), 8);
  Zelcam_deBayer(fourcc("RGGB"), 4, 4, nullptr, out.data(), 8);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A));
}

TEST(Zelcam_Standalone, monochrome_expansion_keeps_the_row_order) {
  const int w = 5, h = 3;
  std::vector<uint8_t> in8(w * h);
  for (int i = 0; i < w * h; ++i) in8[i] = static_cast<uint8_t>(i * 17);
  std::vector<uint8_t> out(stride8(w, 3) * h, 0xAA);
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in8.data(), out.data(), 8, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out[y * stride8(w, 3) + x * 3 + c], in8[y * w + x]);
  EXPECT_EQ(out[15], 0xAA);  // padding
  std::vector<uint8_t> out32(w * h * 4, 0xAA);
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in8.data(), out32.data(), 8, 32);
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(out32[4 * i + 2], in8[i]);
    EXPECT_EQ(out32[4 * i + 3], 0);
  }

  std::vector<uint16_t> in12(w * h);
  for (int i = 0; i < w * h; ++i) in12[i] = static_cast<uint16_t>(i * 273);
  in12[0] = 4095;
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in12.data(), out.data(), 12, 24);
  EXPECT_EQ(out[0], 255);  // 4095 >> 4 in all three bytes
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[stride8(w, 3) + 1], in12[w] >> 4);
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in12.data(), out32.data(), 12, 32);
  EXPECT_EQ(out32[4], in12[1] >> 4);
  EXPECT_EQ(out32[7], 0);
  std::vector<uint16_t> out48(stride16(w, 3) * h, 0xAAAA);
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in12.data(), out48.data(), 12, 48);
  EXPECT_EQ(out48[0], 4095);
  EXPECT_EQ(out48[stride16(w, 3) + 2], in12[w]);
  std::vector<uint16_t> out64(w * h * 4, 0xAAAA);
  Zelcam_deBayerV2(fourcc("YYYY"), w, h, in12.data(), out64.data(), 12, 64);
  EXPECT_EQ(out64[4 * 7 + 1], in12[7]);
  EXPECT_EQ(out64[4 * 7 + 3], 0);
}

TEST(Zelcam_Standalone, packed_yuv_goes_through_the_library_conversion) {
  std::vector<uint8_t> in(4 * 2 * 2);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(30 + 13 * i);
  std::vector<uint8_t> expected(4 * 2 * 3);
  zel::Yuv422ToRgb24(in.data(), expected.data(), 4, 2);
  for (const char* code : {"YUY2", "YUYV"}) {
    std::vector<uint8_t> out(4 * 2 * 3 + 4, 0x77);
    Zelcam_deBayerV2(fourcc(code), 4, 2, in.data(), out.data(), 12, 48);  // bits do not matter
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << code;
    EXPECT_EQ(out[24], 0x77);  // no row padding
  }
}

namespace {

double reference_clarity(const std::vector<uint8_t>& image, int bits, unsigned w, unsigned h) {
  const unsigned w5 = w / 5, h5 = h / 5, left = (w - w5) / 2, top = (h - h5) / 2;
  const size_t stride = (w * static_cast<unsigned>(bits) + 31) / 32 * 4;
  auto value = [&](unsigned x, unsigned y) {
    const uint8_t* p = image.data() + y * stride + x * static_cast<unsigned>(bits) / 8;
    if (bits == 8) return static_cast<int>(p[0]);
    return static_cast<int>(p[2] * 0.299 + p[1] * 0.587 + p[0] * 0.114);
  };
  double sum = 0, squares = 0;
  for (unsigned y = top; y < top + h5; ++y)
    for (unsigned x = left; x < left + w5; ++x) sum += value(x, y);
  const double mean = sum / w5 / h5;
  for (unsigned y = top; y < top + h5; ++y)
    for (unsigned x = left; x < left + w5; ++x)
      squares += (value(x, y) - mean) * (value(x, y) - mean);
  return squares / w5 / h5;
}

}  // namespace

TEST(Zelcam_Standalone, clarity_factor_is_the_variance_of_the_central_window) {
  for (const int bits : {8, 24, 32}) {
    const unsigned w = 53, h = 41;
    const size_t stride = (w * static_cast<unsigned>(bits) + 31) / 32 * 4;
    std::vector<uint8_t> image = pattern<uint8_t>(static_cast<int>(stride), static_cast<int>(h),
                                                  255, static_cast<unsigned>(bits));
    EXPECT_NEAR(Zelcam_calc_ClarityFactor(image.data(), bits, w, h),
                reference_clarity(image, bits, w, h), 1e-9)
        << bits;
    std::vector<uint8_t> flat(stride * h, 77);
    EXPECT_EQ(Zelcam_calc_ClarityFactor(flat.data(), bits, w, h), 0.0);
  }
  std::vector<uint8_t> small(5 * 5, 0);
  small[12] = 200;  // the single centre pixel of a 5 x 5 image
  EXPECT_EQ(Zelcam_calc_ClarityFactor(small.data(), 8, 5, 5), 0.0);
  EXPECT_EQ(Periluxprocam_calc_ClarityFactor(small.data(), 8, 4, 5), 0.0);
  EXPECT_EQ(Zelcam_calc_ClarityFactor(small.data(), 16, 5, 5), 0.0);
  EXPECT_EQ(Zelcam_calc_ClarityFactor(nullptr, 8, 50, 50), 0.0);
  // A sharper picture measures higher.
  std::vector<uint8_t> stripes(100 * 100), soft(100 * 100);
  for (int i = 0; i < 100 * 100; ++i) {
    stripes[i] = (i % 100) % 2 ? 220 : 30;
    soft[i] = (i % 100) % 2 ? 140 : 110;
  }
  EXPECT_GT(Zelcam_calc_ClarityFactor(stripes.data(), 8, 100, 100),
            Zelcam_calc_ClarityFactor(soft.data(), 8, 100, 100));
}

namespace {

// A bottom-up image of w x h pixels of three elements with row stride rounded to 4 bytes,
// filled with (e0, e1, e2) inside the picture rectangle [l, r) x [t, b) and `outside`
// elsewhere.
template <typename T>
std::vector<T> awb_image(int w, int h, const int e[3], int l, int t, int r, int b, int outside) {
  const size_t stride = (static_cast<size_t>(w) * 3 * sizeof(T) + 3) / 4 * 4 / sizeof(T);
  std::vector<T> img(stride * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool inside = x >= l && x < r && y >= t && y < b;
        img[static_cast<size_t>(h - 1 - y) * stride + 3 * x + c] =
            static_cast<T>(inside ? e[c] : outside);
      }
  return img;
}

}  // namespace

TEST(Zelcam_Standalone, one_shot_white_balance) {
  const int w = 7, h = 5;
  const size_t stride = (w * 3 + 3) / 4 * 4;
  // Means (100, 200, 50): m = 512, o = 1024, gains 2, 1, 4 for elements 0, 1, 2, applied to
  // the whole image and capped at 255.
  const int means[3] = {100, 200, 50};
  auto img = awb_image<uint8_t>(w, h, means, 1, 1, 4, 3, 40);
  EXPECT_EQ(DllAwbOnce(img.data(), w, h, 1, 1, 4, 3, 8), 0);
  const uint8_t* inside = img.data() + (h - 1 - 1) * stride + 3;  // picture row 1, column 1
  EXPECT_EQ(inside[0], 200);
  EXPECT_EQ(inside[1], 200);
  EXPECT_EQ(inside[2], 200);
  EXPECT_EQ(img[0], 80);  // outside the rectangle too
  EXPECT_EQ(img[2], 160);

  const struct {
    int e[3];
    double gains[3];
  } branches[] = {
      {{100, 100, 50}, {1, 1, 2}},             // o >= 256, m <= 256: 1, 256/m, o/m
      {{50, 100, 100}, {2, 1, 1}},             // o >= 256, m > 256: m/256, 1, o/256
      {{50, 100, 200}, {4, 2, 1}},             // o < 256, o < m: m/o, 256/o, 1
      {{200, 100, 150}, {1, 2, 170.0 / 128}},  // o < 256, o >= m: 1, 256/m, o/m
  };
  for (const auto& k : branches) {
    auto image = awb_image<uint8_t>(w, h, k.e, 0, 0, w, h, 0);
    const auto before = image;
    ASSERT_EQ(DllAwbOnce(image.data(), w, h, 0, 0, w, h, 8), 0);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(image[c], std::min(255, static_cast<int>(std::floor(k.gains[c] * before[c]))))
          << k.e[0] << " " << k.e[1] << " " << k.e[2] << " element " << c;
  }

  // Left as it is: grey, an empty rectangle, no light in element 0 or 2.
  const int grey[3] = {90, 90, 90}, no_blue[3] = {0, 100, 80}, no_red[3] = {80, 100, 0};
  for (const int* e : {grey, no_blue, no_red}) {
    auto image = awb_image<uint8_t>(w, h, e, 0, 0, w, h, 0);
    const auto before = image;
    EXPECT_EQ(DllAwbOnce(image.data(), w, h, 0, 0, w, h, 8), 1);
    EXPECT_EQ(image, before);
  }
  auto image = awb_image<uint8_t>(w, h, means, 0, 0, w, h, 0);
  EXPECT_EQ(DllAwbOnce(image.data(), w, h, 4, 0, 4, h, 8), 1);
  EXPECT_EQ(DllAwbOnce(image.data(), w, h, 0, 3, w, 2, 8), 1);
  EXPECT_EQ(DllAwbOnce(nullptr, w, h, 0, 0, w, h, 8), 1);
  // A rectangle reaching outside is clamped to the picture.
  EXPECT_EQ(DllAwbOnce(image.data(), w, h, -10, -10, 100, 100, 8), 0);

  // Wide elements: the 12-bit maximum caps the tables. The measured rectangle leaves out
  // column 0, whose first pixel is brighter.
  const int deep[3] = {1000, 2000, 500};
  auto wide = awb_image<uint16_t>(w, h, deep, 0, 0, w, h, 0);
  const size_t first = static_cast<size_t>(h - 1) * 22;  // picture row 0, 44 bytes a row
  wide[first] = 4000;
  EXPECT_EQ(DllAwbOnce(wide.data(), w, h, 1, 0, w, h, 12), 0);
  EXPECT_EQ(wide[first], 4095);  // 2 x 4000, capped
  EXPECT_EQ(wide[first + 3], 2000);
  EXPECT_EQ(wide[first + 4], 2000);
  EXPECT_EQ(wide[first + 5], 2000);
  EXPECT_EQ(DllAwbOnce(wide.data(), w, h, 0, 0, w, h, 20), 1);  // no such depth
}
