// How each family treats a failed grab, what counts a camera as lost, the back-off that keeps
// an unplugged camera from spinning the capture thread, the capture thread's set-up failures
// and an unknown pixel format.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Engine_Rig.h"
#include "app/Ovx_SendEvent.h"
#include "engine/capture/brv_Engine.h"
#include "engine/capture/hvx_Engine.h"
#include "engine/capture/ktr_Engine.h"
#include "engine/capture/morane_Engine.h"
#include "engine/capture/piCam_Engine.h"
#include "engine/capture/uvc_Engine.h"
#include "engine/capture/vantor_Engine.h"
#include "engine/capture/zeltek_Engine.h"
#include "sim/Sim_Render_Backend.h"
#include "support/Log_Capture.h"

namespace {

using namespace Engine_Test;
using namespace Orvix;

constexpr uint16_t W = 16, H = 12;
constexpr size_t pixels = size_t{W} * H;

Sim::Camera_Setup camera(uint16_t kind, int32_t format, bool usb3 = true) {
  Sim::Camera_Setup s;
  s.width = W;
  s.height = H;
  s.kind = kind;
  s.format = format;
  s.usb3 = usb3;
  return s;
}

template <typename Engine>
void make(Engine_Rig& rig) {
  rig.make<Engine>();
}

// ---- Counting failed exposures ----

// More than 200 consecutive failures that each came back at once: the camera is lost, the
// main window hears it with -1 and the thread ends with -1.
TEST(Failures, QuickFailuresPileUpUntilTheThreadEnds) {
  Engine_Rig rig(camera(kind_morane, morane_Engine::mono16));
  rig.make<morane_Engine>();
  rig.camera->generator = [](int) { return Sim::Grab_Step::error("Frame read failed"); };
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
  rig.stop();
  EXPECT_EQ(rig.thread_result(), -1);
  EXPECT_EQ(rig.camera->grabs(), 201);
  const auto lost = rig.main_window.with_id(ID_CONNECTION_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].value, -1);
  EXPECT_EQ(lost[0].text, "Frame read failed: Count = 201");
  EXPECT_EQ(rig.camera->closes(), 1);
}

// A failure that took a second or more counts toward the connection monitor's limit: at the
// limit the main window hears it, and the loop goes on.
TEST(Failures, SlowFailureAtTheLimitIsReportedAndTheLoopGoesOn) {
  Engine_Rig rig(camera(kind_morane, morane_Engine::mono16));
  rig.make<morane_Engine>();
  rig.state.monitor_frame_limit = 1;
  rig.camera->push(Sim::Grab_Step::error("Exposure\n\ntimed out", 1050ms));
  rig.camera->generator = [](int) { return Sim::Grab_Step::frame16(pattern16(pixels, 0)); };
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CONNECTION_LOST));
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 5; }));
  EXPECT_EQ(rig.engine().get_exposure_failures(), 0) << "a good frame clears the count";
  rig.stop();
  const auto lost = rig.main_window.with_id(ID_CONNECTION_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].text, "Exposure timed out: Count = 1");
  EXPECT_EQ(rig.thread_result(), 0);
}

// USB 3 KTR cameras show a failure at once (with the monitor hint) and go on; USB 2 cameras
// count them against the monitor only while it is switched on.
TEST(Failures, KtrFailuresByUsbGeneration) {
  struct Case {
    bool usb3, monitor;
    int stop_requests;
  };
  for (const Case c : {Case{true, false, 0}, Case{false, false, 0}, Case{false, true, 3}}) {
    SCOPED_TRACE(testing::Message() << c.usb3 << c.monitor);
    Engine_Rig rig(camera(kind_ktr, ktr_Engine::raw8, c.usb3));
    rig.make<ktr_Engine>();
    rig.create_preview();
    rig.state.monitor_switch = c.monitor;
    rig.state.monitor_frame_limit = 2;
    for (int i = 0; i < 3; ++i) rig.camera->push(Sim::Grab_Step::error("USB transfer failed"));
    Log_Capture log;
    rig.start();
    // The fourth grab waits for a frame: the last message stays on the preview meanwhile.
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() == 4; }));
    if (c.usb3) {
      EXPECT_TRUE(wait_until([&] {
        return Event_Log::preview_showed(*rig.surface,
                                         "USB transfer failed: Count = 3 (if active, the "
                                         "connection monitor will reset the camera soon)");
      }));
    }
    for (int k = 0; k < 3; ++k) rig.camera->push(Sim::Grab_Step::frame8(pattern8(pixels, k)));
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 6; }));
    // (Unplugging the camera to stop the test fails one more grab.)
    const int stop_requests = rig.main_window.count(ID_STOP_CONNECTION_MONITOR);
    const int lost = rig.main_window.count(ID_CONNECTION_LOST);
    rig.stop();
    const std::string text = log.take();
    EXPECT_EQ(stop_requests, c.stop_requests);
    EXPECT_EQ(lost, c.monitor ? 1 : 0);
    EXPECT_EQ(count_of(text, "[KTR_ENGINE] Exposure failed : USB transfer failed"), c.usb3 ? 3u : 0u);
    EXPECT_EQ(rig.thread_result(), 0);
  }
}

