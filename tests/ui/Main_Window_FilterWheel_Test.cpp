// The "Filter Wheel" menu of the main window under Xvfb with a wheel in memory: connecting
// through the connect dialog's seam, the position items and their single binding, moves and
// a failed move, the exposure ratios and the exposure label, configuration and disconnect;
// and the ratio arithmetic on its own.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/splash.h>

#include <any>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "engine/FilterWheel_Engine.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Filter_Ratio.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/capture/UI__Capture_Dialog.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// ---- The ratio arithmetic ----

TEST(Filter_Ratio_Exposure_Test, ScalesClampsAndKeepsToTheModesSideOfOneSecond) {
  // These four notices are the possible first lines of a log; which one appears tells which limit
  // changed the result. The BASE / NEW / OFFSET line follows in any case, also when nothing was
  // limited.
  const std::string drop =
      "[MAIN] Filter wheel exposure ratio would drop the exposure to below the camera minimum, normalising...";
  const std::string raise =
      "[MAIN] Filter wheel exposure ratio would increase the exposure to above the camera minimum, normalising...";
  const std::string long_line =
      "[MAIN] Filter Wheel: Operating in long exposure mode but ratio would take the exposure below 1000 ms. "
      "Setting to 1000 ms";
  const std::string short_line =
      "[MAIN] Filter Wheel: Operating in short exposure mode but ratio would take the exposure above 1000 ms. "
      "Setting to 1000 ms";
  // base, minimum, maximum and expected are in the camera's own units, and units says how many of
  // them make a millisecond. With units 1000 the one-second boundary is 1000000, with units 1 it
  // is 1000.
  struct Case {
    const char* what;
    int64_t base;
    double ratio;
    int64_t minimum, maximum;
    int32_t units;
    bool long_mode;
    int64_t expected;
    Lines log;
  };
  const int64_t us = 1000;  // microsecond camera: units per millisecond
  // Worked cases: 800 ms x 2 is 1600 ms, held at 1000 ms in short mode; 1500 ms x 0.5 is 750 ms,
  // raised to 1000 ms in long mode. Exactly 1000 ms is accepted in both modes without a notice.
  // 700 ms in long mode gives 1000 ms although the maximum is 800 ms, so the boundary is applied
  // over the camera's range. 3 x 0.5 is 1.5 and rounds to 2. 9000000000 x 1e12 does not fit in 64
  // bits and must end at the maximum instead of wrapping.
  const Case cases[] = {
      {"ratio 1", 5 * us, 1.0, 10, 200000 * us, 1000, false, 5 * us,
       {"[MAIN] Filter wheel: BASE = 5 ms / NEW = 5 ms / OFFSET = 1"}},
      {"short mode up to 1000 ms", 800 * us, 2.0, 10, 200000 * us, 1000, false, 1000 * us,
       {short_line, "[MAIN] Filter wheel: BASE = 800 ms / NEW = 1000 ms / OFFSET = 2"}},
      {"long mode up to 1000 ms", 1500 * us, 0.5, 10, 200000 * us, 1000, true, 1000 * us,
       {long_line, "[MAIN] Filter wheel: BASE = 1500 ms / NEW = 1000 ms / OFFSET = 0.5"}},
      {"1000 ms is long", 1000 * us, 1.0, 10, 200000 * us, 1000, true, 1000 * us,
       {"[MAIN] Filter wheel: BASE = 1000 ms / NEW = 1000 ms / OFFSET = 1"}},
      {"1000 ms is short", 500 * us, 2.0, 10, 200000 * us, 1000, false, 1000 * us,
       {"[MAIN] Filter wheel: BASE = 500 ms / NEW = 1000 ms / OFFSET = 2"}},
      {"1001 ms is not short", 1001 * us, 1.0, 10, 200000 * us, 1000, false, 1000 * us,
       {short_line, "[MAIN] Filter wheel: BASE = 1001 ms / NEW = 1000 ms / OFFSET = 1"}},
      {"below the camera minimum", 20, 0.1, 10, 200000 * us, 1000, false, 10,
       {drop, "[MAIN] Filter wheel: BASE =  < 1000 ns / NEW =  < 1000 ns / OFFSET = 0.1"}},
      {"above the camera maximum", 400 * us, 2.0, 10, 500 * us, 1000, false, 500 * us,
       {raise, "[MAIN] Filter wheel: BASE = 400 ms / NEW = 500 ms / OFFSET = 2"}},
      {"the mode boundary wins over the maximum", 700 * us, 1.0, 10, 800 * us, 1000, true, 1000 * us,
       {long_line, "[MAIN] Filter wheel: BASE = 700 ms / NEW = 1000 ms / OFFSET = 1"}},
      {"millisecond camera", 300, 1.5, 1, 100000, 1, false, 450,
       {"[MAIN] Filter wheel: BASE = 300 ms / NEW = 450 ms / OFFSET = 1.5"}},
      {"rounded to the nearest unit", 3, 0.5, 1, 100000, 1, false, 2,
       {"[MAIN] Filter wheel: BASE = 3 ms / NEW = 2 ms / OFFSET = 0.5"}},
      {"64-bit exposures stay whole", 5000000000LL, 1.0, 1, 9000000000LL, 1, true, 5000000000LL,
       {"[MAIN] Filter wheel: BASE = 5000000000 ms / NEW = 5000000000 ms / OFFSET = 1"}},
      {"a product beyond 64 bits is the maximum", 9000000000LL, 1e12, 1, 9000000000LL, 1, true, 9000000000LL,
       {raise, "[MAIN] Filter wheel: BASE = 9000000000 ms / NEW = 9000000000 ms / OFFSET = 1e+12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The function returns its log lines with the exposure, so no log capture is needed here, and
    // comparing the whole list also catches a surplus or misordered line.
    const Filter_Ratio_Exposure r = filter_ratio_exposure(c.base, c.ratio, c.minimum, c.maximum, c.units, c.long_mode);
    EXPECT_EQ(r.exposure, c.expected);
    EXPECT_EQ(r.log, c.log);
  }
}

// ---- The menu ----

// A wheel in memory: slots named by the test, moves at once or fails, and a record of what
// was asked of it that outlives the wheel.
struct Wheel_Record {
  // Holds the zero-based slots as they were requested, failed moves included.
  std::vector<int32_t> moves;
  int closes = 0;
  bool destroyed = false;
};

// Stands in for a real wheel at the engine interface. The window owns it after connecting, while
// the test keeps a plain pointer to set position and the failure switches; what must still be
// readable after the wheel is freed goes into the shared record.
class Memory_Wheel final : public Orvix::FilterWheel_Engine {
 public:
  Memory_Wheel(std::shared_ptr<Wheel_Record> record, uint16_t slots) : record_(std::move(record)) {
    set_slots(slots);
  }
  // Lets a test tell a wheel that was really freed from one that was merely closed.
  ~Memory_Wheel() override { record_->destroyed = true; }
  void discover() override {}
  void connect(int32_t) override {}
  // The call is counted before the possible throw, so closes means attempts, not successes.
  void close() override {
    ++record_->closes;
    if (close_fails) throw std::runtime_error("Unable to close the filter wheel");
  }
  // Slots count from 0 and positions from 1: slot 2 leaves the wheel at position 3. The request is
  // recorded first, and a failing move throws before position changes, so the wheel still reports
  // its old place.
  int32_t move_to_position(int32_t slot) override {
    record_->moves.push_back(slot);
    if (move_fails) throw std::runtime_error("Unable to move the filter wheel");
    position = slot + 1;
    return position;
  }
  int32_t get_position() override { return position; }
  // One-based, the same number that the menu labels show.
  int32_t position = 1;
  bool move_fails = false;
  bool close_fails = false;

 private:
  std::shared_ptr<Wheel_Record> record_;
};

// Reports 1000 units per millisecond, which makes the numbers in the menu tests microseconds: 500
// * 1000 is 500 ms.
class Exposure_Camera : public Orvix::Placeholder_Processor {
 public:
  int32_t exposure_units_per_ms() override { return 1000; }
  bool has_absolute_exposure() override { return true; }
  bool cancel_exposure(bool flag) override {
    cancels.push_back(flag);
    return cancel_result;
  }
  bool cancel_result = true;
  std::vector<bool> cancels;
};

// Gives each test a window with a fake camera and a base exposure of 500 ms, but no wheel; a test
// calls connect_wheel when it wants one. Commands go straight to the window through menu(), and
// results are read from the menu items, capture_state, the status label, the scripted dialogs and
// the wheel's record.
class Main_Window_FilterWheel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data", false);
    window = new UI__Orvix_Capture("Orvix Capture (filter wheel)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    // A microsecond camera with an exposure control, 10 us to 200 s, at 500 ms.
    auto made = std::make_unique<Exposure_Camera>();
    // The plain pointer is taken before the move, since made is empty afterwards; the window owns
    // the camera from the next line on.
    camera = made.get();
    window->processor = std::move(made);
    window->camera_connected = true;
    window->camera_kind = 1;
    // Index 3 is the exposure control, the same code that the tests look for with requested(3).
    window->control_supported[3] = true;
    window->exposure_min = 10;
    window->exposure_max = 200000LL * 1000;
    // The range goes in before the value, so that 500000 is set against the limits it belongs to.
    // capture_state.exposure is then given the same number by hand, so that slider and capture
    // state start out agreeing.
    slider()->set_range(window->exposure_min, window->exposure_max);
    slider()->set_value(500 * 1000);
    window->capture_state.exposure = 500 * 1000;
    pump_events();
  }
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Yields null if no window with id 15000 lies below the main window or if it is of another type;
  // callers use the result unchecked.
  qvSlider64* slider() const { return dynamic_cast<qvSlider64*>(wxWindow::FindWindowById(15000, window)); }
  // Sends the command event alone, without the menu itself: handlers finish before this returns, a
  // disabled item is not held back, and a check mark does not flip.
  void menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  wxMenuItem* item(int id) const { return window->GetMenuBar()->FindItem(id); }
  // An item that is missing counts as disabled, so a false result does not prove that the item
  // exists.
  bool enabled(int id) const { return item(id) && item(id)->IsEnabled(); }
  // Forgets the control requests made so far, as the capture thread would have taken them.
  void take_requests() {
    // Both places have to be emptied, because requested() looks in both; 0 stands for no pending
    // request. Calling this just before an action ties a later requested() to that action.
    window->capture_state.pending_control = 0;
    window->queued_controls.clear();
  }
  bool requested(int32_t code) const {
    // A request sits either in the single pending slot or in the queue behind it, so looking at
    // the slot alone could miss one.
    if (window->capture_state.pending_control.load() == code) return true;
    for (int32_t queued : window->queued_controls)
      if (queued == code) return true;
    return false;
  }
  void tick_ratios(bool on) {
    // A real click changes the mark before the event arrives; menu() does not, so the mark is set
    // first. Passing the state it already has still runs the handler again.
    item(10053)->Check(on);
    menu(10053);
  }
  Lines position_labels() const {
    Lines labels;
    // Position n has id 10054 + n - 1, so position 3 is 10056. Ids without an item are passed
    // over, and an empty result means that no position is listed.
    for (int id = 10054; id < 10054 + 16; ++id)
      if (wxMenuItem* i = item(id)) labels.push_back(narrow(i->GetItemLabelText()));
    return labels;
  }

  // Connects a wheel of three slots (Red 1.5, Green 1, Blue 2) at position `position`
  // through the connect dialog's seam.
  Memory_Wheel* connect_wheel(int32_t position = 1) {
    // Filled in by the scripted dialog and still null if the dialog was never opened, which the
    // first connection test checks for.
    Memory_Wheel* made = nullptr;
    // The lambda refers to the local made and the parameter position, so it may run only while
    // this function is active, that is, during menu(10050) below.
    seam.on_modal("UI__FilterWheel_Connect", [&](const std::any& argument) {
      // The window passes a pointer to its request structure, and the script answers by writing
      // through the engine and connected pointers in it. release() gives the wheel away, so made
      // is only a borrowed pointer, valid until the window frees the wheel.
      auto* request = std::any_cast<UI__Orvix_Capture::Filter_Wheel_Connect_Request*>(argument);
      auto wheel = std::make_unique<Memory_Wheel>(record, 3);
      wheel->set_filter("Red", 0, 1.5);
      wheel->set_filter("Green", 1, 1.0);
      wheel->set_filter("Blue", 2, 2.0);
      // Set before the wheel is handed over, so that the first list of positions already marks the
      // right one as current.
      wheel->position = position;
      made = wheel.get();
      *request->engine = wheel.release();
      *request->connected = true;
      // The return value does not signal success: the test of a dialog left without a wheel
      // returns 0 as well, and there nothing gets connected.
      return 0;
    });
    menu(10050);
    return made;
  }

  Scripted_Dialogs seam;
  UI__Orvix_Capture* window = nullptr;
  Exposure_Camera* camera = nullptr;
  // Shared with the wheel and kept for the whole test, so a second wheel in the same test adds to
  // the same record.
  std::shared_ptr<Wheel_Record> record = std::make_shared<Wheel_Record>();
};

TEST_F(Main_Window_FilterWheel, ConnectingSetsTheMenuListsThePositionsAndAppliesTheBaseExposure) {
  EXPECT_FALSE(enabled(10051));
  // Dropping earlier requests makes the check for code 3 below prove that connecting itself asked
  // for the exposure.
  take_requests();
  Log_Capture log;
  Memory_Wheel* wheel = connect_wheel(2);
  const std::string lines = log.take();
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(window->filter_wheel.get(), wheel);
  EXPECT_TRUE(window->filter_wheel_connected);
  EXPECT_FALSE(enabled(10050));
  EXPECT_TRUE(enabled(10051));
  EXPECT_TRUE(enabled(10052));
  EXPECT_TRUE(enabled(10053));
  EXPECT_FALSE(item(10053)->IsChecked());
  EXPECT_EQ(position_labels(),
            (Lines{"Position: 1 : Red", "Position: 2 : Green - Current", "Position: 3 : Blue"}));
  // Red, Green and Blue have ratios, but the ratio item is unticked, so the base of 500 ms stays
  // as it is; it is nevertheless sent to the camera again.
  EXPECT_EQ(window->capture_state.exposure.load(), 500 * 1000);
  EXPECT_TRUE(requested(3));
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
  EXPECT_EQ(count_of(lines, "[MAIN] Filter Wheel, not using exposure offsets"), 1u);
  EXPECT_EQ(count_of(lines, "[EVENTS]  FW Connected"), 1u);
}

TEST_F(Main_Window_FilterWheel, ADialogLeftWithoutAWheelChangesNothing) {
  // The state is remembered instead of assumed, so the test asks only that the dialog leaves it
  // unchanged.
  const bool connect_before = enabled(10050);
  seam.on_modal("UI__FilterWheel_Connect", [](const std::any&) { return 0; });
  menu(10050);
  EXPECT_EQ(window->filter_wheel, nullptr);
  EXPECT_FALSE(window->filter_wheel_connected);
  EXPECT_EQ(enabled(10050), connect_before);
  EXPECT_FALSE(enabled(10051));
  EXPECT_TRUE(position_labels().empty());
}

TEST_F(Main_Window_FilterWheel, RatiosScaleTheBaseExposureWithoutCompounding) {
  Memory_Wheel* wheel = connect_wheel(1);
  tick_ratios(true);
  EXPECT_TRUE(wheel->get_use_exposure_ratios());
  EXPECT_EQ(position_labels(), (Lines{"Position: 1 : Red ( Ratio: 1.5 ) - Current", "Position: 2 : Green ( Ratio: 1 )",
                                      "Position: 3 : Blue ( Ratio: 2 )"}));
  // 500 ms x 1.5 for Red at position 1 is 750 ms.
  EXPECT_EQ(window->capture_state.exposure.load(), 750 * 1000);
  EXPECT_EQ(window->exposure_status(), "Filter Ratio: 1.5 = 750 ms");
  // Toggled twice more: still the base times the ratio, never ratio on ratio.
  tick_ratios(true);
  // Had the second run started from the exposure in use, the result would be 750 x 1.5 = 1125 ms,
  // or 1000 ms at the short-mode limit.
  EXPECT_EQ(window->capture_state.exposure.load(), 750 * 1000);
  tick_ratios(false);
  EXPECT_FALSE(wheel->get_use_exposure_ratios());
  EXPECT_EQ(window->capture_state.exposure.load(), 500 * 1000);
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
  EXPECT_EQ(position_labels()[0], "Position: 1 : Red - Current");
}

TEST_F(Main_Window_FilterWheel, EachPositionMovesTheWheelOnceAlsoAfterRebuilds) {
  Memory_Wheel* wheel = connect_wheel(1);
  // Each toggle rebuilds the position items, as does the configuration below. If a rebuild bound
  // the handler again, the one menu command would move the wheel several times.
  tick_ratios(true);
  tick_ratios(false);
  menu(10052);  // configuration: another rebuild
  Log_Capture log;
  menu(10054 + 2);
  // Id 10056 is slot 2, and the list must hold it exactly once; the wheel then stands at position
  // 3.
  EXPECT_EQ(record->moves, std::vector<int32_t>{2});
  EXPECT_EQ(wheel->position, 3);
  EXPECT_EQ(position_labels().back(), "Position: 3 : Blue - Current");
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "[MAIN] FW Moving filter to position: 3"), 1u);
  EXPECT_EQ(count_of(lines, "[MAIN] FW Current position: 3"), 1u);
  // The position already current still rebuilds and re-applies the exposure.
  tick_ratios(true);
  take_requests();
  menu(10054 + 2);
  // The second 2 shows that the window passes the move on even though the wheel is already there.
  EXPECT_EQ(record->moves, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(window->capture_state.exposure.load(), 1000 * 1000) << "500 ms x 2";
  EXPECT_TRUE(requested(3));
  EXPECT_EQ(position_labels().size(), 3u);
}

