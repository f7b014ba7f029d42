// The capture dialog under the test's X display, without a running engine: the format lists
// and what each entry sets, the DSLR policy, the idle summary per mode, the naming controls,
// the start checks, the limits driven by the test's own timer ticks and frame reports, pause,
// stop, the preview keys, the dropped-frame question and closing.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/textctrl.h>

#include "Capture_Rig.h"
#include "app/Ovx_SendEvent.h"
#include "app/OvxTimer.h"
#include "app/Settings_File.h"
#include "engine/Motion_Settings.h"
#include "support/Gui_Toolkit.h"
#include "support/Log_Capture.h"
#include "support/Test_Home.h"

namespace {

using namespace Capture_Test;
using D = UI__Capture_Dialog;

// Copies the labels out in position order as UTF-8, so one comparison checks the wording, the
// order and the number of entries together. An empty control gives an empty vector.
std::vector<std::string> entries_of(wxChoice* choice) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    out.push_back(std::string(choice->GetString(i).utf8_str()));
  return out;
}

// GetToolTip is null when a window has no tip; mapping that to an empty string lets the tests
// compare "no tip" like any other text.
std::string tooltip_text(wxWindow* window) {
  return window->GetToolTip() ? std::string(window->GetToolTipText().utf8_str()) : "";
}

// The notice flags outlive a rig and a test, and several tests below silence some of them. Setting
// them again before a test body runs keeps the result independent of the order in which the tests
// are run.
class Capture_Dialog : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and the test body is then not run, so the display check has to
  // stay ahead of anything that creates a window.
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    if (folder_chooser_unseen_by_sanitizer())
      GTEST_SKIP() << "the dialog's folder chooser runs GTK threads the sanitizer cannot see";
    // With the notices switched on, a test that expects no box proves that its settings raise
    // none, not that an earlier test silenced it.
    notice_flags.fill(true);
    UI__Capture_Dialog::completion_notice_flag() = true;
  }
};

// Walks through the 8-bit list, where the position in the list is also the code written to
// save_format. The stored option 4 must come up as the selected entry before any choice is made.
TEST_F(Capture_Dialog, EightBitFormatsSetExtensionOptionsButtonAndOutputFormat) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 4;
  rig.settings.file_extension = 1;
  D& d = rig.open();
  EXPECT_EQ(entries_of(d.format_control()),
            (std::vector<std::string>{"AVI (Standard)", "AVI (Linux / Registax)", "BMP", "SER", "TIFF",
                                      "FITS", "PNG"}));
  EXPECT_EQ(d.format_control()->GetSelection(), 4);
  struct Row {
    int position;
    const char* extension;
    int button_id;
    bool enabled;
  };
  // Position 1 stands last because it raises the Registax question, and the checks after the loop
  // need it as the current choice. A button id of -1 goes with the formats that have no options to
  // open, where the button is also disabled.
  const Row rows[] = {{0, ".avi", D::id_avi_options, true}, {2, ".bmp", -1, false},
                      {3, ".ser", D::id_ser_options, true}, {4, ".tif", -1, false},
                      {5, ".fit", D::id_fits_options, true}, {6, ".png", -1, false},
                      {1, ".avi", D::id_avi_options, true}};
  rig.scripted.script({Dialog_Answer::yes});  // the Registax question
  for (const Row& r : rows) {
    rig.choose(D::id_format, r.position);
    EXPECT_EQ(rig.settings.extension, r.extension) << r.position;
    EXPECT_EQ(rig.settings.save_options_8bit, r.position);
    EXPECT_EQ(rig.state.save_format.load(), r.position);
    EXPECT_EQ(d.options_button()->GetId(), r.button_id) << r.position;
    EXPECT_EQ(d.options_button()->IsEnabled(), r.enabled) << r.position;
  }
  // Yes to the Registax question keeps the entry and adds the size-limit notice.
  const auto boxes = texts_of(rig.scripted, "message");
  // Two boxes after seven choices: the question and the notice that follows a Yes. The other six
  // formats therefore asked nothing.
  ASSERT_EQ(boxes.size(), 2u);
  // rfind with a start position of 0 can match only at the beginning of the text, so this is a
  // prefix test. The rest of the wording may change without breaking it.
  EXPECT_EQ(boxes[0].rfind("Linux | Registax AVIs.\n\n", 0), 0u);
  EXPECT_EQ(boxes[1].rfind("Registax / Wine\n\n", 0), 0u);
  EXPECT_EQ(rig.scripted.requests()[0].caption, "Orvix Capture Warning Message");
  EXPECT_EQ(d.format_control()->GetSelection(), 1);

  // No returns the choice to the standard AVI.
  rig.choose(D::id_format, 4);
  // TIFF was chosen just before so that going to position 1 is a real change again. After a No the
  // selection, and the format code with it, must land on 0 rather than return to TIFF.
  rig.scripted.script({Dialog_Answer::no});
  rig.choose(D::id_format, 1);
  EXPECT_EQ(d.format_control()->GetSelection(), 0);
  EXPECT_EQ(rig.state.save_format.load(), 0);
  // Two boxes from the loop plus this question make three; a No brings no size-limit notice.
  EXPECT_EQ(rig.scripted.requests().size(), 3u);

  // Enabling the controls again keeps the button off where it has nothing to open.
  rig.choose(D::id_format, 6);
  d.set_controls_enabled(false);
  d.set_controls_enabled(true);
  EXPECT_FALSE(d.options_button()->IsEnabled());
  // The same off and on cycle with SER, which has options, must give the button back. Enabling
  // therefore has to look at the current format instead of applying one state to the whole dialog.
  rig.choose(D::id_format, 3);
  d.set_controls_enabled(false);
  d.set_controls_enabled(true);
  EXPECT_TRUE(d.options_button()->IsEnabled());
}

// For 16-bit data the position and the save_format code differ: positions 0 to 3 stand for codes 3
// to 6, so TIFF at position 1 is stored as code 4, the same code as in the 8-bit list. FITS also
// takes another extension here, .fits instead of .fit.
TEST_F(Capture_Dialog, SixteenBitFormatsAndTheirSummary) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_16bit = 1;
  // Left at 0 for the whole loop, so the change of save_16bit_map between 1 for SER and 0 for the
  // other three comes from the format alone.
  rig.state.mapping_16bit = 0;
  D& d = rig.open(true);
  EXPECT_EQ(entries_of(d.format_control()),
            (std::vector<std::string>{"SER (16-Bit)", "TIFF (16-Bit)", "FITS (16-Bit)", "PNG (16-Bit)"}));
  struct Row {
    int position;
    const char* extension;
    int code;
    int button_id;
    int map;
    const char* summary;
  };
  const Row rows[] = {{0, ".ser", 3, D::id_ser_options, 1, "SER 16-Bit"},
                      {1, ".tif", 4, -1, 0, "TIFF 16-Bit"},
                      {2, ".fits", 5, D::id_fits_options, 0, "FITS 16-Bit"},
                      {3, ".png", 6, -1, 0, "PNG 16-Bit"}};
  for (const Row& r : rows) {
    rig.choose(D::id_format, r.position);
    EXPECT_EQ(rig.settings.extension, r.extension);
    EXPECT_EQ(rig.settings.save_options_16bit, r.position);
    EXPECT_EQ(rig.state.save_format.load(), r.code);
    EXPECT_EQ(d.options_button()->GetId(), r.button_id);
    EXPECT_EQ(rig.settings.save_16bit_map, r.map);
    EXPECT_EQ(d.cell(4, 1), r.summary);
  }
  EXPECT_TRUE(rig.scripted.requests().empty()) << "no Registax question for 16-bit data";
}

