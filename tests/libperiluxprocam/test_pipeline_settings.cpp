// The settings of the software pipeline step by step: what creation sets, the defaults, the
// import with its checks, the export, the normalised rectangles, the auto-exposure limits, the
// depth of the formats, the preset store's name, the exposure hook, the pixel-format switch
// and the preset record. One table: a row per step, each with the cases it must meet.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"
#include "libperiluxprocam/Preset.h"

namespace {


constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: colour, formats 0 and 2
constexpr uint16_t kMono12 = 0x1160;    // ZelModel17: monochrome, formats 0 and 2
constexpr uint64_t kFlagBlackLevel = 0x400000;
constexpr uint64_t kFlagHeat = 0x8000000000;
constexpr uint64_t kFlagLevelRange = 0x20000000000;

class Zelcam_Settings_Steps : public Zelcam_Camera_Test {};

// Model 19's sensor noting the formats its hook hears (no shipped model acts on them).
struct Format_Hook_Sensor : zel::CZelModel19 {
  using CZelModel19::CZelModel19;
  HRESULT SetPixelFormatHook(uint8_t code) override {
    heard.push_back(code);
    return S_OK;
  }
  std::vector<uint8_t> heard;
};

// A colour pipeline of 40 x 30 frames, white balance held as temperature and tint or gains.
void colour(zel::ImagePipeline8& p, bool temp_tint) {
  p.colourSensor = true;
  p.wbTempTintMode = temp_tint;
  p.defaultGain = 150;
  p.defaultExpoTime = 20000;
  p.width = 40;
  p.height = 30;
}

int exposure_calls = 0;
void count_exposure(void*) { ++exposure_calls; }

}  // namespace

