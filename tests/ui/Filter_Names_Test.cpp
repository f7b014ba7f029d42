// The filter names panel against a small in-memory filter wheel: slots listed and shown,
// names and ratios stored through the engine, the file written once when the dialog closes
// with OK and never when it is cancelled, and every refusal with its box.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ui_Test_Support.h"
#include "app/App_Font.h"
#include "engine/FilterWheel_Engine.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "ui/qvPanel_Filter_Names.h"

namespace {

// A wheel kept in memory. Each save keeps a copy of what would be written.
class Test_Wheel : public Orvix::FilterWheel_Engine {
 public:
  // The ratios may be left out: the constructor body fills them in, so a test that does not care
  // about them names only its slots.
  explicit Test_Wheel(std::vector<std::string> slot_names, std::vector<double> slot_ratios = {})
      : names(std::move(slot_names)), ratios(std::move(slot_ratios)) {
    // Pads missing ratios with 1.0 and drops surplus ones, so both vectors have one entry per slot
    // and the single range check in index() serves them both. Three names without ratios give
    // {1.0, 1.0, 1.0}.
    ratios.resize(names.size(), 1.0);
  }

  void discover() override {}
  void connect(int32_t) override {}
  void close() override {}
  int32_t move_to_position(int32_t) override { return -1; }
  int32_t get_position() override { return -1; }

  // The slot count is simply the number of names, so an empty list makes a wheel that answers
  // without error and has zero slots. With fail_count set it throws instead, which is a different
  // case for the panel.
  uint16_t get_slot_count() override {
    if (fail_count) throw std::runtime_error("The filter wheel did not answer");
    return static_cast<uint16_t>(names.size());
  }
  std::string get_filter_name(int32_t slot) override { return names.at(index(slot)); }
  double get_exposure_ratio(int32_t slot) override { return ratios.at(index(slot)); }
  // Throws before either vector is touched, both for refuse_set and for a bad slot, so a refused
  // call leaves the old name and ratio together as they were.
  void set_filter(const std::string& name, int32_t slot, double ratio) override {
    if (refuse_set) throw std::runtime_error("The wheel refused the slot");
    names.at(index(slot)) = name;
    ratios.at(index(slot)) = ratio;
  }
  // A failing save throws before the push, so the size of saved is the number of writes that
  // succeeded.
  void save_configuration() override {
    // Uses the system's own text for EACCES, so the test that expects it can build the same string
    // whatever the platform words it as.
    if (fail_save) throw std::runtime_error(std::strerror(EACCES));
    saved.push_back({names, ratios});
  }

  // Holds copies, so a set_filter() after a save does not alter what that save recorded.
  struct Snapshot {
    std::vector<std::string> names;
    std::vector<double> ratios;
  };
  std::vector<std::string> names;
  std::vector<double> ratios;
  std::vector<Snapshot> saved;
  // Each switch stays on once set. Tests turn one on after make_wheel(), and often after
  // populate(), so that only the step under test fails.
  bool fail_count = false, fail_save = false, refuse_set = false;

