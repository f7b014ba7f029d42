// The histogram panel under a real X display, in both render modes, over simulated drawing
// surfaces: its controls before and after a camera, the channel, scale and plot-mode choices,
// "Active" and "Calibration Corrected", the plot width after a resize, and the thread's
// failures, which end in one message box and never hang the GUI.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/tooltip.h>

#include <chrono>
#include <memory>

#include "Display_Test_Support.h"
#include "Histogram_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/Histogram_Engine.h"
#include "display/Orvix_Histogram.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"

using namespace Orvix;
using namespace std::chrono_literals;

namespace {

// The main window's stand-in: counts the layout requests the panel sends up.
class Main_Window : public wxFrame {
 public:
  Main_Window() : wxFrame(nullptr, wxID_ANY, "histogram", wxPoint(0, 0), wxDefaultSize) {
    // Command events climb from a child to its parents, so what the panel sends under this id can
    // be counted in the frame.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { ++layout_requests; }, ID_HISTOGRAM_DISABLED);
  }
  int layout_requests = 0;
};

// A window without a tooltip gives an empty string, which spares the tests a null check.
std::string tip(wxWindow* window) {
  wxToolTip* t = window->GetToolTip();
  return t ? std::string(t->GetTip().utf8_str()) : std::string();
}

std::vector<std::string> entries(wxChoice* choice) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    out.emplace_back(choice->GetString(i).utf8_str());
  return out;
}

// Runs each test once with the software renderer (false) and once with OpenGL (true). connect()
// brings up a histogram; the controls are then worked through events, and `records` tells how many
// engines were built.
class Histogram_Panel_Test : public ::testing::TestWithParam<bool> {
 protected:
  bool gl() const { return GetParam(); }

  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs; that is why it checks
    // `window` for null.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    settings.path = test_home() + "/data";
    settings.run_folder = "/2024-05-06";
    settings.prefix = "Jupiter";
    settings.timestamp_toggle = false;
    mode = gl() ? 1 : 0;
    // wxWidgets owns windows made with new: destroying the frame deletes the panel with it, so
    // neither is deleted by hand.
    window = new Main_Window;
    window->SetClientSize(300, 260);
    panel = new Orvix_Histogram(window, &state, &settings, &mode, &restart_pending);
    // The panel asks for a back end each time it builds an engine, so the length of `records` is
    // the number of engines built so far, failed ones included.
    panel->set_backend_factory([this] {
      auto [record, backend] = make_sim_backend();
      record->set_surface({300, 130});
      if (prepare) prepare(*record);
      records.push_back(record);
      return std::unique_ptr<Render_Backend>(std::move(backend));
    });
    window->Show();
    pump_events(50ms);
    processor.set_frame_size(block_frame_width, block_frame_height, 1);
    source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
  }

  void TearDown() override {
    // Destroy() on a top-level window puts off the deletion until the event loop is idle, so
    // events have to be pumped before the fixture's members go away.
    if (window) window->Destroy();
    pump_events(20ms);
  }

  // The controls are found by id, and the static_cast relies on that id belonging to a control of
  // this class.
  wxChoice* channel_choice() {
    return static_cast<wxChoice*>(panel->FindWindow(Orvix_Histogram::id_channel_choice));
  }
  wxChoice* mode_choice() {
    return static_cast<wxChoice*>(panel->FindWindow(Orvix_Histogram::id_mode_choice));
  }
  wxButton* button() {
    return static_cast<wxButton*>(panel->FindWindow(Orvix_Histogram::id_plot_mode_button));
  }
  wxCheckBox* active() {
    return static_cast<wxCheckBox*>(panel->FindWindow(Orvix_Histogram::id_active_check));
  }
  wxCheckBox* corrected() {
    return static_cast<wxCheckBox*>(panel->FindWindow(Orvix_Histogram::id_corrected_check));
  }
  // The canvas, or the child panel SDL draws into (the histogram panel bears the same name).
  wxWindow* plot_area() {
    for (wxWindow* child : panel->GetChildren())
      if (child->GetName() == (gl() ? "GLCanvas" : "panel")) return child;
    return nullptr;
  }

  // Setting a control's value from code sends no event in wxWidgets, so the tests send it
  // themselves. ProcessEvent() runs the handlers before it returns, and their direct effects can
  // be checked on the next line.
  static void send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetInt(value);
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
  }
  // The selection is set before the event goes out, so a handler finds the same position in the
  // control and in the event.
  void choose(wxChoice* choice, int position) {
    choice->SetSelection(position);
    send(choice, wxEVT_CHOICE, position);
  }
  void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    send(box, wxEVT_CHECKBOX, on);
  }
  void click() { send(button(), wxEVT_BUTTON, 0); }

  // The connected colour camera's histogram running.
  void connect(uint16_t colour_mode = 2, int display_channels = 3) {
    source.display_channels = display_channels;
    panel->set_camera(&source, &processor);
    panel->set_colour_mode(colour_mode);
    panel->restart();
    ASSERT_NE(panel->engine(), nullptr);
    ASSERT_TRUE(panel->engine()->started());
  }

  std::vector<Dialog_Request> histogram_boxes() {
    std::vector<Dialog_Request> out;
    for (const auto& r : dialogs.requests())
      if (r.caption == "Histogram Error") out.push_back(r);
    return out;
  }

  // Collects the message boxes as requests, so a test can read them without anyone having to close
  // a window.
  Scripted_Dialogs dialogs;
  Capture_State state;
  User_Settings settings;
  std::atomic<int32_t> mode{0};
  bool restart_pending = true;  // the main window's flag of a restart still to come
  Test_Frame_Source source;
  tis_Processor processor;
  std::function<void(Sim_Render_Record&)> prepare;
  // Held by shared_ptr, so a record can still be read after its engine and back end are gone.
  std::vector<std::shared_ptr<Sim_Render_Record>> records;
  // Set to null by a test that destroys the window itself, so that TearDown does not do it again.
  Main_Window* window = nullptr;
  Orvix_Histogram* panel = nullptr;
};

}  // namespace