// Covers the three save policies of a DSLR, whose list names the current output format, and the
// rule that such a camera has no Timelapse, whether it was stored earlier or is picked now.
TEST_F(Capture_Dialog, DslrPolicyEntriesTooltipAndNoTimelapse) {
  Capture_Rig rig(4, 16, 12, false);
  rig.settings.save_options_8bit = 4;
  rig.settings.dslr_save = 1;
  rig.settings.run_duration_opt = 2;  // a stored Timelapse becomes Frame Limit
  D& d = rig.open();
  EXPECT_TRUE(d.dslr_row_shown()) << "the scripted DSLR is on its RAW format (code 0)";
  EXPECT_EQ(rig.settings.run_duration_opt, 0);
  EXPECT_EQ(d.mode_control()->GetSelection(), 0);
  EXPECT_EQ(entries_of(d.dslr_control()),
            (std::vector<std::string>{"DSLR RAW Only", "DSLR RAW + TIFF", "TIFF Only"}));
  EXPECT_EQ(d.dslr_control()->GetSelection(), 1);
  EXPECT_EQ(rig.state.dslr_save_mode.load(), 1);

  // With RAW only, the output format has no effect, so its list is disabled and the tip says why.
  // Leaving that policy must undo both, or the list would stay locked or keep a tip that is no
  // longer true.
  rig.choose(D::id_dslr, 0);
  EXPECT_FALSE(d.format_control()->IsEnabled());
  EXPECT_EQ(tooltip_text(d.format_control()), "DSLR Output is configured to only save RAW files");
  EXPECT_EQ(rig.state.dslr_save_mode.load(), 0);
  rig.choose(D::id_dslr, 2);
  EXPECT_TRUE(d.format_control()->IsEnabled());
  EXPECT_EQ(tooltip_text(d.format_control()), "");
  EXPECT_EQ(rig.state.dslr_save_mode.load(), 2);
  EXPECT_EQ(rig.settings.dslr_save, 2);

  // The refused choice has to be taken back in the control and in the settings alike. The single
  // request also shows that the stored Timelapse was turned into Frame Limit at opening without a
  // message.
  rig.choose(D::id_mode, 2);
  ASSERT_EQ(rig.scripted.requests().size(), 1u);
  EXPECT_EQ(rig.scripted.requests()[0].text,
            "The timelapse option is not currently supported for DSLR cameras.");
  EXPECT_EQ(d.mode_control()->GetSelection(), 0);
  EXPECT_EQ(rig.settings.run_duration_opt, 0);

  // A format change renames the policy entries.
  rig.choose(D::id_format, 6);
  // Renaming refills the list, which would lose the selection if it were not set again; entry 2,
  // chosen earlier, must still be the current one.
  EXPECT_EQ(entries_of(d.dslr_control()),
            (std::vector<std::string>{"DSLR RAW Only", "DSLR RAW + PNG", "PNG Only"}));
  EXPECT_EQ(d.dslr_control()->GetSelection(), 2);
}

// With policy 0 the summary leaves out the chosen format, here SER, because no such file is
// written. With policy 1 both kinds of file are named, the converted one first.
TEST_F(Capture_Dialog, SixteenBitDslrSummaryNamesTheRawFiles) {
  Capture_Rig rig(4, 16, 12, false);
  rig.settings.dslr_save = 0;
  rig.settings.save_options_16bit = 0;
  D& d = rig.open(true);
  EXPECT_EQ(d.cell(4, 1), "DSLR RAW 16-Bit");
  rig.choose(D::id_dslr, 1);
  EXPECT_EQ(d.cell(4, 1), "SER 16-Bit + DSLR RAW");
}

// Every cell of the six rows, for each mode, as the user sees them before a run.
TEST_F(Capture_Dialog, IdleSummaryPerMode) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 3;
  rig.settings.run_duration_frames = 250;
  rig.state.exposure = 2500 * 1000;  // 2.5 s in the camera's microseconds
  // mode is the position in the mode list: 0 Frame Limit, 1 Time Limit, 2 Timelapse, 3 Manual. The
  // tl_ fields hold the timelapse interval, whose seconds may have a fraction, and minutes and
  // seconds hold the time limit.
  struct Case {
    int mode, minutes, seconds, tl_minutes;
    double tl_seconds;
    std::vector<std::pair<std::string, std::string>> rows;  // (0) ... (5)
  };
  // The run time is frames times exposure: 250 x 2.5 s = 625 s, shown as 10m 25s. A value of 1
  // takes the singular, while 0 and 2 take the plural. The blank at the end of some texts is part
  // of what is compared. The 100 timelapse frames come from the settings as the rig made them.
  const Case cases[] = {
      {0, 0, 0, 0, 0,
       {{"", ""}, {"Mode    :", "Frame Limit"}, {"Capture :", "250 Frames"},
        {"Run Time:", "10m 25s"}, {"Save    :", "SER 8-Bit"}, {"", ""}}},
      {1, 1, 1, 0, 0,
       {{"", ""}, {"Mode    :", "Time Limit"}, {"Duration:", "1 Minute and 1 Second "}, {"", ""},
        {"Save    :", "SER 8-Bit"}, {"", ""}}},
      {1, 2, 0, 0, 0,
       {{"", ""}, {"Mode    :", "Time Limit"}, {"Duration:", "2 Minutes and 0 Seconds "}, {"", ""},
        {"Save    :", "SER 8-Bit"}, {"", ""}}},
      {2, 0, 0, 1, 2.5,
       {{"Mode    :", "Timelapse"}, {"", ""}, {"Capture:", "100 Frames "},
        {"Interval:", "1 Minute and 2.5 Seconds "}, {"Save    :", "SER 8-Bit"}, {"", ""}}},
      {2, 0, 0, 0, 1.0,
       {{"Mode    :", "Timelapse"}, {"", ""}, {"Capture:", "100 Frames "},
        {"Interval:", "0 Minutes and 1 Second "}, {"Save    :", "SER 8-Bit"}, {"", ""}}},
      {3, 0, 0, 0, 0,
       {{"", ""}, {"Mode    :", "Manual"}, {"Capture:", "Press Start then Stop"}, {"", ""},
        {"Save    :", "SER 8-Bit"}, {"", ""}}},
  };
  D& d = rig.open();
  // One dialog serves the whole table, so the empty cells matter: a row filled for the previous
  // mode must be cleared by the next. The settings are written before the choice because the
  // choice is what redraws the summary, even when the mode stays the same, as in the two Time
  // Limit cases.
  for (const Case& c : cases) {
    rig.settings.run_duration_min = c.minutes;
    rig.settings.run_duration_sec = c.seconds;
    rig.settings.run_duration_tlaps_min = c.tl_minutes;
    rig.settings.run_duration_tlaps_sec = c.tl_seconds;
    rig.choose(D::id_mode, c.mode);
    for (int row = 0; row < 6; ++row) {
      EXPECT_EQ(d.cell(row, 0), c.rows[row].first) << "mode " << c.mode << " row " << row;
      EXPECT_EQ(d.cell(row, 1), c.rows[row].second) << "mode " << c.mode << " row " << row;
    }
  }
  // Short exposures leave the run time out.
  rig.state.exposure = 999 * 1000;
  // 250 frames of 999 ms still add up to more than four minutes, so it is the length of a single
  // exposure, not of the run, that decides whether the row is shown.
  rig.choose(D::id_mode, 0);
  EXPECT_EQ(d.cell(3, 0), "");
}

