// The main window's frame under Xvfb: both preview modes, the refused mode, the order of the
// control groups, the status bar, the start sizes, the sash and the control column's width.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>

#include <stdexcept>
#include <string>

#include "Ui_Test_Support.h"
#include "app/App_Font.h"
#include "display/Orvix_Histogram.h"
#include "display/qvGLCanvas.h"
#include "display/qvPanel_Preview.h"
#include "display/qvStaticText.h"
#include "support/Log_Capture.h"
#include "support/Scripted_Dialogs.h"
#include "support/Thrown_Text.h"

namespace {

// Builds the main window's frame through Primary_Window, usually once per table row, and reads the
// resulting widgets, sizers and ids directly. Where a test needs particular settings, it creates
// the Primary_Window with building switched off, fills in the settings and only then builds,
// because the layout takes them as it is built. The tests share two things: the dialog recorder of
// the fixture and the global font_size_addition, which TearDown puts back.
class Main_Window_Test : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so no test touches a widget without a display.
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  // The font addition is a global that outlives the window. The sash test ends with it at 3, and
  // without this reset later tests in the same process would build their windows with larger
  // fonts.
  void TearDown() override { font_size_addition = 0; }

  Scripted_Dialogs dialogs;
};

// Each pass builds a fresh window and checks that exactly one of the two preview widgets exists
// and that the other pointer is null.
TEST_F(Main_Window_Test, BothPreviewModesBuildTheirPreviewWidget) {
  struct Case {
    int32_t mode;
    const char* log;
  };
  for (const Case c : {Case{0, "[UI_INIT] Setting up for SDL"},
                       Case{1, "[UI_INIT] Setting up for OpenGL"}}) {
    SCOPED_TRACE(c.mode);
    // The capture has to start before the window is constructed, since the layout writes these
    // lines while it is being built.
    Log_Capture log;
    Primary_Window w(c.mode);
    const std::string text = log.take();
    EXPECT_NE(text.find("[UI_INIT] Initialising the UI"), std::string::npos);
    EXPECT_NE(text.find(c.log), std::string::npos) << text;
    Orvix_Primary_UI& f = *w.frame;
    ASSERT_NE(f.m_window_preview_scroll, nullptr);
    EXPECT_EQ(f.m_sizer_preview_pane->GetItemCount(), 1u);
    if (c.mode == 1) {
      ASSERT_NE(f.m_gl_canvas, nullptr);
      EXPECT_EQ(f.m_preview_panel, nullptr);
      EXPECT_EQ(f.m_gl_canvas->GetParent(), f.m_window_preview_scroll);
      EXPECT_FALSE(f.m_gl_canvas->IsShown()) << "shown when the live preview starts";
      EXPECT_NE(f.m_sizer_preview->GetItem(f.m_gl_canvas), nullptr);
    } else {
      ASSERT_NE(f.m_preview_panel, nullptr);
      EXPECT_EQ(f.m_gl_canvas, nullptr);
      EXPECT_EQ(f.m_preview_panel->GetParent(), f.m_window_preview_scroll);
      // IsShownOnScreen also requires every parent up to the frame to be shown, so this is
      // stricter than asking the panel alone.
      EXPECT_TRUE(f.m_preview_panel->IsShownOnScreen()) << "shown at once";
    }
    EXPECT_EQ(f.m_splitter->GetId(), 17006);
    EXPECT_EQ(f.m_splitter->GetWindow1(), f.m_panel_preview_pane);
    EXPECT_EQ(f.m_splitter->GetWindow2(), f.m_panel_controls);
    EXPECT_EQ(f.m_splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    EXPECT_EQ(f.m_splitter->GetMinimumPaneSize(), 10);
    EXPECT_EQ(f.GetName(), "frame");
    EXPECT_TRUE(f.HasFlag(wxTAB_TRAVERSAL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE));
    EXPECT_EQ(f.GetTitle(), "Orvix Capture (test)");
  }
  // Checked after the loop, so it covers both modes: neither build may ask the user anything.
  EXPECT_TRUE(dialogs.requests().empty());
}

// Fixes the order inside build_layout: panes and top bar come first, then the mode is examined,
// and the groups, menu bar and status bar follow. Moving the mode check changes which members are
// set when the exception leaves.
TEST_F(Main_Window_Test, AnyOtherPreviewModeIsRefusedAfterThePanesAndTheTopBar) {
  for (int32_t mode : {2, -1, 7}) {
    SCOPED_TRACE(mode);
    Primary_Window w(mode, false);
    // The layout is called directly on an unbuilt window so that its exception reaches
    // thrown_text, which returns the message for comparison.
    EXPECT_EQ(thrown_text([&] { w.frame->build_layout(&w.mode); }),
              "Unable to determine the correct preview screen mode");
    // The frame outlives the exception, so its members can still be read; a null member shows that
    // its step was not reached.
    Orvix_Primary_UI& f = *w.frame;
    EXPECT_NE(f.m_splitter, nullptr);
    EXPECT_NE(f.m_panel_preview_pane, nullptr);
    EXPECT_NE(f.m_panel_controls, nullptr);
    EXPECT_NE(f.m_button_connect, nullptr) << "the top bar exists";
    EXPECT_EQ(f.m_button_camera_group, nullptr) << "no group is built";
    EXPECT_EQ(f.m_menubar, nullptr);
    EXPECT_EQ(f.m_status_bar, nullptr);
  }
}

TEST_F(Main_Window_Test, TheControlColumnHoldsTheGroupsInOrderEachWithItsOwnButton) {
  Primary_Window w(0);
  Orvix_Primary_UI& f = *w.frame;
  struct Group {
    wxButton* button;
    int id;
    const char* title;
  };
  // Listed in the order of the sizer, not of the ids: index i is both the expected place in the
  // column and the sizer item compared with it below. A new group needs its row at the matching
  // place.
  const Group expected[] = {
      {f.m_button_profiles_group, 12008, "Controls: Capture Profiles"},
      {f.m_button_camera_group, 12000, "Controls: Camera"},
      {f.m_button_thermal_group, 12009, "Controls: Thermal"},
      {f.m_button_exposure_group, 12001, "Controls: Exposure"},
      {f.m_button_histogram_group, 12003, "Controls: Histogram"},
      {f.m_button_preview_group, 12002, "Controls: Preview Controls"},
      {f.m_button_main_group, 12004, "Controls: Main"},
      {f.m_button_colour_group, 12005, "Controls: Colour"},
      {f.m_button_misc_group, 12007, "Controls: MISC"},
  };
  // Fatal on a mismatch, because GetItem(i) below relies on an item for each row.
  ASSERT_EQ(f.m_sizer_control_column->GetItemCount(), std::size(expected));
  // Starts at -1 so that a first panel at y = 0 still passes the strict comparison.
  int last_y = -1;
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].title);
    const Group& g = expected[i];
    ASSERT_NE(g.button, nullptr);
    // Comparing only with earlier rows covers each pair once; two members pointing to the same
    // button would fail here.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(g.button, expected[j].button);
    wxWindow* panel = f.m_sizer_control_column->GetItem(i)->GetWindow();
    ASSERT_NE(panel, nullptr);
    // Ties the button to the item at the same index, so a group with the right id in the wrong
    // place fails.
    EXPECT_EQ(group_panel_of(g.button), panel);
    EXPECT_EQ(g.button->GetId(), g.id);
    EXPECT_EQ(g.button->GetLabel(), "<");
    EXPECT_EQ(tooltip_of(g.button), "Minimise");
    bool titled = false;
    // Only qvStaticText siblings of the button are compared; for other children the cast gives
    // null and `titled` stays as it was.
    for (wxWindow* child : g.button->GetParent()->GetChildren())
      if (auto* label = dynamic_cast<qvStaticText*>(child)) titled = label->GetLabel() == g.title;
    EXPECT_TRUE(titled);
    EXPECT_GT(panel->GetPosition().y, last_y) << "top to bottom";
    last_y = panel->GetPosition().y;
  }
  EXPECT_FALSE(find_control(&f, 12006)) << "12006 is not used";
  // An empty initialiser makes all nine entries false: every group starts expanded and without its
  // placeholder.
  EXPECT_EQ(f.m_group_minimised, (std::array<bool, 9>{}));
  EXPECT_EQ(f.m_group_placeholder_shown, (std::array<bool, 9>{}));
  ASSERT_NE(f.m_histogram, nullptr);
  EXPECT_EQ(group_panel_of(f.m_button_histogram_group), f.m_histogram->GetParent());
}

