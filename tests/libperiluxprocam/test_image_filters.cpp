// Steps on the demosaiced image: the vignetting tables and their correction, the Gaussian
// kernel and blur, the unsharp mask, and the normalised and full-depth histograms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

TEST(Zelcam_Image_Filters, vignetting_tables_and_correction) {
  // Amount 0: every factor 1, and the truncation takes grey 100 to 99 and white to 254.
  zel::Vignet_Tables t;
  zel::BuildVignetTable(0, 0.125, 8, 6, t);
  for (const double f : t.vignetFactor) EXPECT_DOUBLE_EQ(f, 1.0);
  for (const bool bgr : {false, true}) {
    std::vector<uint8_t> image(zel::ImageStride<uint8_t>(8, 3) * 6);
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        for (int k = 0; k < 3; ++k)
          image[y * zel::ImageStride<uint8_t>(8, 3) + 3 * x + k] = x < 4 ? 100 : 255;
    zel::ApplyVignet(t, 0, 6, image.data(), 8, 3, bgr);
    EXPECT_EQ(image[0], 99);
    EXPECT_EQ(image[1], 99);
    EXPECT_EQ(image[2], 99);
    EXPECT_EQ(image[3 * 5], 254);
    EXPECT_EQ(image[3 * 5 + 2], 254);
  }
  // Amount 50, midpoint 0.25: the inner quarter of the radius keeps factor 1, the rest is
  // brightened; a negative amount darkens by the same term.
  zel::BuildVignetTable(50, 0.25, 40, 30, t);
  ASSERT_EQ(t.vignetFactor.size(), 25u);  // the half diagonal, 25
  for (size_t k = 0; k <= 6; ++k) EXPECT_DOUBLE_EQ(t.vignetFactor[k], 1.0) << k;
  EXPECT_NE(t.vignetFactor[7], 1.0);
  for (const double f : t.vignetFactor) EXPECT_GE(f, 1.0);
  zel::Vignet_Tables dark;
  zel::BuildVignetTable(-50, 0.25, 40, 30, dark);
  for (size_t k = 0; k < dark.vignetFactor.size(); ++k)
    EXPECT_NEAR(dark.vignetFactor[k] * t.vignetFactor[k], 1.0, 1e-12) << k;
  // The radius of each pixel from the centre.
  EXPECT_EQ(t.vignetRadius[15 * 40 + 20], 0);
  EXPECT_EQ(t.vignetRadius[15 * 40 + 10], 10);
  EXPECT_EQ(t.vignetRadius[0], 25 - 1);  // the corner lies at the half diagonal

  // 640 x 480: R = 400, and a corner pixel at radius 400 takes the last of the 400 factors.
  zel::BuildVignetTable(100, 0, 640, 480, t);
  ASSERT_EQ(t.vignetFactor.size(), 400u);
  const int32_t most = *std::max_element(t.vignetRadius.begin(), t.vignetRadius.end());
  EXPECT_EQ(most, 399);
  // No factor is infinite or no number: the cosine term stops at 1 / 256.
  for (const double f : t.vignetFactor) {
    ASSERT_TRUE(std::isfinite(f));
    ASSERT_LE(f, 256.0);
  }
  std::vector<uint8_t> corner(zel::ImageStride<uint8_t>(640, 3) * 480, 10);
  zel::ApplyVignet(t, 0, 480, corner.data(), 8, 3, false);
  EXPECT_GE(corner[0], 10);

  // Wide samples and single-sample pixels: the same clamp at the depth's top.
  zel::BuildVignetTable(0, 0.125, 4, 2, t);
  std::vector<uint16_t> wide(4 * 3 * 2, 4095);
  zel::ApplyVignet(t, 0, 2, wide.data(), 12, 3, false);
  EXPECT_EQ(wide[0], 4094);
  std::vector<uint8_t> grey(4 * 2, 100);
  zel::ApplyVignet(t, 1, 1, grey.data(), 8, 1, false);  // the second row only
  EXPECT_EQ(grey[0], 99);
}

TEST(Zelcam_Image_Filters, vignetting_through_the_pipeline) {
  zel::ImagePipeline8 p;
  zel::GetDefaultSettings(&p, &p.settings);
  p.full_width = 40;
  p.full_height = 30;
  EXPECT_EQ(zel::SetVignet(&p, 250, 0.7), 1);
  EXPECT_EQ(p.tables().vignet, nullptr);  // off: no tables
  p.settings.vignetEnable = 1;
  EXPECT_EQ(zel::SetVignet(&p, 30, 0.1), 1);
  const auto t = p.tables().vignet;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 40u);
  // An image of another size is left as it is.
  std::vector<uint8_t> image(zel::ImageStride<uint8_t>(20, 3) * 10, 100);
  const std::vector<uint8_t> before = image;
  p.ApplyVignet(p.tables(), image.data(), 20, 0, 10, 0);
  EXPECT_EQ(image, before);
  EXPECT_EQ(zel::SetVignet<uint8_t>(nullptr, 1, 0.1), 0);
}

