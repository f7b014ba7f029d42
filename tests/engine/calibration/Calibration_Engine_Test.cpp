#include "engine/Calibration_Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Log_Line.h"
#include "support/Log_Capture.h"

namespace {

using Orvix::Calibration_Engine;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CalibrationEngine, FlatFactorsTruncateAndClampAtTheSampleCeiling) {
  struct Case {
    uint32_t x;
    double m;
    uint16_t depth;
    bool wide;  // 16-bit frame
    uint32_t expected;
  };
  const Case cases[] = {
      {100, 1.5, 8, false, 150},
      {200, 1.5, 8, false, 255},
      {7, 0.5, 8, false, 3},
      {200, 1.5, 16, false, 255},
      {60000, 1.2, 16, true, 65535},
      {60000, 1.2, 8, true, 255},
      {1000, 0.999, 16, true, 999},
      {50, -2.0, 16, true, 0},
      // Factors from a zero flat sample or a zero channel median count as 1.0.
      {90, inf, 8, false, 90},
      {0, inf, 8, false, 0},
      {90, NAN, 16, true, 90},
      {90, 0.0, 8, false, 90},
      // Huge finite factors saturate instead of wrapping to black.
      {3, 1e300, 16, true, 65535},
      {3, 1e12, 8, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.m) + " depth " +
                 std::to_string(c.depth));
    Calibration_Engine engine(1, 1, 1, c.depth);
    ASSERT_TRUE(engine.set_flat_frame({c.m}));
    if (c.wide) {
      uint16_t frame = static_cast<uint16_t>(c.x);
      engine.apply_flat16(&frame, true);
      EXPECT_EQ(frame, c.expected);
    } else {
      uint8_t frame = static_cast<uint8_t>(c.x);
      engine.apply_flat8(&frame, true);
      EXPECT_EQ(frame, c.expected);
    }
  }
}

TEST(CalibrationEngine, DarkClampsAtZeroAndTheCopyTakesTheUnlimitedValue) {
  // 16-bit frame, 16-bit depth: the copy is 16-bit and limited to 0..65535.
  Calibration_Engine engine(3, 1, 1, 16);
  ASSERT_TRUE(engine.set_dark_frame({25, 5, 4000000000u}));
  EXPECT_EQ(engine.get_corrected16(), nullptr);
  std::vector<uint16_t> frame = {10, 65535, 7};
  engine.apply_dark16(frame.data(), false);
  EXPECT_EQ(frame, (std::vector<uint16_t>{0, 65530, 0}));
  ASSERT_NE(engine.get_corrected16(), nullptr);
  EXPECT_EQ(std::vector<uint16_t>(engine.get_corrected16(), engine.get_corrected16() + 3),
            (std::vector<uint16_t>{0, 65530, 0}));

  // Display-only corrections never touch the copy.
  frame = {100, 100, 100};
  engine.apply_dark16(frame.data(), true);
  EXPECT_EQ(engine.get_corrected16()[1], 65530);
}

TEST(CalibrationEngine, DarkThenFlatCopyHoldsTheFlatPassUnlimitedByTheFrameCeiling) {
  // 16-bit frame on an 8-bit engine: the frame stops at 255, the 8-bit copy at 255 too, but
  // the flat multiplies the already limited dark result.
  Calibration_Engine engine(2, 1, 3, 8);
  ASSERT_TRUE(engine.set_dark_frame({10, 0, 0, 300, 0, 0}));
  ASSERT_TRUE(engine.set_flat_frame({2.0, 1.0, 0.5, 2.0, 1.0, 1.0}));
  std::vector<uint16_t> frame = {60, 1000, 100, 200, 3, 4};
  engine.apply_dark_flat16(frame.data(), false);
  // dark: 50, 255(limited), 100, 0, 3, 4 -> flat: 100, 255, 50, 0, 3, 4
  EXPECT_EQ(frame, (std::vector<uint16_t>{100, 255, 50, 0, 3, 4}));
  const uint8_t* copy = engine.get_corrected8();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 6), (std::vector<uint8_t>{100, 255, 50, 0, 3, 4}));
  EXPECT_EQ(engine.get_corrected16(), nullptr);
}

