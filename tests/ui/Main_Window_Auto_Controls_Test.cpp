// The main window's automatic-mode buttons (white balance, gain), the USB "Auto" buttons and
// the display-scale controls, pressed as a user would on a scripted camera that records what
// it is told and can refuse.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;
namespace id = Primary_Id;

// Generic controls 1, 2 (USB), 4 (gain), 11 to 14 (white balance), 45 and 47 (automatic
// gain and white balance); family ids are the generic number + 100.
class Auto_Camera : public Orvix::Placeholder_Processor {
 public:
  // A held control's family id is its generic number plus 100, so gain 4 becomes 104; a number
  // outside `controls` is reported as absent.
  int32_t map_control_id(int32_t g) override { return controls.count(g) ? g + 100 : Orvix::control_absent; }
  bool is_control_supported(int32_t i) override { return controls.count(i - 100) > 0; }
  // Held controls share one range, 10 to 200 with 40 as the default, and the stored values 55 and
  // 120 and the camera's own 77 all lie inside it. For a control that is not held the outputs stay
  // as the caller left them.
  bool get_control_range(int32_t i, int32_t& d, int32_t& mn, int32_t& mx, int32_t& a) override {
    if (!controls.count(i - 100)) return false;
    d = 40;
    mn = 10;
    mx = 200;
    a = 0;
    return true;
  }
  bool is_usb_control(int32_t i) override { return i == 101 || i == 102; }
  // The refusal comes before the recording, so a rejected command leaves no entry in `calls`.
  // `refused` holds the generic number, hence the subtraction: with 47 there, setting id 147
  // throws, and with -1 none of the controls held here does.
  void set_control(int32_t i, int32_t value) override {
    if (i - 100 == refused) throw std::runtime_error("refused by the camera");
    calls.push_back("set " + std::to_string(i - 100) + " " + std::to_string(value));
  }
  // Reads are recorded in the same list as writes, so a test can check their order. An automatic
  // read yields 77 and a manual one 0. Neither equals the values the tests store, so the number on
  // a slider tells where it came from.
  void get_control_value(int32_t i, int32_t& value, bool automatic) override {
    calls.push_back("get " + std::to_string(i - 100) + (automatic ? " auto" : " manual"));
    value = automatic ? automatic_value : 0;
  }
  int32_t auto_control_state(int32_t) override { return 0; }

  std::set<int> controls{1, 2, 4, 11, 12, 13, 14, 45, 47};
  std::vector<std::string> calls;
  int refused = -1;
  int32_t automatic_value = 77;
};

class Main_Window_Auto_Controls : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here with `window` still null, and GoogleTest calls TearDown even so.
  // Otherwise the window is built first and the camera is put into it by hand, with the kind and
  // the connected flag set before populate_controls builds on them.
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (automatic controls)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
    auto made = std::make_unique<Auto_Camera>();
    // The raw pointer is taken before ownership moves to the window. It is valid only as long as
    // the window keeps this processor.
    camera = made.get();
    camera->set_camera_kind(Orvix::kind_ktr);
    window->processor = std::move(made);
    window->camera_kind = Orvix::kind_ktr;
    window->camera_connected = true;
    window->populate_controls();
    // Filling the controls may already have talked to the camera or asked for something, so both
    // records start empty and the tests can compare `calls` as a whole.
    camera->calls.clear();
    window->capture_state.pending_control = 0;
  }
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Looks only below this test's window. The result is null when the id is missing or belongs to
  // another class, and label() and text() use it without a check, so a wrong id crashes there
  // instead of failing an expectation.
  template <class T = wxWindow>
  T* control(int i) const {
    return dynamic_cast<T*>(wxWindow::FindWindowById(i, window));
  }
  std::string label(int i) const { return narrow(control(i)->GetLabel()); }
  std::string text(int i) const { return narrow(control<wxTextCtrl>(i)->GetValue()); }
  // The event goes straight to the window's handlers and is finished when this returns, so the
  // effects can be checked at once. The button itself is bypassed, which means that a disabled
  // button would not stop the press.
  void press(int i) {
    wxCommandEvent event(wxEVT_BUTTON, i);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
  Auto_Camera* camera = nullptr;
};

