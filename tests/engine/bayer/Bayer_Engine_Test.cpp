#include "engine/Bayer_Engine.h"

#include <dc1394/conversions.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/Log_Line.h"
#include "engine/Calibration_Engine.h"
#include "support/Log_Capture.h"

namespace {

using Orvix::Bayer_Engine;


struct Method {
  int algorithm;
  dc1394bayer_method_t library;
};
constexpr Method methods[] = {{1024, DC1394_BAYER_METHOD_NEAREST},
                              {1025, DC1394_BAYER_METHOD_BILINEAR},
                              {1026, DC1394_BAYER_METHOD_HQLINEAR},
                              {1027, DC1394_BAYER_METHOD_AHD}};
constexpr dc1394color_filter_t filters[] = {DC1394_COLOR_FILTER_RGGB, DC1394_COLOR_FILTER_BGGR,
                                            DC1394_COLOR_FILTER_GBRG, DC1394_COLOR_FILTER_GRBG};

constexpr uint16_t W = 64, H = 36;

template <typename T>
std::vector<T> random_frame(size_t n, uint32_t max_value, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<T> frame(n);
  for (T& v : frame) v = static_cast<T>(rng() % (max_value + 1));
  return frame;
}

TEST(BayerEngine, EveryMethodAndPatternGivesTheLibraryBytes) {
  Bayer_Engine engine;
  const auto raw8 = random_frame<uint8_t>(W * H, 255, 1);
  const auto raw16 = random_frame<uint16_t>(W * H, 65535, 2);
  const auto raw12 = random_frame<uint16_t>(W * H, 4095, 3);
  for (const Method& m : methods) {
    for (unsigned pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE("algorithm " + std::to_string(m.algorithm) + " pattern " +
                   std::to_string(pattern));
      std::vector<uint8_t> ours8(W * H * 3, 0), ref8(W * H * 3, 0);
      engine.debayer8(raw8.data(), ours8.data(), pattern, 2, m.algorithm, W, H, 0, 8);
      ASSERT_EQ(
          dc1394_bayer_decoding_8bit(raw8.data(), ref8.data(), W, H, filters[pattern], m.library),
          DC1394_SUCCESS);
      EXPECT_EQ(ours8, ref8);

      // Full 16-bit range, and a 12-bit camera without the 16-bit mapping.
      std::vector<uint16_t> ours16(W * H * 3, 0), ref16(W * H * 3, 0);
      engine.debayer16(raw16.data(), ours16.data(), pattern, 1, m.algorithm, W, H, 1, 12);
      dc1394_bayer_decoding_16bit(raw16.data(), ref16.data(), W, H, filters[pattern], m.library,
                                  16);
      EXPECT_EQ(ours16, ref16);

      std::fill(ours16.begin(), ours16.end(), 0);
      std::fill(ref16.begin(), ref16.end(), 0);
      engine.debayer16(raw12.data(), ours16.data(), pattern, 2, m.algorithm, W, H, 0, 12);
      dc1394_bayer_decoding_16bit(raw12.data(), ref16.data(), W, H, filters[pattern], m.library,
                                  12);
      EXPECT_EQ(ours16, ref16);
    }
  }
}

// Independent of the library's numbering: a mosaic of three flat colour planes must come out
// as those colours, in red-green-blue order, for the pattern code it was laid out with.
TEST(BayerEngine, PatternCodesNameTheTopLeftCell) {
  const char* cells[] = {"RGGB", "BGGR", "GBRG", "GRBG"};
  const auto value_of = [](char c) -> uint8_t { return c == 'R' ? 200 : c == 'G' ? 100 : 30; };
  Bayer_Engine engine;
  for (unsigned pattern = 0; pattern < 4; ++pattern) {
    std::vector<uint8_t> raw(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) raw[y * W + x] = value_of(cells[pattern][(y % 2) * 2 + x % 2]);
    std::vector<uint8_t> rgb(W * H * 3, 0);
    engine.debayer8(raw.data(), rgb.data(), pattern, 2, Bayer_Engine::bilinear, W, H, 0, 8);
    const size_t centre = (size_t{H / 2} * W + W / 2) * 3;
    EXPECT_EQ(rgb[centre + 0], 200) << cells[pattern];
    EXPECT_EQ(rgb[centre + 1], 100) << cells[pattern];
    EXPECT_EQ(rgb[centre + 2], 30) << cells[pattern];
  }
}

TEST(BayerEngine, NoPatternNoModeOrBadAlgorithmLeavesTheOutputAlone) {
  struct Case {
    unsigned pattern;
    int mode;
    int algorithm;
    size_t log_lines;
  };
  const Case cases[] = {{4, 2, 1025, 0}, {7, 1, 1027, 0}, {0, 0, 1025, 0}, {1, 0, 999, 0},
                        {0, 2, 1023, 1}, {3, 1, 1028, 1}, {9, 2, 1023, 0}};
  const auto raw8 = random_frame<uint8_t>(W * H, 255, 4);
  const auto raw16 = random_frame<uint16_t>(W * H, 65535, 5);
  Bayer_Engine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pattern) + "/" + std::to_string(c.mode) + "/" +
                 std::to_string(c.algorithm));
    std::vector<uint8_t> rgb8(W * H * 3, 0x5A);
    std::vector<uint16_t> rgb16(W * H * 3, 0x5A5A);
    Log_Capture capture;
    engine.debayer8(raw8.data(), rgb8.data(), c.pattern, c.mode, c.algorithm, W, H, 0, 8);
    engine.debayer16(raw16.data(), rgb16.data(), c.pattern, c.mode, c.algorithm, W, H, 1, 16);
    const std::string log = capture.take();
    EXPECT_EQ(count_of(log, "[BAYER] Invalid bayer algorithm"), 2 * c.log_lines) << log;
    EXPECT_TRUE(std::all_of(rgb8.begin(), rgb8.end(), [](uint8_t v) { return v == 0x5A; }));
    EXPECT_TRUE(std::all_of(rgb16.begin(), rgb16.end(), [](uint16_t v) { return v == 0x5A5A; }));
  }
}

