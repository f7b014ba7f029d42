// The thermal panel of the main window on a scripted cooled camera: the refresh texts on a
// table of readings, "Wait..." after each write, the cooler power limits, the shutter mode,
// the worker's state events, the preview failure box, the battery timer and warning, and the
// update period restarting its timer.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Ovx_Events.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Main_Window_Ids.h"
#include "ui/Thermal_Readings.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A cooled camera: family ids are the generic number + 100; `readings` answers the polls,
// `ranges` the range queries of discovery. It records every write.
class Cooled_Camera : public Orvix::Placeholder_Processor {
 public:
  // A control is mapped when it is supported or merely has a reading. With the starting tables, 29
  // becomes 129, and 27, which is only in `readings`, becomes 127; a number in neither table is
  // absent.
  int32_t map_control_id(int32_t g) override {
    return supported.count(g) || readings.count(g) ? g + 100 : Orvix::control_absent;
  }
  // Takes the 100 off again and looks in `supported` alone, so 127 can be polled yet is reported
  // as not supported.
  bool is_control_supported(int32_t id) override { return supported.count(id - 100) > 0; }
  // The three table entries go to d, mn and mx in that order, and a is 0; 125 answers -10, -40 and
  // 30. Without an entry it returns false and leaves the outputs untouched.
  bool get_control_range(int32_t id, int32_t& d, int32_t& mn, int32_t& mx, int32_t& a) override {
    auto found = ranges.find(id - 100);
    if (found == ranges.end()) return false;
    d = found->second[0];
    mn = found->second[1];
    mx = found->second[2];
    a = 0;
    return true;
  }
  // A number in `failing` throws even when it has a reading. One without a reading answers 0,
  // which the panel takes as a real value, so tests list each reading they check.
  int32_t poll_control_value(int32_t id) override {
    if (failing.count(id - 100)) throw std::runtime_error("reading " + std::to_string(id - 100) + " failed");
    auto found = readings.find(id - 100);
    return found == readings.end() ? 0 : found->second;
  }
  // A refused write throws before it is recorded, so `calls` holds accepted writes only. The entry
  // uses the generic number: id 132 with value 3 becomes "set 32 3".
  void set_control(int32_t id, int32_t value) override {
    if (refused.count(id - 100)) throw std::runtime_error("camera busy");
    calls.push_back("set " + std::to_string(id - 100) + " " + std::to_string(value));
  }
  // Goes into the same list as the writes, which lets a test check the order of a write and the
  // cancel after it.
  bool cancel_exposure(bool flag) override {
    calls.push_back(flag ? "cancel true" : "cancel false");
    return true;
  }
  // The value is returned unchanged, including a negative one, which the battery test uses for a
  // missing reading.
  int32_t battery_level() override {
    if (battery_fails) throw std::runtime_error("no battery entry");
    return battery;
  }

  // 27 and 28 are left out on purpose of the tables: they appear in `readings` and can be polled,
  // but are not supported controls.
  std::set<int> supported{23, 24, 25, 26, 29, 30, 32, 33, 34, 35};
  std::map<int, std::array<int32_t, 3>> ranges{{25, {-10, -40, 30}}, {32, {0, 0, 3}}, {33, {0, 0, 2}}};
  // The starting values decide what the discovery test expects: 29 gives the sensor temperature,
  // 27 the cooler state, 25 the target, 32 the fan and 33 the dew heater.
  std::map<int, int32_t> readings{{28, 2}, {29, -12}, {27, 2}, {25, -20}, {32, 1}, {33, 0}};
  std::set<int> failing, refused;
  int32_t battery = 75;
  bool battery_fails = false;
  Lines calls;
};

