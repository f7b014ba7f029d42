// Locking and enabling of the main window's controls: each lock reason locks exactly its
// controls with its tooltip, unlocking gives the explanations back, and the coefficient and
// endpoint controls follow the display transform and the integrating flag.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <map>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "support/Scripted_Dialogs.h"

namespace {

const std::string dialog_lock = "This control is locked because the capture dialog box is open";
const std::string integration_lock = "This control is locked until integration is disabled";
const std::string exposing_lock = "This control is locked because the camera is exposing";

// The saved explanations, as the user reads them.
const std::string tip_16bit_mapping =
    "Cameras that produce output greater than 8-bit but less that 16-bit require mapping into a "
    "16bit space.\n\nMapping to lower will produce a darker image which will need to be "
    "stretched during post processing. Mapping to upper will produce a initially brighter "
    "image.\n\nThis option will be remembered after a restart and has no effect on 16-Bit SER "
    "files or when integrating.";
const std::string tip_pixel_format =
    "This control changes the camera's operational mode. The options available will depend upon "
    "the camera's capabilities.";
const std::string tip_resolution =
    "This control changes the operating resolution of the connected camera. The values available "
    "here will depend upon the camera's capabilities.";
const std::string tip_frame_integration =
    "This option will integrate (stack) frames based on the number selected into a 16bit image "
    "container.\n\nNOTE: Currently the software does not perform any image registration so your "
    "mount will need to be tracking well to use this option. Image registration will be "
    "implemented in a future version.";
const std::string tip_endpoint =
    "In order to map 16-bit data to an 8-bit display, the software needs to calculate the "
    "brightest and dimmest pixels.\n\nIf the endpoint option is disabled, the software will "
    "calculate the absolute brightest and dimmest pixels.\n\nIf enabled, the software will trim "
    "a percentage from the brightest and dimmest and use these values to map the 16-bit data to "
    "the screen.This results in an overall brighter preview display.\n\nThis control does not "
    "alter the saved data.";
const std::string tip_bayer_auto =
    "Checking is option will cause the system to attempt to calculate the correct bayer pattern "
    "for your selected output or the current flipping state.\n\nIf your colours are wrong then "
    "disable this option and manually selected a bayer pattern";
const std::string tip_dslr_processing =
    "Controls the way that DSLR output is processed.\n\nActive means that the black point will be "
    "subtracted and the in-camera white balance will be used.\n\nThis function affects debayered "
    "saved data but does not affect the RAW output.";
const std::string tip_integration_lock = "Disable Frame Integration to change this value";
const std::string tip_debayer_mode =
    "High quality realtime debayering takes a lot of processing. If you have a slower computer "
    "and your frame rates are lower then expected, then change the debayering mode.\n\nTo gain "
    "maximum performance use 'Debayer: None'. This option will produce a Greyscale preview image "
    "and will save your output as RAW.\n\nThe 'Colour Display' option will render the live "
    "preview screen in colour but will save your output as RAW.\n\nIf your output is saved as "
    "RAW then you will have to debayer during stacking.";
const std::string tip_display_performance =
    "High resolution cameras require a lot of processing to display a live preview which can be "
    "slow on older or less powerful computers.\n\nThis function can be used to change the quality "
    "of the preview screen and so speed up the preview screen processing. This is especially useful "
    "when operating in 16-bit with display transforms higher than LINEAR.\n\nThis function does "
    "not affect the saved data.";

// Whether a control is usable and what its tooltip says.
struct State {
  bool enabled;
  std::string tooltip;
  bool operator==(const State&) const = default;
};
std::ostream& operator<<(std::ostream& out, const State& s) {
  return out << (s.enabled ? "enabled" : "disabled") << " \"" << s.tooltip.substr(0, 60) << "\"";
}
State state_of(wxWindow* w) { return {w->IsEnabled(), tooltip_of(w)}; }

class Locks_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    window = std::make_unique<Primary_Window>(0);
    // Filled as the main window's set-up fills them.
    for (const char* s : {"NONE", "x2", "x4", "x8", "x10", "x15", "x20", "x50", "x100", "x150",
                          "x200", "x250"})
      f().m_choice_frame_integration->Append(s);
    f().m_choice_frame_integration->SetSelection(0);
    for (const char* s : {"Clipping", "LINEAR", "ArcSinH", "ArcSinH of the ArcSinH"})
      f().m_choice_display_transform->Append(s);
    f().m_choice_display_transform->SetSelection(1);
  }
  Orvix_Primary_UI& f() { return *window->frame; }
  wxWindow* control(int id) {
    wxWindow* w = find_control(window->frame, id);
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // Every control a lock operation may touch, with its state now.
  std::map<int, State> snapshot() {
    std::map<int, State> out;
    for (int id : {12010, 12011, 12012, 12061, 15015, 16006, 15000, 12056, 12047, 12048, 12053,
                   12062, 12063, 12064, 12065, 12066, 12067, 12068, 12035, 12046, 12045, 12070,
                   12052, 12069, 14004, 14000, 12059, 12049, 15024, 16020, 14007, 16019, 12024,
                   14002, 14008, 15026, 12016, 12043})
      out[id] = state_of(control(id));
    return out;
  }
  // What changed between two snapshots.
  static std::map<int, State> changed(const std::map<int, State>& before,
                                      const std::map<int, State>& after) {
    std::map<int, State> out;
    for (const auto& [id, s] : after)
      if (!(before.at(id) == s)) out[id] = s;
    return out;
  }

  Scripted_Dialogs dialogs;
  std::unique_ptr<Primary_Window> window;
};

