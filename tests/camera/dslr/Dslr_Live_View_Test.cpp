// DSLR processor: live-view previews, the hold while a setting is written, and the end of
// live view, which connects the camera afresh.

#include <gmock/gmock.h>
#include <gphoto2/gphoto2-result.h>
#include <gtest/gtest.h>

#include "Dslr_Rig.h"

namespace dslr_test {
namespace {

using testing::HasSubstr;

constexpr int W = 96, H = 64;

struct Live_Rig : Rig {
  // A camera with a JPEG for photographs and a smaller JPEG preview, opened for JPEG, with
  // its ISO discovered and live view on.
  Test_Dslr_Processor& start() {
    add([](Sim::Gphoto_Camera& c) { c.preview = make_jpeg(W, H); },
        {{"IMG_0001.JPG", make_jpeg(2 * W, 2 * H)}});
    auto& p = open(0, 1);
    p.discover_parameter(11502);
    state.save_format = 3;
    state.live_view = true;
    return p;
  }
};

TEST(Dslr_Live_View, PreviewsStreamInsteadOfPhotographs) {
  Live_Rig rig;
  auto& p = rig.start();
  std::vector<uint8_t> frame;
  EXPECT_TRUE(p.check_raw_format(frame, nullptr));  // the first image sets the size
  EXPECT_TRUE(p.frame_size_changed());
  EXPECT_TRUE(p.take_status_flag());  // read by the engine when it rebuilds its buffers
  const uint8_t* first = frame.data();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(p.check_raw_format(frame, nullptr));
  EXPECT_FALSE(p.frame_size_changed());
  EXPECT_EQ(frame.data(), first);  // the same size reuses the buffer
  ASSERT_EQ(frame.size(), size_t(W) * H * 3 + 3);
  EXPECT_NEAR(frame[(size_t(10) * W + 20) * 3], 20, 8);
  uint16_t w = 0, h = 0;
  p.get_frame_size(w, h);
  EXPECT_EQ(w, W);
  EXPECT_EQ(h, H);
  const auto camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.previews, 4);
  EXPECT_EQ(camera.captures, 0);
  EXPECT_TRUE(rig.state.live_view.load());
}

TEST(Dslr_Live_View, WhileASettingWaitsNoFrameIsFetched) {
  Live_Rig rig;
  auto& p = rig.start();
  std::vector<uint8_t> frame;
  p.check_raw_format(frame, nullptr);
  p.take_status_flag();
  const std::vector<uint8_t> before = frame;
  p.live_view_hold = true;
  EXPECT_FALSE(p.check_raw_format(frame, nullptr));
  EXPECT_EQ(frame, before);
  EXPECT_EQ(rig.sim.snapshot(0).previews, 1);  // the camera was not asked
  p.live_view_hold = false;
  p.check_raw_format(frame, nullptr);
  EXPECT_EQ(rig.sim.snapshot(0).previews, 2);
}

TEST(Dslr_Live_View, ASettingWrittenDuringLiveViewReleasesTheHoldHoweverItEnds) {
  Live_Rig rig;
  auto& p = rig.start();
  std::vector<uint8_t> frame;
  p.check_raw_format(frame, nullptr);
  p.set_control(11502, 1);
  EXPECT_FALSE(p.live_view_hold.load());
  ASSERT_EQ(rig.sim.snapshot(0).writes_of("iso").size(), 1u);

  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.set_config_result = GP_ERROR_IO; });
  EXPECT_FALSE(thrown_text([&] { p.set_control(11502, 2); }).empty());
  EXPECT_FALSE(p.live_view_hold.load());
  p.check_raw_format(frame, nullptr);
  EXPECT_EQ(rig.sim.snapshot(0).previews, 2);
}

