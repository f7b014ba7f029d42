// The automatic white balance on small synthetic Bayer frames: the white points of grey and
// cast scenes, the chroma and luminance thresholds, too few white points, the window, the
// continuous cycle and the one-shot measurement, frames of 12 and 16 bits, and the white
// points of noisy frames against a plain cell-by-cell count, also with 12-bit samples past
// their depth and negative black levels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "Isp_Test_Support.h"
#include "Vnt_Test_Support.h"
#include "libVNTCameraSDK/src/isp/CameraWhiteBalance.h"

using namespace vnt;
using namespace isp_test;

namespace {

using Scene = std::function<void(int x, int y, int& r, int& g, int& b)>;

// Every pixel of a cell takes its cell's colour.
Scene uniform(int r0, int g0, int b0) {
  return [=](int, int, int& r, int& g, int& b) {
    r = r0;
    g = g0;
    b = b0;
  };
}

tCameraParameter wb_block(int mode, int gain = 128) {
  tCameraParameter p{};
  p.wbMode = mode;
  p.wbGainRed = p.wbGainGreen = p.wbGainBlue = gain;
  return p;
}

Wb_Gain_Limits wide() { return {16, 1024, 16, 1024, 16, 1024}; }

struct Wb_Rig {
  explicit Wb_Rig(int mode, Wb_Gain_Limits limits = wide(), int continuous = 1, int once = 1) {
    wb.LoadParameter(wb_block(mode), continuous, once, limits);
  }
  // One frame; the gains as they stand afterwards.
  std::vector<uint32_t> frame(const Frame& f, int algorithm = 1) {
    EXPECT_EQ(wb.ProcessFrame(f.bytes.data(), &f.info, &gains[0], &gains[1], &gains[2], algorithm), 0);
    return {gains[0], gains[1], gains[2]};
  }
  std::vector<int> targets() const {
    const WbSettings r = wb.Requested();
    return {r.gainR, r.gainG, r.gainB};
  }
  CameraWhiteBalance wb;
  uint32_t gains[3] = {128, 128, 128};
};

// A white object under a cast: red 64, green 128, blue 96 everywhere.
const Scene kCast = uniform(64, 128, 96);

// The same with one brighter cell (a quarter brighter, same colour) at cell (cx, cy). A
// window measures only cells brighter than its luminance threshold, which a uniform area
// has none of.
Scene cast_with_highlight(int cx, int cy) {
  return [=](int x, int y, int& r, int& g, int& b) {
    const bool bright = x / 2 == cx && y / 2 == cy;
    r = bright ? 80 : 64;
    g = bright ? 160 : 128;
    b = bright ? 120 : 96;
  };
}

}  // namespace

TEST(Vnt_White_Balance, white_points_of_grey_and_cast_scenes) {
  struct Case {
    const char* what;
    Scene scene;
    Wb_Gain_Limits limits;
    std::vector<int> targets;
  };
  const Case cases[] = {
      {"grey", uniform(100, 100, 100), wide(), {128, 128, 128}},
      {"cast: green x 128 over red and blue", kCast, wide(), {256, 128, 170}},
      {"cast, red and blue clamped to the range", kCast, {16, 200, 16, 1024, 180, 1024}, {200, 128, 180}},
      // 80 % dark grey cells, 20 % bright ones of a faint blue tint: all are white candidates,
      // the luminance threshold keeps the bright fifth.
      {"bright white points only",
       [](int x, int, int& r, int& g, int& b) {
         const bool bright = x < 8;  // 4 of 20 cell columns
         r = g = bright ? 160 : 40;
         b = bright ? 164 : 40;
       },
       wide(),
       {128, 128, 160 * 128 / 164}},
  };
  for (const Case& c : cases) {
    Wb_Rig rig(0, c.limits);
    const Frame f = mosaic(40, 20, kBayer8, c.scene);
    ASSERT_EQ(rig.wb.StatisticDynamicThreshold_Global(f.bytes.data(), f.info), 0) << c.what;
    EXPECT_EQ(rig.targets(), c.targets) << c.what;
  }
}

