// Control discovery of the main window on scripted cameras: what each camera offers becomes
// slider ranges, positions, right-click values, value texts, limits, support flags and the
// rows shown; the defaults go back to the camera at the first frame by the family's rules.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "app/Text_Routines.h"
#include "ui/Exposure_Ranges.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The test tables fill this by position: {0, 100, 40, true, true} means 0 to 100, default 40,
// supported, with a USB automatic mode. Reordering the fields would silently change the meaning of
// every table.
struct Range {
  int32_t minimum = 0, maximum = 0, default_value = 0;
  bool supported = true;
  bool usb_auto = false;
};

// A camera described by a table: generic control number -> range. Family ids are the generic
// number + 100; numbers not in the table have no control.
class Table_Camera : public Orvix::Placeholder_Processor {
 public:
  // A number found in either table maps to itself plus 100, so 4 becomes 104; the other overrides
  // subtract 100 to get back to the table key.
  int32_t map_control_id(int32_t g) override {
    return controls.count(g) || polls.count(g) ? g + 100 : Orvix::control_absent;
  }
  // A range entry decides through its own flag even when the number is also polled; a number that
  // is only polled counts as supported.
  bool is_control_supported(int32_t id) override {
    auto found = controls.find(id - 100);
    return found != controls.end() ? found->second.supported : polls.count(id - 100) > 0;
  }
  bool get_control_range(int32_t id, int32_t& d, int32_t& mn, int32_t& mx, int32_t& a) override {
    const int g = id - 100;
    // Checked before the lookup, so the chosen control throws whether or not the table holds it.
    // The default -1 is no number used in the tables.
    if (g == failing) throw std::runtime_error("control " + std::to_string(g) + " broke");
    auto found = controls.find(g);
    // On false the four output arguments stay as the caller left them.
    if (found == controls.end() || !found->second.supported) return false;
    d = found->second.default_value;
    mn = found->second.minimum;
    mx = found->second.maximum;
    a = 0;
    return true;
  }
  // Exposure limits come from entry 3 in 64-bit form. The count check comes first because
  // operator[] would otherwise insert an empty entry 3 and make the control appear offered.
  bool get_exposure_range(int64_t& current, int64_t& mn, int64_t& mx, int32_t& step) override {
    if (!controls.count(3)) return false;
    current = controls[3].default_value;
    mn = controls[3].minimum;
    mx = controls[3].maximum;
    step = 1;
    return true;
  }
  bool is_usb_control(int32_t id) override {
    auto found = controls.find(id - 100);
    return found != controls.end() && found->second.usb_auto;
  }
  int32_t poll_control_value(int32_t id) override {
    auto found = polls.find(id - 100);
    return found == polls.end() ? 0 : found->second;
  }
  // The start 3, 4 is written even when the answer is false. It differs from the centred offsets
  // the tests expect, so a window that adopted the camera's start would be noticed.
  bool get_roi_start(int32_t& x, int32_t& y) override {
    x = 3;
    y = 4;
    return roi;
  }
  void update_binning_levels() override { bin_level_count = bins; }
  // Any pattern from 0 up means raw Bayer data; -1 means none.
  bool is_raw_bayer() override { return bayer >= 0; }
  int32_t get_bayer_pattern() override { return bayer; }
  void set_control(int32_t id, int32_t value) override {
    // Thrown before the call is recorded, so a refused write leaves no entry in calls.
    if (id - 100 == refused) throw std::runtime_error("refused");
    calls.push_back("set " + std::to_string(id - 100) + " " + std::to_string(value));
  }
  // Recorded under its own word, so a test can tell the 64-bit exposure path from an ordinary
  // set_control. The refused number has no effect here.
  void set_exposure(int64_t value) override { calls.push_back("exposure " + std::to_string(value)); }
  int32_t exposure_units_per_ms() override { return units; }
  bool has_absolute_exposure() override { return absolute; }
  bool cancel_exposure(bool flag) override {
    calls.push_back(std::string("cancel ") + (flag ? "true" : "false"));
    return cancel_result;
  }
  void set_long_exposure_mode(bool on) override { calls.push_back(std::string("long ") + (on ? "on" : "off")); }
  bool is_usb3_camera() override { return usb3; }

  // The gap between sensor and frame is the room for the region of interest: 1000x800 with a
  // 640x480 frame leaves 360 by 320.
  void sensor(uint16_t w, uint16_t h, uint16_t frame_w, uint16_t frame_h) {
    sensor_width = w;
    sensor_height = h;
    set_frame_size(frame_w, frame_h, 1);
  }

  std::map<int, Range> controls;
  std::map<int, int32_t> polls;  // controls without a range: their polled value
  int failing = -1;
  bool roi = false;
  uint16_t bins = 1;
  int32_t bayer = -1;
  // The writes and cancels in the order they arrived. Tests compare the whole list, so both order
  // and unexpected extra calls matter.
  std::vector<std::string> calls;
  // Exposure units in one millisecond; 1000 makes the camera count in microseconds.
  int32_t units = 1000;
  bool absolute = true;
  bool cancel_result = true;
  bool usb3 = true;
  int refused = -1;
};

