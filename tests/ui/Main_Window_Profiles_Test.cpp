// Capture profiles from the main window under Xvfb, on the real profile store in the test
// HOME: the refusals in front of the buttons, "No Profiles Defined", a stored profile saved
// and loaded back in the store's order, a name with quotes and accents that round-trips, a
// store that cannot be opened, the buttons and the profiles dialog with no camera connected,
// and apply_profile_control on a table of kinds.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/splash.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/Settings_File.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/qvSlider.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/UI__Orvix_Capture.h"
#include "ui/profiles/UI_Profiles.h"
#include "ui/profiles/profiles_db.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class Profile_Camera : public Orvix::Placeholder_Processor {
 public:
  Profile_Camera() {
    camera_name = "Test Cam 1";
    pixel_format_name = "RAW8";
    output_width = 640;
    output_height = 480;
  }
  int32_t exposure_units_per_ms() override { return units; }
  bool has_absolute_exposure() override { return true; }
  int32_t units = 1000;
};

class Main_Window_Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    save_first_start_settings(test_home() + "/data", false);
    window = new UI__Orvix_Capture("Orvix Capture (profiles)");
    ASSERT_FALSE(window->construction_failed());
    close_splash_screens();
    window->handler_trace = [this](std::string_view name) { trace.emplace_back(name); };
    auto made = std::make_unique<Profile_Camera>();
    camera = made.get();
    window->processor = std::move(made);
    window->camera_connected = true;
    window->camera_kind = 1;
    window->exposure_min = 10;
    window->exposure_max = 200000LL * 1000;
    pump_events();
  }
  void TearDown() override {
    close_main_window(window);
    pump_events();
  }

  void button(int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  wxChoice* choice(int id) const { return dynamic_cast<wxChoice*>(wxWindow::FindWindowById(id, window)); }
  wxButton* button_of(int id) const { return dynamic_cast<wxButton*>(wxWindow::FindWindowById(id, window)); }
  void choose_profile(const std::string& name) {
    ASSERT_TRUE(choice(12076)->SetStringSelection(wxString::FromUTF8(name)));
    wxCommandEvent event(wxEVT_CHOICE, 12076);
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }
  Lines entries() const {
    Lines out;
    for (unsigned i = 0; i < choice(12076)->GetCount(); ++i) out.push_back(narrow(choice(12076)->GetString(i)));
    return out;
  }
  bool usable(int id) const { return button_of(id)->IsEnabled(); }
  std::string store_path() const { return config_directory() + "ovx_profiles.db"; }

  Scripted_Dialogs seam;
  UI__Orvix_Capture* window = nullptr;
  Profile_Camera* camera = nullptr;
  Lines trace;
};

TEST_F(Main_Window_Profiles, RefusalsComeBeforeTheStoreIsOpened) {
  struct Case {
    uint16_t kind;
    int32_t calibration;
    int button;
    const char* text;  // empty: not refused
  };
  const char* dslr = "Profiles are not currently implemented for DSLR cameras.";
  const char* calib = "You must disable calibration before using this function..";
  const Case cases[] = {
      {4, 6, 12039, dslr}, {4, 6, 12041, dslr}, {4, 6, 12042, dslr}, {4, 6, 12040, ""},
      {1, 7, 12039, calib}, {1, 9, 12040, calib}, {4, 8, 12040, calib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.button));
    std::error_code ec;
    fs::remove(store_path(), ec);
    Scripted_Dialogs local;
    camera->set_camera_kind(c.kind);
    window->camera_kind = c.kind;
    window->capture_state.calibration_mode = c.calibration;
    button(c.button);
    if (*c.text) {
      ASSERT_EQ(local.requests().size(), 1u);
      EXPECT_EQ(local.requests()[0].caption, "Not Supported");
      EXPECT_EQ(local.requests()[0].text, c.text);
      EXPECT_EQ(local.requests()[0].icon, Dialog_Icon::error);
      EXPECT_FALSE(fs::exists(store_path())) << "refused before any store was opened";
    } else {
      EXPECT_TRUE(local.requests().empty());
      EXPECT_EQ(local.modal_names(), Lines{"Manage Profiles"});
    }
  }
}

