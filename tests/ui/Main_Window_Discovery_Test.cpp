// Control discovery of the main window on scripted cameras: what each camera offers becomes
// slider ranges, positions, right-click values, value texts, limits, support flags and the
// rows shown; the defaults go back to the camera at the first frame by the family's rules.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Range {
  int32_t minimum = 0, maximum = 0, default_value = 0;
  bool supported = true;
  bool usb_auto = false;
};

// A camera described by a table: generic control number -> range. Family ids are the generic
// number + 100; numbers not in the table have no control.
class Table_Camera : public Orvix::Placeholder_Processor {
 public:
  int32_t map_control_id(int32_t g) override {
    return controls.count(g) || polls.count(g) ? g + 100 : Orvix::control_absent;
  }
  bool is_control_supported(int32_t id) override {
    auto found = controls.find(id - 100);
    return found != controls.end() ? found->second.supported : polls.count(id - 100) > 0;
  }
  bool get_control_range(int32_t id, int32_t& d, int32_t& mn, int32_t& mx, int32_t& a) override {
    const int g = id - 100;
    if (g == failing) throw std::runtime_error("control " + std::to_string(g) + " broke");
    auto found = controls.find(g);
    if (found == controls.end() || !found->second.supported) return false;
    d = found->second.default_value;
    mn = found->second.minimum;
    mx = found->second.maximum;
    a = 0;
    return true;
  }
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
  bool get_roi_start(int32_t& x, int32_t& y) override {
    x = 3;
    y = 4;
    return roi;
  }
  void update_binning_levels() override { bin_level_count = bins; }
  bool is_raw_bayer() override { return bayer >= 0; }
  int32_t get_bayer_pattern() override { return bayer; }
  void set_control(int32_t id, int32_t value) override {
    calls.push_back("set " + std::to_string(id - 100) + " " + std::to_string(value));
  }
  void set_exposure(int64_t value) override { calls.push_back("exposure " + std::to_string(value)); }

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
  std::vector<std::string> calls;
};

Lines items(wxChoice* choice) {
  Lines lines;
  if (!choice) return lines;
  for (unsigned i = 0; i < choice->GetCount(); ++i) lines.push_back(narrow(choice->GetString(i)));
  return lines;
}

class Main_Window_Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    std::error_code ec;
    fs::remove_all(test_home() + "/.Orvix", ec);
    User_Settings s;
    s.reset_defaults();
    s.path = test_home() + "/data";
    Monitor_Settings m;
    Window_Settings w;
    save_main_settings(s, m, w);
    window = new UI__Orvix_Capture("Orvix Capture (discovery)");
    ASSERT_FALSE(window->construction_failed());
    for (wxWindow* tlw : wxTopLevelWindows)
      if (dynamic_cast<wxSplashScreen*>(tlw)) tlw->Destroy();
    pump_events();
  }
  void TearDown() override {
    if (window && !wxTheApp->IsScheduledForDestruction(window)) window->Destroy();
    pump_events();
  }

  // Hands `camera` to the window as a connected camera of `kind` and populates the panels.
  Table_Camera& connect(std::unique_ptr<Table_Camera> camera, uint16_t kind) {
    Table_Camera& c = *camera;
    c.set_camera_kind(kind);
    window->processor = std::move(camera);
    window->camera_kind = kind;
    window->camera_connected = true;
    window->populate_controls();
    return c;
  }

  qvSlider* slider(int id) const { return dynamic_cast<qvSlider*>(wxWindow::FindWindowById(id, window)); }
  std::string text(int id) const {
    auto* box = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id, window));
    return box ? narrow(box->GetValue()) : "(none)";
  }
  wxChoice* choice(int id) const { return dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window)); }
  bool shown(int id) const {
    wxWindow* w = wxWindow::FindWindowById(id, window);
    return w && w->IsShown();
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
};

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
  EXPECT_EQ(window->control_value_text(4, 200, 0, 600), "33 %");
  EXPECT_EQ(window->control_value_text(11, 40, 0, 100), "40");
  EXPECT_EQ(window->control_value_text(15, 7, 7, 7), "7");
  EXPECT_EQ(window->control_value_text(4, -9999, 0, 600), "-9999");

  // The defaults go back to the camera, exposure through its 64-bit path.
  window->set_default_controls();
  EXPECT_EQ(c.calls, (Lines{"exposure 1000", "set 4 200", "set 5 5", "set 7 0", "set 11 40", "set 15 7"}));
  EXPECT_TRUE(window->capture_state.defaults_applied.load());
}

