// A simulated IMX178 camera on GigE board 201 through the whole library: the exported
// functions over the library's own camera factory, which finds it by broadcast beside a
// USB camera, the sensor programmed over the command channel, its frames streamed over
// GVSP; and a session that loses the camera and finds it again through the keep-alive.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Vnt_Gige_Rig.h"
#include "Vnt_Session_Rig.h"
#include "Vnt_Test_Support.h"
#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libVNTCameraSDK/src/CameraApi.h"
#include "libVNTCameraSDK/src/GigeCameraFactory.h"
#include "libVNTCameraSDK/src/QSCameraMgr.h"

using namespace vnt;
using namespace gige_test;

namespace {

Sim::Vnt_Gige_Setup imx178(const std::string& serial) {
  Sim::Vnt_Gige_Setup setup;
  setup.magic = 0xAA310003;  // board 201
  setup.sensor_type = 17;
  setup.serial = serial;
  setup.user_name = "IMX178 on GigE";
  setup.frame_interval_us = 20000;
  // Neutral image processing, so that only the sensor's default white balance changes the
  // camera's pattern.
  setup.block = neutral_image_block();
  return setup;
}

uint16_t reg16(Sim::Sim_Vnt_Gige_Camera& camera, uint16_t low) {
  return static_cast<uint16_t>(camera.sensor_reg(low) | camera.sensor_reg(low + 1) << 8);
}

}  // namespace

TEST(Vnt_Gige_End_To_End, an_imx178_camera_is_listed_opened_and_streams_its_pattern) {
  VNT_NEEDS_GIGE_NETWORK();
  Working_Folder folder;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed(bus);
  Sim::Vnt_Usb_Setup usb;
  usb.magic = vnt_magic(104);
  usb.sensor_type = 17;
  usb.identity.serial = "USB-0001";
  Sim::Sim_Vnt_Usb_Camera usb_camera(usb);
  bus.plug(usb_camera);
  Sim::Sim_Vnt_Gige_Camera camera(net().place(imx178("GIGE-178"), 0));
  DestroyCameraManager();
  const Camera_Factory_Maker previous = SetCameraFactoryMaker(nullptr);

  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 2);
  VNT_CAMERA_INFO info{};
  ASSERT_EQ(VNTGetCameraInfo(&info, 1), VNT_SUCCESS);  // after the USB camera
  EXPECT_STREQ(info.SerialNumber, "GIGE-178");
  EXPECT_STREQ(info.FriendlyName, "IMX178 on GigE");
  EXPECT_STREQ(info.PortType, "GigE 1000M Full");
  const int id = info.CameraID;
  ASSERT_EQ(VNTOpenCamera(id), VNT_SUCCESS);
  EXPECT_TRUE(camera.controlled());
  VNT_CAMERA_PROPERTY property{};
  ASSERT_EQ(VNTGetCameraProperty(id, &property), VNT_SUCCESS);
  EXPECT_EQ(property.MaxWidth, 3072);
  EXPECT_EQ(property.MaxHeight, 2048);

  ASSERT_EQ(VNTSetROIFormat(id, 64, 32, 64, 32, 1), VNT_SUCCESS);
  ASSERT_EQ(VNTSetOutputImageType(id, VNT_IMG_RAW8), VNT_SUCCESS);
  ASSERT_EQ(VNTStartVideoCapture(id), VNT_SUCCESS);
  // The sensor's window and the FPGA's frame, over the command channel.
  EXPECT_EQ(reg16(camera, 0x31A0), 64);
  EXPECT_EQ(reg16(camera, 0x31A2), 32);
  EXPECT_EQ(camera.fpga_reg(6), 64u);
  EXPECT_EQ(camera.fpga_reg(7), 32u);
  EXPECT_EQ(camera.fpga_reg(15) & 0xC0, 0xC0u);  // capturing
  EXPECT_EQ(camera.sensor_reg(0x3000), 0);      // operating
  EXPECT_EQ(camera.reg(gvcp::packet_size), 9000u);

  long gains[3] = {0, 0, 0};
  const VNT_CONTROL_TYPE channels[3] = {VNT_WB_R, VNT_WB_G, VNT_WB_B};
  for (int c = 0; c < 3; ++c) {
    int automatic = -1;
    ASSERT_EQ(VNTGetControlValue(id, channels[c], &gains[c], &automatic), VNT_SUCCESS);
  }
  std::vector<uint8_t> image(64 * 32 * 4, 0);
  int frames = 0;
  for (int i = 0; i < 50 && frames < 3; ++i) {
    if (VNTGetVideoData(id, image.data(), static_cast<long>(image.size()), 1000) != VNT_SUCCESS)
      continue;
    ++frames;
    // The first byte is a green site, gain 1: where this frame's pattern starts.
    const std::vector<uint8_t> frame(image.begin(), image.begin() + 64 * 32);
    EXPECT_EQ(frame, balanced_pattern(image[0], 64, 32, static_cast<int>(gains[0]),
                                      static_cast<int>(gains[1]), static_cast<int>(gains[2])));
  }
  EXPECT_EQ(frames, 3);
  int dropped = -1;
  EXPECT_EQ(VNTGetDroppedFrames(id, &dropped), VNT_SUCCESS);
  EXPECT_GE(dropped, 0);

  ASSERT_EQ(VNTStopVideoCapture(id), VNT_SUCCESS);
  ASSERT_EQ(VNTCloseCamera(id), VNT_SUCCESS);
  EXPECT_FALSE(camera.controlled());
  EXPECT_EQ(camera.sensor_reg(0x3000), 7);  // the sensor stopped

  DestroyCameraManager();
  SetCameraFactoryMaker(previous);
  EXPECT_EQ(bus.handles_open(), 0);
}

