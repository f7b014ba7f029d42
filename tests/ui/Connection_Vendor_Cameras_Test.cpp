// The connection dialog over the program's own family table with a simulated VNT camera (the
// VNT library's test build) and a simulated KTR camera (the real KTC API on the simulated USB
// bus): both are listed, each is connected in turn, and the family engine the main window
// would create runs over the handed-over processor until the preview has shown frames of it.

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Connection_Rig.h"
#include "app/Answer_Queue.h"
#include "app/Calibration_Selection.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "camera/Camera_Types.h"
#include "camera/ktr/Ktr_Processor_Rig.h"
#include "camera/vendor/Engine_Run.h"
#include "camera/vendor/Processor_Events.h"
#include "camera/vnt/Vnt_Processor_Rig.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/vantor_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Test_Home.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

using vendor_test::Engine_Run;

class Vendor_Connection : public Connection_Test {
 protected:
  // Position of the first list line that contains `part`; -1 when there is none.
  static int line_with(wxControlWithItems* control, const std::string& part) {
    const Lines lines = items(control);
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  // Position of the smallest "W x H" size of the resolution list (small frames keep the run
  // quick); -1 when none parses.
  static int smallest_size(UI__Camera_Connection& d) {
    const Lines lines = items(d.resolution_control());
    int best = -1;
    long best_area = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      unsigned w = 0, h = 0;
      if (std::sscanf(lines[i].c_str(), "%u x %u", &w, &h) != 2) continue;
      const long area = long{w} * long{h};
      if (best < 0 || area < best_area) {
        best = static_cast<int>(i);
        best_area = area;
      }
    }
    return best;
  }

  // The program's families; the slots that would reach this machine's own devices (libuvc,
  // V4L2, libgphoto2) stay empty, and so does HVXCCD's: its library would take the KTR rig's
  // simulated USB bus for the rest of the process, and listen on it after the rig is gone.
  // The Morane driver's slot stays empty for the same reason: its USB context lives as long
  // as the process.
  static Camera_Family_Table families() {
    Camera_Family_Table t = standard_camera_families();
    t[1].make = nullptr;
    t[2].make = nullptr;
    t[5].make = nullptr;
    t[6].make = nullptr;
    t[8].make = nullptr;
    return t;
  }

  // Lists both cameras, connects the one whose line holds `camera` with the format whose name
  // holds `format` at the list's smallest size, and returns the handed-over processor.
  std::unique_ptr<Orvix::Cam_Processor> connect(const std::string& camera,
                                                const std::string& format) {
    run(families(), [&](UI__Camera_Connection& d) {
      EXPECT_EQ(camera_lines(d), (Lines{"KTR KTCSIM64MM ( KTR )", "VNT-C29A Sim ( Vantor )"}));
      const Lines status = status_lines(d);
      EXPECT_NE(std::find(status.begin(), status.end(), "-----> Active Devices Found: 2"),
                status.end());
      const Lines cameras = camera_lines(d);
      const auto line = std::find_if(cameras.begin(), cameras.end(), [&](const std::string& l) {
        return l.find(camera) != std::string::npos;
      });
      ASSERT_NE(line, cameras.end());
      choose_camera(d, static_cast<int>(line - cameras.begin()));
      const int entry = line_with(d.format_control(), format);
      ASSERT_GE(entry, 0) << "format " << format;
      choose_format(d, entry);
      const int size = smallest_size(d);
      ASSERT_GE(size, 0);
      choose_resolution(d, size);
      ASSERT_TRUE(d.connect_control()->IsEnabled());
      press_connect(d);
    });
    EXPECT_FALSE(outcome.cancelled);
    return handed_over();
  }
};

TEST_F(Vendor_Connection, SimulatedVntAndKtrCamerasAreListedConnectedAndStreamThroughTheirEngines) {
  vnt_test::Rig vnt;
  vnt.plug();
  ktr_test::Rig ktr;
  Sim::SimKtrCamera& ktr_camera = ktr.plug();

  {
    SCOPED_TRACE("VNT");
    std::unique_ptr<Orvix::Cam_Processor> p = connect("( Vantor )", "RAW 8");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(dynamic_cast<Orvix::vnt_Processor*>(p.get()), nullptr);
    EXPECT_EQ(p->get_camera_kind(), Orvix::kind_vantor);
    EXPECT_EQ(p->get_current_format(), Orvix::vantor_Engine::raw8);
    uint16_t width = 0, height = 0;
    p->get_frame_size(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    {
      Engine_Run run(p.get());
      run.start<Orvix::vantor_Engine>();
      EXPECT_TRUE(run.frames_shown(3));
      run.stop();
      EXPECT_EQ(run.thread_result(), 0);
      EXPECT_TRUE(run.main_window.of(ID_THREAD_CRITICAL_ERROR).empty());
      EXPECT_EQ(run.engine->get_width(), width);
      EXPECT_EQ(run.engine->get_height(), height);
    }
  }

  {
    SCOPED_TRACE("KTR");
    std::unique_ptr<Orvix::Cam_Processor> p = connect("( KTR )", "MONO 8");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(dynamic_cast<Orvix::ktr_Processor*>(p.get()), nullptr);
    EXPECT_EQ(p->get_camera_kind(), Orvix::kind_ktr);
    uint16_t width = 0, height = 0;
    p->get_frame_size(width, height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const int32_t code = p->get_current_format();
    const int bytes = code == Orvix::ktr_Engine::rgb24 ? 3 : code == Orvix::ktr_Engine::raw16 ? 2 : 1;
    ktr_camera.frame_bytes = width * height * bytes;  // what the camera sends at that size
    {
      Engine_Run run(p.get());
      run.start<Orvix::ktr_Engine>();
      EXPECT_TRUE(run.frames_shown(3));
      run.stop();
      EXPECT_EQ(run.thread_result(), 0);
      EXPECT_TRUE(run.main_window.of(ID_THREAD_CRITICAL_ERROR).empty());
      EXPECT_EQ(run.engine->get_width(), width);
    }
    EXPECT_GT(ktr_camera.frames_sent, 0);
  }
}

}  // namespace
}  // namespace connection_test