TEST(Vnt_White_Balance, too_few_white_points_keep_the_gains_and_say_so) {
  Vnt_Log_Capture log;
  // 80 % neutral dark cells, 20 % strongly tinted ones: the chroma means and deviations
  // (U 2 and 3, V -3 and 4) put neither kind near the shifted means.
  const Frame f = mosaic(20, 20, kBayer8, [](int x, int y, int& r, int& g, int& b) {
    const bool patch = x < 8 && y < 10;
    r = patch ? 160 : 40;
    g = patch ? 180 : 40;
    b = patch ? 200 : 40;
  });
  Wb_Rig rig(1);
  rig.wb.LoadParameter(wb_block(1, 150), 1, 1, wide());
  ASSERT_EQ(rig.wb.StatisticDynamicThreshold_Global(f.bytes.data(), f.info), 0);
  EXPECT_EQ(rig.targets(), std::vector<int>({150, 150, 150}));
  EXPECT_EQ(log.count("===NONE WhiteDot====   Dr:3,Db:4,rate:0"), 1u);
  EXPECT_EQ(log.count("StatisticDynamicThreshold_Global"), 1u);

  rig.wb.SetWbWindow(0, 0, 20, 20);
  rig.frame(f, 0);  // takes the window over
  ASSERT_EQ(rig.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
  EXPECT_EQ(log.count("StatisticDynamicThreshold_Refer"), 1u);
}

TEST(Vnt_White_Balance, window_is_rounded_to_whole_cells_and_clipped) {
  // The window (3, 5) 9 x 7 is stored as 8 x 6 and measured from row 6 and column 4 on, to
  // row 12 and column 12: 4 x 3 cells of the cast with a highlight. Everything else is blue,
  // rows 4 and 5 of the window's columns as well.
  const Scene highlight = cast_with_highlight(3, 4);
  const Frame f = mosaic(24, 20, kBayer8, [&](int x, int y, int& r, int& g, int& b) {
    const bool inside = x >= 4 && x < 12 && y >= 6 && y < 12;
    highlight(x, y, r, g, b);
    if (!inside) r = g = 10, b = 200;
  });
  Wb_Rig rig(0);
  rig.wb.SetWbWindow(3, 5, 9, 7);
  const WbSettings requested = rig.wb.Requested();
  EXPECT_EQ(std::vector<int>({requested.left, requested.top, requested.width, requested.height}),
            std::vector<int>({3, 5, 8, 6}));
  rig.frame(f);
  ASSERT_EQ(rig.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
  EXPECT_EQ(rig.targets(), std::vector<int>({256, 128, 170}));

  // Clipped: from a negative corner, and past the frame's edges.
  struct Case {
    int left, top;
    unsigned width, height;
  };
  for (const Case& c : {Case{-4, -6, 16, 18}, Case{4, 6, 8, 60}, Case{30, 30, 8, 8}}) {
    Wb_Rig clipped(0);
    clipped.wb.SetWbWindow(c.left, c.top, c.width, c.height);
    clipped.frame(f);
    ASSERT_EQ(clipped.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
    // Nothing of the window inside the frame: the whole frame, which is mostly blue.
    if (c.left >= 24) {
      EXPECT_NE(clipped.targets(), std::vector<int>({256, 128, 170}));
    }
  }
  // A window with no cell above the luminance threshold (in the window only cells brighter
  // than the threshold count) keeps the targets.
  const Frame grey = mosaic(24, 20, kBayer8, uniform(100, 100, 100));
  Wb_Rig kept(0);
  kept.wb.LoadParameter(wb_block(0, 140), 1, 1, wide());
  kept.wb.SetWbWindow(0, 0, 24, 20);
  kept.frame(grey);
  ASSERT_EQ(kept.wb.StatisticDynamicThreshold_Refer(grey.bytes.data(), grey.info), 0);
  EXPECT_EQ(kept.targets(), std::vector<int>({140, 140, 140}));
}

TEST(Vnt_White_Balance, continuous_mode_measures_every_fourth_frame_and_converges_in_three) {
  Wb_Rig rig(1);
  const Frame f = mosaic(40, 20, kBayer8, kCast);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.frame(f), std::vector<uint32_t>({128, 128, 128})) << i;
  // Fourth frame: new targets 256 / 128 / 170, one third of the way.
  EXPECT_EQ(rig.frame(f), std::vector<uint32_t>({128 + 128 / 3, 128, 128 + 42 / 3}));
  EXPECT_EQ(rig.frame(f)[0], 170u + (256 - 170) * 2 / 3);
  EXPECT_EQ(rig.frame(f), std::vector<uint32_t>({256, 128, 170}));  // exactly on the third
  EXPECT_EQ(rig.frame(f), std::vector<uint32_t>({256, 128, 170}));

  // Other algorithms measure nothing; continuous white balance not allowed: nothing moves.
  Wb_Rig other(1);
  for (int i = 0; i < 8; ++i) other.frame(f, 2);
  EXPECT_EQ(other.targets(), std::vector<int>({128, 128, 128}));
  Wb_Rig refused(1, wide(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(refused.frame(f), std::vector<uint32_t>({128, 128, 128}));
}

TEST(Vnt_White_Balance, one_shot_in_manual_mode_only_applied_at_once) {
  const Frame f = mosaic(40, 20, kBayer8, kCast);
  Wb_Rig manual(0);
  manual.wb.SetOnceWb();
  EXPECT_EQ(manual.frame(f), std::vector<uint32_t>({256, 128, 170}));
  EXPECT_EQ(manual.wb.Active().onceRequested, 0);
  // Once only: gains set by hand afterwards stay.
  manual.gains[0] = 100;
  EXPECT_EQ(manual.frame(f)[0], 100u);

  // Dropped in continuous mode, and refused where not allowed.
  Wb_Rig continuous(1);
  continuous.wb.SetOnceWb();
  EXPECT_EQ(continuous.frame(f), std::vector<uint32_t>({128, 128, 128}));
  EXPECT_EQ(continuous.wb.Requested().onceRequested, 0);
  Wb_Rig refused(0, wide(), 1, 0);
  refused.wb.SetOnceWb();
  EXPECT_EQ(refused.frame(f), std::vector<uint32_t>({128, 128, 128}));

  // Other formats and missing data leave the targets.
  Wb_Rig grey(0);
  const Frame mono = frame(40, 20, kMono8, [](int, int) { return 90; });
  EXPECT_EQ(grey.wb.StatisticDynamicThreshold_Global(mono.bytes.data(), mono.info), -4);
  EXPECT_EQ(grey.wb.StatisticDynamicThreshold_Global(nullptr, f.info), -6);
  Frame shorter = f;
  shorter.info.size -= 1;
  EXPECT_EQ(grey.wb.StatisticDynamicThreshold_Global(shorter.bytes.data(), shorter.info), -6);
  EXPECT_EQ(grey.targets(), std::vector<int>({128, 128, 128}));
}

TEST(Vnt_White_Balance, deeper_frames_give_the_eight_bit_white_point) {
  const Scene scene = cast_with_highlight(5, 3);
  std::vector<int> whole8, window8;
  for (uint32_t format : {kBayer8, kBayer12, kBayer16}) {
    const Frame f = mosaic(40, 20, format, scene);
    Wb_Rig whole(0);
    ASSERT_EQ(whole.wb.StatisticDynamicThreshold_Global(f.bytes.data(), f.info), 0);
    Wb_Rig window(0);
    window.wb.SetWbWindow(4, 4, 16, 8);
    window.frame(f);
    ASSERT_EQ(window.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
    if (format == kBayer8) {
      whole8 = whole.targets();
      window8 = window.targets();
      // The whole frame takes every cell at or above the threshold, the window the highlight:
      // one cell in 200 leaves the whole frame's truncated means unchanged.
      EXPECT_EQ(whole8, std::vector<int>({256, 128, 170}));
      EXPECT_EQ(window8, std::vector<int>({256, 128, 170}));
    }
    EXPECT_EQ(whole.targets(), whole8) << std::hex << format;
    EXPECT_EQ(window.targets(), window8) << std::hex << format;
  }
}

TEST(Vnt_White_Balance, scratch_grows_once_and_settings_are_taken_over_by_the_next_frame) {
  Wb_Rig rig(0);
  const Frame big = mosaic(40, 20, kBayer8, kCast);
  const Frame small = mosaic(20, 10, kBayer8, kCast);
  rig.wb.StatisticDynamicThreshold_Global(big.bytes.data(), big.info);
  EXPECT_EQ(rig.wb.ScratchCapacity(), 20u * 10);
  rig.wb.StatisticDynamicThreshold_Global(small.bytes.data(), small.info);
  EXPECT_EQ(rig.wb.ScratchCapacity(), 20u * 10);

  rig.wb.SetWbMode(1);
  EXPECT_EQ(rig.wb.PendingChange(), CameraWhiteBalance::kMode);
  rig.wb.SetWbWindow(2, 2, 0, 8);
  EXPECT_EQ(rig.wb.PendingChange(), CameraWhiteBalance::kWindow);
  rig.wb.SetBlackLevel(4);
  EXPECT_EQ(rig.wb.PendingChange(), CameraWhiteBalance::kBlackLevel);
  EXPECT_EQ(rig.wb.Active().mode, 0u);
  rig.frame(small);
  EXPECT_EQ(rig.wb.PendingChange(), 0);
  int mode = 0;
  rig.wb.GetWbMode(&mode);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(rig.wb.Active().windowEnabled, 0);  // width 0: the whole frame
}

namespace {

// The white-point targets worked out cell by cell in the plainest way, for cells
// [cx0, cx0 + cellsX) x [cy0, cy0 + cellsY); {128, 128, 128} (the gains a fresh controller
// keeps) when there are too few white points or none bright enough.
std::vector<int> plain_targets(const Frame& f, int cx0, int cy0, int cellsX, int cellsY,
                               bool window, int black, const Wb_Gain_Limits& limits) {
  const int shift = f.info.pixelFormat == kBayer8 ? 0 : f.info.pixelFormat == kBayer12 ? 4 : 8;
  struct C {
    int y, u, v, r, g, b;
  };
  std::vector<C> cells;
  for (int cy = cy0; cy < cy0 + cellsY; ++cy) {
    for (int cx = cx0; cx < cx0 + cellsX; ++cx) {
      const int x = 2 * cx, y = 2 * cy;
      const int r = f.sample(x + 1, y) >> shift, b = f.sample(x, y + 1) >> shift;
      const int g = (f.sample(x, y) + f.sample(x + 1, y + 1)) >> (shift + 1);
      const auto less = [black](int v) { return black == 0 ? v : std::max(v - black, 0); };
      const int lr = less(r), lg = less(g), lb = less(b);
      cells.push_back({(76 * lr + 150 * lg + 29 * lb) / 256, (-37 * lr - 74 * lg + 111 * lb) >> 8,
                       (157 * lr - 131 * lg - 26 * lb) >> 8, r, g, b});
    }
  }
  const int64_t n = static_cast<int64_t>(cells.size());
  const auto stats = [&](int C::*field, int& mean, int& deviation) {
    int64_t sum = 0;
    for (const C& c : cells) sum += c.*field;
    mean = static_cast<int>(sum / n);
    int64_t dev = 0, deviating = 0;
    for (const C& c : cells) {
      if (c.*field == mean) continue;
      dev += std::abs(c.*field - mean);
      ++deviating;
    }
    deviation = deviating ? static_cast<int>(dev / deviating) : 0;
  };
  int mu, du, mv, dv;
  stats(&C::u, mu, du);
  stats(&C::v, mv, dv);
  const int cu = mu + (mu > 0 ? du : mu < 0 ? -du : 0);
  const int cv = mv + (mv > 0 ? dv : mv < 0 ? -dv : 0);
  const auto candidate = [&](const C& c) {
    return c.y >= (window ? 0 : 21) && c.y <= 199 && std::abs(c.u - cu) < std::max(3.0, 1.5 * du) &&
           std::abs(c.v - cv) < std::max(3.0, 1.5 * dv);
  };
  const int64_t candidates = std::count_if(cells.begin(), cells.end(), candidate);
  const std::vector<int> kept = {128, 128, 128};
  if (candidates <= n / 20) return kept;
  int threshold = 0;
  for (int level = 200; level >= 0; --level) {
    const auto above = std::count_if(cells.begin(), cells.end(),
                                     [&](const C& c) { return candidate(c) && c.y >= level; });
    if (double(above) > 0.1 * double(candidates)) {
      threshold = level;
      break;
    }
  }
  int64_t count = 0, r = 0, g = 0, b = 0;
  for (const C& c : cells) {
    const bool taken = window ? candidate(c) && c.y > threshold
                              : threshold == 0 || (candidate(c) && c.y >= threshold);
    if (!taken) continue;
    ++count;
    r += c.r;
    g += c.g;
    b += c.b;
  }
  if (count == 0) return kept;
  const int64_t mr = std::max<int64_t>(r / count, 1), mb = std::max<int64_t>(b / count, 1);
  const int64_t green = g / count == 0 ? 128 : g / count * 128;
  return {std::clamp<int>(static_cast<uint16_t>(green / mr), limits.minRed, limits.maxRed), 128,
          std::clamp<int>(static_cast<uint16_t>(green / mb), limits.minBlue, limits.maxBlue)};
}

}  // namespace

TEST(Vnt_White_Balance, white_points_match_a_plain_cell_by_cell_count) {
  // Noisy cast scenes of odd sizes, from nearly flat to busy, with and without a black level.
  struct Case {
    int w, h, spread, black;
  };
  const Case cases[] = {{7, 5, 6, 0}, {33, 17, 40, 0}, {301, 203, 12, 10}, {257, 131, 120, 0},
                        {129, 65, 255, 25}};
  for (const Case& k : cases) {
    for (uint32_t format : {kBayer8, kBayer12, kBayer16}) {
      const int shift = format == kBayer8 ? 0 : format == kBayer12 ? 4 : 8;
      std::mt19937 random(static_cast<unsigned>(k.w * 131 + k.spread));
      std::uniform_int_distribution<int> offset(-k.spread / 2, k.spread / 2);
      std::uniform_int_distribution<int> low_bits(0, (1 << shift) - 1);
      const Frame f = frame(k.w, k.h, format, [&](int x, int y) {
        const int site = (x & 1) + 2 * (y & 1);  // green, red, blue, green
        const int base = site == 1 ? 90 : site == 2 ? 120 : 140;
        return (std::clamp(base + offset(random), 0, 255) << shift) | low_bits(random);
      });
      SCOPED_TRACE(testing::Message() << k.w << " x " << k.h << " spread " << k.spread
                                      << " black " << k.black << " format " << std::hex << format);
      Wb_Rig whole(0);
      whole.wb.SetBlackLevel(k.black);
      whole.wb.ApplyPendingSettings();
      ASSERT_EQ(whole.wb.StatisticDynamicThreshold_Global(f.bytes.data(), f.info), 0);
      EXPECT_EQ(whole.targets(), plain_targets(f, 0, 0, k.w / 2, k.h / 2, false, k.black, wide()));

      Wb_Rig window(0);
      window.wb.SetBlackLevel(k.black);
      window.wb.SetWbWindow(2, 2, k.w / 2, k.h / 2);
      window.wb.ApplyPendingSettings();
      ASSERT_EQ(window.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
      const int cellsX = (k.w / 2 & ~1) / 2, cellsY = (k.h / 2 & ~1) / 2;
      EXPECT_EQ(window.targets(), plain_targets(f, 1, 1, cellsX, cellsY, true, k.black, wide()));
    }
  }
}

TEST(Vnt_White_Balance, samples_past_their_depth_and_negative_black_levels_measure_in_range) {
  // A 12-bit sample with bits set above its twelfth counts as full scale, 4095; a negative
  // black level raises every value by its size. Both once took the chroma past the range of
  // its counts.
  struct Case {
    uint32_t format;
    int black;
    bool past_depth;
  };
  const Case cases[] = {{kBayer12, 0, true}, {kBayer12, 12, true}, {kBayer12, -30, true},
                        {kBayer8, -40, false}, {kBayer16, -300, false}};
  constexpr int w = 67, h = 41;
  for (const Case& k : cases) {
    const int shift = k.format == kBayer8 ? 0 : k.format == kBayer12 ? 4 : 8;
    std::mt19937 random(static_cast<unsigned>(k.black + 1000));
    std::uniform_int_distribution<int> offset(-50, 50), high(1, 15);
    std::vector<int> measured(w * h), expected(w * h);
    for (int i = 0; i < w * h; ++i) {
      const int site = (i % w & 1) + 2 * (i / w & 1);  // green, red, blue, green
      const int base = site == 1 ? 100 : site == 2 ? 130 : 150;
      expected[i] = measured[i] = std::clamp(base + offset(random), 0, 255) << shift;
      if (k.past_depth && i % 5 == 0) {
        measured[i] |= high(random) << 12;
        expected[i] = 0x0FFF;
      }
    }
    const Frame f = frame(w, h, k.format, [&](int x, int y) { return measured[y * w + x]; });
    const Frame full = frame(w, h, k.format, [&](int x, int y) { return expected[y * w + x]; });
    SCOPED_TRACE(testing::Message() << "format " << std::hex << k.format << std::dec << " black "
                                    << k.black);
    Wb_Rig whole(0);
    whole.wb.SetBlackLevel(k.black);
    whole.wb.ApplyPendingSettings();
    ASSERT_EQ(whole.wb.StatisticDynamicThreshold_Global(f.bytes.data(), f.info), 0);
    EXPECT_EQ(whole.targets(), plain_targets(full, 0, 0, w / 2, h / 2, false, k.black, wide()));

    Wb_Rig window(0);
    window.wb.SetBlackLevel(k.black);
    window.wb.SetWbWindow(2, 2, 40, 30);
    window.wb.ApplyPendingSettings();
    ASSERT_EQ(window.wb.StatisticDynamicThreshold_Refer(f.bytes.data(), f.info), 0);
    EXPECT_EQ(window.targets(), plain_targets(full, 1, 1, 20, 15, true, k.black, wide()));
  }
}
