// Stream geometry and panels of the main window under Xvfb: the preview fit rule on a table,
// the flip modes, the region-of-interest keys, stream changes that do nothing or are
// refused, the scale row on narrow windows and the collapsible control groups.

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>

#include "Main_Window_Rig.h"
#include "display/qvSlider.h"
#include "display/qvTextCtrl.h"
#include "support/Log_Capture.h"
#include "ui/Preview_Fit.h"

namespace geometry_test {
namespace {

using namespace main_window_rig;

// Worked row: 1920 x 1080 in 1280 x 360 fits the width at 2/3, which leaves a height of 720. That
// is still above 360, so the height decides: 360 / 1080 = 1/3, shown as 640 x 360 at 33 %.
TEST(Preview_Fit_Rule, TheFrameIsOnlyEverShrunkFirstToTheWidthThenToTheHeight) {
  struct Case {
    // The frame size comes first, then the size of the area it has to fit; the fields below are
    // the expected results.
    double w, h, aw, ah;
    double scale, shown_w, shown_h;
    int32_t percent;
  };
  const Case cases[] = {
      {1920, 1080, 960, 800, 0.5, 960, 540, 50},
      {1920, 1080, 1280, 360, 1.0 / 3.0, 640, 360, 33},
      {640, 480, 1280, 960, 1.0, 640, 480, 100},   // smaller than the area: never enlarged
      {640, 480, 640, 480, 1.0, 640, 480, 100},    // exactly the area
      {800, 600, 1000, 300, 0.5, 400, 300, 50},    // only the height is too large
      {1000, 1000, 999, 2000, 0.999, 999, 999, 100},  // 99.9 % rounds to 100
      {640, 480, 0, 0, 1.0, 640, 480, 100},        // no area yet: unchanged
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since the checks are shared by the whole table.
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.aw) +
                 "x" + std::to_string(c.ah));
    const Preview_Fit fit = fit_preview(c.w, c.h, c.aw, c.ah);
    // A scale such as 1/3 has no exact binary value, so scale and size are compared with a
    // tolerance. The percentage is a rounded integer and must match exactly.
    EXPECT_NEAR(fit.scale, c.scale, 1e-9);
    EXPECT_NEAR(fit.width, c.shown_w, 1e-6);
    EXPECT_NEAR(fit.height, c.shown_h, 1e-6);
    EXPECT_EQ(fit.percent, c.percent);
  }
}

class Main_Window_Geometry : public Main_Window_Rig {
 protected:
  // Calls the key handler directly, so no real keyboard input is needed. Only the key code is set:
  // an arrow sent this way carries no Shift flag of its own.
  void key(wxEventType type, int code) {
    wxKeyEvent event(type);
    event.m_keyCode = code;
    window->on_key(event);
  }
  // Takes the waiting command and leaves 0 in its place, so 0 means that nothing was sent. The
  // value is read before the queue is handed over; whatever the hand-over puts in the slot is seen
  // by the next call at the earliest.
  int32_t taken_command() {
    const int32_t c = window->capture_state.pending_control.exchange(0);
    window->hand_over_queued_controls();
    return c;
  }
};

TEST_F(Main_Window_Geometry, FlipButtonsSetTheModeAndAskForTheBayerOrderAgain) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  struct Step {
    int button;
    int32_t mode;
    const char* log;
  };
  // The rows build on each other and cannot be reordered. Button 12013 toggles the part worth 1
  // and 12014 the part worth 2, so the mode runs 0, 1, 3, 2, 0. The log prints the part worth 2
  // first: mode 2 reads "1 - 0".
  const Step steps[] = {
      {12013, 1, "parms = 0 - 1"},
      {12014, 3, "parms = 1 - 1"},
      {12013, 2, "parms = 1 - 0"},
      {12014, 0, "parms = 0 - 0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    // Slot and queue are both emptied, so the 41 read below can only come from this press.
    window->capture_state.pending_control = 0;
    window->queued_controls.clear();
    Log_Capture log;
    press(window, s.button);
    EXPECT_EQ(window->capture_state.flip_mode.load(), s.mode);
    // Mirroring a Bayer mosaic can change which colour its first pixel has, so the order has to be
    // asked for after a flip.
    EXPECT_EQ(taken_command(), 41);
    EXPECT_NE(log.take().find(std::string("[EVENTS] Flipping the image stream: ") + s.log), std::string::npos);
  }
}

