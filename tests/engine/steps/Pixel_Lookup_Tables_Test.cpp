/*
 * Checks the gamma, contrast and brightness tables against values worked out by hand, all on one
 * shared set of tables. Contrast and brightness rows are 512 entries apart and row 256 is neutral,
 * so a row number is the setting plus 256.
 */
#include "engine/Pixel_Lookup_Tables.h"

#include <gtest/gtest.h>

namespace {

const Pixel_Lookup_Tables& tables() {
  static const Pixel_Lookup_Tables built = Pixel_Lookup_Tables::build();
  return built;
}

TEST(PixelLookupTables, NeutralRowsAreTheIdentity) {
  const auto& t = tables();
  ASSERT_EQ(t.gamma.size(), 71u * 256u);
  ASSERT_EQ(t.contrast.size(), 512u * 512u);
  ASSERT_EQ(t.brightness.size(), 512u * 512u);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(t.gamma_at(9, v), v);  // gamma 1.0, the initial setting 10 minus one
    EXPECT_EQ(t.contrast_at(256, v), v);
    EXPECT_EQ(t.brightness_at(256, v), v);
  }
}

TEST(PixelLookupTables, SpotValuesAndLimits) {
  const auto& t = tables();
  struct Gamma_Case {
    int row, value, expected;
  };
  // Row r stands for gamma (r + 1) / 10, used as the exponent's inverse. Row 19 is gamma 2.0: 255
  // * sqrt(64 / 255) is 127.7, cut to 127.
  for (const Gamma_Case& c : {Gamma_Case{19, 64, 127},
                              {0, 128, 0},
                              {0, 255, 255},
                              {70, 1, 116},
                              {70, 128, 231},
                              {4, 200, 156}})
    EXPECT_EQ(t.gamma_at(c.row, c.value), c.expected) << c.row << " " << c.value;

  // Highest contrast (c = 255, factor 129.5) and lowest (c = -256, factor below zero).
  EXPECT_EQ(t.contrast_at(511, 128), 128);
  EXPECT_EQ(t.contrast_at(511, 129), 255);
  EXPECT_EQ(t.contrast_at(511, 127), 0);
  EXPECT_EQ(t.contrast_at(0, 0), 128);
  // Row 266 adds 10, so 250 becomes 260 and is limited to 255; row 246 takes 10 away, so 5 is
  // limited to 0.
  EXPECT_EQ(t.brightness_at(266, 250), 255);
  EXPECT_EQ(t.brightness_at(246, 5), 0);
  EXPECT_EQ(t.brightness_at(0, 255), 0);
  EXPECT_EQ(t.brightness_at(511, 0), 255);
  // Only the first 256 entries of a contrast or brightness row are filled.
  EXPECT_EQ(t.contrast[256 * 512 + 300], 0);
  EXPECT_EQ(t.brightness[511 * 512 + 511], 0);
}

}  // namespace
