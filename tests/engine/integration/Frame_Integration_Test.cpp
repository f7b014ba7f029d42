/*
 * Checks that frames are added sample by sample into 16-bit sums, and that a finished sum is
 * turned into a four-byte-per-pixel display image. A test sets the target and allocates the
 * buffers through the fixture, adds frames until the target is reached, and then renders. The
 * display settings are read from the shared Capture_State, so tests change them there between
 * construction and rendering. Rendering normally starts a new sum, which later steps in a test
 * have to allow for. Expected pixels come from fixed values or from reference formulas written out
 * here.
 */
#include "engine/Frame_Integration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/Capture_State.h"
#include "support/Log_Capture.h"
#include "engine/Pixel_Lookup_Tables.h"

namespace {

using Orvix::Frame_Integration;

// The integration is given the addresses of the state and of the table data, so both must be
// declared before it: members are built in order of declaration and destroyed in reverse.
struct Fixture {
  Capture_State state;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  Frame_Integration integration{&state, tables.gamma.data(), tables.brightness.data(),
                                tables.contrast.data()};

  Fixture(int target, uint16_t width, uint16_t height, uint16_t channels) {
    integration.set_target(target);
    integration.allocate(width, height, channels);
    state.integrating = true;
  }
};

// Picks one byte out of every four-byte pixel: 0 to 2 are the colour samples, 3 is the last byte,
// which is 255 throughout.
std::vector<uint8_t> display_channel(const uint8_t* image, size_t pixels, int byte) {
  std::vector<uint8_t> out;
  for (size_t p = 0; p < pixels; ++p) out.push_back(image[4 * p + size_t(byte)]);
  return out;
}

TEST(Frame_Integration, CompletedSumHoldsExactlyTargetFrames) {
  Fixture f(2, 4, 1, 1);
  const std::vector<uint8_t> first{1, 2, 3, 250}, second{10, 20, 30, 5}, third{9, 9, 9, 9};
  f.integration.add_frame(first.data());
  EXPECT_FALSE(f.integration.is_complete());
  EXPECT_EQ(f.integration.get_count(), 1);
  f.integration.add_frame(second.data());
  EXPECT_TRUE(f.integration.is_complete());
  EXPECT_EQ(f.integration.get_count(), 2);
  f.integration.add_frame(third.data());  // ignored once complete
  const uint16_t* sums = f.integration.get_buffer();
  ASSERT_NE(sums, nullptr);
  // Sample by sample: 1 + 10 = 11, 2 + 20 = 22, 3 + 30 = 33, 250 + 5 = 255. Had the third frame
  // been added, the first sum would be 20.
  EXPECT_EQ(std::vector<uint16_t>(sums, sums + 4), (std::vector<uint16_t>{11, 22, 33, 255}));
  EXPECT_EQ(f.integration.get_maximum(), 255u);
  EXPECT_EQ(f.integration.get_minimum(), 11u);
}

TEST(Frame_Integration, FullRunOf250FramesDoesNotWrap) {
  Fixture f(250, 8, 2, 3);
  const std::vector<uint8_t> frame(8 * 2 * 3, 255);
  // 250 white frames sum to 63750, which fits in 16 bits. All 260 would make 66300, past 65535, so
  // the ten surplus frames must be ignored for the sum to hold.
  for (int i = 0; i < 260; ++i) f.integration.add_frame(frame.data());
  ASSERT_TRUE(f.integration.is_complete());
  EXPECT_EQ(f.integration.get_buffer()[0], 250 * 255);
  EXPECT_EQ(f.integration.get_maximum(), 250u * 255u);
}

// Reference for the linear stretch: the fraction is cut off, not rounded, and values past white
// are clamped. With a gain of 2, a sum of 400 out of 510 enters as 800, gives about 400 and ends
// at 255.
uint8_t linear_view(double x, double maximum) {
  return uint8_t(std::clamp(std::trunc(x / maximum * 255.0), 0.0, 255.0));
}

// Reference for the arcsinh stretches. Dividing by asinh(1 / beta) brings x = maximum to exactly
// 1, also when the curve is applied twice. The subtracted minimum / 255 is small but shows after
// truncation: with a minimum of 40 the maximum gives 255 - 0.157 = 254.84, so 254 and not 255.
double asinh_view(double x, double maximum, double minimum, double beta, bool twice) {
  const double b = std::asinh(1.0 / beta);
  double v = std::asinh(x / maximum / beta) / b;
  if (twice) v = std::asinh(std::asinh(x / maximum / beta) / b / beta) / b;
  return std::clamp(std::trunc(255.0 * v - minimum / 255.0), 0.0, 255.0);
}

// Sums {40, 100, 200, 400, 510} from one frame added twice (target 2): minimum 40, maximum 510.
TEST(Frame_Integration, StretchesOnTableOfSums) {
  const std::vector<uint8_t> frame{20, 50, 100, 200, 255};  // 255 * 2 = 510 is the maximum
  const std::vector<double> sums{40, 100, 200, 400, 510};
  struct Case {
    int transform;
    int gain;
    double beta;
    std::vector<uint8_t> expected;  // empty: the reference formula
  };
  // Clipping shows a sum as it is up to 255, so 400 and 510 both turn white. Transform 7 is none
  // of the known ones and has to give black; its row holds zeros because an empty list would call
  // for a formula.
  const std::vector<Case> cases{
      {Frame_Integration::clipping, 1, 0.1, {40, 100, 200, 255, 255}},
      {Frame_Integration::clipping, 4, 0.1, {40, 100, 200, 255, 255}},  // gain ignored
      {Frame_Integration::linear, 1, 0.1, {}},
      {Frame_Integration::linear, 2, 0.1, {}},
      {Frame_Integration::arcsinh, 1, 0.1, {}},
      {Frame_Integration::arcsinh, 3, 0.5, {}},
      {Frame_Integration::arcsinh_of_arcsinh, 1, 0.1, {}},
      {Frame_Integration::arcsinh_of_arcsinh, 2, 0.3, {}},
      {7, 1, 0.1, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "transform " << c.transform << " gain " << c.gain);
    Fixture f(2, 5, 1, 1);
    f.state.transform_16bit = c.transform;
    f.state.display_gain = c.gain;
    // The arcsinh beta is taken from the 16-bit brightness setting.
    f.state.brightness_16bit = c.beta;
    f.integration.add_frame(frame.data());
    f.integration.add_frame(frame.data());
    const uint8_t* image = f.integration.render_display();
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> expected = c.expected;
    if (expected.empty())
      for (double s : sums)
        expected.push_back(c.transform == Frame_Integration::linear
                               ? linear_view(c.gain * s, 510)
                               : uint8_t(asinh_view(c.gain * s, 510, 40, c.beta,
                                                    c.transform ==
                                                        Frame_Integration::arcsinh_of_arcsinh)));
    const auto shown = display_channel(image, 5, 0);
    EXPECT_EQ(shown, expected);
    // With a gain of 2 every sum of at least half the maximum is white.
    if (c.transform == Frame_Integration::linear && c.gain == 2) {
      // Doubled, 400 and 510 become 800 and 1020, both above the maximum of 510; 200 becomes 400
      // and stays below it.
      EXPECT_EQ(std::vector<uint8_t>(shown.begin() + 3, shown.end()),
                (std::vector<uint8_t>{255, 255}));
    }
    EXPECT_EQ(display_channel(image, 5, 3), std::vector<uint8_t>(5, 255));
  }
}

// Here the maximum is 0, so a stretch that divided by it would have no defined result. Black with
// a last byte of 255 is expected instead.
TEST(Frame_Integration, AllZeroSumRendersBlackInEveryTransform) {
  for (int transform = 0; transform <= 3; ++transform) {
    SCOPED_TRACE(transform);
    Fixture f(2, 3, 2, 3);
    f.state.transform_16bit = transform;
    const std::vector<uint8_t> frame(3 * 2 * 3, 0);
    f.integration.add_frame(frame.data());
    f.integration.add_frame(frame.data());
    const uint8_t* image = f.integration.render_display();
    ASSERT_NE(image, nullptr);
    for (size_t p = 0; p < 6; ++p) {
      // The OR of the three samples is 0 only if each of them is 0.
      EXPECT_EQ(image[4 * p] | image[4 * p + 1] | image[4 * p + 2], 0);
      EXPECT_EQ(image[4 * p + 3], 255);
    }
  }
}

TEST(Frame_Integration, ColourKeepsSampleOrderAndOneChannelRendersGrey) {
  Fixture colour(1, 2, 1, 3);
  // The largest sample is 255 and the target is one frame, so the stretch leaves the values as
  // they are and a swapped sample order would show directly.
  const std::vector<uint8_t> rgb{255, 0, 51, 102, 153, 204};
  colour.integration.add_frame(rgb.data());
  const uint8_t* image = colour.integration.render_display();
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> expected_rgb;
  for (size_t p = 0; p < 2; ++p) {
    for (size_t c = 0; c < 3; ++c) expected_rgb.push_back(linear_view(rgb[3 * p + c], 255));
    expected_rgb.push_back(255);
  }
  EXPECT_EQ(std::vector<uint8_t>(image, image + 8), expected_rgb);

  Fixture mono(1, 3, 1, 1);
  const std::vector<uint8_t> grey{0, 100, 200};
  mono.integration.add_frame(grey.data());
  image = mono.integration.render_display();
  ASSERT_NE(image, nullptr);
  // The maximum is 200 here, so 100 gives 127.5, cut to 127, and 200 gives 255. Each grey value is
  // repeated in the three colour bytes.
  const std::vector<uint8_t> expected{0, 0, 0, 255, 127, 127, 127, 255, 255, 255, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(image, image + 12), expected);
}

TEST(Frame_Integration, DisplayAdjustmentPassesThroughTables) {
  Fixture f(1, 3, 1, 1);
  f.state.software_controls = true;
  f.state.sw_gamma = 5;
  f.state.sw_contrast = 300;
  f.state.sw_brightness = 270;
  const std::vector<uint8_t> frame{10, 128, 255};
  f.integration.add_frame(frame.data());
  const uint8_t* image = f.integration.render_display();
  ASSERT_NE(image, nullptr);
  for (size_t p = 0; p < 3; ++p) {
    const int linear = linear_view(frame[p], 255);
    // The order is gamma, then contrast, then brightness, each table looked up with the result of
    // the one before; another order could give other values. The brightest sample is 255, so the
    // stretch before the tables changes nothing.
    const int v = f.tables.brightness_at(
        270, f.tables.contrast_at(300, f.tables.gamma_at(5, linear)));
    EXPECT_EQ(image[4 * p], v);
  }
  // Settings beyond the tables stay inside them.
  f.state.sw_gamma = 5000;
  f.state.sw_contrast = -3;
  f.state.sw_brightness = 100000;
  // The render above began a new sum, and with a target of one this single frame completes it
  // again.
  f.integration.add_frame(frame.data());
  EXPECT_NE(f.integration.render_display(), nullptr);
}

TEST(Frame_Integration, RenderRestartsUnlessCaptureOrCalibrationNeedsTheSum) {
  const std::vector<uint8_t> frame{7, 8};
  Fixture idle(1, 2, 1, 1);
  EXPECT_EQ(idle.integration.render_display(), nullptr);  // not complete yet
  idle.integration.add_frame(frame.data());
  EXPECT_NE(idle.integration.render_display(), nullptr);
  // Rendering an idle sum clears the count and the sums, so the next frame starts afresh.
  EXPECT_FALSE(idle.integration.is_complete());
  EXPECT_EQ(idle.integration.get_count(), 0);
  EXPECT_EQ(idle.integration.get_buffer()[0], 0);

  for (int mode = 0; mode < 2; ++mode) {
    Fixture busy(1, 2, 1, 1);
    // Either a capture in progress or a calibration command other than 0 keeps the sum after
    // rendering.
    if (mode == 0) busy.state.saving = true;
    else busy.state.calibration_command = 1;
    busy.integration.add_frame(frame.data());
    EXPECT_NE(busy.integration.render_display(), nullptr);
    EXPECT_TRUE(busy.integration.is_complete());
    EXPECT_EQ(busy.integration.get_buffer()[1], 8);
    // An explicit reset() clears the sum even while the state still asks to keep it.
    busy.integration.reset();
    EXPECT_FALSE(busy.integration.is_complete());
    EXPECT_EQ(busy.integration.get_buffer()[1], 0);
  }
}

// Channel counts the sums cannot be laid out for, empty frames and sample counts beyond 32
// bits are refused with a log line; nothing is held and nothing is thrown.
TEST(Frame_Integration, GeometriesItCannotHoldAreRefused) {
  struct Case {
    uint16_t width, height, channels;
  };
  // Only 1 and 3 channels can be laid out, so 4 x 4 x 2 is refused in spite of its size. 40000 x
  // 60000 is 2,400,000,000 samples: an unsigned 32-bit count could hold that, but a signed one
  // ends at 2,147,483,647, so the limit lies below the unsigned range.
  const Case cases[] = {
      {65535, 65535, 3}, {65535, 65535, 1}, {40000, 60000, 1}, {4, 4, 0},
      {4, 4, 2},         {4, 4, 4},         {4, 4, 65535},     {0, 480, 1},
      {640, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.channels);
    Fixture f(2, 4, 4, 1);  // an earlier allocation that must not survive
    Log_Capture log;
    EXPECT_NO_THROW(f.integration.allocate(c.width, c.height, c.channels));
    EXPECT_NE(log.take().find("[INTEGRATION] Unable to integrate frames of " +
                              std::to_string(c.width) + " x " + std::to_string(c.height) +
                              " x " + std::to_string(c.channels) + " samples"),
              std::string::npos);
    EXPECT_EQ(f.integration.get_buffer(), nullptr);
    // 48 bytes are enough for 4 x 4 x 3, so also for the earlier 4 x 4 x 1. Two frames are added
    // because the target is 2: a sum surviving from that allocation would now be complete and
    // would render, so the null image shows it is gone.
    const std::vector<uint8_t> frame(48, 7);
    f.integration.add_frame(frame.data());
    f.integration.add_frame(frame.data());
    EXPECT_EQ(f.integration.render_display(), nullptr);
  }
  // A geometry it can hold is taken as usual.
  Fixture f(2, 4, 4, 1);
  // Allocating again over existing buffers needs no release() first.
  f.integration.allocate(4, 4, 3);
  ASSERT_NE(f.integration.get_buffer(), nullptr);
}

TEST(Frame_Integration, WithoutBuffersEverythingIsHarmless) {
  Capture_State state;
  state.integrating = true;
  // The table pointers may be null here because no image is ever rendered with them.
  Frame_Integration integration(&state, nullptr, nullptr, nullptr);
  const std::vector<uint8_t> frame(16, 1);
  integration.add_frame(frame.data());
  EXPECT_EQ(integration.get_buffer(), nullptr);
  EXPECT_EQ(integration.render_display(), nullptr);
  integration.set_target(2);
  integration.allocate(4, 4, 1);
  integration.release();
  EXPECT_FALSE(state.integrating);
  // After release() the sum counts as complete although there is no buffer, so is_complete() alone
  // does not promise that get_buffer() or render_display() returns something.
  EXPECT_TRUE(integration.is_complete());
  integration.add_frame(frame.data());
  EXPECT_EQ(integration.get_buffer(), nullptr);
  EXPECT_EQ(integration.render_display(), nullptr);
}

}  // namespace
