// Discovery in the connection dialog: the listing order, the line of each camera and the
// family and device index behind it, the hidden UVC family, cleaned names, refreshes, and
// the failures of counting, naming and construction.

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "Connection_Rig.h"
#include "camera/Cam_Processor.h"

namespace connection_test {
namespace {

using Lines = std::vector<std::string>;

// A family code and a device index within that family. The defaulted equality lets whole vectors
// be compared in one expectation.
struct Entry {
  int family;
  int index;
  bool operator==(const Entry&) const = default;
};

// Copies the two fields that decide which camera a line opens, in the order of the dialog's lines.
std::vector<Entry> entries_of(const UI__Camera_Connection& d) {
  std::vector<Entry> out;
  for (const Camera_List_Entry& e : d.list_entries()) out.push_back({e.family, e.index});
  return out;
}

class Discovery : public Connection_Test {};

TEST_F(Discovery, ListsFamiliesInTheirOrderAndMapsEveryLineToItsCamera) {
  // The families are scripted in the order 4, 2, 14, 11, 5 on purpose. A dialog that listed them
  // as they were set up would fail; the expected order is 2, 4, 5, 11, 14.
  family(4, {"KTR One", "KTR Two"});
  family(2, {"Webcam"});
  family(14, {"Zel A"});
  family(11, {"BrCam: B1"});
  family(5, {"HVX-1"});
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), (Lines{"Webcam ( V4L2 )", "KTR One ( KTR )", "KTR Two ( KTR )",
                                      "HVX-1 ( HVX )", "BrCam: B1 ( BrCam )", "Zel A ( Zelcam )"}));
    EXPECT_EQ(entries_of(d), (std::vector<Entry>{{2, 0}, {4, 0}, {4, 1}, {5, 0}, {11, 0}, {14, 0}}));
    EXPECT_EQ(d.listed_count(), 6);
    EXPECT_FALSE(d.cameras_missing());
    EXPECT_EQ(status_lines(d), (Lines{"System Ready", "-----> Active Devices Found: 6",
                                      "Click the drop down box to refresh."}));
    // Right after opening: nothing chosen, Connect disabled, delay 0, libuvc box ticked,
    // the monitor box as the caller has it.
    EXPECT_EQ(d.camera_control()->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    EXPECT_EQ(d.startup_delay_control()->GetValue(), "0");
    EXPECT_TRUE(d.libuvc_control()->GetValue());
    EXPECT_TRUE(d.monitor_control()->GetValue());
    // Each line opens its own camera.
    choose_camera(d, 2);
    EXPECT_EQ(journal.back(), "open 4 1");
    choose_camera(d, 4);
    EXPECT_EQ(journal.back(), "open 11 0");
    EXPECT_EQ(d.chosen_family(), 11);
  });
  // Taken after the dialog has gone, since the last line looked for is written when it is
  // destroyed.
  const std::string text = log.take();
  EXPECT_NE(text.find("[CONNECT] KTR Count is = 2"), std::string::npos);
  EXPECT_NE(text.find("[CONNECT] V4L2 Count is = 1"), std::string::npos);
  EXPECT_NE(text.find("[CONENCT] Connect UI Constructed"), std::string::npos);
  EXPECT_NE(text.find("[CONENCT] Connect UI Destroyed"), std::string::npos);
}

TEST_F(Discovery, NoCameraGivesOneLineThatDoesNothingWhenChosen) {
  outcome.monitor_enabled = false;
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), Lines{"No Cameras Found"});
    EXPECT_TRUE(d.cameras_missing());
    EXPECT_TRUE(d.list_entries().empty());
    EXPECT_EQ(status_lines(d), (Lines{"System Ready", "-----> Active Devices Found: 0",
                                      "Click the drop down box to refresh."}));
    // The box follows the caller's value, set to false above; the test before this one sees it
    // ticked.
    EXPECT_FALSE(d.monitor_control()->GetValue());
    choose_camera(d, 0);
    EXPECT_EQ(outcome.processor, nullptr);
    EXPECT_EQ(d.selected_position(), -1);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
  });
  EXPECT_TRUE(seam->requests().empty());
  const std::string text = log.take();
  // One count line per family (UVC hidden, so never asked) and the null-object line for
  // every empty slot that is asked: the nine vendor rows, V4L2, DSLR and family 10.
  EXPECT_EQ(count_of(text, "Count is = 0"), 16u);
  EXPECT_EQ(count_of(text, "[CONNECT] Object is null, returning zero during camera count operation"),
            12u);
}

