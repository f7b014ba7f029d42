// The image processor's kernels that keep the Bayer mosaic (8, 12 and 16 bits), and the
// conversion of YUV 4:2:2.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Isp_Test_Support.h"

using namespace isp_test;
using vnt::CameraISP;

namespace {

// The seed fixes the whole sequence, so each instruction level is fed the same samples. The modulo
// by max + 1 makes max itself reachable: 255 gives values from 0 to 255.
Frame noise(int w, int h, uint32_t format, int max, uint32_t seed) {
  std::mt19937 rng(seed);
  return frame(w, h, format, [&](int, int) { return static_cast<int>(rng() % static_cast<uint32_t>(max + 1)); });
}

// One quad (Gr, R / B, Gb) repeated over a frame.
Frame quads(uint32_t format, int gr, int r, int b, int gb) {
  // Even rows alternate Gr and R, odd rows B and Gb. With even x and y, (x, y) is therefore Gr, (x
  // + 1, y) R, (x, y + 1) B and (x + 1, y + 1) Gb, which is how the checks below pick their
  // samples.
  return frame(8, 8, format, [&](int x, int y) { return y % 2 == 0 ? (x % 2 == 0 ? gr : r) : (x % 2 == 0 ? b : gb); });
}

}  // namespace

TEST(Vnt_Isp_Raw, neutral_settings_copy_and_widen) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    // A width of 34 is no multiple of 4, 8, 16 or 32, so a kernel working in such blocks has a
    // remainder to finish at the end of each row.
    const Frame in = noise(34, 12, kBayer8, 255, 1);
    Processor copy(neutral(kBayer8), kBayer8, level);
    const Result a = run(copy, in);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, in.bytes);
    // Widening multiplies by 16 and does not stretch the range: 255 becomes 4080, not 4095.
    Processor widen(neutral(kBayer12), kBayer8, level);
    const Result b = run(widen, in);
    ASSERT_EQ(b.status, 0);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 34; ++x) ASSERT_EQ(b.word(x, y), 16 * in.sample(x, y)) << x << "," << y;
    const Frame twelve = noise(34, 12, kBayer12, 4095, 2);
    Processor same(neutral(kBayer12), kBayer12, level);
    EXPECT_EQ(run(same, twelve).out, twelve.bytes);
    const Frame sixteen = noise(34, 12, kBayer16, 65535, 3);
    Processor deep(neutral(kBayer16), kBayer16, level);
    EXPECT_EQ(run(deep, sixteen).out, sixteen.bytes);
  }
}

TEST(Vnt_Isp_Raw, ranges_and_clamps) {
  // The gains stand in the order R, G, B and 128 is unity; the input and expected quads stand in
  // the order Gr, R, B, Gb. In "12To12 gains" the green gain 100 turns 1000 into 1000 * 100 / 128
  // = 781, and the red gain 256 turns 3000 into 6000, which is limited to 4095. In "12To8" the
  // division by 16 drops the fraction, so 16 and 31 both give 1.
  struct Case {
    const char* name;
    uint32_t in, out;
    int gr, r, b, gb;  // input quad
    int gains[3];
    int expect[4];
  };
  const Case cases[] = {
      // Samples above twelve bits are limited to 4095 by the white balance.
      {"12To12 above range", kBayer12, kBayer12, 5000, 4095, 0, 65535, {128, 128, 128}, {4095, 4095, 0, 4095}},
      {"12To12 gains", kBayer12, kBayer12, 1000, 3000, 3000, 4000, {256, 100, 64}, {781, 4095, 1500, 3125}},
      {"12To8", kBayer12, kBayer8, 4095, 16, 31, 5000, {128, 128, 128}, {255, 1, 1, 255}},
      {"16To16 gains", kBayer16, kBayer16, 40000, 100, 65535, 1, {256, 128, 128}, {40000, 200, 65535, 1}},
      {"8To8 gains", kBayer8, kBayer8, 200, 200, 200, 10, {400, 128, 32}, {200, 255, 50, 10}},
  };
  for (const int level : levels())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(level_name(level)) + " " + c.name);
      Processor isp(neutral(c.out), c.in, level);
      const Result r = run(isp, quads(c.in, c.gr, c.r, c.b, c.gb), c.gains[0], c.gains[1], c.gains[2]);
      ASSERT_EQ(r.status, 0);
      // Outputs of 12 and 16 bits take two bytes a sample and must be read as words; reading them
      // with at() would compare single bytes.
      const bool words = bytes_of(c.out) == 2;
      const auto v = [&](int x, int y) { return words ? r.word(x, y) : r.at(x, y); };
      // Column 2 and row 4 are even, so these four positions are one whole quad in the order Gr,
      // R, B, Gb, the order of expect.
      EXPECT_EQ(v(2, 4), c.expect[0]);
      EXPECT_EQ(v(3, 4), c.expect[1]);
      EXPECT_EQ(v(2, 5), c.expect[2]);
      EXPECT_EQ(v(3, 5), c.expect[3]);
    }
}

