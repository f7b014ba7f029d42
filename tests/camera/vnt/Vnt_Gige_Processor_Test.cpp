// The VNT processor over the VNT library's own camera factory on the private GigE test
// network: a simulated IMX178 camera on GigE board 201 is found by broadcast, listed and
// opened through the real GigE transport and sensor driver.

#include <gtest/gtest.h>

#include "Vnt_Library_Factory_Test.h"
#include "sim/Sim_Vnt_Gige_Camera.h"
#include "sim/Sim_Vnt_Gige_Network.h"

namespace {

// As for the USB camera, with an empty simulated USB bus installed.
class Vnt_Processor_Gige : public vnt_test::Vnt_Library_Factory_Test {
 protected:
  void SetUp() override {
    const Sim::Gige_Test_Network& net = Sim::Gige_Test_Network::get();
    if (!net.available()) GTEST_SKIP() << net.reason();
    open_library("vnt_gige");
    set_up = true;
  }
  void TearDown() override {
    if (set_up) close_library();
  }

  bool set_up = false;
};

}  // namespace

TEST_F(Vnt_Processor_Gige, lists_and_opens_an_imx178_camera_on_gige) {
  Sim::Vnt_Gige_Setup setup;
  setup.magic = 0xAA310003;  // board 201
  setup.sensor_type = 17;
  setup.serial = "GIGE-IMX178";
  setup.user_name = "IMX178 on GigE";
  Sim::Sim_Vnt_Gige_Camera camera(Sim::Gige_Test_Network::get().place(setup, 0));

  Orvix::vnt_Processor& p = make();
  ASSERT_EQ(p.count_cameras(), 1);
  EXPECT_EQ(p.camera_name(0), "IMX178 on GigE");
  p.open_camera(0);
  EXPECT_TRUE(p.is_open());
  EXPECT_TRUE(camera.controlled());
  uint16_t width = 0, height = 0;
  p.get_max_frame_size(width, height);
  EXPECT_EQ(width, 3072);
  EXPECT_EQ(height, 2048);
  // Opening set the sensor up through the camera's vendor commands.
  EXPECT_GT(camera.count(vnt::gvcp::sensor_write), 0);
  EXPECT_EQ(camera.sensor_reg(0x3004), 0x01);
  p.close_camera();
}