// Every cell of the six rows, for each mode, as a run starts.
TEST_F(Capture_Dialog, RunSummaryPerMode) {
  // As in the idle table, with tl_frames added because the run summary shows how many timelapse
  // frames are to be taken.
  struct Case {
    int mode, minutes, seconds, tl_frames, tl_minutes;
    double tl_seconds;
    std::vector<std::pair<std::string, std::string>> rows;  // (0) ... (5)
  };
  // The wording differs from the idle summary: the mode moves to row 0, the "and" between minutes
  // and seconds is dropped for a time limit, and the last two rows hold counters. Modes with a
  // known number of frames count down from it (250, 7); the other two count up from 0.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0,
       {{"Mode      :", "Frame Limit"}, {"Capturing :", "250 Frames"}, {"", ""}, {"Time Taken:", "0s"},
        {"Dropped   :", "0"}, {"Remaining :", "250"}}},
      {1, 1, 1, 0, 0, 0,
       {{"Mode      :", "Time Limit"}, {"Capturing :", "1 Minute 1 Second "}, {"", ""}, {"Time Left :", "1m 1s"},
        {"Dropped   :", "0"}, {"Captured  :", "0"}}},
      {1, 2, 0, 0, 0, 0,
       {{"Mode      :", "Time Limit"}, {"Capturing :", "2 Minutes 0 Seconds "}, {"", ""},
        {"Time Left :", "2m 0s"}, {"Dropped   :", "0"}, {"Captured  :", "0"}}},
      {2, 0, 0, 7, 1, 2.5,
       {{"Mode      :", "Timelapse"}, {"Capturing :", "7 frames"}, {"", ""}, {"Next Frame:", "1 min and 2.5 secs"},
        {"Dropped   :", "0"}, {"Remaining :", "7"}}},
      {3, 0, 0, 0, 0, 0,
       {{"Mode      :", "Manual"}, {"", ""}, {"", ""}, {"Time Taken:", "0s"}, {"Dropped   :", "0"},
        {"Captured :", "0"}}},
  };
  // A run leaves the dialog capturing with Start disabled, so a case cannot follow another in the
  // same dialog and each gets a rig of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows[0].second + " " + std::to_string(c.minutes));
    Capture_Rig rig(1, 16, 12, false);
    rig.settings.save_options_8bit = 6;  // PNG: no notices before the start
    rig.settings.run_duration_opt = c.mode;
    rig.settings.run_duration_frames = 250;
    rig.settings.run_duration_min = c.minutes;
    rig.settings.run_duration_sec = c.seconds;
    rig.settings.run_duration_tlaps_frames = c.tl_frames;
    rig.settings.run_duration_tlaps_min = c.tl_minutes;
    rig.settings.run_duration_tlaps_sec = c.tl_seconds;
    D& d = rig.open();
    rig.press(D::id_start);
    // Without a run the cells would still hold the idle texts and every row below would fail;
    // stopping here points at the real cause.
    ASSERT_TRUE(rig.state.saving.load());
    for (int row = 0; row < 6; ++row) {
      EXPECT_EQ(d.cell(row, 0), c.rows[row].first) << "row " << row;
      EXPECT_EQ(d.cell(row, 1), c.rows[row].second) << "row " << row;
    }
  }
}

// Typing is checked as it happens: an accepted prefix resets the index to 1, and a refused one
// must change neither setting.
TEST_F(Capture_Dialog, PrefixAndIndexEntries) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.prefix = "m42";
  rig.settings.index = 17;
  D& d = rig.open();
  EXPECT_EQ(std::string(d.index_control()->GetValue().utf8_str()), "17");
  rig.type(D::id_prefix, "m42b");
  EXPECT_EQ(rig.settings.prefix, "m42b");
  EXPECT_EQ(rig.settings.index, 1) << "an accepted prefix starts the index again";
  // An emptied index field is stored as 0 rather than keeping the old number, so the field and the
  // setting do not drift apart while the user is retyping.
  rig.type(D::id_index, "");
  EXPECT_EQ(rig.settings.index, 0);
  rig.type(D::id_index, "42");
  EXPECT_EQ(rig.settings.index, 42);
  // 31 characters is one over the limit. The index was set to 42 first so that a reset to 1 caused
  // by the refused prefix would show.
  rig.type(D::id_prefix, std::string(31, 'x'));
  EXPECT_EQ(rig.settings.prefix, "m42b");
  EXPECT_EQ(rig.settings.index, 42);
  ASSERT_EQ(rig.scripted.requests().size(), 1u);
  EXPECT_EQ(rig.scripted.requests()[0].text,
            "Warning.\n\nThe file prefix cannot be longer than 30 characters");
}