// Three presses on one window, each building on the state the last one left: on, off again, then
// an attempt to switch on that the camera refuses.
TEST_F(Main_Window_Auto_Controls, AutomaticWhiteBalanceOnOffAndRefused) {
  const int sliders[] = {id::slider_wb_general, id::slider_wb_red, id::slider_wb_blue, id::slider_wb_green};
  const int boxes[] = {id::text_wb_general, id::text_wb_red, id::text_wb_blue, id::text_wb_green};
  Capture_State& s = window->capture_state;
  ASSERT_EQ(label(id::button_auto_wb), "Auto WB: OFF");

  press(id::button_auto_wb);
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"set 47 1"}));
  EXPECT_TRUE(s.auto_white_balance.load());
  EXPECT_EQ(label(id::button_auto_wb), "Auto WB: ON");
  for (int i : sliders) {
    EXPECT_FALSE(control(i)->IsEnabled()) << i;
    // The slider rests at its minimum but not below zero: a minimum of 10 gives 10, while one of
    // -50 would give 0.
    EXPECT_EQ(control<qvSlider>(i)->GetValue(), std::max(0, control<qvSlider>(i)->GetMin())) << i;
  }
  for (int i : boxes) {
    EXPECT_EQ(text(i), "AUTO") << i;
    EXPECT_FALSE(control(i)->IsEnabled()) << i;
  }
  EXPECT_FALSE(control(id::button_one_touch)->IsEnabled());
  EXPECT_EQ(s.pending_control.load(), 73) << "the capture thread reads the values back";

  // Cleared so that the 73 expected below must come from the second press and is not left over
  // from the first.
  s.pending_control = 0;
  press(id::button_auto_wb);
  EXPECT_EQ(camera->calls.back(), "set 47 0");
  EXPECT_FALSE(s.auto_white_balance.load());
  EXPECT_EQ(label(id::button_auto_wb), "Auto WB: OFF");
  for (int i : sliders) EXPECT_TRUE(control(i)->IsEnabled()) << i;
  for (int i : boxes) EXPECT_TRUE(control(i)->IsEnabled()) << i;
  EXPECT_TRUE(control(id::button_one_touch)->IsEnabled());
  EXPECT_EQ(s.pending_control.load(), 73);

  // A camera that refuses keeps the manual state, on screen and in the record.
  camera->refused = 47;
  s.pending_control = 0;
  press(id::button_auto_wb);
  // The count covers the whole test, so it also shows that the two accepted presses opened no box.
  // The text of the camera's exception ends the message after a blank line.
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].caption, "Notice");
  EXPECT_EQ(dialogs.requests()[0].text,
            "The camera rejected your automatic white balance request. Falling back to the previous "
            "value.\n\nrefused by the camera");
  EXPECT_FALSE(s.auto_white_balance.load());
  EXPECT_EQ(label(id::button_auto_wb), "Auto WB: OFF");
  for (int i : sliders) EXPECT_TRUE(control(i)->IsEnabled()) << i;
  // It was set to 0 before the press, so a refused request must not ask for the values to be read
  // back.
  EXPECT_EQ(s.pending_control.load(), 0);
}