// ---- The families' own failure rules ----

TEST(Failures, HvxFailedExposureEndsTheThreadWithItsText) {
  Engine_Rig rig(camera(kind_hvxccd, hvx_Engine::bits8));
  rig.make<hvx_Engine>();
  rig.camera->push(Sim::Grab_Step::integer(-9));  // the exposure fix skipped a frame
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(pixels, 1)));
  rig.camera->push(Sim::Grab_Step::error("Readout error"));
  Log_Capture log;
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
  rig.stop();
  const std::string text = log.take();
  EXPECT_EQ(rig.thread_result(), -1);
  EXPECT_EQ(rig.engine().get_error_text(), "Readout error");
  EXPECT_NE(text.find("[HVX_ENGINE] HVX exposure fix active"), std::string::npos);
  EXPECT_NE(text.find("[HVX_ENGINE] Exposure failed: Readout error"), std::string::npos);
  EXPECT_EQ(rig.main_window.count(ID_FPS_UPDATE), 1) << "only the good frame completes a pass";
}

// Zeltek: a failed callback (-9) skips the pass, a cancel at the library's level (-8) and
// other integers go on with the frame buffer, a text is logged and skipped.
TEST(Failures, ZeltekIntegerAndTextFailures) {
  Engine_Rig rig(camera(kind_zeltek, zeltek_Engine::mono8));
  rig.make<zeltek_Engine>();
  rig.camera->push(Sim::Grab_Step::integer(-9));
  rig.camera->push(Sim::Grab_Step::integer(-8));
  rig.camera->push(Sim::Grab_Step::integer(-3));
  rig.camera->push(Sim::Grab_Step::error("Pull failed"));
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
  Log_Capture log;
  rig.start();
  ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 6; }));
  rig.stop();
  const std::string text = log.take();
  EXPECT_NE(text.find("[ZELTEK_ENGINE] Callback failed"), std::string::npos);
  EXPECT_NE(text.find("[ZELTEK_ENGINE] Exposure cancelled at level 2"), std::string::npos);
  EXPECT_NE(text.find("[ZELTEK_ENGINE] Exposure failed: Pull failed"), std::string::npos);
  // Passes that went on with the buffer end with a frame-rate report like any other.
  const auto fps = rig.main_window.with_id(ID_FPS_UPDATE);
  EXPECT_GE(int(fps.size()), rig.camera->grabs() - 3);
  EXPECT_EQ(rig.thread_result(), 0);
}

// VNT: an exposure that outlasted its timer is reported, then the engine waits for the GUI
// to stop it and grabs nothing more.
TEST(Failures, VantorTimedOutExposureIdlesUntilStopped) {
  Engine_Rig rig(camera(kind_vantor, vantor_Engine::mono8));
  rig.make<vantor_Engine>();
  rig.state.monitor_frame_limit = 1;
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(pixels, 0)));
  rig.camera->push(Sim::Grab_Step::integer(-2));
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CONNECTION_LOST));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.camera->grabs(), 2);
  rig.stop();
  EXPECT_EQ(rig.main_window.with_id(ID_CONNECTION_LOST).at(0).text,
            "Exposure took too long to complete: Count = 1");
  EXPECT_EQ(rig.camera->grabs(), 2);
  EXPECT_EQ(rig.thread_result(), 0);
}