// The checks in their order, each refusing with its text; nothing starts.
TEST_F(Capture_Dialog, StartChecksRefuseInOrder) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  D& d = rig.open();
  // An empty text marks the two names refused for their characters, where only a part of the
  // message is compared.
  struct Case {
    std::string prefix, index, text, caption;
  };
  // Both fields are empty in the first case and the prefix message must win, which fixes the order
  // of the two checks. The later cases pass the checks ahead of the one they aim at. The name ".."
  // has no separator in it and still must be refused, and 99001 is one above the highest index.
  const Case cases[] = {
      {"", "", "Please enter a value in the file prefix field", "Warning"},
      {std::string(31, 'x'), "1", "Warning.\n\nThe file prefix cannot be longer than 30 characters",
       "Warning"},
      {"a/b", "1", "", "Warning"},
      {"..", "1", "", "Warning"},
      {"m42", "", "Please enter a value in the file index field", "Warning"},
      {"m42", "99001", "File index too high, the maximum value is 99000.", "Error"},
  };
  for (const Case& c : cases) {
    // ChangeValue sets the text without sending a text event. The checks made while typing are
    // thus bypassed, and the refusal has to come from the start itself.
    d.prefix_control()->ChangeValue(wxString::FromUTF8(c.prefix));
    d.index_control()->ChangeValue(wxString::FromUTF8(c.index));
    const size_t before = rig.scripted.requests().size();
    rig.press(D::id_start);
    // One new box per press shows that the first failed check ends the start, so the user is not
    // led through several messages at once.
    ASSERT_EQ(rig.scripted.requests().size(), before + 1) << c.prefix;
    const Dialog_Request r = rig.scripted.requests().back();
    if (!c.text.empty()) EXPECT_EQ(r.text, c.text);
    else EXPECT_NE(r.text.find("cannot be used in a file name"), std::string::npos) << r.text;
    EXPECT_EQ(r.caption, c.caption);
    EXPECT_EQ(r.icon, Dialog_Icon::error);
    EXPECT_FALSE(d.is_capturing());
    EXPECT_FALSE(rig.state.saving.load());
  }
  // 99000 is still allowed, and PNG starts without any notice.
  d.index_control()->ChangeValue("99000");
  // Counted again after the six refusals, so that the comparison below covers this last start
  // alone.
  const size_t before = rig.scripted.all_requests().size();
  rig.press(D::id_start);
  EXPECT_TRUE(d.is_capturing());
  EXPECT_EQ(rig.scripted.all_requests().size(), before);
  EXPECT_TRUE(rig.state.saving.load());
}

TEST_F(Capture_Dialog, DslrCannotSaveSerOrAviAndIntegratedStreamsCannotSaveSer) {
  Capture_Rig rig(4, 16, 12, false);
  rig.settings.save_options_8bit = 3;
  // Policy 1 writes a converted file beside the RAW one, so the output format counts and SER has
  // to be refused.
  rig.settings.dslr_save = 1;
  rig.open();
  rig.press(D::id_start);
  ASSERT_EQ(rig.scripted.requests().size(), 1u);
  EXPECT_EQ(rig.scripted.requests()[0].text,
            "SER and AVI formats are not currently supported for DSLR cameras, please select "
            "another output format.");
  // An ordinary camera may save SER, so here it is the integrating flag alone that causes the
  // refusal. The second rig keeps its own settings, state and list of requests.
  Capture_Rig ktr(1, 16, 12, false);
  ktr.settings.save_options_8bit = 3;
  ktr.state.integrating = true;
  ktr.open();
  ktr.press(D::id_start);
  ASSERT_EQ(ktr.scripted.requests().size(), 1u);
  EXPECT_EQ(ktr.scripted.requests()[0].text,
            "SER format is not currently supported for frame integrated streams, please select "
            "another output format.");
  EXPECT_FALSE(ktr.dialog->is_capturing());
}

// Follows two notices over three starts. Flag 5 belongs to the root-folder notice and flag 9 to
// the short-exposure question; a ticked "Don't show again" clears the flag whether or not the
// start goes ahead.
TEST_F(Capture_Dialog, RootFolderAndShortExposureNoticesWithTheirFlags) {
  Capture_Rig rig(1, 16, 12, false);
  // TIFF writes a file for each frame, which together with the 10 ms exposure below brings up the
  // short-exposure question. The directory toggle set to false is what sends the files to the root
  // folder.
  rig.settings.save_options_8bit = 4;
  rig.settings.save_directory_toggle = false;
  rig.state.exposure = 10 * 1000;
  D& d = rig.open();
  // Cancel on the root-folder notice refuses; its flag stays on.
  rig.scripted.script_questions({{.cancelled = true}});
  rig.press(D::id_start);
  EXPECT_FALSE(d.is_capturing());
  EXPECT_TRUE(notice_flags[5]);
  // OK with "Don't show again", then No to the short-exposure question: refused, both silenced.
  rig.scripted.script_questions({{.ticked = true}, {.answer = false, .ticked = true}});
  // The OK lets the start go on to the second box, where the No ends it. Both ticks must be kept
  // although no run came of it.
  rig.press(D::id_start);
  EXPECT_FALSE(d.is_capturing());
  EXPECT_FALSE(notice_flags[5]);
  EXPECT_FALSE(notice_flags[9]);
  const auto boxes = program_boxes(rig.scripted);
  // One box from the cancelled start and two from the refused one. The cancelled start did not
  // reach the short-exposure question, so box 1 is the root-folder notice again and box 2 the
  // question.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].type, 3);
  EXPECT_EQ(boxes[0].request.caption, "Information");
  EXPECT_EQ(boxes[0].request.text.rfind("Your files will be saved into the root", 0), 0u);
  EXPECT_EQ(boxes[2].type, 4);
  EXPECT_EQ(boxes[2].request.text.rfind("You are about to save short exposure data", 0), 0u);
  // Silenced: the next start asks nothing.
  rig.press(D::id_start);
  EXPECT_TRUE(d.is_capturing());
  EXPECT_EQ(program_boxes(rig.scripted).size(), 3u);
}

// Control 23 is set to 1 before the dialog opens. The start must tell the user, write 0 to the
// camera and inform the main window, and still go on to the run without a second press.
TEST_F(Capture_Dialog, MoraneFastPreviewIsSwitchedOffBeforeTheRun) {
  Capture_Rig rig(3, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.camera->set_control_value(23, 1);
  Log_Capture log;
  D& d = rig.open();
  rig.press(D::id_start);
  EXPECT_TRUE(d.is_capturing());
  const auto boxes = program_boxes(rig.scripted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, 0);
  EXPECT_EQ(boxes[0].request.text.rfind("Fast Preview is currently active", 0), 0u);
  // Other controls may be written as well, so the list is searched for the one write that matters
  // instead of being compared as a whole.
  bool written = false;
  for (const auto& w : rig.camera->control_writes()) written |= w.id == 23 && w.value == 0;
  EXPECT_TRUE(written);
  const auto changed = rig.main_window.values_of(ID_CAPTURE_DIALOG_MODE);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], 2);
  // Posted before the run's own events.
  const auto ids = rig.main_window.ids();
  EXPECT_EQ(ids.front(), ID_CAPTURE_DIALOG_MODE);
  EXPECT_NE(log.take().find("[CAPTURE] Fast preview has been disabled"), std::string::npos);
}

