// The image processor's kernels that make colour and grey images, in their basic and vector
// forms, and the vector steps against the scalar form of their rules.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Isp_Test_Support.h"
#include "libVNTCameraSDK/src/isp/CameraISP_Steps.h"

using namespace isp_test;
using vnt::CameraISP;
namespace step = vnt::isp;

namespace {

// These layouts carry separate red, green and blue bytes, so channel() can look up a colour in
// each; Mono8 is left out because it has one byte per pixel.
constexpr uint32_t kColourLayouts[] = {kRgb24, kBgr24, kRgba32, kBgra32};
// The 8-bit output layouts. The 2-byte outputs kMono12 and kMono16 are listed in the grey input
// test instead, as their values are read by word() and not by at().
constexpr uint32_t kAllLayouts[] = {kMono8, kRgb24, kBgr24, kRgba32, kBgra32};

void flat(int v, int& r, int& g, int& b) { r = g = b = v; }

// A fixed pattern whose three channels follow different rules, so a swapped channel or a shifted
// column changes the values. For example (1, 0) gives 37, 20, 1 and (2, 0) gives 74, 33, 4. With x
// and y not negative, the remainders stay in 0..255.
void busy(int x, int y, int& r, int& g, int& b) {
  r = (x * 37 + y * 11) % 256;
  g = (x * 13 + y * 29 + 7) % 256;
  b = (x * x + y * 3) % 256;
}

// The value at pixel (x, y) of output channel `c` (0 red, 1 green, 2 blue) of a layout.
int channel(const Result& r, uint32_t layout, int x, int y, int c) {
  // A grey layout has a single byte per pixel, so `c` is ignored.
  if (layout == kMono8) return r.at(x, y);
  const bool red_first = layout == kRgb24 || layout == kRgba32;
  // Where blue comes first the index is turned round: red (0) is read from byte 2, green (1) stays
  // at byte 1. `c` must be 0..2; alpha can't be reached this way.
  return r.at(x, y, red_first ? c : 2 - c);
}

// True for an empty buffer as well, so a caller that must know the run produced pixels has to
// check the status separately.
bool all_equal(const Result& r, int value) {
  for (const uint8_t v : r.out)
    if (v != value) return false;
  return true;
}

// The number of bits a format has above eight: 4 for twelve-bit, 8 for sixteen-bit and 0 for the
// rest. 128 << 4 is 2048, the twelve-bit sample that comes out as 128.
int shift_of(uint32_t format) { return format == kBayer12 || format == kMono12 ? 4 : format == kBayer16 || format == kMono16 ? 8 : 0; }

}  // namespace

// Goes through each pairing of the listed inputs and layouts at each level. The width of 38 is
// four groups of 8 and 6 columns more, so the code for leftover columns runs too. Throughout these
// tests a level above 4 means the vector rules are expected, and a lower one the basic rules.
TEST(Vnt_Isp_Colour, a_flat_frame_is_flat_everywhere) {
  for (const int level : levels())
    for (const uint32_t in : {kBayer8, kBayer12, kBayer16, kMono8, kMono12, kMono16})
      for (const uint32_t out : kAllLayouts) {
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(in) + " to " + std::to_string(out));
        Processor isp(neutral(out), in, level);
        const Frame f = frame(38, 12, in, [&](int, int) { return 128 << shift_of(in); });
        const Result r = run(isp, f);
        ASSERT_EQ(r.status, 0);
        // Grey from colour: 76 + 150 + 29 is 255, so 128 comes out as 127.
        const bool bayer_grey = out == kMono8 && (in == kBayer8 || in == kBayer12 || in == kBayer16);
        const int want = bayer_grey ? 127 : 128;
        // Borders are included: a neighbour read from outside the frame would show as a value
        // other than `want`. Channel 3 exists in the 4-byte layouts alone and is the constant
        // alpha.
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 38; ++x)
            for (int c = 0; c < r.bpp; ++c) ASSERT_EQ(r.at(x, y, c), c == 3 ? 255 : want) << x << "," << y;
      }
}

// The top sample of each depth must reach exactly 255: 4095 >> 4 and 65535 >> 8 are both 255. A
// rounding step before the shift would overflow the byte here.
TEST(Vnt_Isp_Colour, full_scale_deep_frames_give_255) {
  for (const int level : levels())
    for (const uint32_t in : {kBayer12, kBayer16}) {
      SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(in));
      Processor isp(neutral(kBgr24), in, level);
      const Result r = run(isp, frame(20, 8, in, [&](int, int) { return in == kBayer12 ? 4095 : 65535; }));
      ASSERT_EQ(r.status, 0);
      EXPECT_TRUE(all_equal(r, 255));
      // Grey output of white is 254.
      isp->SetIspOutFormat(kMono8);
      // The same processor runs again after its output format is changed. The grey weights add up
      // to 255 and not 256, so white gives (255 x 255) >> 8 = 65025 >> 8 = 254.
      EXPECT_TRUE(all_equal(run(isp, frame(20, 8, in, [&](int, int) { return in == kBayer12 ? 4095 : 65535; })), 254));
    }
}

