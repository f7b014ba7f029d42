// The pipeline's demosaic step: the border pass and the bilinear interior, the user hook, the
// monochrome step, the Bayer phase of crops, and the gradient and homogeneity methods on the
// frames worked out by hand, in both sample widths and both byte orders.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "libperiluxprocam/Demosaic_Kernels.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/periluxprocam.h"

namespace {

// A pipeline of `Sample` set up for a demosaic of w x h into a buffer of its layout, with the
// pixels read back in image coordinates.
template <typename Sample>
struct Demosaic_Rig {
  zel::ImagePipelineT<Sample> p;
  uint32_t w, h;
  std::vector<Sample> raw, out;

  Demosaic_Rig(uint32_t width, uint32_t height, unsigned depth = 8, unsigned spp = 3,
               bool bgr = false, bool top_down = false)
      : w(width), h(height), raw(size_t{width} * height) {
    p.sampleDepth = static_cast<uint8_t>(depth);
    p.bytesPerPixel = static_cast<uint8_t>(spp);
    p.rowsTopDown = top_down;
    p.PL_SetByteOrder(bgr);
    out.assign(p.work_stride(w) * h, fill);
  }
  static constexpr Sample fill = static_cast<Sample>(0xEE);
  void set(uint32_t x, uint32_t y, int v) { raw[size_t{y} * w + x] = static_cast<Sample>(v); }
  void flat(int v) { std::fill(raw.begin(), raw.end(), static_cast<Sample>(v)); }
  void run(int method, unsigned pattern = 1) {
    p.ProcessImage(pattern, p.bayerColourTable, method, w, h, raw.data(), out.data());
  }
  const Sample* px(uint32_t x, uint32_t y) const {
    return out.data() + size_t{p.rowsTopDown ? y : h - 1 - y} * p.work_stride(w) +
           size_t{x} * p.bytesPerPixel;
  }
  std::array<int, 3> rgb(uint32_t x, uint32_t y) const {
    const Sample* q = px(x, y);
    return {q[0], q[1], q[2]};
  }
  bool written(uint32_t x, uint32_t y) const {
    const Sample* q = px(x, y);
    return q[0] != fill || q[1] != fill || q[2] != fill;
  }
};

// Values that do not lie on a plane, below 2^bits.
template <typename Sample>
void noise(std::vector<Sample>& v, unsigned bits, uint32_t seed = 11) {
  for (Sample& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<Sample>((seed >> 9) & ((1u << bits) - 1u));
  }
}

uint32_t fourcc_seen = 0;
int hook_calls = 0;
void hook(unsigned fourcc, int, int, const void*, void*, unsigned char, void*) {
  fourcc_seen = fourcc;
  ++hook_calls;
}

}  // namespace

TEST(Zelcam_Demosaic, the_border_pass_and_the_bilinear_interior) {
  // A 4 x 4 frame is the border pass's alone, whatever the method.
  for (int method : {0, 1, 2, 3}) {
    Demosaic_Rig<uint8_t> r(4, 4);
    noise(r.raw, 8);
    r.run(method);
    std::vector<uint8_t> border(r.out.size(), r.fill);
    zel::DemosaicBorder<uint8_t>(1, r.p.bayerColourTable, r.raw.data(), border.data(), 4, 4, 255,
                                 3, r.p.work_stride(4), false);
    EXPECT_EQ(r.out, border) << method;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) EXPECT_TRUE(r.written(x, y)) << method << ": " << x << y;
  }
  // On 5 x 5 the bilinear method adds only the pixel (2, 2) to the border pass.
  Demosaic_Rig<uint8_t> five(5, 5);
  noise(five.raw, 8);
  std::vector<uint8_t> border(five.out.size(), five.fill);
  zel::DemosaicBorder<uint8_t>(1, five.p.bayerColourTable, five.raw.data(), border.data(), 5, 5,
                               255, 3, five.p.work_stride(5), false);
  five.run(0);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      const uint8_t* b = border.data() + (4 - y) * five.p.work_stride(5) + 3 * x;
      const bool centre = x == 2 && y == 2;
      EXPECT_EQ(std::equal(b, b + 3, five.px(x, y)), !centre) << x << ", " << y;
    }
  EXPECT_TRUE(five.written(2, 2));
  // A green pixel takes the mean of its own sample and its upper-left neighbour's.
  Demosaic_Rig<uint8_t> g(6, 6);
  g.flat(80);
  g.set(3, 2, 100);  // pattern 1: column 3 of row 2 is green
  g.set(2, 1, 51);
  g.run(0);
  EXPECT_EQ(g.rgb(3, 2)[1], 75);
  // Method 9 is method 0.
  Demosaic_Rig<uint8_t> a(12, 10), b(12, 10);
  noise(a.raw, 8);
  b.raw = a.raw;
  a.run(0);
  b.run(9);
  EXPECT_EQ(a.out, b.out);
}

