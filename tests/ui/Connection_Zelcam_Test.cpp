// The connection dialog over the program's family table with a camera of the stand-in Zelcam
// library: listed under its family, offered the family's formats and sizes with the custom
// size, connected and handed over open, ready to stream a frame from the library's thread.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>

#include <memory>
#include <string>
#include <vector>

#include "Connection_Rig.h"
#include "app/Capture_State.h"
#include "camera/Camera_Types.h"
#include "camera/zel/zeltek_Processor.h"
#include "sim/zel/Sim_Zel_Library.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

class Zelcam_Connection : public Connection_Test {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    Zelcam_SimReset();
  }
  void TearDown() override {
    Zelcam_SimReset();
    Connection_Test::TearDown();
  }
  // Only the Zelcam family of the program's table: no other slot reaches a device.
  static Camera_Family_Table families() {
    Camera_Family_Table t = standard_camera_families();
    for (int code = 0; code < camera_family_count; ++code)
      if (code != 14 && !t[static_cast<size_t>(code)].placeholder)
        t[static_cast<size_t>(code)].make = nullptr;
    return t;
  }
};

TEST_F(Zelcam_Connection, TheZelcamRowsMakeTheirLibrarysProcessor) {
  const Camera_Family_Table t = standard_camera_families();
  // This program has the Zelcam stand-in but no libcendracam: that library is missing here.
  const std::pair<size_t, const char*> rows[] = {
      {13, "Cendra SDK: "}, {14, "Zelcam SDK: sim 1.0"}, {15, "Perilux SDK: "}};
  for (auto [code, version] : rows) {
    SCOPED_TRACE(code);
    auto p = t[code].make();
    ASSERT_NE(dynamic_cast<Orvix::zeltek_Processor*>(p.get()), nullptr);
    EXPECT_EQ(p->get_sdk_version_text().rfind(version, 0), 0u) << p->get_sdk_version_text();
    // A missing library and the stand-in without a camera count none (the program's own
    // library would ask the machine's USB devices: not here).
    if (code != 15) {
      EXPECT_EQ(t[code].count(*p), 0);
    }
  }
}

TEST_F(Zelcam_Connection, StandInCameraIsListedConnectedAndStreams) {
  Zelcam_SimAdd("Zelcam Z462", "zt-1-7-1351-4474", 0);
  Zelcam_SimSetSensor(1280, 960, 12);

  run(families(), [&](UI__Camera_Connection& d) {
    const Lines cameras = camera_lines(d);
    ASSERT_EQ(cameras.size(), 1u) << testing::PrintToString(cameras);
    EXPECT_NE(cameras[0].find("Zelcam Z462"), std::string::npos) << cameras[0];
    choose_camera(d, 0);
    EXPECT_EQ(items(d.format_control()), (Lines{"RAW 8", "RAW 16", "RGB 24", "RGB 48"}));
    choose_format(d, 1);
    EXPECT_EQ(items(d.resolution_control()),
              (Lines{"1280 x 960", "800 x 600", "640 x 480", "320 x 240", "Custom Resolution"}));
    choose_resolution(d, 2);
    ASSERT_TRUE(d.connect_control()->IsEnabled());
    press_connect(d);
  });
  EXPECT_FALSE(outcome.cancelled);
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  auto* zel = dynamic_cast<Orvix::zeltek_Processor*>(p.get());
  ASSERT_NE(zel, nullptr);
  EXPECT_TRUE(zel->is_open());
  EXPECT_EQ(p->get_camera_kind(), Orvix::kind_zeltek);
  EXPECT_EQ(outcome.monitor_class, 4);
  EXPECT_EQ(p->get_camera_name(), "Zelcam Z462");
  EXPECT_EQ(p->get_current_format(), Orvix::zeltek_Processor::format_raw16);

  // One frame of the connected camera at the chosen size, sent by the library's thread.
  Capture_State state;
  state.mapping_16bit = 0;
  p->set_capture_state(&state);
  uint16_t maximum = 0, minimum = 0;
  p->set_minmax_targets(&maximum, &minimum);
  bool capture_card = false;
  p->apply_capture_format(capture_card);
  uint16_t width = 0, height = 0;
  p->get_frame_size(width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  const uint8_t sample[] = {0x34, 0x02, 0x35, 0x02};
  Zelcam_SimSetFrame(sample, sizeof sample);
  Zelcam_SimEvent(4);  // sent once the stream has started
  std::vector<uint16_t> frame(size_t{width} * height, 0);
  p->grab_frame_16bit(frame.data());
  EXPECT_EQ(frame[0], 0x0234);
  EXPECT_EQ(frame[1], 0x0235);
  EXPECT_EQ(minimum, 0x0234);
  EXPECT_EQ(maximum, 0x0235);
  p->end_camera_loop(true);
  p->close_camera();
  EXPECT_FALSE(zel->is_open());
}

}  // namespace
}  // namespace connection_test