// The screen size is handed to Primary_Window, so the expected widths do not depend on the real
// display.
TEST_F(Main_Window_Test, TheStatusBarShowsSixFieldsSizedByTheScreen) {
  for (const wxSize screen : {wxSize(1920, 1080), wxSize(1280, 800)}) {
    SCOPED_TRACE(screen.GetWidth());
    Primary_Window w(0, true, screen);
    wxStatusBar* bar = w.frame->m_status_bar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(w.frame->GetStatusBar(), bar);
    EXPECT_EQ(bar->GetName(), "status_line");
    ASSERT_EQ(bar->GetFieldsCount(), 6);
    // The first five fields are fixed and add up to 200 + 60 + 80 + 90 + 130 = 560; the last takes
    // the rest, 1360 on the 1920 screen and 720 on the 1280 one. Changing a fixed width means
    // changing the 560 too.
    const int widths[] = {200, 60, 80, 90, 130, screen.GetWidth() - 560};
    const char* texts[] = {"CAMERA: Not Connected", "CORES:",           "FPS: N/A",
                           "DEPTH: N/A",            "CALIBRATION: NONE", "STATUS: Not Connected"};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(bar->GetStatusWidth(i), widths[i]) << i;
      EXPECT_EQ(bar->GetStatusStyle(i), wxSB_NORMAL) << i;
      EXPECT_EQ(narrow(bar->GetStatusText(i)), texts[i]) << i;
    }
    EXPECT_EQ(bar->GetFont().GetPointSize(), app_font_point_size(7));
  }
}

