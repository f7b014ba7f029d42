// The preview screen over the simulated drawing surface: construction and its failures, the
// hand-off from the capture thread, messages, the renderers' iteration (failures, markers,
// integration, scale and pan) and the frame copies.

#include "display/Preview_Screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "Display_Test_Support.h"
#include "app/App_Font.h"
#include "app/Capture_State.h"
#include "app/Ovx_SendEvent.h"
#include "display/Preview_Core.h"
#include "engine/Calibration_Engine.h"
#include "engine/Frame_Integration.h"
#include "engine/Pixel_Lookup_Tables.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"
#include "support/Thrown_Text.h"

using namespace Orvix;
using namespace std::chrono_literals;

namespace {

constexpr int frame_image = Preview_Core::frame_image;
constexpr int marker_image = Preview_Core::marker_image;

// The four-byte pixels expected on the surface for a mono frame: the sample repeated in three
// components, then an opaque alpha of 255.
std::vector<uint8_t> grey_display(const std::vector<uint8_t>& mono) {
  std::vector<uint8_t> out(mono.size() * 4);
  for (size_t p = 0; p < mono.size(); ++p) {
    out[p * 4] = out[p * 4 + 1] = out[p * 4 + 2] = mono[p];
    out[p * 4 + 3] = 255;
  }
  return out;
}

// Keeps the component order of the input and only adds the opaque alpha, so it suits frames that
// reach the display without a swap or a balance.
std::vector<uint8_t> colour_display(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out(rgb.size() / 3 * 4);
  for (size_t p = 0; p < rgb.size() / 3; ++p) {
    out[p * 4] = rgb[p * 3];
    out[p * 4 + 1] = rgb[p * 3 + 1];
    out[p * 4 + 2] = rgb[p * 3 + 2];
    out[p * 4 + 3] = 255;
  }
  return out;
}

// Matches the whole text, not a part of it, so "Integrating: 1" is not found in "Integrating: 10".
bool has_text(const Sim_Frame& frame, const std::string& text) {
  for (const auto& t : frame.texts)
    if (t.text == text) return true;
  return false;
}

// Owns everything the screen is given by address, so these members outlive a screen held by a test
// body. A test sets `prepare`, `mode` and `state` first, calls make(), and then watches the
// display thread's work through `record`.
class Preview_Screen_Test : public ::testing::Test {
 protected:
  void SetUp() override { ensure_toolkit(); }

  // Defaults describe an 8-bit mono camera with a 12-bit ADC. The state, the mode, the tables and
  // the two engine pointers go in by address, so a test can change them while the screen runs.
  Preview_Screen_Params params(int width, int height, int depth = 8, bool colour = false) {
    Preview_Screen_Params p;
    p.capture_state = &state;
    p.frame_integration = &integration;
    p.calibration = &calibration;
    p.preview_mode = &mode;
    p.lookup_tables = &tables;
    p.native_window = 1;  // only checked for being set: the surface is simulated
    p.event_target = &events;
    p.frame_width = uint16_t(width);
    p.frame_height = uint16_t(height);
    p.camera_kind = 1;
    p.bit_depth = uint16_t(depth);
    p.colour_format = colour;
    p.adc_bits = 12;
    p.font_path = "/nowhere/overlay.ttf";
    return p;
  }

  // The faults are applied before the constructor runs, because the display thread opens the
  // surface while the constructor waits for it. The record is shared with the backend and stays
  // readable after the screen is gone or its constructor has thrown.
  std::unique_ptr<Preview_Screen> make(Preview_Screen_Params p) {
    auto [r, backend] = make_sim_backend();
    record = r;
    prepare(*record);
    return std::make_unique<Preview_Screen>(std::move(p), std::move(backend));
  }

  // Faults to switch on before the screen starts.
  std::function<void(Sim_Render_Record&)> prepare = [](Sim_Render_Record&) {};

  // `timeout` only guards a hang, within ctest's limit for a test.
  bool shows(const std::vector<uint8_t>& expected, std::chrono::milliseconds timeout = 2min) {
    // Compares the whole image byte for byte, alpha and size included. An image that does not
    // exist yet counts as no match, so the wait simply goes on.
    return record->wait_until(
        [&](const Sim_Render_Record& r) {
          const auto at = r.images.find(frame_image);
          return at != r.images.end() && at->second.pixels == expected;
        },
        timeout);
  }

