#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App_Font.h"
#include "app/Log_Line.h"
#include "app/Toolkit_Diagnostics.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"

namespace {
class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    static int argc = 1;
    static char name[] = "tests_app";
    static char* argv[] = {name, nullptr};
    // No toolkit message boxes, also for what a start refused by the display logs: the default
    // target would show it in a box that cannot be made without the display.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxApp::SetInstance(new wxApp);  // the toolkit owns its application object
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit could not start on the display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    delete wxLog::SetActiveTarget(new wxLogStderr);  // the start puts the toolkit's own back
    verbose_log = true;
    colour_log = false;
  }
  void TearDown() override {
    verbose_log = false;
    if (wxTheApp) {
      wxTheApp->OnExit();
      wxEntryCleanup();
    }
  }
};
}  // namespace

TEST_F(Gui, FontSizeCarriesTheUserAddition) {
  font_size_addition = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_app_font(9, wxFONTFAMILY_DEFAULT, false).GetPointSize(), 11);
  EXPECT_EQ(load_app_font(9, wxFONTFAMILY_MODERN, true).GetFamily(), wxFONTFAMILY_TELETYPE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no registration without the face";
  font_size_addition = 0;
}

namespace {
std::vector<std::string> assertions;
void record_assertion(const wxString&, int, const wxString&, const wxString& condition,
                      const wxString& message) {
  assertions.push_back(std::string(condition.utf8_str()) + ": " + std::string(message.utf8_str()));
}
}  // namespace

// Whatever the settings file holds, the size handed to the toolkit is one it takes: it never
// asserts (which would open its own box).
TEST_F(Gui, HostileFontSizeAdditionsAreHeldToTheToolkitsRange) {
  struct Case {
    int32_t addition;
    int expected;
  };
  const Case cases[] = {{-100, 1},      {-9, 1},        {-8, 1},
                        {INT32_MIN, 1}, {5000000, 2097151}, {INT32_MAX, 2097151},
                        {3, 12}};
  const wxAssertHandler_t previous = wxSetAssertHandler(record_assertion);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addition);
    assertions.clear();
    font_size_addition = c.addition;
    EXPECT_EQ(app_font_point_size(9), c.expected);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_app_font(9, wxFONTFAMILY_DEFAULT, false).GetPointSize(), c.expected);
    load_app_font(9, wxFONTFAMILY_MODERN, false);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(assertions.empty()) << assertions.front();
  }
  font_size_addition = 0;
  wxSetAssertHandler(previous);
}

// The toolkit's log messages and assertion failures end in standard output and the log, not
// in a box of the toolkit's own (which would wait for someone to close it).
TEST_F(Gui, ToolkitDiagnosticsGoToTheLogNotToBoxes) {
  const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
  route_toolkit_diagnostics();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  wxLogError("Lock file '%s' has incorrect permissions.", "/home/x/lock");
  wxLogWarning("Invalid lock file '%s'.", "/home/x/lock");
  wxLogMessage("Deleted stale lock file.");
  wxFAIL_MSG("Invalid font point size");
  wxLog::FlushActive();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Error: Lock file '/home/x/lock' has incorrect permissions.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Invalid font point size"), std::string::npos) << out;
  EXPECT_NE(err.find("[TOOLKIT] Lock file '/home/x/lock' has incorrect permissions.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[TOOLKIT] Invalid lock file '/home/x/lock'.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[TOOLKIT] Deleted stale lock file.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[TOOLKIT] Assertion failed in "), std::string::npos) << err;
  EXPECT_NE(err.find("Invalid font point size\n"), std::string::npos) << err;
  wxSetAssertHandler(previous);
}

TEST_F(Gui, PrivateFontRegistrationIsTriedOnce) {
  Scripted_Dialogs shown;
  testing::internal::CaptureStderr();
  load_app_font(10, wxFONTFAMILY_SWISS, true);
  load_app_font(12, wxFONTFAMILY_SWISS, true);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t registrations = 0;
  for (const char* line : {"[FONT] Application font loaded\n", "FONT: Error, unable to load the application font\n"})
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++registrations;
  EXPECT_EQ(registrations, 1u) << err;
  // Whether the face is available or not, the warning is shown at most once.
  EXPECT_LE(shown.requests().size(), 1u);
}

TEST(OverlayFont, FallsBackToTheApplicationFont) {
  const std::string folder = test_home() + "/";
  EXPECT_EQ(overlay_font_path_in(folder), folder + "NotoSans-Regular.ttf");
  write_file(folder + "Ubuntu-R.ttf", "x");
  EXPECT_EQ(overlay_font_path_in(folder), folder + "Ubuntu-R.ttf");
}