// A missing control gives an empty list, so the comparison fails normally instead of crashing on a
// null pointer.
Lines items(wxChoice* choice) {
  Lines lines;
  if (!choice) return lines;
  for (unsigned i = 0; i < choice->GetCount(); ++i) lines.push_back(narrow(choice->GetString(i)));
  return lines;
}

// Each test gets a window of its own. The dialogs member is built before SetUp creates the window
// and destroyed after TearDown has closed it, so it is there for the window's whole life.
class Main_Window_Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once and the test body does not run, but TearDown still does, with
    // window null.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (discovery)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
  }
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Hands `camera` to the window as a connected camera of `kind` and populates the panels.
  Table_Camera& connect(std::unique_ptr<Table_Camera> camera, uint16_t kind) {
    // The reference is taken before the move. Moving a unique_ptr leaves the object where it is,
    // so a test can go on changing the table and reading calls after the window has taken the
    // camera. It is valid only while the window keeps this camera.
    Table_Camera& c = *camera;
    c.set_camera_kind(kind);
    // The camera, its kind and the connected flag are all in place before the controls are
    // populated, as they would be for a real connection.
    window->processor = std::move(camera);
    window->camera_kind = kind;
    window->camera_connected = true;
    window->populate_controls();
    return c;
  }

  // Null when the id is missing or belongs to another type of control. Most tests dereference the
  // result directly, so a wrong id crashes there instead of failing a check.
  qvSlider* slider(int id) const { return dynamic_cast<qvSlider*>(wxWindow::FindWindowById(id, window)); }
  // The text "(none)" sets a missing box apart from an empty one.
  std::string text(int id) const {
    auto* box = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id, window));
    return box ? narrow(box->GetValue()) : "(none)";
  }
  wxChoice* choice(int id) const { return dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window)); }
  // IsShown reads the window's own flag and ignores hidden parents, so this answers for the
  // control itself and not for what is visible on screen.
  bool shown(int id) const {
    wxWindow* w = wxWindow::FindWindowById(id, window);
    return w && w->IsShown();
  }

  // The event is handled before this returns, so checks can follow directly. Tests place the
  // slider first and then send the scroll type that stands for a drag or a release.
  void send_scroll(wxEventType type, int id) {
    wxScrollEvent event(type, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // The value travels as the event's integer, which carries the countdown number in the delay
  // test.
  void send_command(wxEventType type, int id, int value = 0) {
    wxCommandEvent event(type, id);
    event.SetInt(value);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  qvSlider64* exposure_slider() const {
    return dynamic_cast<qvSlider64*>(wxWindow::FindWindowById(15000, window));
  }
  // A microsecond camera with exposures from 10 us to 200 s.
  Table_Camera& exposure_camera(uint16_t kind = Orvix::kind_ktr) {
    auto camera = std::make_unique<Table_Camera>();
    // In microseconds: from 10 us to 200,000,000 us, which is 200 s, with a default of 5000 us, or
    // 5 ms.
    camera->controls = {{3, {10, 200000 * 1000, 5000}}, {21, {0, 1, 1}}, {46, {0, 1, 0}}};
    // Control 21 is in both tables, so it has a range and also a polled value of 1.
    camera->polls = {{21, 1}};
    Table_Camera& c = connect(std::move(camera), kind);
    // Drops whatever populating requested or wrote, so a test sees just the effects of its own
    // actions.
    window->capture_state.pending_control = 0;
    c.calls.clear();
    return c;
  }
  std::vector<Scripted_Request> notices(const std::string& caption) {
    std::vector<Scripted_Request> found;
    for (const auto& r : dialogs.requests_of("notice"))
      if (r.request.caption == caption) found.push_back(r);
    return found;
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
};

// Each generic control is followed through its slider, text box, support flag and limits. Control
// 15 has an empty range of 7 to 7, and control 9 is in the table but marked unsupported.
TEST_F(Main_Window_Discovery, RangesBecomeSlidersTextsLimitsAndRows) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{4, {0, 600, 200}},   {5, {1, 10, 5}},     {7, {-50, 50, 0}},
                      {11, {0, 100, 40}},   {15, {7, 7, 7}},     {9, {0, 10, 5, false}},
                      {3, {10, 500000, 1000}}};
  Table_Camera& c = connect(std::move(camera), Orvix::kind_ktr);
  struct Case {
    int generic, slider_id, text_id;
    int minimum, maximum, value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {4, 15001, 16000, 0, 600, 200, "200"},
      {5, 15002, 16003, 1, 10, 5, "5"},
      {7, 15004, 16005, -50, 50, 0, "0"},
      {11, 15010, 16011, 0, 100, 40, "40"},
      {15, 15008, 16014, 7, 7, 7, "7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.generic);
    qvSlider* s = slider(k.slider_id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetMin(), k.minimum);
    // The toolkit's slider needs a range of at least one step.
    if (k.maximum > k.minimum) {
      EXPECT_EQ(s->GetMax(), k.maximum);
    }
    EXPECT_EQ(s->GetValue(), k.value);
    EXPECT_EQ(s->get_default_value(), k.value);
    EXPECT_EQ(text(k.text_id), k.text);
    EXPECT_TRUE(window->control_supported[k.generic]);
    EXPECT_EQ(window->control_limits[k.generic].minimum, k.minimum);
    EXPECT_EQ(window->control_limits[k.generic].maximum, k.maximum);
    EXPECT_EQ(window->control_limits[k.generic].default_value, k.value);
    EXPECT_EQ(window->get_capture_control_value(k.generic), k.value);
  }
  EXPECT_FALSE(window->control_supported[9]);  // offered but not supported
  EXPECT_FALSE(window->control_supported[6]);  // not offered
  EXPECT_TRUE(window->control_supported[3]);
  EXPECT_EQ(window->capture_state.exposure.load(), 1000);
  EXPECT_EQ(window->control_limits[3].maximum, 500000);
  // The table has no entry 38, yet the window is expected to mark it as supported.
  EXPECT_TRUE(window->control_supported[38]);
  EXPECT_TRUE(window->capture_state.controls_ready.load());

  window->Show();
  pump_events();
  EXPECT_TRUE(shown(15001));
  EXPECT_FALSE(shown(15006));  // hue row hidden
  EXPECT_FALSE(shown(15003));  // brightness row hidden

  // Percent units show the place in the range; white balance stays native, an empty range
  // shows its value.
  window->user_settings.display_units = true;
  // 200 in a range of 0 to 600 is 33.3 percent, shown without decimals.
  EXPECT_EQ(window->control_value_text(4, 200, 0, 600), "33 %");
  EXPECT_EQ(window->control_value_text(11, 40, 0, 100), "40");
  EXPECT_EQ(window->control_value_text(15, 7, 7, 7), "7");
  // The value -9999 lies outside the range and is expected as a plain number even with percent
  // units on.
  EXPECT_EQ(window->control_value_text(4, -9999, 0, 600), "-9999");

  // The defaults go back to the camera, exposure through its 64-bit path.
  window->set_default_controls();
  // The list was not cleared after connecting, so an exact match also shows that populating alone
  // wrote nothing to the camera. Control 9 is absent because it is unsupported. The parentheses
  // keep the macro from splitting the list at its commas.
  EXPECT_EQ(c.calls, (Lines{"exposure 1000", "set 4 200", "set 5 5", "set 7 0", "set 11 40", "set 15 7"}));
  EXPECT_TRUE(window->capture_state.defaults_applied.load());
}

TEST_F(Main_Window_Discovery, UserValuesSurviveAStreamChangeAndOneFailingControlLeavesTheOthers) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{4, {0, 600, 200}}, {5, {1, 10, 5}}, {6, {0, 255, 128}}};
  Table_Camera& c = connect(std::move(camera), Orvix::kind_ktr);
  slider(15001)->SetValue(450);
  // The connected camera now offers a wider range and another default, as after a change of
  // stream. With restarting set, the user's 450 and the first default of 200 must survive while
  // the new maximum of 800 is taken.
  c.controls[4] = {0, 800, 100};
  window->restarting = true;
  window->populate_controls();
  EXPECT_EQ(slider(15001)->GetValue(), 450);
  EXPECT_EQ(slider(15001)->GetMax(), 800);
  EXPECT_EQ(window->control_limits[4].default_value, 200);  // the default stays
  EXPECT_EQ(window->control_limits[4].maximum, 800);

  window->restarting = false;
  c.failing = 5;
  // The first population had set this flag. It is cleared by hand, so the later check shows that a
  // control whose range query throws is not marked as supported again.
  window->control_supported[5] = false;
  window->populate_controls();
  EXPECT_TRUE(window->control_supported[4]);
  EXPECT_FALSE(window->control_supported[5]);
  // Control 6 has a higher number than the failing one and must still be populated.
  EXPECT_TRUE(window->control_supported[6]);
  EXPECT_EQ(slider(15001)->GetValue(), 100);  // a fresh population takes the camera default
  EXPECT_TRUE(dialogs.requests().empty());    // logged, not shown
}

