// The program's own message window, run for real under the X display: its buttons pressed
// by id inside its modal loop.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Gui_Toolkit.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/Program_Dialogs.h"
#include "ui/QV_MessageBox.h"
#include "ui/Ui_Test_Support.h"

namespace {

using Box = QV_MessageBox;

// Runs the message window in its modal loop for a range of type numbers and checks what it showed
// and what it reported back. A press is armed with when_modal, then the blocking show call runs
// the box, and the armed function inspects it and presses a button by id so that the call can
// return. Boxes are made with new and schedule their own destruction, so pump_events clears them
// afterwards. Later tests go through the dialog seams: program_dialogs() opens this window, while
// Scripted_Dialogs replies with answers given beforehand.
const std::vector<int> all_buttons = {Box::id_ok,     Box::id_cancel, Box::id_yes, Box::id_no,
                                      Box::id_colour, Box::id_mono,   Box::id_auto};

// What the box showed while it ran.
struct Seen {
  std::optional<std::string> check_label;  // none: no check box
  std::set<int> shown;
  // Stays 0 if the box has no default item.
  int default_id = 0;
  std::string title;
  bool modal_after_close = false;
};

// Copies everything out while the box is running, because the caller compares it after the box has
// ended. The close request comes last, so the readings show the box before anything was done to
// it.
Seen look_at(QV_MessageBox& box) {
  Seen seen;
  if (wxCheckBox* c = box.check_box_control()) seen.check_label = narrow(c->GetLabel());
  // A button counts only if it exists and is shown, so one that was created but hidden is left out
  // of the set.
  for (int id : all_buttons)
    if (wxWindow* b = box.FindWindow(id); b && b->IsShown()) seen.shown.insert(id);
  if (wxWindow* d = box.GetDefaultItem()) seen.default_id = d->GetId();
  seen.title = narrow(box.GetTitle());
  close_box(box);  // the close box does nothing
  seen.modal_after_close = box.IsModal();
  return seen;
}

class QV_MessageBox_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  void TearDown() override { pump_events(); }
};

// One run of the box: the type to show, what should be visible, what the user does, and what
// should come back.
struct Type_Case {
  int type;
  std::optional<std::string> check_label;
  std::set<int> shown;
  // May name a button that is not on show: type 0 shows only OK, yet its default is Cancel.
  int default_id;
  int press;
  // Applied before the press, and without effect on a type that has no check box.
  bool tick;
  // Results: of the show operation, and the answer / sensor code it hands out.
  bool result;
  // Compared only for the question types 4 and 5.
  bool answer;
  // Compared only for type 7, where Auto gives 0, mono 1 and colour 2.
  int sensor = -1;
};

// Expected for types 1 and 4; the other types with a check box use different words.
const char* const reset_label = "Don't show again (reset in the options menu)";