// Drives the real main window with a scripted camera put straight into its members. Events go
// through ProcessWindowEvent, which runs the handlers before it returns, so a test can check texts
// and recorded calls on the next line.
class Main_Window_Thermal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // The settings must be on disk before the window is constructed in the next step.
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (thermal)");
    // A fatal failure in SetUp keeps the test body from running on a window that did not come up.
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
  }
  // Pumping after the close lets the remaining events be handled before the next test creates its
  // own window.
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Puts the window in the connected state by hand and runs discovery. The kind, the processor and
  // the connected flag are set before populate_controls, which works from them. The returned
  // reference is valid only while the window keeps this processor.
  Cooled_Camera& connect() {
    auto camera = std::make_unique<Cooled_Camera>();
    // Taken before the move, after which `camera` is empty and the window owns the object.
    Cooled_Camera& c = *camera;
    c.set_camera_kind(Orvix::kind_ktr);
    window->processor = std::move(camera);
    window->camera_kind = Orvix::kind_ktr;
    window->camera_connected = true;
    window->populate_controls();
    // Drops whatever discovery recorded, so that a test sees only its own writes.
    c.calls.clear();
    return c;
  }

  // Searches below this window only. The result is null both when the id is missing and when the
  // control has another type than T.
  template <typename T = wxWindow>
  T* find(int id) const {
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  }
  // A missing box gives "(none)", so the comparison fails with a readable text instead of using a
  // null pointer.
  static std::string text(wxTextCtrl* box) { return box ? narrow(box->GetValue()) : "(none)"; }
  void command(wxEventType type, int id, int value = 0, const std::string& payload = {}) {
    wxCommandEvent event(type, id);
    event.SetInt(value);
    event.SetString(wxString::FromUTF8(payload));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // SetSelection changes the entry without sending an event, so the choice event is sent
  // separately, as a user's pick would cause.
  void pick(int id, int entry) {
    find<wxChoice>(id)->SetSelection(entry);
    command(wxEVT_CHOICE, id, entry);
  }
  // ChangeValue, unlike SetValue, sends no text event; the handler sees only the Enter key's
  // command.
  void enter(int id, const std::string& typed) {
    find<wxTextCtrl>(id)->ChangeValue(wxString::FromUTF8(typed));
    command(wxEVT_TEXT_ENTER, id);
  }
  // Sends the timer's event directly, so the test waits for no real interval.
  void battery_tick() {
    Ovx_TimerEvent event(OVX_TIMER_EVENT, ID_DSLR_BATTERY_TIMER);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // The caption must match exactly, case included: "Error" and "ERROR" are different boxes. The
  // list covers the whole test so far, so counts add up from step to step.
  std::vector<Dialog_Request> boxes(const std::string& caption) const {
    std::vector<Dialog_Request> found;
    for (const auto& r : dialogs.requests())
      if (r.caption == caption) found.push_back(r);
    return found;
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
};

// ---- What the panel shows and accepts, pure ----

TEST(Thermal_Readings, CoolerLevelsStatesPeriodsAndPower) {
  // The text and the entry are separate: COOLING selects entry 1 and WARMING entry 0, the switch
  // position each belongs to. Status 4 reads as on but locks the choice, while unknown values and
  // a missing reading show the error and leave it usable.
  const struct {
    int32_t status;
    std::string text;
    int selection;
    bool enabled;
  } coolers[] = {{0, "Cooler OFF", 0, true}, {1, "Cooler ON", 1, true}, {2, "COOLING", 1, true},
                 {3, "WARMING", 0, true},    {4, "Cooler ON", 1, false}, {5, "< ERROR >", 0, true},
                 {-1, "< ERROR >", 0, true}, {no_reading, "< ERROR >", 0, true}};
  for (const auto& c : coolers) {
    SCOPED_TRACE(c.status);
    const Cooler_View v = cooler_status_view(c.status);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.selection, c.selection);
    EXPECT_EQ(v.enabled, c.enabled);
  }
  // Zero and below are inactive with entry 0; a positive level is active and is its own entry, so
  // 7 gives 7. Whether the choice has such an entry is not decided here but when the panel is
  // refreshed.
  const struct {
    int32_t level;
    std::string text;
    int selection;
  } levels[] = {{no_reading, "< ERROR >", 0}, {0, "Inactive", 0}, {-3, "Inactive", 0}, {1, "Active", 1}, {7, "Active", 7}};
  for (const auto& l : levels) {
    SCOPED_TRACE(l.level);
    EXPECT_EQ(level_view(l.level).text, l.text);
    EXPECT_EQ(level_view(l.level).selection, l.selection);
  }
  EXPECT_EQ(degrees_text(-12), "-12 \u2103");
  const std::pair<int32_t, std::string> shutters[] = {{0, "CLOSED"}, {1, "OPEN"}, {2, "<AUTO>"}, {3, "< ERROR >"}, {-1, "< ERROR >"}};
  for (const auto& [state, text] : shutters) EXPECT_EQ(shutter_state_text(state), text) << state;
  const std::pair<int32_t, std::string> previews[] = {{0, "INACTIVE"}, {1, "ACTIVE"}, {2, "< ERROR >"}};
  for (const auto& [state, text] : previews) EXPECT_EQ(fast_preview_state_text(state), text) << state;
  // Entries 0 to 2 have their own periods; everything else, including -1 for no selection, gets 30
  // seconds.
  const std::pair<int, int32_t> periods[] = {{0, 1000}, {1, 5000}, {2, 10000}, {3, 30000}, {-1, 30000}, {9, 30000}};
  for (const auto& [entry, ms] : periods) EXPECT_EQ(cooler_period_ms(entry), ms) << entry;
  // Both bounds are allowed, and blanks and a percent sign around the number are accepted. The
  // optional keeps a typed 0 apart from text without a number.
  const std::pair<std::string, std::optional<int32_t>> powers[] = {
      {"50", 50}, {"0", 0}, {"100", 100}, {" 75 %", 75}, {"101", std::nullopt}, {"-1", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt}, {"%", std::nullopt}};
  for (const auto& [typed, value] : powers) EXPECT_EQ(cooler_power_value(typed), value) << typed;
}

// ---- Refresh ----

TEST_F(Main_Window_Thermal, DiscoveryStartsTheTimerAndRefreshesThePanel) {
  connect();
  // Fatal when null, because the following lines use the timer. Its 10000 ms is the period of
  // entry 2.
  ASSERT_NE(window->cooler_timer, nullptr);
  EXPECT_TRUE(window->cooler_timer->running());
  EXPECT_EQ(window->cooler_timer->interval_ms(), 10000);
  EXPECT_EQ(window->cooler_timer->id(), Main_Id::timer_cooler);
  EXPECT_EQ(text(window->m_text_temperature), "-12 \u2103");
  // The temperature is not only shown but also stored in the shared capture state, as an atomic.
  EXPECT_EQ(window->capture_state.sensor_temperature.load(), -12);
  EXPECT_EQ(text(window->m_text_cooler_state), "COOLING");
  EXPECT_EQ(window->m_choice_cooler_state->GetSelection(), 1);
  EXPECT_EQ(text(window->m_text_cooling_fan), "Active");
  EXPECT_EQ(window->m_choice_cooling_fan->GetSelection(), 1);
  EXPECT_EQ(text(window->m_text_dew_heater), "Inactive");
  EXPECT_EQ(text(window->m_text_target_temperature), "-20 \u2103");
  EXPECT_EQ(window->m_slider_target_temperature->GetValue(), -20);
}

// The rows run on one window and build on each other: what a row leaves behind is part of the next
// one's expectation.
TEST_F(Main_Window_Thermal, RefreshTextsOnATableOfReadings) {
  Cooled_Camera& c = connect();
  struct Case {
    std::map<int, int32_t> readings;
    std::string temperature, cooler, fan, heater, target;
    int cooler_entry, fan_entry, heater_entry;
    bool cooler_enabled;
    int32_t sensor_temperature;
  };
  // In the second row the temperature has no reading, so the box shows "< Waiting >" while the
  // stored value remains 5 from the first row. Swapping rows would change that expectation. The
  // last row's status 4 is the one that disables the cooler choice.
  const Case cases[] = {
      {{{29, 5}, {27, 0}, {32, 0}, {33, 2}, {25, 10}}, "5 \u2103", "Cooler OFF", "Inactive", "Active", "10 \u2103", 0, 0, 2, true, 5},
      {{{29, no_reading}, {27, 1}, {32, no_reading}, {33, 1}, {25, no_reading}}, "< Waiting >", "Cooler ON", "< ERROR >", "Active",
       "< ERROR >", 1, 0, 1, true, 5},
      {{{29, -30}, {27, 3}, {32, 3}, {33, 0}, {25, -25}}, "-30 \u2103", "WARMING", "Active", "Inactive", "-25 \u2103", 0, 3, 0, true, -30},
      {{{29, -30}, {27, 9}, {32, 1}, {33, 0}, {25, -25}}, "-30 \u2103", "< ERROR >", "Active", "Inactive", "-25 \u2103", 0, 1, 0, true, -30},
      {{{29, -30}, {27, 4}, {32, 2}, {33, 0}, {25, -25}}, "-30 \u2103", "Cooler ON", "Active", "Inactive", "-25 \u2103", 1, 2, 0, false, -30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cooler);
    // Enabled again for each row, so the state checked below is this refresh's own doing.
    window->m_choice_cooler_state->Enable();
    // Replaces the whole table, so a number the row does not list has no reading left over from
    // before.
    c.readings = k.readings;
    window->update_thermal_panel();
    EXPECT_EQ(text(window->m_text_temperature), k.temperature);
    EXPECT_EQ(text(window->m_text_cooler_state), k.cooler);
    EXPECT_EQ(text(window->m_text_cooling_fan), k.fan);
    EXPECT_EQ(text(window->m_text_dew_heater), k.heater);
    EXPECT_EQ(text(window->m_text_target_temperature), k.target);
    EXPECT_EQ(window->m_choice_cooler_state->GetSelection(), k.cooler_entry);
    EXPECT_EQ(window->m_choice_cooler_state->IsEnabled(), k.cooler_enabled);
    EXPECT_EQ(window->m_choice_cooling_fan->GetSelection(), k.fan_entry);
    EXPECT_EQ(window->m_choice_dew_heater->GetSelection(), k.heater_entry);
    EXPECT_EQ(window->capture_state.sensor_temperature.load(), k.sensor_temperature);
  }

  // A level the choice has no entry for is logged and ignored; a failing reading shows its
  // error and the other rows are refreshed all the same.
  c.readings = {{29, 8}, {27, 1}, {32, 9}, {33, 0}, {25, 0}};
  // Only the cooler status throws; the fan's 9 comes from the readings and has no entry in the
  // choice.
  c.failing = {27};
  Log_Capture log;
  window->update_thermal_panel();
  const std::string lines = log.take();
  EXPECT_EQ(text(window->m_text_cooling_fan), "Active");
  // Entry 2 comes from the table's last row. The text still says "Active", since level 9 is
  // positive, and only the selection is skipped.
  EXPECT_EQ(window->m_choice_cooling_fan->GetSelection(), 2) << "kept";
  EXPECT_NE(lines.find("Fan level 9 has no entry, ignored"), std::string::npos) << lines;
  EXPECT_EQ(text(window->m_text_cooler_state), "< ERROR >");
  EXPECT_NE(lines.find("[EVENTS] Get cooler status error: reading 27 failed"), std::string::npos) << lines;
  EXPECT_EQ(text(window->m_text_temperature), "8 \u2103");
  EXPECT_EQ(text(window->m_text_target_temperature), "0 \u2103");

  // Nothing is read while the window closes.
  c.failing.clear();
  // 40 differs from the 8 on display, so a reading taken in spite of the closing flag would be
  // seen.
  c.readings[29] = 40;
  window->app_closing = true;
  window->update_thermal_panel();
  EXPECT_EQ(text(window->m_text_temperature), "8 \u2103");
  // Cleared again so that TearDown closes the window from its usual state.
  window->app_closing = false;
}

// ---- Writes ----

TEST_F(Main_Window_Thermal, ChoicesWriteAtOnceShowWaitAndAreRemembered) {
  Cooled_Camera& c = connect();
  // Each row names the text box and the remembered value through member pointers, so one loop
  // checks three handlers. The control written is not derived from the widget id: 12074 writes 24,
  // while its state is read from 27.
  const struct {
    int id, entry;
    std::string call;
    wxTextCtrl* UI__Orvix_Capture::*state;
    int UI__Orvix_Capture::*remembered;
  } cases[] = {{12072, 3, "set 32 3", &UI__Orvix_Capture::m_text_cooling_fan, &UI__Orvix_Capture::remembered_fan},
               {12073, 2, "set 33 2", &UI__Orvix_Capture::m_text_dew_heater, &UI__Orvix_Capture::remembered_heater},
               {12074, 0, "set 24 0", &UI__Orvix_Capture::m_text_cooler_state, &UI__Orvix_Capture::remembered_cooler}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    // Cleared for each row, so the comparison also proves that a pick causes a single write.
    c.calls.clear();
    pick(k.id, k.entry);
    EXPECT_EQ(c.calls, Lines{k.call});
    // The box shows the wait text, not the chosen state, because the camera has only accepted the
    // write; the next refresh brings the real state.
    EXPECT_EQ(text(window->*k.state), "Wait...");
    EXPECT_EQ(window->*k.remembered, k.entry);
  }
  // The sensor choice writes control 30 and makes the temperature wait, since the number on
  // display belongs to the sensor chosen before.
  pick(12059, 1);
  EXPECT_EQ(c.calls.back(), "set 30 1");
  EXPECT_EQ(text(window->m_text_temperature), "Wait...");

  // Refusals: a warning with the camera's text, nothing remembered.
  c.refused = {32, 33, 24, 30};
  // Holds 3 from the first row above, so a refused pick of entry 1 would show if it were
  // remembered.
  const int fan_before = window->remembered_fan;
  pick(12072, 1);
  pick(12073, 1);
  pick(12074, 1);
  pick(12059, 0);
  // The boxes come in the order of the picks: fan, heater, cooler, sensor. Only the first and the
  // last put their own sentence before the camera's text.
  const auto warnings = boxes("Warning");
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_EQ(warnings[0].text, "Unable to change the status of the cooler fan\n\ncamera busy");
  EXPECT_EQ(warnings[1].text, "camera busy");
  EXPECT_EQ(warnings[2].text, "camera busy");
  EXPECT_EQ(warnings[3].text, "Unable to change the temperature sensor:\n\ncamera busy");
  EXPECT_EQ(window->remembered_fan, fan_before);

  // The target slider shows and remembers every position, and writes on release.
  c.calls.clear();
  window->m_slider_target_temperature->SetValue(-15);
  // A drag position changes the text and the remembered target but reaches no camera, which spares
  // it a write for each step of the drag.
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, 15027);
  track.SetEventObject(window);
  window->ProcessWindowEvent(track);
  EXPECT_EQ(text(window->m_text_target_temperature), "-15 \u2103");
  EXPECT_EQ(window->remembered_target_temp, -15);
  EXPECT_TRUE(c.calls.empty());
  // Letting go sends the slider's current value once, as control 25.
  wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, 15027);
  release.SetEventObject(window);
  window->ProcessWindowEvent(release);
  EXPECT_EQ(c.calls, Lines{"set 25 -15"});
}