TEST_F(Locks_Test, TheTooltipStepKeepsTheExplanationsAndGivesThemToTheirControls) {
  const std::pair<const wxString*, const std::string*> saved[] = {
      {&f().m_tip_16bit_mapping, &tip_16bit_mapping},
      {&f().m_tip_pixel_format, &tip_pixel_format},
      {&f().m_tip_resolution, &tip_resolution},
      {&f().m_tip_frame_integration, &tip_frame_integration},
      {&f().m_tip_endpoint, &tip_endpoint},
      {&f().m_tip_bayer_auto, &tip_bayer_auto},
      {&f().m_tip_dslr_processing, &tip_dslr_processing},
      {&f().m_tip_integration_lock, &tip_integration_lock},
      {&f().m_tip_debayer_mode, &tip_debayer_mode},
      {&f().m_tip_display_performance, &tip_display_performance},
  };
  for (const auto& [member, text] : saved) EXPECT_EQ(narrow(*member), *text);
  const std::pair<int, const std::string*> applied[] = {
      {14007, &tip_endpoint},         {16019, &tip_endpoint},
      {12024, &tip_endpoint},         {12046, &tip_pixel_format},
      {12053, &tip_16bit_mapping},    {12045, &tip_resolution},
      {12069, &tip_dslr_processing},  {12047, &tip_frame_integration},
      {14004, &tip_bayer_auto},       {12052, &tip_debayer_mode},
      {15026, &tip_display_performance},
  };
  for (const auto& [id, text] : applied) EXPECT_EQ(tooltip_of(control(id)), *text) << id;
  // The integration lock text is only kept.
  for (wxWindow* w : descendants(window->frame))
    EXPECT_NE(tooltip_of(w), tip_integration_lock) << w->GetId();
  // Calling it again changes nothing.
  const auto before = snapshot();
  f().set_tooltips();
  EXPECT_TRUE(changed(before, snapshot()).empty());
}

