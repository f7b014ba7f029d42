// Balancing of frame halves and quadrants: seam statistics and model on synthetic seams, the
// lookup tables of both modes and the modes on whole frames.

#include "sdk/brevant/pipeline/Brcam_Frame_Enhance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

using Bins = std::vector<BrcamSeamBin>;

uint32_t total_count(const BrcamSeamBin* bins) {
  uint32_t n = 0;
  for (int k = 0; k < brcam_seam_bins; ++k) n += bins[k].count;
  return n;
}

// A mono seam down the centre of an 8-column frame: column 4 is s(0); every row holds
// opposite-side level `left` and reference-side level `right` unless changed.
struct Mono_Seam {
  std::vector<uint8_t> frame;
  uint32_t rows;
  Mono_Seam(uint32_t rows, uint8_t left, uint8_t right) : frame(rows * 8), rows(rows) {
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < 8; ++c) frame[r * 8 + c] = c < 4 ? left : right;
  }
  const uint8_t* origin() const { return frame.data() + 4; }
};

TEST(Seam_Statistics, AnchorsComeOnlyFrom128Positions) {
  struct Case {
    uint32_t length, a0, a12;
  } cases[] = {{1, 0, 0}, {127, 0, 0}, {128, 1, 0}, {255, 1, 0}, {256, 2, 1}, {1000, 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Colour rows at level 100 on both sides: no real sample reaches bins 0 or 63.
    std::vector<uint8_t> frame(c.length * 8, 100);
    Bins bins(3 * 64);
    BrcamCollectSeamStatistics(bins.data(), frame.data() + 4, 1, 8, c.length, false, false, true,
                               false, true);
    const uint32_t anchors[3] = {c.a0, c.a12, c.a12};
    for (int ch = 0; ch < 3; ++ch) {
      const BrcamSeamBin &low = bins[ch * 64], &high = bins[ch * 64 + 63];
      EXPECT_EQ(low.count, anchors[ch]);
      EXPECT_EQ(low.sum_u, -2.0 * anchors[ch]);
      EXPECT_EQ(low.sum_uu, 4.0 * anchors[ch]);
      EXPECT_EQ(high.count, anchors[ch]);
      EXPECT_EQ(high.sum_u, 258.0 * anchors[ch]);
      EXPECT_EQ(high.sum_uu, 258.0 * 258.0 * anchors[ch]);
      EXPECT_EQ(low.sum_t + low.sum_ut + high.sum_t + high.sum_ut, 0.0);
    }
  }
}

TEST(Seam_Statistics, AnEdgeDropsItsPositionAndTheOneBefore) {
  Mono_Seam s(10, 100, 110);
  s.frame[5 * 8 + 5] = 140;  // |s(0) - s(+1)| = 30 at position 5
  Bins bins(64);
  BrcamCollectSeamStatistics(bins.data(), s.origin(), 1, 8, s.rows, true, false, true, false,
                             false);
  // Pair means 100 and 110: bin 26; positions 4 and 5 are gone, 6 still counts.
  EXPECT_EQ(bins[26].count, 8u);
  EXPECT_EQ(total_count(bins.data()), 8u);
  EXPECT_DOUBLE_EQ(bins[26].sum_t, 80.0);
  EXPECT_DOUBLE_EQ(bins[26].sum_u, 8 * 105.0);
  // The last position is flagged: it and the one before go, nothing reads past the seam.
  Mono_Seam last(10, 100, 110);
  last.frame[9 * 8 + 3] = 50;  // |s(-1) - s(-2)| = 50
  BrcamCollectSeamStatistics(bins.data(), last.origin(), 1, 8, last.rows, true, false, true, false,
                             false);
  EXPECT_EQ(total_count(bins.data()), 8u);
}

TEST(Seam_Statistics, AZeroOrSaturatedPairDropsOnlyItsPhase) {
  // Phase 0 of position 2: opposite side at `level`, reference side at `near`, close enough
  // not to make an edge.
  struct Case {
    bool wide;
    uint32_t level, near;
  } cases[] = {{false, 0, 10},        {false, 255, 240},      {false, 10, 0},
               {true, 0, 4000},       {true, 0xFF00, 0xF000}, {true, 0xFFFF, 0xF000},
               {true, 0xF000, 0xFF20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wide << " " << c.level << " " << c.near);
    const uint32_t rows = 4, size = c.wide ? 2 : 1;
    std::vector<uint8_t> frame(rows * 8 * size);
    auto put = [&](uint32_t i, uint32_t v) {
      if (c.wide) {
        frame[2 * i] = uint8_t(v);
        frame[2 * i + 1] = uint8_t(v >> 8);
      } else {
        frame[i] = uint8_t(v);
      }
    };
    const uint32_t mid = c.wide ? 100 * 256 : 100;
    for (uint32_t i = 0; i < rows * 8; ++i) put(i, mid);
    // Phase 0 of the opposite side is s(-2) and s(-4): columns 2 and 0.
    put(2 * 8 + 0, c.level);
    put(2 * 8 + 2, c.level);
    put(2 * 8 + 4, c.near);
    put(2 * 8 + 6, c.near);
    Bins bins(3 * 64);
    BrcamCollectSeamStatistics(bins.data(), frame.data() + 4 * size, 1, 8, rows, false, c.wide,
                               true, false, true);
    // Phase 0 at an even position goes to channel 0, phase 1 to channel 1 (swap 0,
    // diagonal 1): position 2 keeps only its phase-1 sample.
    uint32_t n = 0;
    for (int ch = 0; ch < 3; ++ch) n += total_count(&bins[ch * 64]);
    EXPECT_EQ(n, 2 * rows - 1);
    EXPECT_EQ(total_count(&bins[64]), 2u);  // positions 0 and 2
    EXPECT_EQ(total_count(&bins[0]), 3u);   // positions 1, 3 (phase 1) and 0 (phase 0)
  }
}

TEST(Seam_Statistics, EveryColourSampleLandsInTheChannelOfItsSwapAndDiagonal) {
  // Level by phase and position parity, each in a bin of its own.
  const uint8_t level[2][2] = {{20, 60}, {100, 140}};  // [phase][parity]
  const uint32_t bin[2][2] = {{5, 15}, {25, 35}};
  const uint32_t rows = 12;
  std::vector<uint8_t> frame(rows * 8);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < 8; ++c) frame[r * 8 + c] = level[c % 2][r % 2];
  struct Case {
    bool swap, diagonal;
    int channel[2][2];  // [phase][parity]
  } cases[] = {
      {false, false, {{1, 0}, {0, 2}}},
      {false, true, {{0, 2}, {1, 0}}},
      {true, false, {{2, 0}, {0, 1}}},
      {true, true, {{0, 1}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.swap << c.diagonal);
    Bins bins(3 * 64);
    BrcamCollectSeamStatistics(bins.data(), frame.data() + 4, 1, 8, rows, false, false, true,
                               c.swap, c.diagonal);
    for (int phase = 0; phase < 2; ++phase)
      for (int parity = 0; parity < 2; ++parity)
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_EQ(bins[ch * 64 + bin[phase][parity]].count,
                    ch == c.channel[phase][parity] ? rows / 2 : 0u)
              << phase << parity << ch;
    // One sample per position on channel 0, one per two positions on channels 1 and 2.
    EXPECT_EQ(total_count(&bins[0]), rows);
    EXPECT_EQ(total_count(&bins[64]), rows / 2);
    EXPECT_EQ(total_count(&bins[128]), rows / 2);
  }
}

// A mono seam whose level ramps over the positions through the whole range, with a
// reference side that differs from the opposite side by `difference`(level).
template <class F>
std::vector<uint8_t> ramp_seam(uint32_t rows, F difference) {
  std::vector<uint8_t> frame(rows * 8);
  for (uint32_t r = 0; r < rows; ++r) {
    const double u = 2 + 250.0 * r / rows;
    const double d = difference(u);
    for (uint32_t c = 0; c < 8; ++c)
      frame[r * 8 + c] =
          uint8_t(std::lround(std::clamp(c < 4 ? u - d / 2 : u + d / 2, 1.0, 254.0)));
  }
  return frame;
}

TEST(Seam_Model, MergesIntoAtMostEightSegmentsJoinedWithoutAStep) {
  for (uint32_t rows : {1024u, 4096u, 5000u, 20000u}) {
    SCOPED_TRACE(rows);
    const auto frame = ramp_seam(rows, [](double u) { return 6 + 0.04 * u - 0.0002 * u * u; });
    Bins bins(64);
    BrcamCollectSeamStatistics(bins.data(), frame.data() + 4, 1, 8, rows, true, false, true, false,
                               false);
    const Bins collected = bins;
    BrcamSeamModel model;
    BrcamFitSeamModel(&model, bins.data(), rows, true);
    ASSERT_GE(model.segment_count, 2u);
    ASSERT_LE(model.segment_count, 8u);
    EXPECT_EQ(model.segment_start[0], 0u);
    const uint32_t threshold = std::max(rows >> 3, 128u);
    for (uint32_t j = 0; j < model.segment_count; ++j) {
      const uint32_t end = j + 1 < model.segment_count ? model.segment_start[j + 1] : 64;
      ASSERT_LT(model.segment_start[j], end);
      uint32_t n = 0;
      for (uint32_t k = model.segment_start[j]; k < end; ++k) n += collected[k].count;
      EXPECT_EQ(bins[model.segment_start[j]].count, n);
      if (j + 1 < model.segment_count) {
        EXPECT_GE(n, threshold);
      }
      if (j > 0) {
        const double x = 4.0 * model.segment_start[j];
        EXPECT_NEAR(model.slope[j - 1] * x + model.offset[j - 1],
                    model.slope[j] * x + model.offset[j], 1e-9);
      }
    }
    EXPECT_EQ(model.top_sum, bins[model.segment_start[model.segment_count - 1]].sum_t);
    EXPECT_GT(model.top_sum, 0);
    // The fitted difference follows the planted one in the middle of the range.
    for (double u : {60.0, 128.0, 200.0}) {
      uint32_t j = 0;
      while (j + 1 < model.segment_count && 4.0 * model.segment_start[j + 1] <= u) ++j;
      EXPECT_NEAR(model.slope[j] * u + model.offset[j], 6 + 0.04 * u - 0.0002 * u * u, 1.0);
    }
  }
}

TEST(Seam_Model, FewSamplesAreScaledByCountOver128) {
  struct Case {
    uint32_t rows;
    uint8_t left, right;
    double slope;
  } cases[] = {
      {64, 100, 110, 10.0 / 105 * 64 / 128},  // all at one level: slope St / Su
      {127, 50, 50, 0},
      {100, 200, 190, -10.0 / 195 * 100 / 128},
  };
  for (const Case& c : cases) {
    Mono_Seam s(c.rows, c.left, c.right);
    Bins bins(64);
    BrcamCollectSeamStatistics(bins.data(), s.origin(), 1, 8, s.rows, true, false, true, false,
                               false);
    BrcamSeamModel model;
    BrcamFitSeamModel(&model, bins.data(), c.rows, true);
    EXPECT_EQ(model.segment_count, 1u);
    EXPECT_EQ(model.segment_start[1], 64u);
    EXPECT_NEAR(model.slope[0], c.slope, 1e-12);
    EXPECT_EQ(model.offset[0], 0.0);
  }
  // No samples at all: no difference.
  Bins empty(64);
  BrcamSeamModel model;
  BrcamFitSeamModel(&model, empty.data(), 10, true);
  EXPECT_EQ(model.segment_count, 1u);
  EXPECT_EQ(model.slope[0], 0.0);
  EXPECT_EQ(model.offset[0], 0.0);
  EXPECT_EQ(model.top_sum, 0.0);
}

BrcamSeamModel flat_model() {
  BrcamSeamModel model;
  model.segment_count = 1;
  model.segment_start[1] = 64;
  return model;
}

TEST(Seam_Tables, EqualHalvesGiveTheIdentityUpTo13BitsAndRaisedStepsAbove) {
  const BrcamSeamModel model = flat_model();
  std::vector<uint8_t> t8(256);
  BrcamBuildSeamTable8(t8.data(), model, false);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t8[i], i);
  // bits, raise of every entry below the top in steps of the significant bits
  const struct {
    uint32_t bits, raise;
  } cases[] = {{8, 0}, {10, 0}, {12, 0}, {13, 0}, {14, 1}, {15, 3}, {16, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    const uint32_t n = 1u << c.bits, shift = 16 - c.bits;
    std::vector<uint16_t> t16(n);
    BrcamBuildSeamTable16(t16.data(), model, true, c.bits);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t expected =
          std::min<uint32_t>((i + c.raise) << shift, 65535) & ((n - 1) << shift);
      ASSERT_EQ(t16[i], i + 1 == n ? (n - 1) << shift : expected) << i;
    }
  }
}