// Refused input and a refused write take different ways: the first ends in a "Warning" before the
// camera is called, the second in an "Error" after it.
TEST_F(Main_Window_Thermal, CoolerPowerLimits) {
  Cooled_Camera& c = connect();
  // Just above the range, just below it, no number and nothing typed: each gives its own box.
  for (const std::string typed : {"101", "-1", "abc", ""}) {
    SCOPED_TRACE(typed);
    enter(16017, typed);
  }
  const auto warnings = boxes("Warning");
  ASSERT_EQ(warnings.size(), 4u);
  for (const auto& w : warnings) EXPECT_EQ(w.text, "Invalid value.\n\n Please enter a value between 0 and 100");
  // Nothing was written for the four inputs, not even a value clamped to 0 or 100.
  EXPECT_TRUE(c.calls.empty());
  enter(16017, "50");
  EXPECT_EQ(c.calls, Lines{"set 26 50"});
  EXPECT_EQ(text(window->m_text_cooler_power), "50 %");
  // 60 is a valid value, so the only thing that can stop it is the camera.
  c.refused = {26};
  enter(16017, "60");
  ASSERT_EQ(boxes("Error").size(), 1u);
  EXPECT_EQ(boxes("Error")[0].text, "Unable to set the cooler power, the exact error is detailed below:\n\n.camera busy");
}