TEST(Zelcam_Demosaic, row_order_byte_order_and_the_fourth_sample) {
  for (int method : {0, 1, 2, 3}) {
    SCOPED_TRACE(method);
    // Rows top-down or bottom-up: the same rows in the other order, border and interior.
    Demosaic_Rig<uint8_t> up(14, 10, 8, 3, false, false), down(14, 10, 8, 3, false, true);
    noise(up.raw, 8);
    down.raw = up.raw;
    up.run(method);
    down.run(method);
    const size_t stride = up.p.work_stride(14);
    for (uint32_t y = 0; y < 10; ++y)
      EXPECT_TRUE(std::equal(up.out.begin() + (9 - y) * stride, up.out.begin() + (10 - y) * stride,
                             down.out.begin() + y * stride))
          << y;
    // The first raw row is the last stored row.
    EXPECT_EQ(up.out[9 * stride], up.raw[0]);  // pattern 1, (0, 0) is red: sample 0
    // Blue, green, red order: the same pixels with samples 0 and 2 exchanged.
    Demosaic_Rig<uint8_t> bgr(14, 10, 8, 3, true);
    bgr.raw = up.raw;
    bgr.run(method);
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < 14; ++x) {
        const auto a = up.rgb(x, y), b = bgr.rgb(x, y);
        ASSERT_EQ(a[0], b[2]) << x << ", " << y;
        ASSERT_EQ(a[1], b[1]) << x << ", " << y;
        ASSERT_EQ(a[2], b[0]) << x << ", " << y;
      }
    EXPECT_EQ(bgr.px(0, 0)[2], bgr.raw[0]);  // red's own sample lands in sample 2
    // Four samples a pixel: the fourth keeps what the buffer held.
    Demosaic_Rig<uint8_t> wide(14, 10, 8, 4);
    wide.raw = up.raw;
    wide.run(method);
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < 14; ++x) {
        ASSERT_EQ(wide.px(x, y)[3], wide.fill);
        ASSERT_EQ(wide.rgb(x, y), up.rgb(x, y));
      }
  }
  // Pattern 0, RGB order: (1, 0) is code 0, (0, 1) code 2, each keeping its own sample there.
  Demosaic_Rig<uint8_t> z(8, 8);
  noise(z.raw, 8);
  z.run(0, 0);
  EXPECT_EQ(z.px(1, 0)[0], z.raw[1]);
  EXPECT_EQ(z.px(0, 1)[2], z.raw[8]);
}