TEST_F(Main_Window_Profiles, NoProfilesLeavesOnlyNew) {
  button(12040);  // "Manage": the dialog is left without a result, the choice refilled
  EXPECT_EQ(entries(), Lines{"No Profiles Defined"});
  EXPECT_EQ(narrow(choice(12076)->GetStringSelection()), "No Profiles Defined");
  EXPECT_TRUE(usable(12039));
  for (int id : {12040, 12041, 12042}) EXPECT_FALSE(usable(id)) << id;
  // "New" left without a name writes nothing and keeps the choice.
  button(12039);
  EXPECT_EQ(entries(), Lines{"No Profiles Defined"});
  std::vector<std::string> names;
  profiles_db(store_path()).list_profile_names(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(Main_Window_Profiles, ANameWithQuotesAndAccentsSavesLoadsAndStaysCurrent) {
  const std::string name = "Jupiter's \"best\" \xC3\x98rsted \xC3\xA9t\xC3\xA9";
  {
    profiles_db db(store_path());
    db.insert_profile("Mars");
    db.insert_profile(name);
  }
  button(12040);  // refills the choice from the store
  EXPECT_EQ(entries().size(), 2u);
  choose_profile(name);
  EXPECT_EQ(profiles_db(store_path()).read_current_profile(), name);
  for (int id : {12040, 12041, 12042}) EXPECT_TRUE(usable(id)) << id;

  // Save the camera's values into it (after the store's question), change them, load back.
  window->capture_state.exposure = 400 * 1000;
  window->control_supported[3] = true;
  seam.script({Dialog_Answer::yes});
  button(12041);
  ASSERT_FALSE(seam.requests().empty());
  EXPECT_EQ(seam.requests().back().caption, "Update Profile");
  keep_artefact(store_path(), "main_window_profiles.db");

  auto* exposure = dynamic_cast<qvSlider64*>(wxWindow::FindWindowById(15000, window));
  ASSERT_NE(exposure, nullptr);
  exposure->set_range(window->exposure_min, window->exposure_max);
  window->capture_state.exposure = 50 * 1000;
  Log_Capture log;
  button(12042);
  const std::string lines = log.take();
  EXPECT_EQ(count_of(lines, "[MAIN --->>> Applying profile values for profile: " + name), 1u);
  EXPECT_EQ(count_of(lines, "[MAIN --->>> Successfully applied profile values for profile: " + name), 1u);
  size_t at = 0;
  for (const char* group : {"auto", "camera", "function", "software control", "preview controls", "exposure"}) {
    const size_t found = lines.find(std::string("[PROFILES] Applying ") + group + " values from profile: " + name, at);
    ASSERT_NE(found, std::string::npos) << group;
    at = found;
  }
  EXPECT_EQ(window->capture_state.exposure.load(), 400 * 1000);
  EXPECT_EQ(exposure->get_value(), 400 * 1000);

  // At the next start (the window's start state reads the store) the same profile is selected.
  choice(12076)->Clear();
  window->set_initial_state();
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(narrow(choice(12076)->GetStringSelection()), name);
}

TEST_F(Main_Window_Profiles, AProfileOfAnotherCameraIsNotApplied) {
  {
    profiles_db db(store_path());
    db.insert_profile("Other");
    db.update_primary_values("Another Cam", "RAW8", 640, 480, "Other");
    db.write_current_profile("Other");
  }
  button(12040);
  window->capture_state.exposure = 50 * 1000;
  Log_Capture log;
  button(12042);
  EXPECT_EQ(count_of(log.take(), "[MAIN --->>> Apply profile failed, profile not valid for the connected camera"), 1u);
  ASSERT_FALSE(seam.requests().empty());
  EXPECT_EQ(seam.requests().back().caption, "Invalid Configuration");
  EXPECT_EQ(window->capture_state.exposure.load(), 50 * 1000);
}

TEST_F(Main_Window_Profiles, AStoreThatCannotBeOpenedEndsEachCommandWithACriticalError) {
  window->profile_store_path = test_home() + "/not-a-store";
  fs::create_directories(window->profile_store_path);  // a folder cannot be opened as a store
  for (int id : {12041, 12042, 12040}) {
    Scripted_Dialogs local;
    button(id);
    const auto boxes = local.requests();
    ASSERT_FALSE(boxes.empty()) << id;
    EXPECT_EQ(boxes.back().caption, "Critical Error");
    EXPECT_EQ(boxes.back().icon, Dialog_Icon::error);
    EXPECT_EQ(boxes.back().text.rfind("Unable to process the requested operation.\n\n", 0), 0u);
  }
  // Each command released its store: the next one on a good file works.
  window->profile_store_path.clear();
  profiles_db(store_path()).insert_profile("Saturn");
  button(12040);
  EXPECT_EQ(entries(), Lines{"Saturn"});
}

// Runs the profiles dialog for real when the test says what the user does in it; any other
// modal dialog is left without an answer.
class Acting_Dialogs : public Scripted_Dialogs {
 public:
  int show_modal(const std::string& name, const std::function<int()>& run) override {
    Scripted_Dialogs::show_modal(name, run);
    const auto found = act.find(name);
    if (found == act.end()) return 0;
    when_modal<UI_Profiles>(found->second);
    return run();
  }
  std::map<std::string, std::function<void(UI_Profiles&)>> act;
};

TEST_F(Main_Window_Profiles, WithoutACameraTheButtonsRefuseAndTheDialogStillManages) {
  window->processor.reset();
  camera = nullptr;
  window->camera_connected = false;
  {
    profiles_db db(store_path());
    db.insert_profile("Jupiter");
    db.update_primary_values("Test Cam 1", "RAW8", 640, 480, "Jupiter");
    db.write_current_profile("Jupiter");
  }
  Acting_Dialogs acting;
  acting.fallback = Dialog_Answer::yes;  // an "Update Profile" question would be answered Yes
  button(12040);  // unanswered: the choice is refilled from the store
  ASSERT_EQ(entries(), Lines{"Jupiter"});
  for (int id : {12040, 12041, 12042}) ASSERT_TRUE(usable(id)) << id;
  const std::string before = read_file(store_path());

  // Were the create dialog shown, the user would name a profile and add it.
  acting.act["Create New Profile"] = [](UI_Profiles& d) {
    d.name_box()->SetValue("Io");
    press_id(d, UI_Profiles::id_add);
  };
  window->capture_state.exposure = 400 * 1000;
  for (int id : {12039, 12041, 12042}) {
    SCOPED_TRACE(id);
    const size_t seen = acting.requests().size();
    button(id);
    ASSERT_EQ(acting.requests().size(), seen + 1);
    const Dialog_Request r = acting.requests().back();
    EXPECT_EQ(r.caption, "No Camera Connected");
    EXPECT_EQ(r.text, "No camera is connected.\n\nProfiles are kept per camera: connect a camera before using this function.");
    EXPECT_EQ(r.parent, static_cast<void*>(static_cast<wxWindow*>(window)));
  }
  EXPECT_EQ(acting.modal_names(), Lines{"Manage Profiles"}) << "no create dialog was shown";
  EXPECT_TRUE(read_file(store_path()) == before) << "nothing was written";
  EXPECT_EQ(window->capture_state.exposure.load(), 400 * 1000);
  EXPECT_EQ(entries(), Lines{"Jupiter"});

  // The profiles dialog renames the profile and makes it the default.
  acting.script_text({"Saturn"});
  acting.act["Manage Profiles"] = [](UI_Profiles& d) {
    press_id(d, UI_Profiles::id_rename);
    press_id(d, UI_Profiles::id_set_default);
    press_id(d, UI_Profiles::id_dismiss);
  };
  button(12040);
  EXPECT_EQ(acting.modal_names(), (Lines{"Manage Profiles", "Manage Profiles"}));
  EXPECT_EQ(entries(), Lines{"Saturn"});
  EXPECT_EQ(narrow(choice(12076)->GetStringSelection()), "Saturn");
  EXPECT_EQ(profiles_db(store_path()).read_current_profile(), "Saturn");
  pump_events();
}

TEST_F(Main_Window_Profiles, EachKindReachesItsControlOnce) {
  struct Case {
    int32_t kind;
    int64_t value;
    int widget;         // choice or check box changed; 0: none
    int selection;      // its entry or state afterwards
    const char* handler;  // empty: none runs
  };
  window->capture_state.greyscale_transform = false;
  window->capture_state.mapping_16bit = 1;
  window->capture_state.software_controls = false;
  window->capture_state.sw_apply_to_saved = false;
  const Case cases[] = {
      {37, 0, 0, 0, ""},                               // equal to the state: untouched
      {37, 1, 14000, 1, "on_greyscale_transform"},
      {40, 1, 0, 0, ""},                               // equal to the mapping
      {40, 0, 12053, 0, "on_16bit_mapping"},
      {40, 7, 0, 0, ""},                               // no such entry: ignored
      {999000, 1, 14002, 1, "on_software_controls_check"},
      {999001, 1, 14003, 1, "on_software_controls_saved_check"},
      {999006, 2, 12049, 2, "on_16bit_transform"},
      {999007, 3, 12075, 3, "on_transform_coefficient"},
      {999007, -1, 0, 0, ""},
      {999009, 1, 12051, 1, "on_debayer_algorithm"},
      {999010, 2, 12052, 2, "on_debayer_mode"},
      {999011, 3, 12050, 3, "on_bayer_pattern"},
      {999011, 4, 0, 0, ""},
      {41, 1, 0, 0, ""},
      {999008, 4, 0, 0, ""},
      {123456, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " = " + std::to_string(c.value));
    trace.clear();
    window->fps_restart_pending = false;
    Log_Capture log;
    window->apply_profile_control(c.kind, c.value);
    const std::string lines = log.take();
    EXPECT_TRUE(window->fps_restart_pending) << "every kind raises the stream-changed flag";
    if (*c.handler) {
      EXPECT_EQ(trace, Lines{c.handler});
    } else {
      EXPECT_TRUE(trace.empty());
    }
    if (c.widget == 14000 || c.widget == 14002 || c.widget == 14003) {
      auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowById(c.widget, window));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetValue(), c.selection != 0);
    } else if (c.widget) {
      EXPECT_EQ(choice(c.widget)->GetSelection(), c.selection);
    }
    const bool outside = (c.kind == 40 && c.value == 7) || c.value < 0 || (c.kind == 999011 && c.value == 4);
    EXPECT_EQ(count_of(lines, "has no entry in its choice, ignored"), outside ? 1u : 0u);
  }

  // The display performance slider, inside and outside its range.
  auto* performance = dynamic_cast<qvSlider*>(wxWindow::FindWindowById(15026, window));
  ASSERT_NE(performance, nullptr);
  window->apply_profile_control(999012, 3);
  EXPECT_EQ(performance->GetValue(), 3);
  window->apply_profile_control(999012, 99);
  EXPECT_EQ(performance->GetValue(), 3);
}

TEST_F(Main_Window_Profiles, AnExposureKeepsItsSixtyFourBits) {
  // A millisecond camera with exposures up to 6e9 ms: 7e9 is out of range and refused; cut to
  // 32 bits it would have looked like a valid 2.7e9.
  camera->units = 1;
  window->exposure_min = 1;
  window->exposure_max = 6000000000LL;
  window->apply_profile_control(3, 7000000000LL);
  const auto notices = seam.requests_of("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].request.caption, "Invalid Entry");
  EXPECT_TRUE(seam.requests_of("message").empty()) << "no long-exposure question for a truncated value";
}

}  // namespace
