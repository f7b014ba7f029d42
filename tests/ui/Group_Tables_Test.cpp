// One table per control group of the main window (and the top bar): every identifier, label,
// tooltip, validator character set, the fixed 28-pixel height, read-only boxes and slider
// ranges; then the labels of each group, their fonts, and that no other widget carries an
// identifier of its own.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/App_Font.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "support/Scripted_Dialogs.h"

namespace {

// Selects which checks check_row runs on a widget: the wx or qv class it must cast to, and whether
// a label, a range or a validator is compared as well. The tests below fill tables of Row with
// these kinds, and check_group walks each table and then sweeps the whole panel for identifiers
// and labels the table does not list. slider and slider64 stand apart because they are two
// different classes, and text and value_box because a plain box must not be a qvTextCtrl.
enum class Kind { button, choice, check, slider, slider64, value_box, text, gauge };

// These sets are the expected results of validator_chars, so a change to the characters a box
// accepts in the window has to be made here too.
const char* const digits = "0123456789";
const char* const decimals = "0123456789.-";
// Digits plus s and m in both cases; in the tables below only the exposure value box uses it.
const char* const exposure_chars = "0123456789smSM";
// What validator_chars is expected to report for a box without a validator. A text row can give it
// outright or leave chars null, and check_row treats both the same.
const char* const no_validator = "(none)";
// Compared as a whole string against the widget's tooltip. Several sliders, such as exposure and
// gain, expect no tooltip at all, so this is a table entry and not a rule for all sliders.
const std::string slider_tip = "Right click to reset to default";
const std::string value_tip = "Type value and press enter";

// Filled by position in the tables, so the order of the fields matters: a new field belongs at the
// end, or every longer row shifts. Left-out trailing fields take the defaults below. For example
// {w, 15016, Kind::slider, "", slider_tip} means no validator, exactly 28 pixels high, editable,
// range 0 to 100 and no forwarding.
struct Row {
  wxWindow* window;
  int id;  // -1: no identifier of its own
  Kind kind;
  std::string label;    // buttons and check boxes
  std::string tooltip;  // "" for none
  const char* chars = nullptr;  // text boxes: what the validator lets through
  // False drops the demand for a minimum and an exact height. Sliders and gauges are still held to
  // a maximum of 28 by a separate check.
  bool fixed_height = true;     // exactly 28 pixels high
  // Looked at for the two text box kinds only; it is compared with the opposite of IsEditable,
  // which is separate from being enabled or disabled.
  bool read_only = false;
  // For qvSlider the start value must be 0 whatever the range is, so a row with -100 to 100
  // expects the thumb in the middle, not at the minimum.
  int min = 0, max = 100;  // sliders
  bool forwards = false;   // sliders: a right click posts a thumb-track event
};

// A label of the group: its text and the base size of its font.
using Label = std::pair<std::string, int>;

// Checks one widget against its row. The ASSERT macros return from this function alone, so a null
// pointer or a wrong class ends the checks for this row while the caller goes on with the next
// one.
void check_row(const Row& r) {
  // Adds the identifier and label to every failure message raised below; without it a failure
  // could not be matched to a row, since all rows share these lines.
  SCOPED_TRACE(testing::Message() << "control " << r.id << " " << r.label);
  ASSERT_NE(r.window, nullptr);
  // wxWidgets hands out negative identifiers to windows created with wxID_ANY, and not necessarily
  // -1 itself. A row with -1 therefore asks for any negative value and not for equality.
  if (r.id >= 0)
    EXPECT_EQ(r.window->GetId(), r.id);
  else
    EXPECT_LT(r.window->GetId(), 0) << "no identifier of its own";
  // An empty tooltip in the row is a real expectation: a widget that gains a tooltip fails until
  // the table is updated.
  EXPECT_EQ(tooltip_of(r.window), r.tooltip);
  switch (r.kind) {
    case Kind::button:
      ASSERT_NE(dynamic_cast<wxButton*>(r.window), nullptr);
      // GetLabel keeps the mnemonic ampersand, which is why the tables spell labels such as
      // "&Connect" and "C&apture" with it.
      EXPECT_EQ(narrow(r.window->GetLabel()), r.label);
      break;
    case Kind::check:
      ASSERT_NE(dynamic_cast<wxCheckBox*>(r.window), nullptr);
      EXPECT_EQ(narrow(r.window->GetLabel()), r.label);
      break;
    // Only the class is checked here. The entries of a choice and its selection are left to the
    // individual tests.
    case Kind::choice: ASSERT_NE(dynamic_cast<wxChoice*>(r.window), nullptr); break;
    case Kind::gauge: ASSERT_NE(dynamic_cast<wxGauge*>(r.window), nullptr); break;
    case Kind::slider: {
      auto* slider = dynamic_cast<qvSlider*>(r.window);
      ASSERT_NE(slider, nullptr);
      EXPECT_EQ(slider->GetMin(), r.min);
      EXPECT_EQ(slider->GetMax(), r.max);
      // Holds for a freshly built window with no camera values loaded into its controls, which is
      // the state in which the fixture hands it over.
      EXPECT_EQ(slider->GetValue(), 0);
      EXPECT_EQ(slider->forwards_as_track(), r.forwards);
      break;
    }
    case Kind::slider64: {
      // Only the range is compared for this class; the start value and the forwarding flag are
      // not, so setting forwards on such a row would have no effect.
      auto* slider = dynamic_cast<qvSlider64*>(r.window);
      ASSERT_NE(slider, nullptr);
      EXPECT_EQ(slider->GetMin(), r.min);
      EXPECT_EQ(slider->GetMax(), r.max);
      break;
    }
    case Kind::value_box: ASSERT_NE(dynamic_cast<qvTextCtrl*>(r.window), nullptr); break;
    case Kind::text:
      ASSERT_NE(dynamic_cast<wxTextCtrl*>(r.window), nullptr);
      // A qvTextCtrl also passes the wxTextCtrl cast in the line before, so this second cast is
      // what tells the two kinds apart.
      EXPECT_EQ(dynamic_cast<qvTextCtrl*>(r.window), nullptr) << "a plain text box";
      break;
  }
  // Reached only when the casts in the switch succeeded, because a failed ASSERT there has already
  // returned. The static_cast below relies on that.
  if (r.kind == Kind::value_box || r.kind == Kind::text) {
    auto* text = static_cast<wxTextCtrl*>(r.window);
    EXPECT_EQ(validator_chars(text), r.chars ? r.chars : no_validator);
    EXPECT_EQ(!text->IsEditable(), r.read_only);
  }
  // Applies whatever fixed_height says: the maximum must be 28, while the laid out height may be
  // smaller. A slider row with fixed_height false gets this cap and no further demand on its
  // height.
  if (r.kind == Kind::slider || r.kind == Kind::slider64 || r.kind == Kind::gauge) {
    EXPECT_EQ(r.window->GetMaxSize().GetHeight(), 28);
    // A sizer does not lay out hidden windows, so their current size says nothing about the layout
    // and is compared only when the window and all its parents are shown.
    if (r.window->IsShownOnScreen()) {
      EXPECT_LE(r.window->GetSize().GetHeight(), 28);
    }
  }
  // Minimum and maximum are both 28, which leaves the sizer no freedom in height. The two limits
  // are checked for hidden widgets too, the resulting size just for those on screen.
  if (r.fixed_height) {
    EXPECT_EQ(r.window->GetMinSize().GetHeight(), 28);
    EXPECT_EQ(r.window->GetMaxSize().GetHeight(), 28);
    if (r.window->IsShownOnScreen()) {
      EXPECT_EQ(r.window->GetSize().GetHeight(), 28);
    }
  }
  // Sliders and gauges are left out of the font check. For the rest the expected size comes from
  // app_font_point_size at base size 8, so the same table serves both font settings the suite runs
  // with.
  if (r.kind != Kind::slider && r.kind != Kind::slider64 && r.kind != Kind::gauge) {
    EXPECT_EQ(r.window->GetFont().GetPointSize(), app_font_point_size(8));
  }
}

// Windows of `root` outside the histogram panel, whose own controls are its business.
std::vector<wxWindow*> group_windows(wxWindow* root) {
  std::vector<wxWindow*> out;
  // The inner loop climbs from the window itself up to, but not including, root. Starting at w
  // means the histogram panel is dropped along with everything inside it: a button two levels
  // below it is found on the second step up.
  for (wxWindow* w : descendants(root)) {
    bool in_histogram = false;
    for (wxWindow* p = w; p && p != root; p = p->GetParent())
      in_histogram |= dynamic_cast<Orvix_Histogram*>(p) != nullptr;
    if (!in_histogram) out.push_back(w);
  }
  return out;
}

// Checks a panel in two directions. First each row is checked against its widget; then the windows
// actually present are collected and their identifiers and labels compared with what the rows and
// labels announce, so an extra widget fails as much as a missing one. group_id and title_bar may
// be -1 and null for a panel without a title bar. labels is taken by value because it is sorted
// here.
void check_group(wxWindow* root, wxWindow* title_bar, int group_id, const std::vector<Row>& rows,
                 std::vector<Label> labels) {
  // Needed before the sweep below, which starts from root; the return ends only this function, so
  // the calling test carries on with its own checks.
  ASSERT_NE(root, nullptr);
  for (const Row& r : rows) check_row(r);

  // Holds the identifiers the panel may carry: those of the rows, plus group_id when there is one.
  // Rows with -1 are skipped, since their real identifiers are negative and are filtered out of
  // the collected set as well.
  std::set<int> expected_ids;
  if (group_id >= 0) expected_ids.insert(group_id);
  for (const Row& r : rows)
    if (r.id >= 0) expected_ids.insert(r.id);
  std::set<int> ids;
  std::vector<Label> got_labels;
  for (wxWindow* w : group_windows(root)) {
    // Stands before the label filter, so windows in the title bar count for the identifiers
    // although their labels are skipped. That is why the group's own identifier has to be added to
    // the expected set.
    if (w->GetId() >= 0) ids.insert(w->GetId());
    auto* label = dynamic_cast<qvStaticText*>(w);
    // Leaves out windows that are not qvStaticText and the labels sitting directly in the title
    // bar. With a null title_bar nothing is skipped by the second test, because a descendant of
    // root has a parent.
    if (!label || label->GetParent() == title_bar) continue;
    EXPECT_LT(label->GetId(), 0) << narrow(label->GetLabel());
    // Turns the real point size back into the base size the tables use, 9 or 8, so the tables do
    // not depend on the font setting. Any other size is passed on unchanged and shows up as such
    // in the failure message.
    const int size = label->GetFont().GetPointSize();
    got_labels.emplace_back(narrow(label->GetLabel()),
                            size == app_font_point_size(9) ? 9 : size == app_font_point_size(8) ? 8
                                                                                               : size);
  }
  // Both are sets, so this compares which identifiers occur and not how often each one does.
  EXPECT_EQ(ids, expected_ids) << "no other widget carries an identifier";
  // Both lists are sorted by text and then size, so the order of the labels in a table is free.
  // Repeated labels are kept, so the number of times a text occurs has to match as well.
  std::sort(labels.begin(), labels.end());
  std::sort(got_labels.begin(), got_labels.end());
  EXPECT_EQ(got_labels, labels);
}

// Builds a fresh main window for each test and each parameter. The parameter is the value given to
// the global font_size_addition while that window exists.
class Group_Tables_Test : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    // Skipping here returns from SetUp and keeps the test body from running, so f() is not reached
    // without a window. GoogleTest still calls TearDown, where resetting an empty pointer does
    // nothing.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // Has to come before the window is built, so that the widgets are created under this setting.
    // It must also stay in place during the test, because the expected font sizes are worked out
    // while the checks run.
    font_size_addition = GetParam();
    window = std::make_unique<Primary_Window>(0);
  }
  void TearDown() override {
    // The window goes first, while the setting it was built under still applies; then the global
    // returns to 0 so that later tests in the same program do not inherit it.
    window.reset();
    font_size_addition = 0;
  }
  // Valid only after SetUp has built the window; it follows both pointers without a check.
  Orvix_Primary_UI& f() { return *window->frame; }
  // Finds a group's panel from its toggle button. The tests use the same button's parent as the
  // title bar, so one button gives both arguments of check_group.
  wxWindow* group(wxButton* toggle) { return group_panel_of(toggle); }

  // Declared before window, so it exists before the window is built and outlives it.
  Scripted_Dialogs dialogs;
  std::unique_ptr<Primary_Window> window;
};

