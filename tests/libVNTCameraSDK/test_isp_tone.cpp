// Tone curves of the image processor: the gamma and contrast curve, the presets, the
// reduction to the input's bit depth and how the kernels apply the tables.

#include <gtest/gtest.h>

#include <vector>

#include "Isp_Test_Support.h"

using namespace isp_test;
using vnt::CameraISP;

// Each expected value is checked twice: in the finished table, which is built from percentages,
// and from the function for single values, which takes fractions. The two ways must not drift
// apart.
TEST(Vnt_Isp_Tone, gamma_and_contrast_curve_values) {
  const int at[] = {0, 16, 256, 1024, 2048, 3072, 4080, 4095};
  struct Case {
    int gamma, contrast;
    int values[8];
  };
  // Results are cut, not rounded. Gamma 50 is the exponent 0.5, so 16 gives 4095 * sqrt(16 / 4095)
  // = 255.97 and is stored as 255; gamma 200 squares, and 16 falls to 0.
  const Case cases[] = {
      {100, 100, {0, 16, 256, 1024, 2048, 3072, 4080, 4095}},
      {50, 100, {0, 255, 1023, 2047, 2895, 3546, 4087, 4095}},
      {200, 100, {0, 0, 16, 256, 1024, 2304, 4065, 4095}},
      {100, 50, {0, 23, 371, 1323, 2047, 2772, 4073, 4095}},
      {100, 150, {0, 12, 195, 830, 2053, 3265, 4083, 4094}},
      {100, 200, {0, 8, 132, 599, 2092, 3495, 4086, 4094}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gamma) + "/" + std::to_string(c.contrast));
    vnt::Lut_Table t{};
    CameraISP::BuildGammaContrastLut(t.data(), c.gamma, c.contrast);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[static_cast<size_t>(at[i])], c.values[i]) << at[i];
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(CameraISP::GammaContrastValue(at[i], 4095, c.gamma / 100.0, c.contrast / 100.0), c.values[i]);
  }
  // 100/100 is the exact identity; the pivot 2047 stays where it is.
  vnt::Lut_Table t{};
  CameraISP::BuildGammaContrastLut(t.data(), 100, 100);
  // All 4096 entries are compared because a floating-point result just below a whole number would
  // be cut to one less.
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(t[static_cast<size_t>(i)], i);
  EXPECT_EQ(CameraISP::GammaContrastValue(2047, 4095, 1.0, 1.5), 2047);
  // Contrast 0 bends with the exponent 2 (flatter), 200 with 0.5 (steeper).
  EXPECT_EQ(CameraISP::GammaContrastValue(1024, 4095, 1.0, 0.0), 1535);
  // The sample 3072 lies 1025 above the pivot, about half of the 2048 up to the top. Squared, that
  // half leaves a quarter, 513, and 2047 + 513 = 2560.
  EXPECT_EQ(CameraISP::GammaContrastValue(3072, 4095, 1.0, 0.0), 2560);
  EXPECT_EQ(CameraISP::GammaContrastValue(1024, 4095, 1.0, 2.0), 599);
}

TEST(Vnt_Isp_Tone, presets) {
  CameraISP isp;
  // The parameters are loaded three times, so a load that altered the preset tables further on
  // each call would show up in the values below.
  for (int load = 0; load < 3; ++load) isp.LoadParameter(neutral(kBgr24), 0, kBayer8);
  const vnt::Lut_Table p0 = isp.PresetLut(0), p1 = isp.PresetLut(1), p2 = isp.PresetLut(2),
                       p3 = isp.PresetLut(3);
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(p0[static_cast<size_t>(i)], i);
    ASSERT_EQ(p3[static_cast<size_t>(i)], i);
  }
  // Between 576 and 3360 this curve is a straight line from 896 to 2720. At 1024 it gives 896 +
  // 448 * 1824 / 2784 = 1189.5, cut to 1189.
  const int at1[] = {0, 1, 16, 256, 576, 1024, 2048, 3360, 4000, 4095};
  const int v1[] = {0, 5, 50, 468, 896, 1189, 1860, 2720, 3803, 4091};
  // The straight part here runs from 768 to 2880 and from 1280 to 2400, flatter than in preset 1:
  // at 1024 it gives 1280 + 256 * 1120 / 2112 = 1415.
  const int at2[] = {0, 1, 16, 256, 768, 1024, 2048, 2880, 4000, 4095};
  const int v2[] = {0, 12, 85, 593, 1280, 1415, 1958, 2400, 3936, 4094};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(p1[static_cast<size_t>(at1[i])], v1[i]) << at1[i];
    EXPECT_EQ(p2[static_cast<size_t>(at2[i])], v2[i]) << at2[i];
  }
  // A curve whose second knee lies before the first keeps to the first.
  vnt::Lut_Table t{};
  CameraISP::BuildPresetCurve(t.data(), 1000, 500, 1.0, 1.0, 1.0, 1000, 200);
  EXPECT_EQ(t[1000], 1000);
  EXPECT_GT(t[2000], t[1000]);
}