// The engine needs the stop flag before it takes the last frame. With a limit of 5, reports 1 to 3
// leave the flag alone, report 4 sets it, and frame 5 is the one that ends the run.
TEST_F(Capture_Dialog, FrameLimitStopsOnTheReportBeforeTheLastFrame) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_frames = 5;
  D& d = rig.open();
  rig.press(D::id_start);
  EXPECT_EQ(d.cell(5, 1), "5");
  for (int n = 1; n <= 3; ++n) {
    rig.message(ID_CAPTURE_FRAME_COUNT, n);
    EXPECT_FALSE(rig.state.finish_capture.load()) << n;
  }
  pump_events();  // the count is shown once the toolkit has time for it
  // 5 - 3 = 2 frames remain, and the title shows the same number so that it can be read while the
  // window is minimised.
  EXPECT_EQ(d.cell(5, 1), "2");
  EXPECT_EQ(std::string(d.GetTitle().utf8_str()), "2");
  rig.message(ID_CAPTURE_FRAME_COUNT, 4);
  EXPECT_TRUE(rig.state.finish_capture.load());
  // The main window gets the count of frames done, not of those remaining, and it gets them
  // without waiting for the display in the dialog. The 5 is added by the finish message.
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_STATUS), (std::vector<int>{1, 2, 3, 4}));
  rig.message(ID_CAPTURE_FINISHED, 5);
  pump_events();
  EXPECT_EQ(std::string(d.GetTitle().utf8_str()), "Capture");
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_STATUS), (std::vector<int>{1, 2, 3, 4, 5}));
}

// With a limit of 1 there is no earlier report that could set the stop flag, so the start has to
// set it. The run is over almost at once, and the minimising, the progress message and the timer
// are left out even though minimising is ticked.
TEST_F(Capture_Dialog, FrameLimitOfOneStopsAtTheStartWithoutMinimiseOrFocus) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_frames = 1;
  D& d = rig.open();
  d.auto_minimise_control()->SetValue(true);
  rig.press(D::id_start);
  EXPECT_TRUE(rig.state.finish_capture.load());
  EXPECT_TRUE(rig.state.saving.load());
  EXPECT_FALSE(d.IsIconized());
  EXPECT_TRUE(rig.main_window.values_of(ID_CAPTURE_PROGRESS).empty());
  EXPECT_TRUE(rig.main_window.values_of(ID_CAPTURE_DIALOG_EVENT_3).empty());
  EXPECT_FALSE(d.run_timer().running());
}

// Ticks are sent by hand, so the test does not wait for real seconds. From 5 the display goes 4,
// 3, 2, 1, 0, and the stop flag comes with the fifth tick, when 0 is reached.
TEST_F(Capture_Dialog, TimeLimitCountsDownThenCompletesTheFinalExposure) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 1;
  rig.settings.run_duration_min = 0;
  rig.settings.run_duration_sec = 5;
  D& d = rig.open();
  rig.press(D::id_start);
  EXPECT_EQ(d.cell(1, 1), "0 Minutes 5 Seconds ");
  EXPECT_EQ(d.cell(3, 0), "Time Left :");
  EXPECT_EQ(d.cell(3, 1), "0m 5s");
  const char* left[] = {"4s ", "3s ", "2s ", "1s ", "0s "};
  for (int i = 0; i < 5; ++i) {
    rig.tick();
    EXPECT_EQ(d.cell(3, 1), left[i]) << i;
    EXPECT_EQ(rig.state.finish_capture.load(), i == 4) << i;
  }
  // Ticks after zero must not count below it. The text changes instead, since an exposure that is
  // already under way still has to end.
  rig.tick(2);
  EXPECT_EQ(d.cell(3, 1), "Completing Final Exposure");
  EXPECT_TRUE(d.is_capturing()) << "the run ends when the engine says so";
}

// A pause does not extend a time limit. When the countdown ends during one, the dialog first
// resumes and then stops, so saving and finish_capture are both set afterwards, as they are when
// an unpaused run expires.
TEST_F(Capture_Dialog, TimeLimitExpiringWhilePausedResumesShowsTheNoticeAndStops) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 1;
  rig.settings.run_duration_sec = 2;
  D& d = rig.open();
  rig.press(D::id_start);
  rig.message(ID_CAPTURE_FRAME_COUNT, 3);
  rig.press(D::id_pause);
  EXPECT_TRUE(d.is_paused());
  pump_events();  // a count still waiting to be shown does not cover the pause
  EXPECT_EQ(d.cell(5, 1), "PAUSED (3 Completed)");
  EXPECT_FALSE(rig.state.saving.load());
  // Stop is disabled during a pause; a run has to be resumed before it can be stopped by hand.
  EXPECT_FALSE(d.stop_control()->IsEnabled());
  EXPECT_EQ(std::string(d.pause_control()->GetLabel().utf8_str()), "Unpause");
  rig.tick();  // the countdown goes on while paused
  EXPECT_FALSE(rig.state.finish_capture.load());
  // The second of two seconds: the countdown reaches zero here, and the message about it is the
  // last box shown.
  rig.tick();
  EXPECT_FALSE(d.is_paused());
  EXPECT_TRUE(rig.state.saving.load());
  EXPECT_TRUE(rig.state.finish_capture.load());
  ASSERT_FALSE(rig.scripted.requests().empty());
  EXPECT_EQ(rig.scripted.requests().back().text,
            "The countdown timer expired while the capture routine was paused.");
  EXPECT_EQ(rig.scripted.requests().back().caption, "Notice");
  // The main window is told 1 at the start, 2 at the pause and 1 again for the resume that the
  // expiry caused, so it follows the same states as after a press of the button.
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_PROGRESS), (std::vector<int>{1, 2, 1}));
}

// Unlike a time limit, a timelapse does stop its timer when paused. On resuming, the interval
// begins from zero rather than from where it was left.
TEST_F(Capture_Dialog, TimelapsePauseStopsTheIntervalAndResumeRestartsIt) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 2;
  rig.settings.run_duration_tlaps_frames = 3;
  rig.settings.run_duration_tlaps_min = 0;
  rig.settings.run_duration_tlaps_sec = 3;
  D& d = rig.open();
  rig.press(D::id_start);
  EXPECT_EQ(d.cell(3, 1), "0 min and 3 secs");
  EXPECT_TRUE(d.run_timer().running());
  // With an interval of 3 s the count goes 1, 2 and then back to 0 on the third tick.
  rig.tick(2);
  EXPECT_EQ(d.seconds_counted(), 2);
  rig.tick();
  EXPECT_EQ(d.seconds_counted(), 0) << "a new interval begins";
  // Brings the count to 1, so that the 0 found after the pause is a reset and not the value it
  // already had.
  rig.tick();
  rig.press(D::id_pause);
  EXPECT_FALSE(d.run_timer().running());
  EXPECT_EQ(d.seconds_counted(), 0);
  rig.press(D::id_pause);
  EXPECT_TRUE(d.run_timer().running());
  rig.message(ID_CAPTURE_FRAME_COUNT, 2);
  pump_events();
  EXPECT_EQ(d.cell(5, 1), "1");
  EXPECT_FALSE(rig.state.finish_capture.load());
  // Three of three: a timelapse sets the stop flag on the report of its last frame, where a frame
  // limit sets it one report earlier.
  rig.message(ID_CAPTURE_FRAME_COUNT, 3);
  EXPECT_TRUE(rig.state.finish_capture.load());
}