TEST(Vnt_Isp_Raw, colour_matrix_saturation_and_brightness) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    // The red and blue rows take the mean green, each green site its own.
    vnt::tCameraParameter p = neutral(kBayer8);
    // Rows and columns are R, G, B and 256 stands for one. The mean green is (100 + 140) / 2 =
    // 120, so red becomes 50 + 120 / 2 = 110 and blue 60 + 120 / 2 = 120.
    const int m[9] = {256, 128, 0, 0, 256, 0, 0, 128, 256};
    std::copy(std::begin(m), std::end(m), p.colorMatrix);
    Processor mixed(p, kBayer8, level);
    Result r = run(mixed, quads(kBayer8, 100, 50, 60, 140));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.at(4, 2), 100);  // Gr
    EXPECT_EQ(r.at(5, 2), 110);  // R + mean green / 2
    EXPECT_EQ(r.at(4, 3), 120);  // B + mean green / 2
    EXPECT_EQ(r.at(5, 3), 140);  // Gb

    // Saturation 0 and grey output keep the identity matrix, not a grey image.
    const int strong[9] = {400, -100, -44, -60, 380, -64, -30, -90, 376};
    // Each row sums to 256, so grey would pass unchanged; the noise frame is what would show this
    // matrix if it were applied.
    std::copy(std::begin(strong), std::end(strong), p.colorMatrix);
    const Frame in = noise(16, 8, kBayer8, 255, 4);
    // Each pass changes one setting on a fresh copy of p, so the two ways of switching the matrix
    // off are checked apart from each other.
    for (const bool saturation_zero : {true, false}) {
      vnt::tCameraParameter q = p;
      (saturation_zero ? q.saturation : q.monochrome) = saturation_zero ? 0 : 1;
      Processor plain(q, kBayer8, level);
      EXPECT_EQ(run(plain, in).out, in.bytes) << saturation_zero;
    }
    // Saturation 200 adds 72 to the diagonal and takes 36 from the rest.
    vnt::tCameraParameter s = neutral(kBayer8);
    s.saturation = 200;
    Processor saturated(s, kBayer8, level);
    r = run(saturated, quads(kBayer8, 100, 50, 60, 140));
    // The green site uses its own value 100, not the mean: (-1800 + 32800 - 2160) >> 8 = 112. The
    // diagonal 328 less twice 36 is again 256, so saturation leaves grey as it is.
    EXPECT_EQ(r.at(2, 2), (-36 * 50 + 328 * 100 - 36 * 60) >> 8);
    // The red site takes the mean green 120: (16400 - 4320 - 2160) >> 8 = 38.
    EXPECT_EQ(r.at(3, 2), (328 * 50 - 36 * 120 - 36 * 60) >> 8);
  }
}

TEST(Vnt_Isp_Raw, brightness_lost_to_low_gains_is_given_back) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    Processor isp(neutral(kBayer8), kBayer8, level);
    // 100/128/100: W = 29700, factor 109.
    Result r = run(isp, quads(kBayer8, 100, 100, 100, 100), 100, 128, 100);
    EXPECT_EQ(r.at(0, 0), 109);
    // The gain is applied first and its fraction dropped, then the factor: 100 * 100 / 128 = 78,
    // and 78 * 109 / 100 = 85. Doing both in one step could round differently.
    EXPECT_EQ(r.at(1, 0), 78 * 109 / 100);
    // 64/64/64: factor 150.
    r = run(isp, quads(kBayer8, 100, 100, 100, 100), 64, 64, 64);
    // The gain 64 halves 100 to 50, and the factor of 150 percent brings it to 75, so the loss is
    // given back only in part.
    EXPECT_EQ(r.at(0, 0), 75);
    EXPECT_EQ(r.at(1, 1), 75);
    // Unit gains: nothing.
    r = run(isp, quads(kBayer8, 100, 100, 100, 100));
    EXPECT_EQ(r.at(1, 1), 100);
  }
}