TEST_F(QV_MessageBox_Test, EveryTypeShowsItsBoxAndButtonsAndReportsThePress) {
  // The result follows the tick and not the button. Type 4 with No and a tick gives result true
  // and answer false, while Yes without a tick gives result false and answer true.
  const std::vector<Type_Case> cases = {
      {0, std::nullopt, {Box::id_ok}, Box::id_cancel, Box::id_ok, false, false, false},
      {1, reset_label, {Box::id_ok}, Box::id_cancel, Box::id_ok, true, true, false},
      {1, reset_label, {Box::id_ok}, Box::id_cancel, Box::id_ok, false, false, false},
      {2, "Don't show again (until restart)", {Box::id_ok}, Box::id_cancel, Box::id_ok, true,
       true, false},
      {3, "Don't show again", {Box::id_ok, Box::id_cancel}, Box::id_cancel, Box::id_ok, true,
       true, false},
      {4, reset_label, {Box::id_yes, Box::id_no}, Box::id_cancel, Box::id_no, true, true, false},
      {4, reset_label, {Box::id_yes, Box::id_no}, Box::id_cancel, Box::id_yes, false, false, true},
      {5, std::nullopt, {Box::id_yes, Box::id_no}, Box::id_cancel, Box::id_yes, false, false, true},
      {5, std::nullopt, {Box::id_yes, Box::id_no}, Box::id_cancel, Box::id_no, false, false, false},
      {6, std::nullopt, {Box::id_ok}, Box::id_cancel, Box::id_ok, false, false, false},
      {7, std::nullopt, {Box::id_auto, Box::id_colour, Box::id_mono}, Box::id_auto,
       Box::id_colour, false, false, false, 2},
      {7, std::nullopt, {Box::id_auto, Box::id_colour, Box::id_mono}, Box::id_auto, Box::id_mono,
       false, false, false, 1},
      {7, std::nullopt, {Box::id_auto, Box::id_colour, Box::id_mono}, Box::id_auto, Box::id_auto,
       false, false, false, 0},
      {8, "Don't show again", {Box::id_ok}, Box::id_cancel, Box::id_ok, true, true, false},
      {12, "Don't show again", {Box::id_ok}, Box::id_cancel, Box::id_ok, false, false, false},
  };
  for (const Type_Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", press " + std::to_string(c.press));
    Seen seen;
    // Armed before the box exists. The lambda may capture by reference because it runs inside the
    // blocking show call further down, while these locals are alive.
    when_modal<QV_MessageBox>([&](QV_MessageBox& box) {
      seen = look_at(box);
      if (c.tick && box.check_box_control()) box.check_box_control()->SetValue(true);
      press_id(box, c.press);
    });
    auto* box = new QV_MessageBox(nullptr);
    bool result = false;
    bool answer = !c.answer;  // so that an answer left unwritten shows
    int32_t sensor = -1;
    // Differs from the empty string expected after an untyped prompt, so a prompt that writes
    // nothing back fails.
    wxString text = "untouched";
    // The type number decides which entry point is used. Types 6 and 7 leave result at false,
    // which is what their rows expect.
    if (c.type == 4 || c.type == 5) {
      result = box->show_question("Question", "Is it so?", c.type, &answer);
      EXPECT_EQ(answer, c.answer);
    } else if (c.type == 6) {
      box->ask_text("Name", "Enter a name:", text);
      EXPECT_EQ(text, "");  // nothing typed
    } else if (c.type == 7) {
      // The return value is 0 whichever button is pressed; the choice comes back through the
      // pointer.
      EXPECT_EQ(box->ask_sensor_type("Sensor", "Colour or mono?", &sensor), 0);
      EXPECT_EQ(sensor, c.sensor);
    } else {
      bool cancelled = false;
      result = box->show_message("Notice", "Something happened.", c.type, &cancelled);
      // Every row that reaches this branch presses OK, so the flag must stay false.
      EXPECT_FALSE(cancelled);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.check_label, c.check_label);
    EXPECT_EQ(seen.shown, c.shown);
    EXPECT_EQ(seen.default_id, c.default_id);
    EXPECT_TRUE(seen.modal_after_close) << "a close request leaves the box open";
    // The show call has returned but the object still exists, as deletion waits for the next
    // handling of events.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(box));
    // Deletes this box before the next case, so that when_modal meets only the new one.
    pump_events();
  }
}

TEST_F(QV_MessageBox_Test, CancelSetsTheCallersFlagAndStillReportsTheTick) {
  for (bool tick : {true, false}) {
    when_modal<QV_MessageBox>([tick](QV_MessageBox& box) {
      // No null check is needed, since type 3 has a check box.
      box.check_box_control()->SetValue(tick);
      press_id(box, Box::id_cancel);
    });
    bool cancelled = false;
    // Cancel does not discard the tick: the call returns it as usual, and only the flag tells that
    // the user backed out.
    EXPECT_EQ((new QV_MessageBox(nullptr))->show_message("Notice", "Go on?", 3, &cancelled), tick);
    EXPECT_TRUE(cancelled);
    pump_events();
  }
  // Without a flag Cancel only ends the box.
  when_modal<QV_MessageBox>([](QV_MessageBox& box) { press_id(box, Box::id_cancel); });
  // False because the box was left unticked, not because Cancel was pressed.
  EXPECT_FALSE((new QV_MessageBox(nullptr))->show_message("Notice", "Go on?", 3, nullptr));
}

