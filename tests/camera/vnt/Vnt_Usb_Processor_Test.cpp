// The VNT processor over the VNT library's own camera factory: a simulated IMX178 camera on
// the simulated USB bus is listed and opened through the real USB transport and sensor
// driver.

#include <gtest/gtest.h>

#include <memory>

#include "Vnt_Library_Factory_Test.h"
#include "sim/Sim_Vnt_Usb_Camera.h"

namespace {

class Vnt_Processor_Usb : public vnt_test::Vnt_Library_Factory_Test {
 protected:
  void SetUp() override { open_library("vnt_usb"); }
  void TearDown() override {
    close_library();
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.contexts_open(), 0);
  }

  std::unique_ptr<Sim::Sim_Vnt_Usb_Camera> camera;  // outlives the manager's use of it
};

}  // namespace

TEST_F(Vnt_Processor_Usb, lists_and_opens_an_imx178_camera_on_usb) {
  Sim::Vnt_Usb_Setup setup;
  setup.magic = 0xAA220004;  // board 104
  setup.sensor_type = 17;
  setup.identity.serial = "USB-IMX178";
  setup.identity.friendly_name = "IMX178 camera";
  setup.identity.product_name = "VNT-C29A";
  camera = std::make_unique<Sim::Sim_Vnt_Usb_Camera>(setup);
  bus.plug(*camera);

  Orvix::vnt_Processor& p = make();
  ASSERT_EQ(p.count_cameras(), 1);
  EXPECT_EQ(p.camera_name(0), "IMX178 camera");
  p.open_camera(0);
  EXPECT_TRUE(p.is_open());
  EXPECT_EQ(p.get_camera_name(), "IMX178 camera");
  uint16_t width = 0, height = 0;
  p.get_max_frame_size(width, height);
  EXPECT_EQ(width, 3072);
  EXPECT_EQ(height, 2048);
  // Opening set the sensor up through the camera's vendor requests.
  EXPECT_GT(camera->count(0xD0), 0);
  EXPECT_EQ(camera->sensor_reg(0x3004), 0x01);
  p.close_camera();
}