// A frame of `width` x `height` samples whose value depends on the row only; the half that
// `brighter` names (0 left/top, 1 right/bottom) reads `gain` times the other.
struct Frame {
  uint32_t width, height;
  bool wide;
  std::vector<uint8_t> bytes;
  uint32_t at(uint64_t i) const {
    return wide ? uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8 : bytes[i];
  }
  void put(uint64_t i, uint32_t v) {
    if (wide) {
      bytes[2 * i] = uint8_t(v);
      bytes[2 * i + 1] = uint8_t(v >> 8);
    } else {
      bytes[i] = uint8_t(v);
    }
  }
  Frame(uint32_t w, uint32_t h, bool wide)
      : width(w), height(h), wide(wide), bytes(uint64_t(w) * h * (wide ? 2 : 1)) {}
};

// Level along the seam (0 ... 1) of a row or column index.
Frame two_halves(uint32_t w, uint32_t h, bool wide, int mode, int brighter, double gain) {
  Frame f(w, h, wide);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      const double along = mode == 1 ? double(r) / h : double(c) / w;
      const int half = mode == 1 ? c >= w / 2 : r >= h / 2;
      double v = 20 + 180 * along;
      if (half == brighter) v *= gain;
      f.put(uint64_t(r) * w + c, wide ? uint32_t(v * 256) & 0xFFF0 : uint32_t(v));
    }
  return f;
}

