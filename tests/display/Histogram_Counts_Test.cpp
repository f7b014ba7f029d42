// The histogram's numbers: which entries make the 256 columns for each depth and mapping,
// what each channel code counts (checked against a count made here pixel by pixel), the
// blue-first byte order, and the linear and logarithmic scales.

#include "display/Histogram_Counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "support/Thrown_Text.h"

using namespace Orvix;

namespace {

// Deterministic samples over the whole range of the depth, with a few chosen values.
std::vector<uint16_t> samples(size_t count, uint32_t top, uint32_t seed) {
  std::vector<uint16_t> out(count);
  uint32_t x = seed;
  for (auto& v : out) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same sequence on every run.
    x = x * 1664525u + 1013904223u;
    // The low eight bits are dropped before the remainder is taken, which keeps each sample within
    // 0 to top, both included.
    v = uint16_t((x >> 8) % (top + 1));
  }
  return out;
}

// The value a pixel gives for a single-plot channel code, computed independently.
int value_of(int code, int s0, int s1, int s2) {
  // The average truncates while the luminance rounds to nearest: for 10, 200, 31 they give 241 / 3
  // = 80 and 123.924 = 124. The three-plot code is not meant to come here, as the caller compares
  // its planes directly.
  switch (code) {
    case channel_rgb_average:
      return (s0 + s1 + s2) / 3;
    case channel_luminance:
      return int(std::lround(0.299 * s0 + 0.587 * s1 + 0.114 * s2));
    case channel_red:
      return s0;
    case channel_green:
      return s1;
    case channel_blue:
      return s2;
    default:
      return s0;
  }
}

// One row of the table: how the frame is made and counted, and the fold that must result. The
// fold's entries are how many values, from 0 up, get a column, and its group is how many
// neighbouring values share one; in each row entries / group is 256.
struct Count_Case {
  const char* name;
  bool sixteen;
  int adc_bits;
  bool mapped;
  int channels;
  int code;
  bool blue_first;
  uint32_t top;  // largest sample value in the frame
  Histogram_Fold fold;
};

// Rows whose top exceeds their fold's entries, such as 8191 against 4096, produce samples that
// must be counted but not plotted. The 10-bit row keeps the full 65536 entries, so its data stays
// in columns 0 to 3 (1023 / 256 = 3).
const Count_Case count_cases[] = {
    {"mono8", false, 8, true, 1, channel_single, false, 255, {256, 1}},
    {"raw8 counted as one channel", false, 8, false, 1, channel_single, false, 255, {256, 1}},
    {"rgb8 average", false, 8, true, 3, channel_rgb_average, false, 255, {256, 1}},
    {"rgb8 three channels", false, 8, true, 3, channel_rgb, false, 255, {256, 1}},
    {"rgb8 luminance", false, 8, true, 3, channel_luminance, false, 255, {256, 1}},
    {"rgb8 red", false, 8, true, 3, channel_red, false, 255, {256, 1}},
    {"rgb8 green", false, 8, true, 3, channel_green, false, 255, {256, 1}},
    {"rgb8 blue", false, 8, true, 3, channel_blue, false, 255, {256, 1}},
    {"bgr8 red (BMP or AVI output)", false, 8, true, 3, channel_red, true, 255, {256, 1}},
    {"bgr8 three channels", false, 8, true, 3, channel_rgb, true, 255, {256, 1}},
    {"bgr8 luminance", false, 8, true, 3, channel_luminance, true, 255, {256, 1}},
    {"12-bit unmapped, values beyond the ADC",
     true,
     12,
     false,
     1,
     channel_single,
     false,
     8191,
     {4096, 16}},
    {"12-bit mapped to the upper bits",
     true,
     12,
     true,
     1,
     channel_single,
     false,
     65535,
     {65536, 256}},
    {"14-bit unmapped", true, 14, false, 1, channel_single, false, 20000, {16384, 64}},
    {"10-bit unmapped", true, 10, false, 1, channel_single, false, 1023, {65536, 256}},
    {"16-bit camera", true, 16, false, 1, channel_single, false, 65535, {65536, 256}},
    {"16-bit rgb three channels", true, 12, true, 3, channel_rgb, false, 65535, {65536, 256}},
    {"16-bit rgb luminance", true, 12, true, 3, channel_luminance, false, 65535, {65536, 256}},
    {"16-bit rgb average, 12-bit unmapped",
     true,
     12,
     false,
     3,
     channel_rgb_average,
     false,
     6000,
     {4096, 16}},
};