// Control 1 has an automatic mode and control 2 has none. With it, the slider is disabled and the
// automatic button usable; without it, the slider is usable and the button is disabled with a
// tooltip giving the reason.
TEST_F(Main_Window_Discovery, UsbRowsWithAndWithoutAutomaticMode) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{1, {0, 100, 40, true, true}}, {2, {0, 1, 1, true, false}}};
  connect(std::move(camera), Orvix::kind_ktr);
  EXPECT_TRUE(window->control_supported[1]);
  EXPECT_TRUE(window->control_supported[2]);
  EXPECT_FALSE(slider(15016)->IsEnabled());
  auto* bandwidth_auto = wxWindow::FindWindowById(12031, window);
  auto* speed_auto = wxWindow::FindWindowById(12030, window);
  EXPECT_TRUE(bandwidth_auto->IsEnabled());
  EXPECT_EQ(tooltip_of(bandwidth_auto), "");
  EXPECT_TRUE(slider(15017)->IsEnabled());
  EXPECT_FALSE(speed_auto->IsEnabled());
  EXPECT_EQ(tooltip_of(speed_auto), "Not supported by camera");
  // The disabled slider still shows the camera's default of 40, and the same value is stored for
  // capture.
  EXPECT_EQ(slider(15016)->GetValue(), 40);
  EXPECT_EQ(window->capture_state.usb_bandwidth.load(), 40);
  EXPECT_EQ(window->control_limits[1].default_value, 40);
}

