// The measuring region and the one-shot exposure, gain and iris steps over frames grabbed from
// the simulated camera, and over frames of the test's own for the iris, which has no call of
// its own in the interface.

#include <vector>

#include "Brevant_Rig.h"
#include "sdk/brevant/pipeline/Brcam_Region.h"

namespace {

// Every sample of a 64 x 48 16-bit frame at one level, least significant byte first.
void flat_fill(uint8_t* frame, size_t bytes, uint16_t level) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    frame[i] = uint8_t(level);
    frame[i + 1] = uint8_t(level >> 8);
  }
}

class Region_Test : public Brevant_Rig {
 protected:
  void SetUp() override {
    Brevant_Rig::SetUp();
    node = &camera(0);
    device = open();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(BrcamControlVideoStream(device, 1), 1);
  }
  void level(uint16_t value) {
    driver.with_node(0, [&](auto& n) {
      n.fill = [value](uint8_t* frame, size_t bytes) { flat_fill(frame, bytes, value); };
    });
  }
  int32_t property(uint8_t number) {
    int32_t value = 0;
    driver.with_node(0, [&](auto& n) { value = n.properties[number].value; });
    return value;
  }
  void set(uint8_t number, int32_t value, int32_t minimum, int32_t maximum) {
    driver.with_node(0, [&](auto& n) { n.set_property(number, value, minimum, maximum); });
  }
  Sim::Sim_Brevant_Node* node = nullptr;
  BrcamDevice* device = nullptr;
};

TEST_F(Region_Test, ExposureAndGainSteps) {
  struct Case {
    const char* what;
    bool gain;
    uint16_t level;  // high byte: the measured level
    uint8_t target;
    int32_t value, minimum, maximum, limit;
    int32_t wanted;
  };
  const Case cases[] = {
      {"exposure doubles", false, 0x4000, 128, 1000, 10, 1000000, 500000, 2000},
      {"exposure halves", false, 0x4000, 32, 1000, 10, 1000000, 500000, 500},
      {"a black region grows by a fifth", false, 0, 100, 1000, 10, 1000000, 500000, 1200},
      {"a black region from 1 starts at 2", false, 0, 100, 1, 0, 1000000, 500000, 2},
      {"at 1 with ratio 1 the value stays", false, 0x4000, 64, 1, 0, 1000000, 500000, 1},
      {"property 107 caps the exposure", false, 0x0100, 255, 1000, 10, 1000000, 30000, 30000},
      {"a product past 32 bits stays in range", false, 0, 255, 2000000000, 10, 2100000000,
       2100000000, 2100000000},
      {"the minimum holds", false, 0xFF00, 1, 1000, 600, 1000000, 500000, 600},
      {"gain doubles", true, 0x4000, 128, 300, 0, 1000, 0, 600},
      {"gain 0 counts as 1", true, 0x4000, 128, 0, 0, 1000, 0, 2},
      {"gain 0 with ratio below 1", true, 0x4000, 16, 0, 0, 1000, 0, 0},
      {"the gain's maximum holds", true, 0x0100, 255, 300, 0, 1000, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    level(c.level);
    if (c.gain) {
      set(0x9E, c.value, c.minimum, c.maximum);
      ASSERT_EQ(BrcamAutoGainOnce(device, c.target, 0, 2, 64, 46), 1);
      EXPECT_EQ(property(0x9E), c.wanted);
    } else {
      set(0x98, c.value, c.minimum, c.maximum);
      set(0xEF, c.limit, 0, c.limit);
      ASSERT_EQ(BrcamAutoExposureOnce(device, c.target, 0, 2, 64, 46), 1);
      EXPECT_EQ(property(0x98), c.wanted);
    }
  }
}

// A refused region changes nothing on the camera and leaves its error.
TEST_F(Region_Test, RegionsOutsideTheFrameAreRefused) {
  level(0x4000);
  struct Case {
    int x, y, width, height;
  };
  for (const Case& c : {Case{-1, 2, 10, 10}, Case{0, -2, 10, 10}, Case{60, 2, 5, 10},
                        Case{0, 40, 10, 9}, Case{0, 2, 0, 10}, Case{0, 2, 10, -3},
                        Case{2147483000, 2, 2000, 10}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    EXPECT_EQ(BrcamAutoExposureOnce(device, 200, c.x, c.y, c.width, c.height), 0);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamRegionOutsideFrame);
    EXPECT_EQ(property(0x98), 10000);
  }
  BrcamRegion region;
  EXPECT_EQ(BrcamSetupRegion(device, false, &region, 0, 0, 4, 4, -1), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);
  // The margin shrinks the region at the frame's edges.
  ASSERT_EQ(BrcamSetupRegion(device, false, &region, 0, 1, 64, 48 - 1, 2), 0);
  EXPECT_EQ(region.x, 2u);
  EXPECT_EQ(region.y, 2u);
  EXPECT_EQ(region.width, 60u);
  EXPECT_EQ(region.height, 44u);
  EXPECT_EQ(region.frame_width, 64u);
  EXPECT_EQ(region.msb_second, 1u) << "code 24 is least significant byte first";
  // A failed property access: 22 and nothing set.
  driver.with_node(0, [](auto& n) { n.properties.erase(0x9E); });
  EXPECT_EQ(BrcamAutoGainOnce(device, 200, 0, 2, 64, 46), 0);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamDriverFailed);
}

// The channel sums read the high byte of each sample of a cell; an odd region at the frame's
// edge reads nothing past it.
TEST_F(Region_Test, ChannelSumsReadTheHighBytes) {
  for (uint32_t msb : {0u, 1u}) {
    SCOPED_TRACE(msb);
    BrcamRegion region{6, 4, 1, msb, 3, 1, 3, 3};
    std::vector<uint8_t> frame(6 * 4 * 2);
    for (size_t i = 0; i < 24; ++i) {
      frame[2 * i + msb] = uint8_t(i + 1);
      frame[2 * i + 1 - msb] = 0xEE;
    }
    uint64_t sums[4];
    BrcamRegionChannelSums(region, frame.data(), sums);
    // Cells from (3, 1): rows 1, 3 to sums 0, 1; rows 2 (and 4, absent) to sums 2, 3.
    EXPECT_EQ(sums[0], uint64_t(10 + 12 + 22 + 24));
    EXPECT_EQ(sums[1], uint64_t(11 + 23));
    EXPECT_EQ(sums[2], uint64_t(16 + 18));
    EXPECT_EQ(sums[3], uint64_t(17));
  }
}

// The iris moves by the square root of the inverse ratio; 0 stays.
TEST_F(Region_Test, IrisStep) {
  std::vector<uint8_t> frame(64 * 48 * 2);
  flat_fill(frame.data(), frame.size(), 0x1000);  // level 16
  struct Case {
    uint8_t target;
    int32_t value, wanted;
  };
  for (const Case& c : {Case{64, 100, 50}, Case{4, 100, 200}, Case{4, 0, 0}, Case{1, 200, 255}}) {
    SCOPED_TRACE(c.target);
    set(0xC7, c.value, 0, 255);
    ASSERT_EQ(BrcamComputeAutoIris(device, c.target, frame.data(), 0, 0, 64, 48), 0);
    EXPECT_EQ(property(0xC7), c.wanted);
  }
}

}  // namespace
