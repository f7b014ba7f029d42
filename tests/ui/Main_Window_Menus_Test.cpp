// The main window's remaining menu commands under Xvfb: the dialog openers through the dialog
// seam, the frame-lag refusals, the display options, the connection-monitor switch, the reset
// of "Don't show again" choices, the master reset with its restart request and the reset of
// every camera control.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/Version_Check.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A camera whose exposure cancellation and colour format the test sets.
class Reset_Camera : public Orvix::Placeholder_Processor {
 public:
  // Records the flag of every request and answers with cancel_result, so a test can both play a
  // camera that refuses and count how often it was asked.
  bool cancel_exposure(bool flag) override {
    cancels.push_back(flag);
    return cancel_result;
  }
  // With 1000 units per millisecond the tests write an exposure as milliseconds * 1000; 2000 *
  // 1000 stands for 2000 ms.
  int32_t exposure_units_per_ms() override { return 1000; }
  bool is_colour_format() override { return colour; }
  bool cancel_result = true;
  bool colour = false;
  std::vector<bool> cancels;
};

// Every test gets a main window of its own and drives it with synthetic menu and button events,
// while dialogs are answered by the scripted seam. State that outlives a window, namely the
// version check factory and the notice flags, is put back in TearDown.
class Main_Window_Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // Some tests write the settings file, so it is written anew before the window is built.
    save_first_start_settings(test_home() + "/data", false);
    // The factory is shared by all windows and a test may replace it, so the current one is kept
    // for TearDown.
    saved_version_factory = UI__Orvix_Capture::version_check_factory();
    window = new UI__Orvix_Capture("Orvix Capture (menus)");
    // A fatal failure in SetUp keeps the test body from running on a half-built window.
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    window->handler_trace = [this](std::string_view name) { trace.emplace_back(name); };
    pump_events();
  }
  void TearDown() override {
    close_main_window(window);
    // wxWidgets deletes a closed top-level window later, from the event loop, so events are pumped
    // before the next test starts.
    pump_events();
    UI__Orvix_Capture::version_check_factory() = saved_version_factory;
    // The flags are global and one test clears them all. Without this, flag 0, which the menu
    // command does not bring back, would stay off for later tests.
    for (size_t i = 0; i < notice_flags.size(); ++i) notice_flags[i] = true;
  }

  Reset_Camera& attach_camera() {
    auto camera = std::make_unique<Reset_Camera>();
    // The reference is taken before the pointer is moved. The object itself stays where it is, so
    // the reference holds for as long as the window keeps this processor.
    Reset_Camera& c = *camera;
    window->processor = std::move(camera);
    window->camera_connected = true;
    window->camera_kind = 1;
    return c;
  }

  // The event is handled before this returns, so results can be checked at once. It does not
  // toggle the menu item as a real click would: a tick seen afterwards was set by the handler or
  // was there before.
  void menu(int id, bool checked = false) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetInt(checked ? 1 : 0);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  void button(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  wxMenuItem* item(int id) const { return window->GetMenuBar()->FindItem(id); }
  // An item that is not in the menu bar counts as unticked.
  bool checked(int id) const { return item(id) && item(id)->IsChecked(); }
  std::string text(int id) const {
    auto* box = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowById(id, window));
    // "(none)" keeps a missing box apart from an empty one, which the units test expects for an
    // unsupported control.
    return box ? narrow(box->GetValue()) : "(none)";
  }
  Lines captions_of(const std::string& kind) const {
    Lines found;
    for (const Scripted_Request& r : seam.requests_of(kind)) found.push_back(r.request.caption);
    return found;
  }
  Lines texts_of(const std::string& kind) const {
    Lines found;
    for (const Scripted_Request& r : seam.requests_of(kind)) found.push_back(r.request.text);
    return found;
  }

  // As a member it exists before SetUp builds the window and outlives TearDown, so dialogs at
  // either end meet it too.
  Scripted_Dialogs seam;
  UI__Orvix_Capture* window = nullptr;
  UI__Orvix_Capture::Version_Check_Factory saved_version_factory;
  Lines trace;
};

