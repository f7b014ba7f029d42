// The connection dialog with the real V4L2 processor on a simulated webcam: listed, opened on
// selection, its formats and sizes listed, handed over by Connect. A screenshot of the dialog
// is kept as a test artefact.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "Connection_Rig.h"
#include "Ui_Test_Support.h"
#include "camera/v4l2/V4L2_Rig.h"
#include "camera/v4l2/v4l2_Processor.h"
#include "sim/Sim_V4L2_Camera.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

class V4l2_Connection : public Connection_Test {};

TEST_F(V4l2_Connection, SimulatedWebcamIsListedOpenedConfiguredAndHandedOver) {
  Sim::Sim_V4L2_Camera bus;
  v4l2_test::add_webcam(bus, 0);
  Camera_Family_Table t = standard_camera_families();
  t[1].make = nullptr;  // no libuvc or libgphoto2 on this machine's devices
  t[8].make = nullptr;
  t[4].make = nullptr;  // nor the KTR, HVXCCD and VNT camera libraries
  t[5].make = nullptr;
  t[9].make = nullptr;
  // The lambda holds `bus` by reference, so the simulated bus has to outlive every call of this
  // factory. Being the first local of the test, it is also the last one destroyed.
  t[2].make = [&bus]() -> std::unique_ptr<Orvix::Cam_Processor> {
    return std::make_unique<Orvix::v4l2_Processor>(bus.device());
  };
  const std::string shot = test_home() + "/connection_dialog.png";
  bool shot_saved = false;
  std::string sdk;
  // A failed ASSERT_ in this lambda leaves the lambda alone, not the test, so the checks after
  // `run` still execute. Results needed there go out through the captured `sdk` and `shot_saved`.
  run(std::move(t), [&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), Lines{"Sim Cam ( V4L2 )"});
    EXPECT_EQ(status_lines(d), (Lines{"System Ready", "-----> Active Devices Found: 1",
                                      "Click the drop down box to refresh."}));
    choose_camera(d, 0);
    EXPECT_EQ(bus.open_descriptors(), 1);
    EXPECT_EQ(status_lines(d), Lines{"Camera: Sim Cam"});
    sdk = std::string(d.sdk_control()->GetValue().utf8_str());
    ASSERT_EQ(d.format_control()->GetCount(), 4u);
    choose_format(d, v4l2_test::webcam_yuyv);
    EXPECT_EQ(items(d.resolution_control()), (Lines{"8 x 4", "16 x 8"}));
    // A format by itself gives two status lines and leaves Connect disabled; the size chosen next
    // adds the third line and enables it.
    EXPECT_EQ(status_lines(d).size(), 2u);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    // Entry 1 is "16 x 8", which is where the selection 1 and the 16 by 8 frame checked after the
    // handover come from.
    choose_resolution(d, 1);
    EXPECT_TRUE(d.connect_control()->IsEnabled());
    const Lines status = status_lines(d);
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0], "Camera : Sim Cam");
    // `rfind` with position 0 can match at the start alone, so this tests the prefix and leaves
    // the rest of the line open.
    EXPECT_EQ(status[1].rfind("Stream : ", 0), 0u);
    EXPECT_EQ(status[2], "FPS    : 30 fps");
    // `ChangeValue` sets the text without sending a text event, so the delay of 2 has to be picked
    // up from the control itself.
    d.startup_delay_control()->ChangeValue("2");
    shot_saved = save_screenshot(&d, shot);
    press_connect(d);
  });
  EXPECT_FALSE(sdk.empty());
  EXPECT_NE(sdk, "Connecting, please wait...");
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(outcome.startup_delay, 2);
  EXPECT_EQ(outcome.monitor_class, 2);
  std::unique_ptr<Orvix::Cam_Processor> p = handed_over();
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<Orvix::v4l2_Processor*>(p.get()), nullptr);
  EXPECT_EQ(p->get_camera_kind(), 0);
  EXPECT_EQ(p->get_format_selection(), v4l2_test::webcam_yuyv);
  EXPECT_EQ(p->get_resolution_selection(), 1);
  uint16_t width = 0, height = 0;
  p->get_frame_size(width, height);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(bus.open_descriptors(), 1);  // still open for the main window
  // The processor owns the open device: destroying it takes the descriptor count from 1 to 0.
  p.reset();
  EXPECT_EQ(bus.open_descriptors(), 0);

  ASSERT_TRUE(shot_saved);
  wxImage check;
  // Reading the file back shows that it decodes as a PNG, which the saved flag alone does not.
  ASSERT_TRUE(check.LoadFile(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG));
  EXPECT_GT(check.GetWidth(), 325);
  keep_artefact(shot, "connection_dialog.png");
}

}  // namespace
}  // namespace connection_test