bool in_half(const Frame& f, int mode, int half, uint64_t i) {
  const uint64_t r = i / f.width, c = i % f.width;
  return (mode == 1 ? c >= f.width / 2 : r >= f.height / 2) == (half == 1);
}

TEST(Two_Halves, TheDarkerHalfIsRaisedAndTheOtherStaysByteIdentical) {
  struct Case {
    int mode;
    bool mono, wide;
    int brighter;
  } cases[] = {
      {1, true, false, 1}, {1, true, false, 0}, {1, false, false, 1}, {1, false, true, 0},
      {2, true, true, 1},  {2, true, false, 0}, {2, false, false, 0}, {2, false, true, 1},
  };
  for (const Case& c : cases) {
    for (bool diagonal : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.mode << c.mono << c.wide << c.brighter << diagonal);
      Frame f = two_halves(256, 256, c.wide, c.mode, c.brighter, 1.15);
      const Frame before = f;
      auto mode = c.mode == 1 ? BrcamFrameEnhanceMode1 : BrcamFrameEnhanceMode2;
      ASSERT_EQ(mode(f.bytes.data(), 256, 256, c.mono, c.wide, 12, diagonal, true), 1);
      uint64_t raised = 0;
      for (uint64_t i = 0; i < 256 * 256; ++i) {
        if (in_half(f, c.mode, c.brighter, i)) {
          ASSERT_EQ(f.at(i), before.at(i)) << i;
        } else {
          ASSERT_GE(f.at(i) + (c.wide ? 16 : 1), before.at(i)) << i;
          raised += f.at(i) > before.at(i);
        }
      }
      EXPECT_GT(raised, 256u * 128 / 2);
    }
  }
}

