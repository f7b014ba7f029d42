/*
 * Checks the frame steps on small inputs whose results can be worked out by hand or by a second
 * method. Brightness, flips and endpoint trim work on raw sample buffers given with their
 * dimensions or sample count. The in-place and copying flips must agree with each other in 8 and
 * 16 bits. The Bayer tests tie the reported pattern to what a real flip does to a mosaic, so a
 * change to either has to keep them in step. The grey tests hold the single-pixel and whole-frame
 * conversions to the same rounding.
 */
#include "engine/Frame_Steps.h"

#include <gtest/gtest.h>

#include <numeric>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/Log_Line.h"
#include "support/Log_Capture.h"

namespace {

using namespace Orvix;

// The mean is truncated, not rounded: 772 / 6 is 128.67 and gives 128. A frame without samples
// must give 0 instead of dividing by zero, and in that case the pointer may be null.
TEST(FrameSteps, BrightnessIsTheIntegerMeanOfAllSamples) {
  const uint8_t rgb[] = {1, 2, 4, 255, 255, 255};
  EXPECT_EQ(measure_brightness8(rgb, 2, 1, 3), 128u);  // 772 / 6
  EXPECT_EQ(measure_brightness8(rgb, 1, 1, 3), 2u);    // 7 / 3
  EXPECT_EQ(measure_brightness8(rgb, 0, 5, 3), 0u);
  EXPECT_EQ(measure_brightness8(nullptr, 0, 0, 1), 0u);
  const std::vector<uint16_t> bright(4096 * 4096, 65535);  // the total needs 64 bits
  EXPECT_EQ(measure_brightness16(bright.data(), 4096, 4096, 1), 65535u);
}

// OpenCV's flip is the independent reference: code 1 mirrors, 0 turns upside down, -1 both.
TEST(FrameSteps, FlipsMatchOpenCvAndKeepTheSampleOrderInsidePixels) {
  // cv_code is the flip that mode must equal: 1 mirrors, 2 turns upside down and 3 does both. Mode
  // 7 is expected to act like 3.
  struct Case {
    int width, height, channels, mode, cv_code;
  };
  // The sizes mix odd and even widths and heights, where the middle column or row stays in place,
  // with single rows, single columns and one pixel. Widths such as 16, 19, 32, 33, 37 and 641 lie
  // on and just past multiples of 16, so a flip that works in blocks must also get its remainder
  // right.
  const Case cases[] = {{7, 5, 1, 1, 1},  {7, 5, 1, 2, 0},  {7, 5, 1, 3, -1}, {8, 6, 3, 1, 1},
                        {8, 6, 3, 2, 0},  {9, 5, 3, 3, -1}, {1, 4, 3, 1, 1},  {5, 1, 3, 2, 0},
                        {1, 1, 1, 3, -1}, {6, 4, 3, 7, -1}, {37, 3, 3, 1, 1}, {37, 3, 3, 3, -1},
                        {16, 2, 3, 1, 1},  {37, 3, 1, 1, 1}, {37, 3, 1, 3, -1}, {33, 4, 1, 2, 0},
                        {16, 1, 1, 1, 1},  {19, 2, 3, 3, -1}, {1920, 2, 3, 1, 1}, {641, 3, 3, 3, -1},
                        {32, 1, 3, 1, 1},  {33, 1, 3, 3, -1}};
  // A fixed seed gives the same frames on every run, so a failing case can be repeated.
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.channels) + " mode " + std::to_string(c.mode));
    const size_t n = size_t(c.width) * c.height * c.channels;
    std::vector<uint8_t> frame8(n);
    std::vector<uint16_t> frame16(n);
    for (size_t i = 0; i < n; ++i) {
      frame8[i] = static_cast<uint8_t>(rng());
      frame16[i] = static_cast<uint16_t>(rng());
    }
    // The expected images must be made before the steps run: the input Mats only wrap the frame
    // vectors, and prepare_flip later overwrites those.
    cv::Mat expected8, expected16;
    cv::flip(cv::Mat(c.height, c.width, CV_8UC(c.channels), frame8.data()), expected8, c.cv_code);
    cv::flip(cv::Mat(c.height, c.width, CV_16UC(c.channels), frame16.data()), expected16,
             c.cv_code);

    std::vector<uint8_t> copy8(n);
    std::vector<uint16_t> copy16(n);
    // The copying flips go first because they need the unflipped frame as their source. The
    // in-place flips then destroy it.
    flip_copy8(frame8.data(), copy8.data(), c.width, c.height, c.channels, c.mode);
    flip_copy16(frame16.data(), copy16.data(), c.width, c.height, c.channels, c.mode);
    prepare_flip8(frame8.data(), c.width, c.height, c.channels, c.mode);
    prepare_flip16(frame16.data(), c.width, c.height, c.channels, c.mode);

    // A Mat newly allocated by flip has no gaps between rows, so datastart to dataend is exactly
    // the n samples. Both are byte pointers, hence the casts for 16 bits.
    const std::vector<uint8_t> want8(expected8.datastart, expected8.dataend);
    const std::vector<uint16_t> want16(reinterpret_cast<const uint16_t*>(expected16.datastart),
                                       reinterpret_cast<const uint16_t*>(expected16.dataend));
    EXPECT_EQ(frame8, want8);
    EXPECT_EQ(copy8, want8);
    EXPECT_EQ(frame16, want16);
    EXPECT_EQ(copy16, want16);
  }
}