TEST_F(Zelcam_Settings_Steps, each_step_of_the_settings_and_their_creation) {
  // Every camera of the table on its own address of the simulated bus.
  uint8_t address = 5;
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"creation: process flags, rectangles, gains, limits, hooks and tables",
       [&] {
         Open_Camera cam = open_camera(kColour12, false, address++);
         zel::PLHlperBase& c = *cam.layer;
         c.ae_max_time = 0;  // no upper limits asked for: the model's ranges stand
         c.ae_max_gain = 0;
         c.InitPipeLineStep1(0, 40, 30);
         ASSERT_NE(c.pipe8, nullptr);
         const zel::ImagePipeline8& p = *c.pipe8;
         EXPECT_EQ(p.settings.processFlags, 0x3F);
         EXPECT_EQ(p.cameraDepth, 12);
         EXPECT_EQ(p.sampleDepth, 8);
         const zel::Pixel_Rect centre{16, 12, 24, 18};  // the central fifth of 40 x 30
         EXPECT_EQ(p.aeRect, centre);
         EXPECT_EQ(p.awbRect, centre);
         EXPECT_EQ(p.abbRect, centre);
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(p.wbGain[i], 256);
           EXPECT_EQ(p.wbInitGain[i], 256);
           EXPECT_DOUBLE_EQ(p.colourMatrix[4 * i], 1.0);
         }
         EXPECT_EQ(p.aeMinTime, std::max(c.expo_min, c.ae_min_time));
         EXPECT_EQ(p.aeMaxTime, c.expo_max);
         EXPECT_EQ(p.aeMaxGain, c.gain_max);
         EXPECT_EQ(p.aeLastGain, c.gain_default);
         EXPECT_EQ(p.aeLastTime, c.expo_default);
         EXPECT_EQ(p.usmRadius, 2);
         EXPECT_EQ(p.usmThreshold, 0);
         for (unsigned v = 0; v < 256; ++v) {
           EXPECT_DOUBLE_EQ(p.greyWeight[0][v], v * 0.299);
           EXPECT_DOUBLE_EQ(p.greyWeight[1][v], v * 0.587);
           EXPECT_DOUBLE_EQ(p.greyWeight[2][v], v * 0.114);
           EXPECT_EQ(p.lumaExpand[v], static_cast<int32_t>(std::trunc((int(v) - 16) * 1.164)));
         }
         EXPECT_EQ(p.lumaExpand[0], -18);  // truncated toward zero
         EXPECT_EQ(p.ffcChangedCallback, &zel::PLHlperBase::ForwardFfcDone);
         EXPECT_EQ(p.dfcChangedCallback, &zel::PLHlperBase::ForwardDfcDone);
         EXPECT_EQ(p.calibrationContext, &c);
         EXPECT_EQ(p.abbDoneCallback, &zel::PLHlperBase::ReportAbbOnce);
         EXPECT_EQ(p.awbGainCallback, &zel::PLHlperBase::ReportAwbInit);
         EXPECT_EQ(p.awbTempTintCallback, &zel::PLHlperBase::ReportAwbOnce);
         EXPECT_EQ(p.awbContext, &c);
         EXPECT_EQ(p.aeResultCallback, &zel::PLHlperBase::ExpoProcBoth);
         EXPECT_EQ(p.aeResultContext, &c);
         EXPECT_TRUE(p.curveTable8.empty());  // the curve is off
         // Asked-for upper limits lower the model's ranges.
         c.ae_max_time = 350000;
         c.ae_max_gain = 500;
         c.InitPipeLineStep1(0, 40, 30);
         EXPECT_EQ(c.pipe8->aeMaxTime, 350000u);
         EXPECT_EQ(c.pipe8->aeMaxGain, 500);
         // Demosaic methods 1 to 3 replace the kept ones; others keep them.
         c.ReleasePipeline();
         c.PL_Init(nullptr, 2, 9);
         EXPECT_EQ(c.pipe8->demosaicVideo, 2);
         EXPECT_EQ(c.pipe8->demosaicStill, 0);
       }},
      {"creation: a work image only when the sizes or the wide twin need one",
       [&] {
         const struct {
           const char* what;
           bool mono, wide, sizes_differ;
           uint32_t output_format;
           bool work_image;
         } cases[] = {
             {"8-bit, same size", false, false, false, 0, false},
             {"8-bit, other size", false, false, true, 0, true},
             {"8-bit mono grey 16, other size", true, false, true, 4, false},
             {"wide to RGB24: narrowed through it", false, true, false, 0, true},
             {"wide to RGB48, same size", false, true, false, 1, false},
             {"wide to RGB48, other size", false, true, true, 1, true},
             {"wide mono to grey 16", true, true, true, 4, false},
         };
         for (const auto& k : cases) {
           SCOPED_TRACE(k.what);
           Open_Camera cam = open_camera(k.mono ? kMono12 : kColour12, false, address++);
           zel::PLHlperBase& c = *cam.layer;
           c.ReleasePipeline();
           c.output_format = k.output_format;
           c.pixel_format = k.wide ? 2 : 0;
           c.full_width = c.width = 40;
           c.full_height = c.height = 30;
           if (k.sizes_differ) c.width = 20;
           c.PL_Init(nullptr, 0, 0);
           const bool made = k.wide ? static_cast<bool>(c.pipe16 && c.pipe16->conversion)
                                    : static_cast<bool>(c.pipe8 && c.pipe8->conversion);
           EXPECT_EQ(made, k.work_image);
           close_camera(cam);
         }
       }},
      {"creation: the internal curve tables with the curve on",
       [&] {
         Open_Camera cam = open_camera(kColour12, false, address++);
         zel::PLHlperBase& c = *cam.layer;
         c.curve_flag = true;
         c.InitPipeLineStep1(0, 40, 30);
         const zel::ImagePipeline8& p = *c.pipe8;
         ASSERT_EQ(p.curveTable8.size(), 256u);
         ASSERT_EQ(p.curveTable16.size(), 4096u);  // 2^cameraDepth
         // Entry 0 is 10^-3.5178 sRGB-encoded (12.92 x), the last one full scale; the curve
         // rises all the way.
         EXPECT_EQ(p.curveTable8[0], 1);
         EXPECT_EQ(p.curveTable8[255], 255);
         EXPECT_EQ(p.curveTable16[0], 16);
         EXPECT_EQ(p.curveTable16[4095], 4095);
         for (size_t i = 1; i < 256; ++i) EXPECT_GE(p.curveTable8[i], p.curveTable8[i - 1]) << i;
         for (size_t i = 1; i < 4096; ++i) ASSERT_GE(p.curveTable16[i], p.curveTable16[i - 1]) << i;
         // Constants for which the curve has no extent give a table, not a NaN cast.
         c.curve_parameters[2] = 255;  // b = a
         c.InitPipeLineStep1(0, 40, 30);
         EXPECT_EQ(c.pipe8->curveTable8.size(), 256u);
       }},
      {"GetDefaultSettings: the defaults of the pipeline in all 152 bytes",
       [&] {
         zel::ImagePipeline8 p;
         colour(p, true);
         p.cgCapable = true;
         p.cgDefault = 3;
         zel::PipelineSettings s;
         std::memset(&s, 0xFF, sizeof s);
         ASSERT_TRUE(zel::GetDefaultSettings(&p, &s));
         EXPECT_EQ(s.processFlags, 0);
         EXPECT_EQ(s.aeTarget, 120);
         EXPECT_EQ(s.aeGain, 150);
         EXPECT_EQ(s.aeEnabled, 0u);
         EXPECT_EQ(s.aeTime, 20000u);
         EXPECT_EQ(s.hue, 0);
         EXPECT_EQ(s.saturation, 128);
         EXPECT_EQ(s.gamma, 100);
         EXPECT_EQ(s.chrome, 0);
         EXPECT_EQ(s.temperature, 6503);
         EXPECT_EQ(s.tint, 1000);
         EXPECT_EQ(s.levelLow[3], 0);
         EXPECT_EQ(s.levelHigh[2], 255);
         for (const uint32_t* r : {s.aeRectNorm, s.awbRectNorm, s.abbRectNorm})
           EXPECT_EQ(std::vector<uint32_t>(r, r + 4),
                     (std::vector<uint32_t>{4000000, 4000000, 6000000, 6000000}));
         EXPECT_DOUBLE_EQ(s.vignetAmount, 0);
         EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0.125);
         EXPECT_EQ(s.lightFrequency, 2);
         EXPECT_EQ(s.optionFlags, zel::kOptionCurvePoly | zel::kOptionCgBit0 | zel::kOptionCgBit1);
         EXPECT_EQ(s.aeMode, 1);
         EXPECT_EQ(s.aeStableThreshold, 5);
         EXPECT_EQ(std::vector<uint8_t>(s.padding, s.padding + 4), std::vector<uint8_t>(4, 0));
         zel::ImagePipeline8 rgb;
         colour(rgb, false);
         zel::GetDefaultSettings(&rgb, &s);
         EXPECT_EQ(s.temperature, 128 | 128 << 16);
         EXPECT_EQ(s.tint, 128);
         zel::ImagePipeline8 mono;
         mono.colourSensor = false;
         zel::GetDefaultSettings(&mono, &s);
         EXPECT_EQ(s.chrome, 1);
         EXPECT_EQ(s.temperature, 6503);
       }},
      {"ImportSettings: values brought into range",
       [&] {
         using S = zel::PipelineSettings;
         const double nan = std::numeric_limits<double>::quiet_NaN();
         const double inf = std::numeric_limits<double>::infinity();
         const struct {
           const char* what;
           std::function<void(S&)> set;
           std::function<void(const S&)> expect;
         } cases[] = {
             {"aeTarget 10", [](S& s) { s.aeTarget = 10; },
              [](const S& s) { EXPECT_EQ(s.aeTarget, 16); }},
             {"aeTarget 250", [](S& s) { s.aeTarget = 250; },
              [](const S& s) { EXPECT_EQ(s.aeTarget, 220); }},
             {"gamma 10", [](S& s) { s.gamma = 10; }, [](const S& s) { EXPECT_EQ(s.gamma, 20); }},
             {"gamma 200", [](S& s) { s.gamma = 200; },
              [](const S& s) { EXPECT_EQ(s.gamma, 180); }},
             {"contrast -150", [](S& s) { s.contrast = -150; },
              [](const S& s) { EXPECT_EQ(s.contrast, -100); }},
             {"hue, saturation, brightness",
              [](S& s) {
                s.hue = -500;
                s.saturation = 999;
                s.brightness = 70;
              },
              [](const S& s) {
                EXPECT_EQ(s.hue, -180);
                EXPECT_EQ(s.saturation, 255);
                EXPECT_EQ(s.brightness, 64);
              }},
             {"temperature and tint",
              [](S& s) {
                s.temperature = 100000;
                s.tint = 0;
              },
              [](const S& s) {
                EXPECT_EQ(s.temperature, 15000);
                EXPECT_EQ(s.tint, 200);
              }},
             {"midpoint 0.3", [](S& s) { s.vignetMidPoint = 0.3; },
              [](const S& s) { EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0.25); }},
             {"midpoint -0.1", [](S& s) { s.vignetMidPoint = -0.1; },
              [](const S& s) { EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0); }},
             {"vignetting not a number",
              [&](S& s) {
                s.vignetAmount = inf;
                s.vignetMidPoint = nan;
              },
              [](const S& s) {
                EXPECT_DOUBLE_EQ(s.vignetAmount, 0);
                EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0.125);
              }},
             {"amount 250", [](S& s) { s.vignetAmount = 250; },
              [](const S& s) { EXPECT_DOUBLE_EQ(s.vignetAmount, 100); }},
             {"a level range with low not below high",
              [](S& s) {
                s.levelLow[0] = 200;
                s.levelHigh[0] = 100;
                s.levelLow[1] = s.levelHigh[1] = 50;
                s.levelLow[2] = 10;
                s.levelHigh[2] = 20;
              },
              [](const S& s) {
                EXPECT_EQ(s.levelLow[0], 0);
                EXPECT_EQ(s.levelHigh[0], 255);
                EXPECT_EQ(s.levelLow[1], 0);
                EXPECT_EQ(s.levelHigh[1], 255);
                EXPECT_EQ(s.levelLow[2], 10);  // a real range stays
                EXPECT_EQ(s.levelHigh[2], 20);
              }},
             {"aeMode 7", [](S& s) { s.aeMode = 7; }, [](const S& s) { EXPECT_EQ(s.aeMode, 3); }},
             {"a black-balance rectangle of no width",
              [](S& s) {
                s.abbRectNorm[2] = s.abbRectNorm[0];
                std::memset(s.aeRectNorm, 0, sizeof s.aeRectNorm);
              },
              [](const S& s) {
                EXPECT_EQ(std::vector<uint32_t>(s.abbRectNorm, s.abbRectNorm + 4),
                          (std::vector<uint32_t>{4000000, 4000000, 6000000, 6000000}));
                EXPECT_EQ(s.aeRectNorm[2], 0u);  // an empty exposure rectangle is copied
              }},
             {"copied as they are",
              [](S& s) {
                s.flipBits = 3;
                s.optionFlags = 0x12345;
                s.lightFrequency = 1;
                s.blackLevel[2] = -4;
                s.aeStableThreshold = 9;
                s.reserved92 = 77;
              },
              [](const S& s) {
                EXPECT_EQ(s.flipBits, 3);
                EXPECT_EQ(s.optionFlags, 0x12345u);
                EXPECT_EQ(s.lightFrequency, 1);
                EXPECT_EQ(s.blackLevel[2], -4);
                EXPECT_EQ(s.aeStableThreshold, 9);
                EXPECT_EQ(s.reserved92, 77);
              }},
         };
         for (const auto& k : cases) {
           SCOPED_TRACE(k.what);
           zel::ImagePipeline8 p;
           colour(p, true);
           S r;
           zel::GetDefaultSettings(&p, &r);
           k.set(r);
           ASSERT_TRUE(zel::ImportSettings(&p, &r));
           k.expect(p.settings);
         }
         // In gain mode the two words hold the gains and are taken as they are.
         zel::ImagePipeline8 rgb;
         colour(rgb, false);
         S r;
         zel::GetDefaultSettings(&rgb, &r);
         r.temperature = 150 | 90 << 16;
         r.tint = 70;
         zel::ImportSettings(&rgb, &r);
         EXPECT_EQ(rgb.settings.temperature, 150 | 90 << 16);
         EXPECT_EQ(rgb.settings.tint, 70);
       }},
      {"ImportSettings: a monochrome record has no colour",
       [&] {
         zel::ImagePipeline8 mono;
         mono.colourSensor = false;
         zel::PipelineSettings r{};
         r.hue = 40;
         r.saturation = 3;
         r.brightness = -20;
         r.chrome = 0;
         r.temperature = 3000;
         r.tint = 2000;
         r.gamma = 90;
         ASSERT_TRUE(zel::ImportSettings(&mono, &r));
         const zel::PipelineSettings& s = mono.settings;
         EXPECT_EQ(s.hue, 0);
         EXPECT_EQ(s.saturation, 128);
         EXPECT_EQ(s.brightness, 0);
         EXPECT_EQ(s.chrome, 1);
         EXPECT_EQ(s.temperature, 6503);
         EXPECT_EQ(s.tint, 1000);
         EXPECT_EQ(s.gamma, 90);
       }},
      {"ImportSettings: the state it restarts and the worker bits it keeps",
       [&] {
         zel::ImagePipeline8 p;
         colour(p, true);
         p.aeStatus = 2;
         p.aeFrameCount = 3;
         p.settings.processFlags = 0x3F;  // no workers run
         std::memset(p.settings.padding, 0xAB, 4);
         zel::PipelineSettings r;
         zel::GetDefaultSettings(&p, &r);
         r.processFlags = 0xC5;  // exported from a pipeline with workers
         r.aeTime = 4444;
         r.aeGain = 222;
         ASSERT_TRUE(zel::ImportSettings(&p, &r));
         EXPECT_EQ(p.settings.processFlags, 0x05);
         EXPECT_EQ(p.aeStatus, 0);
         EXPECT_EQ(p.aeFrameCount, 0u);
         EXPECT_EQ(p.aeLastTime, 4444u);
         EXPECT_EQ(p.currentExposure, 4444u);
         EXPECT_EQ(p.aeLastGain, 222);
         EXPECT_EQ(p.settings.padding[0], 0xAB);  // not part of the settings
         ASSERT_EQ(p.PL_Start(1), 1u);
         r.processFlags = 0x01;
         zel::ImportSettings(&p, &r);
         EXPECT_EQ(p.settings.processFlags, 0xC1);
         p.PL_Fini();
       }},
      {"ExportSettings: the settings with the rectangles as they stand",
       [&] {
         zel::ImagePipeline8 p;
         colour(p, false);
         zel::GetDefaultSettings(&p, &p.settings);
         p.settings.hue = -33;
         // In gain mode the record takes the gains as they stand: red and green in the
         // temperature word, blue in the tint word.
         p.wbGain[0] = 300;
         p.wbGain[1] = 256;
         p.wbGain[2] = 200;
         p.aeRect = zel::Pixel_Rect{0, 0, 40, 30};
         p.awbRect = zel::Pixel_Rect{10, 3, 20, 6};
         p.abbRect = zel::Pixel_Rect{1, 1, 3, 2};
         zel::PipelineSettings out;
         std::memset(&out, 0x5A, sizeof out);
         ASSERT_TRUE(zel::ExportSettings(&p, &out));
         EXPECT_EQ(out.hue, -33);
         EXPECT_EQ(out.temperature, 0x0100012C);
         EXPECT_EQ(out.tint, 200);
         EXPECT_EQ(std::vector<uint32_t>(out.aeRectNorm, out.aeRectNorm + 4),
                   (std::vector<uint32_t>{0, 0, 10000000, 10000000}));
         EXPECT_EQ(std::vector<uint32_t>(out.awbRectNorm, out.awbRectNorm + 4),
                   (std::vector<uint32_t>{2500000, 1000000, 5000000, 2000000}));
         EXPECT_EQ(out.abbRectNorm[0], 250000u);
         EXPECT_EQ(out.abbRectNorm[3], 666667u);  // 2 of 30 rows, rounded
         EXPECT_EQ(out.padding[3], 0x5A);         // the caller's bytes stay
         // What comes back in is what went out.
         zel::ImagePipeline8 again;
         colour(again, false);
         zel::ImportSettings(&again, &out);
         EXPECT_EQ(std::memcmp(&again.settings.hue, &out.hue, 40), 0);
       }},
      {"RectToNorm: 1/10,000,000 of the frame, rounded",
       [&] {
         const struct {
           uint32_t width, height;
           zel::Pixel_Rect rect;
           zel::Norm_Rect norm;
         } cases[] = {
             {1920, 1080, {0, 0, 1920, 1080}, {0, 0, 10000000, 10000000}},
             {1920, 1080, {768, 432, 1152, 648}, {4000000, 4000000, 6000000, 6000000}},
             {3, 3, {1, 1, 2, 2}, {3333333, 3333333, 6666667, 6666667}},
             {0, 1080, {5, 5, 10, 10}, {0, 46296, 0, 92593}},   // no width
             {1920, 0, {5, 5, 10, 10}, {26042, 0, 52083, 0}},   // no height
             {1, 1, {0, 0, 429, 430}, {0, 0, 4290000000u, 0}},  // beyond 32 bits: 0
             {1000000, 1, {-1, 0, 0, 0}, {0, 0, 0, 0}},         // taken unsigned: too far
         };
         for (const auto& k : cases) {
           zel::ImagePipeline8 p;
           p.width = k.width;
           p.height = k.height;
           EXPECT_EQ(zel::RectToNorm(&p, k.rect), k.norm) << k.width << " x " << k.height;
         }
       }},
      {"SetAeUpperLimits: within the model's range, above its minimum",
       [&] {
         const struct {
           uint32_t time;
           uint16_t gain;
           uint32_t max_time;
           uint16_t max_gain;
         } cases[] = {
             {0, 0, 350000, 500},             // 0 leaves a limit
             {5000000, 9000, 1000000, 3000},  // taken at the model's maximum
             {50, 50, 1000000, 3000},         // not above the model's minimum: kept
             {200000, 400, 200000, 400},
             {100, 100, 200000, 400},  // equal to the minimum: kept
         };
         zel::ImagePipeline8 p;
         p.timeMin = 100;
         p.maxExpoTime = 1000000;
         p.gainMin = 100;
         p.gainMax = 3000;
         p.aeMaxTime = 350000;
         p.aeMaxGain = 500;
         for (const auto& k : cases) {
           p.SetAeUpperLimits(k.time, k.gain);
           EXPECT_EQ(p.aeMaxTime, k.max_time) << k.time;
           EXPECT_EQ(p.aeMaxGain, k.max_gain) << k.gain;
         }
       }},
      {"DepthFromFlags: the widest raw depth supported",
       [&] {
         const struct {
           std::vector<int> codes;
           int depth;
         } cases[] = {
             {{}, 8},   {{0}, 8},     {{0, 9}, 8},  {{0, 10}, 12},   {{0, 1}, 10},
             {{2}, 12}, {{1, 3}, 14}, {{4, 1}, 16}, {{5, 6, 11}, 8}, {{0, 1, 2, 3, 4, 10}, 16}};
         for (const auto& k : cases) {
           bool flags[12] = {};
           for (int code : k.codes) flags[code] = true;
           EXPECT_EQ(zel::DepthFromFlags(flags), k.depth) << k.codes.size();
         }
       }},
      {"a null pipeline or record gives false and changes nothing",
       [&] {
         zel::ImagePipeline8 p;
         zel::PipelineSettings s{};
         EXPECT_FALSE(zel::GetDefaultSettings<uint8_t>(nullptr, &s));
         EXPECT_FALSE(zel::GetDefaultSettings(&p, nullptr));
         EXPECT_FALSE(zel::ExportSettings<uint8_t>(nullptr, &s));
         EXPECT_FALSE(zel::ExportSettings(&p, nullptr));
         EXPECT_FALSE(zel::ImportSettings<uint16_t>(nullptr, &s));
         p.settings.gamma = 77;
         EXPECT_FALSE(zel::ImportSettings(&p, nullptr));
         EXPECT_EQ(p.settings.gamma, 77);
         EXPECT_EQ(zel::RectToNorm<uint8_t>(nullptr, zel::Pixel_Rect{1, 2, 3, 4}),
                   zel::Norm_Rect{});
         zel::ReportExposure<uint8_t>(nullptr);  // nothing to report to
       }},
      {"Preset::Preset: the store's name and its vignetting flag",
       [&] {
         const std::string long_base(40, 'x');
         const struct {
           const char* key;
           bool temp_tint;
           std::string name;
           int vignetting;
         } cases[] = {
             {nullptr, true, "", 1},
             {"no backslash", true, "", 1},
             {"Software\\Zelcam\\capi\\ZX1", true, "ZX1", 0},
             {"Software\\Zelcam\\capi\\ZX1", false, "ZX1@WBRGB", 0},
             {"Software\\Zelcam\\ZX1", false, "ZX1@WBRGB", 1},
             {"capi\\ZX2", true, "ZX2", 0},
             {"Software\\xcapi\\ZX3", true, "ZX3", 1},
             {"Software\\capi2\\ZX4", true, "ZX4", 1},
         };
         for (const auto& k : cases) {
           zel::Preset p(k.key, k.temp_tint);
           EXPECT_EQ(std::string(p.preset_name), k.name) << (k.key ? k.key : "null");
           EXPECT_EQ(p.keep_flag, k.vignetting) << (k.key ? k.key : "null");
           EXPECT_EQ(p.preset_name[31], '\0');
         }
         // A long base: 31 characters, or 25 and the suffix, always terminated.
         const std::string key = "Software\\" + long_base;
         zel::Preset tt(key.c_str(), true);
         EXPECT_EQ(std::string(tt.preset_name), long_base.substr(0, 31));
         zel::Preset gains(key.c_str(), false);
         EXPECT_EQ(std::string(gains.preset_name), long_base.substr(0, 25) + "@WBRGB");
       }},
      {"ExpoProcBoth: the chosen time and the gain, clamped, written when changed",
       [&] {
         Open_Camera cam = open_camera(kColour12, true, address++);
         zel::PLHlperBase& c = *cam.layer;
         c.pipe8->settings.lightFrequency = 2;  // no rounding to the mains period
         c.exposure_callback = &count_exposure;
         exposure_calls = 0;
         c.pipe8->currentExposure = 33000;
         cam.sim->clear_requests();
         zel::PLHlperBase::ExpoProcBoth(300, &c);
         zel::PLHlperBase::ExpoProcBoth(300, &c);  // nothing new: nothing written
         EXPECT_EQ(exposures_19(*cam.sim), (std::vector<Shutter_Frame_Pair>{exposure_19(33000)}));
         EXPECT_EQ(gains_19(*cam.sim), (std::vector<uint16_t>{95}));  // 300 % in 0.1 dB
         EXPECT_EQ(exposure_calls, 2);  // one report per call
         c.pipe8->currentExposure = 1;
         zel::PLHlperBase::ExpoProcBoth(60000, &c);
         EXPECT_EQ(c.last_exposure, c.expo_min);
         EXPECT_EQ(c.last_gain, c.gain_max);
         EXPECT_EQ(gains_19(*cam.sim).back(), 339);  // the model's most, 5000 %
         zel::PLHlperBase::ExpoProcBoth(300, nullptr);  // no layer: nothing
         EXPECT_EQ(exposure_calls, 3);
         c.exposure_callback = nullptr;
         // Reported through the pipeline's hook with the pipeline's gain.
         c.pipe8->settings.aeGain = 450;
         zel::ReportExposure(c.pipe8.get());
         EXPECT_EQ(c.last_gain, 450);
       }},
      {"SetPixelFormat: a supported other format switches, then the black level again",
       [&] {
         Open_Camera cam = open_camera(kColour12, true, address++);
         zel::PLHlperBase& c = *cam.layer;
         const bool levels = (c.model_flags & kFlagBlackLevel) != 0;
         const struct {
           uint8_t code;
           bool wide_pipeline;
           int depth_write;  // -1: none
         } two[] = {{2, true, 1}, {2, true, -1}, {5, true, -1}, {0, false, 0}, {0, false, -1}};
         for (const auto& k : two) {
           SCOPED_TRACE(int{k.code});
           const uint8_t before = c.pixel_format;
           cam.sim->clear_requests();
           c.SetPixelFormat(k.code, false, true);
           EXPECT_EQ(c.pipe16 != nullptr, k.wide_pipeline);
           EXPECT_EQ(c.pipe8 != nullptr, !k.wide_pipeline);
           const std::vector<uint16_t> depth = fpga_values(*cam.sim, 0x0200);
           EXPECT_EQ(depth, k.depth_write < 0 ? std::vector<uint16_t>{}
                                              : std::vector<uint16_t>{uint16_t(k.depth_write)});
           const bool switched = k.depth_write >= 0;
           EXPECT_EQ(c.pixel_format, switched ? k.code : before);
           EXPECT_EQ(!black_levels_19(*cam.sim).empty(), switched && levels);
         }
         // More than two formats: the model hears the format; a wide twin to a wide twin is a
         // new pipeline too.
         const ModelInfo many = model_with(kColour12, 0x1000 | 0x200000000);
         const uint8_t at = address++;
         Sim::Sim_Zelcam_Camera& sim = add_camera(kColour12, 1, at);
         auto camera = make_camera_of<Format_Hook_Sensor>(&many, kColour12, true, false, at);
         ASSERT_EQ(camera->control()->CheckInitUSB(), S_OK);
         ASSERT_EQ(camera->supported_format_count, 4);
         for (const uint8_t code : {1, 10, 0}) {
           sim.clear_requests();
           camera->heard.clear();
           camera->SetPixelFormat(code, false, true);
           EXPECT_EQ(camera->pixel_format, code);
           EXPECT_EQ(camera->heard, (std::vector<uint8_t>{code}));
           EXPECT_TRUE(fpga_values(sim, 0x0200).empty());
         }
         EXPECT_NE(camera->pipe8, nullptr);
         // A model of one format has nothing to switch to.
         const ModelInfo one = model_with(kColour12, 0, 0x2000);
         auto single = make_camera_of<zel::CZelModel19>(&one, kColour12);
         single->SetPixelFormat(2, false, true);
         EXPECT_EQ(single->pixel_format, 0);
       }},
      {"FillPresetRecord: zero-filled, the settings, then the layer's values",
       [&] {
         Open_Camera cam = open_camera(kColour12, false, address++);
         zel::PLHlperBase& c = *cam.layer;
         EXPECT_FALSE(c.FillPresetRecord(nullptr));
         c.pipe8->settings.hue = 12;
         c.pixel_format = 2;  // the record names the format it was made in
         c.mode = 5;
         c.tec_target = 900;
         c.heat = 7;
         c.level_range_mode = 2;
         c.black_level = 40;
         cam.usb->set_binning(0x83);
         zel::PresetRecord r;
         std::memset(&r, 0xAA, sizeof r);
         ASSERT_TRUE(c.FillPresetRecord(&r));
         c.pixel_format = 0;
         EXPECT_EQ(r.name[0], '\0');
         EXPECT_EQ(r.settings.hue, 12);
         EXPECT_EQ((r.settings.optionFlags >> 16) & 0xF, 2u);
         EXPECT_EQ(r.mode, 1);  // a flag: the mode is set
         EXPECT_EQ(r.binning, 0x83);
         EXPECT_EQ(r.cooler_target, 300);
         EXPECT_EQ(r.black_level, (c.model_flags & kFlagBlackLevel) ? 40 : 0);
         EXPECT_EQ(r.heat, (c.model_flags & kFlagHeat) ? 7 : 0);
         EXPECT_EQ(r.level_range_mode, (c.model_flags & kFlagLevelRange) ? 2 : 0);
         const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
         for (size_t i = 321; i < sizeof r; ++i) EXPECT_EQ(bytes[i], 0) << i;
         EXPECT_EQ(std::memcmp(r.settings.padding, "\0\0\0\0", 4), 0);
         // Without a pipeline the settings block is zeros but for the format.
         c.ReleasePipeline();
         ASSERT_TRUE(c.FillPresetRecord(&r));
         EXPECT_EQ(r.settings.hue, 0);
         EXPECT_EQ(r.settings.aeTarget, 0);
         EXPECT_EQ(r.settings.optionFlags, 0u);
       }},
  };
  for (const auto& [name, check] : steps) {
    SCOPED_TRACE(name);
    check();
  }
}
