// The software pipeline object: its worker threads and the small free routines (Bayer phases,
// FourCC names, vignetting clamps, the demosaic stage's forms). The settings record is checked
// in test_pipeline_settings.cpp, the output stage in test_output_stage.cpp.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

TEST(Zelcam_Pipeline, worker_threads_start_and_stop) {
  zel::ImagePipeline16 p;
  EXPECT_EQ(p.PL_Start(5), 3u);  // at most three
  EXPECT_EQ(p.workerCount, 3u);
  EXPECT_TRUE(p.multiThreaded);
  EXPECT_EQ(p.settings.processFlags & 0xC0, 0xC0);
  p.PL_Fini();
  EXPECT_EQ(p.workerCount, 0u);
  EXPECT_FALSE(p.multiThreaded);
  EXPECT_EQ(p.settings.processFlags & 0xC0, 0);
  EXPECT_EQ(p.PL_Start(1), 1u);
  EXPECT_EQ(p.PL_Start(0), 0u);  // a new start replaces the running workers
  EXPECT_FALSE(p.multiThreaded);
  // No worker: the bits that say they run are clear, whatever a record brought in.
  p.settings.processFlags = 0xFF;
  EXPECT_EQ(p.PL_Start(0), 0u);
  EXPECT_EQ(p.settings.processFlags, 0x3F);
  EXPECT_EQ(p.PL_Start(2), 2u);
  // The destructor stops them (the sanitizers see any thread left behind).
}

TEST(Zelcam_Pipeline, bayer_phase_after_a_crop_and_the_fourcc_names) {
  const std::string names[4] = {"GBRG", "RGGB", "BGGR", "GRBG"};
  // The letter at (x, y) of a pattern: read column by column.
  auto colour = [](const std::string& n, uint32_t x, uint32_t y) {
    return n[2 * (x & 1) + (y & 1)];
  };
  for (unsigned p = 0; p < 4; ++p) {
    const uint32_t code = zel::GetRawFourCC(p);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&code), 4), names[p]);
    for (uint32_t ox : {0u, 1u, 6u, 9u}) {
      for (uint32_t oy : {0u, 1u, 2u, 7u}) {
        const unsigned q = zel::BayerPhaseAfterCrop(p, ox, oy);
        ASSERT_LT(q, 4u);
        for (uint32_t x = 0; x < 2; ++x)
          for (uint32_t y = 0; y < 2; ++y)
            EXPECT_EQ(colour(names[q], x, y), colour(names[p], x + ox, y + oy))
                << p << " moved by " << ox << ", " << oy;
      }
    }
  }
  const uint32_t other = zel::GetRawFourCC(7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&other), 4), "GRBG");
}

TEST(Zelcam_Pipeline, vignetting_amount_and_midpoint_are_clamped) {
  zel::ImagePipeline8 p;
  p.full_width = 40;
  p.full_height = 30;
  const struct {
    double amount, midpoint;
    double stored_amount, stored_midpoint;
  } cases[] = {{150, 0.5, 100, 0.25}, {-150, -1, -100, 0}, {12.5, 0.1, 12.5, 0.1}};
  for (const auto& c : cases) {
    EXPECT_NE(zel::SetVignet(&p, c.amount, c.midpoint), 0);
    EXPECT_DOUBLE_EQ(p.settings.vignetAmount, c.stored_amount);
    EXPECT_DOUBLE_EQ(p.settings.vignetMidPoint, c.stored_midpoint);
  }
  EXPECT_EQ(p.tables().vignet, nullptr);  // vignetting off: no table
  p.settings.vignetEnable = 1;
  EXPECT_NE(zel::SetVignet(&p, 50, 0.1), 0);
  const auto t = p.tables().vignet;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->vignetFactor.size(), 25u);  // over the half diagonal, 25 pixels
  EXPECT_EQ(t->vignetRadius.size(), 40u * 30u);
  EXPECT_DOUBLE_EQ(t->vignetFactor[0], 1.0);
  EXPECT_EQ(zel::SetVignet<uint8_t>(nullptr, 1, 0.1), 0);
}

namespace {
uint32_t hook_code = 0;
int hook_w = 0;
void demosaic_hook(unsigned code, int w, int, const void*, void*, unsigned char, void*) {
  hook_code = code;
  hook_w = w;
}
}  // namespace

TEST(Zelcam_Pipeline, demosaic_stage_forms) {
  zel::ImagePipeline8 p;
  p.bytesPerPixel = 4;
  // Monochrome: each sample to the pixel's three samples and a fourth 0, rows bottom-up.
  std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> work(3 * 4 * 2, 0xEE);
  p.Demosaic(3, 2, raw.data(), work.data());
  EXPECT_EQ(std::vector<uint8_t>(work.begin(), work.begin() + 4),
            (std::vector<uint8_t>{4, 4, 4, 0}));
  EXPECT_EQ(work[12], 1);
  // A user routine replaces the whole step and hears the pattern's FourCC.
  p.demosaicCallback = &demosaic_hook;
  p.ProcessImage(1, p.bayerColourTable, 0, 9, 4, raw.data(), work.data());
  EXPECT_EQ(hook_code, zel::MakeFourCC('R', 'G', 'G', 'B'));
  EXPECT_EQ(hook_w, 9);
  p.ProcessImage(3, p.bayerColourTable, 2, 9, 4, raw.data(), work.data());
  EXPECT_EQ(hook_code, zel::MakeFourCC('G', 'R', 'B', 'G'));
  p.Demosaic(3, 2, raw.data(), work.data());
  EXPECT_EQ(hook_code, zel::MakeFourCC('Y', 'Y', 'Y', 'Y'));
  // The byte order chooses which output sample a red pixel keeps its value in.
  p.demosaicCallback = nullptr;
  p.bytesPerPixel = 3;
  for (const bool bgr : {false, true}) {
    p.PL_SetByteOrder(bgr);
    std::vector<uint8_t> mosaic(6 * 6, 10);
    mosaic[2 * 6 + 2] = 200;  // a red pixel of pattern 1 (RGGB)
    std::vector<uint8_t> out(((6 * 3 + 3) & ~3) * 6, 0);
    p.ProcessImage(1, p.bayerColourTable, 0, 6, 6, mosaic.data(), out.data());
    const uint8_t* pixel = out.data() + (6 - 1 - 2) * ((6 * 3 + 3) & ~3) + 2 * 3;
    EXPECT_EQ(pixel[bgr ? 2 : 0], 200) << bgr;
  }
}
