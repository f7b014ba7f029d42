// The automatic exposure on synthetic frames: its statistics over the six formats, the
// brightness populations of a histogram, the settings and their hand-over, the decisions of
// single measurements, and a closed loop whose frame brightness follows exposure x gain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "Isp_Test_Support.h"
#include "libVNTCameraSDK/src/isp/CameraExposure.h"

using namespace vnt;
using namespace isp_test;

namespace {

int luma(int r, int g, int b) { return (76 * r + 150 * g + 29 * b) >> 8; }

// Shifts an 8-bit level into the sample range of `format`.
int to_format(int v, uint32_t format) {
  if (format == kMono12 || format == kBayer12) return v << 4;
  if (format == kMono16 || format == kBayer16) return v << 8;
  return v;
}
bool is_bayer(uint32_t f) { return f == kBayer8 || f == kBayer12 || f == kBayer16; }

// A frame of `format` whose 8-bit scene is `mono` (grey formats) or `colour` (Bayer formats).
Frame scene(int w, int h, uint32_t format,
            const std::function<void(int, int, int&, int&, int&)>& colour) {
  if (is_bayer(format)) return mosaic(w, h, format, colour);
  return frame(w, h, format, [&](int x, int y) {
    int r = 0, g = 0, b = 0;
    colour(x, y, r, g, b);
    return to_format(g, format);
  });
}

SensorConfig limits(int gain_min = 100, int gain_max = 32000) {
  SensorConfig c{};
  c.aeTargetMin = 20;
  c.aeTargetMax = 235;
  c.analogGainMin = gain_min;
  c.analogGainMax = gain_max;
  c.exposureLinesMin = 1;
  c.exposureLinesMax = 100000;
  return c;
}

tCameraParameter ae_block(int on, int target) {
  tCameraParameter p{};
  p.aeState = on;
  p.aeTarget = target;
  p.aeExposureMin = -1.0;
  p.aeExposureMax = -1.0;
  p.aeFlickerFrequency = 1;
  return p;
}

// A controller with automatic exposure loaded, and flat grey frames for it.
struct Ae_Rig {
  explicit Ae_Rig(int on = 1, int target = 100, SensorConfig sensor = limits()) {
    ae.LoadParameter(sensor, ae_block(on, target), 0);
  }
  struct Out {
    uint32_t lines, gain;
  };
  // One frame of level `level` exposed `lines` x 20 us at `gain`.
  Out frame(int level, uint32_t lines, int gain, int metering = 0) {
    Frame f = isp_test::frame(64, 48, kMono8, [&](int, int) { return level; });
    f.info.lineTimeUs = 20;
    f.info.exposureUs = lines * 20.0;
    f.info.analogGain = gain;
    Out out{0, 0};
    EXPECT_EQ(ae.ProcessFrame(&f.info, f.bytes.data(), metering, &out.lines, &out.gain), 0);
    return out;
  }
  uint8_t brightness() {
    uint8_t b = 0;
    ae.GetBrightness(&b);
    return b;
  }
  CameraExposure ae;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Statistics

TEST(Vnt_Exposure_Statistics, mean_and_centre_weighted_over_the_six_formats) {
  const uint32_t formats[] = {kMono8, kMono12, kMono16, kBayer8, kBayer12, kBayer16};
  // Flat colour (r, g, b) with a centre block of (cr, cg, cb); 36 x 36 pixels make a 3 x 3
  // grid of 12-pixel (6-cell) blocks with no margin.
  struct Case {
    int r, g, b, cr, cg, cb;
  };
  const Case cases[] = {{40, 80, 120, 40, 80, 120}, {200, 30, 10, 10, 250, 90}, {0, 0, 0, 255, 255, 255}};
  for (uint32_t format : formats)
    for (const Case& c : cases) {
      const Frame f = scene(36, 36, format, [&](int x, int y, int& r, int& g, int& b) {
        const bool centre = x >= 12 && x < 24 && y >= 12 && y < 24;
        r = centre ? c.cr : c.r;
        g = centre ? c.cg : c.g;
        b = centre ? c.cb : c.b;
      });
      const bool bayer = is_bayer(format);
      const int outer = bayer ? luma(c.r, c.g, c.b) : c.g;
      const int inner = bayer ? luma(c.cr, c.cg, c.cb) : c.cg;
      CameraExposure ae;
      uint8_t mean = 0, weighted = 0;
      ASSERT_EQ(ae.StatisticsMean(f.info, f.bytes.data(), &mean), 0);
      ASSERT_EQ(ae.StatisticsWeighted(f.info, f.bytes.data(), &weighted), 0);
      // Means per channel first (whole-frame sums), then the luma.
      const auto avg = [](int o, int i) { return (8 * o + i) / 9; };
      const int expected_mean =
          bayer ? luma(avg(c.r, c.cr), avg(c.g, c.cg), avg(c.b, c.cb)) : avg(c.g, c.cg);
      EXPECT_NEAR(mean, expected_mean, bayer ? 1 : 0) << std::hex << format << std::dec << " " << c.r;
      EXPECT_EQ(weighted, (12 * outer + 4 * inner) >> 4) << std::hex << format;
    }
}

TEST(Vnt_Exposure_Statistics, weighted_grid_is_centred_and_other_formats_measure_nothing) {
  CameraExposure ae;
  // 41 x 41 grey: blocks of 13 pixels starting one pixel in; only the centre block is bright.
  const Frame f = frame(41, 41, kMono8, [](int x, int y) {
    return x >= 14 && x < 27 && y >= 14 && y < 27 ? 160 : 0;
  });
  uint8_t v = 0;
  ASSERT_EQ(ae.StatisticsWeighted(f.info, f.bytes.data(), &v), 0);
  EXPECT_EQ(v, 4 * 160 >> 4);
  EXPECT_EQ(ae.StatisticsWeighted(f.info, nullptr, &v), -6);
  Frame yuv = f;
  yuv.info.pixelFormat = kYuv;
  v = 7;
  EXPECT_EQ(ae.StatisticsMean(yuv.info, yuv.bytes.data(), &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ae.StatisticsHist(yuv.info, yuv.bytes.data(), &v), -4);
  EXPECT_EQ(ae.StatisticsHist(f.info, nullptr, &v), -6);
  // A frame shorter than its size says is not read.
  Frame shorter = f;
  shorter.info.size -= 1;
  EXPECT_EQ(ae.StatisticsHist(shorter.info, shorter.bytes.data(), &v), -6);
  EXPECT_EQ(ae.StatisticsMean(shorter.info, shorter.bytes.data(), &v), -6);
}

TEST(Vnt_Exposure_Statistics, histogram_over_the_frame_and_a_window) {
  // A dark frame of 30 with a 200 patch: the whole frame has two populations, the window
  // over the patch one.
  const uint32_t formats[] = {kMono8, kMono12, kMono16, kBayer8, kBayer12, kBayer16};
  for (uint32_t format : formats) {
    const Frame f = scene(40, 40, format, [](int x, int, int& r, int& g, int& b) {
      r = g = b = x < 20 ? 30 : 200;
    });
    tCameraParameter p = ae_block(1, 100);
    CameraExposure ae;
    ae.LoadParameter(limits(), p, 0);
    uint8_t v = 0;
    ASSERT_EQ(ae.StatisticsHist(f.info, f.bytes.data(), &v), 0);
    // Levels 28..30 and 199..201 are the bins; their means 28 and 199, each half the samples.
    const int halves = (28 * 50 + 199 * 50) / 100;
    EXPECT_EQ(v, is_bayer(format) ? luma(halves, halves, halves) : halves) << std::hex << format;
    uint8_t red = 0, gr = 0, gb = 0, blue = 0;
    ae.GetChannelMeans(&red, &gr, &gb, &blue);
    EXPECT_EQ(std::vector<int>({red, gr, gb, blue}), std::vector<int>(4, halves));

    ae.SetAeWindow(24, 4, 12, 30);
    uint32_t lines = 0, gain = 0;
    ae.ProcessFrame(&f.info, f.bytes.data(), 1, &lines, &gain);  // takes the window over
    ASSERT_EQ(ae.Active().windowEnabled, 1);
    ASSERT_EQ(ae.StatisticsHistWindow(f.info, f.bytes.data(), &v), 0);
    EXPECT_EQ(v, is_bayer(format) ? luma(199, 199, 199) : 199) << std::hex << format;
  }
}

TEST(Vnt_Exposure_Statistics, black_level_channel_gains_and_saturated_sixteen_bit_samples) {
  CameraExposure ae;
  ae.LoadParameter(limits(), ae_block(0, 100), 0);
  // Black level 20 from flat 100: 80 falls in the bin of 79..81.
  const Frame grey = frame(20, 20, kMono8, [](int, int) { return 100; });
  ae.SetBlackLevel(20);
  uint32_t lines = 0, gain = 0;
  ae.ProcessFrame(&grey.info, grey.bytes.data(), 1, &lines, &gain);
  uint8_t v = 0;
  ASSERT_EQ(ae.StatisticsHist(grey.info, grey.bytes.data(), &v), 0);
  EXPECT_EQ(v, 79);
  ae.SetBlackLevel(0);
  ae.ProcessFrame(&grey.info, grey.bytes.data(), 1, &lines, &gain);

  // Channel gains (128 = 1.0) weigh the Bayer channels: red x 2, blue x 0.5.
  const Frame flat = mosaic(20, 20, kBayer8, [](int, int, int& r, int& g, int& b) { r = g = b = 64; });
  ae.SetWbGains(256, 128, 64);
  ASSERT_EQ(ae.StatisticsHist(flat.info, flat.bytes.data(), &v), 0);
  uint8_t red = 0, gr = 0, gb = 0, blue = 0;
  ae.GetChannelMeans(&red, &gr, &gb, &blue);
  EXPECT_EQ(std::vector<int>({red, gr, gb, blue}), std::vector<int>({127, 64, 64, 31}));
  EXPECT_EQ(v, luma(127, 64, 31));

  // 16-bit samples above 255 << 8 still land in the top bin, on red and blue rows alike.
  ae.SetWbGains(128, 128, 128);
  const Frame hot = frame(20, 20, kBayer16, [](int, int) { return 0xFFFF; });
  ae.SetAeWindow(2, 2, 10, 10);
  ae.ProcessFrame(&hot.info, hot.bytes.data(), 1, &lines, &gain);
  ASSERT_EQ(ae.StatisticsHistWindow(hot.info, hot.bytes.data(), &v), 0);
  ae.GetChannelMeans(&red, &gr, &gb, &blue);
  EXPECT_EQ(std::vector<int>({red, gr, gb, blue}), std::vector<int>(4, 253));
}

TEST(Vnt_Exposure_Statistics, window_is_clipped_to_the_frame) {
  const Frame f = frame(40, 40, kMono8, [](int x, int y) { return x < 10 && y < 10 ? 200 : 40; });
  struct Case {
    int left, top;
    unsigned width;
    int height;
    int expected;
  };
  const Case cases[] = {
      {-5, -5, 15, 15, 199},  // cut at the top-left corner: the bright patch
      {35, 35, 100, 100, 40},  // reaching past the frame: cut at the edge
      {50, 0, 10, 10, 49},     // nothing left: the whole frame (93 % at 40, 6 % at 199)
      {0, 0, 10, 0, 49},       // no rows: the whole frame
  };
  for (const Case& c : cases) {
    CameraExposure ae;
    ae.LoadParameter(limits(), ae_block(0, 100), 0);
    ae.SetAeWindow(c.left, c.top, c.width, c.height);
    uint32_t lines = 0, gain = 0;
    ae.ProcessFrame(&f.info, f.bytes.data(), 1, &lines, &gain);
    uint8_t v = 0;
    ASSERT_EQ(ae.StatisticsHistWindow(f.info, f.bytes.data(), &v), 0);
    EXPECT_EQ(v, c.expected) << c.left << "," << c.top;
  }
}

TEST(Vnt_Exposure_Statistics, histogram_populations) {
  // 10000 samples: a bin is full above 50, a closed population counts above 500.
  struct Bin {
    int level, count;
  };
  struct Case {
    const char* what;
    std::vector<Bin> bins;
    int brightness, populations;
  };
  const Case cases[] = {
      {"one level", {{100, 10000}}, 100, 1},
      {"level 0 is bin 0", {{0, 10000}}, 1, 1},
      {"a gap of three bins joins", {{31, 5000}, {43, 5000}}, 37, 1},
      {"a gap of four bins splits", {{31, 5000}, {46, 5000}}, 38, 2},
      {"a closed population of N / 20 is not accepted", {{31, 500}, {151, 9500}}, 143, 1},
      {"one above N / 20 is", {{31, 501}, {151, 9499}}, 143, 2},
      {"the open population at the top needs no N / 20",
       {{254, 300}, {121, 9700}},
       (253 * 3 + 121 * 97) / 100,
       2},
      {"a bin of N / 200 is not full",
       {{91, 3000}, {94, 50}, {97, 50}, {100, 50}, {103, 50}, {106, 6800}},
       (91 * 30 + 106 * 68) / 100,
       2},
      {"one above N / 200 is",
       {{91, 3000}, {94, 51}, {97, 51}, {100, 51}, {103, 51}, {106, 6796}},
       101,
       1},
      {"a fourth population replaces the third",
       {{16, 2500}, {61, 2500}, {121, 2500}, {181, 2500}},
       (16 * 25 + 61 * 25 + 181 * 25) / 100,
       3},
  };
  for (const Case& c : cases) {
    uint32_t hist[256] = {};
    for (const Bin& b : c.bins) hist[b.level] += static_cast<uint32_t>(b.count);
    Histogram_Population report[3];
    int held = 0;
    EXPECT_EQ(CameraExposure::AnalyseHistogram(100, 100, hist, report, &held), c.brightness) << c.what;
    EXPECT_EQ(held, c.populations) << c.what;
  }
  uint32_t hist[256] = {};
  hist[10] = 5;
  EXPECT_EQ(CameraExposure::AnalyseHistogram(0, 10, hist), 0);
  EXPECT_EQ(CameraExposure::AnalyseHistogram(10, 0, hist), 0);
}

// ---------------------------------------------------------------------------------------
// Settings

TEST(Vnt_Exposure_Settings, setters_are_taken_over_by_the_next_frame) {
  Ae_Rig rig(0);
  CameraExposure& ae = rig.ae;
  struct Case {
    std::function<void()> set;
    uint16_t code;
  };
  const Case cases[] = {
      {[&] { ae.SetAeTarget(0x10080); }, CameraExposure::kTarget},
      {[&] { ae.SetAeWindow(10, 20, 31, 40); }, CameraExposure::kWindow},
      {[&] { ae.SetLightFrequency(2); }, CameraExposure::kFrequency},
      {[&] { ae.SetFrameRate(40000); }, CameraExposure::kFrameTime},
      {[&] { ae.SetAeExposureRange(100, 5000); }, CameraExposure::kExposureRange},
      {[&] { ae.SetAeExposureMode(1); }, CameraExposure::kExposureMode},
      {[&] { ae.SetAeAnalogGainRange(50, 99999); }, CameraExposure::kGainRange},
      {[&] { ae.SetAeState(1); }, CameraExposure::kAeState},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(ae.PendingChange(), c.code);
  }
  EXPECT_EQ(ae.Active().target, 100);  // nothing in force before a frame
  rig.frame(100, 100, 1000);
  EXPECT_EQ(ae.PendingChange(), 0);
  const AeSettings a = ae.Active();
  EXPECT_EQ(a.target, 128);  // low 16 bits
  EXPECT_EQ(std::vector<int>({a.windowEnabled, a.left, a.top, a.width, a.height}),
            std::vector<int>({1, 10, 20, 30, 40}));  // odd width one narrower
  EXPECT_EQ(a.flickerFrequency, 2);
  EXPECT_EQ(a.frameTime, 40000);
  EXPECT_EQ(a.minExposure, 100);
  EXPECT_EQ(a.maxExposure, 5000);
  EXPECT_EQ(a.exposureMode, 1u);
  // The gain range stays inside the sensor's, at both ends.
  EXPECT_EQ(a.minGain, 100u);
  EXPECT_EQ(a.maxGain, 32000u);
  EXPECT_EQ(a.aeState, 1u);
  int max = 0, min = 0;
  ae.GetAeAnalogGainRange(&max, &min);
  EXPECT_EQ(std::vector<int>({max, min}), std::vector<int>({32000, 100}));

  // Targets are clamped to the sensor's range; a window of width 0 switches window metering off.
  ae.SetAeTarget(5);
  ae.SetAeWindow(0, 0, 0, 10);
  EXPECT_EQ(ae.Requested().target, 20);
  ae.SetAeTarget(300);
  EXPECT_EQ(ae.Requested().target, 235);
  rig.frame(100, 100, 1000);
  EXPECT_EQ(ae.Active().windowEnabled, 0);
  // A frame time equal to the one in force requests nothing.
  ae.SetFrameRate(40000);
  EXPECT_EQ(ae.PendingChange(), 0);
}

TEST(Vnt_Exposure_Settings, anti_flicker_needs_automatic_exposure) {
  Ae_Rig rig(0);
  rig.ae.SetAntiFlicker(1);
  rig.frame(100, 100, 1000);
  EXPECT_EQ(rig.ae.Active().antiFlicker, 0u);
  EXPECT_EQ(rig.ae.Requested().antiFlicker, 0u);  // dropped, not kept for later
  rig.ae.SetAeState(1);
  rig.frame(100, 100, 1000);
  rig.ae.SetLightFrequency(2);
  rig.ae.SetAntiFlicker(1);
  rig.frame(100, 100, 1000);
  EXPECT_EQ(rig.ae.Active().antiFlicker, 1u);
  EXPECT_EQ(rig.ae.FlickerPeriod(), 8333);
}

TEST(Vnt_Exposure_Settings, loading_takes_the_block_and_the_sensor_limits) {
  CameraExposure ae;
  tCameraParameter p = ae_block(1, 0x30070);
  p.aeAntiFlicker = 1;
  p.aeFlickerFrequency = 0x107;  // neither 50 nor 60 Hz: 50 Hz
  p.aeExposureMode = 3;
  p.aeExposureMin = 40;
  p.aeExposureMax = 9000;
  p.aeGainMin = 1;  // the session keeps the stored gain range; the sensor's is used here
  p.aeGainMax = 2;
  p.aeWindowLeft = 4;
  p.aeWindowTop = 6;
  p.aeWindowWidth = 100;
  p.aeWindowHeight = 0;
  ASSERT_EQ(ae.LoadParameter(limits(300, 9000), p, 7), 0);
  const AeSettings a = ae.Active();
  EXPECT_EQ(a.aeState, 1u);
  EXPECT_EQ(a.target, 0x70);
  EXPECT_EQ(a.exposureMode, 3u);
  EXPECT_EQ(a.minExposure, 40);
  EXPECT_EQ(a.maxExposure, 9000);
  EXPECT_EQ(a.minGain, 300u);
  EXPECT_EQ(a.maxGain, 9000u);
  EXPECT_EQ(a.flickerFrequency, 1);
  EXPECT_EQ(ae.FlickerPeriod(), 10000);
  EXPECT_EQ(a.frameTime, 200000);
  EXPECT_EQ(a.windowEnabled, 0);  // no height
  EXPECT_EQ(a.blackLevel, 7);
  uint8_t b = 0;
  ae.GetBrightness(&b);
  EXPECT_EQ(b, 128);
  EXPECT_EQ(ae.FrameCounter(), 2);  // the first frame is measured
  EXPECT_EQ(ae.PendingChange(), 0);
}

// ---------------------------------------------------------------------------------------
// Decisions

TEST(Vnt_Exposure_Decisions, on_target_nothing_changes_and_the_next_measurement_is_three_frames_later) {
  Ae_Rig rig;
  const auto out = rig.frame(95, 100, 1000);
  EXPECT_EQ(out.lines, 100u);
  EXPECT_EQ(out.gain, 1000u);
  EXPECT_EQ(rig.brightness(), 95);
  // Two frames without a measurement, the third is measured (it enters the average).
  rig.frame(105, 100, 1000);
  rig.frame(105, 100, 1000);
  EXPECT_EQ(rig.brightness(), 95);
  rig.frame(105, 100, 1000);
  EXPECT_EQ(rig.brightness(), 100);  // (95 + 105) / 2
}

TEST(Vnt_Exposure_Decisions, off_target_the_next_measurement_is_two_frames_later) {
  Ae_Rig rig;
  // 50 for 100: ratio 1, the lines aim at 200 and move half-way.
  auto out = rig.frame(50, 100, 1000);
  EXPECT_EQ(out.lines, 150u);
  EXPECT_EQ(rig.ae.TargetLines(), 200u);
  out = rig.frame(50, 150, 1000);
  EXPECT_EQ(out.lines, 150u);  // not measured: the frame's own
  out = rig.frame(75, 150, 1000);
  EXPECT_NE(out.lines, 150u);
}

TEST(Vnt_Exposure_Decisions, single_measurements) {
  struct Case {
    const char* what;
    std::function<void(CameraExposure&)> setup;
    int level;
    uint32_t lines;
    int gain;
    uint32_t out_lines, out_gain, target_lines;
  };
  const Case cases[] = {
      {"dark: ratio capped at 2, three times the lines aimed at, twice applied",
       [](CameraExposure&) {}, 0, 100, 1000, 200, 1000, 300},
      {"gain 3500 on target trades for four times the lines at unity gain",
       [](CameraExposure&) {}, 100, 100, 3500, 400, 1000, 100},
      {"exposure at its maximum: the gain rises, half-way on the log scale",
       [](CameraExposure& ae) { ae.SetAeExposureRange(-1, 2000); }, 50, 100, 1000, 100,
       1000 + static_cast<uint32_t>(20000 * std::log10(2.0)) / 2, 100},
      {"exposure short of its maximum: lines to the maximum, the rest by gain",
       [](CameraExposure& ae) { ae.SetAeExposureRange(-1, 2000); }, 50, 80, 1000, 100,
       1000 + static_cast<uint32_t>(20000 * std::log10(1.75)) / 2, 100},
      {"too bright with gain to spare: the gain falls first, the lines stay",
       [](CameraExposure& ae) { ae.SetAeExposureRange(-1, 2000); }, 200, 100, 20000, 100,
       static_cast<uint32_t>(20000 + (std::floor(20000 * std::log10(5.0)) - 20000) * 0.5), 100},
      {"too bright at minimum gain: the lines fall",
       [](CameraExposure&) {}, 200, 100, 100, 75, 100, 50},
      {"too bright at minimum gain: not below the minimum exposure",
       [](CameraExposure& ae) { ae.SetAeExposureRange(1000, -1); }, 200, 60, 100, 55, 100, 50},
      {"lines beyond the maximum are cut to it",
       [](CameraExposure& ae) { ae.SetAeExposureRange(-1, 4000); }, 100, 500, 1000, 200, 1000, 0},
      {"maximum exposure -1.0: the frame time bounds",
       [](CameraExposure& ae) { ae.SetFrameRate(4000); }, 100, 500, 1000, 200, 1000, 0},
      {"exposure mode 1: the frame time bounds, whatever the range",
       [](CameraExposure& ae) {
         ae.SetAeExposureRange(-1, 100000);
         ae.SetAeExposureMode(1);
         ae.SetFrameRate(6000);
       },
       100, 500, 1000, 300, 1000, 0},
  };
  for (const Case& c : cases) {
    Ae_Rig rig;
    c.setup(rig.ae);
    const auto out = rig.frame(c.level, c.lines, c.gain);
    EXPECT_EQ(out.lines, c.out_lines) << c.what;
    EXPECT_EQ(out.gain, c.out_gain) << c.what;
    if (c.target_lines) {
      EXPECT_EQ(rig.ae.TargetLines(), c.target_lines) << c.what;
    }
  }
}

TEST(Vnt_Exposure_Decisions, anti_flicker_rounds_to_whole_periods) {
  // 50 Hz, lines of 20 us: a period is 500 lines.
  const auto rig_with_flicker = [] {
    auto rig = std::make_unique<Ae_Rig>();
    rig->ae.SetAntiFlicker(1);
    return rig;
  };
  {
    // From 700 lines at ratio 1 the 1400 lines aimed at round down to 1000; the gain makes
    // up the rest and the lines jump there at once.
    auto rig = rig_with_flicker();
    const auto out = rig->frame(50, 700, 1000);
    EXPECT_EQ(rig->ae.TargetLines(), 1000u);
    EXPECT_EQ(out.lines, 1000u);
    EXPECT_GT(out.gain, 1000u);
  }
  {
    // A line step arriving at 1100 lines (22 ms) is snapped to 1000 (two periods).
    auto rig = rig_with_flicker();
    rig->frame(100, 1000, 1000);  // on target
    const auto out = rig->frame(100, 1100, 1000);
    (void)out;
    rig->frame(100, 1100, 1000);
    const auto snapped = rig->frame(100, 1100, 1000);
    EXPECT_EQ(snapped.lines, 1000u);
  }
  {
    // Half-way from one period to two: 750 lines would flicker; one period is taken.
    auto rig = rig_with_flicker();
    const auto out = rig->frame(50, 500, 1000);
    EXPECT_EQ(rig->ae.TargetLines(), 1000u);
    EXPECT_EQ(out.lines % 500, 0u);
  }
}

TEST(Vnt_Exposure_Decisions, measuring_cadence_and_reset) {
  // Automatic exposure off: every third frame is measured.
  Ae_Rig off(0);
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    off.frame(10 * (i + 1), 100, 1000);
    seen.push_back(off.brightness());
  }
  EXPECT_EQ(seen, std::vector<int>({10, 10, 10, 40, 40, 40, 70}));

  // After a reset the next two frames are not measured.
  Ae_Rig rig;
  rig.frame(100, 100, 1000);
  rig.ae.ResetConvergence();
  EXPECT_EQ(rig.frame(10, 100, 1000).lines, 100u);
  EXPECT_EQ(rig.frame(10, 100, 1000).lines, 100u);
  EXPECT_GT(rig.frame(10, 100, 1000).lines, 100u);
}

TEST(Vnt_Exposure_Decisions, frames_that_cannot_be_measured) {
  Ae_Rig rig;
  Frame f = frame(16, 16, kMono8, [](int, int) { return 10; });
  f.info.exposureUs = 2000;
  f.info.analogGain = 1200;
  struct Case {
    double line_time;
    int width, height;
  };
  const Case cases[] = {{0, 16, 16}, {-20, 16, 16}, {20, 0, 16}, {20, 16, 0}};
  for (const Case& c : cases) {
    stImageInfo info = f.info;
    info.lineTimeUs = c.line_time;
    info.width = c.width;
    info.height = c.height;
    uint32_t lines = 7, gain = 7;
    EXPECT_EQ(rig.ae.ProcessFrame(&info, f.bytes.data(), 1, &lines, &gain), 0);
    EXPECT_EQ(lines, c.line_time > 0 ? 100u : 0u);
    EXPECT_EQ(gain, 1200u);
  }
  // A failed statistic keeps the brightness; the decision runs on it.
  uint32_t lines = 0, gain = 0;
  f.info.lineTimeUs = 20;
  EXPECT_EQ(rig.ae.ProcessFrame(&f.info, nullptr, 1, &lines, &gain), 0);
  EXPECT_EQ(rig.brightness(), 128);
}

// ---------------------------------------------------------------------------------------
// Closed loop

namespace {

// A camera whose flat frames are as bright as exposure x gain (linear thousandths) allow.
struct Loop_Result {
  std::vector<int> levels;
  std::vector<uint32_t> applied_lines;
};

// The scene reaches the target 100 at `target_lines` of unity gain.
Loop_Result run_loop(bool anti_flicker, double target_lines, int frames) {
  Ae_Rig rig(1, 100, limits(1000, 16000));
  if (anti_flicker) rig.ae.SetAntiFlicker(1);
  rig.ae.SetFrameRate(100000);  // 5000 lines
  uint32_t lines = 10, gain = 1000;
  Loop_Result r;
  for (int i = 0; i < frames; ++i) {
    const double level = 100.0 * lines / target_lines * gain / 1000.0;
    const int v = static_cast<int>(std::min(255.0, level));
    r.levels.push_back(v);
    const auto out = rig.frame(v, lines, static_cast<int>(gain), 1);
    if (out.lines != lines) r.applied_lines.push_back(out.lines);
    lines = out.lines;
    gain = out.gain;
  }
  return r;
}

}  // namespace

TEST(Vnt_Exposure_Loop, settles_on_the_target_from_a_dark_start) {
  // Scenes reaching the target at 1200 and 3700 lines of unity gain, at 8000 lines (beyond
  // the 5000 of the frame time: gain makes up the rest), and, with anti-flicker, at 1050 and
  // 2400 lines, where whole mains periods (500 lines) are within the tolerance. A scene whose
  // target lies further between two whole periods has no resting point: gain above unity
  // fills the gap, and gain above unity is traded for exposure whenever the exposure has room.
  struct Case {
    bool anti_flicker;
    double target_lines;
  };
  const Case cases[] = {{false, 1200}, {false, 3700}, {false, 8000},
                        {true, 1050},  {true, 2400},  {true, 8000}};
  for (const Case& c : cases) {
    const Loop_Result r = run_loop(c.anti_flicker, c.target_lines, 300);
    // Settled: the last hundred frames all within 10 of the target.
    for (size_t i = r.levels.size() - 100; i < r.levels.size(); ++i)
      ASSERT_NEAR(r.levels[i], 100, 10) << "frame " << i << " scene " << c.target_lines;
    if (!c.anti_flicker) continue;
    for (uint32_t l : r.applied_lines) {
      if (l * 20 > 10000) {
        EXPECT_EQ(l % 500, 0u) << l;
      }
    }
  }
}