 private:
  // Slots count from 0 here although the panel labels them from 1. The negative check comes before
  // the cast to size_t, which would turn -1 into a huge number. With no names, slot 0 is refused
  // too.
  size_t index(int32_t slot) const {
    if (slot == -1 || slot < 0 || size_t(slot) >= names.size())
      throw std::runtime_error("Invalid Filter Index");
    return size_t(slot);
  }
};

// Gives each test a panel inside a visible frame and drives it with hand-made events. The panel
// writes the file while it is being destroyed, so the tests call close() themselves when they want
// to look at the result, and the wheel must still exist at that moment.
class Filter_Names_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before any window is made, but TearDown() still runs, which is why it
    // and close() test their pointers for null.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    dialog = new wxFrame(nullptr, wxID_ANY, "filter wheel", wxDefaultPosition, wxSize(600, 300));
    panel = new qvPanel_Filter_Names(dialog);
    dialog->Show();
    pump_events();
  }
  // The panel goes first, while wheel_ is still alive, since its destruction may save through the
  // wheel. The frame is a top-level window whose deletion waits for the event loop, so the events
  // are pumped once more.
  void TearDown() override {
    close();
    if (dialog) dialog->Destroy();
    pump_events();
  }
  // Destroys the panel, as its dialog does when it closes.
  void close() {
    // A child window is deleted at once by Destroy(), so the write, its log line and its box are
    // all there when close() returns. Clearing the pointer keeps TearDown() from destroying the
    // panel a second time.
    if (panel) panel->Destroy();
    panel = nullptr;
  }

  // The event is handled before this returns, so a test can check the wheel and the boxes straight
  // away. It does not depend on the button being enabled, which lets a test press Save on a panel
  // that has no wheel.
  void press_save() {
    wxCommandEvent click(wxEVT_BUTTON, qvPanel_Filter_Names::id_save);
    click.SetEventObject(panel->save_button());
    panel->save_button()->GetEventHandler()->ProcessEvent(click);
  }
  void choose_slot(int index) {
    // SetSelection() changes the control without sending an event, so the choice event that a
    // user's click would cause is made by hand below.
    panel->slot_choice()->SetSelection(index);
    wxCommandEvent choice(wxEVT_CHOICE, qvPanel_Filter_Names::id_slot_choice);
    choice.SetInt(index);
    choice.SetEventObject(panel->slot_choice());
    panel->slot_choice()->GetEventHandler()->ProcessEvent(choice);
  }
  std::string shown_name() { return narrow(panel->name_box()->GetValue()); }
  std::string shown_ratio() { return narrow(panel->ratio_box()->GetValue()); }
  std::vector<std::string> slots() {
    std::vector<std::string> out;
    for (const wxString& s : panel->slot_choice()->GetStrings()) out.push_back(narrow(s));
    return out;
  }

  // The wheel outlives the panel, as the dialogs' engines do.
  Test_Wheel& make_wheel(std::vector<std::string> names, std::vector<double> ratios = {}) {
    // Call this once per test: a second call frees the first wheel, which a populated panel would
    // still use when it closes.
    wheel_ = std::make_unique<Test_Wheel>(std::move(names), std::move(ratios));
    return *wheel_;
  }

  Scripted_Dialogs dialogs;
  // Destroyed with the fixture, after TearDown() has closed the panel.
  std::unique_ptr<Test_Wheel> wheel_;
  wxFrame* dialog = nullptr;
  // Owned by the frame as its child window; this pointer is only for access and is null once
  // close() has run.
  qvPanel_Filter_Names* panel = nullptr;
};

TEST_F(Filter_Names_Test, ThePanelStartsEmptyWithItsControlsAndTexts) {
  EXPECT_FALSE(panel->is_populated());
  EXPECT_TRUE(slots().empty());
  EXPECT_EQ(shown_name(), "");
  EXPECT_EQ(shown_ratio(), "1.0");
  EXPECT_FALSE(panel->save_button()->IsEnabled()) << "nothing to store into yet";
  EXPECT_EQ(panel->save_button()->GetId(), 30000);
  EXPECT_EQ(panel->save_button()->GetLabel(), "Save");
  EXPECT_EQ(panel->slot_choice()->GetId(), 30001);
  EXPECT_EQ(validator_chars(panel->ratio_box()), "0123456789.-");
  EXPECT_EQ(validator_chars(panel->name_box()), "(none)");
  EXPECT_EQ(tooltip_of(panel->ratio_box()),
            "The value in this field will be used to automatically increase or decrease the base "
            "exposure when the filter is selected.\n\nEnter the exposure ratio value for this "
            "filter, this value should be entered as a decimal number.");
  for (wxWindow* w : {static_cast<wxWindow*>(panel->save_button()),
                      static_cast<wxWindow*>(panel->slot_choice()),
                      static_cast<wxWindow*>(panel->name_box()),
                      static_cast<wxWindow*>(panel->ratio_box())}) {
    EXPECT_EQ(w->GetSize().GetHeight(), 28);
    // Compared with what app_font_point_size() returns for 8 rather than with a fixed size, so the
    // check follows the application's font setting.
    EXPECT_EQ(w->GetFont().GetPointSize(), app_font_point_size(8));
  }
  EXPECT_TRUE(panel->name_box()->HasFlag(wxTE_PROCESS_ENTER));
  std::vector<std::string> texts;
  // Collects only the static labels, in the order descendants() returns them; the indexes checked
  // below depend on that order.
  for (wxWindow* w : descendants(panel))
    if (dynamic_cast<wxStaticText*>(w)) texts.push_back(narrow(w->GetLabel()));
  // Fatal, because the lines below index into texts.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], "Exposure Ratio");
  EXPECT_NE(texts[0].find("Use the following to name your filters"), std::string::npos);
  EXPECT_NE(texts[1].find("You must click save after entering information"), std::string::npos);
}

