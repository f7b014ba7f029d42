// Calibration kernels of the software pipeline: the mean dark frame of a capture and the hot
// pixels found in it, saturating subtraction and repair, flat-field gains (a dead pixel in a
// deep flat included), the black level of monochrome frames, the per-channel dark planes of
// RGB input, and the repair of the camera's defect pixels on raw and luma/chroma frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "libperiluxprocam/Image_Pipeline.h"

namespace {

// A colour pipeline of pattern 1 (RGGB: red at even columns of even rows).
template <typename S>
void colour(zel::ImagePipelineT<S>& p, unsigned depth) {
  p.colourSensor = true;
  p.sampleDepth = static_cast<uint8_t>(depth);
  p.bayerPattern = 1;
}

}  // namespace

TEST(Zelcam_Calibration_Kernels, dark_capture_over_n_frames) {
  zel::ImagePipeline8 p;
  p.colourSensor = false;
  constexpr uint32_t w = 8, h = 6;
  p.darkField.frames_to_average = 3;
  p.darkField.capture = true;
  for (const uint8_t v : {10, 11, 15}) {
    EXPECT_FALSE(p.darkField.ready);
    const std::vector<uint8_t> frame(w * h, v);
    p.CaptureDarkFrame(frame.data(), w, h, 0);
  }
  EXPECT_TRUE(p.darkField.ready);
  EXPECT_FALSE(p.darkField.capture);
  EXPECT_EQ(p.darkField.dark, std::vector<uint8_t>(w * h, 12));  // 36 / 3
  // One frame to average: the first frame is the dark frame.
  p.darkField.frames_to_average = 1;
  p.darkField.frames_captured = 0;
  p.darkField.capture = true;
  const std::vector<uint8_t> one(w * h, 3);
  p.CaptureDarkFrame(one.data(), w, h, 0);
  EXPECT_EQ(p.darkField.dark, one);
}

TEST(Zelcam_Calibration_Kernels, hot_pixels_of_the_dark_frame) {
  // Dark values weighted by their colour's luma weight (red 0.299, green 0.587, blue 0.114)
  // averaging 50 over the whole frame: the limit is 66. A green dark value of 200 (weighted
  // 117.4) is hot, a blue one of 200 (weighted 22.8) is not, nor is anything else here.
  constexpr uint32_t w = 100, h = 100;
  for (const unsigned depth : {8u, 12u}) {
    const unsigned scale = 1u << (depth - 8);
    for (const bool bgr : {false, true}) {
      zel::ImagePipeline16 p;
      colour(p, depth);
      p.PL_SetByteOrder(bgr);
      std::vector<uint16_t> dark(w * h, 0);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          // Pattern 1: red at even columns of even rows, blue at odd columns of odd rows.
          const bool red = x % 2 == 0 && y % 2 == 0, blue = x % 2 == 1 && y % 2 == 1;
          const unsigned v = red ? 220 : blue ? 255 : 104;  // weighted 65.8, 29.1, 61.0
          dark[y * w + x] = static_cast<uint16_t>(v * scale);
        }
      }
      dark[5 * w + 4] = static_cast<uint16_t>(200 * scale);  // green (odd row, even column)
      dark[5 * w + 5] = static_cast<uint16_t>(200 * scale);  // blue
      p.darkField.capture = true;
      p.CaptureDarkFrame(dark.data(), w, h, 1);
      ASSERT_TRUE(p.darkField.ready);
      ASSERT_EQ(p.hotPixels.size(), 1u) << depth << " " << bgr;
      EXPECT_EQ(p.hotPixels[0].x, 4);
      EXPECT_EQ(p.hotPixels[0].y, 5);

      // A mean above 64 finds none; each capture builds its list anew.
      std::vector<uint16_t> bright(w * h, static_cast<uint16_t>(240 * scale));
      bright[5 * w + 4] = static_cast<uint16_t>(255 * scale);
      p.darkField.capture = true;
      p.darkField.frames_captured = 0;
      p.CaptureDarkFrame(bright.data(), w, h, 1);
      EXPECT_TRUE(p.hotPixels.empty()) << depth;
    }
  }
  // The border rows and columns are not searched.
  zel::ImagePipeline8 mono;
  mono.colourSensor = false;
  std::vector<uint8_t> edge(16 * 16, 10);
  edge[1 * 16 + 8] = edge[8 * 16 + 14] = 250;
  edge[2 * 16 + 2] = 250;
  mono.darkField.capture = true;
  mono.CaptureDarkFrame(edge.data(), 16, 16, 0);
  ASSERT_EQ(mono.hotPixels.size(), 1u);
  EXPECT_EQ(mono.hotPixels[0].x, 2);
  EXPECT_EQ(mono.hotPixels[0].y, 2);
}