  Capture_State state;
  // 0 takes the SDL path and 1 the OpenGL path. Tests that need OpenGL set it before make().
  std::atomic<int32_t> mode{0};
  // Null unless a test publishes its own object here; that object has to live until the screen has
  // stopped or the pointer is cleared.
  std::atomic<Frame_Integration*> integration{nullptr};
  std::atomic<Calibration_Engine*> calibration{nullptr};
  Pixel_Lookup_Tables tables = Pixel_Lookup_Tables::build();
  Event_Recorder events;
  std::shared_ptr<Sim_Render_Record> record;
};

}  // namespace

TEST_F(Preview_Screen_Test, ConstructionWaitsForTheDisplayThreadAndShowsFramesOpaque) {
  Log_Capture log;
  auto screen = make(params(16, 8));
  // Read without a wait: the count is already there because the constructor returns only after the
  // thread's set-up.
  EXPECT_GE(record->opens.load(), 1) << "the thread set itself up before the constructor returned";
  const auto frame = mono8_frame(16, 8);
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(frame)));
  const Sim_Frame last = record->last_frame();
  ASSERT_FALSE(last.images.empty());
  EXPECT_EQ(last.images[0].blend, Blend::none) << "the frame never draws transparent";
  EXPECT_EQ(last.images[0].dest, (Rect{0, 0, 16, 8}));
  // stop() ends the display thread and reset() then writes the destructor's line, so both come
  // before the log is taken.
  screen->stop();
  screen.reset();
  const std::string text = log.take();
  EXPECT_NE(text.find("[PREVIEW] Will operate in software rendering mode"), std::string::npos);
  EXPECT_NE(
      text.find("[PREVIEW] Preview screen parameters: 16x8 | ADC 12 | Bitness 8 | Camera type 1"),
      std::string::npos);
  EXPECT_NE(text.find("[PREVIEW] Constructed Preview Screen"), std::string::npos);
  EXPECT_NE(text.find("[PREVIEW] Preview Screen destroyed "), std::string::npos);
  EXPECT_EQ(record->closes.load(), 1);
}

TEST_F(Preview_Screen_Test, SdlPathWithoutANativeWindowThrowsBeforeAnyThread) {
  auto p = params(16, 8);
  // The value 0 stands for a missing window and is refused on the SDL path, which `mode` selects
  // by default.
  p.native_window = 0;
  const std::string text = thrown_text([&] { make(p); });
  EXPECT_EQ(text,
            "Preview XID is null.\n\nIf you are using Wayland; try logging out and log back in "
            "using xorg.");
  // No open was attempted, so the check comes before the surface is touched.
  EXPECT_EQ(record->opens.load(), 0);
}

TEST_F(Preview_Screen_Test, AFailedSetUpThrowsTheThreadsReason) {
  prepare = [](Sim_Render_Record& r) {
    r.fail_open = true;
    r.error = "no such window";
  };
  EXPECT_EQ(thrown_text([&] { make(params(16, 8)); }), "no such window");
  // The same fault and error text stay in force, but the OpenGL path reports its own fixed message
  // instead of the backend's reason.
  mode = 1;
  EXPECT_EQ(thrown_text([&] { make(params(16, 8)); }),
            "DISPLAY: Unable to set the current GL context for the main preview display");
  // Opening succeeds here and creating an image fails. Each make() takes a record of its own, so
  // the earlier "no such window" does not carry over.
  prepare = [](Sim_Render_Record& r) { r.fail_create = true; };
  mode = 0;
  EXPECT_EQ(thrown_text([&] { make(params(16, 8)); }), "simulated failure") << "no first texture";
}

TEST_F(Preview_Screen_Test, AStartThatHangsEndsTheWaitWithTheDisplayError) {
  // The backend is held inside its open, so the display thread cannot report either success or
  // failure and only the 300 ms limit ends the constructor's wait.
  prepare = [](Sim_Render_Record& r) { r.hold_open = true; };
  auto p = params(16, 8);
  p.start_timeout_ms = 300;
  const std::string text = thrown_text([&] { make(p); });
  EXPECT_NE(text.find("did not respond"), std::string::npos) << text;
  // The same text travels both ways, once as the exception and once as an event for the main
  // window.
  const auto errors = events.with_id(ID_PREVIEW_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, text);
  // The display that finally answers finds itself left behind and ends cleanly.
  record->hold_open = false;
  // The constructor has already thrown, so no screen is left to stop the thread. Seeing the
  // backend destroyed shows that the late thread released it by itself, and it presented nothing.
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) { return r.destroyed.load(); }));
  EXPECT_EQ(record->presents.load(), 0);
}

