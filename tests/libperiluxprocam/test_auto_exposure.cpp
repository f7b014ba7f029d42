// Automatic exposure of the software pipeline: the measurement by input format, the
// quantisation to mains periods, the rectangles from their normalised form, the search's first
// steps, secants, stability and restarts under each policy, the hand-off to the camera through
// the control layer, a closed loop over a simulated scene, the blinking highlight of the
// exposure rectangle, and rectangles counted from the top of the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Zelcam_Test_Support.h"
#include "libperiluxprocam/Image_Pipeline.h"
#include "libperiluxprocam/PLHlperBase.h"

namespace {

constexpr uint16_t kColour12 = 0x117A;  // ZelModel19: rounds for mains flicker
constexpr uint32_t kW = 64, kH = 48;
constexpr size_t kTrailer = 64;

// A pipeline measuring the whole of a kW x kH frame, with room for the search.
template <typename S>
void ready(zel::ImagePipelineT<S>& p, int policy) {
  zel::GetDefaultSettings(&p, &p.settings);
  p.full_width = p.width = kW;
  p.full_height = p.height = kH;
  p.aeRect = zel::Pixel_Rect{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
  p.settings.aeMode = static_cast<uint8_t>(policy);
  p.settings.aeTarget = 120;
  p.settings.aeStableThreshold = 5;
  p.settings.lightFrequency = 2;
  p.aeMinTime = 1000;
  p.aeMaxTime = 350000;
  p.maxExpoTime = 2000000;
  p.aeMinGain = 100;
  p.aeMaxGain = 1000;
  p.settings.aeTime = 10000;
  p.settings.aeGain = 100;
  p.aeStatus = 0;
  p.aeFrameCount = 0;
}

std::vector<uint8_t> uniform(uint8_t v, uint32_t w = kW, uint32_t h = kH) {
  std::vector<uint8_t> f(size_t{w} * h + kTrailer, 0);
  std::fill(f.begin(), f.begin() + static_cast<ptrdiff_t>(size_t{w} * h), v);
  return f;
}

// One step on a uniform frame that falls on the search's turn (every third frame).
void step_on(zel::ImagePipeline8& p, uint8_t brightness) {
  p.aeFrameCount = 2;
  const std::vector<uint8_t> f = uniform(brightness);
  zel::AutoExposure(p, f.data(), nullptr);
}

void put64(uint8_t* at, int64_t v) { std::memcpy(at, &v, 8); }

}  // namespace

TEST(Zelcam_Auto_Exposure, quantised_to_whole_mains_periods) {
  zel::ImagePipeline8 p;
  p.maxExpoTime = 395000;
  const struct {
    bool on;
    int frequency;
    uint32_t time, quantised;
  } rows[] = {
      {true, 1, 14999, 10000},  {true, 1, 15000, 20000},  {true, 1, 4999, 10000},
      {true, 1, 0, 10000},      {true, 1, 400000, 390000}, {true, 0, 12499, 8333},
      {true, 0, 12500, 16666},  {true, 0, 4166, 8333},    {true, 0, 400000, 391666},
      {true, 2, 12345, 12345},  {false, 1, 14999, 14999},
  };
  for (const auto& r : rows) {
    p.lightFrequencyOn = r.on;
    p.settings.lightFrequency = r.frequency;
    EXPECT_EQ(zel::QuantiseExpoTime(p, r.time), r.quantised)
        << r.on << " " << r.frequency << " " << r.time;
  }
}

TEST(Zelcam_Auto_Exposure, rectangles_from_their_normalised_form) {
  zel::ImagePipeline8 p;
  p.width = 1920;
  p.height = 1080;
  const struct {
    uint32_t norm[4];
    zel::Pixel_Rect pixels;
  } rows[] = {
      {{4000000, 4000000, 6000000, 6000000}, {768, 432, 1152, 648}},  // the central fifth
      {{0, 0, 10000000, 10000000}, {0, 0, 1919, 1079}},              // kept inside the image
      {{7812, 4629, 7813, 4630}, {1, 0, 2, 1}},                     // rounded half up
      {{6000000, 9000000, 1000000, 2000000}, {192, 216, 1152, 972}},  // swapped
      {{4294967295u, 0, 4294967295u, 4294967295u}, {1919, 0, 1919, 1079}},
  };
  for (const auto& r : rows) EXPECT_EQ(p.RectFromNorm(r.norm), r.pixels) << r.norm[0];
  p.width = 0;
  const uint32_t any[4] = {1, 2, 3, 4};
  EXPECT_EQ(p.RectFromNorm(any).left, 0);
}

TEST(Zelcam_Auto_Exposure, measurement_by_input_format) {
  // 8-bit raw: the mean of the rectangle's samples, and nothing outside it.
  zel::ImagePipeline8 p;
  ready(p, 0);
  p.aeRect = zel::Pixel_Rect{8, 4, 24, 20};
  std::vector<uint8_t> f = uniform(0);
  for (uint32_t y = 4; y < 20; ++y)
    for (uint32_t x = 8; x < 24; ++x) f[y * kW + x] = static_cast<uint8_t>(x % 2 ? 90 : 110);
  int b = -1;
  ASSERT_TRUE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  EXPECT_EQ(b, 100);
  // The camera's red, green and blue sums behind the frame, at its 12 bits.
  p.cameraColour = true;
  p.cameraDepth = 12;
  const int64_t area = 16 * 16;
  put64(f.data() + kW * kH, 16 * 50 * area);
  put64(f.data() + kW * kH + 8, 16 * 100 * area);
  put64(f.data() + kW * kH + 16, 16 * 200 * area);
  ASSERT_TRUE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  EXPECT_EQ(b, 96);  // 0.299 x 50 + 0.587 x 100 + 0.114 x 200
  p.cameraColour = false;

  // 12-bit raw: shifted to the 8-bit scale, at most 255.
  zel::ImagePipeline16 w;
  ready(w, 0);
  w.sampleDepth = w.cameraDepth = 12;
  w.inputFormat = 2;
  std::vector<uint16_t> wide(kW * kH + kTrailer / 2, 2000);
  ASSERT_TRUE(zel::AverageIntensity(w, wide.data(), nullptr, &b));
  EXPECT_EQ(b, 125);
  std::fill(wide.begin(), wide.begin() + kW * kH, 4095);
  ASSERT_TRUE(zel::AverageIntensity(w, wide.data(), nullptr, &b));
  EXPECT_EQ(b, 255);
  w.cameraColour = true;
  const int64_t full = int64_t{kW} * kH;
  for (int i = 0; i < 3; ++i)
    put64(reinterpret_cast<uint8_t*>(wide.data() + kW * kH) + 8 * i, 1600 * full);
  ASSERT_TRUE(zel::AverageIntensity(w, wide.data(), nullptr, &b));
  EXPECT_EQ(b, 100);

  // Luma/chroma: code 6 in pairs (U, V, Y1, Y0), code 11 a luma in byte 1 of each pixel.
  p.inputFormat = 6;
  p.aeRect = zel::Pixel_Rect{0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
  std::vector<uint8_t> yuv(kW * kH * 2 + kTrailer, 0);
  for (size_t i = 0; i < kW * kH / 2; ++i) {
    yuv[4 * i] = yuv[4 * i + 1] = 128;
    yuv[4 * i + 2] = yuv[4 * i + 3] = 116;  // 1.164 x (116 - 16)
  }
  ASSERT_TRUE(zel::AverageIntensity(p, yuv.data(), nullptr, &b));
  EXPECT_EQ(b, 116);
  p.inputFormat = 11;
  for (size_t i = 0; i < kW * kH; ++i) yuv[2 * i + 1] = 59;  // 1.164 x 43 = 50.05
  ASSERT_TRUE(zel::AverageIntensity(p, yuv.data(), nullptr, &b));
  EXPECT_EQ(b, 50);

  // Codes 9 and 10: bytes from 2 x left in rows of the frame width, times 3 / 2; a rectangle
  // whose bytes would pass the row's end reads to the end and no further.
  p.inputFormat = 9;
  p.aeRect = zel::Pixel_Rect{4, 0, 12, static_cast<int32_t>(kH)};
  std::vector<uint8_t> packed(kW * kH, 0);  // no room behind: a read past it is caught
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 8; x < 16; ++x) packed[y * kW + x] = 80;
  ASSERT_TRUE(zel::AverageIntensity(p, packed.data(), nullptr, &b));
  EXPECT_EQ(b, 120);
  p.aeRect = zel::Pixel_Rect{40, 0, 64, static_cast<int32_t>(kH)};
  std::fill(packed.begin(), packed.end(), 200);
  ASSERT_TRUE(zel::AverageIntensity(p, packed.data(), nullptr, &b));
  EXPECT_EQ(b, 0);  // 2 x 40 is past the row: nothing read

  // Nothing to measure: another format, an empty rectangle, a rectangle outside the region.
  p.inputFormat = 5;
  EXPECT_FALSE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  p.inputFormat = 0;
  p.aeRect = zel::Pixel_Rect{10, 10, 10, 20};
  EXPECT_FALSE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  w.aeRect = zel::Pixel_Rect{10, 10, 10, 20};
  {
    Log_To_File log(zel::kLogTrace);
    EXPECT_FALSE(zel::AverageIntensity(w, wide.data(), nullptr, &b));
    EXPECT_EQ(occurrences(log.text(), "GetAverageIntensityUshort, bad aux, w = 64, h = 48, "
                                      "aux = [10, 10, 10, 20]"),
              1u);
  }
  p.aeRect = zel::Pixel_Rect{8, 4, 24, 20};
  const zel::Pixel_Rect roi{10, 0, 40, 30};
  {
    Log_To_File log(zel::kLogTrace);
    EXPECT_FALSE(zel::AverageIntensity(p, f.data(), &roi, &b));
    EXPECT_EQ(occurrences(log.text(), "AutoExposure, bad roi, ae = [8, 4, 24, 20], roi = [10, 0, "
                                      "40, 30]"),
              1u);
  }
  // Inside the region: measured in the region's own frame.
  const zel::Pixel_Rect inside{4, 2, 36, 28};
  std::vector<uint8_t> part = uniform(0, 32, 26);
  for (uint32_t y = 2; y < 18; ++y)
    for (uint32_t x = 4; x < 20; ++x) part[y * 32 + x] = 77;
  ASSERT_TRUE(zel::AverageIntensity(p, part.data(), &inside, &b));
  EXPECT_EQ(b, 77);
}

TEST(Zelcam_Auto_Exposure, first_steps_of_the_search_under_each_policy) {
  // Over-exposed at the start: the shortest exposure of the policy, the state kept at 0.
  const struct {
    int policy;
    uint32_t time;
    uint16_t gain;
  } shortest[] = {{0, 1000, 400}, {1, 1000, 100}, {2, 20000, 100}, {3, 1000, 100}};
  for (const auto& r : shortest) {
    zel::ImagePipeline8 p;
    ready(p, r.policy);
    p.settings.aeTime = 20000;
    p.settings.aeGain = 400;
    step_on(p, 255);
    EXPECT_EQ(p.settings.aeTime, r.time) << r.policy;
    EXPECT_EQ(p.settings.aeGain, r.gain) << r.policy;
    EXPECT_EQ(p.aeStatus, 0) << r.policy;
  }

  // Policy 0 from T0 = 10000: the time scales by target / brightness, at most 10 times.
  const struct {
    uint8_t brightness;
    uint32_t most, time;
  } first[] = {{60, 350000, 20000}, {6, 350000, 100000}, {6, 50000, 50000}, {200, 350000, 6000}};
  for (const auto& r : first) {
    zel::ImagePipeline8 p;
    ready(p, 0);
    p.aeMaxTime = r.most;
    step_on(p, r.brightness);
    EXPECT_EQ(p.settings.aeTime, r.time) << int{r.brightness};
    EXPECT_EQ(p.aeStatus, 1) << int{r.brightness};
  }

  // Policy 1 keeps the gain at its minimum while the time can still grow; policy 3 the time
  // at its minimum while the gain can.
  zel::ImagePipeline8 one;
  ready(one, 1);
  step_on(one, 30);
  EXPECT_EQ(one.settings.aeTime, 40000u);
  EXPECT_EQ(one.settings.aeGain, 100);
  zel::ImagePipeline8 three;
  ready(three, 3);
  three.settings.aeTime = 1000;
  step_on(three, 30);
  EXPECT_EQ(three.settings.aeTime, 1000u);
  EXPECT_EQ(three.settings.aeGain, 400);
  // At state 0 the gain is folded into the time (policy 1) or the time into the gain (3).
  ready(one, 1);
  one.settings.aeGain = 300;
  step_on(one, 60);
  EXPECT_EQ(one.settings.aeTime, 30000u);
  EXPECT_EQ(one.settings.aeGain, 100);
  EXPECT_EQ(one.aeStatus, 0);
  ready(three, 3);
  three.settings.aeTime = 4000;
  three.settings.aeGain = 150;
  step_on(three, 60);
  EXPECT_EQ(three.settings.aeTime, 1000u);
  EXPECT_EQ(three.settings.aeGain, 600);
}

TEST(Zelcam_Auto_Exposure, secants_stability_and_restarts) {
  // P0 = (100, 10000) below the target, P1 = (140, 20000) above: the secant gives 15000.
  zel::ImagePipeline8 p;
  ready(p, 0);
  p.aeStatus = 2;
  p.aeRefBri[0] = 100;
  p.aeRefExpTime[0] = 10000;
  p.aeRefBri[1] = 140;
  p.aeRefExpTime[1] = 20000;
  p.aeLastBri = 100;
  p.settings.aeTime = 20000;
  step_on(p, 140);
  EXPECT_EQ(p.settings.aeTime, 15000u);
  EXPECT_EQ(p.aeStatus, 2);
  EXPECT_EQ(p.aeLastBri, 140);

  // Within the threshold of the target: stable, nothing moves.
  p.aeStatus = 2;
  step_on(p, 123);
  EXPECT_EQ(p.aeStatus, 0);
  EXPECT_EQ(p.settings.aeTime, 15000u);

  // Between evaluations only the ranges are kept.
  p.aeFrameCount = 0;
  const std::vector<uint8_t> dark = uniform(10);
  zel::AutoExposure(p, dark.data(), nullptr);
  EXPECT_EQ(p.settings.aeTime, 15000u);
  EXPECT_EQ(p.aeFrameCount, 1u);
  p.settings.aeTime = 500;  // below the limit: brought back, the search restarts
  p.aeStatus = 2;
  zel::AutoExposure(p, dark.data(), nullptr);
  EXPECT_EQ(p.settings.aeTime, 1000u);
  EXPECT_EQ(p.aeStatus, 0);

  // A scene that changed: from state 1 above the target, much brighter; restarted at the
  // shortest exposure when over-exposed, else from the present point.
  ready(p, 0);
  p.aeStatus = 1;
  p.aeRefBri[0] = 200;
  p.aeRefExpTime[0] = 40000;
  p.settings.aeTime = 20000;
  {
    Log_To_File log(zel::kLogTrace);
    step_on(p, 235);
    EXPECT_EQ(occurrences(log.text(), "AutoExposure, condition changed from 1: 235"), 1u);
  }
  EXPECT_EQ(p.settings.aeTime, 1000u);
  EXPECT_EQ(p.aeStatus, 0);
  ready(p, 0);
  p.aeStatus = 1;
  p.aeRefBri[0] = 50;
  p.aeRefExpTime[0] = 40000;
  p.settings.aeTime = 20000;
  step_on(p, 30);
  EXPECT_EQ(p.aeStatus, 1);
  EXPECT_EQ(p.aeRefBri[0], 30);
  EXPECT_EQ(p.settings.aeTime, 80000u);  // 4 x 20000
  // References out of order restart the search (policy 0: T1 below T0).
  ready(p, 0);
  p.aeStatus = 2;
  p.aeRefBri[0] = 100;
  p.aeRefExpTime[0] = 30000;
  p.aeRefBri[1] = 140;
  p.aeRefExpTime[1] = 20000;
  p.aeLastBri = 90;
  p.settings.aeTime = 30000;
  step_on(p, 110);
  EXPECT_EQ(p.aeStatus, 1);
  EXPECT_EQ(p.aeRefBri[0], 110);
}

namespace {

class Zelcam_Auto_Exposure_Layer : public Zelcam_Camera_Test {
 protected:
  // A camera of kW x kH frames with auto exposure on under `policy`.
  std::unique_ptr<zel::Camera_Object<zel::CZelModel19>> camera(int policy,
                                                                      int frequency = 2) {
    model_ = model_with(kColour12, 0);
    auto c = make_camera_of<zel::CZelModel19>(&model_, kColour12, true, false);
    c->InitPipeLineStep1(0, kW, kH);
    c->SetMaxAutoExpoTimeAGain(350000, 1000);
    c->SetMinAutoExpoTimeAGain(1000, 100);
    zel::ImagePipeline8& p = *c->pipe8;
    p.settings.aeMode = static_cast<uint8_t>(policy);
    p.settings.lightFrequency = frequency;
    p.settings.aeRectNorm[0] = p.settings.aeRectNorm[1] = 0;
    p.settings.aeRectNorm[2] = p.settings.aeRectNorm[3] = 10000000;
    p.UpdateAuxRects();
    EXPECT_EQ(c->PL_SetAutoExpoEnable(true), S_OK);
    c->ExpoProcTime(true);
    c->ForceExpoProcAGain();
    return c;
  }
  // One grabbed frame of uniform brightness through the grabber's step.
  static void grab(zel::PLHlperBase& c, uint8_t brightness) {
    std::vector<uint8_t> f = uniform(brightness);
    zel::Frame_Record frame;
    frame.pixels = frame.receive = f.data();
    frame.pixel_format = 0;
    c.CorrectGrabbedFrame(frame, kW, kH, nullptr);
  }
  ModelInfo model_{};
};

}  // namespace

TEST_F(Zelcam_Auto_Exposure_Layer, a_changed_exposure_reaches_the_camera) {
  // Policy 0 from 10000 us: brightness 6 asks for 100000 us, which the camera gets.
  auto c = camera(0);
  zel::ImagePipeline8& p = *c->pipe8;
  p.settings.aeTime = 10000;
  grab(*c, 6);
  EXPECT_EQ(c->last_exposure, 100000u);
  EXPECT_EQ(p.aeLastTime, 100000u);
  EXPECT_EQ(p.aeFrameCount, 0u);  // the next evaluation three frames on
  // The same brightness on the next frames: no change, no call.
  grab(*c, 6);
  grab(*c, 6);
  EXPECT_EQ(c->last_exposure, 100000u);
  // Over-exposed at state 0: the shortest exposure of each policy.
  const struct {
    int policy;
    uint16_t gain;
  } rows[] = {{0, 400}, {1, 100}, {2, 100}, {3, 100}};
  for (const auto& r : rows) {
    auto d = camera(r.policy);
    zel::ImagePipeline8& q = *d->pipe8;
    {
      std::scoped_lock lock(q.aeLock);
      q.settings.aeTime = 20000;
      q.settings.aeGain = 400;
    }
    grab(*d, 255);
    EXPECT_EQ(d->last_exposure, r.policy == 2 ? 20000u : 1000u) << r.policy;
    EXPECT_EQ(d->last_gain, r.gain) << r.policy;
  }
}

TEST_F(Zelcam_Auto_Exposure_Layer, the_loop_settles_on_a_simulated_scene) {
  // The scene: brightness k x time x gain / 100, at most 255. Each case starts far from the
  // target and must come within the threshold in 30 frames, never leaving the limits.
  struct Row {
    const char* what;
    int policy, frequency;
    double k;  // per microsecond at unity gain
    uint32_t time;
    uint16_t gain;
  };
  const Row rows[] = {
      {"time only, dark start", 0, 2, 0.001, 10000, 100},
      {"time only, bright start", 0, 2, 0.001, 300000, 100},
      {"time only, 50 Hz", 0, 1, 0.001, 10000, 100},
      {"time only, 60 Hz", 0, 0, 1.0 / 700, 10000, 100},
      {"time then gain, time enough", 1, 2, 0.001, 10000, 100},
      {"time then gain, gain needed", 1, 2, 0.0002, 10000, 100},
      {"time then gain, bright start", 1, 2, 0.0002, 350000, 1000},
      {"time then gain, 50 Hz", 1, 1, 1.0 / 2100, 10000, 100},
      {"time then gain, 50 Hz, gain needed", 1, 1, 1.0 / 6000, 10000, 100},
      // 112 at 70000 us, 128 at 80000 us: the gain finds what no period gives.
      {"time then gain, 50 Hz, between two periods", 1, 1, 0.0016, 10000, 100},
      {"time then gain, 60 Hz, between two periods", 1, 0, 0.0019, 10000, 100},
      {"gain only", 2, 2, 0.003, 10000, 100},
      {"gain only, bright start", 2, 2, 0.003, 10000, 1000},
      {"gain then time, gain enough", 3, 2, 0.024, 1000, 100},
      {"gain then time, time needed", 3, 2, 0.002, 1000, 100},
      {"gain then time, 50 Hz", 3, 1, 0.0004, 10000, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto c = camera(r.policy, r.frequency);
    zel::ImagePipeline8& p = *c->pipe8;
    {
      std::scoped_lock lock(p.aeLock);
      p.settings.aeTime = p.aeLastTime = p.currentExposure = r.time;
      p.settings.aeGain = p.aeLastGain = r.gain;
    }
    c->ExpoProcTime(true);
    c->ForceExpoProcAGain();
    const uint32_t tlo = zel::QuantiseExpoTime(p, p.aeMinTime);
    const uint32_t thi = zel::QuantiseExpoTime(p, p.aeMaxTime);
    int settled_at = -1, b = 0;
    for (int frame = 1; frame <= 30; ++frame) {
      const double v = r.k * c->last_exposure * c->last_gain / 100.0;
      b = static_cast<int>(std::min(255.0, v));
      if (std::abs(b - 120) < 5) {
        if (settled_at < 0) settled_at = frame;
      } else {
        settled_at = -1;
      }
      grab(*c, static_cast<uint8_t>(b));
      if (r.policy != 2) {
        ASSERT_GE(c->last_exposure, tlo) << frame;
        ASSERT_LE(c->last_exposure, thi) << frame;
      }
      ASSERT_GE(c->last_gain, p.aeMinGain) << frame;
      ASSERT_LE(c->last_gain, p.aeMaxGain) << frame;
    }
    EXPECT_GT(settled_at, 0) << "last brightness " << b << " at " << c->last_exposure << " us, "
                             << c->last_gain;
  }
}

TEST(Zelcam_Auto_Exposure, the_highlight_blinks_three_frames_of_four) {
  for (const bool top_down : {false, true}) {
    zel::ImagePipeline8 p;
    p.bytesPerPixel = 3;
    p.rowsTopDown = top_down;
    p.aeRect = zel::Pixel_Rect{2, 1, 4, 3};  // image rows 1 and 2
    constexpr uint32_t w = 6, h = 5;
    const size_t stride = zel::ImageStride<uint8_t>(w, 3);
    std::vector<uint8_t> image(stride * h, 0x0F);
    std::vector<int> marked;
    for (int frame = 0; frame < 8; ++frame) {
      std::vector<uint8_t> f = image;
      p.HighlightAeRect(f.data(), w, h);
      marked.push_back(f != image);
      if (f == image) continue;
      for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = top_down ? y : h - 1 - y;  // the image row's buffer row
        for (uint32_t x = 0; x < w; ++x) {
          const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
          for (int k = 0; k < 3; ++k)
            ASSERT_EQ(f[row * stride + 3 * x + k], inside ? 0xF0 : 0x0F)
                << top_down << " " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(marked, (std::vector<int>{0, 1, 1, 1, 0, 1, 1, 1})) << top_down;
  }
  // Wide samples: the whole word of each of the three samples; a fourth stays.
  zel::ImagePipeline16 w;
  w.bytesPerPixel = 4;
  w.aeRect = zel::Pixel_Rect{0, 0, 1, 1};
  w.highlightCounter = 1;
  std::vector<uint16_t> px = {0x0123, 0x0FFF, 0, 77};
  w.HighlightAeRect(px.data(), 1, 1);
  EXPECT_EQ(px, (std::vector<uint16_t>{0xFEDC, 0xF000, 0xFFFF, 77}));
}

TEST_F(Zelcam_Auto_Exposure_Layer, rectangles_count_rows_from_the_top) {
  // A frame bright in its top quarter: a rectangle there reads it, the same rectangle moved
  // to the bottom does not.
  auto c = camera(0);
  zel::ImagePipeline8& p = *c->pipe8;
  std::vector<uint8_t> f = uniform(20);
  for (uint32_t y = 0; y < kH / 4; ++y)
    for (uint32_t x = 0; x < kW; ++x) f[y * kW + x] = 200;
  p.settings.aeRectNorm[0] = 2000000;
  p.settings.aeRectNorm[1] = 0;
  p.settings.aeRectNorm[2] = 5000000;
  p.settings.aeRectNorm[3] = 2000000;
  p.UpdateAuxRects();
  int b = 0;
  ASSERT_TRUE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  EXPECT_EQ(b, 200);
  p.settings.aeRectNorm[1] = 8000000;
  p.settings.aeRectNorm[3] = 10000000;
  p.UpdateAuxRects();
  ASSERT_TRUE(zel::AverageIntensity(p, f.data(), nullptr, &b));
  EXPECT_EQ(b, 20);

  // The one-shot white balance over an off-centre rectangle at the top takes the cast of the
  // top rows: red twice as strong there as below.
  zel::ImagePipeline8& q = p;
  std::vector<uint8_t> mosaic(kW * kH + 4096, 0);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const int code = q.bayerColourTable[4 * q.bayerPattern + 2 * (x & 1) + (y & 1)];
      const bool top = y < kH / 4;
      mosaic[y * kW + x] = static_cast<uint8_t>(code == 0 ? (top ? 160 : 80) : 80);
    }
  q.awbRect = zel::Pixel_Rect{4, 0, 30, 8};
  q.awbRequest = true;
  std::vector<uint8_t> out(((kW * 3 + 3) & ~3u) * kH);
  c->ProcessFrame8(mosaic.data(), out.data(), nullptr, 1, false);
  ASSERT_GT(q.lastWbCounts[0], 0);
  EXPECT_DOUBLE_EQ(q.lastWbSums[0] / q.lastWbCounts[0], 160);
  EXPECT_DOUBLE_EQ(q.lastWbSums[1] / q.lastWbCounts[1], 80);
}