TEST_F(Main_Window_Menus, EachOpenerShowsItsDialogThroughTheSeam) {
  struct Case {
    int id;
    bool is_button;
    const char* dialog;
  };
  // The strings must match the names given to the seam letter for letter, odd spellings included.
  // UI__Options_MISC is listed twice because a menu item and a button both open it.
  const Case cases[] = {
      {10003, false, "UI__Options_1"},        {10004, false, "UI__Options_2"},
      {10005, false, "UI__Options_3"},        {11013, false, "UI_Options_MotionDetect"},
      {10038, false, "UI_Options_Saturatiton"}, {11010, false, "UI_Options_FITS"},
      {11011, false, "UI_Options_SER"},       {11012, false, "UI__Options_AVI"},
      {10023, false, "UI__AboutDialog"},      {10024, false, "UI__AboutSystem_Dialog"},
      {10002, false, "UI__LogWindow"},        {10025, false, "UI__Options_MISC"},
      {12026, true, "UI__Options_MISC"},      {11002, false, "UI__V4L2Buffers_Options"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    const size_t before = seam.modal_names().size();
    c.is_button ? button(c.id) : menu(c.id);
    const Lines names = seam.modal_names();
    // The list grows over the whole loop, so exactly one new entry proves that this command opened
    // one dialog, and back() is then that dialog.
    ASSERT_EQ(names.size(), before + 1);
    EXPECT_EQ(names.back(), c.dialog);
  }
  // This covers 11002 as well, which shows warnings when certain functions are in use; none is
  // switched on here.
  EXPECT_TRUE(seam.requests().empty()) << "no opener showed a box of its own";
}

TEST_F(Main_Window_Menus, TheTimeoutDialogsOkRelabelsTheMonitorItemOnlyAfterOk) {
  // The setting now differs from monitor_enabled, which is still true, so the copy made after OK
  // becomes visible.
  window->monitor_settings.monitor_setting = false;
  seam.script_modal(0);  // cancelled: nothing copied
  menu(10005);
  EXPECT_TRUE(window->monitor_enabled);
  // This dialog reports OK as 1 and not as wxID_OK, which the colour chooser further down returns.
  seam.script_modal(1);
  menu(10005);
  EXPECT_FALSE(window->monitor_enabled);
  EXPECT_EQ(narrow(item(10012)->GetItemLabelText()), "Connection Monitor: Disabled");
}

TEST_F(Main_Window_Menus, SaturationSensitivityTicksTheIndicatorWhenItIsOn) {
  window->capture_state.show_saturation = 0;
  // The tick is removed by hand first, so the later one can only come from the command.
  item(10048)->Check(false);
  menu(10038);
  EXPECT_FALSE(checked(10048));
  window->capture_state.show_saturation = 1;
  menu(10038);
  EXPECT_TRUE(checked(10048));
}

TEST_F(Main_Window_Menus, TheManualVersionCheckComesFromTheMenuAndTheButton) {
  struct Made {
    std::string title;
    int mode;
  };
  std::vector<Made> made;
  UI__Orvix_Capture::version_check_factory() = [&made](const std::string& title, bool* version_check, bool*,
                                                       int mode) -> std::unique_ptr<Version_Check> {
    made.push_back({title, mode});
    *version_check = !*version_check;  // the user changed "Auto check at startup"
    return nullptr;
  };
  // Starting from false, the menu command flips the flag to true and the button flips it back. The
  // tick on 10014 has to follow both times.
  window->user_settings.version_check = false;
  menu(10026);
  EXPECT_TRUE(window->user_settings.version_check);
  EXPECT_TRUE(checked(10014));
  button(12025);
  EXPECT_FALSE(window->user_settings.version_check);
  EXPECT_FALSE(checked(10014));
  ASSERT_EQ(made.size(), 2u);
  for (const Made& m : made) {
    EXPECT_EQ(m.title, "New Version");
    EXPECT_EQ(m.mode, 1);
  }
}

TEST_F(Main_Window_Menus, TheAutomaticVersionCheckSwitchWritesTheSettingsFileAtOnce) {
  menu(10014, true);
  EXPECT_TRUE(window->user_settings.version_check);
  User_Settings read;
  Monitor_Settings m;
  Window_Settings w;
  // Preset to the opposite, so the true expected below must have come from the file.
  read.version_check = false;
  load_main_settings(read, m, w);
  EXPECT_TRUE(read.version_check);
  menu(10014, false);
  // read still holds true from the first load, so false again proves a fresh write.
  load_main_settings(read, m, w);
  EXPECT_FALSE(read.version_check);
}

TEST_F(Main_Window_Menus, ContactDeveloperShowsTheProjectsOwnAddress) {
  button(12027);
  const auto notices = seam.requests_of("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].type, 0);
  EXPECT_EQ(notices[0].request.caption, "Contact Information");
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
  // text begins with this phrase.
  EXPECT_EQ(notices[0].request.text.rfind(
                "If you encounter problems with this software or have any questions, then please contact", 0),
            0u);
  EXPECT_NE(notices[0].request.text.find("orvix-capture.org"), std::string::npos);
}

TEST_F(Main_Window_Menus, FrameLagControlWarnsForEveryFunctionInUseThenChecksTheExposure) {
  const std::string grey = "You are currently using the Mapped to Greyscale function.";
  const std::string calib = "You are currently using Realtime Calibration.";
  const std::string integ = "You are currently using Frame Integration.";
  const std::string exposure = "Your exposure must be as short as possible while using Frame Lag Control.";
  struct Case {
    bool greyscale;
    int32_t calibration;
    bool integrating;
    // Given in milliseconds and multiplied by 1000 below, which matches the camera's 1000 units
    // per millisecond.
    int64_t exposure_ms;
    Lines warnings;  // the texts' beginnings, in order
    bool dialog;
  };
  // Calibration mode 6 raises no warning, while 7 and 9 do. An exposure of 1000 ms still passes
  // and 1001 ms is refused. The last row shows that the warnings come one after another, not just
  // the first that applies.
  const Case cases[] = {
      {true, 7, false, 10, {grey, calib}, false},
      {false, 6, false, 1001, {exposure}, false},
      {false, 6, false, 1000, {}, true},
      {false, 6, true, 5, {integ}, false},
      {true, 9, true, 2000, {grey, calib, integ, exposure}, false},
  };
  Reset_Camera& camera = attach_camera();
  (void)camera;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exposure_ms);
    // A fresh seam for each row starts with no requests, so the boxes counted below belong to this
    // row.
    Scripted_Dialogs local;
    window->capture_state.greyscale_transform = c.greyscale;
    window->capture_state.calibration_mode = c.calibration;
    window->capture_state.integrating = c.integrating;
    window->capture_state.exposure = c.exposure_ms * 1000;
    menu(11002);
    const auto boxes = local.requests();
    // Must be fatal: the loop below uses the index of a box to read the expected warnings.
    ASSERT_EQ(boxes.size(), c.warnings.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, "Warning");
      EXPECT_EQ(boxes[i].icon, Dialog_Icon::exclamation);
      EXPECT_EQ(boxes[i].text.rfind(c.warnings[i], 0), 0u) << boxes[i].text;
      // The window is converted to wxWindow* before void*, because a void* compares plain
      // addresses and a base class part can lie at a different address from the whole object.
      EXPECT_EQ(boxes[i].parent, static_cast<void*>(static_cast<wxWindow*>(window)));
    }
    // The dialog opens only in the row without warnings; a single one is enough to stop it.
    EXPECT_EQ(local.modal_names() == Lines{"UI__V4L2Buffers_Options"}, c.dialog);
  }
}

