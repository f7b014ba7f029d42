/*
 * Checks the white balance control, which changes interleaved three-channel frames in place, in 8
 * and 16 bits. Results are compared with OpenCV's own grey-world balancer run on a clone of the
 * same input, and with averages taken before the call. With correction on, the balanced samples
 * are also scaled to bring back the earlier brightness. Refused or failed frames must stay as they
 * were, and since the calls return nothing that is checked, the captured log shows what happened.
 */
#include "engine/Software_Control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/xphoto/white_balance.hpp>

#include "app/Log_Line.h"
#include "support/Log_Capture.h"

namespace {

using Orvix::Software_Control;

// Captures the log lines written while it lives.

// A frame with a colour cast: channel averages clearly apart, some texture in every channel.
template <typename Sample>
std::vector<Sample> cast_frame(int width, int height, int scale) {
  // With scale 1 the first channel runs from 60 to 76 and the third from 150 to 166. The callers'
  // largest scale, 250, brings the top sample to 41500, which still fits 16 bits.
  std::vector<Sample> frame(size_t(width) * height * 3);
  for (size_t p = 0; p < frame.size() / 3; ++p) {
    const int t = int(p % 17);
    frame[3 * p + 0] = Sample((60 + t) * scale);
    frame[3 * p + 1] = Sample((100 + t) * scale);
    frame[3 * p + 2] = Sample((150 + t) * scale);
  }
  return frame;
}

// The start value 0.0 makes the sum a double, so samples are not added up in their own narrow
// type.
template <typename Sample>
double average(const std::vector<Sample>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// The samples are interleaved, so index modulo 3 is the channel.
template <typename Sample>
std::vector<double> channel_averages(const std::vector<Sample>& v) {
  std::vector<double> sums(3, 0.0);
  for (size_t i = 0; i < v.size(); ++i) sums[i % 3] += v[i];
  for (double& s : sums) s /= double(v.size() / 3);
  return sums;
}

// The buffers hold three channels although one is announced, so any write would show up in the
// comparison. One message per call is expected, not just one for the first refusal.
TEST(Software_Control, OneChannelFrameIsRefusedEveryTime) {
  Software_Control control;
  std::vector<uint8_t> frame = cast_frame<uint8_t>(8, 4, 1);
  const auto before = frame;
  std::vector<uint16_t> wide = cast_frame<uint16_t>(8, 4, 200);
  const auto wide_before = wide;
  Log_Capture log;
  control.apply8(frame.data(), 8, 4, 8, 1, true);
  control.apply16(wide.data(), 8, 4, 16, 1, true);
  const std::string text = log.text();
  EXPECT_EQ(count_of(text, "[SOFTWARE_CTRL] Colour mode is not equal to 3\n"), 2u);
  EXPECT_EQ(frame, before);
  EXPECT_EQ(wide, wide_before);
}

// A black frame has an average of 0 both before and after balancing, so there is no ratio to scale
// by. The control must report this for each frame and leave the zeros alone. Two 8-bit calls and
// one 16-bit call make three messages.
TEST(Software_Control, BlackFrameWithCorrectionLogsBlockErrorAndStaysBlack) {
  Software_Control control;
  std::vector<uint8_t> frame(16 * 8 * 3, 0);
  std::vector<uint16_t> wide(16 * 8 * 3, 0);
  Log_Capture log;
  control.apply8(frame.data(), 16, 8, 8, 3, true);
  control.apply8(frame.data(), 16, 8, 8, 3, true);
  control.apply16(wide.data(), 16, 8, 16, 3, true);
  const std::string text = log.text();
  EXPECT_EQ(count_of(text, "[SOFTWARE_CTRL] block error: changed = 0 original = 0\n"), 3u);
  EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 0));
  EXPECT_EQ(wide, std::vector<uint16_t>(wide.size(), 0));
}

