// The DSLR output-format step over a scripted DSLR processor that can refuse to read or to
// write its parameters, run modally under the X display.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/App_Font.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "support/Gui_Toolkit.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "ui/Modal_Press.h"
#include "ui/UI__DSLR_Output_Formats.h"
#include "ui/Ui_Test_Support.h"

namespace {

using Dialog = UI__DSLR_Output_Formats;

// A DSLR's two configuration entries as the processor offers them.
struct Parameter {
  std::vector<std::string> choices;
  // Index into `choices`. `set_control` stores the written value here, so a later `get_parameter`
  // reports it.
  int32_t current = 0;
  bool unreadable = false;        // discovering it throws
  std::string refuse_write;       // non-empty: writing throws this text
};

// Plays the camera for the dialog and notes each discover, get and set in `journal` in call order,
// so a test can compare the whole exchange. The bit depth is not overridden here and leaves no
// journal entry; it is checked through its getter and the log.
class Scripted_Dslr final : public Orvix::Placeholder_Processor {
 public:
  void discover_parameter(int32_t kind) override {
    // Noted before the throw, so an attempt to discover an unreadable entry is still on record.
    journal.push_back("discover " + std::to_string(kind));
    if (parameters.at(kind).unreadable) throw std::runtime_error("no such entry");
  }
  int32_t get_parameter(int32_t kind, int32_t& value) override {
    journal.push_back("get " + std::to_string(kind));
    value = parameters.at(kind).current;
    // The current index goes out through `value` and the number of choices is returned. Cleared
    // choices therefore give 0, the case the dialog has to show as unsupported.
    return static_cast<int32_t>(parameters.at(kind).choices.size());
  }
  std::string parameter_choice_text(int32_t kind, int32_t index) override {
    // A negative index turns into a huge `size_t`, so `at` throws for it just as it does for one
    // past the end.
    return parameters.at(kind).choices.at(static_cast<size_t>(index));
  }
  void set_control(int32_t id, int32_t value) override {
    const std::string line = "set " + std::to_string(id) + " " + std::to_string(value);
    journal.push_back(line);
    // The same text goes to the log because the bit depth shows up there and not in the journal;
    // the log is where the order of all three settings can be compared.
    log_line("[TEST] " + line, 37);
    // The refusal comes after the journal entry and before the assignment: a refused write is on
    // record, yet `current` keeps its old value.
    if (!parameters.at(id).refuse_write.empty()) throw std::runtime_error(parameters.at(id).refuse_write);
    parameters.at(id).current = value;
  }

  // 11503 fills the dialog's mode list and 11506 its capture target list. Both start at index 1,
  // so an untouched dialog writes 1 back, and a test that selects another entry can tell its
  // choice from the preset.
  std::map<int32_t, Parameter> parameters = {
      {11503, {{"Large Fine JPEG", "RAW", "RAW + Large Fine JPEG"}, 1, false, ""}},
      {11506, {{"Internal RAM", "Memory card"}, 1, false, ""}},
  };
  std::vector<std::string> journal;
};

std::vector<std::string> entries(wxChoice* c) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < c->GetCount(); ++i) out.push_back(narrow(c->GetString(i)));
  return out;
}

// Keeps the journal lines starting with "set ", in order, so tests about writes do not depend on
// how often the dialog reads.
std::vector<std::string> writes(const Scripted_Dslr& camera) {
  std::vector<std::string> out;
  for (const auto& line : camera.journal)
    if (line.rfind("set ", 0) == 0) out.push_back(line);
  return out;
}

