// The filter-wheel connect and configuration dialogs under the test's X display, with
// scripted message boxes, over simulated KFW wheels on the simulated HID bus and the KTR
// client's clock replaced: the status lines of each step, the boxes and their texts, what
// OK, Cancel and the close box leave in the caller's engine pointer and connected flag, and
// when the filter-wheel file is written.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "engine/FilterWheel_Engine.h"
#include "sdk/hid/Hid_Library.h"
#include "sdk/ktr/KFWWheelAPI.h"
#include "sdk/ktr/Ktr_Utility.h"
#include "sim/SimKfwWheel.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/UI__FilterWheel_Config.h"
#include "ui/UI__FilterWheel_Connect.h"
#include "ui/qvPanel_Filter_Names.h"

namespace {

using Sim::SimKfwWheel;

// A clock that moves only when someone sleeps on it: a sleep_ms(500) at 5000 returns immediately
// and the next reading is 5500. Waits and timeouts in the client thus run their full simulated
// length in almost no real time. The counter is atomic, so threads may read and advance it
// together.
class Test_Clock final : public Ktr::Tick_Source {
 public:
  uint64_t monotonic_ms() override { return now.load(); }
  void sleep_ms(unsigned int ms) override { now += ms; }
  std::atomic<uint64_t> now{5000};
};

// The fixed part of the warning; the tests append the reason, either the system's text for a
// missing file or the start of the complaint about the line count.
const std::string kMissingFileWarning =
    "An error occurred while loading your filter names. Default filter names have been used.\n\n"
    "This is normal if it is the first time using a filer wheel with the software or if the "
    "software has been reinstalled.\n\nError: ";

std::vector<std::string> lines_of(wxListBox* list) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(narrow(list->GetString(i)));
  return out;
}
// Takes the base class that combo boxes and choices share, so one helper reads the driver, wheel
// and position controls.
std::vector<std::string> entries_of(wxItemContainerImmutable* box) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(narrow(box->GetString(i)));
  return out;
}

// Handles the event before returning, so the dialog's reaction can be checked on the next line.
// Buttons leave the selection at -1, as they have none.
void send(wxWindow* target, wxEventType type, int id, int selection = -1) {
  wxCommandEvent event(type, id);
  event.SetEventObject(target);
  event.SetInt(selection);
  target->GetEventHandler()->ProcessEvent(event);
}