TEST_F(Main_Window_Discovery, ThermalChoicesBinLevelsRegionOfInterestAndBayerRow) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{24, {0, 1, 0}}, {25, {-40, 30, 0}}, {32, {0, 3, 0}}, {33, {0, 2, 0}}};
  camera->polls = {{29, 0}, {28, 2}};
  camera->bins = 4;
  camera->roi = true;
  camera->bayer = 2;
  camera->sensor(1000, 800, 640, 480);
  connect(std::move(camera), Orvix::kind_ktr);
  // The lists are built from the range maximum: 0 to 1 gives two entries, 0 to 3 gives "Off" and
  // three levels, and 0 to 2 gives "Off" and two.
  EXPECT_EQ(items(choice(12074)), (Lines{"Off", "Active"}));
  EXPECT_EQ(items(choice(12072)), (Lines{"Off", "1", "2", "3"}));
  EXPECT_EQ(items(choice(12073)), (Lines{"Off", "1", "2"}));
  // This list follows the polled value of control 28: a count of 2 gives "0" and "1".
  EXPECT_EQ(items(choice(12059)), (Lines{"0", "1"}));
  EXPECT_EQ(slider(15027)->GetMin(), -40);
  EXPECT_EQ(slider(15027)->GetMax(), 30);
  EXPECT_TRUE(window->control_supported[31]);
  // Fatal on null, because the next lines dereference the timer.
  ASSERT_NE(window->cooler_timer, nullptr);
  EXPECT_TRUE(window->cooler_timer->running());
  EXPECT_EQ(window->cooler_timer->interval_ms(), 10000);

  EXPECT_EQ(items(choice(12048)), (Lines{"1x1", "2x2", "3x3", "4x4"}));
  // Controls 42, 44 and 43 are not in the table; the camera offers them through its bin levels,
  // its region of interest and its Bayer pattern.
  EXPECT_TRUE(window->control_supported[42]);

  EXPECT_TRUE(window->control_supported[44]);
  // The slider ends at sensor size minus frame size and starts in the middle: 1000 - 640 = 360
  // gives 180, and 800 - 480 = 320 gives 160. The camera's reported start of 3, 4 is not used.
  EXPECT_EQ(slider(15018)->GetMax(), 360);
  EXPECT_EQ(slider(15018)->GetValue(), 180);
  EXPECT_EQ(slider(15019)->GetMax(), 320);
  EXPECT_EQ(slider(15019)->GetValue(), 160);
  EXPECT_EQ(slider(15018)->get_default_value(), 180);
  EXPECT_EQ(window->capture_state.roi_x.load(), 180);
  EXPECT_EQ(window->capture_state.roi_y.load(), 160);
  // Populating leaves a request for 44 pending, so the centred offsets are on their way to the
  // camera.
  EXPECT_EQ(window->capture_state.pending_control.load(), 44);
  EXPECT_TRUE(window->capture_state.roi_supported.load());

  EXPECT_TRUE(window->control_supported[43]);
  EXPECT_TRUE(window->capture_state.raw_bayer.load());
  EXPECT_EQ(window->capture_state.bayer_pattern.load(), 2);
  EXPECT_EQ(choice(12050)->GetSelection(), 2);
}

// A frame as large as the sensor leaves no room to move, so both offset sliders are disabled and
// the region counts as unsupported although the camera answers true. A polled count of -9999 falls
// back to the single entry "0".
TEST_F(Main_Window_Discovery, OneBinLevelAFullFrameAndNoSensorsCount) {
  auto camera = std::make_unique<Table_Camera>();
  camera->polls = {{29, 0}, {28, -9999}};
  camera->roi = true;
  camera->sensor(640, 480, 640, 480);
  connect(std::move(camera), Orvix::kind_ktr);
  EXPECT_EQ(items(choice(12048)), Lines{"1x1"});
  EXPECT_EQ(items(choice(12059)), Lines{"0"});
  EXPECT_FALSE(slider(15018)->IsEnabled());
  EXPECT_FALSE(slider(15019)->IsEnabled());
  EXPECT_FALSE(window->capture_state.roi_supported.load());
  EXPECT_FALSE(window->control_supported[43]);
}