TEST(Zelcam_Image_Filters, gaussian_kernel_and_blur) {
  double k[9];
  zel::GaussianKernel(k, 5);
  EXPECT_EQ(std::vector<double>(k, k + 5), (std::vector<double>{0.0625, 0.25, 0.375, 0.25, 0.0625}));
  zel::GaussianKernel(k, 3);
  EXPECT_EQ(std::vector<double>(k, k + 3), (std::vector<double>{0.25, 0.5, 0.25}));
  // Nine taps: sigma 1.7, read back from the ratio of two weights; the weights sum to 1.
  zel::GaussianKernel(k, 9);
  const double sigma = std::sqrt(-1.0 / (2 * std::log(k[5] / k[4])));
  EXPECT_NEAR(sigma, 1.7, 1e-9);
  EXPECT_NEAR(std::accumulate(k, k + 9, 0.0), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(k[0], k[8]);

  // A constant image stays constant up to the borders: the kernel is cut and renormalised
  // there, never extended.
  constexpr uint32_t w = 7, h = 5;
  const size_t stride = zel::ImageStride<uint8_t>(w, 3);
  std::vector<uint8_t> flat(stride * h, 90), out(stride * h, 0), work(stride * h, 0);
  zel::GaussianBlur3(flat.data(), out.data(), work.data(), 3, w, h, 5);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < 3 * w; ++x) ASSERT_EQ(out[y * stride + x], 90) << x << ", " << y;
  // One bright sample spreads by the kernel's weights, rounded (rows of 7 bytes padded to 8).
  const size_t g = zel::ImageStride<uint8_t>(w, 1);
  std::vector<uint8_t> dot(g * h, 0), blurred(g * h, 0), grey_work(g * h, 0);
  dot[2 * g + 3] = 160;
  zel::GaussianBlur1(dot.data(), blurred.data(), grey_work.data(), w, h, 3);
  EXPECT_EQ(blurred[2 * g + 3], 40);  // 160 x 0.5 x 0.5
  EXPECT_EQ(blurred[2 * g + 4], 20);
  EXPECT_EQ(blurred[1 * g + 4], 10);
  // At the border the taps inside weigh in alone: 0.5 and 0.25 of a corner sample.
  std::fill(dot.begin(), dot.end(), 0);
  dot[0] = 120;
  zel::GaussianBlur1(dot.data(), blurred.data(), grey_work.data(), w, h, 3);
  EXPECT_EQ(blurred[0], 53);  // 120 x (2/3) x (2/3)
}

TEST(Zelcam_Image_Filters, unsharp_mask) {
  // A step edge 100 -> 200 with amount 100, threshold 0: the dark side just before the edge
  // falls below 100 and the bright side rises above 200.
  constexpr uint32_t w = 12, h = 4;
  for (const unsigned bpp : {1u, 3u, 4u}) {
    zel::ImagePipeline8 p;
    p.bytesPerPixel = static_cast<uint8_t>(bpp);
    p.settings.optionFlags = 100u << zel::kOptionUsmShift;
    p.usmRadius = 2;
    const size_t stride = zel::ImageStride<uint8_t>(w, bpp);
    std::vector<uint8_t> image(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (unsigned c = 0; c < bpp; ++c)
          image[y * stride + x * bpp + c] = c == 3 ? 7 : (x < 6 ? 100 : 200);
    p.UnsharpMask(image.data(), w, h);
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = image.data() + y * stride;
      for (unsigned c = 0; c < std::min(bpp, 3u); ++c) {
        EXPECT_LT(row[5 * bpp + c], 100) << bpp;
        EXPECT_GT(row[6 * bpp + c], 200) << bpp;
        EXPECT_EQ(row[0 * bpp + c], 100) << bpp;  // far from the edge: unchanged
        EXPECT_EQ(row[11 * bpp + c], 200) << bpp;
      }
      if (bpp == 4) {
        EXPECT_EQ(row[6 * bpp + 3], 7);  // the fourth byte stays
      }
    }
  }
  // Clamped at the range; a threshold keeps small differences; amount 0 is no step.
  zel::ImagePipeline8 p;
  p.bytesPerPixel = 1;
  p.settings.optionFlags = 500u << zel::kOptionUsmShift;
  std::vector<uint8_t> edge = {0, 0, 0, 0, 250, 250, 250, 250};
  p.UnsharpMask(edge.data(), 8, 1);
  EXPECT_EQ(edge[3], 0);
  EXPECT_EQ(edge[4], 255);
  p.usmThreshold = 100;
  edge = {100, 100, 100, 140, 140, 140, 140, 140};
  std::vector<uint8_t> kept = edge;
  p.UnsharpMask(edge.data(), 8, 1);
  EXPECT_EQ(edge, kept);
  p.settings.optionFlags = 0;
  p.usmThreshold = 0;
  p.UnsharpMask(edge.data(), 8, 1);
  EXPECT_EQ(edge, kept);
  // Wide samples, and an image larger than the frames the pipeline was built for: its work
  // images grow to it.
  zel::ImagePipeline16 w16;
  w16.sampleDepth = 12;
  w16.bytesPerPixel = 1;
  w16.maxWidth = 4;
  w16.maxHeight = 4;
  w16.settings.optionFlags = 100u << zel::kOptionUsmShift;
  std::vector<uint16_t> big(64 * 16, 1000);
  for (size_t i = 0; i < big.size(); ++i)
    if (i % 64 >= 32) big[i] = 4000;
  w16.UnsharpMask(big.data(), 64, 16);
  EXPECT_EQ(big[3 * 64 + 32], 4095);  // clamped at the 12-bit top
  EXPECT_LT(big[3 * 64 + 31], 1000);
}