// Mode 0 still has to copy: the destination starts as zeros, so a flip_copy8 that returned early
// would fail here.
TEST(FrameSteps, FlipModeZeroLeavesTheFrameAlone) {
  std::vector<uint8_t> frame = {1, 2, 3, 4, 5, 6};
  prepare_flip8(frame.data(), 2, 1, 3, 0);
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  std::vector<uint8_t> copy(6);
  flip_copy8(frame.data(), copy.data(), 2, 1, 3, 0);
  EXPECT_EQ(copy, frame);
}

// The pattern reported for a flip must be the top-left cell of the frame the flip really
// produces: lay out a mosaic of letters, flip it, read its first cell.
TEST(FrameSteps, FlippedBayerPatternIsTheFlippedFramesFirstCell) {
  // The index into this list is the camera number given to flipped_bayer_pattern, so the order
  // matters.
  const char* camera_cells[] = {"RGGB", "BGGR", "GBRG", "GRBG"};
  // Parity decides the result. Mirroring an RGGB row of 8 brings a G to the front and gives GRBG,
  // while a row of 7 ends on the same colour it starts with and stays RGGB. Height does the same
  // for the upside-down flip.
  const int sizes[][2] = {{8, 6}, {7, 6}, {8, 5}, {7, 5}};
  for (int camera = 0; camera < 4; ++camera) {
    for (int mode = 0; mode <= 3; ++mode) {
      for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        std::vector<uint8_t> raw(size_t(w) * h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) raw[y * w + x] = camera_cells[camera][(y % 2) * 2 + x % 2];
        prepare_flip8(raw.data(), w, h, 1, mode);
        // The cell is read as two samples of row 0 and two of row 1, which starts at index w.
        const std::string seen = {char(raw[0]), char(raw[1]), char(raw[w]), char(raw[w + 1])};
        const Bayer_Choice choice = flipped_bayer_pattern(camera, mode, false, w, h);
        EXPECT_EQ(std::string(choice.letters.data()), seen)
            << camera_cells[camera] << " mode " << mode << " " << w << "x" << h;
      }
    }
  }
}

TEST(FrameSteps, BayerCodesAndTheBgrExchange) {
  // The BGR exchange changes only the number, never the letters: GRBG is 3 without it and 2 with
  // it, BGGR 1 and 0. Mode 5 must count as both flips, like 3, and the unknown camera 42 must fall
  // back to GRBG.
  struct Case {
    int camera, mode;
    bool bgr;
    int code;
    const char* letters;
  };
  const Case cases[] = {
      {0, 1, false, 3, "GRBG"},  // raw RGGB camera mirrored, saved as SER
      {0, 1, true, 2, "GRBG"},   // the same saved as AVI
      {0, 2, false, 2, "GBRG"}, {0, 3, false, 1, "BGGR"}, {0, 5, false, 1, "BGGR"},
      {1, 0, false, 1, "BGGR"}, {1, 0, true, 0, "BGGR"},  {2, 0, true, 3, "GBRG"},
      {3, 0, true, 2, "GRBG"},  {0, 0, true, 1, "RGGB"},  {42, 0, false, 3, "GRBG"},
  };
  for (const Case& c : cases) {
    // Both sides are even, so each flip does move the pattern by one sample.
    const Bayer_Choice choice = flipped_bayer_pattern(c.camera, c.mode, c.bgr, 1920, 1080);
    EXPECT_EQ(choice.code, c.code) << c.camera << " " << c.mode << " " << c.bgr;
    EXPECT_STREQ(choice.letters.data(), c.letters);
  }
}