TEST_P(Histogram_Panel_Test, WithoutACameraOnlyTheControlsAreThere) {
  EXPECT_TRUE(active()->GetValue());
  EXPECT_FALSE(active()->IsEnabled());
  EXPECT_FALSE(channel_choice()->IsEnabled());
  EXPECT_FALSE(mode_choice()->IsEnabled());
  EXPECT_FALSE(button()->IsEnabled());
  EXPECT_FALSE(corrected()->IsEnabled());
  // rfind() with position 0 looks at the beginning alone, so a result of 0 means "starts with this
  // text".
  EXPECT_EQ(tip(corrected())
                .rfind("Calibration corrected histogram.\n\nNOTE: This option is "
                       "disabled because calibration is not active.",
                       0),
            0u);
  EXPECT_EQ(button()->GetLabel(), "Blend");
  EXPECT_EQ(entries(mode_choice()), (std::vector<std::string>{"Logarithmic", "Linear"}));
  EXPECT_EQ(mode_choice()->GetSelection(), 1);
  ASSERT_NE(plot_area(), nullptr);
  EXPECT_EQ(plot_area()->GetMinSize().y, 130);
  panel->restart();  // no camera yet: nothing starts
  EXPECT_EQ(panel->engine(), nullptr);
  // Not even a drawing surface was asked for.
  EXPECT_TRUE(records.empty());
}

TEST_P(Histogram_Panel_Test, AColourStreamStartsInBlendAndCyclesFourPlotModes) {
  connect();
  // Kept to compare with the pointer after the clicks: a plot mode is changed in the running
  // engine, without a new one.
  Histogram_Engine* engine = panel->engine();
  EXPECT_EQ(entries(channel_choice()),
            (std::vector<std::string>{"RGB", "Luminance", "RGB AVG", "R", "G", "B"}));
  EXPECT_EQ(channel_choice()->GetSelection(), 0);
  EXPECT_EQ(engine->get_channel(), channel_rgb);
  EXPECT_EQ(engine->get_scale(), scale_linear_code);
  EXPECT_EQ(button()->GetLabel(), "Blend");
  EXPECT_EQ(engine->get_plot_mode(), plot_mode_blend);
  EXPECT_TRUE(channel_choice()->IsEnabled());
  EXPECT_TRUE(button()->IsEnabled());
  EXPECT_TRUE(active()->IsEnabled());
  EXPECT_TRUE(plot_area()->IsShown());
  // The cycle starts from Blend, so the first click gives Fill; the fifth shows that it closes.
  const std::pair<const char*, int> cycle[] = {{"Fill", plot_mode_fill},
                                               {"Outline", plot_mode_outline},
                                               {"Mix", plot_mode_mix},
                                               {"Blend", plot_mode_blend},
                                               {"Fill", plot_mode_fill}};
  for (const auto& [label, code] : cycle) {
    click();
    EXPECT_EQ(button()->GetLabel(), label);
    EXPECT_EQ(panel->engine()->get_plot_mode(), code);
  }
  EXPECT_EQ(panel->engine(), engine) << "the plot mode keeps the engine";
  EXPECT_EQ(records.size(), 1u);
}

