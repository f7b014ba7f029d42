// The histogram panel with its real back ends under a real X display: SDL's software
// renderer in the plot panel's native window and OpenGL (Mesa's software rasteriser under
// Xvfb) on the canvas. For each plot mode the end of a run saves the plot; the saved PNG,
// read back with an independent reader, has column tops at the computed plot values, and a
// copy of each back end's image of each plot mode is kept.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Display_Test_Support.h"
#include "Histogram_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "camera/placeholder/Placeholder_Processors.h"
#include "display/Histogram_Engine.h"
#include "display/Orvix_Histogram.h"
#include "support/Scripted_Dialogs.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"

using namespace Orvix;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// 271 pixels: the SDL plot is 271 - 15 and the OpenGL plot 271 - 15 pixels wide, one pixel
// column per histogram column.
constexpr int panel_width = 271;

// The first row from the top whose pixel at column x has `component` (0 red, 1 green, 2 blue;
// -1 any) lit; -1 when none is.
int top_row(const cv::Mat& bgr, int x, int component) {
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
    const bool lit = component < 0 ? (p[0] | p[1] | p[2]) != 0 : p[2 - component] != 0;
    if (lit) return y;
  }
  return -1;
}

bool lit_near(const cv::Mat& bgr, int x, int row, int slack) {
  for (int y = std::max(row - slack, 0); y <= std::min(row + slack, bgr.rows - 1); ++y) {
    const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
    if (p[0] | p[1] | p[2]) return true;
  }
  return false;
}

class Histogram_Xvfb_Test : public ::testing::TestWithParam<bool> {
 protected:
  bool gl() const { return GetParam(); }

  void SetUp() override {
    if (!ensure_toolkit()) GTEST_SKIP() << "needs an X display";
    if (!gl() && !ensure_sdl_video()) GTEST_SKIP() << "SDL video is not available";
    settings.path = test_home() + "/data";
    settings.run_folder = "/2024-05-06";
    settings.prefix = "Jupiter";
    settings.extension = ".tif";
    settings.index = 42;
    settings.timestamp_toggle = false;
    fs::create_directories(settings.path + settings.run_folder);
    state.save_format = 4;  // TIFF: colour frames red first
    mode = gl() ? 1 : 0;
    window = new wxFrame(nullptr, wxID_ANY, "histogram", wxPoint(0, 0), wxDefaultSize);
    window->SetClientSize(panel_width, 260);
    panel = new Orvix_Histogram(window, &state, &settings, &mode, &restart_pending);
    window->Show();
    ASSERT_TRUE(pump_until([&] { return panel->IsShownOnScreen(); }));
    pump_events(100ms);
    processor.set_frame_size(block_frame_width, block_frame_height, 1);
    source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
    source.display_channels = 3;
    panel->set_camera(&source, &processor);
    panel->set_colour_mode(2);
  }

  void TearDown() override {
    if (panel) panel->stop();
    if (window) window->Destroy();
    pump_events(50ms);
  }

  void press_until(const std::string& label) {
    auto* button = static_cast<wxButton*>(panel->FindWindow(Orvix_Histogram::id_plot_mode_button));
    for (int n = 0; n < 4 && button->GetLabel() != label; ++n) {
      wxCommandEvent event(wxEVT_BUTTON, button->GetId());
      event.SetEventObject(button);
      button->GetEventHandler()->ProcessEvent(event);
    }
    ASSERT_EQ(button->GetLabel(), label);
  }

  // Saves the plot as at the end of a run and reads the image back.
  cv::Mat save(const std::string& artefact) {
    Histogram_Engine* engine = panel->engine();
    const int drawn = engine->shown().draws;
    EXPECT_TRUE(pump_until([&] { return engine->shown().draws >= drawn + 2; }));
    const std::string path =
        settings.path + settings.run_folder + "/Jupiter__000041__histogram.png";
    fs::remove(path);
    state.save_histogram = true;
    EXPECT_TRUE(pump_until([&] { return !state.save_histogram.load(); }));
    cv::Mat image = read_png_bgr(path);
    if (!image.empty() && !artefact.empty()) keep_artefact(path, artefact);
    return image;
  }

  std::vector<Dialog_Request> boxes() {
    std::vector<Dialog_Request> out;
    for (const auto& r : dialogs.requests())
      if (r.caption == "Histogram Error") out.push_back(r);
    return out;
  }

