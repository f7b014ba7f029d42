// White and black balance of the software pipeline: the daylight locus, gains from a
// temperature and tint and back, the white-balance tables and what a processing camera is
// handed, the one-shot balances from sums in both modes (zero counts included), the RGB-frame
// statistics and the two result notifications.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"

namespace {

std::vector<int> handed;
void gains_seen(const int* g, void*) { handed.assign(g, g + 3); }

std::vector<int> awb_gains;
int awb_temperature = 0, awb_tint = 0, awb_calls = 0;
void awb_gain_seen(const int* g, void*) {
  ++awb_calls;
  awb_gains.assign(g, g + 3);
}
void awb_tt_seen(int t, int tint, void*) {
  ++awb_calls;
  awb_temperature = t;
  awb_tint = tint;
}
std::vector<int> abb_levels;
int abb_calls = 0;
void abb_seen(const uint16_t* l, void*) {
  ++abb_calls;
  abb_levels.assign(l, l + 3);
}

std::vector<int> gains_of(const zel::ImagePipeline8& p) {
  return std::vector<int>(p.wbGain, p.wbGain + 3);
}

}  // namespace

TEST(Zelcam_White_Balance, temperature_and_tint_to_gains_and_back) {
  // The locus is normalised to its largest component; warm light is red, cold light blue.
  for (const double t : {2000.0, 3000.0, 4000.0, 5500.0, 6503.0, 7000.0, 10000.0, 15000.0}) {
    double rgb[3];
    zel::TemperatureToRgb(t, rgb);
    EXPECT_DOUBLE_EQ(std::max({rgb[0], rgb[1], rgb[2]}), 1.0) << t;
    for (const double c : rgb) EXPECT_GT(c, 0.0) << t;
    if (t < 6000) {
      EXPECT_GT(rgb[0], rgb[2]) << t;
    } else if (t > 7000) {
      EXPECT_GT(rgb[2], rgb[0]) << t;
    }
  }
  int g[3];
  zel::TempTintToGains(6503, 1000, g);
  EXPECT_EQ(std::vector<int>(g, g + 3), (std::vector<int>{256, 256, 256}));
  zel::TempTintToGains(3000, 1000, g);
  EXPECT_GT(g[2], g[0]);  // warm light needs more blue
  double rgb[3];
  zel::TemperatureToRgb(3000, rgb);
  EXPECT_EQ(g[1], static_cast<int>(256 / rgb[1]));
  // The tint scales green alone; values beyond the ranges are taken at their ends.
  int tinted[3];
  zel::TempTintToGains(5000, 2000, tinted);
  zel::TempTintToGains(5000, 1000, g);
  EXPECT_NEAR(tinted[1], 2 * g[1], 1);
  EXPECT_EQ(tinted[0], g[0]);
  int a[3], b[3];
  zel::TempTintToGains(100, 50, a);
  zel::TempTintToGains(2000, 200, b);
  EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
  zel::TempTintToGains(90000, 9000, a);
  zel::TempTintToGains(15000, 2500, b);
  EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));

  // Back again within 1 % over the ranges.
  for (const int t : {2100, 2800, 3500, 4500, 5600, 6000, 7200, 8500, 11000, 14500}) {
    for (const int tint : {300, 700, 1000, 1500, 2400}) {
      zel::TempTintToGains(t, tint, g);
      int tb = 0, ti = 0;
      EXPECT_TRUE(zel::GainsToTempTint(g[0], g[1], g[2], &tb, &ti)) << t << " " << tint;
      EXPECT_NEAR(tb, t, 0.01 * t) << t << " " << tint;
      EXPECT_NEAR(ti, tint, 0.01 * tint) << t << " " << tint;
    }
  }
  int t = 0, tint = 0;
  EXPECT_TRUE(zel::GainsToTempTint(300, 300, 300, &t, &tint));
  EXPECT_EQ(t, 6503);
  EXPECT_EQ(tint, 1000);
  // Gains no light gives: out of range, and no number reaches the values.
  EXPECT_FALSE(zel::GainsToTempTint(256, 100000, 256 * 40, &t, &tint));
  EXPECT_FALSE(zel::GainsToTempTint(0, 256, 0, &t, &tint));
}