// A ticked libuvc box hides the family. Unticking it counts the family once and adds its line
// after V4L2, as the listing order has 2 before 1. Ticking it again removes the line without
// another count.
TEST_F(Discovery, UvcIsNotAskedWhileHiddenAndListedAtOnceWhenShown) {
  family(1, {"Uvc Cam"});
  family(2, {"Webcam"});
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), Lines{"Webcam ( V4L2 )"});
    EXPECT_EQ(scripts[1].count_calls, 0);
    toggle_libuvc(d, false);
    EXPECT_EQ(camera_lines(d), (Lines{"Webcam ( V4L2 )", "Uvc Cam ( UVC )"}));
    EXPECT_EQ(entries_of(d), (std::vector<Entry>{{2, 0}, {1, 0}}));
    EXPECT_EQ(scripts[1].count_calls, 1);
    toggle_libuvc(d, true);
    EXPECT_EQ(camera_lines(d), Lines{"Webcam ( V4L2 )"});
    EXPECT_EQ(scripts[1].count_calls, 1);
  });
}

TEST_F(Discovery, ARefreshGivesTheSameLinesAndDisablesConnect) {
  family(2, {"Webcam", "Second"});
  family(9, {"Vantor X"});
  run([&](UI__Camera_Connection& d) {
    const Lines first = camera_lines(d);
    // Makes a complete choice, so that Connect is enabled and the refreshes have something to
    // undo.
    choose_all(d, 1);
    EXPECT_TRUE(d.connect_control()->IsEnabled());
    open_dropdown(d);
    open_dropdown(d);
    EXPECT_EQ(camera_lines(d), first);
    // Still three entries after two refreshes: each one rebuilds the list instead of adding to it,
    // which would have given nine.
    EXPECT_EQ(d.list_entries().size(), 3u);
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    EXPECT_EQ(d.format_control()->GetCount(), 0u);
    // The chosen camera's mode lists were dropped, once per refresh.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "free 2"), 2);
  });
}

TEST_F(Discovery, ThirtyOneAndMoreCamerasAreListedAndMapped) {
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("V" + std::to_string(i));
  family(2, many);
  std::vector<std::string> more;
  for (int i = 0; i < 15; ++i) more.push_back("K" + std::to_string(i));
  family(4, more);
  run([&](UI__Camera_Connection& d) {
    ASSERT_EQ(d.list_entries().size(), 40u);
    EXPECT_EQ(d.listed_count(), 40);
    EXPECT_EQ(camera_lines(d)[39], "K14 ( KTR )");
    EXPECT_EQ(entries_of(d)[39], (Entry{4, 14}));
    choose_camera(d, 37);
    EXPECT_EQ(journal.back(), "open 4 12");
  });
}

// Names as drivers give them: control characters go, other text stays, whatever the locale.
class Cleaned_Names : public Connection_Test, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Connection_Test::SetUp();
    // The returned pointer belongs to the C library and a later setlocale call may overwrite it,
    // so the name is copied into a string before the locale is changed.
    saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
  }
  void TearDown() override {
    // The locale belongs to the whole process. Without this, the tests that run afterwards would
    // inherit it.
    std::setlocale(LC_ALL, saved.c_str());
    Connection_Test::TearDown();
  }
  std::string saved;
};

TEST_P(Cleaned_Names, TrailingNewlinesAndControlCharactersAreRemoved) {
  // The cases cover a line feed, a carriage return with line feed, a tab inside a word and a
  // two-byte UTF-8 letter. The tab vanishes without leaving a space, so "Ta\tb" becomes "Tab".
  family(2, {"Webcam\n", "Capture\r\n", "Ta\tb", "Kam\xC3\xA9ra"});
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), (Lines{"Webcam ( V4L2 )", "Capture ( V4L2 )", "Tab ( V4L2 )",
                                      "Kam\xC3\xA9ra ( V4L2 )"}));
  });
}

TEST_P(Cleaned_Names, TheRoutineKeepsWhatHasNoSingleByteForm) {
  // The literal is split because a hex escape takes as many hex digits as follow: written
  // together, \x1b and B would become one character. The delete, escape and newline characters
  // have to go.
  std::wstring text = L"A\u00e9\u4e2d\x7f\x1b" L"B\n";
  strip_unprintable(text);
  // In the C locale é has no single-byte form; in UTF-8 neither has it: both stay.
  EXPECT_EQ(text, L"A\u00e9\u4e2dB");
}

INSTANTIATE_TEST_SUITE_P(Locales, Cleaned_Names, ::testing::Values("C", "C.UTF-8"));

TEST_F(Discovery, ACountThatThrowsIsShownOncePerRunAndLoggedWithoutDoubleNewlines) {
  family(2, {"Webcam"});
  // The setup call returns a reference to the family's script, so a failure can be set on the same
  // line.
  family(5, {"HVX-1"}).count_error = "Error scanning for HVX cameras\n\nUnplug it";
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), Lines{"Webcam ( V4L2 )"});
    open_dropdown(d);
    EXPECT_EQ(camera_lines(d), Lines{"Webcam ( V4L2 )"});
  });
  run([&](UI__Camera_Connection&) {});  // a second dialog in the same run
  const std::vector<Dialog_Request> shown = boxes("Error");
  // The count fails three times: at opening, at the refresh and in the second dialog. The box
  // appears once, so what has been shown must be remembered beyond the life of one dialog.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error scanning for HVX cameras\n\nUnplug it");
  EXPECT_EQ(shown[0].icon, Dialog_Icon::error);
  const std::string text = log.take();
  // The log drops both newlines and puts nothing in their place, which joins "cameras" and
  // "Unplug"; the box above keeps them.
  EXPECT_EQ(count_of(text, "[CONNECT] The application was unable to count all cameras for this "
                           "class: Error scanning for HVX camerasUnplug it"),
            3u);
}