  Scripted_Dialogs dialogs;
  Capture_State state;
  User_Settings settings;
  std::atomic<int32_t> mode{0};
  bool restart_pending = true;  // the main window's flag of a restart still to come
  Test_Frame_Source source;
  tis_Processor processor;
  wxFrame* window = nullptr;
  Orvix_Histogram* panel = nullptr;
};

}  // namespace

TEST_P(Histogram_Xvfb_Test, EachPlotModeIsDrawnWithItsColumnTopsAtThePlotValues) {
  panel->restart();
  ASSERT_NE(panel->engine(), nullptr);
  ASSERT_TRUE(panel->engine()->started());
  const int width = panel->engine()->plot_width();
  EXPECT_EQ(width, gl() ? 256 : 271);
  const std::string back_end = gl() ? "opengl" : "sdl";
  // The rows a plot value lands on: OpenGL scales y by 0.99; SDL draws the value's row.
  auto row_of = [&](int value) { return gl() ? int(std::lround(value * 0.99)) : value; };
  const int slack = gl() ? 1 : 0;
  // OpenGL joins the tops of neighbouring columns: inside a block of 16 equal columns the top
  // is flat, so the last column of each block is left out there.
  auto checked = [&](int x) { return !gl() || (x % 16 != 15 && x < 255); };

  for (const char* label : {"Outline", "Mix", "Blend", "Fill"}) {
    SCOPED_TRACE(label);
    press_until(label);
    const cv::Mat image = save("histogram_" + back_end + "_" + label + ".png");
    ASSERT_FALSE(image.empty()) << "no image was saved";
    EXPECT_EQ(image.cols, width) << "plot_width x 130";
    EXPECT_EQ(image.rows, 130);
    const auto plots = panel->engine()->shown().plots;
    const std::string mode_name = label;
    int compared = 0;
    for (int x = 0; x < 256; ++x) {
      if (!checked(x)) continue;
      SCOPED_TRACE(testing::Message() << "column " << x);
      if (mode_name == "Mix" || mode_name == "Blend") {
        // Each channel shows in its own colour component from its top down.
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(top_row(image, x, c), row_of(plots[c][x]), slack) << "channel " << c;
      } else if (mode_name == "Fill") {
        const int top = std::min({plots[0][x], plots[1][x], plots[2][x]});
        ASSERT_NEAR(top_row(image, x, -1), row_of(top), slack);
      } else {
        for (int c = 0; c < 3; ++c)
          ASSERT_TRUE(lit_near(image, x, row_of(plots[c][x]), slack)) << "channel " << c;
      }
      ++compared;
    }
    EXPECT_GT(compared, 200);
    if (!gl()) {
      for (int x = 256; x < width; ++x)
        ASSERT_EQ(top_row(image, x, -1), -1) << "the strip right of the plot stays dark";
    }
  }

  // One channel filled: yellow luminance.
  auto* channels = static_cast<wxChoice*>(panel->FindWindow(Orvix_Histogram::id_channel_choice));
  channels->SetSelection(1);
  wxCommandEvent choice(wxEVT_CHOICE, channels->GetId());
  choice.SetInt(1);
  choice.SetEventObject(channels);
  channels->GetEventHandler()->ProcessEvent(choice);
  ASSERT_NE(panel->engine(), nullptr);
  press_until("Fill");
  const cv::Mat image = save("histogram_" + back_end + "_luminance_fill.png");
  ASSERT_FALSE(image.empty());
  const auto plot = panel->engine()->shown().plots[0];
  int compared = 0;
  for (int x = 0; x < 255; ++x) {
    if (plot[x] >= 129 || (gl() && (plot[x] != plot[x + 1] || (x > 0 && plot[x] != plot[x - 1]))))
      continue;
    const int top = top_row(image, x, -1);
    ASSERT_NEAR(top, row_of(plot[x]), slack) << x;
    const cv::Vec3b p = image.at<cv::Vec3b>(top + 1, x);
    EXPECT_EQ(p, (cv::Vec3b{0, 255, 255})) << "yellow at " << x;
    ++compared;
  }
  EXPECT_GT(compared, 20);
  EXPECT_EQ(settings.extension, ".tif") << "the capture extension is left alone";
  EXPECT_TRUE(boxes().empty());
}

TEST_P(Histogram_Xvfb_Test, ASecondStartReusesTheSurface) {
  panel->restart();
  ASSERT_NE(panel->engine(), nullptr);
  panel->restart();
  ASSERT_NE(panel->engine(), nullptr);
  EXPECT_TRUE(panel->engine()->started());
  press_until("Blend");
  EXPECT_FALSE(save("").empty());
  pump_events(100ms);
  EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, Histogram_Xvfb_Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGl" : "Sdl"; });
