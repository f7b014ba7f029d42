// The main window's processing options on a scripted camera: debayer modes, bayer pattern,
// DSLR processing, ADC depth, 16-bit mapping and transform, greyscale transform, the software
// controls and the program's white balance, each read back from Capture_State and the widgets;
// plus the pure rules behind them on tables.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/Orvix_Histogram.h"
#include "display/qvSlider.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/Processing_Options.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;

// ---- The pure rules ----

TEST(Processing_Options, DebayerModesAndTheirTexts) {
  // What one entry of the debayer-mode choice should lead to. An algorithm of -1 means the
  // algorithm choice keeps its selection.
  struct Case {
    int entry;
    uint16_t histogram;
    int32_t output;
    bool full, algorithm_enabled;
    int algorithm;
    std::string text;
  };
  // Entries and output modes are numbered differently: 0 gives output 2, 1 gives 0 and 2 gives 1.
  // The last row has no selection and is treated like entry 2.
  for (const Case& c : std::vector<Case>{{0, 2, 2, true, true, 2, "RGB Output"},
                                         {1, 3, 0, false, false, -1, "RAW Output"},
                                         {2, 2, 1, false, true, 0, "RAW Output / Display RGB"},
                                         {-1, 2, 1, false, true, 0, "RAW Output / Display RGB"}}) {
    SCOPED_TRACE(c.entry);
    const Debayer_Mode_Effect e = debayer_mode_effect(c.entry);
    EXPECT_EQ(e.histogram_mode, c.histogram);
    EXPECT_EQ(e.output_mode, c.output);
    EXPECT_EQ(e.debayer_full, c.full);
    EXPECT_EQ(e.algorithm_enabled, c.algorithm_enabled);
    EXPECT_EQ(e.algorithm_selection, c.algorithm);
    EXPECT_EQ(output_mode_text(e.output_mode), c.text);
    // The way back is checked for real entries only: -1 gives output mode 1, which maps to entry 2
    // and not to -1.
    if (c.entry >= 0) { EXPECT_EQ(debayer_mode_entry(e.output_mode), c.entry); }
  }
}

// The arrays run in parallel, so index i is one entry with its three expected codes, and all four
// need the same length. Entries outside a list fall back to a fixed code: -1 and 9 both give 1027,
// pattern 3 and 16 bits.
TEST(Processing_Options, ChoiceCodes) {
  const int entries[] = {-1, 0, 1, 2, 3, 9};
  const int32_t algorithms[] = {1027, 1024, 1025, 1026, 1027, 1027};
  const int32_t patterns[] = {3, 0, 1, 2, 3, 3};
  const int32_t depths[] = {16, 12, 14, 16, 16, 16};
  for (size_t i = 0; i < std::size(entries); ++i) {
    SCOPED_TRACE(entries[i]);
    EXPECT_EQ(debayer_algorithm_code(entries[i]), algorithms[i]);
    EXPECT_EQ(bayer_pattern_of_entry(entries[i]), patterns[i]);
    EXPECT_EQ(adc_bit_depth_of_entry(entries[i]), depths[i]);
  }
  // Text that is not a number, the empty text included, gives 1, which is also the value of "Not
  // Active".
  struct Coefficient {
    const char* text;
    int32_t value;
  };
  for (const Coefficient& c : {Coefficient{"Not Active", 1}, {"", 1}, {"2", 2}, {"12", 12}, {"64", 64}, {"x", 1}})
    EXPECT_EQ(transform_coefficient_of(c.text), c.value) << c.text;
  // Whole numbers lose their decimal point; other values keep only the digits they need.
  EXPECT_EQ(g_text(1.0), "1");
  EXPECT_EQ(g_text(1.5), "1.5");
  EXPECT_EQ(g_text(0.1), "0.1");
  EXPECT_EQ(g_text(2.5), "2.5");
}

// The two parsers treat bad input differently. Gamma is ten times the typed value and is held
// within 1 to 70, so 100 moves the slider to 70 and is still flagged. A level is the value plus
// 255, and one outside -255 to 255 is refused with no slider position at all.
TEST(Processing_Options, TypedSoftwareValues) {
  struct Case {
    bool gamma;
    const char* text;
    // Empty when the slider is to stay where it is. It is independent of the flag: a clamped gamma
    // has both a position and the flag.
    std::optional<int> slider;
    bool out_of_range;
  };
  // "12x" shows that a leading number is enough for a level: 12 + 255 = 267. The row of many nines
  // does not fit an integer and has to be refused like any other level outside the range.
  const std::vector<Case> cases = {
      {true, "2.5", 25, false},   {true, "1", 10, false},      {true, "0.1", 1, false},
      {true, "7", 70, false},     {true, "100", 70, true},     {true, "0.05", 1, true},
      {true, "-3", 1, true},      {true, "abc", {}, true},     {true, "", {}, true},
      {false, "-255", 0, false},  {false, "255", 510, false},  {false, "0", 255, false},
      {false, "12x", 267, false}, {false, "256", {}, true},    {false, "-256", {}, true},
      {false, "abc", {}, true},   {false, "99999999999999999999", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gamma ? "gamma " : "level ") + c.text);
    const Software_Entry e = c.gamma ? gamma_entry(c.text) : level_entry(c.text);
    EXPECT_EQ(e.slider, c.slider);
    EXPECT_EQ(e.out_of_range, c.out_of_range);
  }
}

