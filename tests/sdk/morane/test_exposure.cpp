// Exposures and downloads per family: readout records, the family-3 SPI values, the family-4
// registers, exposure codes and waits, the host-side window cuts of families 3 and 4, the
// subtraction of the two samples, the 8-bit widening and the two leading pixels of family 5,
// image sizes and read delays, and the checks before any traffic.

#include <cmath>
#include <cstring>

#include "Morane_Test_Support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Sim::Sim_Morane_Camera;

// Packs 16-bit values as they travel: family 5 takes the high byte first, family 2 the low one.
// 0x143 becomes 43 01, or 01 43 with big_endian set.
Bytes words(std::initializer_list<unsigned> values, bool big_endian) {
  Bytes b;
  for (unsigned v : values) {
    if (big_endian) {
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    } else {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  return b;
}

// memcpy reads the bits of the float without breaking the aliasing rules. 15.0f gives 0x41700000,
// the form in which the family-4 registers are written.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

constexpr uint16_t kUntouched = 0x7777;

using Exposure = Morane_Test;

TEST_F(Exposure, HostTimedExposuresSendTheirStepsAndReadoutRecords) {
  struct Case {
    const char* name;
    int family;
    bool preview, eight_bit, dark;
    unsigned x, y, w, h, xb, yb;
    Bytes start_codes, read_codes;
    Bytes record;
  };
  // The record holds the exposure code, x and y binning, x, y, width, height and a mode word; the
  // code is 0 when the host keeps the time. Preview adds 0x100 to the mode, as 0x43 and 0x143
  // show. Family 1 has a byte record with one-based edges, low byte first: x 3 and width 20 give 4
  // and 3 + 20 + 1 = 24, y 5 and height 10 give 6 and 16.
  const Case cases[] = {
      {"family 2", 2, false, false, false, 4, 2, 40, 30, 2, 2, {2, 4, 5, 9}, {2, 9, 6},
       words({0, 2, 2, 4, 2, 40, 30, 0x43}, false)},
      {"family 2, preview", 2, true, false, false, 0, 0, 64, 48, 1, 1, {2, 4, 5, 9}, {2, 9, 6},
       words({0, 1, 1, 0, 0, 64, 48, 0x143}, false)},
      {"family 5, preview, 8-bit", 5, true, true, false, 8, 4, 32, 24, 1, 2, {2, 4, 253, 80, 5}, {6},
       words({0, 1, 2, 8, 4, 32, 24, 0x2143}, true)},
      {"family 1, preview", 1, true, false, false, 3, 5, 20, 10, 1, 1, {2, 4, 5}, {66, 2, 6},
       {0, 1, 1, 4, 0, 6, 0, 24, 0, 16, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = plug(c.family, product_of_family(c.family));
    MoraneCamera& camera = opened(sim);
    ASSERT_TRUE(camera.setPreviewMode(c.preview));
    if (c.eight_bit) {
      ASSERT_TRUE(camera.set8BitMode(true));
    }
    uint64_t before = clock.slept_us();
    ASSERT_TRUE(camera.startExposure(false)) << camera.getLastError();
    EXPECT_EQ(sim.command_codes(), c.start_codes);
    EXPECT_EQ(sim.commands.at(0).payload, (Bytes{0, 0}));  // mode word 0
    if (c.family == 2) {
      EXPECT_EQ(sim.commands.back().payload, words({1}, false));  // the shutter opens
      EXPECT_GE(clock.slept_us() - before, 500000u);
    }
    sim.clear_log();
    before = clock.slept_us();
    ASSERT_TRUE(camera.readCCD(c.x, c.y, c.w, c.h, c.xb, c.yb)) << camera.getLastError();
    EXPECT_EQ(sim.command_codes(), c.read_codes);
    EXPECT_EQ(sim.commands_of(6).at(0).payload, c.record);
    if (c.family == 1) {
      // The 2 s slept here are the same 2 s that readDelayMicros takes off for this family, where
      // 3.5 s leaves 1.5 s.
      EXPECT_GE(clock.slept_us() - before, 2000000u);
    }
    if (c.family == 2) {
      EXPECT_EQ(sim.commands.at(0).payload, words({1}, false));  // mode word 1
      EXPECT_EQ(sim.commands.at(1).payload, words({0}, false));  // the shutter closes
    }
    std::vector<uint16_t> image(camera.imageWidth(c.w, c.xb) * camera.imageHeight(c.h, c.yb) + 4, kUntouched);
    ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size() - 4))) << camera.getLastError();
    EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
    // The pattern is addressed in binned pixels: x 4 and y 2 with binning 2 make the first pixel
    // (2, 1). Family 5 is left out because its last two positions do not hold their own pixels; it
    // has a test of its own.
    if (c.family != 5) {
      const unsigned width = c.w / c.xb;
      for (size_t i = 0; i + 4 < image.size(); ++i)
        ASSERT_EQ(image[i], Sim_Morane_Camera::pattern(c.x / c.xb + static_cast<unsigned>(i % width),
                                                        c.y / c.yb + static_cast<unsigned>(i / width)))
            << i;
    }
    for (size_t i = image.size() - 4; i < image.size(); ++i) EXPECT_EQ(image[i], kUntouched);
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Exposure, ADarkFrameKeepsTheShutterClosed) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.setDarkFrameMode(true));
  ASSERT_TRUE(camera.startExposure(false));
  EXPECT_EQ(sim.commands_of(9).at(0).payload, words({0}, false));
  sim.clear_log();
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.5));
  // 0.5 s is coded as 500 ms, and the dark frame adds 0x1000 to the usual mode 0x43.
  EXPECT_EQ(sim.commands_of(6).at(0).payload, words({500, 1, 1, 0, 0, 64, 48, 0x1043}, false));
}