TEST(Zelcam_White_Balance, tables_from_the_gains_and_what_the_camera_is_handed) {
  zel::ImagePipeline8 p;
  p.cameraColour = true;
  p.wbGainHook = &gains_seen;
  // Equal products: no tables, unity to the camera.
  for (int32_t& g : p.wbGain) g = 128;
  handed.clear();
  p.ReportWhiteBalanceGain();
  EXPECT_FALSE(p.tables().wb->wbTablesOn);
  EXPECT_EQ(handed, (std::vector<int>{256, 256, 256}));
  // (128, 64, 128): red and blue double, green stays, the smallest keeping unity.
  p.wbGain[1] = 64;
  p.ReportWhiteBalanceGain();
  auto t = p.tables().wb;
  ASSERT_TRUE(t->wbTablesOn);
  EXPECT_EQ(t->wbTable[0][100], 200);
  EXPECT_EQ(t->wbTable[0][200], 255);
  EXPECT_EQ(t->wbTable[2][100], 200);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(t->wbTable[1][v], v);
  EXPECT_EQ(handed, (std::vector<int>{512, 256, 512}));
  // The initial gains multiply in.
  p.wbInitGain[2] = 128;
  p.ReportWhiteBalanceGain();
  EXPECT_EQ(p.tables().wb->wbTable[2][100], 100);
  EXPECT_EQ(handed, (std::vector<int>{512, 256, 256}));
  // A product of 0 or below: identity tables; gains too large to hand over: unity.
  p.wbInitGain[2] = 0;
  p.ReportWhiteBalanceGain();
  t = p.tables().wb;
  for (int v = 0; v < 256; ++v) ASSERT_EQ(t->wbTable[0][v], v);
  EXPECT_EQ(handed, (std::vector<int>{256, 256, 256}));
  p.wbInitGain[0] = 512;
  p.wbInitGain[2] = 256;
  p.wbGain[0] = 255;
  p.wbGain[1] = 1;
  p.ReportWhiteBalanceGain();
  EXPECT_EQ(handed, (std::vector<int>{256, 256, 256}));  // 510 x 256 passes 65535
  // Wide tables: 16-bit entries at the pipeline's depth, beyond it the top.
  zel::ImagePipeline16 w;
  w.sampleDepth = 12;
  w.wbGain[0] = 200;
  w.wbGain[1] = w.wbGain[2] = 100;
  w.ReportWhiteBalanceGain();
  EXPECT_EQ(w.tables().wb->wbTable[0][1000], 2000);
  EXPECT_EQ(w.tables().wb->wbTable[0][3000], 4095);
  EXPECT_EQ(w.tables().wb->wbTable[1][65535], 4095);

  // On the raw mosaic each sample takes the table of its colour, in either byte order.
  for (const bool bgr : {false, true}) {
    zel::ImagePipeline8 q;
    q.PL_SetByteOrder(bgr);
    q.wbGain[0] = 200;  // red doubled
    q.wbGain[1] = q.wbGain[2] = 100;
    q.ReportWhiteBalanceGain();
    std::vector<uint8_t> raw(4 * 2, 50);  // pattern 1: R G / G B
    zel::ApplyWbTablesRaw(q.bayerColourTable, 1, bgr, *q.tables().wb, 4, 2, raw.data());
    EXPECT_EQ(raw, (std::vector<uint8_t>{100, 50, 100, 50, 50, 50, 50, 50})) << bgr;
  }
}

