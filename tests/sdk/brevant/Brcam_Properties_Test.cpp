// Property routing, host-answered ids, the host lookup table, the packed table stream and
// the camera reset.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "Brevant_Rig.h"

namespace {

using Properties_Test = Brevant_Rig;

struct Route_Case {
  uint32_t id;
  uint8_t query, set;  // set 0: none
};

TEST_F(Properties_Test, EveryDriverIdIsRoutedToItsRequests) {
  const Route_Case routes[] = {
      {20, 0x98, 0x98},  {21, 0xC7, 0xC8},  {22, 0xC9, 0xCA},  {40, 0x9E, 0x9E},
      {41, 0x9F, 0x9F},  {42, 0xA2, 0xA2},  {43, 0xA0, 0xA0},  {44, 0xA1, 0xA1},
      {50, 0x99, 0x99},  {51, 0xA3, 0xA3},  {53, 0xA5, 0xA5},  {55, 0xA7, 0xA7},
      {56, 0x94, 0x94},  {63, 0xAF, 0xAF},  {96, 0xCB, 0xCC},  {97, 0xCD, 0xCE},
      {98, 0xCF, 0xD0},  {99, 0xD1, 0xD2},  {100, 0xA9, 0xA9}, {103, 0xE7, 0xE7},
      {105, 0xDC, 0xDC}, {106, 0xAB, 0xAB}, {107, 0xEF, 0xEF}, {108, 0xB7, 0},
      {110, 0xDF, 0xDF}, {116, 0xAA, 0xAA}, {117, 0xF8, 0xF8}, {120, 0xC5, 0xC6},
      {121, 0xF5, 0xF5}, {122, 0xF6, 0xF6}, {126, 0xE5, 0xE5}, {163, 0xD6, 0xD6},
      {170, 0xF1, 0xF1}, {172, 0xE0, 0xE0}, {173, 0xF7, 0xF7}, {174, 0xF3, 0},
      {178, 0xF9, 0xF9}, {186, 0xF0, 0xF0}, {187, 0xF2, 0xF2}, {188, 0xF4, 0xF4},
      {189, 0xFB, 0xFB}, {190, 0xFC, 0xFC}, {521, 0xEA, 0},    {522, 0xEB, 0},
      {523, 0xE8, 0},    {524, 0xE9, 0},
  };
  Sim::Sim_Brevant_Node& node = camera(0);
  for (const Route_Case& r : routes) node.set_property(r.query, 0, -5, 5000);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  for (const Route_Case& r : routes) {
    SCOPED_TRACE(r.id);
    driver.with_node(0, [&](auto& n) { n.properties[r.query].value = 1234; });
    int32_t minimum = 0, maximum = 0, value = 0;
    uint32_t flags = 0;
    ASSERT_EQ(BrcamDevQueryProperty(device, r.id, &minimum, &maximum, &value, &flags), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(minimum, -5);
    EXPECT_EQ(maximum, 5000);
    EXPECT_EQ(flags, 0x80000000u);
    const int set = BrcamDevSetProperty(device, r.id, 77, 0x11);
    if (r.set) {
      ASSERT_GE(set, 0);
      EXPECT_EQ(node.properties[r.query].value, 77);
      const auto& last = node.log.back();
      EXPECT_EQ(last.request, brcam_request::property_set(r.set));
      uint32_t sent[2];
      std::memcpy(sent, last.sent.data(), 8);
      EXPECT_EQ(sent[0], 0x11u);
      EXPECT_EQ(sent[1], 77u);
    } else {
      EXPECT_EQ(set, -1);
      EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
    }
  }
  // Ids outside the table fail with 22.
  for (uint32_t id : {4u, 23u, 67u, 68u, 75u, 79u, 85u, 999u}) {
    int32_t value = 0;
    EXPECT_EQ(BrcamDevGetProperty(device, id, &value, nullptr), -1) << id;
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  }
}

TEST_F(Properties_Test, QueryFlagsDecidePresenceAndFailure) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xE7, 5, 0, 9, 0);                 // 103: not present
  node.set_property(0xDC, 5, 0, 9, 0x80000000u | (1u << 19));  // 105: failed
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t minimum = 0, maximum = 0, value = 0;
  uint32_t flags = 0;
  EXPECT_EQ(BrcamDevQueryProperty(device, 103, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamPropertyUnsupported);
  EXPECT_EQ(value, 5);  // the answer is handed out all the same
  EXPECT_EQ(maximum, 9);
  EXPECT_EQ(BrcamDevQueryProperty(device, 105, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  driver.with_node(0, [](auto& n) { n.errors[brcam_request::property_query(0x98)] = EIO; });
  EXPECT_EQ(BrcamDevQueryProperty(device, 20, &minimum, &maximum, &value, &flags), -EIO);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
}

TEST_F(Properties_Test, HostAnsweredIds) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.native_word = 25;
  node.two_values = 0x00ABCD12;
  node.subsampling_word = 0x00000203;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  EXPECT_EQ(BrcamDevQueryProperty(device, 80, &minimum, &maximum, &value, &flags), 1);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(flags, 0x80018000u);  // 16-bit samples least significant byte first
  EXPECT_EQ(BrcamDevGetProperty(device, 81, &value, &flags), 0);
  EXPECT_EQ(value, 64);
  EXPECT_EQ(BrcamDevGetProperty(device, 82, &value, &flags), 0);
  EXPECT_EQ(value, 48);
  EXPECT_EQ(BrcamDevGetProperty(device, 83, &value, &flags), 0);
  EXPECT_EQ(value, 0x12);
  EXPECT_EQ(BrcamDevGetProperty(device, 84, &value, &flags), 0);
  EXPECT_EQ(value, 0xAB);
  EXPECT_EQ(BrcamDevGetProperty(device, 87, &value, &flags), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(BrcamDevQueryProperty(device, 87, &minimum, &maximum, &value, &flags), -1);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);

  // The colour layout of every native code.
  const std::pair<uint32_t, int32_t> layouts[] = {{0, 0},  {6, 0},   {8, 8},   {31, 8},
                                                  {18, 9}, {29, 10}, {16, 11}, {28, 11}};
  for (const auto& [code, layout] : layouts) {
    device->native_format_word = code;
    ASSERT_EQ(BrcamDevGetProperty(device, 80, &value, &flags), 0) << code;
    EXPECT_EQ(value, layout) << code;
  }
  for (uint32_t code : {1u, 4u, 7u, 32u}) {
    device->native_format_word = code;
    EXPECT_EQ(BrcamDevGetProperty(device, 80, &value, &flags), -1) << code;
  }
  device->native_format_word = 25;

  // Time-out word: no presence check.
  EXPECT_EQ(BrcamDevQueryProperty(device, 257, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 2000);
  EXPECT_EQ(minimum, -1);
  EXPECT_EQ(maximum, 3600000);
  EXPECT_EQ(BrcamDevSetProperty(device, 257, 500, 0), 0);
  EXPECT_EQ(node.timeout_word, 500);
}

// One row per property the colour pipeline serves, written and read through the interface:
// the setting the raw value reaches, the value read back (hundredths toward zero after
// adding 0.5, so that negative values move), the range and the flags.
TEST_F(Properties_Test, PipelineIdsAreAnsweredByTheHost) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->pipeline, nullptr);
  using Check = bool (*)(const BrcamPipeSettings&);
  const struct {
    uint32_t id;
    float written;
    Check stored;
    float read, minimum, maximum;
  } rows[] = {
      {2, 30.25f, [](const BrcamPipeSettings& s) { return s.hue == 30.25; }, 30.25f, -180, 180},
      {2, -45.5f, [](const BrcamPipeSettings& s) { return s.hue == -45.49; }, -45.48f, -180, 180},
      {3, 1.5f,
       [](const BrcamPipeSettings& s) { return s.saturation_cb == 1.5 && s.saturation_cr == 1.5; },
       1.5f, 0, 2},
      {64, 2, [](const BrcamPipeSettings& s) { return s.demosaic_method == 2; }, 2, 0, 9},
      {65, 14, [](const BrcamPipeSettings& s) { return s.matrix_id == 14; }, 14, 0, 16},
      {66, 2, [](const BrcamPipeSettings& s) { return s.flip == 1 && s.mirror == 0; }, 2, 0, 3},
      {66, 1, [](const BrcamPipeSettings& s) { return s.flip == 0 && s.mirror == 1; }, 1, 0, 3},
      {69, 25,
       [](const BrcamPipeSettings& s) {
         return s.chroma_offset_cb == 0.25 && s.chroma_offset_cr == 0;
       },
       25, -100, 100},
      {70, 40,  // the Cb offset of the row before stays
       [](const BrcamPipeSettings& s) {
         return s.chroma_offset_cr == 0.4 && s.chroma_offset_cb == 0.25;
       },
       40, -100, 100},
      {71, 1.2f, [](const BrcamPipeSettings& s) { return s.luma_gain == 1.2; }, 1.2f, 0, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.id << " " << row.written);
    ASSERT_EQ(BrcamWriteProperty(device, row.id, 0, row.written), 1);
    EXPECT_TRUE(row.stored(device->pipeline->settings));
    float value = 0, minimum = 0, maximum = 0, current = 0;
    int flags = 0;
    ASSERT_EQ(BrcamReadProperty(device, row.id, &value, &flags), 1);
    EXPECT_EQ(value, row.read);
    ASSERT_EQ(BrcamQueryPropertyRange(device, row.id, &minimum, &maximum, &current, &flags), 1);
    EXPECT_EQ(minimum, row.minimum);
    EXPECT_EQ(maximum, row.maximum);
    EXPECT_EQ(current, row.read);
    EXPECT_EQ(uint32_t(flags), 0x80000000u);
  }

  // The red, green and blue gains are the white response of the offsets and the luma gain;
  // each is written with the other two as they are now.
  ASSERT_EQ(BrcamWriteProperty(device, 69, 0, 0), 1);
  ASSERT_EQ(BrcamWriteProperty(device, 70, 0, 0), 1);
  ASSERT_EQ(BrcamWriteProperty(device, 71, 0, 1), 1);
  for (uint32_t id : {72u, 73u, 74u}) {
    float minimum = 0, maximum = 0, current = 0;
    int flags = 0;
    ASSERT_EQ(BrcamQueryPropertyRange(device, id, &minimum, &maximum, &current, &flags), 1);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 2.5f);
    EXPECT_EQ(uint32_t(flags), 0x80000000u);
  }
  ASSERT_EQ(BrcamWriteProperty(device, 72, 0, 1.5f), 1);
  ASSERT_EQ(BrcamWriteProperty(device, 74, 0, 0.8f), 1);
  double gains[3];
  BrcamPipeGetDigitalRgbGains(device->pipeline.get(), &gains[0], &gains[1], &gains[2]);
  EXPECT_NEAR(gains[0], 1.5, 1e-12);
  EXPECT_NEAR(gains[1], 1.0, 1e-12);
  EXPECT_NEAR(gains[2], 0.8, 1e-12);
  for (int k = 0; k < 3; ++k) {
    int32_t raw = 0;
    ASSERT_EQ(BrcamDevGetProperty(device, 72 + uint32_t(k), &raw, nullptr), 0);
    EXPECT_EQ(raw, int32_t(std::trunc(100 * gains[k]))) << k;  // toward zero, no 0.5
  }

