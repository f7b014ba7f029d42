// The main window's profile actions through the host interface, and a damaged store: every
// action reports it, the choice says so, and the file is never touched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "Profile_Test_Support.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Home.h"
#include "ui/profiles/UI_Profiles.h"

using namespace profile_test;

namespace {

// Drives the main window's profile actions through a recording host with real wx widgets. A test
// changes the host, calls an action by its id, then looks at the choice, the buttons, the recorded
// dialogs and the store at host.path.
class Actions_Fixture : public ::testing::Test {
 protected:
  // Without a display the skip returns before anything is created, so frame stays null, and
  // TearDown tests it for that reason. The widgets are children of the frame and go away with it.
  void SetUp() override {
    if (!ensure_gui()) GTEST_SKIP() << "needs an X display";
    frame = new wxFrame(nullptr, wxID_ANY, "main");
    host.widgets.choice = new wxChoice(frame, id_profile_choice);
    host.widgets.manage = new wxButton(frame, id_profile_manage, "Manage");
    host.widgets.save = new wxButton(frame, id_profile_save, "Save");
    host.widgets.load = new wxButton(frame, id_profile_load, "Load");
    host.camera = &camera;
    host.path = fresh_store_path("actions");
    // Control 4 is the gain. It is the one control this fixture switches on, so a profile stored
    // here has its exposure marked as not offered.
    host.supported[4] = 1;
    host.state.gain = 77;
  }
  void TearDown() override {
    // wx puts off deleting a top-level window until pending events are handled, so the pump lets
    // the frame go before the next test.
    if (frame) frame->Destroy();
    pump();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < host.widgets.choice->GetCount(); ++i)
      out.push_back(host.widgets.choice->GetString(i).utf8_string());
    return out;
  }
  // Not the opposite of buttons_disabled(): with one button on and two off both return false, so a
  // half-updated row fails whichever check is made.
  bool buttons_enabled() const {
    return host.widgets.manage->IsEnabled() && host.widgets.save->IsEnabled() && host.widgets.load->IsEnabled();
  }
  bool buttons_disabled() const {
    return !host.widgets.manage->IsEnabled() && !host.widgets.save->IsEnabled() && !host.widgets.load->IsEnabled();
  }

  Scripted_Dialogs boxes;
  Test_Camera camera;
  Recorder_Host host;
  wxFrame* frame = nullptr;
};

}  // namespace

TEST_F(Actions_Fixture, ChoiceSaveLoadAndTheRefusals) {
  fill_profile_choice_at_setup(host);
  EXPECT_EQ(entries(), std::vector<std::string>{"No Profiles Defined"});
  EXPECT_TRUE(buttons_disabled());

  {
    profiles_db db(host.path);
    db.insert_profile("Jupiter");
    db.insert_profile("Mars");
    db.write_current_profile("Mars");
  }
  refresh_profile_choice(host);
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(host.widgets.choice->GetStringSelection(), "Mars");
  EXPECT_TRUE(buttons_enabled());

  // Setting the selection from code sends no wx event, so the action is called by hand. The store
  // is then opened afresh to show that the change reached the file.
  host.widgets.choice->SetStringSelection("Jupiter");
  on_profile_action(host, id_profile_choice);
  EXPECT_EQ(profiles_db(host.path).read_current_profile(), "Jupiter");

  boxes.script({Dialog_Answer::yes});
  on_profile_action(host, id_profile_save);
  ASSERT_EQ(boxes.requests().size(), 1u);
  EXPECT_EQ(boxes.requests()[0].caption, "Update Profile");
  // 5 differs from the 77 just saved, so a load that wrote the gain back would show.
  host.state.gain = 5;
  on_profile_action(host, id_profile_load);
  EXPECT_EQ(host.state.gain.load(), 5) << "no sliders handed over: the gain is not applied";
  EXPECT_EQ(camera.controls.size(), 0u);
  // back() is the last value handed to the window; an applied exposure would appear under control
  // id 3.
  EXPECT_EQ(host.applied.back(), (std::pair<int32_t, int64_t>{999012, 1}))
      << "the preview is applied; the exposure was not offered when stored";
  EXPECT_EQ(host.state.display_performance.load(), 1);

  // Refusals come before any store is opened.
  host.state.calibration_mode = 8;
  on_profile_action(host, id_profile_load);
  EXPECT_EQ(boxes.requests().back().caption, "Not Supported");
  EXPECT_EQ(boxes.requests().back().text, "You must disable calibration before using this function..");
  host.state.calibration_mode = 6;
  camera.set_camera_kind(Orvix::kind_dslr);
  on_profile_action(host, id_profile_new);
  EXPECT_EQ(boxes.requests().back().text, "Profiles are not currently implemented for DSLR cameras.");
  const size_t before = boxes.requests().size();
  on_profile_action(host, id_profile_manage);  // the seam shows nothing: no answer
  EXPECT_EQ(boxes.requests().size(), before);
  EXPECT_EQ(boxes.modal_names().back(), "Manage Profiles");
}