// 1920 x 1080 mono: (n + 1) x 2,073,600 passes 2,092,031,999 first at the report of frame 1008.
TEST_F(Capture_Dialog, RegistaxAviStopsBeforeTwoGigabytes) {
  Capture_Rig rig(1, 1920, 1080, false);
  rig.settings.save_options_8bit = 1;
  // Manual mode has no limit of its own, so only the size limit can set the stop flag here.
  rig.settings.run_duration_opt = 3;
  rig.scripted.script({Dialog_Answer::yes});
  D& d = rig.open();
  Log_Capture log;
  rig.press(D::id_start);
  // After 1007 frames, 1008 x 2,073,600 = 2,090,188,800 bytes is still within the limit; after
  // 1008, 1009 x 2,073,600 = 2,092,262,400 is past it. The check works from the reported number,
  // so the reports in between can be left out.
  rig.message(ID_CAPTURE_FRAME_COUNT, 1007);
  EXPECT_FALSE(rig.state.finish_capture.load());
  rig.message(ID_CAPTURE_FRAME_COUNT, 1008);
  EXPECT_TRUE(rig.state.finish_capture.load());
  EXPECT_TRUE(d.registax_stop());
  EXPECT_NE(log.take().find("[CAPTURE] AVI Registax: Early Stop"), std::string::npos);
  // One frame more than at the stop, as the frame in progress is still saved. The notice must give
  // the engine's final number, not the last one reported during the run.
  rig.message(ID_CAPTURE_FINISHED, 1009);
  const auto boxes = program_boxes(rig.scripted);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.caption, "Complete");
  EXPECT_EQ(boxes[0].type, 2);
  EXPECT_EQ(boxes[0].request.text.rfind("Registax Optimised AVI Completed.", 0), 0u);
  EXPECT_NE(boxes[0].request.text.find("1009 frames saved and 0 dropped."), std::string::npos);
  EXPECT_FALSE(d.registax_stop()) << "the next run starts without the early stop";
  EXPECT_FALSE(rig.state.finish_capture.load());
}

// The keys pressed in the preview arrive as messages and go round the buttons, so the dialog
// itself must check that the matching button is enabled. Otherwise a key could start a second run
// or stop a paused one.
TEST_F(Capture_Dialog, PreviewKeysActOnlyWhileTheirButtonIsEnabled) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 3;
  D& d = rig.open();
  rig.message(ID_DISPLAY_CONTROL, 'P');
  rig.message(ID_DISPLAY_CONTROL, 'S');
  EXPECT_FALSE(rig.state.finish_capture.load());
  EXPECT_FALSE(d.is_paused());
  rig.message(ID_DISPLAY_CONTROL, 'C');
  EXPECT_TRUE(d.is_capturing());
  rig.message(ID_DISPLAY_CONTROL, 'C');  // Capture is disabled now: no second start
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_PROGRESS), (std::vector<int>{1}));
  rig.message(ID_DISPLAY_CONTROL, 'P');
  EXPECT_TRUE(d.is_paused());
  rig.message(ID_DISPLAY_CONTROL, 'S');  // Stop is disabled while paused
  EXPECT_FALSE(rig.state.finish_capture.load());
  // P resumes the run and X is a key without an action. That the S after them is obeyed shows that
  // the run was neither paused nor ended by X.
  rig.message(ID_DISPLAY_CONTROL, 'P');
  rig.message(ID_DISPLAY_CONTROL, 'X');
  rig.message(ID_DISPLAY_CONTROL, 'S');
  EXPECT_TRUE(rig.state.finish_capture.load());
  // From here until the engine reports the end, the three buttons stay off, so the same run cannot
  // be paused, stopped or started again.
  EXPECT_TRUE(d.is_cancelling());
  EXPECT_FALSE(d.pause_control()->IsEnabled());
  EXPECT_FALSE(d.stop_control()->IsEnabled());
  EXPECT_FALSE(d.start_control()->IsEnabled());
}

// Closing goes through two stages: refused outright during a run, and offered as a forced close
// once a stop has been asked for and is still pending.
TEST_F(Capture_Dialog, FailedCancelOfALongExposureShowsTheNoteAndClosingAsksToForce) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 3;
  rig.state.exposure = 10000 * 1000;  // 10 s
  D& d = rig.open();
  rig.press(D::id_start);
  // Closing during a run is refused with the warning.
  rig.press(D::id_close);
  ASSERT_EQ(rig.scripted.requests().size(), 1u);
  EXPECT_EQ(rig.scripted.requests()[0].text,
            "You are currently collecting data, please stop the capture before continuing.");
  // A result of 1 refuses the closing. The question is asked here without the Close button, as
  // another part of the program may do.
  EXPECT_EQ(d.may_close(), 1);
  // A 10 s exposure that cannot be cancelled would leave the user without a sign of what is
  // happening, so rows 1 to 4 are taken over by the note.
  rig.press(D::id_stop);  // the scripted camera does not cancel exposures
  EXPECT_EQ(d.cell(1, 1), "Cancelling, please wait");
  EXPECT_EQ(d.cell(2, 1), "Camera rejected exposure");
  EXPECT_EQ(d.cell(3, 1), "cancellation request");
  EXPECT_EQ(d.cell(4, 1), "Wait for completion...");
  // No keeps the dialog; Yes lets it go.
  rig.scripted.script({Dialog_Answer::no});
  rig.press(D::id_close);
  EXPECT_EQ(rig.scripted.requests().back().text.rfind("Cancellation is in progress", 0), 0u);
  EXPECT_EQ(rig.scripted.requests().back().caption, "Warning Message");
  // After a No, nothing may have been sent to the main window, or it would drop a dialog that is
  // still open.
  EXPECT_TRUE(rig.main_window.values_of(ID_CAPTURE_DIALOG_CLOSE).empty());
  rig.scripted.script({Dialog_Answer::yes});
  rig.press(D::id_close);
  rig.dialog = nullptr;  // destroyed by its own close
  pump_events();
  EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_DIALOG_CLOSE), (std::vector<int>{0}));
}

