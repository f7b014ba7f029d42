// The profiles dialog under the virtual display, with scripted message boxes and prompts, on
// a real store file.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/grid.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "../Ui_Test_Support.h"
#include "Profile_Test_Support.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/profiles/UI_Profiles.h"

using namespace profile_test;

namespace {

// Each test works on a store path of its own and checks the outcome through new profiles_db
// objects, so an expectation sees what reached the file and not what the dialog holds in memory.
// The dialog receives the addresses of new_name and cancelled, which as members outlive it.
class Dialog_Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once, but googletest still runs TearDown, which therefore has to
    // cope with a null dialog.
    if (!ensure_gui()) GTEST_SKIP() << "needs an X display";
    path = fresh_store_path("dialog");
  }
  void TearDown() override {
    // This reads the dialog, so a test that has destroyed one and pumped events must first set the
    // pointer to null or to a new dialog. wxWidgets defers deleting a top-level window, hence the
    // pump() after Destroy().
    if (dialog && !dialog->closed()) dialog->Destroy();
    pump();
  }
  // Mode 1 is the create face, and the tests pass 2 for the manage face. The pointer is simply
  // replaced, so a test that opens a second dialog has to finish with the first one beforehand.
  UI_Profiles* open(int mode, int32_t units = 1000, bool percent = false) {
    dialog = new UI_Profiles(mode == 1 ? "Create New Profile" : "Manage Profiles", &new_name, mode,
                             units, &cancelled, percent, path);
    return dialog;
  }
  // Profiles stored as if from a camera, through the store itself.
  void add_profiles(std::initializer_list<const char*> names) {
    profiles_db db(path);
    for (const char* n : names) {
      // The row must exist before its primary values can be updated. The camera name and the 1920
      // by 1080 size written here are what the grid tests later expect in rows 1 and 3.
      db.insert_profile(n);
      db.update_primary_values("Test Cam 1", "RAW8", 1920, 1080, n);
    }
  }
  std::vector<std::string> choice_entries() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < dialog->profile_choice()->GetCount(); ++i)
      out.push_back(dialog->profile_choice()->GetString(i).utf8_string());
    return out;
  }
  std::string cell(int row, int col) const { return dialog->values_grid()->GetCellValue(row, col).utf8_string(); }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    // Scans the 40 rows that the grid is expected to have and skips blank labels, so a gap between
    // rows would not show up in the result.
    for (int r = 0; r < 40; ++r)
      if (!cell(r, 0).empty()) out.push_back(cell(r, 0));
    return out;
  }
  void select(const std::string& name) {
    // Setting a wxChoice from code sends no selection event, so the handler is called by hand
    // afterwards. A name that is not listed leaves the selection as it was, and the handler then
    // runs for the old one.
    dialog->profile_choice()->SetStringSelection(wxString::FromUTF8(name));
    dialog->on_profile_selected();
  }
  std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    profiles_db(path).list_profile_names(names);
    // Sorted so that expectations can be written alphabetically, whatever order the store lists
    // the names in.
    std::sort(names.begin(), names.end());
    return names;
  }

  // One picture of the manage mode, taken from the screen of the virtual display.
  void keep_dialog_screenshot() {
    // The picture comes from the screen, so the dialog has to be visible and in front while it is
    // taken; the other tests never show it.
    dialog->Show();
    dialog->Raise();
    const std::string file = test_home() + "/profiles_dialog.png";
    // A failed assertion leaves only this helper: the dialog then stays shown and the calling test
    // carries on.
    ASSERT_TRUE(save_screenshot(dialog, file));
    keep_artefact(file, "profiles_dialog.png");
    dialog->Hide();
  }

  // Requests pile up over a whole test, so later expectations index [1] or [2] or compare running
  // totals. Message boxes and text prompts are recorded in separate lists.
  Scripted_Dialogs boxes;
  std::string path;
  std::string new_name;
  bool cancelled = false;
  UI_Profiles* dialog = nullptr;
};

}  // namespace