// The bar has no toggle button and no title bar, so the panel is taken from the parent of the
// Connect button and check_group gets a null title bar and no group identifier.
TEST_P(Group_Tables_Test, TopButtonBar) {
  // Extra width expected for the two snapshot buttons at font additions 1 to 3, and none outside
  // that range. An addition of 3 gives 5 * 3 + 10 = 25, so Snapshot may be 105 pixels wide and
  // Snapshot Config 135; with 0 they stay at 80 and 110.
  const int extra = GetParam() >= 1 && GetParam() <= 3 ? 5 * GetParam() + 10 : 0;
  // The scale slider is the one row here that spells out its range, 0 to 300, and so it has to
  // fill in the fields before it with their default values.
  std::vector<Row> rows = {
      {f().m_button_connect, 10001, Kind::button, "&Connect", ""},
      {f().m_button_capture, 12010, Kind::button, "C&apture", ""},
      {f().m_button_snapshot, 12011, Kind::button, "Snapshot",
       "This button will save a single image.\n\nIf the connected camera is colour, then the "
       "image saved will be a fully debayered RGB image otherwise it will be greyscale.\n\nThe "
       "debayering used is AHD."},
      {f().m_button_snapshot_config, 12012, Kind::button, "Snapshot Config",
       "Click to set the object name for the snapshot mode."},
      {f().m_button_hide_controls, 12033, Kind::button, "-",
       "Click to hide the main camera controls"},
      {f().m_button_hflop, 12013, Kind::button, "&H-Flop", ""},
      {f().m_button_vflip, 12014, Kind::button, "&V-Flip", ""},
      {f().m_text_display_scale, 16006, Kind::value_box, "", value_tip, digits},
      {f().m_slider_display_scale, 15015, Kind::slider, "", slider_tip, nullptr, true, false, 0,
       300},
      {f().m_choice_display_scale, 12061, Kind::choice, "", "Scale the preview display"},
  };
  wxWindow* bar = f().m_button_connect->GetParent();
  check_group(bar, nullptr, -1, rows, {{"Scale Display:", 8}});
  EXPECT_EQ(f().GetDefaultItem(), f().m_button_connect) << "the frame's default button";
  EXPECT_EQ(f().m_button_snapshot->GetMaxSize().GetWidth(), 80 + extra);
  EXPECT_EQ(f().m_button_snapshot_config->GetMaxSize().GetWidth(), 110 + extra);
  // These widths take no extra: they are the same for both font settings.
  EXPECT_EQ(f().m_button_connect->GetMaxSize().GetWidth(), 85);
  EXPECT_EQ(f().m_button_capture->GetMaxSize().GetWidth(), 130);
  EXPECT_EQ(f().m_choice_display_scale->GetMaxSize().GetWidth(), 95);
  EXPECT_EQ(f().m_text_display_scale->GetMaxSize().GetWidth(), 70);
  for (wxStaticLine* line : {f().m_line_bar_1, f().m_line_bar_2, f().m_line_bar_3}) {
    ASSERT_NE(line, nullptr);
    // Same parent as the buttons, so the separators really belong to the bar and are not just
    // members of the frame.
    EXPECT_EQ(line->GetParent(), bar);
    EXPECT_EQ(line->GetMaxSize().GetWidth(), 3);
  }
  // The bar is the first item of the frame, above the splitter's panel.
  ASSERT_NE(f().GetSizer(), nullptr);
  // The index is written as size_t{0} because a bare 0 could also convert to a null window or
  // sizer pointer, which makes the call to GetItem ambiguous.
  EXPECT_EQ(f().GetSizer()->GetItem(size_t{0})->GetWindow(), bar);
  EXPECT_EQ(f().GetSizer()->GetItem(size_t{1})->GetWindow(), f().m_splitter->GetParent());
}

