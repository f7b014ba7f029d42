// A simulated IMX178 camera on USB board 104, through the whole library: the exported
// functions over the library's own camera factory (which finds it on the simulated bus),
// the session's settings reaching the sensor's registers, and a session that loses the
// camera and finds it again through the keep-alive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Vnt_Image_Block.h"
#include "Vnt_Session_Rig.h"
#include "Vnt_Usb_Rig.h"
#include "libVNTCameraSDK/VNTCameraSDK/VNTCameraSDK.h"
#include "libVNTCameraSDK/src/CameraApi.h"

using namespace vnt;

namespace {

// The process-wide camera manager made by the library's built-in factory over the simulated
// bus, for the exported functions. The manager that was there goes first and the one made
// here ends with the rig, so the other tests meet the manager they expect.
struct Usb_Api_Rig {
  Usb_Api_Rig() {
    DestroyCameraManager();
    previous = SetCameraFactoryMaker(nullptr);
  }
  ~Usb_Api_Rig() {
    for (int id : opened) VNTCloseCamera(id);
    DestroyCameraManager();
    SetCameraFactoryMaker(previous);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.contexts_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << bus.misuse().front();
  }
  Sim::Sim_Vnt_Usb_Camera& plug(Sim::Vnt_Usb_Setup setup = {}) {
    setup.magic = vnt_magic(104);
    cameras.push_back(std::make_unique<Sim::Sim_Vnt_Usb_Camera>(setup));
    cameras.back()->device_address = static_cast<uint8_t>(20 + cameras.size());
    bus.plug(*cameras.back());
    return *cameras.back();
  }
  int open(const char* serial) {
    const int count = VNTGetNumOfConnectedCameras();
    for (int i = 0; i < count; ++i) {
      VNT_CAMERA_INFO info{};
      if (VNTGetCameraInfo(&info, i) != VNT_SUCCESS || std::string(info.SerialNumber) != serial)
        continue;
      if (VNTOpenCamera(info.CameraID) != VNT_SUCCESS) return -1;
      opened.push_back(info.CameraID);
      return info.CameraID;
    }
    return -1;
  }

  Working_Folder folder;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed{bus};
  std::vector<std::unique_ptr<Sim::Sim_Vnt_Usb_Camera>> cameras;
  std::vector<int> opened;
  Camera_Factory_Maker previous = nullptr;
};

Sim::Vnt_Usb_Setup imx178(const char* serial) {
  Sim::Vnt_Usb_Setup setup;
  setup.sensor_type = 17;
  setup.identity_word = 0x1301;
  setup.identity.serial = serial;
  setup.identity.friendly_name = "IMX178 on USB";
  setup.identity.product_name = "VNT-C29A";
  // The image settings a camera leaves the factory with (unit colour matrix, no sharpening,
  // neutral contrast and tone curve); a session without a parameter file takes its white
  // balance from the sensor's defaults instead of the stored gains.
  setup.block = neutral_image_block();
  return setup;
}

uint16_t reg16(Sim::Sim_Vnt_Usb_Camera& camera, uint16_t low) {
  return static_cast<uint16_t>(camera.sensor_reg(low) | camera.sensor_reg(low + 1) << 8);
}

}  // namespace