  // Refused methods and ids keep the setting; no error is recorded for them. (-2 is raw -1;
  // -1 would be raw 0, as (int)(x + 0.5) goes toward zero.)
  BrcamSetError(device, 0);
  const struct {
    uint32_t id;
    float refused, kept, accepted;
  } refusals[] = {{64, 3, 2, 9}, {64, 10, 9, 8}, {65, 17, 14, 16}, {65, -2, 16, 0}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(testing::Message() << r.id << " " << r.refused);
    float value = -1;
    int flags = 0;
    EXPECT_EQ(BrcamWriteProperty(device, r.id, 0, r.refused), 0);
    ASSERT_EQ(BrcamReadProperty(device, r.id, &value, &flags), 1);
    EXPECT_EQ(value, r.kept);
    EXPECT_EQ(BrcamDeviceLastError(device), 0u);
    // A value inside the reported range is accepted.
    EXPECT_EQ(BrcamWriteProperty(device, r.id, 0, r.accepted), 1);
    ASSERT_EQ(BrcamReadProperty(device, r.id, &value, &flags), 1);
    EXPECT_EQ(value, r.accepted);
  }
  // The setters' own results reach the raw call.
  EXPECT_EQ(BrcamDevSetProperty(device, 64, 1, 0), 1);
  EXPECT_EQ(BrcamDevSetProperty(device, 65, 1, 0), 1);
  EXPECT_EQ(BrcamDevSetProperty(device, 66, 0, 0), 0);
  EXPECT_EQ(BrcamDevSetProperty(device, 64, 5, 0), -22);