TEST_F(Main_Window_Menus, UnitsRewriteTheValueBoxesFromTheSliders) {
  window->camera_connected = true;
  window->control_supported[4] = true;  // gain 0..200 at 50
  window->control_limits[4] = {0, 200, 0};
  // The gamma slider still gets a value below, so the test can tell an unsupported control from
  // one that has no value.
  window->control_supported[5] = false;  // no gamma
  window->control_supported[11] = true;  // white balance red 100..300 at 150
  window->control_limits[11] = {100, 300, 100};
  auto* gain = dynamic_cast<qvSlider*>(wxWindow::FindWindowById(15001, window));
  auto* gamma = dynamic_cast<qvSlider*>(wxWindow::FindWindowById(15002, window));
  auto* red = dynamic_cast<qvSlider*>(wxWindow::FindWindowById(15010, window));
  ASSERT_TRUE(gain && gamma && red);
  // The range is set before the value, so that the value lies inside it.
  gain->SetRange(0, 200);
  gain->SetValue(50);
  gamma->SetRange(0, 10);
  gamma->SetValue(7);
  red->SetRange(100, 300);
  red->SetValue(150);
  const int gain_box = 16000, gamma_box = 16003, red_box = 16011;

  menu(10020);
  EXPECT_TRUE(window->user_settings.display_units);
  EXPECT_TRUE(checked(10020));
  EXPECT_FALSE(checked(10019));
  // The percentage is the position within the range: (50 - 0) / (200 - 0) = 25 % for the gain and
  // (150 - 100) / (300 - 100) = 25 % for red. Without subtracting the minimum, red would come out
  // as 50 %.
  EXPECT_EQ(text(gain_box), "25 %");
  // An unsupported control has no percentage, so its box is emptied. In raw units, checked further
  // down, it shows the slider's 7 again.
  EXPECT_EQ(text(gamma_box), "");
  EXPECT_EQ(text(red_box), "25 %");

  menu(10019);
  EXPECT_FALSE(window->user_settings.display_units);
  EXPECT_TRUE(checked(10019));
  EXPECT_FALSE(checked(10020));
  EXPECT_EQ(text(gain_box), "50");
  EXPECT_EQ(text(gamma_box), "7");
  EXPECT_EQ(text(red_box), "150");
}