TEST_F(Main_Window_Discovery, HvxAndVntDefaultRules) {
  {
    auto camera = std::make_unique<Table_Camera>();
    camera->controls = {{1, {0, 100, 40}}, {2, {0, 1, 0}}, {4, {0, 100, 10}}};
    Table_Camera& c = connect(std::move(camera), Orvix::kind_hvxccd);
    window->set_default_controls();
    // For this kind, controls 1 and 2 do not get the camera's defaults of 40 and 0; they are
    // written as 0 and 1, and their sliders follow. Control 4 keeps its default of 10.
    EXPECT_EQ(c.calls, (Lines{"set 1 0", "set 2 1", "set 4 10"}));
    EXPECT_EQ(slider(15016)->GetValue(), 0);
    EXPECT_EQ(slider(15017)->GetValue(), 1);
  }
  {
    // Connecting a second camera replaces the first in the window. The separate scopes keep the
    // reference to the old camera from being used afterwards.
    auto camera = std::make_unique<Table_Camera>();
    camera->controls = {{11, {0, 100, 40}}, {12, {0, 100, 41}}, {13, {0, 100, 42}}, {14, {0, 100, 43}}};
    Table_Camera& c = connect(std::move(camera), Orvix::kind_vantor);
    window->set_default_controls();
    // Of the four controls offered, just 14 is written back for this kind.
    EXPECT_EQ(c.calls, (Lines{"set 14 43"}));
  }
}

TEST_F(Main_Window_Discovery, TheExposurePanelIsBuiltFromTheCameraRange) {
  exposure_camera();
  // The camera's 200 s reaches into the 2 to 5 minute range, so that one is still listed, followed
  // by the text entry mode.
  EXPECT_EQ(items(choice(12056)),
            (Lines{"Microseconds", "Range: 1 to 100 ms", "Range: 1 to 500 ms", "Range: 1 to 1000 ms",
                   "Range: 1 to 30 sec", "Range: 30 to 60 sec", "Range: 1 to 2 Minutes", "Range: 2 to 5 Minutes",
                   "Text Entry Mode"}));
  // The default of 5 ms would also fit the two narrower ranges, but the one up to 1000 ms is
  // preselected.
  EXPECT_EQ(choice(12056)->GetStringSelection(), "Range: 1 to 1000 ms");
  EXPECT_EQ(text(16001), "5 ms");
  EXPECT_EQ(exposure_slider()->get_value(), 5000);
  EXPECT_EQ(window->capture_state.exposure.load(), 5000);
  EXPECT_TRUE(window->long_exposure_possible);
  EXPECT_TRUE(window->camera_mode_supported);
  EXPECT_EQ(choice(12058)->GetSelection(), 1);
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
}

