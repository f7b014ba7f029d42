// The program's own controls under a real X display: the 64-bit slider's scaling, the
// slider's right-click reset, the value box that puts back its accepted value, the label
// that measures itself, the nudge button and the control-group title bar.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/tooltip.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Display_Test_Support.h"
#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/Text_Routines_wx.h"
#include "display/qvButton_Event.h"
#include "display/qvSlider.h"
#include "display/qvStaticText.h"
#include "display/qvTextCtrl.h"
#include "display/wxPanel_Controls.h"
#include "support/Log_Capture.h"

namespace {

// Held as 64-bit values so that products in the cases, such as 7 * int32_max * 3, are worked out
// without overflow. Where a slider position is expected they are cast back to int.
constexpr int64_t int32_max = std::numeric_limits<int32_t>::max();
constexpr int64_t int32_min = std::numeric_limits<int32_t>::min();

// Gives each test a fresh frame as parent for its controls. Controls a test does not destroy
// itself go with the frame.
class Controls_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here and leaves the frame null. TearDown still runs afterwards, which
    // is why it tests the pointer.
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    frame = new wxFrame(nullptr, wxID_ANY, "controls", wxDefaultPosition, wxSize(500, 300));
  }
  void TearDown() override {
    // Destroy on a top-level window only marks it for deletion; the deletion itself happens when
    // events are processed, so the pump must follow before the next test starts.
    if (frame) frame->Destroy();
    pump_events();
  }

  wxFrame* frame = nullptr;
};

// ---------------------------------------------------------------------------------------
// qvSlider64

struct Range_Case {
  // A row gives the 64-bit input, the 32-bit state expected in the native slider, and what
  // get_value makes of it, which is the slider position times the scale in force.
  const char* name;
  int32_t divisor;
  int64_t minimum, maximum;  // given to set_range
  int64_t value;             // given to set_value
  int slider_min, slider_max, slider_value;
  int64_t read_back;
  bool direct;
};

TEST_F(Controls_Test, Slider64MapsRangesAndValuesThroughItsDivisor) {
  // A range is direct when its maximum is not above the divisor, whatever the minimum is.
  // Otherwise bounds and value are divided: 1500 by 1000 is position 1 and reads back as 1000, so
  // the remainder is lost. Division comes before the hold to 32 bits: 7 * int32_max * 2 by 7 is
  // still twice int32_max, is held at int32_max, and reads back times 7.
  const Range_Case cases[] = {
      {"a minute of microseconds in milliseconds", 1000, 0, 60000000, 1500, 0, 60000, 1, 1000,
       false},
      {"a range not above the divisor passes undivided", 1000, 0, 900, 500, 0, 900, 500, 500,
       true},
      {"a maximum equal to the divisor passes undivided", 1000, 0, 1000, 999, 0, 1000, 999, 999,
       true},
      {"division truncates toward zero", 1000, -60000, 60000, -1500, -60, 60, -1, -1000, false},
      {"divisor 1 with a wide range", 1, -5, 400, 17, -5, 400, 17, 17, false},
      {"64-bit values beyond 32 bits are held to the bounds", 1, -1000000000000,
       1000000000000, 50000000000, int(int32_min), int(int32_max), int(int32_max), int32_max,
       false},
      {"a value beyond 32 bits after a large divisor is held too", 7, 0, 7 * int32_max * 3,
       7 * int32_max * 2, 0, int(int32_max), int(int32_max), int32_max * 7, false},
      {"values beyond 32 bits in a direct range are held", int(int32_max), -5000000000, 100,
       -5000000000, int(int32_min), 100, int(int32_min), int32_min, true},
  };
  for (const Range_Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* slider = new qvSlider64(frame, 15000, 0, 0, 100);
    // The divisor goes in first, because set_range decides between direct and divided by comparing
    // the maximum with it. The value goes last, so that the final bounds apply to it.
    slider->set_divisor(c.divisor);
    slider->set_range(c.minimum, c.maximum);
    slider->set_value(c.value);
    EXPECT_EQ(slider->GetMin(), c.slider_min);
    EXPECT_EQ(slider->GetMax(), c.slider_max);
    EXPECT_EQ(slider->GetValue(), c.slider_value);
    EXPECT_EQ(slider->get_value(), c.read_back);
    EXPECT_EQ(slider->is_direct(), c.direct);
    // A direct slider reports a scale of 1 while its divisor stays as set, so callers should
    // convert with the scale.
    EXPECT_EQ(slider->get_scale(), c.direct ? 1 : c.divisor);
    slider->Destroy();
  }
}

