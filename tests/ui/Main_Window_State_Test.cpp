// The main window itself under Xvfb: construction from the stored settings files, the start
// state of its lists and menus, the first run, file logging, the refused preview mode, the
// version check's exit request and the profile list's fallback.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/splash.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Log_Line.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "camera/Cam_Processor.h"
#include "sim/Sim_Scripted_Camera.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/Primary_UI_Ids.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/Version_Check.h"

namespace fs = std::filesystem;

namespace {

// Builds real main windows from settings files prepared in the test home and checks what
// construction makes of them. A test first sets up what the constructor reads (the stored file,
// file_log, the static factories), then calls make() and looks at the controls, the public state,
// the recorded dialogs and the log. The dialog recorder lasts for the whole test, so its counts
// add up over several windows. A window that refuses to start schedules its own destruction; such
// a test pumps events and clears `window` itself, while the others leave that to destroy().
std::string settings_file() { return config_file_path("orvix_settings", true); }

// Stores a settings file made from records at their defaults, changed by `edit`.
void store_settings(const std::function<void(User_Settings&, Monitor_Settings&, Window_Settings&)>& edit) {
  User_Settings s;
  s.reset_defaults();
  // Differs from the default folder Orvix_DATA, so a test can tell a path read from the file from
  // one that fell back to the defaults.
  s.path = test_home() + "/data";
  Monitor_Settings m;
  Window_Settings w;
  // An empty function, which is what passing nullptr gives, stores the plain defaults.
  if (edit) edit(s, m, w);
  save_main_settings(s, m, w);
}

// Ends every splash window that construction left on the screen; returns how many there were.
int close_splashes() {
  int count = 0;
  // Destroy() on a top-level window defers the deletion, so the list does not change under this
  // loop; pump_events() below lets the deletions happen. A splash already being deleted is neither
  // counted nor destroyed again.
  for (wxWindow* w : wxTopLevelWindows) {
    if (dynamic_cast<wxSplashScreen*>(w) && !w->IsBeingDeleted()) {
      ++count;
      w->Destroy();
    }
  }
  pump_events();
  return count;
}

// An id that the menu bar does not hold reads as unchecked instead of crashing the test.
bool checked(UI__Orvix_Capture& w, int id) {
  wxMenuItem* item = w.GetMenuBar()->FindItem(id);
  return item && item->IsChecked();
}
// A missing item reads as disabled, as in checked().
bool enabled(UI__Orvix_Capture& w, int id) {
  wxMenuItem* item = w.GetMenuBar()->FindItem(id);
  return item && item->IsEnabled();
}

std::vector<std::string> entries(wxChoice* choice) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < choice->GetCount(); ++i) out.push_back(narrow(choice->GetString(i)));
  return out;
}
// "(none)" keeps a list without a selection apart from one whose selected entry is an empty
// string.
std::string selected(wxChoice* choice) {
  return choice->GetSelection() == wxNOT_FOUND ? "(none)" : narrow(choice->GetStringSelection());
}

// Counts over the whole life of the recorder: a second window in the same test adds to the number
// left by the first.
int count_messages(const Scripted_Dialogs& d, const std::string& caption) {
  int n = 0;
  for (const auto& r : d.requests()) n += r.caption == caption;
  return n;
}

// Gives each test empty settings and data folders and puts the process-wide hooks back afterwards.
// The factories and file_log are static or global, so a value left behind would reach the windows
// of later tests.
class Main_Window_State_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // The error code overload keeps a failed removal from throwing out of SetUp().
    std::error_code ec;
    // Without this folder there is no settings file, so a test that stores nothing sees a first
    // run.
    fs::remove_all(test_home() + "/.Orvix", ec);
    fs::remove_all(test_home() + "/data", ec);
    fs::remove_all(test_home() + "/Orvix_DATA", ec);
  }
  void TearDown() override {
    // The window goes first, while the hooks that the test installed are still in place.
    destroy();
    UI__Orvix_Capture::profile_factory() = saved_profiles_;
    UI__Orvix_Capture::version_check_factory() = saved_check_;
    file_log = false;
    close_log_file();
  }

  // wx deletes a top-level window itself after Destroy(), so the pointer is never deleted here.
  // Call destroy() before a second make(), or the first window is lost to TearDown().
  UI__Orvix_Capture& make() {
    window = new UI__Orvix_Capture("Orvix Capture (test)");
    return *window;
  }
  void destroy() {
    // A window that failed to construct or has begun to close is already scheduled and must not be
    // destroyed again. The test reads the object, so `window` has to be null or still alive here.
    if (window && !window->construction_failed() && !wxTheApp->IsScheduledForDestruction(window))
      window->Destroy();
    window = nullptr;
    // Splash screens are top-level windows of their own and do not go away with the main window.
    close_splashes();
    pump_events();
  }

  Scripted_Dialogs dialogs;
  UI__Orvix_Capture* window = nullptr;
  // Copied when the fixture object is created, before a test body can replace the factory.
  UI__Orvix_Capture::Profile_Factory saved_profiles_ = UI__Orvix_Capture::profile_factory();
  UI__Orvix_Capture::Version_Check_Factory saved_check_ = UI__Orvix_Capture::version_check_factory();
};

