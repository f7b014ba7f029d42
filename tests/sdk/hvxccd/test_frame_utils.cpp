// The frame utilities of the camera base against plain references written here: region of
// interest, summing and averaging bins, Bayer interpolation, flips, the 16-to-8-bit stretch,
// downscaling, bad-column repair, Bayer bins and grey.

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "Hvx_Frame_Reference.h"
#include "Hvx_Test_Support.h"

namespace {

// The fixture drives a plain HVXBASE object directly, with no device opened, and captures the
// library's log lines. Members are built before the constructor body and destroyed after the
// destructor body, so both resets run while log and cam exist.
class Hvx_Frames : public ::testing::Test {
 protected:
  Hvx_Frames() {
    hvxccd_internalReset();
    // Assigned after the reset, so that whatever the reset does to this global, the tests run with
    // 0.
    gl_msgEnable = 0;
  }
  ~Hvx_Frames() override { hvxccd_internalReset(); }

  Log_Lines log;
  HVXBASE cam;
};

using hvx_reference::bytes;
using hvx_reference::pattern16;
using hvx_reference::pattern8;

// Copies windows out of a 12 x 7 frame at one and two bytes per sample, then asks for windows that
// do not fit and checks that the destination stays as it was.
TEST_F(Hvx_Frames, RegionOfInterestWholeRowWiseAndOutOfBounds) {
  const uint32_t w = 12, h = 7;
  for (uint32_t bits : {8u, 16u}) {
    const uint32_t bpp = bits / 8;
    const std::vector<uint8_t> chip = pattern8(w * h * bpp, bits);
    // Whole frame: the same bytes.
    std::vector<uint8_t> out(chip.size(), 0xEE);
    ASSERT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, bits, out.data(), 0, 0, w, h), 0u);
    EXPECT_EQ(out, chip);
    // A window, row by row.
    struct Case { uint32_t x, y, rw, rh; };
    // The windows are an interior one, the whole last row, the whole last column, and one that
    // ends exactly on both far edges (3 + 9 = 12, 3 + 4 = 7), the largest sums that are still
    // allowed.
    for (const Case c : {Case{1, 2, 5, 3}, Case{0, 6, 12, 1}, Case{11, 0, 1, 7}, Case{3, 3, 9, 4}}) {
      // Four spare bytes of 0xEE behind the window reveal a copy that runs too far.
      std::vector<uint8_t> roi(c.rw * c.rh * bpp + 4, 0xEE);
      ASSERT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, bits, roi.data(), c.x, c.y, c.rw, c.rh), 0u);
      // Window rows are packed without gaps, while source rows keep the full stride. At 16 bits
      // the window at 1,2 starts at chip byte 2 * 24 + 1 * 2 = 50 and lands at byte 0.
      for (uint32_t r = 0; r < c.rh; ++r)
        for (uint32_t b = 0; b < c.rw * bpp; ++b)
          ASSERT_EQ(roi[r * c.rw * bpp + b], chip[(c.y + r) * w * bpp + c.x * bpp + b])
              << bits << " bits, window " << c.x << "," << c.y << " row " << r;
      for (size_t i = c.rw * c.rh * bpp; i < roi.size(); ++i) EXPECT_EQ(roi[i], 0xEE) << "nothing past the window";
    }
  }
  // Out of bounds: the text, nothing copied.
  const std::vector<uint8_t> chip = pattern8(w * h);
  std::vector<uint8_t> out(chip.size(), 0xEE);
  // 1 + 12 = 13 exceeds the width of 12. The rows fit (0 + 7 = 7), yet the message prints both
  // halves of the condition, so the expected text has them both.
  EXPECT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, 8, out.data(), 1, 0, w, h), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|HVXCCDImageROI|roixstart = 1 + roixsize = 12 > chipoutputsizex = 12 || "
                      "roiystart = 0 + roiysize = 7 > chipoutputsizey = 7"));
  // Here the rows are at fault: 5 + 3 = 8 against a height of 7.
  EXPECT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, 8, out.data(), 0, 5, 3, 3), 0xFFFFFFFFu);
  // Sums that would wrap in 32 bits are still out of bounds.
  EXPECT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, 8, out.data(), 0xFFFFFFFFu, 0, 2, 1), 0xFFFFFFFFu);
  // 0xFFFFFFFE + 3 wraps to 1 in 32 bits, which would look like a row inside the frame; the column
  // case above wraps to 1 as well.
  EXPECT_EQ(cam.HVXCCDImageROI(chip.data(), w, h, 8, out.data(), 0, 0xFFFFFFFEu, 1, 3), 0xFFFFFFFFu);
  // The refused calls so far share this buffer, so one comparison covers them together.
  EXPECT_EQ(out, std::vector<uint8_t>(chip.size(), 0xEE));
  EXPECT_EQ(cam.HVXCCDImageROI(nullptr, w, h, 8, out.data(), 0, 0, 1, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|HVXCCDImageROI|No allocated the src or dist memory!!!"));
}

// Reference bin: sums (saturating per addition at 255 / 65535 for 8 / 16 bits, wrapping at 32)
// or truncated means.
template <typename T>
std::vector<T> reference_bin(const std::vector<T>& src, uint32_t w, uint32_t h, uint32_t xb, uint32_t yb,
                             bool average) {
  // Integer division drops incomplete bins: 5 columns by 2 give 2 outputs, and the fifth column is
  // never read.
  const uint32_t ow = w / xb, oh = h / yb;
  std::vector<T> out(ow * oh);
  for (uint32_t i = 0; i < oh; ++i)
    for (uint32_t k = 0; k < ow; ++k) {
      // Both results are built in the same pass. The 64-bit sum serves the mean, and sat follows
      // the rule for plain sums; the flag picks one at the end.
      uint64_t sum = 0;
      T sat = 0;
      for (uint32_t j = 0; j < yb; ++j)
        for (uint32_t x = 0; x < xb; ++x) {
          // Output row i starts at source row i * yb and output column k at source column k * xb;
          // j and x walk the samples inside that bin.
          const T v = src[(i * yb + j) * w + k * xb + x];
          sum += v;
          if constexpr (sizeof(T) < 4) {
            // The addition is done in 64 bits so that the limit can be tested before narrowing.
            // For 8 bits, 200 + 100 = 300 becomes 255, while a sum of 254 is kept.
            const uint64_t s = uint64_t{sat} + v;
            sat = static_cast<T>(s > std::numeric_limits<T>::max() - 1 ? std::numeric_limits<T>::max() : s);
          } else {
            // Unsigned 32-bit addition wraps modulo 2^32, which is the behaviour wanted for this
            // depth, so no limit is applied.
            sat = static_cast<T>(sat + v);
          }
        }
      out[i * ow + k] = average ? static_cast<T>(sum / (xb * yb)) : sat;
    }
  return out;
}

TEST_F(Hvx_Frames, SummingAndAveragingBinsAgainstTheReference) {
  // The cases of the rules: 200 + 100 saturates, the mean of 1, 2, 3, 4 truncates to 2.
  {
    const std::vector<uint8_t> src{200, 100};
    std::vector<uint8_t> out(1);
    ASSERT_EQ(cam.SoftwareBinning(src.data(), out.data(), 2, 1, 8, 2, 1), 0u);
    EXPECT_EQ(out[0], 255);
    const std::vector<uint16_t> four{1, 2, 3, 4};
    std::vector<uint16_t> mean(1);
    ASSERT_EQ(cam.SoftwareBinningAverage(bytes(four), bytes(mean), 2, 2, 16, 2, 2), 0u);
    EXPECT_EQ(mean[0], 2);
    // The top of the range through the wide steps: 32 x 2 samples, 16 means.
    std::vector<uint16_t> top(64, 65535);
    top[1] = 65532;  // the first mean: (65532 + 3 x 65535) / 4 = 65534
    std::vector<uint16_t> means(16);
    ASSERT_EQ(cam.SoftwareBinningAverage(bytes(top), bytes(means), 32, 2, 16, 2, 2), 0u);
    EXPECT_EQ(means[0], 65534);
    // Four samples of 65535 add up to 262140, which needs 18 bits. A sum kept in 16 bits would not
    // give back 65535.
    for (size_t i = 1; i < means.size(); ++i) EXPECT_EQ(means[i], 65535) << i;
  }
  struct Case { uint32_t w, h, xb, yb; };
  // The sizes cover a leftover row and column (5 x 5 by 2), a factor of 3, unequal factors (4 x
  // 2), bins of one sample that amount to a copy, and a longer row of 42 samples that yields 21
  // outputs.
  for (const Case c : {Case{5, 5, 2, 2}, Case{12, 9, 3, 3}, Case{16, 8, 4, 2}, Case{7, 3, 1, 1}, Case{42, 6, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.xb << "x" << c.yb);
    const auto s8 = pattern8(c.w * c.h);
    const auto s16 = pattern16(c.w * c.h);
    std::vector<uint32_t> s32(c.w * c.h);
    // Samples start just below 2^31, so a bin of four or more passes 2^32 and exercises the
    // wrapping sum; the 1 x 1 case merely copies them.
    for (size_t i = 0; i < s32.size(); ++i) s32[i] = 0x7FFFFFF0u + static_cast<uint32_t>(i) * 0x10001u;
    const size_t n = (c.w / c.xb) * (c.h / c.yb);
    for (bool average : {false, true}) {
      // Gives the two binning calls one signature over untyped buffers, so the depths below share
      // the same checks for sums and for means.
      auto run = [&](const void* src, void* dst, uint32_t bits) {
        const auto* s = static_cast<const uint8_t*>(src);
        auto* d = static_cast<uint8_t*>(dst);
        return average ? cam.SoftwareBinningAverage(s, d, c.w, c.h, bits, c.xb, c.yb)
                       : cam.SoftwareBinning(s, d, c.w, c.h, bits, c.xb, c.yb);
      };
      // One byte more than the n outputs, left at 0xEE, shows a write past the last bin.
      std::vector<uint8_t> o8(n + 1, 0xEE);
      ASSERT_EQ(run(s8.data(), o8.data(), 8), 0u);
      EXPECT_EQ(std::vector<uint8_t>(o8.begin(), o8.end() - 1), reference_bin(s8, c.w, c.h, c.xb, c.yb, average));
      EXPECT_EQ(o8.back(), 0xEE);
      std::vector<uint16_t> o16(n);
      ASSERT_EQ(run(s16.data(), o16.data(), 16), 0u);
      EXPECT_EQ(o16, reference_bin(s16, c.w, c.h, c.xb, c.yb, average));
      if (!average) {  // 32-bit means of values near the top overflow the sum: sums only
        std::vector<uint32_t> o32(n);
        ASSERT_EQ(run(s32.data(), o32.data(), 32), 0u);
        EXPECT_EQ(o32, reference_bin(s32, c.w, c.h, c.xb, c.yb, false));
      }
      EXPECT_EQ(run(s8.data(), o8.data(), 12), 0xFFFFFFFFu) << "unknown depth";
    }
  }
  // A bin of 0 fails; an 8-bit summing bin of a colour camera fails without writing.
  std::vector<uint8_t> src(16, 9), out(16, 0xEE);
  // A bin of 0 has to be refused up front, because the output size is the frame size divided by
  // the bin.
  EXPECT_EQ(cam.SoftwareBinning(src.data(), out.data(), 4, 4, 8, 0, 2), 0xFFFFFFFFu);
  EXPECT_EQ(cam.SoftwareBinningAverage(src.data(), out.data(), 4, 4, 8, 2, 0), 0xFFFFFFFFu);
  // Three channels mark the camera as colour. The same 8-bit 2 x 2 request is then refused as a
  // sum but accepted as a mean.
  cam.camchannels = 3;
  EXPECT_EQ(cam.SoftwareBinning(src.data(), out.data(), 4, 4, 8, 2, 2), 0xFFFFFFFFu);
  // Covers the three refused calls above: none of them may have touched the output.
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
  EXPECT_EQ(cam.SoftwareBinningAverage(src.data(), out.data(), 4, 4, 8, 2, 2), 0u) << "no colour check";
}

// Runs the four pattern codes over several frame sizes at both depths, then in place, and compares
// the three-channel output with a plain reference. Codes just outside 1 to 4 must leave the output
// alone.
TEST_F(Hvx_Frames, BayerInterpolationOfEveryPatternWithZeroBorders) {
  // Small frames, and rows long enough for the wide steps and their remainder.
  struct Size { uint32_t w, h; };
  for (const Size size : {Size{8, 6}, Size{4, 3}, Size{36, 5}, Size{1040, 4}})
  for (uint32_t pattern = 1; pattern <= 4; ++pattern) {
    const uint32_t w = size.w, h = size.h;
    SCOPED_TRACE(testing::Message() << w << "x" << h << " pattern " << pattern);
    const auto m8 = pattern8(w * h, pattern);
    // Three samples per mosaic pixel. The 0xEE filling lets a border sample that was skipped show
    // up in the comparison instead of passing as a zero.
    std::vector<uint8_t> o8(w * h * 3, 0xEE);
    cam.BilinearDebayer(m8.data(), w, h, 8, o8.data(), pattern);
    EXPECT_EQ(o8, hvx_reference::debayer(m8, w, h, pattern));
    const auto m16 = pattern16(w * h, pattern);
    std::vector<uint16_t> o16(w * h * 3, 0xEEEE);
    cam.BilinearDebayer(bytes(m16), w, h, 16, bytes(o16), pattern);
    EXPECT_EQ(o16, hvx_reference::debayer(m16, w, h, pattern));
    // In place: the buffer holds the whole output and the result is the same.
    std::vector<uint8_t> both(w * h * 3, 0);
    // The mosaic fills the first third of the buffer, 48 of 144 bytes for 8 x 6, and the output
    // covers the whole of it. Interpolation that wrote over samples it still had to read would
    // differ from o8.
    std::memcpy(both.data(), m8.data(), m8.size());
    cam.BilinearDebayer(both.data(), w, h, 8, both.data(), pattern);
    EXPECT_EQ(both, o8);
  }
  const uint32_t w = 8, h = 6;
  const auto m8 = pattern8(w * h);
  // 0 and 5 are the nearest codes on either side of the range. What the call returns is not looked
  // at, just the untouched buffer.
  for (uint32_t code : {0u, 5u}) {
    std::vector<uint8_t> o8(w * h * 3, 0xEE);
    cam.BilinearDebayer(m8.data(), w, h, 8, o8.data(), code);
    EXPECT_EQ(o8, std::vector<uint8_t>(w * h * 3, 0xEE)) << "code " << code << " writes nothing";
  }
}

// Checks the copying and the in-place form of the flip against the same expected rows.
TEST_F(Hvx_Frames, FlipsReverseTheRows) {
  // A single row must stay put, three rows leave the middle one in place, and four rows move every
  // one of them.
  for (uint32_t rows : {1u, 3u, 4u}) {
    // The row length in bytes is 3 * 5 * 16 / 8 = 30. The flip moves whole rows, so a byte pattern
    // is enough to check it.
    const uint32_t w = 5, bits = 16, channels = 3, row = channels * w * bits / 8;
    const auto src = pattern8(row * rows);
    std::vector<uint8_t> copy(src.size());
    ASSERT_EQ(cam.HVXCCDFlip(src.data(), w, rows, bits, channels, copy.data(), 0), 0u);
    std::vector<uint8_t> in_place = src;
    ASSERT_EQ(cam.HVXCCDFlip(in_place.data(), w, rows, bits, channels, 0), 0u);
    for (uint32_t r = 0; r < rows; ++r) {
      // Output row r must hold source row rows - 1 - r. With 4 rows, row 0 expects bytes 90 to
      // 119.
      const std::vector<uint8_t> expected(src.begin() + (rows - 1 - r) * row, src.begin() + (rows - r) * row);
      EXPECT_EQ(std::vector<uint8_t>(copy.begin() + r * row, copy.begin() + (r + 1) * row), expected);
      EXPECT_EQ(std::vector<uint8_t>(in_place.begin() + r * row, in_place.begin() + (r + 1) * row), expected);
    }
  }
  std::vector<uint8_t> frame(8);
  // The buffer fits 2 x 4 samples of 8 bits, so the size is fine; it is the last argument, 1
  // instead of 0, that is refused.
  EXPECT_EQ(cam.HVXCCDFlip(frame.data(), 2, 4, 8, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(cam.HVXCCDFlip(frame.data(), 2, 4, 8, 1, nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(cam.HVXCCDFlip(nullptr, 2, 4, 8, 1, 0), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|HVXCCDFlip|No allocated the src or dist memory!!!"));
}

TEST_F(Hvx_Frames, StretchMapsTheRangeOntoEightBits) {
  struct Case { uint16_t low, high, value; uint8_t out; };
  // For a rising range the expected value is (value - low) * 256 / (high - low), truncated and
  // limited to 255. So 356 in 100..612 gives 256 * 256 / 512 = 128, and 101 gives 0.5, hence 0.
  const Case cases[] = {
      {1000, 1000, 1100, 100},   // an empty range scales by 1
      {1000, 1000, 1000, 0},     {1000, 1000, 1400, 255},
      {0, 0, 77, 77},            {0, 0, 65535, 255},
      {0, 256, 128, 128},        {0, 256, 256, 255},  // the top maps to 256, limited
      {0, 65535, 65535, 255},    {0, 65535, 255, 0},      {0, 65535, 512, 2},
      {100, 612, 100, 0},        {100, 612, 101, 0},      {100, 612, 356, 128},
      {5000, 1000, 5001, 255},   {5000, 1000, 5000, 0},   {5000, 1000, 3000, 0},  // white below black
  };
  for (const Case c : cases) {
    const std::vector<uint16_t> src{c.value};
    // 0xEE is 238, which no case expects, so an output that was not written fails the comparison.
    uint8_t out = 0xEE;
    cam.Bit16To8_Stretch(bytes(src), &out, 1, 1, c.low, c.high);
    EXPECT_EQ(out, c.out) << c.value << " in " << c.low << ".." << c.high;
  }
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|Bit16To8_Stretch|Bit16To8_Stretch"));
}

// Reference bilinear downscale with the corner-aligned mapping; one row or column samples 0.
template <typename T>
std::vector<T> reference_resize(const std::vector<T>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  std::vector<T> out(size_t{dw} * dh);
  for (uint32_t i = 0; i < dh; ++i) {
    // The first and last rows of both images coincide. Multiplying before dividing makes the last
    // one land exactly on sh - 1, and a single output row skips the division by zero. From 100 to
    // 50, row 1 reads at 99 / 49, about 2.02.
    const double sy = dh > 1 ? double(i) * (sh - 1) / (dh - 1) : 0.0;
    // The last output row already sits on the last source row, so the row after it is clamped to
    // stay inside the image.
    const uint32_t y0 = static_cast<uint32_t>(sy), y1 = std::min(y0 + 1, sh - 1);
    const double fy = sy - y0;
    for (uint32_t j = 0; j < dw; ++j) {
      const double sx = dw > 1 ? double(j) * (sw - 1) / (dw - 1) : 0.0;
      const uint32_t x0 = static_cast<uint32_t>(sx), x1 = std::min(x0 + 1, sw - 1);
      const double fx = sx - x0;
      // The four weights add up to 1, so flat areas keep their value; fx and fy are the distances
      // from the upper left sample.
      const double v = src[y0 * sw + x0] * (1 - fx) * (1 - fy) + src[y0 * sw + x1] * fx * (1 - fy) +
                       src[y1 * sw + x0] * (1 - fx) * fy + src[y1 * sw + x1] * fx * fy;
      // The conversion truncates rather than rounds, and the tests compare for equality, so the
      // order and precision of the arithmetic above matter.
      out[size_t{i} * dw + j] = static_cast<T>(v);
    }
  }
  return out;
}

TEST_F(Hvx_Frames, ResizeDownscalesAndRefusesToEnlarge) {
  struct Case { uint32_t sw, sh, dw, dh; };
  // An unchanged size counts as a valid request. The last three cases have a single output column,
  // row or pixel, where the corner mapping would divide by zero.
  for (const Case c : {Case{100, 100, 50, 50}, Case{31, 17, 9, 5}, Case{8, 8, 8, 8}, Case{9, 7, 1, 3},
                       Case{9, 7, 4, 1}, Case{5, 5, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh);
    const auto s8 = pattern8(c.sw * c.sh);
    std::vector<uint8_t> o8(c.dw * c.dh);
    ASSERT_EQ(cam.HVXImgResize(s8.data(), 8, 1, c.sw, c.sh, o8.data(), c.dw, c.dh), 0u);
    EXPECT_EQ(o8, reference_resize(s8, c.sw, c.sh, c.dw, c.dh));
    const auto s16 = pattern16(c.sw * c.sh);
    std::vector<uint16_t> o16(c.dw * c.dh);
    ASSERT_EQ(cam.HVXImgResize(bytes(s16), 16, 1, c.sw, c.sh, bytes(o16), c.dw, c.dh), 0u);
    EXPECT_EQ(o16, reference_resize(s16, c.sw, c.sh, c.dw, c.dh));
  }
  const auto s8 = pattern8(100 * 100);
  std::vector<uint8_t> big(200 * 200, 0xEE);
  EXPECT_EQ(cam.HVXImgResize(s8.data(), 8, 1, 100, 100, big.data(), 200, 200), 0xFFFFFFFFu);
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|HVXImgResize|HVXImgResize can not zoom out the image"));
  EXPECT_EQ(big[0], 0xEE);
  EXPECT_EQ(cam.HVXImgResize(nullptr, 8, 1, 100, 100, big.data(), 50, 50), 0xFFFFFFFFu);
}

// Repairs one or two adjacent columns with both formulas, then passes requests that have nothing
// to repair or lack a neighbour. Those still return 0.
TEST_F(Hvx_Frames, BadColumnsAreRepairedFromTheirNeighbours) {
  const uint32_t w = 8, h = 6;
  const auto base = pattern16(w * h, 3);
  // Reads the untouched frame, not the copy under repair, so the expected values come from the
  // original neighbours.
  auto P = [&](uint32_t y, uint32_t x) -> double { return base[y * w + x]; };
  // One column, simple formula, rows 1 to 4.
  {
    auto f = base;
    // After the depth come the first column 3, the first row 1, the number of columns 1, the end
    // row 5, which is excluded, and the formula: 1 for simple, 0 for weighted.
    ASSERT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 3, 1, 1, 5, 1), 0u);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Each neighbour is halved before the addition, so both remainders are lost: 5 and 7 give
        // 2 + 3 = 5, not 6.
        const uint16_t want = (x == 3 && y >= 1 && y < 5)
                                  ? static_cast<uint16_t>(base[y * w + 2] / 2 + base[y * w + 4] / 2)
                                  : base[y * w + x];
        ASSERT_EQ(f[y * w + x], want) << y << "," << x;
      }
  }
  // One column, weighted.
  {
    auto f = base;
    ASSERT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 3, 2, 1, 3, 0), 0u);
    for (uint32_t y = 2; y < 3; ++y) {
      // The direct neighbours in the row weigh sqrt(2) and the four diagonal ones 1; the divisor 4
      // + 2 * sqrt(2) is the sum of those weights.
      const double want = (std::sqrt(2.0) * P(y, 2) + std::sqrt(2.0) * P(y, 4) + P(y - 1, 2) + P(y - 1, 4) +
                           P(y + 1, 2) + P(y + 1, 4)) / (4 + 2 * std::sqrt(2.0));
      EXPECT_EQ(f[y * w + 3], static_cast<uint16_t>(want));
    }
    // The range 2 to 3 holds row 2 alone, so the rows next to it keep their bad samples even
    // though the formula reads from them.
    EXPECT_EQ(f[1 * w + 3], base[1 * w + 3]);
    EXPECT_EQ(f[3 * w + 3], base[3 * w + 3]);
  }
  // Two columns, simple, 8 bits.
  {
    auto f = pattern8(w * h, 5);
    const auto b8 = f;
    ASSERT_EQ(cam.HVXBadLineProc(f.data(), w, h, 8, 2, 0, 2, 6, 1), 0u);
    for (uint32_t y = 0; y < h; ++y) {
      // Columns 2 and 3 are bad, so columns 1 and 4 are the nearest good ones on each side.
      const uint32_t L = b8[y * w + 1], R = b8[y * w + 4];
      // The nearer side counts twice, and both terms are truncated on their own. L = 10 and R = 20
      // give 6 + 6 = 12 here and 13 + 3 = 16 in the next column.
      EXPECT_EQ(f[y * w + 2], (2 * L) / 3 + R / 3);
      EXPECT_EQ(f[y * w + 3], (2 * R) / 3 + L / 3);
    }
  }
  // Two columns, weighted, 16 bits.
  {
    auto f = base;
    ASSERT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 4, 2, 2, 3, 0), 0u);
    const uint32_t y = 2;
    // The sum of the six weights, 2 + 1 + sqrt(5) + sqrt(2) + 1 + 2. The second column uses the
    // same weights mirrored, so one divisor serves both.
    const double W = 6 + std::sqrt(5.0) + std::sqrt(2.0);
    const double c0 = (2 * P(y - 1, 3) + P(y - 1, 6) + std::sqrt(5.0) * P(y, 3) + std::sqrt(2.0) * P(y, 6) +
                       P(y + 1, 6) + 2 * P(y + 1, 3)) / W;
    const double c1 = (P(y - 1, 3) + 2 * P(y - 1, 6) + std::sqrt(2.0) * P(y, 3) + std::sqrt(5.0) * P(y, 6) +
                       2 * P(y + 1, 6) + P(y + 1, 3)) / W;
    EXPECT_EQ(f[y * w + 4], static_cast<uint16_t>(c0));
    EXPECT_EQ(f[y * w + 5], static_cast<uint16_t>(c1));
  }
  // No rows, and work outside the frame, change nothing.
  auto f = base;
  EXPECT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 3, 2, 1, 2, 2), 0u);
  EXPECT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 0, 1, 1, 4, 2), 0u) << "no left neighbour";
  EXPECT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 7, 1, 2, 4, 2), 0u) << "no right neighbour";
  EXPECT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 40, 1, 1, 4, 2), 0u) << "beyond the width";
  EXPECT_EQ(cam.HVXBadLineProc(bytes(f), w, h, 16, 3, 0, 1, 60, 0), 0u) << "rows beyond the frame";
  // The weighted formula needs rows above and below: rows 0 and 5 stay.
  EXPECT_EQ(f[3], base[3]);
  EXPECT_EQ(f[5 * w + 3], base[5 * w + 3]);
}