TEST(Vnt_Isp_Colour, alpha_is_255_in_every_pixel) {
  for (const int level : levels())
    for (const uint32_t out : {kRgba32, kBgra32})
      for (const int kind : {0, 1, 2, 3}) {  // colour, grey by saturation, mono sensor, grey input
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(out) + " " + std::to_string(kind));
        vnt::tCameraParameter p = neutral(out);
        if (kind == 1) p.saturation = 0;
        // Contrast, sharpness and the channel means are all set away from neutral, so that alpha
        // would change if any of these steps were applied to the fourth byte.
        p.contrast = 77;
        p.sharpness = 30;
        // Kinds 1 and 3 run mirrored, so alpha is checked for both directions of writing without
        // another loop.
        p.mirrorHorizontal = kind % 2;
        const uint32_t in = kind == 3 ? kMono8 : kBayer8;
        Processor isp(p, in, level, kind == 2);
        isp->SetChannelMeans(90, 100, 110, 120);
        const Result r = run(isp, kind == 3 ? frame(38, 10, in, [](int x, int y) { return x * y; }) : mosaic(38, 10, in, busy));
        ASSERT_EQ(r.status, 0);
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 38; ++x) ASSERT_EQ(r.at(x, y, 3), 255) << x << "," << y;
      }
}

TEST(Vnt_Isp_Colour, grey_output_and_monochrome_sensors) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    // Saturation 0 or the monochrome switch: R = G = B everywhere.
    for (const int which : {0, 1}) {
      // The parameters start from neutral on each pass, so the two ways to grey are tested one at
      // a time and neither can hide a failure of the other.
      vnt::tCameraParameter p = neutral(kBgr24);
      (which == 0 ? p.saturation : p.monochrome) = which == 0 ? 0 : 1;
      Processor isp(p, kBayer8, level);
      const Result r = run(isp, mosaic(38, 12, kBayer8, busy));
      ASSERT_EQ(r.status, 0);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 38; ++x) {
          ASSERT_EQ(r.at(x, y, 0), r.at(x, y, 1));
          ASSERT_EQ(r.at(x, y, 1), r.at(x, y, 2));
        }
    }
    // A flat colour in grey: (76 R + 150 G + 29 B) >> 8.
    Processor grey(neutral(kMono8), kBayer8, level);
    const Result g = run(grey, mosaic(16, 8, kBayer8, [](int, int, int& r, int& gg, int& b) { r = 200, gg = 100, b = 50; }));
    // With these numbers the sum is 15200 + 15000 + 1450 = 31650, and 31650 >> 8 is 123. Pixel (7,
    // 3) lies inside the 16 x 8 frame, away from its border.
    EXPECT_EQ(g.at(7, 3), (76 * 200 + 150 * 100 + 29 * 50) >> 8);
    // A monochrome sensor's pixels are its own samples, in every layout.
    const Frame f = frame(38, 12, kBayer8, [](int x, int y) { return (x * 7 + y * 31) % 256; });
    for (const uint32_t out : kAllLayouts) {
      // The input format is still Bayer; the last argument makes the processor treat the samples
      // as grey. Each sample must then come through without being mixed with its neighbours, which
      // a demosaic would do.
      Processor mono(neutral(out), kBayer8, level, true);
      const Result r = run(mono, f);
      ASSERT_EQ(r.status, 0);
      // Comparing at most three channels leaves alpha out, since it is 255 and not the sample.
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 38; ++x)
          for (int c = 0; c < std::min(r.bpp, 3); ++c) ASSERT_EQ(r.at(x, y, c), f.sample(x, y)) << out << " " << x << "," << y;
    }
  }
}