// ---- Through the window ----

// A camera with the colour controls of a table; 37 is the greyscale transform.
class Processing_Camera : public Orvix::Placeholder_Processor {
 public:
  // The camera's own id is the program's number plus 100, so code that mixes up the two kinds of
  // number finds no control.
  int32_t map_control_id(int32_t g) override { return supported.count(g) ? g + 100 : Orvix::control_absent; }
  // Takes the camera's id and not the program's number, hence the subtraction before the lookup.
  bool is_control_supported(int32_t id) override { return supported.count(id - 100) > 0; }
  bool get_control_range(int32_t id, int32_t& d, int32_t& mn, int32_t& mx, int32_t& a) override {
    // An unsupported control fails and leaves the outputs untouched; every supported one has the
    // same range.
    if (!supported.count(id - 100)) return false;
    d = 50;
    mn = 0;
    mx = 100;
    a = 0;
    return true;
  }
  bool is_colour_format() override { return colour; }
  bool is_raw_bayer() override { return raw; }
  int32_t get_bayer_pattern() override { return pattern; }

  // Holds the program's control numbers, without the offset of 100.
  std::set<int> supported;
  bool colour = true;
  bool raw = true;
  int32_t pattern = 1;
};

// Every test gets a real main window and attaches a scripted camera through connect. The helpers
// put a widget into its new state and then send the window the event a user's action would cause,
// because setting a wxWidgets control from code does not run the handler for a choice, check box
// or slider. The events are handled before the helper returns, so results can be read straight
// away.
class Main_Window_Processing : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display the test is reported as skipped and not as failed.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // Written before the window is built, so each test begins from first-start settings and not
    // from what an earlier test stored.
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (processing)");
    // The tests use the window's widgets without checking them, so a half-built window ends the
    // test here.
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
  }
  void TearDown() override {
    // googletest calls this after a skipped SetUp too, and window is then still null.
    close_main_window(window);
    pump_events();
  }

  // Puts a new camera into the window the way a connection would. The returned reference is valid
  // until the next call, which replaces the processor and destroys the camera.
  Processing_Camera& connect(std::set<int> supported, uint16_t kind = Orvix::kind_ktr, bool sixteen = false) {
    auto camera = std::make_unique<Processing_Camera>();
    // Kept before the move, because the unique_ptr gives the camera away below while the object
    // stays in place.
    Processing_Camera& c = *camera;
    c.supported = std::move(supported);
    c.set_camera_kind(kind);
    c.set_16bit_flag(sixteen);
    window->processor = std::move(camera);
    window->camera_kind = kind;
    window->camera_connected = true;
    // Comes after the kind, the 16-bit flag and the connected flag are set, as it fills the
    // controls for the camera it finds at that moment.
    window->populate_controls();
    // Cleared last, so a later refresh request can only come from the test's own actions.
    window->capture_state.preview_refresh = false;
    return c;
  }

  template <class T = wxWindow>
  T* control(int id) const {
    // Searches inside this window only. The result is null if the id is missing or belongs to
    // another kind of widget, and most helpers use it unchecked, so they need an id that exists.
    return dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  }
  std::string text(int id) const {
    auto* box = control<wxTextCtrl>(id);
    // The marker keeps a missing box apart from one that is empty.
    return box ? narrow(box->GetValue()) : "(none)";
  }
  // Shown with every panel it sits on, up to the window.
  bool shown(int id) const {
    wxWindow* w = control(id);
    if (!w) return false;
    // IsShown covers one window's own flag, so a widget on a hidden panel would still count as
    // shown; the walk up the parents rules that out.
    for (; w && w != window; w = w->GetParent())
      if (!w->IsShown()) return false;
    return true;
  }
  // SetSelection sends no event, so the event is built by hand. It carries the same index, and the
  // widget and the event agree as they would after a click.
  void choose(int id, int selection) {
    control<wxChoice>(id)->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetInt(selection);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void tick(int id, bool on) {
    control<wxCheckBox>(id)->SetValue(on);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(on);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void press(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // The default type is a drag in progress. Tests pass the release type where the end of a drag
  // matters, because the handlers can treat the two differently.
  void slide(int id, int value, wxEventType type = wxEVT_SCROLL_THUMBTRACK) {
    control<qvSlider>(id)->SetValue(value);
    wxScrollEvent event(type, id, value);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void type(int id, const std::string& typed) {
    // ChangeValue, unlike SetValue, sends no text event, so the Enter event below is the only one
    // the handler sees.
    control<wxTextCtrl>(id)->ChangeValue(wxString::FromUTF8(typed));
    wxCommandEvent event(wxEVT_TEXT_ENTER, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
    pump_events();  // the queued scroll event rewrites the box
  }
  int slider_value(int id) const { return control<qvSlider>(id)->GetValue(); }
  std::vector<std::string> box_texts(const std::string& caption) const {
    std::vector<std::string> found;
    // Requests pile up over the whole test, so callers compare counts or look at the last one.
    for (const auto& r : dialogs.requests())
      if (r.caption == caption) found.push_back(r.text);
    return found;
  }
  uint16_t histogram_mode() const {
    for (wxWindow* w : descendants(window))
      if (auto* h = dynamic_cast<Orvix_Histogram*>(w)) return h->colour_mode();
    // 0 means that no histogram was found; none of the modes expected by the tests is 0.
    return 0;
  }

  // Built with the fixture, so it exists before SetUp creates the window, and it is destroyed only
  // after TearDown has closed it.
  Scripted_Dialogs dialogs;
  // Not deleted by the fixture; TearDown closes it and then pumps the events.
  UI__Orvix_Capture* window = nullptr;
};

// Runs the modes one after another on the same window, because the algorithm selection carries
// over from one to the next.
TEST_F(Main_Window_Processing, EachDebayerModeSetsOutputTextHistogramAndAlgorithm) {
  connect({});
  Capture_State& s = window->capture_state;
  struct Case {
    int entry;
    int32_t output;
    bool full;
    const char* text;
    bool algorithm_enabled;
    int algorithm;
    int32_t code;
    uint16_t histogram;
  };
  // Full selects HQ Linear; None keeps the choice but disables it; the colour display picks
  // Nearest Neighbour.
  for (const Case& c : {Case{1, 0, false, "RAW Output", false, 0, 1024, 3},
                        Case{0, 2, true, "RGB Output", true, 2, 1026, 2},
                        Case{1, 0, false, "RAW Output", false, 2, 1026, 3},
                        Case{2, 1, false, "RAW Output / Display RGB", true, 0, 1024, 2},
                        Case{0, 2, true, "RGB Output", true, 2, 1026, 2}}) {
    SCOPED_TRACE(c.entry);
    // Set back for each row, so every mode change has to raise the flag itself.
    window->fps_restart_pending = false;
    choose(12052, c.entry);
    EXPECT_EQ(s.output_mode.load(), c.output);
    EXPECT_EQ(s.debayer_full.load(), c.full);
    EXPECT_EQ(narrow(window->m_text_output_info->GetValue()), c.text);
    EXPECT_EQ(control<wxChoice>(12051)->IsEnabled(), c.algorithm_enabled);
    EXPECT_EQ(control<wxChoice>(12051)->GetSelection(), c.algorithm);
    EXPECT_EQ(s.debayer_algorithm.load(), c.code);
    EXPECT_EQ(histogram_mode(), c.histogram);
    EXPECT_TRUE(window->fps_restart_pending);
    EXPECT_TRUE(s.colour_mode_changed.load());
    // The window remembers the entry of the choice and not the output mode, which is numbered
    // differently.
    EXPECT_EQ(window->remembered_debayer_mode, c.entry);
  }
  // The algorithm choice on its own.
  choose(12051, 3);
  // The code is 1024 plus the entry, so entry 3 gives 1027.
  EXPECT_EQ(s.debayer_algorithm.load(), 1027);
  choose(12051, 1);
  EXPECT_EQ(s.debayer_algorithm.load(), 1025);
}

// No camera is connected here, so the values are those the window was built with. Output mode 1
// belongs to entry 2 of the choice, and text and selection have to agree on that.
TEST_F(Main_Window_Processing, OutputModeOneReadsRawOutputDisplayRgbAtStart) {
  // The window's set-up shows the stored output mode's text.
  EXPECT_EQ(window->capture_state.output_mode.load(), 1);
  EXPECT_EQ(narrow(window->m_text_output_info->GetValue()), "RAW Output / Display RGB");
  EXPECT_EQ(window->m_choice_debayer_mode->GetSelection(), 2);
}

TEST_F(Main_Window_Processing, OnADslrTheGreyscaleRowFollowsRgbOutputAndAFlipIsCleared) {
  connect({}, Orvix::kind_dslr);
  // A flip is set and nothing is pending, so both changes made by the mode switch can be seen.
  window->capture_state.flip_mode = 3;
  window->capture_state.pending_control = 0;
  choose(12052, 0);
  // The camera was connected without any controls, so this flag comes from the RGB output alone
  // and goes away again with raw output below.
  EXPECT_TRUE(window->control_supported[37]);
  EXPECT_EQ(window->capture_state.flip_mode.load(), 0);
  // Clearing the flip also leaves control 41 pending.
  EXPECT_EQ(window->capture_state.pending_control.load(), 41);
  choose(12052, 1);
  EXPECT_FALSE(window->control_supported[37]);
}

TEST_F(Main_Window_Processing, BayerPatternAndThePatternTheCaptureThreadChose) {
  connect({});
  Capture_State& s = window->capture_state;
  struct Case {
    int entry;
    int32_t pattern;
  };
  for (const Case& c : {Case{0, 0}, {1, 1}, {2, 2}, {3, 3}}) {
    // Automatic detection is switched on before each choice, because picking a pattern by hand has
    // to end it in the check box and in the capture state.
    window->m_check_bayer_auto->SetValue(true);
    s.bayer_auto = true;
    s.colour_mode_changed = false;
    choose(12050, c.entry);
    EXPECT_EQ(s.bayer_pattern.load(), c.pattern);
    EXPECT_FALSE(s.bayer_auto.load());
    EXPECT_FALSE(window->m_check_bayer_auto->GetValue());
    EXPECT_TRUE(s.colour_mode_changed.load());
  }
  // 1000035 selects an entry that exists, and nothing else.
  auto detected = [this](int pattern) {
    // Built as the capture thread's message would arrive; the lambda returns the selection that
    // results.
    wxCommandEvent event(wxEVT_TEXT, 1000035);
    event.SetInt(pattern);
    window->ProcessWindowEvent(event);
    return control<wxChoice>(12050)->GetSelection();
  };
  EXPECT_EQ(detected(2), 2);
  EXPECT_EQ(detected(0), 0);
  EXPECT_EQ(detected(3), 3);
  // 4 and -1 are just outside the list of four, so the selection stays at the 3 set before.
  EXPECT_EQ(detected(4), 3);
  EXPECT_EQ(detected(-1), 3);
  EXPECT_EQ(s.bayer_pattern.load(), 3) << "the event only shows the pattern";
}

TEST_F(Main_Window_Processing, DslrProcessingAdcDepthMappingTransformAndCoefficient) {
  // The camera is flagged as 16-bit, which the depth text in the status bar relies on below.
  connect({}, Orvix::kind_ktr, true);
  Capture_State& s = window->capture_state;
  // The entries run against the flag: 1 switches the processing off and 0 switches it on.
  choose(12069, 1);
  EXPECT_FALSE(s.dslr_processing.load());
  choose(12069, 0);
  EXPECT_TRUE(s.dslr_processing.load());

  for (auto [entry, bits] : {std::pair{0, 12}, {1, 14}, {2, 16}}) {
    // Entry 2 has to exist before it can be chosen, so the list is filled here if it holds fewer
    // than three entries.
    if (control<wxChoice>(12068)->GetCount() < 3) {
      control<wxChoice>(12068)->Clear();
      for (const char* e : {"12 Bit", "14 Bit", "16 Bit"}) control<wxChoice>(12068)->Append(e);
    }
    choose(12068, entry);
    EXPECT_EQ(window->processor->get_adc_bit_depth(), bits);
    // The status bar stays at 16-bit for all three entries: it shows the data format, while the
    // choice changes only the ADC depth.
    EXPECT_EQ(narrow(window->m_status_bar->GetStatusText(3)), "DEPTH: 16-bit");
  }

  // The mapping resets the endpoint trim and is stored.
  for (int entry : {0, 1}) {
    // Trim applied, box ticked and box locked are each the opposite of what the mapping change
    // must leave behind.
    s.trim_applied = true;
    window->m_check_endpoint_control->SetValue(true);
    window->m_check_endpoint_control->Disable();
    choose(12053, entry);
    EXPECT_EQ(s.mapping_16bit.load(), entry);
    // The choice goes to the settings as well as to the running state.
    EXPECT_EQ(window->user_settings.save_16bit_map, entry);
    EXPECT_FALSE(s.trim_applied.load());
    EXPECT_TRUE(window->m_check_endpoint_control->IsEnabled());
    EXPECT_FALSE(window->m_check_endpoint_control->GetValue());
  }

  for (int entry : {0, 2, 3, 1}) {
    window->fps_restart_pending = false;
    choose(12049, entry);
    EXPECT_EQ(s.transform_16bit.load(), entry);
    EXPECT_TRUE(window->fps_restart_pending);
  }
  // Indexed by entry. The steps are uneven, so the entry number cannot serve as the coefficient:
  // entry 5 is 12 and entry 9 is 64.
  const int32_t coefficients[] = {1, 2, 4, 6, 8, 12, 16, 24, 32, 64};
  for (int entry = 9; entry >= 0; --entry) {
    choose(12075, entry);
    EXPECT_EQ(s.transform_coefficient.load(), coefficients[entry]);
  }
  // The 16-bit brightness slider.
  slide(15024, 35);
  // The slider counts in hundredths: 35 gives 0.35 in the box and in the state.
  EXPECT_EQ(text(16020), "0.35");
  EXPECT_DOUBLE_EQ(s.brightness_16bit.load(), 0.35);
}

// While frames arrive, the next one shows a changed option by itself. In a long exposure or on a
// DSLR there may be none for a while, so each handler has to ask for a redraw of the last picture.
TEST_F(Main_Window_Processing, OptionsRefreshThePreviewOnlyWhileNoFramesCome) {
  struct Case {
    const char* name;
    uint16_t kind;
    bool long_mode;
    bool refresh;
  };
  for (const Case& c : {Case{"streaming", Orvix::kind_ktr, false, false}, {"long exposure", Orvix::kind_ktr, true, true},
                        {"DSLR", Orvix::kind_dslr, false, true}}) {
    SCOPED_TRACE(c.name);
    connect({}, c.kind);
    window->long_exposure_mode = c.long_mode;
    Capture_State& s = window->capture_state;
    // Reads and clears the flag in one step, so each check sees only the request of the action
    // just before it.
    auto refreshed = [&s] { return s.preview_refresh.exchange(false); };
    choose(12052, 0);
    EXPECT_EQ(refreshed(), c.refresh) << "debayer mode";
    choose(12049, 2);
    EXPECT_EQ(refreshed(), c.refresh) << "display transform";
    choose(12075, 3);
    EXPECT_EQ(refreshed(), c.refresh) << "coefficient";
    // Uses the release event, the one that ends a drag and asks for the refresh.
    slide(15024, 20, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(refreshed(), c.refresh) << "16-bit brightness release";
    slide(15021, 300, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(refreshed(), c.refresh) << "software brightness release";
    slide(15023, 150, wxEVT_SCROLL_THUMBRELEASE);
    EXPECT_EQ(refreshed(), c.refresh) << "software gain release";
    tick(14002, true);
    EXPECT_EQ(refreshed(), c.refresh) << "software controls";
    press(12043);
    EXPECT_EQ(refreshed(), c.refresh) << "Ovx white balance";
    // Switches the white balance off again so that the next row starts with the same press; the
    // refresh this causes is read and thrown away.
    press(12043);
    refreshed();
    window->long_exposure_mode = false;
  }
}

TEST_F(Main_Window_Processing, GreyscaleHidesTheColourRowsAndRestoresThoseTheCameraHas) {
  // Hue and WB green only.
  connect({9, 12, 37});
  window->refresh_control_rows();
  // Both rows have to be visible first, or hiding them could not be observed.
  ASSERT_TRUE(shown(15006));
  ASSERT_TRUE(shown(15012));
  // Kept because the lock replaces the tooltip, and unlocking has to bring back this exact text.
  const std::string own_tip = tooltip_of(window->m_choice_debayer_mode);
  Log_Capture log;

  tick(14000, true);
  EXPECT_TRUE(window->capture_state.greyscale_transform.load());
  EXPECT_EQ(histogram_mode(), 4);
  for (int hidden : {15006, 15012, 12043}) EXPECT_FALSE(shown(hidden)) << hidden;
  EXPECT_FALSE(window->m_choice_debayer_mode->IsEnabled());
  EXPECT_EQ(tooltip_of(window->m_choice_debayer_mode), "This control is locked until greyscale transform is disabled");
  EXPECT_NE(log.take().find("[MAIN] Starting greyscale transform"), std::string::npos);

  tick(14000, false);
  EXPECT_FALSE(window->capture_state.greyscale_transform.load());
  // Back to the colour histogram, the same mode the full and display-RGB entries use.
  EXPECT_EQ(histogram_mode(), 2);
  EXPECT_TRUE(shown(15006));
  EXPECT_TRUE(shown(15012)) << "WB green comes back: the camera has it";
  // Restoring goes by what the camera supports and not by everything that was hidden, so rows the
  // camera lacks stay away.
  for (int absent : {15005, 15009, 15010, 15011}) EXPECT_FALSE(shown(absent)) << absent;
  EXPECT_TRUE(shown(12043)) << "a colour format has the program's white balance";
  EXPECT_TRUE(window->m_choice_debayer_mode->IsEnabled());
  EXPECT_EQ(tooltip_of(window->m_choice_debayer_mode), own_tip);
}

// Leftovers from an earlier session are planted before the connection, because connecting has to
// bring the software controls back to neutral whatever they held.
TEST_F(Main_Window_Processing, SoftwareControlsStartNeutralAndFollowTheirSliders) {
  window->capture_state.ovx_white_balance = 2;
  window->m_check_ovx_wb_apply_saved->SetValue(true);
  window->m_check_software_apply_saved->SetValue(true);
  window->capture_state.sw_apply_to_saved = true;
  window->capture_state.sw_gamma = 33;
  window->capture_state.sw_brightness = 12;
  window->capture_state.sw_gain = 2.5f;
  connect({});
  Capture_State& s = window->capture_state;
  struct Slider {
    // right_click is the slider's default value; -1 skips that check for the gain slider.
    int id, minimum, maximum, position, right_click;
    int box;
    const char* text;
  };
  // Neutral is a different position on each scale: gamma 10 reads 1, brightness and contrast 255
  // read 0, and gain 100 reads 1.0.
  for (const Slider& c : {Slider{15020, 1, 70, 10, 10, 16022, "1"},
                          {15021, 0, 510, 255, 255, 16024, "0"},
                          {15022, 0, 510, 255, 255, 16023, "0"},
                          {15023, 0, 300, 100, -1, 16021, "1.0"}}) {
    SCOPED_TRACE(c.id);
    auto* slider = control<qvSlider>(c.id);
    EXPECT_EQ(slider->GetMin(), c.minimum);
    EXPECT_EQ(slider->GetMax(), c.maximum);
    EXPECT_EQ(slider->GetValue(), c.position);
    if (c.right_click >= 0) { EXPECT_EQ(slider->get_default_value(), c.right_click); }
    EXPECT_EQ(text(c.box), c.text);
  }
  EXPECT_EQ(s.sw_contrast.load(), 255);
  EXPECT_EQ(s.sw_brightness.load(), 255);
  EXPECT_EQ(s.sw_gamma.load(), 10);
  EXPECT_FLOAT_EQ(s.sw_gain.load(), 1.0f);
  EXPECT_FALSE(s.sw_apply_to_saved.load());
  EXPECT_FALSE(window->m_check_software_apply_saved->GetValue());
  EXPECT_EQ(narrow(window->m_check_software_controls->GetLabel()), "Software Controls (Non Destructive)");
  EXPECT_EQ(s.ovx_white_balance.load(), 1) << "saved-data correction is not carried over a connection";
  EXPECT_FALSE(window->m_check_ovx_wb_apply_saved->GetValue());
  EXPECT_TRUE(window->ovx_wb_available);
  EXPECT_TRUE(window->control_supported[53]);
  EXPECT_TRUE(window->control_supported[56]);

  // The switch copies the sliders and enables or disables them.
  window->m_slider_software_gamma->SetValue(15);
  // The slider was moved without an event just before, so the state can only have become 15 by
  // this switch copying it.
  tick(14002, true);
  EXPECT_TRUE(s.software_controls.load());
  EXPECT_EQ(s.sw_gamma.load(), 15);
  for (int id : {15020, 15021, 15022, 15023, 16021, 16022, 16023, 16024, 14003})
    EXPECT_TRUE(control(id)->IsEnabled()) << id;
  tick(14003, true);
  EXPECT_TRUE(s.sw_apply_to_saved.load());
  EXPECT_EQ(narrow(window->m_check_software_controls->GetLabel()), "Software Controls");
  tick(14003, false);
  EXPECT_EQ(narrow(window->m_check_software_controls->GetLabel()), "Software Controls (Non Destructive)");
  // Ticked once more so that switching the software controls off can be seen to clear it as well.
  tick(14003, true);
  tick(14002, false);
  EXPECT_FALSE(s.software_controls.load());
  EXPECT_FALSE(s.sw_apply_to_saved.load());
  EXPECT_FALSE(window->m_check_software_apply_saved->GetValue());
  for (int id : {15020, 15021, 15022, 15023, 16022, 14003}) EXPECT_FALSE(control(id)->IsEnabled()) << id;

  // Every scroll writes its box in its own form and stores the value.
  struct Scroll {
    int id, value, box;
    const char* text;
  };
  // Gamma is shown as position / 10, brightness and contrast as position - 255, gain as position /
  // 100. So contrast at 300 reads 45 and gain at 250 reads 2.5.
  for (const Scroll& c : {Scroll{15020, 15, 16022, "1.5"}, {15020, 1, 16022, "0.1"}, {15020, 70, 16022, "7"},
                          {15021, 0, 16024, "-255"}, {15021, 510, 16024, "255"}, {15022, 300, 16023, "45"},
                          {15023, 250, 16021, "2.5"}, {15023, 0, 16021, "0"}}) {
    SCOPED_TRACE(c.id);
    slide(c.id, c.value);
    EXPECT_EQ(text(c.box), c.text);
  }
  // The state holds the raw slider position of the last row for each control; only the gain is
  // stored as the scaled factor.
  EXPECT_EQ(s.sw_gamma.load(), 70);
  EXPECT_EQ(s.sw_brightness.load(), 510);
  EXPECT_EQ(s.sw_contrast.load(), 300);
  EXPECT_FLOAT_EQ(s.sw_gain.load(), 0.0f);

  // During a long exposure a drag changes only the box; the release stores and refreshes.
  window->long_exposure_mode = true;
  slide(15021, 100);
  // 100 - 255 = -155: the box follows the drag while the stored value below stays at 510.
  EXPECT_EQ(text(16024), "-155");
  EXPECT_EQ(s.sw_brightness.load(), 510);
  EXPECT_FALSE(s.preview_refresh.load());
  slide(15021, 100, wxEVT_SCROLL_THUMBRELEASE);
  EXPECT_EQ(s.sw_brightness.load(), 100);
  // Also clears the flag, so the last check of this test covers the gain's release alone.
  EXPECT_TRUE(s.preview_refresh.exchange(false));
  slide(15023, 120);
  EXPECT_FLOAT_EQ(s.sw_gain.load(), 0.0f);
  slide(15023, 120, wxEVT_SCROLL_THUMBRELEASE);
  EXPECT_FLOAT_EQ(s.sw_gain.load(), 1.2f);
  EXPECT_TRUE(s.preview_refresh.load());
}

// The rows build on each other: a refused entry puts back the text of the position the slider
// already has, which an earlier row set.
TEST_F(Main_Window_Processing, TypedSoftwareValuesMoveTheSlidersOrAreRefused) {
  connect({});
  struct Case {
    int box;
    const char* typed;
    int slider_id;
    int position;  // -1: the slider keeps its position
    bool refused;
    const char* shown;
  };
  // "100" is clamped to position 70 and still reported, so the rejected "none" after it shows 7.
  // Likewise "256" and the empty text fall back to the -255 typed before them.
  const std::vector<Case> cases = {
      {16022, "2.5", 15020, 25, false, "2.5"},  {16022, "100", 15020, 70, true, "7"},
      {16022, "none", 15020, -1, true, "7"},    {16024, "-255", 15021, 0, false, "-255"},
      {16024, "256", 15021, -1, true, "-255"},  {16024, "", 15021, -1, true, "-255"},
      {16023, "40", 15022, 295, false, "40"},   {16023, "abc", 15022, -1, true, "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " " + c.typed);
    // Position and number of error boxes are taken first, since refused rows are judged by what
    // stays the same.
    const int before = slider_value(c.slider_id);
    const size_t boxes = box_texts("Error").size();
    type(c.box, c.typed);
    EXPECT_EQ(slider_value(c.slider_id), c.position < 0 ? before : c.position);
    EXPECT_EQ(box_texts("Error").size(), boxes + (c.refused ? 1 : 0));
    if (c.refused) { EXPECT_EQ(box_texts("Error").back(), "Value out of range"); }
    EXPECT_EQ(text(c.box), c.shown);
  }
  EXPECT_EQ(window->capture_state.sw_gamma.load(), 70);
  EXPECT_EQ(window->capture_state.sw_brightness.load(), 0);
  // 40 was the last accepted contrast: 40 + 255 = 295.
  EXPECT_EQ(window->capture_state.sw_contrast.load(), 295);

  // On a DSLR the value is stored at once and the preview redrawn.
  window->camera_kind = Orvix::kind_dslr;
  type(16022, "0.5");
  // 0.5 is position 5 on the gamma scale.
  EXPECT_EQ(window->capture_state.sw_gamma.load(), 5);
  EXPECT_TRUE(window->capture_state.preview_refresh.load());
  EXPECT_EQ(text(16022), "0.5");
}

// The state has three values: 0 is off, 1 corrects the display only and 2 corrects saved data too.
// The steps walk through the changes in order, each starting from the state the one before left.
TEST_F(Main_Window_Processing, OvxWhiteBalanceStates) {
  connect({});
  Capture_State& s = window->capture_state;
  auto* saved = window->m_check_ovx_wb_apply_saved;
  auto* brightness = window->m_check_ovx_wb_brightness;
  Log_Capture log;
  // Off: the boxes do nothing.
  s.ovx_wb_brightness = true;
  tick(14010, false);
  EXPECT_TRUE(s.ovx_wb_brightness.load());
  // RGB output is chosen so that the rule about debayering, tested further down, does not
  // interfere here.
  s.output_mode = 2;
  tick(14009, true);
  // The box is ticked but the state stays 0; the tick takes effect only with the button press
  // below.
  EXPECT_EQ(s.ovx_white_balance.load(), 0);

  press(12043);  // with "Apply to saved data" ticked: 2
  EXPECT_EQ(s.ovx_white_balance.load(), 2);
  EXPECT_EQ(narrow(window->m_button_ovx_auto_wb->GetLabel()), "Ovx Auto WB: ON");
  EXPECT_TRUE(saved->IsEnabled());
  EXPECT_TRUE(brightness->IsEnabled());
  tick(14009, false);
  EXPECT_EQ(s.ovx_white_balance.load(), 1);
  tick(14009, true);
  EXPECT_EQ(s.ovx_white_balance.load(), 2);
  tick(14010, false);
  EXPECT_FALSE(s.ovx_wb_brightness.load());

  // Raw colour data shown without full debayering cannot be corrected when saved.
  s.output_mode = 1;
  // Together with output mode 1 this is the combination that refuses the saved-data option; either
  // one alone is accepted in this test.
  s.raw_bayer = true;
  tick(14009, false);
  EXPECT_EQ(s.ovx_white_balance.load(), 1) << "taking the box off is never refused";
  EXPECT_TRUE(box_texts("Invalid Configuration").empty());
  tick(14009, true);
  ASSERT_EQ(box_texts("Invalid Configuration").size(), 1u);
  EXPECT_EQ(box_texts("Invalid Configuration")[0], "You must select 'Debayer FULL' to use this option.");
  // A refusal also takes the tick off again, so the box does not promise what the state lacks.
  EXPECT_FALSE(saved->GetValue());
  EXPECT_EQ(s.ovx_white_balance.load(), 1);
  s.raw_bayer = false;  // a camera that delivers colour itself
  tick(14009, true);
  EXPECT_EQ(s.ovx_white_balance.load(), 2);

  press(12043);
  EXPECT_EQ(s.ovx_white_balance.load(), 0);
  EXPECT_EQ(narrow(window->m_button_ovx_auto_wb->GetLabel()), "Ovx Auto WB: OFF");
  EXPECT_FALSE(saved->IsEnabled());
  EXPECT_FALSE(brightness->IsEnabled());
  // Cleared from code without an event while the balance is off, so the press below reads the box
  // and gives 1, not 2.
  saved->SetValue(false);
  press(12043);
  EXPECT_EQ(s.ovx_white_balance.load(), 1);
  const std::string lines = log.take();
  // All steps share one capture, so the lines are looked for anywhere in it and their order is not
  // checked.
  for (const char* line : {"[MAIN] Ovx white balance will NOT save corrected data",
                           "[MAIN] Ovx white balance will save corrected data",
                           "[MAIN] Ovx white balance brightness NOT correction activated",
                           "[MAIN] Ovx White balance disabled", "[MAIN] Ovx White activated"})
    EXPECT_NE(lines.find(line), std::string::npos) << line;
}

// Changing these options would make loaded calibration data unfit, so the window asks first. By
// then the widget already shows the new value, and on No it has to go back to the old one.
TEST_F(Main_Window_Processing, ADeclinedCalibrationGuardPutsTheWidgetBack) {
  connect({37});
  // The starting values are chosen before any calibration is marked as loaded, so these two
  // changes ask nothing and use up no scripted answer.
  choose(12052, 2);
  choose(12053, 1);
  Capture_State& s = window->capture_state;
  window->calibration_flags.dark_loaded = true;
  window->calibration_flags.dark_active = true;
  s.calibration_mode = 8;
  // The change and the check are functions, so the same loop can drive three different widgets.
  // They capture by reference and run only inside this test.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> restored;
  };
  // Each check looks at the widget and the state together, since putting back just one of them
  // would leave the two in disagreement.
  const std::vector<Case> cases = {
      {"debayer mode", [&] { choose(12052, 0); },
       [&] { return window->m_choice_debayer_mode->GetSelection() == 2 && s.output_mode.load() == 1; }},
      {"16-bit mapping", [&] { choose(12053, 0); },
       [&] { return window->m_choice_16bit_mapping->GetSelection() == 1 && s.mapping_16bit.load() != 0; }},
      {"greyscale", [&] { tick(14000, true); },
       [&] { return !window->m_check_greyscale->GetValue() && !s.greyscale_transform.load(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted for each row, because every change asks once and uses one answer.
    dialogs.script({Dialog_Answer::no});
    c.change();
    EXPECT_TRUE(c.restored());
    EXPECT_TRUE(window->calibration_flags.dark_loaded) << "the calibration stays";
    EXPECT_EQ(s.calibration_mode.load(), 8);
  }
  // One question for each refused change and no more.
  EXPECT_EQ(box_texts("WARNING").size(), cases.size());

  // Yes ends the calibration and the change goes ahead.
  dialogs.script({Dialog_Answer::yes});
  choose(12052, 0);
  EXPECT_EQ(s.output_mode.load(), 2);
  EXPECT_FALSE(window->calibration_flags.dark_loaded);
  // The mode was 8 with the dark frame active and has to change along with the loaded flag, or the
  // state would still call for data that is gone.
  EXPECT_EQ(s.calibration_mode.load(), 6);
  // With nothing loaded nothing is asked.
  choose(12053, 0);
  EXPECT_EQ(s.mapping_16bit.load(), 0);
  // Only the accepted change added a question; the mapping change after it found nothing loaded.
  EXPECT_EQ(box_texts("WARNING").size(), cases.size() + 1);
}

}  // namespace