// Besides the table, this test fixes the order on screen, which differs from the order in which
// the identifiers are numbered.
TEST_P(Group_Tables_Test, CaptureProfilesGroup) {
  std::vector<Row> rows = {
      {f().m_choice_profile, 12076, Kind::choice, "",
       "Select a profile to automatically configure Orvix Capture with pre-defined values"},
      {f().m_button_profile_new, 12039, Kind::button, "New", "Click to add a configuration profile"},
      {f().m_button_profile_manage, 12040, Kind::button, "Manage",
       "Click to manage configuration profiles"},
      {f().m_button_profile_save, 12041, Kind::button, "Save",
       "Click to save current configuration to active profile"},
      {f().m_button_profile_load, 12042, Kind::button, "Load", "Click to load profile settings"},
  };
  wxWindow* g = group(f().m_button_profiles_group);
  // The placeholder text belongs to the expected labels whether or not it is visible, because the
  // sweep collects windows without asking if they are shown. It uses base size 9 where the other
  // label uses 8.
  check_group(g, f().m_button_profiles_group->GetParent(), 12008, rows,
              {{"Profile:", 8}, {"No Controls Available", 9}});
  // Left to right New, Load, Save, Manage although made New, Manage, Save, Load.
  EXPECT_LT(f().m_button_profile_new->GetPosition().x, f().m_button_profile_load->GetPosition().x);
  // GetPosition counts from the corner of the parent window, so these comparisons mean something
  // only while the four buttons share one parent. They also need the layout to have run.
  EXPECT_LT(f().m_button_profile_load->GetPosition().x, f().m_button_profile_save->GetPosition().x);
  EXPECT_LT(f().m_button_profile_save->GetPosition().x,
            f().m_button_profile_manage->GetPosition().x);
  // The placeholder sits above the profile rows.
  EXPECT_EQ(g->GetSizer()->GetItem(size_t{1})->GetSizer(), f().m_sizer_profiles_placeholder);
  // Compares pointers, so it is the very sizer held by the frame that must sit at this place, not
  // one with similar contents.
  EXPECT_EQ(g->GetSizer()->GetItem(size_t{2})->GetSizer(), f().m_sizer_profiles);
}