TEST_F(QV_MessageBox_Test, TheTextPromptCopiesWhatWasTyped) {
  wxWindow* field = nullptr;
  std::string seen_shot;
  when_modal<QV_MessageBox>([&](QV_MessageBox& box) {
    field = box.text_control();
    ASSERT_NE(field, nullptr);
    EXPECT_GE(field->GetMinSize().GetWidth(), 300);
    EXPECT_EQ(field->GetMaxSize().GetHeight(), 28);
    // Holds double quotes and an e with an acute accent, written as its two UTF-8 bytes, to show
    // that neither is escaped or lost on the way back.
    box.text_control()->SetValue(wxString::FromUTF8("Jupiter \"GRS\" \xc3\xa9"));
    const std::string shot = test_home() + "/message_box_prompt.png";
    if (save_screenshot(&box, shot)) seen_shot = shot;
    press_id(box, Box::id_ok);
  });
  wxString text;
  (new QV_MessageBox(nullptr))->ask_text("Rename Profile", "Enter new name for: Moon", text);
  // Compared as UTF-8 bytes, so the result does not depend on the locale.
  EXPECT_EQ(text.utf8_string(), "Jupiter \"GRS\" \xc3\xa9");
  EXPECT_FALSE(seen_shot.empty());
  if (!seen_shot.empty()) keep_artefact(seen_shot, "message_box_prompt.png");
}