TEST_F(Main_Window_Thermal, ShutterModeAndTheTwoCheckBoxes) {
  Cooled_Camera& c = connect();
  auto* mode = window->m_choice_shutter_mode;
  // FindString answers -1 for a missing label, and the picks below need a real entry. Looking
  // entries up by label keeps the test independent of their order.
  ASSERT_GE(mode->FindString("AUTO"), 0);
  pick(12060, mode->FindString("AUTO"));
  EXPECT_FALSE(window->m_check_shutter_state->IsEnabled());
  EXPECT_EQ(tooltip_of(window->m_check_shutter_state),
            "This option is grayed out because the shutter is in automatic mode.");
  // AUTO is written to control 35 as 2 and MANUAL as 0; the shutter itself is control 34.
  EXPECT_EQ(c.calls, Lines{"set 35 2"});
  EXPECT_EQ(text(window->m_text_shutter_status), "Wait...");

  // Ticked first, so that the cleared box after the switch to manual is a visible change and not
  // just its starting state.
  window->m_check_shutter_state->SetValue(true);
  c.calls.clear();
  pick(12060, mode->FindString("MANUAL"));
  EXPECT_TRUE(window->m_check_shutter_state->IsEnabled());
  EXPECT_FALSE(window->m_check_shutter_state->GetValue()) << "switching to manual closes the shutter";
  EXPECT_EQ(tooltip_of(window->m_check_shutter_state), "This checkbox will open or close the camera mechanical shutter.");
  // Clearing the box causes no write of its own: only the mode reaches the camera.
  EXPECT_EQ(c.calls, Lines{"set 35 0"});

  // The shutter box opens it in manual mode; both boxes end the running exposure.
  c.calls.clear();
  // SetValue sends no event, so the box is set first and the command sent after it, leaving both
  // in agreement for the handler.
  window->m_check_shutter_state->SetValue(true);
  command(wxEVT_CHECKBOX, 14006, 1);
  window->m_check_fast_preview->SetValue(true);
  command(wxEVT_CHECKBOX, 14005, 1);
  // The order counts: each setting is written before the exposure is cancelled, and the cancel is
  // passed false.
  EXPECT_EQ(c.calls, (Lines{"set 34 1", "cancel false", "set 23 1", "cancel false"}));
  EXPECT_EQ(text(window->m_text_shutter_status), "Wait...");
  EXPECT_EQ(text(window->m_text_fast_preview_status), "Wait...");

  // Both controls are refused now: the shutter box reports in an "Error" with the parameter's
  // name, the mode choice in a "Warning".
  c.refused = {34, 35};
  command(wxEVT_CHECKBOX, 14006, 1);
  pick(12060, mode->FindString("AUTO"));
  ASSERT_EQ(boxes("Error").size(), 1u);
  EXPECT_EQ(boxes("Error")[0].text, "Unable to set the parameter:\n\nSHUTTER_STATE | camera busy");
  ASSERT_EQ(boxes("Warning").size(), 1u);
  EXPECT_EQ(boxes("Warning")[0].text, "Unable to change the shutter mode:\n\ncamera busy");
}