TEST(Vnt_Isp_Colour, hot_pixels) {
  // A bright sample on a field of 50 in a 32 x 16 Bayer frame: replaced when the output is
  // the field's.
  struct Case {
    // `basic` and `vector` say whether that form is expected to replace the sample. False is
    // checked as strictly as true: the bright sample must then still be visible in the output.
    int x, y, value;
    bool basic, vector;
  };
  const Case cases[] = {
      {12, 7, 200, true, true},
      {12, 7, 80, true, false},    // exactly 30 above: the basic rule takes it, the vector one not
      {12, 7, 81, true, true},
      {12, 0, 200, false, false},  // row 0
      {12, 1, 200, false, false},  // the first row pair
      {12, 14, 200, false, false}, // the last two rows
      {12, 15, 200, false, false},
      {1, 7, 200, false, false},   // the first quad column
      {30, 7, 200, false, false},  // the last one
      {4, 7, 200, true, false},    // before the first group of 8 columns
      {25, 7, 200, true, false},   // in the last whole group
      {12, 2, 200, true, true},
      {12, 13, 200, true, true},
  };
  for (const uint32_t in : {kBayer8, kBayer12})
    for (const int level : levels())
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(in) + " at " + std::to_string(c.x) +
                     "," + std::to_string(c.y) + " value " + std::to_string(c.value));
        vnt::tCameraParameter p = neutral(kBgr24);
        p.demosaicRefine = 1;
        Processor isp(p, in, level);
        // On the raw scale: the thresholds hold for 16-bit samples as they are.
        const Frame f = frame(32, 16, in, [&](int x, int y) { return x == c.x && y == c.y ? c.value : 50; });
        const Frame field = frame(32, 16, in, [](int, int) { return 50; });
        // The output of the plain field is the reference, so the test need not know what the
        // kernel makes of 50. At twelve bits the outputs are still told apart after the shift: 50
        // >> 4 is 3 and 80 >> 4 is 5.
        const Result r = run(isp, f), flat_out = run(isp, field);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out == flat_out.out, level > 4 ? c.vector : c.basic);
        // The frame is built afresh and compared with the one that was run: correcting hot pixels
        // must not write into the caller's input.
        EXPECT_EQ(f.bytes, frame(32, 16, in, [&](int x, int y) { return x == c.x && y == c.y ? c.value : 50; }).bytes);
      }
  // Tests go in row order and see the samples corrected before them: the one below a
  // replaced sample is tested against its new value.
  for (const int level : levels()) {
    vnt::tCameraParameter p = neutral(kBgr24);
    p.demosaicRefine = 1;
    Processor isp(p, kBayer8, level);
    // Rows 7 and 9 hold the same Bayer colour in column 12, so each is the other's neighbour. Once
    // 200 has become 50, the 90 below it stands 40 above its neighbours, over the threshold of 30
    // in both forms. Tested against the old 200 it would not stand out.
    const Frame f = frame(32, 16, kBayer8, [](int x, int y) { return x == 12 && y == 7 ? 200 : x == 12 && y == 9 ? 90 : 50; });
    EXPECT_EQ(run(isp, f).out, run(isp, frame(32, 16, kBayer8, [](int, int) { return 50; })).out) << level_name(level);
  }
  // Grey frames of a monochrome sensor test the neighbours next to each sample.
  const Case grey[] = {{12, 1, 200, true, false},   {12, 14, 200, true, true},  {5, 14, 200, true, false},
                       {1, 5, 200, true, false},    {24, 5, 200, true, false},  {12, 5, 200, true, true},
                       {12, 0, 200, false, false},  {12, 15, 200, false, false}, {0, 5, 200, false, false},
                       {31, 5, 200, false, false}};
  // With neighbours one sample away, the basic form leaves out a rim one sample wide: (12, 1) and
  // (1, 5) are replaced, while (12, 0), (0, 5) and (31, 5) are kept. The vector form covers less,
  // so row 1 and columns 1, 5 and 24 are expected to stay as they are.
  for (const int level : levels())
    for (const Case& c : grey) {
      SCOPED_TRACE(std::string(level_name(level)) + " grey at " + std::to_string(c.x) + "," + std::to_string(c.y));
      vnt::tCameraParameter p = neutral(kMono8);
      p.demosaicRefine = 1;
      Processor isp(p, kMono8, level, true);
      const Result r = run(isp, frame(32, 16, kMono8, [&](int x, int y) { return x == c.x && y == c.y ? c.value : 50; }));
      EXPECT_EQ(all_equal(r, 50), level > 4 ? c.vector : c.basic);
    }
}

TEST(Vnt_Isp_Colour, mirrors) {
  for (const int level : levels())
    for (const uint32_t in : {kBayer8, kMono8})
      for (const uint32_t out : kAllLayouts) {
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(in) + " to " + std::to_string(out));
        // The grey ramp peaks at 37 x 6 + 11 = 233, so it does not wrap and the values within a
        // row are all different; a row mirrored about the wrong column can't pass by chance.
        const Frame f = in == kMono8 ? frame(38, 12, in, [](int x, int y) { return x * 6 + y; }) : mosaic(38, 12, in, busy);
        vnt::tCameraParameter p = neutral(out);
        Processor plain(p, in, level);
        const Result base = run(plain, f);
        p.mirrorHorizontal = 1;
        Processor h(p, in, level);
        const Result rh = run(h, f);
        // The horizontal mirror is switched off before the vertical one is set, so the third
        // processor shows the vertical mirror alone.
        p.mirrorHorizontal = 0;
        p.mirrorVertical = 1;
        Processor v(p, in, level);
        const Result rv = run(v, f);
        ASSERT_EQ(base.status, 0);
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < 38; ++x)
            for (int c = 0; c < base.bpp; ++c) {
              // The same `c` on both sides means that whole pixels move: the byte order inside a
              // pixel, alpha included, must not be reversed with the row.
              ASSERT_EQ(rh.at(x, y, c), base.at(37 - x, y, c)) << x << "," << y;
              ASSERT_EQ(rv.at(x, y, c), base.at(x, 11 - y, c)) << x << "," << y;
            }
      }
}