TEST_F(QV_MessageBox_Test, TheMessageWrapsAndTheTitleIsTheCallers) {
  std::string shot_path;
  // Taken inside the loop and checked after it, when the box may no longer be used.
  int width = 0;
  std::string title;
  when_modal<QV_MessageBox>([&](QV_MessageBox& box) {
    width = box.GetSize().GetWidth();
    title = narrow(box.GetTitle());
    EXPECT_TRUE(box.HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(box.HasFlag(wxRESIZE_BORDER));
    const std::string shot = test_home() + "/message_box.png";
    if (save_screenshot(&box, shot)) shot_path = shot;
    press_id(box, Box::id_ok);
  });
  std::string long_text;
  // Forty sentences of 32 characters make 1280, which could not fit on one line under the width
  // limit below.
  for (int i = 0; i < 40; ++i) long_text += "A long notice that has to wrap. ";
  (new QV_MessageBox(nullptr))->show_message("Long Notice", long_text, 1, nullptr);
  EXPECT_EQ(title, "Long Notice");
  EXPECT_LT(width, 600) << "wrapped at 350 pixels";
  EXPECT_FALSE(shot_path.empty());
  if (!shot_path.empty()) keep_artefact(shot_path, "message_box.png");
}

// The program's seam shows this window for every request that names a message type.
TEST_F(QV_MessageBox_Test, TheProgramSeamShowsTheMessageWindow) {
  Program_Dialogs& seam = program_dialogs();
  // The same request serves every call below; only the entry point and the type number beside it
  // change.
  const Dialog_Request request{"Notice", "Camera busy.", Dialog_Icon::information,
                               Dialog_Buttons::ok, nullptr};

  when_modal<QV_MessageBox>([](QV_MessageBox& box) {
    EXPECT_EQ(narrow(box.GetTitle()), "Notice");
    box.check_box_control()->SetValue(true);
    press_id(box, Box::id_ok);
  });
  // The seam passes on the tick as its result, so true means the user asked not to see the notice
  // again.
  EXPECT_TRUE(seam.notice_box(request, 1));

  // A notice of a question type keeps its check box but has OK only.
  std::set<int> shown;
  std::optional<std::string> label;
  when_modal<QV_MessageBox>([&](QV_MessageBox& box) {
    const Seen seen = look_at(box);
    shown = seen.shown;
    label = seen.check_label;
    press_id(box, Box::id_ok);
  });
  EXPECT_FALSE(seam.notice_box(request, 4));
  // The same type run as a question shows Yes and No, so the buttons depend on the entry point as
  // well as the type.
  EXPECT_EQ(shown, std::set<int>{Box::id_ok});
  EXPECT_EQ(label, std::optional<std::string>(reset_label));

  when_modal<QV_MessageBox>([](QV_MessageBox& box) { press_id(box, Box::id_mono); });
  // Here the code is the return value itself, where the window hands it out through a pointer.
  EXPECT_EQ(seam.sensor_type_box(request), 1);

  when_modal<QV_MessageBox>([](QV_MessageBox& box) {
    box.text_control()->SetValue("Saturn");
    press_id(box, Box::id_ok);
  });
  EXPECT_EQ(seam.ask_text(request), "Saturn");

  when_modal<QV_MessageBox>([](QV_MessageBox& box) { press_id(box, Box::id_cancel); });
  // The reply carries answer, tick and cancel separately, and the three questions below set them
  // in different combinations.
  Dialog_Seam::Question_Reply reply = seam.question_box(request, 3);
  EXPECT_TRUE(reply.cancelled);
  EXPECT_FALSE(reply.ticked);

  when_modal<QV_MessageBox>([](QV_MessageBox& box) {
    box.check_box_control()->SetValue(true);
    press_id(box, Box::id_no);
  });
  // No with a tick: the answer is false although the tick is true, so neither is taken from the
  // other.
  reply = seam.question_box(request, 4);
  EXPECT_FALSE(reply.answer);
  EXPECT_TRUE(reply.ticked);
  EXPECT_FALSE(reply.cancelled);

  when_modal<QV_MessageBox>([](QV_MessageBox& box) { press_id(box, Box::id_yes); });
  reply = seam.question_box(request, 5);
  EXPECT_TRUE(reply.answer);
  EXPECT_FALSE(reply.ticked);

  // Once set as the window seam it is the one in force when nothing is installed and the run
  // is attended; the test program's recording seam keeps precedence here.
  set_window_dialog_seam(&seam);
  // The cast brings both sides to the same base pointer type, so the comparison is one of object
  // addresses.
  EXPECT_NE(&dialogs(), static_cast<Dialog_Seam*>(&seam));
  // The setting is global, so it is taken back before later tests run.
  set_window_dialog_seam(nullptr);
  pump_events();
}

// The scripted seam answers every type the way a user would and records what was asked.
TEST(Scripted_Message_Types, EveryTypeIsAnsweredAndRecorded) {
  // Constructing it is enough for dialogs() to answer from it; no further installing call is made.
  Scripted_Dialogs seam;
  seam.script_notices({true});
  // The fields are answer, ticked and cancelled. Replies are used up in the order given, whatever
  // the type, so these three go to types 4, 5 and 3 in turn.
  seam.script_questions({{false, true, false}, {true, false, false}, {false, false, true}});
  seam.script_sensor_types({2});
  seam.script_text({"Moon"});
  EXPECT_TRUE(dialogs().notice_box({"T1", "Text 1"}, 1));
  // Only one notice answer was scripted and the call above used it, so this one gives false.
  EXPECT_FALSE(dialogs().notice_box({"T0", "Text 0"}, 0));
  auto r4 = dialogs().question_box({"T4", "Text 4"}, 4);
  EXPECT_TRUE(r4.ticked);
  EXPECT_FALSE(r4.answer);
  EXPECT_TRUE(dialogs().question_box({"T5", "Text 5"}, 5).answer);
  EXPECT_TRUE(dialogs().question_box({"T3", "Text 3"}, 3).cancelled);
  EXPECT_EQ(dialogs().ask_text({"T6", "Text 6"}), "Moon");
  EXPECT_EQ(dialogs().sensor_type_box({"T7", "Text 7"}), 2);
  // Taken before the unscripted question at the end, which is why seven requests are expected and
  // not eight.
  const auto all = seam.all_requests();
  ASSERT_EQ(all.size(), 7u);
  // In the order of the calls above. The text and sensor prompts are given no type number, yet are
  // recorded as 6 and 7.
  const int types[] = {1, 0, 4, 5, 3, 6, 7};
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].type, types[i]);
    EXPECT_EQ(all[i].request.caption, "T" + std::to_string(types[i]));
    EXPECT_EQ(all[i].request.text, "Text " + std::to_string(types[i]));
  }
  // Unscripted questions answer No, unticked, not cancelled.
  auto none = dialogs().question_box({"T", "Text"}, 4);
  // The three scripted replies are spent by now, so this fourth question gets the default.
  EXPECT_FALSE(none.answer || none.ticked || none.cancelled);
}

}  // namespace