TEST(Two_Halves, ColourTopSumsAreSummedSoEveryChannelCorrectsTheSameHalf) {
  // Channel 0 sites of the right half brighter, the other sites darker by more: the sum
  // says the left half is the brighter one, so only the right half changes.
  const uint32_t w = 128, h = 512;
  Frame f(w, h, false);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      double v = 40 + 150.0 * r / h;
      const bool site0 = (r + c) % 2 == 0;  // diagonal set
      if (c >= w / 2) v *= site0 ? 1.05 : 0.85;
      f.put(uint64_t(r) * w + c, uint32_t(v));
    }
  const Frame before = f;
  ASSERT_EQ(BrcamFrameEnhanceMode1(f.bytes.data(), w, h, false, false, 8, true, true), 1);
  for (uint64_t i = 0; i < uint64_t(w) * h; i += w)
    for (uint64_t c = 0; c < w / 2; ++c) ASSERT_EQ(f.at(i + c), before.at(i + c)) << i + c;
  EXPECT_NE(f.bytes, before.bytes);
}

TEST(Two_Halves, AMonoFrameAtNineTenthsEndsWithoutAStepAtTheSeam) {
  const uint32_t w = 64, h = 1024;
  Frame f(w, h, false);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      const double right = 100 + 50.0 * r / (h - 1);
      f.put(uint64_t(r) * w + c, uint32_t(std::lround(c < w / 2 ? 0.9 * right : right)));
    }
  ASSERT_EQ(BrcamFrameEnhanceMode1(f.bytes.data(), w, h, true, false, 8, false, true), 1);
  for (uint32_t r = 0; r < h; ++r) {
    const int left = int(f.at(uint64_t(r) * w + w / 2 - 1)),
              right = int(f.at(uint64_t(r) * w + w / 2));
    ASSERT_LE(std::abs(left - right), 1) << "row " << r;
  }
}