TEST(FrameSteps, RgbToGreyWeightsAndReusesItsBuffer) {
  const uint8_t rgb[] = {100, 200, 50, 0, 1, 0, 10, 0, 0, 255, 255, 255, 0, 0, 255};
  std::vector<uint8_t> grey;
  rgb_to_grey(rgb, 5, 1, grey);
  ASSERT_EQ(grey.size(), 5u);
  // 0.72 * 200 + 0.21 * 100 + 0.07 * 50 = 168.5; 0.72; 2.1; 255 * 1.0; 17.85
  EXPECT_EQ(grey, (std::vector<uint8_t>{168, 0, 2, 255, 17}));
  // Neither a frame of the same size nor a smaller one may move the storage, so a caller can keep
  // one vector for all frames without a new allocation each time.
  const uint8_t* first = grey.data();
  rgb_to_grey(rgb, 5, 1, grey);
  rgb_to_grey(rgb, 2, 1, grey);
  EXPECT_EQ(grey.data(), first);
}

// The weights add up to exactly 1, so every neutral grey keeps its level, and a weighted sum
// that is a whole number is not truncated one level down.
TEST(FrameSteps, RgbToGreyIsExactInIntegers) {
  std::vector<uint8_t> rgb(256 * 3), grey;
  for (size_t v = 0; v < 256; ++v) rgb[3 * v] = rgb[3 * v + 1] = rgb[3 * v + 2] = uint8_t(v);
  rgb_to_grey(rgb.data(), 256, 1, grey);
  size_t changed = 0;
  // Counting the differences gives one failure instead of up to 256.
  for (size_t v = 0; v < 256; ++v) changed += grey[v] != v;
  EXPECT_EQ(changed, 0u);

  // The samples weigh 21, 72 and 7 hundredths in this order. For 255, 255, 254 the sum is 25493
  // hundredths, cut to 254. A floating-point sum for 100, 100, 0 could land just under 93 and be
  // cut to 92.
  struct Case {
    uint8_t s0, s1, s2, grey;
  };
  const Case cases[] = {
      {5, 5, 5, 5},        {100, 100, 0, 93},  // 21 + 72 = 93 exactly
      {0, 25, 100, 25},    // 18 + 7 = 25 exactly
      {100, 0, 100, 28},   {255, 0, 0, 53},    // 53.55
      {0, 0, 255, 17},     {0, 255, 0, 183},   // 17.85, 183.6
      {1, 1, 0, 0},        {255, 255, 254, 254},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grey_level(c.s0, c.s1, c.s2), c.grey)
        << int(c.s0) << " " << int(c.s1) << " " << int(c.s2);
    const uint8_t pixel[] = {c.s0, c.s1, c.s2};
    rgb_to_grey(pixel, 1, 1, grey);
    EXPECT_EQ(grey[0], c.grey);
  }
}

// The frame holds 0 to 99 once each, so a sample's value is also its rank. 2.5 percent of 100 is
// cut to 2 samples, which leaves 2 and 97. At 50 percent or more the ranks stop at 49 and 50 so
// that min never passes max, and negative or NaN percentages trim nothing.
TEST(FrameSteps, EndpointTrimTakesTheSameRankFromBothEnds) {
  std::vector<uint16_t> frame(100);
  std::iota(frame.begin(), frame.end(), 0);
  std::shuffle(frame.begin(), frame.end(), std::mt19937(5));
  struct Case {
    float percentage;
    uint16_t min, max;
  };
  const Case cases[] = {{0.0f, 0, 99},   {10.0f, 10, 89}, {2.5f, 2, 97}, {-3.0f, 0, 99},
                        {50.0f, 49, 50}, {99.0f, 49, 50}, {NAN, 0, 99}};
  for (const Case& c : cases) {
    const auto range = endpoint_trim(frame.data(), frame.size(), c.percentage);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->min, c.min) << c.percentage;
    EXPECT_EQ(range->max, c.max) << c.percentage;
  }
  // With one sample both ends are that sample, whatever the percentage.
  const uint16_t one = 7;
  const auto single = endpoint_trim(&one, 1, 20.0f);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->min, 7);
  EXPECT_EQ(single->max, 7);

  // The capture starts only now, so the pixel values in the log come from the 10 percent call
  // below and not from the cases above.
  Log_Capture capture;
  EXPECT_FALSE(endpoint_trim(frame.data(), 0, 1.0f).has_value());
  endpoint_trim(frame.data(), frame.size(), 10.0f);
  const std::string log = capture.take();
  for (const char* line : {"[PROC] Starting endpoint trim calculation", "[PROC] Dimmest Pixel: 10",
                           "[PROC] Brightest Pixel: 89",
                           "[PROC] Endpoint trim calculation complete, resources deallocated"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