TEST_F(Main_Window_FilterWheel, AFailedMoveTellsTheUserAndLeavesItemsAndExposure) {
  Memory_Wheel* wheel = connect_wheel(1);
  tick_ratios(true);
  // Taken with ratios on, so the comparison after the failure covers names, ratios and the current
  // mark together.
  const Lines before = position_labels();
  wheel->move_fails = true;
  // Ticking the ratios has already requested the exposure; without clearing that, the last check
  // of this test could not tell whether the failed move sent another.
  take_requests();
  Log_Capture log;
  menu(10054 + 1);
  // The log line and the box both carry the text of the exception thrown by
  // Memory_Wheel::move_to_position.
  EXPECT_EQ(count_of(log.take(), "[MAIN] FW Unable to move the filter wheel"), 1u);
  const auto boxes = seam.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  EXPECT_EQ(boxes[0].text,
            "The system was unable to change the position of your filter wheel. The exact error is detailed "
            "below.\n\nUnable to move the filter wheel\n\nPlease check your connection and if necessary restart "
            "the software or reboot your computer.");
  EXPECT_EQ(position_labels(), before);
  // Still 500 x 1.5 for Red: Green, the target of the failed move, would have given 500 ms.
  EXPECT_EQ(window->capture_state.exposure.load(), 750 * 1000);
  EXPECT_FALSE(requested(3));
}