// The largest layout check of the groups: after the table it looks at start values, narrow boxes
// and the exact order of the sub-panels in the group's sizer.
TEST_P(Group_Tables_Test, CameraGroup) {
  // Tooltips written as m_tip_ members are read from the frame itself. Those rows prove that the
  // widget shows the stored text, not what the text says; the literal ones pin the wording. Status
  // boxes without an identifier are read-only, while the two ROI boxes can be edited.
  std::vector<Row> rows = {
      {f().m_button_custom_resolution, 12023, Kind::button, "Settings", ""},
      {f().m_choice_pixel_format, 12046, Kind::choice, "", narrow(f().m_tip_pixel_format)},
      {f().m_choice_resolution, 12045, Kind::choice, "", narrow(f().m_tip_resolution)},
      {f().m_choice_dslr_output, 12070, Kind::choice, "", ""},
      {f().m_button_expose_now, 12018, Kind::button, "Expose Now",
       "If you are delaying exposures, clicking this button will exposure the camera "
       "immediately."},
      {f().m_choice_exposure_delay, 12057, Kind::choice, "",
       "This function will either stop or delay the camera exposure. If set, the camera exposure "
       "loop will stop until the time selected expires."},
      {f().m_check_fast_preview, 14005, Kind::check, "Fast Preview",
       "If checked, this option will speed up the download for true 16-bit cameras but the image "
       "quality will be compromised, therefore it should only be used as a composition or "
       "focusing aid.",
       nullptr, false},
      {f().m_text_fast_preview_status, -1, Kind::text, "", "", digits, true, true},
      {f().m_check_shutter_state, 14006, Kind::check, "Shutter State",
       "This checkbox will open or close the camera mechanical shutter.", nullptr, false},
      {f().m_text_shutter_status, -1, Kind::text, "", "", digits, true, true},
      {f().m_choice_shutter_mode, 12060, Kind::choice, "", ""},
      {f().m_choice_bayer_pattern, 12050, Kind::choice, "", ""},
      {f().m_check_bayer_auto, 14004, Kind::check, "Auto", narrow(f().m_tip_bayer_auto), nullptr,
       false},
      {f().m_choice_debayer_mode, 12052, Kind::choice, "", narrow(f().m_tip_debayer_mode)},
      {f().m_choice_debayer_algorithm, 12051, Kind::choice, "", ""},
      {f().m_text_output_info, -1, Kind::text, "", "", digits, true, true},
      {f().m_choice_dslr_processing, 12069, Kind::choice, "", narrow(f().m_tip_dslr_processing)},
      {f().m_slider_roi_horizontal, 15018, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_slider_roi_vertical, 15019, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_roi_horizontal, -1, Kind::text, "", "", digits},
      {f().m_text_roi_vertical, -1, Kind::text, "", "", digits},
      {f().m_slider_usb_bandwidth, 15016, Kind::slider, "", slider_tip},
      {f().m_slider_usb_speed, 15017, Kind::slider, "", slider_tip},
      {f().m_text_usb_bandwidth, -1, Kind::text, "", "", digits, true, true},
      {f().m_text_usb_speed, -1, Kind::text, "", "", digits, true, true},
      {f().m_button_usb_bandwidth_auto, 12031, Kind::button, "Auto", ""},
      {f().m_button_usb_speed_auto, 12030, Kind::button, "Auto", ""},
      {f().m_check_greyscale, 14000, Kind::check, "Greyscale Transform", "", nullptr, false},
      {f().m_text_dropped_frames, -1, Kind::text, "", "", digits, true, true},
      {f().m_button_dropped_frames_reset, 12015, Kind::button, "Reset", ""},
  };
  wxWindow* g = group(f().m_button_camera_group);
  check_group(g, f().m_button_camera_group->GetParent(), 12000, rows,
              {{"No Controls Available", 9},
               {"Pixel Format:", 8},
               {"Resolution:", 8},
               {"DSLR Output:", 8},
               {"Exposure Delay:", 8},
               {"Debayer Mode:", 8},
               {"Bayer Pattern:", 8},
               {"Debayer Algorithm:", 8},
               {"Output Info:", 8},
               {"DSLR Processing:", 8},
               {"ROI: Horizontal:", 8},
               {"ROI: Vertical:", 8},
               {"USB Bandwidth:", 8},
               {"USB Speed:", 8},
               {"Dropped Frames:", 8}});
  // The counter box already shows a number before any camera is connected, although nothing has
  // been counted.
  EXPECT_EQ(f().m_text_dropped_frames->GetValue(), "0");
  // ASSERT and not EXPECT, because the next line reads entry 0 and needs it to exist.
  ASSERT_EQ(f().m_choice_shutter_mode->GetCount(), 1u);
  EXPECT_EQ(f().m_choice_shutter_mode->GetString(0), "Default");
  // The single entry is present but not selected, so code reading the selection of a new window
  // has to cope with wxNOT_FOUND.
  EXPECT_EQ(f().m_choice_shutter_mode->GetSelection(), wxNOT_FOUND);
  for (wxCheckBox* c : {f().m_check_fast_preview, f().m_check_shutter_state}) {
    // A lower bound on the laid out width: the box may grow with a larger font but not fall below
    // 105 pixels.
    EXPECT_GE(c->GetSize().GetWidth(), 105);
    EXPECT_FALSE(c->GetValue());
  }
  // Checks the maximum only, so the sizer can still make these boxes narrower than 40 pixels.
  for (wxTextCtrl* t : {f().m_text_roi_horizontal, f().m_text_roi_vertical,
                        f().m_text_usb_bandwidth, f().m_text_usb_speed})
    EXPECT_EQ(t->GetMaxSize().GetWidth(), 40);
  for (wxButton* b : {f().m_button_usb_bandwidth_auto, f().m_button_usb_speed_auto})
    EXPECT_EQ(b->GetMaxSize().GetWidth(), 40);
  // "Settings" stays narrow to the right of the resolution choice, which takes the rest.
  EXPECT_GT(f().m_button_custom_resolution->GetPosition().x,
            f().m_choice_resolution->GetPosition().x);
  EXPECT_GT(f().m_choice_resolution->GetSize().GetWidth(),
            f().m_button_custom_resolution->GetSize().GetWidth());
  // Title bar, placeholder, format rows, then the six sub-panels in their order.
  wxSizer* s = g->GetSizer();
  // Title bar, placeholder and format rows plus six sub-panels make 9. It is an ASSERT because the
  // checks below index the items up to 8.
  ASSERT_EQ(s->GetItemCount(), 9u);
  EXPECT_EQ(s->GetItem(size_t{1})->GetSizer(), f().m_sizer_camera_placeholder);
  EXPECT_EQ(s->GetItem(size_t{2})->GetSizer(), f().m_sizer_camera_format);
  // Listed from top to bottom. Adding a sub-panel means changing this list, the count above and
  // the loop limit together.
  const wxSizer* order[] = {f().m_sizer_fast_preview, f().m_sizer_debayer, f().m_sizer_roi,
                            f().m_sizer_usb, f().m_sizer_expose_now, f().m_sizer_greyscale};
  // The first three items are already accounted for, so entry i sits at index 3 + i: the fast
  // preview sizer at 3 and the greyscale sizer at 8.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(s->GetItem(3 + i)->GetSizer(), order[i]) << i;
}