TEST_F(Main_Window_Discovery, ShortReleaseToApplyAndLongExposuresThroughTheSlider) {
  Table_Camera& c = exposure_camera();
  // A short exposure is applied at once.
  exposure_slider()->set_value(20000);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15000);
  EXPECT_EQ(window->capture_state.exposure.load(), 20000);
  EXPECT_EQ(window->capture_state.pending_control.load(), 3);
  EXPECT_EQ(text(16001), "20 ms");
  // Clearing the slot by hand stands for the capture thread having taken the request, so the next
  // check starts from nothing pending.
  window->capture_state.pending_control = 0;

  // Over a second: nothing until the slider is released.
  choice(12056)->SetSelection(4);  // "Range: 1 to 30 sec"
  // SetSelection sends no event of its own, so the choice event has to be sent separately.
  send_command(wxEVT_CHOICE, 12056);
  EXPECT_TRUE(window->long_exposure_mode);  // the range's value (1 s) starts at once
  window->capture_state.pending_control = 0;
  exposure_slider()->set_value(5000 * 1000);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15000);
  // While dragging at 5 s, the text and the tooltip change but no request is made; the release
  // below stores the exposure and starts the timers.
  EXPECT_EQ(window->capture_state.pending_control.load(), 0);
  EXPECT_EQ(tooltip_of(exposure_slider()), "Exposure is not applied until the slider is released.");
  EXPECT_EQ(text(16001), duration_text(5000, false));
  send_scroll(wxEVT_SCROLL_THUMBRELEASE, 15000);
  EXPECT_EQ(window->capture_state.exposure.load(), 5000 * 1000);
  EXPECT_EQ(window->capture_state.pending_control.load(), 3);
  EXPECT_TRUE(window->capture_state.long_exposure_started.load());
  EXPECT_EQ(window->long_exposure_ms, 5000);
  EXPECT_TRUE(window->exposure_timer->running());
  EXPECT_EQ(window->exposure_timer->interval_ms(), 50);
  EXPECT_TRUE(window->progress_pulse_timer->running());
  EXPECT_EQ(window->progress_pulse_timer->interval_ms(), 60);

  // Above 150 s the user is asked; No keeps the exposure.
  choice(12056)->SetSelection(7);  // "Range: 2 to 5 Minutes": the slider goes up to its 2 minutes
  send_command(wxEVT_CHOICE, 12056);
  EXPECT_EQ(window->capture_state.exposure.load(), 120000LL * 1000);
  // Two minutes is below the 150 s limit, so choosing this range asks nothing.
  EXPECT_TRUE(dialogs.requests().empty());
  exposure_slider()->set_value(160000LL * 1000);
  // The answer has to be scripted before the release, since the question is asked while that event
  // is being handled.
  dialogs.script({Dialog_Answer::no});
  send_scroll(wxEVT_SCROLL_THUMBRELEASE, 15000);
  const auto asked = dialogs.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.back().caption, "Warning");
  EXPECT_EQ(asked.back().buttons, Dialog_Buttons::yes_no);
  EXPECT_EQ(asked.back().text, "Exposure is: " + duration_text(160000, true) + "\n\nDo you want to apply this exposure?");
  // After No, the exposure, the slider and the chosen range all stand at the earlier two minutes,
  // not at the 160 s that was dragged to.
  EXPECT_EQ(window->capture_state.exposure.load(), 120000LL * 1000);
  EXPECT_EQ(exposure_slider()->get_value(), 120000LL * 1000);
  EXPECT_EQ(choice(12056)->GetSelection(), 7);

  // A short exposure chosen in long mode cancels the running one and leaves long mode.
  choice(12056)->SetSelection(1);
  send_command(wxEVT_CHOICE, 12056);
  EXPECT_FALSE(window->long_exposure_mode);
  EXPECT_EQ(window->exposure_status(), "Short Exposure Mode");
  // The list has grown since the start of the test, so the call is searched for instead of
  // comparing the whole list.
  EXPECT_NE(std::find(c.calls.begin(), c.calls.end(), "long off"), c.calls.end());
}

TEST_F(Main_Window_Discovery, TypedExposuresWithHelpAndRangeTexts) {
  exposure_camera();
  // ChangeValue sends no text event, so the window reacts to the Enter event alone.
  auto type = [this](const std::string& typed) {
    dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(16001, window))->ChangeValue(typed);
    send_command(wxEVT_TEXT_ENTER, 16001);
  };
  // 15 ms is stored as 15000 us. A typed exposure also switches to text entry mode, which locks
  // the slider.
  type("15ms");
  EXPECT_EQ(window->capture_state.exposure.load(), 15000);
  EXPECT_TRUE(window->text_entry_mode);
  EXPECT_EQ(choice(12056)->GetStringSelection(), "Text Entry Mode");
  EXPECT_FALSE(exposure_slider()->IsEnabled());
  EXPECT_EQ(tooltip_of(exposure_slider()), "Disable text entry mode to change this control");

  type("fifteen");
  ASSERT_EQ(notices("Invalid Entry").size(), 1u);
  EXPECT_EQ(notices("Invalid Entry")[0].request.text, exposure_format_help);
  EXPECT_EQ(notices("Invalid Entry")[0].type, 0);

  // Far beyond the camera (and beyond 32 bits in milliseconds): the range text, no exposure.
  type("2147483647m");
  ASSERT_EQ(notices("Invalid Entry").size(), 2u);
  EXPECT_EQ(notices("Invalid Entry")[1].request.text, exposure_out_of_range_text(10, 200000 * 1000, 1000));
  EXPECT_EQ(window->capture_state.exposure.load(), 15000);
  EXPECT_EQ(text(16001), "15 ms");

  dialogs.script({Dialog_Answer::no});
  // 180 s is within the camera's 200 s but above the 150 s limit, so the answer No leaves 15 ms in
  // place.
  type("3m");  // 180 s asks first
  EXPECT_EQ(dialogs.requests().back().caption, "Warning");
  EXPECT_EQ(window->capture_state.exposure.load(), 15000);
}