// Index and label differ by one: choose_slot(4) picks the entry labelled "5", which is "Ha". The
// first slot is shown by populate() itself, with no choice made. A ratio of 8.0 appears as "8",
// while 1.5 keeps its decimals.
TEST_F(Filter_Names_Test, PopulatingListsTheSlotsFromOneAndShowsTheFirst) {
  Test_Wheel& wheel = make_wheel({"Red", "Green", "Blue", "Luminance", "Ha"}, {1.5, 1.0, 0.25, 1.0, 8.0});
  panel->populate(&wheel);
  EXPECT_EQ(slots(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(panel->slot_choice()->GetSelection(), 0);
  EXPECT_TRUE(panel->is_populated());
  EXPECT_TRUE(panel->save_button()->IsEnabled());
  EXPECT_EQ(shown_name(), "Red");
  EXPECT_EQ(shown_ratio(), "1.5");
  choose_slot(4);
  EXPECT_EQ(shown_name(), "Ha");
  EXPECT_EQ(shown_ratio(), "8");
  EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(Filter_Names_Test, RatiosShowAsOnePointZeroWithinEpsilonOfOneElseInTheShortForm) {
  struct Case {
    double ratio;
    const char* shown;
  };
  // The double nearest to 1.0 - 1e-16 lies about 1.1e-16 below one, inside the epsilon of about
  // 2.2e-16, so it shows as "1.0". 1.0 + 1e-9 lies outside and takes the short form, where
  // rounding leaves just "1". The two texts tell which path was taken.
  const Case cases[] = {{1.0, "1.0"},  {1.0 - 1e-16, "1.0"}, {1.5, "1.5"},
                        {0.25, "0.25"}, {2.0, "2"},          {1.0 + 1e-9, "1"}};
  std::vector<std::string> names;
  std::vector<double> ratios;
  for (const Case& c : cases) {
    names.push_back("F");
    ratios.push_back(c.ratio);
  }
  // One slot per case, so the loop below reaches each ratio by choosing its index.
  Test_Wheel& wheel = make_wheel(names, ratios);
  panel->populate(&wheel);
  for (size_t i = 0; i < std::size(cases); ++i) {
    choose_slot(int(i));
    EXPECT_EQ(shown_ratio(), cases[i].shown) << cases[i].ratio;
  }
}

TEST_F(Filter_Names_Test, SelectingASlotFromOutsideShowsItWithoutASelectionEvent) {
  Test_Wheel& wheel = make_wheel({"L", "R", "G", "B"});
  panel->populate(&wheel);
  int events = 0;
  // Choice events travel up from the control to the panel, so a handler bound here counts them
  // wherever in the panel they start.
  panel->Bind(wxEVT_CHOICE, [&](wxCommandEvent& e) {
    ++events;
    // Lets the event go on to the panel's own handler, which this later binding would otherwise
    // cut off.
    e.Skip();
  });
  // Takes the index from 0, so 2 selects the entry labelled "3" and shows the third name.
  panel->on_slot_selected(2);
  // Gives an event that was queued rather than sent directly the chance to arrive before the count
  // is checked.
  pump_events();
  EXPECT_EQ(panel->slot_choice()->GetSelection(), 2);
  EXPECT_EQ(narrow(panel->slot_choice()->GetStringSelection()), "3");
  EXPECT_EQ(shown_name(), "G");
  EXPECT_EQ(events, 0);
}

// The count of zero is a valid answer, so the listing itself succeeds and stays empty. The box
// comes from showing the first slot afterwards: slot 0 does not exist, index() throws, and its
// text ends up behind the panel's own explanation.
TEST_F(Filter_Names_Test, AWheelWithoutSlotsShowsNothingAndKeepsSaveDisabled) {
  Test_Wheel& wheel = make_wheel({});
  panel->populate(&wheel);
  EXPECT_TRUE(slots().empty());
  const auto boxes = dialogs.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Critical Error");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  EXPECT_EQ(boxes[0].text,
            "An error occurred while processing your request, you will not be able to name this "
            "specific filter. The exact error is detailed below:\n\nInvalid Filter Index");
  EXPECT_FALSE(panel->save_button()->IsEnabled());
}

TEST_F(Filter_Names_Test, AFailedListingLeavesThePanelUnpopulatedAndItsCloseWritesNothing) {
  Test_Wheel& wheel = make_wheel({"L", "R"});
  // Set before populate(), so the very first question to the wheel fails. The exception's text is
  // shown unchanged as the whole box.
  wheel.fail_count = true;
  panel->populate(&wheel);
  const auto boxes = dialogs.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].text, "The filter wheel did not answer");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  EXPECT_FALSE(panel->is_populated());
  EXPECT_FALSE(panel->save_button()->IsEnabled());
  // Capturing starts only now, so the log checked below holds just what closing the panel writes.
  Log_Capture log;
  close();
  EXPECT_TRUE(wheel.saved.empty());
  EXPECT_EQ(log.take().find("Filter wheel configuration"), std::string::npos);
}

