// A synthetic colour chart (gradients over the top, flat patches below) as a green-red Bayer
// mosaic through both forms of the colour kernel, written as PNG files by the library's own
// writer and read back by libpng; one sample of each is kept when ORVIX_TEST_ARTEFACTS is set.

#include <gtest/gtest.h>

#include <string>

#include "Isp_Test_Support.h"
#include "Vnt_Session_Rig.h"
#include "libVNTCameraSDK/src/ImageFiles.h"
#include "support/Png_Read.h"
#include "support/Test_Artefacts.h"

using namespace isp_test;

namespace {

constexpr int kW = 256, kH = 192, kBand = 64, kPatchW = 32, kPatchH = 32;

struct Rgb {
  int r, g, b;
};

// Twenty-four patches of a colour checker's kind.
constexpr Rgb kPatches[4][8] = {
    {{115, 82, 68}, {194, 150, 130}, {98, 122, 157}, {87, 108, 67}, {133, 128, 177}, {103, 189, 170}, {214, 126, 44}, {80, 91, 166}},
    {{193, 90, 99}, {94, 60, 108}, {157, 188, 64}, {224, 163, 46}, {56, 61, 150}, {70, 148, 73}, {175, 54, 60}, {231, 199, 31}},
    {{187, 86, 149}, {8, 133, 161}, {243, 243, 242}, {200, 200, 200}, {160, 160, 160}, {122, 122, 121}, {85, 85, 85}, {52, 52, 52}},
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 0}, {255, 255, 255}},
};

void chart(int x, int y, int& r, int& g, int& b) {
  if (y < kBand) {
    // Four gradient strips: red, green, blue and grey, dark at the left.
    const int v = x * 255 / (kW - 1), strip = y / (kBand / 4);
    r = strip == 0 || strip == 3 ? v : 0;
    g = strip == 1 || strip == 3 ? v : 0;
    b = strip == 2 || strip == 3 ? v : 0;
    return;
  }
  const Rgb& p = kPatches[(y - kBand) / kPatchH][x / kPatchW];
  r = p.r;
  g = p.g;
  b = p.b;
}

}  // namespace

TEST(Vnt_Isp_Chart, both_kernel_forms_render_the_chart) {
  Working_Folder folder;
  const Frame in = mosaic(kW, kH, kBayer8, chart);
  for (const int level : levels()) {
    SCOPED_TRACE(level_name(level));
    Processor isp(neutral(kRgb24), kBayer8, level);
    const Result out = run(isp, in);
    ASSERT_EQ(out.status, 0);
    // The inside of every patch is the patch's colour.
    for (int py = 0; py < 4; ++py)
      for (int px = 0; px < 8; ++px)
        for (int y = kBand + py * kPatchH + 2; y < kBand + (py + 1) * kPatchH - 2; ++y)
          for (int x = px * kPatchW + 2; x < (px + 1) * kPatchW - 2; ++x) {
            const Rgb& p = kPatches[py][px];
            ASSERT_EQ(out.at(x, y, 0), p.r) << x << "," << y;
            ASSERT_EQ(out.at(x, y, 1), p.g) << x << "," << y;
            ASSERT_EQ(out.at(x, y, 2), p.b) << x << "," << y;
          }
    // The grey gradient stays grey and rises from left to right.
    for (int x = 4; x + 9 < kW - 4; x += 9) {
      const int y = kBand - 6;
      EXPECT_LE(std::abs(out.at(x, y, 0) - out.at(x, y, 1)), 2) << x;
      EXPECT_LE(std::abs(out.at(x, y, 2) - out.at(x, y, 1)), 2) << x;
      EXPECT_LT(out.at(x, y, 1), out.at(x + 9, y, 1)) << x;
    }

    const std::string name = std::string("vnt_isp_chart_") + level_name(level) + ".png";
    ASSERT_EQ(vnt::SavePngFile(name.c_str(), out.out.data(), kW, kH, kRgb24, out.info.size), 0);
    const Png_Pixels png = read_png(folder.path() + "/" + name);
    ASSERT_EQ(png.width, static_cast<uint32_t>(kW));
    ASSERT_EQ(png.height, static_cast<uint32_t>(kH));
    ASSERT_EQ(png.channels, 3);
    ASSERT_EQ(png.samples.size(), out.out.size());
    for (size_t i = 0; i < out.out.size(); ++i) ASSERT_EQ(png.samples[i], out.out[i]) << i;
    keep_artefact(folder.path() + "/" + name, name);
  }
}