TEST_F(Locks_Test, TheCaptureDialogLockHoldsSixControlsWhateverTheIntegration) {
  for (int selection : {0, 3}) {
    SCOPED_TRACE(selection);
    f().m_choice_frame_integration->SetSelection(selection);
    f().m_capture_dialog_open = true;
    const auto before = snapshot();
    f().update_control_locks();
    const std::map<int, State> expected = {
        {12053, {false, dialog_lock}}, {12048, {false, dialog_lock}},
        {12046, {false, dialog_lock}}, {12045, {false, dialog_lock}},
        {14000, {false, dialog_lock}}, {12047, {false, dialog_lock}},
    };
    for (const auto& [id, s] : expected) EXPECT_EQ(state_of(control(id)), s) << id;
    for (const auto& [id, s] : changed(before, snapshot()))
      EXPECT_TRUE(expected.count(id)) << "also changed: " << id;

    // Closing the dialog gives the explanations back.
    f().m_capture_dialog_open = false;
    f().m_choice_frame_integration->SetSelection(0);
    f().update_control_locks();
    EXPECT_EQ(state_of(control(12053)), (State{true, tip_16bit_mapping}));
    EXPECT_EQ(state_of(control(12048)), (State{true, ""}));
    EXPECT_EQ(state_of(control(12046)), (State{true, tip_pixel_format}));
    EXPECT_EQ(state_of(control(12045)), (State{true, tip_resolution}));
    EXPECT_EQ(state_of(control(14000)), (State{true, ""}));
    EXPECT_EQ(state_of(control(12047)), (State{true, tip_frame_integration}));
  }
}

TEST_F(Locks_Test, AnIntegrationCountLocksTheFormatControlsButNotTheMappingOrItself) {
  f().m_choice_frame_integration->SetSelection(4);
  const auto before = snapshot();
  f().update_control_locks();
  const std::map<int, State> expected = {
      {12053, {true, tip_16bit_mapping}},    {12047, {true, tip_frame_integration}},
      {12048, {false, integration_lock}},    {12046, {false, integration_lock}},
      {12045, {false, integration_lock}},    {14000, {false, integration_lock}},
  };
  for (const auto& [id, s] : expected) EXPECT_EQ(state_of(control(id)), s) << id;
  for (const auto& [id, s] : changed(before, snapshot()))
    EXPECT_TRUE(expected.count(id)) << "also changed: " << id;
}

TEST_F(Locks_Test, WhileIntegratingTheDebayerModeIsLockedUntilAnotherOperationFreesIt) {
  window->state.integrating = true;
  f().update_control_locks();
  EXPECT_EQ(state_of(control(12052)), (State{false, tip_integration_lock}));
  window->state.integrating = false;
  f().update_control_locks();
  EXPECT_EQ(state_of(control(12052)), (State{false, tip_integration_lock}))
      << "clearing the flag does not free it here";
  // The exposure lock's end does, with "Greyscale Transform" unchecked.
  f().lock_controls_while_exposing(true);
  EXPECT_TRUE(control(12052)->IsEnabled());
}

TEST_F(Locks_Test, AnExposureLocksTheDslrAndExposureControlsAndItsEndLeavesTheirTipsEmpty) {
  const auto before = snapshot();
  f().lock_controls_while_exposing(false);
  std::map<int, State> locked;
  for (int id : {12062, 12063, 12064, 12065, 12066, 12067, 12068, 12070, 15000, 12046, 12045})
    locked[id] = {false, exposing_lock};
  locked[12069] = {false, tip_dslr_processing};  // keeps its tooltip
  for (int id : {12011, 12012, 12010, 12035}) locked[id] = {false, tooltip_of(control(id))};
  locked[12052] = {false, tip_debayer_mode};
  for (const auto& [id, s] : locked) EXPECT_EQ(state_of(control(id)), s) << id;
  for (const auto& [id, s] : changed(before, snapshot()))
    EXPECT_TRUE(locked.count(id)) << "also changed: " << id;

  f().lock_controls_while_exposing(true);
  for (int id : {12062, 12063, 12064, 12065, 12066, 12067, 12068, 12070, 15000, 12046, 12045})
    EXPECT_EQ(state_of(control(id)), (State{true, ""})) << id;
  EXPECT_EQ(state_of(control(12069)), (State{true, tip_dslr_processing}));
  for (int id : {12011, 12012, 12010, 12035, 12052}) EXPECT_TRUE(control(id)->IsEnabled()) << id;
}