TEST_F(Exposure, FamilyThreeDrivesItsExposureThroughSpiRegisters) {
  auto& sim = plug(3, kTitan);
  MoraneCamera& camera = opened(sim);
  // The relay value 3 has to appear in the low bits of each register 2 write below, because
  // exposures and guiding share that register and an exposure must not drop the guide setting.
  ASSERT_TRUE(camera.setGuideRelays(0x3));
  ASSERT_TRUE(camera.setParam(MoraneCamera::PARAM_QUICKER_START_EXPOSURE_DELAY, 150000));
  ASSERT_TRUE(camera.setParam(MoraneCamera::PARAM_QUICKER_READ_CCD_DELAY, 70000));
  using Writes = std::vector<std::pair<int, unsigned>>;
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    sim.clear_log();
    uint64_t before = clock.slept_us();
    ASSERT_TRUE(camera.startExposure(flag));
    EXPECT_EQ(sim.spi_writes, (Writes{{2, (flag ? 0x420u : 0x400u) | 3}, {5, 0}, {2, 0x203}, {5, 0}}));
    EXPECT_GE(clock.slept_us() - before, 150000u);
    sim.clear_log();
    // Measured from here, the sleep must reach 70 ms for the unflagged exposure and stay below it
    // for the flagged one; comparing the two bools checks both directions.
    before = clock.slept_us();
    ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 2, 3));
    EXPECT_EQ(sim.spi_writes, (Writes{{8, 0x210}, {8, 0x210}, {2, 0x4A3}, {5, 1000}}));
    // The read delay is waited only when the exposure was not flagged.
    EXPECT_EQ(clock.slept_us() - before >= 70000u, !flag);
    // The time-out stays at 30 s between readCCD and getImage. getImage has to lower it again, or
    // later short transfers would wait that long for a silent camera.
    EXPECT_EQ(sim.parallel_timeout_ms, 30000);
    std::vector<uint16_t> image(32 * 16);
    ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
    EXPECT_EQ(sim.parallel_timeout_ms, 1000);
  }
}

struct Code_Case {
  int family;
  double seconds;
  unsigned code;
  bool microseconds;
  uint64_t wait_us;
};