// Follows two stored slots through both stages: press_save() changes names and ratios in the wheel
// while saved stays empty, and close() then makes the single snapshot. Slot 1 is edited without a
// save, so its "R" and 1.0 must survive.
TEST_F(Filter_Names_Test, SaveStoresTheSlotInTheEngineOnlyAndOkWritesEveryStoredSlotOnce) {
  Test_Wheel& wheel = make_wheel({"L", "R", "G"});
  panel->populate(&wheel);
  panel->name_box()->SetValue("Luminance");
  panel->ratio_box()->SetValue("1.25");
  press_save();
  choose_slot(2);
  panel->name_box()->SetValue("Green 500nm");
  panel->ratio_box()->SetValue("2.5.1");  // its leading number
  press_save();
  // Typed but never saved: lost when another slot is shown.
  choose_slot(1);
  panel->name_box()->SetValue("Not kept");
  choose_slot(0);
  EXPECT_EQ(shown_name(), "Luminance");
  EXPECT_EQ(shown_ratio(), "1.25");
  EXPECT_EQ(wheel.names, (std::vector<std::string>{"Luminance", "R", "Green 500nm"}));
  // The 2.5 is what was read from "2.5.1"; the middle 1.0 is the default from the wheel's
  // constructor.
  EXPECT_EQ(wheel.ratios, (std::vector<double>{1.25, 1.0, 2.5}));
  EXPECT_TRUE(wheel.saved.empty()) << "nothing is written before the dialog closes";
  EXPECT_TRUE(dialogs.requests().empty());

  close();  // OK: the dialog closes without cancelling
  // Two saves were pressed but one snapshot exists, and it holds all three slots, not just the
  // changed ones.
  ASSERT_EQ(wheel.saved.size(), 1u);
  EXPECT_EQ(wheel.saved[0].names, (std::vector<std::string>{"Luminance", "R", "Green 500nm"}));
  EXPECT_EQ(wheel.saved[0].ratios, (std::vector<double>{1.25, 1.0, 2.5}));
}

TEST_F(Filter_Names_Test, CancelWritesNothingAndSaysSoEvenAfterSave) {
  Test_Wheel& wheel = make_wheel({"L", "R"});
  panel->populate(&wheel);
  panel->name_box()->SetValue("Clear");
  press_save();
  // Marks the coming destruction as a cancel. It has to be set before close(), because the panel
  // decides whether to write while it is being destroyed.
  panel->set_closing(true);
  Log_Capture log;
  // Turned on for the colour sequence that is looked for in the captured text below.
  colour_log = true;
  close();
  const std::string text = log.take();
  EXPECT_EQ(count_of(text, "Filter wheel configuration not saved, dialog cancelled"), 1u) << text;
  EXPECT_NE(text.find("\33[1;35m"), std::string::npos) << "in the notice colour: " << text;
  EXPECT_TRUE(wheel.saved.empty());
}

