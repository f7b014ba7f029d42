// The connection dialog over the program's family table with a camera of the stand-in Helion
// library: listed under its family, asked for its sensor type, connected with the family's
// one format and size, and handed over open, ready to take an exposure.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>

#include <memory>
#include <string>
#include <vector>

#include "Connection_Rig.h"
#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/helion/helion_Processor.h"
#include "sim/helion/Sim_Helion.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

class Helion_Connection : public Connection_Test {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    Sim_Helion::reset();
  }
  void TearDown() override {
    Sim_Helion::reset();
    Connection_Test::TearDown();
  }
  // Only the Helion family of the program's table: no other slot reaches a device.
  static Camera_Family_Table families() {
    Camera_Family_Table t = standard_camera_families();
    for (int code = 0; code < camera_family_count; ++code)
      if (code != 7 && !t[static_cast<size_t>(code)].placeholder)
        t[static_cast<size_t>(code)].make = nullptr;
    return t;
  }
};

TEST_F(Helion_Connection, StandInCameraIsListedAskedForItsSensorAndConnected) {
  Sim_Helion::Camera record;
  record.name = "Morane 320E";
  record.colour_type = 2;
  Sim_Helion::add_camera(record);
  seam->script_sensor_types({0});  // AUTO: the library says colour

  run(families(), [&](UI__Camera_Connection& d) {
    const Lines cameras = camera_lines(d);
    ASSERT_EQ(cameras.size(), 1u) << testing::PrintToString(cameras);
    EXPECT_NE(cameras[0].find("Morane 320E"), std::string::npos) << cameras[0];
    choose_camera(d, 0);
    EXPECT_EQ(items(d.format_control()), Lines{"COLOUR 16-Bit"});
    choose_format(d, 0);
    ASSERT_EQ(items(d.resolution_control()).size(), 1u);
    choose_resolution(d, 0);
    ASSERT_TRUE(d.connect_control()->IsEnabled());
    press_connect(d);
  });
  EXPECT_FALSE(outcome.cancelled);
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  auto* helion = dynamic_cast<Orvix::helion_Processor*>(p.get());
  ASSERT_NE(helion, nullptr);
  EXPECT_TRUE(helion->is_open());
  EXPECT_EQ(p->get_camera_kind(), Orvix::kind_morane);
  EXPECT_EQ(outcome.monitor_class, 3);
  EXPECT_TRUE(p->is_colour_format());
  EXPECT_EQ(p->get_bayer_pattern(), 0);

  // One exposure of the connected camera, at the size the dialog chose.
  Capture_State state;
  state.exposure = 5;
  p->set_capture_state(&state);
  uint16_t width = 0, height = 0;
  p->get_frame_size(width, height);
  ASSERT_GT(width, 0);
  std::vector<uint16_t> frame(size_t{width} * height, 0);
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[1], Sim_Helion::pattern(1, 0));
  p->close_camera();
  EXPECT_FALSE(Sim_Helion::camera(0).connected);
}

}  // namespace
}  // namespace connection_test