TEST(CalibrationEngine, MissingMastersAndWrongSizedMastersLeaveFramesAlone) {
  Calibration_Engine engine(2, 2, 1, 8);
  std::vector<uint8_t> frame = {1, 2, 3, 4};
  engine.apply_flat8(frame.data(), false);
  engine.apply_dark8(frame.data(), true);
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3, 4}));

  Log_Capture capture;
  EXPECT_FALSE(engine.set_dark_frame({1, 1, 1}));
  EXPECT_FALSE(engine.set_flat_frame(std::vector<double>(5, 2.0)));
  const std::string log = capture.take();
  EXPECT_NE(log.find("[CALIBRATION] Dark frame does not match"), std::string::npos) << log;
  engine.apply_dark_flat8(frame.data(), true);
  EXPECT_EQ(frame, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(CalibrationEngine, CancelLeavesFramesUntouchedAndTheEngineIdle) {
  Calibration_Engine engine(2, 1, 1, 8);
  ASSERT_TRUE(engine.set_dark_frame({5, 5}));
  engine.request_cancel();
  std::vector<uint8_t> frame = {50, 60};
  engine.apply_dark_flat8(frame.data(), false);
  EXPECT_EQ(frame, (std::vector<uint8_t>{50, 60}));
  EXPECT_FALSE(engine.is_busy());
  EXPECT_EQ(engine.get_corrected8(), nullptr);
}

TEST(CalibrationEngine, AverageIsTheTruncatedMeanAndRestarts) {
  Calibration_Engine engine(2, 1, 1, 8);
  const uint8_t a[] = {10, 255}, b[] = {11, 255}, c[] = {11, 254};
  engine.add_frame8(a);
  engine.add_frame8(b);
  engine.add_frame8(c);
  const uint8_t* average = engine.reset_average8();
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average[0], 10);
  EXPECT_EQ(average[1], 254);
  // Nothing added since: nothing to save, and no division by zero.
  EXPECT_EQ(engine.reset_average8(), nullptr);

  engine.add_frame8(c);
  average = engine.reset_average8();
  ASSERT_NE(average, nullptr);
  EXPECT_EQ(average[0], 11);

  // 16-bit sums finished as an 8-bit average saturate.
  const uint16_t wide[] = {1000, 40};
  engine.add_frame16(wide);
  average = engine.reset_average8();
  EXPECT_EQ(average[0], 255);
  EXPECT_EQ(average[1], 40);
  engine.add_frame16(wide);
  const uint16_t* average16 = engine.reset_average16();
  ASSERT_NE(average16, nullptr);
  EXPECT_EQ(average16[0], 1000);
}

TEST(CalibrationEngine, NullFrameSpoilsTheAverageForGood) {
  Calibration_Engine engine(2, 1, 1, 16);
  Log_Capture capture;
  engine.add_frame16(nullptr);
  const std::string log = capture.take();
  EXPECT_NE(log.find("[CALIBRATION] Buffer is null, average calibration frame will not be saved"),
            std::string::npos);
  const uint16_t frame[] = {100, 200};
  for (int i = 0; i < 10; ++i) engine.add_frame16(frame);
  EXPECT_EQ(engine.reset_average16(), nullptr);
  EXPECT_EQ(engine.reset_average8(), nullptr);
}