TEST_F(Main_Window_Menus, PanningItemsSetModeAndSpeed) {
  {
    Log_Capture log;
    menu(11008);
    EXPECT_FALSE(window->user_settings.control_gl_pan_mode);
    EXPECT_EQ(count_of(log.take(), "[MAIN] GL is now using scrollbar panning"), 1u);
  }
  // The speed items may be absent from the menu bar, in which case there is nothing to disable.
  // Scrollbar panning does not use them, so they must be greyed out.
  if (item(11003)) {
    for (int id : {11003, 11004, 11005, 11006}) EXPECT_FALSE(item(id)->IsEnabled());
  }
  {
    Log_Capture log;
    menu(11009);
    EXPECT_TRUE(window->user_settings.control_gl_pan_mode);
    EXPECT_EQ(count_of(log.take(), "[MAIN] GL is now using mouse panning"), 1u);
  }
  const int speeds[] = {11003, 11004, 11005, 11006};
  // The position in the list is the speed that is stored, so 11003 gives 0 and 11006 gives 3.
  for (int i = 0; i < 4; ++i) {
    menu(speeds[i]);
    EXPECT_EQ(window->user_settings.control_gl_pan_speed, i);
    if (item(speeds[i])) {
      // Choosing one speed must also untick the other three.
      for (int other : speeds) EXPECT_EQ(checked(other), other == speeds[i]);
    }
  }
}

TEST_F(Main_Window_Menus, ReticleTypesTickOneItemAndSetTheType) {
  // The ids do not rise with the types: 10046 is type 1, but 10044 is type 3. The type therefore
  // cannot be worked out from the id.
  const std::pair<int, int32_t> cases[] = {{10043, 0}, {10046, 1}, {10047, 2}, {10044, 3}, {10045, 4}};
  for (const auto& [id, type] : cases) {
    menu(id);
    EXPECT_EQ(window->capture_state.reticle_type.load(), type);
    // The type is kept twice, in the capture state and in the user settings, and the two must
    // agree.
    EXPECT_EQ(window->user_settings.type, type);
    for (const auto& [other, ignored] : cases) EXPECT_EQ(checked(other), other == id) << id << " " << other;
  }
  menu(10049, true);
  EXPECT_TRUE(window->capture_state.show_reticle.load());
  menu(10049, false);
  EXPECT_FALSE(window->capture_state.show_reticle.load());
  menu(10048, true);
  EXPECT_EQ(window->capture_state.show_saturation.load(), 1);
  EXPECT_TRUE(window->capture_state.saturation_changed.load());
  menu(10048, false);
  // Switching the indicator off stores 2 and not 0, so code that reads this value cannot treat it
  // as a plain yes or no.
  EXPECT_EQ(window->capture_state.show_saturation.load(), 2);
}