TEST_F(Main_Window_FilterWheel, ConfigurationShowsNewNamesAndRatiosAtOnce) {
  connect_wheel(1);
  tick_ratios(true);
  seam.on_modal("UI__FilterWheel_Config", [](const std::any& argument) {
    // The configuration dialog gets the engine itself, not a request structure, and must not
    // delete it, as the window remains its owner.
    auto* wheel = std::any_cast<Orvix::FilterWheel_Engine*>(argument);
    wheel->set_filter("Ha", 0, 4.0);
    return 0;
  });
  menu(10052);
  EXPECT_EQ(position_labels()[0], "Position: 1 : Ha ( Ratio: 4 ) - Current");
  // 500 ms x 4 is 2000 ms, beyond what short mode allows, so the limit tested in the ratio
  // arithmetic applies here too.
  EXPECT_EQ(window->capture_state.exposure.load(), 1000 * 1000) << "2000 ms held at the short-mode limit";
}

TEST_F(Main_Window_FilterWheel, WithoutAnExposureControlRatiosChangeOnlyTheLabels) {
  // Switched off before connecting, so that both the connection and the toggle meet a camera
  // without this control.
  window->control_supported[3] = false;
  connect_wheel(1);
  take_requests();
  Log_Capture log;
  tick_ratios(true);
  EXPECT_EQ(count_of(log.take(),
                     "[MAIN] Filter wheel offsets are not available for cameras which don't have an exposure control"),
            1u);
  EXPECT_EQ(position_labels()[0], "Position: 1 : Red ( Ratio: 1.5 ) - Current");
  EXPECT_EQ(window->capture_state.exposure.load(), 500 * 1000);
  EXPECT_FALSE(requested(3));
}