TEST_F(Locks_Test, TheExposureLockSparesADebayerModeHeldByGreyscaleAndFormatsHeldByTheDialog) {
  f().m_check_greyscale->SetValue(true);
  f().m_choice_debayer_mode->Disable();
  f().m_capture_dialog_open = true;
  f().update_control_locks();  // the dialog holds 12046 and 12045
  f().lock_controls_while_exposing(false);
  f().lock_controls_while_exposing(true);
  EXPECT_FALSE(control(12052)->IsEnabled()) << "greyscale leaves it as it was";
  EXPECT_EQ(state_of(control(12046)), (State{false, dialog_lock}));
  EXPECT_EQ(state_of(control(12045)), (State{false, dialog_lock}));

  f().m_choice_debayer_mode->Enable();
  f().lock_controls_while_exposing(false);
  EXPECT_TRUE(control(12052)->IsEnabled());
}

TEST_F(Locks_Test, CaptureControlsFollowTheStreamAndFrameLagOnlyTheGenericCameras) {
  wxMenuBar* bar = f().m_menubar;
  const int items[] = {10027, 10029, 10028, 10031, 10038, 10050};
  const int controls[] = {12061, 12046, 12045, 12056, 12047, 12053, 12048,
                          15015, 12010, 12011, 12012, 16006};
  struct Case {
    bool enable;
    uint16_t kind;
    bool frame_lag;
  };
  for (const Case c : {Case{false, 0, false}, Case{true, 0, true}, Case{true, 1, false},
                       Case{true, 4, false}, Case{false, 4, false}}) {
    SCOPED_TRACE(testing::Message() << c.enable << " kind " << c.kind);
    f().set_capture_controls_enabled(c.enable, c.kind);
    for (int id : controls) EXPECT_EQ(control(id)->IsEnabled(), c.enable) << id;
    for (int id : items) EXPECT_EQ(bar->IsEnabled(id), c.enable) << id;
    EXPECT_EQ(bar->IsEnabled(11002), c.frame_lag);
  }
}

TEST_F(Locks_Test, ConnectionControlsAreTheNarrowerSet) {
  f().set_capture_controls_enabled(true, 0);
  f().set_connection_controls_enabled(false);
  for (int id : {12047, 12053, 12048, 12046, 12045, 15015, 12056, 12010, 16006})
    EXPECT_FALSE(control(id)->IsEnabled()) << id;
  for (int id : {10027, 10029, 10028, 10031, 10038, 10050})
    EXPECT_FALSE(f().m_menubar->IsEnabled(id)) << id;
  // Left as they were.
  for (int id : {12061, 12011, 12012}) EXPECT_TRUE(control(id)->IsEnabled()) << id;
  EXPECT_TRUE(f().m_menubar->IsEnabled(11002));
  f().set_connection_controls_enabled(true);
  for (int id : {12047, 12053, 12048, 12046, 12045, 15015, 12056, 12010, 16006})
    EXPECT_TRUE(control(id)->IsEnabled()) << id;
}

TEST_F(Locks_Test, TheConnectionMonitorItemIsRelabelledAndChecked) {
  for (bool enabled : {false, true, false}) {
    f().set_connection_monitor_label(enabled);
    EXPECT_EQ(narrow(f().m_menu_options->GetLabel(10012)),
              enabled ? "Connection Monitor: Enabled" : "Connection Monitor: Disabled");
    EXPECT_EQ(f().m_menu_options->IsChecked(10012), enabled);
  }
}