// ---- Worker events ----

TEST_F(Main_Window_Thermal, WorkerEventsShowStatesAndErrors) {
  connect();
  // The worker reports through text events whose integer is the state. Values outside the known
  // states show the error text. ID_COOLER_STATE feeds the fast preview box, not the cooler's text
  // box.
  const struct {
    int id, value;
    wxTextCtrl* UI__Orvix_Capture::*box;
    std::string text;
  } cases[] = {{ID_SHUTTER_STATE, 0, &UI__Orvix_Capture::m_text_shutter_status, "CLOSED"},
               {ID_SHUTTER_STATE, 1, &UI__Orvix_Capture::m_text_shutter_status, "OPEN"},
               {ID_SHUTTER_STATE, 2, &UI__Orvix_Capture::m_text_shutter_status, "<AUTO>"},
               {ID_SHUTTER_STATE, 5, &UI__Orvix_Capture::m_text_shutter_status, "< ERROR >"},
               {ID_COOLER_STATE, 0, &UI__Orvix_Capture::m_text_fast_preview_status, "INACTIVE"},
               {ID_COOLER_STATE, 1, &UI__Orvix_Capture::m_text_fast_preview_status, "ACTIVE"},
               {ID_COOLER_STATE, 2, &UI__Orvix_Capture::m_text_fast_preview_status, "< ERROR >"}};
  for (const auto& k : cases) {
    command(wxEVT_TEXT, k.id, k.value);
    EXPECT_EQ(text(window->*k.box), k.text) << k.id << " " << k.value;
  }
  // For these two events the string is the message and the integer is not needed; the box shows
  // the text unchanged. The caption is "ERROR" in capitals, unlike the boxes of the write
  // handlers.
  command(wxEVT_TEXT, ID_PREVIEW_ERROR, 0, "The preview could not be drawn");
  ASSERT_EQ(boxes("ERROR").size(), 1u);
  EXPECT_EQ(boxes("ERROR")[0].text, "The preview could not be drawn");
  command(wxEVT_TEXT, ID_DSLR_BATTERY_WARNING, 0, "Battery below 25%");
  ASSERT_EQ(boxes("Battery Warning").size(), 1u);
  EXPECT_EQ(boxes("Battery Warning")[0].text, "Battery below 25%");
}