// At contrast 100 the distance of a channel from its mean doubles, and the result is held to
// 0..255. Red 150 gives 100 + 2 x 50 = 200, and red 30 gives -40, which is held at 0. Green 100
// about 80 gives 120, and blue 50 about 60 gives 40.
TEST(Vnt_Isp_Colour, contrast_about_the_channel_means) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    vnt::tCameraParameter p = neutral(kRgb24);
    p.contrast = 100;
    Processor isp(p, kBayer8, level);
    // The order is red, green-red, green-blue, blue. The two greens differ on purpose: stretching
    // about 70 or 90 alone would give 130 or 110 and not the expected 120.
    isp->SetChannelMeans(100, 70, 90, 60);  // green mean 80
    for (const auto& [red, want] : {std::pair{150, 200}, std::pair{30, 0}}) {
      const Result r = run(isp, mosaic(32, 12, kBayer8, [&](int, int, int& rr, int& g, int& b) { rr = red, g = 100, b = 50; }));
      // A corner, a border column, an inner pixel and the opposite corner, as these take different
      // paths through a kernel and must agree on the stretch.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{13, 6}, std::pair{31, 11}}) {
        EXPECT_EQ(r.at(x, y, 0), want) << x << "," << y;
        EXPECT_EQ(r.at(x, y, 1), 120) << x << "," << y;
        EXPECT_EQ(r.at(x, y, 2), 40) << x << "," << y;
      }
    }
  }
  // 1.5 x (101 - 100) + 100 is 101.5: the vector steps round it to 102 in the interior and
  // in the border rows; the border quads and the basic kernels truncate to 101.
  for (const int level : levels()) {
    vnt::tCameraParameter p = neutral(kRgb24);
    p.contrast = 75;
    Processor isp(p, kBayer8, level);
    isp->SetChannelMeans(100, 100, 100, 100);
    const Result r = run(isp, mosaic(32, 12, kBayer8, [](int, int, int& rr, int& g, int& b) { flat(101, rr, g, b); }));
    const int rounded = level > 4 ? 102 : 101;
    // The first two points are an inner pixel and a border row, the last two the left and right
    // border quads of an inner row pair. The vector level therefore has to show both roundings in
    // a single frame.
    EXPECT_EQ(r.at(10, 5, 0), rounded) << level_name(level);
    EXPECT_EQ(r.at(10, 0, 0), rounded) << level_name(level);
    EXPECT_EQ(r.at(1, 5, 0), 101) << level_name(level);
    EXPECT_EQ(r.at(30, 5, 2), 101) << level_name(level);
  }
  // Grey frames stretch about the green mean.
  for (const int level : levels()) {
    vnt::tCameraParameter p = neutral(kMono8);
    p.contrast = 100;
    Processor isp(p, kMono8, level);
    // Red and blue means of 0 show up if they are mixed in: the green mean is 80 and gives 80 + 2
    // x 20 = 120, whereas the mean of all four, 40, would give 160.
    isp->SetChannelMeans(0, 60, 100, 0);
    EXPECT_TRUE(all_equal(run(isp, frame(16, 8, kMono8, [](int, int) { return 100; })), 120)) << level_name(level);
  }
}

TEST(Vnt_Isp_Colour, green_balance_of_the_vector_kernels) {
  struct Case {
    const char* name;
    int gr, r, b, gb;
    int vector_green;  // at a green-red site inside the frame
    int basic_green;   // (Gr + 4 Gb) / 5 there
  };
  // In each case the vector result is the mean of the two greens rounded up: 205 and 150 give (355
  // + 1) >> 1 = 178. The basic result weighs the four neighbouring greens and truncates: (205 + 4
  // x 150) / 5 = 161. The names describe the quad, as the balance depends on how near the greens
  // are to each other.
  const Case cases[] = {
      {"close greens", 60, 100, 150, 66, 63, 64},
      {"apart greens", 60, 100, 150, 80, 70, 76},
      {"bright quad", 205, 210, 220, 150, 178, 161},
      {"grey red and blue", 95, 100, 105, 130, 113, 123},
  };
  for (const Case& c : cases)
    for (const int level : levels()) {
      SCOPED_TRACE(std::string(level_name(level)) + " " + c.name);
      Processor isp(neutral(kRgb24), kBayer8, level);
      const Frame f = frame(32, 12, kBayer8, [&](int x, int y) {
        return y % 2 == 0 ? (x % 2 == 0 ? c.gr : c.r) : (x % 2 == 0 ? c.b : c.gb);
      });
      const Result r = run(isp, f);
      EXPECT_EQ(r.at(10, 4, 1), level > 4 ? c.vector_green : c.basic_green);
      // The vector mean is the same seen from either green, so one number serves both sites.
      // `basic_green` is worked out for the green-red site and is not used here.
      if (level > 4) {
        EXPECT_EQ(r.at(11, 5, 1), c.vector_green);  // the green-blue site too
      }
    }
}