// Plays the caller of the dialogs: engine and connected are the caller's variables, which the
// connect dialog fills or clears through their addresses. The dialogs run against a simulated bus
// and clock, and each test must end with no device handle left open.
class Wheel_Dialog_Test : public ::testing::Test {
 protected:
  // The overrides refer to bus and clock, which are declared before them and so are built earlier
  // and destroyed later. Keep that order when adding members.
  Wheel_Dialog_Test() : seam_(bus), tick_(clock) {}

  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    ensure_config_directory();
    // Starts every test without a filter-wheel file. The result is ignored, since there is usually
    // nothing to remove.
    unlink(file().c_str());
  }
  void TearDown() override {
    // Covers a test that ends with its dialog still open, either on purpose or after a fatal
    // check. Deletion of a top-level window waits for the event loop, hence the pump before
    // anything the dialog uses is taken away.
    if (dialog) {
      dialog->Destroy();
      pump_events();
    }
    if (config) {
      config->Destroy();
      pump_events();
    }
    // The engine received through OK is released while its wheel is still plugged in, after the
    // dialogs are gone and before the handles are counted.
    handed_over.reset();
    for (SimKfwWheel* w : plugged_) bus.unplug(*w);
    KFWGetNum();
    EXPECT_EQ(bus.handles_open(), 0);
  }

  static std::string file() { return config_file_path("filter_wheel", false); }
  static bool file_exists() { return access(file().c_str(), F_OK) == 0; }

  SimKfwWheel& plug(int slots, std::array<uint8_t, 8> user_id = {}) {
    SimKfwWheel& w = wheels_.emplace_back();
    w.slot_count = slots;
    w.user_id = user_id;
    w.busy_polls = 2;
    // The path is numbered by the wheels already plugged in: the first gets /dev/hidraw0, the
    // second /dev/hidraw1.
    bus.plug(w, "/dev/hidraw" + std::to_string(plugged_.size()));
    plugged_.push_back(&w);
    return w;
  }
  // The wheel object itself stays in wheels_, so the caller's reference remains usable. Taking it
  // off plugged_ keeps TearDown() from unplugging it again.
  void unplug(SimKfwWheel& w) {
    bus.unplug(w);
    std::erase(plugged_, &w);
  }

  void open_connect() {
    dialog = new UI__FilterWheel_Connect("Filter Wheel Connect", &engine, &connected);
    dialog->Show();
    pump_events();
  }
  std::vector<std::string> status() { return lines_of(dialog->status_control()); }
  void drop_down() { send(dialog->wheel_control(), wxEVT_COMBOBOX_DROPDOWN, UI__FilterWheel_Connect::id_wheel); }
  void choose_wheel(int index) {
    // Setting the selection sends no event, so the event of a user's choice is sent separately,
    // with the same index.
    dialog->wheel_control()->SetSelection(index);
    send(dialog->wheel_control(), wxEVT_COMBOBOX, UI__FilterWheel_Connect::id_wheel, index);
  }
  // Only sets the control; nothing happens until Move is pressed.
  void choose_position(int index) { dialog->position_control()->SetSelection(index); }
  void press(int id) {
    wxWindow* button = dialog->FindWindow(id);
    // A failed ASSERT in a helper leaves only the helper, so a missing button marks the test as
    // failed but the test body goes on.
    ASSERT_NE(button, nullptr);
    send(button, wxEVT_BUTTON, id);
  }
  // OK, Cancel or the close box; the dialog destroys itself, and its panel with it.
  void end_with(int id) {
    // The close box has no button to find, so wxID_CLOSE stands for it here and goes through
    // Close().
    if (id == wxID_CLOSE)
      dialog->Close();
    else
      press(id);
    // Dropped before the events are pumped, since the dialog is deleted during the pump and
    // TearDown() must not touch it again.
    dialog = nullptr;
    pump_events();
    // Takes ownership only when the dialog reports a connection; otherwise the tests expect the
    // pointer to have been cleared by the dialog.
    if (connected) handed_over.reset(engine);
  }
  std::vector<Dialog_Request> boxes() { return scripted.requests(); }

  Sim::Sim_Hid_Bus bus;
  Test_Clock clock;
  Scripted_Dialogs scripted;
  Orvix::FilterWheel_Engine* engine = nullptr;
  bool connected = false;
  std::unique_ptr<Orvix::FilterWheel_Engine> handed_over;  // after OK, the caller's
  UI__FilterWheel_Connect* dialog = nullptr;
  UI__FilterWheel_Config* config = nullptr;

 private:
  Orvix::Hid_Library_Override seam_;
  Ktr::Tick_Source_Override tick_;
  // A deque keeps its elements in place when it grows at the end, so the references returned by
  // plug() and the pointers in plugged_ stay valid as wheels are added.
  std::deque<SimKfwWheel> wheels_;
  std::vector<SimKfwWheel*> plugged_;
};

TEST_F(Wheel_Dialog_Test, ASearchWithoutWheelsAndOkLeaveTheCallerUnconnected) {
  // Starts as true so that the false found at the end must have been written by the dialog.
  connected = true;
  open_connect();
  EXPECT_EQ(dialog->GetTitle(), "Filter Wheel Connect");
  EXPECT_EQ(entries_of(dialog->driver_control()), std::vector<std::string>{"ktr"});
  EXPECT_EQ(dialog->driver_control()->GetSelection(), 0);
  const std::vector<std::string> none = {"Filter Wheels Found: 0", "---> No Filter Wheels Found",
                                         "---> Click the drop-down box to refresh."};
  EXPECT_EQ(status(), none);
  EXPECT_EQ(entries_of(dialog->wheel_control()), std::vector<std::string>{""});
  EXPECT_NE(engine, nullptr);  // made by the first search
  drop_down();
  EXPECT_EQ(status(), none);
  EXPECT_EQ(entries_of(dialog->wheel_control()), std::vector<std::string>{""});
  // Move and a choice do nothing without a wheel.
  press(UI__FilterWheel_Connect::id_move);
  choose_wheel(0);
  EXPECT_TRUE(boxes().empty());
  end_with(UI__FilterWheel_Connect::id_ok);
  EXPECT_FALSE(connected);
  EXPECT_EQ(engine, nullptr);
  EXPECT_FALSE(file_exists());
}