TEST(Zelcam_White_Balance, one_shot_white_balance_from_sums) {
  // Means red 50, green 100, blue 200 with unit initial gains.
  const double counts[3] = {100, 200, 100}, sums[3] = {5000, 20000, 20000};
  zel::ImagePipeline8 p;
  zel::GetDefaultSettings(&p, &p.settings);
  p.awbGainCallback = &awb_gain_seen;
  p.awbTempTintCallback = &awb_tt_seen;
  awb_calls = 0;
  p.WhiteBalanceFromSums(counts, sums);
  EXPECT_EQ(gains_of(p), (std::vector<int>{128, 64, 32}));
  // The record keeps them as the caller reads them.
  EXPECT_EQ(p.settings.temperature, 128 | 64 << 16);
  EXPECT_EQ(p.settings.tint, 32);
  p.NotifyWhiteBalance();
  EXPECT_EQ(awb_gains, (std::vector<int>{0, -64, -96}));
  EXPECT_EQ(awb_calls, 1);
  // Balanced already: (128, 128, 128).
  const double same[3] = {100, 100, 100}, grey[3] = {500, 500, 500};
  p.WhiteBalanceFromSums(same, grey);
  EXPECT_EQ(gains_of(p), (std::vector<int>{128, 128, 128}));

  // Nothing to measure: zero counts, zero means, a red or blue of almost nothing: unity gains,
  // and no number that is no number.
  const struct {
    const char* what;
    double counts[3], sums[3];
  } empty[] = {{"no samples", {0, 0, 0}, {0, 0, 0}},
               {"no red samples", {0, 10, 10}, {0, 100, 100}},
               {"black", {10, 10, 10}, {0, 0, 0}},
               {"no red", {10, 10, 10}, {0, 1000, 1000}},
               {"no green", {10, 10, 10}, {1000, 0, 1000}}};
  for (const auto& e : empty) {
    p.wbGain[0] = 7;
    p.WhiteBalanceFromSums(e.counts, e.sums);
    EXPECT_EQ(gains_of(p), (std::vector<int>{128, 128, 128})) << e.what;
  }

  // Temperature and tint mode: the balance is written as a temperature and tint in range,
  // whose gains have the measured ratios.
  zel::ImagePipeline8 t;
  t.wbTempTintMode = true;
  zel::GetDefaultSettings(&t, &t.settings);
  t.awbTempTintCallback = &awb_tt_seen;
  int g[3];
  zel::TempTintToGains(4000, 1200, g);
  // Sums that these gains balance: each mean the inverse of its gain.
  const double n[3] = {1000, 1000, 1000};
  const double s[3] = {1000 * 100000.0 / g[0], 1000 * 100000.0 / g[1], 1000 * 100000.0 / g[2]};
  t.WhiteBalanceFromSums(n, s);
  EXPECT_NEAR(t.settings.temperature, 4000, 40);
  EXPECT_NEAR(t.settings.tint, 1200, 12);
  t.NotifyWhiteBalance();
  EXPECT_EQ(awb_temperature, t.settings.temperature);
  EXPECT_EQ(awb_tint, t.settings.tint);
  // Out of range: clamped, and the gains made from the clamped values.
  const double blue_only[3] = {1, 1000, 100000};
  t.WhiteBalanceFromSums(n, blue_only);
  EXPECT_GE(t.settings.temperature, 2000);
  EXPECT_LE(t.settings.temperature, 15000);
  EXPECT_GE(t.settings.tint, 200);
  EXPECT_LE(t.settings.tint, 2500);
  zel::TempTintToGains(t.settings.temperature, t.settings.tint, g);
  EXPECT_EQ(std::vector<int>(t.wbGain, t.wbGain + 3), std::vector<int>(g, g + 3));
  // Nothing measured: the neutral point.
  const double zero[3] = {0, 0, 0};
  t.WhiteBalanceFromSums(zero, zero);
  EXPECT_EQ(t.settings.temperature, 6503);
  EXPECT_EQ(t.settings.tint, 1000);
}

namespace {
struct Black_Seen {
  int calls = 0;
  int16_t levels[3] = {};
};
void black_seen(const int16_t levels[3], void* ctx, double, uint32_t) {
  auto* b = static_cast<Black_Seen*>(ctx);
  ++b->calls;
  std::copy(levels, levels + 3, b->levels);
}
}  // namespace

TEST(Zelcam_White_Balance, one_shot_black_levels_from_sums) {
  zel::ImagePipeline8 p;
  Black_Seen seen;
  p.blackBalanceCallback = &black_seen;
  p.blackBalanceContext = &seen;
  const double counts[3] = {10, 20, 0}, sums[3] = {105, 400, 0};
  p.settings.blackLevel[2] = 33;
  p.BlackLevelsFromSums(counts, sums);
  EXPECT_EQ(p.settings.blackLevel[0], 10);
  EXPECT_EQ(p.settings.blackLevel[1], 20);
  EXPECT_EQ(p.settings.blackLevel[2], 33);  // no samples: the level stays
  EXPECT_EQ(seen.calls, 0);                 // only a camera that subtracts is told
  p.cameraBlack = true;
  const double huge[3] = {1, 1, 1}, big[3] = {1e9, -1e9, 7};
  p.BlackLevelsFromSums(huge, big);
  EXPECT_EQ(p.settings.blackLevel[0], 32767);
  EXPECT_EQ(p.settings.blackLevel[1], -32768);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.levels[2], 7);
  p.abbDoneCallback = &abb_seen;
  abb_calls = 0;
  p.abbRequest = true;
  p.NotifyBlackBalance();
  EXPECT_FALSE(p.abbRequest);
  EXPECT_EQ(abb_calls, 1);
  EXPECT_EQ(abb_levels, (std::vector<int>{32767, 32768, 7}));
}