TEST(BayerEngine, SixteenBitHqAndAhdStayWithinTheCameraDepth) {
  // Samples above 12 bits (hot pixels) on a 12-bit camera without the 16-bit mapping.
  const auto raw = random_frame<uint16_t>(W * H, 65535, 6);
  Bayer_Engine engine;
  for (int algorithm : {Bayer_Engine::hq_linear, Bayer_Engine::ahd}) {
    std::vector<uint16_t> rgb(W * H * 3, 0);
    engine.debayer16(raw.data(), rgb.data(), 0, 2, algorithm, W, H, 0, 12);
    EXPECT_LE(*std::max_element(rgb.begin(), rgb.end()), 4095) << algorithm;
    engine.debayer16(raw.data(), rgb.data(), 0, 2, algorithm, W, H, 1, 12);
    EXPECT_GT(*std::max_element(rgb.begin(), rgb.end()), 4095) << algorithm;
  }
  // An unknown depth (0) must not bound the picture to black.
  std::vector<uint16_t> rgb(W * H * 3, 0);
  engine.debayer16(raw.data(), rgb.data(), 0, 2, Bayer_Engine::hq_linear, W, H, 0, 0);
  EXPECT_GT(*std::max_element(rgb.begin(), rgb.end()), 4095);
}

// The library crashes, hangs or overruns on tiny frames; those are left alone, once logged.
TEST(BayerEngine, TinyFramesAreLeftAlone) {
  Bayer_Engine engine;
  std::vector<uint8_t> raw(8 * 8, 77);
  Log_Capture capture;
  for (uint16_t w : {1, 4, 7}) {
    for (uint16_t h : {1, 3, 7}) {
      std::vector<uint8_t> rgb(8 * 8 * 3, 0x5A);
      for (const Method& m : methods)
        engine.debayer8(raw.data(), rgb.data(), 0, 2, m.algorithm, w, h, 0, 8);
      EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 0x5A; }));
    }
  }
  std::vector<uint8_t> rgb(8 * 8 * 3, 0x5A);
  engine.debayer8(raw.data(), rgb.data(), 0, 2, Bayer_Engine::ahd, 8, 8, 0, 8);
  EXPECT_EQ(count_of(capture.take(), "[BAYER] Frame too small to debayer"), 1u);
  EXPECT_NE(rgb[0], 0x5A);
}