TEST(Vnt_Isp_Raw, sharpening_and_contrast) {
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    // A sample of 100 among same-colour neighbours of 80.
    const Frame f = frame(16, 16, kBayer8, [](int x, int y) { return x == 7 && y == 8 ? 100 : 80; });
    // The weight is 128 * sharpness / 25 in integers. Sharpness 25 gives 128 and adds the whole
    // difference, 100 + 20 = 120. Sharpness 5 gives 25, and 25 * 20 >> 7 = 3 makes 103.
    for (const auto& [sharpness, expect] : {std::pair{25, 120}, std::pair{5, 103}}) {
      vnt::tCameraParameter p = neutral(kBayer8);
      p.sharpness = sharpness;
      Processor isp(p, kBayer8, level);
      const Result r = run(isp, f);
      EXPECT_EQ(r.at(7, 8), expect) << sharpness;
      // This flat sample has the bright one among its neighbours, so its mean is 82 and it is
      // pushed down: by 2 to 78 at sharpness 25, and by 1 to 79 at sharpness 5, since -50 >> 7
      // rounds down to -1.
      EXPECT_EQ(r.at(9, 8), 80 + ((128 * sharpness / 25 * (80 - 82)) >> 7)) << sharpness;
    }
    // Quads of the first and last rows and columns of quads are never sharpened.
    vnt::tCameraParameter p = neutral(kBayer8);
    p.sharpness = 50;
    Processor isp(p, kBayer8, level);
    // One bright sample lies in each border: quad column 0, quad column 7, quad row 0 and quad row
    // 7. At sharpness 50 the weight is 256, so a sharpened 200 among 80s would run into 255 and be
    // noticed.
    const Frame edges = frame(16, 16, kBayer8, [](int x, int y) {
      return (x == 1 && y == 6) || (x == 14 && y == 9) || (x == 6 && y == 0) || (x == 9 && y == 15) ? 200 : 80;
    });
    const Result r = run(isp, edges);
    EXPECT_EQ(r.at(1, 6), 200);
    EXPECT_EQ(r.at(14, 9), 200);
    EXPECT_EQ(r.at(6, 0), 200);
    EXPECT_EQ(r.at(9, 15), 200);

    // Contrast 100 doubles the distance from the middle of the range.
    vnt::tCameraParameter c = neutral(kBayer8);
    // Contrast 50 is the neutral value. At 100, 192 goes to 128 + 2 * 64 = 256 and is limited to
    // 255, 100 goes to 128 - 56 = 72, and 20 falls below zero and is limited to 0.
    c.contrast = 100;
    Processor stretched(c, kBayer8, level);
    const Result s = run(stretched, quads(kBayer8, 192, 100, 128, 20));
    EXPECT_EQ(s.at(0, 0), 255);
    EXPECT_EQ(s.at(1, 0), 72);
    EXPECT_EQ(s.at(0, 1), 128);
    EXPECT_EQ(s.at(1, 1), 0);
    c.ispOutFormat = kBayer12;
    // The middle of twelve bits is 2048: 3000 gives 2048 + 2 * 952 = 3952, while 1000 gives -48
    // and is limited to 0.
    Processor twelve(c, kBayer12, level);
    const Result t = run(twelve, quads(kBayer12, 3000, 1000, 2048, 2100));
    EXPECT_EQ(t.word(0, 0), 3952);
    EXPECT_EQ(t.word(1, 0), 0);
    EXPECT_EQ(t.word(1, 1), 2152);
    c.contrast = 65;
    c.ispOutFormat = kBayer16;
    Processor sixteen(c, kBayer16, level);
    // Contrast 65 scales by 65 / 50 = 1.3: 7232 * 1.3 + 32768 = 42169.6, and the cast drops the
    // fraction.
    EXPECT_EQ(run(sixteen, quads(kBayer16, 40000, 1, 2, 3)).word(0, 0), static_cast<int>((40000 - 32768) * 1.3 + 32768));
  }
}