TEST_F(Preview_Screen_Test, AFrameOfferedWhileTheDisplayIsBusyIsDroppedAtOnce) {
  auto screen = make(params(16, 8));
  // Waits for a first present so that the hold below catches a thread that is already running its
  // loop.
  ASSERT_TRUE(record->wait_presents(1));
  // The display thread is stuck in its present: nothing it holds is locked there.
  record->hold_present = true;
  // Only once the thread is inside the held present is it certain that it cannot pick up the
  // frames offered next.
  ASSERT_TRUE(
      record->wait_until([](const Sim_Render_Record& r) { return r.inside_present.load(); }));

  const auto first = mono8_frame(16, 8);
  const std::vector<uint8_t> second(16 * 8, 7), third(16 * 8, 200);
  screen->load_frame8(first.data(), 1, 8, 0, 0);  // copied: the copy waits for conversion
  // Offered from another thread so that a call that blocks makes the wait below time out instead
  // of hanging the test body.
  auto offer =
      std::async(std::launch::async, [&] { screen->load_frame8(second.data(), 1, 8, 0, 0); });
  EXPECT_EQ(offer.wait_for(2min), std::future_status::ready)
      << "the capture thread must not wait on the display";
  record->hold_present = false;  // before the join: frees an offer that did wait
  offer.get();

  ASSERT_TRUE(shows(grey_display(first)));
  ASSERT_TRUE(record->wait_presents(3));
  // The image is looked at again after the presents, since a second frame that had been queued
  // rather than dropped would have replaced the first by then.
  EXPECT_EQ(record->image(frame_image).pixels, grey_display(first)) << "the busy frame was dropped";
  // A later frame gets through, so dropping one does not leave the hand-off blocked.
  screen->load_frame8(third.data(), 1, 8, 0, 0);
  EXPECT_TRUE(shows(grey_display(third)));
}

TEST_F(Preview_Screen_Test, MessagesEndOnTheNextFrameOrAfterTheirDuration) {
  auto screen = make(params(640, 480));
  // The check for an empty list is needed only here: once a frame has been presented, the later
  // conditions can use back() directly.
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    return !r.presented.empty() && has_text(r.presented.back(), "Initialising, please wait...");
  })) << "the start-up message";

  // A duration of -1 ties the message to the next frame instead of to the clock.
  screen->show_message("until the next frame", 1, -1);
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    for (const auto& t : r.presented.back().texts)
      if (t.text == "until the next frame") return t.x == 10 && t.y == 450;
    return false;
  })) << "kind 1 starts at (10, height - 30)";
  const auto frame = mono8_frame(640, 480);
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    return !has_text(r.presented.back(), "until the next frame");
  })) << "a processed frame ends it";

  screen->show_message("cleared by the capture loop", 2, -1);
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    return has_text(r.presented.back(), "cleared by the capture loop");
  }));
  // Ends a -1 message without any frame being loaded, which is what the capture loop relies on.
  screen->clear_frame_message();
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    return !has_text(r.presented.back(), "cleared by the capture loop");
  }));

  // Taken before the message is requested, so the measured time includes the whole of its display
  // and the lower bound of 1000 ms cannot fail merely because the test saw the text late.
  const auto shown_at = std::chrono::steady_clock::now();
  screen->show_message("one second", 2, 1);
  ASSERT_TRUE(record->wait_until(
      [](const Sim_Render_Record& r) { return has_text(r.presented.back(), "one second"); }));
  screen->clear_frame_message();  // only -1 messages end with a frame
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(record->wait_until(
      [](const Sim_Render_Record& r) { return !has_text(r.presented.back(), "one second"); }));
  EXPECT_GE(std::chrono::steady_clock::now() - shown_at, 1000ms);

  // The engine clears a message with an empty text: nothing is drawn and text stays usable.
  screen->show_message("", 2, 1);
  ASSERT_TRUE(record->wait_presents(2));
  // Follows an empty message on purpose: drawing has to recover, and kind 3 puts the new text at
  // (50, 80).
  screen->show_message("still drawn", 3, -1);
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    for (const auto& t : r.presented.back().texts)
      if (t.text == "still drawn") return t.x == 50 && t.y == 80;
    return false;
  }));
}