TEST_F(Main_Window_FilterWheel, TheExposurePanelNoticesRatiosOnceAndShowsTheRatioLabel) {
  connect_wheel(1);
  tick_ratios(true);
  slider()->set_value(400 * 1000);
  // Two drag events in a row: the first brings up the notice, and the second must not add another,
  // so one box is expected in total.
  for (int i = 0; i < 2; ++i) {
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, 15000);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  const auto boxes = seam.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Notice");
  // rfind with start 0 can match only at the very beginning, so this is a prefix test, and the
  // rest of the message is left open.
  EXPECT_EQ(boxes[0].text.rfind("You are using filter ratios to automatically adjust the exposure.", 0), 0u);
  EXPECT_NE(boxes[0].text.find("filter rations"), std::string::npos);
  EXPECT_EQ(window->exposure_status().rfind("Filter Ratio: 1.5 = ", 0), 0u) << window->exposure_status();
}

TEST_F(Main_Window_FilterWheel, DisconnectingClosesFreesAndRestoresTheBaseExposure) {
  connect_wheel(1);
  tick_ratios(true);
  EXPECT_EQ(window->capture_state.exposure.load(), 750 * 1000);
  take_requests();
  Log_Capture log;
  menu(10051);
  EXPECT_EQ(count_of(log.take(), "EVENTS: FW Disconnected"), 1u);
  // closes and destroyed are read from the record, because the wheel no longer exists at this
  // point.
  EXPECT_EQ(record->closes, 1);
  EXPECT_TRUE(record->destroyed);
  EXPECT_EQ(window->filter_wheel, nullptr);
  EXPECT_FALSE(window->filter_wheel_connected);
  EXPECT_TRUE(position_labels().empty());
  EXPECT_TRUE(enabled(10050));
  for (int id : {10051, 10052, 10053}) EXPECT_FALSE(enabled(id)) << id;
  // 750 ms goes back to 500 ms, and the request checked next shows that the camera is told as
  // well.
  EXPECT_EQ(window->capture_state.exposure.load(), 500 * 1000);
  EXPECT_TRUE(requested(3));
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
  // A second connection binds the positions afresh.
  connect_wheel(1);
  menu(10054);
  // The first wheel was never moved, so the shared record must hold just this one move to slot 0;
  // a binding left from the first connection would add a second.
  EXPECT_EQ(record->moves, std::vector<int32_t>{0});
}