TEST_F(Capture_Dialog, ShortExposureStopShowsNoNote) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 3;
  rig.state.exposure = 1999 * 1000;
  D& d = rig.open();
  rig.press(D::id_start);
  rig.press(D::id_stop);
  // Row 2 carries the second line of the note in the test above, so an empty cell means that the
  // note was not written. At 1999 ms the wait is short enough to do without it.
  EXPECT_EQ(d.cell(2, 1), "");
}

TEST_F(Capture_Dialog, DroppedCountsAndTheQuestionsAnswers) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 3;
  D& d = rig.open();
  rig.message(ID_DROPPED_FRAMES, 7);  // no run: ignored
  EXPECT_EQ(d.dropped_count(), 0);
  rig.press(D::id_start);
  rig.message(ID_DROPPED_FRAMES, 12);
  EXPECT_EQ(d.cell(4, 1), "12");
  // A negative report stands for a failed reading. The cell says so, but the last good count of 12
  // is kept, and the question below quotes it.
  rig.message(ID_DROPPED_FRAMES, -9999);
  EXPECT_EQ(d.cell(4, 1), "Error");
  EXPECT_EQ(d.dropped_count(), 12);
  // Two answers for two questions, used in the order given. The engine waits for the reply, so
  // each question must return one: 1 to go on, 0 to give up.
  rig.scripted.script({Dialog_Answer::yes, Dialog_Answer::no});
  rig.message(ID_DROPPED_FRAMES_QUESTION, 1000);
  rig.message(ID_DROPPED_FRAMES_QUESTION, 2000);
  EXPECT_EQ(rig.answers.wait(), std::optional<int32_t>(1));
  EXPECT_EQ(rig.answers.wait(), std::optional<int32_t>(0));
  // The number of saved frames comes with the message itself, 2000 here, while the dropped frames
  // come from the dialog's own count.
  EXPECT_EQ(rig.scripted.requests().back().text,
            "Warning\n\nYour camera is dropping a large number of consecutive frames..\n\n2000 "
            "frames saved with 12 dropped.\n\nDo you want to keep trying to collect data?");
}

// A run that ends with 0 frames has two explanations: nothing arrived, or everything was dropped.
// The dropped count decides between them, so it has to belong to the current run.
TEST_F(Capture_Dialog, EndTextsForNoFramesAndAllDropped) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 3;
  D& d = rig.open();
  rig.press(D::id_start);
  rig.message(ID_CAPTURE_FINISHED, 0);
  EXPECT_EQ(rig.scripted.requests().back().text, "Warning\n\nNo frames have been captured.");
  EXPECT_FALSE(d.is_capturing());
  rig.press(D::id_start);
  rig.message(ID_DROPPED_FRAMES, 4);
  rig.message(ID_CAPTURE_FINISHED, 0);
  EXPECT_EQ(rig.scripted.requests().back().text,
            "Warning\n\nYour camera has dropped 100% of your frames so no data has been saved.\n\n"
            "Please check your camera connection and Orvix Capture settings.");
  // A completion notice silenced with "Don't show again" stays away until the program restarts.
  rig.press(D::id_start);
  rig.scripted.script_notices({true});
  rig.message(ID_CAPTURE_FINISHED, 3);
  rig.press(D::id_start);
  rig.message(ID_CAPTURE_FINISHED, 3);
  // Two runs were completed and one box was shown. The two warnings before them are ordinary
  // messages and are not part of this list.
  EXPECT_EQ(program_boxes(rig.scripted).size(), 1u);
  EXPECT_FALSE(UI__Capture_Dialog::completion_notice_flag());
}

// The error comes while finish_capture is already set: with a limit of 3, the report of frame 2
// sets it. Returning to idle must clear it, as it would otherwise end the next run at its start.
TEST_F(Capture_Dialog, ErrorAndResetReturnToIdleWithTheRunsFlagsCleared) {
  Capture_Rig rig(1, 16, 12, false);
  rig.settings.save_options_8bit = 6;
  rig.settings.run_duration_opt = 0;
  rig.settings.run_duration_frames = 3;
  D& d = rig.open();
  rig.press(D::id_start);
  rig.message(ID_CAPTURE_FRAME_COUNT, 2);
  ASSERT_TRUE(rig.state.finish_capture.load());
  rig.message(ID_CAPTURE_ERROR_TEXT, 0, "The disk is full");
  EXPECT_EQ(rig.scripted.requests().back().text, "The disk is full");
  EXPECT_EQ(rig.scripted.requests().back().caption, "Critical Error");
  EXPECT_FALSE(d.is_capturing());
  EXPECT_FALSE(rig.state.saving.load());
  EXPECT_FALSE(rig.state.finish_capture.load()) << "the next run must not stop at once";
  EXPECT_EQ(d.frames_done(), 0);
  EXPECT_TRUE(d.start_control()->IsEnabled());
  EXPECT_FALSE(d.stop_control()->IsEnabled());
  rig.press(D::id_start);
  EXPECT_FALSE(rig.state.finish_capture.load());
  rig.message(ID_LIVE_VIEW_FAILED, 0);  // the main window's reset
  EXPECT_FALSE(d.is_capturing());
  EXPECT_FALSE(rig.state.saving.load());
  // In the run summary the mode stands in row 0 and in the idle summary in row 1, so finding it
  // here shows that the idle texts are back.
  EXPECT_EQ(d.cell(1, 1), "Frame Limit");
}

