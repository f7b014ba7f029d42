// Onsemi sensors over the library's USB transport and a simulated camera on the simulated
// bus: an AR0134 on board 300 and a PYTHON1300 on board 100 pass their chip probe, their mode
// goes out as vendor requests, and a frame of the window arrives with the camera's pattern.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"

using namespace vnt;

namespace {

// Plugs the camera with its chip's identifier registers, opens it through the library's own
// manager, plays a 64 x 32 window starting at column `x`, runs `check` on the registers the
// mode left, and takes one frame, which must carry the camera's pattern.
void play_and_take_a_frame(Sim::Vnt_Usb_Setup setup,
                           std::initializer_list<std::pair<uint16_t, uint16_t>> chip_id, int x,
                           const std::function<void(Sim::Sim_Vnt_Usb_Camera&)>& check) {
  Working_Folder folder;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed(bus);
  Sim::Sim_Vnt_Usb_Camera camera(std::move(setup));
  for (const auto& [reg, value] : chip_id) camera.set_sensor_reg(reg, value);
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
    small.hOffset = x;
    ASSERT_EQ(session->CameraSetResolutionEx(&small), 0);
    ASSERT_EQ(session->CameraPlay(), 0);
    // The design the board holds was kept.
    EXPECT_EQ(camera.count(0xE3) + camera.count(0xE4), 0);
    check(camera);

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

}  // namespace

TEST(Vnt_Onsemi_Usb_End_To_End, an_ar0134_passes_its_probe_sets_up_its_mode_and_delivers_a_frame) {
  Sim::Vnt_Usb_Setup setup;
  setup.magic = vnt_magic(300);
  setup.sensor_type = 11;
  setup.identity_word = 0x2201;  // the design board 300 boots by itself
  setup.identity.serial = "AR-0001";
  play_and_take_a_frame(setup, {{0x3000, 0x2406}}, 0, [](Sim::Sim_Vnt_Usb_Camera& camera) {
    // The probe read the chip's identifier.
    EXPECT_GE(camera.count(0xD1), 1);
    // The window: rows from 2, the shortest line, 64 + 10 + 12 rows a frame.
    EXPECT_EQ(camera.sensor_reg(0x3002), 2);
    EXPECT_EQ(camera.sensor_reg(0x3006), 2 + 31);
    EXPECT_EQ(camera.sensor_reg(0x3008), 63);
    EXPECT_EQ(camera.sensor_reg(0x300C), 1430);
    EXPECT_EQ(camera.sensor_reg(0x300A), 32 + 10 + 12);
    EXPECT_EQ(camera.sensor_reg(0x3030), 36);  // the sensor PLL of board 300
  });
}

TEST(Vnt_Onsemi_Usb_End_To_End, a_python1300_passes_its_probe_sets_up_its_mode_and_delivers_a_frame) {
  Sim::Vnt_Usb_Setup setup;
  setup.magic = vnt_magic(100);
  setup.sensor_type = 29;
  setup.identity_word = 0x1306;  // the design board 100 holds
  setup.identity.serial = "PY-0001";
  // The chip's identity and revision.
  play_and_take_a_frame(setup, {{0, 0x50D0}, {1, 1}}, 20, [](Sim::Sim_Vnt_Usb_Camera& camera) {
    EXPECT_GE(camera.count(0xD1), 2);
    // The sequencer arrived whole, from its first word to its last.
    EXPECT_EQ(camera.sensor_reg(384), 0xC800);
    EXPECT_EQ(camera.sensor_reg(424), 0x0030);
    EXPECT_EQ(camera.sensor_reg(478), 0x0030);
    // Columns 16 to 83 in kernels of 8 (2 to 10), the FPGA crops 4; rows 0 to 32.
    EXPECT_EQ(camera.sensor_reg(256), 10 << 8 | 2);
    EXPECT_EQ(camera.sensor_reg(258), 32);
    // 72 MHz: the timers count microseconds, and the exposure timer was closed again.
    EXPECT_EQ(camera.sensor_reg(199), 72);
    EXPECT_EQ(camera.sensor_reg(206), 0x037F);
    EXPECT_EQ(camera.fpga_reg(33) << 16 | camera.fpga_reg(34), 64u * 32u);
  });
}