TEST_P(Histogram_Panel_Test, ChannelAndScaleChoicesReplaceTheEngine) {
  connect();
  choose(channel_choice(), 1);  // "Luminance"
  ASSERT_EQ(records.size(), 2u) << "a new engine";
  EXPECT_EQ(panel->engine()->get_channel(), channel_luminance);
  // RGB was in Blend, which a single plotted channel does not offer, so the label falls back to
  // Fill.
  EXPECT_EQ(button()->GetLabel(), "Fill") << "two modes for one channel";
  click();
  EXPECT_EQ(button()->GetLabel(), "Outline");
  EXPECT_EQ(panel->engine()->get_plot_mode(), plot_mode_outline);
  click();
  EXPECT_EQ(button()->GetLabel(), "Fill");
  // The positions follow the entries of the choice, in which 0 is "RGB" and 1 is "Luminance".
  const std::pair<int, int> positions[] = {
      {2, channel_rgb_average}, {3, channel_red}, {4, channel_green}, {5, channel_blue}};
  for (const auto& [position, code] : positions) {
    choose(channel_choice(), position);
    EXPECT_EQ(panel->engine()->get_channel(), code);
  }
  EXPECT_TRUE(state.histogram_new_data.load() || panel->engine()->started());
  choose(mode_choice(), 0);
  EXPECT_EQ(panel->engine()->get_scale(), scale_logarithmic_code);
  // One engine from connect(), one for Luminance, four from the loop and one for the scale make
  // seven.
  EXPECT_EQ(records.size(), 7u);
  // A restart by the main window keeps the choices.
  panel->restart();
  EXPECT_EQ(channel_choice()->GetSelection(), 5);
  EXPECT_EQ(panel->engine()->get_channel(), channel_blue);
  EXPECT_EQ(panel->engine()->get_scale(), scale_logarithmic_code);
}

