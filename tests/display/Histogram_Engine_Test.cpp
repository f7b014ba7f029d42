// The histogram engine over the simulated drawing surface: its thread, the frame it fetches
// (missing, resized, refused), what each back end's rules draw in each plot mode, the plot
// width, every failure of the thread, and the image saved at the end of a run.

#include "display/Histogram_Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Display_Test_Support.h"
#include "Histogram_Test_Support.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "app/User_Settings.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"
#include "support/Test_Artefacts.h"
#include "support/Test_Home.h"
#include "support/Thrown_Text.h"

using namespace Orvix;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// `timeout` only guards a hang, within ctest's limit for a test.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 2min) {
  // The steady clock keeps a change of the system time from shortening or stretching the wait.
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is asked before the deadline, so one that comes true during the last sleep still
  // counts as met.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The linear plot value of `count` in a channel whose tallest column holds `tallest`.
int linear(int count, int tallest) { return int(double(tallest - count) / tallest * 130.0); }

// Holds what an engine works on: the capture state, the settings, the render mode, the event sink
// and the frame source, which it is given by address. A test calls make(), then the setters, then
// start(); before it makes another engine it has to end the thread, by stop() or by a join of its
// own.
class Histogram_Engine_Test : public ::testing::Test {
 protected:
  // One test calls this again between its rows to undo the changes a row made to the settings, so
  // it has to stay repeatable.
  void SetUp() override {
    ensure_toolkit();
    settings.path = test_home() + "/data";
    settings.run_folder = "/2024-05-06";
    settings.prefix = "Jupiter";
    settings.extension = ".ser";
    settings.index = 42;
    // Without a timestamp the name of the saved image can be told in advance from the prefix and
    // the index.
    settings.timestamp_toggle = false;
    // The image is saved into this folder. The row that needs a save to fail names another folder,
    // which is not created.
    fs::create_directories(settings.path + settings.run_folder);
    state.save_format = 3;  // SER: colour frames red first
  }
  // A failed ASSERT leaves the test body at once, perhaps with the thread still running. It must
  // be joined here: destroying a joinable std::thread ends the whole program.
  void TearDown() override { stop(); }

  // An engine over a new simulated surface, with the rules of render mode `gl`.
  void make(bool gl, int width = 271) {
    // Set before the engine is built, as the constructor is handed the address of this value.
    mode = gl ? 1 : 0;
    auto [r, backend] = make_sim_backend();
    record = r;
    record->set_surface({width, 130});
    // Runs before the engine exists, so a fault set here is already in place when the thread opens
    // the surface.
    if (prepare) prepare(*record);
    // The engine keeps working with the fixture's members from its own thread, so these must
    // outlive it; the join in stop() sees to that.
    engine = std::make_shared<Histogram_Engine>(&events, std::move(backend), &state, &settings,
                                                &mode, width);
  }

  // Configures the engine for the source's frame, starts the thread and waits until it is
  // up or has ended.
  void start(int width, int height, int channels, bool sixteen = false, int adc_bits = 8) {
    // The frame's size and format are handed over before the thread exists, so its set-up already
    // finds them.
    engine->configure(&source, width, height, channels, adc_bits, sixteen);
    // The lambda holds its own shared_ptr, so the engine lives until thread_main() returns even if
    // the fixture's pointer is replaced. Assigning to a std::thread that is still joinable would
    // end the program, hence the stop or join before each new start.
    thread = std::thread([e = engine] { e->thread_main(); });
    // Waiting for either outcome lets the failure tests go on at once when the thread ends in its
    // set-up. A failed ASSERT here leaves just this helper, not the test that called it.
    ASSERT_TRUE(wait_for([&] { return engine->started() || engine->ended(); }));
  }

  // Does nothing when no thread was started or it has been joined already, so TearDown can call it
  // after a test that stopped by itself. The engine object stays, and its last state can still be
  // read.
  void stop() {
    if (!thread.joinable()) return;
    engine->request_stop();
    thread.join();
  }