TEST(Zelcam_Calibration_Kernels, dark_subtraction_and_hot_pixel_repair) {
  std::vector<uint8_t> frame = {10, 200, 5, 255}, dark = {20, 50, 5, 0};
  zel::SubtractDarkFrame(4, 1, frame.data(), dark.data());
  EXPECT_EQ(frame, (std::vector<uint8_t>{0, 150, 0, 255}));
  std::vector<uint16_t> wide = {1000, 4095}, wdark = {1001, 95};
  zel::SubtractDarkFrame(2, 1, wide.data(), wdark.data());
  EXPECT_EQ(wide, (std::vector<uint16_t>{0, 4000}));

  // Same-colour neighbours two pixels away on a mosaic, one on a monochrome frame, in list
  // order, from values already repaired; positions a frame does not have are left out.
  constexpr uint32_t w = 8, h = 8;
  for (const bool mono : {false, true}) {
    zel::ImagePipeline8 p;
    p.colourSensor = !mono;
    std::vector<uint8_t> f(w * h);
    for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
    p.hotPixels = {{4, 4}, {40, 3}, {6, 4}, {1, 1}};
    const std::vector<uint8_t> before = f;
    p.FixHotPixels(w, h, f.data());
    const int d = mono ? 1 : 2;
    auto at = [&](const std::vector<uint8_t>& v, int x, int y) { return int{v[y * w + x]}; };
    const int first = (at(before, 4, 4 - d) + at(before, 4, 4 + d) + at(before, 4 - d, 4) +
                       at(before, 4 + d, 4)) >> 2;
    EXPECT_EQ(at(f, 4, 4), first) << mono;
    if (mono) {
      // (6, 4): neighbours one pixel away.
      EXPECT_EQ(at(f, 6, 4), (at(before, 6, 3) + at(before, 6, 5) + at(before, 5, 4) +
                              at(before, 7, 4)) >> 2);
      EXPECT_EQ(at(f, 1, 1), (at(before, 1, 0) + at(before, 1, 2) + at(before, 0, 1) +
                              at(before, 2, 1)) >> 2);
    } else {
      // (6, 4) has no neighbour two columns right: left as it was, as is (1, 1).
      EXPECT_EQ(at(f, 6, 4), at(before, 6, 4));
      EXPECT_EQ(at(f, 1, 1), at(before, 1, 1));
    }
  }
  // The repair reads the value repaired before it.
  zel::ImagePipeline8 chain;
  chain.colourSensor = false;
  std::vector<uint8_t> f(w * h, 40);
  f[3 * w + 3] = f[3 * w + 4] = 200;
  chain.hotPixels = {{3, 3}, {4, 3}};
  chain.FixHotPixels(w, h, f.data());
  EXPECT_EQ(f[3 * w + 3], (40 + 40 + 40 + 200) >> 2);
  EXPECT_EQ(f[3 * w + 4], (40 + 40 + 80 + 40) >> 2);
}