TEST_F(Wheel_Dialog_Test, ASearchListsEveryWheel) {
  plug(5);
  // The user id appears in parentheses behind the model, without its trailing zero bytes: {'A',
  // 'B'} gives "KFW(AB)". The first wheel's id is all zeros and adds nothing.
  plug(7, {'A', 'B'});
  open_connect();
  EXPECT_EQ(status(), (std::vector<std::string>{"Filter Wheels Found: 2",
                                                "---> Click the drop-down box to select."}));
  // The first search names no wheel in the box yet.
  EXPECT_EQ(entries_of(dialog->wheel_control()), std::vector<std::string>{""});
  drop_down();
  EXPECT_EQ(entries_of(dialog->wheel_control()),
            (std::vector<std::string>{"1 : KFW", "2 : KFW(AB)"}));
  EXPECT_EQ(dialog->wheels_found(), 2);
}

TEST_F(Wheel_Dialog_Test, ConnectShowsTheWheelWarnsOfTheMissingFileAndMoves) {
  SimKfwWheel& w = plug(5);
  // The simulated wheel counts positions from 0, while the dialog shows them from 1, so 0 here is
  // "Current Filter Position: 1" below.
  w.position = 0;
  open_connect();
  drop_down();
  choose_wheel(0);
  ASSERT_TRUE(dialog->is_connected());
  EXPECT_EQ(status(), (std::vector<std::string>{"Filter Wheel: KFW", "---> Number of Slots: 5",
                                                "---> Current Filter Position: 1"}));
  EXPECT_EQ(entries_of(dialog->position_control()),
            (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(dialog->position_control()->GetSelection(), 0);
  // Connecting works although there is no file: the warning is shown and default names such as
  // "Filter 1" take its place.
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "Warning");
  EXPECT_EQ(boxes()[0].text, kMissingFileWarning + std::strerror(ENOENT));
  EXPECT_EQ(boxes()[0].icon, Dialog_Icon::error);
  qvPanel_Filter_Names* panel = dialog->names_panel();
  EXPECT_TRUE(panel->is_populated());
  EXPECT_EQ(panel->slot_choice()->GetCount(), 5u);
  EXPECT_EQ(narrow(panel->name_box()->GetValue()), "Filter 1");
  EXPECT_EQ(narrow(panel->ratio_box()->GetValue()), "1.0");

  // The position it stands at: a notice, and nothing sent.
  w.reports.clear();
  press(UI__FilterWheel_Connect::id_move);
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].caption, "Notice");
  EXPECT_EQ(boxes()[1].text,
            "Already at position 1, please change the filter position and try again.");
  EXPECT_EQ(w.moves_received, 0);

  // Index 2 is the entry "3": the wheel ends at its own position 2 and the status line says 3.
  choose_position(2);
  press(UI__FilterWheel_Connect::id_move);
  EXPECT_EQ(w.moves_received, 1);
  EXPECT_EQ(w.position, 2);
  EXPECT_EQ(status(), (std::vector<std::string>{"Filter Wheel: KFW", "---> Number of Slots: 5",
                                                "---> Current Filter Position: 3",
                                                "---> Filter Wheel: READY"}));
  EXPECT_EQ(dialog->position_control()->GetSelection(), 2);
  EXPECT_EQ(boxes().size(), 2u);

  dialog->Fit();
  // Leaves time for the resized dialog to be drawn before the picture is taken.
  pump_events(std::chrono::milliseconds(60));
  const std::string shot = test_home() + "/filter_wheel_connect.png";
  EXPECT_TRUE(save_screenshot(dialog, shot));
  keep_artefact(shot, "filter_wheel_connect.png");

  // Remembered now because end_with() drops the dialog; it shows that the caller receives this
  // very engine and not a new one.
  Orvix::FilterWheel_Engine* made = dialog->engine();
  end_with(UI__FilterWheel_Connect::id_ok);
  EXPECT_TRUE(connected);
  EXPECT_EQ(engine, made);
  // OK let the panel write the file.
  EXPECT_EQ(read_file(file()),
            "Do not manually edit this file\nFilter 1\nFilter 2\nFilter 3\nFilter 4\nFilter 5\n"
            "1\n1\n1\n1\n1\n");
  // The caller's engine still drives the wheel.
  EXPECT_EQ(handed_over->get_position(), 3);
}