  // Waits for `n` more drawings.
  bool drawn(int n = 2) {
    // The target counts from the present number: at 7 drawings, n = 2 waits for the 9th. Two is
    // the default because the drawing under way may have begun before the change a test has just
    // made; the second began after it.
    const int target = engine->shown().draws + n;
    return wait_for([&] { return engine->shown().draws >= target; });
  }

  // The primitives of the newest presented drawing, once two more have been presented: the
  // test fails when they are not, as an older drawing would be read instead.
  std::vector<Sim_Primitive> last_primitives() {
    if (!record->wait_presents(2)) {
      ADD_FAILURE() << "the engine presented no two more drawings within the hang guard, so "
                       "the newest drawing cannot be told";
      // The empty list makes the size checks of the callers end the test before they index into
      // it.
      return {};
    }
    return record->last_frame().primitives;
  }

  Capture_State state;
  User_Settings settings;
  std::atomic<int32_t> mode{0};
  Event_Recorder events;
  Test_Frame_Source source;
  // Stays in force for each later make() until it is assigned again; an empty function means an
  // ordinary surface.
  std::function<void(Sim_Render_Record&)> prepare;
  // Shared with the simulated back end, so a test can set faults and read counts while the thread
  // draws, and still read them after it has ended.
  std::shared_ptr<Sim_Render_Record> record;
  std::shared_ptr<Histogram_Engine> engine;
  std::thread thread;
};

}  // namespace

TEST_F(Histogram_Engine_Test, TheFirstDrawingShowsTheFrameCountedAtOnce) {
  source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
  make(true);
  // Channel and scale are chosen before the start, so that the very first drawing has to show
  // them.
  engine->set_channel(channel_rgb);
  engine->set_scale(scale_linear_code);
  start(block_frame_width, block_frame_height, 3);
  ASSERT_TRUE(engine->started());
  ASSERT_TRUE(drawn(1));
  const auto shown = engine->shown();
  EXPECT_EQ(shown.channel, channel_rgb);
  // Each channel is scaled by its own tallest column. A count of 65 is plotted at 0, the top, in
  // the third channel, but at 30 in the other two: (85 - 65) / 85 * 130 = 30.58, cut to 30. An
  // empty column lies at 130, the baseline.
  const int tallest[3] = {85, 85, 65};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(shown.plots[c][i], linear(block_count(c, i), tallest[c])) << c << " " << i;
  EXPECT_FALSE(source.last_raw.load()) << "the stream's own frame, not the raw one";
  EXPECT_FALSE(state.histogram_new_data.load()) << "the fetch clears the flag";
  // Read after the flag was seen cleared, so no fetch is still due; a higher number after three
  // more drawings would mean a fetch without new data.
  const int fetched = source.calls8.load();
  ASSERT_TRUE(drawn(3));
  EXPECT_EQ(source.calls8.load(), fetched) << "without new data the plot is only redrawn";
  // Raising the flag is all a producer does to have the next frame fetched; the engine lowers it
  // again.
  state.histogram_new_data = true;
  ASSERT_TRUE(wait_for([&] { return source.calls8.load() > fetched; }));
}