TEST_F(Main_Window_Menus, MarkerColoursAndTheCustomColourChooser) {
  Capture_State& s = window->capture_state;
  // Both helpers read the three channels afresh on every call, so they can be used before and
  // after a command.
  auto saturation = [&s] { return std::vector<int32_t>{s.saturation_colour_red, s.saturation_colour_green, s.saturation_colour_blue}; };
  auto reticle = [&s] { return std::vector<int32_t>{s.reticle_colour_red, s.reticle_colour_green, s.reticle_colour_blue}; };

  // Cleared before a step so that a true afterwards can only come from that step.
  s.saturation_changed = false;
  menu(10036);
  EXPECT_EQ(saturation(), (std::vector<int32_t>{0, 0, 255}));
  EXPECT_TRUE(checked(10036));
  EXPECT_TRUE(s.saturation_changed.load());

  // Cancelled: the colour stays, but red, green and blue are all unticked.
  s.saturation_changed = false;
  menu(10037);
  EXPECT_EQ(saturation(), (std::vector<int32_t>{0, 0, 255}));
  for (int id : {10034, 10035, 10036}) EXPECT_FALSE(checked(id));
  EXPECT_TRUE(s.saturation_changed.load());
  EXPECT_EQ(seam.modal_names().back(), "wxColourDialog");

  // Chosen: the chooser starts from the current colour and its choice is stored.
  std::vector<int32_t> started;
  // The request travels as a pointer inside std::any. The cast must name exactly that pointer type
  // or it throws, and writing through the pointer is how the chosen colour gets back to the
  // window.
  seam.on_modal("wxColourDialog", [&started](const std::any& argument) {
    auto* request = std::any_cast<UI__Orvix_Capture::Colour_Request*>(argument);
    started = {request->red, request->green, request->blue};
    *request = {12, 34, 56};
    return static_cast<int>(wxID_OK);
  });
  menu(10042);
  // The reticle colour was still green, and the chooser has to receive it before the answer
  // replaces it.
  EXPECT_EQ(started, (std::vector<int32_t>{0, 255, 0}));
  EXPECT_EQ(reticle(), (std::vector<int32_t>{12, 34, 56}));
  EXPECT_EQ(window->user_settings.reticle_colour_red, 12);

  s.saturation_changed = false;
  menu(10039);
  EXPECT_EQ(reticle(), (std::vector<int32_t>{255, 0, 0}));
  EXPECT_TRUE(checked(10039));
  EXPECT_FALSE(s.saturation_changed.load()) << "the reticle colour does not rebuild the indicator";
}

TEST_F(Main_Window_Menus, TheMonitorSwitchAsksTheCamerasAdviceFirst) {
  struct Case {
    int32_t advice;
    bool tick;
    Dialog_Answer answer;
    bool enabled_after;
    size_t boxes;
  };
  // Advice 2 switches without a box, 3 shows one box and stays off, and 4 leaves the decision to
  // the answer. Unticking needs no box, even with advice 3.
  const Case cases[] = {
      {2, true, Dialog_Answer::ok, true, 0},  {2, false, Dialog_Answer::ok, false, 0},
      {3, true, Dialog_Answer::ok, false, 1}, {4, true, Dialog_Answer::no, false, 1},
      {4, true, Dialog_Answer::yes, true, 1}, {3, false, Dialog_Answer::ok, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advice);
    Scripted_Dialogs local;
    local.script({c.answer});
    window->monitor_settings.monitor_support = c.advice;
    // Both values start as the opposite of the expected result, so an accepted switch passes only
    // if the handler wrote them.
    window->monitor_enabled = !c.enabled_after;
    window->monitor_settings.monitor_setting = !c.enabled_after;
    menu(10012, c.tick);
    EXPECT_EQ(local.requests().size(), c.boxes);
    EXPECT_EQ(checked(10012), c.enabled_after);
    EXPECT_EQ(narrow(item(10012)->GetItemLabelText()),
              c.enabled_after ? "Connection Monitor: Enabled" : "Connection Monitor: Disabled");
    // In the two refused rows, advice 3 and advice 4 answered No, the tick differs from the
    // result. Only the tick and the label are compared there.
    if (c.tick == c.enabled_after) {
      EXPECT_EQ(window->monitor_enabled, c.enabled_after);
      EXPECT_EQ(window->monitor_settings.monitor_setting, c.enabled_after);
    }
  }
}