TEST(Zelcam_Calibration_Kernels, flat_field_gains) {
  // A uniform field: unity everywhere.
  constexpr uint32_t w = 8, h = 6;
  zel::ImagePipeline8 p;
  colour(p, 8);
  p.flatField.accumulator.assign(w * h, 5 * 180);
  p.BuildFlatFieldGains(w, h, 1);
  ASSERT_TRUE(p.flatField.ready);
  EXPECT_EQ(p.flatField.factors, std::vector<uint32_t>(w * h, 65536));
  // Per colour: each channel is evened out against its own mean.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const int code = p.bayerColourTable[4 + 2 * (x & 1) + (y & 1)];
      p.flatField.accumulator[y * w + x] = code == 0 ? 400 : code == 1 ? 800 : 200;
    }
  p.flatField.accumulator[0] = 200;  // a red pixel at half its colour's level
  p.BuildFlatFieldGains(w, h, 1);
  const double red_mean = (11 * 400 + 200) / 12.0;
  EXPECT_EQ(p.flatField.factors[0], static_cast<uint32_t>(65536 * red_mean / 200));
  EXPECT_EQ(p.flatField.factors[2], static_cast<uint32_t>(65536 * red_mean / 400));
  EXPECT_EQ(p.flatField.factors[1], 65536u);  // green
  EXPECT_EQ(p.flatField.factors[w + 1], 65536u);  // blue
  // A colour that got no light leaves the gains as they were.
  const std::vector<uint32_t> kept = p.flatField.factors;
  for (uint32_t y = 1; y < h; y += 2)
    for (uint32_t x = 1; x < w; x += 2) p.flatField.accumulator[y * w + x] = 0;
  p.BuildFlatFieldGains(w, h, 1);
  EXPECT_EQ(p.flatField.factors, kept);

  // A dead pixel in a 12-bit flat of 255 frames: the largest gain, not a wrapped one.
  zel::ImagePipeline16 deep;
  deep.colourSensor = false;
  deep.sampleDepth = 12;
  deep.flatField.accumulator.assign(w * h, 4000u * 255u);
  deep.flatField.accumulator[7] = 0;
  deep.BuildFlatFieldGains(w, h, 0);
  EXPECT_EQ(deep.flatField.factors[7], std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(zel::FlatFieldGain(0, 4000u * 255u * 48u, 48), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(zel::FlatFieldGain(100, 100 * 48, 48), 65536u);
  EXPECT_EQ(zel::FlatFieldGain(50, 100 * 48, 48), 131072u);
  EXPECT_EQ(zel::FlatFieldGain(50, 0, 0), 65536u);
}

TEST(Zelcam_Calibration_Kernels, black_level_of_monochrome_frames_and_rgb_dark_planes) {
  std::vector<uint8_t> f = {5, 6, 7, 200};
  zel::SubtractBlackLevel(4, 1, f.data(), 0x106);  // the 8-bit pipeline takes the low byte
  EXPECT_EQ(f, (std::vector<uint8_t>{0, 0, 1, 194}));
  std::vector<uint16_t> w = {5, 300, 4095};
  zel::SubtractBlackLevel(3, 1, w.data(), 0x106);
  EXPECT_EQ(w, (std::vector<uint16_t>{0, 38, 3833}));

  // RGB input: three sum planes in the frame's byte order to dark planes red, green, blue.
  for (const bool bgr : {false, true}) {
    zel::ImagePipeline8 p;
    p.PL_SetByteOrder(bgr);
    p.darkField.frames_to_average = 2;
    p.darkField.accumulator = {20, 20, 40, 40, 60, 60};  // planes of two pixels
    p.CaptureDarkFrameRgb(2, 1);
    ASSERT_TRUE(p.darkField.ready);
    EXPECT_EQ(p.darkField.dark, bgr ? (std::vector<uint8_t>{30, 30, 20, 20, 10, 10})
                                    : (std::vector<uint8_t>{10, 10, 20, 20, 30, 30}));
  }
}

TEST(Zelcam_Calibration_Kernels, the_cameras_defect_pixels) {
  constexpr uint32_t w = 10, h = 8;
  // Values that do not lie on a plane, so that a mean of neighbours differs from the centre.
  std::vector<uint8_t> base(w * h);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>((i * i * 7 + 3) % 251);
  auto at = [&](int x, int y) { return int{base[y * w + x]}; };
  struct Row {
    const char* what;
    zel::Defect_Pixel entry;
    int x, y, value;  // where the repair lands and what it writes
  };
  // Colour frame: neighbours two pixels away; the flag is not trusted.
  const Row rows[] = {
      {"interior", {5, 4, 1}, 5, 4, (at(7, 4) + at(3, 4) + at(5, 2) + at(5, 6)) >> 2},
      {"interior without the flag", {5, 4, 0}, 5, 4,
       (at(7, 4) + at(3, 4) + at(5, 2) + at(5, 6)) >> 2},
      {"x = 0 takes x = 2", {0, 3, 0}, 0, 3, at(2, 3)},
      {"the flag on an edge pixel", {1, 3, 1}, 1, 3, at(3, 3)},
      {"the right edge", {9, 3, 0}, 9, 3, at(7, 3)},
      {"the top", {4, 0, 0}, 4, 0, at(4, 2)},
      {"the bottom", {4, 7, 0}, 4, 7, at(4, 5)},
  };
  zel::ImagePipeline8 p;
  p.colourSensor = true;
  for (const Row& r : rows) {
    std::vector<uint8_t> f = base;
    p.FixDefectPixels(1, &r.entry, w, h, f.data(), nullptr, 0);
    EXPECT_EQ(f[r.y * w + r.x], r.value) << r.what;
    size_t changed = 0;
    for (size_t i = 0; i < f.size(); ++i) changed += f[i] != base[i];
    EXPECT_LE(changed, 1u) << r.what;
  }
  // Entries outside the frame are dropped; codes other than raw and luma/chroma untouched.
  const zel::Defect_Pixel outside[] = {{-1, 3, 1}, {10, 3, 1}, {4, -2, 1}, {4, 8, 1},
                                       {1 << 30, 1, 0}};
  std::vector<uint8_t> f = base;
  p.FixDefectPixels(5, outside, w, h, f.data(), nullptr, 0);
  EXPECT_EQ(f, base);
  const zel::Defect_Pixel one{5, 4, 1};
  p.FixDefectPixels(1, &one, w, h, f.data(), nullptr, 5);
  EXPECT_EQ(f, base);
  // Monochrome: one pixel away.
  zel::ImagePipeline8 mono;
  mono.colourSensor = false;
  mono.FixDefectPixels(1, &one, w, h, f.data(), nullptr, 9);
  EXPECT_EQ(f[4 * w + 5], (at(6, 4) + at(4, 4) + at(5, 3) + at(5, 5)) >> 2);

  // In a region (inclusive bounds): region coordinates, the region's size, border rules for
  // every entry.
  const zel::Pixel_Rect roi{20, 10, 30, 18};  // 10 x 8, the size of the frame
  const zel::Defect_Pixel in_roi[] = {{20, 13, 1}, {25, 14, 1}, {19, 13, 1}, {30, 12, 1}};
  f = base;
  p.FixDefectPixels(4, in_roi, w, h, f.data(), &roi, 0);
  EXPECT_EQ(f[3 * w + 0], at(2, 3));
  EXPECT_EQ(f[4 * w + 5], (at(7, 4) + at(3, 4) + at(5, 2) + at(5, 6)) >> 2);
  size_t changed = 0;
  for (size_t i = 0; i < f.size(); ++i) changed += f[i] != base[i];
  EXPECT_EQ(changed, 2u);  // (19, 13) lies outside, (30, 12) past the frame's last column

  // Wide samples: the same rules on 16-bit words.
  zel::ImagePipeline16 wide;
  std::vector<uint16_t> wf(w * h);
  for (size_t i = 0; i < wf.size(); ++i) wf[i] = static_cast<uint16_t>(i * 40);
  const zel::Defect_Pixel edge{0, 5, 0};
  wide.FixDefectPixels(1, &edge, w, h, wf.data(), nullptr, 2);
  EXPECT_EQ(wf[5 * w], (5 * w + 2) * 40);
}

TEST(Zelcam_Calibration_Kernels, defect_pixels_of_luma_chroma_frames) {
  constexpr uint32_t w = 6, h = 5;
  std::vector<uint8_t> base(w * h * 2);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint8_t>((i * i * 7 + 3) % 251);
  auto byte = [&](size_t i) { return int{base[i]}; };
  const size_t row = w * 2;
  const zel::Defect_Pixel list[] = {
      {3, 2, 1},  // odd column: above and below
      {2, 3, 1},  // even column: two bytes left and right, above and below
      {4, 1, 0},  // not in the interior by its flag: left as it is
      {0, 2, 1},  // a flag on the edge: its neighbours are not all there
      {3, 4, 1},  // the last row: no row below
  };
  std::vector<uint8_t> f = base;
  zel::FixDefectPixelsYuv(5, list, w, h, f.data());
  const size_t a = 2 * row + 6, b = 3 * row + 4;
  EXPECT_EQ(f[a], (byte(a - row) + byte(a + row)) >> 1);
  EXPECT_EQ(f[b], (byte(b - 2) + byte(b + 2) + byte(b - row) + byte(b + row)) >> 2);
  size_t changed = 0;
  for (size_t i = 0; i < f.size(); ++i) changed += f[i] != base[i];
  EXPECT_EQ(changed, 2u);
  // Through the pipeline for the luma/chroma codes.
  zel::ImagePipeline8 p;
  f = base;
  p.FixDefectPixels(1, list, w, h, f.data(), nullptr, 11);
  EXPECT_EQ(f[a], (byte(a - row) + byte(a + row)) >> 1);
}