TEST_F(Histogram_Engine_Test, EachRenderModeDrawsEachPlotModeByItsRules) {
  struct Row {
    bool gl;
    int channel;
    int plot_mode;
    Sim_Primitive::Kind kind;
    size_t primitives;
    size_t points;  // of the first primitive
    Blend blend;
    Colour first, second;
  };
  using K = Sim_Primitive::Kind;
  const Colour r{255, 0, 0, 255}, y{255, 255, 0, 255}, w{255, 255, 255, 255};
  // The OpenGL rules draw one shape per channel: filled, it has 512 points, a top and a bottom for
  // each of 256 columns; as an outline, 256 tops. The software rules fill with one two-point line
  // per column and channel, 3 * 256 = 768 for RGB, and outline with one list of points per
  // channel. Mode 0 draws like the outline. A single channel's outline under OpenGL keeps the kind
  // `triangles` but holds the tops alone.
  const Row rows[] = {
      {true, channel_rgb, plot_mode_fill, K::triangles, 3, 512, Blend::none, r, {0, 255, 0, 255}},
      {true, channel_rgb, plot_mode_outline, K::lines, 3, 256, Blend::none, r, {0, 255, 0, 255}},
      {true, channel_rgb, 0, K::lines, 3, 256, Blend::none, r, {0, 255, 0, 255}},
      {true, channel_rgb, plot_mode_mix, K::triangles, 3, 512, Blend::alpha, r, {0, 255, 0, 150}},
      {true, channel_rgb, plot_mode_blend, K::triangles, 3, 512, Blend::add, r, {0, 255, 0, 255}},
      {true, channel_luminance, plot_mode_fill, K::triangles, 1, 512, Blend::none, y, y},
      {true, channel_luminance, plot_mode_outline, K::triangles, 1, 256, Blend::none, y, y},
      {true, channel_rgb_average, plot_mode_blend, K::triangles, 1, 256, Blend::none, w, w},
      // The software renderer's plot is 271 - 15 = 256 pixels wide: one column a pixel.
      {false, channel_rgb, plot_mode_fill, K::lines, 3 * 256, 2, Blend::none, r, {0, 255, 0, 255}},
      {false, channel_rgb, plot_mode_outline, K::points, 3, 256, Blend::none, r, {0, 255, 0, 255}},
      {false, channel_rgb, 0, K::points, 3, 256, Blend::none, r, {0, 255, 0, 255}},
      {false, channel_rgb, plot_mode_mix, K::lines, 3 * 256, 2, Blend::alpha, r, {0, 255, 0, 150}},
      {false, channel_rgb, plot_mode_blend, K::lines, 3 * 256, 2, Blend::add, r, {0, 255, 0, 255}},
      {false, channel_luminance, plot_mode_fill, K::lines, 256, 2, Blend::none, y, y},
      {false, channel_luminance, plot_mode_outline, K::points, 1, 256, Blend::none, y, y},
      {false, channel_red, plot_mode_outline, K::points, 1, 256, Blend::none, r, r},
  };
  source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.gl ? "OpenGL" : "SDL") << " channel " << row.channel
                                    << " mode " << row.plot_mode);
    // Each row gets a new engine and surface, so no primitive or plot mode of the row before can
    // be mistaken for its own.
    make(row.gl);
    engine->set_channel(uint16_t(row.channel));
    start(block_frame_width, block_frame_height, 3);
    engine->set_plot_mode(row.plot_mode);  // while it runs: shown at the next drawing
    ASSERT_TRUE(drawn());
    const auto primitives = last_primitives();
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(primitives.size(), row.primitives);
    const Sim_Primitive& first = primitives[0];
    EXPECT_EQ(first.kind, row.kind);
    EXPECT_EQ(first.points.size(), row.points);
    EXPECT_EQ(first.blend, row.blend);
    EXPECT_EQ(first.colour, row.first);
    // With one primitive the index wraps to 0, so a single-channel row gives the same colour
    // twice; with more it is the second channel's.
    EXPECT_EQ(primitives[1 % primitives.size()].colour, row.second);
    // A row holds two colours, so the third channel of the mix is checked here. The alpha falls
    // from 255 over 150 to 127, so the channels drawn later let the earlier ones show through.
    if (row.channel == channel_rgb && row.plot_mode == plot_mode_mix) {
      EXPECT_EQ(primitives[2].colour, (Colour{0, 0, 255, 127}));
    }
    // Where the columns are: the column tops, closed at the bottom in the filled modes.
    const auto plots = engine->shown().plots;
    if (row.gl) {
      // 512 / 256 gives 2: tops at the even points and baseline points at the odd ones, so column
      // 40 is points 80 and 81. 256 / 256 gives 1: tops alone.
      const size_t step = row.points / 256;
      for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(first.points[i * step], (Point{float(i), float(plots[0][i])})) << i;
        if (step == 2) {
          ASSERT_EQ(first.points[i * 2 + 1], (Point{float(i), 130.0f})) << i;
        }
      }
    } else if (row.kind == K::lines) {
      // Column 40's line of the first channel: from its top to the baseline.
      const size_t stride = row.channel == channel_rgb ? 3 : 1;
      // The lines come column by column with the channels in turn inside each column, so in RGB
      // the first channel's line of column 40 is primitive 40 * 3 = 120.
      const Sim_Primitive& line = primitives[40 * stride];
      EXPECT_EQ(line.points[0], (Point{40.0f, float(plots[0][40])}));
      EXPECT_EQ(line.points[1], (Point{40.0f, 130.0f}));
    } else {
      for (int x = 0; x < 256; ++x)
        ASSERT_EQ(first.points[x], (Point{float(x), float(plots[0][x])}));
    }
    // The thread has to be joined before the next row replaces the engine and assigns a new
    // thread.
    stop();
  }
  // A thread that ends because it was asked to must not report a failure.
  EXPECT_TRUE(events.with_id(ID_HISTOGRAM_FATAL).empty());
}

