// Realtime calibration from the main window: the calibration menu's refusals and questions
// before the dialog, what the dialog is given, the menu, flip buttons and status field after
// it, the realtime items, and the guards other options call. The dialog itself is stood in
// for at the dialog seam, which writes the calibration record as the dialog would.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/splash.h>
#include <wx/statusbr.h>

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/Camera_Types.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "engine/capture/Video_Engine.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Calibration_Menu.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"

namespace {

namespace fs = std::filesystem;

// An engine that never streams: the calibration engine is all the window uses of it here.
class Idle_Engine : public Orvix::Video_Engine {
 public:
  // The engine keeps a pointer to the window's own capture state, not a copy, so what a test
  // writes to window->capture_state is what the engine sees. The state therefore has to outlive
  // the engine.
  explicit Idle_Engine(Capture_State* state) {
    capture_state = state;
    width = 4;
    height = 2;
  }
  int32_t run_capture_loop() override { return 0; }
  void calculate_colour_mode() override {}
};

// The camera the tests put behind the window. Its pattern is a public field so that a test can
// compare it with what the window shows.
class Calibration_Camera : public Orvix::Placeholder_Processor {
 public:
  // A thousand exposure units make one millisecond, so a capture_state.exposure of 20 * 1000
  // stands for 20 ms. The tests that set an exposure in milliseconds multiply by the same 1000.
  int32_t exposure_units_per_ms() override { return 1000; }
  int32_t get_bayer_pattern() override { return pattern; }
  // The value 2 differs both from the pattern 1 that the debayer test chooses by hand and from the
  // 0 put in force when "Auto" is cleared, so a selection of 2 can only have come from the camera.
  int32_t pattern = 2;
};

// The two warnings kept in full are compared as whole strings, so a change of wording in the
// window must be repeated here.
const std::string raw_text =
    "Realtime Calibration is not supported when saving RAW data.\n\nYou will only be able to save calibration "
    "frames which can be used during post-processing.";
const std::string dslr_text =
    "Realtime calibration is not currently supported for DSLR cameras.\n\nYou will only be able to save "
    "calibration frames which can be used during post-processing.";
// Only the openings of these two messages are held. They are matched with rfind(start, 0), which
// looks at position 0 alone and so means "begins with"; later wording can change without failing a
// test.
const std::string exposure_text_start = "The exposure slider within the calibration frames UI does not";
const std::string in_use_text_start = "You are currently using the realtime calibration feature.";

// Each test gets a new window and a scripted answer for its dialogs. A test normally calls
// connect() first, sets the state it needs, sends a menu event and then reads opened, boxes() and
// the window's fields.
class Main_Window_Calibration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, but gtest still runs TearDown, which then hands
    // close_main_window the null pointer that window starts with.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data");
    window = new UI__Orvix_Capture("Orvix Capture (calibration)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    pump_events();
    // The handler runs inside the window's modal call. It copies the request because the tests
    // read it after that call has returned, and it writes the flags through the request's pointer,
    // as the window looks at them next.
    dialogs.on_modal("UI__Calibration_Frames", [this](const std::any& arguments) {
      auto* request = std::any_cast<Calibration_Dialog_Request*>(arguments);
      opened.push_back(*request);
      // The request holds only a pointer to the state, so reading flip_mode from it later would
      // give the value of that later moment. Sampling it here shows whether the flip was cleared
      // before the dialog opened.
      flip_at_open.push_back(request->state->flip_mode.load());
      if (dialog_result) dialog_result(*request->flags);
      return 0;
    });
  }
  // wxWidgets deletes a closed top-level window from its event handling, so the events are pumped
  // once more before the next test builds its own window.
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  // Puts a camera and an engine straight into the window, without the connection dialog and
  // without starting a capture thread. It may be called again in one test: the old processor and
  // engine are replaced and the exposure, raw and output settings return to their starting values.
  // The returned reference is good only until the next call.
  Calibration_Camera& connect(uint16_t kind = Orvix::kind_ktr) {
    auto camera = std::make_unique<Calibration_Camera>();
    // The reference is taken before the move, because camera is null once the window owns the
    // processor.
    Calibration_Camera& c = *camera;
    c.set_camera_kind(kind);
    window->processor = std::move(camera);
    window->camera_kind = kind;
    window->camera_connected = true;
    window->engine = std::make_unique<Idle_Engine>(&window->capture_state);
    window->capture_state.exposure = 20 * 1000;
    window->capture_state.raw_bayer = false;
    window->capture_state.output_mode = 2;
    return c;
  }