TEST_F(Main_Window_Thermal, BatteryTimer) {
  Cooled_Camera& c = connect();
  auto* gauge = window->m_gauge_battery;
  {
    // The inner block ends the capture, so each step of this test reads only its own log lines.
    Log_Capture log;
    battery_tick();
    const std::string lines = log.take();
    EXPECT_NE(lines.find("[MAIN] Requesting battery level"), std::string::npos);
    EXPECT_NE(lines.find("[MAIN] Battery monitor ended"), std::string::npos);
  }
  EXPECT_EQ(gauge->GetValue(), 75);
  // No reading leaves the gauge as it was; a failure is logged.
  c.battery = -1;
  // -1 counts as no reading: the gauge keeps its 75 instead of dropping to its lower end.
  battery_tick();
  EXPECT_EQ(gauge->GetValue(), 75);
  // Now battery_level throws. The handler has to catch it and log it, as the exception would
  // otherwise leave ProcessWindowEvent.
  c.battery_fails = true;
  {
    Log_Capture log;
    battery_tick();
    EXPECT_NE(log.take().find("[MAIN] Unable to get battery status"), std::string::npos);
  }
  // Not connected, or closing: no reading.
  c.battery_fails = false;
  // 20 differs from the 75 on the gauge, so a reading taken while disconnected or closing would
  // show in the check further down.
  c.battery = 20;
  window->camera_connected = false;
  {
    Log_Capture log;
    battery_tick();
    EXPECT_NE(log.take().find("[MAIN] Not getting battery level because application is closing down or not connected"),
              std::string::npos);
  }
  window->camera_connected = true;
  // Connected again, so the closing flag alone has to hold the reading back.
  window->app_closing = true;
  {
    Log_Capture log;
    battery_tick();
    EXPECT_EQ(log.take().find("[MAIN] Requesting battery level"), std::string::npos);
  }
  window->app_closing = false;
  EXPECT_EQ(gauge->GetValue(), 75);
  // With both flags back to normal the same tick reads 20, which shows that the flags, not the
  // camera, stopped the earlier ones.
  battery_tick();
  EXPECT_EQ(gauge->GetValue(), 20);
}