TEST_F(Histogram_Engine_Test, TheOpenGlRulesSpanThePlotWidthAndFollowItsChanges) {
  source.set8(mono8_frame(64, 32), 64, 32, 1);
  make(true, 300);
  engine->set_channel(channel_single);
  EXPECT_EQ(engine->plot_width(), 285) << "the canvas form leaves 15 pixels";
  start(64, 32, 1);
  ASSERT_TRUE(drawn());
  ASSERT_FALSE(record->views().empty());
  EXPECT_EQ(record->views().back(), (Rect{0, 0, 285, 130}));
  engine->set_width(400);
  EXPECT_EQ(engine->plot_width(), 385);
  // The view is placed by the drawing thread, some time after set_width() has returned, so it has
  // to be waited for.
  ASSERT_TRUE(wait_for([&] { return record->views().back() == Rect{0, 0, 385, 130}; }));
  const size_t views = record->views().size();
  // The plot width, not the canvas width, is what counts as unchanged here: 15 is not taken off
  // again to give 370.
  engine->set_width(385);  // the width it already has: nothing happens
  EXPECT_EQ(engine->plot_width(), 385);
  ASSERT_TRUE(drawn());
  EXPECT_EQ(record->views().size(), views);
  // The canvas gets its size from the toolkit after the thread is up: the view, placed from
  // the canvas's top, is placed again.
  record->set_surface({400, 131});
  ASSERT_TRUE(wait_for([&] { return record->views().size() == views + 1; }));
  // Two more drawings with the count unchanged show that the view is not placed anew for each
  // drawing.
  ASSERT_TRUE(drawn());
  EXPECT_EQ(record->views().size(), views + 1) << "once per change";
}