TEST_P(Group_Tables_Test, ThermalGroup) {
  // The fan and heater boxes name no_validator where the other boxes name a character set. The
  // target temperature slider is the one with a negative minimum, and it also expects right clicks
  // to be forwarded. Cooler power is the one text box here that can be edited and the one with an
  // identifier.
  std::vector<Row> rows = {
      {f().m_text_temperature, -1, Kind::text, "", "", digits, true, true},
      {f().m_choice_temperature_sensor, 12059, Kind::choice, "",
       "Selects the required temperature sensor"},
      {f().m_choice_cooling_fan, 12072, Kind::choice, "", ""},
      {f().m_text_cooling_fan, -1, Kind::text, "", "", no_validator, true, true},
      {f().m_choice_dew_heater, 12073, Kind::choice, "", ""},
      {f().m_text_dew_heater, -1, Kind::text, "", "", no_validator, true, true},
      {f().m_slider_target_temperature, 15027, Kind::slider, "", slider_tip, nullptr, false,
       false, -100, 100, true},
      {f().m_text_target_temperature, -1, Kind::text, "",
       "Shows the target temperature is Celsius.", decimals, true, true},
      {f().m_text_cooler_power, 16017, Kind::text, "",
       "Enter the power for the cooler as a percentage and then press enter.", decimals},
      {f().m_choice_cooler_state, 12074, Kind::choice, "", ""},
      {f().m_text_cooler_state, -1, Kind::text, "", "", digits, true, true},
      {f().m_choice_cooler_update, 12071, Kind::choice, "",
       "Specifies the time duration between temperature and cooler updates.\n\nDepending upon "
       "your computer, Faster updates could compromise frame rates."},
  };
  // Tooltips and labels are compared in full, so a change of wording in this group needs the same
  // change in the table.
  check_group(group(f().m_button_thermal_group), f().m_button_thermal_group->GetParent(), 12009,
              rows,
              {{"Temperature:", 8},
               {"Cooling Fan:", 8},
               {"Dew Heater:", 8},
               {"Target Temp:", 8},
               {"Cooler Power:", 8},
               {"Cooler State:", 8},
               {"Cooler Update:", 8},
               {"No Controls Available", 9}});
  EXPECT_EQ(f().m_choice_temperature_sensor->GetMaxSize().GetWidth(), 40);
  EXPECT_EQ(f().m_text_target_temperature->GetMaxSize().GetWidth(), 70);
}

// Covers the group with the most varied controls: a 64-bit slider, gauges, value boxes, plain
// boxes, choices and buttons whose labels carry their own OFF state.
TEST_P(Group_Tables_Test, ExposureGroup) {
  // The exposure and gain sliders expect no tooltip and a fixed height, whereas the black level
  // slider has the reset tooltip and just the height cap. Rows are easy to copy wrongly between
  // the two forms.
  std::vector<Row> rows = {
      {f().m_gauge_exposure, -1, Kind::gauge, "", "", nullptr, false},
      {f().m_slider_exposure, 15000, Kind::slider64, "", ""},
      {f().m_text_exposure, 16001, Kind::value_box, "", value_tip, exposure_chars},
      {f().m_choice_exposure_scale, 12056, Kind::choice, "", ""},
      {f().m_choice_exposure_mode, 12058, Kind::choice, "", ""},
      {f().m_slider_gain, 15001, Kind::slider, "", ""},
      {f().m_text_gain, 16000, Kind::value_box, "", value_tip, digits},
      {f().m_slider_black_level, 15008, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_black_level, 16014, Kind::value_box, "", value_tip, digits},
      {f().m_choice_iso, 12062, Kind::choice, "", ""},
      {f().m_choice_fstop, 12063, Kind::choice, "", ""},
      {f().m_choice_dslr_wb, 12064, Kind::choice, "", ""},
      {f().m_choice_colour_mode, 12065, Kind::choice, "", ""},
      {f().m_choice_power_saving, 12067, Kind::choice, "", ""},
      {f().m_choice_capture_target, 12066, Kind::choice, "",
       "For the best part, this value should always be set to 'Internal' unless you are having "
       "problems with bulb on some Nikon cameras."},
      {f().m_button_fire_shutter, 12028, Kind::button, "Fire Shutter",
       "Fires the shutter for setup, it does not capture data.\n\nTo capture data, use the "
       "Capture Frames dialog."},
      {f().m_button_shutter_loop, 12034, Kind::button, "Shutter Loop",
       "Fires the shutter for setup repeatedly until stopped, it does not capture data.\n\nTo "
       "capture data, use the Capture Frames dialog after stopping looping."},
      {f().m_button_live_view, 12035, Kind::button, "DSLR: Live View: OFF", ""},
      {f().m_choice_adc_depth, 12068, Kind::choice, "", ""},
      {f().m_gauge_battery, -1, Kind::gauge, "", "", nullptr, false},
      {f().m_text_bulb, 16002, Kind::text, "", "", decimals, true, true},
      {f().m_choice_binning, 12048, Kind::choice, "", ""},
      {f().m_choice_frame_integration, 12047, Kind::choice, "",
       narrow(f().m_tip_frame_integration)},
      {f().m_choice_16bit_mapping, 12053, Kind::choice, "", narrow(f().m_tip_16bit_mapping)},
      {f().m_button_auto_exposure, 12017, Kind::button, "Auto Exposure: OFF", ""},
      {f().m_button_auto_gain, 12020, Kind::button, "Auto Gain: OFF", ""},
      {f().m_button_gain_one_touch, 12021, Kind::button, "Gain One-Touch", ""},
      {f().m_button_exposure_one_touch, 12019, Kind::button, "Exposure One-Touch", ""},
  };
  // "0 seconds" and "Seconds" are two separate labels; the comparison is on whole texts, so
  // neither can stand in for the other.
  check_group(group(f().m_button_exposure_group), f().m_button_exposure_group->GetParent(),
              12001, rows,
              {{"0 seconds", 8},        {"Exposure:", 8},       {"Exposure Scale:", 8},
               {"Exposure Mode:", 8},   {"Gain:", 8},           {"Black Level:", 8},
               {"ISO:", 8},             {"F-Stop:", 8},         {"WB:", 8},
               {"Colour Mode:", 8},     {"Power Saving:", 8},   {"Capture Target:", 8},
               {"ADC Bit-Depth:", 8},   {"Battery Level:", 8},  {"Bulb:", 8},
               {"Seconds", 8},          {"Binning:", 8},        {"Frame Integration:", 8},
               {"16-Bit Mapping:", 8},  {"No Controls Available", 9}});
  // check_group proves that these texts occur somewhere in the group; these two lines prove that
  // the named members are the labels carrying them.
  EXPECT_EQ(f().m_label_exposure_time->GetLabel(), "0 seconds");
  EXPECT_EQ(f().m_label_exposure->GetLabel(), "Exposure:");
  // Both gauges start full, not empty.
  EXPECT_EQ(f().m_gauge_exposure->GetValue(), 100);
  EXPECT_EQ(f().m_gauge_battery->GetValue(), 100);
  EXPECT_EQ(f().m_gauge_battery->GetRange(), 100);
  // The box is read-only by its table row and disabled as well. It still has to carry the Enter
  // flag, which is a window style and does not depend on either state.
  EXPECT_FALSE(f().m_text_bulb->IsEnabled());
  EXPECT_TRUE(f().m_text_bulb->HasFlag(wxTE_PROCESS_ENTER));
  EXPECT_TRUE(f().m_choice_frame_integration->IsEnabled());
  EXPECT_TRUE(f().m_button_live_view->HasFlag(wxBORDER_STATIC));
  // Exact sizes, unlike the upper bound of 60 for the black level box below. They are expected to
  // be the same for both font settings.
  EXPECT_EQ(f().m_text_exposure->GetSize(), wxSize(70, 28));
  EXPECT_EQ(f().m_text_gain->GetSize(), wxSize(70, 28));
  EXPECT_LE(f().m_text_black_level->GetSize().GetWidth(), 60);
  // Power saving (12067) is above capture target (12066).
  EXPECT_LT(f().m_choice_power_saving->GetPosition().y,
            f().m_choice_capture_target->GetPosition().y);
}

