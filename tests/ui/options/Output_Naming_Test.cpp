// The output naming dialog under the test's X display, worked with the toolkit's own events:
// what it loads, the example file name under a fixed clock, the checks of OK and their order,
// the folder chooser, and that what it stores survives the real settings file.

#include <gtest/gtest.h>
#include <wx/button.h>

#include <string>

#include "Option_Test_Support.h"
#include "app/Settings_File.h"
#include "app/User_Settings.h"
#include "support/Test_Home.h"
#include "ui/options/UI__Options_1.h"

namespace {

using namespace option_test;

// Exercises an output naming dialog that loads a User_Settings record into its fields, keeps edits
// to itself, and writes them back when OK accepts them. The fixture supplies the record, a clock
// that stands still and the scripted message and folder boxes. Tests send widget events, then
// compare the example file name, the boxes shown and the record. Order matters when typing: a
// changed object name resets the index, so the index has to be entered after the name.
class Output_Naming : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so no dialog is created without a
    // display.
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
    settings.path = "/data/night";
    settings.prefix = "M42";
    settings.index = 7;
    settings.extension = ".ser";
    // The time stamp is off while its short form is selected, so tests can tell the form's stored
    // state from whether it is in use.
    settings.timestamp_toggle = false;
    settings.timestamp_std = true;
    settings.timestamp_adv = false;
    settings.save_directory_toggle = false;
    settings.save_directory_option = 1;
  }
  // The dialog gets pointers to the fixture's record and clock, so both have to outlive it; the
  // Held local in each test is destroyed first.
  UI__Options_1* open() { return new UI__Options_1("Output Options", &settings, &clock); }

  Scripted_Dialogs seam;
  User_Settings settings;
  // Single-digit month, day, hour, minute and second make any zero padding in the example name
  // visible.
  Fixed_Clock clock{2026, 3, 7, 9, 5, 3};
};

TEST_F(Output_Naming, BuildsItsRowsFromTheRecord) {
  Held<UI__Options_1> d(open());
  EXPECT_EQ(narrow(d->GetTitle()), "Output Options");
  EXPECT_TRUE(d->HasFlag(wxSTAY_ON_TOP));
  EXPECT_EQ(narrow(d->path_field->GetValue()), "/data/night");
  EXPECT_EQ(tooltip_of(d->path_field), "/data/night");
  EXPECT_EQ(narrow(d->name_field->GetValue()), "M42");
  // Loading the name counts as a change and would leave the index at 1, so the stored 7 has to be
  // put in afterwards.
  EXPECT_EQ(narrow(d->index_field->GetValue()), "7") << "the stored index replaces the reset";
  EXPECT_EQ(validator_chars(d->index_field), "0123456789");
  EXPECT_FALSE(d->timestamp_box->GetValue());
  EXPECT_FALSE(d->short_form->IsEnabled());
  EXPECT_FALSE(d->long_form->IsEnabled());
  EXPECT_TRUE(d->short_form->GetValue());
  EXPECT_FALSE(d->folder_choice->IsEnabled());
  ASSERT_EQ(d->folder_choice->GetCount(), 2u);
  EXPECT_EQ(narrow(d->folder_choice->GetString(0)), "Time Stamp (H:M)");
  EXPECT_EQ(narrow(d->folder_choice->GetString(1)), "Date and Time Stamp (YY-MM-DD H:M)");
  // The stored option is selected even though the choice is disabled, so turning the folder box on
  // later starts from the saved form.
  EXPECT_EQ(d->folder_choice->GetSelection(), 1);
  EXPECT_EQ(narrow(d->change_button->GetLabel()), "&Change");
  EXPECT_EQ(narrow(d->ok_button->GetLabel()), "&OK");
  EXPECT_EQ(narrow(d->cancel_button->GetLabel()), "Cance&l");
  EXPECT_EQ(d->change_button->GetId(), 10002);
  EXPECT_EQ(d->path_field->GetId(), 10003);
  EXPECT_EQ(d->name_field->GetId(), 10004);
  EXPECT_EQ(d->index_field->GetId(), 10005);
  EXPECT_EQ(d->timestamp_box->GetId(), 10006);
  EXPECT_EQ(d->separate_box->GetId(), 10007);
  // Both radio buttons carry the same id, so the id cannot tell them apart; choose_radio works on
  // the button itself.
  EXPECT_EQ(d->short_form->GetId(), 10008);
  EXPECT_EQ(d->long_form->GetId(), 10008);
  EXPECT_TRUE(d->example_field->HasFlag(wxTE_READONLY));
  // Heights and widths are only meaningful once the dialog is shown and its layout events have
  // run.
  d->Show();
  pump_events();
  for (wxWindow* w : std::initializer_list<wxWindow*>{d->path_field, d->name_field, d->index_field,
                                                      d->folder_choice, d->ok_button,
                                                      d->cancel_button, d->change_button})
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
  EXPECT_GE(d->path_field->GetSize().GetWidth(), 300);
  EXPECT_TRUE(seam.requests_of("message").empty());
}