TEST_F(Exposure, CameraTimedExposureCodesAndWaits) {
  // The family-2 rows count microseconds below 0.05 s and milliseconds from there on: 0.0499 s is
  // 49900 and 0.05 s is 50. The code is held at 3000, and the wait follows the coded time, so a
  // request for 10 s waits 3 s. The two family-5 rows agree with this.
  const Code_Case cases[] = {
      {2, 10.0, 3000, false, 3000000},  {2, 0.01, 10000, true, 10000},  {2, 0.05, 50, false, 50000},
      {2, 0.0, 1, true, 1},             {2, 0.0499, 49900, true, 49900}, {5, 0.2, 200, false, 200000},
      {5, 0.001, 1000, true, 1000},     {1, 0.5, 59, false, 500000},    {1, 0.005, 5, false, 5000},
      {1, 5.0, 255, false, 2460000},    {1, 0.0, 1, false, 1000},       {1, 0.01, 10, false, 10000},
      {3, 0.1, 292, false, 99669},      {3, 10.0, 4095, false, 1397760}, {3, 0.0, 1, false, 341},
  };
  for (const Code_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << ", " << c.seconds << " s");
    auto& sim = plug(c.family, product_of_family(c.family));
    MoraneCamera& camera = opened(sim);
    const uint64_t before = clock.slept_us();
    ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, c.seconds)) << camera.getLastError();
    const uint64_t waited = clock.slept_us() - before;
    EXPECT_GE(waited, c.wait_us);
    EXPECT_LT(waited, c.wait_us + 1000);
    if (c.family == 3) {
      using Writes = std::vector<std::pair<int, unsigned>>;
      // One step is 1397760 / 4095 = 341.33 us. 0.1 s holds 292.97 steps and is cut to 292, which
      // makes 99669 us; 0 s is raised to one step and 10 s is held at 4095.
      EXPECT_EQ(sim.spi_writes, (Writes{{8, 0}, {8, 0}, {2, 0x7A0}, {5, c.code}}));
    } else if (c.family == 1) {
      // Family 1 has one byte for the time. Its rows fit steps of 1 ms up to 10 and of 10 ms
      // above: 500 ms gives 10 + 490 / 10 = 59, and the top code 255 stands for 10 + 245 * 10 =
      // 2460 ms.
      EXPECT_EQ(sim.command_codes(), Bytes{6});
      EXPECT_EQ(sim.commands_of(6).at(0).payload.at(0), c.code);
    } else {
      // With no startExposure before it, readCCD itself sends commands 2, 4 and 5 for family 2;
      // family 5 sends the readout command alone.
      EXPECT_EQ(sim.command_codes(), c.family == 2 ? (Bytes{2, 4, 5, 6}) : Bytes{6});
      const unsigned mode = (c.family == 2 ? 0x43u : 0x03u) | (c.microseconds ? 0x400u : 0u);
      EXPECT_EQ(sim.commands_of(6).at(0).payload,
                words({c.code, 1, 1, 0, 0, 64, 48, mode}, c.family == 5));
    }
    std::vector<uint16_t> image(64 * 48);
    ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Exposure, FamilyFourSetsFrameRateShutterAndModeAndShiftsItsPixelsUp) {
  struct Case {
    double seconds;
    float rate;  // 0: neither rate nor shutter written
  };
  // The frame time has to be longer than the exposure: 0.1 s does not fit into 1 / 15 = 0.067 s
  // but does fit into 1 / 7.5 = 0.133 s.
  const Case cases[] = {{0.01, 15.0f}, {0.1, 7.5f}, {0.2, 3.75f}, {0.4, 1.875f}, {0.532782, 0.0f}};
  auto& sim = plug(4, kGpm);
  MoraneCamera& camera = opened(sim);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    sim.clear_log();
    ASSERT_TRUE(camera.readCCD(100, 40, 64, 32, 1, 1, c.seconds));
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    if (c.rate > 0) {
      expected.emplace_back(0x0968, bits(c.rate));
      expected.emplace_back(0x0918, bits(static_cast<float>(c.seconds)));
    }
    expected.insert(expected.end(), {{0x0608, 0x40000000}, {0x0604, 0x40000000}, {0x061C, 0x80000000}});
    EXPECT_EQ(sim.register_writes, expected);
    std::vector<uint16_t> image(64 * 32);
    ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
    // The window starts at (100, 40), and the 8-bit pixels end up in the high byte: a pattern
    // value of 0x1A7 is sent as 0xA7 and stored as 0xA700.
    for (size_t i = 0; i < image.size(); ++i)
      ASSERT_EQ(image[i], (Sim_Morane_Camera::pattern(100 + static_cast<unsigned>(i % 64),
                                                      40 + static_cast<unsigned>(i / 64)) & 0xFF) << 8)
          << i;
  }
  // Binning 2: format 0 mode 5, a 640 x 480 frame.
  sim.clear_log();
  ASSERT_TRUE(camera.readCCD(0, 0, 1280, 960, 2, 2, 0.05));
  EXPECT_EQ(sim.register_writes.at(2), (std::pair<uint32_t, uint32_t>{0x0608, 0}));
  EXPECT_EQ(sim.register_writes.at(3), (std::pair<uint32_t, uint32_t>{0x0604, 0xA0000000}));
  std::vector<uint16_t> image(640 * 480);
  ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
  EXPECT_EQ(image[641], (Sim_Morane_Camera::pattern(1, 1) & 0xFF) << 8);
  EXPECT_TRUE(sim.protocol_errors.empty());

  // Too long, unequal binning and a host-timed exposure are refused.
  sim.clear_log();
  EXPECT_FALSE(camera.readCCD(0, 0, 1280, 960, 1, 1, 0.6));
  EXPECT_FALSE(camera.readCCD(0, 0, 1280, 960, 1, 2, 0.1));
  EXPECT_TRUE(sim.wire.empty());
  EXPECT_FALSE(camera.startExposure(false));
  EXPECT_STREQ(camera.getLastError(), "Failed to start exposure");
}