TEST_F(Dialog_Fixture, CreateModeAddsTheNameAndMakesItCurrent) {
  open(1);
  EXPECT_EQ(dialog->button(UI_Profiles::id_add)->GetLabel(), "Add");
  EXPECT_EQ(dialog->button(UI_Profiles::id_dismiss)->GetLabel(), "Cancel");
  // The default item is the button that Enter presses, which is Add here and Delete in manage
  // mode.
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->button(UI_Profiles::id_add));

  dialog->on_add();  // empty name box
  ASSERT_EQ(boxes.requests().size(), 1u);
  EXPECT_EQ(boxes.requests()[0].caption, "Data Error");
  EXPECT_EQ(boxes.requests()[0].text, "You must enter a name");
  EXPECT_FALSE(dialog->closed());

  dialog->name_box()->SetValue("  ");  // blanks are a name
  dialog->on_add();
  EXPECT_TRUE(dialog->closed());
  EXPECT_FALSE(cancelled);
  // The name comes back through the caller's string, and the next line checks that the same name
  // was also written to the store as current.
  EXPECT_EQ(new_name, "  ");
  EXPECT_EQ(profiles_db(path).read_current_profile(), "  ");
}

TEST_F(Dialog_Fixture, CreateModeRefusesADuplicateAndStaysOpen) {
  add_profiles({"Jupiter"});
  open(1);
  dialog->name_box()->SetValue("JUPITER");
  // Taken after the dialog is open, so that only what on_add() does can make the file differ from
  // this copy.
  const std::string before = read_file(path);
  dialog->on_add();
  ASSERT_EQ(boxes.requests().size(), 1u);
  EXPECT_EQ(boxes.requests()[0].caption, "Database Error");
  EXPECT_EQ(boxes.requests()[0].text,
            "The requested operation has failed.\n\nThe record already exists in the database, please "
            "choose a different name.");
  EXPECT_EQ(boxes.requests()[0].icon, Dialog_Icon::error);
  EXPECT_FALSE(dialog->closed());
  EXPECT_EQ(dialog->name_box()->GetValue(), "JUPITER");
  EXPECT_EQ(read_file(path), before);
  // The caller's string is filled on success only, so a refused name must not leak into it.
  EXPECT_TRUE(new_name.empty());
}

TEST_F(Dialog_Fixture, CancelAndTheCloseBoxReportCancelled) {
  open(1);
  dialog->on_dismiss();
  EXPECT_TRUE(dialog->closed());
  EXPECT_TRUE(cancelled);
  pump();
  // Reset so that the second half proves the close box sets the flag itself, rather than finding
  // it still set by on_dismiss().
  cancelled = false;
  open(1);
  dialog->Close();  // the close box
  EXPECT_TRUE(dialog->closed());
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(new_name.empty());
}

TEST_F(Dialog_Fixture, ManageModeSelectsTheCurrentProfileAndSetDefaultWritesIt) {
  add_profiles({"Jupiter", "Mars", "Moon"});
  // Mars is neither the first nor the last of the three, so a dialog that just selected one end of
  // the list would fail the check below.
  profiles_db(path).write_current_profile("Mars");
  open(2);
  EXPECT_EQ(choice_entries().size(), 3u);
  EXPECT_EQ(dialog->profile_choice()->GetStringSelection(), "Mars");
  EXPECT_EQ(cell(0, 0), "PROFILE NAME");
  EXPECT_EQ(cell(0, 1), "Mars");
  EXPECT_EQ(cell(3, 1), "1920 x 1080");
  EXPECT_EQ(dialog->values_grid()->GetNumberRows(), 40);
  EXPECT_EQ(dialog->values_grid()->GetColLabelValue(0), "Control Name");
  EXPECT_EQ(dialog->values_grid()->GetColLabelValue(1), "Value");
  EXPECT_FALSE(dialog->values_grid()->IsEditable());
  EXPECT_EQ(dialog->GetDefaultItem(), dialog->button(UI_Profiles::id_delete_selected));

  // Selecting refills the grid, and on_set_default() then stores the selected name, replacing
  // Mars. Success is silent: no message box may appear.
  select("Moon");
  EXPECT_EQ(cell(0, 1), "Moon");
  dialog->on_set_default();
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Moon");
  EXPECT_TRUE(boxes.requests().empty());
}