// The scripted seam records the dialog's name but does not run it. An empty name list afterwards
// shows that no profile is inserted ahead of the answer.
TEST_F(Actions_Fixture, NewProfileDialogThatGivesNoAnswerStoresNothing) {
  on_profile_action(host, id_profile_new);
  EXPECT_EQ(boxes.modal_names(), std::vector<std::string>{"Create New Profile"});
  std::vector<std::string> names;
  profiles_db(host.path).list_profile_names(names);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(boxes.requests().empty());
}

namespace {

enum class Damage { random_bytes, truncated, short_file, unreadable, folder };

// Makes the store's place hold something that is not a usable store.
void damage(const std::string& path, Damage kind) {
  switch (kind) {
    case Damage::random_bytes: {
      std::mt19937 random(26);
      std::string bytes(8192, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      write_file(path, bytes);
      break;
    }
    case Damage::truncated: {
      {
        profiles_db db(path);
        // Each name is over 300 characters, so 200 of them come to more than 60,000 and spread
        // over many database pages. Halving the file then removes pages that the intact header
        // still counts.
        for (int i = 0; i < 200; ++i) db.insert_profile("Profile number " + std::to_string(i) + std::string(300, 'x'));
      }
      const auto size = std::filesystem::file_size(path);
      std::filesystem::resize_file(path, size / 2);
      break;
    }
    // These 15 characters open a real SQLite header, but that header is 100 bytes long, so the
    // file starts correctly and ends too early.
    case Damage::short_file: write_file(path, "SQLite format 3"); break;
    // A complete store is written and closed first and then loses its permission bits, so the
    // refusal comes from the file system, not from the content.
    case Damage::unreadable:
      { profiles_db db(path); db.insert_profile("Kept"); }
      ::chmod(path.c_str(), 0);
      break;
    case Damage::folder: std::filesystem::create_directory(path); break;
  }
}

}  // namespace

// Each pass puts one kind of damage at a fresh path, fills the choice and runs five actions. A
// further kind needs an enum value, a case in damage() and a place in the list below.
TEST_F(Actions_Fixture, DamagedStoreIsReportedByEveryActionAndNeverTouched) {
  for (Damage kind : {Damage::random_bytes, Damage::truncated, Damage::short_file, Damage::unreadable,
                      Damage::folder}) {
    host.path = fresh_store_path("damaged");
    damage(host.path, kind);
    if (kind == Damage::unreadable && ::access(host.path.c_str(), R_OK) == 0) {
      // The super-user reads any file; there is no unreadable file to make.
      ::chmod(host.path.c_str(), 0600);
      continue;
    }
    const bool is_folder = kind == Damage::folder;
    const std::string before = is_folder ? "" : read_file(host.path);
    const auto size_before = is_folder ? 0 : std::filesystem::file_size(host.path);

    // A recorder for this pass alone, so its count starts at zero. The Yes fallback would accept
    // any question an action put, which gives a save that wrongly went on the chance to write.
    Scripted_Dialogs local;
    local.fallback = Dialog_Answer::yes;
    host.widgets.choice->Clear();
    host.widgets.choice->Enable();
    fill_profile_choice_at_setup(host);
    EXPECT_EQ(entries(), (std::vector<std::string>{"No Profiles Defined", "Database Error"})) << int(kind);
    EXPECT_FALSE(host.widgets.choice->IsEnabled());

    // The fill has disabled the choice. It is enabled and given a selection so that the actions
    // have an entry to work from and still have to meet the store.
    host.widgets.choice->Enable();
    host.widgets.choice->SetSelection(0);
    for (int32_t id : {id_profile_new, id_profile_manage, id_profile_save, id_profile_load, id_profile_choice})
      on_profile_action(host, id);
    const auto requests = local.requests();
    ASSERT_EQ(requests.size(), 5u) << int(kind);
    for (const auto& r : requests) {
      EXPECT_EQ(r.caption, "Critical Error");
      EXPECT_EQ(r.icon, Dialog_Icon::error);
      // rfind with start position 0 can match only at the front, so this is a starts-with test.
      EXPECT_EQ(r.text.rfind("Unable to process the requested operation.\n\n", 0), 0u) << r.text;
      EXPECT_GT(r.text.size(), std::string("Unable to process the requested operation.\n\n").size())
          << "the store's own text follows";
    }
    EXPECT_TRUE(local.modal_names().empty()) << "no dialog on a store that cannot be opened";
    EXPECT_THROW(profiles_db store(host.path), std::runtime_error);

    if (is_folder) {
      EXPECT_TRUE(std::filesystem::is_directory(host.path));
      EXPECT_TRUE(std::filesystem::is_empty(host.path));
    } else {
      if (kind == Damage::unreadable) ::chmod(host.path.c_str(), 0600);
      EXPECT_EQ(std::filesystem::file_size(host.path), size_before) << int(kind);
      EXPECT_TRUE(read_file(host.path) == before) << "byte for byte unchanged: " << int(kind);
    }
    // SQLite keeps its rollback journal under this name while it writes, so a leftover one would
    // point to a write that had begun.
    EXPECT_FALSE(std::filesystem::exists(host.path + "-journal"));
  }
}

namespace {

// Runs the modal dialogs for real, as the program's own seam does.
class Running_Dialogs : public Scripted_Dialogs {
 public:
  // The base call records the name. run() then blocks until the dialog closes, so whatever is to
  // happen in the dialog has to be queued with when_modal() beforehand.
  int show_modal(const std::string& name, const std::function<int()>& run) override {
    Scripted_Dialogs::show_modal(name, run);
    return run();
  }
};

// Once the profiles dialog runs modally, does what a user would: `act` on it.
void when_modal(std::function<void(UI_Profiles&)> act, int tries = 0) {
  // The callback waits in the event queue until the dialog's modal loop delivers it, so this must
  // be called before the action that opens the dialog. act is copied because the caller's object
  // may be gone by then.
  wxTheApp->CallAfter([act, tries] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<UI_Profiles*>(w); d && d->IsModal() && !d->closed()) {
        act(*d);
        return;
      }
    // A callback that arrives too early queues itself again after 2 ms. 500 tries come to about
    // one second; after that the test is marked as failed.
    if (tries < 500) {
      wxMilliSleep(2);
      when_modal(act, tries + 1);
    } else {
      ADD_FAILURE() << "the profiles dialog never ran modally";
    }
  });
}