TEST(CalibrationEngine, PrepareMastersExchangesRedAndBlueOnThreeChannelsOnly) {
  Calibration_Engine mono(2, 1, 1, 8);
  mono.set_dark_frame({1, 2});
  mono.prepare_masters(0);
  EXPECT_EQ(mono.get_mode(), 1);
  std::vector<uint8_t> pair = {10, 10};
  mono.apply_dark8(pair.data(), true);
  EXPECT_EQ(pair, (std::vector<uint8_t>{9, 8}));

  Calibration_Engine colour(1, 1, 3, 8);
  colour.set_dark_frame({30, 20, 10});
  colour.set_flat_frame({2.0, 1.0, 0.5});
  colour.prepare_masters(0);
  EXPECT_EQ(colour.get_mode(), 0);
  std::vector<uint8_t> frame = {100, 100, 100};
  colour.apply_dark_flat8(frame.data(), true);
  EXPECT_EQ(frame, (std::vector<uint8_t>{45, 80, 140}));  // (100-10)*0.5, (100-20), (100-30)*2

  colour.prepare_masters(0);  // already in that order: nothing is exchanged again
  frame = {100, 100, 100};
  colour.apply_dark_flat8(frame.data(), true);
  EXPECT_EQ(frame, (std::vector<uint8_t>{45, 80, 140}));

  colour.prepare_masters(1);
  EXPECT_EQ(colour.get_mode(), 1);
  frame = {100, 100, 100};
  colour.apply_dark_flat8(frame.data(), true);
  EXPECT_EQ(frame, (std::vector<uint8_t>{140, 80, 45}));
}

// Masters come red first, as their files hold them; the engine keeps each in its own order,
// whenever it arrives, so a dark and a flat handed over on either side of an order change
// both match the frames.
TEST(CalibrationEngine, MastersHandedOverTakeTheEnginesChannelOrder) {
  for (const uint16_t depth : {uint16_t{8}, uint16_t{16}}) {
    SCOPED_TRACE(depth);
    Calibration_Engine engine(1, 1, 3, depth);
    ASSERT_TRUE(engine.set_dark_frame({10, 20, 30}));
    engine.prepare_masters(0);
    ASSERT_TRUE(engine.set_flat_frame({0.5, 1.0, 2.0}));
    // Blue-green-red frames: blue takes the dark's 30 and the flat's 2, red 10 and 0.5.
    std::vector<uint8_t> frame8 = {100, 100, 100};
    std::vector<uint16_t> frame16 = {100, 100, 100};
    engine.apply_dark_flat8(frame8.data(), true);
    engine.apply_dark_flat16(frame16.data(), true);
    EXPECT_EQ(frame8, (std::vector<uint8_t>{140, 80, 45}));
    EXPECT_EQ(frame16, (std::vector<uint16_t>{140, 80, 45}));
    engine.prepare_masters(1);
    frame8 = {100, 100, 100};
    engine.apply_dark_flat8(frame8.data(), true);
    EXPECT_EQ(frame8, (std::vector<uint8_t>{45, 80, 140}));
  }
}

// A master handed over while another thread corrects must never be seen half-replaced: every
// corrected frame is the result of one master or the other.
TEST(CalibrationEngine, MastersSwapOnlyBetweenCorrections) {
  constexpr uint16_t w = 256, h = 64;
  const size_t n = size_t{w} * h;
  Calibration_Engine engine(w, h, 1, 16);
  ASSERT_TRUE(engine.set_dark_frame(std::vector<uint32_t>(n, 100)));
  std::atomic<bool> stop{false};
  std::thread handover([&] {
    for (uint32_t i = 0; !stop; ++i)
      engine.set_dark_frame(std::vector<uint32_t>(n, i % 2 == 0 ? 200u : 100u));
  });
  std::vector<uint16_t> frame(n);
  bool consistent = true;
  for (int pass = 0; pass < 200 && consistent; ++pass) {
    std::fill(frame.begin(), frame.end(), 1000);
    engine.apply_dark16(frame.data(), true);
    consistent =
        (frame.front() == 900 || frame.front() == 800) &&
        std::all_of(frame.begin(), frame.end(), [&](uint16_t v) { return v == frame.front(); });
  }
  stop = true;
  handover.join();
  EXPECT_TRUE(consistent);
}