TEST(Two_Halves, SixteenBitSamplesAreLookedUpByTheirTopBitsInTheirOwnByteOrder) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little);
    const uint32_t w = 64, h = 64;
    std::vector<uint8_t> frame(w * h * 2);
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint32_t v = ((100 + (i / w) * 3) << 4) | 0xF;  // junk below 12 significant bits
      frame[2 * i] = uint8_t(little ? v : v >> 8);
      frame[2 * i + 1] = uint8_t(little ? v >> 8 : v);
    }
    const auto before = frame;
    ASSERT_EQ(BrcamFrameEnhanceMode1(frame.data(), w, h, true, true, 12, false, little), 1);
    for (uint32_t i = 0; i < w * h; ++i) {
      const uint32_t v =
          little ? frame[2 * i] | frame[2 * i + 1] << 8 : frame[2 * i] << 8 | frame[2 * i + 1];
      const uint32_t was =
          little ? before[2 * i] | before[2 * i + 1] << 8 : before[2 * i] << 8 | before[2 * i + 1];
      // Equal halves: the left half has its bits below the significant ones cleared.
      ASSERT_EQ(v, i % w < w / 2 ? (was & 0xFFF0) : was) << i;
    }
  }
}

// A frame mirror-symmetric about both centre lines and flat across them, with quadrant `bright` (0
// none, 1 TL, 2 TR, 3 BR, 4 BL) scaled by `gain`.
Frame quadrants(uint32_t w, uint32_t h, bool wide, int bright, double gain) {
  Frame f(w, h, wide);
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      // Flat across each centre line for the 8 samples that a seam reads, so that no
      // gradient shows as a difference there.
      const uint32_t dr = std::min({r, h - 1 - r, h / 2 - 4}),
                     dc = std::min({c, w - 1 - c, w / 2 - 4});
      double v = 15 + 200.0 * (dr + dc) / (h / 2 + w / 2);
      const int q = r < h / 2 ? (c < w / 2 ? 1 : 2) : (c < w / 2 ? 4 : 3);
      if (q == bright) v *= gain;
      f.put(uint64_t(r) * w + c, wide ? uint32_t(v * 256) & 0xFFC0 : uint32_t(v));
    }
  return f;
}