TEST_F(Preview_Screen_Test, AMissingFontWarnsOnceAndThePreviewRunsOnWithoutText) {
  // The font fails at every set-up, while frames, images and presents keep working.
  prepare = [](Sim_Render_Record& r) {
    r.fail_font = true;
    r.error = "Couldn't open /nowhere/overlay.ttf";
  };
  auto screen = make(params(32, 16));
  // The path and the size of 16 points are recorded although the font could not be opened, so they
  // show what the SDL path asked for.
  EXPECT_EQ(record->font_path(), "/nowhere/overlay.ttf");
  EXPECT_EQ(record->font_points(), 16);
  screen->show_message("never drawn", 2, -1);
  const auto frame = mono8_frame(32, 16);
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(frame)));
  screen->reinitialise(32, 16);  // sets itself up again, font included
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(record->wait_presents(3));
  // Covers the frames from before and after the second set-up, none of which may carry text.
  for (const auto& f : record->frames()) EXPECT_TRUE(f.texts.empty());
  const auto warnings = events.with_id(ID_WARNING_TEXT);
  // Two set-ups failed to load the font, yet a single warning was posted.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text,
            "Unable to write non critical warning messages to the live display. System warning "
            "messages will not be displayed.\n\nCouldn't open /nowhere/overlay.ttf");
}

TEST_F(Preview_Screen_Test, TheInstalledOverlayFontIsTheDefaultAndOpenGlUsesItsOwnSize) {
  mode = 1;
  auto p = params(32, 16);
  // An empty path makes the screen fall back to the installed overlay font. The OpenGL path asks
  // for 18 points, against 16 on the SDL path.
  p.font_path.clear();
  auto screen = make(p);
  EXPECT_EQ(record->font_path(), overlay_font_path());
  EXPECT_EQ(record->font_points(), 18);
}

TEST_F(Preview_Screen_Test, AFailingFrameCopyPostsTheDisplayErrorOnceAndLogsEveryTime) {
  // No frame is loaded in this test: the screen draws its image on every pass, so the failure
  // repeats from the start.
  prepare = [](Sim_Render_Record& r) {
    r.fail_draw = true;
    r.error = "copy refused";
  };
  Log_Capture log;
  auto screen = make(params(16, 8));
  ASSERT_TRUE(record->wait_presents(4));
  screen->stop();
  const std::string text = log.take();
  // Four presents were awaited and three lines are required, which leaves one spare. The event is
  // held to exactly one, so repeated failures do not flood the main window.
  EXPECT_GE(count_of(text, "[PREVIEW] Unable to display preview buffer: copy refused"), 3u);
  const auto errors = events.with_id(ID_PREVIEW_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "Unable to display preview buffer\n\ncopy refused");
}

TEST_F(Preview_Screen_Test, OpenGlSwapFailuresAreLoggedAHundredTimesThenNoMore) {
  mode = 1;
  prepare = [](Sim_Render_Record& r) { r.fail_present = true; };
  Log_Capture log;
  auto screen = make(params(8, 8));
  // Goes three presents beyond the hundredth failure, so a line logged after the limit would be
  // counted below.
  ASSERT_TRUE(
      record->wait_until([](const Sim_Render_Record& r) { return r.presents >= 103; }, 2min));
  screen->stop();
  const std::string text = log.take();
  // The first 99 failures are numbered and the hundredth writes the closing notice instead, which
  // makes a hundred lines in all.
  EXPECT_EQ(count_of(text, "[PREVIEW] Critical, unable to swap GL buffers: error count = "), 99u);
  // The newline ends the number, so this finds the count 99 itself and shows where the numbering
  // stops.
  EXPECT_EQ(count_of(text, "error count = 99\n"), 1u);
  EXPECT_EQ(count_of(text, "[PREVIEW] Swap buffer problem, no further errors will be flagged"), 1u);
  EXPECT_TRUE(events.with_id(ID_PREVIEW_ERROR).empty()) << "nothing goes to the main window";
}

