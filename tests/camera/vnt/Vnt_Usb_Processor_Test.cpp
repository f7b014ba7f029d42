// The VNT processor over the VNT library's own camera factory: a simulated IMX178 camera on
// the simulated USB bus is listed and opened through the real USB transport and sensor
// driver.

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
#include "sim/Sim_Vnt_Usb_Camera.h"
#include "support/Test_Home.h"

namespace {

void quiet_sink(const char*) {}

// The process-wide camera manager is made by the library's built-in factory while the
// simulated USB bus is installed, in a working folder of its own; the manager and the folder
// end with the fixture, and the factory the other tests use is put back.
class Vnt_Processor_Usb : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_folder = std::filesystem::current_path();
    std::string pattern = test_home() + "/vnt_usb_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::filesystem::current_path(folder);
    previous_sink = vnt::set_log_sink(&quiet_sink);
    vnt::DestroyCameraManager();
    previous_maker = vnt::SetCameraFactoryMaker(nullptr);
  }
  void TearDown() override {
    processor.reset();
    // Every session ends before the manager that made it.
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
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.contexts_open(), 0);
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

  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  std::unique_ptr<Sim::Sim_Vnt_Usb_Camera> camera;  // outlives the manager's use of it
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
