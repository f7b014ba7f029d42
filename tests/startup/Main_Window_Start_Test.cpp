// The whole program when its main window cannot be built: the layout refuses the stored
// preview mode, the user is told, and the program ends normally without a main window.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/Child_Process.h"
#include "support/Test_Home.h"

namespace {

// No signal is asked for, so the child has to end by itself, and a program that stayed up would
// run into the time-out.
TEST(Main_Window_Start, AnUnusablePreviewModeEndsTheProgramWithoutAWindow) {
  const std::string launcher = std::string(ORVIX_BIN_DIR) + "/Orvix-Capture";
  const std::string dialogs = test_home() + "/preview_mode_dialogs.txt";
  std::filesystem::create_directories(test_home() + "/.Orvix");
  const std::string settings = test_home() + "/.Orvix/orvix_settings.conf";
  // With 5 as the stored preview mode the layout finds no mode it knows, which is the failure this
  // start is made to meet.
  write_file(settings, "[Filename_Parameters]\npath=" + test_home() +
                           "/Captures\n[General]\npreview_screen_mode=5\n");
  // Text left here by an earlier start would satisfy the searches for the dialog even if this run
  // showed none.
  std::filesystem::remove(dialogs);

  Child_Options o;
  o.env["OVX_SCRIPTED_DIALOGS"] = dialogs;
  // Without a verbose switch no log line reaches standard error, and the searches below would have
  // nothing to find.
  o.args = {"-D2"};
  o.timeout = std::chrono::seconds(60);
  const Child_Result r = run_child(launcher, o);
  ASSERT_FALSE(r.timed_out) << r.err;
  ASSERT_FALSE(r.signalled) << r.err;
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("[UI] Unable to determine the correct preview mode, application closing"),
            std::string::npos)
      << r.err;
  // This absent line shows that the start was given up before the main application was
  // constructed.
  EXPECT_EQ(r.err.find("[MAIN] Constructed Main Application"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--------->>>> Application ended\n"), std::string::npos) << r.err;
  const std::string asked = read_file(dialogs);
  EXPECT_NE(asked.find("Critical Error"), std::string::npos) << asked;
  EXPECT_NE(asked.find("The application has not been able to determine the correct preview mode."),
            std::string::npos)
      << asked;
  // The home folder serves other starts too, and a stored mode of 5 would end them in the same
  // way.
  std::filesystem::remove(settings);
}

}  // namespace