TEST(Zelcam_White_Balance, statistics_of_frames_that_arrive_as_rgb) {
  constexpr uint32_t w = 8, h = 6;
  const size_t stride = zel::ImageStride<uint8_t>(w, 3);
  // Rows top-down: the top half red 40, green 80, blue 160; the bottom half grey 100.
  std::vector<uint8_t> rgb(stride * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = rgb.data() + y * stride + 3 * x;
      const bool top = y < h / 2;
      px[0] = top ? 40 : 100;
      px[1] = top ? 80 : 100;
      px[2] = top ? 160 : 100;
    }
  std::vector<uint8_t> raw(w * h * 2 + 128, 0);
  zel::ImagePipeline8 p;
  zel::GetDefaultSettings(&p, &p.settings);
  p.awbGainCallback = &awb_gain_seen;
  p.abbDoneCallback = &abb_seen;
  p.awbRect = zel::Pixel_Rect{0, 0, 8, 3};
  awb_calls = abb_calls = 0;
  const zel::Rgb_Frame top_down{rgb.data(), w, h, true, false, raw.data()};
  p.WhiteBalanceInitBmp(top_down, nullptr);
  EXPECT_EQ(std::vector<double>(p.lastWbSums, p.lastWbSums + 3),
            (std::vector<double>{24 * 40, 24 * 80, 24 * 160}));
  EXPECT_EQ(p.lastWbCounts[1], 24);
  EXPECT_EQ(awb_calls, 1);
  EXPECT_EQ(awb_gains, (std::vector<int>{0, -64, -96}));
  // The same image stored bottom-up and in BGR order measures alike.
  std::vector<uint8_t> flipped(rgb.size());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k)
        flipped[(h - 1 - y) * stride + 3 * x + k] = rgb[y * stride + 3 * x + (2 - k)];
  const zel::Rgb_Frame bottom_up{flipped.data(), w, h, false, true, raw.data()};
  p.WhiteBalanceInitBmp(bottom_up, nullptr);
  EXPECT_EQ(std::vector<double>(p.lastWbSums, p.lastWbSums + 3),
            (std::vector<double>{24 * 40, 24 * 80, 24 * 160}));
  // The camera's own sums behind the raw frame.
  p.cameraColour = true;
  int64_t camera[3] = {1000, 2000, 3000};
  std::memcpy(raw.data() + w * h * 2 + 24, camera, sizeof camera);
  p.WhiteBalanceInitBmp(top_down, nullptr);
  EXPECT_EQ(std::vector<double>(p.lastWbSums, p.lastWbSums + 3),
            (std::vector<double>{1000, 2000, 3000}));
  EXPECT_EQ(p.lastWbCounts[0], 24);
  // A rectangle outside the region: only the report, and the trace says why.
  const zel::Pixel_Rect roi{2, 0, 8, 6};
  p.lastWbCounts[0] = -1;
  {
    Log_To_File log(zel::kLogTrace);
    p.WhiteBalanceInitBmp(top_down, &roi);
    EXPECT_EQ(occurrences(log.text(), "WhiteBalanceInitBmp, bad rc, ae = [0, 0, 8, 3], roi = [2, "
                                      "0, 8, 6]"),
              1u);
  }
  EXPECT_EQ(p.lastWbCounts[0], -1);
  EXPECT_EQ(awb_calls, 4);
  // Black balance: without the camera's sums the levels become 0; with them, the means.
  p.abbRect = zel::Pixel_Rect{0, 0, 4, 2};
  p.settings.blackLevel[0] = 9;
  p.BlackBalanceInitBmp(top_down, nullptr);
  EXPECT_EQ(abb_levels, (std::vector<int>{0, 0, 0}));
  p.cameraBlack = true;
  int64_t black[3] = {8 * 3, 8 * 5, 8 * 7};
  std::memcpy(raw.data() + w * h * 2 + 48, black, sizeof black);
  p.BlackBalanceInitBmp(top_down, nullptr);
  EXPECT_EQ(abb_levels, (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(abb_calls, 2);
}
