// Tone and colour of the software pipeline: the tone curve's parts, the built-in curve, the
// curve table a depth takes, the level tables, the hue/saturation matrix in Q14, every case of
// the colour and tone step against a double-precision reference (8 and 16 bits, RGB and BGR),
// the order in which a record's settings rebuild the tables, and setters that run while
// frames are processed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

std::vector<uint8_t> curve8(int contrast, int brightness, int gamma, unsigned depth = 8,
                            const uint8_t* final_table = nullptr) {
  std::vector<uint8_t> t(size_t{1} << depth);
  zel::CalcToneCurveLut(t.data(), depth, contrast, brightness, gamma, final_table);
  return t;
}

std::vector<uint16_t> curve16(unsigned depth, int contrast, int brightness, int gamma) {
  std::vector<uint16_t> t(size_t{1} << depth);
  zel::CalcToneCurveLut16(t.data(), depth, contrast, brightness, gamma, nullptr);
  return t;
}

}  // namespace

TEST(Zelcam_Tone, tone_curve_parts_in_8_and_16_bits) {
  // Defaults are the identity at every depth.
  const std::vector<uint8_t> id8 = curve8(0, 0, 100);
  for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(id8[i], i);
  for (const unsigned depth : {9u, 10u, 12u, 14u, 16u}) {
    const std::vector<uint16_t> id = curve16(depth, 0, 0, 100);
    for (size_t i = 0; i < id.size(); ++i) ASSERT_EQ(id[i], i) << depth;
  }
  for (const unsigned depth : {1u, 4u, 7u}) {
    const std::vector<uint8_t> id = curve8(0, 0, 100, depth);
    for (size_t i = 0; i < id.size(); ++i) ASSERT_EQ(id[i], i) << depth;
  }

  struct Row {
    const char* what;
    int contrast, brightness, gamma;
    unsigned index, value;
  };
  const Row rows[] = {
      // The contrast multiplies the mid-point term: K[i] = i + (i - 12800) / 255.
      {"contrast 100, top", 100, 0, 100, 255, 205},
      {"contrast 100, bottom", 100, 0, 100, 0, 0},
      {"contrast 100, middle", 100, 0, 100, 128, 78},
      {"contrast -100 lifts the bottom", -100, 0, 100, 0, 50},
      // B[j] = j x 255 / 127 for brightness 64, clamped.
      {"brightness 64 at 127", 0, 64, 100, 127, 255},
      {"brightness 64 at 126", 0, 64, 100, 126, 252},
      {"brightness 64 above", 0, 64, 100, 200, 255},
      {"brightness -64 at the top", 0, -64, 100, 255, 127},
      {"brightness -64 at 100", 0, -64, 100, 100, 50},
      // G[k] = (k / 255)^(gamma / 100) x 255.
      {"gamma 20 at 1", 0, 0, 20, 1, 84},
      {"gamma 180 at 128", 0, 0, 180, 128, 73},
      {"gamma 180 at the top", 0, 0, 180, 255, 255},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(curve8(r.contrast, r.brightness, r.gamma)[r.index], r.value) << r.what;
    // The 16-bit form at depth 8 is the 8-bit curve itself.
    const std::vector<uint16_t> wide = curve16(8, r.contrast, r.brightness, r.gamma);
    EXPECT_EQ(wide[r.index], r.value) << r.what;
  }
  // At 12 bits the curve keeps its shape: contrast 100 takes the top to 0.804 of full scale,
  // brightness 64 saturates at half scale, gamma 20 lifts the first step as much.
  EXPECT_EQ(curve16(12, 100, 0, 100)[4095], 3292);
  EXPECT_EQ(curve16(12, 0, 64, 100)[2047], 4095);
  EXPECT_EQ(curve16(12, 0, 64, 100)[2000], 4015);
  EXPECT_EQ(curve16(12, 0, -64, 100)[4095], 2040);
  EXPECT_EQ(curve16(12, 0, 0, 20)[1], static_cast<uint16_t>(std::pow(1 / 4095.0, 0.2) * 4095));
  // Parts in order: contrast, then brightness, then gamma, then the final table.
  const std::vector<uint8_t> k = curve8(40, 0, 100), b = curve8(0, 20, 100), g = curve8(0, 0, 70);
  std::vector<uint8_t> inverse(256);
  for (int i = 0; i < 256; ++i) inverse[i] = static_cast<uint8_t>(255 - i);
  const std::vector<uint8_t> all = curve8(40, 20, 70, 8, inverse.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(all[i], 255 - g[b[k[i]]]) << i;
}

TEST(Zelcam_Tone, built_in_curve_through_its_telling_rows) {
  const uint8_t* c8 = zel::BuiltInCurve8();
  const struct {
    unsigned in, out;
  } rows8[] = {{0, 0},     {2, 1},     {8, 10},    {16, 27},   {32, 60},   {64, 115}, {96, 159},
               {128, 194}, {160, 220}, {192, 239}, {224, 250}, {255, 255}};
  for (const auto& r : rows8) EXPECT_EQ(c8[r.in], r.out) << r.in;
  for (int i = 1; i < 256; ++i) ASSERT_GE(c8[i], c8[i - 1]) << i;
  const uint16_t* c10 = zel::BuiltInCurve16(10);
  EXPECT_EQ(c10[0], 0);
  EXPECT_EQ(c10[256], 460);
  EXPECT_EQ(c10[512], 777);
  EXPECT_EQ(c10[768], 956);
  EXPECT_EQ(c10[1023], 1023);
  const uint16_t* c16 = zel::BuiltInCurve16(16);
  EXPECT_EQ(c16[16384], 29483);
  EXPECT_EQ(c16[32768], 49730);
  EXPECT_EQ(c16[49152], 61207);
  EXPECT_EQ(c16[65535], 65535);
  // One curve: every sampling rises with its input and keeps to the same shape, brighter
  // than the input in the middle.
  for (const unsigned depth : {10u, 12u, 14u, 16u}) {
    const uint16_t* c = zel::BuiltInCurve16(depth);
    const unsigned top = (1u << depth) - 1;
    EXPECT_EQ(c[0], 0) << depth;
    EXPECT_EQ(c[top], top) << depth;
    for (unsigned i = 1; i <= top; ++i) ASSERT_GE(c[i], c[i - 1]) << depth << " at " << i;
    for (unsigned i = 8; i < 256; i += 8)
      EXPECT_NEAR(c[i * top / 255] / static_cast<double>(top), c8[i] / 255.0, 0.01)
          << depth << " at " << i;
  }
  EXPECT_EQ(zel::BuiltInCurve16(11), c16);  // any other depth takes the 16-bit sampling
}

TEST(Zelcam_Tone, the_curve_table_a_depth_takes) {
  zel::ImagePipeline16 p;
  p.cameraDepth = p.sampleDepth = 12;
  p.curveTable8.assign(256, 8);
  p.curveTable16.assign(4096, 16);
  zel::Pipeline_Tables<uint16_t> none;
  zel::Pipeline_Tables<uint16_t> user;
  user.userCurve8 = std::make_shared<const std::vector<uint8_t>>(256, 80);
  user.userCurve16 = std::make_shared<const std::vector<uint16_t>>(65536, 160);
  struct Row {
    const char* what;
    uint32_t flags;
    unsigned depth;
    const zel::Pipeline_Tables<uint16_t>* tables;
    const uint8_t* narrow;
    const uint16_t* wide;
  };
  const Row rows[] = {
      {"no source bit", 0, 8, &user, nullptr, nullptr},
      {"internal, 8 bits", zel::kOptionCurvePoly, 8, &none, p.curveTable8.data(), nullptr},
      {"built-in, 8 bits", zel::kOptionCurveLinear, 8, &none, zel::BuiltInCurve8(), nullptr},
      {"the user's, 8 bits", zel::kOptionCurveLinear, 8, &user, user.userCurve8->data(), nullptr},
      {"internal, 12 bits", zel::kOptionCurvePoly, 12, &none, nullptr, p.curveTable16.data()},
      {"internal, deeper than the camera", zel::kOptionCurvePoly, 14, &none, nullptr, nullptr},
      {"built-in, 12 bits", zel::kOptionCurveLinear, 12, &none, nullptr, zel::BuiltInCurve16(12)},
      {"built-in, 11 bits", zel::kOptionCurveLinear, 11, &none, nullptr, zel::BuiltInCurve16(16)},
      {"the user's, 12 bits", zel::kOptionCurvePoly, 12, &user, nullptr, user.userCurve16->data()},
  };
  for (const Row& r : rows) {
    p.settings.optionFlags = r.flags;
    const zel::Curve_Table c = p.GetCurveTable(r.depth, *r.tables);
    EXPECT_EQ(c.narrow, r.narrow) << r.what;
    EXPECT_EQ(c.wide, r.wide) << r.what;
  }
}

TEST(Zelcam_Tone, level_tables_and_their_range) {
  zel::ImagePipeline8 p;
  const uint8_t low[4] = {64, 10, 200, 0}, high[4] = {192, 10, 100, 128};
  p.SetLevelRange(low, high);
  // A pair with low not below high has no range.
  EXPECT_EQ(p.settings.levelLow[1], 0);
  EXPECT_EQ(p.settings.levelHigh[1], 255);
  EXPECT_EQ(p.settings.levelLow[2], 0);
  EXPECT_EQ(p.settings.levelHigh[2], 255);
  const auto t = p.tables().levels;
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->identity);
  const std::vector<uint8_t>& red = t->levelTable[1];
  EXPECT_EQ(red[0], 0);
  EXPECT_EQ(red[64], 0);
  EXPECT_EQ(red[128], 127);  // 64 x 255 / 128
  EXPECT_EQ(red[192], 255);
  EXPECT_EQ(red[255], 255);
  const std::vector<uint8_t>& grey = t->levelTable[0];  // the fourth channel
  EXPECT_EQ(grey[64], 127);
  EXPECT_EQ(grey[128], 255);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(t->levelTable[2][v], v);
  // In BGR order the red range still applies to the red samples.
  std::vector<uint8_t> image = {128, 128, 128, 0};
  zel::ApplyLevelTables(false, *t, 1, 1, image.data(), 3, true);
  EXPECT_EQ(image, (std::vector<uint8_t>{128, 128, 127, 0}));
  image = {128, 50, 90, 0};
  zel::ApplyLevelTables(true, *t, 1, 1, image.data(), 3, false);  // grey from sample 0
  EXPECT_EQ(image, (std::vector<uint8_t>{255, 255, 255, 0}));

  // Wide samples: the levels are 8-bit, scaled to the depth.
  zel::ImagePipeline16 w;
  w.sampleDepth = 12;
  w.SetLevelRange(low, high);
  const auto wt = w.tables().levels;
  EXPECT_EQ(wt->levelTable[1][64 << 4], 0);
  EXPECT_EQ(wt->levelTable[1][128 << 4], static_cast<uint16_t>((64 << 4) * 255.0 / 128));
  EXPECT_EQ(wt->levelTable[1][4095], 4095);
  EXPECT_EQ(wt->levelTable[1][65535], 4095);  // stray high bits stay in range
  // A camera that applies the range itself gets no tables from it.
  zel::ImagePipeline8 camera;
  camera.cameraLevelRange = true;
  camera.SetLevelRange(low, high);
  EXPECT_EQ(camera.tables().levels, nullptr);
  EXPECT_EQ(camera.settings.levelLow[0], 64);
}