class DSLR_Output_Formats_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    // 12 differs from the 14 Bit at which the dialog opens, so a depth still at 12 afterwards
    // proves that nothing was set.
    camera.set_adc_bit_depth(12);
  }
  void TearDown() override {
    // The addition is a global that the wrap width test changes. Resetting it here keeps it from
    // reaching later tests, even when that test fails midway.
    font_size_addition = 0;
    pump_events();
  }

  // Opens the dialog as the connection dialog does and runs `act` inside its modal loop.
  int run(const std::string& format, std::function<void(Dialog&)> act) {
    // The action must be registered before `ShowModal`, which blocks until the dialog ends. The
    // action in turn has to end the dialog, or `run` never returns.
    when_modal<Dialog>(std::move(act));
    return (new Dialog(&holder, wxString::FromUTF8(format)))->ShowModal();
  }

  std::vector<Dialog_Request> boxes() const { return seam.requests(); }

  Scripted_Dialogs seam;
  Scripted_Dslr camera;
  // The dialog takes the address of this pointer, not the processor itself, so the pointer has to
  // live as long as the dialog.
  Orvix::Cam_Processor* holder = &camera;
};

TEST_F(DSLR_Output_Formats_Test, OkWritesModeThenCaptureTargetThenTheDepth) {
  Log_Capture log;
  // Stays empty unless the screenshot was saved, and so doubles as the success flag after the
  // dialog has closed.
  std::string shot_path;
  const int result = run("RAW", [&](Dialog& d) {
    EXPECT_EQ(entries(d.mode_control()),
              (std::vector<std::string>{"Large Fine JPEG", "RAW", "RAW + Large Fine JPEG"}));
    EXPECT_EQ(d.mode_control()->GetSelection(), 1);
    EXPECT_EQ(entries(d.capture_control()), (std::vector<std::string>{"Internal RAM", "Memory card"}));
    EXPECT_EQ(d.capture_control()->GetSelection(), 1);
    EXPECT_EQ(entries(d.adc_control()), (std::vector<std::string>{"12 Bit", "14 Bit", "16 Bit"}));
    EXPECT_EQ(d.adc_control()->GetSelection(), 1) << "opens at 14 Bit whatever the camera holds";
    EXPECT_EQ(narrow(d.GetTitle()), "");
    EXPECT_EQ(d.GetDefaultItem(), nullptr) << "no default button";
    // The instructions name the format passed in.
    bool named = false;
    // The instruction label is searched for among all child windows, and `|=` keeps a match once
    // it is found.
    for (wxWindow* w : descendants(&d))
      if (auto* t = dynamic_cast<wxStaticText*>(w))
        named |= narrow(t->GetLabel()) == "Set 'DSLR Mode' to operate in RAW.";
    EXPECT_TRUE(named);
    const std::string shot = test_home() + "/dslr_output_formats.png";
    if (save_screenshot(&d, shot)) shot_path = shot;
    // All three selections move away from the preset 1, so a dialog that wrote its opening values
    // would fail the journal and depth checks below.
    d.mode_control()->SetSelection(2);
    d.capture_control()->SetSelection(0);
    d.adc_control()->SetSelection(2);
    // The four entries are one discover and one get for each of the two parameters; changing the
    // selections must not add a fifth.
    EXPECT_TRUE(camera.journal.size() == 4u) << "only reads until OK";
    press_id(d, Dialog::id_ok);
  });
  const std::string text = log.take();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(camera.journal, (std::vector<std::string>{"discover 11503", "get 11503", "discover 11506",
                                                      "get 11506", "set 11503 2", "set 11506 0"}));
  EXPECT_EQ(camera.get_adc_bit_depth(), 16);
  const size_t mode_at = text.find("[TEST] set 11503 2");
  const size_t target_at = text.find("[TEST] set 11506 0");
  const size_t depth_at = text.find("[CAMERA] Set ADC bit-depth to 16");
  // This position alone needs a check against `npos`. As `npos` is the largest `size_t`, a missing
  // mode or target line fails the "less than" checks that follow.
  ASSERT_NE(depth_at, std::string::npos);
  EXPECT_LT(mode_at, target_at);
  EXPECT_LT(target_at, depth_at);
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(shot_path.empty());
  if (!shot_path.empty()) keep_artefact(shot_path, "dslr_output_formats.png");
}