  // ProcessWindowEvent runs the handler before it returns, so any boxes and the calibration dialog
  // have come and gone when menu() ends and the results can be checked without pumping.
  void menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  // Check() changes the tick without sending an event, so the event is sent by hand afterwards. It
  // carries no checked value, which means the window has to read the tick from the menu item
  // itself, and the tick must be set first.
  void tick_item(int id, bool on) {
    window->GetMenuBar()->FindItem(id)->Check(on);
    menu(id);
  }
  wxMenuItem* item(int id) const { return window->GetMenuBar()->FindItem(id); }
  std::string status(int field) const { return narrow(window->m_status_bar->GetStatusText(field)); }
  std::vector<Dialog_Request> boxes() const { return dialogs.requests(); }
  // SetSelection() sends no event either, so the choice is set and then announced, with the
  // selection also in the event as wxWidgets would put it.
  void choose(int id, int selection) {
    auto* choice = dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window));
    choice->SetSelection(selection);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetInt(selection);
    window->ProcessWindowEvent(event);
  }
  // Gives the window its masters through the dialog, not by writing calibration_flags, so that the
  // refresh after the dialog runs as well. The "load master dark" item is used because it raises
  // no exposure notice. The result function is removed at the end, and later dialogs then leave
  // the flags as they find them.
  void load(bool flat, bool dark, bool flat_active, bool dark_active) {
    dialog_result = [=](Calibration_Flags& f) {
      f.flat_loaded = flat;
      f.dark_loaded = dark;
      f.flat_active = flat_active;
      f.dark_active = dark_active;
    };
    menu(Primary_Id::menu_load_master_dark);
    dialog_result = nullptr;
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
  std::vector<Calibration_Dialog_Request> opened;
  // Runs parallel to opened: entry i is the flip mode at the moment the dialog of opened[i] came
  // up.
  std::vector<int32_t> flip_at_open;
  // Plays what the user does in the dialog. While it is empty the dialog changes no flag.
  std::function<void(Calibration_Flags&)> dialog_result;
};