TEST(Four_Quadrants, EqualQuadrantsAreLeftAsTheyAre) {
  for (bool wide : {false, true})
    for (bool mono : {false, true})
      for (bool diagonal : {false, true}) {
        SCOPED_TRACE(testing::Message() << wide << mono << diagonal);
        Frame f = quadrants(128, 96, wide, 0, 1);
        const Frame before = f;
        ASSERT_EQ(BrcamFrameEnhanceMode4(f.bytes.data(), 128, 96, mono, wide, 10, diagonal, true),
                  1);
        EXPECT_EQ(f.bytes, before.bytes);
      }
}

TEST(Four_Quadrants, OneBrightQuadrantRaisesTheOtherThreeAlike) {
  for (int bright = 1; bright <= 4; ++bright)
    for (bool mono : {true, false})
      for (bool diagonal : {false, true}) {
        SCOPED_TRACE(testing::Message() << bright << mono << diagonal);
        const uint32_t w = 256, h = 256;
        Frame f = quadrants(w, h, false, bright, 1.1);
        const Frame before = f;
        ASSERT_EQ(BrcamFrameEnhanceMode4(f.bytes.data(), w, h, mono, false, 8, diagonal, true), 1);
        uint64_t raised = 0;
        for (uint32_t r = 0; r < h / 2; ++r)
          for (uint32_t c = 0; c < w / 2; ++c) {
            // The same pixel of the pattern in each quadrant, TL TR BR BL.
            const uint64_t at[4] = {uint64_t(r) * w + c, uint64_t(r) * w + (w - 1 - c),
                                    uint64_t(h - 1 - r) * w + (w - 1 - c),
                                    uint64_t(h - 1 - r) * w + c};
            const uint64_t b = at[bright - 1];
            ASSERT_EQ(f.at(b), before.at(b));
            const uint64_t first = at[bright % 4];
            for (int q = 0; q < 4; ++q) {
              if (q == bright - 1) continue;
              ASSERT_GE(f.at(at[q]), before.at(at[q]));
              // Same site channel in every quadrant: the mirror keeps the cell position only
              // in mono, so colour compares quadrants with the same parity of mirroring.
              if (mono) {
                ASSERT_EQ(f.at(at[q]), f.at(first));
              }
            }
            raised += f.at(first) > before.at(first);
          }
        EXPECT_GT(raised, uint64_t(w) * h / 16);
      }
}

// Half rows of 132 samples: most of each is mapped eight samples at a time, the last four one
// by one; the pattern is flat across the seams, so both ways meet the same samples.
TEST(Four_Quadrants, SixteenBitFramesAreRaisedAlikeInEitherByteOrder) {
  const uint32_t w = 264, h = 96;
  for (bool mono : {true, false}) {
    SCOPED_TRACE(mono);
    Frame little = quadrants(w, h, true, 3, 1.1);
    Frame big = little;
    for (size_t i = 0; i < big.bytes.size(); i += 2) std::swap(big.bytes[i], big.bytes[i + 1]);
    const Frame before = little;
    ASSERT_EQ(BrcamFrameEnhanceMode4(little.bytes.data(), w, h, mono, true, 10, false, true), 1);
    ASSERT_EQ(BrcamFrameEnhanceMode4(big.bytes.data(), w, h, mono, true, 10, false, false), 1);
    for (size_t i = 0; i < big.bytes.size(); i += 2) std::swap(big.bytes[i], big.bytes[i + 1]);
    EXPECT_EQ(big.bytes, little.bytes) << "the byte order changes nothing but the order";
    EXPECT_NE(little.bytes, before.bytes);
    // Within a quadrant every sample goes through its site channel's table: equal samples of
    // one cell position come out equal, wherever in the row they lie.
    std::map<std::tuple<int, int, uint32_t>, uint32_t> seen;
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c) {
        const int q = (r < h / 2 ? 0 : 2) + (c < w / 2 ? 0 : 1);
        const int cell = mono ? 0 : int(r % 2 * 2 + c % 2);
        const uint64_t i = uint64_t(r) * w + c;
        const auto [it, fresh] = seen.try_emplace({q, cell, before.at(i)}, little.at(i));
        ASSERT_EQ(it->second, little.at(i)) << r << "," << c;
      }
  }
}