// Empty tables are a strong check here: outside the histogram panel, whose own widgets are
// filtered out, the group may hold no identifier but 12003 and no label beyond the title bar, so
// not even the placeholder text of other groups.
TEST_P(Group_Tables_Test, HistogramGroup) {
  wxWindow* g = group(f().m_button_histogram_group);
  check_group(g, f().m_button_histogram_group->GetParent(), 12003, {}, {});
  ASSERT_NE(f().m_histogram, nullptr);
  EXPECT_EQ(f().m_histogram->GetParent(), g);
  // Searches the sizer's direct items only and gives null when the window is not among them, so
  // this shows that the histogram is laid out by this sizer and is not merely a child of the
  // panel.
  EXPECT_NE(f().m_sizer_histogram->GetItem(f().m_histogram), nullptr);
}

// Adds to the table which controls start visible, which check boxes start ticked, and which boxes
// react to Enter.
TEST_P(Group_Tables_Test, PreviewControlsGroup) {
  // The sliders here all expect forwarding, so their rows have to spell out the whole range even
  // when it is 0 to 100. The performance slider runs from 0 to 5. The three endpoint controls
  // share one tooltip.
  std::vector<Row> rows = {
      {f().m_choice_display_transform, 12049, Kind::choice, "",
       "Changes the algorithm used to map 16-bit information to the realtime display.\n\n"
       "Transforms below Linear in the drop down list are slower and should be only used for "
       "deep sky imaging.\n\nThis setting does not affect the saved data."},
      {f().m_slider_transform_coefficient, 15024, Kind::slider, "", slider_tip, nullptr, false,
       false, 0, 100, true},
      {f().m_choice_brightness_16bit, 12075, Kind::choice, "",
       "Non-destructive Incremental 16-bit brightness control."},
      {f().m_text_transform_coefficient, 16020, Kind::text, "", "", decimals},
      {f().m_check_endpoint_control, 14007, Kind::check, "Endpoint Control",
       narrow(f().m_tip_endpoint), nullptr, false},
      {f().m_text_endpoint_trim, 16019, Kind::text, "", narrow(f().m_tip_endpoint), decimals},
      {f().m_button_apply_trim, 12024, Kind::button, "Apply Trim", narrow(f().m_tip_endpoint),
       nullptr, false},
      {f().m_slider_display_performance, 15026, Kind::slider, "",
       narrow(f().m_tip_display_performance), nullptr, false, false, 0, 5, true},
      {f().m_check_display_performance, 14008, Kind::check, "Active",
       "High resolution cameras require a lot of processing to display a live preview which can "
       "be slow on older or less powerful computers.\n\nIf this function is enabled, it will "
       "increase your frame rates at the expense of using more memory. This function can be disabled for "
       "low memory systems but frame rates may be be compromised.",
       nullptr, false},
      {f().m_text_display_performance, -1, Kind::text, "", "", digits},
      {f().m_check_software_controls, 14002, Kind::check, "Software Controls (Non Destructive)",
       "These controls will change the realtime display so that the correct camera settings can "
       "be estimated; saved data will not be impacted.\n\nOlder computers might achieve a higher "
       "frame-rate by disabling this option once the correct settings are determined.",
       nullptr, false},
      {f().m_check_software_apply_saved, 14003, Kind::check, "Apply to Saved Data", "", nullptr,
       false},
      {f().m_slider_software_gamma, 15020, Kind::slider, "", slider_tip, nullptr, false, false, 0,
       100, true},
      {f().m_text_software_gamma, 16022, Kind::text, "", "", decimals},
      {f().m_slider_software_brightness, 15021, Kind::slider, "", slider_tip, nullptr, false,
       false, 0, 100, true},
      {f().m_text_software_brightness, 16024, Kind::text, "", "", decimals},
      {f().m_slider_software_contrast, 15022, Kind::slider, "", slider_tip, nullptr, false, false,
       0, 100, true},
      {f().m_text_software_contrast, 16023, Kind::text, "", "", decimals},
      {f().m_slider_software_gain, 15023, Kind::slider, "", slider_tip, nullptr, false, false, 0,
       100, true},
      {f().m_text_software_gain, 16021, Kind::text, "", "", decimals},
  };
  check_group(group(f().m_button_preview_group), f().m_button_preview_group->GetParent(), 12002,
              rows,
              {{"16-Bit Display Transform:", 8},
               {"Transform Coefficient:", 8},
               {"16-Bit Brightness:", 8},
               {"Display Performance:", 8},
               {"Gamma:", 8},
               {"Brightness:", 8},
               {"Contrast:", 8},
               {"Gain:", 8},
               {"No Controls Available", 9}});
  // Every text box of the group sends Enter as a text-enter event with its identifier.
  for (wxTextCtrl* t : {f().m_text_transform_coefficient, f().m_text_endpoint_trim,
                        f().m_text_display_performance, f().m_text_software_gamma,
                        f().m_text_software_brightness, f().m_text_software_contrast,
                        f().m_text_software_gain})
    EXPECT_TRUE(t->HasFlag(wxTE_PROCESS_ENTER));
  // The exception among this group's check boxes: it starts ticked, the three below start clear.
  EXPECT_TRUE(f().m_check_display_performance->GetValue());
  for (wxCheckBox* c : {f().m_check_endpoint_control, f().m_check_software_controls,
                        f().m_check_software_apply_saved})
    EXPECT_FALSE(c->GetValue());
  // The endpoint row is invisible, the rest of its sub-panel is not.
  for (wxWindow* w : {static_cast<wxWindow*>(f().m_check_endpoint_control),
                      static_cast<wxWindow*>(f().m_text_endpoint_trim),
                      static_cast<wxWindow*>(f().m_button_apply_trim)})
    EXPECT_FALSE(w->IsShown());
  // IsShownOnScreen also needs all parents to be shown, which proves that the surrounding panel is
  // visible. The check before it uses IsShown, which looks at the widget's own flag, so the
  // endpoint controls must be hidden themselves.
  EXPECT_TRUE(f().m_choice_display_transform->IsShownOnScreen());
  EXPECT_TRUE(f().m_slider_transform_coefficient->IsShownOnScreen());
  // "Apply Trim" has no maximum size.
  EXPECT_EQ(f().m_button_apply_trim->GetMaxSize(), wxDefaultSize);
  // A width of -1 means unspecified, so only the height has a lower limit. With no maximum the
  // exact height check cannot hold, which is why the button's row turns fixed_height off.
  EXPECT_EQ(f().m_button_apply_trim->GetMinSize(), wxSize(-1, 28));
  // The four software boxes only; the coefficient, trim and performance boxes are not held to this
  // width.
  for (wxTextCtrl* t : {f().m_text_software_gamma, f().m_text_software_brightness,
                        f().m_text_software_contrast, f().m_text_software_gain})
    EXPECT_EQ(t->GetMaxSize().GetWidth(), 60);
}