TEST_F(Main_Window_Menus, TheNoticeResetBringsBackFlagsOneToFourteenOnly) {
  // Flag 0 is cleared too, so the check below can show that the command leaves it alone.
  for (bool& flag : notice_flags) flag = false;
  menu(10007);
  EXPECT_FALSE(notice_flags[0]);
  for (size_t i = 1; i < notice_flags.size(); ++i) EXPECT_TRUE(notice_flags[i]) << i;
  const auto boxes = seam.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Info");
  EXPECT_EQ(boxes[0].text, "All messages will now be shown");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::information);
}

TEST_F(Main_Window_Menus, MasterResetRefusesAsksAndRestartsThroughTheHook) {
  int restarts = 0;
  const auto saved_restart = UI__Orvix_Capture::restart_hook();
  // Yes would ask for a restart of the program; here the request is only counted.
  UI__Orvix_Capture::restart_hook() = [&restarts] { ++restarts; };
  struct Restore {
    std::function<void()> hook;
    // Puts the hook back however the test ends. A failed ASSERT returns early and would skip a
    // plain statement at the end, leaving a hook that refers to a dead counter.
    ~Restore() { UI__Orvix_Capture::restart_hook() = hook; }
  } restore{saved_restart};
  Reset_Camera& camera = attach_camera();

  // A camera that cannot cancel a long exposure: refused before the question.
  camera.cancel_result = false;
  window->capture_state.exposure = 2000 * 1000;
  menu(10021);
  ASSERT_EQ(seam.requests().size(), 1u);
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  // This box has no parent window, unlike the frame-lag warnings.
  EXPECT_EQ(seam.requests()[0].parent, nullptr);
  EXPECT_EQ(seam.requests()[0].text.rfind("The connected camera does not seem to support exposure cancellation.", 0), 0u);
  // One entry means that the camera was asked once, before the user saw any question.
  EXPECT_EQ(camera.cancels, std::vector<bool>{true});

  // Exactly 1000 ms needs no cancellation; No leaves everything as it was.
  window->capture_state.exposure = 1000 * 1000;
  seam.script({Dialog_Answer::no});
  menu(10021);
  ASSERT_EQ(seam.requests().size(), 2u);
  // The leading space is part of the caption.
  EXPECT_EQ(seam.requests()[1].caption, " Warning Message");
  EXPECT_EQ(seam.requests()[1].buttons, Dialog_Buttons::yes_no);
  EXPECT_EQ(seam.requests()[1].text,
            "You are about to reset the application back to startup defaults.\n\nDo you want to continue?");
  EXPECT_EQ(restarts, 0);
  // Answering No must also leave the window open.
  EXPECT_FALSE(wxTheApp->IsScheduledForDestruction(window));

  // Yes: the settings are written, the restart is asked for and the window goes.
  window->user_settings.bulb_time = 77;
  seam.script({Dialog_Answer::yes});
  Log_Capture log;
  menu(10021);
  EXPECT_EQ(count_of(log.take(), "[RESET]: Master reset activated"), 1u);
  EXPECT_EQ(restarts, 1);
  // The window is only queued for deletion at this point and goes when events are next processed,
  // so the pointer can still be used here.
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window));
  User_Settings read;
  Monitor_Settings m;
  Window_Settings w;
  load_main_settings(read, m, w);
  // 77 was set only in memory before the reset. Finding it in the file shows that the current
  // settings were saved on the way out.
  EXPECT_EQ(read.bulb_time, 77);
}

TEST_F(Main_Window_Menus, MasterResetWithoutAStreamSkipsTheCancellation) {
  int restarts = 0;
  const auto saved_restart = UI__Orvix_Capture::restart_hook();
  UI__Orvix_Capture::restart_hook() = [&restarts] { ++restarts; };
  struct Restore {
    std::function<void()> hook;
    ~Restore() { UI__Orvix_Capture::restart_hook() = hook; }
  } restore{saved_restart};
  // 5000 ms is far above the limit, but no camera is attached, so the first and only box is the
  // question itself.
  window->capture_state.exposure = 5000 * 1000;
  seam.script({Dialog_Answer::yes});
  menu(10021);
  ASSERT_EQ(seam.requests().size(), 1u);
  EXPECT_EQ(seam.requests()[0].caption, " Warning Message");
  EXPECT_EQ(restarts, 1);
}