TEST(Zelcam_Demosaic, the_user_hook_and_small_frames) {
  Demosaic_Rig<uint8_t> r(8, 6);
  noise(r.raw, 8);
  r.p.demosaicCallback = &hook;
  struct Row {
    unsigned pattern;
    uint32_t fourcc;
  };
  const Row rows[] = {{0, zel::MakeFourCC('G', 'B', 'R', 'G')},
                      {1, zel::MakeFourCC('R', 'G', 'G', 'B')},
                      {2, zel::MakeFourCC('B', 'G', 'G', 'R')},
                      {3, zel::MakeFourCC('G', 'R', 'B', 'G')},
                      {7, zel::MakeFourCC('G', 'R', 'B', 'G')}};
  for (const Row& row : rows) {
    for (int method : {0, 1, 3}) {
      hook_calls = 0;
      r.run(method, row.pattern);
      EXPECT_EQ(fourcc_seen, row.fourcc) << row.pattern;
      EXPECT_EQ(hook_calls, 1);
      EXPECT_TRUE(std::all_of(r.out.begin(), r.out.end(), [](uint8_t v) { return v == 0xEE; }));
    }
  }
  // The monochrome step hands the hook "YYYY".
  r.p.Demosaic(8, 6, r.raw.data(), r.out.data());
  EXPECT_EQ(fourcc_seen, zel::MakeFourCC('Y', 'Y', 'Y', 'Y'));
  r.p.demosaicCallback = nullptr;
  // Without the hook, grey pixels of four samples with 0 in the fourth.
  Demosaic_Rig<uint8_t> grey(8, 6, 8, 4);
  noise(grey.raw, 8);
  grey.p.Demosaic(8, 6, grey.raw.data(), grey.out.data());
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const int g = grey.raw[y * 8 + x];
      ASSERT_EQ(grey.rgb(x, y), (std::array<int, 3>{g, g, g}));
      ASSERT_EQ(grey.px(x, y)[3], 0);
    }
  // Frames narrower or lower than 4 pixels stay as they were.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{3, 9}, {9, 3}, {1, 1}}) {
    for (int method : {0, 1, 2, 3}) {
      Demosaic_Rig<uint16_t> s(w, h, 12);
      noise(s.raw, 12);
      s.run(method);
      EXPECT_TRUE(std::all_of(s.out.begin(), s.out.end(), [](uint16_t v) { return v == 0xEE; }))
          << w << " x " << h << ", method " << method;
    }
  }
}

TEST(Zelcam_Demosaic, the_handle_free_demosaic_is_the_pipelines_bilinear_method) {
  // Zelcam_deBayerV2 of 12-bit samples to 48 bits: blue, green, red, rows bottom-up.
  for (const char* code : {"GBRG", "RGGB", "BGGR", "GRBG"}) {
    const unsigned pattern = code[0] == 'R' ? 1 : code[0] == 'B' ? 2 : code[1] == 'R' ? 3 : 0;
    Demosaic_Rig<uint16_t> r(21, 13, 12, 3, true);
    noise(r.raw, 12);
    r.run(0, pattern);
    std::vector<uint16_t> handle_free(r.out.size(), r.fill);
    Zelcam_deBayerV2(zel::MakeFourCC(code[0], code[1], code[2], code[3]), 21, 13, r.raw.data(),
                     handle_free.data(), 12, 48);
    EXPECT_EQ(handle_free, r.out) << code;
  }
}

