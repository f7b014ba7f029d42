// Orvix Capture
// The histogram's "calibration corrected" option follows the realtime calibration the main
// window switches on, on a running histogram over the simulated webcam's real stream; the
// restart flag the window shares with the histogram.

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/splitter.h>

#include <memory>
#include <string>

#include "Main_Window_Rig.h"
#include "app/Capture_State.h"
#include "display/Orvix_Histogram.h"
#include "sim/Sim_Render_Backend.h"
#include "ui/Primary_UI_Ids.h"

namespace calibration_histogram_test {
namespace {

using namespace main_window_rig;

class Main_Window_Calibration_Histogram : public Main_Window_Rig {
 protected:
  void SetUp() override {
    Main_Window_Rig::SetUp();
    // A skip or fatal failure in the base SetUp returns from that method alone, so it has to be
    // tested here before the window is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // The histogram draws into a recording backend: no display library is set up here.
    ASSERT_NE(window->m_histogram, nullptr);
    // This has to come before a camera is connected, because the histogram's engine is running
    // once the stream is, and it would otherwise have no recording backend to draw into.
    window->m_histogram->set_backend_factory([] {
      auto [record, backend] = make_sim_backend();
      record->set_surface({300, 130});
      return std::unique_ptr<Orvix::Render_Backend>(std::move(backend));
    });
  }
};

TEST_F(Main_Window_Calibration_Histogram, TheCorrectedOptionFollowsTheRealtimeCalibration) {
  connect_webcam();
  ASSERT_TRUE(streaming());
  UI__Orvix_Capture& w = *window;
  auto* corrected = control<wxCheckBox>(20004);
  ASSERT_NE(corrected, nullptr);
  const std::string own_tip = tooltip_of(corrected);
  // Both frames are marked as loaded without loading any, so the cases differ just in the ticks
  // and the target.
  w.calibration_flags.flat_loaded = true;
  w.calibration_flags.dark_loaded = true;
  wxMenuBar* bar = w.GetMenuBar();
  // A ticked flat with target 0 forces the option on and locks it, with or without the dark. The
  // dark alone with target 1 leaves the choice to the user, unticked at first. With neither, the
  // option is locked, unticked and has its own tooltip again, which shows that the earlier cases
  // leave nothing behind.
  const struct {
    bool flat, dark;
    int32_t target;
    int32_t mode;
    bool enabled, ticked;
    std::string tip;
  } cases[] = {
      {true, false, 0, 7, false, true,
       "Calibration Corrected Histogram.\n\nThis option is automatically activated when using full calibration."},
      {true, true, 0, 9, false, true,
       "Calibration Corrected Histogram.\n\nThis option is automatically activated when using full calibration."},
      {false, true, 1, 11, true, false,
       "Calibration Corrected Histogram.\n\nUse this option to enable or disable the calibration corrected "
       "histogram."},
      {false, false, 1, 6, false, false, own_tip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    w.calibration_flags.target = c.target;
    w.capture_state.histogram_enabled = false;
    bar->FindItem(Primary_Id::menu_apply_flat_live)->Enable(true);
    bar->FindItem(Primary_Id::menu_apply_dark_live)->Enable(true);
    bar->FindItem(Primary_Id::menu_apply_flat_live)->Check(c.flat);
    bar->FindItem(Primary_Id::menu_apply_dark_live)->Check(c.dark);
    // Setting the ticks in code sends no menu event. This single press makes the window work out
    // the mode from both ticks, so even the dark-only case goes through the flat entry.
    press(window, Primary_Id::menu_apply_flat_live, wxEVT_MENU);
    EXPECT_EQ(w.capture_state.calibration_mode.load(), c.mode);
    EXPECT_EQ(corrected->IsEnabled(), c.enabled);
    EXPECT_EQ(corrected->GetValue(), c.ticked);
    EXPECT_EQ(tooltip_of(corrected), c.tip);
  }
}

TEST_F(Main_Window_Calibration_Histogram, TheRestartFlagIsClearedByTheHistogramsStartAndByMaximising) {
  UI__Orvix_Capture& w = *window;
  // Raised before the connection, so finding it cleared afterwards ties that to the histogram's
  // start.
  w.m_histogram_restart_pending = true;
  connect_webcam();
  ASSERT_TRUE(streaming());
  ASSERT_NE(w.m_histogram->engine(), nullptr);
  EXPECT_FALSE(w.m_histogram_restart_pending);

  // Raised again, so the second check depends on the maximise event alone, which also sets how the
  // splitter shares out new space.
  w.m_histogram_restart_pending = true;
  wxMaximizeEvent maximised(w.GetId());
  maximised.SetEventObject(&w);
  w.ProcessWindowEvent(maximised);
  EXPECT_FALSE(w.m_histogram_restart_pending);
  EXPECT_DOUBLE_EQ(w.m_splitter->GetSashGravity(), 0.79);
}

}  // namespace
}  // namespace calibration_histogram_test