TEST_F(Filter_Names_Test, APanelNeverPopulatedNeitherSavesNorLogs) {
  // The wheel is made but never passed to populate(), so the panel has no engine to store into
  // when Save is pressed or when it closes.
  Test_Wheel& wheel = make_wheel({"L"});
  press_save();  // before any wheel: nothing happens
  EXPECT_TRUE(dialogs.requests().empty());
  Log_Capture log;
  close();
  EXPECT_EQ(log.take().find("Filter wheel"), std::string::npos);
  EXPECT_TRUE(wheel.saved.empty());
}

TEST_F(Filter_Names_Test, SaveRefusesWhatCouldNotBeStoredSafely) {
  struct Case {
    const char* name;
    const char* ratio;
    const char* box;  // the refusal's text
  };
  // The characters the ratio box accepts still allow text that is no usable ratio: "-" and "."
  // hold no digit, "0.000" reads as zero and "-1.5" is negative. Names are kept one to a line in
  // the file, so a line break inside one would shift every line after it.
  const Case cases[] = {
      {"", "1.0", "Please specify a name for this filter"},
      {"Red/Blue", "1.0", "A filter name cannot contain \"/\" or a line break"},
      {"Red\nBlue", "1.0", "A filter name cannot contain \"/\" or a line break"},
      {"Red\r", "1.0", "A filter name cannot contain \"/\" or a line break"},
      {"Red", "0", "The exposure ratio must be a number greater than 0"},
      {"Red", "-1.5", "The exposure ratio must be a number greater than 0"},
      {"Red", "", "The exposure ratio must be a number greater than 0"},
      {"Red", "-", "The exposure ratio must be a number greater than 0"},
      {"Red", ".", "The exposure ratio must be a number greater than 0"},
      {"Red", "0.000", "The exposure ratio must be a number greater than 0"},
  };
  // The second ratio is 3.0 rather than the default, so the check after each case would also
  // notice a ratio reset to 1.0.
  Test_Wheel& wheel = make_wheel({"L", "R"}, {1.0, 3.0});
  panel->populate(&wheel);
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name '" << c.name << "' ratio '" << c.ratio << "'");
    // Setting the text from code passes by the filter on typed characters, so each case reaches
    // the panel's own check exactly as written.
    panel->name_box()->SetValue(wxString::FromUTF8(c.name));
    panel->ratio_box()->SetValue(c.ratio);
    press_save();
    const auto boxes = dialogs.requests();
    // The requests pile up over the whole loop, so the box of the current case is the one at index
    // seen: after the first case there is one box, after the second two. A case that shows no box,
    // or two, stops the test here.
    ASSERT_EQ(boxes.size(), seen + 1);
    EXPECT_EQ(boxes[seen].caption, "Message");
    EXPECT_EQ(boxes[seen].text, c.box);
    EXPECT_EQ(boxes[seen].icon, Dialog_Icon::none);
    seen = boxes.size();
    EXPECT_EQ(wheel.names, (std::vector<std::string>{"L", "R"})) << "nothing stored";
    EXPECT_EQ(wheel.ratios, (std::vector<double>{1.0, 3.0}));
  }
}

TEST_F(Filter_Names_Test, AnEngineThatRefusesTheSlotIsReported) {
  Test_Wheel& wheel = make_wheel({"L"});
  panel->populate(&wheel);
  // Switched on after populate(), so the input passes the panel's checks and only the storing
  // fails. The box joins the panel's explanation and the text thrown by set_filter().
  wheel.refuse_set = true;
  panel->name_box()->SetValue("Clear");
  press_save();
  const auto boxes = dialogs.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  EXPECT_EQ(boxes[0].text,
            "Unable to name the selected filter. The exact error is detailed below.\n\nThe wheel "
            "refused the slot");
  EXPECT_EQ(wheel.names[0], "L");
}