TEST(Zelcam_Demosaic, a_crop_demosaics_as_the_same_part_of_the_whole_frame) {
  // The phase after a crop: odd columns swap 0 and 1, 2 and 3; odd rows 0 and 2, 1 and 3.
  const unsigned after[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
  for (unsigned p = 0; p < 4; ++p)
    for (unsigned k = 0; k < 4; ++k)
      EXPECT_EQ(zel::BayerPhaseAfterCrop(p, k & 1, k >> 1), after[p][k]) << p << ", " << k;
  // Away from the crop's edge (two pixels for the methods that read raw samples alone, three
  // for the one that reads back the greens of its neighbours), the crop's demosaic is the
  // frame's.
  const std::pair<int, uint32_t> methods[] = {{0, 2}, {1, 2}, {2, 3}};
  constexpr uint32_t kW = 30, kH = 24, kCw = 17, kCh = 13;
  for (const bool bgr : {false, true})
    for (unsigned pattern = 0; pattern < 4; ++pattern)
      for (const auto& [method, margin] : methods)
        for (uint32_t x0 : {0u, 1u, 4u, 7u})
          for (uint32_t y0 : {0u, 1u, 2u, 5u}) {
            SCOPED_TRACE(testing::Message() << "pattern " << pattern << ", method " << method
                                            << ", crop at " << x0 << ", " << y0);
            Demosaic_Rig<uint8_t> whole(kW, kH, 8, 3, bgr, true);
            noise(whole.raw, 8, 5);
            whole.run(method, pattern);
            Demosaic_Rig<uint8_t> crop(kCw, kCh, 8, 3, bgr, true);
            for (uint32_t y = 0; y < kCh; ++y)
              for (uint32_t x = 0; x < kCw; ++x) crop.set(x, y, whole.raw[(y0 + y) * kW + x0 + x]);
            crop.run(method, zel::BayerPhaseAfterCrop(pattern, x0, y0));
            for (uint32_t y = margin; y + margin < kCh; ++y)
              for (uint32_t x = margin; x + margin < kCw; ++x)
                ASSERT_EQ(crop.rgb(x, y), whole.rgb(x0 + x, y0 + y)) << x << ", " << y;
          }
}

TEST(Zelcam_Demosaic, the_gradient_methods_on_frames_worked_out_by_hand) {
  // Raw 50s with one 90 at (4, 4), pattern 1: that pixel is red (code 0); its right
  // neighbour green, its lower-right neighbour blue.
  struct Row {
    int method;
    uint32_t x, y;
    std::array<int, 3> expected;
  };
  const Row rows[] = {
      {1, 4, 4, {90, 70, 70}}, {1, 5, 4, {65, 50, 50}}, {1, 5, 5, {56, 50, 50}},
      {2, 4, 4, {90, 60, 55}}, {2, 5, 4, {68, 50, 50}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "method " << row.method << " at " << row.x << ", " << row.y);
    Demosaic_Rig<uint8_t> n(9, 9);
    n.flat(50);
    n.set(4, 4, 90);
    n.run(row.method);
    EXPECT_EQ(n.rgb(row.x, row.y), row.expected);
    Demosaic_Rig<uint16_t> d(9, 9, 12);
    d.flat(50);
    d.set(4, 4, 90);
    d.run(row.method);
    EXPECT_EQ(d.rgb(row.x, row.y), row.expected);
  }
  // Flat frames stay flat in every interior pixel, in both widths.
  for (int method : {1, 2}) {
    Demosaic_Rig<uint8_t> n(16, 12);
    n.flat(201);
    n.run(method);
    Demosaic_Rig<uint16_t> d(16, 12, 16);
    d.flat(60001);
    d.run(method);
    for (uint32_t y = 2; y + 2 < 12; ++y)
      for (uint32_t x = 2; x + 2 < 16; ++x) {
        ASSERT_EQ(n.rgb(x, y), (std::array<int, 3>{201, 201, 201})) << method;
        ASSERT_EQ(d.rgb(x, y), (std::array<int, 3>{60001, 60001, 60001})) << method;
      }
  }
  // Estimates out of range are clamped: upwards (3 x 255 + 255 + 255 - 0) / 4 = 318.
  Demosaic_Rig<uint8_t> c(9, 9);
  c.flat(0);
  for (auto [x, y] : {std::pair<uint32_t, uint32_t>{4, 4}, {4, 3}, {4, 5}, {5, 4}}) c.set(x, y, 255);
  c.run(2);
  EXPECT_EQ(c.rgb(4, 4)[1], 255);
  for (int method : {1, 2})
    for (uint32_t seed : {1u, 2u, 3u}) {
      Demosaic_Rig<uint8_t> r(20, 16);
      noise(r.raw, 8, seed);
      for (uint8_t& v : r.raw) v = v < 128 ? 0 : 255;  // hard edges everywhere
      r.run(method);
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 20; ++x) ASSERT_TRUE(r.written(x, y));
    }
}