TEST_F(Main_Window_Geometry, ShiftArrowsMoveTheRegionByTwoUnlessATextBoxHasTheFocus) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  // The ranges are set wide enough for the expected positions 16 and 18 to lie inside them.
  w.m_slider_roi_horizontal->SetRange(0, 100);
  w.m_slider_roi_vertical->SetRange(0, 100);
  w.capture_state.roi_x = 10;
  w.capture_state.roi_y = 20;
  // The focus must be outside a text box here, or the arrows would be left to that box.
  w.m_button_capture->SetFocus();
  pump(20);
  // Shift arrives as a key press of its own and counts as held until its key-up event further
  // down.
  key(wxEVT_KEY_DOWN, WXK_SHIFT);
  for (int i = 0; i < 3; ++i) {
    w.capture_state.pending_control = 0;
    w.queued_controls.clear();
    key(wxEVT_KEY_DOWN, WXK_RIGHT);
    EXPECT_EQ(taken_command(), 44);
  }
  key(wxEVT_KEY_DOWN, WXK_UP);
  // Three presses to the right give 10 + 3 * 2 = 16, and one press up gives 20 - 2 = 18: up lowers
  // the vertical offset.
  EXPECT_EQ(w.capture_state.roi_x.load(), 16);
  EXPECT_EQ(w.capture_state.roi_y.load(), 18);
  // The text boxes and sliders have to follow a move made with the keys, otherwise they would show
  // a stale region.
  EXPECT_EQ(narrow(w.m_text_roi_horizontal->GetValue()), "16");
  EXPECT_EQ(narrow(w.m_text_roi_vertical->GetValue()), "18");
  EXPECT_EQ(w.m_slider_roi_horizontal->GetValue(), 16);
  EXPECT_EQ(w.m_slider_roi_vertical->GetValue(), 18);

  // Another key with Shift held sends nothing.
  w.capture_state.pending_control = 0;
  // The command of the Up press was not taken above, so both places must be empty before a 0 can
  // prove that this key sent nothing.
  w.queued_controls.clear();
  key(wxEVT_KEY_DOWN, 'A');
  EXPECT_EQ(taken_command(), 0);

  // In a text box Shift with an arrow selects text there.
  w.m_text_exposure->SetFocus();
  pump(20);
  // The display may not grant the focus. The arrow would then rightly move the region, so the
  // check runs only if the box really has it.
  if (wxWindow::FindFocus() == w.m_text_exposure) {
    key(wxEVT_KEY_DOWN, WXK_LEFT);
    EXPECT_EQ(w.capture_state.roi_x.load(), 16);
    EXPECT_EQ(taken_command(), 0);
  }
  // With the focus back on the button, the next check depends on the release of Shift alone and
  // not on the text box rule.
  w.m_button_capture->SetFocus();
  pump(20);

  // Shift released: the arrows are plain arrows again.
  key(wxEVT_KEY_UP, WXK_SHIFT);
  key(wxEVT_KEY_DOWN, WXK_LEFT);
  EXPECT_EQ(w.capture_state.roi_x.load(), 16);
  EXPECT_EQ(taken_command(), 0);
}

TEST_F(Main_Window_Geometry, PickingTheActiveEntryDoesNothingAndAnAcceptedChangeAdvancesTheSelection) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  for (int id : {12045, 12046, 12048}) {
    SCOPED_TRACE(id);
    auto* c = control<wxChoice>(id);
    ASSERT_NE(c, nullptr);
    // An empty choice has no selection that could be picked again.
    if (c->GetCount() == 0) continue;
    Log_Capture log;
    // The same engine afterwards, together with the missing ">>>" line, shows that the stream was
    // not rebuilt.
    Orvix::Video_Engine* before = w.engine.get();
    choose(id, c->GetSelection());
    EXPECT_EQ(w.engine.get(), before);
    EXPECT_EQ(log.take().find("[EVENTS] >>>"), std::string::npos);
  }

  // An accepted change starts from bin 1 and advances the saved selection.
  auto* resolution = control<wxChoice>(12045);
  ASSERT_GE(resolution->GetCount(), 2u);
  const int active = resolution->GetSelection();
  Log_Capture log;
  // Picks whichever of the first two entries is not active, so the change is a real one.
  choose(12045, active == 0 ? 1 : 0);
  const std::string text = log.take();
  EXPECT_NE(text.find("[EVENTS] >>> Changing the camera resolution"), std::string::npos);
  EXPECT_EQ(w.saved_resolution_selection, resolution->GetSelection());
  // The bin list can be empty, and then it has no first entry to select.
  if (control<wxChoice>(12048)->GetCount() > 0) {
    EXPECT_EQ(control<wxChoice>(12048)->GetSelection(), 0);
  }
  EXPECT_EQ(w.bin_factor, 1);
}