TEST_F(Histogram_Engine_Test, TheSoftwareRulesResizeTheWindowOnTheDrawingThreadOnly) {
  source.set8(mono8_frame(64, 32), 64, 32, 1);
  make(false, 300);
  engine->set_channel(channel_single);
  // The outline is one list with a point per pixel column, so its length tells how wide the plot
  // is drawn.
  engine->set_plot_mode(plot_mode_outline);
  // Under the software rules plot_width() is the whole window. The 15 pixels come off when the
  // columns are drawn: 300 gives 285 points, and 500 gives 485 below.
  EXPECT_EQ(engine->plot_width(), 300);
  start(64, 32, 1);
  ASSERT_TRUE(drawn());
  EXPECT_TRUE(record->views().empty()) << "drawn in surface pixels";
  auto primitives = last_primitives();
  ASSERT_FALSE(primitives.empty());
  EXPECT_EQ(primitives[0].points.size(), 285u);
  engine->set_width(500);
  EXPECT_EQ(engine->plot_width(), 500);
  // set_width() changes the reported width at once, but the window is resized by the drawing
  // thread, so the test waits for the recorded resize before it looks at a drawing.
  ASSERT_TRUE(wait_for([&] { return !record->resizes().empty(); }));
  EXPECT_EQ(record->resizes().back(), (Size{500, 130}));
  ASSERT_TRUE(drawn());
  primitives = last_primitives();
  ASSERT_FALSE(primitives.empty());
  EXPECT_EQ(primitives[0].points.size(), 485u) << "the 256 columns over 485 pixels";
  stop();
  engine->set_width(320);  // the thread has ended: ignored
  EXPECT_EQ(engine->plot_width(), 500);
}

TEST_F(Histogram_Engine_Test, AMissingBufferIsLoggedOnceAndTheOldCopyCountedAgain) {
  for (bool sixteen : {false, true}) {
    SCOPED_TRACE(sixteen ? "16-bit" : "8-bit");
    // The source now has no buffer to hand out, neither in 8 nor in 16 bits.
    source.clear();
    // A new capture for each round, so that a line logged by the 8-bit engine is not counted for
    // the 16-bit one.
    Log_Capture log;
    make(false);
    engine->set_channel(channel_single);
    start(20, 10, 1, sixteen, 12);
    // The flag is lowered even when the fetch finds nothing, so every round is a new attempt; the
    // log must still hold a single line.
    for (int round = 0; round < 3; ++round) {
      state.histogram_new_data = true;
      ASSERT_TRUE(wait_for([&] { return !state.histogram_new_data.load(); }));
    }
    ASSERT_TRUE(drawn());
    const auto shown = engine->shown();
    EXPECT_EQ(shown.plots[0][0], 0) << "the all-zero copy: one full column at 0";
    EXPECT_EQ(shown.plots[0][1], 130);
    // The thread is joined before the log is taken, so it can add nothing afterwards.
    stop();
    const std::string line = std::string("[HISTOGRAM] ") + (sixteen ? "16-bit" : "8-bit") +
                             " buffer is null, histogram will not function";
    EXPECT_EQ(count_of(log.take(), line), 1u);
  }
}

TEST_F(Histogram_Engine_Test, AFrameOfNewSizeIsTakenWholeAndOneOfOtherChannelsRefused) {
  // All 100 pixels have the value 5, so column 5 is the tallest and lies at 0, while column 9 is
  // empty and lies at 130.
  source.set8(std::vector<uint8_t>(10 * 10, 5), 10, 10, 1);
  Log_Capture log;
  make(false);
  engine->set_channel(channel_single);
  engine->set_scale(scale_logarithmic_code);
  start(10, 10, 1);
  ASSERT_TRUE(drawn(1));
  EXPECT_EQ(engine->shown().plots[0][5], 0);
  EXPECT_EQ(engine->shown().plots[0][9], 130);

  // A larger frame: the copy grows with it; it is counted whole (log10(1 + 1000) against
  // log10(1 + 500) for value 9).
  std::vector<uint8_t> larger(40 * 25, 5);
  // Of the 1000 pixels 500 are now 9 and 500 stay 5. The two columns are equally tall, so both
  // have to reach 0.
  std::fill(larger.begin(), larger.begin() + 500, 9);
  source.set8(larger, 40, 25, 1);
  state.histogram_new_data = true;
  // Column 9 leaves the baseline once the larger frame has been counted, which tells the new plot
  // from the old.
  ASSERT_TRUE(wait_for([&] { return engine->shown().plots[0][9] < 130; }));
  ASSERT_TRUE(drawn());
  EXPECT_EQ(engine->shown().plots[0][9], 0);
  EXPECT_EQ(engine->shown().plots[0][5], 0);

  // Three samples a pixel for a single-channel start: refused, the old copy stays.
  source.set8(std::vector<uint8_t>(8 * 8 * 3, 200), 8, 8, 3);
  // The second round shows that a repeated refusal is not logged again.
  for (int round = 0; round < 2; ++round) {
    state.histogram_new_data = true;
    ASSERT_TRUE(wait_for([&] { return !state.histogram_new_data.load(); }));
  }
  ASSERT_TRUE(drawn());
  // Had the refused frame been counted, column 200 would be at 0 and column 9 back at 130.
  EXPECT_EQ(engine->shown().plots[0][200], 130);
  EXPECT_EQ(engine->shown().plots[0][9], 0);
  stop();
  const std::string text = log.take();
  EXPECT_EQ(count_of(text, "[HISTOGRAM] Frame size now 40x25"), 1u);
  EXPECT_EQ(count_of(text, "[HISTOGRAM] Frame of 8x8x3 not counted"), 1u) << "logged once";
}