TEST(Vnt_Isp_Colour, border_rows_and_border_quads) {
  // Quads of Gr 40, R 200, B 20, Gb 100: the vector border rows give each row its own green,
  // the basic ones and every border quad the mean at the red and blue sites.
  const Frame f = frame(32, 12, kBayer8, [](int x, int y) { return y % 2 == 0 ? (x % 2 == 0 ? 40 : 200) : (x % 2 == 0 ? 20 : 100); });
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    Processor isp(neutral(kRgb24), kBayer8, level);
    const Result r = run(isp, f);
    const bool vec = level > 4;
    // Each value is the first row of a border pair, so rows 0, 1, 10 and 11 are covered. Columns
    // 0, 1, 30 and 31 are corners: in the vector form they follow the border row rule and not that
    // of the border quads.
    for (const int y0 : {0, 10}) {  // border rows
      for (const int x : {0, 1, 14, 15, 30, 31}) {
        EXPECT_EQ(r.at(x, y0, 0), 200);
        EXPECT_EQ(r.at(x, y0, 2), 20);
        // In the basic form a green site keeps its own sample and the red site beside it takes (40
        // + 100) / 2 = 70. The next row has its sites the other way round, blue at even columns,
        // so the two results swap there.
        EXPECT_EQ(r.at(x, y0, 1), vec ? 40 : (x % 2 == 0 ? 40 : 70)) << x << "," << y0;
        EXPECT_EQ(r.at(x, y0 + 1, 1), vec ? 100 : (x % 2 == 0 ? 70 : 100)) << x << "," << y0 + 1;
      }
    }
    // No branch on the level: both forms must give the same result in these quads, so the vector
    // kernel may not run its own mix up to the edge.
    for (const int x0 : {0, 30}) {  // border quads of an inner row pair
      EXPECT_EQ(r.at(x0, 4, 1), 40);
      EXPECT_EQ(r.at(x0 + 1, 4, 1), 70);
      EXPECT_EQ(r.at(x0, 5, 1), 70);
      EXPECT_EQ(r.at(x0 + 1, 5, 1), 100);
      EXPECT_EQ(r.at(x0 + 1, 5, 0), 200);
      EXPECT_EQ(r.at(x0, 4, 2), 20);
    }
    // Inside: red at a red site is its sample, green at a green-red site its own mix.
    EXPECT_EQ(r.at(11, 4, 0), 200);
    // The vector form gives 70, the plain mean, and the basic form 440 / 5 = 88, because four of
    // its five samples are the neighbouring 100.
    EXPECT_EQ(r.at(10, 4, 1), vec ? (40 + 100) / 2 : (40 + 400) / 5);
  }
}

TEST(Vnt_Isp_Colour, sharpening) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    vnt::tCameraParameter p = neutral(kRgb24);
    p.sharpness = 25;
    Processor sharp(p, kBayer8, level);
    Processor plain(neutral(kRgb24), kBayer8, level);
    // A sample equal to its local mean keeps its value: ramps stay as they are.
    const Frame ramp = mosaic(40, 12, kBayer8, [](int x, int, int& r, int& g, int& b) { r = 40 + 4 * x, g = 100 + 2 * x, b = 200 - 3 * x; });
    // On a straight ramp the neighbours left and right cancel out, so the mean is the sample
    // itself. The slopes keep all channels within 0..255 over the 40 columns (red ends at 196,
    // blue at 83); a clamped value would bend the ramp and break the equality.
    EXPECT_EQ(run(sharp, ramp).out, run(plain, ramp).out);
    // A red sample of 120 on a field of 100: basic 120 + (120 - 102) x 1.28, vector with
    // the sixteen-sample mean 102 and a gain of 1.0.
    const Frame spike = frame(32, 16, kBayer8, [](int x, int y) { return x == 13 && y == 6 ? 120 : 100; });
    // The vector mean counts the centre twice: (2 x 120 + 14 x 100) >> 4 = 1640 >> 4 = 102. The
    // sample is 18 above it, which gives 138 at a gain of 1.0. The basic gain gives 120 + 23.04,
    // truncated to 143.
    EXPECT_EQ(run(sharp, spike).at(13, 6, 0), level > 4 ? 138 : 143);
    EXPECT_EQ(run(plain, spike).at(13, 6, 0), 120);
  }
}

TEST(Vnt_Isp_Colour, layouts) {
  // Every colour layout carries the same pixels as BGR, in its own byte order.
  for (const int level : levels())
    for (const int mirror : {0, 1})
      for (const bool mono_sensor : {false, true}) {
        SCOPED_TRACE(std::string(level_name(level)) + (mirror ? " mirrored" : "") + (mono_sensor ? " mono" : ""));
        vnt::tCameraParameter p = neutral(kBgr24);
        p.mirrorHorizontal = mirror;
        // The width of 54 is three groups of 16 and 6 columns more, so both the packed groups and
        // the leftover pixels are written in each layout.
        const Frame f = mosaic(54, 8, kBayer8, busy);
        Processor ref(p, kBayer8, level, mono_sensor);
        const Result bgr = run(ref, f);
        for (const uint32_t out : kColourLayouts) {
          p.ispOutFormat = out;
          Processor isp(p, kBayer8, level, mono_sensor);
          const Result r = run(isp, f);
          ASSERT_EQ(r.status, 0);
          // channel() undoes the byte order of `out`, while 2 - c reads the same colour from the
          // BGR reference. Alpha is left to its own test.
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 54; ++x)
              for (int c = 0; c < 3; ++c) ASSERT_EQ(channel(r, out, x, y, c), bgr.at(x, y, 2 - c)) << out << " " << x << "," << y;
        }
      }
}

