// The FITS metadata dialog under the test's X display, worked with the toolkit's own events:
// the pages and their fields, how the fields go into and come out of the record's keyword
// lists, the custom keyword rule shared with the FITS writer, and the keyword files written
// after the main window's menu entry, read back by the record's own loader.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <algorithm>

#include <cstdlib>
#include <string>

#include "Option_Test_Support.h"
#include "app/Settings_File.h"
#include "app/User_Settings.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/options/Option_Dialog_Openers.h"
#include "ui/options/UI_Options_FITS.h"

namespace {

using namespace option_test;

// Gives each test its own settings, with the metadata record loaded before any dialog opens. A
// dialog fills its fields from that record and writes back on OK; the keyword files are a separate
// step, made by the record's own save or by the menu entry.
class Fits_Options : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit() || !have_display()) GTEST_SKIP() << "needs an X display";
    settings.fits_metadata.load_fits_metadata();  // no files yet: the defaults
  }
  // Works on the fixture's settings through their address, so a test can compare them with an
  // earlier copy after the dialog has closed.
  UI_Options_FITS* open() { return new UI_Options_FITS("FITS Metadata", &settings); }

  Scripted_Dialogs seam;
  User_Settings settings;
};

TEST_F(Fits_Options, OpensOnMainWithTheDefaults) {
  Held<UI_Options_FITS> d(open());
  EXPECT_EQ(narrow(d->GetTitle()), "FITS Metadata");
  // The sizes are asserted first because the tests index these lists directly: 14 fixed rows and
  // 32 custom rows of keyword and value.
  ASSERT_EQ(d->main_fields.size(), 14u);
  ASSERT_EQ(d->custom_keyword_fields.size(), 32u);
  ASSERT_EQ(d->custom_value_fields.size(), 32u);
  for (auto* f : d->main_fields) EXPECT_TRUE(f->GetValue().empty());
  EXPECT_EQ(narrow(d->extension_choice->GetStringSelection()), "*.fits");
  EXPECT_EQ(d->extension_choice->GetCount(), 3u);
  EXPECT_EQ(narrow(d->colour_choice->GetStringSelection()), "RGB / Single");
  EXPECT_EQ(narrow(d->colour_choice->GetString(1)), "RGB / Triplets");
  EXPECT_TRUE(d->page_buttons[0]->GetValue());
  const char* const pages[] = {"Main", "Custom 1", "Custom 2", "Custom 3", "Custom 4"};
  // The page buttons have consecutive ids from 10002 for Main to 10006 for Custom 4.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(narrow(d->page_buttons[i]->GetLabel()), pages[i]);
    EXPECT_EQ(d->page_buttons[i]->GetId(), 10002 + i);
  }
  EXPECT_EQ(d->ok_button->GetId(), 10000);
  EXPECT_EQ(d->cancel_button->GetId(), 10001);
  EXPECT_FALSE(d->filter_wheel_box->IsEnabled());
  EXPECT_EQ(narrow(d->filter_wheel_box->GetLabel()), "Auto (Motorised Filter Wheels)");
  EXPECT_EQ(tooltip_of(d->filter_wheel_box), "Auto filter naming is not currently implemented");
  EXPECT_EQ(tooltip_of(d->colour_choice).rfind("This option will change the way that colour FITS", 0), 0u);
  EXPECT_EQ(validator_chars(d->main_fields[4]), "0123456789.-") << "Pixel Width:";
  EXPECT_EQ(validator_chars(d->main_fields[5]), "0123456789.-") << "Pixel Height:";
  // Unlike the pixel sizes, this field does not limit what may be typed.
  EXPECT_EQ(validator_chars(d->main_fields[7]), "(none)") << "Focal Length: takes letters";
  d->Show();
  pump_events();
  // A field counts as shown on screen only if all its parents are shown too, so this also checks
  // that the page itself is visible.
  EXPECT_TRUE(d->main_fields[0]->IsShownOnScreen());
  EXPECT_FALSE(d->custom_keyword_fields[0]->IsShownOnScreen());
  for (int page = 1; page < 5; ++page) EXPECT_FALSE(d->pages[page]->IsShown());
  for (auto* f : d->main_fields) {
    EXPECT_EQ(f->GetSize().GetHeight(), 28);
    EXPECT_GE(f->GetSize().GetWidth(), 220);
  }
  EXPECT_EQ(d->ok_button->GetSize().GetHeight(), 28);
  // The labels of the pages, in order.
  std::vector<std::string> labels;
  // Gathers the labels of all pages, the hidden ones included. Each expected text is then searched
  // for on its own, so a missing one is named in the failure.
  for (wxWindow* w : descendants(d.dialog))
    if (auto* t = dynamic_cast<wxStaticText*>(w)) labels.push_back(narrow(t->GetLabel()));
  for (const char* expected : {"Observer:", "Latitude:", "Longitude:", "Instrument:", "Pixel Width:",
                               "Pixel Height:", "Telescope:", "Focal Length:", "Aperture:",
                               "Object:", "RA:", "Dec:", "Filter:", "Comment:", "Keyword 1:",
                               "Keyword 9:", "Keyword 32:", "Value:", " \u00b5m", "mm",
                               "FITS Output Options", "File Extension", "Colour Option"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;
  const std::string screenshot = test_home() + "/fits_options.png";
  // The picture is an extra for the reader: if it cannot be saved, the test goes on without it.
  if (save_screenshot(d.dialog, screenshot)) keep_artefact(screenshot, "fits_options_dialog.png");
}

TEST_F(Fits_Options, PagesKeepWhatIsTypedAndOkStoresThemAll) {
  Held<UI_Options_FITS> d(open());
  type_into(d->main_fields[0], "A. Observer");
  type_into(d->main_fields[4], "3.76");
  // Changing the page only hides and shows panels, so text typed on Main must still be there on
  // the way back.
  choose_radio(d->page_buttons[2]);
  EXPECT_TRUE(d->pages[2]->IsShown());
  EXPECT_FALSE(d->pages[0]->IsShown());
  // Index 8 is the row labelled Keyword 9, as the labels count from 1.
  type_into(d->custom_keyword_fields[8], "GAIN_SET");
  type_into(d->custom_value_fields[8], "139");
  type_into(d->custom_keyword_fields[9], "EMPTYVAL");  // a keyword with an empty value
  type_into(d->custom_value_fields[10], "lost");       // a value without keyword
  choose_radio(d->page_buttons[0]);
  EXPECT_EQ(narrow(d->main_fields[0]->GetValue()), "A. Observer");
  EXPECT_EQ(narrow(d->custom_keyword_fields[8]->GetValue()), "GAIN_SET");
  type_into(d->main_fields[9], "Not Set");  // counts as empty
  select(d->colour_choice, 1);
  select(d->extension_choice, 1);
  click(d.dialog, UI_Options_FITS::id_ok);
  EXPECT_TRUE(seam.requests().empty());
  EXPECT_TRUE(being_destroyed(d.dialog));
  // A reference to the live record, read after OK has written to it.
  const Fits_Metadata& m = settings.fits_metadata;
  EXPECT_EQ(settings.fits_colour_type, 1);
  EXPECT_EQ(settings.file_extension, 1);
  ASSERT_EQ(m.keywords.size(), 14u);
  // The keyword list is stored complete with all the standard names, whichever of the fields were
  // filled in.
  EXPECT_EQ(m.keywords, m.standard_names);
  EXPECT_EQ(m.values[0], "A. Observer");
  // A Main field left empty is stored as the marker text "Not Set", not as an empty string.
  EXPECT_EQ(m.values[1], "Not Set");
  EXPECT_EQ(m.values[4], "3.76");
  ASSERT_EQ(m.custom_keywords.size(), 32u);
  EXPECT_EQ(m.custom_keywords[8], "GAIN_SET");
  EXPECT_EQ(m.custom_values[8], "139");
  // The keyword decides whether a custom row counts. EMPTYVAL stays with its empty value, while
  // the row with only the value "lost" is stored as "Not Set" on both sides.
  EXPECT_EQ(m.custom_keywords[9], "EMPTYVAL");
  EXPECT_EQ(m.custom_values[9], "");
  EXPECT_EQ(m.custom_keywords[10], "Not Set");
  EXPECT_EQ(m.custom_values[10], "Not Set");

  // The lists survive the keyword files and fill the next opening.
  ensure_config_directory();
  // OK changed only the record in memory, so the test saves it itself, after making sure that the
  // folder exists.
  m.save_fits_metadata();
  // A separate settings object, so that what it holds can only have come from the files.
  User_Settings reread;
  reread.fits_metadata.load_fits_metadata();
  EXPECT_EQ(reread.fits_metadata, m);
  keep_artefact(config_file_path("orvix_fits_metadata_custom", true), "orvix_fits_metadata_custom.conf");
  Held<UI_Options_FITS> again(new UI_Options_FITS("FITS Metadata", &reread));
  EXPECT_EQ(narrow(again->main_fields[0]->GetValue()), "A. Observer");
  // The marker text is turned back into an empty field and is not shown to the user.
  EXPECT_TRUE(again->main_fields[9]->GetValue().empty());
  EXPECT_EQ(narrow(again->custom_keyword_fields[9]->GetValue()), "EMPTYVAL");
  // The empty value of row 9 and the unset one of row 10 look alike on screen; only the keyword
  // beside them tells them apart.
  EXPECT_TRUE(again->custom_value_fields[9]->GetValue().empty());
  EXPECT_TRUE(again->custom_keyword_fields[10]->GetValue().empty());
  EXPECT_TRUE(again->custom_value_fields[10]->GetValue().empty());
}

TEST_F(Fits_Options, KeywordTheWriterCannotUseIsRefusedByName) {
  // The reason continues the sentence after "cannot", so a row begins either with "be used" or
  // with "take the value". Some rows reject the keyword itself, others only the value given to it.
  const struct {
    std::string keyword, value, reason;
  } cases[] = {
      {"gain", "1", "be used: a keyword may hold only the capital letters A to Z, the digits 0 to 9, \"-\" and \"_\"."},
      {"MY KEY", "1", "be used: a keyword may hold only the capital letters A to Z, the digits 0 to 9, \"-\" and \"_\"."},
      {"TOOLONGKEY", "1", "be used: a keyword has 1 to 8 characters."},
      {"NAXIS1", "1", "be used: it describes the layout of the file, which the program writes itself."},
      {"NAXIS1X", "1", "be used: it describes the layout of the file, which the program writes itself."},
      {"PC1_TEMP", "1", "be used: it is one of the world coordinate keywords, which describe the image's coordinates only as a whole set for every axis."},
      // A table's keyword in an image, and values of another type than the standard's.
      {"TFIELDS", "1", "be used: it describes the columns of a FITS table, and the program writes images."},
      {"BLANK", "none", "take the value \"none\": its value is a whole number."},
      // Written from the capture, whatever the user sets.
      {"DATE-OBS", "2024-01-15T21:30:00", "be used: the program writes it itself, from the capture."},
      {"GAIN", "139", "be used: the program writes it itself, from the capture."},
      {"EQUINOX", "J2000", "take the value \"J2000\": its value is a number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    Scripted_Dialogs boxes;
    // A full copy taken before the dialog opens, to prove that the refusal changed nothing.
    const User_Settings before = settings;
    Held<UI_Options_FITS> d(open());
    // A valid change on another page: it must be held back too when a single custom keyword is
    // refused.
    type_into(d->main_fields[0], "changed");
    // Index 20 is reported to the user as Keyword 21, which the expected message ends with.
    type_into(d->custom_keyword_fields[20], c.keyword);
    type_into(d->custom_value_fields[20], c.value);
    click(d.dialog, UI_Options_FITS::id_ok);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].caption, "Warning");
    EXPECT_EQ(boxes.requests()[0].text, "The FITS keyword \"" + c.keyword + "\" cannot " +
                                            c.reason + "\n\n(Keyword 21)");
    EXPECT_FALSE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
  }
}