TEST_F(Main_Window_Thermal, UpdatePeriodRestartsTheCoolerTimer) {
  // Before discovery the choice makes the timer itself.
  ASSERT_EQ(window->cooler_timer, nullptr);
  // Starts with 30000, which is not the period discovery uses, and changes the interval at each
  // step, so a pick that left the timer alone would fail.
  const std::pair<int, int32_t> periods[] = {{3, 30000}, {0, 1000}, {1, 5000}, {2, 10000}};
  for (const auto& [entry, ms] : periods) {
    SCOPED_TRACE(entry);
    Log_Capture log;
    // No camera is connected yet: the handler may depend on neither a processor nor an existing
    // timer.
    pick(12071, entry);
    const std::string lines = log.take();
    ASSERT_NE(window->cooler_timer, nullptr);
    EXPECT_TRUE(window->cooler_timer->running());
    EXPECT_EQ(window->cooler_timer->interval_ms(), ms);
    EXPECT_NE(lines.find("[EVENTS] Cooler / Temperature update set at " + std::to_string(ms / 1000) + " seconds"),
              std::string::npos)
        << lines;
  }
  // Kept only to compare addresses; the window still owns the timer. Were discovery to replace it,
  // the period chosen before connecting would be lost.
  OvxTimer* made = window->cooler_timer.get();
  connect();
  EXPECT_EQ(window->cooler_timer.get(), made) << "discovery keeps the timer it finds";
}

}  // namespace