TEST_F(Exposure, FamilyThreeCutsTheWindowOutOfTheWholeBinnedFrame) {
  auto& sim = plug(3, kTitan);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.startExposure(true));
  // In binned pixels the window is 10 x 6 at (5, 3) of a 32 x 24 frame. The camera sends the whole
  // frame, 1536 bytes, and the host copies the window out of it.
  ASSERT_TRUE(camera.readCCD(10, 6, 20, 12, 2, 2));
  sim.clear_log();
  std::vector<uint16_t> image(10 * 6 + 3, kUntouched);
  const uint64_t before = clock.slept_us();
  ASSERT_TRUE(camera.getImage(image.data(), 10 * 6));
  for (size_t i = 0; i < 60; ++i)
    ASSERT_EQ(image[i], Sim_Morane_Camera::pattern(5 + static_cast<unsigned>(i % 10), 3 + static_cast<unsigned>(i / 10))) << i;
  for (size_t i = 60; i < image.size(); ++i) EXPECT_EQ(image[i], kUntouched);
  // Line 4 was read until it dropped (three reads, 5 ms apart), then the leading word and
  // the 32 x 24 frame.
  const auto polls = sim.bridge_requests_of(3);
  EXPECT_EQ(polls.size(), 3u);
  EXPECT_GE(clock.slept_us() - before, 10000u);
  const auto reads = sim.bridge_requests_of(9);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].b, 2);
  EXPECT_EQ(reads[1].b, 32 * 24 * 2);
  EXPECT_TRUE(sim.protocol_errors.empty());
}

TEST_F(Exposure, FamilyThreeSubtractsTheTwoSamplesAndClamps) {
  auto& sim = plug(3, kTitan);
  sim.descriptor.flags = 0x05;
  sim.descriptor.precharge = 20;  // offset 640
  sim.write_descriptor();
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(8, 4, 48, 40, 1, 1, 0.01));
  std::vector<uint16_t> image(48 * 40);
  ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size())));
  int zeros = 0, full = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    const unsigned x = 8 + static_cast<unsigned>(i % 48), y = 4 + static_cast<unsigned>(i / 48);
    // Doubles the second sample minus the first and adds the offset. A difference below -320 takes
    // the result under 0, where it is clamped instead of wrapping round to a large 16-bit value.
    const int v = 640 + 2 * (Sim_Morane_Camera::cds_sample(x, y, 1) - Sim_Morane_Camera::cds_sample(x, y, 0));
    ASSERT_EQ(image[i], std::clamp(v, 0, 65535)) << i;
    // Each comparison adds 1 or 0. The counts prove that both limits are met inside the window;
    // without such pixels the clamp would go untested.
    zeros += v < 0;
    full += v > 65535;
  }
  EXPECT_GT(zeros, 0) << "the window holds pixels clamped at 0";
  EXPECT_GT(full, 0) << "the window holds pixels clamped at 65535";
  // Two 16-bit samples arrive for each pixel of the whole 64 x 48 frame, so 12288 bytes, although
  // the window is smaller.
  EXPECT_EQ(sim.bridge_requests_of(9).back().b, 64 * 48 * 4);
}