// A FITS header holds printable ASCII only: a value with another character, on the Main page
// or a custom one, is refused with the character named, and nothing is stored.
TEST_F(Fits_Options, ValueWithACharacterAHeaderCannotHoldIsRefused) {
  // Each row fills either a Main field or a custom pair. The keyword column is used only for the
  // custom pair; for a Main row the message takes the standard name that belongs to the field,
  // such as OBSERVER for row 0. The text in brackets at the end is the label of the field to
  // correct.
  const struct {
    int main_row, custom_row;  // -1: none
    const char* keyword;
    std::string value, text;
  } cases[] = {
      {0, -1, "", "Sternwarte N\u00fcrnberg",
       "The FITS keyword \"OBSERVER\" cannot take the value \"Sternwarte N\u00fcrnberg\": a FITS "
       "header holds only the printable ASCII characters, and \"\u00fc\" (U+00FC) is not one.\n\n(Observer)"},
      {13, -1, "", "Seeing 2\u2033",
       "The FITS keyword \"COMMENT1\" cannot take the value \"Seeing 2\u2033\": a FITS header holds "
       "only the printable ASCII characters, and \"\u2033\" (U+2033) is not one.\n\n(Comment)"},
      {-1, 4, "NOTES", "a\tb",
       "The FITS keyword \"NOTES\" cannot take the value \"a\tb\": a FITS header holds only the "
       "printable ASCII characters, and the tab is not one.\n\n(Keyword 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Scripted_Dialogs boxes;
    const User_Settings before = settings;
    Held<UI_Options_FITS> d(open());
    // The table holds UTF-8 bytes, and a plain conversion would depend on the current locale.
    // Decoded explicitly, the two bytes of the u with umlaut arrive as the single character U+00FC
    // that the message names.
    if (c.main_row >= 0) type_into(d->main_fields[size_t(c.main_row)], wxString::FromUTF8(c.value));
    if (c.custom_row >= 0) {
      type_into(d->custom_keyword_fields[size_t(c.custom_row)], c.keyword);
      type_into(d->custom_value_fields[size_t(c.custom_row)], wxString::FromUTF8(c.value));
    }
    click(d.dialog, UI_Options_FITS::id_ok);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].caption, "Warning");
    EXPECT_EQ(boxes.requests()[0].text, c.text);
    EXPECT_FALSE(being_destroyed(d.dialog));
    // Holds for both kinds of row: one bad character anywhere stops the whole store.
    EXPECT_EQ(settings, before);
  }
}