TEST(Zelcam_Demosaic, the_directional_methods_choices) {
  // One interior pixel (2, 2), red, of 100; greens of 40 left, 60 right and 50 above and
  // below. Up costs 40, right 60, left and down 20 each: the earlier, left, wins.
  Demosaic_Rig<uint8_t> r(5, 5);
  r.flat(50);
  for (uint32_t y = 0; y < 5; y += 2)
    for (uint32_t x = 0; x < 5; x += 2) r.set(x, y, 100);  // the red sites
  r.set(1, 2, 40);   // W
  r.set(3, 2, 60);   // E
  r.set(2, 0, 120);  // N2
  r.set(4, 2, 120);  // E2
  r.set(2, 4, 110);  // S2
  r.run(2);
  EXPECT_EQ(r.rgb(2, 2)[1], (3 * 40 + 100 + 60 - 100) / 4);

  // The missing chroma along the more even diagonal; equal ones take NE-SW. Greens 50 all
  // round and reds of 100: the diagonals differ by |NW - SE| and |NE - SW| alone.
  auto blue_of = [](int ne) {
    Demosaic_Rig<uint8_t> t(5, 5);
    t.flat(50);
    for (uint32_t y = 0; y < 5; y += 2)
      for (uint32_t x = 0; x < 5; x += 2) t.set(x, y, 100);
    t.set(1, 1, 60);  // NW
    t.set(3, 3, 40);  // SE
    t.set(3, 1, ne);  // NE
    t.set(1, 3, 50);  // SW
    t.run(2);
    EXPECT_EQ(t.rgb(2, 2)[1], 50);
    return t.rgb(2, 2)[2];
  };
  EXPECT_EQ(blue_of(30), 40);  // a tie: (30 + 50) / 2
  EXPECT_EQ(blue_of(29), 50);  // NW-SE the more even: (60 + 40) / 2

  EXPECT_EQ(zel::InterpolateByGreen(10, 20, 30, 100, 200), 150);
  EXPECT_EQ(zel::InterpolateByGreen(10, 5, 30, 100, 200), 143);
  EXPECT_EQ(zel::InterpolateByGreen(30, 20, 10, 200, 100), 150);
  EXPECT_EQ(zel::InterpolateByGreen(10, 10, 10, 7, 8), 7);
  // Deep samples: the product passes 32 bits.
  EXPECT_EQ(zel::InterpolateByGreen(0, 65534, 65535, 0, 65535), 65534);
}