// The owner's destruction protocol with a corrector running on another thread: after the
// cancel request, waiting until the engine is idle is enough, and no later correction writes.
TEST(CalibrationEngine, CancelThenWaitForIdleStopsARunningCorrector) {
  constexpr uint16_t w = 512, h = 256;
  Calibration_Engine engine(w, h, 1, 16);
  engine.set_flat_frame(std::vector<double>(size_t{w} * h, 2.0));
  std::atomic<bool> started{false}, cancelled{false}, stop{false}, wrote_after_cancel{false};
  std::thread corrector([&] {
    std::vector<uint16_t> frame(size_t{w} * h);
    while (!stop) {
      const bool after_cancel = cancelled;
      std::fill(frame.begin(), frame.end(), 500);
      engine.apply_flat16(frame.data(), false);
      started = true;
      if (after_cancel && (frame.front() != 500 || frame.back() != 500)) wrote_after_cancel = true;
    }
  });
  while (!started) std::this_thread::yield();
  engine.request_cancel();
  cancelled = true;
  while (engine.is_busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  corrector.join();
  EXPECT_FALSE(wrote_after_cancel);
  EXPECT_FALSE(engine.is_busy());
}

// 8-bit frames take a vectorised path, shared between threads on large frames: each sample must
// come out exactly as the plain formulas give it (dark limited at 0, then the flat factor's
// product truncated and limited to 255), for every pass, with and without the copy, on a frame
// large enough to be shared and on one whose rows leave a remainder.
TEST(CalibrationEngine, EightBitFramesMatchThePlainFormulasSampleForSample) {
  struct Geometry {
    uint16_t width, height, channels;
  };
  const Geometry geometries[] = {{701, 131, 3}, {37, 5, 1}};
  std::mt19937 rng(5);
  for (const Geometry& g : geometries) {
    const size_t n = size_t{g.width} * g.height * g.channels;
    std::vector<uint32_t> dark(n);
    std::vector<double> flat(n);
    std::vector<uint8_t> frame(n);
    const double special[] = {1.0, 0.5, 2.0 / 3.0, -1.5, 1e12, 255.0 / 7.0, 0.0, inf};
    for (size_t i = 0; i < n; ++i) {
      dark[i] = rng() % 9 == 0 ? 256 + rng() % 1000 : rng() % 40;
      flat[i] = rng() % 5 == 0 ? special[rng() % 8] : 0.6 + double(rng() % 100000) / 100000.0;
      frame[i] = static_cast<uint8_t>(rng());
    }
    const auto flat_of = [&](size_t i) {
      return std::isfinite(flat[i]) && flat[i] != 0.0 ? flat[i] : 1.0;
    };
    const auto expected = [&](int pass, size_t i) {
      uint32_t x = frame[i];
      if (pass != 1) x = x > dark[i] ? x - dark[i] : 0;
      if (pass != 0) {
        const double p = std::min(std::max(double(x) * flat_of(i), 0.0), 255.0);
        x = static_cast<uint32_t>(p);
      }
      return static_cast<uint8_t>(x);
    };
    for (int pass = 0; pass < 3; ++pass) {
      for (const bool display_only : {true, false}) {
        SCOPED_TRACE(std::to_string(n) + " samples, pass " + std::to_string(pass) +
                     (display_only ? ", no copy" : ", copy"));
        Calibration_Engine engine(g.width, g.height, g.channels, 8);
        ASSERT_TRUE(engine.set_dark_frame(dark));
        ASSERT_TRUE(engine.set_flat_frame(flat));
        std::vector<uint8_t> corrected = frame;
        if (pass == 0) engine.apply_dark8(corrected.data(), display_only);
        if (pass == 1) engine.apply_flat8(corrected.data(), display_only);
        if (pass == 2) engine.apply_dark_flat8(corrected.data(), display_only);
        size_t wrong = 0;
        for (size_t i = 0; i < n; ++i) wrong += corrected[i] != expected(pass, i);
        EXPECT_EQ(wrong, 0u);
        const uint8_t* copy = engine.get_corrected8();
        if (display_only) {
          EXPECT_EQ(copy, nullptr);
        } else {
          ASSERT_NE(copy, nullptr);
          EXPECT_TRUE(std::equal(corrected.begin(), corrected.end(), copy));
        }
      }
    }
  }
}

// 8-bit engines keep a single-precision copy of the flat factors and fall back to the doubles
// where no float gives the same bytes. Factors of every kind a flat produces (a channel median
// over an 8-bit or a 16-bit sample, whose products often land on or a rounding away from an
// integer), plain decimals, random ones and the limits: every sample value 0 .. 255 must come
// out as the double formula gives it, with factors of both kinds side by side in one group of
// sixteen samples, and after the red and blue factors were exchanged.
TEST(CalibrationEngine, EightBitFramesGetTheDoubleFactorsResultForEverySampleValue) {
  std::vector<double> factors;
  for (const double median : {128.0, 200.0, 37.0})
    for (int s = 1; s < 256; s += 2) factors.push_back(median / s);
  std::mt19937 rng(17);
  for (int k = 0; k < 200; ++k) factors.push_back(double(20000 + rng() % 20000) / (1 + rng() % 65535));
  for (int k = 3; k < 300; k += 3) factors.push_back(k / 100.0);
  for (int k = 0; k < 150; ++k) factors.push_back(0.5 + double(rng()) / 4294967296.0);
  for (const double m : {1.0 / 512, std::nextafter(1.0 / 512, 0.0), 1e-300, -1e-300, -0.25, -3.0,
                         254.9999, 255.0, 255.5, 256.0, 300.0, 1e12, 1.0 / 3.0, 2.0 / 3.0})
    factors.push_back(m);
  factors.resize(1023, 1.0);  // a width that leaves a remainder of each row to the plain loop
  const uint16_t width = uint16_t(factors.size()), height = 257;  // large enough to share
  const size_t n = size_t{width} * height;
  std::vector<double> flat(n);
  std::vector<uint32_t> dark(n);
  std::vector<uint8_t> frame(n);
  for (size_t y = 0; y < height; ++y)
    for (size_t f = 0; f < width; ++f) {
      flat[y * width + f] = factors[f];
      dark[y * width + f] = uint32_t(rng() % 3 == 0 ? rng() % 4 : 0);
      frame[y * width + f] = uint8_t(y + f);  // every column meets every value
    }
  const auto expected = [](uint32_t x, uint32_t d, double m) {
    x = x > d ? x - d : 0;
    return uint8_t(std::min(std::max(double(x) * m, 0.0), 255.0));
  };
  {
    Calibration_Engine engine(width, height, 1, 8);
    ASSERT_TRUE(engine.set_dark_frame(dark));
    ASSERT_TRUE(engine.set_flat_frame(flat));
    std::vector<uint8_t> flat_only = frame, both = frame;
    engine.apply_flat8(flat_only.data(), true);
    engine.apply_dark_flat8(both.data(), false);
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) {
      wrong += flat_only[i] != expected(frame[i], 0, flat[i]);
      wrong += both[i] != expected(frame[i], dark[i], flat[i]);
    }
    EXPECT_EQ(wrong, 0u);
    ASSERT_NE(engine.get_corrected8(), nullptr);
    EXPECT_TRUE(std::equal(both.begin(), both.end(), engine.get_corrected8()));
  }
  {
    // Three channels, red and blue factors exchanged: the single-precision factors follow.
    const uint16_t pixels = 341;  // 1023 samples to a row
    Calibration_Engine engine(pixels, height, 3, 8);
    ASSERT_TRUE(engine.set_flat_frame(flat));
    engine.prepare_masters(0);
    std::vector<uint8_t> corrected = frame;
    engine.apply_flat8(corrected.data(), true);
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) {
      const size_t c = i % 3, swapped = i - c + (2 - c);
      wrong += corrected[i] != expected(frame[i], 0, flat[swapped]);
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