TEST_F(Filter_Names_Test, AFailedWriteIsReportedAndTheNamesStayInTheEngine) {
  Test_Wheel& wheel = make_wheel({"L"});
  panel->populate(&wheel);
  panel->name_box()->SetValue("Clear");
  press_save();
  // The save into the engine has already succeeded; only the write made on closing fails. The name
  // is therefore still "Clear" in the wheel for the rest of the session, which is what the last
  // check confirms.
  wheel.fail_save = true;
  close();
  const auto boxes = dialogs.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].icon, Dialog_Icon::error);
  EXPECT_EQ(boxes[0].text,
            "An error occurred while saving your filter name. Filter names may not be available "
            "after restarting. The exact error message is detailed below.\n\n" +
                std::string(std::strerror(EACCES)));
  EXPECT_EQ(wheel.names[0], "Clear");
}

TEST_F(Filter_Names_Test, NamesPassInTheLocalesEncodingAndOnesItCannotHoldAreRefused) {
  // Copied into a string at once, because a later setlocale() call may overwrite the text its
  // result points to.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  Test_Wheel& wheel = make_wheel({"OIII", "L"});
  // The locale belongs to the whole process, so the panel's conversions follow it from here on.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  panel->populate(&wheel);
  EXPECT_EQ(shown_name(), "OIII");
  panel->name_box()->SetValue(wxString::FromUTF8("H\xce\xb1 7nm"));  // H alpha
  press_save();
  EXPECT_EQ(wheel.names[0], "H\xce\xb1 7nm");
  // Moving to another slot and back makes the panel read the name from the engine again, so this
  // tests the way back from bytes to text as well.
  choose_slot(1);
  choose_slot(0);
  EXPECT_EQ(panel->name_box()->GetValue(), wxString::FromUTF8("H\xce\xb1 7nm"));

  // The plain C locale has no bytes for the Greek letters typed below, so the name cannot be
  // converted and must be refused.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  choose_slot(1);
  panel->name_box()->SetValue(wxString::FromUTF8("S\xce\x99\xce\x99"));
  press_save();
  // Put back before the remaining checks, so that one of them failing does not leave the C locale
  // to later tests.
  std::setlocale(LC_CTYPE, before.c_str());
  const auto boxes = dialogs.requests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_NE(boxes[0].text.find("Unable to name the selected filter."), std::string::npos);
  EXPECT_EQ(wheel.names[1], "L") << "not stored as an empty name";
}

TEST_F(Filter_Names_Test, InstructionsWrapByTheFontSize) {
  struct Case {
    int32_t addition;
    int wrap;
  };
  // Each font size addition is paired with the greatest line width allowed. An addition of 9 has
  // no width of its own and is expected to use the same 350 as 0.
  for (const Case c : {Case{0, 350}, Case{1, 450}, Case{2, 470}, Case{3, 500}, Case{9, 350}}) {
    SCOPED_TRACE(c.addition);
    // Must be set before the panel is made, since the labels are wrapped during construction.
    font_size_addition = c.addition;
    auto* other = new qvPanel_Filter_Names(dialog);
    int wrapped = 0;
    for (wxWindow* w : descendants(other)) {
      auto* t = dynamic_cast<wxStaticText*>(w);
      // Leaves out short labels such as "Exposure Ratio", which have no need to wrap.
      if (!t || t->GetLabel().length() < 60) continue;
      // Broken into lines that each fit the width in the label's own font.
      const wxArrayString lines = wxSplit(t->GetLabel(), '\n', '\0');
      // Adds one for a label that was broken into several lines and nothing for one that was not.
      wrapped += lines.size() > 1;
      for (const wxString& line : lines) {
        int width = 0, height = 0;
        t->GetTextExtent(line, &width, &height);
        EXPECT_LE(width, c.wrap) << narrow(line);
      }
    }
    // Without this the width checks could pass on text that was never wrapped at all.
    EXPECT_GE(wrapped, 1);
    other->Destroy();
  }
  // The addition is a global, so it is reset for the tests that follow.
  font_size_addition = 0;
}

}  // namespace