TEST_F(Controls_Test, Slider64StartsDividedByOneAndNotDirect) {
  auto* slider = new qvSlider64(frame, 15000, 0, 0, 100);
  EXPECT_EQ(slider->GetName(), "slider");
  EXPECT_FALSE(slider->is_direct());
  EXPECT_EQ(slider->get_scale(), 1);
  // Without a call to set_range the value is still bounded by 0 and 100 from the constructor.
  slider->set_value(42);
  EXPECT_EQ(slider->GetValue(), 42);
  EXPECT_EQ(slider->get_value(), 42);
}

TEST_F(Controls_Test, Slider64BoundsAfterARangeKeepItsDirectness) {
  auto* slider = new qvSlider64(frame, 15000, 0, 0, 100);
  slider->set_divisor(1000);
  // 900 is not above 1000, so this range makes the slider direct. Only set_range takes that
  // decision; the single-bound setters below keep it.
  slider->set_range(0, 900);
  ASSERT_TRUE(slider->is_direct());
  slider->set_max(5000000);  // larger than the divisor, yet still taken undivided
  EXPECT_TRUE(slider->is_direct());
  EXPECT_EQ(slider->GetMax(), 5000000);
  EXPECT_EQ(slider->GetMin(), 0);

  slider->set_range(0, 60000000);
  ASSERT_FALSE(slider->is_direct());
  // In divided mode a single bound goes through the divisor as well, -30000 becoming -30, and the
  // other bound stays where it was.
  slider->set_min(-30000);
  EXPECT_EQ(slider->GetMin(), -30);
  EXPECT_EQ(slider->GetMax(), 60000);
  slider->set_max(120000);
  EXPECT_EQ(slider->GetMax(), 120);
  EXPECT_FALSE(slider->is_direct());
}

TEST_F(Controls_Test, Slider64RefusesADivisorBelowOne) {
  auto* slider = new qvSlider64(frame, 15000, 0, 0, 100);
  slider->set_divisor(1000);
  // Capturing starts after the valid divisor is set, so the log holds only what the two refused
  // calls write.
  Log_Capture log;
  slider->set_divisor(0);
  slider->set_divisor(-3);
  const std::string text = log.take();
  EXPECT_EQ(slider->get_divisor(), 1000);
  EXPECT_EQ(count_of(text, "[UI] Exposure slider: refused the divisor"), 2u) << text;
  // Still usable, still dividing by the divisor in force.
  slider->set_range(0, 60000000);
  // 2500 / 1000 gives position 2 and reads back as 2000. Had either refused divisor been taken,
  // these numbers would differ.
  slider->set_value(2500);
  EXPECT_EQ(slider->GetValue(), 2);
  EXPECT_EQ(slider->get_value(), 2000);
}

// ---------------------------------------------------------------------------------------
// qvSlider

struct Scroll_Seen {
  // The fields are copied out while the handler runs, since the event object is not to be kept
  // after it returns.
  wxEventType type;
  int id;
  int position;
  int orientation;
  int slider_value;  // read from the slider when the event arrives, as the handlers do
  wxObject* object;
};