TEST_F(Main_Window_Geometry, RefusedOrCancelledChangesPutTheChoiceBack) {
  connect_scripted(4);
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  auto* resolution = control<wxChoice>(12045);
  // Entry 2 has to be "Custom Resolution", because it is picked by that index below. The extra
  // parentheses keep the commas of the list from splitting the macro's arguments.
  ASSERT_EQ(items(resolution), (std::vector<std::string>{"640 x 480", "1280 x 960", "Custom Resolution"}));
  const int active = w.saved_resolution_selection;
  Orvix::Video_Engine* engine = w.engine.get();

  // A long exposure the camera cannot cancel refuses the change.
  w.long_exposure_mode = true;
  camera->cancel_result = false;
  {
    Log_Capture log;
    choose(12045, active == 0 ? 1 : 0);
    EXPECT_NE(log.take().find("[EVENTS] Resolution not changed"), std::string::npos);
  }
  EXPECT_EQ(resolution->GetSelection(), active);
  // The saved index is the record of the active entry, so a refused change must not advance it.
  EXPECT_EQ(w.saved_resolution_selection, active);
  EXPECT_EQ(w.engine.get(), engine);
  // Stops the test if there is no warning, because back() on an empty list is undefined.
  ASSERT_FALSE(boxes_with("Warning").empty());
  EXPECT_EQ(boxes_with("Warning").back().text,
            "Unable to cancel the exposure the current exposure.\n\nYou must drop the exposure to below "
            "1000 ms to change this value.");
  // The custom-resolution button runs the same guard once its dialog has given a size; a
  // cancelled dialog (as the scripted seam answers) stops before it.
  const size_t warnings = boxes_with("Warning").size();
  press(&w, 12023);
  EXPECT_EQ(resolution->GetSelection(), active);
  EXPECT_EQ(boxes_with("Warning").size(), warnings);
  w.long_exposure_mode = false;

  // Picking "Custom Resolution" opens its dialog; cancelling it keeps the stream as it was.
  choose(12045, 2);
  EXPECT_EQ(resolution->GetSelection(), active);
  EXPECT_FALSE(w.custom_resolution_selected);
  EXPECT_EQ(w.engine.get(), engine);
  size_t opened = 0;
  // Each comparison adds 0 or 1. The expected 2 are one opening by button 12023 and one by entry 2
  // of the choice.
  for (const std::string& name : seam->modal_names()) opened += name == "UI__CustomResolution";
  EXPECT_EQ(opened, 2u);
}

TEST_F(Main_Window_Geometry, TheControlAreaButtonHidesAndShowsTheControlsKeepingTheirWidth) {
  UI__Orvix_Capture& w = *window;
  pump(50);
  wxButton* button = w.m_button_hide_controls;
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(w.m_splitter->IsSplit());
  // Read while the panel is still in the splitter, since this is the width the handler has to
  // store when it hides the panel.
  const int width = w.m_panel_controls->GetClientSize().GetWidth();
  // The button swaps its own id with every press, 12033 to hide and 12032 to show, so the two
  // presses must name different ids.
  press(button, 12033);
  EXPECT_EQ(button->GetId(), 12032);
  EXPECT_EQ(narrow(button->GetLabel()), "+");
  EXPECT_EQ(tooltip_of(button), "Click to show the main controls");
  EXPECT_FALSE(w.m_splitter->IsSplit());
  EXPECT_EQ(w.user_settings.control_area_size_x, width);
  press(button, 12032);
  EXPECT_EQ(button->GetId(), 12033);
  EXPECT_EQ(narrow(button->GetLabel()), "-");
  EXPECT_EQ(tooltip_of(button), "Click to hide the main controls");
  EXPECT_TRUE(w.m_splitter->IsSplit());
  // The controls must return as the second pane; the splitter being split again does not prove
  // that.
  EXPECT_EQ(w.m_splitter->GetWindow2(), w.m_panel_controls);
}