TEST(Vnt_Isp_Colour, grey_input_to_every_layout) {
  for (const int level : levels())
    for (const uint32_t in : {kMono8, kMono12, kMono16})
      for (const uint32_t out : {kMono8, kRgb24, kBgr24, kRgba32, kBgra32, kMono12, kMono16}) {
        SCOPED_TRACE(std::string(level_name(level)) + " " + std::to_string(in) + " to " + std::to_string(out));
        const int top = in == kMono8 ? 255 : in == kMono12 ? 4095 : 65535;
        const Frame f = frame(38, 8, in, [&](int x, int y) { return (x * 997 + y * 131) % (top + 1); });
        Processor isp(neutral(out), in, level);
        const Result r = run(isp, f);
        ASSERT_EQ(r.status, 0);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 38; ++x) {
            const int v = f.sample(x, y);
            // Two-byte outputs take the sample as it is, without scaling to the new depth, and
            // only limit it to the output's top. A sample of 200 from Mono8 stays 200 in Mono16,
            // while 36889 from Mono16 becomes 4095 in Mono12. Byte outputs drop the low bits
            // instead: 4000 >> 4 is 250.
            if (out == kMono12 || out == kMono16) {
              ASSERT_EQ(r.word(x, y), std::min(v, out == kMono12 ? 4095 : 65535)) << x << "," << y;
            } else {
              for (int c = 0; c < std::min(r.bpp, 3); ++c) ASSERT_EQ(r.at(x, y, c), v >> shift_of(in)) << x << "," << y;
            }
          }
      }
  // With sharpening and contrast, the vector kernel's 2-byte output is the basic kernel's.
  vnt::tCameraParameter p = neutral(kMono16);
  p.sharpness = 40;
  p.contrast = 70;
  const Frame f = frame(38, 10, kMono12, [](int x, int y) { return (x * 331 + y * 97) % 4096; });
  // Both forms get the same parameters and means, and the whole buffers are compared, so here,
  // unlike in the colour kernels, the two must agree in rounding and at the borders.
  Processor basic(p, kMono12, 4), vector(p, kMono12, CameraISP::ProcessorVectorLevel());
  basic->SetChannelMeans(0, 100, 120, 0);
  vector->SetChannelMeans(0, 100, 120, 0);
  EXPECT_EQ(run(basic, f).out, run(vector, f).out);
  // The basic kernel stretches twelve-bit samples about the green mean at twelve bits.
  p.contrast = 100;
  p.sharpness = 0;
  p.ispOutFormat = kMono16;
  Processor deep(p, kMono12, 4);
  deep->SetChannelMeans(0, 100, 100, 0);
  // The channel means are given at eight bits, so the pivot is the green mean 100 << 4 = 1600. The
  // sample 2008 lies 408 above it and comes out as 2416, which is below the limit of 4095.
  EXPECT_EQ(run(deep, frame(8, 8, kMono12, [](int, int) { return 2008; })).word(3, 3), 1600 + 2 * 408);
}

// ----- The vector steps against their scalar rules ---------------------------------------

namespace {

// Both bounds can occur. The kRowPad entries past `w` are random too, so a step whose result
// depends on them, or which writes there, differs from its scalar form when whole rows are
// compared.
std::vector<int16_t> row_of(int w, std::mt19937& rng, int lo, int hi) {
  std::vector<int16_t> r(static_cast<size_t>(w + step::kRowPad));
  for (auto& v : r) v = static_cast<int16_t>(lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)));
  return r;
}

}  // namespace