TEST_F(Exposure, FamilyFiveDropsItsTwoLeadingPixelsAndWidensEightBitOnes) {
  for (bool eight : {false, true}) {
    SCOPED_TRACE(eight ? "8-bit" : "16-bit");
    auto& sim = plug(5, kT5);
    MoraneCamera& camera = opened(sim);
    ASSERT_TRUE(camera.set8BitMode(eight));
    const unsigned width = camera.imageWidth(13, 2), height = camera.imageHeight(5, 1);
    EXPECT_EQ(width, eight ? 8u : 6u);
    const size_t n = width * height;
    ASSERT_TRUE(camera.readCCD(3, 2, 13, 5, 2, 1, 0.1));
    std::vector<uint16_t> image(n + 4, kUntouched);
    ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(n)));
    // Eight-bit pixels are widened into the low byte, unlike those of family 4, which go to the
    // high one. The starting column 1 is x 3 divided by binning 2.
    const auto sent = [&](size_t j) {  // window pixel j as the camera sends it
      const uint16_t v = Sim_Morane_Camera::pattern(1 + static_cast<unsigned>(j % width), 2 + static_cast<unsigned>(j / width));
      return eight ? static_cast<uint16_t>(v & 0xFF) : v;
    };
    // In 16-bit mode n is 30 and the read fills 30 places: two leading pixels, then window pixels
    // 0 to 27. Moving these down by two puts them in places 0 to 27 and leaves 26 and 27 a second
    // time in places 28 and 29, hence n - 4 and n - 3 below.
    for (size_t i = 0; i + 2 < n; ++i) ASSERT_EQ(image[i], sent(i)) << i;
    // The last two positions keep what the read put there.
    EXPECT_EQ(image[n - 2], sent(n - 4));
    EXPECT_EQ(image[n - 1], sent(n - 3));
    for (size_t i = n; i < image.size(); ++i) EXPECT_EQ(image[i], kUntouched);
    EXPECT_EQ(sim.bridge_requests_of(9).back().b, eight ? n : 2 * n);
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Exposure, ImageSizesAndReadDelays) {
  struct Case {
    int family;
    bool eight_bit;
    unsigned width, bin, expected;
  };
  // In 8-bit mode the rows fit rounding the quotient up and then up to an even number: 13 / 3
  // gives 5, then 6; 1390 / 2 gives 695, then 696; 12 / 3 stays 4. The other rows round down, and
  // binning 0 counts as 1.
  const Case widths[] = {{5, true, 1391, 2, 696}, {5, true, 1390, 2, 696}, {2, false, 1391, 2, 695},
                         {2, false, 1390, 2, 695}, {5, false, 1391, 2, 695}, {5, true, 13, 3, 6},
                         {5, true, 12, 3, 4},      {3, false, 100, 0, 100}};
  for (const Case& c : widths) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " " << c.width << "/" << c.bin);
    auto& sim = plug(c.family, product_of_family(c.family));
    MoraneCamera& camera = listed();
    if (c.eight_bit) {
      ASSERT_TRUE(camera.set8BitMode(true));
    }
    EXPECT_EQ(camera.imageWidth(c.width, c.bin), c.expected);
    EXPECT_EQ(camera.imageHeight(1039, 2), 519u);
    EXPECT_EQ(camera.imageHeight(7, 0), 7u);
    destroy(&camera);
    bus.unplug(sim);
  }
  struct Delay {
    int family;
    double seconds;
    uint64_t micros;
  };
  // Families 1, 3 and 5 take a fixed part off the requested time: 2 s, 0.1 s (the default read
  // delay) and, with this simulated camera, 0.25 s. The result stops at 0, so 0.05 s on family 3
  // gives 0, and so do a negative time and NaN.
  const Delay delays[] = {{1, 1.0, 0},       {1, 3.5, 1500000}, {2, 1.0, 1000000}, {4, 0.25, 250000},
                          {3, 1.0, 900000},  {3, 0.05, 0},      {5, 1.0, 750000},  {2, -1.0, 0},
                          {2, std::nan(""), 0}};
  for (const Delay& d : delays) {
    SCOPED_TRACE(testing::Message() << "family " << d.family << " " << d.seconds);
    auto& sim = plug(d.family, product_of_family(d.family));
    MoraneCamera& camera = listed();
    if (d.family == 5) {
      ASSERT_TRUE(camera.open());  // its vreg time comes from the camera
    }
    EXPECT_EQ(camera.readDelayMicros(d.seconds), d.micros);
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Exposure, OutOfOrderCallsAndBadWindowsFailBeforeAnyTraffic) {
  auto& sim = plug(2, k314L);
  MoraneCamera& camera = opened(sim);
  std::vector<uint16_t> image(64 * 48);
  EXPECT_FALSE(camera.readCCD(0, 0, 64, 48, 1, 1));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_FALSE(camera.getImage(image.data(), 64 * 48));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_TRUE(sim.wire.empty());

  struct Window {
    const char* name;
    unsigned x, y, w, h, xb, yb;
    double seconds;
  };
  // The sensor is 64 x 48 with binning up to 4. In the row that wraps, x + width in 32 bits is
  // 0xFFFFFFFF + 2 = 1, so comparing the plain sum with 64 would let it through. A width of 1 at
  // binning 2 leaves 0 pixels.
  const Window bad[] = {
      {"binning 0", 0, 0, 64, 48, 0, 1, 0.1},        {"y binning above the maximum", 0, 0, 64, 48, 1, 5, 0.1},
      {"one column too wide", 1, 0, 64, 48, 1, 1, 0.1}, {"one row too tall", 0, 1, 64, 48, 1, 1, 0.1},
      {"less than one binned pixel", 0, 0, 1, 48, 2, 2, 0.1}, {"empty", 0, 0, 0, 48, 1, 1, 0.1},
      {"x wraps around", 0xFFFFFFFFu, 0, 2, 48, 1, 1, 0.1}, {"negative time", 0, 0, 64, 48, 1, 1, -1.0},
      {"no time", 0, 0, 64, 48, 1, 1, std::nan("")},
  };
  for (const Window& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(camera.readCCD(b.x, b.y, b.w, b.h, b.xb, b.yb, b.seconds));
    EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
    // The rows with a bad time have a good window, so they apply to the camera-timed form alone.
    if (!std::isnan(b.seconds) && b.seconds >= 0) {
      ASSERT_TRUE(camera.startExposure(false));
      // startExposure has just sent its commands; they are cleared so that the empty wire below
      // speaks for the refused calls.
      sim.clear_log();
      EXPECT_FALSE(camera.readCCD(b.x, b.y, b.w, b.h, b.xb, b.yb));
      EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
      // The started exposure is forgotten.
      EXPECT_FALSE(camera.readCCD(0, 0, 64, 48, 1, 1));
      EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
    }
    EXPECT_TRUE(sim.wire.empty());
  }

  // One image per readout.
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.1));
  ASSERT_TRUE(camera.getImage(image.data(), 64 * 48));
  EXPECT_FALSE(camera.getImage(image.data(), 64 * 48));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
}