TEST_F(Main_Window_Menus, TheCameraControlResetRunsItsStepsInOrder) {
  Capture_State& s = window->capture_state;
  window->calibration_flags = {true, false, true, false, 0, "/tmp/flat.tif", ""};
  // The state values set from here on differ from what the reset should leave, so the checks at
  // the end cannot pass on values that were right already.
  s.calibration_mode = 7;
  s.software_controls = true;
  s.bayer_auto = false;
  s.flip_mode = 3;
  s.debayer_algorithm = 1027;
  s.output_mode = 2;
  s.debayer_full = true;
  s.show_reticle = true;
  s.show_saturation = 1;

  // Refused by the question: nothing changes.
  seam.script({Dialog_Answer::no});
  menu(10022);
  EXPECT_EQ(seam.requests().back().caption, "WARNING");
  // Two of the changed values serve as samples: with No, neither may move.
  EXPECT_EQ(s.calibration_mode.load(), 7);
  EXPECT_EQ(s.output_mode.load(), 2);

  seam.script({Dialog_Answer::yes});
  Log_Capture log;
  menu(10022);
  const std::string lines = log.take();
  const size_t first = lines.find("[RESET]: Resetting all camera controls");
  const size_t last = lines.find("[RESET]: All controls reset");
  // Both lines must exist before their positions are compared, because npos is the largest
  // possible value and would make the comparison meaningless.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_FALSE(window->calibration_flags.flat_loaded);
  EXPECT_FALSE(window->calibration_flags.flat_active);
  EXPECT_EQ(s.calibration_mode.load(), 6);
  EXPECT_FALSE(s.software_controls.load());
  EXPECT_TRUE(s.bayer_auto.load());
  EXPECT_EQ(s.flip_mode.load(), 0);
  // Putting the flip mode back to 0 changes the Bayer order like any flip, so the same command 41
  // is left waiting for the stream.
  EXPECT_EQ(s.pending_control.load(), 41);
  EXPECT_EQ(s.debayer_algorithm.load(), 1024);
  EXPECT_EQ(s.output_mode.load(), 1);
  EXPECT_FALSE(s.debayer_full.load());
  EXPECT_FALSE(s.show_reticle.load());
  // 2 is the indicator's off value, as after unticking menu item 10048.
  EXPECT_EQ(s.show_saturation.load(), 2);
  EXPECT_EQ(window->output_info_text(), "RAW Output / Display RGB");
  auto* software = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowById(14002, window));
  auto* bayer_auto = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowById(14004, window));
  // The boxes must follow the state as well, or the window would show settings that no longer
  // apply.
  ASSERT_TRUE(software && bayer_auto);
  EXPECT_FALSE(software->GetValue());
  EXPECT_TRUE(bayer_auto->GetValue());
}

}  // namespace

namespace {

TEST_F(Main_Window_Menus, TheCameraControlResetEndsALongExposureItCouldCancel) {
  struct Case {
    bool cancels;
    bool long_mode_after;
  };
  // In the first round the camera confirms the cancellation and long exposure mode ends. In the
  // second it refuses, so the mode has to stay on because the exposure is still running.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.cancels);
    Scripted_Dialogs local;
    // The camera is attached in the first round only and used again in the second, so its record
    // of requests has to be cleared each time.
    if (!window->processor) attach_camera();
    // A cast to a reference throws if the processor is of another type, so there is no null to
    // check.
    auto& camera = dynamic_cast<Reset_Camera&>(*window->processor);
    camera.cancels.clear();
    camera.cancel_result = c.cancels;
    window->long_exposure_mode = true;
    window->capture_state.exposure = 500 * 1000;  // short enough to pass the refusal either way
    local.script({Dialog_Answer::yes});
    Log_Capture log;
    window->reset_camera_controls(false);
    // The line is logged once in both rounds: it reports the attempt, not its success.
    EXPECT_EQ(count_of(log.take(), "[RESET] Cancelling previous exposure"), 1u);
    EXPECT_EQ(camera.cancels, (std::vector<bool>{true, true})) << "the refusal's request, then the reset's";
    EXPECT_EQ(window->long_exposure_mode, c.long_mode_after);
  }
}

}  // namespace