TEST(Zelcam_Demosaic, the_homogeneity_method) {
  // Flat grey 100: every tolerance 0 and every neighbour within it; counts 5 (H) and 7 (V),
  // window sums 45 and 63, H chosen, and the image stays 100.
  for (const bool bgr : {false, true}) {
    Demosaic_Rig<uint8_t> r(16, 14, 8, 3, bgr);
    r.flat(100);
    r.run(3);
    const auto& b = r.p.homogeneity;
    int sum_h = 0, sum_v = 0;
    for (uint32_t y = 5; y <= 7; ++y)
      for (uint32_t x = 5; x <= 7; ++x) {
        EXPECT_EQ(b.count[0][y * 16 + x], 5);
        EXPECT_EQ(b.count[1][y * 16 + x], 7);
        sum_h += b.count[0][y * 16 + x];
        sum_v += b.count[1][y * 16 + x];
      }
    EXPECT_EQ(sum_h, 45);
    EXPECT_EQ(sum_v, 63);
    EXPECT_EQ(b.lumaTolerance[6 * 16 + 6], 0);
    EXPECT_EQ(b.chromaTolerance[6 * 16 + 6], 0);
    for (uint32_t y = 0; y < 14; ++y)
      for (uint32_t x = 0; x < 16; ++x)
        ASSERT_EQ(r.rgb(x, y), (std::array<int, 3>{100, 100, 100})) << x << ", " << y;
  }
  // Flat 102: green 103 at chroma pixels in both candidates, every term shifted on its own.
  Demosaic_Rig<uint16_t> f(12, 10, 8);
  f.flat(102);
  f.run(3);
  const size_t stride = f.p.work_stride(12);
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint16_t>& c = f.p.homogeneity.candidate[k];
    EXPECT_EQ(c[4 * stride + 4 * 3 + 1], 103);  // (4, 4): red
    EXPECT_EQ(c[5 * stride + 5 * 3 + 1], 103);  // (5, 5): blue
    EXPECT_EQ(c[4 * stride + 5 * 3 + 1], 102);  // (5, 4): green
    // The ring one pixel outside the interior holds the border pass's pixels.
    EXPECT_TRUE(std::equal(c.begin() + 1 * stride + 3, c.begin() + 1 * stride + 6, f.px(1, 1)));
    EXPECT_TRUE(std::equal(c.begin() + 8 * stride + 10 * 3,
                           c.begin() + 8 * stride + 10 * 3 + 3, f.px(10, 8)));
  }
  // The work images grow to a larger frame, and a smaller one works in them.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{40, 33}, {7, 6}, {41, 34}}) {
    Demosaic_Rig<uint16_t> g(w, h, 12);
    g.p.homogeneity = f.p.homogeneity;
    noise(g.raw, 12);
    g.run(3);
    EXPECT_GE(g.p.homogeneity.count[0].size(), size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int v : g.rgb(x, y)) ASSERT_LE(v, 4095);  // never above the sample maximum
  }
  // PL_Fini frees them.
  f.p.PL_Fini();
  EXPECT_TRUE(f.p.homogeneity.candidate[0].empty());
  EXPECT_TRUE(f.p.homogeneity.count[1].empty());
}