// A keyword the standard types as a number, with a number: stored as typed.
TEST_F(Fits_Options, TypedKeywordWithAValueOfItsTypeIsStored) {
  // The counterpart to the refusals above: EQUINOX was turned down with "J2000" and BLANK with
  // "none", so it was the value and not the keyword that failed.
  Held<UI_Options_FITS> d(open());
  type_into(d->custom_keyword_fields[0], "EQUINOX");
  type_into(d->custom_value_fields[0], "2000");
  type_into(d->custom_keyword_fields[1], "BLANK");
  type_into(d->custom_value_fields[1], "0");
  click(d.dialog, UI_Options_FITS::id_ok);
  EXPECT_TRUE(seam.requests().empty());
  EXPECT_TRUE(being_destroyed(d.dialog));
  EXPECT_EQ(settings.fits_metadata.custom_keywords[0], "EQUINOX");
  // The value stays text in the record, exactly as typed; the number type matters only for the
  // check.
  EXPECT_EQ(settings.fits_metadata.custom_values[0], "2000");
  EXPECT_EQ(settings.fits_metadata.custom_keywords[1], "BLANK");
}

TEST_F(Fits_Options, CancelAndCloseBoxStoreNothing) {
  for (bool use_close_box : {false, true}) {
    const User_Settings before = settings;
    Held<UI_Options_FITS> d(open());
    // One edit goes to the metadata and one to a plain setting, so the comparison below covers
    // both kinds of storage.
    type_into(d->main_fields[3], "Scope");
    select(d->colour_choice, 1);
    if (use_close_box)
      close_box(d.dialog);
    else
      click(d.dialog, UI_Options_FITS::id_cancel);
    EXPECT_TRUE(being_destroyed(d.dialog));
    EXPECT_EQ(settings, before);
  }
}