// Follows the same on, off and refused path as white balance, and also checks that the manual gain
// survives a spell in automatic mode.
TEST_F(Main_Window_Auto_Controls, AutomaticGainOnOffAndRefused) {
  Capture_State& s = window->capture_state;
  auto* slider = control<qvSlider>(id::slider_gain);
  // A value away from the slider's minimum. Automatic mode pulls the slider down to that minimum,
  // so the 120 seen after switching off can only come from this stored gain.
  s.gain = 120;
  press(id::button_auto_gain);
  EXPECT_EQ(camera->calls, (std::vector<std::string>{"set 45 1"}));
  EXPECT_TRUE(s.auto_gain.load());
  EXPECT_EQ(label(id::button_auto_gain), "Auto Gain: ON");
  EXPECT_FALSE(slider->IsEnabled());
  EXPECT_EQ(slider->GetValue(), slider->GetMin());
  EXPECT_EQ(text(16000), "AUTO");

  press(id::button_auto_gain);
  EXPECT_EQ(camera->calls.back(), "set 45 0");
  EXPECT_FALSE(s.auto_gain.load());
  EXPECT_EQ(label(id::button_auto_gain), "Auto Gain: OFF");
  EXPECT_TRUE(slider->IsEnabled());
  EXPECT_EQ(slider->GetValue(), 120) << "manual gain shows the stored value";
  EXPECT_NE(text(16000), "AUTO");

  camera->refused = 45;
  press(id::button_auto_gain);
  ASSERT_EQ(dialogs.requests().size(), 1u);
  EXPECT_EQ(dialogs.requests()[0].caption, "Notice");
  EXPECT_EQ(dialogs.requests()[0].text,
            "The camera rejected your command. Falling back to the previous value.\n\nrefused by the camera");
  EXPECT_FALSE(s.auto_gain.load());
  EXPECT_EQ(label(id::button_auto_gain), "Auto Gain: OFF");
  EXPECT_TRUE(slider->IsEnabled());
  // The slider keeps 120 after the refusal. Had the window gone to automatic before asking the
  // camera, it would stand at its minimum.
  EXPECT_EQ(slider->GetValue(), 120);
}

TEST_F(Main_Window_Auto_Controls, UsbAutoButtonsSwitchBetweenTheCameraAndTheStoredValue) {
  // Pointers to members let one loop body check both USB controls, each with its own flag and
  // stored value in the window and its capture state.
  struct Case {
    int button, slider;
    wxTextCtrl* box;
    int generic;
    bool UI__Orvix_Capture::*automatic;
    std::atomic<int32_t> Capture_State::*stored;
  };
  for (const Case& c : {Case{id::button_usb_bandwidth_auto, id::slider_usb_bandwidth, window->m_text_usb_bandwidth, 1,
                             &UI__Orvix_Capture::usb_bandwidth_auto, &Capture_State::usb_bandwidth},
                        Case{id::button_usb_speed_auto, id::slider_usb_speed, window->m_text_usb_speed, 2,
                             &UI__Orvix_Capture::usb_speed_auto, &Capture_State::usb_speed}}) {
    SCOPED_TRACE(c.generic);
    const std::string g = std::to_string(c.generic);
    // The flag is set directly, without touching the widgets, so the first press starts from
    // automatic whatever the window had chosen. The checks after that press therefore cover the
    // button's label, the slider and the box as well.
    window->*c.automatic = true;
    (window->capture_state.*c.stored) = 55;
    camera->calls.clear();

    press(c.button);  // to manual: the stored value goes to the camera
    EXPECT_FALSE(window->*c.automatic);
    EXPECT_EQ(label(c.button), "Off");
    EXPECT_EQ(tooltip_of(control(c.slider)), "");
    // The order is part of the check: the manual read comes first and then the stored value is
    // written. The read yields 0, yet the slider and the box show 55, so the value read is not
    // what ends up on screen.
    EXPECT_EQ(camera->calls, (std::vector<std::string>{"get " + g + " manual", "set " + g + " 55"}));
    EXPECT_TRUE(control(c.slider)->IsEnabled());
    EXPECT_EQ(control<qvSlider>(c.slider)->GetValue(), 55);
    EXPECT_TRUE(c.box->IsEditable());
    EXPECT_EQ(narrow(c.box->GetValue()), "55");

    camera->calls.clear();
    // This relies on the manual state left by the press above. There is no "set" among the
    // expected calls: the window just reads the automatic value, and the 77 it gets replaces 55 on
    // the slider and in the box.
    press(c.button);  // to automatic: the camera's own value is shown
    EXPECT_TRUE(window->*c.automatic);
    EXPECT_EQ(label(c.button), "Auto");
    EXPECT_EQ(tooltip_of(control(c.slider)), "Click the 'Auto' button to allow changes");
    EXPECT_EQ(camera->calls, (std::vector<std::string>{"get " + g + " auto"}));
    EXPECT_FALSE(control(c.slider)->IsEnabled());
    EXPECT_EQ(control<qvSlider>(c.slider)->GetValue(), 77);
    EXPECT_FALSE(c.box->IsEditable());
    EXPECT_EQ(narrow(c.box->GetValue()), "77");
  }
}