TEST(Vnt_Gige_End_To_End, a_lost_camera_is_found_again_through_the_keep_alive) {
  VNT_NEEDS_GIGE_NETWORK();
  Working_Folder folder;
  Sim::Sim_Vnt_Gige_Camera camera(net().place(imx178("GIGE-LOST"), 0));
  Gige_Timing timing = Sim::short_gige_timing();
  timing.command_ms = 150;
  timing.heartbeat_ms = 50;
  timing.heartbeat_timeout_ms = 500;  // the camera frees itself soon after it was lost
  {
    QSCameraMgr manager(std::make_unique<CGigeCameraFactory>(net().options(nullptr, timing)), 20);
    int32_t count = 0;
    ASSERT_EQ(manager.CameraEnumerateDevice(&count), 0);
    ASSERT_EQ(count, 1);
    CameraControl* session = nullptr;
    ASSERT_EQ(manager.CameraInitEx(&session, 0, -1, -1), 0);
    ASSERT_NE(session, nullptr);
    CameraControl& s = *session;
    ResolutionDesc small{};
    small.index = 255;
    small.fovWidth = small.width = 64;
    small.fovHeight = small.height = 32;
    ASSERT_EQ(s.CameraSetResolutionEx(&small), 0);
    ASSERT_EQ(s.CameraPlay(), 0);
    const auto frame = [&](int32_t wait_ms) {
      CFrameBuffer* raw = nullptr;
      if (s.CameraGetRawImageBuffer(&raw, wait_ms) != 0) return false;
      s.CameraReleaseImageBuffer(raw);
      return true;
    };
    ASSERT_TRUE(frame(5000));

    Vnt_Log_Capture log;
    // The camera stops answering: its heartbeats fail and the stream is lost.
    camera.set_silent(true);
    ASSERT_TRUE(eventually(
        [&] {
          frame(20);
          return s.IsLost();
        },
        kPatience));
    EXPECT_FALSE(s.HasDevice());

    camera.set_silent(false);
    ASSERT_TRUE(eventually([&] { return !s.IsLost(); }, kPatience));
    EXPECT_TRUE(s.HasDevice());
    EXPECT_TRUE(eventually([&] { return frame(100); }, kPatience));
    EXPECT_GE(log.count("attach successfully, device SN GIGE-LOST"), 1u);
    manager.CameraDevUnInit(session);
  }
  EXPECT_FALSE(camera.controlled());
}