// A fatal error of the UVC family reaches the main window as an engine error, with its text.
TEST(Failures, UvcFatalErrorIsReportedToTheMainWindow) {
  Engine_Rig rig(camera(kind_generic, uvc_Engine::grey8));
  rig.make<uvc_Engine>();
  rig.camera->push(Sim::Grab_Step::frame8(pattern8(pixels, 0)));
  rig.camera->push(Sim::Grab_Step::integer(5));  // not an error this family expects
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
  rig.stop();
  const auto critical = rig.main_window.with_id(ID_ENGINE_CRITICAL_ERROR);
  ASSERT_EQ(critical.size(), 1u);
  EXPECT_EQ(critical[0].text, "Unknown error during exposing");
  EXPECT_EQ(rig.thread_result(), -1);
}

// However a camera fails, a failing grab never comes back sooner than every 10 ms.
TEST(Failures, UnpluggedCameraNeverSpinsTheThread) {
  struct Case {
    const char* family;
    uint16_t kind;
    int32_t format;
    std::function<void(Engine_Rig&)> make;
  };
  const Case cases[] = {
      {"ktr usb2", kind_ktr, ktr_Engine::raw8, make<ktr_Engine>},
      {"morane", kind_morane, morane_Engine::mono16, make<morane_Engine>},
      {"brevant", kind_brevant, brv_Engine::bits8, make<brv_Engine>},
      {"vantor", kind_vantor, vantor_Engine::mono8, make<vantor_Engine>},
      {"zeltek", kind_zeltek, zeltek_Engine::mono8, make<zeltek_Engine>},
      {"uvc", kind_generic, uvc_Engine::grey8, make<uvc_Engine>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    Engine_Rig rig(camera(c.kind, c.format, false));
    c.make(rig);
    rig.camera->unplug();
    rig.start();
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 0; }));
    const int first = rig.camera->grabs();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(300ms);
    const int grabs = rig.camera->grabs() - first;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - from)
                             .count();
    // However late a loaded machine lets the thread run again, it tries again.
    EXPECT_TRUE(wait_until([&] { return rig.camera->grabs() > first; }, 2min))
        << "the loop keeps trying";
    rig.stop(false);
    EXPECT_LE(grabs, elapsed / 10 + 1) << grabs << " grabs in " << elapsed << " ms";
  }
}

// ---- Set-up of the capture thread ----

// A device that looks like a capture card: the user is asked; "go on" streams, "stop" ends
// the thread with the reason, and the camera is closed either way.
TEST(Failures, CaptureCardQuestionAndItsAnswers) {
  for (const int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    Engine_Rig rig(camera(kind_generic, uvc_Engine::grey8));
    rig.make<uvc_Engine>();
    rig.camera->format_fails = true;
    rig.camera->reports_capture_card = true;
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    rig.start();
    ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_CARD_QUESTION));
    ASSERT_TRUE(wait_until([&] { return rig.answers.waiting() == 1; }));
    EXPECT_EQ(rig.camera->grabs(), 0) << "nothing streams while the question is open";
    rig.answers.post(answer);
    if (answer) {
      ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
      rig.stop();
      EXPECT_EQ(rig.main_window.count(ID_THREAD_CRITICAL_ERROR), 0);
      EXPECT_EQ(rig.thread_result(), 0);
    } else {
      ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
      rig.stop();
      const auto critical = rig.main_window.with_id(ID_THREAD_CRITICAL_ERROR);
      ASSERT_EQ(critical.size(), 1u);
      EXPECT_EQ(critical[0].text, "The capture format could not be applied");
      EXPECT_EQ(rig.thread_result(), -1);
      EXPECT_EQ(rig.camera->grabs(), 0);
    }
    EXPECT_EQ(rig.camera->closes(), 1);
  }
}