TEST_F(Main_Window_Discovery, CameraModeDelayLoopStatesAndARefusedAutomaticExposure) {
  Table_Camera& c = exposure_camera();
  c.usb3 = false;
  // Long mode is switched on by hand, without a running exposure, to reach the refusal of a camera
  // mode change. The choice must spring back to 1.
  window->long_exposure_mode = true;
  choice(12058)->SetSelection(0);
  send_command(wxEVT_CHOICE, 12058);
  ASSERT_FALSE(dialogs.requests().empty());
  EXPECT_EQ(dialogs.requests().back().text, "You must drop the exposure to below 1000 ms to change this value.");
  EXPECT_EQ(choice(12058)->GetSelection(), 1);
  // Searching backwards from position 0 can match only at the start of the string, so this tests
  // for the prefix "set 21".
  for (const std::string& call : c.calls) EXPECT_NE(call.rfind("set 21", 0), 0u) << call;  // camera untouched
  window->long_exposure_mode = false;

  choice(12057)->SetSelection(3);
  send_command(wxEVT_CHOICE, 12057);
  EXPECT_EQ(window->capture_state.exposure_delay.load(), 5);
  EXPECT_TRUE(wxWindow::FindWindowById(12018, window)->IsEnabled());
  choice(12057)->SetSelection(8);
  send_command(wxEVT_CHOICE, 12057);
  EXPECT_EQ(window->capture_state.exposure_delay.load(), -1);
  // The number 10000 is a signal and not a countdown: with a delay of -1 it reads as a stopped
  // loop, and with a delay of 2 as waiting. The 7 sent later is shown as seconds.
  send_command(wxEVT_TEXT, 1000073, 10000);
  EXPECT_EQ(window->exposure_status(), "Exposure Loop Stopped");
  EXPECT_EQ(narrow(window->GetStatusBar()->GetStatusText(2)), "FPS: STOPPED");
  window->capture_state.exposure_delay = 2;
  send_command(wxEVT_TEXT, 1000073, 10000);
  EXPECT_EQ(window->exposure_status(), "Wait...");
  send_command(wxEVT_TEXT, 1000073, 7);
  EXPECT_EQ(window->exposure_status(), "Delayed - Exposing in: 7s");

  // The camera now throws on control 46, so the button's request fails. The exception text ends
  // the message, and automatic exposure stays off in both the state and the label.
  c.refused = 46;
  send_command(wxEVT_BUTTON, 12017);
  ASSERT_EQ(dialogs.requests().back().caption, "Notice");
  EXPECT_EQ(dialogs.requests().back().text,
            "The camera rejected your automatic exposure request. Falling back to the previos value.\n\nrefused");
  EXPECT_FALSE(window->capture_state.auto_exposure.load());
  EXPECT_EQ(narrow(dynamic_cast<wxButton*>(wxWindow::FindWindowById(12017, window))->GetLabel()), "Auto Exposure: OFF");
}

// There is one pending slot. A request that finds it taken goes to a queue, where a repeat is held
// once, and moves into the slot after the capture thread has emptied it.
TEST_F(Main_Window_Discovery, AControlRequestIsNeverLost) {
  auto camera = std::make_unique<Table_Camera>();
  connect(std::move(camera), Orvix::kind_ktr);
  window->capture_state.pending_control = 0;
  window->request_control(3);
  window->request_control(44);  // the thread has not taken 3 yet
  window->request_control(44);
  EXPECT_EQ(window->capture_state.pending_control.load(), 3);
  EXPECT_EQ(window->queued_controls, std::vector<int32_t>{44});
  window->capture_state.pending_control = 0;  // the thread took it
  window->hand_over_queued_controls();
  EXPECT_EQ(window->capture_state.pending_control.load(), 44);
  EXPECT_TRUE(window->queued_controls.empty());
}