TEST_F(Preview_Screen_Test, ChangedChannelsOrDepthReallocateTheCopies) {
  Log_Capture log;
  auto screen = make(params(24, 12));
  // Three frames of the same size follow, each differing from the one before in channels or depth:
  // mono 8-bit, RGB 8-bit, then mono 16-bit.
  const auto mono = mono8_frame(24, 12);
  screen->load_frame8(mono.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(mono)));
  const auto rgb = rgb8_frame(24, 12);
  screen->load_frame8(rgb.data(), 3, 8, 0, 0);
  ASSERT_TRUE(shows(colour_display(rgb)));
  const auto deep = mono16_frame(24, 12, 4095);
  std::vector<uint8_t> expected(deep.size());
  // Repeats the default 16-bit conversion, which scales by 255 / 4095 and cuts off the fraction:
  // 2000 gives 124.5 and is shown as 124.
  for (size_t i = 0; i < deep.size(); ++i) expected[i] = uint8_t(deep[i] * 255.0 / 4095.0);
  screen->load_frame16(deep.data(), 1, 16, 4095, 0);
  ASSERT_TRUE(shows(grey_display(expected)));
  screen->stop();
  const std::string text = log.take();
  // One allocation for each format. The frees have only a lower bound of two, one for each change,
  // as stopping may add another.
  EXPECT_EQ(count_of(text, "[PREVIEW] Display memory allocated"), 3u);
  EXPECT_GE(count_of(text, "[PREVIEW] Deallocated memory deallocated"), 2u);
}

TEST_F(Preview_Screen_Test, DisplayPerformanceOffConvertsOnTheCaptureThreadAndFreesTheCopiesOnce) {
  Log_Capture log;
  auto screen = make(params(24, 12, 8, true));
  const auto first = mono8_frame(24, 12);
  screen->load_frame8(first.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(first)));

  // From here on load_frame8 converts on the calling thread and the held copies are no longer
  // used.
  state.display_performance_active = false;
  state.ovx_white_balance = 1;  // display-only balance: applied to a scratch copy
  std::vector<uint8_t> engine_frame = rgb8_frame(24, 12);
  // Only every third byte is raised, which is the red sample of each pixel, so the balance has a
  // cast to correct and a change to the buffer would be noticed.
  for (size_t i = 0; i < engine_frame.size(); i += 3) engine_frame[i] = 250;  // a red cast
  const std::vector<uint8_t> before = engine_frame;
  screen->load_frame8(engine_frame.data(), 3, 8, 0, 0);
  // The second load finds the copies already gone; the log count at the end shows that they were
  // given up only once.
  screen->load_frame8(engine_frame.data(), 3, 8, 0, 0);
  EXPECT_EQ(engine_frame, before) << "the engine's own buffer is never changed";
  // The mono frame shown before has equal components in every pixel, so unequal first and second
  // bytes prove that the colour frame has replaced it.
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(frame_image);
    return at != r.images.end() && at->second.pixels.size() == 24 * 12 * 4 &&
           at->second.pixels[0] != at->second.pixels[1];
  })) << "the directly converted colour frame reaches the display";

  state.ovx_white_balance = 0;
  // Going back to the copies allocates them anew, which is why the log holds two allocations.
  state.display_performance_active = true;
  screen->load_frame8(first.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(first)));
  screen->stop();
  const std::string text = log.take();
  EXPECT_EQ(count_of(text, "[PREVIEW] Display performance disabled"), 1u);
  EXPECT_EQ(count_of(text, "[PREVIEW] Display memory allocated"), 2u);
}

TEST_F(Preview_Screen_Test, ReprocessingConvertsTheUntouchedCopyAgain) {
  // Display-only dark subtraction: reprocessing must not subtract the dark twice.
  Calibration_Engine engine(16, 8, 1, 8);
  // A dark level of 10 everywhere turns the frame's 100 into 90. If a refresh worked on its own
  // earlier result, the display would fall to 80 and then to 70.
  ASSERT_TRUE(engine.set_dark_frame(std::vector<uint32_t>(16 * 8, 10)));
  // The engine is declared before the screen, so it is destroyed after it, even if an assertion
  // ends the test early.
  calibration = &engine;
  state.calibration_mode = 11;
  auto screen = make(params(16, 8));
  const std::vector<uint8_t> frame(16 * 8, 100);
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(std::vector<uint8_t>(16 * 8, 90))));
  for (int i = 0; i < 2; ++i) {
    // The display thread lowers this flag itself once it has taken the request, so waiting for it
    // to fall shows that the refresh was picked up.
    state.preview_refresh = true;
    ASSERT_TRUE(
        record->wait_until([&](const Sim_Render_Record&) { return !state.preview_refresh; }));
    // The image already holds 90 before the refresh, so it is read only after the flag has dropped
    // and presents have been awaited.
    ASSERT_TRUE(record->wait_presents(2));
    EXPECT_EQ(record->image(frame_image).pixels, grey_display(std::vector<uint8_t>(16 * 8, 90)));
  }
  // A new transform is shown from the held 16-bit frame without a new frame.
  state.calibration_mode = 6;
  calibration = nullptr;
  const std::vector<uint16_t> deep(16 * 8, 1000);
  screen->load_frame16(deep.data(), 1, 16, 4000, 0);
  // The 16-bit frame is scaled against the 4000 passed with it: 1000 * 255 / 4000 = 63.75, cut to
  // 63.
  ASSERT_TRUE(shows(grey_display(std::vector<uint8_t>(16 * 8, 63))));
  // Without scaling, a sample of 1000 is above 255 and is capped there. Only the refresh flag is
  // raised, so the change from 63 to 255 comes from the held 16-bit data.
  state.transform_16bit = 0;  // "Clipping"
  state.preview_refresh = true;
  EXPECT_TRUE(shows(grey_display(std::vector<uint8_t>(16 * 8, 255))));
  screen->stop();
}