TEST(Vnt_Isp_Tone, tables_are_reduced_to_the_input_depth) {
  vnt::tCameraParameter p = neutral(kBgr24);
  // A bent curve is needed here: with the identity, picking entries from the curve and merely
  // counting up would give the same table.
  p.gamma = 50;
  vnt::Lut_Table curve{};
  CameraISP::BuildGammaContrastLut(curve.data(), 50, 100);
  struct Case {
    uint32_t format;
    int length;
  };
  for (const Case c : {Case{kBayer8, 256}, Case{kMono8, 256}, Case{0x0110000C, 1024},
                       Case{0x01100003, 1024}, Case{kBayer12, 4096}, Case{kMono16, 4096},
                       Case{kYuv, 4096}}) {
    SCOPED_TRACE(c.format);
    CameraISP isp;
    isp.LoadParameter(p, 0, c.format);
    ASSERT_EQ(isp.LutLength(), c.length);
    // The reduction takes every step-th entry and divides it by step. For 256 entries step is 16:
    // entry 16 is curve[256] / 16 = 1023 / 16 = 63. For 4096 entries step is 1 and the curve is
    // kept whole.
    const int step = 4096 / c.length;
    const std::vector<uint16_t> r = isp.ReducedLut(0);
    ASSERT_EQ(r.size(), static_cast<size_t>(c.length));
    for (int j = 0; j < c.length; ++j)
      ASSERT_EQ(r[static_cast<size_t>(j)], curve[static_cast<size_t>(j * step)] / step) << j;
  }
  CameraISP isp;
  isp.LoadParameter(p, 0, kBayer8);
  // Table 2 must be reduced like table 0, and the top stays at full scale: 4087 / 16 = 255.
  EXPECT_EQ(isp.ReducedLut(2)[255], curve[4080] / 16);
}

TEST(Vnt_Isp_Tone, the_three_custom_tables_differ_only_in_mode_2) {
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    vnt::tCameraParameter p = neutral(kBgr24);
    p.lutMode = mode;
    p.gamma = 70;
    p.lutPreset = 1;
    CameraISP isp;
    // The tables are filled before LoadParameter, which derives the reduced ones from them. They
    // hold i, i / 2 and i / 3, so no two are equal.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 4096; ++i) isp.CustomLut(k)[static_cast<size_t>(i)] = static_cast<uint16_t>(i / (k + 1));
    isp.LoadParameter(p, 0, kBayer12);
    const auto r = isp.ReducedLut(0), g = isp.ReducedLut(1), b = isp.ReducedLut(2);
    if (mode == 2) {
      EXPECT_NE(r, g);
      EXPECT_NE(g, b);
      // Twelve-bit input keeps all 4096 entries, so the custom value is seen unscaled: 3000 / 3 =
      // 1000.
      EXPECT_EQ(b[3000], 1000);
    } else {
      EXPECT_EQ(r, g);
      EXPECT_EQ(g, b);
    }
  }
}

TEST(Vnt_Isp_Tone, sixteen_bit_samples_keep_their_low_four_bits) {
  vnt::tCameraParameter p = neutral(kBayer16);
  p.lutMode = 2;
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    for (const uint32_t format : {kBayer16, kMono16}) {
      p.ispOutFormat = format;
      Processor isp(p, format, level);
      const Frame f = frame(8, 8, format, [](int, int) { return 0x1234; });
      Result r = run(isp, f);
      ASSERT_EQ(r.status, 0);
      EXPECT_EQ(r.word(3, 5), 0x1234);  // identity tables
      std::vector<uint16_t> t(4096);
      // A 16-bit sample is looked up by its upper twelve bits and its low four are put back.
      // 0x1234 uses entry 0x123, now 0x200, and gives 0x200 << 4 | 4 = 0x2004.
      for (int i = 0; i < 4096; ++i) t[static_cast<size_t>(i)] = static_cast<uint16_t>(i == 0x123 ? 0x200 : i);
      // Only table 0 is replaced, yet all 64 samples must change, the green and blue sites of the
      // mosaic included. The table also has to reach a processor that has already run.
      ASSERT_EQ(isp->SetCustomLut(0, t.data()), 0);
      r = run(isp, f);
      ASSERT_EQ(r.status, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(r.word(x, y), 0x2004) << x << "," << y;
    }
  }
}

TEST(Vnt_Isp_Tone, kernels_on_the_eight_bit_scale_take_the_reduced_curve) {
  // Twelve-bit samples of v << 4 come out as eight-bit samples of v do: both through entry
  // 16 v / 16 of the curve.
  vnt::tCameraParameter p = neutral(kBgr24);
  p.gamma = 60;
  p.lutContrast = 130;
  vnt::Lut_Table curve{};
  CameraISP::BuildGammaContrastLut(curve.data(), 60, 130);
  // The colour is constant over blocks of 4 by 4 pixels. On a 32 by 16 frame red runs from 40 to
  // 110, green from 90 to 150 and blue from 200 down to 165, so no channel reaches the ends of the
  // range.
  const auto patch = [](int x, int y, int& r, int& g, int& b) {
    r = 40 + (x / 4) * 10;
    g = 90 + (y / 4) * 20;
    b = 200 - (x / 4) * 5;
  };
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    Processor eight(p, kBayer8, level), twelve(p, kBayer12, level), sixteen(p, kBayer16, level);
    const Result a = run(eight, mosaic(32, 16, kBayer8, patch));
    const Result b = run(twelve, mosaic(32, 16, kBayer12, patch));
    const Result c = run(sixteen, mosaic(32, 16, kBayer16, patch));
    ASSERT_EQ(a.status, 0);
    // Whole frames are compared, so the depths must agree at the block borders too, where colours
    // are interpolated between different values.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, c.out);
    // A flat patch is its value through the curve.
    int r = 0, g = 0, bl = 0;
    // At (5, 5) red is 50 and blue 195, so the curve is read at 800 and 3120. The output is BGR,
    // which puts red in byte 2 and blue in byte 0.
    patch(5, 5, r, g, bl);
    EXPECT_EQ(a.at(5, 5, 2), curve[static_cast<size_t>(16 * r)] / 16);
    EXPECT_EQ(a.at(5, 5, 0), curve[static_cast<size_t>(16 * bl)] / 16);
  }
}