TEST_F(Output_Naming, ExampleFollowsEveryEdit) {
  Held<UI__Options_1> d(open());
  // The index is padded to six digits, so 7 becomes 000007, and the extension from the record ends
  // the name.
  EXPECT_EQ(narrow(d->example_field->GetValue()), "M42__000007__data.ser");
  tick(d->timestamp_box, true);
  EXPECT_TRUE(d->short_form->IsEnabled());
  // The stamp is not padded: 09:05:03 appears as 9-5-3. The long form below puts the date,
  // 2026-3-7, in front as a part of its own.
  EXPECT_EQ(narrow(d->example_field->GetValue()), "M42__000007__9-5-3__data.ser");
  choose_radio(d->long_form);
  EXPECT_EQ(narrow(d->example_field->GetValue()), "M42__000007__2026-3-7__9-5-3__data.ser");
  choose_radio(d->short_form);
  // The index is typed while the name stays the same, so it holds at 123 until the name changes
  // below.
  type_into(d->index_field, "123");
  EXPECT_EQ(narrow(d->example_field->GetValue()), "M42__000123__9-5-3__data.ser");
  // A new object name starts the index again at 1.
  type_into(d->name_field, "Jupiter");
  EXPECT_EQ(narrow(d->index_field->GetValue()), "1");
  EXPECT_EQ(narrow(d->example_field->GetValue()), "Jupiter__000001__9-5-3__data.ser");
  // An empty index is shown as 000000 in the example; OK refuses it, as the refusal test checks.
  type_into(d->index_field, "");
  EXPECT_EQ(narrow(d->example_field->GetValue()), "Jupiter__000000__9-5-3__data.ser");
  tick(d->timestamp_box, false);
  EXPECT_FALSE(d->long_form->IsEnabled());
  EXPECT_EQ(narrow(d->example_field->GetValue()), "Jupiter__000000__data.ser");
  tick(d->separate_box, true);
  EXPECT_TRUE(d->folder_choice->IsEnabled());
  // The tooltip repeats the path and has to follow each edit, not just the value loaded at
  // opening.
  type_into(d->path_field, "/mnt/usb");
  EXPECT_EQ(tooltip_of(d->path_field), "/mnt/usb");
}