TEST_F(Preview_Screen_Test, DisplayReductionShowsTheEvenRowsAndColumnsInASmallerTexture) {
  state.display_performance = 2;
  auto screen = make(params(64, 48));
  const auto frame = mono8_frame(64, 48);
  std::vector<uint8_t> reduced(32 * 24);
  // Picks every second row and column without averaging: reduced pixel (2, 1) is frame pixel (4,
  // 2), at index 2 * 64 + 4 = 132.
  for (int i = 0; i < 24; ++i)
    for (int j = 0; j < 32; ++j) reduced[size_t(i) * 32 + j] = frame[size_t(2 * i) * 64 + 2 * j];
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(reduced)));
  EXPECT_EQ(record->image(frame_image).width, 32);
  EXPECT_FALSE(state.display_performance_changed.load()) << "the preview took the change";
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    return !r.resize_log.empty() && r.resize_log.back() == Size{64, 48};
  })) << "the window keeps the frame size at scale 1";

  state.display_performance = 1;
  // Tells the running screen to look at the new factor. The next frame then fills a full-size
  // texture again.
  state.display_performance_changed = true;
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  EXPECT_TRUE(shows(grey_display(frame)));
}

TEST_F(Preview_Screen_Test, SaturationMarkersInTheImagesByteOrderAndTheirRelease) {
  // A BMP capture of a colour camera: the frames arrive blue first.
  state.save_format = 2;
  // 1 shows the markers. 2 asks the screen to switch them off and release them, after which the
  // screen itself sets the value to 0.
  state.show_saturation = 1;
  state.saturation_colour_red = 255;
  state.saturation_colour_green = 10;
  state.saturation_colour_blue = 0;
  Log_Capture log;
  auto screen = make(params(8, 4, 8, true));
  std::vector<uint8_t> frame(8 * 4 * 3, 20);
  // Pixel (3, 1) is number 1 * 8 + 3 = 11, so its first byte is at 33 in the three-byte frame and
  // its marker starts at 44.
  frame[(1 * 8 + 3) * 3 + 0] = 255;  // pixel (3, 1): its blue sample saturates
  screen->load_frame8(frame.data(), 3, 8, 0, 0);
  // An upload is required as well as the size, and then the alpha of pixel 11, so a marker image
  // that was only created does not pass.
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(marker_image);
    return at != r.images.end() && at->second.uploads > 0 &&
           at->second.pixels.size() == 8 * 4 * 4 && at->second.pixels[(1 * 8 + 3) * 4 + 3] == 255;
  }));
  const Sim_Image markers = record->image(marker_image);
  EXPECT_EQ(markers.order, Pixel_Order::blue_first);
  EXPECT_EQ(record->image(frame_image).order, Pixel_Order::blue_first);
  const uint8_t* marked = &markers.pixels[(1 * 8 + 3) * 4];
  EXPECT_EQ((std::array<uint8_t, 4>{marked[0], marked[1], marked[2], marked[3]}),
            (std::array<uint8_t, 4>{0, 10, 255, 255}))
      << "blue, green, red: the marker colour in the image's order";
  EXPECT_EQ(markers.pixels[3], 0) << "unmarked pixels are transparent";
  // The markers are blended, unlike the frame, so that their transparent pixels leave the picture
  // below visible.
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    for (const auto& d : r.presented.back().images)
      if (d.image == marker_image) return d.blend == Blend::alpha;
    return false;
  }));

  state.show_saturation = 2;
  // A frame is needed here for the request to be handled, since no long exposure is running and no
  // change flag is raised.
  screen->load_frame8(frame.data(), 3, 8, 0, 0);
  EXPECT_TRUE(
      record->wait_until([&](const Sim_Render_Record&) { return state.show_saturation == 0; }));
  screen->stop();
  EXPECT_NE(log.take().find("[PREVIEW] Deallocated saturation markers memory"), std::string::npos);
}