TEST_F(Fits_Options, MenuEntryWritesTheFilesAndWarnsWhenItCannot) {
  ensure_config_directory();
  // Fills the record by hand, one value for each of the 14 standard names, so the test does not
  // depend on a dialog being filled in.
  settings.fits_metadata.values.assign(14, "Not Set");
  settings.fits_metadata.keywords = settings.fits_metadata.standard_names;
  settings.fits_metadata.values[2] = "-2.5";
  // No modal result is scripted; the seam only notes which dialog was asked for. The record is
  // written to the files all the same.
  open_fits_options(settings);
  EXPECT_EQ(seam.modal_names(), std::vector<std::string>{"UI_Options_FITS"});
  EXPECT_TRUE(seam.requests().empty());
  // Loaded from disk into a new record, which shows that the value 2 set above really reached the
  // file.
  Fits_Metadata reread;
  reread.load_fits_metadata();
  EXPECT_EQ(reread.values[2], "-2.5");

  // A settings folder that cannot be made: the write fails and says so.
  const std::string blocker = test_home() + "/plain_file";
  // A plain file is put where a folder would be needed. No folder can be made beneath a file, so
  // saving fails whatever rights the test runs with.
  write_file(blocker, "x");
  // Copied into a string before the change, because the pointer from getenv may not outlive the
  // setenv call.
  const std::string home = std::getenv("HOME");
  setenv("HOME", (blocker + "/home").c_str(), 1);
  open_fits_options(settings);
  // Put back before the assertions: a failed ASSERT leaves the test at once, and later tests in
  // this process would then run with the unusable home.
  setenv("HOME", home.c_str(), 1);
  // The successful run above added no request, so this one warning belongs to the failed save.
  ASSERT_EQ(seam.requests().size(), 1u);
  EXPECT_EQ(seam.requests()[0].caption, "Warning");
  EXPECT_EQ(seam.requests()[0].text.rfind("The application has been unable to save your user options.\n\n", 0),
            0u);
}

}  // namespace