// Averages samples of the same Bayer site, so that the smaller frame is again a mosaic with the
// sites in the same places.
TEST_F(Hvx_Frames, BayerBinsKeepTheMosaic) {
  for (uint32_t n : {2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "bin " << n);
    // Three blocks across and two down, each 2n samples wide and high. For a bin of 2 that is 12 x
    // 8 in and 6 x 4 out.
    const uint32_t w = 2 * n * 3, h = 2 * n * 2;
    const auto src = pattern8(w * h, n);
    std::vector<uint8_t> out(w / n * (h / n), 0xEE);
    const uint32_t r = n == 2 ? cam.BayerBin2x2(src.data(), w, h, out.data())
                       : n == 3 ? cam.BayerBin3x3(src.data(), w, h, out.data())
                                : cam.BayerBin4x4(src.data(), w, h, out.data());
    ASSERT_EQ(r, 0u);
    const uint32_t ow = w / n;
    for (uint32_t i = 0; i < h / (2 * n); ++i)
      for (uint32_t j = 0; j < w / (2 * n); ++j)
        for (uint32_t py = 0; py < 2; ++py)
          for (uint32_t px = 0; px < 2; ++px) {
            uint32_t sum = 0;
            // Steps of 2 stay on one site of the mosaic. For a bin of 2, output 0,0 averages rows
            // 0 and 2 of columns 0 and 2, and its right neighbour takes columns 1 and 3.
            for (uint32_t a = 0; a < n; ++a)
              for (uint32_t b = 0; b < n; ++b) sum += src[(i * 2 * n + 2 * a + py) * w + j * 2 * n + 2 * b + px];
            // Each source block yields a 2 x 2 output block, and the mean is truncated.
            EXPECT_EQ(out[(2 * i + py) * ow + 2 * j + px], sum / (n * n)) << i << "," << j << " site " << py << px;
          }
  }
  std::vector<uint8_t> buf(64);
  EXPECT_EQ(cam.BayerBin2x2(nullptr, 8, 8, buf.data()), 0xFFFFFFFFu);
  EXPECT_EQ(cam.BayerBin4x4(buf.data(), 8, 8, nullptr), 0xFFFFFFFFu);
}

