#include "engine/Motion_Detector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Capture_State.h"
#include "engine/Motion_Settings.h"

namespace {

using Orvix::Motion_Detector;

struct Fixture {
  Capture_State state;
  Motion_Settings settings;
  Fixture() { state.motion_settings = &settings; }
};

// Each frame lives in a vector of exactly its size, so a read past it is caught.
std::vector<uint8_t> flat(int width, int height, int channels, uint8_t value) {
  return std::vector<uint8_t>(size_t(width) * height * channels, value);
}

bool step(Motion_Detector& detector, const std::vector<uint8_t>& frame, int channels) {
  detector.set_frame(frame.data(), channels);
  return detector.motion_detected();
}

TEST(Motion_Detector, NoiseCompensationThresholds) {
  const std::vector<std::pair<int, int>> cases{{0, 25}, {1, 30}, {2, 35}, {3, 40},
                                               {4, 60}, {5, 25}, {-1, 25}};
  for (auto [setting, expected] : cases)
    EXPECT_EQ(Motion_Detector::noise_threshold(setting), expected) << setting;
}

// A pixel counts when it brightened by more than T; a fall never counts. Checked at every
// noise setting on both sides of its threshold.
TEST(Motion_Detector, BrighteningBeyondNoiseThresholdIsMotion) {
  for (int noise = 0; noise <= 4; ++noise) {
    const int t = Motion_Detector::noise_threshold(noise);
    for (int rise : {t, t + 1, -(t + 50)}) {
      SCOPED_TRACE(testing::Message() << "noise " << noise << " rise " << rise);
      Fixture f;
      f.settings.noise_compensation = noise;
      f.settings.threshold = 9;  // 10 changed pixels are needed
      f.settings.background_mode = 1;
      Motion_Detector detector(8, 4, &f.state, nullptr);
      const auto reference = flat(8, 4, 1, 150);
      EXPECT_FALSE(step(detector, reference, 1));  // the first frame never shows motion
      auto changed = reference;
      for (int i = 0; i < 10; ++i) changed[size_t(i)] = uint8_t(150 + rise);
      EXPECT_EQ(step(detector, changed, 1), rise == t + 1);
      changed[9] = 150;  // 9 pixels are not more than the threshold
      EXPECT_FALSE(step(detector, changed, 1));
    }
  }
}

TEST(Motion_Detector, StaticBackgroundAccumulatesDriftDynamicDoesNot) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    Fixture f;
    f.settings.background_mode = background;
    Motion_Detector detector(4, 4, &f.state, nullptr);
    bool any = false;
    for (int i = 0; i <= 10; ++i) any |= step(detector, flat(4, 4, 1, uint8_t(50 + 5 * i)), 1);
    EXPECT_EQ(any, background != Motion_Settings::dynamic_background);
  }
}

TEST(Motion_Detector, HoldKeepsReportingForTheSetCount) {
  for (int hold : {0, 1, 2, 5}) {
    SCOPED_TRACE(hold);
    Fixture f;
    f.settings.hold_frames = hold;
    Motion_Detector detector(4, 2, &f.state, nullptr);
    const auto dark = flat(4, 2, 1, 10), bright = flat(4, 2, 1, 200);
    EXPECT_FALSE(step(detector, dark, 1));
    EXPECT_TRUE(step(detector, bright, 1));
    std::vector<bool> answers;
    for (int i = 0; i < 6; ++i) answers.push_back(step(detector, bright, 1));
    std::vector<bool> expected(6, false);
    for (int i = 0; i < hold - 1; ++i) expected[size_t(i)] = true;
    EXPECT_EQ(answers, expected);
  }
}

// Grey = 0.21 s0 + 0.72 s1 + 0.07 s2 by position: a full rise of the third sample stays under
// the noise threshold, a rise of 40 in the second sample passes it.
TEST(Motion_Detector, ColourFramesAreWeighedByPosition) {
  Fixture f;
  Motion_Detector detector(2, 2, &f.state, nullptr);
  const auto base = flat(2, 2, 3, 0);
  EXPECT_FALSE(step(detector, base, 3));
  auto third = base;
  for (size_t p = 0; p < 4; ++p) third[3 * p + 2] = 255;
  EXPECT_FALSE(step(detector, third, 3));
  auto second = third;
  for (size_t p = 0; p < 4; ++p) second[3 * p + 1] = 40;
  EXPECT_TRUE(step(detector, second, 3));
}