TEST_F(Histogram_Engine_Test, ColourFramesOfTheBmpAndAviFormatsAreCountedBlueFirst) {
  std::vector<uint8_t> frame;
  // Every pixel is the bytes 10, 20, 30, so the column that the red plot fills tells which byte
  // was taken for red.
  for (int p = 0; p < 50; ++p) frame.insert(frame.end(), {10, 20, 30});
  source.set8(frame, 10, 5, 3);
  for (int format : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE(format);
    state.save_format = format;
    make(false);
    engine->set_channel(channel_red);
    start(10, 5, 3);
    ASSERT_TRUE(drawn());
    // All 50 pixels fall into one column, which is then the tallest and lies at 0. Formats 0 to 2
    // take the third byte, 30, as red; formats 3 and 6 take the first, 10.
    EXPECT_EQ(engine->shown().plots[0][format <= 2 ? 30 : 10], 0) << "the red sample";
    stop();
  }
}

TEST_F(Histogram_Engine_Test, SixteenBitFramesFoldByTheAdcDepthAndTheMapping) {
  // 4095 is the largest 12-bit sample, and the engine is started with an ADC depth of 12.
  source.set16(std::vector<uint16_t>(16 * 16, 4095), 16, 16, 1);
  for (int mapping : {0, 1}) {
    state.mapping_16bit = mapping;
    make(true);
    engine->set_channel(channel_single);
    start(16, 16, 1, true, 12);
    ASSERT_TRUE(drawn());
    // Mapping 0 scales by the ADC depth: 4095 / 16 gives column 255. Mapping 1 takes the upper
    // byte of the 16-bit sample: 4095 / 256 gives column 15.
    EXPECT_EQ(engine->shown().plots[0][mapping ? 15 : 255], 0);
    stop();
  }
}