// Sends a click straight to the dialog's handlers. ProcessEvent returns after they have run, so
// the caller can check the dialog's state on the next line.
void press(UI_Profiles& dialog, int id) {
  wxCommandEvent click(wxEVT_BUTTON, id);
  dialog.GetEventHandler()->ProcessEvent(click);
}

}  // namespace

TEST_F(Actions_Fixture, NewAndManageRunTheDialogModallyAndActOnItsAnswer) {
  Running_Dialogs running;
  // Queued first because on_profile_action() does not return until the dialog closes. The double
  // quotes check that a name passes through storage and lookup unchanged.
  when_modal([](UI_Profiles& d) {
    d.name_box()->SetValue("Saturn \"rings\"");
    press(d, UI_Profiles::id_add);
  });
  on_profile_action(host, id_profile_new);
  EXPECT_EQ(running.modal_names(), std::vector<std::string>{"Create New Profile"});
  EXPECT_EQ(entries(), std::vector<std::string>{"Saturn \"rings\""});
  EXPECT_EQ(host.widgets.choice->GetSelection(), 0) << "the new profile is the current one";
  EXPECT_TRUE(buttons_enabled());
  std::vector<int32_t> camera_values;
  profiles_db(host.path).read_camera_values(camera_values, "Saturn \"rings\"");
  // Sixty values are twelve controls of five figures each. The gain comes first, so index 0 holds
  // the fixture's 77.
  ASSERT_EQ(camera_values.size(), 60u) << "stored without asking";
  EXPECT_EQ(camera_values[0], 77);
  EXPECT_TRUE(running.requests().empty());

  // Cancel in the create mode: nothing is stored.
  when_modal([](UI_Profiles& d) { press(d, UI_Profiles::id_dismiss); });
  on_profile_action(host, id_profile_new);
  std::vector<std::string> names;
  profiles_db(host.path).list_profile_names(names);
  EXPECT_EQ(names.size(), 1u);

  // The manage mode: delete the profile, close with OK; the choice is refilled.
  running.script({Dialog_Answer::yes});
  when_modal([](UI_Profiles& d) {
    press(d, UI_Profiles::id_delete_selected);
    press(d, UI_Profiles::id_dismiss);
  });
  on_profile_action(host, id_profile_manage);
  EXPECT_EQ(entries(), std::vector<std::string>{"No Profiles Defined"});
  EXPECT_TRUE(buttons_disabled());
  pump();
}