// The width of 0 makes the image empty while the buffer still holds 12 samples, so a stray write
// would be seen. An exception that escaped apply8 would fail the test.
TEST(Software_Control, LibraryFailureIsCaughtAndFrameKept) {
  Software_Control control;
  std::vector<uint8_t> frame(12, 7);
  Log_Capture log;
  control.apply8(frame.data(), 0, 4, 8, 3, false);  // an empty image is refused by the library
  const std::string text = log.text();
  EXPECT_EQ(count_of(text, "[SOFTWARE_CTRL] Error 1 processing Ovx white balance control\n"), 1u);
  EXPECT_EQ(frame, std::vector<uint8_t>(12, 7));
}

// Without correction the result is exactly the library's grey world at threshold 0.99, and a
// successful frame logs nothing.
TEST(Software_Control, WithoutCorrectionMatchesLibraryAndLogsNothing) {
  const int width = 64, height = 32;
  Software_Control control;
  auto frame = cast_frame<uint8_t>(width, height, 1);
  auto wide = cast_frame<uint16_t>(width, height, 250);

  // The threshold has to be the one the control uses, or the two results could differ. The library
  // runs on clones before the control is called, because the control overwrites the frames.
  auto balancer = cv::xphoto::createGrayworldWB();
  balancer->setSaturationThreshold(0.99f);
  cv::Mat expected8, expected16;
  balancer->balanceWhite(cv::Mat(height, width, CV_8UC3, frame.data()).clone(), expected8);
  balancer->balanceWhite(cv::Mat(height, width, CV_16UC3, wide.data()).clone(), expected16);

  Log_Capture log;
  control.apply8(frame.data(), width, height, 8, 3, false);
  control.apply16(wide.data(), width, height, 16, 3, false);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(0, std::memcmp(frame.data(), expected8.data, frame.size()));
  EXPECT_EQ(0, std::memcmp(wide.data(), expected16.data, wide.size() * 2));
  const auto averages = channel_averages(frame);
  // The first and third channels start 90 levels apart, so ending within 3 shows that the cast is
  // really gone.
  EXPECT_NEAR(averages[0], averages[2], 3.0);
}

// Brightness correction restores the frame's average; a neutral frame keeps every value.
TEST(Software_Control, CorrectionRestoresBrightness) {
  const int width = 40, height = 20;
  Software_Control control;

  // Balancing leaves a neutral frame as it is, so the averages before and after are equal, the
  // ratio is 1 and each sample must come back exactly.
  std::vector<uint8_t> grey(size_t(width) * height * 3, 100);
  std::vector<uint16_t> grey16(grey.size(), 30000);
  control.apply8(grey.data(), width, height, 8, 3, true);
  control.apply16(grey16.data(), width, height, 16, 3, true);
  EXPECT_EQ(grey, std::vector<uint8_t>(grey.size(), 100));
  EXPECT_EQ(grey16, std::vector<uint16_t>(grey.size(), 30000));

  auto frame = cast_frame<uint8_t>(width, height, 1);
  auto wide = cast_frame<uint16_t>(width, height, 250);
  // These averages must be taken first, since the frames are corrected in place.
  const double before = average(frame), before16 = average(wide);
  control.apply8(frame.data(), width, height, 8, 3, true);
  control.apply16(wide.data(), width, height, 16, 3, true);
  // The averages and the scaled samples are all truncated, so the brightness comes back only
  // nearly. The 16-bit tolerance is relative because its levels are 250 times larger.
  EXPECT_NEAR(average(frame), before, 1.5);
  EXPECT_NEAR(average(wide), before16, before16 * 0.005);
  const auto averages = channel_averages(frame);
  EXPECT_NEAR(averages[0], averages[2], 3.0);
}

// A later frame of another size is balanced whole.
TEST(Software_Control, LargerFrameAfterSmallerOne) {
  // Both frames go through one control: 192 samples first, then 9216. Anything it keeps from the
  // small frame must not limit the large one.
  Software_Control control;
  auto small = cast_frame<uint8_t>(8, 8, 1);
  auto large = cast_frame<uint8_t>(64, 48, 1);
  const double before = average(large);
  control.apply8(small.data(), 8, 8, 8, 3, true);
  control.apply8(large.data(), 64, 48, 8, 3, true);
  EXPECT_NEAR(average(large), before, 1.5);
}

}  // namespace