TEST_F(Main_Window_Discovery, SlidersAndValueBoxesReachTheCapturedValues) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{4, {0, 600, 200}}, {11, {0, 100, 40}}};
  camera->roi = true;
  camera->sensor(1000, 800, 640, 480);
  Table_Camera& c = connect(std::move(camera), Orvix::kind_ktr);
  // Populating with a region of interest leaves 44 pending, and a full slot would send the gain
  // request below to the queue.
  window->capture_state.pending_control = 0;
  window->queued_controls.clear();

  slider(15001)->SetValue(300);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15001);
  EXPECT_EQ(window->capture_state.gain.load(), 300);
  EXPECT_EQ(window->capture_state.pending_control.load(), 4);
  EXPECT_EQ(text(16000), "300");
  window->capture_state.pending_control = 0;
  window->user_settings.display_units = true;
  // The same position is sent again so the text is rebuilt in percent: 300 of 600 is 50.
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15001);
  EXPECT_EQ(text(16000), "50 %");
  slider(15010)->SetValue(70);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15010);
  EXPECT_EQ(text(16011), "70");  // white balance stays native

  // Typed values: percentages by the formula, clamped; refusals with the box's range text.
  auto type = [this](int box, const std::string& typed) {
    dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(box, window))->ChangeValue(typed);
    send_command(wxEVT_TEXT_ENTER, box);
    pump_events();
  };
  struct Case {
    bool percent;
    const char* typed;
    int position;  // -1: refused, the slider stays
    std::string error;
  };
  const std::string percent_error = "Value out of range\n\nValues should be entered as a percentage.";
  const std::string native_error = "Value out of range for this control.\n\nMinium = 0 Maximum = 600";
  const std::vector<Case> cases = {
      {true, "100", 600, ""},         {true, "0", 1, ""},          {true, "50", 301, ""},
      {true, "101", -1, percent_error}, {true, "-5", -1, percent_error}, {true, "half", -1, percent_error},
      {false, "450", 450, ""},        {false, "601", -1, native_error}, {false, "none", -1, native_error},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    window->user_settings.display_units = k.percent;
    // A starting position that no accepted entry produces, so a refused entry can be recognised by
    // the slider still being at 123.
    slider(15001)->SetValue(123);
    // Requests pile up over the cases, so each case compares with the count before it.
    const size_t before = dialogs.requests().size();
    type(16000, k.typed);
    if (k.position < 0) {
      ASSERT_EQ(dialogs.requests().size(), before + 1);
      EXPECT_EQ(dialogs.requests().back().text, k.error);
      EXPECT_EQ(slider(15001)->GetValue(), 123);
    } else {
      EXPECT_EQ(dialogs.requests().size(), before);
      EXPECT_EQ(slider(15001)->GetValue(), k.position);
    }
    // This holds after a refusal too: the gain then becomes the slider's 123, not the value of the
    // case before.
    EXPECT_EQ(window->capture_state.gain.load(), slider(15001)->GetValue());  // stored as for a move
  }
  window->user_settings.display_units = false;

  // Region of interest: the offsets as they stand.
  window->capture_state.pending_control = 0;
  window->queued_controls.clear();
  slider(15018)->SetValue(100);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15018);
  EXPECT_EQ(window->capture_state.roi_x.load(), 100);
  // Moving the horizontal offset keeps the vertical one at its centred 160; one request, 44,
  // covers both.
  EXPECT_EQ(window->capture_state.roi_y.load(), 160);
  EXPECT_EQ(window->capture_state.pending_control.load(), 44);

  // During a long exposure a released slider is written at once and its request taken back.
  window->capture_state.pending_control = 0;
  window->queued_controls.clear();
  window->long_exposure_mode = true;
  c.calls.clear();
  slider(15001)->SetValue(222);
  send_scroll(wxEVT_SCROLL_THUMBRELEASE, 15001);
  // The exact list shows a single direct write, and the empty slot below means the capture thread
  // will not write the value a second time.
  EXPECT_EQ(c.calls, Lines{"set 4 222"});
  EXPECT_EQ(window->capture_state.pending_control.load(), 0);
  window->long_exposure_mode = false;
}

// Each one-touch button writes 1 to its control and then leaves its own command number in the
// pending slot, so button 12021 gives "set 49 1" and 71.
TEST_F(Main_Window_Discovery, OneTouchReadBacksAndDisplayPerformance) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{4, {0, 600, 200}}, {49, {0, 1, 0}}, {50, {0, 1, 0}}, {51, {0, 1, 0}}};
  Table_Camera& c = connect(std::move(camera), Orvix::kind_ktr);
  struct Case {
    int button, generic, command;
  };
  for (const Case& k : {Case{12021, 49, 71}, Case{12019, 50, 72}, Case{12022, 51, 73}}) {
    SCOPED_TRACE(k.button);
    window->capture_state.pending_control = 0;
    c.calls.clear();
    send_command(wxEVT_BUTTON, k.button);
    EXPECT_EQ(c.calls, Lines{"set " + std::to_string(k.generic) + " 1"});
    EXPECT_EQ(window->capture_state.pending_control.load(), k.command);
  }
  c.refused = 49;
  send_command(wxEVT_BUTTON, 12021);
  EXPECT_EQ(dialogs.requests().back().text, "One touch control failed.\n\nrefused");

  // The gain is changed in the shared state, as a read-back from the camera would do; the event
  // then makes the window copy it to the slider and its box.
  window->capture_state.gain = 480;
  send_command(wxEVT_TEXT, 1000062);
  EXPECT_EQ(slider(15001)->GetValue(), 480);
  EXPECT_EQ(text(16000), "480");

  slider(15026)->SetValue(3);
  send_scroll(wxEVT_SCROLL_THUMBTRACK, 15026);
  EXPECT_EQ(window->capture_state.display_performance.load(), 1);  // moves only relabel
  send_scroll(wxEVT_SCROLL_THUMBRELEASE, 15026);
  // The stored value is the slider position plus one, so position 3 gives 4, and it is taken on
  // release.
  EXPECT_EQ(window->capture_state.display_performance.load(), 4);
  EXPECT_TRUE(window->capture_state.display_performance_changed.load());
}

TEST_F(Main_Window_Discovery, ThePanningNoticeShowsUntilItsBoxIsTicked) {
  notice_flags[14] = true;
  // The first notice is closed unticked and the second ticked, so the third call shows nothing:
  // three calls, two notices.
  dialogs.script_notices({false, true});
  for (int i = 0; i < 3; ++i) window->show_panning_notice();
  const auto shown = dialogs.requests_of("notice");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].request.caption, "Important");
  EXPECT_FALSE(notice_flags[14]);
  // The flags do not belong to the fixture and outlast this test, so the notice is switched on
  // again for whatever runs next.
  notice_flags[14] = true;
}

}  // namespace