// The wheel counts its position from 1 and the list from 0: position 3 selects entry 2, Green.
// Slots without a name are listed as "Filter" with their number counted from 1.
TEST_F(Capture_Dialog, FilterRowsFillMoveFailAndRefresh) {
  Capture_Rig rig(1, 16, 12, false);
  Test_Wheel wheel(5);
  wheel.set_filter("Red", 1, 1.0);
  wheel.set_filter("Green", 2, 2.5);
  wheel.position = 3;
  wheel.set_use_exposure_ratios(true);
  D& d = rig.open(false, &wheel);
  EXPECT_TRUE(d.filter_rows_shown());
  EXPECT_EQ(entries_of(d.filter_control()),
            (std::vector<std::string>{"Filter 1", "Red", "Green", "Filter 4", "Filter 5"}));
  EXPECT_EQ(d.filter_control()->GetSelection(), 2);
  EXPECT_EQ(entries_of(d.program_control()), (std::vector<std::string>{"Manual"}));
  EXPECT_EQ(d.cell(5, 0), "Exposure Offset: 2.5");

  rig.choose(D::id_filter, 1);
  // The list position is passed to the wheel as it is, without adding 1. The offset row then
  // changes from Green's 2.5 to Red's 1.
  EXPECT_EQ(wheel.moves, (std::vector<int32_t>{1}));
  EXPECT_EQ(d.cell(5, 0), "Exposure Offset: 1");
  EXPECT_EQ(rig.main_window.ids().back(), ID_CAPTURE_DIALOG_EVENT_2);
  EXPECT_TRUE(d.start_control()->IsEnabled());
  EXPECT_FALSE(d.pause_control()->IsEnabled());

  // A failed move must give the controls back just as a good one does, or the dialog could no
  // longer be used after one error.
  wheel.move_fails = true;
  rig.choose(D::id_filter, 4);
  ASSERT_EQ(rig.scripted.requests().size(), 1u);
  EXPECT_NE(rig.scripted.requests()[0].text.find("---> Invalid Filter Index\n\n"), std::string::npos);
  EXPECT_TRUE(d.start_control()->IsEnabled());
  EXPECT_TRUE(d.filter_control()->IsEnabled());

  // Renaming through the names dialog refreshes the list and keeps the wheel's slot.
  rig.scripted.on_modal("UI__FilterWheel_Config", [](const std::any&) { return 0; });
  // The scripted names dialog changes nothing itself; the new name is put into the wheel
  // beforehand. The list can show it only if it is read from the wheel again after the dialog
  // closes.
  wheel.set_filter("Blue", 4, 1.0);
  rig.press(D::id_name_filters);
  EXPECT_EQ(entries_of(d.filter_control()).back(), "Blue");
  EXPECT_EQ(d.filter_control()->GetSelection(), 1);

  // Switching the ratios off does not redraw anything by itself, so the summary is asked for
  // before the row is checked.
  wheel.set_use_exposure_ratios(false);
  d.show_idle_summary();
  EXPECT_EQ(d.cell(5, 0), "");

  d.fill_filter_program_list(false, &wheel);
  EXPECT_FALSE(d.filter_rows_shown());
  // Showing the rows again refills the lists; a single "Manual" shows that the old entries were
  // cleared first.
  d.fill_filter_program_list(true, &wheel);
  EXPECT_TRUE(d.filter_rows_shown());
  EXPECT_EQ(entries_of(d.program_control()), (std::vector<std::string>{"Manual"}));
}

TEST_F(Capture_Dialog, MotionRowFollowsTheMotionSettings) {
  // The rigs keep only a pointer to these settings, so they are declared first and outlive both.
  Motion_Settings motion;
  {
    Capture_Rig rig(1, 16, 12, false);
    rig.state.motion_settings = &motion;
    D& d = rig.open();
    EXPECT_FALSE(d.motion_row_shown());
    EXPECT_FALSE(motion.motion_on.load());
  }
  // The active setting decides, when the dialog opens, whether the row is shown and whether
  // detection starts switched on.
  motion.active = true;
  Capture_Rig rig(1, 16, 12, false);
  rig.state.motion_settings = &motion;
  D& d = rig.open();
  EXPECT_TRUE(d.motion_row_shown());
  EXPECT_TRUE(motion.motion_on.load());
  rig.choose(D::id_motion, 1);
  EXPECT_FALSE(motion.motion_on.load());
  // Hiding the row and showing it again must keep the user's choice: entry 1 is still selected and
  // detection is still off, although the row came back.
  d.update_motion_detection(false);
  EXPECT_FALSE(d.motion_row_shown());
  d.update_motion_detection(true);
  EXPECT_TRUE(d.motion_row_shown());
  EXPECT_EQ(d.motion_control()->GetSelection(), 1);
  EXPECT_FALSE(motion.motion_on.load());
  rig.choose(D::id_motion, 0);
  EXPECT_TRUE(motion.motion_on.load());
  // "Setup" opens the options and then follows "Activate".
  rig.scripted.on_modal("UI_Options_MotionDetect", [&motion](const std::any&) {
    // Stands for the user clearing "Activate" in the options; the row has to be checked again once
    // they are closed.
    motion.active = false;
    return 0;
  });
  rig.press(D::id_motion_setup);
  EXPECT_FALSE(d.motion_row_shown());
}

// Two independent conditions at opening: raw Bayer data that is not fully debayered brings a
// question, and a camera with a movable region brings a notice. The question comes first.
TEST_F(Capture_Dialog, OpeningNoticesForUndebayeredDataAndTheRegionOfInterest) {
  {
    Capture_Rig rig(1, 16, 12, false);
    rig.state.raw_bayer = true;
    rig.state.output_mode = 0;
    rig.state.roi_supported = true;
    rig.scripted.script_questions({{.answer = true}});
    rig.scripted.script_notices({true});
    rig.open();
    const auto boxes = program_boxes(rig.scripted);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].type, 4);
    EXPECT_EQ(boxes[0].request.caption, "Information");
    EXPECT_EQ(boxes[0].request.text.rfind("You are about to save undebayered data.", 0), 0u);
    EXPECT_EQ(boxes[1].type, 1);
    EXPECT_EQ(boxes[1].request.text.rfind("You can nudge the region of interest", 0), 0u);
    // Yes asks the main window, at once, for full debayering.
    EXPECT_EQ(rig.main_window.values_of(ID_CAPTURE_DIALOG_MODE), (std::vector<int>{1}));
    // The question was answered without a tick and keeps its flag; the notice was ticked and loses
    // its own.
    EXPECT_TRUE(notice_flags[8]);
    EXPECT_FALSE(notice_flags[4]) << "\"Don't show again\" silences the notice";
  }
  // Fully debayered output needs no question; a silenced notice stays away.
  Capture_Rig rig(1, 16, 12, false);
  // Still raw data with a region, so both conditions could apply. Output mode 2 removes the
  // question, and flag 4, cleared in the block above and shared between rigs, removes the notice.
  rig.state.raw_bayer = true;
  rig.state.output_mode = 2;
  rig.state.roi_supported = true;
  rig.open();
  EXPECT_TRUE(program_boxes(rig.scripted).empty());
}

TEST_F(Capture_Dialog, FolderChangeIsToldToTheMainWindowAndStored) {
  Capture_Rig rig(1, 16, 12, false);
  D& d = rig.open();
  auto* picker = dynamic_cast<wxDirPickerCtrl*>(d.FindWindow(D::id_folder));
  ASSERT_NE(picker, nullptr);
  picker->SetPath(wxString::FromUTF8(test_home()));
  // The event is built by hand with the path the picker now holds, so the test does not depend on
  // the toolkit sending one for a path set by the program.
  wxFileDirPickerEvent event(wxEVT_DIRPICKER_CHANGED, picker, D::id_folder, picker->GetPath());
  d.ProcessWindowEvent(event);
  EXPECT_EQ(rig.settings.path, test_home());
  EXPECT_EQ(rig.main_window.values_of(ID_PAUSE_CONNECTION_MONITOR), (std::vector<int>{1}));
}

}  // namespace