BrcamSeamModel constant_model(double d) {
  BrcamSeamModel m = flat_model();
  m.offset[0] = d;
  return m;
}

TEST(Quadrant_Tables, TheErrorAroundTheCentreIsSplitByTheWeights) {
  // Differences that do not close around the centre: E = 1 + 2 - 1 + 0 = 2.
  const BrcamSeamModel m[4] = {constant_model(1), constant_model(2), constant_model(-1),
                               constant_model(0)};
  std::vector<BrcamSeamBin> stats(4 * 64);
  for (int k = 1; k < 4; ++k)
    for (int b = 0; b < 64; ++b) stats[k * 64 + b].count = k == 1 ? 1 : 4;
  // Seam 1 (index 0) has no samples: weight 2; seam 2 weight 1; seams 3 and 4 weight 1/4.
  const BrcamSeamModel* models[4] = {&m[0], &m[1], &m[2], &m[3]};
  const BrcamSeamBin* statistics[4] = {&stats[0], &stats[64], &stats[128], &stats[192]};
  std::vector<uint8_t> t(4 * 256);
  uint8_t* tables[4] = {&t[0], &t[256], &t[512], &t[768]};
  std::vector<double> work(4 * 256);
  BrcamBuildQuadrantTables8(tables, models, statistics, work.data());
  const double w[4] = {2, 1, 0.25, 0.25}, d[4] = {1, 2, -1, 0};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i)
      ASSERT_NEAR(work[k * 256 + i], d[k] - 2 * w[k] / 3.5, 1e-12) << k << " " << i;
  double closed = 0;
  for (int k = 0; k < 4; ++k) closed += work[k * 256 + 100];
  EXPECT_NEAR(closed, 0, 1e-12);
  // Offsets from TL: TR +a, BR +a+b, BL +a+b+c with the centred corrections; the brightest
  // is not raised and the table above the last end is the identity.
  for (int q = 0; q < 4; ++q) EXPECT_EQ(tables[q][255], 255);
}

TEST(Quadrant_Tables, AJumpIsSpreadIntoRampsOfHalfALevel) {
  // Seam 1 jumps by 10 at level 128; seam 2 mirrors it so the centre closes.
  BrcamSeamModel jump = flat_model();
  jump.segment_count = 2;
  jump.segment_start[1] = 32;
  jump.segment_start[2] = 64;
  jump.offset[1] = 10;
  BrcamSeamModel back = jump;
  back.offset[1] = -10;
  const BrcamSeamModel zero = flat_model();
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    const uint32_t bits = wide ? 10 : 8, n = 1u << bits, scale = n / 256;
    std::vector<BrcamSeamBin> stats(4 * 64);
    for (auto& b : stats) b.count = 200;
    const BrcamSeamModel* models[4] = {&jump, &back, &zero, &zero};
    const BrcamSeamBin* statistics[4] = {&stats[0], &stats[64], &stats[128], &stats[192]};
    std::vector<uint16_t> t16(4 * n);
    std::vector<uint8_t> t8(4 * n);
    std::vector<double> work(4 * n);
    if (wide) {
      uint16_t* tables[4] = {&t16[0], &t16[n], &t16[2 * n], &t16[3 * n]};
      BrcamBuildQuadrantTables16(tables, models, statistics, work.data(), bits);
    } else {
      uint8_t* tables[4] = {&t8[0], &t8[n], &t8[2 * n], &t8[3 * n]};
      BrcamBuildQuadrantTables8(tables, models, statistics, work.data());
    }
    const double lim = 0.5 / scale;
    for (int k = 0; k < 2; ++k) {
      const double* g = &work[k * n];
      const double sign = k == 0 ? 1 : -1;
      EXPECT_EQ(g[0], 0);
      EXPECT_EQ(g[n - 1], 10 * sign);
      for (uint32_t i = 1; i < n; ++i) ASSERT_LE(std::abs(g[i] - g[i - 1]), lim + 1e-12) << i;
      // The ramps meet the jump halfway, either side of index 128 * scale.
      EXPECT_NEAR(g[128 * scale] - g[128 * scale - 1], lim * sign, 1e-12);
      EXPECT_NEAR(g[128 * scale - 1] + g[128 * scale], 10 * sign, 1e-12);
    }
    // Entries above the last end are the identity.
    for (int q = 0; q < 4; ++q) {
      if (wide) {
        EXPECT_EQ(t16[q * n + n - 1], (n - 1) << (16 - bits));
      } else {
        EXPECT_EQ(t8[q * n + n - 1], n - 1);
      }
    }
  }
}