class Histogram_Count_Table : public ::testing::TestWithParam<Count_Case> {};

}  // namespace

// Runs the real sequence of allocate, count, fold and compares every column with a separate tally
// of the same frame. The fold is checked on its own first, so a wrong grouping shows up apart from
// a wrong count.
TEST_P(Histogram_Count_Table, ColumnsHoldTheCountsOfTheirValues) {
  const Count_Case& c = GetParam();
  constexpr size_t pixels = 37 * 23;
  auto frame = samples(pixels * c.channels, c.top, 11);
  // Makes sure the edge is hit whatever the generator gives: with groups of 16, 4095 / 16 = 255 is
  // the last column. Rows with a smaller top use that top, so the sample stays in range.
  frame[0] = uint16_t(std::min<uint32_t>(c.top, 4095));  // the last value of a 12-bit camera
  EXPECT_EQ(histogram_fold(c.sixteen, c.mapped, c.adc_bits), c.fold);

  Histogram_Counts counts;
  counts.allocate(c.sixteen, c.code);
  if (c.sixteen) {
    counts.count16(frame.data(), pixels, c.channels);
  } else {
    // The 8-bit rows all have a top of 255, so narrowing the samples to bytes changes none of
    // them.
    const std::vector<uint8_t> bytes(frame.begin(), frame.end());
    counts.count8(bytes.data(), pixels, c.channels, c.blue_first);
  }
  // Folding turns the finished counts into the 256 columns, so it has to follow the counting.
  counts.fold(histogram_fold(c.sixteen, c.mapped, c.adc_bits));

  // The count made here: the samples as the pixel's red, green and blue.
  const int planes = c.code == channel_rgb ? 3 : 1;
  std::vector<std::vector<int>> expected(planes, std::vector<int>(256, 0));
  std::vector<int> beyond(planes, 0);
  for (size_t p = 0; p < pixels; ++p) {
    const uint16_t* px = &frame[p * c.channels];
    // A single-channel pixel repeats its one sample for all three colours, so nothing is read past
    // the pixel.
    int r = px[0], g = c.channels > 1 ? px[1] : px[0], b = c.channels > 2 ? px[2] : px[0];
    // The frame holds samples in arrival order; swapping here makes r the true red before any
    // channel code is applied.
    if (c.blue_first) std::swap(r, b);
    for (int plane = 0; plane < planes; ++plane) {
      const int v = planes == 3 ? (plane == 0 ? r : plane == 1 ? g : b) : value_of(c.code, r, g, b);
      if (v < c.fold.entries)
        ++expected[plane][v / c.fold.group];
      else
        ++beyond[plane];
    }
  }
  // A single-plot code is compared through the first pointer, whichever channel it counts, so the
  // red plot doubles as the single plot.
  const Histogram_Counts::Plot* plots[3] = {&counts.plot_red(), &counts.plot_green(),
                                            &counts.plot_blue()};
  for (int plane = 0; plane < planes; ++plane) {
    SCOPED_TRACE(plane);
    for (int j = 0; j < 256; ++j)
      ASSERT_EQ((*plots[plane])[j], expected[plane][j]) << "column " << j;
    const long plotted = std::accumulate(plots[plane]->begin(), plots[plane]->end(), 0L);
    EXPECT_EQ(plotted + beyond[plane], long(pixels)) << "every pixel counted once";
    // The raw counts keep their full range after the fold, so their sum has to reach the pixel
    // count without the separate tally of values beyond the columns.
    const auto& entries = counts.counts(plane);
    EXPECT_EQ(std::accumulate(entries.begin(), entries.end(), 0L), long(pixels))
        << "values beyond the columns are counted too";
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// row names must still differ once other characters become underscores. The cast is needed because
// isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, Histogram_Count_Table, ::testing::ValuesIn(count_cases),
                         [](const auto& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Histogram_Counts, ATwelveBitCameraUnmappedPlotsItsAdcRangeOnly) {
  Histogram_Counts counts;
  counts.allocate(true, channel_single);
  // Values on both sides of each edge: with groups of 16, 15 falls in column 0 and 16 in column 1,
  // while 4095 is the last value plotted and 4096 the first left out.
  const std::vector<uint16_t> frame = {4095, 4095, 4096, 65535, 0, 15, 16};
  counts.count16(frame.data(), frame.size(), 1);
  counts.fold(histogram_fold(true, false, 12));
  EXPECT_EQ(counts.plot()[255], 2) << "4095 is in the last column";
  EXPECT_EQ(counts.plot()[0], 2) << "0 and 15 share the first column";
  EXPECT_EQ(counts.plot()[1], 1);
  EXPECT_EQ(counts.counts()[4096], 1) << "counted, but in no column";
  EXPECT_EQ(counts.counts()[65535], 1);

  // A 10-bit camera's data fills only the first four columns.
  const auto ten_bit = samples(1000, 1023, 3);
  // The same object counts a second frame without a new allocate, so counting must start again
  // from zero: with groups of 256 a leftover 4095 would show in column 15.
  counts.count16(ten_bit.data(), ten_bit.size(), 1);
  counts.fold(histogram_fold(true, false, 10));
  for (int j = 4; j < 256; ++j) ASSERT_EQ(counts.plot()[j], 0) << j;
  EXPECT_EQ(counts.plot()[0] + counts.plot()[1] + counts.plot()[2] + counts.plot()[3], 1000);
}

TEST(Histogram_Counts, ChannelCodesOfOnePixelAndTheBlueFirstOrder) {
  struct Row {
    int code;
    bool blue_first;
    // The one column that must hold the pixel, equal to the channel value because 8-bit folding
    // gives each value its own column.
    int column;
  };
  // The pixel's bytes as they arrive: 10, 200, 31.
  const Row rows[] = {
      {channel_red, false, 10},        {channel_red, true, 31},    {channel_blue, false, 31},
      {channel_blue, true, 10},        {channel_green, true, 200}, {channel_rgb_average, false, 80},
      {channel_luminance, false, 124},  // 2.99 + 117.4 + 3.534 = 123.924
      {channel_luminance, true, 128},   // 9.269 + 117.4 + 1.14 = 127.809
      {channel_single, true, 10},       // a single-channel stream has no order
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "code " << row.code << " blue first " << row.blue_first);
    Histogram_Counts counts;
    counts.allocate(false, row.code);
    const uint8_t pixel[3] = {10, 200, 31};
    // The single-channel code is given one channel, so only the first byte, 10, is read, and the
    // blue-first flag must make no difference.
    counts.count8(pixel, 1, row.code == channel_single ? 1 : 3, row.blue_first);
    counts.fold(histogram_fold(false, true, 8));
    EXPECT_EQ(counts.plot()[row.column], 1);
  }
  // Rounding of the luminance: 0.598 up, 0.299 down.
  Histogram_Counts luminance;
  luminance.allocate(false, channel_luminance);
  const uint8_t two_pixels[6] = {2, 0, 0, 1, 0, 0};
  luminance.count8(two_pixels, 2, 3, false);
  luminance.fold(histogram_fold(false, true, 8));
  EXPECT_EQ(luminance.plot()[1], 1);
  EXPECT_EQ(luminance.plot()[0], 1);
}

// A refused code must leave the object unallocated, at either depth. Later calls show that
// allocate can be repeated with another depth: the entries go from 65536 for each 16-bit plane to
// 256.
TEST(Histogram_Counts, AnUnknownChannelCodeIsAnAllocationError) {
  Histogram_Counts counts;
  EXPECT_EQ(thrown_text([&] { counts.allocate(false, 7); }), "Memory Allocation Error");
  EXPECT_EQ(thrown_text([&] { counts.allocate(true, -1); }), "Memory Allocation Error");
  EXPECT_FALSE(counts.allocated());
  counts.allocate(true, channel_rgb);
  EXPECT_EQ(counts.counts(2).size(), 65536u);
  counts.allocate(false, channel_luminance);
  EXPECT_EQ(counts.counts(0).size(), 256u);
}

TEST(Histogram_Counts, LinearScaleTakesEachChannelToItsOwnTallestColumn) {
  Histogram_Counts counts;
  counts.allocate(false, channel_rgb);
  // Red: 200 pixels of 0, 100 of 1, 30 of 77. Green: 100 of 5, 230 of 250. Blue spread
  // thin: no value more than twice.
  std::vector<uint8_t> frame;
  // The blue value p % 200 passes 0 to 129 twice and 130 to 199 once, so its tallest column is
  // only 2 and value 199 stands half as high.
  for (int p = 0; p < 330; ++p) {
    const uint8_t r = p < 200 ? 0 : p < 300 ? 1 : 77;
    const uint8_t g = p < 100 ? 5 : 250;
    frame.insert(frame.end(), {r, g, uint8_t(p % 200)});
  }
  counts.count8(frame.data(), frame.size() / 3, 3, false);
  counts.fold(histogram_fold(false, true, 8));
  // Scaling replaces the column counts with pixel rows measured from the top, so 0 is the tallest
  // column and 130 the baseline. A column lands at trunc((tallest - count) / tallest x 130), with
  // the tallest taken per channel.
  counts.scale_linear();
  EXPECT_EQ(counts.plot_red()[0], 0) << "tallest";
  EXPECT_EQ(counts.plot_red()[1], 65) << "half as tall: trunc(100 / 200 x 130)";
  EXPECT_EQ(counts.plot_red()[77], 110) << "trunc(170 / 200 x 130)";
  EXPECT_EQ(counts.plot_red()[2], 130) << "empty";
  EXPECT_EQ(counts.plot_green()[250], 0);
  EXPECT_EQ(counts.plot_green()[5], int(130.0 / 230.0 * 130.0));
  EXPECT_EQ(counts.plot_blue()[0], 0) << "a weak channel still fills the height";
  EXPECT_EQ(counts.plot_blue()[199], 65);
  EXPECT_EQ(counts.baseline_rgb(), 130);
}

TEST(Histogram_Counts, LogarithmicScaleRisesByTheDecimalLogarithm) {
  Histogram_Counts counts;
  counts.allocate(true, channel_single);
  // One is added to each count before the logarithm, so 99,999 and 9 pixels give exact powers of
  // ten and an empty column gives log10(1) = 0. The columns follow from groups of 256: 40000 / 256
  // = 156 and 1000 / 256 = 3.
  std::vector<uint16_t> frame(99999, 40000);  // column 156
  frame.insert(frame.end(), 9, 1000);         // column 3
  counts.count16(frame.data(), frame.size(), 1);
  counts.fold(histogram_fold(true, true, 16));
  counts.scale_logarithmic();
  EXPECT_EQ(counts.plot()[156], 0) << "log10(100,000) = 5 reaches the top";
  EXPECT_EQ(counts.plot()[3], 104) << "log10(10) = 1 rises 130 / 5 = 26 pixels";
  EXPECT_EQ(counts.plot()[0], 130) << "an empty column lies on the baseline";
  EXPECT_EQ(counts.baseline(), 130);
}

// With no pixels the tallest column is zero, a value neither scale can divide by. Both must still
// put all columns of the three plots on the baseline, and a null frame is allowed because the
// pixel count is zero.
TEST(Histogram_Counts, AFrameWithoutPixelsDrawsNothingAboveTheBaseline) {
  for (bool logarithmic : {false, true}) {
    Histogram_Counts counts;
    counts.allocate(false, channel_rgb);
    counts.count8(nullptr, 0, 3, false);
    counts.fold(histogram_fold(false, true, 8));
    if (logarithmic)
      counts.scale_logarithmic();
    else
      counts.scale_linear();
    for (const auto* plot : {&counts.plot_red(), &counts.plot_green(), &counts.plot_blue()})
      for (int v : *plot) ASSERT_EQ(v, 130);
  }
}