  // The ids of the block without a setting fail with error 22.
  for (uint32_t id : {67u, 68u, 75u, 76u, 77u, 78u, 79u}) {
    SCOPED_TRACE(id);
    float value = 0, minimum = 0, maximum = 0;
    int flags = 0;
    BrcamSetError(device, 0);
    EXPECT_EQ(BrcamReadProperty(device, id, &value, &flags), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
    BrcamSetError(device, 0);
    EXPECT_EQ(BrcamWriteProperty(device, id, 0, 1), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
    BrcamSetError(device, 0);
    EXPECT_EQ(BrcamQueryPropertyRange(device, id, &minimum, &maximum, &value, &flags), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  }
}

std::array<double, 2> chroma_offsets(const BrcamColourPipeline* pipeline) {
  std::array<double, 2> o{};
  BrcamPipeGetChromaOffsets(pipeline, &o[0], &o[1]);
  return o;
}

std::array<double, 3> digital_gains(const BrcamColourPipeline* pipeline) {
  std::array<double, 3> g{};
  BrcamPipeGetDigitalRgbGains(pipeline, &g[0], &g[1], &g[2]);
  return g;
}

TEST_F(Properties_Test, OffsetAndGainWritesKeepAWhiteBalanceAppliedMeanwhile) {
  // The software white balance is applied from two sets of means by turns, and each balance
  // meets a write of a chroma offset (69, 70) or of one of the red, green and blue gains (72
  // to 74) that another thread has just started. Each balance changes the other offset or
  // the other two gains, and a write changes its own setting only, so whichever of the two
  // comes first they never end as they were before the balance.
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamCreateColourPipeline(device), 0);
  const BrcamColourPipeline* pipeline = device->pipeline.get();
  using Others = std::vector<double> (*)(const BrcamColourPipeline*);
  const struct {
    uint32_t id;
    int32_t raw;
    Others others;
  } writes[] = {
      {69, 20, [](const BrcamColourPipeline* p) { return std::vector{chroma_offsets(p)[1]}; }},
      {70, -15, [](const BrcamColourPipeline* p) { return std::vector{chroma_offsets(p)[0]}; }},
      {72, 130,
       [](const BrcamColourPipeline* p) {
         const auto g = digital_gains(p);
         return std::vector{g[1], g[2]};
       }},
      {73, 90,
       [](const BrcamColourPipeline* p) {
         const auto g = digital_gains(p);
         return std::vector{g[0], g[2]};
       }},
      {74, 110,
       [](const BrcamColourPipeline* p) {
         const auto g = digital_gains(p);
         return std::vector{g[0], g[1]};
       }},
  };
  const double means[2][3] = {{0.6, 0.5, 0.3}, {0.3, 0.45, 0.55}};
  const auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::abs(b[i]))) return false;
    return true;
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.id);
    // Turn n: the writer starts one write, and balance n follows at once.
    std::atomic<int> turn{-1}, started{-1}, written{-1}, refused{0};
    std::thread writer([&] {
      for (int last = -1;;) {
        int now;
        while ((now = turn.load()) == last) std::this_thread::yield();
        if (now < 0) return;
        started = now;
        if (BrcamDevSetProperty(device, write.id, write.raw, 0) != 0) refused += 1;
        written = last = now;
      }
    });
    int lost = 0, failed = 0;
    std::vector<double> before = write.others(pipeline);
    for (int n = 0; n < 2000; ++n) {
      turn = n;
      // The balance follows the start of the write closely. A yield, not a bare spin: with
      // the two threads on one processor, a bare spin kept the writer from running until the
      // spinning thread's time slice ran out, in every round.
      while (started != n) std::this_thread::yield();
      const double* m = means[n % 2];
      if (BrcamDevApplyDigitalWhiteBalance(device, m[0], m[1], m[2]) != 0) ++failed;
      while (written != n) std::this_thread::yield();
      std::vector<double> after = write.others(pipeline);
      if (same(after, before)) ++lost;
      before = std::move(after);
    }
    turn = -2;
    writer.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lost, 0);
  }
}