TEST(Zelcam_Demosaic, the_homogeneity_steps) {
  int eight[8] = {5, -3, 8, 0, 2, 2, 7, -1};
  EXPECT_EQ(zel::MedianOfInts(eight, 8), 2);
  int four[4] = {-3, -2, 4, 9};
  EXPECT_EQ(zel::MedianOfInts(four, 4), 1);
  int odd_mean[4] = {0, 1, 2, 9};
  EXPECT_EQ(zel::MedianOfInts(odd_mean, 4), 1);  // (1 + 2) / 2, truncated
  // Sorted in place, as a sort would: every arrangement of eight and four values.
  uint32_t seed = 3;
  for (int round = 0; round < 2000; ++round) {
    for (int n : {8, 4, 6}) {
      std::vector<int> v(static_cast<size_t>(n));
      for (int& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<int>(seed >> 28) - 8;
      }
      std::vector<int> sorted = v;
      std::sort(sorted.begin(), sorted.end());
      const int median = zel::MedianOfInts(v.data(), n);
      ASSERT_EQ(v, sorted);
      ASSERT_EQ(median, (sorted[size_t(n / 2)] + sorted[size_t(n / 2 - 1)]) / 2);
    }
  }

  // BT.601 with the offsets of the sample depth.
  struct Colour {
    unsigned r, g, b;
    uint32_t maxv;
    std::array<int, 3> ycc;
  };
  const Colour colours[] = {{255, 255, 255, 255, {235, 128, 128}},
                            {255, 0, 0, 255, {81, 90, 240}},
                            {0, 0, 0, 255, {16, 128, 128}},
                            {0, 0, 0, 65535, {16 * 257, 128 * 257, 128 * 257}},
                            {65535, 65535, 65535, 65535, {235 * 257, 128 * 257, 128 * 257}},
                            {0, 0, 4095, 4095, {656, 3846, 1755}}};
  for (const Colour& c : colours) {
    uint16_t y, cb, cr;
    zel::RgbToYCbCr<uint16_t>(c.r, c.g, c.b, &y, &cb, &cr, c.maxv);
    EXPECT_EQ((std::array<int, 3>{y, cb, cr}), c.ycc) << c.r << ", " << c.g << ", " << c.b;
  }

  // The counts of one interior pixel (2, 2) of a 5 x 5 frame from luma/chroma images made by
  // hand: H keeps its lower and right neighbours, V only its lower one; then the centre.
  constexpr uint32_t w = 5, h = 5;
  const size_t stride = w * 3;
  std::vector<uint8_t> yh(stride * h, 0), yv(stride * h, 0);
  auto put = [&](std::vector<uint8_t>& img, uint32_t x, uint32_t y, uint8_t luma) {
    img[y * stride + 3 * x] = luma;
  };
  for (auto* img : {&yh, &yv}) {
    put(*img, 2, 2, 100);
    put(*img, 1, 2, 200);  // left and above far away
    put(*img, 2, 1, 200);
  }
  put(yh, 2, 3, 103);
  put(yh, 3, 2, 97);
  put(yv, 2, 3, 103);
  put(yv, 3, 2, 150);
  std::vector<uint8_t> luma(w * h, 3), chroma(w * h, 0), ch(w * h, 9), cv(w * h, 9);
  zel::CountHomogeneity<uint8_t>(yh.data(), yv.data(), luma.data(), chroma.data(), w, h, ch.data(),
                                 cv.data(), 3, stride);
  // After below and right: H 2, V 1; the centre makes H 3 and V 1 + 3.
  EXPECT_EQ(ch[2 * w + 2], 3);
  EXPECT_EQ(cv[2 * w + 2], 4);
  EXPECT_EQ(std::count(ch.begin(), ch.end(), 0), 24);  // everything else cleared
  // A chroma step beyond its tolerance fails the neighbour.
  yh[3 * stride + 2 * 3 + 1] = 5;
  zel::CountHomogeneity<uint8_t>(yh.data(), yv.data(), luma.data(), chroma.data(), w, h, ch.data(),
                                 cv.data(), 3, stride);
  EXPECT_EQ(ch[2 * w + 2], 2);

  // Tolerances: the chroma one saturates at the element's largest value.
  std::vector<uint8_t> far_h(stride * h, 0), far_v(stride * h, 0);
  for (auto* img : {&far_h, &far_v})
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool centre = x == 2 && y == 2;
        uint8_t* p = img->data() + y * stride + 3 * x;
        p[0] = centre ? 10 : 50;
        p[1] = p[2] = centre ? 0 : 255;
      }
  zel::BuildToleranceMaps<uint8_t>(far_h.data(), far_v.data(), w, h, luma.data(), chroma.data(), 3,
                                   stride);
  EXPECT_EQ(luma[2 * w + 2], 40);
  EXPECT_EQ(chroma[2 * w + 2], 255);  // the root of 2 x 255^2 is 360
  std::vector<uint16_t> wide_h(stride * h, 0), wide_v(stride * h, 0);
  for (size_t i = 0; i < far_h.size(); ++i) wide_h[i] = wide_v[i] = far_h[i];
  std::vector<uint16_t> wl(w * h), wc(w * h);
  zel::BuildToleranceMaps<uint16_t>(wide_h.data(), wide_v.data(), w, h, wl.data(), wc.data(), 3,
                                    stride);
  EXPECT_EQ(wc[2 * w + 2], 360);

  // The selection: the smaller window sum takes H; equal sums take V.
  std::vector<uint8_t> cand_h(stride * h, 11), cand_v(stride * h, 22), out(stride * h, 0);
  for (const auto& [hc, vc, expected] : {std::tuple<uint8_t, uint8_t, uint8_t>{1, 2, 11},
                                         {2, 2, 22},
                                         {3, 2, 22}}) {
    std::vector<uint8_t> count_h(w * h, hc), count_v(w * h, vc);
    zel::SelectByHomogeneity<uint8_t>(cand_h.data(), cand_v.data(), count_h.data(), count_v.data(),
                                      w, h, out.data(), 3, stride, true);
    EXPECT_EQ(out[2 * stride + 6], expected) << int{hc} << " against " << int{vc};
    EXPECT_EQ(out[0], 0);  // only the interior
  }
}