// Four pairs of slider and value box. The sliders get the height cap alone, while the boxes must
// be exactly 28 pixels high and accept a sign and a decimal point.
TEST_P(Group_Tables_Test, MainControlsGroup) {
  std::vector<Row> rows = {
      {f().m_slider_gamma, 15002, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_gamma, 16003, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_brightness, 15003, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_brightness, 16004, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_contrast, 15004, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_contrast, 16005, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_sharpness, 15007, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_sharpness, 16009, Kind::value_box, "", value_tip, decimals},
  };
  check_group(group(f().m_button_main_group), f().m_button_main_group->GetParent(), 12004, rows,
              {{"Gamma:", 8},
               {"Brightness:", 8},
               {"Contrast:", 8},
               {"Sharpness:", 8},
               {"No Controls Available", 9}});
  for (qvTextCtrl* t : {f().m_text_gamma, f().m_text_brightness, f().m_text_contrast,
                        f().m_text_sharpness})
    EXPECT_LE(t->GetSize().GetWidth(), 60);
}

// Covers the table, then the start values of the boxes, the state of the two software white
// balance options, and the place of the placeholder.
TEST_P(Group_Tables_Test, ColourGroup) {
  // Identifiers do not follow the order of the rows: green has 15012 and 16013, blue has 15011 and
  // 16012. Keep them as they are when rows are added or moved.
  std::vector<Row> rows = {
      {f().m_slider_hue, 15006, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_hue, 16008, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_saturation, 15005, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_saturation, 16007, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_wb_general, 15009, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_wb_general, 16010, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_wb_red, 15010, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_wb_red, 16011, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_wb_green, 15012, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_wb_green, 16013, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_wb_blue, 15011, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_wb_blue, 16012, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_colour_temp, 15013, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_colour_temp, 16015, Kind::value_box, "", value_tip, decimals},
      {f().m_slider_colour_tint, 15014, Kind::slider, "", slider_tip, nullptr, false},
      {f().m_text_colour_tint, 16016, Kind::value_box, "", value_tip, decimals},
      {f().m_button_auto_wb, 12016, Kind::button, "Auto WB: ON",
       "Turns automatic white balance on or off.\n\nIf the cameras exposure is set high then the "
       "auto white balance might take a while to calibrate. This is because a number of frames "
       "need to be analysed before the correct white balance is found."},
      {f().m_button_one_touch, 12022, Kind::button, "One Touch", ""},
      {f().m_button_ovx_auto_wb, 12043, Kind::button, "Ovx Auto WB: OFF",
       "This button activates a software white balance control that is independent of any "
       "camera manufacturer control.\n\nUsing this function may impact the frame rates for the "
       "connected camera."},
      {f().m_check_ovx_wb_apply_saved, 14009, Kind::check, "Apply to saved data", "", nullptr,
       false},
      {f().m_check_ovx_wb_brightness, 14010, Kind::check, "Brightness Compensation", "", nullptr,
       false},
  };
  wxWindow* g = group(f().m_button_colour_group);
  check_group(g, f().m_button_colour_group->GetParent(), 12005, rows,
              {{"Hue:", 8},
               {"Saturation:", 8},
               {"WB General:", 8},
               {"WB Red:", 8},
               {"WB Green:", 8},
               {"WB Blue:", 8},
               {"Colour Temp:", 8},
               {"Colour Tint:", 8},
               {"No Controls Available", 9}});
  // The white-balance boxes show "NA" and keep it as their accepted value.
  for (qvTextCtrl* t : {f().m_text_wb_general, f().m_text_wb_red, f().m_text_wb_green,
                        f().m_text_wb_blue}) {
    // Shown text and stored value are checked separately because they are two different things:
    // "NA" contains characters outside the set the box's validator lets through, so it has to be
    // put there by the program.
    EXPECT_EQ(t->GetValue(), "NA");
    EXPECT_EQ(t->get_stored_value(), "NA");
  }
  for (qvTextCtrl* t : {f().m_text_hue, f().m_text_saturation, f().m_text_colour_temp,
                        f().m_text_colour_tint})
    EXPECT_EQ(t->GetValue(), "");
  for (wxCheckBox* c : {f().m_check_ovx_wb_apply_saved, f().m_check_ovx_wb_brightness}) {
    EXPECT_FALSE(c->GetValue());
    // Clear and disabled at the start, to match the button of the same feature, whose label begins
    // as OFF.
    EXPECT_FALSE(c->IsEnabled());
  }
  // The placeholder sits below the controls, centred, 10 pixels from everything.
  wxSizer* s = g->GetSizer();
  // Counted from the end, so controls added above do not disturb the check, but anything appended
  // after the placeholder does.
  wxSizerItem* last = s->GetItem(s->GetItemCount() - 1);
  EXPECT_EQ(last->GetSizer(), f().m_sizer_colour_placeholder);
  EXPECT_EQ(last->GetBorder(), 10);
  // wxALL combines the bits of four sides. Testing for a non-zero result would pass with a border
  // on one side, so the masked value is compared with the whole of wxALL; the centring flag below
  // needs no such comparison.
  EXPECT_EQ(last->GetFlag() & wxALL, wxALL);
  EXPECT_TRUE(last->GetFlag() & wxALIGN_CENTER_HORIZONTAL);
}