TEST(Failures, SetUpFailures) {
  // A device known to be a capture card: the format failure is ignored without a word.
  {
    Engine_Rig rig(camera(kind_generic, uvc_Engine::grey8));
    rig.make<uvc_Engine>();
    rig.state.capture_card = true;
    rig.camera->format_fails = true;
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    rig.start();
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
    rig.stop();
    EXPECT_EQ(rig.main_window.ids_without_fps(), (std::vector<int>{ID_CAPTURE_THREAD_ENDED}));
  }
  // Any other device: the failure ends the thread, with the camera closed.
  {
    Engine_Rig rig(camera(kind_ktr, ktr_Engine::raw8));
    rig.make<ktr_Engine>();
    rig.camera->format_fails = true;
    rig.start();
    ASSERT_TRUE(rig.main_window.wait_for(ID_CAPTURE_THREAD_ENDED));
    rig.stop();
    EXPECT_EQ(rig.main_window.ids_without_fps(),
              (std::vector<int>{ID_THREAD_CRITICAL_ERROR, ID_CAPTURE_THREAD_ENDED}));
    EXPECT_EQ(rig.thread_result(), -1);
    EXPECT_EQ(rig.camera->closes(), 1);
  }
  // A driver that could give only one stream buffer: a warning, and streaming goes on.
  {
    Engine_Rig rig(camera(kind_generic, uvc_Engine::grey8));
    rig.make<uvc_Engine>();
    rig.state.v4l2_buffer_count = 4;
    rig.camera->single_buffer = true;
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    rig.start();
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
    rig.stop();
    const auto warnings = rig.main_window.with_id(ID_WARNING_TEXT);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "Only one stream buffer could be had");
    EXPECT_TRUE(rig.state.streaming.load());
  }
  // A camera that does not close: the thread still ends and reports.
  {
    Engine_Rig rig(camera(kind_ktr, ktr_Engine::raw8));
    rig.make<ktr_Engine>();
    rig.camera->close_fails = true;
    rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
    rig.start();
    ASSERT_TRUE(wait_until([&] { return rig.camera->grabs() > 2; }));
    rig.stop();
    EXPECT_EQ(rig.thread_result(), 0);
    EXPECT_EQ(rig.engine().get_error_text(), "The camera did not close");
  }
}

// The main window stops the stream while the capture thread is still starting up: the stop
// holds, the thread grabs nothing and ends as after any stop, and the join returns.
TEST(Failures, AStopDuringTheStartUpHolds) {
  Engine_Rig rig(camera(kind_ktr, ktr_Engine::raw8));
  rig.make<ktr_Engine>();
  rig.camera->generator = [](int k) { return Sim::Grab_Step::frame8(pattern8(pixels, k)); };
  rig.camera->on_start_streaming = [&rig] { rig.state.loop_running = false; };
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_until([&](const std::vector<Logged_Event>& events) {
    const bool ended = std::any_of(events.begin(), events.end(),
                                   [](const Logged_Event& e) { return e.id == ID_CAPTURE_THREAD_ENDED; });
    return ended || rig.camera->grabs() > 0;
  }));
  EXPECT_EQ(rig.camera->grabs(), 0);
  rig.stop();
  EXPECT_EQ(rig.thread_result(), 0);
  EXPECT_EQ(rig.camera->closes(), 1);
}

TEST(Failures, PlaceholderEngineEndsAtOnce) {
  Engine_Rig rig(camera(kind_picam, 0));
  rig.adopt(std::make_unique<piCam_Engine>());
  rig.engine().create_preview(&rig.preview_mode, nullptr, nullptr, 0);
  EXPECT_EQ(rig.engine().get_preview_screen(), nullptr);
  EXPECT_EQ(rig.engine().get_frame8(false).pixels, nullptr);
  EXPECT_EQ(rig.engine().get_frame16(true).pixels, nullptr);
  EXPECT_EQ(rig.engine().create_calibration_engine(), nullptr);
  rig.start();
  rig.stop(false);
  EXPECT_EQ(rig.camera->grabs(), 0);
}

// A format the family does not know: the constructor says so, the loop shows it on the
// preview and tells the main window once, and grabs nothing.
TEST(Failures, UnknownPixelFormatIsShownAndReportedOnce) {
  Log_Capture log;
  Engine_Rig rig(camera(kind_ktr, 7));
  rig.make<ktr_Engine>();
  rig.create_preview();
  rig.start();
  ASSERT_TRUE(rig.main_window.wait_for(ID_UNSUPPORTED_PIXEL_FORMAT));
  EXPECT_TRUE(wait_until([&] {
    return Event_Log::preview_showed(*rig.surface, "Pixel format not currently supported");
  }));
  std::this_thread::sleep_for(60ms);
  rig.stop();
  EXPECT_NE(log.take().find("[KTR_ENGINE] Unable to allocate buffer memory7"), std::string::npos);
  const auto reports = rig.main_window.with_id(ID_UNSUPPORTED_PIXEL_FORMAT);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "Pixel format not currently supported");
  EXPECT_EQ(rig.camera->grabs(), 0);
  EXPECT_EQ(rig.engine().get_frame8(false).pixels, nullptr);
  EXPECT_EQ(rig.thread_result(), 0);
}

}  // namespace