TEST_F(Controls_Test, ARightClickPutsBackTheDefaultAndQueuesItsScrollEvent) {
  struct Case {
    bool forward_as_track;
    int start_value;
    int default_value;
    wxEventType expected_type;
  };
  // forward_as_track selects the type of the one event sent. In the third row nothing changes on
  // the slider, yet the event must still come, so it cannot depend on a change of value.
  const Case cases[] = {
      {false, 70, 25, wxEVT_SCROLL_THUMBRELEASE},
      {true, 70, 25, wxEVT_SCROLL_THUMBTRACK},
      {false, 40, 40, wxEVT_SCROLL_THUMBRELEASE},  // already at the default: still announced
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forward_as_track ? "track" : "release");
    std::vector<Scroll_Seen> seen;
    auto* slider = new qvSlider(frame, 15001, c.start_value, 0, 100, c.forward_as_track);
    // The handler refers to this pass's slider and list, so it must be unbound before the pass
    // ends. It has a name because Unbind finds a functor by its address; a second, identical
    // lambda would not match.
    auto record = [&](wxScrollEvent& e) {
      seen.push_back({e.GetEventType(), e.GetId(), e.GetPosition(), e.GetOrientation(),
                      slider->GetValue(), e.GetEventObject()});
    };
    // The frame hears it: a scroll event travels up like a command event.
    frame->Bind(wxEVT_SCROLL_THUMBRELEASE, record);
    // Both types are bound in every pass, so an event of the wrong type is recorded and fails the
    // type check instead of going unseen.
    frame->Bind(wxEVT_SCROLL_THUMBTRACK, record);
    slider->set_default_value(c.default_value);

    // ProcessEvent runs the handlers before it returns. The new value and the skipped flag can
    // therefore be read at once, while the queued scroll event needs the pump below.
    wxMouseEvent click(wxEVT_RIGHT_DOWN);
    click.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(click.GetSkipped()) << "the right click is consumed";
    EXPECT_EQ(slider->GetValue(), c.default_value);
    EXPECT_TRUE(seen.empty()) << "the event is queued, not processed at once";

    pump_events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, c.expected_type);
    EXPECT_EQ(seen[0].id, 15001);
    // The event carries position 0 although the slider stands at 25 or 40. A handler has to read
    // the value from the slider, which is already at the default when the event arrives.
    EXPECT_EQ(seen[0].position, 0);
    EXPECT_EQ(seen[0].orientation, 0);
    EXPECT_EQ(seen[0].slider_value, c.default_value);
    EXPECT_EQ(seen[0].object, slider);
    frame->Unbind(wxEVT_SCROLL_THUMBRELEASE, record);
    frame->Unbind(wxEVT_SCROLL_THUMBTRACK, record);
    slider->Destroy();
  }
}

TEST_F(Controls_Test, ASliderStartsWithDefaultZero) {
  // The start value of 55 does not become the default; without a call to set_default_value a right
  // click would go to 0.
  auto* slider = new qvSlider(frame, 15002, 55, -100, 100, true);
  EXPECT_EQ(slider->get_default_value(), 0);
  EXPECT_EQ(slider->GetName(), "slider");
  EXPECT_TRUE(slider->HasFlag(wxSL_HORIZONTAL));
  EXPECT_EQ(slider->GetMin(), -100);
  EXPECT_EQ(slider->GetValue(), 55);
}

// ---------------------------------------------------------------------------------------
// qvTextCtrl

// What the user does to a box, as the toolkit reports it to the box.
void click(wxTextCtrl* box) {
  // The event goes straight to the box's handlers. No real pointer is involved and the focus does
  // not move, so a test sees the click handling alone.
  wxMouseEvent e(wxEVT_LEFT_DOWN);
  e.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(e);
}
void focus(wxTextCtrl* box) {
  // Only the notice of the focus is sent, without a click, which is how the box tells keyboard
  // entry from mouse entry.
  wxFocusEvent e(wxEVT_SET_FOCUS, box->GetId());
  e.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(e);
}
void leave(wxTextCtrl* box) {
  // Leaving is the moment at which the box puts back its stored value, so the tests on discarded
  // text end with this call.
  wxFocusEvent e(wxEVT_KILL_FOCUS, box->GetId());
  e.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(e);
}
// Each character goes through the box's key handling (its validator first); a character
// that is let through is written at the end, as the native control would.
void type(wxTextCtrl* box, const std::string& text) {
  for (char c : text) {
    wxKeyEvent key(wxEVT_CHAR);
    // The character is set as key code and as Unicode value, because a handler or validator may
    // read either of them.
    key.m_keyCode = c;
    key.m_uniChar = wxChar(c);
    key.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(key);
    if (key.GetSkipped()) box->AppendText(wxString(c));
  }
}