// Large frames are debayered in bands on several threads: the frame must still be the
// library's own whole-frame result, byte for byte, whatever the pattern and the row count
// (an odd height leaves the last band a single row short). The same engine is reused so that
// its band buffers are too.
TEST(BayerEngine, LargeBilinearFramesInBandsGiveTheWholeFrameBytes) {
  struct Size {
    uint16_t width, height;
  };
  const Size sizes[] = {{1920, 1080}, {801, 703}};
  Bayer_Engine engine;
  for (const Size& z : sizes) {
    const size_t n = size_t{z.width} * z.height;
    const auto raw = random_frame<uint8_t>(n, 255, z.height);
    for (unsigned pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE(std::to_string(z.width) + "x" + std::to_string(z.height) + " pattern " +
                   std::to_string(pattern));
      std::vector<uint8_t> ours(n * 3, 7), ref(n * 3, 0);
      engine.debayer8(raw.data(), ours.data(), pattern, 2, Bayer_Engine::bilinear, z.width,
                      z.height, 0, 8);
      ASSERT_EQ(dc1394_bayer_decoding_8bit(raw.data(), ref.data(), z.width, z.height,
                                           filters[pattern], DC1394_BAYER_METHOD_BILINEAR),
                DC1394_SUCCESS);
      EXPECT_TRUE(ours == ref);
    }
  }
}

// A banded debayer may hand each band to a finisher that corrects it on its way into the frame
// (the capture engine's dark and flat correction): the frame must come out exactly as the
// library's whole frame corrected afterwards, for each pass, and a correction cancelled before
// it starts leaves the plain debayered frame.
TEST(BayerEngine, BandsCorrectedOnTheirWayGiveTheWholeFrameCorrectedAfterwards) {
  class Correcting final : public Orvix::Band_Finisher {
   public:
    explicit Correcting(const Orvix::Calibration_Engine::Parts8& parts) : parts_(parts) {}
    void finish(const uint8_t* band, uint8_t* target, size_t first, size_t samples) const override {
      parts_.correct(band, target, first, samples);
    }

   private:
    const Orvix::Calibration_Engine::Parts8& parts_;
  };
  constexpr uint16_t w = 801, h = 703;
  const size_t n = size_t{w} * h, samples = n * 3;
  const auto raw = random_frame<uint8_t>(n, 255, 3);
  std::mt19937 rng(9);
  std::vector<uint32_t> dark(samples);
  std::vector<double> flat(samples);
  for (size_t i = 0; i < samples; ++i) {
    dark[i] = rng() % 20;
    flat[i] = rng() % 7 == 0 ? 128.0 / (1 + rng() % 255) : 0.7 + double(rng() % 60000) / 100000.0;
  }
  Bayer_Engine engine;
  for (int pass = 0; pass < 3; ++pass) {
    for (const bool cancelled : {false, true}) {
      SCOPED_TRACE("pass " + std::to_string(pass) + (cancelled ? ", cancelled" : ""));
      Orvix::Calibration_Engine masters(w, h, 3, 8);
      ASSERT_TRUE(masters.set_dark_frame(dark));
      ASSERT_TRUE(masters.set_flat_frame(flat));
      std::vector<uint8_t> expected(samples, 0), ours(samples, 7);
      ASSERT_EQ(dc1394_bayer_decoding_8bit(raw.data(), expected.data(), w, h, filters[1],
                                           DC1394_BAYER_METHOD_BILINEAR),
                DC1394_SUCCESS);
      if (cancelled) masters.request_cancel();
      if (pass == 0) masters.apply_dark8(expected.data(), true);
      if (pass == 1) masters.apply_flat8(expected.data(), true);
      if (pass == 2) masters.apply_dark_flat8(expected.data(), true);
      {
        const Orvix::Calibration_Engine::Parts8 parts(masters, pass);
        EXPECT_TRUE(engine.debayer8(raw.data(), ours.data(), 1, 2, Bayer_Engine::bilinear, w, h,
                                    Correcting(parts)));
        EXPECT_TRUE(masters.is_busy());
      }
      EXPECT_FALSE(masters.is_busy());
      EXPECT_TRUE(ours == expected);
    }
  }
  // Frames too small for bands are debayered whole and left to the caller to finish.
  Orvix::Calibration_Engine small(64, 64, 3, 8);
  const Orvix::Calibration_Engine::Parts8 parts(small, 2);
  std::vector<uint8_t> out(64 * 64 * 3);
  EXPECT_FALSE(engine.debayer8(raw.data(), out.data(), 1, 2, Bayer_Engine::bilinear, 64, 64,
                               Correcting(parts)));
}

}  // namespace