TEST_F(Locks_Test, TheCoefficientControlsFollowTheTransformAndShowNotAvailableOtherwise) {
  struct Case {
    int transform;
    double coefficient;
    bool usable;
    int slider;
    const char* text;
  };
  const Case cases[] = {
      {2, 0.1, true, 10, "0.1"},    {3, 0.123, true, 12, "0.123"}, {2, 0.29, true, 28, "0.29"},
      {3, 1.0, true, 100, "1"},     {0, 0.1, false, 0, "N/A"},     {1, 0.5, false, 0, "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "transform " << c.transform << " " << c.coefficient);
    f().m_choice_display_transform->SetSelection(c.transform);
    window->state.brightness_16bit = c.coefficient;
    f().update_transform_coefficient_controls();
    qvSlider* slider = f().m_slider_transform_coefficient;
    const std::string tip =
        c.usable ? "Change the transform coefficient" : "Not valid for the selected transform";
    EXPECT_EQ(state_of(slider), (State{c.usable, tip}));
    EXPECT_EQ(state_of(f().m_text_transform_coefficient), (State{c.usable, tip}));
    EXPECT_EQ(narrow(f().m_text_transform_coefficient->GetValue()), c.text);
    if (c.usable) {
      EXPECT_EQ(slider->GetMin(), 1);
      EXPECT_EQ(slider->GetMax(), 100);
      EXPECT_EQ(slider->GetValue(), c.slider);
      EXPECT_EQ(slider->get_default_value(), 10);
    }
  }
}

TEST_F(Locks_Test, TheEndpointControlsFollowTheIntegratingFlag) {
  for (bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    window->state.integrating = false;
    f().m_check_endpoint_control->SetValue(checked);
    f().update_transform_coefficient_controls();
    EXPECT_EQ(narrow(f().m_text_endpoint_trim->GetValue()), "2.5 %");
    EXPECT_EQ(state_of(f().m_check_endpoint_control), (State{true, tip_endpoint}));
    EXPECT_EQ(state_of(f().m_text_endpoint_trim), (State{false, tip_endpoint}));
    EXPECT_EQ(state_of(f().m_button_apply_trim), (State{false, tip_endpoint}));
    EXPECT_EQ(f().m_check_endpoint_control->GetValue(), checked) << "not consulted, not changed";

    window->state.integrating = true;
    f().update_transform_coefficient_controls();
    for (wxWindow* w : {static_cast<wxWindow*>(f().m_check_endpoint_control),
                        static_cast<wxWindow*>(f().m_text_endpoint_trim),
                        static_cast<wxWindow*>(f().m_button_apply_trim)})
      EXPECT_EQ(state_of(w), (State{false, "Not available when integrating"}));
  }
}

TEST_F(Locks_Test, EmptyGroupsCollapseOnlyExposureMainColourAndThermal) {
  // The Main group has controls to offer: its placeholder is hidden, so it stays open.
  f().m_sizer_main_placeholder->ShowItems(false);
  f().collapse_empty_groups();
  using G = Orvix_Primary_UI;
  for (int index : {G::group_index_exposure, G::group_index_colour, G::group_index_thermal}) {
    EXPECT_TRUE(f().m_group_minimised[index]) << index;
    EXPECT_TRUE(f().m_group_placeholder_shown[index]) << index;
  }
  EXPECT_FALSE(f().m_group_minimised[G::group_index_main]);
  EXPECT_FALSE(f().m_group_placeholder_shown[G::group_index_main]);
  for (int index : {G::group_index_camera, G::group_index_preview, G::group_index_profiles,
                    G::group_index_histogram, G::group_index_misc})
    EXPECT_FALSE(f().m_group_minimised[index]) << index;
  for (wxBoxSizer* hidden : {f().m_sizer_exposure_placeholder, f().m_sizer_colour_placeholder,
                             f().m_sizer_thermal_placeholder})
    EXPECT_FALSE(first_item_shown(hidden));
  for (wxBoxSizer* untouched : {f().m_sizer_camera_placeholder, f().m_sizer_preview_placeholder,
                                f().m_sizer_profiles_placeholder})
    EXPECT_TRUE(first_item_shown(untouched));
  for (wxButton* b : {f().m_button_exposure_group, f().m_button_colour_group,
                      f().m_button_thermal_group}) {
    EXPECT_EQ(b->GetLabel(), "<");
    EXPECT_EQ(tooltip_of(b), "Minimise");
  }
}

}  // namespace