TEST_F(Controls_Test, AValueBoxPutsBackItsAcceptedValueUnlessANewOneWasAccepted) {
  enum Step { click_box, focus_box, type_7, type_8, accept_typed, leave_box };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* shown;
    const char* accepted;
  };
  // A click empties the box, so typing 7 gives "7"; keyboard focus keeps the text, so it gives
  // "57". Accepting replaces the value that leaving restores: in the sixth case "7" is accepted,
  // "78" is on screen, and leaving brings back "7". In the seventh, the second click must not take
  // the unaccepted "7" for the stored value, so "5" returns.
  const Case cases[] = {
      {"clicked, typed, left", {click_box, type_7, leave_box}, "5", "5"},
      {"clicked, typed, Enter, left", {click_box, type_7, accept_typed, leave_box}, "7", "7"},
      {"clicked and left at once", {click_box, leave_box}, "5", "5"},
      {"focused by the keyboard, typed, left", {focus_box, type_7, leave_box}, "5", "5"},
      {"focused by the keyboard, typed, Enter, left",
       {focus_box, type_7, accept_typed, leave_box}, "57", "57"},
      {"typed again after an accepted entry, left",
       {click_box, type_7, accept_typed, type_8, leave_box}, "7", "7"},
      {"clicked twice with typing between, left", {click_box, type_7, click_box, leave_box}, "5",
       "5"},
      {"accepted once, later focused by the keyboard, typed, left",
       {click_box, type_7, accept_typed, leave_box, focus_box, type_8, leave_box}, "7", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = new qvTextCtrl(frame, 16000, number_validator(false));
    // Stands for a value the program has set before the user comes, and it is both shown and
    // remembered.
    box->set_stored_value("5");
    for (Step s : c.steps) {
      switch (s) {
        case click_box: click(box); break;
        case focus_box: focus(box); break;
        case type_7: type(box, "7"); break;
        case type_8: type(box, "8"); break;
        case accept_typed: box->set_stored_value(box->GetValue()); break;  // the owner's Enter
        case leave_box: leave(box); break;
      }
    }
    // Text on screen and stored value are checked apart: a box could show the right text and still
    // hold a wrong value for the next time it is left.
    EXPECT_EQ(box->GetValue(), c.shown);
    EXPECT_EQ(box->get_stored_value(), c.accepted);
    box->Destroy();
  }
}

TEST_F(Controls_Test, AClickEmptiesTheBoxAndRemembersItsText) {
  auto* box = new qvTextCtrl(frame, 16003, number_validator(true));
  box->set_stored_value("1.5");
  // The text is remembered before the box is emptied, otherwise get_text_at_click would return an
  // empty string.
  click(box);
  EXPECT_EQ(box->GetValue(), "");
  EXPECT_EQ(box->get_text_at_click(), "1.5");
}