TEST(Zelcam_Tone, hue_and_saturation_matrix_in_q14) {
  zel::ImagePipeline8 p;
  zel::GetDefaultSettings(&p, &p.settings);
  p.BuildHsbMatrix();
  auto m = p.tables().matrix;
  ASSERT_NE(m, nullptr);
  const int32_t identity[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  EXPECT_EQ(std::vector<int32_t>(m->combinedMatrixQ14, m->combinedMatrixQ14 + 9),
            std::vector<int32_t>(identity, identity + 9));
  EXPECT_FALSE(m->needed());
  // Saturation 0: every row the luma weights; white loses one step.
  EXPECT_EQ(zel::PL_SetHSB(&p, 0, 0, 0), 1);
  m = p.tables().matrix;
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m->combinedMatrixQ14[3 * r], 4898);
    EXPECT_EQ(m->combinedMatrixQ14[3 * r + 1], 9617);
    EXPECT_EQ(m->combinedMatrixQ14[3 * r + 2], 1867);
  }
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(m->matrixProducts[k * 256 + 200], 200 * m->combinedMatrixQ14[k]);
  std::vector<uint8_t> white = {255, 255, 255};
  zel::Colour_Tone_Args<uint8_t> a;
  for (int i = 0; i < 3; ++i) a.greyWeight[i] = p.greyWeight[i].data();
  a.matrix = m.get();
  zel::ApplyColourTone(a, 1, 1, white.data());
  EXPECT_EQ(white, (std::vector<uint8_t>{254, 254, 254}));
  // The setters clamp; brightness rebuilds the tone curve, hue and saturation do not.
  EXPECT_EQ(zel::PL_SetHSB(&p, 400, -5, 100), 1);
  EXPECT_EQ(p.settings.hue, 180);
  EXPECT_EQ(p.settings.saturation, 0);
  EXPECT_EQ(p.settings.brightness, 64);
  ASSERT_NE(p.tables().tone, nullptr);
  EXPECT_EQ(p.tables().tone->brightness, 64);
  const auto tone = p.tables().tone;
  EXPECT_EQ(zel::PL_SetHSB(&p, 10, 20, 64), 1);
  EXPECT_EQ(p.tables().tone, tone);
  EXPECT_EQ(zel::PL_SetContrastGamma(&p, 500, 5), 1);
  EXPECT_EQ(p.settings.contrast, 100);
  EXPECT_EQ(p.settings.gamma, 20);
  // A monochrome camera takes no hue: nothing is stored, and that is no failure.
  zel::ImagePipeline8 mono;
  mono.colourSensor = false;
  EXPECT_EQ(zel::PL_SetHSB(&mono, 30, 200, 10), 1);
  EXPECT_EQ(mono.settings.hue, 0);
  EXPECT_EQ(mono.tables().matrix, nullptr);
  EXPECT_EQ(zel::PL_SetHSB<uint8_t>(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(zel::PL_SetContrastGamma<uint8_t>(nullptr, 0, 100), 0);
  // A colour matrix coefficient that is no number gives no coefficient; a huge one is limited
  // so that three products of white still fit.
  p.colourMatrix[1] = std::nan("");
  p.colourMatrix[3] = 1e300;
  p.BuildHsbMatrix();
  m = p.tables().matrix;
  EXPECT_EQ(m->combinedMatrixQ14[1], 0);
  EXPECT_EQ(m->combinedMatrixQ14[0], INT32_MAX / (3 * 255));
}

namespace {

// One case of the colour and tone step.
struct Tone_Case {
  const char* what;
  bool camera, software_tone, chrome;
  int hue, saturation, contrast, gamma, brightness;
  bool matrix;  // a colour matrix was set
};

const Tone_Case kCases[] = {
    {"camera with software tone, chrome", true, true, true, 0, 128, 30, 80, 0, false},
    {"camera with software tone, colour", true, true, false, 0, 128, 30, 80, 0, false},
    {"camera, chrome", true, false, true, 20, 150, 30, 80, 0, false},
    {"camera, colour", true, false, false, 20, 150, 30, 80, 0, false},
    {"software, chrome with hue", false, false, true, 40, 170, 30, 80, 10, false},
    {"software, chrome", false, false, true, 0, 128, 30, 80, 10, false},
    {"software, tone and matrix", false, false, false, -70, 200, 30, 80, 10, true},
    {"software, tone", false, false, false, 0, 128, 0, 130, 0, false},
    {"software, matrix", false, false, false, 25, 60, 0, 100, 0, false},
    {"software, colour matrix alone", false, false, false, 0, 128, 0, 100, 0, true},
    {"software, nothing to do", false, false, false, 0, 128, 0, 100, 0, false},
};

constexpr double kColourMatrix[9] = {1.3, -0.2, -0.1, -0.15, 1.25, -0.1, 0.05, -0.35, 1.3};

// The step worked out in doubles from the settings: the value before the tone table, or
// several values one apart when the fixed-point matrix may land on either.
template <typename S>
void check_case(const Tone_Case& c, bool bgr, unsigned depth, bool vector) {
  SCOPED_TRACE(std::string(c.what) + (bgr ? ", BGR" : ", RGB") + ", depth " +
               std::to_string(depth) + (vector ? ", vectors" : ", tables"));
  zel::ImagePipelineT<S> p;
  p.sampleDepth = static_cast<uint8_t>(depth);
  p.cameraDepth = static_cast<uint8_t>(depth);
  p.cameraColour = c.camera;
  p.softwareTone = c.software_tone;
  p.ColorBGR = bgr;
  p.settings.hue = c.hue;
  p.settings.saturation = c.saturation;
  p.settings.contrast = c.contrast;
  p.settings.gamma = c.gamma;
  p.settings.brightness = c.brightness;
  if (c.matrix) {
    std::copy(std::begin(kColourMatrix), std::end(kColourMatrix), p.colourMatrix);
    p.colourMatrixOn = true;
  }
  p.RebuildToneCurve();
  p.BuildHsbMatrix();
  const zel::Pipeline_Tables<S> t = p.tables();
  zel::Colour_Tone_Args<S> a;
  a.chrome = c.chrome;
  a.cameraColour = c.camera;
  a.softwareTone = c.software_tone;
  a.bgr = bgr;
  for (int i = 0; i < 3; ++i) a.greyWeight[i] = p.greyWeight[i].data();
  a.tone = t.tone.get();
  a.matrix = t.matrix.get();
  a.sampleDepth = static_cast<uint8_t>(depth);
  a.bytesPerPixel = 3;
  a.vector = vector;

  const int tmax = (1 << depth) - 1;
  // Two groups of eight pixels for the vector form, and five more; padding behind each row.
  constexpr uint32_t kW = 21, kH = 5;
  const size_t stride = zel::ImageStride<S>(kW, 3);
  std::vector<S> image(stride * kH);
  std::mt19937 rng(depth * 7 + (bgr ? 1 : 0));
  for (S& v : image) v = static_cast<S>(rng() % (tmax + 1));
  for (uint32_t y = 0; y < kH; ++y)
    for (size_t i = kW * 3; i < stride; ++i) image[y * stride + i] = 0x5A;
  const std::vector<S> before = image;
  zel::ApplyColourTone(a, kW, kH, image.data());
  // The vector form gives the table form's image to the sample.
  if (vector) {
    std::vector<S> tables = before;
    a.vector = false;
    zel::ApplyColourTone(a, kW, kH, tables.data());
    ASSERT_EQ(image, tables);
  }

  const std::vector<S>& lut = t.tone->toneLut;
  double hsb[9];
  zel::HsbMatrix(c.hue, c.saturation, hsb);
  const double* cm = p.colourMatrix;
  const bool tone_needed = c.contrast != 0 || c.gamma != 100 || c.brightness != 0;
  const bool matrix_needed = c.saturation != 128 || c.matrix || c.hue != 0;
  const int ri = bgr ? 2 : 0, bi = bgr ? 0 : 2;
  for (uint32_t y = 0; y < kH; ++y) {
    for (size_t i = kW * 3; i < stride; ++i) ASSERT_EQ(image[y * stride + i], 0x5A);
    for (uint32_t x = 0; x < kW; ++x) {
      const S* in = before.data() + y * stride + 3 * x;
      const S* out = image.data() + y * stride + 3 * x;
      const double rgb[3] = {double(in[ri]), double(in[1]), double(in[bi])};
      const double got[3] = {double(out[ri]), double(out[1]), double(out[bi])};
      const int grey = std::min(tmax, static_cast<int>(0.299 * rgb[0] + 0.587 * rgb[1] +
                                                       0.114 * rgb[2]));
      std::vector<double> want(rgb, rgb + 3);
      bool approximate = false;
      if (c.camera) {
        if (c.software_tone)
          for (int k = 0; k < 3; ++k) want[k] = lut[c.chrome ? grey : int(rgb[k])];
        else if (c.chrome)
          want.assign(3, grey);
      } else if (c.chrome) {
        int v = grey;
        if (c.hue != 0 || c.saturation != 128) {
          const double yv = grey * hsb[2] + (grey * hsb[1] + grey * hsb[0]);
          v = yv > tmax ? tmax : yv < 0 ? 0 : static_cast<int>(yv);
        }
        want.assign(3, lut[v]);
      } else if (matrix_needed) {
        approximate = true;
        for (int r = 0; r < 3; ++r) {
          double s = 0;
          for (int k = 0; k < 3; ++k)
            s += (hsb[3 * r] * cm[k] + hsb[3 * r + 1] * cm[3 + k] + hsb[3 * r + 2] * cm[6 + k]) *
                 rgb[k];
          want[r] = std::clamp(std::floor(s), 0.0, double(tmax));
        }
      } else if (tone_needed) {
        for (int k = 0; k < 3; ++k) want[k] = lut[int(rgb[k])];
      }
      for (int k = 0; k < 3; ++k) {
        if (!approximate) {
          ASSERT_EQ(got[k], want[k]) << x << ", " << y << " channel " << k;
          continue;
        }
        // The Q14 coefficients are truncated, each by less than 1 / 16384: the result lies
        // within three such errors of full-scale samples of the reference.
        const int tolerance = 3 * tmax / 16384 + 1;
        bool near = false;
        for (int d = -tolerance; d <= tolerance; ++d) {
          const int v = std::clamp(static_cast<int>(want[k]) + d, 0, tmax);
          near = near || got[k] == (tone_needed ? lut[v] : v);
        }
        ASSERT_TRUE(near) << x << ", " << y << " channel " << k << ": " << got[k] << " for "
                          << want[k];
      }
    }
  }
}

}  // namespace

TEST(Zelcam_Tone, every_case_of_the_colour_and_tone_step) {
  for (const Tone_Case& c : kCases) {
    for (const bool bgr : {false, true}) {
      for (const bool vector : {false, zel::CpuHasAvx2()}) {
        check_case<uint8_t>(c, bgr, 8, vector);
        check_case<uint16_t>(c, bgr, 12, vector);
        check_case<uint16_t>(c, bgr, 16, vector);
      }
    }
  }
}

TEST(Zelcam_Tone, defaults_leave_a_frame_as_it_is_and_a_fourth_sample_alone) {
  for (const unsigned bpp : {3u, 4u}) {
    zel::ImagePipeline8 p;
    p.bytesPerPixel = static_cast<uint8_t>(bpp);
    zel::GetDefaultSettings(&p, &p.settings);
    p.RefreshAllTables(true);
    const zel::Pipeline_Tables<uint8_t> t = p.tables();
    zel::Colour_Tone_Args<uint8_t> a;
    for (int i = 0; i < 3; ++i) a.greyWeight[i] = p.greyWeight[i].data();
    a.tone = t.tone.get();
    a.matrix = t.matrix.get();
    a.bytesPerPixel = static_cast<uint8_t>(bpp);
    std::vector<uint8_t> image(zel::ImageStride<uint8_t>(9, bpp) * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37);
    const std::vector<uint8_t> before = image;
    zel::ApplyColourTone(a, 9, 4, image.data());
    EXPECT_EQ(image, before) << bpp;
    // A strong matrix and tone change the first three samples only.
    zel::PL_SetHSB(&p, 90, 255, 20);
    zel::PL_SetContrastGamma(&p, 50, 60);
    const zel::Pipeline_Tables<uint8_t> strong = p.tables();
    a.tone = strong.tone.get();
    a.matrix = strong.matrix.get();
    std::vector<uint8_t> tables = image;
    zel::ApplyColourTone(a, 9, 4, tables.data());
    a.vector = zel::CpuHasAvx2();
    zel::ApplyColourTone(a, 9, 4, image.data());
    EXPECT_EQ(image, tables);  // the vector form (eight pixels, then one) and the tables agree
    EXPECT_NE(image, before);
    if (bpp == 4) {
      for (size_t px = 0; px < 9 * 4; ++px) ASSERT_EQ(image[4 * px + 3], before[4 * px + 3]);
    }
  }
}

namespace {

std::vector<std::string> hooks_seen;
void matrix_seen(const double*, void*) { hooks_seen.push_back("matrix"); }
void gains_seen(const int*, void*) { hooks_seen.push_back("gains"); }
void tone_seen(const uint16_t*, unsigned entries, void*) {
  hooks_seen.push_back("tone " + std::to_string(entries));
}

}  // namespace

TEST(Zelcam_Tone, a_record_rebuilds_every_table_in_order) {
  zel::ImagePipeline8 p;
  p.width = p.full_width = 200;
  p.height = p.full_height = 100;
  p.cameraColour = true;
  p.cameraDepth = 12;
  p.matrixHook = &matrix_seen;
  p.wbGainHook = &gains_seen;
  p.toneCurveHook = &tone_seen;
  zel::PipelineSettings r;
  zel::GetDefaultSettings(&p, &r);
  r.aeRectNorm[0] = 1000000;  // left at a tenth
  r.levelLow[3] = 20;
  r.temperature = 300 | 0 << 16;  // gain mode: red 300, green 0, blue 128
  r.tint = 128;
  r.vignetEnable = 1;
  r.contrast = 10;
  hooks_seen.clear();
  ASSERT_TRUE(zel::ImportSettings(&p, &r));
  // White balance before the matrix, the tone curve (at the camera's depth) last.
  EXPECT_EQ(hooks_seen, (std::vector<std::string>{"gains", "matrix", "tone 4096"}));
  EXPECT_EQ(p.ae_rect().left, 20);
  const zel::Pipeline_Tables<uint8_t> t = p.tables();
  ASSERT_TRUE(t.levels && t.wb && t.matrix && t.tone && t.vignet);
  EXPECT_FALSE(t.levels->identity);
  EXPECT_EQ(t.tone->contrast, 10);
  EXPECT_EQ(t.vignet->width, 200u);
  // Gain mode: the record's gains limited to 1..255.
  EXPECT_EQ(std::vector<int>(p.wbGain, p.wbGain + 3), (std::vector<int>{255, 1, 128}));
  // Temperature and tint mode: the gains are what the temperature gives, 256 and more.
  zel::ImagePipeline8 q;
  q.wbTempTintMode = true;
  zel::GetDefaultSettings(&q, &r);
  r.temperature = 3000;
  r.tint = 1000;
  ASSERT_TRUE(zel::ImportSettings(&q, &r));
  int gains[3];
  zel::TempTintToGains(3000, 1000, gains);
  EXPECT_EQ(std::vector<int>(q.wbGain, q.wbGain + 3), std::vector<int>(gains, gains + 3));
  EXPECT_GT(q.wbGain[2], 255);
}

namespace {
class Zelcam_Tone_Frames : public Zelcam_Camera_Test {};
}  // namespace

TEST_F(Zelcam_Tone_Frames, setters_publish_whole_tables_while_frames_run) {
  // Frames on their own thread, with three worker bands, while the caller's thread changes
  // colour, tone, levels and white balance: each frame works with one set of tables, so a
  // uniform frame comes out uniform, and nothing is read while it is being built.
  const ModelInfo model = model_with(0x117A, 0);
  auto camera = make_camera_of<zel::CZelModel19>(&model, 0x117A, true, false);
  constexpr uint32_t w = 64, h = 48;
  camera->InitPipeLineStep1(0, w, h);
  camera->set_processor_count(8);
  camera->InitPipeLineStep2();
  zel::ImagePipeline8& p = *camera->pipe8;
  ASSERT_EQ(p.workerCount, 3u);
  const size_t stride = zel::ImageStride<uint8_t>(w, 3);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0}, mixed{0};
  std::thread pass([&] {
    std::vector<uint8_t> raw(w * h + 4096), out(stride * h);
    while (!stop.load() || frames.load() < 3) {
      std::fill(raw.begin(), raw.begin() + w * h, 100);
      camera->ProcessFrame8(raw.data(), out.data(), nullptr, 1, false);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < 3 * w; ++x)
          if (out[y * stride + x] != out[x % 3]) {
            ++mixed;
            y = h;
            break;
          }
      ++frames;
    }
  });
  for (int i = 0; i < 150; ++i) {
    zel::PL_SetHSB(&p, i % 361 - 180, (i * 7) % 256, i % 129 - 64);
    zel::PL_SetContrastGamma(&p, i % 201 - 100, 20 + i % 161);
    const uint8_t low[4] = {static_cast<uint8_t>(i % 50), 0, 10, 0},
                  high[4] = {200, 255, static_cast<uint8_t>(100 + i % 100), 255};
    p.SetLevelRange(low, high);
    p.settings.temperature = 2000 + (i * 97) % 13000;
    p.UpdateWhiteBalance();
  }
  stop = true;
  pass.join();
  EXPECT_GE(frames.load(), 3);
  EXPECT_EQ(mixed.load(), 0);
}