TEST(Zelcam_Image_Filters, histograms) {
  constexpr uint32_t w = 6, h = 4;
  // A chrome frame fills the four histograms alike.
  zel::ImagePipeline8 p;
  p.bytesPerPixel = 3;
  const size_t stride = zel::ImageStride<uint8_t>(w, 3);
  std::vector<uint8_t> image(stride * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = image.data() + y * stride + 3 * x;
      px[0] = static_cast<uint8_t>(x < 3 ? 10 : 200);
      px[1] = 20;
      px[2] = 30;
    }
  p.HistogramStats(0, true, image.data(), w, 0, h, true);
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(p.histogram[k][10], 0.5f) << k;
    EXPECT_FLOAT_EQ(p.histogram[k][200], 0.5f) << k;
  }
  // Colour: a grey of the luma weights and a histogram per channel.
  p.HistogramStats(0, false, image.data(), w, 0, h, true);
  EXPECT_FLOAT_EQ(p.histogram[1][10], 0.5f);
  EXPECT_FLOAT_EQ(p.histogram[2][20], 1.0f);
  EXPECT_FLOAT_EQ(p.histogram[3][30], 1.0f);
  EXPECT_FLOAT_EQ(p.histogram[0][static_cast<int>(10 * 0.299 + 20 * 0.587 + 30 * 0.114)], 0.5f);
  // In bands: each band's counts apart, merged to the same histograms.
  zel::ImagePipeline8 q;
  q.bytesPerPixel = 3;
  q.HistogramStats(1, false, image.data(), w, 0, 1, false);
  q.HistogramStats(2, false, image.data(), w, 1, 2, false);
  q.HistogramStats(0, false, image.data(), w, 3, 1, false);
  q.FinishHistogram(w, h, false, 2);
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(q.histogram[k][i], p.histogram[k][i]) << k;
  // Wide samples fall into 256 bins by their depth.
  zel::ImagePipeline16 wide;
  wide.sampleDepth = 12;
  wide.bytesPerPixel = 1;
  std::vector<uint16_t> grey = {0, 16, 4095, 4080};
  wide.HistogramStats(0, true, grey.data(), 4, 0, 1, true);
  EXPECT_FLOAT_EQ(wide.histogram[0][0], 0.25f);
  EXPECT_FLOAT_EQ(wide.histogram[0][1], 0.25f);
  EXPECT_FLOAT_EQ(wide.histogram[3][255], 0.5f);
}

namespace {
struct Raw_Seen {
  unsigned depth_code = 0, bytes = 0;
  std::vector<uint32_t> counts;
};
void raw_seen(const uint32_t* counts, unsigned code, void* ctx, unsigned bytes) {
  auto* s = static_cast<Raw_Seen*>(ctx);
  s->depth_code = code;
  s->bytes = bytes;
  const size_t n = (size_t{1} << (code & 0xFF)) * ((code & 0x8000) ? 1 : 3);
  s->counts.assign(counts, counts + n);
}
}  // namespace

TEST(Zelcam_Image_Filters, full_depth_histograms_carry_their_depth_code) {
  zel::ImagePipeline16 p;
  p.sampleDepth = 10;
  p.bytesPerPixel = 3;
  Raw_Seen seen;
  p.RawHistogram(nullptr, 0, 0, false);  // no callback: nothing
  p.rawHistogramCallback = &raw_seen;
  p.rawHistogramContext = &seen;
  std::vector<uint16_t> image = {1, 2, 1023, 1, 5, 900};  // two pixels
  p.RawHistogram(image.data(), 2, 1, false);
  EXPECT_EQ(seen.depth_code, 10u);
  EXPECT_EQ(seen.bytes, 4u * 1024);
  ASSERT_EQ(seen.counts.size(), 3u * 1024);
  EXPECT_EQ(seen.counts[1], 2u);             // red
  EXPECT_EQ(seen.counts[1024 + 2], 1u);      // green
  EXPECT_EQ(seen.counts[1024 + 5], 1u);
  EXPECT_EQ(seen.counts[2048 + 1023], 1u);   // blue
  EXPECT_EQ(seen.counts[2048 + 900], 1u);
  // Grey: one histogram of the first sample, the depth code with 0x8000.
  p.RawHistogram(image.data(), 2, 1, true);
  EXPECT_EQ(seen.depth_code, 10u | 0x8000u);
  ASSERT_EQ(seen.counts.size(), 1024u);
  EXPECT_EQ(seen.counts[1], 2u);
  EXPECT_EQ(std::accumulate(seen.counts.begin(), seen.counts.end(), 0u), 2u);
}