TEST_F(Properties_Test, CustomMatrixTakesEffectWhenItsIdIsSelected) {
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  float built_in[9], read[9];
  ASSERT_EQ(BrcamReadColourMatrix(device, built_in), 1);
  EXPECT_EQ(built_in[0], 5025 / 4096.0f);
  const float swap[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(BrcamLoadCustomMatrix(device, swap), 1);
  EXPECT_EQ(device->pipeline->settings.stale, 0);
  ASSERT_EQ(BrcamReadColourMatrix(device, read), 1);
  EXPECT_EQ(std::memcmp(read, built_in, sizeof read), 0);
  // Selected as it is (16), the swap comes back; through the colour stage (15), close to it.
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 16), 1);
  ASSERT_EQ(BrcamReadColourMatrix(device, read), 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(read[i], swap[i]) << i;
  ASSERT_EQ(BrcamWriteProperty(device, 65, 0, 15), 1);
  ASSERT_EQ(BrcamReadColourMatrix(device, read), 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(read[i], swap[i], 1.5 / 4096) << i;
}

TEST_F(Properties_Test, BrightnessContrastAndGammaOfTheCameraAreScaled) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xE2, 4096, 40, 409600);  // gamma
  node.set_property(0xE4, 65536, -65536, 65536);  // brightness
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 5, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 10000);
  ASSERT_EQ(BrcamDevQueryProperty(device, 0, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 10000);
  EXPECT_EQ(minimum, -10000);
  ASSERT_EQ(BrcamDevSetProperty(device, 5, 150, 0), 0);
  EXPECT_EQ(node.properties[0xE2].value, 6144);
  ASSERT_EQ(BrcamDevSetProperty(device, 0, -5000, 0), 0);
  EXPECT_EQ(node.properties[0xE4].value, -32768);
}