TEST_F(Main_Window_Test, TheStartSizeFollowsTheSavedSizeWhenItFitsTheScreen) {
  struct Case {
    const char* name;
    bool size_auto, maximised;
    int x, y;
    bool opens_maximised;  // asked to maximise; start_maximised is then left set
    wxSize size;           // otherwise the frame's size
  };
  // The limit lies between 1869 and 1870 in width and between 1029 and 1030 in height. With the
  // margin, 1870 + 50 = 1920 and 1030 + 50 = 1080, so a size that reaches the limit exactly
  // already counts as too large.
  const Case cases[] = {
      {"saved size not used", false, false, 1600, 900, false, wxSize(1150, 690)},
      {"saved size not used, even when maximised", false, true, 1600, 900, false,
       wxSize(1150, 690)},
      {"saved size used", true, false, 1600, 900, false, wxSize(1600, 900)},
      {"just inside the screen", true, false, 1869, 1029, false, wxSize(1869, 1029)},
      {"too wide by the 50-pixel margin", true, false, 1870, 900, true, {}},
      {"too high by the 50-pixel margin", true, false, 1600, 1030, true, {}},
      {"maximised", true, true, 800, 600, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Primary_Window w(0, false);
    w.settings.start_size_auto = c.size_auto;
    w.settings.start_maximised = c.maximised;
    w.settings.start_size_x = c.x;
    w.settings.start_size_y = c.y;
    w.build();
    if (c.opens_maximised) {
      // Without a window manager nothing maximises the frame here; it is at least not given
      // either of the sizes.
      EXPECT_TRUE(w.settings.start_maximised);
      EXPECT_NE(w.frame->GetSize(), wxSize(c.x, c.y));
      EXPECT_NE(w.frame->GetSize(), wxSize(1150, 690));
    } else {
      // In the second row the flag stays true although the frame opens at 1150 x 690: an unused
      // saved size leaves the setting alone.
      EXPECT_EQ(w.settings.start_maximised, c.maximised) << "left as it was";
      EXPECT_FALSE(w.frame->IsMaximized());
      EXPECT_EQ(w.frame->GetSize(), c.size);
    }
  }
}

TEST_F(Main_Window_Test, TheSashAndTheColumnWidthFollowTheFontSizeOrTheRememberedWidth) {
  struct Case {
    int32_t font_addition;
    bool remember;
    int32_t saved;
    int distance, min_width;
  };
  // Additions 0 to 3 each have their own distance, and 7 and -1 fall back to the values of 0. The
  // minimum width is 4 more than the font's distance, as in 356 and 360. A remembered width
  // replaces the distance only; the minimum still follows the font, so 520 goes with 425.
  const Case cases[] = {
      {0, false, 500, 356, 360}, {1, false, 500, 386, 390}, {2, false, 500, 396, 400},
      {3, false, 500, 421, 425}, {7, false, 500, 356, 360}, {-1, false, 500, 356, 360},
      {0, true, 500, 500, 360},  {3, true, 520, 520, 425},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font_addition << " remember " << c.remember);
    // Set before the window exists, because both the distance and the minimum are chosen during
    // the build.
    font_size_addition = c.font_addition;
    Primary_Window w(0, false);
    w.settings.auto_ctrl_group = c.remember;
    w.settings.control_area_size_x = c.saved;
    w.build();
    w.show();
    Orvix_Primary_UI& f = *w.frame;
    EXPECT_EQ(f.m_panel_controls->GetMinSize().GetWidth(), c.min_width);
    // Negative: measured from the right edge, so the column keeps its width.
    EXPECT_EQ(f.m_splitter->GetSashGravity(), 0.0);
    // The splitter's client width less everything up to and including the sash. Without a
    // remembered width the font's distance is already below the minimum, so 356 ends as 360; a
    // saved 500 gives 500 less the sash.
    const int right_pane = f.m_splitter->GetClientSize().GetWidth() -
                           f.m_splitter->GetSashPosition() - f.m_splitter->GetSashSize();
    EXPECT_EQ(f.m_panel_controls->GetSize().GetWidth(), right_pane);
    // The sash stands `distance` from the right edge unless the column's minimum holds it.
    EXPECT_EQ(right_pane, std::max(c.distance - f.m_splitter->GetSashSize(), c.min_width))
        << "sash position " << f.m_splitter->GetSashPosition();
  }
}