TEST_F(Discovery, ANamingFailureSkipsTheRestOfItsFamilyAndLaterLinesKeepTheirCameras) {
  family(2, {"Webcam"});
  Camera_Script& ktr = family(4, {"K0", "K1", "K2"});
  // K0 is named, K1 throws and K2 is not tried. Lines already added stay, so KTR keeps one line
  // out of three.
  ktr.name_error_at = 1;
  ktr.name_error = "Unable to get camera properties";
  family(9, {"Vantor X"});
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    EXPECT_EQ(camera_lines(d), (Lines{"Webcam ( V4L2 )", "K0 ( KTR )", "Vantor X ( Vantor )"}));
    EXPECT_EQ(entries_of(d), (std::vector<Entry>{{2, 0}, {4, 0}, {9, 0}}));
    EXPECT_EQ(d.listed_count(), 3);
    choose_camera(d, 1);
    EXPECT_EQ(journal.back(), "open 4 0");
    choose_camera(d, 2);
    EXPECT_EQ(journal.back(), "open 9 0");
  });
  const std::vector<Dialog_Request> shown = boxes("Error");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "KTR: Initialisation problem\n\nUnable to get camera properties");
  const std::string text = log.take();
  EXPECT_NE(text.find("[CONNECT] KTR: Initialisation problem: Unable to get camera properties"),
            std::string::npos);
  // The count line is absent for a family whose naming failed, although its count succeeded.
  EXPECT_EQ(text.find("[CONNECT] KTR Count is ="), std::string::npos);
}

TEST_F(Discovery, AConstructorThatThrowsLeavesItsSlotEmptyAndTheOthersWork) {
  family(4, {"K0"}).make_error = "KTR SDK cannot start";
  family(2, {"Webcam"});
  Log_Capture log;
  run([&](UI__Camera_Connection& d) {
    // The slot stays null after the failed construction, so code that walks the slots has to allow
    // for null. The scripted K0 is therefore not listed.
    EXPECT_EQ(d.processor_slot(4), nullptr);
    EXPECT_EQ(camera_lines(d), Lines{"Webcam ( V4L2 )"});
  });
  EXPECT_NE(log.take().find("[CONNECT] Error instantiating camera class 4 KTR SDK cannot start"),
            std::string::npos);
}

// The four handlers wrapped in a catch-all: an exception of no standard type shows the
// handler's text and the dialog stays usable.
TEST_F(Discovery, CatchAllTextsOfTheFourHandlers) {
  // Held by reference so that faults can be switched on and off while the dialog is open. Each is
  // cleared before the next step, which keeps one fault from showing up in another handler.
  Camera_Script& v = family(2, {"Webcam", "Second"});
  run([&](UI__Camera_Connection& d) {
    v.name_error_at = 1;
    v.name_throws_other = true;
    open_dropdown(d);
    v.name_error_at = -1;
    open_dropdown(d);
    v.close_throws_other = true;  // the camera chosen earlier cannot be closed
    choose_camera(d, 0);
    choose_camera(d, 1);
    v.close_throws_other = false;
    v.resolutions_throw_other = true;
    choose_camera(d, 0);
    choose_format(d, 0);
    v.resolutions_throw_other = false;
    choose_format(d, 0);
    v.rate_throws_other = true;
    choose_resolution(d, 0);
    // A failure while reading the rate leaves the choice incomplete, so Connect stays disabled.
    // Repeating the same choice without the fault enables it.
    EXPECT_FALSE(d.connect_control()->IsEnabled());
    v.rate_throws_other = false;
    choose_resolution(d, 0);
    EXPECT_TRUE(d.connect_control()->IsEnabled());
  });
  std::vector<std::string> texts;
  for (const Dialog_Request& r : boxes("Error")) {
    texts.push_back(r.text);
    EXPECT_EQ(r.icon, Dialog_Icon::exclamation);
  }
  // Comparing the whole list checks the order and also that the steps in between, such as the
  // repeated refresh, raised no further box.
  EXPECT_EQ(texts, (Lines{
      "Uncaught Exception while discovering cameras.\n\nPlease contact the software developer",
      "Uncaught Exception while running camera select.\n\nPlease contact the software developer",
      "Uncaught Exception while running camera format select.\n\nPlease contact the software developer",
      "Uncaught Exception while running resolution select.\n\nPlease contact the software developer"}));
}

}  // namespace
}  // namespace connection_test
