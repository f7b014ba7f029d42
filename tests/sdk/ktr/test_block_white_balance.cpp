// The block-statistics white balance step on 24-bit colour images: contrast-weighted means,
// the tolerance with and without automatic exposure, the recomputed settings, the small
// settings' step towards green, and images too small for the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Ktr_Test_Support.h"
#include "sdk/ktr/models/Ktr_Block_White_Balance.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A `w` x `h` image whose every pixel holds the three channel values.
Bytes uniform(int w, int h, uint8_t blue, uint8_t green, uint8_t red) {
  Bytes image;
  for (int i = 0; i < w * h; ++i) image.insert(image.end(), {blue, green, red});
  return image;
}

TEST(Ktr_Block_White_Balance, AUniformImageWeighsEveryBlockAlike) {
  // Each pixel lies one below its block's mean: every deviation is 1, and the weighted mean
  // of a channel of value v is (v + 1) x 256 / 257, truncated to v.
  const Bytes image = uniform(64, 48, 100, 103, 101);
  const auto means = Ktr::Block_WB_Weighted_Means(image.data(), 64, 48);
  ASSERT_TRUE(means);
  EXPECT_EQ(means->blue, 100);
  EXPECT_EQ(means->green, 103);
  EXPECT_EQ(means->red, 101);

  const Bytes grey = uniform(64, 48, 77, 77, 77);
  EXPECT_FALSE(Ktr::Block_Auto_WB(grey.data(), 64, 48, 52, 95, false));
}

TEST(Ktr_Block_White_Balance, TexturedBlocksOutweighFlatOnes) {
  // The left half is flat red-heavy, the right half a green-balanced checkerboard: the flat
  // blocks' deviation of 1 counts little beside the texture's.
  const int w = 64, h = 64;
  Bytes image = uniform(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image.data() + (static_cast<size_t>(y) * w + x) * 3;
      if (x < w / 2) {
        p[0] = 60, p[1] = 60, p[2] = 200;
      } else {
        const uint8_t v = (x + y) % 2 ? 180 : 20;
        p[0] = p[1] = p[2] = v;
      }
    }
  const auto means = Ktr::Block_WB_Weighted_Means(image.data(), w, h);
  ASSERT_TRUE(means);
  EXPECT_NEAR(means->red, means->green, 3);
  EXPECT_NEAR(means->blue, means->green, 3);
}

TEST(Ktr_Block_White_Balance, SettingsMoveOnlyBeyondTheTolerance) {
  struct Case {
    uint8_t blue, green, red;
    bool auto_level;
    int wb_red, wb_blue;
    bool changes;
    int new_red, new_blue;
  };
  const Case cases[] = {
      {100, 103, 101, false, 52, 95, false, 0, 0},
      {100, 105, 101, false, 52, 95, true, 105 * 52 / 102, 105 * 95 / 101},
      {100, 110, 101, true, 52, 95, false, 0, 0},  // within 10 while auto exposure runs
      {100, 111, 101, true, 52, 95, true, 111 * 52 / 102, 111 * 95 / 101},
      {50, 50, 40, false, 3, 60, true, 4, 50 * 60 / 51},  // 150 / 41 = 3: one step to 4
      {50, 50, 40, false, 5, 60, true, 6, 50 * 60 / 51},  // 250 / 41 = 6: moved already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.blue) << " " << int(c.green) << " " << int(c.red));
    const Bytes image = uniform(32, 32, c.blue, c.green, c.red);
    Dbg_Capture log;
    const auto next = Ktr::Block_Auto_WB(image.data(), 32, 32, c.wb_red, c.wb_blue, c.auto_level);
    const std::string text = log.take();
    char means_line[64];
    std::snprintf(means_line, sizeof means_line, "[AutoWB]: R:%d G:%d B:%d\n", c.blue, c.green, c.red);
    EXPECT_NE(text.find(means_line), std::string::npos) << text;
    ASSERT_EQ(next.has_value(), c.changes);
    if (!next) continue;
    EXPECT_EQ(next->red, c.new_red);
    EXPECT_EQ(next->blue, c.new_blue);
  }
}

TEST(Ktr_Block_White_Balance, ImagesSmallerThanTheGridAreLeftAlone) {
  for (auto [w, h] : {std::pair{15, 480}, std::pair{640, 15}, std::pair{0, 0}}) {
    const Bytes image = uniform(std::max(w, 1), std::max(h, 1), 10, 90, 10);
    EXPECT_FALSE(Ktr::Block_WB_Weighted_Means(image.data(), w, h)) << w << "x" << h;
    EXPECT_FALSE(Ktr::Block_Auto_WB(image.data(), w, h, 50, 50, false)) << w << "x" << h;
  }
  const Bytes image = uniform(16, 16, 10, 90, 10);  // one pixel per block
  EXPECT_TRUE(Ktr::Block_Auto_WB(image.data(), 16, 16, 50, 50, false));
}

}  // namespace