uint8_t host_entry(int i, double gamma, double contrast, double brightness) {
  const double p = 100 / gamma, k = std::pow(255.0, 1 - p);
  int64_t e = int64_t(brightness) * 256 / 10000 + i - 128;
  e = int64_t(contrast) * e / 100 + 128;
  if (e > 255) return 255;
  if (e < 0) return 0;
  return uint8_t(std::trunc(std::pow(double(e), p) * k));
}

TEST_F(Properties_Test, CameraWithoutBrightnessGetsTheHostTable) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  int32_t value = 1, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 0, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(minimum, -10000);
  EXPECT_EQ(maximum, 10000);
  EXPECT_EQ(flags, 0x80000000u);

  ASSERT_EQ(BrcamDevSetProperty(device, 1, 150, 0), 0);
  EXPECT_EQ(node.plain_lut[128], 128);
  EXPECT_EQ(node.plain_lut[0], 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(node.plain_lut[i], host_entry(i, 100, 150, 0)) << i;
  ASSERT_EQ(BrcamDevSetProperty(device, 5, 220, 0), 0);
  ASSERT_EQ(BrcamDevSetProperty(device, 0, 1500, 0), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(node.plain_lut[i], host_entry(i, 220, 150, 1500)) << i;
  ASSERT_EQ(BrcamDevQueryProperty(device, 1, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 150);
  ASSERT_EQ(BrcamDevQueryProperty(device, 5, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 220);
  EXPECT_EQ(maximum, 500);

  // A gamma below 1 has no table: refused, and the table stays as it was.
  uint8_t before[256];
  std::memcpy(before, node.plain_lut, 256);
  EXPECT_EQ(BrcamDevSetProperty(device, 5, 0, 0), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  EXPECT_EQ(std::memcmp(before, node.plain_lut, 256), 0);
}

TEST_F(Properties_Test, HostTableChangesOnTwoThreadsEndAsInOneOrTheOtherOrder) {
  // Two threads change the host table of a camera without brightness, contrast and gamma at
  // the same moment, round after round: two of the three parameters, or one and the camera
  // reset. Whichever comes first, the table the camera holds afterwards is the one the two
  // changes leave when made one after the other, in one order or in the other.
  camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  using Change = int (*)(BrcamDevice*);
  const Change brightness = [](BrcamDevice* d) { return BrcamDevSetProperty(d, 0, 1500, 0); };
  const Change contrast = [](BrcamDevice* d) { return BrcamDevSetProperty(d, 1, 150, 0); };
  const Change gamma = [](BrcamDevice* d) { return BrcamDevSetProperty(d, 5, 250, 0); };
  const Change reset = [](BrcamDevice* d) { return BrcamDevReset(d); };
  const struct {
    const char* name;
    Change one, two;
  } pairs[] = {{"brightness and contrast", brightness, contrast},
               {"contrast and gamma", contrast, gamma},
               {"brightness and gamma", brightness, gamma},
               {"contrast and the reset", contrast, reset}};
  // None of the three parameters at its reset value, so that every change shows.
  const auto start = [&] { return BrcamDevSetLutParameters(device, 180, 120, 800); };
  const auto table = [&](int form) {
    std::vector<uint8_t> held;
    driver.with_node(0, [&](auto& n) {
      if (form == 128) held.assign(n.plain_lut, n.plain_lut + 268);
      else held = n.packed_stream;
    });
    return held;
  };
  for (const int form : {128, 130}) {
    driver.with_node(0, [&](auto& n) {
      n.lut_kind = form;
      n.bit_depth = 10;
    });
    for (const auto& pair : pairs) {
      SCOPED_TRACE(testing::Message() << "form " << form << ", " << pair.name);
      ASSERT_EQ(start(), 0);
      ASSERT_GE(pair.one(device), 0);
      ASSERT_GE(pair.two(device), 0);
      const std::vector<uint8_t> one_first = table(form);
      ASSERT_EQ(start(), 0);
      ASSERT_GE(pair.two(device), 0);
      ASSERT_GE(pair.one(device), 0);
      const std::vector<uint8_t> two_first = table(form);

      // Round n: once both threads have seen it, both make their change.
      std::atomic<int> round{-1}, ready{0}, done{0}, failed{0};
      const auto run = [&](Change change) {
        for (int seen = -1;;) {
          int now;
          while ((now = round.load()) == seen) std::this_thread::yield();
          if (now < 0) return;
          seen = now;
          ready += 1;
          while (ready < 2) std::this_thread::yield();
          if (change(device) < 0) failed += 1;
          done += 1;
        }
      };
      std::thread first(run, pair.one), second(run, pair.two);
      int mixed = 0, unstarted = 0, first_mixed = -1;
      for (int n = 0; n < 300; ++n) {
        if (start() != 0) ++unstarted;
        ready = 0;
        done = 0;
        round = n;
        while (done < 2) std::this_thread::yield();
        const std::vector<uint8_t> after = table(form);
        if (after != one_first && after != two_first && mixed++ == 0) first_mixed = n;
      }
      round = -2;
      first.join();
      second.join();
      EXPECT_EQ(unstarted, 0);
      EXPECT_EQ(failed, 0);
      EXPECT_EQ(mixed, 0) << "first in round " << first_mixed;
    }
  }
}

// The packed stream built independently of the layer, from the description of its format.
std::vector<uint8_t> hand_packed(const std::vector<uint16_t>& table) {
  std::vector<uint8_t> out;
  size_t body = out.size();
  auto n = [&] { return (out.size() - body) % 64; };
  uint32_t b = 255, v = (~uint32_t(table[0] >> 8)) & 0xFF;
  size_t c = 0;
  while (c < table.size()) {
    if (n() == 63) out.push_back(0xFF);
    if ((c >> 8) != b) {
      b = uint32_t(c >> 8);
      out.push_back(0xFE);
      out.push_back(uint8_t(b));
      continue;
    }
    if ((table[c] >> 8) != v) {
      v = table[c] >> 8;
      out.push_back(0xFD);
      out.push_back(uint8_t(v));
      continue;
    }
    if (n() == 62) {
      out.push_back(0xFF);
      out.push_back(0xFF);
    }
    size_t r = 0;
    while (c + r < table.size() && (table[c + r] >> 8) == v && ((c + r) >> 8) == b &&
           n() + r + 1 + 2 <= 64)
      ++r;
    out.push_back(uint8_t(r));
    out.push_back(uint8_t(c));
    for (size_t i = 0; i < r; ++i) out.push_back(uint8_t(table[c + i]));
    c += r;
  }
  out.push_back(0xFB);
  return out;
}

TEST_F(Properties_Test, PackedTableStreamKeepsRunsAndPagesInsidePackets) {
  std::vector<uint16_t> table(4096);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t((i * 37) % 4096);
  const std::vector<uint8_t> stream =
      BrcamBuildPackedLutStream(table.data(), uint32_t(table.size()), nullptr, 0);
  EXPECT_EQ(stream, hand_packed(table));
  EXPECT_EQ(stream.back(), 0xFB);
  // Decode it again, checking that nothing crosses a 64-byte boundary.
  std::vector<int> decoded(table.size(), -1);
  size_t at = 0;
  uint32_t page = 0, value_page = 0;
  while (stream[at] != 0xFB) {
    const size_t packet = at / 64;
    const uint8_t marker = stream[at];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xFE || marker == 0xFD) {
      ASSERT_EQ((at + 1) / 64, packet) << "page pair split at " << at;
      (marker == 0xFE ? page : value_page) = stream[at + 1];
      at += 2;
      continue;
    }
    const uint32_t run = marker, low = stream[at + 1];
    ASSERT_EQ((at + 1 + run) / 64, packet) << "run split at " << at;
    for (uint32_t i = 0; i < run; ++i)
      decoded[page * 256 + low + i] = int(value_page << 8 | stream[at + 2 + i]);
    at += 2 + run;
  }
  for (size_t i = 0; i < table.size(); ++i) ASSERT_EQ(decoded[i], table[i]) << i;
  // With a header, and the stream that removes the table.
  const uint8_t header[3] = {1, 2, 3};
  const auto with_header = BrcamBuildPackedLutStream(table.data(), 1, header, 3);
  EXPECT_EQ(std::vector<uint8_t>(with_header.begin(), with_header.begin() + 7),
            (std::vector<uint8_t>{0xFC, 3, 0, 0, 1, 2, 3}));
  EXPECT_EQ(BrcamBuildPackedLutStream(nullptr, 0, nullptr, 0), std::vector<uint8_t>{0xFA});
}

TEST_F(Properties_Test, PackedHostTableIsBuiltForTheSensorDepthAndUploaded) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.lut_kind = 130;
  node.bit_depth = 10;
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->lut_form, 130u);
  ASSERT_EQ(BrcamDevSetLutParameters(device, 100, 100, 0), 0);
  std::vector<uint16_t> identity(1024);
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = uint16_t(i);
  const int32_t header[3] = {100, 100, 0};
  EXPECT_EQ(node.packed_stream,
            BrcamBuildPackedLutStream(identity.data(), 1024, header, sizeof header));
  int64_t gamma = 0, contrast = 0, brightness = 1;
  ASSERT_EQ(BrcamDevGetLutParameters(device, &gamma, &contrast, &brightness), 0);
  EXPECT_EQ(gamma, 100);
  EXPECT_EQ(brightness, 0);
  // A depth the packed table cannot hold is refused.
  driver.with_node(0, [](auto& n) { n.bit_depth = 8; });
  EXPECT_EQ(BrcamDevSetLutParameters(device, 100, 100, 0), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidPixelFormat);
  // Argument checks of the upload.
  const uint16_t entries[2] = {1, 2};
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 3, nullptr, 0), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, nullptr, 4, nullptr, 0), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 4, nullptr, 2), -22);
  EXPECT_EQ(BrcamDevUploadPackedLut(device, entries, 4, entries, 256), -22);
}