TEST(Vnt_Usb_End_To_End, an_imx178_camera_is_listed_opened_and_streams_its_pattern) {
  Usb_Api_Rig rig;
  auto& camera = rig.plug(imx178("IMX-0001"));
  ASSERT_EQ(VNTGetNumOfConnectedCameras(), 1);
  VNT_CAMERA_INFO info{};
  ASSERT_EQ(VNTGetCameraInfo(&info, 0), VNT_SUCCESS);
  EXPECT_STREQ(info.SerialNumber, "IMX-0001");
  EXPECT_STREQ(info.FriendlyName, "IMX178 on USB");
  EXPECT_STREQ(info.PortType, "USB3.0");

  const int id = rig.open("IMX-0001");
  ASSERT_GT(id, 0);
  // The board kept its design (identity 0x1301): no configuration was sent.
  EXPECT_EQ(camera.count(0xE3) + camera.count(0xE4), 0);
  VNT_CAMERA_PROPERTY property{};
  ASSERT_EQ(VNTGetCameraProperty(id, &property), VNT_SUCCESS);
  EXPECT_EQ(property.MaxWidth, 3072);
  EXPECT_EQ(property.MaxHeight, 2048);
  EXPECT_EQ(property.IsColorCam, 1);

  ASSERT_EQ(VNTSetROIFormat(id, 64, 32, 64, 32, 1), VNT_SUCCESS);
  ASSERT_EQ(VNTSetOutputImageType(id, VNT_IMG_RAW8), VNT_SUCCESS);
  ASSERT_EQ(VNTStartVideoCapture(id), VNT_SUCCESS);
  // The sensor's window and the FPGA's frame: 64 x 32 bytes after the header.
  EXPECT_EQ(reg16(camera, 0x31A0), 64);
  EXPECT_EQ(reg16(camera, 0x31A2), 32);
  EXPECT_EQ(camera.fpga_reg(33) << 16 | camera.fpga_reg(34), 64 * 32);
  EXPECT_EQ(camera.fpga_reg(19) & 0x1C0, 0xC0);  // capturing
  EXPECT_EQ(camera.sensor_reg(0x3000), 0);       // operating

  // Without a parameter file the session runs with the colour IMX178's default white
  // balance, and the image processor applies it to raw output too.
  long gains[3] = {0, 0, 0};
  const VNT_CONTROL_TYPE channels[3] = {VNT_WB_R, VNT_WB_G, VNT_WB_B};
  for (int c = 0; c < 3; ++c) {
    int automatic = -1;
    ASSERT_EQ(VNTGetControlValue(id, channels[c], &gains[c], &automatic), VNT_SUCCESS);
    EXPECT_EQ(automatic, 0);
  }
  EXPECT_EQ(gains[0], 220);
  EXPECT_EQ(gains[1], 128);
  EXPECT_EQ(gains[2], 239);

  std::vector<uint8_t> image(64 * 32 * 4, 0);
  int frames = 0;
  for (int i = 0; i < 50 && frames < 3; ++i) {
    if (VNTGetVideoData(id, image.data(), static_cast<long>(image.size()), 1000) != VNT_SUCCESS)
      continue;
    ++frames;
    // The first byte is a green site, gain 1: where this frame's pattern starts.
    const std::vector<uint8_t> frame(image.begin(), image.begin() + 64 * 32);
    EXPECT_EQ(frame, balanced_pattern(image[0], 64, 32, 220, 128, 239));
  }
  EXPECT_EQ(frames, 3);
  EXPECT_GE(camera.frames_sent(), 3);
  // The image pipeline makes colour frames of them.
  ASSERT_EQ(VNTSetOutputImageType(id, VNT_IMG_RGB24), VNT_SUCCESS);
  std::fill(image.begin(), image.end(), 0xA5);
  VNT_ERROR_CODE colour = VNT_ERROR_TIMEOUT;
  for (int i = 0; i < 10 && colour == VNT_ERROR_TIMEOUT; ++i)
    colour = VNTGetVideoData(id, image.data(), static_cast<long>(image.size()), 1000);
  EXPECT_EQ(colour, VNT_SUCCESS);
  EXPECT_EQ(image[64 * 32 * 3], 0xA5);

  ASSERT_EQ(VNTStopVideoCapture(id), VNT_SUCCESS);
  EXPECT_EQ(rig.bus.transfers_in_flight(), 0);
  // Closing stops the sensor and its clock.
  ASSERT_EQ(VNTCloseCamera(id), VNT_SUCCESS);
  rig.opened.clear();
  EXPECT_EQ(camera.fpga_reg(19), 0x141);  // stopped, 8-bit
  EXPECT_EQ(camera.sensor_reg(0x3000), 7);
  EXPECT_EQ(camera.fpga_reg(7), 1);
}