namespace {

// Each sample is the library's balanced sample times the real ratio of the truncated averages
// before and after, truncated and limited, exactly; an odd sample count takes the path after
// the sixteen-wide blocks.
template <typename Sample, int Type>
void expect_scaled_balance(int scale, double maximum) {
  // 13 * 7 * 3 is 273 samples, which is seventeen blocks of sixteen and one sample over.
  const int width = 13, height = 7;
  std::vector<Sample> frame(size_t(width) * height * 3);
  for (size_t p = 0; p < frame.size() / 3; ++p) {
    frame[3 * p + 0] = Sample((150 + p % 30) * scale);
    frame[3 * p + 1] = Sample((170 + p % 50) * scale);
    frame[3 * p + 2] = Sample((p % 5 == 0 ? 255 : 200 + p % 40) * scale);
    // Neutral pixels at full level supply samples near the top of the range, so that scaling up
    // can reach the limit.
    if (p % 7 == 0) frame[3 * p] = frame[3 * p + 1] = frame[3 * p + 2] = Sample(maximum);
  }
  const auto original = frame;
  auto balancer = cv::xphoto::createGrayworldWB();
  balancer->setSaturationThreshold(0.99f);
  cv::Mat balanced;
  balancer->balanceWhite(cv::Mat(height, width, Type, frame.data()).clone(), balanced);
  const uint64_t n = frame.size();
  // The type of the start value is the type of the sum, so this stays a 64-bit integer.
  const uint64_t before = std::accumulate(original.begin(), original.end(), uint64_t{0});
  const cv::Scalar sums = cv::sum(balanced);
  const uint64_t after = uint64_t(sums[0] + sums[1] + sums[2]);
  // Both averages are cut to whole numbers before the ratio is formed. Exact averages would give
  // other samples and break the exact comparison below.
  const uint64_t average_before = before / n, average_after = after / n;
  // With equal averages the ratio would be 1 and the test could not tell scaling from no scaling.
  ASSERT_NE(average_before, average_after);

  Orvix::Software_Control control;
  if constexpr (sizeof(Sample) == 1)
    control.apply8(frame.data(), width, height, 8, 3, true);
  else
    control.apply16(frame.data(), width, height, 16, 3, true);
  const auto* balanced_samples = balanced.ptr<Sample>();
  int clipped = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    // The product comes before the division, all in 64-bit integers. With averages of 181 and 150,
    // for example, a sample of 200 gives 36200 / 150 = 241, while dividing the averages first
    // would leave it at 200.
    const double expected =
        std::min(double(balanced_samples[i] * average_before / average_after), maximum);
    clipped += expected == maximum;
    ASSERT_EQ(frame[i], expected) << i;
  }
  // At least one sample must reach the maximum, otherwise the limit would go untested.
  EXPECT_GT(clipped, 0);
}

// The scale 257 maps 255 to 65535, so the 16-bit frame covers the same relative range as the 8-bit
// one.
TEST(Software_Control, CorrectionScalesEverySampleOfTheBalancedFrame) {
  expect_scaled_balance<uint8_t, CV_8UC3>(1, 255.0);
  expect_scaled_balance<uint16_t, CV_16UC3>(257, 65535.0);
}

// Three corrected frames of each depth must give one message per depth: the two depths count
// separately, and later frames of the same size must not log again.
TEST(Software_Control, FirstCorrectedFrameOfEachDepthLogsItsBuffer) {
  Software_Control control;
  auto frame = cast_frame<uint8_t>(8, 4, 1);
  auto wide = cast_frame<uint16_t>(8, 4, 200);
  Log_Capture log;
  control.apply8(frame.data(), 8, 4, 8, 3, false);
  for (int i = 0; i < 3; ++i) {
    control.apply8(frame.data(), 8, 4, 8, 3, true);
    control.apply16(wide.data(), 8, 4, 16, 3, true);
  }
  const std::string text = log.text();
  EXPECT_EQ(count_of(text, "[SOFTWARE_CONTROL] Allocated 8-bit buffer\n"), 1u);
  EXPECT_EQ(count_of(text, "[SOFTWARE_CONTROL] Allocated 16-bit buffer\n"), 1u);
}

}  // namespace