TEST_F(DSLR_Output_Formats_Test, UnreadableOrEmptyParametersAreUnsupportedAndOkStillCompletes) {
  struct Case {
    const char* what;
    bool mode_unreadable, mode_empty, target_unreadable, target_empty;
  };
  const Case cases[] = {
      {"mode unreadable", true, false, false, false},
      {"mode without choices", false, true, false, false},
      {"target unreadable", false, false, true, false},
      {"target without choices", false, false, false, true},
      {"both unreadable", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted_Dialogs local;  // a fresh record of boxes per case
    Scripted_Dslr dslr;
    Orvix::Cam_Processor* slot = &dslr;
    dslr.parameters[11503].unreadable = c.mode_unreadable;
    if (c.mode_empty) dslr.parameters[11503].choices.clear();
    dslr.parameters[11506].unreadable = c.target_unreadable;
    if (c.target_empty) dslr.parameters[11506].choices.clear();
    // A parameter counts as supported when it can be discovered and has at least one choice;
    // either failure has to look the same in the dialog.
    const bool mode_ok = !c.mode_unreadable && !c.mode_empty;
    const bool target_ok = !c.target_unreadable && !c.target_empty;
    Log_Capture log;
    when_modal<Dialog>([&](Dialog& d) {
      EXPECT_EQ(d.is_mode_supported(), mode_ok);
      EXPECT_EQ(d.is_capture_supported(), target_ok);
      if (!mode_ok) {
        EXPECT_EQ(entries(d.mode_control()), std::vector<std::string>{"Unsupported by Camera"});
        EXPECT_EQ(d.mode_control()->GetSelection(), 0);
      }
      if (!target_ok) {
        EXPECT_EQ(entries(d.capture_control()), std::vector<std::string>{"Unsupported by Camera"});
        EXPECT_EQ(d.capture_control()->GetSelection(), 0);
      }
      press_id(d, Dialog::id_ok);
    });
    EXPECT_EQ((new Dialog(&slot, "JPEG"))->ShowModal(), 0);
    const std::string text = log.take();
    // Nothing is selected in this test, so a supported parameter is written back with its preset
    // 1. For "mode unreadable" the one expected write is "set 11506 1".
    std::vector<std::string> expected_writes;
    if (mode_ok) expected_writes.push_back("set 11503 1");
    if (target_ok) expected_writes.push_back("set 11506 1");
    EXPECT_EQ(writes(dslr), expected_writes) << "never a write of an unsupported parameter";
    // No depth was set on this processor, so 14 is the dialog's opening choice, stored by OK even
    // when both parameters are unsupported.
    EXPECT_EQ(dslr.get_adc_bit_depth(), 14);

    std::vector<Dialog_Request> shown = local.requests();
    // Each unsupported parameter brings one box: "both unreadable" gives 1 + 1 = 2. The check is
    // fatal because `shown` is indexed below.
    ASSERT_EQ(shown.size(), size_t(!mode_ok) + size_t(!target_ok));
    // Moves on after the mode's box, which comes first. With both unsupported the target's box is
    // entry 1; with the target alone it is entry 0.
    size_t at = 0;
    if (!mode_ok) {
      EXPECT_EQ(shown[at].caption, " Information");
      EXPECT_EQ(shown[at].text,
                "The function required to set the connected camera to the correct output format "
                "does not appear to be supported by this camera.\n\nMake sure that you have set "
                "the camera to JPEG on the camera itself. If the camera is not set to JPEG then "
                "you will have to restart Orvix Capture after you have made the change.\n\nDo not "
                "use RAW + JPEG settings on the camera.");
      EXPECT_EQ(shown[at].icon, Dialog_Icon::information);
      ++at;
      EXPECT_NE(text.find("[DSLR_OUTPUT_FMT] Output Format not supported"), std::string::npos);
    }
    if (!target_ok) {
      EXPECT_EQ(shown[at].caption, " Information");
      EXPECT_EQ(shown[at].text,
                "The function required to set the capture target does not appear to be supported "
                "by this camera.\n\nYou may have a memory card inserted into the camera to use it "
                "with Orvix Capture.");
      EXPECT_NE(text.find("[DSLR_OUTPUT_FMT] Capture target not supported"), std::string::npos);
    }
    // Compares both ways, so the line must also be absent from the log when the parameter is
    // supported.
    EXPECT_EQ(text.find("[DSLR_OUTPUT_FMT] Output Format not supported") != std::string::npos, !mode_ok);
    EXPECT_EQ(text.find("[DSLR_OUTPUT_FMT] Capture target not supported") != std::string::npos,
              !target_ok);
    // Pending window events are handled while `slot` and `dslr`, which this case's dialog was
    // given, still exist.
    pump_events();
  }
}

TEST_F(DSLR_Output_Formats_Test, AFailingWriteShowsTheCamerasTextAndKeepsTheDialogOpen) {
  for (int failing : {11503, 11506}) {
    SCOPED_TRACE(failing);
    Scripted_Dialogs local;
    Scripted_Dslr dslr;
    Orvix::Cam_Processor* slot = &dslr;
    dslr.set_adc_bit_depth(12);
    dslr.parameters[failing].refuse_write = "Camera refused the setting (-7)";
    bool open_after_error = false;
    when_modal<Dialog>([&](Dialog& d) {
      d.mode_control()->SetSelection(0);
      press_id(d, Dialog::id_ok);
      // Still being modal after OK shows that the error did not end the dialog. Cancel then has to
      // end it, which is where the result 1 comes from.
      open_after_error = d.IsModal();
      press_id(d, Dialog::id_cancel);
    });
    EXPECT_EQ((new Dialog(&slot, "RAW"))->ShowModal(), 1);
    EXPECT_TRUE(open_after_error);
    ASSERT_EQ(local.requests().size(), 1u);
    EXPECT_EQ(local.requests()[0].caption, " Error");
    EXPECT_EQ(local.requests()[0].text, "Camera refused the setting (-7)");
    EXPECT_EQ(local.requests()[0].icon, Dialog_Icon::error);
    // The mode is written before the target; nothing after the refused write.
    EXPECT_EQ(writes(dslr), failing == 11503 ? std::vector<std::string>{"set 11503 0"}
                                             : (std::vector<std::string>{"set 11503 0", "set 11506 1"}));
    EXPECT_EQ(dslr.get_adc_bit_depth(), 12) << "the depth is not set";
    pump_events();
  }
}

TEST_F(DSLR_Output_Formats_Test, CancelAndTheCloseBoxReturnOneAndSendNothing) {
  EXPECT_EQ(run("RAW", [](Dialog& d) { press_id(d, Dialog::id_cancel); }), 1);
  // Clears the events left by the first dialog before the second one opens.
  pump_events();
  EXPECT_EQ(run("RAW", [](Dialog& d) { close_box(d); }), 1);
  EXPECT_TRUE(writes(camera).empty());
  EXPECT_EQ(camera.get_adc_bit_depth(), 12);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(DSLR_Output_Formats_Test, TheWrapWidthFollowsTheFontSizeAddition) {
  // Just 1, 2 and 3 widen the text. Additions outside that range, here 4 and -1, get the same 350
  // as 0.
  const std::pair<int, int> cases[] = {{0, 350}, {1, 420}, {2, 440}, {3, 460}, {4, 350}, {-1, 350}};
  for (auto [addition, width] : cases) {
    font_size_addition = addition;
    auto* d = new Dialog(&holder, "RAW");
    EXPECT_EQ(d->label_wrap_width(), width) << addition;
    // This dialog is never shown. `Destroy` defers the deletion of a top-level window to the event
    // loop, so the events are pumped before the next one is built.
    d->Destroy();
    pump_events();
  }
}

}  // namespace