TEST_F(Main_Window_State_Test, FirstRunStartsFromDefaultsAndWritesTheFile) {
  // The precondition for a first run, and the proof that the file found further down was written
  // by the constructor.
  ASSERT_FALSE(fs::exists(settings_file()));
  Log_Capture log;
  UI__Orvix_Capture& w = make();
  const std::string text = log.take();

  EXPECT_EQ(count_messages(dialogs, "Information"), 1);
  ASSERT_FALSE(dialogs.requests().empty());
  // rfind() with position 0 matches at the start of the text alone, so this compares the prefix
  // and leaves the rest of the message free.
  EXPECT_EQ(dialogs.requests().front().text.rfind("Main configuration has not been loaded.\n\n", 0), 0u);
  EXPECT_TRUE(w.first_run);
  EXPECT_FALSE(w.construction_failed());
  EXPECT_NE(text.find("[UI] Unable to load user config, the exact error is: "), std::string::npos);

  // Members at their start values.
  EXPECT_EQ(w.camera_kind, 65535);
  EXPECT_TRUE(w.fps_restart_pending && w.defaults_pending && w.monitor_enabled);
  EXPECT_TRUE(w.usb_bandwidth_auto && w.usb_speed_auto);
  EXPECT_FALSE(w.camera_connected || w.app_closing || w.critical_error);
  for (bool flag : w.control_supported) EXPECT_FALSE(flag);
  for (const Control_Limits& l : w.control_limits) {
    EXPECT_EQ(l.minimum, -9999);
    EXPECT_EQ(l.maximum, -9999);
    EXPECT_EQ(l.default_value, -9999);
  }
  // Holds a reference because a unique_ptr cannot be copied out of the window.
  struct Timer_Case {
    const std::unique_ptr<OvxTimer>& timer;
    int id;
  };
  for (const Timer_Case& t : {Timer_Case{w.exposure_timer, 17001}, Timer_Case{w.monitor_timer, 17004},
                              Timer_Case{w.progress_pulse_timer, 17002}}) {
    ASSERT_TRUE(t.timer);
    EXPECT_EQ(t.timer->id(), t.id);
    EXPECT_FALSE(t.timer->running());
  }
  // Unlike the three timers above, this one is not created at start.
  EXPECT_FALSE(w.cooler_timer);

  // Defaults in force, and the file written after the version check.
  User_Settings defaults;
  // Compared with freshly reset records instead of a literal, so a changed default prefix does not
  // break the test.
  defaults.reset_defaults();
  EXPECT_EQ(w.user_settings.prefix, defaults.prefix);
  EXPECT_EQ(w.monitor_settings.timeout_long, 20);
  EXPECT_EQ(w.capture_state.monitor_frame_limit.load(), 3);
  EXPECT_EQ(w.capture_state.v4l2_buffer_count.load(), 32);
  ASSERT_TRUE(fs::exists(settings_file()));

  EXPECT_EQ(narrow(w.m_status_bar->GetStatusText(1)),
            "CORES: " + std::to_string(std::thread::hardware_concurrency()));
  // An empty store shows one selected placeholder entry. It is no profile, so managing, loading
  // and saving stay disabled and creating a new one is what remains.
  EXPECT_EQ(entries(w.m_choice_profile), std::vector<std::string>{"No Profiles Defined"});
  EXPECT_EQ(selected(w.m_choice_profile), "No Profiles Defined");
  EXPECT_FALSE(w.m_button_profile_manage->IsEnabled());
  EXPECT_FALSE(w.m_button_profile_load->IsEnabled());
  EXPECT_FALSE(w.m_button_profile_save->IsEnabled());
  EXPECT_TRUE(w.m_button_profile_new->IsEnabled());

  // The default data folder is made private when the program creates it.
  struct stat st {};
  ASSERT_EQ(::stat((test_home() + "/Orvix_DATA").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_GT(w.GetIcons().GetIconCount(), 0u);
  EXPECT_TRUE(w.GetIcons().GetIconByIndex(0).IsOk());
  // Construction leaves its splash on the screen; taking it down here also lets the test check
  // that there was exactly one.
  EXPECT_EQ(close_splashes(), 1);

  // The last line is the constructor's own.
  const std::string last = "[MAIN] Constructed Main Application\n";
  // Without this check a shorter log would make the subtraction below wrap around to a huge
  // offset.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// A settings file that is there but cannot be parsed is no first run: the notice says that it
// could not be read and where it has been kept, the window runs on the defaults, and the file
// written after the version check goes beside the user's one instead of over it.
TEST_F(Main_Window_State_Test, AnUnreadableSettingsFileIsKeptAndTheNoticeSaysSo) {
  // SetUp() has removed the folder, and writing the file does not go through the program's own
  // save here.
  fs::create_directories(test_home() + "/.Orvix");
  // The third line has no '=', which is where the "(3)" in the expected notice comes from.
  const std::string content = "[Filename_Parameters]\nprefix=Jupiter\nthis line holds no key\n";
  write_file(settings_file(), content);
  Log_Capture log;
  UI__Orvix_Capture& w = make();
  const std::string text = log.take();

  EXPECT_EQ(count_messages(dialogs, "Information"), 0);
  ASSERT_EQ(count_messages(dialogs, "Warning"), 1);
  Dialog_Request notice;
  for (const auto& r : dialogs.requests())
    if (r.caption == "Warning") notice = r;
  EXPECT_EQ(notice.text,
            "Main configuration could not be read.\n\n" + settings_file() +
                "(3): '=' character not found in line\n\nIt has been kept as " + settings_file() +
                ".bak. A reasonable set of defaults have been applied, please check the main options to "
                "make sure that they are appropriate.\n\nIf you continue to receive this message then "
                "run the software in debugging mode for diagnostic information.");
  // A different icon and caption from the first run's "Information" box.
  EXPECT_EQ(notice.icon, Dialog_Icon::exclamation);
  EXPECT_NE(text.find("[UI] Unable to load user config, the exact error is: " + settings_file() + "(3)"),
            std::string::npos);
  EXPECT_FALSE(w.first_run);
  // "Jupiter" stands on a valid line above the broken one and still does not count: a file that
  // fails to parse contributes nothing, and the defaults apply as a whole.
  EXPECT_EQ(w.user_settings.prefix, "Object_Name");
  EXPECT_EQ(w.user_settings.path, test_home() + "/Orvix_DATA");
  // The kept copy has the user's exact bytes, including the line that could not be parsed.
  EXPECT_EQ(read_file(settings_file() + ".bak"), content);
  ASSERT_TRUE(fs::exists(settings_file()));
  // The line breaks on both sides make this match a whole line, not part of a longer key or value.
  EXPECT_NE(read_file(settings_file()).find("\nprefix=Object_Name\n"), std::string::npos);
}

// A key given twice, as a hand edit leaves it, takes its last value without any notice.
TEST_F(Main_Window_State_Test, ARepeatedKeyInTheSettingsFileIsReadWithoutANotice) {
  store_settings([](User_Settings& s, auto&, auto&) { s.prefix = "Jupiter"; });
  // The appended text repeats the section header as well as the key, so the file holds
  // [Filename_Parameters] twice.
  write_file(settings_file(), read_file(settings_file()) + "[Filename_Parameters]\nprefix=Saturn\n");
  UI__Orvix_Capture& w = make();
  EXPECT_EQ(count_messages(dialogs, "Information"), 0);
  EXPECT_EQ(count_messages(dialogs, "Warning"), 0);
  EXPECT_EQ(w.user_settings.prefix, "Saturn");
  // The path still comes from the stored file, so the repeated section is merged with the first
  // one and does not replace the settings.
  EXPECT_EQ(w.user_settings.path, test_home() + "/data");
  EXPECT_FALSE(fs::exists(settings_file() + ".bak"));
}

// Runs one window per row: `edit` shapes the stored file, `check` looks at what is special to the
// row, and the block at the end of the loop checks what does not depend on the settings.
TEST_F(Main_Window_State_Test, StartStateFollowsTheStoredSettings) {
  struct Case {
    const char* name;
    std::function<void(User_Settings&, Monitor_Settings&, Window_Settings&)> edit;
    std::function<void(UI__Orvix_Capture&, const std::string& log)> check;
  };
  namespace id = Primary_Id;
  const std::vector<Case> cases = {
      {"defaults", nullptr,
       [](UI__Orvix_Capture& w, const std::string& log) {
         EXPECT_TRUE(checked(w, id::menu_reticle_concentric));
         // The menu check and the capture state are set separately from the same stored type, so
         // the rows compare both.
         EXPECT_EQ(w.capture_state.reticle_type.load(), 0);
         EXPECT_TRUE(checked(w, id::menu_saturation_red));
         EXPECT_FALSE(checked(w, id::menu_saturation_green) || checked(w, id::menu_saturation_blue));
         EXPECT_TRUE(checked(w, id::menu_reticle_green));
         EXPECT_TRUE(checked(w, id::menu_units_native));
         EXPECT_FALSE(checked(w, id::menu_units_percentage));
         EXPECT_NE(log.find("[MAIN] Units are native"), std::string::npos);
         EXPECT_TRUE(checked(w, id::menu_font_small));
         EXPECT_NE(log.find("[MAIN] Font size is Small"), std::string::npos);
         EXPECT_FALSE(checked(w, id::menu_hardware_acceleration));
         EXPECT_TRUE(checked(w, id::menu_version_check_auto));
         EXPECT_EQ(selected(w.m_choice_16bit_mapping), "Map to Upper");
       }},
      {"reticle type 3", [](User_Settings& s, auto&, auto&) { s.type = 3; },
       [](UI__Orvix_Capture& w, const std::string&) {
         EXPECT_TRUE(checked(w, id::menu_reticle_edge_centre));
         EXPECT_FALSE(checked(w, id::menu_reticle_concentric));
         EXPECT_EQ(w.capture_state.reticle_type.load(), 3);
       }},
      {"reticle type 9", [](User_Settings& s, auto&, auto&) { s.type = 9; },
       [](UI__Orvix_Capture& w, const std::string&) {
         EXPECT_TRUE(checked(w, id::menu_reticle_edge_centre));
         // An out-of-range type is not kept: 9 ends as 3 in the capture state, with the same menu
         // item checked as for a stored 3.
         EXPECT_EQ(w.capture_state.reticle_type.load(), 3);
       }},
      {"reticle types 1, 2, 4",
       [](User_Settings& s, auto&, auto&) { s.type = 4; },
       [](UI__Orvix_Capture& w, const std::string&) {
         EXPECT_TRUE(checked(w, id::menu_reticle_perimeter));
         EXPECT_EQ(w.capture_state.reticle_type.load(), 4);
         w.user_settings.type = 1;
         // Runs the start state again on the same window, so the check has to move from the
         // perimeter item to the crosshair.
         w.set_initial_state();
         EXPECT_TRUE(checked(w, id::menu_reticle_crosshair));
         EXPECT_FALSE(checked(w, id::menu_reticle_perimeter));
         w.user_settings.type = 2;
         w.set_initial_state();
         EXPECT_TRUE(checked(w, id::menu_reticle_thirds));
       }},
      {"blue markers, odd reticle colour",
       [](User_Settings& s, auto&, auto&) {
         // Both colours are changed because red is the marker default; with red at 0 and blue at
         // 255 the blue item is the one that matches.
         s.saturation_colour_red = 0;
         s.saturation_colour_blue = 255;
         // 10, 20, 30 matches none of the three menu colours, so no item is checked, yet the
         // stored values still reach the capture state.
         s.reticle_colour_red = 10;
         s.reticle_colour_green = 20;
         s.reticle_colour_blue = 30;
       },
       [](UI__Orvix_Capture& w, const std::string&) {
         EXPECT_TRUE(checked(w, id::menu_saturation_blue));
         EXPECT_FALSE(checked(w, id::menu_saturation_red));
         EXPECT_FALSE(checked(w, id::menu_reticle_red) || checked(w, id::menu_reticle_green) ||
                      checked(w, id::menu_reticle_blue));
         EXPECT_EQ(w.capture_state.saturation_colour_blue.load(), 255);
         EXPECT_EQ(w.capture_state.reticle_colour_green.load(), 20);
       }},
      {"buffers not kept", [](auto&, auto&, Window_Settings& ws) {
         // Without the save flag the stored count of 8 is ignored and the start value of 32
         // applies; the next row keeps the flag at its default and gets 8.
         ws.v4l2_buffer_save = false;
         ws.v4l2_buffer_count = 8;
       },
       [](UI__Orvix_Capture& w, const std::string&) { EXPECT_EQ(w.capture_state.v4l2_buffer_count.load(), 32); }},
      {"buffers kept", [](auto&, auto&, Window_Settings& ws) { ws.v4l2_buffer_count = 8; },
       [](UI__Orvix_Capture& w, const std::string&) { EXPECT_EQ(w.capture_state.v4l2_buffer_count.load(), 8); }},
      {"percent units, large font, lower map, OpenGL, monitor off, frames 7",
       [](User_Settings& s, Monitor_Settings& m, Window_Settings& ws) {
         // Combines settings that do not influence each other, so that one window covers them;
         // each is the opposite of, or differs from, what the "defaults" row shows.
         s.display_units = true;
         s.font_size = 2;
         s.save_16bit_map = 0;
         s.start_size_auto = false;
         s.auto_ctrl_group = true;
         s.version_check = false;
         m.primary_state = false;
         m.timeout_frame_count = 7;
         ws.preview_mode = 1;
       },
       [](UI__Orvix_Capture& w, const std::string& log) {
         EXPECT_TRUE(checked(w, id::menu_units_percentage));
         EXPECT_FALSE(checked(w, id::menu_units_native));
         EXPECT_NE(log.find("[MAIN] Units are in percentages"), std::string::npos);
         EXPECT_TRUE(checked(w, id::menu_font_large));
         EXPECT_FALSE(checked(w, id::menu_font_small));
         EXPECT_NE(log.find("[MAIN] Font size is Large"), std::string::npos);
         EXPECT_EQ(selected(w.m_choice_16bit_mapping), "Map to Lower");
         EXPECT_TRUE(checked(w, id::menu_hardware_acceleration));
         EXPECT_FALSE(checked(w, id::menu_remember_startup_size));
         EXPECT_TRUE(checked(w, id::menu_remember_control_area));
         EXPECT_FALSE(checked(w, id::menu_version_check_auto));
         EXPECT_NE(log.find("[VERSION_CHECK] Disabled"), std::string::npos);
         // primary_state from the file decides the running monitor_setting, and the menu item
         // follows.
         EXPECT_FALSE(w.monitor_settings.monitor_setting);
         EXPECT_FALSE(checked(w, id::menu_connection_monitor));
         EXPECT_EQ(w.capture_state.monitor_frame_limit.load(), 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before make(), since the constructor is what reads the file.
    store_settings(c.edit);
    Log_Capture log;
    UI__Orvix_Capture& w = make();
    const std::string text = log.take();
    ASSERT_FALSE(w.construction_failed());
    // The file exists in each row, so no first-run box may appear. The recorder is shared by the
    // rows, so one box would fail this row and those after it.
    EXPECT_EQ(count_messages(dialogs, "Information"), 0);
    // Comes before the shared checks, so the reticle row, which runs set_initial_state() twice
    // more, also shows that repeated runs leave the common state as expected.
    c.check(w, text);

    // What every start shares.
    EXPECT_EQ(entries(w.m_choice_brightness_16bit),
              (std::vector<std::string>{"Not Active", "2", "4", "6", "8", "12", "16", "24", "32", "64"}));
    EXPECT_EQ(selected(w.m_choice_brightness_16bit), "Not Active");
    EXPECT_EQ(narrow(w.m_text_display_scale->GetValue()), "100 %");
    EXPECT_EQ(selected(w.m_choice_frame_integration), "NONE");
    EXPECT_EQ(w.m_choice_frame_integration->GetCount(), 12u);
    EXPECT_EQ(selected(w.m_choice_display_transform), "LINEAR");
    EXPECT_EQ(selected(w.m_choice_shutter_mode), "MANUAL");
    EXPECT_EQ(entries(w.m_choice_temperature_sensor), std::vector<std::string>{"0"});
    EXPECT_EQ(entries(w.m_choice_bayer_pattern), (std::vector<std::string>{"RGGB", "BGGR", "GBRG", "GRBG"}));
    EXPECT_TRUE(w.m_choice_bayer_pattern->IsEnabled());
    EXPECT_EQ(selected(w.m_choice_debayer_algorithm), "Nearest Neighbour");
    // The algorithm has to be set in the capture state too, not just shown as selected in the
    // list.
    EXPECT_EQ(w.capture_state.debayer_algorithm.load(), 1026);
    EXPECT_EQ(selected(w.m_choice_display_scale), "FIT");
    EXPECT_FALSE(w.m_choice_display_scale->IsEnabled());
    EXPECT_EQ(selected(w.m_choice_exposure_mode), "Video Mode");
    EXPECT_EQ(selected(w.m_choice_debayer_mode), "Colour Display / RAW Out");
    EXPECT_EQ(selected(w.m_choice_cooler_update), "10 seconds");
    EXPECT_EQ(selected(w.m_choice_exposure_delay), "No Delay");
    EXPECT_EQ(w.m_choice_exposure_delay->GetCount(), 9u);
    EXPECT_FALSE(w.m_button_expose_now->IsEnabled());
    EXPECT_EQ(narrow(w.m_text_bulb->GetValue()), "Not Active");
    EXPECT_EQ(narrow(w.m_text_display_performance->GetValue()), "Max Quality");
    EXPECT_EQ(selected(w.m_choice_dslr_processing), "Active");
    EXPECT_TRUE(w.m_check_bayer_auto->GetValue());
    EXPECT_FALSE(w.m_button_hflop->IsEnabled() || w.m_button_vflip->IsEnabled());
    EXPECT_FALSE(w.m_slider_software_gamma->IsEnabled() || w.m_text_software_brightness->IsEnabled());
    // None of these menu items can be used before a camera is connected.
    for (int item : {id::menu_apply_flat_live, id::menu_capture_flats, id::menu_load_master_flat,
                     id::menu_apply_dark_live, id::menu_capture_dark, id::menu_load_master_dark,
                     id::menu_capture_bias, id::menu_master_reset, id::menu_filter_wheel_configuration,
                     id::menu_filter_wheel_disconnect, id::menu_filter_exposure_ratios})
      EXPECT_FALSE(enabled(w, item)) << item;
    // The capture controls are locked after the filter-wheel items are set: no camera yet.
    EXPECT_FALSE(enabled(w, id::menu_filter_wheel_connect));
    EXPECT_TRUE(w.m_choice_binning->IsEnabled());
    // The item is disabled by the loop above but keeps its check, so the two states are tested
    // apart.
    EXPECT_TRUE(checked(w, id::menu_filter_exposure_ratios));
    EXPECT_FALSE(checked(w, id::menu_debugging_mode));
    // Ends this row's window and splash before the next one is built; if an assertion leaves the
    // loop early, TearDown() does it.
    destroy();
  }
}

TEST_F(Main_Window_State_Test, TheMasterResetRunsTheStartStateAgain) {
  store_settings(nullptr);
  UI__Orvix_Capture& w = make();
  // Puts the window into a state that no fresh start has: another selection, a surplus list entry
  // and changed capture values.
  w.m_choice_frame_integration->SetSelection(3);
  w.m_choice_display_transform->Append("extra");
  w.capture_state.output_mode = 2;
  w.capture_state.display_performance = 4;
  w.set_initial_state();
  EXPECT_EQ(selected(w.m_choice_frame_integration), "NONE");
  // The count shows that the list is cleared before it is filled: appending to it would give more
  // than four entries.
  EXPECT_EQ(w.m_choice_display_transform->GetCount(), 4u);
  // The output mode is not reset: the list is set to the entry that belongs to the stored value 2,
  // where a fresh start shows "Colour Display / RAW Out".
  EXPECT_EQ(selected(w.m_choice_debayer_mode), "Debayer: Full");
  // The display performance, in contrast, goes back from 4 to its start value.
  EXPECT_EQ(w.capture_state.display_performance.load(), 1);
  // The profile list is built again, not appended to.
  EXPECT_EQ(w.m_choice_profile->GetCount(), 1u);
}

TEST_F(Main_Window_State_Test, AFileWithTheTimeoutFixIsWrittenBackWithBothFlagsCleared) {
  store_settings(nullptr);
  std::string text = read_file(settings_file());
  // The pattern accepts both ways of writing a false flag, so the test does not depend on how the
  // file spells it.
  text = std::regex_replace(text, std::regex("fix_timeouts=(0|false)"), "fix_timeouts=1");
  text = std::regex_replace(text, std::regex("startup_size=(0|false)"), "startup_size=1");
  write_file(settings_file(), text);
  // Guards against a pattern that matched nothing, in which case the checks below would pass
  // without testing the fix.
  ASSERT_NE(read_file(settings_file()).find("fix_timeouts=1"), std::string::npos);

  UI__Orvix_Capture& w = make();
  EXPECT_FALSE(w.user_settings.fix_timeouts);
  EXPECT_FALSE(w.user_settings.startup_size);
  User_Settings s;
  Monitor_Settings m;
  Window_Settings ws;
  // Reads the file into fresh records: the flags have to be cleared on disk as well as in the
  // window, or the fix would run again at the next start.
  load_main_settings(s, m, ws);
  EXPECT_FALSE(s.fix_timeouts);
  EXPECT_FALSE(s.startup_size);
}

TEST_F(Main_Window_State_Test, FileLoggingShowsTheBoxAndOpensTheLogInTheSaveFolder) {
  store_settings(nullptr);
  // Read during construction, so it has to be set before make(); TearDown() clears it.
  file_log = true;
  UI__Orvix_Capture& w = make();
  ASSERT_FALSE(w.construction_failed());
  EXPECT_EQ(count_messages(dialogs, "Debugging Mode"), 1);
  EXPECT_TRUE(checked(w, Primary_Id::menu_debugging_mode));
  EXPECT_TRUE(log_file_is_open());
  int logs = 0;
  // SetUp() removed this folder, so a log found in it was opened by this window.
  for (const auto& e : fs::directory_iterator(test_home() + "/data"))
    logs += e.path().filename().string().rfind("ovx_log_", 0) == 0;
  EXPECT_EQ(logs, 1);
  destroy();
  // The log file is global and stays open after the window is gone; without this the check for the
  // second window would see the first one's file.
  close_log_file();

  // A save folder that cannot be made: the box all the same, no log file, the window runs.
  write_file(test_home() + "/not_a_folder", "x");
  store_settings([](User_Settings& s, auto&, auto&) { s.path = test_home() + "/not_a_folder/sub"; });
  Log_Capture log;
  UI__Orvix_Capture& w2 = make();
  const std::string text = log.take();
  ASSERT_FALSE(w2.construction_failed());
  // Two in total: one box from each window.
  EXPECT_EQ(count_messages(dialogs, "Debugging Mode"), 2);
  EXPECT_FALSE(log_file_is_open());
  EXPECT_NE(text.find("[MAIN] Unable to create the top level directory: "), std::string::npos);
}

TEST_F(Main_Window_State_Test, AnExistingSaveFolderKeepsItsMode) {
  // The folder gets mode 0755, which differs from the 0700 given to a folder the program creates,
  // so a changed mode would show.
  fs::create_directories(test_home() + "/data");
  ::chmod((test_home() + "/data").c_str(), 0755);
  store_settings(nullptr);
  Log_Capture log;
  make();
  // The line is logged when the folder is created, so its absence shows that the existing one was
  // used as it is.
  EXPECT_EQ(log.take().find("Created the top level directory"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((test_home() + "/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A missing one is made with its parents.
  destroy();
  // Neither `a` nor `b` exists under the data folder, so two levels have to be created.
  store_settings([](User_Settings& s, auto&, auto&) { s.path = test_home() + "/data/a/b"; });
  Log_Capture log2;
  make();
  EXPECT_NE(log2.take().find("[MAIN]: Created the top level directory: " + test_home() + "/data/a/b"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(test_home() + "/data/a/b"));
}

TEST_F(Main_Window_State_Test, AnUnusablePreviewModeEndsConstructionWithoutAWindow) {
  // The other tests use modes 0 and 1; 7 is neither, and the window has to refuse it instead of
  // falling back.
  store_settings([](auto&, auto&, Window_Settings& ws) { ws.preview_mode = 7; });
  Log_Capture log;
  UI__Orvix_Capture& w = make();
  const std::string text = log.take();
  EXPECT_TRUE(w.construction_failed());
  EXPECT_EQ(count_messages(dialogs, "Critical Error"), 1);
  EXPECT_NE(text.find("[UI] Unable to determine the correct preview mode, application closing"),
            std::string::npos);
  EXPECT_FALSE(w.IsShown());
  // The constructor cannot return nothing, so the failed object still exists: it is hidden,
  // flagged and scheduled for deletion.
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(&w));
  EXPECT_FALSE(w.exposure_timer->running());
  // The failed start has already taken its splash down.
  EXPECT_EQ(close_splashes(), 0);
  // The window is deleted while events are pumped, after which `w` is stale. The pointer is then
  // cleared because destroy() in TearDown() would call into the deleted object.
  pump_events();
  window = nullptr;
}

// A version check that asks for the program's exit as soon as it is constructed, without any
// request or dialog. The flag is set in the constructor body, after the base class has run, so
// nothing the base does there can undo it.
class Exiting_Check : public Version_Check {
 public:
  Exiting_Check(bool* flag, bool* exit_request) : Version_Check("Auto Version Check", flag, exit_request, 0) {
    *exit_request = true;
  }
};

TEST_F(Main_Window_State_Test, AVersionCheckExitRequestDestroysTheWindow) {
  store_settings(nullptr);
  // Kept to compare the file byte for byte after the window has given up.
  const std::string before = read_file(settings_file());
  std::string seen_title;
  int seen_mode = -1;
  // Captures the test's locals by reference, which works because the check runs during make(), and
  // TearDown() restores the factory.
  UI__Orvix_Capture::version_check_factory() = [&](const std::string& title, bool* flag, bool* exit_request,
                                                    int mode) -> std::unique_ptr<Version_Check> {
    seen_title = title;
    seen_mode = mode;
    return std::make_unique<Exiting_Check>(flag, exit_request);
  };
  UI__Orvix_Capture& w = make();
  EXPECT_EQ(seen_title, "Auto Version Check");
  EXPECT_EQ(seen_mode, 0);
  EXPECT_TRUE(w.construction_failed());
  EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(&w));
  EXPECT_FALSE(w.IsShown());
  // As with the refused preview mode, the window removes its splash itself before it goes.
  EXPECT_EQ(close_splashes(), 0);
  // The settings are not written on the way out.
  EXPECT_EQ(read_file(settings_file()), before);
  pump_events();
  // The events just pumped deleted the window, so TearDown() must not touch it.
  window = nullptr;
}

TEST_F(Main_Window_State_Test, AProfileStoreFailureShowsTheFallbackEntry) {
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not fit the factory's type.
  UI__Orvix_Capture::profile_factory() = [](UI__Orvix_Capture&) -> std::unique_ptr<Profile_Choice_Source> {
    throw std::runtime_error("database is locked");
  };
  store_settings(nullptr);
  UI__Orvix_Capture& w = make();
  // The exception does not leave the constructor: the window starts and the list shows a single
  // entry in place of the profiles.
  EXPECT_EQ(entries(w.m_choice_profile), std::vector<std::string>{"Database Error"});
  EXPECT_EQ(selected(w.m_choice_profile), "Database Error");
  destroy();

  // On a first run the same failure reads as an empty store.
  fs::remove(settings_file());
  UI__Orvix_Capture& w2 = make();
  EXPECT_EQ(entries(w2.m_choice_profile), std::vector<std::string>{"No Profiles Defined"});
}

// A profile source with two fixed entries that reports 2 whether or not one is selected, so that
// the effect of the selection can be tested apart from the number of profiles.
class Two_Profiles : public Profile_Choice_Source {
 public:
  explicit Two_Profiles(bool select) : select_(select) {}
  int populate_profile_choice(wxChoice* choice) override {
    choice->Clear();
    choice->Append("Jupiter");
    choice->Append("Moon");
    // Appending to a wxChoice selects nothing, so without this call the list has entries but no
    // selection.
    if (select_) choice->SetSelection(1);
    return 2;
  }
  bool select_;
};

TEST_F(Main_Window_State_Test, StoredProfilesEnableTheirButtonsOnlyWithASelection) {
  store_settings(nullptr);
  UI__Orvix_Capture& w = make();
  Two_Profiles selected_one(true);
  // Passed in directly, so the profile factory is not involved in this part.
  w.refresh_profile_choice(selected_one);
  EXPECT_EQ(selected(w.m_choice_profile), "Moon");
  EXPECT_TRUE(w.m_button_profile_manage->IsEnabled() && w.m_button_profile_load->IsEnabled() &&
              w.m_button_profile_save->IsEnabled());
  Two_Profiles none(false);
  w.refresh_profile_choice(none);
  // Still two entries after the second refresh, because the source clears the list before it fills
  // it.
  EXPECT_EQ(w.m_choice_profile->GetCount(), 2u);
  // Profiles exist but none is chosen, so there is nothing for these buttons to act on.
  EXPECT_FALSE(w.m_button_profile_manage->IsEnabled() || w.m_button_profile_load->IsEnabled() ||
               w.m_button_profile_save->IsEnabled());
}

TEST_F(Main_Window_State_Test, SmallOperationsWorkOnTheConnectedProcessor) {
  store_settings(nullptr);
  UI__Orvix_Capture& w = make();
  // Without a camera they change nothing and report nothing.
  w.refresh_support_flag(22);
  EXPECT_FALSE(w.control_supported[22]);
  EXPECT_FALSE(w.discover_dslr_parameter(0));
  w.capture_state.exposure = 5000;
  // With no processor the exposure is taken as it stands: 5000 + 2 = 5002.
  EXPECT_EQ(w.exposure_ms_plus(2), 5002);

  auto camera = std::make_unique<Sim::Sim_Scripted_Camera>(Sim::Camera_Setup{});
  // Control 22 is declared absent, so its flag must stay false with a camera too, where 36 and 37
  // turn true.
  camera->absent_controls = {22};
  camera->set_control_value(36, 1);  // the camera answers for 36 and 37 only
  camera->set_control_value(37, 1);
  camera->set_16bit_flag(true);
  // The window owns the camera from here on and `camera` is empty, so the setup has to be complete
  // before this line.
  w.processor = std::move(camera);
  w.refresh_support_flag(22);
  w.refresh_support_flag(36);
  w.refresh_support_flag(37);
  EXPECT_FALSE(w.control_supported[22]);
  EXPECT_TRUE(w.control_supported[36]);
  EXPECT_TRUE(w.control_supported[37]);
  // The stored 5000 now counts as microseconds: 5000 / 1000 = 5 ms, plus 2 gives 7.
  EXPECT_EQ(w.exposure_ms_plus(2), 7);  // microsecond units
  // Flag 39 follows the camera's 16-bit flag for the three kinds, while flag 40 is set for kind 1
  // alone. The loop also shows that 40 is cleared again when the kind changes from 1 to 3.
  for (uint16_t kind : {uint16_t{1}, uint16_t{3}, uint16_t{4}}) {
    w.camera_kind = kind;
    w.refresh_16bit_flags();
    EXPECT_TRUE(w.control_supported[39]);
    EXPECT_EQ(w.control_supported[40], kind == 1) << kind;
  }
  w.mark_control_supported();
  EXPECT_TRUE(w.control_supported[52]);

  // Set to a known value, so that a clear_flip() which requests a change can be told from one that
  // does nothing.
  w.capture_state.pending_control = 0;
  w.clear_flip();
  EXPECT_EQ(w.capture_state.pending_control.load(), 0) << "nothing to clear";
  w.capture_state.flip_mode = 2;
  w.clear_flip();
  EXPECT_EQ(w.capture_state.flip_mode.load(), 0);
  // Clearing an active flip also queues control 41, so that the change is picked up and not just
  // stored.
  EXPECT_EQ(w.capture_state.pending_control.load(), 41);
  w.enable_flip_buttons();
  EXPECT_TRUE(w.m_button_hflop->IsEnabled() && w.m_button_vflip->IsEnabled());

  w.Show();
  // Showing a window takes effect through events, so the test waits until it is really on the
  // screen before it hides rows and asks for the preview's window id.
  pump_until([&] { return w.IsShownOnScreen(); });
  w.hide_control_rows();
  EXPECT_FALSE(w.m_button_custom_resolution->IsShown());
  EXPECT_FALSE(w.m_button_one_touch->IsShown());
  EXPECT_FALSE(w.m_slider_gain->IsShown());
  w.refresh_controls_layout();
  EXPECT_NE(w.preview_window_id(), 0ul);
  // Releases the simulated camera while the window still exists, so that destroy() in TearDown()
  // meets a window without a camera.
  w.processor.reset();
}

}  // namespace