TEST_F(Histogram_Engine_Test, EveryFailureOfTheThreadEndsItWithOneEvent) {
  struct Row {
    const char* name;
    bool gl;
    int channel;
    std::function<void(Sim_Render_Record&)> before;  // before the thread starts
    std::function<void(Sim_Render_Record&)> after;   // once it runs
    std::string text;
    // Whether the engine had come up before it failed; false for a failure in the set-up.
    bool started;
    // A line that the failing set-up step logs itself, besides the one of the failure path; null
    // when none is expected.
    const char* log_line;
  };
  const Row rows[] = {
      {"software window", false, channel_single,
       [](Sim_Render_Record& r) {
         r.fail_open = true;
         r.error = "Couldn't find matching render driver";
       },
       nullptr, "Couldn't find matching render driver", false, nullptr},
      {"context", true, channel_single, [](Sim_Render_Record& r) { r.fail_open = true; }, nullptr,
       "Unable to set the current gl context", false,
       "[HISTOGRAM] Unable to set current gl context"},
      {"first swap", true, channel_single, [](Sim_Render_Record& r) { r.fail_present = true; },
       nullptr, "Unable to swap gl buffers", false, "[HISTOGRAM] Unable to swap gl buffers"},
      {"channel code", false, 9, nullptr, nullptr, "Memory Allocation Error", false,
       "[HISTOGRAM] Memory Allocation Error"},
      {"swap while running", true, channel_single, nullptr,
       [](Sim_Render_Record& r) { r.fail_present = true; },
       "Unable to swap GL buffers in the histogram thread", true, nullptr},
      {"present while running", false, channel_single, nullptr,
       [](Sim_Render_Record& r) { r.fail_present = true; }, "Graph Render Error: simulated failure",
       true, nullptr},
      {"clear", false, channel_single, nullptr, [](Sim_Render_Record& r) { r.fail_clear = true; },
       "Graph Render Error: simulated failure", true, nullptr},
      {"plot", false, channel_rgb, nullptr, [](Sim_Render_Record& r) { r.fail_draw = true; },
       "Graph Plot Error: simulated failure", true, nullptr},
  };
  source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous thread has been joined, so the recorder can be emptied here, and the count
    // below belongs to this row.
    events.got.clear();
    // Rows without a `before` assign an empty function, which also takes away the fault of an
    // earlier row.
    prepare = row.before;
    Log_Capture log;
    make(row.gl);
    engine->set_channel(uint16_t(row.channel));
    start(block_frame_width, block_frame_height, 3);
    EXPECT_EQ(engine->started(), row.started);
    // The fault appears while the loop is running, so the next drawing that reaches the faulty
    // step has to end the thread.
    if (row.after) row.after(*record);
    ASSERT_TRUE(wait_for([&] { return engine->ended(); }));
    // The thread ended without a stop request; the join makes sure that its events and log lines
    // are complete before they are read, and allows the next start.
    thread.join();
    EXPECT_FALSE(engine->running());
    EXPECT_GE(record->closes.load(), 1) << "the drawing objects are released";
    const auto fatal = events.with_id(ID_HISTOGRAM_FATAL);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].text, row.text);
    const std::string text = log.take();
    // The failure path logs the text; some set-up steps log their own line first, which may
    // read the same.
    const std::string failure_line = "[HISTOGRAM] " + row.text;
    // For the first swap both lines read the same, so that line is expected twice. For the context
    // they differ by one word, "set the current" against "set current", so each is expected once.
    const bool same = row.log_line && failure_line == row.log_line;
    EXPECT_EQ(count_of(text, failure_line), same ? 2u : 1u);
    if (row.log_line && !same) {
      EXPECT_EQ(count_of(text, row.log_line), 1u);
    }
    EXPECT_EQ(count_of(text, "[HISTOGRAM] Memory Deallocated"), 1u);
  }
  prepare = nullptr;
}

TEST_F(Histogram_Engine_Test, TheSoftwareFormNeedsAWindow) {
  // The constructor itself throws on a window id of 0, so the caller learns of it before there is
  // a thread.
  EXPECT_EQ(thrown_text(
                [&] { Histogram_Engine e(&events, 0ul, &state, &settings, &mode, nullptr, 300); }),
            "Histogram XID is null");
}