TEST_F(Main_Window_FilterWheel, AWheelThatCannotCloseStaysConnected) {
  Memory_Wheel* wheel = connect_wheel(1);
  wheel->close_fails = true;
  menu(10051);
  const auto boxes = seam.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].text,
            "Unable to close the filter wheel. The exact error is detailed below.\n\nUnable to close the filter wheel");
  // The pointer is unchanged and the record says that nothing was destroyed, so a failed close
  // leaves the window with a usable engine and the user can try again.
  EXPECT_EQ(window->filter_wheel.get(), wheel);
  EXPECT_TRUE(window->filter_wheel_connected);
  EXPECT_FALSE(record->destroyed);
}

}  // namespace

namespace {

TEST_F(Main_Window_FilterWheel, TheCaptureDialogFollowsTheWheel) {
  if (folder_chooser_unseen_by_sanitizer())
    GTEST_SKIP() << "the capture dialog's folder chooser runs GTK threads the sanitizer cannot see";
  // The button's handler returns while the dialog stays open, so the test can go on sending menu
  // commands to the window. The dialog is looked up by name below the window, and the result is
  // null if it did not open.
  auto open_dialog = [this] {
    wxCommandEvent press(wxEVT_BUTTON, 12010);
    press.SetEventObject(window);
    window->ProcessWindowEvent(press);
    return dynamic_cast<UI__Capture_Dialog*>(wxWindow::FindWindowByName("capture_dialog", window));
  };
  auto close_dialog = [](UI__Capture_Dialog* dialog) {
    // Destroy only schedules the deletion; pumping events carries it out, so the dialog is gone
    // before TearDown closes its parent.
    dialog->Destroy();
    pump_events();
  };
  // Opened while a wheel is connected: its filter rows list the wheel's filters.
  connect_wheel(1);
  UI__Capture_Dialog* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->filter_rows_shown());
  // One entry for each of the three slots that connect_wheel sets up.
  EXPECT_EQ(dialog->filter_control()->GetCount(), 3u);
  // Disconnected and connected again while it is open: the rows go and come back.
  menu(10051);
  // The same dialog object is asked again without being reopened, so the window must have told it
  // about the disconnection.
  EXPECT_FALSE(dialog->filter_rows_shown());
  connect_wheel(2);
  EXPECT_TRUE(dialog->filter_rows_shown());
  close_dialog(dialog);
}

}  // namespace