TEST_F(Properties_Test, ProcessingFlagsAndEnhancementModes) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.native_word = 24 | (1u << 27);
  node.format_word[0] = 24 | (1u << 27);
  node.enhancement_caps = 0x16;  // modes 1, 2 and 4
  node.descriptor_blob = Sim::brevant_descriptor({{2, {5, 0, 0, 0}}});
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  // Only what the device can honour is kept: no correction tables here.
  ASSERT_EQ(BrcamDevSetProperty(device, 109, 0, 0xFFFF), 0);
  EXPECT_EQ(device->processing_flags, 0xC00u);
  int32_t value = 0, minimum = 0, maximum = 0;
  uint32_t flags = 0;
  ASSERT_EQ(BrcamDevQueryProperty(device, 109, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(flags, 0x80000C00u);

  ASSERT_EQ(BrcamDevQueryProperty(device, 176, &minimum, &maximum, &value, &flags), 0);
  EXPECT_EQ(value, 1);  // bit 27 of the driver word turns mode 1 on
  EXPECT_EQ(minimum, 1);
  EXPECT_EQ(maximum, 4);
  ASSERT_EQ(BrcamDevSetProperty(device, 177, 4, 0), 0);
  EXPECT_EQ(device->still.enhancement, 4u);
  EXPECT_EQ(device->still.pending, 1u);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  EXPECT_EQ(BrcamDevSetProperty(device, 176, 2, 0), -16);
  EXPECT_EQ(BrcamDevSetProperty(device, 177, 2, 0), 0);
}

TEST_F(Properties_Test, ResetRestoresDefaultsAndIsRefusedWhileStreaming) {
  Sim::Sim_Brevant_Node& node = camera(0);
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(BrcamDevSetProperty(device, 2, 3000, 0), 0);
  ASSERT_EQ(BrcamDevSetProperty(device, 1, 150, 0), 0);
  BrcamFormat f;
  f.width = 32;
  f.height = 16;
  ASSERT_EQ(BrcamDevSetVideoFormat(device, f), 0);
  ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  EXPECT_EQ(BrcamResetDevice(device), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
  ASSERT_EQ(BrcamControlVideoStream(device, 0), 1);
  ASSERT_EQ(BrcamResetDevice(device), 1);
  EXPECT_EQ(driver.count(0, brcam_request::camera_reset), 1);
  int32_t value = -1;
  ASSERT_EQ(BrcamDevGetProperty(device, 2, &value, nullptr), 0);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(BrcamDevGetProperty(device, 3, &value, nullptr), 0);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(node.plain_lut[10], 10);  // linear table again
  EXPECT_EQ(device->video.width, 64);
}

TEST_F(Properties_Test, InterfaceConvertsUnitsAndTheFramePeriod) {
  Sim::Sim_Brevant_Node& node = camera(0);
  node.set_property(0xC7, 100, 50, 400);  // lens property with an inverted scale
  BrcamDevice* device = open();
  ASSERT_NE(device, nullptr);
  float value = 0, minimum = 0, maximum = 0;
  int flags = 0;
  ASSERT_EQ(BrcamReadProperty(device, 20, &value, &flags), 1);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_EQ(uint32_t(flags), 0x80000000u << 16);
  ASSERT_EQ(BrcamWriteProperty(device, 20, 0x30000, 12.5f), 1);
  EXPECT_EQ(node.properties[0x98].value, 12500);
  uint32_t sent[2];
  std::memcpy(sent, node.log.back().sent.data(), 8);
  EXPECT_EQ(sent[0], 3u);
  // 184 is frames per second from the frame period of 178 (50 ms).
  ASSERT_EQ(BrcamReadProperty(device, 184, &value, &flags), 1);
  EXPECT_FLOAT_EQ(value, 20.0f);
  ASSERT_EQ(BrcamWriteProperty(device, 184, 0, 40.0f), 1);
  EXPECT_EQ(node.properties[0xF9].value, 25000);
  float low = 0, high = 0, current = 0;
  ASSERT_EQ(BrcamQueryPropertyRange(device, 184, &low, &high, &current, &flags), 1);
  EXPECT_FLOAT_EQ(low, 1.0f);     // 1000 / 1000 ms
  EXPECT_FLOAT_EQ(high, 100.0f);  // 1000 / 10 ms
  EXPECT_FLOAT_EQ(current, 40.0f);
  // A rate or a period of 0 has no counterpart.
  EXPECT_EQ(BrcamWriteProperty(device, 184, 0, 0.0f), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  driver.with_node(0, [](auto& n) { n.properties[0xF9].value = 0; });
  EXPECT_EQ(BrcamReadProperty(device, 184, &value, &flags), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // The inverted lens property arrives with its ends exchanged.
  ASSERT_EQ(BrcamQueryPropertyRange(device, 21, &minimum, &maximum, &current, &flags), 1);
  EXPECT_FLOAT_EQ(minimum, BrcamPropertyRawToValue(21, 400));
  EXPECT_FLOAT_EQ(maximum, BrcamPropertyRawToValue(21, 50));
  EXPECT_GT(maximum, minimum);
}

}  // namespace
