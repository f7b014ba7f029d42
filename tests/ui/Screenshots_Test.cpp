// Screenshots of the main window under Xvfb in both preview modes, as built and with each
// lock applied, kept as PNG files for a reviewer (ORVIX_TEST_ARTEFACTS). Each is read back
// with libpng; a lock must change what the window shows.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <chrono>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Ui_Test_Support.h"
#include "support/Png_Read.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

namespace {

// One state to photograph. `name` becomes part of a file name and of a test name, so it may hold
// only letters, digits and underscores; `apply` gets a window that is already built, filled and
// shown.
struct Lock {
  const char* name;
  std::function<void(Primary_Window&)> apply;
};

// A test parameter is an index into this table and the instantiation counts its rows, so a new row
// is tested in both preview modes without another edit.
const Lock locks[] = {
    {"capture_controls_disabled",
     [](Primary_Window& w) { w.frame->set_capture_controls_enabled(false, 0); }},
    {"connection_controls_disabled",
     [](Primary_Window& w) { w.frame->set_connection_controls_enabled(false); }},
    {"capture_dialog_lock",
     [](Primary_Window& w) {
       // Sets the flag without opening a dialog, so the picture shows the lock alone.
       w.frame->m_capture_dialog_open = true;
       w.frame->update_control_locks();
     }},
    {"integration_lock",
     [](Primary_Window& w) {
       // Index 2 is "x4" in the list that fill_fixed_choices appends, so the choices must be
       // filled before this lock is applied.
       w.frame->m_choice_frame_integration->SetSelection(2);
       w.state.integrating = true;
       w.frame->update_control_locks();
       w.frame->update_transform_coefficient_controls();
     }},
    {"exposing_lock", [](Primary_Window& w) { w.frame->lock_controls_while_exposing(false); }},
    {"empty_groups_collapsed",
     [](Primary_Window& w) {
       w.frame->collapse_empty_groups();
       w.frame->Layout();
     }},
};

// Fills the fixed choices as the main window's set-up does, so that the pictures read as the
// user first sees the window.
void fill_fixed_choices(Orvix_Primary_UI& f) {
  // Appends without clearing, so this is for a fresh frame: a second call would double every list.
  auto fill = [](wxChoice* choice, std::initializer_list<const char*> items, int selected) {
    for (const char* s : items) choice->Append(s);
    choice->SetSelection(selected);
  };
  fill(f.m_choice_display_scale,
       {"FIT", "25%", "50%", "75%", "100%", "150%", "200%", "250%", "300%"}, 0);
  fill(f.m_choice_frame_integration,
       {"NONE", "x2", "x4", "x8", "x10", "x15", "x20", "x50", "x100", "x150", "x200", "x250"}, 0);
  fill(f.m_choice_display_transform, {"Clipping", "LINEAR", "ArcSinH", "ArcSinH of the ArcSinH"},
       1);
  fill(f.m_choice_exposure_mode, {"Frame Mode (Trigger)", "Video Mode"}, 1);
  fill(f.m_choice_16bit_mapping, {"Map to Lower", "Map to Upper"}, 1);
  fill(f.m_choice_cooler_update, {"1 second", "5 seconds", "10 seconds", "30 seconds"}, 2);
  // SetSelection sends no event, so the controls that depend on a choice are brought up to date by
  // hand.
  f.update_transform_coefficient_controls();
}

// How many pixels of two same-sized RGB images differ.
size_t differing_pixels(const Png_Pixels& a, const Png_Pixels& b) {
  // Sample counts that differ give the largest value, which no count of pixels reaches.
  if (a.samples.size() != b.samples.size()) return SIZE_MAX;
  size_t n = 0;
  // Steps by whole pixels and counts a pixel once however many of its samples differ: (10, 20, 30)
  // against (11, 20, 31) adds 1.
  for (size_t i = 0; i + 2 < a.samples.size(); i += 3)
    n += a.samples[i] != b.samples[i] || a.samples[i + 1] != b.samples[i + 1] ||
         a.samples[i + 2] != b.samples[i + 2];
  return n;
}

// Parameters: the preview mode and a lock (-1: the window as built).
class Screenshots_Test : public ::testing::TestWithParam<std::tuple<int32_t, int>> {
 protected:
  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
  }
  int32_t mode() const { return std::get<0>(GetParam()); }