TEST_F(Main_Window_Test, EqualisingGivesEveryControlTheLargestMeasuredSize) {
  Primary_Window w(0);
  // The new controls become children of an existing parent, which destroys them with the window,
  // so the test deletes nothing.
  wxWindow* parent = w.frame->m_button_connect->GetParent();
  const wxFont font = load_app_font(12, wxFONTFAMILY_DEFAULT, false);
  auto* short_one = new wxButton(parent, wxID_ANY, "OK");
  auto* long_one = new wxButton(parent, wxID_ANY, "A considerably longer label");
  wxWindow* controls[] = {short_one, long_one};
  Orvix_Primary_UI::equalise_control_sizes(w.frame, controls, 2, font);
  int width = 0, height = 0;
  // The expected size is measured here with the same font, independently of the method under test.
  w.frame->GetTextExtent("A considerably longer label", &width, &height, nullptr, nullptr, &font);
  EXPECT_EQ(short_one->GetMinSize(), wxSize(width, height));
  EXPECT_EQ(long_one->GetMinSize(), wxSize(width, height));

  // Labels answer with their measured text; a count of 0 changes nothing.
  auto* a = new qvStaticText(parent, wxID_ANY, "A:", true);
  auto* b = new qvStaticText(parent, wxID_ANY, "Longer label:", true);
  a->set_font(font);
  b->set_font(font);
  // Read after set_font, so that a later difference can come only from the equalising calls.
  const wxSize a_before = a->GetMinSize();
  qvStaticText* labels[] = {a, b};
  Orvix_Primary_UI::equalise_label_sizes(labels, 0);
  EXPECT_EQ(a->GetMinSize(), a_before);
  Orvix_Primary_UI::equalise_label_sizes(labels, 2);
  EXPECT_EQ(a->GetMinSize(), b->GetMinSize());
  EXPECT_GT(a->GetMinSize().GetWidth(), a_before.GetWidth());
}

}  // namespace