TEST(Vnt_Usb_End_To_End, camera_settings_reach_the_sensor_registers) {
  Usb_Api_Rig rig;
  auto& camera = rig.plug(imx178("IMX-0002"));
  const int id = rig.open("IMX-0002");
  ASSERT_GT(id, 0);
  ASSERT_EQ(VNTSetROIFormat(id, 0, 0, 64, 32, 1), VNT_SUCCESS);

  ASSERT_EQ(VNTSetControlValue(id, VNT_GAIN, 20, 0), VNT_SUCCESS);  // x2: 6.0 dB
  EXPECT_EQ(camera.sensor_reg(0x301F), 60);
  EXPECT_EQ(camera.sensor_reg(0x3020), 0);
  ASSERT_EQ(VNTSetControlValue(id, VNT_OFFSET, 12, 0), VNT_SUCCESS);
  EXPECT_EQ(camera.sensor_reg(0x300A), 12);

  ASSERT_EQ(VNTSetControlValue(id, VNT_FRAME_SPEED, 1, 0), VNT_SUCCESS);
  EXPECT_EQ(reg16(camera, 0x302C), 5960);
  EXPECT_EQ(reg16(camera, 0x302F), 604);

  ASSERT_EQ(VNTSetControlValue(id, VNT_EXPOSURE, 30000, 0), VNT_SUCCESS);
  const double line_us = 604 / 54.0;
  const int lines = static_cast<int>(30000 / line_us + 0.5);
  EXPECT_EQ(reg16(camera, 0x3034) | (camera.sensor_reg(0x3036) & 1) << 16, 5960 - lines);
  long exposure = 0;
  int automatic = -1;
  ASSERT_EQ(VNTGetControlValue(id, VNT_EXPOSURE, &exposure, &automatic), VNT_SUCCESS);
  EXPECT_EQ(exposure, std::lround(lines * line_us));

  // A software trigger makes the FPGA trigger register run in mode 6 and pulse once.
  ASSERT_EQ(VNTSetCameraMode(id, VNT_MODE_TRIG_SOFT), VNT_SUCCESS);
  EXPECT_EQ((camera.fpga_reg(16) >> 1) & 7, 6);
  EXPECT_EQ(camera.fpga_reg(16) & 1, 1);
  camera.clear_requests();
  ASSERT_EQ(VNTSendSoftTrigger(id), VNT_SUCCESS);
  EXPECT_EQ(camera.fpga_writes(), (std::vector<std::pair<uint16_t, uint16_t>>{{0x80, 1}}));
}

// The session over the library's USB factory with a quick keep-alive and a session clock of
// its own: an unplugged camera stalls, counts as lost once the stall lasts, and the
// keep-alive reattaches it when it is plugged in again.
TEST(Vnt_Usb_End_To_End, a_lost_camera_is_found_again_through_the_keep_alive) {
  Working_Folder folder;
  Fake_Clock clock;
  Sim::Sim_Usb_Bus bus;
  Orvix::Usb_Library_Override installed(bus);
  Sim::Vnt_Usb_Setup setup = imx178("IMX-0003");
  setup.magic = vnt_magic(104);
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
    CameraControl& s = *session;
    s.SetClock(&clock);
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
    ASSERT_TRUE(frame(2000));

    Vnt_Log_Capture log;
    bus.unplug(camera);
    while (frame(50)) {  // a frame may still be on its way
    }
    clock.advance(6000);
    EXPECT_FALSE(frame(20));
    ASSERT_TRUE(s.IsLost());
    EXPECT_FALSE(s.HasDevice());

    const int opened_before = camera.count(0xB7);
    bus.plug(camera);
    ASSERT_TRUE(eventually([&] { return !s.IsLost(); }));
    EXPECT_TRUE(s.HasDevice());
    EXPECT_GT(camera.count(0xB7), opened_before);  // the stream was started again
    EXPECT_TRUE(eventually([&] { return frame(100); }));
    EXPECT_GE(log.count("attach successfully, device SN IMX-0003"), 1u);
    manager.CameraDevUnInit(session);
  }
  EXPECT_EQ(bus.handles_open(), 0);
  EXPECT_EQ(bus.contexts_open(), 0);
  EXPECT_EQ(bus.transfers_allocated(), 0);
}