TEST(Dslr_Live_View, TerminatingReconnectsTheCameraAndRestoresItsIso) {
  Live_Rig rig;
  auto& p = rig.start();
  std::vector<uint8_t> frame;
  p.check_raw_format(frame, nullptr);
  p.take_status_flag();
  p.set_control(11502, 2);  // ISO "200"
  // The camera goes back to its own ISO when it is connected afresh.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.widget("iso")->value = "Auto"; });
  rig.state.live_view_stop = true;
  Log_Capture log;
  EXPECT_FALSE(p.check_raw_format(frame, nullptr));  // no frame from the ending fetch
  const std::string text = log.take();
  EXPECT_THAT(text, HasSubstr("[DSLR] Terminating Live View\n"));
  EXPECT_THAT(text, HasSubstr("[DSLR] Live view terminated\n"));
  EXPECT_FALSE(rig.state.live_view.load());
  EXPECT_FALSE(rig.state.live_view_stop.load());
  auto camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.inits, 2);
  EXPECT_EQ(camera.exits, 1);
  const auto iso = camera.writes_of("iso");
  ASSERT_EQ(iso.size(), 2u);  // the setting, then once more after reconnecting
  EXPECT_EQ(iso[1].value, "200");
  EXPECT_TRUE(p.is_open());

  // The following requests take photographs again.
  EXPECT_TRUE(p.check_raw_format(frame, nullptr));
  camera = rig.sim.snapshot(0);
  EXPECT_EQ(camera.captures, 1);
  EXPECT_EQ(camera.previews, 2);
  EXPECT_EQ(frame.size(), size_t(2 * W) * 2 * H * 3 + 3);
  rig.processor.reset();
  EXPECT_EQ(rig.sim.snapshot(0).exits, 2);
}

TEST(Dslr_Live_View, AFailedReconnectionLeavesNothingOpen) {
  Live_Rig rig;
  auto& p = rig.start();
  std::vector<uint8_t> frame;
  p.check_raw_format(frame, nullptr);
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.init_result = GP_ERROR_IO; });
  rig.state.live_view_stop = true;
  EXPECT_EQ(thrown_text([&] { p.check_raw_format(frame, nullptr); }),
            gp_result_as_string(GP_ERROR_IO));
  EXPECT_FALSE(p.is_open());
  EXPECT_FALSE(rig.state.live_view.load());
  EXPECT_THAT(thrown_text([&] { p.check_raw_format(frame, nullptr); }),
              testing::StartsWith("The DSLR camera is not connected."));
  Log_Capture log;
  p.close_camera();
  EXPECT_THAT(log.take(), HasSubstr("[DSLR] Camera not open\n"));
  rig.processor.reset();
  EXPECT_EQ(rig.sim.snapshot(0).exits, 1);  // the first connection only

  // Connecting again works once the camera answers.
  rig.sim.change(0, [](Sim::Gphoto_Camera& c) { c.init_result = GP_OK; });
  auto& q = rig.open(0, 1);
  EXPECT_TRUE(q.is_open());
}

TEST(Dslr_Live_View, LibraryErrorsAreThrownBareWhileLiveViewIsOn) {
  const std::string busy =
      "Unable to start the image capture routine.\n\nThis could be because the camera was "
      "unable to obtain a focus lock, the image was under-exposed or the 'Capture Target' "
      "parameter was incorrectly set.\n\nError = Camera Busy" +
      std::string(power_cycle);
  const std::pair<int, std::string> cases[] = {
      {GP_ERROR_IO, gp_result_as_string(GP_ERROR_IO)},
      {GP_ERROR_NOT_SUPPORTED, gp_result_as_string(GP_ERROR_NOT_SUPPORTED)},
      {GP_ERROR_CAMERA_BUSY, busy},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    Live_Rig rig;
    auto& p = rig.start();
    rig.sim.change(0, [&](Sim::Gphoto_Camera& c) { c.preview_result = code; });
    std::vector<uint8_t> frame;
    EXPECT_EQ(thrown_text([&] { p.check_raw_format(frame, nullptr); }), text);
  }
}

}  // namespace
}  // namespace dslr_test
