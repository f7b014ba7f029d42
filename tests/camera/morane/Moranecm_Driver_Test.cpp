// The Morane processor over the real driver and a simulated camera on the simulated USB bus:
// listed, named, opened, its sensor size and temperature read, one binned exposure grabbed
// pixel for pixel, the shutter moved and the camera closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Capture_State.h"
#include "camera/morane/moranecm_Processor.h"
#include "sdk/morane/Morane_Test_Support.h"

namespace {

using Moranecm_Driver = Morane_Test;

// Passes at once: the driver's own waits run on the fixture's virtual clock.
class Instant_Wait final : public Orvix::Exposure_Wait {
 public:
  std::vector<int32_t> waits;
  void arm() override {}
  bool wait(int32_t ms) override {
    waits.push_back(ms);
    return false;
  }
  void cancel() override {}
};

TEST_F(Moranecm_Driver, SimulatedCameraOpensExposesAndDownloads) {
  Sim::Sim_Morane_Camera& sim = plug(2, 0xDF2C);
  sim.identity.pixels_x = 64;
  sim.identity.pixels_y = 48;
  Capture_State state;
  uint16_t maximum = 0, minimum = 0;
  auto wait = std::make_unique<Instant_Wait>();
  Instant_Wait* clock_of_grab = wait.get();
  auto p = std::make_unique<Orvix::moranecm_Processor>(Orvix::Morane_Lister{}, std::move(wait));
  p->set_capture_state(&state);
  p->set_camera_kind(Orvix::kind_morane);
  p->set_minmax_targets(&maximum, &minimum);

  ASSERT_EQ(p->count_cameras(), 1);
  EXPECT_EQ(p->camera_name(0), "Morane 314L");
  ASSERT_NO_THROW(p->open_camera(0));
  EXPECT_TRUE(p->is_open());
  p->build_format_list();
  p->build_resolution_list();
  uint16_t w = 0, h = 0;
  p->get_resolution(0, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_NE(p->poll_control_value(Orvix::moranecm_Processor::id_temperature), -9999);

  p->set_frame_size(64, 48, 2);
  state.exposure = 250;
  std::vector<uint16_t> frame(32 * 24, 0);
  ASSERT_NO_THROW(p->grab_frame_16bit(frame.data()));
  EXPECT_EQ(clock_of_grab->waits, std::vector<int32_t>{250});
  uint16_t lo = 65535, hi = 0;
  for (unsigned y = 0; y < 24; ++y)
    for (unsigned x = 0; x < 32; ++x) {
      const uint16_t expected = Sim::Sim_Morane_Camera::pattern(x, y);
      ASSERT_EQ(frame[y * 32 + x], expected) << x << "," << y;
      lo = std::min(lo, expected);
      hi = std::max(hi, expected);
    }
  EXPECT_EQ(minimum, lo);
  EXPECT_EQ(maximum, hi);
  EXPECT_TRUE(sim.protocol_errors.empty()) << testing::PrintToString(sim.protocol_errors);

  p->set_control(Orvix::moranecm_Processor::id_shutter, 1);
  EXPECT_FALSE(sim.shutter_words.empty());
  p->close_camera();
  EXPECT_FALSE(p->is_open());

  p.reset();
  // Empties the family's table, so no camera object holds the simulated device any more.
  Orvix::moranecm_Processor([](MoraneCamera**, int) { return 0; }, std::make_unique<Instant_Wait>())
      .count_cameras();
  EXPECT_EQ(Orvix::moranecm_Processor::table_entry(0), nullptr);
}

// The program built with the placeholder device data: the user is told why the camera does
// not open, and the camera got nothing.
TEST_F(Moranecm_Driver, ACameraWhoseBridgeFirmwareIsNotShippedIsRefusedWithTheReason) {
  use_built_in_device_data();
  Sim::Sim_Morane_Camera& sim = plug(3, 0xDF2E);
  auto p = std::make_unique<Orvix::moranecm_Processor>(Orvix::Morane_Lister{},
                                                       std::make_unique<Instant_Wait>());
  ASSERT_EQ(p->count_cameras(), 1);
  std::string thrown;
  try {
    p->open_camera(0);
  } catch (const std::runtime_error& e) {
    thrown = e.what();
  }
  EXPECT_EQ(thrown,
            "Unable to connect to the camera - The camera maker's bridge firmware is not shipped "
            "with this program");
  EXPECT_FALSE(p->is_open());
  EXPECT_TRUE(sim.wire.empty());

  p.reset();
  Orvix::moranecm_Processor([](MoraneCamera**, int) { return 0; }, std::make_unique<Instant_Wait>())
      .count_cameras();
  EXPECT_EQ(Orvix::moranecm_Processor::table_entry(0), nullptr);
}

}  // namespace