TEST_F(Controls_Test, AValueBoxProcessesEnterAndFiltersTypedCharacters) {
  struct Case {
    const char* name;
    wxTextValidator validator;
    std::string typed;
    const char* kept;
  };
  // A refused character is dropped alone and the ones after it still count: "12a.-3" becomes
  // "123". With decimals the point and the leading minus pass. The exposure validator lets s and M
  // through but not x.
  const Case cases[] = {
      {"digits", number_validator(false), "12a.-3", "123"},
      {"decimals", number_validator(true), "-1.5x", "-1.5"},
      {"exposure", exposure_text_validator(), "10sMx9", "10sM9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* box = new qvTextCtrl(frame, 16004, c.validator);
    EXPECT_TRUE(box->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(box->HasFlag(wxBORDER_THEME));
    EXPECT_EQ(box->GetName(), "text");
    ASSERT_NE(box->GetToolTip(), nullptr);
    EXPECT_EQ(box->GetToolTip()->GetTip(), "Type value and press enter");
    // The text has to be empty before typing, since type() appends to whatever is there.
    EXPECT_EQ(box->GetValue(), "");
    type(box, c.typed);
    EXPECT_EQ(box->GetValue(), c.kept);
    box->Destroy();
  }
}

TEST_F(Controls_Test, StoringAValueSendsTheTextChangedEvent) {
  auto* box = new qvTextCtrl(frame, 16005, number_validator(true));
  std::vector<std::string> changed;
  // The frame hears text events from its child controls as they travel up, so the id picks out
  // this box.
  frame->Bind(wxEVT_TEXT, [&](wxCommandEvent& e) {
    if (e.GetId() == 16005) changed.push_back(std::string(e.GetString().utf8_str()));
  });
  // "NA" is no number, yet it stays: the validator filters typed keys, not text the program
  // stores. Owners listening for text changes must expect an event from here too, and exactly one.
  box->set_stored_value("NA");
  pump_events();
  EXPECT_EQ(box->GetValue(), "NA");
  EXPECT_EQ(changed, std::vector<std::string>{"NA"});
}

// ---------------------------------------------------------------------------------------
// qvStaticText

TEST_F(Controls_Test, AFixedSizeLabelKeepsItsMeasuredTextAsMinimumAndGrowsWithIt) {
  // The font is loaded here so that the test can measure with the same one the label uses.
  const wxFont font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
  auto* label = new qvStaticText(frame, wxID_ANY, "Gain:", true);
  label->set_font(font);
  int w = 0, h = 0;
  // The font is passed explicitly, as the frame's own font may differ from the label's and would
  // give another size.
  frame->GetTextExtent("Gain:", &w, &h, nullptr, nullptr, &font);
  int got_w = 0, got_h = 0;
  label->get_size(got_w, got_h);
  EXPECT_EQ(got_w, w);
  EXPECT_EQ(got_h, h);
  // The minimum size is what a sizer respects, so it must equal the measured text or the label
  // could be squeezed and cut off.
  EXPECT_EQ(label->GetMinSize(), wxSize(w, h));
  EXPECT_EQ(label->GetName(), "staticText");

  // A new text has to be measured again at once; keeping the old minimum would leave room for
  // "Gain:" only.
  label->set_label("Debayer Algorithm:");
  int longer_w = 0, longer_h = 0;
  frame->GetTextExtent("Debayer Algorithm:", &longer_w, &longer_h, nullptr, nullptr, &font);
  EXPECT_GT(longer_w, w);
  EXPECT_EQ(label->GetMinSize(), wxSize(longer_w, longer_h));
  EXPECT_EQ(label->GetLabel(), "Debayer Algorithm:");

  // A bigger font measures bigger.
  const wxFont big = load_app_font(14, wxFONTFAMILY_DEFAULT, false);
  // Setting a font measures the present text again without a new call to set_label. Only "greater"
  // is checked, since the exact width depends on the installed fonts.
  label->set_font(big);
  EXPECT_GT(label->GetMinSize().GetWidth(), longer_w);
}

TEST_F(Controls_Test, ALabelWithoutTheFlagReportsItsRealSize) {
  auto* label = new qvStaticText(frame, wxID_ANY, "Label", false);
  // Without the flag the size given here is not recorded as a minimum, and get_size must ask the
  // window instead.
  label->SetSize(77, 19);
  label->set_label("A much longer label text");
  EXPECT_EQ(label->GetMinSize(), wxDefaultSize) << "not measured";
  int w = 0, h = 0;
  label->get_size(w, h);
  // The size is read back rather than compared with 77 x 19, because a static text may resize
  // itself when its label changes.
  const wxSize real = label->GetSize();
  EXPECT_EQ(w, real.GetWidth());
  EXPECT_EQ(h, real.GetHeight());

  // Measuring on request turns the fixed size on.
  label->measure();
  int mw = 0, mh = 0;
  label->get_size(mw, mh);
  EXPECT_EQ(label->GetMinSize(), wxSize(mw, mh));
  EXPECT_GT(mw, 0);
}

// ---------------------------------------------------------------------------------------
// qvButton_Event

class Roi_Listener : public wxFrame {
 public:
  // Keeps the id and the integer of every text event that reaches it, in order of arrival, so that
  // the test can count the events as well as check them.
  Roi_Listener() : wxFrame(nullptr, wxID_ANY, "roi") {
    Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { got.push_back({e.GetId(), e.GetInt()}); });
  }
  std::vector<std::pair<int, int>> got;
};

TEST_F(Controls_Test, TheNudgeButtonStepsTheRegionStartOnArrowKeysOnly) {
  struct Case {
    int key;
    int dx, dy;
    bool posts;
  };
  // Each arrow moves one coordinate by 1 and leaves the other alone. Up lowers y, as rows count
  // downwards. A letter and Return stand for the keys the button must not use.
  const Case cases[] = {
      {WXK_LEFT, -1, 0, true}, {WXK_RIGHT, 1, 0, true}, {WXK_UP, 0, -1, true},
      {WXK_DOWN, 0, 1, true},  {'A', 0, 0, false},      {WXK_RETURN, 0, 0, false},
  };
  auto* listener = new Roi_Listener;
  Capture_State state;
  // The button's parent is the listener, not the fixture's frame, so the events it posts arrive
  // there.
  auto* button = new qvButton_Event(listener, "Nudge", &state);
  EXPECT_EQ(button->GetName(), "button");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The state is set afresh for each key; otherwise the steps would add up and a pending_control
    // left by one arrow would hide a wrong one after the next key.
    state.roi_x = 100;
    state.roi_y = 50;
    state.pending_control = 0;
    listener->got.clear();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = c.key;
    key.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(key);
    // Posted events wait in the queue, so the list is only complete after this call.
    pump_events();
    EXPECT_EQ(state.roi_x.load(), 100 + c.dx);
    EXPECT_EQ(state.roi_y.load(), 50 + c.dy);
    // An arrow key is consumed, so it does not also move the focus to another control. Other keys
    // are skipped on and keep their usual effect.
    EXPECT_EQ(key.GetSkipped(), !c.posts) << "other keys are passed on";
    EXPECT_EQ(state.pending_control.load(), c.posts ? 44 : 0);
    if (c.posts) {
      ASSERT_EQ(listener->got.size(), 1u);
      // The event carries 0 and not the new position: the receiver has to take the coordinates
      // from the shared state, which is already updated.
      EXPECT_EQ(listener->got[0], std::make_pair(int(ID_UPDATE_ROI_SLIDERS), 0));
    } else {
      EXPECT_TRUE(listener->got.empty());
    }
  }
  // This frame belongs to the test and not to the fixture, so TearDown does not destroy it.
  listener->Destroy();
}

