// The VNT processor over the VNT library's own camera factory on the private GigE test
// network: a simulated IMX178 camera on GigE board 201 is found by broadcast, listed and
// opened through the real GigE transport and sensor driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Vnt_Processor_Rig.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/CameraFactory.h"
#include "libVNTCameraSDK/src/Vnt_Log.h"
#include "sim/Sim_Usb_Bus.h"
#include "sim/Sim_Vnt_Gige_Camera.h"
#include "sim/Sim_Vnt_Gige_Network.h"
#include "support/Test_Home.h"

namespace {

void quiet_sink(const char*) {}

// As for the USB camera: the process-wide camera manager is made by the library's built-in
// factory (with an empty simulated USB bus installed) in a working folder of its own, and
// ends with the fixture.
class Vnt_Processor_Gige : public ::testing::Test {
 protected:
  void SetUp() override {
    const Sim::Gige_Test_Network& net = Sim::Gige_Test_Network::get();
    if (!net.available()) GTEST_SKIP() << net.reason();
    previous_folder = std::filesystem::current_path();
    std::string pattern = test_home() + "/vnt_gige_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::current_path(folder);
    previous_sink = vnt::set_log_sink(&quiet_sink);
    vnt::DestroyCameraManager();
    previous_maker = vnt::SetCameraFactoryMaker(nullptr);
    set_up = true;
  }
  void TearDown() override {
    if (!set_up) return;
    processor.reset();
    const int count = VNTGetNumOfConnectedCameras();
    for (int i = 0; i < count; ++i) {
      VNT_CAMERA_INFO info{};
      if (VNTGetCameraInfo(&info, i) == VNT_SUCCESS) VNTCloseCamera(info.CameraID);
    }
    vnt::DestroyCameraManager();
    vnt::SetCameraFactoryMaker(previous_maker);
    vnt::set_log_sink(previous_sink);
    std::filesystem::current_path(previous_folder);
    std::filesystem::remove_all(folder);
  }

  Orvix::vnt_Processor& make() {
    auto clock = countdown_clock;
    processor = std::make_unique<Orvix::vnt_Processor>(
        [clock] { return std::make_unique<vnt_test::Fake_Countdown>(clock); });
    processor->set_capture_state(&state);
    processor->set_event_target(&events);
    processor->set_lookup_table(&tables);
    processor->set_camera_kind(Orvix::kind_vantor);
    return *processor;
  }

  bool set_up = false;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  std::filesystem::path previous_folder, folder;
  vnt::Log_Sink previous_sink = nullptr;
  vnt::Camera_Factory_Maker previous_maker = nullptr;
  Capture_State state;
  vnt_test::Event_Recorder events;
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  std::shared_ptr<vnt_test::Fake_Countdown::Clock> countdown_clock =
      std::make_shared<vnt_test::Fake_Countdown::Clock>();
  std::unique_ptr<Orvix::vnt_Processor> processor;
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
