#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>

#include "app/App_Font.h"
#include "app/Log_Line.h"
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
    wxApp::SetInstance(new wxApp);  // the toolkit owns its application object
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    delete wxLog::SetActiveTarget(new wxLogStderr);  // no toolkit message boxes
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