TEST_F(Hvx_Frames, GreyWeighsTheThreeSamples) {
  // Four pixels of three samples. The conversion works in place and keeps three samples per pixel,
  // all set to the same grey.
  std::vector<uint8_t> frame{255, 255, 255, 0, 0, 1, 10, 200, 30, 1, 2, 3};
  cam.RGB24ToGrey(frame.data(), 2, 2);
  // Integer weights out of 1000, with 500 added to round. 10, 200, 30 gives 124310 / 1000 = 124,
  // and 0, 0, 1 gives 614 / 1000 = 0.
  auto grey = [](uint32_t a, uint32_t b, uint32_t c) { return static_cast<uint8_t>((299 * a + 587 * b + 114 * c + 500) / 1000); };
  const std::vector<uint8_t> want{255, 255, 255, 0, 0, 0, grey(10, 200, 30), grey(10, 200, 30), grey(10, 200, 30),
                                  grey(1, 2, 3), grey(1, 2, 3), grey(1, 2, 3)};
  EXPECT_EQ(frame, want);
}

TEST_F(Hvx_Frames, GeometryQueriesAnswerTheMembers) {
  cam.ccdchipw = 12.5;
  cam.ccdchiph = 9.25;
  cam.ccdimagew = 4144;
  cam.ccdimageh = 2822;
  cam.ccdpixelw = 4.63;
  cam.ccdpixelh = 4.63;
  cam.cambits = 16;
  double cw = 0, ch = 0, pw = 0, ph = 0;
  uint32_t iw = 0, ih = 0, bits = 0;
  ASSERT_EQ(cam.GetChipInfo(&cw, &ch, &iw, &ih, &pw, &ph, &bits), 0u);
  EXPECT_EQ(cw, 12.5);
  EXPECT_EQ(ch, 9.25);
  EXPECT_EQ(iw, 4144u);
  EXPECT_EQ(ih, 2822u);
  EXPECT_EQ(pw, 4.63);
  EXPECT_EQ(bits, 16u);
  // Null outputs are accepted and the call still returns 0, so a caller may ask for part of the
  // information.
  EXPECT_EQ(cam.GetChipInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0u);
  cam.overScanStartX = 1;
  cam.overScanStartY = 2;
  cam.overScanSizeX = 3;
  cam.overScanSizeY = 4;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(cam.GetOverScanArea(&a, &b, &c, &d), 0u);
  // Four different values, so two outputs handed back in the wrong order would show.
  EXPECT_EQ(std::vector<uint32_t>({a, b, c, d}), std::vector<uint32_t>({1, 2, 3, 4}));
  EXPECT_TRUE(log.has("HVXCCD|HVXBASE|GetOverScanArea|GetOverScanArea overScanStartX=1 overScanStartY=2 "
                      "overScanSizeX=3 overScanSizeY=4"));
}

}  // namespace