TEST_F(Wheel_Dialog_Test, StoredNamesAreShownAndAFileForAnotherWheelIsReported) {
  plug(3);
  // One fixed line, then the names, then the ratios in the same slot order: for three slots that
  // is 1 + 3 + 3 = 7 lines. The engine counts slots from 0, so "Blue" is slot 2 and 1.5 belongs to
  // slot 1.
  write_file(file(), "Do not manually edit this file\nRed\nGreen\nBlue\n2\n1.5\n3\n");
  open_connect();
  drop_down();
  choose_wheel(0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(narrow(dialog->names_panel()->name_box()->GetValue()), "Red");
  EXPECT_EQ(narrow(dialog->names_panel()->ratio_box()->GetValue()), "2");
  EXPECT_EQ(dialog->engine()->get_filter_name(2), "Blue");
  EXPECT_DOUBLE_EQ(dialog->engine()->get_exposure_ratio(1), 1.5);
  end_with(UI__FilterWheel_Connect::id_cancel);

  // Two slots make 1 + 2 + 2 = 5 lines, which does not fit the three-slot wheel, so the names are
  // not used and the defaults are shown.
  write_file(file(), "Do not manually edit this file\nA\nB\n1\n1\n");
  open_connect();
  drop_down();
  choose_wheel(0);
  ASSERT_EQ(boxes().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the text and leaves the rest open.
  EXPECT_EQ(boxes()[0].text.rfind(kMissingFileWarning + "The filter wheel file holds 5 lines", 0), 0u)
      << boxes()[0].text;
  EXPECT_EQ(narrow(dialog->names_panel()->name_box()->GetValue()), "Filter 1");
  EXPECT_TRUE(dialog->is_connected());
}

TEST_F(Wheel_Dialog_Test, CancelAndTheCloseBoxDiscardEverything) {
  plug(5);
  // Both ways run over the same plugged wheel, so the second round also shows that it can be
  // opened again after the first was discarded.
  for (int way : {int(UI__FilterWheel_Connect::id_cancel), int(wxID_CLOSE)}) {
    // Set again in each round, so a false afterwards is the dialog's doing.
    connected = true;
    open_connect();
    drop_down();
    choose_wheel(0);
    ASSERT_TRUE(dialog->is_connected());
    Log_Capture log;
    end_with(way);
    EXPECT_FALSE(connected) << way;
    EXPECT_EQ(engine, nullptr) << way;
    EXPECT_FALSE(file_exists()) << way;
    EXPECT_NE(log.take().find("Filter wheel configuration not saved, dialog cancelled"),
              std::string::npos)
        << way;
    // The dialog's engine closed the wheel it opened.
    EXPECT_EQ(bus.handles_open(), 0) << way;
  }
}

TEST_F(Wheel_Dialog_Test, ANewSearchAfterAConnectStartsAgainUnconnected) {
  plug(5);
  open_connect();
  drop_down();
  choose_wheel(0);
  ASSERT_TRUE(dialog->is_connected());
  // The second search drops the connection along with its engine: the position list and the names
  // panel are emptied and the wheel's handle is closed, before any new choice is made.
  drop_down();
  EXPECT_FALSE(dialog->is_connected());
  // The new search's engine is the one the caller's pointer names.
  EXPECT_EQ(engine, dialog->engine());
  EXPECT_EQ(dialog->position_control()->GetCount(), 0u);
  EXPECT_FALSE(dialog->names_panel()->is_populated());
  EXPECT_EQ(bus.handles_open(), 0);
  // OK now hands nothing over, and the old panel never writes through the old engine.
  end_with(UI__FilterWheel_Connect::id_ok);
  EXPECT_FALSE(connected);
  EXPECT_EQ(engine, nullptr);
  EXPECT_FALSE(file_exists());
}

TEST_F(Wheel_Dialog_Test, AFailedConnectIsShownAndLeavesTheDialogUnconnected) {
  SimKfwWheel& w = plug(5);
  open_connect();
  drop_down();
  // Removed between the listing and the choice, so the box still offers a wheel that is no longer
  // there and the failure comes from connecting.
  unplug(w);
  choose_wheel(0);
  EXPECT_FALSE(dialog->is_connected());
  // The same text is expected twice, after an arrow in the status list and at the end of the box.
  const std::string text = "Filter wheel connect error #1: Filter Wheel Removed";
  EXPECT_EQ(status(), (std::vector<std::string>{"Filter Wheel not Connected", "---> " + text}));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, "Error");
  EXPECT_EQ(boxes()[0].text,
            "Critical Error\n\nThe system was unable to connect to your filter wheel. The exact "
            "error is detailed below.\n\n" + text);
  end_with(UI__FilterWheel_Connect::id_ok);
  EXPECT_FALSE(connected);
  EXPECT_EQ(engine, nullptr);
}

TEST_F(Wheel_Dialog_Test, AFailedMoveIsShown) {
  SimKfwWheel& w = plug(5);
  open_connect();
  drop_down();
  choose_wheel(0);
  // Set after the connect, so only the move fails. The failure is the second box, behind the
  // warning about the missing file.
  w.error_state = true;
  choose_position(3);
  press(UI__FilterWheel_Connect::id_move);
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].caption, "Critical Error");
  EXPECT_EQ(boxes()[1].text,
            "Critical Error\n\nUnable to move the filter wheel. Please check your connections or "
            "reboot your computer. If the problem continues then please contact the software "
            "developer. The exact error is detailed below:\n\nUnable to move the filter wheel: "
            "Filter wheel Jammed / Undefined Error");
  EXPECT_EQ(status(), std::vector<std::string>{"---> Unable to move your filter wheel."});
  // A failed move leaves the dialog's idea of the position, counted from 1, where it was.
  EXPECT_EQ(dialog->current_position(), 1);
}