namespace {

// Runs a profiles dialog for real when the test says what the user does in it; any other
// modal dialog is left without an answer, as the scripted seam leaves it.
class Acting_Dialogs : public Scripted_Dialogs {
 public:
  // A name missing from act returns 0 without running the dialog. Otherwise the user's steps are
  // queued before run(), which blocks until the dialog closes.
  int show_modal(const std::string& name, const std::function<int()>& run) override {
    Scripted_Dialogs::show_modal(name, run);
    const auto found = act.find(name);
    if (found == act.end()) return 0;
    when_modal(found->second);
    return run();
  }
  std::map<std::string, std::function<void(UI_Profiles&)>> act;
};

}  // namespace

TEST_F(Actions_Fixture, WithoutACameraNewSaveAndLoadAreRefusedAndManagingStillWorks) {
  {
    profiles_db db(host.path);
    db.insert_profile("Jupiter");
    db.update_primary_values("Test Cam 1", "RAW8", 1920, 1080, "Jupiter");
    db.write_current_profile("Jupiter");
  }
  host.camera = nullptr;
  refresh_profile_choice(host);
  ASSERT_TRUE(buttons_enabled());
  const std::string before = read_file(host.path);

  Acting_Dialogs acting;
  acting.fallback = Dialog_Answer::yes;  // an "Update Profile" question would be answered Yes
  // Were the create dialog shown, the user would name a profile and add it.
  acting.act["Create New Profile"] = [](UI_Profiles& d) {
    d.name_box()->SetValue("Io");
    press(d, UI_Profiles::id_add);
  };
  for (int32_t id : {id_profile_new, id_profile_save, id_profile_load}) on_profile_action(host, id);
  const auto refusals = acting.requests();
  ASSERT_EQ(refusals.size(), 3u);
  for (const auto& r : refusals) {
    EXPECT_EQ(r.caption, "No Camera Connected");
    EXPECT_EQ(r.text, "No camera is connected.\n\nProfiles are kept per camera: connect a camera before using this function.");
    EXPECT_EQ(r.icon, Dialog_Icon::error);
  }
  EXPECT_TRUE(acting.modal_names().empty());
  EXPECT_TRUE(read_file(host.path) == before) << "nothing was written";

  // The stored profiles are still managed: renamed, then deleted.
  acting.script_text({"Io"});
  acting.script({Dialog_Answer::yes});
  // The rename takes the scripted text, the delete takes the scripted Yes, and the dismiss ends
  // the modal run so that the action can return.
  acting.act["Manage Profiles"] = [](UI_Profiles& d) {
    d.on_rename();
    d.on_delete_selected();
    d.on_dismiss();
  };
  on_profile_action(host, id_profile_manage);
  EXPECT_EQ(acting.modal_names(), std::vector<std::string>{"Manage Profiles"});
  EXPECT_EQ(acting.text_requests().size(), 1u);
  EXPECT_EQ(entries(), std::vector<std::string>{"No Profiles Defined"});
  EXPECT_TRUE(buttons_disabled());
  // The rename moved the current-profile entry from Jupiter to Io, and deleting Io leaves that
  // entry as it is.
  EXPECT_EQ(profiles_db(host.path).read_current_profile(), "Io");
  pump();
}