TEST(Vnt_Isp_Raw, vector_and_basic_levels_agree) {
  // The raw kernels are one rule; the vector steps only run it faster.
  std::mt19937 rng(11);
  // Twenty-four rounds run through the five format pairs at least four times each. The other
  // settings follow round modulo 2, 3 and 4, so they meet the pairs in changing combinations.
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const uint32_t pairs[][2] = {{kBayer8, kBayer8}, {kBayer8, kBayer12}, {kBayer12, kBayer12},
                                 {kBayer12, kBayer8}, {kBayer16, kBayer16}};
    const auto& pair = pairs[round % 5];
    vnt::tCameraParameter p = neutral(pair[1]);
    for (int i = 0; i < 9; ++i) p.colorMatrix[i] = static_cast<int>(rng() % 700) - 200;
    p.saturation = static_cast<int>(rng() % 256);
    p.contrast = round % 3 == 0 ? 50 : static_cast<int>(rng() % 120);
    p.sharpness = round % 4 == 0 ? static_cast<int>(rng() % 60) : 0;
    p.gamma = round % 2 == 0 ? 100 : 40 + static_cast<int>(rng() % 200);
    // Values in a braced list are evaluated from left to right, so the generator hands out the
    // three gains in a fixed order and a failing round can be repeated.
    const int gains[3] = {static_cast<int>(rng() % 400), static_cast<int>(rng() % 400), static_cast<int>(rng() % 400)};
    // Twelve-bit input goes up to 4200, past 4095, so that both kernels must also agree on the
    // limiting.
    const int max = pair[0] == kBayer8 ? 255 : pair[0] == kBayer12 ? 4200 : 65535;
    const Frame in = noise(38 + 2 * (round % 4), 10, pair[0], max, 100 + static_cast<uint32_t>(round));
    // Level 4 is the basic path. On a processor that reports level 4 the two objects are set up
    // alike, and the comparison then says nothing about vector code.
    Processor basic(p, pair[0], 4), vector(p, pair[0], CameraISP::ProcessorVectorLevel());
    const Result a = run(basic, in, gains[0], gains[1], gains[2]);
    const Result b = run(vector, in, gains[0], gains[1], gains[2]);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(Vnt_Isp_Yuv, both_formula_sets) {
  if (CameraISP::ProcessorVectorLevel() <= 4) GTEST_SKIP() << "YUV frames need the vector kernels";
  // The last two colours are chosen so that the formula sets disagree by a step or two, as in
  // green 125 against 124, which shows which set a format went through. The third also drives red
  // past 255.
  struct Pixel {
    int y, u, v;
    int integer[3], floating[3];  // R, G, B
  };
  const Pixel pixels[] = {{128, 128, 128, {128, 128, 128}, {128, 128, 128}},
                          {100, 200, 60, {4, 125, 227}, {5, 124, 227}},
                          {250, 30, 240, {255, 204, 75}, {255, 203, 77}}};
  struct Layout {
    uint32_t format;
    bool integer;
    int r, g, b, bytes;
  };
  // The numbers are the byte positions of R, G and B and the bytes in a pixel. RGB24 and BGRA32
  // expect the integer set, BGR24 and RGBA32 the floating one.
  const Layout layouts[] = {{kRgb24, true, 0, 1, 2, 3}, {kBgra32, true, 2, 1, 0, 4},
                            {kBgr24, false, 2, 1, 0, 3}, {kRgba32, false, 0, 1, 2, 4}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.format);
    Processor isp(neutral(l.format), kYuv, 6);
    for (const Pixel& px : pixels) {
      // Each group U, Y0, V, Y1 gives two pixels of the same colour.
      const Frame f = frame(8, 4, kYuv, [&](int x, int) {
        const int at = x % 2;  // words: (Y0 << 8 | U), (Y1 << 8 | V)
        // Even words carry U in the low byte and odd words V. For the colour 100, 200, 60 the pair
        // is 100 << 8 | 200 and 100 << 8 | 60.
        return at == 0 ? (px.y << 8 | px.u) : (px.y << 8 | px.v);
      });
      const Result r = run(isp, f);
      ASSERT_EQ(r.status, 0);
      const int* want = l.integer ? px.integer : px.floating;
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(r.at(x, 3, l.r), want[0]) << px.y;
        EXPECT_EQ(r.at(x, 3, l.g), want[1]) << px.y;
        EXPECT_EQ(r.at(x, 3, l.b), want[2]) << px.y;
        if (l.bytes == 4) {
          EXPECT_EQ(r.at(x, 3, 3), 255);
        }
      }
    }
    // Monochrome: Y in the three colour bytes, alpha still 255.
    isp->SetMonochrome(1);
    // U and V lie far from the neutral 128, so any chroma that leaked in would change the bytes.
    // The two Y values of a pair differ, which shows that each pixel keeps its own.
    const Frame grey = frame(8, 4, kYuv, [](int x, int) { return x % 2 == 0 ? (90 << 8 | 10) : (200 << 8 | 250); });
    const Result r = run(isp, grey);
    ASSERT_EQ(r.status, 0);
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r.at(0, 0, c), 90);
      EXPECT_EQ(r.at(1, 0, c), 200);
    }
    if (l.bytes == 4) {
      EXPECT_EQ(r.at(1, 0, 3), 255);
    }
  }
  Processor isp(neutral(kMono8), kYuv, 6);
  // Mono output takes Y alone; the low bytes 1 and 2 must not turn up in it.
  const Frame f = frame(8, 4, kYuv, [](int x, int) { return x % 2 == 0 ? (17 << 8 | 1) : (230 << 8 | 2); });
  const Result r = run(isp, f);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.at(0, 2), 17);
  EXPECT_EQ(r.at(1, 2), 230);
}