// A neutral grey keeps its level: 41, 41, 41 is a rise of 41 over black, more than the
// threshold of 40 (in floating point its grey came out as 40).
TEST(Motion_Detector, NeutralGreyKeepsItsLevel) {
  Fixture f;
  f.settings.noise_compensation = 3;  // per-pixel threshold 40
  Motion_Detector detector(2, 2, &f.state, nullptr);
  EXPECT_FALSE(step(detector, flat(2, 2, 3, 0), 3));
  EXPECT_TRUE(step(detector, flat(2, 2, 3, 41), 3));
}

// Any frame shape is reduced with one factor so the longer side is 640, and every buffer read
// stays inside the frame and the reduced frame.
TEST(Motion_Detector, ScaledFramesOfAnyShape) {
  struct Case {
    int width, height;
    int working_width, working_height;
  };
  const std::vector<Case> cases{
      {640, 480, 640, 480},  {640, 640, 640, 640}, {641, 480, 640, 479},
      {1280, 960, 640, 480},  {1920, 1080, 640, 360}, {1000, 3000, 213, 640},
      {3000, 1000, 640, 213}, {641, 1, 640, 1},       {1, 5000, 1, 640},
  };
  for (const Case& c : cases) {
    for (int channels : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << channels);
      Fixture f;
      f.settings.performance_option = 1;
      f.settings.threshold = 0;
      Motion_Detector detector(c.width, c.height, &f.state, nullptr);
      EXPECT_FALSE(step(detector, flat(c.width, c.height, channels, 20), channels));
      EXPECT_EQ(detector.working_width(), c.working_width);
      EXPECT_EQ(detector.working_height(), c.working_height);
      EXPECT_TRUE(step(detector, flat(c.width, c.height, channels, 200), channels));
    }
  }
}

TEST(Motion_Detector, FullFrameOptionComparesEveryPixel) {
  Fixture f;
  f.settings.performance_option = Motion_Settings::full_frame;
  Motion_Detector detector(1920, 1080, &f.state, nullptr);
  auto frame = flat(1920, 1080, 1, 0);
  EXPECT_FALSE(step(detector, frame, 1));
  EXPECT_EQ(detector.working_width(), 1920);
  frame[1] = 255;  // one pixel the reduction would skip
  EXPECT_TRUE(step(detector, frame, 1));
}

// A stream without pixels (a side of 0 or less) shows no motion, and the detector reads
// nothing of the frame it is given.
TEST(Motion_Detector, EmptyOrNegativeSizesShowNoMotion) {
  const std::vector<std::pair<int, int>> sizes{{0, 1000}, {1000, 0}, {0, 0},     {-5, 100},
                                               {100, -5}, {-1, -1},  {0, 5000}, {-640, 2000}};
  for (auto [width, height] : sizes)
    for (int option : {Motion_Settings::full_frame, 1})
      for (int channels : {1, 3}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height << " option " << option
                                        << " channels " << channels);
        Fixture f;
        f.settings.performance_option = option;
        Motion_Detector detector(width, height, &f.state, nullptr);
        const auto dark = std::make_unique<uint8_t>(0);  // one byte: any read beyond is caught
        const auto bright = std::make_unique<uint8_t>(255);
        detector.set_frame(dark.get(), channels);
        EXPECT_FALSE(detector.motion_detected());
        detector.set_frame(bright.get(), channels);
        EXPECT_FALSE(detector.motion_detected());
      }
}

TEST(Motion_Detector, WithoutSettingsNothingIsDetected) {
  Capture_State state;
  Motion_Detector detector(4, 4, &state, nullptr);
  EXPECT_FALSE(step(detector, flat(4, 4, 1, 0), 1));
  EXPECT_FALSE(step(detector, flat(4, 4, 1, 255), 1));
}

}  // namespace
