// An onsemi sensor over the library's USB transport and a simulated camera on the simulated
// bus: an AR0134 on board 300 passes its chip probe, its mode goes out as vendor requests, and
// a frame of the window arrives with the camera's pattern.

#include <gtest/gtest.h>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"

using namespace vnt;

TEST(Vnt_Onsemi_Usb_End_To_End, an_ar0134_passes_its_probe_sets_up_its_mode_and_delivers_a_frame) {
  Working_Folder folder;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed(bus);
  Sim::Vnt_Usb_Setup setup;
  setup.magic = vnt_magic(300);
  setup.sensor_type = 11;
  setup.identity_word = 0x2201;  // the design board 300 boots by itself
  setup.identity.serial = "AR-0001";
  Sim::Sim_Vnt_Usb_Camera camera(setup);
  camera.set_sensor_reg(0x3000, 0x2406);  // the chip's identifier
  bus.plug(camera);
  {
    QSCameraMgr manager(std::make_unique<CLibUsbCameraFactory>(), 3);
    int32_t count = 0;
    ASSERT_EQ(manager.CameraEnumerateDevice(&count), 0);
    ASSERT_EQ(count, 1);
    CameraControl* session = nullptr;
    ASSERT_EQ(manager.CameraInitEx(&session, 0, -1, -1), 0);
    ASSERT_NE(session, nullptr);
    ResolutionDesc small{};
    small.index = 255;
    small.fovWidth = small.width = 64;
    small.fovHeight = small.height = 32;
    ASSERT_EQ(session->CameraSetResolutionEx(&small), 0);
    ASSERT_EQ(session->CameraPlay(), 0);

    // The probe read the chip's identifier; the design was not loaded.
    EXPECT_GE(camera.count(0xD1), 1);
    EXPECT_EQ(camera.count(0xE3) + camera.count(0xE4), 0);
    // The window: rows from 2, the shortest line, 64 + 10 + 12 rows a frame; 100 lines of
    // exposure and unity gain.
    EXPECT_EQ(camera.sensor_reg(0x3002), 2);
    EXPECT_EQ(camera.sensor_reg(0x3006), 2 + 31);
    EXPECT_EQ(camera.sensor_reg(0x3008), 63);
    EXPECT_EQ(camera.sensor_reg(0x300C), 1430);
    EXPECT_EQ(camera.sensor_reg(0x300A), 32 + 10 + 12);
    EXPECT_EQ(camera.sensor_reg(0x3030), 36);  // the sensor PLL of board 300

    CFrameBuffer* frame = nullptr;
    ASSERT_EQ(session->CameraGetRawImageBuffer(&frame, 2000), 0);
    uint32_t size = 0;
    const uint8_t* image = frame->GetImageData(&size);
    ASSERT_GE(size, 64u * 32u);
    bool pattern = true;
    for (uint32_t i = 1; i < 64u * 32u; ++i)
      pattern = pattern && image[i] == static_cast<uint8_t>(image[i - 1] + 1);
    EXPECT_TRUE(pattern);
    session->CameraReleaseImageBuffer(frame);
    manager.CameraDevUnInit(session);
  }
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}