TEST_F(Controls_Test, TheNudgeButtonShowsItsFocusInRed) {
  Capture_State state;
  auto* button = new qvButton_Event(frame, "Nudge", &state);
  // Read before the focus arrives, since the usual colour depends on the desktop theme and cannot
  // be written down here. Losing the focus must bring back this very colour.
  const wxColour normal = button->GetForegroundColour();
  wxFocusEvent in(wxEVT_SET_FOCUS, button->GetId());
  button->GetEventHandler()->ProcessEvent(in);
  EXPECT_EQ(button->GetForegroundColour(), wxColour(255, 0, 0));
  wxFocusEvent out(wxEVT_KILL_FOCUS, button->GetId());
  button->GetEventHandler()->ProcessEvent(out);
  EXPECT_EQ(button->GetForegroundColour(), normal);
}

// ---------------------------------------------------------------------------------------
// wxPanel_Controls

TEST_F(Controls_Test, AGroupPanelPutsItsTitleBarFirstAndHandsOverItsToggleButton) {
  // The second pass repeats the checks with larger fonts, to show that the title bar keeps its
  // height while the text grows.
  for (int32_t addition : {0, 3}) {
    SCOPED_TRACE(addition);
    // Must be set before the panel is built, as the panel's fonts are chosen in its constructor.
    font_size_addition = addition;
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The frame takes over the sizer and deletes the one it had before.
    frame->SetSizer(column, true);
    auto* group_sizer = new wxBoxSizer(wxVERTICAL);
    wxButton* toggle = nullptr;
    // The constructor adds the title bar to group_sizer and returns the button through the last
    // argument. The row is added only afterwards and so comes second; filling the sizer before
    // this call would put the title bar below the rows.
    auto* group = new wxPanel_Controls(frame, group_sizer, 12004,
                                       "Controls: A Group Title Long Enough To Measure", &toggle);
    group->SetSizer(group_sizer);
    auto* row = new wxButton(group, wxID_ANY, "row");
    group_sizer->Add(row, 0, wxEXPAND, 0);
    column->Add(group, 0, wxEXPAND, 0);
    // Positions and sizes mean nothing until the window is shown, laid out and its events are
    // handled, so all three steps come before the checks.
    frame->Show();
    frame->Layout();
    pump_events(std::chrono::milliseconds(50));

    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetId(), 12004);
    EXPECT_EQ(toggle->GetLabel(), "<");
    ASSERT_NE(toggle->GetToolTip(), nullptr);
    EXPECT_EQ(toggle->GetToolTip()->GetTip(), "Minimise");
    EXPECT_TRUE(toggle->HasFlag(wxBORDER_NONE));
    // The expected size comes from app_font_point_size, not from a plain 8, because the addition
    // changes between the passes.
    EXPECT_EQ(toggle->GetFont().GetPointSize(), app_font_point_size(8));
    EXPECT_EQ(toggle->GetSize().GetHeight(), 24);
    EXPECT_LE(toggle->GetSize().GetWidth(), 40);

    // The title bar is the sizer's first item, 3 pixels above the first row.
    ASSERT_EQ(group_sizer->GetItemCount(), 2u);
    // The index is written as size_t{0} because a plain 0 could also mean a null window or sizer
    // pointer, and the call would be ambiguous.
    wxSizerItem* bar_item = group_sizer->GetItem(size_t{0});
    ASSERT_TRUE(bar_item->IsWindow());
    wxWindow* bar = bar_item->GetWindow();
    EXPECT_EQ(toggle->GetParent(), bar);
    EXPECT_EQ(bar_item->GetBorder(), 3);
    EXPECT_TRUE(bar_item->GetFlag() & wxBOTTOM);
    EXPECT_TRUE(bar_item->GetFlag() & wxEXPAND);
    // Ties the border to the real layout: the row starts at the top of the bar plus its height
    // plus the 3 pixels below it.
    EXPECT_EQ(row->GetPosition().y, bar->GetPosition().y + bar->GetSize().GetHeight() + 3);
    EXPECT_LE(bar->GetClientSize().GetHeight(), 24);
    EXPECT_EQ(bar->GetBackgroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME));
    EXPECT_EQ(bar->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));

    // The title, measured once in the title font, takes the rest of the bar.
    qvStaticText* title = nullptr;
    // The constructor hands out only the button, so the title is looked for by its type among the
    // bar's children.
    for (wxWindow* child : bar->GetChildren())
      if (auto* t = dynamic_cast<qvStaticText*>(child)) title = t;
    ASSERT_NE(title, nullptr);
    const wxFont font = load_app_font(8, wxFONTFAMILY_DEFAULT, false);
    int w = 0, h = 0;
    // Loaded and measured under the same font addition as the panel, so equal sizes show that the
    // title was measured in this font and not in the bar's own.
    bar->GetTextExtent(title->GetLabel(), &w, &h, nullptr, nullptr, &font);
    EXPECT_EQ(title->GetMinSize(), wxSize(w, h));
    EXPECT_LT(title->GetPosition().x, toggle->GetPosition().x);

    // The column is deleted first, with its entry for the group, and then the group with its own
    // sizer, bar and row. The frame is then empty for the next pass.
    frame->SetSizer(nullptr, true);
    group->Destroy();
  }
  // The variable is global, so it goes back to 0 for the tests that load fonts after this one.
  font_size_addition = 0;
}

}  // namespace