// The one group besides the histogram without the placeholder text. Its note is made of two
// separate labels, both at base size 9.
TEST_P(Group_Tables_Test, MiscGroup) {
  std::vector<Row> rows = {
      {f().m_button_check_version, 12025, Kind::button, "Check for New Version", "", nullptr,
       false},
      {f().m_button_donate, 12026, Kind::button, "Donate Information", "", nullptr, false},
      {f().m_button_contact, 12027, Kind::button, "Contact Developer", "", nullptr, false},
  };
  check_group(group(f().m_button_misc_group), f().m_button_misc_group->GetParent(), 12007, rows,
              {{"Please consider donating to the", 9}, {"Orvix Capture project.", 9}});
  // Top to bottom: a line, the note, a line, then Donate, Check for New Version, Contact.
  EXPECT_LT(f().m_button_donate->GetPosition().y, f().m_button_check_version->GetPosition().y);
  // Together with the line before this gives the order Donate, Check for New Version, Contact,
  // which is neither the order of the table nor that of the identifiers.
  EXPECT_LT(f().m_button_check_version->GetPosition().y, f().m_button_contact->GetPosition().y);
  // The rows turn fixed_height off, so the height limit is checked here, and only as a maximum.
  for (wxButton* b : {f().m_button_check_version, f().m_button_donate, f().m_button_contact})
    EXPECT_EQ(b->GetMaxSize().GetHeight(), 28);
}

// Works out the expected label sizes by measuring the texts itself, so no pixel widths are written
// down and the test follows the font setting. A label moved to another set, or a longer text in a
// set, changes the size expected of all labels in that set.
TEST_P(Group_Tables_Test, LabelColumnsShareOneWidth) {
  // Sets of labels that start their controls in one column, by group.
  const std::vector<std::pair<wxButton*, std::vector<std::string>>> sets = {
      {f().m_button_camera_group, {"Pixel Format:", "Resolution:", "DSLR Output:"}},
      {f().m_button_camera_group,
       {"Debayer Mode:", "Bayer Pattern:", "Debayer Algorithm:", "Output Info:",
        "DSLR Processing:"}},
      {f().m_button_camera_group, {"ROI: Horizontal:", "ROI: Vertical:"}},
      {f().m_button_camera_group, {"USB Bandwidth:", "USB Speed:"}},
      {f().m_button_thermal_group,
       {"Temperature:", "Cooling Fan:", "Dew Heater:", "Target Temp:", "Cooler Power:",
        "Cooler State:", "Cooler Update:"}},
      {f().m_button_exposure_group, {"Exposure:", "Gain:", "Black Level:"}},
      {f().m_button_exposure_group, {"ISO:", "F-Stop:", "WB:"}},
      {f().m_button_exposure_group,
       {"Colour Mode:", "Capture Target:", "Power Saving:", "ADC Bit-Depth:"}},
      {f().m_button_exposure_group, {"Binning:", "16-Bit Mapping:"}},
      {f().m_button_main_group, {"Gamma:", "Brightness:", "Contrast:", "Sharpness:"}},
      {f().m_button_preview_group, {"Gamma:", "Brightness:", "Contrast:", "Gain:"}},
      {f().m_button_colour_group,
       {"Hue:", "Saturation:", "WB General:", "WB Red:", "WB Green:", "WB Blue:", "Colour Temp:",
        "Colour Tint:"}},
  };
  // Measured with the 8 point base font that check_group expects of these labels. A different font
  // here would give widths the labels cannot match.
  const wxFont font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  for (const auto& [toggle, texts] : sets) {
    SCOPED_TRACE(texts.front());
    wxWindow* g = group_panel_of(toggle);
    // Start again at 0 for each set; carried over, a wide set would raise the width expected of
    // the next one.
    int widest = 0;
    int tallest = 0;
    std::vector<qvStaticText*> labels;
    for (const std::string& text : texts) {
      qvStaticText* found = nullptr;
      // Looks for the whole text inside this group only. "Gamma:" exists in both the main and the
      // preview group, and "Exposure:" must not match "Exposure Scale:".
      for (wxWindow* w : descendants(g))
        if (auto* l = dynamic_cast<qvStaticText*>(w); l && narrow(l->GetLabel()) == text) found = l;
      // The pointer is used in the second loop, so a missing label ends the whole test here with
      // its text in the message.
      ASSERT_NE(found, nullptr) << text;
      labels.push_back(found);
      int w = 0, h = 0;
      // The font is passed in, so the result does not depend on the panel's own font. Descent and
      // external leading are not needed and are given as null.
      g->GetTextExtent(wxString::FromUTF8(text), &w, &h, nullptr, nullptr, &font);
      widest = std::max(widest, w);
      tallest = std::max(tallest, h);
    }
    // A second pass, because the widest text is known only after all have been measured. If three
    // labels measured 60, 80 and 70 pixels, each would need a minimum width of 80, and that is
    // what starts their controls in one column.
    for (qvStaticText* l : labels) {
      EXPECT_EQ(l->GetMinSize(), wxSize(widest, tallest)) << narrow(l->GetLabel());
      // The minimum alone would still let a sizer stretch a label, which would move its control
      // out of the column, so the laid out width has to be equal as well.
      EXPECT_EQ(l->GetSize().GetWidth(), widest) << narrow(l->GetLabel());
    }
  }
  // Labels outside every set are as wide as their own text.
  for (const auto& [toggle, text] :
       std::vector<std::pair<wxButton*, std::string>>{{f().m_button_exposure_group, "Exposure Mode:"},
                                                      {f().m_button_exposure_group, "Frame Integration:"},
                                                      {f().m_button_exposure_group, "Exposure Scale:"},
                                                      {f().m_button_camera_group, "Dropped Frames:"}}) {
    SCOPED_TRACE(text);
    wxWindow* g = group_panel_of(toggle);
    int w = 0, h = 0;
    // Here a single text gives the expected size, with no maximum over neighbours. "Exposure
    // Mode:" must therefore not take on the width of the "Exposure:" set in the same group.
    g->GetTextExtent(wxString::FromUTF8(text), &w, &h, nullptr, nullptr, &font);
    for (wxWindow* d : descendants(g))
      if (auto* l = dynamic_cast<qvStaticText*>(d); l && narrow(l->GetLabel()) == text) {
        // Compares the minimum size only; the laid out width of these labels is left open.
        EXPECT_EQ(l->GetMinSize(), wxSize(w, h));
      }
  }
}

// Runs each test twice, with no font addition and with 3, the largest value for which the top bar
// test expects wider snapshot buttons.
INSTANTIATE_TEST_SUITE_P(FontSizes, Group_Tables_Test, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           // Gives names ending in font_addition_0 and font_addition_3. GoogleTest
                           // allows only letters, digits and underscores here, so a negative
                           // addition would need another spelling because of its minus sign.
                           return "font_addition_" + std::to_string(info.param);
                         });

}  // namespace
