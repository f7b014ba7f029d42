// The window tests of this program, each run alone in a child with DISPLAY naming a display on
// which no server listens: a test fails with the toolkit's own reason and ends as a failed
// test, never running its body (or the rest of its fixture's SetUp) with no toolkit, where the
// toolkit ends the program. One test for each kind of fixture the window tests use.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/Child_Process.h"
#include "support/X_Window.h"

namespace {

TEST(Refused_Display, EachKindOfWindowFixtureFailsWithTheToolkitsReason) {
  const std::string display = absent_x_display();
  ASSERT_FALSE(display.empty()) << "no free display number";
  const char* const tests[] = {
      // A fixture that asks for the toolkit in its SetUp.
      "Capture_Dialog.StartChecksRefuseInOrder",
      // One whose member asks for it first, while the fixture is made.
      "Camera_Timeouts.OkRefusesEmptyZeroNegativeAndHugeValues",
      // The connection dialog's fixture, and the main-window rigs built on it.
      "Selection.KtrUsbAnswerIsReadFromTheCameraJustOpened",
      "Main_Window_Buttons.ASnapshotSavesOneFrameIntoTheSnapshotFolderAndPutsEverythingBack",
      "Main_Window_Status.FrameRateEventsWriteField2AndReArmTheMonitor",
      "Main_Window_Connect.SimulatedWebcamConnectsStreamsAndAppliesTheDefaultsOnce",
      // A fixture that pumps the toolkit in its TearDown.
      "Apply_Fixture.EveryGroupReachesTheCameraWidgetsStateAndMainWindow",
  };
  for (const std::string test : tests) {
    SCOPED_TRACE(test + " on " + display);
    Child_Options o;
    o.args = {"--gtest_filter=" + test};
    o.env["DISPLAY"] = display;
    o.timeout = std::chrono::minutes(2);  // only a guard against a hang
    const Child_Result r = run_child(std::filesystem::canonical("/proc/self/exe").string(), o);
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    EXPECT_FALSE(r.signalled) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Running 1 test from"), std::string::npos) << "no such test\n" << r.out;
    EXPECT_NE(r.out.find("the toolkit could not start on it: Unable to initialize GTK+"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_NE(r.out.find("[  FAILED  ] 1 test"), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