// The settings reader refuses an object name longer than 30 characters, so OK does too: a
// longer name would be lost at the next start.
TEST_F(Output_Naming, LongObjectNameWarnsOnEveryChangeAndIsNotStored) {
  Held<UI__Options_1> d(open());
  const std::string name31(31, 'x');
  // 31 characters is the first length refused. The second edit, to 32, shows that the warning
  // comes on each change and not just when the limit is crossed.
  type_into(d->name_field, name31);
  type_into(d->name_field, name31 + "y");
  const std::string warning = "Warning.\n\nThe file prefix cannot be longer than 30 characters";
  ASSERT_EQ(box_texts(seam), (std::vector<std::string>{warning, warning}));
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  EXPECT_EQ(seam.requests()[0].icon, Dialog_Icon::information);
  EXPECT_EQ(narrow(d->example_field->GetValue()), "M42__000007__data.ser") << "not refreshed";
  EXPECT_EQ(narrow(d->index_field->GetValue()), "7") << "not reset";
  click(d.dialog, UI__Options_1::id_ok);
  ASSERT_EQ(box_texts(seam), (std::vector<std::string>{warning, warning, warning}));
  // OK repeats the text of the typing warning, but under the caption "Error".
  EXPECT_EQ(seam.requests()[2].caption, "Error");
  EXPECT_FALSE(being_destroyed(d.dialog)) << "stays open";
  EXPECT_EQ(settings.prefix, "M42");

  // Thirty characters, counted as characters rather than bytes, are stored.
  std::string accents;
  // Each accented letter takes two bytes in UTF-8, so the name is 30 characters but 60 bytes; a
  // limit counted in bytes would refuse it.
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
  type_into(d->name_field, wxString::FromUTF8(accents));
  click(d.dialog, UI__Options_1::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  // The count stays at three: neither typing the accented name nor pressing OK raised another box.
  EXPECT_EQ(box_texts(seam).size(), 3u);
  EXPECT_EQ(settings.prefix, accents);
}

// Runs OK against one bad input after another and checks that exactly one message appears, the
// typed text stays and the record is unchanged.
TEST_F(Output_Naming, RefusedOkKeepsTheDialogAndTheEdits) {
  struct Case {
    std::string path, name, index, message;
  };
  const std::string bad_name_tail =
      "\" cannot be used in a file name. It must not contain \"/\" or a null character, and "
      "must not be \"..\".";
  // The first rows have several faults at once and so fix the order of the checks: path, then
  // prefix, then index. 99001 is the first index above the limit, and 4294967297 is 2^32 + 1,
  // which would pass as 1 if it were cut to 32 bits.
  const Case cases[] = {
      {"", "", "", "Please enter a path for your data."},
      {"/d", "", "", "Please enter a prefix for your file name."},
      {"/d", "M1", "", "Please enter an index for your file name."},
      {"/d", "M1", "99001", "File index too high, the maximum value is 99000."},
      {"/d", "M1", "99999", "File index too high, the maximum value is 99000."},
      {"/d", "M1", "4294967297", "File index too high, the maximum value is 99000."},
      {"/d", "a/b", "5", "The object name \"a/b" + bad_name_tail},
      {"/d", "..", "5", "The object name \".." + bad_name_tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh set of scripted boxes for each row takes the place of the fixture's, so a row sees
    // only its own message.
    Scripted_Dialogs boxes;
    const User_Settings before = settings;
    Held<UI__Options_1> d(open());
    // The name goes in before the index because changing it resets the index to 1, which would
    // overwrite the case's value.
    type_into(d->path_field, c.path);
    type_into(d->name_field, c.name);
    type_into(d->index_field, c.index);
    // A valid edit beside the bad one: if OK stored fields before finishing its checks, this would
    // show up in the comparison with the earlier record.
    tick(d->timestamp_box, true);
    click(d.dialog, UI__Options_1::id_ok);
    ASSERT_EQ(box_texts(boxes), std::vector<std::string>{c.message});
    EXPECT_EQ(boxes.requests()[0].caption, "Error");
    EXPECT_EQ(boxes.requests()[0].icon, Dialog_Icon::error);
    EXPECT_FALSE(being_destroyed(d.dialog)) << "stays open";
    EXPECT_EQ(narrow(d->path_field->GetValue()), c.path);
    EXPECT_EQ(narrow(d->index_field->GetValue()), c.index);
    EXPECT_EQ(settings, before) << "nothing stored";
  }
}

// Shows that a refusal leaves the dialog usable: the same dialog is corrected and accepted, and
// then the stored record goes through the settings file.
TEST_F(Output_Naming, OkStoresEveryFieldAndLowerIndexAfterRefusal) {
  settings.index = 99500;  // advanced by the writers beyond what the dialog stores
  Held<UI__Options_1> d(open());
  click(d.dialog, UI__Options_1::id_ok);
  EXPECT_EQ(box_texts(seam),
            std::vector<std::string>{"File index too high, the maximum value is 99000."});
  EXPECT_FALSE(being_destroyed(d.dialog));
  // 99000 is the highest index accepted, so this covers the inclusive end of the limit.
  type_into(d->index_field, "99000");
  tick(d->timestamp_box, true);
  choose_radio(d->long_form);
  tick(d->timestamp_box, false);  // the disabled radio buttons keep and store their state
  tick(d->separate_box, true);
  select(d->folder_choice, 0);
  type_into(d->path_field, "/srv/astro");
  click(d.dialog, UI__Options_1::id_ok);
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.path, "/srv/astro");
  EXPECT_EQ(settings.prefix, "M42");
  EXPECT_EQ(settings.index, 99000);
  EXPECT_FALSE(settings.timestamp_toggle);
  // The long form was chosen before the time stamp was switched off, so the pair of form flags has
  // flipped while the toggle stays false.
  EXPECT_FALSE(settings.timestamp_std);
  EXPECT_TRUE(settings.timestamp_adv);
  EXPECT_TRUE(settings.save_directory_toggle);
  EXPECT_EQ(settings.save_directory_option, 0);

  // What was stored survives the settings file.
  ensure_config_directory();
  Monitor_Settings monitor;
  Window_Settings window;
  save_main_settings(settings, monitor, window);
  // Every field set here differs from what was stored, so one that the file failed to carry would
  // keep its wrong value and be caught below.
  User_Settings loaded;
  loaded.path = "elsewhere";
  loaded.prefix = "x";
  loaded.index = 1;
  loaded.timestamp_toggle = true;
  loaded.timestamp_std = true;
  loaded.timestamp_adv = false;
  loaded.save_directory_toggle = false;
  loaded.save_directory_option = 1;
  load_main_settings(loaded, monitor, window);
  EXPECT_EQ(loaded.path, "/srv/astro");
  EXPECT_EQ(loaded.prefix, "M42");
  EXPECT_EQ(loaded.index, 99000);
  EXPECT_FALSE(loaded.timestamp_toggle);
  EXPECT_FALSE(loaded.timestamp_std);
  EXPECT_TRUE(loaded.timestamp_adv);
  EXPECT_TRUE(loaded.save_directory_toggle);
  EXPECT_EQ(loaded.save_directory_option, 0);
}

// Both ways out must drop edits that OK would have accepted, so the record is compared as a whole
// with a copy taken before opening.
TEST_F(Output_Naming, CancelAndCloseBoxStoreNothing) {
  for (bool use_close_box : {false, true}) {
    const User_Settings before = settings;
    Held<UI__Options_1> d(open());
    type_into(d->path_field, "/other");
    type_into(d->name_field, "Moon");
    tick(d->timestamp_box, true);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI__Options_1::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
  }
}

TEST_F(Output_Naming, FolderChooserTakesUpTo200Characters) {
  Held<UI__Options_1> d(open());
  // The slash counts towards the length: 1 + 199 gives the 200 that is accepted, and 1 + 200 the
  // 201 that is refused.
  const std::string folder200 = "/" + std::string(199, 'f');
  const std::string folder201 = "/" + std::string(200, 'f');
  // Each click on the change button uses up one answer in order: cancelled, too long, then just
  // short enough.
  seam.script_folders({"", folder201, folder200});
  click(d.dialog, UI__Options_1::id_change_folder);  // cancelled
  EXPECT_EQ(narrow(d->path_field->GetValue()), "/data/night");
  click(d.dialog, UI__Options_1::id_change_folder);
  EXPECT_EQ(narrow(d->path_field->GetValue()), "/data/night");
  // One warning after two clicks means that the cancelled chooser stayed silent and only the
  // 201-character folder was refused.
  EXPECT_EQ(box_texts(seam),
            std::vector<std::string>{"Warning.\n\nThe file path cannot be longer than 200 characters."});
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  click(d.dialog, UI__Options_1::id_change_folder);
  EXPECT_EQ(narrow(d->path_field->GetValue()), folder200);
  EXPECT_EQ(tooltip_of(d->path_field), folder200);
  const auto choosers = seam.requests_of("folder");
  // All three choosers are recorded, including the cancelled and the refused one; the size is
  // asserted because the checks below index into the list.
  ASSERT_EQ(choosers.size(), 3u);
  EXPECT_EQ(choosers[0].request.text, "Select you image save location");
  EXPECT_EQ(choosers[0].name, "~/");
  // The chooser has to belong to the dialog, which stays on top and could otherwise cover it.
  EXPECT_EQ(choosers[0].request.parent, static_cast<void*>(d.dialog));
}

}  // namespace