// A wheel of four named slots for the configuration dialog.
class Named_Wheel final : public Orvix::FilterWheel_Engine {
 public:
  // Uses the base class's own slot storage and does not override the saving, so the real file is
  // written. The ratios are 1, 2, 3 and 4, which makes a value in the wrong slot easy to spot.
  Named_Wheel() {
    set_slots(4);
    const char* names[] = {"L", "R", "G", "B"};
    for (int s = 0; s < 4; ++s) set_filter(names[s], s, 1.0 + s);
  }
  void discover() override {}
  void connect(int32_t) override {}
  void close() override {}
  // Slots go in counted from 0 and positions come out counted from 1.
  int32_t move_to_position(int32_t slot) override { return slot + 1; }
  int32_t get_position() override { return 1; }
};

TEST_F(Wheel_Dialog_Test, ConfigurationOkWritesTheFileCancelAndCloseDoNot) {
  Named_Wheel wheel;
  EXPECT_EQ(wheel.get_filter_name(2), "G");
  // OK comes last because it creates the file, and the two rounds before it check that none
  // exists. The one wheel is used throughout, so each round starts from the name the round before
  // stored.
  for (int way : {int(UI__FilterWheel_Config::id_cancel), int(wxID_CLOSE),
                  int(UI__FilterWheel_Config::id_ok)}) {
    config = new UI__FilterWheel_Config("Filter Wheel Configuration", &wheel);
    config->Show();
    pump_events();
    qvPanel_Filter_Names* panel = config->names_panel();
    ASSERT_TRUE(panel->is_populated());
    config->select_slot(2);
    EXPECT_EQ(panel->slot_choice()->GetSelection(), 2);
    // "G" at first, then what the cancelled rounds stored in the engine.
    EXPECT_EQ(narrow(panel->name_box()->GetValue()), wheel.get_filter_name(2));
    EXPECT_EQ(narrow(panel->ratio_box()->GetValue()), "3");
    // The button's id is made part of the name, so each round stores a different one and a
    // leftover cannot pass for the new value.
    panel->name_box()->SetValue("Ha " + std::to_string(way));
    send(panel->save_button(), wxEVT_BUTTON, qvPanel_Filter_Names::id_save);
    if (way == UI__FilterWheel_Config::id_ok) {
      config->Fit();
      pump_events(std::chrono::milliseconds(60));
      const std::string shot = test_home() + "/filter_wheel_configuration.png";
      EXPECT_TRUE(save_screenshot(config, shot));
      keep_artefact(shot, "filter_wheel_configuration.png");
    }
    // Starts after the name has been stored, so only the messages of closing are captured.
    Log_Capture log;
    if (way == wxID_CLOSE)
      config->Close();
    else
      send(config->FindWindow(way), wxEVT_BUTTON, way);
    // Cleared before the pump deletes the dialog, so TearDown() does not destroy it again.
    config = nullptr;
    pump_events();
    const std::string logged = log.take();
    // Saved names stay in the engine either way.
    EXPECT_EQ(wheel.get_filter_name(2), "Ha " + std::to_string(way));
    if (way == UI__FilterWheel_Config::id_ok) {
      // Only the third name differs from the constructor's; 10000 is the OK button's id from the
      // name typed above. The ratio of that slot is still 3, as the box was left unchanged.
      EXPECT_EQ(read_file(file()), "Do not manually edit this file\nL\nR\nHa 10000\nB\n1\n2\n3\n4\n");
      EXPECT_EQ(logged.find("not saved"), std::string::npos);
    } else {
      EXPECT_FALSE(file_exists()) << way;
      EXPECT_NE(logged.find("Filter wheel configuration not saved, dialog cancelled"),
                std::string::npos)
          << way;
    }
  }
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