TEST_F(Exposure, ABufferSmallerThanTheWindowIsRefusedAndEndsTheReadout) {
  auto& sim = plug(5, kT5);
  MoraneCamera& camera = opened(sim);
  ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.1));
  sim.clear_log();
  std::vector<uint16_t> image(64 * 48, kUntouched);
  EXPECT_FALSE(camera.getImage(image.data(), 64 * 48 - 1));
  EXPECT_STREQ(camera.getLastError(), "Invalid parameter");
  // The null pointer is not reported as an invalid parameter: the short buffer already ended the
  // readout, and the sequence check comes before the one on the buffer.
  EXPECT_FALSE(camera.getImage(nullptr, 64 * 48));
  EXPECT_STREQ(camera.getLastError(), "Operation out of sequence");
  EXPECT_TRUE(sim.wire.empty());
  for (uint16_t v : image) ASSERT_EQ(v, kUntouched);
  // The lock was released: the next locking call goes through.
  EXPECT_TRUE(camera.abortExposure());
}

TEST_F(Exposure, ModeSettersPerFamily) {
  for (int family = 1; family <= 5; ++family) {
    SCOPED_TRACE(family);
    auto& sim = plug(family, product_of_family(family));
    MoraneCamera& camera = listed();
    // Asking for the value already set succeeds on all five families, even on one without the
    // mode; a change is what can be refused.
    EXPECT_TRUE(camera.setPreviewMode(false));  // unchanged
    EXPECT_TRUE(camera.set8BitMode(false));
    EXPECT_TRUE(camera.setDarkFrameMode(false));
    EXPECT_EQ(camera.setPreviewMode(true), family == 1 || family == 2 || family == 5);
    EXPECT_STREQ(camera.getLastError(), family == 3 || family == 4 ? "Unsupported operation" : "No error");
    EXPECT_EQ(camera.set8BitMode(true), family == 5);
    if (family != 5) {
      EXPECT_STREQ(camera.getLastError(), "Unsupported operation");
    }
    const char* before = camera.getLastError();
    EXPECT_EQ(camera.setDarkFrameMode(true), family == 2);
    EXPECT_STREQ(camera.getLastError(), before);  // no new text
    // The setters send nothing and work on a camera that is not open; the mode goes out with the
    // commands of a later exposure.
    EXPECT_TRUE(sim.wire.empty());
    destroy(&camera);
    bus.unplug(sim);
  }
}