TEST_P(Histogram_Panel_Test, SingleChannelStreamsOfferOneEntry) {
  struct Row {
    uint16_t colour_mode;
    const char* entry;
    const char* tip_start;
  };
  // With a single display channel the colour mode decides the entry and its tip. Mode 2 is also
  // the mode of the colour tests; there three display channels give the six entries.
  const Row rows[] = {
      {2, "GREY", ""},
      {3, "UDB", "Single channel showed because the output stream is not being debayered."},
      {4, "Grey", "Single channel showed because the output stream is being mapped to greyscale."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    connect(row.colour_mode, 1);
    EXPECT_EQ(entries(channel_choice()), (std::vector<std::string>{row.entry}));
    // The empty start of the first row matches any tip, so that row does not check the text.
    EXPECT_EQ(tip(channel_choice()).rfind(row.tip_start, 0), 0u) << tip(channel_choice());
    EXPECT_EQ(panel->engine()->get_channel(), channel_single);
    EXPECT_EQ(button()->GetLabel(), "Fill");
    // Two clicks lead back to Fill in a cycle of two; in the colour cycle they would lead from
    // Fill to Mix.
    click();
    click();
    EXPECT_EQ(button()->GetLabel(), "Fill") << "Outline and Fill only";
    panel->stop();
  }
  Log_Capture log;
  // Not one of the modes in the table above; it is answered with a log line.
  panel->set_colour_mode(7);
  EXPECT_EQ(count_of(log.take(), "[HISTOGRAM_UI] Set histogram error"), 1u);
}

TEST_P(Histogram_Panel_Test, ActiveSwitchesTheHistogramOffAndOn) {
  connect();
  tick(active(), false);
  EXPECT_EQ(panel->engine(), nullptr);
  EXPECT_FALSE(plot_area()->IsShown());
  EXPECT_TRUE(active()->IsEnabled()) << "only Active stays enabled";
  EXPECT_FALSE(channel_choice()->IsEnabled());
  EXPECT_FALSE(button()->IsEnabled());
  EXPECT_FALSE(corrected()->IsEnabled());
  // The request reaches the frame through the event loop, so it is waited for instead of being
  // read at once.
  ASSERT_TRUE(pump_until([&] { return window->layout_requests == 1; }))
      << "the main window lays its controls out again";
  tick(active(), true);
  ASSERT_NE(panel->engine(), nullptr);
  EXPECT_EQ(records.size(), 2u);
  EXPECT_TRUE(plot_area()->IsShown());
  EXPECT_TRUE(channel_choice()->IsEnabled());
  EXPECT_TRUE(pump_until([&] { return window->layout_requests == 2; }));
  // The camera goes.
  panel->stop();
  // Without a camera Active is disabled as well, unlike after a click on it, when it must stay
  // usable to switch the histogram back on.
  panel->deactivate();
  EXPECT_FALSE(active()->IsEnabled());
  EXPECT_FALSE(active()->GetValue());
  EXPECT_EQ(panel->engine(), nullptr);
}

TEST_P(Histogram_Panel_Test, EveryEngineStartClearsTheMainWindowsRestartFlag) {
  panel->restart();
  EXPECT_TRUE(restart_pending) << "no camera, nothing started";
  connect();
  EXPECT_FALSE(restart_pending);
  // The ways to a new engine: another channel, a scale choice, Active off and on, and a restart
  // from outside. The scale chosen is "Linear", which is already selected, so choosing the current
  // entry starts an engine too.
  const std::function<void()> starts[] = {
      [&] { choose(channel_choice(), 3); },  // the engine is replaced
      [&] { choose(mode_choice(), 1); },
      [&] {
        tick(active(), false);
        EXPECT_TRUE(restart_pending) << "a stop is no start";
        tick(active(), true);
      },
      [&] { panel->restart(); },
  };
  for (const auto& start : starts) {
    // Raised again before each way, as the start before has cleared it.
    restart_pending = true;
    start();
    EXPECT_FALSE(restart_pending);
  }
}

TEST_P(Histogram_Panel_Test, CalibrationCorrectedFollowsTheCalibrationMode) {
  connect();
  // Mode 8 forces the box on and locks it. Below, mode 11 leaves it free and showing
  // `histogram_enabled`, and mode 6 forces it off and locks it.
  state.calibration_mode = 8;
  panel->update_calibration_option();
  EXPECT_TRUE(corrected()->GetValue());
  EXPECT_FALSE(corrected()->IsEnabled());
  EXPECT_EQ(tip(corrected()),
            "Calibration Corrected Histogram.\n\nThis option is automatically "
            "activated when using full calibration.");
  // Both values are tried so that the box is seen to follow the flag and not to keep the tick left
  // by mode 8.
  for (bool flag : {false, true}) {
    state.calibration_mode = 11;
    state.histogram_enabled = flag;
    panel->update_calibration_option();
    EXPECT_TRUE(corrected()->IsEnabled());
    EXPECT_EQ(corrected()->GetValue(), flag);
  }
  state.histogram_new_data = false;
  tick(corrected(), false);
  EXPECT_FALSE(state.histogram_enabled.load()) << "the capture engine hands the plain frame";
  EXPECT_TRUE(state.histogram_new_data.load() || records.back()->presents.load() > 0);
  state.calibration_mode = 6;
  panel->update_calibration_option();
  EXPECT_FALSE(corrected()->IsEnabled());
  EXPECT_FALSE(corrected()->GetValue());
}

TEST_P(Histogram_Panel_Test, AResizeReachesTheEngineAfterTheTimerWithAtMost500) {
  connect();
  const int before = panel->engine()->plot_width();
  // Under OpenGL the reported plot width leaves out 15 pixels of the panel; under the software
  // renderer it is the panel's full width.
  EXPECT_EQ(before, gl() ? panel->GetSize().x - 15 : panel->GetSize().x);
  window->SetClientSize(800, 260);
  // The new width arrives with a timer event, so the loop has to be pumped until it does.
  ASSERT_TRUE(pump_until([&] { return panel->engine()->plot_width() != before; }));
  EXPECT_EQ(panel->GetSize().x, 800);
  // The panel is 800 wide, but the width passed on is cut to 500; OpenGL then takes off its 15 and
  // reports 485.
  EXPECT_EQ(panel->engine()->plot_width(), gl() ? 485 : 500);
}

TEST_P(Histogram_Panel_Test, AThreadFailureShowsOneBoxAndClearsActive) {
  prepare = [](Sim_Render_Record& r) {
    r.fail_open = true;
    r.error = "no surface";
  };
  // connect() is not used, because it requires an engine that has started.
  source.display_channels = 3;
  panel->set_camera(&source, &processor);
  panel->set_colour_mode(2);
  panel->restart();  // the wait ends with the thread
  ASSERT_TRUE(pump_until([&] { return !histogram_boxes().empty(); }));
  // Time for a second box to arrive, should the failure be reported twice.
  pump_events(100ms);
  const auto boxes = histogram_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  // The OpenGL set-up reports a text of its own; the software one passes on the error of the
  // surface.
  const std::string text = gl() ? "Unable to set the current gl context" : "no surface";
  EXPECT_EQ(boxes[0].text,
            "The histogram engine has encountered a critical error and has been disabled.\n\n" +
                text + "\n\nPlease try restarting the software or operate without a histogram.");
  EXPECT_FALSE(active()->GetValue());
  EXPECT_EQ(panel->engine(), nullptr);
  EXPECT_GE(window->layout_requests, 1);
  // The next surface opens normally, so ticking Active has to bring up a second engine after the
  // failed one.
  prepare = nullptr;
  tick(active(), true);  // a new try
  ASSERT_NE(panel->engine(), nullptr);
  EXPECT_EQ(records.size(), 2u);
}

TEST_P(Histogram_Panel_Test, ASurfaceThatNeverAnswersDoesNotHangTheStart) {
  // The surface's opening is held back until the flag is lowered, so the engine's thread neither
  // starts nor fails for now.
  prepare = [](Sim_Render_Record& r) { r.hold_open = true; };
  panel->set_start_timeout(300ms);
  source.display_channels = 3;
  panel->set_camera(&source, &processor);
  panel->set_colour_mode(2);
  const auto begin = std::chrono::steady_clock::now();
  panel->restart();
  // The start gives up after its own time-out; the bound only tells a hang from a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3min);
  EXPECT_EQ(panel->engine(), nullptr);
  EXPECT_TRUE(restart_pending) << "an engine that never came up did not start";
  ASSERT_TRUE(pump_until([&] { return !histogram_boxes().empty(); }));
  EXPECT_NE(histogram_boxes()[0].text.find("did not start within"), std::string::npos);
  EXPECT_FALSE(active()->GetValue());
  // The thread left behind ends by itself once the surface answers, and posts nothing.
  std::shared_ptr<Sim_Render_Record> left = records.at(0);
  left->hold_open = false;
  // Waiting for the back end to go shows that the thread came to its end, and keeps it from
  // running on into the next test.
  ASSERT_TRUE(pump_until([&] { return left->destroyed.load(); }));
  pump_events(100ms);
  // Still the one box of the time-out: neither the late opening nor the end of the thread adds
  // another.
  EXPECT_EQ(histogram_boxes().size(), 1u);
}

TEST_P(Histogram_Panel_Test, AFailedSaveIsShownAndTheHistogramRunsOn) {
  // Changed before connect(), while no engine thread can be reading the settings.
  settings.run_folder = "/missing";
  connect();
  state.save_histogram = true;
  ASSERT_TRUE(pump_until([&] { return !histogram_boxes().empty(); }));
  const auto boxes = histogram_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Unable to save the histogram data, the exact error is detailed "
                                "below.\n\n",
                                0),
            0u);
  EXPECT_NE(panel->engine(), nullptr);
  EXPECT_TRUE(active()->GetValue());
  // Further drawings beyond this count prove that the loop survived the failed save.
  const int presents = records.back()->presents.load();
  ASSERT_TRUE(pump_until([&] { return records.back()->presents.load() > presents + 2; }));
}

TEST_P(Histogram_Panel_Test, ClosingTheWindowStopsARunningHistogram) {
  connect();
  // Our own reference, as the panel and its engine are about to be destroyed.
  std::shared_ptr<Sim_Render_Record> record = records.back();
  window->Destroy();
  window = nullptr;
  // The frame is deleted while these events are handled, and the panel's destructor has to end the
  // running thread in that time.
  pump_events(50ms);
  EXPECT_TRUE(record->destroyed.load()) << "the thread was joined and the engine dropped";
  EXPECT_GE(record->closes.load(), 1);
}

// The suffix of the test names comes from the parameter: false gives "Sdl" and true gives
// "OpenGl".
INSTANTIATE_TEST_SUITE_P(RenderModes, Histogram_Panel_Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGl" : "Sdl"; });