TEST_F(Dialog_Fixture, NoSelectionMeansNoDefaultAndNoRename) {
  add_profiles({"Jupiter"});
  // The current name is only text in the store and need not match a profile. The list then has
  // nothing to select, while the grid still shows the name with blank or zero values.
  profiles_db(path).write_current_profile("Deleted Long Ago");
  open(2);
  EXPECT_EQ(dialog->profile_choice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(cell(0, 1), "Deleted Long Ago") << "shown as a profile without stored values";
  EXPECT_EQ(cell(1, 1), "");
  EXPECT_EQ(cell(3, 1), "0 x 0");
  // An answer is held ready so that a rename which wrongly went ahead would change the store. The
  // empty text_requests() then shows that the prompt was never even opened.
  boxes.script_text({"New Name"});
  dialog->on_rename();
  dialog->on_set_default();
  EXPECT_TRUE(boxes.text_requests().empty());
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Deleted Long Ago");
  EXPECT_EQ(stored_names(), std::vector<std::string>{"Jupiter"});
}

TEST_F(Dialog_Fixture, RenameAsksForTheNameAndMakesItCurrent) {
  add_profiles({"Jupiter", "Mars"});
  profiles_db(path).write_current_profile("Jupiter");
  open(2);
  select("Mars");
  // The prompt is still recorded when its answer is empty, which lets its caption and wording be
  // checked without renaming anything.
  boxes.script_text({""});
  dialog->on_rename();  // an empty answer abandons the rename
  ASSERT_EQ(boxes.text_requests().size(), 1u);
  EXPECT_EQ(boxes.text_requests()[0].caption, "Rename Profile");
  EXPECT_EQ(boxes.text_requests()[0].text, "Enter new name for: Mars");
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Jupiter", "Mars"}));

  boxes.script_text({"JUPITER"});
  dialog->on_rename();  // taken in another letter case
  ASSERT_EQ(boxes.requests().size(), 1u);
  EXPECT_EQ(boxes.requests()[0].caption, "Database Error");
  // The rename and the change of current profile succeed or fail together, so a refused name
  // leaves the old current profile in place.
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Jupiter") << "all or nothing";

  // The quotes in the name would end an SQL string literal early if the name were pasted into a
  // statement unescaped.
  boxes.script_text({"Red Planet 'b'"});
  dialog->on_rename();
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Jupiter", "Red Planet 'b'"}));
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Red Planet 'b'");
  EXPECT_EQ(dialog->profile_choice()->GetStringSelection(), "Red Planet 'b'");
  EXPECT_EQ(cell(0, 1), "Red Planet 'b'");
  // The camera name proves that the stored values moved with the profile and that the row was not
  // replaced by an empty one.
  EXPECT_EQ(cell(1, 1), "Test Cam 1");

  // Another window deleted the listed profile meanwhile: the rename is refused and the
  // current profile is not moved to a name that names nothing.
  select("Jupiter");
  // Deleted through a second store object, so the open dialog still lists Jupiter and has it
  // selected when the rename starts.
  profiles_db(path).delete_profile("Jupiter");
  boxes.script_text({"Gas Giant"});
  dialog->on_rename();
  // Two in total: the refusal of JUPITER earlier in this test and this one.
  ASSERT_EQ(boxes.requests().size(), 2u);
  EXPECT_EQ(boxes.requests()[1].caption, "Database Error");
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Red Planet 'b'"}));
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Red Planet 'b'");
}

TEST_F(Dialog_Fixture, DeletingOneOfSeveralNeedsANewDefaultBeforeClosing) {
  add_profiles({"Jupiter", "Mars", "Moon"});
  profiles_db(path).write_current_profile("Mars");
  open(2);
  // The answer has to be scripted before the call, since the handler asks its question and acts on
  // the reply before it returns.
  boxes.script({Dialog_Answer::no});
  dialog->on_delete_selected();
  EXPECT_EQ(boxes.requests()[0].caption, "Delete Profile");
  EXPECT_EQ(boxes.requests()[0].text,
            "Delete:Mars\n\nDo you want to delete this profile and its associated data?");
  EXPECT_EQ(choice_entries().size(), 3u) << "No changes nothing";
  EXPECT_TRUE(dialog->button(UI_Profiles::id_rename)->IsEnabled());

  boxes.script({Dialog_Answer::yes});
  dialog->on_delete_selected();
  EXPECT_EQ(stored_names(), (std::vector<std::string>{"Jupiter", "Moon"}));
  EXPECT_EQ(choice_entries().size(), 2u);
  // Nothing is selected automatically after a delete, so the three buttons that act on a selection
  // are disabled, while Delete All still has two profiles to work on.
  EXPECT_EQ(dialog->profile_choice()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(cell(0, 0), "") << "the grid is cleared";
  for (int id : {UI_Profiles::id_delete_selected, UI_Profiles::id_set_default, UI_Profiles::id_rename})
    EXPECT_FALSE(dialog->button(id)->IsEnabled()) << id;
  EXPECT_TRUE(dialog->button(UI_Profiles::id_delete_all)->IsEnabled());
  EXPECT_FALSE(dialog->close_allowed());
  // The current name now points at a deleted profile, which is why closing is refused until a new
  // default is set.
  EXPECT_EQ(profiles_db(path).read_current_profile(), "Mars") << "deleting keeps the old name";

  // Both ways out are tried, and each is stopped with its own message. With the two delete
  // questions before them that makes four requests, the first refusal being at index 2.
  dialog->on_dismiss();
  dialog->Close();
  EXPECT_FALSE(dialog->closed());
  ASSERT_EQ(boxes.requests().size(), 4u);
  EXPECT_EQ(boxes.requests()[2].caption, "Information");
  EXPECT_EQ(boxes.requests()[2].text, "You have deleted a profile, please select a new default");

  // A selection brings the buttons back, but it is on_set_default() that lifts the block on
  // closing.
  select("Moon");
  for (int id : {UI_Profiles::id_delete_selected, UI_Profiles::id_set_default, UI_Profiles::id_rename})
    EXPECT_TRUE(dialog->button(id)->IsEnabled()) << id;
  dialog->on_set_default();
  EXPECT_TRUE(dialog->close_allowed());
  dialog->on_dismiss();
  EXPECT_TRUE(dialog->closed());
}

TEST_F(Dialog_Fixture, DeletingTheLastOrAllProfilesAllowsClosing) {
  add_profiles({"Jupiter"});
  profiles_db(path).write_current_profile("Jupiter");
  open(2);
  boxes.script({Dialog_Answer::yes});
  // With no profile left there is nothing to choose as a default, so closing is allowed straight
  // away, unlike after deleting one of several.
  dialog->on_delete_selected();
  EXPECT_TRUE(choice_entries().empty());
  EXPECT_FALSE(dialog->button(UI_Profiles::id_delete_all)->IsEnabled());
  EXPECT_TRUE(dialog->close_allowed());
  dialog->Destroy();
  pump();

  add_profiles({"A", "B", "C"});
  open(2);
  // Selected explicitly because none of the three new profiles has been made current.
  select("B");
  boxes.script({Dialog_Answer::yes});
  dialog->on_delete_selected();
  // Deleting B leaves A and C without a default and blocks closing. Delete All then empties the
  // list, and with it removes the reason for the block.
  EXPECT_FALSE(dialog->close_allowed());
  boxes.script({Dialog_Answer::yes});
  dialog->on_delete_all();
  const auto r = boxes.requests();
  // The last request is the one from Delete All, after the two questions about single profiles.
  EXPECT_EQ(r.back().caption, "Delete All Profiles");
  EXPECT_EQ(r.back().text, "This option will delete all profiles.\n\nDo you want to continue?");
  EXPECT_TRUE(stored_names().empty());
  EXPECT_TRUE(choice_entries().empty());
  EXPECT_TRUE(dialog->close_allowed());
  EXPECT_FALSE(dialog->button(UI_Profiles::id_delete_all)->IsEnabled());
  dialog->on_dismiss();
  EXPECT_TRUE(dialog->closed());
}

namespace {

// A profile written column by column, as a camera would have stored it.
void store_values(const std::string& path, const std::string& name, const std::string& camera_set,
                  const std::string& function_set) {
  // The statements below are updates, and an update that matches no row changes nothing without
  // reporting an error. They rely on this call having made a row for the name in all three tables.
  profiles_db(path).insert_profile(name);
  // The name goes between the quotes as it stands, so callers must pass one without an apostrophe.
  std::string sql = "UPDATE OVX_PROFILES_PRIMARY SET CAMERA_NAME='Test Cam 1', PIXEL_FORMAT='RAW16',"
                    " WIDTH=1920, HEIGHT=1080 WHERE PROFILE_NAME='" + name + "';";
  if (!camera_set.empty()) sql += "UPDATE OVX_PROFILES_CAMERA SET " + camera_set + " WHERE PROFILE_NAME='" + name + "';";
  if (!function_set.empty())
    sql += "UPDATE OVX_PROFILES_FUNCTIONS SET " + function_set + " WHERE PROFILE_NAME='" + name + "';";
  ASSERT_EQ(sqlite3_tool(path, sql), 0);
}

// Builds the assignments for one control: group("GAIN", 128, 4, 1, 0, 255) gives GAIN_VALUE=128,
// GAIN_ID=4, GAIN_SUPT=1, GAIN_MIN=0, GAIN_MAX=255. The range is left out only when both limits
// are -1; if just one is -1, that -1 is written as a limit.
std::string group(const std::string& prefix, int value, int id, int supt, int min = -1, int max = -1) {
  std::string s = prefix + "_VALUE=" + std::to_string(value) + ", " + prefix + "_ID=" + std::to_string(id) +
                  ", " + prefix + "_SUPT=" + std::to_string(supt);
  if (min != -1 || max != -1) s += ", " + prefix + "_MIN=" + std::to_string(min) + ", " + prefix + "_MAX=" + std::to_string(max);
  return s;
}
// For settings written without a SUPT column or a range, such as the software controls.
std::string pair_of(const std::string& prefix, int value, int id) {
  return prefix + "_VALUE=" + std::to_string(value) + ", " + prefix + "_ID=" + std::to_string(id);
}

}  // namespace

// Stores two profiles and compares the grid row by row, once with percentages and once without.
// Controls stored with SUPT 0, here saturation, the white balance group and AUTO_WB, must not get
// a row, so the rows after them move up.
TEST_F(Dialog_Fixture, GridRowsAndTextsFollowTheStoredValues) {
  store_values(path, "Full",
               group("EXPOSURE", 1001000, 3, 1, 32, 2000000) + ", " + group("GAIN", 128, 4, 1, 0, 255) + ", " +
                   group("GAMMA", 0, 5, 1, 0, 255) + ", " + group("BRIGHTNESS", 255, 6, 1, 0, 255) + ", " +
                   group("CONTRAST", 7, 7, 1, 5, 5) + ", " + group("SHARPNESS", 9, 8, 1, -9999, -9999) + ", " +
                   group("SATURATION", 1, 10, 0, 0, 9) + ", " + group("HUE", -5, 9, 1, -10, 10) + ", " +
                   group("WB_RED", 1, 11, 0, 0, 9) + ", " + group("WB_GREEN", 1, 12, 0, 0, 9) + ", " +
                   group("WB_BLUE", 1, 13, 0, 0, 9) + ", " + group("WB_GENERAL", 1, 14, 0, 0, 9) + ", " +
                   group("BLACK_LEVEL", 16, 15, 1, 0, 255) + ", " + group("AUTO_EXPOSURE", 1, 46, 1) + ", " +
                   group("AUTO_GAIN", 0, 45, 1) + ", " + group("AUTO_WB", 1, 47, 0),
               group("GREYSCALE_TRANSFORM", 1, 37, 1) + ", " + group("BIT_MAPPING", 0, 40, 1) + ", " +
                   group("USB_BANDWIDTH", 80, 1, 1) + ", " + group("USB_SPEED", -3, 2, 1) + ", " +
                   group("DEBAYER_ALGORITHM", 1027, 999009, 1) + ", " + group("DEBAYER_MODE", 1, 999010, 1) + ", " +
                   group("BAYER_PATTERN", 2, 999011, 1) + ", " + group("FLIP", 3, 41, 1) + ", " +
                   group("BIN16_TRAMSFORM", 3, 999006, 1) + ", " + group("BIN16_BRIGHT", 12, 999007, 1) + ", " +
                   group("BIN16_COEF", 275, 999008, 1) + ", " + pair_of("SOFTWARE_CTRL_ACTIVE", 1, 999000) + ", " +
                   pair_of("SOFTWARE_CTRL_SAVE", 0, 999001) + ", " + pair_of("SOFTWARE_CTRL_GAIN", 150, 999002) +
                   ", " + pair_of("SOFTWARE_CTRL_GAMMA", 12, 999003) + ", " +
                   pair_of("SOFTWARE_CTRL_BRIGHTNESS", 300, 999004) + ", " +
                   pair_of("SOFTWARE_CTRL_CONTRAST", 200, 999005) + ", " + pair_of("PREVIEW_PERFORMANCE", 3, 999012));
  store_values(path, "Off",
               group("EXPOSURE", 250000, 3, 1, 32, 2000000) + ", " + group("GAIN", 128, 4, 1, 0, 255),
               pair_of("SOFTWARE_CTRL_ACTIVE", 0, 999000) + ", " + pair_of("SOFTWARE_CTRL_SAVE", 1, 999001) + ", " +
                   pair_of("PREVIEW_PERFORMANCE", 9, 999012));
  profiles_db(path).write_current_profile("Full");

  struct Case {
    bool percent;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  // These rows read the same in both passes. The two values kept in hundredths are shown divided
  // by 100: 275 becomes 2.75 and the software gain of 150 becomes 1.5.
  const std::vector<std::pair<std::string, std::string>> common_tail{
      {"Greyscale Transform", "ACTIVE"}, {"16-bit Mapping", "Map to Lower"}, {"USB Bandwidth", "80"},
      {"USB Speed", "-3"}, {"Debayer Algorithm", "AHD"}, {"Debayer Mode", "Display / RAW Out"},
      {"Debayer Pattern", "GBRG"}, {"FLIP State", "HORIZONTAL & VERTICAL"},
      {"16-BIT Display Transform", "ArcSinH of the ArcSinH"}, {"16-BIT Brightness", "12"},
      {"16-BIT Coefficient", "2.75"}, {"Display Performance", "Favour Speed"}, {"SOFTWARE CONTROLS", "ACTIVE"},
      {"SOFTWARE CONTROLS: SAVE", "INACTIVE"}, {"SOFTWARE CONTROLS: GAIN", "1.5"},
      {"SOFTWARE CONTROLS: GAMMA", "12"}, {"SOFTWARE CONTROLS: BRIGHTNESS", "300"},
      {"SOFTWARE CONTROLS: CONTRAST", "200"}};
  const std::vector<std::pair<std::string, std::string>> head{
      {"PROFILE NAME", "Full"}, {"Camera Name", "Test Cam 1"}, {"Pixel Format", "RAW16"},
      {"Resolution", "1920 x 1080"}, {"Exposure", "1 s"}};
  Case percent{true, head}, plain{false, head};
  // The percentage is the position within the range: 128 of 0 to 255 is 50.2, shown as 50, and hue
  // -5 in -10 to 10 is 5 of 20, so 25. Contrast with the range 5 to 5 and sharpness with both
  // limits at -9999 have no usable range and show the plain value.
  percent.rows.insert(percent.rows.end(),
                      {{"Gain", "50% (native: 128)"}, {"Gamma", "0% (native: 0)"},
                       {"Brightness", "100% (native: 255)"}, {"Contrast", "7"}, {"Sharpness", "9"},
                       {"Hue", "25% (native: -5)"}, {"Black Level", "6% (native: 16)"},
                       {"Auto Exposure", "ACTIVE"}, {"Auto Gain", "INACTIVE"}});
  plain.rows.insert(plain.rows.end(), {{"Gain", "128"}, {"Gamma", "0"}, {"Brightness", "255"}, {"Contrast", "7"},
                                       {"Sharpness", "9"}, {"Hue", "-5"}, {"Black Level", "16"},
                                       {"Auto Exposure", "ACTIVE"}, {"Auto Gain", "INACTIVE"}});
  for (Case* c : {&percent, &plain}) {
    c->rows.insert(c->rows.end(), common_tail.begin(), common_tail.end());
    open(2, 1000, c->percent);
    for (size_t r = 0; r < c->rows.size(); ++r) {
      EXPECT_EQ(cell(static_cast<int>(r), 0), c->rows[r].first) << r;
      EXPECT_EQ(cell(static_cast<int>(r), 1), c->rows[r].second) << r;
    }
    // The row after the last expected one must be blank, which catches extra rows that the loop
    // would not reach.
    EXPECT_EQ(cell(static_cast<int>(c->rows.size()), 0), "");
    if (c == &percent) {
      // Selecting another profile replaces every row; white balance and the rest are gone.
      select("Off");
      // Off has software controls inactive, so its stored SAVE value gets no row. It also sets no
      // other control beyond exposure and gain, so every further row left over from Full would
      // show here.
      EXPECT_EQ(labels(), (std::vector<std::string>{"PROFILE NAME", "Camera Name", "Pixel Format", "Resolution",
                                                    "Exposure", "Gain", "Display Performance", "SOFTWARE CONTROLS"}));
      EXPECT_EQ(cell(4, 1), "250 ms");
      // The stored performance value 9 has no text of its own and is shown as an error instead of
      // being hidden.
      EXPECT_EQ(cell(6, 1), "Error");
      EXPECT_EQ(cell(7, 1), "INACTIVE");
      keep_dialog_screenshot();
    }
    dialog->Destroy();
    pump();
    // The dialog is gone after the pump, so TearDown must not find the old pointer.
    dialog = nullptr;
  }
  EXPECT_TRUE(boxes.requests().empty());
}

TEST_F(Dialog_Fixture, ExposureAndControlTexts) {
  open(1, 1000, true);
  // The input is in microseconds. Exactly one second still reads in milliseconds; above that the
  // text turns to rounded whole seconds, so 1.001 s gives 1 s and 1.5 s gives 2 s.
  EXPECT_EQ(dialog->exposure_text(1000000), "1000 ms");
  EXPECT_EQ(dialog->exposure_text(1001000), "1 s");
  EXPECT_EQ(dialog->exposure_text(1500000), "2 s");
  EXPECT_EQ(dialog->exposure_text(65000000), "1m 5s");
  // 3700 seconds split into 3600, 60 and 40.
  EXPECT_EQ(dialog->exposure_text(3700000000), "1h 1m 40s");
  // 8589934.592 seconds are 2386 hours, 5 minutes and 34.592 seconds, rounded to 35. The low 32
  // bits of this input are all zero, so a value cut to 32 bits would show as no exposure at all.
  EXPECT_EQ(dialog->exposure_text(8589934592000), "2386h 5m 35s") << "beyond 32 bits";
  EXPECT_EQ(dialog->control_value_text(255, 0, 255), "100% (native: 255)");
  EXPECT_EQ(dialog->control_value_text(3, 3, 3), "3") << "no division by an empty range";
  EXPECT_EQ(dialog->control_value_text(3, -9999, -9999), "3");
}

// A plain TEST, because the fixture's Scripted_Dialogs member would take over the prompts.
TEST(UI_Profiles_Unattended, AnUnansweredRenamePromptIsRecordedAndRenamesNothing) {
  if (!ensure_gui()) GTEST_SKIP() << "needs an X display";
  // No scripted seam: the test program's recording seam answers every prompt empty.
  const std::string path = fresh_store_path("unattended");
  {
    profiles_db db(path);
    db.insert_profile("Vega");
    // Making Vega current gets it selected when the dialog opens; without a selection on_rename()
    // would not prompt.
    db.write_current_profile("Vega");
  }
  std::string name;
  bool cancelled = false;
  auto* dialog = new UI_Profiles("Manage Profiles", &name, 2, 1000, &cancelled, false, path);
  dialog->on_rename();
  std::vector<std::string> names;
  profiles_db(path).list_profile_names(names);
  EXPECT_EQ(names, std::vector<std::string>{"Vega"});
  const std::string record = read_file(test_home() + "/unscripted_dialogs.txt");
  // Searched for rather than compared with the whole file, so other recorded dialogs do not
  // disturb the check.
  EXPECT_NE(record.find("[text] Rename Profile\nEnter new name for: Vega\n[end]"), std::string::npos) << record;
  dialog->Destroy();
  pump();
}