TEST_F(Main_Window_Geometry, TheScaleRowHidesBelowAClientWidthOf800) {
  UI__Orvix_Capture& w = *window;
  // 799 and 800 lie on either side of the limit. In this order the row goes hidden, shown, hidden,
  // shown, so a state left over from the previous width fails.
  for (int width : {799, 800, 640, 1200}) {
    SCOPED_TRACE(width);
    w.SetClientSize(width, 600);
    wxSizeEvent size(w.GetSize());
    size.SetEventObject(&w);
    pump(20);
    // The size event is sent by hand, so the result does not depend on when the display delivers
    // its own.
    w.ProcessWindowEvent(size);
    // The expectation uses the width the window really got, which can differ from the one asked
    // for.
    const bool wide = w.GetClientSize().GetWidth() > 799;
    EXPECT_EQ(w.m_slider_display_scale->IsShown(), wide);
    EXPECT_EQ(w.m_line_bar_1->IsShown(), wide);
    EXPECT_EQ(w.m_line_bar_3->IsShown(), wide);
  }
}

TEST_F(Main_Window_Geometry, GroupsCollapseAndExpandWithTheirPlaceholderAndTheLockdownBlocksAllButMisc) {
  UI__Orvix_Capture& w = *window;
  wxButton* camera_header = w.m_button_camera_group;
  ASSERT_NE(camera_header, nullptr);
  // No camera: only the placeholder shows in the group.
  wxSizer* rows = group_panel_of(camera_header)->GetSizer();
  ASSERT_NE(rows, nullptr);
  // Starts at 1 to leave the first item alone. GetSizer() is null for an item that holds no sizer,
  // so such rows are hidden too.
  for (size_t i = 1; i < rows->GetItemCount(); ++i)
    rows->GetItem(i)->Show(rows->GetItem(i)->GetSizer() == w.m_sizer_camera_placeholder);
  w.m_sizer_camera_placeholder->ShowItems(true);
  // GetItem() is overloaded for pointers and an index; a plain 0 would be ambiguous, hence
  // size_t{0}.
  ASSERT_TRUE(w.m_sizer_camera_placeholder->GetItem(size_t{0})->IsShown());

  press(&w, 12000);
  EXPECT_EQ(narrow(camera_header->GetLabel()), ">");
  EXPECT_EQ(tooltip_of(camera_header), "Maximise");
  EXPECT_TRUE(w.m_group_minimised[Orvix_Primary_UI::group_index_camera]);
  EXPECT_FALSE(w.m_sizer_camera_placeholder->GetItem(size_t{0})->IsShown());
  EXPECT_FALSE(w.m_choice_resolution->IsShown());

  // Rows shown by their flags stay hidden while the group is collapsed.
  w.refresh_control_rows();
  EXPECT_FALSE(w.m_sizer_camera_placeholder->GetItem(size_t{0})->IsShown());

  press(&w, 12000);
  EXPECT_EQ(narrow(camera_header->GetLabel()), "<");
  EXPECT_EQ(tooltip_of(camera_header), "Minimise");
  EXPECT_TRUE(w.m_sizer_camera_placeholder->GetItem(size_t{0})->IsShown());

  // The lockdown after an unsupported format: only MISC still folds.
  w.format_lockdown = true;
  for (int id : {12000, 12001, 12002, 12003, 12004, 12005, 12008, 12009}) {
    SCOPED_TRACE(id);
    auto* header = control<wxButton>(id);
    ASSERT_NE(header, nullptr);
    // Compared with its own earlier label, because a group may be folded or open when the loop
    // reaches it.
    const std::string before = narrow(header->GetLabel());
    press(&w, id);
    EXPECT_EQ(narrow(header->GetLabel()), before);
  }
  // Pressed twice, so that both folding and unfolding are proved during the lockdown.
  press(&w, 12007);
  EXPECT_EQ(narrow(w.m_button_misc_group->GetLabel()), ">");
  press(&w, 12007);
  EXPECT_EQ(narrow(w.m_button_misc_group->GetLabel()), "<");
  w.format_lockdown = false;
}

}  // namespace
}  // namespace geometry_test