TEST_F(Main_Window_Auto_Controls, DisplayScaleFromSliderChoiceAndBox) {
  Capture_State& s = window->capture_state;
  auto* slider = control<qvSlider>(id::slider_display_scale);
  auto* choice = control<wxChoice>(id::choice_display_scale);

  // Moving the slider and telling the window are separate steps here: the scroll event is built by
  // hand. 150 percent is stored as the factor 1.5, and the choice ends up with no entry selected.
  slider->SetValue(150);
  wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, id::slider_display_scale, 150);
  window->ProcessWindowEvent(moved);
  EXPECT_EQ(text(id::text_display_scale), "150 %");
  EXPECT_DOUBLE_EQ(s.display_scale.load(), 1.5);
  EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);

  struct Pick {
    int entry;
    int scale;
  };
  // Each pair is an entry's position and the percentage it stands for, so entry 2 gives 50 and a
  // factor of 0.5. The 100 must stay last, because the "FIT" check below expects the scale still
  // to be 1.0.
  for (const Pick& p : {Pick{2, 50}, {8, 300}, {4, 100}}) {
    SCOPED_TRACE(p.entry);
    // Cleared for each pick, or the flag left by the previous one would satisfy the check at the
    // end of the loop.
    s.display_size_changed = false;
    choice->SetSelection(p.entry);
    wxCommandEvent picked(wxEVT_CHOICE, id::choice_display_scale);
    window->ProcessWindowEvent(picked);
    EXPECT_EQ(slider->GetValue(), p.scale);
    EXPECT_DOUBLE_EQ(s.display_scale.load(), p.scale / 100.0);
    EXPECT_EQ(text(id::text_display_scale), std::to_string(p.scale) + " %");
    EXPECT_TRUE(s.display_size_changed.load());
  }
  // "FIT" fits the preview to the window: the scale stays.
  s.display_size_changed = false;
  choice->SetSelection(0);
  wxCommandEvent fit(wxEVT_CHOICE, id::choice_display_scale);
  window->ProcessWindowEvent(fit);
  EXPECT_TRUE(s.display_size_changed.load());
  EXPECT_DOUBLE_EQ(s.display_scale.load(), 1.0);

  // A typed scale, only while a camera is connected.
  auto type = [this](const std::string& typed) {
    control<wxTextCtrl>(id::text_display_scale)->ChangeValue(typed);
    wxCommandEvent entered(wxEVT_TEXT_ENTER, id::text_display_scale);
    window->ProcessWindowEvent(entered);
  };
  type("75");
  EXPECT_EQ(slider->GetValue(), 75);
  EXPECT_EQ(text(id::text_display_scale), "75 %");
  EXPECT_DOUBLE_EQ(s.display_scale.load(), 0.75);
  // With the flag off, the typed 200 must change neither the slider nor the scale, which both keep
  // the 75 percent entered before.
  window->camera_connected = false;
  type("200");
  EXPECT_EQ(slider->GetValue(), 75);
  EXPECT_DOUBLE_EQ(s.display_scale.load(), 0.75);
}

}  // namespace
