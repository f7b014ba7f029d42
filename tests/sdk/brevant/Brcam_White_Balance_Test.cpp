// One-shot white balance of the camera's colour gains over frames grabbed from the simulated
// camera: four, three and two colour gains, quantised global gain, targets, and regions too
// dark or too bright.

#include <cmath>
#include <optional>
#include <vector>

#include "Brevant_Rig.h"

namespace {

// A red-first mosaic of 16-bit samples least significant byte first, 64 samples a row.
void mosaic(uint8_t* frame, size_t bytes, uint16_t red, uint16_t green, uint16_t blue) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const size_t pixel = i / 2, x = pixel % 64, y = pixel / 64;
    const uint16_t v = (y % 2 == 0) ? (x % 2 == 0 ? red : green) : (x % 2 == 0 ? green : blue);
    frame[i] = uint8_t(v);
    frame[i + 1] = uint8_t(v >> 8);
  }
}

class White_Balance_Test : public Brevant_Rig {
 protected:
  Sim::Sim_Brevant_Node& prepare() {
    Sim::Sim_Brevant_Node& node = camera(0);
    node.fill = [](uint8_t* frame, size_t bytes) { mosaic(frame, bytes, 0x0800, 0x0400, 0x0200); };
    return node;
  }
  BrcamDevice* start() {
    BrcamDevice* device = open();
    EXPECT_NE(device, nullptr);
    if (device) {
      EXPECT_EQ(BrcamControlVideoStream(device, 1), 1);
    }
    return device;
  }
  std::optional<int32_t> property(uint8_t number) {
    std::optional<int32_t> value;
    driver.with_node(0, [&](auto& n) {
      if (n.properties.count(number)) value = n.properties[number].value;
    });
    return value;
  }
};

// Means 8, 4, 4 and 2: average 4.5, greens (4 + 4 + 1) / 2 = 4.5.
TEST_F(White_Balance_Test, GainsFollowTheCamerasColourGains) {
  struct Case {
    const char* what;
    std::vector<uint8_t> missing;  // property requests the camera does not answer
    int32_t red, green_red, green_blue, blue;  // raw results, -1: not present
  };
  const Case cases[] = {
      {"four gains", {}, 2304, 4096, 4096, 9216},
      {"three gains: no 44", {0xA1}, 2304, 4096, -1, 9216},
      {"two gains: no 43, greens folded in", {0xA0}, 2304, -1, 4096, 9216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sim::Sim_Brevant_Node& node = prepare();
    for (uint8_t n : c.missing) node.properties.erase(n);
    BrcamDevice* device = start();
    ASSERT_EQ(BrcamWriteProperty(device, 69, 0, 10), 1);
    ASSERT_EQ(BrcamAutoWhiteBalanceOnce(device, 0, 2, 64, 46), 1);
    EXPECT_EQ(property(0x9F), c.red);
    EXPECT_EQ(property(0xA2), c.blue);
    EXPECT_EQ(property(0xA0).value_or(-1), c.green_red);
    EXPECT_EQ(property(0xA1).value_or(-1), c.green_blue);
    float offset = 1;
    int flags = 0;
    ASSERT_EQ(BrcamReadProperty(device, 69, &offset, &flags), 1);
    EXPECT_EQ(offset, 0) << "no software balance stays on top";
    close(device);
  }
}

// Quantised models realise global gain x colour gain in eighths up to 8 (whole steps above):
// the global gain takes the level nearest to the coarsest colour gain, and the colour gains
// are raised by half a step of it.
TEST_F(White_Balance_Test, QuantisedGainsTakeTheirSteps) {
  Sim::Sim_Brevant_Node& node = prepare();
  node.info[0] = 32;
  BrcamDevice* device = start();
  ASSERT_EQ(BrcamAutoWhiteBalanceOnce(device, 0, 2, 64, 46), 1);
  // Global and colour gains 1 (raw 4096); red 4.5 / 8 is the coarsest: 0.5625 x 1 lies
  // nearest to the level 5 / 8.
  const double red = 0.5625, global = (5.0 / 8) / red, half_step = 0.0625 / global;
  EXPECT_EQ(property(0x9E), BrcamPropertyValueToRaw(40, float(global)));
  EXPECT_EQ(property(0x9F), BrcamPropertyValueToRaw(41, float(red + half_step)));
  EXPECT_EQ(property(0xA0), BrcamPropertyValueToRaw(43, float(1 + half_step)));
  EXPECT_EQ(property(0xA2), BrcamPropertyValueToRaw(42, float(2.25 + half_step)));
}

TEST_F(White_Balance_Test, TargetsAndLevels) {
  prepare();
  BrcamDevice* device = start();
  std::vector<uint8_t> frame(64 * 48 * 2);
  mosaic(frame.data(), frame.size(), 0x0800, 0x0400, 0x0200);
  const auto red_to_green = [&](float target_red) {
    for (uint8_t n : {0x9F, 0xA0, 0xA1, 0xA2})
      driver.with_node(0, [&](auto& node) { node.properties[n].value = 4096; });
    EXPECT_EQ(BrcamComputeAutoWhiteBalance(device, frame.data(), 0, 2, 64, 46, target_red, 1), 0);
    return double(*property(0x9F)) / double(*property(0xA0));
  };
  const double neutral = red_to_green(1);
  EXPECT_NEAR(red_to_green(2) / neutral, 2.0, 0.01);
  EXPECT_EQ(BrcamComputeAutoWhiteBalance(device, frame.data(), 0, 2, 64, 46, NAN, 1), -22);
  EXPECT_EQ(BrcamDeviceLastError(device), BrcamInvalidParameter);

  struct Level {
    uint16_t sample;
    int result;
    uint32_t error;
  };
  for (const Level& l : {Level{0x0400, -11, BrcamRegionTooDark}, Level{0x0500, 0, 0},
                         Level{0xF000, -11, BrcamRegionTooBright}}) {
    SCOPED_TRACE(l.sample);
    mosaic(frame.data(), frame.size(), l.sample, l.sample, l.sample);
    driver.with_node(0, [&](auto& node) { node.properties[0x9F].value = 1234; });
    EXPECT_EQ(BrcamComputeAutoWhiteBalance(device, frame.data(), 0, 2, 64, 46, 1, 1), l.result);
    if (l.result < 0) {
      EXPECT_EQ(BrcamDeviceLastError(device), l.error);
      EXPECT_EQ(property(0x9F), 1234) << "nothing written";
    }
  }
  // Odd or empty regions are refused before any write.
  for (auto [x, width] : {std::pair{1, 10}, {0, 0}, {0, 63}}) {
    EXPECT_EQ(BrcamComputeAutoWhiteBalance(device, frame.data(), x, 2, width, 10, 1, 1), -22);
    EXPECT_EQ(BrcamDeviceLastError(device), BrcamRegionOutsideFrame);
  }
}

}  // namespace