TEST_F(Main_Window_Discovery, UserValuesSurviveAStreamChangeAndOneFailingControlLeavesTheOthers) {
  auto camera = std::make_unique<Table_Camera>();
  camera->controls = {{4, {0, 600, 200}}, {5, {1, 10, 5}}, {6, {0, 255, 128}}};
  Table_Camera& c = connect(std::move(camera), Orvix::kind_ktr);
  slider(15001)->SetValue(450);
  c.controls[4] = {0, 800, 100};
  window->restarting = true;
  window->populate_controls();
  EXPECT_EQ(slider(15001)->GetValue(), 450);
  EXPECT_EQ(slider(15001)->GetMax(), 800);
  EXPECT_EQ(window->control_limits[4].default_value, 200);  // the default stays
  EXPECT_EQ(window->control_limits[4].maximum, 800);

  window->restarting = false;
  c.failing = 5;
  window->control_supported[5] = false;
  window->populate_controls();
  EXPECT_TRUE(window->control_supported[4]);
  EXPECT_FALSE(window->control_supported[5]);
  EXPECT_TRUE(window->control_supported[6]);
  EXPECT_EQ(slider(15001)->GetValue(), 100);  // a fresh population takes the camera default
  EXPECT_TRUE(dialogs.requests().empty());    // logged, not shown
}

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
  EXPECT_EQ(items(choice(12074)), (Lines{"Off", "Active"}));
  EXPECT_EQ(items(choice(12072)), (Lines{"Off", "1", "2", "3"}));
  EXPECT_EQ(items(choice(12073)), (Lines{"Off", "1", "2"}));
  EXPECT_EQ(items(choice(12059)), (Lines{"0", "1"}));
  EXPECT_EQ(slider(15027)->GetMin(), -40);
  EXPECT_EQ(slider(15027)->GetMax(), 30);
  EXPECT_TRUE(window->control_supported[31]);
  ASSERT_NE(window->cooler_timer, nullptr);
  EXPECT_TRUE(window->cooler_timer->running());
  EXPECT_EQ(window->cooler_timer->interval_ms(), 10000);

  EXPECT_EQ(items(choice(12048)), (Lines{"1x1", "2x2", "3x3", "4x4"}));
  EXPECT_TRUE(window->control_supported[42]);

  EXPECT_TRUE(window->control_supported[44]);
  EXPECT_EQ(slider(15018)->GetMax(), 360);
  EXPECT_EQ(slider(15018)->GetValue(), 180);
  EXPECT_EQ(slider(15019)->GetMax(), 320);
  EXPECT_EQ(slider(15019)->GetValue(), 160);
  EXPECT_EQ(slider(15018)->get_default_value(), 180);
  EXPECT_EQ(window->capture_state.roi_x.load(), 180);
  EXPECT_EQ(window->capture_state.roi_y.load(), 160);
  EXPECT_EQ(window->capture_state.pending_control.load(), 44);
  EXPECT_TRUE(window->capture_state.roi_supported.load());

  EXPECT_TRUE(window->control_supported[43]);
  EXPECT_TRUE(window->capture_state.raw_bayer.load());
  EXPECT_EQ(window->capture_state.bayer_pattern.load(), 2);
  EXPECT_EQ(choice(12050)->GetSelection(), 2);
}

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
    EXPECT_EQ(c.calls, (Lines{"set 1 0", "set 2 1", "set 4 10"}));
    EXPECT_EQ(slider(15016)->GetValue(), 0);
    EXPECT_EQ(slider(15017)->GetValue(), 1);
  }
  {
    auto camera = std::make_unique<Table_Camera>();
    camera->controls = {{11, {0, 100, 40}}, {12, {0, 100, 41}}, {13, {0, 100, 42}}, {14, {0, 100, 43}}};
    Table_Camera& c = connect(std::move(camera), Orvix::kind_vantor);
    window->set_default_controls();
    EXPECT_EQ(c.calls, (Lines{"set 14 43"}));
  }
}

}  // namespace