TEST(Vnt_Isp_Vector_Steps, equal_the_scalar_rules) {
  if (CameraISP::ProcessorVectorLevel() <= 4) GTEST_SKIP() << "no vector steps on this processor";
  // A fixed seed makes every run draw the same values, so a failure comes back. All draws share
  // this generator: adding or moving one changes the data of everything after it.
  std::mt19937 rng(5);
  // The widths are even because a row is made of two-sample quads. They run from less than one
  // group of 8 through exact multiples to those with a remainder.
  for (const int w : {4, 8, 10, 16, 22, 30, 38, 64, 70}) {
    SCOPED_TRACE(w);
    for (int round = 0; round < 20; ++round) {
      // Values near the thresholds of the green balance.
      const int lo = round % 2 == 0 ? 0 : 180, hi = round % 2 == 0 ? 255 : 235;
      std::vector<int16_t> up = row_of(w, rng, lo, hi), dn = row_of(w, rng, lo, hi);
      // Random greens are seldom near each other, so every third round sets each green of the
      // lower row within 10 of the upper one in its quad. That makes the averaging of close greens
      // run often.
      if (round % 3 == 0)
        for (int x = 0; x < w; x += 2) dn[static_cast<size_t>(x + 1)] = static_cast<int16_t>(std::clamp(up[static_cast<size_t>(x)] + static_cast<int>(rng() % 21) - 10, 0, 255));
      // The two entries past the end repeat the last quad of the lower row. This must come after
      // the greens are changed above, or the copy would be stale, and before the rows are copied
      // below, so that both forms start from the same data.
      dn[static_cast<size_t>(w)] = dn[static_cast<size_t>(w - 2)];
      dn[static_cast<size_t>(w + 1)] = dn[static_cast<size_t>(w - 1)];
      step::Frame f;
      // Matrix entries run from -8191 to 8191, so negative sums and sums above 255 both occur and
      // the limits of the correction are tested.
      for (int& m : f.m) m = static_cast<int>(rng() % 16383) - 8191;
      f.gR = static_cast<int>(rng() % 65536);
      f.gG = static_cast<int>(rng() % 400);
      f.gB = static_cast<int>(rng() % 300);
      f.aVec = static_cast<int>(rng() % 130);
      f.fVec = std::min(f.aVec + 128, 255);
      // Rounds 1, 5, 9 and so on use a black level from -8 to 31, the others none; a negative
      // level raises the samples.
      f.blackLevel = round % 4 == 1 ? static_cast<int>(rng() % 40) - 8 : 0;
      auto up2 = up, dn2 = dn;
      // One vector step does the work of the scalar calls below it, in their order: balance, black
      // level on both rows, then the colour matrix. Swapping the scalar calls would change the
      // reference, as the balance compares samples from before the black level.
      step::balance_and_correct_vector(up.data(), dn.data(), w, f);
      step::green_balance_scalar(up2.data(), dn2.data(), 0, w);
      step::black_level(up2.data(), w, f.blackLevel);
      step::black_level(dn2.data(), w, f.blackLevel);
      step::colour_correct_scalar(up2.data(), dn2.data(), 0, w, f);
      ASSERT_EQ(up, up2);
      ASSERT_EQ(dn, dn2);

      // Hot pixels: the vector pre-test leaves each row as the scalar rule does, next to hot
      // samples and runs of them too.
      for (const int s : {1, 2}) {
        // The eight entries past `w` are filled and compared as well, so a vector write beyond the
        // row is caught.
        std::vector<uint8_t> a8(static_cast<size_t>(w) + 8), b8(a8.size()), c8(a8.size());
        std::vector<uint16_t> a16(a8.size()), b16(a8.size()), c16(a8.size());
        for (size_t i = 0; i < a8.size(); ++i) {
          // About one sample in five is hot, from 100 to 255, and the rest lie between 40 and 69.
          // Hot neighbours therefore occur often, which is where a sample corrected earlier
          // affects the next test.
          const auto spot = [&] { return static_cast<int>(rng() % 5 == 0 ? 100 + rng() % 156 : 40 + rng() % 30); };
          a8[i] = static_cast<uint8_t>(spot());
          b8[i] = static_cast<uint8_t>(spot());
          c8[i] = static_cast<uint8_t>(spot());
          a16[i] = static_cast<uint16_t>(a8[i] * (round + 1));
          b16[i] = static_cast<uint16_t>(b8[i] * (round + 1));
          c16[i] = static_cast<uint16_t>(c8[i] * (round + 1));
        }
        // The middle row is corrected in place, so the scalar form needs its copy before the
        // vector step runs. The range from s to w - s keeps the neighbours at distance s inside
        // the row.
        auto b8s = b8;
        auto b16s = b16;
        step::hot_pixels_vector(a8.data(), b8.data(), c8.data(), s, w - s, s);
        step::hot_pixels<uint8_t>(a8.data(), b8s.data(), c8.data(), s, w - s, s, true);
        ASSERT_EQ(b8, b8s) << "s " << s;
        step::hot_pixels_vector(a16.data(), b16.data(), c16.data(), s, w - s, s);
        step::hot_pixels<uint16_t>(a16.data(), b16s.data(), c16.data(), s, w - s, s, true);
        ASSERT_EQ(b16, b16s) << "s " << s;
      }

      // Sharpening by the vector rule: 16-sample mean, gain k / 128.
      for (const int s : {1, 2}) {
        const int k = static_cast<int>(rng() % 700) - 100;
        const auto a = row_of(w, rng, 0, 255), b = row_of(w, rng, 0, 255), c = row_of(w, rng, 0, 255);
        std::vector<int16_t> out(static_cast<size_t>(w));
        step::sharpen_row_vector(a.data(), b.data(), c.data(), out.data(), w, s, k);
        for (int x = 0; x < w; ++x) {
          int want = b[static_cast<size_t>(x)];
          const bool inside = [&] {
            // Groups of 8 start at 2s and need 2s samples to their right; the other samples are
            // copied. With w = 22 and s = 1 the groups start at 2 and 10, so columns 2 to 17 are
            // sharpened. With w = 10 and s = 2 there is no group at all.
            for (int g = 2 * s; g + 8 + 2 * s <= w; g += 8)
              if (x >= g && x < g + 8) return true;
            return false;
          }();
          if (inside) {
            // Starting from the centre makes sixteen terms with the fifteen of the loop, so that
            // >> 4 divides exactly by their number.
            int sum = b[static_cast<size_t>(x)];
            for (const auto* row : {&a, &b, &c})
              for (const int d : {-2 * s, -s, 0, s, 2 * s}) sum += (*row)[static_cast<size_t>(x + d)];
            const int v = b[static_cast<size_t>(x)];
            const int diff = std::clamp(v - (sum >> 4), -255, 255);
            // The shift rounds down for negative products too: a difference of 10 with k = -100
            // gives -1000 >> 7 = -8, where a division by 128 would give -7.
            want = std::clamp(v + ((diff * k) >> 7), 0, 255);
          }
          ASSERT_EQ(out[static_cast<size_t>(x)], want) << "s " << s << " x " << x;
        }
      }

      // Demosaic of an inner row pair and of border rows.
      const auto P = row_of(w, rng, 0, 255), U = row_of(w, rng, 0, 255), L = row_of(w, rng, 0, 255), N = row_of(w, rng, 0, 255);
      // One buffer holds three planes of two rows, each row w + 16 bytes long. The gaps start at
      // zero in both buffers and are compared too, so a vector store that runs past `w` shows up.
      std::vector<uint8_t> pa(6 * static_cast<size_t>(w + 16)), pb(pa.size());
      const auto planes = [&](std::vector<uint8_t>& v) {
        uint8_t* d = v.data();
        const size_t W = static_cast<size_t>(w + 16);
        return step::Planes{{d, d + W}, {d + 2 * W, d + 3 * W}, {d + 4 * W, d + 5 * W}};
      };
      step::demosaic_pair_vector(P.data(), U.data(), L.data(), N.data(), w, planes(pa));
      const step::Planes qb = planes(pb);
      // The vector step fills the whole row pair, while the scalar form puts it together from a
      // left border quad, the inner quads and a right border quad. The right one goes last, so
      // that the border rule decides what stands at w - 2.
      step::DemosaicBorder2(U.data(), L.data(), 0, qb);
      step::demosaic_quads_scalar(P.data(), U.data(), L.data(), N.data(), 2, w, qb);
      step::DemosaicBorder2(U.data(), L.data(), w - 2, qb);
      ASSERT_EQ(pa, pb);
      // The buffers are not cleared: they were just found equal, so whatever the border step
      // leaves alone is still the same in both.
      step::border_rows_vector(U.data(), L.data(), w, planes(pa));
      step::border_rows_vector_scalar(U.data(), L.data(), 0, w, planes(pb));
      ASSERT_EQ(pa, pb);

      // Contrast, grey and packing.
      std::vector<uint8_t> plane(static_cast<size_t>(w)), r8(plane.size()), g8(plane.size()), b8(plane.size());
      for (size_t i = 0; i < plane.size(); ++i) {
        plane[i] = static_cast<uint8_t>(rng());
        r8[i] = static_cast<uint8_t>(rng());
        g8[i] = static_cast<uint8_t>(rng());
        b8[i] = static_cast<uint8_t>(rng());
      }
      const int pivot = static_cast<int>(rng() % 256);
      const float factor = static_cast<float>(rng() % 400) / 100.0f;
      uint8_t table[256];
      step::build_contrast_table_rounded(table, pivot, factor);
      auto stretched = plane;
      // The vector step calculates each pixel, and the rounded table gives the same rule value by
      // value. Factors from 0.00 to 3.99 cover flattening to the pivot as well as results that go
      // far beyond 0..255.
      step::Contrast_SSE(stretched.data(), 0, w, pivot, factor);
      for (int x = 0; x < w; ++x) ASSERT_EQ(stretched[static_cast<size_t>(x)], table[plane[static_cast<size_t>(x)]]);
      std::vector<uint8_t> ya(plane.size()), yb(plane.size());
      step::grey_from_rgb_vector(r8.data(), g8.data(), b8.data(), ya.data(), w);
      step::grey_from_rgb_basic(r8.data(), g8.data(), b8.data(), yb.data(), w);
      ASSERT_EQ(ya, yb);
      using step::Layout;
      for (const Layout l : {Layout::Rgb24, Layout::Bgr24, Layout::Rgba32, Layout::Bgra32, Layout::Grey8})
        for (const bool mirror : {false, true}) {
          // Four bytes per pixel fit the largest layout. With the smaller ones the end of the
          // buffer stays zero unless a step writes too far, and the comparison of whole buffers
          // shows that.
          std::vector<uint8_t> oa(4 * plane.size(), 0), ob(oa.size(), 0);
          if (l != Layout::Grey8) {
            step::emit_rgb_vector(r8.data(), g8.data(), b8.data(), w, oa.data(), l, mirror);
            step::emit_rgb_basic(r8.data(), g8.data(), b8.data(), w, ob.data(), l, mirror);
            ASSERT_EQ(oa, ob) << static_cast<int>(l) << " " << mirror;
          }
          // Grey is written over the colour result in the same buffers, which were equal before,
          // so a difference can come from the grey steps alone. For Grey8 this is the first write.
          step::emit_grey_vector(ya.data(), w, oa.data(), l, mirror);
          step::emit_grey_basic(ya.data(), w, ob.data(), l, mirror);
          ASSERT_EQ(oa, ob) << static_cast<int>(l) << " " << mirror;
        }
    }
  }
}