TEST_F(Actions_Fixture, ANewProfileWhoseValuesCannotBeStoredLeavesNothingBehind) {
  {
    profiles_db db(host.path);
    db.insert_profile("Mars");
    db.write_current_profile("Mars");
  }
  refresh_profile_choice(host);
  Acting_Dialogs acting;
  bool stayed_open = false;
  // The trigger fires on UPDATE and not on INSERT, so the new name can go in before the values
  // fail. RAISE(ABORT) makes SQLite report the given text, which the message checked below must
  // repeat.
  acting.act["Create New Profile"] = [&](UI_Profiles& d) {
    // The name goes in, then the engine refuses the last of the value writes.
    ASSERT_EQ(sqlite3_tool(host.path, "CREATE TRIGGER refuse_values BEFORE UPDATE ON OVX_PROFILES_FUNCTIONS "
                                      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"),
              0);
    d.name_box()->SetValue("Venus");
    press(d, UI_Profiles::id_add);
    stayed_open = !d.closed();
    // A dialog that stayed open has to be dismissed here, or the action would not return.
    if (stayed_open) press(d, UI_Profiles::id_dismiss);
  };
  on_profile_action(host, id_profile_new);
  EXPECT_TRUE(stayed_open) << "the dialog stays open, as for any failed Add";
  ASSERT_EQ(acting.requests().size(), 1u);
  EXPECT_EQ(acting.requests()[0].caption, "Database Error");
  EXPECT_EQ(acting.requests()[0].text, "The requested operation has failed.\n\ndatabase or disk is full");

  Raw_Db db(host.path);
  // One row of one column. Venus must be missing from each table, so the failed Add has to undo
  // the inserted name as well as the values.
  const std::vector<std::vector<std::string>> only_mars{{"Mars"}};
  for (const char* table : {"OVX_PROFILES_PRIMARY", "OVX_PROFILES_CAMERA", "OVX_PROFILES_FUNCTIONS"})
    EXPECT_EQ(db.rows(std::string("SELECT PROFILE_NAME FROM ") + table), only_mars) << table;
  EXPECT_EQ(db.rows("SELECT PROFILE_CURRENT FROM OVX_PROFILES_CURRENT"), only_mars);
  EXPECT_EQ(entries(), std::vector<std::string>{"Mars"});
  pump();
}