TEST_F(Preview_Screen_Test, MarkersFollowTheirSettingsDuringALongExposureWithoutFrames) {
  state.show_saturation = 1;
  Log_Capture log;
  auto screen = make(params(8, 4));
  // At sensitivity 0 the threshold is 255, so 250 is not marked; the later sensitivity of 10
  // lowers it to 245 and the same samples are marked.
  std::vector<uint8_t> frame(8 * 4, 250);
  screen->load_frame8(frame.data(), 1, 8, 0, 0);
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(marker_image);
    return at != r.images.end() && at->second.uploads > 0 && at->second.pixels[3] == 0;
  })) << "250 is below the 8-bit threshold";
  state.long_exposure_started = true;
  state.saturation_sensitivity = 10;
  // Raised after the sensitivity it announces. In the other order the thread could mark with the
  // old value and lower the flag, and without new frames nothing would correct it.
  state.saturation_changed = true;
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(marker_image);
    return at != r.images.end() && at->second.pixels[3] == 255;
  })) << "with sensitivity 10 the held frame is marked, without a new frame";
  EXPECT_FALSE(state.saturation_changed.load());
  state.show_saturation = 2;
  // During the long exposure the flag takes the place of a new frame, so the request to release
  // the markers is also handled without one.
  state.saturation_changed = true;
  EXPECT_TRUE(
      record->wait_until([&](const Sim_Render_Record&) { return state.show_saturation == 0; }));
  screen->stop();
  EXPECT_NE(log.take().find("[PREVIEW] Updating saturation markers"), std::string::npos);
}

TEST_F(Preview_Screen_Test, ReinitialiseToALargerFrameResizesEveryImage) {
  state.show_saturation = 1;
  auto screen = make(params(16, 8));
  // Every pixel is saturated, so both the frame and the marker image are in use at the small size
  // before the change.
  std::vector<uint8_t> small(16 * 8, 255);
  screen->load_frame8(small.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(small)));
  screen->reinitialise(48, 32);
  std::vector<uint8_t> large(48 * 32, 255);
  // One dark pixel in an otherwise saturated frame: pixel 5 has to be clear and pixel 6 marked,
  // which shows that the markers were worked out again for the new frame and not only resized.
  large[5] = 3;
  screen->load_frame8(large.data(), 1, 8, 0, 0);
  ASSERT_TRUE(shows(grey_display(large)));
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(marker_image);
    return at != r.images.end() && at->second.pixels.size() == 48 * 32 * 4 &&
           at->second.pixels[5 * 4 + 3] == 0 && at->second.pixels[6 * 4 + 3] == 255;
  }));
}

TEST_F(Preview_Screen_Test, AnIntegrationShowsItsProgressThenItsImage) {
  // Declared before the screen and therefore destroyed after it, so the display thread never
  // outlives the sum it reads, even when an assertion returns early.
  Frame_Integration sum(&state, nullptr, nullptr, nullptr);
  // The sum is complete after three frames; the test stops after the first to see the progress
  // text.
  sum.set_target(3);
  sum.allocate(8, 4, 1);
  integration = &sum;
  state.integrating = true;
  auto screen = make(params(8, 4));
  const std::vector<uint8_t> frame(8 * 4, 40);
  // The frames go into the sum and not to the screen, which reads the progress from the sum
  // through the published pointer.
  sum.add_frame(frame.data());
  ASSERT_TRUE(record->wait_until(
      [](const Sim_Render_Record& r) { return has_text(r.presented.back(), "Integrating: 1"); }));
  // The second and third frames reach the target, after which the image takes over from the
  // progress text.
  sum.add_frame(frame.data());
  sum.add_frame(frame.data());
  ASSERT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    // Only an opaque, non-black first pixel is required; the exact level depends on how the sum is
    // scaled and is not checked here.
    const auto at = r.images.find(frame_image);
    return at != r.images.end() && at->second.uploads > 0 &&
           at->second.pixels.size() == 8 * 4 * 4 && at->second.pixels[3] == 255 &&
           at->second.pixels[0] > 0;
  })) << "the completed sum is drawn";
  // The thread is stopped before the pointer is cleared, so it cannot be using the sum at that
  // moment.
  screen->stop();
  integration = nullptr;
}

