// Two Sony sensors over the library's USB transport and a simulated camera on the simulated
// bus: an IMX290 on board 102 and an IMX335 on board 100 are found, their mode goes out as
// vendor requests (the sensor clock through the FPGA's PLL), and a frame of the window arrives
// with the camera's pattern.

#include <gtest/gtest.h>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"

using namespace vnt;

namespace {

struct Case {
  const char* name;
  SensorTypeE sensor;
  int kind;
  uint16_t identity;  // the design the board's FPGA holds
};

uint16_t reg16(Sim::Sim_Vnt_Usb_Camera& camera, uint16_t low) {
  return static_cast<uint16_t>(camera.sensor_reg(low) | camera.sensor_reg(low + 1) << 8);
}

}  // namespace

TEST(Vnt_Sony_Usb_End_To_End, sony_sensors_set_up_their_mode_and_deliver_a_frame) {
  const Case cases[] = {{"IMX290 on board 102", 14, 102, 0x1302},
                        {"IMX335 on board 100", 40, 100, 0x1306}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Working_Folder folder;
    Sim::Sim_Usb_Bus bus;
    Orvix::Usb_Library_Override installed(bus);
    Sim::Vnt_Usb_Setup setup;
    setup.magic = vnt_magic(c.kind);
    setup.sensor_type = c.sensor;
    setup.identity_word = c.identity;
    setup.identity.serial = "SONY-0001";
    Sim::Sim_Vnt_Usb_Camera camera(setup);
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

      // The design was kept; the sensor clock went to the PLL, which was released to lock.
      EXPECT_EQ(camera.count(0xE3) + camera.count(0xE4), 0);
      EXPECT_GE(camera.pll_resets_released(), 1);
      EXPECT_GT(camera.sensor_writes().size(), 20u);
      if (c.sensor == 14) {
        // A window of 64 x 32 reads 368 x 304 from the sensor; VMAX 563.
        EXPECT_EQ(camera.sensor_reg(0x3007), 0x40);
        EXPECT_EQ(reg16(camera, 0x3042), 368);
        EXPECT_EQ(reg16(camera, 0x303E), 304);
        EXPECT_EQ(reg16(camera, 0x3018), 563);
        EXPECT_EQ(camera.sensor_reg(0x3001), 0);  // the hold released
      } else {
        // 360 columns and the fixed area height 784; VMAX 4500, HMAX 418.
        EXPECT_EQ(reg16(camera, 0x302E), 360);
        EXPECT_EQ(reg16(camera, 0x3076), 784);
        EXPECT_EQ(reg16(camera, 0x3030), 4500);
        EXPECT_EQ(reg16(camera, 0x3034), 418);
      }
      EXPECT_EQ(camera.sensor_reg(0x3000), 0);     // operating
      EXPECT_EQ(camera.fpga_reg(19) & 0x1C0, 0xC0);  // capturing
      EXPECT_EQ(camera.fpga_reg(33) << 16 | camera.fpga_reg(34), 64u * 32u);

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
}