using Mode = int (*)(void*, uint32_t, uint32_t, bool, bool, uint32_t, bool, bool);
const Mode modes[] = {BrcamFrameEnhanceMode1, BrcamFrameEnhanceMode2, BrcamFrameEnhanceMode4};

TEST(Frame_Enhance, AFailedAllocationLeavesTheFrameAsItWas) {
  // No later test meets an armed failure, however this one ends.
  struct Disarm {
    ~Disarm() { BrcamFailAllocationAt(0); }
  } disarm;
  for (int m = 0; m < 3; ++m)
    for (bool wide : {false, true})
      for (bool mono : {false, true}) {
        SCOPED_TRACE(testing::Message() << m << wide << mono);
        Frame f =
            m == 2 ? quadrants(64, 64, wide, 2, 1.2) : two_halves(64, 64, wide, m + 1, 1, 1.2);
        const Frame before = f;
        int result = 0;
        int n = 1;
        for (; n < 64; ++n) {
          BrcamFailAllocationAt(n);
          result = modes[m](f.bytes.data(), 64, 64, mono, wide, 12, true, true);
          if (result != 0) break;
          ASSERT_EQ(f.bytes, before.bytes) << n;
        }
        BrcamFailAllocationAt(0);
        EXPECT_GT(n, 1);  // at least one allocation was refused and reported
        EXPECT_EQ(result, 1);
        EXPECT_NE(f.bytes, before.bytes);
      }
}

// Sizes the walk covers, by mode (0, 1, 2: modes 1, 2, 4).
bool covered(int m, uint32_t w, uint32_t h, bool mono) {
  auto fits = [mono](uint32_t across, uint32_t along) {
    return across >= 8 && (mono ? across % 2 == 0 : across % 4 == 0 && along % 2 == 0);
  };
  if (m == 0) return fits(w, h);
  if (m == 1) return fits(h, w);
  return fits(w, h) && fits(h, w);
}

TEST(Frame_Enhance, EverySizeIsBalancedOrRefusedWithinTheFrame) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (uint32_t w = 1; w <= 17; ++w)
    for (uint32_t h = 1; h <= 17; ++h) sizes.emplace_back(w, h);
  for (auto s : {std::pair{640u, 480u}, {1280u, 960u}, {1920u, 1080u}, {3096u, 2080u}})
    sizes.push_back(s);
  for (auto [w, h] : sizes)
    for (bool wide : {false, true})
      for (bool mono : {false, true})
        for (int m = 0; m < 3; ++m) {
          SCOPED_TRACE(testing::Message() << w << "x" << h << " " << wide << mono << m);
          // Exactly the frame's samples, so that any read or write beyond is reported.
          std::vector<uint8_t> frame(uint64_t(w) * h * (wide ? 2 : 1));
          for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + (i >> 5));
          const auto before = frame;
          const int result = modes[m](frame.data(), w, h, mono, wide, 16, m % 2, true);
          if (covered(m, w, h, mono)) {
            EXPECT_EQ(result, 1);
          } else {
            EXPECT_EQ(result, -22);
            EXPECT_EQ(frame, before);
          }
        }
  // Significant bits outside 8-16 and a missing frame are refused.
  std::vector<uint8_t> frame(64 * 64 * 2, 0x40);
  for (uint32_t bits : {0u, 7u, 17u})
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(modes[m](frame.data(), 64, 64, true, true, bits, false, true), -22);
  for (int m = 0; m < 3; ++m)
    EXPECT_EQ(modes[m](nullptr, 64, 64, true, false, 8, false, true), -22);
  EXPECT_EQ(frame, std::vector<uint8_t>(64 * 64 * 2, 0x40));
}

}  // namespace
