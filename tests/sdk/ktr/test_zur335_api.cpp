// The main road through the KTC API with no model factory of the tests: a simulated ZUR335MC
// is listed, opened and initialised as its own class, takes a RAW16 window and streams frames
// to the caller; the Pro opens with its cooler controls; a product ID whose class is not built
// still opens with a general error.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "Ktr_Test_Support.h"
#include "Ktr_Zur335_Test.h"
#include "sdk/ktr/KTCCamera.h"
#include "sdk/ktr/KTC_Camera_Table.h"
#include "support/Test_Home.h"

namespace {

using Sim::SimKtrCamera;

// Each test runs against its own simulated bus. The destructor closes every camera slot before
// unplugging the devices, then checks that no handle, transfer or misuse of the bus is left. The
// settings file is removed before and after, so no test sees another's saved values.
class Ktr_Zur335_Api_Test : public ::testing::Test {
 protected:
  Ktr_Zur335_Api_Test() : seam_(bus) { std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml"); }
  ~Ktr_Zur335_Api_Test() override {
    for (int id = 0; id < kKTCMaxCameras; ++id) KTCCloseCamera(id);
    for (Sim::SimKtrCamera& camera : cameras)
      if (!camera.unplugged) bus.unplug(camera);
    EXPECT_EQ(KTCGetNumOfConnectedCameras(), 0);
    EXPECT_EQ(bus.handles_open(), 0);
    EXPECT_EQ(bus.transfers_allocated(), 0);
    EXPECT_TRUE(bus.misuse().empty()) << testing::PrintToString(bus.misuse());
    std::filesystem::remove(test_home() + "/.KTR/KTCconfig.xml");
  }

  Sim::SimKtrCamera& plug(uint16_t product, uint8_t port) {
    // The reference stays valid when more cameras are plugged in, because adding at the end of a
    // deque does not move its elements; a vector could move them.
    Sim::SimKtrCamera& camera = cameras.emplace_back(product);
    camera.port_numbers = {port};
    camera.device_address = port;
    bus.plug(camera);
    return camera;
  }

  Sim::Sim_Usb_Bus bus;
  std::deque<Sim::SimKtrCamera> cameras;

 private:
  // Declared last, this is destroyed first, so the override ends while the bus it refers to still
  // exists.
  Orvix::Usb_Library_Override seam_;
};

TEST_F(Ktr_Zur335_Api_Test, AZur335McOpensInitialisesAndStreamsARaw16Window) {
  plug(0x335B, 2);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 1);
  KTCCameraInfo info{};
  ASSERT_EQ(KTCGetCameraProperty(&info, 0), Success);
  EXPECT_STREQ(info.ModelName, "KTR ZUR335MC");
  ASSERT_EQ(KTCOpenCamera(0), Success);
  EXPECT_NE(dynamic_cast<CCameraS335MC*>(Ktr::g_CameraSlotTable[0].camera.get()), nullptr);
  ASSERT_EQ(KTCInitCamera(0), Success);
  int width = 0, height = 0, bin = 0, type = -1;
  ASSERT_EQ(KTCGetROIFormat(0, &width, &height, &bin, &type), Success);
  EXPECT_EQ(std::vector<int>({width, height, bin, type}), std::vector<int>({2616, 1960, 1, RAW8}));

  ASSERT_EQ(KTCSetROIFormat(0, 640, 480, 1, RAW16), Success);
  // The refused width must not disturb the 640 x 480 window just set, whose frames are checked
  // below.
  EXPECT_EQ(KTCSetROIFormat(0, 653, 480, 1, RAW16), InvalidSize);
  int x = -1, y = -1;
  ASSERT_EQ(KTCGetStartPos(0, &x, &y), Success);
  // (2616 - 640) / 2 is 988, which goes down to 984 = 82 * 12; (1960 - 480) / 2 is 740.
  EXPECT_EQ(x, 984);  // centred, on a multiple of 12 columns
  EXPECT_EQ(y, 740);
  ASSERT_EQ(KTCSetControlValue(0, KTC_EXPOSURE, 5000, 0), Success);
  ASSERT_EQ(KTCSetControlValue(0, KTC_GAIN, 700, 0), Success);  // clamped to 600
  int64_t gain = 0;
  int automatic = -1;
  ASSERT_EQ(KTCGetControlValue(0, KTC_GAIN, &gain, &automatic), Success);
  EXPECT_EQ(gain, 600);

  ASSERT_EQ(KTCStartVideoCapture(0), Success);
  std::vector<uint8_t> frame(640 * 480 * 2);
  // A buffer one byte short of the 614,400 needed is refused, and the capture carries on.
  EXPECT_EQ(KTCGetVideoData(0, frame.data(), static_cast<int64_t>(frame.size()) - 1, 1000), BufferTooSmall);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(KTCGetVideoData(0, frame.data(), static_cast<int64_t>(frame.size()), 5000), Success);
    // The expected frame is built from the counter found in the received one, so the loop does not
    // require consecutive frames.
    EXPECT_EQ(frame, SimKtrCamera::mended_frame(SimKtrCamera::counter_of(frame.data()), 640 * 480 * 2, 640 * 2));
  }
  ASSERT_EQ(KTCStopVideoCapture(0), Success);
  int dropped = -1;
  ASSERT_EQ(KTCGetDroppedFrames(0, &dropped), Success);
  EXPECT_EQ(dropped, 0);
  int status = -1;
  ASSERT_EQ(KTCGetExpStatus(0, &status), Success);
  // Stopping a video capture leaves the exposure status at failed even though its frames arrived.
  EXPECT_EQ(status, KTC_EXP_FAILED);
  EXPECT_GT(cameras.front().frames_sent, 2);
  EXPECT_EQ(KTCCloseCamera(0), Success);
}

TEST_F(Ktr_Zur335_Api_Test, TheProOpensWithItsCoolerAndAClasslessRowStillFails) {
  plug(0x335F, 2);
  // This product is counted among the connected cameras, and only opening it fails, while the Pro
  // beside it works as usual.
  plug(0x492A, 3);
  ASSERT_EQ(KTCGetNumOfConnectedCameras(), 2);
  ASSERT_EQ(KTCOpenCamera(0), Success);
  ASSERT_EQ(KTCInitCamera(0), Success);
  int controls = 0;
  ASSERT_EQ(KTCGetNumOfControls(0, &controls), Success);
  EXPECT_EQ(controls, 17);
  int r1 = 0, r2 = 0, r3 = 0, r4 = 0;
  ASSERT_EQ(KTCGetGainOffset(0, &r1, &r2, &r3, &r4), Success);
  EXPECT_EQ(std::vector<int>({r1, r2, r3, r4}), std::vector<int>({10, 20, 360, 70}));
  ASSERT_EQ(KTCSetROIFormat(0, 320, 240, 2, RGB24), Success);
  ASSERT_EQ(KTCStartVideoCapture(0), Success);
  // RGB24 takes three bytes for each binned pixel, 230,400 in all.
  std::vector<uint8_t> frame(320 * 240 * 3);
  EXPECT_EQ(KTCGetVideoData(0, frame.data(), static_cast<int64_t>(frame.size()), 5000), Success);
  ASSERT_EQ(KTCStopVideoCapture(0), Success);
  EXPECT_EQ(KTCOpenCamera(1), GeneralError);
}

}  // namespace