TEST_F(Histogram_Engine_Test, TheEndOfARunSavesThePlotBesideTheRunsFiles) {
  source.set8(block_frame_rgb(), block_frame_width, block_frame_height, 3);
  for (bool gl : {false, true}) {
    SCOPED_TRACE(gl ? "OpenGL rules" : "software rules");
    make(gl);
    engine->set_channel(channel_rgb);
    engine->set_plot_mode(plot_mode_blend);
    start(block_frame_width, block_frame_height, 3);
    ASSERT_TRUE(drawn());
    // The name carries the index less one, 42 giving 000041, while the setting itself stays at 42.
    const std::string path =
        settings.path + settings.run_folder + "/Jupiter__000041__histogram.png";
    // Both passes save under the same name, so a file left by the first would make the second pass
    // without a save.
    fs::remove(path);
    const int before = record->read_backs_before_present.load();
    state.save_histogram = true;
    // The flag may go down only after the attempt to save is over, as the file is looked for
    // straight afterwards.
    ASSERT_TRUE(wait_for([&] { return !state.save_histogram.load(); }));
    EXPECT_EQ(record->read_backs_before_present.load(), before + 1) << "read before presenting";
    ASSERT_TRUE(fs::exists(path));
    const cv::Mat image = read_png_bgr(path);
    // The OpenGL image is as wide as its plot, 271 - 15 = 256; the software image is the whole
    // window.
    EXPECT_EQ(image.cols, gl ? 256 : 271) << "plot_width wide";
    EXPECT_EQ(image.rows, 130);
    EXPECT_EQ(settings.extension, ".ser") << "the shared extension is left alone";
    EXPECT_EQ(settings.index, 42);
    if (!gl) {
      // The simulated surface paints lines: the red column 100 starts at its plot value.
      const int top = engine->shown().plots[0][100];
      EXPECT_EQ(image.at<cv::Vec3b>(top, 100)[2], 255);
      // Element 2 of a BGR pixel is red, and the pixel above the top must have none. This needs a
      // column 100 that is not the tallest: with a top of 0 the row would be -1.
      EXPECT_EQ(image.at<cv::Vec3b>(top - 1, 100)[2], 0);
      keep_artefact(path, "histogram_saved_simulated.png");
    }
    stop();
  }
  EXPECT_TRUE(events.with_id(ID_HISTOGRAM_SAVE_ERROR).empty());
}

TEST_F(Histogram_Engine_Test, AFailedSaveIsReportedAndTheHistogramGoesOn) {
  source.set8(mono8_frame(32, 32), 32, 32, 1);
  struct Row {
    const char* name;
    std::function<void(User_Settings&)> settings_change;  // before the start: shared unlocked
    std::function<void(Sim_Render_Record&)> surface_change;
    const char* text;
  };
  const Row rows[] = {
      {"no run folder", [](User_Settings& s) { s.run_folder = "/missing"; }, nullptr,
       "writing PNG file"},
      {"no read-back", nullptr, [](Sim_Render_Record& r) { r.fail_read = true; },
       "Unable to read the plot back"},
      {"a prefix that leaves the folder", [](User_Settings& s) { s.prefix = "../x"; }, nullptr,
       "cannot be used"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Puts back the run folder and the prefix changed by the row before; its thread has been
    // joined, so nobody else is reading them.
    SetUp();
    if (row.settings_change) row.settings_change(settings);
    // An empty function for the other rows removes the read-back fault again.
    prepare = row.surface_change;
    events.got.clear();
    Log_Capture log;
    make(false);
    engine->set_channel(channel_single);
    start(32, 32, 1);
    state.save_histogram = true;
    // The request is dropped even though the save failed; otherwise each drawing would try again
    // and more than one error would arrive.
    ASSERT_TRUE(wait_for([&] { return !state.save_histogram.load(); }));
    ASSERT_TRUE(drawn(3)) << "the loop goes on";
    EXPECT_TRUE(engine->running());
    stop();
    const auto errors = events.with_id(ID_HISTOGRAM_SAVE_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find(row.text), std::string::npos) << errors[0].text;
    EXPECT_TRUE(events.with_id(ID_HISTOGRAM_FATAL).empty());
    EXPECT_EQ(count_of(log.take(), "[HISTOGRAM] Unable to save histogram: " + errors[0].text), 1u);
    EXPECT_EQ(settings.extension, ".ser");
  }
  prepare = nullptr;
}
