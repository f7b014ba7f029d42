/*
 * Takes one full-frame, unbinned image for each family number from 1 to 5 on a plugged simulated
 * device, with the frame size read from the opened camera's capabilities. An image alone is not
 * enough: the simulator's protocol_errors must also be empty at the end.
 */
#include "Morane_Test_Support.h"

namespace {

class Smoke : public Morane_Test, public ::testing::WithParamInterface<int> {};

TEST_P(Smoke, OpensAndTakesAnImage) {
  const int family = GetParam();
  auto& sim = plug(family, product_of_family(family));
  MoraneCamera& camera = opened(sim);
  MoraneCapabilities caps;
  ASSERT_TRUE(camera.getCapabilitiesRecord(nullptr, nullptr, &caps));
  const unsigned w = static_cast<unsigned>(caps.pixelCountX), h = static_cast<unsigned>(caps.pixelCountY);
  std::vector<uint16_t> image(camera.imageWidth(w, 1) * camera.imageHeight(h, 1));
  // Family 4 is read without a startExposure before it, by a readCCD call with a seventh argument.
  if (family != 4) {
    ASSERT_TRUE(camera.startExposure(false)) << camera.getLastError();
    ASSERT_TRUE(camera.readCCD(0, 0, w, h, 1, 1)) << camera.getLastError();
  } else {
    ASSERT_TRUE(camera.readCCD(0, 0, w, h, 1, 1, 0.01)) << camera.getLastError();
  }
  ASSERT_TRUE(camera.getImage(image.data(), static_cast<int>(image.size()))) << camera.getLastError();
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);
  camera.close();
}

INSTANTIATE_TEST_SUITE_P(Families, Smoke, ::testing::Values(1, 2, 3, 4, 5));

}  // namespace