TEST_F(Main_Window_Calibration, TheOpenerRefusesInOrderAndWarnsBeforeOpening) {
  struct Case {
    const char* name;
    bool capture_dialog, dslr_busy;
    uint16_t kind;
    bool raw;
    int32_t output;
    std::vector<std::string> texts;  // the boxes, in order
    std::optional<bool> refused;     // the dialog's realtime-refused flag; none: not opened
  };
  // The first two rows leave the later conditions true as well, so a single box proves the order
  // of the checks. Raw data alone does not bring the raw warning: with output 1 it does, while the
  // last row has raw data with output 2 and gets no box.
  const std::vector<Case> cases = {
      {"capture dialog open", true, true, Orvix::kind_dslr, true, 0,
       {"Please close the capture dialog before using this option"}, {}},
      {"DSLR exposure", false, true, Orvix::kind_dslr, true, 0,
       {"Cannot invoke this option with a DSLR exposure currently in progress."}, {}},
      {"DSLR saving raw: the first matching warning only", false, false, Orvix::kind_dslr, true, 0, {raw_text}, true},
      {"raw data shown in colour", false, false, Orvix::kind_ktr, true, 1, {raw_text}, true},
      {"DSLR", false, false, Orvix::kind_dslr, false, 2, {dslr_text}, true},
      {"DSLR with RGB output of raw data", false, false, Orvix::kind_dslr, true, 2, {dslr_text}, true},
      {"a streaming camera", false, false, Orvix::kind_ktr, true, 2, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    connect(c.kind);
    window->m_capture_dialog_open = c.capture_dialog;
    window->dslr_exposure_busy = c.dslr_busy;
    window->capture_state.raw_bayer = c.raw;
    window->capture_state.output_mode = c.output;
    // The lists of boxes and openings grow through the whole loop, so each row counts from the
    // sizes it started with.
    const size_t before_boxes = boxes().size(), before_opened = opened.size();
    menu(Primary_Id::menu_capture_dark);
    std::vector<std::string> texts;
    for (size_t i = before_boxes; i < boxes().size(); ++i) {
      texts.push_back(boxes()[i].text);
      EXPECT_EQ(boxes()[i].caption, "Warning");
      EXPECT_EQ(boxes()[i].icon, Dialog_Icon::exclamation);
    }
    EXPECT_EQ(texts, c.texts);
    // This tests whether refused holds a value, not what the value is. The streaming camera holds
    // false and still counts one opening, while an empty optional counts none.
    EXPECT_EQ(opened.size(), before_opened + (c.refused ? 1 : 0));
    if (c.refused && opened.size() > before_opened) { EXPECT_EQ(opened.back().realtime_refused, *c.refused); }
  }
}

TEST_F(Main_Window_Calibration, TheDialogGetsThePartsArguments) {
  connect();
  // The state holds 5,000,000,000,000 units, which divided by 1000 gives 5,000,000,000 ms. Cut to
  // 32 bits that would become 705,032,704, so the comparison below would notice it.
  window->capture_state.exposure = int64_t{5'000'000'000} * 1000;  // 5e9 ms: beyond 32 bits
  menu(Primary_Id::menu_load_master_flat);
  ASSERT_EQ(opened.size(), 1u);
  // The reference points into the vector, and the menu calls further down add to that vector and
  // may move its elements. It must not be read after them.
  const Calibration_Dialog_Request& d = opened[0];
  EXPECT_EQ(d.parent, window);
  EXPECT_EQ(d.title, "Calibration Frames");
  EXPECT_EQ(d.settings_folder, window->user_settings.path);
  // The dialog gets the address of the window's own flags, so whatever it writes is in the window
  // without being copied back. The same holds for the processor, engine and state.
  EXPECT_EQ(d.flags, &window->calibration_flags);
  EXPECT_EQ(d.processor, window->processor.get());
  EXPECT_EQ(d.engine, window->engine.get());
  EXPECT_EQ(d.state, &window->capture_state);
  EXPECT_EQ(d.exposure_ms, int64_t{5'000'000'000}) << "the exposure is never cut to 32 bits";
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(d.load, 1);
  EXPECT_EQ(d.camera_kind, Orvix::kind_ktr);
  EXPECT_FALSE(d.realtime_refused);
  EXPECT_TRUE(static_cast<bool>(d.show)) << "the real dialog can be shown from the record";
  menu(Primary_Id::menu_capture_bias);
  menu(Primary_Id::menu_capture_flats);
  menu(Primary_Id::menu_load_master_dark);
  ASSERT_EQ(opened.size(), 4u);
  // The first number tells the frames apart (0 flats, 1 darks, 2 bias) and the second is 1 for
  // loading a master and 0 for capturing, so "load master flat" above is 0 and 1.
  EXPECT_EQ(std::pair(opened[1].kind, opened[1].load), std::pair(2, 0));
  EXPECT_EQ(std::pair(opened[2].kind, opened[2].load), std::pair(0, 0));
  EXPECT_EQ(std::pair(opened[3].kind, opened[3].load), std::pair(1, 1));
}

TEST_F(Main_Window_Calibration, TheExposureNoticeOnlyAbove1000MsWhenCapturingFlatsOnANonDslr) {
  struct Case {
    int menu_id;
    uint16_t kind;
    int64_t ms;
    bool notice;
  };
  // Around the one row that gives the notice, the others change one condition or more: 1000 ms is
  // still quiet and 1001 ms is not. Only the first row names Case, because the element type of the
  // list is deduced from it.
  for (const Case& c : {Case{Primary_Id::menu_capture_flats, Orvix::kind_ktr, 1000, false},
                        {Primary_Id::menu_capture_flats, Orvix::kind_ktr, 1001, true},
                        {Primary_Id::menu_load_master_flat, Orvix::kind_ktr, 1001, false},
                        {Primary_Id::menu_capture_dark, Orvix::kind_ktr, 1001, false},
                        {Primary_Id::menu_load_master_dark, Orvix::kind_ktr, 5000, false},
                        {Primary_Id::menu_capture_bias, Orvix::kind_ktr, 1001, false},
                        {Primary_Id::menu_capture_flats, Orvix::kind_dslr, 1001, false}}) {
    SCOPED_TRACE(std::to_string(c.menu_id) + " " + std::to_string(c.ms));
    connect(c.kind);
    // This has to follow connect(), which sets the exposure back to 20 ms.
    window->capture_state.exposure = c.ms * 1000;
    const size_t before = boxes().size();
    menu(c.menu_id);
    int notices = 0;
    // Boxes are picked by their opening words because the DSLR row also raises its own warning,
    // which must not be counted as the notice.
    for (size_t i = before; i < boxes().size(); ++i)
      if (boxes()[i].text.rfind(exposure_text_start, 0) == 0) {
        ++notices;
        EXPECT_EQ(boxes()[i].caption, "Warning");
        EXPECT_EQ(boxes()[i].icon, Dialog_Icon::information);
      }
    EXPECT_EQ(notices, c.notice ? 1 : 0);
  }
  EXPECT_EQ(opened.size(), 7u) << "the notice never stops the dialog";
}

TEST_F(Main_Window_Calibration, AFlippedStreamAsksFirst) {
  connect();
  // No: the dialog opens with realtime refused, only the ticks go.
  window->capture_state.flip_mode = 1;
  window->calibration_flags.flat_loaded = window->calibration_flags.flat_active = true;
  item(Primary_Id::menu_apply_flat_live)->Enable(true);
  item(Primary_Id::menu_apply_flat_live)->Check(true);
  dialogs.script({Dialog_Answer::no});
  dialog_result = [](Calibration_Flags&) {};
  menu(Primary_Id::menu_capture_dark);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].realtime_refused);
  EXPECT_EQ(flip_at_open[0], 1);
  EXPECT_EQ(boxes().at(0).caption, "WARNING");
  EXPECT_EQ(boxes().at(0).icon, Dialog_Icon::question);
  EXPECT_EQ(boxes().at(0).text.rfind("Warning\n\nYour video stream is currently flipped.", 0), 0u);

  // Yes: the flip is cleared and the capture thread re-selects the pattern before the dialog.
  window->calibration_flags = {};
  // Cleared so that the 41 read below can only come from this menu call. No capture thread runs in
  // this fixture, so nothing takes the value away before the test sees it.
  window->capture_state.pending_control = 0;
  dialogs.script({Dialog_Answer::yes});
  menu(Primary_Id::menu_capture_dark);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_FALSE(opened[1].realtime_refused);
  EXPECT_EQ(flip_at_open[1], 0);
  EXPECT_EQ(window->capture_state.pending_control.load(), 41);

  // The realtime items ask too; No removes both ticks and leaves the mode.
  window->calibration_flags.flat_loaded = window->calibration_flags.dark_loaded = true;
  window->capture_state.flip_mode = 2;
  // A marker: had the handler gone on with both items ticked, the mode would have become 9 or 12,
  // depending on the target.
  window->capture_state.calibration_mode = 7;
  item(Primary_Id::menu_apply_flat_live)->Enable(true);
  item(Primary_Id::menu_apply_dark_live)->Enable(true);
  item(Primary_Id::menu_apply_dark_live)->Check(true);
  dialogs.script({Dialog_Answer::no});
  tick_item(Primary_Id::menu_apply_flat_live, true);
  EXPECT_FALSE(item(Primary_Id::menu_apply_flat_live)->IsChecked());
  EXPECT_FALSE(item(Primary_Id::menu_apply_dark_live)->IsChecked());
  EXPECT_EQ(window->capture_state.calibration_mode.load(), 7);
  EXPECT_TRUE(window->calibration_flags.flat_loaded);
}

TEST_F(Main_Window_Calibration, AfterTheDialogMenuFlipButtonsAndStatusFollowTheMasters) {
  connect();
  struct Case {
    bool flat, dark, flat_active, dark_active;
    const char* status;
  };
  // The first row matters most: a master that is loaded but not active gives the status NONE and
  // still disables the flip buttons. The last row follows one with everything loaded, so it also
  // shows the buttons being enabled again.
  for (const Case& c : {Case{false, true, false, false, "CALIBRATION: NONE"},
                        {false, true, false, true, "CALIBRATION: DARK"},
                        {true, false, true, false, "CALIBRATION: FLAT"},
                        {true, true, true, true, "CALIBRATION: BOTH"},
                        {false, false, false, false, "CALIBRATION: NONE"}}) {
    SCOPED_TRACE(c.status);
    load(c.flat, c.dark, c.flat_active, c.dark_active);
    EXPECT_EQ(item(Primary_Id::menu_apply_flat_live)->IsEnabled(), c.flat);
    EXPECT_EQ(item(Primary_Id::menu_apply_flat_live)->IsChecked(), c.flat_active);
    EXPECT_EQ(item(Primary_Id::menu_apply_dark_live)->IsEnabled(), c.dark);
    EXPECT_EQ(item(Primary_Id::menu_apply_dark_live)->IsChecked(), c.dark_active);
    const bool loaded = c.flat || c.dark;
    for (wxButton* flip : {window->m_button_hflop, window->m_button_vflip}) {
      EXPECT_EQ(flip->IsEnabled(), !loaded);
      EXPECT_EQ(tooltip_of(flip),
                loaded ? "The flip controls are disabled because you have an active realtime calibration" : "");
    }
    EXPECT_EQ(status(4), c.status);
  }
}

TEST_F(Main_Window_Calibration, TheRealtimeItemsWriteTheCalibrationMode) {
  connect();
  load(true, true, false, false);
  struct Case {
    int32_t target;
    bool flat, dark;
    int32_t mode;
    const char* status;
  };
  // The mode is 6 with nothing ticked, plus 1 for flat and 2 for dark, and a further 3 for target
  // 1 when either is ticked. Both with target 1 gives 6 + 1 + 2 + 3 = 12, and dark with target 0
  // gives 6 + 2 = 8.
  for (const Case& c : {Case{1, true, true, 12, "CALIBRATION: BOTH"}, {1, true, false, 10, "CALIBRATION: FLAT"},
                        {1, false, true, 11, "CALIBRATION: DARK"}, {1, false, false, 6, "CALIBRATION: NONE"},
                        {0, true, true, 9, "CALIBRATION: BOTH"}, {0, false, true, 8, "CALIBRATION: DARK"},
                        {0, true, false, 7, "CALIBRATION: FLAT"}, {0, false, false, 6, "CALIBRATION: NONE"}}) {
    SCOPED_TRACE(c.status + std::string(" target ") + std::to_string(c.target));
    window->calibration_flags.target = c.target;
    // The flat tick is set without an event, and only the dark item sends one. The flat results
    // below therefore show that the handler of one item reads both ticks.
    item(Primary_Id::menu_apply_flat_live)->Check(c.flat);
    tick_item(Primary_Id::menu_apply_dark_live, c.dark);
    EXPECT_EQ(window->capture_state.calibration_mode.load(), c.mode);
    EXPECT_EQ(window->calibration_flags.flat_active, c.flat);
    EXPECT_EQ(window->calibration_flags.dark_active, c.dark);
    EXPECT_EQ(status(4), c.status);
    EXPECT_TRUE(window->calibration_flags.flat_loaded && window->calibration_flags.dark_loaded)
        << "unticking keeps the masters";
  }
}

TEST_F(Main_Window_Calibration, TheResetQuestionClearsEverythingOnlyWhenAccepted) {
  connect();
  // The return value says whether the calibration stays: true means the user kept it and the
  // caller has to give up its change, false means the caller may go on.
  EXPECT_FALSE(window->confirm_calibration_reset()) << "nothing loaded: nothing asked";
  EXPECT_TRUE(boxes().empty());

  load(true, true, true, true);
  window->capture_state.calibration_mode = 9;
  // A calibration engine has to exist before the question, so that the No can be seen to keep it
  // and the Yes to drop it.
  ASSERT_NE(window->engine->create_calibration_engine(), nullptr);
  dialogs.script({Dialog_Answer::no});
  EXPECT_TRUE(window->confirm_calibration_reset());
  EXPECT_EQ(boxes().back().caption, "WARNING");
  EXPECT_EQ(boxes().back().icon, Dialog_Icon::question);
  EXPECT_EQ(boxes().back().text.rfind("You are currently using realtime calibration.", 0), 0u);
  EXPECT_TRUE(window->calibration_flags.flat_active);
  EXPECT_EQ(window->capture_state.calibration_mode.load(), 9);
  EXPECT_NE(window->engine->get_calibration_engine(), nullptr);

  dialogs.script({Dialog_Answer::yes});
  EXPECT_FALSE(window->confirm_calibration_reset());
  const Calibration_Flags& f = window->calibration_flags;
  EXPECT_FALSE(f.flat_loaded || f.dark_loaded || f.flat_active || f.dark_active);
  for (int id : {Primary_Id::menu_apply_flat_live, Primary_Id::menu_apply_dark_live}) {
    EXPECT_FALSE(item(id)->IsChecked()) << id;
    EXPECT_FALSE(item(id)->IsEnabled()) << id;
  }
  EXPECT_EQ(window->capture_state.calibration_mode.load(), 6);
  EXPECT_EQ(window->engine->get_calibration_engine(), nullptr);
  EXPECT_EQ(status(4), "CALIBRATION: NONE");
  EXPECT_FALSE(window->m_button_hflop->IsEnabled()) << "the flip buttons wait for the next dialog";
}

TEST_F(Main_Window_Calibration, AStreamChangeIsAbandonedWhenTheCalibrationIsKept) {
  connect();
  load(false, true, false, true);
  dialogs.script({Dialog_Answer::no});
  // With the calibration kept, the restart reports false and the engine object is still in place.
  EXPECT_FALSE(window->restart_stream());
  EXPECT_TRUE(window->calibration_flags.dark_loaded);
  EXPECT_NE(window->engine, nullptr) << "the engine was left running";
}

TEST_F(Main_Window_Calibration, TheDebayerChoicesWarnWhileAMasterIsLoaded) {
  Calibration_Camera& camera = connect();
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  auto* automatic = window->m_check_bayer_auto;
  // The "Auto" row comes last on purpose for the checks after the loop, which look at the state
  // its handler leaves. Its event is sent by hand because SetValue() sends none.
  const std::vector<Case> cases = {
      {"bayer pattern", [&] { choose(Primary_Id::choice_bayer_pattern, 1); }},
      {"debayer algorithm", [&] { choose(Primary_Id::choice_debayer_algorithm, 3); }},
      {"bayer auto", [&] {
         automatic->SetValue(false);
         wxCommandEvent event(wxEVT_CHECKBOX, Primary_Id::check_bayer_auto);
         window->ProcessWindowEvent(event);
       }},
  };
  for (bool loaded : {false, true}) {
    // The flag is written directly, without the dialog, because a loaded master is the only
    // condition the warning depends on here.
    window->calibration_flags.flat_loaded = loaded;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (loaded ? " loaded" : ""));
      const size_t before = boxes().size();
      c.change();
      ASSERT_EQ(boxes().size(), before + (loaded ? 1 : 0));
      if (loaded) {
        EXPECT_EQ(boxes().back().caption, "Warning");
        EXPECT_EQ(boxes().back().text.rfind(in_use_text_start, 0), 0u);
      }
    }
  }
  // The bayer "Auto" box: cleared puts pattern 0 in force and shows the camera's pattern.
  EXPECT_EQ(window->capture_state.bayer_pattern.load(), 0);
  EXPECT_EQ(window->m_choice_bayer_pattern->GetSelection(), camera.pattern);
  EXPECT_FALSE(window->capture_state.bayer_auto.load());
  // Cleared so that finding it true afterwards proves that ticking "Auto" asked for the colour
  // mode to be worked out again.
  window->capture_state.colour_mode_changed = false;
  automatic->SetValue(true);
  wxCommandEvent event(wxEVT_CHECKBOX, Primary_Id::check_bayer_auto);
  window->ProcessWindowEvent(event);
  EXPECT_TRUE(window->capture_state.bayer_auto.load());
  EXPECT_TRUE(window->capture_state.colour_mode_changed.load());
}

}  // namespace