TEST_F(Preview_Screen_Test, OpenGlScaleAndPanning) {
  mode = 1;
  auto screen = make(params(400, 300));
  state.display_scale = 2.0;
  // Raised after the scale has been set, and lowered by the display thread when it has taken the
  // new size. At scale 2 the 400 x 300 frame needs a view of 800 x 600.
  state.display_size_changed = true;
  ASSERT_TRUE(record->wait_until([&](const Sim_Render_Record& r) {
    return !state.display_size_changed && !r.view_log.empty() &&
           r.view_log.back() == Rect{0, 0, 800, 600};
  }));
  EXPECT_TRUE(state.gl_image_larger.load()) << "800 x 600 on a 640 x 480 canvas";

  state.gl_pan_x = 3;
  state.gl_pan_y = -2;
  state.gl_pan_changed = true;
  // Each drag is awaited before the next is written, because the offsets are single values and a
  // second drag would otherwise overwrite the first.
  ASSERT_TRUE(record->wait_until([&](const Sim_Render_Record&) { return !state.gl_pan_changed; }));
  state.gl_pan_x = 5;
  state.gl_pan_y = 1;
  state.gl_pan_changed = true;
  ASSERT_TRUE(record->wait_until([&](const Sim_Render_Record&) { return !state.gl_pan_changed; }));
  // The flag can fall before the frame with its translation has been recorded, so a present is
  // awaited before the frames are collected.
  ASSERT_TRUE(record->wait_presents(1));
  std::vector<Point> moves;
  // Gathers the translations of every recorded frame, so an offset applied again on a later frame
  // would appear as an extra entry.
  for (const auto& f : record->frames())
    moves.insert(moves.end(), f.translations.begin(), f.translations.end());
  EXPECT_EQ(moves, (std::vector<Point>{{3, -2}, {5, 1}})) << "each drag adds its offset once";

  // Taken before the scale changes, so the wait below needs a view that was set afterwards.
  const size_t views_before = record->views().size();
  state.display_scale = 0.5;
  state.display_size_changed = true;
  ASSERT_TRUE(record->wait_until([&](const Sim_Render_Record& r) {
    return r.view_log.size() > views_before && r.view_log.back() == Rect{0, 0, 200, 150};
  })) << "a new view, which also drops the translation";
  // At 200 x 150 the image fits the 640 x 480 canvas again.
  EXPECT_FALSE(state.gl_image_larger.load());
}

TEST_F(Preview_Screen_Test, AColourModeChangeRechoosesTheByteOrder) {
  state.save_format = 0;
  auto screen = make(params(8, 4, 8, true));
  // Read without a wait, as the first image is created before the constructor returns.
  EXPECT_EQ(record->image(frame_image).order, Pixel_Order::blue_first);
  state.save_format = 3;  // SER: red first
  screen->request_colour_mode_change();
  // Also read without a wait: the flag has to be down by the time the request returns, while the
  // image with the new order may follow later.
  EXPECT_FALSE(state.colour_mode_changed.load());
  EXPECT_TRUE(record->wait_until([](const Sim_Render_Record& r) {
    const auto at = r.images.find(frame_image);
    return at != r.images.end() && at->second.order == Pixel_Order::red_first;
  }));
}

TEST_F(Preview_Screen_Test, StoppingTwiceSaysTheThreadHasStopped) {
  Log_Capture log;
  auto screen = make(params(8, 4));
  screen->stop();
  // The second call finds no thread to end and only logs that, so the lines of a real stop stay at
  // one each.
  screen->stop();
  // Taken while the screen still exists, so whatever its destructor logs is not counted.
  const std::string text = log.take();
  EXPECT_EQ(count_of(text, "[PREVIEW] Stopping the preview thread, waiting for lock"), 1u);
  EXPECT_EQ(count_of(text, "[PREVIEW] thread stopped"), 1u);
  EXPECT_EQ(count_of(text, "[PREVIEW] Thread already stopped"), 1u);
}

TEST_F(Preview_Screen_Test, DestroyingARunningScreenStopsItsThreadFirst) {
  auto screen = make(params(8, 4));
  // Makes sure that the thread is presenting, so the destructor meets a running loop and not one
  // that is still starting.
  ASSERT_TRUE(record->wait_presents(1));
  screen.reset();
  // Checked without a wait: the backend must already be gone when the destructor returns, which a
  // thread left running would not guarantee.
  EXPECT_TRUE(record->destroyed.load());
}