TEST_F(Exposure, AFailedDownloadSaysWhy) {
  using K = Sim_Morane_Camera::Fault_Kind;
  {
    auto& sim = plug(2, k314L);
    MoraneCamera& camera = opened(sim);
    sim.faults.push_back({"pixels", 0, -1, K::silence});
    ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.1));
    std::vector<uint16_t> image(64 * 48);
    EXPECT_FALSE(camera.getImage(image.data(), 64 * 48));
    EXPECT_STREQ(camera.getLastError(), "Failed to get image");
    EXPECT_EQ(sim.parallel_timeout_ms, 1000);  // lowered again after the failure
    destroy(&camera);
    bus.unplug(sim);
  }
  {
    // A camera that never ends its readout is given up on after the transfer time-out.
    auto& sim = plug(3, kTitan);
    MoraneCamera& camera = opened(sim);
    sim.readout_busy_polls = -1;
    ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.01));
    std::vector<uint16_t> image(64 * 48);
    const uint64_t before = clock.now();
    EXPECT_FALSE(camera.getImage(image.data(), 64 * 48));
    EXPECT_STREQ(camera.getLastError(), "Failed to get image");
    // The lower bound shows that a slow camera gets the full 30 s, the upper one that the wait
    // ends there.
    EXPECT_GE(clock.now() - before, 30000000u);
    EXPECT_LT(clock.now() - before, 31000000u);
    destroy(&camera);
    bus.unplug(sim);
  }
  {
    // Unplugged in the middle of the pixels: the download fails and later calls fail fast.
    auto& sim = plug(5, kT5);
    MoraneCamera& camera = opened(sim);
    sim.faults.push_back({"pixels", 0, 1, K::unplug});
    ASSERT_TRUE(camera.readCCD(0, 0, 64, 48, 1, 1, 0.1));
    std::vector<uint16_t> image(64 * 48);
    EXPECT_FALSE(camera.getImage(image.data(), 64 * 48));
    EXPECT_STREQ(camera.getLastError(), "Failed to get image");
    float degrees = 0;
    // This call has to fail with its own text. "Operation out of sequence" here would mean that
    // the failed download had left the lock with this thread.
    EXPECT_FALSE(camera.getTemperatureSensorStatus(1, &degrees));
    EXPECT_STREQ(camera.getLastError(), "Failed to read temperature sensor status");
    EXPECT_FALSE(camera.startExposure(false));
    camera.close();
    destroy(&camera);
    bus.unplug(sim);
  }
}

}  // namespace
