// The option dialogs the capture dialog opens by name: the real dialogs, with its titles.

#include <gtest/gtest.h>

#include <string>

#include "app/Capture_State.h"
#include "app/User_Settings.h"
#include "support/Gui_Toolkit.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/capture/Capture_Option_Dialogs.h"
#include "ui/options/UI__Options_1.h"
#include "ui/options/UI__Options_2.h"
#include "ui/options/UI__Options_AVI.h"

namespace {

// Settings and capture state are members, so each test starts with fresh records, and a request
// that points at them is valid only while its test runs.
class Capture_Option_Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    settings.reset_defaults();
    settings.path = test_home() + "/data";
  }
  // The request holds the addresses of the fixture's records, not copies, so a dialog accepted
  // through it would write into them.
  Capture_Option_Request request(const std::string& name, const char* title) {
    Capture_Option_Request r;
    r.name = name;
    r.title = title;
    r.settings = &settings;
    r.capture_state = &state;
    return r;
  }
  User_Settings settings;
  Capture_State state;
};

// Once a `Dialog` runs modally, its title goes to `title` and its Cancel is pressed.
template <class Dialog>
void cancel_when_modal(std::string& title, int cancel_id) {
  // Armed before the blocking modal call, since nothing after that call runs until the dialog
  // closes. `title` is captured by reference and must outlive the dialog.
  when_modal<Dialog>([&title, cancel_id](Dialog& d) {
    title = d.GetTitle().utf8_string();
    press_id(d, cancel_id);
  });
}

TEST_F(Capture_Option_Dialogs, EachNameOpensItsDialogWithTheCallersTitle) {
  // One string serves all three dialogs. The expected text changes each time, so a title left over
  // from the dialog before would fail the check.
  std::string title;
  cancel_when_modal<UI__Options_2>(title, UI__Options_2::id_cancel);
  EXPECT_EQ(run_capture_option_dialog(request("UI__Options_2", "Options")), 0);
  EXPECT_EQ(title, "Options");
  cancel_when_modal<UI__Options_AVI>(title, UI__Options_AVI::id_cancel);
  EXPECT_EQ(run_capture_option_dialog(request("UI__Options_AVI", "AVI Options")), 0);
  EXPECT_EQ(title, "AVI Options");
  cancel_when_modal<UI__Options_1>(title, UI__Options_1::id_cancel);
  EXPECT_EQ(run_capture_option_dialog(request("UI__Options_1", "Options")), 0);
  EXPECT_EQ(title, "Options");
  pump_events();
}

TEST_F(Capture_Option_Dialogs, AnUnknownNameOrNoRecordShowsNothing) {
  Log_Capture log;
  EXPECT_EQ(run_capture_option_dialog(request("UI_Nothing", "Nothing")), 0);
  // A cancelled dialog returns 0 too, so the log line is what proves the name was refused.
  EXPECT_NE(log.take().find("[CAPTURE] No option dialog named UI_Nothing"), std::string::npos);
  Capture_Option_Request none = request("UI__Options_2", "Options");
  // The name is a known one here, leaving the null settings as the only reason to show nothing. No
  // Cancel press is armed.
  none.settings = nullptr;
  EXPECT_EQ(run_capture_option_dialog(none), 0);
}

}  // namespace