  // One screenshot per page of the control column, scrolled from the top; kept when `keep`.
  std::vector<Png_Pixels> take_pages(Primary_Window& w, const std::string& what, bool keep) {
    wxScrolledWindow* column = w.frame->m_panel_controls;
    // At least 1: with a height of 0 the loop below would never advance.
    const int page = std::max(1, column->GetClientSize().GetHeight());
    const int total = column->GetVirtualSize().GetHeight();
    std::vector<Png_Pixels> pages;
    // The test for 0 gives one picture even of an empty column. With a page of 600 and a total of
    // 1500, the tops asked for are 0, 600 and 1200.
    for (int top = 0; top == 0 || top < total; top += page) {
      column->Scroll(0, top);
      pump_events(std::chrono::milliseconds(20));
      const size_t n = pages.size() + 1;
      pages.push_back(take(w, n == 1 ? what : what + "_column_" + std::to_string(n), keep));
    }
    column->Scroll(0, 0);
    return pages;
  }

  // Takes and reads back one screenshot.
  Png_Pixels take(Primary_Window& w, const std::string& what, bool keep) {
    const std::string name =
        std::string("main_window_") + (mode() == 1 ? "opengl_" : "sdl_") + what + ".png";
    // The file is written to the test home in any case, since it is read back from there; `keep`
    // decides only whether it is also handed on as an artefact.
    const std::string path = test_home() + "/" + name;
    // EXPECT, not ASSERT, here and below: a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(save_screenshot(w.frame, path)) << name;
    Png_Pixels png = read_png(path);
    EXPECT_EQ(png.width, uint32_t(w.frame->GetSize().GetWidth())) << name;
    EXPECT_EQ(png.height, uint32_t(w.frame->GetSize().GetHeight())) << name;
    EXPECT_EQ(png.channels, 3) << name;
    if (keep) keep_artefact(path, name);
    return png;
  }

  // The frame lives only for this call. What comes back is plain pixels, so a test can build its
  // locked window after the reference window has been told to go.
  std::vector<Png_Pixels> as_built(bool keep) {
    Primary_Window w(mode());
    fill_fixed_choices(*w.frame);
    return take_pages(w, "as_built", keep);
  }

  // Lives as long as the fixture, so it is in place before the first frame is made and outlasts
  // the last one.
  Scripted_Dialogs dialogs;
};

// A lock is judged against an unlocked window built and filled the same way in the same test, so
// the two sets of pictures differ by what the lock does.
TEST_P(Screenshots_Test, TheWindowIsDrawnAsBuiltOrWithTheLockShowing) {
  const int lock_index = std::get<1>(GetParam());
  // Only the as-built case keeps these pictures; the lock cases take them again just to compare.
  const std::vector<Png_Pixels> built_pages = as_built(lock_index < 0);
  ASSERT_GE(built_pages.size(), 3u) << "the control column is taller than the window";
  const Png_Pixels& built = built_pages.front();
  ASSERT_GT(built.width, 0u);
  if (lock_index < 0) {
    // Not one flat colour: the widgets are drawn.
    size_t unlike_first = 0;
    for (size_t i = 0; i + 2 < built.samples.size(); i += 3)
      unlike_first += built.samples[i] != built.samples[0] ||
                      built.samples[i + 1] != built.samples[1] ||
                      built.samples[i + 2] != built.samples[2];
    // More than one pixel in twenty must differ from the top left one: in a picture of 1000 by
    // 800, over 40000.
    EXPECT_GT(unlike_first, size_t(built.width) * built.height / 20);
    return;
  }
  const Lock& lock = locks[lock_index];
  Primary_Window locked(mode());
  fill_fixed_choices(*locked.frame);
  lock.apply(locked);
  const std::vector<Png_Pixels> pages = take_pages(locked, lock.name, true);
  // Pages are paired by index below, so a different count has to stop the test before one list is
  // read past its end.
  ASSERT_EQ(pages.size(), built_pages.size());
  size_t differing = 0;
  for (size_t i = 0; i < pages.size(); ++i) differing += differing_pixels(built_pages[i], pages[i]);
  EXPECT_GT(differing, 0u) << "the lock shows";
}

// Range leaves out its end, so the second parameter runs from -1 to the last lock: six locks and
// the as-built state in two modes make 14 tests.
INSTANTIATE_TEST_SUITE_P(
    PreviewModes, Screenshots_Test,
    ::testing::Combine(::testing::Values(0, 1),
                       ::testing::Range(-1, int(std::size(locks)))),
    [](const ::testing::TestParamInfo<std::tuple<int32_t, int>>& info) {
      const int lock = std::get<1>(info.param);
      return std::string(std::get<0>(info.param) == 1 ? "opengl_" : "sdl_") +
             (lock < 0 ? std::string("as_built") : std::string(locks[lock].name));
    });

}  // namespace
